// Environments: read-only lookups from a name to a variant that replies offer to the commands after them.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Variants.h"

// Apply answers the empty variant for a name without a value; the null variant is a value.
class IEnv : public IInterface {
public:
    QX_INTERFACE_ID("{878911A3-6C99-4C3D-BB44-02ED5127C2B6}")
    virtual Variant Apply(const String& AName) = 0;
};

// Makes environments; names compare ordinally and case-sensitively.
class New {
public:
    New() = delete;
    static IPtr<IEnv> Empty();
    // AExt shadows AOrig: AOrig is asked only when AExt answers the empty variant.
    static IPtr<IEnv> Extend(const IPtr<IEnv>& AExt, const IPtr<IEnv>& AOrig);
    static IPtr<IEnv> Value(const String& AName, const Variant& AValue);
    // "AName.rest" answers what AEnv answers for "rest".
    static IPtr<IEnv> Nested(const String& AName, const IPtr<IEnv>& AEnv);
};
