/*
 * Connects the record engine of a dataset to business objects. Values are read from the object
 * through Row() into a record buffer; a changed field goes the other way, after which the object
 * is read again, since setting one value may alter others. The object of a record being inserted
 * is held in fNewObject until the post or cancel, while other records get theirs from the moniker
 * of a collection item. Event handlers may free the dataset, so methods that call them often keep
 * a TSurvival and touch no member once it reports the dataset gone.
 */
#include "datasets/uObjectDataSet.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "backend/iReposStorage.h"
#include "business/uBusObjExt.h"
#include "business/uBusObjFieldInfo.h"
#include "business/uBusinessDescriptions.h"
#include "business/uBusinessStructure.h"
#include "datasets/uMonikerData.h"
#include "frame/iTalmyr.h"
#include "persist/iKeysDefinitionFactory.h"
#include "persist/uParams.h"
#include "system/uQRLMemoryStream.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uQRLStringList.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uCoreUtils.h"
#include "platform/rtl/TypInfo.h"
#include "scripting/uSysEventHook.h"
#include "platform/vcl/Controls.h"
#include "system/iAppContext.h"
#include "system/iQALCrypt.h"
#include "system/iQRLProperties.h"
#include "system/uError.h"

namespace {

// Ends an operation by the silent exception, used after the user was told or when the dataset no
// longer exists.
[[noreturn]] void Abort() {
    throw EAbort(DBConsts::SOperationAborted);
}

const Char* const kRecordNotFound =
    u"Záznam nenájdený. Je možné, že ho zmazal iný užívateľ.\r\nOdporúčame občerstviť agendu.";
const Char* const kNotStored = u"Záznam nie je možné uložiť.";
const Char* const kRecovered =
    u"\r\nPrípadné vami vykonané zmeny nebolo možné uložiť. Záznam bol znovu načítaný (obnovený podľa aktuálneho "
    u"stavu v databáze), teda vami vykonané zmeny boli zabudnuté. Teraz môžete v editácii pokračovať, požadované "
    u"zmeny zadať znovu a pokúsiť sa záznam opäť uložiť alebo celú editáciu zrušiť.";
const Char* const kNotRefreshed =
    u"Dáta nebolo možné občerstviť. Záznam bol pravdepodobne zmazaný iným užívateľom. Odporúčame vám ukončiť "
    u"editáciu a občerstviť agendu.\r\n%s";
// The numbers choose the arguments by position: 0 is the field name, 1 the display name of the
// object's type and 2 its OID, as CheckProtection passes them.
const Char* const kProtectedValue = u"Nemáte oprávnenie k hodnote chránenej položky \"%0:s\" z triedy \"%1:s\" záznamu \"%2:s\"!";

// Without the controls layer's setter a control's published ReadOnly property is set.
void PublishedReadOnly(TControl* AControl, bool AReadOnly) {
    if (QRLProperty::HasProperty(AControl, u"ReadOnly")) QRLProperty::SetBooleanProp(AControl, u"ReadOnly", AReadOnly);
}

std::vector<TControl*> WindowedChildren(TControl* AControl) {
    std::vector<TControl*> result;
    if (auto* win = dynamic_cast<TWinControl*>(AControl))
        for (Integer i = 0; i < win->ControlCount(); ++i) result.push_back(win->Controls(i));
    return result;
}

bool PublishedDataField(TControl* AControl, String& ADataField) {
    if (!QRLProperty::HasProperty(AControl, u"DataField")) return false;
    ADataField = QRLProperty::GetStrProp(AControl, u"DataField");
    return true;
}

// These three hooks are shared by all object datasets of the program. The setters below put the
// default back when given null, so a caller can undo its own hook that way.
TQxControlReadOnlySetter gReadOnlySetter = &PublishedReadOnly;
TQxControlChildren gChildren = &WindowedChildren;
TQxControlDataField gDataField = &PublishedDataField;

// The four classes whose links decide the protection of the linking object.
const TGUID kProtectionLinkClasses[] = {
    QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}"), QxGuid("{6817F487-E1E5-40CA-9724-8F7C5944F2F1}"),
    QxGuid("{5B0190E2-BCCA-11D1-950D-0000E8D78F59}"), QxGuid("{C78C0122-2625-4298-94C3-E789E6116CFC}")};

// Also accepts a null component, for which the cast gives null; ComponentContext relies on that
// for a missing owner or dataset.
IPtr<IQxContext> OwnContext(TComponent* AComponent) {
    auto* contextual = dynamic_cast<IQxContextualObject*>(AComponent);
    return contextual ? contextual->GetContext() : nullptr;
}

// The context of a component as the component library finds it: the component's own, its owner's, its data
// set's (for a data source), else that of its parent control.
IPtr<IQxContext> ComponentContext(TComponent* AComponent) {
    if (!AComponent) return nullptr;
    if (IPtr<IQxContext> c = OwnContext(AComponent)) return c;
    if (IPtr<IQxContext> c = OwnContext(AComponent->Owner())) return c;
    if (auto* source = dynamic_cast<TDataSource*>(AComponent))
        if (IPtr<IQxContext> c = OwnContext(source->DataSet())) return c;
    // The search starts again from the parent, so the parent's own context and its owner's come
    // before those of the next parent up. It ends with null at a control without a parent.
    if (auto* control = dynamic_cast<TControl*>(AComponent)) return ComponentContext(control->Parent());
    return nullptr;
}

// False for exceptions of other classes, so callers can test an error code without casting first.
bool IsQxError(const Exception& E, Integer ACode) {
    auto* q = dynamic_cast<const QxError*>(&E);
    return q && q->ErrorCode() == ACode;
}

bool IsKnownQxError(const Exception& E) {
    auto* q = dynamic_cast<const QxError*>(&E);
    return q && q->Known();
}

// Adapts an object space to the interface the keys definition factory takes. It holds a counted
// reference, so the space lives at least as long as the adapter.
class TQxSpaceDummyObjectSource : public TInterfacedObject, public IQxDummyObjectSource {
    QX_CLASS(TQxSpaceDummyObjectSource, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDummyObjectSource)
public:
    explicit TQxSpaceDummyObjectSource(const IPtr<IQxObjectSpace>& ASpace) : fSpace(ASpace) {}
    IPtr<IInterface> GetDummyObject(const TGUID& AClsid) override {
        IPtr<IQxBusinessObject> o = fSpace->GetDummyObject(AClsid);
        return IPtr<IInterface>(o.get());
    }

private:
    IPtr<IQxObjectSpace> fSpace;
};

} // namespace

IPtr<IQxDummyObjectSource> DummyObjectSourceOf(const IPtr<IQxObjectSpace>& ASpace) {
    if (!ASpace) return nullptr;
    // A space that supports the interface itself is used directly; the adapter is made only for
    // the others.
    if (IPtr<IQxDummyObjectSource> own = Supports<IQxDummyObjectSource>(ASpace)) return own;
    return IPtr<IQxDummyObjectSource>(new TQxSpaceDummyObjectSource(ASpace));
}

void SetObjectDataSetControlReadOnlySetter(TQxControlReadOnlySetter ASetter) {
    gReadOnlySetter = ASetter ? ASetter : &PublishedReadOnly;
}
void SetObjectDataSetControlChildren(TQxControlChildren AChildren) {
    gChildren = AChildren ? AChildren : &WindowedChildren;
}
void SetObjectDataSetControlDataField(TQxControlDataField ADataField) {
    gDataField = ADataField ? ADataField : &PublishedDataField;
}

TQxCustomObjectDataSet::TQxCustomObjectDataSet(TComponent* AOwner)
    : TQxDataDataSet(AOwner), fMappings(new TQRLStringList()) {}

TQxCustomObjectDataSet::~TQxCustomObjectDataSet() = default;

bool TQxCustomObjectDataSet::GetInterface(const TGUID& iid, void** obj) {
    return QxFindInterface<IQxCustomObjectDataSet, IQxObjectSpaceKeeper, IQxDatasetDataProtection, IQxDatasetFields,
                           IQxDatasetHashOfCurrentObject, IQxDatasetHashOfActiveBuffer, IQxObjectDataSetCurrent,
                           IQxContextualObject, IQxRefreshingCurrentItem>(
               this, iid, obj) ||
           TQxDataDataSet::GetInterface(iid, obj);
}

TStrings* TQxCustomObjectDataSet::Mappings() const {
    return fMappings.get();
}

void TQxCustomObjectDataSet::SetMappings(TStrings* Value) {
    fMappings->Assign(Value);
}

String TQxCustomObjectDataSet::BusinessObjectCLSID() {
    // a closed dataset may take another class: the packed text follows it, or objects are made of the old one
    const TGUID id = GetBusinessObjectCLSID();
    if (fPackedBusinessObjectCLSID.empty() || QRLGuid::Unpack(fPackedBusinessObjectCLSID) != id)
        fPackedBusinessObjectCLSID = QRLGuid::Pack(id);
    return fPackedBusinessObjectCLSID;
}

// This class has no identifier of its own to set. A descendant that owns one overrides the method,
// as TQxObjectDataSet does; reaching this version is a programming error.
void TQxCustomObjectDataSet::SetBusinessObjectCLSID(const String&) { QX_ASSERT(false); }

// ---- objects ----------------------------------------------------------------------------------------------------

IPtr<IQxBusinessObject> TQxCustomObjectDataSet::ItemObject(TQxDataItem* AItem) {
    // Null for an item that is not backed by a moniker, and for one whose moniker is null. Callers
    // have to test the result.
    auto* m = dynamic_cast<TQxMonikerData*>(AItem);
    if (!m) return nullptr;
    IPtr<IQxBusinessMoniker> moniker = m->GetMoniker();
    return moniker ? moniker->GetBusinessObject() : nullptr;
}

IPtr<IQxBusinessObject> TQxCustomObjectDataSet::CurrentObject() {
    // During an insertion the object is fNewObject, which can still be null while it is being
    // created. In the calculation after an insert it is used only when set; otherwise the current
    // item is asked.
    if (State() == dsInsert || (AfterInsertCalcFields() && fNewObject)) return fNewObject;
    try {
        return ItemObject(CurrentItem());
    } catch (const EDatabaseError&) {
        return nullptr;
    } catch (const QxError& e) {
        // Code 3301 and database errors are read as having no current object; other errors go on
        // to the caller.
        if (e.ErrorCode() == 3301) return nullptr;
        throw;
    }
}

String TQxCustomObjectDataSet::CurrentObjectOID() {
    if (!Active()) return String();
    IPtr<IQxBusinessObject> o = CurrentObject();
    return o ? o->GetOID() : String();
}

// Differs from CurrentObject in following the active record buffer. While one record is being
// inserted, the fields of other rows may be read too, and those must get the object of their own
// item.
IPtr<IQxBusinessObject> TQxCustomObjectDataSet::ActiveObject() {
    if (AfterInsertCalcFields() && fNewObject) return fNewObject;
    if (State() == dsInsert) {
        TRecordBuffer buffer;
        // The new object belongs to exactly the buffer DoOnNewRecord remembered; with a different
        // active buffer the item below decides.
        if (fNewObject && GetActiveRecBuf(buffer) && buffer == fActiveBufferFromInsert) return fNewObject;
    }
    return ItemObject(ActiveItem());
}

// Sources are tried in a fixed order: the event handler, the context around the owner, then an
// owner that keeps an object space. A context that is found decides the matter, even if its space
// is null, and the owner is then not asked as a keeper.
IPtr<IQxObjectSpace> TQxCustomObjectDataSet::FindObjectSpace() {
    IPtr<IQxObjectSpace> space;
    // the handler may free the dataset: what asked for the space goes no further then (EAbort)
    const TSurvival alive(this);
    if (fOnGetObjectSpace) fOnGetObjectSpace(this, space);
    if (!alive) Abort();
    if (space || !Owner()) return space;
    // the context the owner works in: its own, its owner's, or (for a control, a frame) that of its parents
    if (IPtr<IQxContext> context = ComponentContext(Owner())) return context->GetObjectSpace();
    // an owner that keeps the object space of its agenda
    if (auto* keeper = dynamic_cast<IQxObjectSpaceKeeper*>(Owner())) space = keeper->GetObjectSpace();
    return space;
}

IPtr<IQxContext> TQxCustomObjectDataSet::GetContext() {
    IPtr<IQxObjectSpace> space = ObjectSpace();
    return space ? CreateContextFromCache(IPtr<IInterface>(space)) : nullptr;
}

// For paths that cannot go on without a space; ObjectSpace itself may answer null.
IPtr<IQxObjectSpace> TQxCustomObjectDataSet::RequireObjectSpace() {
    IPtr<IQxObjectSpace> space = ObjectSpace();
    if (!space) throw Exception(SObjectSpaceNotAssigned);
    return space;
}

IPtr<IQxBusinessObject> TQxCustomObjectDataSet::DoInsertObject() {
    IPtr<IQxBusinessObject> result;
    if (OnInsertObject) OnInsertObject(this, result);
    return result;
}

IPtr<IQxBusinessObject> TQxCustomObjectDataSet::CreateBusinessObject() {
    // the handlers may free the dataset: no object is made for it then (EAbort)
    const TSurvival alive(this);
    // An object supplied by OnInsertObject is taken as it is: New, OnBeforePrefillObject and
    // Prefill are skipped for it, and OnFinalPrefillObject still runs.
    IPtr<IQxBusinessObject> result = DoInsertObject();
    if (!alive) Abort();
    if (!result) {
        IPtr<IQxObjectSpace> space = RequireObjectSpace();
        result = space->CreateObject(GetBusinessObjectCLSID());
        if (result) {
            // The order matters to handlers: OnBeforePrefillObject sees an initialised object
            // without prefilled values, and what it sets is there when Prefill runs.
            result->New();
            OnBeforePrefillObject(this, result);
            if (!alive) Abort();
            result->Prefill();
        }
    }
    if (!result) RaiseDatabaseError(u"DataSet doesn't support inserting data.", this);
    OnFinalPrefillObject(this, result);
    if (!alive) Abort();
    return result;
}

IPtr<IQxKeysDefinition> TQxCustomObjectDataSet::CreateKeysDefinition() {
    return CfxKeysDefinitionFactory::New(GetBusinessObjectCLSID(), static_cast<TStrings*>(nullptr),
                                         DummyObjectSourceOf(ObjectSpace()));
}

// Answers an empty string when the bookmark leads to no item.
String TQxCustomObjectDataSet::DoBookmarkToID(const TBookmark& ABookmark) {
    TQxDataItem* item = nullptr;
    Collection()->GetDataItemByBookmark(ABookmark, item);
    return item ? item->GetID() : String();
}

void TQxCustomObjectDataSet::ReadObjectIntoRow(const IPtr<IQxBusinessObject>& AObject, const String& AProfilerArea) {
    TQxProfilerScope scope(GetProfiler(), ClassName(), AProfilerArea);
    IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(AObject);
    // An object without the data interface leaves Row() as it was.
    if (!data) return;
    IPtr<IRc<TQxParameters>> enabled;
    // With protected fields the values are read through the reduced list and merged into Row()
    // with dpfmClear, as TQxMonikerData::GetFieldValues does for an item.
    if (data->ExcludeDisabledFields(Row(), enabled, false, false) && enabled) {
        data->GetFieldValues(enabled->Get(), false);
        data->FillValuesFromEnabledFields(Row(), enabled->Get(), dpfmClear);
    } else {
        data->GetFieldValues(Row(), false);
    }
}

// ---- new records --------------------------------------------------------------------------------------------------

void TQxCustomObjectDataSet::DoOnNewRecord() {
    // The object is created first, then its values go through Row() into the active buffer, and
    // the base method with its user events comes last, so that handlers find a filled record.
    const TSurvival alive(this);
    fNewObject = CreateBusinessObject();
    try {
        // Set only during AppendWithCarry: the new object then starts as a copy of the record the
        // user stood on, laid over its prefilled values.
        if (fCarriedObject) fNewObject->Assign(fCarriedObject);
        ReadObjectIntoRow(fNewObject, u"DataProtectionDoOnNewRecord");
        RowToBuffer(Row(), ActiveBuffer(), true, false);
        // ActiveObject compares against this buffer to tell the inserted row from the others.
        fActiveBufferFromInsert = ActiveBuffer();
        NotifyLinkedDatasets(1);
        TQxDataDataSet::DoOnNewRecord();
    } catch (...) {
        // After the dataset was freed its members must not be reset.
        if (!alive) throw;
        // a refused insertion goes back to browsing without a cancel: no object is left in insertion
        fNewObject = nullptr;
        fActiveBufferFromInsert = nullptr;
        throw;
    }
}

void TQxCustomObjectDataSet::DoAfterPost() {
    // Cleared before the base call, so that handlers it runs no longer get the object of the
    // finished insertion.
    fNewObject = nullptr;
    fCarriedObject = nullptr;
    fActiveBufferFromInsert = nullptr;
    TQxDataDataSet::DoAfterPost();
}

void TQxCustomObjectDataSet::DoAfterCancel() {
    fNewObject = nullptr;
    fCarriedObject = nullptr;
    fActiveBufferFromInsert = nullptr;
    TQxDataDataSet::DoAfterCancel();
}

void TQxCustomObjectDataSet::AppendWithCarry() {
    // Taken before the append starts, because in the insert state CurrentObject would answer the
    // new object instead.
    fCarriedObject = CurrentObject();
    try {
        TQxDataDataSet::AppendWithCarry();
    } catch (...) {
        fCarriedObject = nullptr;
        throw;
    }
    // Cleared on success as well as on failure, otherwise the next plain insertion would also
    // start as a copy.
    fCarriedObject = nullptr;
}

// ---- refreshing ---------------------------------------------------------------------------------------------------

void TQxCustomObjectDataSet::RefreshCurrentItem() {
    // Stays set until the linked datasets have been notified. A master link asks its master
    // whether such a refresh is running and then refreshes the detail even if the master values
    // are equal.
    fRefreshCurrentItemMode = true;
    // OnAfterUpdateFields may free the dataset: the refresh, and what asked for it, end there (EAbort)
    const TSurvival alive(this);
    try {
        RefreshItem(CurrentItem());
        // Linked datasets are kept out of the field update and told once by the call that follows.
        UpdateFields(true, false);
        if (!alive) Abort();
        NotifyLinkedDatasets(1);
    } catch (...) {
        if (alive) fRefreshCurrentItemMode = false;
        throw;
    }
    fRefreshCurrentItemMode = false;
}

// Brings the active record in line with its object: object to Row(), Row() to the active buffer,
// then the calculated fields, then the event for controls. AWithoutChilds keeps FieldValueChanged
// from notifying linked datasets while the fields are being calculated.
void TQxCustomObjectDataSet::UpdateFields(bool AWithoutChilds, bool AWithChangeFields) {
    if (State() == dsInactive) return;
    // Without an object the present contents of Row() are written to the buffer.
    if (IPtr<IQxBusinessObject> o = CurrentObject()) ReadObjectIntoRow(o, u"DataProtectionInternalUpdateFields");
    RowToBuffer(Row(), ActiveBuffer(), true, AWithChangeFields);
    const bool previous = AfterInsertCalcFields();
    // With this flag CurrentObject, ActiveObject and DoOnCalcFields find fNewObject without
    // depending on the dataset state during the calculation. The previous value is put back
    // afterwards, so a nested call does not switch the flag off for the outer one.
    if (State() == dsInsert) SetAfterInsertCalcFields(true);
    fDoNotNotifyChilds = AWithoutChilds;
    try {
        GetCalcFields(ActiveBuffer());
    } catch (...) {
        fDoNotNotifyChilds = false;
        SetAfterInsertCalcFields(previous);
        throw;
    }
    fDoNotNotifyChilds = false;
    SetAfterInsertCalcFields(previous);
    if (IsEditMode(State())) SetModified(true);
    DataEvent(deRecordChange, 0);
    // Has to stay the last step: the handler may free the dataset, and nothing here uses a member
    // after it.
    OnAfterUpdateFields(this);
}

bool TQxCustomObjectDataSet::RefreshAndRestoreLastSelectedItem() {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"RefreshAndRestoreLastSelectedItem");
    // Ten zeros serve as the mark for no record to return to. An empty ID is treated the same way
    // below.
    const String empty = u"0000000000";
    String lastID = empty;
    try {
        // An error while reading the ID is swallowed and means the same as no selected record; the
        // refresh still goes ahead.
        if (TQxDataItem* item = ActiveItem(); item && IsRecordAccepted()) lastID = item->GetID();
    } catch (...) {
    }
    // The handler is taken off so that it does not run for positions passed during the refresh. It
    // is put back before the search, and DoAfterScroll is called explicitly on the two paths where
    // the record is not found again.
    const TDataSetNotifyEvent afterScroll = AfterScroll;
    AfterScroll = nullptr;
    // the refresh tells the sources, whose handlers may free the dataset: the refresh ends there
    const TSurvival alive(this);
    try {
        Refresh();
    } catch (...) {
        if (alive) AfterScroll = afterScroll;
        throw;
    }
    // The saved handler cannot be put back into a dataset that no longer exists, so the method
    // leaves at once.
    if (!alive) return false;
    AfterScroll = afterScroll;
    if (lastID == empty || lastID.empty()) {
        DoAfterScroll();
        return false;
    }
    const bool found = SeekID(lastID);
    if (!found) {
        LastSelectedItemNotFound();
        DoAfterScroll();
    }
    return found;
}

void TQxCustomObjectDataSet::SetSelected(TQxDataItem* ADataItem, bool ARefresh) {
    if (!ADataItem) return;
    ADataItem->SetSelected(true);
    if (ARefresh) RefreshItem(ADataItem);
}

void TQxCustomObjectDataSet::SetSelected(const String& AID, bool ARefresh) {
    TBytes bookmark;
    // An unknown ID is ignored without an error.
    if (!Collection()->SeekID(AID, bookmark)) return;
    TQxDataItem* item = nullptr;
    Collection()->GetDataItemByBookmark(bookmark, item);
    SetSelected(item, ARefresh);
}

void TQxCustomObjectDataSet::SetSelected(const std::vector<String>& AIDs, bool ARefresh) {
    // looked up in a set: a search through the list for every item costs items x IDs
    const std::unordered_set<String> ids(AIDs.begin(), AIDs.end());
    for (Integer i = 0; i < Collection()->GetCount(); ++i) {
        TQxDataItem* item = Collection()->GetItem(i);
        if (ids.count(item->GetID())) SetSelected(item, ARefresh);
    }
}

void TQxCustomObjectDataSet::DataChanged(const String& AID) {
    TBytes bookmark;
    if (!Collection()->SeekID(AID, bookmark)) return;
    TQxDataItem* item = nullptr;
    Collection()->GetDataItemByBookmark(bookmark, item);
    // Has the item work out its keys anew and tell the collection; the object is not read again.
    // Items without a moniker are passed over.
    if (auto* m = dynamic_cast<TQxMonikerData*>(item)) m->DataChanged();
}

void TQxCustomObjectDataSet::RefreshDataItem(const String& AID) {
    TBytes bookmark;
    if (!Collection()->SeekID(AID, bookmark)) return;
    TQxDataItem* item = nullptr;
    Collection()->GetDataItemByBookmark(bookmark, item);
    // Refreshes the item itself; Row() and the active buffer are not rewritten here, unlike in
    // RefreshCurrentItem.
    if (item) item->Refresh();
}

// Unlike the other lookups by ID, this one requires the record to exist and to be backed by a
// moniker; an unknown ID fails the assertion.
IPtr<IQxBusinessMoniker> TQxCustomObjectDataSet::GetMonikerById(const String& AID) {
    TBytes bookmark;
    TQxDataItem* item = nullptr;
    if (Collection()->SeekID(AID, bookmark)) Collection()->GetDataItemByBookmark(bookmark, item);
    auto* m = dynamic_cast<TQxMonikerData*>(item);
    QX_ASSERT(m);
    IPtr<IQxBusinessMoniker> result = m->GetMoniker();
    QX_ASSERT(result);
    return result;
}

// ---- editing ------------------------------------------------------------------------------------------------------

void TQxCustomObjectDataSet::RecordNotFound() {
    TQxForm* form = ParentFormOrLeave();
    ShowMsg(u"Chyba", kRecordNotFound, QRLMessageBox::mdError, form, false, 0);
    // The method does not return normally, and its callers rely on that to stop the edit or
    // delete.
    Abort();
}

void TQxCustomObjectDataSet::DoBeforeEdit() {
    if (RefreshBeforeEdit) {
        const TSurvival alive(this);
        try {
            TQxDataItem* item = RecordItem();
            // Interactive mode affects the message alone. The refresh below runs whether or not
            // the stored version differs.
            if (item->NeedRefreshBeforeEdit() && InteractiveMode)
                ShowMsg(u"Informačný oznam",
                        u"Editovaný záznam bol zmenený iným užívateľom a už nie je platný.\r\n\r\nZáznam bude pred "
                        u"editáciou občerstvený.",
                        QRLMessageBox::mdInformation, ParentFormOrLeave(), false, 0);
            RefreshCurrentItem();
        } catch (const Exception&) {
            // With the dataset gone the exception is passed on, since showing a message would need
            // its members. Otherwise a failure of any kind is reported as a missing record, and
            // the edit is given up.
            if (!alive) throw;
            RecordNotFound();
        }
    }
    TQxDataDataSet::DoBeforeEdit();
}

void TQxCustomObjectDataSet::DoBeforeDelete() {
    if (RefreshBeforeDelete) {
        const TSurvival alive(this);
        try {
            // a record whose object left the collection is reported, not refreshed from its neighbour
            RecordItem();
            RefreshCurrentItem();
        } catch (const Exception&) {
            if (!alive) throw;
            RecordNotFound();
        }
    }
    TQxDataDataSet::DoBeforeDelete();
}

void TQxCustomObjectDataSet::Hide() {
    // Runs the ordinary Delete, with the flag telling InternalDelete that the record is being
    // hidden. The flag is reset on both ways out, or the next real delete would be validated as a
    // hide.
    fTemporaryDelete = true;
    // the delete's handlers may free the dataset
    const TSurvival alive(this);
    try {
        Delete();
    } catch (...) {
        if (alive) fTemporaryDelete = false;
        throw;
    }
    if (alive) fTemporaryDelete = false;
}

void TQxCustomObjectDataSet::InternalDelete() {
    // the handlers may free the dataset: the delete ends there (EAbort)
    const TSurvival alive(this);
    TQxDataItem* item = RecordItem();
    // Without an OnValidateHide handler, hiding passes the same validation as deleting.
    if (fTemporaryDelete && OnValidateHide) {
        OnValidateHide(this, CurrentObject());
    } else {
        ValidateDeleteItem(item);
    }
    if (!alive) Abort();
    ApplyItemUpdate(item, 2);
    if (!alive) Abort();
    // Keeps the position inside the shortened list. If 4 records remain and fRecNo is 4, it
    // becomes 3; if fRecNo is 2, it stays. When the sole record goes, 0 becomes -1.
    if (fRecNo >= GetRecordCount() && GetRecordCount() >= 0) --fRecNo;
}

void TQxCustomObjectDataSet::InternalCancel() {
    // Object changes are dropped by re-reading it, because the fields were written into it during
    // the edit. A failure here is swallowed, so that the cancel itself still goes through.
    try {
        IPtr<IQxBusinessObject> o = CurrentObject();
        // New objects are left out. An existing one is refreshed when it was changed, or without a
        // change when ForcedRefresh is set.
        if (o && !(o->GetState() & QxState(osNew)) && (ForcedRefresh || (o->GetState() & QxState(osUpdated))))
            RefreshItem(CurrentItem());
    } catch (...) {
    }
    TQxDataDataSet::InternalCancel();
}

// Saves through the base method and turns a failure into something the user can act on. If the
// object is still valid, the edit goes on with its values; if the failure left it invalid, the
// object is reloaded or started afresh and the message says that the changes were lost.
void TQxCustomObjectDataSet::SaveItem(TQxDataItem* AItem) {
    try {
        TQxDataDataSet::SaveItem(AItem);
        return;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        IPtr<IQxBusinessObject> o = ItemObject(AItem);
        const bool invalid = o && (o->GetState() & QxState(osInvalid));
        auto* monikerItem = dynamic_cast<TQxMonikerData*>(AItem);
        // The object is usable and can name its own error: the message is shown, the field gets
        // the focus, and the silent abort leaves the record in editing.
        if (!invalid && IsQxError(E, 1520) && monikerItem) {
            String field;
            const String msg = monikerItem->GetErrorMsg(field);
            ShowMsg(GetItemDisplayName(AItem), msg, QRLMessageBox::mdWarning, GetParentForm(), false, 0);
            FocusControl(field);
            Abort();
        }
        String suffix;
        if (invalid) {
            String itemMsg;
            // Read before the recovery below, which reloads or renews the object and may clear the
            // message.
            if (IsQxError(E, 1520) && monikerItem) {
                String field;
                itemMsg = monikerItem->GetErrorMsg(field);
            }
            bool recovered = false;
            // A stored object can be read back. A new one has nothing to reload, so it is started
            // again with New and Prefill, and only when AutomaticRecover allows it; if not, the
            // suffix stays empty.
            if (!(o->GetState() & QxState(osNew))) {
                try {
                    RefreshItem(AItem);
                } catch (const Exception& E2) {
                    if (IsKnownQxError(E)) throw;
                    if (!InteractiveErrorMessages()) RaiseDatabaseError(E2.Message());
                    RaiseDatabaseError(Format(kNotRefreshed, {E2.Message()}) + u"\r\n" + kNotStored);
                }
                // The record now shows a different state of the object, so linked datasets and the
                // buffer have to follow before the error is raised.
                NotifyLinkedDatasets(1);
                UpdateFields(true, false);
                suffix = kRecovered;
                recovered = true;
            } else if (AutomaticRecover) {
                o->New();
                o->Prefill();
                NotifyLinkedDatasets(1);
                UpdateFields(true, false);
                suffix = kRecovered;
                recovered = true;
            }
            // The validation message is appended only after a recovery; for example, the recovery
            // text comes first, then a blank line, then the object's own message.
            if (!itemMsg.empty() && recovered)
                suffix = Format(u"%s\r\n\r\nHlásenie získané v priebehu ukladania:\r\n%s", {suffix, itemMsg});
        } else {
            suffix = String(u"\r\n") + kNotStored;
        }
        // Known errors go on unchanged, so the suffix does not appear in them. Others become
        // database errors, and the suffix is added only when interactive messages are on.
        if (IsKnownQxError(E)) throw;
        if (!InteractiveErrorMessages()) RaiseDatabaseError(E.Message());
        RaiseDatabaseError(E.Message() + suffix);
    }
}

void TQxCustomObjectDataSet::DeleteItem(TQxDataItem* AItem) {
    // OnDeleteObject may free the dataset, and the item with it: the delete ends there (EAbort)
    const TSurvival alive(this);
    try {
        // A handler takes over the deletion completely; the base method is not called beside it.
        if (OnDeleteObject) {
            OnDeleteObject(this, ItemObject(AItem));
            if (!alive) Abort();
        } else {
            TQxDataDataSet::DeleteItem(AItem);
        }
    } catch (const Exception& E) {
        if (!alive) throw;
        const bool isAbort = dynamic_cast<const EAbort*>(&E) != nullptr;
        // The text is fixed before the refresh below, which may change the object's error state.
        String text = E.Message();
        if (IsQxError(E, 1520))
            if (auto* m = dynamic_cast<TQxMonikerData*>(AItem)) {
                String field;
                text = m->GetErrorMsg(field);
            }
        try {
            // A refused delete may have left the object changed, so the item is read again before
            // the error goes out.
            RefreshItem(AItem);
        } catch (const QxError& R) {
            // Code 1107 from the refresh ends the delete silently. Other QxErrors of the refresh
            // are dropped in favour of the original failure, while exceptions of other classes
            // leave from here.
            if (R.ErrorCode() == 1107) Abort();
        }
        if (isAbort) Abort();
        // Known errors keep their class and code; anything else is raised as a database error with
        // the text found above.
        if (IsKnownQxError(E)) throw;
        RaiseDatabaseError(text);
    }
}

// ---- fields -------------------------------------------------------------------------------------------------------

IPtr<IQxBusinessObject> TQxCustomObjectDataSet::RecordObject() {
    // the navigator may stand on another item than the edited record's (its own item left the collection)
    if (State() == dsEdit) return ItemObject(RecordItem());
    return CurrentObject();
}

// Carries one edited value into the object at once and then shows what the object made of it. The
// object's reaction can change further fields, so the complete row is read back, not just AField.
void TQxCustomObjectDataSet::FieldValueChanged(TField* AField, TRecordBuffer ABuffer) {
    TQxDataDataSet::FieldValueChanged(AField, ABuffer);
    // Without ForcedFieldUpdates the edited value stays in the record buffer at this point and the
    // object is not told.
    if (Options().Contains(doNoUpdate) || !ForcedFieldUpdates || !AField) return;
    const IPtr<IQxBusinessObject> o = RecordObject();
    // Row() is shared by all operations and may hold another record's values, so it is filled from
    // this buffer first.
    BufferToRow(Row(), ABuffer, true);
    TQxParameter* p = Row()->ParamByName(AField->FieldName());
    // Calculated, lookup and read-only fields are not written to the object, but the row is still
    // read back for them below.
    if (p && AField->FieldKind() == fkData && !AField->ReadOnly()) {
        IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(o);
        if (data) {
            std::unique_ptr<TQxParameters> one(new TQxParameters());
            // A clone goes into the one-field list, so that Row() keeps its own parameter. Sending
            // a single field keeps the object from seeing the others as set.
            one->Add(p->Clone());
            try {
                data->SetFieldValues(one.get());
            } catch (const QxError& e) {
                // Code 1531 is answered with a message and a restored record; other errors leave
                // the method at once.
                if (e.ErrorCode() != 1531) throw;
                ShowMsg(u"Upozornenie",
                        Format(u"Zmena hodnoty \"%s\" nie je povolená alebo nie je povolená zmena inej hodnoty, ktorá "
                               u"se zmení po zmene položky \"%s\".\r\n%s",
                               {AField->DisplayLabel(), AField->DisplayLabel(), e.Message()}),
                        QRLMessageBox::mdWarning, GetParentForm(), false, 0);
                // the object kept its value: the record shows it again instead of the refused one
                ReadObjectIntoRow(o, u"DataProtectionInternalUpdateFields");
                RowToBuffer(Row(), ABuffer, true, false);
                DataEvent(deRecordChange, 0);
                // The silent abort stops the caller from carrying on with the refused value.
                Abort();
            }
        }
    }
    // Fields whose values do not come from the object would be lost when Row() overwrites the
    // buffer, so they are saved before and loaded again after it.
    StoreFakeFields(ABuffer, AField);
    if (o) ReadObjectIntoRow(o, u"DataProtectionInternalUpdateFields");
    RowToBuffer(Row(), ABuffer, true, false);
    LoadFakeFields(ABuffer);
    DataEvent(deRecordChange, 0);
    // During UpdateFields with AWithoutChilds this stays silent, as the caller notifies the linked
    // datasets itself.
    if (!fDoNotNotifyChilds) NotifyLinkedDatasets(2);
}

// Takes the finished blob from the cache stream of the record and writes it to the object as a
// parameter of the type the object gives for that field.
void TQxCustomObjectDataSet::BlobWritten(TField* AField, TRecordBuffer ABuffer) {
    IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(RecordObject());
    if (!data || !AField) return;
    std::unique_ptr<TQxParameters> list(new TQxParameters());
    TQRLStringList one;
    one.Add(AField->FieldName());
    data->GetFields(&one, list.get());
    TQxParameter* p = list->ParamByName(AField->FieldName());
    if (p && (p->DataType() == dtBlob || p->DataType() == dtBytes || p->DataType() == dtVarBytes ||
              p->DataType() == dtMemo || p->DataType() == dtFmtMemo)) {
        TQRLMemoryStream* cache = GetBlobCacheStream(AField, ABuffer);
        TBytes bytes(static_cast<size_t>(cache->Size()));
        // An empty stream skips the copy, as its memory pointer may be null; the parameter then
        // gets an empty value.
        if (!bytes.empty()) std::memcpy(bytes.data(), cache->Memory(), bytes.size());
        // Memo contents are taken as UTF-16 text, so the length is the byte count divided by the
        // size of a Char: 10 bytes give 5 characters. An odd last byte is ignored.
        if (p->DataType() == dtMemo || p->DataType() == dtFmtMemo)
            p->SetAsString(String(reinterpret_cast<const Char*>(bytes.data()), bytes.size() / sizeof(Char)));
        else
            p->SetAsBytes(bytes);
    }
    data->SetFieldValues(list.get());
}

// Answers true whenever there is nothing to ask: no field, no object, or an object without the
// access check. Only an explicit refusal by the object gives false.
bool TQxCustomObjectDataSet::AccessibleByField(TField* AField) {
    if (!AField) return true;
    IPtr<IQxBusinessObject> o = ActiveObject();
    if (!o) return true;
    IPtr<IQxFieldPathAccessCheck> p = Supports<IQxFieldPathAccessCheck>(o);
    return !p || p->CanAccessFieldPath(AField->FieldName());
}

bool TQxCustomObjectDataSet::Accessible(const String& AFieldName, const String& AObjectLinkField) {
    // A given link field decides instead of the field itself, so access to a displayed value
    // follows the link it came through. A name that matches no field counts as accessible.
    if (!StrIsBlank(AObjectLinkField)) return AccessibleByField(FindField(AObjectLinkField));
    return AccessibleByField(FindField(AFieldName));
}

void TQxCustomObjectDataSet::CheckProtection(TField* AField) {
    // also a calculated field: one that follows an object link shows a value of the linked object
    if (!AField) return;
    // The active object is used, not the current one, so that a row being drawn is judged by its
    // own object.
    IPtr<IQxBusinessObject> o = ActiveObject();
    if (!o || AccessibleByField(AField)) return;
    throw EDataProtection_CannotRead(Format(kProtectedValue, {AField->FieldName(), o->GetDisplayTypeName(), o->GetOID()}));
}

bool TQxCustomObjectDataSet::GetFieldData(TField* AField, void* ABuffer) {
    CheckProtection(AField);
    return TQxDataDataSet::GetFieldData(AField, ABuffer);
}

void TQxCustomObjectDataSet::SetFieldData(TField* AField, const void* ABuffer) {
    // Checked before the write, so a protected field is refused before its buffer changes.
    CheckProtection(AField);
    // the record engine's write (the data dataset only re-exposes the platform's overloads)
    TQxCustomDataSet::SetFieldData(AField, ABuffer);
    // Comes after the write, because the new link value is what the protection has to be worked
    // out from.
    AfterProtectedWrite(AField);
}

void TQxCustomObjectDataSet::SetFieldData(TField* AField, const void* ABuffer, bool ANativeFormat) {
    CheckProtection(AField);
    TDataSet::SetFieldData(AField, ABuffer, ANativeFormat);
}

void TQxCustomObjectDataSet::AfterProtectedWrite(TField* AField) {
    // Cheap test first: most writes concern fields that are no identifiers and end here.
    if (!AField || !IsIDFieldName(AField->FieldName())) return;
    IPtr<IQxBusinessObject> o = ActiveObject();
    IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(o);
    if (!data) return;
    PQxBusinessFieldDescRecord desc = nullptr;
    if (!data->FindFieldDesc(AField->FieldName(), desc) || !desc) return;
    // Only links to independent objects matter; owned objects are left out even when their class
    // is in the list.
    if (!desc->HasKind(fkObjectLink) || desc->HasKind(fkOwned)) return;
    for (const TGUID& c : kProtectionLinkClasses)
        if (desc->CLSID == c) {
            if (IPtr<IQxFieldPathAccessCheck> p = Supports<IQxFieldPathAccessCheck>(o)) p->ReevaluateProtection();
            return;
        }
}

void TQxCustomObjectDataSet::DoOnCalcFields() {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"DoOnCalcFields");
    // Fills calculated fields that show a value of a linked object before the user's handler runs
    // in the base call. Errors are swallowed, both for a single field and for the block, so one
    // unreadable link leaves that field alone and the handler still runs.
    try {
        IPtr<IQxBusinessObject> o;
        if (State() == dsInsert || AfterInsertCalcFields())
            o = fNewObject;
        else
            o = ItemObject(Navigator()->GetCurrentItem());
        // Navigator()->GetCurrentItem() is asked above because the calculation may run for a row
        // other than the one the user stands on.
        IPtr<IQxBOFieldAccess> links = Supports<IQxBOFieldAccess>(o);
        if (links)
            for (TField* f : *Fields()) {
                if (f->FieldKind() != fkCalculated || !f->Visible()) continue;
                const String& name = f->FieldName();
                // Exactly one dot is required: "A.B" is split into the link "A" and the field "B",
                // while "A" and "A.B.C" are left to the handler.
                if (std::count(name.begin(), name.end(), u'.') != 1) continue;
                const size_t dot = name.find(u'.');
                try {
                    const Integer code = links->LinkFieldCode(name.substr(0, dot));
                    // A negative code means the object has no such link, and the field keeps its
                    // value.
                    if (code >= 0) f->SetAsString(links->LinkedFieldText(code, name.substr(dot + 1)));
                } catch (...) {
                }
            }
    } catch (...) {
    }
    TQxDataDataSet::DoOnCalcFields();
}

IPtr<IQxFieldsStructure> TQxCustomObjectDataSet::GetFieldDescriptions(TStrings* ANames) {
    // Design time is handled first because RequireObjectSpace below would throw on a form without
    // a space.
    if (ComponentState().Contains(csDesigning)) {
        // A form being designed has no object space: the host makes an object of the class, whose fixed
        // fields are described.
        IPtr<IQxComponentFactory> factory = AppContextSupports<IQxComponentFactory>(GetTopAppContext());
        IPtr<IInterface> object;
        if (factory) factory->CreateComponent(GetBusinessObjectCLSID(), object);
        IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(object);
        return data ? data->GetFieldDescriptions(ANames, fsFixed) : nullptr;
    }
    IPtr<IQxObjectSpace> space = RequireObjectSpace();
    // The dummy object describes the class, so no record has to be loaded or created.
    IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(space->GetDummyObject(GetBusinessObjectCLSID()));
    return data ? data->GetFieldDescriptions(ANames, FieldsSource) : nullptr;
}

void TQxCustomObjectDataSet::GetFields(TStrings* ANames, TQxParameters* ARow) {
    IPtr<IQxObjectSpace> space = RequireObjectSpace();
    IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(space->GetDummyObject(GetBusinessObjectCLSID()));
    if (data) data->GetFields(ANames, ARow);
}

void TQxCustomObjectDataSet::InternalInitFieldDefs() {
    TQxDataDataSet::InternalInitFieldDefs();
    IPtr<IQxObjectSpace> space = ObjectSpace();
    // Without an object space the fields keep their default formats; that is no error here.
    if (!space) return;
    IPtr<IQxBusinessObject> o = space->CreateObject(BusinessObjectCLSID());
    IPtr<IQxFieldInfoExtension> info = Supports<IQxFieldInfoExtension>(o);
    if (!info) return;
    // The object serves just to ask for field formats and is dropped at the end of the method.
    o->NewWithoutIdentity();
    for (TField* f : *Fields()) {
        auto* ff = dynamic_cast<TFloatField*>(f);
        // Display formats are taken over for float fields alone; fields of other types are not
        // touched.
        if (!ff) continue;
        if (IPtr<IQxFieldInfo> fi = info->FindField(f->FieldName())) ff->SetDisplayFormat(fi->GetDisplayFormat());
    }
}

void TQxCustomObjectDataSet::ExternalLoadCacheCreated() {
    TQxDataDataSet::ExternalLoadCacheCreated();
    // A cache that does not accept an object space is used as it is.
    if (IPtr<IQxObjectSpaceInjection> inj = Supports<IQxObjectSpaceInjection>(ExternalLoadCache()))
        inj->SetObjectSpace(ObjectSpace());
}

void TQxCustomObjectDataSet::DoOpen() {
    // a handler that frees the dataset ends the open (EAbort): its callers leave without touching it
    const TSurvival alive(this);
    OnOpen(this);
    if (!alive) Abort();
}

void TQxCustomObjectDataSet::DoClose() {
    const TSurvival alive(this);
    OnClose(this);
    if (!alive) Abort();
}

void TQxCustomObjectDataSet::SoftValidateAbort() {
    // OnAfterUpdateFields may free the dataset: the store ends there all the same
    const TSurvival alive(this);
    // The first argument is false so that linked datasets may be notified too while the record
    // goes back to the object's values.
    UpdateFields(false, false);
    if (!alive) Abort();
    TQxDataDataSet::SoftValidateAbort();
}

// ---- hashes -------------------------------------------------------------------------------------------------------

Cardinal TQxCustomObjectDataSet::GetHashOfActiveBuffer() {
    TRecordBuffer buffer;
    // Answers 0 without an active buffer, so a caller cannot tell that case from a real checksum
    // of 0.
    if (!GetActiveRecBuf(buffer) || !buffer) return 0;
    // Covers the raw bytes of the record, so two buffers with equal visible values can differ if
    // other bytes in them do.
    return QALCRC32::Calc(buffer, RecordSize());
}

Cardinal TQxCustomObjectDataSet::GetHashOfCurrentObject() {
    IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(CurrentObject());
    std::unique_ptr<TQxParameters> list(new TQxParameters());
    if (data) {
        data->GetFields(nullptr, list.get());
        data->GetFieldValues(list.get(), false);
    }
    String text;
    // The fields are joined into one text in list order, such as "A=1;B=2;", so the hash depends
    // on names, order and text values. Without an object the list is empty and the hash is that of
    // an empty text.
    for (Integer i = 0; i < list->Count(); ++i)
        text += list->GetParam(i)->Name() + u"=" + list->GetParam(i)->GetAsString() + u";";
    return QALCRC32::Calc(text);
}

// ---- copying a dataset's configuration ---------------------------------------------------------------------------

void TQxCustomObjectDataSet::AssignSorting(TQxCustomObjectDataSet* ASource) {
    // read before the sorting is turned off here: the source may be this dataset
    const bool descending = ASource->Collection()->GetDescendingOrder();
    const bool sorted = ASource->Collection()->GetSorted();
    const String keyTitle = ASource->KeyTitle();
    // Sorting is switched off while direction and title change and comes back in the last step, so
    // the items are ordered once under the final settings.
    Collection()->SetSorted(false);
    Collection()->SetDescendingOrder(descending);
    SetKeyTitle(keyTitle);
    Collection()->SetSorted(sorted);
}

void TQxCustomObjectDataSet::AssignGrouping(TQxCustomObjectDataSet* ASource) {
    SetGrouped(ASource->Grouped());
    SetGroupFieldName(ASource->GroupFieldName());
    SetGroupKeyName(ASource->GroupKeyName());
}

namespace {

// Scripts holding ASource learn that ANew replaces it; nothing without a context, cache or engine.
void NotifyScriptsOfReplacement(TQxCustomObjectDataSet* ASource, TQxCustomObjectDataSet* ANew) {
    // Every link of the chain from space to script engine may be missing, and then nobody is
    // notified and the replacement goes on.
    IPtr<IQxObjectSpace> space = ASource->ObjectSpace();
    if (!space) return;
    IPtr<IQxContext> context = CreateContextFromCache(IPtr<IInterface>(space));
    IPtr<IQxCentralCache> cache = context ? context->GetCentralCache() : nullptr;
    IPtr<IQxScriptDataSetNotify> notify = cache ? Supports<IQxScriptDataSetNotify>(cache->GetScriptEngine()) : nullptr;
    if (notify) notify->DataSetReplaced(ASource->ClassName(), ASource, ANew);
}

// The published properties of the descendants that both datasets have.
void CopyPublishedObject(TObject* ATarget, TObject* ASource, const Char* AName) {
    PPropInfo target = GetPropInfo(ATarget, AName);
    PPropInfo source = GetPropInfo(ASource, AName);
    // A property missing on either side is skipped without an error, since the two datasets may be
    // of different descendants.
    if (target && source) SetObjectProp(ATarget, target, GetObjectProp(ASource, source));
}

void CopyPublishedMethod(TObject* ATarget, TObject* ASource, const Char* AName) {
    PPropInfo target = GetPropInfo(ATarget, AName);
    PPropInfo source = GetPropInfo(ASource, AName);
    if (target && source) SetMethodProp(ATarget, target, GetMethodProp(ASource, source));
}

} // namespace

// Turns this dataset into a replacement for ASource. The fields are moved, not copied: moving the
// first one shortens the source's list until it is empty, and ASource is left without fields.
// Settings and handlers are copied and remain in ASource as well.
void TQxCustomObjectDataSet::QxAssignDataset(TQxCustomObjectDataSet* ASource) {
    QX_ASSERT(ASource);
    // Scripts are told while ASource still has its fields and settings.
    NotifyScriptsOfReplacement(ASource, this);
    // only a dataset that owns its class identifier publishes it
    if (PPropInfo clsid = GetPropInfo(this, u"BusinessObjectCLSID"))
        SetStrProp(this, clsid, ASource->BusinessObjectCLSID());
    while (ASource->Fields()->Count() > 0) (*ASource->Fields())[0]->SetDataSet(this);
    SetAutoCalcFields(ASource->AutoCalcFields());
    SetCachedUpdates(ASource->CachedUpdates());
    SetFiltered(ASource->Filtered());
    ForcedFieldUpdates = ASource->ForcedFieldUpdates;
    RefreshBeforeEdit = ASource->RefreshBeforeEdit;
    RefreshBeforeDelete = ASource->RefreshBeforeDelete;
    ForcedRefresh = ASource->ForcedRefresh;
    SetMasterSource(ASource->MasterSource());
    SetMasterFields(ASource->MasterFields());
    SetOptions(ASource->Options());
    SetSelectFieldName(ASource->SelectFieldName());
    AssignSorting(ASource);
    SetReadOnly(ASource->ReadOnly());
    AssignGrouping(ASource);
    SetLoadCache(ASource->GetLoadCache());
    SetMappings(ASource->Mappings());
    // KeyNames is copied by name because this class does not know whether either dataset publishes
    // it.
    CopyPublishedObject(this, ASource, u"KeyNames");
    // the handlers (OnOpen is not taken over)
    OnClose = ASource->OnClose;
    OnInsertObject = ASource->OnInsertObject;
    OnBeforePrefillObject = ASource->OnBeforePrefillObject;
    OnFinalPrefillObject = ASource->OnFinalPrefillObject;
    OnDeleteObject = ASource->OnDeleteObject;
    OnChangeOrder = ASource->OnChangeOrder;
    // Passed through the setter, unlike the plain event members around it.
    SetOnGetObjectSpace(ASource->fOnGetObjectSpace);
    AfterCancel = ASource->AfterCancel;
    AfterClose = ASource->AfterClose;
    AfterDelete = ASource->AfterDelete;
    AfterEdit = ASource->AfterEdit;
    AfterInsert = ASource->AfterInsert;
    AfterPost = ASource->AfterPost;
    AfterScroll = ASource->AfterScroll;
    AfterOpen = ASource->AfterOpen;
    BeforeCancel = ASource->BeforeCancel;
    BeforeClose = ASource->BeforeClose;
    BeforeDelete = ASource->BeforeDelete;
    BeforeEdit = ASource->BeforeEdit;
    BeforeInsert = ASource->BeforeInsert;
    BeforeOpen = ASource->BeforeOpen;
    BeforePost = ASource->BeforePost;
    BeforeScroll = ASource->BeforeScroll;
    OnCalcFields = ASource->OnCalcFields;
    OnDeleteError = ASource->OnDeleteError;
    OnEditError = ASource->OnEditError;
    SetOnFilterRecord(ASource->OnFilterRecord());
    OnNewRecord = ASource->OnNewRecord;
    OnPostError = ASource->OnPostError;
    OnValidate = ASource->OnValidate;
    OnValidateDelete = ASource->OnValidateDelete;
    OnGetFakeFields = ASource->OnGetFakeFields;
    OnSetFakeFields = ASource->OnSetFakeFields;
    OnFocusControl = ASource->OnFocusControl;
    OnBeforeFocusControl = ASource->OnBeforeFocusControl;
    OnValidateHide = ASource->OnValidateHide;
    OnAfterUpdateFields = ASource->OnAfterUpdateFields;
    OnCorrectField = ASource->OnCorrectField;
    OnSoftValidateAbort = ASource->OnSoftValidateAbort;
    OnItemValidateCannotDeleteMessage = ASource->OnItemValidateCannotDeleteMessage;
    for (const Char* name : {u"OnCanAddIndex", u"OnAddIndex", u"OnAfterSort", u"OnParentForm"})
        CopyPublishedMethod(this, ASource, name);
}

// ---- read-only controls ------------------------------------------------------------------------------------------

void TQxCustomObjectDataSet::UpdateReadOnlyControlsState(TControl* AControl) {
    QX_ASSERT(AControl);
    String dataField;
    // A control without a DataField property is not bound to a field and is left alone.
    if (!gDataField || !gDataField(AControl, dataField)) return;
    IPtr<IQxBusinessObject> o = CurrentObject();
    // With no object there is nothing to write to, so the control is locked.
    if (!o) {
        if (gReadOnlySetter) gReadOnlySetter(AControl, true);
        return;
    }
    const String name = Trim(dataField);
    // A control with a blank DataField keeps its present state; otherwise the object decides
    // whether the field may be changed.
    if (!name.empty() && gReadOnlySetter) gReadOnlySetter(AControl, !o->CanUpdateField(name));
}

void TQxCustomObjectDataSet::UpdateReadOnlyControlsState(const std::vector<TControl*>& AControls) {
    for (TControl* c : AControls) UpdateReadOnlyControlsState(c);
}

void TQxCustomObjectDataSet::UpdateReadOnlyControlsStateRecursive(TControl* AControl) {
    QX_ASSERT(AControl);
    // Children are handled before the control itself. A container without a DataField is not
    // changed, but its children are still reached.
    if (gChildren)
        for (TControl* child : gChildren(AControl)) UpdateReadOnlyControlsStateRecursive(child);
    UpdateReadOnlyControlsState(AControl);
}

IPtr<IQxBusinessObject> TQxCustomObjectDataSet::ObjectToInsert() {
    IPtr<IQxBusinessObject> o = CurrentObject();
    // RaiseDatabaseError does not return, so callers get an object that is never null.
    if (!o) RaiseDatabaseError(u"DataSet doesn't support inserting data.", this);
    return o;
}

void TQxCustomObjectDataSet::AddItemToCollection(TQxDataItem* AItem, bool AAppend) {
    // An append, or an insertion with the navigator at the end, puts the item last; otherwise it
    // goes in at the navigator's current position.
    if (AAppend || Navigator()->IsEOF())
        Collection()->AddItem(AItem);
    else
        Collection()->InsertItem(Navigator()->GetCurrent(), AItem);
}
