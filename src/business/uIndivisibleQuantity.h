// Indivisible quantities: goods issued only in whole multiples of a step (the indivisible quantity of the
// unit times the row's unit rate). The arithmetic works in millionths.
#pragma once

#include "runtime/iQRLFloats.h"

class CFxIndivisibleQuantity {
public:
    CFxIndivisibleQuantity() = delete;
    // True when AQuantity is a whole multiple of the step, or when either factor is zero at three decimals.
    // A step too small to count in millionths (or a value beyond them) allows nothing but 0: False.
    static bool TestForIndivisibleQuantity(double AQuantity, double AIndivisibleQuantity, double AUnitRate);
    // The nearest allowed quantity by AType. Exact multiples, negative quantities and steps that cannot be
    // counted come back unchanged, whatever the kind; ctArithmeticSK is not supported for a quantity that
    // needs rounding (an assertion failure).
    static double RoundForIndivisibleQuantity(double AQuantity, double AIndivisibleQuantity, double AUnitRate,
                                              TQxRoundTypes AType);
};
