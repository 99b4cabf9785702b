// A user's handler may free the object that called it, or the object's form: for every component class the
// module registers and every event a user can set on it (the published ones by their type information, the
// others and the menu items a class runs from a table), a handler that frees the sender, then its form, is
// set and the class is driven through the sequences that fire events (the mouse on each part of it, keys,
// the focus in and out, a click, shown and hidden, records moved and edited, a menu's items chosen). Nothing
// may touch what the handler freed (the sanitizer of the test build stops the program at once), and a key
// sent to another form still reaches it afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BuiltStyle.h"
#include "ClassSetups.h"
#include "ModuleStartupFixture.h"
#include "RegisteredClasses.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Forms.h"
#include "controls/uImageListACe.h"
#include "platform/vcl/Themes.h"
#include "styles/uZelvorStylesACe.h"
#include "system/uAppContext.h"
#include "CheckHarness.h"
#include "FreeingCheck.h"
#include "FreeingHandler.h"
#include "FreeingMenus.h"
#include "FreeingChildren.h"
#include "FreeingResize.h"

namespace {

using namespace registered;
using namespace freeing;
using setups::TStage;

// Faults of this kind that are being mended in their own change: their freeing cases are not run here until
// that change lands (then this list goes).
const TLeftOuts kFreeingMendedElsewhere = {};

// Found by this check and not mended yet ("Class.Event", " (form)" where the handler frees the form): their
// cases are not run, so that the others are; a mended one leaves the list.
const std::vector<std::string> kFreeingNotMendedYet = {};

// The same, resized and re-parented while editing.
const std::vector<std::string> kResizedNotMendedYet = {};

// The same, placed in containers and beside a splitter.
const std::vector<std::string> kContainedNotMendedYet = {};
const std::vector<std::string> kBesideSplitterNotMendedYet = {};

// Classes whose faults of this kind are not all listed above yet: the check stops at the first of their
// cases that touches a freed object, so it leaves them out, from the firing given on, until their list is made
// (a run with KB_CHECK_CLASS and KB_CHECK_SKIP makes it) or they are mended.
struct TNotYetListed {
    const char16_t* ClassName;
    int FromFiring;
};
const std::vector<TNotYetListed> kNotYetListed = {
};
// The same, for the styled run alone (from its first firing; a class and those derived from it).
const std::vector<const char16_t*> kNotYetListedStyled = {};

// Events the styled run does not fire, and why.
const TLeftOuts kNotReachedStyled = {
    {u"TQCLPageControl", u"OnDrawTab",
     "the style's hook of the page control draws the tabs itself: the handler runs only without a style"},
};

// The edit of a second form: a key sent to it after a case shows the program still runs.
TForm* gOther = nullptr;
TEdit* gOtherEdit = nullptr;
} // namespace

bool setups::TStage::KeyReachesAnotherForm() {
    if (!gOther) return false;
    gOther->Show();
    gOtherEdit->SetText(String());
    gOtherEdit->SetFocus();
    SendMessage(gOtherEdit->Handle(), WM_CHAR, u'z', 0);
    return gOtherEdit->Text() == u"z";
}

namespace {

class CheckFreeingHandlers : public TCheckHarness {
protected:
    void Started() override {
        if (fStyled) fStyle.Apply();
    }
    void Stopping() override {
        fStyle.Remove();
    }
    void SetUp() override {
        TCheckHarness::SetUp();
        gOther = fAside;
        gOtherEdit = fAsideEdit;
    }
    void TearDown() override {
        gOther = nullptr;
        gOtherEdit = nullptr;
        TCheckHarness::TearDown();
    }

    // The styled run: the module's own style active and the style manager's hooks registered (forms, radio
    // buttons; the controls' own, from their units, are registered with the classes), so that the handlers run
    // inside the hooks' message handling as in a styled application.
    bool fStyled = false;
    // At the later firings the handlers free the object or its form; what else users free (a control beside
    // it, its parent, a child, a component the event hands) is freed there in runs of their own, in parts that
    // spread over the cores beside the others.
    bool fOthers = false;
    TBuiltStyle fStyle;


    void RunStep(TStage& AStage, const TStep& AStep) {
        if (freeing::RunStep(AStage, AStep)) ++fRaised;
    }

    void Finding(TClass AClass, const String& AEvent, const std::string& AWhat) {
        fFindings.push_back(ToUtf8(AClass->Name) + (AEvent.empty() ? "" : "." + ToUtf8(AEvent)) + ": " + AWhat);
    }

    // The check frees at the first, the second and the third firing of an event: a handler runs inside other
    // calls far more often on a later firing (a realign inside a layout, the same key asked about twice).
    // KB_CHECK_FIRINGS walks later ones too (scripts/check-firings.sh: the 4th and the 5th).
    static inline const size_t kFirings = [] {
        const char* n = std::getenv("KB_CHECK_FIRINGS");
        return n ? std::max<size_t>(3, std::strtoul(n, nullptr, 10)) : size_t(3);
    }();

    std::string CaseName(TClass AClass, const String& AEvent, int AFiring, size_t AVictim) {
        return ToUtf8(AClass->Name) + "." + ToUtf8(AEvent) + (AFiring > 1 ? "#" + std::to_string(AFiring) : "") +
               (AVictim ? std::string(" (") + CaseVictims()[AVictim].Name + ")" : "");
    }

    // What a run stages and drives: every class, its events and every step here; the menu runs narrow the
    // classes and the steps and give the stage its menus.
    virtual bool Walks(TClass) { return true; }
    virtual TSteps CheckSteps() { return Steps(); }
    virtual void Staged(TStage&) {}
    virtual std::vector<THandlerSite> CaseEvents(TStage& AStage) { return EventsOf(AStage); }
    virtual const std::vector<TVictim>& CaseVictims() { return Victims(); }
    // The main run fires every event or gives the reason; a narrower run walks only what its steps fire.
    virtual bool ReasonsWanted() { return true; }
    virtual bool KeepsHanded(TClass AClass, const String& AEvent) { return Find(kHandedKept, AClass, AEvent); }
    virtual const char* RunName() { return fOthers ? "what else users free, firing " : "firing "; }
    virtual std::string NotDriven() { return ""; }
    virtual const setups::TPlacing* Placing() { return nullptr; }
    virtual const std::vector<std::string>& NotMendedYet() { return kFreeingNotMendedYet; }

    // The cases of one firing of every event of the class.
    void Check(TClass AClass, int AFiring) {
        const std::vector<TStep> steps = CheckSteps();
        if (fTrace) std::cerr << "class " << ToUtf8(AClass->Name) << std::endl;
        // one pass with a recording handler on every event: the steps at which each runs the first times
        std::vector<String> names;
        std::vector<std::vector<size_t>> at; // per event, the step of each firing (up to kFirings)
        std::vector<bool> unset, handed;
        const std::vector<TVictim>& all = CaseVictims();
        std::vector<bool> victims(all.size(), false); // those the stage has
        {
            TEventCheck record;
            std::vector<std::unique_ptr<TTarget>> targets;
            TStage stage(AClass, Placing());
            Staged(stage);
            // a victim that is one named before it (a form's form is the form) gives no case of its own
            std::vector<TComponent*> picked;
            for (size_t v = 0; v < all.size(); ++v) {
                TComponent* c = all[v].Handed ? nullptr : all[v].Pick(stage);
                victims[v] = all[v].Handed || (c && std::find(picked.begin(), picked.end(), c) == picked.end());
                picked.push_back(c);
            }
            const std::vector<THandlerSite> events = CaseEvents(stage);
            record.Hits.assign(events.size(), 0);
            record.Handed.assign(events.size(), false);
            at.resize(events.size());
            unset.assign(events.size(), false);
            for (size_t i = 0; i < events.size(); ++i) {
                names.push_back(events[i].Name);
                targets.push_back(std::make_unique<TTarget>(&record, i, stage.Object()));
                if (!events[i].Set(stage, targets.back().get())) {
                    if (AFiring == 1) Finding(AClass, events[i].Name, "its event type is not in the check's list");
                    unset[i] = true;
                }
            }
            record.Mode = TEventCheck::mRecord;
            for (size_t k = 0; k < steps.size() && stage.ObjectAlive(); ++k) {
                RunStep(stage, steps[k]);
                for (size_t i = 0; i < events.size(); ++i)
                    for (int n = 0; n < record.Hits[i] && at[i].size() < kFirings; ++n) at[i].push_back(k);
                std::fill(record.Hits.begin(), record.Hits.end(), 0);
            }
            record.Mode = TEventCheck::mOff;
            handed = record.Handed;
        }
        if (AFiring == 1) fEvents += names.size();
        for (size_t i = 0; i < names.size(); ++i) {
            if (unset[i]) continue;
            if (at[i].empty()) {
                if (AFiring > 1 || !ReasonsWanted()) continue;
                const TLeftOut* why = Find(kNotReached, AClass, names[i]);
                if (!why && fStyled) why = Find(kNotReachedStyled, AClass, names[i]);
                if (why) fNotReached[why->Why]++;
                else fUnreached.push_back(ToUtf8(AClass->Name) + "." + ToUtf8(names[i]));
                continue;
            }
            if (const TLeftOut* e = Find(kFreeingMendedElsewhere, AClass, names[i])) {
                fElsewhere.insert(ToUtf8(AClass->Name) + "." + ToUtf8(names[i]) + ": " + e->Why);
                continue;
            }
            if (at[i].size() < static_cast<size_t>(AFiring)) continue;
            ++fReached;
            for (size_t v = 0; v < all.size(); ++v) {
                const TVictim& victim = all[v];
                if (!victims[v] || (AFiring > 1 && victim.Other != fOthers) ||
                    (victim.Handed && (!handed[i] || KeepsHanded(AClass, names[i]))))
                    continue;
                const std::string label = CaseName(AClass, names[i], AFiring, v);
                if (fTrace)
                    std::cerr << "case " << label << " frees the " << victim.Name << " at "
                              << steps[at[i][AFiring - 1]].Name << std::endl;
                const std::vector<std::string>& notMendedYet = NotMendedYet();
                if (std::find(notMendedYet.begin(), notMendedYet.end(), label) != notMendedYet.end() ||
                    fSkipped.count(label)) {
                    fNotMended.insert(label);
                    continue;
                }
                TEventCheck check;
                // the target outlives the stage, whose end may still run the handler
                TTarget target(&check, i);
                bool fired = false;
                {
                    TStage stage(AClass, Placing());
                    Staged(stage);
                    target.SetObject(stage.Object());
                    const std::vector<THandlerSite> events = CaseEvents(stage);
                    if (i >= events.size() || events[i].Name != names[i] || !events[i].Set(stage, &target)) {
                        Finding(AClass, names[i], "a second object of the class has other events");
                        continue;
                    }
                    check.Victim = victim.Handed ? nullptr : victim.Pick(stage);
                    check.FreeHanded = victim.Handed;
                    const TSurvival victimAlive(check.Victim);
                    check.VictimAlive = victimAlive;
                    check.Armed = i;
                    check.FreeAt = AFiring;
                    check.Mode = TEventCheck::mFree;
                    // the steps after the freeing run too: what is left of the stage must take them
                    for (size_t k = 0; k < steps.size(); ++k) {
                        const bool before = check.Fired;
                        RunStep(stage, steps[k]);
                        if (check.Fired && !before && fTrace)
                            std::cerr << "  freed at " << steps[k].Name << std::endl;
                    }
                    check.Mode = TEventCheck::mOff;
                    fired = check.Fired;
                    ++fCases;
                    if (fired && !victim.Handed && victimAlive)
                        Finding(AClass, names[i], "the freed object still answers");
                }
                if (!fired) fOnlyWithOthers.push_back(label);
                if (!TStage::KeyReachesAnotherForm())
                    Finding(AClass, names[i],
                            std::string("after the handler freed the ") + victim.Name + " at its firing " +
                                std::to_string(AFiring) + ", a key sent to another form did not reach it");
            }
        }
    }

    // The class's cases; an error its staging raises is a finding.
    void CheckCaught(TClass AClass, int AFiring, const std::string& ACannot) {
        try {
            Check(AClass, AFiring);
        } catch (const Exception& e) {
            Finding(AClass, u"", ACannot + ToUtf8(e.Message()));
        } catch (const std::exception& e) {
            Finding(AClass, u"", ACannot + e.what());
        }
    }

    void Run(int AFiring, size_t AShard, size_t AShards) {
        size_t index = 0, classes = 0;
        std::string ownerMade, notListed, slow;
        // KB_CHECK_CLASS: that class alone, whichever part it falls in
        const char* only = std::getenv("KB_CHECK_CLASS");
        for (TClass cls : GetRegisteredClasses()) {
            if (!Walks(cls)) continue;
            if (only ? ToUtf8(cls->Name) != only || AShard != 0 : index++ % AShards != AShard) continue;
            const bool listedLater =
                std::any_of(kNotYetListed.begin(), kNotYetListed.end(), [&](const TNotYetListed& AEntry) {
                    return AFiring >= AEntry.FromFiring && SameText(cls->Name, AEntry.ClassName);
                }) ||
                (fStyled && std::any_of(kNotYetListedStyled.begin(), kNotYetListedStyled.end(),
                                        [&](const char16_t* AName) { return Inherits(cls, AName); }));
            if (!only && listedLater) {
                notListed += " " + ToUtf8(cls->Name);
                continue;
            }
            if (!Creatable(cls)) {
                ownerMade += " " + ToUtf8(cls->Name);
                continue;
            }
            ++classes;
            const auto started = std::chrono::steady_clock::now();
            const size_t cases = fCases;
            CheckCaught(cls, AFiring, "cannot be staged: ");
            // the dear classes, so that the check's cost is seen where it grows
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  started).count();
            if (ms >= 2000)
                slow += " " + ToUtf8(cls->Name) + " " + std::to_string(ms) + " ms/" + std::to_string(fCases - cases) + ";";
        }
        std::string findings, unreached, elsewhere, notReached;
        for (const std::string& f : fFindings) findings += "\n  " + f;
        for (const std::string& f : fUnreached) unreached += "\n  " + f;
        for (const std::string& f : fElsewhere) elsewhere += "\n  " + f;
        for (const auto& [why, n] : fNotReached) notReached += "\n  " + std::to_string(n) + ": " + why;
        EXPECT_TRUE(findings.empty()) << "findings:" << findings;
        // an event no sequence fires needs a step that fires it or a reason in the lists
        EXPECT_TRUE(unreached.empty()) << "fired by no sequence and no reason given:" << unreached;
        std::cout << (fStyled ? "styled, " : "") << RunName() << AFiring << ": classes " << classes << ", events fired so often " << fReached
                  << ", freeing cases " << fCases << ", steps raised " << fRaised << ", errors to the application "
                  << fErrors.Count << (slow.empty() ? "" : "; slow (cases):" + slow) << "\n";
        if (AFiring == 1)
            std::cout << "events " << fEvents << "\nnot fired, with their reasons:" << notReached
                      << "\nmended elsewhere:" << elsewhere << "\nmade only by their owners:" << ownerMade
                      << "\nmade in code and not walked:" << NotWalkedText()
                      << "\nleft out until their faults are listed or mended:" << notListed << NotDriven() << "\n";
        std::cout << "found and not mended yet: " << fNotMended.size() << "\n";
        if (!fOnlyWithOthers.empty()) {
            std::cout << "fired so often only with the other handlers set:";
            for (const std::string& f : fOnlyWithOthers) std::cout << " " << f;
            std::cout << "\n";
        }
    }

    std::vector<std::string> fFindings, fUnreached, fOnlyWithOthers;
    std::set<std::string> fNotMended;
    std::set<std::string> fElsewhere;
    std::map<std::string, size_t> fNotReached;
    size_t fEvents = 0, fReached = 0, fCases = 0, fRaised = 0;
};

class CheckFreeingHandlersStyled : public CheckFreeingHandlers {
protected:
    CheckFreeingHandlersStyled() { fStyled = true; }
};

class CheckFreeingHandlersOthers : public CheckFreeingHandlers {
protected:
    CheckFreeingHandlersOthers() { fOthers = true; }
};

// The menus as a user drives them: the popup menus, and every class that holds one, shown by a right click,
// Shift+F10 and the menu key with the command chosen in the shown bar or the platform's menu window (a click in
// it, its keys); the main menus as the form's, an item chosen by its shortcut. Their own steps, then the steps
// that take the form away.
class CheckFreeingHandlersMenus : public CheckFreeingHandlers {
protected:
    void SetUp() override {
        CheckFreeingHandlers::SetUp();
        SetPopupMenuHook([](TPopupMenu* AMenu, const TPoint& AAt) { ChooseInBar(AMenu, AAt); });
        SetDropDownHook([](HWND AWindow) { ChooseInDropDown(AWindow); });
    }
    void TearDown() override {
        SetDropDownHook(nullptr);
        CheckFreeingHandlers::TearDown();
    }
    bool fMain = false;
    // main menus at a later firing: the classes that show the menu's path (UnderMainMenuLater)
    bool fLater = false;
    bool Walks(TClass AClass) override {
        return fMain ? StandsUnderMainMenu(AClass) && (!fLater || UnderMainMenuLater(AClass)) : ShowsPopupMenu(AClass);
    }
    TSteps CheckSteps() override { return fMain ? MainMenuSteps(fLater) : PopupMenuSteps(); }
    void RunMain(int APart, int AParts) {
        fMain = true;
        Run(1, APart, AParts);
    }
    void RunMainLater(int AFiring) {
        fMain = fLater = true;
        Run(AFiring, 0, 1);
        std::cout << "not walked at this firing: " << kMainMenuLaterLeftOut << "\n";
    }
    void Staged(TStage& AStage) override {
        if (fMain) GiveMainMenu(AStage);
        else GiveBarMenus(AStage);
    }
    // under a main menu only the menu's own events: no bar takes the focus or the keys from the control, whose
    // events fire as in the main run
    std::vector<THandlerSite> CaseEvents(TStage& AStage) override {
        return MenuEvents(AStage, !fMain || AStage.Object()->Is<TMainMenu>());
    }
    const std::vector<TVictim>& CaseVictims() override { return MenuVictims(); }
    bool ReasonsWanted() override { return false; }
    // a held menu's events are named after the property that holds it
    bool KeepsHanded(TClass AClass, const String& AEvent) override {
        return CheckFreeingHandlers::KeepsHanded(AClass, AEvent) || EndsText(u".OnGetControlClass", AEvent);
    }
    const char* RunName() override { return fMain ? "main menus, firing " : "popup menus in their bars, firing "; }
    std::string NotDriven() override { return std::string("\nnot driven so:") + kMenusNotDriven; }
};

// The menus once more with the module's style active, its menu hooks drawing the bars and taking their messages.
class CheckFreeingHandlersMenusStyled : public CheckFreeingHandlersMenus {
protected:
    CheckFreeingHandlersMenusStyled() { fStyled = true; }
};

// Each menu run with the style and without; the later firings a menu shown again, an item chosen again (each
// the other way); main menus under every windowed class in four parts.
#define KB_MENUS(NAME, RUN)                                                                                    \
    TEST_F(CheckFreeingHandlersMenus, NAME) { RUN; }                                                           \
    TEST_F(CheckFreeingHandlersMenusStyled, NAME) { RUN; }
KB_MENUS(PopupBarPart1, Run(1, 0, 3))
KB_MENUS(PopupBarPart2, Run(1, 1, 3))
KB_MENUS(PopupBarPart3, Run(1, 2, 3))
KB_MENUS(PopupBarFiring2, Run(2, 0, 1))
KB_MENUS(PopupBarFiring3, Run(3, 0, 1))
KB_MENUS(MainMenuPart1, RunMain(0, 4))
KB_MENUS(MainMenuPart2, RunMain(1, 4))
KB_MENUS(MainMenuPart3, RunMain(2, 4))
KB_MENUS(MainMenuPart4, RunMain(3, 4))
KB_MENUS(MainMenuFiring2, RunMainLater(2))
KB_MENUS(MainMenuFiring3, RunMainLater(3))
#undef KB_MENUS

// Controls placed as users place them: in containers the focus enters and leaves through (Tab and Shift+Tab
// through them, a click from outside, the container hidden or disabled and the page switched while the control
// holds the focus), and aligned beside a splitter that is dragged. Every control class of a part, through its
// placing's steps alone, freeing at the first firing the object, its form, or what the placing put around it.
class CheckFreeingHandlersPlaced : public CheckFreeingHandlers {
protected:
    const setups::TPlacing* fPlacing = nullptr;
    TSteps fPlacedSteps;
    std::vector<TVictim> fPlacedVictims;
    const std::vector<std::string>* fPlacedNotMendedYet = nullptr;

    TSteps CheckSteps() override { return fPlacedSteps; }
    const setups::TPlacing* Placing() override { return fPlacing; }
    const std::vector<TVictim>& CaseVictims() override { return fPlacedVictims; }
    bool ReasonsWanted() override { return false; }
    const std::vector<std::string>& NotMendedYet() override { return *fPlacedNotMendedYet; }
    // besides the object's events, those of the container or the splitter beside it, and of its form: they run
    // while the object takes the steps too
    std::vector<THandlerSite> CaseEvents(TStage& AStage) override {
        std::vector<THandlerSite> events = EventsOf(AStage);
        for (const auto& [pick, prefix] : {std::pair{fAround, fAroundName}, std::pair{fForm, String(u"form.")}}) {
            const std::vector<THandlerSite> more = EventsOf(AStage, pick, prefix);
            events.insert(events.end(), more.begin(), more.end());
        }
        return events;
    }
    std::function<TComponent*(TStage&)> fAround;
    String fAroundName;
    const std::function<TComponent*(TStage&)> fForm = [](TStage& s) -> TComponent* { return s.Form(); };

    void RunPlaced(const char* AName, const setups::TPlacing& APlacing, TSteps ASteps, const char* AAround,
                   const std::vector<std::string>& ANotMendedYet, size_t AShard, size_t AShards) {
        fPlacing = &APlacing;
        fPlacedSteps = std::move(ASteps);
        for (const TVictim& v : Victims()) {
            if (v.Name == std::string("object") || v.Name == std::string("form") || v.Name == std::string(AAround))
                fPlacedVictims.push_back(v);
            if (v.Name == std::string(AAround)) fAround = v.Pick;
        }
        fAroundName = FromUtf8(std::string(AAround) + ".");
        fPlacedNotMendedYet = &ANotMendedYet;
        size_t classes = 0;
        std::map<std::string, std::string> leftOut; // why: the classes
        const char* only = std::getenv("KB_CHECK_CLASS");
        for (TClass cls : only ? GetRegisteredClasses() : ClassesOfPart(AShard, AShards)) {
            if (only && (ToUtf8(cls->Name) != only || AShard != 0)) continue;
            const char* why = !Creatable(cls) ? "made only by their owners"
                              : !cls->InheritsFrom(TControl::StaticClassInfo())
                                  ? "not controls: nothing of theirs stands in a container or beside a splitter"
                              : cls->InheritsFrom(TCustomForm::StaticClassInfo())
                                  ? "forms: a form stands in no container, nor aligned in one beside a splitter"
                                  : nullptr;
            if (why) {
                leftOut[why] += " " + ToUtf8(cls->Name);
                continue;
            }
            ++classes;
            CheckCaught(cls, 1, "cannot be placed: ");
        }
        std::string findings;
        for (const std::string& f : fFindings) findings += "\n  " + f;
        EXPECT_TRUE(findings.empty()) << "findings:" << findings;
        std::cout << AName << ": classes " << classes << ", events fired " << fReached << ", freeing cases " << fCases
                  << ", steps raised " << fRaised << ", errors to the application " << fErrors.Count
                  << "\nnot placed, with their reasons:";
        for (const auto& [why, names] : leftOut) std::cout << "\n  " << why << ":" << names;
        std::cout << "\nfound and not mended yet: " << fNotMended.size() << "\n";
    }
};

// Each firing's classes in parts, each part a process of its own that the test runner runs beside the others;
// the styled run likewise.
constexpr size_t kShards = 4;
#define KB_PART(F, P)                                                                  \
    TEST_F(CheckFreeingHandlers, Firing##F##Part##P) { Run(F, P - 1, kShards); }       \
    TEST_F(CheckFreeingHandlersStyled, Firing##F##Part##P) { Run(F, P - 1, kShards); }
KB_PART(1, 1) KB_PART(1, 2) KB_PART(1, 3) KB_PART(1, 4)
KB_PART(2, 1) KB_PART(2, 2) KB_PART(2, 3) KB_PART(2, 4)
KB_PART(3, 1) KB_PART(3, 2) KB_PART(3, 3) KB_PART(3, 4)
#undef KB_PART

// What else users free, at the later firings, in parts of their own.
constexpr size_t kOthersShards = 4;
#define KB_OTHERS(F, P) \
    TEST_F(CheckFreeingHandlersOthers, Firing##F##Part##P) { Run(F, P - 1, kOthersShards); }
KB_OTHERS(2, 1) KB_OTHERS(2, 2) KB_OTHERS(2, 3) KB_OTHERS(2, 4)
KB_OTHERS(3, 1) KB_OTHERS(3, 2) KB_OTHERS(3, 3) KB_OTHERS(3, 4)
#undef KB_OTHERS

// Each placing's classes in parts of their own.
constexpr size_t kPlacedShards = 4;
#define KB_PLACED(P)                                                                                           \
    TEST_F(CheckFreeingHandlersPlaced, ContainedPart##P) {                                                     \
        RunPlaced("contained", Contained(), ContainedSteps(), "container", kContainedNotMendedYet, P - 1,       \
                  kPlacedShards);                                                                              \
    }                                                                                                          \
    TEST_F(CheckFreeingHandlersPlaced, BesideSplitterPart##P) {                                                \
        RunPlaced("beside a splitter", BesideSplitter(), SplitterSteps(), "beside", kBesideSplitterNotMendedYet, \
                  P - 1, kPlacedShards);                                                                       \
    }
KB_PLACED(1) KB_PLACED(2) KB_PLACED(3) KB_PLACED(4)
#undef KB_PLACED

// The 4th and the 5th firing, beyond what CI's time takes: scripts/check-firings.sh runs them with
// KB_CHECK_FIRINGS=5, the object's and the form's cases with the style and without, and what else users free.
// Without it they are skipped in the program's shared processes before anything starts.
template <class TRun> class TLaterFirings : public TRun {
protected:
    void SetUp() override {
        if (this->kFirings <= 3) GTEST_SKIP() << "KB_CHECK_FIRINGS walks the firings after the third";
        fStarted = true;
        TRun::SetUp();
    }
    void TearDown() override {
        if (fStarted) TRun::TearDown();
    }
    void RunLater(int AFiring, size_t APart, size_t AParts) {
        if (static_cast<size_t>(AFiring) > this->kFirings) GTEST_SKIP() << "KB_CHECK_FIRINGS is below " << AFiring;
        this->Run(AFiring, APart, AParts);
    }
    bool fStarted = false;
};
using FreeingLaterFirings = TLaterFirings<CheckFreeingHandlers>;
using FreeingLaterFiringsStyled = TLaterFirings<CheckFreeingHandlersStyled>;
using FreeingLaterFiringsOthers = TLaterFirings<CheckFreeingHandlersOthers>;
#define KB_LATER(F, P)                                                                               \
    TEST_F(FreeingLaterFirings, Firing##F##Part##P) { RunLater(F, P - 1, kShards); }                 \
    TEST_F(FreeingLaterFiringsStyled, Firing##F##Part##P) { RunLater(F, P - 1, kShards); }           \
    TEST_F(FreeingLaterFiringsOthers, Firing##F##Part##P) { RunLater(F, P - 1, kOthersShards); }
KB_LATER(4, 1) KB_LATER(4, 2) KB_LATER(4, 3) KB_LATER(4, 4)
KB_LATER(5, 1) KB_LATER(5, 2) KB_LATER(5, 3) KB_LATER(5, 4)
#undef KB_LATER

// the runs through the children and with the logs on, on this fixture
#include "FreeingRunsChildrenLogs.h"
// the run that resizes and re-parents the object while it edits
#include "FreeingRunsResize.h"

} // namespace
