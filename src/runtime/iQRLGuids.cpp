/*
 * Converts GUIDs between the record, the packed text and the brace form, and tests them for the
 * all-zero and all-one values. Pack and Unpack work on the 16 bytes that ToBytes lays out and
 * FromBytes reads back, treating them as one string of bits cut into groups of five. The overloads
 * that take packed text unpack it first, so they inherit Unpack's answer for a text of the wrong
 * length.
 */
#include "runtime/iQRLGuids.h"

#include <array>

namespace {

using GuidBytes = std::array<uint8_t, 16>;

// The bytes as the GUID lies in memory: Data1, Data2, Data3 little-endian, then Data4.
GuidBytes ToBytes(const TGUID& g) {
    GuidBytes b{};
    // Shifting gives the same order on any processor: D1 of 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(g.D1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<uint8_t>(g.D2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<uint8_t>(g.D3 >> (8 * i));
    for (int i = 0; i < 8; ++i) b[8 + i] = g.D4[i];
    return b;
}

TGUID FromBytes(const GuidBytes& b) {
    TGUID g;
    g.D1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
    g.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
    return g;
}

// 128 bits need 26 groups of five, which hold 130 bits; the last group ends in two spare zero
// bits.
constexpr int cPackedLength = 26;

// 0 to 5 become '0' to '5' and 6 to 31 become 'A' (6 + 59 = 65) to 'Z' (31 + 59 = 90). The codes
// rise with the value, which makes packed texts sort like the bytes.
Char PackedChar(unsigned v) { return static_cast<Char>(v <= 5 ? v + 48 : v + 59); }

// The 5-bit value of a packed character. Characters outside the alphabet give some value without
// error; only the low five bits are used, so nothing spills into the neighbouring groups.
unsigned PackedValue(Char c) { return (c <= 64 ? static_cast<unsigned>(c) - 48u : static_cast<unsigned>(c) - 59u) & 31u; }

} // namespace

TGUID QRLGuid::CreateNew() { return CreateGUID(); }

String QRLGuid::CreateNewPacked() { return Pack(CreateNew()); }

String QRLGuid::Pack(const TGUID& AGuid) {
    const GuidBytes b = ToBytes(AGuid);
    // The 17th byte stays zero and supplies the two spare bits, so the last group can be read
    // without a special case.
    uint8_t buf[17] = {};
    for (int i = 0; i < 16; ++i) buf[i] = b[i];
    String r(cPackedLength, u'0');
    // group n takes bits 5n .. 5n+4 of the bit string (each byte most significant bit first)
    for (int n = 0; n < cPackedLength; ++n) {
        unsigned v = 0;
        for (int k = 0; k < 5; ++k) {
            const int bit = 5 * n + k;
            v = (v << 1) | ((buf[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        r[static_cast<size_t>(n)] = PackedChar(v);
    }
    return r;
}

TGUID QRLGuid::Unpack(const String& APackedGuid) {
    if (APackedGuid.size() != cPackedLength) return TGUID{};
    // The 17th byte takes the two spare bits, which are then dropped. Texts that differ only there
    // give the same GUID, such as a last character W (11100) or Z (11111).
    uint8_t buf[17] = {};
    for (int n = 0; n < cPackedLength; ++n) {
        const unsigned v = PackedValue(APackedGuid[static_cast<size_t>(n)]);
        for (int k = 0; k < 5; ++k) {
            const int bit = 5 * n + k;
            if ((v >> (4 - k)) & 1u) buf[bit / 8] = static_cast<uint8_t>(buf[bit / 8] | (1u << (7 - bit % 8)));
        }
    }
    GuidBytes b{};
    for (int i = 0; i < 16; ++i) b[i] = buf[i];
    return FromBytes(b);
}

TGUID QRLGuid::UnpackEx(const String& AGuidStr) {
    // An empty text takes the packed way and gives the null GUID.
    if (!AGuidStr.empty() && AGuidStr[0] == u'{') return ToGuid(AGuidStr);
    return Unpack(AGuidStr);
}

String QRLGuid::NullPacked() { return String(cPackedLength, u'0'); }

// The last group holds three one bits and the two spare zeros: 11100 is 28, and 28 + 59 is the
// code of W.
String QRLGuid::FullPacked() { return String(cPackedLength - 1, u'Z') + u"W"; }

bool QRLGuid::IsNull(const TGUID& AGuid) {
    for (uint8_t b : ToBytes(AGuid))
        if (b != 0x00) return false;
    return true;
}

bool QRLGuid::IsFull(const TGUID& AGuid) {
    for (uint8_t b : ToBytes(AGuid))
        if (b != 0xFF) return false;
    return true;
}

// A text that is not 26 characters long unpacks to the null GUID and so counts as null here.
bool QRLGuid::IsNull(const String& APackedGuid) { return IsNull(Unpack(APackedGuid)); }
bool QRLGuid::IsFull(const String& APackedGuid) { return IsFull(Unpack(APackedGuid)); }
bool QRLGuid::IsNullOrFull(const TGUID& AGuid) { return IsNull(AGuid) || IsFull(AGuid); }
bool QRLGuid::Compare(const TGUID& A, const TGUID& B) { return A == B; }
bool QRLGuid::Compare(const TGUID& A, const String& B) { return A == Unpack(B); }

bool QRLGuid::IsValidGUID(const String& AGuid) {
    if (AGuid.size() != 38 || AGuid[0] != u'{' || AGuid[37] != u'}') return false;
    // The hyphens follow from groups of 8, 4, 4, 4 and 12 digits after the opening brace.
    for (size_t i : {9u, 14u, 19u, 24u})
        if (AGuid[i] != u'-') return false;
    for (size_t i = 1; i <= 36; ++i) {
        const Char c = AGuid[i];
        const bool ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'-';
        if (!ok) return false;
    }
    return true;
}

bool QRLGuid::IsValidPackedGUID(const String& APackedGuid) {
    if (APackedGuid.size() != cPackedLength) return false;
    for (Char c : APackedGuid)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))) return false;
    return true;
}

String QRLGuid::ToString(const TGUID& AGuid) { return GUIDToString(AGuid); }

TGUID QRLGuid::ToGuid(const String& AGuid) { return StringToGUID(AGuid); }
