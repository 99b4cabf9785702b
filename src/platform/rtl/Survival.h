// Whether an object outlived a call that may free it (a user's handler that closes the form, say): taken
// before the call, asked after it. It holds the object's handle, never its address; of no object it answers
// False.
#pragma once

#include "platform/rtl/System.h"

class TSurvival {
public:
    explicit TSurvival(const TObject* AObject) : fHandle(AObject ? AObject->QxHandle() : 0) {}
    // True while the object lives.
    explicit operator bool() const { return TObject::QxFromHandle(fHandle) != nullptr; }

private:
    Int64 fHandle;
};
