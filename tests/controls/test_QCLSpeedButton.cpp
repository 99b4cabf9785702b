#include <gtest/gtest.h>

#include <string>

#include "ImageListFixture.h"
#include "controls/uQCLSpeedButton.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/vcl/Menus.h"

namespace {

class TTestSpeedButton : public TQCLSpeedButton {
public:
    using TQCLSpeedButton::TQCLSpeedButton;
    TRect DrawRect() { return AdjustDrawRect(ClientRect()); }
};

LPARAM At(Integer x, Integer y) {
    return LPARAM((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFF));
}

class QCLSpeedButton : public ImageListFixture {
protected:
    void SetUp() override {
        ImageListFixture::SetUp();
        fForm = std::make_unique<TForm>(nullptr);
        fForm->SetBounds(100, 50, 300, 200);
        fButton = new TTestSpeedButton(fForm.get());
        fButton->SetParent(fForm.get());
        fButton->SetBounds(10, 20, 23, 22);
        fMenu = new TPopupMenu(fForm.get());
        auto* item = new TMenuItem(fMenu);
        item->SetCaption(u"Jedna");
        fMenu->Items()->Add(item);
        SetPopupMenuHook([this](TPopupMenu* m, const TPoint& at) {
            ++fShown;
            fShownMenu = m;
            fShownAt = at;
        });
    }
    void TearDown() override {
        SetPopupMenuHook(nullptr);
        fForm.reset();
        ImageListFixture::TearDown();
    }
    // The pixel of the painted button.
    TColor Pixel(Integer x, Integer y) { return ControlPicture(fButton)->Canvas()->Pixel(x, y); }
    Integer MarkX() const { return fButton->ClientRect().Right - 11; }
    Integer MarkY() const { return fButton->ClientRect().Height() / 2; }

    std::unique_ptr<TForm> fForm;
    TTestSpeedButton* fButton = nullptr;
    TPopupMenu* fMenu = nullptr;
    Integer fShown = 0;
    TPopupMenu* fShownMenu = nullptr;
    TPoint fShownAt;
};

TEST_F(QCLSpeedButton, MarkOnlyWithAMenu) {
    EXPECT_TRUE(fButton->MarkDropDown());
    EXPECT_EQ(fButton->DrawRect(), fButton->ClientRect());
    EXPECT_NE(Pixel(MarkX() + 3, MarkY() + 2), ColorToRGB(clBtnText));

    fButton->SetDropDownMenu(fMenu);
    EXPECT_EQ(fButton->DrawRect().Right, fButton->ClientRect().Right - 11);
    // the triangle: 7, 5, 3 and 1 pixels
    for (Integer x = 0; x < 7; ++x) EXPECT_EQ(Pixel(MarkX() + x, MarkY() - 1), ColorToRGB(clBtnText));
    EXPECT_EQ(Pixel(MarkX() + 3, MarkY() + 2), ColorToRGB(clBtnText));
    EXPECT_NE(Pixel(MarkX() + 2, MarkY() + 2), ColorToRGB(clBtnText));
    EXPECT_NE(Pixel(MarkX(), MarkY()), ColorToRGB(clBtnText));

    fButton->SetMarkDropDown(false);
    EXPECT_EQ(fButton->DrawRect(), fButton->ClientRect());
    EXPECT_NE(Pixel(MarkX() + 3, MarkY() + 2), ColorToRGB(clBtnText));
}

TEST_F(QCLSpeedButton, DisabledMarkIsEmbossed) {
    fButton->SetDropDownMenu(fMenu);
    fButton->SetEnabled(false);
    EXPECT_EQ(Pixel(MarkX(), MarkY() - 1), ColorToRGB(clBtnShadow));
    // the highlight shows one pixel right and down where the shadow does not cover it
    EXPECT_EQ(Pixel(MarkX() + 7, MarkY()), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(Pixel(MarkX() + 4, MarkY() + 3), ColorToRGB(clBtnHighlight));
}

// The form's focused control, told of every cancel mode.
class TCancelProbe : public TWinControl {
public:
    using TWinControl::TWinControl;
    Integer Cancels = 0;
    TControl* Sender = nullptr;
    void Dispatch(TMessage& message) override {
        if (message.Msg == CM_CANCELMODE) {
            ++Cancels;
            Sender = reinterpret_cast<TControl*>(message.LParam);
        }
        TWinControl::Dispatch(message);
    }
};

TEST_F(QCLSpeedButton, PressingDropsTheMenuDown) {
    // the focused control hears the form's cancel mode first (an open drop-down of its own closes)
    auto* focused = new TCancelProbe(fForm.get());
    focused->SetParent(fForm.get());
    focused->SetBounds(100, 20, 50, 20);
    fForm->Show();
    fForm->SetActiveControl(focused);
    Integer clicks = 0;
    struct TCounter : TObject {
        Integer* Count;
        void Click(TObject*) { ++*Count; }
    } counter;
    counter.Count = &clicks;
    fButton->OnClick = TNotifyEvent(&counter, &TCounter::Click);
    fButton->SetDropDownMenu(fMenu);
    fButton->Perform(WM_LBUTTONDOWN, 0, At(5, 5));
    EXPECT_EQ(fShown, 1);
    EXPECT_EQ(fShownMenu, fMenu);
    EXPECT_EQ(fMenu->PopupComponent(), fButton);
    // paLeft: one pixel left of the button, directly below it
    EXPECT_EQ(fShownAt, fButton->ClientToScreen(TPoint(-1, 22)));
    EXPECT_EQ(focused->Cancels, 1);
    EXPECT_EQ(focused->Sender, fButton);
    // the press is over once the menu has closed
    EXPECT_EQ(fButton->State(), bsUp);
    EXPECT_EQ(clicks, 1);

    // the right edge of the menu at client X = 24
    fMenu->SetAlignment(paRight);
    EXPECT_EQ(fButton->GetDropDownPoint(), TPoint(24, 22));
    fMenu->SetAlignment(paCenter);
    EXPECT_EQ(fButton->GetDropDownPoint(), TPoint(11, 22));

    // a right press drops it down too
    fButton->Perform(WM_RBUTTONDOWN, 0, At(5, 5));
    EXPECT_EQ(fShown, 2);
}

TEST_F(QCLSpeedButton, AutoPopupOffOpensOnlyOnRequest) {
    fButton->SetDropDownMenu(fMenu);
    fMenu->SetAutoPopup(false);
    fButton->Perform(WM_LBUTTONDOWN, 0, At(5, 5));
    EXPECT_EQ(fShown, 0);
    EXPECT_EQ(fButton->State(), bsDown);
    fButton->Perform(WM_LBUTTONUP, 0, At(5, 5));
    EXPECT_EQ(fButton->State(), bsUp);
    EXPECT_TRUE(fButton->CheckBtnMenuDropDown());
    EXPECT_EQ(fShown, 1);

    fButton->SetComponentState(csDesigning, true);
    EXPECT_FALSE(fButton->CheckBtnMenuDropDown());
    fButton->Perform(WM_LBUTTONDOWN, 0, At(5, 5));
    EXPECT_EQ(fShown, 1);
    fButton->SetComponentState(csDesigning, false);

    TQCLSpeedButton lonely;
    EXPECT_EQ(lonely.GetDropDownPoint(), TPoint(0, 0));
    EXPECT_FALSE(lonely.CheckBtnMenuDropDown());
}

TEST_F(QCLSpeedButton, FreedMenuLeavesTheButton) {
    fButton->SetDropDownMenu(fMenu);
    delete fMenu;
    fMenu = nullptr;
    EXPECT_EQ(fButton->DropDownMenu(), nullptr);
    EXPECT_EQ(fButton->DrawRect(), fButton->ClientRect());
    EXPECT_NE(Pixel(MarkX() + 3, MarkY() + 2), ColorToRGB(clBtnText));
}

// A menu shared with longer-lived owners outlives the button it last dropped down from: it must not keep
// pointing at the freed button (its item handlers read the popup component).
TEST_F(QCLSpeedButton, AFreedButtonIsNoLongerTheMenusPopupComponent) {
    auto* other = new TQCLSpeedButton(fForm.get());
    other->SetDropDownMenu(fMenu);
    fButton->SetDropDownMenu(fMenu);
    EXPECT_TRUE(fButton->CheckBtnMenuDropDown());
    EXPECT_EQ(fMenu->PopupComponent(), fButton);
    // freeing a button the menu was not last shown from leaves the menu's component alone
    delete other;
    EXPECT_EQ(fMenu->PopupComponent(), fButton);
    // nor does a menu the button let go of
    fButton->SetDropDownMenu(nullptr);
    EXPECT_EQ(fMenu->PopupComponent(), nullptr);
    fButton->SetDropDownMenu(fMenu);
    EXPECT_TRUE(fButton->CheckBtnMenuDropDown());
    delete fButton;
    fButton = nullptr;
    EXPECT_EQ(fMenu->PopupComponent(), nullptr);
}

// The item chosen from the drop-down menu, or a mouse-down handler, may free the button it was pressed on:
// nothing of the button is touched afterwards (the sanitizer watches).
TEST_F(QCLSpeedButton, APressWhoseMenuItemFreesTheButtonEndsThere) {
    struct TFreer : TObject {
        TTestSpeedButton** Button;
        Integer Runs = 0;
        void Free(TObject*) {
            ++Runs;
            delete *Button;
            *Button = nullptr;
        }
        void FreeOnDown(TObject* s, TMouseButton, TShiftState, Integer, Integer) { Free(s); }
    } freer;
    freer.Button = &fButton;
    const struct {
        const char* Name;
        bool ByTheItem;
        Cardinal Message;
    } cases[] = {
        {"left press, the item frees it", true, WM_LBUTTONDOWN},
        {"right press, the item frees it", true, WM_RBUTTONDOWN},
        {"left press, OnMouseDown frees it", false, WM_LBUTTONDOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!fButton) {
            fButton = new TTestSpeedButton(fForm.get());
            fButton->SetParent(fForm.get());
            fButton->SetBounds(10, 20, 23, 22);
        }
        fButton->SetDropDownMenu(fMenu);
        TMenuItem* item = fMenu->Items()->Items(0);
        item->OnClick = c.ByTheItem ? TNotifyEvent(&freer, &TFreer::Free) : TNotifyEvent();
        fButton->OnMouseDown = c.ByTheItem ? TMouseEvent() : TMouseEvent(&freer, &TFreer::FreeOnDown);
        // the chosen item runs while the menu is shown
        SetPopupMenuHook([item](TPopupMenu*, const TPoint&) { item->Click(); });
        const Integer runs = freer.Runs;
        fButton->Perform(c.Message, 0, At(5, 5));
        EXPECT_EQ(fButton, nullptr);
        EXPECT_EQ(freer.Runs, runs + 1);
        EXPECT_EQ(fMenu->PopupComponent(), nullptr);
    }
}

bool ContainsInQCLSpeedButton(const TBytes& data, const std::string& text) {
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

TEST_F(QCLSpeedButton, GlyphFromANamedList) {
    fButton->SetImageListName(u"ButtonImages");
    EXPECT_TRUE(fButton->Glyph()->Empty());
    fButton->SetImageIndex(3);
    EXPECT_EQ(fButton->Glyph()->Width(), 40);
    EXPECT_EQ(fButton->Glyph()->Height(), 20);
    EXPECT_EQ(fButton->NumGlyphs(), 2);
    TIcon expected;
    fImages->GetImageList(u"ButtonImages")->GetIcon(3, &expected);
    EXPECT_EQ(fButton->Glyph()->PixelValue(10, 10) & 0xFFFFFFu, expected.Image()->PixelValue(10, 10) & 0xFFFFFFu);
    EXPECT_FALSE(fButton->IsGlyphStored());

    TBytesStream s;
    fButton->SetName(u"Button1");
    WriteComponentToStream(&s, fButton);
    EXPECT_FALSE(ContainsInQCLSpeedButton(s.Bytes(), "Glyph.Data"));

    // the same index or -1 changes nothing
    fButton->Glyph()->Canvas()->SetPixel(0, 0, clRed);
    fButton->SetImageIndex(3);
    fButton->SetImageIndex(-1);
    EXPECT_EQ(fButton->ImageIndex(), 3);
    EXPECT_EQ(fButton->Glyph()->Canvas()->Pixel(0, 0), clRed);

    // a list of four glyphs per image: clamped by the base to four
    fButton->SetImageListName(u"SiteTopImages");
    EXPECT_EQ(fButton->NumGlyphs(), 4);
    EXPECT_EQ(fButton->Glyph()->Width(), 120);

    // a plain glyph is stored
    TQCLSpeedButton plain;
    plain.SetName(u"Plain");
    plain.Glyph()->SetSize(4, 4);
    TBytesStream p;
    WriteComponentToStream(&p, &plain);
    EXPECT_TRUE(ContainsInQCLSpeedButton(p.Bytes(), "Glyph.Data"));
}

// Before the user interface has its image lists (a form read early, a run without them) the button keeps
// the list's name and index and its glyph, and a form file that names them still reads.
TEST_F(QCLSpeedButton, WithoutTheImageListsTheNamesAreKept) {
    SetStyleContext(nullptr);
    fButton->SetImageListName(u"ButtonImages");
    fButton->SetImageIndex(3);
    EXPECT_EQ(fButton->ImageIndex(), 3);
    EXPECT_EQ(fButton->NumGlyphs(), 1);
    EXPECT_TRUE(fButton->Glyph()->Empty());

    TMemoryStream stream;
    ObjectTextToBinary(u"object B: TQCLSpeedButton\n  ImageListName = 'ButtonImages'\n  ImageIndex = 5\nend\n",
                       &stream);
    stream.SetPosition(0);
    TQCLSpeedButton read;
    ASSERT_NO_THROW(ReadComponentFromStream(&stream, &read));
    EXPECT_EQ(read.ImageListName(), u"ButtonImages");
    EXPECT_EQ(read.ImageIndex(), 5);
}

// A picture of a speed button with a glyph and its drop-down mark, for a person to look at.
TEST_F(QCLSpeedButton, Picture) {
    fButton->SetBounds(10, 20, 40, 26);
    fButton->SetImageListName(u"ButtonImages");
    fButton->SetImageIndex(1);
    fButton->SetDropDownMenu(fMenu);
    const auto file = TempDir() / "speed_button.png";
    SaveControlPicture(fButton, FromUtf8(file.string()));
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
