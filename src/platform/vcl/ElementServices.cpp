/*
 * Answers element questions with false, in the base class and in the derived ones alike, as those
 * add nothing but an Instance() of their own. A caller that gets false finds its output arguments
 * as it left them. Besides that, two free functions shift a colour's luminance through AdjustLuma,
 * which converts the colour to hue, luminance and saturation, moves the luminance and converts it
 * back.
 */
#include "platform/vcl/ElementServices.h"

#include <algorithm>
#include <cmath>

TCustomElementServices* TCustomElementServices::Instance() {
    static TCustomElementServices instance;
    return &instance;
}

bool TCustomElementServices::DrawEdge(TCustomStyleServices*, HDC, Integer, Integer, const TRect&, Cardinal, Cardinal,
                                      TRect*, Integer) {
    return false;
}
bool TCustomElementServices::DrawElement(TCustomStyleServices*, HDC, Integer, Integer, TRect&, const TRect*,
                                         Integer) {
    return false;
}
bool TCustomElementServices::DrawIcon(TCustomStyleServices*, HDC, Integer, Integer, const TRect&, TCustomImageList*,
                                      Integer, Integer) {
    return false;
}
bool TCustomElementServices::DrawText(TCustomStyleServices*, HDC, Integer, Integer, const String&, TRect&, Cardinal,
                                      const TStyleTextOptions&, Integer) {
    return false;
}
bool TCustomElementServices::GetElementContentRect(TCustomStyleServices*, HDC, Integer, Integer, const TRect&, TRect&,
                                                   Integer) {
    return false;
}
bool TCustomElementServices::GetElementColor(TCustomStyleServices*, Integer, Integer, TElementColor, TColor&) {
    return false;
}
bool TCustomElementServices::GetElementMargins(TCustomStyleServices*, HDC, Integer, Integer, const TRect*,
                                               TElementMargin, TElementMargins&, Integer) {
    return false;
}
bool TCustomElementServices::GetElementRegion(TCustomStyleServices*, HDC, Integer, Integer, const TRect&, HRGN&,
                                              Integer) {
    return false;
}
bool TCustomElementServices::GetElementSize(TCustomStyleServices*, HDC, Integer, Integer, const TRect*, TElementSize,
                                            TSize&, Integer) {
    return false;
}
bool TCustomElementServices::GetTextExtent(TCustomStyleServices*, HDC, Integer, Integer, const String&, Cardinal,
                                           const TRect*, TRect&, Integer) {
    return false;
}
bool TCustomElementServices::HasTransparentParts(TCustomStyleServices*, Integer, Integer) { return false; }

// Each class needs its own definition because Instance() is static, not virtual: a class without
// one would inherit the base's and hand out a plain TCustomElementServices. It has to be a member,
// as the constructor is protected.
#define QX_PLATFORM_ELEMENTS_INSTANCE(Name)                                                                       \
    TCustomElementServices* Name::Instance() {                                                                    \
        static Name instance;                                                                                     \
        return &instance;                                                                                         \
    }
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemeTabSetElements)
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemeGridElements)
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemeCategoryPanelGroupElements)
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemePanelElements)
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemeCategoryButtonElements)
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemeTextLabelElements)
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemeControlBarElements)
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemeHintElements)
QX_PLATFORM_ELEMENTS_INSTANCE(TUxThemeCheckListBoxElements)
#undef QX_PLATFORM_ELEMENTS_INSTANCE

namespace {
constexpr Integer cHLSMax = 240;

struct THLS {
    Integer H, L, S;
};

// Hue is counted in sixths of the circle, starting from the largest channel. Magenta (255, 0, 255)
// has red as its largest, so h is (0 - 1) / 1 = -1, then -1/6, wrapped to 5/6: the result is H
// 200, L 120, S 240.
THLS RGBToHLS(TColor rgb) {
    double r = GetRValue(rgb) / 255.0, g = GetGValue(rgb) / 255.0, b = GetBValue(rgb) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, h = 0, s = 0;
    // A grey keeps hue and saturation 0; the test also keeps the divisors below from being zero.
    if (mx != mn) {
        double d = mx - mn;
        s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (mx == r) h = (g - b) / d;
        else if (mx == g) h = 2 + (b - r) / d;
        else h = 4 + (r - g) / d;
        h /= 6;
        if (h < 0) h += 1;
    }
    return {Integer(std::lround(h * cHLSMax)), Integer(std::lround(l * cHLSMax)), Integer(std::lround(s * cHLSMax))};
}

// One channel along the hue circle: it rises from m1 to m2 over the first sixth, stays at m2 up to
// the half, falls until two thirds and rests at m1. The caller shifts the hue by a third either
// way, hence the wrap into 0 to 1 first.
double HueToRGB(double m1, double m2, double h) {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
    if (h * 2 < 1) return m2;
    if (h * 3 < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

TColor HLSToRGB(THLS c) {
    double h = double(c.H) / cHLSMax, l = double(c.L) / cHLSMax, s = double(c.S) / cHLSMax;
    auto byte = [](double v) { return Byte(std::clamp<long>(std::lround(v * 255), 0, 255)); };
    if (s == 0) return RGB(byte(l), byte(l), byte(l));
    double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
    return RGB(byte(HueToRGB(m1, m2, h + 1.0 / 3)), byte(HueToRGB(m1, m2, h)), byte(HueToRGB(m1, m2, h - 1.0 / 3)));
}

// clNone and clDefault name no colour to compute with and come back unchanged. A system colour is
// resolved first, so the result is a fixed RGB value that no longer follows the system. Grey 192
// with a step of -50 goes from L 181 to 131, which is grey 139.
TColor AdjustLuma(TColor color, Integer luminance) {
    if (color == clNone || color == clDefault) return color;
    THLS c = RGBToHLS(ColorToRGB(color));
    c.L = std::clamp(c.L + luminance, 0, cHLSMax);
    return HLSToRGB(c);
}
}  // namespace

TColor GetHighLightColor(TColor color, Integer luminance) { return AdjustLuma(color, luminance); }
TColor GetShadowColor(TColor color, Integer luminance) { return AdjustLuma(color, luminance); }
