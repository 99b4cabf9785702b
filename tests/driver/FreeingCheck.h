// The freeing check's harness, which the other checks that drive the same objects take too: the events a
// user can set on a staged object, the steps that fire them, the events no step fires with their reasons, and
// the platform's classes walked besides the registered ones.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FreeingSteps.h"

class TTarget;

namespace freeing {

// One event of an object: how a handler is set on it.
struct THandlerSite {
    String Name;
    std::function<bool(setups::TStage&, TTarget*)> Set;
};

// Events a user can set that are not published: the class (or base) that declares them and how to set one.
struct TUnpublished {
    const char16_t* ClassName;
    const char16_t* Name;
    std::function<void(TComponent*, TTarget*)> Set;
};
extern const std::vector<TUnpublished> kUnpublished;
// The public events of the module's own classes that are not published (FreeingReach*.cpp).
void AddReachUnpublished(std::vector<TUnpublished>& AList);
void AddReachUnpublishedViews(std::vector<TUnpublished>& AList);
void AddReachUnpublishedGrids(std::vector<TUnpublished>& AList);

// The events of the staged object: its published ones, the unpublished ones of the table, and the item of
// each menu the set-ups gave it (chosen, it runs a handler the object's user wrote).
std::vector<THandlerSite> EventsOf(setups::TStage& AStage);
// The events of a component of the stage that APick finds there (a control placed around the object, its form),
// named after APrefix.
std::vector<THandlerSite> EventsOf(setups::TStage& AStage, const std::function<TComponent*(setups::TStage&)>& APick,
                                   const String& APrefix);

// Every step, in the order the check drives them.
TSteps Steps();
// Runs one step; an error it raises is the object's answer and ends only that step. True when it raised.
bool RunStep(setups::TStage& AStage, const TStep& AStep);

// The entry of a list that names the class (or a base) and the event, or nil.
bool Matches(const TLeftOut& AEntry, TClass AClass, const String& AEvent);
const TLeftOut* Find(const TLeftOuts& AList, TClass AClass, const String& AEvent);

// Public events of the walked classes that the check does not set, and why (FreeingReach.cpp).
extern const TLeftOuts kEventsNotSet;

// Events no sequence of the check fires, and why: those of every class, and those of each kind of class.
extern const TLeftOuts kNotReached;
// Those of the classes walked because the module makes them in code (FreeingReach.cpp).
void AddReachNotReached(TLeftOuts& AList);

// The platform's own component classes: the module makes them directly (and never registers them, nor the
// fields' classes), so a user's handler on them may free them as on the registered ones; the checks walk them
// too, known by name for the length of a test only.
struct TAlsoWalked {
    TClass Class;
    void (*Register)();
};
extern const std::vector<TAlsoWalked> kAlsoWalked;
// The module's own forms and controls that it makes in code and never registers, and why the others of them are
// not walked (FreeingReach*.cpp).
void AddMadeInCode(std::vector<TAlsoWalked>& AList);
void AddMadeInCodeViews(std::vector<TAlsoWalked>& AList);
extern const std::vector<TLeftOut> kMadeInCodeNotWalked;
// Those left out with their reasons, a line each.
std::string NotWalkedText();

// The public members of the walked classes (or their bases) that run a handler and that no step calls, and why
// (FreeingReach.cpp): the class that defines the member, the member, why.
struct TMemberNotCalled {
    std::string ClassName;
    std::string Member;
    const char* Why;
};
extern const std::vector<TMemberNotCalled> kMembersNotCalled;

} // namespace freeing
