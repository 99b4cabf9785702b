// The string-list interface of the delimited-text functions (QRLString.Split) and its implementation.
// The token functions themselves are declared with QRLString and QRLToken in iQRLStrings.h.
#pragma once

#include "runtime/iQRLStrings.h"
#include "runtime/uGenericsCollections.h"

// A list of strings; adds nothing to IQxList<String> but its own identity.
class IQxListString : public IQxList<String> {
public:
    QX_INTERFACE_ID("{0020383E-D762-4E14-8812-1D8B29EC3922}")
};

// Both bases declare the list methods as virtual, so without the overrides below a call through
// IQxListString would not reach the code inherited from TQxList<String>. Each body names B::
// explicitly, which binds the call to the base version at compile time; an unqualified call would
// come back to the override itself and never end. A method added to the list interface needs a
// forwarder here too.
class TQxListString : public TQxList<String>, public IQxListString {
    QX_CLASS(TQxListString, TQxList<String>)
    QX_INTERFACES(TQxList<String>, IQxListString)
public:
    using B = TQxList<String>;
    using T = String;

    // Base constructors are not inherited here, so a list starts out default-constructed and is
    // filled afterwards, as QRLString::Split does with Add.
    TQxListString() = default;

    // One body serves both interface paths (same signatures).
    Integer Add(const T& value) override { return B::Add(value); }
    void AddList(const IPtr<IQxList<T>>& list) override { B::AddList(list); }
    // Declaring a name in this class hides the base overloads of that name, so the overloads of
    // AddRange, InsertRange, Sort and BinarySearch are repeated together.
    void AddRange(const std::vector<T>& values) override { B::AddRange(values); }
    void AddRange(const IPtr<IEnumerable<T>>& collection) override { B::AddRange(collection); }
    void AddRange(const TEnumerable<T>& collection) override { B::AddRange(collection); }
    void Insert(Integer index, const T& value) override { B::Insert(index, value); }
    void InsertRange(Integer index, const std::vector<T>& values) override { B::InsertRange(index, values); }
    void InsertRange(Integer index, const IPtr<IEnumerable<T>>& collection) override {
        B::InsertRange(index, collection);
    }
    void InsertRange(Integer index, const TEnumerable<T>& collection) override { B::InsertRange(index, collection); }
    Integer Remove(const T& value) override { return B::Remove(value); }
    void Delete(Integer index) override { B::Delete(index); }
    void DeleteRange(Integer index, Integer count) override { B::DeleteRange(index, count); }
    T Extract(const T& value) override { return B::Extract(value); }
    void Exchange(Integer index1, Integer index2) override { B::Exchange(index1, index2); }
    void Move(Integer curIndex, Integer newIndex) override { B::Move(curIndex, newIndex); }
    T First() override { return B::First(); }
    T Last() override { return B::Last(); }
    void Clear() override { B::Clear(); }
    bool Contains(const T& value) override { return B::Contains(value); }
    Integer IndexOf(const T& value) override { return B::IndexOf(value); }
    Integer LastIndexOf(const T& value) override { return B::LastIndexOf(value); }
    void Reverse() override { B::Reverse(); }
    void Sort() override { B::Sort(); }
    void Sort(const IPtr<IComparer<T>>& comparer) override { B::Sort(comparer); }
    // A binary search relies on the list already being in the order it searches by; index is
    // passed by reference, so what the base writes there reaches the caller directly.
    bool BinarySearch(const T& item, Integer& index) override { return B::BinarySearch(item, index); }
    bool BinarySearch(const T& item, Integer& index, const IPtr<IComparer<T>>& comparer) override {
        return B::BinarySearch(item, index, comparer);
    }
    void TrimExcess() override { B::TrimExcess(); }
    std::vector<T> ToArray() override { return B::ToArray(); }
    Integer GetCapacity() override { return B::GetCapacity(); }
    void SetCapacity(Integer value) override { B::SetCapacity(value); }
    Integer GetCount() override { return B::GetCount(); }
    void SetCount(Integer value) override { B::SetCount(value); }
    // The caller owns the enumerator.
    std::unique_ptr<TEnumerator<T>> GetEnumerator() override { return B::GetEnumerator(); }
    // The item comes back by value, so changing the result leaves the list as it was; a change has
    // to be stored with SetItem.
    T GetItem(Integer index) override { return B::GetItem(index); }
    void SetItem(Integer index, const T& value) override { B::SetItem(index, value); }
};
