// The component library's edits on a real X server: a person opens an edit's popup and goes on typing.
#include <atomic>

#include "DisplayPerson.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLPopupWindow.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/DisplaySDL.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// An edit with the popup calendar, which hands the chosen day over as its text.
class TDayEdit : public TQCLEdit {
public:
    using TQCLEdit::TQCLEdit;

protected:
    TQCLPopupWindow* CreatePopup() override { return NewPopupCalendar(this); }
    bool CanApplyPopupValue() override { return true; }
    void ApplyPopupValue() override {
        auto v = Supports<IQxPopupValue<TDate>>(GetPopup()->GetValue());
        SetText(FormatDateTime(u"yyyy-mm-dd", v->GetValue()));
    }
};

class TDayForm : public TForm {
public:
    TDayEdit* Day;
    explicit TDayForm(const String& caption) : TForm(nullptr) {
        SetCaption(caption);
        SetBorderStyle(bsDialog);
        SetBounds(200, 150, 320, 160);
        Day = new TDayEdit(this);
        Day->SetName(u"DayEdit");
        Day->SetParent(this);
        Day->SetBounds(12, 20, 200, 23);
        Day->Button()->SetVisible(true);
        auto* ok = new TButton(this);
        ok->SetParent(this);
        ok->SetCaption(u"OK");
        ok->SetBounds(132, 80, 75, 25);
        ok->SetModalResult(mrOk);
        ok->SetDefault(true);
    }
};

// Waits until the condition holds on the UI thread (false after the time).
template <class F> bool WaitOnUi(F&& ACondition, int AMilliseconds = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (OnUiThread(ACondition)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

// Alt+Down opens the calendar, Enter takes its day; the form still has the keyboard: the typed character
// reaches the edit and Enter the form's default button. (A calendar that took the keyboard left the form deaf
// on a display without a window manager.)
TEST(DisplayEdits, TheCalendarOfAnEditLeavesTheKeyboardWithTheForm) {
    const std::string display = TestDisplay();
    ASSERT_FALSE(display.empty());
    ASSERT_TRUE(DisplayActive()) << ToUtf8(DisplayChoice());
    SetFixedNow(EncodeDate(2026, 12, 14));
    TDayForm form(u"Dátum splatnosti");
    std::atomic<bool> closed{false};
    auto actions = [&] {
        if (!WaitForWindow(display, "Dátum splatnosti")) throw std::runtime_error("the form never showed");
        ClickAt(ControlOnScreen(u"Dátum splatnosti", u"DayEdit"));
        if (!WaitOnUi([&] { return GetFocus() == form.Day->Handle(); })) throw std::runtime_error("no focus");
        OnUiThread([&] {
            form.Day->SetText(u"2026-12-14");
            return 0;
        });
        PressKeys("alt+Down");
        if (!WaitOnUi([&] { return form.Day->IsDroppedDown(); })) throw std::runtime_error("no calendar");
        OnUiThread([&] {
            form.Day->GetPopup()->SetValue(IPtr<IInterface>(
                MakeIntf<IQxPopupValue<TDate>, TQxPopupValue<TDate>>(EncodeDate(2027, 1, 5))));
            return 0;
        });
        PressKeys("Return");
        if (!WaitOnUi([&] { return !form.Day->IsDroppedDown(); })) throw std::runtime_error("still open");
        PressKeys("End");
        TypeText("x");
        PressKeys("Return");
        // a deaf form would wait for ever: closed for the test after a while
        for (int i = 0; i < 250 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!closed) PostMessage(form.Handle(), WM_CLOSE, 0, 0);
    };
    TPerson person([&] {
        try {
            actions();
        } catch (...) {
            PostMessage(form.Handle(), WM_CLOSE, 0, 0);
            throw;
        }
    });
    const TModalResult result = form.ShowModal();
    closed = true;
    EXPECT_EQ(person.Failure(), "");
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form.Day->Text(), u"2027-01-05x");
    ClearFixedNow();
}

namespace {

// SDL's double click (its time in milliseconds and its distance in pixels) set on the UI thread, SDL's own
// given back at the end.
class TDoubleClickSetting {
public:
    TDoubleClickSetting(const char* ATime, const char* ARadius) { Set(ATime, ARadius); }
    ~TDoubleClickSetting() { Set("", ""); }
    TDoubleClickSetting(const TDoubleClickSetting&) = delete;
    TDoubleClickSetting& operator=(const TDoubleClickSetting&) = delete;

private:
    static void Set(const char* ATime, const char* ARadius) {
        OnUiThread([&] {
            std::string error;
            if (const TSDL* sdl = LoadSDL(error)) {
                sdl->SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, ATime);
                sdl->SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, ARadius);
            }
            return 0;
        });
    }
};

struct TDoubleClicks {
    int Count = 0;
    void DblClick(TObject*) { ++Count; }
};

} // namespace

// With the calendar open, a click on another edit of the form closes the calendar and focuses that edit, as
// a click does with nothing open. SDL took the click for the second half of a double click, its first half
// being the click into the day edit: the other edit heard only a double click, which neither focuses nor
// closes anything. A double click is one only in the window that had the first press, as on the platform; a
// double click on one edit stays one.
TEST(DisplayEdits, AClickOnAnotherEditWhileTheCalendarIsOpenFocusesThatEdit) {
    const std::string display = TestDisplay();
    ASSERT_FALSE(display.empty());
    ASSERT_TRUE(DisplayActive()) << ToUtf8(DisplayChoice());
    SetFixedNow(EncodeDate(2026, 12, 14));
    TDayForm form(u"Dátum úhrady");
    form.SetBounds(200, 150, 520, 160);
    auto* other = new TEdit(&form);
    other->SetName(u"OtherEdit");
    other->SetParent(&form);
    other->SetBounds(300, 20, 150, 23);
    TDoubleClicks doubleClicks;
    other->OnDblClick = TNotifyEvent(&doubleClicks, &TDoubleClicks::DblClick);
    bool focused = false, stayed = true;
    int doubleClicked = -1;
    auto actions = [&] {
        if (!WaitForWindow(display, "Dátum úhrady")) throw std::runtime_error("the form never showed");
        ClickAt(ControlOnScreen(u"Dátum úhrady", u"DayEdit"));
        if (!WaitOnUi([&] { return GetFocus() == form.Day->Handle(); })) throw std::runtime_error("no focus");
        {
            // the click on the other edit counts as the second half of a double click for SDL, however slowly a
            // loaded machine makes the two
            TDoubleClickSetting generous("60000", "100000");
            PressKeys("alt+Down");
            if (!WaitOnUi([&] { return form.Day->IsDroppedDown(); })) throw std::runtime_error("no calendar");
            ClickAt(ControlOnScreen(u"Dátum úhrady", u"OtherEdit"));
            focused = WaitOnUi([&] { return GetFocus() == other->Handle() && !form.Day->IsDroppedDown(); });
            // nothing late (an activation) takes the focus back
            for (int i = 0; i < 10 && focused && stayed; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                stayed = OnUiThread([&] { return GetFocus() == other->Handle(); });
            }
        }
        {
            // a double click of its own on the other edit: its two presses within a second and a half, the
            // click before them longer ago
            TDoubleClickSetting slow("1500", "");
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            const TPoint c = CenterPoint(ControlOnScreen(u"Dátum úhrady", u"OtherEdit"));
            RunWithDisplay(display, "xdotool mousemove " + std::to_string(c.X) + " " + std::to_string(c.Y) +
                                        " sleep 0.05 click --repeat 2 --delay 80 1");
            WaitOnUi([&] { return doubleClicks.Count > 0; });
            doubleClicked = OnUiThread([&] { return doubleClicks.Count; });
        }
        PostMessage(form.Handle(), WM_CLOSE, 0, 0);
    };
    TPerson person([&] {
        try {
            actions();
        } catch (...) {
            PostMessage(form.Handle(), WM_CLOSE, 0, 0);
            throw;
        }
    });
    form.ShowModal();
    EXPECT_EQ(person.Failure(), "");
    EXPECT_TRUE(focused) << "the click left the focus in the day edit or its calendar open";
    EXPECT_TRUE(stayed) << "the focus went back to the day edit after the click";
    EXPECT_EQ(doubleClicked, 1);
    ClearFixedNow();
}

// The combo box's drop-down list alike: a click on another edit soon after the click into the combo box closes
// the list and focuses the edit.
TEST(DisplayEdits, AClickOnAnotherEditWhileAComboBoxListIsOpenFocusesThatEdit) {
    const std::string display = TestDisplay();
    ASSERT_FALSE(display.empty());
    ASSERT_TRUE(DisplayActive()) << ToUtf8(DisplayChoice());
    TForm form(nullptr);
    form.SetCaption(u"Druh platby");
    form.SetBorderStyle(bsDialog);
    form.SetBounds(200, 150, 520, 260);
    auto* combo = new TComboBox(&form);
    combo->SetName(u"Kind");
    combo->SetParent(&form);
    combo->SetBounds(12, 20, 200, 23);
    for (const char16_t* item : {u"Prevod", u"Inkaso", u"Trvalý príkaz"}) combo->Items()->Add(item);
    auto* other = new TEdit(&form);
    other->SetName(u"OtherEdit");
    other->SetParent(&form);
    other->SetBounds(300, 20, 150, 23);
    bool focused = false;
    TPerson person([&] {
        try {
            if (!WaitForWindow(display, "Druh platby")) throw std::runtime_error("the form never showed");
            ClickAt(ControlOnScreen(u"Druh platby", u"Kind"));
            if (!WaitOnUi([&] { return GetFocus() == combo->Handle(); })) throw std::runtime_error("no focus");
            TDoubleClickSetting generous("60000", "100000");
            OnUiThread([&] {
                combo->SetDroppedDown(true);
                return 0;
            });
            if (!WaitOnUi([&] { return combo->DroppedDown(); })) throw std::runtime_error("no list");
            ClickAt(ControlOnScreen(u"Druh platby", u"OtherEdit"));
            focused = WaitOnUi([&] { return GetFocus() == other->Handle() && !combo->DroppedDown(); });
        } catch (...) {
            PostMessage(form.Handle(), WM_CLOSE, 0, 0);
            throw;
        }
        PostMessage(form.Handle(), WM_CLOSE, 0, 0);
    });
    form.ShowModal();
    EXPECT_EQ(person.Failure(), "");
    EXPECT_TRUE(focused) << "the click left the focus in the combo box or its list open";
}

namespace {

// An edit that counts the left button's presses and double clicks it hears.
class TPressCountEdit : public TEdit {
public:
    using TEdit::TEdit;
    std::atomic<int> Presses{0}, Doubles{0};

protected:
    void WndProc(TMessage& AMessage) override {
        if (AMessage.Msg == WM_LBUTTONDOWN) ++Presses;
        if (AMessage.Msg == WM_LBUTTONDBLCLK) ++Doubles;
        TEdit::WndProc(AMessage);
    }
};

} // namespace

// Quick clicks as the platform counts them: four on one edit are two double clicks; a click on one edit and
// two on the next are a press there and a press and a double click here. (SDL counts on from its first press
// anywhere: its third and fourth were presses, and the next edit's double click was lost.)
TEST(DisplayEdits, QuickClicksAreDoubleClicksInPairsInTheWindowTheyReach) {
    const std::string display = TestDisplay();
    ASSERT_FALSE(display.empty());
    ASSERT_TRUE(DisplayActive()) << ToUtf8(DisplayChoice());
    TForm form(nullptr);
    form.SetCaption(u"Rýchle kliknutia");
    form.SetBorderStyle(bsDialog);
    form.SetBounds(200, 150, 420, 160);
    TPressCountEdit* edits[2];
    for (int i = 0; i < 2; ++i) {
        edits[i] = new TPressCountEdit(&form);
        edits[i]->SetName(i ? u"Second" : u"First");
        edits[i]->SetParent(&form);
        edits[i]->SetBounds(12 + 200 * i, 20, 180, 23);
    }
    const auto counts = [&](int i) { return std::to_string(edits[i]->Presses) + "/" + std::to_string(edits[i]->Doubles); };
    std::string fourOnFirst, thenFirst, thenSecond;
    TPerson person([&] {
        try {
            if (!WaitForWindow(display, "Rýchle kliknutia")) throw std::runtime_error("the form never showed");
            const TRect first = ControlOnScreen(u"Rýchle kliknutia", u"First");
            const TRect second = ControlOnScreen(u"Rýchle kliknutia", u"Second");
            const auto at = [](const TRect& r) { return std::to_string(r.Left + 8) + " " + std::to_string(r.Top + 8); };
            // however slow the machine, SDL takes all of them for one run of quick clicks
            TDoubleClickSetting generous("60000", "100000");
            RunWithDisplay(display, "xdotool mousemove " + at(first) + " click --repeat 4 --delay 30 1");
            WaitOnUi([&] { return edits[0]->Presses + edits[0]->Doubles >= 4; });
            fourOnFirst = counts(0);
            RunWithDisplay(display, "xdotool mousemove " + at(first) + " click 1 mousemove " + at(second) +
                                        " click --repeat 2 --delay 30 1");
            WaitOnUi([&] { return edits[0]->Presses + edits[0]->Doubles >= 5 && edits[1]->Presses + edits[1]->Doubles >= 2; });
            thenFirst = counts(0);
            thenSecond = counts(1);
        } catch (...) {
            PostMessage(form.Handle(), WM_CLOSE, 0, 0);
            throw;
        }
        PostMessage(form.Handle(), WM_CLOSE, 0, 0);
    });
    form.ShowModal();
    EXPECT_EQ(person.Failure(), "");
    EXPECT_EQ(fourOnFirst, "2/2") << "presses/double clicks of four quick clicks";
    EXPECT_EQ(thenFirst, "3/2") << "a click on the first edit after them";
    EXPECT_EQ(thenSecond, "1/1") << "two clicks on the second edit right after";
}
