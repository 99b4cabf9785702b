#include "gridbase/uVclSparseList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/rtl/Filer.h"
#include "platform/rtl/SysUtils.h"

void SparseListIndexError(Integer AIndex) { throw EListError(Format(u"List index out of bounds (%d)", {AIndex})); }

// ---- TSparsePointerArray ----------------------------------------------------------------------------------------
TSparsePointerArray::TSparsePointerArray(TSPAQuantum AQuantum) {
    const bool large = AQuantum == SPALarge;
    FSectionSize = large ? 256 : 16;
    indexMask = Word(FSectionSize - 1);
    secShift = large ? 8 : 4;
}

TSparsePointerArray::~TSparsePointerArray() {
    for (Cardinal i = 0; i < slotsInDir; ++i) std::free(secDir[i]);
    std::free(secDir);
    for (auto& [sec, section] : farSections) std::free(section);
}

namespace {
// A directory this short costs less than one large section, whatever is written.
constexpr Cardinal cDirectoryFloor = 64;
} // namespace

void** TSparsePointerArray::Section(Cardinal ASec) const {
    if (ASec < slotsInDir) return secDir[ASec];
    if (farSections.empty()) return nullptr;
    auto it = farSections.find(ASec);
    return it == farSections.end() ? nullptr : it->second;
}

void** TSparsePointerArray::NextSection(Cardinal& ASec) const {
    for (; ASec < slotsInDir; ++ASec)
        if (secDir[ASec]) return secDir[ASec];
    auto it = farSections.lower_bound(ASec);
    if (it == farSections.end()) return nullptr;
    ASec = it->first;
    return it->second;
}

// The directory grows only while it costs no more than the sections it would point to: a write far out
// takes one section of its own, not a directory as long as its index.
bool TSparsePointerArray::DirectoryMayReach(Cardinal ASec) const {
    const uint64_t limit = std::max<uint64_t>(cDirectoryFloor, (uint64_t(FSectionCount) + 1) * FSectionSize);
    return uint64_t(ASec) + 1 <= limit;
}

void TSparsePointerArray::GrowDirectory(Cardinal ASlots) {
    // Grown to the needed size only; on failure the array stays as it was.
    auto* grown = static_cast<void***>(std::realloc(secDir, size_t(ASlots) * sizeof(void**)));
    if (!grown) throw std::bad_alloc();
    std::memset(grown + slotsInDir, 0, size_t(ASlots - slotsInDir) * sizeof(void**));
    secDir = grown;
    slotsInDir = ASlots;
    // Far sections the directory now reaches move into it.
    for (auto it = farSections.begin(); it != farSections.end() && it->first < slotsInDir;) {
        secDir[it->first] = it->second;
        it = farSections.erase(it);
    }
}

void* TSparsePointerArray::GetAt(Integer AIndex) {
    if (cacheValid && AIndex == cachedIndex) return cachedValue;
    const Cardinal sec = Cardinal(AIndex) >> secShift;
    void** section = sec < slotsInDir ? secDir[sec] : Section(sec);
    void* result = section ? section[Cardinal(AIndex) & indexMask] : nullptr;
    cachedIndex = AIndex;
    cachedValue = result;
    cacheValid = true;
    return result;
}

void** TSparsePointerArray::EnsureSlot(Integer AIndex) {
    const Cardinal sec = Cardinal(AIndex) >> secShift;
    if (sec >= slotsInDir && DirectoryMayReach(sec)) GrowDirectory(sec + 1);
    void** section = Section(sec);
    if (!section) {
        std::unique_ptr<void*, decltype(&std::free)> made(static_cast<void**>(std::calloc(FSectionSize, sizeof(void*))),
                                                          &std::free);
        if (!made) throw std::bad_alloc();
        if (sec < slotsInDir) secDir[sec] = made.get();
        else farSections.emplace(sec, made.get());
        section = made.release();
        ++FSectionCount;
    }
    if (AIndex > FHighBound) FHighBound = AIndex;
    cacheValid = false; // the caller writes through the slot
    return &section[Cardinal(AIndex) & indexMask];
}

void TSparsePointerArray::PutAt(Integer AIndex, void* AItem) {
    if (!AItem && !GetAt(AIndex)) return;
    *EnsureSlot(AIndex) = AItem;
    if (!AItem) ResetHighBound();
}

Integer TSparsePointerArray::ForAll(const TSPAApply& AApplyFunction) {
    const TSPAApply apply = AApplyFunction; // held for the duration of the walk
    // The next section is looked up afresh each time: the function may write to the array.
    Cardinal sec = 0;
    while (void** section = NextSection(sec)) {
        for (Cardinal slot = 0; slot < FSectionSize; ++slot) {
            if (!section[slot]) continue;
            const Integer index = Integer((sec << secShift) | slot);
            if (Integer r = apply(index, section[slot])) return r;
        }
        ++sec;
    }
    return 0;
}

void** TSparsePointerArray::PreviousSection(Cardinal& ASec) const {
    if (ASec >= slotsInDir) {
        auto it = farSections.upper_bound(ASec);
        if (it != farSections.begin() && (--it)->first >= slotsInDir) {
            ASec = it->first;
            return it->second;
        }
        if (slotsInDir == 0) return nullptr;
        ASec = slotsInDir - 1;
    }
    for (;; --ASec) {
        if (secDir[ASec]) return secDir[ASec];
        if (ASec == 0) return nullptr;
    }
}

void TSparsePointerArray::ResetHighBound() {
    // The largest item not above the bound, sought downwards from it: emptying a list item by item, from
    // either end, walks no more than the gap to the next item each time.
    Integer highest = -1;
    if (FHighBound >= 0) {
        const Cardinal top = Cardinal(FHighBound) >> secShift;
        Cardinal sec = top;
        while (void** section = PreviousSection(sec)) {
            const Cardinal last = sec == top ? Cardinal(FHighBound) & indexMask : indexMask;
            for (Integer i = Integer(last); i >= 0 && highest < 0; --i)
                if (section[i]) highest = Integer((sec << secShift) | Cardinal(i));
            if (highest >= 0 || sec == 0) break;
            --sec;
        }
    }
    FHighBound = highest;
}

// ---- TSparseList ---------------------------------------------------------------------------------------------------
TSparseList::TSparseList(TSPAQuantum AQuantum)
    : FList(std::make_unique<TSparsePointerArray>(AQuantum)), FQuantum(AQuantum) {}

TSparseList::~TSparseList() = default;

void TSparseList::Clear() {
    FList = std::make_unique<TSparsePointerArray>(FQuantum);
    FCount = 0;
}

void* TSparseList::Get(Integer AIndex) {
    if (AIndex < 0) SparseListIndexError(AIndex);
    return FList->GetAt(AIndex);
}

namespace {
constexpr Integer cSparseMaxIndex = 0x7FFFFFFF;
} // namespace

void TSparseList::Put(Integer AIndex, void* AItem) {
    // The count is one past the highest index: an item at the largest index would leave no count for it.
    if (AIndex < 0 || (AItem && AIndex == cSparseMaxIndex)) SparseListIndexError(AIndex);
    FList->PutAt(AIndex, AItem);
    FCount = FList->HighBound() + 1;
}

void TSparseList::Insert(Integer AIndex, void* AItem) {
    if (AIndex < 0 || AIndex == cSparseMaxIndex || FCount == cSparseMaxIndex) SparseListIndexError(AIndex);
    Shift(AIndex, 1);
    FList->PutAt(AIndex, AItem);
    if (AIndex > FCount) FCount = AIndex;
    ++FCount;
}

void TSparseList::Delete(Integer AIndex) {
    if (AIndex < 0 || AIndex >= FCount) return;
    FList->PutAt(AIndex, nullptr);
    Shift(AIndex + 1, -1);
    --FCount;
}

// Moves the items at AFrom and after by ADelta places. Only the items are walked, not every index up to the
// last: one item far out makes an insert or a delete before it no dearer than a near one.
void TSparseList::Shift(Integer AFrom, Integer ADelta) {
    // nothing at or after AFrom (an item added at the end): no walk over the items before it
    if (AFrom > FList->HighBound()) return;
    std::vector<std::pair<Integer, void*>> moved;
    FList->ForAll([&](Integer index, void* p) {
        if (index >= AFrom) moved.emplace_back(index, p);
        return 0;
    });
    if (moved.empty()) return;
    // Every slot is made before any is written: a failed allocation leaves the items where they were.
    std::vector<void**> from, to;
    from.reserve(moved.size());
    to.reserve(moved.size());
    try {
        for (const auto& [index, p] : moved) {
            from.push_back(FList->EnsureSlot(index));
            to.push_back(FList->EnsureSlot(index + ADelta));
        }
    } catch (...) {
        FList->ResetHighBound();
        throw;
    }
    for (void** slot : from) *slot = nullptr;
    for (size_t i = 0; i < moved.size(); ++i) *to[i] = moved[i].second;
    FList->ResetHighBound();
}

void TSparseList::Exchange(Integer AIndex1, Integer AIndex2) {
    void* item1 = Get(AIndex1);
    void* item2 = Get(AIndex2);
    // Both checked before either is written: a refused exchange loses neither item.
    if (item2 && AIndex1 == cSparseMaxIndex) SparseListIndexError(AIndex1);
    if (item1 && AIndex2 == cSparseMaxIndex) SparseListIndexError(AIndex2);
    Put(AIndex1, item2);
    Put(AIndex2, item1);
}

void TSparseList::Move(Integer ACurIndex, Integer ANewIndex) {
    if (ACurIndex == ANewIndex) return;
    // The target is checked before the item is taken out: a refused move loses nothing.
    if (ANewIndex < 0 || ANewIndex == cSparseMaxIndex) SparseListIndexError(ANewIndex);
    void* item = Get(ACurIndex);
    Delete(ACurIndex);
    Insert(ANewIndex, item);
}

// ---- TStringSparseList -------------------------------------------------------------------------------------------
TStringSparseList::TStringSparseList(TSPAQuantum AQuantum) : FList(std::make_unique<TSparseList>(AQuantum)) {}

TStringSparseList::~TStringSparseList() {
    // This class's own clear and notice: a descendant's overrides are gone by now.
    if (!FList) return;
    FreeItems();
    try {
        TStringSparseList::Changed();
    } catch (...) {
        // a destructor cannot raise: a handler that refuses the end cannot stop it either
    }
}

String TStringSparseList::Get(Integer AIndex) const {
    TStrItem* p = Item(AIndex);
    return p ? p->FString : String();
}

Integer TStringSparseList::GetCount() const { return FList->Count(); }

TObject* TStringSparseList::GetObject(Integer AIndex) const {
    TStrItem* p = Item(AIndex);
    return p ? p->FObject : nullptr;
}

void TStringSparseList::Put(Integer AIndex, const String& S) {
    TStrItem* old = Item(AIndex);
    TObject* obj = old ? old->FObject : nullptr;
    if (!S.empty() || obj) {
        auto item = std::make_unique<TStrItem>(TStrItem{obj, S});
        FList->Put(AIndex, item.get());
        item.release();
    } else {
        FList->Put(AIndex, nullptr);
    }
    // The old item goes only once the list no longer holds it: a refused write leaves the position as it was.
    delete old;
    Changed();
}

void TStringSparseList::PutObject(Integer AIndex, TObject* AObject) {
    if (TStrItem* p = Item(AIndex)) p->FObject = AObject;
    else if (AObject) {
        auto item = std::make_unique<TStrItem>(TStrItem{AObject, String()});
        FList->Put(AIndex, item.get());
        item.release();
    }
    Changed();
}

void TStringSparseList::Insert(Integer AIndex, const String& S) {
    auto item = std::make_unique<TStrItem>(TStrItem{nullptr, S});
    FList->Insert(AIndex, item.get());
    item.release();
    Changed();
}

void TStringSparseList::Delete(Integer AIndex) {
    if (AIndex >= 0) delete Item(AIndex);
    FList->Delete(AIndex);
    Changed();
}

void TStringSparseList::Exchange(Integer AIndex1, Integer AIndex2) { FList->Exchange(AIndex1, AIndex2); }

void TStringSparseList::FreeItems() {
    FList->ForAll([](Integer, void* p) {
        delete static_cast<TStrItem*>(p);
        return 0;
    });
    FList->Clear();
}

void TStringSparseList::Clear() {
    FreeItems();
    Changed();
}

void TStringSparseList::Changed() { OnChange(this); }

void TStringSparseList::DefineProperties(TFiler* Filer) {
    Filer->DefineProperty(
        u"List", [this](TReader& r) { ReadData(r); }, [this](TWriter& w) { WriteData(w); }, true);
}

void TStringSparseList::ReadData(TReader& Reader) {
    // The writer gives ascending indexes; a stream that does not, or names an index so far out that its
    // directory alone would take more memory than any list written here, is damaged and refused.
    constexpr Integer cMaxStreamIndex = (1 << 24) - 1;
    const Integer count = Reader.ReadInteger();
    if (count < 0) TReader::PropValueError();
    Integer last = -1;
    for (Integer i = 0; i < count; ++i) {
        const Integer index = Reader.ReadInteger();
        const String text = Reader.ReadString();
        if (index <= last || index > cMaxStreamIndex) TReader::PropValueError();
        last = index;
        InsertObject(index, text, nullptr);
    }
}

void TStringSparseList::WriteData(TWriter& Writer) {
    Integer count = 0;
    FList->ForAll([&](Integer, void*) {
        ++count;
        return 0;
    });
    Writer.WriteInteger(count);
    FList->ForAll([&](Integer index, void* p) {
        Writer.WriteInteger(index);
        Writer.WriteString(static_cast<TStrItem*>(p)->FString);
        return 0;
    });
}
