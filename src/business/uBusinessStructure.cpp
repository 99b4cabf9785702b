/*
 * Keeps a class's field and key records in the order they were added, with hash maps from code or
 * upper-cased name to list position. Registering copies the caller's record, checks it, completes
 * it if it is a field, and then indexes the copy. The descriptor lists hold bare pointers, and the
 * shared_ptr lists beside them keep those records alive, so both must change together. Removing an
 * entry shifts the positions behind it, so the maps are then rebuilt. The clone services add
 * records from other structures and end the rule that field codes are unique.
 */
#include "business/uBusinessStructure.h"

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iFormatSettings.h"
#include "runtime/uCoreFunc.h"
#include "system/uError.h"

namespace {

[[noreturn]] void RaiseListIndex(Integer AIndex) {
    throw EListError(Format(u"List index out of bounds (%d)", {AIndex}));
}

// Both storing and searching go through this key, so names differ only by more than case: "Name"
// and "NAME" are the same entry, and the second one counts as a duplicate.
String NameKey(const String& AName) { return CFxString::Upper(AName); }

} // namespace

// The format settings are taken once, here; PrepareField later derives date widths and display
// formats from this copy.
TQxStructure::TQxStructure() : fSettings(QRLFormatSettings::New()) {}

TQxStructure::~TQxStructure() = default;

bool TQxStructure::GetInterface(const TGUID& iid, void** obj) {
    // Answered through the fields side, the same path AsStructure takes, so both give the same
    // pointer.
    if (iid == IQxStructure::IID) {
        *obj = static_cast<IQxStructure*>(static_cast<IQxFieldsStructure*>(this));
        return true;
    }
    return QxFindInterface<IQxBOFieldsStructure, IQxKeysStructureCloneServices, IQxFieldsStructureCloneServices,
                           IQxKeysStructure, IQxFieldsStructure, IQxStructureDefinition>(this, iid, obj) ||
           TQxInterfacedObject::GetInterface(iid, obj);
}

// Only codes that IsBaseFieldCode accepts are restricted. A name shorter than two characters
// passes, as substr then returns what there is. PrepareField calls this virtually, which lets
// TQxNewStructure switch the check off.
void TQxStructure::CheckFieldName(const TQxBusinessFieldDescRecord& ADesc) {
    if (!IsBaseFieldCode(ADesc.Code)) return;
    const String prefix = ADesc.Name.substr(0, 2);
    if (prefix == u"U_" || prefix == u"S_" || prefix == u"Y_" || prefix == u"X_")
        throw QxError(1544,
                      u"Názov fixnej položky nesmie začínať užívateľským prefixom. Chyba nastala pri položke %s.",
                      esFatal, {u"Name=" + ADesc.Name});
}

// Throws before anything is changed. TryRegisterKey makes the same test itself, because there a
// taken name is an answer and not an error.
void TQxStructure::CheckNewKey(const TQxBusinessKeyDescRecord& ADesc) {
    if (fKeyNames.count(NameKey(ADesc.fName)))
        throw QxHiddenError(1525, u"Duplicitný kľúč %s", esFatal, {u"Name=" + ADesc.fName});
}

// A key flagged kfNoSQLFragment must have Map 0 and an empty fSQL, and it returns before the name
// check, so its name is not held to the SQL rules. Other keys need a name that ValidateNameForSQL
// accepts.
void TQxStructure::CheckKey(const TQxBusinessKeyDescRecord& ADesc) {
    if (ADesc.HasFlag(kfNoSQLFragment)) {
        if (ADesc.Map != 0 || !ADesc.fSQL.empty())
            throw EQxInvalidKeyStructure(
                Format(u"Kľúč %s je invalidný. Pokiaľ neobsahuje flag kfNoSQLFragment, musí byť SQL a Map položky obe "
                       u"vyplnené, v opačnom prípade musia byť obe prázdne.",
                       {ADesc.fName}));
        return;
    }
    if (!CFxStructure::ValidateNameForSQL(ADesc.fName))
        throw EQxInvalidKeyName(
            Format(u"Kľúč %s nemá platný názov. Názov musí začínať písmenom alebo podtržítkom a môže obsahovať "
                   u"alfanumerické znaky bez diakritiky a podtržítko.",
                   {ADesc.fName}));
}

// Checks a record and fills in its defaults in place. Callers pass their own copy and index it
// only afterwards, so a throw here leaves the caller's record and the lists and maps as they were.
void TQxStructure::PrepareField(TQxBusinessFieldDescRecord& ADesc) {
    CheckFieldName(ADesc);
    // Codes are compared only while they are still unique; names must differ in every case, since
    // the name map holds one position per name.
    if (fHasUniqueCodes && fFieldCodes.count(ADesc.Code))
        throw QxError(1526, u"Duplicitný kód položky %s", esFatal, {u"Code=" + IntToStr(ADesc.Code)});
    if (fFieldNames.count(NameKey(ADesc.Name)))
        throw QxError(1545, u"Duplicitný názov položky %s", esFatal, {u"Name=" + ADesc.Name});
    // Only a string may keep the size -1. An integer field given -1 ends with 1; a date field
    // passes through 1 and gets its final size below.
    if (ADesc.DataType != dtString && ADesc.Size == -1) ADesc.Size = 1;
    // A link is stored as a string of 10 characters whatever type the caller gave. This has to
    // come before the steps below, which choose by DataType: a link thereby gets left alignment
    // and the string pattern, unless the caller set his own.
    if (ADesc.HasKind(fkObjectLink) || ADesc.HasKind(fkObjectCollection)) {
        if (ADesc.CLSID.IsEmpty())
            throw QxError(1532, u"Pre položku typu odkaz chýba identifikácia triedy %s", esFatal,
                          {u"Code=" + IntToStr(ADesc.Code)});
        ADesc.DataType = dtString;
        ADesc.Size = 10;
        ADesc.DisplayWidth = 10;
    } else {
        // A class identifier on a field that is no link is dropped, so a filled CLSID marks link
        // fields only.
        ADesc.CLSID = TGUID();
        switch (ADesc.DataType) {
        case dtBoolean: ADesc.Size = ADesc.DisplayWidth = 1; break;
        case dtDate:
        case dtTime:
        // The width is the number of characters in the short date pattern: dd.mm.yyyy gives 10.
        case dtDateTime: ADesc.Size = ADesc.DisplayWidth = static_cast<Integer>(fSettings.ShortDateFormat.size()); break;
        case dtBlob:
        case dtMemo: ADesc.Size = ADesc.DisplayWidth = 0; break;
        default: break;
        }
    }
    if (ADesc.fDisplayFormat == DefaultDisplayFormat) ADesc.InitDefaultDisplayFormat(fSettings);
    // An alignment the caller chose is kept; only faDefault is resolved, numbers to the right and
    // the rest to the left.
    if (ADesc.Alignment == faDefault) {
        switch (ADesc.DataType) {
        case dtSmallint:
        case dtInteger:
        case dtWord:
        case dtFloat:
        case dtCurrency:
        case dtBCD: ADesc.Alignment = faRightJustify; break;
        default: ADesc.Alignment = faLeftJustify; break;
        }
    }
    // Likewise only an empty pattern is filled in. Read as a regular expression, the fallback
    // [\w\W] matches any character, line breaks included, which suits memo text.
    if (ADesc.ValidChars.empty()) {
        switch (ADesc.DataType) {
        case dtString:
        case dtBoolean: ADesc.ValidChars = u"."; break;
        case dtSmallint:
        case dtWord: ADesc.ValidChars = u"[0-9]"; break;
        case dtInteger: ADesc.ValidChars = u"[0-9+-]"; break;
        case dtFloat:
        case dtCurrency:
        case dtBCD: ADesc.ValidChars = u"[0-9+-.,]"; break;
        case dtDate:
        case dtTime:
        case dtDateTime: ADesc.ValidChars = u"[0-9/.]"; break;
        default: ADesc.ValidChars = u"[\\w\\W]"; break;
        }
    }
}

// Appends the record and maps it to its position, the list size before the push. It neither checks
// nor holds the record: the caller must have checked it and must put its shared_ptr into the owned
// or kept list, or the bare pointer would dangle.
Integer TQxStructure::IndexField(PQxBusinessFieldDescRecord ADesc) {
    const Integer index = static_cast<Integer>(fFieldDescriptors.size());
    fFieldDescriptors.push_back(ADesc);
    if (fHasUniqueCodes) fFieldCodes.emplace(ADesc->Code, index);
    fFieldNames.emplace(NameKey(ADesc->Name), index);
    if (ADesc->HasKind(fkHistory)) fHasHistoryField = true;
    if (IsExtraFieldCode(ADesc->Code)) ++fExtraFieldCount;
    return index;
}

// Callers test the name first. emplace does not replace an existing entry, so a duplicate would
// stand in the list yet never be found by name.
Integer TQxStructure::IndexKey(PQxBusinessKeyDescRecord ADesc) {
    const Integer index = static_cast<Integer>(fKeyDescriptors.size());
    fKeyDescriptors.push_back(ADesc);
    fKeyNames.emplace(NameKey(ADesc->fName), index);
    return index;
}

// Needed after a removal: with three fields, erasing position 1 moves the last from 2 to 1 while
// the maps still say 2. fExtraFieldCount is not recounted here; UnregisterField adjusts it.
void TQxStructure::RebuildFieldIndexes() {
    fFieldCodes.clear();
    fFieldNames.clear();
    // The history flag follows the fields that remain.
    fHasHistoryField = false;
    for (size_t i = 0; i < fFieldDescriptors.size(); ++i) {
        const auto* d = fFieldDescriptors[i];
        if (fHasUniqueCodes) fFieldCodes.emplace(d->Code, static_cast<Integer>(i));
        fFieldNames.emplace(NameKey(d->Name), static_cast<Integer>(i));
        if (d->HasKind(fkHistory)) fHasHistoryField = true;
    }
}

void TQxStructure::RebuildKeyIndexes() {
    fKeyNames.clear();
    for (size_t i = 0; i < fKeyDescriptors.size(); ++i)
        fKeyNames.emplace(NameKey(fKeyDescriptors[i]->fName), static_cast<Integer>(i));
}

// The caller keeps its own record. Moving the shared_ptr into the owned list does not move the
// record, so the pointer indexed just before stays valid.
void TQxStructure::RegisterField(const TQxBusinessFieldDescRecord* ADesc) {
    QX_ASSERT(ADesc != nullptr);
    auto copy = std::make_shared<TQxBusinessFieldDescRecord>(*ADesc);
    PrepareField(*copy);
    IndexField(copy.get());
    fOwnedFieldDescriptors.push_back(std::move(copy));
}

// Looks among the structure's own records first, then among those kept from a source. The record
// is destroyed here unless another structure still shares it, so the caller must not read it
// afterwards.
void TQxStructure::ReleaseFieldRecord(PQxBusinessFieldDescRecord ADesc) {
    for (auto* list : {&fOwnedFieldDescriptors, &fKeptFieldDescriptors})
        for (auto o = list->begin(); o != list->end(); ++o)
            if (o->get() == ADesc) {
                list->erase(o);
                return;
            }
}

// Once codes may repeat, a code no longer identifies one field and the call does nothing; an
// unknown code is ignored too.
void TQxStructure::UnregisterField(Integer ACode) {
    if (!fHasUniqueCodes) return;
    auto it = fFieldCodes.find(ACode);
    if (it == fFieldCodes.end()) return;
    PQxBusinessFieldDescRecord d = fFieldDescriptors[static_cast<size_t>(it->second)];
    fFieldDescriptors.erase(fFieldDescriptors.begin() + it->second);
    // The code is read before the release below, which may destroy the record.
    if (IsExtraFieldCode(d->Code)) --fExtraFieldCount;
    ReleaseFieldRecord(d);
    RebuildFieldIndexes();
}

void TQxStructure::RegisterKey(const TQxBusinessKeyDescRecord* ADesc) {
    QX_ASSERT(ADesc != nullptr);
    CheckNewKey(*ADesc);
    CheckKey(*ADesc);
    auto copy = std::make_shared<TQxBusinessKeyDescRecord>(*ADesc);
    IndexKey(copy.get());
    fOwnedKeyDescriptors.push_back(std::move(copy));
}

// A taken name gives false before CheckKey runs, but a new key that breaks the key rules still
// throws, as in RegisterKey.
bool TQxStructure::TryRegisterKey(const TQxBusinessKeyDescRecord* ADesc) {
    QX_ASSERT(ADesc != nullptr);
    if (fKeyNames.count(NameKey(ADesc->fName))) return false;
    CheckKey(*ADesc);
    auto copy = std::make_shared<TQxBusinessKeyDescRecord>(*ADesc);
    IndexKey(copy.get());
    fOwnedKeyDescriptors.push_back(std::move(copy));
    return true;
}

// An unknown name is ignored. The pointer is saved before the erase because the holder lists are
// searched by it, and the positions are rebuilt last.
void TQxStructure::UnregisterKey(const String& AKeyName) {
    auto it = fKeyNames.find(NameKey(AKeyName));
    if (it == fKeyNames.end()) return;
    PQxBusinessKeyDescRecord d = fKeyDescriptors[static_cast<size_t>(it->second)];
    fKeyDescriptors.erase(fKeyDescriptors.begin() + it->second);
    for (auto* list : {&fOwnedKeyDescriptors, &fKeptKeyDescriptors})
        for (auto o = list->begin(); o != list->end(); ++o)
            if (o->get() == d) {
                list->erase(o);
                break;
            }
    RebuildKeyIndexes();
}

// As in the other lookups, the output argument is left untouched when nothing is found, so the
// caller must test the result.
bool TQxStructure::FindCode(const String& AName, Integer& ACode) {
    auto it = fFieldNames.find(NameKey(AName));
    if (it == fFieldNames.end()) return false;
    ACode = fFieldDescriptors[static_cast<size_t>(it->second)]->Code;
    return true;
}

// Hands out the structure's own record, not a copy. It stays valid only while some structure holds
// it.
bool TQxStructure::FindDescByName(const String& AName, PQxBusinessFieldDescRecord& ADesc) {
    auto it = fFieldNames.find(NameKey(AName));
    if (it == fFieldNames.end()) return false;
    ADesc = fFieldDescriptors[static_cast<size_t>(it->second)];
    return true;
}

// Fields added through AddFieldDesc are not entered in fFieldCodes, so they are found by name but
// not by code; HasField follows the same map.
bool TQxStructure::FindDesc(Integer ACode, PQxBusinessFieldDescRecord& ADesc) {
    auto it = fFieldCodes.find(ACode);
    if (it == fFieldCodes.end()) return false;
    ADesc = fFieldDescriptors[static_cast<size_t>(it->second)];
    return true;
}

bool TQxStructure::HasField(Integer ACode) { return fFieldCodes.count(ACode) != 0; }

bool TQxStructure::FindDesc(const String& AName, PQxBusinessKeyDescRecord& ADesc) {
    auto it = fKeyNames.find(NameKey(AName));
    if (it == fKeyNames.end()) return false;
    ADesc = fKeyDescriptors[static_cast<size_t>(it->second)];
    return true;
}

// The position fits KeysGetDesc and holds until a key is removed or the structure is cleared.
bool TQxStructure::IndexOfName(const String& AName, Integer& AIndex) {
    auto it = fKeyNames.find(NameKey(AName));
    if (it == fKeyNames.end()) return false;
    AIndex = it->second;
    return true;
}

IPtr<IQxKeysStructure> TQxStructure::Clone() {
    // Key structures are not cloned.
    QX_ASSERT(false);
    return {};
}

PQxBusinessFieldDescRecord TQxStructure::FieldsGetDesc(Integer Indx) {
    // Without this test a bad index would be undefined behaviour in the vector; here it ends in
    // EListError.
    if (Indx < 0 || Indx >= FieldsGetCount()) RaiseListIndex(Indx);
    return fFieldDescriptors[static_cast<size_t>(Indx)];
}

PQxBusinessKeyDescRecord TQxStructure::KeysGetDesc(Integer Indx) {
    if (Indx < 0 || Indx >= KeysGetCount()) RaiseListIndex(Indx);
    return fKeyDescriptors[static_cast<size_t>(Indx)];
}

void TQxStructure::FieldsFillNames(TStrings* AList, bool AAdditive) {
    QX_ASSERT(AList != nullptr);
    if (!AAdditive) AList->Clear();
    for (const auto* d : fFieldDescriptors) AList->Add(d->Name);
}

void TQxStructure::KeysFillNames(TStrings* AList, bool AAdditive) {
    QX_ASSERT(AList != nullptr);
    if (!AAdditive) AList->Clear();
    for (const auto* d : fKeyDescriptors) AList->Add(d->fName);
}

// Copies the records by value, so the array stays usable after fields here are removed or cleared.
TQxBusinessFieldDescArray TQxStructure::CreateArray() {
    TQxBusinessFieldDescArray r;
    r.reserve(fFieldDescriptors.size());
    for (const auto* d : fFieldDescriptors) r.push_back(*d);
    return r;
}

// Both masks ask for all their bits. With IncludedKinds 6, a field of kind 7 passes and one of
// kind 2 does not; with ExcludedKinds 6, kind 7 is dropped and kind 2 stays. Codes from 100 to 200
// let 100 pass but not 200. With FromCode 100 and ToCode left at 0, no field passes.
bool TQxStructure::PassesFilter(const TQxBusinessFieldDescRecord& ADesc, const TQxStructureCloneRecord& AFilter) const {
    if (AFilter.IncludedKinds != 0 && (ADesc.Kind & AFilter.IncludedKinds) != AFilter.IncludedKinds) return false;
    if (AFilter.ExcludedKinds != 0 && (ADesc.Kind & AFilter.ExcludedKinds) == AFilter.ExcludedKinds) return false;
    if (AFilter.FldCodes.FromCode != 0 || AFilter.FldCodes.ToCode != 0)
        if (ADesc.Code < AFilter.FldCodes.FromCode || ADesc.Code >= AFilter.FldCodes.ToCode) return false;
    return true;
}

// The base class keeps no cache: each call gives a new, empty clone and an empty key. The clone
// receives this structure as its source and so keeps it alive.
TQxStructure* TQxStructure::CreateClone(const TQxStructureCloneRecord&, String& AKey, bool& ANew) {
    ANew = true;
    AKey.clear();
    return QxNew<TQxClonedStructure>(AsStructure());
}

// Clone calls this hook last, for a new clone and for one that CreateClone returned already
// filled, with the key set there.
void TQxStructure::AfterClone(TQxStructure*, const String&, const TQxStructureCloneRecord&, bool) {}

IPtr<IQxFieldsStructure> TQxStructure::Clone(const TQxStructureCloneRecord* AFilter) {
    QX_ASSERT(AFilter != nullptr);
    const TQxStructureCloneRecord filter = *AFilter;
    String key;
    bool isNew = false;
    TQxStructure* clone = CreateClone(filter, key, isNew);
    // The reference is taken before the filling, so a throw in between releases the clone.
    IPtr<IQxFieldsStructure> result(static_cast<IQxFieldsStructure*>(clone));
    if (isNew) {
        // The clone holds the records it refers to: one removed or cleared here later stays valid there.
        std::unordered_map<const TQxBusinessFieldDescRecord*, std::shared_ptr<TQxBusinessFieldDescRecord>> holders;
        // The kept list counts as well: a clone made from a clone finds its records there and not
        // in the owned list.
        for (auto* list : {&fOwnedFieldDescriptors, &fKeptFieldDescriptors})
            for (const auto& h : *list) holders.emplace(h.get(), h);
        for (auto* d : fFieldDescriptors)
            if (PassesFilter(*d, filter)) {
                // The record is shared, not copied, and was completed when it was first
                // registered, so PrepareField is not run again. Only the position is new in the
                // clone.
                clone->IndexField(d);
                auto h = holders.find(d);
                if (h != holders.end()) clone->fKeptFieldDescriptors.push_back(h->second);
            }
    }
    AfterClone(clone, key, filter, isNew);
    return result;
}

// Names must not clash, but codes may: AddFieldDesc gives up unique codes before it checks the
// field.
void TQxStructure::AddAllFields(const IPtr<IQxFieldsStructure>& ASource) {
    QX_ASSERT(ASource);
    const Integer n = ASource->GetCount();
    // a name taken refuses the whole source before any of it is added (this structure given itself among them)
    for (Integer i = 0; i < n; ++i)
        if (const auto* d = ASource->GetDesc(i); fFieldNames.count(NameKey(d->Name)))
            throw QxError(1545, u"Duplicitný názov položky %s", esFatal, {u"Name=" + d->Name});
    for (Integer i = 0; i < n; ++i) AddFieldDesc(ASource->GetDesc(i), String());
}

// An unknown name gives false and leaves this structure unchanged. With a new name, the same
// source field can be added more than once.
bool TQxStructure::AddField(const IPtr<IQxFieldsStructure>& ASource, const String& AName, const String& ANewName) {
    QX_ASSERT(ASource);
    PQxBusinessFieldDescRecord d = nullptr;
    if (!ASource->FindDescByName(AName, d)) return false;
    AddFieldDesc(d, ANewName);
    return true;
}

Integer TQxStructure::AddFieldDesc(const TQxBusinessFieldDescRecord* ADesc, const String& ANewName) {
    QX_ASSERT(ADesc != nullptr);
    // Must come before PrepareField, which would otherwise refuse a field whose code is already
    // here. Fields from different sources may well share a code.
    fHasUniqueCodes = false;
    fCloned = true;
    auto copy = std::make_shared<TQxBusinessFieldDescRecord>(*ADesc);
    if (!ANewName.empty()) copy->Name = ANewName;
    PrepareField(*copy);
    const Integer index = IndexField(copy.get());
    fOwnedFieldDescriptors.push_back(std::move(copy));
    return index;
}

// Fields are added one by one, so if one is refused, those before it remain.
void TQxStructure::AddFields(const TQxBusinessFieldDescArray& AFields) {
    for (const auto& f : AFields) AddFieldDesc(&f, String());
}

void TQxStructure::AddAllKeys(const IPtr<IQxKeysStructure>& ASource) {
    QX_ASSERT(ASource);
    // A source of this module shares its records, so that one it removes or clears stays valid here.
    std::unordered_map<const TQxBusinessKeyDescRecord*, std::shared_ptr<TQxBusinessKeyDescRecord>> holders;
    // If the source is another implementation of the interface, no holders are found; its records
    // are then referred to by bare pointer and must outlive this structure.
    if (auto* source = dynamic_cast<TQxStructure*>(ASource.get()))
        for (auto* list : {&source->fOwnedKeyDescriptors, &source->fKeptKeyDescriptors})
            for (const auto& h : *list) holders.emplace(h.get(), h);
    const Integer n = ASource->GetCount();
    // as AddKeyDesc, a key whose name is taken is refused; here before any of the source is added
    for (Integer i = 0; i < n; ++i) CheckNewKey(*ASource->GetDesc(i));
    for (Integer i = 0; i < n; ++i) {
        PQxBusinessKeyDescRecord d = ASource->GetDesc(i);
        IndexKey(d);
        auto h = holders.find(d);
        if (h != holders.end()) fKeptKeyDescriptors.push_back(h->second);
    }
}

bool TQxStructure::AddKey(const IPtr<IQxKeysStructure>& ASource, const String& AName) {
    QX_ASSERT(ASource);
    PQxBusinessKeyDescRecord d = nullptr;
    if (!ASource->FindDesc(AName, d)) return false;
    AddKeyDesc(d);
    return true;
}

// Takes its own copy, unlike AddAllKeys, so the record given need not outlive the call. The result
// is the key's position in the list.
Integer TQxStructure::AddKeyDesc(const TQxBusinessKeyDescRecord* ADesc) {
    QX_ASSERT(ADesc != nullptr);
    fHasUniqueCodes = false;
    fCloned = true;
    auto copy = std::make_shared<TQxBusinessKeyDescRecord>(*ADesc);
    CheckNewKey(*copy);
    const Integer index = IndexKey(copy.get());
    fOwnedKeyDescriptors.push_back(std::move(copy));
    return index;
}

// Returns to the state after construction, unique codes included, so fields can again be
// registered and found by code. Clones keep the records they share.
void TQxStructure::Clear() {
    fFieldDescriptors.clear();
    fOwnedFieldDescriptors.clear();
    fKeptFieldDescriptors.clear();
    fExtraFieldCount = 0;
    fFieldCodes.clear();
    fFieldNames.clear();
    fKeyDescriptors.clear();
    fOwnedKeyDescriptors.clear();
    fKeptKeyDescriptors.clear();
    fKeyNames.clear();
    fCloned = false;
    fHasUniqueCodes = true;
    fHasHistoryField = false;
}
