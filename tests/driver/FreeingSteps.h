// The steps that drive a staged object and the events no step fires, for the check that a handler may free its
// object. The steps every class takes live with the check; those that only some kinds of class answer (a grid's
// columns moved, a tree's nodes expanded, a dataset's records sorted) and the reasons for events no step reaches
// live in a file per kind of class, so that each kind grows apart.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ClassSetups.h"
#include "platform/vcl/Controls.h"

namespace freeing {

struct TStep {
    std::string Name;
    std::function<void(setups::TStage&)> Do;
};
using TSteps = std::vector<TStep>;

// What the check leaves out, each with its reason: class (or base; "" for any), event, why.
struct TLeftOut {
    const char16_t* ClassName;
    const char16_t* Event;
    const char* Why;
};
using TLeftOuts = std::vector<TLeftOut>;

// A mouse message at a point of the object (its own coordinates): to its window, or to its parent's for a
// control without one.
void Mouse(setups::TStage& AStage, Cardinal AMsg, WPARAM AKeys, Integer AX, Integer AY);
// A key message to the object's window (the form's for a control without one).
void Key(setups::TStage& AStage, Cardinal AMsg, WPARAM AKey);
// A press at one point of the object, the pointer moved with the button held to another in a few moves, and let
// go there (its own coordinates).
void Drag(setups::TStage& AStage, TPoint AFrom, TPoint ATo);
// The pointer moved with the button held through screen points and let go at the last, while a drag of objects
// has it (its window hears them); a drag still running after them is cancelled.
void DragThrough(const std::vector<TPoint>& APath);

// The steps of each kind of class, run after the steps every class takes and before its form is hidden and
// closed; each step does nothing to an object not of its kind.
void AddControlSteps(TSteps& ASteps);
void AddGridSteps(TSteps& ASteps);
void AddMultiGridSteps(TSteps& ASteps);
void AddTreeSteps(TSteps& ASteps);
void AddDataSteps(TSteps& ASteps);
// The staged multi-grid (or the grid of a staged column) in edit mode with its current cell clicked: the cell's
// editor shown as a user shows it; false where the stage has no multi-grid or it went meanwhile.
bool OpenMultiGridCell(setups::TStage& AStage);

// The steps that dock the object into dock sites and make it one (FreeingStepsDock.cpp).
void AddDockSteps(TSteps& ASteps);

// The steps that drag a splitter, the object or the one placed beside it (FreeingPlaced.cpp).
void AddSplitterSteps(TSteps& ASteps);

// Controls placed as users place them: in containers the focus passes through, and beside a splitter; the
// steps each placing adds (only they run there: the object's other steps are the check's alone).
const setups::TPlacing& Contained();
const setups::TPlacing& BesideSplitter();
TSteps ContainedSteps();
TSteps SplitterSteps();

// Whom a case's handler frees: the object and its form at every firing; at the first, what else users free from
// a handler: a control beside the object, its parent, a child of it, and a component the event hands the handler
// (an action, a field, a menu item, a column); placed, the container that holds it and the splitter beside it (or
// the control a staged splitter sizes). A victim the stage does not have (or that is the object or its form
// again) gives no case.
struct TVictim {
    const char* Name;                                     // "object", "form", ...
    bool Other;  // what else users free: freed at the later firings in runs of their own
    bool Handed;                                          // the component the event hands: Pick is not asked
    std::function<TComponent*(setups::TStage&)> Pick;     // nil where the stage has none
};
const std::vector<TVictim>& Victims();
// The object and its form alone: the runs that walk every class in a way of their own free no other victim.
const std::vector<TVictim>& ObjectAndFormVictims();
// The events whose handed component the check does not free, and why.
extern const std::vector<TLeftOut> kHandedKept;

// The events of each kind of class that no step fires, and why.
void AddControlNotReached(TLeftOuts& AList);
void AddGridNotReached(TLeftOuts& AList);
void AddMultiGridNotReached(TLeftOuts& AList);
void AddTreeNotReached(TLeftOuts& AList);
void AddDataNotReached(TLeftOuts& AList);

// Shift keys (Alt, Ctrl, Shift) held down for a key sent with them, let go however the key ends (its handler may
// raise or free the object). None given, nothing is held.
struct TShiftHeld {
    explicit TShiftHeld(TShiftState AShift) : Shift(AShift) {
        if (Shift) SetKeyboardShiftState(Shift);
    }
    ~TShiftHeld() {
        if (Shift) SetKeyboardShiftState(0);
    }
    TShiftHeld(const TShiftHeld&) = delete;
    TShiftHeld& operator=(const TShiftHeld&) = delete;
    const TShiftState Shift;
};

// Alt alone, held where asked.
struct TAltHeld : TShiftHeld {
    explicit TAltHeld(bool AAlt) : TShiftHeld(AAlt ? TShiftState(1u << ssAlt) : TShiftState(0)), Alt(AAlt) {}
    const bool Alt;
};

} // namespace freeing
