// The roll combo edit over a roll whose firms live in an SQLite file: resolving typed text, the connected
// label, the whisperer after the typing pause, multi-choice completion and cutting, list validation, the
// context menu and the extra properties the dialogs store.
#include <gtest/gtest.h>

#include "RollDoubles.h"
#include "business/BusinessStubs.h"
#include "business/DataRowStubs.h"
#include "composite/uQxCustRollComboEdit.h"
#include "composite/uQxPopupMenu.h"
#include "composite/uQxRollComboEditPopup.h"
#include "composite/uSiteRequests.h"
#include "controls/ControlsFixture.h"
#include "controls/iDPIScaling.h"
#include "controls/uQCLDialogs.h"
#include "datasets/uMonikerDataSet.h"
#include "datasets/uQALMemoryData.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Survival.h"
#include "controls/uQCLEdit.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/GroupCtrls.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/ToolBar.h"
#include "runtime/iQRLGuids.h"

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

// A roll combo edit whose own close-up frees it, as a handler that removes its edit does.
class TFreedByCloseUpEdit : public TQxCustRollComboEdit {
public:
    using TQxCustRollComboEdit::TQxCustRollComboEdit;
    bool FreeInCloseUp = false;

protected:
    void DoCloseUp() override {
        if (FreeInCloseUp) delete this;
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
            return IPtr<IInterface>(static_cast<IQxShowRoll*>(QxNew<TPickShowRoll>()));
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
        Label->SetAutoSize(false);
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
    template <class TEdit = TQxCustRollComboEdit>
    TEdit* NewEdit(TWinControl* AParent, const String& AName, Integer ATop, TComponent* AOwner = nullptr) {
        auto* edit = new TEdit(AOwner ? AOwner : Form);
        edit->SetName(AName);
        edit->SetParent(AParent);
        edit->SetBounds(20, ATop, 160, 22);
        edit->OnGetContext = TQxOnGetContextEvent(this, &RollComboEdit::GiveContext);
        edit->SetClassID(cFirmRoll);
        edit->OnAdmit = [this](TObject*, bool AResult) { Admits.push_back(AResult); };
        return edit;
    }
    void GiveContext(TObject*, IPtr<IQxContext>& AContext) { AContext = Context; }
    // A string field of the size with one record of the value, the dataset in the source.
    static void OneRecord(TQxMemoryDataset* AData, TDataSource* ASource, const String& AField, Integer ASize,
                          const String& AValue) {
        AData->FieldDefs()->Add(AField, ftString, ASize);
        AData->Open();
        AData->AppendRecord({AValue});
        ASource->SetDataSet(AData);
    }
    // An edit on the panel bound to the string field "Firm" of one record of the value.
    TQxCustRollComboEdit* BoundEdit(TQxMemoryDataset* AData, TDataSource* ASource, const String& AValue) {
        OneRecord(AData, ASource, u"Firm", 10, AValue);
        auto* edit = NewEdit(Panel, u"", 100);
        edit->SetDataSource(ASource);
        edit->SetDataField(u"Firm");
        return edit;
    }
    // One key as the keyboard sends it: down, the character, up.
    static void Key(Word AKey, Char AChar = 0) {
        HWND focus = GetFocus();
        SendMessage(focus, WM_KEYDOWN, AKey, 0);
        if (AChar) SendMessage(GetFocus(), WM_CHAR, AChar, 0);
        SendMessage(GetFocus(), WM_KEYUP, AKey, 0);
    }
    static void Type(const String& AText) {
        for (Char c : AText) Key(Word(c >= u'a' && c <= u'z' ? c - 32 : c == u',' ? 0xBC : c), c);
    }
    void Wait(UInt64 AMilliseconds) {
        AdvanceMessageClock(AMilliseconds);
        ProcessWindowMessages();
    }
    // Six more firms in the roll, and the suggestions for "a" open: twelve of them, more than the list shows.
    bool OpenTwelveSuggestions() {
        for (Integer i = 1; i <= 6; ++i)
            Roll->Db.ExecSQL(u"INSERT INTO Firm VALUES ('00000001" + IntToStr(i) + u"', 'FIRMA" + IntToStr(i) +
                             u"', 'Firma " + IntToStr(i) + u"')");
        Edit->SetFocus();
        Type(u"a");
        Wait(400);
        return Edit->IsDroppedDown();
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
    // the list never takes the keyboard from the form: a display without a window manager hands it to every
    // window it maps, and a list that took it would leave the form deaf after it closed
    EXPECT_TRUE(Cardinal(GetWindowLong(popup->Handle(), GWL_EXSTYLE)) & WS_EX_NOACTIVATE);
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

// A suggestion source that fails while its items are read leaves the popup's list usable for the next search.
TEST_F(RollComboEdit, AFailingSuggestionSourceLeavesThePopupListUsable) {
    class TBrokenItems : public TQxWhispererItems {
    public:
        IPtr<IQxWhispererItem> GetItem() override { throw Exception(u"spojenie prerušené"); }
    };
    class TBrokenRoll : public TRollStub {
    public:
        IPtr<IQxWhispererItems> GetWhispererItems(const String&, bool, const IPtr<IQxBusinessObject>&) override {
            auto* items = QxNew<TBrokenItems>();
            IPtr<IQxWhispererItems> result(items);
            items->Add(IPtr<IQxWhispererItem>(QxNew<TQxWhispererItemAutoComplete>(u"0000000001", u"ALFA", u"")));
            return result;
        }
    };
    TQxRollComboEditPopup popup(Form);
    IPtr<IQxRoll> broken(new TBrokenRoll);
    popup.SetOnGetRollEvent([&] { return broken; });
    EXPECT_THROW(popup.UpdateWhisperer(u"al", nullptr), Exception);
    EXPECT_EQ(popup.List()->Items()->UpdateCount(), 0);
    popup.SetOnGetRollEvent([&] { return RollRef; });
    EXPECT_TRUE(popup.UpdateWhisperer(u"al", nullptr));
    EXPECT_EQ(popup.ItemCount(), 2);
}

// The popup asks its edit for the roll as it drops down, and takes the keys its edit hands on through its own
// OnKeyDown first; a handler there that frees the popup (its form closed) ends the showing or the key: nothing
// reads the popup afterwards.
TEST_F(RollComboEdit, APopupFreedByAHandlerOfItsShowingOrOfAHandedKeyIsNotReadAfter) {
    struct TFreer : TObject {
        void Key(TObject* ASender, Word&, TShiftState) { delete ASender; }
    } freer;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "a key handed on");
        auto* popup = new TQxRollComboEditPopup(Form);
        const TSurvival alive(popup);
        if (shown) {
            popup->SetOnGetRollEvent([&] {
                delete popup;
                return IPtr<IQxRoll>();
            });
            popup->Show(TPoint(10, 10));
        } else {
            popup->OnKeyDown = TKeyboardEvent(&freer, &TFreer::Key);
            Word key = VK_DOWN;
            popup->KeyDown(key, 0);
        }
        EXPECT_FALSE(alive);
    }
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

// Escape closes the suggestions for good: the search that the last key (a typed letter, or End copying a
// caption) started does not open them again after the pause; the next key does.
TEST_F(RollComboEdit, EscapeClosesTheSuggestionsAndThePendingSearchDoesNotReopenThem) {
    struct TCase {
        const char* name;
        Word key;
        Char ch;
    };
    for (const TCase& c : {TCase{"a letter", Word('B'), u'b'}, TCase{"End", VK_END, 0}}) {
        SCOPED_TRACE(c.name);
        Edit->SetFocus();
        Edit->SelectAll();
        Type(u"alf");
        Wait(400);
        ASSERT_TRUE(Edit->IsDroppedDown());
        Key(c.key, c.ch);
        ASSERT_TRUE(Edit->IsChangePending());
        const String text = Edit->Text();
        const Integer searches = Roll->Calls[u"GetWhispererItems"];
        Key(VK_ESCAPE, u'\x1b');
        EXPECT_FALSE(Edit->IsDroppedDown());
        EXPECT_FALSE(Edit->IsChangePending());
        Wait(1000);
        EXPECT_FALSE(Edit->IsDroppedDown());
        EXPECT_EQ(Roll->Calls[u"GetWhispererItems"], searches);
        EXPECT_EQ(Edit->Text(), text);
        // typing on opens them again after the pause
        Edit->SelectAll();
        Type(u"al");
        Wait(400);
        EXPECT_TRUE(Edit->IsDroppedDown());
        Key(VK_ESCAPE, u'\x1b');
    }
}

// The close-up's handler may free the edit (a choice that closes its form): a list closed without a choice then
// touches nothing of the edit, whether closed by Escape or by the program.
TEST_F(RollComboEdit, AnEditFreedByItsCloseUpIsLeftAlone) {
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "CloseUp");
        auto* edit = NewEdit<TFreedByCloseUpEdit>(Panel, u"Freed", 60);
        edit->SetFocus();
        Type(u"al");
        Wait(400);
        ASSERT_TRUE(edit->IsDroppedDown());
        edit->FreeInCloseUp = true;
        const Integer before = Panel->ControlCount();
        if (byEscape) Key(VK_ESCAPE, u'\x1b');
        else edit->CloseUp(false);
        EXPECT_EQ(Panel->ControlCount(), before - 1);
        Wait(1000);
    }
}

// Enter commits what was typed, and the admit's handler may free the edit or close its whole form: the commit
// then touches nothing of it, whether it took the roll's first suggestion (the search still pending) or
// resolved the typed text.
TEST_F(RollComboEdit, AnEditFreedByTheAdmitOfItsEnterIsLeftAlone) {
    struct TCase {
        const char* name;
        bool pending, freeForm;
    };
    for (const TCase& c : {TCase{"pending, edit", true, false}, TCase{"typed text, edit", false, false},
                           TCase{"pending, form", true, true}}) {
        SCOPED_TRACE(c.name);
        auto* edit = NewEdit(Panel, u"Freed", 60);
        edit->SetFocus();
        Type(u"alfa");
        if (!c.pending) {
            Wait(400);
            ASSERT_TRUE(edit->IsDroppedDown());
            Key(VK_ESCAPE, u'\x1b');
            ASSERT_FALSE(edit->IsChangePending());
        }
        Integer admits = 0;
        edit->OnAdmit = [&](TObject* ASender, bool) {
            ++admits;
            if (c.freeForm) {
                TForm* form = Form;
                Form = nullptr;
                delete form;
            } else {
                delete ASender;
            }
        };
        const Integer before = Panel->ControlCount();
        Key(VK_RETURN, u'\r');
        EXPECT_EQ(admits, 1);
        if (!c.freeForm) EXPECT_EQ(Panel->ControlCount(), before - 1);
        Wait(1000);
    }
}

// More suggestions than the list shows: the wheel, which the display hands to the focused edit, scrolls the
// open list by three rows a notch, never past its ends, and leaves the chosen suggestion as it was.
TEST_F(RollComboEdit, TheWheelScrollsAnOpenListOfMoreSuggestionsThanItShows) {
    ASSERT_TRUE(OpenTwelveSuggestions());
    TQxPopupRollListBox* list = Edit->WhispererPopup()->List();
    const Integer count = list->Items()->Count();
    ASSERT_EQ(count, 12);
    const Integer chosen = list->ItemIndex();
    auto wheel = [&](Integer ANotches) {
        const TPoint at = list->ClientToScreen(TPoint(5, 5));
        SendMessage(GetFocus(), WM_MOUSEWHEEL, WPARAM(Word(SmallInt(-120 * ANotches))) << 16,
                    LPARAM((at.Y << 16) | (at.X & 0xFFFF)));
    };
    EXPECT_EQ(list->TopIndex(), 0);
    wheel(1);
    EXPECT_EQ(list->TopIndex(), 3);
    // far down: the last suggestion shows whole at the bottom, and the wheel goes no further
    wheel(10);
    const Integer lastTop = list->TopIndex();
    EXPECT_GT(lastTop, 3);
    EXPECT_LT(lastTop, count - 1);
    EXPECT_LE(list->ItemRect(count - 1).Bottom, list->ClientHeight());
    EXPECT_GT(list->ItemRect(count - 1).Bottom + list->ItemRect(lastTop - 1).Height(), list->ClientHeight());
    wheel(1);
    EXPECT_EQ(list->TopIndex(), lastTop);
    wheel(-1);
    EXPECT_EQ(list->TopIndex(), lastTop - 3);
    wheel(-10);
    EXPECT_EQ(list->TopIndex(), 0);
    EXPECT_EQ(list->ItemIndex(), chosen);
    EXPECT_TRUE(Edit->IsDroppedDown());
}

// A refresh keeps the chosen suggestion in view where it was; a search that found nothing leaves no choice
// behind, so the next refresh starts at the first suggestion.
TEST_F(RollComboEdit, ARefreshKeepsTheChosenSuggestionInViewAndAnEmptySearchForgetsIt) {
    ASSERT_TRUE(OpenTwelveSuggestions());
    TQxRollComboEditPopup* popup = Edit->WhispererPopup();
    TQxPopupRollListBox* list = popup->List();
    ASSERT_EQ(list->Items()->Count(), 12);
    for (Integer i = 0; i < 10; ++i) Key(VK_DOWN);
    ASSERT_EQ(list->ItemIndex(), 10);
    const Integer top = list->TopIndex();
    ASSERT_GT(top, 0);
    EXPECT_TRUE(popup->UpdateWhisperer(u"a", nullptr));
    EXPECT_EQ(list->ItemIndex(), 10);
    EXPECT_EQ(list->TopIndex(), top);
    EXPECT_GE(list->ItemRect(10).Top, 0);
    EXPECT_LE(list->ItemRect(10).Bottom, list->ClientHeight());

    EXPECT_FALSE(popup->UpdateWhisperer(u"zzz", nullptr));
    EXPECT_EQ(list->Items()->Count(), 0);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_TRUE(popup->UpdateWhisperer(u"a", nullptr));
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(list->TopIndex(), 0);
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


TEST_F(RollComboEdit, MultiChoiceCompletesItemsAndWritesThemBack) {
    Edit->SetMultiChoice(true);
    // the partial search completes the item being typed; a character after "," starts a new item
    Integer start = 0, length = 0;
    bool handled = false;
    EXPECT_EQ(Edit->GetCompletionPrefix(u"be", 2, start, length, handled), u"be");
    EXPECT_TRUE(handled);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 2);
    EXPECT_TRUE(Edit->FindFirst(u"BETA,'A,B'"));
    // exact search of every item: identifiers joined by ";", texts by ","
    Edit->SetFocus();
    Edit->SetText(u"beta,'a,b'");
    Key(VK_RETURN);
    EXPECT_EQ(Edit->GetDataText(), u"0000000003;0000000005");
    EXPECT_EQ(Edit->Text(), u"BETA,'A,B'");
    // the whisperer is single-choice only
    EXPECT_FALSE(Edit->IsWhispererMode());
    EXPECT_EQ(Edit->WhispererPopup(), nullptr);
}

TEST_F(RollComboEdit, MultiChoiceCompletionFollowsTheItemBeingTyped) {
    Edit->SetMultiChoice(true);
    // text typed so far and the caret after the typed character -> the completed tail's candidate
    struct TStep {
        const char16_t* Text;
        Integer Caret;
        const char16_t* Prefix;
        Integer Start;
        bool Handled;
    } steps[] = {
        {u"a", 1, u"a", 1, true},         // ALFA
        {u"a,", 2, u"a,", 1, true},       // the comma belongs to the item "A,B"
        {u"a,g", 3, u"g", 3, true},       // no item "A,G": the character after the comma starts GAMA
        {u"a,gx", 4, u"", 0, false},      // nothing: the item starts afresh
        {u"BETA,g", 6, u"g", 6, true},    // after a comma the search gets the character alone
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(String(step.Text).size());
        Integer start = -1, length = -1;
        bool handled = !step.Handled;
        EXPECT_EQ(Edit->GetCompletionPrefix(step.Text, step.Caret, start, length, handled), String(step.Prefix));
        EXPECT_EQ(handled, step.Handled);
        EXPECT_EQ(start, step.Start);
        EXPECT_EQ(length, Integer(String(step.Prefix).size()));
    }
}

// A "," typed while the completed tail is selected accepts the suggestion and starts the next item; a "," after
// an item typed in full writes it back, quoted when it holds a comma. A person's run: no script takes simulated
// keys, so the edit must not need them.
TEST_F(RollComboEdit, MultiChoiceCommaOverASuggestionKeepsIt) {
    SetInteractionScript(nullptr);
    Edit->SetMultiChoice(true);
    Edit->SetFocus();
    struct TStep {
        const char16_t* Typed;
        const char16_t* Text;
        Integer SelStart, SelLength;
    } steps[] = {{u"b", u"BETA", 1, 3},        {u",", u"BETA,", 5, 0},
                 {u"gama", u"BETA,GAMA", 9, 0}, {u",", u"BETA,GAMA,", 10, 0},
                 {u"a,b", u"BETA,GAMA,A,B", 13, 0}, {u",", u"BETA,GAMA,'A,B',", 16, 0}};
    for (const TStep& step : steps) {
        Type(step.Typed);
        EXPECT_EQ(Edit->Text(), String(step.Text)) << ToUtf8(step.Typed);
        EXPECT_EQ(Edit->SelStart(), step.SelStart) << ToUtf8(step.Typed);
        EXPECT_EQ(Edit->SelLength(), step.SelLength) << ToUtf8(step.Typed);
    }
    Key(VK_RETURN);
    EXPECT_EQ(Edit->GetDataText(), u"0000000003;0000000006;0000000005");
    SetInteractionScript(&Script);
}

TEST_F(RollComboEdit, MultiChoiceTextTooLongForTheFieldKeepsWholeIdentifiers) {
    EXPECT_EQ(CutMultiChoiceDataText(u"0000000001;0000000002;0000000003", 25), u"0000000001;0000000002");
    EXPECT_EQ(CutMultiChoiceDataText(u"0000000001;0000000002;0000000003", 21), u"0000000001;0000000002");
    EXPECT_EQ(CutMultiChoiceDataText(u"0000000001;0000000002", 9), u"");
    EXPECT_EQ(CutMultiChoiceDataText(u"0000000001", 10), u"0000000001");

    TQxMemoryDataset data;
    TDataSource source;
    OneRecord(&data, &source, u"Firms", 25, String());
    auto* bound = NewEdit(Panel, u"Bound", 60);
    bound->SetDataSource(&source);
    bound->SetDataField(u"Firms");
    bound->SetMultiChoice(true); // a plain dataset describes no edit method
    bound->SetFocus();
    data.Edit();
    bound->SetText(u"ALFA,BETA,GAMA");
    Script.Answer(1);
    Key(VK_RETURN);
    ASSERT_EQ(Script.Questions().size(), 1u);
    EXPECT_EQ(Script.Questions()[0].Caption, u"Príliš mnoho odkazov");
    // the field holds the first two whole identifiers, not a cut one
    EXPECT_EQ(data.FieldByName(u"Firms")->AsString(), u"0000000001;0000000003");
    EXPECT_EQ(bound->Text(), u"ALFA,BETA");
    bound->SetDataSource(nullptr);
}

TEST_F(RollComboEdit, TheListPicksAnItemAndASecondListWhileTheFirstWaitsIsRefused) {
    TPickShowRoll::PickID = u"0000000006";
    Edit->SetFocus();
    Edit->ButtonClick();
    EXPECT_EQ(TPickShowRoll::Shown, 1);
    EXPECT_EQ(Edit->GetDataText(), u"0000000006");
    EXPECT_EQ(Edit->Text(), u"GAMA");
    EXPECT_EQ(Label->Caption(), u"Gama v.o.s.");
    // the list closed without a choice
    TPickShowRoll::PickID.clear();
    EXPECT_THROW(Edit->ButtonClick(), EAbort);
    // an asynchronous list: the answer comes later as a site request
    TPickShowRoll::Async = true;
    Edit->ButtonClick();
    EXPECT_TRUE(Edit->InAsyncRequest());
    try {
        Edit->ValidateByList();
        FAIL();
    } catch (const QxError& e) {
        EXPECT_EQ(e.Message(), u"Validate is in async request");
    }
    IPtr<IQxValidateRequest> request(QxNew<TQxValidateRequest>());
    request->GetParams()->GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000001");
    request->SetResult(true);
    TMessage message{};
    message.Msg = QM_SITEREQUEST;
    message.WParam = reinterpret_cast<WPARAM>(static_cast<IQxSiteRequest*>(request.get()));
    Edit->Dispatch(message);
    EXPECT_EQ(message.Result, 0);
    EXPECT_FALSE(Edit->InAsyncRequest());
    EXPECT_EQ(Edit->GetDataText(), u"0000000001");
    EXPECT_EQ(Edit->Text(), u"ALFA");
    // a read-only edit opens the agenda of its item instead
    Edit->SetReadOnly(true);
    TPickShowRoll::Async = false;
    Edit->ButtonClick();
    EXPECT_EQ(TPickShowRoll::Command, u"DoShow;0000000001");
    SetKeyboardShiftState(TShiftState(1u << ssShift));
    Edit->ButtonClick();
    SetKeyboardShiftState(TShiftState());
    EXPECT_EQ(TPickShowRoll::Command, u"");
}

// A list answered later brings no choice when its site abandons the request or closes the list empty: the edit
// stops waiting and shows again the item it stores, never the text typed for the list.
TEST_F(RollComboEdit, AnAbandonedOrEmptyLaterListLeavesTheEditShowingWhatItStores) {
    const TGUID site = QRLGuid::CreateNew();
    auto queue = [&](bool AResult, const String& AID) {
        IPtr<IQxValidateRequest> request(QxNew<TQxValidateRequest>());
        request->GetParams()->GetOrCreateParam(dtString, u"_ID")->SetAsString(AID);
        request->SetResult(AResult);
        SiteRequestMessenger()->Add(IPtr<IQxSiteRequest>(static_cast<IQxSiteRequest*>(request.get())), site,
                                    QM_SITEREQUEST, Edit);
    };
    Edit->SetDataText(u"0000000003");
    Edit->SetFocus();
    TPickShowRoll::Async = true;
    struct TCase {
        const char16_t* typed;
        bool abandon;
    };
    for (const TCase& c : {TCase{u"gama", true}, TCase{u"alfa", false}}) {
        SCOPED_TRACE(c.abandon ? "abandoned" : "closed without a choice");
        Edit->SelectAll();
        Type(c.typed);
        Edit->ButtonClick();
        ASSERT_TRUE(Edit->InAsyncRequest());
        if (c.abandon) {
            // a result the site set before it gave up is not taken
            queue(true, u"0000000006");
            SiteRequestMessenger()->Cancel(site);
        } else {
            queue(false, u"");
            SiteRequestMessenger()->Proceed(site);
        }
        EXPECT_FALSE(Edit->InAsyncRequest());
        EXPECT_EQ(Edit->GetDataText(), u"0000000003");
        EXPECT_EQ(Edit->Text(), u"BETA");
        EXPECT_EQ(Label->Caption(), u"Beta a.s.");
        EXPECT_EQ(SiteRequestMessenger()->Count(site), 0);
    }
    // and the next list is taken as usual
    TPickShowRoll::Async = false;
    TPickShowRoll::PickID = u"0000000006";
    Edit->ButtonClick();
    EXPECT_EQ(Edit->Text(), u"GAMA");
}

// Ctrl+Delete clears an editable edit, as the menu's Clear does, and leaves a read-only one alone.
TEST_F(RollComboEdit, CtrlDeleteClearsOnlyAnEditableEdit) {
    auto ctrlDelete = [] {
        SetKeyboardShiftState(TShiftState(1u << ssCtrl));
        SendMessage(GetFocus(), WM_KEYDOWN, VK_DELETE, 0);
        SendMessage(GetFocus(), WM_KEYUP, VK_DELETE, 0);
        SetKeyboardShiftState(TShiftState());
    };
    Edit->SetDataText(u"0000000003");
    Edit->SetReadOnly(true);
    Edit->SetFocus();
    ctrlDelete();
    EXPECT_EQ(Edit->GetDataText(), u"0000000003");
    EXPECT_EQ(Edit->Text(), u"BETA");
    Edit->SetReadOnly(false);
    ctrlDelete();
    EXPECT_EQ(Edit->GetDataText(), u"0000000000");
    EXPECT_EQ(Edit->Text(), u"");
}

// Leaving the edit commits what was typed; the admit's handler may free the edit, which the exit then leaves
// alone while the focus moves on.
TEST_F(RollComboEdit, AnEditFreedByTheAdmitOfItsExitIsLeftAlone) {
    auto* other = NewEdit(Panel, u"Other", 60);
    Edit->SetFocus();
    Type(u"alfa");
    Integer admits = 0;
    Edit->OnAdmit = [&](TObject* ASender, bool) {
        ++admits;
        delete ASender;
    };
    const Integer before = Panel->ControlCount();
    other->SetFocus();
    EXPECT_EQ(admits, 1);
    EXPECT_EQ(Panel->ControlCount(), before - 1);
    EXPECT_TRUE(other->Focused());
}

// An OnChange handler that frees the edit it hears from, counting the changes it heard.
struct TChangeFreer : TObject {
    Integer Changes = 0;
    void Free(TObject* ASender) {
        ++Changes;
        delete ASender;
    }
};

// The list's OnChange may free it while a key moves the choice; the key then leaves it alone.
TEST_F(RollComboEdit, APopupListFreedByTheOnChangeOfAKeyIsLeftAlone) {
    auto* list = new TQxPopupRollListBox(Form);
    list->SetParent(Panel);
    list->SetBounds(10, 100, 150, 60);
    list->Items()->SetTextStr(u"a\r\nb\r\nc\r\n");
    list->SetItemIndex(0);
    TChangeFreer freer;
    list->OnChange = TNotifyEvent(&freer, &TChangeFreer::Free);
    const Integer before = Panel->ControlCount();
    Word key = VK_DOWN;
    list->KeyDown(key, TShiftState());
    EXPECT_EQ(freer.Changes, 1);
    EXPECT_EQ(Panel->ControlCount(), before - 1);
}

// Validating what was typed shows the roll's text (or clears an unknown one), which fires OnChange; its handler
// may free the edit, which the validation then leaves alone, committed by Enter or by leaving the edit.
TEST_F(RollComboEdit, AnEditFreedByTheOnChangeOfItsValidationIsLeftAlone) {
    auto* other = NewEdit(Panel, u"Other", 60);
    for (const char* typed : {"beta", "zzz"}) {
        for (bool byEnter : {true, false}) {
            SCOPED_TRACE(std::string(typed) + (byEnter ? " Enter" : " exit"));
            auto* edit = NewEdit(Panel, u"", 100);
            edit->SetFocus();
            Type(FromUtf8(typed));
            TChangeFreer freer;
            edit->OnChange = TNotifyEvent(&freer, &TChangeFreer::Free);
            const Integer before = Panel->ControlCount();
            if (byEnter) Key(VK_RETURN);
            else other->SetFocus();
            EXPECT_EQ(freer.Changes, 1);
            EXPECT_EQ(Panel->ControlCount(), before - 1);
            if (!byEnter) EXPECT_TRUE(other->Focused());
        }
    }
}

// Setting the value, prefilling and validating with an alert show the roll's text (or clear it), which fires
// OnChange; its handler may free the edit, which the call then leaves alone.
TEST_F(RollComboEdit, AnEditFreedByTheOnChangeOfTheTextItShowsIsLeftAlone) {
    const std::pair<const char*, std::function<void(TQxCustRollComboEdit*)>> ways[] = {
        {"SetDataText", [](TQxCustRollComboEdit* e) { e->SetDataText(u"0000000003"); }},
        {"Prefill", [](TQxCustRollComboEdit* e) { e->Prefill(); }},
        {"ValidateWithAlert", [](TQxCustRollComboEdit* e) { e->ValidateWithAlert(u"Firma", u""); }},
        {"EM_REPLACESEL",
         [](TQxCustRollComboEdit* e) {
             const String pasted = u"be";
             e->Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(&pasted));
         }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        auto* edit = NewEdit(Panel, u"", 100);
        if (std::string(name) == "Prefill") edit->SetDataText(u"0000000003");
        if (std::string(name) == "ValidateWithAlert") edit->SetText(u"zzz");
        TChangeFreer freer;
        edit->OnChange = TNotifyEvent(&freer, &TChangeFreer::Free);
        const Integer before = Panel->ControlCount();
        way(edit);
        EXPECT_EQ(freer.Changes, 1);
        EXPECT_EQ(Panel->ControlCount(), before - 1);
    }
}

// The roll is loaded when it is first needed, and OnAfterLoadRoll hears of it; its handler may free the edit,
// which the loading and whatever asked for the roll then leave alone.
TEST_F(RollComboEdit, AnEditFreedByTheHandlerOfItsLoadedRollIsLeftAlone) {
    struct TRollFreer : TObject {
        Integer Loads = 0;
        void Free(TObject* ASender, const IPtr<IQxRoll>&) {
            ++Loads;
            delete ASender;
        }
    };
    const std::pair<const char*, std::function<void(TQxCustRollComboEdit*)>> ways[] = {
        {"GetRoll", [](TQxCustRollComboEdit* e) { EXPECT_EQ(e->GetRoll(), nullptr); }},
        {"SetDataText", [](TQxCustRollComboEdit* e) { e->SetDataText(u"0000000003"); }},
        {"ClearValue", [](TQxCustRollComboEdit* e) { e->ClearValue(); }},
        {"the context menu", [](TQxCustRollComboEdit* e) { e->Perform(WM_CONTEXTMENU, 0, -1); }},
        {"a key typed", [](TQxCustRollComboEdit* e) {
             e->SetFocus();
             Type(u"a");
         }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        auto* edit = NewEdit(Panel, u"", 100);
        TRollFreer freer;
        edit->OnAfterLoadRoll = TEventRoll(&freer, &TRollFreer::Free);
        const Integer before = Panel->ControlCount();
        way(edit);
        EXPECT_EQ(freer.Loads, 1);
        EXPECT_EQ(Panel->ControlCount(), before - 1);
    }
}

// Showing the field's value after a move, the list's item for End and the stored item after a later list that
// brought no choice change the edit's text, which fires OnChange; its handler may free the edit, which the
// showing then leaves alone.
TEST_F(RollComboEdit, AnEditFreedByTheOnChangeOfAValueItShowsIsLeftAlone) {
    TQxMemoryDataset data;
    data.FieldDefs()->Add(u"Firm", ftString, 10);
    data.Open();
    data.AppendRecord({u"0000000003"});
    data.AppendRecord({u"0000000001"});
    data.First();
    TDataSource source;
    source.SetDataSet(&data);
    const TGUID site = QRLGuid::CreateNew();
    for (const char* way : {"field value", "End in the list", "stored item"}) {
        SCOPED_TRACE(way);
        const std::string w = way;
        auto* edit = NewEdit(Panel, u"", 100);
        TChangeFreer freer;
        const Integer before = Panel->ControlCount();
        if (w == "field value") {
            edit->SetDataSource(&source);
            edit->SetDataField(u"Firm");
            ASSERT_EQ(edit->Text(), u"BETA");
            edit->OnChange = TNotifyEvent(&freer, &TChangeFreer::Free);
            data.Next();
        } else if (w == "End in the list") {
            edit->SetFocus();
            Type(u"g");
            Wait(400);
            ASSERT_TRUE(edit->IsDroppedDown());
            edit->OnChange = TNotifyEvent(&freer, &TChangeFreer::Free);
            Key(VK_END);
        } else {
            edit->SetDataText(u"0000000003");
            edit->SetFocus();
            edit->SelectAll();
            Type(u"alfa");
            TPickShowRoll::Async = true;
            edit->ButtonClick();
            TPickShowRoll::Async = false;
            ASSERT_TRUE(edit->InAsyncRequest());
            edit->OnChange = TNotifyEvent(&freer, &TChangeFreer::Free);
            IPtr<IQxValidateRequest> request(QxNew<TQxValidateRequest>());
            request->SetResult(false);
            SiteRequestMessenger()->Add(IPtr<IQxSiteRequest>(static_cast<IQxSiteRequest*>(request.get())), site,
                                        QM_SITEREQUEST, edit);
            SiteRequestMessenger()->Proceed(site);
        }
        EXPECT_EQ(freer.Changes, 1);
        EXPECT_EQ(Panel->ControlCount(), before - 1);
        Wait(1000);
    }
}

// Ctrl+Delete clears the value and admits it; the admit's handler may free the edit, which the key then leaves
// alone.
TEST_F(RollComboEdit, AnEditFreedByTheAdmitOfItsClearIsLeftAlone) {
    Edit->SetDataText(u"0000000003");
    Edit->SetFocus();
    Integer admits = 0;
    Edit->OnAdmit = [&](TObject* ASender, bool) {
        ++admits;
        delete ASender;
    };
    const Integer before = Panel->ControlCount();
    SetKeyboardShiftState(TShiftState(1u << ssCtrl));
    SendMessage(GetFocus(), WM_KEYDOWN, VK_DELETE, 0);
    SetKeyboardShiftState(TShiftState());
    EXPECT_EQ(admits, 1);
    EXPECT_EQ(Panel->ControlCount(), before - 1);
}

// Admitting a bound edit's value writes its data text into the record, asked of OnGetDataText; clearing an
// unbound edit shows the empty value, which fires OnChange. Either handler may free the edit, its form with the
// dataset, or the dataset alone: the admit and the clear then touch nothing of them.
TEST_F(RollComboEdit, AnEditFreedByTheHandlersOfTheValueItAdmitsOrClearsIsLeftAlone) {
    struct TCase {
        const char* name;
        bool clear;         // the clear of an unbound edit (else the admit of a bound one)
        const char* freed;  // "edit", "form" or "data"
    };
    const TCase cases[] = {{"admit, edit", false, "edit"}, {"admit, form", false, "form"}, {"admit, data", false, "data"},
                           {"clear, edit", true, "edit"},  {"clear, form", true, "form"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // a form of the case's own, which owns the edit and the dataset
        auto* form = new TForm();
        form->SetBounds(0, 0, 300, 120);
        auto* data = new TQxMemoryDataset(form);
        auto* source = new TDataSource(form);
        OneRecord(data, source, u"Firm", 10, String());
        auto* edit = NewEdit(form, u"", 20, form);
        form->Show();
        const TSurvival formAlive(form), edited(edit), dataAlive(data);
        Integer asked = 0;
        const std::string freed = c.freed;
        const auto free = [&](TObject* ASender) {
            ++asked;
            if (freed == "form") delete form;
            else if (freed == "data") delete data;
            else delete ASender;
        };
        struct TFreer : TObject {
            std::function<void(TObject*)> Do;
            void Free(TObject* ASender) { Do(ASender); }
        } freer;
        freer.Do = free;
        if (c.clear) {
            edit->SetDataText(u"0000000003");
            ASSERT_EQ(edit->Text(), u"BETA");
            edit->OnChange = TNotifyEvent(&freer, &TFreer::Free);
            edit->ClearClick();
        } else {
            edit->SetDataSource(source);
            edit->SetDataField(u"Firm");
            ASSERT_TRUE(edit->Text().empty());
            data->Edit();
            edit->DataLink()->Modified();
            edit->OnGetDataText = [&](TObject* ASender, const String& ADataText) {
                const String text = ADataText; // the edit's own, gone with it
                free(ASender);
                return text;
            };
            edit->Admit(true);
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(static_cast<bool>(edited), freed == "data");
        if (formAlive) delete form;
    }
}

// A bound edit writes the value it validated into the edited record; a handler of the field may store another
// one in its place, and the edit then shows what the record holds, not what it wrote.
TEST_F(RollComboEdit, ABoundEditShowsTheValueAFieldHandlerStoresInPlaceOfItsOwn) {
    struct TRedirect : TObject {
        String From, To;
        void Changed(TField* AField) {
            if (AField->AsString() == From) AField->SetAsString(To);
        }
    };
    const struct {
        const char* Name;
        String From, To, Stored, Text;
    } cases[] = {{"kept", u"", u"", u"0000000003", u"BETA"},
                 {"stored in its place", u"0000000003", u"0000000002", u"0000000002", u"ALFBET"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TQxMemoryDataset data;
        TDataSource source;
        auto* edit = BoundEdit(&data, &source, u"0000000001");
        TRedirect redirect;
        redirect.From = c.From;
        redirect.To = c.To;
        data.FieldByName(u"Firm")->OnChange = TFieldNotifyEvent(&redirect, &TRedirect::Changed);
        data.Edit();
        edit->SetDataText(u"0000000003");
        EXPECT_EQ(data.FieldByName(u"Firm")->AsString(), c.Stored);
        EXPECT_EQ(edit->GetDataText(), c.Stored);
        EXPECT_EQ(edit->Text(), c.Text);
        edit->SetDataSource(nullptr);
        delete edit;
    }
}

// The text of a value shown (the record's, the same again as the record changes, one written by code) is not
// completed as typed text is; an error of a handler there (OnGetDataText as the text is looked up, the text's
// OnChange) ends the showing, and typing completes again afterwards.
TEST_F(RollComboEdit, AnErrorAsAValueIsShownLeavesTypingCompleting) {
    struct TRaiser : TObject {
        int Left = 0, Raised = 0;
        void Count() {
            if (Left > 0 && --Left == 0) ++Raised, throw EInvalidOperation(u"refused");
        }
        void Changed(TObject*) { Count(); }
    };
    const struct {
        const char* Name;
        String Stored;  // into the record, else written by code
        bool OnChange;  // else OnGetDataText
        int Firing;
    } cases[] = {{"the record's value, OnGetDataText 1", u"0000000002", false, 1},
                 {"the record's value, OnGetDataText 3", u"0000000002", false, 3},
                 {"the record's value, OnChange", u"0000000002", true, 1},
                 {"the record's value again, OnGetDataText 1", u"0000000001", false, 1},
                 {"the record's value again, OnGetDataText 2", u"0000000001", false, 2},
                 {"written by code, OnGetDataText 2", u"", false, 2},
                 {"written by code, OnChange", u"", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TQxMemoryDataset data;
        TDataSource source;
        auto* edit = BoundEdit(&data, &source, u"0000000001");
        edit->SetMultiChoice(true);
        data.Edit();
        TRaiser raiser;
        if (c.OnChange) edit->OnChange = TNotifyEvent(&raiser, &TRaiser::Changed);
        else
            edit->OnGetDataText = [&](TObject*, const String& AText) {
                raiser.Count();
                return AText;
            };
        raiser.Left = c.Firing;
        try {
            if (c.Stored.empty()) edit->SetDataText(u"0000000003");
            else data.FieldByName(u"Firm")->SetAsString(c.Stored);
        } catch (const EInvalidOperation&) {
        }
        EXPECT_EQ(raiser.Raised, 1);
        edit->OnChange = TNotifyEvent();
        edit->OnGetDataText = nullptr;
        edit->SetFocus();
        edit->SetText(u"");
        Type(u"al");
        EXPECT_EQ(edit->Text(), u"ALFA");
        edit->SetDataSource(nullptr);
        delete edit;
    }
}

// A bound edit writes the value it validated into the edited record, and the field's change comes back to it
// as a change of the data: that is no new value. Where OnGetDataText answers a data text the roll does not
// know, the edit clears its value and writes the empty one, whose change would otherwise start that round
// again, until the stack is gone.
TEST_F(RollComboEdit, TheValueABoundEditWritesDoesNotComeBackToIt) {
    TQxMemoryDataset data;
    TDataSource source;
    auto* edit = BoundEdit(&data, &source, u"0000000001");
    Integer asked = 0;
    edit->OnGetDataText = [&](TObject*, const String&) {
        ++asked;
        return String(u"0000000009");
    };
    data.Edit();
    edit->SetDataText(u"0000000003");
    EXPECT_GT(asked, 0);
    EXPECT_EQ(data.FieldByName(u"Firm")->AsString(), Roll->GetNullID());
    EXPECT_TRUE(edit->Text().empty());
    edit->SetDataSource(nullptr);
}

TEST_F(RollComboEdit, ContextMenuOffersTheEditsActionsAndClears) {
    ASSERT_TRUE(Edit->GetRoll());
    TQxPopupMenu* menu = Edit->RollPopupMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<String> captions;
    for (Integer i = 0; i < menu->Items()->Count(); ++i) captions.push_back(menu->Items()->Items(i)->Caption());
    EXPECT_EQ(captions, (std::vector<String>{u"Kopírovať do schránky", u"Vybrať všetko", u"-", u"Nastaviť zobrazenie",
                                             u"Východiskové nastavenie zobrazenia",
                                             u"Otvoriť agendu na vyhľadanie detailov", u"-", u"Vyčistiť"}));
    TMenuItem* clear = menu->Items()->Items(7);
    EXPECT_EQ(clear->Tag, 100);
    EXPECT_EQ(Edit->Button()->Hint(), u"Pomocou pravého tlačidla myši môžete nastaviť vlastnosti číselníkovej "
                                      u"položky.\r\nAktuálny zadávaný údaj je Code.");
    Edit->SetTextField(u"Name");
    EXPECT_NE(Edit->Button()->Hint().find(u"údaj je Name."), String::npos);
    Edit->SetTextField(u"Code");

    Edit->SetDataText(u"0000000003");
    menu->Items()->Items(0)->Click();
    EXPECT_EQ(Clipboard()->AsText(), u"BETA");
    // the clear item is shown only on a writable edit and empties the value
    SetPopupMenuHook([](TPopupMenu*, const TPoint&) {});
    menu->Popup(0, 0);
    EXPECT_TRUE(clear->Visible());
    clear->Click();
    EXPECT_EQ(Edit->GetDataText(), u"0000000000");
    EXPECT_EQ(Edit->Text(), u"");
    ASSERT_FALSE(Admits.empty());
    EXPECT_FALSE(Admits.back());
    Edit->SetReadOnly(true);
    menu->Popup(0, 0);
    EXPECT_FALSE(clear->Visible());
    SetPopupMenuHook(nullptr);
    // a roll without editable fields builds no menu
    Roll->Editable.clear();
    auto* plain = NewEdit(Panel, u"Plain", 60);
    plain->GetRoll();
    EXPECT_EQ(plain->RollPopupMenu(), nullptr);
}

// The roll's menu is the edit's own only where the host gave the edit none: then it becomes the edit's
// PopupMenu and a right click pops it; a host's menu stays the edit's and pops in its place.
TEST_F(RollComboEdit, TheRollsMenuBecomesTheEditsPopupMenuOnlyWhereItHasNone) {
    std::vector<TPopupMenu*> popped;
    SetPopupMenuHook([&popped](TPopupMenu* AMenu, const TPoint&) { popped.push_back(AMenu); });
    auto rightClick = [&popped](TControl* AControl) {
        popped.clear();
        AControl->Perform(WM_CONTEXTMENU, 0, -1);
    };
    // no menu of the host's: the roll's is built and is the edit's
    rightClick(Edit);
    ASSERT_NE(Edit->RollPopupMenu(), nullptr);
    EXPECT_EQ(Edit->PopupMenu(), Edit->RollPopupMenu());
    EXPECT_EQ(popped, std::vector<TPopupMenu*>{Edit->RollPopupMenu()});
    // the host's menu set before the roll is loaded: no roll's menu, the host's pops
    auto* hostMenu = new TPopupMenu(Form);
    auto* hosted = NewEdit(Panel, u"Hosted", 100);
    hosted->SetPopupMenu(hostMenu);
    rightClick(hosted);
    EXPECT_EQ(hosted->RollPopupMenu(), nullptr);
    EXPECT_EQ(hosted->PopupMenu(), hostMenu);
    EXPECT_EQ(popped, std::vector<TPopupMenu*>{hostMenu});
    // the host frees its menu: the edit is left without one, and a right click pops nothing
    delete hostMenu;
    EXPECT_EQ(hosted->PopupMenu(), nullptr);
    rightClick(hosted);
    EXPECT_TRUE(popped.empty());
    // the host sets its menu over the roll's later: the host's pops, the roll's stays the edit's to free
    auto* later = new TPopupMenu(Form);
    TQxPopupMenu* rollMenu = Edit->RollPopupMenu();
    Edit->SetPopupMenu(later);
    rightClick(Edit);
    EXPECT_EQ(popped, std::vector<TPopupMenu*>{later});
    EXPECT_EQ(rollMenu->Owner(), Edit);
    // the roll's menu freed from outside is forgotten by the edit
    Edit->SetPopupMenu(rollMenu);
    delete rollMenu;
    EXPECT_EQ(Edit->PopupMenu(), nullptr);
    EXPECT_EQ(Edit->RollPopupMenu(), nullptr);
    SetPopupMenuHook(nullptr);
}

// Only a control whose caption is its own shows the connected field. An edit, a memo, a list or a combo
// publishes its edited text only: the looked-up name would overwrite what was typed there, so it is refused
// and the edit keeps the control it had.
TEST_F(RollComboEdit, OnlyAControlWithACaptionOfItsOwnIsConnected) {
    struct TCase {
        const char* Kind;
        std::function<TControl*(TComponent*)> Make;
        bool Accepted;
    };
    const TCase cases[] = {
        {"label", [](TComponent* AOwner) { return new TLabel(AOwner); }, true},
        {"button", [](TComponent* AOwner) { return new TButton(AOwner); }, true},
        {"check box", [](TComponent* AOwner) { return new TCheckBox(AOwner); }, true},
        {"radio button", [](TComponent* AOwner) { return new TRadioButton(AOwner); }, true},
        {"group box", [](TComponent* AOwner) { return new TGroupBox(AOwner); }, true},
        {"panel", [](TComponent* AOwner) { return new TPanel(AOwner); }, true},
        {"tool button", [](TComponent* AOwner) { return new TToolButton(AOwner); }, true},
        {"edit", [](TComponent* AOwner) { return new TEdit(AOwner); }, false},
        {"framework edit", [](TComponent* AOwner) { return new TQCLEdit(AOwner); }, false},
        {"memo", [](TComponent* AOwner) { return new TMemo(AOwner); }, false},
        {"list", [](TComponent* AOwner) { return new TListBox(AOwner); }, false},
        {"combo", [](TComponent* AOwner) { return new TComboBox(AOwner); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        std::unique_ptr<TControl> control(c.Make(Form));
        control->SetName(u"Other");
        control->SetParent(Panel);
        control->SetText(u"typed");
        Edit->SetDataText(String());
        if (c.Accepted) {
            Edit->SetConnectedControl(control.get());
            EXPECT_EQ(Edit->ConnectedControl(), control.get());
            Edit->SetDataText(u"0000000003");
            EXPECT_EQ(control->Caption(), u"Beta a.s.");
            Edit->SetConnectedControl(Label);
            EXPECT_EQ(control->Caption(), u"");
            continue;
        }
        try {
            Edit->SetConnectedControl(control.get());
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u"Prvok " + control->ClassName() +
                                       u".Other nie je možné použiť, pretože nemá zverejnenú vlastnosť caption");
        }
        EXPECT_EQ(Edit->ConnectedControl(), Label);
        Edit->SetDataText(u"0000000003");
        EXPECT_EQ(control->Text(), u"typed");
        EXPECT_EQ(Label->Caption(), u"Beta a.s.");
    }
}

TEST_F(RollComboEdit, ExtraPropertiesPackApplyAndAreStoredPerPath) {
    Edit->SetDataText(u"0000000003");
    EXPECT_FALSE(Edit->IsExtraPropertiesSet());
    EXPECT_EQ(Edit->GetPackedExtraProperties(), u"Code;Name;160;200;180");
    Edit->SetPackedExtraProperties(u"Name;Code;120;210;150");
    EXPECT_EQ(Edit->Width(), 120);
    EXPECT_EQ(Label->Left(), 210);
    // the edit and its label look the item up in the new fields
    EXPECT_EQ(Edit->Text(), u"Beta a.s.");
    EXPECT_EQ(Label->Caption(), u"BETA");
    EXPECT_TRUE(Edit->IsExtraPropertiesSet());
    EXPECT_EQ(Edit->GetPackedExtraProperties(), u"Name;Code;120;210;150");
    // malformed numbers take the defaults
    Edit->SetPackedExtraProperties(u"Name;;0;-5;abc");
    EXPECT_EQ(Edit->TextField(), u"Name");
    EXPECT_EQ(Edit->ConnectedControlField(), u"");
    EXPECT_EQ(Edit->Width(), 30);
    EXPECT_EQ(Label->Left(), 0);
    EXPECT_EQ(Label->Width(), 0);

    // a second edit of the same name on another panel: the paths tell them apart
    auto* other = new TPanel(Form);
    other->SetName(u"Q");
    other->SetParent(Form);
    auto* twin = NewEdit(other, u"E", 100, other); // of another owner, as in a frame of its own
    auto* direct = NewEdit(Form, u"F", 140);
    (void)direct;
    twin->SetPackedExtraProperties(u"Name;;90;0;0");
    TQxParameters stored;
    SaveRollComboEditsExtraProperties(&stored, Form, u"");
    EXPECT_EQ(stored.ParamAsString(u"\\D\\P\\E", u"-"), u"Name;;30;0;0");
    EXPECT_EQ(stored.ParamAsString(u"\\D\\Q\\E", u"-"), u"Name;;90;0;0");
    EXPECT_EQ(stored.IndexOfName(u"\\D\\F"), -1); // never changed: not stored

    Edit->RevertToDefaultExtraProperties();
    EXPECT_FALSE(Edit->IsExtraPropertiesSet());
    EXPECT_EQ(Edit->GetPackedExtraProperties(), u"Code;Name;160;200;180");
    EXPECT_EQ(Edit->Text(), u"BETA");
    TQxParameters after;
    SaveRollComboEditsExtraProperties(&after, Form, u"");
    EXPECT_EQ(after.IndexOfName(u"\\D\\P\\E"), -1);
    // loading applies what was stored, by path
    LoadRollComboEditsExtraProperties(&stored, Form, u"");
    EXPECT_EQ(Edit->TextField(), u"Name");
    EXPECT_EQ(Edit->Width(), 30);
    EXPECT_EQ(direct->TextField(), u"Code");
}

// The extra properties ask the sizing handler which control to size, with or without a roll; the handler may
// free the edit's form (a dialog closed from it), which reading, writing, storing and loading them then leave
// alone.
TEST_F(RollComboEdit, AFormFreedByTheSizingHandlerOfItsEditsExtraPropertiesIsLeftAlone) {
    // armed after its preparation, each way frees the form at the handler's next asking
    const std::pair<const char*, std::function<void(TQxCustRollComboEdit*, TForm*, bool&)>> ways[] = {
        {"GetPackedExtraProperties", [](TQxCustRollComboEdit* e, TForm*, bool& AArmed) {
             AArmed = true;
             (void)e->GetPackedExtraProperties();
         }},
        {"IsExtraPropertiesSet", [](TQxCustRollComboEdit* e, TForm*, bool& AArmed) {
             AArmed = true;
             EXPECT_FALSE(e->IsExtraPropertiesSet());
         }},
        {"SetPackedExtraProperties, first", [](TQxCustRollComboEdit* e, TForm*, bool& AArmed) {
             AArmed = true;
             e->SetPackedExtraProperties(u"Name;;90;0;0");
         }},
        {"SetPackedExtraProperties, again", [](TQxCustRollComboEdit* e, TForm*, bool& AArmed) {
             e->SetPackedExtraProperties(u"Name;;90;0;0");
             AArmed = true;
             e->SetPackedExtraProperties(u"Code;;120;0;0");
         }},
        {"the form's settings stored", [](TQxCustRollComboEdit* e, TForm* f, bool& AArmed) {
             e->SetPackedExtraProperties(u"Name;;90;0;0");
             AArmed = true;
             TQxParameters stored;
             SaveRollComboEditsExtraProperties(&stored, f, u"");
         }},
        {"the form's settings loaded", [](TQxCustRollComboEdit*, TForm* f, bool& AArmed) {
             TQxParameters stored;
             stored.GetOrCreateParam(dtString, u"\\G\\P\\E")->SetAsString(u"Name;;90;0;0");
             AArmed = true;
             LoadRollComboEditsExtraProperties(&stored, f, u"");
         }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        auto* form = new TForm();
        form->SetName(u"G");
        auto* panel = new TPanel(form);
        panel->SetName(u"P");
        panel->SetParent(form);
        panel->SetBounds(0, 0, 300, 200);
        auto* edit = NewEdit(panel, u"E", 20, form);
        // a second panel after the edit's: storing and loading walk on to it
        auto* after = new TPanel(form);
        after->SetParent(form);
        bool armed = false;
        Integer asked = 0;
        edit->OnGetControlForSizing = [&armed, &asked, form]() -> TControl* {
            if (!armed) return nullptr;
            ++asked;
            delete form;
            return nullptr;
        };
        form->Show();
        const TSurvival alive(form);
        way(edit, form, armed);
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(alive);
        if (alive) delete form;
    }
}

TEST_F(RollComboEdit, PictureOfTheWhispererOpen) {
    Edit->SetFocus();
    Type(u"a");
    Wait(400);
    ASSERT_TRUE(Edit->IsDroppedDown());
    TQxRollComboEditPopup* popup = Edit->WhispererPopup();
    EXPECT_GE(popup->ItemCount(), 3);
    auto formPicture = ControlPicture(Form);
    auto popupPicture = ControlPicture(popup);
    // both pictures include their frames: the popup is placed by the windows' screen positions
    const TPoint at(popup->Left() - Form->Left(), popup->Top() - Form->Top());
    TBitmap picture;
    picture.SetSize(std::max(formPicture->Width(), at.X + popupPicture->Width()),
                    std::max(formPicture->Height(), at.Y + popupPicture->Height()));
    picture.Canvas()->Brush()->SetColor(clWhite);
    picture.Canvas()->FillRect(TRect(0, 0, picture.Width(), picture.Height()));
    picture.Canvas()->Draw(0, 0, formPicture.get());
    picture.Canvas()->Draw(at.X, at.Y, popupPicture.get());
    const auto file = std::filesystem::temp_directory_path() / "kb_roll_whisperer.png";
    picture.SaveToPNGFile(FromUtf8(file.string()));
    // the popup lies below the edit
    EXPECT_GE(popup->Top(), Edit->ClientToScreen(TPoint(0, Edit->Height())).Y - 1);
}

TEST_F(RollComboEdit, ExtraPropertiesAreStoredIn96DpiUnitsOnAScaledScreen) {
    const Integer saved = ScreenPixelsPerInch();
    SetScreenPixelsPerInch(144);
    Edit->SetPackedExtraProperties(u"Code;Name;120;200;250");
    EXPECT_EQ(Edit->Width(), 180);
    EXPECT_EQ(Label->Left(), 300);
    EXPECT_EQ(Label->Width(), 375);
    EXPECT_EQ(Edit->GetPackedExtraProperties(), u"Code;Name;120;200;250");
    // back to the defaults in pixels, exactly as they were before
    Edit->RevertToDefaultExtraProperties();
    EXPECT_EQ(Edit->Width(), 160);
    EXPECT_EQ(Label->Left(), 200);
    EXPECT_EQ(Label->Width(), 180);
    EXPECT_FALSE(Edit->IsExtraPropertiesSet());
    SetScreenPixelsPerInch(saved);
}

// What the popup list is made with is its declared default: a list set otherwise keeps it through a form file.
TEST_F(RollComboEdit, PopupListKeepsOtherSettingsThroughAFormFile) {
    TQxPopupRollListBox list(nullptr);
    list.SetName(u"L");
    list.SetEnabled(true);
    list.SetTabStop(true);
    list.SetStyle(lbStandard);
    list.SetParentFont(true);
    TMemoryStream stream;
    WriteComponentToStream(&stream, &list);
    stream.SetPosition(0);
    TQxPopupRollListBox read(nullptr);
    ReadComponentFromStream(&stream, &read);
    EXPECT_TRUE(read.Enabled());
    EXPECT_TRUE(read.TabStop());
    EXPECT_EQ(read.Style(), lbStandard);
    EXPECT_TRUE(read.ParentFont());
}

TEST_F(RollComboEdit, PopupListTakesTheMouseWhileDisabledAndItsWindowFollowsLaterChanges) {
    auto* list = new TQxPopupRollListBox(Form);
    list->SetParent(Form);
    list->SetBounds(0, 40, 120, 80);
    list->HandleNeeded();
    // made disabled, yet its window takes mouse input
    EXPECT_FALSE(list->Enabled());
    EXPECT_TRUE(IsWindowEnabled(list->Handle()));
    // later changes switch the window on and off with the control
    list->SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(list->Handle()));
    EnableWindow(list->Handle(), false);
    list->Perform(CM_ENABLEDCHANGED, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(list->Handle()));
    // while it is being read the window is left alone
    list->SetComponentState(csLoading, true);
    EnableWindow(list->Handle(), false);
    list->Perform(CM_ENABLEDCHANGED, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(list->Handle()));
    list->SetComponentState(csLoading, false);
    list->SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(list->Handle()));
    delete list;
}


// Typing keeps completing: each character typed over the completed tail completes again, the caret staying
// after what was typed.
TEST_F(RollComboEdit, MultiChoiceTypingCompletesEveryCharacter) {
    Edit->SetMultiChoice(true);
    Edit->SetFocus();
    struct TStep {
        const char16_t* Typed;
        const char16_t* Text;
        Integer SelStart, SelLength;
    } steps[] = {{u"a", u"A,B", 1, 2}, {u"l", u"ALFA", 2, 2}, {u"f", u"ALFA", 3, 1}, {u"b", u"ALFBET", 4, 2}};
    for (const TStep& step : steps) {
        Type(step.Typed);
        EXPECT_EQ(Edit->Text(), String(step.Text)) << ToUtf8(step.Typed);
        EXPECT_EQ(Edit->SelStart(), step.SelStart) << ToUtf8(step.Typed);
        EXPECT_EQ(Edit->SelLength(), step.SelLength) << ToUtf8(step.Typed);
    }
}

// With the suggestions open, Home, Left, Right and End still move the caret in the edit, and Delete deletes.
TEST_F(RollComboEdit, CaretKeysMoveInTheEditWhileTheSuggestionsAreOpen) {
    Edit->SetFocus();
    Type(u"alf");
    Wait(400);
    ASSERT_TRUE(Edit->IsDroppedDown());
    Key(VK_LEFT);
    EXPECT_EQ(Edit->SelStart(), 2);
    Key(VK_DELETE);
    EXPECT_EQ(Edit->Text(), u"al");
    EXPECT_EQ(Edit->SelStart(), 2);
    Type(u"f");
    Key(VK_LEFT);
    EXPECT_EQ(Edit->SelStart(), 2);
    Key(VK_HOME);
    EXPECT_EQ(Edit->SelStart(), 0);
    Key(VK_RIGHT);
    EXPECT_EQ(Edit->SelStart(), 1);
    EXPECT_TRUE(Edit->IsDroppedDown());
    EXPECT_EQ(Edit->WhispererPopup()->List()->ItemIndex(), 0);
    // End takes the selected suggestion's text, the caret after it
    Key(VK_END);
    EXPECT_EQ(Edit->Text(), u"ALFA");
    EXPECT_EQ(Edit->SelStart(), 4);
    EXPECT_EQ(Edit->SelLength(), 0);
}

// The roll gets the edit's window bounds on the screen, frame included.
TEST_F(RollComboEdit, TheRollGetsTheEditsScreenBounds) {
    Edit->SetText(u"beta");
    Edit->RollValidate(vkFindExact);
    ASSERT_TRUE(Roll->LastValidated);
    int32_t rect[4] = {};
    Roll->LastValidated->ParamByName(u"_Rect")->GetData(rect, sizeof(rect));
    const TPoint at = Panel->ClientToScreen(TPoint(Edit->Left(), Edit->Top()));
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4),
              (std::vector<int32_t>{at.X, at.Y, at.X + Edit->Width(), at.Y + Edit->Height()}));
}

// An agenda that cannot be opened is told to the person, from the menu as from the button.
TEST_F(RollComboEdit, AnAgendaThatFailsIsToldFromTheMenuAndTheButton) {
    ASSERT_TRUE(Edit->GetRoll());
    TQxPopupMenu* menu = Edit->RollPopupMenu();
    ASSERT_NE(menu, nullptr);
    ShowRollServices().Exchange(u"ShowRoll", []() -> IPtr<IInterface> { throw Exception(u"Agenda nie je dostupná"); });
    Edit->SetReadOnly(true);
    Script.Answer(1);
    Script.Answer(1);
    EXPECT_NO_THROW(menu->Items()->Items(5)->Click());
    EXPECT_NO_THROW(Edit->ButtonClick());
    ASSERT_EQ(Script.Questions().size(), 2u);
    for (const auto& question : Script.Questions()) {
        EXPECT_EQ(question.Caption, u"Chyba");
        EXPECT_EQ(question.Text, u"Agenda nie je dostupná");
    }
}

// A read-only edit's button opens the agenda of its item, asking OnGetDataText for it; that handler may free the
// edit's form, and then no agenda is opened.
TEST_F(RollComboEdit, AFormFreedByTheItemHandlerOfAReadOnlyEditsAgendaIsLeftAlone) {
    auto* form = new TForm();
    auto* edit = NewEdit(form, u"E", 20, form);
    edit->SetReadOnly(true);
    Integer asked = 0;
    edit->OnGetDataText = [&asked, form](TObject*, const String& AText) {
        const String text = AText; // the edit's own, gone with the form
        ++asked;
        delete form;
        return text;
    };
    form->Show();
    const TSurvival alive(form);
    edit->ButtonClick();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(alive);
    EXPECT_EQ(TPickShowRoll::Shown, 0);
    if (alive) delete form;
}

namespace {

const TGUID cOrderClass = QxGuid("{5C2E7A41-0B3D-4F68-9E1A-7D4C2B8F6A30}");

// The template object of the order class: its field "Firms" is edited as a multi-choice roll, "Firm" as a plain one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class TOrderTemplate : public StubBusinessObject, public IQxBusinessData {
    QX_CLASS(TOrderTemplate, StubBusinessObject)
    QX_INTERFACES(StubBusinessObject, IQxBusinessData)
public:
    KB_STUB_BUSINESS_DATA
};
#pragma GCC diagnostic pop

class TOrderDummy : public TOrderTemplate {
    QX_CLASS(TOrderDummy, TOrderTemplate)
public:
    TQxBusinessFieldDescRecord Firms, Firm;
    TOrderDummy() {
        Firms.Name = u"Firms";
        Firms.Code = 21;
        Firm.Name = u"Firm";
        Firm.Code = 22;
    }
    bool FindFieldDesc(const String& AName, PQxBusinessFieldDescRecord& ADesc) override {
        ADesc = AName == u"Firms" ? &Firms : AName == u"Firm" ? &Firm : nullptr;
        return ADesc != nullptr;
    }
    TQxEditMethod GetFieldEditMethod(Integer ACode, TStrings* AList) override {
        AList->Add(ACode == 21 ? u"_MultiChoice=A" : u"_MultiChoice=N");
        return emRoll;
    }
};

class TOrderSpace : public StubObjectSpace {
    QX_CLASS(TOrderSpace, StubObjectSpace)
public:
    TGUID AskedFor{};
    IPtr<IQxBusinessObject> GetDummyObject(const TGUID& AClsid) override {
        AskedFor = AClsid;
        return IPtr<IQxBusinessObject>(static_cast<IQxBusinessObject*>(new TOrderDummy));
    }
};

struct TSpaceGiver : TObject {
    IPtr<IQxObjectSpace> Space;
    void Give(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
};

} // namespace

// Whether the edit holds several items comes from the class's description of its field, also while the
// object dataset is still closed (as when a form is read); a dataset of no business class makes it single.
TEST_F(RollComboEdit, MultiChoiceFollowsTheFieldsDescriptionOfAClosedObjectDataset) {
    auto* space = new TOrderSpace;
    TSpaceGiver giver;
    giver.Space = IPtr<IQxObjectSpace>(static_cast<IQxObjectSpace*>(space));
    TQxObjectDataSet orders;
    orders.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&giver, &TSpaceGiver::Give));
    orders.SetBusinessObjectCLSID(QRLGuid::Pack(cOrderClass));
    TDataSource source;
    source.SetDataSet(&orders);
    Edit->SetDataSource(&source);
    Edit->SetDataField(u"Firms");
    EXPECT_TRUE(Edit->MultiChoice());
    EXPECT_EQ(space->AskedFor, cOrderClass);
    Edit->SetDataField(u"Firm");
    EXPECT_FALSE(Edit->MultiChoice());

    Edit->SetMultiChoice(true);
    TQxMemoryDataset plain;
    TDataSource plainSource;
    plainSource.SetDataSet(&plain);
    Edit->SetDataSource(&plainSource);
    Edit->SetDataField(u"Firms");
    EXPECT_FALSE(Edit->MultiChoice());
    Edit->SetDataSource(nullptr);
}


// Typing runs the text's OnChange and, after the pause, the close-up of a list that finds nothing; their
// handlers may free the edit (a choice that closes its form): the key or the search then touches nothing of it.
TEST_F(RollComboEdit, AnEditFreedByTheHandlersOfItsTypingIsLeftAlone) {
    struct TFreeWhen : TObject {
        String Text;
        Integer Freed = 0;
        void Change(TObject* ASender) {
            auto* edit = static_cast<TQxCustRollComboEdit*>(ASender);
            if (edit->Text() != Text) return;
            ++Freed;
            delete edit;
        }
    };
    struct TCase {
        const char* name;
        const char16_t* typed;    // typed before the handler is set
        const char16_t* freeAt;   // the text whose OnChange frees the edit; none: the close-up frees it
        std::function<void()> then;
    };
    const TCase cases[] = {
        {"Ctrl+Right accepts the suggestion", u"b", u"BETA,",
         [] {
             SetKeyboardShiftState(TShiftState(1u << ssCtrl));
             Key(VK_RIGHT);
             SetKeyboardShiftState(TShiftState());
         }},
        {"a comma after an item typed in full", u"a,b", u"'A,B',", [] { Type(u","); }},
        {"a search that finds nothing closes the list", u"al", nullptr, [this] {
             Type(u"zz");
             Wait(400);
         }},
    };
    SetInteractionScript(nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* edit = NewEdit<TFreedByCloseUpEdit>(Panel, u"Typed", 60);
        edit->SetMultiChoice(c.freeAt != nullptr);
        edit->SetFocus();
        Type(c.typed);
        TFreeWhen freer;
        if (c.freeAt) {
            freer.Text = c.freeAt;
            edit->OnChange = TNotifyEvent(&freer, &TFreeWhen::Change);
        } else {
            Wait(400);
            ASSERT_TRUE(edit->IsDroppedDown());
            edit->FreeInCloseUp = true;
        }
        const Integer before = Panel->ControlCount();
        c.then();
        if (c.freeAt) EXPECT_EQ(freer.Freed, 1);
        EXPECT_EQ(Panel->ControlCount(), before - 1);
    }
    SetInteractionScript(&Script);
}

// A character typed inside a multi-choice text, not at its end, completes nothing: the completion would write
// the suggestion over the items after the caret.
TEST_F(RollComboEdit, MultiChoiceTypingInsideTheTextKeepsTheItemsAfterIt) {
    SetInteractionScript(nullptr);
    Edit->SetMultiChoice(true);
    Edit->SetFocus();
    struct TCase {
        Integer caret;
        const char16_t* text;
    } cases[] = {{0, u"aGAMA,BETA"}, {5, u"GAMA,aBETA"}, {7, u"GAMA,BEaTA"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.caret);
        Edit->SetText(u"GAMA,BETA");
        Edit->SetSelStart(c.caret);
        Edit->SetSelLength(0);
        Key(VK_HOME); // a caret key: the next character starts an item afresh
        Edit->SetSelStart(c.caret);
        Type(u"a");
        EXPECT_EQ(Edit->Text(), String(c.text));
        EXPECT_EQ(Edit->SelStart(), c.caret + 1);
        EXPECT_EQ(Edit->SelLength(), 0);
    }
    // at the end the item is still completed
    Edit->SetText(u"GAMA,");
    Edit->SetSelStart(5);
    Type(u"b");
    EXPECT_EQ(Edit->Text(), u"GAMA,BETA");
    EXPECT_EQ(Edit->SelStart(), 6);
    EXPECT_EQ(Edit->SelLength(), 3);
    SetInteractionScript(&Script);
}
