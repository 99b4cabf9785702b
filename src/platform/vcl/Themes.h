// The platform's style services: themed elements and their details, the style-services interface that
// paints them, the style manager that holds the active style, and a flat "system style" that stands in for
// the platform's own look. Enumerations keep the platform's order: stored values and tests use their ordinals.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"

// A forward declaration is enough because DrawIcon() takes only a pointer; code that uses the list
// itself must include ImgList.h, as Themes.cpp does.
class TCustomImageList;

// The kind of thing to paint. Each value except tePage has a detail enumeration below, and the
// GetElementDetails() overload for that enumeration fills in the element, so callers seldom need
// to write one of these values themselves.
enum TThemedElement : uint8_t {
    teButton, teClock, teComboBox, teDatePicker, teEdit, teExplorerBar, teFlyOut, teHeader, teLink, teListView,
    teMenu, teMenuBand, teMonthCal, teNavigation, tePage, teProgress, teRebar, teScrollBar, teSpin, teStartPanel,
    teStatus, teTab, teTaskBand, teTaskBar, teTaskDialog, teTextStyle, teToolBar, teToolTip, teTrackBar,
    teTrayNotify, teTreeview, teWindow, teCategoryButtons, teCategoryPanelGroup, teCheckListBox, teControlBar,
    teDataNavButtons, teGrid, teHint, tePanel, teTabSet, teTextLabel, teMPlayerButtons, teToggleSwitch,
    teSearchIndicators
};
// Must be kept equal to the number of values above: the last one, teSearchIndicators, has ordinal
// 44. Nothing here makes the compiler check it.
constexpr Integer cThemedElementCount = 45;

// Like the other detail enumerations, this one opens with a "don't care" value 0 and a root value
// 1, so the real details start at 2. The enumerations are unscoped: their names share one scope
// and must be unique across the whole header, and a plain integer needs a cast before it can pick
// a GetElementDetails() overload.
enum TThemedButton : uint8_t {
    tbButtonDontCare, tbButtonRoot,
    tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed, tbPushButtonDisabled, tbPushButtonDefaulted,
    tbPushButtonDefaultedAnimating,
    // Radio buttons hold two blocks of four, unchecked from 8 and checked from 12, each in the
    // order normal, hot, pressed, disabled.
    tbRadioButtonUncheckedNormal, tbRadioButtonUncheckedHot, tbRadioButtonUncheckedPressed,
    tbRadioButtonUncheckedDisabled, tbRadioButtonCheckedNormal, tbRadioButtonCheckedHot,
    tbRadioButtonCheckedPressed, tbRadioButtonCheckedDisabled,
    // Check boxes hold five blocks of four from ordinal 16, in the order unchecked, checked,
    // mixed, implicit, excluded. A value can be computed from both: checked and pressed is 16 + 1
    // * 4 + 2 = 22, tbCheckBoxCheckedPressed.
    tbCheckBoxUncheckedNormal, tbCheckBoxUncheckedHot, tbCheckBoxUncheckedPressed, tbCheckBoxUncheckedDisabled,
    tbCheckBoxCheckedNormal, tbCheckBoxCheckedHot, tbCheckBoxCheckedPressed, tbCheckBoxCheckedDisabled,
    tbCheckBoxMixedNormal, tbCheckBoxMixedHot, tbCheckBoxMixedPressed, tbCheckBoxMixedDisabled,
    tbCheckBoxImplicitNormal, tbCheckBoxImplicitHot, tbCheckBoxImplicitPressed, tbCheckBoxImplicitDisabled,
    tbCheckBoxExcludedNormal, tbCheckBoxExcludedHot, tbCheckBoxExcludedPressed, tbCheckBoxExcludedDisabled,
    tbGroupBoxNormal, tbGroupBoxDisabled, tbUserButton,
    // Command links have six states but their glyphs only five, without the animating one. Adding
    // 6 turns a link value into its glyph value except for tbCommandLinkDefaultedAnimating, where
    // it would run past the end.
    tbCommandLinkNormal, tbCommandLinkHot, tbCommandLinkPressed, tbCommandLinkDisabled, tbCommandLinkDefaulted,
    tbCommandLinkDefaultedAnimating,
    tbCommandLinkGlyphNormal, tbCommandLinkGlyphHot, tbCommandLinkGlyphPressed, tbCommandLinkGlyphDisabled,
    tbCommandLinkGlyphDefaulted
};


// The order of states differs between the blocks, so a state offset can't be carried from one to
// another: the transparent background has disabled before focused, while the border has focused
// before disabled.
enum TThemedComboBox : uint8_t {
    tcComboBoxDontCare, tcComboBoxRoot, tcDropDownButtonNormal, tcDropDownButtonHot, tcDropDownButtonPressed,
    tcDropDownButtonDisabled, tcBackground, tcTransparentBackgroundNormal, tcTransparentBackgroundHot,
    tcTransparentBackgroundDisabled, tcTransparentBackgroundFocused, tcBorderNormal, tcBorderHot, tcBorderFocused,
    tcBorderDisabled, tcReadOnlyNormal, tcReadOnlyHot, tcReadOnlyPressed, tcReadOnlyDisabled,
    // The right and left buttons repeat the four states of the plain one: tcDropDownButtonHot is
    // 3, the right one 20 and the left one 24.
    tcDropDownButtonRightNormal, tcDropDownButtonRightHot, tcDropDownButtonRightPressed,
    tcDropDownButtonRightDisabled, tcDropDownButtonLeftNormal, tcDropDownButtonLeftHot,
    tcDropDownButtonLeftPressed, tcDropDownButtonLeftDisabled, tcCueBannerNormal, tcCueBannerHot,
    tcCueBannerPressed, tcCueBannerDisabled
};
// These names begin with "te" just like the values of TThemedElement, so teEdit is an element
// while teEditRoot is a detail of it. Mixing them up in a call is caught by the type, but not
// after a cast to Integer.
enum TThemedEdit : uint8_t {
    teEditDontCare, teEditRoot, teEditTextNormal, teEditTextHot, teEditTextSelected, teEditTextDisabled,
    teEditTextFocused, teEditTextReadOnly, teEditTextAssist, teEditCaret, teBackgroundNormal, teBackgroundHot,
    teBackgroundDisabled, teBackgroundFocused, teBackgroundReadOnly, teBackgroundAssist, tePasswordNormal,
    // Backgrounds with a border go normal, hot, disabled, focused; the scroll variants that follow
    // go normal, hot, focused, disabled.
    teBackgroundWithBorderNormal, teBackgroundWithBorderHot, teBackgroundWithBorderDisabled,
    // Four blocks of four from ordinal 21: no scroll bar, horizontal, vertical, both. The focused
    // vertical one is 21 + 2 * 4 + 2 = 31, teEditBorderVScrollFocused.
    teBackgroundWithBorderFocused, teEditBorderNoScrollNormal, teEditBorderNoScrollHot, teEditBorderNoScrollFocused,
    teEditBorderNoScrollDisabled, teEditBorderHScrollNormal, teEditBorderHScrollHot, teEditBorderHScrollFocused,
    teEditBorderHScrollDisabled, teEditBorderVScrollNormal, teEditBorderVScrollHot, teEditBorderVScrollFocused,
    teEditBorderVScrollDisabled, teEditBorderHVScrollNormal, teEditBorderHVScrollHot, teEditBorderHVScrollFocused,
    teEditBorderHVScrollDisabled
};
// Header details have no disabled state. The items come in threes from ordinal 2: middle, left,
// right, each normal, hot, pressed.
enum TThemedHeader : uint8_t {
    thHeaderDontCare, thHeaderRoot, thHeaderItemNormal, thHeaderItemHot, thHeaderItemPressed,
    thHeaderItemLeftNormal, thHeaderItemLeftHot, thHeaderItemLeftPressed, thHeaderItemRightNormal,
    thHeaderItemRightHot, thHeaderItemRightPressed, thHeaderSortArrowSortedUp, thHeaderSortArrowSortedDown,
    // The drop-down has a "soft hot" state between normal and hot, so hot is the third state here
    // and the second for the items above.
    thHeaderDropDownNormal, thHeaderDropDownSoftHot, thHeaderDropDownHot, thHeaderDropDownFilterNormal,
    thHeaderDropDownFilterSoftHot, thHeaderDropDownFilterHot, thHeaderOverflowNormal, thHeaderOverflowHot
};
// The distance from a horizontal detail to its vertical twin varies: 1 for the bar and the chunk,
// 4 for the fills, 2 for the overlays and the transparent bars. For instance tpFillPaused is 8 and
// tpFillVertPaused is 12.
enum TThemedProgress : uint8_t {
    tpProgressDontCare, tpProgressRoot, tpBar, tpBarVert, tpChunk, tpChunkVert,
    tpFillNormal, tpFillError, tpFillPaused, tpFillPartial, tpFillVertNormal, tpFillVertError, tpFillVertPaused,
    tpFillVertPartial, tpPulseOverlay, tpMoveOverlay, tpPulseOverlayVert, tpMoveOverlayVert,
    tpTransparentBarNormal, tpTransparentBarPartial, tpTransparentBarVertNormal, tpTransparentBarVertPartial
};
// Chevrons and splitters come in threes, with the vertical set directly after the horizontal one:
// tpChevronHot's counterpart here, trChevronHot, is 6 and trChevronVertHot is 9.
enum TThemedRebar : uint8_t {
    trRebarDontCare, trRebarRoot, trGripper, trGripperVert, trBand, trChevronNormal, trChevronHot,
    trChevronPressed, trChevronVertNormal, trChevronVertHot, trChevronVertPressed, trBackground, trSplitterNormal,
    trSplitterHot, trSplitterPressed, trSplitterVertNormal, trSplitterVertHot, trSplitterVertPressed
};
// The largest group by state: thumbs, tracks and grippers take five values each, but arrow buttons
// only four, with their hover values kept apart.
enum TThemedScrollBar : uint8_t {
    tsScrollBarDontCare, tsScrollBarRoot,
    tsArrowBtnUpNormal, tsArrowBtnUpHot, tsArrowBtnUpPressed, tsArrowBtnUpDisabled,
    tsArrowBtnDownNormal, tsArrowBtnDownHot, tsArrowBtnDownPressed, tsArrowBtnDownDisabled,
    tsArrowBtnLeftNormal, tsArrowBtnLeftHot, tsArrowBtnLeftPressed, tsArrowBtnLeftDisabled,
    tsArrowBtnRightNormal, tsArrowBtnRightHot, tsArrowBtnRightPressed, tsArrowBtnRightDisabled,
    // Hover values of the four arrow buttons, placed after all their other states. An offset of 4
    // from an arrow's normal value therefore lands on the next arrow, not on hover:
    // tsArrowBtnUpNormal + 4 is tsArrowBtnDownNormal.
    tsArrowBtnUpHover, tsArrowBtnDownHover, tsArrowBtnLeftHover, tsArrowBtnRightHover,
    // From here to the grippers, blocks of five run normal, hot, pressed, disabled, hover,
    // starting at ordinal 22. The pressed vertical thumb is 22 + 5 + 2 = 29.
    tsThumbBtnHorzNormal, tsThumbBtnHorzHot, tsThumbBtnHorzPressed, tsThumbBtnHorzDisabled, tsThumbBtnHorzHover,
    tsThumbBtnVertNormal, tsThumbBtnVertHot, tsThumbBtnVertPressed, tsThumbBtnVertDisabled, tsThumbBtnVertHover,
    tsLowerTrackHorzNormal, tsLowerTrackHorzHot, tsLowerTrackHorzPressed, tsLowerTrackHorzDisabled,
    tsLowerTrackHorzHover,
    tsUpperTrackHorzNormal, tsUpperTrackHorzHot, tsUpperTrackHorzPressed, tsUpperTrackHorzDisabled,
    tsUpperTrackHorzHover,
    tsLowerTrackVertNormal, tsLowerTrackVertHot, tsLowerTrackVertPressed, tsLowerTrackVertDisabled,
    tsLowerTrackVertHover,
    tsUpperTrackVertNormal, tsUpperTrackVertHot, tsUpperTrackVertPressed, tsUpperTrackVertDisabled,
    tsUpperTrackVertHover,
    tsGripperHorzNormal, tsGripperHorzHot, tsGripperHorzPressed, tsGripperHorzDisabled, tsGripperHorzHover,
    tsGripperVertNormal, tsGripperVertHot, tsGripperVertPressed, tsGripperVertDisabled, tsGripperVertHover,
    // Eight size boxes without states, one value for each placement, at ordinals 62 to 69.
    tsSizeBoxRightAlign, tsSizeBoxLeftAlign, tsSizeBoxTopRightAlign, tsSizeBoxTopLeftAlign,
    tsSizeBoxHalfBottomRightAlign, tsSizeBoxHalfBottomLeftAlign, tsSizeBoxHalfTopRightAlign,
    tsSizeBoxHalfTopLeftAlign
};
// Four blocks of four from ordinal 2: up, down, then the same two for a horizontal spin button.
// Adding 8 turns an upright value into its horizontal twin, so tsUpPressed, 4, becomes
// tsUpHorzPressed, 12.
enum TThemedSpin : uint8_t {
    tsSpinDontCare, tsSpinRoot, tsUpNormal, tsUpHot, tsUpPressed, tsUpDisabled, tsDownNormal, tsDownHot,
    tsDownPressed, tsDownDisabled, tsUpHorzNormal, tsUpHorzHot, tsUpHorzPressed, tsUpHorzDisabled,
    tsDownHorzNormal, tsDownHorzHot, tsDownHorzPressed, tsDownHorzDisabled
};
// None of these has states. The names share the "ts" prefix with the scroll bar and the spin
// button, so new values must avoid theirs.
enum TThemedStatus : uint8_t { tsStatusDontCare, tsStatusRoot, tsPane, tsGripperPane, tsGripper };
// Eight blocks of five states, normal, hot, selected, disabled, focused, from ordinal 2: four for
// the edge positions of a tab and the same four again for the "top" tabs.
enum TThemedTab : uint8_t {
    ttTabDontCare, ttTabRoot,
    ttTabItemNormal, ttTabItemHot, ttTabItemSelected, ttTabItemDisabled, ttTabItemFocused,
    ttTabItemLeftEdgeNormal, ttTabItemLeftEdgeHot, ttTabItemLeftEdgeSelected, ttTabItemLeftEdgeDisabled,
    ttTabItemLeftEdgeFocused,
    ttTabItemRightEdgeNormal, ttTabItemRightEdgeHot, ttTabItemRightEdgeSelected, ttTabItemRightEdgeDisabled,
    ttTabItemRightEdgeFocused,
    ttTabItemBothEdgeNormal, ttTabItemBothEdgeHot, ttTabItemBothEdgeSelected, ttTabItemBothEdgeDisabled,
    ttTabItemBothEdgeFocused,
    // The "top" blocks lie 20 above the plain ones: ttTabItemRightEdgeSelected is 14 and
    // ttTopTabItemRightEdgeSelected is 34.
    ttTopTabItemNormal, ttTopTabItemHot, ttTopTabItemSelected, ttTopTabItemDisabled, ttTopTabItemFocused,
    ttTopTabItemLeftEdgeNormal, ttTopTabItemLeftEdgeHot, ttTopTabItemLeftEdgeSelected,
    ttTopTabItemLeftEdgeDisabled, ttTopTabItemLeftEdgeFocused,
    ttTopTabItemRightEdgeNormal, ttTopTabItemRightEdgeHot, ttTopTabItemRightEdgeSelected,
    ttTopTabItemRightEdgeDisabled, ttTopTabItemRightEdgeFocused,
    ttTopTabItemBothEdgeNormal, ttTopTabItemBothEdgeHot, ttTopTabItemBothEdgeSelected,
    ttTopTabItemBothEdgeDisabled, ttTopTabItemBothEdgeFocused,
    // Details without states, after the last tab block, at ordinals 42 to 44.
    ttPane, ttBody, ttAeroWizardBody
};
// Six thumb shapes of five states from ordinal 4. Focused comes before disabled here, unlike in
// TThemedTab: the focused left thumb is 4 + 4 * 5 + 3 = 27, ttbThumbLeftFocused.
enum TThemedTrackBar : uint8_t {
    ttbTrackBarDontCare, ttbTrackBarRoot, ttbTrack, ttbTrackVert,
    ttbThumbNormal, ttbThumbHot, ttbThumbPressed, ttbThumbFocused, ttbThumbDisabled,
    ttbThumbBottomNormal, ttbThumbBottomHot, ttbThumbBottomPressed, ttbThumbBottomFocused, ttbThumbBottomDisabled,
    ttbThumbTopNormal, ttbThumbTopHot, ttbThumbTopPressed, ttbThumbTopFocused, ttbThumbTopDisabled,
    ttbThumbVertNormal, ttbThumbVertHot, ttbThumbVertPressed, ttbThumbVertFocused, ttbThumbVertDisabled,
    ttbThumbLeftNormal, ttbThumbLeftHot, ttbThumbLeftPressed, ttbThumbLeftFocused, ttbThumbLeftDisabled,
    ttbThumbRightNormal, ttbThumbRightHot, ttbThumbRightPressed, ttbThumbRightFocused, ttbThumbRightDisabled,
    ttbThumbTics, ttbThumbTicsVert
};

// Blocks of three, normal, hot, pressed, mixed with single values for the backgrounds and heads.
enum TThemedExplorerBar : uint8_t {
    tebExplorerBarDontCare, tebExplorerBarRoot,
    tebHeaderBackgroundNormal, tebHeaderBackgroundHot, tebHeaderBackgroundPressed,
    tebHeaderCloseNormal, tebHeaderCloseHot, tebHeaderClosePressed,
    tebHeaderPinNormal, tebHeaderPinHot, tebHeaderPinPressed,
    tebHeaderPinSelectedNormal, tebHeaderPinSelectedHot, tebHeaderPinSelectedPressed,
    tebIEBarMenuNormal, tebIEBarMenuHot, tebIEBarMenuPressed,
    tebNormalGroupBackground,
    tebNormalGroupCollapseNormal, tebNormalGroupCollapseHot, tebNormalGroupCollapsePressed,
    tebNormalGroupExpandNormal, tebNormalGroupExpandHot, tebNormalGroupExpandPressed,
    tebNormalGroupHead,
    // The special group repeats the normal group 8 places further on: tebNormalGroupExpandHot is
    // 22 and tebSpecialGroupExpandHot is 30. Its resting state is named Special instead of Normal.
    tebSpecialGroupBackground,
    tebSpecialGroupCollapseSpecial, tebSpecialGroupCollapseHot, tebSpecialGroupCollapsePressed,
    tebSpecialGroupExpandSpecial, tebSpecialGroupExpandHot, tebSpecialGroupExpandPressed,
    tebSpecialGroupHead
};

// Blocks of three and five states are scattered among single values, so no common formula reaches
// them; use the names.
enum TThemedStartPanel : uint8_t {
    tspStartPanelDontCare, tspStartPanelRoot,
    tspUserPane, tspMorePrograms,
    tspMoreProgramsArrowNormal, tspMoreProgramsArrowHot, tspMoreProgramsArrowPressed,
    tspProgList, tspProgListSeparator, tspPlacesList, tspPlacesListSeparator, tspLogOff,
    tspLogOffButtonsNormal, tspLogOffButtonsHot, tspLogOffButtonsPressed,
    tspUserPicture, tspPreview,
    // The tab, software-explorer and open-box blocks each have five states, with selected where
    // the arrows and log-off buttons have pressed.
    tspMoreProgramsTabNormal, tspMoreProgramsTabHot, tspMoreProgramsTabSelected, tspMoreProgramsTabDisabled,
    tspMoreProgramsTabFocused,
    tspNSCHost,
    tspSoftwareExplorerNormal, tspSoftwareExplorerHot, tspSoftwareExplorerSelected, tspSoftwareExplorerDisabled,
    tspSoftwareExplorerFocused,
    tspOpenBoxNormal, tspOpenBoxHot, tspOpenBoxSelected, tspOpenBoxDisabled, tspOpenBoxFocused,
    tspSearchView,
    // The back arrow stands 30 places after the forward one: tspMoreProgramsArrowHot is 5 and
    // tspMoreProgramsArrowBackHot is 35.
    tspMoreProgramsArrowBackNormal, tspMoreProgramsArrowBackHot, tspMoreProgramsArrowBackPressed,
    tspTopMatch, tspLogOffSplitButtonDropDown
};

// The longest of the detail enumerations, with 106 values. Captions take three states (active,
// inactive, disabled), frames two (active, inactive) and buttons four.
enum TThemedWindow : uint8_t {
    twWindowDontCare, twWindowRoot,
    twCaptionActive, twCaptionInactive, twCaptionDisabled,
    twSmallCaptionActive, twSmallCaptionInactive, twSmallCaptionDisabled,
    twMinCaptionActive, twMinCaptionInactive, twMinCaptionDisabled,
    twSmallMinCaptionActive, twSmallMinCaptionInactive, twSmallMinCaptionDisabled,
    twMaxCaptionActive, twMaxCaptionInactive, twMaxCaptionDisabled,
    twSmallMaxCaptionActive, twSmallMaxCaptionInactive, twSmallMaxCaptionDisabled,
    // Frame sides come in pairs from ordinal 20 in the order left, right, bottom; the small frames
    // start at 26. There is no top frame, as the caption takes that side.
    twFrameLeftActive, twFrameLeftInactive, twFrameRightActive, twFrameRightInactive,
    twFrameBottomActive, twFrameBottomInactive, twSmallFrameLeftActive, twSmallFrameLeftInactive,
    twSmallFrameRightActive, twSmallFrameRightInactive, twSmallFrameBottomActive, twSmallFrameBottomInactive,
    // Buttons and scroll parts take four values each from ordinal 32 to 95: normal, hot, pushed,
    // disabled. Subtracting 32 and taking the remainder by 4 gives the state, as for
    // twCloseButtonPushed: 54 - 32 = 22, remainder 2.
    twSysButtonNormal, twSysButtonHot, twSysButtonPushed, twSysButtonDisabled,
    twMDISysButtonNormal, twMDISysButtonHot, twMDISysButtonPushed, twMDISysButtonDisabled,
    twMinButtonNormal, twMinButtonHot, twMinButtonPushed, twMinButtonDisabled,
    twMDIMinButtonNormal, twMDIMinButtonHot, twMDIMinButtonPushed, twMDIMinButtonDisabled,
    // The maximize button has no MDI block after it, and the close button has a small one in
    // between. So the MDI twin is 4 further for minimize but 8 further for close.
    twMaxButtonNormal, twMaxButtonHot, twMaxButtonPushed, twMaxButtonDisabled,
    twCloseButtonNormal, twCloseButtonHot, twCloseButtonPushed, twCloseButtonDisabled,
    twSmallCloseButtonNormal, twSmallCloseButtonHot, twSmallCloseButtonPushed, twSmallCloseButtonDisabled,
    twMDICloseButtonNormal, twMDICloseButtonHot, twMDICloseButtonPushed, twMDICloseButtonDisabled,
    twRestoreButtonNormal, twRestoreButtonHot, twRestoreButtonPushed, twRestoreButtonDisabled,
    twMDIRestoreButtonNormal, twMDIRestoreButtonHot, twMDIRestoreButtonPushed, twMDIRestoreButtonDisabled,
    twHelpButtonNormal, twHelpButtonHot, twHelpButtonPushed, twHelpButtonDisabled,
    twMDIHelpButtonNormal, twMDIHelpButtonHot, twMDIHelpButtonPushed, twMDIHelpButtonDisabled,
    twHorzScrollNormal, twHorzScrollHot, twHorzScrollPushed, twHorzScrollDisabled,
    twHorzThumbNormal, twHorzThumbHot, twHorzThumbPushed, twHorzThumbDisabled,
    twVertScrollNormal, twVertScrollHot, twVertScrollPushed, twVertScrollDisabled,
    twVertThumbNormal, twVertThumbHot, twVertThumbPushed, twVertThumbDisabled,
    twDialog, twCaptionSizingTemplate, twSmallCaptionSizingTemplate, twFrameLeftSizingTemplate,
    twSmallFrameLeftSizingTemplate, twFrameRightSizingTemplate, twSmallFrameRightSizingTemplate,
    // twFrame closes the list at 105, well apart from the frame sides at 20 to 31.
    twFrameBottomSizingTemplate, twSmallFrameBottomSizingTemplate, twFrame
};

// The detail enumerations of the further element kinds, in the platform's order.
enum TThemedMenu : uint8_t {
    // tmMenuBarItem, 6, is a detail of its own and not the normal state of the bar item, which is
    // tmMenuBarItemNormal, 12.
    tmMenuDontCare, tmMenuRoot, tmMenuItemNormal, tmMenuItemSelected, tmMenuItemDemoted, tmMenuDropDown,
    tmMenuBarItem, tmMenuBarDropDown, tmChevron, tmSeparator, tmMenuBarBackgroundActive,
    tmMenuBarBackgroundInactive, tmMenuBarItemNormal, tmMenuBarItemHot, tmMenuBarItemPushed, tmMenuBarItemDisabled,
    tmMenuBarItemDisabledHot, tmMenuBarItemDisabledPushed, tmPopupBackground, tmPopupBorders, tmPopupCheckNormal,
    // The check background lists disabled before normal, the reverse of the check and bullet
    // values next to it. Adding 1 for "disabled" works there but not here.
    tmPopupCheckDisabled, tmPopupBulletNormal, tmPopupBulletDisabled, tmPopupCheckBackgroundDisabled,
    tmPopupCheckBackgroundNormal, tmPopupCheckBackgroundBitmap, tmPopupGutter, tmPopupItemNormal, tmPopupItemHot,
    tmPopupItemDisabled, tmPopupItemDisabledHot, tmPopupSeparator, tmPopupSubMenuNormal, tmPopupSubMenuDisabled,
    // The system buttons come in pairs, normal then disabled, without a hot value; the hot state
    // must be shown some other way.
    tmSystemCloseNormal, tmSystemCloseDisabled, tmSystemMaximizeNormal, tmSystemMaximizeDisabled,
    tmSystemMinimizeNormal, tmSystemMinimizeDisabled, tmSystemRestoreNormal, tmSystemRestoreDisabled
};
// Seven blocks of eight states from ordinal 2: normal, hot, pressed, disabled, checked, checked
// hot, near hot, other side hot. A checked split button is 2 + 2 * 8 + 4 = 22,
// ttbSplitButtonChecked.
enum TThemedToolBar : uint8_t {
    ttbToolBarDontCare, ttbToolBarRoot, ttbButtonNormal, ttbButtonHot, ttbButtonPressed, ttbButtonDisabled,
    ttbButtonChecked, ttbButtonCheckedHot, ttbButtonNearHot, ttbButtonOtherSideHot, ttbDropDownButtonNormal,
    ttbDropDownButtonHot, ttbDropDownButtonPressed, ttbDropDownButtonDisabled, ttbDropDownButtonChecked,
    ttbDropDownButtonCheckedHot, ttbDropDownButtonNearHot, ttbDropDownButtonOtherSideHot, ttbSplitButtonNormal,
    ttbSplitButtonHot, ttbSplitButtonPressed, ttbSplitButtonDisabled, ttbSplitButtonChecked,
    ttbSplitButtonCheckedHot, ttbSplitButtonNearHot, ttbSplitButtonOtherSideHot, ttbSplitButtonDropDownNormal,
    ttbSplitButtonDropDownHot, ttbSplitButtonDropDownPressed, ttbSplitButtonDropDownDisabled,
    ttbSplitButtonDropDownChecked, ttbSplitButtonDropDownCheckedHot, ttbSplitButtonDropDownNearHot,
    ttbSplitButtonDropDownOtherSideHot, ttbSeparatorNormal, ttbSeparatorHot, ttbSeparatorPressed,
    ttbSeparatorDisabled, ttbSeparatorChecked, ttbSeparatorCheckedHot, ttbSeparatorNearHot,
    ttbSeparatorOtherSideHot, ttbSeparatorVertNormal, ttbSeparatorVertHot, ttbSeparatorVertPressed,
    ttbSeparatorVertDisabled, ttbSeparatorVertChecked, ttbSeparatorVertCheckedHot, ttbSeparatorVertNearHot,
    // The glyph block comes last, 40 places after the drop-down button it belongs to:
    // ttbDropDownButtonHot is 11 and ttbDropDownButtonGlyphHot is 51.
    ttbSeparatorVertOtherSideHot, ttbDropDownButtonGlyphNormal, ttbDropDownButtonGlyphHot,
    ttbDropDownButtonGlyphPressed, ttbDropDownButtonGlyphDisabled, ttbDropDownButtonGlyphChecked,
    ttbDropDownButtonGlyphCheckedHot, ttbDropDownButtonGlyphNearHot, ttbDropDownButtonGlyphOtherSideHot
};
// Glyphs and chevrons list opened before closed here, whereas TThemedTreeview lists closed before
// opened.
enum TThemedCategoryButtons : uint8_t {
    tcbCategoryButtonsDontCare, tcbCategoryButtonsRoot, tcbBackground, tcbCategoryNormal, tcbCategorySelected,
    tcbButtonNormal, tcbButtonHot, tcbButtonSelected, tcbCategoryGlyphOpened, tcbCategoryGlyphClosed,
    tcbCategoryChevronOpened, tcbCategoryChevronClosed
};
// Each chevron has three states, opened before closed. The themed set lies 6 places after the
// plain one: tcpChevronClosedHot is 9 and tcpThemedChevronClosedHot is 15.
enum TThemedCategoryPanelGroup : uint8_t {
    tcpCategoryPanelGroupDontCare, tcpCategoryPanelGroupRoot, tcpBackground, tcpGradientHeader, tcpThemedHeader,
    tcpChevronOpenedNormal, tcpChevronOpenedHot, tcpChevronOpenedPressed, tcpChevronClosedNormal,
    tcpChevronClosedHot, tcpChevronClosedPressed, tcpThemedChevronOpenedNormal, tcpThemedChevronOpenedHot,
    tcpThemedChevronOpenedPressed, tcpThemedChevronClosedNormal, tcpThemedChevronClosedHot,
    tcpThemedChevronClosedPressed
};
// Items and headers know only normal and disabled; selection and focus have no detail here.
enum TThemedCheckListBox : uint8_t {
    tclCheckListBoxDontCare, tclCheckListBoxRoot, tclListItemNormal, tclListItemDisabled, tclHeaderItemNormal,
    tclHeaderItemDisabled
};
// Shares the "tcb" prefix with TThemedCategoryButtons, so a general name such as tcbBackground is
// already taken.
enum TThemedControlBar : uint8_t {
    tcbControlBarDontCare, tcbControlBarRoot, tcbGradientItemFrame
};
// Twelve buttons of four states from ordinal 2, each normal, hot, pressed, disabled. With the
// buttons counted from 0, post is the seventh and its pressed state is 2 + 7 * 4 + 2 = 32,
// tdnbPostPressed.
enum TThemedDataNavButtons : uint8_t {
    tdnbDontCare, tdnbNavigatorRoot, tdnbFirstNormal, tdnbFirstHot, tdnbFirstPressed, tdnbFirstDisabled,
    tdnbPriorNormal, tdnbPriorHot, tdnbPriorPressed, tdnbPriorDisabled, tdnbNextNormal, tdnbNextHot,
    tdnbNextPressed, tdnbNextDisabled, tdnbLastNormal, tdnbLastHot, tdnbLastPressed, tdnbLastDisabled,
    tdnbInsertNormal, tdnbInsertHot, tdnbInsertPressed, tdnbInsertDisabled, tdnbDeleteNormal, tdnbDeleteHot,
    tdnbDeletePressed, tdnbDeleteDisabled, tdnbEditNormal, tdnbEditHot, tdnbEditPressed, tdnbEditDisabled,
    tdnbPostNormal, tdnbPostHot, tdnbPostPressed, tdnbPostDisabled, tdnbCancelNormal, tdnbCancelHot,
    tdnbCancelPressed, tdnbCancelDisabled, tdnbRefreshNormal, tdnbRefreshHot, tdnbRefreshPressed,
    tdnbRefreshDisabled, tdnbApplyUpdatesNormal, tdnbApplyUpdatesHot, tdnbApplyUpdatesPressed,
    tdnbApplyUpdatesDisabled, tdnbCancelUpdatesNormal, tdnbCancelUpdatesHot, tdnbCancelUpdatesPressed,
    tdnbCancelUpdatesDisabled
};
// Laid out like the navigator buttons: nine blocks of four from ordinal 2, so tmpbStopHot is 2 + 2
// * 4 + 1 = 11.
enum TThemedMPlayerButtons : uint8_t {
    tmpbDontCare, tmpbMPlayerButtonsRoot, tmpbPlayNormal, tmpbPlayHot, tmpbPlayPressed, tmpbPlayDisabled,
    tmpbPauseNormal, tmpbPauseHot, tmpbPausePressed, tmpbPauseDisabled, tmpbStopNormal, tmpbStopHot,
    tmpbStopPressed, tmpbStopDisabled, tmpbNextNormal, tmpbNextHot, tmpbNextPressed, tmpbNextDisabled,
    tmpbPrevNormal, tmpbPrevHot, tmpbPrevPressed, tmpbPrevDisabled, tmpbStepNormal, tmpbStepHot, tmpbStepPressed,
    tmpbStepDisabled, tmpbBackNormal, tmpbBackHot, tmpbBackPressed, tmpbBackDisabled, tmpbRecordNormal,
    tmpbRecordHot, tmpbRecordPressed, tmpbRecordDisabled, tmpbEjectNormal, tmpbEjectHot, tmpbEjectPressed,
    tmpbEjectDisabled
};
// The eight cell details appear three times, plain from 2, gradient from 10 and classic from 18,
// in the same order. tgCellRowSelectedCenter is 5, its gradient form 13 and its classic form 21.
enum TThemedGrid : uint8_t {
    tgGridDontCare, tgGridRoot, tgCellNormal, tgCellSelected, tgCellRowSelectedLeft, tgCellRowSelectedCenter,
    tgCellRowSelectedRight, tgFixedCellNormal, tgFixedCellHot, tgFixedCellPressed, tgGradientCellNormal,
    tgGradientCellSelected, tgGradientCellRowSelectedLeft, tgGradientCellRowSelectedCenter,
    tgGradientCellRowSelectedRight, tgGradientFixedCellNormal, tgGradientFixedCellHot, tgGradientFixedCellPressed,
    tgClassicCellNormal, tgClassicCellSelected, tgClassicCellRowSelectedLeft, tgClassicCellRowSelectedCenter,
    tgClassicCellRowSelectedRight, tgClassicFixedCellNormal, tgClassicFixedCellHot, tgClassicFixedCellPressed,
    tgDropDownButtonNormal, tgDropDownButtonHot, tgDropDownButtonPressed, tgDropDownButtonDisabled,
    // The ellipsis button has no disabled state, so the value after its pressed one is already
    // tgIndicatorArrow.
    tgEllipsisButtonNormal, tgEllipsisButtonHot, tgEllipsisButtonPressed, tgIndicatorArrow, tgIndicatorEdit,
    tgIndicatorInsert, tgIndicatorMultiDot, tgIndicatorMultiArrow
};
// The two shapes of a hint window; neither has states.
enum TThemedHint : uint8_t {
    thHintDontCare, thHintRoot, thHintNormal, thHintBalloon
};
// The dock panel values pair normal with selected for each direction, while its pin and close
// buttons have a normal value only. The "tp" prefix is shared with TThemedProgress.
enum TThemedPanel : uint8_t {
    tpPanelDontCare, tpPanelRoot, tpPanelBackground, tpPanelBevel, tpDockPanelHorzNormal, tpDockPanelHorzSelected,
    tpDockPanelVertNormal, tpDockPanelVertSelected, tpDockPanelPinNormal, tpDockPanelCloseNormal
};
// Two blocks of four states, text from 2 and audio from 6, so adding 4 moves from one indicator to
// the other in the same state.
enum TThemedSearchIndicators : uint8_t {
    tsiSearchIndicatorsDontCare, tsiSearchIndicatorsRoot, tsiTextNormal, tsiTextHot, tsiTextPressed,
    tsiTextDisabled, tsiAudioNormal, tsiAudioHot, tsiAudioPressed, tsiAudioDisabled
};
// The two opening values leave out the element's name, yet they keep ordinals 0 and 1 as
// elsewhere.
enum TThemedTabSet : uint8_t {
    tbsDontCare, tbsRoot, tbsBackground, tbsTabNormal, tbsTabSelected
};
// Only normal and disabled exist here, although TStyleFont also has focused and hot fonts for text
// labels.
enum TThemedTextLabel : uint8_t {
    ttlTextLabelDontCare, ttlTextLabelRoot, ttlTextLabelNormal, ttlTextLabelDisabled
};
// Three blocks of three from ordinal 2: track off, track on, thumb. There is no pressed state, so
// disabled is the third value of a block and not the fourth.
enum TThemedToggleSwitch : uint8_t {
    ttsToggleSwitchDontCare, ttsToggleSwitchRoot, ttsTrackOffNormal, ttsTrackOffHot, ttsTrackOffDisabled,
    ttsTrackOnNormal, ttsTrackOnHot, ttsTrackOnDisabled, ttsThumbNormal, ttsThumbHot, ttsThumbDisabled
};
// The system style does not pass these ordinals on: GetElementDetails() maps the ranges to part
// and state numbers by subtraction, so the values within a range must stay together and in order.
enum TThemedListview : uint8_t {
    tlListviewDontCare, tlListviewRoot, tlListItemNormal, tlListItemHot, tlListItemSelected, tlListItemDisabled,
    // The headers run from 11 to 26, eight open and eight closed, and the header lines repeat them
    // 16 places later, from 27 to 42.
    tlListItemSelectedNotFocus, tlListGroup, tlListDetail, tlListSortDetail, tlEmptyText, tlGroupHeaderOpen,
    tlGroupHeaderOpenHot, tlGroupHeaderOpenSelected, tlGroupHeaderOpenSelectedHot,
    tlGroupHeaderOpenSelectedNotFocused, tlGroupHeaderOpenSelectedNotFocusedHot, tlGroupHeaderOpenMixedSelection,
    tlGroupHeaderOpenMixedSelectionHot, tlGroupHeaderClose, tlGroupHeaderCloseHot, tlGroupHeaderCloseSelected,
    tlGroupHeaderCloseSelectedHot, tlGroupHeaderCloseSelectedNotFocused, tlGroupHeaderCloseSelectedNotFocusedHot,
    tlGroupHeaderCloseMixedSelection, tlGroupHeaderCloseMixedSelectionHot, tlGroupHeaderLineOpen,
    tlGroupHeaderLineOpenHot, tlGroupHeaderLineOpenSelected, tlGroupHeaderLineOpenSelectedHot,
    tlGroupHeaderLineOpenSelectedNotFocused, tlGroupHeaderLineOpenSelectedNotFocusedHot,
    tlGroupHeaderLineOpenMixedSelection, tlGroupHeaderLineOpenMixedSelectionHot, tlGroupHeaderLineClose,
    tlGroupHeaderLineCloseHot, tlGroupHeaderLineCloseSelected, tlGroupHeaderLineCloseSelectedHot,
    tlGroupHeaderLineCloseSelectedNotFocused, tlGroupHeaderLineCloseSelectedNotFocusedHot,
    // The two button blocks use hover and pushed where the list items use hot, and each gives
    // states 1 to 3.
    tlGroupHeaderLineCloseMixedSelection, tlGroupHeaderLineCloseMixedSelectionHot, tlExpandButtonNormal,
    tlExpandButtonHover, tlExpandButtonPushed, tlCollapseButtonNormal, tlCollapseButtonHover,
    tlCollapseButtonPushed, tlColumnDetail
};
// Also mapped to parts and states instead of passed on as ordinals; each opened glyph has to
// follow its closed one directly.
enum TThemedTreeview : uint8_t {
    ttTreeviewDontCare, ttTreeviewRoot, ttItemNormal, ttItemHot, ttItemSelected, ttItemDisabled,
    ttItemSelectedNotFocus, ttGlyphClosed, ttGlyphOpened, ttBranch, ttHotGlyphClosed, ttHotGlyphOpened
};

// The detail enumerations of the kinds the framework draws no details for, in the platform's order.
enum TThemedClock : uint8_t {
    // This and the enumerations down to TThemedTrayNotify go with the GetElementDetails() form
    // that returns bool and fills a details argument, so a call with one argument does not compile
    // for them.
    tcClockDontCare, tcClockRoot, tcTimeNormal, tcTimeHot, tcTimePressed
};
// State orders differ by block: the text has disabled before selected, the border runs normal,
// hot, focused, disabled, and the button runs normal, hot, pressed, disabled.
enum TThemedDatePicker : uint8_t {
    tdpDatePickerDontCare, tdpDatePickerRoot, tdpDateTextNormal, tdpDateTextDisabled, tdpDateTextSelected,
    tdpDateBorderNormal, tdpDateBorderHot, tdpDateBorderFocused, tdpDateBorderDisabled,
    tdpShowCalendarButtonRightNormal, tdpShowCalendarButtonRightHot, tdpShowCalendarButtonRightPressed,
    tdpShowCalendarButtonRightDisabled
};
// Links use hover for the state that the other enumerations mostly call hot. The link header is a
// pair of its own, 5 places after the plain link.
enum TThemedFlyOut : uint8_t {
    tfFlyOutDontCare, tfFlyOutRoot, tfFlyOutHeader, tfFlyOutBodyNormal, tfFlyOutBodyEmphasized, tfFlyOutLabelNormal,
    tfFlyOutLabelSelected, tfFlyOutLabelEmphasized, tfFlyOutLabelDisabled, tfFlyOutLinkNormal, tfFlyOutLinkHover,
    tfFlyOutDivider, tfFlyOutWindow, tfFlyOutLinkArea, tfFlyOutLinkHeaderNormal, tfFlyOutLinkHeaderHover
};
// Shares the "tl" prefix with TThemedListview, whose names must not be repeated here.
enum TThemedLink : uint8_t {
    tlLinkDontCare, tlLinkRoot, tlHyperLinkNormalText, tlHyperLinkLinkText
};
// The button and the separator have the same six states, so the separator's value is the button's
// plus 6: tmbNewAppButtonChecked is 6 and tmbSeparatorChecked is 12.
enum TThemedMenuBand : uint8_t {
    tmbMenuBandDontCare, tmbMenuBandRoot, tmbNewAppButtonNormal, tmbNewAppButtonHot, tmbNewAppButtonPressed,
    tmbNewAppButtonDisabled, tmbNewAppButtonChecked, tmbNewAppButtonHotChecked, tmbSeparatorNormal, tmbSeparatorHot,
    tmbSeparatorPressed, tmbSeparatorDisabled, tmbSeparatorChecked, tmbSeparatorHotChecked
};
// Grid cells have no normal value: a cell that is neither hot, marked nor today has no detail of
// its own.
enum TThemedMonthCal : uint8_t {
    tmcMonthCalDontCare, tmcMonthCalRoot, tmcBackground, tmcBorders, tmcGridBackground, tmcColHeaderSplitter,
    tmcGridCellBackgroundSelected, tmcGridCellBackgroundHot, tmcGridCellBackgroundSelectedHot,
    tmcGridCellBackgroundSelectedNotFocused, tmcGridCellBackgroundToday, tmcGridCellHot, tmcGridCellHasState,
    tmcGridCellHasStateHot, tmcGridCellToday, tmcGridCellUpperHot, tmcGridCellUpperHasState,
    // Trailing cells repeat the ordinary ones 7 places further on: tmcGridCellToday is 14 and
    // tmcTrailingGridCellToday is 21.
    tmcGridCellUpperHasStateHot, tmcTrailingGridCellHot, tmcTrailingGridCellHasState,
    tmcTrailingGridCellHasStateHot, tmcTrailingGridCellToday, tmcTrailingGridCellUpperHot,
    tmcTrailingGridCellUpperHasState, tmcTrailingGridCellUpperHasStateHot, tmcNavNextNormal, tmcNavNextHot,
    tmcNavNextPressed, tmcNavNextDisabled, tmcNavPrevNormal, tmcNavPrevHot, tmcNavPrevPressed, tmcNavPrevDisabled
};
// Three buttons of four states from ordinal 2: back, forward, menu. The forward button when
// disabled is 2 + 4 + 3 = 9.
enum TThemedNavigation : uint8_t {
    tnNavigationDontCare, tnNavigationRoot, tnBackButtonNormal, tnBackButtonHot, tnBackButtonPressed,
    tnBackButtonDisabled, tnForwardButtonNormal, tnForwardButtonHot, tnForwardButtonPressed,
    tnForwardButtonDisabled, tnMenuButtonNormal, tnMenuButtonHot, tnMenuButtonPressed, tnMenuButtonDisabled
};
// One of the four detail enumerations that start with "ttb" names; its last value starts with
// "ttp" instead.
enum TThemedTaskBand : uint8_t {
    ttbTaskBandDontCare, ttbTaskBandRoot, ttbGroupCount, ttbFlashButton, ttpFlashButtonGroupMenu
};
// Both blocks list the screen sides as bottom, right, top, left, so the sizing bar is the
// background's value plus 4.
enum TThemedTaskBar : uint8_t {
    ttTaskBarDontCare, ttTaskBarRoot, ttbBackgroundBottom, ttbBackgroundRight, ttbBackgroundTop, ttbBackgroundLeft,
    ttbSizingBarBottom, ttbSizingBarRight, ttbSizingBarTop, ttbSizingBarLeft
};
// Nearly all values are single parts of the dialog. The exception is the expando button, which has
// three states collapsed, from 14, and the same three expanded, from 17.
enum TThemedTaskDialog : uint8_t {
    ttdTaskDialogDontCare, ttdTaskDialogRoot, ttdPrimaryPanel, ttdMainInstructionPane, ttdMainIcon, ttdContentPane,
    ttdContentIcon, ttdExpandedContent, ttdCommandLinkPane, ttdSecondaryPanel, ttdControlPane, ttdButtonSection,
    ttdButtonWrapper, ttdExpandoText, ttdExpandoButtonNormal, ttdExpandoButtonHover, ttdExpandoButtonPressed,
    ttdExpandoButtonExpandedNormal, ttdExpandoButtonExpandedHover, ttdExpandoButtonExpandedPressed,
    ttdVerificationText, ttdFootnotePane, ttdFootnoteArea, ttdFootnoteSeparator, ttdExpandedFooterArea,
    ttdProgressBar, ttdImageAlignment, ttdRadioButtonPane
};
// The hyperlink is the one entry with four states, and the control label has two; the rest are
// plain text roles.
enum TThemedTextStyle : uint8_t {
    ttsTextStyleDontCare, ttsTextStyleRoot, ttsMainInstruction, ttsInstruction, ttsBodyTitle, ttsBodyText,
    ttsSecondaryText, ttsHyperLinkNormal, ttsHyperLinkHot, ttsHyperLinkPressed, ttsHyperLinkDisabled, ttsExpanded,
    ttsLabel, ttsControlLabelNormal, ttsControlLabelDisabled
};
// The standard and balloon tips each take four values, normal and link for the text and then for
// the title, from 2 and from 6.
enum TThemedToolTip : uint8_t {
    tttToolTipDontCare, tttToolTipRoot, tttStandardNormal, tttStandardLink, tttStandardTitleNormal,
    tttStandardTitleLink, tttBaloonNormal, tttBaloonLink, tttBaloonTitleNormal, tttBaloonTitleLink, tttCloseNormal,
    // The stem positions go left, centre, right when pointing up but right, centre, left when
    // pointing down, so adding 3 also swaps the side.
    tttCloseHot, tttClosePressed, tttBalloonStemPointingUpLeftWall, tttBalloonStemPointingUpCentered,
    tttBalloonStemPointingUpRightWall, tttBalloonStemPointingDownRightWall, tttBalloonStemPointingDownCentered,
    tttBalloonStemPointingDownLeftWall, tttWrenchNormal, tttWrenchHot, tttWrenchPressed
};
// Two backgrounds without states.
enum TThemedTrayNotify : uint8_t {
    ttnTrayNotifyDontCare, ttnTrayNotifyRoot, ttnBackground, ttnAnimBackground
};

// Asks GetElementColor() for one colour of an element. The base style answers false for each of
// these and leaves the caller's colour as it was, so callers need a fallback.
enum TElementColor : uint8_t {
    ecBorderColor, ecFillColor, ecTextColor, ecEdgeLightColor, ecEdgeHighLightColor, ecEdgeShadowColor,
    ecEdgeDkShadowColor, ecEdgeFillColor, ecTransparentColor, ecGradientColor1, ecGradientColor2,
    ecGradientColor3, ecGradientColor4, ecGradientColor5, ecShadowColor, ecGlowColor, ecTextBorderColor,
    ecTextShadowColor, ecGlyphTextColor, ecFillColorHint, ecBorderColorHint, ecAccentColorHint, ecTextColorHint,
    ecHeading1TextColor, ecHeading2TextColor, ecBodyTextColor
};
// The ordinal is the index into the name table behind StyleColorIdent(), so a new colour needs its
// name at the same position and a larger count.
enum TStyleColor : uint8_t {
    scBorder, scButtonDisabled, scButtonFocused, scButtonHot, scButtonNormal, scButtonPressed, scCategoryButtons,
    scCategoryButtonsGradientBase, scCategoryButtonsGradientEnd, scCategoryPanelGroup, scComboBox,
    scComboBoxDisabled, scEdit, scEditDisabled, scGrid, scGenericBackground, scGenericGradientBase,
    scGenericGradientEnd, scHintGradientBase, scHintGradientEnd, scListBox, scListBoxDisabled, scListView,
    scPanel, scPanelDisabled, scSplitter, scToolBarGradientBase, scToolBarGradientEnd, scTreeView, scWindow
};
// Sizes the name table and bounds the index. It is scWindow, 29, plus one.
constexpr Integer cStyleColorIdentCount = 30;
// Paired with the table behind StyleFontIdent() in the same way: the name at an index is the
// enumerator without its "sf".
enum TStyleFont : uint8_t {
    sfButtonTextDisabled, sfButtonTextFocused, sfButtonTextHot, sfButtonTextNormal, sfButtonTextPressed,
    sfCaptionTextInactive, sfCaptionTextNormal, sfCategoryPanelGroupHeaderHot, sfCategoryPanelGroupHeaderNormal,
    sfCatgeoryButtonsCategoryNormal, sfCatgeoryButtonsCategorySelected, sfCatgeoryButtonsHot,
    sfCatgeoryButtonsNormal, sfCatgeoryButtonsSelected, sfCheckBoxTextDisabled, sfCheckBoxTextFocused,
    sfCheckBoxTextHot, sfCheckBoxTextNormal, sfCheckBoxTextPressed, sfComboBoxItemDisabled, sfComboBoxItemFocused,
    sfComboBoxItemHot, sfComboBoxItemNormal, sfComboBoxItemSelected, sfEditBoxTextDisabled, sfEditBoxTextFocused,
    sfEditBoxTextHot, sfEditBoxTextNormal, sfEditBoxTextSelected, sfGridItemFixedHot, sfGridItemFixedNormal,
    sfGridItemFixedPressed, sfGridItemNormal, sfGridItemSelected, sfGroupBoxTextDisabled, sfGroupBoxTextNormal,
    sfHeaderSectionTextDisabled, sfHeaderSectionTextHot, sfHeaderSectionTextNormal, sfHeaderSectionTextPressed,
    sfListItemTextDisabled, sfListItemTextFocused, sfListItemTextHot, sfListItemTextNormal, sfListItemTextSelected,
    sfMenuItemTextDisabled, sfMenuItemTextHot, sfMenuItemTextNormal, sfMenuItemTextSelected, sfPanelTextDisabled,
    sfPanelTextNormal, sfPopupMenuItemTextDisabled, sfPopupMenuItemTextHot, sfPopupMenuItemTextNormal,
    sfPopupMenuItemTextSelected, sfRadioButtonTextDisabled, sfRadioButtonTextFocused, sfRadioButtonTextHot,
    sfRadioButtonTextNormal, sfRadioButtonTextPressed, sfSmCaptionTextInactive, sfSmCaptionTextNormal,
    sfStatusPanelTextDisabled, sfStatusPanelTextNormal, sfTabTextActiveDisabled, sfTabTextActiveHot,
    sfTabTextActiveNormal, sfTabTextInactiveDisabled, sfTabTextInactiveHot, sfTabTextInactiveNormal,
    sfTextLabelDisabled, sfTextLabelFocused, sfTextLabelHot, sfTextLabelNormal, sfToolItemTextDisabled,
    sfToolItemTextHot, sfToolItemTextNormal, sfToolItemTextSelected, sfTreeItemTextDisabled, sfTreeItemTextFocused,
    sfTreeItemTextHot, sfTreeItemTextNormal, sfTreeItemTextSelected, sfWindowTextDisabled, sfWindowTextNormal
};
// One more than the last ordinal, sfWindowTextNormal at 84.
constexpr Integer cStyleFontIdentCount = 85;
// The identifiers of the two enumerations above without their prefix ("ButtonNormal", "TextLabelHot").
const char16_t* StyleColorIdent(Integer index);
// Takes a plain Integer, so a loop can run from 0 to cStyleFontIdentCount - 1 without casts; any
// other index gives an empty string.
const char16_t* StyleFontIdent(Integer index);

enum TElementMargin : uint8_t { emSizing, emContent, emCaption };
// esActual is what the shorter GetElementSize() overload asks for.
enum TElementSize : uint8_t { esMinimum, esActual, esStretch };
// Starts with all four at zero, which is also what the base GetElementMargins() returns together
// with false. Two margins are equal when all four widths and heights are.
struct TElementMargins {
    Integer cxLeftWidth = 0, cxRightWidth = 0, cyTopHeight = 0, cyBottomHeight = 0;
    bool operator==(const TElementMargins&) const = default;
};

// Text options of DrawText; Flags say which of the other fields the caller set.
enum TStyleTextFlag : uint8_t { stfTextColor, stfBorderColor, stfBorderSize, stfShadowColor, stfShadowOffset, stfGlowSize };
// Passed to DrawText() by const reference; the base style draws no text and reads none of it.
struct TStyleTextOptions {
    TColor TextColor = clBlack;
    // One bit for each flag, at the flag's ordinal: a caller sets 1 << stfTextColor, which is 1,
    // and not stfTextColor itself, which is 0. The six flags fit in the eight bits.
    uint8_t Flags = 0; // set of TStyleTextFlag
    // With Flags 9, bits 0 and 3 are set: Has(stfShadowColor) shifts by 3, gets 1 and answers
    // true, while Has(stfBorderColor) shifts by 1, gets 4 and answers false.
    bool Has(TStyleTextFlag f) const { return (Flags >> f) & 1; }
};

// What GetElementDetails() returns and the painting methods take. The meaning of Part and State
// belongs to the style that filled them, so details should be asked for again after a change of
// style and not stored across it.
struct TThemedElementDetails {
    TThemedElement Element = teButton;
    // The system style uses 0 for most elements and puts the detail's ordinal in State; only list
    // and tree views get real part numbers from it.
    Integer Part = 0;
    Integer State = 0;
    bool operator==(const TThemedElementDetails&) const = default;
};

// The questions a control asks of the active style. The base answers as the flat system style does.
class TCustomStyleServices : public TObject {
    QX_CLASS(TCustomStyleServices, TObject)
public:
    TCustomStyleServices() = default;
    ~TCustomStyleServices() override = default;

    // Fixed for the system style; a derived style overrides it to give its own name.
    virtual String GetName() { return u"Windows"; }
    virtual bool ThemesAvailable() { return true; }
    virtual bool ThemesEnabled() { return true; }
    bool Available() { return ThemesAvailable(); }
    // Needs both answers, so a style can be available and still be switched off by ThemesEnabled()
    // alone.
    bool Enabled() { return ThemesAvailable() && ThemesEnabled(); }
    // The system style is the platform's own look.
    bool IsSystemStyle() const;

    // One overload for each detail enumeration, chosen by the argument's type. A derived class
    // that overrides some of them hides the rest under the same name, so it needs a
    // using-declaration if the others are to be called through its own type.
    virtual TThemedElementDetails GetElementDetails(TThemedButton detail);
    virtual TThemedElementDetails GetElementDetails(TThemedComboBox detail);
    virtual TThemedElementDetails GetElementDetails(TThemedEdit detail);
    virtual TThemedElementDetails GetElementDetails(TThemedHeader detail);
    virtual TThemedElementDetails GetElementDetails(TThemedProgress detail);
    virtual TThemedElementDetails GetElementDetails(TThemedRebar detail);
    virtual TThemedElementDetails GetElementDetails(TThemedScrollBar detail);
    virtual TThemedElementDetails GetElementDetails(TThemedSpin detail);
    virtual TThemedElementDetails GetElementDetails(TThemedStatus detail);
    virtual TThemedElementDetails GetElementDetails(TThemedTab detail);
    virtual TThemedElementDetails GetElementDetails(TThemedTrackBar detail);
    virtual TThemedElementDetails GetElementDetails(TThemedExplorerBar detail);
    virtual TThemedElementDetails GetElementDetails(TThemedStartPanel detail);
    virtual TThemedElementDetails GetElementDetails(TThemedWindow detail);
    virtual TThemedElementDetails GetElementDetails(TThemedMenu detail);
    virtual TThemedElementDetails GetElementDetails(TThemedToolBar detail);
    virtual TThemedElementDetails GetElementDetails(TThemedCategoryButtons detail);
    virtual TThemedElementDetails GetElementDetails(TThemedCategoryPanelGroup detail);
    virtual TThemedElementDetails GetElementDetails(TThemedCheckListBox detail);
    virtual TThemedElementDetails GetElementDetails(TThemedControlBar detail);
    virtual TThemedElementDetails GetElementDetails(TThemedDataNavButtons detail);
    virtual TThemedElementDetails GetElementDetails(TThemedMPlayerButtons detail);
    virtual TThemedElementDetails GetElementDetails(TThemedGrid detail);
    virtual TThemedElementDetails GetElementDetails(TThemedHint detail);
    virtual TThemedElementDetails GetElementDetails(TThemedPanel detail);
    virtual TThemedElementDetails GetElementDetails(TThemedSearchIndicators detail);
    virtual TThemedElementDetails GetElementDetails(TThemedTabSet detail);
    virtual TThemedElementDetails GetElementDetails(TThemedTextLabel detail);
    virtual TThemedElementDetails GetElementDetails(TThemedToggleSwitch detail);
    // The system style's own part and state numbers of list and tree views.
    virtual TThemedElementDetails GetElementDetails(TThemedListview detail);
    // Takes each glyph and item state to its own number, for example ttItemHot to part 1, state 2,
    // and ttBranch to part 3, state 0.
    virtual TThemedElementDetails GetElementDetails(TThemedTreeview detail);
    // The kinds without details of a loaded style: the flat look answers the element with the value's ordinal;
    // a custom style may leave Details as the caller had it and answer false.
    virtual bool GetElementDetails(TThemedClock detail, TThemedElementDetails& details);
    // A caller should test the result before it uses details, since a custom style may answer
    // false without filling them.
    virtual bool GetElementDetails(TThemedDatePicker detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedFlyOut detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedLink detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedMenuBand detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedMonthCal detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedNavigation detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedTaskBand detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedTaskBar detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedTaskDialog detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedTextStyle detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedToolTip detail, TThemedElementDetails& details);
    virtual bool GetElementDetails(TThemedTrayNotify detail, TThemedElementDetails& details);
    // A new region the caller frees; false when the element has none.
    virtual bool GetElementRegion(const TThemedElementDetails& details, const TRect& r, HRGN& region);
    // Lets a style say that an element keeps a fixed place; the base says no to each element.
    virtual bool HasElementFixedPosition(const TThemedElementDetails&) { return false; }
    // The non-client border of a bordered control.
    virtual void PaintBorder(TWinControl* control, bool eraseLRCorner);
    // The base returns false without touching dc, which tells the caller to paint the element
    // itself. This overload is the one chosen for a const or temporary rectangle.
    virtual bool DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& r, const TRect* clipRect,
                             Integer dpi);
    // The same on the caller's own rectangle, which an element that paints beyond it (the popup-menu background
    // of a custom style) enlarges to what it painted.
    bool DrawElement(HDC dc, const TThemedElementDetails& details, TRect& r, const TRect* clipRect, Integer dpi) {
        // Not virtual: overload resolution picks this method for any modifiable TRect variable,
        // and the work goes on to the virtual DrawElementInPlace(). A style changes the behaviour
        // there and not here.
        return DrawElementInPlace(dc, details, r, clipRect, dpi);
    }
protected:
    // What the overload above runs: a style whose elements change the rectangle draws here.
    virtual bool DrawElementInPlace(HDC dc, const TThemedElementDetails& details, TRect& r, const TRect* clipRect,
                                    Integer dpi) {
        // The cast to a const reference is essential. Without it r would select the TRect&
        // overload above, which calls this method again, and the two would recurse without end.
        // With it the call reaches the virtual const overload, so a style that overrides only that
        // one is still used, and r stays unchanged.
        return DrawElement(dc, details, static_cast<const TRect&>(r), clipRect, dpi);
    }
public:
    // Flags are DrawText flags.
    virtual bool DrawText(HDC dc, const TThemedElementDetails& details, const String& text, TRect& r, Cardinal flags,
                          const TStyleTextOptions& options, Integer dpi);
    // On false, color still holds whatever the caller put into it.
    virtual bool GetElementColor(const TThemedElementDetails& details, TElementColor elementColor, TColor& color);
    // Edges and flags as DrawEdge takes them, painted in R; ContentRect (when given) receives what the
    // painter leaves inside.
    virtual bool DrawEdge(HDC dc, const TThemedElementDetails& details, const TRect& r, Cardinal edges,
                          Cardinal flags, TRect* contentRect);
    // Margins are zeroed first; false when the element has none.
    virtual bool GetElementMargins(HDC dc, const TThemedElementDetails& details, const TRect* rect,
                                   TElementMargin elementMargin, TElementMargins& margins, Integer dpi);
    // ExtentRect: BoundingRect when given, else empty; false when the element does not measure text.
    virtual bool GetTextExtent(HDC dc, const TThemedElementDetails& details, const String& text, Cardinal flags,
                               const TRect* boundingRect, TRect& extentRect);
    // The base sets size to zero and answers false, so a zero size is not by itself a valid
    // measure.
    virtual bool GetElementSize(HDC dc, const TThemedElementDetails& details, const TRect* rect,
                                TElementSize elementSize, TSize& size, Integer dpi);
    bool GetElementSize(HDC dc, const TThemedElementDetails& details, const TRect* rect, TSize& size, Integer dpi) {
        // Goes through the virtual overload, so a style that overrides the longer form serves
        // both.
        return GetElementSize(dc, details, rect, esActual, size, dpi);
    }
    // Icon Index of the image list drawn at R's top-left in its own size.
    virtual bool DrawIcon(HDC dc, const TThemedElementDetails& details, const TRect& r, TCustomImageList* images,
                          Integer index);
    // The base answers false but still fills content with the whole bounding rectangle.
    virtual bool GetElementContentRect(HDC dc, const TThemedElementDetails& details, const TRect& bounding,
                                       TRect& content);
    // Returns a system colour constant and not an RGB value, so pass the result through
    // ColorToRGB() before mixing or splitting it into components. Only scWindow gets the window
    // colour; the other 29 get the button face.
    virtual TColor GetStyleColor(TStyleColor color) { return color == scWindow ? clWindow : clBtnFace; }
    // One answer for all the fonts, disabled and selected ones included; a caller that wants a
    // greyed text must choose that colour itself under the system style.
    virtual TColor GetStyleFontColor(TStyleFont) { return clWindowText; }
    // A system colour as this style paints it, as an RGB value.
    virtual TColor ColorToRGB(TColor color);
    // The base says no for each element, so under the system style a control isn't told to paint
    // its parent's background first.
    virtual bool HasTransparentParts(const TThemedElementDetails& details);
    // Paints the parent's background behind Control into DC (within Bounds when given); with OnlyIfTransparent
    // only where the element has see-through parts. The system style leaves it to the control.
    virtual void DrawParentBackground(TControl* control, HDC dc, const TThemedElementDetails* details,
                                      bool onlyIfTransparent, const TRect* bounds);
    // The same for a window, a control's or another one.
    virtual bool DrawParentBackground(HWND window, HDC dc, const TThemedElementDetails* details,
                                      bool onlyIfTransparent, const TRect* bounds);
    // Hands the colour back as it came, so a system colour stays a system colour; ColorToRGB() is
    // the one that resolves it to an RGB value.
    virtual TColor GetSystemColor(TColor color) { return color; }
};

// The active style: the flat system style until a custom style is set.
class TStyleManager {
public:
    // Falls back to the system style and so never returns null. Don't keep the pointer: after the
    // next SetStyle() it may refer to a style that its owner has freed.
    static TCustomStyleServices* ActiveStyle();
    // The same object on each call, whether or not a custom style is active, so its address can be
    // compared with that of another style.
    static TCustomStyleServices* SystemStyle();
    // Sets the active style (nullptr: the system style) and tells every window with WM_THEMECHANGED. The
    // caller keeps ownership of a custom style and must set another before freeing it.
    static void SetStyle(TCustomStyleServices* style);
    // False after SetStyle(nullptr) and also after SetStyle(SystemStyle()), since both mean the
    // system style.
    static bool IsCustomStyleActive();
    // Whether a control asks its parent for a copy of the parent's paint buffer before painting the parent
    // behind itself (the parent's style hook answers the parent-buffer message).
    static bool UseParentPaintBuffers();
    // Stores the setting and nothing more: no window is told or repainted, so it takes effect when
    // controls next paint and ask for it.
    static void SetUseParentPaintBuffers(bool value);
};

// Sent to a control's parent with the target DC (WParam) and the control (LParam); an answer above 0 means the
// parent has copied its paint buffer there.
constexpr Cardinal WM_STYLEPARENTBUFFER = 0x067F;

// Short for TStyleManager::ActiveStyle(), and like it never null.
TCustomStyleServices* StyleServices();

// The style-aware edge painter: Edges with Flags (as DrawEdge takes them) in Style's colours around R;
// ContentRect (when given) receives the interior the painter leaves.
bool DrawStyleEdge(TCustomStyleServices* style, HDC dc, const TRect& r, Cardinal edges, Cardinal flags,
                   TRect* contentRect);

// The platform's own number for this message. SetStyle() sends it with both parameters 0 and only
// when the active style has really changed.
constexpr Cardinal WM_THEMECHANGED = 0x031A;
