#include "runtime/uClasses.h"

TQxObjectStringList::~TQxObjectStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
    Clear();
}

void TQxObjectStringList::PutObject(Integer index, TObject* obj) {
    TObject* current = GetObject(index);
    if (current == obj) return;
    delete current;
    TQRLStringList::PutObject(index, obj);
}

void TQxObjectStringList::Delete(Integer index) {
    delete GetObject(index); // checks the index before anything is freed
    TQRLStringList::Delete(index);
}

void TQxObjectStringList::Clear() {
    const Integer n = GetCount();
    for (Integer i = 0; i < n; ++i) delete GetObject(i);
    TQRLStringList::Clear();
}

void TQxObjectStringList::Move(Integer curIndex, Integer newIndex) {
    if (curIndex == newIndex) return;
    if (Sorted()) Error(SSortedListError, 0);
    const Integer n = GetCount();
    if (curIndex < 0 || curIndex >= n) Error(SListIndexError, curIndex);
    if (newIndex < 0 || newIndex >= n) Error(SListIndexError, newIndex);
    BeginUpdate();
    try {
        TObject* obj = GetObject(curIndex);
        const String s = Get(curIndex);
        TQRLStringList::Delete(curIndex); // the inherited delete leaves the object alive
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
    ListQuickSortEx(l, r, list, exchange, compare);
}

void ListQuickSortEx(Integer l, Integer r, void* list, TListExchangeProc exchange, const TListCompareClosure& compare) {
    QX_ASSERT(exchange && compare);
    QxQuickSort(
        l, r, [&](Integer i, Integer j) { return compare(list, i, j); },
        [&](Integer i, Integer j) { exchange(list, i, j); });
}

Integer ListBinarySearch(void* list, const void* value, Integer count,
                         const std::function<const void*(void*, Integer)>& getItem,
                         const std::function<Integer(const void*, const void*)>& compare, bool& found) {
    QX_ASSERT(getItem && compare);
    found = false;
    Integer lo = 0, hi = count - 1;
    while (lo <= hi) {
        const Integer mid = static_cast<Integer>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
        const Integer c = compare(getItem(list, mid), value);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                lo = mid; // ends the search
            }
        }
    }
    return lo;
}
