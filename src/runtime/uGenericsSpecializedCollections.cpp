/*
 * Upper-cases a key with ICU's full case mapping under the root locale, so the result doesn't
 * depend on the user's language and may be longer than the input; if ICU fails, the key comes back
 * unchanged.
 */
#include "runtime/uGenericsSpecializedCollections.h"

#include <unicode/ustring.h>

String QxDictionaryKeyUpperCase(const String& key) {
    if (key.empty()) return key;
    String out(key.size() + 8, u'\0');
    // The second pass runs only after an overflow, when n holds the exact length needed: 20
    // letters "ß" become 40 units "SS…", the first buffer has 28, and the retry allocates 40. The
    // error code is declared inside the loop because ICU functions do nothing when they are handed
    // a failed code.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = u_strToUpper(out.data(), static_cast<int32_t>(out.size()), key.data(),
                                       static_cast<int32_t>(key.size()), "", &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(n), u'\0');
            continue;
        }
        // A result that fills the buffer exactly leaves no room for a terminator; ICU reports that
        // as a warning, which U_FAILURE doesn't count, and the length in n is still right.
        if (U_FAILURE(err)) return key;
        out.resize(static_cast<size_t>(n));
        return out;
    }
    return key;
}
