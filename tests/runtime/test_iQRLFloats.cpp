/*
 * Checks the QRLFloat helpers for comparing, rounding, dividing, splitting and formatting doubles
 * at a chosen decimal precision. Most tests are tables of input and expected result, run in a loop
 * with a trace that names the failing row. Text results depend on the decimal separator of the
 * current locale, so the fixture pins a Slovak one, and the tests outside it pin their own where
 * separators matter. The caption test fills and clears its global table itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EnvPins.h"
#include "runtime/iQRLFloats.h"

namespace {

class QRLFloatTest : public ::testing::Test {
protected:
    // A member rather than a local, so the pin covers the whole test body. Under this locale the
    // decimal separator is a comma.
    UserLocalePin fLocale{"sk_SK"};
};

// Expected is the sign of the comparison: -1, 0 or 1. A negative precision counts places to the
// left of the decimal point, so -1 compares tens.
struct TCompareCase {
    double A, B;
    Integer P, Expected;
};

struct TRoundCase {
    double Value;
    TQxRoundTypes Type;
    Integer P;
    double Expected;
};

// Like TRoundCase, but rounding goes to multiples of Factor instead of a number of decimal places.
struct TFactorCase {
    double Value;
    TQxRoundTypes Type;
    double Factor, Expected;
};

} // namespace

TEST_F(QRLFloatTest, CompareAtDecimalPlaces) {
    // Each operand is rounded by itself, not their difference: -0.004 and 0.004 are 0.008 apart,
    // yet both round to zero at two places and compare as equal. At tens, 1234 becomes 1230 and
    // 1246 becomes 1250, which gives -1.
    const TCompareCase cases[] = {
        {0.1 + 0.2, 0.3, 2, 0},
        {1.004, 1.0, 2, 0},
        {1.006, 1.0, 2, 1},
        {1.0, 1.006, 2, -1},
        {1.005, 1.0, 2, 1},     // the tie rounds up although its double is below 1.005
        {1.0049, 1.0, 2, 0},
        {-1.006, -1.0, 2, -1},  // negatives are mirrored
        {-1.004, -1.0, 2, 0},
        {-0.004, 0.004, 2, 0},
        {1231.0, 1234.0, -1, 0}, // tens
        {1234.0, 1246.0, -1, -1},
        {0.1234561, 0.1234564, 6, 0},
        {0.1234561, 0.1234566, 6, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.A << " vs " << c.B << " at " << c.P);
        EXPECT_EQ(QRLFloat::Compare(c.A, c.B, c.P), c.Expected);
        // The five predicates are checked against the same expected sign, so none of them may
        // disagree with Compare, ties and negatives included.
        EXPECT_EQ(QRLFloat::Equal(c.A, c.B, c.P), c.Expected == 0);
        EXPECT_EQ(QRLFloat::GreaterThan(c.A, c.B, c.P), c.Expected > 0);
        EXPECT_EQ(QRLFloat::GreaterOrEqual(c.A, c.B, c.P), c.Expected >= 0);
        EXPECT_EQ(QRLFloat::LessThan(c.A, c.B, c.P), c.Expected < 0);
        EXPECT_EQ(QRLFloat::LessOrEqual(c.A, c.B, c.P), c.Expected <= 0);
    }
}

TEST_F(QRLFloatTest, FixedPrecisionVariantsUseTheirSuffix) {
    // The digit in the name is the precision: the excess of 0.001 disappears at two places and
    // counts at three.
    EXPECT_TRUE(QRLFloat::Equal2(1.001, 1.0));
    EXPECT_FALSE(QRLFloat::Equal3(1.001, 1.0));
    EXPECT_EQ(QRLFloat::Compare4(1.00004, 1.0), 0);
    EXPECT_EQ(QRLFloat::Compare5(1.00004, 1.0), 1);
    EXPECT_TRUE(QRLFloat::IsZero5(0.000004));
    EXPECT_FALSE(QRLFloat::IsZero6(0.000004));
    EXPECT_TRUE(QRLFloat::GreaterOrEqual6(0.9999999, 1.0));
    EXPECT_TRUE(QRLFloat::LessThan2(0.98, 0.99));
    // Equal at three places, so the second argument is returned, and it comes back unrounded. Min4
    // below sees two different values at its four places.
    EXPECT_DOUBLE_EQ(QRLFloat::Max3(1.0001, 1.0002), 1.0002);
    EXPECT_DOUBLE_EQ(QRLFloat::Min4(1.0001, 1.0002), 1.0001);
    // The quotient is rounded to the same precision as the zero test on the divisor, so 1/3 gives
    // 0.33.
    EXPECT_DOUBLE_EQ(QRLFloat::DivideDef2(1, 3, -1), 0.33);
    EXPECT_TRUE(QRLFloat::Between6(1.0, 1.0000001, 2.0));
}

TEST_F(QRLFloatTest, MaxMinAndBetween) {
    EXPECT_DOUBLE_EQ(QRLFloat::Max(1.001, 1.002, 2), 1.002); // equal at two places: the second wins
    EXPECT_DOUBLE_EQ(QRLFloat::Max(1.002, 1.001, 2), 1.001);
    EXPECT_DOUBLE_EQ(QRLFloat::Min(1.002, 1.001, 2), 1.001);
    EXPECT_DOUBLE_EQ(QRLFloat::Max(2.0, 1.0, 2), 2.0);
    EXPECT_DOUBLE_EQ(QRLFloat::Min(2.0, 1.0, 2), 1.0);

    // The arguments are low bound, value, high bound. Here 0.996 rounds to 1.00 and so counts as
    // inside, while 2.006 below rounds to 2.01 and is outside.
    EXPECT_TRUE(QRLFloat::Between(1.0, 0.996, 2.0, 2)); // equal to the low end at two places
    EXPECT_TRUE(QRLFloat::Between(1.0, 2.004, 2.0, 2));
    EXPECT_FALSE(QRLFloat::Between(1.0, 2.006, 2.0, 2));
    EXPECT_TRUE(QRLFloat::Between(1.001, 1.0, 1.0, 2)); // bounds equal at two places are in order
    // Bounds in the wrong order are a caller error and raise an assertion instead of returning
    // false.
    EXPECT_THROW(QRLFloat::Between(2.0, 1.5, 1.0, 2), EAssertionFailed);
}

TEST_F(QRLFloatTest, RoundByKindAndPrecision) {
    // ctUp and ctDown ignore a remainder too small to be more than binary noise: 1.0000000001 at
    // two places is 100.00000001 steps and stays at 100 rather than going up to 101.
    // ctArithmeticSK lifts a nonzero amount below one step to a full step, so 0.003 gives 0.01,
    // but zero stays zero.
    const TRoundCase cases[] = {
        {2.5, ctArithmetic, 0, 3},
        {-2.5, ctArithmetic, 0, -3},
        {2.4999, ctArithmetic, 0, 2},
        {2.675, ctArithmetic, 2, 2.68},   // the double is just below 2.675
        {-2.675, ctArithmetic, 2, -2.68},
        {1.0049999, ctArithmetic, 2, 1.0},
        {1.231, ctUp, 2, 1.24},
        {-1.231, ctUp, 2, -1.24},          // away from zero, as the absolute value is rounded
        {1.0000000001, ctUp, 2, 1.0},
        {1.23, ctUp, 2, 1.23},
        {1.239, ctDown, 2, 1.23},
        {-1.239, ctDown, 2, -1.23},
        {1.2399999999, ctDown, 2, 1.24},   // within the threshold of the next step
        {0.003, ctArithmeticSK, 2, 0.01},  // below one step: one step
        {-0.003, ctArithmeticSK, 2, -0.01},
        {0.013, ctArithmeticSK, 2, 0.01},  // one step or more: arithmetic
        {0.015, ctArithmeticSK, 2, 0.02},
        {0.0, ctArithmeticSK, 2, 0.0},
        {1234.0, ctArithmetic, -1, 1230},
        {1235.0, ctArithmetic, -1, 1240},
        {1231.0, ctUp, -2, 1300},
        {123456.789, ctArithmetic, 2, 123456.79},
        {7.123456789, ctNone, 2, 7.123456789},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Value << " kind " << int(c.Type) << " at " << c.P);
        // Rounded values such as 2.68 have no exact double, hence the tolerance.
        EXPECT_NEAR(QRLFloat::Round(c.Value, c.Type, c.P), c.Expected, 1e-9);
    }
    EXPECT_NEAR(QRLFloat::RoundArithmetic(2.345, 2), 2.35, 1e-12);
    EXPECT_NEAR(QRLFloat::RoundUp(2.341, 2), 2.35, 1e-12);
    EXPECT_NEAR(QRLFloat::RoundDown(2.349, 2), 2.34, 1e-12);
    EXPECT_THROW(QRLFloat::Round(1.0, ctArithmetic, 200), EAssertionFailed);
    EXPECT_THROW(QRLFloat::Round(std::nan(""), ctArithmetic, 2), EInvalidOp);
}

TEST_F(QRLFloatTest, RoundByValueSteps) {
    // The value is counted in steps: 12.37 / 0.05 is 247.4, so arithmetic rounding takes 247
    // steps, or 12.35, and ctUp takes 248, or 12.40. With ctArithmeticSK, 3 is less than one step
    // of 10 and becomes 10.
    const TFactorCase cases[] = {
        {12.37, ctArithmetic, 0.05, 12.35},
        {12.38, ctArithmetic, 0.05, 12.40},
        {12.37, ctUp, 0.05, 12.40},
        {12.37, ctDown, 0.05, 12.35},
        {-12.37, ctUp, 0.05, -12.40},
        {1234, ctArithmetic, 10, 1230},
        {1235, ctArithmetic, 10, 1240},
        {1231, ctUp, 10, 1240},
        {3, ctArithmeticSK, 10, 10},
        {12.37, ctNone, 0.05, 12.37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Value << " kind " << int(c.Type) << " by " << c.Factor);
        EXPECT_NEAR(QRLFloat::RoundByValue(c.Value, c.Type, c.Factor), c.Expected, 1e-9);
    }
    // A factor of zero means no rounding for every kind, and the value must come back bit for bit,
    // so the comparison is exact.
    for (TQxRoundTypes t : {ctNone, ctArithmetic, ctUp, ctDown, ctArithmeticSK})
        EXPECT_EQ(QRLFloat::RoundByValue(1.23456789, t, 0), 1.23456789);
}

TEST_F(QRLFloatTest, RoundToIntGoesToTheEvenNeighbour) {
    // Ties go to the even integer, unlike ctArithmetic, which turns 2.5 into 3.
    EXPECT_EQ(QRLFloat::RoundToInt(2.5), 2);
    EXPECT_EQ(QRLFloat::RoundToInt(3.5), 4);
    EXPECT_EQ(QRLFloat::RoundToInt(-2.5), -2);
    EXPECT_EQ(QRLFloat::RoundToInt(2.6), 3);
    EXPECT_EQ(QRLFloat::RoundToInt(-2.6), -3);
    // At this size a double still holds the half exactly, so this is a true tie and goes down to
    // the even number.
    EXPECT_EQ(QRLFloat::RoundToInt(1e15 + 0.5), 1000000000000000);
    // Beyond the signed 64-bit range, which ends near 9.22e18, so it raises an error instead of
    // wrapping.
    EXPECT_THROW(QRLFloat::RoundToInt(1e19), EInvalidOp);
    EXPECT_THROW(QRLFloat::RoundToInt(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
}

TEST_F(QRLFloatTest, CheckedDivision) {
    EXPECT_DOUBLE_EQ(QRLFloat::Divide(1, 4), 0.25);
    try {
        QRLFloat::Divide(1, 0);
        FAIL();
    } catch (const EZeroDivide& e) {
        EXPECT_EQ(e.Message(), u"Floating point division by zero");
    }
    try {
        // The quotient would be 1e318, above the largest double of about 1.8e308; it is reported
        // as an overflow and not returned as infinity.
        QRLFloat::Divide(1e308, 1e-10);
        FAIL();
    } catch (const EOverflow& e) {
        EXPECT_EQ(e.Message(), u"Floating point overflow");
    }
    try {
        // Zero by zero is an invalid operation, not a division by zero, so a handler for
        // EZeroDivide alone does not catch it.
        QRLFloat::Divide(0, 0);
        FAIL();
    } catch (const EInvalidOp& e) {
        EXPECT_EQ(e.Message(), u"Invalid floating point operation");
    }
    EXPECT_DOUBLE_EQ(QRLFloat::DivideDef(5, 0.0001, 7, 2), 7); // zero at two places
    EXPECT_DOUBLE_EQ(QRLFloat::DivideDef(1, 3, 0, 2), 0.33);
    EXPECT_DOUBLE_EQ(QRLFloat::DivideDef(-2, 3, 0, 2), -0.67);
    // At four places the divisor 0.0001 no longer rounds to zero, so the division is carried out
    // and the default 7 is not used.
    EXPECT_NEAR(QRLFloat::DivideDef(5, 0.0001, 7, 4), 50000, 1e-9);
}

TEST_F(QRLFloatTest, PowersFractionsAndCompactSteps) {
    // An exact comparison: the negative power must give the very double that the literal 0.01
    // stands for.
    EXPECT_EQ(QRLFloat::IntPower(10, -2), 0.01);
    EXPECT_EQ(QRLFloat::IntPower(2, 10), 1024);
    EXPECT_EQ(QRLFloat::IntPower(5, 0), 1);
    EXPECT_DOUBLE_EQ(QRLFloat::Frac(-2.75), -0.75);
    EXPECT_DOUBLE_EQ(QRLFloat::Frac(3.25), 0.25);

    // Only the leading digit is kept, so 12.5 becomes 1 and 1, which stands for 10. Zero has no
    // leading digit and is given as 0 with exponent 1.
    struct {
        double Value;
        SmallInt Base;
        ShortInt Exponent;
    } const cases[] = {{0, 0, 1}, {0.05, 5, -2}, {0.3, 3, -1}, {7, 7, 0}, {1000, 1, 3}, {12.5, 1, 1}, {0.001, 1, -3},
                       // just below a power of ten, where log10 rounds up to it: the digit is still 9
                       {999.9999999999999, 9, 2}, {0.09999999999999999, 9, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        // No row expects a base of -1, so a call that left the base unwritten would be noticed.
        SmallInt base = -1;
        ShortInt exponent = -1;
        QRLFloat::ValueToBaseAndExponent(c.Value, base, exponent);
        EXPECT_EQ(base, c.Base);
        EXPECT_EQ(exponent, c.Exponent);
    }
    EXPECT_DOUBLE_EQ(QRLFloat::BaseAndExponentToValue(5, -2), 0.05);
    // The way back is a plain product with a power of ten and also takes a base of more than one
    // digit: 25 times 100.
    EXPECT_DOUBLE_EQ(QRLFloat::BaseAndExponentToValue(25, 2), 2500);
    SmallInt b;
    ShortInt e;
    EXPECT_THROW(QRLFloat::ValueToBaseAndExponent(-1, b, e), EAssertionFailed);
    EXPECT_THROW(QRLFloat::ValueToBaseAndExponent(1e300, b, e), EAssertionFailed);
}

TEST_F(QRLFloatTest, DecimalPlacesCount) {
    // The count is the lowest precision that still holds the value exactly, so trailing zeros of
    // whole numbers make it negative: 1200 gives -2 and 1.5e20 gives -19. Zero is a special case
    // with -1.
    const struct {
        double Value;
        Integer Expected;
    } cases[] = {{1.25, 2}, {-3.5, 1}, {0.1, 1}, {7, 0}, {10, -1}, {1200, -2}, {0, -1},
                 {1.5e-7, 8}, {1e20, -20}, {1.5e20, -19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(QRLFloat::DecimalPlacesCount(c.Value), c.Expected);
    }
}

TEST_F(QRLFloatTest, TextsFollowTheThreadLocaleOrTheGivenSeparator) {
    EXPECT_EQ(QRLFloat::FloatToStr(1.5), u"1,5");
    EXPECT_EQ(QRLFloat::FloatToStr(1.5, u"."), u"1.5");
    EXPECT_EQ(QRLFloat::FloatToStrF(1.5, ffFixed, 15, 2), u"1,50");
    EXPECT_EQ(QRLFloat::FloatToStrF(1.5, ffFixed, 15, 2, u"#"), u"1#50");
    EXPECT_EQ(QRLFloat::FormatFloat(u"0.00", 2.5), u"2,50");
    EXPECT_EQ(QRLFloat::FormatFloat(u"0.00", 2.5, u"."), u"2.50");
    EXPECT_EQ(QRLFloat::Format(u"%.2f", {1.5}), u"1,50");
    EXPECT_EQ(QRLFloat::Format(u"%.2f", {1.5}, u"."), u"1.50");

    EXPECT_DOUBLE_EQ(QRLFloat::StrToFloat(u"1,25"), 1.25);
    EXPECT_DOUBLE_EQ(QRLFloat::StrToFloat(u"1.25", u"."), 1.25);
    // The period is not accepted as a fallback while the locale uses a comma.
    EXPECT_THROW(QRLFloat::StrToFloat(u"1.25"), EConvertError);
    EXPECT_DOUBLE_EQ(QRLFloat::StrToFloatDef(u"x", 9), 9);
    double v = 0;
    // Blanks around the number are allowed, but any other leftover character, as in the text with
    // the trailing x below, makes the conversion fail.
    EXPECT_TRUE(QRLFloat::TryStrToFloat(u" -2,5 ", v));
    EXPECT_DOUBLE_EQ(v, -2.5);
    EXPECT_FALSE(QRLFloat::TryStrToFloat(u"2,5x", v));

    Extended ext = 0;
    EXPECT_TRUE(QRLFloat::TextToFloat(u"3,75", &ext, fvExtended));
    EXPECT_DOUBLE_EQ(ext, 3.75);
    Currency cur = 0;
    // The tag has to match the type behind the pointer, as it decides what is stored there. A
    // Currency counts ten-thousandths, so 3.75 is stored as 37500.
    EXPECT_TRUE(QRLFloat::TextToFloat(u"3.75", &cur, fvCurrency, u"."));
    EXPECT_EQ(cur, 37500);
    EXPECT_FALSE(QRLFloat::TextToFloat(nullptr, &ext, fvExtended));
}

TEST(QRLFloatCLocale, CommaSeparatorWhateverTheLocale) {
    UserLocalePin locale(kInvariantLocale);
    EXPECT_EQ(QRLFloat::FloatToStr(1.5), u"1.5");
    EXPECT_EQ(QRLFloat::FloatToStr(1.5, u","), u"1,5");
    // Counting places must not depend on the separator, so it is repeated here under the locale
    // with a period.
    EXPECT_EQ(QRLFloat::DecimalPlacesCount(2.125), 3);
}

TEST(QRLFloatCLocale, GivenSeparatorsFollowTheThreadSettingsAsTheyChange) {
    // another separator than the thread's: the settings made for it must not outlive a change of either
    {
        // The separators alternate between comma and hash, so settings kept from one call would
        // show up as a wrong character in the next.
        UserLocalePin locale(kInvariantLocale);
        EXPECT_EQ(QRLFloat::FloatToStr(1.5, u","), u"1,5");
        EXPECT_EQ(QRLFloat::FloatToStr(1.5, u"#"), u"1#5");
        EXPECT_EQ(QRLFloat::FloatToStr(2.5, u","), u"2,5");
        EXPECT_DOUBLE_EQ(QRLFloat::StrToFloat(u"2,75", u","), 2.75);
    }
    // Now the comma is the thread's own separator and the period is the foreign one, the reverse
    // of the block above.
    UserLocalePin slovak("sk_SK");
    EXPECT_EQ(QRLFloat::FloatToStr(1.5), u"1,5");
    EXPECT_EQ(QRLFloat::FloatToStr(1.5, u","), u"1,5");
    EXPECT_EQ(QRLFloat::FloatToStr(1.5, u"."), u"1.5");
    EXPECT_THROW(QRLFloat::StrToFloat(u"2,75", u"."), EConvertError);
}

TEST(QRLFloatCaptions, FilledAtUnitStart) {
    // There is no fixture here, so the test makes the call itself; the captions exist only until
    // FinalizeQRLFloats empties them.
    InitializeQRLFloats();
    EXPECT_EQ(QxRoundTypesCaptions[ctNone], u"Žiadne");
    EXPECT_EQ(QxRoundTypesCaptions[ctArithmetic], u"Aritmeticky");
    EXPECT_EQ(QxRoundTypesCaptions[ctUp], u"Nahor");
    EXPECT_EQ(QxRoundTypesCaptions[ctDown], u"Dole");
    EXPECT_EQ(QxRoundTypesCaptions[ctArithmeticSK], u"Aritm. s minimom");
    FinalizeQRLFloats();
    EXPECT_TRUE(QxRoundTypesCaptions[ctUp].empty());
}
