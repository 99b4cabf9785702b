// The list box, group box, bevel, progress bar and tree view of the component library: stored heights,
// the hot row, the bevel's one colour, the tree's expand glyphs and the selected node's named colours.
#include "DataControlsFixture.h"
#include "StyledControls.h"
#include "controls/uQCLGroupBox.h"
#include "controls/uQCLListBox.h"
#include "controls/uQCLTreeView.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/vcl/ScrollBars.h"

namespace {

using SmallControls = DataControlsFixtureOf<ControlsFixture>;
using StyledSmallControls = DataControlsFixtureOf<StyledFixture>;

// Pixels of the colour inside a rectangle.
Integer CountColor(TBitmap* b, const TRect& r, TColor c) {
    Integer n = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y)
        for (Integer x = r.Left; x < r.Right; ++x)
            if (PixelOf(b, x, y) == c) ++n;
    return n;
}

} // namespace

TEST_F(SmallControls, TheListBoxAndTheProgressBarStoreOnlyHeightsOfTheirOwnAndTheListTracksTheHotRow) {
    auto* list = Place<TQCLListBox>(10, 10, 120, 100);
    list->SetItemHeight(20);
    EXPECT_FALSE(list->IsItemHeightStored());
    list->SetStyle(lbOwnerDrawFixed);
    EXPECT_TRUE(list->IsItemHeightStored());
    list->SetItemHeight(16);
    EXPECT_FALSE(list->IsItemHeightStored());
    list->Items()->SetText(u"Jeden\nDva\nTri\n");
    list->Perform(WM_MOUSEMOVE, 0, LPARAM((20 << 16) | 5));
    EXPECT_EQ(list->HighLightIndex(), -1); // not asked to track
    list->SetHighLightRow(true);
    list->Perform(WM_MOUSEMOVE, 0, LPARAM((20 << 16) | 5));
    EXPECT_EQ(list->HighLightIndex(), 1);
    list->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(list->HighLightIndex(), -1);
    // Not tracking, the mouse leaving leaves a row a descendant highlighted itself.
    struct TMarkingList : TQCLListBox {
        using TQCLListBox::TQCLListBox;
        void Mark(Integer AIndex) { fHighLightIndex = AIndex; }
    };
    auto* marking = new TMarkingList(Form);
    marking->SetParent(Form);
    marking->Items()->SetText(u"Jeden\nDva\n");
    marking->Mark(1);
    marking->Perform(WM_MOUSEMOVE, 0, LPARAM((5 << 16) | 5));
    marking->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(marking->HighLightIndex(), 1);

    // The progress bar's height it is made with is not written, another one is and comes back.
    for (const Integer height : {17, 23}) {
        TQCLProgressBar bar(nullptr);
        EXPECT_EQ(bar.Height(), 17);
        bar.SetName(u"Progress");
        bar.SetHeight(height);
        TMemoryStream stream;
        WriteComponentToStream(&stream, &bar);
        const std::string bytes(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
        EXPECT_EQ(bytes.find("Height") != std::string::npos, height != 17) << height;
        stream.SetPosition(0);
        TQCLProgressBar copy(nullptr);
        ReadComponentFromStream(&stream, &copy);
        EXPECT_EQ(copy.Height(), height);
    }
}

TEST_F(StyledSmallControls, TheBevelTheGroupBoxAndTheTreeTakeTheNamedColours) {
    Styles->Colors[u"zcl_BevelPosColorRaised"] = 0x000000C0;
    Styles->Colors[u"zcl_GlyphFaceEnabled"] = 0x00008000;
    Styles->Colors[u"zcl_BlankColor"] = 0x00F0F0F0;
    Styles->Colors[u"zcl_ActiveRecordHavingFocusBack"] = 0x00C08040;
    Styles->Colors[u"zcl_ActiveRecordHavingFocusFont"] = 0x00FFFFFF;
    Styles->Colors[u"zcl_StyleFontColor"] = 0x00101010;
    InitializeQCLGroupBox();
    InitializeQCLTreeView();

    auto* bevel = Place<TQCLBevel>(10, 10, 60, 40);
    bevel->SetShape(bsFrame);
    bevel->SetStyle(bsRaised);
    bevel->SetVisualStyle(bvsVisibleInAllStyles);
    EXPECT_EQ(bevel->LineColor(), TColor(0x000000C0));
    bevel->SetVisualStyle(bvsDefault);
    EXPECT_EQ(bevel->LineColor(), StyleServices()->GetSystemColor(clBtnShadow));
    bevel->SetVisualStyle(bvsVisibleInAllStyles);

    auto* group = Place<TQCLGroupBox>(80, 10, 150, 80);
    group->SetCaption(u"Účty");
    auto* tree = Place<TQCLTreeView>(10, 100, 220, 150);
    TTreeNode* bank = tree->Items()->AddChild(nullptr, u"Banka");
    TTreeNode* accounts = tree->Items()->AddChild(bank, u"Účty");
    tree->Items()->AddChild(accounts, u"Bežný účet");
    tree->Items()->AddChild(bank, u"Výpisy");
    bank->Expand();
    EXPECT_EQ(tree->Items()->VisibleNodes().size(), 3u);
    EXPECT_TRUE(tree->IsCustomDrawn());
    EXPECT_EQ(tree->GetDragImages(), nullptr);
    tree->SetFocus();
    tree->SetSelected(accounts);

    auto picture = ControlPicture(Form);
    TRect nc = Form->NonClientMargins();
    // the bevel's frame in its one colour
    EXPECT_EQ(PixelOf(picture.get(), nc.Left + 10, nc.Top + 10 + 20), TColor(0x000000C0));
    // the collapsed node with children: the glyph's face on the blank colour; the leaf has none
    TRect treeOrigin = tree->BoundsRect();
    TRect tnc = tree->NonClientMargins();
    auto rowRect = [&](TTreeNode* n) {
        TRect r = n->DisplayRect(false);
        Integer left = treeOrigin.Left + tnc.Left + n->Level() * tree->Indent();
        return TRect(nc.Left + left, nc.Top + treeOrigin.Top + tnc.Top + r.Top, nc.Left + left + tree->Indent(),
                     nc.Top + treeOrigin.Top + tnc.Top + r.Bottom);
    };
    EXPECT_GT(CountColor(picture.get(), rowRect(accounts), TColor(0x00008000)), 10);
    TTreeNode* statements = bank->Item(1);
    EXPECT_EQ(CountColor(picture.get(), rowRect(statements), TColor(0x00008000)), 0);
    // the node after the selected one is written in the window text again, not in the selection's font
    TRect after = statements->DisplayRect(true);
    TRect afterOnForm(nc.Left + treeOrigin.Left + tnc.Left + after.Left, nc.Top + treeOrigin.Top + tnc.Top + after.Top,
                      nc.Left + treeOrigin.Left + tnc.Left + after.Right,
                      nc.Top + treeOrigin.Top + tnc.Top + after.Bottom);
    EXPECT_GT(afterOnForm.Width() * afterOnForm.Height() - CountColor(picture.get(), afterOnForm, clWhite), 20);
    // the selected node in the named colours
    TRect text = accounts->DisplayRect(true);
    EXPECT_GT(CountColor(picture.get(),
                         TRect(nc.Left + treeOrigin.Left + tnc.Left + text.Left,
                               nc.Top + treeOrigin.Top + tnc.Top + text.Top,
                               nc.Left + treeOrigin.Left + tnc.Left + text.Right,
                               nc.Top + treeOrigin.Top + tnc.Top + text.Bottom),
                         TColor(0x00C08040)),
              20);
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "small_controls.png").string()));

    // The glyph routine: collapsed points right, expanded fills the lower right.
    TBitmap glyph;
    glyph.SetSize(19, 18);
    DrawNodeGlyph(&glyph, false, false);
    Integer x0 = (18 - 9) / 2 - 1, y0 = (19 - 9) / 2;
    EXPECT_EQ(PixelOf(&glyph, x0 + 9, y0 + 4), TColor(0x00008000));     // the widest column
    EXPECT_EQ(PixelOf(&glyph, x0 + 9, y0 + 1), TColor(0x00F0F0F0));     // outside the triangle
    DrawNodeGlyph(&glyph, true, false);
    EXPECT_EQ(PixelOf(&glyph, x0 + 1 + 8, y0 + 1 + 6), TColor(0x00008000));
    FinalizeQCLTreeView();
    FinalizeQCLGroupBox();
}

TEST_F(StyledSmallControls, TheGroupBoxUnderlinesItsAcceleratorAndTheListAndTreeHaveTheirHooks) {
    Styles->Colors[u"zcl_StyleFontColor"] = 0x00101010;
    InitializeQCLGroupBox();
    InitializeQCLListBox();
    InitializeQCLTreeView();
    EXPECT_NE(TCustomStyleEngine::RegisteredHooks(&TQCLListBox::StaticClassInfo()), nullptr);
    EXPECT_NE(TCustomStyleEngine::RegisteredHooks(&TQCLTreeView::StaticClassInfo()), nullptr);
    EXPECT_NE(TCustomStyleEngine::RegisteredHooks(&TQCLCustTreeView::StaticClassInfo()), nullptr);
    auto* plain = Place<TQCLGroupBox>(10, 10, 150, 60);
    plain->SetCaption(u"Účty");
    auto* accel = Place<TQCLGroupBox>(10, 80, 150, 60);
    accel->SetCaption(u"&Účty");
    auto plainPic = ControlPicture(plain), accelPic = ControlPicture(accel);
    // the same letters; only the accelerator's underline tells the two apart
    TBitmap measure;
    measure.SetSize(4, 4);
    measure.Canvas()->Font()->Assign(plain->Font());
    const Integer height = measure.Canvas()->TextHeight(u"Wy");
    // the same letters; the accelerator's underline adds a line of ink at the foot of the caption
    auto inkAtFoot = [&](TBitmap* APic) {
        Integer n = 0;
        for (Integer y = height - 3; y < height + 1; ++y)
            for (Integer x = 0; x < 80; ++x) {
                const TColor c = PixelOf(APic, x, y);
                if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 100) ++n;
            }
        return n;
    };
    EXPECT_GE(inkAtFoot(accelPic.get()), inkAtFoot(plainPic.get()) + 4);
    // Only an empty caption lowers the box by half its line; one of blanks is a caption (its frame runs through)
    auto* blank = Place<TQCLGroupBox>(170, 10, 150, 60);
    const Integer half = (height / 2 + 1) + height / 2;
    for (const char16_t* caption : {u"", u"  ", u"Účty"}) {
        blank->SetCaption(caption);
        ControlPicture(blank);
        const Integer captionHeight = String(caption).empty() ? height : measure.Canvas()->TextHeight(caption);
        EXPECT_EQ(Style.LastRect.Top, String(caption).empty() ? half : captionHeight / 2 + 1) << ToUtf8(caption);
    }
    FinalizeQCLTreeView();
    FinalizeQCLListBox();
    FinalizeQCLGroupBox();
}

TEST_F(SmallControls, TheTreeAnswersItsShownScrollBarsInTheHitTest) {
    auto* tree = Place<TQCLTreeView>(10, 10, 200, 150);
    const HWND h = tree->Handle();
    TRect w;
    GetWindowRect(h, w);
    const TRect m = tree->NonClientMargins();
    const Integer bar = GetSystemMetrics(SM_CXVSCROLL);
    auto hit = [&](Integer x, Integer y) { return tree->Perform(WM_NCHITTEST, 0, LPARAM(((w.Top + y) << 16) | Word(w.Left + x))); };
    const Integer right = w.Width() - m.Right - bar / 2, bottom = w.Height() - m.Bottom - bar / 2;
    // No bars shown: the client answers everywhere inside the frame.
    EXPECT_EQ(hit(right, 40), HTCLIENT);
    EXPECT_EQ(hit(40, bottom), HTCLIENT);
    ShowScrollBar(h, SB_BOTH, true);
    SetScrollRange(h, SB_VERT, 0, 100, false);
    EXPECT_EQ(hit(right, 40), 7);   // HTVSCROLL
    EXPECT_EQ(hit(40, bottom), 6);  // HTHSCROLL
    EXPECT_EQ(hit(right, bottom), HTCLIENT); // the corner between them belongs to neither
    EXPECT_EQ(hit(40, 40), HTCLIENT);
    SCROLLBARINFO info;
    ASSERT_TRUE(GetScrollBarInfo(h, OBJID_VSCROLL, info));
    EXPECT_EQ(info.rcScrollBar, TRect(w.Right - m.Right - bar, w.Top + m.Top, w.Right - m.Right, w.Bottom - m.Bottom - bar));
    EXPECT_EQ(info.xyThumbTop, info.dxyLineButton);
    EXPECT_FALSE(GetScrollBarInfo(h, 0, info));
    ShowScrollBar(h, SB_HORZ, false);
    EXPECT_EQ(hit(40, bottom), HTCLIENT);
    EXPECT_EQ(hit(right, bottom), 7);
}
