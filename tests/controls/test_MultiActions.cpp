// Multi actions and what is built from them: the sub-menu with its shortcuts, paths and the "..." item, the
// control hint, extended shortcuts, a popup menu turned into an action, the combo button with its drop-down
// part, and the action-list controller's control box and menu.
#include <functional>
#include <utility>

#include "ControlsFixture.h"
#include "FreeingAtFiring.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLActionListController.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQCLCustComboButton.h"
#include "controls/uQCLMultiAction.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLPopupMenu.h"
#include "controls/uQxComboButton.h"
#include "controls/uQxMultiAction.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Menus.h"

namespace {

class MultiActions : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        InitializeQCLAction();
        Form = new TForm();
        Form->SetBounds(0, 0, 400, 300);
        Form->Show();
        List = new TActionList(Form);
    }
    void TearDown() override {
        SetPopupMenuHook(nullptr);
        delete Form;
        ControlsFixture::TearDown();
    }
    TQCLMultiAction* NewMulti(const String& AName, std::initializer_list<const char16_t*> AItems) {
        auto* a = new TQCLMultiAction(Form);
        a->SetName(AName);
        a->SetActionList(List);
        a->SetCaption(AName);
        for (const char16_t* i : AItems) a->Items()->Add(i);
        a->OnExecuteItem = TComboButtonOnClickEvent(this, &MultiActions::Run);
        return a;
    }
    template <class A> A* NewAction(const String& AName, const String& AShortCut = String()) {
        auto* a = new A(Form);
        a->SetName(AName);
        a->SetActionList(List);
        a->SetCaption(AName);
        if (!AShortCut.empty()) a->SetShortCut(TextToShortCut(AShortCut));
        a->OnExecute = TNotifyEvent(this, &MultiActions::Executed);
        return a;
    }
public:
    void Run(TObject*, Integer Index) { Ran.push_back(Index); }
    void Executed(TObject* Sender) { ExecutedBy.push_back(static_cast<TComponent*>(Sender)->Name()); }
    // The menu as text: one line per visible item, "caption|shortcut|tag", sub-items indented.
    static String MenuText(TMenuItem* AItem, const String& AIndent = String()) {
        String s;
        for (Integer i = 0; i < AItem->Count(); ++i) {
            TMenuItem* m = AItem->Items(i);
            s += AIndent + m->Caption() + u"|" + ShortCutToText(m->ShortCut()) + u"|" + IntToStr(Integer(m->Tag)) +
                 (m->Visible() ? u"" : u"|hidden") + u"\n";
            s += MenuText(m, AIndent + u"  ");
        }
        return s;
    }
    TForm* Form = nullptr;
    TActionList* List = nullptr;
    std::vector<Integer> Ran;
    std::vector<String> ExecutedBy;
};

} // namespace

TEST_F(MultiActions, TheSubMenuCarriesTheItemsWithTheirShortcuts) {
    struct Case {
        const char* Name;
        std::vector<const char16_t*> Items;
        const char16_t* ShortCut;
        bool CtrlNumber;
        const char16_t* Delimiter;
        bool Default;
        const char16_t* Menu;
    };
    const Case cases[] = {
        {"ctrl numbers and the shift item", {u"Print", u"Print preview"}, u"Ctrl+P", true, u"", false,
         u"Print|Ctrl+1|0\nPrint preview|Ctrl+2|1\n-||0\nTlač...|Shift+Ctrl+P|-1\nPrint|Ctrl+P|0|hidden\n"},
        {"paths", {u"Export\\CSV", u"Export\\XML", u"Mail"}, u"", false, u"\\", false,
         u"Export||0\n  CSV||0\n  XML||1\nMail||2\n"},
        {"a default action offers Shift+Enter", {u"Open", u"Open copy"}, u"", false, u"", true,
         u"Open||0\nOpen copy||1\n-||0\nTlač...|Shift+Enter|-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TQCLMultiAction* a = NewMulti(u"Print", {});
        a->SetCaption(u"Tlač");
        a->SetShortCut(TextToShortCut(c.ShortCut));
        a->SetShortCutCtrlNumber(c.CtrlNumber);
        a->SetSubItemsDelimiter(c.Delimiter);
        a->SetDefault(c.Default);
        for (const char16_t* i : c.Items) a->Items()->Add(i);
        TMenuItem* item = a->CreateMenuItem(); // owned by the action
        EXPECT_EQ(item->Caption(), u"Tlač");
        EXPECT_EQ(MenuText(item), c.Menu);
        delete a;
    }
}

TEST_F(MultiActions, ASingleItemIsTheMenuItemItselfAndMenuClicksRunTheirItem) {
    TQCLMultiAction* a = NewMulti(u"Send", {u"Send now"});
    a->SetShortCut(TextToShortCut(u"Ctrl+E"));
    TMenuItem* item = a->CreateMenuItem(); // owned by the action
    EXPECT_EQ(item->Count(), 0);
    EXPECT_EQ(item->ShortCut(), TextToShortCut(u"Ctrl+E"));
    item->Click();
    ProcessMessages();
    EXPECT_EQ(Ran, std::vector<Integer>{0});

    // Items added later rebuild the sub-menu; a leaf runs its own index, "..." has no choice here.
    a->Items()->Add(u"Send later");
    ASSERT_EQ(item->Count(), 4);
    item->Items(1)->Click();
    ProcessMessages();
    EXPECT_EQ(Ran, (std::vector<Integer>{0, 1}));
    EXPECT_THROW(a->Control()->MenuItemClick(item->Items(3)), Exception);
    // Two quick clicks: one execution, of the item clicked first; the tool control's click is item 0.
    auto* tool = new TButton(Form);
    a->SetToolControl(tool);
    a->StandardMultiClickEvent(nullptr, 1);
    a->StandardMultiClickEvent(nullptr, 0);
    ProcessMessages();
    a->StandardMultiClickEvent(tool, 1);
    ProcessMessages();
    EXPECT_EQ(Ran, (std::vector<Integer>{0, 1, 1, 0}));
    EXPECT_EQ(a->ExecuteItem_Index(), 0);
}

// Later changes of the action reach its menu entry; a disabled action's entry is disabled and its click runs
// nothing.
TEST_F(MultiActions, TheMenuEntryFollowsLaterChangesOfTheAction) {
    TQCLMultiAction* a = NewMulti(u"Send", {u"Send now"});
    a->SetHint(u"old hint");
    TMenuItem* item = a->CreateMenuItem(); // owned by the action
    a->SetCaption(u"Odoslať");
    a->SetHint(u"new hint");
    EXPECT_EQ(item->Caption(), u"Odoslať");
    EXPECT_EQ(item->Hint(), u"new hint");
    a->SetVisible(false);
    EXPECT_FALSE(item->Visible());
    a->SetVisible(true);
    EXPECT_TRUE(item->Visible());
    a->SetEnabled(false);
    EXPECT_FALSE(item->Enabled());
    item->Click();
    ProcessMessages();
    EXPECT_TRUE(Ran.empty());
    a->SetEnabled(true);
    EXPECT_TRUE(item->Enabled());
    item->Click();
    ProcessMessages();
    EXPECT_EQ(Ran, std::vector<Integer>{0});
}

TEST_F(MultiActions, AKeyPressedInAFormRunsTheItemOfItsExtendedShortcut) {
    TQCLMultiAction* a = NewMulti(u"Print", {u"Print", u"Preview", u"Pdf"});
    a->ExtendedShortCuts()->Add(u"");
    a->ExtendedShortCuts()->Add(u"F9");
    a->ExtendedShortCuts()->Add(u"F7");
    auto* panel = new TQCLPanel(Form);
    panel->SetParent(Form);
    struct Keys : TObject {
        std::vector<Word> Got;
        void KeyDown(TObject*, Word& Key, TShiftState) { Got.push_back(Key); }
    } keys;
    panel->OnKeyDown = TKeyboardEvent(&keys, &Keys::KeyDown);
    constexpr Word VK_F7 = VK_F1 + 6, VK_F8 = VK_F1 + 7, VK_F9 = VK_F1 + 8;
    auto press = [&](Word AKey) { SendMessage(panel->Handle(), WM_KEYDOWN, AKey, 0); };
    press(VK_F9);
    press(VK_F7);
    EXPECT_EQ(Ran, (std::vector<Integer>{1, 2}));
    EXPECT_TRUE(keys.Got.empty());
    // An action's own shortcut comes first; a disabled multi action lets the key through to the control.
    NewAction<TQCLAction>(u"Refresh", u"F7");
    press(VK_F7);
    EXPECT_EQ(ExecutedBy, std::vector<String>{u"Refresh"});
    a->SetEnabled(false);
    press(VK_F9);
    press(VK_F8);
    EXPECT_EQ(Ran, (std::vector<Integer>{1, 2}));
    EXPECT_EQ(keys.Got, (std::vector<Word>{VK_F9, VK_F8}));
}

TEST_F(MultiActions, ExtendedShortcutsReplaceTheComputedOnesAndRunTheirItem) {
    TQCLMultiAction* a = NewMulti(u"Print", {u"Print", u"Preview", u"Pdf"});
    a->SetShortCut(TextToShortCut(u"Ctrl+P"));
    a->ExtendedShortCuts()->Add(u"");
    a->ExtendedShortCuts()->Add(u"F9");
    TMenuItem* item = a->CreateMenuItem(); // owned by the action
    EXPECT_EQ(item->Items(0)->ShortCut(), TextToShortCut(u"Ctrl+P"));
    EXPECT_EQ(item->Items(1)->ShortCut(), TextToShortCut(u"F9"));
    EXPECT_EQ(item->Items(2)->ShortCut(), 0);
    EXPECT_TRUE(a->HandleExtendedShortCuts(TextToShortCut(u"F9"), 0));
    EXPECT_FALSE(a->HandleExtendedShortCuts(TextToShortCut(u"F8"), 0));
    a->SetEnabled(false);
    EXPECT_FALSE(a->HandleExtendedShortCuts(TextToShortCut(u"F9"), 0));
    EXPECT_EQ(Ran, std::vector<Integer>{1});
    // A plain Execute runs the first item.
    a->SetEnabled(true);
    a->Execute();
    EXPECT_EQ(Ran, (std::vector<Integer>{1, 0}));
}

TEST_F(MultiActions, AssignedOrRewrittenExtendedShortcutsKeepTheirKeys) {
    TQCLMultiAction* a = NewMulti(u"Print", {u"Print", u"Preview", u"Pdf"});
    TStringList lines; // as the stream or a caller hands them over
    lines.Add(u"");
    lines.Add(u"F9");
    lines.AddObject(u"Ctrl+F7", nullptr);
    a->SetExtendedShortCuts(&lines);
    EXPECT_EQ(a->ExtendedShortCuts()->GetShortCuts(0), 0);
    EXPECT_EQ(a->ExtendedShortCuts()->GetShortCuts(1), TextToShortCut(u"F9"));
    EXPECT_EQ(a->ExtendedShortCuts()->GetShortCuts(2), TextToShortCut(u"Ctrl+F7"));
    EXPECT_TRUE(a->HandleExtendedShortCuts(TextToShortCut(u"Ctrl+F7"), 0));
    // a line written again, the whole text, or an object put in by hand: the line's key stands
    a->ExtendedShortCuts()->SetStrings(1, u"F11");
    a->ExtendedShortCuts()->PutObject(2, nullptr);
    EXPECT_TRUE(a->HandleExtendedShortCuts(TextToShortCut(u"F11"), 0));
    EXPECT_FALSE(a->HandleExtendedShortCuts(TextToShortCut(u"F9"), 0));
    EXPECT_TRUE(a->HandleExtendedShortCuts(TextToShortCut(u"Ctrl+F7"), 0));
    a->ExtendedShortCuts()->SetText(u"F2\r\nF3\r\n");
    EXPECT_TRUE(a->HandleExtendedShortCuts(TextToShortCut(u"F3"), 0));
    EXPECT_EQ(Ran, (std::vector<Integer>{2, 1, 2, 1}));
    TMenuItem* item = a->CreateMenuItem();
    EXPECT_EQ(item->Items(0)->ShortCut(), TextToShortCut(u"F2"));
}

TEST_F(MultiActions, AnItemNobodyTakesGoesToTheActiveFormsControls) {
    // a control of the active form that handles the action when it reaches it
    struct TTaker : TWinControl {
        using TWinControl::TWinControl;
        std::vector<String>* Log = nullptr;
        bool ExecuteAction(TBasicAction* AAction) override {
            Log->push_back(u"form got " + AAction->Name());
            return true;
        }
    };
    std::vector<String> log;
    auto* taker = new TTaker(Form);
    taker->Log = &log;
    taker->SetParent(Form);
    taker->SetTabStop(true);
    taker->SetFocus();
    auto* a = new TQCLMultiAction(Form);
    a->SetName(u"Orphan");
    a->Items()->Add(u"One");
    a->ExecuteItem(0, false);
    EXPECT_EQ(log, std::vector<String>{u"form got Orphan"});
    // with its own handler the action keeps it
    a->OnExecuteItem = TComboButtonOnClickEvent(this, &MultiActions::Run);
    a->ExecuteItem(0, false);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(Ran, std::vector<Integer>{0});
}

TEST_F(MultiActions, TheControlHintIsTheFirstHintLineWithEnterAndTheFirstItem) {
    TQCLMultiAction* a = NewMulti(u"Open", {u"&Open", u"Open copy"});
    a->SetHint(u"\r\nOpens the file\r\nsecond line");
    a->SetDefault(true);
    Application()->SetHintShortCuts(true);
    EXPECT_EQ(a->ControlHint(), u"Opens the file (Enter) - Open");
    a->SetForcedMenu(true);
    EXPECT_EQ(a->ControlHint(), u"Opens the file (Enter)");
}

TEST_F(MultiActions, APopupMenuBecomesAnActionOfItsLeafCommands) {
    auto* menu = new TPopupMenu(Form);
    std::vector<String> clicked;
    struct Clicks : TObject {
        std::vector<String>* Log;
        void Click(TObject* s) { Log->push_back(static_cast<TMenuItem*>(s)->Caption()); }
    } clicks;
    clicks.Log = &clicked;
    auto add = [&](TMenuItem* parent, const String& caption) {
        auto* m = new TMenuItem(menu);
        m->SetCaption(caption);
        m->OnClick = TNotifyEvent(&clicks, &Clicks::Click);
        parent->Add(m);
        return m;
    };
    add(menu->Items(), u"Copy")->SetHint(u"Copies");
    TMenuItem* exp = add(menu->Items(), u"Export");
    add(exp, u"CSV");
    add(add(exp, u"Office"), u"XLSX")->SetEnabled(false);
    TQCLCustMultiAction* a = TQCLCustMultiAction::CreatePopupMenuAction(Form, u"Tools", menu);
    EXPECT_EQ(a->Hint(), u"Copies");
    EXPECT_EQ(a->Items()->Text(), u"Copy\r\nExport\\CSV\r\nExport\\Office\\XLSX\r\n");
    EXPECT_EQ(a->SubItemsDelimiter(), u"\\");
    a->ExecuteItem(1, true);
    a->ExecuteItem(2, true); // disabled: nothing
    EXPECT_EQ(clicked, std::vector<String>{u"CSV"});
    // the menu grows, shrinks and renames later: the action follows at once
    add(menu->Items(), u"Paste");
    EXPECT_EQ(a->Items()->Text(), u"Copy\r\nExport\\CSV\r\nExport\\Office\\XLSX\r\nPaste\r\n");
    a->ExecuteItem(3, true);
    EXPECT_EQ(clicked.back(), u"Paste");
    delete exp;
    exp = nullptr;
    menu->Items()->Items(0)->SetCaption(u"Kopírovať");
    EXPECT_EQ(a->Items()->Text(), u"Kopírovať\r\nPaste\r\n");
    delete menu;
    bool active = true;
    a->OnPrepare(a, a, active);
    EXPECT_FALSE(active);
    // the items still name the freed menu's entries: running one clicks nothing
    const size_t before = clicked.size();
    a->ExecuteItem(1, true);
    a->Execute();
    EXPECT_EQ(clicked.size(), before);
    delete a;
}

// An item whose command frees its own action (a command that closes its form) ends the delayed click without
// touching the freed action; the next action's click runs as usual.
TEST_F(MultiActions, AnItemThatFreesItsOwnActionEndsItsClickCleanly) {
    struct TFreer : TObject {
        TComponent* Victim = nullptr;
        std::vector<Integer> Ran;
        void Run(TObject*, Integer AIndex) {
            Ran.push_back(AIndex);
            delete Victim;
            Victim = nullptr;
        }
    } freer;
    TQCLMultiAction* a = NewMulti(u"Close", {u"Close", u"Close all"});
    a->OnExecuteItem = TComboButtonOnClickEvent(&freer, &TFreer::Run);
    freer.Victim = a;
    a->StandardMultiClickEvent(nullptr, 1);
    ProcessMessages();
    EXPECT_EQ(freer.Ran, std::vector<Integer>{1});
    EXPECT_EQ(TQCLDelayedEvent::RegisteredCount(), 0);
    TQCLMultiAction* b = NewMulti(u"Print", {u"Print", u"Preview"});
    b->StandardMultiClickEvent(nullptr, 1);
    ProcessMessages();
    EXPECT_EQ(Ran, std::vector<Integer>{1});
}

// The action list's handler is handed the action and may free it (a command that closes the action's form):
// the item's run ends there, whichever way the item was chosen, and nothing else hears of the action.
TEST_F(MultiActions, AListHandlerThatFreesTheActionItIsHandedEndsTheItemsRun) {
    struct TListFreer : TObject {
        Integer Freed = 0;
        void Execute(TBasicAction* AAction, bool&) {
            ++Freed;
            delete AAction;
        }
    } freer;
    const struct {
        const char* Way;
        std::function<void(TQxMultiAction*)> Choose;
    } ways[] = {
        {"its extended shortcut", [](TQxMultiAction* a) { a->HandleExtendedShortCuts(TextToShortCut(u"F9"), 0); }},
        {"a click run from the message loop",
         [](TQxMultiAction* a) {
             a->StandardMultiClickEvent(nullptr, 1);
             ProcessMessages();
         }},
        {"its menu's item",
         [](TQxMultiAction* a) {
             a->CreateMenuItem()->Items(1)->Click();
             ProcessMessages();
         }},
        {"a combo button of the action",
         [this](TQxMultiAction* a) {
             auto* b = new TQxComboButton(Form);
             b->SetParent(Form);
             b->SetAction(a);
             b->DoClick(b, 1);
         }},
    };
    List->OnExecute = TActionEvent(&freer, &TListFreer::Execute);
    Integer executed = 0;
    for (const auto& w : ways) {
        SCOPED_TRACE(w.Way);
        auto* a = new TQxMultiAction(Form);
        a->SetActionList(List);
        a->SetCaption(u"Close");
        a->Items()->Add(u"Close");
        a->Items()->Add(u"Close all");
        a->ExtendedShortCuts()->Add(u"");
        a->ExtendedShortCuts()->Add(u"F9");
        a->OnExecuteItem = TComboButtonOnClickEvent(this, &MultiActions::Run);
        const TSurvival alive(a);
        w.Choose(a);
        EXPECT_EQ(freer.Freed, ++executed);
        EXPECT_FALSE(alive);
        EXPECT_TRUE(Ran.empty());
        EXPECT_EQ(TQCLDelayedEvent::RegisteredCount(), 0);
    }
}

TEST_F(MultiActions, TheComboButtonDropsDownItsItemsFromTheRightPartOrAltDown) {
    auto* b = new TQCLComboButton(Form);
    b->SetParent(Form);
    b->SetBounds(10, 10, 120, 25);
    b->OnClick = TComboButtonOnClickEvent(this, &MultiActions::Run);
    Integer popups = 0;
    SetPopupMenuHook([&](TPopupMenu* m, const TPoint& at) {
        ++popups;
        EXPECT_EQ(at, b->ClientToScreen(TPoint(0, b->Height())));
        if (m->Items()->Count() > 0 && m->Items()->Items(0)->Count() > 1) m->Items()->Items(0)->Items(1)->Click();
    });
    b->Items()->Add(u"Only");
    EXPECT_FALSE(b->HasDropDown());
    SendMessage(b->Handle(), WM_LBUTTONDOWN, 0, (10 << 16) | 115);
    SendMessage(b->Handle(), WM_LBUTTONUP, 0, (10 << 16) | 115);
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(Ran, std::vector<Integer>{0});

    b->SetSubItemsDelimiter(u"\\");
    b->Items()->Clear();
    b->Items()->Add(u"Export\\CSV");
    b->Items()->Add(u"Export\\XML");
    ASSERT_TRUE(b->HasDropDown());
    SendMessage(b->Handle(), WM_LBUTTONDOWN, 0, (10 << 16) | 100); // x = width - 20: the drop-down part
    SendMessage(b->Handle(), WM_LBUTTONUP, 0, (10 << 16) | 100);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Ran, (std::vector<Integer>{0, 1}));
    SendMessage(b->Handle(), WM_LBUTTONDOWN, 0, (10 << 16) | 99);
    SendMessage(b->Handle(), WM_LBUTTONUP, 0, (10 << 16) | 99);
    EXPECT_EQ(popups, 1);
    SetKeyboardShiftState(1u << ssAlt);
    SendMessage(b->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(popups, 2);
    b->SetDoNotPopupMenu(true);
    b->SetPopupOnly(true);
    Integer onPopup = 0;
    struct P : TObject {
        Integer* N;
        void Fire(TObject*) { ++*N; }
    } p;
    p.N = &onPopup;
    b->OnPopup = TNotifyEvent(&p, &P::Fire);
    b->Click();
    EXPECT_EQ(onPopup, 1);
    EXPECT_EQ(popups, 2);
}

TEST_F(MultiActions, AComboButtonTakesOverAMultiAction) {
    TQCLMultiAction* a = NewMulti(u"Print", {u"Print", u"Preview"});
    a->SetHint(u"Prints");
    a->SetSubItemsDelimiter(u"/");
    auto* b = new TQCLComboButton(Form);
    b->SetParent(Form);
    b->SetAction(a);
    EXPECT_EQ(b->Caption(), u"Print");
    EXPECT_EQ(b->Items()->Count(), 2);
    EXPECT_EQ(b->SubItemsDelimiter(), u"/");
    EXPECT_EQ(b->Hint(), u"Prints - Print");
    b->DoClick(b, 1);
    EXPECT_EQ(Ran, std::vector<Integer>{1});
}

TEST_F(MultiActions, TheComboButtonsParentFontIsItsOwnFlagThatDecidesWhetherTheFontIsWritten) {
    auto* b = new TQCLComboButton(Form);
    b->SetParent(Form);
    PPropInfo parentFont = GetPropInfo(b, u"ParentFont");
    PPropInfo font = GetPropInfo(b, u"Font");
    ASSERT_NE(parentFont, nullptr);
    ASSERT_NE(font, nullptr);
    // on after construction, its declared default: the flag is not written, the font is
    EXPECT_EQ(GetOrdProp(b, parentFont), 1);
    EXPECT_TRUE(IsDefaultPropValue(b, parentFont));
    EXPECT_TRUE(IsStoredProp(b, font));
    // off: the flag is written, the font is not, and a form file keeps it off
    SetOrdProp(b, parentFont, 0);
    EXPECT_FALSE(IsDefaultPropValue(b, parentFont));
    EXPECT_FALSE(IsStoredProp(b, font));
    b->SetName(u"B");
    TMemoryStream stream;
    WriteComponentToStream(&stream, b);
    stream.SetPosition(0);
    TQCLComboButton read(nullptr);
    ReadComponentFromStream(&stream, &read);
    EXPECT_EQ(GetOrdProp(&read, parentFont), 0);
}

namespace {
class Controller : public MultiActions {
protected:
    void SetUp() override {
        MultiActions::SetUp();
        Box = new TQCLControlBox(Form);
        Box->SetParent(Form);
        Box->SetBounds(0, 0, 100, 280);
        Menu = new TPopupMenu(Form);
        Ctl = new TQCLActionListController(Form);
    }
    TQCLControlBox* Box = nullptr;
    TPopupMenu* Menu = nullptr;
    TQCLActionListController* Ctl = nullptr;
    // A control the controller made, by name.
    TControl* Control(const String& AName) const {
        for (Integer i = 0; i < Ctl->CreatedControlCount(); ++i)
            if (Ctl->CreatedControls(i)->Name() == AName) return Ctl->CreatedControls(i);
        return nullptr;
    }
};
} // namespace

TEST_F(Controller, BuildsTheControlBoxAndTheMenuFromTheActions) {
    auto* save = NewAction<TQCLAction>(u"Save", u"Ctrl+S");
    auto* saveAll = NewAction<TQCLAction>(u"SaveAll", u"Ctrl+S");
    auto* close = NewAction<TQCLAction>(u"Close", u"Ctrl+W");
    close->SetKeepApart(true);
    NewAction<TQCLCustSeparatorAction>(u"Line");
    auto* check = NewAction<TQCLCustCheckAction>(u"Check");
    ASSERT_TRUE(check->SetChecked(true));
    NewMulti(u"Print", {u"Print", u"Preview"});
    auto* hidden = NewAction<TQCLAction>(u"Hidden");
    hidden->SetCategory(u"*");
    struct Refuse : TObject {
        void Prepare(TObject*, TContainedAction*, bool& Active) { Active = false; }
    };
    static Refuse refuse;
    hidden->OnPrepare = TQCLPrepareActionEvent(&refuse, &Refuse::Prepare);
    auto* tool = new TButton(Form);
    tool->SetParent(Form);
    save->SetHint(u"\r\nSaves\r\nmore");
    save->SetToolControl(tool);

    Ctl->SetHiddenControlBox(false);
    Ctl->SetControlBox(Box);
    Ctl->SetMenuItem(Menu->Items());
    Ctl->SetActionList(List);

    EXPECT_TRUE(save->ClearShortCutWhenDisable());
    EXPECT_TRUE(saveAll->ClearShortCutWhenDisable());
    EXPECT_FALSE(close->ClearShortCutWhenDisable());
    // Controls by kind, named "C" + action; the kept-apart one in its own box at the bottom.
    auto* cSave = dynamic_cast<TQCLButton*>(Control(u"CSave"));
    ASSERT_NE(cSave, nullptr);
    EXPECT_EQ(cSave->Parent(), Box);
    EXPECT_NE(dynamic_cast<TQCLPanel*>(Control(u"CLine")), nullptr);
    EXPECT_NE(dynamic_cast<TQCLCheckBox*>(Control(u"CCheck")), nullptr);
    EXPECT_TRUE(dynamic_cast<TQCLCheckBox*>(Control(u"CCheck"))->Checked());
    auto* combo = dynamic_cast<TQCLComboButton*>(Control(u"CPrint"));
    ASSERT_NE(combo, nullptr);
    EXPECT_NE(Control(u"CHidden"), nullptr);
    TControl* cClose = Control(u"CClose");
    ASSERT_NE(cClose, nullptr);
    ASSERT_NE(Ctl->KeepApartBox(), nullptr);
    EXPECT_EQ(cClose->Parent(), Ctl->KeepApartBox());
    EXPECT_EQ(Ctl->KeepApartBox()->Align(), alBottom);
    // The menu: every action's item in order, the kept-apart one behind a separator at the end.
    std::vector<String> captions;
    for (Integer i = 0; i < Menu->Items()->Count(); ++i) captions.push_back(Menu->Items()->Items(i)->Caption());
    EXPECT_EQ(captions, (std::vector<String>{u"Save", u"SaveAll", u"-", u"Check", u"Print", u"Hidden", u"-",
                                             u"Close"}));
    EXPECT_EQ(Menu->Items()->Items(4)->Count(), 2);
    // The tool control follows the action with the first hint line; its click runs the action once.
    EXPECT_EQ(tool->Action(), save);
    EXPECT_EQ(tool->Hint(), u"Saves");
    tool->Click();
    ProcessMessages();
    EXPECT_EQ(ExecutedBy, std::vector<String>{u"Save"});
    // The combo button's main part runs item 0.
    combo->Click();
    ProcessMessages();
    EXPECT_EQ(Ran, std::vector<Integer>{0});

    // Without the action list all goes, and the tool control is unlinked and disabled.
    Ctl->SetActionList(nullptr);
    EXPECT_EQ(Control(u"CSave"), nullptr);
    EXPECT_EQ(Menu->Items()->Count(), 0);
    EXPECT_EQ(Ctl->KeepApartBox(), nullptr);
    EXPECT_EQ(tool->Action(), nullptr);
    EXPECT_FALSE(tool->Enabled());
}

TEST_F(Controller, AHorizontalBoxKeepsApartToTheRightAndDeletedActionsTakeTheirControls) {
    Box->SetLayoutDirection(TQCLCustControlBox::ldHorizontal);
    auto* help = NewAction<TQCLAction>(u"Help");
    help->SetKeepApart(true);
    auto* ok = NewAction<TQCLAction>(u"Ok");
    Ctl->SetControlBox(Box);
    Ctl->SetActionList(List);
    ASSERT_NE(Ctl->KeepApartBox(), nullptr);
    EXPECT_EQ(Ctl->KeepApartBox()->Align(), alRight);
    EXPECT_EQ(Ctl->CreatedControlCount(), 2);
    delete ok;
    EXPECT_EQ(Ctl->CreatedControlCount(), 1);
    Ctl->RefreshActions();
    EXPECT_EQ(Ctl->CreatedControlCount(), 1);
    // The control box going away takes the kept-apart box with it.
    delete Box;
    Box = nullptr;
    EXPECT_EQ(Ctl->KeepApartBox(), nullptr);
    EXPECT_EQ(Ctl->ControlBox(), nullptr);
}

TEST_F(Controller, HiddenControlBoxStartsAsItsStreamedDefaultAndRestoresTheWidth) {
    // What a form stores for the property must come back on reload: nothing stored means True.
    TQCLActionListController fresh;
    PPropInfo prop = GetPropInfo(&fresh, u"HiddenControlBox");
    ASSERT_NE(prop, nullptr);
    EXPECT_TRUE(fresh.HiddenControlBox());
    EXPECT_TRUE(IsDefaultPropValue(&fresh, prop));

    Ctl->SetControlBox(Box);
    Ctl->SetHiddenControlBox(false);
    EXPECT_EQ(Box->Width(), 100);
    Ctl->SetHiddenControlBox(true);
    EXPECT_EQ(Box->Width(), 0);
    Ctl->SetHiddenControlBox(false);
    EXPECT_EQ(Box->Width(), 100);
}

// A control box replaced from OnPrepare while the controls are built: both boxes realign again afterwards.
TEST_F(Controller, AControlBoxReplacedWhileBuildingRealignsAgain) {
    auto* other = new TQCLControlBox(Form);
    other->SetParent(Form);
    other->SetBounds(120, 0, 100, 280);
    // a panel filling each box shows whether the box still aligns its children
    auto filler = [&](TQCLControlBox* ABox) {
        auto* p = new TPanel(Form);
        p->SetParent(ABox);
        p->SetAlign(alClient);
        return p;
    };
    TPanel* oldFill = filler(Box);
    TPanel* newFill = filler(other);
    NewAction<TQCLAction>(u"Ok");
    NewAction<TQCLAction>(u"Cancel");
    struct Swap : TObject {
        TQCLActionListController* Ctl;
        TQCLControlBox* To;
        void Prepare(TObject*, TContainedAction*, bool&) {
            if (Ctl->ControlBox() != To) Ctl->SetControlBox(To);
        }
    } swap;
    swap.Ctl = Ctl;
    swap.To = other;
    Ctl->SetControlBox(Box);
    Ctl->OnPrepare = TQCLPrepareActionEvent(&swap, &Swap::Prepare);
    Ctl->SetActionList(List);
    EXPECT_EQ(Ctl->ControlBox(), other);
    Box->SetBounds(0, 0, 90, 250);
    other->SetBounds(120, 0, 110, 260);
    EXPECT_EQ(oldFill->Width(), Box->ClientWidth()) << "the replaced box";
    EXPECT_EQ(newFill->Width(), other->ClientWidth()) << "the box now in use";
    Ctl->OnPrepare = TQCLPrepareActionEvent();
}

// A prepare event that takes the list away or frees its own action ends or goes on with the rebuild safely.
TEST_F(Controller, APrepareEventMayDropTheListOrFreeItsAction) {
    struct TPrepare : TObject {
        TQCLActionListController* Ctl = nullptr;
        TComponent* Free = nullptr;
        bool DropList = false;
        void Prepare(TObject*, TContainedAction* AAction, bool& Active) {
            if (DropList) Ctl->SetActionList(nullptr);
            if (AAction == Free) {
                Free = nullptr;
                delete AAction;
            }
            Active = true;
        }
    } prepare;
    prepare.Ctl = Ctl;
    NewAction<TQCLAction>(u"Open");
    auto* gone = NewAction<TQCLAction>(u"Gone");
    NewAction<TQCLAction>(u"Close");
    Ctl->OnPrepare = TQCLPrepareActionEvent(&prepare, &TPrepare::Prepare);
    Ctl->SetControlBox(Box);
    prepare.Free = gone;
    Ctl->SetActionList(List);
    EXPECT_NE(Control(u"COpen"), nullptr);
    EXPECT_NE(Control(u"CClose"), nullptr);
    EXPECT_EQ(Ctl->CreatedControlCount(), 2);
    prepare.DropList = true;
    Ctl->RefreshActions();
    EXPECT_EQ(Ctl->ActionList(), nullptr);
    EXPECT_EQ(Ctl->CreatedControlCount(), 0);
}

// The box aligns again at the rebuild's end; a control of the box asked for its limits there may free the
// controller or its form: the rebuild ends there.
TEST_F(Controller, TheBoxRealignedAtTheRebuildsEndMayFreeTheControllerOrItsForm) {
    NewAction<TQCLAction>(u"Open");
    auto* own = new TPanel(Form);
    own->SetParent(Box);
    own->SetAlign(alTop);
    for (const bool freesForm : {false, true}) {
        SCOPED_TRACE(freesForm ? "the form" : "the controller");
        auto* ctl = new TQCLActionListController(Form);
        ctl->SetControlBox(Box);
        ctl->SetActionList(List);
        TComponent* victim = freesForm ? static_cast<TComponent*>(Form) : ctl;
        TFreeingAtFiring<TComponent> freer(&victim, 1);
        own->OnConstrainedResize = freer.Handler<TConstrainedResizeEvent>();
        ctl->RefreshActions();
        EXPECT_EQ(victim, nullptr) << "the box did not align again";
        if (freesForm) Form = nullptr;
        else own->OnConstrainedResize = nullptr;
    }
}

// A box replaced from OnPrepare realigns at once; a control of it asked for its limits there may free the
// controller, its form or the box that replaces it: the replacement goes no further into what was freed.
TEST_F(Controller, ABoxReplacedWhileBuildingMayFreeTheControllerItsFormOrTheNewBoxAsItRealigns) {
    NewAction<TQCLAction>(u"Open");
    auto* own = new TPanel(Form);
    own->SetParent(Box);
    own->SetAlign(alTop);
    struct Swap : TObject {
        TQCLActionListController* Ctl = nullptr;
        TQCLControlBox* To = nullptr;
        void Prepare(TObject*, TContainedAction*, bool&) {
            if (Ctl->ControlBox() != To) Ctl->SetControlBox(To);
        }
    };
    enum TVictim { vController, vNewBox, vForm };
    for (const TVictim v : {vController, vNewBox, vForm}) {
        SCOPED_TRACE(int(v));
        auto* other = new TQCLControlBox(Form);
        other->SetParent(Form);
        auto* ctl = new TQCLActionListController(Form);
        ctl->SetControlBox(Box);
        Swap swap;
        swap.Ctl = ctl;
        swap.To = other;
        ctl->OnPrepare = TQCLPrepareActionEvent(&swap, &Swap::Prepare);
        TComponent* victim = v == vController ? static_cast<TComponent*>(ctl)
                             : v == vNewBox   ? static_cast<TComponent*>(other)
                                              : static_cast<TComponent*>(Form);
        TFreeingAtFiring<TComponent> freer(&victim, 1);
        own->OnConstrainedResize = freer.Handler<TConstrainedResizeEvent>();
        ctl->SetActionList(List);
        EXPECT_EQ(victim, nullptr) << "the old box did not realign";
        if (v == vForm) {
            Form = nullptr;
            break;
        }
        own->OnConstrainedResize = nullptr;
        if (v == vNewBox) {
            EXPECT_EQ(ctl->ControlBox(), nullptr);
            delete ctl;
        } else
            delete other;
    }
}

// A prepare event frees an action prepared before it (not the one it is handed), whose shortcut a later
// action shares: the action handed still gets its control, and the later one's shortcut is the only one.
TEST_F(Controller, APrepareEventMayFreeAnEarlierActionWhoseShortCutALaterOneShares) {
    struct TPrepare : TObject {
        TContainedAction* When = nullptr;
        TComponent* Free = nullptr;
        void Prepare(TObject*, TContainedAction* AAction, bool& Active) {
            if (AAction == When) delete std::exchange(Free, nullptr);
            Active = true;
        }
    } prepare;
    auto* first = NewAction<TQCLAction>(u"Save", u"Ctrl+S");
    prepare.When = NewAction<TQCLAction>(u"Open");
    auto* saveAll = NewAction<TQCLAction>(u"SaveAll", u"Ctrl+S");
    NewAction<TQCLAction>(u"Close");
    prepare.Free = first;
    Ctl->OnPrepare = TQCLPrepareActionEvent(&prepare, &TPrepare::Prepare);
    Ctl->SetControlBox(Box);
    Ctl->SetActionList(List);
    EXPECT_EQ(prepare.Free, nullptr);
    EXPECT_NE(Control(u"COpen"), nullptr) << "the action whose prepare freed an earlier one got no control";
    EXPECT_NE(Control(u"CSaveAll"), nullptr);
    EXPECT_FALSE(saveAll->ClearShortCutWhenDisable());
    Ctl->OnPrepare = TQCLPrepareActionEvent();
}
