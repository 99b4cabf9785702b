/*
 * Implements grid columns that store an ID in the dataset field and show a readable text which a
 * roll object supplies for that ID. The roll is loaded on first use from a class ID and security
 * mask, and FDataText (the ID) and FText (the text) are kept in step through it. Edits run through
 * Validate, AfterValidate and StoreDataText, while a deferred answer re-enters through
 * SiteRequestMessage. Requests and answers travel in one parameter set with names such as _ID and
 * _Text. Event handlers may destroy the column midway, so TSurvival tokens are tested before
 * members are touched again.
 */
#include "grids/uQxMultiGridCodeList.h"
#include "grids/uQxMultiGridPublish.h"

#include "business/uBusinessValidations.h"
#include "composite/iCmplTalmyr.h"
#include "composite/uShowRoll.h"
#include "controls/uDataSetLinks.h"
#include "datasets/iDataSet.h"
#include "datasets/uCommonDataSet.h"
#include "datasets/uObjectDataSet.h"
#include "grids/uQxMultiGridBusiness.h"
#include "grids/uQxMultiGridEditor.h"
#include "grids/uQxMultiGridRowCache.h"
#include "persist/uParams.h"
#include "platform/db/DB.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"

namespace {

// Shown in place of the text when the roll or the dataset refuses access to the data.
const Char* const cProtected = u"*****";

void SetStr(TQxParameters* AParams, const String& AName, const String& AValue) {
    AParams->GetOrCreateParam(dtString, AName)->SetAsString(AValue);
}

String GetStr(TQxParameters* AParams, const String& AName) { return AParams->ParamAsString(AName, String()); }

} // namespace

TQxMultiGridCustomRollColumn::TQxMultiGridCustomRollColumn(TComponent* AOwner)
    : TQxMultiGridCustomColumn(AOwner), FParameters(std::make_unique<TStringList>()) {
    // Must agree with the Default(true) that PublishRollColumn declares for Complete, since a
    // value equal to the default is not written to the form file.
    FComplete = true;
    FKind = ckUser;
}

TQxMultiGridCustomRollColumn::~TQxMultiGridCustomRollColumn() {
    FRoll = nullptr;
    fExchangeWaitWinBoard.reset();
    FParameters.reset();
}

// The loaded roll belongs to one class ID and mask, so a change of either drops it and the next
// Roll() loads another. Setting the same value again keeps the loaded roll.
void TQxMultiGridCustomRollColumn::SetClassIDValue(const TGUID& AValue) {
    if (FClassID == AValue) return;
    FClassID = AValue;
    DropRoll();
}

String TQxMultiGridCustomRollColumn::ClassID() const { return QRLGuid::Pack(FClassID); }

// An empty string becomes the all-zero GUID, which this column treats as having no class, so
// Unpack is not asked to read an empty string.
void TQxMultiGridCustomRollColumn::SetClassID(const String& AValue) {
    SetClassIDValue(AValue.empty() ? TGUID{} : QRLGuid::Unpack(AValue));
}

void TQxMultiGridCustomRollColumn::SetSecurityMask(Integer AValue) {
    if (FSecurityMask == AValue) return;
    FSecurityMask = AValue;
    DropRoll();
}

void TQxMultiGridCustomRollColumn::SetParameters(TStrings* AValue) {
    if (AValue) FParameters->Assign(AValue);
}

// At design time the stored value is returned as it is, so no roll gets loaded there. At run time
// an empty setting falls back to the roll's default key, then to "Code". No member is read after
// Roll(), because loading may have destroyed the column.
String TQxMultiGridCustomRollColumn::TextField() {
    if (IsDesigning() || !FTextField.empty()) return FTextField;
    String key;
    if (auto roll = Roll()) key = roll->GetDefaultTextKey();
    return key.empty() ? String(u"Code") : key;
}

// Loads on demand and may return null. A failed load is not remembered, so the next call tries
// again.
IPtr<IQxRoll> TQxMultiGridCustomRollColumn::Roll() {
    if (!FRoll) {
        // the loaded roll's handler may free the column
        const TSurvival self(this);
        LoadRoll();
        if (!self) return nullptr;
    }
    return FRoll;
}

// Without a class, or without a context that can supply rolls, this leaves FRoll null and raises
// no event. Once a supply was attempted the event is raised even if the result is null, so a
// handler must test the roll it receives.
void TQxMultiGridCustomRollColumn::LoadRoll() {
    FRoll = nullptr;
    if (FClassID == TGUID{}) return;
    IPtr<IQxContext> context = GetContext();
    if (!context || !Supports<IQxRollSupplier>(context)) return;
    FRoll = SupplyRoll(context, FClassID, FSecurityMask);
    if (OnAfterLoadRoll) OnAfterLoadRoll(this, FRoll);
}

// Gives the handler a chance to choose the class before an ID is read or stored. The result is
// true when there is still no class afterwards, and false if the handler destroyed the column.
bool TQxMultiGridCustomRollColumn::CheckClassID() {
    // the handler may free the column
    const TSurvival self(this);
    OnCheckClassID(this);
    return self && FClassID == TGUID{};
}

IPtr<IQxContext> TQxMultiGridCustomRollColumn::GetContext() {
    return FGrid ? FGrid->GetGridContext() : IPtr<IQxContext>();
}

// The class check comes first so that the handler can switch the roll class before the new ID is
// taken over.
void TQxMultiGridCustomRollColumn::SetDataText(const String& AValue) {
    const TSurvival self(this);
    CheckClassID();
    if (!self) return;
    if (FDataText != AValue) FDataText = AValue;
}

// Builds the request from scratch: whatever AParams held is cleared, so overrides must call this
// before adding their own entries. A caller that needs another _ID or _Text than the column's
// current one sets it afterwards, as GetDisplayText and CompleteText do.
void TQxMultiGridCustomRollColumn::FillValidateParams(TQxParameters* AParams, TQxValidate) {
    AParams->Clear();
    SetStr(AParams, u"_ID", GetDataText());
    SetStr(AParams, u"_Text", FText);
    // through the reader: an object column takes the rule from its business object
    if (!GetForcedField()) AParams->GetOrCreateParam(dtBoolean, u"_ForcedField")->SetAsBoolean(false);
    // Screen rectangle of the cell editor as left, top, right, bottom. An editor at (100, 200)
    // that is 80 wide and 20 high gives 100, 200, 180, 220. Without an allocated editor window it
    // stays all zero.
    int32_t rect[4] = {0, 0, 0, 0};
    if (TQxInplaceEdit* editor = FGrid ? FGrid->InplaceEditor() : nullptr; editor && editor->HandleAllocated()) {
        const TPoint tl = editor->ClientToScreen(TPoint(0, 0));
        rect[0] = tl.X;
        rect[1] = tl.Y;
        rect[2] = tl.X + editor->Width();
        rect[3] = tl.Y + editor->Height();
    }
    AParams->GetOrCreateParam(dtBytes, u"_Rect")->SetData(rect, sizeof(rect));
    // the roll loaded for its text field tells the column's handler, which may free the column
    const TSurvival self(this);
    const String textField = TextField();
    if (!self) return;
    if (!textField.empty()) SetStr(AParams, u"_TextField", textField);
    // Each "name=value" line becomes a string parameter, split at the first equals sign:
    // "Kind=A=B" sets Kind to "A=B". Lines without a sign, or with nothing before it, are skipped.
    // Coming after the entries above, a line named _Text replaces the text set there.
    for (Integer i = 0; i < FParameters->Count(); ++i) {
        const String line = FParameters->Strings(i);
        const size_t eq = line.find(u'=');
        if (eq != String::npos && eq > 0) SetStr(AParams, line.substr(0, eq), line.substr(eq + 1));
    }
    // The column offers itself as the request object just when its grid sits on a site form;
    // SiteRequestMessage handles the answer that comes later.
    if (FGrid && FGrid->GridControl() && CFxCmplTalmyr::IsControlOnSiteForm(FGrid->GridControl()))
        AParams->GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(this);
}

// A name missing from the answer leaves the matching value unchanged, so a roll may return the ID
// alone or the text alone.
void TQxMultiGridCustomRollColumn::ApplyValidateResult(TQxParameters* AParams) {
    // the class's handler may free the column
    const TSurvival self(this);
    if (AParams->IndexOfName(u"_ID") >= 0) SetDataText(GetStr(AParams, u"_ID"));
    if (self && AParams->IndexOfName(u"_Text") >= 0) FText = GetStr(AParams, u"_Text");
}

void TQxMultiGridCustomRollColumn::DoBeforeValidate(bool AResult, TQxParameters* AParams, TQxValidate AKind) {
    if (OnBeforeValidate) OnBeforeValidate(this, AResult, AParams, AKind);
}

void TQxMultiGridCustomRollColumn::DoAfterValidate(bool AResult, TQxParameters* AParams, TQxValidate AKind) {
    if (OnAfterValidate) OnAfterValidate(this, AResult, AParams, AKind);
}

// Runs one validation of the given kind and returns whether it succeeded. With no roll it fails,
// and an invisible column passes unchecked. If the roll defers its answer, AfterValidate is not
// run here but from SiteRequestMessage, and the return value is then not the final outcome.
bool TQxMultiGridCustomRollColumn::Validate(TQxValidate AType) {
    // A second validation would overwrite fAsyncType while the pending answer still depends on it.
    if (fInAsyncRequest) throw QxError(2501, u"Validate is in async request", esSerious);
    IPtr<IQxRoll> roll = Roll();
    if (!roll) return false;
    if (!FVisible) return true;
    TQxParameters params;
    // Open just while the request is being filled, so that TQxMultiGridRollColumn lets the roll
    // initialise the parameters for a validation but not for display lookups or completion. The
    // catch below closes it again if filling throws.
    fAllowRollInitParams = true;
    try {
        FillValidateParams(&params, AType);
    } catch (...) {
        fAllowRollInitParams = false;
        throw;
    }
    fAllowRollInitParams = false;
    // the handlers may free the column: its validation ends there
    const TSurvival self(this);
    // False is passed because there is no outcome yet; the handler may still change the parameters
    // before the roll sees them.
    DoBeforeValidate(false, &params, AType);
    if (!self) return false;
    bool result = false;
    if (AType == vkList) {
        TCustomForm* parent = FGrid && FGrid->GridControl() ? FGrid->GridControl()->ParentForm() : nullptr;
        result = ShowRoll(GetContext(), parent, roll, &params, String());
        if (!self) return false;
        fInAsyncRequest = params.ParamAsBoolean(u"_AsyncRequest", false);
        // A list closed without a choice ends the user action silently through EAbort, so
        // UserAction never reaches ValidateDone. A deferred list is exempt, as its choice is still
        // to come.
        if (!fInAsyncRequest && !result) throw EAbort(String());
        fIDSelectedFromRoll = result;
    } else if (fIDSelectedFromRoll) {
        // The ID was just picked from the list, so the roll is not asked again. The parameters
        // already hold that ID and text, and AfterValidate applies them unchanged.
        result = true;
    } else {
        try {
            result = roll->DeprecatedValidate(AType, &params, TQxPrefillingMethod::pmOnlyIfOne);
        } catch (const EDataProtection&) {
            // Protected data counts as valid: the ID stays and the text is masked.
            SetStr(&params, u"_Text", cProtected);
            result = true;
        }
    }
    fInAsyncRequest = params.ParamAsBoolean(u"_AsyncRequest", false);
    fAsyncType = AType;
    if (!fInAsyncRequest) AfterValidate(AType, &params, result);
    return result;
}

// Turns an outcome into column state, then field value, then event. After a failure the request is
// rebuilt from the current ID and text and an exact search is tried once more; if that finds
// nothing, the ID becomes the roll's null ID. The event still receives the original failure even
// when the second search succeeds.
void TQxMultiGridCustomRollColumn::AfterValidate(TQxValidate AKind, TQxParameters* AParams, bool AResult) {
    // the class's handler may free the column
    const TSurvival self(this);
    if (AResult) {
        ApplyValidateResult(AParams);
    } else if (IPtr<IQxRoll> roll = Roll()) {
        FillValidateParams(AParams, vkFindExact);
        try {
            if (roll->FindExact(AParams)) ApplyValidateResult(AParams);
            else SetDataText(roll->GetNullID());
        } catch (const EDataProtection&) {
            FText = cProtected;
            SetDataText(roll->GetNullID());
            AResult = false;
        }
    }
    if (!self) return;
    // Must pass false: true would go through CorrectDataText back into Validate.
    StoreDataText(false);
    if (self) DoAfterValidate(AResult, AParams, AKind);
}

// Copies the ID to the field, after validating it again if asked. Nothing is written unless the
// dataset is being edited and the value differs, so an unchanged ID does not touch the record.
void TQxMultiGridCustomRollColumn::StoreDataText(bool ARevalidate) {
    const TSurvival self(this);
    if (ARevalidate) CorrectDataText();
    if (!self || !FColumnLink->Editing() || !Field()) return;
    if (TFieldHelper::TextProtected(Field()) != GetDataText()) TFieldHelper::SetTextProtected(Field(), GetDataText());
}

// Resolves the current text and ID through an exact validation, falling back to the roll's null
// ID. The flag stops a nested call, which could arise when a handler or a record update comes back
// here, and is cleared on exceptions too. False also means that the column is read-only or the
// call was nested.
bool TQxMultiGridCustomRollColumn::CorrectDataText() {
    if (fCorrectingDataText || ReadOnly()) return false;
    fCorrectingDataText = true;
    bool result = false;
    // the validation's handlers may free the column
    const TSurvival self(this);
    try {
        result = Validate(vkFindExact);
        if (!self) return false;
        if (!result)
            if (IPtr<IQxRoll> roll = Roll()) SetDataText(roll->GetNullID());
    } catch (...) {
        if (self) fCorrectingDataText = false;
        throw;
    }
    if (self) fCorrectingDataText = false;
    return result;
}

// Receives the deferred answer to a request begun in Validate and finishes what Validate left
// undone. Messages that arrive with no request pending are ignored.
void TQxMultiGridCustomRollColumn::SiteRequestMessage(TMessage& message) {
    if (message.Msg != QM_SITEREQUEST) return;
    message.Result = 0;
    if (!fInAsyncRequest) return;
    // Cleared before the answer is examined: an abandoned request must not block later
    // validations, and ValidateDone returns at once while the flag is set.
    fInAsyncRequest = false;
    auto* request = reinterpret_cast<IQxSiteRequest*>(message.WParam);
    auto validate = Supports<IQxValidateRequest>(IPtr<IQxSiteRequest>(request));
    // an abandoned request brings no answer, whatever it holds
    if (!validate || message.LParam == cSiteRequestAbandoned) return;
    const bool result = validate->GetResult();
    // a list closed without a choice changes nothing
    if (fAsyncType == vkList && !result) return;
    // the handlers of the choice may free the column
    const TSurvival self(this);
    AfterValidate(fAsyncType, validate->GetParams(), result);
    if (self) ValidateDone(result);
}

// Pushes the chosen value into the record. It does nothing while an answer is pending, since
// SiteRequestMessage calls it again when that answer arrives.
void TQxMultiGridCustomRollColumn::ValidateDone(bool) {
    if (fInAsyncRequest || !FColumnLink || !FColumnLink->DataSource()) return;
    // writing the record validates the text again, whose handlers may free the column
    const TSurvival self(this);
    try {
        FColumnLink->Modified();
        FColumnLink->UpdateRecord();
    } catch (...) {
        // The text is selected so that the user can retype it, and the exception still goes on to
        // the caller.
        if (TQxInplaceEdit* editor = self && FGrid ? FGrid->InplaceEditor() : nullptr) editor->SelectAll();
        throw;
    }
    // The mark that spares a second roll query covers this one write; later edits have to be
    // validated again.
    if (self) fIDSelectedFromRoll = false;
}

void TQxMultiGridCustomRollColumn::UserAction() {
    // the handler may free the column
    const TSurvival self(this);
    TQxMultiGridCustomColumn::UserAction();
    if (!self || ReadOnly()) return;
    const bool chosen = Validate(vkList);
    if (self) ValidateDone(chosen);
}

// Takes typed text and stores the ID it resolves to. If "A1" is typed and the roll answers with
// _ID 17, FText starts as "A1" and the field receives 17, not the text.
void TQxMultiGridCustomRollColumn::SetText(const String& AValue) {
    if (!LinkHasField()) return;
    FText = AValue;
    // the validation's handlers may free the column
    const TSurvival self(this);
    CorrectDataText();
    if (self && FColumnLink->Editing()) TFieldHelper::SetTextProtected(Field(), GetDataText());
}

String TQxMultiGridCustomRollColumn::GetText() {
    MeasureText(FText);
    return FText;
}

void TQxMultiGridCustomRollColumn::UpdateData() { StoreDataText(true); }

// Reloads ID and text from the current record. Without a field the text is emptied and the ID
// becomes the roll's null ID.
void TQxMultiGridCustomRollColumn::RefreshColumnText() {
    // OnRefreshColumnText may free the column
    const TSurvival self(this);
    TQxMultiGridCustomColumn::RefreshColumnText();
    if (!self) return;
    if (TField* field = Field()) {
        SetDataText(TFieldHelper::TextProtected(field));
        if (!self) return;
        // Tested first because LookUpText throws when there is no roll; here the previous text is
        // simply kept.
        if (Roll()) LoadTextFromRoll();
    } else {
        FText.clear();
        if (IPtr<IQxRoll> roll = Roll()) SetDataText(roll->GetNullID());
    }
}

// Asks the roll for the text belonging to the _ID in AParams. Protected data yields the mask,
// while other errors reach the caller.
String TQxMultiGridCustomRollColumn::LookUpText(TQxParameters* AParams) {
    // the loaded roll's handler may free the column: the lookup then fails as one without a roll, naming nothing
    const TSurvival self(this);
    IPtr<IQxRoll> roll = Roll();
    // a cell whose roll cannot be found shows why: the column's name
    if (!roll) throw Exception(self ? Name() : String());
    // a lookup in a modal context shows no wait window of its own
    IPtr<IQxContext> context = GetContext();
    if (context) {
        if (!fExchangeWaitWinBoard) fExchangeWaitWinBoard = std::make_unique<TQxExchangeWaitWinBoard>();
        fExchangeWaitWinBoard->Init(context, TQxExchangeWaitWinBoard::fmsModal);
        // The replaced board must be put back on both ways out, so RestoreBoard is called after a
        // normal lookup and before an exception is passed on.
        fExchangeWaitWinBoard->OverrideWithNullBoard();
    }
    try {
        roll->LookUp(AParams);
    } catch (const EDataProtection&) {
        SetStr(AParams, u"_Text", cProtected);
    } catch (...) {
        if (context) fExchangeWaitWinBoard->RestoreBoard();
        throw;
    }
    if (context) fExchangeWaitWinBoard->RestoreBoard();
    return GetStr(AParams, u"_Text");
}

void TQxMultiGridCustomRollColumn::LoadTextFromRoll() {
    // the class's handler may free the column
    const TSurvival self(this);
    CheckClassID();
    if (!self) return;
    // Emptied before the request is filled, so that _Text does not carry the previous record's
    // text into the lookup.
    FText.clear();
    TQxParameters params;
    FillValidateParams(&params, vkLookUp);
    SetStr(&params, u"_TextField", TextField());
    FText = LookUpText(&params);
}

// Works out the cell text from the field itself and leaves FText and FDataText alone. It therefore
// does not disturb an edit in progress.
String TQxMultiGridCustomRollColumn::GetDisplayText() {
    if (IsDesigning()) return TQxMultiGridCustomColumn::GetText();
    // the class's handler may free the column
    const TSurvival self(this);
    CheckClassID();
    if (!self) return String();
    TField* field = Field();
    if (!field) return String();
    const String id = field->AsString();
    // A blank or empty object ID has no text, so the roll is not queried and no missing-roll
    // exception can arise for such cells.
    if (id == cEmptyOID || Trim(id).empty()) return String();
    TQxParameters params;
    FillValidateParams(&params, vkLookUp);
    if (!self) return String();
    // Replaces the column's own ID, which may belong to another record or to an unsaved edit, with
    // the ID in the field.
    SetStr(&params, u"_ID", id);
    const String textField = TextField();
    SetStr(&params, u"_TextField", textField);
    String text;
    // Access is checked before the lookup, so a protected cell shows the mask without a query to
    // the roll.
    if (!DataProtectionAccessible(LinkDataSet(), textField, field->FieldName())) text = cProtected;
    else text = LookUpText(&params);
    if (fCallGetTextEvent) OnGetTextEvent(this, text);
    return text;
}

// Completes a partly typed text through the roll's partial search. AText and the ID change just on
// a match; otherwise the typed text is left as it was. Protected data counts as no match, and the
// after-event is told of the miss as well.
bool TQxMultiGridCustomRollColumn::CompleteText(String& AText) {
    IPtr<IQxRoll> roll = Roll();
    if (!roll) return false;
    TQxParameters params;
    FillValidateParams(&params, vkFindPart);
    SetStr(&params, u"_Text", AText);
    // the handlers may free the column: a completion that went with it finds nothing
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
        AText = GetStr(&params, u"_Text");
        SetDataText(GetStr(&params, u"_ID"));
    }
    return found;
}

// Asks the business object about the path to the displayed text: field "Customer" with text field
// "Name" is checked as "Customer.Name". The answer replaces FReadOnly, so a value set earlier does
// not last once an object supports this check.
bool TQxMultiGridCustomRollColumn::CheckObjectReadOnly(const IPtr<IQxBusinessObject>& AObject) {
    if (!AObject || !FColumnLink || !Field()) return false;
    if (auto check = Supports<IQxFieldPathAccessCheck>(AObject))
        FReadOnly = !check->CanAccessFieldPath(FFieldName + u"." + TextField());
    return ReadOnly();
}

void TQxMultiGridCustomRollColumn::AfterSetInplaceEdit(TQxInplaceEdit* AEditor) {
    // the editor shows the field's text, whose handlers may free the column, or the grid with the editor
    const TSurvival self(this), editor(AEditor);
    TQxMultiGridCustomColumn::AfterSetInplaceEdit(AEditor);
    if (!AEditor || !self || !editor) return;
    AEditor->SetButtonImages(2, 0, 4, 4);
    AEditor->ResetColors(false);
}

// ---- TQxMultiGridRollColumn

namespace {
// Shared by both column types so that their common properties stay alike. The object column passes
// false, as it takes class, mask and forced rule from its business object and must not have them
// stored in the form.
template <class C> void PublishRollColumn(TPublisher<C>& p, bool AWithClassID) {
    p.Property(u"Caption", &C::StoredCaption, &C::SetCaption);
    PublishColumnPlacement(p, 100);
    p.Property(u"FieldName", &C::FieldName, &C::SetFieldName);
    p.Property(u"ReadOnly", &C::StoredReadOnly, &C::SetReadOnly).Default(false);
    p.Property(u"Visible", &C::Visible, &C::SetVisible).Default(true);
    p.Property(u"PickList", &C::PickList, &C::SetPickList);
    // a code-list column completes from its roll unless told otherwise: False must reach the form file
    p.Property(u"Complete", &C::Complete, &C::SetComplete).Default(true);
    p.Property(u"DropDownRows", &C::DropDownRows, &C::SetDropDownRows).Default(7);
    PublishColumnEvents(p, true);
    p.Property(u"Parameters", &C::Parameters, &C::SetParameters);
    p.Property(u"TextField", &C::StoredTextField, &C::SetTextField);
    p.Property(u"OnAfterLoadRoll", &C::OnAfterLoadRoll, &C::OnAfterLoadRoll);
    p.Property(u"OnBeforeValidate", &C::OnBeforeValidate, &C::OnBeforeValidate);
    p.Property(u"OnAfterValidate", &C::OnAfterValidate, &C::OnAfterValidate);
    p.Property(u"OnCheckClassID", &C::OnCheckClassID, &C::OnCheckClassID);
    p.Property(u"CallGetTextEvent", &C::CallGetTextEvent, &C::SetCallGetTextEvent).Default(false);
    if (AWithClassID) {
        p.Property(u"ClassID", &C::ClassID, &C::SetClassID);
        p.Property(u"ForcedField", &C::StoredForcedField, &C::SetForcedField).Default(false);
        p.Property(u"SecurityMask", &C::SecurityMask, &C::SetSecurityMask).Default(0);
    }
}
} // namespace

const TPublishedInfo* TQxMultiGridRollColumn::QxPublishedInfo() {
    return QxPublish<TQxMultiGridRollColumn>(
        [](TPublisher<TQxMultiGridRollColumn>& p) { PublishRollColumn(p, true); });
}

// The inherited call clears the parameters, so the roll may add its own entries only after it.
void TQxMultiGridRollColumn::FillValidateParams(TQxParameters* AParams, TQxValidate AKind) {
    const TSurvival self(this);
    TQxMultiGridCustomRollColumn::FillValidateParams(AParams, AKind);
    if (self && fAllowRollInitParams)
        if (auto roll = Roll()) roll->InitParams(AParams);
}

// ---- TQxMultiGridObjectRollColumn

const TPublishedInfo* TQxMultiGridObjectRollColumn::QxPublishedInfo() {
    return QxPublish<TQxMultiGridObjectRollColumn>(
        [](TPublisher<TQxMultiGridObjectRollColumn>& p) { PublishRollColumn(p, false); });
}

// Finds the roll by way of the business class, so no current record is needed: the dataset gives
// the class, the class gives the holder of the field path, and the holder gives roll class and
// mask. If a step fails, both are reset to empty, which drops a roll loaded for an earlier field
// or grid.
void TQxMultiGridObjectRollColumn::ResolveClassID() {
    TGUID classID{};
    Integer mask = 0;
    auto* ds = dynamic_cast<TQxCustomObjectDataSet*>(LinkDataSet());
    if (ds && !FFieldName.empty()) {
        IPtr<IQxObjectSpace> space = ds->ObjectSpace();
        const TGUID clsid = ds->GetBusinessObjectCLSID();
        if (space && clsid != TGUID{})
            if (auto access = Supports<IQxBusinessFieldAccess>(space->GetBusinessClass(clsid)))
                if (auto holder = Supports<IQxBusinessFieldAccess>(access->GetFieldHolder(FFieldName))) {
                    const Integer code = holder->GetFieldCodeByName(FFieldName);
                    TGUID found{};
                    Integer foundMask = 0;
                    if (holder->GetFieldRollInfo(code, found, foundMask)) {
                        classID = found;
                        mask = foundMask;
                    }
                }
    }
    SetClassIDValue(classID);
    SetSecurityMask(mask);
}

// Resolves just while the class is empty, so a class set by an OnCheckClassID handler is not
// overwritten on each check. The handler still runs afterwards and may replace the resolved class.
bool TQxMultiGridObjectRollColumn::CheckClassID() {
    if (FClassID == TGUID{}) ResolveClassID();
    return TQxMultiGridCustomRollColumn::CheckClassID();
}

void TQxMultiGridObjectRollColumn::SetFieldName(const String& AValue) {
    TQxMultiGridCustomRollColumn::SetFieldName(AValue);
    if (!IsDesigning()) ResolveClassID();
}

void TQxMultiGridObjectRollColumn::Loaded() {
    TQxMultiGridCustomRollColumn::Loaded();
    if (!IsDesigning()) ResolveClassID();
}

void TQxMultiGridObjectRollColumn::GridChanged() {
    TQxMultiGridCustomRollColumn::GridChanged();
    // While the form is loading, field name and dataset may not be set yet; Loaded resolves the
    // class afterwards.
    if (!IsDesigning() && !IsLoading()) ResolveClassID();
}

// Finds the object that owns the field for the current record, following the path in FFieldName,
// and returns the field's code there. With no current object the result is null and the code 0.
IPtr<IInterface> TQxMultiGridObjectRollColumn::FieldHolder(Integer& ACode) {
    ACode = 0;
    auto* current = dynamic_cast<IQxObjectDataSetCurrent*>(LinkDataSet());
    IPtr<IQxBusinessObject> object = current ? current->GetCurrentObject() : nullptr;
    auto access = Supports<IQxBusinessFieldAccess>(object);
    if (!access) return nullptr;
    IPtr<IInterface> holder = access->GetFieldHolder(FFieldName);
    if (auto holderAccess = Supports<IQxBusinessFieldAccess>(holder)) ACode = holderAccess->GetFieldCodeByName(FFieldName);
    return holder;
}

// The rule can differ from record to record, so it is asked of the current object each time.
// Without a holder the field is not forced.
bool TQxMultiGridObjectRollColumn::GetForcedField() {
    Integer code = 0;
    auto holder = Supports<IQxBusinessFieldAccess>(FieldHolder(code));
    return holder && holder->IsFieldForced(code);
}

// Adds the business object's parameters to the common ones, which must be filled first because
// that step clears the set. Unlike TQxMultiGridRollColumn it ignores fAllowRollInitParams, so
// display lookups and completion get these parameters too.
void TQxMultiGridObjectRollColumn::FillValidateParams(TQxParameters* AParams, TQxValidate AKind) {
    const TSurvival self(this);
    TQxMultiGridCustomRollColumn::FillValidateParams(AParams, AKind);
    if (!self) return;
    Integer code = 0;
    auto holder = Supports<IQxBusinessFieldAccess>(FieldHolder(code));
    if (!holder) return;
    TQxBOFieldRollParams rollParams = QxBOFieldRollParams::New();
    rollParams.SetForeignInternalParams(AParams);
    if (holder->PrepareFieldRollParams(code, rollParams))
        if (auto roll = Roll()) roll->InitParams(rollParams.Params());
    // Runs even when PrepareFieldRollParams declined, and comes last so that the business object
    // can adjust what the roll has set.
    holder->CompleteFieldRollParams(code, AKind, AParams);
}

// The event handler runs first and may still alter the parameters; then the business object learns
// the outcome. It is told of failures as well, including partial searches from CompleteText that
// found nothing.
void TQxMultiGridObjectRollColumn::DoAfterValidate(bool AResult, TQxParameters* AParams, TQxValidate AKind) {
    // the handler may free the column
    const TSurvival self(this);
    TQxMultiGridCustomRollColumn::DoAfterValidate(AResult, AParams, AKind);
    if (!self) return;
    Integer code = 0;
    auto holder = Supports<IQxBusinessFieldAccess>(FieldHolder(code));
    if (!holder) return;
    TQxBOFieldRollParams rollParams = QxBOFieldRollParams::New(AParams);
    holder->FieldValidated(code, AKind, rollParams, AResult);
}
