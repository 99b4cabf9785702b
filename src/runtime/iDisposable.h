// One-shot disposal of an interface reference held in a variable.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "system/uInterfacedObjects.h"

// The platform's failure of an interface cast ("as").
QX_EXCEPTION(EIntfCastError, Exception)

template <class T> class Dispose {
public:
    Dispose() = delete;
    // When AData is set: clears it, then disposes the object it named. An object without IQxDisposable
    // raises EIntfCastError "Interface not supported" (AData is cleared already).
    static void Now(T& AData) {
        if (!AData) return;
        T kept = std::move(AData);
        AData = nullptr;
        IPtr<IQxDisposable> d = Supports<IQxDisposable>(kept);
        if (!d) throw EIntfCastError(u"Interface not supported");
        d->Dispose();
        d = nullptr;
        kept = nullptr;
    }
};
