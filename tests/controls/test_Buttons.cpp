// The component library's button: its styled face, the default frame the dialog manager moves, the link
// look, caption bounds and the optimal width, by rectangles and pixels.
#include "StyledControls.h"
#include "controls/uQCLButton.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/vcl/ActnList.h"

namespace {

class Buttons : public StyledFixture {
protected:
    void SetUp() override {
        StyledFixture::SetUp();
        Form = new TForm();
        Form->SetBounds(0, 0, 300, 200);
        Form->SetColor(clWhite);
        Form->Show();
    }
    void TearDown() override {
        delete Form;
        StyledFixture::TearDown();
    }
    TQCLButton* NewButton(const String& caption, Integer left = 10) {
        auto* b = new TQCLButton(Form);
        b->SetParent(Form);
        b->SetBounds(left, 10, 120, 30);
        b->SetCaption(caption);
        return b;
    }
    TColor FramePixel(TQCLButton* b) { return PixelOf(ControlPicture(b).get(), 1, 15); }

    TForm* Form = nullptr;
};

// The x of the first column in which a pixel of the colour appears (-1 when none).
Integer FirstColumnOf(TBitmap* b, TColor c, Integer y0, Integer y1) {
    for (Integer x = 0; x < b->Width(); ++x)
        for (Integer y = y0; y < y1; ++y)
            if (PixelOf(b, x, y) == c) return x;
    return -1;
}

// The x of the first column, from X0 on, with a pixel other than the background (text starts there).
Integer FirstInkColumn(TBitmap* b, TColor background, Integer x0, Integer y0, Integer y1) {
    for (Integer x = x0; x < b->Width(); ++x)
        for (Integer y = y0; y < y1; ++y)
            if (PixelOf(b, x, y) != background) return x;
    return -1;
}

} // namespace

TEST_F(Buttons, TheDefaultFrameFollowsTheWindowStyleAndTheFocus) {
    TQCLButton* ok = NewButton(u"OK");
    TQCLButton* other = NewButton(u"Iné", 150);
    ok->SetDefault(true);
    const TColor frame = 0x00FF0000;
    // Before any BM_SETSTYLE the Default property decides; the face is inset by the transparent border.
    auto picture = ControlPicture(ok);
    EXPECT_EQ(PixelOf(picture.get(), 1, 15), frame);
    EXPECT_EQ(PixelOf(picture.get(), 0, 15), clWhite); // the form shows through the border
    EXPECT_EQ(PixelOf(picture.get(), 5, 5), cFaceNormal);
    EXPECT_NE(FramePixel(other), frame);

    // The dialog manager moves the default: the window style wins over the property.
    ok->Perform(BM_SETSTYLE, BS_PUSHBUTTON, 1);
    other->Perform(BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    auto* hook = dynamic_cast<TQCLButtonStyleHook*>(TStyleEngine::FindHook(ok));
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->DefaultByStyle(), 0);
    EXPECT_NE(FramePixel(ok), frame);
    EXPECT_EQ(FramePixel(other), frame);
    ok->Perform(BM_SETSTYLE, 0x07, 1); // another kind: unknown, the property decides again
    EXPECT_EQ(hook->DefaultByStyle(), -1);
    EXPECT_EQ(FramePixel(ok), frame);

    // The focused button: the defaulted face and the frame, default or not.
    ok->SetDefault(false);
    EXPECT_NE(FramePixel(ok), frame);
    ok->SetFocus();
    picture = ControlPicture(ok);
    EXPECT_EQ(PixelOf(picture.get(), 5, 5), cFaceDefaulted);
    EXPECT_EQ(PixelOf(picture.get(), 1, 15), frame);

    // A disabled button has the disabled face and no frame.
    other->SetEnabled(false);
    picture = ControlPicture(other);
    EXPECT_EQ(PixelOf(picture.get(), 5, 5), cFaceDisabled);
}

TEST_F(Buttons, TransparentBorderOnlyUnderACustomStyle) {
    TQCLButton* b = NewButton(u"");
    EXPECT_EQ(PixelOf(ControlPicture(b).get(), 0, 0), clWhite);
    EXPECT_EQ(Style.LastRect, TRect(1, 1, 119, 29));
    b->SetDrawTransparentBorder(false);
    EXPECT_EQ(PixelOf(ControlPicture(b).get(), 0, 0), cFaceNormal);
    EXPECT_EQ(Style.LastRect, TRect(0, 0, 120, 30));
}

TEST_F(Buttons, CaptionBoundsAndTheLinkLook) {
    TQCLButton* b = NewButton(u"Ďalej");
    EXPECT_EQ(b->CaptionLeft(), 2);
    EXPECT_EQ(b->CaptionRight(), 118);
    b->SetCaptionAlignment(taLeftJustify);
    EXPECT_EQ(b->CaptionLeft(), 12);
    auto picture = ControlPicture(b);
    // The caption's first ink lies its glyph's side bearing right of where it starts.
    TBitmap alone(40, 30);
    alone.Canvas()->Brush()->SetColor(clWhite);
    alone.Canvas()->FillRect(TRect(0, 0, 40, 30));
    alone.Canvas()->Font()->Assign(b->Font());
    alone.Canvas()->TextOut(0, 0, b->Caption());
    const Integer bearing = FirstInkColumn(&alone, clWhite, 0, 0, 30);
    EXPECT_EQ(FirstInkColumn(picture.get(), cFaceNormal, 2, 3, 27), 12 + bearing);

    // The link: no face, underlined caption in the secondary colour starting at 10, the hand cursor.
    b->SetPaintStyle(bpsLinkStyle);
    EXPECT_EQ(b->Cursor(), crHandPoint);
    b->SetPaintStyle(bpsButtonStyle);
    EXPECT_EQ(b->Cursor(), crHandPoint); // the button style leaves the cursor alone
    b->SetPaintStyle(bpsLinkStyle);
    picture = ControlPicture(b);
    EXPECT_EQ(FirstInkColumn(picture.get(), clWhite, 0, 0, 30), 10);
    EXPECT_EQ(FirstColumnOf(picture.get(), cFaceNormal, 0, 30), -1);
    EXPECT_NE(FirstColumnOf(picture.get(), TColor(0x00FF0000), 0, 30), -1); // the caption's colour
    // Disabled: the light colour and no frame.
    b->SetEnabled(false);
    picture = ControlPicture(b);
    EXPECT_EQ(FirstColumnOf(picture.get(), TColor(0x00FF0000), 0, 30), -1);
    EXPECT_NE(FirstColumnOf(picture.get(), TColor(0x00FFA0A0), 2, 28), -1);
    EXPECT_EQ(FirstInkColumn(picture.get(), clWhite, 0, 0, 30), 10);
    // An enabled default link gets the frame in the secondary colour.
    b->SetEnabled(true);
    b->SetDefault(true);
    EXPECT_EQ(PixelOf(ControlPicture(b).get(), 1, 15), TColor(0x00FF0000));
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "buttons.png").string()));
}

TEST_F(Buttons, OptimalWidthByStyle) {
    TQCLButton* b = NewButton(u"Uložiť a zavrieť");
    TBitmap measure(1, 1);
    measure.Canvas()->Font()->Assign(b->Font());
    const Integer text = measure.Canvas()->TextWidth(b->Caption());
    struct Case {
        TAlignment Align;
        bool System;
        Integer Width;
    } cases[] = {{taCenter, false, text + 20}, {taLeftJustify, false, text + 30}, {taCenter, true, text}};
    for (const Case& c : cases) {
        TStyleManager::SetStyle(c.System ? nullptr : &Style);
        b->SetAutoSize(false);
        b->SetCaptionAlignment(c.Align);
        b->SetAutoSize(true);
        EXPECT_EQ(b->Width(), c.Width) << int(c.Align) << c.System;
    }
    // The width follows a new caption.
    TStyleManager::SetStyle(&Style);
    b->SetCaptionAlignment(taCenter);
    b->SetCaption(u"OK");
    EXPECT_EQ(b->Width(), measure.Canvas()->TextWidth(u"OK") + 20);
}

TEST_F(Buttons, ActionsAndTheStoredCaption) {
    TActionList list(Form);
    TAction action(Form);
    action.SetActionList(&list);
    action.SetCaption(u"Zmazať");
    TQCLButton* b = NewButton(u"Button1");
    b->SetName(u"Button1");
    EXPECT_FALSE(b->IsCaptionStored()); // the caption is the name
    b->SetCaption(u"Iné");
    EXPECT_TRUE(b->IsCaptionStored());
    b->SetAction(&action);
    EXPECT_EQ(b->Caption(), u"Zmazať");
    EXPECT_FALSE(b->IsCaptionStored()); // the action supplies it
    action.SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    // Streamed and read back with its own properties.
    b->SetAction(nullptr);
    b->SetCaptionAlignment(taRightJustify);
    b->SetPaintStyle(bpsLinkStyle);
    TMemoryStream stream;
    WriteComponentToStream(&stream, b);
    stream.SetPosition(0);
    TQCLButton copy;
    ReadComponentFromStream(&stream, &copy);
    EXPECT_EQ(copy.CaptionAlignment(), taRightJustify);
    EXPECT_EQ(copy.PaintStyle(), bpsLinkStyle);
}
