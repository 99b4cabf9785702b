#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "StyleFixture.h"
#include "platform/vcl/ExtCtrls.h"

namespace {

TSeStyleObject* Child(TSeStyleObject* parent, TSeAlign align, Integer w, Integer h, const String& name = String()) {
    auto* c = new TSeStyleObject(parent);
    if (!name.empty()) c->SetName(name);
    c->SetBoundsRect(Bounds(0, 0, w, h));
    c->SetAlign(align);
    return c;
}

} // namespace

using StyleObjects = StyleClasses;

TEST_F(StyleObjects, LayoutByAlignment) {
    TSeStyleObject root;
    TSeStyleObject* left = Child(&root, saLeft, 20, 5);
    TSeStyleObject* right = Child(&root, saRight, 30, 5);
    TSeStyleObject* client = Child(&root, saClient, 1, 1);
    TSeStyleObject* mostTop = Child(&root, saMostTop, 5, 10);
    root.SetBoundsRect(TRect(100, 50, 200, 90));
    EXPECT_EQ(mostTop->BoundsRect(), TRect(100, 50, 200, 60));
    // The left child starts below the most-top one.
    EXPECT_EQ(left->BoundsRect(), TRect(100, 60, 120, 90));
    EXPECT_EQ(right->BoundsRect(), TRect(170, 60, 200, 90));
    EXPECT_EQ(client->BoundsRect(), TRect(120, 60, 170, 90));
    // Corner alignments follow the parent's moves.
    TSeStyleObject* tl = Child(&root, saTopLeft, 4, 4);
    tl->SetBoundsRect(Bounds(101, 51, 4, 4));
    TSeStyleObject* tr = Child(&root, saTopRight, 4, 4);
    tr->SetBoundsRect(Bounds(190, 51, 4, 4));
    root.SetBoundsRect(TRect(105, 50, 215, 90)); // moved 5 right, its right side 15
    EXPECT_EQ(tl->BoundsRect(), Bounds(106, 51, 4, 4));
    EXPECT_EQ(tr->BoundsRect(), Bounds(205, 51, 4, 4));
    // Setting the same bounds runs no layout.
    client->SetBoundsRect(TRect(0, 0, 1, 1));
    root.SetBoundsRect(root.BoundsRect());
    EXPECT_EQ(client->BoundsRect(), TRect(0, 0, 1, 1));
    // Centre, and the whole area.
    TSeStyleObject box;
    box.SetBoundsRect(TRect(0, 0, 10, 10));
    TSeStyleObject* centre = Child(&box, saCenter, 4, 2);
    TSeStyleObject* all = Child(&box, saAll, 1, 1);
    box.SetBoundsRect(TRect(10, 10, 30, 30));
    EXPECT_EQ(centre->BoundsRect(), Bounds(18, 19, 4, 2));
    EXPECT_EQ(all->BoundsRect(), TRect(0, 0, 20, 20));
}

TEST_F(StyleObjects, BoundsFromADamagedFileStayWithinTheControlExtent) {
    struct Case {
        Integer Left, Top, Width, Height;
        TRect Expected;
    } cases[] = {
        {INT_MAX, 0, 10, 5, Bounds(cMaxControlExtent, 0, 10, 5)},
        {INT_MIN, INT_MAX, INT_MAX, INT_MAX,
         Bounds(-cMaxControlExtent, cMaxControlExtent, cMaxControlExtent, cMaxControlExtent)},
        {3, 4, -7, INT_MIN, Bounds(3, 4, 0, 0)},
    };
    for (const Case& c : cases) {
        TSeStyleObject o;
        Child(&o, saClient, 1, 1);
        Child(&o, saCenter, 2, 2);
        o.SetLeft(c.Left);
        o.SetTop(c.Top);
        o.SetWidth(c.Width);
        o.SetHeight(c.Height);
        EXPECT_EQ(o.BoundsRect(), c.Expected) << c.Left << "," << c.Top << "," << c.Width << "," << c.Height;
        EXPECT_EQ(o.GetObject(0)->BoundsRect(), c.Expected);
    }
    // A rectangle spanning the whole range.
    TSeStyleObject o;
    o.SetBoundsRect(TRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_EQ(o.BoundsRect(), Bounds(-cMaxControlExtent, -cMaxControlExtent, cMaxControlExtent, cMaxControlExtent));
    // Margins and a picture's rectangle near the limits: held, and the picture draws without overflowing.
    TseBitmapList bitmaps;
    bitmaps.Add(FramePicture(u"frame"));
    TSeBitmapObject pic;
    pic.Bitmap()->SetName(u"frame");
    pic.Bitmap()->SetLeft(INT_MAX - 1);
    pic.Bitmap()->SetRight(INT_MAX);
    pic.Bitmap()->SetBottom(INT_MAX);
    pic.SetMarginLeft(INT_MAX);
    pic.SetMarginTop(INT_MIN);
    pic.SetMarginRight(4);
    pic.SetMarginBottom(4);
    pic.SetTextMarginLeft(INT_MAX);
    pic.SetText(u"x");
    EXPECT_EQ(pic.Bitmap()->Rect(), TRect(cSeMaxExtent, 0, cSeMaxExtent, cSeMaxExtent));
    EXPECT_EQ(pic.MarginLeft(), cSeMaxExtent);
    EXPECT_EQ(pic.MarginTop(), -cSeMaxExtent);
    EXPECT_EQ(pic.TextMarginLeft(), cSeMaxExtent);
    pic.Bitmap()->SetLeft(cSeMaxExtent - 1);
    pic.SetBitmaps(&bitmaps);
    pic.AfterLoad();
    ASSERT_TRUE(pic.Bitmap()->Assigned());
    pic.SetBoundsRect(TRect(0, 0, 20, 20));
    TBitmap canvas(20, 20);
    pic.Draw(canvas.Canvas(), UnsetRect, 0);
    pic.Draw(canvas.Canvas(), UnsetRect, 192);
}

TEST_F(StyleObjects, LookupHitTestsRegionsAndResolutions) {
    TSeStyleObject root;
    root.SetName(u"Button");
    TSeStyleObject* a = Child(&root, saNone, 10, 10, u"Face");
    TSeStyleObject* b = Child(&root, saNone, 10, 10, u"Text");
    a->SetBoundsRect(Bounds(0, 0, 10, 10));
    b->SetBoundsRect(Bounds(5, 5, 10, 10));
    root.SetBoundsRect(Bounds(0, 0, 30, 30));
    EXPECT_EQ(root.FindObjectByName(u"TEXT"), b);
    EXPECT_EQ(root.FindObjectByName(u"nothing"), nullptr);
    // Overlapping children: the later one answers.
    EXPECT_EQ(root.FindObjectByPoint(Point(7, 7)), b);
    EXPECT_EQ(root.FindObjectByPoint(Point(20, 2)), &root);
    b->SetKind(skTranparent);
    EXPECT_EQ(root.FindObjectByPoint(Point(7, 7)), a);
    b->SetKind(skNone);
    // A masked parent's region is the union of its children's.
    b->SetBoundsRect(Bounds(20, 20, 5, 5));
    HRGN rgn = root.GetRegion();
    ASSERT_NE(rgn, nullptr);
    EXPECT_TRUE(PtInRegion(rgn, 2, 2));
    EXPECT_TRUE(PtInRegion(rgn, 22, 22));
    EXPECT_FALSE(PtInRegion(rgn, 15, 15));
    DeleteObject(rgn);
    // Resolution variants.
    TSeStyleObject* v = Child(&root, saNone, 1, 1, u"Face15x");
    EXPECT_EQ(v->ObjectDPI(), 144);
    EXPECT_EQ(v->BaseName(), u"Face");
    EXPECT_FALSE(a->DrawsAtDPI(144));
    EXPECT_TRUE(v->DrawsAtDPI(144));
    EXPECT_TRUE(a->DrawsAtDPI(96));
    EXPECT_FALSE(v->DrawsAtDPI(96));
    EXPECT_EQ(a->FindScaledVariant(144), v);
    EXPECT_EQ(a->FindScaledVariant(96), nullptr);
}

TEST_F(StyleObjects, RightToLeftTextFollowsTheLocaleAndTheParentControl) {
    struct TLocale {
        bool Old = SysLocaleMiddleEast();
        ~TLocale() { SetSysLocaleMiddleEast(Old); }
    } keep;
    struct Case {
        bool MiddleEast;
        TBiDiMode Mode;
        Cardinal Flags, Expected;
    } cases[] = {
        {false, bdRightToLeft, DT_LEFT, DT_LEFT},
        {true, bdLeftToRight, DT_LEFT, DT_LEFT},
        {true, bdRightToLeft, DT_LEFT, DT_RIGHT | DT_RTLREADING},
        {true, bdRightToLeft, DT_RIGHT, DT_LEFT | DT_RTLREADING},
        {true, bdRightToLeft, DT_CENTER, DT_CENTER | DT_RTLREADING},
        {true, bdRightToLeftNoAlign, DT_LEFT, DT_RIGHT},
        {true, bdRightToLeftReadingOnly, DT_RIGHT, DT_LEFT},
    };
    for (const Case& c : cases) {
        SetSysLocaleMiddleEast(c.MiddleEast);
        TSeStyleObject o;
        o.SetBiDiMode(c.Mode);
        EXPECT_EQ(o.BiDiTextFlags(c.Flags), c.Expected) << c.MiddleEast << " " << int(c.Mode) << " " << c.Flags;
    }
    // The right-hand text takes the mirrored alignment and then the parent control's own conversion: under a
    // right-to-left control it goes back to the left.
    auto firstInkedColumn = [](TControl* parent) {
        TSeStyleObject o;
        o.SetBoundsRect(TRect(0, 0, 120, 20));
        o.SetColor(cSeNoColor);
        o.SetRighTSext(u"Ab");
        o.SetParentControl(parent);
        TBitmap t(120, 20);
        t.Canvas()->Brush()->SetColor(clWhite);
        t.Canvas()->FillRect(TRect(0, 0, 120, 20));
        t.Canvas()->Font()->SetColor(clBlack);
        o.Draw(t.Canvas(), UnsetRect, 0);
        for (Integer x = 0; x < 120; ++x)
            for (Integer y = 0; y < 20; ++y)
                if (t.PixelValue(x, y) != 0xFFFFFFFFu) return x;
        return -1;
    };
    SetSysLocaleMiddleEast(true);
    TPanel control(nullptr);
    control.SetBiDiMode(bdLeftToRight);
    EXPECT_GT(firstInkedColumn(&control), 60);
    control.SetBiDiMode(bdRightToLeft);
    Integer x = firstInkedColumn(&control);
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 20);
}

TEST_F(StyleObjects, TextSeparatorShadowAndCopies) {
    TBitmap canvas(60, 20);
    canvas.Canvas()->Brush()->SetColor(clWhite);
    canvas.Canvas()->FillRect(TRect(0, 0, 60, 20));
    TSeStyleObject sep;
    sep.SetBoundsRect(TRect(0, 0, 60, 20));
    sep.SetColor(cSeNoColor);
    sep.SetText(u"-");
    sep.OwnFont()->SetColor(clBlue);
    sep.Draw(canvas.Canvas(), UnsetRect, 0);
    // A one-pixel line across the middle, three pixels in from the sides.
    Integer lineY = -1;
    for (Integer y = 0; y < 20; ++y)
        if (canvas.PixelValue(30, y) == Opaque(0x0000FF)) lineY = y;
    EXPECT_EQ(lineY, 9);
    EXPECT_EQ(canvas.PixelValue(2, lineY), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.PixelValue(3, lineY), Opaque(0x0000FF));

    // A disabled node draws its shadow and its text in grey.
    TBitmap t(80, 20);
    t.Canvas()->Brush()->SetColor(clWhite);
    t.Canvas()->FillRect(TRect(0, 0, 80, 20));
    TSeStyleObject text;
    text.SetBoundsRect(TRect(0, 0, 80, 20));
    text.SetColor(cSeNoColor);
    text.SetText(u"Text");
    text.SetTextEffect(teShadow);
    text.SetEnabled(false);
    text.OwnFont()->SetColor(clRed);
    text.Draw(t.Canvas(), UnsetRect, 0);
    int red = 0, grey = 0;
    for (Integer y = 0; y < 20; ++y)
        for (Integer x = 0; x < 80; ++x) {
            uint32_t p = t.PixelValue(x, y) & 0xFFFFFF;
            uint8_t r = p >> 16, g = (p >> 8) & 0xFF, bl = p & 0xFF;
            if (r > g + 40) ++red;
            else if (p != 0xFFFFFF && r == g && g == bl) ++grey;
        }
    EXPECT_EQ(red, 0);
    EXPECT_GT(grey, 10);

    // A copy takes the tree, not the state.
    TSeStyleObject root;
    root.SetName(u"Root");
    root.SetState(ssHot);
    root.SetColor(0x123456);
    Child(&root, saClient, 1, 1, u"Inner");
    std::unique_ptr<TSeStyleObject> copy(root.CreateCopy(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), u"Root");
    EXPECT_EQ(copy->Color(), 0x123456);
    EXPECT_EQ(copy->State(), ssNormal);
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->GetObject(0)->Name(), u"Inner");
}

// A node assigned from itself stays as it is; one assigned from a node above it in its own tree takes a copy of
// that node's children as they were (each copy joining the tree being copied used to be copied again, without end).
TEST_F(StyleObjects, ANodeAssignedFromItselfOrFromAboveItStopsAndCopiesTheTreeAsItWas) {
    // the names of a subtree, depth first, each with its depth
    auto tree = [](TSeStyleObject* node) {
        String out;
        std::function<void(TSeStyleObject*, int)> walk = [&](TSeStyleObject* n, int depth) {
            out += IntToStr(depth) + n->Name() + u" ";
            for (Integer i = 0; i < n->Count(); ++i) walk(n->GetObject(i), depth + 1);
        };
        walk(node, 0);
        return out;
    };
    const struct {
        const char* name;
        int target, source; // depths in Root > Inner > Deepest
        bool named;             // the two below the root have names
        const char16_t* after;  // the whole tree afterwards
    } cases[] = {
        {"the root from itself", 0, 0, true, u"0Root 1Inner 2Deepest "},
        {"the root from itself, unnamed below", 0, 0, false, u"0Root 1 2 "},
        {"a leaf from itself", 2, 2, true, u"0Root 1Inner 2Deepest "},
        {"a leaf from its parent", 2, 1, true, u"0Root 1Inner 2Inner 3Deepest "},
        {"a leaf from the root", 2, 0, true, u"0Root 1Inner 2Root 3Inner 4Deepest "},
        {"a leaf from the root, unnamed below", 2, 0, false, u"0Root 1 2Root 3 4 "},
        {"the middle from the root", 1, 0, true, u"0Root 1Root 2Deepest 2Inner 3Deepest "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSeStyleObject root;
        root.SetName(u"Root");
        TSeStyleObject* inner = Child(&root, saClient, 1, 1, c.named ? u"Inner" : u"");
        TSeStyleObject* deepest = Child(inner, saLeft, 2, 2, c.named ? u"Deepest" : u"");
        TSeStyleObject* nodes[] = {&root, inner, deepest};
        nodes[c.target]->Assign(nodes[c.source]);
        EXPECT_EQ(tree(&root), c.after);
    }
    // a child whose name one of the node's own children has is refused before the node changes
    TSeStyleObject target, source;
    target.SetName(u"Target");
    source.SetName(u"Source");
    Child(&target, saClient, 1, 1, u"x");
    Child(&source, saLeft, 2, 2, u"x");
    EXPECT_THROW(target.Assign(&source), EComponentError);
    EXPECT_EQ(tree(&target), u"0Target 1x ");
    // a text object keeps its fonts of each state
    TSeTextObject text;
    text.FontHot()->SetColor(clRed);
    text.Assign(&text);
    EXPECT_EQ(text.FontHot()->Color(), clRed);
}

TEST_F(StyleObjects, NinePartAndTiledBitmapObjects) {
    TseBitmapList bitmaps;
    bitmaps.Add(FramePicture(u"frame"));
    TSeBitmapObject obj;
    obj.Bitmap()->SetName(u"FRAME");
    obj.Bitmap()->SetRect(TRect(0, 0, 12, 12));
    obj.SetMarginLeft(4);
    obj.SetMarginTop(4);
    obj.SetMarginRight(4);
    obj.SetMarginBottom(4);
    obj.SetTileStyle(tsTile);
    obj.SetBitmaps(&bitmaps);
    obj.AfterLoad();
    ASSERT_TRUE(obj.Bitmap()->Assigned());
    obj.SetBoundsRect(TRect(10, 5, 50, 35));
    TBitmap target(60, 40);
    obj.Draw(target.Canvas(), UnsetRect, 0);
    // Corners unscaled, edges and centre stretched (never tiled).
    EXPECT_EQ(target.PixelValue(10, 5), Opaque(0x0000FF));
    EXPECT_EQ(target.PixelValue(13, 8), Opaque(0x0000FF));
    EXPECT_EQ(target.PixelValue(14, 8), Opaque(0xFF0000));
    EXPECT_EQ(target.PixelValue(46, 31), Opaque(0x0000FF));
    EXPECT_EQ(target.PixelValue(45, 31), Opaque(0xFF0000));
    EXPECT_EQ(target.PixelValue(30, 20), Opaque(0x00FF00));
    EXPECT_EQ(target.PixelValue(30, 6), Opaque(0xFF0000));
    EXPECT_EQ(target.PixelValue(9, 5), 0u);
    EXPECT_EQ(target.PixelValue(50, 20), 0u);
    if (const char* dir = std::getenv("KB_PICTURE_DIR")) target.SaveToPNGFile(FromUtf8(std::string(dir) + "/style-nine-part.png"));
    target.SaveToPNGFile(FromUtf8(::testing::TempDir() + "style-nine-part.png"));

    // Without margins the whole picture is tiled: its corner colour repeats every 12 pixels.
    obj.SetMarginLeft(0);
    obj.SetMarginTop(0);
    obj.SetMarginRight(0);
    obj.SetMarginBottom(0);
    obj.AfterLoad();
    TBitmap tiled(60, 40);
    obj.Draw(tiled.Canvas(), UnsetRect, 0);
    EXPECT_EQ(tiled.PixelValue(10, 5), Opaque(0x0000FF));
    EXPECT_EQ(tiled.PixelValue(22, 17), Opaque(0x0000FF));
    EXPECT_EQ(tiled.PixelValue(16, 11), Opaque(0x00FF00));
    // No colour and no margins: no picture, only text and children.
    obj.SetColor(cSeNoColor);
    TBitmap none(60, 40);
    obj.Draw(none.Canvas(), UnsetRect, 0);
    EXPECT_EQ(none.PixelValue(20, 20), 0u);
    // A link to a bitmap that the style lacks stays unassigned and draws nothing: no fill, no text, no child,
    // with or without margins.
    TSeBitmapObject missing;
    missing.Bitmap()->SetName(u"absent");
    missing.Bitmap()->SetRect(TRect(0, 0, 4, 4));
    missing.SetBitmaps(&bitmaps);
    missing.AfterLoad();
    EXPECT_FALSE(missing.Bitmap()->Assigned());
    missing.SetColor(0x00FF00);
    missing.SetText(u"Text");
    missing.SetBoundsRect(TRect(0, 0, 20, 20));
    for (Integer margin : {0, 2}) {
        missing.SetMarginLeft(margin);
        TBitmap blank(20, 20);
        missing.Draw(blank.Canvas(), UnsetRect, 0);
        for (Integer y = 0; y < 20; ++y)
            for (Integer x = 0; x < 20; ++x) ASSERT_EQ(blank.PixelValue(x, y), 0u) << margin << ": " << x << "," << y;
    }
}

TEST_F(StyleObjects, AShapedRegionLeavesTheChildrenWhereTheNodeIs) {
    // The region of a picture is drawn with the node moved to the origin; its children come back with it.
    TseBitmapList bitmaps;
    bitmaps.Add(FramePicture(u"frame"));
    TSeBitmapObject obj;
    obj.Bitmap()->SetName(u"frame");
    obj.Bitmap()->SetRect(TRect(0, 0, 12, 12));
    obj.SetBitmaps(&bitmaps);
    obj.AfterLoad();
    obj.SetDrawIfOwner(true);
    auto* client = Child(&obj, saClient, 1, 1);
    obj.SetBoundsRect(TRect(10, 10, 30, 30));
    HRGN rgn = obj.GetRegion();
    ASSERT_NE(rgn, nullptr);
    EXPECT_TRUE(PtInRegion(rgn, 15, 15));
    EXPECT_FALSE(PtInRegion(rgn, 5, 5));
    DeleteObject(rgn);
    EXPECT_EQ(obj.BoundsRect(), TRect(10, 10, 30, 30));
    EXPECT_EQ(client->BoundsRect(), TRect(10, 10, 30, 30));
    EXPECT_EQ(obj.FindObjectByPoint(Point(15, 15)), client);
}

TEST_F(StyleObjects, StatePicturesCaptionButtonsRollingAndDesignMarkers) {
    TseBitmapList bitmaps;
    bitmaps.Add(SolidBitmap(u"normal", 4, 4, Opaque(0x111111)));
    bitmaps.Add(SolidBitmap(u"hot", 4, 4, Opaque(0x222222)));
    TSeButtonObject button;
    button.Bitmap()->SetName(u"normal");
    button.Bitmap()->SetRect(TRect(0, 0, 4, 4));
    button.BitmapHot()->SetName(u"hot");
    button.BitmapHot()->SetRect(TRect(0, 0, 4, 4));
    button.SetBitmaps(&bitmaps);
    button.AfterLoad();
    button.SetBoundsRect(TRect(0, 0, 4, 4));
    TBitmap t(4, 4);
    button.SetState(ssFocused); // no focused picture: the normal one, not the hot one
    button.Draw(t.Canvas(), UnsetRect, 0);
    EXPECT_EQ(t.PixelValue(1, 1), Opaque(0x111111));
    button.SetState(ssHot);
    button.Draw(t.Canvas(), UnsetRect, 0);
    EXPECT_EQ(t.PixelValue(1, 1), Opaque(0x222222));

    TSeSystemButton restore;
    restore.SetAction(sbaRestore);
    restore.SetState(ssMaximized);
    restore.SetSysButtons(TSeWindowButtons{TSeWindowButtonClass::kwbMaxRestore});
    EXPECT_TRUE(restore.Visible());
    restore.SetSysButtons(TSeWindowButtons{TSeWindowButtonClass::kwbMinRestore});
    EXPECT_FALSE(restore.Visible());
    restore.SetState(ssNormal);
    restore.SetSysButtons(TSeWindowButtons{TSeWindowButtonClass::kwbMinRestore});
    EXPECT_TRUE(restore.Visible());
    EXPECT_EQ(restore.Kind(), skSysButton);

    TSeStyleObject owner;
    auto* panel = new TSeRollPanelObject(&owner);
    panel->SetRollKind(rkLeft);
    panel->SetRollValue(20);
    panel->SetBoundsRect(TRect(0, 0, 100, 10));
    panel->Roll();
    EXPECT_EQ(panel->BoundsRect(), TRect(80, 0, 100, 10));
    panel->Roll();
    EXPECT_EQ(panel->BoundsRect(), TRect(0, 0, 100, 10));
    // A rolling size from a damaged file is held within the extent.
    panel->SetRollValue(INT_MIN);
    EXPECT_EQ(panel->RollValue(), -cSeMaxExtent);
    panel->Roll(); // no overflow: a negative size is no size
    EXPECT_EQ(panel->Width(), 0);

    TSeLinkStyleObject link;
    link.SetBoundsRect(TRect(0, 0, 4, 4));
    auto* inner = new TSeStyleObject(&link);
    inner->SetBoundsRect(TRect(0, 0, 4, 4));
    inner->SetColor(0x00FF00);
    TBitmap l(4, 4);
    link.Draw(l.Canvas(), UnsetRect, 0);
    EXPECT_EQ(l.PixelValue(1, 1), 0u); // nothing, not even its children
}

TEST_F(StyleObjects, PictureOfAStyleButton) {
    // A button face from a 24 x 24 picture with 6-pixel margins, drawn large with its caption.
    TseBitmapList bitmaps;
    TseBitmap* pic = SolidBitmap(u"face", 24, 24, Opaque(0xE8EEF7));
    for (Integer y = 0; y < 24; ++y)
        for (Integer x = 0; x < 24; ++x) {
            bool edge = x == 0 || y == 0 || x == 23 || y == 23;
            bool corner = (x < 2 || x > 21) && (y < 2 || y > 21);
            if (corner) pic->ScanLine(y)[x] = cSeMaskColor;
            else if (edge) pic->ScanLine(y)[x] = Opaque(0x3C6EB4);
            else if (y < 12) pic->ScanLine(y)[x] = Opaque(0xF4F7FC);
        }
    bitmaps.Add(pic);
    TSeBitmapObject button;
    button.SetName(u"Button");
    button.Bitmap()->SetName(u"face");
    button.Bitmap()->SetRect(TRect(0, 0, 24, 24));
    button.SetMarginLeft(6);
    button.SetMarginTop(6);
    button.SetMarginRight(6);
    button.SetMarginBottom(6);
    button.SetTileStyle(tsStretch);
    button.SetTextAlign(TSeTextAlign::taCenter);
    button.SetText(u"Uložiť zmeny");
    button.OwnFont()->SetColor(0x5A2D0A);
    button.SetBitmaps(&bitmaps);
    button.AfterLoad();
    EXPECT_TRUE(button.Bitmap()->MaskedAngles());
    EXPECT_FALSE(button.Bitmap()->Masked());
    TBitmap target(180, 50);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(TRect(0, 0, 180, 50));
    button.SetBoundsRect(TRect(10, 10, 170, 42));
    button.Draw(target.Canvas(), UnsetRect, 0);
    EXPECT_EQ(target.PixelValue(10, 10), 0xFFFFFFFFu); // the masked corner shows what lies under it
    EXPECT_EQ(target.PixelValue(90, 10), Opaque(0x3C6EB4));
    EXPECT_EQ(target.PixelValue(14, 38), Opaque(0xE8EEF7));
    int text = 0;
    for (Integer y = 12; y < 40; ++y)
        for (Integer x = 40; x < 140; ++x)
            if ((target.PixelValue(x, y) & 0xFF) < 0x80) ++text;
    EXPECT_GT(text, 30);
    target.SaveToPNGFile(FromUtf8(::testing::TempDir() + "style-button.png"));
    if (const char* dir = std::getenv("KB_PICTURE_DIR")) target.SaveToPNGFile(FromUtf8(std::string(dir) + "/style-button.png"));
}

TEST_F(StyleObjects, HigherResolutionsUseVariantsOrScaledCopies) {
    TseBitmapList bitmaps;
    bitmaps.Add(SolidBitmap(u"small", 8, 8, Opaque(0x0000FF)));
    bitmaps.Add(SolidBitmap(u"large", 12, 12, Opaque(0xFF0000)));
    TSeStyleObject owner;
    owner.SetBoundsRect(TRect(0, 0, 40, 40));
    auto* base = new TSeBitmapObject(&owner);
    base->SetName(u"Glyph");
    base->Bitmap()->SetName(u"small");
    base->Bitmap()->SetRect(TRect(0, 0, 8, 8));
    base->SetTileStyle(tsCenter);
    auto* variant = new TSeBitmapObject(&owner);
    variant->SetName(u"Glyph15x");
    variant->Bitmap()->SetName(u"large");
    variant->Bitmap()->SetRect(TRect(0, 0, 12, 12));
    variant->SetTileStyle(tsCenter);
    owner.SetBitmaps(&bitmaps);
    owner.AfterLoad();
    base->SetBoundsRect(TRect(0, 0, 20, 20));
    // At 144 dots per inch the variant draws in the node's place with its own picture.
    TBitmap at144(40, 40);
    base->Draw(at144.Canvas(), UnsetRect, 144);
    EXPECT_EQ(at144.PixelValue(10, 10), Opaque(0xFF0000));
    EXPECT_EQ(variant->BoundsRect(), base->BoundsRect());
    // At 96 the node's own picture, centred.
    TBitmap at96(40, 40);
    base->Draw(at96.Canvas(), UnsetRect, 96);
    EXPECT_EQ(at96.PixelValue(10, 10), Opaque(0x0000FF));
    EXPECT_EQ(at96.PixelValue(5, 5), 0u);
    // Without a variant, a scaled copy of the picture (8 pixels become 12) is centred instead.
    variant->SetName(u"Other");
    TBitmap scaled(40, 40);
    base->Draw(scaled.Canvas(), UnsetRect, 144);
    EXPECT_EQ(scaled.PixelValue(4, 10), Opaque(0x0000FF));
    EXPECT_EQ(scaled.PixelValue(3, 10), 0u);
    EXPECT_EQ(scaled.PixelValue(15, 10), Opaque(0x0000FF));
    EXPECT_EQ(scaled.PixelValue(16, 10), 0u);
}

namespace {

// Counts how often it is drawn.
class TCountingObject : public TSeStyleObject {
    QX_CLASS(TCountingObject, TSeStyleObject)
public:
    using TSeStyleObject::TSeStyleObject;
    int Draws = 0;
    void Draw(TCanvas*, const TRect&, Integer) override { ++Draws; }
};

} // namespace

TEST_F(StyleObjects, APicturesTextAndChildrenAreDrawnOnce) {
    auto render = [](TSeStyleObject& o) {
        auto b = std::make_unique<TBitmap>(80, 20);
        b->Canvas()->Brush()->SetColor(clWhite);
        b->Canvas()->FillRect(TRect(0, 0, 80, 20));
        o.SetBoundsRect(TRect(0, 0, 80, 20));
        o.SetText(u"Popis");
        o.SetTextAlign(TSeTextAlign::taCenter);
        o.OwnFont()->SetColor(clBlack);
        o.Draw(b->Canvas(), UnsetRect, 0);
        return b;
    };
    // A bitmap object without a colour draws no picture and writes its text as a plain node does: once.
    TseBitmapList bitmaps;
    bitmaps.Add(SolidBitmap(u"face", 4, 4, Opaque(0x00FF00)));
    auto linked = [&](TSeBitmapObject& o) {
        o.Bitmap()->SetName(u"face");
        o.Bitmap()->SetRect(TRect(0, 0, 4, 4));
        o.SetBitmaps(&bitmaps);
        o.AfterLoad();
        ASSERT_TRUE(o.Bitmap()->Assigned());
    };
    TSeStyleObject plain;
    plain.SetColor(cSeNoColor);
    TSeBitmapObject bare;
    linked(bare);
    bare.SetColor(cSeNoColor);
    auto a = render(plain), b = render(bare);
    int inked = 0;
    for (Integer y = 0; y < 20; ++y)
        for (Integer x = 0; x < 80; ++x) {
            EXPECT_EQ(a->PixelValue(x, y), b->PixelValue(x, y)) << x << "," << y;
            if (a->PixelValue(x, y) != 0xFFFFFFFFu) ++inked;
        }
    EXPECT_GT(inked, 20);
    // Its children are drawn once too, with or without DrawIfOwner.
    for (bool drawIfOwner : {false, true}) {
        TSeBitmapObject parent;
        linked(parent);
        parent.SetColor(cSeNoColor);
        parent.SetDrawIfOwner(drawIfOwner);
        parent.SetBoundsRect(TRect(0, 0, 20, 20));
        auto* child = new TCountingObject(&parent);
        child->SetBoundsRect(TRect(0, 0, 5, 5));
        TBitmap t(20, 20);
        parent.Draw(t.Canvas(), UnsetRect, 0);
        EXPECT_EQ(child->Draws, 1) << drawIfOwner;
    }
}

TEST_F(StyleObjects, TextObjectsWriteInTheirStateFonts) {
    TSeTextObject t;
    t.SetBoundsRect(TRect(0, 0, 60, 20));
    t.SetColor(cSeNoColor);
    t.SetText(u"Stav");
    t.OwnFont()->SetColor(clBlack);
    t.FontHot()->SetColor(clRed);
    t.SetState(ssHot);
    TBitmap b(60, 20);
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(TRect(0, 0, 60, 20));
    t.Draw(b.Canvas(), UnsetRect, 0);
    int red = 0;
    for (Integer y = 0; y < 20; ++y)
        for (Integer x = 0; x < 60; ++x)
            if (((b.PixelValue(x, y) >> 16) & 0xFF) > 0xC0 && ((b.PixelValue(x, y) >> 8) & 0xFF) < 0x80) ++red;
    EXPECT_GT(red, 5);
    EXPECT_EQ(t.OwnFont()->Color(), clBlack); // the swap is undone
}

TEST_F(StyleObjects, TheMaskColourIsSeeThroughWhereverAPictureIsDrawn) {
    // An 8 x 8 glyph: mask-colour corners (2 x 2) and one mask pixel in the centre, a premultiplied
    // half-transparent red pixel beside it; the rest opaque. Written with the style writer and read back.
    constexpr uint32_t cInk = Opaque(0x3060C0), cHalf = 0x80400000u;
    TSeStyleSource written;
    TseBitmap* glyph = SolidBitmap(u"glyph", 8, 8, cInk);
    for (Integer y = 0; y < 8; ++y)
        for (Integer x = 0; x < 8; ++x)
            if ((x < 2 || x > 5) && (y < 2 || y > 5)) glyph->ScanLine(y)[x] = cSeMaskColor;
    glyph->ScanLine(4)[4] = cSeMaskColor;
    glyph->ScanLine(4)[3] = cHalf;
    written.Bitmaps()->Add(glyph);
    // Left half mask colour, right half opaque blue: for the copy scaled at higher resolutions.
    TseBitmap* half = SolidBitmap(u"half", 8, 8, Opaque(0x0000FF));
    for (Integer y = 0; y < 8; ++y)
        for (Integer x = 0; x < 4; ++x) half->ScanLine(y)[x] = cSeMaskColor;
    written.Bitmaps()->Add(half);
    auto picture = [&](const String& name, const String& bitmap, Integer margin) {
        auto* o = new TSeBitmapObject();
        o->SetName(name);
        o->Bitmap()->SetName(bitmap);
        o->Bitmap()->SetRect(TRect(0, 0, 8, 8));
        o->SetMarginLeft(margin);
        o->SetMarginTop(margin);
        o->SetMarginRight(margin);
        o->SetMarginBottom(margin);
        o->SetTileStyle(tsStretch);
        o->SetBorderTileStyle(tsStretch);
        written.Add(o);
        return o;
    };
    picture(u"Whole", u"glyph", 0);
    picture(u"Nine", u"glyph", 2);
    picture(u"Scaled", u"half", 0);
    TSeBitmapObject* hidden = picture(u"Hidden", u"glyph", 0);
    hidden->SetColor(cSeNoColor);
    auto* child = new TSeStyleObject(hidden);
    child->SetName(u"Child");
    child->SetColor(0x00FF00); // green
    TBytesStream out;
    written.SaveToStream(&out);
    TSeStyleSource s;
    TBytesStream in(out.Bytes());
    s.LoadFromStream(&in);
    auto object = [&](const char16_t* name) {
        auto* o = dynamic_cast<TSeBitmapObject*>(s.GetObjectByName(name));
        EXPECT_NE(o, nullptr) << ToUtf8(name);
        return o;
    };
    TSeBitmapObject *whole = object(u"Whole"), *nine = object(u"Nine"), *scaled = object(u"Scaled"),
                    *noColour = object(u"Hidden");
    ASSERT_TRUE(whole && nine && scaled && noColour);
    ASSERT_TRUE(whole->Bitmap()->Masked());
    ASSERT_TRUE(nine->Bitmap()->MaskedAngles() && nine->Bitmap()->Masked());

    // On a dark ground the mask colour would show as a pink tint; only the ground, the ink and the blended
    // half pixel may appear. The whole picture is stretched to twice its size, the nine-part one to 24 x 24.
    constexpr uint32_t cGround = Opaque(0x204060), cBlended = 0xFF502030u;
    TBitmap target(50, 26);
    target.Canvas()->Brush()->SetColor(0x604020);
    target.Canvas()->FillRect(TRect(0, 0, 50, 26));
    whole->SetBoundsRect(TRect(0, 0, 16, 16));
    whole->Draw(target.Canvas(), UnsetRect, 0);
    nine->SetBoundsRect(TRect(20, 0, 44, 24));
    nine->Draw(target.Canvas(), UnsetRect, 0);
    target.SaveToPNGFile(FromUtf8(::testing::TempDir() + "style-mask-colour.png"));
    for (Integer y = 0; y < 26; ++y)
        for (Integer x = 0; x < 50; ++x) {
            uint32_t p = target.PixelValue(x, y);
            EXPECT_TRUE(p == cGround || p == cInk || p == cBlended) << x << "," << y << ": " << std::hex << p;
        }
    struct { Integer X, Y; uint32_t Pixel; } cases[] = {
        {0, 0, cGround},   {15, 15, cGround}, {8, 8, cGround},   {6, 8, cBlended}, {4, 0, cInk}, // whole
        {20, 0, cGround},  {43, 23, cGround}, {34, 14, cGround}, {29, 14, cBlended}, {22, 0, cInk}, // nine-part
    };
    for (auto c : cases) EXPECT_EQ(target.PixelValue(c.X, c.Y), c.Pixel) << c.X << "," << c.Y;

    // The window region of the nine-part picture leaves out its mask pixels and keeps the blended one.
    HRGN rgn = nine->CreateRegion();
    ASSERT_NE(rgn, nullptr);
    EXPECT_FALSE(PtInRegion(rgn, 20, 0));
    EXPECT_FALSE(PtInRegion(rgn, 43, 23));
    EXPECT_FALSE(PtInRegion(rgn, 34, 14));
    EXPECT_TRUE(PtInRegion(rgn, 29, 14));
    EXPECT_TRUE(PtInRegion(rgn, 22, 0));
    DeleteObject(rgn);

    // At 144 dots per inch a scaled copy is blended: its mask pixels bleed no colour into the blue ones.
    TBitmap dark(30, 30);
    dark.Canvas()->Brush()->SetColor(clBlack);
    dark.Canvas()->FillRect(TRect(0, 0, 30, 30));
    scaled->SetBoundsRect(TRect(0, 0, 16, 16));
    scaled->Draw(dark.Canvas(), UnsetRect, 144);
    int blue = 0;
    for (Integer y = 0; y < 30; ++y)
        for (Integer x = 0; x < 30; ++x) {
            uint32_t p = dark.PixelValue(x, y);
            EXPECT_EQ(p & 0xFFFF00u, 0u) << x << "," << y << ": " << std::hex << p;
            if (p == Opaque(0x0000FF)) ++blue;
        }
    EXPECT_EQ(dark.PixelValue(0, 0), Opaque(0));
    EXPECT_GT(blue, 20);

    // A picture without a colour draws no picture, but its children still.
    TBitmap plain(20, 20);
    plain.Canvas()->Brush()->SetColor(0x604020);
    plain.Canvas()->FillRect(TRect(0, 0, 20, 20));
    noColour->SetBoundsRect(TRect(0, 0, 16, 16));
    ASSERT_EQ(noColour->Count(), 1);
    noColour->GetObject(0)->SetBoundsRect(TRect(10, 10, 14, 14));
    noColour->Draw(plain.Canvas(), UnsetRect, 0);
    EXPECT_EQ(plain.PixelValue(4, 0), cGround);
    EXPECT_EQ(plain.PixelValue(11, 11), Opaque(0x00FF00));
}
