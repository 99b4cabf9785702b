/*
 * Packs the arguments of a drawing or measuring request into small records, which style methods
 * such as those of TSeStyle then take as one parameter. The makers copy what they are given
 * without checking it, and keep no state between calls, so they can be used in any order. Bitmaps
 * are passed on as pointers, not copied. Two functions do more than copy: one turns DrawText flags
 * into an alignment and a set of text styles, the other turns a window button into its hit-test
 * code.
 */
#include "styles/uSeTypes.h"

// The button set does double duty: the style reads the window's state from it, so a maximized
// window has to be described with kwbMaxRestore, not kwbMax. The clip rectangle matters only for
// drawing; measuring and hit-testing work from ARect.
TSeWindowInfo MakeWindowInfo(const TRect& ARect, const TSeWindowDrawStates& AState, const TRect& AClipRect, const TSeWindowButtons& AButtons, const String& ATitle, bool ADisableNCArea) {
    TSeWindowInfo r;
    r.Rect = ARect;
    r.State = AState;
    r.ClipRect = AClipRect;
    r.Buttons = AButtons;
    r.Title = ATitle;
    r.DisableNCArea = ADisableNCArea;
    return r;
}

// Only the icon's address is stored, so the bitmap must outlive the record. An empty ARect makes
// TSeStyle::WindowDrawButton return without drawing.
TSeWindowButtonInfo MakeWindowButtonInfo(const TRect& ARect, TSeWindowButtonClass AButton, TSeWindowButtonDrawState ADrawState, TseBitmap* AIcon) {
    TSeWindowButtonInfo r;
    r.Rect = ARect;
    r.Button = AButton;
    r.DrawState = ADrawState;
    r.Icon = AIcon;
    return r;
}

TSeWindowGripperInfo MakeWindowGripperInfo(const TRect& ARect, bool ASizeable) {
    TSeWindowGripperInfo r;
    r.Rect = ARect;
    r.Sizeable = ASizeable;
    return r;
}

TSeButtonInfo MakeButtonInfo(const TRect& ARect, TSeButtonDrawState ADrawState) {
    TSeButtonInfo r;
    r.Rect = ARect;
    r.DrawState = ADrawState;
    return r;
}

TSeCheckInfo MakeCheckInfo(const TRect& ARect, TSeCheckDrawState ADrawState) {
    TSeCheckInfo r;
    r.Rect = ARect;
    r.DrawState = ADrawState;
    return r;
}

TSeEditInfo MakeEditInfo(const TRect& ARect, TSeEditDrawState ADrawState) {
    TSeEditInfo r;
    r.Rect = ARect;
    r.DrawState = ADrawState;
    return r;
}

TSeEditButtonInfo MakeEditButtonInfo(const TRect& ARect, TSeEditButtonDrawState ADrawState, TSeEditButtonClass AButtonClass) {
    TSeEditButtonInfo r;
    r.Rect = ARect;
    r.DrawState = ADrawState;
    r.ButtonClass = AButtonClass;
    return r;
}

TSeScrollButtonInfo MakeScrollButtonInfo(const TRect& ARect, TSeScrollButtonDrawState ADrawState, TSeScrollButtonClass AButton) {
    TSeScrollButtonInfo r;
    r.Rect = ARect;
    r.DrawState = ADrawState;
    r.Button = AButton;
    return r;
}

TSeScrollAreaInfo MakeScrollAreaInfo(const TRect& ARect, TSeScrollAreaDrawState ADrawState, TSeScrollAreaClass AArea) {
    TSeScrollAreaInfo r;
    r.Rect = ARect;
    r.DrawState = ADrawState;
    r.Area = AArea;
    return r;
}

// Here the part comes before the draw state, while the edit button and scroll makers take the draw
// state first; check the order when copying a call from one to another.
TSeProgressInfo MakeProgressInfo(const TRect& ARect, TSeProgressPart APart, TSeProgressDrawState ADrawState) {
    TSeProgressInfo r;
    r.Rect = ARect;
    r.Part = APart;
    r.DrawState = ADrawState;
    return r;
}

TSeTrackBarInfo MakeTrackBarInfo(const TRect& ARect, TSeTrackBarClass ABar, TSeTrackBarDrawState ADrawState) {
    TSeTrackBarInfo r;
    r.Rect = ARect;
    r.Bar = ABar;
    r.DrawState = ADrawState;
    return r;
}

TSeTrackThumbInfo MakeTrackThumbInfo(const TRect& ARect, TSeTrackThumbClass AThumb, TSeTrackThumbDrawState ADrawState) {
    TSeTrackThumbInfo r;
    r.Rect = ARect;
    r.Thumb = AThumb;
    r.DrawState = ADrawState;
    return r;
}

// Two rectangles of the same type follow each other, so the compiler cannot notice if they are
// swapped: the bounds come first, the area to erase second.
TSeGroupInfo MakeGroupInfo(const TRect& ARect, const TRect& AEraseRect, TSeGroupDrawState ADrawState) {
    TSeGroupInfo r;
    r.Rect = ARect;
    r.EraseRect = AEraseRect;
    r.DrawState = ADrawState;
    return r;
}

TSeTabInfo MakeTabInfo(const TRect& ARect) {
    TSeTabInfo r;
    r.Rect = ARect;
    return r;
}

TSeTabItemInfo MakeTabItemInfo(const TRect& ARect, TSeTabItemClass AItem, TSeTabItemDrawState ADrawState) {
    TSeTabItemInfo r;
    r.Rect = ARect;
    r.Item = AItem;
    r.DrawState = ADrawState;
    return r;
}

TSeHeaderInfo MakeHeaderInfo(const TRect& ARect) {
    TSeHeaderInfo r;
    r.Rect = ARect;
    return r;
}

// Takes two separate states: the section's own and the one it is drawn in.
TSeHeaderSectionInfo MakeHeaderSectionInfo(const TRect& ARect, TSeSectionState AState, TSeSectionDrawState ADrawState) {
    TSeHeaderSectionInfo r;
    r.Rect = ARect;
    r.State = AState;
    r.DrawState = ADrawState;
    return r;
}

TSeStatusInfo MakeStatusInfo(const TRect& ARect) {
    TSeStatusInfo r;
    r.Rect = ARect;
    return r;
}

TSeStatusPanelInfo MakeStatusPanelInfo(const TRect& ARect, TSeStatusPanelClass APanel) {
    TSeStatusPanelInfo r;
    r.Rect = ARect;
    r.Panel = APanel;
    return r;
}

TSeMenuInfo MakeMenuInfo(const TRect& ARect) {
    TSeMenuInfo r;
    r.Rect = ARect;
    return r;
}

TSeMenuItemInfo MakeMenuItemInfo(const TRect& ARect, TSeMenuItemClass AItem, TSeMenuItemDrawState ADrawState) {
    TSeMenuItemInfo r;
    r.Rect = ARect;
    r.Item = AItem;
    r.DrawState = ADrawState;
    return r;
}

// As with the window button's icon, the glyph stays the caller's and must live as long as the
// record is in use.
TSeMenuGlyphInfo MakeMenuGlyphInfo(const TRect& ARect, TseBitmap* AGlyph, TSeGlyphAlign AAlign, TSeMenuGlyph AKind) {
    TSeMenuGlyphInfo r;
    r.Rect = ARect;
    r.Glyph = AGlyph;
    r.Align = AAlign;
    r.Kind = AKind;
    return r;
}

TSeDockInfo MakeDockInfo(const TRect& ARect) {
    TSeDockInfo r;
    r.Rect = ARect;
    return r;
}

TSeToolInfo MakeToolInfo(const TRect& ARect) {
    TSeToolInfo r;
    r.Rect = ARect;
    return r;
}

TSeToolItemInfo MakeToolItemInfo(const TRect& ARect, TSeToolItemClass AItem, TSeToolItemDrawState ADrawState) {
    TSeToolItemInfo r;
    r.Rect = ARect;
    r.Item = AItem;
    r.DrawState = ADrawState;
    return r;
}

// Translates Windows DrawText flags into the style's own terms, so callers can reuse the flags
// they would give to DrawText. DT_CENTER | DT_VCENTER | DT_SINGLELINE, for instance, gives
// ktxaMiddleCenter with ktxsSingleLine. Flags not tested here are dropped without notice.
TSeTextInfo MakeTextInfo(const TRect& ARect, const String& AText, Cardinal AFlags) {
    TSeTextInfo r;
    r.Rect = ARect;
    r.Text = AText;
    // DT_LEFT and DT_TOP are 0 in Windows and cannot be tested for, so left and top are what
    // remains when no other flag is set. If flags conflict, centre wins over right and DT_VCENTER
    // over DT_BOTTOM.
    const bool centre = AFlags & DT_CENTER, right = AFlags & DT_RIGHT;
    // DT_VCENTER counts here even without DT_SINGLELINE, whereas DrawText honours it only for
    // single-line text.
    if (AFlags & DT_VCENTER)
        r.Align = centre ? TSeTextAlign2::ktxaMiddleCenter : right ? TSeTextAlign2::ktxaMiddleRight : TSeTextAlign2::ktxaMiddleLeft;
    else if (AFlags & DT_BOTTOM)
        r.Align = centre ? TSeTextAlign2::ktxaBottomCenter : right ? TSeTextAlign2::ktxaBottomRight : TSeTextAlign2::ktxaBottomLeft;
    else
        r.Align = centre ? TSeTextAlign2::ktxaTopCenter : right ? TSeTextAlign2::ktxaTopRight : TSeTextAlign2::ktxaTopLeft;
    // These tests are independent of one another, so several styles can be set at once, both
    // ellipsis styles included.
    if (AFlags & DT_RTLREADING) r.Style.Include(TSeTextStyle::ktxsRTLReading);
    if (AFlags & DT_NOPREFIX) r.Style.Include(TSeTextStyle::ktxsNoPrefix);
    if (AFlags & DT_SINGLELINE) r.Style.Include(TSeTextStyle::ktxsSingleLine);
    if (AFlags & DT_WORDBREAK) r.Style.Include(TSeTextStyle::ktxsWordBreak);
    if (AFlags & DT_END_ELLIPSIS) r.Style.Include(TSeTextStyle::ktxsEndEllipsis);
    if (AFlags & DT_EXPANDTABS) r.Style.Include(TSeTextStyle::ktxsExpandTabs);
    if (AFlags & DT_WORD_ELLIPSIS) r.Style.Include(TSeTextStyle::ktxsWordEllipsis);
    // No DrawText flag stands for a direction, so the text starts out horizontal; a caller wanting
    // another orientation sets it on the returned record.
    r.Orientation = TSeTextOrientation::ktxoHorizontal;
    return r;
}

// Maps a button class to the code a hit test reports for it. A restore button shares the code of
// its plain form, so kwbMinRestore gives kwhtMinButton; the caller has to know the window's state
// to tell them apart. Classes not listed, such as kwbTopmost and kwbCustom, count as client area.
TSeWindowHitTest WindowButtonHitTest(TSeWindowButtonClass AButton) {
    switch (AButton) {
    case TSeWindowButtonClass::kwbSysMenu: return TSeWindowHitTest::kwhtSysMenu;
    case TSeWindowButtonClass::kwbClose: return TSeWindowHitTest::kwhtCloseButton;
    case TSeWindowButtonClass::kwbHelp: return TSeWindowHitTest::kwhtHelpButton;
    case TSeWindowButtonClass::kwbMin:
    case TSeWindowButtonClass::kwbMinRestore: return TSeWindowHitTest::kwhtMinButton;
    case TSeWindowButtonClass::kwbMax:
    case TSeWindowButtonClass::kwbMaxRestore: return TSeWindowHitTest::kwhtMaxButton;
    case TSeWindowButtonClass::kwbRoll:
    case TSeWindowButtonClass::kwbRollRestore: return TSeWindowHitTest::kwhtRollButton;
    case TSeWindowButtonClass::kwbTray: return TSeWindowHitTest::kwhtTrayButton;
    default: return TSeWindowHitTest::kwhtClient;
    }
}
