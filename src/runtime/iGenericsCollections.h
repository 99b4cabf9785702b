// Interfaces of the framework's reference-counted collections: lists, string lists with a data value per
// line, dictionaries and hash sets.
//
// Each generic interface names one GUID for the template; every instantiation answers its own IID
// derived from it and its type arguments (QX_GENERIC_INTERFACE_ID of platform/rtl/Generics.h), so
// IQxList<Integer> and IQxList<String> are different interfaces to QueryInterface.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Generics.h"
#include "platform/rtl/StringList.h"

class TStream;
class TEncoding;
#include "runtime/uQRLStringList.h"

template <class T> class IQxList : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{CBE541FE-5F31-49DD-997F-7C1760A4B866}", T)
    virtual Integer Add(const T& value) = 0;
    // Appends every item of List in its order; List must be given.
    virtual void AddList(const IPtr<IQxList<T>>& list) = 0;
    virtual void AddRange(const std::vector<T>& values) = 0;
    virtual void AddRange(const IPtr<IEnumerable<T>>& collection) = 0;
    virtual void AddRange(const TEnumerable<T>& collection) = 0;
    virtual void Insert(Integer index, const T& value) = 0;
    virtual void InsertRange(Integer index, const std::vector<T>& values) = 0;
    virtual void InsertRange(Integer index, const IPtr<IEnumerable<T>>& collection) = 0;
    virtual void InsertRange(Integer index, const TEnumerable<T>& collection) = 0;
    virtual Integer Remove(const T& value) = 0;
    virtual void Delete(Integer index) = 0;
    virtual void DeleteRange(Integer index, Integer count) = 0;
    virtual T Extract(const T& value) = 0;
    virtual void Exchange(Integer index1, Integer index2) = 0;
    virtual void Move(Integer curIndex, Integer newIndex) = 0;
    virtual T First() = 0;
    virtual T Last() = 0;
    virtual void Clear() = 0;
    virtual bool Contains(const T& value) = 0;
    virtual Integer IndexOf(const T& value) = 0;
    virtual Integer LastIndexOf(const T& value) = 0;
    virtual void Reverse() = 0;
    virtual void Sort() = 0;
    virtual void Sort(const IPtr<IComparer<T>>& comparer) = 0;
    virtual bool BinarySearch(const T& item, Integer& index) = 0;
    virtual bool BinarySearch(const T& item, Integer& index, const IPtr<IComparer<T>>& comparer) = 0;
    virtual void TrimExcess() = 0;
    virtual std::vector<T> ToArray() = 0;
    virtual Integer GetCapacity() = 0;
    virtual void SetCapacity(Integer value) = 0;
    virtual Integer GetCount() = 0;
    virtual void SetCount(Integer value) = 0;
    // Owned by the caller; valid while the list lives.
    virtual std::unique_ptr<TEnumerator<T>> GetEnumerator() = 0;
    virtual T GetItem(Integer index) = 0;
    virtual void SetItem(Integer index, const T& value) = 0;
};

// A detached copy of one line of a string list.
template <class T> class IQxStringsPair : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{63F67397-9CFD-43C4-92A5-4B9239261F8A}", T)
    virtual String GetStr() = 0;
    virtual void SetStr(const String& value) = 0;
    virtual T GetData() = 0;
    virtual void SetData(const T& value) = 0;
};

template <class T> class IQxStringsPairEnumerator : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{FBBE6962-7B0B-4EAA-823C-8072D8803595}", T)
    virtual IPtr<IQxStringsPair<T>> GetCurrent() = 0;
    virtual bool MoveNext() = 0;
};

template <class T> class IQxStringsComparer : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{E37927F1-C9AD-4F31-9428-395B1B29C504}", T)
    virtual Integer Compare(const String& s1, const String& s2, const T& d1, const T& d2) = 0;
};

// A string list whose lines carry a data value of type T. Loading replaces the lines, each with a new
// default data value.
template <class T> class IQxStrings : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{9CAFFDE3-9AA7-443C-9849-8C1EC877A2AC}", T)
    virtual String GetString(Integer index) = 0;
    virtual void SetString(Integer index, const String& value) = 0;
    virtual T GetDataValue(Integer index) = 0;
    virtual void SetDataValue(Integer index, const T& value) = 0;
    virtual Integer GetCount() = 0;
    virtual TDuplicates GetDuplicates() = 0;
    virtual void SetDuplicates(TDuplicates value) = 0;
    virtual bool GetSorted() = 0;
    virtual void SetSorted(bool value) = 0;
    virtual bool GetCaseSensitive() = 0;
    virtual void SetCaseSensitive(bool value) = 0;
    virtual Integer GetCapacity() = 0;
    virtual void SetCapacity(Integer value) = 0;
    virtual String GetCommaText() = 0;
    virtual void SetCommaText(const String& value) = 0;
    virtual const TEncoding* GetDefaultEncoding() = 0;
    virtual void SetDefaultEncoding(const TEncoding* value) = 0;
    virtual Char GetDelimiter() = 0;
    virtual void SetDelimiter(Char value) = 0;
    virtual String GetDelimitedText() = 0;
    virtual void SetDelimitedText(const String& value) = 0;
    // The encoding of the last load; none before one.
    virtual const TEncoding* GetEncoding() = 0;
    virtual String GetLineBreak() = 0;
    virtual void SetLineBreak(const String& value) = 0;
    virtual Char GetQuoteChar() = 0;
    virtual void SetQuoteChar(Char value) = 0;
    virtual String GetValue(const String& name) = 0;
    virtual void SetValue(const String& name, const String& value) = 0;
    virtual String GetName(Integer index) = 0;
    virtual String GetValueFromIndex(Integer index) = 0;
    virtual void SetValueFromIndex(Integer index, const String& value) = 0;
    virtual Char GetNameValueSeparator() = 0;
    virtual void SetNameValueSeparator(Char value) = 0;
    virtual bool GetStrictDelimiter() = 0;
    virtual void SetStrictDelimiter(bool value) = 0;
    virtual String GetTextStr() = 0;
    virtual void SetTextStr(const String& value) = 0;
    virtual bool GetWriteBOM() = 0;
    virtual void SetWriteBOM(bool value) = 0;
    virtual TNotifyEvent GetOnChange() = 0;
    virtual TNotifyEvent GetOnChanging() = 0;
    virtual void SetOnChange(const TNotifyEvent& value) = 0;
    virtual void SetOnChanging(const TNotifyEvent& value) = 0;

    virtual Integer Add(const String& str) = 0;
    virtual Integer AddData(const String& str, const T& data) = 0;
    virtual void Append(const String& str) = 0;
    virtual void AddGenericStrings(const IPtr<IQxStrings<T>>& collection) = 0;
    virtual void AddStrings(const TStrings& strings) = 0;
    virtual void Assign(const IPtr<IQxStrings<T>>& source) = 0;
    virtual void Clear() = 0;
    virtual void Delete(Integer index) = 0;
    virtual bool Equals(const IPtr<IQxStrings<T>>& collection) = 0;
    virtual bool Equals(const IPtr<IQxStrings<T>>& collection, const IPtr<IEqualityComparer<T>>& comparer) = 0;
    virtual void Exchange(Integer index1, Integer index2) = 0;
    virtual IPtr<IQxStringsPairEnumerator<T>> GetEnumerator() = 0;
    virtual bool Find(const String& s, Integer& index) = 0;
    virtual bool Find(const String& s, Integer& index, const IPtr<IComparerString>& comparer) = 0;
    virtual bool TryGetValue(const String& s, T& value) = 0;
    virtual Integer IndexOf(const String& str) = 0;
    virtual Integer IndexOfName(const String& name) = 0;
    virtual Integer IndexOfData(const T& value) = 0;
    virtual void Insert(Integer index, const String& str) = 0;
    virtual void InsertData(Integer index, const String& str, const T& data) = 0;
    virtual void Sort() = 0;
    virtual void CustomSort(const IPtr<IQxStringsComparer<T>>& comparer) = 0;
    virtual void LoadFromFile(const String& fileName) = 0;
    virtual void LoadFromFile(const String& fileName, const TEncoding* encoding) = 0;
    virtual void LoadFromStream(TStream* stream) = 0;
    virtual void LoadFromStream(TStream* stream, const TEncoding* encoding) = 0;
    virtual void Move(Integer curIndex, Integer newIndex) = 0;
    virtual void SaveToFile(const String& fileName) = 0;
    virtual void SaveToFile(const String& fileName, const TEncoding* encoding) = 0;
    virtual void SaveToStream(TStream* stream) = 0;
    virtual void SaveToStream(TStream* stream, const TEncoding* encoding) = 0;
    virtual std::vector<String> ToStringArray() = 0;
    virtual std::vector<T> ToDataValuesArray() = 0;
};

// A list of objects that may own them: an owned object is freed when it is removed (not extracted).
// T is the class; the items are T*.
template <class T> class IQxObjectList : public IQxList<T*> {
public:
    QX_GENERIC_INTERFACE_ID("{426838EE-DBDB-4C18-8F3E-5191C0285481}", T)
    virtual bool GetOwnsObjects() = 0;
    virtual void SetOwnsObjects(bool value) = 0;
    // Removes every absent (nil) entry; the others keep their order.
    virtual void Pack() = 0;
};

// A list shared between threads. The shortcuts take the lock themselves; for anything else the caller
// pairs LockList with UnlockList and works on the inner list meanwhile. The lock is re-entrant.
template <class T> class IQxThreadList : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{7C1E5A42-93D6-4B0F-A2E8-15F6C3D9B704}", T)
    virtual Integer Add(const T& value) = 0;
    virtual void Clear() = 0;
    virtual Integer Remove(const T& value) = 0;
    virtual IPtr<IQxList<T>> LockList() = 0;
    virtual void UnlockList() = 0;
};

template <class T> class IQxThreadStrings : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{2B8F0D6E-5A13-4C97-8E41-D0A7F96C3E25}", T)
    virtual Integer Add(const String& str) = 0;
    virtual Integer AddData(const String& str, const T& data) = 0;
    virtual void Clear() = 0;
    // The former index of the line, -1 when the list does not hold it.
    virtual Integer Remove(const String& str) = 0;
    virtual IPtr<IQxStrings<T>> LockList() = 0;
    virtual void UnlockList() = 0;
    // Not guarded.
    virtual bool GetSorted() = 0;
    virtual void SetSorted(bool value) = 0;
};

template <class T> class IQxThreadObjectList : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{E94D3B17-0C6A-4F58-B2D3-8A61F47E0C9B}", T)
    virtual Integer Add(T* value) = 0;
    virtual void Clear() = 0;
    virtual Integer Remove(T* value) = 0;
    virtual IPtr<IQxObjectList<T>> LockList() = 0;
    virtual void UnlockList() = 0;
};

template <class K, class V> class IQxDictionary : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{159D94F0-E6BE-4CF6-8AB9-F72C57529DD9}", K, V)
    // An existing key raises EListError "Duplicates not allowed".
    virtual void Add(const K& key, const V& value) = 0;
    // A missing key is ignored.
    virtual void Remove(const K& key) = 0;
    virtual ::TPair<K, V> ExtractPair(const K& key) = 0;
    virtual void Clear() = 0;
    virtual void TrimExcess() = 0;
    virtual bool TryGetValue(const K& key, V& value) = 0;
    virtual void AddOrSetValue(const K& key, const V& value) = 0;
    virtual bool ContainsKey(const K& key) = 0;
    virtual bool ContainsValue(const V& value) = 0;
    // Owned by the caller; valid while the dictionary lives and is not changed.
    virtual std::unique_ptr<TEnumerator<::TPair<K, V>>> GetEnumerator() = 0;
    // A missing key raises EListError "Item not found".
    virtual V GetItem(const K& key) = 0;
    virtual void SetItem(const K& key, const V& value) = 0;
    virtual Integer GetCount() = 0;
    // Owned by the dictionary.
    virtual typename TDictionary<K, V>::TKeyCollection* GetKeys() = 0;
    virtual typename TDictionary<K, V>::TValueCollection* GetValues() = 0;
};

// A set that refuses to change while one of its enumerators lives.
template <class T> class IQxHashSet : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{DB8CE26C-49E1-46CC-8E37-FADD5C79D139}", T)
    virtual void Add(const T& value) = 0;
    virtual void Remove(const T& value) = 0;
    virtual void Remove(const std::function<bool(const T&)>& when) = 0;
    virtual void Each(const std::function<void(const T&)>& proc) = 0;
    virtual bool Contains(const T& value) = 0;
    virtual Integer Contains(const IPtr<IQxHashSet<T>>& values) = 0;
    virtual void Clear() = 0;
    virtual Integer GetCount() = 0;
    virtual IPtr<IEnumerator<T>> GetEnumerator() = 0;
    virtual std::vector<T> ToArray() = 0;
};
