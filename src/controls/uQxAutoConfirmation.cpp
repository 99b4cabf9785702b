/*
 * Asks the questions of a batch operation and reuses answers given for all. ShowDialog finds or
 * creates the item for a question and hands a copy of its record to ShowConfirmationMessage, which
 * answers from the record or shows the form. The copy goes back into the item only if the same
 * batch is still running. Start and Stop both drop the remembered answers and advance the batch
 * number, while collected errors last until the next Start, so ShowResultDialog can follow Stop.
 */
#include "controls/uQxAutoConfirmation.h"

#include "controls/iDPIScaling.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uQxCheckBox.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLPanel.h"
#include "controls/uQxWaitWin.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/uError.h"

using MB = QRLMessageBox;

namespace {
// The ampersand marks the access key, P here and K in the next text; the two must differ as both
// boxes sit on one form.
const char16_t* const cApplyToAll = u"&Platí pre všetky";
const char16_t* const cWarnAtEnd = u"Varovanie vypísať až na &konci operácie";

// The parent is also the owner, so the box is freed with it. Both boxes start with the same
// caption; ShowConfirmationMessage gives the second one its own.
TQxCheckBox* NewCheck(TWinControl* AParent, const String& AName) {
    auto* c = new TQxCheckBox(AParent);
    c->SetName(AName);
    c->SetParent(AParent);
    c->SetCaption(cApplyToAll);
    c->SetAlign(alTop);
    c->SetHeight(CFxDPIScaling::Scale(17));
    return c;
}
} // namespace

// ---- The question's form --------------------------------------------------------------------------------------------
TQxConfirmationMessageForm::TQxConfirmationMessageForm(const String& ACaption, const String& AText, Integer ADefault)
    : TQCLMessageBoxForm(ACaption, AText, String(), MB::mdConfirm, MB::mdbYesNoCancel, ADefault, 0, 0) {
    FBottomControlsPanel = new TQxPanel(this);
    FBottomControlsPanel->SetName(u"BottomControlsPanel");
    // Naming a control can copy the name into its caption, so the caption is cleared after
    // SetName.
    FBottomControlsPanel->SetCaption(String());
    FBottomControlsPanel->SetParent(this);
    FBottomControlsPanel->SetBevelOuter(bvNone);
    FBottomControlsPanel->SetTabOrder(1);
    // bottom-aligned panels stack by their bottom edges: this one ends where the buttons begin, so it stays
    // just above them
    const Integer height = CFxDPIScaling::Scale(56);
    // At 100% scaling, with the button panel's top at 200, this panel runs from 144 to 200.
    FBottomControlsPanel->SetBounds(0, BottomPanel()->Top() - height, ClientWidth(), height);
    FBottomControlsPanel->SetAlign(alBottom);
    // the boxes keep their distance from the panel's left and top edges only
    FBottomControlsPanel->Padding()->SetLeft(8);
    FBottomControlsPanel->Padding()->SetTop(8);
    BottomPanel()->SetTabOrder(2);
    // the second box is added first: both align to the top, the first one above it
    FCheckBoxWarnAtEnd = NewCheck(FBottomControlsPanel, u"CheckBoxWarnAtEnd");
    FCheckBoxAllInOne = NewCheck(FBottomControlsPanel, u"CheckBoxALLinOne");
    FCheckBoxAllInOne->SetTop(0);
    // Laid out last, when the panel exists and GetBottomPanelHeight counts it.
    ArrangeControls();
}

// Adds the check box panel to the inherited height, for example 50 + 56 = 106. While the base
// constructor runs, C++ calls the base version instead of this one; the null test covers calls
// made before the panel is created.
Integer TQxConfirmationMessageForm::GetBottomPanelHeight() {
    return TQCLMessageBoxForm::GetBottomPanelHeight() + (FBottomControlsPanel ? FBottomControlsPanel->Height() : 0);
}

// ---- The result form ------------------------------------------------------------------------------------------------
TQxConfirmationResultMessageForm::TQxConfirmationResultMessageForm()
    : TQCLMessageBoxForm(String(), String(), String(), MB::mdInformation, MB::mdbOk, 1, 0, 0) {
    SetHeight(500);
    SetWidth(600);
    FControlsPanel = new TQxPanel(this);
    FControlsPanel->SetName(u"pnControlsPanel");
    FControlsPanel->SetCaption(String());
    FControlsPanel->SetParent(this);
    FControlsPanel->SetBevelOuter(bvNone);
    FControlsPanel->SetTabOrder(1);
    FControlsPanel->SetBounds(0, 0, ClientWidth(), CFxDPIScaling::Scale(56));
    FControlsPanel->SetAlign(alTop);
    FControlsPanel->Padding()->SetLeft(8);
    FControlsPanel->Padding()->SetTop(8);
    FMemoPanel = new TQxPanel(this);
    FMemoPanel->SetName(u"pnMemoPanel");
    FMemoPanel->SetCaption(String());
    FMemoPanel->SetParent(this);
    FMemoPanel->SetBevelOuter(bvNone);
    FMemoPanel->SetTabOrder(1);
    // Placed below the top panel before the alignment makes it fill what is left.
    FMemoPanel->SetTop(FControlsPanel->Height());
    FMemoPanel->SetAlign(alClient);
    FMemoPanel->Padding()->SetLeft(8);
    FResultLabel = new TQCLLabel(this);
    FResultLabel->SetName(u"lblResult");
    FResultLabel->SetParent(FControlsPanel);
    FResultLabel->SetAutoSize(true);
    FResultLabel->SetBounds(8, 8, 10, 13);
    FResultLabel->Font()->SetStyle(TFontStyles{fsBold});
    FWarningsLabel = new TQCLLabel(this);
    FWarningsLabel->SetName(u"lblWarnings");
    FWarningsLabel->SetParent(FControlsPanel);
    FWarningsLabel->SetAutoSize(true);
    // The first label starts at 8 and is 13 high, so a top of 29 leaves 8 pixels between the two.
    FWarningsLabel->SetBounds(8, 13 + 16, 10, 13);
    FWarningsMemo = new TQxMemo(this);
    FWarningsMemo->SetName(u"memWarnings");
    FWarningsMemo->SetParent(FMemoPanel);
    FWarningsMemo->SetBounds(8, 0, 100, 100);
    FWarningsMemo->SetAlign(alClient);
    FWarningsMemo->SetScrollBars(ssBoth);
    FWarningsMemo->SetReadOnly(true);
    // the message box's own client area gives its room to the list
    ClientPanel()->SetVisible(false);
}

// Replaces the whole list: messages A and B become "- A" and "- B", each ended by a line break,
// and an empty vector clears the memo. The text is also kept in fWarningsText, which WarningsText
// returns without reading the control.
void TQxConfirmationResultMessageForm::SetWarnings(const std::vector<String>& AMessages) {
    fWarningsText.clear();
    for (const String& m : AMessages) fWarningsText += u"- " + m + u"\r\n";
    FWarningsMemo->SetText(fWarningsText);
}

// ---- One question ---------------------------------------------------------------------------------------------------
Integer ShowConfirmationMessage(TCustomForm* AParentForm, const String& ACaption, const String& AText,
                                Integer ADefault, TQxAutoConfirmationRec* ARec, const TNotifyEvent& AOnShowDialog,
                                bool AShowWarnAtEnd) {
    // A remembered answer returns before AOnShowDialog is called, so the handler runs only for
    // questions that are really shown.
    if (ARec && ARec->ApplyToAll) return ARec->Result;
    // the caller's handler may free the parent form: the question is then shown over none
    const bool sentinel = IsParentFormSentinel(AParentForm);
    // The sentinel is a marker and not a form to watch, so it is passed on unchanged without a
    // survival check.
    const TSurvival parentAlive(sentinel ? nullptr : AParentForm);
    if (AOnShowDialog) AOnShowDialog(nullptr);
    TCustomForm* const parent = sentinel || parentAlive ? AParentForm : nullptr;
    std::unique_ptr<TQxConfirmationMessageForm> form(new TQxConfirmationMessageForm(ACaption, AText, ADefault));
    form->FCheckBoxAllInOne->SetCaption(cApplyToAll);
    form->FCheckBoxWarnAtEnd->SetCaption(cWarnAtEnd);
    // Without a record there is nowhere to keep an answer for all, so both boxes are disabled.
    form->FCheckBoxAllInOne->SetEnabled(ARec != nullptr);
    form->FCheckBoxWarnAtEnd->SetEnabled(ARec != nullptr);
    form->FCheckBoxWarnAtEnd->SetVisible(AShowWarnAtEnd);
    // Called only after the form is built, so a failing constructor leaves no break open. From
    // here each way out, the exception path included, must call UnBreakWaitWin once.
    BreakWaitWin();
    Integer result;
    try {
        result = QCLDialog::ShowModal(form.get(), parent);
    } catch (...) {
        UnBreakWaitWin();
        throw;
    }
    UnBreakWaitWin();
    // Cancel leaves the record as it was, so it is never remembered. Yes with the first box ticked
    // is stored with ApplyToAll, and the next call with this record returns it at the top.
    // Unticked, Result is stored too but not reused.
    if (result != mrCancel && ARec) {
        ARec->Result = result;
        ARec->ApplyToAll = form->FCheckBoxAllInOne->Checked();
        ARec->WarnAtEnd = form->FCheckBoxWarnAtEnd->Checked() && AShowWarnAtEnd;
    }
    return result;
}

// ---- The master -----------------------------------------------------------------------------------------------------
TQxAutoConfirmationMaster::TQxAutoConfirmationMaster(bool AStarted) : FStarted(AStarted) {}

// A destructor must not let an exception out, or the program ends, so a failing Stop is swallowed
// here.
TQxAutoConfirmationMaster::~TQxAutoConfirmationMaster() {
    try {
        Stop();
    } catch (const Exception&) {
        // the wait window is gone with its thread
    }
}

void TQxAutoConfirmationMaster::Start(const String& AWaitWinCaption, const String& AWaitWinText) {
    FItems.clear();
    // Makes a question still open from the previous batch fail the FBatch comparison in
    // ShowDialog, so its answer is not stored in the new one.
    ++FBatch;
    FErrorMsgList.clear();
    FStarted = true;
    // a batch started again without a Stop between ends its own wait window first: one Stop ends one window
    if (FWait) {
        // Lowered before the call, so if StopWaitWin throws, a later Stop does not try to end the
        // same window again.
        FWait = false;
        StopWaitWin(100);
    }
    // The wait window needs both texts; with either one empty the batch runs without it.
    if (!AWaitWinCaption.empty() && !AWaitWinText.empty()) {
        FWait = true;
        StartWaitWin(AWaitWinCaption, AWaitWinText, 0);
    }
}

// Leaves FErrorMsgList alone, so the errors can still be shown after the batch has ended.
void TQxAutoConfirmationMaster::Stop() {
    FItems.clear();
    ++FBatch;
    FStarted = false;
    if (FWait) {
        FWait = false;
        StopWaitWin(100);
    }
}

void TQxAutoConfirmationMaster::Update() { UpdateWaitWin(); }

Integer TQxAutoConfirmationMaster::ShowDialog(TCustomForm* AParentForm, const String& ACaption,
                                              const String& ADescription, Integer ADefault,
                                              const TNotifyEvent& AOnShowDialog) {
    // An empty type makes the other overload match questions by text.
    return ShowDialog(AParentForm, ACaption, ADescription, ADefault, TGUID{}, AOnShowDialog);
}

Integer TQxAutoConfirmationMaster::ShowDialog(TCustomForm* AParentForm, const String& ACaption,
                                              const String& ADescription, Integer ADefault, const TGUID& AType,
                                              const TNotifyEvent& AOnShowDialog) {
    // Descriptions that are equal after RemoveQuotedSections share one item and so one answer.
    // When a type is given it alone decides the match, and the text is just stored.
    const String key = RemoveQuotedSections(ADescription);
    const bool byText = AType == TGUID{};
    TQxAutoConfirmationItem* item = nullptr;
    for (const auto& i : FItems)
        if (byText ? CFxString::AnsiSame(i->FConfirmationMessage, key) : i->FConfirmationType == AType) {
            item = i.get();
            break;
        }
    if (!item) {
        auto created = std::make_unique<TQxAutoConfirmationItem>();
        created->FConfirmationType = AType;
        created->FConfirmationMessage = key;
        item = created.get();
        FItems.push_back(std::move(created));
    }
    // Checked before FStarted: once the flag is set, each question gets 1 with no form and no call
    // of the handler.
    if (WarnAtEnd) {
        item->FAutoConfirmationRec.ApplyToAll = true;
        item->FAutoConfirmationRec.WarnAtEnd = true;
        return 1;
    }
    if (FStarted) {
        // the caller's handler, or a handler while the question shows, may end the batch (its answers go with
        // it) or free the master: the answer is remembered only in the batch that asked
        TQxAutoConfirmationRec rec = item->FAutoConfirmationRec;
        const TSurvival alive(this);
        const Integer batch = FBatch;
        // the warn-at-end box is offered when the caller allows it
        const Integer result =
            ShowConfirmationMessage(AParentForm, ACaption, ADescription, ADefault, &rec, AOnShowDialog, AllowWarnAtEnd);
        // The survival test must come first, as FBatch cannot be read once the master is freed.
        // The caller still gets the answer; only remembering it is skipped.
        if (!alive || FBatch != batch) return result;
        item->FAutoConfirmationRec = rec;
        // The question where the box was ticked still returns the user's own answer; the flag acts
        // from the next one on.
        WarnAtEnd = WarnAtEnd || rec.WarnAtEnd;
        return result;
    }
    // Outside a batch the null record means the question is shown each time and nothing is
    // remembered.
    return ShowConfirmationMessage(AParentForm, ACaption, ADescription, ADefault, nullptr, AOnShowDialog, false);
}

void TQxAutoConfirmationMaster::AddErrorMsg(const String& AMsg) { FErrorMsgList.push_back(AMsg); }

// Prefers a non-blank extended text to the plain message and puts the object in front. With
// message "Failed", extended text "Row locked" and object "Item 5", the entry is "Item 5: Row
// locked".
void TQxAutoConfirmationMaster::AddConvertedError(const Exception& E, const String& AObjectDesc) {
    String message = E.Message();
    if (const auto* qx = dynamic_cast<const QxError*>(&E); qx && !StrIsBlank(qx->ExtendedText()))
        message = qx->ExtendedText();
    if (!StrIsBlank(AObjectDesc)) message = AObjectDesc + u": " + message;
    AddErrorMsg(message);
}

// With no errors a simple message shows the result text and ACaption is not used. The error list
// is not cleared here, so a second call shows the same errors until Start empties it.
void TQxAutoConfirmationMaster::ShowResultDialog(TCustomForm* AParentForm, const String& ACaption,
                                                 const String& AResultText) {
    if (FErrorMsgList.empty()) {
        ShowSimpleMsg(AResultText, AParentForm);
        return;
    }
    std::unique_ptr<TQxConfirmationResultMessageForm> form(new TQxConfirmationResultMessageForm());
    form->SetHeight(500);
    form->SetWidth(600);
    form->SetCaption(ACaption);
    form->FResultLabel->SetCaption(AResultText);
    form->FWarningsLabel->SetCaption(u"Chyby, ktoré nastali počas operácie:");
    form->SetWarnings(FErrorMsgList);
    QCLDialog::ShowModal(form.get(), AParentForm);
}
