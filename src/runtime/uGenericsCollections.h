// The framework's reference-counted collections: TQxList<T>, TQxStrings<T>, TQxDictionary<K,V> and
// TQxHashSet<T>. Callers hold them through the interfaces of iGenericsCollections and obtain them from the
// factories of iGenericsCollectionsFactory.
#pragma once

#include <mutex>

#include "platform/rtl/HolderPlacing.h"
#include "platform/rtl/SyncObjs.h"
#include "runtime/iGenericsCollections.h"

QX_EXCEPTION(EQRLGenericsCollectionsException, Exception)

// ---- Non-template helpers (uGenericsCollections.cpp) ----------------------------------------------------

// The index of a line's data value, kept in the line's object slot.
Integer QxGetDataIndex(const TStrings& items, Integer index);
void QxSetDataIndex(TStrings& items, Integer index, Integer dataIndex);
// After the data value at K was deleted: every line whose index was above K goes down by one.
void QxLowerDataIndexes(TStrings& items, Integer k);
// Line i gets data index i.
void QxNumberDataIndexes(TStrings& items);
// Puts back the lines and object slots a list had, in their order.
void QxRestoreLines(TStringList& items, const std::vector<String>& lines, const std::vector<TObject*>& slots);
// The failure of a change of a hash set while one of its enumerators lives.
[[noreturn]] void QxRaiseHashSetIterationChange();
// "Pokus o pridanie duplicitnej položky do <AListClass><<ATypeName>> zoznamu."
[[noreturn]] void QxRaiseDuplicateThreadItem(const String& AListClass, const String& ATypeName);
// "Pokus o uvoľnenie zamknutého <AListClass><<ATypeName>> zoznamu."
String QxLockedReleaseMessage(const String& AListClass, const String& ATypeName);
// Takes the name out of the text QxTypeName gives for a type; QxElementTypeName falls back on it
// when a type has no class info and is not one of the types it names itself.
String QxTypeNameFromSignature(std::string_view ASignature);

// The name of an element type as messages show it: Integer, string, Boolean..., a class by its class
// name (also for pointers to it).
template <class T> String QxElementTypeName() {
    using U = std::remove_cvref_t<T>;
    // The pointer case comes first, because a pointer has no StaticClassInfo of its own and must
    // be stripped to reach its class. A pointer to a type without class info matches no later test
    // either and ends at the signature fallback. The requires tests let types without
    // StaticClassInfo compile.
    if constexpr (std::is_pointer_v<U> && requires { std::remove_pointer_t<U>::StaticClassInfo(); })
        return std::remove_pointer_t<U>::StaticClassInfo().Name;
    else if constexpr (requires { U::StaticClassInfo(); }) return U::StaticClassInfo().Name;
    else if constexpr (std::is_same_v<U, bool>) return u"Boolean";
    else if constexpr (std::is_same_v<U, Integer>) return u"Integer";
    else if constexpr (std::is_same_v<U, Cardinal>) return u"Cardinal";
    else if constexpr (std::is_same_v<U, Int64>) return u"Int64";
    else if constexpr (std::is_same_v<U, UInt64>) return u"UInt64";
    else if constexpr (std::is_same_v<U, SmallInt>) return u"SmallInt";
    else if constexpr (std::is_same_v<U, Word>) return u"Word";
    else if constexpr (std::is_same_v<U, ShortInt>) return u"ShortInt";
    else if constexpr (std::is_same_v<U, Byte>) return u"Byte";
    else if constexpr (std::is_same_v<U, Double>) return u"Double";
    else if constexpr (std::is_same_v<U, Single>) return u"Single";
    else if constexpr (std::is_same_v<U, Char>) return u"Char";
    else if constexpr (std::is_same_v<U, String>) return u"string";
    else if constexpr (std::is_same_v<U, TGUID>) return u"TGUID";
    else return QxTypeNameFromSignature(QxTypeName<U>());
}

// ---- TQxList<T> -----------------------------------------------------------------------------------------

template <class T> class TQxList : public TInterfacedObject, public IQxList<T> {
    QX_CLASS(TQxList, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxList<T>)
public:
    using TNotificationEvent = TMethodEvent<const T&, TCollectionNotification>;

    // The platform list that reports every insertion, removal and extraction to fOnNotify.
    class TInternalList : public TList<T> {
    public:
        using TList<T>::TList;
        // Clearing here, not in the base destructor, keeps the reports coming: once this body
        // ends, fOnNotify is gone and the virtual call reaches just the base Notify. Items still
        // in the list are therefore reported as they leave.
        ~TInternalList() override { this->Clear(); }
        TNotificationEvent fOnNotify;

    protected:
        // The platform's own handling runs first, then the event. A list whose event is not
        // assigned works without reporting.
        void Notify(const T& item, TCollectionNotification action) override {
            TList<T>::Notify(item, action);
            if (fOnNotify) fOnNotify(item, action);
        }
    };

    // Creates no inner list. The first call that goes through List() does, when the object is
    // fully constructed and its overrides can be reached.
    TQxList() = default;
    // The inner list goes first; a descendant that acts on removals empties the list in its own
    // destructor, since its Notify is no longer reachable here.
    ~TQxList() override { fInternalList.reset(); }

    Integer Add(const T& value) override { return List().Add(value); }
    void AddList(const IPtr<IQxList<T>>& list) override {
        QX_ASSERT(list);
        // A snapshot: adding a list to itself copies it once.
        for (const T& item : list->ToArray()) Add(item);
    }
    void AddRange(const std::vector<T>& values) override { List().AddRange(values); }
    void AddRange(const IPtr<IEnumerable<T>>& collection) override { List().AddRange(collection); }
    void AddRange(const TEnumerable<T>& collection) override { List().AddRange(collection); }
    void Insert(Integer index, const T& value) override { List().Insert(index, value); }
    void InsertRange(Integer index, const std::vector<T>& values) override { List().InsertRange(index, values); }
    void InsertRange(Integer index, const IPtr<IEnumerable<T>>& collection) override {
        List().InsertRange(index, collection);
    }
    void InsertRange(Integer index, const TEnumerable<T>& collection) override { List().InsertRange(index, collection); }
    Integer Remove(const T& value) override { return List().Remove(value); }
    void Delete(Integer index) override { List().Delete(index); }
    void DeleteRange(Integer index, Integer count) override { List().DeleteRange(index, count); }
    T Extract(const T& value) override { return List().Extract(value); }
    void Exchange(Integer index1, Integer index2) override { List().Exchange(index1, index2); }
    void Move(Integer curIndex, Integer newIndex) override { List().Move(curIndex, newIndex); }
    T First() override { return List().First(); }
    T Last() override { return List().Last(); }
    void Clear() override { List().Clear(); }
    bool Contains(const T& value) override { return List().Contains(value); }
    Integer IndexOf(const T& value) override { return List().IndexOf(value); }
    // The first item equal to Value under Comparer (Compare = 0), -1 when none.
    Integer IndexOf(const T& value, const IPtr<IComparer<T>>& comparer) {
        // A null comparer means the ordinary search, with the equality the list itself uses.
        if (!comparer) return IndexOf(value);
        // A plain scan from the front, so the list need not be sorted. The comparer gets the
        // list's item first and Value second, which matters to a comparer that treats its sides
        // differently.
        TInternalList& l = List();
        for (Integer i = 0; i < l.Count(); ++i)
            if (comparer->Compare(l.Items(i), value) == 0) return i;
        return -1;
    }
    Integer LastIndexOf(const T& value) override { return List().LastIndexOf(value); }
    void Reverse() override { List().Reverse(); }
    void Sort() override { List().Sort(); }
    void Sort(const IPtr<IComparer<T>>& comparer) override { List().Sort(comparer); }
    // The items must already be in the order this search compares by; in an unsorted list it can
    // miss an item that is there.
    bool BinarySearch(const T& item, Integer& index) override { return List().BinarySearch(item, index); }
    // Pass the comparer the list was sorted with. Sorting by one order and searching by another
    // gives no reliable answer.
    bool BinarySearch(const T& item, Integer& index, const IPtr<IComparer<T>>& comparer) override {
        return List().BinarySearch(item, index, comparer);
    }
    void TrimExcess() override { List().TrimExcess(); }
    std::vector<T> ToArray() override { return List().ToArray(); }
    Integer GetCapacity() override { return List().Capacity(); }
    void SetCapacity(Integer value) override { List().SetCapacity(value); }
    Integer GetCount() override { return List().Count(); }
    void SetCount(Integer value) override { List().SetCount(value); }
    std::unique_ptr<TEnumerator<T>> GetEnumerator() override { return List().GetEnumerator(); }
    T GetItem(Integer index) override { return List().Items(index); }
    void SetItem(Integer index, const T& value) override { List().SetItems(index, value); }

protected:
    // The hook for descendants. List() binds it as a virtual member, so an override receives the
    // inner list's reports; here there is nothing to do.
    virtual void Notify(const T&, TCollectionNotification) {}
    // No comparer means the platform's default comparer of T.
    virtual IPtr<IComparer<T>> GetComparer() { return nullptr; }

    // Created on first use, so that GetComparer of the most derived class is asked.
    TInternalList& List() {
        // GetComparer is asked once, at this moment, and its answer stays with the inner list. A
        // call of List() from this class's constructor would come too early for a descendant's
        // override.
        if (!fInternalList) {
            fInternalList = std::make_unique<TInternalList>(GetComparer());
            // Attached after construction without loss, since the list is still empty. The event
            // holds a plain pointer to this object, which is sound because the inner list is owned
            // here and goes with it.
            fInternalList->fOnNotify = TNotificationEvent(this, &TQxList::Notify);
        }
        return *fInternalList;
    }

private:
    // Null until List() is first called, so methods must reach the list through List() and not
    // through this field.
    std::unique_ptr<TInternalList> fInternalList;
};

// ---- TQxStrings<T> --------------------------------------------------------------------------------------

template <class T> class TQxStringsPair : public TInterfacedObject, public IQxStringsPair<T> {
    QX_CLASS(TQxStringsPair, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxStringsPair<T>)
public:
    // The pair has its own copies of the string and the value. SetStr and SetData change the pair
    // and do not write back to the list it was read from.
    TQxStringsPair(const String& str, const T& data) : fStr(str), fData(data) {}
    String GetStr() override { return fStr; }
    void SetStr(const String& value) override { fStr = value; }
    T GetData() override { return fData; }
    void SetData(const T& value) override { fData = value; }

private:
    String fStr;
    T fData;
};

// Lines and data values live in two separate lists. The object slot of a line holds no object but
// the index of its value in fDatavalues, so lines can be sorted, moved or exchanged without
// touching the values. The rule to keep is that both lists have the same count and no two lines
// share an index. For example, "b" and "a" with indexes 0 and 1 become "a" and "b" with indexes 1
// and 0 after sorting, and each still finds its own value.
template <class T> class TQxStrings : public TInterfacedObject, public IQxStrings<T> {
    QX_CLASS(TQxStrings, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxStrings<T>)
public:
    // Walks the lines of a list; it keeps the list alive while it lives.
    class TQxStringsPairEnumerator : public TInterfacedObject, public IQxStringsPairEnumerator<T> {
        QX_CLASS(TQxStringsPairEnumerator, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IQxStringsPairEnumerator<T>)
    public:
        // The plain pointer becomes a counted reference in fList, which is what keeps the list
        // alive during the walk.
        explicit TQxStringsPairEnumerator(IQxStrings<T>* list) : fList(list) {}
        // Builds a new pair at each call, from the line as it is now. Call it after MoveNext has
        // returned true: before the first MoveNext the index is -1 and names no line.
        IPtr<IQxStringsPair<T>> GetCurrent() override {
            return MakeIntf<IQxStringsPair<T>, TQxStringsPair<T>>(fList->GetString(fIndex),
                                                                  fList->GetDataValue(fIndex));
        }
        // Compares with the current count, so lines appended during the walk are visited too. An
        // empty list gives -1 < -1, hence false at once. At the end the index stays on the last
        // line, and GetCurrent still works there.
        bool MoveNext() override {
            if (fIndex < fList->GetCount() - 1) {
                ++fIndex;
                return true;
            }
            return false;
        }

    private:
        IPtr<IQxStrings<T>> fList;
        Integer fIndex = -1;
    };

    TQxStrings() = default;
    ~TQxStrings() override {
        fDatavalues.reset();
        fItems.reset();
    }

    String GetString(Integer index) override { return Items().Get(index); }
    // Changes the text and leaves the slot alone, so the line keeps its data value.
    void SetString(Integer index, const String& value) override { Items().Put(index, value); }
    // Goes by way of the line's slot, because the position of a line and the index of its value
    // differ after sorting, moving or inserting. A line at position 0 may well have its value at
    // index 3.
    T GetDataValue(Integer index) override { return Data().Items(QxGetDataIndex(Items(), index)); }
    void SetDataValue(Integer index, const T& value) override {
        Data().SetItems(QxGetDataIndex(Items(), index), value);
    }
    Integer GetCount() override { return Items().GetCount(); }
    TDuplicates GetDuplicates() override { return Items().Duplicates(); }
    void SetDuplicates(TDuplicates value) override { Items().SetDuplicates(value); }
    bool GetSorted() override { return Items().Sorted(); }
    void SetSorted(bool value) override { Items().SetSorted(value); }
    bool GetCaseSensitive() override { return Items().CaseSensitive(); }
    void SetCaseSensitive(bool value) override { Items().SetCaseSensitive(value); }
    Integer GetCapacity() override { return Items().Capacity(); }
    void SetCapacity(Integer value) override { Items().SetCapacity(value); }
    String GetCommaText() override { return Items().CommaText(); }
    void SetCommaText(const String& value) override {
        // Replacing the whole text goes through ReplaceLines, since the inner list knows nothing
        // of the data values and would leave them belonging to the former lines.
        ReplaceLines([&](TQRLStringList& items) { items.SetCommaText(value); });
    }
    const TEncoding* GetDefaultEncoding() override { return Items().DefaultEncoding(); }
    void SetDefaultEncoding(const TEncoding* value) override { Items().SetDefaultEncoding(value); }
    Char GetDelimiter() override { return Items().Delimiter(); }
    void SetDelimiter(Char value) override { Items().SetDelimiter(value); }
    String GetDelimitedText() override { return Items().DelimitedText(); }
    void SetDelimitedText(const String& value) override {
        ReplaceLines([&](TQRLStringList& items) { items.SetDelimitedText(value); });
    }
    const TEncoding* GetEncoding() override { return Items().Encoding(); }
    String GetLineBreak() override { return Items().LineBreak(); }
    void SetLineBreak(const String& value) override { Items().SetLineBreak(value); }
    Char GetQuoteChar() override { return Items().QuoteChar(); }
    void SetQuoteChar(Char value) override { Items().SetQuoteChar(value); }
    String GetValue(const String& name) override { return Items().Values(name); }
    // A new line gets a new default data value; an empty value deletes the line with its data value.
    void SetValue(const String& name, const String& value) override {
        // The inner list's own setter is not used, because it would add or delete a line without
        // its data value. With the separator '=', setting "a" to "1" adds "a=1"; setting it to "2"
        // rewrites that line and keeps its data; setting it to an empty string deletes both.
        const Integer i = IndexOfName(name);
        if (!value.empty()) {
            const String line = name + Items().NameValueSeparator() + value;
            if (i < 0) AddData(line, T());
            else SetString(i, line);
        } else if (i >= 0) {
            Delete(i);
        }
    }
    String GetName(Integer index) override { return Items().Names(index); }
    String GetValueFromIndex(Integer index) override { return Items().ValueFromIndex(index); }
    void SetValueFromIndex(Integer index, const String& value) override {
        // A negative index with a value adds a line with an empty name, such as "=5" with the
        // separator '='. A negative index with an empty value does nothing.
        if (!value.empty()) {
            if (index < 0) AddData(String(1, Items().NameValueSeparator()) + value, T());
            else SetString(index, Items().Names(index) + Items().NameValueSeparator() + value);
        } else if (index >= 0) {
            Delete(index);
        }
    }
    Char GetNameValueSeparator() override { return Items().NameValueSeparator(); }
    void SetNameValueSeparator(Char value) override { Items().SetNameValueSeparator(value); }
    bool GetStrictDelimiter() override { return Items().StrictDelimiter(); }
    void SetStrictDelimiter(bool value) override { Items().SetStrictDelimiter(value); }
    String GetTextStr() override { return Items().GetTextStr(); }
    void SetTextStr(const String& value) override {
        ReplaceLines([&](TQRLStringList& items) { items.SetTextStr(value); });
    }
    bool GetWriteBOM() override { return Items().WriteBOM(); }
    void SetWriteBOM(bool value) override { Items().SetWriteBOM(value); }
    TNotifyEvent GetOnChange() override { return Items().OnChange; }
    TNotifyEvent GetOnChanging() override { return Items().OnChanging; }
    void SetOnChange(const TNotifyEvent& value) override { Items().OnChange = value; }
    void SetOnChanging(const TNotifyEvent& value) override { Items().OnChanging = value; }

    Integer Add(const String& str) override { return AddData(str, T()); }
    Integer AddData(const String& str, const T& data) override {
        // The value is stored first, because the line needs its index when it is added. It lands
        // at the end, so k is the highest index, and taking it back below shifts no other value
        // and needs no QxLowerDataIndexes.
        const Integer k = Data().Add(data);
        // The count shows whether the line was really taken: the index returned by AddObject does
        // not tell a new line from a refused one.
        const Integer before = Items().GetCount();
        Integer r;
        try {
            r = Items().AddObject(str, DataObject(k));
        } catch (...) {
            // The line was refused with an exception, for instance as a duplicate in a sorted
            // list. Without this the value would stay behind with no line, and the two counts
            // would no longer match.
            Data().Delete(k);
            throw;
        }
        // A sorted list that ignores duplicates refused the line: no line refers to the value.
        if (Items().GetCount() == before) Data().Delete(k);
        return r;
    }
    void Append(const String& str) override { Add(str); }
    void AddGenericStrings(const IPtr<IQxStrings<T>>& collection) override {
        QX_ASSERT(collection);
        std::vector<std::pair<String, T>> pairs; // a snapshot: the collection may be this list
        for (auto e = collection->GetEnumerator(); e->MoveNext();) {
            auto p = e->GetCurrent();
            pairs.emplace_back(p->GetStr(), p->GetData());
        }
        // Holds back the change events until the whole batch is in. Both ways out must call
        // EndUpdate, or the list would stay in its updating state.
        Items().BeginUpdate();
        try {
            // Goes through AddData so that each line gets its own slot and value here; the
            // source's indexes mean nothing in this list. When a line fails, those added before it
            // stay, unless the caller wraps the call as Assign does.
            for (const auto& p : pairs) AddData(p.first, p.second);
        } catch (...) {
            Items().EndUpdate();
            throw;
        }
        Items().EndUpdate();
    }
    void AddStrings(const TStrings& strings) override {
        Items().BeginUpdate();
        try {
            const Integer n = strings.GetCount();
            // The source's object cannot be copied into the slot, which holds a data index here.
            // ObjectToData turns it into a value instead; unless overridden, that is the default
            // of T.
            for (Integer i = 0; i < n; ++i) AddData(strings.Get(i), ObjectToData(strings.GetObject(i)));
        } catch (...) {
            Items().EndUpdate();
            throw;
        }
        Items().EndUpdate();
    }
    void Assign(const IPtr<IQxStrings<T>>& source) override {
        QX_ASSERT(source); // before the lines go
        if (source.get() == static_cast<IQxStrings<T>*>(this)) return; // clearing first would lose it
        // A failure while adding, such as a duplicate this list refuses, brings back the former
        // content. Just lines and values are taken over: this list's own sorting and duplicate
        // settings stay in force, so the result may be ordered differently from the source.
        AllOrNothing([&] {
            Clear();
            AddGenericStrings(source);
        });
    }
    void Clear() override {
        // The lines go before the values. In the other order a change handler run by the clearing
        // could read a line whose value is already gone.
        Items().Clear();
        Data().Clear();
    }
    void Delete(Integer index) override {
        // Read before the line is deleted, since the index is kept in that line's slot and would
        // go with it.
        const Integer k = QxGetDataIndex(Items(), index);
        // Keeps change handlers out until the three steps are done; between them the slots and the
        // values do not agree.
        Items().BeginUpdate();
        try {
            Items().Delete(index);
            Data().Delete(k);
            // Deleting a value moves the later ones down by one, and the slots must follow. With
            // values 0, 1, 2 and k = 1, the line that pointed to 2 must now point to 1; the line
            // with 0 stays.
            QxLowerDataIndexes(Items(), k);
        } catch (...) {
            Items().EndUpdate();
            throw;
        }
        Items().EndUpdate();
    }
    bool Equals(const IPtr<IQxStrings<T>>& collection) override {
        return Equals(collection, TEqualityComparer<T>::Default());
    }
    bool Equals(const IPtr<IQxStrings<T>>& collection, const IPtr<IEqualityComparer<T>>& comparer) override {
        QX_ASSERT(collection);
        // A null comparer stands for the default one of T, so both overloads treat a missing
        // comparer alike.
        const IPtr<IEqualityComparer<T>> c = comparer ? comparer : TEqualityComparer<T>::Default();
        const Integer n = GetCount();
        if (n != collection->GetCount()) return false;
        // Order counts: the same pairs in another order are not equal. Strings are compared with
        // !=, so the list's CaseSensitive setting plays no part. Values are read by line, so two
        // lists whose values are stored in different orders can still be equal.
        for (Integer i = 0; i < n; ++i) {
            if (GetString(i) != collection->GetString(i)) return false;
            if (!c->Equals(GetDataValue(i), collection->GetDataValue(i))) return false;
        }
        return true;
    }
    // The slots change places together with the strings, so the data values need no move.
    void Exchange(Integer index1, Integer index2) override { Items().Exchange(index1, index2); }
    IPtr<IQxStringsPairEnumerator<T>> GetEnumerator() override {
        return MakeIntf<IQxStringsPairEnumerator<T>, TQxStringsPairEnumerator>(this);
    }
    bool Find(const String& s, Integer& index) override { return Items().Find(s, index); }
    bool Find(const String& s, Integer& index, const IPtr<IComparerString>& comparer) override {
        return Items().FindComparer(s, index, comparer);
    }
    bool TryGetValue(const String& s, T& value) override {
        // Set before the search, so that a caller who ignores the result gets a default and not an
        // old value.
        value = T();
        const Integer i = IndexOf(s);
        if (i < 0) return false;
        value = GetDataValue(i);
        return true;
    }
    Integer IndexOf(const String& str) override { return Items().IndexOf(str); }
    Integer IndexOfName(const String& name) override { return Items().IndexOfName(name); }
    Integer IndexOfData(const T& value) override {
        const Integer k = Data().IndexOf(value);
        return k < 0 ? -1 : Items().IndexOfObject(DataObject(k));
    }
    void Insert(Integer index, const String& str) override { InsertData(index, str, T()); }
    void InsertData(Integer index, const String& str, const T& data) override {
        // The value goes to the end of the value list wherever the line goes. Inserting at
        // position 0 among three lines gives the new line data index 3, and no other slot has to
        // change.
        const Integer k = Data().Add(data);
        try {
            Items().InsertObject(index, str, DataObject(k));
        } catch (...) {
            // As in AddData, k is the last index, so the value can be taken back without
            // renumbering.
            Data().Delete(k);
            throw;
        }
    }
    void Sort() override { Items().Sort(); }
    void CustomSort(const IPtr<IQxStringsComparer<T>>& comparer) override {
        // Fewer than two lines need no sorting, and the comparer is not looked at; a null one is
        // refused just when there is something to compare.
        if (GetCount() < 2) return;
        QX_ASSERT(comparer);
        // The sort works on line positions through two callbacks. Exchanging lines takes their
        // slots along, so the values read by the next comparison are again those of the lines now
        // at i and j. The values themselves do not move.
        QxQuickSort(
            0, GetCount() - 1,
            [&](Integer i, Integer j) {
                return comparer->Compare(GetString(i), GetString(j), GetDataValue(i), GetDataValue(j));
            },
            [&](Integer i, Integer j) { Items().Exchange(i, j); });
    }
    // A file that fails to load leaves the former lines and values in place, because ReplaceLines
    // restores them. After a successful load the data values are defaults, since the text carries
    // none.
    void LoadFromFile(const String& fileName) override {
        ReplaceLines([&](TQRLStringList& items) { items.LoadFromFile(fileName); });
    }
    void LoadFromFile(const String& fileName, const TEncoding* encoding) override {
        ReplaceLines([&](TQRLStringList& items) { items.LoadFromFile(fileName, encoding); });
    }
    void LoadFromStream(TStream* stream) override {
        ReplaceLines([&](TQRLStringList& items) { items.LoadFromStream(stream); });
    }
    void LoadFromStream(TStream* stream, const TEncoding* encoding) override {
        ReplaceLines([&](TQRLStringList& items) { items.LoadFromStream(stream, encoding); });
    }
    void Move(Integer curIndex, Integer newIndex) override { Items().Move(curIndex, newIndex); }
    // Writes the text of the lines. The data values are not saved, and loading the file again
    // gives defaults in their place.
    void SaveToFile(const String& fileName) override { Items().SaveToFile(fileName); }
    void SaveToFile(const String& fileName, const TEncoding* encoding) override {
        Items().SaveToFile(fileName, encoding);
    }
    void SaveToStream(TStream* stream) override { Items().SaveToStream(stream); }
    void SaveToStream(TStream* stream, const TEncoding* encoding) override { Items().SaveToStream(stream, encoding); }
    std::vector<String> ToStringArray() override { return Items().ToStringArray(); }
    // The values in line order, so that element i belongs to line i and to element i of
    // ToStringArray. The order in which they are stored may be different.
    std::vector<T> ToDataValuesArray() override {
        std::vector<T> r;
        const Integer n = GetCount();
        r.reserve(n);
        for (Integer i = 0; i < n; ++i) r.push_back(GetDataValue(i));
        return r;
    }

protected:
    // An override must return a list and not null, and must not call Items(), which is waiting for
    // this very result. The list must not own its objects, as its slots hold numbers.
    virtual std::unique_ptr<TQRLStringList> CreateStrings() { return std::make_unique<TQRLStringList>(); }
    // The data value of a line added from a platform TStrings with this object beside it.
    virtual T ObjectToData(TObject*) { return T(); }

    // Created on first use, so that CreateStrings of the most derived class is asked.
    TQRLStringList& Items() {
        if (!fItems) fItems = CreateStrings();
        return *fItems;
    }
    // Needs no virtual factory, unlike Items(): the value list is the same for descendants.
    TList<T>& Data() {
        if (!fDatavalues) fDatavalues = std::make_unique<TList<T>>();
        return *fDatavalues;
    }
    // A change of the lines that the inner list refuses part-way (a duplicate in a sorted list) leaves the
    // lines and data values it had, each line with its own: half a text would share data slots between lines.
    template <class F> void AllOrNothing(F&& change) {
        TQRLStringList& items = Items();
        // Three copies are taken before the change: texts, slots and values. The slots are needed
        // too, since they say which value belongs to which line.
        const std::vector<String> lines = items.ToStringArray();
        const std::vector<TObject*> slots = items.ToObjectArray();
        const std::vector<T> values = Data().ToArray();
        try {
            change();
        } catch (...) {
            // the values first: putting the lines back fires the list's change events, which may raise again
            Data().Clear();
            // The values return in their former order, so the saved indexes in the slots are right
            // again without renumbering.
            Data().AddRange(values);
            QxRestoreLines(items, lines, slots);
            throw;
        }
    }
    // The inner list replaces its lines, and every line, in order, gets a new default data value.
    template <class F> void ReplaceLines(F&& replace) {
        AllOrNothing([&] {
            // The lines that come in do not have data indexes of this list yet. The reset must
            // follow before any data value is read, and it stays inside AllOrNothing so that a
            // failure there is undone as well.
            replace(Items());
            ResetDataValues();
        });
    }
    // Every line, in order, gets a new default data value.
    void ResetDataValues() {
        // Drops the old values, adds one default per line and numbers the slots, which leaves line
        // i with index i. Three lines get three defaults and the indexes 0, 1, 2.
        Data().Clear();
        const Integer n = Items().GetCount();
        for (Integer i = 0; i < n; ++i) Data().Add(T());
        QxNumberDataIndexes(Items());
    }
    // A number dressed as a pointer: it must not be dereferenced or deleted. Index 0 becomes a
    // null pointer on the usual platforms, so an empty slot means the first value and not "no
    // data".
    static TObject* DataObject(Integer k) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(k)); }

private:
    // Its slots are indexes into fDatavalues, so a method that adds or removes lines here must
    // change the other list with it.
    std::unique_ptr<TQRLStringList> fItems;
    std::unique_ptr<TList<T>> fDatavalues;
};

// ---- TQxDictionary<K,V> ---------------------------------------------------------------------------------

template <class K, class V> class TQxDictionary : public TInterfacedObject, public IQxDictionary<K, V> {
    QX_CLASS(TQxDictionary, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDictionary<K, V>)
public:
    using TInnerDictionary = TDictionary<K, V>;

    // Just keeps the settings. The inner dictionary is created by Dict() at the first operation,
    // when a descendant's CreateDictionary can be reached.
    explicit TQxDictionary(IPtr<IEqualityComparer<K>> comparer = nullptr, Integer capacity = 0)
        : fComparer(std::move(comparer)), fCapacity(capacity) {}

    // The eight operations that take a key.
    V GetItem(const K& key) override { return Dict().Items(key); }
    // Three ways to write differ in what they expect: this one needs the key to be there, Add
    // needs it to be absent, and AddOrSetValue takes either.
    void SetItem(const K& key, const V& value) override { Dict().SetItems(key, value); }
    void Add(const K& key, const V& value) override { Dict().Add(key, value); }
    void Remove(const K& key) override { Dict().Remove(key); }
    ::TPair<K, V> ExtractPair(const K& key) override { return Dict().ExtractPair(key); }
    bool TryGetValue(const K& key, V& value) override { return Dict().TryGetValue(key, value); }
    void AddOrSetValue(const K& key, const V& value) override { Dict().AddOrSetValue(key, value); }
    bool ContainsKey(const K& key) override { return Dict().ContainsKey(key); }

    void Clear() override { Dict().Clear(); }
    void TrimExcess() override { Dict().TrimExcess(); }
    // Values are not hashed, so this looks through the entries one by one, unlike ContainsKey.
    bool ContainsValue(const V& value) override { return Dict().ContainsValue(value); }
    std::unique_ptr<TEnumerator<::TPair<K, V>>> GetEnumerator() override { return Dict().GetEnumerator(); }
    Integer GetCount() override { return Dict().Count(); }
    // The collection belongs to the inner dictionary. The caller must not free it, nor use it
    // after this object has gone.
    typename TInnerDictionary::TKeyCollection* GetKeys() override { return Dict().Keys(); }
    typename TInnerDictionary::TValueCollection* GetValues() override { return Dict().Values(); }

protected:
    // An override must return a dictionary and not null, since Dict() dereferences the result. It
    // must not call Dict() itself, which would ask for the dictionary again without end.
    virtual std::unique_ptr<TInnerDictionary> CreateDictionary(const IPtr<IEqualityComparer<K>>& comparer,
                                                               Integer capacity) {
        return std::make_unique<TInnerDictionary>(capacity, comparer);
    }
    // Created on first use, so that CreateDictionary of the most derived class is asked.
    TInnerDictionary& Dict() {
        if (!fInternalDictionary) fInternalDictionary = CreateDictionary(fComparer, fCapacity);
        return *fInternalDictionary;
    }

private:
    // Held for the creation on first use; the operations themselves go by the comparer given to
    // the inner dictionary.
    IPtr<IEqualityComparer<K>> fComparer;
    Integer fCapacity;
    std::unique_ptr<TInnerDictionary> fInternalDictionary;
};

// ---- TQxHashSet<T> --------------------------------------------------------------------------------------

template <class T> class TQxHashSet : public TInterfacedObject, public IQxHashSet<T> {
    QX_CLASS(TQxHashSet, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxHashSet<T>)
public:
    // Walks the members; while it lives the set refuses changes. It keeps the set alive.
    class TEnumerator : public TInterfacedObject, public IEnumerator<T> {
        QX_CLASS(TEnumerator, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IEnumerator<T>, IEnumerator<>)
    public:
        // The leading :: is needed because inside this class the plain name means the class
        // itself. The caller has already raised the set's fLock; from here on the destructor is
        // responsible for lowering it.
        TEnumerator(std::unique_ptr<::TEnumerator<T>> keys, TMethodEvent<> onEnumeratorDestroy,
                    IPtr<IQxHashSet<T>> owner)
            : fEnum(std::move(keys)), fOnEnumeratorDestroy(onEnumeratorDestroy), fOwner(std::move(owner)) {
            // Without the event nobody would lower the count again, and the set would refuse
            // changes for good.
            QX_ASSERT(fOnEnumeratorDestroy.Assigned());
        }
        ~TEnumerator() override {
            // The walk over the keys ends before the set is told that it may change. fOwner is
            // released after this body, so the set still exists when the event calls it.
            fEnum.reset();
            try {
                // An exception must not leave a destructor, as that would end the program; hence
                // the empty catch.
                fOnEnumeratorDestroy();
            } catch (...) {
            }
        }
        TObject* GetCurrentObject() override { throw ENotImplemented(u"not implemented"); }
        bool MoveNext() override { return fEnum->MoveNext(); }
        void Reset() override { throw ENotImplemented(u"not implemented"); }
        T GetCurrent() override { return fEnum->GetCurrent(); }

    private:
        std::unique_ptr<::TEnumerator<T>> fEnum;
        TMethodEvent<> fOnEnumeratorDestroy;
        // Keeps the set alive for both the key walk and the final call of the event, even when the
        // caller has dropped its own reference.
        IPtr<IQxHashSet<T>> fOwner;
    };

    explicit TQxHashSet(Integer capacity = 0) : fDict(capacity) {}

    void Add(const T& value) override {
        CheckNotIterating();
        // Adding a member that is already there changes nothing and is not a failure, which a
        // plain dictionary Add would make of it.
        fDict.AddOrSetValue(value, 0);
    }
    void Remove(const T& value) override {
        CheckNotIterating();
        fDict.Remove(value);
    }
    void Remove(const std::function<bool(const T&)>& when) override {
        QX_ASSERT(when);
        // Walks a copy of the members, because removing while an enumerator of this set lives
        // would be refused. ToArray does not raise fLock, so Remove works inside the loop.
        for (const T& item : ToArray())
            if (when(item)) Remove(item);
    }
    void Each(const std::function<void(const T&)>& proc) override {
        QX_ASSERT(proc);
        // Also a copy, so Proc may add to or remove from the set. Members it adds are not visited
        // in this round, and those it removes still are.
        for (const T& item : ToArray()) proc(item);
    }
    bool Contains(const T& value) override { return fDict.ContainsKey(value); }
    Integer Contains(const IPtr<IQxHashSet<T>>& values) override {
        QX_ASSERT(values);
        // Counts the members both sets share: {1, 2, 3} asked about {2, 3, 4} gives 2. While the
        // count runs, the enumerator keeps the other set from being changed.
        Integer n = 0;
        for (auto e = values->GetEnumerator(); e->MoveNext();)
            if (Contains(e->GetCurrent())) ++n;
        return n;
    }
    void Clear() override {
        CheckNotIterating();
        fDict.Clear();
    }
    Integer GetCount() override { return fDict.Count(); }
    IPtr<IEnumerator<T>> GetEnumerator() override {
        // Taken before fLock goes up, so that a failure here leaves the count as it was.
        auto keys = fDict.Keys()->GetEnumerator();
        ++fLock;
        try {
            return MakeIntf<IEnumerator<T>, TEnumerator>(std::move(keys), TMethodEvent<>(this, &TQxHashSet::EnumeratorDestroyed),
                                                         IPtr<IQxHashSet<T>>(this));
        } catch (...) {
            // When construction fails, the enumerator's destructor does not run and would not
            // lower the count, so it is done here.
            --fLock;
            throw;
        }
    }
    std::vector<T> ToArray() override { return fDict.Keys()->ToArray(); }

private:
    // fLock counts the living enumerators. Two of them make it 2, and changes are allowed again
    // after both are gone. An enumerator that has reached the end still blocks changes for as long
    // as somebody holds it.
    void CheckNotIterating() const {
        if (fLock != 0) QxRaiseHashSetIterationChange();
    }
    void EnumeratorDestroyed() { --fLock; }

    // The members are the keys. The value beside each is always 0 and has no meaning.
    TDictionary<T, Integer> fDict;
    Integer fLock = 0;
};

// ---- TQxObjectList<T> -----------------------------------------------------------------------------------

template <class T> class TQxObjectList : public TQxList<T*>, public IQxObjectList<T>, public TQxObjectHolder {
    using Inherited = TQxList<T*>;
    QX_CLASS(TQxObjectList, Inherited)
    QX_INTERFACES(Inherited, IQxObjectList<T>)
public:
    // Owns by default: objects that are removed, cleared or left at destruction are freed. Pass
    // false for a list that just refers to objects kept elsewhere.
    explicit TQxObjectList(bool ownsObjects = true) : fOwnsObjects(ownsObjects) {}
    // Our Notify is not reachable from the base destructor: empty the list here.
    ~TQxObjectList() override { Inherited::Clear(); }

    // IQxList<T*> reaches the same object through both bases.
    // Each refuses, before anything changes, what would make the list hold itself (QxHoldsItselfBy).
    Integer Add(T* const& value) override {
        // The check precedes the change, so a refused object is neither added nor freed and
        // remains the caller's.
        Accepting({value});
        return Inherited::Add(value);
    }
    void AddList(const IPtr<IQxList<T*>>& list) override {
        QX_ASSERT(list);
        // Asked before the general check, because a list added to itself need not form a circle
        // and yet would put each object in twice.
        AcceptingOwnItems(list.get());
        AddRange(list->ToArray());
    }
    void AddRange(const std::vector<T*>& values) override {
        // All values are checked before the first one goes in, so a single refused value leaves
        // the list unchanged.
        Accepting(values);
        Inherited::AddRange(values);
    }
    // This overload and the next reduce their source to a vector and call the one above, so the
    // check is made in one place and the source is read to its end before the list changes.
    void AddRange(const IPtr<IEnumerable<T*>>& collection) override { AddRange(Items(collection)); }
    void AddRange(const TEnumerable<T*>& collection) override { AddRange(collection.ToArray()); }
    void Insert(Integer index, T* const& value) override {
        Accepting({value});
        Inherited::Insert(index, value);
    }
    void InsertRange(Integer index, const std::vector<T*>& values) override {
        Accepting(values);
        Inherited::InsertRange(index, values);
    }
    void InsertRange(Integer index, const IPtr<IEnumerable<T*>>& collection) override {
        InsertRange(index, Items(collection));
    }
    void InsertRange(Integer index, const TEnumerable<T*>& collection) override {
        InsertRange(index, collection.ToArray());
    }
    Integer Remove(T* const& value) override { return Inherited::Remove(value); }
    void Delete(Integer index) override { Inherited::Delete(index); }
    void DeleteRange(Integer index, Integer count) override { Inherited::DeleteRange(index, count); }
    // The way to take an object back without having it freed: extraction is reported with another
    // action than cnRemoved, the one on which Notify deletes.
    T* Extract(T* const& value) override { return Inherited::Extract(value); }
    void Exchange(Integer index1, Integer index2) override { Inherited::Exchange(index1, index2); }
    void Move(Integer curIndex, Integer newIndex) override { Inherited::Move(curIndex, newIndex); }
    T* First() override { return Inherited::First(); }
    T* Last() override { return Inherited::Last(); }
    void Clear() override { Inherited::Clear(); }
    bool Contains(T* const& value) override { return Inherited::Contains(value); }
    Integer IndexOf(T* const& value) override { return Inherited::IndexOf(value); }
    Integer LastIndexOf(T* const& value) override { return Inherited::LastIndexOf(value); }
    void Reverse() override { Inherited::Reverse(); }
    void Sort() override { Inherited::Sort(); }
    void Sort(const IPtr<IComparer<T*>>& comparer) override { Inherited::Sort(comparer); }
    bool BinarySearch(T* const& item, Integer& index) override { return Inherited::BinarySearch(item, index); }
    bool BinarySearch(T* const& item, Integer& index, const IPtr<IComparer<T*>>& comparer) override {
        return Inherited::BinarySearch(item, index, comparer);
    }
    void TrimExcess() override { Inherited::TrimExcess(); }
    std::vector<T*> ToArray() override { return Inherited::ToArray(); }
    Integer GetCapacity() override { return Inherited::GetCapacity(); }
    void SetCapacity(Integer value) override { Inherited::SetCapacity(value); }
    Integer GetCount() override { return Inherited::GetCount(); }
    // Lowering the count removes the items beyond it, and an owning list frees them.
    void SetCount(Integer value) override { Inherited::SetCount(value); }
    std::unique_ptr<TEnumerator<T*>> GetEnumerator() override { return Inherited::GetEnumerator(); }
    T* GetItem(Integer index) override { return Inherited::GetItem(index); }
    void SetItem(Integer index, T* const& value) override {
        // The object already there would be reported removed, and freed while the list still holds it.
        if (GetItem(index) == value) return;
        // Must come before the replacement, which frees the old object in an owning list; a
        // refusal afterwards would come too late.
        Accepting({value});
        Inherited::SetItem(index, value);
    }

    bool FreesHeld() const override { return fOwnsObjects; }
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override {
        // A list that does not own frees nothing, so it adds no link to the walk that looks for
        // circles.
        if (!fOwnsObjects) return;
        // ToArray is not const, hence the cast; the list itself is not changed. Null items and
        // objects that hold nothing are expected to yield no holder and are passed over.
        for (T* item : const_cast<TQxObjectList*>(this)->Inherited::ToArray())
            if (const TQxObjectHolder* h = QxHolderOf(item)) AVisit(h);
    }

    bool GetOwnsObjects() override { return fOwnsObjects; }
    // Refuses to start owning while the list holds itself or a list that holds it.
    void SetOwnsObjects(bool value) override {
        // Checked just on the way from not owning to owning, since that is when the links begin to
        // count. If A refers to B without owning, and B owns A, making A an owner would have each
        // free the other, so it is refused. Giving up ownership needs no check.
        if (value && !fOwnsObjects)
            for (T* item : Inherited::ToArray())
                if (const TQxObjectHolder* h = QxHolderOf(item); h && QxHolderReaches(h, this)) QxRaiseHoldsItself();
        fOwnsObjects = value;
    }
    void Pack() override {
        // Runs from the end, so that a deletion shifts just the items already looked at. For [a,
        // null, null, b] it deletes index 2, then 1, and leaves [a, b].
        for (Integer i = GetCount() - 1; i >= 0; --i)
            if (GetItem(i) == nullptr) Delete(i);
    }

protected:
    void Notify(T* const& value, TCollectionNotification action) override {
        Inherited::Notify(value, action);
        // The single place where the list frees its objects; Delete, Remove, Clear and replacement
        // all arrive here. The flag is read at that moment, so SetOwnsObjects also governs objects
        // added earlier. Deleting a null item does nothing.
        if (fOwnsObjects && action == cnRemoved) delete value;
    }

private:
    void Accepting(const std::vector<T*>& values) const {
        // Raises at the first value that would close a circle. It changes nothing, so callers can
        // run it ahead of their own work.
        for (T* v : values)
            if (QxHoldsItselfBy(this, v)) QxRaiseHoldsItself();
    }
    // Its own items once more: each would be held, and freed, twice.
    template <class I> void AcceptingOwnItems(const I* ASource) {
        // Casting to const void* gives the start of the complete object, so the same list is
        // recognised whichever interface the pointer came through; comparing the interface
        // pointers directly could miss it.
        if (!fOwnsObjects || !ASource || dynamic_cast<const void*>(ASource) != dynamic_cast<const void*>(this)) return;
        // An empty list, or one with nothing but nulls, may be added to itself, as there is no
        // object to free twice.
        for (T* item : Inherited::ToArray())
            if (item) QxRaiseHoldsItself();
    }
    // Reads the collection to its end before the caller changes the list. A null collection counts
    // as empty.
    static std::vector<T*> Items(const IPtr<IEnumerable<T*>>& collection) {
        std::vector<T*> v;
        if (collection)
            for (auto e = collection->GetEnumerator(); e && e->MoveNext();) v.push_back(e->GetCurrent());
        return v;
    }

    bool fOwnsObjects;
};

// ---- Thread-safe collections ----------------------------------------------------------------------------

// The lock and the release rule shared by the thread-safe collections. When the last reference goes while
// another thread holds the lock, nothing is freed then: the collection is freed by the UnlockList that
// ends the last hold.
class TQxThreadCollection : public TInterfacedObject {
    QX_CLASS(TQxThreadCollection, TInterfacedObject)
public:
    TQxThreadCollection();
    ~TQxThreadCollection() override;
    // Overridden because the usual rule, freeing at count zero, would destroy the lock while
    // another thread is still inside it.
    Integer _Release() override;

protected:
    void EnterLock();
    // Pairs with EnterLock, one call for each. It may be the call that frees a collection whose
    // last reference has gone, so nothing of the object may be used after it.
    void LeaveLock();
    // Releases the inner collection; called under the lock, once.
    virtual void ReleaseInner() = 0;
    virtual String ElementTypeName() const = 0;

    // Holds the lock for one guarded shortcut.
    class TGuard {
    public:
        // Entering in the constructor and leaving in the destructor covers the early returns and
        // exceptions of the guarded methods. A returned result is computed before the lock is
        // left.
        explicit TGuard(TQxThreadCollection* owner) : fOwner(owner) { fOwner->EnterLock(); }
        ~TGuard() { fOwner->LeaveLock(); }
        // A copy would leave the lock a second time for a single entry.
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        TQxThreadCollection* fOwner;
    };

private:
    void DestroyLocked();

    std::unique_ptr<TCriticalSection> fLock;
    // Separate from fLock, so that the number of holds can be looked at without waiting for a
    // thread that keeps the collection locked.
    std::mutex fStateLock; // guards fHolds and fReleasePending
    Integer fHolds = 0;
    bool fReleasePending = false;
};

template <class T> class TQxThreadList : public TQxThreadCollection, public IQxThreadList<T> {
    QX_CLASS(TQxThreadList, TQxThreadCollection)
    QX_INTERFACES(TQxThreadCollection, IQxThreadList<T>)
public:
    explicit TQxThreadList(TDuplicates duplicates)
        : fInnerList(MakeIntf<IQxList<T>, TQxList<T>>()), fDuplicates(duplicates) {}

    // The search and the insertion share one hold of the lock. Otherwise two threads could both
    // find the value missing and both add it.
    Integer Add(const T& value) override {
        TGuard g(this);
        if (fDuplicates == dupAccept) return fInnerList->Add(value);
        const Integer i = fInnerList->IndexOf(value);
        if (i == -1) return fInnerList->Add(value);
        // The exception passes through the guard, which leaves the lock. With duplicates ignored,
        // the call answers the index of the item already there.
        if (fDuplicates == dupError) QxRaiseDuplicateThreadItem(u"TQxThreadList", ElementTypeName());
        return i;
    }
    void Clear() override {
        TGuard g(this);
        fInnerList->Clear();
    }
    Integer Remove(const T& value) override {
        TGuard g(this);
        return fInnerList->Remove(value);
    }
    // Hands out the inner list itself, not a copy, with the lock still held. Each LockList needs
    // an UnlockList, and the list must not be used after it, as other threads may then change it.
    IPtr<IQxList<T>> LockList() override {
        EnterLock();
        return fInnerList;
    }
    void UnlockList() override { LeaveLock(); }

protected:
    // Drops this object's reference; the inner list goes with it unless somebody still holds one.
    void ReleaseInner() override { fInnerList = nullptr; }
    String ElementTypeName() const override { return QxElementTypeName<T>(); }

private:
    IPtr<IQxList<T>> fInnerList;
    TDuplicates fDuplicates;
};

template <class T> class TQxThreadStrings : public TQxThreadCollection, public IQxThreadStrings<T> {
    QX_CLASS(TQxThreadStrings, TQxThreadCollection)
    QX_INTERFACES(TQxThreadCollection, IQxThreadStrings<T>)
public:
    explicit TQxThreadStrings(TDuplicates duplicates)
        : fInnerList(MakeIntf<IQxStrings<T>, TQxStrings<T>>()), fDuplicates(duplicates) {}

    Integer Add(const String& str) override { return AddData(str, T()); }
    // Duplicates are judged by the string alone. When the string is there already and duplicates
    // are ignored, the new data value is dropped and the line keeps the one it has.
    Integer AddData(const String& str, const T& data) override {
        TGuard g(this);
        if (fDuplicates == dupAccept) return fInnerList->AddData(str, data);
        const Integer i = fInnerList->IndexOf(str);
        if (i == -1) return fInnerList->AddData(str, data);
        if (fDuplicates == dupError) QxRaiseDuplicateThreadItem(u"TQxThreadStrings", ElementTypeName());
        return i;
    }
    void Clear() override {
        TGuard g(this);
        fInnerList->Clear();
    }
    // A string the list does not hold answers -1 instead of failing on the inner Delete(-1).
    Integer Remove(const String& str) override {
        // One hold covers finding and deleting, so the index cannot be made stale by another
        // thread in between. The answer is the position the line had.
        TGuard g(this);
        const Integer i = fInnerList->IndexOf(str);
        if (i >= 0) fInnerList->Delete(i);
        return i;
    }
    // Returns with the lock held, as the list's counterpart does: finish with UnlockList and do
    // not use the lines after it.
    IPtr<IQxStrings<T>> LockList() override {
        EnterLock();
        return fInnerList;
    }
    void UnlockList() override { LeaveLock(); }
    bool GetSorted() override { return fInnerList->GetSorted(); }
    void SetSorted(bool value) override { fInnerList->SetSorted(value); }

protected:
    void ReleaseInner() override { fInnerList = nullptr; }
    String ElementTypeName() const override { return QxElementTypeName<T>(); }

private:
    IPtr<IQxStrings<T>> fInnerList;
    TDuplicates fDuplicates;
};

// Ownership and freeing are left to the inner TQxObjectList. This class adds the lock and takes
// part as a holder itself, so that a circle running through the wrapper is found and not just one
// through the inner list. There is no setting for duplicates here.
template <class T>
class TQxThreadObjectList : public TQxThreadCollection, public IQxThreadObjectList<T>, public TQxObjectHolder {
    QX_CLASS(TQxThreadObjectList, TQxThreadCollection)
    QX_INTERFACES(TQxThreadCollection, IQxThreadObjectList<T>)
public:
    explicit TQxThreadObjectList(bool ownsObjects)
        : fInnerList(MakeIntf<IQxObjectList<T>, TQxObjectList<T>>(ownsObjects)) {}

    // The walk of what the given object holds, and the taking, are one step against any other thread's putting a
    // container anywhere; taken before this list's lock, as every such putting takes them.
    Integer Add(T* value) override {
        const TQxHolderPlacing placing(value);
        // Asked about this object, because the inner list's own check starts from the inner list
        // and does not name the wrapper.
        if (QxHoldsItselfBy(this, value)) QxRaiseHoldsItself();
        // Declared after the placing and therefore released before it, which keeps the two in the
        // same nesting on the way out.
        TGuard g(this);
        return fInnerList->Add(value);
    }
    void Clear() override {
        TGuard g(this);
        fInnerList->Clear();
    }
    Integer Remove(T* value) override {
        // An owning list frees the object during this call, so its destructor runs while the lock
        // is held.
        TGuard g(this);
        return fInnerList->Remove(value);
    }
    IPtr<IQxObjectList<T>> LockList() override {
        EnterLock();
        return fInnerList;
    }
    void UnlockList() override { LeaveLock(); }

    bool FreesHeld() const override {
        // The inner list decides, so its current ownership setting counts. Without a holder the
        // answer is false.
        const TQxObjectHolder* h = QxHolderOf(fInnerList.get());
        return h && h->FreesHeld();
    }
    // What its inner list frees, read under the lock: another thread may be changing it.
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override {
        // Entering the lock needs a non-const owner, hence the cast. AVisit runs with the lock
        // held, so a walk that goes deeper from there keeps this list locked meanwhile.
        TGuard g(const_cast<TQxThreadObjectList*>(this));
        if (const TQxObjectHolder* h = QxHolderOf(fInnerList.get())) h->EachHeldHolder(AVisit);
    }

protected:
    void ReleaseInner() override { fInnerList = nullptr; }
    String ElementTypeName() const override { return QxElementTypeName<T>(); }

private:
    IPtr<IQxObjectList<T>> fInnerList;
};
