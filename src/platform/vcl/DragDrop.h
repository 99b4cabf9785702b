// Dragging objects between controls: BeginDrag (or DragMode dmAutomatic) starts it, the mouse is captured,
// the control under the pointer hears DragOver (enter, move, leave) and, when it accepts the drop,
// DragDrop; the dragged control hears DoEndDrag with the target, or with nullptr when nothing took it.
//
// The events get the dragged control as Source (or the drag object that OnStartDrag made, when it is no
// TDragControlObject). A control freed while a drag runs drops out of it: a freed target is no target any more,
// a freed source ends the drag without further events.
#pragma once

#include "platform/vcl/Controls.h"

// What is being dragged.
class TDragObject : public TObject {
    QX_CLASS(TDragObject, TObject)
public:
    // The mouse on the screen; the control under it (nullptr: none) and the mouse in its client coordinates.
    TPoint DragPos;
    TControl* DragTarget = nullptr;
    TPoint DragTargetPos;
    // Set while the drag ends (a drag that ends does not end again).
    bool Cancelling = false;
    // Whether it was dropped on a control that took it.
    bool Dropped() const { return fDropped; }
    // The cursor to show: over a control that accepts it, or not.
    virtual Integer GetDragCursor(bool accepted, Integer x, Integer y);

private:
    friend class TObjectDragEngine;
    bool fDropped = false;
};

// A control being dragged: the drag object that a drag has when OnStartDrag made none.
class TDragControlObject : public TDragObject {
    QX_CLASS(TDragControlObject, TDragObject)
public:
    explicit TDragControlObject(TControl* AControl) : fControl(AControl) {}
    TControl* Control() const { return fControl; }
    // The control's DragCursor where it is accepted.
    Integer GetDragCursor(bool accepted, Integer x, Integer y) override;

private:
    TControl* fControl;
};

// The control whose drag runs (nullptr: none).
TControl* DragControl();
// Ends the running drag without dropping (the source hears OnEndDrag with no target).
void CancelDrag();
// The drag's window, that has the mouse while the drag runs (0: none).
HWND DragCaptureWindow();

// Starts the object drag of a control (TControl::BeginDrag for DragKind dkDrag).
void BeginObjectDrag(TControl* AControl, bool AImmediate, Integer AThreshold);
// A control goes away: it is no source or target of a drag any more.
void DragDropControlGone(TControl* AControl);
