#include "composite/uQxCustRollComboEdit.h"

#include "composite/uCompositeStartup.h"

#include "composite/uQxPopupMenu.h"
#include "composite/uQxRollComboEditPopup.h"
#include "composite/uShowRoll.h"
#include "composite/uSiteRequests.h"
#include "controls/iDPIScaling.h"
#include "controls/uModalDialog.h"
#include "controls/uHelperTWinControl.h"
#include "datasets/iDataSet.h"
#include "datasets/uCommonDataSet.h"
#include "datasets/uObjectDataSet.h"
#include "frame/iTalmyrClientACe.h"
#include "backend/iReposStorage.h"
#include "backend/uNameValues.h"
#include "business/uBusinessDescriptions.h"
#include "persist/uParams.h"
#include "platform/db/DB.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "profiler/iProfilerACe.h"
#include "runtime/iQALStrings.h"
#include "runtime/iQRLBools.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/iAppContext.h"
#include "system/iQRLRegEx.h"
#include "system/uError.h"
#include "platform/rtl/FalseAlarms.h"
#include "platform/rtl/Survival.h"

namespace {

const Char* const cNullOID = u"0000000000";
const Char* const cProtected = u"*****";

void SetStr(TQxParameters* AParams, const String& AName, const String& AValue) {
    AParams->GetOrCreateParam(dtString, AName)->SetAsString(AValue);
}

void SetBool(TQxParameters* AParams, const String& AName, bool AValue) {
    AParams->GetOrCreateParam(dtBoolean, AName)->SetAsBoolean(AValue);
}

String GetStr(TQxParameters* AParams, const String& AName) { return AParams->ParamAsString(AName, String()); }

bool IsBlank(const String& AText) { return Trim(AText).empty(); }

// The data text the field holds, as the edit shows it.
String FieldDataText(TField* AField) {
    return (AField->DataType() == ftMemo || AField->DataType() == ftWideMemo) ? TFieldHelper::AsStringProtected(AField)
                                                                              : TFieldHelper::TextProtected(AField);
}

// The stored path of a control names its windowed parents with "\" whatever the file system uses.
String AddControlPathDelimiter(const String& APath) {
    if (!APath.empty() && APath.back() == u'\\') return APath;
    return APath + u'\\';
}

} // namespace

TQxCustRollComboEdit::TQxCustRollComboEdit(TComponent* AOwner)
    : TQxCustComboEdit(AOwner), fParameters(std::make_unique<TStringList>()) {}

TQxCustRollComboEdit::~TQxCustRollComboEdit() {
    StopChangeTimer();
    fRoll = nullptr;
    if (fConnectedControl) fConnectedControl->RemoveFreeNotification(this);
}

// ---- roll

void TQxCustRollComboEdit::SetClassID(const TGUID& AValue) {
    if (fClassID == AValue) return;
    fClassID = AValue;
    fRoll = nullptr;
}

void TQxCustRollComboEdit::SetSecurityMask(Integer AMask) {
    if (AMask == fSecurityMask) return;
    fSecurityMask = AMask;
    fRoll = nullptr;
}

IPtr<IQxRoll> TQxCustRollComboEdit::GetRoll() {
    if (!fRoll) {
        // OnAfterLoadRoll may free the edit: then there is no roll to work with
        const TSurvival self(this);
        LoadRoll();
        if (!self) return nullptr;
    }
    return fRoll;
}

void TQxCustRollComboEdit::DropRoll() { fRoll = nullptr; }

void TQxCustRollComboEdit::LoadRoll() {
    fRoll = nullptr;
    if (fClassID == TGUID{}) return;
    // the context's handler may free the edit
    const TSurvival alive(this);
    const IPtr<IQxContext> context = GetContext();
    if (!alive) return;
    fRoll = SupplyRoll(context, fClassID, fSecurityMask);
    if (!fRoll) return;
    if (OnAfterLoadRoll) {
        // the handler may free the edit
        const TSurvival self(this);
        OnAfterLoadRoll(this, fRoll);
        if (!self || !fRoll) return;
    }
    TStringList names, values;
    fRoll->EditableFields(&names, &values);
    if (names.Count() > 0 && !fDisableRollPopupMenu) CreateRollPopupMenu();
}

void TQxCustRollComboEdit::CheckClassID() {
    if (fClassID == TGUID{} && !IsLoading())
        throw QxError(2500, Format(u"Nesprávna trieda číselníka (%s)", {u"Control=" + Name()}), esSerious);
}

// ---- parameters

void TQxCustRollComboEdit::SetValidateParams(TQxParameters* AParams, TQxValidate AType) {
    // OnGetDataText may free the edit: the caller then finds it gone and fills nothing more
    const TSurvival self(this);
    const String id = GetDataText();
    if (self) FillParams(AParams, id, Text(), AType);
}

void TQxCustRollComboEdit::FillParams(TQxParameters* AParams, const String& AID, const String& AText, TQxValidate) {
    if (!AParams) return;
    AParams->Clear();
    SetStr(AParams, u"_ID", AID);
    SetStr(AParams, u"_Text", AText);
    SetBool(AParams, u"_ForcedField", GetForcedField());
    SetBool(AParams, u"_MultiChoice", GetMultiChoice());
    // the window's bounds, frame included, not its client area
    const TPoint tl = Parent() ? Parent()->ClientToScreen(TPoint(Left(), Top())) : TPoint(Left(), Top());
    const int32_t rect[4] = {tl.X, tl.Y, tl.X + Width(), tl.Y + Height()};
    AParams->GetOrCreateParam(dtBytes, u"_Rect")->SetData(rect, sizeof(rect));
    if (!fTextField.empty()) SetStr(AParams, u"_TextField", fTextField);
    for (Integer i = 0; i < fParameters->Count(); ++i) {
        const String line = fParameters->Strings(i);
        const size_t eq = line.find(u'=');
        if (eq != String::npos && eq > 0) SetStr(AParams, line.substr(0, eq), line.substr(eq + 1));
    }
    if (IsOnSiteForm()) AParams->GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(this);
}

void TQxCustRollComboEdit::ApplyResult(TQxParameters* AParams) {
    if (!AParams) return;
    if (AParams->IndexOfName(u"_ID") >= 0) {
        const String id = GetStr(AParams, u"_ID");
        if (id != fDataText) {
            fDataText = id;
            if (AdmitOnValidate() && !fDisableAdmiting) fChangeAdmited = true;
        }
    }
    ShowLookedUpText();
}

bool TQxCustRollComboEdit::ShowLookedUpText() {
    const bool saved = fDoNotFindFirstValid;
    fDoNotFindFirstValid = true;
    // the text's OnChange may free the edit; an error of a handler must not leave typing without completion
    const TSurvival self(this);
    try {
        // OnGetDataText may free the edit as the text is looked up
        const String text = LookUpText(fTextField);
        if (!self) return false;
        ChangeText(text);
    } catch (...) {
        if (self) fDoNotFindFirstValid = saved;
        throw;
    }
    if (!self) return false;
    fDoNotFindFirstValid = saved;
    return true;
}

void TQxCustRollComboEdit::DoAfterValidate(bool AResult, TQxParameters* AParams, TQxValidate AType) {
    if (OnAfterValidate) OnAfterValidate(this, AResult, AParams, AType);
}

void TQxCustRollComboEdit::DoBeforeValidate(bool AResult, TQxParameters* AParams, TQxValidate AType) {
    if (OnBeforeValidate) OnBeforeValidate(this, AResult, AParams, AType);
}

bool TQxCustRollComboEdit::ShowRollList(TQxParameters* AParams) {
    // the context's handler may free the edit: then no list is shown
    const TSurvival self(this);
    const IPtr<IQxContext> context = GetContext();
    if (!self) return false;
    return ShowRollByGUID(context, ParentForm(), fClassID, AParams, fSecurityMask, String());
}

// ---- validation

bool TQxCustRollComboEdit::RollValidate(TQxValidate AType) {
    QX_ASSERT_MSG(AType != vkList, u"base\\lib\\cmpl\\uQxCustRollComboEdit");
    IPtr<IQxRoll> roll = GetRoll();
    if (!roll) return false;
    if (!Enabled()) return true;
    TQxParameters params;
    // OnGetDataText and the text's OnChange may free the edit
    const TSurvival self(this);
    SetValidateParams(&params, AType);
    if (!self) return false;
    bool result;
    try {
        result = roll->DeprecatedValidate(AType, &params, GetPrefilling());
    } catch (const EDataProtection&) {
        SetStr(&params, u"_Text", cProtected);
        result = true;
    }
    if (!result && AType == vkLookUp) ChangeText(String());
    if (self) FinishValidate(AType, &params, result);
    return result;
}

void TQxCustRollComboEdit::FinishValidate(TQxValidate AType, TQxParameters* AParams, bool AResult) {
    // the OnChange of the text shown and the OnAfterValidate may free the edit
    const TSurvival self(this);
    auto freed = [self] { return !self; };
    if (AResult) {
        ApplyResult(AParams);
    } else if (IPtr<IQxRoll> roll = GetRoll()) {
        SetValidateParams(AParams, vkFindExact);
        if (freed()) return;
        try {
            if (!roll->FindExact(AParams)) ClearValue();
        } catch (const EDataProtection&) {
            ChangeText(cProtected);
            SetStr(AParams, u"_Text", cProtected);
            AResult = true;
        }
    }
    if (freed()) return;
    WriteDataText();
    DoAfterValidate(AResult, AParams, AType);
    if (freed()) return;
    UpdateConnectedControl(false);
    if (!fWasKeyDown) fTextBeforeKeyDown = Text();
}

String CutMultiChoiceDataText(const String& ADataText, Integer ASize) {
    if (ASize <= 0) return String();
    if (Integer(ADataText.size()) <= ASize) return ADataText;
    // the last separator within the size ends the last whole identifier
    const size_t sep = ADataText.rfind(u';', size_t(ASize));
    if (sep == String::npos) return String();
    return ADataText.substr(0, sep);
}

bool TQxCustRollComboEdit::DataLinkBoundToField() const { return DataLink() && DataLink()->Field(); }

bool TQxCustRollComboEdit::DataSetEditable() const {
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey);
}

void TQxCustRollComboEdit::WriteDataText() {
    ValidateEdit();
    if (!DataLink() || !DataLink()->Editing() || !DataSetEditable() || !DataLink()->Field()) return;
    TField* field = DataLink()->Field();
    // the field's and the text's handlers may free the edit, or its form with the field
    const TSurvival self(this);
    bool cut = false;
    if (GetMultiChoice() && (field->DataType() == ftString || field->DataType() == ftWideString) &&
        field->Size() < Integer(fDataText.size())) {
        ShowMsg(u"Príliš mnoho odkazov",
                u"Do danej položky nie je možné vybrať také množstvo odkazov z číselníka.\r\nPrebytočné odkazy budú "
                u"odstránené.",
                QRLMessageBox::mdInformation, ParentForm(), false, 0);
        // a cut inside an identifier would store a reference to nothing
        AssignDataText(CutMultiChoiceDataText(fDataText, field->Size()), false);
        if (!self || !DataLink()->Field()) return;
        field = DataLink()->Field();
        cut = true;
    }
    // The field's change comes back to the edit as a change of the data: what the edit wrote is no new value to
    // show and validate (its data text as OnGetDataText gives it may differ from the field's, and each round
    // would write again).
    fWritingDataText = true;
    try {
        TFieldHelper::SetTextProtected(field, fDataText);
    } catch (...) {
        if (self) fWritingDataText = false;
        throw;
    }
    if (!self) return;
    fWritingDataText = false;
    // A handler of the field may have stored another value than the one written: the edit shows what the record
    // holds. Once: two handlers that change every value the other gives would answer each other without end.
    if (cut || fFollowingField) {
        if (cut) ShowFieldValue();
        return;
    }
    if (!DataLink()->Field() || FieldDataText(DataLink()->Field()) == fDataText) return;
    fFollowingField = true;
    try {
        ShowFieldValue();
    } catch (...) {
        if (self) fFollowingField = false;
        throw;
    }
    if (self) fFollowingField = false;
}

bool TQxCustRollComboEdit::ValidateWithAlert(const String& AFieldDescription, const String& AWholeText) {
    // the validation's handlers (OnChange of the text shown, OnAfterValidate) may free the edit
    const TSurvival self(this);
    const bool result = RollValidate(vkFindExact);
    if (!self) return result;
    if (!result) {
        ShowMsg(u"Nevyplnený údaj",
                !AWholeText.empty() ? AWholeText : Format(u"Je nutné vyplniť údaj %s.", {AFieldDescription}),
                QRLMessageBox::mdWarning, ParentForm(), false, 0);
        TWinControlHelper::ShowAndFocus(this);
    }
    return result;
}

void TQxCustRollComboEdit::Prefill() {
    // the OnChange of the text cleared may free the edit
    const TSurvival self(this);
    AssignDataText(String(), false);
    if (!self) return;
    RollValidate(vkPrefill);
}

bool TQxCustRollComboEdit::ValidateByList() {
    if (fInAsyncRequest) throw QxError(2501, u"Validate is in async request", esSerious);
    IPtr<IQxRoll> roll = GetRoll();
    if (!roll || fTextField.empty()) return false;
    if (!Enabled()) return true;
    TQxParameters params;
    // OnGetDataText and the validation's handlers may free the edit: then no list is shown
    const TSurvival self(this);
    SetValidateParams(&params, vkList);
    if (!self) return false;
    const String text = LookUpText(fTextField);
    if (!self) return false;
    if (text != Text()) {
        const bool found = FindFirst(Text());
        if (!self) return false;
        SetStr(&params, u"_ID", found ? fIDFirst : String());
    }
    const bool result = ShowRollList(&params);
    fInAsyncRequest = params.ParamAsBoolean(u"_AsyncRequest", false);
    if (!fInAsyncRequest) {
        if (!result) throw EAbort(String());
        FinishValidate(vkList, &params, result);
    }
    return result;
}

void TQxCustRollComboEdit::OpenAgenda() {
    // reached from the button and from the menu: either way a failure is told to the person here
    try {
        // the handler asked for the item may free the edit (its form closed): then no agenda is opened
        const TSurvival self(this);
        const String id = GetDataText();
        if (!self) return;
        TQxParameters params;
        SetBool(&params, u"_Detailed", true);
        SetBool(&params, u"_InOtherSlot", false);
        SetStr(&params, u"_ID", id);
        SetBool(&params, u"_WithoutDecision", true);
        params.GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(this);
        const bool shift = (KeyboardShiftState() & (1u << ssShift)) != 0;
        const String command = shift ? String() : u"DoShow;" + id;
        // the context's handler may free the edit too
        const IPtr<IQxContext> context = GetContext();
        if (!self) return;
        ShowRollByGUID(context, ParentForm(), fClassID, &params, 0, command);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        ShowMsg(u"Chyba", e.Message(), QRLMessageBox::mdExclamation, ParentForm(), false, 0);
    }
}

String TQxCustRollComboEdit::LookUpText(const String& AFieldName) {
    CheckClassID();
    TQxParameters params;
    // OnGetDataText may free the edit: then there is no text to look up
    const TSurvival self(this);
    SetValidateParams(&params, vkLookUp);
    if (!self) return String();
    if (!AFieldName.empty()) SetStr(&params, u"_TextField", AFieldName);
    if (DataLinkBoundToField() &&
        !TComponentHelper::DataProtectionAccessible(this, DataLink()->DataSet(), AFieldName,
                                                    DataLink()->Field()->FieldName())) {
        SetStr(&params, u"_Text", cProtected);
    } else if (IPtr<IQxRoll> roll = GetRoll()) {
        try {
            roll->LookUp(&params);
        } catch (const EDataProtection&) {
            SetStr(&params, u"_Text", cProtected);
        }
    }
    return GetStr(&params, u"_Text");
}

bool TQxCustRollComboEdit::AssignDataText(const String& AValue, bool AForce) {
    CheckClassID();
    // OnGetDataText and the OnChange of the text shown may free the edit
    const TSurvival self(this);
    if (!AForce && AValue == GetDataText()) return false;
    if (!self) return false;
    fDataText = AValue;
    fDataTextChanged = true;
    if (RollValidate(vkLookUp)) {
        if (!self) return true;
        UpdateConnectedControl(false);
        return true;
    }
    return false;
}

bool TQxCustRollComboEdit::SelectByID(const String& AID, bool AForce) {
    if (GetMultiChoice()) return false;
    return AssignDataText(AID, AForce);
}

void TQxCustRollComboEdit::ShowStoredItem() {
    if (!ShowLookedUpText()) return;
    UpdateConnectedControl(false);
    fPreviousText = Text();
}

void TQxCustRollComboEdit::ClearValue() {
    // the text's OnChange may free the edit
    const TSurvival self(this);
    ChangeText(String());
    if (!self) return;
    IPtr<IQxRoll> roll = (fClassID == TGUID{} || GetMultiChoice()) ? nullptr : GetRoll();
    if (!self) return;
    fDataText = roll ? roll->GetNullID() : String();
    if (fConnectedControl && !IsLoading() && PropExists(fConnectedControl, u"Caption"))
        PropSetStr(fConnectedControl, u"Caption", String());
}

bool TQxCustRollComboEdit::CorrectDataText() {
    if (fCorrectingDataText) return false;
    fCorrectingDataText = true;
    bool result = false;
    // the validation's handlers (OnChange of the text shown, OnAfterValidate) may free the edit
    const TSurvival self(this);
    auto freed = [self] { return !self; };
    try {
        if (!ReadOnly()) {
            result = !Text().empty() && RollValidate(vkFindExact);
            if (!result && !freed()) ClearValue();
        }
    } catch (...) {
        if (!freed()) fCorrectingDataText = false;
        throw;
    }
    if (freed()) return result;
    fCorrectingDataText = false;
    return result;
}

void TQxCustRollComboEdit::DoUserChange() {
    if (fInAsyncRequest || ReadOnly()) return;
    // the admit's handler may free the edit (a choice that closes its form)
    const TSurvival self(this);
    if (IsChangePending() && EditCanModify()) AcceptPopupValue();
    if (!self) return;
    if (!DataLink() || !DataLink()->DataSource() || DataLink()->IsModified()) {
        const bool found = CorrectDataText();
        if (!self) return;
        Admit(found);
        if (!self) return;
        if (GetMultiChoice()) fTempText.clear();
    }
}

void TQxCustRollComboEdit::Admit(bool AResult) {
    // the record's update runs the edit's and the field's handlers (OnGetDataText, the field's OnChange), which
    // may free the edit
    const TSurvival self(this);
    if (DataLink() && DataLink()->DataSource() && DataLinkBoundToField() && !ReadOnly() && DataSetEditable()) {
        try {
            DataLink()->UpdateRecord();
        } catch (...) {
            if (self) {
                SelectAll();
                if (CanFocus()) SetFocus();
            }
            throw;
        }
        if (!self) return;
    }
    if (fChangeAdmited) {
        fChangeAdmited = false;
        if (OnAdmit) OnAdmit(this, AResult);
    }
}

void TQxCustRollComboEdit::UpdateFieldText() {
    QX_ASSERT(DataLinkBoundToField());
    const TSurvival self(this);
    CorrectDataText();
    if (!self) return;
    // OnGetDataText may free the edit, or its form with the dataset: the link is read only after it
    const String text = GetDataText();
    if (!self || !DataLinkBoundToField()) return;
    TFieldHelper::SetTextProtected(DataLink()->Field(), text);
}

void TQxCustRollComboEdit::ShowFieldValue() {
    TField* field = DataLink() ? DataLink()->Field() : nullptr;
    if (!field || fWritingDataText) return;
    CheckClassID();
    SetAlignment(field->Alignment());
    SetEditMask(field->EditMask());
    fDataTextChanged = false;
    const String value = FieldDataText(field);
    // the OnChange of the text shown may free the edit
    const TSurvival self(this);
    AssignDataText(value, false);
    if (!self) return;
    if (!fDataTextChanged && ShowLookedUpText()) UpdateConnectedControl(false);
}

void TQxCustRollComboEdit::UpdateMultiChoice() {
    TDataSource* source = DataSource();
    if (!source || !source->DataSet()) return;
    // only an object dataset describes its fields' edit methods
    auto* objects = dynamic_cast<TQxCustomObjectDataSet*>(source->DataSet());
    if (!objects) {
        fMultiChoice = false;
        return;
    }
    // the class's template object, not the current row: the field is set while the form is read, before the
    // dataset is open or has a row
    IPtr<IQxObjectSpace> space = objects->ObjectSpace();
    if (!space) return;
    auto data = Supports<IQxBusinessData>(space->GetDummyObject(objects->GetBusinessObjectCLSID()));
    PQxBusinessFieldDescRecord desc = nullptr;
    if (!data || !data->FindFieldDesc(DataField(), desc) || !desc || desc->Code == 0) return;
    TStringList list;
    data->GetFieldEditMethod(desc->Code, &list);
    fMultiChoice = QRLBool::ToBool(list.Values(u"_MultiChoice"));
}

void TQxCustRollComboEdit::ChangeText(const String& AText) {
    if (AText != Text()) {
        // the OnChange may free the edit
        const TSurvival self(this);
        TQxCustComboEdit::ChangeText(AText);
        if (!self) return;
        if (!IsLoading()) UpdateConnectedControl(AText.empty());
    } else if (AText.empty() && IsEmptyOID(fDataText)) {
        UpdateConnectedControl(true);
    }
}

void TQxCustRollComboEdit::UpdateConnectedControl(bool AClear) {
    if (!fConnectedControl) return;
    // OnGetDataText may free the edit as the text is looked up
    const TSurvival self(this);
    String text;
    if (AClear) {
        text.clear();
    } else if (fDataText != fDataTextForActualConnectedControlText) {
        if (fConnectedControlField.empty()) text.clear();
        else if (fConnectedControlField != fTextField) text = LookUpText(fConnectedControlField);
        else text = Text();
        if (!self) return;
        fActualConnectedControlText = text;
        fDataTextForActualConnectedControlText = fDataText;
    } else {
        if (fConnectedControlField.empty()) text.clear();
        else if (fConnectedControlField != fTextField) text = LookUpText(fConnectedControlField);
        else text = fActualConnectedControlText;
        if (!self) return;
    }
    if (PropExists(fConnectedControl, u"Caption")) PropSetStr(fConnectedControl, u"Caption", text);
}

// ---- properties

String TQxCustRollComboEdit::GetDataText() { return OnGetDataText ? OnGetDataText(this, fDataText) : fDataText; }

void TQxCustRollComboEdit::SetDataText(const String& AValue) {
    fDisableAdmiting = true;
    // the OnChange of the text shown may free the edit
    const TSurvival self(this);
    try {
        AssignDataText(AValue, false);
    } catch (...) {
        if (self) fDisableAdmiting = false;
        throw;
    }
    if (!self) return;
    fDisableAdmiting = false;
    fPreviousText = Text();
}

bool TQxCustRollComboEdit::IsEmpty() { return IsEmptyOID(GetDataText()); }

void TQxCustRollComboEdit::SetTextField(const String& AValue) {
    fTextField = AValue;
    UpdateButtonHint();
}

void TQxCustRollComboEdit::SetParameters(TStrings* AValue) {
    if (AValue) fParameters->Assign(AValue);
}

void TQxCustRollComboEdit::SetConnectedControl(TControl* AControl) {
    if (AControl && !PropExists(AControl, u"Caption"))
        throw Exception(Format(u"Prvok %s nie je možné použiť, pretože nemá zverejnenú vlastnosť caption",
                               {AControl->ClassName() + u"." + AControl->Name()}));
    if (fConnectedControl) {
        PropSetStr(fConnectedControl, u"Caption", String());
        fConnectedControl->RemoveFreeNotification(this);
    }
    fConnectedControl = AControl;
    if (fConnectedControl) {
        fConnectedControl->FreeNotification(this);
        PropSetStr(fConnectedControl, u"Caption", String());
    }
}

void TQxCustRollComboEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TQxCustComboEdit::Notification(AComponent, Operation);
    if (Operation == opRemove) {
        if (AComponent == fConnectedControl) fConnectedControl = nullptr;
        if (AComponent == fChangeTimer) fChangeTimer = nullptr;
        if (AComponent == fMadePopup) fMadePopup = nullptr;
        if (AComponent == fRollPopupMenu) {
            fRollPopupMenu = nullptr;
            fAgendaItem = nullptr;
        }
    }
}

bool TQxCustRollComboEdit::ReadOnly() const { return TQxCustComboEdit::ReadOnly(); }

void TQxCustRollComboEdit::SetReadOnly(bool AValue) {
    fBaseReadOnly = AValue;
    const bool isProtected = DataLinkBoundToField() &&
                             !TComponentHelper::DataProtectionAccessible(this, DataLink()->DataSet(), fTextField,
                                                                         DataLink()->Field()->FieldName());
    const bool effective = AValue || isProtected;
    TQxCustComboEdit::SetReadOnly(effective);
    if (fAgendaItem) fAgendaItem->SetEnabled(!isProtected);
}

TControl* TQxCustRollComboEdit::GetControlForSizing() {
    if (OnGetControlForSizing) {
        // the handler may free the edit (its dialog closed): then there is nothing to size
        const TSurvival self(this);
        TControl* c = OnGetControlForSizing();
        if (!self) return nullptr;
        if (c) return c;
    }
    return this;
}

// ---- button and messages

void TQxCustRollComboEdit::ButtonClick() {
    try {
        TQxCustComboEdit::ButtonClick();
        if (ReadOnly()) {
            OpenAgenda();
        } else {
            // the list's and the validation's handlers may free the edit
            const TSurvival self(this);
            const bool result = ValidateByList();
            if (self && !fInAsyncRequest) Admit(result);
        }
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        ShowMsg(u"Chyba", e.Message(), QRLMessageBox::mdExclamation, ParentForm(), false, 0);
    }
}

void TQxCustRollComboEdit::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_CUT:
    case WM_PASTE:
        fChangedByUser = true;
        break;
    case EM_REPLACESEL: {
        // the text's OnChange may free the edit
        const TSurvival self(this);
        TQxCustComboEdit::Dispatch(message);
        if (!self) return;
        if (DataLink() && DataLink()->DataSource()) DataLink()->Edit();
        fChangedByUser = true;
        return;
    }
    case EM_SETREADONLY:
        TQxCustComboEdit::Dispatch(message);
        Button()->SetEnabled(true);
        return;
    case WM_MOUSEWHEEL:
        // the display hands the wheel to the focused edit: an open suggestion list scrolls with it
        if (fMadePopup && fMadePopup->Visible()) {
            fMadePopup->List()->Perform(message.Msg, message.WParam, message.LParam);
            message.Result = 1;
            return;
        }
        break;
    case WM_CONTEXTMENU: {
        // the roll loaded here runs OnAfterLoadRoll, which may free the edit
        const TSurvival self(this);
        GetRoll();
        if (!self) {
            message.Result = 1;
            return;
        }
        // the roll's menu, when it was built, is the edit's PopupMenu: the inherited handling pops whichever
        // menu the edit has
        break;
    }
    case QM_SITEREQUEST: {
        if (fInAsyncRequest) {
            fInAsyncRequest = false;
            auto* request = reinterpret_cast<IQxSiteRequest*>(message.WParam);
            auto validate = Supports<IQxValidateRequest>(IPtr<IQxSiteRequest>(request));
            if (message.LParam != cSiteRequestAbandoned && validate && validate->GetResult()) {
                FinishValidate(vkList, validate->GetParams(), true);
                Admit(true);
            } else {
                // No choice came (the list was closed or abandoned): the text typed for the list goes, the
                // edit shows the item it stores.
                ShowStoredItem();
            }
        }
        message.Result = 0;
        return;
    }
    default:
        break;
    }
    TQxCustComboEdit::Dispatch(message);
}

// ---- typing, completion and the whisperer

bool TQxCustRollComboEdit::FindFirst(const String& AText) {
    if (!GetRoll()) return false;
    return GetMultiChoice() ? FindFirstMulti(AText) : FindFirstPart(AText);
}

bool TQxCustRollComboEdit::FindFirstPart(const String& AText) {
    IPtr<IQxRoll> roll = GetRoll();
    if (!roll) return false;
    TQxParameters params;
    FillParams(&params, String(), AText, vkFindPart);
    // the validation's handlers may free the edit: then nothing was found for it
    const TSurvival self(this);
    DoBeforeValidate(false, &params, vkFindPart);
    if (!self) return false;
    bool found;
    try {
        found = roll->FindPart(&params);
    } catch (const EDataProtection&) {
        found = false;
    }
    DoAfterValidate(found, &params, vkFindPart);
    if (!self) return false;
    if (found) {
        fTextFirst = GetStr(&params, u"_Text");
        fIDFirst = GetStr(&params, u"_ID");
    }
    return found;
}

bool TQxCustRollComboEdit::FindFirstMulti(const String& AText) {
    IPtr<IQxRoll> roll = GetRoll();
    if (!roll) return false;
    TQxRegEx regex;
    String rest = AText;
    String ids, texts;
    bool result = false;
    // the validation's handlers may free the edit: then nothing was found for it
    const TSurvival self(this);
    // each call takes one item off the front; a blank item ends the list
    for (Integer guard = 0; guard <= Integer(AText.size()); ++guard) {
        const String item = QALToken::GetTokenFromMultiChoiceText(rest, regex);
        if (IsBlank(item)) break;
        TQxParameters params;
        FillParams(&params, String(), QRLString::SysQuotedStrWhenContainsChars(item, u",'"), vkFindExact);
        DoBeforeValidate(result, &params, vkFindExact);
        if (!self) return false;
        bool found;
        try {
            found = roll->FindExact(&params);
        } catch (const EDataProtection&) {
            SetStr(&params, u"_Text", cProtected);
            found = true;
        }
        DoAfterValidate(found, &params, vkFindExact);
        if (!self) return false;
        result = found;
        if (found) {
            KB_RESTRICT_FALSE_ALARM_BEGIN
            ids += (ids.empty() ? u"" : u";") + GetStr(&params, u"_ID");
            texts += (texts.empty() ? u"" : u",") + GetStr(&params, u"_Text");
            KB_RESTRICT_FALSE_ALARM_END
        }
    }
    if (texts.size() > 1 || ids.size() > 1) {
        fTextFirst = texts;
        fIDFirst = ids;
        return true;
    }
    return result;
}

String TQxCustRollComboEdit::GetCompletionPrefix(const String& AText, Integer ACaretPos, Integer& AStart,
                                                 Integer& ALength, bool& AHandled) {
    AHandled = false;
    if (!GetMultiChoice()) {
        AStart = 1;
        ALength = Integer(AText.size());
        return AText.substr(0, size_t(std::clamp(ACaretPos, 0, Integer(AText.size()))));
    }
    String candidate;
    bool found = false;
    // The completion replaces the end of the text: typed anywhere else, it would write the suggestion over the
    // items that follow. Only the item typed at the end is completed.
    const bool atEnd = ACaretPos == Integer(AText.size());
    if (ACaretPos > 0 && atEnd) {
        if (fTempText.empty()) {
            const String head = AText.substr(0, size_t(ACaretPos - 1));
            const size_t comma = head.rfind(u',');
            fTempText = comma == String::npos ? head : head.substr(comma + 1);
        }
        const Char typed = AText[ACaretPos - 1];
        candidate = fTempText + typed;
        // the search's handlers may free the edit: then there is nothing to complete
        const TSurvival self(this);
        found = FindFirstPart(candidate);
        if (!self) return String();
        if (!found && !fTempText.empty() && fTempText.back() == u',') {
            candidate = String(1, typed);
            found = FindFirstPart(candidate);
            if (!self) return String();
        }
    }
    if (atEnd && !AText.empty() && AText.back() == u',' && !fTextFirst.empty() &&
        CompareText(fTempText, fTextFirst) == 0 && !found && !fTextChanging) {
        fTextChanging = true;
        // the text's OnChange may free the edit
        const TSurvival self(this);
        try {
            const size_t cut = std::min(AText.size(), fTempText.size() + 1);
            ChangeText(AText.substr(0, AText.size() - cut) +
                       QRLString::SysQuotedStrWhenContainsChars(fTextFirst, u",'") + u",");
            if (!self) return String();
            // the caret to the end, where End would put it (no keys are simulated: here they would reach no
            // keyboard)
            SetSelStart(Integer(Text().size()));
            SetSelLength(0);
        } catch (...) {
            if (self) fTextChanging = false;
            throw;
        }
        fTextChanging = false;
    } else if (found) {
        fTempText = candidate;
        ALength = Integer(candidate.size());
        AStart = Integer(AText.size()) - ALength + 1;
        AHandled = true;
        return candidate;
    }
    // the item was confirmed or nothing matches: the next character starts afresh
    fTempText.clear();
    fTextFirst.clear();
    AStart = 0;
    ALength = 0;
    return String();
}

void TQxCustRollComboEdit::Change() {
    if (!fDisableAdmiting) fChangeAdmited = true;
    // the OnChange may free the edit
    const TSurvival self(this);
    TQxCustComboEdit::Change();
    if (!self) return;
    if (!fDisableWhispererWindowUpdate) {
        TQCLPopupWindow* popup = GetPopup();
        if (popup && IsDroppedDown() && Enabled() && Visible() && !ReadOnly()) StartChangeTimer();
    }
}

void TQxCustRollComboEdit::KeyDown(Word& Key, TShiftState Shift) {
    const bool ctrl = Shift & (1u << ssCtrl);
    const bool plain = !(Shift & ((1u << ssCtrl) | (1u << ssShift) | (1u << ssAlt)));
    if (GetMultiChoice() && Key == VK_RIGHT && plain && SelLength() > 0) {
        const String sel = SelText();
        fTempText += sel.substr(0, 1);
        const Integer start = SelStart(), end = SelStart() + SelLength();
        Perform(EM_SETSEL, WPARAM(start + 1), LPARAM(end));
        Key = 0;
        return;
    }
    if (GetMultiChoice() && Key == VK_RIGHT && ctrl) {
        fTempText = fTextFirst;
        if (!fTempText.empty()) {
            // the text's OnChange may free the edit
            const TSurvival self(this);
            ChangeText(Text() + u",");
            if (!self) return;
            fTextFirst.clear();
            Key = 0;
            return;
        }
    }
    const Word key = Key;
    const TSurvival self(this);
    // with the list open the keys it leaves (Home, End, Left, Right, Delete) still move the caret in the edit
    TQxCustComboEdit::KeyDown(Key, Shift);
    // the key's commit may have freed the edit
    if (!self) return;
    // the menu offers Clear only on an editable edit; its shortcut typed into the edit follows the same rule,
    // so a read-only or protected value is never cleared
    if (key == VK_DELETE && ctrl && !ReadOnly()) {
        ClearClick();
        // the clear's admit may have freed the edit
        if (!self) return;
    }
    if (key == VK_BACK || key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_DELETE) fTempText.clear();
}

void TQxCustRollComboEdit::KeyPress(Char& Key) {
    // The inherited press types the key over the selection, so the suggestion must be kept before it runs: the
    // caret goes after the accepted tail, as End would put it (End also starts the item afresh), and the ","
    // is then typed there by the inherited press. Simulated keys would reach no keyboard here.
    if (GetMultiChoice() && Key == u',' && SelLength() > 0 && !fTextFirst.empty() &&
        fTextFirst.find(u',') == String::npos) {
        SetSelStart(Integer(Text().size()));
        SetSelLength(0);
        fTempText.clear();
    }
    TQxCustComboEdit::KeyPress(Key);
}

void TQxCustRollComboEdit::ShowWhisperer() {
    if (fDisableWhispererWindowUpdate) return;
    TQCLPopupWindow* popup = GetPopup();
    if (!popup || IsDroppedDown() || !Enabled() || !Visible() || ReadOnly() || !fWhisperer) return;
    ConfigWhisperer();
    StartChangeTimer();
}

void TQxCustRollComboEdit::ConfigWhisperer() {
    if (GetMultiChoice()) return;
    IPtr<IQxRoll> roll = GetRoll();
    if (!roll || !roll->HasWhisperer()) return;
    TQxParameters params;
    StringsToParams(fParameters.get(), &params);
    PrepareWhispererParams(&params, vkFindPart);
    roll->ConfigWhisperer(fTextField, &params);
}

IPtr<IQxApplicationContext> TQxCustRollComboEdit::EditAppContext() {
    IPtr<IQxApplicationContext> app;
    if (IPtr<IQxContext> context = GetContext()) app = context->GetAppContext();
    if (!app) app = GetTopAppContext();
    return app;
}

Integer TQxCustRollComboEdit::WhispererDelay() {
    if (auto client = AppContextSupports<IQxTalmyrClientACe>(EditAppContext())) return client->GetDelayToShowWhisperer();
    return 600;
}

void TQxCustRollComboEdit::StartChangeTimer() {
    if (IsBlank(Text())) {
        StopChangeTimer();
        CloseUp(false);
        return;
    }
    if (auto* popup = dynamic_cast<TQxRollComboEditPopup*>(GetPopup())) popup->StartUpdateWhisperer();
    if (!fChangeTimer) {
        fChangeTimer = new TTimer(this);
        fChangeTimer->SetEnabled(false);
        fChangeTimer->OnTimer = TNotifyEvent(this, &TQxCustRollComboEdit::ProcessChangeTimer);
    } else {
        fChangeTimer->SetEnabled(false);
    }
    fChangeTimer->SetInterval(Cardinal(std::max(WhispererDelay(), 0)));
    fChangeTimer->SetEnabled(true);
}

void TQxCustRollComboEdit::StopChangeTimer() {
    if (fChangeTimer) {
        TTimer* timer = fChangeTimer;
        fChangeTimer = nullptr;
        timer->SetEnabled(false);
        delete timer;
    }
    // stopping never makes a popup (it also runs while the edit is destroyed)
    if (fMadePopup) fMadePopup->StopUpdateWhisperer();
}

bool TQxCustRollComboEdit::IsChangePending() {
    if (fChangeTimer && fChangeTimer->Enabled()) return true;
    return TQxCustComboEdit::IsChangePending();
}

void TQxCustRollComboEdit::CloseUp(bool Accept) {
    const bool dropped = IsDroppedDown();
    const TSurvival self(this);
    TQxCustComboEdit::CloseUp(Accept);
    // the close-up's handlers may have freed the edit
    if (!self) return;
    // a list closed without a choice (Escape) stays closed: the search that the last key started would open it
    // again by itself after the pause
    if (dropped && !Accept) StopChangeTimer();
}

void TQxCustRollComboEdit::ProcessChangeTimer(TObject*) {
    if (!fProfiler)
        if (auto ace = AppContextSupports<IQxProfilerACe>(EditAppContext())) fProfiler = ace->GetCPNTProfiler();
    // the list's opening or closing may free the edit: the profiler and the name are held for the exit
    const IPtr<IQxProfiler> profiler = fProfiler;
    const String name = ClassName();
    if (profiler) profiler->EnterProc(name, u"ProcessChangeTimer", nullptr);
    try {
        StopChangeTimer();
        RefreshWhisperer();
    } catch (...) {
        if (profiler) profiler->ExitProc(name, u"ProcessChangeTimer", nullptr);
        throw;
    }
    if (profiler) profiler->ExitProc(name, u"ProcessChangeTimer", nullptr);
}

IPtr<IInterface> TQxCustRollComboEdit::CurrentDataObject() {
    TDataSource* source = DataSource();
    if (!source || !source->DataSet()) return nullptr;
    if (auto* current = dynamic_cast<IQxObjectDataSetCurrent*>(source->DataSet()))
        return IPtr<IInterface>(current->GetCurrentObject().get());
    return nullptr;
}

void TQxCustRollComboEdit::RefreshWhisperer() {
    auto* popup = dynamic_cast<TQxRollComboEditPopup*>(GetPopup());
    if (popup && popup->UpdateWhisperer(Text(), CurrentDataObject())) {
        DropDown(false);
    } else {
        // the close-up's handlers may free the edit
        const TSurvival self(this);
        if (IsDroppedDown()) CloseUp(false);
        if (self) StopChangeTimer();
    }
}

TQxRollComboEditPopup* TQxCustRollComboEdit::WhispererPopup() {
    return dynamic_cast<TQxRollComboEditPopup*>(GetPopup());
}

TQCLPopupWindow* TQxCustRollComboEdit::CreatePopup() {
    if (GetMultiChoice()) return nullptr;
    IPtr<IQxRoll> roll = GetRoll();
    if (!roll || !roll->HasWhisperer()) return nullptr;
    auto* popup = new TQxRollComboEditPopup(this);
    fMadePopup = popup;
    popup->FreeNotification(this);
    popup->SetOnGetRollEvent([this] { return GetRoll(); });
    popup->SetOnSetTextToEditEvent([this](TObject* ASender, const String& AText) { SetTextToEdit(ASender, AText); });
    return popup;
}

void TQxCustRollComboEdit::SetTextToEdit(TObject*, const String& AText) {
    // the OnChange may free the edit
    const TSurvival self(this);
    ChangeText(AText);
    if (!self) return;
    SetSelStart(Integer(Text().size()));
    SetSelLength(0);
}

void TQxCustRollComboEdit::ApplyPopupValue() {
    const bool pending = IsChangePending();
    StopChangeTimer();
    if (IsBlank(Text())) return;
    IPtr<IQxWhispererItem> item;
    if (pending) {
        IPtr<IQxRoll> roll = GetMultiChoice() ? nullptr : GetRoll();
        if (roll && roll->HasWhisperer()) {
            ConfigWhisperer();
            if (auto items = roll->GetWhispererItems(Text(), true, Supports<IQxBusinessObject>(CurrentDataObject()))) {
                items->First();
                item = items->GetItem();
            }
        }
    } else if (TQCLPopupWindow* popup = GetPopup()) {
        item = Supports<IQxWhispererItem>(popup->GetValue());
    }
    if (item && !IsEmptyOID(item->GetID())) {
        // the OnChange of the text shown may free the edit
        const TSurvival self(this);
        if (SelectByID(item->GetID(), true) && self) Admit(true);
    }
}

void TQxCustRollComboEdit::DoTextChanged() {
    StopChangeTimer();
    TQxCustComboEdit::DoTextChanged();
}

void TQxCustRollComboEdit::SetWhisperer(bool AValue) {
    if (AValue == fWhisperer) return;
    fWhisperer = AValue;
    if (AValue && IsDroppedDown()) CloseUp(false);
}

// ---- context menu and extra properties

void TQxCustRollComboEdit::CreateRollPopupMenu() {
    // a menu the host gave the edit stays its menu
    if (fRollPopupMenu || PopupMenu()) return;
    fRollPopupMenu = new TQxPopupMenu(this);
    fRollPopupMenu->FreeNotification(this);
    auto add = [this](const String& ACaption, void (TQxCustRollComboEdit::*AHandler)(TObject*)) {
        auto* item = new TMenuItem(fRollPopupMenu);
        item->SetCaption(ACaption);
        if (AHandler) item->OnClick = TNotifyEvent(this, AHandler);
        fRollPopupMenu->Items()->Add(item);
        return item;
    };
    add(u"Kopírovať do schránky", &TQxCustRollComboEdit::MenuCopyClick);
    add(u"Vybrať všetko", &TQxCustRollComboEdit::MenuSelectAllClick);
    add(u"-", nullptr);
    add(u"Nastaviť zobrazenie", &TQxCustRollComboEdit::MenuDisplaySetupClick);
    add(u"Východiskové nastavenie zobrazenia", &TQxCustRollComboEdit::MenuDefaultClick);
    fAgendaItem = add(u"Otvoriť agendu na vyhľadanie detailov", &TQxCustRollComboEdit::MenuAgendaClick);
    add(u"-", nullptr);
    TMenuItem* clear = add(u"Vyčistiť", &TQxCustRollComboEdit::MenuClearClick);
    clear->Tag = 100;
    clear->SetShortCut(ShortCut(VK_DELETE, TShiftState(1u << ssCtrl)));
    fRollPopupMenu->OnPopup = TNotifyEvent(this, &TQxCustRollComboEdit::RollMenuPopup);
    SetPopupMenu(fRollPopupMenu);
    UpdateButtonHint();
    SetReadOnly(fBaseReadOnly);
}

void TQxCustRollComboEdit::RollMenuPopup(TObject*) {
    if (!fRollPopupMenu) return;
    TMenuItem* items = fRollPopupMenu->Items();
    for (Integer i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Tag == 100) items->Items(i)->SetVisible(!ReadOnly());
}

void TQxCustRollComboEdit::MenuCopyClick(TObject*) { Clipboard()->SetAsText(Text()); }

void TQxCustRollComboEdit::MenuSelectAllClick(TObject*) {
    if (CanFocus()) SetFocus();
    SelectAll();
}

void TQxCustRollComboEdit::MenuDisplaySetupClick(TObject*) {
    // the context's handler may free the edit: then there is nothing to set up
    const TSurvival self(this);
    const IPtr<IQxContext> context = GetContext();
    if (self) ShowDisplaySetup(context, this);
}
void TQxCustRollComboEdit::MenuDefaultClick(TObject*) { RevertToDefaultExtraProperties(); }
void TQxCustRollComboEdit::MenuAgendaClick(TObject*) { OpenAgenda(); }
void TQxCustRollComboEdit::MenuClearClick(TObject*) { ClearClick(); }

void TQxCustRollComboEdit::UpdateButtonHint() {
    Button()->SetHint(Format(u"Pomocou pravého tlačidla myši môžete nastaviť vlastnosti číselníkovej položky.\r\n"
                             u"Aktuálny zadávaný údaj je %s.",
                             {fTextField}));
}

void TQxCustRollComboEdit::ClearClick() {
    fTextBeforeKeyDown.clear();
    fWasKeyDown = false;
    // the dataset's, the field's and the edit's handlers may free the edit, or its form with the dataset
    const TSurvival self(this);
    if (DataLinkBoundToField()) {
        DataLink()->Edit();
        if (self && DataLinkBoundToField()) DataLink()->Field()->SetAsString(cNullOID);
        return;
    }
    SetDataText(cNullOID);
    if (!self) return;
    Change();
    if (!self) return;
    Admit(false);
}

void TQxCustRollComboEdit::ShowDisplaySetup(const IPtr<IQxContext>& AContext, TQxCustRollComboEdit* AEdit) {
    auto factory = Supports<IQxComponentFactory>(GetTopAppContext());
    if (!factory) throw Exception(u"The display setup is not available");
    IPtr<IInterface> component;
    factory->CreateComponent(CLSID_QxRollComboEditDisplaySetup, component);
    auto setup = Supports<IQxRollComboEditDisplaySetup>(component);
    if (!setup) throw Exception(u"The display setup is not available");
    setup->Execute(AContext, AEdit);
}

void TQxCustRollComboEdit::GetExtraProperties(String& ATextField, String& AConnectedControlField, Integer& AWidth,
                                              Integer& AConnectedControlLeft, Integer& AConnectedControlWidth) {
    ATextField = fTextField;
    AConnectedControlField = fConnectedControlField;
    AWidth = AConnectedControlLeft = AConnectedControlWidth = 0;
    TControl* sizing = GetControlForSizing();
    if (!sizing) return;
    AWidth = CFxDPIScaling::Unscale(sizing->Width());
    AConnectedControlLeft = fConnectedControl ? CFxDPIScaling::Unscale(fConnectedControl->Left()) : 0;
    AConnectedControlWidth = fConnectedControl ? CFxDPIScaling::Unscale(fConnectedControl->Width()) : 0;
}

void TQxCustRollComboEdit::SetExtraProperties(const String& ATextField, const String& AConnectedControlField,
                                              Integer AWidth, Integer AConnectedControlLeft,
                                              Integer AConnectedControlWidth) {
    if (!fIsDefaultsFilled) {
        TControl* sizing = GetControlForSizing();
        if (!sizing) return;
        fDefaultTextField = fTextField;
        fDefaultConnectedControlField = fConnectedControlField;
        fDefaultWidth = sizing->Width();
        fDefaultConnectedControlLeft = fConnectedControl ? fConnectedControl->Left() : 0;
        fDefaultConnectedControlWidth = fConnectedControl ? fConnectedControl->Width() : 0;
        fIsDefaultsFilled = true;
    }
    SetTextField(ATextField);
    fConnectedControlField = AConnectedControlField;
    TControl* sizing = GetControlForSizing();
    if (!sizing) return;
    // the resize handlers the new sizes run and the OnChange of the text shown again may free the edit
    const TSurvival self(this);
    sizing->SetWidth(AWidth);
    if (!self) return;
    if (fConnectedControl) fConnectedControl->SetLeft(AConnectedControlLeft);
    if (!self) return;
    if (fConnectedControl) fConnectedControl->SetWidth(AConnectedControlWidth);
    if (!self) return;
    if (fClassID != TGUID{}) {
        const String old = fDataText;
        SetDataText(String());
        if (!self) return;
        SetDataText(old);
        if (!self) return;
    }
    SetReadOnly(fBaseReadOnly);
}

void TQxCustRollComboEdit::GetDefaultExtraProperties(String& ATextField, String& AConnectedControlField,
                                                     Integer& AWidth, Integer& AConnectedControlLeft,
                                                     Integer& AConnectedControlWidth) {
    if (!fIsDefaultsFilled) {
        GetExtraProperties(ATextField, AConnectedControlField, AWidth, AConnectedControlLeft, AConnectedControlWidth);
        return;
    }
    ATextField = fDefaultTextField;
    AConnectedControlField = fDefaultConnectedControlField;
    AWidth = CFxDPIScaling::Unscale(fDefaultWidth);
    AConnectedControlLeft = fConnectedControl ? CFxDPIScaling::Unscale(fDefaultConnectedControlLeft) : 0;
    AConnectedControlWidth = fConnectedControl ? CFxDPIScaling::Unscale(fDefaultConnectedControlWidth) : 0;
}

void TQxCustRollComboEdit::RevertToDefaultExtraProperties() {
    // the captured defaults are pixels: they go back as they were, not through a 96-DPI round trip that
    // would shrink the edit on a scaled screen
    const TSurvival self(this);
    if (fIsDefaultsFilled)
        SetExtraProperties(fDefaultTextField, fDefaultConnectedControlField, fDefaultWidth,
                           fConnectedControl ? fDefaultConnectedControlLeft : 0,
                           fConnectedControl ? fDefaultConnectedControlWidth : 0);
    if (self) fIsDefaultsFilled = false;
}

bool TQxCustRollComboEdit::IsExtraPropertiesSet() {
    String t1, c1, t2, c2;
    Integer w1, l1, cw1, w2, l2, cw2;
    // the sizing handler may free the edit
    const TSurvival self(this);
    GetExtraProperties(t1, c1, w1, l1, cw1);
    if (!self) return false;
    GetDefaultExtraProperties(t2, c2, w2, l2, cw2);
    return t1 != t2 || c1 != c2 || w1 != w2 || l1 != l2 || cw1 != cw2;
}

String TQxCustRollComboEdit::GetPackedExtraProperties() {
    String text, connected;
    Integer width, left, cwidth;
    GetExtraProperties(text, connected, width, left, cwidth);
    return text + u";" + connected + u";" + IntToStr(width) + u";" + IntToStr(left) + u";" + IntToStr(cwidth);
}

void TQxCustRollComboEdit::SetPackedExtraProperties(const String& AProperties) {
    String rest = AProperties;
    const String text = QRLString::TrapStr(rest, u';');
    const String connected = QRLString::TrapStr(rest, u';');
    auto number = [&rest](Integer ADefault) {
        const Integer v = StrToIntDef(QRLString::TrapStr(rest, u';'), 0);
        return v <= 0 ? ADefault : v;
    };
    const Integer width = number(30);
    const Integer left = number(0);
    const Integer cwidth = number(0);
    SetExtraProperties(text, connected, CFxDPIScaling::Scale(width), CFxDPIScaling::Scale(left),
                       CFxDPIScaling::Scale(cwidth));
}

namespace {

// Calls ADo for every roll combo edit in AControl (AControl itself, or its windowed children at any depth) with
// the edit's path; the call asks the edit's sizing handler, which may free the form and so ends the walk.
void WalkRollComboEdits(TControl* AControl, const String& APath,
                        const std::function<void(TQxCustRollComboEdit*, const String&)>& ADo) {
    const String path = AddControlPathDelimiter(APath) + AControl->Name();
    if (auto* edit = dynamic_cast<TQxCustRollComboEdit*>(AControl)) {
        ADo(edit, path);
        return;
    }
    auto* win = dynamic_cast<TWinControl*>(AControl);
    if (!win) return;
    const TSurvival alive(win);
    for (Integer i = 0; alive && i < win->ControlCount(); ++i)
        if (auto* child = dynamic_cast<TWinControl*>(win->Controls(i))) WalkRollComboEdits(child, path, ADo);
}

} // namespace

void SaveRollComboEditsExtraProperties(TQxParameter* AParam, TControl* AControl, const String& APath) {
    if (!AParam || !AControl) return;
    auto* list = dynamic_cast<TQxParameters*>(AParam);
    if (!list) return;
    WalkRollComboEdits(AControl, APath, [list](TQxCustRollComboEdit* AEdit, const String& APathOfEdit) {
        const TSurvival alive(AEdit);
        if (!AEdit->IsExtraPropertiesSet() || !alive) return;
        const String packed = AEdit->GetPackedExtraProperties();
        if (alive) list->GetOrCreateParam(dtString, APathOfEdit)->SetAsString(packed);
    });
}

void InitializeQxCustRollComboEdit() {
    SetRollComboEditsPropertiesProcs(&LoadRollComboEditsExtraProperties, &SaveRollComboEditsExtraProperties);
}

void FinalizeQxCustRollComboEdit() { SetRollComboEditsPropertiesProcs(nullptr, nullptr); }

void LoadRollComboEditsExtraProperties(TQxParameter* AParam, TControl* AControl, const String& APath) {
    if (!AParam || !AControl) return;
    auto* list = dynamic_cast<TQxParameters*>(AParam);
    if (!list) return;
    WalkRollComboEdits(AControl, APath, [list](TQxCustRollComboEdit* AEdit, const String& APathOfEdit) {
        if (list->IndexOfName(APathOfEdit) >= 0) AEdit->SetPackedExtraProperties(list->ParamByName(APathOfEdit)->AsString());
    });
}
