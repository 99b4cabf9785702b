// Batch operations ask one question many times: the confirmation master asks each distinct question on a
// Yes / No / Cancel form with an applies-to-all check box, remembers the answer when it is ticked, collects
// the operation's errors and shows them at the end.
#pragma once

#include <memory>
#include <vector>

#include "controls/uQCLMessageBoxForm.h"
#include "controls/uQxMemo.h"
#include "controls/uQxPanel.h"

class TQxCheckBox;

struct TQxAutoConfirmationRec {
    Integer Result = 0;
    bool ApplyToAll = false;
    bool WarnAtEnd = false;
};

class TQxAutoConfirmationItem : public TObject {
    QX_CLASS(TQxAutoConfirmationItem, TObject)
public:
    TGUID FConfirmationType{};
    String FConfirmationMessage;
    TQxAutoConfirmationRec FAutoConfirmationRec;
};

// The question's form: the message box with the two check boxes above its buttons.
class TQxConfirmationMessageForm : public TQCLMessageBoxForm {
    QX_CLASS(TQxConfirmationMessageForm, TQCLMessageBoxForm)
public:
    TQxConfirmationMessageForm(const String& ACaption, const String& AText, Integer ADefault);
    TQxPanel* FBottomControlsPanel = nullptr;
    TQxCheckBox* FCheckBoxAllInOne = nullptr;
    TQxCheckBox* FCheckBoxWarnAtEnd = nullptr;

protected:
    Integer GetBottomPanelHeight() override;
};

// The result form: the result text, and the errors of the operation one a line.
class TQxConfirmationResultMessageForm : public TQCLMessageBoxForm {
    QX_CLASS(TQxConfirmationResultMessageForm, TQCLMessageBoxForm)
public:
    TQxConfirmationResultMessageForm();
    TQxPanel* FControlsPanel = nullptr;
    TQxPanel* FMemoPanel = nullptr;
    TQCLLabel* FResultLabel = nullptr;
    TQCLLabel* FWarningsLabel = nullptr;
    // The warnings, one a line, read-only.
    TQxMemo* FWarningsMemo = nullptr;
    void SetWarnings(const std::vector<String>& AMessages);
    String WarningsText() const { return fWarningsText; }

private:
    String fWarningsText;
};

// Shows one question; with ARec given an earlier answer for all is taken without asking and the answer
// (not Cancel) is remembered.
Integer ShowConfirmationMessage(TCustomForm* AParentForm, const String& ACaption, const String& AText,
                                Integer ADefault, TQxAutoConfirmationRec* ARec, const TNotifyEvent& AOnShowDialog,
                                bool AShowWarnAtEnd);

class TQxAutoConfirmationMaster : public TObject {
    QX_CLASS(TQxAutoConfirmationMaster, TObject)
public:
    explicit TQxAutoConfirmationMaster(bool AStarted);
    ~TQxAutoConfirmationMaster() override;

    void Start(const String& AWaitWinCaption, const String& AWaitWinText);
    void Stop();
    void Update();
    Integer ShowDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, Integer ADefault,
                       const TGUID& AType, const TNotifyEvent& AOnShowDialog);
    Integer ShowDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, Integer ADefault,
                       const TNotifyEvent& AOnShowDialog);
    void AddErrorMsg(const String& AMsg);
    void AddConvertedError(const Exception& E, const String& AObjectDesc);
    void ShowResultDialog(TCustomForm* AParentForm, const String& ACaption, const String& AResultText);

    // With AllowWarnAtEnd the question offers its second check box: warnings at the end of the operation.
    bool AllowWarnAtEnd = false;
    bool WarnAtEnd = false;
    const std::vector<String>& ErrorMessages() const { return FErrorMsgList; }
    Integer ItemCount() const { return Integer(FItems.size()); }

private:
    std::vector<std::unique_ptr<TQxAutoConfirmationItem>> FItems;
    bool FWait = false;
    bool FStarted = false;
    // counts the batches: remembered answers belong to the one that asked
    Integer FBatch = 0;
    std::vector<String> FErrorMsgList;
};
