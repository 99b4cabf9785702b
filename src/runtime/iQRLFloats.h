// Comparison of floats at a number of decimal places, rounding by rounding kind, checked division and
// float texts with the per-thread format settings.
#pragma once

#include "platform/rtl/NumText.h"

enum TQxRoundTypes : uint8_t { ctNone, ctArithmetic, ctUp, ctDown, ctArithmeticSK };

// Captions of the rounding kinds, filled by InitializeQRLFloats.
extern String QxRoundTypesCaptions[5];

class QRLFloat {
public:
    QRLFloat() = delete;

    // -1, 0 or 1; equal when the values rounded to APrecision places differ by less than one step.
    static Integer Compare(double AFloat1, double AFloat2, Integer APrecision);
    static bool Equal(double AFloat1, double AFloat2, Integer APrecision) { return Compare(AFloat1, AFloat2, APrecision) == 0; }
    static bool GreaterOrEqual(double AFloat1, double AFloat2, Integer APrecision) { return Compare(AFloat1, AFloat2, APrecision) >= 0; }
    static bool GreaterThan(double AFloat1, double AFloat2, Integer APrecision) { return Compare(AFloat1, AFloat2, APrecision) > 0; }
    static bool LessOrEqual(double AFloat1, double AFloat2, Integer APrecision) { return Compare(AFloat1, AFloat2, APrecision) <= 0; }
    static bool LessThan(double AFloat1, double AFloat2, Integer APrecision) { return Compare(AFloat1, AFloat2, APrecision) < 0; }
    static bool IsZero(double AValue, Integer APrecision) { return Equal(AValue, 0, APrecision); }
    // ALow must not be above AHigh at APrecision.
    static bool Between(double ALow, double AValue, double AHigh, Integer APrecision);
    // Of two values equal at APrecision the second is answered.
    static double Max(double AFloat1, double AFloat2, Integer APrecision) { return GreaterThan(AFloat1, AFloat2, APrecision) ? AFloat1 : AFloat2; }
    static double Min(double AFloat1, double AFloat2, Integer APrecision) { return LessThan(AFloat1, AFloat2, APrecision) ? AFloat1 : AFloat2; }

    // Raises EOverflow, EZeroDivide or EInvalidOp when the quotient is infinite or not a number.
    static double Divide(double ADividend, double ADivisor);
    // ADefault when ADivisor is zero at APrecision, else the quotient rounded arithmetically.
    static double DivideDef(double ADividend, double ADivisor, double ADefault, Integer APrecision);

    static double Round(double AValue, TQxRoundTypes AType, Integer APrecision);
    static double RoundArithmetic(double AValue, Integer APrecision) { return Round(AValue, ctArithmetic, APrecision); }
    static double RoundUp(double AValue, Integer APrecision) { return Round(AValue, ctUp, APrecision); }
    static double RoundDown(double AValue, Integer APrecision) { return Round(AValue, ctDown, APrecision); }
    // Rounds to a multiple of AFactor (0 leaves the value alone), symmetrically about zero.
    static double RoundByValue(double AValue, TQxRoundTypes AType, double AFactor);
    // Halves go to the even neighbour; EInvalidOp outside the 64-bit range.
    static Int64 RoundToInt(double AValue);
    static double Frac(double AValue);
    static double IntPower(double Base, Integer Exponent);
    // The leading decimal digit and the power of ten of a value that is zero or positive.
    static void ValueToBaseAndExponent(double AValue, SmallInt& ABase, ShortInt& AExponent);
    static double BaseAndExponentToValue(SmallInt ABase, ShortInt AExponent);
    // Decimals of the shortest text of the value; negative for trailing zeros of a whole number.
    static Integer DecimalPlacesCount(double AFloat);

    // Texts with the thread's format settings; a non-empty ADecimalSeparator replaces its decimal separator.
    static String FloatToStr(double AValue, const String& ADecimalSeparator = String());
    static String FloatToStrF(double AValue, TFloatFormat AFormat, Integer APrecision, Integer ADigits,
                              const String& ADecimalSeparator = String());
    static String FormatFloat(const String& AFormat, double AValue, const String& ADecimalSeparator = String());
    static bool TryStrToFloat(const String& AStr, double& AValue, const String& ADecimalSeparator = String());
    static double StrToFloat(const String& AStr, const String& ADecimalSeparator = String());
    static double StrToFloatDef(const String& AStr, double ADefault, const String& ADecimalSeparator = String());
    // AValue points at an Extended (fvExtended) or a Currency (fvCurrency).
    static bool TextToFloat(const Char* ABuffer, void* AValue, TFloatValue AValueType,
                            const String& ADecimalSeparator = String());
    static String Format(const String& AFormat, TVarRecs AArgs, const String& ADecimalSeparator = String());

#define QRLFLOAT_FIXED(P)                                                                                    \
    static bool Between##P(double ALow, double AValue, double AHigh) { return Between(ALow, AValue, AHigh, P); } \
    static Integer Compare##P(double AFloat1, double AFloat2) { return Compare(AFloat1, AFloat2, P); }          \
    static double DivideDef##P(double ADividend, double ADivisor, double ADefault) {                           \
        return DivideDef(ADividend, ADivisor, ADefault, P);                                                     \
    }                                                                                                           \
    static bool Equal##P(double AFloat1, double AFloat2) { return Equal(AFloat1, AFloat2, P); }                \
    static bool GreaterOrEqual##P(double AFloat1, double AFloat2) { return GreaterOrEqual(AFloat1, AFloat2, P); } \
    static bool GreaterThan##P(double AFloat1, double AFloat2) { return GreaterThan(AFloat1, AFloat2, P); }    \
    static bool IsZero##P(double AValue) { return IsZero(AValue, P); }                                         \
    static bool LessOrEqual##P(double AFloat1, double AFloat2) { return LessOrEqual(AFloat1, AFloat2, P); }    \
    static bool LessThan##P(double AFloat1, double AFloat2) { return LessThan(AFloat1, AFloat2, P); }          \
    static double Max##P(double AFloat1, double AFloat2) { return Max(AFloat1, AFloat2, P); }                  \
    static double Min##P(double AFloat1, double AFloat2) { return Min(AFloat1, AFloat2, P); }
    QRLFLOAT_FIXED(2)
    QRLFLOAT_FIXED(3)
    QRLFLOAT_FIXED(4)
    QRLFLOAT_FIXED(5)
    QRLFLOAT_FIXED(6)
#undef QRLFLOAT_FIXED
};

void InitializeQRLFloats();
void FinalizeQRLFloats();
