/*
 * Tests the image list from filling it to telling others of its changes. A strip bitmap is cut
 * into images of the list's size, which are then drawn, copied out, stored in a stream and read
 * back, with pixels compared along the way. Bad indexes, sizes and stream data are tried as well.
 * The last tests cover lifetimes: menus, action lists and change links hold on to a list, and
 * either side may go first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

namespace {

// A strip of 3 images of 4x4: red, green, blue, each with a fuchsia top-left pixel.
std::unique_ptr<TBitmap> Strip() {
    // The width of 12 holds three images of 4, and x / 4 picks the colour: x = 5 gives 1, green.
    // The corners are overwritten afterwards, so that a mask colour has one pixel to act on in
    // each image.
    auto bmp = std::make_unique<TBitmap>(12, 4);
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < 12; ++x) bmp->ScanLine(y)[x] = colours[x / 4];
    for (Integer i = 0; i < 3; ++i) bmp->ScanLine(0)[i * 4] = 0xFFFF00FFu;
    return bmp;
}

struct TCounter : TObject {
    int changes = 0;
    void Changed(TObject*) { ++changes; }
};

uint32_t Rgb(const TBitmap& b, Integer x, Integer y) {
    // Drops the alpha byte, so that a comparison looks at the colour alone.
    return b.PixelValue(x, y) & 0xFFFFFF;
}

TEST(ImageList, StripAddsImagesThatDrawOntoACanvas) {
    TImageList list(4, 4);
    TCounter c;
    list.OnChange = TNotifyEvent(&c, &TCounter::Changed);
    auto strip = Strip();
    // The result is the index of the first image added; the whole strip counts as one change, not
    // three.
    EXPECT_EQ(list.AddMasked(strip.get(), clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(c.changes, 1);

    TBitmap target(20, 10);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(TRect(0, 0, 20, 10));
    list.Draw(target.Canvas(), 5, 3, 1);
    // Drawn at (5, 3), the image covers x from 5 to 8 and y from 3 to 6, so this is its own pixel
    // (1, 1).
    EXPECT_EQ(Rgb(target, 6, 4), 0x00FF00u);     // inside image 1: green
    EXPECT_EQ(Rgb(target, 8, 6), 0x00FF00u);     // its bottom-right pixel
    EXPECT_EQ(Rgb(target, 5, 3), 0xFFFFFFu);     // the masked corner leaves the background
    EXPECT_EQ(Rgb(target, 9, 3), 0xFFFFFFu);     // right of the image
    EXPECT_EQ(Rgb(target, 6, 7), 0xFFFFFFu);     // below it
    list.Draw(target.Canvas(), 12, 3, 2, false); // disabled: grey
    const uint32_t grey = target.PixelValue(13, 4);
    // Equal red, green and blue make a grey, whatever its brightness.
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    list.Draw(target.Canvas(), 0, 0, 3); // outside the list: nothing
    list.Draw(target.Canvas(), 0, 0, -1);
    EXPECT_EQ(Rgb(target, 1, 1), 0xFFFFFFu);

    // unmasked, every pixel is drawn; alpha blends
    TImageList plain(4, 4);
    plain.Add(strip.get());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(c.changes, 2);
    TBitmap half(4, 4);
    half.SetAlphaFormat(afDefined);
    for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < 4; ++x) half.ScanLine(y)[x] = 0x80000000u; // black at half alpha
    // The strip already took indexes 0 to 2, so this image becomes index 3.
    plain.Add(&half);
    plain.Draw(target.Canvas(), 0, 0, 0);
    // Added without a mask colour, the fuchsia corner is drawn like other pixels.
    EXPECT_EQ(Rgb(target, 0, 0), 0xFF00FFu);
    plain.Draw(target.Canvas(), 0, 0, 3);
    // Image 0 left opaque red here. Black at alpha 0x80 keeps 127 of its 255; the tolerance of 1
    // leaves room for rounding.
    EXPECT_NEAR(static_cast<int>((target.PixelValue(2, 2) >> 16) & 0xFF), 0x7F, 1); // half black over red
    EXPECT_EQ(target.PixelValue(2, 2) & 0xFFFF, 0u);
}

TEST(ImageList, SizeMasksAndBitmapCopies) {
    TImageList list(4, 4);
    auto strip = Strip();
    TBitmap small(3, 4);
    EXPECT_EQ(list.Add(&small), -1); // too narrow for one image
    TBitmap mask(12, 4);             // white: transparent
    for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < 12; ++x) mask.ScanLine(y)[x] = x < 2 ? 0xFFFFFFFFu : 0xFF000000u;
    EXPECT_EQ(list.Add(strip.get(), &mask), 0);

    TBitmap out;
    out.SetSize(4, 4);
    // The black fill makes a masked pixel recognisable: GetBitmap leaves it as it was, and it
    // reads as 0.
    out.Canvas()->Brush()->SetColor(clBlack);
    out.Canvas()->FillRect(TRect(0, 0, 4, 4));
    EXPECT_TRUE(list.GetBitmap(0, &out));
    EXPECT_EQ(Rgb(out, 0, 2), 0u);        // masked
    EXPECT_EQ(Rgb(out, 2, 2), 0xFF0000u); // red
    EXPECT_FALSE(list.GetBitmap(3, &out));

    TIcon icon;
    EXPECT_TRUE(list.GetIcon(2, &icon));
    EXPECT_EQ(icon.Width(), 4);
    EXPECT_EQ(list.AddIcon(&icon), 3);
    EXPECT_EQ(list.Count(), 4);

    list.SetSize(8, 8); // a new size empties the list
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.SetWidth(0), EInvalidOperation);
    // The list is empty by now, so index 0 is out of range. Delete raises for that, whereas Draw
    // ignores a bad index.
    EXPECT_THROW(list.Delete(0), EInvalidOperation);
}

TEST(ImageList, StoredImagesRoundTripAndBadDataIsRefused) {
    TImageList list(4, 4);
    auto strip = Strip();
    list.AddMasked(strip.get(), clFuchsia);
    TMemoryStream stream;
    stream.WriteBuffer("pre", 3); // the data sit inside a larger stream
    list.WriteData(&stream);
    const Int64 end = stream.Position();
    // The 3 bytes in front, a header of 20, then three images of 16 pixels at 4 bytes each: 215 in
    // all.
    EXPECT_EQ(end, 3 + 20 + 3 * 16 * 4);

    // Starts with another image size on purpose: ReadData has to take over the size found in the
    // data.
    TImageList copy(16, 16);
    stream.SetPosition(3);
    copy.ReadData(&stream);
    EXPECT_EQ(stream.Position(), end);
    EXPECT_EQ(copy.Width(), 4);
    EXPECT_EQ(copy.Count(), 3);
    TBitmap a(4, 4), b(4, 4);
    list.GetBitmap(2, &a);
    copy.GetBitmap(2, &b);
    for (Integer y = 0; y < 4; ++y)
        for (Integer x = 0; x < 4; ++x) EXPECT_EQ(a.PixelValue(x, y), b.PixelValue(x, y));

    // a truncated block, a wrong header, an absurd size: refused, the list unchanged
    struct TBad {
        // Counted from the start of the stream, with the 3 bytes in front. So 18 leaves 15 bytes,
        // less than the header, and 60 leaves the header and 37 bytes of pixels. 23 + 192 is the
        // full length, where only the patched bytes are wrong.
        size_t keep;
        size_t patchAt;
        uint8_t value;
    } bad[] = {{18, 0, 0}, {60, 0, 0}, {23 + 192, 3, 'X'}, {23 + 192, 13, 0xFF}};
    for (const TBad& c : bad) {
        TMemoryStream s;
        TBytes bytes(static_cast<size_t>(end));
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), end);
        // An offset of 0 stands for no patch; it lies in front of the block and is never needed as
        // a real one.
        if (c.patchAt) {
            bytes[c.patchAt] = c.value;
            bytes[c.patchAt + 1] = c.value; // 13/14: width 0xFFFF
        }
        s.WriteBuffer(bytes.data() + 3, static_cast<Int64>(std::min(c.keep, bytes.size()) - 3));
        s.SetPosition(0);
        EXPECT_THROW(copy.ReadData(&s), EReadError) << c.keep;
        EXPECT_EQ(copy.Count(), 3);
    }
}

// A form file names the background colour as every colour property does.
TEST(ImageList, TheBackgroundColourReadsAColourName) {
    TMemoryStream stream;
    ObjectTextToBinary(u"object L: TImageList\n  BkColor = clWhite\nend\n", &stream);
    // Writing left the position at the end, and the reader starts from the current one.
    stream.SetPosition(0);
    TImageList list(16, 16);
    ReadComponentFromStream(&stream, &list);
    EXPECT_EQ(list.BkColor(), clWhite);
}

TEST(ImageList, MenusAndActionListsLetGoOfAFreedList) {
    TComponent owner;
    auto* images = new TImageList(&owner);
    auto* menu = new TPopupMenu(&owner);
    auto* actions = new TActionList(&owner);
    menu->SetImages(images);
    actions->SetImages(images);
    EXPECT_EQ(menu->Images(), images);
    // The list goes before its owner, while the menu and the action list live on; both have to
    // drop their pointers by themselves.
    delete images;
    EXPECT_EQ(menu->Images(), nullptr);
    EXPECT_EQ(actions->Images(), nullptr);
}

} // namespace

TEST(ImageList, ChangeLinksAreToldOfEveryChangeAndOutliveEitherSide) {
    TImageList list(4, 4), other(4, 4);
    TCounter own, a, b;
    list.OnChange = TNotifyEvent(&own, &TCounter::Changed);
    TChangeLink la, lb;
    la.OnChange = TNotifyEvent(&a, &TCounter::Changed);
    lb.OnChange = TNotifyEvent(&b, &TCounter::Changed);
    list.RegisterChanges(&la);
    list.RegisterChanges(&lb);
    list.RegisterChanges(&lb);  // twice is once
    EXPECT_EQ(la.Sender(), &list);
    auto strip = Strip();
    list.AddMasked(strip.get(), clFuchsia);
    EXPECT_EQ(std::make_tuple(own.changes, a.changes, b.changes), std::make_tuple(1, 1, 1));
    // held back while updating, told once afterwards
    list.BeginUpdate();
    // The images behind a deleted one move up, so index 0 twice removes the first two and leaves
    // one.
    list.Delete(0);
    list.Delete(0);
    EXPECT_EQ(a.changes, 1);
    list.EndUpdate();
    EXPECT_EQ(std::make_tuple(own.changes, a.changes, b.changes), std::make_tuple(2, 2, 2));
    // a link registered elsewhere moves there
    other.RegisterChanges(&lb);
    EXPECT_EQ(lb.Sender(), &other);
    list.Clear();
    // Only the link still registered here hears the Clear; the moved one stays at 2.
    EXPECT_EQ(std::make_tuple(a.changes, b.changes), std::make_tuple(3, 2));
    other.SetSize(8, 8);
    EXPECT_EQ(b.changes, 3);
    list.UnRegisterChanges(&la);
    EXPECT_EQ(la.Sender(), nullptr);
    list.SetSize(6, 6);
    EXPECT_EQ(a.changes, 3);

    // A link freed first leaves the list; a list freed first leaves the link without a sender.
    auto doomed = std::make_unique<TImageList>(4, 4);
    {
        TChangeLink gone;
        doomed->RegisterChanges(&gone);
    }
    // The link has already been destroyed, so this change would call into a dead object if the
    // list still kept it.
    doomed->SetSize(5, 5);
    doomed->RegisterChanges(&la);
    doomed.reset();
    EXPECT_EQ(la.Sender(), nullptr);

    // A handler that unregisters a later link: that one is not told.
    struct TDropper : TObject {
        TImageList* List = nullptr;
        TChangeLink* Victim = nullptr;
        void Changed(TObject*) { List->UnRegisterChanges(Victim); }
    } dropper;
    dropper.List = &other;
    dropper.Victim = &lb;
    TChangeLink first;
    first.OnChange = TNotifyEvent(&dropper, &TDropper::Changed);
    // Taking the link out and registering it again puts it behind the dropper's. In the old order
    // it would be told before the dropper could remove it.
    other.UnRegisterChanges(&lb);
    other.RegisterChanges(&first);
    other.RegisterChanges(&lb);
    const int before = b.changes;
    // The dropper's handler changes the list of links while the notification is going through it,
    // so that loop has to cope with a link vanishing ahead of it.
    other.SetSize(9, 9);
    EXPECT_EQ(b.changes, before);
    EXPECT_EQ(lb.Sender(), nullptr);
}
