/*
 * Checks the two text forms of a TGUID that QRLGuid reads and writes: a packed one of 26
 * characters and a hyphenated one in braces. The helpers build a TGUID from its sixteen bytes as
 * they lie in memory, so a test can set single bits and predict the packed characters. Packing
 * takes those bytes in order, five bits per character from the highest bit down, which is why
 * packed texts sort as the bytes do.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "runtime/iQRLGuids.h"

namespace {

TGUID FromMemory(const uint8_t (&b)[16]) {
    TGUID g;
    // Widening before the shift matters for b[3]: as a promoted int, a byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    g.D1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    g.D2 = uint16_t(b[4] | b[5] << 8);
    g.D3 = uint16_t(b[6] | b[7] << 8);
    std::memcpy(g.D4, b + 8, 8);
    return g;
}

TGUID RandomGuid(std::mt19937& gen) {
    uint8_t b[16];
    for (uint8_t& x : b) x = static_cast<uint8_t>(gen());
    return FromMemory(b);
}

TGUID Full() {
    uint8_t b[16];
    std::memset(b, 0xFF, 16);
    return FromMemory(b);
}

TEST(QRLGuid, PackedNullAndFull) {
    EXPECT_EQ(QRLGuid::Pack(TGUID{}), String(26, u'0'));
    // The 128 bits fill 25 characters and leave three over; 111 plus two zero padding bits is 28,
    // and character 28 of the alphabet, counted from 0, is W.
    EXPECT_EQ(QRLGuid::Pack(Full()), String(25, u'Z') + u"W");
    EXPECT_EQ(QRLGuid::NullPacked(), QRLGuid::Pack(TGUID{}));
    EXPECT_EQ(QRLGuid::FullPacked(), QRLGuid::Pack(Full()));
    EXPECT_TRUE(QRLGuid::IsNull(TGUID{}));
    EXPECT_TRUE(QRLGuid::IsFull(Full()));
    EXPECT_TRUE(QRLGuid::IsNullOrFull(Full()));
    EXPECT_TRUE(QRLGuid::IsNull(QRLGuid::NullPacked()));
    EXPECT_TRUE(QRLGuid::IsFull(QRLGuid::FullPacked()));
    EXPECT_FALSE(QRLGuid::IsNull(QRLGuid::FullPacked()));
}

TEST(QRLGuid, PackedBitLayout) {
    uint8_t b[16] = {0xFF};
    // Eight set bits split into 11111 and 111 followed by two zeros, that is 31 and 28, hence Z
    // and W.
    EXPECT_EQ(QRLGuid::Pack(FromMemory(b)), u"ZW" + String(24, u'0'));
    // Data1 is little-endian in memory: its lowest byte comes first
    TGUID g{};
    g.D1 = 0x000000FF;
    EXPECT_EQ(QRLGuid::Pack(g), u"ZW" + String(24, u'0'));
    uint8_t last[16] = {};
    last[15] = 0x04; // the final three bits 100, then the two padding bits: value 16
    EXPECT_EQ(QRLGuid::Pack(FromMemory(last)), String(25, u'0') + u"K");
    uint8_t second[16] = {0x00, 0x80};
    EXPECT_EQ(QRLGuid::Pack(FromMemory(second)), u"02" + String(24, u'0')); // bit 8 is the 4th of group 1
}

TEST(QRLGuid, RoundTripsAndOrder) {
    std::mt19937 gen(20261212);
    const String alphabet = u"012345ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const String lastChars = u"04CGKOSW";
    String previous;
    TGUID previousGuid{};
    for (int i = 0; i < 500; ++i) {
        const TGUID g = RandomGuid(gen);
        const String p = QRLGuid::Pack(g);
        ASSERT_EQ(p.size(), 26u);
        ASSERT_TRUE(QRLGuid::IsValidPackedGUID(p));
        ASSERT_NE(lastChars.find(p.back()), String::npos);
        ASSERT_EQ(QRLGuid::Unpack(p), g);
        ASSERT_TRUE(QRLGuid::Compare(g, p));
        ASSERT_EQ(QRLGuid::UnpackEx(QRLGuid::ToString(g)), g);
        if (i > 0) {
            // the packed text sorts as the bytes in memory
            uint8_t a[16], b[16];
            // These copies agree with the packed order only where D1 to D3 are stored low byte
            // first, the way FromMemory assembles them.
            std::memcpy(a, &previousGuid, 16);
            std::memcpy(b, &g, 16);
            const int byBytes = std::memcmp(a, b, 16);
            const int byText = previous.compare(p);
            ASSERT_EQ(byBytes < 0, byText < 0);
        }
        previous = p;
        previousGuid = g;

        String t(26, u'0');
        for (int k = 0; k < 25; ++k) t[k] = alphabet[gen() % 32];
        // The two padding bits must be zero for the text to survive the round trip, so the last
        // character is a multiple of four: 0, 4, 8 (C) and so on up to 28 (W).
        t[25] = lastChars[gen() % 8];
        ASSERT_EQ(QRLGuid::Pack(QRLGuid::Unpack(t)), t);
    }
}

TEST(QRLGuid, UnpackLeniency) {
    // A wrong length gives the null GUID rather than an exception, even when every character is Z.
    EXPECT_TRUE(QRLGuid::IsNull(QRLGuid::Unpack(String(25, u'Z'))));
    EXPECT_TRUE(QRLGuid::IsNull(QRLGuid::Unpack(String(27, u'Z'))));
    EXPECT_TRUE(QRLGuid::IsNull(String(27, u'Z')));
    EXPECT_FALSE(QRLGuid::IsFull(String(25, u'Z')));
    const String digits = u"6789" + String(22, u'0');
    EXPECT_TRUE(QRLGuid::IsValidPackedGUID(digits));
    // Pack writes the values 6 to 9 as A to D, but Unpack also reads the digits 6 to 9 as those
    // values.
    EXPECT_EQ(QRLGuid::Unpack(digits), QRLGuid::Unpack(u"ABCD" + String(22, u'0')));
    const String lower = String(26, u'z');
    EXPECT_FALSE(QRLGuid::IsValidPackedGUID(lower));
    QRLGuid::Unpack(lower); // undefined bits, but no failure and no spill
    QRLGuid::Unpack(String(26, Char(0xFFFF)));
    QRLGuid::Unpack(String(26, Char(1)));
    EXPECT_FALSE(QRLGuid::IsValidPackedGUID(String(25, u'0')));
}

TEST(QRLGuid, BraceForm) {
    const TGUID g = QxGuid("{8F2A0C1E-0B7D-4D3A-9C55-1E2F3A4B5C6D}");
    EXPECT_EQ(QRLGuid::ToString(g), u"{8F2A0C1E-0B7D-4D3A-9C55-1E2F3A4B5C6D}");
    EXPECT_EQ(QRLGuid::ToGuid(u"{8f2a0c1e-0b7d-4d3a-9c55-1e2f3a4b5c6d}"), g);
    EXPECT_EQ(QRLGuid::UnpackEx(QRLGuid::ToString(g)), QRLGuid::UnpackEx(QRLGuid::Pack(g)));
    EXPECT_THROW(QRLGuid::ToGuid(u"8F2A0C1E-0B7D-4D3A-9C55-1E2F3A4B5C6D"), EConvertError);
    EXPECT_THROW(QRLGuid::UnpackEx(u"{nonsense}"), EConvertError);

    const String nullBrace = QRLGuid::ToString(TGUID{});
    EXPECT_TRUE(QRLGuid::IsValidGUID(nullBrace));
    EXPECT_FALSE(QRLGuid::IsValidGUID(nullBrace.substr(1, 36)));
    String extraHyphen = nullBrace;
    extraHyphen[1] = u'-';
    // The check lets a hyphen stand in a digit's place, but index 9, where a hyphen belongs, does
    // not accept a digit.
    EXPECT_TRUE(QRLGuid::IsValidGUID(extraHyphen));
    String missingHyphen = nullBrace;
    missingHyphen[9] = u'0';
    EXPECT_FALSE(QRLGuid::IsValidGUID(missingHyphen));
    String badDigit = nullBrace;
    badDigit[5] = u'g';
    EXPECT_FALSE(QRLGuid::IsValidGUID(badDigit));
}

TEST(QRLGuid, CreateNew) {
    const TGUID a = QRLGuid::CreateNew(), b = QRLGuid::CreateNew();
    EXPECT_FALSE(QRLGuid::Compare(a, b));
    EXPECT_FALSE(QRLGuid::IsNullOrFull(a));
    const String p = QRLGuid::CreateNewPacked();
    EXPECT_TRUE(QRLGuid::IsValidPackedGUID(p));
    EXPECT_NE(p, QRLGuid::CreateNewPacked());
}

} // namespace
