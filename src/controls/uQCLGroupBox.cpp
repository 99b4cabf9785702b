/*
 * Draws the group box frame and caption under a custom style and the lines of the bevel, and
 * publishes the properties that forms store. The style hook's Paint takes its geometry from
 * GetCaptionRect and GetBoxRect, which measure with the control's own font so that frame and text
 * fit together. The bevel picks one colour in LineColor and draws every shape with it. A counted
 * start-up registers the hook and the classes.
 */
#include "controls/uQCLGroupBox.h"

#include "controls/iQCLFunc.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLEdit.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "styles/iZELVORStylesACe.h"

QX_DEFINE_ENUM_TYPEINFO(TQxBevelVisualStyle, bvsDefault, bvsVisibleInAllStyles)

namespace {
TColor Named(const String& AName, TColor AFallback) { return ZelvorNamedColor(AName, AFallback); }
} // namespace

// ---- group box -------------------------------------------------------------------------------------------------
const TPublishedInfo* TQCLCustGroupBox::QxPublishedInfo() {
    return QxPublish<TQCLCustGroupBox>([](TPublisher<TQCLCustGroupBox>& p) {
        p.Property(u"Caption", &TQCLCustGroupBox::Caption, &TQCLCustGroupBox::SetCaption)
            .Stored(&TQCLCustGroupBox::IsCaptionStored);
    });
}

bool TQCLCustGroupBox::IsCaptionStored() const {
    auto* self = const_cast<TQCLCustGroupBox*>(this);
    // The caption is written with the form only when both helpers agree, the second judging it
    // against the control's action.
    return TComponentHelper::IsCaptionStored(self, nullptr, Caption()) && TControlHelper::IsCaptionStoredByAction(self);
}

void TQCLCustGroupBox::SetName(const String& Value) {
    // The base takes the new name first; only then is the helper asked whether the caption follows
    // it.
    TCustomGroupBox::SetName(Value);
    if (TComponentHelper::CaptionFollowsName(this, nullptr, Caption())) SetCaption(Value);
}

// The caption starts 10 pixels from the reading side's edge. With a width of 200 and a text 50
// wide it spans 10 to 60, or 140 to 190 when read from right to left. An empty caption has no
// width but keeps a line's height, measured on "Wy".
TRect TQCLGroupBoxStyleHook::GetCaptionRect(TCanvas* canvas) {
    TWinControl* c = Control();
    canvas->Font()->Assign(c->Font());
    Integer w = c->Caption().empty() ? 0 : canvas->TextWidth(c->Caption());
    Integer h = canvas->TextHeight(c->Caption().empty() ? String(u"Wy") : c->Caption());
    if (c->BiDiMode() == bdRightToLeft) return TRect(c->Width() - w - 10, 0, c->Width() - 10, h);
    return TRect(10, 0, 10 + w, h);
}

TRect TQCLGroupBoxStyleHook::GetBoxRect(TCanvas* canvas) {
    TWinControl* c = Control();
    canvas->Font()->Assign(c->Font());
    // The frame's top runs through the middle of the caption: a text height of 13 puts it at 13 /
    // 2 + 1 = 7.
    return TRect(0, canvas->TextHeight(c->Caption().empty() ? String(u"Wy") : c->Caption()) / 2 + 1, c->Width(),
                 c->Height());
}

void TQCLGroupBoxStyleHook::Paint(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    if (!s || !s->Available()) return;
    TWinControl* c = Control();
    TRect cap = GetCaptionRect(canvas), box = GetBoxRect(canvas);
    HDC dc = canvas->Handle();
    // The clipping below must not outlive the frame: the caption is drawn into the very gap it
    // cuts out, so the saved state is restored before the text.
    Integer saved = SaveDC(dc);
    // The gap reaches 5 pixels past the text on both sides, 5 to 65 for a caption at 10 to 60. It
    // cannot start left of 0 or come nearer than 5 pixels to the frame's right edge. A caption of
    // blanks cuts no gap.
    if (!Trim(c->Caption()).empty())
        ExcludeClipRect(dc, std::max(cap.Left - 5, 0), cap.Top, std::min(cap.Right + 5, box.Right - 5), cap.Bottom);
    // only an empty caption lowers the box; one of blanks keeps it where a caption puts it
    else if (c->Caption().empty()) box.Top += cap.Height() / 2;
    s->DrawElement(dc, s->GetElementDetails(c->Enabled() ? tbGroupBoxNormal : tbGroupBoxDisabled), box, nullptr, 0);
    RestoreDC(dc, saved);
    canvas->Font()->Assign(c->Font());
    canvas->Font()->SetColor(Named(c->Enabled() ? u"zcl_StyleFontColor" : u"zcl_GlyphFaceEnabled", clWindowText));
    // A clear brush keeps the text from painting a background over what lies beneath.
    canvas->Brush()->SetStyle(bsClear);
    CFxCanvas::TextRectCondens(canvas, cap, c->Caption(), DT_CENTER | DT_HIDEPREFIX);
    // the condensed text hides the prefix: the accelerator's underline comes in a pass of its own
    canvas->TextRect(cap, c->Caption(), DT_CENTER | DT_PREFIXONLY);
}

// ---- bevel -----------------------------------------------------------------------------------------------------
const TPublishedInfo* TQCLBevel::QxPublishedInfo() {
    return QxPublish<TQCLBevel>([](TPublisher<TQCLBevel>& p) {
        p.Property(u"VisualStyle", &TQCLBevel::VisualStyle, &TQCLBevel::SetVisualStyle).Default(bvsDefault);
    });
}

void TQCLBevel::SetVisualStyle(TQxBevelVisualStyle Value) {
    FVisualStyle = Value;
    Invalidate();
}

// bvsVisibleInAllStyles asks for a named colour first, with the system colour as fallback, whether
// or not a custom style is active. Otherwise the system colours serve without a custom style, and
// the style's own colours with one.
TColor TQCLBevel::LineColor() const {
    bool raised = Style() == bsRaised;
    if (FVisualStyle == bvsVisibleInAllStyles)
        return Named(raised ? u"zcl_BevelPosColorRaised" : u"zcl_BevelPosColorLowered", raised ? clBtnShadow : clBtnHighlight);
    if (!QCLCustomStyleActive()) return raised ? clBtnShadow : clBtnHighlight;
    TCustomStyleServices* s = StyleServices();
    return raised ? s->GetSystemColor(clBtnShadow) : s->GetStyleColor(scButtonNormal);
}

void TQCLBevel::Paint() {
    TCanvas* c = Canvas();
    Integer w = Width(), h = Height();
    if (ComponentState().Contains(csDesigning)) {
        // A spacer shows a dotted rectangle in the designer only, so that it can be found there;
        // at run time it draws nothing.
        if (Shape() == bsSpacer) {
            c->Pen()->SetStyle(psDot);
            c->Pen()->SetColor(TColor(0xFFD8CE));
            c->Brush()->SetStyle(bsClear);
            c->Rectangle(ClientRect());
            return;
        }
        // A spacer leaves a dotted pen and a clear brush on the canvas; they are set back in case
        // the shape has changed since.
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetStyle(bsSolid);
    }
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(LineColor());
    // The corners are inclusive, which is why callers pass w - 1 and h - 1 for the last column and
    // row. The path returns to its start to close the rectangle.
    auto outline = [c](Integer l, Integer t, Integer r, Integer b) {
        c->Polyline({TPoint(l, b), TPoint(l, t), TPoint(r, t), TPoint(r, b), TPoint(l, b)});
    };
    // LineTo leaves out its end point, so a line to w ends on pixel w - 1. The line shapes call
    // this twice, side by side, for a thickness of 2 pixels.
    auto line = [c](Integer x1, Integer y1, Integer x2, Integer y2) {
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    switch (Shape()) {
    case bsBox: outline(0, 0, w - 1, h - 1); break;
    case bsFrame:
        // Two rectangles shifted by one pixel: in a bevel of 100 by 50 they run from 1,1 to 99,49
        // and from 0,0 to 98,48.
        outline(1, 1, w - 1, h - 1);
        outline(0, 0, w - 2, h - 2);
        break;
    case bsTopLine: line(0, 0, w, 0); line(0, 1, w, 1); break;
    case bsBottomLine: line(0, h - 2, w, h - 2); line(0, h - 1, w, h - 1); break;
    case bsLeftLine: line(0, 0, 0, h); line(1, 0, 1, h); break;
    case bsRightLine: line(w - 2, 0, w - 2, h); line(w - 1, 0, w - 1, h); break;
    case bsSpacer: break;
    }
}

// ---- progress bar ----------------------------------------------------------------------------------------------
const TPublishedInfo* TQCLCustProgressBar::QxPublishedInfo() {
    return QxPublish<TQCLCustProgressBar>([](TPublisher<TQCLCustProgressBar>& p) {
        // the height it is made with is not written
        p.Property(u"Height", &TQCLCustProgressBar::Height, &TQCLCustProgressBar::SetHeight).Default(17);
    });
}

namespace {
Integer gGroupBoxInitCount = 0;
}

void InitializeQCLGroupBox() {
    // Only the first call registers; each call needs its own finalizing call, and the last of
    // those removes the hook.
    if (gGroupBoxInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLGroupBox, TQCLGroupBoxStyleHook>();
    RegisterClass<TQCLGroupBox>();
    RegisterClass<TQCLBevel>();
    RegisterClass<TQCLProgressBar>();
}

void FinalizeQCLGroupBox() {
    if (gGroupBoxInitCount == 0 || --gGroupBoxInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLGroupBox, TQCLGroupBoxStyleHook>();
}
