// Small list helpers: list construction, position-based quick sort and binary search, and a string list
// that owns the objects beside its lines.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Generics.h"
#include "runtime/iGenericsCollections.h"
#include "runtime/uQRLHashes.h"
#include "runtime/uQRLStringList.h"

class Variant;

// A string list that owns the objects stored beside its lines and frees them when they are replaced,
// deleted or cleared, and when the list goes.
class TQxObjectStringList : public TQRLStringList {
    QX_CLASS(TQxObjectStringList, TQRLStringList)
public:
    TQxObjectStringList() = default;
    ~TQxObjectStringList() override;

    // Storing another object frees the current one; storing the same one again does nothing.
    void PutObject(Integer index, TObject* obj) override;
    void Delete(Integer index) override;
    void Clear() override;
    // Moves the line with its object, which stays alive.
    void Move(Integer curIndex, Integer newIndex) override;
    // It frees its objects whatever OwnsObjects says.
    bool FreesHeld() const override { return true; }
};

std::unique_ptr<TQRLStringList> CreateStringList();
std::unique_ptr<TList<void*>> CreateList();
std::unique_ptr<TObjectList<TObject>> CreateObjectList(bool ownsObjects);

using TListExchangeProc = void (*)(void* list, Integer index1, Integer index2);
using TListCompareFunc = Integer (*)(void* list, Integer index1, Integer index2);
using TListCompareClosure = std::function<Integer(void* list, Integer index1, Integer index2)>;

// Sorts the positions L..R of a list in place; positions, not values, are compared.
void ListQuickSort(Integer l, Integer r, void* list, TListExchangeProc exchange, TListCompareFunc compare);
void ListQuickSortEx(Integer l, Integer r, void* list, TListExchangeProc exchange, const TListCompareClosure& compare);

// Binary search over positions 0..Count-1: the position found, or where Value would be inserted.
Integer ListBinarySearch(void* list, const void* value, Integer count,
                         const std::function<const void*(void* list, Integer index)>& getItem,
                         const std::function<Integer(const void* item, const void* value)>& compare, bool& found);

// ---- hashed string list and sorted interface list ----

// The framework's hashed string list under its class name of this unit.
class TQxHashedStringList : public TQRLHashedStringList {
    QX_CLASS(TQxHashedStringList, TQRLHashedStringList)
public:
    using TQRLHashedStringList::TQRLHashedStringList;
};

// String keys kept sorted, each with an interface; an interface keeps its slot (its object index) for its
// whole life in the list, so that other keys' object indexes never move.
class TQxSortedInterfaceList : public TObject {
    QX_CLASS(TQxSortedInterfaceList, TObject)
public:
    // Duplicate keys refused with an error.
    TQxSortedInterfaceList();
    explicit TQxSortedInterfaceList(TDuplicates ADuplicates);
    ~TQxSortedInterfaceList() override;

    // The object index of AObject. The interface takes its slot before the key is added, so a refused
    // duplicate key (error or ignore) leaves it in a slot without a key until Clear or destruction.
    Integer Add(const String& AValue, const IPtr<IInterface>& AObject);
    // The key's slot becomes empty and stays, the key goes; nothing for a missing key.
    void Delete(const String& AValue);
    void Delete(Integer AIndex);
    void Clear();
    Integer IndexOf(const String& AValue);
    bool Find(const String& AValue, Integer& AIndex);
    IPtr<IInterface> FindObject(const String& AValue);
    IPtr<IInterface> FindObjectByKey(Integer AnIndex);
    Integer GetCount();
    String GetItem(Integer AIndex);
    IPtr<IInterface> GetObject(Integer AIndex);
    void SetObject(Integer AIndex, const IPtr<IInterface>& AValue);
    IPtr<IInterface> GetObjectByObjectIndex(Integer AIndex);
    Integer GetObjectIndexOf(const String& AValue);
    // Slots ever taken, the emptied ones included.
    Integer ObjectSlotCount() const { return static_cast<Integer>(fObjects.size()); }

    NativeInt QxToNativeInt() const;
    void* ToPointer();
    NativeInt ToScriptingInstance() const;
    Variant ToARCScriptingInstance();
    Variant ToARCScriptingInstance(const std::function<void(TObject*)>& AARCFreeProc);

private:
    IPtr<IQxStrings<Integer>> fValues;
    std::vector<IPtr<IInterface>> fObjects;
};
