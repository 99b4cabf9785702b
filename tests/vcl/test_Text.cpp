#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace {

struct TextFixture : ::testing::Test {
    TBitmap b{200, 100};
    TCanvas* c = b.Canvas();
    HDC dc = nullptr;
    void SetUp() override {
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(0, 0, 200, 100));
        c->Font()->SetName(u"Tahoma");
        c->Font()->SetHeight(-11);
        c->Font()->SetColor(clBlack);
        dc = c->Handle();
    }
    // The box of the non-white pixels.
    TRect Ink() {
        TRect box(1000, 1000, -1, -1);
        for (Integer y = 0; y < b.Height(); ++y)
            for (Integer x = 0; x < b.Width(); ++x)
                if ((b.PixelValue(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }
};

} // namespace

TEST_F(TextFixture, MetricsAndWidthsAreStable) {
    TTextMetric tm;
    ASSERT_TRUE(GetTextMetrics(dc, tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 12);
    EXPECT_LE(tm.tmHeight, 15);
    Integer w1 = c->TextWidth(u"Hello"), w2 = c->TextWidth(u"Hello, world");
    EXPECT_GT(w1, 20);
    EXPECT_GT(w2, w1);
    EXPECT_EQ(c->TextWidth(u""), 0);
    // A fixed font gives every character the same advance.
    c->Font()->SetName(u"Courier New");
    EXPECT_EQ(c->TextWidth(u"iiii"), c->TextWidth(u"WWWW"));
    c->Font()->SetName(u"Tahoma");
    c->Font()->SetStyle(TFontStyles{fsBold});
    EXPECT_GT(c->TextWidth(u"Hello"), w1);
    // Size and height agree at 96 dots per inch.
    TFont f;
    f.SetSize(8);
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
}

// Each of a font's name, height, weight, slant and pitch changes the text drawn, whichever font was drawn just
// before: what a font comes to is kept between calls, and must be kept for each of them apart.
TEST_F(TextFixture, EachPartOfTheFontChangesTheTextDrawn) {
    auto drawn = [&] {
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(0, 0, 200, 100));
        c->TextOut(4, 4, u"Hello, iWm");
        std::vector<uint32_t> pixels;
        for (Integer y = 0; y < b.Height(); ++y)
            for (Integer x = 0; x < b.Width(); ++x) pixels.push_back(b.PixelValue(x, y));
        return pixels;
    };
    const struct {
        const char* What;
        std::function<void(TFont*)> Change;
    } changes[] = {
        {"name", [](TFont* f) { f->SetName(u"Times New Roman"); }},
        {"height", [](TFont* f) { f->SetHeight(-15); }},
        {"weight", [](TFont* f) { f->SetStyle(TFontStyles{fsBold}); }},
        {"slant", [](TFont* f) { f->SetStyle(TFontStyles{fsItalic}); }},
        {"pitch", [](TFont* f) { f->SetPitch(fpFixed); }},
    };
    const std::vector<uint32_t> plain = drawn();
    for (const auto& change : changes) {
        SCOPED_TRACE(change.What);
        TFont keep;
        keep.Assign(c->Font());
        change.Change(c->Font());
        EXPECT_NE(drawn(), plain);
        c->Font()->Assign(&keep);
        EXPECT_EQ(drawn(), plain);
    }
}

TEST_F(TextFixture, CalcRectSingleAndWordBreak) {
    TTextMetric tm;
    GetTextMetrics(dc, tm);
    Integer lineH = tm.tmHeight;
    TRect r(10, 10, 10, 10);
    EXPECT_EQ(DrawText(dc, u"Hello", r, DT_CALCRECT | DT_SINGLELINE), lineH);
    EXPECT_EQ(r, TRect(10, 10, 10 + c->TextWidth(u"Hello"), 10 + lineH));
    EXPECT_EQ(Ink(), TRect(1000, 1000, -1, -1)); // nothing drawn

    // Word break: three words on three lines in a rectangle one word wide.
    Integer wordW = std::max({c->TextWidth(u"alpha"), c->TextWidth(u"beta"), c->TextWidth(u"gamma")});
    r = TRect(0, 0, wordW + 2, 0);
    EXPECT_EQ(DrawText(dc, u"alpha beta gamma", r, DT_CALCRECT | DT_WORDBREAK), 3 * lineH);
    EXPECT_EQ(r.Bottom, 3 * lineH);
    EXPECT_EQ(r.Right, wordW + 2);
    // Two words fit on the first line of a wider rectangle.
    r = TRect(0, 0, c->TextWidth(u"alpha beta") + 1, 0);
    EXPECT_EQ(DrawText(dc, u"alpha beta gamma", r, DT_CALCRECT | DT_WORDBREAK), 2 * lineH);
    // A text that stays one line is bounded by its last character.
    r = TRect(0, 0, 200, 0);
    EXPECT_EQ(DrawText(dc, u"alpha beta", r, DT_CALCRECT | DT_WORDBREAK), lineH);
    EXPECT_EQ(r.Right, c->TextWidth(u"alpha beta"));
    // A word wider than the rectangle widens it.
    r = TRect(0, 0, 5, 0);
    DrawText(dc, u"enormous", r, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(r.Right, c->TextWidth(u"enormous"));
    // Line breaks start lines; a last line break adds none.
    r = TRect(0, 0, 100, 0);
    EXPECT_EQ(DrawText(dc, u"a\r\nb\nc\r\n", r, DT_CALCRECT), 3 * lineH);
}

TEST_F(TextFixture, PrefixAndEllipsis) {
    TRect r(0, 0, 0, 0);
    DrawText(dc, u"&File", r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.Right, c->TextWidth(u"File"));
    r = TRect();
    DrawText(dc, u"A&&B", r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.Right, c->TextWidth(u"A&B"));
    r = TRect();
    DrawText(dc, u"&File", r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(r.Right, c->TextWidth(u"&File"));

    // The ellipsis shortens the text to the rectangle.
    Integer full = c->TextWidth(u"A rather long caption");
    r = TRect(0, 0, full / 2, 20);
    DrawText(dc, u"A rather long caption", r, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(r.Right, full / 2);
    EXPECT_GT(r.Right, full / 4);

    // The prefix character is underlined: ink below the baseline under the first letter only.
    TTextMetric tm;
    GetTextMetrics(dc, tm);
    r = TRect(0, 0, 200, 40);
    DrawText(dc, u"&mm", r, DT_SINGLELINE | DT_NOCLIP);
    Integer mw = c->TextWidth(u"m");
    Integer y = tm.tmAscent + 1;
    EXPECT_EQ(b.PixelValue(1, y) & 0xFFFFFF, 0u);
    EXPECT_EQ(b.PixelValue(mw + mw / 2, y) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(TextFixture, AlignmentPlacesTheInk) {
    c->Brush()->SetStyle(bsClear);
    dc = c->Handle();
    TRect r(0, 0, 200, 100);
    DrawText(dc, u"Mid", r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    TRect ink = Ink();
    Integer w = c->TextWidth(u"Mid");
    // NOLINTNEXTLINE(bugprone-integer-division): whole pixels; the tolerance takes the half pixel
    EXPECT_NEAR(ink.Left, (200 - w) / 2, 2);
    // NOLINTNEXTLINE(bugprone-integer-division): whole pixels; the tolerance takes the half pixel
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2, 50, 4);
    SetUp();
    c->Brush()->SetStyle(bsClear);
    dc = c->Handle();
    r = TRect(0, 0, 200, 100);
    Integer h = DrawText(dc, u"End", r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
    EXPECT_EQ(h, 100);
    ink = Ink();
    EXPECT_GE(ink.Right, 196);
    EXPECT_GE(ink.Bottom, 90);
    // Without DT_NOCLIP nothing lands outside the rectangle.
    SetUp();
    r = TRect(0, 0, 8, 8);
    DrawText(dc, u"Wide text", r, DT_SINGLELINE);
    ink = Ink();
    EXPECT_LE(ink.Right, 8);
    EXPECT_LE(ink.Bottom, 8);
}

TEST_F(TextFixture, TurnedTextRunsUpwards) {
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetOrientation(900);
    dc = c->Handle();
    c->TextOut(50, 90, u"Upwards");
    TRect ink = Ink();
    Integer w = 0;
    {
        TFont keep;
        keep.Assign(c->Font());
        c->Font()->SetOrientation(0);
        w = c->TextWidth(u"Upwards");
        c->Font()->Assign(&keep);
    }
    // The text goes up from (50, 90): tall and narrow.
    EXPECT_GT(ink.Height(), ink.Width());
    EXPECT_NEAR(ink.Height(), w, 3);
    EXPECT_LE(ink.Bottom, 91);
}
