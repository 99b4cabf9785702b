// Pins the locale of the locale-aware string routines for one test and restores it afterwards.
#pragma once

#include <string>

#include "platform/rtl/StrUtils.h"

class LocaleGuard {
public:
    explicit LocaleGuard(const std::string& name) : fSaved(GetCollationLocale()) { SetCollationLocale(name); }
    ~LocaleGuard() { SetCollationLocale(fSaved); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    std::string fSaved;
};
