// Errors raised in event handlers stay with the application: the window procedure hands them to its
// exception handling and the sender, the loop and the control go on. And the keyboard of radio groups.
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/Interaction.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Handlers that raise as a program's do: an error to show, or a silent abort.
struct THandlerErrorsHandlers : TObject {
    Integer Clicks = 0;
    Integer Changes = 0;
    std::vector<std::pair<TObject*, String>> Heard; // by OnException
    void RaiseError(TObject*) {
        ++Clicks;
        throw EConvertError(u"Účet neexistuje");
    }
    void RaiseAbort(TObject*) {
        ++Clicks;
        throw EAbort(u"");
    }
    // a filter that takes a regular expression: an unfinished one is refused
    void FilterChanged(TObject* sender) {
        ++Changes;
        const String text = static_cast<TComboBox*>(sender)->Text();
        if (text.find(u'(') != String::npos && text.find(u')') == String::npos)
            throw Exception(u"missing ) at offset " + IntToStr(Integer(text.size())));
    }
    void OnException(TObject* sender, Exception* e) { Heard.push_back({sender, e->Message()}); }
};

class HandlerErrors : public ::testing::Test {
protected:
    void SetUp() override {
        ClearMessageBoxCalls();
        form = std::make_unique<TForm>();
        form->SetBounds(0, 0, 300, 200);
        button = new TButton(form.get());
        button->SetParent(form.get());
        button->SetCaption(u"Spracovať");
        form->Show();
    }
    void TearDown() override {
        SetApplicationOnException(TExceptionEvent());
        SetInteractionScript(nullptr);
        form.reset();
    }
    // A press of the space bar on the button clicks it at the release, through the window procedure.
    void Press(HWND wnd) {
        SendMessage(wnd, WM_KEYDOWN, VK_SPACE, 0);
        SendMessage(wnd, WM_KEYUP, VK_SPACE, 0);
    }
    THandlerErrorsHandlers h;
    std::unique_ptr<TForm> form;
    TButton* button = nullptr;
};

} // namespace

TEST_F(HandlerErrors, OnExceptionHearsTheErrorAndTheSenderGoesOn) {
    button->OnClick = TNotifyEvent(&h, &THandlerErrorsHandlers::RaiseError);
    SetApplicationOnException(TExceptionEvent(&h, &THandlerErrorsHandlers::OnException));
    EXPECT_NO_THROW(Press(button->Handle()));
    ASSERT_EQ(h.Heard.size(), 1u);
    EXPECT_EQ(h.Heard[0].first, button);
    EXPECT_EQ(h.Heard[0].second, u"Účet neexistuje");
    // posted messages: the loop handles the one after the error as well
    for (int i = 0; i < 2; ++i) {
        PostMessage(button->Handle(), WM_KEYDOWN, VK_SPACE, 0);
        PostMessage(button->Handle(), WM_KEYUP, VK_SPACE, 0);
    }
    EXPECT_NO_THROW(Application()->ProcessMessages());
    EXPECT_EQ(h.Clicks, 3);
    EXPECT_EQ(h.Heard.size(), 3u);
    EXPECT_TRUE(MessageBoxCalls().empty());
    // an abort is silent even with the event assigned
    button->OnClick = TNotifyEvent(&h, &THandlerErrorsHandlers::RaiseAbort);
    Press(button->Handle());
    EXPECT_EQ(h.Heard.size(), 3u);
}

TEST_F(HandlerErrors, WithoutOnExceptionTheErrorIsShownInAMessageBoxAndAnAbortIsNot) {
    TInteractionScript script;
    script.Answer(mrOk);
    SetInteractionScript(&script);
    SetApplicationTitle(u"Skúška");
    button->OnClick = TNotifyEvent(&h, &THandlerErrorsHandlers::RaiseError);
    EXPECT_NO_THROW(Press(button->Handle()));
    auto calls = MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Text, u"Účet neexistuje.");
    EXPECT_EQ(calls[0].Caption, u"Skúška");
    EXPECT_EQ(calls[0].Flags, MB_OK | MB_ICONHAND);
    EXPECT_EQ(calls[0].Result, IDOK);
    button->OnClick = TNotifyEvent(&h, &THandlerErrorsHandlers::RaiseAbort);
    EXPECT_NO_THROW(Press(button->Handle()));
    EXPECT_EQ(MessageBoxCalls().size(), 1u);
    EXPECT_EQ(h.Clicks, 2);
    SetApplicationTitle(String());
}

TEST_F(HandlerErrors, WhenNobodyCanBeShownTheErrorTheSenderLearnsIt) {
    // no driver, no display, no terminal: the error is not lost but goes on to whoever sent the message
    button->OnClick = TNotifyEvent(&h, &THandlerErrorsHandlers::RaiseError);
    EXPECT_THROW(Press(button->Handle()), EConvertError);
    // a direct call of a handler's code stays the caller's business
    EXPECT_THROW(button->Click(), EConvertError);
}

TEST_F(HandlerErrors, AFilterThatRefusesWhatIsTypedKeepsTheComboWorking) {
    auto* combo = new TComboBox(form.get());
    combo->SetParent(form.get());
    combo->SetStyle(csDropDown);
    combo->OnChange = TNotifyEvent(&h, &THandlerErrorsHandlers::FilterChanged);
    SetApplicationOnException(TExceptionEvent(&h, &THandlerErrorsHandlers::OnException));
    combo->SetFocus();
    for (Char ch : String(u"Get(")) PostMessage(combo->Handle(), WM_CHAR, ch, 0);
    Application()->ProcessMessages();
    ASSERT_EQ(h.Heard.size(), 1u);
    EXPECT_EQ(h.Heard[0].first, combo);
    EXPECT_EQ(combo->Text(), u"Get(");
    // the next character completes it and is taken as ever
    SendMessage(combo->Handle(), WM_CHAR, u')', 0);
    EXPECT_EQ(combo->Text(), u"Get()");
    EXPECT_EQ(h.Heard.size(), 1u);
    EXPECT_EQ(h.Changes, 5);
}

TEST_F(HandlerErrors, ArrowsMoveTheCheckWithinARadioGroupAndTabEntersAtTheChecked) {
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* group = new TCustomControl(form.get());
    group->SetParent(form.get());
    group->SetBounds(0, 40, 200, 80);
    std::vector<TRadioButton*> radios;
    for (const char16_t* caption : {u"Tuzemský", u"Zahraničný", u"SEPA"}) {
        auto* r = new TRadioButton(form.get());
        r->SetParent(group);
        r->SetCaption(caption);
        r->SetBounds(8, 8 + 20 * Integer(radios.size()), 150, 17);
        radios.push_back(r);
    }
    edit->SetTabOrder(0);
    group->SetTabOrder(1);
    button->SetTabOrder(2);
    radios[1]->SetChecked(true);
    auto checked = [&] {
        for (size_t i = 0; i < radios.size(); ++i)
            if (radios[i]->Checked()) return Integer(i);
        return Integer(-1);
    };
    edit->SetFocus();
    SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(form->ActiveControl(), radios[1]);
    // Down and Right go on, Up and Left back, round; the focus goes with the check
    const struct {
        Word Key;
        Integer Checked;
    } steps[] = {{VK_DOWN, 2}, {VK_RIGHT, 0}, {VK_UP, 2}, {VK_LEFT, 1}, {VK_SPACE, 1}};
    for (const auto& s : steps) {
        SendMessage(GetFocus(), WM_KEYDOWN, s.Key, 0);
        EXPECT_EQ(checked(), s.Checked) << s.Key;
        EXPECT_EQ(form->ActiveControl(), radios[size_t(s.Checked)]) << s.Key;
    }
    // a disabled button is passed over
    radios[2]->SetEnabled(false);
    SendMessage(GetFocus(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(checked(), 0);
    // Tab leaves the group (only the checked button stops the tab), Shift+Tab comes back to it
    SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(form->ActiveControl(), button);
    SetKeyboardShiftState(1 << ssShift);
    SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(form->ActiveControl(), radios[0]);
}

namespace {
// A control whose drawing raises the first time, as a handler that draws may.
class TRefusingPainter : public TCustomControl {
    QX_CLASS(TRefusingPainter, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    Integer Paints = 0;

protected:
    void Paint() override {
        if (++Paints == 1) throw EConvertError(u"Nedá sa nakresliť");
    }
};
} // namespace

// A drawing that raises ends its painting all the same (the painting's context goes: the leak check of the
// sanitized build sees it), the error reaches the application and the control paints again.
TEST_F(HandlerErrors, APaintingThatRaisesEndsAndTheControlPaintsAgain) {
    auto* painter = new TRefusingPainter(form.get());
    painter->SetParent(form.get());
    painter->SetBounds(8, 40, 100, 50);
    SetApplicationOnException(TExceptionEvent(&h, &THandlerErrorsHandlers::OnException));
    painter->Repaint();
    EXPECT_EQ(h.Heard.size(), 1u);
    painter->Repaint();
    EXPECT_EQ(painter->Paints, 2);
    EXPECT_EQ(h.Heard.size(), 1u);
}
