// Docking as users dock: the object docked by hand and dragged with the mouse into a panel that is a dock site and
// into a page control, then back where it stood; and the object itself a dock site that takes a small panel and
// lets it go, by hand and with the mouse.
#include "FreeingSteps.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <initializer_list>

#include "gridbase/uVclComCtrls.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace freeing {

using setups::TStage;

namespace {

LPARAM ScreenParam(const TPoint& APoint) { return (static_cast<LPARAM>(APoint.Y & 0xFFFF) << 16) | (APoint.X & 0xFFFF); }

TPoint MiddleOnScreen(TControl* AControl) { return AControl->ClientToScreen(TPoint(AControl->Width() / 2, AControl->Height() / 2)); }

// A dock drag of the control as a press on it starts one (BeginDrag), the pointer moved through the screen points
// with the button held and let go at the last; a drag still running after them is cancelled.
void DockDrag(TControl* AControl, const std::vector<TPoint>& APath) {
    if (DockDragControl() || DragControl() || !AControl->Visible()) return;
    const TPoint from = MiddleOnScreen(AControl);
    SetCursorPos(from.X, from.Y);
    AControl->BeginDrag(false);
    try {
        for (const TPoint& p : APath)
            if (HWND w = GetCapture(); w && DockDragControl()) SendMessage(w, WM_MOUSEMOVE, MK_LBUTTON, ScreenParam(p));
        if (HWND w = GetCapture(); w && DockDragControl()) SendMessage(w, WM_LBUTTONUP, 0, ScreenParam(APath.back()));
    } catch (...) {
        // a handler's error ends the step, and the user lets the button go: the drag ends with it
        if (DockDragControl()) CancelDockDrag();
        throw;
    }
    if (DockDragControl()) CancelDockDrag();
}

// The sites a step made, freed at its end (with what a handler left docked in them) while they live.
struct TSites {
    std::vector<std::pair<TControl*, TSurvival>> Made;
    // A dock site of the form beside where the object stands, named where a handler finds it; counted as made
    // before it is placed, whose realign runs the object's handlers
    template <class C> C* Add(TCustomForm* AForm, const char16_t* AName, const TRect& ABounds) {
        auto* site = new C(AForm);
        Made.push_back({site, TSurvival(site)});
        site->SetName(AName);
        site->SetParent(AForm);
        site->SetBounds(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
        site->SetDockSite(true);
        return site;
    }
    void Free() {
        for (auto& [site, alive] : Made)
            if (alive) delete site;
        Made.clear();
    }
};

// Puts back what a step changed, every part even when a handler raises in one (the object's resize handler as it
// gets its bounds back): the sites a step leaves on the form keep the next one from naming its own, and it docks
// nothing. The first error ends the step after them.
void PutBack(std::initializer_list<std::function<void()>> AParts) {
    std::exception_ptr first;
    for (const std::function<void()>& part : AParts) {
        try {
            part();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

// The object docked into a panel by hand, dragged into a page control and back into the panel, then dragged home
// (its parent a dock site for the while) and put where it stood.
void DockedAndBack(TStage& AStage) {
    TControl* c = AStage.Control();
    TCustomForm* f = AStage.Form();
    if (!c || c->Is<TCustomForm>() || !f || !c->Parent() || !c->Visible()) return;
    auto* home = dynamic_cast<TWinControl*>(c->Parent());
    if (!home) return;
    const TSurvival homeAlive(home);
    const TRect was = c->BoundsRect();
    const bool homeWasSite = home->DockSite();
    const TDragKind kind = c->DragKind();
    const TAlign align = c->Align();
    TSites sites;
    auto restore = [&] {
        PutBack({[&] { if (homeAlive) home->SetDockSite(homeWasSite); },
                 [&] { if (TControl* o = AStage.Control()) o->SetDragKind(kind); },
                 // home before the sites go, which would take it with them
                 [&] { if (TControl* o = AStage.Control(); o && homeAlive && o->Parent() != home) o->SetParent(home); },
                 // a site aligns what it takes; a move ended by an error leaves it so
                 [&] { if (TControl* o = AStage.Control()) o->SetAlign(align); },
                 [&] { if (TControl* o = AStage.Control()) o->SetBoundsRect(was); },
                 [&] { sites.Free(); }});
    };
    try {
        auto* panel = sites.Add<TPanel>(f, u"DockPanel", TRect(270, 16, 470, 176));
        auto* pages = sites.Add<TQVclPageControl>(f, u"DockPages", TRect(270, 200, 610, 400));
        const TSurvival panelAlive(panel), pagesAlive(pages);
        const TPoint inPages = pages->ClientToScreen(TPoint(170, 100)), inPanel = panel->ClientToScreen(TPoint(100, 80));
        c->SetDragKind(dkDock);
        c->ManualDock(panel);
        if ((c = AStage.Control()) && pagesAlive) DockDrag(c, {inPanel + TPoint(8, 8), inPages});
        if ((c = AStage.Control()) && panelAlive) DockDrag(c, {inPages + TPoint(8, 8), inPanel});
        if ((c = AStage.Control()) && homeAlive) {
            home->SetDockSite(true);
            const TPoint there = home->ClientToScreen(was.TopLeft());
            DockDrag(c, {inPanel + TPoint(8, 8), there});
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// The object a dock site: a small panel docked into it by hand, dragged out into a panel beside and back in,
// then moved by hand out, in and out again.
void SiteTakesAndLetsGo(TStage& AStage) {
    auto* w = dynamic_cast<TWinControl*>(AStage.Control());
    TCustomForm* f = AStage.Form();
    if (!w || !f || !w->Visible()) return;
    const bool wasSite = w->DockSite();
    TSites sites;
    auto restore = [&] {
        PutBack({[&] { if (TControl* o = AStage.Control()) static_cast<TWinControl*>(o)->SetDockSite(wasSite); },
                 [&] {
                     // the client first, which may stand in the panel
                     std::reverse(sites.Made.begin(), sites.Made.end());
                     sites.Free();
                 }});
    };
    try {
        auto* panel = sites.Add<TPanel>(f, u"DockPanel", TRect(270, 16, 470, 176));
        auto* client = sites.Add<TPanel>(f, u"DockClient", TRect(280, 20, 340, 50));
        const TSurvival panelAlive(panel), clientAlive(client);
        client->SetDockSite(false);
        client->SetDragKind(dkDock);
        w->SetDockSite(true);
        // inside the object, away from its top left corner where the client lands
        const TPoint inObject = w->ClientToScreen(TPoint(w->ClientWidth() * 3 / 4, w->ClientHeight() * 3 / 4));
        const TPoint inPanel = panel->ClientToScreen(TPoint(100, 100));
        auto alive = [&] { return AStage.Object() && panelAlive && clientAlive; };
        client->ManualDock(w);
        if (alive()) DockDrag(client, {inObject, inPanel});
        if (alive()) DockDrag(client, {inPanel + TPoint(8, 8), inObject, inObject + TPoint(8, 8)});
        for (TWinControl* to : {static_cast<TWinControl*>(panel), w, static_cast<TWinControl*>(panel)})
            if (alive()) client->ManualDock(to);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

} // namespace

void AddDockSteps(TSteps& ASteps) {
    ASteps.push_back({"docked into a panel and a page control, by hand and with the mouse, and back", DockedAndBack});
    ASteps.push_back({"a panel docked into it, by hand and with the mouse, and let go", SiteTakesAndLetsGo});
}

} // namespace freeing
