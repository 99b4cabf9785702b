// The hook through which runtime and persistence code hands objects to the scripting layer's
// reference-counted variants. The scripting layer installs it at start-up (InitializeARCVariants); without
// it an object travels as its handle (TObject::QxHandle) in a 64-bit integer variant, which is also what
// such a variant converts to. A number is never taken for an object's address.
#pragma once

#include <functional>

#include "platform/rtl/Variants.h"

// Releases the instance when the script's last reference goes.
using TARCFreeProc = std::function<void(TObject* AInstance)>;

struct TQxARCVariantHooks {
    Variant (*FromObject)(TObject* AObject) = nullptr;
    Variant (*FromObjectWithRelease)(TObject* AObject, const TARCFreeProc& ARelease) = nullptr;
    void (*Expropriate)(Variant& V) = nullptr;
};

class QRLScriptingVariants {
public:
    QRLScriptingVariants() = delete;
    // Installs the hooks (all members set) or removes them (nullptr).
    static void Register(const TQxARCVariantHooks* AHooks);
    static bool Registered();

    static Variant FromObject(TObject* AObject);
    static Variant FromObjectWithRelease(TObject* AObject, const TARCFreeProc& ARelease);
    // Takes the object away from the scripting layer's release; other variants stay unchanged.
    static void Expropriate(Variant& V);
    // The live object whose handle V holds (its 64-bit integer form); nil for an empty variant, for nil and
    // for a number that names no live object.
    static TObject* ToObject(const Variant& V);
};
