// The roll combo edit over a roll whose firms live in an SQLite file: resolving typed text, the connected
// label, the whisperer after the typing pause, multi-choice completion and cutting, list validation, the
// context menu and the extra properties the dialogs store.
#include <gtest/gtest.h>

#include "RollDoubles.h"
#include "composite/uQxCustRollComboEdit.h"
#include "composite/uQxPopupMenu.h"
#include "composite/uQxRollComboEditPopup.h"
#include "composite/uSiteRequests.h"
#include "controls/ControlsFixture.h"
#include "controls/iDPIScaling.h"
#include "controls/uQCLDialogs.h"
#include "datasets/uQALMemoryData.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

using namespace rolltest;

namespace {

class TDelayClientACe : public TTestClientACe {
public:
    Integer Delay = 300;
    Integer GetDelayToShowWhisperer() override { return Delay; }
};

// The roll list: picks the firm with this code, or answers that the list went asynchronous.
class TPickShowRoll : public TQxInterfacedObject, public IQxShowRoll {
    QX_CLASS(TPickShowRoll, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxShowRoll)
public:
    static inline String PickID;
    static inline bool Async = false;
    static inline Integer Shown = 0;
    static inline String Command;
    bool Execute(const IPtr<IQxContext>&, TCustomForm*, const IPtr<IQxRoll>&, TQxParameters* AParams,
                 const String& ASiteCommand) override {
        ++Shown;
        Command = ASiteCommand;
        if (Async) {
            AParams->GetOrCreateParam(dtBoolean, u"_AsyncRequest")->SetAsBoolean(true);
            return false;
        }
        if (PickID.empty()) return false;
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(PickID);
        return true;
    }
};

class RollComboEdit : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageClock(1000000);
        SetInteractionScript(&Script);
        ClearMessageBoxCalls();
        InitializeQCLDialogs();
        CreateTopAppContext();
        Delay = new TDelayClientACe();
        Supports<IQxApplicationContextInternals>(GetTopAppContext())
            ->RegisterExtension(IQxTalmyrClientACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(Delay)));
        Roll = new TSqlRoll(Dir.File("firms.db"));
        RollRef = IPtr<IQxRoll>(Roll);
        Ctx = new TRollContext;
        Context = IPtr<IQxContext>(static_cast<IQxContext*>(Ctx));
        Ctx->Roll = RollRef;
        TPickShowRoll::PickID.clear();
        TPickShowRoll::Async = false;
        TPickShowRoll::Shown = 0;
        ShowRollServices().Exchange(u"ShowRoll", [] {
            return IPtr<IInterface>(static_cast<IQxShowRoll*>(new TPickShowRoll));
        });
        Form = new TForm();
        Form->SetName(u"D");
        Form->SetBounds(0, 0, 420, 260);
        Form->SetColor(clWhite);
        Panel = new TPanel(Form);
        Panel->SetName(u"P");
        Panel->SetParent(Form);
        Panel->SetBounds(0, 0, 420, 260);
        Edit = NewEdit(Panel, u"E", 20);
        Label = new TLabel(Form);
        Label->SetName(u"lbName");
        Label->SetParent(Panel);
        Label->SetBounds(200, 24, 180, 18);
        Edit->SetConnectedControl(Label);
        Edit->SetConnectedControlField(u"Name");
        Form->Show();
    }
    void TearDown() override {
        delete Form;
        ShowRollServices().RestoreAll();
        Ctx->Roll = nullptr;
        RollRef = nullptr;
        SetInteractionScript(nullptr);
        FinalizeQCLDialogs();
        DisposeTopAppContext();
        ClearMessageBoxCalls();
        ProcessWindowMessages();
        UseSystemMessageClock();
    }
    TQxCustRollComboEdit* NewEdit(TWinControl* AParent, const String& AName, Integer ATop) {
        auto* edit = new TQxCustRollComboEdit(Form);
        edit->SetName(AName);
        edit->SetParent(AParent);
        edit->SetBounds(20, ATop, 160, 22);
        edit->OnGetContext = TQxOnGetContextEvent(this, &RollComboEdit::GiveContext);
        edit->SetClassID(cFirmRoll);
        edit->OnAdmit = [this](TObject*, bool AResult) { Admits.push_back(AResult); };
        return edit;
    }
    void GiveContext(TObject*, IPtr<IQxContext>& AContext) { AContext = Context; }
    // One key as the keyboard sends it: down, the character, up.
    static void Key(Word AKey, Char AChar = 0) {
        HWND focus = GetFocus();
        SendMessage(focus, WM_KEYDOWN, AKey, 0);
        if (AChar) SendMessage(GetFocus(), WM_CHAR, AChar, 0);
        SendMessage(GetFocus(), WM_KEYUP, AKey, 0);
    }
    static void Type(const String& AText) {
        for (Char c : AText) Key(Word(c >= u'a' && c <= u'z' ? c - 32 : c), c);
    }
    void Wait(UInt64 AMilliseconds) {
        AdvanceMessageClock(AMilliseconds);
        ProcessWindowMessages();
    }

    TInteractionScript Script;
    persist_test::TempDir Dir;
    TSqlRoll* Roll = nullptr;
    IPtr<IQxRoll> RollRef;
    TRollContext* Ctx = nullptr;
    IPtr<IQxContext> Context;
    TDelayClientACe* Delay = nullptr;
    TForm* Form = nullptr;
    TPanel* Panel = nullptr;
    TQxCustRollComboEdit* Edit = nullptr;
    TLabel* Label = nullptr;
    std::vector<bool> Admits;
};

} // namespace

TEST(ComboEdit, CompletionPrefixIsTheItemAtTheCaret) {
    TQxCustComboEdit edit;
    struct Case {
        String Text;
        Integer Caret;
        String Prefix;
        Integer Start, Length;
    } cases[] = {
        {u"x,ab", 4, u"ab", 3, 2},  {u"x,ab", 3, u"a", 3, 2}, {u"abc", 2, u"ab", 1, 3},
        {u"x,", 2, u"", 1, 0},      {u"a,b,cde", 6, u"cd", 5, 3},
    };
    for (const auto& c : cases) {
        Integer start = -1, length = -1;
        bool handled = true;
        EXPECT_EQ(edit.GetCompletionPrefix(c.Text, c.Caret, start, length, handled), c.Prefix) << ToUtf8(c.Text);
        if (!c.Prefix.empty()) {
            EXPECT_EQ(start, c.Start) << ToUtf8(c.Text);
            EXPECT_EQ(length, c.Length) << ToUtf8(c.Text);
        }
        EXPECT_FALSE(handled);
    }
    // on its own it finds nothing
    EXPECT_FALSE(edit.FindFirst(u"a"));
}

TEST_F(RollComboEdit, DataTextByProgramShowsTheCodeAndTheNameWithoutAdmitting) {
    Edit->SetDataText(u"0000000003");
    EXPECT_EQ(Edit->Text(), u"BETA");
    EXPECT_EQ(Label->Caption(), u"Beta a.s.");
    EXPECT_FALSE(Edit->IsEmpty());
    EXPECT_TRUE(Admits.empty());
    // the same data text again asks the roll nothing
    const Integer calls = Roll->Calls[u"DeprecatedValidate"];
    Edit->SetDataText(u"0000000003");
    EXPECT_EQ(Roll->Calls[u"DeprecatedValidate"], calls);
    // an unknown identifier empties the text
    Edit->SetDataText(u"0000000099");
    EXPECT_EQ(Edit->Text(), u"");
    EXPECT_EQ(Label->Caption(), u"");
}

TEST_F(RollComboEdit, ValidationResolvesTypedTextOrClearsTheValue) {
    Edit->SetFocus();
    Type(u"beta");
    Key(VK_RETURN);
    EXPECT_EQ(Edit->GetDataText(), u"0000000003");
    EXPECT_EQ(Edit->Text(), u"BETA");
    EXPECT_EQ(Label->Caption(), u"Beta a.s.");
    ASSERT_FALSE(Admits.empty());
    EXPECT_TRUE(Admits.back());
    // a text the roll does not know clears the value to the roll's null identifier
    Edit->SelectAll();
    Type(u"zzz");
    Key(VK_RETURN);
    EXPECT_EQ(Edit->GetDataText(), u"0000000000");
    EXPECT_EQ(Edit->Text(), u"");
    EXPECT_EQ(Label->Caption(), u"");
    EXPECT_TRUE(Edit->IsEmpty());
    // alert on failure names the field
    Script.Answer(1);
    EXPECT_FALSE(Edit->ValidateWithAlert(u"Odberateľ", u""));
    ASSERT_EQ(Script.Questions().size(), 1u);
    EXPECT_EQ(Script.Questions()[0].Caption, u"Nevyplnený údaj");
    EXPECT_EQ(Script.Questions()[0].Text, u"Je nutné vyplniť údaj Odberateľ.");
}

TEST_F(RollComboEdit, DisabledEditValidatesWithoutTheRollAndNoRollFails) {
    Edit->SetEnabled(false);
    const Integer calls = Roll->Calls[u"DeprecatedValidate"];
    EXPECT_TRUE(Edit->RollValidate(vkFindExact));
    EXPECT_EQ(Roll->Calls[u"DeprecatedValidate"], calls);
    Edit->SetEnabled(true);
    Ctx->Roll = nullptr;
    Edit->DropRoll();
    EXPECT_FALSE(Edit->RollValidate(vkFindExact));
    // a null class is refused outright
    TQxCustRollComboEdit bare(Form);
    bare.SetName(u"Bare");
    try {
        bare.LookUpText(u"Code");
        FAIL();
    } catch (const QxError& e) {
        EXPECT_EQ(e.Message(), u"Nesprávna trieda číselníka (Control=Bare)");
    }
}

TEST_F(RollComboEdit, WhispererOpensAfterThePauseWithSuggestionsFromTheRoll) {
    Edit->SetFocus();
    Type(u"al");
    // each key restarts the delay: nothing was searched yet
    EXPECT_EQ(Roll->Calls[u"GetWhispererItems"], 0);
    EXPECT_FALSE(Edit->IsDroppedDown());
    Wait(200);
    EXPECT_EQ(Roll->Calls[u"GetWhispererItems"], 0);
    Wait(150);
    EXPECT_EQ(Roll->Calls[u"GetWhispererItems"], 1);
    ASSERT_TRUE(Edit->IsDroppedDown());
    TQxRollComboEditPopup* popup = Edit->WhispererPopup();
    ASSERT_EQ(popup->ItemCount(), 2); // ALFA and ALFBET
    EXPECT_EQ(popup->List()->FilterText(), u"al");
    EXPECT_EQ(popup->Width(), 260);
    // Down picks the second suggestion, Enter selects it and commits
    Key(VK_DOWN);
    EXPECT_EQ(popup->List()->ItemIndex(), 1);
    Key(VK_RETURN, u'\r');
    EXPECT_FALSE(Edit->IsDroppedDown());
    EXPECT_EQ(Edit->GetDataText(), u"0000000002");
    EXPECT_EQ(Edit->Text(), u"ALFBET");
    EXPECT_EQ(Label->Caption(), u"Alfbet a.s.");
    ASSERT_FALSE(Admits.empty());
    EXPECT_TRUE(Admits.back());
}

TEST_F(RollComboEdit, EnterBeforeThePauseTakesTheRollsFirstSuggestionForTheCurrentText) {
    Edit->SetFocus();
    Type(u"al");
    Wait(400);
    ASSERT_TRUE(Edit->IsDroppedDown());
    // typing on restarts the timer; the shown list is older than the text
    Type(u"fb");
    EXPECT_TRUE(Edit->IsChangePending());
    Key(VK_RETURN, u'\r');
    EXPECT_EQ(Edit->GetDataText(), u"0000000002");
    EXPECT_EQ(Edit->Text(), u"ALFBET");
    EXPECT_FALSE(Edit->IsChangePending());
}

TEST_F(RollComboEdit, EmptyingTheTextClosesTheListAndWhispererOffNeverOpensIt) {
    Edit->SetFocus();
    Type(u"be");
    Wait(400);
    ASSERT_TRUE(Edit->IsDroppedDown());
    Edit->SelectAll();
    Key(VK_BACK, u'\b');
    EXPECT_EQ(Edit->Text(), u"");
    EXPECT_FALSE(Edit->IsDroppedDown());
    EXPECT_FALSE(Edit->IsChangePending());

    auto* quiet = NewEdit(Panel, u"Quiet", 60);
    quiet->SetWhisperer(false);
    quiet->SetFocus();
    const Integer calls = Roll->Calls[u"GetWhispererItems"];
    Type(u"be");
    Wait(1000);
    EXPECT_FALSE(quiet->IsDroppedDown());
    EXPECT_EQ(Roll->Calls[u"GetWhispererItems"], calls);
}

TEST_F(RollComboEdit, EndCopiesTheChosenCaptionAndAnEmptySuggestionSelectsNothing) {
    Edit->SetFocus();
    Type(u"al");
    Wait(400);
    ASSERT_TRUE(Edit->IsDroppedDown());
    TQxRollComboEditPopup* popup = Edit->WhispererPopup();
    Word key = VK_END;
    popup->KeyDown(key, TShiftState(1u << ssCtrl));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(popup->List()->ItemIndex(), 1);
    EXPECT_EQ(Edit->Text(), u"al");
    key = VK_END;
    popup->KeyDown(key, TShiftState());
    EXPECT_EQ(Edit->Text(), u"ALFBET");
    // no item selected: the popup's value is the empty suggestion, which selects nothing
    popup->List()->SetItemIndex(-1);
    auto value = Supports<IQxWhispererItem>(popup->GetValue());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->GetID(), u"0000000000");
}

