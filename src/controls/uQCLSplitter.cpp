/*
 * Paints a splitter as a band with a centred line and keeps track of whether the mouse is over it.
 * Dispatch sets FMouseOn on the enter and leave messages and asks for a repaint. Paint then takes
 * the band from BackColor and the line from LineColor or HotLineColor, which turn the
 * SplitterColor setting into a named style colour or the control's own Color. The derived class
 * adds published properties and another starting size.
 */
#include "controls/uQCLSplitter.h"

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "styles/iZELVORStylesACe.h"

// Written out: the macro would take the qualified names as the identifiers a form file carries.
PTypeInfo QxTypeInfo(TQCLCustSplitter::TQCLSplitterColor*) {
    static const TTypeInfo info =
        MakeEnumTypeInfo(u"TQCLSplitterColor", u"scDivider, scPaper, scColor, scInvisible");
    return &info;
}

const TPublishedInfo* TQCLCustSplitter::QxPublishedInfo() {
    return QxPublish<TQCLCustSplitter>([](TPublisher<TQCLCustSplitter>&) {});
}

const TPublishedInfo* TQCLSplitter::QxPublishedInfo() {
    return QxPublish<TQCLSplitter>([](TPublisher<TQCLSplitter>& p) {
        // The Default values repeat what the constructor sets and must change together with it: a
        // value equal to its Default is left out of the form file, and loading then relies on the
        // constructor.
        p.Property(u"AutoSnap", &TQCLSplitter::AutoSnap, &TQCLSplitter::SetAutoSnap).Default(false);
        p.Property(u"Color", &TQCLSplitter::Color, &TQCLSplitter::SetColor)
            .Default(clBtnFace)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TQCLSplitter::ParentColor, &TQCLSplitter::SetParentColor).Default(false);
        p.Property(u"Width", &TQCLSplitter::Width, &TQCLSplitter::SetWidth).Stored(&TQCLSplitter::IsWidthStored);
        p.Property(u"Height", &TQCLSplitter::Height, &TQCLSplitter::SetHeight).Stored(&TQCLSplitter::IsHeightStored);
        p.Property(u"MinSize", &TQCLSplitter::MinSize, &TQCLSplitter::SetMinSize).Default(30);
        p.Property(u"SplitterColor", &TQCLSplitter::SplitterColor, &TQCLSplitter::SetSplitterColor)
            .Default(TQCLCustSplitter::scPaper);
    });
}

TQCLCustSplitter::TQCLCustSplitter(TComponent* AOwner) : TSplitter(AOwner) {
    SetAutoSnap(false);
    SetMinSize(30);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetHeight(3);
}

void TQCLCustSplitter::SetSplitterColor(TQCLSplitterColor Value) {
    if (fSplitterColor == Value) return;
    fSplitterColor = Value;
    Invalidate();
}

namespace {
// The named colour, or the control's colour without the style manager.
TColor Named(TControl* AControl, const char16_t* AName) {
    IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager();
    return styles ? styles->GetZELVORColor(AName) : AControl->Color();
}
} // namespace

TColor TQCLCustSplitter::BackColor() {
    switch (fSplitterColor) {
    case scDivider: return Named(this, u"zcl_SplitterBackColor");
    case scColor: return Color();
    default: return Named(this, u"zcl_SplitterPaperBackColor");
    }
}

TColor TQCLCustSplitter::LineColor() {
    switch (fSplitterColor) {
    case scDivider: return Named(this, u"zcl_SplitterLineColor");
    // HotLineColor uses the same name for scPaper, so there the mouse only makes the line thicker.
    case scPaper: return Named(this, u"zcl_SplitterPaperLineColorOver");
    case scColor: return Color();
    default: return Named(this, u"zcl_SplitterPaperLineColor");
    }
}

TColor TQCLCustSplitter::HotLineColor() {
    switch (fSplitterColor) {
    case scDivider: return Named(this, u"zcl_SplitterLineColorOver");
    case scColor: return Color();
    default: return Named(this, u"zcl_SplitterPaperLineColorOver");
    }
}

void TQCLCustSplitter::Dispatch(TMessage& message) {
    // OnMouseEnter, OnMouseLeave and the like may free the splitter
    const TSurvival self(this);
    TSplitter::Dispatch(message);
    if (!self) return;
    if (message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) {
        // Set after the inherited dispatch and the survival check, as a handler run there may have
        // freed the object that holds the field.
        FMouseOn = message.Msg == CM_MOUSEENTER;
        Invalidate();
    }
}

void TQCLCustSplitter::Paint() {
    HDC dc = Canvas()->Handle();
    const TRect r = ClientRect();
    FillRectColor(dc, r, BackColor());
    const TColor line = FMouseOn ? HotLineColor() : LineColor();
    const Integer thick = FMouseOn && ResizeStyle() != rsNone ? 3 : 1;
    TRect l = r;
    // The line is centred by whole-number division: a band from 0 to 5 gets the 1-pixel line at
    // row 2 and the 3-pixel line at rows 1 to 3. Alignments other than top and bottom give an
    // upright line.
    if (Align() == alTop || Align() == alBottom) {
        l.Top = (r.Top + r.Bottom - thick) / 2;
        l.Bottom = l.Top + thick;
    } else {
        l.Left = (r.Left + r.Right - thick) / 2;
        l.Right = l.Left + thick;
    }
    FillRectColor(dc, l, line);
    if (ComponentState().Contains(csDesigning)) {
        // dotted (this canvas has no XOR pen: the dots are drawn in the colour itself)
        Canvas()->Pen()->SetColor(TColor(0xFFD8CE));
        Canvas()->Pen()->SetStyle(psDot);
        // A clear brush keeps Rectangle from filling over the band and the line; both styles go
        // back to solid for later drawing on this canvas.
        Canvas()->Brush()->SetStyle(bsClear);
        Canvas()->Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        Canvas()->Brush()->SetStyle(bsSolid);
        Canvas()->Pen()->SetStyle(psSolid);
    }
    // Runs last, so a handler draws on top of the finished splitter.
    OnPaint(this);
}

TQCLSplitter::TQCLSplitter(TComponent* AOwner) : TQCLCustSplitter(AOwner) {
    SetHeight(5);
    SetWidth(5);
}

bool TQCLSplitter::IsSizeStored() const { return Width() != 5 || Height() != 5; }
