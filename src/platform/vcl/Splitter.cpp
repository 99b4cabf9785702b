/*
 * A bar between aligned controls that resizes its neighbour when dragged. MouseDown finds the
 * neighbour and records its size and the mouse position, MouseMove derives each new size from
 * those, and MouseUp ends the drag and raises OnMoved. Event handlers may free the splitter or the
 * neighbour, so both are checked for survival before they are used again.
 */
#include "platform/vcl/Splitter.h"
#include "platform/rtl/Survival.h"

#include "platform/rtl/TypInfo.h"

QX_DEFINE_ENUM_TYPEINFO(TResizeStyle, rsNone, rsLine, rsUpdate, rsPattern)

const TPublishedInfo* TSplitter::QxPublishedInfo() {
    return QxPublish<TSplitter>([](TPublisher<TSplitter>& p) {
        // made aligned to the left: only another side is written
        p.Property(u"Align", &TSplitter::Align, &TSplitter::SetAlign).Default(alLeft);
        p.Property(u"AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap).Default(true);
        p.Property(u"MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30);
        p.Property(u"ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle).Default(rsPattern);
    });
}

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Has to agree with the published default, or a splitter stored without Align would load on
    // another side.
    SetAlign(alLeft);
    SetBounds(0, 0, 3, 100);
    SetCursor(-14); // crHSplit
}

// Picks the first visible sibling with the same alignment whose edge touches the splitter exactly:
// for alLeft, a control ending at 100 matches a splitter starting at 100. Without a match the
// result is null and a drag does nothing.
TControl* TSplitter::FindResizeControl() const {
    TControl* parent = Parent();
    if (!parent) return nullptr;
    const TRect me = BoundsRect();
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        const TRect r = c->BoundsRect();
        switch (Align()) {
        case alLeft: if (r.Right == me.Left) return c; break;
        case alRight: if (r.Left == me.Right) return c; break;
        case alTop: if (r.Bottom == me.Top) return c; break;
        case alBottom: if (r.Top == me.Bottom) return c; break;
        default: break;
        }
    }
    return nullptr;
}

void TSplitter::Paint() {
    FillRectColor(Canvas()->Handle(), ClientRect(), Color());
    // Raised after the background is filled, so a handler's drawing stays on top.
    OnPaint(this);
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    {
        // OnMouseDown may free the splitter
        const TSurvival self(this);
        TGraphicControl::MouseDown(Button, Shift, X, Y);
        if (!self) return;
    }
    if (Button != mbLeft) return;
    fControl = FindResizeControl();
    fControlAlive = TSurvival(fControl);
    // Kept in the parent's coordinates, because X and Y are relative to the splitter, which itself
    // shifts as the neighbour changes size.
    fDownPos = TPoint(X + Left(), Y + Top());
    if (fControl) fStartSize = Align() == alLeft || Align() == alRight ? fControl->Width() : fControl->Height();
}

void TSplitter::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    {
        // OnMouseMove may free the splitter
        const TSurvival self(this);
        TGraphicControl::MouseMove(Shift, X, Y);
        if (!self) return;
    }
    // The neighbour may have been freed since the button went down.
    if (!fControlAlive) fControl = nullptr;
    if (!fControl) return;
    const TPoint p(X + Left(), Y + Top());
    // Counts from the size at the start, so clamped moves do not add up. From 100, moving 40
    // pixels right gives 140 for alLeft and 60 for alRight, where the neighbour lies on the other
    // side.
    Integer size = fStartSize;
    switch (Align()) {
    case alLeft: size += p.X - fDownPos.X; break;
    case alRight: size -= p.X - fDownPos.X; break;
    case alTop: size += p.Y - fDownPos.Y; break;
    case alBottom: size -= p.Y - fDownPos.Y; break;
    default: return;
    }
    size = std::max(size, fMinSize);
    if (Align() == alLeft || Align() == alRight) fControl->SetWidth(size);
    else fControl->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    {
        // OnMouseUp may free the splitter
        const TSurvival self(this);
        TGraphicControl::MouseUp(Button, Shift, X, Y);
        if (!self) return;
    }
    // the left button started the drag: another's release ends nothing
    if (Button != mbLeft) return;
    // a drag whose control went with a handler moved nothing
    const bool moved = fControl && fControlAlive;
    // The drag is over before OnMoved runs, and nothing of the splitter is touched afterwards,
    // since the handler may free it.
    fControl = nullptr;
    if (moved) OnMoved(this);
}
