// The control box: its column and row layouts by rectangles, the order by position and tab order, aligned
// controls beside it, the more button with the popup of the controls that do not fit, and the top strip.
#include "FreeingAtFiring.h"
#include "StyledControls.h"
#include "controls/uQCLAction.h"
#include "controls/uQCLControlBox.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StdCtrls.h"

namespace {

class ControlBox : public StyledFixture {
protected:
    void SetUp() override {
        StyledFixture::SetUp();
        Form = new TForm();
        Form->SetBounds(100, 100, 400, 300);
        Box = new TQCLControlBox(Form);
        Box->SetParent(Form);
        Box->SetBounds(10, 10, 80, 120);
        Form->Show();
    }
    void TearDown() override {
        delete Form;
        StyledFixture::TearDown();
    }
    TQCLButton* Add(const String& caption, Integer width = 60, Integer height = 25) {
        auto* b = new TQCLButton(Form);
        b->SetParent(Box);
        b->SetBounds(0, Integer(Buttons.size()) * 30, width, height);
        b->SetCaption(caption);
        Buttons.push_back(b);
        return b;
    }
    TForm* Form = nullptr;
    TQCLControlBox* Box = nullptr;
    std::vector<TQCLButton*> Buttons;
};

} // namespace

TEST_F(ControlBox, AColumnAndItsPlacesAcross) {
    for (const char16_t* c : {u"Nový", u"Opraviť", u"Zmazať"}) Add(c);
    EXPECT_TRUE(Box->Realign());
    EXPECT_EQ(Buttons[0]->BoundsRect(), TRect(8, 0, 72, 25));
    EXPECT_EQ(Buttons[1]->BoundsRect(), TRect(8, 33, 72, 58));
    EXPECT_EQ(Buttons[2]->BoundsRect(), TRect(8, 66, 72, 91));

    struct Case {
        TQCLCustControlBox::TLayoutType Type;
        Integer Left;
    } cases[] = {{TQCLCustControlBox::ltFront, 8}, {TQCLCustControlBox::ltCenter, 24}, {TQCLCustControlBox::ltOpposite, 40}};
    // stretched across while the type is ltAutosize: the width is set once the box keeps widths
    Box->SetLayoutType(TQCLCustControlBox::ltFront);
    Buttons[1]->SetWidth(40);
    for (const Case& c : cases) {
        Box->SetLayoutType(c.Type);
        EXPECT_EQ(Buttons[1]->Left(), c.Left) << int(c.Type);
        EXPECT_EQ(Buttons[1]->Width(), 40);
    }

    // From the bottom: the order from top to bottom is kept, the last one sits at the bottom.
    Box->SetLayoutType(TQCLCustControlBox::ltAutosize);
    Box->SetLayoutDirection(TQCLCustControlBox::ldVerticalBottom);
    EXPECT_EQ(Buttons[2]->BoundsRect(), TRect(8, 95, 72, 120));
    EXPECT_EQ(Buttons[1]->Top(), 62);
    EXPECT_EQ(Buttons[0]->Top(), 29);

    // A row: widths kept (the column made them 64), heights across the box.
    Box->SetLayoutDirection(TQCLCustControlBox::ldHorizontal);
    EXPECT_EQ(Buttons[0]->BoundsRect(), TRect(0, 0, 64, 120));
    EXPECT_EQ(Buttons[1]->BoundsRect(), TRect(72, 0, 136, 120));

    // A top offset moves the layout down and paints a strip in its colour.
    Box->SetLayoutDirection(TQCLCustControlBox::ldVertical);
    Box->SetTopOffset(5);
    Box->SetTopOffsetColor(0x00336699);
    EXPECT_TRUE(Box->Realign());
    EXPECT_EQ(Buttons[0]->Top(), 5);
    auto picture = ControlPicture(Box);
    EXPECT_EQ(PixelOf(picture.get(), 2, 3), TColor(0x00336699));
    EXPECT_NE(PixelOf(picture.get(), 2, 4), TColor(0x00336699));
}

TEST_F(ControlBox, OrderByTabOrderAndAlignedNeighbours) {
    // placed all at once, as a form file places them: each control coming alone would be laid out at once
    Box->DisableAlign();
    auto* first = new TEdit(Form);
    first->SetParent(Box);
    first->SetBounds(0, 50, 60, 20);
    auto* label = new TLabel(Form);
    label->SetParent(Box);
    label->SetBounds(0, 60, 60, 15);
    label->SetAutoSize(false);
    auto* second = new TEdit(Form);
    second->SetParent(Box);
    second->SetBounds(0, 10, 60, 20);
    second->SetTabOrder(1);
    first->SetTabOrder(0);
    ASSERT_TRUE(Box->EnableAlign());
    // The first edit by tab order comes first though it sat lower; the label stays behind it.
    EXPECT_EQ(first->Top(), 0);
    EXPECT_EQ(label->Top(), 28);
    EXPECT_EQ(second->Top(), 51);

    // An aligned control at the top takes its room, and a gap separates it from the others.
    auto* header = new TQCLPanel(Form);
    header->SetParent(Box);
    header->SetHeight(20);
    header->SetAlign(alTop);
    EXPECT_TRUE(Box->Realign());
    EXPECT_EQ(header->BoundsRect(), TRect(0, 0, 80, 20));
    EXPECT_EQ(first->Top(), 28);
    // Controls anchored otherwise are not moved.
    second->SetAnchors(TAnchors{akRight, akTop});
    second->SetTop(3);
    EXPECT_TRUE(Box->Realign());
    EXPECT_EQ(second->Top(), 3);
}

// Children that change or come while the box is shown are laid out again with the others: a button sized to
// its action's new caption pushes the next one along the row, a taller one pushes those below it, and a control
// put into the box takes its place in the column.
TEST_F(ControlBox, ChildrenThatChangeOrComeAreLaidOutAgain) {
    TActionList list(Form);
    TQCLAction action(Form);
    action.SetActionList(&list);
    action.SetCaption(u"A");
    Box->SetBounds(10, 10, 300, 120);
    Box->SetLayoutDirection(TQCLCustControlBox::ldHorizontal);
    for (const char16_t* c : {u"A", u"B"}) Add(c);
    Buttons[0]->SetAction(&action);
    Buttons[0]->SetAutoSize(true);
    const Integer narrow = Buttons[0]->Width();
    EXPECT_EQ(Buttons[1]->Left(), narrow + 8);
    action.SetCaption(u"Uložiť a zavrieť formulár");
    ASSERT_GT(Buttons[0]->Width(), narrow);
    EXPECT_EQ(Buttons[1]->Left(), Buttons[0]->Width() + 8);

    Box->SetLayoutDirection(TQCLCustControlBox::ldVertical);
    Buttons[1]->SetHeight(25); // the row stretched it across
    Buttons[0]->SetHeight(40);
    EXPECT_EQ(Buttons[1]->Top(), 48);
    auto* added = new TQCLButton(Form);
    added->SetBounds(0, 90, 60, 25);
    added->SetParent(Box);
    EXPECT_EQ(added->BoundsRect(), TRect(8, 81, 292, 106));
}

TEST_F(ControlBox, TheMoreButtonAndItsPopup) {
    TActionList list(Form);
    TQCLAction action(Form);
    action.SetActionList(&list);
    action.SetCaption(u"Tlač");
    for (const char16_t* c : {u"A", u"B", u"C", u"D"}) Add(c);
    TQCLButton* print = Add(u"Tlač");
    print->SetAction(&action);
    Box->SetMoreButtonShow(true);
    // Three fit; the last two go to the popup; the more button sits at the right, half the box wide.
    ASSERT_NE(Box->MoreButton(), nullptr);
    EXPECT_EQ(Buttons[2]->Parent(), Box);
    EXPECT_EQ(Buttons[3]->Parent(), Box->MoreBox());
    EXPECT_EQ(print->Parent(), Box->MoreBox());
    TQCLButton* more = Box->MoreButton();
    EXPECT_EQ(more->Parent(), Box);
    EXPECT_TRUE(more->Visible());
    EXPECT_EQ(more->BoundsRect(), TRect(36, 97, 72, 115)); // min(120 - 18 - 5, 91 + 2 * 5)
    EXPECT_EQ(more->Caption(), u">");
    EXPECT_EQ(more->Hint(), u"Ďalšie tlačidlá");
    EXPECT_EQ(Buttons[3]->Height(), 25);

    // A click shows the popup next to the button with the two controls in their order.
    more->Click();
    TForm* popup = Box->MoreForm();
    EXPECT_TRUE(popup->Visible());
    EXPECT_EQ(popup->Height(), 2 * (25 + 8));
    EXPECT_LT(Buttons[3]->Top(), print->Top());
    const TPoint at = more->ClientToScreen(TPoint(0, 0));
    EXPECT_EQ(popup->Left(), at.X);                // below the button, left edges aligned
    EXPECT_EQ(popup->Top(), at.Y + more->Height());
    // Escape closes it; executing an action of one of its buttons closes it too.
    popup->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(popup->Visible());
    more->Click();
    EXPECT_TRUE(popup->Visible());
    action.Execute();
    EXPECT_FALSE(popup->Visible());

    // A taller box takes the controls back.
    Box->SetHeight(200);
    EXPECT_EQ(print->Parent(), Box);
    EXPECT_EQ(Box->MoreBox()->ControlCount(), 0);
}

// The controls taken back from the popup by a taller box are asked for their limits as they move; a handler
// there may free the control or the form at any firing: the pass goes no further into what was freed.
TEST_F(ControlBox, AControlTakenBackFromThePopupMayFreeItselfOrTheForm) {
    for (const auto direction : {TQCLCustControlBox::ldVertical, TQCLCustControlBox::ldVerticalBottom}) {
        SCOPED_TRACE(int(direction));
        TQCLButton* moved = nullptr;
        auto make = [&] {
            delete Form;
            Buttons.clear();
            Form = new TForm();
            Form->SetBounds(100, 100, 400, 300);
            Box = new TQCLControlBox(Form);
            Box->SetParent(Form);
            Box->SetBounds(10, 10, 80, 120);
            Box->SetLayoutDirection(direction);
            Form->Show();
            for (const char16_t* c : {u"A", u"B", u"C", u"D", u"E"}) Add(c);
            Box->SetMoreButtonShow(true);
            moved = Buttons[direction == TQCLCustControlBox::ldVertical ? 4 : 0];
            EXPECT_EQ(moved->Parent(), Box->MoreBox());
        };
        FreeAtEachFiring<TConstrainedResizeEvent>({{"a taller box", [&] { Box->SetHeight(250); }}}, make, moved,
                                                  Form, [](TQCLButton* b, TConstrainedResizeEvent e) {
                                                      b->OnConstrainedResize = e;
                                                  });
    }
}

// The popup opened by a click on the more button takes the keyboard: Escape, sent where keys go, closes it
// (and does not reach the form behind), and the keyboard comes back to the more button.
TEST_F(ControlBox, TheMorePopupTakesTheKeyboardAndGivesItBack) {
    for (const char16_t* c : {u"A", u"B", u"C", u"D", u"E"}) Add(c);
    Box->SetMoreButtonShow(true);
    TQCLButton* more = Box->MoreButton();
    struct TKeys {
        Integer Escapes = 0;
        void KeyDown(TObject*, Word& Key, TShiftState) { Escapes += Key == VK_ESCAPE; }
    } behind;
    Form->SetKeyPreview(true);
    Form->OnKeyDown = TKeyboardEvent(&behind, &TKeys::KeyDown);
    more->SetFocus();
    const LPARAM at = LPARAM(5) | (LPARAM(5) << 16);
    SendMessage(more->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(more->Handle(), WM_LBUTTONUP, 0, at);
    TForm* popup = Box->MoreForm();
    ASSERT_TRUE(popup->Visible());
    const HWND keys = GetFocus();
    SendMessage(keys, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessage(keys, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_FALSE(popup->Visible());
    EXPECT_EQ(behind.Escapes, 0);
    EXPECT_EQ(GetFocus(), more->Handle());
}

TEST_F(ControlBox, TheMoreButtonsCaptionBySize) {
    Box->SetMoreButtonCaption(u"Viac >");
    Box->SetMoreButtonShortCaption(u">");
    Box->SetMoreButtonShow(true);
    struct Case {
        TQCLCustControlBox::TLayoutDirection Direction;
        Integer Size;
        const char16_t* Caption;
    } cases[] = {{TQCLCustControlBox::ldVertical, 14, u">"},
                 {TQCLCustControlBox::ldVertical, 15, u"Viac >"},
                 {TQCLCustControlBox::ldHorizontal, 29, u">"},
                 {TQCLCustControlBox::ldHorizontal, 30, u"Viac >"}};
    for (const Case& c : cases) {
        Box->SetLayoutDirection(c.Direction);
        Box->SetMoreButtonSize(c.Size);
        EXPECT_EQ(Box->MoreButton()->Caption(), c.Caption) << c.Size;
    }
}

TEST_F(ControlBox, ABoxReadFromAFormLaysItsControlsOutInsideItself) {
    RegisterClass<TQCLControlBox>();
    RegisterClass<TQCLButton>();
    const String text = u"object Buttons: TForm\n  Width = 400\n  Height = 300\n"
                        u"  object Box1: TQCLControlBox\n    Left = 50\n    Top = 40\n    Width = 80\n    Height = 120\n"
                        u"    object B1: TQCLButton\n      Left = 0\n      Top = 0\n      Width = 60\n      Height = 25\n    end\n"
                        u"    object B2: TQCLButton\n      Left = 0\n      Top = 30\n      Width = 60\n      Height = 25\n    end\n"
                        u"  end\nend\n";
    TMemoryStream binary;
    ObjectTextToBinary(text, &binary);
    binary.SetPosition(0);
    std::unique_ptr<TForm> read(new TForm());
    ReadComponentFromStream(&binary, read.get());
    auto* box = dynamic_cast<TControl*>(read->FindComponent(u"Box1"));
    auto* b1 = dynamic_cast<TControl*>(read->FindComponent(u"B1"));
    auto* b2 = dynamic_cast<TControl*>(read->FindComponent(u"B2"));
    ASSERT_TRUE(box && b1 && b2);
    EXPECT_EQ(box->BoundsRect(), TRect(50, 40, 130, 160));
    // in the box's own area, not shifted by its place in the form
    EXPECT_EQ(b1->BoundsRect(), TRect(8, 0, 72, 25));
    EXPECT_EQ(b2->BoundsRect(), TRect(8, 33, 72, 58));
}
