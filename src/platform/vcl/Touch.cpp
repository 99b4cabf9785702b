/*
 * Publishes the touch settings with their defaults and copies one object's settings to another. A
 * value equal to its default is not written to the form, so the defaults here have to match the
 * field initialisers of the class.
 */
#include "platform/vcl/Touch.h"

const TPublishedInfo* TTouchManager::QxPublishedInfo() {
    return QxPublish<TTouchManager>([](TPublisher<TTouchManager>& p) {
        p.Property(u"InteractiveGestures", &TTouchManager::InteractiveGestures, &TTouchManager::SetInteractiveGestures)
            .Default(TInteractiveGestures{igPan, igPressAndTap});
        p.Property(u"InteractiveGestureOptions", &TTouchManager::InteractiveGestureOptions,
                   &TTouchManager::SetInteractiveGestureOptions)
            .Default(TInteractiveGestureOptions{igoPanSingleFingerHorizontal, igoPanSingleFingerVertical, igoPanInertia,
                                                igoPanGutter, igoParentPassthrough});
        p.Property(u"ParentTabletOptions", &TTouchManager::ParentTabletOptions, &TTouchManager::SetParentTabletOptions)
            .Default(true);
        // Has no default: IsTabletOptionsStored alone decides whether it is written.
        p.Property(u"TabletOptions", &TTouchManager::TabletOptions, &TTouchManager::SetTabletOptions)
            .Stored(&TTouchManager::IsTabletOptionsStored);
    });
}

void TTouchManager::Assign(TPersistent* source) {
    if (auto* t = dynamic_cast<TTouchManager*>(source)) {
        // Copied field by field, because SetTabletOptions would clear a ParentTabletOptions that
        // had just been copied as true.
        fInteractiveGestures = t->fInteractiveGestures;
        fInteractiveGestureOptions = t->fInteractiveGestureOptions;
        fParentTabletOptions = t->fParentTabletOptions;
        fTabletOptions = t->fTabletOptions;
        return;
    }
    // A null source or one of another class fails the cast and is left to the base class.
    TPersistent::Assign(source);
}
