/*
 * Exercises an image control that takes its picture from a resource or from a named image list,
 * together with the picture, bitmap and PNG classes under it. PngBytes paints a tiny bitmap and
 * returns it as PNG bytes, which the tests register as a resource under a name, load through the
 * control and unregister again. The fixture brackets each test with InitializeQCLImage and
 * FinalizeQCLImage inside the base fixture's own set-up and tear-down. Two tests take the style
 * context away to see what the control does without the image lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "ImageListFixture.h"
#include "controls/uQCLBitmap.h"
#include "controls/uQCLImage.h"
#include "platform/rtl/ComponentStream.h"

namespace {

class QCLImage : public ImageListFixture {
protected:
    void SetUp() override {
        ImageListFixture::SetUp();
        InitializeQCLImage();
    }
    void TearDown() override {
        FinalizeQCLImage();
        ImageListFixture::TearDown();
    }
};

// PNG bytes of a 4 x 2 picture: the left half opaque blue, the right half red at half alpha.
TBytes PngBytes(bool withAlpha) {
    TBitmap b(4, 2);
    b.SetAlphaFormat(withAlpha ? afDefined : afIgnored);
    // Pixels are 0xAARRGGBB. Columns 0 and 1 get 0xFF0000FF; columns 2 and 3 get 0x80FF0000, red
    // with alpha 128 of 255, or the opaque 0xFFFF0000 when no alpha is wanted.
    for (Integer y = 0; y < 2; ++y)
        for (Integer x = 0; x < 4; ++x) b.ScanLine(y)[x] = x < 2 ? 0xFF0000FFu : (withAlpha ? 0x80FF0000u : 0xFFFF0000u);
    TPngImage png;
    png.Assign(&b);
    TBytesStream s;
    png.SaveToStream(&s);
    return s.Bytes();
}

TEST_F(QCLImage, LoadsBitmapAndPngResources) {
    RegisterDataResource(HInstance(), RT_RCDATA, u"TestPicturePng", PngBytes(true));
    RegisterBitmapResource(HInstance(), u"TestPictureBmp", [](TBitmap* b) {
        b->SetSize(3, 5);
        b->Canvas()->SetPixel(1, 1, clLime);
    });
    TQCLImage image;
    // The resource was registered as TestPicturePng, so this also shows that neither the name nor
    // the extension is matched by case.
    image.LoadFromResourceName(HInstance(), u"testpicturepng", u"png");
    ASSERT_NE(image.Picture()->Graphic(), nullptr);
    EXPECT_EQ(image.Picture()->Graphic()->ClassName(), u"TPNGImage");
    EXPECT_EQ(image.Picture()->Width(), 4);
    image.LoadFromResourceName(HInstance(), u"TestPictureBmp", u"Bmp");
    EXPECT_EQ(image.Picture()->Graphic()->ClassName(), u"TBitmap");
    EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixel(1, 1), clLime);
    try {
        // The resource exists, so it is the extension that is refused. The exception is caught by
        // hand because its text must repeat the name and the extension exactly as they were
        // passed.
        image.LoadFromResourceName(HInstance(), u"TestPicturePng", u"gif");
        FAIL();
    } catch (const EQCLImage& e) {
        EXPECT_EQ(e.Message(), u"Neznáma prípona súboru (TestPicturePng gif)");
    }
    EXPECT_THROW(image.LoadFromResourceName(HInstance(), u"NoSuchPicture", u"PNG"), EResNotFound);
    EXPECT_THROW(image.LoadFromResourceName(HInstance(), u"NoSuchPicture", u"BMP"), EResNotFound);
    UnregisterResource(HInstance(), RT_RCDATA, u"TestPicturePng");
    UnregisterResource(HInstance(), u"", u"TestPictureBmp");
}

// A bitmap resource that is not there leaves the picture shown before.
TEST_F(QCLImage, AMissingBitmapResourceKeepsThePicture) {
    RegisterDataResource(HInstance(), RT_RCDATA, u"TestKeptPng", PngBytes(true));
    TQCLImage image;
    image.LoadFromResourceName(HInstance(), u"TestKeptPng", u"PNG");
    EXPECT_THROW(image.LoadFromResourceName(HInstance(), u"NoSuchPicture", u"BMP"), EResNotFound);
    ASSERT_NE(image.Picture()->Graphic(), nullptr);
    EXPECT_EQ(image.Picture()->Graphic()->ClassName(), u"TPNGImage");
    EXPECT_EQ(image.Picture()->Width(), 4);
    EXPECT_EQ(image.Picture()->Height(), 2);
    UnregisterResource(HInstance(), RT_RCDATA, u"TestKeptPng");
}

TEST_F(QCLImage, FollowsTheNamedListWhenTheIndexIsSet) {
    TQCLImage image;
    image.SetImageListName(u"ToolbarImages");
    // Naming the list loads nothing yet: the control keeps its initial width of 105 until an index
    // is set.
    EXPECT_EQ(image.Width(), 105);
    image.SetImageIndex(0);
    // The loaded picture sets the control's size, 105 to 16, although AutoSize was not turned on.
    EXPECT_EQ(image.Width(), 16);
    EXPECT_EQ(image.Height(), 16);
    EXPECT_EQ(image.ImageIndex(), 0);

    image.SetImageIndex(3);
    // the same index again loads nothing: a mark made meanwhile stays
    image.Picture()->Bitmap()->Canvas()->SetPixel(0, 0, clRed);
    image.SetImageIndex(3);
    EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixel(0, 0), clRed);
    // A negative index is ignored altogether: the index stays 3 and the marked pixel proves that
    // the picture was not reloaded.
    image.SetImageIndex(-1);
    EXPECT_EQ(image.ImageIndex(), 3);
    EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixel(0, 0), clRed);

    // with AutoSize the picture's size comes through the picture
    TQCLImage sized;
    sized.SetAutoSize(true);
    sized.SetImageListName(u"MessageBoxTypeImages");
    sized.SetImageIndex(1);
    EXPECT_EQ(sized.Width(), 32);

    TQCLImage unknown;
    unknown.SetImageListName(u"NoSuchList");
    // The setter accepts any list name; an unknown one is reported only when an index makes the
    // control look it up.
    EXPECT_THROW(unknown.SetImageIndex(0), EImageListACe);

    // without the service the picture stays as it was
    SetStyleContext(nullptr);
    TQCLImage alone;
    alone.SetImageListName(u"ToolbarImages");
    alone.SetImageIndex(2);
    // Unlike an unknown list name, a missing service raises nothing. The picture was empty before,
    // so its width is still 0.
    EXPECT_EQ(alone.Picture()->Width(), 0);
}

// Without the image lists an index set on a named list leaves a picture of another kind and the size alone.
TEST_F(QCLImage, WithoutTheImageListsAPngStaysShown) {
    RegisterDataResource(HInstance(), RT_RCDATA, u"TestStayingPng", PngBytes(true));
    SetStyleContext(nullptr);
    TQCLImage image;
    // 30 x 20 differs from the PNG's 4 x 2 and from the toolbar images' 16 x 16, so a resize by
    // either would be noticed.
    image.SetBounds(0, 0, 30, 20);
    image.LoadFromResourceName(HInstance(), u"TestStayingPng", u"PNG");
    image.SetImageListName(u"ToolbarImages");
    image.SetImageIndex(2);
    // The index is remembered even though no image could be loaded for it.
    EXPECT_EQ(image.ImageIndex(), 2);
    ASSERT_NE(image.Picture()->Graphic(), nullptr);
    EXPECT_EQ(image.Picture()->Graphic()->ClassName(), u"TPNGImage");
    EXPECT_EQ(image.Width(), 30);
    EXPECT_EQ(image.Height(), 20);
    UnregisterResource(HInstance(), RT_RCDATA, u"TestStayingPng");
}

// A plain byte search is enough here, because a component stream holds its property names as
// readable characters.
bool Contains(const TBytes& data, const std::string& text) {
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

TEST_F(QCLImage, PictureFromAListIsNotStored) {
    TQCLImage image;
    image.SetName(u"Image1");
    // A picture of the control's own, with no index set, has to be written to the stream or it
    // would be lost.
    image.Picture()->Bitmap()->SetSize(2, 2);
    image.SetImageListName(u"ToolbarImages");
    TBytesStream a;
    WriteComponentToStream(&a, &image);
    EXPECT_TRUE(Contains(a.Bytes(), "Picture.Data"));
    // From here the picture can be fetched again by list name and index, so the stream carries
    // those two instead of the pixels.
    image.SetImageIndex(4);
    TBytesStream b;
    WriteComponentToStream(&b, &image);
    EXPECT_FALSE(Contains(b.Bytes(), "Picture.Data"));
    EXPECT_TRUE(Contains(b.Bytes(), "ImageIndex"));

    // read back, the list name comes before the index, so the picture is there again
    b.SetPosition(0);
    TQCLImage back;
    ReadComponentFromStream(&b, &back);
    EXPECT_EQ(back.ImageListName(), u"ToolbarImages");
    EXPECT_EQ(back.ImageIndex(), 4);
    // The stream held no picture data, so a width of 16 can only come from loading image 4 again
    // while reading.
    EXPECT_EQ(back.Picture()->Width(), 16);
}

// Half-transparent red is blended with white: red stays 255, green and blue become 255 * (255 -
// 128) / 255 = 127, which is the 0x7F in the table. Without alpha the result is a 24-bit bitmap
// with pure red.
TEST_F(QCLImage, PngWithAlphaBecomesABitmapOverWhite) {
    struct Case {
        bool Alpha;
        TPixelFormat Format;
        TAlphaFormat AlphaFormat;
        TColor Right; // the right half in the bitmap
    } cases[] = {
        {true, pf32bit, afDefined, RGB(0xFF, 0x7F, 0x7F)},
        {false, pf24bit, afIgnored, clRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alpha);
        TPNGImage png;
        TBytesStream s(PngBytes(c.Alpha));
        png.LoadFromStream(&s);
        EXPECT_TRUE(png.Header());
        EXPECT_EQ(png.TransparencyMode(), c.Alpha ? ptmPartial : ptmNone);
        TBitmap b;
        b.Assign(&png);
        EXPECT_EQ(b.Width(), 4);
        EXPECT_EQ(b.PixelFormat(), c.Format);
        EXPECT_EQ(b.AlphaFormat(), c.AlphaFormat);
        EXPECT_EQ(b.PixelValue(0, 0) & 0xFFFFFFu, 0x0000FFu);
        // PixelValue has red in bits 16 to 23, while TColor has it in the lowest byte, so the
        // channels are taken apart and put together again through RGB.
        const uint32_t p = b.PixelValue(3, 1);
        const TColor right = RGB(Byte(p >> 16), Byte(p >> 8), Byte(p));
        // A difference of 2 per channel leaves room for rounding in the blend.
        EXPECT_NEAR(GetRValue(right), GetRValue(c.Right), 2);
        EXPECT_NEAR(GetGValue(right), GetGValue(c.Right), 2);
        EXPECT_NEAR(GetBValue(right), GetBValue(c.Right), 2);
    }
}

TEST_F(QCLImage, PictureTakesCopiesOfAnyGraphic) {
    TPicture picture;
    TQxBitmap bitmap;
    bitmap.SetSize(3, 2);
    picture.SetGraphic(&bitmap);
    ASSERT_NE(picture.Graphic(), nullptr);
    // The copy is held as a plain TBitmap, not as the class that was passed in; the GIF below
    // keeps its own class.
    EXPECT_EQ(picture.Graphic()->ClassName(), u"TBitmap");
    EXPECT_EQ(picture.Width(), 3);
    TGIFImage gif;
    TBytesStream s(TBytes{'G', 'I', 'F', '8', '7', 'a', 4, 0, 9, 0, 0, 0, 0, 0x3B});
    gif.LoadFromStream(&s);
    picture.SetGraphic(&gif);
    EXPECT_EQ(picture.Graphic()->ClassName(), u"TGIFImage");
    EXPECT_EQ(picture.Height(), 9);
    picture.SetGraphic(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
}

TEST_F(QCLImage, PictureFormatsAreRegisteredByTheUnit) {
    EXPECT_EQ(TPicture::FileFormatDescription(u"png"), u"Portable Network Graphics");
    EXPECT_EQ(TPicture::FileFormatDescription(u"JPG"), u"jpeg file");
    // FileFormatClass returns a function that creates the graphic, and the caller owns what it
    // returns.
    std::unique_ptr<TGraphic> jpg(TPicture::FileFormatClass(u"jpg")());
    EXPECT_EQ(jpg->ClassName(), u"TQxGDIPPicture");
    // Finalizing withdraws the unit's own classes, so png falls back to the plain TPngImage.
    FinalizeQCLImage();
    std::unique_ptr<TGraphic> plain(TPicture::FileFormatClass(u"png")());
    EXPECT_EQ(plain->ClassName(), u"TPngImage");
    // Registered again, so that the FinalizeQCLImage in TearDown has its matching call.
    InitializeQCLImage();
}

} // namespace
