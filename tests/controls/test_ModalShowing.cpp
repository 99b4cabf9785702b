// Modal showing, platform message boxes, the window rules under them and DPI scaling.
#include <limits>

#include "ControlsFixture.h"
#include "FreeingAtFiring.h"
#include "controls/iDPIScaling.h"
#include "controls/iQRLPlatformMessageBox.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQxInputDialog.h"
#include "frame/uObjects.h"
#include "platform/vcl/StdCtrls.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "profiler/uProfilerStatistics.h"
#include "runtime/iDisposable.h"

#include <atomic>
#include <thread>
#include <utility>

#include "platform/rtl/SysInfo.h"

namespace {

using MB = QRLPlatformMessageBox;

// Shows message boxes and modal dialogs without a person: answers and clicks are queued
// beforehand, the call runs to its end, and the test reads back what was recorded. Since a modal
// call returns after its own clean-up, hooks and OnShow spies sample the state while the window is
// up. The tests follow the wait window, the veil over the parent, the owner and the application
// window through a normal end, a refusal and the freeing of a participant. Monitors, pixels per
// inch and settings are shared by the process, so a test that changes them puts them back.
class MessageBoxes : public ControlsFixture {};

// A dialog whose OK button ends it.
class TTestDialog : public TForm {
    QX_CLASS(TTestDialog, TForm)
public:
    // Scripts find the button by its name, and its modal result ends the dialog with no handler
    // needed. The caption turns up in the refusal message, and the size of 400 by 300 in the sums
    // for centring.
    explicit TTestDialog(TComponent* AOwner = nullptr) : TForm(AOwner) {
        SetCaption(u"Platba");
        SetBounds(0, 0, 400, 300);
        auto* ok = new TButton(this);
        ok->SetName(u"OK");
        ok->SetParent(this);
        ok->SetModalResult(mrOk);
    }
};

// Takes down the two wishes the showing code hands to a dialog, so a test can read them
// afterwards. The reference counting does nothing, so an interface held to a dialog on the stack
// cannot free it.
class TTopMostDialog : public TTestDialog, public IQxShowTopMostForm, public IQxShowWithoutPopupForm {
public:
    using TTestDialog::TTestDialog;
    bool TopMost = false, WithoutPopup = false;
    bool GetShowTopMostForm() override { return TopMost; }
    void SetShowTopMostForm(bool AValue) override { TopMost = AValue; }
    bool GetShowWithoutPopupForm() override { return WithoutPopup; }
    void SetShowWithoutPopupForm(bool AValue) override { WithoutPopup = AValue; }
    // Answers no to every interface, so the two flags cannot be reached through this call.
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

// Hooks that look at the state while a box is up.
struct TWaitProbe {
    // Must be static, as a hook is a plain function with no object. Returning 0 lets the
    // activation go on.
    static LRESULT Hook(Integer code, WPARAM, LPARAM) {
        if (code == HCBT_ACTIVATE) Seen = FindWaitWinManager()->State();
        return 0;
    }
    // Starts as shown, so that finding it hidden proves the hook did run.
    static inline TQxWaitWinManager::TQxWaitWinState Seen = TQxWaitWinManager::wwShown;
};
struct TAppProbe {
    static LRESULT Hook(Integer code, WPARAM, LPARAM) {
        // Takes the application window's place at the moment the box is activated; by the time the
        // call returns it has been moved back.
        if (code == HCBT_ACTIVATE) GetWindowRect(Application()->Handle(), During);
        return 0;
    }
    static inline TRect During;
};

} // namespace

TEST_F(MessageBoxes, FlagsTextsAndTheRelabelledButtons) {
    // Default is the button's number from 1, with 0 for none, and Params is a set of bits. In the
    // first case 0x123 is the three buttons (3), the question icon (0x20) and the second button as
    // default (0x100); in the second, 5 names no such button and adds nothing.
    struct Case {
        QRLMessageBox::TMsgDlgType Type;
        QRLMessageBox::TMsgDlgButtons Buttons;
        Integer Default;
        QRLMessageBox::TMsgDlgParams Params;
        Cardinal Flags;
    };
    const Case cases[] = {
        {MB::mdConfirm, MB::mdbYesNoCancel, 2, 0, 0x123},
        {MB::mdConfirm, MB::mdbYesNoCancel, 5, 0, 0x23},
        {MB::mdError, MB::mdbOk, 0, 0, 0x10},
        {MB::mdStop, MB::mdbAbortRetryIgnore, 3, 0, 0x212},
        {MB::mdWarning, MB::mdbOkCancel, 4, 1 << MB::mdpHelp, 0x4331},
        {MB::mdExclamation, MB::mdbYesNo, 1, 1 << MB::mdpSystemModal, 0x1034},
        {MB::mdInformation, MB::mdbRetryCancel, 0, 0, 0x45},
        {MB::mdInformation, MB::mdbYesYesAllCancel, 0, 0, 0x43},
    };
    for (const Case& c : cases) EXPECT_EQ(MB::Flags(c.Type, c.Buttons, c.Default, c.Params), c.Flags);

    // The tip follows after an empty line. A text that already ends in a break gets one more and
    // not two, so both come out alike; a warning gets no tip.
    EXPECT_EQ(MB::TextWithTip(u"Chyba", MB::mdError), String(u"Chyba\r\n\r\n") + SMsgDlgCopyTip);
    EXPECT_EQ(MB::TextWithTip(u"Chyba\r\n", MB::mdStop), String(u"Chyba\r\n\r\n") + SMsgDlgCopyTip);
    EXPECT_EQ(MB::TextWithTip(u"Pozor", MB::mdWarning), u"Pozor");

    // Answers are used up in the order they are queued: No for the first box, Yes for the second.
    fScript.Answer(IDNO);
    fScript.Answer(IDYES);
    // The box with "yes to all" is a Yes/No/Cancel box with other labels, so its middle button
    // answers IDNO.
    EXPECT_EQ(MB::Show(u"Import", u"Prepísať?", MB::mdConfirm, MB::mdbYesYesAllCancel, 2, 0, true, nullptr), IDNO);
    EXPECT_EQ(MB::Show(u"Import", u"Ďalší?", MB::mdConfirm, MB::mdbYesNo, 0, 0, false, nullptr), IDYES);
    const auto calls = MessageBoxCalls();
    // Asserted, because the checks below index into the list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Buttons, (std::vector<String>{u"Áno", u"Áno všetko", u"Prerušiť"}));
    EXPECT_EQ(calls[0].Flags, 0x123u);
    EXPECT_EQ(calls[0].Owner, Application()->Handle()); // no active window: the application window
    EXPECT_EQ(calls[1].Buttons, (std::vector<String>{u"&Yes", u"&No"})); // the hook went with the first box
    // Of the two calls only the first passed true before the owner, and just one sound was made.
    EXPECT_EQ(BeepCalls(), (std::vector<String>{u"100/5"}));

    // top-most without owner; an error refused by the script still gives the hook back
    fScript.Answer(IDOK);
    MB::ShowMessage(u"Štart", u"Zlyhal", MB::mdStop, false, TopMostParentForm);
    EXPECT_EQ(MessageBoxCalls()[2].Owner, 0u);
    EXPECT_TRUE(MessageBoxCalls()[2].Flags & MB_TOPMOST);
    // No answer is queued, so the script throws while the labels are being replaced; that hook
    // must be taken off on this way out too.
    EXPECT_THROW(MB::Show(u"x", u"y", MB::mdConfirm, MB::mdbYesYesAllCancel, 0, 0, false, nullptr), ENonInteractive);
    fScript.Answer(IDYES);
    MB::Show(u"x", u"y", MB::mdConfirm, MB::mdbYesNo, 0, 0, false, nullptr);
    // Plain labels again: a hook left over from the failed box would have changed them.
    EXPECT_EQ(MessageBoxCalls().back().Buttons, (std::vector<String>{u"&Yes", u"&No"}));
}

TEST_F(MessageBoxes, RefusedWhenNotInteractiveAndTheWaitWindowIsSuspended) {
    StartWaitWin(u"", u"work", 0);
    TQxWaitWinManager* manager = GetWaitWinManager();
    // Put in before the box, as the call does not come back until the box has been answered.
    const HHOOK probe = SetWindowsHookEx(WH_CBT, &TWaitProbe::Hook, 0, 0);
    fScript.Answer(IDOK);
    MB::ShowSimpleMessage(u"Hotovo", nullptr);
    UnhookWindowsHookEx(probe);
    EXPECT_EQ(TWaitProbe::Seen, TQxWaitWinManager::wwHidden); // broken while the box was up
    EXPECT_EQ(manager->State(), TQxWaitWinManager::wwShown);

    fInteractive->SetToNonInteractive();
    // Caught by hand because the message is checked too; FAIL covers a call that returns.
    try {
        // A sound is asked for here, so the empty list of beeps below shows that the refusal comes
        // before it.
        MB::Show(u"Titul", u"Text", MB::mdError, MB::mdbOk, 0, 0, true, nullptr);
        FAIL();
    } catch (const ECannotShowWindow& e) {
        EXPECT_EQ(e.Message(), u"Okno Titul Text nie je možné modálne zobraziť");
    }
    EXPECT_EQ(MessageBoxCalls().size(), 1u); // nothing shown
    EXPECT_TRUE(BeepCalls().empty());        // no sound
    // Closes the wait window opened at the start, which would otherwise stay up for later tests.
    StopWaitWin(0);
}

TEST_F(MessageBoxes, TheApplicationWindowComesBackToItsPlaceAndOnTheTaskBar) {
    Screen()->SetMonitors({{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96},
                           {1, {1920, 0, 3840, 1200}, {1920, 0, 3840, 1160}, false, 96}});
    const HWND app = Application()->Handle();
    SetWindowPos(app, 0, 100, 100, 300, 200, SWP_NOZORDER | SWP_SHOWWINDOW);
    TTestDialog other;
    // Starts at x 2000, so this form lies on the second monitor while the application window stays
    // on the first.
    other.SetBounds(2000, 100, 400, 300);
    other.Show();
    SetActiveWindow(other.Handle());
    const HHOOK probe = SetWindowsHookEx(WH_CBT, &TAppProbe::Hook, 0, 0);
    fScript.Answer(IDOK);
    MB::ShowMessage(u"c", u"t", MB::mdInformation, false, WithoutPopupParentForm);
    UnhookWindowsHookEx(probe);
    // The middle of the second monitor's full area: (1920 + 3840) / 2 = 2880 and 1200 / 2 = 600.
    // The work area would give 580 for the height.
    EXPECT_EQ(TAppProbe::During.TopLeft(), (TPoint{2880, 600})); // on the active window's monitor meanwhile
    TRect after;
    GetWindowRect(app, after);
    EXPECT_EQ(after.TopLeft(), (TPoint{100, 100})); // back where it was
    EXPECT_TRUE(IsWindowVisible(app));              // and shown again
    EXPECT_TRUE(GetWindowLong(app, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(MessageBoxCalls()[0].Owner, 0u);
    // Hides the window and goes back to one monitor, as both outlive this test.
    ShowWindow(app, SW_HIDE);
    Screen()->SetMonitors({{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96}});
}

TEST_F(MessageBoxes, ActiveFormHandleFallsBackPastInvisibleWindows) {
    TTestDialog hidden;
    // Creates the window without showing it: a valid handle that is not visible.
    hidden.HandleNeeded();
    // Offers the hidden form's handle whenever the active form is asked for; the answer must still
    // be 0, or the active window once one is visible.
    CFxShowWindows::SetOnGetActiveFormHandle([&](HWND& h) { h = hidden.Handle(); });
    SetActiveWindow(0);
    EXPECT_EQ(CFxShowWindows::ActiveFormHandle(), 0u);
    TTestDialog shown;
    shown.Show();
    SetActiveWindow(shown.Handle());
    EXPECT_EQ(CFxShowWindows::ActiveFormHandle(), shown.Handle());
    // The callback refers to a local form and must be gone before that form is.
    CFxShowWindows::SetOnGetActiveFormHandle(nullptr);

    const HWND app = Application()->Handle();
    CFxShowWindows::HideAppOnTaskBar(app);
    EXPECT_FALSE(GetWindowLong(app, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    CFxShowWindows::ShowAppOnTaskBar(app);
    EXPECT_TRUE(GetWindowLong(app, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    // The task bar style is set while the window stays hidden: the one does not bring on the
    // other.
    EXPECT_FALSE(IsWindowVisible(app));
}

// ---- Modal showing -------------------------------------------------------------------------------------------------
class ModalShowing : public ControlsFixture {};

TEST_F(ModalShowing, TheParentIsVeiledAndTheWaitWindowSuspendedWhileTheDialogRuns) {
    TTestDialog parent;
    parent.SetCaption(u"Hlavné");
    parent.SetBounds(100, 100, 800, 600);
    parent.Show();
    TTestDialog dialog;
    // A border of its own, so the check after the run can tell whether the dialog's look was put
    // back.
    dialog.SetBorderStyle(bsToolWindow);
    StartWaitWin(u"", u"work", 0);
    bool veiled = false;
    TQxWaitWinManager::TQxWaitWinState during = TQxWaitWinManager::wwShown;
    TFormStyle unused{};
    (void)unused;
    // Looks at the parent from the dialog's OnShow, the point where the veil and the hidden wait
    // window must both be in place; after ShowModal neither can be seen any more.
    struct TSpy : TObject {
        TTestDialog* Parent;
        bool* Veiled;
        TQxWaitWinManager::TQxWaitWinState* During;
        // The veil is a form placed in the parent as a child. It has to match in name, colour,
        // visibility and opacity, 180 of 255.
        void OnShow(TObject*) {
            for (Integer i = 0; i < Parent->ControlCount(); ++i) {
                auto* veil = dynamic_cast<TBluringForm*>(Parent->Controls(i));
                if (veil && veil->Name() == u"_blurer" && veil->AlphaBlendValue() == 180 &&
                    veil->Color() == TColor(0xFFFFFF) && veil->Visible())
                    *Veiled = true;
            }
            *During = GetWaitWinManager()->State();
        }
    } spy;
    spy.Parent = &parent;
    spy.Veiled = &veiled;
    spy.During = &during;
    dialog.OnShow = TNotifyEvent(&spy, &TSpy::OnShow);
    TFormScript script;
    // Queued before the call, because ShowModal blocks; each showing uses up one click.
    script.Click(u"OK");
    SetFormScript(&script);
    EXPECT_EQ(QCLDialog::ShowModal(&dialog, &parent), mrOk);
    EXPECT_TRUE(veiled);
    EXPECT_EQ(during, TQxWaitWinManager::wwHidden);
    EXPECT_EQ(GetWaitWinManager()->State(), TQxWaitWinManager::wwShown);
    // The veil must be gone from the parent, not just hidden.
    for (Integer i = 0; i < parent.ControlCount(); ++i) EXPECT_NE(parent.Controls(i)->Name(), u"_blurer");
    EXPECT_EQ(dialog.BorderStyle(), bsToolWindow); // the look is given back
    EXPECT_EQ(dialog.BorderIcons(), TBorderIcons{biSystemMenu});
    // The popup parent stays set after the run, unlike the border, which is given back.
    EXPECT_EQ(dialog.PopupParent(), &parent);
    EXPECT_EQ(dialog.PopupMode(), pmExplicit);

    // no veil when the settings say so
    fClient->Veil = false;
    veiled = false;
    script.Click(u"OK");
    // Any control may be named as the parent: this button stands for the form it lies on.
    EXPECT_EQ(QCLDialog::ShowModal(&dialog, static_cast<TControl*>(parent.Controls(0))), mrOk);
    EXPECT_FALSE(veiled);
    StopWaitWin(0);
}

TEST_F(ModalShowing, CentredOnTheParentsMonitorAndRefusedWhenNotInteractive) {
    Screen()->SetMonitors({{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96},
                           {1, {1920, 0, 3840, 1200}, {1920, 40, 3840, 1200}, false, 96}});
    TTestDialog parent;
    // On the second monitor, whose work area starts at y 40, so that neither the main monitor nor
    // the full area would give the expected place.
    parent.SetBounds(2100, 200, 800, 600);
    parent.Show();
    TTestDialog dialog;
    dialog.SetPosition(poScreenCenter);
    TFormScript script;
    script.Click(u"OK");
    SetFormScript(&script);
    EXPECT_EQ(QCLDialog::ShowModal(&dialog, &parent), mrOk);
    // The work area is 1920 by 1160 from (1920, 40). For a dialog of 400 by 300 that gives 1920 +
    // 760 = 2680 and 40 + 430 = 470.
    EXPECT_EQ(dialog.Left(), 1920 + (1920 - 400) / 2);
    EXPECT_EQ(dialog.Top(), 40 + (1160 - 300) / 2);
    // The place has been worked out already, so the position kind must no longer ask for another
    // centring.
    EXPECT_EQ(dialog.Position(), poDesigned);

    fInteractive->SetToNonInteractive();
    try {
        QCLDialog::ShowModal(&dialog, nullptr);
        FAIL();
    } catch (const ECannotShowWindow& e) {
        EXPECT_EQ(e.Message(), u"Okno Platba (TTestDialog) nie je možné modálne zobraziť");
    }
    // Still the one from before: the refusal came ahead of any showing.
    EXPECT_EQ(script.Shown().size(), 1u);
    Screen()->SetMonitors({{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96}});
}

TEST_F(ModalShowing, SentinelsTheApplicationWindowAndTheScriptThatRunsOut) {
    const HWND app = Application()->Handle();
    ShowWindow(app, SW_SHOWNA);
    TTopMostDialog dialog;
    TFormScript script;
    script.Click(u"OK");
    SetFormScript(&script);
    // Starts as true, so false can come only from the spy having run while the window was hidden.
    bool appVisibleDuring = true;
    struct TSpy : TObject {
        bool* Visible;
        void OnShow(TObject*) { *Visible = IsWindowVisible(Application()->Handle()); }
    } spy;
    spy.Visible = &appVisibleDuring;
    dialog.OnShow = TNotifyEvent(&spy, &TSpy::OnShow);
    // A special value in place of a parent: no owner at all, and the application window is out of
    // the way while the dialog runs.
    EXPECT_EQ(QCLDialog::ShowModal(&dialog, WithoutPopupParentForm), mrOk);
    EXPECT_FALSE(appVisibleDuring);
    EXPECT_TRUE(IsWindowVisible(app)); // shown again: it was visible before the dialog hid it
    EXPECT_TRUE(GetWindowLong(app, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(dialog.WithoutPopup);
    EXPECT_FALSE(dialog.TopMost);
    EXPECT_EQ(dialog.PopupParent(), nullptr);

    script.Click(u"OK");
    EXPECT_EQ(QCLDialog::ShowModal(&dialog, TopMostParentForm), mrOk);
    EXPECT_TRUE(dialog.TopMost);
    // The second run must also clear the wish the first one set, as the same dialog is shown
    // again.
    EXPECT_FALSE(dialog.WithoutPopup);
    ShowWindow(app, SW_HIDE);

    // the steps run out: refused, and everything is given back
    StartWaitWin(u"", u"w", 0);
    dialog.SetBorderStyle(bsSizeToolWin);
    // Both clicks are used up, so the script throws from inside the modal run; border and wait
    // window are put back on this way out as well.
    EXPECT_THROW(QCLDialog::ShowModal(&dialog, nullptr), ENonInteractive);
    EXPECT_EQ(dialog.BorderStyle(), bsSizeToolWin);
    EXPECT_EQ(GetWaitWinManager()->State(), TQxWaitWinManager::wwShown);
    StopWaitWin(0);
    EXPECT_THROW(QCLDialog::GetParentForm(nullptr), EAssertionFailed);
    // No parent is allowed in ShowModal, but the dialog as its own parent is not; GetParentForm on
    // its own insists on a control.
    EXPECT_THROW(QCLDialog::ShowModal(&dialog, &dialog), EAssertionFailed);
}

TEST_F(ModalShowing, EveryShowingIsMeasuredByTheUserInteractionProfiler) {
    auto* service = new TQxProfilerACe;
    Register<IQxProfilerACe>(service);
    IPtr<IQxProfilerACe> profiler = AppContextGet<IQxProfilerACe>(GetTopAppContext());
    // This reference keeps the store alive through the whole measurement and is used at the end to
    // close it.
    auto store = IPtr<TQxProfilerDataStore>(new TQxProfilerDataStore);
    store->Initialize();
    IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(profiler);
    Supports<IQxProfilerACeController>(profiler)->SetDataStore(IPtr<IQxProfilerDataStore>(store.get()));
    // The profiler must be running before the dialog is shown and stopped before its figures are
    // exported, or the call is missing from them.
    handler->Start();
    TTestDialog dialog;
    TFormScript script;
    script.Click(u"OK");
    SetFormScript(&script);
    QCLDialog::ShowModal(&dialog, nullptr);
    handler->Stop();
    IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(handler);
    Supports<IQxExportStatistics>(profiler)->ExportStatistics(Supports<IInterface>(out), ogbAreaClassMethod);
    IPtr<IQxMethodsList> list = Supports<IQxMethodsList>(out);
    bool found = false;
    // Looks for the showing by part of the method's name and asks for exactly one call, so
    // counting it twice would fail as well.
    for (Integer i = 0; i < list->GetCount(); ++i)
        if (list->GetItem(i)->GetDisplayMethod().find(u"QCLDialog.QxShowModal") != String::npos &&
            list->GetItem(i)->GetNumberOfCalls() == 1)
            found = true;
    EXPECT_TRUE(found);
    // The output and the references to the profiler are given up first, so nothing reads the store
    // after it is disposed.
    Dispose<IPtr<IQxProfilerOutput>>::Now(out);
    handler = nullptr;
    profiler = nullptr;
    store->Dispose();
}

TEST_F(ModalShowing, AntiFlickerActsOnceForNestedRunsAndSuspendsRedrawOnlyWhileTheSettingAllows) {
    TTestDialog form;
    form.Show();
    Integer redraws = 0;
    // Taking the handler off returns it; the counting one put in next passes each message on to
    // it, so the window works as before.
    TWindowHandler previous = SetWindowHandler(form.Handle(), nullptr);
    SetWindowHandler(form.Handle(), [&](TMessage& m) {
        if (m.Msg == WM_SETREDRAW) ++redraws;
        previous(m);
    });
    const bool saved = TalmyrSettings().AntiFlickerRedrawWindow;
    // "AntiFlickerRedrawWindow" of the configuration file: off, the window keeps redrawing
    for (const auto& [setting, expected] : {std::pair{true, 2}, std::pair{false, 0}}) {
        SCOPED_TRACE(setting);
        TalmyrSettings().AntiFlickerRedrawWindow = setting;
        redraws = 0;
        bool activeInside = false;
        // The inner run joins the outer one. Were it to act by itself, its own pair would make 4
        // redraw messages instead of 2.
        CFxAntiFlicker::Run(&form, [&] {
            CFxAntiFlicker::Run(&form, [&] { activeInside = CFxAntiFlicker::Active(); }, true, true);
            // The end of the inner run must not end the outer one.
            EXPECT_TRUE(CFxAntiFlicker::Active());
        }, true, true);
        EXPECT_TRUE(activeInside);
        EXPECT_FALSE(CFxAntiFlicker::Active());
        EXPECT_EQ(redraws, expected); // off and on, once
    }
    TalmyrSettings().AntiFlickerRedrawWindow = saved;
    // The counting handler refers to locals of this test, so the old one goes back before they do.
    SetWindowHandler(form.Handle(), previous);
    bool ran = false;
    // Without a control there is nothing to hold still, but the work must run all the same.
    CFxAntiFlicker::Run(nullptr, [&] { ran = true; }, true, true);
    EXPECT_TRUE(ran);
}

// The realign held during the work runs at its end; a child's limits asked for there may free the control or its
// form: nothing of it is touched afterwards (its redrawing is not switched on again).
TEST_F(ModalShowing, AntiFlickerWhoseRealignFreesTheControlOrItsFormTouchesItNoMore) {
    const bool saved = TalmyrSettings().AntiFlickerRedrawWindow;
    TalmyrSettings().AntiFlickerRedrawWindow = true;
    for (const bool freesForm : {false, true}) {
        SCOPED_TRACE(freesForm ? "the form" : "the control");
        auto* form = new TTestDialog();
        auto* panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(0, 0, 300, 200);
        auto* child = new TPanel(form);
        child->SetParent(panel);
        // Aligned to the top, the child takes part when the panel is realigned and is asked for
        // its limits then.
        child->SetAlign(alTop);
        form->Show();
        TComponent* victim = freesForm ? static_cast<TComponent*>(form) : panel;
        TFreeingAtFiring<TComponent> freer(&victim, 1);
        // Attached inside the work, so that the realign held back until the end is what fires it,
        // not the earlier setting up.
        CFxAntiFlicker::Run(panel, [&] { child->OnConstrainedResize = freer.Handler<TConstrainedResizeEvent>(); },
                            true, true);
        EXPECT_EQ(victim, nullptr) << "the realign at the end did not run";
        // The run must be counted off even though the control it was for no longer exists.
        EXPECT_FALSE(CFxAntiFlicker::Active());
        // If the panel was the victim the form is still there; if the form was, it has taken
        // everything along.
        if (!freesForm) delete form;
    }
    TalmyrSettings().AntiFlickerRedrawWindow = saved;
}

// ---- DPI -----------------------------------------------------------------------------------------------------------
TEST_F(ControlsFixture, DPIScalingAt96_120_144And72) {
    // Expected sizes at one resolution. Scale goes by DPI / 96: at 120, 75 gives 93.75, so 94.
    // Scaling by font goes by the font's height against 11: at 120, 75 * 14 / 11 is 95.45, so 95.
    struct Case {
        Integer DPI;
        Integer FontHeight, ByFont75, Scale75, Scale33, Unscale94, Scale25, ScaleMinus25;
    };
    const Case cases[] = {
        {96, -11, 75, 75, 33, 94, 25, -25},
        {120, -14, 95, 94, 41, 75, 31, -31},
        {144, -17, 116, 113, 50, 63, 38, -38},
        {72, -11, 75, 56, 25, 125, 19, -19},
    };
    for (const Case& c : cases) {
        SetScreenPixelsPerInch(c.DPI);
        SCOPED_TRACE(c.DPI);
        EXPECT_EQ(CFxDPIScaling::IsDefaultDPI(), c.DPI == 96);
        // Below 96 the font keeps its height of -11, so scaling by font leaves values as they are
        // at 72.
        EXPECT_EQ(CFxDPIScaling::ScreenFontHeight(), c.FontHeight);
        EXPECT_EQ(CFxDPIScaling::ScaleByFont(75), c.ByFont75);
        // Rounding on the way up must not be lost on the way back: 95 * 11 / 14 is 74.6 and gives
        // 75 again.
        EXPECT_EQ(CFxDPIScaling::UnscaleByFont(c.ByFont75), c.DPI > 96 ? 75 : c.ByFont75);
        EXPECT_EQ(CFxDPIScaling::Scale(75), c.Scale75);
        EXPECT_EQ(CFxDPIScaling::Scale(33), c.Scale33);
        EXPECT_EQ(CFxDPIScaling::Unscale(94), c.Unscale94);
        EXPECT_EQ(CFxDPIScaling::Scale(25), c.Scale25);
        // Halves go away from zero on both sides: at 144, 37.5 becomes 38 and -37.5 becomes -38.
        EXPECT_EQ(CFxDPIScaling::Scale(-25), c.ScaleMinus25);
        fClient->ScaleUIValue = true;
        // The interface is scaled when the client wants it and the resolution differs from 96;
        // either one alone is not enough.
        EXPECT_EQ(CFxDPIScaling::ScaleUI(GetTopAppContext()), c.DPI != 96);
        fClient->ScaleUIValue = false;
        EXPECT_FALSE(CFxDPIScaling::ScaleUI(GetTopAppContext()));
        CFxDPIScaling::SetDefaultFont();
        // Made after the default has been set, as it takes its name and height from there.
        TFont font;
        EXPECT_EQ(font.Name(), u"Tahoma");
        EXPECT_EQ(font.Height(), CFxDPIScaling::ScaleByFont(-11));
    }
    SetScreenPixelsPerInch(96);
    // The default font outlives the test and was last set for 72, so it is set again at 96.
    CFxDPIScaling::SetDefaultFont();
    EXPECT_EQ(CFxDPIScaling::ScaleByFont(-11), -11);
    EXPECT_THROW(CFxDPIScaling::ScaleUI(nullptr), EAssertionFailed);
    // without client settings the interface is scaled
    SetScreenPixelsPerInch(120);
    // A context with no client settings registered in it: their absence counts as a yes.
    IPtr<IQxApplicationContext> bare(new TQxApplicationContext);
    EXPECT_TRUE(CFxDPIScaling::ScaleUI(bare));
    SetScreenPixelsPerInch(96);
}

// Sizes may come from stored settings: a result beyond the integers is held at their ends.
TEST_F(ControlsFixture, DPIScalingHoldsResultsBeyondTheIntegersAtTheirEnds) {
    constexpr Integer cMax = std::numeric_limits<Integer>::max(), cMin = std::numeric_limits<Integer>::min();
    struct Case {
        Integer DPI;
        bool Down;
        Integer Value, Expected;
    };
    // At 144 a value grows by half, so three quarters of the largest integer gives about 2.4
    // billion and is held at 2,147,483,647. At 48, unscaling doubles. The 1000 shows that ordinary
    // values still come out exact.
    const Case cases[] = {
        {144, false, cMax, cMax}, {144, false, cMin, cMin}, {144, false, cMax / 4 * 3, cMax},
        {48, true, cMax, cMax},   {48, true, cMin, cMin},   {144, false, 1000, 1500},
    };
    for (const Case& c : cases) {
        SetScreenPixelsPerInch(c.DPI);
        SCOPED_TRACE(testing::Message() << c.DPI << " " << c.Value);
        EXPECT_EQ(c.Down ? CFxDPIScaling::Unscale(c.Value) : CFxDPIScaling::Scale(c.Value), c.Expected);
    }
    // The last case leaves 144 behind, which the tests after this one do not expect.
    SetScreenPixelsPerInch(96);
}

TEST_F(ModalShowing, TheDriversQuestionsGoTheSameWay) {
    StartWaitWin(u"", u"work", 0);
    // One answer for the box and one for the input dialog; the two refused later have none and
    // need none.
    fScript.Answer(mrYes);
    fScript.Answer(mrOk);
    EXPECT_EQ(QCLMessageBox::Show(u"Otázka", u"Pokračovať?", QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 0, 0,
                                  false, nullptr, 0),
              mrYes);
    String value = u"x";
    EXPECT_TRUE(QxInputDialog(nullptr, u"Zadanie", u"Meno:", value, 0, 0, 0, 0, 0));
    EXPECT_EQ(GetWaitWinManager()->State(), TQxWaitWinManager::wwShown); // broken and resumed each time
    // Each break of the wait window was matched by a resume, so no question leaves it waiting.
    EXPECT_EQ(GetWaitWinManager()->Current()->BreakCount, 0);
    fInteractive->SetToNonInteractive();
    EXPECT_THROW(QxChoiceDialog(nullptr, u"Voľba", {u"A", u"B"}, 0, 0, u""), ECannotShowWindow);
    EXPECT_THROW(QCLMessageBox::ShowSimpleMessage(u"x", nullptr), ECannotShowWindow);
    EXPECT_EQ(fScript.Questions().size(), 2u); // the refused ones were never asked
    StopWaitWin(0);
}

TEST_F(ModalShowing, AnotherThreadWaitsWhileTheMainThreadRunsTheDialog) {
    TTestDialog dialog;
    TFormScript script;
    script.Click(u"OK");
    SetFormScript(&script);
    // Atomic because the main thread polls it. The result is written before it and read after the
    // join, so it needs no guard of its own.
    std::atomic<bool> done{false};
    Integer result = 0;
    // Holds no thread yet; the spy fills in the one that really shows the dialog.
    Cardinal shownOn = 0;
    struct TSpy : TObject {
        Cardinal* Thread;
        void OnShow(TObject*) { *Thread = GetCurrentThreadId(); }
    } spy;
    spy.Thread = &shownOn;
    dialog.OnShow = TNotifyEvent(&spy, &TSpy::OnShow);
    std::thread worker([&] {
        result = QCLDialog::ShowModal(&dialog, nullptr);
        done = true;
    });
    while (!done) {
        // The worker's request is carried out in here. Without this call it would wait for the
        // main thread, and the loop would wait for it.
        CheckSynchronize();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(shownOn, MainThreadID());
}

// A hidden parent owning one control gives way to the visible form that control lives on; a control that lives on
// the dialog itself names no other form: the hidden parent stays the parent (the dialog is never its own).
TEST_F(ModalShowing, AHiddenParentGivesWayToTheVisibleFormOfItsControl) {
    for (const bool onTheDialog : {false, true}) {
        SCOPED_TRACE(onTheDialog ? "the control lives on the dialog" : "the control lives on a visible form");
        TTestDialog visible;
        visible.SetCaption(u"Viditeľný");
        visible.Show();
        TTestDialog dialog;
        TForm hidden; // owns one control
        auto* edit = new TEdit(&hidden);
        // Owner and place differ: the hidden form owns the control, but it lies on the visible
        // form or on the dialog, and that place decides the parent.
        edit->SetParent(onTheDialog ? static_cast<TWinControl*>(&dialog) : &visible);
        TFormScript script;
        script.Click(u"OK");
        SetFormScript(&script);
        fClient->Veil = true;
        bool dialogVeiled = false;
        struct TSpy : TObject {
            TTestDialog* Dialog;
            bool* Veiled;
            // Looks for a veil on the dialog itself, which would mean it had been taken for its
            // own parent.
            void OnShow(TObject*) {
                for (Integer i = 0; i < Dialog->ControlCount(); ++i)
                    if (Dialog->Controls(i)->Name() == u"_blurer") *Veiled = true;
            }
        } spy;
        spy.Dialog = &dialog;
        spy.Veiled = &dialogVeiled;
        dialog.OnShow = TNotifyEvent(&spy, &TSpy::OnShow);
        EXPECT_EQ(QCLDialog::ShowModal(&dialog, &hidden), mrOk);
        // The script is local to this round, so it is taken off before it goes.
        SetFormScript(nullptr);
        EXPECT_EQ(dialog.PopupParent(), onTheDialog ? static_cast<TCustomForm*>(&hidden) : &visible);
        EXPECT_FALSE(dialogVeiled);
        // Takes the control off the other form, which leaves its owner as the one that frees it.
        edit->SetParent(nullptr);
    }
}

TEST_F(ModalShowing, AParentFreedWhileTheDialogRunsIsLeftAlone) {
    // the dialog's answer frees the veiled parent: nothing is done to it afterwards
    auto* parent = new TTestDialog;
    parent->SetCaption(u"Hlavné");
    parent->Show();
    TTestDialog dialog;
    struct TFreeParent : TObject {
        TTestDialog* Parent = nullptr;
        // Clears the pointer before deleting, so a second click would delete nothing.
        void Click(TObject*) { delete std::exchange(Parent, nullptr); }
    } freer;
    freer.Parent = parent;
    dynamic_cast<TButton*>(dialog.FindComponent(u"OK"))->OnClick = TNotifyEvent(&freer, &TFreeParent::Click);
    TFormScript script;
    script.Click(u"OK");
    SetFormScript(&script);
    StartWaitWin(u"", u"work", 0);
    // The answer still counts: losing the parent does not cancel the dialog.
    EXPECT_EQ(QCLDialog::ShowModal(&dialog, parent), mrOk);
    EXPECT_EQ(freer.Parent, nullptr);
    // The dialog's link to the parent must have been cleared, not left pointing at the freed form.
    EXPECT_EQ(dialog.PopupParent(), nullptr);
    EXPECT_EQ(GetWaitWinManager()->State(), TQxWaitWinManager::wwShown);
    StopWaitWin(0);
}

// The dialog freed by its own handlers while it shows (its button's click, its OnDeactivate as it ends): the
// undo of its dialog look leaves it alone, with a parent or without; an answer given before it stands. So does the
// undo of its popup parent when the parent that owned it went.
TEST_F(ModalShowing, ADialogFreedByItsOwnHandlerIsLeftAloneAsItsLookIsUndone) {
    // When the handler runs decides the answer. OnClick comes before the button's result is taken,
    // so the freed dialog gives mrCancel; OnDeactivate comes after it, so mrOk stands.
    const struct {
        std::string Way;
        Integer Answer;
    } ways[] = {{"OnClick", mrCancel}, {"OnDeactivate", mrOk}};
    for (const bool withParent : {false, true})
        for (const auto& [way, expected] : ways) {
            SCOPED_TRACE(testing::Message() << way << (withParent ? ", with a parent" : ""));
            TTestDialog parent;
            parent.SetCaption(u"Hlavné");
            if (withParent) parent.Show();
            auto* dialog = new TTestDialog;
            // Gives the dialog a look that would have to be put back at the end, which is the step
            // that must notice the dialog is gone.
            dialog->SetBorderStyle(bsSingle);
            TFreeingAtFiring<TTestDialog> freer(&dialog, 1);
            if (way == "OnClick")
                dynamic_cast<TButton*>(dialog->FindComponent(u"OK"))->OnClick = freer.Handler<TNotifyEvent>();
            else
                dialog->OnDeactivate = freer.Handler<TNotifyEvent>();
            TFormScript script;
            script.Click(u"OK");
            SetFormScript(&script);
            const Integer answer = QCLDialog::ShowModal(dialog, withParent ? &parent : nullptr);
            SetFormScript(nullptr);
            EXPECT_EQ(dialog, nullptr) << "the handler fired " << freer.Fired << " times";
            // A dialog that survived has already failed the check above; it is deleted here so the
            // next round starts clear.
            if (dialog) delete dialog;
            else EXPECT_EQ(answer, expected);
        }
    // the dialog's click frees the parent that owns it: the undo finds the parent gone and the dialog with it
    auto* owner = new TTestDialog;
    owner->Show();
    auto* dialog = new TTestDialog(owner);
    // Watches the dialog from outside, since its pointer is not cleared when the owner takes it
    // along.
    const TSurvival dialogAlive(dialog);
    TFreeingAtFiring<TTestDialog> freer(&owner, 1);
    dynamic_cast<TButton*>(dialog->FindComponent(u"OK"))->OnClick = freer.Handler<TNotifyEvent>();
    TFormScript script;
    script.Click(u"OK");
    SetFormScript(&script);
    QCLDialog::ShowModal(dialog, owner);
    SetFormScript(nullptr);
    EXPECT_EQ(owner, nullptr);
    EXPECT_FALSE(dialogAlive);
}

TEST_F(ModalShowing, AControlFreedInsideAntiFlickerIsLeftAloneAndNoLongerCounts) {
    TTestDialog form;
    form.Show();
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    bool activeInside = false;
    CFxAntiFlicker::Run(panel, [&] {
        activeInside = CFxAntiFlicker::Active();
        // Clears the variable first, so nothing in the test can reach the deleted panel; the run
        // keeps its own copy of the pointer and has to notice.
        delete std::exchange(panel, nullptr); // the work rebuilds the form without it
    }, true, true);
    EXPECT_TRUE(activeInside);
    EXPECT_FALSE(CFxAntiFlicker::Active());
}

// The parent's handler frees the parent as the veil comes over it (its custom-placed child is realigned): the veil
// goes with the parent, and the dialog shows without a parent; a dialog the parent owned went along and is not shown.
TEST_F(ModalShowing, AParentFreedAsTheVeilComesOverItIsLeftAlone) {
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "a dialog the parent owns" : "a dialog of its own");
        auto* parent = new TTestDialog;
        auto* custom = new TPanel(parent);
        custom->SetParent(parent);
        // With this alignment the parent asks its OnAlignPosition handler for the place at each
        // realign, and the veil arriving causes one.
        custom->SetAlign(alCustom);
        parent->Show();
        TFreeingAtFiring<TTestDialog> freer(&parent, 1);
        // Attached after Show, so that the alignment of the first showing does not free the parent
        // too early.
        parent->OnAlignPosition = freer.Handler<TAlignPositionEvent>();
        auto* dialog = new TTestDialog(owned ? parent : nullptr);
        // Tells later whether the parent took the dialog along, which the bare pointer cannot.
        const TSurvival dialogAlive(dialog);
        TFormScript script;
        script.Click(u"OK");
        SetFormScript(&script);
        StartWaitWin(u"", u"work", 0);
        const Integer answer = QCLDialog::ShowModal(dialog, parent);
        SetFormScript(nullptr);
        EXPECT_EQ(parent, nullptr) << "the handler fired " << freer.Fired << " times";
        EXPECT_EQ(GetWaitWinManager()->State(), TQxWaitWinManager::wwShown);
        // The showing was cut short or lost its parent, yet the break of the wait window must have
        // been paired with a resume.
        EXPECT_EQ(GetWaitWinManager()->Current()->BreakCount, 0);
        StopWaitWin(0);
        if (owned) {
            EXPECT_FALSE(dialogAlive);
            // With the dialog gone there is nothing to show: the call answers mrCancel, and the
            // queued click is left unused.
            EXPECT_EQ(answer, mrCancel);
            EXPECT_TRUE(script.Shown().empty());
        } else {
            EXPECT_EQ(answer, mrOk);
            EXPECT_EQ(dialog->PopupParent(), nullptr);
            // This dialog has no owner, so the test has to free it.
            delete dialog;
        }
        delete parent;
    }
}
