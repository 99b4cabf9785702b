// The component library's actions and the way actions run: through control links, menu items (deferred and
// run once), shortcuts of the form's action lists, the application's action events, targets among the
// form's controls and a label's data link; the shortcut given up while disabled, hints and nesting depth.
#include "ControlsFixture.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLAction.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLLabel.h"
#include "db/TestDataSet.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// An action that works on data sources (as dataset actions do).
class TDataSourceAction : public TQCLAction {
public:
    using TQCLAction::TQCLAction;
    std::vector<TObject*> Targets;
    bool HandlesTarget(TObject* target) override { return dynamic_cast<TDataSource*>(target) != nullptr; }
    void ExecuteTarget(TObject* target) override { Targets.push_back(target); }
};

class Actions : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        InitializeQCLAction();
        Form = new TForm();
        Form->SetBounds(0, 0, 300, 200);
        List = new TActionList(Form);
        Save = new TQCLAction(Form);
        Save->SetActionList(List);
        Save->SetCaption(u"Uložiť");
        Save->OnExecute = TNotifyEvent(this, &Actions::Executed);
    }
    void TearDown() override {
        delete Form;
        ControlsFixture::TearDown();
    }

public:
    void Executed(TObject* Sender) {
        ++Runs;
        Depths.push_back(TActionExecuteDeep::Depth());
        Roots.push_back(TActionExecuteDeep::IsRootExecute());
        if (Inner && Sender == Save) Inner->Execute();
        if (Raise) throw EAbort(u"");
    }

protected:
    TForm* Form = nullptr;
    TActionList* List = nullptr;
    TQCLAction* Save = nullptr;
    TQCLAction* Inner = nullptr;
    Integer Runs = 0;
    bool Raise = false;
    std::vector<Integer> Depths;
    std::vector<bool> Roots;
};

} // namespace

TEST_F(Actions, AShortCutGivenUpWhileDisabled) {
    const TShortCut ctrlS = TShortCut(scCtrl | 'S');
    struct Case {
        bool Option;
        TShortCut WhileDisabled;
    } cases[] = {{true, 0}, {false, ctrlS}};
    for (const Case& c : cases) {
        Save->SetEnabled(true);
        Save->SetClearShortCutWhenDisable(false);
        Save->SetShortCut(ctrlS);
        Save->SetClearShortCutWhenDisable(c.Option);
        Save->SetEnabled(false);
        EXPECT_EQ(Save->ShortCut(), c.WhileDisabled) << c.Option;
        Save->SetEnabled(true);
        EXPECT_EQ(Save->ShortCut(), ctrlS) << c.Option;
    }
    // Disabled already, with a shortcut: disabling again gives it up.
    Save->SetClearShortCutWhenDisable(false);
    Save->SetEnabled(false);
    Save->SetClearShortCutWhenDisable(true);
    EXPECT_EQ(Save->ShortCut(), ctrlS); // switching the option on clears nothing by itself
    Save->SetEnabled(false);
    EXPECT_EQ(Save->ShortCut(), 0);
    // Switching the option off while disabled gives the shortcut back at once.
    Save->SetClearShortCutWhenDisable(false);
    EXPECT_EQ(Save->ShortCut(), ctrlS);
}

TEST_F(Actions, ThroughLinksMenuItemsAndShortcuts) {
    // A button's link.
    TQCLButton button(Form);
    button.SetParent(Form);
    button.SetAction(Save);
    EXPECT_EQ(button.Caption(), u"Uložiť");
    button.Click();
    EXPECT_EQ(Runs, 1);

    // A menu item of the action: two quick clicks run it once, after the messages waiting now.
    TMenuItem* item = Save->CreateMenuItem();
    item->Click();
    item->Click();
    EXPECT_EQ(Runs, 1);
    ProcessWindowMessages();
    EXPECT_EQ(Runs, 2);
    item->Click();
    ProcessWindowMessages();
    EXPECT_EQ(Runs, 3);

    // The shortcut of an action of the form's list, pressed in a focused edit.
    TEdit edit(Form);
    edit.SetParent(Form);
    Form->Show();
    edit.SetFocus();
    Save->SetShortCut(TShortCut(scCtrl | 'S'));
    SetKeyboardShiftState(TShiftState(1u << ssCtrl));
    edit.Perform(WM_KEYDOWN, 'S', 0);
    EXPECT_EQ(Runs, 4);
    Save->SetClearShortCutWhenDisable(true);
    Save->SetEnabled(false);
    edit.Perform(WM_KEYDOWN, 'S', 0);
    EXPECT_EQ(Runs, 4);
    Save->SetEnabled(true);
    edit.Perform(WM_KEYDOWN, 'S', 0);
    EXPECT_EQ(Runs, 5);
    SetKeyboardShiftState(0);
    edit.Perform(WM_KEYDOWN, 'S', 0); // without Ctrl: a plain key
    EXPECT_EQ(Runs, 5);
}

TEST_F(Actions, TheApplicationFormControlsAndALabelsDataLink) {
    TTestDataSet ds;
    ds.Columns = {{u"Name", ftString, 20}};
    ds.Open();
    TDataSource source(Form);
    source.SetDataSet(&ds);
    auto* label = new TQCLLabel(Form);
    label->SetParent(Form);
    auto* action = new TDataSourceAction(Form);
    Form->Show();
    // No handler anywhere: the label is nothing to the action, its unbound link neither.
    EXPECT_FALSE(action->Execute());
    label->SetDataSource(&source);
    label->SetDataField(u"Name");
    EXPECT_TRUE(action->Execute());
    EXPECT_EQ(action->Targets, std::vector<TObject*>{&source}); // once, on the data source
    label->Hide();
    EXPECT_FALSE(action->Execute()); // hidden controls are not asked
    label->Show();

    // The application's action events come first; setting Handled stops the action there.
    TApplicationEvents events(Form);
    std::vector<TBasicAction*> heard;
    bool stop = false;
    struct Listener {
        std::vector<TBasicAction*>* Heard;
        bool* Stop;
        void OnAction(TBasicAction* a, bool& handled) {
            Heard->push_back(a);
            handled = *Stop;
        }
    } listener{&heard, &stop};
    events.OnActionExecute = TActionEvent(&listener, &Listener::OnAction);
    Save->Execute();
    EXPECT_EQ(heard, std::vector<TBasicAction*>{Save});
    EXPECT_EQ(Runs, 1);
    stop = true;
    Save->Execute();
    EXPECT_EQ(Runs, 1);
    events.OnActionExecute = TActionEvent();
    ds.Close();
}

TEST_F(Actions, HintsNestingAndNames) {
    // Hints: a default action without shortcut shows Enter; an empty hint stays empty.
    TQCLButton button(Form);
    button.SetAction(Save);
    Save->SetDefault(true);
    Save->SetHint(u"Uloží doklad");
    String hint = Save->Hint();
    EXPECT_TRUE(button.ActionLink()->DoShowHint(hint));
    EXPECT_EQ(hint, u"Uloží doklad (Enter)");
    Save->SetShortCut(TShortCut(scCtrl | 'S'));
    hint = Save->Hint();
    button.ActionLink()->DoShowHint(hint);
    EXPECT_EQ(hint, u"Uloží doklad (Ctrl+S)");
    hint = u"";
    button.ActionLink()->DoShowHint(hint);
    EXPECT_EQ(hint, u"");
    Application()->SetHintShortCuts(false);
    hint = Save->Hint();
    button.ActionLink()->DoShowHint(hint);
    EXPECT_EQ(hint, u"Uloží doklad");
    Application()->SetHintShortCuts(true);

    // the hint shown when the mouse rests on the button is the link's
    Save->SetShortCut(0);
    Form->Show();
    button.SetParent(Form);
    button.SetShowHint(true);
    HintMouseControl(&button);
    AdvanceMessageClock(cHintPause + 10);
    ProcessWindowMessages();
    ASSERT_NE(ShownHintWindow(), nullptr);
    EXPECT_EQ(ShownHintWindow()->Caption(), u"Uloží doklad (Enter)");
    HintMouseControl(nullptr);

    // Nesting: the outer execution is the root one, the inner one is not; a raise leaves the depth at 0.
    Inner = new TQCLAction(Form);
    Inner->OnExecute = TNotifyEvent(this, &Actions::Executed);
    Save->Execute();
    EXPECT_EQ(Depths, (std::vector<Integer>{1, 2}));
    EXPECT_EQ(Roots, (std::vector<bool>{true, false}));
    EXPECT_EQ(TActionExecuteDeep::Depth(), 0);
    Raise = true;
    EXPECT_THROW(Save->Execute(), EAbort);
    EXPECT_EQ(TActionExecuteDeep::Depth(), 0);
    Raise = false;

    // A designed action without caption and clients takes its new name.
    TQCLAction designed(Form);
    designed.SetComponentState(csDesigning, true);
    designed.SetName(u"actPrint");
    EXPECT_EQ(designed.Caption(), u"actPrint");
    EXPECT_FALSE(designed.IsCaptionStored());
    TQCLAction named(Form);
    named.SetName(u"actOther");
    EXPECT_EQ(named.Caption(), u"");
}
