#include "platform/vcl/Docking.h"

#include <algorithm>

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
    struct TDocking {
        TControl* C;
        ~TDocking() { C->fControlState.Exclude(csDocking); }
    } docking{this};
    fControlState.Include(csDocking);
    TWinControl* old = fHostDockSite;
    TRect place = r;
    DoDock(site, place);
    if (old != site) {
        if (old) std::erase(old->fDockClients, this);
        fHostDockSite = site;
        if (site) site->fDockClients.push_back(this);
        if (old) old->DoRemoveDockClient(this);
    }
}

bool TControl::ManualFloat(const TRect& screenPos) {
    if (fHostDockSite && !fHostDockSite->DoUnDock(nullptr, this)) return false;
    if (dynamic_cast<TCustomForm*>(this)) {
        // A form floats on its own, as a top-level window.
        Dock(nullptr, screenPos);
        return true;
    }
    TCustomForm* form = NewFloatingForm(this);
    try {
        form->SetClientSize(screenPos.Width(), screenPos.Height());
        const TRect frame = form->NonClientMargins();
        form->SetBounds(screenPos.Left - frame.Left, screenPos.Top - frame.Top, form->Width(), form->Height());
        form->SetCaption(Caption());
        if (!form->DockSite()) form->SetDockSite(true);
        Dock(form, TRect(0, 0, screenPos.Width(), screenPos.Height()));
    } catch (...) {
        if (HostDockSite() != form) delete form;
        throw;
    }
    if (Visible()) form->Show();
    return true;
}

bool TControl::ManualDock(TWinControl* site, TControl* dropControl, TAlign controlSide) {
    if (!site) {
        const TRect now = ScreenRectOf(this);
        return ManualFloat(Bounds(now.Left, now.Top, UndockWidth(), UndockHeight()));
    }
    if (fHostDockSite == site) return true;
    if (fHostDockSite && !fHostDockSite->DoUnDock(site, this)) return false;
    TDragDockObject source(this);
    const TPoint o = site->ClientOrigin();
    source.DockRect = Bounds(o.X, o.Y, Width(), Height());
    source.DropAlign = controlSide;
    source.DropOnControl = dropControl;
    source.DragTarget = site;
    source.DragPos = o;
    site->DockDrop(&source, 0, 0);
    OnEndDock(this, site, 0, 0);
    return true;
}

// ---- The site's side ---------------------------------------------------------------------------------------------
TControl* TWinControl::DockClients(Integer index) const {
    if (index < 0 || index >= DockClientCount())
        throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fDockClients[size_t(index)];
}

void TWinControl::DoAddDockClient(TControl* client, const TRect& r) {
    client->SetParent(this);
    client->SetBoundsRect(r);
}

void TWinControl::DockDrop(TDragDockObject* source, Integer x, Integer y) {
    const LPARAM at = LPARAM((Cardinal(Word(y)) << 16) | Word(x));
    DisableAlign();
    try {
        Perform(CM_DOCKCLIENT, reinterpret_cast<WPARAM>(source), at);
    } catch (...) {
        EnableAlign();
        throw;
    }
    EnableAlign();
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
    OnUnDock(this, client, newTarget, allow);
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

void DockingControlGone(TControl* AControl) {
    if (auto* site = dynamic_cast<TWinControl*>(AControl)) {
        for (TControl* c : site->fDockClients) c->fHostDockSite = nullptr;
        site->fDockClients.clear();
    }
    if (TWinControl* host = AControl->fHostDockSite) {
        AControl->fHostDockSite = nullptr;
        std::erase(host->fDockClients, AControl);
    }
    if (DockDragControl() == AControl) CancelDockDrag();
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
        Hide();
        Release();
    }
}

// ---- Dragging with the mouse -------------------------------------------------------------------------------------
namespace {
// The running drag: the mouse is captured by a window of its own whose client coordinates are the screen's.
struct TDockDrag {
    TControl* Control = nullptr;
    HWND Wnd = 0;
    TPoint Start;
    Integer Threshold = cDragThreshold;
    bool Started = false;
    TWinControl* Target = nullptr;
    std::unique_ptr<TDragDockObject> Source;
};
TDockDrag* gDrag = nullptr;

// The dock site under the screen point that takes the dragged control, and whether its DockOver accepts.
TWinControl* FindDockTarget(const TPoint& p, TControl* control) {
    HWND wnd = WindowFromPoint(p);
    for (TWinControl* c = FindControl(wnd); c; c = c->ParentWin()) {
        if (!c->DockSite() || c == control) continue;
        bool inside = false;
        for (TControl* q = c; q; q = q->Parent()) inside = inside || q == control;
        if (inside) continue;
        TRect influence;
        bool canDock = true;
        c->GetSiteInfo(control, influence, p, canDock);
        if (canDock && PtInRect(influence, p)) return c;
    }
    return nullptr;
}

void EndDockDrag(bool drop, const TPoint& p) {
    std::unique_ptr<TDockDrag> drag(gDrag);
    gDrag = nullptr;
    if (drag->Wnd) {
        if (GetCapture() == drag->Wnd) ReleaseCapture();
        DestroyWindow(drag->Wnd);
    }
    if (!drag->Started) return;
    TControl* c = drag->Control;
    if (!drop) {
        c->OnEndDock(c, nullptr, p.X, p.Y);
        return;
    }
    TWinControl* target = drag->Target;
    if (target) {
        if (c->HostDockSite() == target) {
            c->OnEndDock(c, target, p.X, p.Y);
            return;
        }
        if (c->HostDockSite() && !c->HostDockSite()->DoUnDock(target, c)) return;
        const TPoint local = target->ScreenToClient(p);
        target->DockDrop(drag->Source.get(), local.X, local.Y);
        c->OnEndDock(c, target, local.X, local.Y);
    } else {
        if (!c->ManualFloat(Bounds(p.X, p.Y, c->UndockWidth(), c->UndockHeight()))) return;
        c->OnEndDock(c, nullptr, p.X, p.Y);
    }
}

void DragMouseMove(const TPoint& p) {
    TDockDrag& d = *gDrag;
    if (!d.Started) {
        if (std::abs(p.X - d.Start.X) < d.Threshold && std::abs(p.Y - d.Start.Y) < d.Threshold) return;
        d.Started = true;
        d.Control->OnStartDock(d.Control, d.Source.get());
    }
    d.Source->DragPos = p;
    TWinControl* target = FindDockTarget(p, d.Control);
    if (d.Target && d.Target != target) {
        bool accept = false;
        const TPoint local = d.Target->ScreenToClient(p);
        d.Target->DockOver(d.Source.get(), local.X, local.Y, dsDragLeave, accept);
    }
    if (target) {
        bool accept = true;
        const TPoint local = target->ScreenToClient(p);
        target->DockOver(d.Source.get(), local.X, local.Y, target == d.Target ? dsDragMove : dsDragEnter, accept);
        if (!accept) target = nullptr;
    }
    d.Target = target;
    d.Source->DragTarget = target;
}

void DragWindowMessage(TMessage& m) {
    if (!gDrag) return;
    const TPoint p(static_cast<int16_t>(m.LParam & 0xFFFF), static_cast<int16_t>((m.LParam >> 16) & 0xFFFF));
    switch (m.Msg) {
    case WM_MOUSEMOVE: DragMouseMove(p); return;
    case WM_LBUTTONUP:
        DragMouseMove(p);
        if (gDrag) EndDockDrag(true, p);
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
