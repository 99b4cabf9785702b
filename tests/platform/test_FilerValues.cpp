/*
 * Pins down the bytes in which TWriter stores values and TReader expects them: a tag byte gives
 * the form, and any length or number behind it has its low byte first. Written captures what a
 * writer emits and ReadFrom feeds given bytes to a reader, so each direction is held against fixed
 * bytes and an error made in both cannot cancel out. Floats are written as 80-bit extended values,
 * so their conversion from and to Double has tests of its own. The last tests cover damaged input
 * and the position left behind.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/rtl/Filer.h"

namespace {

// The writer is flushed and destroyed before the bytes are taken, so nothing is left in its
// buffer.
TBytes Written(const std::function<void(TWriter&)>& write) {
    TBytesStream s;
    {
        TWriter w(&s, 4096);
        write(w);
        w.FlushBuffer();
    }
    return s.Bytes();
}

TBytes Ext(Double v) {
    uint8_t b[10];
    DoubleToExtended80(v, b);
    return TBytes(b, b + 10);
}

// The argument must hold exactly ten bytes: fewer would leave part of the array unset, and more
// would run past its end.
Double FromExt(const TBytes& b) {
    uint8_t a[10];
    std::copy(b.begin(), b.end(), a);
    return Extended80ToDouble(a);
}

// Builds an extended value by hand: eight bytes of significand, low byte first, then sixteen bits
// with the sign on top and the exponent biased by 16383 (0x3FFF). The leading 1 is stored, not
// implied as in a Double, so 1.0 is 0x8000000000000000 with 0x3FFF.
TBytes ExtBytes(uint64_t significand, uint16_t signExp) {
    TBytes b(10);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(significand >> (8 * i));
    b[8] = static_cast<uint8_t>(signExp);
    b[9] = static_cast<uint8_t>(signExp >> 8);
    return b;
}

// The result is returned by value because the stream and the reader end with the call.
template <class F> auto ReadFrom(const TBytes& bytes, F read) {
    TBytesStream s(bytes);
    TReader r(&s, 4096);
    return read(r);
}

} // namespace

TEST(FilerValues, IntegersTakeTheSmallestForm) {
    struct Case {
        Int64 value;
        TBytes bytes;
    };
    // Tags 0x02, 0x03, 0x04 and 0x13 are followed by 1, 2, 4 and 8 bytes of a signed number. The
    // cases sit on both sides of each limit. 61469 is 0xF01D, which fits 16 bits only without a
    // sign, so it takes the four-byte form 1D F0 00 00.
    const Case cases[] = {
        {0, {0x02, 0x00}},
        {127, {0x02, 0x7F}},
        {-128, {0x02, 0x80}},
        {128, {0x03, 0x80, 0x00}},
        {-129, {0x03, 0x7F, 0xFF}},
        {32767, {0x03, 0xFF, 0x7F}},
        {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
        {61469, {0x04, 0x1D, 0xF0, 0x00, 0x00}},
        {-2147483648LL, {0x04, 0x00, 0x00, 0x00, 0x80}},
        {2147483647LL, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
        {2147483648LL, {0x13, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
        {-2147483649LL, {0x13, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Written([&](TWriter& w) { w.WriteInteger(c.value); }), c.bytes);
        EXPECT_EQ(ReadFrom(c.bytes, [](TReader& r) { return r.ReadInt64(); }), c.value);
        // ReadFloat accepts the integer forms as well, so a whole number need not have been stored
        // as a float.
        EXPECT_DOUBLE_EQ(ReadFrom(c.bytes, [](TReader& r) { return r.ReadFloat(); }), static_cast<Double>(c.value));
        if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
            EXPECT_EQ(Written([&](TWriter& w) { w.WriteInteger(static_cast<Integer>(c.value)); }), c.bytes);
            EXPECT_EQ(ReadFrom(c.bytes, [](TReader& r) { return r.ReadInteger(); }), c.value);
        } else {
            // The eight-byte form does not fit an Integer and is an error, not a silent cut to 32
            // bits.
            EXPECT_THROW(ReadFrom(c.bytes, [](TReader& r) { return r.ReadInteger(); }), EReadError);
        }
    }
    // a wider form than needed reads as the same value
    EXPECT_EQ(ReadFrom({0x04, 0x05, 0x00, 0x00, 0x00}, [](TReader& r) { return r.ReadInteger(); }), 5);
}

TEST(FilerValues, StringFormIsChosenByContent) {
    const String c = u"\u010D"; // c with caron: one UTF-16 unit, two UTF-8 bytes
    struct Case {
        String text;
        TBytes bytes;
    };
    // ASCII text of up to 255 characters takes tag 0x06 with a one-byte length. Other text takes
    // the smaller of UTF-16 (0x12) and UTF-8 (0x14): the lone caron letter needs two bytes either
    // way and goes as UTF-16, while with an a before it UTF-8 needs three bytes against four. The
    // length counts units for 0x12 and bytes for 0x14.
    const Case cases[] = {
        {u"", {0x12, 0x00, 0x00, 0x00, 0x00}},
        {u"abc", {0x06, 0x03, 'a', 'b', 'c'}},
        {c, {0x12, 0x01, 0x00, 0x00, 0x00, 0x0D, 0x01}},
        {u"a" + c, {0x14, 0x03, 0x00, 0x00, 0x00, 'a', 0xC4, 0x8D}},
        // an unpaired surrogate cannot be written as UTF-8 and goes as UTF-16 with nothing lost
        {u"ab\xD800", {0x12, 0x03, 0x00, 0x00, 0x00, 'a', 0x00, 'b', 0x00, 0x00, 0xD8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(ToUtf8(k.text));
        EXPECT_EQ(Written([&](TWriter& w) { w.WriteString(k.text); }), k.bytes);
        EXPECT_EQ(ReadFrom(k.bytes, [](TReader& r) { return r.ReadString(); }), k.text);
    }
    const String ascii255(255, u'x'), ascii300(300, u'y');
    const TBytes b255 = Written([&](TWriter& w) { w.WriteString(ascii255); });
    // 255 is the longest text a one-byte length can describe: tag, length and 255 characters make
    // 257 bytes.
    EXPECT_EQ(b255.size(), 257u);
    EXPECT_EQ(b255[0], 0x06);
    const TBytes b300 = Written([&](TWriter& w) { w.WriteString(ascii300); });
    // One character more than 255 already calls for tag 0x0C with a four-byte length; here 1 + 4 +
    // 300 bytes, with 300 stored as 2C 01 00 00.
    ASSERT_EQ(b300.size(), 305u);
    EXPECT_EQ(TBytes(b300.begin(), b300.begin() + 5), (TBytes{0x0C, 0x2C, 0x01, 0x00, 0x00}));
    EXPECT_EQ(ReadFrom(b300, [](TReader& r) { return r.ReadString(); }), ascii300);
    // short strings are read in the ANSI code page (1250): 0xE8 is c with caron
    EXPECT_EQ(ReadFrom({0x06, 0x01, 0xE8}, [](TReader& r) { return r.ReadString(); }), c);
    EXPECT_EQ(ReadFrom({0x0C, 0x01, 0x00, 0x00, 0x00, 0xE8}, [](TReader& r) { return r.ReadString(); }), c);
}

TEST(FilerValues, BooleansFloatsAndLists) {
    EXPECT_EQ(Written([](TWriter& w) {
                  w.WriteListBegin();
                  w.WriteBoolean(true);
                  w.WriteBoolean(false);
                  w.WriteListEnd();
              }),
              (TBytes{0x01, 0x09, 0x08, 0x00}));
    TBytesStream s(TBytes{0x01, 0x09, 0x08, 0x00});
    TReader r(&s, 4096);
    r.ReadListBegin();
    // EndOfList only looks at the next byte. The closing 0x00 stays in place, so ReadListEnd must
    // still be called to pass it.
    EXPECT_FALSE(r.EndOfList());
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_TRUE(r.EndOfList());
    r.ReadListEnd();

    TBytes one = {0x05};
    const TBytes e = Ext(1.0);
    one.insert(one.end(), e.begin(), e.end());
    EXPECT_EQ(Written([](TWriter& w) { w.WriteFloat(1.0); }), one);
    EXPECT_EQ(e, ExtBytes(0x8000000000000000ULL, 0x3FFF));
    // vaDouble is read, never written
    EXPECT_EQ(ReadFrom({0x15, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, [](TReader& r) { return r.ReadFloat(); }), 1.5);
}

TEST(FilerValues, ExtendedConversionIsExactBothWays) {
    const Double values[] = {0.0,
                             -0.0,
                             1.0,
                             -2.5,
                             0.1,
                             1.0 / 3.0,
                             123456789.123456789,
                             std::numeric_limits<Double>::max(),
                             std::numeric_limits<Double>::min(),
                             std::numeric_limits<Double>::denorm_min(),
                             std::numeric_limits<Double>::denorm_min() * 12345,
                             std::numeric_limits<Double>::infinity(),
                             -std::numeric_limits<Double>::infinity()};
    for (Double v : values) {
        SCOPED_TRACE(v);
        const Double back = FromExt(Ext(v));
        // The bits are compared because -0.0 equals 0.0 as a number, and a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(v));
    }
    // NaN is unequal even to itself, so only its kind is checked.
    EXPECT_TRUE(std::isnan(FromExt(Ext(std::numeric_limits<Double>::quiet_NaN()))));
    // the smallest subnormal double is 2^-1074: exponent -1074 + 16383 = 15309, integer bit only
    EXPECT_EQ(Ext(std::numeric_limits<Double>::denorm_min()), ExtBytes(0x8000000000000000ULL, 15309));
    // The sign bit 0x8000 and the exponent 1 + 0x3FFF = 0x4000 together give 0xC000.
    EXPECT_EQ(Ext(-2.0), ExtBytes(0x8000000000000000ULL, 0xC000));
}

TEST(FilerValues, ExtendedOutsideDoubleRoundsToNearestEven) {
    // Only the leading bit is set, which is 1.0 at exponent 0x3FFF. A Double keeps 53 of the 64
    // significand bits, so the low 11 are rounded away: bit 10 is worth 2^-53, exactly half of the
    // last place kept.
    const uint64_t one = 0x8000000000000000ULL;
    // 1 + 2^-53 is halfway between 1 and the next double: ties go to the even 1
    EXPECT_EQ(FromExt(ExtBytes(one | (1ULL << 10), 0x3FFF)), 1.0);
    // 1 + 3*2^-53 is halfway between 1+2^-52 (odd) and 1+2^-51 (even): goes up
    EXPECT_EQ(FromExt(ExtBytes(one | (3ULL << 10), 0x3FFF)), 1.0 + std::ldexp(1.0, -51));
    // just above half rounds up
    EXPECT_EQ(FromExt(ExtBytes(one | (1ULL << 10) | 1, 0x3FFF)), 1.0 + std::ldexp(1.0, -52));
    // all ones below 2 round up to 2 (carry into the exponent)
    EXPECT_EQ(FromExt(ExtBytes(~0ULL, 0x3FFF)), 2.0);
    // too large for a double: infinity with the sign kept
    EXPECT_EQ(FromExt(ExtBytes(one, 0x3FFF + 1024)), std::numeric_limits<Double>::infinity());
    // The exponent is still the largest a Double has, but rounding the ones up carries to 2^1024,
    // which is past its range.
    EXPECT_EQ(FromExt(ExtBytes(~0ULL, 0x3FFF + 1023)), std::numeric_limits<Double>::infinity());
    EXPECT_EQ(FromExt(ExtBytes(one, 0x8000 | (0x3FFF + 2000))), -std::numeric_limits<Double>::infinity());
    // below the subnormal range: half of the smallest subnormal ties to 0, a little more gives it
    EXPECT_EQ(FromExt(ExtBytes(one, 15308)), 0.0);
    // Exponent 15308 means 2^-1075, half the smallest subnormal. The lowest significand bit breaks
    // the tie, so the value must not be dropped before rounding has looked at it.
    EXPECT_EQ(FromExt(ExtBytes(one | 1, 15308)), std::numeric_limits<Double>::denorm_min());
    EXPECT_EQ(FromExt(ExtBytes(one, 100)), 0.0);
    // A value too small for a Double becomes zero but keeps its sign, which a comparison with 0.0
    // would not show.
    EXPECT_TRUE(std::signbit(FromExt(ExtBytes(one, 0x8000 | 100))));
    // 1.5 times the smallest subnormal ties to the even 2 units
    EXPECT_EQ(FromExt(ExtBytes(one | (one >> 1), 15309)), 2 * std::numeric_limits<Double>::denorm_min());
    // an unnormal (integer bit clear) reads as its plain value: 0.5 * 2^1 = 1
    EXPECT_EQ(FromExt(ExtBytes(one >> 1, 0x3FFF + 1)), 1.0);
    // extended denormals are far below the double range
    EXPECT_EQ(FromExt(ExtBytes(1, 0)), 0.0);
}

TEST(FilerValues, MalformedValuesRaiseReadErrors) {
    // Returns the message because both kinds of failure share EReadError: a tag or length that
    // makes no sense, and data that ends too early.
    auto invalid = [](const TBytes& bytes, const std::function<void(TReader&)>& read) {
        TBytesStream s(bytes);
        TReader r(&s, 4096);
        try {
            read(r);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            return e.Message();
        }
        return String();
    };
    const String badValue = u"Invalid property value", readError = u"Stream read error";
    // wrong tags
    EXPECT_EQ(invalid({0x06, 0x00}, [](TReader& r) { r.ReadInteger(); }), badValue);
    // The form decides, not the value: the stored 1 would fit an Integer, yet the eight-byte tag
    // is refused.
    EXPECT_EQ(invalid({0x13, 1, 0, 0, 0, 0, 0, 0, 0}, [](TReader& r) { r.ReadInteger(); }), badValue);
    EXPECT_EQ(invalid({0x02, 0x01}, [](TReader& r) { r.ReadString(); }), badValue);
    EXPECT_EQ(invalid({0x07, 0x00}, [](TReader& r) { r.ReadString(); }), badValue);
    EXPECT_EQ(invalid({0x02, 0x01}, [](TReader& r) { r.ReadBoolean(); }), badValue);
    EXPECT_EQ(invalid({0x10, 0, 0, 0, 0}, [](TReader& r) { r.ReadFloat(); }), badValue);
    EXPECT_EQ(invalid({0x09}, [](TReader& r) { r.ReadListBegin(); }), badValue);
    EXPECT_EQ(invalid({0x01}, [](TReader& r) { r.ReadListEnd(); }), badValue);
    // a negative length is no length
    EXPECT_EQ(invalid({0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, [](TReader& r) { r.ReadString(); }), badValue);
    // truncated values and huge lengths with nothing behind them
    EXPECT_EQ(invalid({}, [](TReader& r) { r.ReadInteger(); }), readError);
    EXPECT_EQ(invalid({0x03, 0x01}, [](TReader& r) { r.ReadInteger(); }), readError);
    EXPECT_EQ(invalid({0x13, 1, 2, 3}, [](TReader& r) { r.ReadInt64(); }), readError);
    EXPECT_EQ(invalid({0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9}, [](TReader& r) { r.ReadFloat(); }), readError);
    EXPECT_EQ(invalid({0x06, 0x05, 'a'}, [](TReader& r) { r.ReadString(); }), readError);
    // The length claims 0x7FFFFFFF units, almost 4 GB of UTF-16 and more than a signed 32-bit byte
    // count can hold, with one byte behind it. The result must be a read error and not a failed
    // allocation, which would escape the handler above.
    EXPECT_EQ(invalid({0x12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, [](TReader& r) { r.ReadString(); }), readError);
    EXPECT_EQ(invalid({0x14, 0xFF, 0xFF, 0xFF, 0x7F}, [](TReader& r) { r.ReadString(); }), readError);
    EXPECT_EQ(invalid({0x0C, 0x00, 0x00, 0x00, 0x40, 'a', 'b'}, [](TReader& r) { r.ReadString(); }), readError);
    // a damaged UTF-8 text reads with replacement characters instead of failing
    EXPECT_EQ(ReadFrom({0x14, 0x02, 0x00, 0x00, 0x00, 0xC4, 'a'}, [](TReader& r) { return r.ReadString(); }),
              u"\uFFFDa");
}

TEST(FilerValues, NextValueLeavesTheTagAndPositionFollowsTheValues) {
    TBytesStream s(TBytes{0x02, 0x07, 0x09, 0xAA});
    {
        TReader r(&s, 4096);
        EXPECT_EQ(r.NextValue(), vaInt8);
        // Asking twice gives the same tag, and ReadInteger still finds it, so a caller can choose
        // the right read method first.
        EXPECT_EQ(r.NextValue(), vaInt8);
        EXPECT_EQ(r.ReadInteger(), 7);
        EXPECT_TRUE(r.ReadBoolean());
        // The position counts the three bytes used by the values, although the fourth is already
        // in the buffer.
        EXPECT_EQ(r.Position(), 3);
    }
    // Once the reader is gone the stream stands at 0xAA, so other code can carry on from there.
    EXPECT_EQ(s.Position(), 3);
}
