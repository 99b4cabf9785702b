/*
 * Gives datasets a close sequence that copes with handlers freeing the dataset, a load cache
 * created on demand, and field texts masked where data protection denies the field. Closing runs
 * BeforeClose, CloseAccepted, the move to the closed state, the closing of the cursor and
 * AfterClose, in that order. The masked texts share one access test and prefer the field's event
 * handler to the field's own text.
 */
#include "datasets/uCommonDataSet.h"

#include "business/iBusinessObjects.h"
#include "business/uBusinessObjectCache.h"
#include "datasets/iDatasetDataProtection.h"
#include "platform/db/DataSetClosing.h"
#include "platform/rtl/Survival.h"
#include "runtime/iQRLStrings.h"
#include "system/uError.h"

TQxCommonDataSet::TQxCommonDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TQxCommonDataSet::~TQxCommonDataSet() = default;

bool TQxCommonDataSet::GetInterface(const TGUID& iid, void** obj) {
    // IInterface is reached through several bases, so the cast names IQxInstance to pick one of
    // them; other identifiers go to the table search.
    if (iid == IInterface::IID) {
        *obj = static_cast<IInterface*>(static_cast<IQxInstance*>(this));
        return true;
    }
    return QxFindInterface<IQxDataSetToEvaluator, IQxHeldObject, IQxInstance>(this, iid, obj);
}

void TQxCommonDataSet::SetActive(bool AValue) {
    if (ComponentState().Contains(csReading)) {
        // While the component is being read from its stream, the base class deals with the value
        // and the closing steps below do not run.
        TDataSet::SetActive(AValue);
        return;
    }
    if (Active() == AValue) return;
    if (AValue) {
        // the base's opening: BeforeOpen, the cursor, AfterOpen
        TDataSet::SetActive(true);
        return;
    }
    // a pending edit is dropped with the cursor, without Cancel and its events
    const TSurvival alive(this);
    // During destruction BeforeClose, CloseAccepted and AfterClose are skipped, since handlers
    // would meet a half-destroyed dataset.
    if (!Destroying()) {
        // BeforeClose may free the dataset: nothing is closed or applied then
        DoBeforeClose();
        if (!alive) return;
        CloseAccepted();
    }
    // a source's handler may refuse hearing of it, or free the dataset
    if (!EnterClosedState(this, [this] { SetState(dsInactive); }, [this] { CloseCursor(); })) return;
    CloseCursor();
    if (!Destroying()) DoAfterClose();
}

void TQxCommonDataSet::InternalClose() {
    // Tests the field instead of calling ExternalLoadCache, which would create a cache just to
    // clear it.
    if (fLoadCache && fExternalLoadCache) fExternalLoadCache->ClearLoadedBusinessObjects();
}

IPtr<IQxBusinessObjectLoadCache> TQxCommonDataSet::ExternalLoadCache() {
    if (!fExternalLoadCache) {
        // The field is set before the hook runs, so an override of ExternalLoadCacheCreated may
        // ask for the cache without creating another.
        fExternalLoadCache = MakeIntf<IQxBusinessObjectLoadCache, TQxBusinessObjectLoadCache>();
        ExternalLoadCacheCreated();
    }
    return fExternalLoadCache;
}

void TQxCommonDataSet::Resync(TResyncMode AMode) {
    // During an edit or insert the call does nothing, so the pending record is not fetched again.
    if (State() == dsEdit || State() == dsInsert) return;
    try {
        TDataSet::Resync(AMode);
    } catch (const QxError&) {
        throw;
    } catch (const EDatabaseError&) {
        // the generic "record not found" hides why the record could not be filled
        if (!QRLString::IsBlank(fFieldValueFromBusinessObjectToDatasetLastErrorText))
            throw QxError(0, fFieldValueFromBusinessObjectToDatasetLastErrorText, esFatal);
        throw;
    }
}

TFieldToEvaluatorData TQxCommonDataSet::GetFieldToEvaluatorData(const String& AFieldName) {
    // An unknown field name gives null, for which Create returns a default record.
    return TFieldToEvaluatorData::Create(FindField(AFieldName));
}

String TQxCommonDataSet::GetFieldDisplayText(const String& AFieldName) {
    TField* f = FindField(AFieldName);
    return f ? TFieldHelper::DisplayTextProtected(f) : String();
}

void TQxCommonDataSet::Hold() {
    auto holder = std::make_unique<TQxInterfaceHolder>(IPtr<IInterface>(static_cast<IQxInstance*>(this)));
    fHolder = std::move(holder);
}

void TQxCommonDataSet::Unhold() {
    fHolder.reset();
}

// ---- protected field texts ----------------------------------------------------------------------------------

bool TFieldHelper::Accessible(TField* AField) {
    return DataProtectionAccessible(AField->DataSet(), AField->FieldName(), String());
}

String TFieldHelper::AsStringProtected(TField* AField) {
    return Accessible(AField) ? AField->AsString() : String(ProtectedText);
}

String TFieldHelper::DisplayTextProtected(TField* AField) {
    // Tested before the handler, so OnGetText is not called for a denied field. The flag true asks
    // for the display text, whereas TextProtected passes false for the editing text.
    if (!Accessible(AField)) return ProtectedText;
    String text;
    if (AField->OnGetText)
        AField->OnGetText(AField, text, true);
    else
        AField->GetText(text, true);
    return text;
}

String TFieldHelper::TextProtected(TField* AField) {
    if (!Accessible(AField)) return ProtectedText;
    String text;
    if (AField->OnGetText)
        AField->OnGetText(AField, text, false);
    else
        AField->GetText(text, false);
    return text;
}

void TFieldHelper::SetTextProtected(TField* AField, const String& AText) {
    if (!Accessible(AField)) return;
    if (AField->OnSetText)
        AField->OnSetText(AField, AText);
    else
        AField->SetText(AText);
}
