/*
 * Checks how a loaded style answers for the themed elements: their details, drawing, colours,
 * sizes, margins, texts, edges, icons and the background behind a control. A style source is built
 * in memory from one-colour pictures, saved to bytes and loaded again, so the tests see what
 * survives storing. Because each picture has its own colour, one pixel tells which part and which
 * state was drawn. The fixture loads a new style for each of its tests, so a test may change the
 * style's colours without touching the next one. The ordinal and parent background tests do
 * without the fixture, and the latter registers and clears the style object classes itself.
 */
#include "StylePainting.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "styles/uQVclCustomStyle.h"
#include "styles/uQVclElementServices.h"

namespace {

// These differ from the five state colours and from each other, so a pixel of a bar, separator or
// frame cannot be taken for a button state.
constexpr uint32_t cBar = 0x606060, cSeparator = 0x707070, cFrame = 0x808080;

// A button whose every state shows one picture.
TSeButtonObject* SolidPart(TSeStyleObject* owner, const String& name, const String& picture) {
    // StateButton has already linked the five state names. Only the names are replaced below, so
    // the 8 x 8 link rectangles and the stretching stay as they were.
    TSeButtonObject* b = StateButton(owner, name);
    for (TseBitmapLink* l : {b->Bitmap(), b->BitmapHot(), b->BitmapPressed(), b->BitmapFocused(), b->BitmapDisabled()})
        l->SetName(picture);
    return b;
}

// The expected values of the tests come from here, and the names left out matter as much as those
// present. DrawingByService expects false for tgIndicatorEdit and tdnbFirstNormal because DBGrid
// holds only curInsert and DBNavigator only btnRefresh. Adding an object or changing a number here
// means going through those tables too.
void BuildElementStyle(TSeStyleSource& s) {
    AddStatePictures(s);
    s.Bitmaps()->Add(SolidBitmap(u"bar", 8, 8, Opaque(cBar)));
    s.Bitmaps()->Add(SolidBitmap(u"sep", 8, 8, Opaque(cSeparator)));
    s.Bitmaps()->Add(SolidBitmap(u"frame", 8, 8, Opaque(cFrame)));
    auto* bar = TopObject(s, u"MenuBar");
    TSeButtonObject* item = StateButton(bar, u"Item");
    // Four different margins, so that two swapped sides would show. MenuSizesAndMargins reads them
    // back as (1, 2, 3, 4).
    item->SetMarginLeft(1);
    item->SetMarginTop(2);
    item->SetMarginRight(3);
    item->SetMarginBottom(4);
    auto* popup = TopObject(s, u"PopupMenu");
    // Only the left margin is set; the test expects (5, 0, 0, 0), which also tells this item from
    // the menu bar's item of the same name.
    StateButton(popup, u"Item")->SetMarginLeft(5);
    SolidPart(popup, u"Separator", u"sep");
    SolidPart(popup, u"Frame", u"frame");
    auto* speed = TopObject(s, u"SpeedButton");
    StateButton(speed, u"Face");
    // The glyph is a child of the chevron, not of the speed button, so the drop-down glyph case
    // depends on this nesting.
    StateButton(StateButton(speed, u"Chevron"), u"Glyph");
    auto* tool = TopObject(s, u"ToolBar");
    SolidPart(tool, u"Frame", u"bar");
    SolidPart(tool, u"Separator", u"sep");
    auto* grid = TopObject(s, u"DBGrid");
    StateButton(grid, u"curInsert");
    StateButton(TopObject(s, u"DBNavigator"), u"btnRefresh");
    StateButton(TopObject(s, u"MediaPlayer"), u"btnPlay");
    StateButton(TopObject(s, u"SearchBox"), u"btnAudio");
    StateButton(TopObject(s, u"ToggleSwitch"), u"TrackOn");
    auto* cat = TopObject(s, u"CategoryButtons");
    StateButton(cat, u"Face");
    StateButton(cat, u"ChevronOpened");
    auto* group = TopObject(s, u"CategoryPanelGroup");
    StateButton(group, u"Header");
    StateButton(group, u"ChevronClosed");
    // The base is a grey with all channels at 100, which gives the same value in either byte order
    // and makes the computed lighter and darker shades easy to follow.
    s.Colors()->SetColor(ktcGenericGradientBase, 0x646464);
    s.Colors()->SetColor(ktcGenericGradientEnd, 0x102030);
    s.Colors()->SetColor(ktcPanel, 0x646464);
    s.Colors()->SetColor(ktcBorder, 0x0A0B0C);
    s.Colors()->SetColor(ktcGrid, 0x00FEED);
    // Button face and window must differ here: the first grid border cases expect the button face,
    // and ColoursByService later makes the two equal to reach the other choice.
    s.SysColors()->SetColor(clBtnFace, 0x00C0C0C0);
    s.SysColors()->SetColor(clWindow, 0x00FFFFFF);
    s.SysColors()->SetColor(clBtnShadow, 0x00808080);
    s.SysColors()->SetColor(clBtnHighlight, 0x00F0F0F0);
    s.SysColors()->SetColor(clHighlight, 0x00646464);
    s.Fonts()->GetFont(ktfTreeItemTextNormal)->SetColor(0x00111111);
    // A TColor keeps red in its low byte, so this is pure red and appears as 0xFF0000 when a pixel
    // is read as RGB.
    s.Fonts()->GetFont(ktfStaticTextNormal)->SetColor(0x000000FF);
    s.Fonts()->GetFont(ktfStaticTextDisabled)->SetColor(0x00646464);
    s.Fonts()->GetFont(ktfPopupMenuItemTextSelected)->SetColor(0x00222222);
    s.Fonts()->GetFont(ktfToolItemTextSelected)->SetColor(0x00333333);
    s.Fonts()->GetFont(ktfToolItemTextNormal)->SetColor(0x00444444);
}

// Saves a source filled by the given function and loads the bytes as a new style, which the caller
// owns. The parameter is a plain function pointer, so a lambda can be passed only if it captures
// nothing. Callers check the result for null before using it.
std::unique_ptr<TQVclCustomStyle> LoadStyle(void (*build)(TSeStyleSource&)) {
    TSeStyleSource s;
    build(s);
    TBytesStream out;
    s.SaveToStream(&out);
    TBytesStream in(out.Bytes());
    return std::unique_ptr<TQVclCustomStyle>(TQVclCustomStyle::LoadFromStream(&in));
}

// Looks for an exact match. For text this means that one fully coloured pixel is enough, while
// blended edge pixels do not count.
bool HasInk(TBitmap& b, uint32_t rgb) {
    for (Integer y = 0; y < b.Height(); ++y)
        for (Integer x = 0; x < b.Width(); ++x)
            if (Rgb(b, x, y) == rgb) return true;
    return false;
}

// The base class is set up before the style is loaded. A failed assertion in SetUp keeps the test
// body from running, so the tests can dereference Style without checking it again.
struct Elements : StyleClasses {
    std::unique_ptr<TQVclCustomStyle> Style;
    void SetUp() override {
        StyleClasses::SetUp();
        Style = LoadStyle(BuildElementStyle);
        ASSERT_NE(Style, nullptr);
    }
};

} // namespace

// Stored values and the tables below rely on the platform's order of the detail enumerations.
TEST(ElementOrdinals, PlatformOrder) {
    // An entry added or removed ahead of one of these values shifts its number and fails here. The
    // literal numbers in the tables below, such as 29 for tmPopupItemHot, would be wrong after
    // such a shift.
    EXPECT_EQ(int(teSearchIndicators), 44);
    EXPECT_EQ(int(teWindow), 31);
    EXPECT_EQ(int(tmMenuItemNormal), 2);
    EXPECT_EQ(int(tmSeparator), 9);
    EXPECT_EQ(int(tmPopupItemHot), 29);
    EXPECT_EQ(int(tmSystemRestoreDisabled), 42);
    EXPECT_EQ(int(ttbDropDownButtonGlyphOtherSideHot), 57);
    EXPECT_EQ(int(tdnbCancelUpdatesDisabled), 49);
    EXPECT_EQ(int(tgIndicatorMultiArrow), 37);
    EXPECT_EQ(int(teEditBorderHVScrollDisabled), 36);
    EXPECT_EQ(int(tpTransparentBarVertPartial), 21);
    EXPECT_EQ(int(ttsThumbDisabled), 10);
    EXPECT_EQ(int(emSizing), 0);
    EXPECT_EQ(int(esStretch), 2);
}

// The type of the enumeration passed in selects the element. For the kinds at the top of the table
// the part is 0 and the state is the value's own ordinal; list and tree views instead split the
// value into a part and a state, as tlGroupHeaderCloseHot becoming part 6, state 10 shows.
TEST_F(Elements, DetailsAndTheServiceOfEachKind) {
    TQVclCustomStyle& s = *Style;
    struct { TThemedElementDetails Got, Want; } cases[] = {
        {s.GetElementDetails(tmPopupItemHot), {teMenu, 0, 29}},
        {s.GetElementDetails(tmMenuDontCare), {teMenu, 0, 0}},
        {s.GetElementDetails(ttbSplitButtonHot), {teToolBar, 0, ttbSplitButtonHot}},
        {s.GetElementDetails(tdnbRefreshPressed), {teDataNavButtons, 0, tdnbRefreshPressed}},
        {s.GetElementDetails(tgIndicatorInsert), {teGrid, 0, tgIndicatorInsert}},
        {s.GetElementDetails(tcbControlBarRoot), {teControlBar, 0, 1}},
        {s.GetElementDetails(ttsTrackOnHot), {teToggleSwitch, 0, ttsTrackOnHot}},
        {s.GetElementDetails(tclHeaderItemDisabled), {teCheckListBox, 0, tclHeaderItemDisabled}},
        // List and tree views keep the system style's own numbers.
        {s.GetElementDetails(tlListItemNormal), {teListView, 1, 1}},
        {s.GetElementDetails(tlListItemSelectedNotFocus), {teListView, 1, 5}},
        {s.GetElementDetails(tlGroupHeaderCloseHot), {teListView, 6, 10}},
        {s.GetElementDetails(tlCollapseButtonPushed), {teListView, 9, 3}},
        {s.GetElementDetails(ttItemDisabled), {teTreeview, 1, 4}},
        {s.GetElementDetails(ttGlyphOpened), {teTreeview, 2, 2}},
        {s.GetElementDetails(ttHotGlyphClosed), {teTreeview, 4, 1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].Got, cases[i].Want) << i;

    struct { TThemedElement E; const char16_t* Service; } services[] = {
        {teListView, u"TCustomStyleListViewElements"}, {teMenu, u"TCustomStyleMenuElements"},
        {teToolBar, u"TCustomStyleToolBarElements"}, {teTreeview, u"TCustomStyleTreeViewElements"},
        {teCategoryButtons, u"TCustomStyleCategoryButtonElements"},
        {teCategoryPanelGroup, u"TCustomStyleCategoryPanelGroupElements"},
        {teCheckListBox, u"TUxThemeCheckListBoxElements"}, {teControlBar, u"TCustomStyleControlBarElements"},
        {teDataNavButtons, u"TCustomStyleDataNavButtonElements"}, {teGrid, u"TCustomStyleGridElements"},
        {teHint, u"TCustomStyleHintElements"}, {tePanel, u"TCustomStylePanelElements"},
        {teTabSet, u"TCustomStyleTabSetElements"}, {teTextLabel, u"TCustomStyleTextLabelElements"},
        {teMPlayerButtons, u"TCustomStyleMPlayerButtonElements"},
        {teToggleSwitch, u"TCustomStyleToggleSwitchElements"},
        {teSearchIndicators, u"TCustomStyleSearchIndicatorElements"}};
    Integer served = 0;
    for (auto& c : services) {
        // Asserts instead of expecting, because the next line dereferences the service.
        ASSERT_NE(s.CustomElements(c.E), nullptr) << int(c.E);
        EXPECT_EQ(s.CustomElements(c.E)->ClassName(), c.Service);
    }
    // The table above has shown 17 different elements with a service. Counting over the whole
    // enumeration and finding the same number proves that no other element has one.
    for (Integer e = 0; e < cThemedElementCount; ++e) served += s.CustomElements(TThemedElement(e)) != nullptr;
    EXPECT_EQ(served, 17);
}

// The kinds the loaded style has no details for leave the caller's record as it was; the flat look answers.
TEST_F(Elements, KindsWithoutDetailsKeepTheCallersRecord) {
    // Part 7 and state 9 are arbitrary marks: a call that wrote to the record before answering
    // false would change them.
    const TThemedElementDetails before{teButton, 7, 9};
    TThemedElementDetails d = before;
    EXPECT_FALSE(Style->GetElementDetails(tcTimeHot, d));
    EXPECT_FALSE(Style->GetElementDetails(tttCloseHot, d));
    EXPECT_FALSE(Style->GetElementDetails(ttnAnimBackground, d));
    EXPECT_FALSE(Style->GetElementDetails(tdpDateBorderFocused, d));
    // The same record went through all four calls, so one comparison covers them.
    EXPECT_EQ(d, before);
    // The system style answers the same overload with true and fills the record, with part 0 and
    // the ordinal as the state.
    TCustomStyleServices* flat = TStyleManager::SystemStyle();
    EXPECT_TRUE(flat->GetElementDetails(tcTimeHot, d));
    EXPECT_EQ(d, (TThemedElementDetails{teClock, 0, tcTimeHot}));
    EXPECT_TRUE(flat->GetElementDetails(ttdRadioButtonPane, d));
    EXPECT_EQ(d, (TThemedElementDetails{teTaskDialog, 0, ttdRadioButtonPane}));
}

TEST_F(Elements, DrawingByService) {
    TQVclCustomStyle& s = *Style;
    // Pixel is the colour expected at (10, 10), where white means nothing was painted there.
    // Answer is checked separately because the two can differ: tdnbDontCare and
    // tmPopupCheckBackgroundNormal are answered with true and still leave the canvas white.
    // Several states share a picture, so both a hot popup item and a pushed menu bar item show the
    // focused one.
    struct { TThemedElementDetails D; bool Answer; uint32_t Pixel; } cases[] = {
        {s.GetElementDetails(tmPopupItemHot), true, cFocused},
        {s.GetElementDetails(tmPopupItemDisabledHot), true, cDisabled},
        {s.GetElementDetails(tmMenuBarItemPushed), true, cFocused},
        {s.GetElementDetails(tmPopupSeparator), true, cSeparator},
        {s.GetElementDetails(tmPopupBorders), true, cFrame},
        {s.GetElementDetails(tmPopupCheckBackgroundNormal), true, 0xFFFFFF},
        {s.GetElementDetails(tmMenuItemNormal), false, 0xFFFFFF},
        {s.GetElementDetails(ttbButtonHot), true, cHot},
        {s.GetElementDetails(ttbDropDownButtonCheckedHot), true, cPressed},
        {s.GetElementDetails(ttbButtonNearHot), true, cBar}, // the bar, not a button
        {s.GetElementDetails(ttbToolBarDontCare), true, cBar},
        {s.GetElementDetails(ttbSeparatorVertChecked), true, cSeparator},
        {s.GetElementDetails(ttbDropDownButtonGlyphPressed), true, cPressed},
        {s.GetElementDetails(tgIndicatorInsert), true, cNormal},
        {s.GetElementDetails(tgIndicatorEdit), false, 0xFFFFFF}, // the style has no "curEdit"
        {s.GetElementDetails(tgCellNormal), false, 0xFFFFFF},
        {s.GetElementDetails(tdnbRefreshPressed), true, cPressed},
        {s.GetElementDetails(tdnbDontCare), true, 0xFFFFFF},
        {s.GetElementDetails(tdnbFirstNormal), false, 0xFFFFFF},
        {s.GetElementDetails(tmpbPlayHot), true, cHot},
        {s.GetElementDetails(tsiAudioDisabled), true, cDisabled},
        {s.GetElementDetails(tsiTextNormal), false, 0xFFFFFF},
        {s.GetElementDetails(ttsTrackOnHot), true, cHot},
        {s.GetElementDetails(ttsToggleSwitchRoot), false, 0xFFFFFF},
        {s.GetElementDetails(tcbButtonSelected), true, cPressed},
        {s.GetElementDetails(tcbCategoryGlyphOpened), true, cNormal},
        {s.GetElementDetails(tcpThemedChevronClosedHot), true, cHot},
        {s.GetElementDetails(tcpThemedHeader), true, cNormal},
        {s.GetElementDetails(tclListItemNormal), false, 0xFFFFFF},
        {s.GetElementDetails(tlListItemNormal), false, 0xFFFFFF},
    };
    for (auto& c : cases) {
        // A new canvas for each case, so paint from an earlier one cannot satisfy a later one.
        auto b = White();
        EXPECT_EQ(s.DrawElement(b->Canvas()->Handle(), c.D, TRect(0, 0, 20, 20), nullptr, 96), c.Answer)
            << int(c.D.Element) << "/" << c.D.State;
        // The pictures are 8 x 8 and the target is 20 x 20, so (10, 10) has their colour only if
        // the picture was stretched or repeated over the rectangle.
        EXPECT_EQ(Rgb(*b, 10, 10), c.Pixel) << int(c.D.Element) << "/" << c.D.State;
    }
    // The popup background is drawn 2 pixels beyond the rectangle on every side, and a rectangle of the caller's
    // own is enlarged to what was drawn (also through the base class); the borders keep to the rectangle.
    const struct {
        TThemedMenu Part;
        bool ThroughBase;
        TRect After;
    } popups[] = {
        {tmPopupBackground, false, TRect(8, 8, 22, 22)},
        {tmPopupBackground, true, TRect(8, 8, 22, 22)},
        {tmPopupBorders, true, TRect(10, 10, 20, 20)},
    };
    for (const auto& p : popups) {
        auto b = White();
        // Set anew for each round, since the call may enlarge it. Being a changeable variable, it
        // can be handed to an overload that writes the rectangle back, which the temporary
        // rectangles in the table loop above cannot show.
        TRect r(10, 10, 20, 20);
        // The same object seen as its base class, so the call is resolved among the base's
        // overloads and must still reach this style's drawing.
        TCustomStyleServices& base = s;
        const TThemedElementDetails d = s.GetElementDetails(p.Part);
        EXPECT_TRUE(p.ThroughBase ? base.DrawElement(b->Canvas()->Handle(), d, r, nullptr, 96)
                                  : s.DrawElement(b->Canvas()->Handle(), d, r, nullptr, 96));
        EXPECT_EQ(r, p.After) << int(p.Part) << (p.ThroughBase ? " through the base" : "");
        // The reported rectangle and the painted area are compared with the same value, so neither
        // can grow without the other.
        EXPECT_EQ(InkBoxOf(*b), p.After) << int(p.Part);
    }
    // a rectangle the caller cannot change stays as it was
    auto b = White();
    // The const makes the compiler choose an overload that cannot write the rectangle. The
    // painting still reaches 2 pixels beyond it, as the ink box below confirms.
    const TRect fixed(10, 10, 20, 20);
    EXPECT_TRUE(s.DrawElement(b->Canvas()->Handle(), s.GetElementDetails(tmPopupBackground), fixed, nullptr, 96));
    EXPECT_EQ(fixed, TRect(10, 10, 20, 20));
    EXPECT_EQ(InkBoxOf(*b), TRect(8, 8, 22, 22));
    // A clip rectangle limits an item.
    auto clipped = White();
    // Narrower than the item but taller, so the ink is the overlap of the two: 5 wide from the
    // clip and 20 high from the item.
    TRect clip(0, 0, 5, 40);
    EXPECT_TRUE(s.DrawElement(clipped->Canvas()->Handle(), s.GetElementDetails(tmPopupItemNormal),
                              TRect(0, 0, 20, 20), &clip, 96));
    EXPECT_EQ(InkBoxOf(*clipped), TRect(0, 0, 5, 20));
    // Without a loaded style nothing is drawn.
    TQVclCustomStyle empty;
    auto e = White();
    EXPECT_FALSE(empty.DrawElement(e->Canvas()->Handle(), empty.GetElementDetails(tmPopupItemHot), TRect(0, 0, 20, 20),
                                   nullptr, 96));
}

TEST_F(Elements, ColoursByService) {
    TQVclCustomStyle& s = *Style;
    // Both shades start from the grey of 100 per channel. The two checks that follow fix the
    // helpers to known numbers, 100 raised to 120 (0x78) and 100 lowered to 47 (0x2F), so the
    // table may use the helpers for its expected values.
    const TColor hl19 = GetHighLightColor(0x646464, 19), sh20 = GetShadowColor(0x646464, -20);
    EXPECT_EQ(hl19, TColor(0x787878));
    EXPECT_EQ(GetShadowColor(0x646464, -50), TColor(0x2F2F2F));
    // Where Answer is false, Want is 7, the value the variable holds before the call: a refused
    // colour must leave the caller's variable alone.
    struct { TThemedElementDetails D; TElementColor Kind; bool Answer; TColor Want; } cases[] = {
        {s.GetElementDetails(tbsTabSelected), ecEdgeHighLightColor, true, hl19},
        {s.GetElementDetails(tbsTabNormal), ecEdgeFillColor, true, 0x808080},
        {s.GetElementDetails(tbsTabNormal), ecGradientColor1, false, 7},
        {s.GetElementDetails(tgCellNormal), ecBorderColor, true, 0xC0C0C0}, // button face
        {s.GetElementDetails(tgCellNormal), ecFillColor, true, 0x00FEED},
        {s.GetElementDetails(tgGradientCellRowSelectedCenter), ecGradientColor2, true, sh20},
        {s.GetElementDetails(tgClassicFixedCellNormal), ecBorderColor, true, 0x808080},
        {s.GetElementDetails(tgCellNormal), ecShadowColor, false, 7},
        {s.GetElementDetails(tpDockPanelVertSelected), ecFillColor, true, GetHighLightColor(0x646464, 50)},
        {s.GetElementDetails(tpPanelBackground), ecFillColor, true, 0x646464},
        {s.GetElementDetails(ttlTextLabelDisabled), ecShadowColor, true, GetShadowColor(0x646464, -50)},
        {s.GetElementDetails(thHintBalloon), ecBorderColor, true, 0x0A0B0C},
        {s.GetElementDetails(tcbCategorySelected), ecGradientColor1, true, 0x102030},
        // Tree and list items: the style's text colour whatever colour kind is asked.
        {s.GetElementDetails(ttItemNormal), ecFillColor, true, 0x111111},
        {s.GetElementDetails(ttItemHot), ecTextColor, false, 7},
        // Menus and tool bars have no fallback.
        {s.GetElementDetails(tmPopupItemHot), ecTextColor, true, 0x222222},
        {s.GetElementDetails(tmPopupItemHot), ecFillColor, false, 7},
        {s.GetElementDetails(ttbDropDownButtonCheckedHot), ecTextColor, true, 0x333333},
        {s.GetElementDetails(ttbSeparatorNormal), ecTextColor, true, 0x444444},
        {s.GetElementDetails(ttbButtonNormal), ecFillColor, false, 7},
    };
    for (auto& c : cases) {
        // Reset for each case; otherwise a colour from the previous case could hide a missing
        // write.
        TColor got = 7;
        EXPECT_EQ(s.GetElementColor(c.D, c.Kind, got), c.Answer) << int(c.D.Element) << "/" << c.D.State;
        EXPECT_EQ(got, c.Want) << int(c.D.Element) << "/" << c.D.State;
    }
    // Button face equal to the window colour: the grid border is the button shadow.
    Style->Source()->SysColors()->SetColor(clBtnFace, 0x00FFFFFF);
    // The style was changed in place by the line above. Window is white and button face now is
    // too, so the expected border is the 0x808080 that BuildElementStyle stored for clBtnShadow.
    TColor got = 7;
    EXPECT_TRUE(s.GetElementColor(s.GetElementDetails(tgGradientFixedCellNormal), ecBorderColor, got));
    EXPECT_EQ(got, TColor(0x808080));
}

TEST_F(Elements, MenuSizesAndMargins) {
    TQVclCustomStyle& s = *Style;
    // Sizes are based on 96 dots per inch and grow with the Dpi column: a popup item of 7 x 21
    // becomes 14 x 42 at 192.
    struct { TThemedMenu M; TElementSize Kind; Integer Dpi; bool Answer; TSize Want; } sizes[] = {
        {tmPopupItemNormal, esActual, 96, true, {7, 21}},
        {tmPopupItemNormal, esActual, 192, true, {14, 42}},
        {tmMenuItemNormal, esActual, 96, true, {3, 3}},
        {tmMenuItemNormal, esStretch, 96, false, {0, 0}},
        {tmPopupSubMenuDisabled, esStretch, 96, true, {16, 16}},
        {tmMenuBarItemHot, esMinimum, 144, true, {21, 9}},
        {tmMenuRoot, esActual, 96, false, {0, 0}},
    };
    for (auto& c : sizes) {
        TSize got;
        EXPECT_EQ(s.GetElementSize(nullptr, s.GetElementDetails(c.M), nullptr, c.Kind, got, c.Dpi), c.Answer) << c.M;
        // The size is compared only for answered requests; the zeros in the other rows are
        // placeholders and are not checked.
        if (c.Answer) {
            EXPECT_EQ(got, c.Want) << c.M;
        }
    }
    TSize group;
    EXPECT_TRUE(s.GetElementSize(nullptr, s.GetElementDetails(tcpChevronOpenedHot), nullptr, esMinimum, group, 144));
    // At 144 the factor is one and a half, so 24 stands for 16 at 96.
    EXPECT_EQ(group, (TSize{24, 24}));

    // Takes left, top, right, bottom, the order of a TRect. The fields are assigned by name, so
    // the order in which the structure declares them does not matter.
    auto M = [](Integer l, Integer t, Integer r, Integer b) {
        TElementMargins m;
        m.cxLeftWidth = l, m.cyTopHeight = t, m.cxRightWidth = r, m.cyBottomHeight = b;
        return m;
    };
    // The rows cover both margins stored in the style's objects and margins that do not come from
    // them. The latter scale as the sizes do: (2, 18, 2, 30) at 192 is (1, 9, 1, 15) doubled.
    struct { TThemedMenu Menu; TElementMargin Kind; Integer Dpi; bool Answer; TElementMargins Want; } margins[] = {
        {tmMenuBarItemNormal, emSizing, 96, true, M(1, 2, 3, 4)}, // the style's own
        {tmMenuBarItemNormal, emContent, 96, true, M(7, 3, 7, 3)},
        {tmPopupItemHot, emSizing, 96, true, M(5, 0, 0, 0)},
        {tmPopupItemHot, emContent, 192, true, M(0, 2, 0, 2)},
        {tmMenuBarBackgroundActive, emSizing, 192, true, M(2, 18, 2, 30)},
        {tmMenuBarBackgroundActive, emContent, 96, false, M(0, 0, 0, 0)},
        {tmPopupSeparator, emSizing, 96, true, M(0, 3, 0, 1)},
        {tmPopupSubMenuNormal, emContent, 96, true, M(2, 3, 7, 3)},
        {tmPopupGutter, emCaption, 96, false, M(0, 0, 0, 0)},
    };
    for (auto& c : margins) {
        // Starts at 9 on every side, because a refused request must set the margins to zero,
        // unlike a refused colour, which leaves the variable as it was.
        TElementMargins got = M(9, 9, 9, 9);
        EXPECT_EQ(s.GetElementMargins(nullptr, s.GetElementDetails(c.Menu), nullptr, c.Kind, got, c.Dpi), c.Answer)
            << c.Menu;
        EXPECT_EQ(got, c.Want) << c.Menu;
    }
    // A style without a menu bar item: (2, 2, 2, 2).
    auto bare = LoadStyle([](TSeStyleSource& src) { AddStatePictures(src), TopObject(src, u"Button"); });
    // This style has the state pictures and a Button object but no MenuBar, so there is no item to
    // take margins from.
    ASSERT_NE(bare, nullptr);
    TElementMargins got;
    EXPECT_TRUE(bare->GetElementMargins(nullptr, bare->GetElementDetails(tmMenuBarItemDisabled), nullptr, emSizing, got,
                                        96));
    EXPECT_EQ(got, M(2, 2, 2, 2));
}

TEST_F(Elements, ContentRectsTextsEdgesAndIcons) {
    TQVclCustomStyle& s = *Style;
    TRect content;
    // The search indicator and media player services answer with a fixed size at the origin,
    // whatever rectangle they are given, while the tool bar case further down hands the caller's
    // rectangle back.
    EXPECT_TRUE(s.GetElementContentRect(nullptr, s.GetElementDetails(tsiTextHot), TRect(5, 5, 90, 90), content));
    EXPECT_EQ(content, TRect(0, 0, 24, 16));
    EXPECT_TRUE(s.GetElementContentRect(nullptr, s.GetElementDetails(tmpbEjectNormal), TRect(5, 5, 90, 90), content));
    EXPECT_EQ(content, TRect(0, 0, 16, 16));
    EXPECT_TRUE(s.GetElementContentRect(nullptr, s.GetElementDetails(ttbButtonHot), TRect(5, 5, 90, 90), content));
    EXPECT_EQ(content, TRect(5, 5, 90, 90));
    EXPECT_TRUE(s.HasTransparentParts(s.GetElementDetails(ttbButtonHot)));
    EXPECT_FALSE(s.HasTransparentParts(s.GetElementDetails(tmPopupItemHot)));

    // A label's text in the style's label colour, the tool bar's in the colour the caller sets.
    TStyleTextOptions o;
    // A colour is set but no flag says to use it, so the label must come out in its own red and
    // not in this green.
    o.TextColor = 0x00FF00;
    auto label = White(80, 20);
    TRect r(0, 0, 80, 20);
    EXPECT_TRUE(s.DrawText(label->Canvas()->Handle(), s.GetElementDetails(ttlTextLabelNormal), u"Účet", r, 0, o, 96));
    EXPECT_TRUE(HasInk(*label, 0xFF0000));
    auto tool = White(80, 20);
    // The option is a bit number, so it is shifted into a mask. With it set, the green in
    // TextColor replaces the tool bar font's colour; the flag stays on for the menu texts below.
    o.Flags = 1u << stfTextColor;
    EXPECT_TRUE(s.DrawText(tool->Canvas()->Handle(), s.GetElementDetails(ttbButtonNormal), u"Nový", r, 0, o, 96));
    EXPECT_TRUE(HasInk(*tool, 0x00FF00));
    // Menu texts: measured with DT_CALCRECT, none for other menu states.
    TRect calc(0, 0, 0, 0);
    // The rectangle starts empty and DT_CALCRECT makes the call enlarge it to the text instead of
    // painting.
    EXPECT_TRUE(s.DrawText(tool->Canvas()->Handle(), s.GetElementDetails(tmPopupItemNormal), u"Súbor", calc,
                           DT_CALCRECT, o, 96));
    // Only a lower bound, because the exact width depends on the font in use.
    EXPECT_GT(calc.Width(), 10);
    EXPECT_FALSE(s.DrawText(tool->Canvas()->Handle(), s.GetElementDetails(tmPopupSeparator), u"Súbor", r, 0, o, 96));

    // Grid edges in the style's colours, the interior handed back.
    auto edge = White();
    TRect inner;
    EXPECT_TRUE(s.DrawEdge(edge->Canvas()->Handle(), s.GetElementDetails(tgCellNormal), TRect(0, 0, 20, 20),
                           BDR_RAISEDINNER, BF_RECT, &inner));
    // The edge takes one pixel on each side, so (0, 0, 20, 20) leaves (1, 1, 19, 19).
    EXPECT_EQ(inner, TRect(1, 1, 19, 19));
    // A raised edge is light on the left and dark on the right, here the style's button highlight
    // and button shadow. The right edge is column 19, since 20 is exclusive.
    EXPECT_EQ(Rgb(*edge, 0, 5), 0xF0F0F0u);
    EXPECT_EQ(Rgb(*edge, 19, 5), 0x808080u);

    // Icons of an image list at the rectangle's top-left, in their own size.
    TImageList images(4, 4);
    // Smaller than the target rectangles, so a stretched icon would give a larger ink box than
    // expected.
    TBitmap red(4, 4);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(TRect(0, 0, 4, 4));
    ASSERT_EQ(images.Add(&red), 0);
    auto icon = White();
    EXPECT_TRUE(s.DrawIcon(icon->Canvas()->Handle(), s.GetElementDetails(tbPushButtonNormal), TRect(3, 5, 30, 30),
                           &images, 0));
    // The corner (3, 5) plus the image's 4 x 4 gives (7, 9) as the exclusive end.
    EXPECT_EQ(InkBoxOf(*icon), TRect(3, 5, 7, 9));
    EXPECT_EQ(Rgb(*icon, 3, 5), 0xFF0000u);
    // The list holds one image, so index 1 is out of range and the answer is false; a missing list
    // is refused in the same way below.
    EXPECT_FALSE(s.DrawIcon(icon->Canvas()->Handle(), s.GetElementDetails(tbPushButtonNormal), TRect(3, 5, 30, 30),
                            &images, 1));
    EXPECT_FALSE(s.DrawIcon(icon->Canvas()->Handle(), s.GetElementDetails(tbPushButtonNormal), TRect(3, 5, 30, 30),
                            nullptr, 0));
    // The list view's service hands the icon to the system style.
    auto viaService = White();
    EXPECT_TRUE(s.DrawIcon(viaService->Canvas()->Handle(), s.GetElementDetails(tlListItemHot), TRect(0, 0, 30, 30),
                           &images, 0));
    EXPECT_EQ(Rgb(*viaService, 0, 0), 0xFF0000u);
    // The tool bar's service draws no icon of its own: the plain drawing does (styled speed buttons' glyphs).
    auto viaToolBar = White();
    EXPECT_TRUE(s.DrawIcon(viaToolBar->Canvas()->Handle(), s.GetElementDetails(ttbButtonNormal), TRect(2, 2, 30, 30),
                           &images, 0));
    EXPECT_EQ(Rgb(*viaToolBar, 2, 2), 0xFF0000u);
}

// The parent behind a control: the parent's paint buffer when the switch is on and the parent hands one over,
// else the parent painted; a window without a control has its parent erase the background under it.
TEST(ParentBackground, ControlsAndForeignWindows) {
    // There is no fixture here, so the classes are registered by hand and cleared at the end. The
    // style stays without loaded data, which drawing a parent's background does not need.
    RegisterStyleObjectClasses();
    TQVclCustomStyle style;
    TForm form;
    form.SetBorderStyle(bsNone);
    form.SetColor(clYellow);
    form.SetBounds(0, 0, 100, 100);
    Integer requests = 0;
    bool answer = true;
    // Stands in for a parent with a paint buffer. It counts the requests and, when it agrees,
    // paints blue into the device context from WParam and sets Result to 1; with 0 the style must
    // fall back to painting the parent. Other messages go on to the form.
    form.SetWindowProc([&](TMessage& m) {
        if (m.Msg == WM_STYLEPARENTBUFFER) {
            ++requests;
            EXPECT_NE(m.LParam, 0);
            if (answer) FillRectColor(reinterpret_cast<HDC>(m.WParam), TRect(0, 0, 30, 10), clBlue);
            m.Result = answer ? 1 : 0;
            return;
        }
        form.WndProc(m);
    });
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 20, 30, 10);
    // Blue can only come from the buffer and yellow only from the form's own painting, so the
    // pixel shows which way was taken. The request count also shows whether the parent was asked
    // first.
    struct { bool Switch, Answer; Integer Requests; uint32_t Pixel; } cases[] = {
        {false, true, 0, 0xFFFF00}, // not asked: the parent painted
        {true, true, 1, 0x0000FF},  // the parent's buffer
        {true, false, 1, 0xFFFF00}, // refused: the parent painted
    };
    for (auto& c : cases) {
        TStyleManager::SetUseParentPaintBuffers(c.Switch);
        answer = c.Answer;
        // The counter is shared with the window procedure, so it is cleared before each case.
        requests = 0;
        TBitmap b(30, 10);
        EXPECT_TRUE(style.DrawParentBackground(edit->Handle(), b.Canvas()->Handle(), nullptr, true, nullptr));
        EXPECT_EQ(requests, c.Requests);
        EXPECT_EQ(b.PixelValue(5, 5) & 0xFFFFFF, c.Pixel) << c.Switch << c.Answer;
    }
    // The switch is set on the style manager and not on this style, so it is turned off again for
    // whatever runs next.
    TStyleManager::SetUseParentPaintBuffers(false);
    // Bounds limit the parent's painting to them.
    {
        TBitmap b(30, 10);
        FillRectColor(b.Canvas()->Handle(), TRect(0, 0, 30, 10), clWhite);
        // Pixel (2, 2) lies inside these bounds and turns yellow; (20, 5) lies outside and must
        // keep the white painted beforehand.
        const TRect bounds(0, 0, 5, 5);
        EXPECT_TRUE(style.DrawParentBackground(edit->Handle(), b.Canvas()->Handle(), nullptr, false, &bounds));
        EXPECT_EQ(b.PixelValue(2, 2) & 0xFFFFFF, 0xFFFF00u);
        EXPECT_EQ(b.PixelValue(20, 5) & 0xFFFFFF, 0xFFFFFFu);
    }

    // A foreign child at (10, 20) of its parent; the parent marks the parent point (17, 27) when it erases.
    HWND parent = CreateWindowEx(0, u"Foreign", u"", WS_VISIBLE, 0, 0, 100, 100, 0, [&](TMessage& m) {
        // The mark is one pixel in the parent's own coordinates, so it lands in the right place
        // only if the style moves the origin before asking the parent to erase. Result 1 reports
        // the background as erased.
        if (m.Msg == WM_ERASEBKGND) {
            FillRectColor(reinterpret_cast<HDC>(m.WParam), TRect(17, 27, 18, 28), clRed);
            m.Result = 1;
            return;
        }
        m.Result = DefWindowProc(parent, m.Msg, m.WParam, m.LParam);
    });
    HWND child = CreateWindowEx(0, u"Foreign", u"", WS_VISIBLE | WS_CHILD, 10, 20, 40, 40, parent,
                                [&](TMessage& m) { m.Result = DefWindowProc(0, m.Msg, m.WParam, m.LParam); });
    TBitmap b(40, 40);
    FillRectColor(b.Canvas()->Handle(), TRect(0, 0, 40, 40), clWhite);
    // An origin other than zero shows two things: that the style adds its shift to the caller's
    // origin, and that it puts the caller's origin back afterwards.
    SetViewportOrgEx(b.Canvas()->Handle(), 1, 1, nullptr);
    TRect bounds(5, 5, 20, 20);
    EXPECT_TRUE(style.DrawParentBackground(child, b.Canvas()->Handle(), nullptr, false, &bounds));
    TPoint origin;
    GetViewportOrgEx(b.Canvas()->Handle(), &origin);
    EXPECT_EQ(origin, TPoint(1, 1));
    // Parent point (17, 27) is child point (7, 7); bounds start at (5, 5) and the viewport adds (1, 1).
    SetViewportOrgEx(b.Canvas()->Handle(), 0, 0, nullptr);
    // On each axis 7 - 5 + 1 = 3. The neighbour at (4, 4) stays white because the mark is a single
    // pixel.
    EXPECT_EQ(b.PixelValue(3, 3) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(b.PixelValue(4, 4) & 0xFFFFFF, 0xFFFFFFu);
    // Destroying the parent window destroys its child as well, so the child needs no call of its
    // own.
    DestroyWindow(parent);
    ClearStyleObjectClasses();
}
