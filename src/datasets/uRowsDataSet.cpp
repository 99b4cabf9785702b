/*
 * Presents the business objects in the row collection of a header dataset's current object as
 * records, and keeps the edit states of the two datasets in step. A data source set on the dataset
 * passes through the header link to SetHeaderDataSet, which registers this dataset with the header
 * and adds the two handlers that post or cancel a pending row before the header does. Opening
 * copies the accepted rows into the dataset's own collection, while inserts and deletions act on
 * the header's collection as well. Editing a row moves the header into edit mode, and finished
 * changes make the header update its fields.
 */
#include "datasets/uRowsDataSet.h"

#include "datasets/uDataSetEventHandlers.h"
#include "datasets/uKeysSorter.h"
#include "frame/uSimpleIOC.h"
#include "platform/rtl/Survival.h"
#include "system/uError.h"

// ---- the header link --------------------------------------------------------------------------------------------

void TQxHeaderDataLink::ActiveChanged() {
    // The link has no dataset while the destructor detaches it, hence the test.
    if (fRowsDataSet) fRowsDataSet->UpdateHeaderDataSet();
    TDataLink::ActiveChanged();
}

void TQxHeaderDataLink::SetDataSource(TDataSource* AValue) {
    // a rows dataset that is its own header, or its header's header, would post and cancel itself without end
    if (AValue && fRowsDataSet) {
        // The walk climbs from header to header and ends at a dataset that is not a rows dataset
        // or has no source. If B already has A as its header, giving A the header B visits B
        // first, then A, and raises the error.
        for (TDataSource* s = AValue; s && s->DataSet();) {
            if (s->DataSet() == fRowsDataSet) DatabaseError(DBConsts::SCircularDataLink, fRowsDataSet);
            auto* rows = dynamic_cast<TQxNotPositionedRowsObjectDataSet*>(s->DataSet());
            s = rows ? rows->HeaderSource() : nullptr;
        }
    }
    // Reached only when no circle was found, so a refused source leaves the previous one in place.
    TDataLink::SetDataSource(AValue);
}

IQxSimpleIOC* HeaderDataLinkIOC() {
    static IPtr<IQxSimpleIOC> ioc = [] {
        IPtr<IQxSimpleIOC> c = NewSimpleIOC();
        // Each dataset asks for its link by this name in its constructor, so a factory exchanged
        // later affects only datasets created after that.
        c->RegisterType(HeaderDataLinkName, []() -> IPtr<IInterface> {
            return IPtr<IInterface>(static_cast<IQxHeaderDataLink*>(new TQxHeaderDataLink()));
        });
        return c;
    }();
    return ioc.get();
}

// ---- the sorter -------------------------------------------------------------------------------------------------

class TQxNotPositionedRowsObjectDataSet::TQxSorter : public TQxObjectKeysSorter {
    QX_CLASS(TQxNotPositionedRowsObjectDataSet::TQxSorter, TQxObjectKeysSorter)
public:
    using TQxObjectKeysSorter::TQxObjectKeysSorter;
};

IPtr<IQRLSorter> TQxNotPositionedRowsObjectDataSet::CreateSorter() {
    return IPtr<IQRLSorter>(QxNew<TQxSorter>(this));
}

// ---- the rows dataset -------------------------------------------------------------------------------------------

TQxNotPositionedRowsObjectDataSet::TQxNotPositionedRowsObjectDataSet(TComponent* AOwner) : TQxObjectDataSet(AOwner) {
    fHeaderLink = Supports<IQxHeaderDataLink>(HeaderDataLinkIOC()->New(HeaderDataLinkName));
    QX_ASSERT(fHeaderLink);
    // The link must know its dataset before it gets a source, because the check for circles
    // compares against it.
    fHeaderLink->SetRowsDataSet(this);
    // The sorter exists from the start, so that opening reads the sort the collection already has.
    fSorter = TQxNotPositionedRowsObjectDataSet::CreateSorter(); // a descendant is not constructed yet
    // Both handlers are created once and kept, since the same objects have to be given to AddEvent
    // and later to RemoveEvent.
    fHandlerOnBeforePost = IPtr<IQxDataSetNotifyEventHandler>(new TQxDataSetNotifyEventHandler(
        neBeforePost, true, TDataSetNotifyEvent(this, &TQxNotPositionedRowsObjectDataSet::OnHeaderBeforePost)));
    fHandlerOnBeforeCancel = IPtr<IQxDataSetNotifyEventHandler>(new TQxDataSetNotifyEventHandler(
        neBeforeCancel, true, TDataSetNotifyEvent(this, &TQxNotPositionedRowsObjectDataSet::OnHeaderBeforeCancel)));
}

TQxNotPositionedRowsObjectDataSet::~TQxNotPositionedRowsObjectDataSet() {
    // Closing comes first, while the header, the link and the overrides of this class are still in
    // place.
    CloseOnDestroy();
    // The header lets go of this dataset without HeaderDatasetBeforeSet: its handler may belong to an owner
    // that is already being taken apart.
    if (TQxCustomObjectDataSet* old = fHeaderDataSet) {
        // Cleared before the calls below, so that anything they call back finds no header.
        fHeaderDataSet = nullptr;
        old->UnregisterLinkedDataset(this);
        old->RemoveEvent(fHandlerOnBeforePost);
        old->RemoveEvent(fHandlerOnBeforeCancel);
        old->RemoveFreeNotification(this);
    }
    // Each handler is bound to a method of this object, so it is disposed explicitly and not left
    // to its reference count.
    for (auto* h : {&fHandlerOnBeforePost, &fHandlerOnBeforeCancel})
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(*h)) d->Dispose();
    // The link forgets the dataset before it loses its source. Otherwise ActiveChanged could call
    // UpdateHeaderDataSet on an object that is being destroyed.
    fHeaderLink->SetRowsDataSet(nullptr);
    fHeaderLink->SetDataSource(nullptr);
    fHeaderLink = nullptr;
}

void TQxNotPositionedRowsObjectDataSet::SetHeaderSource(TDataSource* AValue) {
    fHeaderLink->SetDataSource(AValue);
    // If ActiveChanged has already passed the header on, this call meets the same dataset and
    // SetHeaderDataSet returns at once.
    UpdateHeaderDataSet();
}

void TQxNotPositionedRowsObjectDataSet::UpdateHeaderDataSet() {
    // An inactive link changes nothing here, so a header that closes and reopens keeps its
    // registration and handlers.
    if (fHeaderLink && fHeaderLink->IsActive()) SetHeaderDataSet(fHeaderLink->GetDataSet());
}

// Replaces the header. A dataset that is not a TQxCustomObjectDataSet counts as no header: the old
// one is released and fHeaderDataSet stays null.
void TQxNotPositionedRowsObjectDataSet::SetHeaderDataSet(TDataSet* ADataSet) {
    auto* header = dynamic_cast<TQxCustomObjectDataSet*>(ADataSet);
    if (header == fHeaderDataSet && (header || !ADataSet)) return;
    if (TQxCustomObjectDataSet* old = fHeaderDataSet) {
        old->UnregisterLinkedDataset(this);
        old->RemoveEvent(fHandlerOnBeforePost);
        old->RemoveEvent(fHandlerOnBeforeCancel);
        old->RemoveFreeNotification(this);
        // The handler gets the old header as its argument, while HeaderDataSet() already answers
        // null.
        fHeaderDataSet = nullptr;
        HeaderDatasetBeforeSet(old);
    }
    fHeaderDataSet = header;
    if (fHeaderDataSet) {
        // Makes the header's destruction arrive in Notification, which drops the pointer before it
        // can dangle.
        fHeaderDataSet->FreeNotification(this);
        fHeaderDataSet->RegisterLinkedDataset(this);
        fHeaderDataSet->AddEvent(fHandlerOnBeforePost);
        fHeaderDataSet->AddEvent(fHandlerOnBeforeCancel);
        HeaderDatasetAfterSet(fHeaderDataSet);
    }
}

void TQxNotPositionedRowsObjectDataSet::Notification(TComponent* AComponent, TOperation AOperation) {
    TQxObjectDataSet::Notification(AComponent, AOperation);
    if (AOperation == opRemove && AComponent == fHeaderDataSet) fHeaderDataSet = nullptr;
}

void TQxNotPositionedRowsObjectDataSet::SetUpdateHeaderDatasetFields(bool AValue) {
    const bool was = fUpdateHeaderDatasetFields;
    fUpdateHeaderDatasetFields = AValue;
    // Requests made while the option was off were skipped by UpdateHeaderFields, so switching it
    // on catches up once.
    if (!was && AValue) UpdateHeaderFields();
}

// Throws without a header dataset, but answers null when the header has no current object or no
// source yields a collection, so callers test the result. The event is asked first; the object's
// own IQxDocumentRows is used only if the event leaves the result empty.
IPtr<IQxBusinessMonikerCollection> TQxNotPositionedRowsObjectDataSet::GetRowsCollection() {
    if (!fHeaderDataSet) throw QxError(NotAssignedHeaderDataSet, u"NotAssignedHeaderDataSet", esFatal);
    IPtr<IQxBusinessObject> header = fHeaderDataSet->CurrentObject();
    if (!header) return nullptr;
    IPtr<IQxBusinessMonikerCollection> result;
    OnGetRowsCollection(header, result);
    if (!result)
        if (IPtr<IQxDocumentRows> rows = Supports<IQxDocumentRows>(header)) result = rows->GetRows();
    return result;
}

void TQxNotPositionedRowsObjectDataSet::FillFromRows() {
    IPtr<IQxBusinessMonikerCollection> rows = GetRowsCollection();
    // Without a collection the items already held stay as they are.
    if (!rows) return;
    IQxCustomDataCollection* collection = Collection();
    const bool sorted = collection->GetSorted();
    // Sorting is off while the collection is cleared and filled. The previous setting returns on
    // the normal and on the error path.
    collection->SetSorted(false);
    try {
        collection->Clear();
        IPtr<IQxBusinessMonikerEnumerator> e = rows->GetEnumerator(nullptr);
        while (e->MoveNext()) {
            IPtr<IQxBusinessMoniker> row = e->GetCurrent();
            // Either state is enough to leave the row out. Deleting only marks an object, so
            // marked rows are still found in the header's collection.
            if (row->GetState() & (QxState(osDeleted) | QxState(osMarkForDelete))) continue;
            // Starts as true, so a row is kept unless the filter event clears it.
            bool accept = true;
            OnFilterRowEvent(row, accept);
            if (accept) MonikerCollection()->AddMoniker(row);
        }
    } catch (...) {
        collection->SetSorted(sorted);
        throw;
    }
    collection->SetSorted(sorted);
}

void TQxNotPositionedRowsObjectDataSet::DoOpen() {
    TQxObjectDataSet::DoOpen();
    // Opening without a header dataset fails here, because GetRowsCollection throws.
    FillFromRows();
}

IPtr<IQxBusinessObject> TQxNotPositionedRowsObjectDataSet::DoInsertObject() {
    IPtr<IQxBusinessObject> result = TQxObjectDataSet::DoInsertObject();
    // An object supplied by the inherited method is used as it is. Only one created here, in the
    // header's collection, is prefilled. The result is null when there is no collection.
    if (!result) {
        IPtr<IQxBusinessMonikerCollection> rows = GetRowsCollection();
        if (rows) {
            result = rows->AddNewObject();
            if (result) result->Prefill();
        }
    }
    return result;
}

void TQxNotPositionedRowsObjectDataSet::DoBeforeInsert() {
    // the user's handlers may free the dataset: the header is left alone then
    const TSurvival alive(this);
    TQxObjectDataSet::DoBeforeInsert();
    if (alive) EditHeader();
}

void TQxNotPositionedRowsObjectDataSet::DoBeforeEdit() {
    const TSurvival alive(this);
    TQxObjectDataSet::DoBeforeEdit();
    // An exception from the inherited call also skips this step, so a vetoed edit leaves the
    // header untouched.
    if (alive) EditHeader();
}

void TQxNotPositionedRowsObjectDataSet::DoAfterPost() {
    const TSurvival alive(this);
    TQxObjectDataSet::DoAfterPost();
    if (alive) UpdateHeaderFields();
}

void TQxNotPositionedRowsObjectDataSet::DoBeforeCancel() {
    const TSurvival alive(this);
    TQxObjectDataSet::DoBeforeCancel();
    // Only a cancelled insert leaves an object to discard; a cancelled edit keeps its row. The
    // test has to run before the cancel, while the state is still dsInsert.
    if (alive && State() == dsInsert)
        if (IPtr<IQxBusinessObject> o = CurrentObject()) {
            // A handler replaces the marking, but the object is taken out of the header's
            // collection in both cases.
            if (OnDeleteObject)
                OnDeleteObject(this, o);
            else
                o->MarkForDelete();
            if (IPtr<IQxBusinessMonikerCollection> rows = GetRowsCollection()) {
                const Integer at = rows->IndexOfObject(o);
                // The object may be absent from the collection, for example when the handler has
                // already removed it.
                if (at >= 0) rows->Remove(at);
            }
            UpdateHeaderFields();
        }
}

void TQxNotPositionedRowsObjectDataSet::DeleteItemData(TQxDataItem* AItem) {
    // With doNoDelete the object is not marked, so a later fill can show the row again.
    if (Options().Contains(doNoDelete)) return;
    if (IPtr<IQxBusinessObject> o = ItemObject(AItem)) o->MarkForDelete();
}

void TQxNotPositionedRowsObjectDataSet::InternalDelete() {
    TQxObjectDataSet::InternalDelete();
    // Deleting one row may have marked others. With this option, the items of all marked objects
    // in the header's collection are found by their OID and hidden too.
    if (!HideDeletedDependentRows) return;
    IPtr<IQxBusinessMonikerCollection> rows = GetRowsCollection();
    if (!rows) return;
    for (Integer i = 0; i < rows->GetCount(); ++i) {
        IPtr<IQxBusinessObject> o = rows->GetBusinessObject(i);
        if (!o || !(o->GetState() & QxState(osMarkForDelete))) continue;
        const String id = o->GetOID();
        for (Integer k = 0; k < Collection()->GetCount(); ++k)
            if (Collection()->GetItem(k)->GetID() == id) {
                // a pending cached update of the hidden row goes with it: the update list must not keep the freed item
                DropPendingUpdate(Collection()->GetItem(k));
                Collection()->Delete(k);
                break;
            }
    }
    // Keeps the position inside the shortened list: with fRecNo 4 and 3 records left it becomes 2,
    // and with none left it becomes -1.
    if (fRecNo >= GetRecordCount()) fRecNo = GetRecordCount() - 1;
}

void TQxNotPositionedRowsObjectDataSet::DoAfterDelete() {
    const TSurvival alive(this);
    TQxObjectDataSet::DoAfterDelete();
    if (alive) UpdateHeaderFields();
}

// Works on the dataset of the source and not on fHeaderDataSet, so a header of another class also
// enters edit mode. A header already being edited is left alone.
void TQxNotPositionedRowsObjectDataSet::EditHeader() {
    TDataSource* source = HeaderSource();
    TDataSet* header = source ? source->DataSet() : nullptr;
    if (!header || IsEditMode(header->State())) return;
    header->Edit();
    // No field of the header itself has changed, so the flag is set by hand.
    if (auto* common = dynamic_cast<TQxCommonDataSet*>(header)) common->SetModifiedFlag(true);
}

void TQxNotPositionedRowsObjectDataSet::UpdateHeaderFields() {
    TDataSource* source = HeaderSource();
    auto* header = source ? dynamic_cast<TQxCustomObjectDataSet*>(source->DataSet()) : nullptr;
    if (header && fUpdateHeaderDatasetFields) header->UpdateFields(false, false);
}

void TQxNotPositionedRowsObjectDataSet::OnHeaderBeforePost(TDataSet*) {
    // Without a pending row there is nothing to post.
    if (State() != dsEdit && State() != dsInsert) return;
    const TQxDataDataSetOptions options = Options();
    // the header's post validates the document; its rows are not asked soft questions one by one
    const bool quiet = !options.Contains(doNoValidate) && !options.Contains(doNoSoftValidate);
    if (quiet) SetOptions(options + TQxDataDataSetOptions{doNoSoftValidate});
    try {
        Post();
    } catch (...) {
        // Only the added flag is taken out of the current options, so other options changed during
        // Post survive. The rethrow passes the row's failure to the header's post.
        if (quiet) SetOptions(Options() - TQxDataDataSetOptions{doNoSoftValidate});
        throw;
    }
    if (quiet) SetOptions(Options() - TQxDataDataSetOptions{doNoSoftValidate});
}

void TQxNotPositionedRowsObjectDataSet::OnHeaderBeforeCancel(TDataSet*) {
    if (State() == dsEdit || State() == dsInsert) Cancel();
}

// Code 1 drops a pending edit, refreshes the rows and passes the code on, so a chain of rows
// datasets refreshes from the top down. Code 2 only updates the fields. The event runs for every
// code, before either reaction.
void TQxNotPositionedRowsObjectDataSet::LinkedDatasetNotification(TQxDataDataSet* ASender, Integer ACode) {
    TQxObjectDataSet::LinkedDatasetNotification(ASender, ACode);
    OnLinkedDatasetNotificationEvent(ASender, ACode);
    if (ACode == 1) {
        if (IsEditMode(State())) Cancel();
        // An inactive dataset neither refreshes nor passes the code on.
        if (State() != dsInactive) {
            RefreshAndRestoreLastSelectedItem();
            NotifyLinkedDatasets(1);
        }
    } else if (ACode == 2) {
        UpdateFields(false, false);
    }
}

void TQxNotPositionedRowsObjectDataSet::RowsFocusControl(Integer ACollectionIndex, const String& AFieldName) {
    IPtr<IQxBusinessMonikerCollection> rows = GetRowsCollection();
    if (!rows) return;
    // The index counts the header's collection, which also holds deleted and filtered rows, so the
    // OID translates it. With row 1 deleted and no sorting, index 3 is found at position 2. A row
    // that is not shown moves nothing.
    const String id = rows->GetOID(ACollectionIndex);
    for (Integer i = 0; i < Collection()->GetCount(); ++i) {
        auto* item = dynamic_cast<TQxMonikerData*>(Collection()->GetItem(i));
        if (!item || item->GetMonikerOID() != id) continue;
        First();
        MoveBy(i);
        if (TField* f = FindField(AFieldName)) f->FocusControl();
        return;
    }
}
