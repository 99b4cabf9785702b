/*
 * Holds data items in an ordered list that owns them, keeps the list sorted by key on demand,
 * numbers groups of neighbours with equal group keys and tells listeners about changes. An item's
 * fCollection pointer marks ownership: Delete frees an item that still points to its collection,
 * while removal through NotifyDataItem clears the pointer first and leaves the item alive.
 * fMembers mirrors fItems for fast membership tests, so both must change together. Once fSorted is
 * set, key lookups use binary search and insertions find their own position. Adding, inserting and
 * deleting end in Changed, which regroups before calling listeners.
 */
#include "datasets/uDataCol.h"

#include <algorithm>
#include <cstring>

#include "business/uBusinessDescriptions.h"
#include "datasets/iDataSet.h"
#include "persist/uKeysDefinition.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/uCoreFunc.h"
#include "system/iQRLSystem.h"
#include "system/uError.h"

namespace {
[[noreturn]] void RaiseIndexOutOfBounds() {
    throw QxError(QxDataColErrors::IndexOutOfBounds, u"IndexOutOfBounds", esFatal);
}
// Shortens the candidate to the length of the search key, so a partial search for "No" compares
// the "No" of "Novak"; the search key itself is not cut.
String Cut(const String& AKey, const String& ACandidate, bool APartial) {
    return APartial ? ACandidate.substr(0, AKey.size()) : ACandidate;
}
} // namespace

// ---- data items -----------------------------------------------------------------------------------------------

TQxDataItem::TQxDataItem() = default;

TQxDataItem::~TQxDataItem() {
    // an item that goes by itself is only taken out of its collection, whatever its handlers raise: an
    // exception cannot leave a destructor
    fGoing = true;
    try {
        if (fCollection) fCollection->NotifyDataItem(this, deRemove);
    } catch (...) {
    }
}

void TQxDataItem::operator delete(TQxDataItem* AItem, std::destroying_delete_t) {
    // taken out while it is still whole: the handlers may ask its key and ID; it goes whatever they raise
    AItem->fGoing = true;
    try {
        if (AItem->fCollection) AItem->fCollection->NotifyDataItem(AItem, deRemove);
    } catch (...) {
    }
    // Taken before the destructor runs, because dynamic_cast to void needs the object's dynamic
    // type to find where the allocation begins; ::operator delete must receive that address, not a
    // base subobject's.
    void* block = dynamic_cast<void*>(AItem); // the start of the whole object, as it was allocated
    AItem->~TQxDataItem();
    ::operator delete(block);
}

bool TQxDataItem::GetInterface(const TGUID& iid, void** obj) {
    return QxFindInterface<IQxProfilerInjection2>(this, iid, obj) || TQxNoRefCountObject::GetInterface(iid, obj);
}

String TQxDataItem::GetGroupKeyName() {
    return fCollection ? fCollection->GetGroupKeyName() : String();
}

String TQxDataItem::Validate(String& Msg, bool& ACanSave) {
    (void)ACanSave;
    Msg.clear();
    return String();
}

bool TQxDataItem::ValidateDelete(String& Msg, bool& ACanDelete) {
    (void)ACanDelete;
    Msg.clear();
    return true;
}

String TQxDataItem::GetAdditionalKey(Integer) {
    return String();
}
String TQxDataItem::GetAdditionalKeyByName(const String&) {
    return String();
}
String TQxDataItem::GetAdditionalKeyByExpression(const String&) {
    return String();
}

// A data bookmark is the shared object bookmark: the item's handle, resolved only while the item lives.
TBytes TQxDataItem::AsDataBookmark() {
    return CFxBookmark::ObjectToBookmark(this);
}

// Returns null for a wrong size, a handle that no longer resolves or an object of another class,
// so Exists can treat all of these as "not here".
TQxDataItem* TQxDataItem::BookmarkReference(const TBytes& ABookmark) {
    if (ABookmark.size() != 8) return nullptr;
    Int64 handle = 0;
    std::memcpy(&handle, ABookmark.data(), 8);
    return dynamic_cast<TQxDataItem*>(TObject::QxFromHandle(handle));
}

// The strict counterpart of BookmarkReference: a wrong size or an object of another class raises,
// while a handle whose object is gone still gives null, which callers must expect.
TQxDataItem* TQxDataItem::BookmarkToDataItem(const TBytes& ABookmark) {
    if (ABookmark.size() != 8) throw EBookmark(u"Invalid bookmark");
    Int64 handle = 0;
    std::memcpy(&handle, ABookmark.data(), 8);
    TObject* o = TObject::QxFromHandle(handle);
    auto* item = dynamic_cast<TQxDataItem*>(o);
    if (o && !item) throw EInvalidCast(u"Invalid class typecast");
    return item;
}

// The old collection is told first and may refuse by raising; the assignment is then skipped and
// the item stays where it was. The new collection lists the item through the deInsert
// notification, so setting the pointer is not enough by itself.
void TQxDataItem::SetCollection(IQxCustomDataCollection* AValue) {
    if (fCollection == AValue) return;
    if (fCollection) fCollection->NotifyDataItem(this, deRemove);
    fCollection = AValue;
    if (fCollection) fCollection->NotifyDataItem(this, deInsert);
}

void TQxDataItem::NotifyCollection(TQxDataItemEventType AEvent) {
    if (fCollection) fCollection->NotifyDataItem(this, AEvent);
}

void TQxDataItem::ProfilerEnter(const String& AMethod) {
    if (fProfiler) fProfiler->EnterProc(ClassName(), AMethod, nullptr);
}

void TQxDataItem::ProfilerExit(const String& AMethod) {
    if (fProfiler) fProfiler->ExitProc(ClassName(), AMethod, nullptr);
}

void TQxDataItem::SetProfiler2(const IPtr<IQxProfiler>& AValue, const String&) {
    fProfiler = AValue;
}

IPtr<IQxDataItemList> CFxDataItemListFactory::New() {
    return CFxCollectionsFactory<TQxDataItem*>::NewList();
}

// ---- comparers ------------------------------------------------------------------------------------------------

Integer TQxDataCollection::TQxDataItemCustomComparer::Compare(TQxDataItem* const& Left, TQxDataItem* const& Right) {
    // An exception inside std::sort would abandon the sort, so an unreadable key becomes a rank
    // instead: after readable keys in ascending order, before them in descending. Two unreadable
    // items compare equal. InsertSorted places such items by the same rule.
    String l, r;
    bool lFailed = false, rFailed = false;
    try {
        l = Left->GetKey();
    } catch (...) {
        lFailed = true;
    }
    try {
        r = Right->GetKey();
    } catch (...) {
        rFailed = true;
    }
    Integer result;
    if (lFailed || rFailed)
        result = lFailed == rFailed ? 0 : (lFailed ? 1 : -1);
    else {
        result = CompareKeys(l, r);
        // Equal keys are ordered by ID, which gives a repeatable order that std::sort, not being
        // stable, would not give.
        if (result == 0) result = CompareText(Left->GetID(), Right->GetID());
    }
    if (fDescOrder) result = -result;
    return result;
}

class TQxDataCollection::TQxDataItemStringComparer : public TQxDataItemCustomComparer {
    QX_CLASS(TQxDataItemStringComparer, TQxDataItemCustomComparer)
public:
    using TQxDataItemCustomComparer::TQxDataItemCustomComparer;

protected:
    Integer CompareKeys(const String& L, const String& R) override {
        return CFxString::AnsiCompareTextWithStringSort(L, R, true);
    }
};
class TQxDataCollection::TQxDataItemASCIIComparer : public TQxDataItemCustomComparer {
    QX_CLASS(TQxDataItemASCIIComparer, TQxDataItemCustomComparer)
public:
    using TQxDataItemCustomComparer::TQxDataItemCustomComparer;

protected:
    Integer CompareKeys(const String& L, const String& R) override { return CompareText(L, R); }
};
class TQxDataCollection::TQxDataItemIntegerComparer : public TQxDataItemCustomComparer {
    QX_CLASS(TQxDataItemIntegerComparer, TQxDataItemCustomComparer)
public:
    using TQxDataItemCustomComparer::TQxDataItemCustomComparer;

protected:
    Integer CompareKeys(const String& L, const String& R) override { return CfxBusinessKey::Compare(ktInteger, L, R); }
};
class TQxDataCollection::TQxDataItemFloatComparer : public TQxDataItemCustomComparer {
    QX_CLASS(TQxDataItemFloatComparer, TQxDataItemCustomComparer)
public:
    using TQxDataItemCustomComparer::TQxDataItemCustomComparer;

protected:
    Integer CompareKeys(const String& L, const String& R) override { return CfxBusinessKey::Compare(ktFloat, L, R); }
};

// Comparers are created on first use and kept in pairs, ascending at the even slot and descending
// at the odd one. A descending ktInteger comparer has slot 4 + 1 = 5, and 5 / 2 = 2 selects the
// integer class. Null means the key type cannot be sorted, which SetKeyDataType uses as its check.
IPtr<IComparer<TQxDataItem*>> TQxDataCollection::GetComparer(TQxKeyDataType AKeyDataType, bool ADescending) {
    Integer slot;
    switch (AKeyDataType) {
    case ktString: slot = 0; break;
    case ktASCIIString: slot = 2; break;
    case ktInteger: slot = 4; break;
    case ktFloat:
    case ktCurrency:
    case ktDateTime: slot = 6; break;
    default: return nullptr;
    }
    slot += ADescending ? 1 : 0;
    IPtr<IComparer<TQxDataItem*>>& c = fComparers[slot];
    if (!c) {
        switch (slot / 2) {
        case 0: c = MakeIntf<IComparer<TQxDataItem*>, TQxDataItemStringComparer>(ADescending); break;
        case 1: c = MakeIntf<IComparer<TQxDataItem*>, TQxDataItemASCIIComparer>(ADescending); break;
        case 2: c = MakeIntf<IComparer<TQxDataItem*>, TQxDataItemIntegerComparer>(ADescending); break;
        default: c = MakeIntf<IComparer<TQxDataItem*>, TQxDataItemFloatComparer>(ADescending); break;
        }
    }
    return c;
}

// ---- collections ----------------------------------------------------------------------------------------------

TQxDataItemCollection::TQxDataItemCollection(TDataSet* ADataset) : fDataset(ADataset) {}

TQxDataItemCollection::~TQxDataItemCollection() = default;

TQxDataCollection::TQxDataCollection(TDataSet* ADataset) : TQxDataItemCollection(ADataset) {}

TQxDataCollection::~TQxDataCollection() {
    // Clearing fCollection before delete keeps the item's own deletion from calling back into
    // NotifyDataItem and changing fItems during this loop. Items whose pointer names another
    // collection or none are not freed.
    for (TQxDataItem* item : fItems)
        if (item && item->fCollection == Self()) {
            item->fCollection = nullptr;
            delete item;
        }
    fItems.clear();
    fMembers.clear();
}

void TQxDataCollection::NotifyDataItem(TQxDataItem* AItem, TQxDataItemEventType AEvent) {
    switch (AEvent) {
    case deRemove:
        // Remove ends in Delete, which frees items this collection owns; with the pointer cleared
        // first, the item leaves the list but survives for its caller.
        AItem->fCollection = nullptr;
        try {
            Remove(AItem);
        } catch (...) {
            // a refused removal leaves the item where it was, still this collection's own
            if (IndexOf(AItem) >= 0) AItem->fCollection = Self();
            throw;
        }
        break;
    case deInsert:
        // SetCollection has already pointed the item here, though it is not in the list yet;
        // without the reset AddItem would take it for a present member and notify a removal.
        AItem->fCollection = nullptr;
        AddItem(AItem);
        break;
    case deChangeKey:
        if (fSorted) {
            InsertSorted(AItem);
            Changed();
        }
        break;
    case deDeleteData:
        break;
    case deChangeGroupKey:
        Regroup();
        break;
    }
}

TQxDataItem* TQxDataCollection::CurrentItem() {
    QRLSystem::NotImplemented();
}
bool TQxDataCollection::GotoID(const String&) {
    QRLSystem::NotImplemented();
}
bool TQxDataCollection::ExistsID(const String&) {
    QRLSystem::NotImplemented();
}
void TQxDataCollection::MoveFirst() {
    QRLSystem::NotImplemented();
}
void TQxDataCollection::MoveLast() {
    QRLSystem::NotImplemented();
}
bool TQxDataCollection::MovePrev() {
    QRLSystem::NotImplemented();
}
bool TQxDataCollection::MoveNext() {
    QRLSystem::NotImplemented();
}
void TQxDataCollection::FindInSort(const String&) {
    QRLSystem::NotImplemented();
}
void TQxDataCollection::SetMaxCapacity(Integer) {
    QRLSystem::NotImplemented();
}

Integer TQxDataCollection::AddItem(TQxDataItem* Item) {
    // an item that is somewhere already leaves that place first (here: deleted without being freed)
    if (Item->fCollection) Item->fCollection->NotifyDataItem(Item, deRemove);
    Integer index;
    if (fSorted) {
        index = InsertSorted(Item);
    } else {
        fItems.push_back(Item);
        AddMember(Item);
        index = GetCount() - 1;
    }
    Item->fCollection = Self();
    Changed();
    return index;
}

Integer TQxDataCollection::InsertSorted(TQxDataItem* Item) {
    // An item without a readable key of its own stands where the sort puts such items. Any other failure
    // (another item's key) passes on, with the item where it was: the order must not be trusted past it.
    String key;
    bool readable = true;
    try {
        key = Item->GetKey();
    } catch (...) {
        readable = false;
    }
    // An item already in the list is taken out before the search, because binary search could go
    // wrong over an entry whose place no longer fits its key. Its old index is kept for putting it
    // back if the search raises.
    Integer was = -1;
    if (Item->fCollection == Self()) {
        auto it = std::find(fItems.begin(), fItems.end(), Item);
        if (it != fItems.end()) {
            was = static_cast<Integer>(it - fItems.begin());
            fItems.erase(it);
            DropMember(Item);
        }
    }
    Integer pos = fDescendingOrder ? 0 : -1;
    if (readable) {
        try {
            // Gives the first entry not ordered before the key, or -1 when the item belongs at the
            // end. With keys 10, 20, 30 a new 25 gets 2, and a new 35 gets -1 and is appended
            // below.
            pos = IndexOfKey(key, false, true);
        } catch (...) {
            if (was >= 0) {
                fItems.insert(fItems.begin() + was, Item);
                AddMember(Item);
            }
            throw;
        }
    }
    if (Item->fCollection != Self()) {
        if (Item->fCollection) Item->fCollection->NotifyDataItem(Item, deRemove);
        Item->fCollection = Self();
    }
    if (pos < 0) {
        fItems.push_back(Item);
        AddMember(Item);
        return GetCount() - 1;
    }
    fItems.insert(fItems.begin() + pos, Item);
    AddMember(Item);
    return pos;
}

void TQxDataCollection::InsertItem(Integer Index, TQxDataItem* Item) {
    // A sorted list ignores the requested index, since honouring it could break the order that
    // binary search depends on.
    if (fSorted) {
        AddItem(Item);
        return;
    }
    // the position is checked against the list as it will be once the item has left its place, before it
    // leaves: a refused insert keeps the item where it was
    const Integer limit = GetCount() - (Item->fCollection == Self() && IndexOf(Item) >= 0 ? 1 : 0);
    // With three items listed, moving one of them allows 0 to 2, while an item from elsewhere may
    // also go to 3.
    if (Index < 0 || Index > limit) RaiseIndexOutOfBounds();
    if (Item->fCollection) Item->fCollection->NotifyDataItem(Item, deRemove);
    fItems.insert(fItems.begin() + Index, Item);
    AddMember(Item);
    Item->fCollection = Self();
    Changed();
}

void TQxDataCollection::RegisterLink(const TNotifyEvent& EventProc, bool Register) {
    if (Register) {
        fLinks.push_back(EventProc);
    } else {
        auto it = std::find(fLinks.begin(), fLinks.end(), EventProc);
        if (it != fLinks.end()) fLinks.erase(it);
    }
}

Integer TQxDataCollection::IndexOf(TQxDataItem* Item) {
    auto it = std::find(fItems.begin(), fItems.end(), Item);
    return it == fItems.end() ? -1 : static_cast<Integer>(it - fItems.begin());
}

bool TQxDataCollection::Exists(const TBytes& Item) {
    TQxDataItem* p = TQxDataItem::BookmarkReference(Item);
    // asked for every marked row: a walk through the items for each cost the square of the rows
    return p && fMembers.count(p) > 0;
}

void TQxDataCollection::DropMember(TQxDataItem* AItem) {
    auto it = fMembers.find(AItem);
    if (it != fMembers.end() && --it->second == 0) fMembers.erase(it);
}

// Finds the first entry whose key matches, or gives -1. Approx has an effect on a sorted list
// alone, where a miss gives the insertion position instead. An exception from GetKey goes to the
// caller.
Integer TQxDataCollection::IndexOfKey(const String& AKey, bool Partial, bool Approx) {
    const Integer count = GetCount();
    if (count == 0) return -1;
    Integer result = -1;
    if (fSorted) {
        Integer lo = 0, hi = count - 1, i = -1, c = -1;
        while (lo <= hi) {
            i = (lo + hi) / 2;
            c = CfxBusinessKey::Compare(fKeyDataType, Cut(AKey, fItems[i]->GetKey(), Partial), AKey);
            if (fDescendingOrder) c = -c;
            if (c < 0) {
                lo = i + 1;
            } else {
                hi = i - 1;
                // A match is remembered while the search goes on to the left, so duplicates yield
                // the first one: with 10, 20, 20, 30 and key 20, index 1 matches, index 0 is
                // smaller, and the result stays 1.
                if (c == 0) result = i;
            }
        }
        if (Approx && result < 0) result = c < 0 ? i + 1 : i;
    } else {
        for (Integer i = 0; i < count; ++i)
            if (CfxBusinessKey::Compare(fKeyDataType, Cut(AKey, fItems[i]->GetKey(), Partial), AKey) == 0) {
                result = i;
                break;
            }
    }
    // A place past the last entry becomes -1, so an approximate search beyond the end looks like a
    // miss; InsertSorted reads it as an append.
    if (result >= count) result = -1;
    return result;
}

// Gives the index the item had, or -1 if it was not listed. Called directly on an owned item it
// also frees it through Delete, so the pointer must not be used afterwards.
Integer TQxDataCollection::Remove(TQxDataItem* Item) {
    const Integer index = IndexOf(Item);
    if (index >= 0) Delete(index);
    return index;
}

void TQxDataCollection::Exchange(Integer Index1, Integer Index2) {
    if (!fSorted) {
        GetItem(Index1);
        GetItem(Index2);
        std::swap(fItems[Index1], fItems[Index2]);
    }
    Changed();
}

void TQxDataCollection::Move(Integer CurIndex, Integer NewIndex) {
    if (fSorted) return;
    TQxDataItem* item = GetItem(CurIndex);
    // Both indices are checked before the list is touched. NewIndex is the final position: moving
    // 0 to 2 in A, B, C, D erases A and inserts it at 2 of B, C, D, giving B, C, A, D.
    GetItem(NewIndex);
    fItems.erase(fItems.begin() + CurIndex);
    fItems.insert(fItems.begin() + NewIndex, item);
    Changed();
}

// The handler runs while the item is still listed, and for an item not already being freed its
// exception stops the deletion. Then the item leaves the list and the member counts, is freed if
// this collection still owns it, and listeners hear of the change last.
void TQxDataCollection::Delete(Integer Index) {
    TQxDataItem* item = GetItem(Index);
    if (fOnDeleteDataItem) {
        if (item->fGoing) {
            // the handler is told, but the item is being freed: it leaves the list all the same
            try {
                fOnDeleteDataItem(item);
            } catch (...) {
            }
        } else {
            fOnDeleteDataItem(item);
        }
    }
    // the handler may have changed the list; usually the item is still where it was, which keeps clearing a
    // large collection (from its end) linear
    auto it = static_cast<size_t>(Index) < fItems.size() && fItems[static_cast<size_t>(Index)] == item
                  ? fItems.begin() + Index
                  : std::find(fItems.begin(), fItems.end(), item);
    if (it != fItems.end()) {
        fItems.erase(it);
        DropMember(item);
    }
    FreeOwnedItem(item);
    Changed();
}

void TQxDataCollection::FreeOwnedItem(TQxDataItem* AItem) {
    if (AItem->fCollection == Self()) {
        AItem->fCollection = nullptr;
        delete AItem;
    }
}

void TQxDataCollection::Clear() {
    // The group update spares a renumbering after each deletion; EndGroupUpdate does it once, also
    // when a handler raises and leaves the remaining items in place. Changed still runs for each
    // deleted item.
    BeginGroupUpdate();
    try {
        for (Integer i = GetCount() - 1; i >= 0; --i) Delete(i);
    } catch (...) {
        EndGroupUpdate();
        throw;
    }
    EndGroupUpdate();
}

void TQxDataCollection::BeginGroupUpdate() {
    ++fGroupUpdateCount;
}

void TQxDataCollection::EndGroupUpdate() {
    --fGroupUpdateCount;
    Regroup();
}

// Declares the list sorted without sorting it. The caller must have filled it in the order of the
// current key type and direction, because IndexOfKey then searches by halves and may miss entries
// in any other order.
void TQxDataCollection::SortedSoftly() {
    QX_ASSERT(!(fCheckBeforeSort && fSorted));
    fSorted = true;
}

bool TQxDataCollection::Seek(const String& AKey, TQxSeekFlags AFlags, TBytes& DataBookmark) {
    bool partial = AFlags.Contains(sfPartial);
    const bool approx = AFlags.Contains(sfApprox);
    // Numeric and date keys are compared by value, so cutting them is meaningless: a partial
    // search for 12 would cut 1234 to 12 and report a match.
    if (fKeyDataType == ktInteger || fKeyDataType == ktFloat || fKeyDataType == ktCurrency ||
        fKeyDataType == ktDateTime)
        partial = false;
    Integer i = IndexOfKey(AKey, partial, approx);
    // An item that cannot give its bookmark is passed over. The next one is tried if its key still
    // matches, or unconditionally for an approximate search; DataBookmark stays as it was when the
    // result is false.
    while (i >= 0) {
        try {
            DataBookmark = GetItem(i)->AsDataBookmark();
            break;
        } catch (...) {
            ++i;
            bool next = false;
            if (i < GetCount()) {
                try {
                    next = approx ||
                           CfxBusinessKey::Compare(fKeyDataType, Cut(AKey, fItems[i]->GetKey(), partial), AKey) == 0;
                } catch (...) {
                    next = false;
                }
            }
            if (!next) i = -1;
        }
    }
    return i >= 0;
}

bool TQxDataCollection::SeekID(const String& AID, TBytes& DataBookmark) {
    for (TQxDataItem* item : fItems)
        if (item->GetID() == AID) {
            DataBookmark = item->AsDataBookmark();
            return true;
        }
    return false;
}

TQxDataItem* TQxDataCollection::GetItemFromMemory(const String& AID) {
    for (TQxDataItem* item : fItems)
        if (item->GetID() == AID) return item;
    return nullptr;
}

void TQxDataCollection::GetDataItemByBookmark(const TBytes& ABookmark, TQxDataItem*& DataItem) {
    DataItem = TQxDataItem::BookmarkToDataItem(ABookmark);
}

Integer TQxDataCollection::GetDataItemIndexByOID(const String& AOID) {
    TBytes b;
    if (!SeekID(AOID, b)) return -1;
    return IndexOf(TQxDataItem::BookmarkReference(b));
}

IPtr<IQxDataItemList> TQxDataCollection::GetAllItems() {
    IPtr<IQxDataItemList> list = CFxDataItemListFactory::New();
    for (TQxDataItem* item : fItems) list->Add(item);
    return list;
}

TQxDataItem* TQxDataCollection::GetItem(Integer AIndex) {
    if (AIndex < 0 || AIndex >= GetCount()) RaiseIndexOutOfBounds();
    return fItems[static_cast<size_t>(AIndex)];
}

void TQxDataCollection::FillAllIDToParam(TQxParameter* AParam) {
    TQxParameters* list = AParam->AsList();
    for (TQxDataItem* item : fItems) list->NewFromDataType(dtString, String())->SetAsString(item->GetID());
}

// ---- change notification and grouping -------------------------------------------------------------------

void TQxDataCollection::Changed() {
    // Group numbers are renewed before anyone is told, so handlers can read current ones. Stopping
    // the links does not silence fOnDataChange.
    Regroup();
    if (fOnDataChange) fOnDataChange(this);
    if (fStopNotifyLinks == 0) NotifyLinks();
}

void TQxDataCollection::NotifyLinks() {
    // a link may unregister itself, or another one whose owner it frees, while it is told: a link that is
    // no longer registered is not called
    const std::vector<TNotifyEvent> links = fLinks;
    for (const TNotifyEvent& link : links)
        if (std::find(fLinks.begin(), fLinks.end(), link) != fLinks.end()) link(this);
}

void TQxDataCollection::EndStopNotifyLinks() {
    // Pairs with an earlier stop, and stops may nest. When the last one ends, the links are told
    // once for the whole batch, even if nothing changed.
    --fStopNotifyLinks;
    if (fStopNotifyLinks == 0) NotifyLinks();
}

void TQxDataCollection::Regroup() {
    if (fGrouped && fGroupUpdateCount == 0) UpdateGroupIDs(-1);
}

// Numbers runs of neighbours with equal group keys, so a key that returns later starts a new
// group: A, A, B, A gives 0, 0, 1, 2. A positive AFromIndex continues from the item before it,
// whose number must already be right; zero or less starts afresh.
void TQxDataCollection::UpdateGroupIDs(Integer AFromIndex) {
    const Integer count = GetCount();
    if (count == 0 || AFromIndex >= count) return;
    Integer group;
    String key;
    Integer start;
    if (AFromIndex <= 0) {
        fItems[0]->SetGroupID(0);
        key = fItems[0]->GetGroupKey();
        group = 0;
        start = 1;
    } else {
        group = fItems[AFromIndex - 1]->GroupID();
        key = fItems[AFromIndex - 1]->GetGroupKey();
        start = AFromIndex;
    }
    for (Integer i = start; i < count; ++i) {
        const String k = fItems[i]->GetGroupKey();
        if (k != key) {
            ++group;
            key = k;
        }
        fItems[i]->SetGroupID(group);
    }
}

void TQxDataCollection::SetGrouped(bool Value) {
    if (fGrouped == Value) return;
    fGrouped = Value;
    Regroup();
}

void TQxDataCollection::SetGroupKeyName(const String& Value) {
    if (fGroupKeyName == Value) return;
    fGroupKeyName = Value;
    Regroup();
}

// ---- ordering and sorting ---------------------------------------------------------------------------------------

IPtr<IQxKeysDefinition> TQxDataCollection::GetKeysDefinition() {
    return fKeysDefinition;
}

// Value is a 1-based position among the key descriptions, and 0 or less means no key from the
// definition. A list already sorted is sorted again at once by the new key.
void TQxDataCollection::SetOrder(Integer Value) {
    if (fOrder == Value) return;
    QX_ASSERT(!(fCheckBeforeSort && fSorted));
    fOrder = Value;
    ApplyOrder();
    if (fSorted) CheckOrderAndSort();
}

void TQxDataCollection::ApplyOrder() {
    // Takes the key type and name from the chosen description: order 2 reads item 1. Without a
    // definition or an order the name is cleared and the key type stays as it was.
    fOrderKeyName.clear();
    if (fKeysDefinition && fOrder > 0) {
        TQxKeyDescriptions* descs = fKeysDefinition->GetKeyDescriptions();
        if (descs->GetCount() < fOrder)
            throw QxError(QxDataColErrors::InvalidOrder, u"DataCollectionInvalidOrder", esFatal);
        const TQxBusinessKeyDescRecord d = descs->GetItem(fOrder - 1);
        fKeyDataType = d.DataType;
        fOrderKeyName = d.fName;
    }
}

void TQxDataCollection::CheckOrderAndSort() {
    if (fKeysDefinition && fOrder > 0) {
        TQxKeyDescriptions* descs = fKeysDefinition->GetKeyDescriptions();
        if (descs->GetCount() < fOrder)
            throw QxError(QxDataColErrors::InvalidOrder, u"DataCollectionInvalidOrder", esFatal);
        // The name remembered by ApplyOrder must still stand at that position, since a definition
        // changed in the meantime could have the list sorted by a type that belongs to another
        // key.
        if (fOrderKeyName != descs->GetItem(fOrder - 1).fName)
            throw QxError(QxDataColErrors::InvalidOrder, u"DataCollectionInvalidOrderName", esFatal);
    }
    // fSorted is set last: when SetSorted calls this and the check or the sort raises, the list
    // stays marked unsorted and lookups keep walking it.
    Sort();
    Changed();
    fSorted = true;
}

void TQxDataCollection::Sort() {
    WaitStart(fKeyTitle.empty() ? String(u"Radenie kolekcie...")
                                : String(u"Radenie kolekcie...") + Format(u"podľa kľúča: %s", {fKeyTitle}));
    try {
        IPtr<IComparer<TQxDataItem*>> comparer = GetComparer(fKeyDataType, fDescendingOrder);
        QX_ASSERT(comparer);
        std::sort(fItems.begin(), fItems.end(),
                  [&](TQxDataItem* a, TQxDataItem* b) { return comparer->Compare(a, b) < 0; });
    } catch (...) {
        WaitStop();
        throw;
    }
    WaitStop();
}

void TQxDataCollection::SetSorted(bool Value) {
    if (fSorted == Value) return;
    // Unsetting keeps the present order of the items; later additions go to the end.
    if (!Value) {
        fSorted = false;
        return;
    }
    CheckOrderAndSort();
}

void TQxDataCollection::SetDescendingOrder(bool Value) {
    if (fDescendingOrder == Value) return;
    QX_ASSERT(!(fCheckBeforeSort && fSorted));
    fDescendingOrder = Value;
    if (fSorted) CheckOrderAndSort();
}

// With a key definition the type belongs to the chosen description, so setting it by hand raises.
// A type without a comparer is refused before the field changes.
void TQxDataCollection::SetKeyDataType(TQxKeyDataType Value) {
    if (fKeyDataType == Value) return;
    QX_ASSERT(!(fCheckBeforeSort && fSorted));
    if (fKeysDefinition)
        throw QxError(QxDataColErrors::KeyDataTypeCannotBeChanged, u"KeyDataTypeCannotBeChanged", esFatal);
    if (!GetComparer(Value, false)) throw QxError(QxDataColErrors::KeyDataTypeInvalid, u"KeyDataTypeInvalid", esFatal);
    fKeyDataType = Value;
    if (fSorted) CheckOrderAndSort();
}

void TQxDataCollection::SetKeysDefinition(const IPtr<IQxKeysDefinition>& Value) {
    if (fKeysDefinition.get() == Value.get()) return;
    QX_ASSERT(!(fKeysDefinition && fSorted));
    fKeysDefinition = Value;
    ApplyOrder();
}

// ---- prefetching ------------------------------------------------------------------------------------------------

void TQxDataCollection::Prefetch(Integer AItem, TQxPrefetchDirection ADirection) {
    if (!NeedPrefetch(AItem, ADirection)) return;
    std::vector<TQxDataItem*> page;
    // The page starts with AItem and is cut at the end of the list: with 12 items, a page of 10
    // and AItem 8, going forwards takes min(10, 4) = 4 items, 8 to 11; going backwards from AItem
    // 3 takes 3, 2, 1, 0.
    const Integer pageSize = GetOptimalPageItemsCount();
    if (ADirection == PrefetchPrev) {
        const Integer n = std::min(pageSize, AItem + 1);
        for (Integer i = 0; i < n; ++i) page.push_back(GetItem(AItem - i));
    } else {
        const Integer n = std::min(pageSize, GetCount() - AItem);
        for (Integer i = 0; i < n; ++i) page.push_back(GetItem(AItem + i));
    }
    PrefetchItems(page);
}
