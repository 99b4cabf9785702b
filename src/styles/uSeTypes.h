// The vocabulary of the style's elements: info records that describe one element or part (its rectangle,
// class and draw state), the subclasses, part classes and draw states, the text description with its
// conversion from DrawText flags, and the hit-test code of a caption button. Every enumeration is a scoped
// type of one byte; UnsetRect (-1, -1, -1, -1) of the run-time library's types means "no rectangle".
#pragma once

#include "platform/rtl/Sets.h"
#include "platform/vcl/Graphics.h"

// The records below hold bitmaps by pointer alone, so this declaration is enough here; code that
// reads through one of those pointers needs the full class.
class TseBitmap;

// The order runs down one column before moving right, so value / 3 gives the horizontal place and
// value % 3 the vertical one. ktxaBottomCenter is 5: 5 / 3 = 1 is centre and 5 % 3 = 2 is bottom.
// A new enumerator in the middle would break that pattern.
enum class TSeTextAlign2 : uint8_t { ktxaTopLeft, ktxaMiddleLeft, ktxaBottomLeft, ktxaTopCenter, ktxaMiddleCenter, ktxaBottomCenter, ktxaTopRight, ktxaMiddleRight, ktxaBottomRight };
// These are members of a set, so several can hold at once, for example ktxsNoPrefix with
// ktxsSingleLine.
enum class TSeTextStyle : uint8_t { ktxsDropShadow, ktxsRTLReading, ktxsNoPrefix, ktxsWordBreak, ktxsSingleLine, ktxsEndEllipsis, ktxsExpandTabs, ktxsWordEllipsis };
using TSeTextStyles = TSet<TSeTextStyle>;
enum class TSeTextOrientation : uint8_t { ktxoHorizontal, ktxoVerticalTop, ktxoVerticalBottom };
enum class TSeWindowSubclass : uint8_t { kwscStandard, kwscDialog, kwscBorder, kwscMessage, kwscNoBorder, kwscTextured, kwscToolWindow };
// A single enumerator still gets its own type, so a hint subclass cannot be passed where another
// element's subclass is expected.
enum class TSeHintSubclass : uint8_t { khscHintWindow };
enum class TSeLabelSubclass : uint8_t { klscLabel, klscHyperlink, klscHighlight };
enum class TSePanelSubclass : uint8_t { kpscPanel, kpscHeader };
enum class TSeButtonSubclass : uint8_t { kbscButton, kbscComboButton, kbscComboDropDown, kbscDropDown, kbscSpinUp, kbscSpinDown, kbscSpinLeft, kbscSpinRight, kbscSpinPlus, kbscSpinMinus };
enum class TSeCheckSubclass : uint8_t { kcscCheckBox, kcscRadioButton };
enum class TSeSplitterSubclass : uint8_t { ksscSplitter };
// The kssc prefix is shared by the splitter, scroll bar and status bar subclasses, each with the
// value 0. The scoped types keep them apart; a cast to an integer loses the difference.
enum class TSeScrollSubclass : uint8_t { ksscScrollBar };
enum class TSeProgressSubclass : uint8_t { kpscProgressBar, kpscSingleProgressBar };
enum class TSeTrackSubclass : uint8_t { ktscTrackBar, ktscRangeBar };
enum class TSeHeaderSubclass : uint8_t { khscHeader };
enum class TSeStatusSubclass : uint8_t { ksscStatusBar };
// The combo box has no counterpart of kescEditBoth, so edit and combo values do not differ by a
// fixed offset: kescEditLeft is 1 and kescComboBoxLeft is 5, but kescSingleEdit is 7 and
// kescSingleComboBox is 8.
enum class TSeEditSubclass : uint8_t { kescEdit, kescEditLeft, kescEditRight, kescEditBoth, kescComboBox, kescComboBoxLeft, kescComboBoxRight, kescSingleEdit, kescSingleComboBox };
enum class TSeGroupSubclass : uint8_t { kgscGroupBox, kgscRadioGroup };
enum class TSeMemoSubclass : uint8_t { kmscMemo };
enum class TSeBoxSubclass : uint8_t { kbscBox };
enum class TSeMenuSubclass : uint8_t { kmscMenuBar, kmscPopupMenu };
enum class TSeDockSubclass : uint8_t { kdscDock };
enum class TSeToolSubclass : uint8_t { ktscToolMenu, ktscToolBar, ktscToolPopup, ktscToolWindow, ktscRebar };
enum class TSeBarDockSubclass : uint8_t { kbdscBarDock };
enum class TSeBarSubclass : uint8_t { kbscOutlookBar, kbscExplorerBar, kbscGroupBar };
enum class TSeTabSubclass : uint8_t { ktscTab, ktscPage };
enum class TSeListSubclass : uint8_t { klscListBox };
enum class TSeTreeSubclass : uint8_t { ktscTreeList };
enum class TSeGridSubclass : uint8_t { kgscGrid };
// There is no code for a restore, topmost or custom button, so a TSeWindowButtonClass value cannot
// simply be cast to this type; WindowButtonHitTest does the mapping.
enum class TSeWindowHitTest : uint8_t { kwhtClient, kwhtCaption, kwhtLeft, kwhtTop, kwhtRight, kwhtBottom, kwhtBorder, kwhtTopLeft, kwhtTopRight, kwhtBottomLeft, kwhtBottomRight, kwhtCloseButton, kwhtHelpButton, kwhtMinButton, kwhtMaxButton, kwhtRollButton, kwhtTrayButton, kwhtSysMenu, kwhtNonClient, kwhtMenu };
// Window states combine, for example active with maximized, so they travel as a set, while the
// draw states of the parts below are single values.
enum class TSeWindowDrawState : uint8_t { kwdsActive, kwdsMaximized, kwdsMinimized, kwdsRolled, kwdsTopmost };
using TSeWindowDrawStates = TSet<TSeWindowDrawState>;
// A button and its restore form are two classes, not two draw states: kwbMax is 5 and
// kwbMaxRestore is 6. The type serves both as a set, for the buttons of a window, and as one
// value, for the button being described.
enum class TSeWindowButtonClass : uint8_t { kwbSysMenu, kwbClose, kwbHelp, kwbMin, kwbMinRestore, kwbMax, kwbMaxRestore, kwbRoll, kwbRollRestore, kwbTray, kwbTopmost, kwbTopmostRestore, kwbCustom };
using TSeWindowButtons = TSet<TSeWindowButtonClass>;
// The fourth state is inactive, not disabled as in TSeTabButtonDrawState, so equal numbers in the
// two types mean different things.
enum class TSeWindowButtonDrawState : uint8_t { kwbdsNormal, kwbdsHot, kwbdsPressed, kwbdsInactive };
enum class TSeLabelDrawState : uint8_t { kldsNormal, kldsHot, kldsDisabled };
enum class TSePanelButtonClass : uint8_t { kpbcRollUp, kpbcRollDown, kpbcRollLeft, kpbcRollRight, kpbcClose, kpbcCustom };
enum class TSePanelButtonDrawState : uint8_t { kpbdsNormal, kpbdsHot, kpbdsPressed, kpbdsDiabled };
// One value carries the whole state, so focus, default and checked cannot be combined freely. Only
// the listed pairs exist: there is a checked hot state but no checked pressed one, and a caller
// has to choose the nearest.
enum class TSeButtonDrawState : uint8_t { kbdsNormal, kbdsHot, kbdsPressed, kbdsDisabled, kbdsFocused, kbdsFocusedHot, kbdsDefault, kbdsDefaultHot, kbdsChecked, kbdsCheckedDisabled, kbdsCheckedHot, kbdsCheckedFocused };
enum class TSeGlyphAlign : uint8_t { kgfaTopLeft, kgfaTopRight, kgfaBottomLeft, kgfaBottomRight, kgfaCenter };
// Three groups of five in the same order, so the value is group * 5 + state: kcdsMixedPressed is 2
// * 5 + 2 = 12. Zero is the checked normal state, so a record left at its defaults describes a
// checked box, not an empty one.
enum class TSeCheckDrawState : uint8_t { kcdsCheckedNormal, kcdsCheckedHot, kcdsCheckedPressed, kcdsCheckedDisabled, kcdsCheckedFocused, kcdsUncheckedNormal, kcdsUncheckedHot, kcdsUncheckedPressed, kcdsUncheckedDisabled, kcdsUncheckedFocused, kcdsMixedNormal, kcdsMixedHot, kcdsMixedPressed, kcdsMixedDisabled, kcdsMixedFocused };
enum class TSeScrollButtonClass : uint8_t { ksbcUp, ksbcDown, ksbcPageUp, ksbcPageDown, ksbcLeft, ksbcRight, ksbcPageLeft, ksbcPageRight, ksbcHorzSlider, ksbcVertSlider, ksbcPlus, ksbcMinus, ksbcCustom };
// Pressed is 1 and hot is 2 here, the reverse of TSeButtonDrawState, so convert between the two by
// name and not by number.
enum class TSeScrollButtonDrawState : uint8_t { ksbdsNormal, ksbdsPressed, ksbdsHot, ksbdsDisabled };
enum class TSeScrollAreaClass : uint8_t { ksacVertical, ksacHorizontal };
// The order matches TSeScrollButtonDrawState, with pressed ahead of hot.
enum class TSeScrollAreaDrawState : uint8_t { ksadsNormal, ksadsPressed, ksadsHot, ksadsDisabled };
// Vertical and horizontal forms alternate, so an even value is vertical and an odd one horizontal:
// kppChunkHorz is 3.
enum class TSeProgressPart : uint8_t { kppBarVert, kppBarHorz, kppChunkVert, kppChunkHorz, kppSolidVert, kppSolidHorz };
enum class TSeProgressDrawState : uint8_t { kpdsNormal, kpdsDisabled };
enum class TSeTrackBarClass : uint8_t { ktbcVertical, ktbcHorizontal };
enum class TSeTrackBarDrawState : uint8_t { ktrbdsNormal, ktrbdsDisabled };
// The first three values belong to a vertical bar and the last three to a horizontal one, so the
// thumb class has to agree with the TSeTrackBarClass of the bar it lies on.
enum class TSeTrackThumbClass : uint8_t { ktbmVertBoth, ktbmVertRight, ktbmVertLeft, ktbmHorzBoth, ktbmHorzBottom, ktbmHorzTop };
enum class TSeTrackThumbDrawState : uint8_t { kttdsNormal, kttdsHot, kttdsPressed, kttdsFocused, kttdsDisabled };
// This is the place of a section in its header, not how it is drawn; TSeSectionDrawState holds
// that.
enum class TSeSectionState : uint8_t { khssFirst, khssMiddle, khssLast };
enum class TSeSectionDrawState : uint8_t { khdsNormal, khdsPressed, khdsDraggedOut, khdsDragging, khdsHot, khdsUnderDrag, khdsDisabled };
// Disabled is a class here because a status panel has no draw state type of its own.
enum class TSeStatusPanelClass : uint8_t { kspcNormal, kspcDisabled, kspcGripperPanel, kspcGripper };
enum class TSeEditDrawState : uint8_t { kedsNormal, kedsHot, kedsFocused, kedsFocusedHot, kedsDisabled, kedsReadOnly, kedsSelection };
// Focused comes before disabled, so disabled is 4, while in TSeTabButtonDrawState it is 3.
enum class TSeEditButtonDrawState : uint8_t { kebdsNormal, kebdsHot, kebdsPressed, kebdsFocused, kebdsDisabled };
enum class TSeEditButtonClass : uint8_t { kebcDropDown, kebcUpDown, kebcUp, kebcDown, kebcLeft, kebcRight, kebcPlus, kebcMinus, kebcDialog, kebcCustom };
enum class TSeGroupDrawState : uint8_t { kgdsNormal, kgdsDisabled };
enum class TSeMemoDrawState : uint8_t { kmdsNormal, kmdsHot, kmdsFocused, kmdsDisabled, kmdsReadOnly, kmdsSelection };
enum class TSeBoxDrawState : uint8_t { kbxdsNormal, kbxdsDisabled };
// Only the first three values agree with TSeToolItemClass; after them the numbers part, with
// kmicClose at 9 and kticClose at 12.
enum class TSeMenuItemClass : uint8_t { kmicNormal, kmicSeparator, kmicSpace, kmicHomeButton, kmicEndButton, kmicExpandButton, kmicSysMenu, kmicMin, kmicRestore, kmicClose };
enum class TSeMenuItemDrawState : uint8_t { kmidsNormal, kmidsHot, kmidsSelected, kmidsDisabled, kmidsUnused };
// kmgNone is the last value, not zero. A record whose Kind is left at its default therefore asks
// for the check glyph, and code that wants no glyph must say so.
enum class TSeMenuGlyph : uint8_t { kmgCheckGlyph, kmgRadioGlyph, kmgSubMenuGlyph, kmgGlyph, kmgSysMenu, kmgClose, kmgMin, kmgMax, kmgRoll, kmgMinRestore, kmgMaxRestore, kmgRollRestore, kmgTray, kmgNone };
enum class TSeToolItemClass : uint8_t { kticNormal, kticSeparator, kticSpace, kticComboButton, kticComboDropDown, kticDropDown, kticHomeButton, kticendButton, kticExpandButton, kticSysMenu, kticMin, kticRestore, kticClose, kticGripper, kticGripperVert };
// The checked states repeat the first three at an offset of 5: mtidsPressed is 2 and
// mtidsCheckedPressed is 7. Disabled and unused have no checked form, so the offset does not apply
// to them.
enum class TSeToolItemDrawState : uint8_t { mtidsNormal, mtidsHot, mtidsPressed, mtidsDisabled, mtidsUnused, mtidsChecked, mtidsCheckedHot, mtidsCheckedPressed };
// The order is the same as in TSeMenuGlyph, with the empty kind again last at 13; a change to one
// order should be made in both if code converts by number.
enum class TSeToolGlyph : uint8_t { ktigCheckGlyph, ktigRadioGlyph, ktigSubMenuGlyph, ktigGlyph, ktigSysMenu, ktigClose, ktigMin, ktigMax, ktigRoll, ktigMinRestore, ktigMaxRestore, ktigRollRestore, ktigTray, ktgNone };
enum class TSeBarCaptionDrawState : uint8_t { kbcdsNormal, kbcdsHot, kbcdsPressed, kbcdsDisabled, kbcdsRolled };
enum class TSeBarButtonClass : uint8_t { kbbcText, kbbcUp, kbbcDown, kbbcClose };
enum class TSeBarButtonDrawState : uint8_t { kbbdsNormal, kbbdsHot, kbbdsPressed, kbbdsDisabled };
enum class TSeBarItemClass : uint8_t { kbicNormal };
enum class TSeBarItemDrawState : uint8_t { kbidsNormal, kbidsHot, kbidsPressed, kbidsDisabled };
// Four sides of three places each, so the value is side * 3 + place, with the sides in the order
// top, left, right, bottom and the places middle, first, last. ktisRightLast is 2 * 3 + 2 = 8.
enum class TSeTabItemClass : uint8_t { ktisTopMiddle, ktisTopFirst, ktisTopLast, ktisLeftMiddle, ktisLeftFirst, ktisLeftLast, ktisRightMiddle, ktisRightFirst, ktisRightLast, ktisBottomMiddle, ktisBottomFirst, ktisBottomLast };
// The active states follow the plain ones at an offset of 3: ktidsHot is 1 and ktidsActiveHot is
// 4.
enum class TSeTabItemDrawState : uint8_t { ktidsNormal, ktidsHot, ktidsDisabled, ktidsActive, ktidsActiveHot, ktidsActiveDisabled };
enum class TSeTabButtonClass : uint8_t { ktbcClose, ktbcLeft, ktbcDown, ktbcUp, ktbcRight, ktbcCustom };
enum class TSeTabButtonDrawState : uint8_t { ktbdsNormal, ktbdsHot, ktbdsPressed, ktbdsDisabled };
enum class TSeListItemDrawState : uint8_t { klidsNormal, klidsHot, klidsSelected, klidsFocused, klidsDisabled };
// Zero is the checked glyph, so an untouched Kind does not mean unchecked.
enum class TSeListGlyph : uint8_t { klgChecked, klgUnchecked, klgMixed, klgCustom };
enum class TSeTreeItemDrawState : uint8_t { kridsNormal, kridsHot, kridsSelected, kridsFocused, kridsDisabled };
enum class TSeGridItemDrawState : uint8_t { kgidsNormal, kgidsHot, kgidsSelected, kgidsFocused, kgidsDisabled };
enum class TSeGridItemClass : uint8_t { kgicNormal, kgicFixed };

// Empty braces set an enumeration to zero, its first enumerator, so a record made without values
// is aligned top left and horizontal. The same rule gives the other records here their defaults.
struct TSeTextInfo {
    TRect Rect;
    String Text;
    TSeTextAlign2 Align{};
    TSeTextStyles Style;
    TSeTextOrientation Orientation{};
};
// Describes the window as a whole; the details of one caption button go into TSeWindowButtonInfo.
struct TSeWindowInfo {
    TRect Rect;
    TSeWindowDrawStates State;
    TSeWindowButtons Buttons;
    // A second rectangle beside Rect, of the same type, so the compiler cannot tell when the two
    // are mixed up.
    TRect ClipRect;
    String Title;
    bool DisableNCArea = false;
};
struct TSeWindowButtonInfo {
    TRect Rect;
    TSeWindowButtonClass Button{};
    TSeWindowButtonDrawState DrawState{};
    // Null means that no icon was given. The record does not own the bitmap: copying it copies the
    // pointer, and the bitmap must outlive each copy that is still in use.
    TseBitmap* Icon = nullptr;
};
struct TSeWindowGripperInfo {
    TRect Rect;
    bool Sizeable = false;
};
struct TSeHintInfo {
    TRect Rect;
};
// The one record here without a rectangle, so code drawing a label has to get its bounds some
// other way.
struct TSeLabelInfo {
    TSeLabelDrawState DrawState{};
};
struct TSePanelInfo {
    TRect Rect;
};
struct TSePanelButtonInfo {
    TRect Rect;
    TSePanelButtonClass Button{};
    TSePanelButtonDrawState DrawState{};
};
struct TSeButtonInfo {
    TRect Rect;
    TSeButtonDrawState DrawState{};
};
struct TSeGlyphInfo {
    TRect Rect;
    // Borrowed like the icon of a window button: nothing in the record frees it.
    TseBitmap* Glyph = nullptr;
    TSeGlyphAlign Align{};
};
struct TSeCheckInfo {
    TRect Rect;
    TSeCheckDrawState DrawState{};
};
struct TSeSplitterInfo {
    TRect Rect;
};
struct TSeScrollInfo {
    TRect Rect;
};
struct TSeScrollButtonInfo {
    TRect Rect;
    TSeScrollButtonClass Button{};
    TSeScrollButtonDrawState DrawState{};
};
struct TSeScrollAreaInfo {
    TRect Rect;
    TSeScrollAreaClass Area{};
    TSeScrollAreaDrawState DrawState{};
};
struct TSeProgressInfo {
    TRect Rect;
    TSeProgressPart Part{};
    TSeProgressDrawState DrawState{};
};
struct TSeTrackInfo {
    TRect Rect;
};
struct TSeTrackBarInfo {
    TRect Rect;
    TSeTrackBarClass Bar{};
    TSeTrackBarDrawState DrawState{};
};
struct TSeTrackThumbInfo {
    TRect Rect;
    TSeTrackThumbClass Thumb{};
    TSeTrackThumbDrawState DrawState{};
};
struct TSeHeaderInfo {
    TRect Rect;
};
struct TSeHeaderSectionInfo {
    TRect Rect;
    // State is the section's place and DrawState its look; both are needed, and as they are
    // different types a swap does not compile.
    TSeSectionState State{};
    TSeSectionDrawState DrawState{};
};
struct TSeStatusInfo {
    TRect Rect;
};
struct TSeStatusPanelInfo {
    TRect Rect;
    TSeStatusPanelClass Panel{};
};
struct TSeEditInfo {
    TRect Rect;
    TSeEditDrawState DrawState{};
};
struct TSeEditButtonInfo {
    TRect Rect;
    TSeEditButtonDrawState DrawState{};
    TSeEditButtonClass ButtonClass{};
};
// Carries two rectangles, the group's own and one for erasing, which may differ and are set
// separately.
struct TSeGroupInfo {
    TRect Rect;
    TRect EraseRect;
    TSeGroupDrawState DrawState{};
};
struct TSeMemoInfo {
    TRect Rect;
    TSeMemoDrawState DrawState{};
};
struct TSeBoxInfo {
    TRect Rect;
    TSeBoxDrawState DrawState{};
};
struct TSeMenuInfo {
    TRect Rect;
};
struct TSeMenuItemInfo {
    TRect Rect;
    TSeMenuItemClass Item{};
    TSeMenuItemDrawState DrawState{};
};
// Glyph and Kind are independent fields: a null bitmap does not make Kind kmgNone, nor does a kind
// fill in the bitmap.
struct TSeMenuGlyphInfo {
    TRect Rect;
    TseBitmap* Glyph = nullptr;
    TSeGlyphAlign Align{};
    TSeMenuGlyph Kind{};
};
struct TSeDockInfo {
    TRect Rect;
};
struct TSeToolInfo {
    TRect Rect;
};
struct TSeToolItemInfo {
    TRect Rect;
    TSeToolItemClass Item{};
    TSeToolItemDrawState DrawState{};
};
struct TSeToolGlyphInfo {
    TRect Rect;
    TseBitmap* Glyph = nullptr;
    TSeGlyphAlign Align{};
    TSeToolGlyph Kind{};
};
struct TSeBarDockInfo {
    TRect Rect;
};
// Both flags start as false, so a bar gets a caption or a border only when the caller asks for it.
struct TSeBarInfo {
    TRect Rect;
    bool HaveCaption = false;
    bool HaveBorder = false;
};
struct TSeBarCaptionInfo {
    TRect Rect;
    TSeBarCaptionDrawState DrawState{};
};
struct TSeBarButtonInfo {
    TRect Rect;
    TSeBarButtonClass Button{};
    TSeBarButtonDrawState DrawState{};
};
struct TSeBarItemInfo {
    TRect Rect;
    TSeBarItemClass Item{};
    TSeBarItemDrawState DrawState{};
};
struct TSeTabInfo {
    TRect Rect;
};
struct TSeTabItemInfo {
    TRect Rect;
    TSeTabItemClass Item{};
    TSeTabItemDrawState DrawState{};
};
struct TSeTabButtonInfo {
    TRect Rect;
    TSeTabButtonClass Button{};
    TSeTabButtonDrawState DrawState{};
};
struct TSeListInfo {
    TRect Rect;
};
struct TSeListColumnInfo {
    TRect Rect;
};
struct TSeListItemInfo {
    TRect Rect;
    TSeListItemDrawState DrawState{};
};
// Align stands before Glyph here, the other way round from TSeGlyphInfo, which matters when a
// record is filled by a brace list in order.
struct TSeListGlyphInfo {
    TRect Rect;
    TSeGlyphAlign Align{};
    TseBitmap* Glyph = nullptr;
    TSeListGlyph Kind{};
};
struct TSeTreeInfo {
    TRect Rect;
};
struct TSeTreeItemInfo {
    TRect Rect;
    TSeTreeItemDrawState DrawState{};
};
struct TSeGridInfo {
    TRect Rect;
};
// DrawState stands before Item, unlike in TSeTabItemInfo; naming the fields avoids depending on
// the order.
struct TSeGridItemInfo {
    TRect Rect;
    TSeGridItemDrawState DrawState{};
    TSeGridItemClass Item{};
};

// The clip rectangle comes before the buttons here but after them in the record. ARect and
// AClipRect have the same type, so swapping them compiles without a word.
TSeWindowInfo MakeWindowInfo(const TRect& ARect, const TSeWindowDrawStates& AState, const TRect& AClipRect, const TSeWindowButtons& AButtons, const String& ATitle, bool ADisableNCArea);
TSeWindowButtonInfo MakeWindowButtonInfo(const TRect& ARect, TSeWindowButtonClass AButton, TSeWindowButtonDrawState ADrawState, TseBitmap* AIcon);
TSeWindowGripperInfo MakeWindowGripperInfo(const TRect& ARect, bool ASizeable);
TSeButtonInfo MakeButtonInfo(const TRect& ARect, TSeButtonDrawState ADrawState);
TSeCheckInfo MakeCheckInfo(const TRect& ARect, TSeCheckDrawState ADrawState);
TSeEditInfo MakeEditInfo(const TRect& ARect, TSeEditDrawState ADrawState);
TSeEditButtonInfo MakeEditButtonInfo(const TRect& ARect, TSeEditButtonDrawState ADrawState, TSeEditButtonClass AButtonClass);
// The draw state comes before the button class, the reverse of the record's fields. Both are
// scoped types, so a call in the wrong order fails to compile.
TSeScrollButtonInfo MakeScrollButtonInfo(const TRect& ARect, TSeScrollButtonDrawState ADrawState, TSeScrollButtonClass AButton);
TSeScrollAreaInfo MakeScrollAreaInfo(const TRect& ARect, TSeScrollAreaDrawState ADrawState, TSeScrollAreaClass AArea);
TSeProgressInfo MakeProgressInfo(const TRect& ARect, TSeProgressPart APart, TSeProgressDrawState ADrawState);
TSeTrackBarInfo MakeTrackBarInfo(const TRect& ARect, TSeTrackBarClass ABar, TSeTrackBarDrawState ADrawState);
TSeTrackThumbInfo MakeTrackThumbInfo(const TRect& ARect, TSeTrackThumbClass AThumb, TSeTrackThumbDrawState ADrawState);
// The group's rectangle goes first and the erase rectangle second; the compiler cannot catch a
// swap.
TSeGroupInfo MakeGroupInfo(const TRect& ARect, const TRect& AEraseRect, TSeGroupDrawState ADrawState);
TSeTabInfo MakeTabInfo(const TRect& ARect);
TSeTabItemInfo MakeTabItemInfo(const TRect& ARect, TSeTabItemClass AItem, TSeTabItemDrawState ADrawState);
TSeHeaderInfo MakeHeaderInfo(const TRect& ARect);
TSeHeaderSectionInfo MakeHeaderSectionInfo(const TRect& ARect, TSeSectionState AState, TSeSectionDrawState ADrawState);
TSeStatusInfo MakeStatusInfo(const TRect& ARect);
TSeStatusPanelInfo MakeStatusPanelInfo(const TRect& ARect, TSeStatusPanelClass APanel);
TSeMenuInfo MakeMenuInfo(const TRect& ARect);
TSeMenuItemInfo MakeMenuItemInfo(const TRect& ARect, TSeMenuItemClass AItem, TSeMenuItemDrawState ADrawState);
// The caller keeps ownership of AGlyph and has to keep it alive for as long as the record is used.
TSeMenuGlyphInfo MakeMenuGlyphInfo(const TRect& ARect, TseBitmap* AGlyph, TSeGlyphAlign AAlign, TSeMenuGlyph AKind);
TSeDockInfo MakeDockInfo(const TRect& ARect);
TSeToolInfo MakeToolInfo(const TRect& ARect);
TSeToolItemInfo MakeToolItemInfo(const TRect& ARect, TSeToolItemClass AItem, TSeToolItemDrawState ADrawState);
// A text description from DrawText flags (DT_VCENTER or DT_BOTTOM first, then DT_CENTER before DT_RIGHT).
TSeTextInfo MakeTextInfo(const TRect& ARect, const String& AText, Cardinal AFlags);
// The hit-test code of a caption button.
TSeWindowHitTest WindowButtonHitTest(TSeWindowButtonClass AButton);
