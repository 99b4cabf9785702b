// The platform's encodings (over ICU converters) and its code-page byte strings.
//
// Byte strings: a byte string of a code page is a small value type holding the bytes (std::string) and
// the code page (Word). AnsiString is tagged with the process's default ANSI code page (1250 here),
// TQxAnsiString with 1250, UTF8String with 65001, ShortString with the default ANSI code page and at
// most 255 bytes. RawByteString (System.h) stays a plain std::string: bytes of any code page, unchanged.
//
// Unmappable characters become "?" when text is encoded into a code page; decoding never fails
// (invalid bytes give U+FFFD, undefined single bytes of the Windows code pages give their C1 character).
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"

// The process's default ANSI code page.
constexpr Word DefaultSystemCodePage = 1250;

constexpr Word CP_ACP = 0;
constexpr Word CP_UTF7 = 65000;
constexpr Word CP_UTF8 = 65001;
constexpr Word CP_UTF16LE = 1200;
constexpr Word CP_UTF16BE = 1201;
constexpr Word CP_USASCII = 20127;

// A byte string tagged with its code page.
struct TCodePageString {
    std::string Data;
    Word CodePage = DefaultSystemCodePage;

    TCodePageString() = default;
    TCodePageString(std::string data, Word codePage) : Data(std::move(data)), CodePage(codePage) {}
    Integer Length() const { return static_cast<Integer>(Data.size()); }
    bool IsEmpty() const { return Data.empty(); }
    const Byte* Bytes() const { return reinterpret_cast<const Byte*>(Data.data()); }
    bool operator==(const TCodePageString& o) const { return Data == o.Data && CodePage == o.CodePage; }
};

// A byte string of the default ANSI code page (a value may carry another code page, as assigned).
struct AnsiString : TCodePageString {
    AnsiString() = default;
    explicit AnsiString(std::string data, Word codePage = DefaultSystemCodePage)
        : TCodePageString(std::move(data), codePage) {}
};

// The framework's fixed Central European byte string.
struct TQxAnsiString : TCodePageString {
    static constexpr Word FixedCodePage = 1250;
    TQxAnsiString() : TCodePageString(std::string(), FixedCodePage) {}
    explicit TQxAnsiString(std::string data) : TCodePageString(std::move(data), FixedCodePage) {}
};

struct UTF8String : TCodePageString {
    UTF8String() : TCodePageString(std::string(), CP_UTF8) {}
    explicit UTF8String(std::string data) : TCodePageString(std::move(data), CP_UTF8) {}
};

// At most 255 bytes of the default ANSI code page (longer data is cut).
struct ShortString : TCodePageString {
    static constexpr Integer MaxLength = 255;
    ShortString() = default;
    explicit ShortString(std::string data) : TCodePageString(std::move(data), DefaultSystemCodePage) {
        if (Data.size() > static_cast<size_t>(MaxLength)) Data.resize(MaxLength);
    }
};

// The abstract encoding. Encodings keep no conversion state: one object may serve several threads.
class TEncoding : public TObject {
    QX_CLASS(TEncoding, TObject)
public:
    // The virtual operations, in the platform's order.
    virtual Integer GetByteCount(const Char* chars, Integer charCount) const = 0;
    // Writes at most byteCount bytes; answers the number written.
    virtual Integer GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const = 0;
    virtual Integer GetCharCount(const Byte* bytes, Integer byteCount) const = 0;
    // Writes at most charCount characters; answers the number written.
    virtual Integer GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const = 0;
    virtual Word GetCodePage() const = 0;
    virtual String GetEncodingName() const = 0;
    virtual String GetMIMEName() const { return String(); }
    virtual TEncoding* Clone() const = 0;
    virtual Integer GetMaxByteCount(Integer charCount) const = 0;
    virtual Integer GetMaxCharCount(Integer byteCount) const = 0;
    virtual TBytes GetPreamble() const { return TBytes(); }

    // Conveniences.
    TBytes GetBytes(StringView s) const;
    TBytes GetBytes(const Char* chars, Integer charCount) const { return GetBytes(StringView(chars, charCount)); }
    Integer GetByteCount(StringView s) const { return GetByteCount(s.data(), static_cast<Integer>(s.size())); }
    String GetString(const TBytes& bytes) const;
    // Raises EArgumentOutOfRangeException when index/count leave the array.
    String GetString(const TBytes& bytes, Integer index, Integer count) const;
    String GetString(const Byte* bytes, Integer count) const;
    Integer GetCharCount(const TBytes& bytes) const {
        return GetCharCount(bytes.data(), static_cast<Integer>(bytes.size()));
    }

    Word CodePage() const { return GetCodePage(); }
    String EncodingName() const { return GetEncodingName(); }
    String MIMEName() const { return GetMIMEName(); }
    TBytes Preamble() const { return GetPreamble(); }
    bool IsSingleByte() const { return fIsSingleByte; }

    // Bytes decoded with Source and encoded with Destination; a byte-order mark is kept as U+FEFF.
    static TBytes Convert(const TEncoding* source, const TEncoding* destination, const TBytes& bytes);
    static TBytes Convert(const TEncoding* source, const TEncoding* destination, const TBytes& bytes,
                          Integer index, Integer count);
    // A new encoding of the code page (1200, 1201, 65000, 65001 or any code page ICU serves); the caller frees
    // it. An unknown code page raises EEncodingError "Invalid code page".
    static TEncoding* GetEncoding(Integer codePage);
    // A new encoding found by name (case ignored) through the table of encoding names; the caller frees it.
    // An unknown name raises EEncodingError.
    static TEncoding* GetEncoding(const String& encodingName);
    // The code page of an encoding name, 0 when the name is unknown.
    static Integer CodePageOfName(const String& encodingName);
    // With Encoding null: finds the encoding from the buffer's byte-order mark (UTF-8, UTF-16 LE/BE), else
    // takes DefaultEncoding (or Default when that is null). With Encoding given: checks for its preamble.
    // Answers the length of the preamble found at the start of the buffer (0 when none).
    static Integer GetBufferEncoding(const TBytes& buffer, const TEncoding*& encoding,
                                     const TEncoding* defaultEncoding = nullptr);
    // The shared encodings: never freed by callers.
    static const TEncoding* Default(); // the default ANSI code page
    static const TEncoding* ANSI();
    static const TEncoding* ASCII();
    static const TEncoding* UTF7();
    static const TEncoding* UTF8();
    static const TEncoding* Unicode();
    static const TEncoding* BigEndianUnicode();
    static bool IsStandardEncoding(const TEncoding* encoding);

protected:
    // The text of the bytes, as GetString gives it. By default counted first, then decoded; encodings that
    // can decode in one pass say so here.
    virtual String DecodeString(const Byte* bytes, Integer count) const;

    bool fIsSingleByte = false;
};

// Any code page through an ICU converter. Conversion flags are kept for the platform's signature; the
// substitution rule is always "?" for characters that the code page lacks.
class TMBCSEncoding : public TEncoding {
    QX_CLASS(TMBCSEncoding, TEncoding)
public:
    using TEncoding::GetByteCount;
    using TEncoding::GetBytes;
    using TEncoding::GetCharCount;
    using TEncoding::GetChars;
    // Raises EEncodingError "Invalid code page" for a code page without a converter.
    explicit TMBCSEncoding(Integer codePage, Cardinal mbToWcharFlags = 0, Cardinal wcharToMbFlags = 0);
    TMBCSEncoding(const TMBCSEncoding&) = default;

    Integer GetByteCount(const Char* chars, Integer charCount) const override;
    Integer GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const override;
    Integer GetCharCount(const Byte* bytes, Integer byteCount) const override;
    Integer GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const override;
    Word GetCodePage() const override { return fCodePage; }
    String GetEncodingName() const override;
    String GetMIMEName() const override;
    TEncoding* Clone() const override { return new TMBCSEncoding(*this); }
    Integer GetMaxByteCount(Integer charCount) const override;
    Integer GetMaxCharCount(Integer byteCount) const override;

protected:
    String DecodeString(const Byte* bytes, Integer count) const override;

    Integer fCodePage = 0;
    Cardinal fMBToWCharFlags = 0;
    Cardinal fWCharToMBFlags = 0;
    Integer fMaxCharSize = 1;
    std::string fConverterName;
};

class TUTF7Encoding : public TMBCSEncoding {
    QX_CLASS(TUTF7Encoding, TMBCSEncoding)
public:
    TUTF7Encoding() : TMBCSEncoding(CP_UTF7) {}
    TEncoding* Clone() const override { return new TUTF7Encoding(*this); }
};

// UTF-8; invalid byte sequences decode to U+FFFD, lone surrogates encode as U+FFFD.
class TUTF8Encoding : public TEncoding {
    QX_CLASS(TUTF8Encoding, TEncoding)
public:
    using TEncoding::GetByteCount;
    using TEncoding::GetBytes;
    using TEncoding::GetCharCount;
    using TEncoding::GetChars;
    TUTF8Encoding() { fIsSingleByte = false; }
    Integer GetByteCount(const Char* chars, Integer charCount) const override;
    Integer GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const override;
    Integer GetCharCount(const Byte* bytes, Integer byteCount) const override;
    Integer GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const override;
    Word GetCodePage() const override { return CP_UTF8; }
    String GetEncodingName() const override;
    String GetMIMEName() const override { return u"utf-8"; }
    TEncoding* Clone() const override { return new TUTF8Encoding(*this); }
    Integer GetMaxByteCount(Integer charCount) const override { return (charCount + 1) * 3; }
    Integer GetMaxCharCount(Integer byteCount) const override { return byteCount + 1; }
    TBytes GetPreamble() const override { return {0xEF, 0xBB, 0xBF}; }
};

// UTF-16 little-endian: the bytes of the characters themselves. An odd last byte is not a character.
class TUnicodeEncoding : public TEncoding {
    QX_CLASS(TUnicodeEncoding, TEncoding)
public:
    using TEncoding::GetByteCount;
    using TEncoding::GetBytes;
    using TEncoding::GetCharCount;
    using TEncoding::GetChars;
    Integer GetByteCount(const Char*, Integer charCount) const override { return charCount * 2; }
    Integer GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const override;
    Integer GetCharCount(const Byte*, Integer byteCount) const override { return byteCount / 2; }
    Integer GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const override;
    Word GetCodePage() const override { return CP_UTF16LE; }
    String GetEncodingName() const override;
    String GetMIMEName() const override { return u"utf-16"; }
    TEncoding* Clone() const override { return new TUnicodeEncoding(*this); }
    Integer GetMaxByteCount(Integer charCount) const override { return (charCount + 1) * 2; }
    Integer GetMaxCharCount(Integer byteCount) const override { return byteCount / 2 + byteCount % 2 + 1; }
    TBytes GetPreamble() const override { return {0xFF, 0xFE}; }

protected:
    virtual bool BigEndian() const { return false; }
};

class TBigEndianUnicodeEncoding : public TUnicodeEncoding {
    QX_CLASS(TBigEndianUnicodeEncoding, TUnicodeEncoding)
public:
    Word GetCodePage() const override { return CP_UTF16BE; }
    String GetEncodingName() const override;
    String GetMIMEName() const override { return u"unicodeFFFE"; }
    TEncoding* Clone() const override { return new TBigEndianUnicodeEncoding(*this); }
    TBytes GetPreamble() const override { return {0xFE, 0xFF}; }

protected:
    bool BigEndian() const override { return true; }
};

// Conversions between text and the byte strings of a code page (code page 0 is the default ANSI one).
RawByteString UnicodeToCodePage(StringView s, Integer codePage);
String CodePageToUnicode(std::string_view bytes, Integer codePage);
inline String CodePageToUnicode(const TCodePageString& s) { return CodePageToUnicode(s.Data, s.CodePage); }

// Stand-in for the machine's national-language code-page settings (the values a Windows machine keeps
// under HKLM\SYSTEM\CurrentControlSet\Control\Nls\CodePage): "ACP" is "1250", "OEMCP" is "852".
// Answers false when the value is absent.
bool GetNlsCodePageValue(const String& name, String& value);
// Sets a value (an empty name clears nothing); an empty value removes it.
void SetNlsCodePageValue(const String& name, const String& value);
