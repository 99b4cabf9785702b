/*
 * Saves a small window style to memory, loads it back and checks what the loaded style answers for
 * a window that is mostly 300 by 200. The helpers load the style, describe the window and read
 * painted pixels without their top byte. Rectangles come first, because hit tests and button
 * drawing take their coordinates from them. Drawing goes to a bitmap whose pixels are then
 * compared, with white marking what was left untouched. The last test asks the same kind of
 * questions through the style services, by part and state number instead of by window and button.
 */
#include <filesystem>
#include <stdlib.h>

#include "StyleFixture.h"
#include "WindowStyleFixture.h"
#include "styles/uQVclCustomStyle.h"
#include "styles/uSeStyle.h"
#include "TestTempFolder.h"

namespace {

using B = TSeWindowButtonClass;
using H = TSeWindowHitTest;
using W = TSeWindowSubclass;

// The style goes through the stream format, so a test sees what survives saving and loading, not
// the objects as they were built. Callers assert the result before they touch the style's slots.
// With withClient false the form is built without its client object.
bool LoadWindowStyle(TSeStyle& style, bool withClient = true) {
    TSeStyleSource s;
    BuildWindowStyle(s, withClient);
    TBytesStream out;
    s.SaveToStream(&out);
    // A second stream over the written bytes starts reading at 0, while the first one stands at
    // its end after the save.
    TBytesStream in(out.Bytes());
    return style.LoadFromStream(&in);
}

// An inactive window is one with an empty State. The clip rectangle is left unset, so the tests do
// not limit the painting.
TSeWindowInfo Window(TSeWindowButtons buttons, bool active = true) {
    TSeWindowInfo w;
    w.Rect = TRect(0, 0, 300, 200);
    w.ClipRect = UnsetRect;
    w.Buttons = buttons;
    if (active) w.State = TSeWindowDrawStates{TSeWindowDrawState::kwdsActive};
    w.Title = u"Účty";
    return w;
}

// The top byte is masked off and the rest reads red-green-blue, the reverse of a TColor: a style
// colour of 0x800000 appears here as 0x000080.
uint32_t RgbInStyleWindow(TBitmap& b, Integer x, Integer y) { return b.PixelValue(x, y) & 0xFFFFFF; }

} // namespace

using StyleWindow = StyleClasses;

// Margins belong to the style's objects and the window's size only moves the far edges: 300 by 200
// gives a client of 4, 26, 296, 196, and 400 by 300 ends at 396, 296.
TEST_F(StyleWindow, DefinedClientTitleAndButtonRectangles) {
    TSeStyle style;
    // A style that has loaded nothing answers false here, so asking before the load is allowed.
    EXPECT_FALSE(style.IsWindowDefined(W::kwscStandard, u"default"));
    ASSERT_TRUE(LoadWindowStyle(style));
    // With the name "default" the answer depends on the subclass, and three of the six have a
    // frame object. Passing an object's own name, as with "Form" below, gives a frame to a
    // subclass that has no default one.
    struct { W Sub; bool Defined; } defined[] = {{W::kwscStandard, true}, {W::kwscDialog, true},
        {W::kwscToolWindow, true}, {W::kwscBorder, false}, {W::kwscNoBorder, false}, {W::kwscMessage, false}};
    for (auto& d : defined) EXPECT_EQ(style.IsWindowDefined(d.Sub, u"default"), d.Defined) << int(d.Sub);
    EXPECT_TRUE(style.IsWindowDefined(W::kwscMessage, u"Form"));
    EXPECT_EQ(style.WindowGetClientRect(W::kwscStandard, TRect(0, 0, 300, 200), 0, u"default"),
              TRect(4, 26, 296, 196));
    // The border subclass has no default object, so the name "Form" supplies the margins: 400 - 4
    // = 396 and 300 - 4 = 296.
    EXPECT_EQ(style.WindowGetClientRect(W::kwscBorder, TRect(0, 0, 400, 300), 0, u"Form"), TRect(4, 26, 396, 296));
    // Without a frame object: the base rectangle.
    EXPECT_EQ(style.WindowGetClientRect(W::kwscMessage, TRect(0, 0, 300, 200), 0, u"default"), TRect(4, 22, 296, 196));
    // Buttons are placed from the right edge inwards: close takes 282 to 300, and minimise ends
    // where close begins, at 282.
    TSeWindowInfo w = Window({B::kwbClose, B::kwbMin});
    TRect close = style.WindowGetButtonRect(W::kwscStandard, w, B::kwbClose, 0, u"default");
    TRect min = style.WindowGetButtonRect(W::kwscStandard, w, B::kwbMin, 0, u"default");
    EXPECT_EQ(close.Width(), 18);
    EXPECT_EQ(close.Right, 300);
    EXPECT_EQ(min.Right, close.Left);
    // A button that the window does not show, a button the style lacks, and buttons without a part.
    EXPECT_EQ(style.WindowGetButtonRect(W::kwscStandard, Window({B::kwbMin}), B::kwbClose, 0, u"default"), UnsetRect);
    EXPECT_EQ(style.WindowGetButtonRect(W::kwscStandard, Window({B::kwbHelp}), B::kwbHelp, 0, u"default"), UnsetRect);
    EXPECT_EQ(style.WindowGetButtonRect(W::kwscStandard, Window({B::kwbCustom}), B::kwbCustom, 0, u"default"),
              UnsetRect);
    // A tool window's system menu never has a rectangle.
    EXPECT_EQ(style.WindowGetButtonRect(W::kwscToolWindow, Window({B::kwbSysMenu}), B::kwbSysMenu, 0, u"default"),
              UnsetRect);
    TRect title = style.WindowGetTitleRect(W::kwscStandard, w, 0, u"default");
    // The frame object hides its buttons: its title spans the caption.
    EXPECT_EQ(title, TRect(0, 0, 300, 26));
    EXPECT_FALSE(style.WindowGetFixPosition(W::kwscStandard, B::kwbClose, 0, u"default"));
    // The flag is set on the loaded style's own button object and the next call sees it, so the
    // answer is not fixed at load time. The message window has no default object and stays false
    // even then.
    style.ObjectSlot(kosFormButtons)->FindObjectByAction(sbaClose)->SetFixPosition(true);
    EXPECT_TRUE(style.WindowGetFixPosition(W::kwscStandard, B::kwbClose, 0, u"default"));
    EXPECT_FALSE(style.WindowGetFixPosition(W::kwscMessage, B::kwbClose, 0, u"default"));
    // Without a frame object there is no region, and a null handle leaves nothing to delete.
    HRGN rgn = style.WindowGetRegion(W::kwscMessage, TRect(0, 0, 10, 10), u"default");
    EXPECT_EQ(rgn, nullptr);
}

TEST_F(StyleWindow, HitTestByParts) {
    TSeStyle style;
    ASSERT_TRUE(LoadWindowStyle(style));
    TSeWindowInfo w = Window({B::kwbClose, B::kwbMin});
    TRect close = style.WindowGetButtonRect(W::kwscStandard, w, B::kwbClose, 0, u"default");
    TRect min = style.WindowGetButtonRect(W::kwscStandard, w, B::kwbMin, 0, u"default");
    // The frame is 4 pixels wide on the left, right and bottom and 26 high at the top, so x = 1 is
    // in the left border, y = 198 in the bottom one, and 1, 199 in both, which makes it a corner.
    // Button points are taken 2 pixels inside the queried rectangles, so they follow the style's
    // layout.
    struct { Integer X, Y; bool Disable; H Answer; } cases[] = {
        {100, 10, false, H::kwhtCaption},
        {close.Left + 2, close.Top + 2, false, H::kwhtCloseButton},
        {min.Left + 2, min.Top + 2, false, H::kwhtMinButton},
        {1, 100, false, H::kwhtLeft},       // the base test: the left zone
        {1, 100, true, H::kwhtLeft},        // the left part
        {150, 198, true, H::kwhtBottom},
        {150, 100, false, H::kwhtClient},
        {1, 199, false, H::kwhtBottomLeft},
    };
    for (auto& c : cases) {
        // One window record serves all the cases, so the flag has to be written for each of them,
        // or a case would inherit the setting of the one before.
        w.DisableNCArea = c.Disable;
        EXPECT_EQ(style.WindowGetHitTest(W::kwscStandard, w, c.X, c.Y, 0, u"default"), c.Answer)
            << c.X << "," << c.Y << " " << c.Disable;
    }
    // A window without borders of its own: a border point outside every part answers client when the
    // non-client area is disabled, the base zone otherwise.
    TSeStyle bare;
    {
        // This form has a client and nothing else, which leaves a band around it that belongs to
        // no part. Children join through the constructor's parent argument, so only the form
        // itself is added to the source.
        TSeStyleSource s;
        auto* form = new TSeActiveObject();
        form->SetName(u"Form");
        form->SetBoundsRect(TRect(0, 0, 300, 200));
        auto* client = new TSeStyleObject(form);
        client->SetKind(skClient);
        client->SetBoundsRect(TRect(10, 30, 290, 190));
        s.Add(form);
        TBytesStream out;
        s.SaveToStream(&out);
        TBytesStream in(out.Bytes());
        ASSERT_TRUE(bare.LoadFromStream(&in));
    }
    w.DisableNCArea = true;
    // The same point with the same flag answered left in the full style, because a left part
    // covered it there. Here no part does, and the flag rules out the base zones.
    EXPECT_EQ(bare.WindowGetHitTest(W::kwscStandard, w, 1, 100, 0, u"default"), H::kwhtClient);
    w.DisableNCArea = false;
    EXPECT_EQ(bare.WindowGetHitTest(W::kwscStandard, w, 1, 100, 0, u"default"), H::kwhtLeft);
}

TEST_F(StyleWindow, FramesButtonsClientAndGripperPainted) {
    TSeStyle style;
    ASSERT_TRUE(LoadWindowStyle(style));
    TBitmap b(300, 200);
    // White is used by none of the colours checked below, so a white pixel proves that nothing was
    // painted there.
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(TRect(0, 0, 300, 200));
    TSeWindowInfo w = Window({B::kwbClose, B::kwbMin});
    style.WindowDraw(W::kwscStandard, b.Canvas(), w, 0, u"default");
    EXPECT_EQ(RgbInStyleWindow(b, 1, 100), 0x808080u);   // left border
    EXPECT_EQ(RgbInStyleWindow(b, 298, 100), 0x808080u); // right border
    EXPECT_EQ(RgbInStyleWindow(b, 150, 198), 0x808080u); // bottom border
    EXPECT_EQ(RgbInStyleWindow(b, 100, 2), 0x000080u);   // caption (0x800000 is blue-green-red)
    EXPECT_EQ(RgbInStyleWindow(b, 150, 100), 0xFFFFFFu); // the frame draws no client
    // The frame hides its buttons: the caption colour is under the close button.
    TRect close = style.WindowGetButtonRect(W::kwscStandard, w, B::kwbClose, 0, u"default");
    EXPECT_EQ(RgbInStyleWindow(b, close.Left + 9, close.Top + 9), 0x000080u);
    // The buttons are 18 pixels wide, so an offset of 9 samples the middle. The caption colour was
    // checked at this point just before, which shows that the change to 0xCC2222 comes from this
    // call.
    style.WindowDrawButton(W::kwscStandard, b.Canvas(), {close, B::kwbClose, TSeWindowButtonDrawState::kwbdsNormal,
                                                         nullptr}, 0, u"default");
    EXPECT_EQ(RgbInStyleWindow(b, close.Left + 9, close.Top + 9), 0xCC2222u);
    style.WindowDrawButton(W::kwscStandard, b.Canvas(), {close, B::kwbClose, TSeWindowButtonDrawState::kwbdsPressed,
                                                         nullptr}, 0, u"default");
    EXPECT_EQ(RgbInStyleWindow(b, close.Left + 9, close.Top + 9), 0x660000u);
    // An empty button rectangle draws nothing.
    style.WindowDrawButton(W::kwscStandard, b.Canvas(), {TRect(), B::kwbClose, {}, nullptr}, 0, u"default");
    style.WindowDrawClient(W::kwscStandard, b.Canvas(), TRect(4, 26, 296, 196), 0, u"default");
    EXPECT_EQ(RgbInStyleWindow(b, 150, 100), 0xD0E0F0u);
    // Other subclasses draw no client.
    TBitmap c(50, 50);
    // A fresh white bitmap for the calls that must paint nothing. It stays white after the first
    // of them and so serves the gripper as well.
    c.Canvas()->Brush()->SetColor(clWhite);
    c.Canvas()->FillRect(TRect(0, 0, 50, 50));
    style.WindowDrawClient(W::kwscMessage, c.Canvas(), TRect(0, 0, 50, 50), 0, u"default");
    EXPECT_EQ(RgbInStyleWindow(c, 25, 25), 0xFFFFFFu);
    // No status bar: the gripper draws nothing.
    style.WindowDrawGripper(W::kwscStandard, c.Canvas(), {TRect(0, 0, 20, 20), true}, 0, u"default");
    EXPECT_EQ(RgbInStyleWindow(c, 10, 10), 0xFFFFFFu);
    // The title in the caption font of the active state.
    TRect title = style.WindowGetTitleRect(W::kwscStandard, w, 0, u"default");
    // Yellow, as 0x00FFFF in blue-green-red order, occurs nowhere else in the picture, so finding
    // it means that text was drawn in this font.
    style.Fonts()->GetFont(ktfCaptionTextNormal)->SetColor(0x00FFFF);
    style.WindowDrawText(W::kwscStandard, b.Canvas(), w, title, false, 0, u"default");
    bool yellow = false;
    for (Integer y = title.Top; y < title.Bottom && !yellow; ++y)
        for (Integer x = title.Left; x < title.Right && !yellow; ++x) {
            // The limits leave room for smoothed glyph edges: red and green above 0xC0, blue below
            // 0x60. The caption's 0x000080 fails on red, and a button's 0xCC2222 passes on red but
            // fails on green.
            uint32_t p = RgbInStyleWindow(b, x, y);
            yellow = (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) < 0x60;
        }
    EXPECT_TRUE(yellow);
    // The title comes from the window record and must not stay behind in the style's title object,
    // which other windows drawn with this style share.
    EXPECT_EQ(style.ObjectSlot(kosForm)->FindObjectByKind(skTitle)->Text(), u"");
    style.WindowDrawButton(W::kwscStandard, b.Canvas(), {close, B::kwbClose, TSeWindowButtonDrawState::kwbdsHot,
                                                         nullptr}, 0, u"default");
    TRect min = style.WindowGetButtonRect(W::kwscStandard, w, B::kwbMin, 0, u"default");
    style.WindowDrawButton(W::kwscStandard, b.Canvas(), {min, B::kwbMin, TSeWindowButtonDrawState::kwbdsNormal,
                                                         nullptr}, 0, u"default");
    // The minimise button is painted in its own rectangle beside the close button, so this pixel
    // owes nothing to the close button drawn before it.
    EXPECT_EQ(RgbInStyleWindow(b, min.Left + 9, min.Top + 9), 0xCC2222u);
    std::string dir = TestTempTemplate("kb_style_window_");
    // mkdtemp writes the unique name into the buffer it is given, so it needs the string's
    // writable data, and dir names the real folder from here on.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::filesystem::path png = std::filesystem::path(dir) / "style-window-frame.png";
    SavePictureToPNG(&b, FromUtf8(png.string()));
    // The size has to be read before the folder is removed, since file_size throws for a file that
    // does not exist.
    EXPECT_GT(std::filesystem::file_size(png), 0u);
    std::filesystem::remove_all(dir);
}

TEST_F(StyleWindow, AFormWithoutClientStillDrawsItsFrame) {
    TSeStyle style;
    ASSERT_TRUE(LoadWindowStyle(style, false));
    EXPECT_NE(style.ObjectSlot(kosForm), nullptr);
    // The client, both button slots and the client copy all stay empty when the form has no
    // client, so code that uses them has to expect null. The form's own slot is still filled, and
    // that is enough to paint the borders.
    for (Integer slot : {kosFormClient, kosFormButtons, kosFormButtons2, kosFormClientCopy})
        EXPECT_EQ(style.ObjectSlot(slot), nullptr);
    TBitmap b(300, 200);
    style.WindowDraw(W::kwscStandard, b.Canvas(), Window({B::kwbClose}), 0, u"default");
    EXPECT_EQ(RgbInStyleWindow(b, 1, 100), 0x808080u);
    // No copies with buttons: no button rectangles.
    EXPECT_EQ(style.WindowGetButtonRect(W::kwscStandard, Window({B::kwbClose}), B::kwbClose, 0, u"default"), UnsetRect);
}

TEST_F(StyleWindow, CaptionFontFollowsTheTargetResolution) {
    TSeStyle style;
    ASSERT_TRUE(LoadWindowStyle(style));
    TFont* caption = style.Fonts()->GetFont(ktfCaptionTextNormal);
    // Resolution 0 leaves the font as it is. At 120 the height becomes -16 * 120 / 96 = -20. The
    // result is read from the title object's own font, which the drawing sets from the caption
    // font.
    caption->SetPixelsPerInch(96);
    caption->SetHeight(-16);
    TBitmap b(300, 40);
    TSeWindowInfo w = Window({});
    TSeStyleObject* t = style.ObjectSlot(kosForm)->FindObjectByKind(skTitle);
    style.WindowDrawText(W::kwscStandard, b.Canvas(), w, TRect(0, 0, 300, 26), false, 0, u"default");
    EXPECT_EQ(t->OwnFont()->Height(), -16);
    style.WindowDrawText(W::kwscStandard, b.Canvas(), w, TRect(0, 0, 300, 26), false, 120, u"default");
    EXPECT_EQ(t->OwnFont()->Height(), -20);
}

TEST_F(StyleWindow, WindowElementsOfTheStyleServices) {
    TQVclCustomStyle services;
    {
        TSeStyleSource s;
        BuildWindowStyle(s);
        TBytesStream out;
        s.SaveToStream(&out);
        TBytesStream in(out.Bytes());
        // The services answer from the style behind Source(), so the style is loaded in place
        // there.
        ASSERT_TRUE(services.Source()->LoadFromStream(&in));
    }
    // Captions and frames count their states from 1, with active as 1 and inactive as 2, and the
    // disabled small caption shares 1 with active. Caption buttons count from 0, so pushed is 2
    // and disabled 3. The hot thumb, the sizing template and the plain frame carry state 0.
    struct { TThemedWindow Detail; Integer Part, State; } details[] = {
        {twCaptionInactive, 77, 2}, {twSmallCaptionDisabled, 78, 1}, {twSmallMaxCaptionActive, 82, 1},
        {twFrameRightInactive, 84, 2}, {twSmallFrameBottomActive, 88, 1}, {twCloseButtonPushed, 94, 2},
        {twMDIHelpButtonDisabled, 100, 3}, {twVertThumbHot, 104, 0}, {twFrameBottomSizingTemplate, 112, 0},
        {twFrame, 114, 0}, {twWindowRoot, 0, 0}};
    for (auto& c : details) {
        TThemedElementDetails d = services.GetElementDetails(c.Detail);
        EXPECT_EQ(d, (TThemedElementDetails{teWindow, c.Part, c.State})) << int(c.Detail);
    }
    TSize size;
    // A part reports the one dimension it fixes and 0 for the other. The caption's height follows
    // the resolution, 26 * 192 / 96 = 52, while the frame's width below stays 4 at 192. A part
    // without a size answers false.
    EXPECT_TRUE(services.GetElementSize(nullptr, {teWindow, 77, 1}, nullptr, size, 96));
    EXPECT_EQ(size, (TSize{0, 26}));
    EXPECT_TRUE(services.GetElementSize(nullptr, {teWindow, 77, 1}, nullptr, size, 192));
    EXPECT_EQ(size, (TSize{0, 52}));
    EXPECT_TRUE(services.GetElementSize(nullptr, {teWindow, 84, 1}, nullptr, size, 192));
    EXPECT_EQ(size, (TSize{4, 0}));
    EXPECT_FALSE(services.GetElementSize(nullptr, {teWindow, 80, 1}, nullptr, size, 96));
    HRGN rgn = nullptr;
    // The caller owns the region it receives and frees it with DeleteObject. The left frame has no
    // region and answers false.
    EXPECT_TRUE(services.GetElementRegion({teWindow, 77, 1}, TRect(0, 0, 300, 200), rgn));
    ASSERT_NE(rgn, nullptr);
    DeleteObject(rgn);
    EXPECT_FALSE(services.GetElementRegion({teWindow, 83, 1}, TRect(0, 0, 300, 200), rgn));
    TRect content;
    EXPECT_TRUE(services.GetElementContentRect(nullptr, {teWindow, 91, 0}, TRect(0, 0, 300, 200), content));
    EXPECT_EQ(content.Width(), 18);
    EXPECT_EQ(content.Right, 300);
    // content still holds the rectangle of part 91 here, so this also checks that a failed call
    // resets it to empty.
    EXPECT_FALSE(services.GetElementContentRect(nullptr, {teWindow, 92, 0}, TRect(0, 0, 300, 200), content));
    EXPECT_EQ(content, TRect());
    // Only the close button gets the flag, so part 94 answers true while part 91, another button,
    // stays false.
    services.Source()->ObjectSlot(kosFormButtons)->FindObjectByAction(sbaClose)->SetFixPosition(true);
    EXPECT_TRUE(services.HasElementFixedPosition({teWindow, 94, 0}));
    EXPECT_FALSE(services.HasElementFixedPosition({teWindow, 91, 0}));
    // Caption, left frame and a caption button, each at its place.
    TBitmap b(300, 60);
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(TRect(0, 0, 300, 60));
    HDC dc = b.Canvas()->Handle();
    EXPECT_TRUE(services.DrawElement(dc, {teWindow, 77, 1}, TRect(0, 0, 300, 26), nullptr, 96));
    EXPECT_EQ(RgbInStyleWindow(b, 100, 5), 0x000080u);
    EXPECT_TRUE(services.DrawElement(dc, {teWindow, 83, 1}, TRect(0, 26, 4, 60), nullptr, 96));
    EXPECT_EQ(RgbInStyleWindow(b, 1, 40), 0x808080u);
    // The button is painted in the rectangle passed in, not at its place in a window: the middle
    // of 200, 30, 218, 48 is 209, 39.
    EXPECT_TRUE(services.DrawElement(dc, {teWindow, 94, 0}, TRect(200, 30, 218, 48), nullptr, 96));
    EXPECT_EQ(RgbInStyleWindow(b, 209, 39), 0xCC2222u);
    // An MDI close button is a menu-bar item (none in this style): answered, nothing drawn.
    EXPECT_TRUE(services.DrawElement(dc, {teWindow, 96, 0}, TRect(100, 30, 118, 48), nullptr, 96));
    EXPECT_EQ(RgbInStyleWindow(b, 109, 39), 0xFFFFFFu);
    // Parts that draw nothing still answer true: their empty bitmap is copied all the same.
    EXPECT_TRUE(services.DrawElement(dc, {teWindow, 105, 0}, TRect(250, 30, 300, 60), nullptr, 96));
    // The copied empty bitmap turns the target black, and only inside the rectangle: x = 240, left
    // of its edge at 250, is still white.
    EXPECT_EQ(RgbInStyleWindow(b, 270, 40), 0x000000u);
    EXPECT_EQ(RgbInStyleWindow(b, 240, 40), 0xFFFFFFu);
    // The area is black from the previous part, so without this refill the next check would pass
    // even if nothing were copied.
    b.Canvas()->FillRect(TRect(0, 0, 300, 60));
    EXPECT_TRUE(services.DrawElement(dc, {teWindow, 114, 0}, TRect(250, 30, 300, 60), nullptr, 96));
    EXPECT_EQ(RgbInStyleWindow(b, 270, 40), 0x000000u);
}
