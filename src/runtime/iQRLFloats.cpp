/*
 * Rounds, compares and divides doubles at a chosen number of decimal places, and turns them into
 * text and back. The comparisons and DivideDef rest on Round, which turns the number of places
 * into a step and hands it to RoundByValue, where small tolerances absorb binary noise. The text
 * functions pass their work on with the settings that SettingsWith supplies for the wanted decimal
 * separator. InitializeQRLFloats must run before the captions are read.
 */
#include "runtime/iQRLFloats.h"

#include <algorithm>
#include <cmath>

#include "runtime/iFormatSettings.h"
#include "system/iQRLSystem.h"

// Indexed by TQxRoundTypes, so a new kind needs a place here and a caption in InitializeQRLFloats.
String QxRoundTypesCaptions[5];

namespace {

// The thread's settings with another decimal separator; kept per thread, since a copy of the whole
// settings for every number written or read costs more than the number.
const TFormatSettings& SettingsWith(const String& ADecimalSeparator) {
    const TFormatSettings& base = QRLFormatSettings::Current();
    // Only the first character of the separator counts; an empty one, or the one already in use,
    // needs no copy.
    if (ADecimalSeparator.empty() || ADecimalSeparator[0] == base.DecimalSeparator) return base;
    thread_local struct {
        TFormatSettings Settings;
        UInt64 Generation = 0;
        Char Separator = 0;
        bool Built = false;
    } with;
    const UInt64 generation = QRLFormatSettings::CurrentGeneration();
    // The copy is rebuilt when the settings' generation or the wanted separator has changed. The
    // reference returned is good only until the next call on this thread, which may overwrite the
    // copy.
    if (!with.Built || with.Generation != generation || with.Separator != ADecimalSeparator[0]) {
        with.Settings = base;
        with.Settings.DecimalSeparator = ADecimalSeparator[0];
        with.Generation = generation;
        with.Separator = ADecimalSeparator[0];
        with.Built = true;
    }
    return with.Settings;
}

Integer TrailingZeros(StringView s) {
    Integer n = 0;
    for (size_t i = s.size(); i > 0 && s[i - 1] == u'0'; --i) ++n;
    return n;
}

} // namespace

Integer QRLFloat::Compare(double AFloat1, double AFloat2, Integer APrecision) {
    const double step = 1.0 / IntPower(10, APrecision);
    const double r1 = Round(AFloat1, ctArithmetic, APrecision);
    const double r2 = Round(AFloat2, ctArithmetic, APrecision);
    // The difference is rounded again to drop the noise of the subtraction, so values one step
    // apart meet the step itself. At 2 places 1.006 and 1.004 become 1.01 and 1.00, the difference
    // 0.01 is not below the step and the answer is 1; 1.004 and 1.001 both become 1.00 and are
    // equal.
    const double diff = Round(std::fabs(r1 - r2), ctArithmetic, APrecision);
    if (step > diff) return 0;
    return AFloat1 < AFloat2 ? -1 : 1;
}

bool QRLFloat::Between(double ALow, double AValue, double AHigh, Integer APrecision) {
    QX_ASSERT(LessOrEqual(ALow, AHigh, APrecision));
    return GreaterOrEqual(AValue, ALow, APrecision) && LessOrEqual(AValue, AHigh, APrecision);
}

double QRLFloat::Divide(double ADividend, double ADivisor) {
    if (ADivisor == 0) {
        if (ADividend == 0 || std::isnan(ADividend)) throw EInvalidOp(u"Invalid floating point operation");
        throw EZeroDivide(u"Floating point division by zero");
    }
    const double q = ADividend / ADivisor;
    if (std::isinf(q)) throw EOverflow(u"Floating point overflow");
    if (std::isnan(q)) throw EInvalidOp(u"Invalid floating point operation");
    return q;
}

double QRLFloat::DivideDef(double ADividend, double ADivisor, double ADefault, Integer APrecision) {
    // A divisor that merely rounds to zero counts as zero: 0.004 at 2 places gives ADefault.
    if (Equal(ADivisor, 0, APrecision)) return ADefault;
    return Round(Divide(ADividend, ADivisor), ctArithmetic, APrecision);
}

double QRLFloat::Round(double AValue, TQxRoundTypes AType, Integer APrecision) {
    if (AType == ctNone) return AValue;
    // the step is kept as a power of ten with an 8-bit exponent
    QX_ASSERT(APrecision >= -127 && APrecision <= 128);
    // The step is 10 to the power -APrecision: 2 places give 0.01, -3 gives 1000. The range
    // asserted above is the one whose negation fits the 8-bit exponent.
    return RoundByValue(AValue, AType, BaseAndExponentToValue(1, static_cast<ShortInt>(-APrecision)));
}

double QRLFloat::RoundByValue(double AValue, TQxRoundTypes AType, double AFactor) {
    if (AFactor == 0) return AValue;
    const double sign = AValue < 0 ? -1 : 1;
    double x = std::fabs(AValue);
    // With ctArithmeticSK an amount below one step, yet not zero at 6 places, is rounded up so
    // that it does not vanish: 0.01 with the factor 0.05 gives 0.05. The comparisons round with
    // ctArithmetic, which never reaches them again, so the recursion ends.
    const bool small = AType == ctArithmeticSK && LessThan6(x, AFactor) && !IsZero6(x);
    double intPart = 0;
    if (AFactor < 1) { // only the fraction is rounded, so large amounts keep their precision
        intPart = std::trunc(x);
        x -= intPart;
    }
    x = Divide(x, AFactor);
    const double t = std::trunc(x);
    double r;
    // The limits sit slightly beside 0.5, 0 and 1 because the quotient is rarely exact. For 2.345
    // and the factor 0.01 the fraction gives about 34.5, perhaps a hair less, and still becomes
    // 35; ctDown likewise takes 28.99999999 as 29.
    switch (AType) {
    case ctArithmetic: r = x - t >= 0.4999999 ? t + 1 : t; break;
    case ctUp: r = x - t > 0.0000001 ? t + 1 : t; break;
    case ctDown: r = x - t >= 0.9999999 ? t + 1 : t; break;
    case ctArithmeticSK:
        r = small ? (x - t > 0.0000001 ? t + 1 : t) : (x - t >= 0.4999999 ? t + 1 : t);
        break;
    default: r = x; break;
    }
    // The fraction may have rounded up to a whole unit, which the sum carries over: 1.996 with
    // 0.01 gives 100 steps, and 1.00 + 1 makes 2.
    if (AFactor < 1) return r * AFactor * sign + intPart * sign;
    return r * AFactor * sign;
}

Int64 QRLFloat::RoundToInt(double AValue) {
    const double r = std::nearbyint(AValue);
    // Written as a negated range test so that NaN fails it too. The upper bound is excluded
    // because 2^63 itself does not fit Int64.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw EInvalidOp(u"Invalid floating point operation");
    return static_cast<Int64>(r);
}

double QRLFloat::Frac(double AValue) { return AValue - std::trunc(AValue); }

double QRLFloat::IntPower(double Base, Integer Exponent) {
    // Widened before the sign is turned, since the lowest Integer has no positive counterpart of
    // its own width.
    Int64 y = Exponent < 0 ? -static_cast<Int64>(Exponent) : Exponent;
    double b = Base, result = 1.0;
    // Squares the base once per bit of the exponent and multiplies in those whose bit is set: for
    // 10^5 (binary 101) these are 10 and 10000.
    while (y > 0) {
        if (y & 1) result *= b;
        y >>= 1;
        if (y > 0) b *= b;
    }
    return Exponent < 0 ? 1.0 / result : result;
}

void QRLFloat::ValueToBaseAndExponent(double AValue, SmallInt& ABase, ShortInt& AExponent) {
    QX_ASSERT(AValue >= 0 && std::isfinite(AValue));
    if (AValue == 0) {
        ABase = 0;
        AExponent = 1;
        return;
    }
    Integer e = static_cast<Integer>(std::floor(std::log10(AValue)));
    QX_ASSERT(e >= -128 && e <= 127);
    // Only the leading digit is kept, cut and not rounded: 250 gives base 2 and exponent 2, which
    // BaseAndExponentToValue turns into 200.
    double b = std::floor(AValue * IntPower(10, -e));
    // log10 may land on the wrong side of a power of ten
    if (b >= 10 && e < 127) {
        ++e;
        b = std::floor(AValue * IntPower(10, -e));
    } else if (b < 1 && e > -128) {
        --e;
        b = std::floor(AValue * IntPower(10, -e));
    }
    // the product itself may round across the power of ten (0.09999999999999999 * 100 gives 10)
    b = std::clamp(b, 1.0, 9.0);
    ABase = static_cast<SmallInt>(b);
    AExponent = static_cast<ShortInt>(e);
}

double QRLFloat::BaseAndExponentToValue(SmallInt ABase, ShortInt AExponent) { return ABase * IntPower(10, AExponent); }

Integer QRLFloat::DecimalPlacesCount(double AFloat) {
    // The point is asked for explicitly because the search below looks for it whatever the
    // thread's separator is.
    String s = FloatToStr(AFloat, u".");
    // very small and very large values come in exponent form: 1.5E-7 has 8 decimals, 1E20 has -20
    Integer exponent = 0;
    const size_t e = s.find_first_of(u"Ee");
    if (e != String::npos) {
        TryStrToInt(s.substr(e + 1), exponent);
        s.erase(e);
    }
    const size_t dot = s.find(u'.');
    const StringView intPart = dot == String::npos ? StringView(s) : StringView(s).substr(0, dot);
    const StringView fraction = dot == String::npos ? StringView() : StringView(s).substr(dot + 1);
    const Integer decimals = static_cast<Integer>(fraction.size()) - TrailingZeros(fraction);
    // 12.50 is written 12.5 and gives 1; 1500 has no fraction, so its two trailing zeros give -2.
    if (decimals != 0) return decimals - exponent;
    return -TrailingZeros(intPart) - exponent;
}

String QRLFloat::FloatToStr(double AValue, const String& ADecimalSeparator) {
    return ::FloatToStr(AValue, SettingsWith(ADecimalSeparator));
}

String QRLFloat::FloatToStrF(double AValue, TFloatFormat AFormat, Integer APrecision, Integer ADigits,
                             const String& ADecimalSeparator) {
    return ::FloatToStrF(AValue, AFormat, APrecision, ADigits, SettingsWith(ADecimalSeparator));
}

String QRLFloat::FormatFloat(const String& AFormat, double AValue, const String& ADecimalSeparator) {
    return ::FormatFloat(AFormat, AValue, SettingsWith(ADecimalSeparator));
}

bool QRLFloat::TryStrToFloat(const String& AStr, double& AValue, const String& ADecimalSeparator) {
    return ::TryStrToFloat(AStr, AValue, SettingsWith(ADecimalSeparator));
}

double QRLFloat::StrToFloat(const String& AStr, const String& ADecimalSeparator) {
    return ::StrToFloat(AStr, SettingsWith(ADecimalSeparator));
}

double QRLFloat::StrToFloatDef(const String& AStr, double ADefault, const String& ADecimalSeparator) {
    return ::StrToFloatDef(AStr, ADefault, SettingsWith(ADecimalSeparator));
}

bool QRLFloat::TextToFloat(const Char* ABuffer, void* AValue, TFloatValue AValueType,
                           const String& ADecimalSeparator) {
    if (!ABuffer || !AValue) return false;
    const TFormatSettings fs = SettingsWith(ADecimalSeparator);
    // AValueType alone decides how the untyped pointer is written through, so it must match the
    // variable behind AValue.
    switch (AValueType) {
    case fvExtended: return QRLSystem::TextToFloat(ABuffer, *static_cast<Extended*>(AValue), fs);
    case fvCurrency: return QRLSystem::TextToFloat(ABuffer, *static_cast<Currency*>(AValue), fs);
    }
    return false;
}

String QRLFloat::Format(const String& AFormat, TVarRecs AArgs, const String& ADecimalSeparator) {
    return QRLSystem::Format(AFormat, AArgs, SettingsWith(ADecimalSeparator));
}

void InitializeQRLFloats() {
    QxRoundTypesCaptions[ctNone] = u"Žiadne";
    QxRoundTypesCaptions[ctArithmetic] = u"Aritmeticky";
    QxRoundTypesCaptions[ctUp] = u"Nahor";
    QxRoundTypesCaptions[ctDown] = u"Dole";
    QxRoundTypesCaptions[ctArithmeticSK] = u"Aritm. s minimom";
}

void FinalizeQRLFloats() {
    for (String& s : QxRoundTypesCaptions) s.clear();
}
