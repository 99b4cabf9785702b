/*
 * Reads and writes the published properties of objects by name or by property record, and keeps
 * the registry of classes that can be created by name. A lookup walks the class chain through the
 * tables the classes themselves declare and yields a property record; the typed accessors check
 * the instance and the type kind, then call the getter or setter held in that record. The variant
 * functions at the top choose an accessor by kind and convert the value. Type descriptions are
 * handed out as pointers that stay valid for the process, so they can be kept and, for the
 * built-in types, compared by address. The type store and the class registry each have their own
 * lock.
 */
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/ComponentStream.h"

#include <map>
#include <mutex>


namespace {

// Folds only a to z; any other letter must match exactly when names are compared.
Char UpAscii(Char c) { return c >= u'a' && c <= u'z' ? Char(c - 32) : c; }

bool SameIdent(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpAscii(a[i]) != UpAscii(b[i])) return false;
    return true;
}

bool IsBlank(Char c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

String TrimBlanks(const String& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

[[noreturn]] void InvalidPropType(PPropInfo prop) {
    throw EPropertyError(u"Invalid property type: " + prop->PropType->Name);
}

[[noreturn]] void ReadOnly() { throw EPropertyError(u"Property is read-only"); }

[[noreturn]] void Unknown(const String& name) { throw EPropertyError(u"Property " + name + u" does not exist"); }

// The kinds whose values travel through GetOrd and SetOrd as an Int64. Class references are left
// out because GetOrdProp and SetOrdProp send them through the object accessors first.
bool IsOrdKind(TTypeKind k) {
    return k == tkInteger || k == tkChar || k == tkWChar || k == tkEnumeration || k == tkSet || k == tkInt64;
}

void CheckInstance(TObject* instance, PPropInfo prop) {
    QX_ASSERT(instance != nullptr);
    QX_ASSERT(prop != nullptr);
    // The record's getters and setters are called with this instance, so its class must be the one
    // that declared the property or a descendant of it.
    QX_ASSERT(instance->InheritsFrom(*prop->Owner));
}

TTypeInfo MakeInfo(TTypeKind kind, const char16_t* name) {
    TTypeInfo t;
    t.Kind = kind;
    t.Name = name;
    return t;
}

// The class's own table, or null when it only inherits one.
const TPublishedInfo* OwnTable(TClass cls) {
    if (!cls->Published) return nullptr;
    const TPublishedInfo* t = cls->Published();
    // Published answers the nearest ancestor's table when the class declares none. Without this
    // comparison a walk up the chain would meet the same table once for the descendant and again
    // for the ancestor.
    return t && t->ClassType == cls ? t : nullptr;
}

} // namespace

// ---- enumerations

TTypeInfo MakeEnumTypeInfo(const char16_t* name, const char16_t* identifiers) {
    TTypeInfo t = MakeInfo(tkEnumeration, name);
    const String all = identifiers;
    size_t start = 0;
    // The bound includes the size so that the piece after the last comma is handled too. For
    // "False, True" (11 characters) start goes 0, 6, 12: the second piece ends at 11 and the loop
    // stops.
    while (start <= all.size()) {
        size_t comma = all.find(u',', start);
        if (comma == String::npos) comma = all.size();
        const String ident = TrimBlanks(all.substr(start, comma - start));
        // Empty pieces take no number: "A,,B" gives A = 0 and B = 1.
        if (!ident.empty()) t.Names.push_back(ident);
        start = comma + 1;
    }
    t.MinValue = 0;
    // An empty list leaves the maximum at -1, below the minimum, so no value is in range.
    t.MaxValue = static_cast<Int64>(t.Names.size()) - 1;
    return t;
}

String GetEnumName(PTypeInfo typeInfo, Integer value) {
    QX_ASSERT(typeInfo != nullptr);
    // Integer types have no names, so the value is written as digits; GetEnumProp relies on this
    // for integer properties.
    if (typeInfo->Kind == tkInteger || typeInfo->Kind == tkInt64) return IntToStr(value);
    if (typeInfo->Kind != tkEnumeration || value < typeInfo->MinValue || value > typeInfo->MaxValue) return String();
    // The range check above keeps the index inside Names, which holds one entry for each value
    // from MinValue to MaxValue.
    return typeInfo->Names[static_cast<size_t>(value - typeInfo->MinValue)];
}

Integer GetEnumValue(PTypeInfo typeInfo, const String& name) {
    QX_ASSERT(typeInfo != nullptr);
    // -1 means "no such name" here and below, and also "not an enumeration"; SetEnumProp and
    // StringToSet turn it into an exception.
    if (typeInfo->Kind != tkEnumeration) return -1;
    for (size_t i = 0; i < typeInfo->Names.size(); ++i)
        if (SameIdent(typeInfo->Names[i], name)) return static_cast<Integer>(typeInfo->MinValue + Int64(i));
    return -1;
}

// ---- built-in types

PTypeInfo BooleanTypeInfo() {
    // One description for the process: GetPropValue recognises a Boolean property by this address,
    // so a Boolean described by a separate enumeration would be treated as an ordinary one.
    static const TTypeInfo info = MakeEnumTypeInfo(u"Boolean", u"False, True");
    return &info;
}

PTypeInfo WideCharTypeInfo() {
    static const TTypeInfo info = [] {
        TTypeInfo t = MakeInfo(tkWChar, u"WideChar");
        t.MaxValue = 0xFFFF;
        return t;
    }();
    return &info;
}

PTypeInfo StringTypeInfo() {
    static const TTypeInfo info = MakeInfo(tkUString, u"string");
    return &info;
}

PTypeInfo VariantTypeInfo() {
    static const TTypeInfo info = MakeInfo(tkVariant, u"Variant");
    return &info;
}

PTypeInfo Int64TypeInfo() {
    static const TTypeInfo info = [] {
        TTypeInfo t = MakeInfo(tkInt64, u"Int64");
        t.MinValue = INT64_MIN;
        t.MaxValue = INT64_MAX;
        return t;
    }();
    return &info;
}

PTypeInfo MethodTypeInfo() {
    static const TTypeInfo info = MakeInfo(tkMethod, u"TMethod");
    return &info;
}

PTypeInfo FloatTypeInfo(TFloatType floatType) {
    static const TTypeInfo single = [] {
        TTypeInfo t = MakeInfo(tkFloat, u"Single");
        t.FloatType = TFloatType::ftSingle;
        return t;
    }();
    static const TTypeInfo dbl = MakeInfo(tkFloat, u"Double");
    // Any float type other than ftSingle gets the Double description.
    return floatType == TFloatType::ftSingle ? &single : &dbl;
}

namespace {
// Type descriptions made at run time (integers by range, sets, classes) live as long as the process.
std::mutex gTypesLock;
// Holding each description through a unique_ptr keeps its address fixed when the vector grows, so
// pointers handed out earlier stay good.
std::vector<std::unique_ptr<TTypeInfo>>& MadeTypes() {
    static std::vector<std::unique_ptr<TTypeInfo>> types;
    return types;
}
// Takes the description into the store and answers its lasting address. Nothing is looked up
// first, so equal descriptions are stored separately.
PTypeInfo Keep(TTypeInfo t) {
    std::lock_guard<std::mutex> lock(gTypesLock);
    MadeTypes().push_back(std::make_unique<TTypeInfo>(std::move(t)));
    return MadeTypes().back().get();
}
} // namespace

PTypeInfo IntegerTypeInfo(const char16_t* name, Int64 minValue, Int64 maxValue) {
    TTypeInfo t = MakeInfo(tkInteger, name);
    t.MinValue = minValue;
    t.MaxValue = maxValue;
    // Each call adds another description that is not released before the process ends. Call it
    // once per type and keep the pointer; two calls with the same range give different pointers.
    return Keep(std::move(t));
}

PTypeInfo SetTypeInfo(PTypeInfo compType) {
    // Set values are handled as 32-bit masks with one bit per element, so the highest element
    // number is 31.
    QX_ASSERT(compType != nullptr && compType->Kind == tkEnumeration && compType->MaxValue < 32);
    TTypeInfo t = MakeInfo(tkSet, u"");
    t.Name = u"set of " + compType->Name;
    t.CompType = compType;
    return Keep(std::move(t));
}

PTypeInfo ClassTypeInfo(const TClassInfo& cls) {
    // Remembers one description per class record, so asking again for the same class gives the
    // same pointer.
    static std::map<const TClassInfo*, PTypeInfo> known;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(&cls);
    if (it != known.end()) return it->second;
    TTypeInfo t = MakeInfo(tkClass, cls.Name);
    t.ClassType = &cls;
    // Takes the type store's lock while this function's own lock is held. Keep calls nothing that
    // comes back here, so the order of the two locks is fixed.
    const PTypeInfo p = Keep(std::move(t));
    known.emplace(&cls, p);
    return p;
}

void QxTypInfoDetail::CheckOrdRange(PTypeInfo type, Int64 value) {
    if (type->Kind == tkSet) {
        const Int64 count = type->CompType->MaxValue + 1;
        // One bit for each element: three elements give (1 << 3) - 1 = 7, so 5 passes and 8 is
        // refused. The 32-bit mask also refuses a value with bits above the 32nd.
        const Int64 allowed = count >= 32 ? Int64(0xFFFFFFFF) : (Int64(1) << count) - 1;
        if (value < 0 || (value & ~allowed) != 0) throw EPropertyConvertError(u"Invalid property value");
        return;
    }
    if (value < type->MinValue || value > type->MaxValue) throw EPropertyConvertError(u"Invalid property value");
}

const void* QxTypInfoDetail::MethodCodeTag() {
    // Only the address matters: it is a unique non-null pointer that serves as a mark, and the
    // character is never read.
    static const char tag = 0;
    return &tag;
}

// ---- lookups

std::vector<PPropInfo> GetPropList(TClass cls) {
    std::vector<PPropInfo> out;
    if (!cls) return out;
    std::vector<TClass> chain;
    // Collected from the class up to the root and then read backwards, so ancestors' properties
    // come first in the result.
    for (TClass c = cls; c; c = c->Parent) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TPublishedInfo* table = OwnTable(*it);
        if (!table) continue;
        for (const TPropInfo& p : table->Props) {
            bool replaced = false;
            for (PPropInfo& q : out)
                if (SameIdent(q->Name, p.Name)) {
                    // A redeclared property takes over the place of the ancestor's. If the
                    // ancestor publishes A and B, and the descendant redeclares B and adds C, the
                    // list is A, the descendant's B, C.
                    q = &p;
                    replaced = true;
                    break;
                }
            if (!replaced) out.push_back(&p);
        }
    }
    return out;
}

PPropInfo GetPropInfo(TClass cls, const String& name) {
    // Starting at the class itself makes the nearest declaration win, the same record that
    // GetPropList would list under that name.
    for (TClass c = cls; c; c = c->Parent) {
        const TPublishedInfo* table = OwnTable(c);
        if (!table) continue;
        for (const TPropInfo& p : table->Props)
            if (SameIdent(p.Name, name)) return &p;
    }
    return nullptr;
}

PPropInfo GetPropInfo(const TObject* instance, const String& name) {
    // A null instance counts as having no properties, so IsPublishedProp answers false for it;
    // FindPropInfo asserts instead.
    return instance ? GetPropInfo(instance->ClassType(), name) : nullptr;
}

bool IsPublishedProp(const TObject* instance, const String& name) { return GetPropInfo(instance, name) != nullptr; }

PPropInfo FindPropInfo(const TObject* instance, const String& name) {
    QX_ASSERT(instance != nullptr);
    PPropInfo p = GetPropInfo(instance, name);
    if (!p) Unknown(name);
    return p;
}

TTypeKind PropType(const TObject* instance, const String& name) { return FindPropInfo(instance, name)->PropType->Kind; }

std::vector<const TCustomAttribute*> GetAttributes(TClass cls) {
    std::vector<const TCustomAttribute*> out;
    // Only attributes of the class's own table are listed, not inherited ones. The pointers belong
    // to that table.
    if (const TPublishedInfo* table = cls ? OwnTable(cls) : nullptr)
        for (const auto& a : table->Attributes) out.push_back(a.get());
    return out;
}

// ---- typed accessors

Int64 GetOrdProp(TObject* instance, PPropInfo prop) {
    CheckInstance(instance, prop);
    // An object reference travels as its address in the number, not as its QxHandle.
    if (prop->PropType->Kind == tkClass) return static_cast<Int64>(reinterpret_cast<intptr_t>(GetObjectProp(instance, prop)));
    if (!IsOrdKind(prop->PropType->Kind)) InvalidPropType(prop);
    if (!prop->GetOrd) throw EPropertyError(u"Property is write-only");
    return prop->GetOrd(instance);
}

void SetOrdProp(TObject* instance, PPropInfo prop, Int64 value) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind == tkClass) {
        // The number must be an address as GetOrdProp gives it, or 0 for no object; a QxHandle
        // number would be taken for an address.
        SetObjectProp(instance, prop, reinterpret_cast<TObject*>(static_cast<intptr_t>(value)));
        return;
    }
    if (!IsOrdKind(prop->PropType->Kind)) InvalidPropType(prop);
    // A record without a setter describes a read-only property; the other setters below follow the
    // same rule.
    if (!prop->SetOrd) ReadOnly();
    prop->SetOrd(instance, value);
}

String GetEnumProp(TObject* instance, PPropInfo prop) {
    if (prop && prop->PropType->Kind != tkEnumeration && prop->PropType->Kind != tkInteger) InvalidPropType(prop);
    return GetEnumName(prop->PropType, static_cast<Integer>(GetOrdProp(instance, prop)));
}

void SetEnumProp(TObject* instance, PPropInfo prop, const String& value) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkEnumeration) InvalidPropType(prop);
    const Integer v = GetEnumValue(prop->PropType, TrimBlanks(value));
    // Raised before the property is touched, so an unknown name leaves the old value in place.
    if (v < 0) throw EPropertyConvertError(u"Invalid property element: " + value);
    SetOrdProp(instance, prop, v);
}

String SetToString(PTypeInfo setType, uint32_t value, bool brackets) {
    QX_ASSERT(setType != nullptr && setType->Kind == tkSet);
    String out;
    // Bit i stands for element i: with elements A, B, C the value 5 (bits 0 and 2) gives "A,C", or
    // "[A,C]" with brackets.
    for (Integer i = 0; i < 32; ++i)
        if (value & (uint32_t(1) << i)) {
            const String name = GetEnumName(setType->CompType, i);
            // A bit beyond the last element has no name and is left out of the text.
            if (name.empty()) continue;
            if (!out.empty()) out += u',';
            out += name;
        }
    return brackets ? u"[" + out + u"]" : out;
}

uint32_t StringToSet(PTypeInfo setType, const String& value) {
    QX_ASSERT(setType != nullptr && setType->Kind == tkSet);
    String text = TrimBlanks(value);
    // Brackets are optional, but an opening one needs its closing one. Empty text and "[]" both
    // give the empty set.
    if (!text.empty() && text.front() == u'[') {
        if (text.size() < 2 || text.back() != u']') throw EPropertyConvertError(u"Invalid property element: " + value);
        text = text.substr(1, text.size() - 2);
    }
    uint32_t bits = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(u',', start);
        if (comma == String::npos) comma = text.size();
        const String name = TrimBlanks(text.substr(start, comma - start));
        if (!name.empty()) {
            const Integer v = GetEnumValue(setType->CompType, name);
            if (v < 0 || v >= 32) throw EPropertyConvertError(u"Invalid property element: " + name);
            // Order and repeats do not matter: "C,A" and "A,C,A" both give 5 when A, B, C are
            // elements 0, 1, 2.
            bits |= uint32_t(1) << v;
        } else if (comma != text.size()) {
            // An empty name is accepted only as the last piece: "A," gives just A, while "A,,C"
            // and a lone comma are refused.
            throw EPropertyConvertError(u"Invalid property element: " + value);
        }
        start = comma + 1;
    }
    return bits;
}

String GetSetProp(TObject* instance, PPropInfo prop, bool brackets) {
    if (prop && prop->PropType->Kind != tkSet) InvalidPropType(prop);
    return SetToString(prop->PropType, static_cast<uint32_t>(GetOrdProp(instance, prop)), brackets);
}

void SetSetProp(TObject* instance, PPropInfo prop, const String& value) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkSet) InvalidPropType(prop);
    // The whole text is parsed before the setter runs, so a bad element changes nothing.
    SetOrdProp(instance, prop, StringToSet(prop->PropType, value));
}

// Same path as the other ordinals, so smaller integer kinds, enumerations and sets are accepted
// here as well.
Int64 GetInt64Prop(TObject* instance, PPropInfo prop) { return GetOrdProp(instance, prop); }

void SetInt64Prop(TObject* instance, PPropInfo prop, Int64 value) { SetOrdProp(instance, prop, value); }

Double GetFloatProp(TObject* instance, PPropInfo prop) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkFloat) InvalidPropType(prop);
    return prop->GetFloat(instance);
}

void SetFloatProp(TObject* instance, PPropInfo prop, Double value) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkFloat) InvalidPropType(prop);
    if (!prop->SetFloat) ReadOnly();
    prop->SetFloat(instance, value);
}

String GetStrProp(TObject* instance, PPropInfo prop) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkUString) InvalidPropType(prop);
    return prop->GetStr(instance);
}

void SetStrProp(TObject* instance, PPropInfo prop, const String& value) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkUString) InvalidPropType(prop);
    if (!prop->SetStr) ReadOnly();
    prop->SetStr(instance, value);
}

TObject* GetObjectProp(TObject* instance, PPropInfo prop) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkClass) InvalidPropType(prop);
    return prop->GetObj(instance);
}

void SetObjectProp(TObject* instance, PPropInfo prop, TObject* value) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkClass) InvalidPropType(prop);
    if (!prop->SetObj) ReadOnly();
    prop->SetObj(instance, value);
}

TMethod GetMethodProp(TObject* instance, PPropInfo prop) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkMethod) InvalidPropType(prop);
    return prop->GetMethod(instance);
}

void SetMethodProp(TObject* instance, PPropInfo prop, const TMethod& value) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkMethod) InvalidPropType(prop);
    if (!prop->SetMethod) ReadOnly();
    prop->SetMethod(instance, value);
}

Variant GetVariantProp(TObject* instance, PPropInfo prop) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkVariant) InvalidPropType(prop);
    return prop->GetVar(instance);
}

void SetVariantProp(TObject* instance, PPropInfo prop, const Variant& value) {
    CheckInstance(instance, prop);
    if (prop->PropType->Kind != tkVariant) InvalidPropType(prop);
    if (!prop->SetVar) ReadOnly();
    prop->SetVar(instance, value);
}

// ---- variants by name

Variant GetPropValue(TObject* instance, const String& name, bool preferStrings) {
    // Throws for an unknown name or when the class publishes no such property, so the record is
    // present from here on.
    PPropInfo prop = FindPropInfo(instance, name);
    switch (prop->PropType->Kind) {
    case tkInteger: return Variant(static_cast<Integer>(GetOrdProp(instance, prop)));
    case tkInt64: return Variant(static_cast<long long>(GetOrdProp(instance, prop)));
    case tkChar:
    case tkWChar: return Variant(String(1, static_cast<Char>(GetOrdProp(instance, prop))));
    case tkEnumeration:
        if (prop->PropType == BooleanTypeInfo()) return Variant(GetOrdProp(instance, prop) != 0);
        // The name or the number, by the caller's choice; SetPropValue takes either form back.
        if (preferStrings) return Variant(GetEnumProp(instance, prop));
        return Variant(static_cast<Integer>(GetOrdProp(instance, prop)));
    case tkSet:
        if (preferStrings) return Variant(GetSetProp(instance, prop));
        // The mask is squeezed into a signed 32-bit number, so a set holding just element 31 comes
        // out as -2147483648.
        return Variant(static_cast<Integer>(GetOrdProp(instance, prop)));
    case tkFloat: return Variant(GetFloatProp(instance, prop));
    case tkUString: return Variant(GetStrProp(instance, prop));
    case tkVariant: return GetVariantProp(instance, prop);
    case tkClass: {
        TObject* obj = GetObjectProp(instance, prop);
        // No object becomes an empty variant, which SetPropValue turns back into a null reference.
        return obj ? Variant(static_cast<long long>(reinterpret_cast<intptr_t>(obj))) : Variant();
    }
    // Method properties end up here, as a TMethod is not carried in a variant; use GetMethodProp
    // and SetMethodProp for them.
    default: InvalidPropType(prop);
    }
}

void SetPropValue(TObject* instance, const String& name, const Variant& value) {
    PPropInfo prop = FindPropInfo(instance, name);
    // Text is read as names for enumerations and sets; other values are read as numbers. The text
    // "1" is therefore looked up as an element name and does not select element 1.
    const bool isText = value.VType() == varUString || value.VType() == varString || value.VType() == varOleStr;
    switch (prop->PropType->Kind) {
    case tkInteger: SetOrdProp(instance, prop, value.AsInteger()); break;
    case tkInt64: SetOrdProp(instance, prop, value.AsInt64()); break;
    case tkChar:
    case tkWChar: {
        if (isText) {
            const String s = value.AsString();
            // Exactly one UTF-16 unit fits, so empty text is refused, and so is a character that
            // needs a surrogate pair.
            if (s.size() != 1) throw EPropertyConvertError(u"Invalid property value");
            SetOrdProp(instance, prop, s[0]);
        } else {
            SetOrdProp(instance, prop, value.AsInteger());
        }
        break;
    }
    case tkEnumeration:
        if (isText) SetEnumProp(instance, prop, value.AsString());
        else if (value.VType() == varBoolean) SetOrdProp(instance, prop, value.AsBoolean() ? 1 : 0);
        else SetOrdProp(instance, prop, value.AsInteger());
        break;
    case tkSet:
        if (isText) SetSetProp(instance, prop, value.AsString());
        else SetOrdProp(instance, prop, static_cast<Int64>(value.AsLongWord()));
        break;
    case tkFloat: SetFloatProp(instance, prop, value.AsDouble()); break;
    // Null is written as the empty string.
    case tkUString: SetStrProp(instance, prop, value.IsNull() ? String() : value.AsString()); break;
    case tkVariant: SetVariantProp(instance, prop, value); break;
    case tkClass:
        if (value.IsEmpty() || value.IsNull()) SetObjectProp(instance, prop, nullptr);
        else SetOrdProp(instance, prop, value.AsInt64());
        break;
    default: InvalidPropType(prop);
    }
}

bool IsStoredProp(TObject* instance, PPropInfo prop) {
    CheckInstance(instance, prop);
    // Without a Stored function the property counts as stored.
    return !prop->Stored || prop->Stored(instance);
}

bool IsDefaultPropValue(TObject* instance, PPropInfo prop) {
    CheckInstance(instance, prop);
    switch (prop->PropType->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    // An ordinal with no declared default never equals it, even at 0, so false is answered. A
    // missing getter gives false too.
    case tkSet: return prop->HasDefault && prop->GetOrd && prop->GetOrd(instance) == prop->Default;
    // Unlike the smaller ordinals, an Int64 without a declared default is compared with 0.
    case tkInt64: return prop->GetOrd && prop->GetOrd(instance) == (prop->HasDefault ? prop->Default : 0);
    case tkFloat: return prop->GetFloat && prop->GetFloat(instance) == 0;
    case tkUString: return prop->GetStr && prop->GetStr(instance).empty();
    case tkClass: return prop->GetObj && prop->GetObj(instance) == nullptr;
    case tkMethod: return prop->GetMethod && prop->GetMethod(instance).Code == nullptr;
    case tkVariant: return prop->GetVar && prop->GetVar(instance).IsEmpty();
    // Kinds not listed above are reported as being at their default.
    default: return true;
    }
}

// ---- class registry

namespace {
struct TRegisteredClass {
    TClass Class;
    TComponentFactory Factory;
};
std::mutex gClassesLock;
// The list is built on the first call, so a registration made during another unit's static
// initialisation finds it ready. Callers hold gClassesLock while they use the reference.
std::vector<TRegisteredClass>& Registered() {
    static std::vector<TRegisteredClass> classes;
    return classes;
}
} // namespace

void RegisterClassFactory(TClass cls, TComponentFactory factory) {
    QX_ASSERT(cls != nullptr);
    std::lock_guard<std::mutex> lock(gClassesLock);
    // The first registration of a class stands; a later one with a different factory is ignored.
    for (const TRegisteredClass& r : Registered())
        if (r.Class == cls) return;
    // The factory may be null: the class can then be found by name, and CreateComponent looks for
    // a factory in its published table.
    Registered().push_back({cls, factory});
}

void UnRegisterClass(TClass cls) {
    std::lock_guard<std::mutex> lock(gClassesLock);
    auto& v = Registered();
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->Class == cls) {
            v.erase(it);
            // Leaves at once because erase invalidates the iterator; a class is listed at most
            // once, so nothing remains to remove. A class that was not registered is passed over
            // silently.
            return;
        }
}

TClass GetClass(const String& name) {
    std::lock_guard<std::mutex> lock(gClassesLock);
    for (const TRegisteredClass& r : Registered())
        if (SameIdent(r.Class->Name, name)) return r.Class;
    return nullptr;
}

TClass FindClass(const String& name) {
    TClass c = GetClass(name);
    if (!c) throw EClassNotFound(u"Class " + name + u" not found");
    return c;
}

std::vector<TClass> GetRegisteredClasses() {
    std::lock_guard<std::mutex> lock(gClassesLock);
    // A copy, so the caller can go through it without the lock while classes are registered or
    // removed.
    std::vector<TClass> out;
    out.reserve(Registered().size());
    for (const TRegisteredClass& r : Registered()) out.push_back(r.Class);
    return out;
}

TComponent* CreateComponent(TClass cls, TComponent* owner) {
    QX_ASSERT(cls != nullptr);
    TComponentFactory factory = nullptr;
    {
        // The lock ends with this block. GetClass below takes the same mutex, which is not
        // recursive, and a factory may itself use the registry.
        std::lock_guard<std::mutex> lock(gClassesLock);
        for (const TRegisteredClass& r : Registered())
            if (r.Class == cls) factory = r.Factory;
    }
    if (!factory)
        if (const TPublishedInfo* table = OwnTable(cls)) factory = table->Factory;
    if (!factory) {
        // Tells a class that is registered without any factory from one that is not registered, so
        // the message fits the case.
        if (GetClass(cls->Name) == cls)
            throw EClassNotFound(u"Class " + String(cls->Name) + u" is made only by its owner");
        throw EClassNotFound(u"Class " + String(cls->Name) + u" not found");
    }
    return factory(owner);
}
