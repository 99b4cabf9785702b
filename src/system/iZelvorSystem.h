// Codes, names, colours and contact addresses of the maker's product systems.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "runtime/iLocalization.h"

// A platform colour value: red in the low byte.
using TColor = Integer;

class QRLZelvorSystem {
public:
    QRLZelvorSystem() = delete;

    static uint8_t SystemID();
    static bool IsActualSystem(uint8_t ASystemID);
    static bool IsZELVORQZ5();
    static bool IsZELVORQZ7();
    static bool IsVespin();

    // An unknown id is an assertion failure "Unknown system %d".
    static String FileNameCode();
    static String FileNameCode(uint8_t ASystemID);
    // An unknown id leaves the result empty.
    static String InternalSystemCode();
    static String RawSystemCode();
    static String SystemOutCode();
    static String SystemOutCode(uint8_t ASystemID);
    static String InternalSystemCode(uint8_t ASystemID);
    static String RawSystemCode(uint8_t ASystemID);
    // An unknown id is an assertion failure.
    static String SystemIdentification();
    static String SystemIdentification(uint8_t ASystemID);
    static TColor SystemLinkColor();
    static TColor SystemLinkColor(uint8_t ASystemID);

    // By the build's national localisation kind; another kind is an assertion failure.
    static String ZelvorEmail();
    static String ZelvorWWWAddress();
    static String SystemEmailAddress();
    static String SystemWWWAddress();
    static String ZelvorEmail(CFxLocalization::TKind AKind);
    static String ZelvorWWWAddress(CFxLocalization::TKind AKind);
    static String SystemEmailAddress(CFxLocalization::TKind AKind);
    static String SystemWWWAddress(CFxLocalization::TKind AKind);
};
