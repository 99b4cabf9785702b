/*
 * Draws a radio button under a custom style and works out the glyph and caption boxes, mirrored
 * for right-to-left alignment. PaintRadioButton is reached through the style hook: the first
 * InitializeQCLRadioButton installs it and the matching last FinalizeQCLRadioButton removes it.
 * The box functions depend only on the control and the canvas, so other code can use the same
 * layout.
 */
#include "controls/uQCLRadioButton.h"

#include <algorithm>

#include "controls/iQCLFunc.h"
#include "controls/uQCLEdit.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uQCLRadioButtonStyleHook.h"

namespace {
bool RightLayout(TWinControl* AButton) { return AButton->UseRightToLeftAlignment(); }

void PaintRadioButton(TQCLCustRadioButtonStyleHook* AHook, TCanvas* canvas) {
    if (!QCLCustomStyleActive()) return;
    TCustomStyleServices* s = StyleServices();
    TWinControl* c = AHook->Control();
    s->DrawElement(canvas->Handle(), s->GetElementDetails(AHook->ButtonDetail()), QCLRadioButtonGlyphRect(c), nullptr, 0);
    const TRect caption = QCLRadioButtonCaptionRect(c, canvas);
    // The colour is set after this assignment, which would otherwise overwrite it; without a style
    // manager the control's own font colour stays.
    canvas->Font()->Assign(c->Font());
    if (IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager())
        canvas->Font()->SetColor(styles->GetZELVORColor(c->Enabled() ? u"zcl_StyleFontColor" : u"zcl_GlyphFaceEnabled"));
    canvas->Brush()->SetStyle(bsClear);
    auto* radio = dynamic_cast<TRadioButton*>(c);
    const bool checked = radio && radio->Checked();
    if (c->Focused() || checked || AHook->MouseInControl) {
        // The first pass draws the text without its accelerator mark, the second adds only the
        // underline, on a copy of the box.
        CFxCanvas::TextRectCondens(canvas, caption, c->Caption(), DT_LEFT | DT_HIDEPREFIX);
        TRect underline = caption;
        canvas->TextRect(underline, c->Caption(), DT_LEFT | DT_PREFIXONLY);
    } else {
        TRect r = caption;
        DrawText(canvas->Handle(), c->Caption(), r,
                 DT_LEFT | DT_VCENTER | DT_EXPANDTABS | (c->UseRightToLeftAlignment() ? DT_RTLREADING : 0));
    }
    if (c->Focused()) {
        TRect f = caption;
        // Growing the box can push it past the control, so a top of 0 that became -1 is brought
        // back to 0.
        f.Inflate(2, 1);
        f.Top = std::max(0, f.Top);
        f.Bottom = std::min(c->Height(), f.Bottom);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(s->GetSystemColor(clBtnFace));
        DrawFocusRect(canvas->Handle(), f);
    }
}

Integer gRadioButtonInitCount = 0;
} // namespace

TRect QCLRadioButtonGlyphRect(TWinControl* AButton) {
    if (RightLayout(AButton)) return TRect(AButton->Width() - 15, 0, AButton->Width(), AButton->Height());
    // In a control 20 high the glyph starts at (20 - 14) / 2 = 3.
    return Bounds(0, (AButton->Height() - 14) / 2, 13, 14);
}

TRect QCLRadioButtonCaptionRect(TWinControl* AButton, TCanvas* ACanvas) {
    // always measured on one line
    TRect calc(0, 0, AButton->Width() - 14 - 10, AButton->Height());
    ACanvas->Font()->Assign(AButton->Font());
    DrawText(ACanvas->Handle(), AButton->Caption(), calc, DT_CALCRECT | DT_EXPANDTABS);
    const bool right = RightLayout(AButton);
    const TRect area = right ? TRect(3, 0, AButton->Width() - 17, AButton->Height()) : TRect(17, 0, AButton->Width(), AButton->Height());
    // With width 100, height 20 and a 50 by 13 text, the box starts at 17, 2 from left to right
    // and at 33, 3 from right to left.
    const Integer left = AButton->UseRightToLeftAlignment() ? area.Right - calc.Width() : area.Left;
    const Integer top = area.Top + (area.Height() - calc.Height()) / 2 - (right ? 0 : 1);
    return Bounds(left, top, calc.Width(), calc.Height());
}

void InitializeQCLRadioButton() {
    if (gRadioButtonInitCount++ > 0) return;
    TQCLCustRadioButtonStyleHook::SetPainter(&PaintRadioButton);
}

void FinalizeQCLRadioButton() {
    // A call without a matching initialization is ignored, so the count cannot go below zero.
    if (gRadioButtonInitCount == 0 || --gRadioButtonInitCount > 0) return;
    TQCLCustRadioButtonStyleHook::SetPainter(nullptr);
}
