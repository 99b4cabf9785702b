#include "business/uIndivisibleQuantity.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"
#include "runtime/uCoreFunc.h"

namespace {

constexpr double cMillion = 1000000.0;

// The integer part of a value that has been rounded to a whole number; false when it does not fit.
bool WholeMillionths(double AValue, Int64& AResult) {
    const double whole = std::trunc(AValue);
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.0e18) return false;
    AResult = static_cast<Int64>(whole);
    return true;
}

bool HasNoStep(double AIndivisibleQuantity, double AUnitRate) {
    return CFxFloat::IsZero3(AIndivisibleQuantity) || CFxFloat::IsZero3(AUnitRate);
}

} // namespace

bool CFxIndivisibleQuantity::TestForIndivisibleQuantity(double AQuantity, double AIndivisibleQuantity,
                                                        double AUnitRate) {
    if (HasNoStep(AIndivisibleQuantity, AUnitRate)) return true;
    Int64 q = 0, s = 0;
    if (!WholeMillionths(CFxFloat::RoundArithmetic(AQuantity * cMillion, 0), q)) return false;
    if (!WholeMillionths(CFxFloat::RoundArithmetic(AIndivisibleQuantity * AUnitRate * cMillion, 0), s)) return false;
    // a step below half a millionth cannot be counted: only nothing is a multiple of it
    if (s == 0) return q == 0;
    return q % s == 0;
}

double CFxIndivisibleQuantity::RoundForIndivisibleQuantity(double AQuantity, double AIndivisibleQuantity,
                                                           double AUnitRate, TQxRoundTypes AType) {
    if (AType == ctNone || HasNoStep(AIndivisibleQuantity, AUnitRate)) return AQuantity;
    Int64 q = 0, s = 0;
    if (!WholeMillionths(CFxFloat::RoundDown(CFxFloat::RoundArithmetic(AQuantity * cMillion, 0), 0), q))
        return AQuantity;
    // here the step is rounded to six decimals before it is scaled
    if (!WholeMillionths(
            CFxFloat::RoundDown(CFxFloat::RoundArithmetic(AIndivisibleQuantity * AUnitRate, 6) * cMillion, 0), s))
        return AQuantity;
    if (s == 0) return AQuantity; // no step to round to; the test reports such a quantity
    const Int64 r = q % s;
    if (r <= 0) return AQuantity;
    double result = AQuantity;
    switch (AType) {
    case ctUp:
        result = AQuantity + static_cast<double>(s - r) / cMillion;
        break;
    case ctDown:
        result = AQuantity - static_cast<double>(r) / cMillion;
        break;
    case ctArithmeticSK:
        // not supported, but asked only of a quantity that needs rounding
        QX_ASSERT(AType != ctArithmeticSK);
        break;
    default: // ctArithmetic
        if (CFxFloat::GreaterOrEqual(static_cast<double>(r), static_cast<double>(s) / 2, 1))
            result = AQuantity + static_cast<double>(s - r) / cMillion;
        else
            result = AQuantity - static_cast<double>(r) / cMillion;
        break;
    }
    return CFxFloat::RoundArithmetic(result, 6);
}
