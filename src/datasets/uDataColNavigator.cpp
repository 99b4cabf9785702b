/*
 * Moves a cursor through a data collection and keeps it in place when the collection changes. The
 * position is held both as an index, fCurrent, and as an item, fBookmark, beside a status that
 * tells whether the cursor is on an item, before the first, after the last or on a deleted one.
 * Relative moves pass through MoveBy to SetCurrent, which also asks for prefetching. Changes
 * arrive through the link registered with the collection and lead to Synchronize, which brings
 * index and item together again.
 */
#include "datasets/uDataColNavigator.h"

#include "system/iQRLSystem.h"
#include "system/uError.h"

TQxNavigator::~TQxNavigator() {
    // The link points to this navigator without keeping it alive, so the collection must drop it
    // now.
    if (fCollection) fCollection->RegisterLink(TNotifyEvent(this, &TQxNavigator::CollectionChanged), false);
}

// The flag makes SetCurrent and SetBookmark run in full even when the position is the same: a step
// from BOF to item 0 with fCurrent already 0 must still set fBookmark.
void TQxNavigator::SetStatus(TQxNavigatorStatus S) {
    if (fStatus == S) return;
    fStatus = S;
    fStatusChanged = true;
}

IQxCustomDataCollection* TQxNavigator::CheckedCollection() {
    if (!fCollection) throw QxError(QxDataColErrors::NotConnected, u"DataCollectionNotConnected", esFatal);
    return fCollection.get();
}

void TQxNavigator::CollectionChanged(TObject*) {
    CheckedCollection();
    if (fStatus == nsBrowse) Synchronize();
}

void TQxDataCollectionNavigator::SetCollectionValue(const IPtr<IQxCustomDataCollection>& Value) {
    if (fCollection.get() == Value.get()) return;
    const TNotifyEvent link(static_cast<TQxNavigator*>(this), &TQxNavigator::CollectionChanged);
    if (fCollection) fCollection->RegisterLink(link, false);
    fCollection = Value;
    if (fCollection) {
        fCollection->RegisterLink(link, true);
        // Has to come before Refresh, which leaves a cursor at BOF or EOF alone. Refresh then
        // takes item 0, or goes to BOF if the new collection is empty.
        SetStatus(nsBrowse);
        fCurrent = 0;
        Refresh();
    }
}

void TQxDataCollectionNavigator::SetCurrent(Integer Value) {
    IQxCustomDataCollection* c = CheckedCollection();
    if (Value == fCurrent && !fStatusChanged) return;
    const Integer count = c->GetCount();
    if (Value < 0 || Value >= count)
        throw QxError(QxDataColErrors::IndexOutOfBounds, u"IndexOutOfBounds", esFatal);
    TQxDataItem* item = c->GetItem(Value);
    // Must be worked out before fCurrent is overwritten. With 10 items and the cursor at 3, going
    // to 5 gives PrefetchNext, while 9 and 2 give PrefetchPrev.
    const TQxPrefetchDirection direction = Value >= fCurrent && Value + 1 != count ? PrefetchNext : PrefetchPrev;
    fStatusChanged = false;
    fStatus = nsBrowse;
    fCurrent = Value;
    fBookmark = item;
    if (!fIsClosing) {
        IPtr<IQxDataCollection> dc = Supports<IQxDataCollection>(fCollection);
        if (dc) dc->Prefetch(fCurrent, direction);
    }
}

void TQxDataCollectionNavigator::SetBookmark(TQxDataItem* Value) {
    IQxCustomDataCollection* c = CheckedCollection();
    if (Value == fBookmark && !fStatusChanged) return;
    const Integer index = c->IndexOf(Value);
    if (index == -1) throw QxError(QxDataColErrors::BookmarkNotFound, u"BookmarkNotFound", esFatal);
    fStatusChanged = false;
    fStatus = nsBrowse;
    fBookmark = Value;
    fCurrent = index;
}

void TQxDataCollectionNavigator::SetBookmarkBytes(const TBytes& Value) {
    SetBookmark(TQxDataItem::BookmarkToDataItem(Value));
}

void TQxDataCollectionNavigator::GotoBookmark(const TBytes& ABookmark, Integer& fRecNo) {
    SetBookmark(TQxDataItem::BookmarkToDataItem(ABookmark));
    fRecNo = fCurrent;
}

TBytes TQxDataCollectionNavigator::GetBookmarkBytes() {
    TQxDataItem* item = GetCurrentItem();
    return item ? item->AsDataBookmark() : TBytes();
}

TQxDataItem* TQxDataCollectionNavigator::GetCurrentItem() {
    IQxCustomDataCollection* c = CheckedCollection();
    if (fStatus != nsBrowse || c->IsEmpty()) return nullptr;
    return c->GetItem(fCurrent);
}

void TQxDataCollectionNavigator::Move(Integer Rows) {
    CheckedCollection();
    if (Rows == 0) return;
    if (IsEmpty()) {
        SetStatus(nsBOF);
        return;
    }
    MoveBy(Rows);
}

void TQxDataCollectionNavigator::MoveBy(Integer Rows) {
    const Integer count = GetCount();
    // 64 bits: a distance near the 32-bit limits must not wrap round to the other end
    Int64 target;
    // BOF counts as position -1 and EOF as count: with 5 items, one row forward from BOF gives 0
    // and one row back from EOF gives 4.
    if (fStatus == nsBOF)
        target = Int64(Rows) - 1;
    else if (fStatus == nsEOF)
        target = Int64(count) + Rows;
    else
        target = Int64(fCurrent) + Rows;
    if (target < 0) {
        SetStatus(nsBOF);
    } else if (target >= count) {
        SetStatus(nsEOF);
    } else {
        SetStatus(nsBrowse);
        SetCurrent(static_cast<Integer>(target));
    }
}

void TQxDataCollectionNavigator::MoveFirst() {
    if (GetCount() > 0) SetCurrent(0);
}

void TQxDataCollectionNavigator::MoveLast() {
    if (GetCount() > 0) SetCurrent(GetCount() - 1);
}

void TQxDataCollectionNavigator::MoveToBOF() {
    MoveFirst();
    if (!IsBOF()) MovePrev();
}

void TQxDataCollectionNavigator::MoveToEOF() {
    MoveLast();
    if (!IsEOF()) MoveNext();
}

void TQxDataCollectionNavigator::MoveFirstBeforeClose() {
    // Keeps SetCurrent from prefetching. It is reset on both ways out, or later moves would no
    // longer prefetch.
    fIsClosing = true;
    try {
        MoveFirst();
    } catch (...) {
        fIsClosing = false;
        throw;
    }
    fIsClosing = false;
}

void TQxDataCollectionNavigator::MovePrevAndGetResult(TGetResult& Result) {
    MovePrev();
    if (IsBOF()) Result = grBOF;
}

void TQxDataCollectionNavigator::FindInSort(const String&) {
    QRLSystem::NotImplemented();
}

// Keeps the index and takes whichever item is there now. Resync does the reverse: it keeps the
// item and looks up its new index.
void TQxDataCollectionNavigator::Refresh() {
    CheckedCollection();
    if (fStatus == nsBOF || fStatus == nsEOF) return;
    if (IsEmpty()) {
        SetStatus(nsBOF);
        return;
    }
    SyncToCurrent();
}

void TQxDataCollectionNavigator::Resync() {
    CheckedCollection();
    if (fStatus == nsBOF || fStatus == nsEOF) return;
    if (IsEmpty()) {
        SetStatus(nsBOF);
        return;
    }
    SyncToBookmark();
}

TQxDataItem* TQxDataCollectionNavigator::SyncToCurrent() {
    const Integer count = GetCount();
    if (fCurrent < 0) fCurrent = 0;
    // When the last of 5 items is removed, index 4 becomes 3. The collection must not be empty,
    // which Refresh checks first.
    if (fCurrent >= count) fCurrent = count - 1;
    fStatusChanged = false;
    fStatus = nsBrowse;
    fBookmark = fCollection->GetItem(fCurrent);
    return fBookmark;
}

Integer TQxDataCollectionNavigator::SyncToBookmark() {
    const Integer index = fCollection->IndexOf(fBookmark);
    if (index == -1) throw QxError(QxDataColErrors::BookmarkNotFound, u"BookmarkNotFound", esFatal);
    fStatusChanged = false;
    fStatus = nsBrowse;
    fCurrent = index;
    return index;
}

// If an insertion shifts the bookmarked item from 2 to 3, Resync follows it. If the item was
// removed, Refresh settles on the one now at the old index. A handler in fOnSynchronize replaces
// both.
void TQxDataCollectionNavigator::Synchronize() {
    const Integer index = fCollection->IndexOf(fBookmark);
    if (index == fCurrent) return;
    if (index == -1) {
        fBookmark = nullptr;
        SetStatus(nsDeleted);
    }
    if (fOnSynchronize) {
        fOnSynchronize(this);
        return;
    }
    if (fStatus == nsDeleted)
        Refresh();
    else
        Resync();
}

void TQxDataCollectionNavigator::SetPositionToID(Integer& fRecno, const String& AID) {
    IQxCustomDataCollection* c = CheckedCollection();
    const Integer count = c->GetCount();
    for (Integer i = 0; i < count; ++i)
        if (c->GetItem(i)->GetID() == AID) {
            fRecno = i;
            SetCurrent(fRecno);
            return;
        }
}

// Stops one before the item, so that a step forward reaches it: found at 4, fRecno becomes 3 and
// the result is True. Found at 0, fRecno becomes -1 and the result is False, with the cursor
// unmoved.
bool TQxDataCollectionNavigator::InternalFirstGotoID(Integer& fRecno, const String& fIDForOpen) {
    IQxCustomDataCollection* c = CheckedCollection();
    const Integer count = c->GetCount();
    for (Integer i = 0; i < count; ++i)
        if (c->GetItem(i)->GetID() == fIDForOpen) {
            fRecno = i - 1;
            if (fRecno >= 0) {
                SetCurrent(fRecno);
                return true;
            }
            return false;
        }
    return false;
}

void TQxDataCollectionNavigator::SetChanged(const String& AId) {
    IQxCustomDataCollection* c = CheckedCollection();
    const Integer index = c->IndexOfKey(AId, false, false);
    // A negative index means that the key was not found, and then nothing is selected.
    if (index >= 0) c->GetItem(index)->SetSelected(true);
}
