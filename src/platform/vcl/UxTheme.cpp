#include "platform/vcl/UxTheme.h"

#include <string>

namespace {
// The flat look has one theme for every class: a token that is never a null handle.
int gTheme = 0;
}  // namespace

HTHEME OpenThemeData(HWND, const String& classList) { return classList.empty() ? nullptr : &gTheme; }

HRESULT CloseThemeData(HTHEME theme) { return theme ? S_OK : E_INVALIDARG; }

HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, Integer, Integer, const char16_t* text, Integer count,
                           Cardinal flags, const TRect* boundingRect, TRect* extentRect) {
    if (!theme || !dc || !text || !extentRect) return E_INVALIDARG;
    String s = count < 0 ? String(text) : String(text, size_t(count));
    TRect r = boundingRect ? *boundingRect : TRect(0, 0, 0, 0);
    ::DrawText(dc, s, r, flags | DT_CALCRECT);
    *extentRect = r;
    return S_OK;
}
