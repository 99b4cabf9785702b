#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define KB_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KB_TEST_ASAN 1
#endif
#endif
#if KB_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "platform/rtl/Classes.h"
#include "platform/vcl/Graphics.h"

namespace {

constexpr uint32_t Px(TColor c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

TBitmap* Filled(TBitmap& b, Integer w, Integer h, TColor c) {
    b.SetSize(w, h);
    b.Canvas()->Brush()->SetColor(c);
    b.Canvas()->FillRect(TRect(0, 0, w, h));
    return &b;
}

} // namespace

TEST(Bitmap, MemoryHoldsTheRowsBottomUp) {
    TBitmap b(3, 2);
    b.ScanLine(0)[0] = 0x11;
    b.ScanLine(1)[2] = 0x22;
    // The block starts with the bottom row.
    EXPECT_EQ(b.Memory()[2], 0x22u);
    EXPECT_EQ(b.Memory()[3], 0x11u);
    EXPECT_EQ(b.ScanLine(1), b.Memory());
    // Resizing keeps the pixels at their place from the top-left.
    b.SetSize(4, 3);
    EXPECT_EQ(b.PixelValue(0, 0), 0x11u);
    EXPECT_EQ(b.PixelValue(2, 1), 0x22u);
    EXPECT_EQ(b.PixelValue(3, 2), 0u);
    EXPECT_THROW(b.ScanLine(3), EInvalidOperation);
}

// A picture's pixels come cleared, also where its block is one a released picture held (large blocks are
// taken again so under the address sanitizer); a released block stops a stale pointer into it there.
TEST(Bitmap, PixelsComeClearedAndReleasedOnesStayUntouchable) {
    constexpr Integer w = 400, h = 300;
    for (int i = 0; i < 80; ++i) {
        auto b = std::make_unique<TBitmap>(w, h);
        uint32_t* first = b->ScanLine(h - 1);
        const size_t count = size_t(w) * h;
        ASSERT_EQ(std::count(first, first + count, 0u), std::ptrdiff_t(count)) << "picture " << i;
        std::fill(first, first + count, 0xABCDEF01u);
        b.reset();
#if KB_TEST_ASAN
        EXPECT_TRUE(__asan_address_is_poisoned(first)) << "picture " << i;
        EXPECT_TRUE(__asan_address_is_poisoned(first + count - 1)) << "picture " << i;
#endif
    }
}

TEST(Canvas, FillsFramesAndLines) {
    TBitmap b;
    Filled(b, 20, 20, clWhite);
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(2, 2, 6, 5));
    EXPECT_EQ(b.PixelValue(2, 2), Px(clRed));
    EXPECT_EQ(b.PixelValue(5, 4), Px(clRed));
    EXPECT_EQ(b.PixelValue(6, 4), Px(clWhite));
    EXPECT_EQ(b.PixelValue(5, 5), Px(clWhite));
    EXPECT_EQ(c->Pixel(3, 3), clRed);

    // A line leaves out its last point.
    c->Pen()->SetColor(clBlue);
    c->MoveTo(0, 10);
    c->LineTo(10, 10);
    EXPECT_EQ(b.PixelValue(0, 10), Px(clBlue));
    EXPECT_EQ(b.PixelValue(9, 10), Px(clBlue));
    EXPECT_EQ(b.PixelValue(10, 10), Px(clWhite));
    EXPECT_EQ(c->PenPos(), Point(10, 10));

    // Rectangle: the pen's outline on the edge pixels, the brush inside.
    c->Brush()->SetColor(clLime);
    c->Pen()->SetColor(clBlack);
    c->Rectangle(10, 0, 15, 5);
    EXPECT_EQ(b.PixelValue(10, 0), Px(clBlack));
    EXPECT_EQ(b.PixelValue(14, 4), Px(clBlack));
    EXPECT_EQ(b.PixelValue(12, 2), Px(clLime));
    EXPECT_EQ(b.PixelValue(15, 2), Px(clWhite));

    c->Brush()->SetColor(clNavy);
    c->FrameRect(TRect(0, 12, 5, 17));
    EXPECT_EQ(b.PixelValue(0, 12), Px(clNavy));
    EXPECT_EQ(b.PixelValue(4, 16), Px(clNavy));
    EXPECT_EQ(b.PixelValue(2, 14), Px(clWhite));

    // A clear brush fills nothing.
    c->Brush()->SetStyle(bsClear);
    c->FillRect(TRect(0, 0, 20, 20));
    EXPECT_EQ(b.PixelValue(19, 19), Px(clWhite));
}

TEST(Canvas, ShapesAndFloodFill) {
    TBitmap b;
    Filled(b, 40, 40, clWhite);
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clYellow);
    c->Pen()->SetColor(clBlack);
    c->Ellipse(0, 0, 20, 20);
    EXPECT_EQ(b.PixelValue(10, 10), Px(clYellow));
    EXPECT_EQ(b.PixelValue(0, 0), Px(clWhite)); // the corner is outside the ellipse
    c->Polygon({{20, 20}, {39, 20}, {20, 39}});
    EXPECT_EQ(b.PixelValue(24, 24), Px(clYellow));
    EXPECT_EQ(b.PixelValue(38, 38), Px(clWhite));
    c->RoundRect(22, 0, 38, 16, 6, 6);
    EXPECT_EQ(b.PixelValue(30, 8), Px(clYellow));
    EXPECT_EQ(b.PixelValue(22, 0), Px(clWhite));

    // Flood fill of the white surface around the shapes stops at their edges.
    Filled(b, 10, 10, clWhite);
    c->Brush()->SetColor(clBlack);
    c->FrameRect(TRect(2, 2, 8, 8));
    c->Brush()->SetColor(clRed);
    c->FloodFill(4, 4, clWhite, fsSurface);
    EXPECT_EQ(b.PixelValue(4, 4), Px(clRed));
    EXPECT_EQ(b.PixelValue(6, 6), Px(clRed));
    EXPECT_EQ(b.PixelValue(2, 2), Px(clBlack));
    EXPECT_EQ(b.PixelValue(0, 0), Px(clWhite));
    c->Brush()->SetColor(clBlue);
    c->FloodFill(0, 0, clBlack, fsBorder);
    EXPECT_EQ(b.PixelValue(9, 9), Px(clBlue));
    EXPECT_EQ(b.PixelValue(4, 4), Px(clRed));
}

TEST(Canvas, OriginsClipsAndSavedStates) {
    TBitmap b;
    Filled(b, 20, 20, clWhite);
    TCanvas* c = b.Canvas();
    HDC dc = c->Handle();
    Integer saved = SaveDC(dc);
    SetWindowOrgEx(dc, 5, 5, nullptr);
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(5, 5, 6, 6)); // logical (5,5) is device (0,0)
    EXPECT_EQ(b.PixelValue(0, 0), Px(clRed));
    SetViewportOrgEx(dc, 10, 0, nullptr);
    c->FillRect(TRect(5, 5, 6, 6));
    EXPECT_EQ(b.PixelValue(10, 0), Px(clRed));
    IntersectClipRect(dc, 5, 5, 7, 7); // device (10,0)-(12,2)
    c->Brush()->SetColor(clBlue);
    c->FillRect(TRect(0, 0, 40, 40));
    EXPECT_EQ(b.PixelValue(11, 1), Px(clBlue));
    EXPECT_EQ(b.PixelValue(12, 1), Px(clWhite));
    TRect box;
    EXPECT_EQ(GetClipBox(dc, box), SIMPLEREGION);
    EXPECT_EQ(box, TRect(5, 5, 7, 7));
    ASSERT_TRUE(RestoreDC(dc, saved));
    c->Brush()->SetColor(clLime);
    c->FillRect(TRect(19, 19, 20, 20));
    EXPECT_EQ(b.PixelValue(19, 19), Px(clLime));
    EXPECT_FALSE(RestoreDC(dc, -1)); // nothing saved any more

    // A clip region of two pieces.
    HRGN r1 = CreateRectRgn(0, 0, 2, 2), r2 = CreateRectRgn(4, 0, 6, 2);
    CombineRgn(r1, r1, r2, RGN_OR);
    SelectClipRgn(dc, r1);
    c->Brush()->SetColor(clBlack);
    c->FillRect(TRect(0, 0, 10, 1));
    EXPECT_EQ(b.PixelValue(1, 0), Px(clBlack));
    EXPECT_EQ(b.PixelValue(3, 0), Px(clWhite));
    EXPECT_EQ(b.PixelValue(5, 0), Px(clBlack));
    SelectClipRgn(dc, nullptr);
    DeleteObject(r1);
    DeleteObject(r2);
}

TEST(Blits, CopyStretchKeyAndBlend) {
    TBitmap src(2, 2);
    src.ScanLine(0)[0] = Px(clRed);
    src.ScanLine(0)[1] = Px(clLime);
    src.ScanLine(1)[0] = Px(clBlue);
    src.ScanLine(1)[1] = 0x007F007F; // the style engine's mask colour
    TBitmap dst;
    Filled(dst, 8, 8, clWhite);
    HDC d = dst.Canvas()->Handle(), s = src.Canvas()->Handle();

    ASSERT_TRUE(BitBlt(d, 1, 1, 2, 2, s, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.PixelValue(1, 1), Px(clRed));
    EXPECT_EQ(dst.PixelValue(2, 2), 0x007F007Fu);

    // Nearest-pixel stretch: every source pixel becomes a 2 x 2 block.
    ASSERT_TRUE(StretchBlt(d, 4, 4, 4, 4, s, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(dst.PixelValue(4, 4), Px(clRed));
    EXPECT_EQ(dst.PixelValue(5, 5), Px(clRed));
    EXPECT_EQ(dst.PixelValue(6, 5), Px(clLime));
    EXPECT_EQ(dst.PixelValue(4, 7), Px(clBlue));

    // Colour key: the mask pixel is left out.
    Filled(dst, 8, 8, clWhite);
    d = dst.Canvas()->Handle();
    ASSERT_TRUE(TransparentBlt(d, 0, 0, 2, 2, s, 0, 0, 2, 2, 0x7F007F));
    EXPECT_EQ(dst.PixelValue(0, 1), Px(clBlue));
    EXPECT_EQ(dst.PixelValue(1, 1), Px(clWhite));

    // Alpha blend of premultiplied pixels, source over.
    TBitmap half(1, 1);
    half.ScanLine(0)[0] = 0x80000080; // half-covered blue, premultiplied
    Filled(dst, 2, 1, clRed);
    ASSERT_TRUE(AlphaBlend(dst.Canvas()->Handle(), 0, 0, 1, 1, half.Canvas()->Handle(), 0, 0, 1, 1,
                           BlendFunction(0x01FF0000)));
    uint32_t p = dst.PixelValue(0, 0);
    EXPECT_EQ(p & 0xFF, 0x80u);                     // blue from the source
    EXPECT_NEAR(double((p >> 16) & 0xFF), 127, 1);  // red shines through half
    EXPECT_EQ(p >> 24, 0xFFu);
    // Fully transparent source pixels leave the target as it was.
    half.ScanLine(0)[0] = 0;
    AlphaBlend(dst.Canvas()->Handle(), 1, 0, 1, 1, half.Canvas()->Handle(), 0, 0, 1, 1, BlendFunction(0x01FF0000));
    EXPECT_EQ(dst.PixelValue(1, 0), Px(clRed));
    // An opaque source pixel replaces the target's; a clear one that still has colour adds its light.
    const struct {
        uint32_t Source, Blended;
    } pixels[] = {{0xFF00FF00u, 0xFF00FF00u}, {0x00000040u, Px(clRed) | 0x40u}};
    for (const auto& px : pixels) {
        Filled(dst, 2, 1, clRed);
        half.ScanLine(0)[0] = px.Source;
        AlphaBlend(dst.Canvas()->Handle(), 0, 0, 1, 1, half.Canvas()->Handle(), 0, 0, 1, 1, BlendFunction(0x01FF0000));
        EXPECT_EQ(dst.PixelValue(0, 0), px.Blended) << std::hex << px.Source;
    }

    // A copy within one picture reads the area before it is overwritten.
    TBitmap one(4, 1);
    for (Integer x = 0; x < 4; ++x) one.ScanLine(0)[x] = uint32_t(x + 1);
    BitBlt(one.Canvas()->Handle(), 1, 0, 3, 1, one.Canvas()->Handle(), 0, 0, SRCCOPY);
    EXPECT_EQ(one.PixelValue(1, 0), 1u);
    EXPECT_EQ(one.PixelValue(3, 0), 3u);
}

TEST(Blits, TransparentBitmapAndStraightAlphaDraw) {
    TBitmap pic(2, 1);
    pic.ScanLine(0)[0] = Px(clFuchsia);
    pic.ScanLine(0)[1] = Px(clGreen);
    pic.SetTransparent(true);
    pic.SetTransparentColor(clFuchsia);
    TBitmap dst;
    Filled(dst, 2, 1, clWhite);
    dst.Canvas()->Draw(0, 0, &pic);
    EXPECT_EQ(dst.PixelValue(0, 0), Px(clWhite));
    EXPECT_EQ(dst.PixelValue(1, 0), Px(clGreen));

    TBitmap straight(1, 1);
    straight.ScanLine(0)[0] = 0x800000FF; // blue at half alpha, not multiplied
    straight.SetAlphaFormat(afDefined);
    Filled(dst, 1, 1, clBlack);
    dst.Canvas()->Draw(0, 0, &straight);
    EXPECT_NEAR(double(dst.PixelValue(0, 0) & 0xFF), 128, 1);
}

TEST(Regions, RectanglesDataAndRoundCorners) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN u = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(u, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(u, 14, 14));
    EXPECT_FALSE(PtInRegion(u, 14, 0));
    EXPECT_EQ(CombineRgn(u, a, b, RGN_AND), SIMPLEREGION);
    TRect box;
    GetRgnBox(u, box);
    EXPECT_EQ(box, TRect(5, 5, 10, 10));
    EXPECT_EQ(CombineRgn(u, a, a, RGN_DIFF), NULLREGION);

    // Region data round trip.
    CombineRgn(u, a, b, RGN_XOR);
    Cardinal n = GetRegionData(u, 0, nullptr);
    std::vector<uint8_t> data(n);
    ASSERT_EQ(GetRegionData(u, n, data.data()), n);
    HRGN back = ExtCreateRegion(nullptr, n, data.data());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(EqualRgn(back, u));
    // A header that claims more rectangles than the block holds is refused.
    RGNDATAHEADER h;
    std::memcpy(&h, data.data(), sizeof h);
    h.nCount += 1;
    std::memcpy(data.data(), &h, sizeof h);
    EXPECT_EQ(ExtCreateRegion(nullptr, n, data.data()), nullptr);

    // The rounded region leaves out its last row and column and cuts its corners.
    HRGN rr = CreateRoundRectRgn(0, 0, 21, 21, 10, 10);
    GetRgnBox(rr, box);
    EXPECT_EQ(box, TRect(0, 0, 20, 20));
    EXPECT_FALSE(PtInRegion(rr, 0, 0));
    EXPECT_TRUE(PtInRegion(rr, 10, 0));
    EXPECT_TRUE(PtInRegion(rr, 10, 10));
    for (HRGN r : {a, b, u, back, rr}) DeleteObject(r);
}

TEST(Pictures, PngFileHasTheSignatureAndSize) {
    TBitmap b;
    Filled(b, 7, 5, clTeal);
    TBytesStream s;
    b.SaveToPNGStream(&s);
    TBytes bytes = s.Bytes();
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(bytes[19], 7); // width, big-endian
    EXPECT_EQ(bytes[23], 5); // height
    TBitmap empty;
    EXPECT_THROW(empty.SaveToPNGStream(&s), EInvalidOperation);
}

TEST(Pictures, BitmapFileRoundTrip) {
    TBitmap b(3, 2);
    b.ScanLine(0)[0] = 0x01020304;
    b.ScanLine(1)[2] = 0xA0B0C0D0;
    TBytesStream s;
    b.SaveToStream(&s);
    s.SetPosition(0);
    TBitmap c;
    c.LoadFromStream(&s);
    ASSERT_EQ(c.Width(), 3);
    ASSERT_EQ(c.Height(), 2);
    EXPECT_EQ(c.PixelValue(0, 0), 0x01020304u);
    EXPECT_EQ(c.PixelValue(2, 1), 0xA0B0C0D0u);
    TBytesStream bad(TBytes{'B', 'M', 0, 0});
    EXPECT_THROW(c.LoadFromStream(&bad), Exception);
}

TEST(FrameGlyphs, MenuCheckIsBlackOnWhite) {
    TBitmap b(16, 16);
    ASSERT_TRUE(DrawFrameControl(b.Canvas()->Handle(), TRect(0, 0, 16, 16), DFC_MENU, DFCS_MENUCHECK));
    int black = 0, other = 0;
    for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 16; ++x) {
            uint32_t p = b.PixelValue(x, y) & 0xFFFFFF;
            if (p == 0) ++black;
            else if (p != 0xFFFFFF) ++other;
        }
    EXPECT_GT(black, 10);
    EXPECT_EQ(other, 0);
    TBitmap c(16, 16);
    ASSERT_TRUE(DrawFrameControl(c.Canvas()->Handle(), TRect(0, 0, 16, 16), DFC_CAPTION, DFCS_CAPTIONCLOSE));
    EXPECT_EQ(c.PixelValue(8, 8) & 0xFFFFFF, 0u); // the cross's centre
}

// A focus rectangle reaching far beyond the bitmap, near the largest coordinate (a grid cell of the largest
// width): only its dots on the bitmap are walked, in the phase they have from the rectangle's own corner.
// Walking them all took a minute and more.
TEST(Canvas, AFocusRectangleBeyondTheBitmapDrawsItsVisibleDots) {
    const auto start = std::chrono::steady_clock::now();
    TBitmap b;
    Filled(b, 20, 20, clWhite);
    const Integer cMax = std::numeric_limits<Integer>::max();
    ASSERT_TRUE(DrawFocusRect(b.Canvas()->Handle(), TRect(-1, 3, cMax - 1, cMax - 1)));
    for (Integer x = 0; x < 20; ++x) EXPECT_EQ(b.PixelValue(x, 3), Px(x % 2 ? clBlack : clWhite)) << x;
    for (Integer y = 0; y < 20; ++y) EXPECT_EQ(b.PixelValue(0, y), Px(clWhite)) << y;
    Filled(b, 20, 20, clWhite);
    ASSERT_TRUE(DrawFocusRect(b.Canvas()->Handle(), TRect(2, -(cMax - 20), 6, 10)));
    for (Integer y = 0; y < 9; ++y) {
        EXPECT_EQ(b.PixelValue(2, y), Px(y % 2 ? clBlack : clWhite)) << y;
        EXPECT_EQ(b.PixelValue(5, y), Px(y % 2 ? clBlack : clWhite)) << y;
    }
    // the bottom row, in the phase of the left corner
    EXPECT_EQ(b.PixelValue(2, 9), Px(clBlack));
    EXPECT_EQ(b.PixelValue(3, 9), Px(clWhite));
    EXPECT_EQ(b.PixelValue(4, 9), Px(clBlack));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
