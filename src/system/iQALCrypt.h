// The framework's small byte cipher and its password scrambling: a password becomes an upper-case
// hexadecimal text that differs at every call and turns back into the password.
#pragma once

#include "platform/rtl/SysUtils.h"

class QALCrypt {
public:
    QALCrypt() = delete;
    // One random leading byte, then the data, enciphered with a 16-bit running key.
    static TBytes Encrypt(const TBytes& AData);
    // The inverse of Encrypt (the leading byte dropped); empty for empty data.
    static TBytes Decrypt(const TBytes& AData);
};

class QALPassword {
public:
    QALPassword() = delete;
    static String Scramble(const String& APassword);
    // Any hexadecimal text gives some string; a character that is no hexadecimal digit raises.
    static String Unscramble(const String& AHexPassword);
    static bool Verify(const String& AScrambledPwd1, const String& AScrambledPwd2);
};
