// Conversions between the string kinds, and reinterpreting references between objects, pointers and integers.
#pragma once

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/Variants.h"

class QRLTypeCast {
public:
    // Into a code page, characters it lacks become "?"; out of a code page nothing fails.
    static AnsiString StringToAnsiString(const String& input);
    static TQxAnsiString StringToQxAnsiString(const String& input);
    static UTF8String StringToUTF8String(const String& input);
    // Cut to 255 bytes.
    static ShortString StringToShortString(const String& input);
    // Decoded from the byte string's own code page.
    static String AnsiStringToString(const AnsiString& input);
    static String AnsiStringToString(const TQxAnsiString& input);
    static String UTF8StringToString(const UTF8String& input);
    static String ShortStringToString(const ShortString& input);
    // Bytes up to the first zero; null gives an empty text.
    static String PAnsiCharToString(const AnsiChar* input);
    static String AnsiCharToString(AnsiChar input);
    static AnsiString WideCharToAnsiString(Char input);
    static TQxAnsiString WideCharToQxAnsiString(Char input);
    // Text up to the first U+0000; null gives an empty byte string.
    static AnsiString PWideCharToAnsiString(const Char* input);
    static TQxAnsiString PWideCharToQxAnsiString(const Char* input);

    // A bitwise copy of the variant record: no reference count or string is duplicated, so the result
    // is a view that must not outlive the variant nor be cleared on its own.
    static TVarData VariantToTVarData(const Variant& input);
    static TVarData OLEVariantToTVarData(const Variant& input);

    // The same address or bits, no check.
    static TObject* PointerToTObject(void* input) { return static_cast<TObject*>(input); }
    static void* TObjectToPointer(TObject* input) { return input; }
    static TObject* PWideCharToTObject(Char* input) { return reinterpret_cast<TObject*>(input); }
    static Char* TObjectToPWideChar(TObject* input) { return reinterpret_cast<Char*>(input); }
    static TObject* NativeIntToTObject(NativeInt input) { return reinterpret_cast<TObject*>(input); }
    static NativeInt TObjectToNativeInt(TObject* input) { return reinterpret_cast<NativeInt>(input); }

    // x in the low 16 bits, y in the high 16 bits.
    static Integer SmallPointToInteger(TSmallPoint aSmallPoint) {
        return static_cast<Integer>(static_cast<uint32_t>(static_cast<uint16_t>(aSmallPoint.x)) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(aSmallPoint.y)) << 16));
    }
};

class QRLMessageCast {
public:
    using PWMKey = TWMKey*;
    using PWMMouse = TWMMouse*;
    static PWMKey MsgToTWMKey(TMessage* aMsg) { return reinterpret_cast<PWMKey>(aMsg); }
    static PWMMouse MsgToTWMMouse(TMessage* aMsg) { return reinterpret_cast<PWMMouse>(aMsg); }
};
