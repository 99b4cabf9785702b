#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/vcl/DragDrop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Windows.h"
#include "styles/uStyleEngine.h"
#include "styles/uVclButtonStyleHook.h"

namespace {

// A custom style that is not the system one; its button has see-through parts.
struct TTestStyle : TCustomStyleServices {
    String GetName() override { return u"Test"; }
    bool HasTransparentParts(const TThemedElementDetails& d) override { return d.Element == teButton; }
    void DrawParentBackground(TControl*, HDC dc, const TThemedElementDetails*, bool, const TRect*) override {
        ++Backgrounds;
        TCanvas c;
        c.SetHandle(dc);
        c.Brush()->SetColor(clBlue);
        c.FillRect(TRect(0, 0, 4, 4));
        c.SetHandle(nullptr);
    }
    Integer Backgrounds = 0;
};

// The face: red while pressed, green otherwise, over the left half only (the background shows on the right).
class TFaceHook : public TVclButtonStyleHook {
    QX_CLASS(TFaceHook, TVclButtonStyleHook)
public:
    using TVclButtonStyleHook::TVclButtonStyleHook;

protected:
    void Paint(TCanvas* canvas) override {
        canvas->Brush()->SetColor(FPressed ? clRed : clLime);
        canvas->FillRect(TRect(4, 4, Control()->Width() / 2, Control()->Height()));
    }
};

LPARAM XY(Integer x, Integer y) { return LPARAM(uint16_t(x)) | (LPARAM(uint16_t(y)) << 16); }

struct ButtonHook : ::testing::Test {
    TTestStyle style;
    TForm* form = nullptr;
    TButton* button = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    Integer splitWidth = 0;
    bool dropDownSeen = false;
    std::optional<std::vector<TStyleHookClass>> savedButton;

    void SetUp() override {
        // put back as found: a class left registered with no hook would make the engine refuse its controls
        savedButton = TCustomStyleEngine::SavedStyleHooks(&TButton::StaticClassInfo());
        TCustomStyleEngine::RegisterStyleHook<TButton, TFaceHook>();
        TStyleEngine::Initialize();
        TStyleManager::SetStyle(&style);
        form = new TForm();
        form->SetBounds(100, 100, 300, 200);
        form->SetWindowProc([this](TMessage& m) {
            if (m.Msg == WM_COMMAND) commands.push_back({m.WParam, m.LParam});
            form->WndProc(m);
        });
        button = new TButton(form);
        button->SetParent(form);
        button->SetBounds(10, 10, 80, 24);
        button->SetWindowProc([this](TMessage& m) {
            if (m.Msg == BCM_GETSPLITINFO && splitWidth > 0) {
                reinterpret_cast<BUTTON_SPLITINFO*>(m.LParam)->size.cx = splitWidth;
                m.Result = 1;
                return;
            }
            if (m.Msg == CN_NOTIFY) dropDownSeen = Hook()->DropDown();
            button->WndProc(m);
        });
        form->Show();
        SetWindowLong(button->Handle(), GWL_ID, 42);
        button->Perform(WM_NULL, 0, 0); // the hook comes with the first message
    }
    void TearDown() override {
        delete form;
        TStyleManager::SetStyle(nullptr);
        TStyleEngine::Finalize();
        TCustomStyleEngine::UnRegisterStyleHook<TButton, TFaceHook>();
        TCustomStyleEngine::RestoreStyleHooks(&TButton::StaticClassInfo(), savedButton);
        SetCursorPos(0, 0);
    }
    TFaceHook* Hook() { return static_cast<TFaceHook*>(TStyleEngine::FindHook(button)); }
    void Send(Cardinal msg, WPARAM w, LPARAM l) { button->Perform(msg, w, l); }
};

} // namespace

TEST_F(ButtonHook, PressAndReleaseInsideClicksTheParent) {
    ASSERT_NE(Hook(), nullptr);
    EXPECT_TRUE(Hook()->OverridePaint && Hook()->OverrideEraseBkgnd && Hook()->DoubleBuffered);
    Send(WM_LBUTTONDOWN, 0, XY(5, 5));
    EXPECT_TRUE(Hook()->Pressed());
    EXPECT_TRUE(Hook()->MouseDown());
    EXPECT_EQ(GetCapture(), button->Handle());
    EXPECT_EQ(GetFocus(), button->Handle());
    Send(WM_LBUTTONUP, 0, XY(5, 5));
    EXPECT_FALSE(Hook()->Pressed());
    EXPECT_FALSE(Hook()->MouseDown());
    EXPECT_EQ(GetCapture(), HWND(0));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, WPARAM(42) | (WPARAM(BN_CLICKED) << 16));
    EXPECT_EQ(commands[0].second, LPARAM(button->Handle()));
}

// A double click as the display sends it (press, release, double-click press, release) clicks the button twice,
// as it does without a style: the hook's second press must reach the button's own tracking too.
TEST_F(ButtonHook, ADoubleClickClicksTheButtonTwice) {
    struct TCount {
        Integer Clicks = 0;
        void Click(TObject*) { ++Clicks; }
    } count;
    button->OnClick = TNotifyEvent(&count, &TCount::Click);
    ASSERT_NE(Hook(), nullptr);
    struct Step {
        Cardinal Msg;
        WPARAM Keys;
        Integer Clicks;
    } steps[] = {{WM_LBUTTONDOWN, MK_LBUTTON, 0}, {WM_LBUTTONUP, 0, 1}, {WM_LBUTTONDBLCLK, MK_LBUTTON, 1},
                 {WM_LBUTTONUP, 0, 2}};
    for (const Step& step : steps) {
        SendMessage(button->Handle(), step.Msg, step.Keys, XY(5, 5));
        EXPECT_EQ(count.Clicks, step.Clicks) << "after message " << step.Msg;
    }
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_FALSE(Hook()->Pressed());
    EXPECT_EQ(GetCapture(), HWND(0));
}

TEST_F(ButtonHook, LeavingWhilePressedAndReleasingOutside) {
    Send(WM_LBUTTONDOWN, 0, XY(5, 5));
    Send(WM_MOUSEMOVE, 0, XY(-30, 5)); // left of the button, over the form
    EXPECT_FALSE(Hook()->Pressed());
    EXPECT_FALSE(Hook()->MouseInControl);
    EXPECT_TRUE(Hook()->MouseDown());
    Send(WM_MOUSEMOVE, 0, XY(20, 10));
    EXPECT_TRUE(Hook()->Pressed());
    EXPECT_TRUE(Hook()->MouseInControl);
    Send(WM_MOUSEMOVE, 0, XY(500, 5));
    Send(WM_LBUTTONUP, 0, XY(500, 5));
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(Hook()->MouseDown());
}

// A press that loses the mouse or the focus before its release (a box pops up) ends there, as a plain button's
// does: the normal face again, and the release that follows over the button clicks nothing.
TEST_F(ButtonHook, APressEndedByLosingTheMouseOrTheFocusClicksNothing) {
    struct TCount {
        Integer Clicks = 0;
        void Click(TObject*) { ++Clicks; }
    } count;
    button->OnClick = TNotifyEvent(&count, &TCount::Click);
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 60, 80, 24);
    const struct {
        const char* Name;
        std::function<void()> End;
    } cases[] = {
        {"another window takes the mouse", [&] { SetCapture(form->Handle()); }},
        {"the mode is cancelled", [&] { SendMessage(button->Handle(), WM_CANCELMODE, 0, 0); }},
        {"the focus leaves", [&] { other->SetFocus(); }},
    };
    TBitmap picture(300, 200);
    const Integer bx = button->Left() + form->ClientOrigin().X - form->Left(),
                  by = button->Top() + form->ClientOrigin().Y - form->Top();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        commands.clear();
        count.Clicks = 0;
        SendMessage(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, XY(5, 5));
        ASSERT_TRUE(Hook()->Pressed());
        c.End();
        EXPECT_FALSE(Hook()->Pressed());
        EXPECT_FALSE(Hook()->MouseDown());
        EXPECT_NE(GetCapture(), button->Handle());
        form->PaintTo(picture.Canvas(), 0, 0);
        EXPECT_EQ(picture.Canvas()->Pixel(bx + 10, by + 10), clLime) << "the normal face";
        SendMessage(button->Handle(), WM_MOUSEMOVE, MK_LBUTTON, XY(6, 5));
        EXPECT_FALSE(Hook()->Pressed());
        SendMessage(button->Handle(), WM_LBUTTONUP, 0, XY(6, 5));
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(count.Clicks, 0);
        ReleaseCapture();
    }
    // a whole press still clicks
    commands.clear();
    count.Clicks = 0;
    SendMessage(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, XY(5, 5));
    SendMessage(button->Handle(), WM_LBUTTONUP, 0, XY(5, 5));
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(count.Clicks, 1);
}

TEST_F(ButtonHook, SplitPartDragModeAndKeyboard) {
    SetWindowLong(button->Handle(), GWL_STYLE, GetWindowLong(button->Handle(), GWL_STYLE) | BS_SPLITBUTTON);
    splitWidth = 20;
    TComponent menu;
    button->SetDropDownMenu(&menu);
    Send(WM_LBUTTONDOWN, 0, XY(70, 5)); // on the split part
    EXPECT_FALSE(Hook()->Pressed());
    EXPECT_EQ(GetCapture(), HWND(0));
    Send(WM_LBUTTONDOWN, 0, XY(30, 5));
    EXPECT_TRUE(Hook()->Pressed());
    Send(WM_LBUTTONUP, 0, XY(30, 5));
    button->SetDropDownMenu(nullptr);
    Send(WM_LBUTTONDOWN, 0, XY(70, 5)); // without a menu the whole width presses
    EXPECT_TRUE(Hook()->Pressed());
    Send(WM_LBUTTONUP, 0, XY(70, 5));
    EXPECT_EQ(commands.size(), 2u);
    // Automatic drag: no capture, no press, no click of the hook's own; the mouse belongs to the button's drag.
    button->SetDragMode(dmAutomatic);
    Send(WM_LBUTTONDOWN, 0, XY(30, 5));
    EXPECT_FALSE(Hook()->Pressed());
    EXPECT_NE(GetCapture(), button->Handle());
    EXPECT_TRUE(button->Dragging());
    EXPECT_EQ(GetCapture(), DragCaptureWindow());
    SendMessage(GetCapture(), WM_LBUTTONUP, 0, XY(30, 5));
    EXPECT_FALSE(button->Dragging());
    EXPECT_EQ(GetCapture(), HWND(0));
    Send(WM_LBUTTONUP, 0, XY(30, 5));
    EXPECT_EQ(commands.size(), 2u);
    button->SetDragMode(dmManual);
    // Space shows the pressed face; released with the cursor elsewhere, the mouse is not in the control.
    Send(WM_KEYDOWN, 32, 0);
    EXPECT_TRUE(Hook()->Pressed());
    EXPECT_TRUE(Hook()->MouseInControl);
    SetCursorPos(5, 5);
    Send(WM_KEYUP, 32, 0);
    EXPECT_FALSE(Hook()->Pressed());
    EXPECT_FALSE(Hook()->MouseInControl);
    Send(WM_KEYDOWN, 32, 0);
    TPoint inside(20, 10);
    ClientToScreen(button->Handle(), inside);
    SetCursorPos(inside.X, inside.Y);
    Send(WM_KEYUP, 32, 0);
    EXPECT_TRUE(Hook()->MouseInControl);
    EXPECT_TRUE(commands.size() == 2u);
}

TEST_F(ButtonHook, DropDownHandshakeAndPainting) {
    NMHDR hdr;
    hdr.hwndFrom = button->Handle();
    hdr.code = BCN_DROPDOWN;
    Send(CN_NOTIFY, 0, LPARAM(&hdr));
    EXPECT_TRUE(dropDownSeen);
    EXPECT_FALSE(Hook()->DropDown());
    hdr.code = BCN_FIRST;
    Send(CN_NOTIFY, 0, LPARAM(&hdr));
    EXPECT_FALSE(dropDownSeen);
    // The hook paints: background first (the style's parent background), then the face.
    TBitmap picture(300, 200);
    form->PaintTo(picture.Canvas(), 0, 0);
    Integer bx = button->Left() + form->ClientOrigin().X - form->Left(), by = button->Top() + form->ClientOrigin().Y - form->Top();
    EXPECT_EQ(picture.Canvas()->Pixel(bx + 1, by + 1), clBlue);
    EXPECT_EQ(picture.Canvas()->Pixel(bx + 10, by + 10), clLime);
    EXPECT_GT(style.Backgrounds, 0);
    Send(WM_LBUTTONDOWN, 0, XY(5, 5));
    form->PaintTo(picture.Canvas(), 0, 0);
    EXPECT_EQ(picture.Canvas()->Pixel(bx + 10, by + 10), clRed);
    Send(WM_LBUTTONUP, 0, XY(5, 5));
    // Under the system style the hook stays out of the way.
    TStyleManager::SetStyle(nullptr);
    Send(WM_LBUTTONDOWN, 0, XY(5, 5));
    EXPECT_FALSE(Hook()->Pressed());
}

namespace {
class TOtherHook : public TVclButtonStyleHook {
    QX_CLASS(TOtherHook, TVclButtonStyleHook)
public:
    using TVclButtonStyleHook::TVclButtonStyleHook;
};
class TMyButton : public TButton {
    QX_CLASS(TMyButton, TButton)
public:
    using TButton::TButton;
};
} // namespace

TEST_F(ButtonHook, EngineRegistryAndRelease) {
    // The hook class registered last serves; a descendant class without its own registration takes its
    // ancestor's.
    TCustomStyleEngine::RegisterStyleHook<TButton, TOtherHook>();
    auto* mine = new TMyButton(form);
    mine->SetParent(form);
    mine->Perform(WM_NULL, 0, 0);
    EXPECT_TRUE(dynamic_cast<TOtherHook*>(TStyleEngine::FindHook(mine)));
    EXPECT_TRUE(dynamic_cast<TFaceHook*>(TStyleEngine::FindHook(button))); // made before
    // Unregistering a hook class releases its hooks.
    TCustomStyleEngine::UnRegisterStyleHook<TButton, TOtherHook>();
    EXPECT_EQ(TStyleEngine::FindHook(mine), nullptr);
    EXPECT_NE(TStyleEngine::FindHook(button), nullptr);
    // A control's hook goes with its window.
    mine->Perform(WM_NULL, 0, 0);
    EXPECT_TRUE(dynamic_cast<TFaceHook*>(TStyleEngine::FindHook(mine)));
    mine->DestroyHandle();
    EXPECT_EQ(TStyleEngine::FindHook(mine), nullptr);
    // Releasing a form's hook releases its hooked children; a child without a hook is left alone.
    const auto formHooks = TCustomStyleEngine::SavedStyleHooks(&TForm::StaticClassInfo());
    TCustomStyleEngine::RegisterStyleHook<TForm, TStyleHook>();
    form->Perform(WM_NULL, 0, 0);
    ASSERT_NE(TStyleEngine::FindHook(form), nullptr);
    TStyleEngine::ReleaseControlHook(form);
    EXPECT_EQ(TStyleEngine::FindHook(form), nullptr);
    EXPECT_EQ(TStyleEngine::FindHook(button), nullptr);
    TCustomStyleEngine::UnRegisterStyleHook<TForm, TStyleHook>();
    // A registered class whose list went empty: the engine refuses to guess.
    EXPECT_THROW(TStyleEngine::HandleMessage(form, *std::make_unique<TMessage>()), EStyleEngineException);
    TCustomStyleEngine::RestoreStyleHooks(&TForm::StaticClassInfo(), formHooks); // as the test found it
    // After the end of the engine, notifications do nothing.
    TStyleEngine::Finalize();
    TStyleEngine::Notification(snReleaseAllStyleHooks, nullptr);
    EXPECT_TRUE(TStyleEngine::Finalized());
    TStyleEngine::Initialize();
}

TEST_F(ButtonHook, RegistrationsPutBackAsTheyWere) {
    const TClass mineClass = &TMyButton::StaticClassInfo(), buttonClass = &TButton::StaticClassInfo();
    // a class registered for a while only: afterwards it is not registered at all and takes its ancestor's
    const auto none = TCustomStyleEngine::SavedStyleHooks(mineClass);
    ASSERT_FALSE(none.has_value());
    TCustomStyleEngine::RegisterStyleHook<TMyButton, TOtherHook>();
    auto* mine = new TMyButton(form);
    mine->SetParent(form);
    mine->Perform(WM_NULL, 0, 0);
    EXPECT_TRUE(dynamic_cast<TOtherHook*>(TStyleEngine::FindHook(mine)));
    TCustomStyleEngine::RestoreStyleHooks(mineClass, none);
    EXPECT_EQ(TCustomStyleEngine::RegisteredHooks(mineClass), nullptr);
    EXPECT_EQ(TStyleEngine::FindHook(mine), nullptr); // the hook made from it went
    EXPECT_NO_THROW(mine->Perform(WM_NULL, 0, 0));
    EXPECT_TRUE(dynamic_cast<TFaceHook*>(TStyleEngine::FindHook(mine)));
    // a registered class gets its list back, in its order
    const auto before = TCustomStyleEngine::SavedStyleHooks(buttonClass);
    ASSERT_TRUE(before.has_value());
    TCustomStyleEngine::RegisterStyleHook<TButton, TOtherHook>();
    TCustomStyleEngine::UnRegisterStyleHook<TButton, TFaceHook>();
    TCustomStyleEngine::RestoreStyleHooks(buttonClass, before);
    const std::vector<TStyleHookClass>* now = TCustomStyleEngine::RegisteredHooks(buttonClass);
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->size(), before->size());
    for (size_t i = 0; i < now->size(); ++i) EXPECT_EQ((*now)[i].HookClass, (*before)[i].HookClass);
}
