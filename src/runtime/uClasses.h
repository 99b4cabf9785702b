// Small list helpers: list construction, position-based quick sort and binary search, and a string list
// that owns the objects beside its lines.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Generics.h"
#include "runtime/uQRLStringList.h"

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
