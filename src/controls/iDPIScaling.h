// Pixel sizes designed for 96 dots per inch and a default font of height -11, scaled to the screen: in
// proportion to the dots per inch, or to the height the default font takes there.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class IQxApplicationContext;

class CFxDPIScaling {
public:
    CFxDPIScaling() = delete;
    static bool IsDefaultDPI();
    static Integer FontHeightForDPI(Integer ADPI);
    static Integer ScreenFontHeight();
    static Integer ScaleByFont(Integer AValue);
    static Integer UnscaleByFont(Integer AValue);
    static Integer Scale(Integer AValue);
    static Integer Unscale(Integer AValue);
    // Whether the user interface is scaled: never at 96 dots per inch; otherwise as the client settings
    // say ("ScaleUI"), yes without them.
    static bool ScaleUI(const IPtr<IQxApplicationContext>& AAppContext);
    // The default font of new fonts: "Tahoma" at ScaleByFont(-11).
    static void SetDefaultFont();
};
