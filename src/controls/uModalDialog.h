// The base forms of the framework's modal dialogs: TQxCustomModalDialog keeps the dialog's settings in the
// company cache of its context; TModalDialog adds the bottom bar with OK, Storno and Nápoveda, validation
// on OK, a help context and the close hooks.
#pragma once

#include <functional>
#include <memory>

#include "controls/iShowWindowsACe.h"
#include "controls/uQxButton.h"
#include "controls/uQxPanel.h"
#include "frame/iTalmyr.h"
#include "platform/rtl/Interfaces.h"
#include "platform/vcl/Forms.h"
#include "runtime/iQRLMessageBox.h"
#include "system/uInterfacedObjects.h"

class IQxApplicationContext;
class IQxContext;
class IQxFrameController;
class IQxObjectSpace;
class IQxSimpleIOC;
class TCustomComboBox;
class TQxParameter;
class TQxParameters;

// The unit's private container. "FrameController" makes each dialog's frame controller: the unit registers a
// factory that makes none, and the frame library (a later one) exchanges it for its controller at its
// start-up. Before the unit's start-up (and after its end) there is no container and a dialog has no controller.
void InitializeModalDialog();
void FinalizeModalDialog();
IPtr<IQxSimpleIOC> ModalDialogIOC();

// The extra properties of the roll combo edits on a form, kept in the dialog's settings under
// "RollComboEdits": the library of those edits installs the two routines at its start-up; without them
// nothing is read and the list stays empty.
using TQxRollComboEditsPropertiesProc = void (*)(TQxParameter* AParam, TControl* AControl, const String& APath);
void SetRollComboEditsPropertiesProcs(TQxRollComboEditsPropertiesProc ALoad, TQxRollComboEditsPropertiesProc ASave);

// The help system: the platform has none, so a help request goes to the installed handler (none: nothing).
using THelpHandler = std::function<void(Integer AContext)>;
void SetHelpHandler(THelpHandler AHandler);
void HelpContextCommand(Integer AContext);

// Whether the application is interactive (its interactive service; a process without one is).
bool QxApplicationIsInteractive();

// The dialog answers its interfaces without counting references: its owner or its caller frees it.
class TQxCustomModalDialog : public TForm,
                             public IQxModalDialogLook,
                             public IQxCutomModalDialog,
                             public IQxContextualObject2,
                             public IQxAppContext2,
                             public IQxAppContext,
                             public IQxContextualObject {
    QX_CLASS(TQxCustomModalDialog, TForm)
public:
    explicit TQxCustomModalDialog(TComponent* AOwner);
    ~TQxCustomModalDialog() override;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    IPtr<IQxContext> Context() const;
    IPtr<IQxContext> GetContext() override { return fContext; }
    // The context's object space; the context must be set.
    IPtr<IQxObjectSpace> ObjectSpace() const;
    TCustomForm* ParentForm() const { return fParentForm; }
    // Watched: a parent form freed first is forgotten, so that a message never reaches it.
    void SetParentForm(TCustomForm* AValue);

    void InitContext(const IPtr<IQxContext>& AContext) override;
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override;
    IPtr<IQxApplicationContext> GetAppContext() override;
    void DialogLoadProperties() override;

    virtual String GetPropertiesKey();
    virtual String GetPropertiesName();
    virtual bool CanStoreSize();
    virtual bool UsesStoredProperties() { return true; }
    virtual void LoadStoredProperties();
    virtual void SaveStoredProperties();
    virtual void ContextInitialized() {}
    virtual void DialogCreated() {}
    virtual void PropertiesLoaded() {}
    virtual void LoadingProperties(TQxParameters* AParams);
    virtual void SavingProperties(TQxParameters* AParams);

    TCustomForm* GetMessageParentForm();
    Integer DialogMessageBox(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                             QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault,
                             QRLMessageBox::TMsgDlgParams AParams, bool AWithBeep);
    void DialogShowMessage(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                           bool AWithBeep);

    // The properties as loaded (nil before the dialog has a context).
    TQxParameters* LoadedProperties() const { return fLoadPars.get(); }
    // The dialog's frame controller (nil when the container made none).
    const IPtr<IQxFrameController>& FrameController() const { return fFrameController; }

protected:
    void CreateParams(TCreateParams& params) override;
    void Dispatch(TMessage& message) override;
    void Notification(TComponent* AComponent, TOperation AOperation) override;
    // Handlers of the form's events; descendants that replace OnShow call FormShow first.
    void FormShow(TObject* Sender);
    virtual void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormDestroy(TObject* Sender);

private:
    IPtr<IQxApplicationContext> fAppContext;
    IPtr<IQxContext> fContext;
    bool fPropertyLoaded = false;
    std::unique_ptr<TQxParameters> fLoadPars;
    TCustomForm* fParentForm = nullptr;
    IPtr<IQxFrameController> fFrameController;
    bool fDestroyed = false;
};

class TModalDialog : public TQxCustomModalDialog {
    QX_CLASS(TModalDialog, TQxCustomModalDialog)
    QX_PUBLISHED
public:
    explicit TModalDialog(TComponent* AOwner);

    TQxPanel* pnClient = nullptr;
    TQxPanel* pnBottom = nullptr;
    TQxPanel* pnButtons = nullptr;
    TQxButton* btnOK = nullptr;
    TQxButton* btnCancel = nullptr;
    TQxButton* btnHelp = nullptr;

    Integer HelpContext() const { return fHelpContext; }
    void SetHelpContext(Integer AValue);
    void ShowHelp();
    void ActualizeButtonsPanel();
    void HideCancel();
    bool DoValidate();

    virtual void KeepOpenOnCancel(bool& /*AKeepOpen*/) {}
    virtual void KeepOpenOnOK(bool& /*AKeepOpen*/) {}
    virtual bool Validate() { return true; }
    virtual void FillCombo(TCustomComboBox* ACombo, const std::vector<String>& AItems, Integer AItemIndex);

    void btnOKClick(TObject* Sender);
    void btnHelpClick(TObject* Sender);
    void FormKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
    void FormClose(TObject* Sender, TCloseAction& Action);

protected:
    void FormCloseQuery(TObject* Sender, bool& CanClose) override;
    void DescribeQuestion(TInteractionQuestion& question) override;

private:
    Integer fHelpContext = 0;
};
