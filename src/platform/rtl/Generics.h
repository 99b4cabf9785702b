// The platform's generic collections: comparers, enumerators, TList<T>, TObjectList<T>, TDictionary<K,V>.
// Thin layers over the standard containers that keep the platform's rules (notifications, index errors,
// the texts of the errors).
//
// GUIDs of generic interfaces: a generic interface names one GUID for the template; every instantiation
// gets its own IID, derived at compile time from that GUID and the names of its type arguments
// (QX_GENERIC_INTERFACE_ID). Asking an object of IComparer<String> for IComparer<Integer> therefore
// answers "not supported" instead of handing out a pointer of the wrong type. The derived IIDs are
// stable within one build; they are never stored.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/Events.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

// ---- IIDs of generic interfaces -------------------------------------------------------------------------

template <class... T> constexpr std::string_view QxTypeName() { return __PRETTY_FUNCTION__; }

constexpr TGUID QxGenericGuid(const char* base, std::string_view typeNames) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (char c : typeNames) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    TGUID g = QxGuid(base);
    g.D1 ^= static_cast<uint32_t>(h);
    g.D2 ^= static_cast<uint16_t>(h >> 32);
    g.D3 = static_cast<uint16_t>(g.D3 ^ (static_cast<uint16_t>(h >> 48) & 0x0FFF)); // keep the version nibble
    return g;
}

// Inside a generic interface: QX_GENERIC_INTERFACE_ID("{...}", T) or ("{...}", K, V).
#define QX_GENERIC_INTERFACE_ID(text, ...)                                                                  \
    static constexpr TGUID IID = QxGenericGuid(text, QxTypeName<__VA_ARGS__>());

// ---- Errors ---------------------------------------------------------------------------------------------

// "Argument out of range"
[[noreturn]] void QxRaiseArgumentOutOfRange();
// "Item not found"
[[noreturn]] void QxRaiseItemNotFound();
// "Duplicates not allowed"
[[noreturn]] void QxRaiseDuplicateItem();
// The collection changed under a live enumerator (iterating on would read freed memory).
[[noreturn]] void QxRaiseCollectionModified();

enum TCollectionNotification { cnAdded, cnRemoved, cnExtracted };
#include "platform/rtl/Types.h"

// ---- Default ordering, equality and hashing -------------------------------------------------------------

template <class T> Integer QxDefaultCompare(const T& a, const T& b) {
    if constexpr (requires { a.get(); } && !requires { a < b; }) {
        return QxDefaultCompare<const void*>(static_cast<const void*>(a.get()), static_cast<const void*>(b.get()));
    } else if constexpr (std::is_pointer_v<T>) {
        return std::less<T>()(a, b) ? -1 : std::less<T>()(b, a) ? 1 : 0;
    } else {
        return a < b ? -1 : b < a ? 1 : 0;
    }
}
template <class T> bool QxDefaultEquals(const T& a, const T& b) { return a == b; }

size_t QxHashBytes(const void* data, size_t size);
template <class T> size_t QxDefaultHash(const T& v) {
    if constexpr (requires { std::hash<T>()(v); }) {
        return std::hash<T>()(v);
    } else if constexpr (requires { v.get(); }) {
        return std::hash<const void*>()(static_cast<const void*>(v.get()));
    } else {
        static_assert(std::has_unique_object_representations_v<T>, "no default hash for this type");
        return QxHashBytes(&v, sizeof(T));
    }
}

// ---- Comparers ------------------------------------------------------------------------------------------

template <class T> class IComparer : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{5B0D6A4C-3E1F-4C27-9B8A-0F6E2D3C4B51}", T)
    // Negative, zero or positive.
    virtual Integer Compare(const T& left, const T& right) = 0;
};

template <class T> class IEqualityComparer : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{A7C3E2B9-64D8-4F1A-8E05-2B9C7D6F3A18}", T)
    virtual bool Equals(const T& left, const T& right) = 0;
    virtual Integer GetHashCode(const T& value) = 0;
};

template <class T> class TDelegatedComparer : public TInterfacedObject, public IComparer<T> {
    QX_INTERFACES(TInterfacedObject, IComparer<T>)
public:
    using TComparison = std::function<Integer(const T&, const T&)>;
    explicit TDelegatedComparer(TComparison fn) : fFn(std::move(fn)) {}
    Integer Compare(const T& left, const T& right) override { return fFn(left, right); }

private:
    TComparison fFn;
};

template <class T> class TComparer {
public:
    static IPtr<IComparer<T>> Default() {
        return Construct([](const T& a, const T& b) { return QxDefaultCompare<T>(a, b); });
    }
    static IPtr<IComparer<T>> Construct(typename TDelegatedComparer<T>::TComparison fn) {
        return MakeIntf<IComparer<T>, TDelegatedComparer<T>>(std::move(fn));
    }
};

template <class T> class TDelegatedEqualityComparer : public TInterfacedObject, public IEqualityComparer<T> {
    QX_INTERFACES(TInterfacedObject, IEqualityComparer<T>)
public:
    using TEquality = std::function<bool(const T&, const T&)>;
    using THasher = std::function<Integer(const T&)>;
    TDelegatedEqualityComparer(TEquality eq, THasher hash) : fEq(std::move(eq)), fHash(std::move(hash)) {}
    bool Equals(const T& left, const T& right) override { return fEq(left, right); }
    Integer GetHashCode(const T& value) override { return fHash(value); }

private:
    TEquality fEq;
    THasher fHash;
};

template <class T> class TEqualityComparer {
public:
    static IPtr<IEqualityComparer<T>> Default() {
        return Construct([](const T& a, const T& b) { return QxDefaultEquals<T>(a, b); },
                         [](const T& v) { return static_cast<Integer>(QxDefaultHash<T>(v)); });
    }
    static IPtr<IEqualityComparer<T>> Construct(typename TDelegatedEqualityComparer<T>::TEquality eq,
                                                typename TDelegatedEqualityComparer<T>::THasher hash) {
        return MakeIntf<IEqualityComparer<T>, TDelegatedEqualityComparer<T>>(std::move(eq), std::move(hash));
    }
};

// ---- Enumerators ----------------------------------------------------------------------------------------

// IEnumerator<> is the untyped enumerator, IEnumerator<T> the typed one derived from it.
template <class T = void> class IEnumerator;

template <> class IEnumerator<void> : public IInterface {
public:
    QX_INTERFACE_ID("{B6D1C2A0-7E4F-4B3D-9A86-5C2E1F0D3B74}")
    virtual TObject* GetCurrentObject() = 0;
    virtual bool MoveNext() = 0;
    virtual void Reset() = 0;
};

template <class T> class IEnumerator : public IEnumerator<void> {
public:
    QX_GENERIC_INTERFACE_ID("{E1F4A3B2-5C6D-4E7F-8091-A2B3C4D5E6F7}", T)
    virtual T GetCurrent() = 0;
};

template <class T> class IEnumerable : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{3C9E8B7A-1D2F-4A5B-8C6D-7E8F9A0B1C2D}", T)
    virtual IPtr<IEnumerator<T>> GetEnumerator() = 0;
};

// Object enumerator: owned by the caller, valid while its collection lives.
template <class T> class TEnumerator : public TObject {
public:
    virtual bool MoveNext() = 0;
    virtual T GetCurrent() const = 0;
    T Current() const { return GetCurrent(); }
};

template <class T> class TEnumerable : public TObject {
public:
    virtual std::unique_ptr<TEnumerator<T>> GetEnumerator() const = 0;
    std::vector<T> ToArray() const {
        std::vector<T> r;
        for (auto e = GetEnumerator(); e->MoveNext();) r.push_back(e->GetCurrent());
        return r;
    }
};

// Index-based quick sort of the platform (the pivot is tracked by position). The scans are bounded by
// the range, so an inconsistent comparison cannot run outside it. The platform's lists skip exchanging a
// position with itself; ExchangeSame asks for that exchange too (a caller's exchange may count the steps
// or move companions along).
template <bool ExchangeSame = false, class Cmp, class Exch>
void QxQuickSort(Integer l, Integer r, Cmp&& compare, Exch&& exchange) {
    while (l < r) {
        Integer i = l, j = r;
        Integer p = static_cast<Integer>((static_cast<uint32_t>(l) + static_cast<uint32_t>(r)) >> 1);
        do {
            while (i < r && compare(i, p) < 0) ++i;
            while (j > l && compare(j, p) > 0) --j;
            if (i <= j) {
                if (ExchangeSame || i != j) exchange(i, j);
                if (p == i) p = j;
                else if (p == j) p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) QxQuickSort<ExchangeSame>(l, j, compare, exchange);
        l = i;
    }
}

// ---- Containers that free what they hold -----------------------------------------------------------------

// A container that frees the objects it holds. Given itself, or a container that holds it at any depth, it
// would free itself twice, or its freeing would run round the ring until the stack is gone: each refuses such
// an object before anything changes (QxHoldsItselfBy).
class TQxObjectHolder {
public:
    virtual ~TQxObjectHolder() = default;
    // False while it frees nothing it holds (its owns flag off).
    virtual bool FreesHeld() const { return true; }
    // Each object it frees that is such a container too; none while it frees nothing.
    virtual void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const = 0;
};

// True when AItem is AHolder, or holds it through the containers it frees, at any depth.
bool QxHolderReaches(const TQxObjectHolder* AItem, const TQxObjectHolder* AHolder);

template <class T> const TQxObjectHolder* QxHolderOf(const T* AItem) {
    if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<const TQxObjectHolder*>(AItem);
    else return nullptr;
}

// True when AHolder, freeing what it holds, would come to hold itself by taking AItem. One cast for an item
// that is no such container; the walk only for one that is.
template <class T> bool QxHoldsItselfBy(const TQxObjectHolder* AHolder, const T* AItem) {
    if (!AItem || !AHolder->FreesHeld()) return false;
    const TQxObjectHolder* item = QxHolderOf(AItem);
    return item && QxHolderReaches(item, AHolder);
}

// "A list cannot hold itself" (EListError)
[[noreturn]] void QxRaiseHoldsItself();

// ---- TList<T> -------------------------------------------------------------------------------------------

template <class T> class TList : public TEnumerable<T> {
public:
    using TCollectionNotifyEvent = TMethodEvent<TObject*, const T&, TCollectionNotification>;

    TList() : fComparer(TComparer<T>::Default()) {}
    explicit TList(IPtr<IComparer<T>> comparer) : fComparer(comparer ? comparer : TComparer<T>::Default()) {}
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    // Empties itself, so every held item is notified as removed (to this class's handlers: a derived
    // class that acts on removals empties the list in its own destructor).
    ~TList() override { Clear(); }

    TCollectionNotifyEvent OnNotify;

    Integer Add(const T& value) {
        Accepting(value);
        fItems.push_back(value);
        Notify(fItems.back(), cnAdded);
        return Count() - 1;
    }
    void AddRange(std::initializer_list<T> values) { InsertRange(Count(), values.begin(), values.end()); }
    void AddRange(const std::vector<T>& values) { InsertRange(Count(), values.begin(), values.end()); }
    void AddRange(const TEnumerable<T>& values) { InsertRange(Count(), values); }
    void AddRange(const IPtr<IEnumerable<T>>& values) { InsertRange(Count(), values); }
    void Insert(Integer index, const T& value) {
        if (index < 0 || index > Count()) QxRaiseArgumentOutOfRange();
        Accepting(value);
        fItems.insert(fItems.begin() + index, value);
        Notify(fItems[index], cnAdded);
    }
    template <class It> void InsertRange(Integer index, It first, It last) {
        if (index < 0 || index > Count()) QxRaiseArgumentOutOfRange();
        const std::vector<T> values(first, last); // the source may be this list
        for (const T& v : values) Accepting(v);
        fItems.insert(fItems.begin() + index, values.begin(), values.end());
        for (size_t k = 0; k < values.size(); ++k) Notify(fItems[index + k], cnAdded);
    }
    void InsertRange(Integer index, std::initializer_list<T> values) { InsertRange(index, values.begin(), values.end()); }
    void InsertRange(Integer index, const std::vector<T>& values) { InsertRange(index, values.begin(), values.end()); }
    void InsertRange(Integer index, const TEnumerable<T>& values) {
        if (&values == this) AcceptingOwnItems();
        const std::vector<T> v = values.ToArray();
        InsertRange(index, v.begin(), v.end());
    }
    void InsertRange(Integer index, const IPtr<IEnumerable<T>>& values) {
        if (index < 0 || index > Count()) QxRaiseArgumentOutOfRange();
        std::vector<T> v;
        if (values)
            for (auto e = values->GetEnumerator(); e && e->MoveNext();) v.push_back(e->GetCurrent());
        InsertRange(index, v.begin(), v.end());
    }

    Integer Remove(const T& value) {
        const Integer i = IndexOf(value);
        if (i >= 0) Delete(i);
        return i;
    }
    void Delete(Integer index) {
        CheckIndex(index);
        T item = std::move(fItems[index]);
        fItems.erase(fItems.begin() + index);
        Notify(item, cnRemoved);
    }
    void DeleteRange(Integer index, Integer count) {
        if (index < 0 || count < 0 || static_cast<Int64>(index) + count > Count()) QxRaiseArgumentOutOfRange();
        if (count == 0) return;
        std::vector<T> removed(std::make_move_iterator(fItems.begin() + index),
                               std::make_move_iterator(fItems.begin() + index + count));
        fItems.erase(fItems.begin() + index, fItems.begin() + index + count);
        for (const T& item : removed) Notify(item, cnRemoved);
    }
    T Extract(const T& value) {
        const Integer i = IndexOf(value);
        if (i < 0) return T();
        T item = std::move(fItems[i]);
        fItems.erase(fItems.begin() + i);
        Notify(item, cnExtracted);
        return item;
    }
    void Exchange(Integer index1, Integer index2) {
        CheckIndex(index1);
        CheckIndex(index2);
        std::swap(fItems[index1], fItems[index2]);
    }
    void Move(Integer curIndex, Integer newIndex) {
        if (curIndex == newIndex) return;
        CheckIndex(curIndex);
        CheckIndex(newIndex);
        T item = std::move(fItems[curIndex]);
        fItems.erase(fItems.begin() + curIndex);
        fItems.insert(fItems.begin() + newIndex, std::move(item));
    }
    T First() const { return Items(0); }
    T Last() const { return Items(Count() - 1); }
    void Clear() {
        SetCount(0);
        SetCapacity(0);
    }
    bool Contains(const T& value) const { return IndexOf(value) >= 0; }
    Integer IndexOf(const T& value) const {
        for (Integer i = 0; i < Count(); ++i)
            if (fComparer->Compare(fItems[i], value) == 0) return i;
        return -1;
    }
    Integer LastIndexOf(const T& value) const {
        for (Integer i = Count() - 1; i >= 0; --i)
            if (fComparer->Compare(fItems[i], value) == 0) return i;
        return -1;
    }
    void Reverse() { std::reverse(fItems.begin(), fItems.end()); }
    void Sort() { Sort(fComparer); }
    void Sort(const IPtr<IComparer<T>>& comparer) {
        IComparer<T>* c = comparer ? comparer.get() : fComparer.get();
        QxQuickSort(
            0, Count() - 1, [&](Integer i, Integer j) { return c->Compare(fItems[i], fItems[j]); },
            [&](Integer i, Integer j) { std::swap(fItems[i], fItems[j]); });
    }
    // Binary search of a sorted list; Index is the first equal item or the insertion place.
    bool BinarySearch(const T& item, Integer& index) const { return BinarySearch(item, index, fComparer); }
    bool BinarySearch(const T& item, Integer& index, const IPtr<IComparer<T>>& comparer) const {
        IComparer<T>* c = comparer ? comparer.get() : fComparer.get();
        Integer lo = 0, hi = Count() - 1;
        bool found = false;
        while (lo <= hi) {
            const Integer mid = lo + ((hi - lo) >> 1);
            const Integer cmp = c->Compare(fItems[mid], item);
            if (cmp < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (cmp == 0) found = true;
            }
        }
        index = lo;
        return found;
    }
    void TrimExcess() { SetCapacity(Count()); }
    std::vector<T> ToArray() const { return fItems; }

    Integer Capacity() const { return static_cast<Integer>(fItems.capacity()); }
    void SetCapacity(Integer value) {
        if (value < 0) QxRaiseArgumentOutOfRange();
        if (value < Count()) SetCount(value);
        if (static_cast<size_t>(value) > fItems.capacity()) {
            fItems.reserve(value);
        } else if (static_cast<size_t>(value) < fItems.capacity()) {
            std::vector<T> v;
            v.reserve(value);
            v.assign(std::make_move_iterator(fItems.begin()), std::make_move_iterator(fItems.end()));
            fItems.swap(v);
        }
    }
    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    void SetCount(Integer value) {
        if (value < 0) QxRaiseArgumentOutOfRange();
        if (value < Count()) DeleteRange(value, Count() - value);
        else fItems.resize(value);
    }
    T Items(Integer index) const {
        CheckIndex(index);
        return fItems[index];
    }
    void SetItems(Integer index, const T& value) {
        CheckIndex(index);
        Accepting(value);
        T old = std::move(fItems[index]);
        fItems[index] = value;
        Notify(old, cnRemoved);
        Notify(fItems[index], cnAdded);
    }
    const IPtr<IComparer<T>>& Comparer() const { return fComparer; }

    std::unique_ptr<TEnumerator<T>> GetEnumerator() const override {
        return std::make_unique<TListEnumerator>(this);
    }
    // Range-for over the items (no change of the list meanwhile).
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

protected:
    virtual void Notify(const T& item, TCollectionNotification action) {
        if (OnNotify) OnNotify(this, item, action);
    }
    // Called before an item goes in: a descendant refuses one here, before anything changes.
    virtual void Accepting(const T&) const {}
    // Called before its own items go in once more.
    virtual void AcceptingOwnItems() const {}
    void CheckIndex(Integer index) const {
        if (index < 0 || index >= Count()) QxRaiseArgumentOutOfRange();
    }

private:
    class TListEnumerator : public TEnumerator<T> {
    public:
        explicit TListEnumerator(const TList* list) : fList(list) {}
        bool MoveNext() override {
            if (fIndex + 1 >= fList->Count()) {
                fIndex = fList->Count();
                return false;
            }
            ++fIndex;
            return true;
        }
        T GetCurrent() const override { return fList->Items(fIndex); }

    private:
        const TList* fList;
        Integer fIndex = -1;
    };

    IPtr<IComparer<T>> fComparer;
    std::vector<T> fItems;
};

// A list of objects that frees an object when it is removed (not when it is extracted).
template <class T> class TObjectList : public TList<T*>, public TQxObjectHolder {
public:
    explicit TObjectList(bool ownsObjects = true) : fOwnsObjects(ownsObjects) {}
    TObjectList(IPtr<IComparer<T*>> comparer, bool ownsObjects = true)
        : TList<T*>(std::move(comparer)), fOwnsObjects(ownsObjects) {}
    ~TObjectList() override { this->Clear(); }

    bool OwnsObjects() const { return fOwnsObjects; }
    // Refuses to start owning while the list holds itself or a list that holds it.
    void SetOwnsObjects(bool value) {
        if (value && !fOwnsObjects)
            for (T* item : *this)
                if (const TQxObjectHolder* h = QxHolderOf(item); h && QxHolderReaches(h, this)) QxRaiseHoldsItself();
        fOwnsObjects = value;
    }

    bool FreesHeld() const override { return fOwnsObjects; }
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override {
        if (fOwnsObjects)
            for (T* item : *this)
                if (const TQxObjectHolder* h = QxHolderOf(item)) AVisit(h);
    }

protected:
    void Notify(T* const& item, TCollectionNotification action) override {
        TList<T*>::Notify(item, action);
        if (fOwnsObjects && action == cnRemoved) delete item;
    }
    void Accepting(T* const& item) const override {
        if (QxHoldsItselfBy(this, item)) QxRaiseHoldsItself();
    }
    // each object would be held, and freed, twice
    void AcceptingOwnItems() const override {
        if (fOwnsObjects)
            for (T* item : *this)
                if (item) QxRaiseHoldsItself();
    }

private:
    bool fOwnsObjects;
};

// ---- TDictionary<K,V> -----------------------------------------------------------------------------------

template <class K, class V> struct TPair {
    K Key;
    V Value;
};

template <class K, class V> class TDictionary : public TEnumerable<TPair<K, V>> {
    struct Hasher {
        IEqualityComparer<K>* c;
        size_t operator()(const K& k) const { return static_cast<size_t>(static_cast<uint32_t>(c->GetHashCode(k))); }
    };
    struct KeyEq {
        IEqualityComparer<K>* c;
        bool operator()(const K& a, const K& b) const { return c->Equals(a, b); }
    };
    using Map = std::unordered_map<K, V, Hasher, KeyEq>;

public:
    explicit TDictionary(Integer capacity = 0, IPtr<IEqualityComparer<K>> comparer = nullptr)
        : fComparer(comparer ? comparer : TEqualityComparer<K>::Default()),
          fMap(0, Hasher{fComparer.get()}, KeyEq{fComparer.get()}) {
        if (capacity < 0) QxRaiseArgumentOutOfRange();
        fMap.reserve(static_cast<size_t>(capacity));
    }
    explicit TDictionary(IPtr<IEqualityComparer<K>> comparer) : TDictionary(0, std::move(comparer)) {}
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;

    void Add(const K& key, const V& value) {
        if (fMap.find(key) != fMap.end()) QxRaiseDuplicateItem();
        Changed();
        fMap.emplace(key, value);
    }
    void Remove(const K& key) {
        auto it = fMap.find(key);
        if (it == fMap.end()) return;
        Changed();
        fMap.erase(it);
    }
    TPair<K, V> ExtractPair(const K& key) {
        auto it = fMap.find(key);
        if (it == fMap.end()) return TPair<K, V>{key, V()};
        TPair<K, V> r{it->first, std::move(it->second)};
        Changed();
        fMap.erase(it);
        return r;
    }
    void Clear() {
        Changed();
        fMap.clear();
    }
    void TrimExcess() {
        Changed();
        fMap.rehash(0);
    }
    bool TryGetValue(const K& key, V& value) const {
        auto it = fMap.find(key);
        if (it == fMap.end()) {
            value = V();
            return false;
        }
        value = it->second;
        return true;
    }
    void AddOrSetValue(const K& key, const V& value) {
        auto it = fMap.find(key);
        if (it != fMap.end()) {
            it->second = value;
        } else {
            Changed();
            fMap.emplace(key, value);
        }
    }
    bool ContainsKey(const K& key) const { return fMap.find(key) != fMap.end(); }
    bool ContainsValue(const V& value) const {
        for (const auto& kv : fMap)
            if (QxDefaultEquals<V>(kv.second, value)) return true;
        return false;
    }
    V Items(const K& key) const {
        auto it = fMap.find(key);
        if (it == fMap.end()) QxRaiseItemNotFound();
        return it->second;
    }
    void SetItems(const K& key, const V& value) {
        auto it = fMap.find(key);
        if (it == fMap.end()) QxRaiseItemNotFound();
        it->second = value;
    }
    Integer Count() const { return static_cast<Integer>(fMap.size()); }

    // Key and value collections, owned by the dictionary.
    class TKeyCollection : public TEnumerable<K> {
    public:
        explicit TKeyCollection(const TDictionary* d) : fDict(d) {}
        Integer Count() const { return fDict->Count(); }
        std::unique_ptr<TEnumerator<K>> GetEnumerator() const override {
            return std::make_unique<TMapEnumerator<K, 0>>(fDict);
        }

    private:
        const TDictionary* fDict;
    };
    class TValueCollection : public TEnumerable<V> {
    public:
        explicit TValueCollection(const TDictionary* d) : fDict(d) {}
        Integer Count() const { return fDict->Count(); }
        std::unique_ptr<TEnumerator<V>> GetEnumerator() const override {
            return std::make_unique<TMapEnumerator<V, 1>>(fDict);
        }

    private:
        const TDictionary* fDict;
    };
    TKeyCollection* Keys() {
        if (!fKeys) fKeys = std::make_unique<TKeyCollection>(this);
        return fKeys.get();
    }
    TValueCollection* Values() {
        if (!fValues) fValues = std::make_unique<TValueCollection>(this);
        return fValues.get();
    }
    std::unique_ptr<TEnumerator<TPair<K, V>>> GetEnumerator() const override {
        return std::make_unique<TMapEnumerator<TPair<K, V>, 2>>(this);
    }

private:
    // What = 0 keys, 1 values, 2 pairs.
    template <class R, int What> class TMapEnumerator : public TEnumerator<R> {
    public:
        explicit TMapEnumerator(const TDictionary* d) : fDict(d), fVersion(d->fVersion), fIt(d->fMap.end()) {}
        bool MoveNext() override {
            if (fVersion != fDict->fVersion) QxRaiseCollectionModified();
            if (fEnd) return false;
            fIt = fStarted ? std::next(fIt) : fDict->fMap.begin();
            fStarted = true;
            fEnd = fIt == fDict->fMap.end();
            return !fEnd;
        }
        R GetCurrent() const override {
            if (fVersion != fDict->fVersion) QxRaiseCollectionModified();
            if (!fStarted || fEnd) QxRaiseArgumentOutOfRange();
            if constexpr (What == 0) return fIt->first;
            else if constexpr (What == 1) return fIt->second;
            else return R{fIt->first, fIt->second};
        }

    private:
        const TDictionary* fDict;
        uint64_t fVersion;
        typename Map::const_iterator fIt;
        bool fStarted = false;
        bool fEnd = false;
    };

    // Every change that may move or free entries invalidates live enumerators.
    void Changed() { ++fVersion; }

    IPtr<IEqualityComparer<K>> fComparer;
    Map fMap;
    uint64_t fVersion = 0;
    std::unique_ptr<TKeyCollection> fKeys;
    std::unique_ptr<TValueCollection> fValues;
};
