// Docking of controls: dock sites take controls in (CM_DOCKCLIENT) and let them go (CM_UNDOCKCLIENT), a docked
// control reports its caption and visibility to its site (CM_DOCKNOTIFICATION), a control floats on a dock form
// of its own, and a drag with the mouse docks a control where it is dropped.
//
// The order of one move is fixed: the old site is asked (OnUnDock) and told (CM_UNDOCKCLIENT) first, then the
// new site takes the control (CM_DOCKCLIENT: the control is parented there), then the old site learns that the
// client is gone (DoRemoveDockClient), then the new site's OnDockDrop and the control's OnEndDock run.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

constexpr Cardinal CM_DOCKCLIENT = CM_BASE + 71, CM_UNDOCKCLIENT = CM_BASE + 72, CM_FLOAT = CM_BASE + 73,
                   CM_DOCKNOTIFICATION = CM_BASE + 79;

// One control on its way to a dock site: where it would land (screen coordinates) and on what.
class TDragDockObject {
public:
    explicit TDragDockObject(TControl* AControl) : fControl(AControl) {}
    TControl* Control() const { return fControl; }
    TRect DockRect;
    TAlign DropAlign = alNone;
    TControl* DropOnControl = nullptr;
    TWinControl* DragTarget = nullptr;
    TPoint DragPos;
    bool Floating = false;

private:
    TControl* fControl;
};

// CM_DOCKCLIENT: WParam the TDragDockObject, LParam the drop point (low word X, high word Y, site's client).
// CM_UNDOCKCLIENT: WParam the new site (nullptr when the control floats), LParam the control.
// CM_DOCKNOTIFICATION: WParam the docked control, LParam a TDockNotifyRec of the message it got
// (WM_SETTEXT with the text as a null-terminated Char*, CM_VISIBLECHANGED with the new state in MsgWParam).
struct TDockNotifyRec {
    Cardinal ClientMsg = 0;
    WPARAM MsgWParam = 0;
    LPARAM MsgLParam = 0;
    LRESULT Result = 0;
};

// The dock site's default answers to the docking messages (from TWinControl::Dispatch).
void DefaultDockMessage(TWinControl* ASite, TMessage& AMessage);
// A dock site or a docked control goes away: its links are dropped.
void DockingControlGone(TControl* AControl);
// Tells the control's dock site about a message the control got (see CM_DOCKNOTIFICATION).
void SendDockNotification(TControl* AControl, Cardinal AMsg, WPARAM AWParam, LPARAM ALParam);

// The form that a floating control sits on: a tool window that is a dock site and goes away with its last
// client.
class TCustomDockForm : public TCustomForm {
    QX_CLASS(TCustomDockForm, TCustomForm)
public:
    explicit TCustomDockForm(TComponent* AOwner = nullptr);
    void Dispatch(TMessage& AMessage) override;

protected:
    void DoRemoveDockClient(TControl* AClient) override;
};

// The drag that BeginDrag started, when there is one (the mouse's messages go to its window while it runs).
TControl* DockDragControl();
// Ends a running drag without docking anything.
void CancelDockDrag();
