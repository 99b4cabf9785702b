/*
 * Checks which object of a style a draw call picks, and in which state, by reading single pixels
 * off a white canvas. BuildStyle fills a source, LoadSource turns it into a TSeStyle, and the
 * tests pass its draw methods a rectangle, a part and a state. A state colour such as cHot tells
 * the state, green tells that a part using the "other" picture drew, and white that nothing drew
 * there. Parts absent from the style bring out the fallbacks: a more general part, another
 * control's part, a turned picture or no drawing.
 */
#include "StylePainting.h"

namespace {

// Scroll bars, progress bars, track bars, headers, status bars, tabs, lists, trees and grids; each part a
// state button of its own colour set, so that a pixel tells which part and which state drew.
void BuildStyle(TSeStyleSource& s, bool sideTabs) {
    AddStatePictures(s);
    s.Bitmaps()->Add(SolidBitmap(u"other", 8, 8, Opaque(0x00FF00)));
    // A part that looks the same in every state.
    auto other = [](TSeButtonObject* b) {
        // All five links get the same picture, so green identifies the object alone and says
        // nothing of its state. The button is returned so that the call can wrap StateButton.
        for (TseBitmapLink* l : {b->Bitmap(), b->BitmapHot(), b->BitmapPressed(), b->BitmapFocused(),
                                 b->BitmapDisabled()})
            l->SetName(u"other");
        return b;
    };
    // Two frames under different parents: this one has the state colours and the scroll bar's is
    // green, so a mix-up shows as 0x00FF00.
    StateButton(TopObject(s, u"ScrollBox"), u"Frame");
    auto* scroll = TopObject(s, u"ScrollBar");
    other(StateButton(scroll, u"Frame"));
    // No bottom button and no page part exist, so drawing those has to leave the canvas white.
    for (const char16_t* n : {u"TopButton", u"LeftButton", u"VertFrame", u"HorzSlider"}) StateButton(scroll, n);
    auto* progress = TopObject(s, u"ProgressBar");
    StateButton(progress, u"Frame");
    // Only the horizontal bar is green. With no vertical bar object, a vertical part has to come
    // out in a state colour.
    other(StateButton(progress, u"BarHorz"));
    StateButton(progress, u"Bar");
    auto* track = TopObject(s, u"TrackBar");
    StateButton(track, u"Track");
    // The 6 gives the thumb a size of its own, smaller than the rectangle it is drawn into, so
    // stretching would show.
    StateButton(track, u"Thumb", 6);
    auto* header = TopObject(s, u"Header");
    StateButton(header, u"Section");
    other(StateButton(header, u"SectionLast"));
    auto* status = TopObject(s, u"StatusBar");
    StateButton(status, u"Panel")->SetTextMarginLeft(10);
    other(StateButton(status, u"Gripper"));
    auto* tabs = TopObject(s, u"Tabs");
    StateButton(tabs, u"Frame");
    StateButton(tabs, u"Tab");
    other(StateButton(tabs, u"TabActive"));
    // With this object left tabs have their own picture; without it the top tab's picture has to
    // be turned.
    if (sideTabs) other(StateButton(tabs, u"TabLeft"));
    other(StateButton(tabs, u"RightButton"));
    auto* list = TopObject(s, u"ListBox");
    // ListGetClientRect takes this margin off the left side: a rectangle starting at 0 comes back
    // starting at 2.
    StateButton(list, u"Frame")->SetMarginLeft(2);
    StateButton(list, u"Item");
    StateButton(list, u"Checked", 6);
    auto* check = TopObject(s, u"Checkbox");
    // Green here against the state colours of the list's "Checked" shows which of the two a mixed
    // list glyph used.
    other(StateButton(check, u"Mixed", 6));
    auto* grid = TopObject(s, u"Grid");
    StateButton(grid, u"Cell");
    other(StateButton(grid, u"Fixed"));
}

// Gives each test a freshly loaded style without "TabLeft". The source is gone when SetUp returns,
// so tests reach the objects through Style.StyleSource().
struct Painted : StyleClasses {
    TSeStyle Style;
    void SetUp() override {
        StyleClasses::SetUp();
        TSeStyleSource s;
        BuildStyle(s, false);
        // A fatal failure in SetUp makes Google Test skip the test body, so nothing is drawn with
        // a style that did not load.
        ASSERT_TRUE(LoadSource(Style, s));
    }
};

} // namespace

TEST_F(Painted, ScrollProgressTrackHeaderAndStatus) {
    using SB = TSeScrollButtonClass;
    using SD = TSeScrollButtonDrawState;
    // The scroll frame is the scroll box's, not the scroll bar's.
    auto b = White();
    Style.ScrollDraw({}, b->Canvas(), {TRect(0, 0, 10, 10)}, 0, u"default");
    EXPECT_EQ(Rgb(*b, 5, 5), cNormal);
    // Up draws "TopButton", Left "LeftButton" and the slider "HorzSlider", each in the state asked
    // for. PageUp and Down have no object, and the white pixel shows that no other button stands
    // in for them.
    struct { SB Button; SD State; uint32_t Pixel; } buttons[] = {
        {SB::ksbcUp, SD::ksbdsHot, cHot},          {SB::ksbcLeft, SD::ksbdsPressed, cPressed},
        {SB::ksbcHorzSlider, SD::ksbdsDisabled, cDisabled}, {SB::ksbcPageUp, SD::ksbdsHot, 0xFFFFFF},
        {SB::ksbcDown, SD::ksbdsHot, 0xFFFFFF}};
    for (auto& c : buttons) {
        // A new canvas for each case, so that paint from the case before cannot satisfy this one.
        auto p = White();
        Style.ScrollDrawButton({}, p->Canvas(), {TRect(0, 0, 10, 10), c.Button, c.State}, 0, u"default");
        EXPECT_EQ(Rgb(*p, 5, 5), c.Pixel) << int(c.Button);
    }
    auto area = White();
    // The vertical area comes from "VertFrame". Had the green scroll bar frame been used, the
    // pressed colour would be missing.
    Style.ScrollDrawArea({}, area->Canvas(), {TRect(0, 0, 10, 10), TSeScrollAreaClass::ksacVertical,
                                              TSeScrollAreaDrawState::ksadsPressed}, 0, u"default");
    EXPECT_EQ(Rgb(*area, 5, 5), cPressed);
    using P = TSeProgressPart;
    struct { P Part; uint32_t Pixel; } parts[] = {
        {P::kppBarVert, cNormal}, {P::kppChunkHorz, 0x00FF00}, {P::kppChunkVert, cNormal},
        {P::kppSolidHorz, 0x00FF00}, {P::kppSolidVert, cNormal}};
    for (auto& c : parts) {
        // Both states expect the same pixel: a disabled progress bar draws as a normal one, so
        // cDisabled must not appear.
        for (auto state : {TSeProgressDrawState::kpdsNormal, TSeProgressDrawState::kpdsDisabled}) {
            auto p = White();
            Style.ProgressDraw({}, p->Canvas(), {TRect(0, 0, 10, 10), c.Part, state}, u"default");
            EXPECT_EQ(Rgb(*p, 5, 5), c.Pixel) << int(c.Part);
        }
    }
    // The thumb falls back to "Thumb" and keeps its size, centred.
    auto t = White();
    Style.TrackDrawThumb({}, t->Canvas(), {TRect(0, 0, 20, 20), TSeTrackThumbClass::ktbmVertLeft,
                                           TSeTrackThumbDrawState::kttdsFocused}, 0, u"default");
    EXPECT_EQ(Rgb(*t, 10, 10), cFocused);
    // The thumb covers columns 7 to 12, so column 6 is the last one left white; a stretched thumb
    // would have painted it.
    EXPECT_EQ(Rgb(*t, 6, 10), 0xFFFFFFu);
    // Drawing leaves the placement on the style's own object: (20 - 6) / 2 = 7, and 7 + 6 = 13. A
    // later draw of the same object therefore starts from changed bounds.
    EXPECT_EQ(Style.StyleSource()->GetObjectByName(u"TrackBar\\Thumb")->BoundsRect(), TRect(7, 7, 13, 13));
    auto bar = White();
    Style.TrackBarDraw({}, bar->Canvas(), {TRect(0, 0, 10, 10), TSeTrackBarClass::ktbcHorizontal,
                                           TSeTrackBarDrawState::ktrbdsDisabled}, 0, u"default");
    EXPECT_EQ(Rgb(*bar, 5, 5), cDisabled);
    using S = TSeSectionState;
    using SD2 = TSeSectionDrawState;
    // The drag states borrow button states: dragged out is disabled, dragging is hot, under drag
    // is pressed. First and middle sections share "Section", while the last one finds its own
    // green object.
    struct { S State; SD2 Draw; uint32_t Pixel; } sections[] = {
        {S::khssFirst, SD2::khdsDraggedOut, cDisabled}, {S::khssMiddle, SD2::khdsDragging, cHot},
        {S::khssMiddle, SD2::khdsUnderDrag, cPressed}, {S::khssLast, SD2::khdsNormal, 0x00FF00}};
    for (auto& c : sections) {
        auto p = White();
        Style.HeaderDrawSection({}, p->Canvas(), {TRect(0, 0, 10, 10), c.State, c.Draw}, u"default");
        EXPECT_EQ(Rgb(*p, 5, 5), c.Pixel) << int(c.State) << " " << int(c.Draw);
    }
    // Status panels: the disabled one as a normal one; the gripper panel 7 pixels wider.
    auto st = White();
    // The three panels share one canvas, so their rectangles are kept apart. The white pixel at
    // column 12 shows that an ordinary panel is not widened.
    Style.StatusDrawPanel({}, st->Canvas(), {TRect(0, 0, 10, 10), TSeStatusPanelClass::kspcDisabled}, 0, u"default");
    EXPECT_EQ(Rgb(*st, 5, 5), cNormal);
    EXPECT_EQ(Rgb(*st, 12, 5), 0xFFFFFFu);
    // Ten pixels asked for and 7 added make 17: column 16 is the last painted and column 17 is
    // still white.
    Style.StatusDrawPanel({}, st->Canvas(), {TRect(0, 20, 10, 30), TSeStatusPanelClass::kspcGripperPanel}, 0,
                          u"default");
    EXPECT_EQ(Rgb(*st, 16, 25), cNormal);
    EXPECT_EQ(Rgb(*st, 17, 25), 0xFFFFFFu);
    Style.StatusDrawPanel({}, st->Canvas(), {TRect(30, 30, 40, 40), TSeStatusPanelClass::kspcGripper}, 0, u"default");
    EXPECT_EQ(Rgb(*st, 35, 35), 0x00FF00u);
    // Having a "ProgressBar" object is not enough for this subclass to count as defined.
    EXPECT_FALSE(Style.IsProgressDefined(TSeProgressSubclass::kpscSingleProgressBar, u"default"));
    EXPECT_TRUE(Style.IsTrackTransparent({}, u"default"));
}

TEST_F(Painted, TabsListsTreesAndGrids) {
    using TI = TSeTabItemClass;
    using TD = TSeTabItemDrawState;
    // "TabActive" is green in every state, so green for a hot tab means that it drew. The state
    // colours expected for the active hot and active disabled tabs cannot come from it: those draw
    // as focused and normal.
    struct { TI Item; TD State; uint32_t Pixel; } tabs[] = {
        {TI::ktisTopMiddle, TD::ktidsNormal, cNormal},   {TI::ktisTopFirst, TD::ktidsHot, 0x00FF00},
        {TI::ktisTopLast, TD::ktidsActiveHot, cFocused}, {TI::ktisTopMiddle, TD::ktidsActiveDisabled, cNormal},
        {TI::ktisBottomMiddle, TD::ktidsDisabled, cDisabled}};
    for (auto& c : tabs) {
        auto p = White();
        Style.TabDrawItem({}, p->Canvas(), {TRect(0, 0, 20, 10), c.Item, c.State}, u"default");
        EXPECT_EQ(Rgb(*p, 10, 5), c.Pixel) << int(c.Item) << " " << int(c.State);
    }
    auto close = White();
    // "RightButton" is the only button object under "Tabs", so the close button has to fall back
    // to it.
    Style.TabDrawButton({}, close->Canvas(), {TRect(0, 0, 10, 10), TSeTabButtonClass::ktbcClose, {}}, u"default");
    EXPECT_EQ(Rgb(*close, 5, 5), 0x00FF00u);
    using LD = TSeListItemDrawState;
    // A hot list item looks normal, unlike a hot grid cell below, and a selected one uses the
    // focused picture.
    struct { LD State; uint32_t Pixel; } items[] = {
        {LD::klidsHot, cNormal}, {LD::klidsSelected, cFocused}, {LD::klidsDisabled, cDisabled}};
    for (auto& c : items) {
        auto p = White();
        Style.ListDrawItem({}, p->Canvas(), {TRect(0, 0, 10, 10), c.State}, u"default");
        EXPECT_EQ(Rgb(*p, 5, 5), c.Pixel);
        auto q = White();
        // The cast relies on list and tree states having the same numbers. BuildStyle makes no
        // tree object, so the tree item has to borrow a part, and its pixels must equal the
        // list's.
        Style.TreeDrawItem({}, q->Canvas(), {TRect(0, 0, 10, 10), TSeTreeItemDrawState(c.State)}, u"default");
        EXPECT_EQ(Rgb(*q, 5, 5), c.Pixel);
    }
    auto hot = White();
    Style.GridDrawItem({}, hot->Canvas(), {TRect(0, 0, 10, 10), TSeGridItemDrawState::kgidsHot,
                                           TSeGridItemClass::kgicNormal}, u"default");
    EXPECT_EQ(Rgb(*hot, 5, 5), cHot);
    // Drawn beside the first cell on the same canvas; green shows that a fixed cell takes "Fixed"
    // and not "Cell".
    Style.GridDrawItem({}, hot->Canvas(), {TRect(10, 10, 20, 20), TSeGridItemDrawState::kgidsNormal,
                                           TSeGridItemClass::kgicFixed}, u"default");
    EXPECT_EQ(Rgb(*hot, 15, 15), 0x00FF00u);
    // A mixed list glyph takes the list's "Checked" before the check box's "Mixed", at its own size.
    auto g = White();
    Style.ListDrawGlyph({}, g->Canvas(), {}, {TRect(0, 0, 20, 20), {}, nullptr, TSeListGlyph::klgMixed}, u"default");
    EXPECT_EQ(Rgb(*g, 10, 10), cNormal);
    EXPECT_EQ(Rgb(*g, 6, 10), 0xFFFFFFu);
    EXPECT_EQ(Style.ListGetClientRect({}, {TRect(0, 0, 40, 40)}, u"default"), TRect(2, 0, 40, 40));
}

// Uses the base fixture because it needs two styles that differ in "TabLeft".
TEST_F(StyleClasses, SideTabsTurnedOrTheirOwn) {
    TSeStyle plain, sided;
    {
        TSeStyleSource s;
        BuildStyle(s, false);
        // A top tab of two halves, red above blue, so that turning shows.
        TseBitmap* halves = SolidBitmap(u"halves", 8, 8, Opaque(0x0000FF));
        for (Integer y = 0; y < 4; ++y)
            for (Integer x = 0; x < 8; ++x) halves->ScanLine(y)[x] = Opaque(0xFF0000);
        s.Bitmaps()->Add(halves);
        auto* tab = static_cast<TSeButtonObject*>(s.GetObjectByName(u"Tabs\\Tab"));
        // Only the normal link gets the two-coloured picture, so the turning checks below all draw
        // in the normal state.
        tab->Bitmap()->SetName(u"halves");
        ASSERT_TRUE(LoadSource(plain, s));
    }
    {
        TSeStyleSource s;
        BuildStyle(s, true);
        ASSERT_TRUE(LoadSource(sided, s));
    }
    auto own = White();
    sided.TabDrawItem({}, own->Canvas(), {TRect(0, 0, 10, 20), TSeTabItemClass::ktisLeftMiddle,
                                          TSeTabItemDrawState::ktidsNormal}, u"default");
    EXPECT_EQ(Rgb(*own, 5, 10), 0x00FF00u);
    // Without "TabLeft": the top-tab picture, turned, fills the rectangle.
    auto turned = White();
    // The rectangle starts away from the origin and is not square, so a turn that forgets the
    // offset or swaps the sides misses the expected ink box.
    plain.TabDrawItem({}, turned->Canvas(), {TRect(2, 3, 12, 23), TSeTabItemClass::ktisLeftMiddle,
                                             TSeTabItemDrawState::ktidsNormal}, u"default");
    EXPECT_EQ(InkBoxOf(*turned), TRect(2, 3, 12, 23));
    // A left tab has the top tab's upper half on its left.
    EXPECT_EQ(Rgb(*turned, 3, 13), 0xFF0000u);
    EXPECT_EQ(Rgb(*turned, 10, 13), 0x0000FFu);
    auto right = White();
    // A right tab turns the other way: the upper, red half ends up on the right, again on the
    // outer side.
    plain.TabDrawItem({}, right->Canvas(), {TRect(0, 0, 10, 20), TSeTabItemClass::ktisRightFirst,
                                            TSeTabItemDrawState::ktidsNormal}, u"default");
    EXPECT_EQ(Rgb(*right, 8, 10), 0xFF0000u);
    EXPECT_EQ(Rgb(*right, 1, 10), 0x0000FFu);
    auto bottom = White();
    // A bottom tab is the top tab upside down, with red at the lower edge.
    plain.TabDrawItem({}, bottom->Canvas(), {TRect(0, 0, 20, 10), TSeTabItemClass::ktisBottomFirst,
                                             TSeTabItemDrawState::ktidsNormal}, u"default");
    EXPECT_EQ(Rgb(*bottom, 10, 8), 0xFF0000u);
    EXPECT_EQ(Rgb(*bottom, 10, 1), 0x0000FFu);
    auto flipped = White();
    // The hot state leads to the green "TabActive" here too, so a bottom tab picks its object as a
    // top tab does.
    plain.TabDrawItem({}, flipped->Canvas(), {TRect(0, 0, 20, 10), TSeTabItemClass::ktisBottomLast,
                                              TSeTabItemDrawState::ktidsHot}, u"default");
    EXPECT_EQ(Rgb(*flipped, 10, 5), 0x00FF00u);
}
