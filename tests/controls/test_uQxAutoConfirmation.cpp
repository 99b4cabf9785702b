// The confirmation master: remembered answers by question, the warn-at-end box, the error summary.
#include <gtest/gtest.h>

#include <utility>

#include "ControlsFixture.h"
#include "controls/iImageListACe.h"
#include "controls/uImageListACe.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQxAutoConfirmation.h"
#include "controls/uQxCheckBox.h"
#include "controls/uQCLMemo.h"
#include "controls/uQCLPanel.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"
#include "system/uError.h"

namespace {

class AutoConfirmation : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        UseStyledInterface();
        SetFormScript(&fForms);
        InitializeQCLDialogs();
    }
    void TearDown() override {
        FinalizeQCLDialogs();
        SetFormScript(nullptr);
        ControlsFixture::TearDown();
    }
    TFormScript fForms;
};

TEST_F(AutoConfirmation, AnAnswerForAllIsRememberedPerQuestion) {
    TQxAutoConfirmationMaster master(false);
    master.Start(String(), String());
    // "No" with the box ticked: the same question about another object is answered at once
    fForms.Click(u"CheckBoxALLinOne").Click(u"btn1");
    EXPECT_EQ(master.ShowDialog(nullptr, u"Zmazať", u"Zmazať \"Faktúra 1\"?", 0, nullptr), mrNo);
    EXPECT_EQ(master.ShowDialog(nullptr, u"Zmazať", u"Zmazať \"Faktúra 2\"?", 0, nullptr), mrNo);
    EXPECT_EQ(fForms.Shown().size(), 1u);
    // another question is asked; Cancel is never remembered
    fForms.Click(u"btn2").Click(u"btn0");
    EXPECT_EQ(master.ShowDialog(nullptr, u"Zmazať", u"Presunúť?", 0, nullptr), mrCancel);
    EXPECT_EQ(master.ShowDialog(nullptr, u"Zmazať", u"Presunúť?", 0, nullptr), mrYes);
    EXPECT_EQ(fForms.Shown().size(), 3u);
    EXPECT_EQ(master.ItemCount(), 2);
}

// The handler told before the question is shown frees the parent form the question was to show over: the question
// shows with no parent.
TEST_F(AutoConfirmation, AParentFreedByTheHandlerToldBeforeTheQuestionIsNoParent) {
    TQxAutoConfirmationMaster master(false);
    auto* parent = new TForm(nullptr);
    parent->Show();
    struct TFreeParent : TObject {
        TForm* Parent = nullptr;
        void Told(TObject*) { delete std::exchange(Parent, nullptr); }
    } freer;
    freer.Parent = parent;
    fForms.Click(u"btn0");
    EXPECT_EQ(master.ShowDialog(parent, u"C", u"Otázka?", 0, TNotifyEvent(&freer, &TFreeParent::Told)), mrYes);
    EXPECT_EQ(freer.Parent, nullptr);
    EXPECT_EQ(fForms.Shown().size(), 1u);
}

TEST_F(AutoConfirmation, NotStartedNothingIsRememberedAndTheBoxesAreDisabled) {
    TQxAutoConfirmationMaster master(false);
    fForms.Click(u"btn0").Click(u"btn0");
    EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Otázka?", 0, nullptr), mrYes);
    EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Otázka?", 0, nullptr), mrYes);
    EXPECT_EQ(fForms.Shown().size(), 2u);
    // the "for all" box of the shown question cannot be ticked
    fForms.Click(u"CheckBoxALLinOne");
    try {
        master.ShowDialog(nullptr, u"C", u"Otázka?", 0, nullptr);
        ADD_FAILURE() << "the box was clicked";
    } catch (const EInvalidOperation& e) {
        EXPECT_NE(e.Message().find(u"disabled"), String::npos) << ToUtf8(e.Message());
    }
    EXPECT_EQ(fForms.Shown().size(), 3u);
    TQxConfirmationMessageForm form(u"C", u"Otázka?", 0);
    EXPECT_NE(form.FindComponent(u"BottomControlsPanel"), nullptr);
}

TEST_F(AutoConfirmation, TheFormsAreMadeOfTheFrameworksControlsWithMarginsLeftAndTop) {
    TQxConfirmationMessageForm question(u"C", u"Otázka?", 0);
    EXPECT_EQ(question.FBottomControlsPanel->ClassName(), u"TQxPanel");
    // the boxes sit 8 pixels from the panel's left and top edges and run to its right edge
    EXPECT_EQ(question.FCheckBoxAllInOne->Left(), 8);
    EXPECT_EQ(question.FCheckBoxAllInOne->Top(), 8);
    EXPECT_EQ(question.FCheckBoxAllInOne->Left() + question.FCheckBoxAllInOne->Width(),
              question.FBottomControlsPanel->ClientWidth());
    EXPECT_LT(question.FCheckBoxAllInOne->Top(), question.FCheckBoxWarnAtEnd->Top());
    // the boxes' panel lies just above the buttons, which stay at the bottom of the form
    TQCLPanel* buttons = question.BottomPanel();
    EXPECT_EQ(question.FBottomControlsPanel->Top() + question.FBottomControlsPanel->Height(), buttons->Top());
    EXPECT_EQ(buttons->Top() + buttons->Height(), question.ClientHeight());
    TQxConfirmationResultMessageForm result;
    EXPECT_EQ(result.FControlsPanel->ClassName(), u"TQxPanel");
    EXPECT_EQ(result.FMemoPanel->ClassName(), u"TQxPanel");
    EXPECT_EQ(result.FWarningsMemo->ClassName(), u"TQxMemo");
    // the list keeps 8 pixels on its left only
    EXPECT_EQ(result.FWarningsMemo->Left(), 8);
    EXPECT_EQ(result.FWarningsMemo->Top(), 0);
    EXPECT_EQ(result.FWarningsMemo->Left() + result.FWarningsMemo->Width(), result.FMemoPanel->ClientWidth());
}

TEST_F(AutoConfirmation, WarnAtEndIsOfferedWhenAllowed) {
    TQxAutoConfirmationMaster master(true);
    // without AllowWarnAtEnd the box is not there to tick
    fForms.Click(u"CheckBoxWarnAtEnd");
    EXPECT_THROW(master.ShowDialog(nullptr, u"C", u"Prvá?", 0, nullptr), Exception);
    fForms = TFormScript();
    master.AllowWarnAtEnd = true;
    fForms.Click(u"CheckBoxWarnAtEnd").Click(u"btn0");
    EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Druhá?", 0, nullptr), mrYes);
    EXPECT_TRUE(master.WarnAtEnd);
    // from now on every question answers 1 at once
    EXPECT_EQ(master.ShowDialog(nullptr, u"C", u"Tretia?", 0, nullptr), 1);
    EXPECT_EQ(fForms.PendingSteps(), 0u);
}

TEST_F(AutoConfirmation, ErrorsAreCollectedAndShownAtTheEnd) {
    TQxAutoConfirmationMaster master(true);
    master.AddConvertedError(Exception(u"zlé"), u"  ");
    QxError error(5, u"technické", esSerious);
    error.SetExtendedText(u"pre používateľa");
    master.AddConvertedError(error, u"Faktúra 7");
    EXPECT_EQ(master.ErrorMessages(), (std::vector<String>{u"zlé", u"Faktúra 7: pre používateľa"}));
    fForms.Click(u"btn0");
    master.ShowResultDialog(nullptr, u"Výsledok", u"Hotovo");
    ASSERT_EQ(fForms.Shown().size(), 1u);
    EXPECT_EQ(fForms.Shown()[0], u"Výsledok (TQxConfirmationResultMessageForm)");
    TQxConfirmationResultMessageForm form;
    form.SetWarnings(master.ErrorMessages());
    EXPECT_EQ(form.WarningsText(), u"- zlé\r\n- Faktúra 7: pre používateľa\r\n");
    // the errors are a read-only memo with both scroll bars, one error a line
    EXPECT_EQ(form.FindComponent(u"memWarnings"), form.FWarningsMemo);
    EXPECT_TRUE(form.FWarningsMemo->ReadOnly());
    EXPECT_EQ(form.FWarningsMemo->ScrollBars(), ssBoth);
    ASSERT_GE(form.FWarningsMemo->Lines()->Count(), 2);
    EXPECT_EQ(form.FWarningsMemo->Lines()->Strings(0), u"- zlé");
    EXPECT_EQ(form.FWarningsMemo->Lines()->Strings(1), u"- Faktúra 7: pre používateľa");
    form.Show();
    SaveControlPicture(&form, FromUtf8((TempDir() / "confirmation_result.png").string()));
    form.SetVisible(false);
    // without errors only the simple message
    master.Start(String(), String());
    fScript.Answer(mrOk);
    SetFormScript(nullptr);
    master.ShowResultDialog(nullptr, u"Výsledok", u"Hotovo");
    EXPECT_EQ(fScript.Questions().back().Text, u"Hotovo");
}

} // namespace

TEST_F(AutoConfirmation, ABatchStartedAgainKeepsOneWaitWindowAndItsStopEndsIt) {
    {
        TQxAutoConfirmationMaster master(false);
        master.Start(u"Mazanie", u"Prebieha mazanie.");
        ASSERT_NE(FindWaitWinManager(), nullptr);
        EXPECT_EQ(FindWaitWinManager()->Count(), 1);
        // a new batch without a Stop between: still one wait window, and the Stop ends it
        master.Start(u"Mazanie", u"Prebieha mazanie.");
        EXPECT_EQ(FindWaitWinManager()->Count(), 1);
        master.Stop();
        EXPECT_EQ(FindWaitWinManager()->Count(), 0);
        // a batch started again without a wait window ends the one of the batch before
        master.Start(u"Mazanie", u"Prebieha mazanie.");
        master.Start(String(), String());
        EXPECT_EQ(FindWaitWinManager()->Count(), 0);
        master.Start(u"Mazanie", u"Prebieha mazanie.");
    }
    // the master's end ends its wait window
    EXPECT_EQ(FindWaitWinManager()->Count(), 0);
}

namespace {
// The caller's handler as the question is about to show: it ends the batch, starts another, frees the master or
// frees the parent form.
struct TQuestionHandler : TObject {
    enum TDoes { dStops, dStartsAgain, dFreesMaster, dFreesParent } Does;
    TQxAutoConfirmationMaster* Master;
    TForm* Parent;
    void Fire(TObject*) {
        switch (Does) {
        case dStops: Master->Stop(); break;
        case dStartsAgain: Master->Start(String(), String()); break;
        case dFreesMaster: delete std::exchange(Master, nullptr); break;
        case dFreesParent: delete std::exchange(Parent, nullptr); break;
        }
    }
};
} // namespace

// The answer goes to the batch that asked: a handler that ends the batch, starts another or frees the master or
// the parent leaves nothing written into what went, and the question still gets its answer.
TEST_F(AutoConfirmation, AHandlerThatEndsTheBatchOrFreesTheMasterOrParentGetsTheAnswerAndNothingMore) {
    for (auto does : {TQuestionHandler::dStops, TQuestionHandler::dStartsAgain, TQuestionHandler::dFreesMaster,
                      TQuestionHandler::dFreesParent}) {
        auto* master = new TQxAutoConfirmationMaster(false);
        master->Start(String(), String());
        auto* parent = new TForm();
        parent->Show();
        TQuestionHandler handler;
        handler.Does = does;
        handler.Master = master;
        handler.Parent = parent;
        // "No" for all
        fForms.Click(u"CheckBoxALLinOne").Click(u"btn1");
        EXPECT_EQ(master->ShowDialog(parent, u"Zmazať", u"Zmazať?", 0, TNotifyEvent(&handler, &TQuestionHandler::Fire)),
                  mrNo)
            << int(does);
        if (handler.Master && does != TQuestionHandler::dFreesParent) EXPECT_EQ(handler.Master->ItemCount(), 0) << int(does);
        delete handler.Master;
        delete handler.Parent;
    }
    EXPECT_EQ(fForms.PendingSteps(), 0u);
}
