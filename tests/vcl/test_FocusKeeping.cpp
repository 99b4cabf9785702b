// Where the focus goes when the control that has it goes away, hides or gets a new window, and forms placed
// inside other forms.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A form with an edit in a panel and an edit beside it.
struct FocusForm {
    TForm Form;
    TPanel* Panel;
    TEdit* Inner;
    TEdit* Outer;
    FocusForm() {
        Form.SetBounds(0, 0, 400, 300);
        Panel = new TPanel(&Form);
        Panel->SetParent(&Form);
        Panel->SetBounds(10, 10, 200, 100);
        Inner = new TEdit(&Form);
        Inner->SetParent(Panel);
        Inner->SetBounds(10, 10, 100, 23);
        Inner->SetTabStop(true);
        Outer = new TEdit(&Form);
        Outer->SetParent(&Form);
        Outer->SetBounds(10, 150, 100, 23);
        Outer->SetTabStop(true);
    }
};

} // namespace

// The form forgets a control that goes (itself or its container): no pointer to freed memory is left behind
// (the sanitizer build catches one), and the form has the focus.
TEST(FocusKeeping, DeletingTheFocusedControlOrItsContainer) {
    const std::function<void(FocusForm&)> deletions[] = {
        [](FocusForm& f) { delete f.Inner; },
        [](FocusForm& f) { delete f.Panel; },
    };
    for (size_t i = 0; i < std::size(deletions); ++i) {
        SCOPED_TRACE(i);
        FocusForm f;
        f.Form.Show();
        f.Inner->SetFocus();
        ASSERT_EQ(f.Form.ActiveControl(), f.Inner);
        deletions[i](f);
        EXPECT_EQ(f.Form.ActiveControl(), nullptr);
        EXPECT_EQ(GetFocus(), f.Form.Handle());
        // the form goes on: Tab takes the focus to the edit that is left
        SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        EXPECT_EQ(f.Form.ActiveControl(), f.Outer);
        EXPECT_EQ(GetFocus(), f.Outer->Handle());
    }
}

// A form that is not active remembers its focused control; deleting that control must not leave it there for
// when the form gets the focus again.
TEST(FocusKeeping, DeletingTheRememberedFocusOfAnotherForm) {
    FocusForm f;
    f.Form.Show();
    f.Inner->SetFocus();
    TForm other;
    auto* edit = new TEdit(&other);
    edit->SetParent(&other);
    other.Show();
    edit->SetFocus();
    ASSERT_EQ(f.Form.ActiveControl(), f.Inner);
    delete f.Panel;
    EXPECT_EQ(f.Form.ActiveControl(), nullptr);
    EXPECT_EQ(GetFocus(), edit->Handle()) << "the other form keeps its focus";
    f.Form.SetFocus();
    EXPECT_EQ(GetFocus(), f.Form.Handle());
}

// Hiding or disabling the control that has the focus, or a container that holds it, takes the focus off it:
// keys typed then do not reach an edit nobody sees or may use.
TEST(FocusKeeping, HidingTheFocusedControlOrItsContainer) {
    const std::function<void(FocusForm&)> changes[] = {
        [](FocusForm& f) { f.Inner->Hide(); },
        [](FocusForm& f) { f.Panel->Hide(); },
        [](FocusForm& f) { f.Inner->SetEnabled(false); },
        [](FocusForm& f) { f.Panel->SetEnabled(false); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        FocusForm f;
        f.Form.Show();
        f.Inner->SetFocus();
        changes[i](f);
        EXPECT_EQ(f.Form.ActiveControl(), nullptr);
        EXPECT_EQ(GetFocus(), f.Form.Handle());
        EXPECT_FALSE(f.Inner->Focused());
        SendMessage(GetFocus(), WM_CHAR, u'x', 0);
        EXPECT_EQ(f.Inner->Text(), u"");
    }
}

// A control that gets a new window (a border or scroll bars changed) keeps the focus it had.
TEST(FocusKeeping, ANewWindowKeepsTheFocus) {
    FocusForm f;
    auto* memo = new TMemo(&f.Form);
    memo->SetParent(&f.Form);
    memo->SetBounds(200, 150, 150, 80);
    f.Form.Show();
    const std::function<void()> changes[] = {
        [&] { f.Inner->RecreateWnd(); },
        [&] { f.Inner->SetBorderStyle(bsNone); },
        [&] { memo->SetScrollBars(ssVertical); },
    };
    TWinControl* focused[] = {f.Inner, f.Inner, memo};
    Integer enters = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&enters};
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        focused[i]->SetFocus();
        focused[i]->OnEnter = TNotifyEvent(&counter, &Counter::Hit);
        enters = 0;
        const HWND before = focused[i]->Handle();
        changes[i]();
        EXPECT_NE(focused[i]->Handle(), before) << "a new window";
        EXPECT_TRUE(focused[i]->Focused());
        EXPECT_EQ(f.Form.ActiveControl(), focused[i]);
        EXPECT_EQ(enters, 0) << "the control was not left";
        focused[i]->OnEnter = TNotifyEvent();
    }
}

// A form placed in a panel of another form is a child window there: it gets its window and its controls
// theirs, shows with its parent and its edit takes the focus and the keys.
TEST(FocusKeeping, AFormInsideAnotherForm) {
    FocusForm host;
    TForm embedded;
    embedded.SetBorderStyle(bsNone);
    auto* edit = new TEdit(&embedded);
    edit->SetParent(&embedded);
    edit->SetBounds(5, 5, 80, 23);
    embedded.SetParent(host.Panel);
    embedded.SetBounds(0, 40, 200, 60);
    embedded.Show();
    host.Form.Show();
    ASSERT_TRUE(embedded.HandleAllocated());
    EXPECT_EQ(GetParent(embedded.Handle()), host.Panel->Handle());
    EXPECT_EQ(GetParent(edit->Handle()), embedded.Handle());
    EXPECT_TRUE(embedded.Showing());
    EXPECT_TRUE(edit->Showing());
    EXPECT_EQ(edit->ClientOrigin().Y, host.Panel->ClientOrigin().Y + 40 + 5 + edit->NonClientMargins().Top);
    edit->SetFocus();
    EXPECT_EQ(GetFocus(), edit->Handle());
    SendMessage(GetFocus(), WM_CHAR, u'a', 0);
    EXPECT_EQ(edit->Text(), u"a");
    // hidden with its parent
    host.Panel->Hide();
    EXPECT_FALSE(embedded.Showing());
    EXPECT_FALSE(edit->Focused());
    host.Panel->Show();
    // taken out again, it is a top-level window of its own
    embedded.SetParent(nullptr);
    EXPECT_EQ(GetParent(embedded.Handle()), HWND(0));
}

namespace {

// An exit or enter handler that runs what a test gives it (freeing the control, its panel or its form) and counts.
struct TFocusHandler {
    std::function<void()> Run;
    Integer Calls = 0;
    void Hit(TObject*) {
        ++Calls;
        if (Run) Run();
    }
};

} // namespace

// The focus leaves through the window system (it is set on another form's window) and the handler of the exit
// frees the edit it leaves, its panel or its whole form: the leaving goes on only through what still lives.
TEST(FocusKeeping, AnExitThatFreesWhatItLeavesWhenTheWindowSystemMovesTheFocus) {
    TForm other;
    other.SetBounds(420, 0, 200, 100);
    auto* there = new TEdit(&other);
    there->SetParent(&other);
    other.Show();
    const char* frees[] = {"edit", "panel", "form"};
    for (const char* what : frees) {
        SCOPED_TRACE(what);
        auto* f = new FocusForm;
        f->Form.Show();
        f->Inner->SetFocus();
        TFocusHandler innerExit, panelExit, entered;
        f->Panel->OnExit = TNotifyEvent(&panelExit, &TFocusHandler::Hit);
        f->Inner->OnExit = TNotifyEvent(&innerExit, &TFocusHandler::Hit);
        there->OnEnter = TNotifyEvent(&entered, &TFocusHandler::Hit);
        const std::string w = what;
        innerExit.Run = [&] {
            if (w == "edit") delete f->Inner;
            if (w == "panel") delete f->Panel;
            if (w == "form") {
                delete f;
                f = nullptr;
            }
        };
        ::SetFocus(there->Handle());
        EXPECT_EQ(innerExit.Calls, 1);
        EXPECT_EQ(panelExit.Calls, w == "edit" ? 1 : 0) << "the panel is left while it lives";
        EXPECT_EQ(entered.Calls, 1);
        EXPECT_EQ(GetFocus(), there->Handle());
        there->OnEnter = TNotifyEvent();
        delete f;
    }
}

// The form moves the focus to its other edit and the handler of the first edit's exit frees the whole form:
// nothing of the form is touched afterwards.
TEST(FocusKeeping, AnExitThatFreesTheWholeFormWhileTheFormMovesTheFocus) {
    const char* ways[] = {"SetFocus", "Tab"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        auto* f = new FocusForm;
        f->Form.Show();
        f->Inner->SetFocus();
        TFocusHandler exited;
        exited.Run = [&] {
            delete f;
            f = nullptr;
        };
        f->Inner->OnExit = TNotifyEvent(&exited, &TFocusHandler::Hit);
        if (std::string(way) == "SetFocus") f->Outer->SetFocus();
        else SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        EXPECT_EQ(exited.Calls, 1);
        EXPECT_EQ(f, nullptr);
    }
}

// The handler of the first edit's exit frees the edit the focus was going to, beside the left panel or with it
// in a box, moved by the form or by the window system: the leaving stops, nothing freed is touched, and a move
// by the form leaves the focus where it was.
TEST(FocusKeeping, AnExitThatFreesTheWindowTheFocusGoesTo) {
    for (bool boxed : {false, true}) {
        for (bool bySystem : {false, true}) {
            SCOPED_TRACE(std::to_string(boxed) + std::to_string(bySystem));
            FocusForm f;
            if (boxed) {
                auto* box = new TPanel(&f.Form);
                box->SetParent(&f.Form);
                box->SetBounds(0, 0, 380, 280);
                f.Panel->SetParent(box);
                f.Outer->SetParent(box);
            }
            f.Form.Show();
            f.Inner->SetFocus();
            TFocusHandler exited;
            exited.Run = [&] {
                delete f.Outer;
                f.Outer = nullptr;
            };
            f.Inner->OnExit = TNotifyEvent(&exited, &TFocusHandler::Hit);
            if (bySystem) ::SetFocus(f.Outer->Handle());
            else f.Outer->SetFocus();
            EXPECT_EQ(exited.Calls, 1);
            EXPECT_EQ(f.Outer, nullptr);
            if (!bySystem) EXPECT_EQ(GetFocus(), f.Inner->Handle());
        }
    }
}

// The window system moved the focus to an edit that the left edit's exit handler frees: the focus is then where
// that freeing put it (the form), so the containers of the left edit are left too, each once, and entered again
// only when the focus comes back.
TEST(FocusKeeping, AnExitThatFreesTheWindowTheFocusWentToStillLeavesTheContainers) {
    for (bool boxed : {false, true}) {
        SCOPED_TRACE(boxed);
        FocusForm f;
        TPanel* box = nullptr;
        if (boxed) {
            box = new TPanel(&f.Form);
            box->SetParent(&f.Form);
            box->SetBounds(0, 0, 380, 280);
            f.Panel->SetParent(box);
            f.Outer->SetParent(box);
        }
        f.Form.Show();
        f.Inner->SetFocus();
        TFocusHandler exited, panelExit, panelEnter, boxExit;
        exited.Run = [&] {
            delete f.Outer;
            f.Outer = nullptr;
        };
        f.Inner->OnExit = TNotifyEvent(&exited, &TFocusHandler::Hit);
        f.Panel->OnExit = TNotifyEvent(&panelExit, &TFocusHandler::Hit);
        f.Panel->OnEnter = TNotifyEvent(&panelEnter, &TFocusHandler::Hit);
        if (box) box->OnExit = TNotifyEvent(&boxExit, &TFocusHandler::Hit);
        ::SetFocus(f.Outer->Handle());
        ASSERT_EQ(f.Outer, nullptr);
        ASSERT_EQ(GetFocus(), f.Form.Handle());
        EXPECT_EQ(exited.Calls, 1);
        EXPECT_EQ(panelExit.Calls, 1);
        EXPECT_EQ(boxExit.Calls, boxed ? 1 : 0);
        exited.Run = nullptr;
        f.Inner->SetFocus();
        EXPECT_EQ(panelEnter.Calls, 1);
        EXPECT_EQ(panelExit.Calls, 1);
    }
}

namespace {

// Notes the enters and exits of the windows it is given, by name.
struct TFocusLog {
    std::vector<std::string> Seen;
    std::map<const TObject*, std::string> Names;
    std::function<void(const std::string&)> OnEntered;
    void Watch(TWinControl* c, const std::string& name) {
        Names[c] = name;
        c->OnEnter = TNotifyEvent(this, &TFocusLog::Enter);
        c->OnExit = TNotifyEvent(this, &TFocusLog::Exit);
    }
    void Enter(TObject* sender) {
        Seen.push_back(Names[sender] + " enter");
        if (OnEntered) OnEntered(Names[sender]);
    }
    void Exit(TObject* sender) { Seen.push_back(Names[sender] + " exit"); }
};

} // namespace

// The focus comes to an edit in a panel (perhaps in a box inside the panel), and the panel's enter handler moves
// it on: back where it came from, or to another edit beside the first. The windows the focus passed are neither
// entered afterwards nor left (they never had the focus for their handlers), a box the focus stays in is entered
// once, before the edit in it, the focus stays where the handler put it, and the next visit enters as usual.
TEST(FocusKeeping, AnEnterHandlerThatMovesTheFocusOnLeavesTheWindowsInsideUnentered) {
    using TSeen = std::vector<std::string>;
    const struct {
        const char* Name;
        bool Boxed, ToSecond;
        TSeen Moved, Left, Again;
    } cases[] = {
        {"back", false, false, {"outer exit", "panel enter", "panel exit", "outer enter"}, {},
         {"outer exit", "panel enter", "inner enter"}},
        {"to the second edit", false, true, {"outer exit", "panel enter", "second enter"},
         {"second exit", "panel exit", "outer enter"}, {"outer exit", "panel enter", "inner enter"}},
        {"back, boxed", true, false, {"outer exit", "panel enter", "panel exit", "outer enter"}, {},
         {"outer exit", "panel enter", "box enter", "inner enter"}},
        {"to the second edit in the box", true, true, {"outer exit", "panel enter", "box enter", "second enter"},
         {"second exit", "box exit", "panel exit", "outer enter"},
         {"outer exit", "panel enter", "box enter", "inner enter"}},
    };
    for (const auto& c : cases) {
        for (const bool bySystem : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (bySystem ? ", by the system" : ""));
            FocusForm f;
            TWinControl* home = f.Panel;
            if (c.Boxed) {
                home = new TPanel(&f.Form);
                home->SetParent(f.Panel);
                home->SetBounds(5, 5, 190, 90);
                f.Inner->SetParent(home);
            }
            auto* second = new TEdit(&f.Form);
            second->SetParent(home);
            second->SetBounds(10, 50, 100, 23);
            f.Form.Show();
            f.Outer->SetFocus();
            TFocusLog log;
            log.Watch(f.Panel, "panel");
            if (c.Boxed) log.Watch(home, "box");
            log.Watch(f.Inner, "inner");
            log.Watch(second, "second");
            log.Watch(f.Outer, "outer");
            bool moved = false;
            log.OnEntered = [&](const std::string& name) {
                if (name != "panel" || moved) return;
                moved = true;
                if (c.ToSecond) second->SetFocus();
                else f.Outer->SetFocus();
            };
            if (bySystem) ::SetFocus(f.Inner->Handle());
            else f.Inner->SetFocus();
            EXPECT_EQ(log.Seen, c.Moved);
            EXPECT_EQ(GetFocus(), (c.ToSecond ? static_cast<TWinControl*>(second) : f.Outer)->Handle());
            if (c.ToSecond) {
                log.Seen.clear();
                f.Outer->SetFocus();
                EXPECT_EQ(log.Seen, c.Left);
            }
            log.Seen.clear();
            f.Inner->SetFocus();
            EXPECT_EQ(log.Seen, c.Again);
        }
    }
}
