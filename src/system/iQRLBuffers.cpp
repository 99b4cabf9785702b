/*
 * Builds byte arrays out of other arrays, and turns memory into hexadecimal text and back. Apart
 * from SetLength, the array operations leave their arguments alone and answer a new value, so
 * calls can be nested freely. The BinToHex overloads come down to the one that takes a pointer and
 * a size. The HexToBin overloads all end in HexToMemory, which checks the size and the digits
 * before it writes, so a text refused there changes no destination. Nothing is kept between calls.
 */
#include "system/iQRLBuffers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/Random.h"
#include "platform/rtl/Variants.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The result lies in 0..hi as long as hi is not negative; Copy keeps to that by clamping the start
// to the array's length before it subtracts it.
Int64 ClampLength(Int64 v, Int64 hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Answers 0..15 for a digit of either case and -1 for anything else; 'b' gives 98 - 97 + 10 = 11.
int HexValue(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Decodes pair by pair and stops at the first pair that is not two digits; answers the bytes decoded.
template <class TChar> Integer DecodePairs(const TChar* AText, Integer ALength, Byte* ADest, Integer ASize) {
    Integer done = 0;
    // Both characters of a pair must lie inside the text: with 5 characters the pairs at 0 and 2
    // are read and the one at 4 is not.
    for (; done < ASize && 2 * done + 1 < ALength; ++done) {
        const int hi = HexValue(static_cast<std::make_unsigned_t<TChar>>(AText[2 * done]));
        const int lo = HexValue(static_cast<std::make_unsigned_t<TChar>>(AText[2 * done + 1]));
        if (hi < 0 || lo < 0) break;
        // "4F" gives 4 << 4 | 15 = 79.
        ADest[done] = static_cast<Byte>(hi << 4 | lo);
    }
    return done;
}

// The single point where text becomes bytes, for UTF-16 and byte strings alike.
template <class TChar> void HexToMemory(const TChar* AText, Integer ALength, void* ADest, Integer ASize) {
    // The sizes must agree exactly: a text of 7 characters asks for 3 bytes, and a larger buffer
    // is refused just as a smaller one is.
    if (ASize != ALength / 2)
        throw QRLBuffer::EHexadecimalConversion(
            Format(u"Výstupný buffer nie je kompatibilný. Očakáva sa %d bajtov, ale je %d.", {ALength / 2, ASize}));
    // Leaves before the assertion, because an empty vector may hand in a null pointer together
    // with size 0.
    if (ASize == 0) return;
    QX_ASSERT(ADest != nullptr);
    // decoded aside, so that a refused text leaves the caller's memory as it was
    std::vector<Byte> decoded(static_cast<size_t>(ASize));
    // The size check has already made sure that the text holds ASize pairs, so a shorter run can
    // only mean a character that is no digit.
    if (DecodePairs(AText, ALength, decoded.data(), ASize) < ASize)
        throw QRLBuffer::EHexadecimalConversion(u"Reťazec obsahuje neplatné hexadecimálne znaky.");
    std::memcpy(ADest, decoded.data(), decoded.size());
}

// Narrows a container's size to the signed 32-bit count used here; a larger size would not keep
// its value in the cast.
Integer LengthOf(size_t n) {
    QX_ASSERT(n <= 0x7FFFFFFFu);
    return static_cast<Integer>(n);
}

} // namespace

// QRLBytes

void QRLBytes::SetLength(TBytes& ABytes, Integer NewLength) {
    ABytes.resize(NewLength > 0 ? static_cast<size_t>(NewLength) : 0, 0);
}

TBytes QRLBytes::Add(const TBytes& ASourceBytes, const TBytes& ABytes) {
    TBytes result;
    result.reserve(ASourceBytes.size() + ABytes.size());
    result.insert(result.end(), ASourceBytes.begin(), ASourceBytes.end());
    result.insert(result.end(), ABytes.begin(), ABytes.end());
    return result;
}

TBytes QRLBytes::AdRange(std::span<const TBytes> ABytesArray) {
    size_t total = 0;
    // The sizes are summed first, so that the second pass appends without moving the bytes already
    // copied.
    for (const TBytes& b : ABytesArray) total += b.size();
    TBytes result;
    result.reserve(total);
    for (const TBytes& b : ABytesArray) result.insert(result.end(), b.begin(), b.end());
    return result;
}

bool QRLBytes::Compare(const TBytes& ABuffer1, const TBytes& ABuffer2) { return ABuffer1 == ABuffer2; }

bool QRLBytes::Compare(const TBytes& ABuffer1, TByteSpan ABuffer2) {
    // Equal sizes come first, as memcmp reads the same count from both sides; two empty arrays are
    // equal without handing it pointers that may be null.
    return ABuffer1.size() == ABuffer2.size() &&
           (ABuffer1.empty() || std::memcmp(ABuffer1.data(), ABuffer2.data(), ABuffer1.size()) == 0);
}

TBytes QRLBytes::Copy(const TBytes& ABytes, Int64 AStart, Int64 ALength) {
    const Int64 len = static_cast<Int64>(ABytes.size());
    // Of 10 bytes, start 8 with length 5 gives 2 bytes. Start -3 with length 4 gives the first 4,
    // because moving the start up to 0 does not shorten the length. A start past the end leaves a
    // count of 0.
    const Int64 start = ClampLength(AStart, len);
    const Int64 count = ClampLength(ALength, len - start);
    if (count <= 0) return TBytes();
    return TBytes(ABytes.begin() + start, ABytes.begin() + start + count);
}

TBytes QRLBytes::Copy(const void* AData, Int64 ASize) {
    // Tested before the pointer, so nil with size 0 is an empty array and no error.
    if (ASize <= 0) return TBytes();
    if (!AData) throw EQRLBytes(u"Cannot copy nil data!");
    const Byte* p = static_cast<const Byte*>(AData);
    return TBytes(p, p + ASize);
}

TBytes QRLBytes::Left(const TBytes& ABytes, Int64 ALength) { return Copy(ABytes, 0, ALength); }

TBytes QRLBytes::Right(const TBytes& ABytes, Int64 ALength) {
    // a negative length copies nothing; taken from the length it could overflow
    if (ALength <= 0) return TBytes();
    // Asking 5 bytes of 3 gives start -2, which Copy raises to 0 before it cuts the length to 3:
    // the whole array comes back.
    return Copy(ABytes, static_cast<Int64>(ABytes.size()) - ALength, ALength);
}

TBytes QRLBytes::Dupe(const TBytes& ABytes, Integer ACount) {
    TBytes result;
    // The count must be known positive here, since the cast below would make a huge size of a
    // negative one.
    if (ABytes.empty() || ACount <= 0) return result;
    result.reserve(ABytes.size() * static_cast<size_t>(ACount));
    for (Integer i = 0; i < ACount; ++i) result.insert(result.end(), ABytes.begin(), ABytes.end());
    return result;
}

Integer QRLBytes::Pos(const TBytes& ASubBytes, const TBytes& ABytes) {
    // Besides answering the empty pattern, this keeps the unsigned subtraction below from wrapping
    // round when the pattern is the longer one.
    if (ASubBytes.empty() || ASubBytes.size() > ABytes.size()) return -1;
    // The last offset at which the pattern still fits: 10 bytes and a pattern of 3 give 7, so
    // memcmp stays inside the array.
    const size_t last = ABytes.size() - ASubBytes.size();
    for (size_t i = 0; i <= last; ++i)
        if (ABytes[i] == ASubBytes[0] && std::memcmp(ABytes.data() + i, ASubBytes.data(), ASubBytes.size()) == 0)
            return LengthOf(i);
    return -1;
}

TBytes QRLBytes::ReplaceBytes(const TBytes& ASourceBytes, const TBytes& AFromBytes, const TBytes& AToBytes) {
    // An empty pattern would be found at the same place for ever, and the loop below would not
    // end.
    if (AFromBytes.empty()) return ASourceBytes;
    // the search goes on from an index: cutting each occurrence off the front made the cost grow with the square
    const auto from = AFromBytes.begin(), fromEnd = AFromBytes.end();
    auto rest = ASourceBytes.begin();
    TBytes result;
    for (;;) {
        const auto found = std::search(rest, ASourceBytes.end(), from, fromEnd);
        if (found == ASourceBytes.end()) break;
        result.insert(result.end(), rest, found);
        result.insert(result.end(), AToBytes.begin(), AToBytes.end());
        // Goes on behind the source's occurrence, so inserted bytes are not searched again:
        // replacing {1,1} by {2} in {1,1,1} gives {2,1}.
        rest = found + static_cast<std::ptrdiff_t>(AFromBytes.size());
    }
    // The bytes behind the last occurrence, or the whole source when there was none.
    result.insert(result.end(), rest, ASourceBytes.end());
    return result;
}

TBytes QRLBytes::PointerToBytes(const void* APointer) {
    if (!APointer) return TBytes();
    UInt64 v = static_cast<UInt64>(reinterpret_cast<uintptr_t>(APointer));
    // Eight bytes whatever the pointer's width, so a 32-bit address is followed by zeros; 0x1234
    // begins with 34 12.
    TBytes result(8);
    for (Byte& b : result) {
        b = static_cast<Byte>(v & 0xFF);
        v >>= 8;
    }
    return result;
}

Variant QRLBytes::ToVariant(const TBytes& AData) {
    // Variant arrays count their elements in 32 bits.
    if (AData.size() > static_cast<size_t>(INT32_MAX)) throw EQRLBytes(u"Byte array too large for a variant array");
    Variant result = VarArrayCreate({0, static_cast<Integer>(AData.size()) - 1}, varByte);
    // The array is locked only when there is something to copy; memcpy throws nothing, so the
    // unlock is sure to follow.
    if (!AData.empty()) {
        std::memcpy(VarArrayLock(result), AData.data(), AData.size());
        VarArrayUnlock(result);
    }
    return result;
}

TBytes QRLBytes::Random(Integer ACount) {
    TBytes result(ACount > 0 ? static_cast<size_t>(ACount) : 0);
    for (Byte& b : result) b = static_cast<Byte>(::Random(255));
    return result;
}

// QRLBuffer

String QRLBuffer::BinToHex(const void* AData, Integer ASize) {
    // Has to precede the assertion, as an empty array may come with a null pointer.
    if (ASize <= 0) return String();
    QX_ASSERT(AData != nullptr);
    const Byte* p = static_cast<const Byte*>(AData);
    String result(static_cast<size_t>(ASize) * 2, u'0');
    for (Integer i = 0; i < ASize; ++i) {
        // The byte 0x3C becomes '3' at the even place and 'C' at the odd one.
        result[2 * i] = static_cast<Char>(kHexDigits[p[i] >> 4]);
        result[2 * i + 1] = static_cast<Char>(kHexDigits[p[i] & 0x0F]);
    }
    return result;
}

String QRLBuffer::BinToHex(const TBytes& AData) { return BinToHex(AData.data(), LengthOf(AData.size())); }

String QRLBuffer::BinToHex(const String& AData) {
    // UTF-16 little-endian bytes, whatever the machine's byte order
    TBytes bytes;
    bytes.reserve(AData.size() * 2);
    // "A" (U+0041) gives "4100"; a character outside the basic plane is two units and takes 8
    // digits.
    for (Char c : AData) {
        bytes.push_back(static_cast<Byte>(c & 0xFF));
        bytes.push_back(static_cast<Byte>(c >> 8));
    }
    return BinToHex(bytes);
}

String QRLBuffer::BinToHex(const TCodePageString& AData) { return BinToHex(AData.Data); }

String QRLBuffer::BinToHex(const RawByteString& AData) { return BinToHex(AData.data(), LengthOf(AData.size())); }

void QRLBuffer::HexToBin(const String& AHexStr, void* ADestData, Integer ASize) {
    HexToMemory(AHexStr.data(), LengthOf(AHexStr.size()), ADestData, ASize);
}

void QRLBuffer::HexToBin(const TCodePageString& AHexStr, void* ADestData, Integer ASize) {
    HexToBin(AHexStr.Data, ADestData, ASize);
}

void QRLBuffer::HexToBin(const RawByteString& AHexStr, void* ADestData, Integer ASize) {
    HexToMemory(AHexStr.data(), LengthOf(AHexStr.size()), ADestData, ASize);
}

void QRLBuffer::HexToBin(const String& AHexStr, TBytes& AData) {
    TBytes bytes(AHexStr.size() / 2);
    // The buffer is sized by the same division that HexToMemory checks, so its size error cannot
    // arise from here.
    HexToBin(AHexStr, bytes.data(), LengthOf(bytes.size()));
    // AData is replaced only after decoding has succeeded.
    AData = std::move(bytes);
}

// Only the Data member of the destination is written; the rest of it stays as it was.
void QRLBuffer::HexToBin(const TCodePageString& AHexStr, TCodePageString& ADestData) {
    HexToBin(AHexStr.Data, ADestData.Data);
}

void QRLBuffer::HexToBin(const RawByteString& AHexStr, RawByteString& ADestData) {
    RawByteString bytes(AHexStr.size() / 2, '\0');
    HexToBin(AHexStr, bytes.data(), LengthOf(bytes.size()));
    // Replacing the destination last also lets one string serve as both text and destination.
    ADestData = std::move(bytes);
}

void QRLBuffer::HexToBin(const String& AHexStr, String& AData) {
    TBytes bytes;
    HexToBin(AHexStr, bytes);
    // Each character takes two bytes, low byte first: "4100" gives 0x41 | 0x00 << 8, which is "A".
    String text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<Char>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    AData = std::move(text);
}

void QRLBuffer::HexToBin(const String& AHexStr, Cardinal& ADestData) {
    TBytes bytes;
    HexToBin(AHexStr, bytes);
    // Checked after decoding, so a long text with a wrong character reports the character. Nine
    // digits still pass, as the odd one is dropped.
    if (bytes.size() > 4) throw EHexadecimalConversion(u"Zakódované číslo má väčší rozsah ako cardinal.");
    Cardinal value = 0;
    // Runs from the last byte to the first, which makes the first the lowest: "0102" gives 0x02 <<
    // 8 | 0x01 = 513. An empty text gives 0.
    for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    ADestData = value;
}
