/*
 * Base class for modal dialogs, and a ready-made dialog with OK, Cancel and Help buttons built on
 * it. InitContext supplies the context through which settings are read and written. Showing the
 * form loads the stored settings once and then starts the optional frame controller; each close
 * query collects the settings again and writes them if they differ from the loaded ones. The
 * controller comes from a module-wide container that must be initialised before a dialog is
 * constructed. Resizing and focus changes run handlers that may free the dialog, so the steps
 * after them check a survival guard before touching members.
 */
#include "controls/uModalDialog.h"

#include "composite/iFrameController.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLPanel.h"
#include "controls/uQxButton.h"
#include "controls/uQxPanel.h"
#include "frame/iInteractiveACe.h"
#include "business/iBusinessObjects.h"
#include "frame/iSimpleIOC.h"
#include "platform/rtl/TypInfo.h"
#include "frame/iTalmyr.h"
#include "frame/uSimpleIOC.h"
#include "persist/uParams.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ComboBox.h"
#include "runtime/uCoreUtils.h"
#include "system/iAppContext.h"
#include "system/uError.h"
#include "system/uInterfacedObjects.h"

namespace {
// A function-local static is built on first use, so a handler can be set from another unit's
// static initialisation without depending on the order of units.
THelpHandler& HelpHandler() {
    static THelpHandler handler;
    return handler;
}

// Private message number: Dispatch handles it entirely and does not pass it on to TForm.
constexpr Cardinal cRedrawAllMessage = 0x4429;

const char16_t* const cLoadFailed = u"Nepodarilo sa načítať parametre nastavenia.";
const char16_t* const cSaveFailed = u"Nepodarilo sa uložiť parametre nastavenia.";
// Key under which the controller factory is registered and later resolved; a registration made
// through ModalDialogIOC must use the same text to be found by the constructor.
const char16_t* const cFrameController = u"FrameController";

// Counts nested InitializeModalDialog calls. The container lives from the first of them to the
// matching last FinalizeModalDialog.
Integer gUnitCount = 0;
IPtr<IQxSimpleIOC> gIOC;
// Optional hooks for the roll combo edits. While they are null, loading skips the stored entry and
// saving leaves the entry as it was created.
TQxRollComboEditsPropertiesProc gLoadRollComboEdits = nullptr;
TQxRollComboEditsPropertiesProc gSaveRollComboEdits = nullptr;
} // namespace

void InitializeModalDialog() {
    if (gUnitCount++ > 0) return;
    gIOC = NewSimpleIOC();
    // The default factory returns an empty interface, which is why the uses of fFrameController
    // test it first.
    gIOC->RegisterType(cFrameController, [] { return IPtr<IInterface>(); });
}

void FinalizeModalDialog() {
    // A surplus call at count zero returns before the decrement, so the count cannot go negative.
    // With two initialisations, the first call here only lowers 2 to 1 and the second releases the
    // container.
    if (gUnitCount == 0 || --gUnitCount > 0) return;
    gIOC = nullptr;
}

IPtr<IQxSimpleIOC> ModalDialogIOC() { return gIOC; }

void SetRollComboEditsPropertiesProcs(TQxRollComboEditsPropertiesProc ALoad, TQxRollComboEditsPropertiesProc ASave) {
    gLoadRollComboEdits = ALoad;
    gSaveRollComboEdits = ASave;
}

void SetHelpHandler(THelpHandler AHandler) { HelpHandler() = std::move(AHandler); }

void HelpContextCommand(Integer AContext) {
    if (HelpHandler()) HelpHandler()(AContext);
}

bool QxApplicationIsInteractive() {
    IPtr<IQxInteractiveACe> interactive = AppContextSupports<IQxInteractiveACe>(GetTopAppContext());
    // An application context that does not offer the interface counts as interactive; only an
    // explicit false from it turns interaction off.
    return !interactive || interactive->GetIsInteractive();
}

// ---- TQxCustomModalDialog -------------------------------------------------------------------------------------------
TQxCustomModalDialog::TQxCustomModalDialog(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(u"Filter");
    SetClientSize(331, 162);
    SetPosition(poScreenCenter);
    SetColor(clBtnFace);
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetHeight(-11);
    OnShow = TNotifyEvent(this, &TQxCustomModalDialog::FormShow);
    OnCloseQuery = TCloseQueryEvent(this, &TQxCustomModalDialog::FormCloseQuery);
    // The controller is resolved once, here. A dialog constructed before InitializeModalDialog or
    // after the last FinalizeModalDialog stays without one for its whole life.
    if (gIOC) fFrameController = IOCNew<IQxFrameController>(*gIOC, cFrameController);
    // the hook as this class has it: no dialog replaces it, and a derived dialog's constructor has not run yet
    TQxCustomModalDialog::DialogCreated();
}

HRESULT TQxCustomModalDialog::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    // IInterface is reached through more than one base, so the cast names one path; this also
    // gives the same pointer for every IInterface query on the object.
    if (iid == IInterface::IID) *obj = static_cast<IInterface*>(static_cast<IQxModalDialogLook*>(this));
    else if (!QxFindInterface<IQxModalDialogLook, IQxCutomModalDialog, IQxContextualObject2, IQxAppContext2,
                              IQxAppContext, IQxContextualObject>(this, iid, obj))
        return E_NOINTERFACE;
    return S_OK;
}

TQxCustomModalDialog::~TQxCustomModalDialog() {
    try {
        // Disposal happens explicitly here so that its exceptions can be caught; one that escaped
        // a destructor would end the program.
        Dispose<IPtr<IQxFrameController>>::Now(fFrameController);
    } catch (const Exception&) {
        // a controller that cannot be disposed is let go; the form still goes
    }
    // In a destructor the call resolves to this class's own version, and fDestroyed makes it
    // harmless if the cleanup has already run.
    FormDestroy(this);
}

IPtr<IQxContext> TQxCustomModalDialog::Context() const { return fContext; }

IPtr<IQxObjectSpace> TQxCustomModalDialog::ObjectSpace() const {
    QX_ASSERT(fContext);
    return fContext->GetObjectSpace();
}

void TQxCustomModalDialog::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    // Runs after the inherited call because it adjusts the parameters which that call has filled
    // in.
    CFxShowWindows::CreateModalFormParams(this, params);
}

void TQxCustomModalDialog::Dispatch(TMessage& message) {
    if (message.Msg == cRedrawAllMessage) {
        // Without a window handle there is nothing to redraw, but the message still counts as
        // handled.
        if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, 0x495);
        return;
    }
    TForm::Dispatch(message);
}

void TQxCustomModalDialog::InitContext(const IPtr<IQxContext>& AContext) {
    // The dialog works on its own clone of the context, while the controller below receives the
    // one passed in. A null argument clears the dialog's context, and loading and saving then do
    // nothing.
    fContext = AContext ? CloneCompanyContext(AContext) : nullptr;
    // The comparison copy is created together with the context, so loading and saving can use it
    // once they have found a context. A repeated InitContext keeps the existing one.
    if (!fLoadPars) fLoadPars = std::make_unique<TQxParameters>();
    if (fFrameController)
        if (IPtr<IQxContextualObject2> c = Supports<IQxContextualObject2>(fFrameController)) c->InitContext(AContext);
    if (AContext) ConnectToAppContext(AContext->GetAppContext());
    // Called last, so the hook finds the context, the controller and the application context
    // already set.
    ContextInitialized();
}

void TQxCustomModalDialog::ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) {
    fAppContext = AAppContext;
    if (fFrameController)
        if (IPtr<IQxAppContext2> c = Supports<IQxAppContext2>(fFrameController)) c->ConnectToAppContext(AAppContext);
}

IPtr<IQxApplicationContext> TQxCustomModalDialog::GetAppContext() {
    // Fetched on first demand when ConnectToAppContext has not supplied one, then kept.
    if (!fAppContext && fContext) fAppContext = fContext->GetAppContext();
    if (!fAppContext) throw QxError(1553, u"Aplikačný kontext nie je k dispozícii!", esFatal);
    return fAppContext;
}

// For a dialog named ModalDialog the key is "CustModalDlg\ModalDialog\". Renaming a dialog that
// uses its name here therefore separates it from its stored settings.
String TQxCustomModalDialog::GetPropertiesKey() { return u"CustModalDlg\\" + GetPropertiesName() + u"\\"; }

String TQxCustomModalDialog::GetPropertiesName() { return Name(); }

// Only borders the user can drag qualify. TModalDialog starts with bsDialog, so its size is
// neither stored nor restored unless the style is changed.
bool TQxCustomModalDialog::CanStoreSize() { return BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin; }

void TQxCustomModalDialog::FormShow(TObject*) {
    // the stored size's handlers may free the dialog
    const TSurvival alive(this);
    DialogLoadProperties();
    if (!alive) return;
    if (fFrameController) {
        fFrameController->SetIsInteractive(true);
        fFrameController->FormShow();
    }
}

void TQxCustomModalDialog::DialogLoadProperties() {
    if (UsesStoredProperties() && !fPropertyLoaded) {
        // Set before loading, so neither a failed load nor a show triggered during the load starts
        // it a second time.
        fPropertyLoaded = true;
        LoadStoredProperties();
    }
}

void TQxCustomModalDialog::LoadStoredProperties() {
    if (!fContext) return;
    TQxParameters list;
    try {
        fContext->GetCompanyCache()->LoadProperties(GetPropertiesKey(), &list);
    } catch (const Exception&) {
        // A failed read counts as no stored settings: whatever was partly read is dropped and the
        // dialog opens with its defaults.
        list.Clear();
    }
    // the stored size's handlers may free the dialog: nothing more is loaded into it then
    const TSurvival alive(this);
    try {
        LoadingProperties(&list);
        if (!alive) return;
        PropertiesLoaded();
        if (!alive) return;
        // Keeps the list as loaded; SaveStoredProperties compares against it. If a step above
        // throws, the previous copy remains.
        fLoadPars->Assign(&list);
    } catch (const ETCPError&) {
        throw; // a lost connection is the caller's to handle
    } catch (const Exception&) {
        // The message needs the dialog as its parent, so it is shown only if the dialog survived
        // the handlers that threw.
        if (alive) DialogShowMessage(u"Chyba", cLoadFailed, QRLMessageBox::mdError, false);
    }
}

void TQxCustomModalDialog::SaveStoredProperties() {
    if (!fContext) return;
    try {
        TQxParameters list;
        SavingProperties(&list);
        // A dialog closed without any change causes no write to the company cache.
        if (!list.IsSameParams(fLoadPars.get())) fContext->GetCompanyCache()->SaveProperties(GetPropertiesKey(), &list);
    } catch (const ETCPError&) {
        throw;
    } catch (const Exception&) {
        DialogShowMessage(u"Chyba", cSaveFailed, QRLMessageBox::mdError, false);
    }
}

void TQxCustomModalDialog::FormCloseQuery(TObject*, bool&) {
    // Saves only, and leaves the close decision untouched for the caller or a derived class.
    if (UsesStoredProperties()) SaveStoredProperties();
}

void TQxCustomModalDialog::FormDestroy(TObject*) {
    if (fDestroyed) return;
    fDestroyed = true;
    fLoadPars.reset();
}

void TQxCustomModalDialog::LoadingProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    if (CanStoreSize()) {
        // a stored size that is no size (damaged settings) is ignored like one larger than the screen; the
        // resize's handlers may free the dialog
        const TSurvival alive(this);
        // Both limits are exclusive: on a screen 1080 high, a stored 1079 is applied, while 1080
        // and 0 are ignored.
        if (TQxParameter* p = AParams->ParamByName(u"FH"); p && p->GetAsInteger() > 0 && p->GetAsInteger() < Screen()->Height())
            SetHeight(p->GetAsInteger());
        if (!alive) return;
        if (TQxParameter* p = AParams->ParamByName(u"FW"); p && p->GetAsInteger() > 0 && p->GetAsInteger() < Screen()->Width())
            SetWidth(p->GetAsInteger());
        if (!alive) return;
    }
    if (TQxParameter* p = AParams->ParamByName(u"RollComboEdits"); p && gLoadRollComboEdits)
        gLoadRollComboEdits(p, this, String());
    if (IPtr<IQxFrame> frame = Supports<IQxFrame>(fFrameController)) frame->LoadProperties(AParams);
}

void TQxCustomModalDialog::SavingProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    if (CanStoreSize()) {
        // the restored rectangle: a maximised dialog keeps the size it returns to
        TRect restored = BoundsRect();
        WINDOWPLACEMENT placement;
        if (HandleAllocated() && GetWindowPlacement(Handle(), placement)) restored = placement.rcNormalPosition;
        // FH and FW are the names LoadingProperties reads back; both sides must change together.
        AParams->NewFromDataType(dtInteger, u"FH")->SetAsInteger(restored.Height());
        AParams->NewFromDataType(dtInteger, u"FW")->SetAsInteger(restored.Width());
    }
    TQxParameter* rollComboEdits = AParams->NewFromDataType(dtList, u"RollComboEdits");
    if (gSaveRollComboEdits) gSaveRollComboEdits(rollComboEdits, this, String());
    if (IPtr<IQxFrame> frame = Supports<IQxFrame>(fFrameController)) frame->SaveProperties(AParams);
}

void TQxCustomModalDialog::SetParentForm(TCustomForm* AValue) {
    if (AValue == fParentForm) return;
    // The old form's notification is withdrawn before the new one is requested, so that only the
    // current parent reports its destruction.
    if (fParentForm) fParentForm->RemoveFreeNotification(this);
    fParentForm = AValue;
    if (AValue) AValue->FreeNotification(this);
}

void TQxCustomModalDialog::Notification(TComponent* AComponent, TOperation AOperation) {
    TForm::Notification(AComponent, AOperation);
    // Clears the pointer when the parent form is freed first; otherwise GetMessageParentForm would
    // hand out a dangling form.
    if (AOperation == opRemove && AComponent == fParentForm) fParentForm = nullptr;
}

TCustomForm* TQxCustomModalDialog::GetMessageParentForm() {
    // A visible dialog is the parent of its own messages. Before it is shown, for example while
    // settings load, the assigned parent form is used, then the form named by the owner, and
    // finally none.
    if (Visible()) return this;
    if (fParentForm) return fParentForm;
    // an owner that stands in for a form names the real one
    if (auto* redirect = FormInterface<IQxParentFormRedirect>(Owner())) return redirect->GetRealParentForm(true);
    return nullptr;
}

Integer TQxCustomModalDialog::DialogMessageBox(const String& ACaption, const String& AText,
                                               QRLMessageBox::TMsgDlgType AType, QRLMessageBox::TMsgDlgButtons AButtons,
                                               Integer ADefault, QRLMessageBox::TMsgDlgParams AParams, bool AWithBeep) {
    return ShowMsgBox(ACaption, AText, AType, AButtons, ADefault, AParams, GetMessageParentForm(), AWithBeep, 0);
}

void TQxCustomModalDialog::DialogShowMessage(const String& ACaption, const String& AText,
                                             QRLMessageBox::TMsgDlgType AType, bool AWithBeep) {
    ShowMsg(ACaption, AText, AType, GetMessageParentForm(), AWithBeep, 0);
}

// ---- TModalDialog ---------------------------------------------------------------------------------------------------
namespace {
// The parts are the form's own components (found by name on the form), placed on their parents.
TQxPanel* NewPanel(TComponent* AOwner, TWinControl* AParent, const String& AName, TAlign AAlign, Integer L, Integer T,
                   Integer W, Integer H, Integer ATabOrder) {
    auto* p = new TQxPanel(AOwner);
    p->SetName(AName);
    p->SetParent(AParent);
    p->SetBounds(L, T, W, H);
    p->SetAlign(AAlign);
    p->SetCaption(u" ");
    p->SetBevelOuter(bvNone);
    p->SetTabOrder(ATabOrder);
    return p;
}

TQxButton* NewButton(TComponent* AOwner, TWinControl* AParent, const String& AName, const String& ACaption, Integer L,
                     Integer T, Integer ATabOrder) {
    auto* b = new TQxButton(AOwner);
    b->SetName(AName);
    b->SetParent(AParent);
    b->SetBounds(L, T, 75, 23);
    b->SetCaption(ACaption);
    b->SetTabOrder(ATabOrder);
    return b;
}
} // namespace

TModalDialog::TModalDialog(TComponent* AOwner) : TQxCustomModalDialog(AOwner) {
    SetName(u"ModalDialog");
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetCaption(u"ModalDialog");
    SetClientSize(320, 308);
    SetKeyPreview(true);
    OnClose = TCloseEvent(this, &TModalDialog::FormClose);
    OnKeyUp = TKeyboardEvent(this, &TModalDialog::FormKeyUp);

    // The two panels fill the client height: 275 for pnClient plus 33 for pnBottom gives 308. The
    // button panel starts at 77 and is 243 wide, which ends it at the right edge, 320.
    pnBottom = NewPanel(this, this, u"pnBottom", alBottom, 0, 275, 320, 33, 1);
    pnBottom->SetBottomInModalDialog(true);
    pnClient = NewPanel(this, this, u"pnClient", alClient, 0, 0, 320, 275, 0);
    pnClient->SetBorderWidth(5);
    pnButtons = NewPanel(this, pnBottom, u"pnButtons", alRight, 77, 0, 243, 33, 0);
    // The buttons are 75 wide and start at 0, 81 and 162, which leaves gaps of 6 and the same 6
    // after the last one (162 + 75 = 237 of 243).
    btnOK = NewButton(this, pnButtons, u"btnOK", u"&OK", 0, 5, 0);
    btnOK->SetDefault(true);
    // OK gets a click handler instead of a modal result, because the focus must leave the edited
    // control before the dialog may close.
    btnOK->OnClick = TNotifyEvent(this, &TModalDialog::btnOKClick);
    btnCancel = NewButton(this, pnButtons, u"btnCancel", u"Storno", 81, 5, 1);
    btnCancel->SetCancel(true);
    // The button's modal result closes the dialog without a handler, and FormCloseQuery does not
    // validate for it.
    btnCancel->SetModalResult(mrCancel);
    btnHelp = NewButton(this, pnButtons, u"btnHelp", u"Nápoveda", 162, 5, 2);
    btnHelp->OnClick = TNotifyEvent(this, &TModalDialog::btnHelpClick);

    // The field must differ from -1 here: SetHelpContext returns early on an equal value and would
    // then leave the Help button visible.
    fHelpContext = 0;
    SetHelpContext(-1);
}

void TModalDialog::SetHelpContext(Integer AValue) {
    if (AValue == fHelpContext) return;
    fHelpContext = AValue;
    // A negative context means no help: the button disappears, the bottom panel is adjusted to the
    // remaining buttons, and ShowHelp does nothing. Zero is a valid context.
    btnHelp->SetVisible(AValue >= 0);
    ActualizeButtonsPanel();
}

void TModalDialog::ActualizeButtonsPanel() { pnBottom->BottomInModalDialogAdjust(); }

void TModalDialog::HideCancel() {
    btnCancel->SetVisible(false);
    ActualizeButtonsPanel();
}

// Turns an exception from Validate into a plain refusal. FormCloseQuery calls Validate directly
// instead, so there the exception reaches the caller.
bool TModalDialog::DoValidate() {
    try {
        return Validate();
    } catch (const Exception&) {
        return false;
    }
}

void TModalDialog::FillCombo(TCustomComboBox* ACombo, const std::vector<String>& AItems, Integer AItemIndex) {
    if (!ACombo) return;
    // a bound combo box stores the index of the chosen item
    TStrings* values = nullptr;
    // Only a combo box with both a field name and a data source gets a value list; the others
    // receive just the visible texts.
    if (auto* combo = dynamic_cast<TQCLComboBox*>(ACombo))
        if (!combo->DataField().empty() && combo->DataSource()) values = combo->Values();
    TStrings* items = ACombo->Items();
    items->BeginUpdate();
    try {
        items->Clear();
        if (values) values->Clear();
        for (size_t i = 0; i < AItems.size(); ++i) {
            items->Add(AItems[i]);
            // Values run parallel to the items: for the texts A, B and C they are "0", "1" and
            // "2", so their order in AItems decides what is stored.
            if (values) values->Add(IntToStr(static_cast<Integer>(i)));
        }
    } catch (...) {
        // EndUpdate must match BeginUpdate also on failure, or the list would stay locked against
        // repainting.
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
    // Selected only after the list is filled, since clearing the items drops any earlier
    // selection.
    ACombo->SetItemIndex(AItemIndex);
}

void TModalDialog::ShowHelp() {
    if (fHelpContext >= 0) HelpContextCommand(fHelpContext);
}

void TModalDialog::btnOKClick(TObject*) {
    // the control that had the focus may keep it (its exit handling failed): then the dialog stays; its exit
    // handling may also free the dialog
    const TSurvival alive(this);
    SetActiveControl(btnOK);
    // The guard is tested first because ActiveControl reads the dialog, which may be gone by now.
    if (alive && ActiveControl() == btnOK) SetModalResult(mrOk);
}

void TModalDialog::btnHelpClick(TObject*) { ShowHelp(); }

void TModalDialog::FormKeyUp(TObject*, Word& Key, TShiftState Shift) {
    // Only F1 without Shift, Ctrl or Alt asks for help; other bits in the shift state, such as
    // mouse buttons, do not matter. The form sees the key before the focused control because the
    // constructor turns on key preview.
    if (Key == VK_F1 && (Shift & ((1 << ssShift) | (1 << ssCtrl) | (1 << ssAlt))) == 0) {
        ShowHelp();
        // Zero marks the key as handled, so the focused control does not process it too.
        Key = 0;
    }
}

void TModalDialog::FormCloseQuery(TObject* Sender, bool& CanClose) {
    // the look of the dialog (size, roll edits, frames) is kept however it closes, also when OK is refused
    TQxCustomModalDialog::FormCloseQuery(Sender, CanClose);
    CanClose = true;
    // Validation applies to OK alone. A refusal keeps the dialog open, although its look has
    // already been saved above.
    if (ModalResult() == mrOk && !Validate()) CanClose = false;
}

void TModalDialog::FormClose(TObject*, TCloseAction& Action) {
    bool keepOpen = false;
    // Reached once the close query has agreed. The hook for the chosen result may still set
    // keepOpen, and caNone then cancels the close.
    if (ModalResult() == mrOk) KeepOpenOnOK(keepOpen);
    else KeepOpenOnCancel(keepOpen);
    if (keepOpen) Action = caNone;
}

void TModalDialog::DescribeQuestion(TInteractionQuestion& q) {
    q.Kind = TInteractionKind::ikModalDialog;
    // The component name is preferred because a caption can be changed or translated; a dialog
    // without a name falls back to its caption.
    q.Caption = Name().empty() ? Caption() : Name();
    q.Text = ClassName();
}

const TPublishedInfo* TModalDialog::QxPublishedInfo() {
    return QxPublish<TModalDialog>([](TPublisher<TModalDialog>& p) {
        // The default of -1 matches the value set in the constructor, so an untouched dialog
        // counts as having the default.
        p.Property(u"HelpContext", &TModalDialog::HelpContext, &TModalDialog::SetHelpContext).Default(-1);
    });
}
