/*
 * Implements dataset items that stand for business objects: an operation gets the moniker, takes
 * the object from it and hands the work over. TQxMonikerData holds the shared logic and leaves it
 * to its descendants to say where the moniker comes from. A package item looks it up by cookie in
 * the package behind its collection, while a standalone item keeps one itself. After values are
 * written, refreshed or saved, DataChanged runs so that the collection hears of changed keys.
 */
#include "datasets/uMonikerData.h"

#include "business/iBusinessClassDynamicSQL.h"
#include "business/uBusinessObjectCache.h"
#include "datasets/uCommonDataSet.h"
#include "datasets/uDataPkg.h"
#include "persist/uParams.h"
#include "runtime/Rc.h"
#include "runtime/iDisposable.h"
#include "runtime/uCoreFunc.h"
#include "system/uError.h"

namespace {

// Runs AProc inside the item's profiler area of that name.
template <class F> void InProfilerArea(TQxDataItem* AItem, const String& AName, F&& AProc) {
    AItem->ProfilerEnter(AName);
    try {
        AProc();
    } catch (...) {
        // The area is left on the failing path too, so that enter and exit stay paired when AProc
        // throws.
        AItem->ProfilerExit(AName);
        throw;
    }
    AItem->ProfilerExit(AName);
}

void ClearAll(TQxParameters* AParams) {
    for (Integer i = 0; i < AParams->Count(); ++i) AParams->GetParam(i)->ClearData();
}

// An object without persistent class information raises an error, but the result itself can be
// null when the information's space does not support IQxObjectSpace. Callers have to expect that,
// as Validate does.
IPtr<IQxObjectSpace> ObjectSpaceOf(const IPtr<IQxBusinessObject>& AObject, TGUID* APersistClsid = nullptr) {
    IPtr<IQxPersistClassInfo> info = Supports<IQxPersistClassInfo>(AObject);
    if (!info) throw EIntfCastError(u"Interface not supported");
    if (APersistClsid) *APersistClsid = info->GetPersistClsid();
    return Supports<IQxObjectSpace>(info->GetObjectSpaceIntf());
}

} // namespace

// ---- TQxMonikerData ----------------------------------------------------------------------------------------------

IPtr<IQxBusinessObject> TQxMonikerData::BusinessObject() { return GetMoniker()->GetBusinessObject(); }

void TQxMonikerData::GetFieldValues(TQxParameters* AParams) {
    InProfilerArea(this, u"GetFieldValues", [&] {
        // an object that cannot be shown shows empty fields; an object that cannot be read is an error
        // the caller sees, never a silent row of blanks
        const IPtr<IQxBusinessObject> object = BusinessObject();
        if (object->GetState() & QxState(osInvalid)) {
            ClearAll(AParams);
            return;
        }
        IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(object);
        if (!data) throw EIntfCastError(u"Interface not supported");
        IPtr<IRc<TQxParameters>> enabled;
        // When protection applies and a list is handed over, values are read through that list and
        // then merged back into AParams with dpfmClear. Otherwise AParams is read directly. The
        // second test guards the use of enabled below.
        if (data->ExcludeDisabledFields(AParams, enabled, false, false) && enabled) {
            data->GetFieldValues(enabled->Get(), false);
            data->FillValuesFromEnabledFields(AParams, enabled->Get(), dpfmClear);
        } else {
            data->GetFieldValues(AParams, false);
        }
    });
}

void TQxMonikerData::SetFieldValues(TQxParameters* AParams) {
    InProfilerArea(this, u"SetFieldValues", [&] {
        IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(BusinessObject());
        if (!data) throw EIntfCastError(u"Interface not supported");
        IPtr<IRc<TQxParameters>> enabled;
        // Same split as for reading, but with the third argument true, and merged back with
        // dpfmIgnore instead of dpfmClear.
        if (data->ExcludeDisabledFields(AParams, enabled, true, false) && enabled) {
            data->SetFieldValues(enabled->Get());
            data->FillValuesFromEnabledFields(AParams, enabled->Get(), dpfmIgnore);
        } else {
            data->SetFieldValues(AParams);
        }
    });
    // Reached only when the write succeeded; an exception from the object skips the key update.
    DataChanged();
}

void TQxMonikerData::Refresh() {
    // an object that was never loaded is not loaded for a refresh
    if (!HasMoniker()) return;
    const IPtr<IQxBusinessMoniker> moniker = GetMoniker();
    // The moniker is asked for its state before GetBusinessObject is called, because that call
    // would load the object. Objects in the state osNew are passed over as well.
    if (!moniker->IsLoaded() || (moniker->GetState() & QxState(osNew))) return;
    moniker->GetBusinessObject()->Refresh();
    DataChanged();
}

void TQxMonikerData::Save() {
    BusinessObject()->Save();
    DataChanged();
}

void TQxMonikerData::Delete() { BusinessObject()->Delete(); }

String TQxMonikerData::GetErrorMsg(String& ErrorFld) { return BusinessObject()->GetErrorMsg(ErrorFld); }

// Returns the name of the field in error, empty when the object is valid. ACanSave reflects the
// hard validation alone: if Validate passes and SoftValidate fails, ACanSave stays true while Msg
// and the field are filled, so the caller can tell a warning from a refusal.
String TQxMonikerData::Validate(String& Msg, bool& ACanSave) {
    Msg.clear();
    String field;
    const IPtr<IQxBusinessObject> object = BusinessObject();
    const IPtr<IQxObjectSpace> space = ObjectSpaceOf(object);
    // A transaction already running on the space belongs to the caller and is neither committed
    // nor rolled back here.
    const bool ownTransaction = space && !space->GetInTransaction();
    if (ownTransaction) space->StartTransaction(taReadCommited);
    try {
        object->Invalidate();
        ACanSave = object->Validate();
        const bool valid = ACanSave && object->SoftValidate();
        if (!valid) Msg = GetErrorMsg(field);
    } catch (...) {
        if (ownTransaction) space->RollBack();
        throw;
    }
    // A failed validation is a normal result, not an exception, so the transaction is committed in
    // that case too. Commit stands outside the try block, so its own failure does not lead to
    // RollBack.
    if (ownTransaction) space->Commit();
    return field;
}

bool TQxMonikerData::ValidateDelete(String& Msg, bool& ACanDelete) {
    Msg.clear();
    const IPtr<IQxBusinessObject> object = BusinessObject();
    // Errors kept from an earlier validation are cleared first, so that they do not turn up in the
    // message for this delete.
    object->ClearValidateErrors();
    ACanDelete = object->CanDelete();
    // SoftDelete is asked only after CanDelete agreed. As in Validate, ACanDelete can be true
    // while the result is false and Msg is filled.
    const bool result = ACanDelete && object->SoftDelete();
    if (!result) {
        String field;
        Msg = GetErrorMsg(field);
    }
    return result;
}

String TQxMonikerData::GetDisplayName() { return GetMoniker()->GetDisplayName(); }

bool TQxMonikerData::NeedRefreshBeforeEdit() {
    const IPtr<IQxBusinessObject> object = BusinessObject();
    TGUID persistClsid;
    const IPtr<IQxObjectSpace> space = ObjectSpaceOf(object, &persistClsid);
    Integer stored = 0;
    // Without a stored version to compare with, the item is not reported as outdated. Otherwise
    // any difference counts, not just a higher number: version 5 in the object gives true against
    // a stored 4 or 6 and false against 5.
    if (!CFxDynammicSqlClass::GetObjectVersion(space, persistClsid, GetMonikerOID(), stored)) return false;
    return object->GetVersion() != stored;
}

// ---- TQxMonikerPackageData --------------------------------------------------------------------------------------

TQxMonikerPackage* TQxMonikerPackageData::Package() const {
    return Collection() ? dynamic_cast<TQxMonikerPackage*>(Collection()->GetDataPointer()) : nullptr;
}

// The strict counterpart of Package: it throws where Package answers null. The GetAdditionalKey
// methods test Package first and so give an empty key instead of an error.
TQxMonikerPackage& TQxMonikerPackageData::Pkg() const {
    TQxMonikerPackage* package = Package();
    if (!package) throw QxError(QxDataPkgErrors::InvalidCookie, u"DataPackageInvalidCookie", esFatal);
    return *package;
}

void TQxMonikerPackageData::SetCookie(Integer AValue) {
    if (AValue == fCookie) return;
    fCookie = AValue;
    // Sent after the assignment, so that a collection asking for the key now gets that of the new
    // entry.
    NotifyCollection(deChangeKey);
}

String TQxMonikerPackageData::GetKey() {
    if (!Collection()) return String();
    // Order 0 or lower means ordering by ID; a higher order is one above the key's index, so order
    // 1 reads key 0 and order 3 reads key 2.
    if (Collection()->GetOrder() <= 0) return Pkg().GetOID(fCookie);
    return Pkg().GetKey(fCookie, Collection()->GetOrder() - 1);
}

String TQxMonikerPackageData::GetGroupKey() {
    if (!Collection() || !Collection()->GetGrouped()) return String();
    try {
        return Pkg().GetKeyByName(Collection()->GetGroupKeyName(), fCookie);
    } catch (const Exception&) {
        // A group key that cannot be read puts the item under the empty group instead of failing
        // the whole grouping.
        return String();
    }
}

void TQxMonikerPackageData::Save() {
    TQxMonikerData::Save();
    // an object that got its ID on its first save is registered under it
    Pkg().SetOID(fCookie, GetMoniker()->GetOID());
}

String TQxMonikerPackageData::GetAdditionalKey(Integer AIndex) {
    return Package() ? Pkg().GetKey(fCookie, AIndex) : String();
}

String TQxMonikerPackageData::GetAdditionalKeyByName(const String& AName) {
    return Package() ? Pkg().GetKeyByName(AName, fCookie) : String();
}

String TQxMonikerPackageData::GetAdditionalKeyByExpression(const String& AExpression) {
    return Package() ? Pkg().GetKeyByExpression(AExpression, fCookie) : String();
}

IPtr<IQxBusinessMoniker> TQxMonikerPackageData::GetMoniker() {
    IPtr<IQxBusinessMoniker> moniker = Pkg().GetMoniker(fCookie);
    if (!fAlreadyCalledConnectToExternalLoadCache) {
        // Set before the attempt, so a connection that throws is not tried again on the next call.
        fAlreadyCalledConnectToExternalLoadCache = true;
        ConnectToExternalLoadCache(moniker);
    }
    return moniker;
}

void TQxMonikerPackageData::ConnectToExternalLoadCache(const IPtr<IQxBusinessMoniker>& AMoniker) {
    IPtr<IQxExternalLoadCache> external = Supports<IQxExternalLoadCache>(AMoniker);
    // A cache the moniker already has is kept; monikers without the interface go without one.
    if (!external || external->GetExternalLoadCache()) return;
    auto* dataset = Collection() ? dynamic_cast<TQxCommonDataSet*>(Collection()->GetDataset()) : nullptr;
    if (dataset && dataset->GetLoadCache()) external->SetExternalLoadCache(dataset->ExternalLoadCache());
}

// Answers empty without a collection, where Pkg would throw.
String TQxMonikerPackageData::GetMonikerOID() { return Collection() ? Pkg().GetOID(fCookie) : String(); }

bool TQxMonikerPackageData::HasMoniker() { return Collection() && Pkg().HasMoniker(fCookie); }

void TQxMonikerPackageData::DataChanged() {
    // The keys are taken before PopulateKeys rebuilds them, since the old values cannot be asked
    // for afterwards. At most one notice is sent: if both the key and the group key changed, the
    // collection is told of the key alone.
    const String key = GetKey(), groupKey = GetGroupKey();
    Pkg().PopulateKeys(fCookie, false);
    if (GetKey() != key) NotifyCollection(deChangeKey);
    else if (GetGroupKey() != groupKey) NotifyCollection(deChangeGroupKey);
}

// ---- TQxMonikerStandaloneData -----------------------------------------------------------------------------------

TQxMonikerStandaloneData::TQxMonikerStandaloneData(const IPtr<IQxBusinessMoniker>& AMoniker) { SetMoniker(AMoniker); }

IPtr<IQxBusinessMonikerKeys> TQxMonikerStandaloneData::Keys() {
    IPtr<IQxBusinessMonikerKeys> keys = Supports<IQxBusinessMonikerKeys>(fMoniker);
    // A moniker without the key interface is an error here, whereas GetAdditionalKeyByExpression
    // looks the interface up itself and answers empty.
    if (!keys) throw EIntfCastError(u"Interface not supported");
    return keys;
}

String TQxMonikerStandaloneData::GetKey() {
    if (!Collection()) return String();
    if (Collection()->GetOrder() <= 0) return GetMonikerOID();
    return GetAdditionalKey(Collection()->GetOrder() - 1);
}

String TQxMonikerStandaloneData::GetGroupKey() {
    if (!Collection() || !Collection()->GetGrouped()) return String();
    return GetAdditionalKeyByName(Collection()->GetGroupKeyName());
}

String TQxMonikerStandaloneData::GetAdditionalKey(Integer AIndex) { return Keys()->GetKey(AIndex); }

String TQxMonikerStandaloneData::GetAdditionalKeyByName(const String& AName) {
    const IPtr<IQxBusinessMonikerKeys> keys = Keys();
    const IPtr<IQxKeysDefinition> definition = keys->GetKeysDefinition();
    // a name the definition does not hold has no value
    const Integer at = definition ? definition->GetKeyDescriptions()->IndexOfName(AName) : -1;
    return at < 0 ? String() : keys->GetKey(at);
}

String TQxMonikerStandaloneData::GetAdditionalKeyByExpression(const String& AExpression) {
    const IPtr<IQxBusinessMonikerKeys> keys = Supports<IQxBusinessMonikerKeys>(fMoniker);
    if (!keys) return String();
    const IPtr<IQxKeysDefinition> definition = keys->GetKeysDefinition();
    if (!definition) return String();
    TQxKeyDescriptions* descs = definition->GetKeyDescriptions();
    // The first description with a matching expression decides; its index is also the index of the
    // key value.
    for (Integer i = 0; i < descs->GetCount(); ++i)
        if (CFxString::AnsiSame(descs->GetItem(i).fExpression, AExpression)) return keys->GetKey(i);
    return String();
}

String TQxMonikerStandaloneData::GetMonikerOID() { return fMoniker ? fMoniker->GetOID() : String(); }

void TQxMonikerStandaloneData::DataChanged() {
    // The old keys are not known here, so both notices go out without a comparison.
    NotifyCollection(deChangeKey);
    NotifyCollection(deChangeGroupKey);
}

void TQxMonikerStandaloneData::SetMoniker(const IPtr<IQxBusinessMoniker>& Value) {
    // Compared by pointer. A new item starts with a null moniker, so constructing one with null
    // sends no notice.
    if (fMoniker.get() == Value.get()) return;
    fMoniker = Value;
    DataChanged(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall): nothing derives from it
}
