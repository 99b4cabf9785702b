#include "platform/vcl/Docking.h"

#include <algorithm>

#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/Mask.h"

namespace {
// The distance the mouse moves before a drag that was not immediate starts.
constexpr Integer cDragThreshold = 5;
// How far around a site's window a dragged control is taken in.
constexpr Integer cSiteInfluence = 10;

TRect ScreenRectOf(TControl* c) {
    const TPoint o = c->Parent() ? c->Parent()->ClientOrigin() : TPoint(0, 0);
    TRect r = c->BoundsRect();
    OffsetRect(r, o.X, o.Y);
    return r;
}

TCustomForm* NewFloatingForm(TControl* AControl) {
    TClass cls = AControl->FloatingDockSiteClass();
    TComponent* made = cls ? CreateComponent(cls, Application()) : new TCustomDockForm(Application());
    auto* form = dynamic_cast<TCustomForm*>(made);
    if (!form) {
        delete made;
        throw EInvalidOperation(u"The floating dock site of " + String(AControl->ClassName()) + u" is no form");
    }
    return form;
}

// The rest of a move once the old site let the client go (CM_UNDOCKCLIENT): when the client did not leave its place
// there (a refusal of the new site, the handlers of the floating form or of the new site's page raised, or freed the
// new site), the old site is told that it stays, so that it holds it as before.
template <class TMove>
void MoveAfterUnDock(TWinControl* AOld, TControl* AClient, TMove&& AMove) {
    const TSurvival site(AOld), client(AClient);
    const TControl* const parentBefore = AClient->Parent();
    const auto stayed = [&] {
        return AOld && site && client && AClient->HostDockSite() == AOld && AClient->Parent() == parentBefore;
    };
    try {
        AMove();
    } catch (...) {
        if (stayed()) {
            // the move's own error is the one the caller hears, not one of putting the client back
            try {
                AOld->UnDockCancelled(AClient);
            } catch (...) {
            }
        }
        throw;
    }
    if (stayed()) AOld->UnDockCancelled(AClient);
}
}  // namespace

// ---- The control's side ------------------------------------------------------------------------------------------
bool TControl::Floating() const {
    if (fHostDockSite) return dynamic_cast<TCustomDockForm*>(fHostDockSite) && !fHostDockSite->Parent();
    return fDragKind == dkDock && !fParent && dynamic_cast<const TCustomForm*>(this);
}

void TControl::DoDock(TWinControl* site, TRect& r) {
    if (site) site->DoAddDockClient(this, r);
    else {
        SetParent(nullptr);
        SetBoundsRect(r);
    }
}

void TControl::Dock(TWinControl* site, const TRect& r) {
    if (site && !site->DockSite() && !dynamic_cast<TCustomDockForm*>(site))
        throw EInvalidOperation(u"Control '" + Name() + u"' cannot dock into '" + site->Name() + u"': no dock site");
    for (TControl* p = site; p; p = p->Parent())
        if (p == this) throw EInvalidOperation(u"Control cannot have itself as parent");
    // placing the control runs handlers (its resize, the site's alignment) that may free it or either site
    const TSurvival self(this), to(site);
    struct TDocking {
        TControl* C;
        const TSurvival& Self;
        ~TDocking() {
            if (Self) C->fControlState.Exclude(csDocking);
        }
    } docking{this, self};
    fControlState.Include(csDocking);
    TWinControl* old = fHostDockSite;
    const TSurvival from(old);
    const TControl* const parentBefore = Parent();
    auto hosted = [&](bool AInSite) {
        if (old && from) std::erase(old->fDockClients, this);
        fHostDockSite = site && to && AInSite ? site : nullptr;
        if (fHostDockSite) site->fDockClients.push_back(this);
        if (old && from) old->DoRemoveDockClient(this);
    };
    TRect place = r;
    try {
        DoDock(site, place);
    } catch (...) {
        // an error of a handler after the control left its old place: it is the client of the site it stands in
        // (a page control holds it on a page), or of none when the error came before it got there (the old
        // parent's realign)
        if (self && old != site && Parent() != parentBefore) {
            bool inSite = false;
            for (const TControl* p = Parent(); p && !inSite; p = p->Parent()) inSite = p == site;
            hosted(inSite);
        }
        throw;
    }
    if (!self || old == site) return;
    hosted(true);
}

bool TControl::ManualFloat(const TRect& screenPos) {
    TWinControl* const old = fHostDockSite;
    // the old site's OnUnDock may free the control (DoUnDock answers false then)
    if (old && !old->DoUnDock(nullptr, this)) return false;
    bool result = true;
    MoveAfterUnDock(old, this, [&] {
        if (dynamic_cast<TCustomForm*>(this)) {
            // A form floats on its own, as a top-level window.
            Dock(nullptr, screenPos);
            return;
        }
        TCustomForm* form = NewFloatingForm(this);
        const TSurvival self(this), host(form);
        // each step runs the form's handlers (its resize), which may free the form or the control
        try {
            form->SetClientSize(screenPos.Width(), screenPos.Height());
            if (self && host) {
                const TRect frame = form->NonClientMargins();
                form->SetBounds(screenPos.Left - frame.Left, screenPos.Top - frame.Top, form->Width(), form->Height());
            }
            if (self && host) form->SetCaption(Caption());
            if (self && host && !form->DockSite()) form->SetDockSite(true);
            if (self && host) Dock(form, TRect(0, 0, screenPos.Width(), screenPos.Height()));
        } catch (...) {
            if (host && (!self || HostDockSite() != form)) delete form;
            // placed before the error: the form it floats on shows it
            else if (host && Visible()) form->Show();
            throw;
        }
        if (!self || !host || HostDockSite() != form) {
            // no client floats on it
            if (host && (!self || HostDockSite() != form)) delete form;
            result = false;
            return;
        }
        if (Visible()) form->Show();
    });
    return result;
}

bool TControl::ManualDock(TWinControl* site, TControl* dropControl, TAlign controlSide) {
    if (!site) {
        const TRect now = ScreenRectOf(this);
        return ManualFloat(Bounds(now.Left, now.Top, UndockWidth(), UndockHeight()));
    }
    if (fHostDockSite == site) return true;
    // the old site's OnUnDock may free the control (DoUnDock answers false then) or the new site
    const TSurvival self(this), to(site);
    TWinControl* const old = fHostDockSite;
    if (old && !old->DoUnDock(site, this)) return false;
    TDragDockObject source(this);
    bool moved = true;
    MoveAfterUnDock(old, this, [&] {
        // the old site's letting go may have freed the new site
        if (!to) {
            moved = false;
            return;
        }
        const TPoint o = site->ClientOrigin();
        source.DockRect = Bounds(o.X, o.Y, Width(), Height());
        source.DropAlign = controlSide;
        source.DropOnControl = dropControl;
        source.DragTarget = site;
        source.DragPos = o;
        site->DockDrop(&source, 0, 0);
    });
    if (!moved) return false;
    // the site's OnDockDrop may free the site, and the control with it
    if (!self) return true;
    OnEndDock(this, to ? site : nullptr, 0, 0);
    return true;
}

// ---- The site's side ---------------------------------------------------------------------------------------------
TControl* TWinControl::DockClients(Integer index) const {
    if (index < 0 || index >= DockClientCount())
        throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fDockClients[size_t(index)];
}

void TWinControl::DoAddDockClient(TControl* client, const TRect& r) {
    // the handlers of the new parent's realign may free the client
    const TSurvival alive(client);
    client->SetParent(this);
    if (alive) client->SetBoundsRect(r);
}

void TWinControl::DockDrop(TDragDockObject* source, Integer x, Integer y) {
    const LPARAM at = LPARAM((Cardinal(Word(y)) << 16) | Word(x));
    // taking the control in and aligning it run handlers that may free the site
    const TSurvival alive(this);
    DisableAlign();
    try {
        Perform(CM_DOCKCLIENT, reinterpret_cast<WPARAM>(source), at);
    } catch (...) {
        if (alive) static_cast<void>(EnableAlign()); // rethrown: nothing more is done here
        throw;
    }
    if (!alive || !EnableAlign()) return;
    OnDockDrop(this, source, x, y);
}

void TWinControl::GetSiteInfo(TControl* client, TRect& influenceRect, const TPoint& mousePos, bool& canDock) {
    influenceRect = ScreenRectOf(this);
    InflateRect(influenceRect, cSiteInfluence, cSiteInfluence);
    OnGetSiteInfo(this, client, influenceRect, mousePos, canDock);
}

void TWinControl::DockOver(TDragDockObject* source, Integer x, Integer y, TDragState state, bool& accept) {
    // The control would land where the mouse is, in its present size.
    const TPoint at = ClientToScreen(TPoint(x, y));
    source->DockRect = Bounds(at.X, at.Y, source->Control()->Width(), source->Control()->Height());
    OnDockOver(this, source, x, y, state, accept);
}

bool TWinControl::DoUnDock(TWinControl* newTarget, TControl* client) {
    bool allow = true;
    // a handler that frees the site or the client ends the move: the client stays (or is gone)
    const TSurvival alive(this), leaving(client), to(newTarget);
    OnUnDock(this, client, newTarget, allow);
    if (!alive || !leaving || (newTarget && !to)) return false;
    if (allow) Perform(CM_UNDOCKCLIENT, reinterpret_cast<WPARAM>(newTarget), reinterpret_cast<LPARAM>(client));
    return allow;
}

void DefaultDockMessage(TWinControl* ASite, TMessage& m) {
    switch (m.Msg) {
    case CM_DOCKCLIENT: {
        auto* source = reinterpret_cast<TDragDockObject*>(m.WParam);
        TRect r = source->DockRect;
        const TPoint o = ASite->ClientOrigin();
        OffsetRect(r, -o.X, -o.Y);
        source->Control()->Dock(ASite, r);
        m.Result = 0;
        return;
    }
    case CM_UNDOCKCLIENT: m.Result = 0; return;
    case CM_DOCKNOTIFICATION: m.Result = 0; return;
    default: return;
    }
}

void SendDockNotification(TControl* AControl, Cardinal AMsg, WPARAM AWParam, LPARAM ALParam) {
    TWinControl* site = AControl->HostDockSite();
    if (!site || site->Destroying()) return;
    TDockNotifyRec rec{AMsg, AWParam, ALParam, 0};
    site->Perform(CM_DOCKNOTIFICATION, reinterpret_cast<WPARAM>(AControl), reinterpret_cast<LPARAM>(&rec));
}

namespace {
void DockDragControlGone(TControl* AControl);
}

void DockingControlGone(TControl* AControl) {
    if (auto* site = dynamic_cast<TWinControl*>(AControl)) {
        for (TControl* c : site->fDockClients) c->fHostDockSite = nullptr;
        site->fDockClients.clear();
    }
    if (TWinControl* host = AControl->fHostDockSite) {
        AControl->fHostDockSite = nullptr;
        std::erase(host->fDockClients, AControl);
    }
    DockDragControlGone(AControl);
}

// ---- The floating form -------------------------------------------------------------------------------------------
TCustomDockForm::TCustomDockForm(TComponent* AOwner) : TCustomForm(AOwner) {
    SetBorderStyle(bsSizeToolWin);
    SetDockSite(true);
    SetDragKind(dkDock);
}

void TCustomDockForm::Dispatch(TMessage& m) {
    // The floating form shows its client's caption.
    if (m.Msg == CM_DOCKNOTIFICATION) {
        const auto* rec = reinterpret_cast<const TDockNotifyRec*>(m.LParam);
        if (rec->ClientMsg == WM_SETTEXT && rec->MsgLParam)
            SetCaption(String(reinterpret_cast<const Char*>(rec->MsgLParam)));
    }
    TCustomForm::Dispatch(m);
}

void TCustomDockForm::DoRemoveDockClient(TControl* AClient) {
    TCustomForm::DoRemoveDockClient(AClient);
    if (DockClientCount() == 0 && !Destroying()) {
        // its OnHide may free it
        const TSurvival alive(this);
        Hide();
        if (alive) Release();
    }
}

// ---- Dragging with the mouse -------------------------------------------------------------------------------------
namespace {
// The running drag: the mouse is captured by a window of its own whose client coordinates are the screen's.
struct TDockDrag {
    uint64_t Serial = 0;
    TControl* Control = nullptr;
    HWND Wnd = 0;
    TPoint Start;
    Integer Threshold = cDragThreshold;
    bool Started = false;
    TWinControl* Target = nullptr; // nullptr once freed
    std::unique_ptr<TDragDockObject> Source;
};
TDockDrag* gDrag = nullptr;
uint64_t gLastSerial = 0;

// Whether the drag of that number still runs: a handler may end it, or free its control (which ends it).
bool DragAlive(uint64_t serial) { return gDrag && gDrag->Serial == serial; }

void LetGo(TDockDrag& drag) {
    if (!drag.Wnd) return;
    const HWND wnd = drag.Wnd;
    drag.Wnd = 0;
    if (GetCapture() == wnd) ReleaseCapture();
    DestroyWindow(wnd);
}

void DockDragControlGone(TControl* AControl) {
    if (!gDrag) return;
    if (gDrag->Target == AControl) {
        gDrag->Target = nullptr;
        gDrag->Source->DragTarget = nullptr;
    }
    if (gDrag->Control == AControl) {
        // the freed control can hear nothing more: the drag just goes
        std::unique_ptr<TDockDrag> gone(gDrag);
        gDrag = nullptr;
        LetGo(*gone);
    }
}

// The dock site under the screen point that takes the dragged control, and whether its DockOver accepts; nil
// also when a site's OnGetSiteInfo freed it.
TWinControl* FindDockTarget(const TPoint& p, TControl* control, uint64_t serial) {
    HWND wnd = WindowFromPoint(p);
    for (TWinControl* c = FindControl(wnd); c; c = c->ParentWin()) {
        if (!c->DockSite() || c == control) continue;
        bool inside = false;
        for (TControl* q = c; q; q = q->Parent()) inside = inside || q == control;
        if (inside) continue;
        TRect influence;
        bool canDock = true;
        const TSurvival site(c);
        c->GetSiteInfo(control, influence, p, canDock);
        if (!site || !DragAlive(serial)) return nullptr;
        if (canDock && PtInRect(influence, p)) return c;
    }
    return nullptr;
}

void EndDockDrag(bool drop, const TPoint& p) {
    std::unique_ptr<TDockDrag> drag(gDrag);
    gDrag = nullptr;
    LetGo(*drag);
    if (!drag->Started) return;
    TControl* c = drag->Control;
    // the sites' handlers may free the control, the target, or both
    const TSurvival client(c);
    if (!drop) {
        c->OnEndDock(c, nullptr, p.X, p.Y);
        return;
    }
    TWinControl* target = drag->Target;
    const TSurvival to(target);
    if (target) {
        if (c->HostDockSite() == target) {
            c->OnEndDock(c, target, p.X, p.Y);
            return;
        }
        TWinControl* const old = c->HostDockSite();
        if (old && !old->DoUnDock(target, c)) return;
        TPoint local;
        bool reached = true;
        MoveAfterUnDock(old, c, [&] {
            // the old site's letting go may have freed the target
            if (!to) {
                reached = false;
                return;
            }
            local = target->ScreenToClient(p);
            target->DockDrop(drag->Source.get(), local.X, local.Y);
        });
        if (!reached) return;
        if (client) c->OnEndDock(c, to ? target : nullptr, local.X, local.Y);
    } else {
        if (!c->ManualFloat(Bounds(p.X, p.Y, c->UndockWidth(), c->UndockHeight())) || !client) return;
        c->OnEndDock(c, nullptr, p.X, p.Y);
    }
}

void DragMouseMove(const TPoint& p) {
    TDockDrag* d = gDrag;
    const uint64_t serial = d->Serial;
    if (!d->Started) {
        if (std::abs(p.X - d->Start.X) < d->Threshold && std::abs(p.Y - d->Start.Y) < d->Threshold) return;
        d->Started = true;
        d->Control->OnStartDock(d->Control, d->Source.get());
        if (!DragAlive(serial)) return;
    }
    d->Source->DragPos = p;
    TWinControl* target = FindDockTarget(p, d->Control, serial);
    if (!DragAlive(serial)) return;
    // each site's handler may free the other, or end the drag
    const TSurvival next(target);
    if (TWinControl* old = d->Target; old && old != target) {
        bool accept = false;
        const TPoint local = old->ScreenToClient(p);
        old->DockOver(d->Source.get(), local.X, local.Y, dsDragLeave, accept);
        if (!DragAlive(serial)) return;
        if (!next) target = nullptr;
    }
    if (target) {
        bool accept = true;
        const TPoint local = target->ScreenToClient(p);
        target->DockOver(d->Source.get(), local.X, local.Y, target == d->Target ? dsDragMove : dsDragEnter, accept);
        if (!DragAlive(serial)) return;
        if (!accept || !next) target = nullptr;
    }
    d->Target = target;
    d->Source->DragTarget = target;
}

void DragWindowMessage(TMessage& m) {
    if (!gDrag) return;
    const TPoint p(static_cast<int16_t>(m.LParam & 0xFFFF), static_cast<int16_t>((m.LParam >> 16) & 0xFFFF));
    const uint64_t serial = gDrag->Serial;
    switch (m.Msg) {
    case WM_MOUSEMOVE: DragMouseMove(p); return;
    case WM_LBUTTONUP:
        DragMouseMove(p);
        if (DragAlive(serial)) EndDockDrag(true, p);
        return;
    case WM_KEYDOWN:
        if (m.WParam == VK_ESCAPE) EndDockDrag(false, gDrag->Source->DragPos);
        return;
    case WM_CANCELMODE: EndDockDrag(false, gDrag->Source->DragPos); return;
    default: return;
    }
}
}  // namespace

void TControl::BeginDrag(bool immediate, Integer threshold) {
    if (fDragKind == dkDrag) {
        if (!gDrag) BeginObjectDrag(this, immediate, threshold);
        return;
    }
    if (gDrag || DragControl()) return;
    auto drag = std::make_unique<TDockDrag>();
    drag->Serial = ++gLastSerial;
    drag->Control = this;
    drag->Source = std::make_unique<TDragDockObject>(this);
    TPoint p;
    GetCursorPos(p);
    drag->Start = p;
    drag->Source->DragPos = p;
    drag->Source->DockRect = ScreenRectOf(this);
    if (threshold >= 0) drag->Threshold = threshold;
    // A window at the screen's origin: the captured mouse's coordinates are screen coordinates.
    drag->Wnd = CreateWindowEx(WS_EX_TOOLWINDOW, u"TDockDrag", u"", WS_POPUP, 0, 0, 0, 0, 0,
                               [](TMessage& m) { DragWindowMessage(m); });
    gDrag = drag.release();
    SetCapture(gDrag->Wnd);
    if (immediate) {
        gDrag->Started = true;
        OnStartDock(this, gDrag->Source.get());
    }
}

TControl* DockDragControl() { return gDrag ? gDrag->Control : nullptr; }

void CancelDockDrag() {
    if (gDrag) EndDockDrag(false, gDrag->Source->DragPos);
}
