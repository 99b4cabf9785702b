/*
 * Paints a radio group's frame and caption, through the active style or by hand, and lends out a
 * canvas on which texts can be measured before painting. Paint puts the group's font on the canvas
 * and hands over to PaintStyled or PaintPlain; both lower the frame by about half a text line
 * unless the caption is empty and the frame is set to start at the top. Outside painting, the
 * canvas borrows the context of a small bitmap the group owns, so the two must be parted before
 * the bitmap goes.
 */
#include "controls/uQxRadioGroup.h"

#include "controls/uQCLEdit.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Themes.h"

const TPublishedInfo* TQxRadioGroup::QxPublishedInfo() {
    return QxPublish<TQxRadioGroup>([](TPublisher<TQxRadioGroup>& p) {
        p.Property(u"DrawFrameFromTop", &TQxRadioGroup::DrawFrameFromTop, &TQxRadioGroup::SetDrawFrameFromTop)
            .Default(false);
        p.Property(u"Ctl3D", &TQxRadioGroup::Ctl3D, &TQxRadioGroup::SetCtl3D).Default(true);
    });
}

TQxRadioGroup::TQxRadioGroup(TComponent* AOwner) : TQCLRadioGroup(AOwner) {}

TQxRadioGroup::~TQxRadioGroup() {
    // The canvas may still hold the bitmap's context, so it is detached before fMeasure is
    // destroyed and that handle goes dead.
    if (fMeasure && Canvas()->HandleAllocated()) Canvas()->SetHandle(nullptr);
}

TCanvas* TQxRadioGroup::GetCanvas() {
    TCanvas* c = Canvas();
    if (!fMeasure) fMeasure = std::make_unique<TBitmap>(1, 1);
    HDC measuring = fMeasure->Canvas()->Handle();
    // while painting, the canvas is the paint's and already in the group's font
    if (!c->HandleAllocated() || c->Handle() == measuring) {
        c->SetHandle(measuring);
        // Assigned again on later calls too, so that a font changed since the last measurement is
        // taken up.
        c->Font()->Assign(Font());
    }
    return c;
}

void TQxRadioGroup::SetDrawFrameFromTop(bool AValue) {
    if (AValue == fDrawFrameFromTop) return;
    fDrawFrameFromTop = AValue;
    Invalidate();
}

void TQxRadioGroup::SetCtl3D(bool AValue) {
    if (AValue == fCtl3D) return;
    fCtl3D = AValue;
    Invalidate();
}

void TQxRadioGroup::Paint() {
    Canvas()->Font()->Assign(Font());
    if (QCLCustomStyleActive()) PaintStyled();
    else PaintPlain();
}

void TQxRadioGroup::PaintStyled() {
    TCanvas* c = Canvas();
    TCustomStyleServices* s = StyleServices();
    TRect cap;
    if (!Caption().empty()) {
        const TSize size = c->TextExtent(Caption());
        cap = TRect(0, 0, size.cx, size.cy);
        if (UseRightToLeftAlignment()) cap.Offset(Width() - cap.Right - 8, 0);
        else cap.Offset(8, 0);
    } else if (!fDrawFrameFromTop) cap = TRect(0, 0, 0, c->TextHeight(u"Wy"));
    TRect box = ClientRect();
    // A caption 16 pixels high puts the frame at 8. Without a caption the rectangle may have a
    // height but no width: it still lowers the frame, yet counts as empty and clips nothing.
    box.Top = (cap.Bottom - cap.Top) / 2;
    HDC dc = c->Handle();
    // The caption's area is cut out of the clip region so that the frame does not run through the
    // text. Restoring the state lifts the clip again before the caption is drawn there.
    const Integer saved = SaveDC(dc);
    if (!cap.IsEmpty()) ExcludeClipRect(dc, cap.Left, cap.Top, cap.Right, cap.Bottom);
    const TThemedElementDetails frame = s->GetElementDetails(Enabled() ? tbGroupBoxNormal : tbGroupBoxDisabled);
    s->DrawElement(dc, frame, box, nullptr, 0);
    RestoreDC(dc, saved);
    if (!Caption().empty()) {
        c->Brush()->SetStyle(bsClear);
        TStyleTextOptions options;
        TColor color = Font()->Color();
        // A text colour from the style wins; otherwise the group's font colour stays. The font
        // gets the result as well, for the TextRect fallback.
        if (s->GetElementColor(frame, ecTextColor, color)) {
            options.TextColor = color;
            options.Flags = 1 << stfTextColor;
        }
        c->Font()->SetColor(color);
        c->RequiredState();
        if (!s->DrawText(dc, frame, Caption(), cap, DrawTextBiDiModeFlags(DT_SINGLELINE), options,
                         ScreenPixelsPerInch()))
            c->TextRect(cap, Caption(), DrawTextBiDiModeFlags(DT_SINGLELINE));
    }
}

void TQxRadioGroup::PaintPlain() {
    TCanvas* c = Canvas();
    const Integer h = (!Caption().empty() || !fDrawFrameFromTop) ? c->TextHeight(u"Wy") : 0;
    // With h = 16 the frame starts at 7. In the raised look the highlight is drawn first from (1,
    // 8), then the shadow from (0, 7), one pixel up and left.
    TRect r(0, h / 2 - 1, Width(), Height());
    c->Brush()->SetStyle(bsSolid);
    if (fCtl3D) {
        r.Left += 1;
        r.Top += 1;
        c->Brush()->SetColor(clBtnHighlight);
        c->FrameRect(r);
        r.Offset(-1, -1);
        c->Brush()->SetColor(clBtnShadow);
    } else c->Brush()->SetColor(clWindowFrame);
    c->FrameRect(r);
    if (Caption().empty()) return;
    if (!UseRightToLeftAlignment()) r = TRect(8, 0, 0, h);
    else r = TRect(r.Right - 8, 0, 0, h);
    const Cardinal flags = DrawTextBiDiModeFlags(DT_SINGLELINE);
    // DT_CALCRECT draws nothing and sets the right edge from the text's width. For right-to-left
    // text the rectangle starts 8 pixels inside the frame's right side, hence the shift by its own
    // width afterwards.
    DrawText(c->Handle(), Caption(), r, flags | DT_CALCRECT);
    if (UseRightToLeftAlignment()) r.Offset(-r.Width(), 0);
    // The solid brush fills behind the letters and so covers the frame line under the caption.
    c->Brush()->SetColor(Color());
    if (!Enabled()) c->Font()->SetColor(clGrayText);
    DrawText(c->Handle(), Caption(), r, flags);
}

bool TQxRadioGrouptStyleHook::GetDrawFrameFromTop() {
    auto* group = dynamic_cast<TQxRadioGroup*>(Control());
    return group && group->DrawFrameFromTop();
}

namespace {
Integer gInitCount = 0;
}

void InitializeQxRadioGroup() {
    if (gInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxRadioGroup, TQxRadioGrouptStyleHook>();
    RegisterClass<TQxRadioGroup>();
}

void FinalizeQxRadioGroup() {
    // The hook goes when the count falls from 1 to 0; a call at 0 changes nothing.
    if (gInitCount == 0 || --gInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxRadioGroup, TQxRadioGrouptStyleHook>();
}
