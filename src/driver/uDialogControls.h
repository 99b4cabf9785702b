// Placing the controls of the driver's dialogs: a named control on its parent at its place and tab order.
#pragma once

#include "controls/uQCLLabel.h"

inline TQCLLabel* NewLabel(TWinControl* AParent, const String& AName, Integer L, Integer T, const String& ACaption,
                           const String& AHint = String()) {
    auto* l = new TQCLLabel(AParent);
    l->SetName(AName);
    l->SetParent(AParent);
    l->SetAutoSize(true);
    l->SetBounds(L, T, 10, 13);
    l->SetCaption(ACaption);
    l->SetHint(AHint);
    return l;
}

template <class C>
C* NewControl(TWinControl* AParent, const String& AName, Integer L, Integer T, Integer W, Integer H, Integer ATabOrder) {
    auto* c = new C(AParent);
    c->SetName(AName);
    c->SetParent(AParent);
    c->SetBounds(L, T, W, H);
    c->SetTabOrder(ATabOrder);
    return c;
}
