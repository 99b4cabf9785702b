/*
 * Pins down the byte array helpers and the hexadecimal conversions, mostly with small tables of
 * input and expected output. The array part covers slicing, joining, searching, replacing and the
 * copy into a variant, with out-of-range lengths and positions giving clamped or empty results.
 * The hexadecimal part goes both ways between bytes, texts, raw memory and numbers. There a failed
 * conversion raises an exception and must leave the destination as it was, which the tests check
 * by filling it beforehand.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>

#include "platform/rtl/Random.h"
#include "platform/rtl/Variants.h"
#include "system/iQRLBuffers.h"

namespace {

// Takes plain integers so the tables need no casts; a value above 255 would be cut to its low
// byte.
TBytes B(std::initializer_list<int> v) {
    TBytes r;
    for (int x : v) r.push_back(static_cast<Byte>(x));
    return r;
}

// Catches the conversion error alone; an exception of another type passes through and fails the
// test.
template <class F> String MessageOfInBuffers(F f) {
    try {
        f();
    } catch (const QRLBuffer::EHexadecimalConversion& e) {
        return e.Message();
    }
    return u"<no exception>";
}

} // namespace

TEST(QRLBytes, SlicesAreClamped) {
    const TBytes a = B({1, 2, 3, 4});
    struct Case {
        Int64 start, length;
        TBytes expected;
    };
    // A negative start moves to 0 and the length is kept: -5 with length 2 gives the first two
    // bytes. A length past the end is cut, so 1 with 100 gives three bytes, and a negative length
    // gives none.
    const Case cases[] = {
        {0, 4, a},         {1, 2, B({2, 3})},   {10, 1, {}},        {1, 100, B({2, 3, 4})},
        {-5, 2, B({1, 2})}, {2, -1, {}},        {4, 1, {}},         {3, 1, B({4})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QRLBytes::Copy(a, c.start, c.length), c.expected) << c.start << "," << c.length;
    EXPECT_EQ(QRLBytes::Left(a, 2), B({1, 2}));
    EXPECT_EQ(QRLBytes::Left(a, 9), a);
    EXPECT_EQ(QRLBytes::Right(a, 3), B({2, 3, 4}));
    EXPECT_EQ(QRLBytes::Right(a, 9), a);
    EXPECT_TRUE(QRLBytes::Right(a, 0).empty());
    // The extreme values guard the range arithmetic: start plus length would overflow at
    // INT64_MAX, and INT64_MIN has no positive counterpart.
    for (const Int64 far : {Int64(-1), INT64_MIN, INT64_MAX}) {
        EXPECT_EQ(QRLBytes::Right(a, far), far > 0 ? a : TBytes()) << far;
        EXPECT_EQ(QRLBytes::Copy(a, far, far), TBytes()) << far;
    }
    // the copy is independent
    TBytes c = QRLBytes::Copy(a);
    c[0] = 9;
    EXPECT_EQ(a[0], 1);
}

TEST(QRLBytes, CopyFromMemory) {
    const Byte raw[] = {7, 8, 9};
    EXPECT_EQ(QRLBytes::Copy(raw, 3), B({7, 8, 9}));
    EXPECT_TRUE(QRLBytes::Copy(raw, -3).empty());
    // A null pointer is accepted as long as no bytes are asked for; with length 1 it raises the
    // error below.
    EXPECT_TRUE(QRLBytes::Copy(nullptr, 0).empty());
    try {
        QRLBytes::Copy(nullptr, 1);
        FAIL();
    } catch (const QRLBytes::EQRLBytes& e) {
        EXPECT_EQ(e.Message(), u"Cannot copy nil data!");
        EXPECT_EQ(e.ClassName(), u"EQRLBytes");
    }
}

TEST(QRLBytes, LengthsConcatenationAndComparison) {
    TBytes a = B({1, 2});
    EXPECT_EQ(QRLBytes::Length(a), 2);
    const std::array<Byte, 3> fixed{1, 2, 3};
    EXPECT_EQ(QRLBytes::Length(fixed), 3);
    QRLBytes::SetLength(a, 4);
    // Growing keeps the old bytes and fills the new ones with zero.
    EXPECT_EQ(a, B({1, 2, 0, 0}));
    QRLBytes::SetLength(a, 1);
    EXPECT_EQ(a, B({1}));
    QRLBytes::SetLength(a, -1);
    EXPECT_TRUE(a.empty());

    EXPECT_EQ(QRLBytes::Add(B({1}), B({2, 3})), B({1, 2, 3}));
    EXPECT_EQ(QRLBytes::AdRange({B({1}), {}, B({2, 3}), B({4})}), B({1, 2, 3, 4}));
    EXPECT_TRUE(QRLBytes::AdRange({}).empty());

    // Compare answers whether the contents are equal, so true means equal, unlike the zero of
    // memcmp.
    EXPECT_TRUE(QRLBytes::Compare(TBytes(), TBytes{}));
    EXPECT_TRUE(QRLBytes::Compare(B({1, 2}), B({1, 2})));
    EXPECT_FALSE(QRLBytes::Compare(B({1, 2}), B({1, 2, 0})));
    EXPECT_FALSE(QRLBytes::Compare(B({1, 2}), B({1, 3})));
    EXPECT_TRUE(QRLBytes::Compare(B({1, 2, 3}), fixed));
    EXPECT_FALSE(QRLBytes::Compare(B({1, 2}), fixed));
    // A default span has no data pointer and still equals an empty array.
    EXPECT_TRUE(QRLBytes::Compare(TBytes(), QRLBytes::TByteSpan()));
}

TEST(QRLBytes, DupePosAndReplace) {
    EXPECT_EQ(QRLBytes::Dupe(B({1, 2}), 3), B({1, 2, 1, 2, 1, 2}));
    EXPECT_TRUE(QRLBytes::Dupe(B({1, 2}), 0).empty());
    EXPECT_TRUE(QRLBytes::Dupe(B({1, 2}), -2).empty());
    EXPECT_TRUE(QRLBytes::Dupe(TBytes(), 5).empty());

    // The pattern comes first, and the result counts from 0, with -1 for not found. The 2 at index
    // 1 begins a match that fails on the next byte, so the search has to go on from index 2.
    EXPECT_EQ(QRLBytes::Pos(B({2, 3}), B({1, 2, 2, 3})), 2);
    EXPECT_EQ(QRLBytes::Pos(B({1}), B({1, 2})), 0);
    EXPECT_EQ(QRLBytes::Pos(B({3}), B({1, 2, 3})), 2);
    EXPECT_EQ(QRLBytes::Pos(B({2, 4}), B({1, 2, 3})), -1);
    EXPECT_EQ(QRLBytes::Pos(B({1, 2, 3}), B({1, 2})), -1);
    // An empty pattern is not found, rather than found at 0.
    EXPECT_EQ(QRLBytes::Pos(TBytes(), B({1, 2})), -1);

    struct Case {
        TBytes source, from, to, expected;
    };
    // Matches are taken from left to right and the search goes on behind each one: in 1,1,1 the
    // first pair becomes 2 and the last 1 is left over. Replacements may be longer, shorter or
    // empty.
    const Case cases[] = {
        {B({1, 2, 3, 1, 2}), B({1, 2}), B({0xFF}), B({0xFF, 3, 0xFF})},
        {B({1, 2, 1, 2}), B({1, 2}), B({0xFF}), B({0xFF, 0xFF})},
        {B({1, 1, 1}), B({1, 1}), B({2}), B({2, 1})},           // no overlap
        {B({1, 2}), B({1}), B({1, 1}), B({1, 1, 2})},           // never searched again
        {B({5, 6}), B({7}), B({8}), B({5, 6})},
        {B({5}), B({5, 6}), B({8}), B({5})},
        {B({1, 2, 1}), B({1}), {}, B({2})},
        {B({1, 2}), {}, B({9}), B({1, 2})},                     // empty pattern: unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(QRLBytes::ReplaceBytes(c.source, c.from, c.to), c.expected);
}

TEST(QRLBytes, ReplacingManyOccurrencesTakesTimeInStepWithTheSize) {
    // every occurrence used to move the rest of the array: 400,000 of them took minutes
    TBytes source;
    for (int i = 0; i < 400000; ++i) source.insert(source.end(), {1, 2, 3});
    const auto start = std::chrono::steady_clock::now();
    const TBytes result = QRLBytes::ReplaceBytes(source, B({1}), B({9, 9}));
    // The limit is far above what a single pass needs, so a slow machine passes while quadratic
    // copying does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Each of the 400,000 groups grows from three bytes to four.
    ASSERT_EQ(result.size(), 1600000u);
    EXPECT_EQ(TBytes(result.end() - 4, result.end()), B({9, 9, 2, 3}));
}

TEST(QRLBytes, PointerAndRandomBytes) {
    EXPECT_TRUE(QRLBytes::PointerToBytes(nullptr).empty());
    const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x1122334455667788ull));
    // The bytes are the pointer's memory image, lowest byte first, so the expected eight hold on a
    // 64-bit little-endian platform.
    EXPECT_EQ(QRLBytes::PointerToBytes(p), B({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));

    // A fixed seed makes the drawn bytes the same on every run.
    SetRandSeed(12345);
    const TBytes r = QRLBytes::Random(5000);
    ASSERT_EQ(r.size(), 5000u);
    int seen[256] = {};
    for (Byte b : r) ++seen[b];
    // The values run from 0 to 254. With 5000 draws each is expected about 20 times, so a missing
    // 255 is no accident.
    EXPECT_EQ(seen[255], 0);
    EXPECT_GT(seen[254] + seen[0], 0); // the whole range below 255 is used
    EXPECT_TRUE(QRLBytes::Random(0).empty());
    EXPECT_TRUE(QRLBytes::Random(-1).empty());
}

TEST(QRLBuffer, BinToHexForms) {
    EXPECT_EQ(QRLBuffer::BinToHex(B({0x00, 0xAB, 0x0F})), u"00AB0F");
    EXPECT_EQ(QRLBuffer::BinToHex(TBytes()), u"");
    const Byte raw[] = {0xDE, 0xAD};
    EXPECT_EQ(QRLBuffer::BinToHex(raw, 2), u"DEAD");
    EXPECT_EQ(QRLBuffer::BinToHex(raw, 0), u"");
    // Two bytes per character, low byte first: U+0041 gives 4100 and U+010D gives 0D01.
    EXPECT_EQ(QRLBuffer::BinToHex(String(u"A\u010D")), u"41000D01"); // UTF-16 little-endian
    EXPECT_EQ(QRLBuffer::BinToHex(RawByteString("\x01\xff")), u"01FF");
    EXPECT_EQ(QRLBuffer::BinToHex(AnsiString("\x9a")), u"9A");
}

TEST(QRLBuffer, HexToBinIntoArraysAndTexts) {
    TBytes out;
    QRLBuffer::HexToBin(u"00ab0f", out);
    EXPECT_EQ(out, B({0x00, 0xAB, 0x0F}));
    QRLBuffer::HexToBin(u"00AB0F", out);
    EXPECT_EQ(out, B({0x00, 0xAB, 0x0F}));
    QRLBuffer::HexToBin(u"ABC", out); // the odd character is ignored
    EXPECT_EQ(out, B({0xAB}));
    QRLBuffer::HexToBin(u"", out);
    EXPECT_TRUE(out.empty());

    // a text survives the round trip, also with characters outside Latin-1
    const String text = u"Žluťoučký kůň";
    String back;
    QRLBuffer::HexToBin(QRLBuffer::BinToHex(text), back);
    EXPECT_EQ(back, text);

    RawByteString raw;
    QRLBuffer::HexToBin(RawByteString("41fF"), raw);
    EXPECT_EQ(raw, std::string("A\xff"));
    AnsiString ansi;
    QRLBuffer::HexToBin(AnsiString("4142"), ansi);
    EXPECT_EQ(ansi.Data, "AB");

    Byte mem[2] = {};
    // The last argument is the size of the destination in bytes, and it has to match the text
    // exactly.
    QRLBuffer::HexToBin(u"1a2B", mem, 2);
    EXPECT_EQ(mem[0], 0x1A);
    EXPECT_EQ(mem[1], 0x2B);
    QRLBuffer::HexToBin(RawByteString("ff00"), mem, 2);
    EXPECT_EQ(mem[0], 0xFF);
}

TEST(QRLBuffer, HexToBinFailures) {
    TBytes out = B({5});
    EXPECT_EQ(MessageOfInBuffers([&] { QRLBuffer::HexToBin(u"0G", out); }), u"Reťazec obsahuje neplatné hexadecimálne znaky.");
    EXPECT_EQ(out, B({5})); // the destination keeps its value after a failure
    Byte caller[3] = {0x11, 0x22, 0x33};
    // Both texts begin with valid digits, so writing pair by pair would already have changed the
    // first byte when the bad pair turns up.
    for (const String& text : {String(u"AABBZZ"), String(u"AAZZ33")}) {
        EXPECT_THROW(QRLBuffer::HexToBin(text, caller, 3), QRLBuffer::EHexadecimalConversion);
        EXPECT_EQ(TBytes(caller, caller + 3), B({0x11, 0x22, 0x33})) << ToUtf8(text); // the caller's memory too
    }
    // Blanks between digits are not skipped but refused.
    EXPECT_EQ(MessageOfInBuffers([&] { QRLBuffer::HexToBin(u"00 1", out); }),
              u"Reťazec obsahuje neplatné hexadecimálne znaky.");
    // a non-ASCII character that folds to a digit in some tables is still no digit
    EXPECT_EQ(MessageOfInBuffers([&] { QRLBuffer::HexToBin(u"\uFF10\uFF11", out); }),
              u"Reťazec obsahuje neplatné hexadecimálne znaky.");
    EXPECT_EQ(MessageOfInBuffers([&] { QRLBuffer::HexToBin(RawByteString("zz"), out.data(), 1); }),
              u"Reťazec obsahuje neplatné hexadecimálne znaky.");
    Byte mem[4];
    EXPECT_EQ(MessageOfInBuffers([&] { QRLBuffer::HexToBin(u"0011", mem, 3); }),
              u"Výstupný buffer nie je kompatibilný. Očakáva sa 2 bajtov, ale je 3.");
    // Five digits make two bytes, since the odd one is dropped before the size is compared.
    EXPECT_EQ(MessageOfInBuffers([&] { QRLBuffer::HexToBin(u"00112", mem, 1); }),
              u"Výstupný buffer nie je kompatibilný. Očakáva sa 2 bajtov, ale je 1.");
    try {
        QRLBuffer::HexToBin(u"0G", out);
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), u"EHexadecimalConversion");
    }
}

TEST(QRLBuffer, HexToNumber) {
    struct Case {
        const char16_t* text;
        Cardinal expected;
    };
    // The text lists the bytes from the lowest up: 78563412 gives 0x12345678, and 00010000 gives
    // 256. Missing higher bytes count as zero, and a lone digit makes no byte at all, hence 0.
    const Case cases[] = {{u"", 0}, {u"01", 1}, {u"0100", 1}, {u"00010000", 256}, {u"ffffffff", 0xFFFFFFFFu},
                          {u"78563412", 0x12345678u}, {u"7", 0}};
    for (const Case& c : cases) {
        // Starts at 99 so that the cases expecting 0 prove that a value was written.
        Cardinal v = 99;
        QRLBuffer::HexToBin(c.text, v);
        EXPECT_EQ(v, c.expected) << ToUtf8(c.text);
    }
    // Ten digits are five bytes, one more than a Cardinal holds. The length alone decides, and v
    // keeps its 7.
    Cardinal v = 7;
    EXPECT_EQ(MessageOfInBuffers([&] { QRLBuffer::HexToBin(u"0000000001", v); }),
              u"Zakódované číslo má väčší rozsah ako cardinal.");
    EXPECT_EQ(v, 7u);
}

TEST(QRLBytes, ToVariantIsAByteArrayFromZero) {
    TBytes all(256);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<Byte>(i);
    // Covers no bytes, one byte and every byte value.
    for (const TBytes& data : {TBytes{}, B({0x7F}), all}) {
        Variant v = QRLBytes::ToVariant(data);
        ASSERT_EQ(VarType(v), varArray | varByte);
        ASSERT_EQ(VarArrayDimCount(v), 1);
        EXPECT_EQ(VarArrayLowBound(v, 1), 0);
        // An empty array keeps the low bound 0 and so ends at -1.
        EXPECT_EQ(VarArrayHighBound(v, 1), static_cast<Integer>(data.size()) - 1);
        for (size_t i = 0; i < data.size(); ++i) {
            const Variant e = VarArrayGet(v, {static_cast<Integer>(i)});
            ASSERT_EQ(VarType(e), varByte);
            // Elements read back unsigned: 0xFF gives 255, not -1.
            ASSERT_EQ(e.AsInteger(), data[i]) << i;
        }
    }
    // the variant owns a copy
    TBytes src = B({1, 2});
    Variant v = QRLBytes::ToVariant(src);
    src[0] = 9;
    EXPECT_EQ(VarArrayGet(v, {0}).AsInteger(), 1);
}
