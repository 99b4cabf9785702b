/*
 * Converts between characters and bytes one for one, so both counts equal the input length, with
 * negative lengths taken as 0. Both directions ask the derived class for its table through
 * FillCharTable on each call. Decoding indexes that table directly, while encoding searches it and
 * falls back to UnmappedCharToByte.
 */
#include "runtime/uCustEncodings.h"

#include <algorithm>

Integer TQxCustomEncoding::GetByteCount(const Char*, Integer charCount) const { return std::max(charCount, 0); }

Integer TQxCustomEncoding::GetCharCount(const Byte*, Integer byteCount) const { return std::max(byteCount, 0); }

Integer TQxCustomEncoding::GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const {
    if (!chars || !bytes) return 0;
    // Never past either buffer, whichever is shorter.
    const Integer n = std::max(std::min(charCount, byteCount), 0);
    Char table[TableSize];
    FillCharTable(table);
    for (Integer i = 0; i < n; ++i) {
        const Char c = chars[i];
        if (c < 0x80) {
            bytes[i] = static_cast<Byte>(c);
            continue;
        }
        // No reverse index: the table is small and the files are small.
        int found = -1;
        // The first match wins if the table repeats a character. Index 5 becomes byte 0x85.
        for (int k = 0; k < TableSize; ++k)
            if (table[k] == c) {
                found = k;
                break;
            }
        bytes[i] = found >= 0 ? static_cast<Byte>(0x80 + found) : static_cast<Byte>(UnmappedCharToByte(c) & 0xFF);
    }
    return n;
}

Integer TQxCustomEncoding::GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const {
    if (!chars || !bytes) return 0;
    const Integer n = std::max(std::min(charCount, byteCount), 0);
    Char table[TableSize];
    FillCharTable(table);
    // Subtracting 0x80 maps bytes 80-FF to indexes 0-127, exactly the table's range.
    for (Integer i = 0; i < n; ++i) chars[i] = bytes[i] < 0x80 ? Char(bytes[i]) : table[bytes[i] - 0x80];
    return n;
}
