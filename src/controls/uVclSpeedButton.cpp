#include "controls/uVclSpeedButton.h"

#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TVCLSpeedButton::QxPublishedInfo() {
    return QxPublish<TVCLSpeedButton>([](TPublisher<TVCLSpeedButton>& p) {
        p.Property(u"Flat", &TVCLSpeedButton::Flat, &TVCLSpeedButton::SetFlat).Default(false);
        p.Property(u"Glyph", &TVCLSpeedButton::Glyph, &TVCLSpeedButton::SetGlyph)
            .Stored(&TVCLSpeedButton::IsGlyphStored);
        p.Property(u"NumGlyphs", &TVCLSpeedButton::NumGlyphs, &TVCLSpeedButton::SetNumGlyphs).Default(1);
    });
}

TVCLCustomSpeedButton::TVCLCustomSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), fGlyph(std::make_unique<TBitmap>()) {
    fGlyph->OnChange = TNotifyEvent(this, &TVCLCustomSpeedButton::GlyphChanged);
    SetBounds(0, 0, 23, 22);
    // the button clicks itself when released over it
    TControlStyle style{csCaptureMouse, csDoubleClicks};
    SetControlStyle(style);
    SetParentFont(true);
    SetColor(clBtnFace);
}

TVCLCustomSpeedButton::~TVCLCustomSpeedButton() {
    fGlyph->OnChange = TNotifyEvent();
}

void TVCLCustomSpeedButton::GlyphChanged(TObject*) {
    Invalidate();
}

void TVCLCustomSpeedButton::SetGlyph(TBitmap* Value) {
    fGlyph->Assign(Value);
    Invalidate();
}

void TVCLCustomSpeedButton::SetNumGlyphs(Integer Value) {
    if (Value < 1) Value = 1;
    if (Value > 4) Value = 4;
    if (Value == fNumGlyphs) return;
    fNumGlyphs = Value;
    Invalidate();
}

void TVCLCustomSpeedButton::SetFlat(bool Value) {
    if (Value == fFlat) return;
    fFlat = Value;
    Invalidate();
}

TRect TVCLCustomSpeedButton::AdjustDrawRect(const TRect& ARect) {
    return ARect;
}

TRect TVCLCustomSpeedButton::GlyphPart(TButtonState AState) const {
    const Integer w = fGlyph->Width() / fNumGlyphs;
    Integer index = static_cast<Integer>(AState);
    if (index >= fNumGlyphs) index = 0;
    return TRect(index * w, 0, (index + 1) * w, fGlyph->Height());
}

void TVCLCustomSpeedButton::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    if (!fFlat || fState == bsDown || fState == bsExclusive) {
        TRect edge = r;
        DrawEdge(c->Handle(), edge, fState == bsDown || fState == bsExclusive ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    const TRect area = AdjustDrawRect(r);
    const TButtonState state = EnabledAll() ? fState : bsDisabled;
    const Integer offset = state == bsDown || state == bsExclusive ? 1 : 0;
    // the glyph and the caption side by side, centred as one
    Integer gw = 0, gh = 0;
    if (!fGlyph->Empty()) {
        gw = fGlyph->Width() / fNumGlyphs;
        gh = fGlyph->Height();
    }
    c->Font()->Assign(Font());
    const Integer tw = Caption().empty() ? 0 : c->TextWidth(Caption());
    const Integer th = Caption().empty() ? 0 : c->TextHeight(Caption());
    const Integer spacing = gw > 0 && tw > 0 ? 4 : 0;
    Integer x = area.Left + (area.Width() - gw - spacing - tw) / 2 + offset;
    if (gw > 0) {
        const TRect part = GlyphPart(state);
        const Integer y = area.Top + (area.Height() - gh) / 2 + offset;
        TransparentBlt(c->Handle(), x, y, gw, gh, fGlyph->Canvas()->Handle(), part.Left, 0, gw, gh,
                       Cardinal(ColorToRGB(fGlyph->TransparentColor() & 0xFFFFFF)));
        x += gw + spacing;
    }
    if (tw > 0) {
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(state == bsDisabled ? clGrayText : clBtnText);
        c->TextOut(x, area.Top + (area.Height() - th) / 2 + offset, Caption());
    }
}

void TVCLCustomSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft && EnabledAll()) {
        fState = bsDown;
        Invalidate();
    }
}

void TVCLCustomSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (fState != bsDown) return;
    fState = bsUp;
    Invalidate();
    if (ClientRect().Contains(TPoint(X, Y))) Click();
}
