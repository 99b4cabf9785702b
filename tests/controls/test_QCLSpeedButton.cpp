#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FreeingExit.h"
#include "ImageListFixture.h"
#include "controls/uQCLEdit.h"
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

// A handler that frees the control it was called for - the item chosen from its drop-down menu (a tool bar
// rebuilt by the command) or its button's click - and the press must end without touching the freed control.
struct TFreedByHandlerCase {
    const char* Name;
    // Makes the control on the form with the menu and the freeing handler; returns the control to press and
    // the one the handler frees.
    std::function<std::pair<TControl*, TControl*>(TForm*, TPopupMenu*, const TNotifyEvent&)> Make;
    std::vector<Cardinal> Presses;
};

TEST_F(QCLSpeedButton, AControlFreedByItsHandlerIsLeftAlone) {
    auto speedButton = [](TForm* form, TPopupMenu* menu, const TNotifyEvent&) {
        auto* b = new TQCLSpeedButton(form);
        b->SetParent(form);
        b->SetBounds(40, 20, 23, 22);
        b->SetDropDownMenu(menu);
        return std::pair<TControl*, TControl*>(b, b);
    };
    auto edit = [](bool withMenu) {
        return [withMenu](TForm* form, TPopupMenu* menu, const TNotifyEvent& freeIt) {
            auto* e = new TQCLEdit(form);
            e->SetParent(form);
            e->SetBounds(40, 60, 120, 21);
            e->Button()->SetVisible(true);
            if (withMenu) e->Button()->SetDropDownMenu(menu);
            else e->OnButtonClick = freeIt;
            return std::pair<TControl*, TControl*>(e->Button()->Glyph(), e);
        };
    };
    const TFreedByHandlerCase cases[] = {
        {"speed button's menu, left press", speedButton, {WM_LBUTTONDOWN}},
        {"speed button's menu, right press", speedButton, {WM_RBUTTONDOWN}},
        {"edit button's menu", edit(true), {WM_LBUTTONDOWN}},
        {"edit button's click", edit(false), {WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    fForm->Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Integer before = fForm->ComponentCount();
        TControl* freed = nullptr;
        TFreeingExit<TControl> freeing(&freed);
        const auto made = c.Make(fForm.get(), fMenu, TNotifyEvent(&freeing, &TFreeingExit<TControl>::Exit));
        freed = made.second;
        SetPopupMenuHook([&](TPopupMenu*, const TPoint&) { freeing.Exit(nullptr); });
        for (Cardinal press : c.Presses) {
            made.first->Perform(press, press == WM_LBUTTONDOWN ? MK_LBUTTON : 0, At(5, 5));
            if (!freed) break;
        }
        EXPECT_EQ(freed, nullptr);
        EXPECT_EQ(fForm->ComponentCount(), before);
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
