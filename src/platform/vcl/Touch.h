// Touch and gesture settings of a control, as the form files store them. No touch screen or pen input
// reaches the library on Linux: the settings are kept and written back, and OnGesture never fires.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Types.h"

enum TInteractiveGesture : uint8_t { igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap };
// The list repeats the enumerators in their order, so a new value has to be added in both places.
QX_TYPEINFO_ENUM(TInteractiveGesture, igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap)
using TInteractiveGestures = TSet<TInteractiveGesture>;
enum TInteractiveGestureOption : uint8_t {
    igoPanSingleFingerHorizontal, igoPanSingleFingerVertical, igoPanInertia, igoPanGutter, igoParentPassthrough
};
QX_TYPEINFO_ENUM(TInteractiveGestureOption, igoPanSingleFingerHorizontal, igoPanSingleFingerVertical,
                 igoPanInertia, igoPanGutter, igoParentPassthrough)
using TInteractiveGestureOptions = TSet<TInteractiveGestureOption>;
enum TTabletOption : uint8_t {
    toPressAndHold, toPenTapFeedback, toPenBarrelFeedback, toTouchUIForceOn, toTouchUIForceOff, toTouchSwitch,
    toFlicks, toSmoothScrolling, toFlickFallbackKeys
};
QX_TYPEINFO_ENUM(TTabletOption, toPressAndHold, toPenTapFeedback, toPenBarrelFeedback, toTouchUIForceOn,
                 toTouchUIForceOff, toTouchSwitch, toFlicks, toSmoothScrolling, toFlickFallbackKeys)
using TTabletOptions = TSet<TTabletOption>;

// The gesture a control is told of (the platform's gesture information as controls read it).
constexpr Integer igiPan = 260;
// Kept as a set in TGestureEventInfo, so one event can carry several of them, such as gfBegin
// together with gfInertia.
enum TInteractiveGestureFlag : uint8_t { gfBegin, gfInertia, gfEnd };
// A fresh record has the ID 0, which differs from igiPan, and no flags.
struct TGestureEventInfo {
    Integer GestureID = 0;
    TPoint Location;
    TSet<TInteractiveGestureFlag> Flags;
};

// A plain store of values: the setters neither check their argument nor notify a control. Two
// fields are tied, as fParentTabletOptions decides whether fTabletOptions goes into the form.
class TTouchManager : public TPersistent {
    QX_CLASS(TTouchManager, TPersistent)
    QX_PUBLISHED
public:
    void Assign(TPersistent* source) override;
    TInteractiveGestures InteractiveGestures() const { return fInteractiveGestures; }
    void SetInteractiveGestures(TInteractiveGestures v) { fInteractiveGestures = v; }
    TInteractiveGestureOptions InteractiveGestureOptions() const { return fInteractiveGestureOptions; }
    void SetInteractiveGestureOptions(TInteractiveGestureOptions v) { fInteractiveGestureOptions = v; }
    bool ParentTabletOptions() const { return fParentTabletOptions; }
    // Setting this to true keeps the present TabletOptions in memory but stops them from being
    // stored.
    void SetParentTabletOptions(bool v) { fParentTabletOptions = v; }
    TTabletOptions TabletOptions() const { return fTabletOptions; }
    // Setting the options clears ParentTabletOptions.
    void SetTabletOptions(TTabletOptions v) {
        fTabletOptions = v;
        fParentTabletOptions = false;
    }
    // A new object answers false. After SetTabletOptions, even with the value already held, it
    // answers true, since the setter clears the parent flag.
    bool IsTabletOptionsStored() const { return !fParentTabletOptions; }

private:
    // This set and the next are repeated as the published defaults. If only one side changed, a
    // value left out of the form would load as a different one.
    TInteractiveGestures fInteractiveGestures{igPan, igPressAndTap};
    TInteractiveGestureOptions fInteractiveGestureOptions{igoPanSingleFingerHorizontal, igoPanSingleFingerVertical,
                                                          igoPanInertia, igoPanGutter, igoParentPassthrough};
    bool fParentTabletOptions = true;
    TTabletOptions fTabletOptions{toPressAndHold};
};
