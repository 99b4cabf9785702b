/*
 * Converts values to and from a tagged, little-endian byte form and moves those bytes through a
 * buffer between the caller and a stream. TReader fills the buffer from the stream and consumes
 * the part between fBufPos and fBufEnd; TWriter fills it up to fBufPos, empties it in FlushBuffer
 * and leaves fBufEnd alone. The typed methods handle a tag byte first and the payload after it,
 * and go through Read or Write for both. While bytes wait in the buffer, the stream's own position
 * is not the filer's, so FlushBuffer has to run before other code uses the stream.
 */
#include "platform/rtl/Filer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/rtl/Encoding.h"

namespace {

constexpr uint64_t kTopBit = uint64_t(1) << 63;

// Assembles n bytes, at most 8, lowest first. Going byte by byte makes the result independent of
// the host's byte order and of the alignment of p. The upper bytes stay zero, so a caller that
// needs the sign casts to a signed type of the stored width.
uint64_t LoadLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

// Keeps the low n bytes of v and drops the rest, so a sign-extended negative number can be passed
// in: -200 in 2 bytes becomes 38 FF.
void StoreLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Shifts M right by Shift (at least 1) and rounds the result to nearest, ties to even.
uint64_t ShiftRightRounded(uint64_t m, int shift) {
    if (shift > 64) return 0; // below half of the last unit (m < 2^64 <= 2^(shift-1))
    // C++ does not define a shift of a 64-bit value by 64, so this case is worked out from the top
    // bit, which here is worth exactly half a unit.
    if (shift == 64) {
        const bool half = (m & kTopBit) != 0;
        const bool rest = (m & ~kTopBit) != 0;
        return (half && rest) ? 1 : 0; // an exact half rounds to the even 0
    }
    // With shift 2, the value 14 gives q = 3 and r = 2, an exact half, and the odd q goes up to 4;
    // the value 10 gives q = 2 with the same remainder and stays at 2.
    uint64_t q = m >> shift;
    const uint64_t r = m & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    if (r > half || (r == half && (q & 1))) ++q;
    return q;
}

} // namespace

// Takes the double apart and rebuilds it with the integer bit made explicit. For -2.0, e is 1024
// and f is 0, so m is the top bit alone and exponent is 16384; with the sign, the last two bytes
// hold 0xC000.
void DoubleToExtended80(Double value, uint8_t (&bytes)[10]) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int e = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t f = bits & ((uint64_t(1) << 52) - 1);
    uint64_t m;
    int exponent;
    if (e == 0x7FF) { // infinity, NaN with its payload
        m = kTopBit | (f << 11);
        exponent = 0x7FFF;
    } else if (e == 0) {
        if (f == 0) {
            m = 0;
            exponent = 0;
        } else { // subnormal doubles are normal numbers in the wider exponent range
            // The highest set bit of f moves up to become the integer bit. For the smallest
            // subnormal, f is 1, p is 0 and the exponent becomes 15309.
            const int p = 63 - std::countl_zero(f);
            m = f << (63 - p);
            exponent = p - 1074 + 16383;
        }
    } else {
        m = kTopBit | (f << 11);
        exponent = e - 1023 + 16383;
    }
    StoreLE(bytes, m, 8);
    StoreLE(bytes + 8, static_cast<uint64_t>(exponent) | (negative ? 0x8000u : 0u), 2);
}

Double Extended80ToDouble(const uint8_t (&bytes)[10]) {
    uint64_t m = LoadLE(bytes, 8);
    const uint32_t se = static_cast<uint32_t>(LoadLE(bytes + 8, 2));
    // Moves the sign from bit 15 to bit 63. It is merged in at the very end, so zeros and
    // infinities keep it too.
    const uint64_t sign = uint64_t(se & 0x8000) << 48;
    const int e = static_cast<int>(se & 0x7FFF);
    constexpr uint64_t kInfinity = uint64_t(0x7FF) << 52;
    uint64_t bits;
    if (e == 0x7FFF) {
        const uint64_t fraction = m & ~kTopBit;
        // Setting the top fraction bit keeps a NaN a NaN: a payload that sits only in the low 11
        // bits is shifted out, and the rest would read as infinity.
        bits = fraction == 0 ? kInfinity : (kInfinity | (uint64_t(1) << 51) | (fraction >> 11));
    } else if (m == 0) {
        // A zero significand means zero whatever the exponent field holds. It has to be caught
        // before the normalising below, which needs a set bit to move to the top.
        bits = 0;
    } else {
        // value = m * 2^(exponent - 63) after normalising m so that its top bit is set; unnormals and
        // pseudo-denormals take the same road as their plain value.
        int exponent = (e == 0 ? 1 : e) - 16383;
        const int lz = std::countl_zero(m);
        m <<= lz;
        exponent -= lz;
        if (exponent > 1023) {
            bits = kInfinity;
        } else if (exponent >= -1022) {
            // q holds the hidden bit at 2^52; a carry out of rounding moves into the exponent (up to infinity)
            const uint64_t q = ShiftRightRounded(m, 11);
            // The exponent goes in one too low because the hidden bit in q adds the missing one.
            // For 1.0 the exponent is 0, so 1022 is placed and q = 2^52 raises it to 1023.
            bits = (static_cast<uint64_t>(exponent + 1023 - 1) << 52) + q;
        } else {
            // subnormal; rounding up to 2^52 gives the smallest normal number
            bits = ShiftRightRounded(m, 11 + (-1022 - exponent));
        }
    }
    return std::bit_cast<Double>(bits | sign);
}

// The buffer gets its full size here and keeps it: the reader asks the stream for size() bytes and
// the writer takes size() as its capacity. An empty buffer would leave the loop in TWriter::Write
// without progress.
TFiler::TFiler(TStream* stream, Integer bufSize) : fStream(stream) {
    QX_ASSERT(stream != nullptr);
    QX_ASSERT(bufSize > 0);
    fBuffer.resize(static_cast<size_t>(bufSize));
}

// ---- TReader

TReader::~TReader() {
    try {
        FlushBuffer();
    } catch (...) {
        // a stream that cannot seek back keeps its read-ahead position
    }
}

// Overwrites the buffer, so it may run only when everything in it has been consumed. A short read
// is accepted, since Read comes back for more. When the stream gives nothing, the indexes stay as
// they were.
void TReader::FillBuffer() {
    const Int64 n = fStream->Read(fBuffer.data(), static_cast<Int64>(fBuffer.size()));
    if (n <= 0) throw EReadError(u"Stream read error");
    fBufPos = 0;
    fBufEnd = static_cast<Integer>(n);
}

// Copies what the buffer has and refills it as often as needed: with 6 bytes left and 10 wanted,
// it copies 6, refills and copies 4. If the stream ends midway, the bytes copied so far stay
// consumed.
void TReader::Read(void* buffer, Int64 count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        if (fBufPos == fBufEnd) FillBuffer();
        const Int64 n = std::min<Int64>(count, fBufEnd - fBufPos);
        std::memcpy(out, fBuffer.data() + fBufPos, static_cast<size_t>(n));
        fBufPos += static_cast<Integer>(n);
        out += n;
        count -= n;
    }
}

// The stream is already past the bytes read ahead, so the unread ones are subtracted: with the
// stream at 4096 and 10 of 4096 buffered bytes consumed, the answer is 10.
Int64 TReader::Position() { return fStream->Position() - (fBufEnd - fBufPos); }

void TReader::SetPosition(Int64 value) {
    fStream->SetPosition(value);
    fBufPos = 0;
    fBufEnd = 0;
}

void TReader::FlushBuffer() {
    // The distance is negative and goes back over the unread bytes. With nothing unread there is
    // no seek, so a stream that cannot seek is not troubled.
    if (fBufEnd != fBufPos) fStream->Seek(static_cast<Int64>(fBufPos) - fBufEnd, soCurrent);
    fBufPos = 0;
    fBufEnd = 0;
}

[[noreturn]] void TReader::PropValueError() { throw EReadError(u"Invalid property value"); }

TValueType TReader::ReadValue() {
    uint8_t b;
    Read(&b, 1);
    return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
    // Read refills before it copies a byte, not after, so fBufPos is at least 1 once this returns
    // and can be stepped back.
    const TValueType v = ReadValue();
    --fBufPos; // the byte just read is still in the buffer
    return v;
}

void TReader::CheckValue(TValueType value) {
    if (ReadValue() != value) {
        // Puts the tag back, so a caller that catches the error can still read it as something
        // else. The other typed readers do the same when they refuse a tag.
        --fBufPos;
        PropValueError();
    }
}

Integer TReader::ReadInteger() {
    uint8_t b[4];
    switch (ReadValue()) {
    case vaInt8:
        Read(b, 1);
        // The cast to a signed type of the stored width restores the sign: the byte FF comes back
        // as -1.
        return static_cast<int8_t>(b[0]);
    case vaInt16:
        Read(b, 2);
        return static_cast<int16_t>(LoadLE(b, 2));
    case vaInt32:
        Read(b, 4);
        return static_cast<int32_t>(LoadLE(b, 4));
    default:
        --fBufPos;
        PropValueError();
    }
}

Int64 TReader::ReadInt64() {
    // Only peeks at the tag, because ReadInteger has to read it again itself.
    if (NextValue() != vaInt64) return ReadInteger();
    ReadValue();
    uint8_t b[8];
    Read(b, 8);
    return static_cast<Int64>(LoadLE(b, 8));
}

Integer TReader::ReadLength() {
    uint8_t b[4];
    Read(b, 4);
    const Integer n = static_cast<int32_t>(LoadLE(b, 4));
    // The length is stored as a signed 32-bit number, and a negative one is refused before it can
    // reach ReadBytes as a count. Its four bytes stay consumed.
    if (n < 0) PropValueError();
    return n;
}

// For a count of 2,000,000,000 on a stream with 100 bytes left, the array grows to one 64 KB piece
// and then Read raises.
TBytes TReader::ReadBytes(Int64 count) {
    constexpr Int64 kChunk = 64 * 1024;
    TBytes out;
    out.reserve(static_cast<size_t>(std::min(count, kChunk)));
    while (count > 0) {
        const Int64 n = std::min(count, kChunk);
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n));
        Read(out.data() + at, n);
        count -= n;
    }
    return out;
}

String TReader::ReadString() {
    switch (ReadValue()) {
    case vaString: {
        uint8_t n;
        Read(&n, 1);
        return TEncoding::ANSI()->GetString(ReadBytes(n));
    }
    case vaLString:
        return TEncoding::ANSI()->GetString(ReadBytes(ReadLength()));
    case vaWString: {
        // Held as Int64 because doubling a length near 2^31 would not fit an Integer. The string
        // is allocated only after all its bytes have arrived.
        const Int64 units = ReadLength();
        const TBytes b = ReadBytes(units * 2);
        String s(static_cast<size_t>(units), u'\0');
        for (Int64 i = 0; i < units; ++i) s[i] = static_cast<Char>(b[2 * i] | (b[2 * i + 1] << 8));
        return s;
    }
    case vaUTF8String: {
        const TBytes b = ReadBytes(ReadLength());
        return FromUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    default:
        --fBufPos;
        PropValueError();
    }
}

Double TReader::ReadFloat() {
    // Peeks, so that a tag that is no float reaches ReadInt64 unread; from there it goes on to
    // ReadInteger, which raises if it is no integer either.
    switch (NextValue()) {
    case vaExtended: {
        ReadValue();
        uint8_t b[10];
        Read(b, 10);
        return Extended80ToDouble(b);
    }
    case vaDouble: {
        ReadValue();
        uint8_t b[8];
        Read(b, 8);
        return std::bit_cast<Double>(LoadLE(b, 8));
    }
    case vaSingle: {
        ReadValue();
        uint8_t b[4];
        Read(b, 4);
        return static_cast<Double>(std::bit_cast<float>(static_cast<uint32_t>(LoadLE(b, 4))));
    }
    default:
        return static_cast<Double>(ReadInt64());
    }
}

bool TReader::ReadBoolean() {
    switch (ReadValue()) {
    case vaTrue:
        return true;
    case vaFalse:
        return false;
    default:
        --fBufPos;
        PropValueError();
    }
}

String TReader::ReadStr() {
    uint8_t n;
    Read(&n, 1);
    // One length byte cannot exceed 255, so this always has room.
    char b[256];
    Read(b, n);
    return FromUtf8(std::string_view(b, n));
}

String TReader::ReadIdent() {
    switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return u"False";
    case vaTrue: return u"True";
    case vaNil: return u"nil";
    case vaNull: return u"Null";
    default:
        --fBufPos;
        PropValueError();
    }
}

void TReader::ReadSignature() {
    char sig[4];
    Read(sig, 4);
    if (std::memcmp(sig, "TPF0", 4) != 0) throw EReadError(u"Invalid stream format");
}

// ---- TWriter

TWriter::~TWriter() {
    try {
        FlushBuffer();
    } catch (...) {
        // destructors cannot raise; FlushBuffer is the place to learn about a failure
    }
}

// A full buffer is flushed only when another byte has to go in, so bytes that fill it exactly wait
// for the next Write or FlushBuffer.
void TWriter::Write(const void* buffer, Int64 count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        if (fBufPos == static_cast<Integer>(fBuffer.size())) FlushBuffer();
        const Int64 n = std::min<Int64>(count, static_cast<Int64>(fBuffer.size()) - fBufPos);
        std::memcpy(fBuffer.data() + fBufPos, in, static_cast<size_t>(n));
        fBufPos += static_cast<Integer>(n);
        in += n;
        count -= n;
    }
}

Int64 TWriter::Position() { return fStream->Position() + fBufPos; }

void TWriter::SetPosition(Int64 value) {
    // The waiting bytes belong at the old position and must go out before the stream moves.
    FlushBuffer();
    fStream->SetPosition(value);
}

void TWriter::FlushBuffer() {
    const Integer n = fBufPos;
    // Emptied before the write, so that after a failure the destructor does not send the same
    // bytes a second time.
    fBufPos = 0;
    if (n > 0) fStream->WriteBuffer(fBuffer.data(), n);
}

void TWriter::WriteValue(TValueType value) {
    const uint8_t b = value;
    Write(&b, 1);
}

// Picks the narrowest tag that holds the value: 127 goes as vaInt8, 128 as vaInt16. The tag and
// payload go out in one Write.
void TWriter::WriteInteger(Integer value) {
    uint8_t b[5];
    int n;
    if (value >= -128 && value <= 127) {
        b[0] = vaInt8;
        n = 1;
    } else if (value >= -32768 && value <= 32767) {
        b[0] = vaInt16;
        n = 2;
    } else {
        b[0] = vaInt32;
        n = 4;
    }
    StoreLE(b + 1, static_cast<uint64_t>(static_cast<int64_t>(value)), n);
    Write(b, n + 1);
}

void TWriter::WriteInteger(Int64 value) {
    if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteInteger(static_cast<Integer>(value));
        return;
    }
    uint8_t b[9];
    b[0] = vaInt64;
    StoreLE(b + 1, static_cast<uint64_t>(value), 8);
    Write(b, 9);
}

void TWriter::WriteLength(size_t n) {
    // ReadLength takes the length as a signed 32-bit number, so a larger one could not be read
    // back.
    if (n > static_cast<size_t>(INT32_MAX)) throw EWriteError(u"Stream write error");
    uint8_t b[4];
    StoreLE(b, n, 4);
    Write(b, 4);
}

void TWriter::WriteString(const String& value) {
    // UTF-8 cannot carry an unpaired surrogate: such texts go as UTF-16 so that nothing is lost.
    bool loneSurrogate = false;
    for (size_t i = 0; i < value.size() && !loneSurrogate; ++i) {
        const Char c = value[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            loneSurrogate = true;
    }
    const std::string u8 = ToUtf8(value);
    // "é" takes 2 bytes in UTF-8 for one unit and goes as vaWString; "aé" takes 3 bytes for two
    // units, below the limit of 4, and goes as vaUTF8String.
    if (loneSurrogate || u8.size() >= 2 * value.size()) {
        WriteValue(vaWString);
        WriteLength(value.size());
        std::vector<uint8_t> b(value.size() * 2);
        for (size_t i = 0; i < value.size(); ++i) StoreLE(b.data() + 2 * i, value[i], 2);
        Write(b.data(), static_cast<Int64>(b.size()));
        return;
    }
    // vaString and vaLString are decoded through the ANSI code page on reading, so only pure ASCII
    // may use them.
    const bool ascii = std::all_of(u8.begin(), u8.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if (!ascii) {
        WriteValue(vaUTF8String);
        WriteLength(u8.size());
    } else if (u8.size() <= 255) {
        WriteValue(vaString);
        const uint8_t n = static_cast<uint8_t>(u8.size());
        Write(&n, 1);
    } else {
        WriteValue(vaLString);
        WriteLength(u8.size());
    }
    Write(u8.data(), static_cast<Int64>(u8.size()));
}

void TWriter::WriteFloat(Double value) {
    uint8_t b[11];
    b[0] = vaExtended;
    uint8_t ext[10];
    DoubleToExtended80(value, ext);
    std::memcpy(b + 1, ext, 10);
    Write(b, 11);
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

void TWriter::WriteStr(const String& value) {
    const std::string u8 = ToUtf8(value);
    // The limit counts UTF-8 bytes, not characters: 128 times "é" makes 256 bytes and is refused.
    if (u8.size() > 255) throw EWriteError(u"Stream write error");
    const uint8_t n = static_cast<uint8_t>(u8.size());
    Write(&n, 1);
    Write(u8.data(), n);
}

void TWriter::WriteIdent(const String& value) {
    // Compares with only the ASCII letters folded. "TRUE" therefore becomes vaTrue, and ReadIdent
    // gives it back as "True".
    auto same = [&](const char16_t* word) {
        const String w = word;
        if (w.size() != value.size()) return false;
        for (size_t i = 0; i < w.size(); ++i) {
            Char c = value[i];
            if (c >= u'a' && c <= u'z') c = Char(c - 32);
            Char d = w[i];
            if (d >= u'a' && d <= u'z') d = Char(d - 32);
            if (c != d) return false;
        }
        return true;
    };
    if (same(u"False")) WriteValue(vaFalse);
    else if (same(u"True")) WriteValue(vaTrue);
    else if (same(u"nil")) WriteValue(vaNil);
    else if (same(u"Null")) WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteStr(value);
    }
}

void TWriter::WriteSignature() { Write("TPF0", 4); }
