/*
 * Checks a speed button at two levels: first the glyph object that cuts a strip into state
 * pictures, caches them and lays out picture and caption, then the whole button on a form. The
 * button tests drive it with window messages sent straight through Perform and read back state,
 * click counts, painted pixels or stored properties. Strip, CutColor and AtInVclSpeedButton supply
 * the pictures, colours and coordinates. The last tests use an image list with changeable names to
 * show how indexes and names follow each other and when an action's values count as the button's
 * own.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

#include "StyledControls.h"
#include "controls/uVclSpeedButton.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ActnList.h"

namespace {

// Packs a client point as mouse messages carry it, x in the low word and y in the high one: (5,
// 22) gives 22 * 65536 + 5. The mask on x matters for negative values, because without it the sign
// bits of x = -1 would overwrite y.
LPARAM AtInVclSpeedButton(Integer x, Integer y) {
    return LPARAM((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFF));
}

// A strip of as many parts as colours, part I filled with Colors[I].
std::unique_ptr<TBitmap> Strip(Integer Width, Integer Height, const std::vector<TColor>& Colors) {
    // Both edges of a part come from i * Width / n, so neighbours meet without a gap even when the
    // width does not divide evenly. The callers pass widths that do: 32 with two colours gives
    // parts 0..15 and 16..31.
    auto b = std::make_unique<TBitmap>(Width, Height);
    const Integer n = static_cast<Integer>(Colors.size());
    for (Integer i = 0; i < n; ++i) {
        b->Canvas()->Brush()->SetColor(Colors[static_cast<size_t>(i)]);
        b->Canvas()->FillRect(TRect(i * Width / n, 0, (i + 1) * Width / n, Height));
        // the bottom-left pixel of each square is the transparent key
        b->Canvas()->SetPixel(i * Width / n, Height - 1, clOlive);
    }
    return b;
}

// The colour of the middle pixel of a cut state picture.
TColor CutColor(TVCLButtonGlyph& Glyph, TButtonState State) {
    // StateImageIndex has to come first, since it is the call that cuts the picture and puts it in
    // the list read below. A missing list or picture comes back as clNone, which matches none of
    // the expected colours.
    const Integer index = Glyph.StateImageIndex(State);
    TBitmap picture;
    if (!Glyph.GlyphList() || !Glyph.GlyphList()->GetBitmap(index, &picture)) return clNone;
    const uint32_t p = picture.PixelValue(picture.Width() / 2, picture.Height() / 2);
    // A pixel value holds red in bits 16 to 23, a TColor holds it in the lowest byte, so the outer
    // bytes change places: pixel 0x0000FF becomes colour 0x00FF0000.
    return TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

// The count becomes width / height when the division is exact, and a result above four falls back
// to one: 64x16 gives 4, 80x16 would give 5 and so gives 1. A strip that does not divide (40x16)
// or is empty (0x16) leaves the earlier count alone.
TEST(VCLButtonGlyph, StripWidthGivesTheNumberOfGlyphs) {
    struct {
        Integer Width, Height, Before, After;
    } cases[] = {{64, 16, 1, 4}, {80, 16, 2, 1}, {40, 16, 3, 3}, {32, 16, 1, 2}, {16, 16, 4, 1}, {0, 16, 2, 2}};
    for (const auto& c : cases) {
        TVCLButtonGlyph glyph(nullptr);
        // The count set beforehand differs from the expected one wherever the strip decides, and
        // equals it where the old count must survive, so the two outcomes cannot be confused.
        glyph.ApplyNumGlyphs(c.Before);
        TBitmap strip(c.Width, c.Height);
        glyph.AssignGlyph(&strip);
        EXPECT_EQ(glyph.NumGlyphs(), c.After) << c.Width << "x" << c.Height;
        // a picture given later is cut by the count kept
        glyph.Glyph()->SetSize(32, 16);
        EXPECT_NE(glyph.StateImageIndex(bsUp), -1) << c.Width << "x" << c.Height;
    }
}

// A state's ordinal picks its slice. With two slices bsUp takes the first and bsDisabled the
// second, and the other states have to fall back.
TEST(VCLButtonGlyph, StatesTakeTheirSlices) {
    auto strip = Strip(32, 16, {0x00FF0000, 0x0000FF00});
    TVCLButtonGlyph glyph(nullptr);
    glyph.AssignGlyph(strip.get());
    ASSERT_EQ(glyph.NumGlyphs(), 2);
    // pressed with fewer than three pictures is the normal one, kept under bsUp
    EXPECT_EQ(glyph.StateImageIndex(bsDown), glyph.StateImageIndex(bsUp));
    EXPECT_EQ(CutColor(glyph, bsUp), TColor(0x00FF0000));
    EXPECT_EQ(CutColor(glyph, bsDisabled), TColor(0x0000FF00));
    // ordinal 3 is beyond the two slices: the first one
    EXPECT_EQ(CutColor(glyph, bsExclusive), TColor(0x00FF0000));
    // The fallback for bsExclusive shows the same colour as bsUp but has its own entry in the
    // list, unlike bsDown, which shares the index of bsUp.
    EXPECT_NE(glyph.StateImageIndex(bsExclusive), glyph.StateImageIndex(bsUp));

    // a new bitmap forgets the cut pictures
    auto four = Strip(64, 16, {0x00000080, 0x00008000, 0x00800000, 0x00808080});
    // Four slices give each state its own picture, so bsDown now shows the third colour. An index
    // left over from the first strip would still show 0x00FF0000.
    glyph.AssignGlyph(four.get());
    EXPECT_EQ(CutColor(glyph, bsDown), TColor(0x00800000));
    EXPECT_EQ(CutColor(glyph, bsExclusive), TColor(0x00808080));
}

// Lists are kept per picture size and shared by glyphs, while each glyph holds its own slots even
// for identical pictures. The inner block matters: its end destroys the glyphs, and only then can
// the cache be expected to be gone.
TEST(VCLButtonGlyph, CacheSharesListsAndReusesSlots) {
    auto strip = Strip(16, 16, {0x00FF0000});
    {
        TVCLButtonGlyph a(nullptr), b(nullptr);
        a.AssignGlyph(strip.get());
        b.AssignGlyph(strip.get());
        const Integer ia = a.StateImageIndex(bsUp);
        const Integer ib = b.StateImageIndex(bsUp);
        ASSERT_NE(VCLGlyphCache(), nullptr);
        EXPECT_EQ(a.GlyphList(), b.GlyphList());
        EXPECT_NE(ia, ib);
        EXPECT_EQ(a.GlyphList()->Count(), 2);
        // a freed slot is taken by the next picture of that size
        a.ReleaseStateImages();
        EXPECT_EQ(b.GlyphList()->Count(), 1);
        EXPECT_EQ(a.StateImageIndex(bsUp), ia);
        // another size has its own list
        TVCLButtonGlyph c(nullptr);
        auto big = Strip(24, 24, {0x000000FF});
        c.AssignGlyph(big.get());
        c.StateImageIndex(bsUp);
        EXPECT_NE(c.GlyphList(), a.GlyphList());
        EXPECT_EQ(VCLGlyphCache()->ListCount(), 2);
        // c was the only user of the 24x24 list, so releasing its picture removes that list as
        // well, and the 16x16 one remains.
        c.ReleaseStateImages();
        EXPECT_EQ(VCLGlyphCache()->ListCount(), 1);
    }
    // the last glyph takes the cache with it
    EXPECT_EQ(VCLGlyphCache(), nullptr);
    // no bitmap: no picture
    TVCLButtonGlyph empty(nullptr);
    EXPECT_EQ(empty.StateImageIndex(bsUp), -1);
}

// The client area is 100x40 and starts at (10, 5), so a result that forgets the origin shows up at
// once. Expected positions are written as sums to keep margin, picture, spacing and caption
// recognisable.
TEST(VCLButtonGlyph, LayoutPlacesPictureAndCaption) {
    TBitmap canvasHolder(100, 40);
    TCanvas* canvas = canvasHolder.Canvas();
    TVCLButtonGlyph glyph(nullptr);
    TPoint pos;
    TRect text;
    const TRect client(10, 5, 110, 45);
    // caption only: spacing ignored, centred
    glyph.LayoutParts(canvas, client, TPoint(0, 0), u"Ok", blGlyphLeft, -1, 4, pos, text, 0);
    // The caption width depends on the font, so it is measured here and later expectations are
    // built from it instead of fixed numbers.
    const Integer tw = text.Width();
    ASSERT_GT(tw, 0);
    // Centring rounds an odd remainder up, hence the + 1: a caption 15 wide would start 43 from
    // the left edge, (100 - 15 + 1) / 2.
    EXPECT_EQ(text.Left, 10 + (100 - tw + 1) / 2);
    EXPECT_EQ(text.Top, 5 + (40 - text.Height() + 1) / 2);

    auto strip = Strip(16, 16, {0x00FF0000});
    glyph.AssignGlyph(strip.get());
    // A margin of -1 centres picture and caption as one block, and a spacing of -1 as well splits
    // the free width into three equal gaps. With a fixed margin and spacing -1 the caption is
    // centred in what is left: margin 2 ends the picture at 28, leaving 82 for the caption. In
    // every row the picture's top is 5 + (40 - 16 + 1) / 2 = 17.
    struct {
        TButtonLayout Layout;
        Integer Margin, Spacing;
        Cardinal Flags;
        TPoint Glyph;
        Integer TextLeft;
    } cases[] = {
        {blGlyphLeft, 3, 4, 0, TPoint(13, 17), 13 + 16 + 4},
        {blGlyphRight, 3, 4, 0, TPoint(110 - 3 - 16, 17), 110 - 3 - 16 - 4 - tw},
        // right to left swaps the sides
        {blGlyphLeft, 3, 4, DT_RIGHT, TPoint(110 - 3 - 16, 17), 110 - 3 - 16 - 4 - tw},
        {blGlyphLeft, -1, 4, 0, TPoint(10 + (100 - (16 + 4 + tw) + 1) / 2, 17),
         10 + (100 - (16 + 4 + tw) + 1) / 2 + 20},
        {blGlyphLeft, -1, -1, 0, TPoint(10 + (100 - 16 - tw) / 3, 17), 10 + 2 * ((100 - 16 - tw) / 3) + 16},
        {blGlyphLeft, 2, -1, 0, TPoint(12, 17), 12 + 16 + (100 - 18 - tw) / 2},
    };
    for (const auto& c : cases) {
        glyph.LayoutParts(canvas, client, TPoint(0, 0), u"Ok", c.Layout, c.Margin, c.Spacing, pos, text, c.Flags);
        EXPECT_EQ(pos, c.Glyph) << int(c.Layout) << " " << c.Margin << " " << c.Spacing;
        EXPECT_EQ(text.Left, c.TextLeft) << int(c.Layout) << " " << c.Margin << " " << c.Spacing;
        // Neither the layout nor DT_RIGHT may stretch or cut the caption rectangle, they only move
        // it.
        EXPECT_EQ(text.Width(), tw);
    }
    // top: horizontally centred, picture at the margin, caption under it; the offset moves both
    glyph.LayoutParts(canvas, client, TPoint(1, 1), u"Ok", blGlyphTop, 2, 3, pos, text, 0);
    // Worked out, the picture lands at (10 + 42 + 1, 5 + 2 + 1) = (53, 8) and the caption starts
    // at 27, sixteen for the picture and three for the spacing further down.
    EXPECT_EQ(pos, TPoint(10 + (100 - 16 + 1) / 2 + 1, 5 + 2 + 1));
    EXPECT_EQ(text.Top, 5 + 2 + 16 + 3 + 1);
    glyph.LayoutParts(canvas, client, TPoint(0, 0), u"Ok", blGlyphBottom, 2, 3, pos, text, 0);
    // From the bottom edge the same steps run upwards: the picture starts at 45 - 2 - 16 = 27 and
    // the caption has to end three above it, at 24.
    EXPECT_EQ(pos.Y, 45 - 2 - 16);
    EXPECT_EQ(text.Bottom, 45 - 2 - 16 - 3);
}

// Margin and Spacing are published integers: any value a form file holds is laid out without overflow, and a
// part pushed out of the button stays out (wrapped around, it came back into view).
TEST(VCLButtonGlyph, MarginsAndSpacingsAtTheIntegerEdgesKeepThePartsOutside) {
    TBitmap canvasHolder(100, 40);
    TCanvas* canvas = canvasHolder.Canvas();
    TVCLButtonGlyph glyph(nullptr);
    auto strip = Strip(16, 16, {0x00FF0000});
    glyph.AssignGlyph(strip.get());
    const TRect client(10, 5, 110, 45);
    // A true flag demands that the part lies wholly outside the client area, while a false one
    // asserts nothing. The row with margin 0 pushes out only the caption, because the picture sits
    // at the margin, and the INT_MIN row merely runs the arithmetic.
    struct {
        Integer Margin, Spacing;
        bool GlyphOut, TextOut;
    } cases[] = {{INT_MAX, 4, true, true},     {-1, INT_MAX, true, true},  {0, INT_MAX, false, true},
                 {-1, INT_MIN, false, false}, {INT_MAX, -1, true, true}, {3, INT_MAX - 10, false, true}};
    // Left and right layouts put margin and spacing on the x axis, top and bottom on the y axis,
    // so all four are needed to reach both calculations from either end.
    for (TButtonLayout layout : {blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom})
        for (const auto& c : cases) {
            TPoint pos;
            TRect text;
            glyph.LayoutParts(canvas, client, TPoint(0, 0), u"Ok", layout, c.Margin, c.Spacing, pos, text, 0);
            const TRect picture(pos.X, pos.Y, pos.X + 16, pos.Y + 16);
            TRect seen;
            if (c.GlyphOut)
                EXPECT_FALSE(IntersectRect(seen, picture, client)) << int(layout) << " " << c.Margin << " " << c.Spacing;
            if (c.TextOut)
                EXPECT_FALSE(IntersectRect(seen, text, client)) << int(layout) << " " << c.Margin << " " << c.Spacing;
        }
}

TEST(VCLButtonGlyph, CaptionFlagsAndColours) {
    struct {
        Cardinal In, Out;
    } flags[] = {{DT_CENTER | DT_RIGHT, DT_CENTER},
                 {DT_VCENTER | DT_BOTTOM, DT_VCENTER},
                 {DT_WORDBREAK | DT_SINGLELINE, DT_WORDBREAK},
                 {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE}};
    // Of two flags that contradict each other, centring wins over right or bottom and word
    // breaking wins over a single line. The last row has no such pair and must pass through
    // unchanged.
    for (const auto& f : flags) EXPECT_EQ(TVCLButtonGlyph::NormalizeTextFlags(f.In), f.Out) << f.In;

    TBitmap holder(10, 10);
    TCanvas* canvas = holder.Canvas();
    canvas->Font()->SetColor(0x00112233);
    TVCLButtonGlyph glyph(nullptr);
    // the system style keeps the canvas font for an enabled caption
    EXPECT_EQ(glyph.CaptionColor(canvas, bsUp), TColor(0x00112233));
    glyph.SetDrawAsLink(true);
    // The first colour is for an enabled link, the second for a disabled one. Both differ from the
    // font colour set above, so the source of each answer is plain.
    glyph.SetLinkColors(0x00FF0000, 0x00808080);
    EXPECT_EQ(glyph.CaptionColor(canvas, bsUp), TColor(0x00FF0000));
    // a disabled link takes its own colour even under the system style
    EXPECT_EQ(glyph.CaptionColor(canvas, bsDisabled), TColor(0x00808080));
}

// Gives each test a form with three speed buttons on it. The form owns the buttons, so fButtons
// are plain pointers that are valid only while fForm lives, and a test may delete a button itself.
class VCLSpeedButton : public ControlsFixture {
protected:
    // The base fixture is set up before any control is created. The buttons are 23x22, seven
    // pixels apart and all in group 0, so a test that wants a group must assign one.
    void SetUp() override {
        ControlsFixture::SetUp();
        fForm = std::make_unique<TForm>(nullptr);
        fForm->SetBounds(100, 50, 300, 200);
        for (auto*& b : fButtons) {
            b = new TVCLSpeedButton(fForm.get());
            b->SetParent(fForm.get());
        }
        fButtons[0]->SetBounds(10, 10, 23, 22);
        fButtons[1]->SetBounds(40, 10, 23, 22);
        fButtons[2]->SetBounds(70, 10, 23, 22);
    }
    // The form and its buttons go before the base fixture is torn down, the reverse of SetUp.
    void TearDown() override {
        fForm.reset();
        ControlsFixture::TearDown();
    }
    // Sends press and release at the same point, in the button's own coordinates. Tests that need
    // a different release point or a move in between send the messages themselves.
    void ClickAt(TVCLSpeedButton* b, Integer x, Integer y) {
        b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, AtInVclSpeedButton(x, y));
        b->Perform(WM_LBUTTONUP, 0, AtInVclSpeedButton(x, y));
    }
    std::unique_ptr<TForm> fForm;
    TVCLSpeedButton* fButtons[3] = {};
};

TEST_F(VCLSpeedButton, DefaultsAndClampedSetters) {
    TVCLSpeedButton* b = fButtons[0];
    // Built without owner or parent to read the constructor's values, which the fixture's
    // SetBounds has already replaced on b.
    TVCLSpeedButton fresh;
    EXPECT_EQ(fresh.Width(), 23);
    EXPECT_EQ(fresh.Height(), 22);
    EXPECT_EQ(fresh.Spacing(), 4);
    EXPECT_EQ(fresh.Margin(), -1);
    EXPECT_TRUE(fresh.Transparent());
    EXPECT_TRUE(fresh.DrawTransparentBorder());
    EXPECT_EQ(fresh.Color(), clBtnFace);
    // Values out of range are pulled to the nearest limit and not refused: 7 glyphs become 4, and
    // a margin of -2 becomes -1, the value that means centred.
    b->SetNumGlyphs(7);
    EXPECT_EQ(b->NumGlyphs(), 4);
    b->SetMargin(-2);
    EXPECT_EQ(b->Margin(), -1);
    b->SetMargin(3);
    EXPECT_EQ(b->Margin(), 3);
    // An opaque button promises to paint its whole area, so csOpaque has to follow the property
    // both ways.
    b->SetTransparent(false);
    EXPECT_TRUE(b->ControlStyle().Contains(csOpaque));
    b->SetTransparent(true);
    EXPECT_FALSE(b->ControlStyle().Contains(csOpaque));
    // a link shows the hand, and keeps it when it stops being one
    b->SetDrawAsLink(true);
    EXPECT_EQ(b->Cursor(), crHandPoint);
    b->SetDrawAsLink(false);
    EXPECT_EQ(b->Cursor(), crHandPoint);
}

TEST_F(VCLSpeedButton, GroupsKeepOneButtonDown) {
    TVCLSpeedButton* a = fButtons[0];
    TVCLSpeedButton* b = fButtons[1];
    TVCLSpeedButton* lone = fButtons[2];
    // In group 0 there is nothing to hold a button down, so the setter has no effect.
    lone->SetDown(true);
    EXPECT_FALSE(lone->Down());
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    a->SetDown(true);
    EXPECT_EQ(a->State(), bsExclusive);
    // Putting b down has to raise a, in both its Down flag and its drawn state, since a group has
    // at most one button down.
    b->SetDown(true);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), bsUp);
    // without AllowAllUp the down one stays down, by setter or by click
    b->SetDown(false);
    EXPECT_TRUE(b->Down());
    ClickAt(b, 5, 5);
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->State(), bsExclusive);
    // clicking the other takes the group over
    ClickAt(a, 5, 5);
    EXPECT_TRUE(a->Down());
    EXPECT_FALSE(b->Down());
    // AllowAllUp travels to the group with the next press
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp());
    ClickAt(a, 5, 5);
    EXPECT_FALSE(a->Down());
}

TEST_F(VCLSpeedButton, ReleaseOnTheEdgesAndDragging) {
    TVCLSpeedButton* b = fButtons[0];
    Integer clicks = 0;
    // An event binds an object and one of its methods, so the counter is a TObject and reaches the
    // local count through a pointer.
    struct TCounter : TObject {
        Integer* Count;
        void Click(TObject*) { ++*Count; }
    } counter;
    counter.Count = &clicks;
    b->OnClick = TNotifyEvent(&counter, &TCounter::Click);
    // The button is 23 wide and 22 high. On the right the limit is exclusive, x = 22 clicks and 23
    // does not, but at the bottom y = 22 still clicks and only 23 misses. The last row relies on
    // the low word being read as signed, so that 0xFFFF means -1.
    struct {
        Integer X, Y;
        bool Click;
    } cases[] = {{5, 5, true}, {0, 21, true}, {5, 22, true}, {22, 5, true}, {23, 5, false}, {5, 23, false}, {-1, 5, false}};
    for (const auto& c : cases) {
        clicks = 0;
        b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, AtInVclSpeedButton(5, 5));
        EXPECT_EQ(b->State(), bsDown);
        b->Perform(WM_LBUTTONUP, 0, AtInVclSpeedButton(c.X, c.Y));
        EXPECT_EQ(clicks, c.Click ? 1 : 0) << c.X << "," << c.Y;
        // A release outside gives no click but must still raise the button, otherwise it would
        // stay pressed for the next case.
        EXPECT_EQ(b->State(), bsUp);
    }
    // dragging out raises the button, back in presses it again
    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, AtInVclSpeedButton(5, 5));
    b->Perform(WM_MOUSEMOVE, MK_LBUTTON, AtInVclSpeedButton(40, 5));
    EXPECT_EQ(b->State(), bsUp);
    b->Perform(WM_MOUSEMOVE, MK_LBUTTON, AtInVclSpeedButton(4, 4));
    EXPECT_EQ(b->State(), bsDown);
    b->Perform(WM_LBUTTONUP, 0, AtInVclSpeedButton(4, 4));
    // a disabled button does not press
    b->SetEnabled(false);
    clicks = 0;
    ClickAt(b, 5, 5);
    EXPECT_EQ(clicks, 0);
}

// A button that removes itself: its click's handler frees it, and the release that clicked must not reach it
// again (nor its group or hot state).
TEST_F(VCLSpeedButton, AButtonFreedByItsOwnClickIsNotTouchedAgain) {
    // The pointer is cleared before the delete, so a second call would delete nothing, and a null
    // Button afterwards proves that the handler ran.
    struct TRemover : TObject {
        TVCLSpeedButton* Button = nullptr;
        void Click(TObject*) { delete std::exchange(Button, nullptr); }
    } remover;
    // A click takes different ways for a lone button and for one in a group, so both are tried.
    // Flat brings in the hot state as well.
    for (Integer group : {0, 1}) {
        auto* b = new TVCLSpeedButton(fForm.get());
        b->SetParent(fForm.get());
        b->SetBounds(100, 10, 23, 22);
        b->SetFlat(true);
        b->SetGroupIndex(group);
        b->SetAllowAllUp(true);
        remover.Button = b;
        b->OnClick = TNotifyEvent(&remover, &TRemover::Click);
        // Taken after the new button has joined the form, so the click must bring it down by
        // exactly one.
        const Integer count = fForm->ControlCount();
        ClickAt(b, 5, 5);
        EXPECT_EQ(remover.Button, nullptr) << group;
        EXPECT_EQ(fForm->ControlCount(), count - 1) << group;
    }
}

TEST_F(VCLSpeedButton, AcceleratorAndDoubleClick) {
    TVCLSpeedButton* b = fButtons[0];
    Integer clicks = 0, doubles = 0;
    struct TCounter : TObject {
        Integer* Count;
        void Hit(TObject*) { ++*Count; }
    } c1, c2;
    c1.Count = &clicks;
    c2.Count = &doubles;
    b->OnClick = TNotifyEvent(&c1, &TCounter::Hit);
    b->OnDblClick = TNotifyEvent(&c2, &TCounter::Hit);
    b->SetCaption(u"&Uložiť");
    fForm->Show();
    // The ampersand marks U as the accelerator and case does not matter. A handled key answers 1
    // and clicks, any other answers 0, so the caller can go on looking for a taker.
    EXPECT_EQ(b->Perform(CM_DIALOGCHAR, u'u', 0), 1);
    EXPECT_EQ(b->Perform(CM_DIALOGCHAR, u'x', 0), 0);
    EXPECT_EQ(clicks, 1);
    b->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, AtInVclSpeedButton(5, 5));
    b->Perform(WM_LBUTTONUP, 0, AtInVclSpeedButton(5, 5));
    EXPECT_EQ(doubles, 0);
    // OnDblClick fires only for a button that is held down in its group. The lone one above got
    // the same message and reported nothing.
    b->SetGroupIndex(2);
    b->SetDown(true);
    b->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, AtInVclSpeedButton(5, 5));
    EXPECT_EQ(doubles, 1);
    fForm->Hide();
}

TEST_F(VCLSpeedButton, ActionLinkFollowsCheckedAndGroup) {
    TActionList list(fForm.get());
    TAction action(fForm.get());
    action.SetActionList(&list);
    ASSERT_TRUE(action.SetGroupIndex(5));
    TVCLSpeedButton* b = fButtons[0];
    b->SetAction(&action);
    EXPECT_EQ(b->GroupIndex(), 5);
    // Without this the group would refuse to raise its only down button, and unchecking the action
    // below could not reach Down.
    b->SetAllowAllUp(true);
    ASSERT_TRUE(action.SetChecked(true));
    EXPECT_TRUE(b->Down());
    ASSERT_TRUE(action.SetChecked(false));
    EXPECT_FALSE(b->Down());
    // a second button of the group going down unchecks the first one's action
    fButtons[1]->SetGroupIndex(5);
    b->SetDown(true);
    ASSERT_TRUE(action.SetChecked(true));
    // The effect runs through three objects: this button goes down, b is raised by the group, and
    // b passes its new state on to its action.
    fButtons[1]->SetDown(true);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(action.Checked());
    // The action is a local and is destroyed before the fixture's form, so the button must let go
    // of it first.
    b->SetAction(nullptr);
}

// A button of the group going down unchecks another button's action, whose OnChange may free the button that
// went down: the other button then takes nothing more from it.
TEST_F(VCLSpeedButton, TheUncheckedActionsChangeMayFreeTheButtonThatWentDown) {
    struct TFreeing : TObject {
        TObject* Victim = nullptr;
        void Change(TObject*) { delete std::exchange(Victim, nullptr); }
    } freeing;
    TActionList list(fForm.get());
    auto* action = new TAction(fForm.get());
    action->SetActionList(&list);
    ASSERT_TRUE(action->SetGroupIndex(5));
    TVCLSpeedButton* b = fButtons[0];
    b->SetAction(action);
    b->SetAllowAllUp(true);
    ASSERT_TRUE(action->SetChecked(true));
    ASSERT_TRUE(b->Down());
    TVCLSpeedButton* sender = fButtons[1];
    sender->SetGroupIndex(5);
    sender->SetAllowAllUp(true);
    // Watches the button without owning it and turns false once the button is destroyed. It has to
    // be made while sender still exists, and it spares the test from touching the freed pointer.
    const TSurvival senderAlive(sender);
    // The handler is connected only now, because checking the action during the preparation could
    // already have run it and freed sender too early.
    freeing.Victim = sender;
    action->OnChange = TNotifyEvent(&freeing, &TFreeing::Change);
    // The call nests: sender goes down, b is raised, the action is unchecked, and its OnChange
    // deletes sender while SetDown of sender is still running. The checks below show that b and
    // the action nevertheless finish their change.
    sender->SetDown(true);
    EXPECT_EQ(freeing.Victim, nullptr) << "the action's OnChange did not run";
    EXPECT_FALSE(senderAlive);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(action->Checked());
    b->SetAction(nullptr);
}

TEST_F(VCLSpeedButton, ActionImageBecomesTheGlyph) {
    TImageList images(16, 16);
    auto pics = Strip(32, 16, {0x000000FF, 0x0000FF00});
    // A bitmap twice the list's width is split into two images, red at index 0 and green at index
    // 1.
    images.Add(pics.get());
    TActionList list(fForm.get());
    list.SetImages(&images);
    TAction action(fForm.get());
    action.SetActionList(&list);
    action.SetImageIndex(1);
    TVCLSpeedButton* b = fButtons[0];
    b->SetAction(&action);
    ASSERT_EQ(b->Glyph()->Width(), 16);
    EXPECT_EQ(b->Glyph()->PixelValue(8, 8) & 0xFFFFFF, 0x00FF00u);
    auto* link = dynamic_cast<TVCLSpeedButtonActionLink*>(b->ActionLink());
    ASSERT_NE(link, nullptr);
    // The link compares the glyph with an image of the list. A glyph that the action can supply
    // again need not be saved, so IsGlyphStored answers false.
    EXPECT_TRUE(link->GlyphMatchesImage(1));
    EXPECT_FALSE(link->GlyphMatchesImage(0));
    EXPECT_FALSE(b->IsGlyphStored());
    // the glyph follows the action's picture while it is the action's
    action.SetImageIndex(0);
    EXPECT_EQ(b->Glyph()->PixelValue(8, 8) & 0xFFFFFF, 0xFF0000u);
    // The list has only two images, so index 9 has no picture, and the glyph is emptied instead of
    // keeping the previous one.
    action.SetImageIndex(9);
    EXPECT_TRUE(b->Glyph()->Empty());
    b->SetAction(nullptr);
}

TEST_F(VCLSpeedButton, BoundsUnderStylesAndLinkFace) {
    TVCLSpeedButton* b = fButtons[0];
    b->SetBounds(10, 10, 40, 24);
    // The bounding rectangle is recorded while painting, so a picture is made before each look at
    // it, even where the picture itself is not used.
    ControlPicture(b);
    EXPECT_EQ(b->LastBoundingRect(), TRect(0, 0, 40, 24));
    TBlockStyle style;
    // a link has no face under the system style either: the picture is the parent's colour throughout
    b->SetDrawAsLink(true);
    {
        auto picture = ControlPicture(b);
        // The middle of the 40x24 button serves as the reference. With neither glyph nor caption
        // nothing is drawn there, and the points compared with it lie where a frame or face would
        // show.
        const uint32_t parent = picture->PixelValue(20, 12) & 0xFFFFFF;
        for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {39, 23}, {38, 22}, {0, 12}, {39, 12}})
            EXPECT_EQ(picture->PixelValue(x, y) & 0xFFFFFF, parent) << x << "," << y;
    }
    b->SetDrawAsLink(false);
    TStyleManager::SetStyle(&style);
    ControlPicture(b);
    // Under a custom style the transparent border takes one pixel on every side, so 40x24 shrinks
    // to (1, 1, 39, 23). Turning the border off below gives the full size back.
    EXPECT_EQ(b->LastBoundingRect(), TRect(1, 1, 39, 23));
    const Integer drawn = style.Drawn;
    // a link has no face, under any style
    b->SetDrawAsLink(true);
    ControlPicture(b);
    EXPECT_EQ(style.Drawn, drawn);
    b->SetDrawAsLink(false);
    b->SetDrawTransparentBorder(false);
    ControlPicture(b);
    EXPECT_EQ(b->LastBoundingRect(), TRect(0, 0, 40, 24));
    // hovered with DrawHotAsExclusive: no toolbar face under a custom style
    b->SetFlat(true);
    b->SetDrawHotAsExclusive(true);
    b->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(b->MouseInControl());
    const Integer before = style.Drawn;
    ControlPicture(b);
    EXPECT_EQ(style.Drawn, before);
    b->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(b->MouseInControl());
    // The style is a local object, so the manager must drop it before this function ends.
    TStyleManager::SetStyle(nullptr);
}

TEST_F(VCLSpeedButton, PublishedPropertiesTravelThroughAStream) {
    TVCLSpeedButton source;
    source.SetName(u"Button1");
    auto strip = Strip(32, 16, {0x000000FF, 0x0000FF00});
    source.SetGlyph(strip.get());
    // The group has to be set before SetDown, which is ignored in group 0. Margin, spacing and
    // transparency are given values other than the defaults, so a property lost on the way cannot
    // pass unnoticed.
    source.SetGroupIndex(3);
    source.SetAllowAllUp(true);
    source.SetDown(true);
    source.SetLayout(blGlyphTop);
    source.SetMargin(2);
    source.SetSpacing(-1);
    source.SetTransparent(false);
    source.SetFlat(true);
    source.SetSelectedImageName(u"vybraný");
    TBytesStream s;
    WriteComponentToStream(&s, &source);
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    s.SetPosition(0);
    TVCLSpeedButton copy;
    ReadComponentFromStream(&s, &copy);
    EXPECT_EQ(copy.GroupIndex(), 3);
    EXPECT_TRUE(copy.AllowAllUp());
    EXPECT_TRUE(copy.Down());
    EXPECT_EQ(copy.Layout(), blGlyphTop);
    EXPECT_EQ(copy.Margin(), 2);
    EXPECT_EQ(copy.Spacing(), -1);
    EXPECT_FALSE(copy.Transparent());
    EXPECT_TRUE(copy.Flat());
    EXPECT_EQ(copy.NumGlyphs(), 2);
    EXPECT_EQ(copy.SelectedImageName(), u"vybraný");
    ASSERT_EQ(copy.Glyph()->Width(), 32);
    // The point x = 20 lies in the second slice, 16..31, so more than the first picture must have
    // survived.
    EXPECT_EQ(copy.Glyph()->PixelValue(20, 5) & 0xFFFFFF, strip->PixelValue(20, 5) & 0xFFFFFF);
}

// Speed buttons in their states, for a person to look at.
TEST_F(VCLSpeedButton, Picture) {
    fForm->SetColor(clBtnFace);
    auto strip = Strip(48, 16, {0x000080FF, 0x00A0A0A0, 0x00008000});
    const char16_t* captions[] = {u"Hore", u"Dole", u"Vypnuté", u"Plochý", u"Odkaz", u"Skupina"};
    std::vector<TVCLSpeedButton*> all(fButtons, fButtons + 3);
    for (Integer i = 0; i < 3; ++i) {
        auto* b = new TVCLSpeedButton(fForm.get());
        b->SetParent(fForm.get());
        all.push_back(b);
    }
    for (size_t i = 0; i < all.size(); ++i) {
        // Three columns 95 apart and rows 40 apart: button 4 is in column 1 of row 1, at (103,
        // 48).
        all[i]->SetBounds(8 + Integer(i % 3) * 95, 8 + Integer(i / 3) * 40, 88, 30);
        all[i]->SetGlyph(strip.get());
        all[i]->SetCaption(captions[i]);
    }
    all[1]->SetGroupIndex(1);
    all[1]->SetDown(true);
    all[2]->SetEnabled(false);
    all[3]->SetFlat(true);
    all[4]->SetDrawAsLink(true);
    all[4]->SetDrawAsLinkEnabledColor(0x00C00000);
    all[5]->SetLayout(blGlyphTop);
    // Same place as the grid gave it, but 44 high, since picture and caption now stand one above
    // the other.
    all[5]->SetBounds(8 + 2 * 95, 48, 88, 44);
    fForm->SetBounds(100, 50, 300, 130);
    const auto file = std::filesystem::temp_directory_path() / "kb_speed_buttons.png";
    // Only the existence of the file is checked. How the buttons look is left to the person who
    // opens it.
    SaveControlPicture(fForm.get(), FromUtf8(file.string()));
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace

namespace {
// An image list that names its images.
class TNamedButtonImages : public TCustomImageList {
public:
    TNamedButtonImages() : TCustomImageList(16, 16) {}
    // Open to the tests, which reorder it at will. Assigning it tells nobody, so a test follows it
    // with Add, whose change notice makes the buttons look their names up again.
    std::vector<String> names{u"nový", u"uložiť", u"tlačiť"};
    bool IsImageNameAvailable() const override { return true; }
    Integer GetIndexByName(const String& n) const override {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == n) return Integer(i);
        // An unknown name gives -1, the same value a button reports when it has no image. If a
        // name occurs twice, the first one is found.
        return -1;
    }
    String GetNameByIndex(Integer i) const override {
        // Any index outside the names, -1 included, gives an empty string.
        return i >= 0 && i < Integer(names.size()) ? names[size_t(i)] : String();
    }
};
} // namespace

TEST(VCLSpeedButtonImages, IndexesAndNamesFollowEachOtherThroughAListThatNamesItsImages) {
    TVCLSpeedButton button(nullptr);
    // without a list that names its images the two are kept apart
    button.SetImageName(u"uložiť");
    EXPECT_EQ(button.ImageIndex(), -1);
    TNamedButtonImages images;
    button.SetImages(&images);
    button.SetImageName(u"tlačiť");
    EXPECT_EQ(button.ImageIndex(), 2);
    // The link works in both directions: an index set here finds its name, and the name set next
    // finds its index.
    button.SetHotImageIndex(1);
    EXPECT_EQ(button.HotImageName(), u"uložiť");
    button.SetDisabledImageName(u"nový");
    EXPECT_EQ(button.DisabledImageIndex(), 0);
    // the list is reordered: the names hold and the indexes follow
    images.names = {u"tlačiť", u"nový", u"uložiť"};
    TBitmap picture(16, 16);
    // The picture's content does not matter, it is added for the notice. The name tlačiť was at 2
    // and is now at 0, and the buttons' indexes must move with it.
    images.Add(&picture);
    EXPECT_EQ(button.ImageIndex(), 0);
    EXPECT_EQ(button.HotImageIndex(), 2);
    EXPECT_EQ(button.DisabledImageIndex(), 1);
    button.SetImages(nullptr);
}

TEST(VCLSpeedButtonImages, EveryButtonAndTheOwnHandlerOfTheListHearItsChanges) {
    TNamedButtonImages images;
    Integer heard = 0;
    struct THandler : TObject {
        Integer* count;
        void Changed(TObject*) { ++*count; }
    } handler;
    handler.count = &heard;
    // OnChange is the list's single public handler. The buttons must listen by another way, or
    // attaching one would push this handler or the other button out.
    images.OnChange = TNotifyEvent(&handler, &THandler::Changed);
    TVCLSpeedButton first(nullptr), second(nullptr);
    for (TVCLSpeedButton* b : {&first, &second}) {
        b->SetImages(&images);
        b->SetImageName(u"tlačiť");
        ASSERT_EQ(b->ImageIndex(), 2);
    }
    images.names = {u"tlačiť", u"nový", u"uložiť"};
    TBitmap picture(16, 16);
    images.Add(&picture);
    EXPECT_EQ(first.ImageIndex(), 0);
    EXPECT_EQ(second.ImageIndex(), 0);
    EXPECT_EQ(heard, 1);
    // a button that leaves the list no longer hears it; the others still do
    first.SetImages(nullptr);
    // Now tlačiť is at 1. The button that left keeps its old index 0, the one still attached moves
    // to 1, and the count of 2 shows that leaving did not itself call the handler.
    images.names = {u"nový", u"tlačiť", u"uložiť"};
    images.Add(&picture);
    EXPECT_EQ(first.ImageIndex(), 0);
    EXPECT_EQ(second.ImageIndex(), 1);
    EXPECT_EQ(heard, 2);
    // a list that goes first leaves the button without one
    {
        // Attaching to the second list also ends the tie to the first. When the block closes the
        // list dies while still in use, and the button has to forget it.
        TNamedButtonImages shortLived;
        second.SetImages(&shortLived);
    }
    EXPECT_EQ(second.Images(), nullptr);
    second.SetImages(nullptr);
}

TEST_F(VCLSpeedButton, WhatTheActionSuppliesIsNotStored) {
    TNamedButtonImages images;
    TBitmap picture(16, 16);
    // The names alone hold no pictures, so three are added to make indexes 0 to 2 real images.
    for (Integer i = 0; i < 3; ++i) images.Add(&picture);
    TActionList list(fForm.get());
    list.SetImages(&images);
    TAction action(fForm.get());
    action.SetActionList(&list);
    action.SetImageIndex(1);
    TVCLSpeedButton* b = fButtons[0];
    b->SetImages(&images);
    b->SetAction(&action);
    ASSERT_EQ(b->ImageIndex(), 1);
    ASSERT_EQ(b->ImageName(), u"uložiť");
    const TClass cls = &TVCLSpeedButton::StaticClassInfo();
    // Index and name both came from the action, which will supply them again, so neither is
    // written to a form file.
    EXPECT_FALSE(IsStoredProp(b, GetPropInfo(cls, u"ImageIndex")));
    EXPECT_FALSE(IsStoredProp(b, GetPropInfo(cls, u"ImageName")));
    // the button's own choice is kept
    b->SetImageIndex(2);
    EXPECT_TRUE(IsStoredProp(b, GetPropInfo(cls, u"ImageIndex")));
    EXPECT_TRUE(IsStoredProp(b, GetPropInfo(cls, u"ImageName")));
    // Action and list are locals while the button lives until TearDown, so both ties are cut here.
    b->SetAction(nullptr);
    b->SetImages(nullptr);
}
