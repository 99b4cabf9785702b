#include "runtime/uQRLHashes.h"

#include <algorithm>

#include "runtime/iQRLStrings.h"

// ---- TQxSLHash ----

TQxSLHash::TQxSLHash(TStringList* AStringList, Integer ASize)
    : fStringList(AStringList), fBuckets(static_cast<size_t>(ASize > 0 ? ASize : 1), nullptr) {
    QX_ASSERT(AStringList != nullptr);
    ResetHash();
}

TQxSLHash::~TQxSLHash() { Clear(); }

String TQxSLHash::KeyOf(const String& S) const { return fCaseSensitive ? S : QRLString::AnsiUpperCase(S); }

Cardinal TQxSLHash::HashOf(const String& AKey) const {
    Cardinal h = 0;
    for (Char c : AKey) h = ((h << 2) | (h >> 30)) ^ c;
    return h % static_cast<Cardinal>(fBuckets.size());
}

void TQxSLHash::CheckPosition(Integer AIndex) const { QX_ASSERT(AIndex >= 0 && AIndex < fStringList->GetCount()); }

TQxSLHashItem* TQxSLHash::Find(const String& AKey, Integer ARequiredIndex, TQxSLHashItem*** ALink) const {
    TQxSLHashItem* const* link = &fBuckets[HashOf(AKey)];
    for (TQxSLHashItem* e = *link; e; link = &e->Next, e = e->Next) {
        QX_ASSERT(e->Index >= 0 && e->Index < fStringList->GetCount());
        if (ARequiredIndex >= 0 && e->Index != ARequiredIndex) continue;
        if (KeyOf(fStringList->Get(e->Index)) == AKey) {
            if (ALink) *ALink = const_cast<TQxSLHashItem**>(link);
            return e;
        }
    }
    return nullptr;
}

void TQxSLHash::Add(Integer AIndex) {
    CheckPosition(AIndex);
    TQxSLHashItem*& head = fBuckets[HashOf(KeyOf(fStringList->Get(AIndex)))];
    head = new TQxSLHashItem{AIndex, head};
}

void TQxSLHash::Remove(Integer AIndex) {
    CheckPosition(AIndex);
    TQxSLHashItem** link = nullptr;
    TQxSLHashItem* e = Find(KeyOf(fStringList->Get(AIndex)), AIndex, &link);
    if (!e) return;
    *link = e->Next;
    delete e;
}

void TQxSLHash::Modify(Integer AOldIndex, Integer ANewIndex) {
    CheckPosition(AOldIndex);
    TQxSLHashItem* e = Find(KeyOf(fStringList->Get(AOldIndex)), AOldIndex, nullptr);
    QX_ASSERT(e != nullptr);
    e->Index = ANewIndex;
}

void TQxSLHash::Exchange(Integer AIndex1, Integer AIndex2) {
    CheckPosition(AIndex1);
    CheckPosition(AIndex2);
    TQxSLHashItem* e1 = Find(KeyOf(fStringList->Get(AIndex1)), AIndex1, nullptr);
    QX_ASSERT(e1 != nullptr);
    TQxSLHashItem* e2 = Find(KeyOf(fStringList->Get(AIndex2)), AIndex2, nullptr);
    QX_ASSERT(e2 != nullptr);
    std::swap(e1->Index, e2->Index);
}

Integer TQxSLHash::IndexOf(const String& Key) const {
    const TQxSLHashItem* e = Find(KeyOf(Key), -1, nullptr);
    return e ? e->Index : -1;
}

void TQxSLHash::Renumber(Integer AFrom, Integer ADelta) {
    const Integer n = fStringList->GetCount();
    const Integer moved = n - std::max<Integer>(AFrom, 0);
    // Few lines from AFrom on (a change near the end): their entries are found through their own keys, at the
    // cost of a bucket each, instead of walking every entry. Within one pass an index is held by one entry
    // only: upwards the last line moves first, downwards the first.
    if (moved * (n / Integer(fBuckets.size()) + 8) < n) {
        auto move = [&](Integer i) {
            for (TQxSLHashItem* e = fBuckets[HashOf(KeyOf(fStringList->Get(i)))]; e; e = e->Next)
                if (e->Index == i) {
                    e->Index += ADelta;
                    return;
                }
        };
        if (ADelta > 0)
            for (Integer i = n - 1; i >= AFrom; --i) move(i);
        else
            for (Integer i = std::max<Integer>(AFrom, 0); i < n; ++i) move(i);
        return;
    }
    for (TQxSLHashItem* head : fBuckets)
        for (TQxSLHashItem* e = head; e; e = e->Next)
            if (e->Index >= AFrom) e->Index += ADelta;
}

void TQxSLHash::Clear() {
    for (TQxSLHashItem*& head : fBuckets) {
        while (head) {
            TQxSLHashItem* next = head->Next;
            delete head;
            head = next;
        }
    }
}

void TQxSLHash::ResetHash() {
    Clear();
    const Integer n = fStringList->GetCount();
    for (Integer i = 0; i < n; ++i) Add(i);
}

void TQxSLHash::Grow() {
    const Integer n = fStringList->GetCount();
    SetBucketSize(n <= 100 ? 37 : n <= 1000 ? 151 : n <= 10000 ? 1031 : 2017);
}

void TQxSLHash::SetBucketSize(Integer AValue) {
    if (AValue < 1 || AValue == BucketSize()) return;
    Clear();
    fBuckets.assign(static_cast<size_t>(AValue), nullptr);
    ResetHash();
}

void TQxSLHash::SetCaseSensitive(bool AValue) {
    if (AValue == fCaseSensitive) return;
    fCaseSensitive = AValue;
    ResetHash();
}

// ---- TQRLHashedStringList ----

TQRLHashedStringList::~TQRLHashedStringList() { fHash.reset(); }

TQxSLHash* TQRLHashedStringList::GetHash() const {
    if (Sorted()) {
        fHash.reset();
        return nullptr;
    }
    auto* self = const_cast<TQRLHashedStringList*>(this);
    if (!fHash) {
        fHash = std::make_unique<TQxSLHash>(self, 37);
        fHash->SetCaseSensitive(CaseSensitive());
    } else {
        fHash->SetCaseSensitive(CaseSensitive());
    }
    return fHash.get();
}

Integer TQRLHashedStringList::IndexOf(const String& s) const {
    TQxSLHash* h = GetHash();
    return h ? h->IndexOf(s) : TQRLStringList::IndexOf(s);
}

namespace {
// Runs a change that moves the index as well as the lines inside one update: OnChanging fires before the
// index changes and OnChange only once it matches the lines again, so a listener's IndexOf finds the right
// line (within the platform's own events it found none, or a line's neighbour).
template <class F> void AsOneChange(TStrings& AList, F&& AAction) {
    AList.BeginUpdate();
    try {
        AAction();
    } catch (...) {
        AList.EndUpdate();
        throw;
    }
    AList.EndUpdate();
}
} // namespace

Integer TQRLHashedStringList::AddObject(const String& s, TObject* obj) {
    CheckHolds(obj);
    TQxSLHash* h = GetHash();
    if (!h) return TQRLStringList::AddObject(s, obj);
    const Integer existing = h->IndexOf(s);
    if (existing >= 0) {
        switch (Duplicates()) {
        // nothing is added; the answer is the count, as the hashed list always gave
        case dupIgnore: return GetCount();
        case dupError: Error(SDuplicateString, 0);
        case dupAccept: break;
        }
    }
    const Integer r = GetCount();
    InsertItem(r, s, obj);
    return r;
}

void TQRLHashedStringList::InsertItem(Integer index, const String& s, TObject* obj) {
    TQxSLHash* h = GetHash();
    if (!h) {
        TQRLStringList::InsertItem(index, s, obj);
        return;
    }
    AsOneChange(*this, [&] {
        // the lines from index on move one up, their entries first
        if (index < GetCount()) h->Renumber(index, 1);
        try {
            TQRLStringList::InsertItem(index, s, obj);
        } catch (...) {
            h->ResetHash();
            throw;
        }
        h->Add(index);
        h->Grow();
    });
}

void TQRLHashedStringList::Delete(Integer index) {
    TQxSLHash* h = GetHash();
    if (!h) {
        TQRLStringList::Delete(index);
        return;
    }
    CheckIndex(index);
    AsOneChange(*this, [&] {
        h->Remove(index);
        h->Renumber(index + 1, -1);
        try {
            TQRLStringList::Delete(index);
        } catch (...) {
            h->ResetHash();
            throw;
        }
    });
}

void TQRLHashedStringList::Put(Integer index, const String& s) {
    TQxSLHash* h = GetHash();
    if (!h) {
        TQRLStringList::Put(index, s);
        return;
    }
    CheckIndex(index);
    AsOneChange(*this, [&] {
        h->Remove(index);
        try {
            TQRLStringList::Put(index, s);
        } catch (...) {
            h->Add(index);
            throw;
        }
        h->Add(index);
    });
}

void TQRLHashedStringList::Exchange(Integer index1, Integer index2) {
    TQxSLHash* h = GetHash();
    if (!h) {
        TQRLStringList::Exchange(index1, index2);
        return;
    }
    CheckIndex(index1);
    CheckIndex(index2);
    AsOneChange(*this, [&] {
        h->Exchange(index1, index2);
        TQRLStringList::Exchange(index1, index2);
    });
}

void TQRLHashedStringList::Clear() {
    TQxSLHash* h = GetHash();
    if (!h || GetCount() == 0) {
        TQRLStringList::Clear();
        return;
    }
    AsOneChange(*this, [&] {
        h->Clear();
        TQRLStringList::Clear();
    });
}

void TQRLHashedStringList::CustomSort(const TStringListSortCompare& compare) {
    if (Sorted() || GetCount() <= 1) {
        fHash.reset();
        TQRLStringList::CustomSort(compare);
        return;
    }
    // An index that a listener's lookup builds while the lines move would keep their old places: it is
    // dropped once they stand still, and rebuilt when next needed.
    AsOneChange(*this, [&] {
        fHash.reset();
        TQRLStringList::CustomSort(compare);
        fHash.reset();
    });
}
