/*
 * Builds a small style in memory and checks how menus, tools, docks and bars are painted from it.
 * The fixture fills a source with named objects and state parts, loads it into a style before each
 * test, and the tests then draw onto white bitmaps and read single pixels back. The picture for
 * each state has its own colour, so one pixel tells which state was chosen, and white means that
 * nothing was drawn there.
 */
#include "StylePainting.h"

namespace {

void BuildMenuStyle(TSeStyleSource& s) {
    AddStatePictures(s);
    auto* bar = TopObject(s, u"MenuBar");
    StateButton(bar, u"Item");
    // This one-pixel top margin is what moves the menu bar's client rectangle down to y = 1 in the
    // first test.
    StateButton(bar, u"Frame")->SetMarginTop(1);
    auto* popup = TopObject(s, u"PopupMenu");
    StateButton(popup, u"Item");
    StateButton(popup, u"Separator");
    auto* speed = TopObject(s, u"SpeedButton");
    StateButton(speed, u"Face");
    StateButton(speed, u"Separator");
    auto* control = TopObject(s, u"ControlBar");
    StateButton(control, u"Grabber");
    StateButton(control, u"Back");
    auto* panel = TopObject(s, u"Panel");
    auto* frame = StateButton(panel, u"FrameNoCaption");
    frame->SetMarginLeft(3);
    frame->SetMarginTop(2);
    StateButton(panel, u"Caption")->SetMasked(true);
    StateButton(panel, u"ButtonRollup");
}

// Each test gets a new fixture, so font colours changed on Style in one test do not reach the
// other.
struct Menus : StyleClasses {
    TSeStyle Style;
    void SetUp() override {
        StyleClasses::SetUp();
        TSeStyleSource s;
        BuildMenuStyle(s);
        // The source is local and ends with this method, while Style is used afterwards. A failed
        // load is fatal here, so the test body does not run on an empty style.
        ASSERT_TRUE(LoadSource(Style, s));
    }
};

} // namespace

TEST_F(Menus, MenuItemsArrowsAndMdiButtons) {
    using D = TSeMenuItemDrawState;
    using C = TSeMenuItemClass;
    using M = TSeMenuSubclass;
    // An unknown object name still draws, a selected item takes the focused picture, a separator
    // ignores the hot state, and a space leaves the surface white.
    struct { M Menu; C Item; D State; const char16_t* Object; uint32_t Pixel; } cases[] = {
        {M::kmscMenuBar, C::kmicNormal, D::kmidsSelected, u"Missing", cFocused},
        {M::kmscMenuBar, C::kmicNormal, D::kmidsHot, u"default", cHot},
        {M::kmscPopupMenu, C::kmicNormal, D::kmidsDisabled, u"default", cDisabled},
        {M::kmscPopupMenu, C::kmicSeparator, D::kmidsHot, u"default", cNormal},
        {M::kmscMenuBar, C::kmicSpace, D::kmidsHot, u"default", 0xFFFFFF}};
    for (auto& c : cases) {
        auto b = White();
        Style.MenuDrawItem(c.Menu, b->Canvas(), {TRect(0, 0, 20, 10), c.Item, c.State}, 0, c.Object);
        EXPECT_EQ(Rgb(*b, 2, 2), c.Pixel) << int(c.Menu) << " " << int(c.Item);
    }
    // A popup home button without "UpButton": the item, then an up arrow in the menu bar's normal font colour.
    Style.Fonts()->GetFont(ktfMenuItemTextNormal)->SetColor(0x0000FF);
    auto home = White();
    Style.MenuDrawItem(M::kmscPopupMenu, home->Canvas(), {TRect(0, 0, 21, 14), C::kmicHomeButton, D::kmidsNormal}, 0,
                       u"default");
    EXPECT_EQ(Rgb(*home, 2, 2), cNormal);
    // The 7 x 4 arrow centred in 21 x 14 gives (7, 5, 14, 9): base corner at (7, 8), tip at (10,
    // 5). The pixel at (2, 2) lies outside it and shows the item alone.
    TRect r = CenterRect(TRect(0, 0, 7, 4), TRect(0, 0, 21, 14));
    // TColor keeps red in its low byte, so the font colour 0x0000FF reads back as 0xFF0000.
    EXPECT_EQ(Rgb(*home, r.Left, r.Bottom - 1), 0xFF0000u);          // base corner
    EXPECT_EQ(Rgb(*home, (r.Left + r.Right - 1) / 2, r.Top), 0xFF0000u); // tip above
    EXPECT_EQ(Rgb(*home, r.Left, r.Top), cNormal);
    // No "Close" part: the platform's caption glyph in black.
    auto close = White(16, 16);
    Style.MenuDrawItem(M::kmscMenuBar, close->Canvas(), {TRect(0, 0, 16, 16), C::kmicClose, D::kmidsNormal}, 0,
                       u"default");
    bool black = false;
    for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 16; ++x) black = black || Rgb(*close, x, y) == 0;
    EXPECT_TRUE(black);
    EXPECT_EQ(Style.MenuGetClientRect(M::kmscMenuBar, {TRect(0, 0, 40, 20)}, u"default"), TRect(0, 1, 40, 20));
    // Item text in the state's font colour; the canvas colour comes back.
    Style.Fonts()->GetFont(ktfPopupMenuItemTextHot)->SetColor(0x00FF00);
    auto text = White(60, 20);
    // A colour unlike the state font's makes a missing restore visible.
    text->Canvas()->Font()->SetColor(0x123456);
    Style.MenuDrawItemText(M::kmscPopupMenu, text->Canvas(), {TRect(0, 0, 60, 20), C::kmicNormal, D::kmidsHot},
                           {TRect(0, 0, 60, 20), u"Súbor", TSeTextAlign2::ktxaTopLeft, {}, {}}, u"default");
    EXPECT_EQ(text->Canvas()->Font()->Color(), TColor(0x123456));
    bool green = false;
    for (Integer y = 0; y < 20; ++y)
        for (Integer x = 0; x < 60; ++x) green = green || Rgb(*text, x, y) == 0x00FF00u;
    EXPECT_TRUE(green);
}

TEST_F(Menus, ToolsDocksAndBars) {
    using D = TSeToolItemDrawState;
    using C = TSeToolItemClass;
    // Checked takes the pressed picture, but checked and pressed together takes the normal one.
    // The system menu class draws nothing.
    struct { C Item; D State; uint32_t Pixel; } cases[] = {
        {C::kticNormal, D::mtidsCheckedPressed, cNormal}, {C::kticNormal, D::mtidsChecked, cPressed},
        {C::kticDropDown, D::mtidsHot, cHot},             {C::kticSeparator, D::mtidsHot, cNormal},
        {C::kticGripper, D::mtidsNormal, cNormal},        {C::kticGripperVert, D::mtidsNormal, cNormal},
        {C::kticSysMenu, D::mtidsNormal, 0xFFFFFF}};
    for (auto& c : cases) {
        auto b = White();
        Style.ToolDrawItem({}, b->Canvas(), {TRect(0, 0, 20, 10), c.Item, c.State}, 0, u"default");
        EXPECT_EQ(Rgb(*b, 5, 5), c.Pixel) << int(c.Item) << " " << int(c.State);
    }
    // A separator is 2 pixels shorter at each end.
    auto sep = White();
    Style.ToolDrawItem({}, sep->Canvas(), {TRect(0, 0, 20, 10), C::kticSeparator, D::mtidsNormal}, 0, u"default");
    EXPECT_EQ(Rgb(*sep, 5, 1), 0xFFFFFFu);
    EXPECT_EQ(Rgb(*sep, 5, 2), cNormal);
    auto dock = White();
    Style.DockDraw({}, dock->Canvas(), {TRect(0, 0, 10, 10)}, 0, u"default");
    EXPECT_EQ(Rgb(*dock, 5, 5), cNormal);
    // Unlike menu drawing, this query does not accept an unknown name in place of the default.
    EXPECT_FALSE(Style.IsDockDefined({}, u"Nothing"));
    EXPECT_TRUE(Style.IsToolDefined(TSeToolSubclass::ktscToolBar, u"default"));
    EXPECT_FALSE(Style.IsToolDefined(TSeToolSubclass::ktscRebar, u"default"));
    // Bars: the client rectangle is relative to the bar's own corner.
    TSeBarInfo bar{TRect(50, 60, 90, 100), false, true};
    // The frame margins 3 and 2 give the left and top; right and bottom are the bar's size, 90 -
    // 50 and 100 - 60.
    EXPECT_EQ(Style.BarGetClientRect(TSeBarSubclass::kbscExplorerBar, nullptr, bar, u"default"), TRect(3, 2, 40, 40));
    EXPECT_TRUE(Style.IsBarDefined(TSeBarSubclass::kbscExplorerBar, u"default"));
    EXPECT_FALSE(Style.IsBarDefined(TSeBarSubclass::kbscGroupBar, u"default"));
    EXPECT_TRUE(Style.IsBarTransparent(TSeBarSubclass::kbscExplorerBar, u"default"));
    auto b = White();
    Style.BarDrawButton({}, b->Canvas(), {TRect(0, 0, 10, 10), TSeBarButtonClass::kbbcText, {}}, u"default");
    // The text button paints nothing, so the same bitmap is still white for the next button.
    EXPECT_EQ(Rgb(*b, 5, 5), 0xFFFFFFu);
    Style.BarDrawButton({}, b->Canvas(), {TRect(0, 0, 10, 10), TSeBarButtonClass::kbbcUp,
                                          TSeBarButtonDrawState::kbbdsHot}, u"default");
    EXPECT_EQ(Rgb(*b, 5, 5), cHot);
}
