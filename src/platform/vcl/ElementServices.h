// Element services: stateless answerers of one element kind that a style services object hands every
// element question of that kind to. There are no instances to speak of: each class has one, reached through
// Instance(), and a style keeps such pointers as its class references.
#pragma once

#include "platform/vcl/Themes.h"

class TCustomElementServices : public TObject {
    QX_CLASS(TCustomElementServices, TObject)
public:
    static TCustomElementServices* Instance();
    // Every answer of the base is false and writes nothing.
    virtual bool DrawEdge(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect& r,
                          Cardinal edges, Cardinal flags, TRect* contentRect, Integer dpi);
    // R is the caller's own: an element that paints beyond it enlarges it to what it painted.
    virtual bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                             const TRect* clipRect, Integer dpi);
    virtual bool DrawIcon(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect& r,
                          TCustomImageList* images, Integer index, Integer dpi);
    virtual bool DrawText(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const String& text,
                          TRect& r, Cardinal flags, const TStyleTextOptions& options, Integer dpi);
    virtual bool GetElementContentRect(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                                       const TRect& bounding, TRect& content, Integer dpi);
    virtual bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                 TElementColor elementColor, TColor& color);
    virtual bool GetElementMargins(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                                   const TRect* rect, TElementMargin margin, TElementMargins& margins, Integer dpi);
    virtual bool GetElementRegion(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect& rect,
                                  HRGN& region, Integer dpi);
    virtual bool GetElementSize(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect* rect,
                                TElementSize elementSize, TSize& size, Integer dpi);
    virtual bool GetTextExtent(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const String& text,
                               Cardinal flags, const TRect* bounding, TRect& extent, Integer dpi);
    virtual bool HasTransparentParts(TCustomStyleServices* style, Integer part, Integer state);

protected:
    TCustomElementServices() = default;
};

// The platform's own services of the framework's element kinds, as the system style paints them (the flat
// system style draws none of them itself: every answer is the base's).
#define QX_PLATFORM_ELEMENTS(Name)                                                                                \
    class Name : public TCustomElementServices {                                                                  \
        QX_CLASS(Name, TCustomElementServices)                                                                    \
    public:                                                                                                       \
        static TCustomElementServices* Instance();                                                                \
                                                                                                                  \
    protected:                                                                                                    \
        Name() = default;                                                                                         \
    };
QX_PLATFORM_ELEMENTS(TUxThemeTabSetElements)
QX_PLATFORM_ELEMENTS(TUxThemeGridElements)
QX_PLATFORM_ELEMENTS(TUxThemeCategoryPanelGroupElements)
QX_PLATFORM_ELEMENTS(TUxThemePanelElements)
QX_PLATFORM_ELEMENTS(TUxThemeCategoryButtonElements)
QX_PLATFORM_ELEMENTS(TUxThemeTextLabelElements)
QX_PLATFORM_ELEMENTS(TUxThemeControlBarElements)
QX_PLATFORM_ELEMENTS(TUxThemeHintElements)
QX_PLATFORM_ELEMENTS(TUxThemeCheckListBoxElements)
#undef QX_PLATFORM_ELEMENTS

// The platform's graphics utilities: a colour made lighter or darker by a luminance step (hue, luminance and
// saturation on the 0-240 scale).
TColor GetHighLightColor(TColor color, Integer luminance = 19);
TColor GetShadowColor(TColor color, Integer luminance = -50);
