// The component library's edits on a real X server: a person opens an edit's popup and goes on typing.
#include <atomic>

#include "DisplayPerson.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLPopupWindow.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Display.h"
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
