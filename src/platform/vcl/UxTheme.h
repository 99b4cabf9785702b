// The theme functions of the platform over the flat system look: theme data of a window class and text
// measured as the theme would write it.
#pragma once

#include "platform/vcl/Windows.h"

using HTHEME = void*;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Theme data for a window and a list of class names; nullptr when the list is empty.
HTHEME OpenThemeData(HWND wnd, const String& classList);
HRESULT CloseThemeData(HTHEME theme);
// The extent of Count characters of Text (-1: all) written with DrawText flags in the DC's font; with a
// bounding rectangle the text is laid out in it (word breaks). E_INVALIDARG without theme, DC or text.
HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, Integer partId, Integer stateId, const char16_t* text,
                           Integer count, Cardinal flags, const TRect* boundingRect, TRect* extentRect);
