// The platform's style services over one loaded style file: control details become element details with the
// loaded style's own part numbers and draw states, and every element, text, colour and size question is
// answered from the loaded style.
#pragma once

#include <memory>

#include "platform/vcl/ElementServices.h"
#include "styles/uSeStyle.h"

struct TStyleInfo {
    String Name, Version, Author, AuthorEMail, AuthorURL;
};

class TQVclCustomStyle : public TCustomStyleServices {
    QX_CLASS(TQVclCustomStyle, TCustomStyleServices)
public:
    TQVclCustomStyle();
    ~TQVclCustomStyle() override;

    // A new style services object over the style in Stream; nullptr when the stream holds no style.
    static TQVclCustomStyle* LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream);
    // Whether the stream starts with a style file signature; with Info, the style's header texts are read.
    static bool IsValidStyle(TStream* stream, TStyleInfo* info = nullptr);

    String GetName() override;
    bool ThemesAvailable() override { return IsSourceLoaded(); }
    bool ThemesEnabled() override { return IsSourceLoaded(); }
    // Only the lowest of the style flags.
    Integer StyleFlags() const { return 1; }

    TThemedElementDetails GetElementDetails(TThemedButton detail) override;
    TThemedElementDetails GetElementDetails(TThemedComboBox detail) override;
    TThemedElementDetails GetElementDetails(TThemedEdit detail) override;
    TThemedElementDetails GetElementDetails(TThemedHeader detail) override;
    TThemedElementDetails GetElementDetails(TThemedProgress detail) override;
    TThemedElementDetails GetElementDetails(TThemedRebar detail) override;
    TThemedElementDetails GetElementDetails(TThemedScrollBar detail) override;
    TThemedElementDetails GetElementDetails(TThemedSpin detail) override;
    TThemedElementDetails GetElementDetails(TThemedStatus detail) override;
    TThemedElementDetails GetElementDetails(TThemedTab detail) override;
    TThemedElementDetails GetElementDetails(TThemedTrackBar detail) override;
    TThemedElementDetails GetElementDetails(TThemedWindow detail) override;
    // The kinds answered by element services: part 0, the detail's ordinal as the state.
    TThemedElementDetails GetElementDetails(TThemedMenu detail) override;
    TThemedElementDetails GetElementDetails(TThemedToolBar detail) override;
    TThemedElementDetails GetElementDetails(TThemedCategoryButtons detail) override;
    TThemedElementDetails GetElementDetails(TThemedCategoryPanelGroup detail) override;
    TThemedElementDetails GetElementDetails(TThemedCheckListBox detail) override;
    TThemedElementDetails GetElementDetails(TThemedControlBar detail) override;
    TThemedElementDetails GetElementDetails(TThemedDataNavButtons detail) override;
    TThemedElementDetails GetElementDetails(TThemedMPlayerButtons detail) override;
    TThemedElementDetails GetElementDetails(TThemedGrid detail) override;
    TThemedElementDetails GetElementDetails(TThemedHint detail) override;
    TThemedElementDetails GetElementDetails(TThemedPanel detail) override;
    TThemedElementDetails GetElementDetails(TThemedSearchIndicators detail) override;
    TThemedElementDetails GetElementDetails(TThemedTabSet detail) override;
    TThemedElementDetails GetElementDetails(TThemedTextLabel detail) override;
    TThemedElementDetails GetElementDetails(TThemedToggleSwitch detail) override;
    // List and tree views: the system style's answers.
    TThemedElementDetails GetElementDetails(TThemedListview detail) override;
    TThemedElementDetails GetElementDetails(TThemedTreeview detail) override;
    // The kinds the loaded style has no details for: the caller's record stays as it was.
    bool GetElementDetails(TThemedClock detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedDatePicker detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedFlyOut detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedLink detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedMenuBand detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedMonthCal detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedNavigation detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedTaskBand detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedTaskBar detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedTaskDialog detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedTextStyle detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedToolTip detail, TThemedElementDetails& details) override;
    bool GetElementDetails(TThemedTrayNotify detail, TThemedElementDetails& details) override;
    using TCustomStyleServices::GetElementDetails;
    bool GetElementRegion(const TThemedElementDetails& details, const TRect& r, HRGN& region) override;
    bool HasElementFixedPosition(const TThemedElementDetails& details) override;
    void PaintBorder(TWinControl* control, bool eraseLRCorner) override;

    // Draws on a copy of R; the overload on the caller's own rectangle lets the element enlarge it.
    bool DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& r, const TRect* clipRect,
                     Integer dpi) override;
    using TCustomStyleServices::DrawElement;
    bool DrawText(HDC dc, const TThemedElementDetails& details, const String& text, TRect& r, Cardinal flags,
                  const TStyleTextOptions& options, Integer dpi) override;
    bool GetElementColor(const TThemedElementDetails& details, TElementColor elementColor, TColor& color) override;
    bool GetElementSize(HDC dc, const TThemedElementDetails& details, const TRect* rect, TElementSize elementSize,
                        TSize& size, Integer dpi) override;
    using TCustomStyleServices::GetElementSize;
    bool GetElementMargins(HDC dc, const TThemedElementDetails& details, const TRect* rect,
                           TElementMargin elementMargin, TElementMargins& margins, Integer dpi) override;
    bool GetTextExtent(HDC dc, const TThemedElementDetails& details, const String& text, Cardinal flags,
                       const TRect* boundingRect, TRect& extentRect) override;
    bool DrawIcon(HDC dc, const TThemedElementDetails& details, const TRect& r, TCustomImageList* images,
                  Integer index) override;
    bool GetElementContentRect(HDC dc, const TThemedElementDetails& details, const TRect& bounding,
                               TRect& content) override;
    bool HasTransparentParts(const TThemedElementDetails& details) override;
    // The parent's paint buffer when the parent hands one over, else the parent painted behind the control; a
    // window without a control has its parent erase the background under it. Details and OnlyIfTransparent
    // are not looked at.
    void DrawParentBackground(TControl* control, HDC dc, const TThemedElementDetails* details, bool onlyIfTransparent,
                              const TRect* bounds) override;
    bool DrawParentBackground(HWND window, HDC dc, const TThemedElementDetails* details, bool onlyIfTransparent,
                              const TRect* bounds) override;
    TColor GetStyleColor(TStyleColor color) override;
    TColor GetStyleFontColor(TStyleFont font) override;
    TColor GetSystemColor(TColor color) override;
    TColor ColorToRGB(TColor color) override;
    // Edges in this style's colours.
    bool DrawEdge(HDC dc, const TThemedElementDetails& details, const TRect& r, Cardinal edges, Cardinal flags,
                  TRect* contentRect) override;

    TSeStyle* Source() const { return FSource.get(); }
    bool IsSourceLoaded() const;
    // The element service that answers an element kind; nullptr where the tables here answer.
    TCustomElementServices* CustomElements(TThemedElement element) const { return FCustomElements[element]; }

protected:
    bool DrawElementInPlace(HDC dc, const TThemedElementDetails& details, TRect& r, const TRect* clipRect,
                            Integer dpi) override;

private:
    bool DrawWindowElement(HDC dc, const TThemedElementDetails& details, const TRect& r, Integer dpi);
    bool DrawWindowText(HDC dc, const TThemedElementDetails& details, const String& text, const TRect& r,
                        Cardinal flags, const TStyleTextOptions& options, Integer dpi);
    bool ElementSize(HDC dc, const TThemedElementDetails& details, const TRect* rect, TElementSize elementSize,
                     TSize& size, Integer dpi, bool nested);
    TCustomElementServices* FCustomElements[cThemedElementCount] = {};
    std::unique_ptr<TSeStyle> FSource;
};
