// Putting a container into an owning container shared between threads (Generics.h has the check).
#pragma once

#include <mutex>

#include "platform/rtl/Generics.h"

// Held by a container shared between threads while it checks a container given to it and takes it: one such
// step at a time, so that two threads putting two containers into each other at once cannot both pass the
// check. An object that is no such container takes nothing.
class TQxHolderPlacing {
public:
    template <class T> explicit TQxHolderPlacing(const T* AItem) {
        if (QxHolderOf(AItem)) fLock = std::unique_lock<std::recursive_mutex>(Lock());
    }

private:
    static std::recursive_mutex& Lock();
    std::unique_lock<std::recursive_mutex> fLock;
};
