#include <gtest/gtest.h>

#include <utility>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SynEdit.h"

namespace {

struct TMenusHandlers : TObject {
    std::vector<String> log;
    void Click(TObject* s) { log.push_back(u"click " + static_cast<TMenuItem*>(s)->Caption()); }
    void Execute(TObject*) { log.push_back(u"execute"); }
    void Popup(TObject*) { log.push_back(u"popup"); }
};

TMenuItem* NewItem(TComponent* owner, const String& caption, TMenuItem* parent) {
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// The screen rectangles of the menu windows that File on FORM's bar drops down, one key pressed in each (Escape
// after the last one given).
std::vector<TRect> DroppedWindows(TForm& form, const std::vector<Word>& keys) {
    std::vector<TRect> rects;
    SetDropDownHook([&](HWND wnd) {
        TRect r;
        GetWindowRect(wnd, r);
        rects.push_back(r);
        SendMessage(wnd, WM_KEYDOWN, rects.size() <= keys.size() ? keys[rects.size() - 1] : Word(VK_ESCAPE), 0);
    });
    form.MenuBarKey(u'f');
    SetDropDownHook(nullptr);
    return rects;
}

// A shown form with an edit in it, its client height before any bar, and a main menu of its own not yet set.
struct TShownForm {
    TForm Form{nullptr};
    TEdit* Edit;
    Integer ClientHeight;
    TMainMenu* Menu;
    TShownForm() {
        Form.SetBounds(10, 10, 400, 300);
        Edit = new TEdit(&Form);
        Edit->SetParent(&Form);
        Form.Show();
        ClientHeight = Form.ClientHeight();
        Menu = new TMainMenu(&Form);
    }
};

TEST(Menus, ShortCutTextRoundTrip) {
    struct TCase {
        TShortCut sc;
        const char16_t* text;
    } cases[] = {{scCtrl | 'S', u"Ctrl+S"},
                 {VK_RETURN, u"Enter"},
                 {scShift | VK_RETURN, u"Shift+Enter"},
                 {scAlt | 0x73, u"Alt+F4"},
                 {VK_DELETE, u"Del"},
                 {scShift | scCtrl | 0x20, u"Shift+Ctrl+Space"},
                 {static_cast<TShortCut>(0x21), u"PgUp"},
                 {VK_ESCAPE, u"Esc"}};
    for (const TCase& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << ToUtf8(c.text);
    }
    EXPECT_EQ(TextToShortCut(u"ctrl+s"), scCtrl | 'S');
    EXPECT_EQ(TextToShortCut(u"Ctrl+"), scNone);
    EXPECT_EQ(TextToShortCut(u"Nothing"), scNone);
    EXPECT_EQ(ShortCut('S', 1u << ssCtrl), scCtrl | 'S');
    EXPECT_EQ(ShortCut(0x1234, 0), scNone);
    Word key;
    TShiftState shift;
    ShortCutToKey(scAlt | scShift | 'X', key, shift);
    EXPECT_EQ(key, 'X');
    EXPECT_EQ(shift, (1u << ssAlt) | (1u << ssShift));
}

TEST(Menus, ItemTreeClicksShortCutsAndCommands) {
    TComponent owner;
    TMenusHandlers h;
    auto* menu = new TMainMenu(&owner);
    TMenuItem* file = NewItem(&owner, u"&Súbor", menu->Items());
    TMenuItem* open = NewItem(&owner, u"&Otvoriť", file);
    TMenuItem* line = NewItem(&owner, u"-", file);
    TMenuItem* quit = NewItem(&owner, u"&Koniec", file);
    EXPECT_EQ(file->Count(), 3);
    EXPECT_EQ(quit->MenuIndex(), 2);
    EXPECT_TRUE(line->IsLine());
    EXPECT_EQ(file->Find(u"Otvoriť"), open);
    EXPECT_EQ(open->GetParentMenu(), menu);
    EXPECT_NE(open->Command(), quit->Command());
    EXPECT_THROW(file->Add(open), EMenuError);
    EXPECT_THROW(open->Add(file), EMenuError); // a cycle
    EXPECT_THROW(file->Delete(7), EMenuError);

    open->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
    open->SetShortCut(scCtrl | 'O');
    EXPECT_TRUE(menu->IsShortCut(scCtrl | 'O'));
    EXPECT_TRUE(menu->DispatchCommand(open->Command()));
    EXPECT_FALSE(menu->DispatchCommand(0xFFFF));
    open->SetEnabled(false);
    EXPECT_FALSE(menu->IsShortCut(scCtrl | 'O'));
    open->Click();
    EXPECT_EQ(h.log, (std::vector<String>{u"click &Otvoriť", u"click &Otvoriť"}));

    // radio items of a group check one at a time; auto-check flips on click
    TMenuItem* a = NewItem(&owner, u"A", quit);
    TMenuItem* b = NewItem(&owner, u"B", quit);
    for (TMenuItem* x : {a, b}) {
        x->SetRadioItem(true);
        x->SetGroupIndex(2);
    }
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    b->SetAutoCheck(true);
    b->Click();
    EXPECT_FALSE(b->Checked());

    // freeing an item frees its sub-items and leaves its parent
    delete quit;
    EXPECT_EQ(file->Count(), 2);
    EXPECT_EQ(owner.ComponentCount(), 4);
}

// An item runs by its shortcut only where it could be chosen: not under a disabled item at any depth. Hidden
// items keep their shortcuts (a hidden copy of an item may carry one of its own).
TEST(Menus, AShortCutRunsNoItemUnderADisabledOne) {
    enum TState { Plain, Disabled, Hidden };
    struct TCase {
        const char* Name;
        TState Top, Sub, Item; // File > Recent > One, One carrying Ctrl+R
        bool Runs;
    } cases[] = {
        {"all enabled and shown", Plain, Plain, Plain, true},
        {"the item disabled", Plain, Plain, Disabled, false},
        {"its sub-menu disabled", Plain, Disabled, Plain, false},
        {"the top item disabled", Disabled, Plain, Plain, false},
        {"the item hidden", Plain, Plain, Hidden, true},
        {"its sub-menu hidden", Plain, Hidden, Plain, true},
        {"the top item hidden", Hidden, Plain, Plain, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TComponent owner;
        TMenusHandlers h;
        auto* menu = new TMainMenu(&owner);
        TMenuItem* file = NewItem(&owner, u"&File", menu->Items());
        TMenuItem* recent = NewItem(&owner, u"&Recent", file);
        TMenuItem* one = NewItem(&owner, u"&One", recent);
        one->SetShortCut(scCtrl | 'R');
        one->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
        const std::pair<TMenuItem*, TState> states[] = {{file, c.Top}, {recent, c.Sub}, {one, c.Item}};
        for (const auto& [item, state] : states) {
            item->SetEnabled(state != Disabled);
            item->SetVisible(state != Hidden);
        }
        EXPECT_EQ(menu->IsShortCut(scCtrl | 'R'), c.Runs);
        EXPECT_EQ(h.log, c.Runs ? std::vector<String>{u"click &One"} : std::vector<String>{});
    }
}

// A key carried by several items asks each action once, however many of the carriers it is over or with.
TEST(Menus, AShortCutUpdatesEachActionOnce) {
    struct THandlers : TMenusHandlers {
        int Updates = 0;
        void Update(TObject*) { ++Updates; }
    };
    const struct {
        const char* Name;
        bool Shared; // the carriers' own action, rather than their outer item's
    } cases[] = {{"an outer item's action over two carriers", false}, {"one action carried by two items", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TComponent owner;
        THandlers h;
        auto* action = new TAction(&owner);
        action->SetCaption(u"&Go");
        action->SetEnabled(false); // neither carrier runs: each is asked in turn
        action->OnUpdate = TNotifyEvent(&h, &THandlers::Update);
        auto* menu = new TMainMenu(&owner);
        TMenuItem* file = NewItem(&owner, u"&File", menu->Items());
        TMenuItem* outer = NewItem(&owner, u"&Outer", file);
        for (const char16_t* caption : {u"&One", u"&Two"}) {
            TMenuItem* item = NewItem(&owner, caption, outer);
            if (c.Shared) item->SetAction(action);
            item->SetShortCut(scCtrl | 'G');
        }
        if (!c.Shared) outer->SetAction(action);
        EXPECT_FALSE(menu->IsShortCut(scCtrl | 'G'));
        EXPECT_EQ(h.Updates, 1);
    }
}

// The states an outer item's action gives now decide, not those it had when the menu was last shown (a multi
// action's item over its own items); an item that cannot be chosen leaves the key to the next one carrying it.
TEST(Menus, AShortCutAsksTheOuterItemsActionsAndFallsToTheNextItemThatCanRun) {
    struct THandlers : TMenusHandlers {
        bool Enable = true;
        void Update(TObject* s) { static_cast<TAction*>(s)->SetEnabled(Enable); }
    };
    struct TCase {
        const char* Name;
        bool ActionBefore, ActionNow; // the outer item's action when last shown, and what its update says now
        bool SecondCarrier;           // another item, outside, carries the key too
        std::vector<String> Log;
    } cases[] = {
        {"disabled when last shown, enabled now", false, true, false, {u"click &One"}},
        {"enabled when last shown, disabled now", true, false, false, {}},
        {"disabled now, the next carrier runs", true, false, true, {u"click &Two"}},
        {"enabled now, the first carrier runs", false, true, true, {u"click &One"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TComponent owner;
        THandlers h;
        auto* action = new TAction(&owner);
        action->SetCaption(u"&Multi");
        action->OnExecute = TNotifyEvent(&h, &TMenusHandlers::Execute);
        action->OnUpdate = TNotifyEvent(&h, &THandlers::Update);
        auto* menu = new TMainMenu(&owner);
        TMenuItem* file = NewItem(&owner, u"&File", menu->Items());
        TMenuItem* multi = NewItem(&owner, u"", file);
        multi->SetAction(action);
        TMenuItem* one = NewItem(&owner, u"&One", multi);
        one->SetShortCut(scCtrl | '1');
        one->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
        if (c.SecondCarrier) {
            TMenuItem* two = NewItem(&owner, u"&Two", file);
            two->SetShortCut(scCtrl | '1');
            two->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
        }
        action->SetEnabled(c.ActionBefore);
        h.Enable = c.ActionNow;
        EXPECT_EQ(menu->IsShortCut(scCtrl | '1'), !c.Log.empty());
        EXPECT_EQ(h.log, c.Log);
    }
}

TEST(Menus, ItemFollowsItsAction) {
    TComponent owner;
    TMenusHandlers h;
    auto* action = new TAction(&owner);
    action->SetCaption(u"Tlačiť");
    action->SetShortCut(scCtrl | 'P');
    action->SetImageIndex(3);
    action->OnExecute = TNotifyEvent(&h, &TMenusHandlers::Execute);
    auto* menu = new TPopupMenu(&owner);
    auto* item = new TMenuItem(&owner);
    menu->Items()->Add(item);
    item->SetAction(action);
    EXPECT_EQ(item->Caption(), u"Tlačiť");
    EXPECT_EQ(item->ShortCut(), scCtrl | 'P');
    EXPECT_EQ(item->ImageIndex(), 3);
    ASSERT_TRUE(action->SetChecked(true));
    action->SetEnabled(false);
    action->SetImageIndex(5);
    EXPECT_TRUE(item->Checked());
    EXPECT_FALSE(item->Enabled());
    EXPECT_EQ(item->ImageIndex(), 5);
    action->SetEnabled(true);
    item->Click();
    EXPECT_EQ(h.log, std::vector<String>{u"execute"});
    EXPECT_TRUE(menu->IsShortCut(scCtrl | 'P'));
    EXPECT_EQ(h.log.size(), 2u);
    delete action;
    EXPECT_EQ(item->Action(), nullptr);
    item->Click(); // OnClick was the action's handler, its object still lives
    EXPECT_EQ(h.log.size(), 3u);
}

TEST(Menus, PopupRecordsThePointAndHandsTheMenuToTheHook) {
    TComponent owner;
    TMenusHandlers h;
    auto* menu = new TPopupMenu(&owner);
    TMenuItem* copy = NewItem(&owner, u"Kopírovať", menu->Items());
    copy->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
    menu->OnPopup = TNotifyEvent(&h, &TMenusHandlers::Popup);
    TPoint seen{};
    SetPopupMenuHook([&](TPopupMenu* m, const TPoint& at) {
        seen = at;
        m->Items()->Items(0)->Click();
    });
    menu->Popup(120, 45);
    SetPopupMenuHook(nullptr);
    EXPECT_EQ(menu->PopupPoint().X, 120);
    EXPECT_EQ(menu->PopupPoint().Y, 45);
    EXPECT_EQ(seen.X, 120);
    EXPECT_EQ(h.log, (std::vector<String>{u"popup", u"click Kopírovať"}));
    menu->Popup(1, 2); // nobody shows it: recorded only
    EXPECT_EQ(menu->PopupPoint().X, 1);
    EXPECT_EQ(h.log.size(), 3u);
}

// A form's main menu as a user chooses from it: a click on a top item in the bar, or Alt and the item's
// letter, runs the item's OnClick and drops its sub-items down; there Down and Return, a sub-item's letter or a
// click chooses one, Escape none.
// The control a popup menu was popped up for may go while the menu lives on, also after it took another menu or
// none (which ends its notices of the menu): the menu popped again from code, its item's handler finds no control.
TEST(Menus, AControlThePopupMenuWasPoppedUpForIsForgottenOnceFreed) {
    struct TReader : TObject {
        TPopupMenu* Menu = nullptr;
        TComponent* Seen = nullptr;
        void Click(TObject*) { Seen = Menu->PopupComponent(); }
    };
    const std::pair<const char*, Integer> ways[] = {{"freed", 0}, {"given another menu, then freed", 1},
                                                    {"given none, then freed", 2}};
    for (const auto& [way, kind] : ways) {
        SCOPED_TRACE(way);
        TForm form;
        auto* menu = new TPopupMenu(&form);
        auto* other = new TPopupMenu(&form);
        TReader reader;
        reader.Menu = menu;
        NewItem(&form, u"Copy", menu->Items())->OnClick = TNotifyEvent(&reader, &TReader::Click);
        auto* edit = new TEdit(&form);
        edit->SetParent(&form);
        edit->SetPopupMenu(menu);
        form.Show();
        SetPopupMenuHook([](TPopupMenu*, const TPoint&) {});
        edit->Perform(WM_CONTEXTMENU, WPARAM(edit->Handle()), LPARAM(-1));
        ASSERT_EQ(menu->PopupComponent(), edit);
        if (kind > 0) edit->SetPopupMenu(kind == 1 ? other : nullptr);
        delete edit;
        EXPECT_FALSE(menu->PopupComponent());
        SetPopupMenuHook([](TPopupMenu* m, const TPoint&) { m->Items()->Items(0)->Click(); });
        reader.Seen = &form;
        menu->Popup(0, 0);
        SetPopupMenuHook(nullptr);
        EXPECT_FALSE(reader.Seen);
    }
}

TEST(Menus, MainMenuChosenOnTheBarAndByAltLetter) {
    enum THow { Click, AltLetter };
    struct TCase {
        const char* Name;
        THow How;
        const char16_t* Top; // the top item's caption clicked, or the letter with Alt
        std::vector<Word> InDropDown; // keys sent to the dropped-down window
        std::vector<String> Log;
        bool DroppedDown;
    } cases[] = {
        {"a click, Down and Return", Click, u"&File", {VK_DOWN, VK_RETURN}, {u"click &File", u"click &Open"}, true},
        {"a click, Down twice past the disabled item", Click, u"&File", {VK_DOWN, VK_DOWN, VK_RETURN},
         {u"click &File", u"click &Save"}, true},
        {"a click, Escape", Click, u"&File", {VK_ESCAPE, VK_RETURN}, {u"click &File"}, true},
        {"a click on an item without a letter", Click, u"Plain", {VK_DOWN, VK_RETURN},
         {u"click Plain", u"click C&hild"}, true},
        {"a click on a disabled item", Click, u"&Locked", {VK_DOWN, VK_RETURN}, {}, false},
        {"Alt+F, the sub-item's letter", AltLetter, u"F", {u'S'}, {u"click &File", u"click &Save"}, true},
        {"Alt+F, the letter of a disabled sub-item", AltLetter, u"F", {u'G', VK_ESCAPE}, {u"click &File"}, true},
        {"Alt+F, Escape", AltLetter, u"F", {VK_ESCAPE, u'O'}, {u"click &File"}, true},
        {"Alt+L on a disabled item", AltLetter, u"L", {VK_DOWN, VK_RETURN}, {}, false},
        {"Alt+P, the item has no letter", AltLetter, u"P", {VK_DOWN, VK_RETURN}, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMenusHandlers h;
        TShownForm shown;
        TForm& form = shown.Form;
        TEdit* edit = shown.Edit;
        const Integer clientHeight = shown.ClientHeight;
        TMainMenu* menu = shown.Menu;
        TMenuItem* file = NewItem(&form, u"&File", menu->Items());
        NewItem(&form, u"&Open", file);
        NewItem(&form, u"&Gone", file)->SetEnabled(false);
        NewItem(&form, u"&Save", file);
        TMenuItem* plain = NewItem(&form, u"Plain", menu->Items());
        NewItem(&form, u"C&hild", plain);
        TMenuItem* locked = NewItem(&form, u"&Locked", menu->Items());
        NewItem(&form, u"&Inside", locked);
        locked->SetEnabled(false);
        for (TMenuItem* top : {file, plain, locked}) {
            top->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
            for (Integer i = 0; i < top->Count(); ++i) top->Items(i)->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
        }
        form.SetMenu(menu);
        // the bar's room comes out of the client area
        EXPECT_EQ(form.ClientHeight(), clientHeight - GetSystemMetrics(SM_CYMENU));
        bool dropped = false;
        SetDropDownHook([&](HWND wnd) {
            dropped = true;
            for (Word k : c.InDropDown) SendMessage(wnd, WM_KEYDOWN, k, 0);
        });
        if (c.How == Click) {
            TRect wr;
            GetWindowRect(form.Handle(), wr);
            TRect place;
            for (const TMenuBarEntry& e : LayOutMenuBar(menu, form.MenuBarRect()))
                if (e.Item->Caption() == c.Top) place = e.Rect;
            ASSERT_FALSE(place.IsEmpty());
            const TPoint at(wr.Left + (place.Left + place.Right) / 2, wr.Top + (place.Top + place.Bottom) / 2);
            const LPARAM l = (LPARAM(at.Y & 0xFFFF) << 16) | (at.X & 0xFFFF);
            const LRESULT hit = SendMessage(form.Handle(), WM_NCHITTEST, 0, l);
            EXPECT_EQ(hit, HTMENU);
            SendMessage(form.Handle(), 0x00A1 /* WM_NCLBUTTONDOWN */, WPARAM(hit), l);
        } else {
            edit->SetFocus();
            SendMessage(edit->Handle(), WM_SYSCHAR, c.Top[0], 0);
        }
        SetDropDownHook(nullptr);
        EXPECT_EQ(dropped, c.DroppedDown);
        EXPECT_EQ(h.log, c.Log);
        // the client area's top is no bar
        TPoint top(5, 2);
        ClientToScreen(form.Handle(), top);
        EXPECT_EQ(SendMessage(form.Handle(), WM_NCHITTEST, 0, (LPARAM(top.Y & 0xFFFF) << 16) | (top.X & 0xFFFF)),
                  HTCLIENT);
    }
}

// Alt and a letter in a form placed in a panel of another form: the nearest form whose bar has the letter takes
// it, as the window's own menu does on the desktop.
TEST(Menus, AltLetterInAFormInsideAnotherReachesTheBarThatHasIt) {
    struct TCase {
        const char* Name;
        bool InnerMenu; // the inner form has a main menu of its own, with an &Edit item
        Char Letter;
        std::vector<String> Log;
    } cases[] = {
        {"the inner form without a menu, the outer's letter", false, u'f', {u"click &File"}},
        {"the inner form's own letter", true, u'e', {u"click &Edit"}},
        {"the inner form has a menu, the outer's letter", true, u'f', {u"click &File"}},
        {"a letter nobody has", true, u'x', {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMenusHandlers h;
        TShownForm outer;
        NewItem(&outer.Form, u"&File", outer.Menu->Items())->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
        outer.Form.SetMenu(outer.Menu);
        auto* panel = new TPanel(&outer.Form);
        panel->SetParent(&outer.Form);
        panel->SetAlign(alClient);
        auto* inner = new TForm(&outer.Form);
        inner->SetParent(panel);
        inner->SetBorderStyle(bsNone);
        inner->SetAlign(alClient);
        auto* edit = new TEdit(inner);
        edit->SetParent(inner);
        if (c.InnerMenu) {
            auto* menu = new TMainMenu(inner);
            NewItem(inner, u"&Edit", menu->Items())->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
            inner->SetMenu(menu);
        }
        inner->Show();
        edit->SetFocus();
        ASSERT_TRUE(edit->Focused());
        SendMessage(edit->Handle(), WM_SYSCHAR, c.Letter, 0);
        EXPECT_EQ(h.log, c.Log);
    }
}

// A shown form's bar follows its main menu's items: it comes with the first item added after the menu was set,
// and its room goes with the last item, however the item leaves.
TEST(Menus, MainMenuBarFollowsItsItems) {
    enum TLeave { Freed, Removed, Cleared };
    struct TCase {
        const char* Name;
        bool ItemsBeforeSet; // the menu given to the form with its items, or empty and filled afterwards
        TLeave Leave;
    } cases[] = {
        {"filled after it was set, the item freed", false, Freed},
        {"filled after it was set, the items cleared", false, Cleared},
        {"set with its item, the item removed", true, Removed},
        {"set with its item, the item freed", true, Freed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMenusHandlers h;
        TShownForm s;
        auto fill = [&] {
            TMenuItem* file = NewItem(&s.Form, u"&File", s.Menu->Items());
            NewItem(&s.Form, u"&Open", file);
            file->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
            return file;
        };
        TMenuItem* file = c.ItemsBeforeSet ? fill() : nullptr;
        s.Form.SetMenu(s.Menu);
        if (!c.ItemsBeforeSet) {
            EXPECT_TRUE(s.Form.MenuBarRect().IsEmpty());
            EXPECT_EQ(s.Form.ClientHeight(), s.ClientHeight);
            file = fill();
        }
        EXPECT_FALSE(s.Form.MenuBarRect().IsEmpty());
        EXPECT_EQ(s.Form.ClientHeight(), s.ClientHeight - GetSystemMetrics(SM_CYMENU));
        s.Edit->SetFocus();
        SendMessage(s.Edit->Handle(), WM_SYSCHAR, u'f', 0);
        EXPECT_EQ(h.log, std::vector<String>{u"click &File"});
        switch (c.Leave) {
        case Freed: delete file; break;
        case Removed: s.Menu->Items()->Remove(file); break;
        case Cleared: s.Menu->Items()->Clear(); break;
        }
        EXPECT_TRUE(s.Form.MenuBarRect().IsEmpty());
        EXPECT_EQ(s.Form.ClientHeight(), s.ClientHeight);
        EXPECT_FALSE(s.Form.MenuBarKey(u'f'));
    }
    // a form freed while the menu is still its own is not asked when the items change afterwards
    TMainMenu menu;
    {
        TForm form(nullptr);
        form.Show();
        form.SetMenu(&menu);
    }
    NewItem(nullptr, u"&Late", menu.Items());
    EXPECT_EQ(menu.Items()->Count(), 1);
}

// A dropped-down item with items of its own opens them beside itself once it is chosen, its own OnClick first:
// File > Recent > One is reached from the bar.
TEST(Menus, ASubItemsOwnItemsOpenBesideIt) {
    struct TCase {
        const char* Name;
        std::vector<std::vector<Word>> Keys; // the keys sent to each window that drops down, in turn
        std::vector<String> Log;
        size_t Windows;
    } cases[] = {
        {"letters", {{u'R'}, {u'O'}}, {u"click &File", u"click &Recent", u"click &One"}, 2},
        {"Down and Return twice", {{VK_DOWN, VK_DOWN, VK_RETURN}, {VK_DOWN, VK_RETURN}},
         {u"click &File", u"click &Recent", u"click &One"}, 2},
        {"Escape in Recent's items", {{u'R'}, {VK_ESCAPE}}, {u"click &File", u"click &Recent"}, 2},
        {"an item without items", {{u'Q'}}, {u"click &File", u"click &Quit"}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMenusHandlers h;
        TShownForm s;
        TMenuItem* file = NewItem(&s.Form, u"&File", s.Menu->Items());
        TMenuItem* quit = NewItem(&s.Form, u"&Quit", file);
        TMenuItem* recent = NewItem(&s.Form, u"&Recent", file);
        TMenuItem* one = NewItem(&s.Form, u"&One", recent);
        for (TMenuItem* i : {file, quit, recent, one}) i->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
        s.Form.SetMenu(s.Menu);
        size_t windows = 0;
        SetDropDownHook([&](HWND wnd) {
            if (windows < c.Keys.size())
                for (Word k : c.Keys[windows]) SendMessage(wnd, WM_KEYDOWN, k, 0);
            ++windows;
        });
        s.Form.MenuBarKey(u'f');
        SetDropDownHook(nullptr);
        EXPECT_EQ(windows, c.Windows);
        EXPECT_EQ(h.log, c.Log);
    }
}

// A sub-item's own items open beside its row: on the right of the window it came from, or on its left when the
// screen's right edge leaves no room there; never over it.
TEST(Menus, ASubItemsOwnItemsOpenBesideItsRow) {
    const TRect area = Screen()->MonitorFromPoint(TPoint(0, 0)).WorkareaRect;
    const struct {
        const char* Name;
        Integer Left;
        bool OnTheRight;
    } cases[] = {{"room on the right", area.Left + 10, true}, {"at the screen's right edge", area.Right - 150, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TForm form(nullptr);
        form.SetBounds(c.Left, area.Top + 10, 140, 300);
        form.Show();
        auto* menu = new TMainMenu(&form);
        TMenuItem* file = NewItem(&form, u"&File", menu->Items());
        NewItem(&form, u"&Quit", file);
        TMenuItem* recent = NewItem(&form, u"&Recent", file);
        NewItem(&form, u"&One", recent);
        form.SetMenu(menu);
        const std::vector<TRect> rects = DroppedWindows(form, {u'R'});
        ASSERT_EQ(rects.size(), 2u);
        const TRect &from = rects[0], &sub = rects[1];
        EXPECT_EQ(sub.Top, from.Top + 1 + 22) << "at Recent's row";
        if (c.OnTheRight) EXPECT_EQ(sub.Left, from.Right);
        else EXPECT_EQ(sub.Right, from.Left);
        EXPECT_GE(sub.Left, area.Left);
        EXPECT_LE(sub.Right, area.Right);
    }
}

namespace {
// Frees the form when the panel it aligns is resized, once armed.
struct TFreesFormOnResize : TObject {
    TForm* Form = nullptr;
    void Resize(TObject*) {
        if (TForm* f = std::exchange(Form, nullptr)) delete f;
    }
};
} // namespace

// The bar's room taken from a shown form realigns its controls; a panel's resize handler that frees the form there
// ends it: the form is not used after (its redraw, the rest of its message).
TEST(Menus, ABarsRealignThatFreesTheFormEndsThere) {
    const struct {
        const char* Name;
        bool SetAfter; // the menu set with its items, or the first item added to a set menu
    } cases[] = {{"its first item added", false}, {"the menu set", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainMenu menu;
        TFreesFormOnResize h;
        auto* form = new TForm(nullptr);
        form->SetBounds(10, 10, 400, 300);
        auto* panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetAlign(alClient);
        panel->OnResize = TNotifyEvent(&h, &TFreesFormOnResize::Resize);
        form->Show();
        if (!c.SetAfter) form->SetMenu(&menu);
        h.Form = form;
        auto* item = new TMenuItem(nullptr);
        item->SetCaption(u"&File");
        menu.Items()->Add(item);
        if (c.SetAfter) form->SetMenu(&menu);
        EXPECT_EQ(h.Form, nullptr) << "the realign never freed the form";
        delete std::exchange(h.Form, nullptr);
    }
}

// A main menu whose change handler frees it as an item comes: the form it was set on goes on without a bar.
TEST(Menus, AMainMenuWhoseChangeHandlerFreesItLeavesItsFormWithoutABar) {
    TShownForm f;
    f.Form.SetMenu(f.Menu);
    struct TFreeing : TObject {
        TMainMenu* Menu;
        void Change(TObject*, TMenuItem*, bool) { delete Menu; }
    } freeing;
    freeing.Menu = f.Menu;
    f.Menu->OnChange = {&freeing, &TFreeing::Change};
    f.Menu->Items()->Add(new TMenuItem(nullptr));
    EXPECT_EQ(f.Form.Menu(), nullptr);
    EXPECT_TRUE(f.Form.MenuBarRect().IsEmpty());
    EXPECT_EQ(f.Form.ClientHeight(), f.ClientHeight);
}

// While the items are dropped down the window passes other messages on: a handler they run (a timer's, a posted
// release) may free an item, or the dropped-down item with all of them. The window then chooses, paints and
// steps over what is left; a freed item's place chooses nothing.
TEST(Menus, AnItemFreedWhileItsItemsAreDroppedDownIsNeitherReadNorChosen) {
    enum TFree { OpenItem, SaveItem, FileItem };
    struct TCase {
        const char* Name;
        TFree Free;
        std::vector<Word> Keys;
        bool ReleaseOnFirstRow; // the mouse moved over the first row and released there
        std::vector<String> Log;
    } cases[] = {
        {"the first freed, Down and Return reach the next", OpenItem, {VK_DOWN, VK_RETURN}, false,
         {u"click &File", u"click &Save"}},
        {"the last freed, its letter", SaveItem, {u'S', VK_ESCAPE}, false, {u"click &File"}},
        {"the last freed, Up from nothing", SaveItem, {VK_UP, VK_RETURN}, false, {u"click &File", u"click &Open"}},
        {"the first freed, a release where it was", OpenItem, {VK_ESCAPE}, true, {u"click &File"}},
        {"the dropped-down item freed with its items", FileItem, {VK_DOWN, VK_RETURN, u'O'}, true, {u"click &File"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMenusHandlers h;
        TShownForm s;
        TMenuItem* file = NewItem(&s.Form, u"&File", s.Menu->Items());
        TMenuItem* open = NewItem(&s.Form, u"&Open", file);
        TMenuItem* save = NewItem(&s.Form, u"&Save", file);
        for (TMenuItem* i : {file, open, save}) i->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
        s.Form.SetMenu(s.Menu);
        SetDropDownHook([&](HWND wnd) {
            delete (c.Free == OpenItem ? open : c.Free == SaveItem ? save : file);
            InvalidateRect(wnd, nullptr, false);
            UpdateWindow(wnd);
            if (c.ReleaseOnFirstRow) {
                const LPARAM row = (LPARAM(10) << 16) | 20;
                SendMessage(wnd, WM_MOUSEMOVE, 0, row);
                SendMessage(wnd, WM_LBUTTONUP, 0, row);
            }
            for (Word k : c.Keys) SendMessage(wnd, WM_KEYDOWN, k, 0);
        });
        s.Form.MenuBarKey(u'f');
        SetDropDownHook(nullptr);
        EXPECT_EQ(h.log, c.Log);
    }
}


// An action's state reaches its items without running the menu's handlers: a menu's OnChange that clears the
// menu or frees the action would leave the action's walk over its items with freed ones. The bar is painted
// again all the same.
TEST(Menus, AnActionsStateReachesItsItemsWithoutTheMenusChangeHandler) {
    struct THandlers : TObject {
        TMenu* Menu = nullptr;
        TAction* Action = nullptr;
        int changes = 0;
        void Change(TObject*, TMenuItem*, bool) {
            ++changes;
            if (TMenu* m = std::exchange(Menu, nullptr)) m->Items()->Clear();
            if (TAction* a = std::exchange(Action, nullptr)) delete a;
        }
    };
    const struct {
        const char* Name;
        bool Visible, FreeAction;
    } cases[] = {{"disabled, the menu cleared", false, false},
                 {"hidden, the menu cleared", true, false},
                 {"disabled, the action freed", false, true},
                 {"hidden, the action freed", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THandlers h; // outlives the menu, whose end is a change too
        TComponent owner;
        auto* action = new TAction(&owner);
        action->SetCaption(u"&Go");
        auto* menu = new TMainMenu(&owner);
        TMenuItem* file = NewItem(&owner, u"&File", menu->Items());
        TMenuItem* a = NewItem(&owner, u"", file);
        TMenuItem* b = NewItem(&owner, u"", file);
        a->SetAction(action);
        b->SetAction(action);
        if (c.FreeAction) h.Action = action;
        else h.Menu = menu;
        menu->OnChange = {&h, &THandlers::Change};
        if (c.Visible) action->SetVisible(false);
        else action->SetEnabled(false);
        EXPECT_EQ(h.changes, 0);
        EXPECT_EQ(menu->Items()->Count(), 1);
        EXPECT_EQ(c.Visible ? b->Visible() : b->Enabled(), false);
        menu->OnChange = {};
    }
}

// A top item's state, or an action given to it, marks its forms' bars for painting.
TEST(Menus, ATopItemsStateOrActionMarksTheBarForPainting) {
    const struct {
        const char* Name;
        int Change;
    } cases[] = {{"disabled", 0}, {"hidden", 1}, {"a disabled action given", 2}, {"a hidden action given", 3},
                 {"an action of another caption given", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TShownForm s;
        TMenuItem* file = NewItem(&s.Form, u"&File", s.Menu->Items());
        s.Form.SetMenu(s.Menu);
        auto* action = new TAction(&s.Form);
        action->SetCaption(c.Change == 4 ? u"&Other" : u"&File");
        action->SetEnabled(c.Change != 2);
        action->SetVisible(c.Change != 3);
        for (int i = 0; i < 5; ++i) Application()->ProcessMessages();
        TRect r;
        ASSERT_FALSE(GetUpdateRect(s.Form.Handle(), &r, false));
        switch (c.Change) {
        case 0: file->SetEnabled(false); break;
        case 1: file->SetVisible(false); break;
        default: file->SetAction(action); break;
        }
        EXPECT_TRUE(GetUpdateRect(s.Form.Handle(), &r, false));
        // the bar is in the frame: the client area, and the children painted with it, are not painted again
        EXPECT_TRUE(r.IsEmpty()) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
}

// An item that its own action's update took out of the menu does not run by the menu's key.
TEST(Menus, AShortCutDoesNotRunAnItemItsUpdateTookOut) {
    struct THandlers : TMenusHandlers {
        TMenuItem* Item = nullptr;
        void Update(TObject*) {
            if (TMenuItem* i = std::exchange(Item, nullptr)) i->Parent()->Remove(i);
        }
    } h;
    TComponent owner;
    auto* menu = new TMainMenu(&owner);
    TMenuItem* file = NewItem(&owner, u"&File", menu->Items());
    auto* action = new TAction(&owner);
    action->SetCaption(u"&Go");
    action->OnUpdate = TNotifyEvent(&h, &THandlers::Update);
    action->OnExecute = TNotifyEvent(&h, &TMenusHandlers::Execute);
    TMenuItem* go = NewItem(&owner, u"", file);
    go->SetAction(action);
    go->SetShortCut(scCtrl | 'G');
    h.Item = go;
    EXPECT_FALSE(menu->IsShortCut(scCtrl | 'G'));
    EXPECT_EQ(go->Parent(), nullptr);
    EXPECT_TRUE(h.log.empty());
    delete go;
}

// Three levels at the screen's right edge: once the windows went left they go on so, none over another.
TEST(Menus, SubItemsAtTheScreensRightEdgeGoOnLeftward) {
    const TRect area = Screen()->MonitorFromPoint(TPoint(0, 0)).WorkareaRect;
    TForm form(nullptr);
    form.SetBounds(area.Right - 150, area.Top + 10, 140, 300);
    form.Show();
    auto* menu = new TMainMenu(&form);
    TMenuItem* file = NewItem(&form, u"&File", menu->Items());
    TMenuItem* recent = NewItem(&form, u"&Recent", file);
    TMenuItem* more = NewItem(&form, u"&More", recent);
    NewItem(&form, u"&One", more);
    form.SetMenu(menu);
    const std::vector<TRect> rects = DroppedWindows(form, {u'R', u'M'});
    ASSERT_EQ(rects.size(), 3u);
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_TRUE(rects[j].Right <= rects[i].Left || rects[j].Left >= rects[i].Right) << i << " and " << j;
}

} // namespace

namespace {
struct TFreeForm : TObject {
    TForm* Form = nullptr;
    void Resize(TObject*) {
        if (TForm* f = std::exchange(Form, nullptr)) delete f;
    }
};
struct TFreeOnShowing : TPanel {
    using TPanel::TPanel;
    TForm** Form = nullptr;
    void WndProc(TMessage& m) override {
        TPanel::WndProc(m);
        if (m.Msg == CM_SHOWINGCHANGED && Form && *Form) delete std::exchange(*Form, nullptr);
    }
};
// a form with a bar and a panel that frees it on resize
TPanel* FormFreedByRealign(TFreeForm& h, TMainMenu& menu) {
    NewItem(nullptr, u"&File", menu.Items());
    auto* form = new TForm(nullptr);
    form->SetBounds(10, 10, 400, 300);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetAlign(alClient);
    panel->OnResize = TNotifyEvent(&h, &TFreeForm::Resize);
    form->SetMenu(&menu);
    h.Form = form;
    return panel;
}
} // namespace

// A form whose window is made with a menu that has items: making the bar's room realigns, and a panel's resize
// handler there frees the form. Showing it ends there.
TEST(Menus, AFormFreedByTheRealignOfItsBarAsItsWindowIsMadeIsNotUsedAfter) {
    TFreeForm h;
    TMainMenu menu;
    FormFreedByRealign(h, menu);
    h.Form->Show();
    EXPECT_EQ(h.Form, nullptr) << "nothing freed the form";
    delete std::exchange(h.Form, nullptr);
}

TEST(Menus, AFormFreedByItsBarsRealignWhenShownBySetVisibleIsNotUsedAfter) {
    TFreeForm h; TMainMenu menu;
    FormFreedByRealign(h, menu);
    h.Form->SetVisible(true);
    EXPECT_EQ(h.Form, nullptr);
    delete std::exchange(h.Form, nullptr);
}
TEST(Menus, AFormFreedByItsBarsRealignWhenShownModallyIsNotUsedAfter) {
    TFreeForm h; TMainMenu menu;
    FormFreedByRealign(h, menu);
    h.Form->ShowModal();
    EXPECT_EQ(h.Form, nullptr);
    delete std::exchange(h.Form, nullptr);
}
TEST(Menus, AFormFreedByItsBarsRealignAsAChildAsksForItsWindowIsNotUsedAfter) {
    TFreeForm h; TMainMenu menu;
    TPanel* panel = FormFreedByRealign(h, menu);
    panel->HandleNeeded();
    EXPECT_EQ(h.Form, nullptr);
    delete std::exchange(h.Form, nullptr);
}
TEST(Menus, AFormFreedByAChildsShowingIsNotUsedAfter) {
    TForm* form = new TForm(nullptr);
    form->SetBounds(10, 10, 400, 300);
    auto* p = new TFreeOnShowing(form);
    p->SetParent(form);
    p->Form = &form;
    form->Show();
    EXPECT_EQ(form, nullptr);
    delete form;
}
TEST(Menus, AnOuterFormFreedByAnInnerFormsBarIsNotUsedAfter) {
    TFreeForm h; TMainMenu menu;
    TPanel* panel = FormFreedByRealign(h, menu);
    auto* outer = new TForm(nullptr);
    outer->SetBounds(0, 0, 600, 500);
    h.Form = outer;
    TForm* in = static_cast<TForm*>(panel->Owner());
    outer->InsertComponent(in);
    in->SetParent(outer);
    auto* sib = new TPanel(outer);
    sib->SetParent(outer);
    in->SetVisible(true); // the outer form's window comes first, then its children's: the inner bar frees it
    if (h.Form) outer->Show();
    EXPECT_EQ(h.Form, nullptr);
    delete std::exchange(h.Form, nullptr);
}

namespace {
// Frees its victim on a resize, or, as a panel, once it has handled the message it waits for.
struct TFreeOnResize : TObject {
    TControl* Victim = nullptr;
    void Resize(TObject*) { delete std::exchange(Victim, nullptr); }
};
struct TFreeOnMessage : TPanel {
    using TPanel::TPanel;
    Cardinal Msg = 0;
    TControl* Victim = nullptr;
    void WndProc(TMessage& m) override {
        TPanel::WndProc(m);
        if (m.Msg == Msg && Victim) delete std::exchange(Victim, nullptr);
    }
};
} // namespace

// A shown form's window made anew (its border style changed) with the focus in an edit: as the new window is
// made, the bar's realign reaches a panel's resize handler, or the old windows' going a child's own handler,
// and that frees the form or the focused edit.
TEST(Menus, AControlFreedAsItsFormsWindowIsMadeAnewIsNotUsedAfter) {
    const struct {
        const char* Name;
        bool OnDestroy, FreeForm;
    } cases[] = {{"the form freed by the realign", false, true},
                 {"the focused edit freed by the realign", false, false},
                 {"the form freed as a child's window goes", true, true},
                 {"the focused edit freed as a child's window goes", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFreeOnResize h;
        TMainMenu menu;
        NewItem(nullptr, u"&File", menu.Items());
        auto* form = new TForm(nullptr);
        form->SetBounds(10, 10, 400, 300);
        auto* panel = new TFreeOnMessage(form);
        panel->SetParent(form);
        panel->SetAlign(alClient);
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        form->SetMenu(&menu);
        form->Show();
        edit->SetFocus();
        ASSERT_TRUE(edit->Focused());
        TControl* victim = c.FreeForm ? static_cast<TControl*>(form) : edit;
        if (c.OnDestroy) {
            panel->Msg = WM_DESTROY;
            panel->Victim = victim;
        } else {
            panel->OnResize = TNotifyEvent(&h, &TFreeOnResize::Resize);
            h.Victim = victim;
        }
        const TSurvival formAlive(form), editAlive(edit);
        form->SetBorderStyle(bsNone);
        EXPECT_FALSE(editAlive) << "nothing freed the edit";
        EXPECT_EQ(static_cast<bool>(formAlive), !c.FreeForm);
        if (formAlive) {
            EXPECT_TRUE(form->HandleAllocated());
            EXPECT_NE(FindControl(GetFocus()), static_cast<TWinControl*>(edit));
            delete form;
        }
    }
}

// A control with the focus leaves its form, for another shown form or for none, and a handler on the way frees
// the form it leaves (with the control, where the form owns it): the control's showing in the other form, or
// the left form's realign.
TEST(Menus, AFormFreedAsAFocusedControlLeavesItIsNotUsedAfter) {
    const struct {
        const char* Name;
        bool ToForm, OwnedByForm;
    } cases[] = {{"to another form, owned by nobody", true, false},
                 {"to another form, owned by the form", true, true},
                 {"to none, owned by nobody", false, false},
                 {"to none, owned by the form", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TForm other(nullptr);
        other.SetBounds(420, 10, 300, 300);
        other.Show();
        auto* form = new TForm(nullptr);
        form->SetBounds(10, 10, 400, 300);
        auto* moving = new TFreeOnMessage(c.OwnedByForm ? form : nullptr);
        moving->SetParent(form);
        moving->SetAlign(alTop);
        auto* rest = new TPanel(form);
        rest->SetParent(form);
        rest->SetAlign(alClient);
        form->Show();
        moving->SetFocus();
        ASSERT_TRUE(moving->Focused());
        TFreeOnResize h;
        if (c.ToForm) {
            moving->Msg = CM_SHOWINGCHANGED;
            moving->Victim = form;
        } else {
            rest->OnResize = TNotifyEvent(&h, &TFreeOnResize::Resize);
            h.Victim = form;
        }
        const TSurvival formAlive(form), movingAlive(moving);
        moving->SetParent(c.ToForm ? &other : nullptr);
        EXPECT_FALSE(formAlive) << "nothing freed the form";
        EXPECT_EQ(static_cast<bool>(movingAlive), !c.OwnedByForm);
        if (movingAlive) {
            EXPECT_EQ(moving->Parent(), c.ToForm ? &other : nullptr);
            delete moving;
        }
        if (formAlive) delete form;
    }
}

// A style that makes a control's window anew (a list box's, a button's): the control's showing in its new window
// reaches its own window procedure, which frees the form. The setter ends there.
TEST(Menus, AFormFreedAsAStyleMakesAControlsWindowAnewIsNotUsedAfter) {
    const struct {
        const char* Name;
        int Setter;
    } cases[] = {{"a list box's multiple selection", 0}, {"a list box's style", 1}, {"a button's style", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = new TForm(nullptr);
        form->SetBounds(10, 10, 400, 300);
        TWinControl* control = c.Setter == 2 ? static_cast<TWinControl*>(new TButton(form)) : new TListBox(form);
        control->SetParent(form);
        form->Show();
        ASSERT_TRUE(control->HandleAllocated());
        control->SetWindowProc([control, &form](TMessage& m) {
            control->WndProc(m);
            if (m.Msg == CM_SHOWINGCHANGED && form) delete std::exchange(form, nullptr);
        });
        switch (c.Setter) {
        case 0: static_cast<TListBox*>(control)->SetMultiSelect(true); break;
        case 1: static_cast<TListBox*>(control)->SetStyle(lbOwnerDrawFixed); break;
        default: static_cast<TButton*>(control)->SetStyle(bsCommandLink); break;
        }
        EXPECT_EQ(form, nullptr) << "nothing freed the form";
        delete form;
    }
}

namespace {
struct TControlFreer : TObject {
    TControl* Victim = nullptr;
    void Free(TObject*) { delete std::exchange(Victim, nullptr); }
};
} // namespace

// A label given a parent of another font: its new size reaches its OnResize, which frees it (or the new parent
// with it); the parent's other notifications then reach a freed label.
TEST(Menus, ALabelOrItsNewParentFreedByItsResizeAsItGetsAParentIsNotUsedAfter) {
    for (bool freeParent : {false, true}) {
        SCOPED_TRACE(freeParent ? "the new parent freed" : "the label freed");
        auto* form = new TForm(nullptr);
        form->SetBounds(10, 10, 400, 300);
        form->Font()->SetSize(30);
        form->Show();
        auto* label = new TLabel(freeParent ? form : nullptr);
        label->SetCaption(u"Hello");
        TControlFreer h;
        h.Victim = freeParent ? static_cast<TControl*>(form) : label;
        label->OnResize = TNotifyEvent(&h, &TControlFreer::Free);
        const TSurvival formAlive(form);
        label->SetParent(form);
        EXPECT_EQ(h.Victim, nullptr) << "nothing was freed";
        if (formAlive) delete form;
    }
}

// A panel leaves one form for another; the old form's realign reaches a sibling's OnResize, which frees the
// new parent: the panel must not be put into it.
TEST(Menus, ANewParentFreedByTheOldParentsRealignIsNotJoined) {
    auto* a = new TForm(nullptr);
    a->SetBounds(10, 10, 400, 300);
    auto* moving = new TPanel(nullptr);
    moving->SetParent(a);
    moving->SetAlign(alTop);
    auto* rest = new TPanel(a);
    rest->SetParent(a);
    rest->SetAlign(alClient);
    a->Show();
    auto* b = new TForm(nullptr);
    b->SetBounds(420, 10, 300, 300);
    b->Show();
    TControlFreer h;
    h.Victim = b;
    rest->OnResize = TNotifyEvent(&h, &TControlFreer::Free);
    moving->SetParent(b);
    EXPECT_EQ(h.Victim, nullptr) << "nothing freed the new parent";
    EXPECT_EQ(moving->Parent(), nullptr);
    delete moving;
    delete a;
}

// A form's Ctl3D changed: each editor that follows it makes its window anew, and the first one's showing in its
// new window frees the form; the notification must not go on to the second, freed editor.
TEST(Menus, AFormFreedAsItsChildrenFollowItsCtl3DIsNotUsedAfter) {
    auto* form = new TForm(nullptr);
    form->SetBounds(10, 10, 400, 300);
    TWinControl* first = nullptr;
    for (int i = 0; i < 2; ++i) {
        auto* e = new TSynEdit(form);
        e->SetParent(form);
        e->SetBounds(4, 4 + 100 * i, 300, 90);
        if (!first) first = e;
    }
    form->Show();
    ASSERT_TRUE(first->HandleAllocated());
    first->SetWindowProc([first, &form](TMessage& m) {
        first->WndProc(m);
        if (m.Msg == CM_SHOWINGCHANGED && form) delete std::exchange(form, nullptr);
    });
    form->SetCtl3D(false);
    EXPECT_EQ(form, nullptr) << "nothing freed the form";
    delete form;
}

namespace {
struct TFocusCounts : TObject {
    int Enters = 0, Exits = 0;
    void Enter(TObject*) { ++Enters; }
    void Exit(TObject*) { ++Exits; }
};
} // namespace

// A window made anew gives the focus back to the control that had it, without an
// OnExit or OnEnter; the form's border style, a list box's style and its multiple selection.
TEST(Menus, TheFocusComesBackWithoutEnterOrExitAfterAWindowIsMadeAnew) {
    for (int setter : {0, 1, 2}) {
        SCOPED_TRACE(setter);
        TForm form(nullptr);
        form.SetBounds(10, 10, 400, 300);
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->SetBounds(0, 0, 300, 200);
        auto* list = new TListBox(&form);
        list->SetParent(panel);
        list->Items()->Add(u"one");
        form.Show();
        list->SetFocus();
        ASSERT_TRUE(list->Focused());
        TFocusCounts counts;
        list->OnEnter = TNotifyEvent(&counts, &TFocusCounts::Enter);
        list->OnExit = TNotifyEvent(&counts, &TFocusCounts::Exit);
        const HWND old = list->Handle();
        if (setter == 0) form.SetBorderStyle(bsNone);
        else if (setter == 1) list->SetStyle(lbOwnerDrawFixed);
        else list->SetMultiSelect(true);
        EXPECT_TRUE(list->Focused());
        EXPECT_NE(list->Handle(), old);
        EXPECT_EQ(form.ActiveControl(), list);
        EXPECT_EQ(counts.Enters, 0);
        EXPECT_EQ(counts.Exits, 0);
    }
}

// A focused edit given another panel of its shown form is shown there; the focus goes
// to the form, the form's active control is forgotten.
TEST(Menus, AFocusedEditGivenAnotherPanelIsShownThere) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 400, 300);
    TPanel* panels[2];
    for (int i = 0; i < 2; ++i) {
        panels[i] = new TPanel(&form);
        panels[i]->SetParent(&form);
        panels[i]->SetBounds(0, 100 * i, 300, 90);
    }
    auto* edit = new TEdit(&form);
    edit->SetParent(panels[0]);
    form.Show();
    edit->SetFocus();
    ASSERT_TRUE(edit->Focused());
    edit->SetParent(panels[1]);
    EXPECT_EQ(edit->Parent(), panels[1]);
    EXPECT_TRUE(edit->HandleAllocated());
    EXPECT_TRUE(edit->Showing());
    EXPECT_EQ(FindControl(GetFocus()), static_cast<TWinControl*>(&form));
    EXPECT_EQ(form.ActiveControl(), nullptr);
    edit->SetFocus();
    EXPECT_TRUE(edit->Focused());
}
