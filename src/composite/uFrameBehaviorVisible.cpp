/*
 * Passes deactivation to the form and returns true, unlike the base class.
 */
#include "composite/uFrameBehaviorVisible.h"

bool TQxFrameBehaviorVisible::Deactivate(const IPtr<IQxFrame>& AFrame) {
    AFrame->Deactivate();
    return true;
}
