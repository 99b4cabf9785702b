// The shortcut of fixed float texts must give exactly what the general routine gives.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"

namespace {

void ExpectSameAsGeneral(double v, Integer precision, Integer digits, const TFormatSettings& fs) {
    EXPECT_EQ(ToUtf8(FloatToStrFixed(v, precision, digits, fs)), ToUtf8(FloatToStrF(v, ffFixed, precision, digits, fs)))
        << "value " << std::hexfloat << v << std::defaultfloat << " (" << v << "), precision " << precision
        << ", digits " << digits;
}

} // namespace

TEST(NumTextFixed, TableOfValuesAsTheGeneralRoutine) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 10.0, 0.5, -0.5, 1.5, 2.5,
        // true ties at two decimals (exact in binary) round away from zero
        0.125, 0.375, -0.125, -0.375, 1.625, 1023.875, 0.0625, 0.03125,
        // near ties that are not: the binary value decides
        2.675, 1.005, 0.005, 0.015, 0.045, -0.015, 1.115, 1.145, 8.345, 99.995, -99.995, 0.995, 9.995, 999.995,
        // carries into a new digit
        9.999, 99.999, -9.999, 0.0099, 0.00999, 0.0049999, 0.0050001, 0.0004, 0.0006,
        // tiny, subnormal, the smallest
        1e-300, -1e-300, 4.9e-324, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
        // large, around the limits of the shortcut and beyond
        12345678.9, 123456789012.345, 99999999999999.99, -99999999999999.99, 99999999999999.995, 1e13, 1e14,
        1e14 - 0.01, 1e15, 1e16, 1e17, 1e18, 1e19, 123456789012345678.0, 1e300, -1e300,
        std::numeric_limits<double>::max(), 4503599627370496.5, 9007199254740993.0,
        // not finite
        inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    const TFormatSettings point = TFormatSettings::Invariant();
    const TFormatSettings comma = TFormatSettings::Create(u"sk-SK");
    for (double v : values)
        for (Integer precision : {0, 2, 3, 5, 10, 15, 17, 18, 25})
            for (Integer digits : {-1, 0, 1, 2, 3, 4, 6, 18, 20}) {
                ExpectSameAsGeneral(v, precision, digits, point);
                ExpectSameAsGeneral(v, precision, digits, comma);
            }
}

TEST(NumTextFixed, AmountsAndRandomValuesAsTheGeneralRoutine) {
    const TFormatSettings fs = TFormatSettings::Invariant();
    // every cent and half cent of a range, as an amount parsed from text would be
    for (int cents = -20000; cents <= 20000; ++cents) {
        ExpectSameAsGeneral(cents / 100.0, 18, 2, fs);
        ExpectSameAsGeneral((cents + 0.5) / 100.0, 18, 2, fs);
        ExpectSameAsGeneral(cents / 1000.0, 18, 2, fs);
    }
    std::mt19937_64 random(20260517);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> magnitude(-6, 16);
    for (int i = 0; i < 40000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, magnitude(random));
        ExpectSameAsGeneral(v, 18, i % 4, fs);
        ExpectSameAsGeneral(v, 15, 2, fs);
    }
    // raw bit patterns: any finite double
    std::uniform_int_distribution<UInt64> bits;
    for (int i = 0; i < 20000; ++i) {
        const double v = std::bit_cast<double>(bits(random));
        ExpectSameAsGeneral(v, 18, 2, fs);
    }
}
