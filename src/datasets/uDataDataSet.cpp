/*
 * Implements an editable dataset over a collection of data items. A read moves the navigator,
 * copies the item's values through fRow into the record buffer, then calculates and filters; a
 * post takes the buffer back into the item, validates it, and saves it at once or records it as a
 * cached update. Cached updates wait as buckets in fUpdates, found by item through fBucketOfItem,
 * with deleted items parked in fDeleted, and are applied at the latest on close. fRecNo follows
 * the navigator's zero-based position. Event handlers may free the dataset, so methods that run
 * them hold a TSurvival and test it before they touch members again.
 */
#include "datasets/uDataDataSet.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"
#include "business/uBusinessStructure.h"
#include "business/uListOfMonikers.h"
#include "datasets/uDataSetEventHandlers.h"
#include "datasets/uDataSetUtils.h"
#include "datasets/uMonikerData.h"
#include "gridbase/uVclDBGrids.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "persist/uParams.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLStrings.h"
#include "system/iQRLRegEx.h"
#include "system/uError.h"
#include "runtime/iGenericsCollections.h"
#include "runtime/uQRLStringList.h"

namespace {
// The moniker of a moniker item (an item that answers the moniker interface may stand in for one).
bool ItemMoniker(TQxDataItem* AItem, IPtr<IQxBusinessMoniker>& AMoniker) {
    // The concrete class is tried before the interface. The result tells what kind of item it is,
    // not that a moniker was obtained: AMoniker may be null with true returned, which is why
    // ItemObjectIsNew tests both.
    if (auto* m = dynamic_cast<TQxMonikerData*>(AItem)) {
        AMoniker = m->GetMoniker();
        return true;
    }
    if (auto* m = dynamic_cast<IQxDataItemMoniker*>(AItem)) {
        AMoniker = m->GetMoniker();
        return true;
    }
    return false;
}

// Whether the business object of an item was never stored.
bool ItemObjectIsNew(TQxDataItem* AItem) {
    // An item that knows the state answers for itself, and no business object has to be fetched
    // through the moniker. Without a moniker or an object the answer is false, so that Apply
    // treats the item as stored and deletes it.
    if (auto* state = dynamic_cast<IQxDataItemBusinessObjectState*>(AItem)) return state->BusinessObjectIsNew();
    IPtr<IQxBusinessMoniker> moniker;
    if (!ItemMoniker(AItem, moniker) || !moniker) return false;
    const IPtr<IQxBusinessObject> object = moniker->GetBusinessObject();
    return object && (object->GetState() & QxState(osNew));
}

const Char* const kNotStoredSuffix = u"Záznam nie je možné uložiť.";

// EAbort is the quiet exception: InternalPost passes it on without adding a text, and ValidateNow
// turns it into a false result. Whoever calls this has already told the user what there was to
// tell.
[[noreturn]] void Abort() {
    throw EAbort(DBConsts::SOperationAborted);
}

// The test ignores case and needs the whole prefix: "fake_Total" is a fake field, "FAKE" with its
// 4 characters is not. Fake fields are filled and stored through events, so their names are kept
// out of the requests for descriptions and of fRow.
bool IsFakeName(const String& AName) {
    return AName.size() >= 5 && CompareText(AName.substr(0, 5), u"FAKE_") == 0;
}


} // namespace

// ---- cached-update buckets ------------------------------------------------------------------------------------

TQxDataUpdateBucket::~TQxDataUpdateBucket() {
    // Takes the bucket out of the dataset's index, which would otherwise keep a pointer to freed
    // memory. The dataset's destructor clears fIndexedBy in buckets that outlive it, so this does
    // not call into a dead dataset.
    if (fIndexedBy) fIndexedBy->UnindexBucket(this);
}

// The cast is unchecked: a bucket has to be created with a TQxDataItem as its object, as
// RecordCachedUpdate does.
TQxDataItem* TQxDataUpdateBucket::DataItem() const {
    return static_cast<TQxDataItem*>(AsObject());
}

// Null for a bucket that is not in an update collection. Apply and Cancel therefore need the
// bucket to be still in its list.
TQxDataDataSet* TQxDataUpdateBucket::DataSet() const {
    auto* owner = dynamic_cast<TQxDataUpdateCollection*>(Owner());
    return owner ? owner->DataSet() : nullptr;
}

// Deletion wins over the other operations: an item edited and then deleted carries uoUpdate and
// uoDelete and is just deleted. An object that was never stored has nothing to delete and merely
// leaves the deleted collection. The bucket is removed last, so a save or delete that raises
// leaves the update pending.
void TQxDataUpdateBucket::Apply() {
    TQxDataDataSet* ds = DataSet();
    TQxDataItem* item = DataItem();
    if (fState.Contains(uoDelete)) {
        if (!ItemObjectIsNew(item)) ds->DeleteItem(item);
        ds->DeletedCollection()->Remove(item);
    } else {
        ds->SaveItem(item);
    }
    // the update list owns its buckets: this frees the bucket
    ds->Updates()->Remove(this);
}

// A new item is discarded, a deleted one returns to the main collection, an edited one reads its
// values again. uoNew and uoDelete do not meet in one bucket, because RecordCachedUpdate forgets
// an item that is deleted before it was ever applied.
void TQxDataUpdateBucket::Cancel() {
    TQxDataDataSet* ds = DataSet();
    TQxDataItem* item = DataItem();
    if (ds->Options().Contains(doAutoSelectOnPost)) item->SetSelected(false);
    if (fState.Contains(uoNew)) {
        ds->DiscardInsertedItem(item);
        ds->RemoveItemFromCollection(item);
    } else if (fState.Contains(uoDelete)) {
        item->SetCollection(ds->Collection());
    } else {
        ds->RefreshItem(item);
    }
    // the update list owns its buckets: this frees the bucket
    ds->Updates()->Remove(this);
}

// ---- construction -----------------------------------------------------------------------------------------

TQxDataDataSet::TQxDataDataSet(TComponent* AOwner)
    : TQxCustomDataSet(AOwner), fRow(std::make_unique<TQxParameters>()),
      fUpdates(std::make_unique<TQxDataUpdateCollection>(this)),
      fDeleted(MakeIntf<IQxCustomDataCollection, TQxDataCollection>(nullptr)),
      fFakeFields(std::make_unique<TQxParameters>()),
      fEventHandlers(MakeIntf<IQxDataSetNotifyEventHandlers, TQxDataSetNotifyEventHandlers>()) {}

// The order matters: the close runs first and needs the updates, the navigator and the collection.
// The buckets go while their index still exists, since their destructors look themselves up in it,
// and the navigator is released before the collection it is linked to.
TQxDataDataSet::~TQxDataDataSet() {
    CloseOnDestroy();
    fUpdates.reset();
    // buckets taken out of the list and still alive elsewhere forget this dataset
    for (auto& entry : fBucketOfItem) entry.second->fIndexedBy = nullptr;
    fBucketOfItem.clear();
    fDeleted = nullptr;
    fNavigator = nullptr;
    // The collection is disposed of explicitly, because others may hold references to it that
    // outlive this one.
    if (fCollection) {
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(fCollection)) d->Dispose();
        fCollection = nullptr;
    }
}

bool TQxDataDataSet::GetInterface(const TGUID& iid, void** obj) {
    return QxFindInterface<IQxDatasetEvents>(this, iid, obj) || QxFindInterface<IQxValidationCharObject>(this, iid, obj) ||
           TQxCustomDataSet::GetInterface(iid, obj);
}

// Created on first use, so that keys, grouping and the like can be set on a dataset that has not
// been opened yet.
IQxCustomDataCollection* TQxDataDataSet::Collection() {
    if (!fCollection) fCollection = CreateCollection();
    return fCollection.get();
}

// Also created on first use; the collection is attached here once, which creates it too if need
// be.
IQxDataCollectionNavigator* TQxDataDataSet::Navigator() {
    if (!fNavigator) {
        fNavigator = CreateNavigator();
        fNavigator->SetCollection(IPtr<IQxCustomDataCollection>(Collection()));
    }
    return fNavigator.get();
}

IPtr<IQxDataCollectionNavigator> TQxDataDataSet::CreateNavigator() {
    return MakeIntf<IQxDataCollectionNavigator, TQxDataCollectionNavigator>();
}

void TQxDataDataSet::SetReadOnly(bool Value) {
    CheckInactive();
    fReadOnly = Value;
}

// Allowed on a closed dataset, so the choice between saving at once and recording cannot change
// between two edits of one opening.
void TQxDataDataSet::SetCachedUpdates(bool Value) {
    CheckInactive();
    fCachedUpdates = Value;
}

bool TQxDataDataSet::GetCanModify() const {
    return TQxCustomDataSet::GetCanModify() && !fReadOnly;
}

// ---- opening and closing --------------------------------------------------------------------------------------

void TQxDataDataSet::SetActive(bool AValue) {
    // updates that a failed close kept are applied when the closed dataset is destroyed, as on every close
    if (!AValue && !Active() && Destroying() && fUpdates->Count() > 0) ApplyUpdatesOnDestroy();
    TQxCustomDataSet::SetActive(AValue);
}

void TQxDataDataSet::ApplyUpdatesOnDestroy() {
    // a destructor cannot raise: a failure goes to the application's exception handler and what was not
    // applied is cancelled
    try {
        ApplyUpdates();
    } catch (...) {
        InternalHandleException();
        try {
            // A failure of the cancel is swallowed: the first error has been reported and nothing
            // may leave a destructor.
            CancelUpdates();
        } catch (...) {
        }
    }
}

void TQxDataDataSet::CloseAccepted() {
    // pending cached updates are applied once BeforeClose let the close go on (a refused close leaves them
    // pending, and a handler may still cancel them) and while the dataset is open: a failure leaves it open
    // with its updates, instead of half closed
    if (fUpdates->Count() > 0) ApplyUpdates();
}

void TQxDataDataSet::InternalOpen() {
    // OnOpen may free the dataset: the open ends there (EAbort) and nothing of it is touched on the way out
    const TSurvival alive(this);
    ProfilerEnter(u"InternalOpen");
    LogCall(llEnter, u"InternalOpen");
    try {
        // Refused before any field or layout is touched, so there is nothing to undo.
        if (ComponentState().Contains(csDesigning)) RaiseDatabaseError(u"Not allowed in design mode.", this);
        InitBookmarkSize();
        InternalInitFieldDefs();
        // Without fields defined beforehand they are created from the FieldDefs that
        // InternalInitFieldDefs has just filled, so that call has to come first. PerfectFields
        // then adds labels, widths and read-only flags, which could not be set while there were no
        // fields.
        if (DefaultFields()) {
            CreateFields();
            PerfectFields();
            // Attaches a helper field for the group number or the selection mark. When naming or
            // attaching it fails, the field is freed and the open goes on without it.
            auto addCalc = [this](const String& name, TField* field) {
                try {
                    field->SetFieldName(name);
                    field->SetFieldKind(fkCalculated);
                    field->SetDataSet(this);
                } catch (...) {
                    delete field;
                }
            };
            if (!fGroupFieldName.empty() && !FindField(fGroupFieldName))
                addCalc(fGroupFieldName, new TIntegerField(this));
            if (!fSelectFieldName.empty() && !FindField(fSelectFieldName))
                addCalc(fSelectFieldName, new TBooleanField(this));
        }
        // Done once the field list is final, helper fields included. InternalClose takes these
        // steps back in the opposite order: layout, binding, then the created fields.
        BindFields(true);
        SetupRecordLayout(true);
        // The data fields are split anew on every open: fake fields become parameters in
        // fFakeFields, the rest are named to GetFields, which sets up fRow, the row that LoadItem
        // and StoreItem work with.
        fFakeFields->Clear();
        TQRLStringList names;
        for (TField* f : *Fields()) {
            if (f->FieldKind() != fkData) continue;
            if (IsFakeName(f->FieldName())) {
                if (TQxParameter* p = FieldToParameter(f)) fFakeFields->Add(p);
            } else {
                names.Add(f->FieldName());
            }
        }
        GetFields(&names, fRow.get());
        // Deleted items move from the main collection into fDeleted and may come back, so both
        // work on the same data pointer.
        fDeleted->SetDataPointer(Collection()->GetDataPointer());
        // The loading is bracketed as one group update. The bracket is closed on failure too,
        // unless a handler has freed the dataset and its collection with it.
        BeginGroupUpdate();
        try {
            DoOpen();
        } catch (...) {
            if (alive) EndGroupUpdate();
            throw;
        }
        EndGroupUpdate();
        // -1 stands for the place before the first record. The dataset counts as open from here,
        // before InternalFirst looks for the start position.
        fRecNo = -1;
        fIsOpen = true;
        InternalFirst();
    } catch (...) {
        if (alive) {
            LogCall(llLeave, u"InternalOpen");
            ProfilerExit(u"InternalOpen");
        }
        throw;
    }
    LogCall(llLeave, u"InternalOpen");
    ProfilerExit(u"InternalOpen");
}

// Runs its steps to the end even when one fails: the first exception is kept and raised again once
// the dataset is closed, and later ones are dropped. Raising at once would leave fields bound and
// records loaded.
void TQxDataDataSet::InternalClose() {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"InternalClose");
    LogCall(llEnter, u"InternalClose");
    TQxCustomDataSet::InternalClose();
    std::exception_ptr failure;
    bool keepUpdates = false;
    try {
        Navigator()->MoveFirstBeforeClose();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared after the navigator has moved, and before DoClose, whose handler then sees a dataset
    // that is no longer open.
    fIsOpen = false;
    const TSurvival alive(this);
    try {
        DoClose();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // OnClose may free the dataset: the close ends there
    if (!alive) {
        if (failure) std::rethrow_exception(failure);
        Abort();
    }
    // During destruction failures are reported and the remaining updates cancelled; on an ordinary
    // close they are kept and raised at the end.
    if (Destroying()) {
        ApplyUpdatesOnDestroy();
    } else {
        try {
            ApplyUpdates();
        } catch (...) {
            // an update left (recorded after the apply of an open dataset) is not dropped: the close ends
            // before the records and the updates are cleared, and says why
            if (!failure) failure = std::current_exception();
            keepUpdates = true;
        }
    }
    // The buckets go before the records, since they refer to the items. When the updates could not
    // be applied both stay: clearing the collection would take away the items that the pending
    // buckets still need.
    if (!keepUpdates) {
        fUpdates->Clear();
        try {
            Collection()->Clear();
            fDeleted->Clear();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    SetupRecordLayout(false);
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    LogCall(llLeave, u"InternalClose");
    if (failure) std::rethrow_exception(failure);
}

// Works in three passes: described fields get a definition and, where field objects exist, their
// properties; fake fields get a definition from the field object itself; then date and float
// fields get default formats.
void TQxDataDataSet::InternalInitFieldDefs() {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"InternalInitFieldDefs");
    FieldDefs()->Clear();
    TQRLStringList names;
    for (TField* f : *Fields()) {
        if (f->FieldKind() == fkData && !IsFakeName(f->FieldName())) names.Add(f->FieldName());
        // A visible calculated field with exactly one dot in its name is described as well:
        // "Owner.Name" is asked for, "Name" and "A.B.C" are not.
        if (f->FieldKind() == fkCalculated && f->Visible() &&
            std::count(f->FieldName().begin(), f->FieldName().end(), u'.') == 1)
            names.Add(f->FieldName());
    }
    IPtr<IQxFieldsStructure> descs = GetFieldDescriptions(&names);
    const bool haveFields = FieldCount() > 0;
    // No structure counts as no descriptions, and the later passes still run.
    const Integer count = descs ? descs->GetCount() : 0;
    for (Integer i = 0; i < count; ++i) {
        TQxBusinessFieldDescRecord* d = descs->GetDesc(i);
        const TFieldType type = FieldTypeOfDataType(d->DataType);
        // A negative size from the description becomes 0.
        const Integer size = FieldTypeTakesNoSize(type) ? 0 : std::max(d->Size, 0);
        // A name that is already defined is not added a second time.
        if (FieldDefs()->IndexOf(d->Name) < 0) FieldDefs()->Add(d->Name, type, size, false);
        // With no field objects yet just the definitions are made; once the fields have been
        // created, PerfectFields sets their properties.
        if (!haveFields) continue;
        TField* f = FindField(d->Name);
        if (!f) continue;
        if (f->Size() != size && !f->IsBlob() && !FieldTypeTakesNoSize(f->DataType())) f->SetSize(size);
        // The default format counts as none, so that it does not stand in the way of the format
        // made from size and precision further down.
        const String descFormat = d->fDisplayFormat == DefaultDisplayFormat ? String() : d->fDisplayFormat;
        // A format already set on the field wins over the one in the description.
        if (auto* nf = dynamic_cast<TNumericField*>(f)) {
            if (nf->DisplayFormat().empty() && !descFormat.empty()) nf->SetDisplayFormat(descFormat);
        } else if (auto* df = dynamic_cast<TDateTimeField*>(f)) {
            if (df->DisplayFormat().empty() && !descFormat.empty()) df->SetDisplayFormat(descFormat);
        }
        f->SetAlignment(FieldAlignmentToAlignment(d->Alignment));
        // The label is replaced where the field has none of its own: it is not stored, or it
        // merely repeats the field name.
        if (!d->fDisplayLabel.empty() && (!f->IsDisplayLabelStored() || f->DisplayLabel() == f->FieldName()))
            f->SetDisplayLabel(d->fDisplayLabel);
        if (auto* ff = dynamic_cast<TFloatField*>(f)) {
            ff->SetPrecision(d->Precision);
            // Comes after the description's format was tried, so a format is built just for float
            // fields that still have none.
            if (ff->DisplayFormat().empty()) ff->SetDisplayFormat(MakeNumericDisplayFormat(d->Size, d->Precision));
            // A text handler that is already assigned is kept.
            if (d->HasKind(fkDurationInS) && !ff->OnGetText)
                ff->OnGetText = TFieldGetTextEvent(this, &TQxDataDataSet::DurationGetText);
        }
    }
    // The descriptions know nothing of fake fields, so type and size are taken from the field
    // objects.
    for (TField* f : *Fields()) {
        if (f->FieldKind() != fkData || !IsFakeName(f->FieldName())) continue;
        if (FieldDefs()->IndexOf(f->FieldName()) >= 0) continue;
        FieldDefs()->Add(f->FieldName(), f->DataType(), FieldTypeTakesNoSize(f->DataType()) ? 0 : f->Size(), false);
    }
    for (TField* f : *Fields()) {
        if (auto* df = dynamic_cast<TDateTimeField*>(f)) {
            // Meant for date fields that were not asked for above, such as calculated ones without
            // a dot in their name.
            if (names.IndexOf(f->FieldName()) < 0 && df->DisplayFormat().empty())
                df->SetDisplayFormat(FormatSettings.ShortDateFormat);
        }
        if (auto* ff = dynamic_cast<TFloatField*>(f)) {
            // In such number formats a comma anywhere turns on thousands grouping: "0.00" becomes
            // "0.00,". The search for an existing comma keeps repeated calls from adding another,
            // and an empty format is filled first so that the comma has digits to group.
            if (FormatSettings.ThousandSeparator != 0 && ff->DisplayFormat().find(u',') == String::npos) {
                if (ff->DisplayFormat().empty())
                    ff->SetDisplayFormat(MakeNumericDisplayFormat(ff->DisplayWidth(), ff->Precision()));
                ff->SetDisplayFormat(ff->DisplayFormat() + u",");
            }
        }
    }
    // Called last, so that the handler sees the finished fields and can overrule the defaults set
    // above.
    if (OnCorrectField)
        for (TField* f : *Fields()) OnCorrectField(this, f);
}

// Text for editing is left empty; a duration is formatted for display alone. A float keeps the
// decimals of the field's precision, an integer counts whole seconds, and a field of another type
// shows its plain text.
void TQxDataDataSet::DurationGetText(TField* Sender, String& Text, bool DisplayText) {
    if (!DisplayText) {
        Text.clear();
        return;
    }
    if (auto* ff = dynamic_cast<TFloatField*>(Sender))
        Text = CFxDateTime::FormatDurationInS(ff->AsFloat(), ff->Precision(), false);
    else if (dynamic_cast<TIntegerField*>(Sender))
        Text = CFxDateTime::FormatDurationInS(Sender->AsInteger(), 0, false);
    else
        Text = Sender->AsString();
}

// Finishes fields that have just been created, where InternalInitFieldDefs found no field objects
// to work on. A label other than the field name is left alone.
void TQxDataDataSet::PerfectFields() {
    TQRLStringList names;
    for (TField* f : *Fields())
        if (f->FieldKind() == fkData) names.Add(f->FieldName());
    IPtr<IQxFieldsStructure> descs = GetFieldDescriptions(&names);
    const Integer count = descs ? descs->GetCount() : 0;
    for (Integer i = 0; i < count; ++i) {
        TQxBusinessFieldDescRecord* d = descs->GetDesc(i);
        TField* f = FindField(d->Name);
        if (!f) continue;
        if (f->DisplayLabel() == f->FieldName() && !d->fDisplayLabel.empty()) f->SetDisplayLabel(d->fDisplayLabel);
        f->SetDisplayWidth(d->DisplayWidth);
        // Non-persistent fields are read-only, and so are fkAutoRO ones with a code from 800000
        // up: with code 799999 the flag has no effect. StoreItem skips read-only fields, so this
        // also decides what a post writes to the item.
        f->SetReadOnly(!d->HasKind(fkPersistent) || (d->Code >= 800000 && d->HasKind(fkAutoRO)));
    }
}

void TQxDataDataSet::CreateDefaultFields() {
    // Leaves existing fields untouched. With none, the same steps as in InternalOpen make them
    // without opening the dataset.
    if (FieldCount() > 0) return;
    InitFieldDefs();
    CreateFields();
    PerfectFields();
}

// ---- records ------------------------------------------------------------------------------------------------

Integer TQxDataDataSet::GetRecordCount() const {
    // The cast is needed because Collection() creates the collection on first use.
    return const_cast<TQxDataDataSet*>(this)->Collection()->RecordCount();
}

// Turns the zero-based fRecNo into a number from 1: 4 gives 5. Before the first record the result
// is 1 when there are records and 0 when there are none. The cursor is first brought to the active
// record, since the dataset may have read ahead of it.
Integer TQxDataDataSet::GetRecNo() const {
    auto* self = const_cast<TQxDataDataSet*>(this);
    if (Active()) self->UpdateCursorPos();
    if (fRecNo == -1 && GetRecordCount() > 0) return 1;
    return fRecNo + 1;
}

void TQxDataDataSet::SetRecNo(Integer Value) {
    // the post of a pending edit, BeforeScroll and the re-read run handlers that may free the dataset
    const TSurvival alive(this);
    CheckBrowseMode();
    // A number outside 1 to the record count is ignored without an error. A pending edit has been
    // posted by then, as CheckBrowseMode comes first.
    if (!alive || Value < 1 || Value > GetRecordCount()) return;
    DoBeforeScroll();
    if (!alive) return;
    try {
        // Both positions are zero-based: record 3 sets 2 in fRecNo and in the navigator. The
        // re-read then fills the buffers from there.
        fRecNo = Value - 1;
        Navigator()->SetCurrent(Value - 1);
        Resync(0);
    } catch (...) {
        // The after-scroll event follows also when the re-read fails, so listeners see it paired
        // with the before-scroll one.
        if (alive) DoAfterScroll();
        throw;
    }
    if (alive) DoAfterScroll();
}

bool TQxDataDataSet::IsSequenced() const {
    // records dropped by this dataset's own filter handler have no stable numbers
    return !(Filtered() && OnFilterRecord());
}

bool TQxDataDataSet::BookmarkValid(const TBookmark& ABookmark) const {
    return const_cast<TQxDataDataSet*>(this)->Collection()->Exists(ABookmark);
}

Integer TQxDataDataSet::CompareBookmarks(const TBookmark& B1, const TBookmark& B2) const {
    // An empty bookmark sorts behind a filled one, and two empty ones are equal.
    if (B1.empty() && B2.empty()) return 0;
    if (B1.empty()) return 1;
    if (B2.empty()) return -1;
    // the order of two bookmarks is that of their keys; nothing is read through them
    if (B1.size() != 8 || B2.size() != 8) throw EQxDataSetException(SBookmarkSizeMismatch);
    // Copied bytewise, because the bookmark's storage need not be aligned for a 64-bit read. Just
    // the sign of the comparison is returned: a difference of the two values would not fit the
    // result.
    uint64_t a = 0, b = 0;
    std::memcpy(&a, B1.data(), 8);
    std::memcpy(&b, B2.data(), 8);
    return a < b ? -1 : (a > b ? 1 : 0);
}

TQxDataItem* TQxDataDataSet::CurrentItem() {
    // In these states the active buffer belongs to no item: nothing is open, or the record exists
    // as a buffer alone until the post.
    if (State() == dsInactive || State() == dsInsert || fAfterInsertCalcFields) return nullptr;
    if (Navigator()->IsEmpty()) return nullptr;
    UpdateCursorPos();
    // A cursor standing before the first or after the last item is brought back to a record by a
    // re-read. Not during calculation: the re-read goes through GetRecord, which calculates again.
    if (State() != dsCalcFields && Navigator()->GetStatus() != nsBrowse && !IsEmpty()) Resync(0);
    return Navigator()->GetCurrentItem();
}

// For operations that change a record. The cursor has to stand on the very item the active buffer
// was read from; otherwise it raises, so that an edit or a delete does not hit a neighbour.
TQxDataItem* TQxDataDataSet::RecordItem() {
    TQxDataItem* item = CurrentItem();
    TBookmark b;
    GetBookmarkData(ActiveBuffer(), b);
    // only the references are compared: the record's item may be freed already
    if (!item || item != TQxDataItem::BookmarkReference(b)) RaiseDatabaseError(DBConsts::SRecordNotFound, this);
    return item;
}

// Goes by the bookmark in the buffer in use and not by the cursor, which may stand elsewhere while
// several records are being shown. Null when the collection does not find the item.
TQxDataItem* TQxDataDataSet::ActiveItem() {
    TRecordBuffer buffer;
    if (Navigator()->IsEmpty() || !GetActiveRecBuf(buffer)) return nullptr;
    TBookmark b;
    GetBookmarkData(buffer, b);
    TQxDataItem* item = nullptr;
    Collection()->GetDataItemByBookmark(b, item);
    return item;
}

// Returns the reference kept in the active buffer without a lookup in the collection, unlike
// ActiveItem.
TQxDataItem* TQxDataDataSet::DataBookmark() {
    if (!BookmarkAvailable()) return nullptr;
    TBookmark b;
    GetBookmarkData(ActiveBuffer(), b);
    return TQxDataItem::BookmarkReference(b);
}

void TQxDataDataSet::SetDataBookmark(TQxDataItem* AItem) {
    GotoBookmark(AItem->AsDataBookmark());
}

void TQxDataDataSet::SetKeysDefinition(const IPtr<IQxKeysDefinition>& AValue) {
    Collection()->SetKeysDefinition(AValue);
    // New keys change the order of the records just when the collection is sorted; otherwise no
    // re-read is needed.
    if (Active() && Collection()->GetSorted()) {
        // the re-read tells the sources, whose handlers may free the dataset
        const TSurvival alive(this);
        Resync(0);
        if (alive) UpdateCursorPos();
    }
}

// The bookmark is taken from the cursor, so the cursor must already stand on the record being
// loaded. RecordItem and ActiveItem later find the item through it.
void TQxDataDataSet::InitRecordBookmark(TRecordBuffer ABuffer) {
    SetBookmarkFlag(ABuffer, bfCurrent);
    SetBookmarkData(ABuffer, Navigator()->GetBookmarkBytes());
}

// Uses the same end marks as InternalFirst and InternalLast: -1 before the first record, the
// record count after the last, so 5 with records 0 to 4. grError leaves the number as it was.
void TQxDataDataSet::UpdateRecNo(TGetResult AResult, bool ADoCheck, Integer& ARecNo) {
    switch (AResult) {
    case grOK: ARecNo = Navigator()->GetCurrent(); break;
    case grBOF: ARecNo = -1; break;
    case grEOF: ARecNo = GetRecordCount(); break;
    case grError:
        if (ADoCheck) RaiseDatabaseError(u"No Records", this);
        break;
    }
}

// Moves as asked and loads the record. For gmNext and gmPrior the loop repeats until the filter
// accepts a record or an end is reached: with records 2 and 3 rejected, a next from record 1 ends
// on 4. gmCurrent does not move, so a rejected record gives grError; trying again would loop
// forever.
TGetResult TQxDataDataSet::GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool ADoCheck) {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"GetRecord");
    // the calculation and the filter may free the dataset: the read ends there (EAbort)
    const TSurvival alive(this);
    fFieldValueFromBusinessObjectToDatasetLastErrorText.clear();
    if (Collection()->IsEmpty()) return grEOF;
    TGetResult result = grOK;
    try {
        IQxDataCollectionNavigator* nav = Navigator();
        for (;;) {
            result = grOK;
            switch (AGetMode) {
            case gmCurrent:
                result = nav->IsBOF() ? grBOF : (nav->IsEOF() ? grEOF : grOK);
                break;
            case gmNext:
                nav->MoveNext();
                if (nav->IsEOF()) result = grEOF;
                break;
            case gmPrior:
                nav->MovePrevAndGetResult(result);
                break;
            }
            if (result != grOK) break;
            bool accepted = true;
            try {
                // The order counts: bookmark and values must be in the buffer before the
                // calculation reads them, and the filter may use calculated fields.
                InitRecordBookmark(ABuffer);
                LoadItem(nav->GetCurrentItem(), ABuffer);
                GetCalcFields(ABuffer);
                accepted = RecordFilter(ABuffer);
            } catch (const Exception& e) {
                // a calculation that freed the dataset leaves nothing to read
                if (!alive) throw;
                // The text is kept for whoever asks why the read failed, since the result says no
                // more than grError. It is cleared at the start of the next read.
                fFieldValueFromBusinessObjectToDatasetLastErrorText = e.Message();
                result = grError;
                break;
            }
            if (accepted) break;
            if (AGetMode == gmCurrent) {
                result = grError;
                break;
            }
        }
        UpdateRecNo(result, ADoCheck, fRecNo);
    } catch (...) {
        if (!alive) throw;
        // Failures other than the loss of the dataset are reported through the result instead of
        // an exception.
        return grError;
    }
    return result;
}

bool TQxDataDataSet::GetFieldData(TField* AField, void* ABuffer) {
    bool result = TQxCustomDataSet::GetFieldData(AField, ABuffer);
    // Begin and end together mean that there is no record, so what the buffer holds is not a
    // value. Inserting, calculating, filtering and the exchange of fake fields are exempt: they
    // work on a buffer that need not belong to a current record.
    if (result && State() != dsInsert && State() != dsCalcFields && State() != dsFilter && !fFakeFieldsBuffer &&
        GetBOF() && GetEOF())
        result = false;
    return result;
}

bool TQxDataDataSet::GetActiveRecBuf(TRecordBuffer& ABuffer) {
    // While fake fields are exchanged, field access is directed to the buffer being loaded or
    // stored, which need not be the active one.
    if (fFakeFieldsBuffer) {
        ABuffer = fFakeFieldsBuffer;
        return true;
    }
    return TQxCustomDataSet::GetActiveRecBuf(ABuffer);
}

// With direct reading the value read from the buffer is replaced by the item's present value, so
// changes made to the item show without a re-read. The record being edited is left out, since its
// buffer holds input that the item does not have yet.
void TQxDataDataSet::ReadFieldData(TField* AField, void* AData) {
    TQxCustomDataSet::ReadFieldData(AField, AData);
    if (!DirectFieldReading()) return;
    if (IsEditMode(State()) && (CurrentRecord() == -1 || CurrentRecord() == ActiveRecord())) return;
    QX_ASSERT(!AField->IsBlob());
    TQxDataItem* item = ActiveItem();
    if (!item) return;
    std::unique_ptr<TQxParameters> params(new TQxParameters());
    TQxParameter* p = CreateParameterForFieldType(AField->DataType(), AField->FieldName());
    if (!p) return;
    params->Add(p);
    item->GetFieldValues(params.get());
    ParameterToFieldData(params->ParamByName(AField->FieldName()), AField, AData);
}

// ---- positioning --------------------------------------------------------------------------------------------

void TQxDataDataSet::InternalFirst() {
    // When the wanted ID is found, fIDForOpen stays set; when not, it is cleared. OpenWithSeek
    // reads the outcome from that.
    fRecNo = -1;
    if (!fIDForOpen.empty() && Navigator()->InternalFirstGotoID(fRecNo, fIDForOpen)) return;
    fIDForOpen.clear();
    Navigator()->MoveToBOF();
}

void TQxDataDataSet::InternalLast() {
    // One past the last record: the fetch that follows steps backwards onto it.
    fRecNo = GetRecordCount();
    Navigator()->MoveToEOF();
}

// Callers get one kind of error, whatever went wrong in the navigator. The code of a QxError is
// kept, other exceptions give 0.
void TQxDataDataSet::InternalGotoBookmark(const TBookmark& ABookmark) {
    try {
        Navigator()->GotoBookmark(ABookmark, fRecNo);
    } catch (const QxError& e) {
        throw EQxDatabaseError(DBConsts::SBookmarkNotFound, e.ErrorCode());
    } catch (const Exception&) {
        throw EQxDatabaseError(DBConsts::SBookmarkNotFound, 0);
    }
}

void TQxDataDataSet::OpenWithSeek(const String& AID, bool ADoResync) {
    fIDForOpen = AID;
    // the opening's handlers may free the dataset: the seek ends there
    const TSurvival alive(this);
    // After a failed open the ID is dropped, or the next plain open would seek it.
    try {
        Open();
    } catch (...) {
        if (alive) fIDForOpen.clear();
        throw;
    }
    if (!alive) return;
    // Still set when InternalFirst found the ID, and also when the dataset was open already and
    // Open had nothing to do. In both cases the position is set by ID; a cleared one means that
    // the ID was not found, and the cursor goes to the first record.
    const bool seekPending = !fIDForOpen.empty();
    if (ADoResync) {
        if (seekPending)
            Navigator()->SetPositionToID(fRecNo, AID);
        else
            Navigator()->MoveFirst();
        Resync(0);
        if (!alive) return;
    }
    fIDForOpen.clear();
}

bool TQxDataDataSet::Seek(const String& AKey, TQxSeekFlags AFlags) {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"Seek");
    // Goes into the search as the place to start from and comes back as the place to go to.
    TBytes bookmark = GetBookmark();
    const bool found = Collection()->Seek(AKey, AFlags, bookmark);
    // also a failed seek goes to its bookmark (the one it started from): the record is read again and the
    // scroll events tell the listeners where the search ended
    GotoBookmark(bookmark);
    return found;
}

bool TQxDataDataSet::SeekID(const String& AID) {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"SeekID");
    // With the records sorted in order 0 and no filter handler dropping some, the ID is sought as
    // a key. Otherwise the collection looks it up, and there a failed search leaves the cursor
    // where it was, while Seek re-reads the record also then.
    if (IsSequenced() && Collection()->GetSorted() && Collection()->GetOrder() == 0) return Seek(AID, {});
    if (IsEmptyOID(AID)) return false;
    TBytes bookmark;
    if (!Collection()->SeekID(AID, bookmark)) return false;
    GotoBookmark(bookmark);
    return true;
}

void TQxDataDataSet::FindInSort(const String& ASortValue) {
    Navigator()->FindInSort(ASortValue);
    if (!IsEmpty()) {
        // The navigator was moved behind the dataset's back, so the buffers are read again for
        // exactly that record and the scroll event is raised by hand.
        Resync(rmExact);
        DoAfterScroll();
    }
}

// Tries the cheap ways first: a seek when the sole key field is named "ID", then the record the
// cursor is on, then a walk over the records. A match on the current record returns true without
// moving, so a repeated call finds the same record again.
bool TQxDataDataSet::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    // the post of a pending edit and the walk's scroll handlers may free the dataset: nothing is found then
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive || IsEmpty()) return false;
    const std::vector<TField*> fields = GetFieldList(KeyFields);
    if (fields.size() == 1 && KeyFields == u"ID" && SeekID(VarToStr(KeyValues))) return true;
    if (MatchesKeys(fields, KeyValues, Options)) return true;
    // the records are walked from the first one with controls disabled, and the dataset goes back to where
    // it was when none matches
    DisableControls();
    const TBookmark saved = GetBookmark();
    bool found = false;
    try {
        First();
        while (alive && !Eof() && !(found = MatchesKeys(fields, KeyValues, Options))) Next();
        if (!alive) return false;
        // After a match the cursor stays on the record found. The old place is checked first, as
        // the walk's handlers may have removed that record.
        if (!found && !saved.empty() && BookmarkValid(saved)) GotoBookmark(saved);
    } catch (...) {
        if (alive) EnableControls();
        throw;
    }
    if (!alive) return false;
    EnableControls();
    return found;
}

// The result follows the order of the records, not that of the argument: with records a, b, c the
// list c, a, a gives a, c. Repeated bookmarks come out once, and those without a record are left
// out.
std::vector<TBytes> TQxDataDataSet::SortBookmarkList(const std::vector<TBytes>& ABookmarks) {
    std::vector<TBytes> result;
    // looked up sorted: a search through the whole list for every record costs records x selection; any fixed
    // order serves, by length and then by bytes
    const auto less = [](const TBytes& A, const TBytes& B) {
        // Sorting and searching must use this same order, or the binary search misses entries. The
        // empty check keeps memcmp from getting a null pointer.
        if (A.size() != B.size()) return A.size() < B.size();
        return !A.empty() && std::memcmp(A.data(), B.data(), A.size()) < 0;
    };
    std::vector<TBytes> sought(ABookmarks);
    std::sort(sought.begin(), sought.end(), less);
    // the walk's scroll handlers may free the dataset: nothing of it is touched then
    const TSurvival alive(this);
    DisableControls();
    const TBookmark saved = GetBookmark();
    try {
        First();
        while (alive && !Eof()) {
            const TBookmark b = GetBookmark();
            if (std::binary_search(sought.begin(), sought.end(), b, less)) result.push_back(b);
            Next();
        }
    } catch (...) {
        // The cursor goes back to its old place on failure as well as on success, and the controls
        // are enabled after that so that they do not show the walk.
        if (alive && !saved.empty() && BookmarkValid(saved)) GotoBookmark(saved);
        if (alive) EnableControls();
        throw;
    }
    if (alive && !saved.empty() && BookmarkValid(saved)) GotoBookmark(saved);
    if (alive) EnableControls();
    return result;
}

std::vector<TBytes> TQxDataDataSet::GetInvalidBookmarks(const std::vector<TBytes>& ABookmarks) {
    std::vector<TBytes> result;
    if (ABookmarks.empty()) return result;
    // the items gathered once: a search through the collection for every bookmark costs bookmarks x items
    std::unordered_set<const TQxDataItem*> items;
    IQxCustomDataCollection* c = Collection();
    for (Integer i = 0; i < c->GetCount(); ++i) items.insert(c->GetItem(i));
    for (const TBytes& b : ABookmarks) {
        const TQxDataItem* p = TQxDataItem::BookmarkReference(b);
        // Pointers are compared and not followed, as the item behind a bookmark may be gone. A
        // bookmark without a reference is invalid too. The result keeps the order and repetitions
        // of the argument.
        if (!p || !items.count(p)) result.push_back(b);
    }
    return result;
}

// A null list gives an empty set, not null, and repeated bookmarks fall together.
IPtr<IQxHashSet<TBytes>> TQxDataDataSet::GetInvalidBookmarks(TBookmarkList* AList) {
    IPtr<IQxHashSet<TBytes>> result = CFxHashSetFactory<TBytes>::New();
    if (!AList) return result;
    for (const TBytes& b : GetInvalidBookmarks(AList->ToArray())) result->Add(b);
    return result;
}

// A character is allowed unless a rule forbids it: blank, fake and calculated names, fields
// without a single description and fields without a pattern accept it. Just then is the one
// character matched against the pattern.
bool TQxDataDataSet::IsValidChar(const String& AFieldName, Char Key) {
    if (QRLString::IsBlank(AFieldName) || IsFakeName(AFieldName)) return true;
    TField* f = FieldByName(AFieldName);
    if (f->Calculated()) return true;
    TQRLStringList names;
    names.Add(AFieldName);
    IPtr<IQxFieldsStructure> descs = GetFieldDescriptions(&names);
    if (!descs || descs->GetCount() != 1) return true;
    const String valid = descs->GetDesc(0)->ValidChars;
    if (QRLString::IsBlank(valid)) return true;
    return QRLRegEx::Match(String(1, Key), valid);
}

IPtr<IQxKeysDefinition> TQxDataDataSet::KeysDefinition() {
    return GetKeysDefinition();
}

IPtr<IQxKeysDefinition> TQxDataDataSet::GetKeysDefinition() {
    return Collection()->GetKeysDefinition();
}

IPtr<IQxListOfMonikers> TQxDataDataSet::GetAllMonikers() {
    return DoGetAllMonikers();
}

IPtr<IQxListOfMonikers> TQxDataDataSet::DoGetAllMonikers() {
    IPtr<IQxListOfMonikers> list = MakeIntf<IQxListOfMonikers, TQxListOfMonikers>();
    IPtr<IQxDataItemList> items = Collection()->GetAllItems();
    for (Integer i = 0; i < items->GetCount(); ++i) {
        // every item of a dataset that lists monikers is a moniker item
        IPtr<IQxBusinessMoniker> moniker;
        // Called outside the assertion, since it also fetches the moniker that is added to the
        // list.
        const bool isMonikerItem = ItemMoniker(items->GetItem(i), moniker);
        QX_ASSERT(isMonikerItem);
        list->Add(moniker);
    }
    return list;
}

// ---- editing ------------------------------------------------------------------------------------------------

String TQxDataDataSet::GetSoftValidateQuestion() {
    return u"Chcete záznam napriek tomu uložiť?";
}

void TQxDataDataSet::RefreshItem(TQxDataItem* AItem) {
    if (!fOptions.Contains(doNoRefresh) && AItem) AItem->Refresh();
}

// fRow is one shared row, overwritten by the next load, so its values are to be used before
// another record is read. The fake fields follow from their own event.
void TQxDataDataSet::LoadItem(TQxDataItem* AItem, TRecordBuffer ABuffer) {
    AItem->GetFieldValues(fRow.get());
    RowToBuffer(fRow.get(), ABuffer, true, false);
    LoadFakeFields(ABuffer);
}

// Writes the buffer into the item. fRow takes the whole buffer, but the item gets copies of the
// editable data fields alone, so a post does not write read-only values back. Fake fields are not
// in fRow and go through StoreFakeFields at the end.
void TQxDataDataSet::StoreItem(TQxDataItem* AItem, TRecordBuffer ABuffer) {
    if (fOptions.Contains(doNoUpdate)) return;
    BufferToRow(fRow.get(), ABuffer, true);
    std::unique_ptr<TQxParameters> editable(new TQxParameters());
    for (TField* f : *Fields()) {
        if (f->FieldKind() != fkData || f->ReadOnly()) continue;
        if (TQxParameter* p = fRow->ParamByName(f->FieldName())) editable->Add(p->Clone());
    }
    if (editable->Count() > 0) {
        try {
            AItem->SetFieldValues(editable.get());
        } catch (const QxError& e) {
            // This one code becomes a warning to the user and a quiet abort; other errors go on to
            // the caller.
            if (e.ErrorCode() != 1531) throw;
            TQxForm* form = ParentFormOrLeave();
            ShowMsg(u"Upozornenie", u"Zmena hodnoty niektorých položiek nie je povolená.", QRLMessageBox::mdWarning,
                    form, false, 0);
            Abort();
        }
    }
    StoreFakeFields(ABuffer, nullptr);
}

// Distinguishes two refusals. When canSave comes back false, the user is told, the field is
// focused and the store ends. When the item may be saved but names a field, the user or OnValidate
// decides; doNoSoftValidate skips that question. No field name and canSave true means that the
// item passes.
void TQxDataDataSet::ValidateItem(TQxDataItem* AItem) {
    if (fOptions.Contains(doNoValidate)) return;
    const TSurvival alive(this);
    String msg;
    bool canSave = true;
    const String fieldName = AItem->Validate(msg, canSave);
    if (!canSave) {
        if (msg.empty())
            msg = u"Objekt nespĺňa podmienky pre uloženie. Konkrétnu príčinu nie je možné v tejto chvíli "
                  u"špecifikovať.";
        // Asked for before the message is shown, because the answer may free the dataset, and then
        // the operation ends without a message.
        TQxForm* form = ParentFormOrLeave();
        ShowMsg(GetItemDisplayName(AItem), msg, QRLMessageBox::mdWarning, form, false, 0);
        if (alive) FocusControl(fieldName);
        Abort();
    }
    if (!fieldName.empty() && !fOptions.Contains(doNoSoftValidate)) {
        bool perform = true;
        if (OnValidate) {
            OnValidate(this, msg, perform);
        } else {
            TQxForm* form = ParentFormOrLeave();
            perform = ShowMsgBox(GetItemDisplayName(AItem), msg + u"\r\n" + GetSoftValidateQuestion(),
                                 QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 0, 0, form, false, 0) == mrYes;
        }
        // a handler that freed the dataset ends the store
        if (!alive) Abort();
        if (!perform) {
            FocusControl(fieldName);
            if (!alive) Abort();
            SoftValidateAbort();
        }
    }
}

void TQxDataDataSet::ValidateDeleteItem(TQxDataItem* AItem) {
    if (fOptions.Contains(doNoValidateDelete)) return;
    const TSurvival alive(this);
    String msg;
    bool canDelete = true;
    if (AItem->ValidateDelete(msg, canDelete)) return;
    if (fOptions.Contains(doNoSoftDelete)) return;
    // The item allows the deletion but has an objection: a handler or the user decides, and a no
    // ends the delete quietly.
    if (canDelete) {
        bool perform = true;
        if (OnValidateDelete) {
            OnValidateDelete(this, msg, perform);
        } else {
            TQxForm* form = ParentFormOrLeave();
            perform = ShowMsgBox(GetItemDisplayName(AItem), msg + u"\r\nChcete záznam napriek tomu zmazať?",
                                 QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 0, 0, form, false, 0) == mrYes;
        }
        // a handler that freed the dataset ends the delete
        if (!perform || !alive) Abort();
        return;
    }
    // a hard refusal stops the delete; a handler only replaces the message
    if (OnValidateDelete) {
        bool perform = false;
        OnValidateDelete(this, msg, perform);
        Abort();
    }
    bool show = true;
    const String text = msg + u"\r\nZáznam nie je možné zmazať.";
    // The handler can show the message in its own way and clear show to suppress the box. The
    // delete ends either way.
    if (OnItemValidateCannotDeleteMessage) OnItemValidateCannotDeleteMessage(this, text, show);
    if (!alive) Abort();
    if (show) {
        TQxForm* form = ParentFormOrLeave();
        ShowMsg(GetItemDisplayName(AItem), text, QRLMessageBox::mdWarning, form, false, 0);
    }
    Abort();
}

void TQxDataDataSet::SaveItem(TQxDataItem* AItem) {
    if (!fOptions.Contains(doNoSave)) AItem->Save();
}

void TQxDataDataSet::DeleteItemData(TQxDataItem* AItem) {
    if (!fOptions.Contains(doNoDelete)) AItem->Delete();
}

void TQxDataDataSet::RemoveItemFromCollection(TQxDataItem* AItem) {
    Collection()->Remove(AItem);
}

TQxDataUpdateBucket* TQxDataDataSet::FindBucket(TQxDataItem* AItem) const {
    auto it = fBucketOfItem.find(AItem);
    if (it == fBucketOfItem.end()) return nullptr;
    // a bucket taken out of the update list is no longer pending
    return it->second->Owner() == fUpdates.get() ? it->second : nullptr;
}

void TQxDataDataSet::AddBucket(TQxDataUpdateBucket* ABucket) {
    // The item is remembered in the bucket as its key, so that UnindexBucket can find the entry
    // without asking the bucket for its object. A later bucket of the same item takes over the
    // entry.
    fUpdates->Add(ABucket);
    ABucket->fIndexedBy = this;
    ABucket->fIndexedItem = ABucket->DataItem();
    fBucketOfItem[ABucket->fIndexedItem] = ABucket;
}

void TQxDataDataSet::UnindexBucket(TQxDataUpdateBucket* ABucket) {
    auto it = fBucketOfItem.find(ABucket->fIndexedItem);
    // Erased just when the entry is still this bucket's own, since a newer bucket of the same item
    // may have replaced it.
    if (it != fBucketOfItem.end() && it->second == ABucket) fBucketOfItem.erase(it);
}

void TQxDataDataSet::DropPendingUpdate(TQxDataItem* AItem) {
    TQxDataUpdateBucket* bucket = FindBucket(AItem);
    if (!bucket) return;
    // Read before the bucket is removed, because the removal frees it.
    const bool inserted = bucket->State().Contains(uoNew);
    fUpdates->Remove(bucket); // freed by the list
    if (inserted) DiscardInsertedItem(AItem);
}

// AOperation is 0 for an insert, 1 for an edit and 2 for a delete. With cached updates the change
// is recorded, otherwise it is carried out now. A direct delete comes before the removal from the
// collection, so an item whose deletion fails stays among the records.
void TQxDataDataSet::ApplyItemUpdate(TQxDataItem* AItem, Integer AOperation) {
    if (fOptions.Contains(doAutoSelectOnPost)) AItem->SetSelected(true);
    if (fCachedUpdates) {
        RecordCachedUpdate(AItem, AOperation);
        return;
    }
    if (AOperation == 2) {
        DeleteItem(AItem);
        RemoveItemFromCollection(AItem);
    } else {
        SaveItem(AItem);
    }
}

// Merges the operations on one item into one bucket: insert then edit gives uoNew and uoUpdate,
// edit then delete gives uoUpdate and uoDelete, and insert then delete leaves nothing, as the item
// was never stored.
void TQxDataDataSet::RecordCachedUpdate(TQxDataItem* AItem, Integer AOperation) {
    TQxDataUpdateBucket* bucket = FindBucket(AItem);
    // A copy, because the bucket it comes from is freed a few lines on.
    const TQxDataUpdateOperations previous = bucket ? bucket->State() : TQxDataUpdateOperations();
    if (AOperation == 2) {
        if (bucket) fUpdates->Remove(bucket); // freed by the list
        if (previous.Contains(uoNew)) {
            DiscardInsertedItem(AItem);
            RemoveItemFromCollection(AItem);
            return;
        }
        // The item leaves the visible records but is kept, so that Apply can delete it and Cancel
        // can bring it back.
        AItem->SetCollection(fDeleted.get());
        auto* b = TQxBucket::New<TQxDataUpdateBucket>({QxArg::Obj(AItem)});
        b->fState = previous;
        b->fState.Include(uoDelete);
        AddBucket(b);
        return;
    }
    if (!bucket) {
        bucket = TQxBucket::New<TQxDataUpdateBucket>({QxArg::Obj(AItem)});
        AddBucket(bucket);
    }
    bucket->fState.Include(AOperation == 0 ? uoNew : uoUpdate);
}

// Takes the first bucket until none is left, since Apply removes its bucket when done. An update
// that raises ends the loop and stays in the list with those behind it; what was applied before is
// not undone.
void TQxDataDataSet::ApplyUpdates() {
    while (fUpdates->Count() > 0) static_cast<TQxDataUpdateBucket*>(fUpdates->GetBucket(0))->Apply();
    if (IsCursorOpen() && Active()) {
        UpdateCursorPos();
        Resync(0);
    }
}

void TQxDataDataSet::CancelUpdates() {
    while (fUpdates->Count() > 0) static_cast<TQxDataUpdateBucket*>(fUpdates->GetBucket(0))->Cancel();
    // The buffers are read again just in an open dataset; the calls made while closing or
    // destroying have none to fill.
    if (IsCursorOpen() && Active()) {
        UpdateCursorPos();
        Resync(0);
    }
}

// Serves the one-step append and insert, which skip the edit state. The item joins the collection
// before its values are stored, so a failure has to take it out again. Unlike InternalPost, no
// ValidateItem is run.
void TQxDataDataSet::InternalAddRecord(TRecordBuffer ABuffer, bool AAppend) {
    TQxDataItem* item = CreateInsertedItem();
    AddItemToCollection(item, AAppend);
    try {
        // AppendRecordWithoutData and InsertRecordWithoutData set the flag; the item then keeps
        // the values it was created with.
        if (!fAppendRecordWithoutData) StoreItem(item, ABuffer);
        ApplyItemUpdate(item, 0);
    } catch (...) {
        DiscardInsertedItem(item);
        RemoveItemFromCollection(item);
        throw;
    }
    // the cursor stands on the new record
    if (Collection()->IndexOf(item) >= 0) Navigator()->SetBookmark(item);
}

// Both calls raise, so the second is reached just when no extra line for the user is wanted.
void TQxDataDataSet::RaisePostError(const Exception& E) {
    if (fInteractiveErrorMessages) RaiseDatabaseError(E.Message() + u"\r\n" + kNotStoredSuffix);
    RaiseDatabaseError(E.Message());
}

// An edit works on the existing item. For an insert the item is created only now: until the post
// the new record was a buffer and nothing more. Store, validation and the update follow in that
// order, since the validation judges the item and not the buffer.
void TQxDataDataSet::InternalPost() {
    if (!IsEditMode(State())) return;
    const TSurvival alive(this);
    TQxCustomDataSet::InternalPost();
    TQxDataItem* item;
    Integer operation;
    bool wasEOF = false;
    if (State() == dsEdit) {
        item = RecordItem();
        operation = 1;
    } else {
        item = CreateInsertedItem();
        // Asked before the item is added, because the cursor moves onto the new item afterwards.
        // It decides between adding at the end and inserting.
        wasEOF = Navigator()->IsEOF();
        AddItemToCollection(item, wasEOF);
        Navigator()->SetBookmarkBytes(ItemToBookmark(item));
        operation = 0;
    }
    try {
        StoreItem(item, ActiveBuffer());
        ValidateItem(item);
        ApplyItemUpdate(item, operation);
        if (!alive) Abort();
    } catch (...) {
        // a dataset a handler freed keeps nothing to undo
        if (!alive) throw;
        // A failed insert is taken back, since the record is still being edited and the next post
        // creates an item anew. The cursor returns past the end where it was there, so that the
        // next post appends again.
        if (operation == 0) {
            DiscardInsertedItem(item);
            RemoveItemFromCollection(item);
            if (wasEOF) Navigator()->MoveToNavigatorCountIncOne();
        }
        // Raised again to be sorted by type: aborts, database errors and known errors pass
        // unchanged, the rest become database errors. The specific types have to stand before the
        // general Exception, which would catch them too.
        try {
            throw;
        } catch (const EAbort&) {
            throw;
        } catch (const EDatabaseError&) {
            throw;
        } catch (const QxError& e) {
            if (e.Known()) throw;
            RaisePostError(e);
        } catch (const Exception& e) {
            RaisePostError(e);
        }
    }
    Collection()->PostFinished(item);
}

void TQxDataDataSet::InternalDelete() {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"InternalDelete");
    const TSurvival alive(this);
    TQxDataItem* item = RecordItem();
    ValidateDeleteItem(item);
    ApplyItemUpdate(item, 2);
    if (!alive) Abort();
    // After the last record is deleted the number steps back: with 5 records and number 4 the
    // count drops to 4 and the number becomes 3. Deleting the sole record gives -1. In the middle
    // the number stays and means the record that moved up.
    if (fRecNo >= GetRecordCount()) --fRecNo;
}

// Runs the store and validation of a post without saving. An edit writes its values into the real
// item and leaves them there. An insert uses a temporary item that is dropped whether the
// validation passes or fails. False means that it ended in an abort.
bool TQxDataDataSet::ValidateNow() {
    QX_ASSERT(IsEditMode(State()));
    const TSurvival alive(this);
    try {
        if (State() == dsEdit) {
            TQxDataItem* item = RecordItem();
            StoreItem(item, ActiveBuffer());
            ValidateItem(item);
        } else {
            TQxDataItem* item = CreateInsertedItem();
            const bool wasEOF = Navigator()->IsEOF();
            AddItemToCollection(item, wasEOF);
            auto drop = [&] {
                DiscardInsertedItem(item);
                RemoveItemFromCollection(item);
                // Puts the cursor past the end again, where the insert began, so that the real
                // post still appends.
                if (wasEOF) Navigator()->MoveToNavigatorCountIncOne();
            };
            try {
                Navigator()->SetBookmarkBytes(ItemToBookmark(item));
                StoreItem(item, ActiveBuffer());
                ValidateItem(item);
            } catch (...) {
                // a handler that freed the dataset took the item with it
                if (alive) drop();
                throw;
            }
            drop();
        }
    } catch (const EAbort&) {
        return false;
    } catch (const EDatabaseError& e) {
        if (fInteractiveErrorMessages) RaiseDatabaseError(e.Message() + u"\r\n" + kNotStoredSuffix);
        RaiseDatabaseError(e.Message());
    }
    return true;
}

bool TQxDataDataSet::FocusControl(const String& AFieldName) {
    bool focused = false;
    // the handlers may free the dataset: nothing more of it is asked then
    const TSurvival alive(this);
    // OnBeforeFocusControl may do the job and set focused; then the field is tried, and
    // OnFocusControl is asked just for a name without a field. Exceptions are swallowed, so a
    // failed focus does not replace the outcome of the validation that asked for it.
    try {
        if (OnBeforeFocusControl) OnBeforeFocusControl(this, AFieldName, focused);
        if (!focused && alive) {
            if (TField* f = FindField(AFieldName)) {
                f->FocusControl();
                focused = true;
            } else if (OnFocusControl) {
                OnFocusControl(this, AFieldName, focused);
            }
        }
    } catch (...) {
    }
    return focused;
}

// The flag tells InternalAddRecord not to store the empty values. It is reset on both ways out, or
// later appends would lose their data.
void TQxDataDataSet::AppendRecordWithoutData() {
    fAppendRecordWithoutData = true;
    try {
        AppendRecord({});
    } catch (...) {
        fAppendRecordWithoutData = false;
        throw;
    }
    fAppendRecordWithoutData = false;
}

void TQxDataDataSet::InsertRecordWithoutData() {
    fAppendRecordWithoutData = true;
    try {
        // An empty dataset has no record to insert before, so the new one is appended.
        if (GetRecordCount() == 0)
            AppendRecord({});
        else
            InsertRecord({});
    } catch (...) {
        fAppendRecordWithoutData = false;
        throw;
    }
    fAppendRecordWithoutData = false;
}

// Serves as the caption of messages about the item, hence the application title where there is no
// name.
String TQxDataDataSet::GetItemDisplayName(TQxDataItem* AItem) {
    const String name = AItem ? AItem->GetDisplayName() : String();
    return StrIsBlank(name) ? ApplicationTitle() : name;
}

void TQxDataDataSet::SoftValidateAbort() {
    OnSoftValidateAbort(this);
    Abort();
}

TQxForm* TQxDataDataSet::GetParentForm() {
    // A handler replaces the base class's search, also when it returns null.
    if (OnParentForm) return OnParentForm();
    return TQxCustomDataSet::GetParentForm();
}

TQxForm* TQxDataDataSet::ParentFormOrLeave() {
    // the owner's answer may free the dataset: the operation that asked ends there
    const TSurvival alive(this);
    TQxForm* form = GetParentForm();
    if (!alive) Abort();
    return form;
}

// ---- grouping, fake fields, linked datasets -------------------------------------------------------------------

void TQxDataDataSet::BeginGroupUpdate() {
    Collection()->BeginGroupUpdate();
}

void TQxDataDataSet::EndGroupUpdate() {
    Collection()->EndGroupUpdate();
    // The group numbers may have changed, so the records are calculated again.
    if (Active() && Grouped()) Resync(0);
}

void TQxDataDataSet::SetGroupFieldName(const String& Value) {
    fGroupFieldName = Value;
    if (Active() && Grouped()) Resync(0);
}

void TQxDataDataSet::SetGroupKeyName(const String& Value) {
    Collection()->SetGroupKeyName(Value);
    if (Active() && Grouped()) Resync(0);
}

void TQxDataDataSet::SetGrouped(bool Value) {
    Collection()->SetGrouped(Value);
    if (Value && Active()) Resync(0);
}

void TQxDataDataSet::SetSelectFieldName(const String& Value) {
    fSelectFieldName = Value;
    if (Active()) Resync(0);
}

void TQxDataDataSet::DoOnCalcFields() {
    TQxProfilerScope scope(GetProfiler(), ClassName(), u"DoOnCalcFields2");
    // The values come from the navigator's current item and not from the buffer, so the cursor
    // must stand on the record being calculated, as it does in GetRecord. Both are set before the
    // base class runs, whose handlers can then use them.
    if (!fGroupFieldName.empty() && Grouped()) {
        TField* f = FieldByName(fGroupFieldName);
        TQxDataItem* item = Navigator()->GetCurrentItem();
        if (f->Calculated() && item) f->SetAsInteger(item->GroupID());
    }
    if (!fSelectFieldName.empty()) {
        TField* f = FieldByName(fSelectFieldName);
        TQxDataItem* item = Navigator()->GetCurrentItem();
        if (f->Calculated() && item) f->SetAsBoolean(item->Selected());
    }
    TQxCustomDataSet::DoOnCalcFields();
}

void TQxDataDataSet::LoadFakeFields(TRecordBuffer ABuffer) {
    if (fFakeFields->Count() == 0 || !OnGetFakeFields) return;
    // Directs field access to this buffer while the handler runs; see GetActiveRecBuf. It must be
    // cleared on failure as well, or later reads would go on using this buffer.
    fFakeFieldsBuffer = ABuffer;
    try {
        OnGetFakeFields(this, fFakeFields.get());
        RowToBuffer(fFakeFields.get(), ABuffer, true, false);
    } catch (...) {
        fFakeFieldsBuffer = nullptr;
        throw;
    }
    fFakeFieldsBuffer = nullptr;
}

// A null AField stores the editable fake fields together, otherwise just that one. The handler
// gets copies, so fFakeFields itself stays as it was.
void TQxDataDataSet::StoreFakeFields(TRecordBuffer ABuffer, TField* AField) {
    if (fFakeFields->Count() == 0 || !OnSetFakeFields) return;
    std::unique_ptr<TQxParameters> list(new TQxParameters());
    for (TField* f : *Fields()) {
        if (f->FieldKind() != fkData || f->ReadOnly() || !IsFakeName(f->FieldName())) continue;
        if (AField && AField != f) continue;
        if (TQxParameter* p = fFakeFields->ParamByName(f->FieldName())) list->Add(p->Clone());
    }
    if (list->Count() == 0) return;
    fFakeFieldsBuffer = ABuffer;
    try {
        BufferToRow(list.get(), ABuffer, true);
        OnSetFakeFields(this, list.get());
    } catch (...) {
        fFakeFieldsBuffer = nullptr;
        throw;
    }
    fFakeFieldsBuffer = nullptr;
}

// The list holds plain pointers: a linked dataset has to be unregistered before it is freed. One
// registered twice is told twice, and UnregisterLinkedDataset takes out one entry per call.
void TQxDataDataSet::RegisterLinkedDataset(TQxDataDataSet* ADataSet) {
    if (ADataSet) fLinkedDatasetList.push_back(ADataSet);
}

void TQxDataDataSet::UnregisterLinkedDataset(TQxDataDataSet* ADataSet) {
    auto it = std::find(fLinkedDatasetList.begin(), fLinkedDatasetList.end(), ADataSet);
    if (it != fLinkedDatasetList.end()) fLinkedDatasetList.erase(it);
}

// Walks a copy, as the notified datasets may change the list meanwhile, and looks into the real
// list before telling the next one.
void TQxDataDataSet::NotifyLinkedDatasets(Integer ACode) {
    // a linked dataset may go while another is told (its owner freed by that one's handler): it is not told
    for (TQxDataDataSet* ds : std::vector<TQxDataDataSet*>(fLinkedDatasetList))
        if (std::find(fLinkedDatasetList.begin(), fLinkedDatasetList.end(), ds) != fLinkedDatasetList.end())
            ds->LinkedDatasetNotification(this, ACode);
}

// Moves the links instead of copying them: from a source linked to x, this and y, this dataset
// takes x and y, and the source keeps its link to this. The walk uses a copy because unregistering
// shortens the source's list.
void TQxDataDataSet::AssignLinks(TQxDataDataSet* ASource) {
    if (!ASource || ASource == this) return;
    for (TQxDataDataSet* ds : std::vector<TQxDataDataSet*>(ASource->fLinkedDatasetList)) {
        // linked to itself, a dataset would be told of its own changes, and tell itself again
        if (ds == this) continue;
        RegisterLinkedDataset(ds);
        ASource->UnregisterLinkedDataset(ds);
    }
}

// ---- events ---------------------------------------------------------------------------------------------------

void TQxDataDataSet::AddEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) {
    IPtr<IQxEventHandlers<TQxDataSetNotifyEventType>> list =
        Supports<IQxEventHandlers<TQxDataSetNotifyEventType>>(fEventHandlers);
    IPtr<IQxEventHandler<TQxDataSetNotifyEventType>> h = Supports<IQxEventHandler<TQxDataSetNotifyEventType>>(AEvent);
    if (list && h) list->Add(h);
}

void TQxDataDataSet::RemoveEvent(const IPtr<IQxDataSetNotifyEventHandler>& AEvent) {
    IPtr<IQxEventHandlers<TQxDataSetNotifyEventType>> list =
        Supports<IQxEventHandlers<TQxDataSetNotifyEventType>>(fEventHandlers);
    IPtr<IQxEventHandler<TQxDataSetNotifyEventType>> h = Supports<IQxEventHandler<TQxDataSetNotifyEventType>>(AEvent);
    if (list && h) list->Remove(h);
}

// A typed handler may free the dataset: the event's other handlers are left out then.
void TQxDataDataSet::InvokeHandlers(TQxDataSetNotifyEventType AType) {
    fEventHandlers->Invoke(AType, this);
}

// The pattern of the events below: before an operation the typed handlers run ahead of the base
// class, after it they run behind, and the second part is left out when the first has freed the
// dataset.
void TQxDataDataSet::DoBeforeOpen() {
    const TSurvival alive(this);
    InvokeHandlers(neBeforeOpen);
    if (alive) TQxCustomDataSet::DoBeforeOpen();
}
void TQxDataDataSet::DoAfterOpen() {
    const TSurvival alive(this);
    TQxCustomDataSet::DoAfterOpen();
    if (alive) InvokeHandlers(neAfterOpen);
}
void TQxDataDataSet::DoBeforeClose() {
    const TSurvival alive(this);
    InvokeHandlers(neBeforeClose);
    if (alive) TQxCustomDataSet::DoBeforeClose();
}
void TQxDataDataSet::DoAfterClose() {
    const TSurvival alive(this);
    TQxCustomDataSet::DoAfterClose();
    if (alive) InvokeHandlers(neAfterClose);
}
void TQxDataDataSet::DoBeforeInsert() {
    const TSurvival alive(this);
    InvokeHandlers(neBeforeInsert);
    if (alive) TQxCustomDataSet::DoBeforeInsert();
}
void TQxDataDataSet::DoAfterInsert() {
    // The calculated fields of the fresh buffer are filled before the handlers see it. While the
    // flag is set CurrentItem returns null, since no item stands behind the new record. It is
    // reset before the handlers run, so they are not affected by it.
    fAfterInsertCalcFields = true;
    try {
        GetCalcFields(ActiveBuffer());
    } catch (...) {
        fAfterInsertCalcFields = false;
        throw;
    }
    fAfterInsertCalcFields = false;
    const TSurvival alive(this);
    TQxCustomDataSet::DoAfterInsert();
    if (alive) InvokeHandlers(neAfterInsert);
}
void TQxDataDataSet::DoBeforeEdit() {
    const TSurvival alive(this);
    InvokeHandlers(neBeforeEdit);
    if (alive) TQxCustomDataSet::DoBeforeEdit();
}
void TQxDataDataSet::DoAfterEdit() {
    const TSurvival alive(this);
    TQxCustomDataSet::DoAfterEdit();
    if (alive) InvokeHandlers(neAfterEdit);
}
void TQxDataDataSet::DoBeforePost() {
    const TSurvival alive(this);
    InvokeHandlers(neBeforePost);
    if (alive) TQxCustomDataSet::DoBeforePost();
}
void TQxDataDataSet::DoAfterPost() {
    const TSurvival alive(this);
    TQxCustomDataSet::DoAfterPost();
    if (alive) InvokeHandlers(neAfterPost);
}
void TQxDataDataSet::DoBeforeCancel() {
    const TSurvival alive(this);
    InvokeHandlers(neBeforeCancel);
    if (alive) TQxCustomDataSet::DoBeforeCancel();
}
void TQxDataDataSet::DoAfterCancel() {
    const TSurvival alive(this);
    TQxCustomDataSet::DoAfterCancel();
    if (alive) InvokeHandlers(neAfterCancel);
}
void TQxDataDataSet::DoBeforeDelete() {
    const TSurvival alive(this);
    InvokeHandlers(neBeforeDelete);
    if (alive) TQxCustomDataSet::DoBeforeDelete();
}
void TQxDataDataSet::DoAfterDelete() {
    const TSurvival alive(this);
    TQxCustomDataSet::DoAfterDelete();
    if (alive) InvokeHandlers(neAfterDelete);
}
void TQxDataDataSet::DoBeforeScroll() {
    const TSurvival alive(this);
    InvokeHandlers(neBeforeScroll);
    if (alive) TQxCustomDataSet::DoBeforeScroll();
}
// SetRecNo and FindInSort call this themselves, since they move the cursor without the base
// class's scrolling.
void TQxDataDataSet::DoAfterScroll() {
    const TSurvival alive(this);
    TQxCustomDataSet::DoAfterScroll();
    if (alive) InvokeHandlers(neAfterScroll);
}
