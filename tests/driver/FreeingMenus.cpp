// The freeing check's menus as a user drives them: a popup menu shown by a right click, Shift+F10 or the menu key
// and its command chosen in the shown bar or the platform's menu window (a click in it, or its keys), and a form's
// main menu whose item is chosen by its shortcut, or on its bar (a click on the top item, or Alt and its letter)
// in the sub-menu that drops down.
#include "FreeingMenus.h"

#include <functional>
#include <utility>

#include "FreeingHandler.h"
#include "FreeingSteps.h"
#include "RegisteredClasses.h"
#include "controls/uQCLPopupMenu.h"
#include "platform/vcl/Accelerators.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace freeing {

using setups::TStage;

namespace {

// How the next shown bar is answered.
enum class TChoice { Click, SubByClicks, Keys, SubByKeys, Letter, Escape };
TChoice gChoice = TChoice::Click;
// The letters typed in the menu windows that drop down, one in each in turn.
std::vector<Char> gLetters;
// The menu windows dropped down since the choice was asked, and the item whose items the next one shows (where
// a row is clicked in it).
size_t gWindows = 0;
TMenuItem* gDropped = nullptr;

void Ask(TChoice AChoice) {
    gChoice = AChoice;
    gWindows = 0;
    gDropped = nullptr;
}

bool HoldsPopupMenu(TClass AClass) {
    for (PPropInfo p : GetPropList(AClass))
        if (p->HasSetter && p->PropType->Kind == tkClass && p->PropType->ClassType &&
            p->PropType->ClassType->InheritsFrom(TPopupMenu::StaticClassInfo()))
            return true;
    return false;
}

TMenuItem* NewItem(TComponent* AOwner, TMenuItem* AParent, const char16_t* ACaption) {
    auto* item = new TMenuItem(AOwner);
    item->SetCaption(ACaption);
    AParent->Add(item);
    return item;
}

// The window a right click or a key reaches: the object's own, its parent's for a control without one, the
// control the stage gave a menu object.
TWinControl* Window(TStage& AStage, TPoint& AAt) {
    TControl* c = AStage.Control();
    if (!c) c = AStage.Neighbour();
    if (!c) return nullptr;
    AAt = TPoint(c->Width() / 2, c->Height() / 2);
    TWinControl* w = c->Is<TWinControl>() ? static_cast<TWinControl*>(c) : c->ParentWin();
    if (w && w != c) AAt = TPoint(AAt.X + c->Left(), AAt.Y + c->Top());
    return w && w->HandleAllocated() ? w : nullptr;
}

LPARAM At(const TPoint& APoint) { return (static_cast<LPARAM>(APoint.Y & 0xFFFF) << 16) | (APoint.X & 0xFFFF); }

void RightClick(TStage& AStage, TChoice AChoice) {
    Ask(AChoice);
    TPoint at;
    TWinControl* w = Window(AStage, at);
    if (!w) return;
    const TSurvival alive(w);
    SendMessage(w->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, At(at));
    if (alive && AStage.ObjectAlive()) SendMessage(w->Handle(), WM_RBUTTONUP, 0, At(at));
}

// A key pressed in the object, or in the control beside it where the object takes no focus; with Alt, the
// character too, as the keyboard sends it.
void KeyAsked(TStage& AStage, Word AKey, TShiftState AShift, TChoice AChoice) {
    Ask(AChoice);
    TPoint at;
    TWinControl* w = Window(AStage, at);
    if (!w || !w->CanFocus()) w = AStage.Neighbour();
    if (!w || !w->CanFocus()) return;
    const TSurvival alive(w);
    w->SetFocus();
    if (!alive || !AStage.ObjectAlive()) return;
    const TShiftHeld held(AShift);
    const bool alt = AShift & (1u << ssAlt);
    SendMessage(w->Handle(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, AKey, 0);
    if (alt && alive && AStage.ObjectAlive()) SendMessage(w->Handle(), WM_SYSCHAR, AKey, 0);
    if (alive && AStage.ObjectAlive()) SendMessage(w->Handle(), alt ? WM_SYSKEYUP : WM_KEYUP, AKey, 0);
}

// A click on the top item of the form's main menu whose letter is ALetter, where the form's bar shows it.
void BarClicked(TStage& AStage, Char ALetter, TChoice AChoice) {
    Ask(AChoice);
    TCustomForm* f = AStage.Form();
    if (!f || !f->HandleAllocated() || !f->Menu()) return;
    TRect wr;
    GetWindowRect(f->Handle(), wr);
    for (const TMenuBarEntry& e : LayOutMenuBar(f->Menu(), f->MenuBarRect())) {
        if (!IsAccel(ALetter, e.Item->Caption())) continue;
        const LPARAM at = At(wr.TopLeft() + TPoint((e.Rect.Left + e.Rect.Right) / 2, (e.Rect.Top + e.Rect.Bottom) / 2));
        const TSurvival alive(f);
        const LRESULT hit = SendMessage(f->Handle(), WM_NCHITTEST, 0, at);
        if (alive) SendMessage(f->Handle(), 0x00A1 /* WM_NCLBUTTONDOWN */, WPARAM(hit), at);
        return;
    }
}

// A click at a point of a window (the pointer moved there, pressed and released) while AThere says the window
// still stands.
template <typename F> void ClickAt(HWND AWindow, const TPoint& AAt, F AThere) {
    for (auto [msg, keys] : {std::pair<Cardinal, WPARAM>{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}})
        if (AThere()) SendMessage(AWindow, msg, keys, At(AAt));
}

// A click in the dropped-down window on the row of the first item that opens a sub-menu (or of the first
// command); the rows share the window's height, less its frame (the check's menus have no lines).
void ClickRow(HWND AWindow, bool ASubMenu) {
    if (!gDropped) return;
    std::vector<TMenuItem*> shown;
    for (Integer i = 0; i < gDropped->Count(); ++i)
        if (gDropped->Items(i)->Visible()) shown.push_back(gDropped->Items(i));
    TRect client;
    GetClientRect(AWindow, client);
    for (size_t k = 0; k < shown.size(); ++k) {
        const TMenuItem* item = shown[k];
        if (item->IsLine() || !item->Enabled() || (item->Count() > 0) != ASubMenu) continue;
        const Integer row = (client.Height() - 2) / static_cast<Integer>(shown.size());
        if (ASubMenu) gDropped = shown[k];
        ClickAt(AWindow, TPoint(client.Width() / 2, 1 + row * static_cast<Integer>(k) + row / 2),
                [&] { return IsWindow(AWindow); });
        return;
    }
}

} // namespace

bool ShowsPopupMenu(TClass AClass) {
    return AClass->InheritsFrom(TPopupMenu::StaticClassInfo()) || HoldsPopupMenu(AClass);
}

bool StandsUnderMainMenu(TClass AClass) {
    return AClass->InheritsFrom(TMainMenu::StaticClassInfo()) || AClass->InheritsFrom(TWinControl::StaticClassInfo());
}

bool UnderMainMenuLater(TClass AClass) {
    if (AClass->InheritsFrom(TMainMenu::StaticClassInfo())) return true;
    for (const char16_t* name : {u"TEdit", u"TMemo", u"TComboBox", u"TSynEdit", u"TVirtualStringTree"})
        if (SameText(AClass->Name, name)) return true;
    return false;
}

const char* const kMainMenuLaterLeftOut =
    "the windowed classes but the platform's edit, memo, combo box, syntax editor and virtual tree (controls that"
    " take keys themselves): the bar, Alt and a letter, and the shortcuts reach the form's menu the same way"
    " whichever control holds the focus, and a control's own events are walked at every firing by the main run;"
    " the main menu classes are walked, with their own events";

void GiveBarMenus(TStage& AStage) {
    TComponent* o = AStage.Object();
    TCustomForm* f = AStage.Form();
    if (!o || !f) return;
    for (TStage::TMenuOf& m : AStage.Menus) {
        if (!m.Menu->Is<TPopupMenu>()) continue;
        // a user puts the framework's popup menu where a popup menu goes: it shows a bar of its own
        if (m.Menu != o && !dynamic_cast<TQCLCustPopupMenu*>(m.Menu)) {
            PPropInfo p = GetPropInfo(o, m.Property);
            if (p && p->PropType->ClassType && TQCLPopupMenu::StaticClassInfo().InheritsFrom(*p->PropType->ClassType)) {
                auto* menu = new TQCLPopupMenu(f);
                NewItem(menu, menu->Items(), u"Item");
                SetObjectProp(o, p, menu);
                delete m.Menu;
                m.Menu = menu;
            }
        }
        TMenuItem* sub = NewItem(m.Menu, m.Menu->Items(), u"&Sub");
        NewItem(m.Menu, sub, u"C&hild");
    }
    // a menu on its own is shown by the control it is given to
    if (auto* menu = dynamic_cast<TPopupMenu*>(o))
        if (TWinControl* n = AStage.Neighbour()) n->SetPopupMenu(menu);
}

void GiveMainMenu(TStage& AStage) {
    TCustomForm* f = AStage.Form();
    if (!f || !AStage.Object()) return;
    auto* menu = dynamic_cast<TMainMenu*>(AStage.Object());
    // the form's main menu, one of the set-ups' where the object holds one
    for (const TStage::TMenuOf& m : AStage.Menus)
        if (!menu && m.Menu->Is<TMainMenu>()) menu = static_cast<TMainMenu*>(m.Menu);
    if (!menu) {
        menu = new TMainMenu(f);
        NewItem(menu, menu->Items(), u"Item");
        AStage.Menus.push_back({u"Menu", menu});
    }
    TMenuItem* file = NewItem(menu, menu->Items(), u"&File");
    NewItem(menu, file, u"&Open")->SetShortCut(ShortCut(u'O', 1u << ssCtrl));
    // an item that follows an action, which is updated as its shortcut is pressed
    auto* action = new TAction(f);
    action->SetCaption(u"&Save");
    action->SetShortCut(ShortCut(u'S', 1u << ssCtrl));
    NewItem(menu, file, u"")->SetAction(action);
    // the items chosen on the bar: one by the keys of the sub-menu that drops down, one that follows an action by
    // its letter there
    TMenuItem* view = NewItem(menu, menu->Items(), u"&View");
    NewItem(menu, view, u"&Zoom");
    auto* refresh = new TAction(f);
    refresh->SetCaption(u"&Refresh");
    NewItem(menu, view, u"")->SetAction(refresh);
    f->SetMenu(menu);
}

std::vector<THandlerSite> MenuEvents(TStage& AStage, bool AObjectsToo) {
    std::vector<THandlerSite> events;
    if (AObjectsToo) events = EventsOf(AStage);
    else
        for (size_t i = 0; i < AStage.Menus.size(); ++i)
            events.push_back({AStage.Menus[i].Property + u".Item.OnClick", [i](TStage& s, TTarget* t) {
                                  s.Menus[i].Menu->Items()->Items(0)->OnClick = Bound<TNotifyEvent>(t);
                                  return true;
                              }});
    for (size_t i = 0; i < AStage.Menus.size(); ++i) {
        TMenu* menu = AStage.Menus[i].Menu;
        const String prefix = AStage.Menus[i].Property + u".";
        // the events of a menu the object holds (those of the menu object itself are its own already)
        if (menu != AStage.Object())
            for (PPropInfo p : GetPropList(menu->ClassType())) {
                if (p->PropType->Kind != tkMethod || !p->HasSetter) continue;
                const String name = p->Name;
                events.push_back({prefix + name, [i, name](TStage& s, TTarget* t) {
                                      TMenu* m = s.Menus[i].Menu;
                                      PPropInfo q = GetPropInfo(m, name);
                                      return q && SetAnyHandler(m, q, t);
                                  }});
            }
        // the items under the first one, at any depth
        std::vector<std::pair<String, std::vector<Integer>>> paths;
        std::function<void(TMenuItem*, const String&, std::vector<Integer>)> walk =
            [&](TMenuItem* AItem, const String& AName, std::vector<Integer> APath) {
                for (Integer k = 0; k < AItem->Count(); ++k) {
                    TMenuItem* sub = AItem->Items(k);
                    std::vector<Integer> path = APath;
                    path.push_back(k);
                    String caption;
                    for (Char c : sub->Caption())
                        if (c != u'&') caption += c;
                    if (path.size() > 1 || k > 0) paths.push_back({AName + caption, path});
                    walk(sub, AName + caption + u".", path);
                }
            };
        walk(menu->Items(), prefix, {});
        auto itemAt = [i](TStage& s, const std::vector<Integer>& APath) -> TMenuItem* {
            TMenuItem* item = s.Menus[i].Menu->Items();
            for (Integer k : APath) {
                if (k >= item->Count()) return nullptr;
                item = item->Items(k);
            }
            return item;
        };
        for (const auto& named : paths) {
            events.push_back({named.first + u".OnClick", [itemAt, path = named.second](TStage& s, TTarget* t) {
                                  TMenuItem* item = itemAt(s, path);
                                  if (item) item->OnClick = Bound<TNotifyEvent>(t);
                                  return item != nullptr;
                              }});
            // the action an item follows: its handlers are the item's
            TMenuItem* item = itemAt(AStage, named.second);
            if (!item || !item->Action()) continue;
            events.push_back({named.first + u".Action.OnUpdate", [itemAt, path = named.second](TStage& s, TTarget* t) {
                                  TMenuItem* item = itemAt(s, path);
                                  if (item && item->Action()) item->Action()->OnUpdate = Bound<TNotifyEvent>(t);
                                  return item && item->Action();
                              }});
            events.push_back({named.first + u".Action.OnExecute", [itemAt, path = named.second](TStage& s, TTarget* t) {
                                  TMenuItem* item = itemAt(s, path);
                                  if (item && item->Action()) item->Action()->OnExecute = Bound<TNotifyEvent>(t);
                                  return item && item->Action();
                              }});
        }
    }
    return events;
}

const std::vector<TVictim>& MenuVictims() {
    static const std::vector<TVictim> victims = [] {
        std::vector<TVictim> list = Victims();
        // the menu the object holds
        list.push_back({"menu", true, false, [](TStage& s) -> TComponent* {
                            for (const TStage::TMenuOf& m : s.Menus)
                                if (m.Menu != s.Object()) return m.Menu;
                            return nullptr;
                        }});
        return list;
    }();
    return victims;
}

void ChooseInBar(TPopupMenu* AMenu, const TPoint& AAt) {
    auto* menu = dynamic_cast<TQCLCustPopupMenu*>(AMenu);
    // the platform's menu shows its window of the items, answered as a main menu's is when it drops down
    if (!menu) {
        Ask(gChoice);
        gDropped = AMenu->Items();
        DropDownMenu(AMenu->Items(), AAt);
        return;
    }
    TQCLCustActionPopupMenuEx* bar = menu->PopupMenu();
    if (!bar) return;
    const TSurvival alive(bar);
    auto send = [&](Cardinal AMsg, WPARAM AW, LPARAM AL) {
        if (alive) SendMessage(bar->Handle(), AMsg, AW, AL);
    };
    // a click on the first entry that opens a sub-menu (or on the first command): true when there was one
    auto click = [&](TQCLCustActionPopupMenuEx* ABar, bool ASubMenu) {
        const TSurvival shown(ABar);
        for (Integer i = 0; i < ABar->EntryCount(); ++i) {
            const TQCLPopupEntry& e = ABar->Entry(i);
            if (!e.Visible || e.IsLine() || !e.Enabled() || !e.Tag || e.HasItems() != ASubMenu || e.Bounds.IsEmpty())
                continue;
            ClickAt(ABar->Handle(), CenterPoint(e.Bounds), [&] { return alive && shown; });
            return true;
        }
        return false;
    };
    switch (gChoice) {
    case TChoice::Click: click(bar, false); return;
    case TChoice::SubByClicks:
        if (click(bar, true) && alive && bar->SubMenu()) click(bar->SubMenu(), false);
        return;
    case TChoice::Escape: send(WM_KEYDOWN, VK_ESCAPE, 0); return;
    case TChoice::Keys:
        send(WM_KEYDOWN, VK_DOWN, 0);
        send(WM_KEYDOWN, VK_RETURN, 0);
        return;
    case TChoice::SubByKeys:
        for (Word k : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}) send(WM_KEYDOWN, k, 0);
        return;
    case TChoice::Letter: send(WM_KEYDOWN, u'I', 0); return;
    }
}

void ChooseInDropDown(HWND AWindow) {
    const size_t window = gWindows++;
    auto send = [&](std::initializer_list<Word> AKeys) {
        for (Word k : AKeys)
            if (IsWindow(AWindow)) SendMessage(AWindow, WM_KEYDOWN, k, 0);
    };
    switch (gChoice) {
    case TChoice::Click: ClickRow(AWindow, false); return;
    // the window opens an item's sub-menu when the item is chosen, by Return as by a click
    case TChoice::SubByClicks: ClickRow(AWindow, window == 0); return;
    case TChoice::SubByKeys:
        if (window == 0) send({VK_DOWN, VK_DOWN, VK_RETURN});
        else send({VK_DOWN, VK_RETURN});
        return;
    case TChoice::Keys: send({VK_DOWN, VK_RETURN}); return;
    case TChoice::Letter:
        if (window < gLetters.size()) send({gLetters[window]});
        return;
    case TChoice::Escape: send({VK_ESCAPE}); return;
    }
}

// The menus' own steps between steps of every class: the object painted and focused before, and the focus, the
// object and its form taken away after.
TSteps Around(TSteps AOwn) {
    TSteps all = Steps(), steps;
    auto keep = [&](const char* AName) {
        for (const TStep& s : all)
            if (s.Name == AName) steps.push_back(s);
    };
    keep("painted");
    keep("focus in");
    steps.insert(steps.end(), AOwn.begin(), AOwn.end());
    for (const char* name : {"focus out to the same form", "hidden and shown", "focus out to another form",
                             "the form hidden and shown", "the form closed"})
        keep(name);
    return steps;
}

TSteps PopupMenuSteps() {
    return Around({
        {"a right click, the first item clicked in the shown menu", [](TStage& s) { RightClick(s, TChoice::Click); }},
        {"a right click, the sub-menu's item chosen with the arrows and Return",
         [](TStage& s) { RightClick(s, TChoice::SubByKeys); }},
        {"a right click, a click on the sub-menu's entry and on its first item",
         [](TStage& s) { RightClick(s, TChoice::SubByClicks); }},
        {"a right click, Escape in the shown menu", [](TStage& s) { RightClick(s, TChoice::Escape); }},
        {"Shift+F10, Down and Return in the shown menu",
         [](TStage& s) { KeyAsked(s, VK_F10, 1u << ssShift, TChoice::Keys); }},
        {"the menu key, an item's letter in the shown menu (the first item's in a bar, the sub-menu's and its item's in"
         " the platform's window)",
         [](TStage& s) {
             gLetters = {u'S', u'H'};
             KeyAsked(s, VK_APPS, 0, TChoice::Letter);
         }},
    });
}

TSteps MainMenuSteps(bool AAgain) {
    TSteps own = {{"the shortcut of an item of the form's main menu pressed in a control of the form",
                   [](TStage& s) { KeyAsked(s, u'O', 1u << ssCtrl, TChoice::Click); }},
                  {"the shortcut of an item that follows an action pressed in a control of the form",
                   [](TStage& s) { KeyAsked(s, u'S', 1u << ssCtrl, TChoice::Click); }},
                  {"a click on a top item in the form's menu bar, Down and Return in its sub-menu",
                   [](TStage& s) { BarClicked(s, u'V', TChoice::Keys); }},
                  {"Alt and a top item's letter in a control of the form, the letter of an item that follows an"
                   " action in its sub-menu",
                   [](TStage& s) {
                       gLetters = {u'R'};
                       KeyAsked(s, u'V', 1u << ssAlt, TChoice::Letter);
                   }},
                  {"a click on a top item in the form's menu bar, Escape in its sub-menu",
                   [](TStage& s) { BarClicked(s, u'V', TChoice::Escape); }}};
    // a later firing: every item chosen once more, each the other way
    if (AAgain)
        own.insert(own.end(),
                   {{"the shortcuts of the form's items pressed again in a control of the form",
                     [](TStage& s) {
                         KeyAsked(s, u'O', 1u << ssCtrl, TChoice::Click);
                         KeyAsked(s, u'S', 1u << ssCtrl, TChoice::Click);
                     }},
                    {"Alt and a top item's letter in a control of the form, Down and Return in its sub-menu",
                     [](TStage& s) { KeyAsked(s, u'V', 1u << ssAlt, TChoice::Keys); }},
                    {"a click on a top item in the form's menu bar, the letter of an item that follows an action in"
                     " its sub-menu",
                     [](TStage& s) {
                         gLetters = {u'R'};
                         BarClicked(s, u'V', TChoice::Letter);
                     }}});
    return Around(own);
}

const char* const kMenusNotDriven =
    "\n  the platform's menu window's own loop on a display (it takes the keys whoever holds the focus, a click"
    " elsewhere closes it): headless the drop-down hook answers the same window, so TPopupMenu's items are chosen"
    "\n  TMainMenu's bar by Alt alone then a letter, or by F10: the platform's forms take a top item's letter only"
    " with Alt held (a click on the bar and Alt+letter are driven)"
    "\n  a sub-menu of a main menu's sub-item: the dropped-down window opens it as it opens TPopupMenu's sub-menu,"
    " which is driven"
    "\n  the form's OnShortCut: the platform's forms have none"
    "\n  the items' OnDrawItem, OnMeasureItem and OnAdvancedDrawItem: the platform's menu items have none (a bar"
    " measures and draws its entries itself)";

} // namespace freeing
