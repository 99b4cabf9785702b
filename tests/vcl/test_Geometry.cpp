/*
 * Checks the rectangle helpers, the rounding of MulDiv and the conversions between colours, their
 * text and RGB values, comparing plain values without a window. Rectangles hold their left and top
 * edges but not their right and bottom ones. The system colour table is state that outlasts a
 * call, so the test that alters an entry also restores it.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"

TEST(Geometry, RectangleRules) {
    TRect a(0, 0, 10, 10), b(5, 5, 20, 8), r;
    EXPECT_TRUE(IntersectRect(r, a, b));
    EXPECT_EQ(r, TRect(5, 5, 10, 8));
    // Touching rectangles share nothing: right and bottom do not belong to a rectangle.
    EXPECT_FALSE(IntersectRect(r, a, TRect(10, 0, 20, 10)));
    // A failed intersection still writes its result: the (5, 5, 10, 8) of the first call is
    // replaced by an empty rectangle.
    EXPECT_EQ(r, TRect());
    EXPECT_TRUE(UnionRect(r, a, b));
    EXPECT_EQ(r, TRect(0, 0, 20, 10));
    // An empty rectangle takes no part in a union.
    EXPECT_TRUE(UnionRect(r, TRect(50, 50, 50, 60), b));
    EXPECT_EQ(r, b);
    EXPECT_TRUE(IsRectEmpty(TRect(5, 5, 4, 10)));
    EXPECT_TRUE(PtInRect(a, Point(0, 0)));
    EXPECT_FALSE(PtInRect(a, Point(10, 5)));
    TRect c = Bounds(1, 2, 3, 4);
    // Bounds takes a width and a height: right is 1 + 3, bottom 2 + 4.
    EXPECT_EQ(c, TRect(1, 2, 4, 6));
    OffsetRect(c, 1, -1);
    InflateRect(c, 1, 2);
    // The offset gives (2, 1, 5, 5), then each side moves outwards by 1 across and 2 down.
    EXPECT_EQ(c, TRect(1, -1, 6, 7));
    EXPECT_EQ(CenterPoint(TRect(0, 0, 5, 5)), Point(2, 2));
}

TEST(Geometry, MulDivRoundsHalfAwayFromZero) {
    EXPECT_EQ(MulDiv(10, 3, 4), 8);    // 7.5
    EXPECT_EQ(MulDiv(-10, 3, 4), -8);  // -7.5
    EXPECT_EQ(MulDiv(7, 1, 3), 2);
    EXPECT_EQ(MulDiv(8, 96, 72), 11);  // 10.67
    EXPECT_EQ(MulDiv(-11, 72, 96), -8); // -8.25
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(0x40000000, 4, 1), -1); // beyond 32 bits
    // Only the quotient has to fit: the product, -2^32, does not, but half of it does.
    EXPECT_EQ(MulDiv(-0x40000000, 4, 2), INT32_MIN);
}

TEST(Colors, IdentifiersBothWays) {
    struct Case {
        TColor Color;
        const char16_t* Text;
    } cases[] = {{clBlack, u"clBlack"},           {clBtnFace, u"clBtnFace"}, {clNone, u"clNone"},
                 {clDefault, u"clDefault"},       {cl3DDkShadow, u"cl3DDkShadow"},
                 {clMenuHighlight, u"clMenuHighlight"}, {0x123456, u"$00123456"},
                 {static_cast<TColor>(0xFF000019), u"$FF000019"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToString(c.Color), c.Text);
        EXPECT_EQ(StringToColor(c.Text), c.Color);
    }
    EXPECT_EQ(StringToColor(u"CLBTNFACE"), clBtnFace);
    EXPECT_EQ(StringToColor(u"255"), 255);
    // As 32 bits this number is 0xFF00000F; its low byte, 15, is the index SetSysColor takes
    // below.
    EXPECT_EQ(StringToColor(u"-16777201"), clBtnFace);
    EXPECT_THROW(StringToColor(u"clNoSuchColour"), EConvertError);
    EXPECT_EQ(ColorIdents().size(), 52u);
}

TEST(Colors, SystemColoursThroughTheTable) {
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    EXPECT_EQ(ColorToRGB(clBtnFace), TColor(0xF0F0F0));
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    SetSysColor(15, 0x102030);
    EXPECT_EQ(ColorToRGB(clBtnFace), TColor(0x102030));
    ResetSysColors();
    EXPECT_EQ(ColorToRGB(clBtnFace), TColor(0xF0F0F0));
    EXPECT_EQ(GetSysColor(99), 0u);
}

