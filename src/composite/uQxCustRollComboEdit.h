// The framework's lookup edit for a roll: the user types the text of one roll field, the edit resolves it
// to the item's identifier (the data text) that its data link writes into the bound field, shows a second
// field in a connected control, opens the roll list or the agenda from its button, offers the roll's
// suggestions (the whisperer) after a pause in typing, completes the items of a multi-choice text inline,
// and carries its display settings (the extra properties) and its context menu.
#pragma once

#include <memory>

#include "business/iBusinessObjects.h"
#include "composite/iRoll.h"
#include "composite/uQxCustComboEdit.h"

class TQxParameter;
class TQxParameters;
class TStrings;
class TTimer;
class TQxPopupMenu;
class TMenuItem;
class TQxRollComboEditPopup;

class TQxCustRollComboEdit;
using TQxGetDataTextEvent = std::function<String(TObject*, const String&)>;
using TQxAdmitEvent = std::function<void(TObject*, bool)>;
using TQxGetControlForSizingEvent = std::function<TControl*()>;

// The host's dialog that edits the five extra properties of an edit.
class IQxRollComboEditDisplaySetup : public IInterface {
public:
    QX_INTERFACE_ID("{E574ED1F-A4A4-41B8-808A-EFC8D70B8997}")
    virtual void Execute(const IPtr<IQxContext>& AContext, TQxCustRollComboEdit* AEdit) = 0;
};
constexpr TGUID CLSID_QxRollComboEditDisplaySetup = QxGuid("{AD9E9D2C-95BB-44B7-A272-FB1529A6EB20}");

class TQxCustRollComboEdit : public TQxCustComboEdit {
    QX_CLASS(TQxCustRollComboEdit, TQxCustComboEdit)
public:
    explicit TQxCustRollComboEdit(TComponent* AOwner = nullptr);
    ~TQxCustRollComboEdit() override;

    // ---- roll and data text
    const TGUID& ClassID() const { return fClassID; }
    void SetClassID(const TGUID& AValue);
    Integer SecurityMask() const { return fSecurityMask; }
    void SetSecurityMask(Integer AMask);
    IPtr<IQxRoll> GetRoll();
    IPtr<IQxRoll> Roll() { return GetRoll(); }
    void DropRoll();
    String GetDataText();
    void SetDataText(const String& AValue);
    bool IsEmpty();
    bool MultiChoice() const { return fMultiChoice; }
    void SetMultiChoice(bool AValue) { fMultiChoice = AValue; }
    bool ForcedField() const { return fForcedField; }
    void SetForcedField(bool AValue) { fForcedField = AValue; }
    TQxPrefillingMethod Prefilling() { return GetPrefilling(); }
    void SetPrefilling(TQxPrefillingMethod AValue) { fPrefilling = AValue; }
    const String& TextField() const { return fTextField; }
    void SetTextField(const String& AValue);
    TStrings* Parameters() const { return fParameters.get(); }
    void SetParameters(TStrings* AValue);
    TControl* ConnectedControl() const { return fConnectedControl; }
    void SetConnectedControl(TControl* AControl);
    const String& ConnectedControlField() const { return fConnectedControlField; }
    void SetConnectedControlField(const String& AValue) { fConnectedControlField = AValue; }
    bool DisableRollPopupMenu() const { return fDisableRollPopupMenu; }
    void SetDisableRollPopupMenu(bool AValue) { fDisableRollPopupMenu = AValue; }
    bool Whisperer() const { return fWhisperer; }
    void SetWhisperer(bool AValue);
    bool InAsyncRequest() const { return fInAsyncRequest; }
    bool ReadOnly() const;
    void SetReadOnly(bool AValue);
    // The control the extra properties size (the handler's, or the edit); nil once the handler freed the edit.
    TControl* GetControlForSizing();

    bool RollValidate(TQxValidate AType);
    bool ValidateWithAlert(const String& AFieldDescription, const String& AWholeText);
    void Prefill();
    bool ValidateByList();
    void OpenAgenda();
    String LookUpText(const String& AFieldName);
    void Admit(bool AResult);
    bool CorrectDataText();
    void CorrectDataProtectionAccessible() override { SetReadOnly(fBaseReadOnly); }

    // ---- extra properties
    void GetExtraProperties(String& ATextField, String& AConnectedControlField, Integer& AWidth,
                            Integer& AConnectedControlLeft, Integer& AConnectedControlWidth);
    void SetExtraProperties(const String& ATextField, const String& AConnectedControlField, Integer AWidth,
                            Integer AConnectedControlLeft, Integer AConnectedControlWidth);
    void GetDefaultExtraProperties(String& ATextField, String& AConnectedControlField, Integer& AWidth,
                                   Integer& AConnectedControlLeft, Integer& AConnectedControlWidth);
    void RevertToDefaultExtraProperties();
    bool IsExtraPropertiesSet();
    String GetPackedExtraProperties();
    void SetPackedExtraProperties(const String& AProperties);
    void ClearClick();
    static void ShowDisplaySetup(const IPtr<IQxContext>& AContext, TQxCustRollComboEdit* AEdit);
    TQxPopupMenu* RollPopupMenu() const { return fRollPopupMenu; }

    // ---- events
    TQxAdmitEvent OnAdmit;
    TEventValidate OnAfterValidate;
    TEventValidate OnBeforeValidate;
    TEventRoll OnAfterLoadRoll;
    TQxGetDataTextEvent OnGetDataText;
    TQxGetControlForSizingEvent OnGetControlForSizing;

    // ---- overrides of the combo edit
    void DoUserChange() override;
    bool FindFirst(const String& AText) override;
    void ChangeText(const String& AText) override;
    bool AssignDataText(const String& AValue, bool AForce) override;
    void ClearValue() override;
    String GetCompletionPrefix(const String& AText, Integer ACaretPos, Integer& AStart, Integer& ALength,
                               bool& AHandled) override;
    bool IsWhispererMode() override { return !GetMultiChoice(); }
    void ShowWhisperer() override;
    bool SelectByID(const String& AID, bool AForce) override;
    void ButtonClick() override;
    void DoButtonClick() override {}
    void Dispatch(TMessage& message) override;
    // The popup's suggestion list (nil without a whisperer).
    TQxRollComboEditPopup* WhispererPopup();
    bool IsChangePending() override;
    void CloseUp(bool Accept) override;

protected:
    virtual void CheckClassID();
    virtual void SetValidateParams(TQxParameters* AParams, TQxValidate AType);
    virtual bool PrepareWhispererParams(TQxParameters*, TQxValidate) { return false; }
    virtual void FillParams(TQxParameters* AParams, const String& AID, const String& AText, TQxValidate AType);
    virtual void ApplyResult(TQxParameters* AParams);
    virtual void DoAfterValidate(bool AResult, TQxParameters* AParams, TQxValidate AType);
    virtual void DoBeforeValidate(bool AResult, TQxParameters* AParams, TQxValidate AType);
    virtual TQxPrefillingMethod GetPrefilling() { return fPrefilling; }
    virtual bool GetMultiChoice() { return fMultiChoice; }
    virtual bool GetForcedField() { return fForcedField; }
    virtual bool AdmitOnValidate() { return false; }
    virtual bool ShowRollList(TQxParameters* AParams);

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DataFieldChanged() override { UpdateMultiChoice(); }
    void UpdateFieldText() override;
    void ShowFieldValue() override;
    TQCLPopupWindow* CreatePopup() override;
    bool CanApplyPopupValue() override { return true; }
    void ApplyPopupValue() override;
    bool AcceptOnPopupCancel() override { return true; }
    void DoTextChanged() override;
    void Change() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;

    void LoadRoll();
    void FinishValidate(TQxValidate AType, TQxParameters* AParams, bool AResult);
    void WriteDataText();
    void UpdateConnectedControl(bool AClear);
    // The edit text and the connected caption of the stored item, after a list that brought no choice.
    void ShowStoredItem();
    // Shows the roll's text of the data text, not completed as typed text is; false when a handler freed the edit.
    bool ShowLookedUpText();
    void UpdateMultiChoice();
    bool FindFirstPart(const String& AText);
    bool FindFirstMulti(const String& AText);
    void ConfigWhisperer();
    void StartChangeTimer();
    void StopChangeTimer();
    void ProcessChangeTimer(TObject* Sender);
    void RefreshWhisperer();
    IPtr<IInterface> CurrentDataObject();
    void SetTextToEdit(TObject* Sender, const String& AText);
    void CreateRollPopupMenu();
    void UpdateButtonHint();
    void RollMenuPopup(TObject* Sender);
    void MenuCopyClick(TObject* Sender);
    void MenuSelectAllClick(TObject* Sender);
    void MenuDisplaySetupClick(TObject* Sender);
    void MenuDefaultClick(TObject* Sender);
    void MenuAgendaClick(TObject* Sender);
    void MenuClearClick(TObject* Sender);
    Integer WhispererDelay();
    // The application context of the edit's context, else the top one.
    IPtr<IQxApplicationContext> EditAppContext();
    bool DataLinkBoundToField() const;
    bool DataSetEditable() const;

    IPtr<IQxRoll> fRoll;
    Integer fSecurityMask = 0;
    String fTextField = u"Code";
    std::unique_ptr<TStrings> fParameters;
    TControl* fConnectedControl = nullptr;
    String fConnectedControlField;
    bool fChangeAdmited = false;
    bool fDisableAdmiting = false;
    String fDataText;
    bool fMultiChoice = false;
    TQxPrefillingMethod fPrefilling{};
    bool fForcedField = false;
    TGUID fClassID{};
    bool fInAsyncRequest = false;
    String fDataTextForActualConnectedControlText;
    String fActualConnectedControlText;
    bool fCorrectingDataText = false;
    bool fDisableRollPopupMenu = false;
    bool fIsDefaultsFilled = false;
    String fDefaultTextField;
    String fDefaultConnectedControlField;
    Integer fDefaultWidth = 0;
    Integer fDefaultConnectedControlLeft = 0;
    Integer fDefaultConnectedControlWidth = 0;
    String fTempText;
    bool fTextChanging = false;
    bool fBaseReadOnly = false;
    bool fDataTextChanged = false;
    // the edit's own write of its data text into the field, whose change the link hands back
    bool fWritingDataText = false;
    // the edit showing the value a field's handler stored in place of the one it wrote
    bool fFollowingField = false;
    bool fWhisperer = true;
    TTimer* fChangeTimer = nullptr;
    // the popup once the factory made it (the base makes it on first request)
    TQxRollComboEditPopup* fMadePopup = nullptr;
    TQxPopupMenu* fRollPopupMenu = nullptr;
    TMenuItem* fAgendaItem = nullptr;
};

// The dialogs' storage of the extra properties: one packed string per edit whose properties differ from
// their defaults, named by the edit's path under AControl.
void SaveRollComboEditsExtraProperties(TQxParameter* AParam, TControl* AControl, const String& APath);
void LoadRollComboEditsExtraProperties(TQxParameter* AParam, TControl* AControl, const String& APath);

// Cuts a multi-choice data text (identifiers joined by ";") to at most ASize characters without leaving
// half an identifier.
String CutMultiChoiceDataText(const String& ADataText, Integer ASize);
