// Pins an environment variable (the user's locale, the time zone) for one test and restores it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "runtime/iDateTime.h"
#include "runtime/iFormatSettings.h"

class EnvPin {
public:
    EnvPin(const char* name, const std::string& value) : fName(name) {
        if (const char* v = std::getenv(name)) fSaved = v;
        setenv(name, value.c_str(), 1);
        tzset();
    }
    ~EnvPin() {
        if (fSaved) setenv(fName, fSaved->c_str(), 1);
        else unsetenv(fName);
        tzset();
    }
    EnvPin(const EnvPin&) = delete;
    EnvPin& operator=(const EnvPin&) = delete;

private:
    const char* fName;
    std::optional<std::string> fSaved;
};

// A user locale with the C conventions ("." decimal, "MM/dd/yyyy"): an environment that names "C" gets the
// product's Slovak settings, as one that names no locale.
inline const char* const kInvariantLocale = "invariant";

// The user's locale for the calling thread's caches: they are dropped before and after.
class UserLocalePin {
public:
    explicit UserLocalePin(const std::string& locale) : fPin("LC_ALL", locale) { Drop(); }
    ~UserLocalePin() { Drop(); }
    static void Drop() {
        CFxDateTimeThreadFinalize();
        QRLFormatSettingsThreadFinalize();
    }

private:
    EnvPin fPin;
};

// Central European time with its summer time, written as a rule so no zone database is needed.
inline const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
