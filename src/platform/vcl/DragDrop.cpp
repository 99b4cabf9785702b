#include "platform/vcl/DragDrop.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Forms.h"

namespace {
// The distance the mouse moves before a drag that was not immediate starts.
constexpr Integer cDragDropDragThreshold = 5;
}  // namespace

// ---- Drag objects --------------------------------------------------------------------------------------------------
Integer TDragObject::GetDragCursor(bool accepted, Integer, Integer) { return accepted ? crDrag : crNoDrop; }

Integer TDragControlObject::GetDragCursor(bool accepted, Integer x, Integer y) {
    if (accepted && fControl) return fControl->DragCursor();
    return TDragObject::GetDragCursor(accepted, x, y);
}

// ---- The control's side --------------------------------------------------------------------------------------------
void TControl::DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept) {
    accept = OnDragOver.Assigned();
    if (accept) OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, Integer x, Integer y) { OnDragDrop(this, source, x, y); }

void TControl::DoStartDrag(TDragObject*& dragObject) { OnStartDrag(this, dragObject); }

void TControl::DoEndDrag(TObject* target, Integer x, Integer y) { OnEndDrag(this, target, x, y); }

bool TControl::Dragging() const { return DragControl() == this; }

// ---- The running drag ----------------------------------------------------------------------------------------------
// One drag: the mouse is captured by a window of its own at the screen's origin, so that the captured
// mouse's client coordinates are screen coordinates.
struct TObjectDrag {
    uint64_t Serial = 0;
    TControl* Source = nullptr; // nullptr once freed
    TDragObject* Object = nullptr;
    std::unique_ptr<TDragObject> Own; // the drag object made here (OnStartDrag made none)
    HWND Wnd = 0;
    TPoint Start;
    Integer Threshold = cDragDropDragThreshold;
    bool Started = false;
    TControl* Target = nullptr; // nullptr once freed
    bool Accepted = false;
};

class TObjectDragEngine {
public:
    static TObjectDrag* Running;
    // Drags being ended: their handlers still run, and a control freed meanwhile must drop out of them.
    static std::vector<TObjectDrag*> Ending;
    static uint64_t LastSerial;

    static bool Alive(uint64_t serial) { return Running && Running->Serial == serial; }

    static TObject* SourceArg(const TObjectDrag& d) {
        if (auto* c = dynamic_cast<TDragControlObject*>(d.Object)) return c->Control();
        return d.Object;
    }

    // The deepest enabled, visible control under the screen point.
    static TControl* FindTarget(const TPoint& p) {
        TWinControl* w = FindControl(WindowFromPoint(p));
        while (w && !(w->Enabled() && w->Visible())) w = w->ParentWin();
        if (!w) return nullptr;
        if (TControl* c = w->ControlAtPos(w->ScreenToClient(p), false, false)) return c;
        return w;
    }

    // Asks the target about the drag at the drag's position.
    static bool Over(TObjectDrag& d, TControl* target, TDragState state) {
        const TPoint local = target->ScreenToClient(d.Object->DragPos);
        bool accept = false;
        target->DragOver(SourceArg(d), local.X, local.Y, state, accept);
        return accept;
    }

    static void LetGo(TObjectDrag& d) {
        if (!d.Wnd) return;
        const HWND wnd = d.Wnd;
        d.Wnd = 0;
        if (GetCapture() == wnd) ReleaseCapture();
        DestroyWindow(wnd);
    }

    static void DragTo(const TPoint& p) {
        TObjectDrag* d = Running;
        const uint64_t serial = d->Serial;
        if (!d->Started) {
            if (std::abs(p.X - d->Start.X) < d->Threshold && std::abs(p.Y - d->Start.Y) < d->Threshold) return;
            d->Started = true;
        }
        d->Object->DragPos = p;
        TControl* target = FindTarget(p);
        if (target != d->Target) {
            if (TControl* old = d->Target) {
                // the leave's handler may free the control the pointer came to: no target until the next move
                const TSurvival next(target);
                Over(*d, old, dsDragLeave);
                if (!Alive(serial)) return;
                if (!next) target = nullptr;
            }
            d->Target = target;
            d->Object->DragTarget = target;
            if (target) {
                d->Object->DragTargetPos = target->ScreenToClient(p);
                Over(*d, target, dsDragEnter);
                if (!Alive(serial)) return;
            }
        }
        bool accept = false;
        if (TControl* now = d->Target) {
            d->Object->DragTargetPos = now->ScreenToClient(p);
            accept = Over(*d, now, dsDragMove);
            if (!Alive(serial)) return;
        }
        d->Accepted = accept && d->Target;
    }

    // Ends the running drag: the target hears the leave and, when it still accepts and Drop is asked, the drop;
    // then the source hears the end.
    static void Done(bool drop) {
        std::unique_ptr<TObjectDrag> d(Running);
        Running = nullptr;
        Ending.push_back(d.get());
        struct TEnded {
            TObjectDrag* D;
            ~TEnded() { std::erase(Ending, D); }
        } ended{d.get()};
        LetGo(*d);
        TDragObject* object = d->Object;
        if (!object) {
            // ended from its own OnStartDrag
            if (TControl* s = d->Source) s->DoEndDrag(nullptr, 0, 0);
            return;
        }
        object->Cancelling = true;
        TObject* source = SourceArg(*d);
        bool accepted = false;
        TPoint at;
        if (d->Started && d->Target) {
            TControl* target = d->Target;
            at = target->ScreenToClient(object->DragPos);
            accepted = Over(*d, target, dsDragLeave) && drop && d->Target == target;
        }
        if (accepted) {
            object->fDropped = true;
            d->Target->DragDrop(source, at.X, at.Y);
        } else {
            // nothing took it: no target, and no point in one
            at = TPoint();
            object->DragTarget = nullptr;
        }
        if (TControl* s = d->Source) s->DoEndDrag(accepted ? d->Target : nullptr, at.X, at.Y);
    }

    static void WindowMessage(TMessage& m) {
        TObjectDrag* d = Running;
        if (!d) return;
        const TPoint p(static_cast<int16_t>(m.LParam & 0xFFFF), static_cast<int16_t>((m.LParam >> 16) & 0xFFFF));
        const uint64_t serial = d->Serial;
        switch (m.Msg) {
        case WM_MOUSEMOVE:
            // the mouse went elsewhere: the drag has lost it
            if (GetCapture() != d->Wnd) Done(false);
            else DragTo(p);
            return;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            // the button may come up elsewhere than the mouse was last seen
            if (!d->Started || p != d->Object->DragPos) DragTo(p);
            if (Alive(serial)) Done(true);
            return;
        case WM_KEYDOWN:
            if (m.WParam == VK_ESCAPE) {
                Done(false);
                m.Result = 1;
            }
            return;
        case WM_CANCELMODE:
        case WM_CAPTURECHANGED: Done(false); return;
        case WM_SETCURSOR:
            if (!d->Started) return;
            SetMouseCursor(d->Object->GetDragCursor(d->Accepted, d->Object->DragPos.X, d->Object->DragPos.Y));
            m.Result = 1;
            return;
        default: return;
        }
    }

    static void Begin(TControl* control, bool immediate, Integer threshold) {
        if (Running) return;
        if (dynamic_cast<TCustomForm*>(control)) throw EInvalidOperation(u"Cannot drag a form");
        auto made = std::make_unique<TObjectDrag>();
        made->Serial = ++LastSerial;
        made->Source = control;
        if (threshold >= 0) made->Threshold = threshold;
        if (control->fControlState.Contains(csLButtonDown)) {
            // The button's release will reach the drag, not the control: the press ends here, as the platform
            // ends it (OnMouseUp, and a click). Its handlers may free the control or start another drag.
            Ending.push_back(made.get());
            struct TWatched {
                TObjectDrag* D;
                ~TWatched() { std::erase(Ending, D); }
            } watched{made.get()};
            TPoint p;
            GetCursorPos(p);
            p = control->ScreenToClient(p);
            control->Perform(WM_LBUTTONUP, 0, LPARAM((Cardinal(Word(p.Y)) << 16) | Word(p.X)));
            if (!made->Source || Running) return;
        }
        TObjectDrag* d = made.release();
        const uint64_t serial = d->Serial;
        Running = d;
        // the control is dragging while its OnStartDrag runs, as it may end the drag there
        TDragObject* object = nullptr;
        try {
            control->DoStartDrag(object);
        } catch (...) {
            if (Alive(serial)) {
                delete Running;
                Running = nullptr;
            }
            throw;
        }
        if (!Alive(serial)) return;
        if (!object) {
            d->Own = std::make_unique<TDragControlObject>(control);
            object = d->Own.get();
        }
        d->Object = object;
        TPoint p;
        GetCursorPos(p);
        d->Start = p;
        object->DragPos = p;
        object->DragTarget = nullptr;
        object->Cancelling = false;
        object->fDropped = false;
        d->Wnd = CreateWindowEx(WS_EX_TOOLWINDOW, u"TDragObject", u"", WS_POPUP, 0, 0, 0, 0, 0,
                                [](TMessage& m) { WindowMessage(m); });
        SetCapture(d->Wnd);
        if (immediate) {
            d->Started = true;
            DragTo(p);
        }
    }

    static void ControlGone(TControl* c) {
        for (TObjectDrag* d : Ending) {
            if (d->Source == c) d->Source = nullptr;
            if (d->Target == c) d->Target = nullptr;
        }
        TObjectDrag* d = Running;
        if (!d) return;
        if (d->Target == c) {
            d->Target = nullptr;
            d->Accepted = false;
            if (d->Object) d->Object->DragTarget = nullptr;
        }
        if (d->Source == c) {
            // the freed source can hear nothing more: the drag just goes
            std::unique_ptr<TObjectDrag> gone(d);
            Running = nullptr;
            LetGo(*gone);
        }
    }
};

TObjectDrag* TObjectDragEngine::Running = nullptr;
std::vector<TObjectDrag*> TObjectDragEngine::Ending;
uint64_t TObjectDragEngine::LastSerial = 0;

void TControl::EndDrag(bool drop) {
    if (Dragging()) TObjectDragEngine::Done(drop);
}

TControl* DragControl() {
    return TObjectDragEngine::Running ? TObjectDragEngine::Running->Source : nullptr;
}

void CancelDrag() {
    if (TObjectDragEngine::Running) TObjectDragEngine::Done(false);
}

HWND DragCaptureWindow() { return TObjectDragEngine::Running ? TObjectDragEngine::Running->Wnd : 0; }

void BeginObjectDrag(TControl* AControl, bool AImmediate, Integer AThreshold) {
    TObjectDragEngine::Begin(AControl, AImmediate, AThreshold);
}

void DragDropControlGone(TControl* AControl) { TObjectDragEngine::ControlGone(AControl); }
