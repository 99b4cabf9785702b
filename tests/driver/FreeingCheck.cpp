// The freeing check's events, steps and lists, shared with the other checks (FreeingCheck.h).
#include "FreeingCheck.h"

#include <set>
#include <string>
#include <unordered_map>

#include "ClassSetups.h"
#include "RegisteredClasses.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/db/DBLookupList.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/GroupCtrls.h"
#include "platform/vcl/ImageCtrl.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/MonthCal.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/SynCompletionProposal.h"
#include "platform/vcl/SynEdit.h"
#include "platform/vcl/SynHighlighterSQL.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/TreeView.h"
#include "platform/vcl/VirtualTrees.h"
#include "platform/vcl/WinBevel.h"
#include "FreeingHandler.h"

namespace freeing {

using setups::TStage;

// Sets handlers on a staged object's events, drives the object through an ordered run of simulated
// input and direct calls, and looks up which events no step is expected to fire. EventsOf turns
// the cached events of a class into setters. Steps builds the run, and RunStep drives one step of
// it and turns a raised error into a result. The stage is the state they share: a handler may free
// the object in the middle of a step, so steps ask the stage again after a message or call that
// can run one. Matches and Find then look a class and event up in the lists of excused events.
void Mouse(TStage& AStage, Cardinal AMsg, WPARAM AKeys, Integer AX, Integer AY) {
    TControl* c = AStage.Control();
    if (!c) return;
    TWinControl* w = c->Is<TWinControl>() ? static_cast<TWinControl*>(c) : c->ParentWin();
    if (!w) return;
    // A control without a window of its own gets its input through its parent, so the point moves
    // into the parent's coordinates. For a control at Left 20, Top 30, the point (6, 10) becomes
    // (26, 40).
    if (w != c) {
        AX += c->Left();
        AY += c->Top();
    }
    // The low word carries X and the high word Y. The mask keeps a negative coordinate inside its
    // 16 bits: -50 travels as 0xFFCE, which a receiver that reads signed words takes as -50 again.
    // Without it a negative X would overwrite the Y half.
    SendMessage(w->Handle(), AMsg, AKeys, (static_cast<LPARAM>(AY & 0xFFFF) << 16) | (AX & 0xFFFF));
}

// Presses, moves in four equal steps and releases, all in the staged control's coordinates. The
// product is taken before the division, so the last move lands exactly on ATo: from (10, 10) to
// (30, 50) the moves go to (15, 20), (20, 30), (25, 40) and (30, 50).
void Drag(TStage& AStage, TPoint AFrom, TPoint ATo) {
    Mouse(AStage, WM_LBUTTONDOWN, MK_LBUTTON, AFrom.X, AFrom.Y);
    // The object is asked for before each move, as a handler run by the press or an earlier move
    // may have freed it; the rest of the drag is then dropped.
    for (Integer i = 1; i <= 4 && AStage.Object(); ++i)
        Mouse(AStage, WM_MOUSEMOVE, MK_LBUTTON, AFrom.X + (ATo.X - AFrom.X) * i / 4, AFrom.Y + (ATo.Y - AFrom.Y) * i / 4);
    if (AStage.Object()) Mouse(AStage, WM_LBUTTONUP, 0, ATo.X, ATo.Y);
}

// Feeds a drag that has already begun: the moves go to the window that holds the drag's capture,
// not to the staged control. The points are passed on unchanged, so they must be in that window's
// coordinates. The button is released at the last point; an empty path sends nothing and only ends
// the drag.
void DragThrough(const std::vector<TPoint>& APath) {
    auto send = [](Cardinal AMsg, WPARAM AKeys, const TPoint& AAt) {
        // The capture window is looked up for each message, because a handler may end the drag
        // halfway; the remaining messages then go nowhere.
        if (HWND w = DragCaptureWindow())
            SendMessage(w, AMsg, AKeys, (static_cast<LPARAM>(AAt.Y & 0xFFFF) << 16) | (AAt.X & 0xFFFF));
    };
    try {
        for (const TPoint& p : APath) send(WM_MOUSEMOVE, MK_LBUTTON, p);
        if (!APath.empty()) send(WM_LBUTTONUP, 0, APath.back());
    } catch (...) {
        // a handler that raised leaves the drag to its end, as the drag's window would on losing the pointer
        if (DragControl()) CancelDrag();
        // Raised again after the clean-up, so the caller still learns that the handler failed.
        throw;
    }
    // A drag still running after the release is cancelled here, so it does not leak into the next
    // step.
    if (DragControl()) CancelDrag();
}

// Sends the key straight to the staged control's window, or to the form when the object is no
// control or has no window. The key data is zero, so a receiver sees no repeat count, scan code or
// Alt flag in it.
void Key(TStage& AStage, Cardinal AMsg, WPARAM AKey) {
    TControl* c = AStage.Control();
    TWinControl* w = c && c->Is<TWinControl>() ? static_cast<TWinControl*>(c) : AStage.Form();
    if (w) SendMessage(w->Handle(), AMsg, AKey, 0);
}

using namespace registered;

// Makes one table row: the class and event names as UTF-16 text, and a setter that binds the
// target with the event's own type, taken from the member. The setter casts without a check, so it
// may be called only on an object whose class inherits C; ClassEvents makes that test before it
// offers the row.
#define KB_UNPUBLISHED(C, M)                                                                                   \
    TUnpublished {                                                                                             \
        u## #C, u## #M, [](TComponent* o, TTarget* t) { static_cast<C*>(o)->M = Bound<decltype(C::M)>(t); } \
    }
// Built once by a lambda run on the spot and constant afterwards, which lets ClassEvents keep
// pointers to its rows. Order matters where two rows with the same event name fit one class: the
// earlier one is taken.
const std::vector<TUnpublished> kUnpublished = [] {
    std::vector<TUnpublished> list = {
    KB_UNPUBLISHED(TControl, OnClick),           KB_UNPUBLISHED(TControl, OnDblClick),
    KB_UNPUBLISHED(TControl, OnMouseDown),       KB_UNPUBLISHED(TControl, OnMouseUp),
    KB_UNPUBLISHED(TControl, OnMouseMove),       KB_UNPUBLISHED(TControl, OnResize),
    KB_UNPUBLISHED(TControl, OnContextPopup),    KB_UNPUBLISHED(TControl, OnMouseActivate),
    KB_UNPUBLISHED(TControl, OnMouseEnter),      KB_UNPUBLISHED(TControl, OnMouseLeave),
    KB_UNPUBLISHED(TControl, OnMouseWheel),      KB_UNPUBLISHED(TControl, OnMouseWheelDown),
    KB_UNPUBLISHED(TControl, OnMouseWheelUp),    KB_UNPUBLISHED(TControl, OnCanResize),
    KB_UNPUBLISHED(TControl, OnConstrainedResize),
    KB_UNPUBLISHED(TWinControl, OnEnter),        KB_UNPUBLISHED(TWinControl, OnExit),
    KB_UNPUBLISHED(TWinControl, OnKeyDown),      KB_UNPUBLISHED(TWinControl, OnKeyUp),
    KB_UNPUBLISHED(TWinControl, OnKeyPress),
    KB_UNPUBLISHED(TCustomForm, OnShow),         KB_UNPUBLISHED(TCustomForm, OnHide),
    KB_UNPUBLISHED(TCustomForm, OnActivate),     KB_UNPUBLISHED(TCustomForm, OnDeactivate),
    KB_UNPUBLISHED(TCustomForm, OnClose),        KB_UNPUBLISHED(TCustomForm, OnCloseQuery),
    KB_UNPUBLISHED(TMenuItem, OnClick),          KB_UNPUBLISHED(TPopupMenu, OnPopup),
    KB_UNPUBLISHED(TMenu, OnChange),             KB_UNPUBLISHED(TControl, OnGesture),
    KB_UNPUBLISHED(TControl, OnDragDrop),        KB_UNPUBLISHED(TControl, OnDragOver),
    KB_UNPUBLISHED(TControl, OnStartDrag),       KB_UNPUBLISHED(TControl, OnEndDrag),
    KB_UNPUBLISHED(TControl, OnStartDock),       KB_UNPUBLISHED(TControl, OnEndDock),
    KB_UNPUBLISHED(TWinControl, OnDockDrop),     KB_UNPUBLISHED(TWinControl, OnDockOver),
    KB_UNPUBLISHED(TWinControl, OnGetSiteInfo),  KB_UNPUBLISHED(TWinControl, OnUnDock),
    KB_UNPUBLISHED(TWinControl, OnAlignInsertBefore), KB_UNPUBLISHED(TWinControl, OnAlignPosition),
    // the platform's own classes, which the module makes and sets in code
    KB_UNPUBLISHED(TCustomEdit, OnChange),       KB_UNPUBLISHED(TButton, OnDropDownClick),
    KB_UNPUBLISHED(TCustomListBox, OnChange),    KB_UNPUBLISHED(TCustomComboBox, OnChange),
    KB_UNPUBLISHED(TCustomComboBox, OnSelect),   KB_UNPUBLISHED(TCustomComboBox, OnDropDown),
    KB_UNPUBLISHED(TCustomComboBox, OnCloseUp),  KB_UNPUBLISHED(TCustomComboBox, OnDrawItem),
    KB_UNPUBLISHED(TCustomComboBox, OnMeasureItem), KB_UNPUBLISHED(TMonthCalendar, OnChange),
    KB_UNPUBLISHED(TTimer, OnTimer),             KB_UNPUBLISHED(TCustomTreeView, OnChange),
    KB_UNPUBLISHED(TCustomTabControl, OnChanging), KB_UNPUBLISHED(TCustomTabControl, OnChange),
    KB_UNPUBLISHED(TCustomImageList, OnChange),  KB_UNPUBLISHED(TSplitter, OnPaint),
    KB_UNPUBLISHED(TSplitter, OnMoved),          KB_UNPUBLISHED(TBasicAction, OnExecute),
    KB_UNPUBLISHED(TBasicAction, OnUpdate),      KB_UNPUBLISHED(TBasicAction, OnChange),
    KB_UNPUBLISHED(TContainedAction, OnHint),    KB_UNPUBLISHED(TCustomActionList, OnExecute),
    KB_UNPUBLISHED(TCustomActionList, OnUpdate), KB_UNPUBLISHED(TCustomActionList, OnChange),
    KB_UNPUBLISHED(TApplicationEvents, OnActionExecute), KB_UNPUBLISHED(TApplicationEvents, OnActionUpdate),
    KB_UNPUBLISHED(TApplicationEvents, OnDeactivate), KB_UNPUBLISHED(TApplicationEvents, OnShortCut),
    KB_UNPUBLISHED(TSynCompletionProposal, OnExecute), KB_UNPUBLISHED(TSynCompletionProposal, OnCodeCompletion),
    KB_UNPUBLISHED(TCustomSynEdit, OnChange),    KB_UNPUBLISHED(TCustomSynEdit, OnStatusChange),
    KB_UNPUBLISHED(TCustomSynEdit, OnProcessCommand), KB_UNPUBLISHED(TCustomSynEdit, OnProcessUserCommand),
    KB_UNPUBLISHED(TCustomSynEdit, OnCommandProcessed), KB_UNPUBLISHED(TCustomSynEdit, OnPaintTransient),
    KB_UNPUBLISHED(TCustomSynEdit, OnGutterGetText), KB_UNPUBLISHED(TCustomSynEdit, OnGutterClick),
    KB_UNPUBLISHED(TCustomSynEdit, OnSpecialLineColors), KB_UNPUBLISHED(TCustomSynEdit, OnReplaceText),
    KB_UNPUBLISHED(TCustomSynEdit, OnScroll),    KB_UNPUBLISHED(TCustomSynEdit, OnPaint),
    KB_UNPUBLISHED(TCustomSynEdit, OnGutterPaint), KB_UNPUBLISHED(TCustomSynEdit, OnPlaceBookmark),
    KB_UNPUBLISHED(TCustomSynEdit, OnClearBookmark), KB_UNPUBLISHED(TCustomSynEdit, OnContextHelp),
    KB_UNPUBLISHED(TCustomSynEdit, OnMouseCursor), KB_UNPUBLISHED(TCustomSynEdit, OnDropFiles),
    KB_UNPUBLISHED(TBaseVirtualTree, OnInitNode), KB_UNPUBLISHED(TBaseVirtualTree, OnInitChildren),
    KB_UNPUBLISHED(TBaseVirtualTree, OnFreeNode), KB_UNPUBLISHED(TBaseVirtualTree, OnGetImageIndex),
    KB_UNPUBLISHED(TBaseVirtualTree, OnCompareNodes), KB_UNPUBLISHED(TBaseVirtualTree, OnChecked),
    KB_UNPUBLISHED(TBaseVirtualTree, OnChange),  KB_UNPUBLISHED(TBaseVirtualTree, OnFocusChanged),
    KB_UNPUBLISHED(TBaseVirtualTree, OnExpanded), KB_UNPUBLISHED(TBaseVirtualTree, OnCollapsed),
    KB_UNPUBLISHED(TBaseVirtualTree, OnDragAllowed), KB_UNPUBLISHED(TBaseVirtualTree, OnDragOver),
    KB_UNPUBLISHED(TBaseVirtualTree, OnDragDrop), KB_UNPUBLISHED(TBaseVirtualTree, OnNodeMoving),
    KB_UNPUBLISHED(TBaseVirtualTree, OnNodeMoved), KB_UNPUBLISHED(TBaseVirtualTree, OnPaintText),
    KB_UNPUBLISHED(TBaseVirtualTree, OnHeaderClick), KB_UNPUBLISHED(TBaseVirtualTree, OnShowScrollBar),
    KB_UNPUBLISHED(TBaseVirtualTree, OnColumnVisibilityChanged), KB_UNPUBLISHED(TCustomVirtualStringTree, OnGetText),
};
    AddReachUnpublished(list);
    return list;
}();
#undef KB_UNPUBLISHED


namespace {

// An event a user can set on a class: its published property, or its entry in the table of unpublished ones.
struct TClassEvent {
    // An unpublished event carries the suffix " (unpublished)" here, and the lists of excused
    // events must spell it the same way to match.
    String Name;
    // Exactly one of Prop and Unpublished is set, and EventsOf chooses the way to set the handler
    // by which one it is.
    PPropInfo Prop;
    const TUnpublished* Unpublished;
};

// The events of a class, worked out once: the check asks for them at every case, and the walk of the class's
// properties and of the table by name cost more than many a case's steps.
const std::vector<TClassEvent>& ClassEvents(TClass AClass) {
    // Kept for the life of the program. The returned reference stays good while other classes are
    // added, since an unordered_map does not move its elements when it grows.
    static std::unordered_map<TClass, std::vector<TClassEvent>> known;
    if (auto it = known.find(AClass); it != known.end()) return it->second;
    std::vector<TClassEvent> events;
    // Upper-cased names already taken, so that an event is listed once whatever the case it is
    // written in.
    std::set<String> names;
    for (PPropInfo p : GetPropList(AClass)) {
        // Only event properties that can be written count. One without a setter is skipped before
        // its name is noted, so a table row of the same name can still supply the event.
        if (p->PropType->Kind != tkMethod || !p->HasSetter) continue;
        names.insert(UpperCase(p->Name));
        events.push_back({p->Name, p, nullptr});
    }
    for (const TUnpublished& u : kUnpublished)
        if (Inherits(AClass, u.ClassName) && !names.count(UpperCase(u.Name))) {
            // A published event wins over the table. A class that publishes OnClick lists
            // "OnClick" from its property, and the TControl row is passed over; a control that
            // does not publish it lists "OnClick (unpublished)".
            names.insert(UpperCase(u.Name));
            events.push_back({String(u.Name) + u" (unpublished)", nullptr, &u});
        }
    return known.emplace(AClass, std::move(events)).first->second;
}

} // namespace

// The events a user can set on a component of the stage that APick finds there: its published ones and the
// unpublished ones of the table, named after APrefix.
std::vector<THandlerSite> EventsOf(TStage& AStage, const std::function<TComponent*(TStage&)>& APick, const String& APrefix) {
    std::vector<THandlerSite> events;
    TComponent* o = APick(AStage);
    // With no such component on this stage there are no events, and the caller gets an empty list.
    if (!o) return events;
    for (const TClassEvent& e : ClassEvents(o->ClassType())) {
        if (PPropInfo p = e.Prop)
            events.push_back({APrefix + e.Name, [p, APick](TStage& s, TTarget* t) {
                                  // The component is picked anew when the handler is set, from the
                                  // stage passed in then. The site holds no pointer to the
                                  // component seen here, so it can be used on another stage whose
                                  // object is of the same class.
                                  TComponent* c = APick(s);
                                  return c && SetAnyHandler(c, p, t);
                              }});
        else
            events.push_back({APrefix + e.Name, [u = e.Unpublished, APick](TStage& s, TTarget* t) {
                                  // The setter reports false only when the component is not there;
                                  // the published kind above also reports false when SetAnyHandler
                                  // refuses.
                                  TComponent* c = APick(s);
                                  if (c) u->Set(c, t);
                                  return c != nullptr;
                              }});
    }
    return events;
}

// The events of the staged object: its published ones, the unpublished ones of the table, and the item of
// each menu the set-ups gave it (chosen, it runs a handler the object's user wrote).
std::vector<THandlerSite> EventsOf(TStage& AStage) {
    std::vector<THandlerSite> events = EventsOf(AStage, [](TStage& s) { return s.Object(); }, String());
    for (size_t i = 0; i < AStage.Menus.size(); ++i)
        events.push_back({AStage.Menus[i].Property + u".Item.OnClick", [i](TStage& s, TTarget* t) {
                              // The menu is reached by its index on the stage given, so that stage
                              // must have its menus set up in the same order, each with at least
                              // one item.
                              s.Menus[i].Menu->Items()->Items(0)->OnClick = Bound<TNotifyEvent>(t);
                              return true;
                          }});
    return events;
}

// ---- the sequences

namespace {

// Gives the staged control only if it has a window and can take the focus now, and null otherwise,
// so the focus steps pass over graphic controls, components and controls that refuse it.
TWinControl* Focusable(TStage& AStage) {
    TControl* c = AStage.Control();
    if (!c || !c->Is<TWinControl>()) return nullptr;
    auto* w = static_cast<TWinControl*>(c);
    return w->CanFocus() ? w : nullptr;
}

// The parts of a control a press may reach: its body, its title or header row, its left glyph or
// indicator, its right buttons, its tabs, its last row.
const struct {
    const char* Name;
    // The point pressed is this fraction of the control's width and height, cut to whole pixels,
    // plus the offset DX, DY. On a control of 100 by 20, "button" gives 100 - 6 = 94 and 10, and
    // "last row" gives 50 and 20 - 4 = 16.
    double X, Y;
    Integer DX, DY;
} kParts[] = {{"body", 0.5, 0.5, 0, 0},        {"title", 0.5, 0, 0, 4},  {"glyph", 0, 0.5, 6, 0},
              {"button", 1, 0.5, -6, 0},       {"corner", 1, 0, -6, 4},  {"tab", 0, 0, 24, 8},
              {"first row", 0.5, 0, 0, 28},    {"last row", 0.5, 1, 0, -4}};

const struct {
    const char* Name;
    Word Key;
    // True sends the key as a system key, the form Windows gives a key pressed with Alt.
    bool Alt;
    // The character sent after the key goes down, or 0 for a key that types none.
    Char Typed;
} kKeys[] = {{"Return", VK_RETURN, false, 13}, {"Escape", VK_ESCAPE, false, 27}, {"Space", VK_SPACE, false, u' '},
             {"Down", VK_DOWN, false, 0},      {"Up", VK_UP, false, 0},         {"Right", VK_RIGHT, false, 0},
             {"Left", VK_LEFT, false, 0},      {"Alt+Down", VK_DOWN, true, 0},  {"a letter", u'A', false, u'a'},
             {"Delete", VK_DELETE, false, 0},  {"Page Down", VK_NEXT, false, 0},      {"Tab", VK_TAB, false, 9}};

} // namespace

// The order is part of the result, because all steps of a run act on the same stage and each
// starts from what the earlier ones left. Steps that find no object, or one of the wrong kind, do
// nothing, so the same list serves controls, menu items, actions, fields and datasets.
TSteps Steps() {
    TSteps steps;
    auto add = [&](std::string AName, std::function<void(TStage&)> ADo) { steps.push_back({std::move(AName), std::move(ADo)}); };
    add("painted", [](TStage& s) {
        if (TCustomForm* f = s.Form()) f->Repaint();
    });
    add("focus in", [](TStage& s) {
        if (TWinControl* w = Focusable(s)) w->SetFocus();
    });
    for (const auto& part : kParts) {
        // Works out the point when the step runs, from the size the control has then. The steps
        // hold copies of this lambda and of the part, since they outlive the loop that makes them.
        auto at = [part](TStage& s, Cardinal AMsg, WPARAM AKeys) {
            TControl* c = s.Control();
            if (!c) return;
            Mouse(s, AMsg, AKeys, static_cast<Integer>(part.X * c->Width()) + part.DX,
                  static_cast<Integer>(part.Y * c->Height()) + part.DY);
        };
        const std::string where = std::string(" on the ") + part.Name;
        add("mouse over" + where, [at](TStage& s) { at(s, WM_MOUSEMOVE, 0); });
        add("press" + where, [at](TStage& s) { at(s, WM_LBUTTONDOWN, MK_LBUTTON); });
        add("release" + where, [at](TStage& s) { at(s, WM_LBUTTONUP, 0); });
        // After the press and release steps this completes the order Windows uses for a double
        // click: down, up, double click, up. The last release is left out if the double click
        // freed the object.
        add("double click" + where, [at](TStage& s) {
            at(s, WM_LBUTTONDBLCLK, MK_LBUTTON);
            if (s.Object()) at(s, WM_LBUTTONUP, 0);
        });
        add("right click" + where, [at](TStage& s) {
            at(s, WM_RBUTTONDOWN, MK_RBUTTON);
            if (s.Object()) at(s, WM_RBUTTONUP, 0);
        });
        add("escape after a press" + where, [](TStage& s) {
            Key(s, WM_KEYDOWN, VK_ESCAPE);
            if (s.Object()) Key(s, WM_KEYUP, VK_ESCAPE);
        });
    }
    // Lies outside the control, up and to the left of its corner. For a graphic control the offset
    // to its parent is added first, so at Left 20 the message carries -30.
    add("mouse left", [](TStage& s) { Mouse(s, WM_MOUSEMOVE, 0, -50, -50); });
    for (const auto& k : kKeys) {
        add(std::string("key ") + k.Name, [k](TStage& s) {
            if (TWinControl* w = Focusable(s)) w->SetFocus();
            // Taking the focus may itself run handlers, so the object is asked for again before a
            // key is sent.
            if (!s.Object()) return;
            // Lives to the end of the step, so all the key messages below are sent while it
            // stands.
            const TAltHeld alt(k.Alt);
            Key(s, k.Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, k.Key);
            // With Alt the key also goes down as a plain one. Alt+Down therefore sends
            // WM_SYSKEYDOWN, WM_KEYDOWN and WM_SYSKEYUP, with no character.
            if (k.Alt && s.Object()) Key(s, WM_KEYDOWN, k.Key);
            // Sent by hand because WM_CHAR normally comes from TranslateMessage in a message loop,
            // which messages sent directly do not pass through. Return sends key down, character
            // 13, key up.
            if (k.Typed && s.Object()) Key(s, WM_CHAR, k.Typed);
            if (s.Object()) Key(s, k.Alt ? WM_SYSKEYUP : WM_KEYUP, k.Key);
        });
    }
    add("focus out to the same form", [](TStage& s) {
        if (TWinControl* n = s.Neighbour()) n->SetFocus();
    });
    // Calls the click without the mouse. Menu items and actions are not controls and are reached
    // only by the later branches, an action through Execute.
    add("Click", [](TStage& s) {
        if (TControl* c = s.Control()) c->Click();
        else if (TComponent* o = s.Object(); o && o->Is<TMenuItem>()) static_cast<TMenuItem*>(o)->Click();
        else if (o && o->Is<TBasicAction>()) static_cast<TBasicAction*>(o)->Execute();
    });
    add("double click called", [](TStage& s) {
        if (TControl* c = s.Control()) c->DblClick();
    });
    add("the menus' items chosen", [](TStage& s) {
        // Both the count and the object are checked on each pass, as a chosen item's handler may
        // free the object.
        for (size_t i = 0; i < s.Menus.size() && s.Object(); ++i) {
            TMenu* m = s.Menus[i].Menu;
            if (m->Is<TPopupMenu>()) static_cast<TPopupMenu*>(m)->Popup(10, 10);
            else if (m->Items()->Count() > 0) m->Items()->Items(0)->Click();
        }
    });
    add("an action updated", [](TStage& s) {
        if (TComponent* o = s.Object(); o && o->Is<TBasicAction>()) static_cast<TBasicAction*>(o)->Update();
    });
    add("resized", [](TStage& s) {
        if (TControl* c = s.Control(); c && !c->Is<TCustomForm>()) c->SetBounds(20, 20, 300, 200);
        else if (c) c->SetBounds(0, 0, 600, 440);
    });
    // a form whose least size stands above that (a roll form's) changes only when sized larger still
    add("the form resized larger", [](TStage& s) {
        if (TControl* c = s.Control(); c && c->Is<TCustomForm>()) c->SetBounds(0, 0, 1000, 640);
    });
    add("hidden and shown", [](TStage& s) {
        TControl* c = s.Control();
        // Forms are left to the step of their own near the end of the list.
        if (!c || c->Is<TCustomForm>()) return;
        c->Hide();
        // c is a plain pointer that dangles if a handler run by Hide freed the control, so the
        // stage decides whether it may still be used.
        if (s.Object()) c->Show();
    });
    add("disabled and enabled", [](TStage& s) {
        TControl* c = s.Control();
        if (!c) return;
        c->SetEnabled(false);
        if (s.Object()) c->SetEnabled(true);
    });
    add("records moved, edited, posted, cancelled", [](TStage& s) {
        // The dataset is the stage's own, else the staged object if it is one, else the one the
        // staged field belongs to. With none of these the step does nothing.
        TDataSet* d = s.Data();
        TComponent* o = s.Object();
        if (!d && o && o->Is<TDataSet>()) d = static_cast<TDataSet*>(o);
        if (!d && o && o->Is<TField>()) d = static_cast<TField*>(o)->DataSet();
        if (!d) return;
        // The moves hold the bare dataset pointer, and the dataset may be freed apart from the
        // staged object, so its own survival is watched as well.
        TSurvival alive(d);
        const std::vector<std::function<void()>> moves = {
            [d] { d->Next(); },   [d] { d->Last(); },   [d] { d->Prior(); },   [d] { d->First(); },
            [d] { d->Edit(); },
            [d, &s] {
                TComponent* o = s.Object();
                // A staged field is changed itself; otherwise the second field of the dataset is,
                // if there are at least two. The text "7" can be read both as a string and as a
                // number, and a field that refuses it loses only this move.
                TField* f = o && o->Is<TField>() ? static_cast<TField*>(o) : d->Fields()->Count() > 1 ? d->Fields()->Fields(1) : nullptr;
                if (f) f->SetAsString(u"7");
            },
            [d] { d->Post(); },   [d] { d->Edit(); },   [d] { d->Cancel(); },  [d] { d->Insert(); },
            [d] { d->Cancel(); }, [d] { d->Append(); }, [d] { d->Post(); },    [d] { d->Delete(); },
            [d] { d->Refresh(); },
            [&s] {
                TComponent* o = s.Object();
                if (o && o->Is<TField>()) (void)static_cast<TField*>(o)->DisplayText();
            },
            [d] { d->Close(); },  [d] { d->Open(); },
        };
        for (const auto& move : moves) {
            // Checked before each move, so that the step ends once a handler has freed either the
            // dataset or the staged object.
            if (!alive || !s.Object()) return;
            // Each move has its own catch, so that a refused Edit, say, does not stop the later
            // Close and Open. Errors not derived from Exception leave the step and reach RunStep.
            try {
                move();
            } catch (const Exception&) {
                // a refused move is the dataset's answer; the next one goes on
            }
        }
    });
    // the steps only some kinds of class answer; the grids' drags come before the pointer's steps of the
    // controls, which leave another form the screen's active one, where a grid takes no drag
    AddGridSteps(steps);
    // Each of these calls adds to the same list, so their order here is the order in which the
    // steps are driven.
    AddControlSteps(steps);
    AddMultiGridSteps(steps);
    AddTreeSteps(steps);
    AddDataSteps(steps);
    AddDockSteps(steps);
    add("focus out to another form", [](TStage&) { TStage::KeyReachesAnotherForm(); });
    add("the form hidden and shown", [](TStage& s) {
        TCustomForm* f = s.Form();
        if (!f) return;
        f->Hide();
        if (s.Form()) f->Show();
    });
    // Stands last because closing may take the form, and the object on it, away from the steps
    // that follow.
    add("the form closed", [](TStage& s) {
        if (TCustomForm* f = s.Form()) f->Close();
    });
    return steps;
}

// An Exception or a std::exception ends the step and gives true; something thrown of another type
// passes on to the caller. False means only that nothing was raised, not that the step found
// anything to do.
bool RunStep(TStage& AStage, const TStep& AStep) {
    try {
        AStep.Do(AStage);
    } catch (const Exception&) {
        return true;
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

// An empty class name fits all classes and an empty event name all events. A row for TCustomForm
// also covers TForm, and case is ignored in the event name, but the suffix " (unpublished)" must
// be there: "OnEndDrag" does not match "OnEndDrag (unpublished)".
bool Matches(const TLeftOut& AEntry, TClass AClass, const String& AEvent) {
    return (!*AEntry.ClassName || Inherits(AClass, AEntry.ClassName)) && (!*AEntry.Event || SameText(AEntry.Event, AEvent));
}
// The first fitting row wins, so a narrow row must stand before a general one for its reason to be
// given. The pointer returned leads into AList and lasts only as long as that list is kept
// unchanged.
const TLeftOut* Find(const TLeftOuts& AList, TClass AClass, const String& AEvent) {
    for (const TLeftOut& e : AList)
        if (Matches(e, AClass, AEvent)) return &e;
    return nullptr;
}

// Each reason is written once and shared by the rows it explains; the names are undefined again
// after the list.
#define KB_DOCK "the dock steps dock the controls of a form into its sites and make the object a site; a form itself is docked only by its own code (a floating tool form)"
#define KB_FILLED "a control aligned to its client fills it: a drop lands on that control, never on it"
#define KB_FORM_DRAG "a form cannot be dragged: BeginDrag refuses it (the drag step drops onto it)"
// The drag and dock events of TCustomForm have two rows each, with and without the suffix, because
// a form class may publish the event or leave it to the table, and ClassEvents names it
// differently in each case.
const TLeftOuts kNotReached = [] {
    TLeftOuts list = {
        {u"TCustomForm", u"OnStartDock", KB_DOCK},      {u"TCustomForm", u"OnEndDock", KB_DOCK},
        {u"TCustomForm", u"OnStartDock (unpublished)", KB_DOCK},
        {u"TCustomForm", u"OnEndDock (unpublished)", KB_DOCK},
        {u"TCustomForm", u"OnStartDrag", KB_FORM_DRAG},  {u"TCustomForm", u"OnEndDrag", KB_FORM_DRAG},
        {u"TCustomForm", u"OnStartDrag (unpublished)", KB_FORM_DRAG},
        {u"TCustomForm", u"OnEndDrag (unpublished)", KB_FORM_DRAG},
        {u"TSiteContainerForm", u"OnDragOver (unpublished)", KB_FILLED},
        {u"TSiteContainerForm", u"OnDragDrop (unpublished)", KB_FILLED},
        {u"TQxProfilingForm", u"OnDragOver (unpublished)", KB_FILLED},
        {u"TQxProfilingForm", u"OnDragDrop (unpublished)", KB_FILLED},
        {u"TQxProfilingHandlerFrame", u"OnDragOver (unpublished)", KB_FILLED},
        {u"TQxProfilingHandlerFrame", u"OnDragDrop (unpublished)", KB_FILLED},
        {u"TQxProfilerAreaForm", u"OnDragOver (unpublished)", KB_FILLED},
        {u"TQxProfilerAreaForm", u"OnDragDrop (unpublished)", KB_FILLED},
        {u"TQxCodeComplForm", u"OnDragOver (unpublished)", KB_FILLED},
        {u"TQxCodeComplForm", u"OnDragDrop (unpublished)", KB_FILLED},
    };
    AddControlNotReached(list);
    AddGridNotReached(list);
    AddMultiGridNotReached(list);
    AddTreeNotReached(list);
    AddDataNotReached(list);
    AddReachNotReached(list);
    return list;
}();
#undef KB_DOCK
#undef KB_FORM_DRAG
#undef KB_FILLED

// Pairs the class with the function that registers it. The function is only stored here, not
// called, so building the list registers nothing.
#define KB_WALKED(C) TAlsoWalked{&C::StaticClassInfo(), &RegisterClass<C>}
const std::vector<TAlsoWalked> kAlsoWalked = [] {
    std::vector<TAlsoWalked> list = {
    KB_WALKED(TRadioButton),     KB_WALKED(TMonthCalendar),   KB_WALKED(TListBox),          KB_WALKED(TComboBox),
    KB_WALKED(TCheckBox),        KB_WALKED(TButton),          KB_WALKED(TEdit),             KB_WALKED(TMemo),
    KB_WALKED(TLabel),           KB_WALKED(TPanel),           KB_WALKED(TTreeView),         KB_WALKED(TTimer),
    KB_WALKED(TCustomTabControl), KB_WALKED(TCustomMaskEdit), KB_WALKED(TProgressBar),      KB_WALKED(TScrollBox),
    KB_WALKED(TFrame),           KB_WALKED(TGroupBox),        KB_WALKED(TRadioGroup),       KB_WALKED(TBevel),
    KB_WALKED(TImage),           KB_WALKED(TImageList),       KB_WALKED(TSplitter),         KB_WALKED(TToolBar),
    KB_WALKED(TToolButton),      KB_WALKED(TMainMenu),        KB_WALKED(TPopupMenu),        KB_WALKED(TAction),
    KB_WALKED(TActionList),      KB_WALKED(TApplicationEvents), KB_WALKED(TForm),           KB_WALKED(TSynEdit),
    KB_WALKED(TSynCompletionProposal), KB_WALKED(TSynEditSearch), KB_WALKED(TSynSQLSyn),   KB_WALKED(TVirtualStringTree),
    KB_WALKED(TDBLookupListBox), KB_WALKED(TDataSource),
    // the fields of the types a dataset opens (none opens a byte, short, long word, single, extended or FMT
    // BCD field: their handlers never run)
    KB_WALKED(TStringField),     KB_WALKED(TWideStringField), KB_WALKED(TGuidField),        KB_WALKED(TIntegerField),
    KB_WALKED(TSmallintField),   KB_WALKED(TWordField),       KB_WALKED(TAutoIncField),     KB_WALKED(TLargeintField),
    KB_WALKED(TFloatField),      KB_WALKED(TCurrencyField),   KB_WALKED(TBCDField),         KB_WALKED(TBooleanField),
    KB_WALKED(TDateTimeField),   KB_WALKED(TDateField),       KB_WALKED(TTimeField),        KB_WALKED(TBytesField),
    KB_WALKED(TVarBytesField),   KB_WALKED(TVariantField),    KB_WALKED(TBlobField),        KB_WALKED(TMemoField),
    KB_WALKED(TWideMemoField),   KB_WALKED(TGraphicField),
};
    AddMadeInCode(list);
    return list;
}();
#undef KB_WALKED

} // namespace freeing
