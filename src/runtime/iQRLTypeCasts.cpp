/*
 * Converts between UTF-16 text and the byte string types by handing the characters or bytes to the
 * encoding functions. The type on the byte side decides the encoding: UTF8String uses UTF-8,
 * TQxAnsiString its fixed code page, and short strings and raw characters the system default. The
 * functions keep no state of their own, but those using DefaultSystemCodePage depend on its value
 * at the time of the call.
 */
#include "runtime/iQRLTypeCasts.h"

#include <cstring>

AnsiString QRLTypeCast::StringToAnsiString(const String& input) {
    return AnsiString(UnicodeToCodePage(input, DefaultSystemCodePage));
}

TQxAnsiString QRLTypeCast::StringToQxAnsiString(const String& input) {
    return TQxAnsiString(UnicodeToCodePage(input, TQxAnsiString::FixedCodePage));
}

UTF8String QRLTypeCast::StringToUTF8String(const String& input) { return UTF8String(ToUtf8(input)); }

ShortString QRLTypeCast::StringToShortString(const String& input) {
    // The text is encoded before it is cut, so the limit counts bytes: 200 characters of two bytes
    // each make 400 bytes and do not fit.
    return ShortString(UnicodeToCodePage(input, DefaultSystemCodePage));
}

String QRLTypeCast::AnsiStringToString(const AnsiString& input) { return CodePageToUnicode(input); }

String QRLTypeCast::AnsiStringToString(const TQxAnsiString& input) {
    return CodePageToUnicode(input.Data, TQxAnsiString::FixedCodePage);
}

String QRLTypeCast::UTF8StringToString(const UTF8String& input) { return FromUtf8(input.Data); }

String QRLTypeCast::ShortStringToString(const ShortString& input) {
    return CodePageToUnicode(input.Data, DefaultSystemCodePage);
}

String QRLTypeCast::PAnsiCharToString(const AnsiChar* input) {
    // strlen must not be given a null pointer, so this test has to come first.
    if (!input) return String();
    return CodePageToUnicode(std::string_view(input, std::strlen(input)), DefaultSystemCodePage);
}

String QRLTypeCast::AnsiCharToString(AnsiChar input) {
    // The view has an explicit length of 1, so no terminating zero is needed after the parameter.
    return CodePageToUnicode(std::string_view(&input, 1), DefaultSystemCodePage);
}

AnsiString QRLTypeCast::WideCharToAnsiString(Char input) {
    // One Char is one UTF-16 unit; a character above U+FFFF takes two and has to be converted as a
    // whole string.
    return AnsiString(UnicodeToCodePage(StringView(&input, 1), DefaultSystemCodePage));
}

TQxAnsiString QRLTypeCast::WideCharToQxAnsiString(Char input) {
    return TQxAnsiString(UnicodeToCodePage(StringView(&input, 1), TQxAnsiString::FixedCodePage));
}

AnsiString QRLTypeCast::PWideCharToAnsiString(const Char* input) {
    if (!input) return AnsiString();
    // The view finds its length by scanning for the terminating zero, so the text must have one.
    return AnsiString(UnicodeToCodePage(StringView(input), DefaultSystemCodePage));
}

TQxAnsiString QRLTypeCast::PWideCharToQxAnsiString(const Char* input) {
    if (!input) return TQxAnsiString();
    return TQxAnsiString(UnicodeToCodePage(StringView(input), TQxAnsiString::FixedCodePage));
}

TVarData QRLTypeCast::VariantToTVarData(const Variant& input) {
    TVarData r;
    std::memcpy(&r, &input.Data(), sizeof(TVarData));
    return r;
}

TVarData QRLTypeCast::OLEVariantToTVarData(const Variant& input) { return VariantToTVarData(input); }
