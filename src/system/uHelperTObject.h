// Turns an object reference into the plain values the scripting layer exchanges: an integer, an untyped
// pointer, the scripting engine's instance value, or a reference-counted variant that carries the object.
// C++ has no class helpers, so these are static functions taking the object: TObjectHelper::ToPointer(obj).
// Classes that expose the conversions as their own members forward to these. The object may be nil.
#pragma once

#include "system/iQRLScriptingVariants.h"

class TObjectHelper {
public:
    TObjectHelper() = delete;

    // The object reference as a signed native integer; 0 for nil.
    static NativeInt QxToNativeInt(const TObject* AObject) { return reinterpret_cast<NativeInt>(AObject); }
    static void* ToPointer(TObject* AObject) { return AObject; }
    // The scripting engine's instance value: the object's handle (TObject::QxHandle), never its address, so
    // that a number a script holds is looked up among the live objects; 0 for nil.
    static NativeInt ToScriptingInstance(const TObject* AObject) { return AObject ? AObject->QxHandle() : 0; }
    // A variant that holds the object for scripts with reference counting and ownership (the scripting
    // layer's ARC variant once it has installed its hook, else the object's handle as a 64-bit integer).
    static Variant ToARCScriptingInstance(TObject* AObject);
    // The same, but AARCFreeProc is called instead of the default release when the script's last
    // reference to the object goes.
    static Variant ToARCScriptingInstance(TObject* AObject, const TARCFreeProc& AARCFreeProc);
};
