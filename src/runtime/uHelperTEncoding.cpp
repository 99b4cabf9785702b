/*
 * Converts text in two ways: through an encoding's bytes and back, and into normalisation form C
 * with ICU. Both functions answer empty text before they touch the encoding or ICU, so that case
 * needs neither and cannot raise.
 */
#include "runtime/uHelperTEncoding.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

String TEncodingHelper::RoundTrip(const TEncoding* encoding, const String& text) {
    if (text.empty()) return String();
    // Checked after the empty test, so a null encoding is accepted along with empty text.
    QX_ASSERT(encoding);
    return encoding->GetString(encoding->GetBytes(text));
}

String TEncodingHelper::NormalizeNFC(const String& text) {
    if (text.empty()) return String();
    UErrorCode err = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    icu::UnicodeString out;
    if (U_SUCCESS(err)) {
        // This constructor makes a read-only alias of the text's buffer without copying it, so
        // text must outlive it; false says that the buffer is not promised to be null-terminated.
        const icu::UnicodeString in(false, text.data(), static_cast<int32_t>(text.size()));
        out = nfc->normalize(in, err);
    }
    // Covers both steps: a failure to get the instance skips normalize and ends here too. The
    // length is then taken from the result, as it can differ from the input's: "e" followed by
    // U+0301 is two units and becomes the single unit U+00E9.
    if (U_FAILURE(err)) throw Exception(Format(u"Chyba pri normalizácii reťazca, kód: %d", {static_cast<int>(err)}));
    return String(out.getBuffer(), static_cast<size_t>(out.length()));
}
