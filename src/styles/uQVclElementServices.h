// The element services of the loaded style: the element kinds that the style services hand on whole (menus,
// tool bars, grids, panels, category buttons and panels, hints, tab sets, text labels, the data navigator and
// media player buttons, search indicators, toggle switches, list and tree views). Each answers from the
// asking style's loaded style and falls back to its parent where it has nothing of its own.
#pragma once

#include "platform/vcl/ElementServices.h"

// Declares what each class below shares, so a class body starts with this macro and then lists
// only its overrides. Instance returns the base type, so callers reach the overrides through
// virtual calls. The constructor is protected, so outside code cannot create an object and has to
// go through Instance. The macro only declares Instance, so each class that uses it needs its own
// definition elsewhere. The closing public label matters: without it, the overrides after the
// macro would be protected.
#define QX_ELEMENT_SERVICES_CLASS(Name, Parent)                                                                   \
    QX_CLASS(Name, Parent)                                                                                        \
public:                                                                                                           \
    static TCustomElementServices* Instance();                                                                    \
                                                                                                                  \
protected:                                                                                                        \
    Name() = default;                                                                                             \
                                                                                                                  \
public:

// Only the color question is overridden here. Tab set drawing, sizes and margins resolve to the
// TUxTheme parent by normal inheritance, so a change in that parent shows up in this class too.
class TCustomStyleTabSetElements : public TUxThemeTabSetElements {
    // Declares an Instance that hides any static of the same name in the parent. Static calls are
    // not virtual, so the class named in the call decides which Instance runs.
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleTabSetElements, TUxThemeTabSetElements)
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

// Edges, cell drawing and colors are replaced, while text drawing is not. Grid text therefore
// still takes the inherited DrawText path, even when the cell under it was drawn by this class.
class TCustomStyleGridElements : public TUxThemeGridElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleGridElements, TUxThemeGridElements)
    bool DrawEdge(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect& r, Cardinal edges,
                  Cardinal flags, TRect* contentRect, Integer dpi) override;
    // The rectangle r is a non-const reference, unlike the one in DrawEdge, so an override that
    // shrinks or moves it changes the caller's variable. Work on a copy if the caller should keep
    // its bounds.
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    // Takes neither a device context nor a dpi, so the answer can depend only on the style, part,
    // state and requested color kind. The result comes back through color, and the bool is the
    // only other signal to the caller.
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

// Overrides drawing, text, color and size together. These answers describe the same header, so a
// change to the size it reports has to fit what DrawElement and DrawText paint into that space.
class TCustomStyleCategoryPanelGroupElements : public TUxThemeCategoryPanelGroupElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleCategoryPanelGroupElements, TUxThemeCategoryPanelGroupElements)
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    // The Windows headers define DrawText as a macro, so this declaration and the base one must
    // both be seen with that macro active or both without it. The override keyword turns a
    // mismatch into a compile error instead of a silent new method.
    bool DrawText(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const String& text, TRect& r,
                  Cardinal flags, const TStyleTextOptions& options, Integer dpi) override;
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
    // The elementSize argument selects which measure is wanted and size receives it. The optional
    // rect is a pointer, so its type allows null and it needs a check before it is read.
    bool GetElementSize(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect* rect,
                        TElementSize elementSize, TSize& size, Integer dpi) override;
};

class TCustomStylePanelElements : public TUxThemePanelElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStylePanelElements, TUxThemePanelElements)
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

// Text is not overridden, so a caption is drawn by the inherited DrawText while its background
// comes from this class. Colors for the two have to stay readable together.
class TCustomStyleCategoryButtonElements : public TUxThemeCategoryButtonElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleCategoryButtonElements, TUxThemeCategoryButtonElements)
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

// Has no DrawElement of its own, as this class changes only the text and its color. DrawText and
// GetElementColor should agree on the color for the same part and state, since a caller may ask
// for the color and draw by itself.
class TCustomStyleTextLabelElements : public TUxThemeTextLabelElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleTextLabelElements, TUxThemeTextLabelElements)
    bool DrawText(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const String& text, TRect& r,
                  Cardinal flags, const TStyleTextOptions& options, Integer dpi) override;
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

class TCustomStyleControlBarElements : public TUxThemeControlBarElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleControlBarElements, TUxThemeControlBarElements)
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

class TCustomStyleHintElements : public TUxThemeHintElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleHintElements, TUxThemeHintElements)
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

// Derives straight from TCustomElementServices, with no TUxTheme class in between. A question not
// overridden here therefore gets the general base answer, not one made for this kind of element.
class TCustomStyleSearchIndicatorElements : public TCustomElementServices {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleSearchIndicatorElements, TCustomElementServices)
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    // The bounding rectangle is read-only here, but a caller can pass the same variable for
    // bounding and content. Writing content then changes bounding as well, so take what is needed
    // from bounding first.
    bool GetElementContentRect(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                               const TRect& bounding, TRect& content, Integer dpi) override;
};

class TCustomStyleToggleSwitchElements : public TCustomElementServices {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleToggleSwitchElements, TCustomElementServices)
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
};

// Covers edges, drawing, text, content area, color and transparency, but not sizes or margins,
// which go to TCustomElementServices.
class TCustomStyleToolBarElements : public TCustomElementServices {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleToolBarElements, TCustomElementServices)
    bool DrawEdge(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect& r, Cardinal edges,
                  Cardinal flags, TRect* contentRect, Integer dpi) override;
    // Part and state are plain integers numbered within one element kind, so the compiler cannot
    // catch a menu part passed to the tool bar class. The caller has to pick the services object
    // that matches its numbers.
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    bool DrawText(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const String& text, TRect& r,
                  Cardinal flags, const TStyleTextOptions& options, Integer dpi) override;
    bool GetElementContentRect(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                               const TRect& bounding, TRect& content, Integer dpi) override;
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
    // Tells a caller whether what lies behind the part can show through, and so whether the
    // background must be painted first. Keep it in step with DrawElement: a wrong false can leave
    // old pixels visible.
    bool HasTransparentParts(TCustomStyleServices* style, Integer part, Integer state) override;
};

// Menu layout depends on GetElementMargins and GetElementSize as well as on the drawing methods.
// If DrawElement needs more room for a part, these two have to report it, or items are laid out
// too small for what is painted.
class TCustomStyleMenuElements : public TCustomElementServices {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleMenuElements, TCustomElementServices)
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    bool DrawText(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const String& text, TRect& r,
                  Cardinal flags, const TStyleTextOptions& options, Integer dpi) override;
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
    // The margin argument says which set of margins is asked for, and margins receives the result.
    // The dpi is passed in because the same margin takes more pixels at a higher dpi: 4 pixels at
    // 96 dpi correspond to 6 at 144.
    bool GetElementMargins(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect* rect,
                           TElementMargin margin, TElementMargins& margins, Integer dpi) override;
    bool GetElementSize(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect* rect,
                        TElementSize elementSize, TSize& size, Integer dpi) override;
};

// Drawing and content area form a pair: the glyph or caption a caller places inside content must
// stay clear of the border that DrawElement paints.
class TCustomStyleDataNavButtonElements : public TCustomElementServices {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleDataNavButtonElements, TCustomElementServices)
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    bool GetElementContentRect(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                               const TRect& bounding, TRect& content, Integer dpi) override;
};

class TCustomStyleMPlayerButtonElements : public TCustomElementServices {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleMPlayerButtonElements, TCustomElementServices)
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    bool GetElementContentRect(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                               const TRect& bounding, TRect& content, Integer dpi) override;
};

// Forwards every question to the platform's system style with the details of the served element.
class TUxThemeStyleElements : public TCustomElementServices {
    // The class stays abstract because GetServedElement is pure, so only subclasses that name
    // their element can be created. The overrides here get the element through that virtual call,
    // which lets one set of forwarding methods serve several element kinds.
    QX_ELEMENT_SERVICES_CLASS(TUxThemeStyleElements, TCustomElementServices)
    virtual TThemedElement GetServedElement() = 0;
    bool DrawEdge(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect& r, Cardinal edges,
                  Cardinal flags, TRect* contentRect, Integer dpi) override;
    bool DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state, TRect& r,
                     const TRect* clipRect, Integer dpi) override;
    bool DrawIcon(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect& r,
                  TCustomImageList* images, Integer index, Integer dpi) override;
    bool DrawText(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const String& text, TRect& r,
                  Cardinal flags, const TStyleTextOptions& options, Integer dpi) override;
    bool GetElementContentRect(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                               const TRect& bounding, TRect& content, Integer dpi) override;
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
    bool GetElementMargins(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect* rect,
                           TElementMargin margin, TElementMargins& margins, Integer dpi) override;
    // The region comes back as a GDI handle, not as a copied shape. Whoever ends up owning it must
    // release it with DeleteObject, or the handle leaks.
    bool GetElementRegion(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect& rect,
                          HRGN& region, Integer dpi) override;
    bool GetElementSize(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const TRect* rect,
                        TElementSize elementSize, TSize& size, Integer dpi) override;
    bool GetTextExtent(TCustomStyleServices* style, HDC dc, Integer part, Integer state, const String& text,
                       Cardinal flags, const TRect* bounding, TRect& extent, Integer dpi) override;
    bool HasTransparentParts(TCustomStyleServices* style, Integer part, Integer state) override;
};

// A size question shows the path: GetElementSize is not overridden here, so the version in
// TUxThemeStyleElements runs and asks GetServedElement, which returns teTreeview. A color question
// reaches the override below first.
class TCustomStyleTreeViewElements : public TUxThemeStyleElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleTreeViewElements, TUxThemeStyleElements)
    TThemedElement GetServedElement() override { return teTreeview; }
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

// Differs from the tree view class only in the element it names and in its own color answers.
// Another element kind can be added the same way, and it must be declared before the macro is
// undefined.
class TCustomStyleListViewElements : public TUxThemeStyleElements {
    QX_ELEMENT_SERVICES_CLASS(TCustomStyleListViewElements, TUxThemeStyleElements)
    TThemedElement GetServedElement() override { return teListView; }
    bool GetElementColor(TCustomStyleServices* style, Integer part, Integer state, TElementColor elementColor,
                         TColor& color) override;
};

#undef QX_ELEMENT_SERVICES_CLASS
