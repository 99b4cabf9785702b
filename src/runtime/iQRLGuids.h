// QRLGuid: GUID helpers and the packed GUID text, 26 characters of the alphabet 0-5, A-Z
// (5 bits each over the 16 bytes in memory order and two zero bits); it sorts by the bytes.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class QRLGuid {
public:
    QRLGuid() = delete;

    static TGUID CreateNew();
    static String CreateNewPacked();
    static String Pack(const TGUID& AGuid);
    // The null GUID for a text that is not exactly 26 characters long; characters are not validated.
    static TGUID Unpack(const String& APackedGuid);
    // "{...}" is read as the brace form (raises EConvertError when malformed), anything else as packed.
    static TGUID UnpackEx(const String& AGuidStr);
    static String NullPacked();
    static String FullPacked();
    static bool IsNull(const TGUID& AGuid);
    static bool IsFull(const TGUID& AGuid);
    static bool IsNull(const String& APackedGuid);
    static bool IsFull(const String& APackedGuid);
    static bool IsNullOrFull(const TGUID& AGuid);
    static bool Compare(const TGUID& A, const TGUID& B);
    static bool Compare(const TGUID& A, const String& B);
    static bool IsValidGUID(const String& AGuid);
    static bool IsValidPackedGUID(const String& APackedGuid);
    static String ToString(const TGUID& AGuid);
    static TGUID ToGuid(const String& AGuid);
};
