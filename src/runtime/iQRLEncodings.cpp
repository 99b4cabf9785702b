/*
 * Creates encodings by code page or name, converts bytes and text between them, and keeps one
 * shared ANSI encoding. Text is first turned into UTF-16 bytes and then converted like other
 * bytes, unless UTF-16LE is itself the target. InitializeQRLEncodings must run before AnsiEncoding
 * or CorrectToAnsiCharacters is used, and FinalizeQRLEncodings ends the life of the pointer that
 * AnsiEncoding returns.
 */
#include "runtime/iQRLEncodings.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <memory>

#include "platform/rtl/Classes.h"
#include "runtime/iLocalization.h"
#include "runtime/uEncodingCP895.h"
#include "runtime/uHelperTEncoding.h"

namespace {

std::unique_ptr<TEncoding> gAnsiEncoding;

TBytes Utf16Bytes(const String& text) { return TEncoding::Unicode()->GetBytes(text); }

} // namespace

// The caller owns the result and must delete it, as the conversions below do through unique_ptr. A
// failure of the runtime is rethrown as EQRLEncoding with the code page and the first message in
// its text.
TEncoding* QRLEncoding::NewEncoding(Integer codePage) {
    try {
        if (codePage == TQxEncodingCP895::CodePage895) return new TQxEncodingCP895();
        if (codePage == CP_USASCII) return new TMBCSEncoding(CP_USASCII, 0, 0);
        return TEncoding::GetEncoding(codePage);
    } catch (const Exception& e) {
        throw EQRLEncoding(
            Format(u"Nie je možné vytvoriť triedu pre kódovú stránku %d. [%s]", {codePage, e.Message()}));
    }
}

TEncoding* QRLEncoding::NewEncoding(const String& encodingName) {
    try {
        // The name must match exactly, including case; other names go to the runtime's own lookup.
        if (encodingName == TQxEncodingCP895::Name) return NewEncoding(Integer(TQxEncodingCP895::CodePage895));
        return TEncoding::GetEncoding(encodingName);
    } catch (const Exception& e) {
        throw EQRLEncoding(Format(u"Nie je možné vytvoriť triedu pre kódovanie \"%s\". [%s]", {encodingName, e.Message()}));
    }
}

TBytes QRLEncoding::Convert(const TBytes& bytes, const TEncoding* sourceEncoding,
                            const TEncoding* destinationEncoding) {
    QX_ASSERT(sourceEncoding && destinationEncoding);
    return TEncoding::Convert(sourceEncoding, destinationEncoding, bytes);
}

TBytes QRLEncoding::Convert(const TBytes& bytes, Integer sourceCodePage, Integer destinationCodePage) {
    // Both encodings live only for this call and are freed even when the conversion throws.
    const std::unique_ptr<TEncoding> source(NewEncoding(sourceCodePage));
    const std::unique_ptr<TEncoding> destination(NewEncoding(destinationCodePage));
    return Convert(bytes, source.get(), destination.get());
}

TBytes QRLEncoding::Convert(const String& text, Integer destinationCodePage) {
    TBytes bytes = Utf16Bytes(text);
    if (destinationCodePage == CP_UTF16LE) return bytes;
    // ConsoleCodePage returns -1 when it finds no usable value, so its result has to be checked
    // before it is passed here.
    QX_ASSERT(destinationCodePage != -1);
    return Convert(bytes, Integer(CP_UTF16LE), destinationCodePage);
}

TBytes QRLEncoding::Convert(const String& text, const TEncoding* encoding) {
    return Convert(Utf16Bytes(text), TEncoding::Unicode(), encoding);
}

void QRLEncoding::WritePreamble(TStream* stream, Integer codePage) {
    if (!stream) throw EQRLEncoding(u"Nie je možné zapísať preamble do nevytvoreného streamu.");
    // A preamble is recognised only as the first bytes of the data. The position is tested, not
    // the size, so existing content at the start would be overwritten.
    if (stream->Position() != 0)
        throw EQRLEncoding(u"Pre zápis preamble musí byť stream nastavený na pozíciu 0.");
    TBytes preamble;
    {
        const std::unique_ptr<TEncoding> encoding(NewEncoding(codePage));
        preamble = encoding->GetPreamble();
    }
    // An encoding without a preamble leaves the stream untouched.
    if (!preamble.empty()) stream->WriteBuffer(preamble);
}

Integer QRLEncoding::ConsoleCodePage() {
    String value;
    if (!GetNlsCodePageValue(u"OEMCP", value)) return -1;
    // A plain decimal number, optionally signed; anything else is not a code page.
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
    // Empty text and a lone sign both end here.
    if (i >= value.size()) return -1;
    Int64 n = 0;
    for (; i < value.size(); ++i) {
        if (value[i] < u'0' || value[i] > u'9') return -1;
        n = n * 10 + (value[i] - u'0');
        // Testing after each digit keeps n far inside Int64 however long the text is, and ensures
        // that the final cast to Integer fits.
        if (n > 0x7FFFFFFF) return -1;
    }
    return static_cast<Integer>(negative ? -n : n);
}

String QRLEncoding::CorrectToAnsiCharacters(const String& text) {
    // Composing comes first because a single-byte page has codes for whole letters: c followed by
    // a separate caron would not survive the round trip, while the one character č does in page
    // 1250.
    return TEncodingHelper::RoundTrip(AnsiEncoding(), TEncodingHelper::NormalizeNFC(text));
}

String QRLEncoding::RemoveDiacritics(const String& text) {
    if (text.empty()) return String();
    // Precomposed letters become a base letter and combining marks; the non-spacing marks go.
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
    icu::UnicodeString decomposed;
    if (U_SUCCESS(err)) {
        // This constructor only refers to the characters of the text without copying them, so it
        // must not outlive the text.
        const icu::UnicodeString in(false, text.data(), static_cast<int32_t>(text.size()));
        decomposed = nfd->normalize(in, err);
    }
    // One check covers both steps, since err keeps a failure from getting the instance and
    // normalize is then skipped.
    if (U_FAILURE(err)) {
        EOSError e(u"System Error.  Code: " + AsciiToString(std::to_string(static_cast<int>(err))) + u".\r\n" +
                   AsciiToString(u_errorName(err)));
        e.ErrorCode = static_cast<Cardinal>(err);
        throw e;
    }
    String out;
    out.reserve(static_cast<size_t>(decomposed.length()));
    const char16_t* p = decomposed.getBuffer();
    const int32_t len = decomposed.length();
    for (int32_t i = 0; i < len;) {
        const int32_t start = i;
        UChar32 c;
        // Moves i past a whole code point, so start to i covers one unit or a surrogate pair and a
        // pair is never split.
        U16_NEXT(p, i, len, c);
        // "č" arrives as c and U+030C, and only the c is kept. Letters with no decomposition, such
        // as ł, pass unchanged.
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(p + start, p + i);
    }
    return out;
}

const TEncoding* QRLEncoding::AnsiEncoding() {
    QX_ASSERT_MSG(gAnsiEncoding != nullptr, u"Default ANSI encoding not initialized");
    return gAnsiEncoding.get();
}

void InitializeQRLEncodings() {
    // A repeated call keeps the existing object, so pointers already handed out stay valid.
    if (!gAnsiEncoding) gAnsiEncoding.reset(QRLEncoding::NewEncoding(CFxLocalization::CodePage()));
}

// Pointers obtained from AnsiEncoding dangle after this, so their users must be finished first.
void FinalizeQRLEncodings() { gAnsiEncoding.reset(); }
