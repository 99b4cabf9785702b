/*
 * Keeps a dataset's records in memory and serves them to the TDataSet machinery. Opening turns the
 * field definitions into one flat record layout, with a null flag before each value; blobs stand
 * outside it as counted references. Navigation moves FRecordPos and copies that record into a
 * buffer, field access works on the buffer, and a post copies it back. Records are found again by
 * an identifier that only rises while the dataset is open. Sorting reorders the record list, by
 * numeric keys where possible and by pairwise comparison otherwise. Event handlers may free the
 * dataset, so a TSurvival is checked after they run.
 */
#include "datasets/RxMemDS.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/rtl/Encoding.h"
#include "platform/db/DataSetClosing.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "runtime/iQRLStrings.h"

using namespace DBConsts;

namespace {

// The lowest Integer, written as a difference because its digits alone do not fit the type.
// FLastID starts here and rises before it is handed out, so the first record gets -2147483647 and
// kNoID stays free to mean no record.
constexpr Integer kNoID = -2147483647 - 1;
// The largest value a Word holds, which is the type of the entries in FOffsets.
constexpr Integer kMaxRecordSize = 65535;
// the most entries the platform's lists take
constexpr Integer kMaxListSize = std::numeric_limits<Integer>::max() / 16;
constexpr size_t kRef = sizeof(void*);

// Values stand right after a one-byte flag and so are often not aligned: the value of a field at
// offset 0 begins at byte 1. Copying the bytes works at any address, while reading through a cast
// pointer might not.
template <class T> T ReadAt(const Byte* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T> void WriteAt(Byte* p, T v) { std::memcpy(p, &v, sizeof(T)); }

void AddRefBlob(TMemBlobData* b) {
    if (b) ++b->RefCount;
}
// A blob starts with one reference held by its maker, so whoever creates one and puts it in a slot
// must release that first reference afterwards. Null is accepted.
void ReleaseBlob(TMemBlobData* b) {
    if (b && --b->RefCount == 0) delete b;
}

// Field names separated by ";", blanks around a name ignored.
std::vector<String> SplitFieldNames(const String& names) {
    std::vector<String> out;
    size_t pos = 0;
    // The bound includes the end itself, and empty pieces are dropped: "A; B;;" gives A and B, and
    // an empty text gives no names.
    while (pos <= names.size()) {
        size_t end = names.find(u';', pos);
        if (end == String::npos) end = names.size();
        String name = Trim(names.substr(pos, end - pos));
        if (!name.empty()) out.push_back(name);
        pos = end + 1;
    }
    return out;
}

String AnsiText(const Byte* p) {
    return CodePageToUnicode(std::string_view(reinterpret_cast<const char*>(p)), DefaultSystemCodePage);
}

String WideText(const Byte* p, Integer maxChars) {
    String s;
    for (Integer i = 0; i < maxChars; ++i) {
        const Char c = ReadAt<Char>(p + i * 2);
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

// Comparing instead of subtracting cannot overflow. A NaN is neither less nor greater, so it comes
// out equal to any value, which is why the key sort turns NaN away.
template <class T> Integer Cmp(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// ---- sort keys: every value as an unsigned number ordered as the record comparison orders values, 0 = null

// A 32-bit (or narrower) signed or unsigned value.
UInt64 SortKeyOf(Int64 v) { return static_cast<UInt64>(v + 2147483648LL) + 1; }

// A double; False for NaN, which compares equal to everything and so has no place in a total order.
bool SortKeyOf(Double v, UInt64& key) {
    if (v != v) return false;
    if (v == 0) v = 0; // -0 equals 0
    UInt64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Non-negative numbers get the top bit set and negative ones are inverted, so a greater
    // magnitude below zero gives a smaller key: 1.0 becomes 0xBFF0000000000000 and -1.0 becomes
    // 0x400FFFFFFFFFFFFF.
    key = (bits >> 63) ? ~bits : (bits | (UInt64(1) << 63));
    return true; // only a NaN maps to 0
}

// Texts ranked by the collation: equal texts get one rank, the ranks start at 1.
bool SortRankTexts(const std::vector<String>& texts, bool caseInsensitive, std::vector<UInt64>& ranks) {
    std::vector<std::string> keys;
    if (!CollationSortKeys(texts, caseInsensitive, true, keys)) return false;
    // Indexes are sorted instead of the keys, so each rank can be written back at its text's own
    // place. For keys b, a, b the order is 1, 0, 2 or 1, 2, 0, and the ranks are 2, 1, 2 either
    // way.
    std::vector<uint32_t> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    ranks.assign(texts.size(), 0);
    UInt64 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || keys[order[i]] != keys[order[i - 1]]) ++rank;
        ranks[order[i]] = rank;
    }
    return true;
}

// Key holds the packed sort value, and Pos the record's place in FRecords before the sort, which
// the final rearrangement reads.
struct TSortEntry {
    UInt64 Key;
    uint32_t Pos;
};

// Stable LSD radix sort on the low Bits bits of the keys, a byte at a time; bytes equal in all keys are skipped.
// Swap is as long as V.
void SortRadix(std::vector<TSortEntry>& v, std::vector<TSortEntry>& swap, int bits) {
    // Rounded up to whole bytes: 13 bits take two passes. Zero bits take none and leave the
    // entries as they are.
    const int passes = (bits + 7) / 8;
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (const TSortEntry& e : v)
        for (int p = 0; p < passes; ++p) ++counts[static_cast<size_t>(p)][(e.Key >> (8 * p)) & 0xFF];
    for (int p = 0; p < passes; ++p) {
        auto& count = counts[static_cast<size_t>(p)];
        if (std::find(count.begin(), count.end(), static_cast<uint32_t>(v.size())) != count.end()) continue;
        uint32_t sum = 0;
        // Counts become first positions: 3, 0, 2 turn into 0, 3, 3. The entries are then placed in
        // their present order, which keeps the order that the lower bytes gave.
        for (uint32_t& c : count) {
            const uint32_t n = c;
            c = sum;
            sum += n;
        }
        for (const TSortEntry& e : v) swap[count[(e.Key >> (8 * p)) & 0xFF]++] = e;
        v.swap(swap);
    }
}

// Working memory of the sorts, kept between them: fresh pages cost more than the sort itself.
struct TSortScratch {
    std::vector<TSortEntry> Entries, Swap;
    std::vector<UInt64> Keys; // column by column
};

// The distinct texts of a column, found by their stored bytes.
class TSortTextSet {
public:
    // The number of the text (from 0), a new one when it has not been seen.
    uint32_t Find(const Byte* p, size_t len) {
        // The table doubles before it gets more than half full, so the probing below meets a free
        // slot and ends: a call made with 32 texts in 64 slots grows it.
        if (fTable.empty() || (fViews.size() + 1) * 2 > fTable.size()) Grow();
        const UInt64 h = Hash(p, len);
        for (size_t i = h & (fTable.size() - 1);; i = (i + 1) & (fTable.size() - 1)) {
            TSlot& slot = fTable[i];
            if (slot.Index == 0) {
                // Only the address is kept, so the record blocks must stay in place and unchanged
                // while the set is in use.
                fViews.push_back({p, len, h});
                slot = {h, static_cast<uint32_t>(fViews.size())};
                return slot.Index - 1;
            }
            const TView& v = fViews[slot.Index - 1];
            if (slot.Hash == h && v.Len == len && std::memcmp(v.P, p, len) == 0) return slot.Index - 1;
        }
    }
    size_t Count() const { return fViews.size(); }
    const Byte* Bytes(size_t i) const { return fViews[i].P; }

private:
    struct TView {
        const Byte* P;
        size_t Len;
        UInt64 Hash;
    };
    struct TSlot {
        UInt64 Hash;
        uint32_t Index; // 1-based; 0 = free
    };
    static UInt64 Hash(const Byte* p, size_t len) {
        UInt64 h = 0x9E3779B97F4A7C15ull ^ len;
        size_t i = 0;
        for (; i + 8 <= len; i += 8) {
            UInt64 w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        UInt64 w = 0;
        std::memcpy(&w, p + i, len - i);
        h = (h ^ w) * 0x94D049BB133111EBull;
        return h ^ (h >> 29);
    }
    void Grow() {
        // Sizes stay powers of two, 64 then 128, because the probing masks the hash instead of
        // dividing. The texts are distinct already, so they are placed by their stored hashes
        // without comparing.
        std::vector<TSlot> table(fTable.empty() ? 64 : fTable.size() * 2, TSlot{0, 0});
        for (size_t k = 0; k < fViews.size(); ++k)
            for (size_t i = fViews[k].Hash & (table.size() - 1);; i = (i + 1) & (table.size() - 1))
                if (table[i].Index == 0) {
                    table[i] = {fViews[k].Hash, static_cast<uint32_t>(k + 1)};
                    break;
                }
        fTable.swap(table);
    }
    std::vector<TSlot> fTable;
    std::vector<TView> fViews;
};
// One per thread, so sorts on different threads do not share it. A sort must not start another one
// on the same thread while it uses these buffers.
thread_local TSortScratch tSortScratch;

// The bits needed for v: 0 for 0, 3 for 5, 10 for 999.
int SortBitWidth(UInt64 v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

} // namespace

std::vector<String> RxSplitFieldNames(const String& names) { return SplitFieldNames(names); }

// ---- TMemoryRecord ----------------------------------------------------------------------------------------

TMemoryRecord::TMemoryRecord(TRxMemoryData* memoryData, bool updateParent) {
    SetMemoryData(memoryData, updateParent, -1);
}

// A record already dropped has no dataset, so this does nothing then; otherwise the record leaves
// the list before its memory goes.
TMemoryRecord::~TMemoryRecord() { SetMemoryData(nullptr, true, -1); }

Integer TMemoryRecord::Index() const {
    if (!FMemoryData) return -1;
    const auto& list = FMemoryData->FRecords;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<Integer>(it - list.begin());
}

// The record is taken out before it is put in, so value is its final place: A moved to 2 in A, B,
// C gives B, C, A. A place outside the list changes nothing.
void TMemoryRecord::SetIndex(Integer value) {
    const Integer cur = Index();
    if (!FMemoryData || cur < 0 || cur == value) return;
    auto& list = FMemoryData->FRecords;
    if (value < 0 || value >= static_cast<Integer>(list.size())) return;
    FMemoryData->ContentChanged();
    list.erase(list.begin() + cur);
    list.insert(list.begin() + value, this);
}

void TMemoryRecord::DropMemoryData(Integer index) { SetMemoryData(nullptr, true, index); }

void TMemoryRecord::SetBlob(Integer index, TMemBlobData* value) {
    TMemBlobData*& slot = FBlobs[static_cast<size_t>(index)];
    if (slot == value) return;
    AddRefBlob(value);
    ReleaseBlob(slot);
    slot = value;
}

// Detaches from the old dataset first, then attaches to the new one. Index is only a hint for the
// place in the old list: when another record stands there, or it is -1, the list is searched.
void TMemoryRecord::SetMemoryData(TRxMemoryData* value, bool updateParent, Integer index) {
    if (value == FMemoryData) return;
    if (FMemoryData) FMemoryData->ContentChanged();
    if (value) value->ContentChanged();
    if (FMemoryData) {
        auto& list = FMemoryData->FRecords;
        if (index >= 0 && index < static_cast<Integer>(list.size()) && list[static_cast<size_t>(index)] == this) {
            list.erase(list.begin() + index);
        } else {
            const auto it = std::find(list.begin(), list.end(), this);
            if (it != list.end()) list.erase(it);
        }
        for (TMemBlobData*& b : FBlobs) {
            ReleaseBlob(b);
            b = nullptr;
        }
        FBlobs.clear();
        // Variants hang on pointers inside the block and the dataset knows their offsets, so they
        // go before both the block and the dataset pointer.
        if (FData) FMemoryData->ReleaseRecordData(FData.get());
        FData.reset();
        FMemoryData = nullptr;
    }
    if (value) {
        // Only a listed record gets an identifier. Identifiers just count up, so they follow the
        // order of creation and not the place in the list.
        if (updateParent) {
            value->FRecords.push_back(this);
            ++value->FLastID;
            FID = value->FLastID;
        }
        FMemoryData = value;
        FBlobs.assign(static_cast<size_t>(value->BlobFieldCount()), nullptr);
        // The block comes zeroed, which marks each value null; a record without data fields still
        // gets one byte.
        FData = std::make_unique<Byte[]>(static_cast<size_t>(std::max<Integer>(value->FRecordSize, 1)));
    }
}

// ---- TRxMemoryData: structure -----------------------------------------------------------------------------

TRxMemoryData::TRxMemoryData(TComponent* owner) : TDataSet(owner), FLastID(kNoID) {}

TRxMemoryData::~TRxMemoryData() {
    CloseOnDestroy();
    FIndexList.clear();
    ClearRecords();
}

void TRxMemoryData::SetCapacity(Integer value) {
    // the record list's own limit: beyond it a reservation takes gigabytes, or fails outside the library's
    // errors, for records nobody will add
    if (value > kMaxListSize) throw EListError(Format(u"List capacity out of bounds (%d)", {value}));
    // A reservation never shrinks the list, so a smaller value, zero or a negative one leaves it
    // as it is.
    if (value > 0) FRecords.reserve(static_cast<size_t>(value));
}

bool TRxMemoryData::IsSupportedType(TFieldType t) {
    switch (t) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftBytes: case ftVarBytes: case ftAutoInc:
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftFixedChar: case ftWideString: case ftLargeint: case ftADT: case ftOraBlob:
    case ftOraClob: case ftVariant: case ftGuid: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

bool TRxMemoryData::IsBlobType(TFieldType t) {
    switch (t) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

// These types live inside the record; blobs do not. The range test rests on the order of
// TFieldType, from ftString up to ftAutoInc.
bool TRxMemoryData::IsDataType(TFieldType t) {
    return (t >= ftString && t <= ftAutoInc) || t == ftFixedChar || t == ftWideString || t == ftLargeint ||
           t == ftADT || t == ftVariant || t == ftGuid;
}

// The bytes of a value without its flag. Texts get a terminator: ftString of 20 takes 21,
// ftWideString of 20 takes 42. A blob's 4 never enters the record, because CalcRecordSize counts
// only the types IsDataType accepts.
Integer TRxMemoryData::CalcFieldLen(TFieldType t, Integer size) {
    if (!IsSupportedType(t)) return 0;
    if (IsBlobType(t)) return 4;
    switch (t) {
    case ftString: case ftFixedChar: return size + 1;
    case ftWideString: return (size + 1) * 2;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftDate: case ftTime: case ftAutoInc: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: return 8;
    case ftBCD: return 34;
    case ftVarBytes: return size + 2;
    case ftADT: return 0;
    case ftVariant: return 24; // the variant is kept out of line; the slot holds its reference
    case ftGuid: return 39;
    case ftBytes: return size;
    default: return 0;
    }
}

// Each value costs its length and one flag byte: an Integer and a wide string of 10 give 5 + 23 =
// 28.
Integer TRxMemoryData::CalcRecordSize() const {
    Integer size = 0;
    for (TFieldDef* def : FieldDefList())
        if (IsDataType(def->DataType())) size += 1 + CalcFieldLen(def->DataType(), def->Size());
    return size;
}

void TRxMemoryData::InitFieldDefsFromFieldsChecked() {
    if (FieldDefs()->Count() == 0) {
        for (TField* f : *Fields())
            if (f->FieldKind() == fkData && !IsSupportedType(f->DataType()))
                DatabaseErrorFmt(SUnknownFieldType, {f->DisplayName()}, this);
    }
    InitFieldDefsFromFields();
    // a size beyond what a record may hold is refused before it is summed, where it would overflow
    for (TFieldDef* def : FieldDefList())
        if (def->Size() > kMaxRecordSize)
            throw ERxMemDSRecordSizeOverflow(Format(
                u"Bola prekročená veľkosť pamäte pre riadok datasetu (max. možná veľkosť %0:d, aktuálna veľkosť %1:d).",
                {kMaxRecordSize, def->Size()}));
    const Integer size = CalcRecordSize();
    if (size > kMaxRecordSize)
        throw ERxMemDSRecordSizeOverflow(Format(
            u"Bola prekročená veľkosť pamäte pre riadok datasetu (max. možná veľkosť %0:d, aktuálna veľkosť %1:d).",
            {kMaxRecordSize, size}));
    fSlots.clear();
    fVariantOffsets.clear();
    fSlotOfField.clear();
    FOffsets.clear();
    Integer offset = 0;
    for (TFieldDef* def : FieldDefList()) {
        // An offset of -1 marks a definition with no bytes in the record. Integer, blob and a wide
        // string of 10 get 0, -1 and 5, while FOffsets gets 0, 5 and 5.
        TSlot slot{def->FullName(), def->DataType(), def->Size(), -1};
        FOffsets.push_back(static_cast<Word>(offset));
        if (IsDataType(def->DataType())) {
            slot.Offset = offset;
            if (def->DataType() == ftVariant) fVariantOffsets.push_back(offset);
            offset += 1 + CalcFieldLen(def->DataType(), def->Size());
        }
        fSlots.push_back(slot);
    }
}

// A buffer holds the record, the calculated fields, a 5-byte bookmark part (identifier and flag)
// and the blob references, in that order. A record of 28, calculated fields of 10 and two blobs
// with 8-byte pointers put the bookmark at 38, the blobs at 43 and the end at 59.
void TRxMemoryData::InitBufferPointers(bool getProps) {
    if (getProps) FRecordSize = CalcRecordSize();
    FBookmarkOfs = FRecordSize + CalcFieldsSize();
    CalcBlobOffset();
    FRecBufSize = FBlobOfs + BlobFieldCount() * static_cast<Integer>(kRef);
}

Word TRxMemoryData::CalcBlobOffset() {
    FBlobOfs = FBookmarkOfs + 5;
    return static_cast<Word>(FBlobOfs);
}

void TRxMemoryData::InitBookmarkSize() { SetBookmarkSize(4); }

// Looks the slot up by full name, ignoring case, and remembers the answer under the field's
// address, a miss as well. Once fields are made or destroyed the remembered answers must be
// cleared, or a new field at an old address would get a wrong slot.
Integer TRxMemoryData::SlotIndexOf(const TField* field) const {
    const auto it = fSlotOfField.find(field);
    if (it != fSlotOfField.end()) return it->second;
    const String name = field->FullName();
    Integer found = -1;
    for (size_t i = 0; i < fSlots.size(); ++i)
        if (AnsiSameText(fSlots[i].Name, name)) {
            found = static_cast<Integer>(i);
            break;
        }
    fSlotOfField.emplace(field, found);
    return found;
}

// Returns the address of the null flag; the value follows one byte later. Null means no buffer, an
// unknown field or a blob.
Byte* TRxMemoryData::FindFieldData(Byte* buffer, const TField* field) const {
    if (!buffer || !field) return nullptr;
    const Integer i = SlotIndexOf(field);
    if (i < 0 || fSlots[static_cast<size_t>(i)].Offset < 0) return nullptr;
    return buffer + fSlots[static_cast<size_t>(i)].Offset;
}

// ---- opening and closing ----------------------------------------------------------------------------------

void TRxMemoryData::SetActive(bool value) {
    if (ComponentState().Contains(csReading)) {
        TDataSet::SetActive(value);
        return;
    }
    if (value == Active()) return;
    if (value) {
        // BeforeOpen may free the dataset: nothing is opened then
        const TSurvival alive(this);
        DoBeforeOpen();
        if (!alive) return;
        try {
            OpenCursor(false);
        } catch (...) {
            // the open's handlers may have freed the dataset
            if (alive && State() != dsOpening) {
                // A second failure is swallowed, so the caller gets the error that stopped the
                // open.
                try {
                    OpenCursorComplete();
                } catch (...) {
                }
            }
            throw;
        }
        if (State() != dsOpening) OpenCursorComplete();
    } else {
        // a pending edit goes with the cursor, without the cancel events; BeforeClose may free the dataset
        const TSurvival alive(this);
        if (!Destroying()) DoBeforeClose();
        if (!alive) return;
        // and so may a control the closing tells, or refuse hearing of it
        if (!EnterClosedState(this, [this] { SetState(dsInactive); }, [this] { CloseCursor(); })) return;
        CloseCursor();
        if (!Destroying()) DoAfterClose();
    }
}

void TRxMemoryData::OpenCursor(bool infoQuery) {
    if (!infoQuery) {
        // When there are fields, they rule: the definitions are built anew from them, so that the
        // record layout agrees with the fields.
        if (FieldCount() > 0) FieldDefs()->Clear();
        InitFieldDefsFromFieldsChecked();
    }
    if (infoQuery) {
        // only the definitions are asked for: the cursor stays closed
        TDataSet::OpenCursor(true);
        return;
    }
    FActive = true;
    const TSurvival alive(this);
    try {
        TDataSet::OpenCursor(infoQuery);
    } catch (...) {
        if (alive) FActive = false;
        throw;
    }
}

void TRxMemoryData::InternalOpen() {
    InitBookmarkSize();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    fSlotOfField.clear();
    // A field copies its own length into its record slot, which was laid out from the definition: a field
    // longer than its slot (bytes defined without a size get the field class's own size) would write past
    // the record, so such a definition is refused, and the fields made for it go with it.
    for (TField* f : *FieldList()) {
        if (f->FieldKind() != fkData || f->DataType() == ftVariant) continue;
        const Integer i = SlotIndexOf(f);
        if (i < 0 || fSlots[static_cast<size_t>(i)].Offset < 0) continue;
        const TSlot& slot = fSlots[static_cast<size_t>(i)];
        // A field of 20 over a text slot of 10 compares 21 with 11 and is refused; a field shorter
        // than its slot is refused too.
        if (CalcFieldLen(f->DataType(), f->Size()) == CalcFieldLen(slot.Type, slot.Size)) continue;
        // Name and size are read now, since DestroyFields may free the field before the message is
        // built.
        const String name = f->DisplayName();
        const Integer fieldSize = f->Size();
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        fSlotOfField.clear();
        DatabaseErrorFmt(SFieldSizeMismatch, {name, slot.Size, fieldSize}, this);
    }
    InitBufferPointers(true);
    InternalInitFieldDefs();
    InternalFirst();
}

// FIndexList and fSlotOfField hold field addresses, so they are emptied when the fields go.
// Identifiers start again from the bottom at the next open, so a bookmark is good only within one
// open.
void TRxMemoryData::InternalClose() {
    ClearRecords();
    FLastID = kNoID;
    FAutoInc = 1;
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FIndexList.clear();
    fSlotOfField.clear();
    FActive = false;
}

void TRxMemoryData::InternalHandleException() { TDataSet::InternalHandleException(); }

void TRxMemoryData::InternalInitFieldDefs() {
    if (!OnGetFieldFormatDecimalPlaces) return;
    for (TField* f : *Fields()) {
        auto* ff = dynamic_cast<TFloatField*>(f);
        if (!ff || !ff->DisplayFormat().empty()) continue;
        Byte places = 0, mandatory = 0;
        bool answered = false;
        // the handler may free the dataset: the open ends there
        const TSurvival alive(this);
        OnGetFieldFormatDecimalPlaces(this, f, places, mandatory, answered);
        if (!alive) throw EAbort(SOperationAborted);
        if (!answered) continue;
        QX_ASSERT(places >= mandatory);
        String fmt;
        const Integer hashes = f->DisplayWidth() - places - 1;
        if (hashes > 0) fmt.append(static_cast<size_t>(hashes), u'#');
        fmt += u"0,";
        if (places > 0) {
            fmt += u".";
            fmt.append(mandatory, u'0');
            fmt.append(static_cast<size_t>(std::max<Integer>(places - mandatory, 9)), u'#');
        }
        ff->SetDisplayFormat(fmt);
    }
}

void TRxMemoryData::ClearRecords() {
    // from the last to the first, each taken out of the list by its position
    while (!FRecords.empty()) {
        TMemoryRecord* rec = FRecords.back();
        rec->DropMemoryData(static_cast<Integer>(FRecords.size()) - 1);
        delete rec;
    }
    fLocateHashes.clear();
    FRecordPos = -1;
}

void TRxMemoryData::EmptyTable() {
    if (!Active()) return;
    // the post of a pending edit runs handlers that may free the dataset
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    ClearRecords();
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
}

// ---- record buffers ---------------------------------------------------------------------------------------

void TRxMemoryData::ReleaseRecordData(Byte* data) const {
    // A set flag means that the pointer behind it is owned here. Flag and pointer are both
    // cleared, so a second call on the same data frees nothing twice.
    for (Integer off : fVariantOffsets) {
        if (data[off]) delete ReadAt<Variant*>(data + off + 1);
        data[off] = 0;
        WriteAt<Variant*>(data + off + 1, nullptr);
    }
}

// The target's own variants are freed first, since the raw copy overwrites their addresses. After
// that copy both sides name the same variants, so the target gets a fresh copy of each one that is
// set; otherwise both would delete it.
void TRxMemoryData::CopyRecordData(Byte* dest, const Byte* source) const {
    if (dest == source) return;
    ReleaseRecordData(dest);
    std::memcpy(dest, source, static_cast<size_t>(FRecordSize));
    for (Integer off : fVariantOffsets)
        if (source[off]) WriteAt<Variant*>(dest + off + 1, new Variant(*ReadAt<Variant*>(source + off + 1)));
}

TMemBlobData* TRxMemoryData::GetBlobSlot(TRecordBuffer buffer, Integer index) const {
    return ReadAt<TMemBlobData*>(buffer + FBlobOfs + static_cast<size_t>(index) * kRef);
}

// Buffers are plain bytes, so the counting is done by hand: each non-null slot holds one
// reference. Overwriting a slot without this leaks the old blob or lets the new one be freed too
// early.
void TRxMemoryData::SetBlobSlot(TRecordBuffer buffer, Integer index, TMemBlobData* value) const {
    TMemBlobData* old = GetBlobSlot(buffer, index);
    if (old == value) return;
    AddRefBlob(value);
    ReleaseBlob(old);
    WriteAt(buffer + FBlobOfs + static_cast<size_t>(index) * kRef, value);
}

void TRxMemoryData::ReleaseBlobSlots(TRecordBuffer buffer) const {
    for (Integer i = 0; i < BlobFieldCount(); ++i) SetBlobSlot(buffer, i, nullptr);
}

TRecordBuffer TRxMemoryData::AllocRecordBuffer() {
    auto* b = new Byte[static_cast<size_t>(std::max(FRecBufSize, 1))];
    // Zeros mean null flags and null blob references. The copying and releasing methods read both,
    // so a buffer must not start with leftover bytes.
    std::memset(b, 0, static_cast<size_t>(std::max(FRecBufSize, 1)));
    return b;
}

// The release walks the present blob count and variant offsets, so buffers have to be freed before
// the layout changes.
void TRxMemoryData::FreeRecordBuffer(TRecordBuffer& buffer) {
    if (buffer) {
        ReleaseBlobSlots(buffer);
        ReleaseRecordData(buffer);
        delete[] buffer;
    }
    buffer = nullptr;
}

void TRxMemoryData::InternalInitRecord(TRecordBuffer buffer) {
    ReleaseRecordData(buffer);
    // The clearing stops at the blob references, because they have to be given back by count, not
    // wiped.
    std::memset(buffer, 0, static_cast<size_t>(FBlobOfs));
    ReleaseBlobSlots(buffer);
}

void TRxMemoryData::InitRecord(TRecordBuffer buffer) {
    TDataSet::InitRecord(buffer);
    InitBufferBookmark(buffer);
}

void TRxMemoryData::InitBufferBookmark(TRecordBuffer buffer) {
    WriteAt<Integer>(buffer + FBookmarkOfs, kNoID);
    buffer[FBookmarkOfs + 4] = bfInserted;
}

void TRxMemoryData::ClearCalcFields(TRecordBuffer buffer) {
    std::memset(buffer + FRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TRxMemoryData::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) const {
    data.resize(4);
    std::memcpy(data.data(), buffer + FBookmarkOfs, 4);
}

void TRxMemoryData::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
    if (data.size() >= 4) std::memcpy(buffer + FBookmarkOfs, data.data(), 4);
}

TBookmarkFlag TRxMemoryData::GetBookmarkFlag(TRecordBuffer buffer) const {
    return static_cast<TBookmarkFlag>(buffer[FBookmarkOfs + 4]);
}

void TRxMemoryData::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
    buffer[FBookmarkOfs + 4] = value;
}

void TRxMemoryData::SetBookmarkFromRecord(TMemoryRecord* rec, TRecordBuffer buffer) {
    WriteAt<Integer>(buffer + FBookmarkOfs, rec->ID());
    buffer[FBookmarkOfs + 4] = bfCurrent;
}

// The state decides which buffer field access works on. Browsing an empty dataset gives none, and
// GetFieldData then reports null; while filtering, fPeekData goes before the temporary buffer.
// States not listed give none.
bool TRxMemoryData::GetActiveRecBuf(TRecordBuffer& recBuf) const {
    recBuf = nullptr;
    switch (State()) {
    case dsBrowse:
        if (ActiveRecord() < BufferedRecordCount()) recBuf = ActiveBuffer();
        break;
    case dsEdit:
    case dsInsert:
        recBuf = ActiveBuffer();
        break;
    case dsCalcFields:
        recBuf = CalcBuffer();
        break;
    case dsFilter:
        recBuf = fPeekData ? fPeekData : TempBuffer();
        break;
    default:
        break;
    }
    return recBuf != nullptr;
}

void TRxMemoryData::RecordToBuffer(TMemoryRecord* rec, TRecordBuffer buffer) {
    CopyRecordData(buffer, rec->Data());
    SetBookmarkFromRecord(rec, buffer);
    for (Integer i = 0; i < BlobFieldCount(); ++i) SetBlobSlot(buffer, i, rec->Blob(i));
    // The calculated fields come last, as their handlers read the values and blobs already placed
    // in the buffer.
    GetCalcFields(buffer);
}

void TRxMemoryData::StoreRecordBufferAt(TRecordBuffer buffer, Integer pos) {
    StoreRecordBuffer(buffer, GetMemoryRecord(pos));
}

void TRxMemoryData::StoreRecordBuffer(TRecordBuffer buffer, TMemoryRecord* rec) {
    if (State() == dsFilter) DatabaseError(SNotEditing, this);
    ContentChanged();
    CopyRecordData(rec->Data(), buffer);
    // Buffer and record now share the blob data. A later write sees more than one reference and
    // changes a copy.
    for (Integer i = 0; i < BlobFieldCount(); ++i) rec->SetBlob(i, GetBlobSlot(buffer, i));
}

// Each auto-increment field of the record gets the same number, over any value the buffer held,
// and the counter rises once per record: two such fields both get 7 and those of the next record
// 8.
void TRxMemoryData::SetAutoIncFields(TRecordBuffer buffer) {
    bool any = false;
    for (TField* f : *Fields()) {
        if (f->FieldKind() != fkData || f->DataType() != ftAutoInc) continue;
        Byte* slot = FindFieldData(buffer, f);
        if (!slot) continue;
        slot[0] = 1;
        WriteAt<Integer>(slot + 1, FAutoInc);
        any = true;
    }
    if (any) ++FAutoInc;
}

TMemoryRecord* TRxMemoryData::AddRecord() { return new TMemoryRecord(this); }

// The record is added at the end and then moved; an index outside the list leaves it at the end.
TMemoryRecord* TRxMemoryData::InsertRecord(Integer index) {
    TMemoryRecord* rec = AddRecord();
    rec->SetIndex(index);
    return rec;
}

Integer TRxMemoryData::IndexOfRecordID(Integer id) const {
    if (id == kNoID) return -1;
    // the cursor's record and its neighbours first: navigation asks for them most
    const Integer count = RecordListCount();
    // The bounds test lets this run with the cursor at -1 or on the last record. A record
    // elsewhere costs a walk through the list.
    for (Integer p = FRecordPos - 1; p <= FRecordPos + 1; ++p)
        if (p >= 0 && p < count && FRecords[static_cast<size_t>(p)]->ID() == id) return p;
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (FRecords[i]->ID() == id) return static_cast<Integer>(i);
    return -1;
}

TMemoryRecord* TRxMemoryData::FindRecordID(Integer id) const {
    const Integer i = IndexOfRecordID(id);
    return i < 0 ? nullptr : FRecords[static_cast<size_t>(i)];
}

// ---- navigation -------------------------------------------------------------------------------------------

bool TRxMemoryData::RecordFilter() {
    if (!OnFilterRecord()) return true;
    if (FRecordPos < 0 || FRecordPos >= RecordListCount()) return false;
    bool accept = true;
    // In this state GetActiveRecBuf hands out the temporary buffer, unless fPeekData is set, so
    // the handler sees the tested record while the active buffer stays untouched.
    const TDataSetState saved = SetTempState(dsFilter);
    const TSurvival alive(this);
    try {
        RecordToBuffer(GetMemoryRecord(FRecordPos), TempBuffer());
        OnFilterRecord()(this, accept);
    } catch (...) {
        if (!alive) throw;
        // The error is handled here and the record keeps the answer given so far, which is to
        // accept it unless the handler had already said no.
        InternalHandleException();
    }
    // a filter that freed the dataset ends whatever move asked for it
    if (!alive) throw EAbort(SOperationAborted);
    RestoreState(saved);
    return accept;
}

// FRecordPos is the cursor, and -1 stands before the first record. It moves over records the
// filter refuses, and only an accepted one is copied to the buffer.
TGetResult TRxMemoryData::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
    const Integer count = RecordListCount();
    TGetResult result = grOK;
    if (count == 0) {
        result = getMode == gmCurrent ? grError : (getMode == gmNext ? grEOF : grBOF);
        if (getMode == gmPrior) FRecordPos = -1;
    } else {
        switch (getMode) {
        case gmCurrent:
            if (FRecordPos < 0 || FRecordPos >= count || (Filtered() && !RecordFilter())) result = grError;
            break;
        case gmNext:
            if (FRecordPos >= count - 1) {
                result = grEOF;
            } else {
                bool accept = true;
                do {
                    ++FRecordPos;
                    if (Filtered()) accept = RecordFilter();
                } while (!accept && FRecordPos < count - 1);
                // With three records, the cursor at 0 and the other two refused, it tries 1 and 2
                // and reports the end while standing at 2, the last record.
                if (!accept) {
                    result = grEOF;
                    FRecordPos = count - 1;
                }
            }
            break;
        case gmPrior:
            if (FRecordPos <= 0) {
                result = grBOF;
                FRecordPos = -1;
            } else {
                bool accept = true;
                do {
                    --FRecordPos;
                    if (Filtered()) accept = RecordFilter();
                } while (!accept && FRecordPos > 0);
                if (!accept) {
                    result = grBOF;
                    FRecordPos = -1;
                }
            }
            break;
        }
    }
    if (result == grOK)
        RecordToBuffer(GetMemoryRecord(FRecordPos), buffer);
    else if (result == grError && doCheck)
        DatabaseError(SNoDataFound, this);
    return result;
}

void TRxMemoryData::InternalGotoBookmark(const TBookmark& bookmark) {
    if (bookmark.size() < 4) DatabaseError(SBookmarkNotFound, this);
    const Integer pos = IndexOfRecordID(ReadAt<Integer>(bookmark.data()));
    // a deleted or filtered-out record is no place to go to: never silently the current record
    if (pos < 0) DatabaseError(SBookmarkNotFound, this);
    // The filter tests the record at FRecordPos, so the cursor moves there first and goes back
    // when the record is refused.
    const Integer old = FRecordPos;
    FRecordPos = pos;
    if (Filtered() && !RecordFilter()) {
        FRecordPos = old;
        DatabaseError(SBookmarkNotFound, this);
    }
}

void TRxMemoryData::InternalSetToRecord(TRecordBuffer buffer) {
    const Integer pos = IndexOfRecordID(ReadAt<Integer>(buffer + FBookmarkOfs));
    // An unknown identifier, such as the kNoID of a new record, leaves the cursor where it is.
    if (pos >= 0) FRecordPos = pos;
}

bool TRxMemoryData::BookmarkValid(const TBookmark& bookmark) const {
    if (bookmark.size() < 4 || !FActive) return false;
    const Integer id = ReadAt<Integer>(bookmark.data());
    if (id == kNoID || id > FLastID) return false;
    const Integer pos = IndexOfRecordID(id);
    if (pos < 0) return false;
    if (!Filtered()) return true;
    auto* self = const_cast<TRxMemoryData*>(this);
    const Integer old = self->FRecordPos;
    self->FRecordPos = pos;
    const bool ok = self->RecordFilter();
    self->FRecordPos = old;
    return ok;
}

Integer TRxMemoryData::CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const {
    if (b1.empty() && b2.empty()) return 0;
    if (b1.empty()) return -1;
    if (b2.empty()) return 1;
    return Cmp(ReadAt<Integer>(b1.data()), ReadAt<Integer>(b2.data()));
}

Integer TRxMemoryData::GetRecNo() const {
    CheckActive();
    const_cast<TRxMemoryData*>(this)->UpdateCursorPos();
    // A cursor before the first record reads as 1 when there are records; in an empty dataset -1
    // gives 0.
    if (FRecordPos == -1 && RecordListCount() > 0) return 1;
    return FRecordPos + 1;
}

void TRxMemoryData::SetRecNo(Integer value) {
    // a number outside the records does nothing: a pending edit stays pending
    if (value < 1 || value > RecordListCount()) return;
    // moving refills the buffers: a pending edit is posted first rather than dropped with them
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    DoBeforeScroll();
    if (!alive) return;
    FRecordPos = value - 1;
    try {
        Resync(0);
    } catch (...) {
        if (alive) DoAfterScroll();
        throw;
    }
    if (alive) DoAfterScroll();
}

void TRxMemoryData::SetFiltered(bool value) {
    if (Active()) {
        const TSurvival alive(this);
        CheckBrowseMode();
        if (!alive) return;
        if (value != Filtered()) {
            TDataSet::SetFiltered(value);
            First();
        }
    } else {
        TDataSet::SetFiltered(value);
    }
}

void TRxMemoryData::SetOnFilterRecord(const TFilterRecordEvent& value) {
    if (Active()) {
        const TSurvival alive(this);
        CheckBrowseMode();
        if (!alive) return;
        TDataSet::SetOnFilterRecord(value);
        if (Filtered()) First();
    } else {
        TDataSet::SetOnFilterRecord(value);
    }
}

bool TRxMemoryData::GetCurrentRecord(TRecordBuffer buffer) {
    // A record being inserted has no stored copy yet, so only one flagged bfCurrent can be read.
    if (ActiveRecord() >= BufferedRecordCount() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
    UpdateCursorPos();
    if (FRecordPos < 0 || FRecordPos >= RecordListCount()) return false;
    // the caller's buffer is plain memory: variants, which records own, are not handed out through it
    std::memcpy(buffer, GetMemoryRecord(FRecordPos)->Data(), static_cast<size_t>(FRecordSize));
    for (Integer off : fVariantOffsets) std::memset(buffer + off, 0, 1 + sizeof(Variant*));
    return true;
}

// ---- editing ----------------------------------------------------------------------------------------------

void TRxMemoryData::InternalAddRecord(TRecordBuffer buffer, bool append) {
    TMemoryRecord* rec;
    if (append) {
        rec = AddRecord();
        FRecordPos = RecordListCount() - 1;
    } else {
        // Brings the cursor into 0 to count: -1 inserts at the front, and a place equal to the
        // count lands at the end.
        if (FRecordPos < 0) FRecordPos = 0;
        if (FRecordPos > RecordListCount()) FRecordPos = RecordListCount();
        rec = InsertRecord(FRecordPos);
    }
    SetAutoIncFields(buffer);
    StoreRecordBuffer(buffer, rec);
}

// An edit overwrites the stored record in place and keeps its identifier. A new record goes in at
// the cursor, or at the end when the buffer is flagged bfEOF or the cursor is past the records.
void TRxMemoryData::InternalPost() {
    TDataSet::InternalPost();
    if (State() == dsEdit) {
        StoreRecordBufferAt(ActiveBuffer(), FRecordPos);
        return;
    }
    if (State() == dsInsert) SetAutoIncFields(ActiveBuffer());
    TMemoryRecord* rec;
    if (FRecordPos < RecordListCount() && GetBookmarkFlag(ActiveBuffer()) != bfEOF) {
        if (FRecordPos < 0) FRecordPos = 0;
        rec = InsertRecord(FRecordPos);
    } else {
        rec = AddRecord();
        FRecordPos = RecordListCount() - 1;
    }
    StoreRecordBuffer(ActiveBuffer(), rec);
    // Gives the buffer the identifier of the stored record; without it, later moves could not find
    // the new record from the buffer.
    SetBookmarkFromRecord(rec, ActiveBuffer());
}

void TRxMemoryData::InternalDelete() {
    if (FRecordPos < 0 || FRecordPos >= RecordListCount()) return;
    TMemoryRecord* rec = GetMemoryRecord(FRecordPos);
    rec->DropMemoryData(FRecordPos);
    delete rec;
    // After the last of three records is deleted the cursor goes from 2 to 1, and deleting the
    // only one leaves -1. Elsewhere it now stands on the record that followed.
    if (FRecordPos >= RecordListCount()) --FRecordPos;
    while (Filtered() && FRecordPos >= 0 && !RecordFilter()) --FRecordPos;
    // identifiers are not handed out again while the dataset is open: a bookmark of a deleted record
    // must never name a later record
}

// ---- field values -----------------------------------------------------------------------------------------

bool TRxMemoryData::GetFieldData(TField* field, void* buffer) {
    TRecordBuffer recBuf;
    if (!GetActiveRecBuf(recBuf)) return false;
    // Fields without a number in the record, calculated ones among them, lie after the record data
    // at their own offset, with the same flag byte in front.
    if (field->FieldNo() <= 0) {
        const TDataSetState s = State();
        if (s != dsBrowse && s != dsEdit && s != dsInsert && s != dsCalcFields && s != dsFilter) return false;
        const Byte* slot = recBuf + FRecordSize + field->Offset();
        const bool has = slot[0] != 0;
        if (has && buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
        return has;
    }
    const Byte* slot = FindFieldData(recBuf, field);
    if (!slot) return false;
    const bool has = slot[0] != 0;
    if (has && buffer) {
        // The slot holds the address of a variant, so the caller's variant is assigned; copying
        // the bytes would hand out the address itself.
        if (field->DataType() == ftVariant)
            *static_cast<Variant*>(buffer) = *ReadAt<Variant*>(slot + 1);
        else
            std::memcpy(buffer, slot + 1, static_cast<size_t>(CalcFieldLen(field->DataType(), field->Size())));
    }
    return has;
}

void TRxMemoryData::SetFieldData(TField* field, const void* buffer) {
    const TDataSetState s = State();
    if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter && s != dsNewValue &&
        s != dsInternalCalc)
        DatabaseError(SNotEditing, this);
    TRecordBuffer recBuf;
    GetActiveRecBuf(recBuf);
    if (field->FieldNo() <= 0) {
        if (recBuf) {
            Byte* slot = recBuf + FRecordSize + field->Offset();
            slot[0] = buffer ? 1 : 0;
            if (buffer) std::memcpy(slot + 1, buffer, static_cast<size_t>(field->DataSize()));
        }
    } else {
        if (s == dsCalcFields || s == dsFilter) DatabaseError(SNotEditing, this);
        if (field->ReadOnly() && s != dsSetKey && s != dsFilter)
            DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
        // Validation runs before the slot is touched, so a refused value leaves the old one.
        field->Validate(buffer);
        if (field->FieldKind() != fkInternalCalc) {
            Byte* slot = FindFieldData(recBuf, field);
            if (slot) {
                if (field->DataType() == ftVariant) {
                    const auto* v = static_cast<const Variant*>(buffer);
                    // An existing variant is reused, a null or empty value deletes it, and a new
                    // one is made only when the slot was null. The flag and the address must
                    // change together, since the flag decides whether the address is freed.
                    Variant* stored = slot[0] ? ReadAt<Variant*>(slot + 1) : nullptr;
                    if (!v || VarIsNull(*v) || VarIsEmpty(*v)) {
                        delete stored;
                        std::memset(slot, 0, 1 + static_cast<size_t>(CalcFieldLen(ftVariant, 0)));
                    } else if (stored) {
                        *stored = *v;
                    } else {
                        WriteAt<Variant*>(slot + 1, new Variant(*v));
                        slot[0] = 1;
                    }
                } else {
                    const size_t len = static_cast<size_t>(CalcFieldLen(field->DataType(), field->Size()));
                    slot[0] = buffer ? 1 : 0;
                    if (buffer)
                        std::memcpy(slot + 1, buffer, len);
                    else
                        std::memset(slot + 1, 0, len);
                }
            }
        }
    }
    if (s != dsCalcFields && s != dsFilter && s != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field));
}

// ---- blobs ------------------------------------------------------------------------------------------------

TStream* TRxMemoryData::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (!blob) DatabaseErrorFmt(SFieldAccessError, {field->DisplayName(), u"Blob"}, this);
    return new TMemBlobStream(blob, mode);
}

void TRxMemoryData::CloseBlob(TField* field) {
    if (!field->IsBlob() || (BufferedRecordCount() == 0 && State() != dsInsert)) return;
    TRecordBuffer buf = ActiveBuffer();
    if (!buf) return;
    // Undoes what was written to the buffer's blob: an edit gets the stored record's blob back,
    // other states get an empty slot.
    if (State() == dsEdit && FRecordPos >= 0 && FRecordPos < RecordListCount())
        SetBlobSlot(buf, field->Offset(), GetMemoryRecord(FRecordPos)->Blob(field->Offset()));
    else
        SetBlobSlot(buf, field->Offset(), nullptr);
}

TMemBlobStream::TMemBlobStream(TBlobField* field, TBlobStreamMode mode)
    : FField(field), FDataSet(dynamic_cast<TRxMemoryData*>(field->DataSet())), FMode(mode) {
    if (!FDataSet) DatabaseError(SDataSetMissing);
    // Without a current buffer the stream stays unopened: reads and writes then give 0 bytes.
    if (!FDataSet->GetActiveRecBuf(FBuffer)) return;
    if (FField->Modified() || mode == bmRead) {
        // FCached says where reads go: to the slot of the buffer, or to the stored record found by
        // the buffer's bookmark. Writing needs the buffer.
        FCached = FBuffer == FDataSet->ActiveBuffer();
    } else {
        if (FField->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {FField->DisplayName()}, FDataSet);
        if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert) DatabaseError(SNotEditing, FDataSet);
        FCached = true;
    }
    // a record being edited reads its own buffer (a filter's temporary buffer too)
    if (!FCached && FDataSet->State() != dsBrowse) FCached = true;
    FOpened = true;
    if (mode == bmWrite) Truncate();
}

// The change is announced once, when the stream goes, and not at each write. An error from the
// handlers is dealt with on the spot, because it must not leave a destructor.
TMemBlobStream::~TMemBlobStream() {
    if (FOpened && FModified) FField->SetModified(true);
    if (FModified) {
        try {
            FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(FField));
        } catch (...) {
            FDataSet->InternalHandleException();
        }
    }
}

// Null stands for no blob, which the callers treat as size 0. The address is good only until the
// slot changes, so it is fetched again for each call.
const TBytes* TMemBlobStream::BlobData() const {
    TMemBlobData* b = nullptr;
    if (FCached) {
        b = FDataSet->GetBlobSlot(FBuffer, FField->Offset());
    } else {
        const Integer count = FDataSet->RecordListCount();
        if (count == 0) return nullptr;
        // the record the buffer shows; the cursor's record when the buffer has none
        Integer pos = FDataSet->IndexOfRecordID(ReadAt<Integer>(FBuffer + FDataSet->FBookmarkOfs));
        if (pos < 0) pos = std::clamp(FDataSet->FRecordPos, 0, count - 1);
        b = FDataSet->GetMemoryRecord(pos)->Blob(FField->Offset());
    }
    return b ? &b->Data : nullptr;
}

Int64 TMemBlobStream::BlobSize() const {
    const TBytes* d = BlobData();
    return d ? static_cast<Int64>(d->size()) : 0;
}

Int64 TMemBlobStream::Read(void* buffer, Int64 count) {
    if (!FOpened) return 0;
    const TBytes* d = BlobData();
    const Int64 size = d ? static_cast<Int64>(d->size()) : 0;
    // Limited to what is left: 100 asked for at position 25 of 30 gives 5. A position at or past
    // the end gives 0.
    const Int64 n = std::min(count, size - FPosition);
    if (n <= 0) return 0;
    std::memcpy(buffer, d->data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

Int64 TMemBlobStream::Write(const void* buffer, Int64 count) {
    if (!FOpened || !FCached || FMode == bmRead || count <= 0) return 0;
    // a position so far out that the end of the write cannot be counted takes nothing
    if (count > std::numeric_limits<Int64>::max() - FPosition) return 0;
    if (FDataSet->State() == dsFilter) DatabaseError(SNotEditing, FDataSet);
    // The dataset may have moved on to another buffer since the stream was made; then nothing is
    // written.
    if (FBuffer != FDataSet->ActiveBuffer()) return 0;
    TMemBlobData* data = FDataSet->GetBlobSlot(FBuffer, FField->Offset());
    if (!data || data->RefCount > 1) {
        // a stored record (or another buffer) shares the array: change a copy of it, once
        auto* fresh = new TMemBlobData;
        if (data) fresh->Data = data->Data;
        FDataSet->SetBlobSlot(FBuffer, FField->Offset(), fresh);
        ReleaseBlob(fresh); // the slot holds it now
        data = fresh;
    }
    // Grows only when the write ends past the data: 5 bytes at position 10 make 12 bytes into 15,
    // and a write in the middle keeps the tail.
    if (static_cast<Int64>(data->Data.size()) < FPosition + count)
        data->Data.resize(static_cast<size_t>(FPosition + count));
    std::memcpy(data->Data.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition += count;
    FModified = true;
    return count;
}

Int64 TMemBlobStream::Seek(Int64 offset, TSeekOrigin origin) {
    const Int64 base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : BlobSize();
    // beyond the largest position the stream stays at it (never wrapped round to a negative one)
    if (__builtin_add_overflow(base, offset, &FPosition)) FPosition = std::numeric_limits<Int64>::max();
    // A position before the start becomes 0, while one past the end stands: a read there gives
    // nothing and a write extends the blob.
    if (FPosition < 0) FPosition = 0;
    return FPosition;
}

// Only the buffer's reference is given up; the stored record keeps its blob until the post.
void TMemBlobStream::Truncate() {
    if (FOpened && FCached && FMode != bmRead) {
        FDataSet->SetBlobSlot(FBuffer, FField->Offset(), nullptr);
        FModified = true;
    }
}

// ---- sorting ----------------------------------------------------------------------------------------------

bool TRxMemoryData::IsSortableField(const String& fieldName) const {
    TField* f = FindField(fieldName);
    // Calculated and lookup fields have no slot in the record, and blobs fail the type test below.
    if (!f || f->FieldKind() != fkData) return false;
    return IsDataType(f->DataType());
}

bool TRxMemoryData::GetIsIndexField(const TField* field) const {
    return std::find(FIndexList.begin(), FIndexList.end(), field) != FIndexList.end();
}

void TRxMemoryData::DoBeforeSort(String& fieldNames, bool& caseInsensitive, bool& descending) {
    (void)fieldNames;
    (void)caseInsensitive;
    (void)descending;
}

void TRxMemoryData::DoBeforeLoad() {}

void TRxMemoryData::SortOnFields(const String& fieldNames, bool caseInsensitive, bool descending) {
    // A copy, because DoBeforeSort takes the names by reference and may change them. When no name
    // is left, FIndexList stays empty and the identifier alone decides, which gives the order of
    // creation.
    String names = fieldNames;
    // BeforeSort and the sort's reading of records run handlers that may free the dataset: the sort ends there
    const TSurvival alive(this);
    DoBeforeSort(names, caseInsensitive, descending);
    if (!alive) throw EAbort(SOperationAborted);
    FIndexList.clear();
    try {
        for (const String& name : SplitFieldNames(names)) {
            TField* f = FieldByName(name);
            if (!IsSortableField(f->FieldName()))
                DatabaseErrorFmt(u"Field '%s' is not sortable due to its FieldKind and DataType", {f->DisplayName()},
                                 this);
            FIndexList.push_back(f);
        }
        FCaseInsensitiveSort = caseInsensitive;
        FDescendingSort = descending;
        Sort();
    } catch (...) {
        if (alive) FIndexList.clear();
        throw;
    }
}

void TRxMemoryData::Sort() {
    if (!Active() || FRecords.empty()) return;
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    // The bookmark holds an identifier, so it finds the same record after the list is reordered.
    const TBookmark current = GetBookmark();
    ContentChanged();
    if (!SortByKeys()) QuickSort(0, RecordListCount() - 1);
    // The buffers are dropped and made again around the new offsets, then refilled from the
    // reordered list by the re-read. A failure to make them closes the dataset, which cannot work
    // without buffers.
    SetBufListSize(0);
    InitBufferPointers(false);
    try {
        SetBufListSize(BufferCount() + 1);
    } catch (...) {
        SetState(dsInactive);
        CloseCursor();
        throw;
    }
    // the re-read tells the sources, whose handlers may free the dataset
    try {
        Resync(0);
    } catch (...) {
        if (alive && BookmarkValid(current)) GotoBookmark(current);
        throw;
    }
    if (alive && BookmarkValid(current)) GotoBookmark(current);
}

// Splits around the middle record, held by address, so swapping does not disturb it. The left part
// is sorted by a nested call and the right one by the next round. The scans need no bounds test,
// as the pivot or a record already swapped stops them.
void TRxMemoryData::QuickSort(Integer l, Integer r) {
    // the keys' slots resolved once for the whole sort
    Integer i, j;
    do {
        i = l;
        j = r;
        TMemoryRecord* p = FRecords[static_cast<size_t>((l + r) / 2)];
        do {
            while (CompareRecords(FRecords[static_cast<size_t>(i)], p) < 0) ++i;
            while (CompareRecords(FRecords[static_cast<size_t>(j)], p) > 0) --j;
            if (i <= j) {
                std::swap(FRecords[static_cast<size_t>(i)], FRecords[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) QuickSort(l, j);
        l = i;
    } while (i < r);
}

// Returns false when numbers cannot repeat what CompareRecords decides, with the records not yet
// moved, so QuickSort can take over. The key rules here and in CompareFields must stay in step, or
// the order would depend on the path taken.
bool TRxMemoryData::SortByKeys() {
    // CompareRecords never finds two records equal (the identifier decides last): any sort by the same
    // keys gives the same order as QuickSort, and descending is that order reversed.
    const size_t n = FRecords.size();
    // Positions are 32-bit, and 0xFFFFFFFF has to stay free as the mark for a finished place.
    if (n < 2 || n > 0xFFFFFFFFu) return false;
    for (TField* f : FIndexList) {
        const Integer slot = SlotIndexOf(f);
        if (slot < 0 || fSlots[static_cast<size_t>(slot)].Offset < 0) return false; // left to CompareRecords
    }
    TSortScratch& scratch = tSortScratch;
    const size_t fieldCount = FIndexList.size();
    const size_t width = fieldCount + 1;
    // One column after another: with 3 records and 2 fields the identifiers start at 6.
    scratch.Keys.resize(n * width);
    UInt64* const keys = scratch.Keys.data();

    // Every record is visited once: the keys of all index fields, then the identifier, column by column.
    struct TColumn {
        TFieldType Type;
        size_t Offset;
        Integer Size;
        TSortTextSet Texts;
    };
    std::vector<TColumn> columns;
    for (TField* f : FIndexList)
        columns.push_back({f->DataType(), static_cast<size_t>(fSlots[static_cast<size_t>(SlotIndexOf(f))].Offset),
                           f->Size(), {}});
    for (size_t i = 0; i < n; ++i) {
        const Byte* const rec = FRecords[i]->Data();
        for (size_t c = 0; c < fieldCount; ++c) {
            TColumn& col = columns[c];
            const Byte* d = rec + col.Offset;
            UInt64& key = keys[c * n + i];
            // Zero is null and sorts before each value, as in CompareRecords.
            key = 0;
            if (!d[0]) continue;
            switch (col.Type) {
            case ftSmallint: key = SortKeyOf(ReadAt<int16_t>(d + 1)); break;
            case ftWord: key = SortKeyOf(ReadAt<uint16_t>(d + 1)); break;
            case ftBoolean: key = SortKeyOf(ReadAt<uint16_t>(d + 1) != 0); break;
            case ftInteger: case ftDate: case ftTime: case ftAutoInc: key = SortKeyOf(ReadAt<Integer>(d + 1)); break;
            case ftLargeint:
                // Flipping the sign bit puts negative numbers first: -1 becomes 0x7FFFFFFFFFFFFFFF
                // and 0 becomes 0x8000000000000000.
                key = static_cast<UInt64>(ReadAt<Int64>(d + 1)) ^ (UInt64(1) << 63);
                if (key == 0) return false; // the lowest value would meet null
                break;
            case ftFloat: case ftCurrency: case ftDateTime:
                if (!SortKeyOf(ReadAt<Double>(d + 1), key)) return false;
                break;
            case ftBCD:
                if (!SortKeyOf(BcdToDouble(ReadAt<TBcd>(d + 1)), key)) return false;
                break;
            case ftWideString: {
                // Reading ends at a zero character or at the slot's size, so a text without a
                // terminator does not run into the next field.
                const size_t maxChars = static_cast<size_t>(col.Size) + 1;
                size_t len = 0;
                while (len < maxChars && (d[1 + 2 * len] || d[2 + 2 * len])) ++len;
                key = col.Texts.Find(d + 1, 2 * len) + 1; // a rank once the texts are ranked
                break;
            }
            case ftString: case ftFixedChar: case ftGuid:
                key = col.Texts.Find(d + 1, std::strlen(reinterpret_cast<const char*>(d + 1))) + 1;
                break;
            default: key = 1; break; // values of other types compare equal; only null and not null differ
            }
        }
        keys[fieldCount * n + i] = SortKeyOf(FRecords[i]->ID());
    }
    // each distinct text ranked once by the collation
    for (size_t c = 0; c < fieldCount; ++c) {
        TColumn& col = columns[c];
        const bool wide = col.Type == ftWideString;
        if (!wide && col.Type != ftString && col.Type != ftFixedChar && col.Type != ftGuid) continue;
        std::vector<String> texts;
        texts.reserve(col.Texts.Count());
        for (size_t t = 0; t < col.Texts.Count(); ++t)
            texts.push_back(wide ? WideText(col.Texts.Bytes(t), col.Size + 1) : AnsiText(col.Texts.Bytes(t)));
        std::vector<UInt64> ranks;
        // A GUID is ranked ignoring case whatever the sort asks, as in CompareFields.
        if (!SortRankTexts(texts, col.Type == ftGuid || FCaseInsensitiveSort, ranks)) return false;
        // The provisional key t + 1 picks the rank of text t; nulls keep 0.
        for (UInt64* k = keys + c * n; k != keys + (c + 1) * n; ++k)
            if (*k) *k = ranks[static_cast<size_t>(*k - 1)];
    }

    // the columns, each shifted to start at 0, side by side in one number while they fit 64 bits
    std::vector<TSortEntry>& entries = scratch.Entries;
    entries.resize(n);
    int total = 0;
    for (size_t c = 0; c < width && total <= 64; ++c) {
        const UInt64* col = keys + c * n;
        const auto [lo, hi] = std::minmax_element(col, col + n);
        const UInt64 low = *lo;
        // Only the spread matters: values from 1000 to 1999 take 10 bits, and a column with a
        // single value takes none. Together with a 3-bit column that makes 13 bits in all.
        const int bits = SortBitWidth(*hi - low);
        total += bits;
        if (total > 64) break;
        // Earlier columns move up and so weigh more. A shift by 64 is undefined and is avoided; a
        // 64-bit column fits only after columns of no width, so nothing is lost.
        for (size_t i = 0; i < n; ++i)
            entries[i] = {(c == 0 || bits >= 64 ? 0 : entries[i].Key << bits) | (col[i] - low),
                          static_cast<uint32_t>(i)};
    }
    if (total <= 64) {
        scratch.Swap.resize(n);
        SortRadix(entries, scratch.Swap, total);
    } else {
        // too wide for one number: the columns compared one after another
        for (size_t i = 0; i < n; ++i) entries[i] = {0, static_cast<uint32_t>(i)};
        // The identifier column makes all rows different, so an unstable sort gives one order
        // only.
        std::sort(entries.begin(), entries.end(), [&](const TSortEntry& a, const TSortEntry& b) {
            for (size_t c = 0; c < width; ++c) {
                const UInt64 x = keys[c * n + a.Pos], y = keys[c * n + b.Pos];
                if (x != y) return x < y;
            }
            return false;
        });
    }
    // FRecords[k] := the record at entries[k].Pos (from the end when descending), cycle by cycle in place
    constexpr uint32_t kDone = 0xFFFFFFFFu;
    auto source = [&](size_t k) -> uint32_t& { return entries[FDescendingSort ? n - 1 - k : k].Pos; };
    for (size_t first = 0; first < n; ++first) {
        if (source(first) == kDone) continue;
        // One record is set aside and each gap is filled from the place its record comes from.
        // With positions 2, 0, 1 the records A, B, C become C, A, B in one cycle. Finished places
        // are marked, so the outer loop skips them.
        TMemoryRecord* const saved = FRecords[first];
        size_t k = first;
        while (true) {
            const uint32_t from = source(k);
            source(k) = kDone;
            if (from == first) {
                FRecords[k] = saved;
                break;
            }
            FRecords[k] = FRecords[from];
            k = from;
        }
    }
    return true;
}

// The first field that differs decides. Nulls come before values when ascending and after them
// when descending, and the identifier breaks ties, turned round with the direction as well.
Integer TRxMemoryData::CompareRecords(TMemoryRecord* rec1, TMemoryRecord* rec2) const {
    for (TField* f : FIndexList) {
        const Byte* d1 = FindFieldData(rec1->Data(), f);
        const Byte* d2 = FindFieldData(rec2->Data(), f);
        if (!d1 || !d2) continue;
        Integer result;
        if (d1[0] && d2[0])
            result = CompareFields(d1 + 1, d2 + 1, f->DataType(), f->Size(), FCaseInsensitiveSort);
        else
            result = d1[0] ? 1 : (d2[0] ? -1 : 0);
        if (FDescendingSort) result = -result;
        if (result != 0) return result;
    }
    const Integer result = Cmp(rec1->ID(), rec2->ID());
    return FDescendingSort ? -result : result;
}

Integer TRxMemoryData::CompareFields(const Byte* d1, const Byte* d2, TFieldType type, Integer size,
                                     bool caseInsensitive) {
    auto texts = [&](const String& a, const String& b) {
        // Cut to -1, 0 or 1, the collation's answer can be negated for a descending sort without
        // overflow.
        const Integer r = caseInsensitive ? QRLString::CompareTextWithStringSort(a, b, true)
                                          : QRLString::CompareStrWithStringSort(a, b, true);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    };
    switch (type) {
    case ftString:
    case ftFixedChar:
        return texts(AnsiText(d1), AnsiText(d2));
    case ftWideString:
        return texts(WideText(d1, size + 1), WideText(d2, size + 1));
    case ftGuid: {
        const Integer r = QRLString::CompareTextWithStringSort(AnsiText(d1), AnsiText(d2), true);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case ftSmallint: return Cmp(ReadAt<int16_t>(d1), ReadAt<int16_t>(d2));
    case ftWord: return Cmp(ReadAt<uint16_t>(d1), ReadAt<uint16_t>(d2));
    case ftInteger: case ftDate: case ftTime: case ftAutoInc: return Cmp(ReadAt<Integer>(d1), ReadAt<Integer>(d2));
    case ftLargeint: return Cmp(ReadAt<Int64>(d1), ReadAt<Int64>(d2));
    case ftFloat: case ftCurrency: case ftDateTime: return Cmp(ReadAt<Double>(d1), ReadAt<Double>(d2));
    // Compared as doubles, so digits beyond a double's precision do not count; the sort keys
    // convert the same way.
    case ftBCD: return Cmp(BcdToDouble(ReadAt<TBcd>(d1)), BcdToDouble(ReadAt<TBcd>(d2)));
    case ftBoolean: return Cmp(ReadAt<uint16_t>(d1) != 0, ReadAt<uint16_t>(d2) != 0);
    default: return 0;
    }
}
