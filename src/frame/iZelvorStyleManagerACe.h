// The style-manager service as the frame asks for it; the style manager (a later layer) implements it.
#pragma once

#include <cstdint>

#include "system/iAppContext.h"

enum TSelectedStyle : uint8_t { ssSystem, ssSystemForcedZelvor, ssZelvor };

class IQxZelvorStyleManagerACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{06A727BA-1E2D-4BE2-B96D-32BEC2E31098}")
    // Selects the style; may raise when the style cannot be loaded.
    virtual void SetStyleFromRegistry(TSelectedStyle ADefaultStyle) = 0;
};
