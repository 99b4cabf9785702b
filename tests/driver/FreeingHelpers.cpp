// Functions outside classes that drive an object (a dataset posted, a form placed, a control's helpers, a
// grid's columns) run its handlers as its own members do. Read from the sources, each that does is called
// here on a staged object whose every event frees the object, then its form, at the first, second or third
// firing of any of them, or is listed with the reason it is not. Nothing may touch what the handler freed,
// and a key sent to another form still reaches it afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CheckHarness.h"
#include "ClassSetups.h"
#include "FreeingCheck.h"
#include "FreeingHandler.h"
#include "FreeingModal.h"
#include "RegisteredClasses.h"
#include "SourceScan.h"
#include "composite/uCtlFunc.h"
#include "controls/iQCLMessageBox.h"
#include "controls/uEditFunc.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLEdit.h"
#include "controls/uQxAutoConfirmation.h"
#include "controls/uQxFileSelectionDialog.h"
#include "controls/uQxInputDialog.h"
#include "datasets/RxMemDS.h"
#include "datasets/uDataSetUtils.h"
#include "gridbase/uVclDBGrids.h"
#include "persist/uParams.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/FocusChain.h"
#include "platform/vcl/Forms.h"
#include "profilerviews/uProfilingForm.h"

namespace {

using namespace registered;
using setups::TStage;
using source_scan::Sources;
using source_scan::TSources;

// One call of a helper on an object of a class, staged: the call gets the stage while its object lives; what
// readies the object for it (the focus given) runs before the handlers free.
struct THelperCase {
    const char* Function;
    const char16_t* ClassName;
    std::function<void(TStage&)> Call;
    std::function<void(TStage&)> Ready = nullptr;
};

// The object focused on its shown form, as a user leaves it before a helper hides or locks it.
void Focused(TStage& AStage) {
    if (TCustomForm* form = AStage.Form()) form->Show();
    if (auto* win = dynamic_cast<TWinControl*>(AStage.Object()); win && win->CanFocus()) win->SetFocus();
}

std::vector<TControl*> ObjectAndNeighbour(TStage& AStage) {
    std::vector<TControl*> controls = {AStage.Control()};
    if (TWinControl* n = AStage.Neighbour()) controls.push_back(n);
    return controls;
}

TCustomForm* FormOf(TStage& AStage) { return static_cast<TCustomForm*>(AStage.Object()); }

// The staged form shown as a modal dialog: hidden first (a visible form is no modal one); bsSingle becomes the
// dialog's look, whose new border realigns the form.
void Hidden(TStage& AStage) { AStage.Form()->Hide(); }
void HiddenSingle(TStage& AStage) {
    AStage.Form()->Hide();
    AStage.Form()->SetBorderStyle(bsSingle);
}

// A dialog of the test's own shown over the staged form as its parent; the parent that owns it takes it along.
void DialogOver(TStage& AStage, bool AOwned) {
    TCustomForm* dialog = new TForm(AOwned ? static_cast<TComponent*>(AStage.Form()) : nullptr);
    const TSurvival dialogAlive(dialog);
    dialog->SetBorderStyle(bsSingle);
    try {
        Answered([&] { QCLDialog::ShowModal(dialog, FormOf(AStage)); });
    } catch (...) {
        if (dialogAlive) delete dialog;
        throw;
    }
    if (dialogAlive) delete dialog;
}

// The terminal's loop over the staged form, answered from a file: each numbered item taken in turn (a click, a check,
// a text typed), then Cancel.
void OnTerminal(TStage& AStage) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::fputs("1=typed\n1\n2=typed\n2\n3\nc\n", in);
    std::rewind(in);
    try {
        ShowFormOnTerminal(AStage.Form(), in, out);
    } catch (...) {
        std::fclose(in);
        std::fclose(out);
        throw;
    }
    std::fclose(in);
    std::fclose(out);
}

// A folder with one file for the file-selection dialog, of this process, gone afterwards.
void InAFolderWithAFile(const std::function<void(const String&)>& AShow) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kb_helper_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::FILE* f = std::fopen((dir / "a.txt").string().c_str(), "w");
    if (f) std::fclose(f);
    try {
        AShow(FromUtf8(dir.string()));
    } catch (...) {
        std::filesystem::remove_all(dir);
        throw;
    }
    std::filesystem::remove_all(dir);
}

const std::vector<THelperCase> kHelperCases = {
    {"SetFormPlacement", u"TQCLForm",
     [](TStage& s) {
         SetFormPlacement(static_cast<TCustomForm*>(s.Object()), 10, 20, 500, 400, SW_SHOWMAXIMIZED);
     }},
    {"GetFormPlacement", u"TQCLForm",
     [](TStage& s) {
         Integer top = 0, left = 0, width = 0, height = 0, state = 0;
         GetFormPlacement(static_cast<TCustomForm*>(s.Object()), top, left, width, height, state);
     }},
    {"SaveFormPlacement", u"TQCLForm",
     [](TStage& s) {
         TQxParameters params;
         SaveFormPlacement(static_cast<TCustomForm*>(s.Object()), &params);
     }},
    {"LoadFormPlacement", u"TQCLForm",
     [](TStage& s) {
         TQxParameters params;
         params.GetOrCreateParam(dtInteger, u"Width")->SetAsInteger(640);
         params.GetOrCreateParam(dtInteger, u"State")->SetAsInteger(SW_SHOWMAXIMIZED);
         LoadFormPlacement(static_cast<TCustomForm*>(s.Object()), &params);
     },
     [](TStage& s) { s.Form()->Show(); }},
    {"ControlPicture", u"TQCLPanel", [](TStage& s) { ControlPicture(s.Control()); }},
    {"SaveControlPicture", u"TQCLPanel",
     [](TStage& s) {
         const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                            ("kb_helper_picture_" + std::to_string(::getpid()) + ".png");
         try {
             SaveControlPicture(s.Control(), FromUtf8(file.string()));
         } catch (...) {
             std::filesystem::remove(file);
             throw;
         }
         std::filesystem::remove(file);
     }},
    {"LeaveFocusFor", u"TQCLEdit",
     [](TStage& s) {
         LeaveFocusFor(static_cast<TWinControl*>(s.Object()), s.Neighbour(), [] { return true; });
         ForgetLeftWindows();
     },
     Focused},
    {"ShowProfilingForm", u"TQxProfilingForm",
     [](TStage& s) { ShowProfilingForm(static_cast<TQxProfilingForm*>(s.Object())); }},
    {"SetControlsVisible", u"TQCLEdit", [](TStage& s) { SetControlsVisible(ObjectAndNeighbour(s), false); },
     Focused},
    {"SetControlsReadOnly", u"TQCLButton",
     [](TStage& s) { SetControlsReadOnly(ObjectAndNeighbour(s), true); }, Focused},
    {"FillComboBoxItems", u"TQCLComboBox",
     [](TStage& s) {
         FillComboBoxItems(static_cast<TCustomComboBox*>(s.Object()), {u"a", u"b", u"c"}, true);
     }},
    {"AssignRecord", u"TRxMemoryData",
     [](TStage& s) {
         auto* source = new TRxMemoryData(s.Form());
         setups::FillData(source);
         source->Last();
         AssignRecord(source, static_cast<TDataSet*>(s.Object()), true);
     },
     [](TStage& s) { static_cast<TDataSet*>(s.Object())->Edit(); }},
    {"PostDataSet", u"TRxMemoryData",
     [](TStage& s) { PostDataSet(static_cast<TDataSet*>(s.Object()), nullptr, 0, true); },
     [](TStage& s) {
         auto* data = static_cast<TDataSet*>(s.Object());
         data->Edit();
         data->FieldByName(u"Name")->SetAsString(u"posted");
     }},
    {"DataSetLocateThrough", u"TRxMemoryData",
     [](TStage& s) {
         DataSetLocateThrough(static_cast<TDataSet*>(s.Object()), u"Name", Variant(u"Name 4"), 0);
     }},
    // Escape over a changed text takes the field's value back into the edit
    {"DataLinkKeyPress", u"TQCLEdit",
     [](TStage& s) {
         auto* edit = static_cast<TQCLCustEdit*>(s.Object());
         Char key = 27;
         DataLinkKeyPress(edit, edit->DataLink(), key, true);
     },
     [](TStage& s) {
         auto* edit = static_cast<TQCLCustEdit*>(s.Object());
         if (edit->DataLink()) edit->DataLink()->Edit();
         edit->SetText(u"changed");
     }},
    {"DataLinkKeyDown", u"TQCLEdit",
     [](TStage& s) {
         auto* edit = static_cast<TQCLCustEdit*>(s.Object());
         Word key = VK_DELETE;
         DataLinkKeyDown(edit, edit->DataLink(), key, 0);
     }},
    {"StretchDBGridColumn", u"TQCLDBGrid",
     [](TStage& s) { StretchDBGridColumn(static_cast<TQVclCustomDBGrid*>(s.Object()), 0, 300); }},
    // the modal showings: the staged form as the dialog (alone, over a parent), or as the parent of the dialog
    {"QCLDialog::ShowModal", u"TQCLForm",
     [](TStage& s) { Answered([&] { QCLDialog::ShowModal(FormOf(s), static_cast<TCustomForm*>(nullptr)); }); },
     Hidden},
    {"QCLDialog::ShowModal", u"TQCLForm",
     [](TStage& s) { Answered([&] { QCLDialog::ShowModal(FormOf(s), static_cast<TCustomForm*>(nullptr)); }); },
     HiddenSingle},
    {"QCLDialog::ShowModal", u"TModalDialog",
     [](TStage& s) {
         TForm parent(nullptr);
         parent.Show();
         Answered([&] { QCLDialog::ShowModal(FormOf(s), &parent); });
     },
     HiddenSingle},
    {"QCLDialog::ShowModal (over it)", u"TQCLForm", [](TStage& s) { DialogOver(s, false); }},
    {"QCLDialog::ShowModal (over its owner)", u"TQCLForm", [](TStage& s) { DialogOver(s, true); }},
    {"QCLMessageBox::Show", u"TQCLForm",
     [](TStage& s) {
         Answered([&] {
             QCLMessageBox::Show(u"Otázka", u"Pokračovať?", QRLMessageBox::mdConfirm, QRLMessageBox::mdbOkCancel, 0,
                                 0, false, FormOf(s), 0);
         });
     }},
    {"QxChoiceDialog", u"TQCLForm",
     [](TStage& s) { Answered([&] { QxChoiceDialog(FormOf(s), u"Voľba", {u"A", u"B"}, 0, 0, u""); }); }},
    {"QxInputDialog", u"TQCLForm",
     [](TStage& s) {
         String value = u"x";
         Answered([&] { QxInputDialog(FormOf(s), u"Zadanie", u"Meno:", value, 0, 0, 0, 0, 0); });
     }},
    {"QxFileSelectionDialog", u"TQCLForm",
     [](TStage& s) {
         InAFolderWithAFile([&](const String& ADir) {
             Answered([&] { QxFileSelectionDialog(FormOf(s), u"Súbor", ADir, u"*.txt", nullptr, u"a.txt", nullptr); });
         });
     }},
    {"ShowConfirmationMessage", u"TQCLForm",
     [](TStage& s) {
         Answered([&] { ShowConfirmationMessage(FormOf(s), u"Potvrdenie", u"Pokračovať?", 0, nullptr, {}, false); });
     }},
    {"ShowFormOnTerminal", u"TQCLButton", OnTerminal},
    {"ShowFormOnTerminal", u"TQCLEdit", OnTerminal},
    {"ShowFormOnTerminal", u"TQCLCheckBox", OnTerminal},
};

// The helpers that run a handler of a walked class and that no case calls, and why.
struct THelperNotCalled {
    const char* Function;
    const char* Why;
};
const std::vector<THelperNotCalled> kHelpersNotCalled = {
    {"NewControl",
     "makes a control on the parent: the handlers it runs are the new control's, which no user set yet"},
    {"NewLabel",
     "makes a label on the parent: the handlers it runs are the new label's, which no user set yet"},
    {"ApplyWinBevel",
     "a bevelled control's own frame, applied from its window's making and its bevel's setters, "
     "which the steps drive (shown, recreated, resized)"},
    {"WinBevelRect", "a bevelled control's frame measured for its painting, which the steps drive"},
    {"PaintCheckControl", "called from a check control's painting with the painting's device context"},
    {"PaintParentBackground", "called from a control's painting with the painting's device context"},
    {"QCLRadioButtonCaptionRect",
     "called from a radio button's painting and its clicks, which the steps drive"},
    {"DefaultDockMessage",
     "the dock site's own message handling, reached from the messages the dock steps send"},
    {"SendDockNotification", "the docking's own notice to a docked control, reached from the dock steps"},
    {"RunModalOnDisplay",
     "the modal loop of a form on the display (SDL over X), which this headless run has not: the display tests "
     "(tests/display, under Xvfb) drive it"},
};

// Helpers whose faults of this kind are being mended in their own change, on a class the cases here do not
// stage until that change lands (then they leave this list).
const std::vector<THelperNotCalled> kHelpersMendedElsewhere = {
    {"PostDataSet",
     "a data dataset posted without soft validation whose AfterPost frees it: mended in its own "
     "change (the case here posts a memory dataset)"},
};

// The helpers read from the sources that take first an object of a walked class (or of a base of one) and run
// a handler: each is called by a case here or listed with its reason.
TEST_F(CheckReachHelpers, EveryHelperThatRunsAHandlerIsCalledOrListedWithItsReason) {
    const TSources& s = Sources();
    ASSERT_GT(s.Functions.size(), 100u) << "the sources were not found from " << source_scan::SourceRoot();
    std::string ownerMade;
    std::set<std::string> walkedOrBase;
    for (TClass cls : CreatableClasses(ownerMade))
        for (const std::string& b : s.WithBases(ToUtf8(cls->Name))) walkedOrBase.insert(b);
    const std::set<std::string> called = source_scan::Called({"tests/driver/FreeingHelpers.cpp"});
    std::set<std::string> listed, cased;
    for (const auto& l : {&kHelpersNotCalled, &kHelpersMendedElsewhere})
        for (const THelperNotCalled& h : *l) listed.insert(h.Function);
    for (const THelperCase& c : kHelperCases) cased.insert(c.Function);
    std::map<std::string, std::string> missing, stale;
    std::set<std::string> found;
    for (const auto& [name, f] : s.Functions) {
        if (!f.Runs) continue;
        std::string classes;
        for (const std::string& c : f.Classes)
            if (walkedOrBase.count(c)) classes += (classes.empty() ? "" : ", ") + c;
        if (classes.empty()) continue;
        found.insert(name);
        if (!(cased.count(name) && called.count(name)) && !listed.count(name))
            missing[name] = classes + "; " + *f.Headers.begin();
    }
    for (const THelperNotCalled& h : kHelpersNotCalled)
        if (cased.count(h.Function)) stale[h.Function] = "a case calls it";
    for (const std::string& name : listed)
        if (stale.count(name))
            continue;
        else if (!found.count(name))
            stale[name] = "runs no handler of a walked class";
    std::string text;
    for (const auto& [name, why] : missing) text += "\n  " + name + " (" + why + ")";
    EXPECT_TRUE(missing.empty()) << "helpers that run a handler, neither called by a case (kHelperCases) nor "
                                    "listed with a reason (kHelpersNotCalled):"
                                 << text;
    text.clear();
    for (const auto& [name, why] : stale) text += "\n  " + name + " (" + why + ")";
    EXPECT_TRUE(stale.empty())
        << "entries of kHelpersNotCalled and kHelpersMendedElsewhere that name nothing to list:" << text;
    std::cout << "helpers that take an object first: " << s.Functions.size()
              << ", run a handler of a walked class: " << found.size() << ", called: " << cased.size()
              << ", listed: " << listed.size() << "\n";
}

// Each helper on an object whose every event frees the object (then its form) at the n-th firing of any of
// them: the first three, and as many as KB_CHECK_FIRINGS says on demand (a modal showing fires a dozen).
TEST_F(CheckFreeingHandlersHelpers, AHandlerMayFreeTheObjectAHelperDrives) {
    const int lastFiring = [] {
        const char* n = std::getenv("KB_CHECK_FIRINGS");
        return n ? std::max(3, std::atoi(n)) : 3;
    }();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> findings;
    size_t cases = 0;
    const std::pair<const char*, std::function<TComponent*(TStage&)>> victims[] = {
        {"object", [](TStage& s) { return s.Object(); }},
        {"form", [](TStage& s) -> TComponent* { return s.Form(); }},
    };
    for (const THelperCase& c : kHelperCases) {
        const TClass cls = GetClass(c.ClassName);
        if (!cls) {
            findings.push_back(std::string(c.Function) + ": " + ToUtf8(c.ClassName) + " is not registered");
            continue;
        }
        for (const auto& [victimName, pick] : victims)
            for (int firing = 1; firing <= lastFiring; ++firing) {
                const std::string label = std::string(c.Function) + " on " + ToUtf8(c.ClassName) + " (" +
                                          victimName + " #" + std::to_string(firing) + ")";
                if (fTrace) std::cerr << "case " << label << std::endl;
                TEventCheck check;
                // one target for every event: the n-th firing of any of them frees; they outlive the stage
                std::vector<std::unique_ptr<TTarget>> targets;
                bool fired = false;
                {
                    TStage stage(cls);
                    const std::vector<freeing::THandlerSite> events = freeing::EventsOf(stage);
                    for (const freeing::THandlerSite& e : events) {
                        targets.push_back(std::make_unique<TTarget>(&check, 0, stage.Object()));
                        e.Set(stage, targets.back().get());
                    }
                    if (c.Ready) c.Ready(stage);
                    check.Victim = pick(stage);
                    // a form's form is the form: no case of its own
                    if (victimName != victims[0].first && check.Victim == stage.Object()) break;
                    const TSurvival victimAlive(check.Victim);
                    check.VictimAlive = victimAlive;
                    check.Armed = 0;
                    check.FreeAt = firing;
                    check.Mode = TEventCheck::mFree;
                    try {
                        c.Call(stage);
                    } catch (const Exception&) {
                        // an error the helper raises is the object's answer
                    }
                    check.Mode = TEventCheck::mOff;
                    fired = check.Fired;
                    ++cases;
                    if (fired && victimAlive) findings.push_back(label + ": the freed object still answers");
                }
                if (!KeyReachesTheFormAside())
                    findings.push_back(label + ": a key sent to another form did not reach it afterwards");
                // no later firing where this one did not come
                if (!fired) break;
            }
    }
    ExpectNoFindings(findings, "helper", cases, start);
}

} // namespace
