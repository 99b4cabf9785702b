/*
 * Checks the image list service, then the stored form of its lists and the conversion between
 * bitmaps and icons. The fixture's tests work through fImages, which finds lists by name, takes
 * over registered ones and reloads the built-in ones, and they compare pictures through Pixels.
 * The plain TEST cases do without fImages and build their own lists, resources and streams. Order
 * matters in two places: a colour variant shows only after a reload, and fImages is cleared before
 * DisposeTopAppContext ends the service.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ImageListFixture.h"
#include "controls/uControlsStartup.h"
#include "controls/uQCLBitmap.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"

namespace {

class ImageLists : public ImageListFixture {};

// Every built-in list has its size, its glyph count and as many images as its strip yields.
TEST_F(ImageLists, BuiltInListsHaveTheirGeometry) {
    // The other tests build on this number: 57 after a deletion, 59 after a registration. A new
    // built-in list changes all of them.
    ASSERT_EQ(BuiltInImageLists().size(), 58u);
    EXPECT_EQ(fImages->ImageListCount(), 58);
    for (const TQxBuiltInImageList& l : BuiltInImageLists()) {
        SCOPED_TRACE(ToUtf8(l.Name));
        TQCLImageList* list = fImages->GetImageList(l.Name);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Width(), l.Width);
        EXPECT_EQ(list->Height(), l.Height);
        EXPECT_EQ(list->Count(), l.Images);
        EXPECT_EQ(fImages->GetGlyphCount(l.Name), l.GlyphCount);
        // the mask colour is keyed out: the corner of the first image is see-through or drawn, never fuchsia
        const std::vector<uint32_t> px = Pixels(list, 0);
        // Only drawn pixels count. A fully transparent one may hold any colour value, but a
        // visible fuchsia one would mean that the key was missed.
        for (uint32_t p : px)
            if ((p >> 24) != 0) {
                ASSERT_NE(p & 0xFFFFFFu, 0xFF00FFu);
            }
    }
}

TEST_F(ImageLists, LookupByName) {
    // Blanks and tabs around a name are dropped and case is ignored. A name that is not found
    // gives null rather than an exception.
    struct Case {
        const char16_t* Name;
        const char16_t* Expected; // nullptr: not found
    } cases[] = {
        {u"  toolbarimages \t", u"ToolbarImages"},
        {u"MULTIGRIDINPLACEEDITORSTYLEIMAGES", u"MultigridInplaceEditorStyleImages"},
        {u"NoSuchList", nullptr},
    };
    for (const Case& c : cases) {
        TQCLImageList* list = fImages->GetImageList(c.Name);
        if (!c.Expected) {
            EXPECT_EQ(list, nullptr);
            EXPECT_FALSE(fImages->ImageListExists(c.Name));
        } else {
            EXPECT_EQ(list, fImages->GetImageList(c.Expected));
        }
    }
    // A name of blanks only is empty after trimming and fails an assertion, unlike an unknown
    // name.
    EXPECT_THROW(fImages->GetImageList(u"   "), EAssertionFailed);
    // An unknown list counts as one glyph per image, not zero.
    EXPECT_EQ(fImages->GetGlyphCount(u"NoSuchList"), 1);
    EXPECT_EQ(fImages->GetGlyphCount(u"ButtonImages"), 2);
    EXPECT_EQ(fImages->GetGlyphCount(u"SearchImages2020"), 4);
}

TEST_F(ImageLists, DeletedListComesBackWithAReload) {
    fImages->DeleteImageList(u"buttonimages");
    EXPECT_EQ(fImages->ImageListCount(), 57);
    EXPECT_EQ(fImages->GetImageList(u"ButtonImages"), nullptr);
    // Deleting an unknown name is silently ignored, so the count stays at 57.
    fImages->DeleteImageList(u"NoSuchList");
    EXPECT_EQ(fImages->ImageListCount(), 57);
    fImages->ReLoadComponentImages();
    EXPECT_EQ(fImages->ImageListCount(), 58);
    ASSERT_NE(fImages->GetImageList(u"ButtonImages"), nullptr);
    EXPECT_EQ(fImages->GetImageList(u"ButtonImages")->Count(), 30);
}

TEST_F(ImageLists, ColourVariantTakesEffectAtTheReload) {
    TQCLImageList* grid = fImages->GetImageList(u"GridIndicators");
    TQCLImageList* toolbar = fImages->GetImageList(u"ToolbarImages");
    const auto plainGrid = Pixels(grid, 0);
    const auto plainToolbar = Pixels(toolbar, 3);
    // Choosing a variant only records it; the lists keep their pictures until the next reload.
    fImages->SetColorForZCL(1);
    EXPECT_EQ(Pixels(grid, 0), plainGrid);
    fImages->ReLoadComponentImages();
    // the same list objects, holders see the new pictures
    EXPECT_EQ(fImages->GetImageList(u"GridIndicators"), grid);
    EXPECT_EQ(grid->Count(), 14);
    EXPECT_NE(Pixels(grid, 0), plainGrid);
    // Not every list has a picture of its own for the variant: this one is reloaded too and looks
    // the same.
    EXPECT_EQ(Pixels(toolbar, 3), plainToolbar);
    EXPECT_EQ(toolbar->Count(), 45);
    fImages->SetColorForZCL(0);
    fImages->ReLoadComponentImages();
    EXPECT_EQ(Pixels(grid, 0), plainGrid);
}

// Reports its own destruction through a flag of the test. The flag must outlive the list, so it
// may be read after the service has freed it.
class TWatchedImageList : public TQCLImageList {
public:
    TWatchedImageList(Integer w, Integer h, bool* freed) : TQCLImageList(w, h), fFreed(freed) {}
    ~TWatchedImageList() override { *fFreed = true; }

private:
    bool* fFreed;
};

TEST_F(ImageLists, HandedOverListsBelongToTheService) {
    bool freed = false;
    auto* mine = new TWatchedImageList(12, 10, &freed);
    fImages->RegisterImageList(u"MyList", mine, 3, clFuchsia);
    EXPECT_EQ(fImages->GetImageList(u"mylist"), mine);
    EXPECT_EQ(fImages->GetGlyphCount(u"MyList"), 3);
    // a reload leaves handed-over lists alone
    fImages->ReLoadComponentImages();
    EXPECT_EQ(fImages->GetImageList(u"MyList"), mine);
    // The 58 built-in lists and this one.
    EXPECT_EQ(fImages->ImageListCount(), 59);

    TQCLImageList* own = fImages->GetImageList(u"ComponentImages");
    auto* other = new TQCLImageList(16, 16);
    try {
        // The name differs from the built-in one only in case and still counts as taken. The
        // message repeats the name as it was passed, not as it was first registered.
        fImages->RegisterImageList(u"componentimages", other, 1, clFuchsia);
        FAIL() << "registered twice";
    } catch (const EImageListDescriptorAlreadyExists& e) {
        EXPECT_EQ(e.Message(), u"Pokus o druhou registraci ImageListu s názvem componentimages");
    }
    // A refused registration does not take ownership, so the caller still has to free the list.
    delete other;
    EXPECT_EQ(fImages->GetImageList(u"ComponentImages"), own);
    TQCLImageList unnamed;
    // A list on the stack is fine here only because the empty name is refused before ownership
    // passes.
    EXPECT_THROW(fImages->RegisterImageList(u"", &unnamed, 1, clFuchsia), EAssertionFailed);
    EXPECT_THROW(fImages->RegisterImageList(u"Nil", nullptr, 1, clFuchsia), EAssertionFailed);

    // The fixture lets go of the service before the context is disposed of, so it keeps no stale
    // pointer. The flag can be checked only after that.
    fImages = nullptr;
    DisposeTopAppContext();
    EXPECT_TRUE(freed);
}

// A list handed over under the name of a deleted built-in list keeps its pictures through a reload (it has
// no resource to load from), and the reload still reaches the built-in lists after it.
TEST_F(ImageLists, AReloadLeavesAHandedOverListUnderABuiltInName) {
    // Frees the name first; otherwise the registration below would fail as a duplicate.
    fImages->DeleteImageList(u"ButtonImages");
    auto* mine = new TQCLImageList(40, 20);
    TBitmap picture;
    picture.SetSize(40, 20);
    picture.Canvas()->SetPixel(1, 1, clRed);
    // The picture is exactly one image in size, so the list holds a single image, as is checked
    // after the reload.
    mine->AddMasked(&picture, clFuchsia);
    fImages->RegisterImageList(u"ButtonImages", mine, 2, clFuchsia);
    const auto before = Pixels(mine, 0);
    TQCLImageList* grid = fImages->GetImageList(u"GridIndicators");
    const auto plainGrid = Pixels(grid, 0);
    fImages->SetColorForZCL(1);
    EXPECT_NO_THROW(fImages->ReLoadComponentImages());
    EXPECT_EQ(fImages->GetImageList(u"ButtonImages"), mine);
    ASSERT_EQ(mine->Count(), 1);
    EXPECT_EQ(Pixels(mine, 0), before);
    EXPECT_EQ(fImages->GetGlyphCount(u"ButtonImages"), 2);
    EXPECT_NE(Pixels(grid, 0), plainGrid);
    // One list deleted and one registered: 58 - 1 + 1 = 58.
    EXPECT_EQ(fImages->ImageListCount(), 58);
}

// A list the service already holds cannot be handed over again under another name: two owners would
// free it twice.
TEST_F(ImageLists, AListTheServiceHoldsIsNotHandedOverAgain) {
    TQCLImageList* own = fImages->GetImageList(u"ComponentImages");
    // The name is new, so it is the list object itself that is recognised as already held. This
    // applies to built-in lists and to registered ones.
    EXPECT_THROW(fImages->RegisterImageList(u"Copy", own, 1, clFuchsia), EAssertionFailed);
    EXPECT_FALSE(fImages->ImageListExists(u"Copy"));
    auto* mine = new TQCLImageList(8, 8);
    fImages->RegisterImageList(u"Mine", mine, 1, clFuchsia);
    EXPECT_THROW(fImages->RegisterImageList(u"MineAgain", mine, 1, clFuchsia), EAssertionFailed);
    // Only the first registration of this list counts: 58 + 1 = 59.
    EXPECT_EQ(fImages->ImageListCount(), 59);
    fImages = nullptr;
    DisposeTopAppContext(); // each list is freed once
}

TEST_F(ImageLists, FillImageListWithImages) {
    TQCLImageList target(16, 16);
    // Images are appended in the order given, and an index may repeat: {5, 0, 5} gives three
    // images, the first and third alike.
    fImages->FillImageListWithImages(&target, u"ComponentImages", {5, 0, 5});
    TQCLImageList* source = fImages->GetImageList(u"ComponentImages");
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(Pixels(&target, 0), Pixels(source, 5));
    EXPECT_EQ(Pixels(&target, 1), Pixels(source, 0));
    EXPECT_EQ(Pixels(&target, 2), Pixels(source, 5));
    // Makes sure that images 5 and 0 differ at all; otherwise the three comparisons above would
    // not show the order.
    EXPECT_NE(Pixels(&target, 0), Pixels(&target, 1));

    // an unknown list or an index outside it fails before the target is touched
    try {
        fImages->FillImageListWithImages(&target, u"NoSuchList", {1});
        FAIL() << "filled from a missing list";
    } catch (const EImageListACe& e) {
        EXPECT_EQ(e.Message(), u"ImageList s menom 'NoSuchList' neexistuje");
    }
    EXPECT_EQ(target.Count(), 3);
    // Index 1 is valid and 42 is not, yet the count stays at 3. All indexes are checked before the
    // first image is added.
    EXPECT_THROW(fImages->FillImageListWithImages(&target, u"ComponentImages", {1, 42}), EInvalidOperation);
    EXPECT_EQ(target.Count(), 3);
    EXPECT_EQ(Pixels(&target, 1), Pixels(source, 0));
}

// The record navigator's buttons show only their images: each arrow points the way it moves (its drawn
// pixels lean away from the tip), the first and last have a bar at the end they reach, and find differs.
TEST_F(ImageLists, TheNavigatorsArrowsPointWhereTheyMove) {
    TQCLImageList* list = fImages->GetImageList(u"DBNavigatorImages2020");
    ASSERT_NE(list, nullptr);
    // An image holds its states side by side, each as wide as the list is high, so measuring stops
    // at this width.
    const Integer size = list->Height(); // the normal state is the first square of the image
    struct TShape {
        double Horizontal, Vertical; // where the drawn pixels lie against the middle of their box, -1 to 1
        Integer Count;
        std::vector<bool> Drawn;
        Integer LeftEdge = 0, RightEdge = 0; // drawn pixels in the leftmost and the rightmost drawn column
    };
    const auto shape = [&](Integer AIndex) {
        const std::vector<uint32_t> px = Pixels(list, AIndex);
        const Integer width = list->Width();
        TShape s{0, 0, 0, std::vector<bool>(size_t(size * size)), 0, 0};
        // The box starts inside out, so that the first drawn pixel sets all four edges.
        Integer left = size, right = -1, top = size, bottom = -1;
        double sx = 0, sy = 0;
        for (Integer y = 0; y < size; ++y)
            for (Integer x = 0; x < size; ++x)
                if ((px[size_t(y * width + x)] >> 24) != 0) {
                    s.Drawn[size_t(y * size + x)] = true;
                    ++s.Count;
                    sx += x;
                    sy += y;
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
                }
        // Without a drawn pixel, left is still size and right still -1, and both would index
        // outside the vector; the count keeps the loop from running.
        for (Integer y = 0; y < size && s.Count; ++y) {
            s.LeftEdge += s.Drawn[size_t(y * size + left)];
            s.RightEdge += s.Drawn[size_t(y * size + right)];
        }
        if (s.Count) {
            // The mean column is set against the middle of the box and scaled to half its width. A
            // solid triangle with its tip at the left has its mean two thirds across: (2/3 - 1/2)
            // * 2 gives about 0.33. The max avoids dividing by zero when the box is one column
            // wide.
            s.Horizontal = (sx / s.Count - (left + right) / 2.0) / std::max(1, right - left) * 2;
            s.Vertical = (sy / s.Count - (top + bottom) / 2.0) / std::max(1, bottom - top) * 2;
        }
        return s;
    };
    // The order is that of the images in the list; the values are used directly as indexes.
    enum { prior, next, first, last, find, up, down };
    const TShape p = shape(prior), n = shape(next), f = shape(first), l = shape(last), s = shape(find), u = shape(up),
                 d = shape(down);
    // Enough pixels must be drawn for the lean to mean anything; an empty image would report 0 in
    // both directions.
    for (const TShape* arrow : {&p, &n, &f, &l, &s, &u, &d}) ASSERT_GT(arrow->Count, 10);
    // a triangle's pixels lie toward its base, away from its tip
    EXPECT_GT(p.Horizontal, 0.1);
    EXPECT_LT(n.Horizontal, -0.1);
    EXPECT_GT(u.Vertical, 0.1);
    EXPECT_LT(d.Vertical, -0.1);
    EXPECT_NEAR(p.Vertical, 0, 0.1);
    EXPECT_NEAR(u.Horizontal, 0, 0.1);
    // first and last: a bar where the arrow points, beyond its tip
    EXPECT_LE(p.LeftEdge, 3);
    EXPECT_LE(n.RightEdge, 3);
    // A tip has at most 3 pixels in its outermost column, while a bar fills at least half the
    // height, so the edge count tells the two apart.
    EXPECT_GE(f.LeftEdge, size / 2);
    EXPECT_GE(l.RightEdge, size / 2);
    EXPECT_GT(f.Count, p.Count);
    EXPECT_GT(l.Count, n.Count);
    // Find has no direction to measure, so its whole drawn mask is compared with the others.
    for (const TShape* other : {&p, &n, &f, &l, &u, &d}) EXPECT_NE(s.Drawn, other->Drawn);
}

TEST_F(ImageLists, GlyphsFromNamedLists) {
    TBitmap glyph(3, 3);
    glyph.Canvas()->SetPixel(1, 1, clRed);
    // outside the list: untouched
    for (Integer index : {-1, 45}) {
        LoadImageListGlyph(&glyph, u"ToolbarImages", index);
        EXPECT_EQ(glyph.Width(), 3);
        EXPECT_EQ(glyph.Canvas()->Pixel(1, 1), clRed);
    }
    try {
        // An unknown list is an error even though an index outside a known one is ignored.
        LoadImageListGlyph(&glyph, u"Nothing", 0);
        FAIL();
    } catch (const EImageListACe& e) {
        EXPECT_EQ(e.Message(), u"ImageList s menom 'Nothing' neexistuje");
    }
    LoadImageListGlyph(&glyph, u"ButtonImages", 3);
    // The glyph takes the whole image with both of its states, 2 * 20 pixels wide, not just the
    // first one.
    EXPECT_EQ(glyph.Width(), 40);
    EXPECT_EQ(glyph.Height(), 20);
    EXPECT_TRUE(glyph.Transparent());
    EXPECT_EQ(glyph.TransparentMode(), tmFixed);
    EXPECT_EQ(glyph.TransparentColor(), clFuchsia);
    // the see-through parts of the image are fuchsia in the glyph
    EXPECT_EQ(glyph.Canvas()->Pixel(0, 0), clFuchsia);

    // without the service nothing happens
    SetStyleContext(nullptr);
    TBitmap other(2, 2);
    // With the service present this name raises EImageListACe, as above. Here it does not, and the
    // bitmap keeps its size.
    LoadImageListGlyph(&other, u"Nothing", 0);
    EXPECT_EQ(other.Width(), 2);
}

TEST_F(ImageLists, LoadImageListBitmapIgnoresIndexesOutside) {
    TQCLImageList* list = fImages->GetImageList(u"ToolbarImages");
    TBitmap b(5, 4);
    b.Canvas()->SetPixel(2, 2, clBlue);
    LoadImageListBitmap(&b, nullptr, 0, clFuchsia);
    LoadImageListBitmap(&b, list, -1, clFuchsia);
    // Count is one past the last index. A null list, a negative index and this one all leave the
    // bitmap as it was.
    LoadImageListBitmap(&b, list, list->Count(), clFuchsia);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Canvas()->Pixel(2, 2), clBlue);
    LoadImageListBitmap(&b, list, 0, clLime);
    EXPECT_EQ(b.Width(), 16);
    // The key colour comes from the argument, not from the list.
    EXPECT_EQ(b.TransparentColor(), clLime);
}

// A description loads from the module it names; a resource that module lacks fails the load.
TEST(ImageListDescription, LoadsFromItsModule) {
    const HINST other = 77;
    // The strip yields two images of 8 by 8. The blue pixel at column 9 falls in the second one,
    // at column 9 - 8 = 1, which is where the icon is read below.
    RegisterBitmapResource(other, u"OtherStrip", [](TBitmap* b) {
        b->SetSize(16, 8);
        b->Canvas()->Brush()->SetColor(clFuchsia);
        b->Canvas()->FillRect(TRect(0, 0, 16, 8));
        b->Canvas()->SetPixel(9, 1, clBlue);
    });
    // The resource is found although its name is written in another case here.
    TQxImageListDescription d(u"Other", 1, 8, 8, u"otherstrip", clFuchsia, other);
    EXPECT_EQ(d.HInstance(), other);
    ASSERT_EQ(d.ImageList()->Count(), 2);
    TIcon icon;
    d.ImageList()->GetIcon(1, &icon);
    EXPECT_EQ(icon.Image()->ScanLine(1)[1], 0xFF0000FFu);
    // The fuchsia background was keyed out, so the corner has no alpha.
    EXPECT_EQ(icon.Image()->ScanLine(0)[0] >> 24, 0u);
    TQxImageListDescription own(u"Own", 1, 8, 8, u"OtherStrip", clFuchsia);
    EXPECT_EQ(own.HInstance(), HInstance());
    // Without a module the program's own is used, and it has no such strip. The constructor
    // succeeds; the failure comes when the list is first asked for.
    EXPECT_THROW(own.ImageList(), EResNotFound);
    // The registration would otherwise outlast this test.
    UnregisterResource(other, u"", u"OtherStrip");
}

// ---- the stored form of the component library's image list ----

TBytes Block(TCustomImageList* list, Integer prefix = 0) {
    TBytesStream s;
    for (Integer i = 0; i < prefix; ++i) {
        const uint8_t b = 0xAB;
        s.WriteBuffer(&b, 1);
    }
    list->WriteData(&s);
    return s.Bytes();
}

TEST(QCLImageList, WrittenAsThePlatformWritesItUnlessRead) {
    TQCLImageList mine(8, 8);
    TImageList plain(8, 8);
    TBitmap strip(16, 8);
    strip.Canvas()->Brush()->SetColor(clGreen);
    strip.Canvas()->FillRect(TRect(0, 0, 16, 8));
    mine.Add(&strip);
    plain.Add(&strip);
    EXPECT_EQ(Block(&mine), Block(&plain));
    // A list that was never read has nothing to put back, so its output is the platform's, byte
    // for byte.
    EXPECT_TRUE(mine.VariablePiece().empty());
}

// The three bytes are kept at their offset in the block, wherever the block sits in the stream.
TEST(QCLImageList, KeepsItsThreeBytesAtTheirOffsetInTheBlock) {
    TImageList source(8, 8);
    TBitmap strip(24, 8);
    source.Add(&strip);
    TBytes block = Block(&source);
    // Bytes 6 to 8 of the block are the ones the list remembers; these values make them
    // recognisable.
    block[6] = 0x10;
    block[7] = 0x00;
    block[8] = 0x04;
    // With a prefix of 5 the three bytes stand at 11 to 13 in the stream. Offsets counted from the
    // start of the stream would pass with 0 and fail here.
    for (Integer prefix : {0, 5}) {
        SCOPED_TRACE(prefix);
        TBytes data(size_t(prefix), 0xCD);
        data.insert(data.end(), block.begin(), block.end());
        TBytesStream in(data);
        in.SetPosition(prefix);
        TQCLImageList list;
        list.ReadData(&in);
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(list.VariablePiece(), (TBytes{0x10, 0x00, 0x04}));

        TBytesStream out;
        for (Integer i = 0; i < prefix; ++i) {
            const uint8_t b = 0xEE;
            out.WriteBuffer(&b, 1);
        }
        list.WriteData(&out);
        const TBytes written = out.Bytes();
        // After the three bytes have been put in place, the position must be back at the end, or
        // whatever is written next would overwrite the block.
        EXPECT_EQ(out.Position(), out.Size());
        ASSERT_EQ(written.size(), block.size() + size_t(prefix));
        // The filler is still 0xEE, so putting the bytes back did not reach outside the block.
        for (Integer i = 0; i < prefix; ++i) EXPECT_EQ(written[size_t(i)], 0xEE);
        EXPECT_EQ(TBytes(written.begin() + prefix, written.end()), block);
    }
}

TEST(QCLImageList, ShortBlocksRememberNothing) {
    // Too short to hold an image list, though long enough to contain bytes 6 to 8.
    TBytes shortBlock(18, 0);
    TBytesStream in(shortBlock);
    TQCLImageList list;
    EXPECT_THROW(list.ReadData(&in), EReadError);
    // The bytes are kept only after a successful read, and the failed one leaves the stream where
    // it started.
    EXPECT_TRUE(list.VariablePiece().empty());
    EXPECT_EQ(in.Position(), 0);
}

TEST(QCLImageList, RoundTripsThroughAComponentStream) {
    TQCLImageList list;
    list.SetName(u"Images");
    list.SetSize(4, 4);
    TBitmap strip(8, 4);
    strip.Canvas()->Brush()->SetColor(clRed);
    // Only the first of the two images is red, so comparing the second one below would reveal
    // images in the wrong order.
    strip.Canvas()->FillRect(TRect(0, 0, 4, 4));
    list.Add(&strip);
    TBytesStream s;
    WriteComponentToStream(&s, &list);
    s.SetPosition(0);
    TQCLImageList back;
    ReadComponentFromStream(&s, &back);
    EXPECT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Width(), 4);
    // Reading fills the three bytes even when they came from a list that had none to keep.
    EXPECT_EQ(back.VariablePiece().size(), 3u);
    TIcon a, b;
    list.GetIcon(1, &a);
    back.GetIcon(1, &b);
    EXPECT_EQ(a.Image()->ScanLine(2)[2], b.Image()->ScanLine(2)[2]);
}

// A form file names the list by its class: the library's start-up makes the class known.
TEST(QCLImageList, AFormFileNamesItByItsClass) {
    // The reader creates components by class name, so the class must be registered before the form
    // is read.
    RegisterControlsClasses();
    TMemoryStream text;
    ObjectTextToBinary(u"object Form1: TForm\n  object Images: TQCLImageList\n    BkColor = clWhite\n"
                       u"    Height = 24\n    Width = 20\n  end\nend\n",
                       &text);
    // The conversion leaves the position at the end; reading has to begin at the start.
    text.SetPosition(0);
    TForm form;
    ReadComponentFromStream(&text, &form);
    auto* list = dynamic_cast<TQCLImageList*>(form.FindComponent(u"Images"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Width(), 20);
    EXPECT_EQ(list->Height(), 24);
    EXPECT_EQ(list->BkColor(), clWhite);
}

// ---- bitmaps and icons ----

TEST(QxBitmap, ConvertsToAndFromIcons) {
    TIcon icon;
    icon.SetSize(2, 2);
    icon.Image()->ScanLine(0)[0] = 0xFF112233u;
    TQxBitmap empty;
    // An empty bitmap leaves the icon as it was, both size and pixels.
    empty.ConvertToIcon(&icon);
    EXPECT_EQ(icon.Width(), 2);
    EXPECT_EQ(icon.Image()->ScanLine(0)[0], 0xFF112233u);

    TIcon big;
    big.SetSize(32, 32);
    // A half-transparent pixel: its alpha of 0x80 must survive both conversions, which is why the
    // bitmap between them has 32 bits.
    big.Image()->ScanLine(5)[7] = 0x80FF0000u;
    TBitmap bitmap;
    TQxBitmap::ConvertIconToBitmap(&big, &bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
    TIcon back;
    TQxBitmap::ConvertBitmapToIcon(&bitmap, &back);
    EXPECT_EQ(back.Width(), 32);
    EXPECT_EQ(back.Height(), 32);
    EXPECT_EQ(back.Image()->ScanLine(5)[7], 0x80FF0000u);

    // a transparent bitmap without alpha: its transparent colour is the icon's mask
    TBitmap keyed(2, 1);
    keyed.Canvas()->SetPixel(0, 0, clFuchsia);
    keyed.Canvas()->SetPixel(1, 0, clBlue);
    keyed.SetTransparent(true);
    keyed.SetTransparentMode(tmFixed);
    keyed.SetTransparentColor(clFuchsia);
    TIcon masked;
    TQxBitmap::ConvertBitmapToIcon(&keyed, &masked);
    EXPECT_EQ(masked.Image()->ScanLine(0)[0] >> 24, 0u);
    EXPECT_EQ(masked.Image()->ScanLine(0)[1], 0xFF0000FFu);

    TQxBitmap b;
    // Two kinds of failure: a null icon is a caller's error and trips an assertion, while an icon
    // without an image raises a system error.
    EXPECT_THROW(b.ConvertFromIcon(nullptr), EAssertionFailed);
    TIcon none;
    EXPECT_THROW(b.ConvertFromIcon(&none), EOSError);
}

// A picture of every strip, one row per list, for a person to look at.
TEST_F(ImageLists, PictureOfTheStrips) {
    Integer width = 0, height = 0;
    for (const TQxBuiltInImageList& l : BuiltInImageLists()) {
        // A row is at most 1400 wide. The drawing loop below stops before an image that would not
        // fit whole: with 16-pixel images that is after 87, at 1392.
        width = std::max(width, std::min(l.Width * l.Images, 1400));
        height += l.Height + 2;
    }
    TBitmap sheet(width, height);
    sheet.Canvas()->Brush()->SetColor(clWhite);
    sheet.Canvas()->FillRect(TRect(0, 0, width, height));
    Integer y = 0;
    for (const TQxBuiltInImageList& l : BuiltInImageLists()) {
        TQCLImageList* list = fImages->GetImageList(l.Name);
        for (Integer i = 0; i < list->Count() && (i + 1) * l.Width <= width; ++i)
            list->Draw(sheet.Canvas(), i * l.Width, y, i);
        // Must match the step used to add up the height above, or the last rows would fall outside
        // the sheet.
        y += l.Height + 2;
    }
    const auto file = TempDir() / "image_list_strips.png";
    sheet.SaveToPNGFile(FromUtf8(file.string()));
    // Only the file's existence is checked; judging the picture is left to the person looking.
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
