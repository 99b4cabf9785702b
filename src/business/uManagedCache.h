// The generic key-to-value cache that forgets entries by age, by count, or both.
#pragma once

#include <functional>
#include <unordered_map>

#include "platform/rtl/Generics.h"
#include "runtime/Core.Types.h"
#include "runtime/iDisposable.h"

// The clock of every managed cache: milliseconds, the system's tick count unless a test sets another.
using TQxManagedCacheClock = UInt64 (*)();
// Entries keep the stamp of the clock they were stored under, and an age is a difference of two
// stamps, so change the clock only while the caches are empty.
void SetManagedCacheClock(TQxManagedCacheClock AClock); // nil restores the tick count
UInt64 ManagedCacheNow();

// The forgetting policy.
class TQxManagedCacheForgetWhen : public TObject {
    QX_CLASS(TQxManagedCacheForgetWhen, TObject)
public:
    Integer AgeGreater = 0; // milliseconds; 0 or less: no age limit
    Integer MaxItems = -1;  // negative: no count limit

    void Assign(const TQxManagedCacheForgetWhen* AValue) {
        if (!AValue) return;
        AgeGreater = AValue->AgeGreater;
        MaxItems = AValue->MaxItems;
    }
    bool Unlimited() const { return MaxItems < 0; }
    // Strictly greater: with AgeGreater 1000 an entry 1000 ms old stays and one 1001 ms old goes.
    bool IsOutdated(UInt64 AValue) const { return AgeGreater > 0 && AValue > static_cast<UInt64>(AgeGreater); }
    // With MaxItems 2 a count of 3 is too many; with 0 a single entry already is, so nothing
    // stays.
    bool IsOverloaded(Integer AValue) const { return MaxItems >= 0 && AValue > MaxItems; }
};

template <class K, class V> class IQxManagedCache : public IInterface {
public:
    QX_INTERFACE_ID("{1D032DEF-E454-4CF2-BE87-303B821B888D}")
    virtual void Assign(const IPtr<IQxManagedCache<K, V>>& ASource) = 0;
    virtual void Clear() = 0;
    virtual void Add(const K& AKey, const V& AValue) = 0;
    virtual bool Find(const K& AKey, V& AValue) = 0;
    virtual TQxManagedCacheForgetWhen* GetForgetWhen() = 0;
    virtual void SetForgetWhen(const TQxManagedCacheForgetWhen* AValue) = 0;
    virtual void Remove(const K& AKey) = 0;
    virtual Integer GetCount() = 0;
};

template <class K, class V> class IQxManagedCacheInternal : public IInterface {
public:
    QX_INTERFACE_ID("{BF5EB935-C996-4462-A404-40C7B4E90C13}")
    // From the oldest entry to the newest.
    virtual Core::Types::TVec<::TPair<K, V>> GetAllItems() = 0;
};

// A hash map finds the nodes, and a doubly linked list keeps them from fHead, the oldest, to
// fTail, the newest. Between calls a node is in both or in neither, and the cache owns it through
// the raw pointers. The limits are applied in Add and Find, so even a Find can delete entries.
template <class K, class V>
class TQxManagedCache : public TInterfacedObject, public IQxManagedCacheInternal<K, V>, public IQxManagedCache<K, V> {
    QX_CLASS(TQxManagedCache, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxManagedCacheInternal<K, V>, IQxManagedCache<K, V>)
public:
    TQxManagedCache(Integer AMaxAge, Integer AMaxItems, const IPtr<IEqualityComparer<K>>& AComparer = nullptr)
        : fItems(16, THash{AComparer}, TEqual{AComparer}) {
        fForgetWhen.AgeGreater = AMaxAge;
        fForgetWhen.MaxItems = AMaxItems;
    }
    ~TQxManagedCache() override { Clear(); }

    // The entries pass through Add, so they get new create times and fall under this cache's own
    // limits; the source's policy is not taken over.
    void Assign(const IPtr<IQxManagedCache<K, V>>& ASource) override {
        // The source is checked (and its entries taken) before the own entries go.
        IPtr<IQxManagedCacheInternal<K, V>> internal = Supports<IQxManagedCacheInternal<K, V>>(ASource);
        if (!internal) throw EIntfCastError(u"Interface not supported");
        const auto items = internal->GetAllItems();
        Clear();
        for (const auto& p : items) Add(p.Key, p.Value);
    }
    void Clear() override {
        fItems.clear();
        TNode* n = fHead;
        // Both ends are reset before the nodes are deleted, so a value whose destructor calls back
        // into the cache finds it empty.
        fHead = fTail = nullptr;
        while (n) {
            TNode* next = n->fNext;
            delete n;
            n = next;
        }
    }
    void Add(const K& AKey, const V& AValue) override {
        auto it = fItems.find(AKey);
        if (it != fItems.end()) {
            // The node keeps its create time and its place: a new value does not make the entry
            // younger.
            it->second->fValue = AValue;
        } else {
            Append(new TNode{fTail, nullptr, AKey, ManagedCacheNow(), AValue});
        }
        Forget();
    }
    bool Find(const K& AKey, V& AValue) override {
        Forget();
        auto it = fItems.find(AKey);
        if (it == fItems.end()) return false;
        TNode* n = it->second;
        AValue = n->fValue;
        // Under an age limit the create time has to stay, or an entry that is read often would
        // never grow old. The tail is already the newest and need not move.
        if (fForgetWhen.MaxItems >= 0 && fForgetWhen.AgeGreater == 0 && n != fTail) {
            // Least recently used first: a found entry becomes the newest.
            Unlink(n);
            // Stamped before it goes to the tail, so that create times do not fall along the list,
            // which Forget relies on.
            n->fCreateTime = ManagedCacheNow();
            Append(n);
        }
        return true;
    }
    TQxManagedCacheForgetWhen* GetForgetWhen() override { return &fForgetWhen; }
    // Nil leaves the policy as it is; stricter limits take effect at the next Add or Find.
    void SetForgetWhen(const TQxManagedCacheForgetWhen* AValue) override { fForgetWhen.Assign(AValue); }
    void Remove(const K& AKey) override {
        auto it = fItems.find(AKey);
        if (it == fItems.end()) return;
        TNode* n = it->second;
        Unlink(n);
        delete n;
    }
    Integer GetCount() override { return static_cast<Integer>(fItems.size()); }
    Core::Types::TVec<::TPair<K, V>> GetAllItems() override {
        std::vector<::TPair<K, V>> r;
        for (TNode* n = fHead; n; n = n->fNext) r.push_back(::TPair<K, V>{n->fKey, n->fValue});
        QX_ASSERT(static_cast<Integer>(r.size()) == GetCount());
        return Core::Types::TVec<::TPair<K, V>>::FromArray(std::move(r));
    }

private:
    struct TNode {
        TNode* fPrevious;
        TNode* fNext;
        K fKey;
        UInt64 fCreateTime;
        V fValue;
    };
    // Both branches are compiled for the key type, so it needs std::hash and == even when a
    // comparer is given.
    struct THash {
        IPtr<IEqualityComparer<K>> fComparer;
        size_t operator()(const K& AKey) const {
            return fComparer ? static_cast<size_t>(fComparer->GetHashCode(AKey)) : std::hash<K>()(AKey);
        }
    };
    struct TEqual {
        IPtr<IEqualityComparer<K>> fComparer;
        bool operator()(const K& A, const K& B) const { return fComparer ? fComparer->Equals(A, B) : A == B; }
    };

    void Append(TNode* n) {
        n->fPrevious = fTail;
        n->fNext = nullptr;
        if (fTail)
            fTail->fNext = n;
        else
            fHead = n;
        fTail = n;
        fItems[n->fKey] = n;
    }
    // Takes the node out of the list and the map without freeing it: the caller deletes it or
    // appends it again. The node must still be alive here, as its key drives the erase.
    void Unlink(TNode* n) {
        if (n->fPrevious)
            n->fPrevious->fNext = n->fNext;
        else
            fHead = n->fNext;
        if (n->fNext)
            n->fNext->fPrevious = n->fPrevious;
        else
            fTail = n->fPrevious;
        fItems.erase(n->fKey);
    }
    // Works from the oldest entry and stops at the first that may stay, since those behind it are
    // no older. With MaxItems 2 and the entries A, B, C, the count 3 drops A and the count 2 ends
    // the loop.
    void Forget() {
        if (fForgetWhen.AgeGreater == 0 && fForgetWhen.MaxItems < 0) return;
        const UInt64 now = ManagedCacheNow();
        while (fHead) {
            if (fForgetWhen.IsOutdated(now - fHead->fCreateTime) || fForgetWhen.IsOverloaded(GetCount())) {
                TNode* n = fHead;
                Unlink(n);
                delete n;
            } else {
                break;
            }
        }
    }

    TQxManagedCacheForgetWhen fForgetWhen;
    std::unordered_map<K, TNode*, THash, TEqual> fItems;
    TNode* fHead = nullptr;
    TNode* fTail = nullptr;
};
