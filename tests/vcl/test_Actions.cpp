#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/rtl/Survival.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

struct THandlers : TObject {
    int executed = 0, updated = 0, clicked = 0;
    TObject* lastSender = nullptr;
    bool disableOnUpdate = false;
    void Execute(TObject* s) {
        ++executed;
        lastSender = s;
    }
    void Update(TObject* s) {
        ++updated;
        if (disableOnUpdate) static_cast<TContainedAction*>(s)->SetEnabled(false);
    }
    void Click(TObject*) { ++clicked; }
    void ListExecute(TBasicAction*, bool& handled) { handled = true; }
};

TEST(Actions, ControlFollowsActionWhileItShowsTheActionsValues) {
    TComponent owner;
    auto* action = new TAction(&owner);
    action->SetCaption(u"Uložiť");
    action->SetHint(u"Uloží záznam");
    auto* button = new TButton(&owner);
    button->SetAction(action);
    EXPECT_EQ(button->Caption(), u"Uložiť");
    EXPECT_EQ(button->Hint(), u"Uloží záznam");
    EXPECT_EQ(action->ClientCount(), 1);

    action->SetEnabled(false);
    action->SetVisible(false);
    action->SetCaption(u"Zapísať");
    EXPECT_FALSE(button->Enabled());
    EXPECT_FALSE(button->Visible());
    EXPECT_EQ(button->Caption(), u"Zapísať");

    // a caption of the control's own stops following
    button->SetCaption(u"Vlastný");
    action->SetCaption(u"Iný");
    EXPECT_EQ(button->Caption(), u"Vlastný");

    button->SetAction(nullptr);
    EXPECT_EQ(action->ClientCount(), 0);
    EXPECT_EQ(button->Action(), nullptr);
}

TEST(Actions, ClickExecutesThroughTheLinkAndUpdatesFirst) {
    TComponent owner;
    THandlers h;
    auto* action = new TAction(&owner);
    action->OnExecute = TNotifyEvent(&h, &THandlers::Execute);
    action->OnUpdate = TNotifyEvent(&h, &THandlers::Update);
    auto* button = new TButton(&owner);
    button->SetAction(action);
    button->Click();
    EXPECT_EQ(h.executed, 1);
    EXPECT_EQ(h.updated, 1);
    EXPECT_EQ(h.lastSender, action);
    EXPECT_EQ(action->ActionComponent(), nullptr); // only while executing

    // a handler of the control's own wins over the action
    button->OnClick = TNotifyEvent(&h, &THandlers::Click);
    button->Click();
    EXPECT_EQ(h.clicked, 1);
    EXPECT_EQ(h.executed, 1);
    button->OnClick = nullptr;

    // an action that its update disables does not run
    h.disableOnUpdate = true;
    EXPECT_FALSE(action->Execute());
    EXPECT_EQ(h.executed, 1);
}

TEST(Actions, ActionListHandlesShortCutsGroupsAndFreeing) {
    TComponent owner;
    THandlers h;
    auto* list = new TActionList(&owner);
    auto* a = new TAction(&owner);
    auto* b = new TAction(&owner);
    auto* c = new TAction(&owner);
    for (TAction* x : {a, b, c}) {
        x->SetActionList(list);
        x->OnExecute = TNotifyEvent(&h, &THandlers::Execute);
    }
    EXPECT_EQ(list->ActionCount(), 3);
    EXPECT_EQ(c->Index(), 2);

    b->SetShortCut(scCtrl | 'S');
    EXPECT_TRUE(list->IsShortCut(scCtrl | 'S'));
    EXPECT_EQ(h.lastSender, b);
    EXPECT_FALSE(list->IsShortCut(scCtrl | 'X'));
    b->SetEnabled(false);
    EXPECT_FALSE(list->IsShortCut(scCtrl | 'S'));
    EXPECT_EQ(h.executed, 1);

    // radio group: checking one unchecks the others; auto-check flips through Execute
    ASSERT_TRUE(a->SetGroupIndex(1));
    ASSERT_TRUE(c->SetGroupIndex(1));
    ASSERT_TRUE(a->SetChecked(true));
    c->SetAutoCheck(true);
    EXPECT_TRUE(c->Execute());
    EXPECT_TRUE(c->Checked());
    EXPECT_FALSE(a->Checked());
    c->Execute(); // a grouped choice stays checked
    EXPECT_TRUE(c->Checked());

    // the list's OnExecute handles before the action's own handler
    int before = h.executed;
    list->OnExecute = TActionEvent(&h, &THandlers::ListExecute);
    EXPECT_TRUE(a->Execute());
    EXPECT_EQ(h.executed, before);

    // a freed action leaves its list and its clients
    auto* button = new TButton(&owner);
    button->SetAction(a);
    delete a;
    EXPECT_EQ(list->ActionCount(), 2);
    EXPECT_EQ(button->Action(), nullptr);
    before = h.executed;
    button->Click(); // the action's handler stays the button's OnClick
    EXPECT_EQ(h.executed, before + 1);
    delete list;
    EXPECT_EQ(b->ActionList(), nullptr);
    EXPECT_EQ(b->Index(), -1);
}

TEST(Actions, HintGoesThroughOnHintAndShowsTheShortCut) {
    struct THint : TObject {
        bool refuse = false;
        void Hint(String& s, bool& show) {
            s += u"!";
            show = !refuse;
        }
    } hh;
    TAction action;
    action.OnHint = THintEvent(&hh, &THint::Hint);
    TControlActionLink link(nullptr);
    link.SetAction(&action);
    String hint = u"Tlač";
    EXPECT_TRUE(link.DoShowHint(hint));
    EXPECT_EQ(hint, u"Tlač!");
    action.SetShortCut(scCtrl | 'P');
    hint = u"Tlač";
    EXPECT_TRUE(link.DoShowHint(hint));
    EXPECT_EQ(hint, u"Tlač! (Ctrl+P)");
    hh.refuse = true; // OnHint refused: no shortcut added
    hint = u"Tlač";
    EXPECT_TRUE(link.DoShowHint(hint));
    EXPECT_EQ(hint, u"Tlač!");
    hh.refuse = false;
    Application()->SetHintShortCuts(false);
    hint = u"Tlač";
    link.DoShowHint(hint);
    Application()->SetHintShortCuts(true);
    EXPECT_EQ(hint, u"Tlač!");
    action.OnHint = nullptr;
    String empty;
    EXPECT_TRUE(link.DoShowHint(empty));
    EXPECT_EQ(empty, u""); // an empty hint stays empty
}

// The update asked as a shortcut is pressed may free the action, or its form with the list: the key went to them,
// nothing runs, and neither the list nor the form's walk over its components reads what was freed.
TEST(Actions, AnUpdateThatFreesTheActionOrItsFormTakesTheShortCut) {
    struct TFreeing : TObject {
        TObject* Victim = nullptr;
        bool Disable = false;
        int Executed = 0;
        void Update(TObject* s) {
            if (Disable) static_cast<TContainedAction*>(s)->SetEnabled(false);
            delete std::exchange(Victim, nullptr);
        }
        void Execute(TObject*) { ++Executed; }
    };
    const struct {
        const char* What;
        bool FreeForm;      // else the action
        bool ActionOnForm;  // else owned outside the form
        bool Disable;       // the update disables the action too
    } cases[] = {
        {"the action", false, false, false},
        {"the action, on the form", false, true, false},
        {"the form with the action", true, true, false},
        {"the form, the action disabled outside", true, false, true},
    };
    for (const auto& c : cases) {
        for (const bool throughForm : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (throughForm ? ", asked of the form" : ", asked of the list"));
            TComponent outside;
            auto* form = new TForm(nullptr);
            const TSurvival formAlive(form);
            auto* list = new TActionList(form);
            auto* a = new TAction(c.ActionOnForm ? static_cast<TComponent*>(form) : &outside);
            a->SetActionList(list);
            a->SetShortCut(scCtrl | 'K');
            TFreeing h;
            h.Victim = c.FreeForm ? static_cast<TObject*>(form) : a;
            h.Disable = c.Disable;
            a->OnUpdate = TNotifyEvent(&h, &TFreeing::Update);
            a->OnExecute = TNotifyEvent(&h, &TFreeing::Execute);
            const bool taken = throughForm ? form->IsShortCut(Word('K'), TShiftState(1u << ssCtrl))
                                           : list->IsShortCut(scCtrl | 'K');
            EXPECT_EQ(h.Victim, nullptr) << "the update was not asked";
            EXPECT_EQ(h.Executed, 0);
            if (throughForm || !c.Disable) EXPECT_TRUE(taken);
            if (formAlive) delete form;
        }
    }
}

// The list's actions updated in turn (the application's idle pass), where the first one's update frees the
// second action or the form that owns both: the freed ones are not updated.
TEST(Actions, AnUpdateOfTheWholeListPassesOverWhatAnEarlierUpdateFreed) {
    struct TFreeing : TObject {
        TObject* Victim = nullptr;
        int Updated = 0;
        void Update(TObject*) {
            ++Updated;
            delete std::exchange(Victim, nullptr);
        }
    };
    for (const bool freeForm : {false, true}) {
        SCOPED_TRACE(freeForm ? "the form" : "the second action");
        auto* form = new TForm(nullptr);
        const TSurvival formAlive(form);
        auto* list = new TActionList(form);
        auto* first = new TAction(form);
        auto* second = new TAction(form);
        first->SetActionList(list);
        second->SetActionList(list);
        TFreeing h;
        h.Victim = freeForm ? static_cast<TObject*>(form) : second;
        first->OnUpdate = TNotifyEvent(&h, &TFreeing::Update);
        second->OnUpdate = TNotifyEvent(&h, &TFreeing::Update);
        list->UpdateActions();
        EXPECT_EQ(h.Victim, nullptr);
        EXPECT_EQ(h.Updated, 1);
        if (formAlive) delete form;
    }
}

// Checking an action of a group unchecks the others, whose OnChange may free the form with the list and every
// action: checked directly, through Execute of an auto-check action, and by joining a group that has a checked one.
// Nothing writes into or calls through the freed actions, and the setter says the action is gone.
TEST(Actions, AGroupsChangeHandlerMayFreeTheFormWhileAnActionIsChecked) {
    struct TFreeing : TObject {
        TObject* Victim = nullptr;
        void Change(TObject*) { delete std::exchange(Victim, nullptr); }
    };
    const struct {
        std::string Way;
        bool ChangerIsTheOther;  // else the action's own OnChange frees the form
    } cases[] = {{"checked", true}, {"checked", false}, {"executed", true}, {"executed", false},
                 {"joins the group", false}};
    for (const auto& [way, changerIsTheOther] : cases) {
        SCOPED_TRACE(way + (changerIsTheOther ? ", the other's OnChange" : ", its own OnChange"));
        auto* form = new TForm(nullptr);
        const TSurvival formAlive(form);
        auto* list = new TActionList(form);
        auto* a = new TAction(form);
        auto* other = new TAction(form);
        a->SetActionList(list);
        other->SetActionList(list);
        ASSERT_TRUE(other->SetGroupIndex(1));
        ASSERT_TRUE(other->SetChecked(true));
        if (way == "joins the group") ASSERT_TRUE(a->SetChecked(true));
        else ASSERT_TRUE(a->SetGroupIndex(1));
        a->SetAutoCheck(way == "executed");
        TFreeing h;
        h.Victim = form;
        (changerIsTheOther ? other : a)->OnChange = TNotifyEvent(&h, &TFreeing::Change);
        if (way == "checked") EXPECT_FALSE(a->SetChecked(true));
        else if (way == "executed") EXPECT_FALSE(a->Execute());
        else EXPECT_FALSE(a->SetGroupIndex(1));
        EXPECT_EQ(h.Victim, nullptr) << "the handler did not run";
        EXPECT_FALSE(formAlive);
        if (formAlive) delete form;
    }
}

} // namespace
