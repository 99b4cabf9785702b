#include "runtime/uGenericsCollections.h"

#include <thread>
#include <unordered_map>

#include "runtime/iQRLTypeCasts.h"

Integer QxGetDataIndex(const TStrings& items, Integer index) {
    return static_cast<Integer>(QRLTypeCast::TObjectToNativeInt(items.GetObject(index)));
}

void QxSetDataIndex(TStrings& items, Integer index, Integer dataIndex) {
    items.PutObject(index, QRLTypeCast::NativeIntToTObject(dataIndex));
}

void QxLowerDataIndexes(TStrings& items, Integer k) {
    const Integer n = items.GetCount();
    for (Integer i = 0; i < n; ++i) {
        const Integer d = QxGetDataIndex(items, i);
        if (d > k) QxSetDataIndex(items, i, d - 1);
    }
}

void QxNumberDataIndexes(TStrings& items) {
    items.BeginUpdate();
    try {
        const Integer n = items.GetCount();
        for (Integer i = 0; i < n; ++i) QxSetDataIndex(items, i, i);
    } catch (...) {
        items.EndUpdate();
        throw;
    }
    items.EndUpdate();
}

void QxRestoreLines(TStringList& items, const std::vector<String>& lines,
                    const std::vector<TObject*>& slots) {
    const bool sorted = items.Sorted();
    items.BeginUpdate();
    try {
        // Appended as they stood, unsorted: a sorted list would place each line it adds.
        items.SetSorted(false);
        items.Clear();
        for (size_t i = 0; i < lines.size(); ++i) items.AddObject(lines[i], slots[i]);
        items.SetSorted(sorted);
        // Sorting them again may swap lines that compare equal: each goes back where it stood, found by its slot.
        std::unordered_map<TObject*, Integer> at;
        const auto n = static_cast<Integer>(slots.size());
        for (Integer i = 0; i < n; ++i) at[items.GetObject(i)] = i;
        for (Integer i = 0; i < n; ++i) {
            const Integer j = at[slots[size_t(i)]];
            if (j == i) continue;
            at[items.GetObject(i)] = j;
            at[slots[size_t(i)]] = i;
            items.Exchange(i, j);
        }
    } catch (...) {
        items.EndUpdate();
        throw;
    }
    items.EndUpdate();
}

void QxRaiseHashSetIterationChange() {
    ::RaiseAssertion(u"Nie je možné meniť položky v priebehu iterácie.\r\n"
                     u"Bolo nájdené problematické miesto v programe.\r\n\r\n"
                     u"Prosím, zavolajte na zákaznícku podporu a povedzte jej, pri akej operácii došlo k tejto "
                     u"chybe.\r\n\r\n"
                     u"Zobrazenie tejto chyby súvisí s úpravou vykonanou v Bug (id=69133), ktorá zabezpečuje "
                     u"konzistenciu dát priebehu iterácie.",
                     __FILE__, __LINE__);
}

void QxRaiseDuplicateThreadItem(const String& AListClass, const String& ATypeName) {
    throw EQRLGenericsCollectionsException(
        Format(u"Pokus o pridanie duplicitnej položky do %s<%s> zoznamu.", {AListClass, ATypeName}));
}

String QxLockedReleaseMessage(const String& AListClass, const String& ATypeName) {
    return Format(u"Pokus o uvoľnenie zamknutého %s<%s> zoznamu.", {AListClass, ATypeName});
}

String QxTypeNameFromSignature(std::string_view ASignature) {
    // "... QxTypeName() [with T = {Name}; ...]" (g++) or "... QxTypeName() [T = <Name>]" (clang)
    std::string_view s = ASignature;
    const size_t eq = s.find("= ");
    if (eq == std::string_view::npos) return AsciiToString(s);
    s.remove_prefix(eq + 2);
    if (!s.empty() && s.front() == '{') s.remove_prefix(1);
    if (!s.empty() && s.front() == '<') s.remove_prefix(1);
    size_t end = s.find_first_of(";]");
    if (end == std::string_view::npos) end = s.size();
    s = s.substr(0, end);
    while (!s.empty() && (s.back() == '}' || s.back() == '>')) s.remove_suffix(1);
    return AsciiToString(s);
}

// ---- TQxThreadCollection --------------------------------------------------------------------------------

TQxThreadCollection::TQxThreadCollection() : fLock(std::make_unique<TCriticalSection>()) {}

TQxThreadCollection::~TQxThreadCollection() = default;

void TQxThreadCollection::EnterLock() {
    fLock->Enter();
    std::lock_guard<std::mutex> g(fStateLock);
    ++fHolds;
}

void TQxThreadCollection::LeaveLock() {
    bool destroy = false;
    {
        std::lock_guard<std::mutex> g(fStateLock);
        QX_ASSERT(fHolds > 0);
        --fHolds;
        if (fHolds == 0 && fReleasePending) {
            fReleasePending = false;
            destroy = true;
        }
    }
    if (destroy) DestroyLocked(); // the last reference went while we held the lock
    else fLock->Leave();
}

Integer TQxThreadCollection::_Release() {
    const Integer r = --fRefCount;
    if (r != 0) return r;
    for (;;) {
        Integer ownHolds = 0;
        {
            std::lock_guard<std::mutex> g(fStateLock);
            if (fHolds > 0) {
                // The lock is re-entrant: entering it now succeeds only for the thread that holds it, and a
                // holder that drops the last reference has nobody left to unlock and free the collection.
                if (!fLock->TryEnter()) {
                    // Refused for now (QxLockedReleaseMessage): the holder's last UnlockList frees the collection.
                    fReleasePending = true;
                    return 0;
                }
                ownHolds = fHolds;
                fHolds = 0;
            }
        }
        if (ownHolds > 0) {
            for (; ownHolds > 0; --ownHolds) fLock->Leave();
            DestroyLocked();
            return 0;
        }
        if (fLock->TryEnter()) {
            DestroyLocked();
            return 0;
        }
        std::this_thread::yield(); // a thread is between entering the lock and counting its hold
    }
}

void TQxThreadCollection::DestroyLocked() {
    ReleaseInner();
    fLock->Leave();
    delete this;
}
