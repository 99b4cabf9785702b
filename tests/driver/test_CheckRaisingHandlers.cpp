// A user's handler may raise: for every event the freeing check sets, on every class it walks, a handler that
// raises at the event's first, second or third firing, while the class is driven through the same steps (a
// later firing runs inside other calls more often: a realign inside a layout, a paint inside a move). The error ends the
// step it came from; afterwards the object still works as an object of its class that no handler refused:
// it is shown, resized, hidden and shown, focused, a key still reaches another form, and a second pass of
// the steps fires every event it fires there. A counter or flag left set by the refused call (updating,
// loading, painting) shows as a probe answered otherwise or an event that no longer fires (in a second pass, or
// a third where the refusal left the object in the state its failure gives, such as a dataset left closed).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
#include "RegisteredClasses.h"

namespace raising {

using namespace registered;
using namespace freeing;
using setups::TStage;

// Found by this check and not mended yet ("Class.Event", "Class.Event#2" at the second firing): their cases are
// not run, so that the others are.
const std::vector<std::string> kRaisingNotMendedYet = {
};

// Refused where the refusal leaves the object in the state its call gives, which the later passes start from: the
// events they no longer fire are those of that state, not of a flag left set ("Class.Event" at any firing,
// "Class.Event#3" at that one; its probes still count).
const std::vector<std::string> kRaisingLeavesTheCallsState = {
    // the sort is done before its handler hears of it: the records stay sorted descending, as the step's
    // ascending sort is not reached, and the objects the later steps reach are then read already (a fresh
    // object sorted descending alone fires no more either)
    "TQxCompactDataSet.OnAfterSort",
    // so does a refused sort's order handler (at its second firing)
    "TQxCompactDataSet.OnChangeOrder",
    // a record whose calculation is refused is not given (at the second firing, the last account's in Last): Last
    // gives the one before it and the moves after it reach one record further, whose object the first pass then
    // opens too; the package keeps every moniker it opened, so later passes ask for no object
    // (PackageDataSet.ARefusedCalculationPassesItsRecordOverAndEachObjectIsAskedForOnce)
    "TQxCompactDataSet.OnCalcFields",
    // a refused read of the cell's text leaves the editor over the clicked cell empty (the text of a cell whose
    // read fails); the keys typed next are the user's own text there, Escape keeps the edit mode and Tab moves on
    // a record, so the later steps reach records whose value names no entry of the list: an editor there is empty
    // and takes no letter that begins no entry, in a fresh column too, so no text is set
    "TQxMultiGridLookupColumn.OnRefreshColumnText#3",
};

std::string Bounds(TControl* AControl) {
    return std::to_string(AControl->Left()) + "," + std::to_string(AControl->Top()) + " " +
           std::to_string(AControl->Width()) + "x" + std::to_string(AControl->Height());
}

// What the staged object answers to what a working object of its class takes: shown with its form, given new
// bounds, hidden and shown, focused, and a key sent to another form afterwards (AKey).
std::string Probe(TStage& AStage, const std::function<bool()>& AKey) {
    std::string out;
    auto probe = [&](const char* AWhat, const std::function<std::string()>& AAnswer) {
        std::string answer;
        try {
            answer = AAnswer();
        } catch (const Exception& e) {
            answer = "raised " + ToUtf8(e.Message());
        }
        out += std::string(AWhat) + ": " + answer + "; ";
    };
    probe("the form shown", [&] {
        TCustomForm* f = AStage.Form();
        if (!f) return std::string("gone");
        f->Show();
        return std::string(f->Visible() ? "visible" : "not visible");
    });
    probe("new bounds", [&] {
        TControl* c = AStage.Control();
        if (!c) return std::string("-");
        if (c->Is<TCustomForm>()) c->SetBounds(0, 0, 620, 460);
        else c->SetBounds(24, 24, 280, 180);
        return Bounds(c);
    });
    probe("hidden and shown", [&] {
        TControl* c = AStage.Control();
        if (!c || c->Is<TCustomForm>()) return std::string("-");
        c->Hide();
        const bool hidden = !c->Visible();
        c->Show();
        return std::string(hidden ? "hidden" : "not hidden") + (c->Visible() ? ", visible" : ", not visible");
    });
    probe("focused", [&] {
        TControl* c = AStage.Control();
        if (!c || !c->Is<TWinControl>() || !static_cast<TWinControl*>(c)->CanFocus()) return std::string("-");
        static_cast<TWinControl*>(c)->SetFocus();
        // the focus within it counts: a grid whose editor is open hands it on
        for (TControl* f = FindControl(GetFocus()); f; f = f->Parent())
            if (f == c) return std::string("yes");
        return std::string("no");
    });
    probe("a key to another form", [&] { return std::string(AKey() ? "reaches it" : "lost"); });
    return out;
}

class CheckRaisingHandlers : public TCheckHarness {
protected:
    static constexpr int kFirings = 3;
    // the firing of its event at which the armed handler raises
    int fRaiseAt = 1;

    void Finding(TClass AClass, const String& AEvent, const std::string& AWhat) {
        fFindings.push_back(ToUtf8(AClass->Name) + (AEvent.empty() ? "" : "." + ToUtf8(AEvent)) + ": " + AWhat);
    }

    // One staged object with a recording handler on every event (the armed one raising when the check says),
    // driven through the steps once, probed, and driven again: the events each pass fired, and the probes.
    struct TRun {
        std::vector<String> Names;
        std::vector<std::vector<size_t>> At; // per event, the step of each firing in the first pass (up to kFirings)
        std::vector<bool> Second;            // fired in the second pass
        std::string Probes;
        bool Raised = false;                 // the armed handler raised
        bool Unset = false;                  // an event whose handler could not be set
        bool ObjectGone = false;
    };
    // AWanted: the events a second pass is to fire; one that does not is given a third pass, as a refused call
    // may leave the object in the state its failure gives (a dataset whose opening was refused is closed) until
    // the steps call it again.
    TRun Drive(TClass AClass, const std::vector<TStep>& ASteps, long AArmed, const std::vector<bool>* AWanted) {
        TRun run;
        TEventCheck check;
        std::vector<std::unique_ptr<TTarget>> targets;
        TStage stage(AClass);
        const std::vector<THandlerSite> events = EventsOf(stage);
        check.Hits.assign(events.size(), false);
        run.At.resize(events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            run.Names.push_back(events[i].Name);
            targets.push_back(std::make_unique<TTarget>(&check, i));
            if (!events[i].Set(stage, targets.back().get())) run.Unset = true;
        }
        check.Raise = AArmed >= 0;
        check.Armed = static_cast<size_t>(AArmed);
        check.FreeAt = fRaiseAt;
        check.Mode = TEventCheck::mRecord;
        for (size_t k = 0; k < ASteps.size() && stage.ObjectAlive(); ++k) {
            if (RunStep(stage, ASteps[k])) ++fRaised;
            for (size_t i = 0; i < events.size(); ++i)
                for (int n = 0; n < check.Hits[i] && run.At[i].size() < kFirings; ++n) run.At[i].push_back(k);
            std::fill(check.Hits.begin(), check.Hits.end(), false);
        }
        run.Raised = check.Fired;
        check.Raise = false;
        check.Mode = TEventCheck::mOff;
        run.ObjectGone = !stage.ObjectAlive();
        if (run.ObjectGone) return run;
        auto probe = [&] { return Probe(stage, [this] { return KeyReachesTheFormAside(); }); };
        run.Probes = probe();
        // whether the passes fired every wanted event: the steps after that answer nothing more
        auto allFired = [&] {
            for (size_t i = 0; i < AWanted->size() && i < check.Hits.size(); ++i)
                if ((*AWanted)[i] && !check.Hits[i]) return false;
            return true;
        };
        auto pass = [&] {
            check.Mode = TEventCheck::mRecord;
            for (size_t k = 0; k < ASteps.size() && stage.ObjectAlive(); ++k) {
                RunStep(stage, ASteps[k]);
                if (AWanted && allFired()) break;
            }
            check.Mode = TEventCheck::mOff;
        };
        pass();
        if (AWanted && !allFired()) {
            // the steps end with the form closed: the third pass starts where the second did, the form shown again
            // by the probes
            probe();
            pass();
        }
        run.Second.assign(check.Hits.size(), false);
        for (size_t i = 0; i < check.Hits.size(); ++i) run.Second[i] = check.Hits[i] > 0;
        return run;
    }

    // What a firing's run counted.
    struct TCount {
        size_t Reached = 0, Cases = 0, Sampled = 0;
    };
    TCount fCount[kFirings + 1];
    // A later firing's cases in CI, where they run under the sanitizers on two cores: those where the event fires
    // again within the step of the firing before, inside the calls of that step (a realign inside a layout, the same
    // key asked about twice), which the first firing does not reach; of them, one class for each event and step,
    // the one whose steps run fastest, as the classes that take them run the same inherited code there.
    // KB_CHECK_EVERY_CASE runs every class's case, by hand.
    bool fSampled = false;

    // The object of a class that no handler refused, and how long its steps took.
    struct TFresh {
        TClass Class;
        TRun Run;
        std::chrono::steady_clock::duration Took;
    };
    bool Fresh(TClass AClass, const std::vector<TStep>& ASteps, TFresh& AFresh) {
        if (fTrace) std::cerr << "class " << ToUtf8(AClass->Name) << " unrefused" << std::endl;
        const auto start = std::chrono::steady_clock::now();
        AFresh = {AClass, Drive(AClass, ASteps, -1, nullptr), {}};
        AFresh.Took = std::chrono::steady_clock::now() - start;
        if (AFresh.Run.ObjectGone) Finding(AClass, u"", "the steps free the object without any handler");
        return !AFresh.Run.ObjectGone;
    }

    // The cases of the firing of every event of the classes.
    void Check(const std::vector<TFresh>& AClasses, const std::vector<TStep>& ASteps, int AFiring) {
        const bool sampled = fSampled && AFiring > 1;
        // sampled: the event and the step where it fires again, or nothing
        auto key = [&](const TFresh& AFresh, size_t AEvent) {
            const std::vector<size_t>& at = AFresh.Run.At[AEvent];
            if (at.size() < static_cast<size_t>(AFiring) || at[size_t(AFiring - 1)] != at[size_t(AFiring - 2)])
                return std::string();
            return ToUtf8(AFresh.Run.Names[AEvent]) + " at " + ASteps[at[size_t(AFiring - 1)]].Name;
        };
        std::map<std::string, const TFresh*> chosen;
        if (sampled)
            for (const TFresh& f : AClasses)
                for (size_t i = 0; i < f.Run.Names.size(); ++i)
                    if (const std::string k = key(f, i); !k.empty()) {
                        const TFresh*& c = chosen[k];
                        if (!c || f.Took < c->Took) c = &f;
                    }
        for (const TFresh& f : AClasses) {
            if (fTrace) std::cerr << "class " << ToUtf8(f.Class->Name) << std::endl;
            for (size_t i = 0; i < f.Run.Names.size(); ++i) {
                // fired less often: the freeing check gives the reason or fails on it
                if (f.Run.At[i].size() < static_cast<size_t>(AFiring)) continue;
                ++fCount[AFiring].Reached;
                if (sampled) {
                    const auto c = chosen.find(key(f, i));
                    if (c == chosen.end() || c->second != &f) {
                        ++fCount[AFiring].Sampled;
                        continue;
                    }
                }
                fRaiseAt = AFiring;
                try {
                    CheckCase(f.Class, ASteps, f.Run, i, ASteps[f.Run.At[i][size_t(AFiring - 1)]].Name);
                } catch (const Exception& e) {
                    Finding(f.Class, f.Run.Names[i], "cannot be staged: " + ToUtf8(e.Message()));
                } catch (const std::exception& e) {
                    Finding(f.Class, f.Run.Names[i], std::string("cannot be staged: ") + e.what());
                }
            }
        }
    }

    // The case of the event's firing fRaiseAt.
    void CheckCase(TClass AClass, const std::vector<TStep>& ASteps, const TRun& AFresh, size_t AEvent,
                   const std::string& AStep) {
        const String& name = AFresh.Names[AEvent];
        const std::string plain = ToUtf8(AClass->Name) + "." + ToUtf8(name);
        const std::string label = plain + (fRaiseAt > 1 ? "#" + std::to_string(fRaiseAt) : "");
        if (std::find(kRaisingNotMendedYet.begin(), kRaisingNotMendedYet.end(), label) != kRaisingNotMendedYet.end() ||
            fSkipped.count(label)) {
            fNotMended.insert(label);
            return;
        }
        if (fTrace) std::cerr << "case " << label << " raises at " << AStep << std::endl;
        const TRun refused = Drive(AClass, ASteps, static_cast<long>(AEvent), &AFresh.Second);
        ++fCount[fRaiseAt].Cases;
        const std::string at = " (raised at " + AStep + ")";
        if (refused.Names != AFresh.Names) {
            Finding(AClass, name, "a second object of the class has other events");
            return;
        }
        if (!refused.Raised) {
            fNotAgain.push_back(label);
            return;
        }
        if (refused.ObjectGone) {
            Finding(AClass, name, "the object was freed after its handler raised" + at);
            return;
        }
        if (refused.Probes != AFresh.Probes)
            Finding(AClass, name, "afterwards it answers otherwise" + at + ": " + refused.Probes +
                                      " where a fresh one answers " + AFresh.Probes);
        std::string lost;
        for (size_t j = 0; j < AFresh.Second.size(); ++j)
            if (AFresh.Second[j] && !refused.Second[j]) lost += " " + ToUtf8(AFresh.Names[j]);
        const bool callsState = std::any_of(kRaisingLeavesTheCallsState.begin(), kRaisingLeavesTheCallsState.end(),
                                            [&](const std::string& AEntry) { return AEntry == label || AEntry == plain; });
        if (!lost.empty() && !callsState)
            Finding(AClass, name, "afterwards neither a second nor a third pass of the steps fires" + lost + at);
    }

    void Run(const std::vector<int>& AFirings, size_t AShard, size_t AShards) {
        fSampled = AFirings != std::vector<int>{1} && !std::getenv("KB_CHECK_EVERY_CASE");
        const std::vector<TStep> steps = Steps();
        std::vector<TFresh> fresh;
        // KB_CHECK_CLASS: that class alone, in the first part
        const char* only = std::getenv("KB_CHECK_CLASS");
        for (TClass cls : only ? GetRegisteredClasses() : ClassesOfPart(AShard, AShards)) {
            if (only && (ToUtf8(cls->Name) != only || AShard != 0)) continue;
            if (!Creatable(cls)) continue;
            TFresh f;
            try {
                if (Fresh(cls, steps, f)) fresh.push_back(std::move(f));
            } catch (const Exception& e) {
                Finding(cls, u"", "cannot be staged: " + ToUtf8(e.Message()));
            } catch (const std::exception& e) {
                Finding(cls, u"", std::string("cannot be staged: ") + e.what());
            }
        }
        const size_t classes = fresh.size();
        for (const int firing : AFirings) Check(fresh, steps, firing);
        std::string findings;
        for (const std::string& f : fFindings) findings += "\n  " + f;
        EXPECT_TRUE(findings.empty()) << fFindings.size() << " findings:" << findings;
        for (const int firing : AFirings) {
            std::cout << "firing " << firing << ": classes " << classes << ", events fired so often "
                      << fCount[firing].Reached << ", raising cases " << fCount[firing].Cases;
            if (fSampled) std::cout << " (" << fCount[firing].Sampled << " not raising again within a step or left to another class)";
            std::cout << "\n";
        }
        std::cout << "steps raised " << fRaised << ", errors to the application " << fErrors.Count
                  << "\nfound and not mended yet: " << fNotMended.size() << "\n";
        if (!fNotAgain.empty()) {
            std::cout << "not fired again when armed:";
            for (const std::string& f : fNotAgain) std::cout << " " << f;
            std::cout << "\n";
        }
    }

    std::vector<std::string> fFindings, fNotAgain;
    std::set<std::string> fNotMended;
    size_t fRaised = 0;
};

// The classes in parts, which the test runner runs side by side.
constexpr size_t kShards = 8;
TEST_F(CheckRaisingHandlers, Part1) { Run({1}, 0, kShards); }
TEST_F(CheckRaisingHandlers, Part2) { Run({1}, 1, kShards); }
TEST_F(CheckRaisingHandlers, Part3) { Run({1}, 2, kShards); }
TEST_F(CheckRaisingHandlers, Part4) { Run({1}, 3, kShards); }
TEST_F(CheckRaisingHandlers, Part5) { Run({1}, 4, kShards); }
TEST_F(CheckRaisingHandlers, Part6) { Run({1}, 5, kShards); }
TEST_F(CheckRaisingHandlers, Part7) { Run({1}, 6, kShards); }
TEST_F(CheckRaisingHandlers, Part8) { Run({1}, 7, kShards); }

// The second and third firings on one object per class that no handler refused, in parts that the test runner
// runs side by side, each a process of its own.
constexpr size_t kLaterShards = 2;
TEST_F(CheckRaisingHandlers, LaterFiringsPart1) { Run({2, 3}, 0, kLaterShards); }
TEST_F(CheckRaisingHandlers, LaterFiringsPart2) { Run({2, 3}, 1, kLaterShards); }

} // namespace raising
