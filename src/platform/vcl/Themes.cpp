/*
 * Implements the flat system style and the switch between it and a custom style. The base class
 * answers a control's questions itself: details become an element with a part and a state, edges,
 * icons and text measuring go to the platform's functions, and the other painting requests return
 * without drawing. A single pointer, gActive, holds the custom style, null meaning the system
 * style; SetStyle() changes it and then tells the top-level windows, while ActiveStyle() turns
 * null back into the shared system object. DrawStyleEdge() stands apart and draws an edge in the
 * colours of the style it is given.
 */
#include "platform/vcl/Themes.h"

#include "platform/vcl/ImgList.h"
#include "platform/vcl/Windows.h"

namespace {
// Null stands for the system style, and SetStyle() keeps it so. The pointer does not own the style
// it refers to.
TCustomStyleServices* gActive = nullptr;

// A function-local static is built on the first call, so initializers of other static objects can
// ask for the style without depending on the order in which source files are initialized.
TCustomStyleServices* SystemInstance() {
    static TCustomStyleServices system;
    return &system;
}
}  // namespace

// Tests identity, not type: a second plain TCustomStyleServices object would answer false here.
bool TCustomStyleServices::IsSystemStyle() const { return this == SystemInstance(); }

TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedButton detail) {
    // The system style's own numbering is not used by the framework: the element with the detail's ordinal.
    return {teButton, 0, Integer(detail)};
}

namespace {
// Indexed by the ordinal of TStyleColor, so the order must match the enumeration exactly: index 4
// is scButtonNormal and gives "ButtonNormal". Too few entries would still compile and leave null
// pointers at the end.
const char16_t* const cStyleColorIdents[cStyleColorIdentCount] = {
    u"Border", u"ButtonDisabled", u"ButtonFocused", u"ButtonHot", u"ButtonNormal", u"ButtonPressed",
    u"CategoryButtons", u"CategoryButtonsGradientBase", u"CategoryButtonsGradientEnd", u"CategoryPanelGroup",
    u"ComboBox", u"ComboBoxDisabled", u"Edit", u"EditDisabled", u"Grid", u"GenericBackground",
    u"GenericGradientBase", u"GenericGradientEnd", u"HintGradientBase", u"HintGradientEnd", u"ListBox",
    u"ListBoxDisabled", u"ListView", u"Panel", u"PanelDisabled", u"Splitter", u"ToolBarGradientBase",
    u"ToolBarGradientEnd", u"TreeView", u"Window"};
// The same pairing with TStyleFont: index 0 is sfButtonTextDisabled and index 84 is
// sfWindowTextNormal. A name inserted in one list but not at the same place in the other shifts
// all the names after it.
const char16_t* const cStyleFontIdents[cStyleFontIdentCount] = {
    u"ButtonTextDisabled", u"ButtonTextFocused", u"ButtonTextHot", u"ButtonTextNormal", u"ButtonTextPressed",
    u"CaptionTextInactive", u"CaptionTextNormal", u"CategoryPanelGroupHeaderHot", u"CategoryPanelGroupHeaderNormal",
    u"CatgeoryButtonsCategoryNormal", u"CatgeoryButtonsCategorySelected", u"CatgeoryButtonsHot",
    u"CatgeoryButtonsNormal", u"CatgeoryButtonsSelected", u"CheckBoxTextDisabled", u"CheckBoxTextFocused",
    u"CheckBoxTextHot", u"CheckBoxTextNormal", u"CheckBoxTextPressed", u"ComboBoxItemDisabled",
    u"ComboBoxItemFocused", u"ComboBoxItemHot", u"ComboBoxItemNormal", u"ComboBoxItemSelected",
    u"EditBoxTextDisabled", u"EditBoxTextFocused", u"EditBoxTextHot", u"EditBoxTextNormal", u"EditBoxTextSelected",
    u"GridItemFixedHot", u"GridItemFixedNormal", u"GridItemFixedPressed", u"GridItemNormal", u"GridItemSelected",
    u"GroupBoxTextDisabled", u"GroupBoxTextNormal", u"HeaderSectionTextDisabled", u"HeaderSectionTextHot",
    u"HeaderSectionTextNormal", u"HeaderSectionTextPressed", u"ListItemTextDisabled", u"ListItemTextFocused",
    u"ListItemTextHot", u"ListItemTextNormal", u"ListItemTextSelected", u"MenuItemTextDisabled",
    u"MenuItemTextHot", u"MenuItemTextNormal", u"MenuItemTextSelected", u"PanelTextDisabled", u"PanelTextNormal",
    u"PopupMenuItemTextDisabled", u"PopupMenuItemTextHot", u"PopupMenuItemTextNormal",
    u"PopupMenuItemTextSelected", u"RadioButtonTextDisabled", u"RadioButtonTextFocused", u"RadioButtonTextHot",
    u"RadioButtonTextNormal", u"RadioButtonTextPressed", u"SmCaptionTextInactive", u"SmCaptionTextNormal",
    u"StatusPanelTextDisabled", u"StatusPanelTextNormal", u"TabTextActiveDisabled", u"TabTextActiveHot",
    u"TabTextActiveNormal", u"TabTextInactiveDisabled", u"TabTextInactiveHot", u"TabTextInactiveNormal",
    u"TextLabelDisabled", u"TextLabelFocused", u"TextLabelHot", u"TextLabelNormal", u"ToolItemTextDisabled",
    u"ToolItemTextHot", u"ToolItemTextNormal", u"ToolItemTextSelected", u"TreeItemTextDisabled",
    u"TreeItemTextFocused", u"TreeItemTextHot", u"TreeItemTextNormal", u"TreeItemTextSelected",
    u"WindowTextDisabled", u"WindowTextNormal"};
}  // namespace

// An index outside the table, such as -1 or 30, gives an empty string instead of null, so the
// result can be read without a null test.
const char16_t* StyleColorIdent(Integer i) { return i >= 0 && i < cStyleColorIdentCount ? cStyleColorIdents[i] : u""; }
const char16_t* StyleFontIdent(Integer i) { return i >= 0 && i < cStyleFontIdentCount ? cStyleFontIdents[i] : u""; }

// Each use defines one overload that keeps the detail's ordinal as the state and leaves the part
// at 0. The enumeration's type alone selects the element, so a wrong pairing in the list below
// would compile without complaint.
#define QX_SYSTEM_DETAILS(Enum, Element)                                                                          \
    TThemedElementDetails TCustomStyleServices::GetElementDetails(Enum detail) { return {Element, 0, Integer(detail)}; }
// For example, tcDropDownButtonHot has ordinal 3 and becomes {teComboBox, 0, 3}.
QX_SYSTEM_DETAILS(TThemedComboBox, teComboBox)
QX_SYSTEM_DETAILS(TThemedEdit, teEdit)
QX_SYSTEM_DETAILS(TThemedHeader, teHeader)
QX_SYSTEM_DETAILS(TThemedProgress, teProgress)
QX_SYSTEM_DETAILS(TThemedRebar, teRebar)
QX_SYSTEM_DETAILS(TThemedScrollBar, teScrollBar)
QX_SYSTEM_DETAILS(TThemedSpin, teSpin)
QX_SYSTEM_DETAILS(TThemedStatus, teStatus)
QX_SYSTEM_DETAILS(TThemedTab, teTab)
QX_SYSTEM_DETAILS(TThemedTrackBar, teTrackBar)
QX_SYSTEM_DETAILS(TThemedExplorerBar, teExplorerBar)
QX_SYSTEM_DETAILS(TThemedStartPanel, teStartPanel)
QX_SYSTEM_DETAILS(TThemedWindow, teWindow)
QX_SYSTEM_DETAILS(TThemedMenu, teMenu)
QX_SYSTEM_DETAILS(TThemedToolBar, teToolBar)
QX_SYSTEM_DETAILS(TThemedCategoryButtons, teCategoryButtons)
QX_SYSTEM_DETAILS(TThemedCategoryPanelGroup, teCategoryPanelGroup)
QX_SYSTEM_DETAILS(TThemedCheckListBox, teCheckListBox)
QX_SYSTEM_DETAILS(TThemedControlBar, teControlBar)
QX_SYSTEM_DETAILS(TThemedDataNavButtons, teDataNavButtons)
QX_SYSTEM_DETAILS(TThemedMPlayerButtons, teMPlayerButtons)
QX_SYSTEM_DETAILS(TThemedGrid, teGrid)
QX_SYSTEM_DETAILS(TThemedHint, teHint)
QX_SYSTEM_DETAILS(TThemedPanel, tePanel)
QX_SYSTEM_DETAILS(TThemedSearchIndicators, teSearchIndicators)
QX_SYSTEM_DETAILS(TThemedTabSet, teTabSet)
QX_SYSTEM_DETAILS(TThemedTextLabel, teTextLabel)
QX_SYSTEM_DETAILS(TThemedToggleSwitch, teToggleSwitch)
#undef QX_SYSTEM_DETAILS

#define QX_SYSTEM_DETAILS_OUT(Enum, Element)                                                                      \
    bool TCustomStyleServices::GetElementDetails(Enum detail, TThemedElementDetails& details) {                   \
        details = {Element, 0, Integer(detail)};                                                                  \
        return true;                                                                                              \
    }
QX_SYSTEM_DETAILS_OUT(TThemedClock, teClock)
QX_SYSTEM_DETAILS_OUT(TThemedDatePicker, teDatePicker)
QX_SYSTEM_DETAILS_OUT(TThemedFlyOut, teFlyOut)
QX_SYSTEM_DETAILS_OUT(TThemedLink, teLink)
QX_SYSTEM_DETAILS_OUT(TThemedMenuBand, teMenuBand)
QX_SYSTEM_DETAILS_OUT(TThemedMonthCal, teMonthCal)
QX_SYSTEM_DETAILS_OUT(TThemedNavigation, teNavigation)
QX_SYSTEM_DETAILS_OUT(TThemedTaskBand, teTaskBand)
QX_SYSTEM_DETAILS_OUT(TThemedTaskBar, teTaskBar)
QX_SYSTEM_DETAILS_OUT(TThemedTaskDialog, teTaskDialog)
QX_SYSTEM_DETAILS_OUT(TThemedTextStyle, teTextStyle)
QX_SYSTEM_DETAILS_OUT(TThemedToolTip, teToolTip)
QX_SYSTEM_DETAILS_OUT(TThemedTrayNotify, teTrayNotify)
#undef QX_SYSTEM_DETAILS_OUT

// List and tree views keep the theme's own numbers: the item part is 1 with the states normal 1, hot 2,
// selected 3, disabled 4 and selected-without-focus 5.
TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedListview detail) {
    // The range tests and subtractions below rely on each group of values being contiguous in
    // TThemedListview; a value moved or inserted there changes the numbers returned here.
    Integer v = detail;
    if (v >= tlListItemNormal && v <= tlListItemSelectedNotFocus) return {teListView, 1, v - tlListItemNormal + 1};
    // Four parts without states: tlListGroup gives part 2, tlListDetail 3, tlListSortDetail 4 and
    // tlEmptyText 5.
    if (v >= tlListGroup && v <= tlEmptyText) return {teListView, 2 + (v - tlListGroup), 0};
    // Open and closed headers share one part with 16 states: tlGroupHeaderOpen is 1 to 8 with its
    // variants, and tlGroupHeaderClose starts at 19 - 11 + 1 = 9.
    if (v >= tlGroupHeaderOpen && v <= tlGroupHeaderCloseMixedSelectionHot)
        return {teListView, 6, v - tlGroupHeaderOpen + 1};
    if (v >= tlGroupHeaderLineOpen && v <= tlGroupHeaderLineCloseMixedSelectionHot)
        return {teListView, 7, v - tlGroupHeaderLineOpen + 1};
    if (v >= tlExpandButtonNormal && v <= tlExpandButtonPushed) return {teListView, 8, v - tlExpandButtonNormal + 1};
    if (v >= tlCollapseButtonNormal && v <= tlCollapseButtonPushed)
        return {teListView, 9, v - tlCollapseButtonNormal + 1};
    if (v == tlColumnDetail) return {teListView, 10, 0};
    // Reached by the two leading values, tlListviewDontCare and tlListviewRoot, which name no
    // particular part.
    return {teListView, 0, 0};
}

TThemedElementDetails TCustomStyleServices::GetElementDetails(TThemedTreeview detail) {
    Integer v = detail;
    if (v >= ttItemNormal && v <= ttItemSelectedNotFocus) return {teTreeview, 1, v - ttItemNormal + 1};
    // Closed is state 1 and opened is state 2; this holds because the opened value directly
    // follows the closed one. The hot glyphs below work alike, as part 4.
    if (v == ttGlyphClosed || v == ttGlyphOpened) return {teTreeview, 2, v - ttGlyphClosed + 1};
    if (v == ttBranch) return {teTreeview, 3, 0};
    if (v == ttHotGlyphClosed || v == ttHotGlyphOpened) return {teTreeview, 4, v - ttHotGlyphClosed + 1};
    return {teTreeview, 0, 0};
}

bool TCustomStyleServices::DrawIcon(HDC dc, const TThemedElementDetails&, const TRect& r, TCustomImageList* images,
                                    Integer index) {
    // A missing or empty image list is a plain false with nothing drawn, as is an index for which
    // GetIcon() fails.
    if (!images || images->Width() <= 0 || images->Height() <= 0) return false;
    TIcon icon;
    if (!images->GetIcon(index, &icon)) return false;
    // Zero width and height with DI_NORMAL draw the icon in its own size, so only the top-left
    // corner of r matters and the icon is not clipped to the rectangle.
    return DrawIconEx(dc, r.Left, r.Top, &icon, 0, 0, 0, nullptr, DI_NORMAL);
}

bool TCustomStyleServices::DrawEdge(HDC dc, const TThemedElementDetails&, const TRect& r, Cardinal edges,
                                    Cardinal flags, TRect* contentRect) {
    // A working copy, since r is const. contentRect is written last, after drawing, so it may
    // point at the same rectangle as r.
    TRect q = r;
    // The leading :: is needed: inside the class the member of the same name hides the platform's
    // function.
    bool ok = ::DrawEdge(dc, q, edges, flags);
    if (contentRect) *contentRect = q;
    return ok;
}

bool TCustomStyleServices::GetElementMargins(HDC, const TThemedElementDetails&, const TRect*, TElementMargin,
                                             TElementMargins& margins, Integer) {
    margins = TElementMargins();
    return false;
}

bool TCustomStyleServices::GetTextExtent(HDC dc, const TThemedElementDetails&, const String& text, Cardinal flags,
                                         const TRect* boundingRect, TRect& extentRect) {
    // Set before the test of dc, so the caller gets a defined rectangle even when the answer is
    // false. The width given here is also what DT_WORDBREAK wraps to while measuring.
    extentRect = boundingRect ? *boundingRect : TRect(0, 0, 0, 0);
    if (!dc) return false;
    // The flat look measures text as it draws it: in the context's font.
    ::DrawText(dc, text, extentRect, flags | DT_CALCRECT);
    return true;
}

bool TCustomStyleServices::DrawText(HDC, const TThemedElementDetails&, const String&, TRect&, Cardinal,
                                    const TStyleTextOptions&, Integer) {
    return false;
}
bool TCustomStyleServices::GetElementColor(const TThemedElementDetails&, TElementColor, TColor&) { return false; }
bool TCustomStyleServices::GetElementSize(HDC, const TThemedElementDetails&, const TRect*, TElementSize, TSize& size,
                                          Integer) {
    // The size is zeroed even though the answer is false, so a caller that ignores the result
    // doesn't read an old value. GetElementColor() and GetElementRegion(), by contrast, leave
    // their output untouched.
    size = TSize();
    return false;
}
bool TCustomStyleServices::GetElementContentRect(HDC, const TThemedElementDetails&, const TRect& bounding,
                                                 TRect& content) {
    // The whole bounding rectangle counts as content, which stays usable although the answer is
    // false.
    content = bounding;
    return false;
}
bool TCustomStyleServices::GetElementRegion(const TThemedElementDetails&, const TRect&, HRGN&) { return false; }
void TCustomStyleServices::PaintBorder(TWinControl*, bool) {}

// Without the leading :: this would call itself without end.
TColor TCustomStyleServices::ColorToRGB(TColor color) { return ::ColorToRGB(color); }

bool TCustomStyleServices::DrawElement(HDC, const TThemedElementDetails&, const TRect&, const TRect*, Integer) {
    return false;
}

bool TCustomStyleServices::HasTransparentParts(const TThemedElementDetails&) { return false; }

void TCustomStyleServices::DrawParentBackground(TControl*, HDC, const TThemedElementDetails*, bool, const TRect*) {}
bool TCustomStyleServices::DrawParentBackground(HWND, HDC, const TThemedElementDetails*, bool, const TRect*) {
    return false;
}

namespace {
// One setting for the whole process, off at the start. It is merely stored here and does not
// change with the style.
bool gUseParentPaintBuffers = false;
}
bool TStyleManager::UseParentPaintBuffers() { return gUseParentPaintBuffers; }
void TStyleManager::SetUseParentPaintBuffers(bool value) { gUseParentPaintBuffers = value; }

// Never null, so callers can use the result directly.
TCustomStyleServices* TStyleManager::ActiveStyle() { return gActive ? gActive : SystemInstance(); }
TCustomStyleServices* TStyleManager::SystemStyle() { return SystemInstance(); }
bool TStyleManager::IsCustomStyleActive() { return gActive != nullptr && gActive != SystemInstance(); }

void TStyleManager::SetStyle(TCustomStyleServices* style) {
    // Folds the system style into null, so that setting it while it is already in effect counts as
    // no change on the next line.
    if (style == SystemInstance()) style = nullptr;
    if (style == gActive) return;
    // Stored before the messages go out, because a window that handles WM_THEMECHANGED and asks
    // for ActiveStyle() must already get the new style.
    gActive = style;
    // The frames that styled windows took hold only under a custom style.
    SetOwnWindowFramesInEffect(style != nullptr);
    // The messages are sent, not posted, so the windows have handled the change by the time
    // SetStyle() returns; the former style must stay alive until then.
    for (HWND w : GetTopLevelWindows()) SendMessage(w, WM_THEMECHANGED, 0, 0);
}

TCustomStyleServices* StyleServices() { return TStyleManager::ActiveStyle(); }

bool DrawStyleEdge(TCustomStyleServices* style, HDC dc, const TRect& r, Cardinal edges, Cardinal flags,
                   TRect* contentRect) {
    // Nothing is painted and contentRect is left as it was.
    if (!dc || !style) return false;
    TRect q = r;
    // Draws a ring one pixel wide and then shrinks q, but only on the sides named in flags, so the
    // next ring fits inside it. Bottom and right are painted last and therefore own the top-right
    // and bottom-left corner pixels. With all four sides, (0, 0, 10, 10) becomes (1, 1, 9, 9).
    auto ring = [&](TColor tl, TColor br) {
        tl = style->ColorToRGB(tl);
        br = style->ColorToRGB(br);
        if (flags & BF_TOP) FillRectColor(dc, TRect(q.Left, q.Top, q.Right, q.Top + 1), tl);
        if (flags & BF_LEFT) FillRectColor(dc, TRect(q.Left, q.Top, q.Left + 1, q.Bottom), tl);
        if (flags & BF_BOTTOM) FillRectColor(dc, TRect(q.Left, q.Bottom - 1, q.Right, q.Bottom), br);
        if (flags & BF_RIGHT) FillRectColor(dc, TRect(q.Right - 1, q.Top, q.Right, q.Bottom), br);
        if (flags & BF_TOP) ++q.Top;
        if (flags & BF_LEFT) ++q.Left;
        if (flags & BF_BOTTOM) --q.Bottom;
        if (flags & BF_RIGHT) --q.Right;
    };
    // The low two bits choose the outer ring and the next two the inner one. EDGE_RAISED is 5, so
    // outer is 1 and inner is 4 and two rings are drawn. If both bits of a pair are set, neither
    // test matches and that ring is left out.
    Cardinal outer = edges & 3, inner = edges & 12;
    if (outer == BDR_RAISEDOUTER) ring(cl3DLight, cl3DDkShadow);
    else if (outer == BDR_SUNKENOUTER) ring(clBtnShadow, clBtnHighlight);
    // Must follow the outer ring, which has already moved q inward.
    if (inner == BDR_RAISEDINNER) ring(clBtnHighlight, clBtnShadow);
    else if (inner == BDR_SUNKENINNER) ring(cl3DDkShadow, cl3DLight);
    // Reported whether or not flags contain BF_ADJUST, and equal to r when no ring was drawn.
    if (contentRect) *contentRect = q;
    return true;
}
