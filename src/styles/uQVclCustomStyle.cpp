/*
 * Answers the platform's theming calls from a style held in FSource. A caller turns a themed enum
 * value into an element, part and state with GetElementDetails and passes these to the methods for
 * drawing, text, colours, sizes and rectangles. Those look into FCustomElements: an element with a
 * services object goes to that object, the others are decoded by the switches here and drawn by
 * TSeStyle. The numbers that GetElementDetails hands out must therefore agree with the switches
 * and tables that read them back. DrawElement answers false until a source is loaded.
 */
#include "styles/uQVclCustomStyle.h"

#include <cstring>

#include "platform/vcl/ImgList.h"
#include "styles/uQVclElementServices.h"
#include "styles/uSeBitmaps.h"
#include "styles/uSeDCCanvas.h"
#include "styles/uSeStyleSource.h"

namespace {
using D = TThemedElementDetails;

// Groups of N values from First: the group's index and the position inside it; false outside.
bool InGroups(Integer value, Integer first, Integer size, Integer groups, Integer& group, Integer& pos) {
    // With size 4 and 2 groups, the value first + 6 gives group 1 and position 2, while first + 8
    // is outside. On false, group and pos are left unset, so callers may read them only after
    // true.
    if (value < first || value >= first + size * groups) return false;
    group = (value - first) / size;
    pos = (value - first) % size;
    return true;
}
}  // namespace

TQVclCustomStyle::TQVclCustomStyle() : FSource(std::make_unique<TSeStyle>()) {
    // An element entered here bypasses the switches further down: its services object receives the
    // raw part and state. Entering another element therefore also turns off its cases in
    // DrawElementInPlace, DrawText, GetElementColor and the size methods.
    FCustomElements[teListView] = TCustomStyleListViewElements::Instance();
    FCustomElements[teMenu] = TCustomStyleMenuElements::Instance();
    FCustomElements[teToolBar] = TCustomStyleToolBarElements::Instance();
    FCustomElements[teTreeview] = TCustomStyleTreeViewElements::Instance();
    FCustomElements[teCategoryButtons] = TCustomStyleCategoryButtonElements::Instance();
    FCustomElements[teCategoryPanelGroup] = TCustomStyleCategoryPanelGroupElements::Instance();
    FCustomElements[teCheckListBox] = TUxThemeCheckListBoxElements::Instance();
    FCustomElements[teControlBar] = TCustomStyleControlBarElements::Instance();
    FCustomElements[teDataNavButtons] = TCustomStyleDataNavButtonElements::Instance();
    FCustomElements[teGrid] = TCustomStyleGridElements::Instance();
    FCustomElements[teHint] = TCustomStyleHintElements::Instance();
    FCustomElements[tePanel] = TCustomStylePanelElements::Instance();
    FCustomElements[teTabSet] = TCustomStyleTabSetElements::Instance();
    FCustomElements[teTextLabel] = TCustomStyleTextLabelElements::Instance();
    FCustomElements[teMPlayerButtons] = TCustomStyleMPlayerButtonElements::Instance();
    FCustomElements[teToggleSwitch] = TCustomStyleToggleSwitchElements::Instance();
    FCustomElements[teSearchIndicators] = TCustomStyleSearchIndicatorElements::Instance();
}
// Defined here because deleting what FSource holds needs the complete type TSeStyle.
TQVclCustomStyle::~TQVclCustomStyle() = default;

// A style object exists before anything is loaded into it, so the object count of the source
// decides, not the pointer alone. The drawing methods test this before they touch the skin's
// objects.
bool TQVclCustomStyle::IsSourceLoaded() const {
    return FSource && FSource->StyleSource() && FSource->StyleSource()->Count() > 0;
}

// On success the caller owns the returned style. When loading fails or raises, the unique_ptr
// frees the partly filled object, and a plain failure comes back as nullptr.
TQVclCustomStyle* TQVclCustomStyle::LoadFromStream(TStream* stream) {
    auto style = std::make_unique<TQVclCustomStyle>();
    if (!style->FSource->LoadFromStream(stream)) return nullptr;
    return style.release();
}

void TQVclCustomStyle::SaveToStream(TStream* stream) {
    // A style whose configuration forbids storing writes nothing and raises nothing, so the caller
    // cannot tell from the call that the stream stayed empty.
    if (FSource->GetStyleConfig().CanStore) FSource->SaveToStream(stream);
}

bool TQVclCustomStyle::IsValidStyle(TStream* stream, TStyleInfo* info) {
    // Exactly the 13 characters of the signature, without a closing zero, which is why memcmp with
    // a fixed length is used and no string comparison. The stream is left behind the signature and
    // not rewound.
    char sign[13];
    if (stream->Read(sign, 13) != 13) return false;
    bool valid = std::memcmp(sign, "VCL_STYLE 2.0", 13) == 0 || std::memcmp(sign, "VCL_STYLE 1.0", 13) == 0;
    // Without info the check ends at the signature, so the body is not unpacked and damage in it
    // goes unnoticed by this call.
    if (!valid || !info) return valid;
    TBytesStream body(DecompressStyleBody(stream));
    body.SetPosition(0);
    // Each read moves the stream on to the next string, so these five lines must keep the order in
    // which the strings are stored.
    info->Name = ReadStyleString(&body);
    info->Version = ReadStyleString(&body);
    info->Author = ReadStyleString(&body);
    info->AuthorEMail = ReadStyleString(&body);
    info->AuthorURL = ReadStyleString(&body);
    return true;
}

String TQVclCustomStyle::GetName() { return FSource->Name(); }

// ---- Element details ------------------------------------------------------------------------------------------

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedButton detail) {
    Integer v = detail, g, p;
    // Plain push buttons keep their position as the state, 0 to 3; the defaulted ones share state
    // 6, for which GetElementColor picks the focused font.
    if (InGroups(v, tbPushButtonNormal, 4, 1, g, p)) return {teButton, 1, p};
    if (v == tbPushButtonDefaulted || v == tbPushButtonDefaultedAnimating) return {teButton, 1, 6};
    // Checked states start at 0 and unchecked ones at 5, although the enum begins with the
    // unchecked group: position 1 gives 6 when unchecked and 1 when checked. ElementSize relies on
    // this split to choose the picture.
    if (InGroups(v, tbRadioButtonUncheckedNormal, 4, 2, g, p)) return {teButton, 2, g == 0 ? 5 + p : p};
    if (InGroups(v, tbCheckBoxUncheckedNormal, 4, 5, g, p)) {
        // The first three groups start at 5 (unchecked), 0 (checked) and 10 (mixed). Groups 3 and
        // 4 return before the table is read and collapse to the single states 3 and 8, whatever
        // the position.
        static const Integer base[5] = {5, 0, 10};
        if (g == 3) return {teButton, 3, 3};
        if (g == 4) return {teButton, 3, 8};
        return {teButton, 3, base[g] + p};
    }
    if (v == tbGroupBoxNormal) return {teButton, 4, 0};
    if (v == tbGroupBoxDisabled) return {teButton, 4, 1};
    if (InGroups(v, tbCommandLinkGlyphNormal, 5, 1, g, p)) {
        // The positions are not in the order of TSeState, to which DrawElementInPlace casts the
        // result: the fourth value becomes 8 and the fifth 7.
        static const Integer states[5] = {0, 5, 6, 8, 7};
        return {teButton, 218, states[p]};
    }
    return {teButton, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedComboBox detail) {
    Integer v = detail, g, p;
    // The fourth position becomes 4, not 3, because the number is later cast to
    // TSeEditButtonDrawState. The right and left variants of the button share these states, as the
    // group index is ignored.
    static const Integer button[4] = {0, 1, 2, 4};
    if (InGroups(v, tcDropDownButtonNormal, 4, 1, g, p) || InGroups(v, tcDropDownButtonRightNormal, 4, 2, g, p))
        return {teComboBox, 5, button[p]};
    if (v == tcBackground) return {teComboBox, 219, 0};
    if (InGroups(v, tcBorderNormal, 4, 1, g, p)) {
        // The two middle positions look the same. Part 219 is painted by EditDraw, so the border
        // of a combo box uses the states of an edit box.
        static const Integer states[4] = {0, 1, 1, 4};
        return {teComboBox, 219, states[p]};
    }
    // Read-only and cue-banner boxes have no look of their own for the middle positions: 0 to 2
    // give state 0, and only position 3 gives 4.
    if (InGroups(v, tcReadOnlyNormal, 4, 1, g, p) || InGroups(v, tcCueBannerNormal, 4, 1, g, p))
        return {teComboBox, 219, p == 3 ? 4 : 0};
    return {teComboBox, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedEdit detail) {
    Integer v = detail, g, p;
    if (InGroups(v, teEditTextNormal, 7, 1, g, p)) {
        // Seven enum values fall onto three states: position 3 gives 4 and position 4 gives 2,
        // which GetElementColor reads as disabled and focused; the rest are drawn as normal.
        static const Integer states[7] = {0, 0, 0, 4, 2, 0, 0};
        return {teEdit, 11, states[p]};
    }
    if (v == teEditCaret) return {teEdit, 12, 0};
    if (InGroups(v, teEditBorderNoScrollNormal, 4, 1, g, p)) {
        static const Integer states[4] = {0, 1, 1, 0};
        return {teEdit, 219, states[p]};
    }
    return {teEdit, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedHeader detail) {
    Integer v = detail, g, p;
    if (InGroups(v, thHeaderItemNormal, 3, 3, g, p)) {
        // The second position becomes 4 and the third 1, the numbers that GetElementColor reads as
        // hot and pressed. The group selects part 13, 14 or 15, so the second value of the second
        // group gives part 14, state 4.
        static const Integer states[3] = {0, 4, 1};
        return {teHeader, 13 + g, states[p]};
    }
    if (v == thHeaderSortArrowSortedUp) return {teHeader, 16, 0};
    if (v == thHeaderSortArrowSortedDown) return {teHeader, 16, 1};
    return {teHeader, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedProgress detail) {
    // Counts on tpBar to tpChunkVert being consecutive: they become parts 49 to 52, the index
    // range of the parts table in DrawElementInPlace.
    if (detail >= tpBar && detail <= tpChunkVert) return {teProgress, 49 + (detail - tpBar), 0};
    return {teProgress, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedRebar detail) {
    Integer v = detail, g, p;
    if (v >= trGripper && v <= trBand) return {teRebar, 17 + (v - trGripper), 0};
    // Two chevron groups become parts 20 and 21. The second and third positions share state 1.
    if (InGroups(v, trChevronNormal, 3, 2, g, p)) return {teRebar, 20 + g, p == 0 ? 0 : 1};
    return {teRebar, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedScrollBar detail) {
    Integer v = detail, g, p;
    // All sixteen arrow values share part 29 and are told apart by the state alone, 201 to 216,
    // which DrawElementInPlace splits again into button and state. The sixth value gives 206.
    if (InGroups(v, tsArrowBtnUpNormal, 4, 4, g, p)) return {teScrollBar, 29, 201 + (v - tsArrowBtnUpNormal)};
    if (InGroups(v, tsThumbBtnHorzNormal, 5, 8, g, p)) {
        // Normal, hot, pressed, disabled; the hover values have no part.
        static const Integer states[4] = {0, 2, 1, 3};
        // Has to come before the lookup: groups are five long but the table has four entries, so
        // position 4 would read past its end.
        if (p == 4) return {teScrollBar, 0, 0};
        return {teScrollBar, 30 + g, states[p]};
    }
    if (v == tsSizeBoxRightAlign) return {teScrollBar, 38, 0};
    if (v == tsSizeBoxLeftAlign) return {teScrollBar, 38, 1};
    return {teScrollBar, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedSpin detail) {
    Integer g, p;
    // Parts 25 to 28 follow the order of the enum's groups; the table of subclasses in
    // DrawElementInPlace is indexed by the same order.
    if (InGroups(detail, tsUpNormal, 4, 4, g, p)) return {teSpin, 25 + g, p};
    return {teSpin, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedStatus detail) {
    if (detail >= tsPane && detail <= tsGripper) return {teStatus, 22 + (detail - tsPane), 0};
    return {teStatus, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedTab detail) {
    Integer g, p;
    if (InGroups(detail, ttTabItemNormal, 5, 8, g, p)) {
        // Five positions become four states: the third and the fifth both give 3, the active tab
        // of GetElementColor, and the fourth gives 2, the disabled one.
        static const Integer states[5] = {0, 1, 3, 2, 3};
        return {teTab, 39 + g, states[p]};
    }
    // Pane and body are drawn alike by TabDraw, which is not given the states 42 and 43.
    if (detail == ttPane) return {teTab, 47, 42};
    if (detail == ttBody) return {teTab, 48, 43};
    return {teTab, 0, 0};
}

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedTrackBar detail) {
    Integer g, p;
    if (detail == ttbTrack) return {teTrackBar, 53, 0};
    if (detail == ttbTrackVert) return {teTrackBar, 54, 0};
    // Six groups of five become parts 55 to 60 with the position as the state; the thumb table in
    // DrawElementInPlace depends on this order.
    if (InGroups(detail, ttbThumbNormal, 5, 6, g, p)) return {teTrackBar, 55 + g, p};
    if (detail == ttbThumbTics) return {teTrackBar, 61, 0};
    if (detail == ttbThumbTicsVert) return {teTrackBar, 62, 0};
    return {teTrackBar, 0, 0};
}

// For elements drawn by a services object the part is 0 and the state carries the enum value
// unchanged, so that the object can recognise the detail. A renumbered enum would change what
// these services receive.
#define QX_SERVED_DETAILS(Enum, Element)                                                                          \
    TThemedElementDetails TQVclCustomStyle::GetElementDetails(Enum detail) { return {Element, 0, Integer(detail)}; }
QX_SERVED_DETAILS(TThemedMenu, teMenu)
QX_SERVED_DETAILS(TThemedToolBar, teToolBar)
QX_SERVED_DETAILS(TThemedCategoryButtons, teCategoryButtons)
QX_SERVED_DETAILS(TThemedCategoryPanelGroup, teCategoryPanelGroup)
QX_SERVED_DETAILS(TThemedCheckListBox, teCheckListBox)
QX_SERVED_DETAILS(TThemedControlBar, teControlBar)
QX_SERVED_DETAILS(TThemedDataNavButtons, teDataNavButtons)
QX_SERVED_DETAILS(TThemedMPlayerButtons, teMPlayerButtons)
QX_SERVED_DETAILS(TThemedGrid, teGrid)
QX_SERVED_DETAILS(TThemedHint, teHint)
QX_SERVED_DETAILS(TThemedPanel, tePanel)
QX_SERVED_DETAILS(TThemedSearchIndicators, teSearchIndicators)
QX_SERVED_DETAILS(TThemedTabSet, teTabSet)
QX_SERVED_DETAILS(TThemedTextLabel, teTextLabel)
QX_SERVED_DETAILS(TThemedToggleSwitch, teToggleSwitch)
#undef QX_SERVED_DETAILS

#define QX_NO_DETAILS(Enum)                                                                                       \
    bool TQVclCustomStyle::GetElementDetails(Enum, TThemedElementDetails&) { return false; }
QX_NO_DETAILS(TThemedClock)
QX_NO_DETAILS(TThemedDatePicker)
QX_NO_DETAILS(TThemedFlyOut)
QX_NO_DETAILS(TThemedLink)
QX_NO_DETAILS(TThemedMenuBand)
QX_NO_DETAILS(TThemedMonthCal)
QX_NO_DETAILS(TThemedNavigation)
QX_NO_DETAILS(TThemedTaskBand)
QX_NO_DETAILS(TThemedTaskBar)
QX_NO_DETAILS(TThemedTaskDialog)
QX_NO_DETAILS(TThemedTextStyle)
QX_NO_DETAILS(TThemedToolTip)
QX_NO_DETAILS(TThemedTrayNotify)
#undef QX_NO_DETAILS

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedListview detail) {
    // List views and tree views carry the system style's part and state numbers, so their entries
    // in FCustomElements are asked with that numbering and not with enum values as the elements
    // above are.
    return TStyleManager::SystemStyle()->GetElementDetails(detail);
}
TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedTreeview detail) {
    return TStyleManager::SystemStyle()->GetElementDetails(detail);
}

// ---- Drawing --------------------------------------------------------------------------------------------------

bool TQVclCustomStyle::DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect* clipRect,
                                   Integer dpi) {
    // Works on a copy, because the in-place variant passes its rectangle by reference and a
    // services object may change it; the caller's rectangle is const.
    TRect own = r;
    return DrawElementInPlace(dc, d, own, clipRect, dpi);
}

bool TQVclCustomStyle::DrawElementInPlace(HDC dc, const TThemedElementDetails& d, TRect& r, const TRect* clipRect,
                                          Integer dpi) {
    // Tested before the services are looked up, so elements with a services object are not drawn
    // either while no source is loaded.
    if (!IsSourceLoaded()) return false;
    if (TCustomElementServices* e = FCustomElements[d.Element])
        return e->DrawElement(this, dc, d.Part, d.State, r, clipRect, dpi);
    TSeStyle* s = FSource.get();
    TDCCanvas on(dc);
    TCanvas* c = on.Canvas();
    const String def = u"default";
    const Integer part = d.Part, state = d.State;
    switch (d.Element) {
    case teButton:
        switch (part) {
        case 1: s->ButtonDraw(TSeButtonSubclass::kbscButton, c, MakeButtonInfo(r, TSeButtonDrawState(state)), 0, def); return true;
        case 2: s->CheckDraw(TSeCheckSubclass::kcscRadioButton, c, MakeCheckInfo(r, TSeCheckDrawState(state)), dpi, def); return true;
        case 3: s->CheckDraw(TSeCheckSubclass::kcscCheckBox, c, MakeCheckInfo(r, TSeCheckDrawState(state)), dpi, def); return true;
        case 4: s->GroupDraw(TSeGroupSubclass::kgscGroupBox, c, MakeGroupInfo(r, UnsetRect, TSeGroupDrawState(state)), def); return true;
        case 218: PaintStateElement(s, dc, r, clipRect, u"Button", u"CommandLinkGlyph", TSeState(state), dpi); return true;
        default: return false;
        }
    case teComboBox:
        if (part == 5) {
            Integer w = r.Width(), h = r.Height();
            // An empty rectangle counts as drawn, and no bitmap without pixels is made.
            if (w <= 0 || h <= 0) return true;
            TBitmap work(w, h);
            // The button is composed on a bitmap filled with the style's window colour, so places
            // the skin leaves open show that colour and not what the context held. The bitmap has
            // its own origin, hence the rectangle from 0, 0 and the shift to r only in the final
            // Draw.
            FillRectColor(work.Canvas(), TRect(0, 0, w, h), ColorToRGB(clWindow));
            s->EditDrawButton(TSeEditSubclass::kescEdit, work.Canvas(),
                              MakeEditButtonInfo(TRect(0, 0, w, h), TSeEditButtonDrawState(state),
                                                 TSeEditButtonClass::kebcDropDown),
                              dpi, def);
            c->Draw(r.Left, r.Top, &work);
            return true;
        }
        if (part == 219) {
            s->EditDraw(TSeEditSubclass::kescEdit, c, MakeEditInfo(r, TSeEditDrawState(state)), def);
            return true;
        }
        return false;
    case teEdit:
        if (part == 11 || part == 219 || part == 12) {
            // The caret carries no edit state, so it is painted as a normal box whatever state
            // comes with it.
            s->EditDraw(TSeEditSubclass::kescEdit, c,
                        MakeEditInfo(r, part == 12 ? TSeEditDrawState::kedsNormal : TSeEditDrawState(state)), def);
            return true;
        }
        return false;
    case teHeader:
        if (part == 0) {
            // The background is painted although the answer is false, so here false does not mean
            // that the context is untouched. Part 0 of the status bar below behaves the same way.
            s->HeaderDraw(TSeHeaderSubclass::khscHeader, c, MakeHeaderInfo(r), def);
            return false;
        }
        if (part >= 13 && part <= 15) {
            // Indexed by part - 13: part 13 is a middle section, 14 the first and 15 the last.
            static const TSeSectionState sections[3] = {TSeSectionState::khssMiddle, TSeSectionState::khssFirst,
                                                        TSeSectionState::khssLast};
            s->HeaderDrawSection(TSeHeaderSubclass::khscHeader, c,
                                 MakeHeaderSectionInfo(r, sections[part - 13], TSeSectionDrawState(state)), def);
            return true;
        }
        return false;
    case teWindow: return DrawWindowElement(dc, d, r, dpi);
    case tePage:
        s->TabDraw(TSeTabSubclass::ktscTab, c, MakeTabInfo(r), def);
        return true;
    case teProgress:
        if (part >= 49 && part <= 52) {
            static const TSeProgressPart parts[4] = {TSeProgressPart::kppBarHorz, TSeProgressPart::kppBarVert,
                                                     TSeProgressPart::kppChunkHorz, TSeProgressPart::kppChunkVert};
            s->ProgressDraw(TSeProgressSubclass::kpscProgressBar, c,
                            MakeProgressInfo(r, parts[part - 49], TSeProgressDrawState::kpdsNormal), def);
            return true;
        }
        return false;
    case teRebar:
        switch (part) {
        case 0: s->DockDraw(TSeDockSubclass::kdscDock, c, MakeDockInfo(r), 0, def); return true;
        case 17:
        case 18:
            s->ToolDrawItem(TSeToolSubclass::ktscToolBar, c,
                            MakeToolItemInfo(r, part == 17 ? TSeToolItemClass::kticGripper : TSeToolItemClass::kticGripperVert,
                                             TSeToolItemDrawState::mtidsNormal),
                            dpi, def);
            return true;
        case 19: s->ToolDraw(TSeToolSubclass::ktscToolBar, c, MakeToolInfo(r), dpi, def); return true;
        // Accepted without painting: true tells the caller that this chevron is dealt with.
        case 20: return true;
        case 21:
            s->ToolDrawItem(TSeToolSubclass::ktscToolBar, c,
                            MakeToolItemInfo(r, TSeToolItemClass::kticExpandButton, TSeToolItemDrawState(state)), dpi, def);
            return true;
        default: return false;
        }
    case teScrollBar:
        if (part == 29) {
            // States outside 201 to 216 would index past the tables, so they paint nothing and
            // still count as handled.
            if (state >= 201 && state <= 216) {
                static const TSeScrollButtonClass buttons[4] = {TSeScrollButtonClass::ksbcUp, TSeScrollButtonClass::ksbcDown,
                                                                TSeScrollButtonClass::ksbcLeft, TSeScrollButtonClass::ksbcRight};
                static const TSeScrollButtonDrawState states[4] = {
                    TSeScrollButtonDrawState::ksbdsNormal, TSeScrollButtonDrawState::ksbdsHot,
                    TSeScrollButtonDrawState::ksbdsPressed, TSeScrollButtonDrawState::ksbdsDisabled};
                // Undoes the numbering of GetElementDetails: state 206 gives i = 5, so 5 / 4 = 1
                // is the down button and 5 % 4 = 1 the hot state; 216 gives i = 15, the right
                // button disabled.
                Integer i = state - 201;
                s->ScrollDrawButton(TSeScrollSubclass::ksscScrollBar, c, MakeScrollButtonInfo(r, states[i % 4], buttons[i / 4]),
                                    dpi, def);
            }
            return true;
        }
        if (part == 30 || part == 31) {
            s->ScrollDrawButton(TSeScrollSubclass::ksscScrollBar, c,
                                MakeScrollButtonInfo(r, TSeScrollButtonDrawState(state),
                                                     part == 30 ? TSeScrollButtonClass::ksbcHorzSlider
                                                                : TSeScrollButtonClass::ksbcVertSlider),
                                dpi, def);
            return true;
        }
        // Two parts for each direction: 32 and 33 are the horizontal areas, 34 and 35 the vertical
        // ones.
        if (part >= 32 && part <= 35) {
            s->ScrollDrawArea(TSeScrollSubclass::ksscScrollBar, c,
                              MakeScrollAreaInfo(r, TSeScrollAreaDrawState(state),
                                                 part <= 33 ? TSeScrollAreaClass::ksacHorizontal
                                                            : TSeScrollAreaClass::ksacVertical),
                              dpi, def);
            return true;
        }
        if (part == 38) {
            s->WindowDrawGripper(TSeWindowSubclass::kwscStandard, c, MakeWindowGripperInfo(r, true), dpi, def);
            return true;
        }
        // The remaining parts, among them 36 and 37 that GetElementDetails hands out, are answered
        // as drawn with nothing painted.
        return true;
    case teSpin:
        if (part >= 25 && part <= 28) {
            // Right stands before left here, to match the group order behind parts 25 to 28.
            static const TSeButtonSubclass subs[4] = {TSeButtonSubclass::kbscSpinUp, TSeButtonSubclass::kbscSpinDown,
                                                      TSeButtonSubclass::kbscSpinRight, TSeButtonSubclass::kbscSpinLeft};
            s->ButtonDraw(subs[part - 25], c, MakeButtonInfo(r, TSeButtonDrawState(state)), dpi, def);
            return true;
        }
        return false;
    case teStatus:
        switch (part) {
        case 0: s->StatusDraw(TSeStatusSubclass::ksscStatusBar, c, MakeStatusInfo(r), 0, def); return false;
        case 22:
            s->StatusDrawPanel(TSeStatusSubclass::ksscStatusBar, c, MakeStatusPanelInfo(r, TSeStatusPanelClass::kspcNormal), 0, def);
            return true;
        case 23:
        case 24:
            s->StatusDrawPanel(TSeStatusSubclass::ksscStatusBar, c,
                               MakeStatusPanelInfo(r, part == 23 ? TSeStatusPanelClass::kspcGripperPanel
                                                                 : TSeStatusPanelClass::kspcGripper),
                               dpi, def);
            return true;
        default: return false;
        }
    case teTab:
        if (part >= 39 && part <= 46) {
            // The first four entries are tabs in the middle of a row, the last four the first
            // tabs, each time in the order top, left, right, bottom. Part 44 gives index 5, the
            // first tab on the left side. DrawText holds the same table, and both must change
            // together.
            static const TSeTabItemClass items[8] = {
                TSeTabItemClass::ktisTopMiddle, TSeTabItemClass::ktisLeftMiddle, TSeTabItemClass::ktisRightMiddle,
                TSeTabItemClass::ktisBottomMiddle, TSeTabItemClass::ktisTopFirst, TSeTabItemClass::ktisLeftFirst,
                TSeTabItemClass::ktisRightFirst, TSeTabItemClass::ktisBottomFirst};
            s->TabDrawItem(TSeTabSubclass::ktscTab, c, MakeTabItemInfo(r, items[part - 39], TSeTabItemDrawState(state)), def);
            return true;
        }
        if (part == 47 || part == 48) {
            s->TabDraw(TSeTabSubclass::ktscTab, c, MakeTabInfo(r), def);
            return true;
        }
        return false;
    case teTrackBar:
        if (part == 53 || part == 54) {
            s->TrackBarDraw(TSeTrackSubclass::ktscTrackBar, c,
                            MakeTrackBarInfo(r, part == 53 ? TSeTrackBarClass::ktbcHorizontal : TSeTrackBarClass::ktbcVertical,
                                             TSeTrackBarDrawState::ktrbdsNormal),
                            dpi, def);
            return true;
        }
        if (part >= 55 && part <= 60) {
            static const TSeTrackThumbClass thumbs[6] = {
                TSeTrackThumbClass::ktbmHorzBoth, TSeTrackThumbClass::ktbmHorzBottom, TSeTrackThumbClass::ktbmHorzTop,
                TSeTrackThumbClass::ktbmVertBoth, TSeTrackThumbClass::ktbmVertLeft, TSeTrackThumbClass::ktbmVertRight};
            s->TrackDrawThumb(TSeTrackSubclass::ktscTrackBar, c,
                              MakeTrackThumbInfo(r, thumbs[part - 55], TSeTrackThumbDrawState(state)), dpi, def);
            return true;
        }
        // Tick marks are claimed but not painted here; any other part is refused.
        return part == 61 || part == 62;
    default: return false;
    }
}

bool TQVclCustomStyle::DrawText(HDC dc, const TThemedElementDetails& d, const String& text, TRect& r, Cardinal flags,
                                const TStyleTextOptions& options, Integer dpi) {
    // Measuring only fills r, with the font selected in the context, and comes before every other
    // test. It therefore works without a loaded source and gives services objects no say in the
    // size.
    if (flags & DT_CALCRECT) {
        ::DrawText(dc, text, r, flags);
        return true;
    }
    if (TCustomElementServices* e = FCustomElements[d.Element])
        return e->DrawText(this, dc, d.Part, d.State, text, r, flags, options, dpi);
    if (!IsSourceLoaded()) return false;
    TSeStyle* s = FSource.get();
    TDCCanvas on(dc, true);
    TCanvas* c = on.Canvas();
    // The canvas writes in the context's font, in the colour asked for.
    c->Font()->SetColor(options.TextColor);
    // Built from r as it arrives, so the text is laid out in the caller's rectangle and not in one
    // reduced by the element's borders.
    TSeTextInfo t = MakeTextInfo(r, text, flags);
    const String def = u"default";
    const Integer part = d.Part, state = d.State;
    switch (d.Element) {
    case teButton:
        switch (part) {
        case 1: s->ButtonDrawText(TSeButtonSubclass::kbscButton, c, MakeButtonInfo(r, TSeButtonDrawState(state)), t, def); return true;
        case 2: s->CheckDrawText(TSeCheckSubclass::kcscRadioButton, c, MakeCheckInfo(r, TSeCheckDrawState(state)), t, def); return true;
        case 3: s->CheckDrawText(TSeCheckSubclass::kcscCheckBox, c, MakeCheckInfo(r, TSeCheckDrawState(state)), t, def); return true;
        case 4:
            s->GroupDrawText(TSeGroupSubclass::kgscGroupBox, c, MakeGroupInfo(r, UnsetRect, TSeGroupDrawState(state)), t, def);
            return true;
        default: return false;
        }
    case teHeader:
        if (part >= 13 && part <= 15) {
            static const TSeSectionState sections[3] = {TSeSectionState::khssMiddle, TSeSectionState::khssFirst,
                                                        TSeSectionState::khssLast};
            s->HeaderDrawText(TSeHeaderSubclass::khscHeader, c,
                              MakeHeaderSectionInfo(r, sections[part - 13], TSeSectionDrawState(state)), t, def);
            return true;
        }
        return false;
    case teStatus:
        if (part == 22) {
            s->StatusDrawText(TSeStatusSubclass::ksscStatusBar, c, MakeStatusPanelInfo(r, TSeStatusPanelClass::kspcNormal), t, def);
            return true;
        }
        return false;
    case teTab:
        if (part >= 39 && part <= 46) {
            static const TSeTabItemClass items[8] = {
                TSeTabItemClass::ktisTopMiddle, TSeTabItemClass::ktisLeftMiddle, TSeTabItemClass::ktisRightMiddle,
                TSeTabItemClass::ktisBottomMiddle, TSeTabItemClass::ktisTopFirst, TSeTabItemClass::ktisLeftFirst,
                TSeTabItemClass::ktisRightFirst, TSeTabItemClass::ktisBottomFirst};
            s->TabDrawText(TSeTabSubclass::ktscTab, c, MakeTabItemInfo(r, items[part - 39], TSeTabItemDrawState(state)), t, def);
            return true;
        }
        return false;
    case teWindow: return DrawWindowText(dc, d, text, r, flags, options, dpi);
    // Elements without text rules of their own, such as edit and combo boxes, are written plainly
    // in the colour set on the canvas above. Unlike an unknown part of a button or tab, they are
    // answered with true.
    default:
        s->DrawStyleText(c, t, dpi);
        return true;
    }
}

// ---- Colours --------------------------------------------------------------------------------------------------

TColor TQVclCustomStyle::GetStyleColor(TStyleColor color) {
    // The platform's enum and TSeStyleColor are matched by name, not by number, so the two may be
    // ordered differently. A colour without a name, or with one the style's list lacks, gives
    // clNone.
    String ident = StyleColorIdent(color);
    if (ident.empty()) return clNone;
    for (Integer i = 0; i < cStyleColorCount; ++i)
        if (ident == StyleColorName(i)) return FSource->Colors()->GetColor(TSeStyleColor(i));
    return clNone;
}

TColor TQVclCustomStyle::GetStyleFontColor(TStyleFont font) {
    String ident = StyleFontIdent(font);
    if (ident.empty()) return clNone;
    // The style's list calls these fonts StaticText. The first 9 characters are the length of
    // TextLabel, so an identifier TextLabelNormal would be looked up as StaticTextNormal.
    if (ident.compare(0, 9, u"TextLabel") == 0) ident = u"StaticText" + ident.substr(9);
    for (Integer i = 0; i < cStyleFontCount; ++i)
        if (ident == StyleFontName(i)) return FSource->Fonts()->GetFont(TSeStyleFont(i))->Color();
    return clNone;
}

TColor TQVclCustomStyle::GetSystemColor(TColor color) {
    TColor c = FSource->SysColors()->GetColor(color);
    // clNone from the style means it has no entry, and the colour comes back unchanged. The result
    // can thus still be a system colour constant; ColorToRGB turns it into real values.
    return c == clNone ? color : c;
}

bool TQVclCustomStyle::DrawEdge(HDC dc, const TThemedElementDetails& d, const TRect& r, Cardinal edges, Cardinal flags,
                                TRect* contentRect) {
    // Services objects get the edge with resolution 0, as this method has none to pass on. The
    // other elements share DrawStyleEdge, which is given neither part nor state, so their edges do
    // not depend on them.
    if (TCustomElementServices* e = FCustomElements[d.Element])
        return e->DrawEdge(this, dc, d.Part, d.State, r, edges, flags, contentRect, 0);
    return DrawStyleEdge(this, dc, r, edges, flags, contentRect);
}

// A system colour the style does not resolve falls back to the platform's colour, not to black.
TColor TQVclCustomStyle::ColorToRGB(TColor color) {
    if (IsSourceLoaded()) color = GetSystemColor(color);
    return ::ColorToRGB(color);
}

// Answers true only where it wrote a colour.
bool TQVclCustomStyle::GetElementColor(const TThemedElementDetails& d, TElementColor elementColor, TColor& color) {
    if (!IsSourceLoaded()) return false;
    if (TCustomElementServices* e = FCustomElements[d.Element])
        return e->GetElementColor(this, d.Part, d.State, elementColor, color);
    // For elements without a services object only the text colour is known; border, fill and other
    // colours are answered with false.
    if (elementColor != ecTextColor) return false;
    // Stays -1 while no font matches, which is what the test at the end turns into false with
    // color unchanged.
    Integer f = -1;
    const Integer part = d.Part, state = d.State;
    // Looks the state up in a short table and leaves f alone when it is missing: push button state
    // 4 is in no pair, so the method ends with false.
    auto pick = [&](std::initializer_list<std::pair<Integer, TSeStyleFont>> table) {
        for (auto& [st, font] : table)
            if (st == state) f = font;
    };
    switch (d.Element) {
    case teButton:
        if (part == 1) pick({{0, ktfButtonTextNormal}, {1, ktfButtonTextHot}, {2, ktfButtonTextPressed},
                             {3, ktfButtonTextDisabled}, {6, ktfButtonTextFocused}});
        else if (part == 2 || part == 3) {
            bool radio = part == 2;
            // States normal, hot, pressed, disabled of each group; the font table runs normal, pressed, hot,
            // focused, disabled. The focused states have no font.
            Integer s = state % 5;
            static const Integer order[4] = {0, 2, 1, 4};
            // State 6 leaves s = 1, and order[1] = 2 selects the hot font; state 12 leaves s = 2
            // and selects the pressed one. States 4 and 9 leave s = 4, which the last test stops
            // before it can index past the table.
            if (state >= 0 && state <= 13 && s <= 3)
                f = (radio ? ktfRadioButtonTextNormal : ktfCheckBoxTextNormal) + order[s];
        } else if (part == 4) pick({{0, ktfGroupBoxTextNormal}, {1, ktfGroupBoxTextDisabled}});
        break;
    case teEdit:
        if (part == 11) pick({{0, ktfEditBoxTextNormal}, {1, ktfEditBoxTextHot}, {2, ktfEditBoxTextFocused},
                              {3, ktfEditBoxTextFocused}, {4, ktfEditBoxTextDisabled}, {5, ktfEditBoxTextDisabled},
                              {6, ktfEditBoxTextSelected}});
        break;
    case teHeader:
        if (part == 13 || part == 14)
            pick({{0, ktfHeaderSectionTextNormal}, {1, ktfHeaderSectionTextPressed}, {4, ktfHeaderSectionTextHot}});
        break;
    case teRebar:
        if (part == 19) f = ktfStaticTextNormal;
        break;
    case teStatus:
        if (part == 22) f = ktfStatusPanelTextNormal;
        break;
    case teTab:
        if (part >= 39 && part <= 46)
            pick({{0, ktfTabTextInactiveNormal}, {1, ktfTabTextInactiveHot}, {2, ktfTabTextInactiveDisabled},
                  {3, ktfTabTextActiveNormal}});
        break;
    case teWindow:
        // State 1 is the active window; every other state takes the inactive font.
        if (part == 77) f = state == 1 ? ktfCaptionTextNormal : ktfCaptionTextInactive;
        else if (part == 78) f = state == 1 ? ktfSmCaptionTextNormal : ktfSmCaptionTextInactive;
        break;
    default: break;
    }
    if (f < 0) return false;
    color = FSource->Fonts()->GetFont(TSeStyleFont(f))->Color();
    return true;
}

// ---- Sizes ----------------------------------------------------------------------------------------------------

bool TQVclCustomStyle::GetElementSize(HDC dc, const TThemedElementDetails& d, const TRect* rect,
                                      TElementSize elementSize, TSize& size, Integer dpi) {
    if (TCustomElementServices* e = FCustomElements[d.Element])
        return e->GetElementSize(this, dc, d.Part, d.State, rect, elementSize, size, dpi);
    // The outer call passes nested as false, which allows ElementSize one look at the checked
    // normal picture when the wanted one is missing.
    return ElementSize(dc, d, rect, elementSize, size, dpi, false);
}

// Check and radio sizes are scaled here once; the fallback's answer is taken as it is.
bool TQVclCustomStyle::ElementSize(HDC dc, const TThemedElementDetails& d, const TRect* rect,
                                   TElementSize elementSize, TSize& size, Integer dpi, bool nested) {
    size = TSize();
    if (!IsSourceLoaded()) return false;
    if (d.Part >= 77 && d.Part <= 88) {
        // Parts 79 to 82 lie inside the window range but have no size here, so they are refused
        // before anything is measured.
        if (d.Part >= 79 && d.Part <= 82) return false;
        bool small = d.Part == 78 || d.Part >= 86;
        // The skin is asked for the client area of a sample window of 100 by 100, and the border
        // widths are the differences. If the client area were 8, 30, 92, 92, the caption would be
        // 30 high and each border 8 wide.
        TRect p(0, 0, 100, 100);
        TRect c = FSource->WindowGetClientRect(small ? TSeWindowSubclass::kwscToolWindow : TSeWindowSubclass::kwscStandard,
                                               p, 0, u"default");
        // Folds the small frame parts 86 to 88 onto 83 to 85, as c already comes from the tool
        // window. Part 78 is kept out of the shift, or it would become 75 and match no case.
        switch (small && d.Part != 78 ? d.Part - 3 : d.Part) {
        // Only the caption height follows the resolution, 30 becoming 45 at 144; the side and
        // bottom widths below are returned as the skin has them.
        case 77: case 78: size = TSize{0, dpi > 96 ? MulDiv(c.Top, dpi, 96) : c.Top}; break;
        case 83: size = TSize{c.Left, 0}; break;
        case 84: size = TSize{p.Right - c.Right, 0}; break;
        case 85: size = TSize{0, p.Bottom - c.Bottom}; break;
        default: break;
        }
        return true;
    }
    if (d.Part != 2 && d.Part != 3) return false;
    bool radio = d.Part == 2;
    const Integer state = d.State;
    const char16_t* partName = nullptr;
    // The numbering of GetElementDetails read backwards: 0 to 3 checked, 5 to 8 unchecked, 10 to
    // 13 mixed, the last for check boxes only. States 4 and 9 get no name and end in the fallback
    // below.
    if (state >= 0 && state <= 3) partName = u"Checked";
    else if (state >= 5 && state <= 8) partName = u"Unchecked";
    else if (!radio && state >= 10 && state <= 13) partName = u"Mixed";
    bool found = false;
    if (partName) {
        auto* b = dynamic_cast<TSeButtonObject*>(
            FindElementObject(FSource.get(), radio ? u"RadioButton" : u"CheckBox", partName));
        if (b) {
            TseBitmapLink* links[4] = {b->Bitmap(), b->BitmapHot(), b->BitmapPressed(), b->BitmapDisabled()};
            // The named ranges leave a remainder of 0 to 3, so the four links are enough: state 7
            // is 7 % 5 = 2, the pressed picture.
            TseBitmapLink* link = links[state % 5];
            // A state without a picture, or with an empty one, counts as not found, so that a
            // control is not given a size of zero.
            if (link && link->Rect().Width() > 0 && link->Rect().Height() > 0) {
                size = TSize{link->Rect().Width(), link->Rect().Height()};
                found = true;
            }
        }
    }
    if (!found) {
        // Ends the recursion: the nested call already asks for the checked normal state, and
        // repeating it would go on without end.
        if (nested) return false;
        TThemedElementDetails base = GetElementDetails(radio ? tbRadioButtonCheckedNormal : tbCheckBoxCheckedNormal);
        TSize fallback;
        // The nested call has already scaled its answer, so it is returned straight away; falling
        // through to the scaling below would enlarge it twice.
        if (ElementSize(dc, base, rect, elementSize, fallback, dpi, true)) {
            size = fallback;
            return true;
        }
        // The last resort when the skin has neither picture. It is scaled like a found size, so at
        // 144 dots per inch 13 becomes 20 (19.5 rounded up).
        size = TSize{13, 13};
    }
    // Resolutions up to 96, and the value 0 of callers that have none, leave the size as it is.
    if (dpi > 96) size = TSize{MulDiv(size.cx, dpi, 96), MulDiv(size.cy, dpi, 96)};
    return true;
}

bool TQVclCustomStyle::GetElementContentRect(HDC dc, const TThemedElementDetails& d, const TRect& bounding,
                                             TRect& content) {
    if (TCustomElementServices* e = FCustomElements[d.Element])
        return e->GetElementContentRect(this, dc, d.Part, d.State, bounding, content, 0);
    if (IsSourceLoaded() && d.Element == teButton) {
        // A button reserves nothing for its border: its content area is the whole bounding
        // rectangle, whatever the part.
        content = bounding;
        return true;
    }
    if (IsSourceLoaded() && d.Element == teWindow) {
        // Only part 95 is measured in the small frame of a tool window; it shares the close button
        // with part 94.
        TSeWindowSubclass sub = d.Part == 95 ? TSeWindowSubclass::kwscToolWindow : TSeWindowSubclass::kwscStandard;
        TSeWindowButtonClass button;
        switch (d.Part) {
        case 89: button = TSeWindowButtonClass::kwbSysMenu; break;
        case 91: button = TSeWindowButtonClass::kwbMin; break;
        case 93: case 97: button = TSeWindowButtonClass::kwbMax; break;
        case 94: case 95: button = TSeWindowButtonClass::kwbClose; break;
        case 99: button = TSeWindowButtonClass::kwbHelp; break;
        // An unknown part leaves an empty rectangle, so content is defined after false as well.
        default: content = TRect(); return false;
        }
        TSeWindowInfo w;
        w.Rect = bounding;
        // The set holds just the button asked for, so the rectangle is worked out as if no other
        // button stood in the caption.
        w.Buttons = TSeWindowButtons{button};
        content = FSource->WindowGetButtonRect(sub, w, button, 0, u"default");
        return true;
    }
    content = TRect();
    return false;
}

bool TQVclCustomStyle::HasTransparentParts(const TThemedElementDetails& d) {
    if (TCustomElementServices* e = FCustomElements[d.Element]) return e->HasTransparentParts(this, d.Part, d.State);
    // Decided by the element alone: neither part and state nor a loaded source is considered.
    return d.Element == teButton || d.Element == teProgress || d.Element == teScrollBar;
}

bool TQVclCustomStyle::GetElementMargins(HDC dc, const TThemedElementDetails& d, const TRect* rect,
                                         TElementMargin elementMargin, TElementMargins& margins, Integer dpi) {
    // Cleared first, so a caller that ignores a false answer reads zero margins and not leftovers.
    margins = TElementMargins();
    if (TCustomElementServices* e = FCustomElements[d.Element])
        return e->GetElementMargins(this, dc, d.Part, d.State, rect, elementMargin, margins, dpi);
    return false;
}

bool TQVclCustomStyle::GetTextExtent(HDC dc, const TThemedElementDetails& d, const String& text, Cardinal flags,
                                     const TRect* boundingRect, TRect& extentRect) {
    if (TCustomElementServices* e = FCustomElements[d.Element])
        return e->GetTextExtent(this, dc, d.Part, d.State, text, flags, boundingRect, extentRect, 0);
    // Nothing is measured here: the caller gets its own bounding rectangle back, or an empty one,
    // and false tells it to measure the text itself.
    extentRect = boundingRect ? *boundingRect : TRect(0, 0, 0, 0);
    return false;
}

bool TQVclCustomStyle::DrawIcon(HDC dc, const TThemedElementDetails& d, const TRect& r, TCustomImageList* images,
                                Integer index) {
    // an element's services that draw no icon of their own leave it to the plain drawing (else the glyphs of
    // styled speed buttons, the navigator's among them, would not be drawn at all)
    if (TCustomElementServices* e = FCustomElements[d.Element])
        if (e->DrawIcon(this, dc, d.Part, d.State, r, images, index, 0)) return true;
    return TCustomStyleServices::DrawIcon(dc, d, r, images, index);
}

void TQVclCustomStyle::DrawParentBackground(TControl* control, HDC dc, const TThemedElementDetails*, bool,
                                            const TRect* bounds) {
    if (!control) return;
    // A parent that keeps a paint buffer may serve the background from it; a reply above 0 means
    // it has done so. Otherwise the background is painted anew below.
    if (TStyleManager::UseParentPaintBuffers() && control->Parent() &&
        control->Parent()->Perform(WM_STYLEPARENTBUFFER, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(control)) > 0)
        return;
    // Within Bounds when the caller gives them.
    Integer saved = SaveDC(dc);
    // The clipping is part of the state saved above, so RestoreDC removes it and later painting of
    // the caller is not cut to bounds.
    if (bounds) IntersectClipRect(dc, bounds->Left, bounds->Top, bounds->Right, bounds->Bottom);
    PaintParentBackground(control, dc);
    RestoreDC(dc, saved);
}

bool TQVclCustomStyle::DrawParentBackground(HWND window, HDC dc, const TThemedElementDetails* details,
                                            bool onlyIfTransparent, const TRect* bounds) {
    // A window that belongs to a control takes the other overload with its paint buffers; what
    // follows serves windows that FindControl does not know.
    if (TWinControl* control = FindControl(window)) {
        DrawParentBackground(control, dc, details, onlyIfTransparent, bounds);
        return true;
    }
    HWND parent = GetParent(window);
    // The top-left corner to be painted, taken to the parent's coordinates by the mapping below.
    TPoint p = bounds ? bounds->TopLeft() : TPoint(0, 0);
    MapWindowPoints(window, parent, &p, 1);
    TPoint origin;
    GetViewportOrgEx(dc, &origin);
    // Shifts the context so that the parent, painting in its own coordinates, hits the right spot:
    // for a window at 20, 30 in its parent and no bounds, an origin of 0, 0 becomes -20, -30, and
    // the parent's point 20, 30 lands on 0, 0.
    SetViewportOrgEx(dc, origin.X - p.X, origin.Y - p.Y, nullptr);
    // The origin comes back also when the parent's erasing raises.
    struct TRestore {
        HDC Dc;
        TPoint Origin;
        ~TRestore() { SetViewportOrgEx(Dc, Origin.X, Origin.Y, nullptr); }
    } restore{dc, origin};
    // A window without a parent gets no background, and the answer is still true.
    if (parent) SendMessage(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    return true;
}
