// A user's handler may raise: for every event the freeing check sets, on every class it walks, a handler that
// raises at the event's first firing, while the class is driven through the same steps. The error ends the
// step it came from; afterwards the object still works as an object of its class that no handler refused:
// it is shown, resized, hidden and shown, focused, a key still reaches another form, and a second pass of
// the steps fires every event it fires there. A counter or flag left set by the refused call (updating,
// loading, painting) shows as a probe answered otherwise or an event that no longer fires (in a second pass, or
// a third where the refusal left the object in the state its failure gives, such as a dataset left closed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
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

// Found by this check and not mended yet ("Class.Event"): their cases are not run, so that the others are.
const std::vector<std::string> kRaisingNotMendedYet = {
};

// Refused where the refusal leaves the object in the state its call gives, which the later passes start from: the
// events they no longer fire are those of that state, not of a flag left set ("Class.Event"; its probes still count).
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
    // KB_CHECK_RAISE_AT: the firing of its event at which the handler raises, for a run by hand (the parts raise
    // at the first; a later one runs inside other calls more often)
    const int fRaiseAt = std::getenv("KB_CHECK_RAISE_AT") ? std::max(1, std::atoi(std::getenv("KB_CHECK_RAISE_AT"))) : 1;

    void Finding(TClass AClass, const String& AEvent, const std::string& AWhat) {
        fFindings.push_back(ToUtf8(AClass->Name) + (AEvent.empty() ? "" : "." + ToUtf8(AEvent)) + ": " + AWhat);
    }

    // One staged object with a recording handler on every event (the armed one raising when the check says),
    // driven through the steps once, probed, and driven again: the events each pass fired, and the probes.
    struct TRun {
        std::vector<String> Names;
        std::vector<int> First;         // the step at which each event first fired in the first pass, or -1
        std::vector<bool> Second;       // fired in the second pass
        std::string Probes;
        bool Raised = false;            // the armed handler raised
        bool Unset = false;             // an event whose handler could not be set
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
        run.First.assign(events.size(), -1);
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
                if (check.Hits[i] && run.First[i] == -1) run.First[i] = static_cast<int>(k);
            std::fill(check.Hits.begin(), check.Hits.end(), false);
        }
        run.Raised = check.Fired;
        check.Raise = false;
        check.Mode = TEventCheck::mOff;
        run.ObjectGone = !stage.ObjectAlive();
        if (run.ObjectGone) return run;
        run.Probes = Probe(stage, [this] { return KeyReachesTheFormAside(); });
        auto pass = [&] {
            check.Mode = TEventCheck::mRecord;
            for (size_t k = 0; k < ASteps.size() && stage.ObjectAlive(); ++k) RunStep(stage, ASteps[k]);
            check.Mode = TEventCheck::mOff;
        };
        pass();
        if (AWanted)
            for (size_t i = 0; i < AWanted->size() && i < check.Hits.size(); ++i)
                if ((*AWanted)[i] && !check.Hits[i]) {
                    pass();
                    break;
                }
        run.Second.assign(check.Hits.size(), false);
        for (size_t i = 0; i < check.Hits.size(); ++i) run.Second[i] = check.Hits[i] > 0;
        return run;
    }

    void Check(TClass AClass) {
        const std::vector<TStep> steps = Steps();
        if (fTrace) std::cerr << "class " << ToUtf8(AClass->Name) << std::endl;
        // the object no handler refused: the events each pass fires and what it answers between them
        const TRun fresh = Drive(AClass, steps, -1, nullptr);
        if (fresh.ObjectGone) {
            Finding(AClass, u"", "the steps free the object without any handler");
            return;
        }
        for (size_t i = 0; i < fresh.Names.size(); ++i) {
            if (fresh.First[i] < 0) continue; // the freeing check gives the reason or fails on it
            ++fReached;
            const std::string label = ToUtf8(AClass->Name) + "." + ToUtf8(fresh.Names[i]);
            if (std::find(kRaisingNotMendedYet.begin(), kRaisingNotMendedYet.end(), label) !=
                    kRaisingNotMendedYet.end() ||
                fSkipped.count(label)) {
                fNotMended.insert(label);
                continue;
            }
            if (fTrace)
                std::cerr << "case " << label << " raises at " << steps[size_t(fresh.First[i])].Name << std::endl;
            const TRun refused = Drive(AClass, steps, static_cast<long>(i), &fresh.Second);
            ++fCases;
            const std::string at = " (raised at " + steps[size_t(fresh.First[i])].Name + ")";
            if (refused.Names != fresh.Names) {
                Finding(AClass, fresh.Names[i], "a second object of the class has other events");
                continue;
            }
            if (!refused.Raised) {
                fNotAgain.push_back(label);
                continue;
            }
            if (refused.ObjectGone) {
                Finding(AClass, fresh.Names[i], "the object was freed after its handler raised" + at);
                continue;
            }
            if (refused.Probes != fresh.Probes)
                Finding(AClass, fresh.Names[i], "afterwards it answers otherwise" + at + ": " + refused.Probes +
                                                    " where a fresh one answers " + fresh.Probes);
            std::string lost;
            for (size_t j = 0; j < fresh.Second.size(); ++j)
                if (fresh.Second[j] && !refused.Second[j]) lost += " " + ToUtf8(fresh.Names[j]);
            const bool callsState = std::find(kRaisingLeavesTheCallsState.begin(), kRaisingLeavesTheCallsState.end(),
                                              label) != kRaisingLeavesTheCallsState.end();
            if (!lost.empty() && !callsState)
                Finding(AClass, fresh.Names[i], "afterwards neither a second nor a third pass of the steps fires" + lost + at);
        }
    }

    void Run(size_t AShard, size_t AShards) {
        size_t classes = 0;
        // KB_CHECK_CLASS: that class alone, in the first part
        const char* only = std::getenv("KB_CHECK_CLASS");
        for (TClass cls : only ? GetRegisteredClasses() : ClassesOfPart(AShard, AShards)) {
            if (only && (ToUtf8(cls->Name) != only || AShard != 0)) continue;
            if (!Creatable(cls)) continue;
            ++classes;
            try {
                Check(cls);
            } catch (const Exception& e) {
                Finding(cls, u"", "cannot be staged: " + ToUtf8(e.Message()));
            } catch (const std::exception& e) {
                Finding(cls, u"", std::string("cannot be staged: ") + e.what());
            }
        }
        std::string findings;
        for (const std::string& f : fFindings) findings += "\n  " + f;
        EXPECT_TRUE(findings.empty()) << fFindings.size() << " findings:" << findings;
        std::cout << "classes " << classes << ", events fired " << fReached << ", raising cases " << fCases
                  << ", steps raised " << fRaised << ", errors to the application " << fErrors.Count
                  << "\nfound and not mended yet: " << fNotMended.size() << "\n";
        if (!fNotAgain.empty()) {
            std::cout << "not fired again when armed:";
            for (const std::string& f : fNotAgain) std::cout << " " << f;
            std::cout << "\n";
        }
    }

    std::vector<std::string> fFindings, fNotAgain;
    std::set<std::string> fNotMended;
    size_t fReached = 0, fCases = 0, fRaised = 0;
};

// The classes in parts, which the test runner runs side by side.
constexpr size_t kShards = 8;
TEST_F(CheckRaisingHandlers, Part1) { Run(0, kShards); }
TEST_F(CheckRaisingHandlers, Part2) { Run(1, kShards); }
TEST_F(CheckRaisingHandlers, Part3) { Run(2, kShards); }
TEST_F(CheckRaisingHandlers, Part4) { Run(3, kShards); }
TEST_F(CheckRaisingHandlers, Part5) { Run(4, kShards); }
TEST_F(CheckRaisingHandlers, Part6) { Run(5, kShards); }
TEST_F(CheckRaisingHandlers, Part7) { Run(6, kShards); }
TEST_F(CheckRaisingHandlers, Part8) { Run(7, kShards); }

} // namespace raising
