#include "controls/iDPIScaling.h"

#include <cmath>
#include <limits>

#include "frame/iTalmyrClientACe.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/Graphics.h"
#include "runtime/iQRLFloats.h"

namespace {
constexpr Integer cDesignDPI = 96;
constexpr Integer cDesignFontHeight = -11;

// Sizes may come from stored settings: a result beyond the integers is held at their ends.
Integer RoundToInteger(double AValue) {
    const double rounded = QRLFloat::Round(AValue, ctArithmetic, 0);
    if (rounded >= double(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
    if (rounded <= double(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
    return static_cast<Integer>(rounded);
}
} // namespace

bool CFxDPIScaling::IsDefaultDPI() { return ScreenPixelsPerInch() == cDesignDPI; }

Integer CFxDPIScaling::FontHeightForDPI(Integer ADPI) {
    if (ADPI <= cDesignDPI) return cDesignFontHeight;
    return static_cast<Integer>(std::floor(ADPI * double(cDesignFontHeight) / double(cDesignDPI)));
}

Integer CFxDPIScaling::ScreenFontHeight() { return FontHeightForDPI(ScreenPixelsPerInch()); }

Integer CFxDPIScaling::ScaleByFont(Integer AValue) {
    if (IsDefaultDPI()) return AValue;
    return MulDiv(AValue, ScreenFontHeight(), cDesignFontHeight);
}

Integer CFxDPIScaling::UnscaleByFont(Integer AValue) {
    if (IsDefaultDPI()) return AValue;
    return MulDiv(AValue, cDesignFontHeight, ScreenFontHeight());
}

Integer CFxDPIScaling::Scale(Integer AValue) {
    if (IsDefaultDPI()) return AValue;
    return RoundToInteger(AValue * (ScreenPixelsPerInch() / double(cDesignDPI)));
}

Integer CFxDPIScaling::Unscale(Integer AValue) {
    if (IsDefaultDPI()) return AValue;
    return RoundToInteger(AValue / (ScreenPixelsPerInch() / double(cDesignDPI)));
}

bool CFxDPIScaling::ScaleUI(const IPtr<IQxApplicationContext>& AAppContext) {
    if (!AAppContext) throw EAssertionFailed(u"CFxDPIScaling.ScaleUI(): param AAppContext = nil");
    if (IsDefaultDPI()) return false;
    if (IPtr<IQxTalmyrClientACe> client = AppContextSupports<IQxTalmyrClientACe>(AAppContext))
        return client->GetScaleUI();
    return true;
}

// Runs while the units start, before anything has measured the screen: the display is asked here, or the
// font would be scaled for 96 dots per inch whatever the display has.
void CFxDPIScaling::SetDefaultFont() {
    KnowDisplay();
    SetDefaultFontData(u"Tahoma", ScaleByFont(cDesignFontHeight));
}
