/*
 * Provides a string list that owns its objects, a key list that holds interfaces, and sorting and
 * searching that work through callbacks. The two containers change their own structure first and
 * release what they held afterwards, because a destructor may call back into them. In the sorted
 * interface list, each key in fValues carries the number of a slot in fObjects, so a lookup goes
 * from key to sorted position to slot. The sort and search functions never look inside the list
 * pointer; they pass it on to the callbacks.
 */
#include "runtime/uClasses.h"

#include <utility>
#include <vector>

#include "platform/rtl/Variants.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/uHelperTObject.h"

TQxObjectStringList::~TQxObjectStringList() {
    // The handlers are detached first so that clearing the list does not call into an owner that
    // may itself be going away. The clearing has to happen here, since the base destructor can no
    // longer reach this class's overrides.
    OnChange = nullptr;
    OnChanging = nullptr;
    TQxObjectStringList::Clear();
}

// An object is freed only once it is out of the list: its destructor may look at the list (or take its own
// line out) and must find a consistent one.
void TQxObjectStringList::PutObject(Integer index, TObject* obj) {
    TObject* current = GetObject(index);
    // Without this test, storing the same object again would delete the object the line still
    // points to.
    if (current == obj) return;
    TQRLStringList::PutObject(index, obj);
    delete current;
}

void TQxObjectStringList::Delete(Integer index) {
    TObject* current = GetObject(index); // checks the index before anything changes
    TQRLStringList::Delete(index);
    delete current;
}

void TQxObjectStringList::Clear() {
    std::vector<TObject*> objects;
    const Integer n = GetCount();
    // Collecting the pointers comes before the list is emptied, so running out of memory here
    // leaves lines and objects as they were.
    objects.reserve(static_cast<size_t>(n));
    for (Integer i = 0; i < n; ++i) objects.push_back(GetObject(i));
    TQRLStringList::Clear();
    // Lines without an object give null here, and deleting null does nothing.
    for (TObject* o : objects) delete o;
}

void TQxObjectStringList::Move(Integer curIndex, Integer newIndex) {
    if (curIndex == newIndex) return;
    // In a sorted list the text decides a line's place, so moving a line by hand would break the
    // order.
    if (Sorted()) Error(SSortedListError, 0);
    const Integer n = GetCount();
    if (curIndex < 0 || curIndex >= n) Error(SListIndexError, curIndex);
    if (newIndex < 0 || newIndex >= n) Error(SListIndexError, newIndex);
    BeginUpdate();
    try {
        TObject* obj = GetObject(curIndex);
        const String s = Get(curIndex);
        TQRLStringList::Delete(curIndex); // the inherited delete leaves the object alive
        // newIndex is the line's final position, counted after the removal: moving 0 to 2 in A, B,
        // C first leaves B, C, and inserting at 2 gives B, C, A.
        TQRLStringList::InsertObject(newIndex, s, obj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::unique_ptr<TQRLStringList> CreateStringList() { return std::make_unique<TQRLStringList>(); }

std::unique_ptr<TList<void*>> CreateList() { return std::make_unique<TList<void*>>(); }

std::unique_ptr<TObjectList<TObject>> CreateObjectList(bool ownsObjects) {
    return std::make_unique<TObjectList<TObject>>(ownsObjects);
}

void ListQuickSort(Integer l, Integer r, void* list, TListExchangeProc exchange, TListCompareFunc compare) {
    QX_ASSERT(compare);
    // The function pointer is wrapped in a TListCompareClosure, so both forms run the same sort.
    ListQuickSortEx(l, r, list, exchange, compare);
}

void ListQuickSortEx(Integer l, Integer r, void* list, TListExchangeProc exchange, const TListCompareClosure& compare) {
    QX_ASSERT(exchange && compare);
    // the caller's exchange is called at i = j as well: it may count or carry more than the list's items
    QxQuickSort<true>(
        l, r, [&](Integer i, Integer j) { return compare(list, i, j); },
        [&](Integer i, Integer j) { exchange(list, i, j); });
}

// The items must be in ascending order under compare, which gets the item first and the value
// second. For 10, 20, 30 and the value 25, mid 1 moves lo to 2, then mid 2 moves hi to 1, and the
// result is 2 with found false. Among equal items any one may be hit: in 5, 5, 5 the search for 5
// stops at position 1, not 0.
Integer ListBinarySearch(void* list, const void* value, Integer count,
                         const std::function<const void*(void*, Integer)>& getItem,
                         const std::function<Integer(const void*, const void*)>& compare, bool& found) {
    QX_ASSERT(getItem && compare);
    found = false;
    Integer lo = 0, hi = count > 0 ? count - 1 : -1; // count - 1 overflows for the most negative count
    while (lo <= hi) {
        // The sum is formed unsigned because it can exceed the Integer range: 1,500,000,000 and
        // 2,000,000,000 add up to 3,500,000,000, which still fits 32 unsigned bits and halves
        // correctly.
        const Integer mid = static_cast<Integer>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
        const Integer c = compare(getItem(list, mid), value);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // On a match, hi = mid - 1 together with lo = mid below makes lo greater than hi,
            // which ends the loop with lo on the match.
            hi = mid - 1;
            if (c == 0) {
                found = true;
                lo = mid; // ends the search
            }
        }
    }
    return lo;
}

// ---- TQxSortedInterfaceList ----

TQxSortedInterfaceList::TQxSortedInterfaceList() : TQxSortedInterfaceList(dupError) {}

TQxSortedInterfaceList::TQxSortedInterfaceList(TDuplicates ADuplicates)
    : fValues(CFxCollectionsFactory<Integer>::NewStrings()) {
    fValues->SetSorted(true);
    fValues->SetDuplicates(ADuplicates);
}

TQxSortedInterfaceList::~TQxSortedInterfaceList() {
    // Clearing while fValues still exists lets an interface that calls back during its release
    // find a working, empty list.
    Clear();
    fValues = nullptr;
}

// The result is the slot, not the sorted position. Adding "b" and then "a" returns 0 and 1, yet
// GetItem(0) is "a" and GetObject(0) is the interface from slot 1.
Integer TQxSortedInterfaceList::Add(const String& AValue, const IPtr<IInterface>& AObject) {
    const Integer objectIndex = static_cast<Integer>(fObjects.size());
    fObjects.push_back(AObject);
    fValues->AddData(AValue, objectIndex);
    return objectIndex;
}

void TQxSortedInterfaceList::Delete(const String& AValue) {
    const Integer i = IndexOf(AValue);
    if (i >= 0) Delete(i);
}

// The references are released only once the list is consistent again: a release may reach the list (an
// interface that deletes its own key when it goes), and must not find its key still listed.
void TQxSortedInterfaceList::Delete(Integer AIndex) {
    const Integer objectIndex = fValues->GetDataValue(AIndex);
    // The slot is set to null rather than erased: erasing slot 1 of three would leave the key that
    // stores 2 pointing past the end. The local reference lasts until the function returns, after
    // the key has been removed.
    const IPtr<IInterface> released = std::exchange(fObjects[static_cast<size_t>(objectIndex)], nullptr);
    fValues->Delete(AIndex);
}

void TQxSortedInterfaceList::Clear() {
    // Slot numbers start at 0 again after this, so object indexes obtained earlier no longer
    // apply.
    const std::vector<IPtr<IInterface>> released = std::exchange(fObjects, {});
    fValues->Clear();
}

Integer TQxSortedInterfaceList::IndexOf(const String& AValue) { return fValues->IndexOf(AValue); }

bool TQxSortedInterfaceList::Find(const String& AValue, Integer& AIndex) {
    AIndex = IndexOf(AValue);
    return AIndex >= 0;
}

IPtr<IInterface> TQxSortedInterfaceList::FindObject(const String& AValue) {
    const Integer i = IndexOf(AValue);
    // Null can mean a missing key or a key whose interface is null; Find tells the two apart.
    return i < 0 ? nullptr : GetObject(i);
}

// The position is turned into its key and looked up again, so among equal keys the result belongs
// to the entry IndexOf finds.
IPtr<IInterface> TQxSortedInterfaceList::FindObjectByKey(Integer AnIndex) { return FindObject(GetItem(AnIndex)); }

Integer TQxSortedInterfaceList::GetCount() { return fValues->GetCount(); }

String TQxSortedInterfaceList::GetItem(Integer AIndex) { return fValues->GetString(AIndex); }

IPtr<IInterface> TQxSortedInterfaceList::GetObject(Integer AIndex) {
    return fObjects[static_cast<size_t>(fValues->GetDataValue(AIndex))];
}

void TQxSortedInterfaceList::SetObject(Integer AIndex, const IPtr<IInterface>& AValue) {
    // The old reference is held until the new one is in its slot, so a release that reaches this
    // list already sees the new value.
    const IPtr<IInterface> released =
        std::exchange(fObjects[static_cast<size_t>(fValues->GetDataValue(AIndex))], AValue);
}

IPtr<IInterface> TQxSortedInterfaceList::GetObjectByObjectIndex(Integer AIndex) {
    // Here the index is a slot number and the vector does not check it, hence the explicit test; a
    // slot emptied by Delete passes and gives null.
    if (AIndex < 0 || AIndex >= static_cast<Integer>(fObjects.size()))
        throw EListError(Format(u"List index out of bounds (%d)", {AIndex}));
    return fObjects[static_cast<size_t>(AIndex)];
}

Integer TQxSortedInterfaceList::GetObjectIndexOf(const String& AValue) {
    return fValues->GetDataValue(IndexOf(AValue));
}

NativeInt TQxSortedInterfaceList::QxToNativeInt() const { return TObjectHelper::QxToNativeInt(this); }
void* TQxSortedInterfaceList::ToPointer() { return TObjectHelper::ToPointer(this); }
NativeInt TQxSortedInterfaceList::ToScriptingInstance() const { return TObjectHelper::ToScriptingInstance(this); }
Variant TQxSortedInterfaceList::ToARCScriptingInstance() { return TObjectHelper::ToARCScriptingInstance(this); }
Variant TQxSortedInterfaceList::ToARCScriptingInstance(const std::function<void(TObject*)>& AARCFreeProc) {
    return TObjectHelper::ToARCScriptingInstance(this, AARCFreeProc);
}
