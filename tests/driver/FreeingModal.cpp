// Every function that shows a form modally or runs a modal loop, found in the sources by what it does whatever its
// parameters, is walked here answered by a form script (or listed with the reason it is not): the form it shows
// freed by its handlers, or by the host's code that holds it, and the parent form it was given freed while a form
// shows and between two showings. Nothing may touch what went, and a key sent to another form still reaches it
// afterwards.
#include "FreeingModal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "ClassSetups.h"
#include "FreeingCheck.h"
#include "FreeingHandler.h"
#include "SourceScan.h"
#include "composite/SiteDoubles.h"
#include "composite/fRolForm.h"
#include "composite/uShowRoll.h"
#include "controls/iQCLFileDialogs.h"
#include "controls/iQCLMessageBox.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQxAutoConfirmation.h"
#include "controls/uQxFileSelectionDialog.h"
#include "controls/uQxInputDialog.h"
#include "frame/uParentForms.h"
#include "runtime/uCoreUtils.h"

void Answered(const std::function<void()>& AShow) {
    TFormScript script;
    for (int i = 0; i < 4; ++i) script.CloseWith(mrOk);
    TFormScript* const before = FormScript();
    SetFormScript(&script);
    struct TBack {
        TFormScript* Script;
        ~TBack() { SetFormScript(Script); }
    } back{before};
    AShow();
}

void ExpectNoFindings(const std::vector<std::string>& AFindings, const char* AWhat, size_t ACases,
                      std::chrono::steady_clock::time_point AStart) {
    std::string text;
    for (const std::string& f : AFindings) text += "\n  " + f;
    EXPECT_TRUE(AFindings.empty()) << text;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart);
    std::cout << AWhat << " cases walked: " << ACases << " in " << took.count() << " ms\n";
}

namespace {

using setups::TStage;

// A roll whose host's site is a test double: the host learns of each roll form as its site is asked for the form's
// limits (and gives new ones), and answers the request as the second form is shown.
class TWalkContext : public sitetest::TMemoryContext, public IQxRollSupplier {
    QX_CLASS(TWalkContext, sitetest::TMemoryContext)
    QX_INTERFACES(sitetest::TMemoryContext, IQxRollSupplier)
public:
    IPtr<IQxSite> Site;
    IPtr<IQxRoll> Roll;
    IPtr<IQxContextualObject> CreateContextualObject(const TGUID&) override {
        return Supports<IQxContextualObject>(Site);
    }
    void GetRoll(IPtr<IQxRoll>& ARoll, const TGUID&, Integer) override { ARoll = Roll; }
};

// One run of a case: the parent form given (a staged form, shown), the dialog the case shows when it takes one (a
// staged modal dialog), and what the walk does at the points a case offers.
struct TModalRun {
    TStage* ParentStage = nullptr;
    TStage* DialogStage = nullptr;
    TCustomForm* Parent() const { return ParentStage->Form(); }
    TCustomForm* Dialog() const { return DialogStage ? DialogStage->Form() : nullptr; }
    // between two showings over the one parent kept (or before the showing, where a handler is told first)
    std::function<void()> Between = [] {};
    // the host's code learns of a form the case made (the roll's)
    std::function<void(TCustomForm*)> FormMade = [](TCustomForm*) {};
    // the host's code runs a step (each call the roll's site is asked)
    std::function<void()> HostStep = [] {};
};

// The roll shown over the parent: the host's site hands each form it learns of to the walk and answers on the
// second pass; the first form is closed without an answer, so that a second pass follows over the same parent.
void ShowTheRoll(TModalRun& ARun, bool AByGUID) {
    sitetest::TLog log;
    auto* ctx = new TWalkContext;
    const IPtr<IQxContext> context(static_cast<IQxContext*>(ctx));
    auto* site = new sitetest::TFakeSite(log);
    const IPtr<IQxSite> siteRef = sitetest::AsSite(site);
    auto* roll = new sitetest::TFakeRoll;
    const IPtr<IQxRoll> rollRef(roll);
    site->Context = context;
    ctx->Site = siteRef;
    ctx->Roll = rollRef;
    IQxValidateRequest* request = nullptr;
    Integer passes = 0;
    site->OnRequest = [&](IQxValidateRequest* ARequest) { request = ARequest; };
    site->OnConstraints = [&](Integer& AMinWidth, Integer& AMinHeight, Integer& AMaxWidth, Integer& AMaxHeight) {
        AMinWidth = 200, AMinHeight = 150, AMaxWidth = 900, AMaxHeight = 700;
        if (auto* container = dynamic_cast<TQxFormSiteContainer*>(site->Container.get()); container && container->Form())
            ARun.FormMade(container->Form());
    };
    site->OnStep = [&](const String& AStep) {
        if (AStep == u"VerifyFormExists" && ++passes > 1) ARun.Between();
        if (AStep == u"Show" && passes > 1 && request) {
            request->SetResult(true);
            request->SetAnswered();
        }
        ARun.HostStep();
    };
    // the site, its container, the roll and the context hold each other
    struct TUnlink {
        sitetest::TFakeSite* Site;
        sitetest::TFakeRoll* Roll;
        TWalkContext* Context;
        ~TUnlink() {
            Site->OnStep = nullptr;
            Site->OnRequest = nullptr;
            Site->OnConstraints = nullptr;
            Site->Container = nullptr;
            Roll->RollSite = nullptr;
            Context->Site = nullptr;
            Application()->ProcessMessages();
        }
    } unlink{site, roll, ctx};
    TQxParameters params;
    Answered([&] {
        if (AByGUID) ShowRollByGUID(context, ARun.Parent(), roll->SiteClass, &params, 0, u"");
        else ShowRoll(context, ARun.Parent(), rollRef, &params, u"");
    });
}

// The save dialog executed twice over the parent form it keeps.
void SaveTwice(TModalRun& ARun) {
    TQCLSaveDialog dialog(nullptr);
    dialog.Filter = GetFileDialogFilter(fdfAll);
    Answered([&] {
        dialog.Execute(ARun.Parent());
        ARun.Between();
        dialog.Execute();
    });
}

// The handler a showing tells before its form shows: the walk's point between showings.
struct TTold : TObject {
    explicit TTold(TModalRun& ARun) : Run(ARun) {}
    TModalRun& Run;
    void Told(TObject*) { Run.Between(); }
    TNotifyEvent Handler() { return TNotifyEvent(this, &TTold::Told); }
};

// One function walked: how it is called on a run, whether it shows a form of the walk's (or one the host's code
// learns of, whose handlers the host sets), and the other modal showings the call goes through.
struct TModalCase {
    const char* Function;
    std::function<void(TModalRun&)> Show;
    bool GivesForm = false;
    std::vector<const char*> Through = {};
    // it keeps the parent between two showings, or tells a handler before its showing (TModalRun::Between)
    bool KeepsParent = false;
};

using MB = QRLMessageBox;

const std::vector<TModalCase> kModalCases = {
    {"ShowRoll", [](TModalRun& r) { ShowTheRoll(r, false); }, true,
     {"TQxShowRoll::Execute", "TQxShowRoll::ShowModal", "TShowRollCall::Run", "TShowRollCall::RunForm"}, true},
    {"ShowRollByGUID", [](TModalRun& r) { ShowTheRoll(r, true); }, true, {}, true},
    {"ShowModalForm", [](TModalRun& r) { Answered([&] { ShowModalForm(r.Dialog(), r.Parent()); }); }, true},
    {"QCLDialog::ShowModal", [](TModalRun& r) { Answered([&] { QCLDialog::ShowModal(r.Dialog(), r.Parent()); }); },
     true},
    {"TQxParentForm::ShowModalOnMe",
     [](TModalRun& r) {
         const IPtr<IQxParentForm> over = MakeIntf<IQxParentForm, TQxParentForm>(r.Parent());
         Answered([&] {
             over->ShowModalOnMe(r.Dialog());
             r.Between();
             if (TCustomForm* dialog = r.Dialog()) over->ShowModalOnMe(dialog);
         });
     },
     true, {}, true},
    {"QCLMessageBox::Show",
     [](TModalRun& r) {
         Answered([&] { QCLMessageBox::Show(u"Otázka", u"Ďalej?", MB::mdConfirm, MB::mdbOkCancel, 0, 0, false, r.Parent(), 0); });
         // the parent form object shows box after box over the form it was given
         const IPtr<IQxParentForm> over = MakeIntf<IQxParentForm, TQxParentForm>(r.Parent());
         Answered([&] {
             QCLMessageBox::Show(u"Otázka", u"Ďalej?", MB::mdConfirm, MB::mdbOkCancel, 0, 0, over.get(), false, 0);
             r.Between();
             QCLMessageBox::ShowMessage(u"Info", u"Hotovo", MB::mdInformation, over.get(), false, 0);
         });
     },
     false, {}, true},
    {"QCLMessageBox::ShowWithDetails",
     [](TModalRun& r) {
         Answered([&] {
             QCLMessageBox::ShowWithDetails(u"Otázka", u"Ďalej?", u"podrobnosti", MB::mdConfirm, MB::mdbOkCancel, 0, false,
                                            r.Parent());
         });
     }},
    {"QCLMessageBox::ShowFmt",
     [](TModalRun& r) {
         Answered([&] {
             QCLMessageBox::ShowFmt(u"Otázka", u"Ďalej s %s?", {String(u"A")}, MB::mdConfirm, MB::mdbOkCancel, 0, 0, false,
                                    r.Parent(), 0);
         });
     }},
    {"QCLMessageBox::ShowMessage",
     [](TModalRun& r) {
         Answered([&] { QCLMessageBox::ShowMessage(u"Info", u"Hotovo", MB::mdInformation, false, r.Parent(), 0); });
     }},
    {"QCLMessageBox::ShowSimpleMessage",
     [](TModalRun& r) { Answered([&] { QCLMessageBox::ShowSimpleMessage(u"Hotovo", r.Parent()); }); }},
    {"QxChoiceDialog",
     [](TModalRun& r) { Answered([&] { QxChoiceDialog(r.Parent(), u"Voľba", {u"A", u"B"}, 0, 0, u""); }); }},
    {"QxInputDialog",
     [](TModalRun& r) {
         String value = u"x";
         Answered([&] { QxInputDialog(r.Parent(), u"Zadanie", u"Meno:", value, 0, 0, 0, 0, 0); });
     }},
    {"ChoiceDialogService",
     [](TModalRun& r) { Answered([&] { DialogServices().ChoiceDialog(r.Parent(), u"Voľba", {u"A", u"B"}, 0, 0, u""); }); }},
    {"InputDialogService",
     [](TModalRun& r) {
         String value = u"x";
         Answered([&] { DialogServices().InputDialog(r.Parent(), u"Zadanie", u"Meno:", value, 0, 0, 0, 0, 0); });
     }},
    {"QxFileSelectionDialog",
     [](TModalRun& r) {
         const String dir = FromUtf8(std::filesystem::temp_directory_path().string());
         Answered([&] { QxFileSelectionDialog(r.Parent(), u"Súbor", dir, u"*.txt", nullptr, u"a.txt", nullptr); });
     }},
    // the handler told before the question may free the parent
    {"ShowConfirmationMessage",
     [](TModalRun& r) {
         TTold told(r);
         Answered([&] {
             ShowConfirmationMessage(r.Parent(), u"Potvrdenie", u"Pokračovať?", 0, nullptr, told.Handler(), false);
         });
     },
     false, {}, true},
    {"TQxAutoConfirmationMaster::ShowDialog",
     [](TModalRun& r) {
         TTold told(r);
         TQxAutoConfirmationMaster master(false);
         Answered([&] { master.ShowDialog(r.Parent(), u"Potvrdenie", u"Pokračovať?", 0, told.Handler()); });
     },
     false, {}, true},
    {"TQxAutoConfirmationMaster::ShowResultDialog",
     [](TModalRun& r) {
         TQxAutoConfirmationMaster master(false);
         master.AddErrorMsg(u"chyba");
         Answered([&] { master.ShowResultDialog(r.Parent(), u"Výsledok", u"Hotovo"); });
     }},
    {"SelectFolderDialog",
     [](TModalRun& r) {
         String folder = u"/";
         Answered([&] { SelectFolderDialog(u"Priečinok", folder, r.Parent()); });
     }},
    {"TQCLSaveDialog::Execute", SaveTwice, false, {"TQCLSaveDialog::TaskModalDialog"}, true},
    {"TQCLSaveDialog::ExecuteDialog",
     [](TModalRun& r) {
         Integer index = 1;
         String name = u"/tmp/a.txt";
         Answered([&] {
             TQCLSaveDialog::ExecuteDialog(GetFileDialogFilter(fdfAll), u"txt", u"/tmp", u"Uložiť", TOpenOptions{}, index,
                                           name, r.Parent());
         });
     }},
    {"TQCLSaveDialog::ExecuteSimpleDialog",
     [](TModalRun& r) {
         String name = u"/tmp/a.cfg";
         Answered([&] {
             TQCLSaveDialog::ExecuteSimpleDialog(fdfCFGandTXT, u"/tmp", u"cfg", u"Uložiť", name, r.Parent());
         });
     }},
};

// The modal showings no case calls, and why.
struct TModalNotWalked {
    const char* Function;
    const char* Why;
};
const std::vector<TModalNotWalked> kModalNotWalked = {
    {"TCustomForm::ShowModal", "the form's own showing, which every case here runs on the form it shows"},
    {"TCustomForm::RunModal", "the form's own loop, which every case here runs (answered by the form script)"},
    {"AskOnDisplay",
     "questions on the display (SDL over X), which this headless run has not: the display tests (tests/display, "
     "under Xvfb) drive them"},
    {"AskButtonsOnDisplay",
     "a question on the display (SDL over X), which this headless run has not: the display tests drive it"},
    {"TQxCustomHBDriver::EditProperties",
     "the driver's properties dialog, shown with no parent: its form is its own (made and freed there, no user's "
     "handler on it); the driver's tests answer it"},
    {"TQxProfilingForm::actProfileThreadsExecute",
     "an action of the profiling form, whose parent is that form itself: the form freed while the editor shows is "
     "walked by the profiler views' tests (the dialog's handlers free the form)"},
    {"TQxProfilingForm::actLoadExecute",
     "an action of the profiling form, whose parent is that form itself; the form is checked alive after the "
     "showing"},
};

// The modal showings read from the sources, whatever their parameters: each is called by a case here (or reached
// through one) or listed with its reason.
TEST_F(CheckReachHelpers, EveryModalShowingIsWalkedOrListedWithItsReason) {
    const auto& found = source_scan::Sources().ModalShowings;
    ASSERT_GT(found.size(), 10u) << "the sources were not found from " << source_scan::SourceRoot();
    const std::set<std::string> called = source_scan::Called({"tests/driver/FreeingModal.cpp"});
    std::set<std::string> walked, listed;
    for (const TModalCase& c : kModalCases) {
        walked.insert(c.Function);
        for (const char* t : c.Through) walked.insert(t);
    }
    for (const TModalNotWalked& n : kModalNotWalked) listed.insert(n.Function);
    std::string missing, stale;
    for (const auto& [name, file] : found)
        if (!walked.count(name) && !listed.count(name)) missing += "\n  " + name + " (" + file + ")";
    for (const std::string& name : walked)
        if (!found.count(name)) stale += "\n  " + name + " (a case names it)";
    for (const std::string& name : listed)
        if (!found.count(name)) stale += "\n  " + name + " (listed)";
        else if (walked.count(name)) stale += "\n  " + name + " (listed, and a case walks it)";
    EXPECT_TRUE(missing.empty()) << "modal showings neither walked by a case (kModalCases) nor listed with a reason "
                                    "(kModalNotWalked):"
                                 << missing;
    EXPECT_TRUE(stale.empty()) << "entries that name no modal showing of the sources:" << stale;
    std::cout << "modal showings: " << found.size() << ", walked: " << walked.size() << " (" << kModalCases.size()
              << " cases), listed: " << listed.size() << "\n";
}

// Frees a victim at the n-th idle of a modal loop (what the form's loop runs: a timer, another window).
struct TIdleFreer : TObject {
    TComponent* Victim = nullptr;
    TSurvival Alive{nullptr};
    int At = 1, Count = 0;
    bool Fired = false;
    void Idle(TObject*) {
        if (Fired || Application()->ModalLevel() == 0 || ++Count < At) return;
        Fired = true;
        if (Alive) delete Victim;
    }
};

// Each case with: the form it shows freed by its handlers (each event of the form frees at its n-th firing, any of
// them), or by the host's code at its n-th step; the parent freed at the n-th idle of a showing's loop, or between
// two showings. The first three firings, and as many as KB_CHECK_FIRINGS says on demand.
TEST_F(CheckFreeingHandlersHelpers, AModalShowingOutlivesItsFormAndItsParent) {
    const int lastFiring = [] {
        const char* n = std::getenv("KB_CHECK_FIRINGS");
        return n ? std::max(3, std::atoi(n)) : 3;
    }();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> findings;
    size_t cases = 0;
    enum TVictim { vFormHandlers, vFormHost, vParentShowing, vParentBetween };
    const char* const victimNames[] = {"the form, its handlers", "the form, the host's code",
                                       "the parent, while a form shows", "the parent, between two showings"};
    const TNotifyEvent idleBefore = Application()->OnIdle;
    for (const TModalCase& c : kModalCases)
        for (const TVictim victim : {vFormHandlers, vFormHost, vParentShowing, vParentBetween}) {
            // the host's code holds only the roll's forms
            const bool roll = std::string(c.Function).starts_with("ShowRoll");
            if ((victim == vFormHandlers && !c.GivesForm) || (victim == vFormHost && !roll) ||
                (victim == vParentBetween && !c.KeepsParent))
                continue;
            // a parent goes between two showings once
            for (int firing = 1; firing <= (victim == vParentBetween ? 1 : lastFiring); ++firing) {
                const std::string label = std::string(c.Function) + " (" + victimNames[victim] + " #" +
                                          std::to_string(firing) + ")";
                if (fTrace) std::cerr << "case " << label << std::endl;
                TEventCheck check;
                std::vector<std::unique_ptr<TTarget>> targets;
                TIdleFreer idle;
                bool fired = false, offered = false;
                {
                    TStage parent(GetClass(u"TQCLForm"));
                    std::unique_ptr<TStage> dialog;
                    TModalRun run;
                    run.ParentStage = &parent;
                    if (c.GivesForm && !roll) {
                        dialog = std::make_unique<TStage>(GetClass(u"TModalDialog"));
                        dialog->Form()->Hide();
                        dialog->Form()->SetBorderStyle(bsSingle);
                        run.DialogStage = dialog.get();
                    }
                    // the form's events, set on it as the walk gives it or as the host learns of it
                    auto setEvents = [&](TCustomForm* AForm) {
                        if (check.Victim || !AForm) return;
                        const TSurvival formAlive(AForm);
                        for (const freeing::THandlerSite& e :
                             freeing::EventsOf(parent, [&](TStage&) -> TComponent* { return formAlive ? AForm : nullptr; },
                                               u"form.")) {
                            targets.push_back(std::make_unique<TTarget>(&check, 0, AForm));
                            e.Set(parent, targets.back().get());
                        }
                        check.Victim = AForm;
                        check.VictimAlive = TSurvival(AForm);
                        check.FreeAt = firing;
                        check.Mode = TEventCheck::mFree;
                    };
                    TCustomForm* hostForm = nullptr;
                    TSurvival hostFormAlive(nullptr);
                    int hostSteps = 0;
                    switch (victim) {
                    case vFormHandlers:
                        if (roll) run.FormMade = setEvents;
                        else setEvents(run.Dialog());
                        offered = true;
                        break;
                    case vFormHost:
                        run.FormMade = [&](TCustomForm* AForm) {
                            if (!hostForm) hostForm = AForm, hostFormAlive = TSurvival(AForm);
                        };
                        run.HostStep = [&] {
                            if (!hostForm || fired || ++hostSteps < firing) return;
                            fired = true;
                            if (hostFormAlive) delete hostForm;
                        };
                        offered = true;
                        break;
                    case vParentShowing:
                        idle.Victim = parent.Form();
                        idle.Alive = TSurvival(parent.Form());
                        idle.At = firing;
                        Application()->OnIdle = TNotifyEvent(&idle, &TIdleFreer::Idle);
                        offered = true;
                        break;
                    case vParentBetween:
                        run.Between = [&] {
                            if (fired) return;
                            offered = fired = true;
                            if (TCustomForm* f = parent.Form()) delete f;
                        };
                        break;
                    }
                    try {
                        c.Show(run);
                    } catch (const Exception&) {
                        // an error the function raises is its answer
                    }
                    Application()->OnIdle = idleBefore;
                    check.Mode = TEventCheck::mOff;
                    fired = fired || check.Fired || idle.Fired;
                    ++cases;
                    if (victim == vFormHandlers && check.Fired && check.VictimAlive)
                        findings.push_back(label + ": the freed form still answers");
                }
                if (offered && !KeyReachesTheFormAside())
                    findings.push_back(label + ": a key sent to another form did not reach it afterwards");
                // no later firing where this one did not come
                if (!fired) break;
            }
        }
    ExpectNoFindings(findings, "modal", cases, start);
}

} // namespace
