// Members that forms set and that the controls act on: the combo box's case, row height and owner drawing,
// the panel's frame bevel and automatic size, the edit's height after its font, the button's state images,
// the popup menu's look and its control hook, the draw grid's bevel and the tree's scroll-bar event.
#include "ControlsFixture.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLPopupMenu.h"
#include "gridbase/uVclGrids.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/VirtualTrees.h"

namespace {

// Drives controls built in code on a shown white form and checks what they then report and paint.
// The fixture makes the form before a test and deletes it afterwards, together with the controls
// still on it, since Place makes the form their owner. Results are read in two ways: from
// properties such as ClientRect and Height, and from single pixels of the control's picture. Small
// handler classes between the tests stand in for a form's event methods and record what the
// controls pass them, so a handler has to live as long as its control may call it.
class PublishedMembers : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        Form = new TForm();
        Form->SetBounds(0, 0, 400, 300);
        Form->SetColor(clWhite);
        // The form has to be visible, because a control on a hidden form can't take the focus that
        // the typing test needs.
        Form->Show();
    }
    void TearDown() override {
        // The form goes before the base fixture is taken down, the reverse of the order in SetUp.
        delete Form;
        ControlsFixture::TearDown();
    }
    template <class C> C* Place(Integer left, Integer top, Integer width, Integer height) {
        auto* c = new C(Form);
        // The parent comes before the handle, since a child window is created inside its parent's
        // window. HandleNeeded then creates it at once, so a test can send messages or paint
        // without waiting for a first show.
        c->SetParent(Form);
        c->SetBounds(left, top, width, height);
        c->HandleNeeded();
        return c;
    }
    TForm* Form = nullptr;
};

TColor PubMembersPixel(TControl* AControl, Integer x, Integer y) {
    // The picture is made anew on every call, so it shows the control as it is at that moment. The
    // coordinates count from the outer corner, frame included, unlike client coordinates. The mask
    // drops the high byte of the colour, so the value to compare with needs an empty one too.
    return ControlPicture(AControl)->Canvas()->Pixel(x, y) & 0xFFFFFF;
}

// ---- combo box

TEST_F(PublishedMembers, ComboBoxCharCaseConvertsTypedAndSetText) {
    struct TCase {
        TEditCharCase Case;
        const char16_t* Typed;
        const char16_t* Set;
    } cases[] = {{ecNormal, u"Žltý kôň", u"MiX"},
                 {ecUpperCase, u"ŽLTÝ KÔŇ", u"MIX"},
                 {ecLowerCase, u"žltý kôň", u"mix"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << Integer(c.Case));
        auto* combo = Place<TQCLComboBox>(10, 10, 150, 23);
        // Completion is off so that the text holds exactly the characters sent.
        combo->SetAutoComplete(false);
        combo->SetCharCase(c.Case);
        EXPECT_EQ(combo->CharCase(), c.Case);
        // The characters below go to whichever window has the focus, so without this call they
        // would miss the combo box's edit part.
        combo->SetFocus();
        for (Char ch : String(u"Žltý kôň")) SendMessage(GetFocus(), WM_CHAR, ch, 0);
        EXPECT_EQ(ToUtf8(combo->Text()), ToUtf8(c.Typed));
        // Setting the text doesn't pass through WM_CHAR, so its conversion is checked apart from
        // typing. The edit part is compared as well, because the combo box and its editor must not
        // show different texts.
        combo->SetText(u"MiX");
        EXPECT_EQ(ToUtf8(combo->Text()), ToUtf8(c.Set));
        EXPECT_EQ(ToUtf8(combo->EditPart()->Text()), ToUtf8(c.Set));
        // Removed at once, so that the next case starts with a new combo box at the same place.
        delete combo;
    }
}

TEST_F(PublishedMembers, ComboBoxItemHeightSetsTheListsRows) {
    auto* combo = Place<TQCLComboBox>(10, 10, 150, 23);
    for (const char16_t* i : {u"Tuzemský", u"Zahraničný", u"SEPA"}) combo->Items()->Add(i);
    EXPECT_EQ(combo->ItemHeight(), 17);
    combo->SetItemHeight(30);
    combo->SetItemHeight(0); // no row without height: ignored
    EXPECT_EQ(combo->ItemHeight(), 30);
    combo->SetDroppedDown(true);
    TComboListPopup* list = combo->ListPopup();
    // Three rows of 30 and one pixel of frame at the top and the bottom: 92.
    EXPECT_EQ(list->Height(), 3 * 30 + 2);
    // With rows of 30, y 45 falls into the second row (index 1) and y 61 into the third (index 2).
    EXPECT_EQ(list->ItemAtPos(TPoint(5, 45)), 1);
    EXPECT_EQ(list->ItemAtPos(TPoint(5, 61)), 2);
    combo->SetDroppedDown(false);
}

// Rows 10, 20 and 30 pixels high, each filled with its own colour.
class TPubMembersOwnerDraw : public TObject {
    QX_CLASS(TPubMembersOwnerDraw, TObject)
public:
    // One colour channel each, so the rows can't be mistaken for one another. Draw picks by index
    // modulo 3.
    static constexpr TColor cColors[3] = {0x000000C0, 0x0000C000, 0x00C00000};
    Integer Drawn = 0, Measured = 0;
    std::vector<TRect> Rects;
    void Measure(TWinControl*, Integer AIndex, Integer& AHeight) {
        ++Measured;
        // The height is handed back through the reference: index 0 gives 10, 1 gives 20, 2 gives
        // 30.
        AHeight = 10 * (AIndex + 1);
    }
    void Draw(TWinControl* AControl, Integer AIndex, const TRect& ARect, TOwnerDrawState) {
        ++Drawn;
        Rects.push_back(ARect);
        // The handler is given the combo box, not the popup, and paints on the combo box's canvas
        // even though the rows appear in the list. The cast needs a combo box as the sender, so
        // don't attach this handler to another kind of control.
        TCanvas* c = static_cast<TCustomComboBox*>(AControl)->Canvas();
        c->Brush()->SetColor(cColors[AIndex % 3]);
        c->FillRect(ARect);
    }
};

TEST_F(PublishedMembers, ComboBoxOwnerDrawingMeasuresAndDrawsEachRow) {
    // Both handlers are attached in all three cases. Drawn and Variable say which of them the
    // style is expected to call, so csDropDown shows that they are left alone without owner
    // drawing.
    struct TCase {
        TComboBoxStyle Style;
        bool Drawn, Variable;
    } cases[] = {
        {csDropDown, false, false}, {csOwnerDrawFixed, true, false}, {csOwnerDrawVariable, true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << Integer(c.Style));
        // Declared before the combo box and still alive when that is deleted at the end of the
        // pass, so the events never point at a dead handler.
        TPubMembersOwnerDraw handler;
        auto* combo = Place<TQCLComboBox>(10, 10, 150, 23);
        combo->SetStyle(c.Style);
        for (const char16_t* i : {u"a", u"b", u"c"}) combo->Items()->Add(i);
        // The height for rows nobody measures. In csOwnerDrawVariable the handler's 10, 20 and 30
        // take its place.
        combo->SetItemHeight(12);
        combo->OnMeasureItem = TMeasureItemEvent(&handler, &TPubMembersOwnerDraw::Measure);
        combo->OnDrawItem = TDrawItemEvent(&handler, &TPubMembersOwnerDraw::Draw);
        combo->SetDroppedDown(true);
        TComboListPopup* list = combo->ListPopup();
        // 60 + 2 = 62 with measured rows, 36 + 2 = 38 with fixed ones.
        EXPECT_EQ(list->Height(), (c.Variable ? 10 + 20 + 30 : 3 * 12) + 2);
        auto picture = ControlPicture(list);
        // ItemRect counts from inside the frame, so the second row starts right at the first row's
        // height. The picture includes the frame, hence the extra 1 in the pixel below: y = 1 + 10
        // + 10 = 21 for the measured row, 1 + 12 + 6 = 19 for the fixed one.
        const TRect second = list->ItemRect(1);
        EXPECT_EQ(second.Top, c.Variable ? 10 : 12);
        EXPECT_EQ(second.Height(), c.Variable ? 20 : 12);
        // the frame of the popup is one pixel
        const TColor inside = picture->Canvas()->Pixel(40, 1 + second.Top + second.Height() / 2) & 0xFFFFFF;
        if (c.Drawn) {
            EXPECT_EQ(inside, TPubMembersOwnerDraw::cColors[1]);
            // At least one call per row; the list may be painted more than once.
            EXPECT_GE(handler.Drawn, 3);
        } else {
            EXPECT_NE(inside, TPubMembersOwnerDraw::cColors[1]);
            EXPECT_EQ(handler.Drawn, 0);
        }
        EXPECT_EQ(handler.Measured > 0, c.Variable);
        combo->SetDroppedDown(false);
        delete combo;
    }
}

// ---- panel

TEST_F(PublishedMembers, PanelFrameBevelTakesRoomOnItsEdgesAndIsPainted) {
    auto* panel = Place<TQCLPanel>(10, 10, 120, 80);
    // Without the panel's own outer bevel, whatever shows at the edge comes from the frame bevel
    // under test.
    panel->SetBevelOuter(bvNone);
    const TColor face = PubMembersPixel(panel, 0, 40);
    EXPECT_EQ(panel->ClientRect(), TRect(0, 0, 120, 80));
    // The bevel has an outer and an inner cut of one pixel, so an edge takes 2: four edges leave
    // 120 - 4 by 80 - 4, the left edge alone 118 by 80. The client area starts at 0, 0 whichever
    // edges are cut, because its coordinates move with it.
    struct TCase {
        TBevelEdges Edges;
        TRect Client;
    } cases[] = {{TBevelEdges{beLeft, beTop, beRight, beBottom}, TRect(0, 0, 116, 76)},
                 {TBevelEdges{beLeft}, TRect(0, 0, 118, 80)},
                 {TBevelEdges{beTop, beBottom}, TRect(0, 0, 120, 76)}};
    panel->SetBevelKind(bkTile);
    for (const TCase& c : cases) {
        panel->SetBevelEdges(c.Edges);
        EXPECT_EQ(panel->ClientRect(), c.Client);
    }
    // The last case left the top and bottom edges only, while the pixels below are read at the
    // left edge.
    panel->SetBevelEdges(TBevelEdges{beLeft, beTop, beRight, beBottom});
    // lowered outside (the shadow on the left), raised inside (the highlight on the left)
    EXPECT_EQ(PubMembersPixel(panel, 0, 40), ColorToRGB(clBtnShadow) & 0xFFFFFF);
    EXPECT_EQ(PubMembersPixel(panel, 1, 40), ColorToRGB(clBtnHighlight) & 0xFFFFFF);
    EXPECT_EQ(PubMembersPixel(panel, 2, 40), face);
    // an aligned child fills what the bevel leaves
    auto* child = new TQCLPanel(Form);
    child->SetParent(panel);
    child->SetAlign(alClient);
    EXPECT_EQ(child->BoundsRect(), TRect(0, 0, 116, 76));
    // Taking the bevel away has to lay the child out again by itself; nothing here calls Realign.
    panel->SetBevelKind(bkNone);
    EXPECT_EQ(panel->ClientRect(), TRect(0, 0, 120, 80));
    EXPECT_EQ(child->BoundsRect(), TRect(0, 0, 120, 80));
    EXPECT_EQ(PubMembersPixel(panel, 0, 40), face);
}

TEST_F(PublishedMembers, PanelAutoSizeTakesTheSizeItsChildrenNeed) {
    auto* panel = Place<TQCLPanel>(10, 10, 200, 150);
    panel->SetBevelOuter(bvNone);
    // Makes a child of the panel. The bounds are set before the alignment, and with alNone they
    // stay as given.
    auto add = [&](TAlign AAlign, TRect ABounds) {
        auto* c = new TQCLPanel(Form);
        c->SetParent(panel);
        c->SetBounds(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
        c->SetAlign(AAlign);
        return c;
    };
    TQCLPanel* a = add(alNone, Bounds(10, 10, 50, 20));
    // The far edges decide the size: the first child reaches 10 + 50 = 60 and 10 + 20 = 30, this
    // one 30 + 40 = 70 and 40 + 30 = 70. The panel becomes 70 by 70, with the gap at the left and
    // top kept.
    add(alNone, Bounds(30, 40, 40, 30));
    EXPECT_EQ(panel->Width(), 200); // nothing happens before it is asked for
    panel->SetAutoSize(true);
    EXPECT_EQ(panel->Width(), 70);
    EXPECT_EQ(panel->Height(), 70);
    // a child that grows makes the panel follow at the next layout
    a->SetBounds(10, 10, 150, 20);
    // The grown child now ends at 10 + 150 = 160.
    EXPECT_TRUE(panel->Realign());
    EXPECT_EQ(panel->Width(), 160);
    // with a frame bevel the panel is larger by the bevel's room
    panel->SetBevelKind(bkFlat);
    EXPECT_EQ(panel->Width(), 164);
    EXPECT_EQ(panel->Height(), 74);

    // aligned children: their heights add up, the width stays the panel's
    auto* bar = Place<TQCLPanel>(220, 10, 100, 200);
    bar->SetBevelOuter(bvNone);
    auto* top = new TQCLPanel(Form);
    top->SetParent(bar);
    top->SetAlign(alTop);
    top->SetHeight(25);
    auto* bottom = new TQCLPanel(Form);
    bottom->SetParent(bar);
    bottom->SetAlign(alBottom);
    bottom->SetHeight(15);
    // The bars take their width from the panel, so they can't determine it. Their heights do: 25 +
    // 15 = 40 in place of 200.
    bar->SetAutoSize(true);
    EXPECT_EQ(bar->Height(), 40);
    EXPECT_EQ(bar->Width(), 100);
}

TEST_F(PublishedMembers, PanelAutoSizeFollowsAChildThatIsMovedOrResized) {
    auto* panel = Place<TQCLPanel>(10, 10, 200, 150);
    panel->SetBevelOuter(bvNone);
    auto* a = new TQCLPanel(Form);
    a->SetParent(panel);
    a->SetBounds(10, 10, 50, 20);
    auto* b = new TQCLPanel(Form);
    b->SetParent(panel);
    b->SetBounds(30, 40, 40, 30);
    // From here on no Realign is called: moving or resizing a child must be enough to make the
    // panel follow.
    panel->SetAutoSize(true);
    // ASSERT, because the cases below build on this starting size.
    ASSERT_EQ(panel->BoundsRect(), Bounds(10, 10, 70, 70));
    // The cases are steps of one sequence and depend on their order, as a child keeps its place
    // from the step before. After "shrinks" the first child ends at 30, so the second one sets the
    // width with 30 + 40 = 70, while its bottom edge at 100 + 30 still holds the height at 130.
    struct Case {
        const char* What;
        TControl* Child;
        TRect Bounds;
        Integer Width, Height;
    } cases[] = {
        {"grows", a, Bounds(10, 10, 150, 20), 160, 70},
        {"moves down", b, Bounds(30, 100, 40, 30), 160, 130},
        {"shrinks", a, Bounds(10, 10, 20, 20), 70, 130},
        {"moves back", b, Bounds(30, 40, 40, 30), 70, 70},
    };
    for (const Case& c : cases) {
        c.Child->SetBounds(c.Bounds.Left, c.Bounds.Top, c.Bounds.Width(), c.Bounds.Height());
        EXPECT_EQ(panel->Width(), c.Width) << c.What;
        EXPECT_EQ(panel->Height(), c.Height) << c.What;
    }
    // a panel that does not size itself stays as it is
    panel->SetAutoSize(false);
    // This child would need a width of 310, but the panel keeps its 70.
    a->SetBounds(10, 10, 300, 20);
    EXPECT_EQ(panel->Width(), 70);
}

// ---- edit

TEST_F(PublishedMembers, EditAutoSizeFollowsTheFont) {
    auto* edit = Place<TQCLEdit>(10, 10, 150, 40);
    EXPECT_TRUE(edit->AutoSize());
    edit->Font()->SetSize(20);
    // Kept for the comparison further down, where the font is smaller again.
    const Integer big = edit->GetTextHeight();
    EXPECT_EQ(edit->Height(), big + 8);
    // The flat border is one pixel thinner at the top and the bottom, so 8 pixels of extra height
    // become 6.
    edit->SetCtl3D(false);
    EXPECT_EQ(edit->Height(), big + 6);
    edit->SetCtl3D(true);
    edit->Font()->SetSize(8);
    EXPECT_EQ(edit->Height(), edit->GetTextHeight() + 8);
    // Makes sure that the height really went down with the font; the check above would also hold
    // if the text height had never changed.
    EXPECT_LT(edit->Height(), big + 8);
    // without AutoSize, or without a single border, the height is the one set
    edit->SetAutoSize(false);
    edit->SetHeight(33);
    edit->Font()->SetSize(14);
    EXPECT_EQ(edit->Height(), 33);
    // Turning it on again adapts the height at once to the font of size 14 chosen meanwhile, with
    // no further font change.
    edit->SetAutoSize(true);
    EXPECT_EQ(edit->Height(), edit->GetTextHeight() + 8);
    edit->SetBorderStyle(bsNone);
    // AutoSize is still on here; it is the missing border that leaves the height of 33 alone.
    edit->SetHeight(33);
    edit->Font()->SetSize(10);
    EXPECT_EQ(edit->Height(), 33);
}

// ---- button images

// An image list of 16 x 16 images in plain colours.
std::unique_ptr<TImageList> PubMembersImages(std::initializer_list<TColor> AColors) {
    // An image's index is its place in the list of colours, starting at 0.
    auto list = std::make_unique<TImageList>();
    list->SetSize(16, 16);
    for (TColor color : AColors) {
        TBitmap b(16, 16);
        b.Canvas()->Brush()->SetColor(color);
        b.Canvas()->FillRect(TRect(0, 0, 16, 16));
        list->Add(&b);
    }
    return list;
}

TEST_F(PublishedMembers, ButtonShowsTheImageOfItsState) {
    constexpr TColor red = 0x000000E0, green = 0x0000E000, blue = 0x00E00000, grey = 0x00808080;
    auto images = PubMembersImages({red, green, blue, grey});
    auto* b = Place<TQCLButton>(10, 10, 120, 30);
    b->SetCaption(u"OK");
    // The plain face at the spot where the image will appear, taken before there are any images.
    const TColor face = PubMembersPixel(b, 12, 15);
    b->SetImages(images.get());
    EXPECT_EQ(PubMembersPixel(b, 12, 15), face); // no index: no image
    b->SetImageIndex(0);
    b->ImageMargins()->SetLeft(4);
    // left, 4 pixels in, centred: 4..20 x 7..23
    EXPECT_EQ(PubMembersPixel(b, 12, 15), red);
    EXPECT_EQ(PubMembersPixel(b, 2, 15), face & 0xFFFFFF);
    b->SetHotImageIndex(1);
    b->SetDisabledImageIndex(2);
    b->SetPressedImageIndex(3);
    // The states are brought about with messages, so the test doesn't depend on where the real
    // mouse is.
    b->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(PubMembersPixel(b, 12, 15), green);
    // The position is packed with y in the high word and x in the low one: x 60, y 15, inside the
    // button.
    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((15 << 16) | 60));
    EXPECT_EQ(PubMembersPixel(b, 13, 16), grey); // pressed faces move by a pixel
    // Released at x 200, outside the button's 120 pixels, so it is no click. The leave message
    // after it ends the hot state; otherwise the later checks would meet the green image instead
    // of the red one.
    b->Perform(WM_LBUTTONUP, 0, LPARAM((15 << 16) | 200));
    b->Perform(CM_MOUSELEAVE, 0, 0);
    b->SetEnabled(false);
    EXPECT_EQ(PubMembersPixel(b, 12, 15), blue);
    b->SetEnabled(true);
    // on the right, and what a style hook asks for: the image of the state as image 0
    b->SetImageAlignment(iaRight);
    EXPECT_EQ(PubMembersPixel(b, 12, 15), face & 0xFFFFFF);
    // Column 110 lies in the strip of 16 pixels at the right edge; column 12, where the image was
    // before, shows the face again.
    EXPECT_EQ(PubMembersPixel(b, 120 - 10, 15), red);
    BUTTON_IMAGELIST answer;
    // A result of 1 says that the structure was filled in. The asserts around it stop the test
    // before a missing list is used.
    ASSERT_EQ(b->Perform(BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&answer)), 1);
    ASSERT_NE(answer.himl, nullptr);
    EXPECT_EQ(answer.himl->Count(), 1);
    TBitmap first;
    ASSERT_TRUE(answer.himl->GetBitmap(0, &first));
    EXPECT_EQ(first.Canvas()->Pixel(8, 8) & 0xFFFFFF, red);
    // the list going away leaves the button without images
    images.reset();
    EXPECT_EQ(b->Images(), nullptr);
    EXPECT_EQ(b->Perform(BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&answer)), 0);
}

// ---- popup menu

class TPubMembersItemControl : public TQCLMenuItemControl {
    // Adds nothing to its base but a class name of its own, by which the test recognises the
    // control the hook put in.
    QX_CLASS(TPubMembersItemControl, TQCLMenuItemControl)
public:
    using TQCLMenuItemControl::TQCLMenuItemControl;
};

class TPubMembersControlHook : public TObject {
    QX_CLASS(TPubMembersControlHook, TObject)
public:
    TQCLCustActionPopupMenuEx* Bar = nullptr;
    // The control arrives in a smart pointer passed by reference. Assigning to it destroys the one
    // chosen so far and leaves the new one with the caller.
    void Replace(TQCLCustActionPopupMenuEx* ABar, std::unique_ptr<TQCLMenuItemControl>& AControl) {
        Bar = ABar;
        AControl = std::make_unique<TPubMembersItemControl>(ABar);
    }
};

class TPubMembersDarkStyle : public TPlatformDefaultStyleActionBars {
    QX_CLASS(TPubMembersDarkStyle, TPlatformDefaultStyleActionBars)
public:
    // The name is the one thing that sets this style apart, and form files store a style by its
    // name.
    String GetStyleName() const override { return u"Tmavý"; }
};

TEST_F(PublishedMembers, PopupMenuStyleAndHookChooseTheControlOfTheEntries) {
    TQCLPopupMenu menu(nullptr);
    std::vector<TQCLPopupEntry> entries;
    // Builds a new popup each time, so the menu's current style and hook take part in the choice.
    // The class name is returned as a String because the popup and its control are gone once the
    // lambda ends.
    auto controlOf = [&] {
        TQCLAutoBreakPopupMenu bar(&menu, nullptr, &entries);
        return String(bar.ItemControl()->ClassName());
    };
    // the menu's own corrected look, the platform's default, and what the hook gives
    ASSERT_NE(dynamic_cast<TQxCorrectedPopupStyle*>(menu.Style()), nullptr);
    EXPECT_EQ(ToUtf8(controlOf()), "TQxThemedMenuItem");
    menu.SetStyle(FindActionBarStyle(u"platform default"));
    EXPECT_EQ(menu.Style(), ActionBarStyles().front());
    EXPECT_EQ(ToUtf8(controlOf()), "TQCLMenuItemControl");
    TPubMembersControlHook hook;
    // The style stays the platform's default, so the changed class name shows that the hook has
    // the last word over it.
    menu.OnGetControlClass = TGetControlClassEvent(&hook, &TPubMembersControlHook::Replace);
    EXPECT_EQ(ToUtf8(controlOf()), "TPubMembersItemControl");
    // That popup no longer exists, so the pointer may be compared but not followed.
    EXPECT_NE(hook.Bar, nullptr);
}

TEST_F(PublishedMembers, PopupMenuStyleTravelsByNameInFormFiles) {
    TPubMembersDarkStyle dark;
    RegisterActionBarStyle(&dark);
    // Takes the style out of the registry however the test ends, by an exception as well. It is
    // declared after the style and therefore destroyed before it, so the registry is not left with
    // a pointer to a dead object.
    struct TUnregister {
        TActionBarStyle* Style;
        ~TUnregister() { UnRegisterActionBarStyle(Style); }
    } unregister{&dark};
    TQCLPopupMenu menu(nullptr);
    menu.SetName(u"Menu1");
    // the default look is not written
    auto names = [](TMemoryStream& AStream) {
        // Property names stand in the binary form as plain bytes, so a text search finds them. The
        // length is passed along because the data may contain zero bytes, at which a string made
        // from the pointer alone would end.
        const std::string bytes(static_cast<const char*>(AStream.Memory()), size_t(AStream.Size()));
        return bytes.find("StyleName") != std::string::npos;
    };
    TMemoryStream plain;
    WriteComponentToStream(&plain, &menu);
    EXPECT_FALSE(names(plain));
    menu.SetStyle(&dark);
    TMemoryStream written;
    WriteComponentToStream(&written, &menu);
    EXPECT_TRUE(names(written));
    written.SetPosition(0);
    TQCLPopupMenu read(nullptr);
    ReadComponentFromStream(&written, &read);
    // The same object, not just an equal one: the reader looked the name up among the registered
    // styles.
    EXPECT_EQ(read.Style(), &dark);
    // a name nobody registered is an error, not a silent default
    TMemoryStream unknown;
    ObjectTextToBinary(u"object Menu1: TQCLPopupMenu\n  StyleName = 'Neznámy'\nend\n", &unknown);
    unknown.SetPosition(0);
    TQCLPopupMenu other(nullptr);
    try {
        ReadComponentFromStream(&unknown, &other);
        // Reached only if the reading didn't throw.
        ADD_FAILURE() << "an unknown style was read";
    } catch (const Exception& e) {
        // Searches within the message, so text that the reader may put around it doesn't matter.
        EXPECT_NE(e.Message().find(u"A style named Neznámy has not been registered"), String::npos)
            << ToUtf8(e.Message());
    }
}

// ---- draw grid

TEST_F(PublishedMembers, DrawGridBevelLiesInsideTheBorderAndIsPainted) {
    auto* grid = Place<TQVclDrawGrid>(10, 10, 200, 150);
    // Without scroll bars and border the client area is the whole grid, and later differences come
    // from the bevel alone.
    grid->SetScrollBars(ssNone);
    grid->SetBorderStyle(bsNone);
    EXPECT_EQ(grid->ClientRect(), TRect(0, 0, 200, 150));
    grid->SetBevelKind(bkFlat);
    // With the inner cut off, the outer one of width 2 takes 2 pixels from each edge: 200 - 4 by
    // 150 - 4.
    grid->SetBevelInner(bvNone);
    grid->SetBevelWidth(2);
    EXPECT_EQ(grid->ClientRect(), TRect(0, 0, 196, 146));
    const TColor shadow = ColorToRGB(clBtnShadow) & 0xFFFFFF;
    // Columns 0 and 1 are the left bevel and 199 is the outermost at the right; column 2 already
    // belongs to the inside.
    EXPECT_EQ(PubMembersPixel(grid, 0, 100), shadow);
    EXPECT_EQ(PubMembersPixel(grid, 1, 100), shadow);
    EXPECT_EQ(PubMembersPixel(grid, 199, 100), shadow);
    EXPECT_NE(PubMembersPixel(grid, 2, 100), shadow);
    // both cuts of one pixel, and only the top and bottom edges
    grid->SetBevelWidth(1);
    grid->SetBevelInner(bvRaised);
    grid->SetBevelEdges(TBevelEdges{beTop, beBottom});
    EXPECT_EQ(grid->ClientRect(), TRect(0, 0, 200, 146));
    // with the single border the bevel comes inside it
    grid->SetBorderStyle(bsSingle);
    // Measured with border and bevel, then again without the bevel. The difference of 4 in height
    // and none in width holds whatever the border itself takes.
    const TRect client = grid->ClientRect();
    grid->SetBevelKind(bkNone);
    EXPECT_EQ(grid->ClientRect().Height(), client.Height() + 4);
    EXPECT_EQ(grid->ClientRect().Width(), client.Width());
}

// ---- tree

class TPubMembersScrollBars : public TObject {
    QX_CLASS(TPubMembersScrollBars, TObject)
public:
    // The calls in the order they came: which bar, and whether it was shown.
    std::vector<std::pair<Integer, bool>> Seen;
    void Show(TBaseVirtualTree*, Integer ABar, bool AShow) { Seen.emplace_back(ABar, AShow); }
};

TEST_F(PublishedMembers, TreeTellsWhenItShowsOrHidesAScrollBar) {
    TPubMembersScrollBars bars;
    auto* tree = Place<TVirtualStringTree>(10, 10, 150, 100);
    tree->OnShowScrollBar = TVTScrollBarShowEvent(&bars, &TPubMembersScrollBars::Show);
    // Fifty rows don't fit into a height of 100, so the vertical bar is needed.
    tree->SetRootNodeCount(50);
    tree->UpdateScrollBars();
    ASSERT_FALSE(bars.Seen.empty());
    EXPECT_EQ(bars.Seen.back(), std::make_pair(Integer(SB_HORZ), false));
    // Looked for anywhere in the list, since the tree may report a bar more than once. The Integer
    // casts give the pair the same type as the recorded ones.
    EXPECT_NE(std::find(bars.Seen.begin(), bars.Seen.end(), std::make_pair(Integer(SB_VERT), true)),
              bars.Seen.end());
    // Forgets the calls of the first half, where the vertical bar was shown; the last check below
    // would find that one.
    bars.Seen.clear();
    // A single row fits, so the vertical bar must be reported as hidden and not as shown again.
    tree->SetRootNodeCount(1);
    tree->UpdateScrollBars();
    EXPECT_NE(std::find(bars.Seen.begin(), bars.Seen.end(), std::make_pair(Integer(SB_VERT), false)),
              bars.Seen.end());
    EXPECT_EQ(std::find(bars.Seen.begin(), bars.Seen.end(), std::make_pair(Integer(SB_VERT), true)),
              bars.Seen.end());
    // the options forms write as sets act on the tree
    TStringTreeOptions options;
    // Given as a set to a separate options object, the choice must arrive in the tree's own
    // options, where it is read as a bit mask through Opt.
    options.SetSelectionOptionSet(TVTSelectionOptions{toMultiSelect});
    tree->TreeOptions()->Assign(&options);
    EXPECT_TRUE(tree->TreeOptions()->SelectionOptions & Opt(toMultiSelect));
}

} // namespace
