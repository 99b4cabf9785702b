// Forwarders for classes that derive from a collection class and add an interface of their own whose parent
// is the collection's interface: one body serves both interface paths. B names the collection class, T its
// element type.
#pragma once

#include "runtime/uGenericsCollections.h"

// A class that inherits the same virtual signature from two separate bases satisfies both with a
// single override, which is what each line here provides. The B:: qualifier turns the call inside
// into a direct, non-virtual one; a plain call would find the override again and recurse without
// end. Overloads are forwarded as full sets, because declaring one Sort or AddRange in the class
// hides the others of that name in its bases. The aliases B and T must stand before the macro in
// the class body. Keep // comments out of the body: the trailing backslash would pull the next
// line into the comment.
#define QX_FORWARD_IQXLIST \
    Integer Add(const T& value) override { return B::Add(value); } \
    void AddList(const IPtr<IQxList<T>>& list) override { B::AddList(list); } \
    void AddRange(const std::vector<T>& values) override { B::AddRange(values); } \
    void AddRange(const IPtr<IEnumerable<T>>& collection) override { B::AddRange(collection); } \
    void AddRange(const TEnumerable<T>& collection) override { B::AddRange(collection); } \
    void Insert(Integer index, const T& value) override { B::Insert(index, value); } \
    void InsertRange(Integer index, const std::vector<T>& values) override { B::InsertRange(index, values); } \
    void InsertRange(Integer index, const IPtr<IEnumerable<T>>& collection) override { B::InsertRange(index, collection); } \
    void InsertRange(Integer index, const TEnumerable<T>& collection) override { B::InsertRange(index, collection); } \
    Integer Remove(const T& value) override { return B::Remove(value); } \
    void Delete(Integer index) override { B::Delete(index); } \
    void DeleteRange(Integer index, Integer count) override { B::DeleteRange(index, count); } \
    T Extract(const T& value) override { return B::Extract(value); } \
    void Exchange(Integer index1, Integer index2) override { B::Exchange(index1, index2); } \
    void Move(Integer curIndex, Integer newIndex) override { B::Move(curIndex, newIndex); } \
    T First() override { return B::First(); } \
    T Last() override { return B::Last(); } \
    void Clear() override { B::Clear(); } \
    bool Contains(const T& value) override { return B::Contains(value); } \
    Integer IndexOf(const T& value) override { return B::IndexOf(value); } \
    Integer LastIndexOf(const T& value) override { return B::LastIndexOf(value); } \
    void Reverse() override { B::Reverse(); } \
    void Sort() override { B::Sort(); } \
    void Sort(const IPtr<IComparer<T>>& comparer) override { B::Sort(comparer); } \
    bool BinarySearch(const T& item, Integer& index) override { return B::BinarySearch(item, index); } \
    bool BinarySearch(const T& item, Integer& index, const IPtr<IComparer<T>>& comparer) override { return B::BinarySearch(item, index, comparer); } \
    void TrimExcess() override { B::TrimExcess(); } \
    std::vector<T> ToArray() override { return B::ToArray(); } \
    Integer GetCapacity() override { return B::GetCapacity(); } \
    void SetCapacity(Integer value) override { B::SetCapacity(value); } \
    Integer GetCount() override { return B::GetCount(); } \
    void SetCount(Integer value) override { B::SetCount(value); } \
    std::unique_ptr<TEnumerator<T>> GetEnumerator() override { return B::GetEnumerator(); } \
    T GetItem(Integer index) override { return B::GetItem(index); } \
    void SetItem(Integer index, const T& value) override { B::SetItem(index, value); }

// Everything but SetSorted, Sort() and Find(S, Index), which the class gives itself.
#define QX_FORWARD_IQXSTRINGS_MOST \
    String GetString(Integer index) override { return B::GetString(index); } \
    void SetString(Integer index, const String& value) override { B::SetString(index, value); } \
    T GetDataValue(Integer index) override { return B::GetDataValue(index); } \
    void SetDataValue(Integer index, const T& value) override { B::SetDataValue(index, value); } \
    Integer GetCount() override { return B::GetCount(); } \
    TDuplicates GetDuplicates() override { return B::GetDuplicates(); } \
    void SetDuplicates(TDuplicates value) override { B::SetDuplicates(value); } \
    bool GetSorted() override { return B::GetSorted(); } \
    bool GetCaseSensitive() override { return B::GetCaseSensitive(); } \
    void SetCaseSensitive(bool value) override { B::SetCaseSensitive(value); } \
    Integer GetCapacity() override { return B::GetCapacity(); } \
    void SetCapacity(Integer value) override { B::SetCapacity(value); } \
    String GetCommaText() override { return B::GetCommaText(); } \
    void SetCommaText(const String& value) override { B::SetCommaText(value); } \
    const TEncoding* GetDefaultEncoding() override { return B::GetDefaultEncoding(); } \
    void SetDefaultEncoding(const TEncoding* value) override { B::SetDefaultEncoding(value); } \
    Char GetDelimiter() override { return B::GetDelimiter(); } \
    void SetDelimiter(Char value) override { B::SetDelimiter(value); } \
    String GetDelimitedText() override { return B::GetDelimitedText(); } \
    void SetDelimitedText(const String& value) override { B::SetDelimitedText(value); } \
    const TEncoding* GetEncoding() override { return B::GetEncoding(); } \
    String GetLineBreak() override { return B::GetLineBreak(); } \
    void SetLineBreak(const String& value) override { B::SetLineBreak(value); } \
    Char GetQuoteChar() override { return B::GetQuoteChar(); } \
    void SetQuoteChar(Char value) override { B::SetQuoteChar(value); } \
    String GetValue(const String& name) override { return B::GetValue(name); } \
    void SetValue(const String& name, const String& value) override { B::SetValue(name, value); } \
    String GetName(Integer index) override { return B::GetName(index); } \
    String GetValueFromIndex(Integer index) override { return B::GetValueFromIndex(index); } \
    void SetValueFromIndex(Integer index, const String& value) override { B::SetValueFromIndex(index, value); } \
    Char GetNameValueSeparator() override { return B::GetNameValueSeparator(); } \
    void SetNameValueSeparator(Char value) override { B::SetNameValueSeparator(value); } \
    bool GetStrictDelimiter() override { return B::GetStrictDelimiter(); } \
    void SetStrictDelimiter(bool value) override { B::SetStrictDelimiter(value); } \
    String GetTextStr() override { return B::GetTextStr(); } \
    void SetTextStr(const String& value) override { B::SetTextStr(value); } \
    bool GetWriteBOM() override { return B::GetWriteBOM(); } \
    void SetWriteBOM(bool value) override { B::SetWriteBOM(value); } \
    TNotifyEvent GetOnChange() override { return B::GetOnChange(); } \
    TNotifyEvent GetOnChanging() override { return B::GetOnChanging(); } \
    void SetOnChange(const TNotifyEvent& value) override { B::SetOnChange(value); } \
    void SetOnChanging(const TNotifyEvent& value) override { B::SetOnChanging(value); } \
    Integer Add(const String& str) override { return B::Add(str); } \
    Integer AddData(const String& str, const T& data) override { return B::AddData(str, data); } \
    void Append(const String& str) override { B::Append(str); } \
    void AddGenericStrings(const IPtr<IQxStrings<T>>& collection) override { B::AddGenericStrings(collection); } \
    void AddStrings(const TStrings& strings) override { B::AddStrings(strings); } \
    void Assign(const IPtr<IQxStrings<T>>& source) override { B::Assign(source); } \
    void Clear() override { B::Clear(); } \
    void Delete(Integer index) override { B::Delete(index); } \
    bool Equals(const IPtr<IQxStrings<T>>& collection) override { return B::Equals(collection); } \
    bool Equals(const IPtr<IQxStrings<T>>& collection, const IPtr<IEqualityComparer<T>>& comparer) override { return B::Equals(collection, comparer); } \
    void Exchange(Integer index1, Integer index2) override { B::Exchange(index1, index2); } \
    IPtr<IQxStringsPairEnumerator<T>> GetEnumerator() override { return B::GetEnumerator(); } \
    bool Find(const String& s, Integer& index, const IPtr<IComparerString>& comparer) override { return B::Find(s, index, comparer); } \
    bool TryGetValue(const String& s, T& value) override { return B::TryGetValue(s, value); } \
    Integer IndexOf(const String& str) override { return B::IndexOf(str); } \
    Integer IndexOfName(const String& name) override { return B::IndexOfName(name); } \
    Integer IndexOfData(const T& value) override { return B::IndexOfData(value); } \
    void Insert(Integer index, const String& str) override { B::Insert(index, str); } \
    void InsertData(Integer index, const String& str, const T& data) override { B::InsertData(index, str, data); } \
    void CustomSort(const IPtr<IQxStringsComparer<T>>& comparer) override { B::CustomSort(comparer); } \
    void LoadFromFile(const String& fileName) override { B::LoadFromFile(fileName); } \
    void LoadFromFile(const String& fileName, const TEncoding* encoding) override { B::LoadFromFile(fileName, encoding); } \
    void LoadFromStream(TStream* stream) override { B::LoadFromStream(stream); } \
    void LoadFromStream(TStream* stream, const TEncoding* encoding) override { B::LoadFromStream(stream, encoding); } \
    void Move(Integer curIndex, Integer newIndex) override { B::Move(curIndex, newIndex); } \
    void SaveToFile(const String& fileName) override { B::SaveToFile(fileName); } \
    void SaveToFile(const String& fileName, const TEncoding* encoding) override { B::SaveToFile(fileName, encoding); } \
    void SaveToStream(TStream* stream) override { B::SaveToStream(stream); } \
    void SaveToStream(TStream* stream, const TEncoding* encoding) override { B::SaveToStream(stream, encoding); } \
    std::vector<String> ToStringArray() override { return B::ToStringArray(); } \
    std::vector<T> ToDataValuesArray() override { return B::ToDataValuesArray(); }

// Adds the three sort-related methods to the larger set, for a class that keeps the collection's
// own sorting and search. A class with its own order takes QX_FORWARD_IQXSTRINGS_MOST and writes
// SetSorted, Sort() and Find(s, index) itself; using this macro as well would define them twice
// and not compile. The Find overload with a comparer comes from the larger set in both cases, and
// a class that writes its own two-argument Find still shows callers both forms. The inner macro is
// expanded where this one is used, so both need the aliases B and T at that point.
#define QX_FORWARD_IQXSTRINGS \
    QX_FORWARD_IQXSTRINGS_MOST \
    void SetSorted(bool value) override { B::SetSorted(value); } \
    void Sort() override { B::Sort(); } \
    bool Find(const String& s, Integer& index) override { return B::Find(s, index); }
