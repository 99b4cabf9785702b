/*
 * Builds and works on a tree of typed parameters: nodes are made from a class or a data type,
 * copied, streamed, compared, hashed, looked up by name and rendered as text. Creation by data
 * type goes through one shared table of classes, which registration must fill first. The base
 * accessors raise error 9, and value classes override them. Generic code moves values as raw bytes
 * through GetData and SetData, so Assign, ReadData and IsSameValue need no knowledge of the
 * concrete type. Assign and ReadData prepare the new members aside before the old ones are
 * replaced. Lookups by name ignore case, except the recursive find, which compares exactly.
 */
#include "persist/uParams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/rtl/StringList.h"
#include "runtime/iGenericsSpecializedCollectionsFactory.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uQRLStringList.h"
#include "system/uError.h"

namespace {

// The table is sized by the ordinal of dtInt64. A data type with a higher ordinal has no slot:
// registering it asserts, and looking it up gives nullptr.
constexpr size_t kDataTypeCount = static_cast<size_t>(dtInt64) + 1;

// The table is a local static, so it exists from the first call on, even when another unit
// registers a class during its own static initialisation. Slots start as nullptr, which means that
// no class is registered.
std::array<TQxParameterClass, kDataTypeCount>& DataTypeClasses() {
    static std::array<TQxParameterClass, kDataTypeCount> classes{};
    return classes;
}

bool SameNameInParams(const String& A, const String& B) { return QRLString::Same(A, B, false); }

} // namespace

// ---- class operations

TQxParameter* TQxParameter::CreateParam(TQxParameterClass AClass, const String& AName) {
    // Create returns a general object, and the static_cast below is only valid because the class
    // is checked here to descend from TQxParameter.
    QX_ASSERT(AClass != nullptr && AClass->InheritsFrom(TQxParameter::StaticClassInfo()));
    TQxParameter* p = static_cast<TQxParameter*>(AClass->Create());
    p->FName = AName;
    p->FKind = pkUnknown;
    return p;
}

void TQxParameter::RegisterDataTypeClass(TQxDataType ADataType, TQxParameterClass AClass) {
    QX_ASSERT(static_cast<size_t>(ADataType) < kDataTypeCount);
    DataTypeClasses()[ADataType] = AClass;
}

TQxParameterClass TQxParameter::DataTypeClass(TQxDataType ADataType) {
    return static_cast<size_t>(ADataType) < kDataTypeCount ? DataTypeClasses()[ADataType] : nullptr;
}

TQxParameter* TQxParameter::CreateFromDataType(TQxDataType ADataType, const String& AName) {
    // An ordinal outside the table and a slot nobody has filled both end as nullptr, so callers
    // get the same error 1300 for either.
    const TQxParameterClass cls =
        static_cast<size_t>(ADataType) < kDataTypeCount ? DataTypeClasses()[ADataType] : nullptr;
    if (!cls) throw QxError(1300, u"Nepodporovaný typ dát parametra", esFatal);
    return CreateParam(cls, AName);
}

void InitializeuParams() {
    RegisterPersistentClass(1, TQxParameters::StaticPersistentClass());
    RegisterPersistentClass(61469, TQxParameter::StaticPersistentClass());
    // Until a class is registered for dtList, CreateFromDataType(dtList, ...) raises error 1300,
    // so this has to run before lists are created by data type.
    TQxParameter::RegisterDataTypeClass(dtList, TQxParameters::StaticPersistentClass());
}

// ---- unsupported values

void TQxParameter::NotSupported() { throw QxError(9, u"Funkcia nie je podporovaná", esFatal); }

// NotSupported is declared noreturn, which is why these bodies need no return value. A value class
// overrides the conversions it can do; the rest keep raising error 9, a code that OwnText relies
// on.
bool TQxParameter::GetAsBoolean() { NotSupported(); }
Currency TQxParameter::GetAsCurrency() { NotSupported(); }
TDateTime TQxParameter::GetAsDateTime() { NotSupported(); }
Double TQxParameter::GetAsFloat() { NotSupported(); }
TGUID TQxParameter::GetAsGuid() { NotSupported(); }
Integer TQxParameter::GetAsInteger() { NotSupported(); }
Int64 TQxParameter::GetAsInt64() { NotSupported(); }
String TQxParameter::GetAsString() { NotSupported(); }
Variant TQxParameter::GetAsVariant() { NotSupported(); }
String TQxParameter::GetAsHex() { NotSupported(); }
TObject* TQxParameter::GetAsObject() { NotSupported(); }
IPtr<IInterface> TQxParameter::GetAsInterface() { NotSupported(); }
void TQxParameter::SetAsBoolean(bool) { NotSupported(); }
void TQxParameter::SetAsCurrency(Currency) { NotSupported(); }
void TQxParameter::SetAsDateTime(TDateTime) { NotSupported(); }
void TQxParameter::SetAsFloat(Double) { NotSupported(); }
void TQxParameter::SetAsGuid(const TGUID&) { NotSupported(); }
void TQxParameter::SetAsInteger(Integer) { NotSupported(); }
void TQxParameter::SetAsInt64(Int64) { NotSupported(); }
void TQxParameter::SetAsString(const String&) { NotSupported(); }
void TQxParameter::SetAsVariant(const Variant&) { NotSupported(); }
void TQxParameter::SetAsHex(const String&) { NotSupported(); }
void TQxParameter::SetAsObject(TObject*) { NotSupported(); }
void TQxParameter::SetAsInterface(const IPtr<IInterface>&) { NotSupported(); }
String TQxParameter::GetAsNormalizedString() { NotSupported(); }
void TQxParameter::SetAsNormalizedString(const String&) { NotSupported(); }
TBytes TQxParameter::GetAsBytes() { NotSupported(); }
void TQxParameter::SetAsBytes(const TBytes&) { NotSupported(); }

void TQxParameter::ReadDataOnly(TQxReader*) {}
void TQxParameter::WriteDataOnly(TQxWriter*) {}
void TQxParameter::GetData(void*, Integer) {}
void TQxParameter::SetData(const void*, Integer) {}

// False sends Assign down the raw byte path. A class that returns true here makes Assign call
// SetFullInt64 on the target, which raises EInvalidCast unless the target overrides it too.
bool TQxParameter::GetFullInt64(Int64&) { return false; }
void TQxParameter::SetFullInt64(Int64) { throw EInvalidCast(u"Invalid class typecast"); }

// ---- copying

void TQxParameter::Assign(TQxPersistent* Source) {
    // A null source clears the data and returns before the name and kind are touched below.
    if (!Source) {
        ClearData();
        return;
    }
    if (Source == this) return; // clearing the members first would lose them
    // An object of exactly this class passes at once; any other must at least be a TQxParameter,
    // since the cast below is unchecked.
    if (&Source->ClassInfo() != &ClassInfo() && !Source->Is<TQxParameter>())
        throw QxError(1301, u"Chyba v priradení parametra", esFatal);
    auto* src = static_cast<TQxParameter*>(Source);

    Int64 full;
    if (src->GetFullInt64(full)) {
        SetFullInt64(full);
    } else {
        // The buffer follows the size the source reports, with a negative size taken as 0. The
        // target therefore has to accept a length that may differ from its own, and for size 0 a
        // data pointer that may be null.
        const Integer size = std::max<Integer>(src->GetDataSize(), 0);
        std::vector<uint8_t> buf(static_cast<size_t>(size), 0);
        src->GetData(buf.data(), size);
        SetData(buf.data(), size);
    }

    // Source may sit inside this tree and go with our members: take everything from it first.
    const String name = src->FName;
    const TQxParamKind kind = src->FKind;
    std::vector<std::unique_ptr<TQxParameter>> clones;
    // Clone calls Assign on the copy, so this recursion copies the whole subtree. The unique_ptrs
    // free the finished clones if a later one throws, and the old members stay in place until all
    // clones exist.
    for (Integer i = 0; i < src->Count(); ++i) clones.emplace_back(src->Member(i)->Clone());
    ClearMembers();
    // Ownership passes from the unique_ptr to this node's member list.
    for (auto& c : clones) AddMember(c.release());
    FKind = kind;
    // Name and kind are written from the saved copies, because src may have been freed by
    // ClearMembers.
    FName = name;
}

TQxParameter* TQxParameter::Clone() {
    // The copy is created through the class reference, so it has the same dynamic type as this
    // node. It is held in a unique_ptr until Assign succeeds, then handed to the caller, who owns
    // it.
    std::unique_ptr<TQxParameter> p(CreateParam(PersistentClass(), FName));
    QX_ASSERT(&p->ClassInfo() == &ClassInfo()); // the class declares QX_PERSISTENT_CLASS
    p->Assign(this);
    return p.release();
}

Integer TQxParameter::Add(TQxParameter* AParam) { return AddMember(AParam); }

// ---- stream form

void TQxParameter::ReadData(TQxReader* Reader) {
    // everything is read into a node of this class first: a block that fails leaves this node as it was
    const std::unique_ptr<TQxParameter> read(CreateParam(PersistentClass(), String()));
    QX_ASSERT(&read->ClassInfo() == &ClassInfo()); // the class declares QX_PERSISTENT_CLASS
    // The order of reading is name, one kind byte, members, value; it must stay in step with
    // WriteData, or existing streams can no longer be read.
    const String name = Reader->ReadString();
    uint8_t kind;
    Reader->Read(&kind, 1);
    read->ReadMembers(Reader);
    // every member must be a parameter: the list operations rely on it
    for (Integer i = 0; i < read->Count(); ++i)
        if (!read->MemberAt(i)->Is<TQxParameter>()) throw EInvalidCast(u"Invalid class typecast");
    read->ReadDataOnly(Reader);

    // within one class the value's bytes are the whole value
    const Integer size = std::max<Integer>(read->GetDataSize(), 0);
    std::vector<uint8_t> value(static_cast<size_t>(size), 0);
    read->GetData(value.data(), size);
    // This is the first change to the node itself. All reading and checking is done by now, so an
    // error in the stream cannot leave it half loaded.
    SetData(value.data(), size);
    TakeMembersFrom(read.get());
    FName = name;
    FKind = static_cast<TQxParamKind>(kind);
}

void TQxParameter::WriteData(TQxWriter* Writer) {
    Writer->WriteString(FName);
    // The kind goes through a uint8_t so that exactly one byte is written, matching the single
    // byte ReadData takes.
    const uint8_t kind = FKind;
    Writer->Write(&kind, 1);
    WriteMembers(Writer);
    WriteDataOnly(Writer);
}

void TQxParameter::LoadFromFile(const String& AName) {
    TQxVariantStream s;
    s.LoadFromFile(AName);
    // Rewinds so that reading starts at the first byte, wherever loading left the position.
    s.SetPosition(0);
    LoadFromStream(&s);
}

void TQxParameter::SaveToFile(const String& AName) {
    TQxVariantStream s;
    SaveToStream(&s);
    s.SaveToFile(AName);
}

// ---- comparison and hashing

bool TQxParameter::IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) {
    // A list has no bytes of its own to compare; its content is its members, which IsSame walks
    // afterwards.
    if (GetDataType() == dtList) return true;
    if (ACompareKind == ckStructure) return FName == AParam->FName;
    const Integer size = GetDataSize();
    if (size != AParam->GetDataSize()) return false;
    // Two values that both report size 0 count as equal without calling GetData.
    if (size <= 0) return true;
    std::vector<uint8_t> a(static_cast<size_t>(size)), b(static_cast<size_t>(size));
    GetData(a.data(), size);
    AParam->GetData(b.data(), size);
    return a == b;
}

bool TQxParameter::IsSame(TQxParameter* AParam, TQxCompareKind ACompareKind) {
    if (!AParam) return false;
    // ckNormalized lifts only the data type test. IsSameValue as written here still wants equal
    // sizes and equal bytes, so a class that normalises has to override it.
    if (ACompareKind != ckNormalized && GetDataType() != AParam->GetDataType()) return false;
    if (!IsSameValue(AParam, ACompareKind)) return false;
    if (Count() != AParam->Count()) return false;
    // ckStructure pairs members by position. The other kinds pair them by name, ignoring case, so
    // member order does not matter there. A name missing on the other side gives nullptr, which
    // the nested IsSame answers with false.
    for (Integer i = 0; i < Count(); ++i) {
        TQxParameter* other =
            ACompareKind == ckStructure ? AParam->Member(i) : AParam->ParamByName(Member(i)->FName);
        if (!Member(i)->IsSame(other, ACompareKind)) return false;
    }
    return true;
}

void TQxParameter::UpdateHash(THashBobJenkins& Hash) {
    // An empty name adds nothing, so an unnamed node contributes just its kind byte.
    if (!FName.empty()) Hash.Update(FName);
    const uint8_t kind = FKind;
    Hash.Update(&kind, 1);
}

void TQxParameters::UpdateHash(THashBobJenkins& Hash) {
    TQxParameter::UpdateHash(Hash);
    // Members enter the hash in list order. Two lists that IsSame accepts in a different order can
    // therefore have different hashes.
    for (Integer i = 0; i < Count(); ++i) Member(i)->UpdateHash(Hash);
}

// ---- names and texts

String TQxParameter::ParamNameCap() const {
    // Only the first "=" splits the name: "a=b=c" gives "a" here and "b=c" as Caption. Without "="
    // both return the whole name.
    const size_t p = FName.find(u'=');
    return p == String::npos ? FName : FName.substr(0, p);
}

String TQxParameter::Caption() const {
    const size_t p = FName.find(u'=');
    return p == String::npos ? FName : FName.substr(p + 1);
}

void TQxParameter::SetCaption(const String& AValue) {
    const size_t p = FName.find(u'=');
    // Keeps everything up to and including the "=", or adds one. With the value "Cena", both
    // "Price" and "Price=Old" become "Price=Cena".
    FName = (p == String::npos ? FName + u"=" : FName.substr(0, p + 1)) + AValue;
}

void TQxParameter::SetParamNameCap(const String& AValue) {
    const size_t p = FName.find(u'=');
    // The tail from "=" onwards is kept: "Price=Cena" given "Cost" becomes "Cost=Cena".
    FName = p == String::npos ? AValue : AValue + FName.substr(p);
}

String TQxParameter::Text(TQxParameter* AParam) { return AParam ? AParam->Text() : String(u"nil"); }

String TQxParameter::Text() {
    String s;
    // A member a with text 1 followed by a list b holding c with text 2 gives "a=1;b=(c=2;)"; no
    // semicolon follows the closing bracket. A member of the bare base class raises error 9 here,
    // unlike in TotalText.
    for (Integer i = 0; i < Count(); ++i) {
        TQxParameter* m = Member(i);
        if (m->GetDataType() == dtList)
            s += m->FName + u"=(" + m->Text() + u")";
        else
            s += m->FName + u"=" + m->GetAsString() + u";";
    }
    return s;
}

namespace {

// The member's own text; a list or a bare node has none (QxError 9), and its members follow instead.
String OwnText(TQxParameter* AMember) {
    try {
        return AMember->AsString();
    } catch (const QxError& E) {
        // Just the "not supported" code is turned into an empty text; any other error is a real
        // failure and goes on to the caller.
        if (E.ErrorCode() != 9) throw;
        return String();
    }
}

} // namespace

String TQxParameter::TotalText() {
    String s;
    for (Integer i = 0; i < Count(); ++i) {
        TQxParameter* m = Member(i);
        s += m->FName + u"=" + OwnText(m) + u";" + sLineBreak;
        // Descends into any member that has members of its own, also a value node, whereas Text
        // descends only into lists.
        if (m->Count() > 0) s += u" (" + m->TotalText() + u")";
    }
    return s;
}

TQxParameters* TQxParameter::AsList() {
    // every value class derives from TQxParameters; only the bare base class does not
    if (!Is<TQxParameters>()) throw EInvalidCast(u"Invalid class typecast");
    return static_cast<TQxParameters*>(this);
}

String TQxParameter::GetAsSQLString() {
    switch (GetDataType()) {
    case dtString:
    case dtBoolean:
    case dtGuid:
        return u"'" + GetAsString() + u"'";
    case dtSmallint:
    case dtInteger:
    case dtWord:
        return GetAsString();
    case dtFloat:
    case dtCurrency:
    case dtDate:
    case dtTime:
    case dtDateTime:
        // Dates and times are written as their floating-point number, like the other types in this
        // group, with a point as decimal separator.
        return QRLFloat::FloatToStr(GetAsFloat(), u".");
    default:
        // Types not named above, lists among them, give an empty string and no error.
        return String();
    }
}

// ---- list operations

TQxParameter* TQxParameter::New(TQxParameterClass AClass, const String& AName) {
    TQxParameter* p = CreateParam(AClass, AName);
    AddMember(p);
    return p;
}

TQxParameter* TQxParameter::NewFromDataType(TQxDataType ADataType, const String& AName) {
    // Creation can raise error 1300. It comes before AddMember, so the list is unchanged in that
    // case.
    TQxParameter* p = CreateFromDataType(ADataType, AName);
    QX_ASSERT(p != nullptr);
    AddMember(p);
    return p;
}

TQxParameter* TQxParameter::GetOrCreateParam(TQxDataType ADataType, const String& AName) {
    for (Integer i = 0; i < Count(); ++i) {
        TQxParameter* m = Member(i);
        // Name and data type must both match. If "Id" exists as a string and an integer "id" is
        // asked for, a second member is added, and later lookups by name alone return whichever
        // stands first.
        if (SameNameInParams(m->FName, AName) && m->GetDataType() == ADataType) return m;
    }
    return NewFromDataType(ADataType, AName);
}

Integer TQxParameter::IndexOfName(const String& AParamName) {
    // Linear search; among members with equal names the first wins, and everything built on this,
    // such as ParamByName and DeleteByName, inherits that.
    for (Integer i = 0; i < Count(); ++i)
        if (SameNameInParams(Member(i)->FName, AParamName)) return i;
    return -1;
}

Integer TQxParameter::IndexOf(const TQxParameter* AParameter) {
    if (!AParameter) return -1;
    // Compares addresses, not names or values, so an equal copy is not found.
    for (Integer i = 0; i < Count(); ++i)
        if (Member(i) == AParameter) return i;
    return -1;
}

TQxParameter* TQxParameter::ParamByName(const String& AName) {
    const Integer i = IndexOfName(AName);
    return i >= 0 ? Member(i) : nullptr;
}

TQxParameter* TQxParameter::ParamByNameCap(const String& AName) {
    // Compares only the part before "=", so "price" finds a member named "Price=Cena", which
    // ParamByName would miss.
    for (Integer i = 0; i < Count(); ++i)
        if (SameNameInParams(Member(i)->ParamNameCap(), AName)) return Member(i);
    return nullptr;
}

bool TQxParameter::ParamExist(const String& AName) { return ParamByName(AName) != nullptr; }

bool TQxParameter::ParamAsBoolean(const String& AParamName, bool ADefault) {
    // In this family of getters the default stands in for a missing member only. A member that
    // exists but does not support the conversion still raises its error.
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsBoolean() : ADefault;
}

Double TQxParameter::ParamAsCurrency(const String& AParamName, Currency ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    // The division applies to the default as well, so the default has to be passed in the same
    // scaled form: 12500 gives 1.25 from either source.
    return static_cast<Double>(p ? p->GetAsCurrency() : ADefault) / 10000.0;
}

TDateTime TQxParameter::ParamAsDateTime(const String& AParamName, TDateTime ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsDateTime() : ADefault;
}

Double TQxParameter::ParamAsFloat(const String& AParamName, Double ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsFloat() : ADefault;
}

TGUID TQxParameter::ParamAsGUID(const String& AParamName, const TGUID& ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsGuid() : ADefault;
}

Integer TQxParameter::ParamAsInteger(const String& AParamName, Integer ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsInteger() : ADefault;
}

Int64 TQxParameter::ParamAsInt64(const String& AParamName, Integer ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsInt64() : ADefault;
}

String TQxParameter::ParamAsString(const String& AParamName, const String& ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsString() : ADefault;
}

Variant TQxParameter::ParamAsVariant(const String& AParamName, const Variant& ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsVariant() : ADefault;
}

TObject* TQxParameter::ParamAsObject(const String& AParamName, TObject* ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsObject() : ADefault;
}

IPtr<IInterface> TQxParameter::ParamAsInterface(const String& AParamName, const IPtr<IInterface>& ADefault) {
    TQxParameter* p = ParamByName(AParamName);
    return p ? p->GetAsInterface() : ADefault;
}

// ---- TQxParameters

TQxParameter* TQxParameters::GetParam(Integer Index) const {
    // Without a member list any index gives nullptr; only with one does the index reach GetItem.
    if (!fMembers) return nullptr;
    return static_cast<TQxParameter*>(fMembers->GetItem(Index));
}

// The cast holds because the base Clone asserts that the copy has exactly this object's class.
TQxParameters* TQxParameters::Clone() { return static_cast<TQxParameters*>(TQxParameter::Clone()); }

void TQxParameters::ChangeValues(TQxParameters* AValues) {
    if (!AValues) return;
    // values inside one of our members go when that member takes a value over its members: work on a copy
    std::unique_ptr<TQxParameters> copy;
    // The walk starts at the owner, so passing this list itself makes no copy. In that case a
    // member with a unique name is matched with itself, and Assign returns at once.
    for (const TQxHierarchicalPersistent* p = AValues->Owner(); p; p = p->Owner())
        if (p == this) {
            copy.reset(AValues->Clone());
            AValues = copy.get();
            break;
        }
    for (Integer i = 0; i < AValues->Count(); ++i) {
        TQxParameter* v = AValues->Member(i);
        TQxParameter* mine = ParamByName(v->Name());
        // Members without a partner of the same type are passed over silently. Assign takes over
        // more than the value: the partner's members, its kind and its spelling of the name come
        // along too.
        if (mine && mine->GetDataType() == v->GetDataType()) mine->Assign(v);
    }
}

bool TQxParameters::DeleteByName(const String& AName) {
    const Integer i = IndexOfName(AName);
    if (i < 0) return false;
    Delete(i);
    return true;
}

namespace {

TQxParameter* FindRecursive(TQxParameter* AList, const String& AName, Integer& AOrder) {
    for (Integer i = 0; i < AList->Count(); ++i) {
        TQxParameter* m = AList->Member(i);
        // The comparison is exact here, so "id" does not find "ID". A match that is skipped
        // because of AOrder is not searched inside.
        if (m->Name() == AName) {
            if (AOrder == 0) return m;
            --AOrder;
        } else {
            // Example with AOrder 1 and members X (holding one A), A, A: inside X the copy drops
            // to 0 and nothing is returned, the outer count is still 1, the first A lowers it to 0
            // and the second A is the result.
            Integer inner = AOrder; // finds inside a member do not count here
            if (TQxParameter* found = FindRecursive(m, AName, inner)) return found;
        }
    }
    return nullptr;
}

} // namespace

TQxParameter* TQxParameters::FindParamRecursive(const String& AName, Integer AOrder) {
    return FindRecursive(this, AName, AOrder);
}

IPtr<TQxParameters::IQxFastFind> TQxParameters::FastFind() {
    return MakeIntf<IQxFastFind, TQxFastFind>(this);
}

TQxParameters::TQxFastFind::TQxFastFind(TQxParameters* AParams)
    : fSortedParams(CFxSpecializedCollectionsFactory<TQxParameter*>::NewCaseInsensitiveDictionary()) {
    if (!AParams) return;
    // The dictionary holds plain member pointers as they are now. Members added, renamed or
    // deleted later are not reflected, so a finder must not be used once a member it lists has
    // been freed.
    for (Integer i = 0; i < AParams->Count(); ++i) fSortedParams->Add(AParams->Member(i)->Name(), AParams->Member(i));
}

bool TQxParameters::TQxFastFind::TryFind(const String& AName, TQxParameter*& AParams) {
    return fSortedParams->TryGetValue(AName, AParams);
}

namespace {

void ShowNode(TQxParameter* ANode, const String& APrefix, String& AText) {
    if (!ANode) {
        AText += u"[nil]   - value: nothing" + sLineBreak;
        return;
    }
    AText += APrefix + u"Name: " + ANode->Name() + u" ";
    auto flt = [&] { return QRLFloat::FloatToStr(ANode->AsFloat()); };
    switch (ANode->DataType()) {
    case dtUnknown: AText += u"[dtUnknown]"; break;
    case dtString: AText += u"[dtString]   - value: " + ANode->AsString(); break;
    case dtSmallint: AText += u"[dtSmallint] - value: " + IntToStr(ANode->AsInteger()); break;
    case dtInteger: AText += u"[dtInteger]  - value: " + IntToStr(ANode->AsInteger()); break;
    case dtWord: AText += u"[dtWord]     - value: " + ANode->AsString(); break;
    case dtBoolean: AText += u"[dtBoolean]  - value: " + String(ANode->AsBoolean() ? u"True" : u"False"); break;
    case dtFloat: AText += u"[dtFloat]    - value: " + flt(); break;
    case dtCurrency: AText += u"[dtCurrency] - value: " + flt(); break;
    case dtDate: AText += u"[dtDate]     - value: " + flt(); break;
    case dtTime: AText += u"[dtTime]     - value: " + flt(); break;
    case dtDateTime: AText += u"[dtDateTime] - value: " + flt(); break;
    case dtBytes: AText += u"[dtBytes]"; break;
    case dtVarBytes: AText += u"[dtVarBytes]"; break;
    case dtBlob:
    case dtMemo:
    case dtFmtMemo: AText += u"[blob/memo]  - value: " + ANode->AsString(); break;
    case dtGraphic: AText += u"[dtGraphics]"; break;
    case dtGuid: AText += u"[dtGuid]     - value: " + ANode->AsString(); break;
    case dtList: AText += u"[dtLIST] "; break;
    default: AText += u"[other type]"; break;
    }
    if (ANode->Count() > 0) {
        AText += u" count = " + IntToStr(ANode->Count()) + sLineBreak;
        // The prefix grows with depth: member 0 of the root gets "  0: " and its own member 1 gets
        // "  0:   1: ".
        for (Integer i = 0; i < ANode->Count(); ++i)
            ShowNode(ANode->Member(i), APrefix + u"  " + IntToStr(i) + u": ", AText);
    } else {
        AText += sLineBreak;
    }
}

} // namespace

String TQxParameters::ShowValues() {
    String s;
    ShowNode(this, String(), s);
    return s;
}

bool TQxParameters::IsSameParams(TQxParameter* AParam) { return IsSame(AParam, ckBasic); }

bool TQxParameters::HasSameStructure(TQxParameters* AParams, bool AByName) {
    // Equal counts are required first, which also makes the positional access below valid. Only
    // the direct members are compared; the content of nested lists is not looked at.
    if (!AParams || Count() != AParams->Count()) return false;
    for (Integer i = 0; i < Count(); ++i) {
        TQxParameter* m = Member(i);
        TQxParameter* other;
        if (AByName) {
            other = AParams->ParamByName(m->Name());
        } else {
            other = AParams->Member(i);
            if (!SameNameInParams(other->Name(), m->Name())) return false;
        }
        if (!other || other->DataType() != m->DataType()) return false;
    }
    return true;
}

void TQxParameters::ValuesToList(TQRLStringList* AList) {
    QX_ASSERT(AList != nullptr);
    // every member answers before the caller's list is touched: one that cannot (a list member) leaves it whole
    std::vector<String> values;
    values.reserve(static_cast<size_t>(Count()));
    for (Integer i = 0; i < Count(); ++i) values.push_back(Member(i)->AsString());
    AList->Clear();
    for (const String& v : values) AList->Add(v);
}

namespace {

// The value of the first line of each name, as the list's Values gives it, for all names at once: the lines
// are ordered by name with the list's own comparison, and a name is looked up by binary search. Asking Values
// line by line scanned the list from its top for every line.
class TFirstValues {
public:
    explicit TFirstValues(TStrings* AStrings) : fStrings(AStrings), fSep(AStrings->NameValueSeparator()) {
        const Integer n = AStrings->Count();
        fLines.reserve(static_cast<size_t>(n));
        for (Integer i = 0; i < n; ++i) {
            String line = AStrings->Strings(i);
            const size_t p = line.find(fSep);
            // Lines without the list's separator have no name and are left out. Otherwise the
            // first separator splits, so with "=" the line "a=b=c" has the name "a" and the value
            // "b=c".
            if (p == String::npos) continue;
            fLines.push_back({line.substr(0, p), line.substr(p + 1)});
        }
        // stable: among equal names the first line stays in front
        std::stable_sort(fLines.begin(), fLines.end(), [this](const TLine& a, const TLine& b) {
            // The order must come from the same comparison that Value uses, or its binary search
            // would miss names that are present.
            return fStrings->CompareStrings(a.Name, b.Name) < 0;
        });
    }

    String Value(const String& AName) const {
        // lower_bound stops at the first entry not less than the name, which after the stable sort
        // is the earliest line with that name.
        const auto it = std::lower_bound(fLines.begin(), fLines.end(), AName, [this](const TLine& l, const String& n) {
            return fStrings->CompareStrings(l.Name, n) < 0;
        });
        // An absent name leaves the iterator at the end or on a greater name; both give an empty
        // string.
        if (it == fLines.end() || fStrings->CompareStrings(it->Name, AName) != 0) return String();
        return it->Value;
    }

private:
    struct TLine {
        String Name, Value;
    };
    // Not owned. Each comparison goes through it, so the list has to outlive this object.
    TStrings* fStrings;
    Char fSep;
    // Copies of the split lines, sorted in the constructor and not changed afterwards; later edits
    // to the list are not seen.
    std::vector<TLine> fLines;
};

} // namespace

void StringsToParams(TStrings* AStrings, TQxParameters* AParams) {
    QX_ASSERT(AStrings != nullptr);
    QX_ASSERT(AParams != nullptr);
    const TFirstValues values(AStrings);
    for (Integer i = 0; i < AStrings->Count(); ++i) {
        const String line = AStrings->Strings(i);
        const size_t eq = line.find(u'=');
        // Skips lines without "=" and lines that start with it, so no parameter with an empty name
        // is created.
        if (eq == String::npos || eq == 0) continue;
        const String name = line.substr(0, eq);
        // Each line adds a parameter, but the value is that of the first line with the name: "a=1"
        // and "a=2" give two parameters a, both with the value "1".
        AParams->NewFromDataType(dtString, name)->SetAsString(values.Value(name));
    }
}

// ---- TQxParametersEnumerator

bool TQxParametersEnumerator::MoveNext() {
    // The index starts at -1, so the first call moves to member 0. For an empty list the test is
    // -1 < -1 and the loop ends at once. At the end the index stays where it was.
    if (fIndex < fList->Count() - 1) {
        ++fIndex;
        return true;
    }
    return false;
}

// Meaningful only after MoveNext has returned true; before that the index is still -1.
TQxParameter* TQxParametersEnumerator::Current() const { return fList->GetParam(fIndex); }
