#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "platform/rtl/Interaction.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A small dialog: a label, an edit and two buttons.
class TNameDialog : public TForm {
    QX_CLASS(TNameDialog, TForm)
public:
    TLabel* Prompt;
    TEdit* NameEdit;
    TButton* OkButton;
    TButton* CancelButton;
    explicit TNameDialog(TComponent* owner = nullptr) : TForm(owner) {
        SetName(u"NameDialog");
        SetCaption(u"Nový účet");
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        SetClientSize(280, 110);
        Prompt = new TLabel(this);
        Prompt->SetName(u"Prompt");
        Prompt->SetParent(this);
        Prompt->SetBounds(12, 12, 200, 17);
        Prompt->SetCaption(u"&Názov účtu:");
        NameEdit = new TEdit(this);
        NameEdit->SetName(u"NameEdit");
        NameEdit->SetParent(this);
        NameEdit->SetBounds(12, 34, 256, 23);
        OkButton = new TButton(this);
        OkButton->SetName(u"OkButton");
        OkButton->SetParent(this);
        OkButton->SetCaption(u"OK");
        OkButton->SetBounds(112, 74, 75, 25);
        OkButton->SetModalResult(mrOk);
        OkButton->SetDefault(true);
        CancelButton = new TButton(this);
        CancelButton->SetName(u"CancelButton");
        CancelButton->SetParent(this);
        CancelButton->SetCaption(u"Zrušiť");
        CancelButton->SetBounds(193, 74, 75, 25);
        CancelButton->SetModalResult(mrCancel);
        CancelButton->SetCancel(true);
    }
};

struct ScriptGuard {
    ~ScriptGuard() {
        SetFormScript(nullptr);
        SetInteractionScript(nullptr);
        SetConsoleInteraction(false);
    }
};

} // namespace

TEST(Forms, AModalFormAnsweredByAScript) {
    ScriptGuard guard;
    TFormScript script;
    script.Type(u"NameEdit", u"Bežný účet").Click(u"OkButton");
    SetFormScript(&script);
    TNameDialog dlg;
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(dlg.NameEdit->Text(), u"Bežný účet");
    EXPECT_FALSE(dlg.Visible());
    EXPECT_EQ(script.Shown(), std::vector<String>{u"Nový účet (TNameDialog)"});
    // Keys: Backspace edits, Enter clicks the default button.
    script.Type(u"NameEdit", u"x").Key(VK_BACK).Type(u"NameEdit", u"!").Key(VK_RETURN);
    SetFormScript(&script);
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(dlg.NameEdit->Text(), u"Bežný účet!");
    // Escape clicks the cancel button; a closed form answers mrCancel.
    script.Key(VK_ESCAPE);
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    script.CloseWith(mrAbort);
    EXPECT_EQ(dlg.ShowModal(), mrAbort);
    // A script without steps for the form refuses it; the form is hidden again.
    EXPECT_THROW(dlg.ShowModal(), ENonInteractive);
    EXPECT_FALSE(dlg.Visible());
    // A disabled button cannot be clicked.
    dlg.OkButton->SetEnabled(false);
    script.Click(u"OkButton");
    EXPECT_THROW(dlg.ShowModal(), EInvalidOperation);
    script.Click(u"NoSuchButton");
    EXPECT_THROW(dlg.ShowModal(), EInvalidOperation);
    EXPECT_EQ(Application()->ModalLevel(), 0);
}

// Whoever answers a modal form, the window and the control that had the focus have it again afterwards, so that
// leaving that control runs its exit.
TEST(Forms, AModalFormGivesTheFocusBack) {
    ScriptGuard guard;
    TForm main;
    main.SetBounds(0, 0, 300, 200);
    auto* first = new TEdit(&main);
    first->SetParent(&main);
    first->SetBounds(10, 10, 100, 23);
    auto* second = new TEdit(&main);
    second->SetParent(&main);
    second->SetBounds(10, 40, 100, 23);
    Integer exits = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&exits};
    first->OnExit = TNotifyEvent(&counter, &Counter::Hit);
    main.Show();
    TNameDialog dlg;
    TFormScript script;
    TInteractionScript answers;
    const std::function<void()> ways[] = {
        [&] {
            script.Type(u"NameEdit", u"C:\\Doklady").Click(u"OkButton");
            SetFormScript(&script);
            EXPECT_EQ(dlg.ShowModal(), mrOk);
            SetFormScript(nullptr);
        },
        [&] {
            answers.Answer(mrOk);
            SetInteractionScript(&answers);
            EXPECT_EQ(dlg.ShowModal(), mrOk);
            SetInteractionScript(nullptr);
        },
        [&] { EXPECT_THROW(dlg.ShowModal(), ENonInteractive); },
    };
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(i);
        first->SetFocus();
        const HWND active = GetActiveWindow();
        ways[i]();
        EXPECT_EQ(GetActiveWindow(), active);
        EXPECT_EQ(GetFocus(), first->Handle());
        exits = 0;
        SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(GetFocus(), second->Handle());
    }
}

// A modal form shown from a button of another modal form and answered with Enter gives the focus back to that
// button: Escape then presses the first form's cancel button.
TEST(Forms, AModalFormFromAModalFormGivesTheFocusBack) {
    ScriptGuard guard;
    TNameDialog first, second;
    auto* more = new TButton(&first);
    more->SetName(u"MoreButton");
    more->SetParent(&first);
    more->SetBounds(12, 74, 75, 25);
    more->SetTabStop(true);
    TModalResult secondResult = 0;
    HWND focusAfter = 0;
    struct Opener {
        TNameDialog* Second;
        TModalResult* Result;
        HWND* FocusAfter;
        void Open(TObject*) {
            *Result = Second->ShowModal();
            *FocusAfter = GetFocus();
        }
    } opener{&second, &secondResult, &focusAfter};
    more->OnClick = TNotifyEvent(&opener, &Opener::Open);
    TFormScript script;
    script.Click(u"MoreButton").Key(VK_RETURN).Key(VK_ESCAPE);
    SetFormScript(&script);
    EXPECT_EQ(first.ShowModal(), mrCancel);
    EXPECT_EQ(secondResult, mrOk);
    EXPECT_EQ(focusAfter, more->Handle());
    EXPECT_EQ(first.ActiveControl(), more);
    EXPECT_EQ(script.Shown(), (std::vector<String>{u"Nový účet (TNameDialog)", u"Nový účet (TNameDialog)"}));
}

TEST(Forms, TheDriversQuestionsAndNobody) {
    ScriptGuard guard;
    TNameDialog dlg;
    // Without anybody to answer, the form is refused.
    EXPECT_THROW(dlg.ShowModal(), ENonInteractive);
    // The interaction script answers a form as it answers the driver's dialogs: with a modal result.
    TInteractionScript answers;
    answers.Answer(mrYes);
    SetInteractionScript(&answers);
    EXPECT_EQ(dlg.ShowModal(), mrYes);
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].Caption, u"NameDialog");
    EXPECT_EQ(answers.Questions()[0].Text, u"TNameDialog");
    EXPECT_EQ(answers.Questions()[0].Kind, TInteractionKind::ikModalDialog);
}

TEST(Forms, PositionsMonitorsAndWorkAreas) {
    TNameDialog dlg;
    dlg.SetBounds(0, 0, 200, 100);
    TRect wa = Screen()->WorkAreaRect();
    EXPECT_EQ(wa, TRect(0, 0, 1920, 1040));
    TMonitor second;
    second.BoundsRect = TRect(1920, 0, 3200, 1024);
    second.WorkareaRect = TRect(1920, 0, 3200, 1000);
    std::vector<TMonitor> mons{Screen()->PrimaryMonitor(), second};
    Screen()->SetMonitors(mons);
    EXPECT_EQ(Screen()->MonitorCount(), 2);
    EXPECT_EQ(Screen()->MonitorFromPoint(Point(2000, 10)).MonitorNum, 1);
    EXPECT_EQ(Screen()->MonitorFromPoint(Point(5000, 10)).MonitorNum, 1); // the nearest
    EXPECT_EQ(Screen()->DesktopRect(), TRect(0, 0, 3200, 1080));
    dlg.SetLeft(2500);
    EXPECT_EQ(&Screen()->MonitorFromWindow(&dlg), &Screen()->Monitors(1));
    TFormScript script;
    script.CloseWith(mrOk);
    SetFormScript(&script);
    dlg.ShowModal();
    SetFormScript(nullptr);
    // Centred on its own monitor's work area.
    EXPECT_EQ(dlg.Left(), 1920 + (1280 - 200) / 2);
    EXPECT_EQ(dlg.Top(), (1000 - 100) / 2);
    Screen()->SetMonitors({Screen()->PrimaryMonitor()});
    EXPECT_THROW(Screen()->SetMonitors({}), EArgumentException);
}

TEST(Forms, AFormShownToAPersonAtTheTerminal) {
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child: a person at a terminal answers the dialog.
        SetConsoleInteraction(true);
        TNameDialog dlg;
        TModalResult r = dlg.ShowModal();
        std::fprintf(stderr, "\nRESULT %d %s\n", int(r), ToUtf8(dlg.NameEdit->Text()).c_str());
        std::fflush(stderr);
        ::_exit(0);
    }
    std::string out;
    auto readUntil = [&](const std::string& what) {
        char buf[512];
        for (int i = 0; i < 200 && out.find(what) == std::string::npos; ++i) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        return out.find(what) != std::string::npos;
    };
    ASSERT_TRUE(readUntil("cancel: "));
    EXPECT_NE(out.find("== Nový účet =="), std::string::npos);
    EXPECT_NE(out.find("Názov účtu:"), std::string::npos); // the label without its "&"
    EXPECT_NE(out.find("1) []"), std::string::npos);       // the edit
    EXPECT_NE(out.find("2) <OK>"), std::string::npos);
    EXPECT_NE(out.find("3) <Zrušiť>"), std::string::npos);
    const char* answer1 = "1=Sporenie\n";
    ASSERT_EQ(::write(master, answer1, std::strlen(answer1)), ssize_t(std::strlen(answer1)));
    out.clear();
    ASSERT_TRUE(readUntil("cancel: "));
    EXPECT_NE(out.find("1) [Sporenie]"), std::string::npos);
    const char* answer2 = "2\n";
    ASSERT_EQ(::write(master, answer2, 2), 2);
    EXPECT_TRUE(readUntil("RESULT")) << out;
    readUntil("Sporenie\n");
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_NE(out.find("RESULT 1 Sporenie"), std::string::npos) << out;
}

TEST(Forms, PictureOfASmallForm) {
    TNameDialog dlg;
    dlg.NameEdit->SetText(u"Bežný účet");
    auto pic = ControlPicture(&dlg);
    ASSERT_EQ(pic->Width(), dlg.Width());
    // The caption bar, the edit's white inside and the button face are where they belong.
    TRect m = dlg.NonClientMargins();
    TColor cap = ColorToRGB(clInactiveCaption); // a form that is not shown is not active
    uint32_t capPixel = 0xFF000000u | (uint32_t(GetRValue(cap)) << 16) | (uint32_t(GetGValue(cap)) << 8) | GetBValue(cap);
    EXPECT_EQ(pic->PixelValue(m.Left + 60, m.Left + 5), capPixel);
    TPoint e = dlg.NameEdit->BoundsRect().TopLeft() + Point(m.Left, m.Top);
    EXPECT_EQ(pic->PixelValue(e.X + 250, e.Y + 10), 0xFFFFFFFFu);
    TPoint b = dlg.CancelButton->BoundsRect().TopLeft() + Point(m.Left, m.Top);
    EXPECT_EQ(pic->PixelValue(b.X + 4, b.Y + 20), 0xFFF0F0F0u);
    std::string file = ::testing::TempDir() + "name-dialog.png";
    pic->SaveToPNGFile(FromUtf8(file));
    EXPECT_TRUE(std::filesystem::exists(file));
    if (const char* dir = std::getenv("KB_PICTURE_DIR")) pic->SaveToPNGFile(FromUtf8(std::string(dir) + "/name-dialog.png"));
}

namespace {

class TChoiceDialog : public TForm {
    QX_CLASS(TChoiceDialog, TForm)
public:
    TListBox* Accounts;
    TCheckBox* Remember;
    explicit TChoiceDialog(TComponent* owner = nullptr) : TForm(owner) {
        SetCaption(u"Výber účtu");
        SetBorderStyle(bsDialog);
        SetClientSize(240, 160);
        Accounts = new TListBox(this);
        Accounts->SetName(u"Accounts");
        Accounts->SetParent(this);
        Accounts->SetBounds(8, 8, 224, 90);
        for (const char16_t* a : {u"Bežný účet", u"Sporiaci účet", u"Termínovaný vklad"}) Accounts->Items()->Add(a);
        Remember = new TCheckBox(this);
        Remember->SetName(u"Remember");
        Remember->SetParent(this);
        Remember->SetCaption(u"Zapamätať si");
        Remember->SetBounds(8, 104, 150, 17);
        auto* ok = new TButton(this);
        ok->SetName(u"Ok");
        ok->SetParent(this);
        ok->SetCaption(u"OK");
        ok->SetModalResult(mrOk);
        ok->SetBounds(157, 128, 75, 25);
    }
};

} // namespace

TEST(Forms, ListsAndCheckBoxesAtTheTerminalAndByScript) {
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SetConsoleInteraction(true);
        TChoiceDialog dlg;
        TModalResult r = dlg.ShowModal();
        std::fprintf(stderr, "\nRESULT %d %d %d\n", int(r), int(dlg.Accounts->ItemIndex()), dlg.Remember->Checked() ? 1 : 0);
        std::fflush(stderr);
        ::_exit(0);
    }
    std::string out;
    auto readUntil = [&](const std::string& what) {
        char buf[512];
        for (int i = 0; i < 200 && out.find(what) == std::string::npos; ++i) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        return out.find(what) != std::string::npos;
    };
    ASSERT_TRUE(readUntil("cancel: "));
    EXPECT_NE(out.find("1) list:"), std::string::npos);
    EXPECT_NE(out.find("2. Sporiaci účet"), std::string::npos);
    EXPECT_NE(out.find("2) [ ] Zapamätať si"), std::string::npos);
    for (const char* answer : {"1=2\n", "2\n"}) {
        ASSERT_EQ(::write(master, answer, std::strlen(answer)), ssize_t(std::strlen(answer)));
        out.clear();
        ASSERT_TRUE(readUntil("cancel: "));
    }
    EXPECT_NE(out.find("* 2. Sporiaci účet"), std::string::npos);
    EXPECT_NE(out.find("2) [x]"), std::string::npos);
    ASSERT_EQ(::write(master, "3\n", 2), 2);
    EXPECT_TRUE(readUntil("RESULT"));
    readUntil("\n");
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_NE(out.find("RESULT 1 1 1"), std::string::npos) << out;

    // The same by a form script: arrows move in the list, a click toggles the check box.
    ScriptGuard guard;
    TFormScript script;
    script.Click(u"Remember").Type(u"Accounts", u"").Key(VK_DOWN).Key(VK_DOWN).Click(u"Ok");
    SetFormScript(&script);
    TChoiceDialog dlg;
    dlg.Accounts->SetItemIndex(0);
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(dlg.Accounts->ItemIndex(), 2);
    EXPECT_TRUE(dlg.Remember->Checked());
    auto pic = ControlPicture(&dlg);
    if (const char* dir = std::getenv("KB_PICTURE_DIR")) pic->SaveToPNGFile(FromUtf8(std::string(dir) + "/choice-dialog.png"));
}

namespace modalfreeing {

struct TFormFreer {
    TCustomForm* Victim = nullptr;
    void Free() { delete std::exchange(Victim, nullptr); }
    void Notify(TObject*) { Free(); }
    void Query(TObject*, bool&) { Free(); }
    void Closing(TObject*, TCloseAction&) { Free(); }
    void Constrained(TObject*, Integer&, Integer&, Integer&, Integer&) { Free(); }
};

} // namespace modalfreeing

// A modal form freed by one of its own handlers (its placing on the screen, its showing, a button, the typing,
// the close it is asked for) ends its loop without an answer, and the next modal form runs as usual.
TEST(Forms, AModalFormFreedByItsOwnHandlerEndsWithoutAnAnswer) {
    using namespace modalfreeing;
    ScriptGuard guard;
    const struct {
        const char* Name;
        std::function<void(TNameDialog&, TFormFreer&)> Set;
        std::function<void(TFormScript&)> Steps;
    } cases[] = {
        {"placed in the middle of the screen",
         [](TNameDialog& d, TFormFreer& f) {
             d.SetPosition(poScreenCenter);
             d.OnConstrainedResize = TConstrainedResizeEvent(&f, &TFormFreer::Constrained);
         },
         [](TFormScript&) {}},
        {"shown", [](TNameDialog& d, TFormFreer& f) { d.OnShow = TNotifyEvent(&f, &TFormFreer::Notify); },
         [](TFormScript&) {}},
        {"clicked", [](TNameDialog& d, TFormFreer& f) { d.OkButton->OnClick = TNotifyEvent(&f, &TFormFreer::Notify); },
         [](TFormScript& s) { s.Click(u"OkButton"); }},
        {"typed", [](TNameDialog& d, TFormFreer& f) { d.NameEdit->OnChange = TNotifyEvent(&f, &TFormFreer::Notify); },
         [](TFormScript& s) { s.Type(u"NameEdit", u"abc"); }},
        {"asked to close", [](TNameDialog& d, TFormFreer& f) { d.OnCloseQuery = TCloseQueryEvent(&f, &TFormFreer::Query); },
         [](TFormScript& s) { s.Click(u"OkButton"); }},
        {"closed", [](TNameDialog& d, TFormFreer& f) { d.OnClose = TCloseEvent(&f, &TFormFreer::Closing); },
         [](TFormScript& s) { s.CloseWith(mrOk); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormScript script;
        c.Steps(script);
        SetFormScript(&script);
        auto* dlg = new TNameDialog();
        TFormFreer freer{dlg};
        c.Set(*dlg, freer);
        EXPECT_EQ(dlg->ShowModal(), mrCancel);
        EXPECT_EQ(freer.Victim, nullptr);
        EXPECT_EQ(Application()->ModalLevel(), 0);
        // the next one is answered
        TNameDialog next;
        script.Click(u"OkButton");
        EXPECT_EQ(next.ShowModal(), mrOk);
        EXPECT_EQ(script.PendingSteps(), 0u);
    }
}

// A form shown while another is active deactivates that one first, whose OnDeactivate may free the form being
// shown (a dialog it owns): the showing goes no further, a modal one without an answer.
TEST(Forms, AFormFreedByTheDeactivatedOwnersHandlerAsItShowsGoesNoFurther) {
    using namespace modalfreeing;
    ScriptGuard guard;
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "shown modally" : "shown");
        TFormScript script;
        SetFormScript(&script);
        auto* owner = new TForm(nullptr);
        owner->Show();
        ASSERT_TRUE(owner->Active());
        auto* dlg = new TNameDialog(owner);
        const TSurvival dlgAlive(dlg);
        TFormFreer freer{owner};
        owner->OnDeactivate = TNotifyEvent(&freer, &TFormFreer::Notify);
        if (modal) EXPECT_EQ(dlg->ShowModal(), mrCancel);
        else dlg->Show();
        EXPECT_EQ(freer.Victim, nullptr);
        EXPECT_FALSE(dlgAlive);
        EXPECT_EQ(Application()->ModalLevel(), 0);
    }
}

// A key the focused control leaves to its form (Enter, with no default button) is offered to each control in turn:
// one's handler, as it is offered, may free a later one, the control the key came to, or the form. Nothing freed
// is offered the key or goes on with it.
TEST(Forms, AControlsHandlerAsTheFormOffersItTheDialogKeyMayFreeControlsOrTheForm) {
    for (const char* victimName : {"a later control", "the control the key came to", "the form"}) {
        SCOPED_TRACE(victimName);
        auto* form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 200);
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 200, 23);
        auto* first = new TButton(form);
        first->SetParent(form);
        first->SetBounds(10, 50, 75, 25);
        auto* later = new TButton(form);
        later->SetParent(form);
        later->SetBounds(100, 50, 75, 25);
        const std::string name = victimName;
        TObject* victim = name == "a later control" ? static_cast<TObject*>(later)
                          : name == "the form"      ? static_cast<TObject*>(form)
                                                    : static_cast<TObject*>(edit);
        const TSurvival formAlive(form);
        first->SetWindowProc([first, &victim](TMessage& m) {
            // freeing the form frees this procedure too: only what is copied out is used after it
            TButton* const self = first;
            TObject** const freed = &victim;
            if (m.Msg == CM_DIALOGKEY && *freed) {
                const TSurvival alive(self);
                delete std::exchange(*freed, nullptr);
                if (!alive) return;
            }
            self->WndProc(m);
        });
        form->Show();
        edit->SetFocus();
        SendMessage(edit->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(victim, nullptr);
        if (formAlive) delete form;
    }
}

// A modal form whose OnClose answers caFree goes once its showing is over and the messages waiting then are
// handled: the caller reads its answer first, may free it itself before, or show it again (whose close decides
// anew; the release of the first close does not free the form while it shows).
TEST(Forms, AModalFormClosedWithCaFreeIsReleasedAfterItsShowing) {
    ScriptGuard guard;
    struct TCloser {
        TCloseAction Action = caFree;
        void Closing(TObject*, TCloseAction& AAction) { AAction = Action; }
    };
    enum TThen { tNothing, tFreedByCaller, tShownAgain };
    const struct {
        const char* Name;
        TCloseAction First;
        TThen Then;
        TCloseAction Again;
        bool Gone;
    } cases[] = {
        {"released", caFree, tNothing, caNone, true},
        {"hidden only", caHide, tNothing, caNone, false},
        {"freed by its caller first", caFree, tFreedByCaller, caNone, true},
        {"shown again and hidden", caFree, tShownAgain, caHide, false},
        {"shown again and released", caFree, tShownAgain, caFree, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormScript script;
        script.CloseWith(mrOk);
        SetFormScript(&script);
        auto* dlg = new TNameDialog();
        TCloser closer{c.First};
        dlg->OnClose = TCloseEvent(&closer, &TCloser::Closing);
        const TSurvival alive(dlg);
        EXPECT_EQ(dlg->ShowModal(), mrOk);
        ASSERT_TRUE(alive);
        EXPECT_FALSE(dlg->Visible());
        if (c.Then == tFreedByCaller) delete dlg;
        if (c.Then == tShownAgain) {
            closer.Action = c.Again;
            script.CloseWith(mrYes);
            EXPECT_EQ(dlg->ShowModal(), mrYes);
            ASSERT_TRUE(alive);
        }
        Application()->ProcessMessages();
        EXPECT_EQ(!alive, c.Gone);
        if (alive) delete dlg;
        EXPECT_EQ(Application()->ModalLevel(), 0);
    }
}

// Closes the shown form, modally (its script answers) or not, with an OnClose that answers caFree: its release
// is then on its way.
static void CloseWithCaFree(TCustomForm* AForm, bool AModal) {
    static struct TCloser {
        void Closing(TObject*, TCloseAction& AAction) { AAction = caFree; }
    } closer;
    AForm->OnClose = TCloseEvent(&closer, &TCloser::Closing);
    if (AModal) {
        EXPECT_EQ(AForm->ShowModal(), mrOk);
    } else {
        AForm->Show();
        AForm->Close();
    }
}

// A form whose close answered caFree and that is shown again, modally closed or not, by Show or Visible, before
// the release came: the form stays shown for whoever showed it; its next close decides anew.
TEST(Forms, AFormShownAgainBeforeItsReleaseCameStays) {
    ScriptGuard guard;
    const struct {
        const char* Name;
        bool Modal;
        bool ByVisible;
    } cases[] = {
        {"modal close, Show", true, false},
        {"modal close, Visible", true, true},
        {"plain close, Show", false, false},
        {"plain close, Visible", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormScript script;
        script.CloseWith(mrOk);
        SetFormScript(&script);
        auto* dlg = new TNameDialog();
        const TSurvival alive(dlg);
        CloseWithCaFree(dlg, c.Modal);
        ASSERT_TRUE(alive);
        if (c.ByVisible) dlg->SetVisible(true);
        else dlg->Show();
        Application()->ProcessMessages();
        ASSERT_TRUE(alive);
        EXPECT_TRUE(dlg->Visible());
        dlg->Close();
        Application()->ProcessMessages();
        EXPECT_FALSE(alive);
        SetFormScript(nullptr);
    }
}

// A form whose release is on its way when its window is made anew (its border changed, or it is placed into
// another form and back): the release goes with the old window's messages, and still comes; the form is freed
// once, also when it was released twice.
TEST(Forms, AReleaseOnItsWayOutlivesTheFormsNewWindow) {
    ScriptGuard guard;
    enum TRenew { rnBorderStyle, rnBorderIcons, rnRecreate, rnPlacedAndBack, rnNothing };
    const struct {
        const char* Name;
        bool Modal;
        bool Twice;
        TRenew Renew;
    } cases[] = {
        {"plain close, border style", false, false, rnBorderStyle},
        {"modal close, border style", true, false, rnBorderStyle},
        {"modal close, border icons", true, false, rnBorderIcons},
        {"plain close, new window", false, false, rnRecreate},
        {"plain close, placed into a panel and back", false, false, rnPlacedAndBack},
        {"released twice, new window", false, true, rnRecreate},
        {"released twice", false, true, rnNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormScript script;
        script.CloseWith(mrOk);
        SetFormScript(&script);
        auto* dlg = new TNameDialog();
        const TSurvival alive(dlg);
        CloseWithCaFree(dlg, c.Modal);
        ASSERT_TRUE(alive);
        if (c.Twice) dlg->Release();
        const HWND before = dlg->Handle();
        switch (c.Renew) {
        case rnBorderStyle: dlg->SetBorderStyle(bsSizeable); break;
        case rnBorderIcons: dlg->SetBorderIcons(TBorderIcons{biSystemMenu}); break;
        case rnRecreate: dlg->RecreateWnd(); break;
        case rnPlacedAndBack: {
            auto* other = new TForm();
            auto* panel = new TPanel(other);
            panel->SetParent(other);
            other->Show();
            dlg->SetParent(panel);
            dlg->SetParent(nullptr);
            dlg->HandleNeeded();
            delete other;
            break;
        }
        case rnNothing: break;
        }
        ASSERT_TRUE(alive);
        if (c.Renew != rnNothing) EXPECT_NE(dlg->Handle(), before);
        Application()->ProcessMessages();
        EXPECT_FALSE(alive);
        if (alive) delete dlg;
        SetFormScript(nullptr);
    }
}

namespace showingfreeing {
// A panel that tells when it starts or stops showing, as a page does, and runs its handler once.
class TShowingPage : public TPanel {
public:
    using TPanel::TPanel;
    std::function<void()> OnShowing;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_SHOWINGCHANGED && OnShowing) std::exchange(OnShowing, nullptr)();
        else TPanel::Dispatch(m);
    }
};
} // namespace showingfreeing

// A form shown again or hidden whose page frees it as it learns that it shows or hides: the form's showing
// stops there, and the next form shows as usual.
TEST(Forms, AFormFreedByAPageThatShowsOrHidesStops) {
    using namespace showingfreeing;
    ScriptGuard guard;
    const struct {
        const char* Name;
        bool ShownFirst;
        std::function<void(TForm*)> Do;
    } cases[] = {
        {"shown", false, [](TForm* f) { f->Show(); }},
        {"made visible", false, [](TForm* f) { f->SetVisible(true); }},
        {"shown modally", false, [](TForm* f) { EXPECT_EQ(f->ShowModal(), mrCancel); }},
        {"hidden", true, [](TForm* f) { f->Hide(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormScript script;
        SetFormScript(&script);
        TForm* form = new TForm();
        form->SetBounds(0, 0, 300, 200);
        auto* page = new TShowingPage(form);
        page->SetParent(form);
        page->SetBounds(0, 0, 100, 100);
        // shown once, so that the form has its window when it shows again
        form->Show();
        if (!c.ShownFirst) form->Hide();
        page->OnShowing = [&] { delete std::exchange(form, nullptr); };
        c.Do(form);
        EXPECT_EQ(form, nullptr);
        TNameDialog next;
        script.Click(u"OkButton");
        EXPECT_EQ(next.ShowModal(), mrOk);
    }
}
