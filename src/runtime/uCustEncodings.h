// Table-driven single-byte encodings: bytes 00-7F are ASCII, bytes 80-FF come from a table of 128 characters.
#pragma once

#include "platform/rtl/Encoding.h"

class TQxCustomEncoding : public TEncoding {
    QX_CLASS(TQxCustomEncoding, TEncoding)
public:
    using TEncoding::GetByteCount;
    using TEncoding::GetBytes;
    using TEncoding::GetCharCount;
    using TEncoding::GetChars;
    static constexpr int TableSize = 128;

    TQxCustomEncoding() { fIsSingleByte = true; }

    Integer GetByteCount(const Char* chars, Integer charCount) const override;
    // One byte per character; writes min(charCount, byteCount) bytes and answers that count.
    Integer GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const override;
    Integer GetCharCount(const Byte* bytes, Integer byteCount) const override;
    Integer GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const override;
    Integer GetMaxByteCount(Integer charCount) const override { return charCount; }
    Integer GetMaxCharCount(Integer byteCount) const override { return byteCount; }
    TBytes GetPreamble() const override { return TBytes(); }

    // Writes the characters of bytes 80-FF into Table (TableSize entries).
    virtual void FillCharTable(Char* table) const = 0;
    // The value stored (its low 8 bits) for a character that has no byte; by default the character's code,
    // but "?" where those bits are a control byte: a hair space (U+200A) written as a line feed split a line
    // of a bank file, and U+0100 wrote a NUL.
    virtual Word UnmappedCharToByte(Char c) const {
        const Byte low = static_cast<Byte>(c & 0xFF);
        return low < 0x20 || low == 0x7F ? Word(u'?') : Word(c);
    }
};
