/*
 * Fills a TfsScript with the standard script library: type names, conversion, string, math, array
 * and date routines, and wrappers for a few host classes. A routine is a lambda over one variant
 * array of arguments: it reads them by index, returns its result as a Variant, and puts a changed
 * var parameter back into the same array at its own position. Members of the wrapped classes check
 * their object through Self, apart from those of TObject. Constructors go through Construct, which
 * hands the script an owning ARC variant, while objects that others own travel as plain handles.
 * RegisterSysRTTI runs the whole in order: types, then routines, then classes.
 */
#include "platform/fastscript/uFsSysRTTI.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/VarArrayItems.h"
#include "runtime/iQRLMessageBox.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsDesignatorCalc.h"
#include "scripting/uFsScript.h"

namespace {

// Strings and arrays that scripts size themselves stay below this, so that a wrong length is an error and
// not an exhausted process.
constexpr Integer cMaxScriptLength = 1 << 24;

const char16_t* const ctConv = u"ctConv";
const char16_t* const ctString = u"ctString";
const char16_t* const ctMath = u"ctMath";
const char16_t* const ctDate = u"ctDate";
const char16_t* const ctOther = u"ctOther";

// Arguments count from 0 in the order of the declaration: in Insert(Source; var S; Index) the text
// S is argument 1 and Index is argument 2.
Variant P(const Variant& AParams, Integer AIndex) { return VarArrayGet(AParams, {AIndex}); }

// The text of argument AIndex, read in place.
String PStr(const Variant& AParams, Integer AIndex) {
    // With a pointer to the element its text is taken straight from the array; when there is none,
    // the general element read below goes through a Variant of its own.
    if (const Variant* item = VarArrayVariantItem(AParams, AIndex)) return item->AsString();
    return P(AParams, AIndex).AsString();
}

using TFunc = std::function<Variant(Variant& AParams)>;

// Fits a routine that needs nothing but its arguments to the method event: the object, class and
// name given by the caller are dropped. AFunc is moved into the lambda, so it lives as long as the
// registered event does.
void AddFunc(TfsScript* AScript, const char16_t* ASyntax, const char16_t* ACategory, TFunc AFunc) {
    AScript->AddMethod(ASyntax,
                       TfsCallMethodEvent([f = std::move(AFunc)](TObject*, TClass, const String&, Variant& AParams) {
                           return f(AParams);
                       }),
                       ACategory);
}

// A number that keeps the Integer kind while it fits.
Variant IntValue(Int64 AValue) {
    // 2147483647 comes back as Integer and 2147483648 as Int64. The kind is visible to later
    // calls: IntToHex chooses its width by it.
    if (AValue >= INT32_MIN && AValue <= INT32_MAX) return Variant(static_cast<Integer>(AValue));
    return Variant(AValue);
}

// Being noreturn, it can end a check: the code after the call runs just for values that passed.
[[noreturn]] void InvalidFloatOp() { throw EInvalidOp(u"Invalid floating point operation"); }

// A float that must become a 64-bit integer.
Int64 ToInt64(double AValue) {
    // 2^63 is the first value that no longer fits
    if (!std::isfinite(AValue) || AValue >= 9223372036854775808.0 || AValue < -9223372036854775808.0)
        InvalidFloatOp();
    // The checks must come before this cast, because C++ leaves the conversion of a double outside
    // the Int64 range undefined. -2^63 itself passes, since it fits exactly.
    return static_cast<Int64>(AValue);
}

// Must run before a length is used for any allocation or bound. The limit itself, 16777216, is
// still accepted; one more raises, and a negative length raises a different error class.
void CheckLength(Integer ALength) {
    if (ALength < 0) throw ERangeError(u"Range check error");
    if (ALength > cMaxScriptLength)
        throw EOutOfMemory(Format(u"Length %d is more than a script may allocate", {ALength}));
}

// The argument list of Format: a script's array of values, or one value.
std::vector<TVarRec> FormatArgs(const Variant& AArgs) {
    // Two passes: the values are first gathered into one list, whatever form AArgs had, then each
    // is converted by its kind. An Empty AArgs leaves the list without any argument.
    std::vector<Variant> values;
    if (VarIsArray(AArgs)) {
        if (VarArrayDimCount(AArgs) != 1) throw EConvertError(u"Format arguments must be a list of values");
        // The bounds come from the array itself, so one that runs from 5 to 7 gives three
        // arguments, and one whose upper bound is below its lower gives none.
        for (Integer i = VarArrayLowBound(AArgs, 1); i <= VarArrayHighBound(AArgs, 1); ++i)
            values.push_back(VarArrayGet(AArgs, {i}));
    } else if (!AArgs.IsEmpty()) {
        // A single value is wrapped as a list of one, so a script may write Format('%d', 5)
        // without building an array.
        values.push_back(AArgs);
    }
    std::vector<TVarRec> result;
    result.reserve(values.size());
    for (const Variant& v : values) {
        // The order of the tests matters. VarIsOrdinal accepts Booleans too, so they are taken
        // earlier and become words instead of numbers; a UInt64 is taken earlier because a value
        // above 9223372036854775807 would not survive AsInt64.
        const TVarType t = VarType(v);
        if (t == varEmpty || t == varNull)
            result.emplace_back(String());
        else if (t == varBoolean)
            result.emplace_back(BoolToStr(v.AsBoolean(), true));
        else if (t == varUInt64)
            result.emplace_back(v.AsUInt64());
        else if (VarIsOrdinal(v))
            result.emplace_back(v.AsInt64());
        else if (VarIsFloat(v) || t == varDate)
            result.emplace_back(v.AsDouble());
        else if (VarIsArray(v))
            throw EConvertError(u"Format argument cannot be an array");
        else
            result.emplace_back(v.AsString());
    }
    return result;
}

// ---- objects

// The live object a script value names: nil for Null, empty and 0; a handle that names no live object raises.
TObject* ObjectArg(const Variant& V) {
    // Texts, floats and Booleans are refused before the lookup. Booleans need a test of their own
    // because they count as ordinals, and True would otherwise be looked up as if it were a
    // handle.
    if (!V.IsNull() && !V.IsEmpty() && !VarIsARC(V) && (!VarIsOrdinal(V) || VarType(V) == varBoolean))
        throw EInvalidCast(u"Invalid class typecast");
    return fsObjectOfValue(V);
}

// Nil passes through as a null pointer, so the caller has to cope with a missing object; a live
// object of another class raises instead of being mistaken for nil.
template <class T> T* ObjectArgOf(const Variant& V) {
    TObject* obj = ObjectArg(V);
    if (!obj) return nullptr;
    auto* t = dynamic_cast<T*>(obj);
    if (!t)
        throw EInvalidCast(Format(u"%s is not a %s", {obj->ClassName(), String(T::StaticClassInfo().Name)}));
    return t;
}

// An object that the script does not own: its handle, Null for nil.
Variant ObjectValue(const TObject* AObject) { return AObject ? Variant(AObject->QxHandle()) : Null(); }

// The object of a member call, which must be there and of the member's class (told by the class records:
// every member call passes here).
template <class T> T* Self(TObject* AInstance, const char16_t* AMember) {
    // The nil test comes first, since the class test is made through the instance. The static_cast
    // is valid just because Is<T> has said yes. AMember serves the error texts alone.
    if (!AInstance) throw EInvalidPointer(Format(u"%s of a nil object", {String(AMember)}));
    auto* t = AInstance->Is<T>() ? static_cast<T*>(AInstance) : nullptr;
    if (!t)
        throw EInvalidCast(
            Format(u"%s of %s: not a %s", {String(AMember), AInstance->ClassName(), String(T::StaticClassInfo().Name)}));
    return t;
}

// The class the script named before a constructor or a class method, else ADefault.
TClass NamedClass(TfsMethodHelper* ACaller, TClass ADefault) {
    // Lets a constructor declared for a base class create the descendant that the script wrote. A
    // parent that is no class item, or a class item without a class, falls back to ADefault.
    if (auto* cls = dynamic_cast<TfsClassVariable*>(ACaller->ParentRef()))
        if (cls->ClassRef()) return cls->ClassRef();
    return ADefault;
}

// A new object of a class that scripts may create: a component class by its factory, else the standard ones.
TObject* NewObjectOf(TClass AClass) {
    // The published record is used when it describes AClass itself. A record that belongs to
    // another class, such as an ancestor, would have its factory make an object of the wrong
    // class.
    const TPublishedInfo* published = AClass->Published ? AClass->Published() : nullptr;
    if (published && published->ClassType == AClass && published->Factory) return published->Factory(nullptr);
    // The comparisons below are exact, not by ancestry: a descendant without a factory of its own
    // reaches the error at the end and is never replaced by a plain instance of its base.
    if (AClass == &TStringList::StaticClassInfo()) return new TStringList();
    // Made without an owner; the script's TComponent constructor inserts it into one afterwards,
    // when the script gave one.
    if (AClass == &TComponent::StaticClassInfo()) return new TComponent(nullptr);
    if (AClass == &TPersistent::StaticClassInfo()) return new TPersistent();
    if (AClass == &Exception::StaticClassInfo()) return new Exception();
    if (AClass == &TObject::StaticClassInfo()) return new TObject();
    throw EInvalidOperation(Format(u"Scripts cannot create an instance of %s", {String(AClass->Name)}));
}

// A constructor called through a class name. The class item may have made the instance already (a host class
// registered to make its instances before the constructor runs); otherwise it is made here for the class the
// script named. AInit completes it; the script owns the result, an ARC variant, and a failure frees the object.
Variant Construct(TObject* AInstance, TfsMethodHelper* ACaller, TClass ABase,
                  const std::function<void(TObject*)>& AInit) {
    // The class item tells both which class to create and whether the engine has made the instance
    // already, so nothing can be constructed without it.
    auto* cls = dynamic_cast<TfsClassVariable*>(ACaller->ParentRef());
    if (!cls) throw EInvalidOperation(Format(u"Constructor %s needs a class name", {ACaller->Name()}));
    // an instance that the class item did not make is the argument of a type cast: not the script's to own
    if (AInstance && (!cls->NewInstanceBeforeConstructor() || VarIsARC(ACaller->ParentValue())))
        throw EInvalidOperation(Format(u"Constructor %s needs a class name", {ACaller->Name()}));
    // Ownership starts here and not earlier: an AInstance refused above belongs to someone else
    // and must not be deleted. From here on an exception in the class check or in AInit frees the
    // object.
    std::unique_ptr<TObject> obj(AInstance ? AInstance : NewObjectOf(NamedClass(ACaller, ABase)));
    if (!obj->InheritsFrom(*ABase))
        throw EInvalidCast(Format(u"%s is not a %s", {obj->ClassName(), String(ABase->Name)}));
    // The inheritance check just above is what makes the static_cast inside the AInit functions
    // valid, so the two must keep this order.
    AInit(obj.get());
    // The pointer is released after the variant exists. If making the variant throws, obj still
    // frees the object; without the release, obj and the variant would both own it.
    Variant result = VarARCFromObject(obj.get());
    obj.release();
    return result;
}

// ---- registration

void RegisterTypes(TfsScript* S) {
    // Many names share one kind, and the width is lost on the way: Byte, Word and Cardinal are all
    // fvtInt, and Currency and TDateTime are both fvtFloat. A script variable declared as Byte is
    // therefore registered no differently from an Integer.
    const std::pair<const char16_t*, TfsVarType> types[] = {
        {u"Integer", fvtInt},         {u"Boolean", fvtBool},       {u"String", fvtString},
        {u"Extended", fvtFloat},      {u"Char", fvtChar},          {u"Variant", fvtVariant},
        {u"Int64", fvtInt64},         {u"Array", fvtArray},        {u"Constructor", fvtConstructor},
        {u"Byte", fvtInt},            {u"Word", fvtInt},           {u"Cardinal", fvtInt},
        {u"ShortInt", fvtInt},        {u"SmallInt", fvtInt},       {u"LongInt", fvtInt},
        {u"Double", fvtFloat},        {u"Single", fvtFloat},       {u"Currency", fvtFloat},
        {u"TDateTime", fvtFloat},     {u"Real", fvtFloat},         {u"WideString", fvtString},
        {u"AnsiString", fvtString},   {u"UnicodeString", fvtString}};
    for (const auto& [name, kind] : types) S->AddType(name, kind);
}

void RegisterConversions(TfsScript* S) {
    AddFunc(S, u"function IntToStr(Value: Int64): String", ctConv,
            [](Variant& A) { return Variant(IntToStr(P(A, 0).AsInt64())); });
    AddFunc(S, u"function StrToInt(S: String): Integer", ctConv,
            [](Variant& A) { return Variant(StrToInt(PStr(A, 0))); });
    AddFunc(S, u"function StrToIntDef(S: String; Default: Integer): Integer", ctConv,
            [](Variant& A) { return Variant(StrToIntDef(PStr(A, 0), P(A, 1).AsInteger())); });
    AddFunc(S, u"function FloatToStr(Value: Extended): String", ctConv,
            [](Variant& A) { return Variant(FloatToStr(P(A, 0).AsDouble())); });
    AddFunc(S, u"function StrToFloat(S: String): Extended", ctConv,
            [](Variant& A) { return Variant(StrToFloat(PStr(A, 0))); });
    // The default is written as 0, which AsBoolean reads as False, so a call with one argument
    // behaves as UseBoolStrs = False.
    AddFunc(S, u"function BoolToStr(B: Boolean; UseBoolStrs: Boolean = 0): String", ctConv,
            [](Variant& A) { return Variant(BoolToStr(P(A, 0).AsBoolean(), P(A, 1).AsBoolean())); });
    AddFunc(S, u"function IntToHex(Value: Int64; Digits: Integer): String", ctConv, [](Variant& A) {
        const Variant v = P(A, 0);
        const Integer digits = P(A, 1).AsInteger();
        // Digits asks for padding, so it is bounded here: 255 is accepted, while 256 and -1 raise.
        if (digits < 0 || digits > 255) throw ERangeError(u"Range check error");
        // an Integer shows its own width, as the host's IntToHex of an Integer does
        if (VarType(v) == varInteger || VarType(v) == varSmallint || VarType(v) == varShortInt)
            return Variant(IntToHex(v.AsInteger(), digits));
        // Other kinds are widened to 64 bits: -1 held as an Int64 gives sixteen F digits, where
        // the Integer -1 in the branch above gives eight.
        return Variant(IntToHex(v.AsInt64(), digits));
    });
    AddFunc(S, u"function VarToStr(V: Variant): String", ctConv,
            [](Variant& A) { return Variant(VarToStr(P(A, 0))); });
    S->AddConst(u"Null", u"Variant", Null());
    AddFunc(S, u"function VarIsNull(V: Variant): Boolean", ctConv,
            [](Variant& A) { return Variant(VarIsNull(P(A, 0))); });
    // The arguments are converted before the format text is read, so a bad list raises first.
    // FormatSettings is read at each call, and a change of its separators shows in the next one.
    AddFunc(S, u"function Format(Fmt: String; Args: Variant): String", ctConv, [](Variant& A) {
        const std::vector<TVarRec> args = FormatArgs(P(A, 1));
        return Variant(Format(PStr(A, 0), args.data(), args.size(), FormatSettings));
    });
}

void RegisterStrings(TfsScript* S) {
    // The order of the names matters: StringReplace below turns the set into a mask by element
    // number, so the names must keep the order of the host's flag bits.
    S->AddEnumSet(u"TReplaceFlags", u"rfReplaceAll, rfIgnoreCase");
    AddFunc(S, u"function Length(S: Variant): Integer", ctString, [](Variant& A) {
        const Variant v = P(A, 0);
        // Null and Empty count as length 0, so a script can measure a variable that was not filled
        // yet.
        if (v.IsNull() || v.IsEmpty()) return Variant(0);
        // The first dimension alone is counted: bounds 0 to 4 give 5, and the bounds 0 to -1 that
        // SetLength makes for length 0 give 0.
        if (VarIsArray(v)) return Variant(VarArrayHighBound(v, 1) - VarArrayLowBound(v, 1) + 1);
        // Any other value is measured by its text, so Length(12345) is 5.
        return Variant(Length(v.AsString()));
    });
    // When Count is left out the largest Integer stands in for it, so the copy runs to the end of
    // the text.
    AddFunc(S, u"function Copy(S: String; Index: Integer; Count: Integer = 2147483647): String", ctString,
            [](Variant& A) { return Variant(Copy(PStr(A, 0), P(A, 1).AsInteger(), P(A, 2).AsInteger())); });
    AddFunc(S, u"function Pos(SubStr, S: String): Integer", ctString,
            [](Variant& A) { return Variant(Pos(PStr(A, 0), PStr(A, 1))); });
    AddFunc(S, u"procedure Delete(var S: String; Index, Count: Integer)", ctString, [](Variant& A) {
        String s = PStr(A, 0);
        const Integer index = P(A, 1).AsInteger(), count = P(A, 2).AsInteger();
        // An index outside the text or a count of 0 or less changes nothing, and the argument is
        // then not written back at all.
        if (index >= 1 && index <= Length(s) && count > 0) {
            // The count is cut to what remains: deleting 10 characters from index 4 of 'abcde'
            // removes min(10, 5 - 4 + 1) = 2 and leaves 'abc'. Comparing with the rest avoids
            // index + count, which could overflow for a large count.
            s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(std::min(count, Length(s) - index + 1)));
            VarArrayPut(A, Variant(s), {0});
        }
        return Variant();
    });
    AddFunc(S, u"procedure Insert(Source: String; var S: String; Index: Integer)", ctString, [](Variant& A) {
        String s = PStr(A, 1);
        // An index out of range is moved to the nearest end and does not raise. For 'abc' the
        // positions are 1 to 4: 0 inserts in front, 99 appends.
        const Integer index = std::clamp(P(A, 2).AsInteger(), 1, Length(s) + 1);
        s.insert(static_cast<size_t>(index - 1), PStr(A, 0));
        // S is the second parameter here, hence position 1; Delete has it first and writes to 0.
        VarArrayPut(A, Variant(s), {1});
        return Variant();
    });
    // the case of every letter, not only the ASCII ones: scripts handle Slovak and Czech texts
    AddFunc(S, u"function UpperCase(S: String): String", ctString,
            [](Variant& A) { return Variant(AnsiUpperCase(PStr(A, 0))); });
    AddFunc(S, u"function LowerCase(S: String): String", ctString,
            [](Variant& A) { return Variant(AnsiLowerCase(PStr(A, 0))); });
    AddFunc(S, u"function Trim(S: String): String", ctString,
            [](Variant& A) { return Variant(Trim(PStr(A, 0))); });
    AddFunc(S, u"function StringReplace(S, OldPattern, NewPattern: String; Flags: TReplaceFlags): String", ctString,
            [](Variant& A) {
                // the set's elements are the bit numbers of the flags
                const auto flags = static_cast<TReplaceFlags>(SetVariantToMask(P(A, 3)) & (rfReplaceAll | rfIgnoreCase));
                return Variant(StringReplace(PStr(A, 0), PStr(A, 1), PStr(A, 2), flags));
            });
    AddFunc(S, u"function Chr(X: Integer): Char", ctString, [](Variant& A) {
        const Integer code = P(A, 0).AsInteger();
        // A Char is one UTF-16 unit. Code points above 0xFFFF would need a surrogate pair, so they
        // raise instead of being cut to their low 16 bits.
        if (code < 0 || code > 0xFFFF) throw ERangeError(u"Range check error");
        return Variant(static_cast<Char>(code));
    });
    AddFunc(S, u"function Ord(X: Variant): Integer", ctString, [](Variant& A) {
        const Variant v = P(A, 0);
        if (VarIsStr(v)) {
            const String s = v.AsString();
            // An empty text raises, and so does a character outside the basic plane, because its
            // surrogate pair counts as two.
            if (s.size() != 1) throw EConvertError(Format(u"Ord needs one character, not '%s'", {s}));
            return Variant(static_cast<Integer>(s[0]));
        }
        // Booleans are ordinals for VarIsOrdinal as well; handled first, True gives exactly 1
        // whatever number its variant would convert to.
        if (VarType(v) == varBoolean) return Variant(v.AsBoolean() ? 1 : 0);
        if (VarIsOrdinal(v)) return IntValue(v.AsInt64());
        throw EConvertError(Format(u"Ord needs an ordinal value, not %s", {VarTypeAsText(VarType(v))}));
    });
}

void RegisterMath(TfsScript* S) {
    AddFunc(S, u"procedure Inc(var X: Integer; N: Integer = 1)", ctMath, [](Variant& A) {
        // The sum is Variant arithmetic with no narrowing to Integer here: an X that arrives as
        // 1.5 goes back as 2.5. A negative N counts down.
        VarArrayPut(A, P(A, 0) + P(A, 1), {0});
        return Variant();
    });
    AddFunc(S, u"procedure Dec(var X: Integer; N: Integer = 1)", ctMath, [](Variant& A) {
        VarArrayPut(A, P(A, 0) - P(A, 1), {0});
        return Variant();
    });
    // 2.5 gives 2 and 3.5 gives 4 under the default floating point rounding mode, which nearbyint
    // follows. NaN, infinities and results beyond 64 bits raise in ToInt64.
    AddFunc(S, u"function Round(X: Extended): Int64", ctMath, [](Variant& A) {
        // halves to the even neighbour, as Pascal's Round does
        return IntValue(ToInt64(std::nearbyint(P(A, 0).AsDouble())));
    });
    // The fraction is dropped towards zero, so -2.7 gives -2 and not -3.
    AddFunc(S, u"function Trunc(X: Extended): Int64", ctMath,
            [](Variant& A) { return IntValue(ToInt64(std::trunc(P(A, 0).AsDouble()))); });
    // Rounds as Trunc does but stays a float, so there is no range to check: 1E300 passes here and
    // raises in Trunc.
    AddFunc(S, u"function Int(X: Extended): Extended", ctMath,
            [](Variant& A) { return Variant(std::trunc(P(A, 0).AsDouble())); });
    AddFunc(S, u"function Frac(X: Extended): Extended", ctMath, [](Variant& A) {
        const double x = P(A, 0).AsDouble();
        // The sign of X is kept: -2.75 gives -2.75 - (-2) = -0.75, so Int(X) + Frac(X) gives X
        // again.
        return Variant(x - std::trunc(x));
    });
    AddFunc(S, u"function Abs(X: Variant): Variant", ctMath, [](Variant& A) {
        const Variant v = P(A, 0);
        // Ordinals stay integers so that large Int64 values keep all their digits. Booleans and
        // everything else take the float path at the end.
        if (VarIsOrdinal(v) && VarType(v) != varBoolean) {
            const Int64 x = v.AsInt64();
            // The lowest Int64 has no positive counterpart, and negating it would be undefined in
            // C++.
            if (x == INT64_MIN) throw EIntOverflow(u"Integer overflow");
            // The result may need a wider kind than the argument: -2147483648 fits an Integer,
            // 2147483648 does not and is returned as Int64.
            return IntValue(x < 0 ? -x : x);
        }
        return Variant(std::fabs(v.AsDouble()));
    });
    AddFunc(S, u"function Sqrt(X: Extended): Extended", ctMath, [](Variant& A) {
        const double x = P(A, 0).AsDouble();
        // NaN needs its own test because NaN < 0 is false. Negative zero passes, and its root is
        // negative zero.
        if (x < 0 || std::isnan(x)) InvalidFloatOp();
        return Variant(std::sqrt(x));
    });
    AddFunc(S, u"function Sin(X: Extended): Extended", ctMath,
            [](Variant& A) { return Variant(std::sin(P(A, 0).AsDouble())); });
    AddFunc(S, u"function Cos(X: Extended): Extended", ctMath,
            [](Variant& A) { return Variant(std::cos(P(A, 0).AsDouble())); });
    // without a range (the default -1) a float in [0, 1), as Pascal's Random without an argument
    AddFunc(S, u"function Random(Range: Integer = -1): Variant", ctMath, [](Variant& A) {
        const Integer range = P(A, 0).AsInteger();
        // Any negative range selects the float, not just the default. The two calls give different
        // kinds, a float here and a number below Range after it, which is why the declared result
        // is Variant.
        if (range < 0) return Variant(Random());
        return Variant(Random(range));
    });
    AddFunc(S, u"procedure Randomize", ctMath, [](Variant&) {
        Randomize();
        return Variant();
    });
    // Equal values return the first argument with the kind it came in: an Integer 2 against a
    // Double 2.0 gives the Integer. Min breaks ties the same way.
    AddFunc(S, u"function Max(A, B: Variant): Variant", ctMath,
            [](Variant& A) { return P(A, 1) > P(A, 0) ? P(A, 1) : P(A, 0); });
    AddFunc(S, u"function Min(A, B: Variant): Variant", ctMath,
            [](Variant& A) { return P(A, 1) < P(A, 0) ? P(A, 1) : P(A, 0); });
    // The lowest bit works for negative numbers too: -3 & 1 is 1, while -3 % 2 would be -1.
    AddFunc(S, u"function Odd(X: Int64): Boolean", ctMath,
            [](Variant& A) { return Variant((P(A, 0).AsInt64() & 1) != 0); });
}

void RegisterArrays(TfsScript* S) {
    AddFunc(S, u"function Low(X: Variant): Integer", ctOther, [](Variant& A) {
        const Variant v = P(A, 0);
        // Arrays report the lower bound of their own first dimension, which need not be 0; strings
        // start at 1.
        if (VarIsArray(v)) return Variant(VarArrayLowBound(v, 1));
        if (VarIsStr(v)) return Variant(1);
        throw EConvertError(u"Low needs an array or a string");
    });
    AddFunc(S, u"function High(X: Variant): Integer", ctOther, [](Variant& A) {
        const Variant v = P(A, 0);
        if (VarIsArray(v)) return Variant(VarArrayHighBound(v, 1));
        // An empty text gives 0, one below its Low, so a loop from Low to High does not run.
        if (VarIsStr(v)) return Variant(Length(v.AsString()));
        throw EConvertError(u"High needs an array or a string");
    });
    AddFunc(S, u"procedure SetLength(var X: Variant; Len: Integer)", ctOther, [](Variant& A) {
        // The change is made on this local value and stored at the very end, so an error on the
        // way leaves the script's variable as it was.
        Variant v = P(A, 0);
        const Integer len = P(A, 1).AsInteger();
        // Checked ahead of the branches, because all of them compute a bound or a size from len.
        CheckLength(len);
        if (VarIsArray(v)) {
            if (VarArrayDimCount(v) != 1) throw EConvertError(u"SetLength needs a one-dimensional array");
            // The lower bound is kept and the upper one follows from it: an array 0 to 2 set to
            // length 5 becomes 0 to 4, and length 0 gives an upper bound one below the lower.
            VarArrayRedim(v, VarArrayLowBound(v, 1) + len - 1);
        } else if (VarIsStr(v)) {
            String s = v.AsString();
            // A longer text is filled up with #0 characters; a shorter one loses its end.
            s.resize(static_cast<size_t>(len), u'\0');
            v = Variant(std::move(s));
        } else if (v.IsNull() || v.IsEmpty()) {
            // A variable without a value becomes an array of variants counted from 0, not a
            // string; with Len 0 its bounds are 0 to -1.
            v = VarArrayCreate({0, len - 1}, varVariant);
        } else {
            throw EConvertError(u"SetLength needs an array or a string");
        }
        VarArrayPut(A, v, {0});
        return Variant();
    });
}

void RegisterDates(TfsScript* S) {
    AddFunc(S, u"function Now: TDateTime", ctDate, [](Variant&) { return Variant(Now()); });
    AddFunc(S, u"function Date: TDateTime", ctDate, [](Variant&) { return Variant(Date()); });
    AddFunc(S, u"function Time: TDateTime", ctDate, [](Variant&) { return Variant(Time()); });
    AddFunc(S, u"function DateToStr(D: TDateTime): String", ctDate,
            [](Variant& A) { return Variant(DateToStr(P(A, 0).AsDouble())); });
    AddFunc(S, u"function TimeToStr(T: TDateTime): String", ctDate,
            [](Variant& A) { return Variant(TimeToStr(P(A, 0).AsDouble())); });
    AddFunc(S, u"function DateTimeToStr(D: TDateTime): String", ctDate,
            [](Variant& A) { return Variant(DateTimeToStr(P(A, 0).AsDouble())); });
    AddFunc(S, u"function FormatDateTime(Fmt: String; D: TDateTime): String", ctDate,
            [](Variant& A) { return Variant(FormatDateTime(PStr(A, 0), P(A, 1).AsDouble())); });
    AddFunc(S, u"function EncodeDate(Year, Month, Day: Word): TDateTime", ctDate, [](Variant& A) {
        const Int64 y = P(A, 0).AsInt64(), m = P(A, 1).AsInt64(), d = P(A, 2).AsInt64();
        // checked before narrowing, so that 65537 is not taken for 1
        if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
            throw EConvertError(u"Invalid argument to date encode");
        // The range test is a coarse one, the same for each month: 30 February passes it and is
        // left to the host's EncodeDate.
        return Variant(EncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d)));
    });
    AddFunc(S, u"procedure DecodeDate(D: TDateTime; var Year, Month, Day: Word)", ctDate, [](Variant& A) {
        Word y = 0, m = 0, d = 0;
        DecodeDate(P(A, 0).AsDouble(), y, m, d);
        // D is argument 0, so the three results go to positions 1 to 3, widened from Word to
        // Integer so that the script gets ordinary integers.
        VarArrayPut(A, Variant(Integer{y}), {1});
        VarArrayPut(A, Variant(Integer{m}), {2});
        VarArrayPut(A, Variant(Integer{d}), {3});
        return Variant();
    });
}

void RegisterOther(TfsScript* S) {
    // The return type is spelled out because a body that just throws would be deduced as void, and
    // TFunc needs a Variant.
    AddFunc(S, u"procedure RaiseException(Msg: String)", ctOther,
            [](Variant& A) -> Variant { throw Exception(PStr(A, 0)); });
    AddFunc(S, u"procedure ShowMessage(Msg: Variant)", ctOther, [](Variant& A) {
        DialogServices().ShowSimpleMessage(VarToStr(P(A, 0)), nullptr);
        return Variant();
    });
    // a try..except part sets them for its handler
    for (const char16_t* name : {u"ExceptionClassName", u"ExceptionMessage"})
        if (!S->Find(name)) S->AddVariable(name, u"String", Variant(String()));
}

// ---- classes

TfsClassVariable* NewClass(TfsScript* S, TClass AClass, const char16_t* AAncestor) {
    // Null tells the caller that the name is taken, and the caller then adds no members: a class
    // registered earlier keeps its own set, and a repeated registration adds nothing twice.
    if (S->Find(String(AClass->Name))) return nullptr;
    // constructors make their instances themselves, after their arguments were computed
    return S->AddClass(AClass, AAncestor, String(), false);
}

void RegisterTObject(TfsScript* S) {
    // The empty ancestor makes it a root of the script's class tree; the other classes here lead
    // back to it through their ancestor names.
    TfsClassVariable* c = NewClass(S, &TObject::StaticClassInfo(), u"");
    if (!c) return;
    c->AddConstructor(u"constructor Create",
                      TfsCallMethodNewEvent([](TObject* I, TClass, const String&, TfsMethodHelper* C) {
                          return Construct(I, C, &TObject::StaticClassInfo(), [](TObject*) {});
                      }));
    c->AddMethod(u"procedure Free", TfsCallMethodNewEvent([](TObject* I, TClass, const String&, TfsMethodHelper* C) {
                     // Free of nil does nothing; the handles that name the object read as gone afterwards
                     if (!I) return Variant();
                     // the host's objects (plain handles, or handed over without ownership) stay the host's
                     const Variant& self = C->ParentValue();
                     // The script engine itself is refused even when an owning variant names it,
                     // because the running call may belong to it.
                     if (!VarIsARC(self) || VarARCExpropriated(self) || I->Is<TfsScript>())
                         throw EInvalidOperation(
                             Format(u"A script frees only the objects it owns; %s is not one", {I->ClassName()}));
                     // Interface references rely on the count to keep the object alive; deleting
                     // it while the count is not 0 would leave them pointing at freed memory.
                     if (auto* io = dynamic_cast<TInterfacedObject*>(I); io && io->RefCount() != 0)
                         throw EInvalidOperation(Format(u"%s is held by interfaces", {I->ClassName()}));
                     // A component whose destruction has already begun, for example when Free is
                     // reached from one of its own handlers, must not be deleted a second time.
                     if (auto* comp = dynamic_cast<TComponent*>(I); comp && comp->Destroying()) return Variant();
                     delete I;
                     return Variant();
                 }));
    c->AddMethod(u"function ClassName: String",
                 TfsCallMethodNewEvent([](TObject* I, TClass, const String&, TfsMethodHelper* C) {
                     // An object answers with its actual class, which may be a descendant of the
                     // declared one. Without an object the name comes from the class written
                     // before the dot, so TStringList.ClassName works too.
                     if (I) return Variant(I->ClassName());
                     return Variant(String(NamedClass(C, &TObject::StaticClassInfo())->Name));
                 }));
}

void RegisterTComponent(TfsScript* S) {
    TfsClassVariable* c = NewClass(S, &TComponent::StaticClassInfo(), u"TPersistent");
    if (!c) return;
    c->AddConstructor(u"constructor Create(AOwner: TComponent)",
                      TfsCallMethodNewEvent([](TObject* I, TClass, const String&, TfsMethodHelper* C) {
                          // The owner is resolved before Construct runs, so an argument of the
                          // wrong class raises while there is no new object to clean up. Nil is
                          // allowed and leaves the component without an owner.
                          TComponent* owner = ObjectArgOf<TComponent>(C->GetVParam(0));
                          return Construct(I, C, &TComponent::StaticClassInfo(), [owner](TObject* AObject) {
                              if (owner) owner->InsertComponent(static_cast<TComponent*>(AObject));
                          });
                      }));
    c->AddProperty(
        u"Name", u"String",
        [](TObject* I, TClass, const String&) { return Variant(Self<TComponent>(I, u"Name")->Name()); },
        [](TObject* I, TClass, const String&, const Variant& V) { Self<TComponent>(I, u"Name")->SetName(V.AsString()); });
    // The script sees an Integer, yet reading through IntValue and writing through AsInt64 do not
    // cut a 64-bit tag to 32 bits in these functions.
    c->AddProperty(
        u"Tag", u"Integer",
        [](TObject* I, TClass, const String&) { return IntValue(Self<TComponent>(I, u"Tag")->Tag); },
        [](TObject* I, TClass, const String&, const Variant& V) { Self<TComponent>(I, u"Tag")->Tag = V.AsInt64(); });
    // No setter is given, so ownership is chosen in Create. The owner goes out as a plain handle,
    // which Free refuses, and as Null when there is none.
    c->AddProperty(u"Owner", u"TComponent", [](TObject* I, TClass, const String&) {
        return ObjectValue(Self<TComponent>(I, u"Owner")->Owner());
    });
    c->AddProperty(u"ComponentCount", u"Integer", [](TObject* I, TClass, const String&) {
        return Variant(Self<TComponent>(I, u"ComponentCount")->ComponentCount());
    });
    c->AddIndexProperty(u"Components", u"Integer", u"TComponent",
                        TfsCallMethodEvent([](TObject* I, TClass, const String&, Variant& A) {
                            TComponent* self = Self<TComponent>(I, u"Components");
                            const Integer index = P(A, 0).AsInteger();
                            // With three components the valid indexes are 0 to 2; -1 and 3 raise
                            // here, before the host's list is asked.
                            if (index < 0 || index >= self->ComponentCount())
                                throw EListError(Format(u"List index out of bounds (%d)", {index}));
                            return ObjectValue(self->Components(index));
                        }),
                        true);
    // A name that is not found gives Null, which ObjectArg takes as nil when the script passes it
    // on.
    c->AddMethod(u"function FindComponent(AName: String): TComponent",
                 TfsCallMethodEvent([](TObject* I, TClass, const String&, Variant& A) {
                     return ObjectValue(Self<TComponent>(I, u"FindComponent")->FindComponent(PStr(A, 0)));
                 }));
}

void RegisterStringLists(TfsScript* S) {
    if (TfsClassVariable* c = NewClass(S, &TStrings::StaticClassInfo(), u"TPersistent")) {
        // Fits a routine on TStrings to the method event and resolves the list through Self first,
        // so the routines below get a live list of the right class. AName goes along so that an
        // error names the member that was called.
        auto method = [c](const char16_t* ASyntax, std::function<Variant(TStrings*, Variant&)> AFunc) {
            c->AddMethod(ASyntax, TfsCallMethodEvent([f = std::move(AFunc)](TObject* I, TClass, const String& AName,
                                                                              Variant& A) {
                             return f(Self<TStrings>(I, AName.c_str()), A);
                         }));
        };
        method(u"function Add(S: String): Integer", [](TStrings* L, Variant& A) { return Variant(L->Add(PStr(A, 0))); });
        method(u"procedure Delete(Index: Integer)", [](TStrings* L, Variant& A) {
            L->Delete(P(A, 0).AsInteger());
            return Variant();
        });
        method(u"procedure Insert(Index: Integer; S: String)", [](TStrings* L, Variant& A) {
            L->Insert(P(A, 0).AsInteger(), PStr(A, 1));
            return Variant();
        });
        method(u"function IndexOf(S: String): Integer",
               [](TStrings* L, Variant& A) { return Variant(L->IndexOf(PStr(A, 0))); });
        method(u"procedure Clear", [](TStrings* L, Variant&) {
            L->Clear();
            return Variant();
        });
        c->AddProperty(u"Count", u"Integer", [](TObject* I, TClass, const String&) {
            return Variant(Self<TStrings>(I, u"Count")->Count());
        });
        c->AddProperty(
            u"Text", u"String", [](TObject* I, TClass, const String&) { return Variant(Self<TStrings>(I, u"Text")->Text()); },
            [](TObject* I, TClass, const String&, const Variant& V) { Self<TStrings>(I, u"Text")->SetText(V.AsString()); });
        c->AddProperty(
            u"CommaText", u"String",
            [](TObject* I, TClass, const String&) { return Variant(Self<TStrings>(I, u"CommaText")->CommaText()); },
            [](TObject* I, TClass, const String&, const Variant& V) {
                Self<TStrings>(I, u"CommaText")->SetCommaText(V.AsString());
            });
        c->AddDefaultProperty(u"Strings", u"Integer", u"String",
                              TfsCallMethodEvent([](TObject* I, TClass, const String& AName, Variant& A) {
                                  TStrings* self = Self<TStrings>(I, u"Strings");
                                  // One event serves both directions. A write arrives under this
                                  // capitalised name with the index as argument 0 and the new text
                                  // as argument 1; any other name is taken as a read.
                                  if (AName == u"STRINGS.SET") {
                                      self->SetStrings(P(A, 0).AsInteger(), PStr(A, 1));
                                      return Variant();
                                  }
                                  return Variant(self->Strings(P(A, 0).AsInteger()));
                              }),
                              false);
    }
    // Adds what is particular to TStringList; the members shared with other lists come from the
    // TStrings ancestor, which is why that one is registered first.
    if (TfsClassVariable* c = NewClass(S, &TStringList::StaticClassInfo(), u"TStrings")) {
        c->AddConstructor(u"constructor Create",
                          TfsCallMethodNewEvent([](TObject* I, TClass, const String&, TfsMethodHelper* C) {
                              return Construct(I, C, &TStringList::StaticClassInfo(), [](TObject*) {});
                          }));
        c->AddProperty(
            u"Sorted", u"Boolean",
            [](TObject* I, TClass, const String&) { return Variant(Self<TStringList>(I, u"Sorted")->Sorted()); },
            [](TObject* I, TClass, const String&, const Variant& V) {
                Self<TStringList>(I, u"Sorted")->SetSorted(V.AsBoolean());
            });
        // Sorts once, on demand, whereas the Sorted property keeps the list in order as texts are
        // added.
        c->AddMethod(u"procedure Sort", TfsCallMethodEvent([](TObject* I, TClass, const String&, Variant&) {
                         Self<TStringList>(I, u"Sort")->Sort();
                         return Variant();
                     }));
    }
}

void RegisterException(TfsScript* S) {
    TfsClassVariable* c = NewClass(S, &Exception::StaticClassInfo(), u"TObject");
    if (!c) return;
    c->AddConstructor(u"constructor Create(Msg: String)",
                      TfsCallMethodNewEvent([](TObject* I, TClass, const String&, TfsMethodHelper* C) {
                          const String message = C->GetVParam(0).AsString();
                          // Capturing the message by reference is valid because Construct runs
                          // this function before it returns and does not keep it.
                          return Construct(I, C, &Exception::StaticClassInfo(), [&message](TObject* AObject) {
                              static_cast<Exception*>(AObject)->SetMessage(message);
                          });
                      }));
    c->AddProperty(
        u"Message", u"String",
        [](TObject* I, TClass, const String&) { return Variant(Self<Exception>(I, u"Message")->Message()); },
        [](TObject* I, TClass, const String&, const Variant& V) { Self<Exception>(I, u"Message")->SetMessage(V.AsString()); });
}

void RegisterClasses(TfsScript* S) {
    RegisterTObject(S);
    // Registered without members, so that TComponent and TStrings have their ancestor by name when
    // their turn comes. Keep ancestors ahead of descendants here.
    NewClass(S, &TPersistent::StaticClassInfo(), u"TObject");
    RegisterTComponent(S);
    RegisterStringLists(S);
    RegisterException(S);
}

} // namespace

void RegisterSysRTTI(TfsScript* AScript) {
    if (!AScript) return;
    // The mark is remembered and put back on both ways out; whatever is added in between carries
    // the RTTI mark and not that of the caller.
    TObject* const previous = AScript->AddedBy();
    AScript->SetAddedBy(TfsScript::RTTIAddedBy());
    try {
        // the types first: method declarations and the constructors' "Constructor" result look them up
        RegisterTypes(AScript);
        // IntToStr is the first routine registered and stands for all six groups: when the script
        // knows it, none of them is added again. Types and classes are outside this test, and
        // NewClass checks each class by its own name.
        if (!AScript->Find(u"IntToStr")) {
            RegisterConversions(AScript);
            RegisterStrings(AScript);
            RegisterMath(AScript);
            RegisterArrays(AScript);
            RegisterDates(AScript);
            RegisterOther(AScript);
        }
        RegisterClasses(AScript);
    } catch (...) {
        // Restored before the exception goes on; otherwise items that the host adds later would
        // carry the RTTI mark.
        AScript->SetAddedBy(previous);
        throw;
    }
    AScript->SetAddedBy(previous);
}
