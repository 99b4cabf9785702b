// The ordered list of a project's extensions: every call goes to each member in registration order.
#pragma once

#include <vector>

#include "frame/iProjectExtension.h"

QX_EXCEPTION(EProjectExtensions, Exception)
QX_EXCEPTION(ECannotRegisterNil, EProjectExtensions)

extern const char16_t* const SCannotRegisterNilExtension; // "Cannot register nil extension!"

class IQxProjectExtensions : public IInterface {
public:
    QX_INTERFACE_ID("{290AD589-18AA-45A6-AE9A-B0E68A743B57}")
    QX_PROJECT_EXTENSION_METHODS
};

class IQxProjectExtensionsInternals : public IInterface {
public:
    QX_INTERFACE_ID("{A9519B8D-6C20-464B-A8F4-810C4D4F241F}")
    virtual void RegisterExtension(const IPtr<IQxProjectExtension>& AExtension) = 0;
    virtual void RegisterExtensions(const std::vector<IPtr<IQxProjectExtension>>& AExtensions) = 0;
};
