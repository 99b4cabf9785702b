/*
 * Exercises TseBitmap and TseBitmapLink without a loaded style, then the text, rectangle and
 * colour helpers and the mapping of DrawText flags. The load tests write a stream by hand, rewind
 * it and load it, checking what is read, what is refused with EReadError and that a refusal
 * changes nothing. The others set single pixels to marker values and follow them through mask
 * analysis, tiling, blending, rotation and regions. Each test builds its own bitmaps, so they can
 * run in any order.
 */
#include <climits>
#include <cstring>

#include "StyleFixture.h"

TEST(StyleBitmaps, StreamFormAndItsDamage) {
    std::unique_ptr<TseBitmap> b(SolidBitmap(u"Obrázok", 3, 2, 0x11223344));
    // Marks the top-left pixel, so that the row order in the stream can be seen.
    b->ScanLine(0)[0] = 0xAABBCCDD;
    TBytesStream s;
    b->SaveToStream(&s);
    TBytes bytes = s.Bytes();
    // A 4-byte length, 7 characters of 2 bytes, width and height of 4 bytes each, then 3 x 2
    // pixels of 4 bytes: 50 bytes in all.
    ASSERT_EQ(bytes.size(), 4 + 2 * 7 + 8 + 24u);
    // The pixel block starts with the bottom row.
    uint32_t first;
    // Pixels start at byte 26. The unmarked value there shows that the marked top row is not
    // stored first; memcpy avoids a misaligned read.
    std::memcpy(&first, &bytes[4 + 14 + 8], 4);
    EXPECT_EQ(first, 0x11223344u);
    s.SetPosition(0);
    TseBitmap c;
    c.LoadFromStream(&s);
    EXPECT_EQ(c.Name(), u"Obrázok");
    EXPECT_EQ(c.PixelValue(0, 0), 0xAABBCCDDu);
    // A bitmap without height carries no pixels.
    TBytesStream empty;
    WriteStyleString(&empty, u"x");
    int32_t wh[2] = {5, 0};
    empty.WriteBuffer(wh, 8);
    empty.SetPosition(0);
    c.LoadFromStream(&empty);
    // Being exactly at the end shows that a width of 5 with height 0 neither asks for pixel bytes
    // nor leaves any part of the header unread.
    EXPECT_EQ(empty.Position(), empty.Size());
    // Sizes beyond what the stream holds, and strings longer than it, are refused.
    struct Case {
        // A million squared times 4 bytes does not fit 32 bits, nor does 0x7FFFFFFF characters
        // times 2, so a size computed in 32 bits could wrap and look small. The 100 x 100 case is
        // an ordinary size whose 40000 bytes are simply absent.
        int32_t Count, W, H;
    } bad[] = {{1, 1000000, 1000000}, {1, -3, 4}, {1, 100, 100}, {-1, 1, 1}, {0x7FFFFFFF, 1, 1}};
    for (const Case& k : bad) {
        TBytesStream d;
        d.WriteBuffer(&k.Count, 4);
        // Only the count of 1 is followed by its character. The other two counts are refused
        // themselves, whatever comes after them.
        if (k.Count == 1) d.WriteBuffer(u"a", 2);
        int32_t v[2] = {k.W, k.H};
        d.WriteBuffer(v, 8);
        d.SetPosition(0);
        TseBitmap e;
        EXPECT_THROW(e.LoadFromStream(&d), EReadError) << k.W << "x" << k.H;
    }
}

// A refused load leaves the bitmap or link as it was: the new name never goes with the old pixels or rectangle.
TEST(StyleBitmaps, ARefusedLoadLeavesTheBitmapAndTheLinkAsTheyWere) {
    struct Case {
        const char* what;
        int32_t W, H;
        Integer PixelBytes; // -1: the stream ends before the height
    } bitmaps[] = {
        {"negative width", -5, 3, 60}, {"pixels missing", 3, 2, 4}, {"no height", 3, 0, -1}, {"too wide", 20000, 1, 0},
    };
    for (const Case& k : bitmaps) {
        std::unique_ptr<TseBitmap> b(SolidBitmap(u"Pôvodný", 2, 1, 0x11223344));
        TBytesStream d;
        // The name comes first and is valid, so the loader has already read it when the damage
        // shows. It must hold the name back until the rest has been read.
        WriteStyleString(&d, u"nový");
        d.WriteBuffer(&k.W, 4);
        if (k.PixelBytes >= 0) {
            d.WriteBuffer(&k.H, 4);
            d.WriteBuffer(TBytes(size_t(k.PixelBytes), 0xEE).data(), k.PixelBytes);
        }
        d.SetPosition(0);
        EXPECT_THROW(b->LoadFromStream(&d), EReadError) << k.what;
        EXPECT_EQ(b->Name(), u"Pôvodný") << k.what;
        EXPECT_EQ(b->Width(), 2) << k.what;
        EXPECT_EQ(b->Height(), 1) << k.what;
        EXPECT_EQ(b->PixelValue(1, 0), 0x11223344u) << k.what;
    }
    // A rectangle takes 16 bytes. With 15, three coordinates are complete and the fourth lacks one
    // byte, so storing each coordinate as it is read would leave a mixed rectangle.
    for (Integer rectBytes : {0, 4, 15}) {
        TseBitmapLink link;
        link.SetName(u"pôvodný");
        link.SetRect(TRect(1, 2, 3, 4));
        TBytesStream d;
        WriteStyleString(&d, u"nový");
        const int32_t r[4] = {10, 20, 30, 40};
        d.WriteBuffer(r, rectBytes);
        d.SetPosition(0);
        EXPECT_THROW(link.LoadFromStream(&d), EReadError) << rectBytes;
        EXPECT_EQ(link.Name(), u"pôvodný") << rectBytes;
        EXPECT_EQ(link.Rect(), TRect(1, 2, 3, 4)) << rectBytes;
    }
}

// A load replaces the whole bitmap: one without height leaves no pixels of the one before, and a negative
// height is as damaged as a negative width.
TEST(StyleBitmaps, ALoadWithoutHeightLeavesNoOldPixelsAndANegativeHeightIsRefused) {
    const struct {
        int32_t W, H;
        // The last case has no pixels to read, since 3 times 0 is 0, yet must be refused: the sign
        // of the width has to be checked before a zero height ends the load.
        bool refused;
    } cases[] = {{5, 0, false}, {0, 0, false}, {3, -5, true}, {-3, 0, true}};
    for (const auto& k : cases) {
        // Starts with real pixels, so that both outcomes can be told apart: kept after a refusal,
        // gone after a load without height.
        std::unique_ptr<TseBitmap> b(SolidBitmap(u"Pôvodný", 2, 1, 0x11223344));
        TBytesStream d;
        WriteStyleString(&d, u"nový");
        d.WriteBuffer(&k.W, 4);
        d.WriteBuffer(&k.H, 4);
        d.SetPosition(0);
        if (k.refused) {
            EXPECT_THROW(b->LoadFromStream(&d), EReadError) << k.W << "x" << k.H;
            EXPECT_EQ(b->Name(), u"Pôvodný");
            EXPECT_EQ(b->Width(), 2);
            EXPECT_EQ(b->PixelValue(1, 0), 0x11223344u);
            continue;
        }
        b->LoadFromStream(&d);
        EXPECT_EQ(b->Name(), u"nový");
        EXPECT_EQ(b->Height(), 0) << k.W << "x" << k.H;
        EXPECT_EQ(d.Position(), d.Size());
    }
}

TEST(StyleBitmaps, MaskAnalysis) {
    std::unique_ptr<TseBitmap> b(SolidBitmap(u"m", 12, 12, Opaque(0x808080)));
    std::unique_ptr<TseBitmapLink> link(b->GetBitmapLink(TRect(0, 0, 12, 12)));
    // The flags are results stored in the link, so the analysis has to be repeated after each
    // change to the pixels.
    link->CheckingMasked();
    EXPECT_FALSE(link->Masked() || link->MaskedBorder() || link->MaskedAngles());
    // One step below full alpha already counts as see-through. Without margins there are no
    // separate zones, so a single inner pixel sets all three flags.
    b->ScanLine(6)[6] = 0xFE808080; // alpha 254
    link->CheckingMasked();
    EXPECT_TRUE(link->Masked() && link->MaskedBorder() && link->MaskedAngles());
    // With margins, see-through corners only mark the corners.
    b->Clear(Opaque(0x808080));
    for (TPoint p : {Point(0, 0), Point(11, 0), Point(0, 11), Point(11, 11)}) b->ScanLine(p.Y)[p.X] = cSeMaskColor;
    // The TRect holds four margin widths, not a place. On 12 x 12 pixels they leave 4 x 4 corners,
    // edges between them and a 4 x 4 centre.
    link->CheckingMasked(TRect(4, 4, 4, 4));
    EXPECT_TRUE(link->MaskedAngles());
    EXPECT_FALSE(link->MaskedBorder());
    EXPECT_FALSE(link->Masked());
    // Column 6 of row 0 lies in the top edge between the corners, and (6, 6) lies in the centre,
    // so the border flag and the centre flag are both raised.
    b->ScanLine(0)[6] = cSeMaskColor;
    b->ScanLine(6)[6] = cSeMaskColor;
    link->CheckingMasked(TRect(4, 4, 4, 4));
    EXPECT_TRUE(link->MaskedBorder() && link->Masked());
    // Links without an image or area are not assigned.
    TseBitmapLink none;
    EXPECT_FALSE(none.Assigned());
    // Left equals right, so the area is zero although the height is 7.
    std::unique_ptr<TseBitmapLink> flat(b->GetBitmapLink(TRect(2, 2, 2, 9)));
    EXPECT_FALSE(flat->Assigned());
}

TEST(StyleBitmaps, LinksSpanningTheWholeIntegerRangeAreAnalysedAtOnce) {
    // A rectangle read from a damaged file: its area and the analysis neither overflow nor walk pixels the
    // picture does not have.
    std::unique_ptr<TseBitmap> b(SolidBitmap(u"m", 2, 2, Opaque(0x808080)));
    b->ScanLine(0)[0] = cSeMaskColor;
    struct Case {
        TRect Rect, Margins;
        bool Assigned, Masked, Border, Angles;
    } cases[] = {
        {TRect(INT_MIN, 0, INT_MAX, 1), TRect(1, 1, 1, 1), true, false, true, false},
        {TRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), TRect(), true, true, true, true},
        {TRect(0, 0, 70000, 70000), TRect(INT_MAX, INT_MAX, INT_MAX, INT_MAX), true, false, false, true},
        {TRect(INT_MAX, 0, INT_MIN, 1), TRect(), false, false, false, false},
        {TRect(10, 10, 0, 0), TRect(), true, false, false, false}, // both sides negative: a positive area
    };
    for (const Case& c : cases) {
        std::unique_ptr<TseBitmapLink> link(b->GetBitmapLink(c.Rect));
        EXPECT_EQ(link->Assigned(), c.Assigned) << c.Rect.Left << "," << c.Rect.Top;
        link->CheckingMasked(c.Margins);
        EXPECT_EQ(link->Masked(), c.Masked) << c.Rect.Left << "," << c.Rect.Top;
        EXPECT_EQ(link->MaskedBorder(), c.Border) << c.Rect.Left << "," << c.Rect.Top;
        EXPECT_EQ(link->MaskedAngles(), c.Angles) << c.Rect.Left << "," << c.Rect.Top;
    }
}

TEST(StyleBitmaps, TilesAndTheDrawingCore) {
    // A 10 x 10 picture with a marked top-left pixel, tiled into 25 x 15: six tiles.
    std::unique_ptr<TseBitmap> pic(SolidBitmap(u"t", 10, 10, Opaque(0x00FF00)));
    pic->ScanLine(0)[0] = Opaque(0xFF0000);
    TBitmap target(40, 30);
    // Tiles start at columns 0, 10 and 20 and rows 0 and 10. The last one is cut to 5 x 5 but
    // still shows its marked corner.
    pic->Tile(target.Canvas(), TRect(0, 0, 25, 15), TRect(0, 0, 10, 10));
    int marks = 0;
    for (Integer y = 0; y < 30; ++y)
        for (Integer x = 0; x < 40; ++x)
            if (target.PixelValue(x, y) == Opaque(0xFF0000)) ++marks;
    EXPECT_EQ(marks, 6);
    EXPECT_EQ(target.PixelValue(20, 10), Opaque(0xFF0000));
    EXPECT_EQ(target.PixelValue(24, 14), Opaque(0x00FF00));
    EXPECT_EQ(target.PixelValue(25, 14), 0u); // nothing beyond the rectangle
    // With a clip, only the tiles that meet it are drawn.
    TBitmap clipped(40, 30);
    // The clip covers only the pixel at (12, 0), yet the mark at column 10 appears: the clip
    // chooses whole tiles and does not cut them.
    pic->TileClip(clipped.Canvas(), TRect(0, 0, 25, 15), TRect(12, 0, 13, 1), TRect(0, 0, 10, 10));
    EXPECT_EQ(clipped.PixelValue(10, 0), Opaque(0xFF0000));
    EXPECT_EQ(clipped.PixelValue(0, 0), 0u);
    // The drawing core: colour key, then alpha blend.
    pic->ScanLine(1)[1] = cSeMaskColor;
    // The key takes effect only at drawing time; the stored mask pixel itself is unchanged.
    pic->SetTransparent(true);
    TBitmap keyed(10, 10);
    keyed.Canvas()->Brush()->SetColor(clWhite);
    keyed.Canvas()->FillRect(TRect(0, 0, 10, 10));
    pic->Draw(keyed.Canvas(), 0, 0);
    EXPECT_EQ(keyed.PixelValue(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(keyed.PixelValue(2, 2), Opaque(0x00FF00));
    // Blended, keyed or both, copied or stretched: the mask pixel leaves a dark ground as it is.
    struct { bool Alpha, Key; Integer Scale; } modes[] = {{true, false, 1}, {true, false, 3}, {true, true, 1},
                                                          {true, true, 3}, {false, true, 1}, {false, true, 3}};
    for (auto m : modes) {
        // Both switches are set in every round because the picture is shared and would keep the
        // mode of the round before.
        pic->SetAlphaBlend(m.Alpha);
        pic->SetTransparent(m.Key);
        TBitmap ground(30, 30);
        // A TColor has blue in its high byte, so 0x402010 becomes the pixel 0x102040 expected
        // below.
        ground.Canvas()->Brush()->SetColor(0x402010);
        ground.Canvas()->FillRect(TRect(0, 0, 30, 30));
        pic->Draw(ground.Canvas(), TRect(0, 0, 10 * m.Scale, 10 * m.Scale), TRect(0, 0, 10, 10));
        // At scale 1 this is 1. At scale 3 it is 3 + 1 = 4, the middle of target pixels 3 to 5.
        const Integer c = m.Scale + m.Scale / 2; // inside the mask pixel's target
        EXPECT_EQ(ground.PixelValue(c, c), Opaque(0x102040)) << m.Alpha << m.Key << m.Scale;
        // The first target pixel after the mask pixel, 2 or 6, must be pure green: stretching may
        // not mix the mask colour into its neighbours.
        EXPECT_EQ(ground.PixelValue(2 * m.Scale, 2 * m.Scale), Opaque(0x00FF00)) << m.Alpha << m.Key << m.Scale;
    }
}

TEST(StyleBitmaps, RotationFlipRegionAndScaledCopies) {
    std::unique_ptr<TseBitmap> b(SolidBitmap(u"r", 3, 2, 0));
    for (Integer y = 0; y < 2; ++y)
        for (Integer x = 0; x < 3; ++x) b->ScanLine(y)[x] = uint32_t(y * 3 + x + 1);
    TseBitmap cw, back;
    // The target is given its size before the turn, with the sides swapped. The rows 1 2 3 and 4 5
    // 6 become 4 1, 5 2 and 6 3.
    cw.SetSize(2, 3);
    b->Rotate90_2(&cw);
    EXPECT_EQ(cw.PixelValue(1, 0), 1u); // the top-left goes to the top-right
    back.SetSize(3, 2);
    // The opposite turn must restore each pixel, which a mirrored result would not.
    cw.Rotate90_1(&back);
    for (Integer y = 0; y < 2; ++y)
        for (Integer x = 0; x < 3; ++x) EXPECT_EQ(back.PixelValue(x, y), b->PixelValue(x, y));
    // Flips in place, so it has to come after the comparison with the original above.
    b->FlipVert();
    EXPECT_EQ(b->PixelValue(0, 0), 4u);

    // The region of the opaque pixels, each row's runs; a picture of mask colour gives an empty region.
    std::unique_ptr<TseBitmap> m(SolidBitmap(u"m", 4, 2, cSeMaskColor));
    // The value 1 has zero alpha and still belongs to the region: what counts is being different
    // from the mask colour.
    m->ScanLine(0)[1] = 1;
    m->ScanLine(0)[2] = 1;
    m->ScanLine(1)[3] = 1;
    HRGN rgn = m->CreateMaskRegion(10, 20);
    ASSERT_NE(rgn, nullptr);
    // Columns 1 and 2 of the first row make one run, moved by (10, 20) to 11..13. The right and
    // bottom sides are exclusive.
    EXPECT_EQ(RegionRects(rgn), (std::vector<TRect>{TRect(11, 20, 13, 21), TRect(13, 21, 14, 22)}));
    // The caller owns the region handle and has to delete it.
    DeleteObject(rgn);
    m->Clear(cSeMaskColor);
    rgn = m->CreateMaskRegion(0, 0);
    EXPECT_TRUE(RegionRects(rgn).empty());
    DeleteObject(rgn);
    // More runs than the old fixed buffer of 5001 held: all of them are kept.
    std::unique_ptr<TseBitmap> many(SolidBitmap(u"many", 200, 60, cSeMaskColor));
    // Every second pixel is set, which gives 100 separate runs in each of 60 rows.
    for (Integer y = 0; y < 60; ++y)
        for (Integer x = 0; x < 200; x += 2) many->ScanLine(y)[x] = 1;
    rgn = many->CreateMaskRegion(0, 0);
    EXPECT_TRUE(PtInRegion(rgn, 198, 59)); // the 6000th run
    EXPECT_FALSE(PtInRegion(rgn, 199, 59));
    EXPECT_TRUE(PtInRegion(rgn, 0, 0));
    DeleteObject(rgn);

    // Scaled copies are made once per resolution.
    std::unique_ptr<TseBitmap> pic(SolidBitmap(u"s", 8, 8, Opaque(0x336699)));
    std::unique_ptr<TseBitmapLink> link(pic->GetBitmapLink(TRect(0, 0, 8, 8)));
    std::unique_ptr<TseBitmapLink> a(link->GetScaledBitmapLink(12, 12, 144));
    std::unique_ptr<TseBitmapLink> c(link->GetScaledBitmapLink(12, 12, 144));
    // The two links are separate objects, each deleted by its own pointer, but share one image.
    // The image therefore cannot belong to either link.
    EXPECT_EQ(a->Image(), c->Image());
    EXPECT_EQ(a->Image()->Width(), 12);
    EXPECT_EQ(a->Image()->PixelValue(6, 6), Opaque(0x336699));
}

TEST(StyleBitmaps, TextHelpers) {
    TBitmap b(200, 40);
    HDC dc = b.Canvas()->Handle();
    EXPECT_EQ(EllipsisText(dc, u"Krátky", 500), u"Krátky");
    // Even the dots are wider than 1 pixel, so the result can exceed the width asked for; the dots
    // are the shortest answer.
    EXPECT_EQ(EllipsisText(dc, u"Dlhý text", 1), u"...");
    String cut = EllipsisText(dc, u"Dosť dlhý titulok okna", 60);
    EXPECT_EQ(cut.substr(cut.size() - 3), u"...");
    TSize sz;
    // Measured with the same device context, and so the same font, as the shortening used.
    GetTextExtentPoint32(dc, cut, sz);
    EXPECT_LE(sz.cx, 60);
    EXPECT_EQ(TextToRect(u"1,2,3,4"), TRect(1, 2, 3, 4));
    // One part that is not a number empties the whole rectangle instead of leaving a zero in its
    // place.
    EXPECT_EQ(TextToRect(u"1,2,x,4"), TRect());
    String t = u" ab ;cd";
    // The token comes back without its spaces, and the string loses both the token and the
    // delimiter, so repeated calls walk through a list.
    EXPECT_EQ(NextDelimitedToken(t, u";"), u"ab");
    EXPECT_EQ(t, u"cd");
    // Only the bytes 0x22 and 0x44 change places; alpha and green stay.
    EXPECT_EQ(SwapRedBlue(0x11223344u), 0x11443322u);
    // The spare width is 11 - 4 = 7, and half of it rounds down to 3, so the odd pixel goes to the
    // right and bottom.
    EXPECT_EQ(CenterRect(TRect(0, 0, 4, 4), TRect(10, 10, 21, 21)), TRect(13, 13, 17, 17));
    // Text turned clockwise runs down the rectangle.
    TBitmap v(20, 80);
    v.Canvas()->Brush()->SetColor(clWhite);
    v.Canvas()->FillRect(TRect(0, 0, 20, 80));
    v.Canvas()->Font()->SetColor(clBlack);
    DrawRotatedText(v.Canvas(), u"Zvislo", TRect(0, 0, 20, 80), DT_SINGLELINE, true);
    // Start values outside the canvas let the first ink row set both ends. With no ink the
    // difference is -101 and the check fails.
    Integer inkTop = 100, inkBottom = -1;
    for (Integer y = 0; y < 80; ++y)
        for (Integer x = 0; x < 20; ++x)
            if ((v.PixelValue(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    // Ink of an unturned line is only as tall as its letters, so a span of more than 25 rows shows
    // the turn.
    EXPECT_GT(inkBottom - inkTop, 25);
    // A recoloured frame glyph: its black becomes the colour, the rest stays.
    TBitmap g(16, 16);
    g.Canvas()->Brush()->SetColor(clWhite);
    g.Canvas()->FillRect(TRect(0, 0, 16, 16));
    DrawFrameGlyph(g.Canvas(), TRect(0, 0, 16, 16), DFC_MENU, DFCS_MENUCHECK, clRed);
    int red = 0, other = 0;
    for (Integer y = 0; y < 16; ++y)
        for (Integer x = 0; x < 16; ++x) {
            // Compared with alpha included, so a white pixel whose alpha was lost, or a blended
            // edge, counts as other.
            uint32_t p = g.PixelValue(x, y);
            if (p == Opaque(0xFF0000)) ++red;
            else if (p != 0xFFFFFFFFu) ++other;
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(other, 0);
}

TEST(StyleVocabulary, TextInfoFromDrawTextFlags) {
    struct Case {
        Cardinal Flags;
        TSeTextAlign2 Align;
    } cases[] = {{0, TSeTextAlign2::ktxaTopLeft},
                 {DT_VCENTER | DT_CENTER | DT_RIGHT, TSeTextAlign2::ktxaMiddleCenter},
                 {DT_BOTTOM | DT_CENTER | DT_RIGHT, TSeTextAlign2::ktxaBottomCenter},
                 {DT_VCENTER | DT_BOTTOM, TSeTextAlign2::ktxaMiddleLeft},
                 {DT_BOTTOM | DT_RIGHT, TSeTextAlign2::ktxaBottomRight},
                 {DT_RIGHT, TSeTextAlign2::ktxaTopRight}};
    for (const Case& c : cases) EXPECT_EQ(MakeTextInfo(TRect(), u"", c.Flags).Align, c.Align) << c.Flags;
    TSeTextInfo none = MakeTextInfo(TRect(1, 2, 3, 4), u"t", 0);
    EXPECT_TRUE(none.Style.Empty());
    EXPECT_EQ(none.Orientation, TSeTextOrientation::ktxoHorizontal);
    EXPECT_EQ(none.Rect, TRect(1, 2, 3, 4));
    // Eight flags give seven bits, so one of them adds no bit of its own.
    TSeTextInfo all = MakeTextInfo(TRect(), u"", DT_RTLREADING | DT_NOPREFIX | DT_SINGLELINE | DT_WORDBREAK |
                                                     DT_END_ELLIPSIS | DT_EXPANDTABS | DT_WORD_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(all.Style.Bits(), 0xFEu); // every member but the drop shadow
    // The state comes before the button in this call; the checks below show that each lands in its
    // own field.
    TSeScrollButtonInfo sb = MakeScrollButtonInfo(TRect(), TSeScrollButtonDrawState::ksbdsHot, TSeScrollButtonClass::ksbcDown);
    EXPECT_EQ(sb.Button, TSeScrollButtonClass::ksbcDown);
    EXPECT_EQ(sb.DrawState, TSeScrollButtonDrawState::ksbdsHot);
    // A custom button has no hit-test code of its own here and counts as client area.
    EXPECT_EQ(WindowButtonHitTest(TSeWindowButtonClass::kwbCustom), TSeWindowHitTest::kwhtClient);
    EXPECT_EQ(WindowButtonHitTest(TSeWindowButtonClass::kwbMaxRestore), TSeWindowHitTest::kwhtMaxButton);
    // Pins the enumerators to their numbers, so inserting a member before one of them fails here.
    EXPECT_EQ(static_cast<int>(TSeToolGlyph::ktgNone), 13);
    EXPECT_EQ(static_cast<int>(TSePanelButtonDrawState::kpbdsDiabled), 3);
}
