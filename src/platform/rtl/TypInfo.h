// The platform's run-time type information: enumeration types, published properties per class (one table
// next to each class, a descendant adding to its parent's), class attributes, reading and writing
// properties by name, and the registry of classes that streams create by name.
//
// A class publishes properties with QX_PUBLISHED in its body and one table in its unit:
//
//     const TPublishedInfo* TControl::QxPublishedInfo() {
//         return QxPublish<TControl>([](TPublisher<TControl>& p) {
//             p.Property(u"Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
//             p.Property(u"Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
//         });
//     }
//
// The kind of a property follows from its getter's type: bool (Boolean), integers, Int64, Char, enumerations
// that carry type information (QX_TYPEINFO_ENUM), TSet<E>, float and double, String, Variant, pointers to
// TObject descendants (class) and TMethodEvent<...> (method). Getters and setters are member functions or
// fields; a property without setter is read-only.
#pragma once

#include <any>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Variants.h"

QX_EXCEPTION(EPropertyError, Exception)
QX_EXCEPTION(EPropertyConvertError, Exception)

enum TTypeKind : uint8_t {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod, tkWChar,
    tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray, tkUString,
    tkClassRef, tkPointer, tkProcedure
};
// Scoped: the dataset base's field types (DB.h) own the names ftSingle and ftExtended.
enum class TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// One type description. Enumerations number their identifiers from MinValue; a set names the enumeration
// of its elements (at most 32, bit n for ordinal n).
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    String Name;
    Int64 MinValue = 0;
    Int64 MaxValue = 0;
    std::vector<String> Names;
    const TTypeInfo* CompType = nullptr;
    TFloatType FloatType = TFloatType::ftDouble;
    TClass ClassType = nullptr;
};
using PTypeInfo = const TTypeInfo*;

// The identifier of an ordinal value; the empty text outside the enumeration (integers: the decimal text).
String GetEnumName(PTypeInfo typeInfo, Integer value);
// The ordinal of an identifier, compared ignoring case; -1 when it is none of the enumeration's.
Integer GetEnumValue(PTypeInfo typeInfo, const String& name);
// Builds an enumeration's type information from its identifiers, as "alNone, alTop, alBottom".
TTypeInfo MakeEnumTypeInfo(const char16_t* name, const char16_t* identifiers);

// Gives an enumeration (declared with consecutive values from 0) its type information; write it next to the
// enumeration, in the same namespace: QX_TYPEINFO_ENUM(TAlign, alNone, alTop, alBottom)
#define QX_TYPEINFO_ENUM(Type, ...)                                                                        \
    inline PTypeInfo QxTypeInfo(Type*) {                                                                    \
        static const TTypeInfo info = MakeEnumTypeInfo(u## #Type, u"" #__VA_ARGS__);                        \
        return &info;                                                                                       \
    }

QX_TYPEINFO_ENUM(TOperation, opInsert, opRemove)
QX_TYPEINFO_ENUM(TComponentStateItem, csLoading, csReading, csWriting, csDestroying, csDesigning)
QX_TYPEINFO_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)

// A method pointer of any signature as the property accessors pass it: Code and Data are null exactly when
// no handler is assigned; Event holds the TMethodEvent itself.
struct TMethod {
    const void* Code = nullptr;
    void* Data = nullptr;
    std::any Event;
};

// ---- type information of the built-in types

PTypeInfo BooleanTypeInfo();
PTypeInfo WideCharTypeInfo();
PTypeInfo StringTypeInfo();
PTypeInfo VariantTypeInfo();
PTypeInfo Int64TypeInfo();
PTypeInfo MethodTypeInfo();
PTypeInfo FloatTypeInfo(TFloatType floatType);
PTypeInfo IntegerTypeInfo(const char16_t* name, Int64 minValue, Int64 maxValue);
// A set type over an enumeration, named "set of" and the enumeration's name.
PTypeInfo SetTypeInfo(PTypeInfo compType);
PTypeInfo ClassTypeInfo(const TClassInfo& cls);

template <class T> struct QxIsSet : std::false_type {};
template <class E> struct QxIsSet<TSet<E>> : std::true_type {
    using Element = E;
};
template <class T> struct QxIsMethod : std::false_type {};
template <class... A> struct QxIsMethod<TMethodEvent<A...>> : std::true_type {};

// TypeInfo<T>(): the type information of T.
template <class T> PTypeInfo TypeInfo() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) return BooleanTypeInfo();
    else if constexpr (std::is_same_v<U, Char>) return WideCharTypeInfo();
    else if constexpr (std::is_same_v<U, String>) return StringTypeInfo();
    else if constexpr (std::is_same_v<U, Variant>) return VariantTypeInfo();
    else if constexpr (std::is_same_v<U, float>) return FloatTypeInfo(TFloatType::ftSingle);
    else if constexpr (std::is_floating_point_v<U>) return FloatTypeInfo(TFloatType::ftDouble);
    else if constexpr (std::is_integral_v<U> && sizeof(U) == 8) return Int64TypeInfo();
    else if constexpr (std::is_integral_v<U>) {
        static const PTypeInfo info = IntegerTypeInfo(
            std::is_signed_v<U> ? (sizeof(U) == 1 ? u"ShortInt" : sizeof(U) == 2 ? u"SmallInt" : u"Integer")
                                : (sizeof(U) == 1 ? u"Byte" : sizeof(U) == 2 ? u"Word" : u"Cardinal"),
            static_cast<Int64>(std::numeric_limits<U>::min()), static_cast<Int64>(std::numeric_limits<U>::max()));
        return info;
    } else if constexpr (std::is_enum_v<U>) return QxTypeInfo(static_cast<U*>(nullptr));
    else if constexpr (QxIsSet<U>::value) {
        static const PTypeInfo info = SetTypeInfo(TypeInfo<typename QxIsSet<U>::Element>());
        return info;
    } else if constexpr (QxIsMethod<U>::value) return MethodTypeInfo();
    else if constexpr (std::is_pointer_v<U> && std::is_base_of_v<TObject, std::remove_pointer_t<U>>)
        return ClassTypeInfo(std::remove_pointer_t<U>::StaticClassInfo());
    else static_assert(sizeof(U) == 0, "no type information for this type");
}

// ---- attributes

// The root of attribute classes: objects attached to a class declaration.
class TCustomAttribute : public TObject {
    QX_CLASS(TCustomAttribute, TObject)
};

// ---- published properties

// One published property. The accessors are those of its kind group: ordinal (integers, characters,
// enumerations, sets, Int64), float, string, class, method, variant.
struct TPropInfo {
    String Name;
    PTypeInfo PropType = nullptr;
    TClass Owner = nullptr; // the class that publishes it
    Integer NameIndex = 0;  // position in the class's full list
    bool HasDefault = false;
    Int64 Default = 0;
    bool HasGetter = false;
    bool HasSetter = false;
    std::function<bool(TObject*)> Stored; // empty: always stored
    // Integer properties whose values have identifiers (colours, character sets): a component stream writes
    // the identifier when the value has one and reads an identifier or an integer.
    bool (*IntToIdent)(Integer value, String& ident) = nullptr;
    bool (*IdentToInt)(const String& ident, Integer& value) = nullptr;

    std::function<Int64(TObject*)> GetOrd;
    std::function<void(TObject*, Int64)> SetOrd;
    std::function<Double(TObject*)> GetFloat;
    std::function<void(TObject*, Double)> SetFloat;
    std::function<String(TObject*)> GetStr;
    std::function<void(TObject*, const String&)> SetStr;
    std::function<TObject*(TObject*)> GetObj;
    std::function<void(TObject*, TObject*)> SetObj;
    std::function<TMethod(TObject*)> GetMethod;
    std::function<void(TObject*, const TMethod&)> SetMethod;
    std::function<Variant(TObject*)> GetVar;
    std::function<void(TObject*, const Variant&)> SetVar;
};
using PPropInfo = const TPropInfo*;

class TComponent;
using TComponentFactory = TComponent* (*)(TComponent* owner);
template <class C> TComponent* QxComponentFactory(TComponent* owner) { return new C(owner); }

// The table of one class: its own properties in declaration order, its attributes, and for a component
// class that can be made from an owner alone, its virtual constructor.
struct TPublishedInfo {
    TClass ClassType = nullptr;
    std::vector<TPropInfo> Props;
    std::vector<std::unique_ptr<TCustomAttribute>> Attributes;
    TComponentFactory Factory = nullptr;
};

namespace QxTypInfoDetail {
template <class M> struct MemberTraits;
template <class C, class R> struct MemberTraits<R (C::*)() const> {
    using Value = std::remove_cvref_t<R>;
};
template <class C, class R> struct MemberTraits<R (C::*)()> {
    using Value = std::remove_cvref_t<R>;
};
template <class C, class R> struct MemberTraits<R C::*> {
    using Value = std::remove_cvref_t<R>;
};

template <class C, class G> decltype(auto) Get(TObject* obj, G getter) {
    C* self = static_cast<C*>(obj);
    if constexpr (std::is_member_function_pointer_v<G>) return (self->*getter)();
    else return (self->*getter);
}
template <class C, class S, class V> void Set(TObject* obj, S setter, V&& value) {
    C* self = static_cast<C*>(obj);
    if constexpr (std::is_member_function_pointer_v<S>) (self->*setter)(std::forward<V>(value));
    else self->*setter = std::forward<V>(value);
}
template <class T> Int64 ToOrd(const T& v) {
    if constexpr (QxIsSet<T>::value) return static_cast<Int64>(v.Bits());
    else return static_cast<Int64>(v);
}
// Raises EPropertyConvertError "Invalid property value" for an ordinal outside the type's range.
void CheckOrdRange(PTypeInfo type, Int64 value);
template <class T> T FromOrd(PTypeInfo type, Int64 v) {
    if constexpr (std::is_same_v<T, bool>) return v != 0;
    else {
        CheckOrdRange(type, v);
        if constexpr (QxIsSet<T>::value) return T::FromBits(static_cast<uint32_t>(v));
        else return static_cast<T>(v);
    }
}
const void* MethodCodeTag();
} // namespace QxTypInfoDetail

// Handle on a property just published, to give it a default or a stored rule.
template <class C> class TPropDecl {
public:
    TPropDecl(TPublishedInfo& info, size_t index) : fInfo(info), fIndex(index) {}
    // The value not written to component streams (ordinal kinds).
    template <class T> TPropDecl& Default(T value) {
        fInfo.Props[fIndex].HasDefault = true;
        fInfo.Props[fIndex].Default = QxTypInfoDetail::ToOrd(value);
        return *this;
    }
    TPropDecl& Idents(bool (*intToIdent)(Integer, String&), bool (*identToInt)(const String&, Integer&)) {
        fInfo.Props[fIndex].IntToIdent = intToIdent;
        fInfo.Props[fIndex].IdentToInt = identToInt;
        return *this;
    }
    TPropDecl& Stored(bool stored) {
        fInfo.Props[fIndex].Stored = [stored](TObject*) { return stored; };
        return *this;
    }
    TPropDecl& Stored(bool (C::*isStored)() const) {
        fInfo.Props[fIndex].Stored = [isStored](TObject* o) { return (static_cast<C*>(o)->*isStored)(); };
        return *this;
    }

private:
    TPublishedInfo& fInfo;
    size_t fIndex;
};

// Fills the table of class C.
template <class C> class TPublisher {
public:
    explicit TPublisher(TPublishedInfo& info) : fInfo(info) {}

    // Getter: a const member function or a field; setter: a member function taking the value, a field, or
    // nullptr for a read-only property.
    template <class G, class S = std::nullptr_t> TPropDecl<C> Property(const String& name, G getter, S setter = nullptr) {
        using T = typename QxTypInfoDetail::MemberTraits<G>::Value;
        using namespace QxTypInfoDetail;
        constexpr bool hasSetter = !std::is_same_v<S, std::nullptr_t>;
        TPropInfo p;
        p.Name = name;
        p.PropType = TypeInfo<T>();
        p.Owner = &C::StaticClassInfo();
        p.HasGetter = true;
        p.HasSetter = hasSetter;
        const PTypeInfo type = p.PropType;
        if constexpr (std::is_same_v<T, String>) {
            p.GetStr = [getter](TObject* o) { return String(Get<C>(o, getter)); };
            if constexpr (hasSetter) p.SetStr = [setter](TObject* o, const String& v) { Set<C>(o, setter, v); };
        } else if constexpr (std::is_same_v<T, Variant>) {
            p.GetVar = [getter](TObject* o) { return Variant(Get<C>(o, getter)); };
            if constexpr (hasSetter) p.SetVar = [setter](TObject* o, const Variant& v) { Set<C>(o, setter, v); };
        } else if constexpr (std::is_floating_point_v<T>) {
            p.GetFloat = [getter](TObject* o) { return static_cast<Double>(Get<C>(o, getter)); };
            if constexpr (hasSetter)
                p.SetFloat = [setter](TObject* o, Double v) { Set<C>(o, setter, static_cast<T>(v)); };
        } else if constexpr (std::is_pointer_v<T>) {
            p.GetObj = [getter](TObject* o) -> TObject* { return Get<C>(o, getter); };
            if constexpr (hasSetter)
                p.SetObj = [setter](TObject* o, TObject* v) {
                    using Target = std::remove_pointer_t<T>;
                    if (v && !v->InheritsFrom(Target::StaticClassInfo()))
                        throw EPropertyConvertError(u"Invalid property value");
                    Set<C>(o, setter, static_cast<T>(v));
                };
        } else if constexpr (QxIsMethod<T>::value) {
            p.GetMethod = [getter](TObject* o) {
                TMethod m;
                const T ev = Get<C>(o, getter);
                if (ev.Assigned()) {
                    m.Code = MethodCodeTag();
                    m.Data = ev.Data();
                    m.Event = ev;
                }
                return m;
            };
            if constexpr (hasSetter)
                p.SetMethod = [setter](TObject* o, const TMethod& m) {
                    if (!m.Event.has_value()) {
                        Set<C>(o, setter, T());
                        return;
                    }
                    const T* ev = std::any_cast<T>(&m.Event);
                    if (!ev) throw EPropertyConvertError(u"Invalid property value");
                    Set<C>(o, setter, *ev);
                };
        } else {
            p.GetOrd = [getter](TObject* o) { return ToOrd<T>(Get<C>(o, getter)); };
            if constexpr (hasSetter)
                p.SetOrd = [setter, type](TObject* o, Int64 v) { Set<C>(o, setter, FromOrd<T>(type, v)); };
        }
        fInfo.Props.push_back(std::move(p));
        return TPropDecl<C>(fInfo, fInfo.Props.size() - 1);
    }

    // Attaches an attribute object to the class.
    template <class A, class... Args> void Attribute(Args&&... args) {
        fInfo.Attributes.push_back(std::make_unique<A>(std::forward<Args>(args)...));
    }

private:
    TPublishedInfo& fInfo;
};

// The table of class C, built once by Fill on first use.
template <class C, class F> const TPublishedInfo* QxPublish(F fill) {
    static const TPublishedInfo* info = [&] {
        static TPublishedInfo table;
        table.ClassType = &C::StaticClassInfo();
        if constexpr (std::is_base_of_v<TComponent, C> && !std::is_abstract_v<C> &&
                      std::is_constructible_v<C, TComponent*>)
            table.Factory = &QxComponentFactory<C>;
        TPublisher<C> publisher(table);
        fill(publisher);
        return &table;
    }();
    return info;
}

// ---- lookups

// Every published property of the class, ancestors' first, in declaration order; a descendant that
// publishes a property again under the same name replaces the ancestor's in its place.
std::vector<PPropInfo> GetPropList(TClass cls);
// The property named so (ignoring case); null when the class does not publish it.
PPropInfo GetPropInfo(TClass cls, const String& name);
PPropInfo GetPropInfo(const TObject* instance, const String& name);
bool IsPublishedProp(const TObject* instance, const String& name);
// The property's kind; raises EPropertyError "Property %s does not exist".
TTypeKind PropType(const TObject* instance, const String& name);
// The property of that name or EPropertyError "Property %s does not exist".
PPropInfo FindPropInfo(const TObject* instance, const String& name);

// The class's own attributes (ancestors' not included), in declaration order.
std::vector<const TCustomAttribute*> GetAttributes(TClass cls);

// ---- typed accessors (a kind that does not fit raises EPropertyError "Invalid property type: %s";
// a property without setter EPropertyError "Property is read-only")

Int64 GetOrdProp(TObject* instance, PPropInfo prop);
void SetOrdProp(TObject* instance, PPropInfo prop, Int64 value);
String GetEnumProp(TObject* instance, PPropInfo prop);
// Raises EPropertyConvertError "Invalid property element: %s" for an identifier of no value.
void SetEnumProp(TObject* instance, PPropInfo prop, const String& value);
String GetSetProp(TObject* instance, PPropInfo prop, bool brackets = false);
void SetSetProp(TObject* instance, PPropInfo prop, const String& value);
Int64 GetInt64Prop(TObject* instance, PPropInfo prop);
void SetInt64Prop(TObject* instance, PPropInfo prop, Int64 value);
Double GetFloatProp(TObject* instance, PPropInfo prop);
void SetFloatProp(TObject* instance, PPropInfo prop, Double value);
String GetStrProp(TObject* instance, PPropInfo prop);
void SetStrProp(TObject* instance, PPropInfo prop, const String& value);
TObject* GetObjectProp(TObject* instance, PPropInfo prop);
void SetObjectProp(TObject* instance, PPropInfo prop, TObject* value);
TMethod GetMethodProp(TObject* instance, PPropInfo prop);
void SetMethodProp(TObject* instance, PPropInfo prop, const TMethod& value);
Variant GetVariantProp(TObject* instance, PPropInfo prop);
void SetVariantProp(TObject* instance, PPropInfo prop, const Variant& value);

// Set texts: "a,b" (with brackets "[a,b]"); reading accepts both and blanks around names.
String SetToString(PTypeInfo setType, uint32_t value, bool brackets = false);
uint32_t StringToSet(PTypeInfo setType, const String& value);

// By name, as a variant: enumerations and sets as their identifiers (Booleans as Booleans), classes as the
// object's address (Int64, empty for nil); raises EPropertyError for a name the class does not publish.
Variant GetPropValue(TObject* instance, const String& name, bool preferStrings = true);
// Converts the variant to the property's kind; conversion failures raise the variant's or the
// property's conversion error.
void SetPropValue(TObject* instance, const String& name, const Variant& value);

// The property's stored rule (true without one).
bool IsStoredProp(TObject* instance, PPropInfo prop);
// True when the value equals the declared default (ordinals), or is 0, empty or nil (the other kinds; an
// ordinal property without default is never at its default).
bool IsDefaultPropValue(TObject* instance, PPropInfo prop);

// ---- classes that streams create by name

QX_EXCEPTION(EClassNotFound, EFilerError)

// Makes class C known by its name (RegisterClass<TButton>()); registering it again changes nothing. A class
// that only its owner makes (a collection, a column's part) is known by name and has no factory. A family whose
// classes answer something as classes (static members) records each class's answers as it is registered: its
// root declares `template <class C> static void QxClassRegistered()`.
void RegisterClassFactory(TClass cls, TComponentFactory factory);
template <class C> void RegisterClass() {
    if constexpr (std::is_base_of_v<TComponent, C> && !std::is_abstract_v<C> && std::is_constructible_v<C, TComponent*>)
        RegisterClassFactory(&C::StaticClassInfo(), &QxComponentFactory<C>);
    else
        RegisterClassFactory(&C::StaticClassInfo(), nullptr);
    if constexpr (requires { C::template QxClassRegistered<C>(); }) C::template QxClassRegistered<C>();
}
void UnRegisterClass(TClass cls);
// The registered class of that name (ignoring case), or null.
TClass GetClass(const String& name);
// As GetClass, raising EClassNotFound "Class %s not found".
TClass FindClass(const String& name);
// Every registered class, in the order of registration.
std::vector<TClass> GetRegisteredClasses();
// Creates a component of the class: by its registered factory, else by the virtual constructor of its own
// published table; raises EClassNotFound "Class %s not found" when it has neither.
TComponent* CreateComponent(TClass cls, TComponent* owner);
