// An OnExit handler (or any notify event's, an OnShow) that frees the control it stands for, through the test's
// own pointer to it, which it clears: the test then sees that the control is gone and that nothing touched it
// afterwards.
#pragma once

#include "platform/vcl/Controls.h"

template <class T>
struct TFreeingExit : TObject {
    explicit TFreeingExit(T** AControl) : Control(AControl) {}
    T** Control;
    void Exit(TObject*) {
        delete *Control;
        *Control = nullptr;
    }
};
