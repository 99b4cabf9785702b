// The style-manager service; the style manager (a later layer) implements it. The frame and the controls
// reach one object under one GUID, so this is the only declaration of the interface.
#pragma once

#include <cstdint>

#include "system/iAppContext.h"

enum class TSelectedStyle : uint8_t { ssSystem, ssSystemForcedZelvor, ssZelvor };

class IQxZelvorStyleManagerACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{06A727BA-1E2D-4BE2-B96D-32BEC2E31098}")
    virtual void SetSystemStyle(bool AForcedZelvor) = 0;
    virtual void SetZelvorStyle() = 0;
    // A colour (TColor of the visual library).
    virtual Integer GetZELVORColor(const String& AColorName) = 0;
    virtual TSelectedStyle GetSelectedStyle() = 0;
    virtual void SetSelectedStyle(TSelectedStyle ASelectedStyle, TSelectedStyle ADefaultStyle) = 0;
    virtual void SaveSelectedStyleToRegistry() = 0;
    virtual void SaveStyleToRegistry(TSelectedStyle ASelectedStyle) = 0;
    // Selects the style; may raise when the style cannot be loaded.
    virtual void SetStyleFromRegistry(TSelectedStyle ADefaultStyle) = 0;
    virtual void ReloadColorForZelvorStyle(Integer AColorForZCL) = 0;
    virtual void ReloadColorAndBitmapsForZelvorStyle(Integer AColorForZCL) = 0;
};
