// Taking over structure and records from other datasets, writing records into them, and Locate.
#include <algorithm>
#include <array>
#include <cstring>
#include <typeinfo>

#include "datasets/RxMemDS.h"
#include "controls/uQxWaitWin.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "runtime/iQRLMessageBox.h"
#include "runtime/iQRLStrings.h"
#include "system/iPerformance.h"

using namespace DBConsts;

namespace {

constexpr Integer kProgressStep = 500;
constexpr Cardinal kLongLoadMs = 10000;

Cardinal Ticks() { return TRxMemoryData::LoadTickCount ? TRxMemoryData::LoadTickCount() : CFxPerformance::GetTickCount(); }

// Keeps the supported definitions (searching child definitions of the others).
void KeepSupported(TFieldDefs* defs) {
    for (Integer i = defs->Count() - 1; i >= 0; --i) {
        TFieldDef* def = defs->Items(i);
        if (!TRxMemoryData::IsSupportedType(def->DataType())) {
            defs->Delete(i);
            continue;
        }
        if (def->HasChildDefs()) KeepSupported(def->ChildDefs());
    }
}

// One data field compared with a key as CompareLocateField compares it, reading the stored value straight from
// the record data: integers as numbers, wide texts through the collation's character classes.
struct TLocateKey {
    enum TKind : uint8_t { lkNone, lkInt16, lkWord, lkInt32, lkInt64, lkWide } Kind = lkNone;
    size_t Offset = 0;
    // integers
    bool KeyNull = false;
    Int64 KeyInt = 0;
    // wide texts: the key's character classes, the stored text's most characters, a partial key
    std::vector<int16_t> KeyClasses;
    std::vector<Char> KeyChars;  // the key, then zeros up to the stored text's most characters and a word more
    size_t PlainPrefix = 0;      // the key's leading plain characters
    bool Injective = false;      // every class has one character
    const TCollationClasses* Classes = nullptr;
    size_t MaxChars = 0;
    bool Partial = false;

    // The stored text against the key class by class (see TCollationClasses): 1, 0, or -1 for undecided.
    int MatchByClasses(const Byte* d) const {
        const size_t keyLen = KeyClasses.size();
        const size_t limit = Partial ? std::min(MaxChars, keyLen) : MaxChars;
        bool equal = true;
        size_t j = 0;
        if (d[0]) {
            for (; j < limit; ++j) {
                Char c;
                std::memcpy(&c, d + 1 + 2 * j, 2);
                if (c == 0) break;
                const int16_t k = c < 128 ? Classes->Class[c] : -1;
                if (k < 0) return -1;
                if (equal && (j >= keyLen || k != KeyClasses[j])) {
                    if (Classes->Plain[c] && (j < keyLen ? j < PlainPrefix : PlainPrefix == keyLen)) return 0;
                    equal = false;
                }
            }
        }
        // the stored text (cut to the key's length for a partial key) is made of classified characters
        return equal && j == keyLen ? 1 : 0;
    }

    // A number per stored value such that a record whose number differs from KeyHash() does not match
    // (Match answers 0); kUndecided where Match could leave it to the full comparison. Exact keys only.
    static constexpr UInt64 kUndecided = ~UInt64(0);
    // The stored integer of a value slot that is not null.
    Int64 StoredInt(const Byte* d) const {
        switch (Kind) {
        case lkInt16: {
            int16_t x;
            std::memcpy(&x, d + 1, 2);
            return x;
        }
        case lkWord: {
            uint16_t x;
            std::memcpy(&x, d + 1, 2);
            return x;
        }
        case lkInt32: {
            int32_t x;
            std::memcpy(&x, d + 1, 4);
            return x;
        }
        default: {
            Int64 x;
            std::memcpy(&x, d + 1, 8);
            return x;
        }
        }
    }
    static UInt64 Mix(UInt64 h, UInt64 v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h;
    }
    static UInt64 Final(UInt64 h) { return h == kUndecided ? h - 1 : h; }
    bool Hashable() const {
        if (Kind == lkWide) return !Partial && KeyClasses.size() < MaxChars;
        return Kind != lkNone;
    }
    UInt64 KeyHash() const {
        if (Kind != lkWide) return Final(KeyNull ? 0x6E756C6Cull : Mix(1, static_cast<UInt64>(KeyInt)));
        UInt64 h = 2;
        for (int16_t k : KeyClasses) h = Mix(h, static_cast<UInt64>(k) + 1);
        return Final(Mix(h, KeyClasses.size()));
    }
    UInt64 StoredHash(const Byte* data) const {
        const Byte* d = data + Offset;
        if (Kind != lkWide) {
            if (!d[0]) return Final(0x6E756C6Cull);
            const Int64 v = StoredInt(d);
            return Final(Mix(1, static_cast<UInt64>(v)));
        }
        // the classes as MatchByClasses reads them; a null text reads as an empty one
        UInt64 h = 2;
        size_t j = 0;
        if (d[0]) {
            for (; j < MaxChars; ++j) {
                Char c;
                std::memcpy(&c, d + 1 + 2 * j, 2);
                if (c == 0) break;
                const int16_t k = c < 128 ? Classes->Class[c] : -1;
                if (k < 0) return kUndecided;
                h = Mix(h, static_cast<UInt64>(k) + 1);
            }
        }
        return Final(Mix(h, j));
    }

    // 1 match, 0 no match, -1 undecided (the full comparison decides)
    int Match(const Byte* data) const {
        const Byte* d = data + Offset;
        switch (Kind) {
        case lkInt16:
        case lkWord:
        case lkInt32:
        case lkInt64: {
            if (!d[0]) return KeyNull ? 1 : 0;
            if (KeyNull) return 0;
            const Int64 v = StoredInt(d);
            return v == KeyInt ? 1 : 0;
        }
        case lkWide: {
            // a null text reads as an empty one
            if (Injective && d[0]) {
                // equal classes are equal characters: the first differing character found 4 at a time
                const size_t chars = std::min(Partial ? KeyClasses.size() : KeyClasses.size() + 1, MaxChars);
                for (size_t off = 0; off < 2 * chars; off += 8) {
                    const size_t n = std::min<size_t>(8, 2 * chars - off);
                    UInt64 a = 0, b = 0;
                    std::memcpy(&a, d + 1 + off, n);
                    std::memcpy(&b, KeyChars.data() + off / 2, n);
                    if (a == b) continue;
                    const size_t j = (off + static_cast<size_t>(__builtin_ctzll(a ^ b)) / 8) / 2;
                    Char c;
                    std::memcpy(&c, d + 1 + 2 * j, 2);
                    if (c == 0) return 0; // the stored text ends inside the key
                    if (c < 128 && Classes->Class[c] >= 0 && Classes->Plain[c] &&
                        (j < KeyClasses.size() ? j < PlainPrefix : PlainPrefix == KeyClasses.size()))
                        return 0;
                    return MatchByClasses(d);
                }
                // all compared characters equal: the key (and its end unless partial) or as many as the field holds
                return KeyClasses.size() <= MaxChars ? 1 : 0;
            }
            return MatchByClasses(d);
        }
        default: return -1;
        }
    }
};

// The typed comparison for a field and a key, or lkNone where only the field's value can decide.
TLocateKey LocateKeyOf(TField* field, size_t offset, const Variant& value, TLocateOptions options) {
    TLocateKey key;
    key.Offset = offset;
    const std::type_info& cls = typeid(*field);
    const TFieldType type = field->DataType();
    if (cls == typeid(TIntegerField) || cls == typeid(TSmallintField) || cls == typeid(TWordField) ||
        cls == typeid(TAutoIncField) || cls == typeid(TLargeintField)) {
        // the field's value is an integer variant (or Null): equal to an integer key exactly when the numbers are
        switch (value.VType()) {
        case varNull: key.KeyNull = true; break;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64:
            key.KeyInt = value.AsInt64();
            break;
        default: return key;
        }
        switch (type) {
        case ftSmallint: key.Kind = TLocateKey::lkInt16; break;
        case ftWord: key.Kind = TLocateKey::lkWord; break;
        case ftInteger: case ftAutoInc: key.Kind = TLocateKey::lkInt32; break;
        case ftLargeint: key.Kind = TLocateKey::lkInt64; break;
        default: break;
        }
        return key;
    }
    if (cls == typeid(TWideStringField) && type == ftWideString &&
        !static_cast<TWideStringField*>(field)->FixedChar()) {
        const String text = VarToStr(value);
        const TCollationClasses& classes = CollationClasses((options & loCaseInsensitive) != 0, true);
        if (!classes.Valid) return key;
        for (Char c : text) {
            const int16_t k = c < 128 ? classes.Class[c] : -1;
            if (k < 0) return key;
            key.KeyClasses.push_back(k);
        }
        key.Classes = &classes;
        key.MaxChars = static_cast<size_t>(field->Size()) + 1;
        key.Partial = (options & loPartialKey) != 0;
        key.KeyChars.assign(text.begin(), text.end());
        key.KeyChars.resize(std::max(text.size(), key.MaxChars) + 4, 0);
        while (key.PlainPrefix < text.size() && classes.Plain[text[key.PlainPrefix]]) ++key.PlainPrefix;
        std::array<int, 128> members{};
        for (size_t c = 0; c < 128; ++c)
            if (classes.Class[c] >= 0) ++members[static_cast<size_t>(classes.Class[c])];
        key.Injective = std::all_of(members.begin(), members.end(), [](int m) { return m <= 1; });
        key.Kind = TLocateKey::lkWide;
    }
    return key;
}

} // namespace

// ---- record routines --------------------------------------------------------------------------------------

void AssignRecord(TDataSet* source, TDataSet* dest, bool byName) {
    const TDataSetState s = dest->State();
    if (s != dsEdit && s != dsInsert && s != dsSetKey) DatabaseError(SNotEditing, dest);
    // a field's validation or change handler may free either dataset: the copy ends there
    const TSurvival sourceAlive(source), destAlive(dest);
    if (byName) {
        const std::vector<TField*> fields(source->Fields()->begin(), source->Fields()->end());
        for (TField* f : fields) {
            if (!sourceAlive || !destAlive) return;
            TField* d = dest->FindField(f->FieldName());
            if (d) d->SetValue(f->Value());
        }
    } else {
        const Integer n = std::min(source->FieldDefs()->Count(), dest->FieldDefs()->Count());
        for (Integer i = 0; i < n && sourceAlive && destAlive; ++i) {
            TField* sf = source->FindField(source->FieldDefs()->Items(i)->Name());
            TField* df = dest->FindField(dest->FieldDefs()->Items(i)->Name());
            if (sf && df) df->SetValue(sf->Value());
        }
    }
}

void GetLocateFieldList(TDataSet* dataSet, std::vector<TField*>& list, const String& fieldNames) {
    for (const String& name : RxSplitFieldNames(fieldNames)) list.push_back(dataSet->FieldByName(name));
}

bool CompareLocateField(TLocateOptions options, TField* field, const Variant& value) {
    auto cut = [&](String s) {
        if (options & loPartialKey) {
            const size_t n = VarToStr(value).size();
            if (s.size() > n) s.resize(n);
        }
        return s;
    };
    switch (field->DataType()) {
    case ftString: {
        const String s = cut(field->AsString());
        return (options & loCaseInsensitive) ? AnsiCompareText(s, VarToStr(value)) == 0
                                             : AnsiCompareStr(s, VarToStr(value)) == 0;
    }
    case ftWideString: {
        const String s = cut(field->AsWideString());
        return (options & loCaseInsensitive) ? QRLString::CompareTextWithStringSort(s, VarToStr(value), true) == 0
                                             : QRLString::CompareStrWithStringSort(s, VarToStr(value), true) == 0;
    }
    default:
        try {
            return field->Value() == value;
        } catch (const Exception&) {
            // a value of another kind is no match
            return false;
        }
    }
}

bool CompareLocateRecord(TDataSet* dataSet, const std::vector<TField*>& fields, const Variant& keyValues,
                         TLocateOptions options) {
    (void)dataSet;
    if (fields.size() == 1 && !VarIsArray(keyValues)) return CompareLocateField(options, fields[0], keyValues);
    if (!VarIsArray(keyValues)) return false;
    const Integer low = VarArrayLowBound(keyValues, 1);
    const Integer high = VarArrayHighBound(keyValues, 1);
    if (high - low + 1 < static_cast<Integer>(fields.size())) return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (!CompareLocateField(options, fields[i], VarArrayGet(keyValues, {low + static_cast<Integer>(i)})))
            return false;
    return true;
}

bool DataSetLocateThrough(TDataSet* dataSet, const String& keyFields, const Variant& keyValues,
                          TLocateOptions options) {
    // the scroll handlers the walk runs may free the dataset: the walk ends there, found nothing
    const TSurvival alive(dataSet);
    dataSet->CheckBrowseMode();
    if (!alive || (dataSet->Bof() && dataSet->Eof())) return false;
    std::vector<TField*> fields;
    GetLocateFieldList(dataSet, fields, keyFields);
    if (CompareLocateRecord(dataSet, fields, keyValues, options)) return true;
    bool found = false;
    dataSet->DisableControls();
    try {
        const TBookmark start = dataSet->GetBookmark();
        dataSet->First();
        while (alive && !dataSet->Eof()) {
            if (CompareLocateRecord(dataSet, fields, keyValues, options)) {
                found = true;
                break;
            }
            dataSet->Next();
        }
        if (!alive) return false;
        if (!found && dataSet->BookmarkValid(start)) dataSet->GotoBookmark(start);
    } catch (...) {
        if (alive) dataSet->EnableControls();
        throw;
    }
    if (!alive) return false;
    dataSet->EnableControls();
    return found;
}

// ---- TRxMemoryData ----------------------------------------------------------------------------------------

void TRxMemoryData::CopyStructure(TDataSet* source) {
    CheckInactive();
    Fields()->Clear();
    if (!source) return;
    source->FieldDefs()->Update();
    FieldDefs()->Assign(source->FieldDefs());
    KeepSupported(FieldDefs());
    for (Integer i = 0; i < FieldDefs()->Count(); ++i) {
        TFieldDef* def = FieldDefs()->Items(i);
        if (def->DataType() != ftUnknown) def->CreateField(this);
    }
}

bool TRxMemoryData::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
    const TSurvival alive(this);
    DoBeforeScroll();
    if (!alive) return false;
    // Scroll handlers see every record the walk passes through: they get the walk itself. Without them the
    // stored records are searched in place, with the same answer and the same record found.
    const bool found = BeforeScroll || AfterScroll ? DataSetLocateThrough(this, keyFields, keyValues, options)
                                                   : LocateStored(keyFields, keyValues, options);
    // the walk's handlers and the sources' may free the dataset
    if (found && alive) {
        DataEvent(deDataSetChange, 0);
        if (alive) DoAfterScroll();
    }
    return found;
}

bool TRxMemoryData::LocateStored(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
    // the post of a pending edit may free the dataset
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive || (Bof() && Eof())) return false;
    std::vector<TField*> fields;
    GetLocateFieldList(this, fields, keyFields);
    if (CompareLocateRecord(this, fields, keyValues, options)) return true;
    // Walk the stored records through the filter's temporary buffer: the cursor moves only onto a found record.
    // Data fields kept in the record data are read straight from the stored records.
    bool peek = true;
    for (TField* f : fields)
        if (f->FieldKind() != fkData || !FindFieldData(GetMemoryRecord(0)->Data(), f)) peek = false;
    TLocateKey typed;
    if (peek && fields.size() == 1 && !VarIsArray(keyValues)) {
        const Byte* slot = FindFieldData(GetMemoryRecord(0)->Data(), fields[0]);
        typed = LocateKeyOf(fields[0], static_cast<size_t>(slot - GetMemoryRecord(0)->Data()), keyValues, options);
    }
    const bool filtered = Filtered();
    // Hashes of the key field for repeated locates; a filtered walk asks the filter of every record it passes,
    // so it reads them all.
    std::shared_ptr<const std::vector<UInt64>> hashList;
    UInt64 want = 0;
    if (!filtered && typed.Kind != TLocateKey::lkNone && typed.Hashable()) {
        hashList = LocateHashes(typed.Offset, typed.Kind, typed.Classes, typed.MaxChars,
                                [](const void* key, const Byte* data) {
                                    return static_cast<const TLocateKey*>(key)->StoredHash(data);
                                },
                                &typed);
        want = typed.KeyHash();
    }
    const UInt64* hashes = hashList ? hashList->data() : nullptr;
    const Integer hashCount = hashList ? static_cast<Integer>(hashList->size()) : 0;
    Integer found = -1;
    const Integer saved = FRecordPos;
    const TDataSetState state = SetTempState(dsFilter);
    auto restore = [&] {
        fPeekData = nullptr;
        FRecordPos = saved;
        RestoreState(state);
    };
    try {
        for (Integer i = 0; i < RecordListCount() && found < 0; ++i) {
            if (i < hashCount && hashes[i] != want && hashes[i] != TLocateKey::kUndecided) continue;
            FRecordPos = i;
            fPeekData = nullptr;
            if (filtered && !RecordFilter()) continue;
            if (typed.Kind != TLocateKey::lkNone) {
                const int m = typed.Match(GetMemoryRecord(i)->Data());
                if (m == 0) continue;
                if (m == 1) {
                    found = i;
                    break;
                }
            }
            if (peek)
                fPeekData = GetMemoryRecord(i)->Data();
            else
                RecordToBuffer(GetMemoryRecord(i), TempBuffer());
            if (CompareLocateRecord(this, fields, keyValues, options)) found = i;
        }
    } catch (...) {
        // a filter or a calculation that frees the dataset raises the silent abort: nothing is left to put back
        if (alive) restore();
        throw;
    }
    restore();
    // The controls learn what they learn after the walk: one change when they are enabled again, the found
    // record (or the one where the search began) centred. The re-read asks the filter and the calculation
    // again, and they may free the dataset there too.
    DisableControls();
    try {
        if (found >= 0) FRecordPos = found;
        Resync(rmExact | rmCenter);
    } catch (...) {
        if (alive) EnableControls();
        throw;
    }
    if (alive) EnableControls();
    return found >= 0;
}

std::shared_ptr<const std::vector<UInt64>> TRxMemoryData::LocateHashes(size_t offset, int kind, const void* classes,
                                                                       size_t maxChars,
                                                                       UInt64 (*hashOf)(const void*, const Byte*),
                                                                       const void* key) {
    auto same = [&](const TLocateHashes& h) {
        return h.Offset == offset && h.Kind == kind && h.Classes == classes && h.MaxChars == maxChars;
    };
    for (const TLocateHashes& h : fLocateHashes)
        if (same(h) && h.Version == fContentVersion && h.Hash && h.Hash->size() == FRecords.size()) return h.Hash;
    // a key shape located once walks the records as it is; the second time (nothing changed between) makes
    // its hashes, so a single locate never pays for them
    const bool again = same(fLastLocate) && fLastLocate.Version == fContentVersion;
    fLastLocate = TLocateHashes{fContentVersion, offset, kind, classes, maxChars, nullptr};
    if (!again) return nullptr;
    auto list = std::make_shared<std::vector<UInt64>>(FRecords.size());
    for (size_t i = 0; i < FRecords.size(); ++i) (*list)[i] = hashOf(key, FRecords[i]->Data());
    // a few key shapes at most; the oldest goes first
    std::erase_if(fLocateHashes, [&](const TLocateHashes& h) { return same(h) || h.Version != fContentVersion; });
    if (fLocateHashes.size() >= 4) fLocateHashes.erase(fLocateHashes.begin());
    fLocateHashes.push_back(TLocateHashes{fContentVersion, offset, kind, classes, maxChars, list});
    return list;
}

Integer TRxMemoryData::LoadFromDataSet(TDataSet* source, Integer recordCount, TLoadMode mode, bool showWaitWin,
                                       bool showInteruptDlg) {
    if (source == this || !source) return 0;
    // the handlers of either dataset (an open, a post, a scroll, a field's change) may free one of them or the
    // form that holds both: the load ends there, and what is left is given back as it was
    const TSurvival alive(this), sourceAlive(source);
    const auto gone = [&] { return !alive || !sourceAlive; };
    const bool sourceActive = source->Active();
    Integer count = 0;
    bool waitWin = false;
    source->DisableControls();
    DisableControls();
    const auto load = [&] {
        SetFiltered(false);
        if (gone()) return;
        source->Open();
        if (gone()) return;
        source->CheckBrowseMode();
        if (gone()) return;
        source->UpdateCursorPos();
        if (mode == lmCopy) {
            Close();
            if (gone()) return;
            CopyStructure(source);
        }
        FIndexList.clear();
        if (!Active()) Open();
        if (gone()) return;
        CheckBrowseMode();
        if (gone()) return;
        Integer limit = 0x7FFFFFFF;
        if (recordCount <= 0)
            source->First();
        else
            limit = recordCount;
        if (gone()) return;
        DoBeforeLoad();
        if (gone()) return;
        Cardinal start = 0;
        if (showWaitWin) {
            StartWaitWin(u"Nahrávam", u"Nahrávajú sa dáta", 0);
            waitWin = true;
            start = Ticks();
        }
        bool goOn = false;
        while (!gone() && !source->Eof()) {
            Append();
            if (gone()) return;
            AssignRecord(source, this, true);
            if (gone()) return;
            Post();
            if (!alive) return;
            ++count;
            if (showWaitWin && count % kProgressStep == 0) {
                if (showInteruptDlg && !goOn && Ticks() - start > kLongLoadMs) {
                    const Integer answer = DialogServices().Show(
                        u"Potvrdenie", Format(u"Nahrávanie prebieha dlhšie ako %d sekúnd, chcete pokračovať?", {10}),
                        QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 2, 0, false, nullptr, 0);
                    if (answer != mrYes) {
                        DialogServices().Show(u"Potvrdenie", u"Z dôvodu prerušenia nebude zobrazený obsah úplný",
                                              QRLMessageBox::mdInformation, QRLMessageBox::mdbOk, 1, 0, false,
                                              nullptr, 0);
                        throw EAbort(SOperationAborted);
                    }
                    goOn = true;
                }
                SetWaitWinText(Format(u"Nahraných %d záznamov", {count / kProgressStep * kProgressStep}));
            }
            if (count >= limit) break;
            if (sourceAlive) source->Next();
        }
    };
    // a record begun and not stored is dropped; each step may free its dataset before the next
    const auto end = [&] {
        if (alive && (State() == dsInsert || State() == dsEdit)) Cancel();
        if (alive && Active()) First();
        if (alive) EnableControls();
        if (waitWin) StopWaitWin(100);
        if (sourceAlive && !sourceActive) source->Close();
        if (sourceAlive) source->EnableControls();
    };
    try {
        load();
    } catch (...) {
        try {
            end();
        } catch (...) {
            // the error that stopped the load is the one to report
        }
        throw;
    }
    end();
    return count;
}

Integer TRxMemoryData::SaveToDataSet(TDataSet* dest, Integer recordCount) {
    if (dest == this || !dest) return 0;
    // as in a load: the handlers of either dataset may free one of them, and the save ends there
    const TSurvival alive(this), destAlive(dest);
    const auto gone = [&] { return !alive || !destAlive; };
    CheckBrowseMode();
    if (gone()) return 0;
    UpdateCursorPos();
    dest->DisableControls();
    DisableControls();
    Integer count = 0;
    const auto save = [&] {
        if (dest->Active())
            dest->CheckBrowseMode();
        else
            dest->Open();
        if (gone()) return;
        Integer limit = 0x7FFFFFFF;
        if (recordCount <= 0)
            First();
        else
            limit = recordCount;
        while (!gone() && !Eof()) {
            dest->Append();
            if (gone()) return;
            AssignRecord(this, dest, true);
            if (gone()) return;
            dest->Post();
            if (!destAlive) return;
            ++count;
            if (count >= limit) break;
            if (alive) Next();
        }
    };
    const auto end = [&] {
        if (destAlive && (dest->State() == dsInsert || dest->State() == dsEdit)) dest->Cancel();
        if (destAlive) dest->First();
        if (destAlive) dest->EnableControls();
        if (alive) EnableControls();
    };
    try {
        save();
    } catch (...) {
        try {
            end();
        } catch (...) {
        }
        throw;
    }
    end();
    return count;
}
