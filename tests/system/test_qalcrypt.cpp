/*
 * Checks digests, CRC-32, the byte cipher and password scrambling against fixed values and against
 * each other. Text enters as raw bytes through Ascii, and digests are compared as uppercase hex
 * through Hex, so a wrong byte shows up readably. Where no fixed value exists, one entry point is
 * compared with another: string and stream hashing with byte hashing, decryption with its own
 * input. Only the password test needs set-up, which its fixture does.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/Classes.h"
#include "runtime/iQRLEncodings.h"
#include "system/iQALCrypt.h"
#include "system/iQRLBuffers.h"

namespace {

// The length comes from strlen, so the terminator is left out, "" gives an empty array, and data
// with a zero byte inside must be built another way.
TBytes Ascii(const char* s) { return TBytes(s, s + std::strlen(s)); }
String Hex(const TBytes& b) { return QRLBuffer::BinToHex(b); }

} // namespace

TEST(QALShaHash, KnownVectors) {
    struct Case {
        TShaHashAlgoritm algo;
        const char* input;
        const char16_t* hex;
    };
    const Case cases[] = {
        {aSHA1, "abc", u"A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {aSHA256, "abc", u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {aSHA384, "abc",
         u"CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7"},
        {aSHA512, "abc",
         u"DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD"
         u"454D4423643CE80E2A9AC94FA54CA49F"},
        {aMD5, "abc", u"900150983CD24FB0D6963F7D28E17F72"},
        {aMD5, "", u"D41D8CD98F00B204E9800998ECF8427E"},
        {aSHA3_224, "abc", u"E642824C3F8CF24AD09234EE7D3C766FC9A3A5168D0C94AD73B46FDF"},
        {aSHA3_256, "abc", u"3A985DA74FE225B2045C172D6BD390BD855F086E3E9D525B46BFE24511431532"},
        {aSHA3_384, "abc",
         u"EC01498288516FC926459F58E2C6AD8DF9B473CB0FC08C2596DA7CF0E49BE4B298D88CEA927AC7F539F1EDF228376D25"},
        {aSHA3_512, "abc",
         u"B751850B1A57168A5693CD924B6B096E08F621827444F70D884F5D0240D2712E10E116E9192AF3C91A7EC57647E3934057"
         u"340B4CF408D5A56592F8274EEC53F0"},
    };
    // The printed ordinal tells which row failed, as several rows share the input "abc".
    for (const Case& c : cases) EXPECT_EQ(Hex(QALShaHash::HashOfBytes(Ascii(c.input), c.algo)), c.hex) << c.algo;
}

TEST(QALShaHash, StringsAreHashedInCodePage1250) {
    struct Case {
        const char16_t* text;
        TBytes bytes;
    };
    // Each letter becomes one byte, such as ž 0x9E and č 0xE8, so 13 characters give 13 bytes.
    // Hashing UTF-8 or UTF-16 instead would change the third digest.
    const Case cases[] = {
        {u"abc", Ascii("abc")},
        {u"", TBytes()},
        {u"žluťoučký kůň", TBytes{0x9E, 0x6C, 0x75, 0x9D, 0x6F, 0x75, 0xE8, 0x6B, 0xFD, 0x20, 0x6B, 0xF9, 0xF2}},
        // a character the code page lacks is hashed as the code page converts it
        {u"\u4E00", Ascii("?")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QALShaHash::HashOfString(c.text, aSHA1), QALShaHash::HashOfBytes(c.bytes, aSHA1)) << ToUtf8(Hex(c.bytes));
    EXPECT_EQ(Hex(QALShaHash::HashOfString(u"abc", aSHA256)),
              u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // The result is the raw digest, not hex: 128 bits give 16 bytes, 224 bits give 28.
    EXPECT_EQ(QALShaHash::HashOfString(u"x", aMD5).size(), 16u);
    EXPECT_EQ(QALShaHash::HashOfString(u"x", aSHA3_224).size(), 28u);
}

TEST(QALShaHash, HmacIsRefusedWithItsOrdinal) {
    // The number in the message is the enum ordinal, so inserting an algorithm before these two
    // changes the expected texts.
    for (auto [algo, text] : {std::pair{aHMAC_SHA256, u"Nepodporovaný algoritmus(9)"},
                              std::pair{aHMAC_SHA512, u"Nepodporovaný algoritmus(10)"}}) {
        try {
            QALShaHash::HashOfBytes(Ascii("a"), algo);
            // Unlike FAIL, this does not leave the test, so the second algorithm is still tried.
            ADD_FAILURE();
        } catch (const EQALShaHash& e) {
            EXPECT_EQ(e.Message(), text);
        }
    }
}

TEST(QALShaHash, StreamIsHashedWholeFromItsStart) {
    // Covers an empty stream, a short one, exactly 64 KiB, and 131079 bytes, which leaves a tail
    // of 7 after two 64 KiB blocks.
    for (size_t size : {size_t(0), size_t(1000), size_t(65536), size_t(65536 * 2 + 7)}) {
        TBytes data(size);
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<Byte>(i * 31 + 7);
        TBytesStream s(data);
        // Starting in the middle, at 500 for 1000 bytes, proves that hashing rewinds first.
        // Afterwards the position is at the end, not back here.
        s.SetPosition(static_cast<Int64>(size / 2));
        EXPECT_EQ(QALShaHash::HashOfStream(&s, aSHA256), QALShaHash::HashOfBytes(data, aSHA256)) << size;
        EXPECT_EQ(s.Position(), static_cast<Int64>(size));
    }
}

TEST(QALShaHash, DigestObjectHashesInPieces) {
    auto h = QALShaHash::CreateHashObject(aSHA1);
    // Initialize comes first and Finalize last; between them the split of the input, here 1 + 2
    // bytes, must not affect the digest.
    h->Initialize();
    h->Hash("a", 1);
    h->Hash("bc", 2);
    EXPECT_EQ(Hex(h->Finalize()), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(QALCRC32, CheckValuesAndChaining) {
    const TBytes nine = Ascii("123456789");
    EXPECT_EQ(QALCRC32::Calc(nine), 0xCBF43926u);
    EXPECT_EQ(QALCRC32::Calc(nine.data(), 9), 0xCBF43926u);
    // CalcEx returns the bare register without the final inversion: 0x340BC6D9 ^ 0xFFFFFFFF =
    // 0xCBF43926. That is what lets its result be the start value for the next block.
    EXPECT_EQ(QALCRC32::CalcEx(nine.data(), 9, 0xFFFFFFFFu), 0x340BC6D9u);
    // Two chained blocks give the one-block register.
    const Cardinal r = QALCRC32::CalcEx(nine.data() + 4, 5, QALCRC32::CalcEx(nine.data(), 4, 0xFFFFFFFFu));
    EXPECT_EQ(r ^ 0xFFFFFFFFu, 0xCBF43926u);
    // Takes the same start value as CalcEx but inverts the result itself, so its result must not
    // be inverted again.
    EXPECT_EQ(QALCRC32::CalcSameAsPHP(nine.data(), 9, 0xFFFFFFFFu), 0xCBF43926u);
    // A string is summed over its UTF-16 units, low byte first and without a terminator: "A" is 41
    // 00.
    const Byte a[2] = {0x41, 0x00};
    EXPECT_EQ(QALCRC32::Calc(String(u"A")), QALCRC32::Calc(a, 2));
    // With no input the start value is only inverted, 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
    EXPECT_EQ(QALCRC32::Calc(TBytes()), 0u);
}

TEST(QALCRC32, SameAsPhpTakesAtMost32KiB) {
    // One byte over the limit, so the same buffer serves both the last accepted length, 32768, and
    // the first refused one.
    TBytes big(32769);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<Byte>(i);
    EXPECT_EQ(QALCRC32::CalcSameAsPHP(big.data(), 32768, 0xFFFFFFFFu), QALCRC32::Calc(big.data(), 32768));
    EXPECT_THROW(QALCRC32::CalcSameAsPHP(big.data(), 32769, 0xFFFFFFFFu), ERangeError);
}

TEST(QALCrypt, RoundTripsAndLengths) {
    EXPECT_EQ(QALCrypt::Encrypt({}).size(), 1u);
    EXPECT_TRUE(QALCrypt::Decrypt(QALCrypt::Encrypt({})).empty());
    EXPECT_TRUE(QALCrypt::Decrypt({}).empty());
    // The zeros inside and at the end must survive, so the length may not be found by looking for
    // a terminator.
    for (const TBytes& x : {Ascii("a"), Ascii("heslo123"), TBytes(300, 0xFF), TBytes{0, 1, 2, 0}}) {
        const TBytes c = QALCrypt::Encrypt(x);
        EXPECT_EQ(c.size(), x.size() + 1);
        EXPECT_EQ(QALCrypt::Decrypt(c), x);
    }
}

class QALPassword_ : public ::testing::Test {
protected:
    void SetUp() override { InitializeQRLEncodings(); }
};

TEST_F(QALPassword_, ScrambleUnscrambleVerify) {
    const String empty = QALPassword::Scramble(u"");
    EXPECT_EQ(empty.size(), 10u);
    EXPECT_EQ(QALPassword::Unscramble(empty), u"");
    for (const String& pwd : {String(u"Tajné-heslo"), String(u"x"), String(u"žltý kôň")}) {
        const String s = QALPassword::Scramble(pwd);
        // Two hex digits per byte, one byte per character and five extra bytes: "x" gives 2 * (1 +
        // 5) = 12, the empty password 10.
        EXPECT_EQ(s.size(), 2 * (pwd.size() + 5));
        for (Char c : s) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
        EXPECT_EQ(QALPassword::Unscramble(s), pwd);
    }
    // Scrambles differ from call to call (a random byte in front) but verify as the same password.
    String a, b;
    // Both strings start empty and equal, so the loop runs at least once. One matching pair can be
    // chance with a single random byte, hence up to 20 tries.
    for (int i = 0; i < 20 && a == b; ++i) {
        a = QALPassword::Scramble(u"Secret");
        b = QALPassword::Scramble(u"Secret");
    }
    EXPECT_NE(a, b);
    EXPECT_TRUE(QALPassword::Verify(a, b));
    EXPECT_FALSE(QALPassword::Verify(a, QALPassword::Scramble(u"secret")));
    // Ten hex digits have the length of a scrambled empty password but not its content; that
    // yields an empty string, not an exception.
    EXPECT_EQ(QALPassword::Unscramble(u"0123456789"), u"");
    EXPECT_EQ(QALPassword::Unscramble(u""), u"");
}
