#include "runtime/uClasses.h"

#include "platform/rtl/Variants.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/uHelperTObject.h"

TQxObjectStringList::~TQxObjectStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
    TQxObjectStringList::Clear();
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

// ---- TQxSortedInterfaceList ----

TQxSortedInterfaceList::TQxSortedInterfaceList() : TQxSortedInterfaceList(dupError) {}

TQxSortedInterfaceList::TQxSortedInterfaceList(TDuplicates ADuplicates)
    : fValues(CFxCollectionsFactory<Integer>::NewStrings()) {
    fValues->SetSorted(true);
    fValues->SetDuplicates(ADuplicates);
}

TQxSortedInterfaceList::~TQxSortedInterfaceList() {
    fObjects.clear();
    fValues = nullptr;
}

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

void TQxSortedInterfaceList::Delete(Integer AIndex) {
    const Integer objectIndex = fValues->GetDataValue(AIndex);
    fObjects[static_cast<size_t>(objectIndex)] = nullptr;
    fValues->Delete(AIndex);
}

void TQxSortedInterfaceList::Clear() {
    fValues->Clear();
    fObjects.clear();
}

Integer TQxSortedInterfaceList::IndexOf(const String& AValue) { return fValues->IndexOf(AValue); }

bool TQxSortedInterfaceList::Find(const String& AValue, Integer& AIndex) {
    AIndex = IndexOf(AValue);
    return AIndex >= 0;
}

IPtr<IInterface> TQxSortedInterfaceList::FindObject(const String& AValue) {
    const Integer i = IndexOf(AValue);
    return i < 0 ? nullptr : GetObject(i);
}

IPtr<IInterface> TQxSortedInterfaceList::FindObjectByKey(Integer AnIndex) { return FindObject(GetItem(AnIndex)); }

Integer TQxSortedInterfaceList::GetCount() { return fValues->GetCount(); }

String TQxSortedInterfaceList::GetItem(Integer AIndex) { return fValues->GetString(AIndex); }

IPtr<IInterface> TQxSortedInterfaceList::GetObject(Integer AIndex) {
    return fObjects[static_cast<size_t>(fValues->GetDataValue(AIndex))];
}

void TQxSortedInterfaceList::SetObject(Integer AIndex, const IPtr<IInterface>& AValue) {
    fObjects[static_cast<size_t>(fValues->GetDataValue(AIndex))] = AValue;
}

IPtr<IInterface> TQxSortedInterfaceList::GetObjectByObjectIndex(Integer AIndex) {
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
