/*
 * Implements the variant value: owning, converting, comparing and calculating with records whose
 * type code says what they hold, plus variant arrays and the registry of custom types. Conversions
 * go from VarAsType through CastData, which hands custom types to their handler and the rest to
 * CastSimple and the Read functions. Operators enter at VarOp or VarCompareOp, where a custom
 * operand goes to a handler and simple operands are sorted into numeric kinds first. Ownership
 * rests on two helpers, CopyData and ClearData: the first needs a clear target, and many helpers
 * that write into a record rely on the same rule. The handler table is shared by the whole
 * process, written under a lock and read without one.
 */
#include "platform/rtl/Variants.h"
#include "platform/rtl/VarArrayItems.h"

#include <climits>
#include <memory>
#include <cmath>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"

// The heap block behind an array variant, owned by one record. ElementType decides which of the
// two vectors is in use, and the other stays empty. Elements lie in one flat run, placed by
// FlatIndex.
struct TVarArray {
    Word ElementType = varVariant;
    Integer LockCount = 0;
    std::vector<TVarArrayBound> Bounds;
    TBytes Bytes;               // elements of a byte array
    std::vector<Variant> Items; // elements of every other array

    // The product of the dimension lengths: bounds 0..2 and 1..4 give 3 * 4 = 12. One dimension of
    // length zero makes the whole array empty.
    size_t Count() const {
        size_t n = 1;
        for (const TVarArrayBound& b : Bounds) n *= static_cast<size_t>(b.ElementCount);
        return n;
    }
    void Resize(size_t n);
};

namespace {

// The COM code for an optional parameter left out by the caller; EmptyParam below carries it.
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);

// ---- errors ------------------------------------------------------------------------------------------

[[noreturn]] void RaiseCastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeAsText(from) + u") into type (" +
                                VarTypeAsText(to) + u")");
}
[[noreturn]] void RaiseOverflow(TVarType from, TVarType to) {
    throw EVariantOverflowError(u"Overflow while converting variant of type (" + VarTypeAsText(from) +
                                u") into type (" + VarTypeAsText(to) + u")");
}
[[noreturn]] void RaiseInvalidOp() { throw EVariantInvalidOpError(u"Invalid variant operation"); }
[[noreturn]] void RaiseNotArray() { throw EVariantNotAnArrayError(u"Variant is not an array"); }
[[noreturn]] void RaiseBadIndex() { throw EVariantBadIndexError(u"Variant or safe array index out of bounds"); }
[[noreturn]] void RaiseArrayCreate() { throw EVariantArrayCreateError(u"Error creating variant or safe array"); }
[[noreturn]] void RaiseOverflowOp() { throw EVariantOverflowError(u"Variant overflow"); }

// ---- custom type registry ----------------------------------------------------------------------------

// The registry and its lock are never destroyed: a type held by a static of another unit may be
// destroyed at exit after them (a process that starts units without finalising them), and must still
// find its slot.
std::mutex& RegistryLock() {
    // Created on first call, so a custom type built by a static initialiser of another unit finds
    // the lock ready whatever the order of initialisation.
    static std::mutex* m = new std::mutex;
    return *m;
}
// Slot i holds the handler of code CFirstUserType + i; a freed slot stays taken (reserved) so that a
// stale value of an unregistered type is never served by a newer handler.
struct TRegistry {
    // Handlers and Taken grow together and keep the same length. A null handler in a taken slot
    // means its type was destroyed; a null handler in a slot not taken is a gap left by a request
    // for a higher code.
    std::vector<TCustomVariantType*> Handlers;
    std::vector<bool> Taken;
};
// The handlers again, read without the lock: every copy and release of a custom value asks for its handler.
// Written under the registry's lock, beside Handlers.
std::atomic<TCustomVariantType*> gHandlerTable[varTypeMask - CFirstUserType + 1];
TRegistry& Registry() {
    static TRegistry* r = new TRegistry;
    return *r;
}

bool IsCustomCode(TVarType t) { return t >= CFirstUserType && t <= varTypeMask; }

// The acquire load pairs with the release stores made when a type registers or goes away. The
// answer is null for a code outside the custom range and for a type no longer registered, so
// callers must test it.
TCustomVariantType* HandlerOf(TVarType t) {
    return IsCustomCode(t) ? gHandlerTable[t - CFirstUserType].load(std::memory_order_acquire) : nullptr;
}

// These four codes share one representation, an owned String on the heap in VUString. A code added
// here must be stored that way too, because ClearData deletes the pointer and CopyData duplicates
// it.
bool IsStrType(TVarType t) { return t == varOleStr || t == varString || t == varUString || t == varStrArg; }
bool IsIntType(TVarType t) {
    switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}
// The gate for VarArrayCreate. Empty, Null, custom codes and codes that already carry the array
// flag are refused as element types.
bool IsSimpleElementType(TVarType t) {
    switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varOleStr: case varDispatch: case varError: case varBoolean: case varVariant: case varUnknown:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64: case varUInt64:
    case varString: case varUString:
        return true;
    default:
        return false;
    }
}

// ---- copy and clear of records -----------------------------------------------------------------------

void ClearData(TVarData& v) {
    // Gives back what the record owns, then leaves a zeroed, empty record, so clearing twice does
    // no harm. Interfaces lose one reference; plain numbers own nothing and are just overwritten.
    const TVarType t = v.VType;
    if (t & varArray) {
        // Deleting the block destroys its element variants, which release their own strings,
        // interfaces and nested arrays.
        delete v.VArray;
    } else if (IsStrType(t)) {
        delete v.VUString;
    } else if (t == varUnknown || t == varDispatch) {
        if (v.VUnknown) v.VUnknown->_Release();
    } else if (IsCustomCode(t)) {
        // Without a registered handler the payload's layout is unknown here, so the record is
        // merely reset.
        if (TCustomVariantType* h = HandlerOf(t)) {
            h->Clear(v);
        }
    }
    v = TVarData{};
}

// dest must be clear.
void CopyData(TVarData& dest, const TVarData& src) {
    // Makes an independent value: arrays and strings are duplicated, an interface gains a
    // reference, and a custom value is copied by its handler. Whatever dest held before is
    // overwritten without being released.
    const TVarType t = src.VType;
    if (t & varArray) {
        dest = src;
        dest.VArray = new TVarArray(*src.VArray);
        // A lock belongs to the storage of the source; the copy has storage of its own and starts
        // unlocked.
        dest.VArray->LockCount = 0;
    } else if (IsStrType(t)) {
        dest = src;
        dest.VUString = new String(*src.VUString);
    } else if (t == varUnknown || t == varDispatch) {
        dest = src;
        if (dest.VUnknown) dest.VUnknown->_AddRef();
    } else if (IsCustomCode(t)) {
        TCustomVariantType* h = HandlerOf(t);
        if (!h) RaiseInvalidOp();
        // The handler builds its copy from a zeroed record rather than from a bitwise image of the
        // source, whose pointers would otherwise seem to belong to both.
        dest = TVarData{};
        h->Copy(dest, src, false);
    } else {
        dest = src;
    }
}

// ---- typed reads -------------------------------------------------------------------------------------

// Round half to even, as the platform's Round.
bool RoundToInt64(double d, Int64& out) {
    // NaN must be sorted out first because both range comparisons below would be false for it.
    // Infinities fail the range test.
    if (std::isnan(d)) return false;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(d);
    // The bounds are -2^63 and 2^63 as doubles. The lower one is a valid Int64 and is let through;
    // the upper one is just past INT64_MAX, which a double cannot hold exactly, hence the >=
    // there.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
    out = static_cast<Int64>(r);
    return true;
}

// A currency value counts ten-thousandths, so the division leaves the fraction in rem, with the
// sign of c. Halves go to the even neighbour: 25000 (2.5) gives 2, 35000 (3.5) gives 4 and -35000
// gives -4.
Int64 CurrencyToInt64(Currency c) {
    Int64 q = c / 10000;
    const Int64 rem = c % 10000;
    const Int64 arem = rem < 0 ? -rem : rem;
    if (arem > 5000 || (arem == 5000 && (q & 1))) q += rem < 0 ? -1 : 1;
    return q;
}

// The common integer reading behind most conversions. It checks the 64-bit range alone; narrower
// types are checked by CastSimple afterwards. The target serves just to name the wanted type in
// the error. Null, arrays and interfaces fall through to the cast error at the end.
Int64 ReadInt64(const TVarData& v, TVarType target) {
    switch (v.VType) {
    case varEmpty: return 0;
    case varSmallint: return v.VSmallInt;
    case varInteger: return v.VInteger;
    case varShortInt: return v.VShortInt;
    case varByte: return v.VByte;
    case varWord: return v.VWord;
    case varLongWord: return v.VLongWord;
    case varInt64: return v.VInt64;
    case varUInt64:
        if (v.VUInt64 > static_cast<UInt64>(INT64_MAX)) RaiseOverflow(v.VType, target);
        return static_cast<Int64>(v.VUInt64);
    // True reads as -1, all bits set, which lets a Boolean mixed with an integer work as a bit
    // mask: True and 5 gives 5. It also means that True does not equal 1.
    case varBoolean: return v.VBoolean ? -1 : 0;
    case varSingle: case varDouble: case varDate: {
        const double d = v.VType == varSingle ? v.VSingle : v.VDouble;
        Int64 r = 0;
        if (!RoundToInt64(d, r)) RaiseOverflow(v.VType, target);
        return r;
    }
    case varCurrency: return CurrencyToInt64(v.VCurrency);
    default:
        break;
    }
    if (IsStrType(v.VType)) {
        const String& s = *v.VUString;
        Int64 r = 0;
        // Whole numbers are tried first so that long ones keep their digits instead of passing
        // through floating point. Text with a fraction is then rounded as a float would be, 2.5 to
        // 2.
        if (TryStrToInt64(s, r)) return r;
        Extended d = 0;
        if (TryStrToFloat(s, d)) {
            if (!RoundToInt64(d, r)) RaiseOverflow(v.VType, target);
            return r;
        }
    } else if (IsCustomCode(v.VType)) {
        // The handler converts into a temporary variant, which frees whatever it was given when it
        // leaves scope. Reading starts over on that result, so a handler that answers with another
        // simple type still works.
        Variant tmp;
        TCustomVariantType* h = HandlerOf(v.VType);
        if (!h) RaiseCastError(v.VType, target);
        h->CastTo(tmp.Data(), v, varInt64);
        return ReadInt64(tmp.Data(), target);
    }
    RaiseCastError(v.VType, target);
}

// The floating-point counterpart of ReadInt64. What is not handled here goes on to that function,
// so Empty gives 0, True gives -1 and Null raises the cast error.
double ReadDouble(const TVarData& v, TVarType target) {
    switch (v.VType) {
    case varSingle: return v.VSingle;
    case varDouble: case varDate: return v.VDouble;
    case varCurrency: return static_cast<double>(v.VCurrency) / 10000.0;
    // Handled here because ReadInt64 would raise an overflow for values above INT64_MAX, which a
    // double can hold approximately.
    case varUInt64: return static_cast<double>(v.VUInt64);
    default:
        break;
    }
    if (IsStrType(v.VType)) {
        Extended d = 0;
        if (TryStrToFloat(*v.VUString, d)) return d;
        RaiseCastError(v.VType, target);
    }
    if (IsCustomCode(v.VType)) {
        Variant tmp;
        TCustomVariantType* h = HandlerOf(v.VType);
        if (!h) RaiseCastError(v.VType, target);
        h->CastTo(tmp.Data(), v, varDouble);
        return ReadDouble(tmp.Data(), target);
    }
    return static_cast<double>(ReadInt64(v, target));
}

// The largest whole amount that can still be scaled by 10000 within 64 bits: 922337203685477.
constexpr Int64 MaxCurrencyUnits = INT64_MAX / 10000;

Currency ReadCurrency(const TVarData& v, TVarType target) {
    if (v.VType == varCurrency) return v.VCurrency;
    if (v.VType == varSingle || v.VType == varDouble || v.VType == varDate || IsStrType(v.VType)) {
        if (IsStrType(v.VType)) {
            // Text is first read straight as currency, which avoids the detour through binary
            // fractions; other numeric text takes the floating-point path below.
            Currency c = 0;
            if (TryStrToCurr(*v.VUString, c)) return c;
        }
        // Scaled before rounding, so the result keeps four decimals: 1.23456 becomes 12345.6, then
        // 12346, which is 1.2346.
        const double d = ReadDouble(v, target) * 10000.0;
        Int64 r = 0;
        if (!RoundToInt64(d, r)) RaiseOverflow(v.VType, target);
        return r;
    }
    // Whole numbers are checked against the limit before the multiplication, which therefore
    // cannot overflow.
    const Int64 i = ReadInt64(v, target);
    if (i > MaxCurrencyUnits || i < -MaxCurrencyUnits) RaiseOverflow(v.VType, target);
    return i * 10000;
}

bool ReadBoolean(const TVarData& v) {
    switch (v.VType) {
    case varEmpty: return false;
    case varBoolean: return v.VBoolean != 0;
    // Floating-point values are compared with zero directly. Rounded to an integer first, 0.4
    // would count as false.
    case varSingle: return v.VSingle != 0;
    case varDouble: case varDate: return v.VDouble != 0;
    case varCurrency: return v.VCurrency != 0;
    case varUInt64: return v.VUInt64 != 0;
    default:
        break;
    }
    if (IsStrType(v.VType)) {
        const String& s = *v.VUString;
        // The words are tried before numbers, ignoring case and surrounding blanks. Text that is
        // neither a word nor a number raises the cast error instead of counting as false.
        if (SameText(Trim(s), u"True")) return true;
        if (SameText(Trim(s), u"False")) return false;
        Extended d = 0;
        if (TryStrToFloat(s, d)) return d != 0;
        RaiseCastError(v.VType, varBoolean);
    }
    if (IsCustomCode(v.VType)) {
        Variant tmp;
        TCustomVariantType* h = HandlerOf(v.VType);
        if (!h) RaiseCastError(v.VType, varBoolean);
        h->CastTo(tmp.Data(), v, varBoolean);
        return ReadBoolean(tmp.Data());
    }
    return ReadInt64(v, varBoolean) != 0;
}

String ReadString(const TVarData& v, TVarType target) {
    switch (v.VType) {
    // Empty becomes the empty text, while Null reaches the cast error at the end; VarToStrDef
    // catches Null beforehand for that reason.
    case varEmpty: return String();
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
        return IntToStr(ReadInt64(v, target));
    // Formatted as unsigned, because ReadInt64 would refuse the upper half of the range.
    case varUInt64: return UIntToStr(v.VUInt64);
    case varSingle: return FloatToStr(static_cast<double>(v.VSingle));
    case varDouble: return FloatToStr(v.VDouble);
    case varCurrency: return CurrToStr(v.VCurrency);
    case varDate: return DateTimeToStr(v.VDate);
    case varBoolean: return v.VBoolean ? u"True" : u"False";
    default:
        break;
    }
    if (IsStrType(v.VType)) return *v.VUString;
    if (IsCustomCode(v.VType)) {
        Variant tmp;
        TCustomVariantType* h = HandlerOf(v.VType);
        if (!h) RaiseCastError(v.VType, target);
        h->CastTo(tmp.Data(), v, varUString);
        return ReadString(tmp.Data(), target);
    }
    RaiseCastError(v.VType, target);
}

TDateTime ReadDate(const TVarData& v) {
    if (v.VType == varDate || v.VType == varDouble) return v.VDouble;
    if (IsStrType(v.VType)) {
        TDateTime d = 0;
        // The date reading goes first, so text that could be read both ways counts as a date. A
        // plain number is then taken as the date value itself.
        if (TryStrToDateTime(*v.VUString, d)) return d;
        Extended f = 0;
        if (TryStrToFloat(*v.VUString, f)) return f;
        RaiseCastError(v.VType, varDate);
    }
    return ReadDouble(v, varDate);
}

// ---- building values ---------------------------------------------------------------------------------

void SetString(TVarData& d, TVarType t, String&& s) {
    // The old contents of d are overwritten, not released, so d must be clear. The type code is
    // set last: if the allocation fails, d is still an empty record and nothing tries to delete a
    // missing string.
    d = TVarData{};
    d.VUString = new String(std::move(s));
    d.VType = t;
}

void CheckRange(Int64 i, Int64 lo, Int64 hi, TVarType from, TVarType to) {
    if (i < lo || i > hi) RaiseOverflow(from, to);
}

// dest receives source converted to a simple (non-custom) type; dest is clear and not source.
void CastSimple(TVarData& dest, const TVarData& src, TVarType type) {
    const TVarType from = src.VType;
    // Null converts to nothing but Null; a caller that wants a substitute must test for it first,
    // as VarToStrDef does.
    if (from == varNull && type != varNull) RaiseCastError(from, type);
    if ((from & varArray) || from == varError || from == varUnknown || from == varDispatch) {
        if (from == type) {
            CopyData(dest, src);
            return;
        }
        // The two interface types exchange by relabelling: the pointer stays the same and gains a
        // reference for the new record. No other interface is asked of the object.
        if ((type == varUnknown || type == varDispatch) && (from == varUnknown || from == varDispatch)) {
            dest = src;
            dest.VType = type;
            if (dest.VUnknown) dest.VUnknown->_AddRef();
            return;
        }
        RaiseCastError(from, type);
    }
    // The value is built in a local record and moved to dest at the end, so a conversion that
    // raises leaves dest clear.
    TVarData r{};
    switch (type) {
    // Converting to Empty or Null drops the value without reading it, so 5 converted to Empty is
    // simply empty.
    case varEmpty: break;
    case varNull: break;
    // The narrow integer types share one pattern: read 64 bits, check the range, then narrow.
    // 40000 as a Smallint therefore raises an overflow instead of wrapping to -25536.
    case varSmallint: {
        const Int64 i = ReadInt64(src, type);
        CheckRange(i, INT16_MIN, INT16_MAX, from, type);
        r.VSmallInt = static_cast<SmallInt>(i);
        break;
    }
    case varInteger: {
        const Int64 i = ReadInt64(src, type);
        CheckRange(i, INT32_MIN, INT32_MAX, from, type);
        r.VInteger = static_cast<Integer>(i);
        break;
    }
    case varShortInt: {
        const Int64 i = ReadInt64(src, type);
        CheckRange(i, INT8_MIN, INT8_MAX, from, type);
        r.VShortInt = static_cast<ShortInt>(i);
        break;
    }
    case varByte: {
        const Int64 i = ReadInt64(src, type);
        CheckRange(i, 0, UINT8_MAX, from, type);
        r.VByte = static_cast<Byte>(i);
        break;
    }
    case varWord: {
        const Int64 i = ReadInt64(src, type);
        CheckRange(i, 0, UINT16_MAX, from, type);
        r.VWord = static_cast<Word>(i);
        break;
    }
    case varLongWord: {
        const Int64 i = ReadInt64(src, type);
        CheckRange(i, 0, UINT32_MAX, from, type);
        r.VLongWord = static_cast<Cardinal>(i);
        break;
    }
    case varInt64: r.VInt64 = ReadInt64(src, type); break;
    case varUInt64:
        if (from == varUInt64) {
            r.VUInt64 = src.VUInt64;
        } else {
            const Int64 i = ReadInt64(src, type);
            // A negative number raises here; the cast below would turn -1 into the largest
            // unsigned value.
            if (i < 0) RaiseOverflow(from, type);
            r.VUInt64 = static_cast<UInt64>(i);
        }
        break;
    case varSingle: {
        const double d = ReadDouble(src, type);
        // The limit is the largest finite Single. Infinities and NaN are let through, since a
        // Single can represent them.
        if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) RaiseOverflow(from, type);
        r.VSingle = static_cast<Single>(d);
        break;
    }
    case varDouble: r.VDouble = ReadDouble(src, type); break;
    case varDate: r.VDate = ReadDate(src); break;
    case varCurrency: r.VCurrency = ReadCurrency(src, type); break;
    case varBoolean: r.VBoolean = ReadBoolean(src) ? -1 : 0; break;
    case varOleStr: case varString: case varUString:
        SetString(dest, type, ReadString(src, type));
        return;
    case varUnknown: case varDispatch:
        // Empty is the one simple value with an interface form, the nil interface.
        if (from != varEmpty) RaiseCastError(from, type);
        r.VUnknown = nullptr;
        break;
    // A variant as target places no demand on the type, so the value keeps the one it has.
    case varVariant:
        CopyData(dest, src);
        return;
    default:
        RaiseCastError(from, type);
    }
    r.VType = type;
    dest = r;
}

void CastData(TVarData& dest, const TVarData& src, TVarType type) {
    // The order decides who converts. An equal type is a plain copy; a custom source comes before
    // a custom target, so between two different custom types the source's handler does the work.
    // CastSimple sees simple types alone. As in CopyData, dest must be clear.
    if (src.VType == type) {
        CopyData(dest, src);
        return;
    }
    if (IsCustomCode(src.VType)) {
        TCustomVariantType* h = HandlerOf(src.VType);
        if (!h) RaiseCastError(src.VType, type);
        h->CastTo(dest, src, type);
        return;
    }
    if (IsCustomCode(type)) {
        TCustomVariantType* h = HandlerOf(type);
        if (!h) RaiseCastError(src.VType, type);
        h->Cast(dest, src);
        return;
    }
    CastSimple(dest, src, type);
}

String TypeName(TVarType t) {
    switch (t) {
    case varEmpty: return u"Empty";
    case varNull: return u"Null";
    case varSmallint: return u"Smallint";
    case varInteger: return u"Integer";
    case varSingle: return u"Single";
    case varDouble: return u"Double";
    case varCurrency: return u"Currency";
    case varDate: return u"Date";
    case varOleStr: return u"OleStr";
    case varDispatch: return u"Dispatch";
    case varError: return u"Error";
    case varBoolean: return u"Boolean";
    case varVariant: return u"Variant";
    case varUnknown: return u"Unknown";
    case 0x000E: return u"Decimal";
    case varShortInt: return u"ShortInt";
    case varByte: return u"Byte";
    case varWord: return u"Word";
    case varLongWord: return u"LongWord";
    case varInt64: return u"Int64";
    case varUInt64: return u"UInt64";
    case varStrArg: return u"StrArg";
    case varString: return u"String";
    case varAny: return u"Any";
    case varUString: return u"UnicodeString";
    default:
        break;
    }
    if (TCustomVariantType* h = HandlerOf(t)) {
        // A custom type is named after its handler's class without the leading T, so TSampleType
        // reads as SampleType.
        String n = h->ClassName();
        if (!n.empty() && n[0] == u'T') n.erase(0, 1);
        return n;
    }
    // A code without a name is shown in hexadecimal, padded to four digits, as $0123.
    return u"$" + IntToHex(static_cast<Integer>(t), 4);
}

} // namespace

void TVarArray::Resize(size_t n) {
    if (ElementType == varByte) {
        Bytes.resize(n, 0);
        return;
    }
    // Elements already there are kept. Added ones start as empty variants, and in a typed array
    // they are then set to 0 converted to the element type, so that they carry the array's type.
    const size_t old = Items.size();
    Items.resize(n);
    if (ElementType != varVariant)
        for (size_t i = old; i < n; ++i) VarCast(Items[i], Variant(0), ElementType);
}

// ---- Variant -------------------------------------------------------------------------------------------

void Variant::CopyOutOfLine(const Variant& other) {
    // Overwrites fData without releasing it, which suits an object under construction; a variant
    // that already has a value goes through AssignOutOfLine.
    fData = TVarData{};
    CopyData(fData, other.fData);
}

Variant& Variant::AssignOutOfLine(const Variant& other) {
    if (this != &other) {
        // The copy is made before the old value is released. The source may be an element inside
        // this variant's own array, which Clear would destroy, and a copy that raises leaves the
        // old value in place.
        TVarData tmp{};
        CopyData(tmp, other.fData);
        Clear();
        fData = tmp;
    }
    return *this;
}


void Variant::Clear() { ClearData(fData); }

Variant::Variant(signed char v) noexcept : fData{} {
    fData.VType = varShortInt;
    fData.VShortInt = v;
}
Variant::Variant(unsigned char v) noexcept : fData{} {
    fData.VType = varByte;
    fData.VByte = v;
}
Variant::Variant(short v) noexcept : fData{} {
    fData.VType = varSmallint;
    fData.VSmallInt = v;
}
Variant::Variant(unsigned short v) noexcept : fData{} {
    fData.VType = varWord;
    fData.VWord = v;
}
Variant::Variant(unsigned int v) noexcept : fData{} {
    fData.VType = varLongWord;
    fData.VLongWord = v;
}
// Both long constructors store the 64-bit types, so a long keeps its full value where the platform
// makes it 64 bits wide.
Variant::Variant(long v) noexcept : fData{} {
    fData.VType = varInt64;
    fData.VInt64 = v;
}
Variant::Variant(unsigned long v) noexcept : fData{} {
    fData.VType = varUInt64;
    fData.VUInt64 = v;
}
Variant::Variant(unsigned long long v) noexcept : fData{} {
    fData.VType = varUInt64;
    fData.VUInt64 = v;
}
Variant::Variant(float v) noexcept : fData{} {
    fData.VType = varSingle;
    fData.VSingle = v;
}
// A single character is stored as a string of length one; there is no character type among the
// variants.
Variant::Variant(Char v) : fData{} { SetString(fData, varUString, String(1, v)); }
Variant::Variant(const String& v) : fData{} { SetString(fData, varUString, String(v)); }
Variant::Variant(String&& v) : fData{} { SetString(fData, varUString, std::move(v)); }
Variant::Variant(StringView v) : fData{} { SetString(fData, varUString, String(v)); }
// A null pointer is accepted and gives the empty string.
Variant::Variant(const Char* v) : fData{} { SetString(fData, varUString, v ? String(v) : String()); }
// The variant holds a reference of its own, which ClearData gives back. A null interface still
// yields an Unknown variant, not an empty one; VarIsClear treats the two alike.
Variant::Variant(const IPtr<IInterface>& v) : fData{} {
    fData.VType = varUnknown;
    fData.VUnknown = v.get();
    if (fData.VUnknown) fData.VUnknown->_AddRef();
}

bool Variant::AsBooleanConverted() const {
    if (fData.VType == varNull) RaiseCastError(varNull, varBoolean);
    return ReadBoolean(fData);
}
// The accessors from here on read a field of the temporary made by VarAsType, which lives until
// the end of the statement. A value that does not fit raises the conversion's error.
Integer Variant::AsIntegerConverted() const { return VarAsType(*this, varInteger).fData.VInteger; }
Int64 Variant::AsInt64Converted() const { return VarAsType(*this, varInt64).fData.VInt64; }
UInt64 Variant::AsUInt64() const { return VarAsType(*this, varUInt64).fData.VUInt64; }
Cardinal Variant::AsLongWord() const { return VarAsType(*this, varLongWord).fData.VLongWord; }
Double Variant::AsDoubleConverted() const { return VarAsType(*this, varDouble).fData.VDouble; }
Currency Variant::AsCurrency() const { return VarAsType(*this, varCurrency).fData.VCurrency; }
TDateTime Variant::AsDateTime() const { return VarAsType(*this, varDate).fData.VDate; }
String Variant::AsString() const {
    if (IsStrType(fData.VType)) return *fData.VUString;
    // The converted string belongs to the temporary, so it is returned by value, copied before the
    // temporary frees it.
    return *VarAsType(*this, varUString).fData.VUString;
}
IPtr<IInterface> Variant::AsInterface() const {
    if (fData.VType == varEmpty) return {};
    Variant u = VarAsType(*this, varUnknown);
    return IPtr<IInterface>(u.fData.VUnknown);
}

template <> bool Variant::As<bool>() const { return AsBoolean(); }
template <> Integer Variant::As<Integer>() const { return AsInteger(); }
template <> Int64 Variant::As<Int64>() const { return AsInt64(); }
template <> UInt64 Variant::As<UInt64>() const { return AsUInt64(); }
template <> Cardinal Variant::As<Cardinal>() const { return AsLongWord(); }
template <> Double Variant::As<Double>() const { return AsDouble(); }
template <> String Variant::As<String>() const { return AsString(); }
template <> IPtr<IInterface> Variant::As<IPtr<IInterface>>() const { return AsInterface(); }

// The amount is passed in ten-thousandths: 15000 makes the value 1.5.
Variant VarFromCurrency(Currency v) {
    Variant r;
    r.Data().VType = varCurrency;
    r.Data().VCurrency = v;
    return r;
}
// The date lies in the same storage as a Double and the read functions fetch it from there, so the
// type code alone sets the two apart.
Variant VarFromDateTime(TDateTime v) {
    Variant r;
    r.Data().VType = varDate;
    r.Data().VDate = v;
    return r;
}
Variant VarFromError(HRESULT code) {
    Variant r;
    r.Data().VType = varError;
    r.Data().VError = code;
    return r;
}
// Reuses the constructor's reference and changes just the type code, so exactly one release is due
// later.
Variant VarFromDispatch(const IPtr<IInterface>& v) {
    Variant r(v);
    r.Data().VType = varDispatch;
    return r;
}
// The text is stored like other strings; the type code alone marks it as a byte string.
Variant VarFromByteString(const String& v) {
    Variant r;
    SetString(r.Data(), varString, String(v));
    return r;
}

// Passed for an optional argument that is left out. It is an error value, so converting it to a
// number or text raises.
const Variant EmptyParam = VarFromError(DISP_E_PARAMNOTFOUND);

TVarType VarType(const Variant& v) { return v.VType(); }
bool VarIsType(const Variant& v, TVarType type) { return v.VType() == type; }
bool VarIsEmpty(const Variant& v) { return v.VType() == varEmpty; }
bool VarIsNull(const Variant& v) { return v.VType() == varNull; }
// Clear means Empty, a nil interface or whatever a custom handler declares clear. Null is a value
// and is not clear.
bool VarIsClear(const Variant& v) {
    const TVarType t = v.VType();
    if (t == varEmpty) return true;
    if (t == varUnknown || t == varDispatch) return v.Data().VUnknown == nullptr;
    if (TCustomVariantType* h = IsCustomCode(t) ? HandlerOf(t) : nullptr) return h->IsClear(v.Data());
    return false;
}
// Narrower than IsStrType, which also accepts varStrArg.
bool VarIsStr(const Variant& v) { return v.VType() == varOleStr || v.VType() == varString || v.VType() == varUString; }
bool VarIsOrdinal(const Variant& v) { return IsIntType(v.VType()) || v.VType() == varBoolean; }
bool VarIsFloat(const Variant& v) {
    return v.VType() == varSingle || v.VType() == varDouble || v.VType() == varCurrency;
}
// Booleans and currency count as numbers. Dates do not, nor does text that happens to hold digits.
bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }
bool VarIsArray(const Variant& v) { return (v.VType() & varArray) != 0; }
bool VarIsCustom(const Variant& v) { return IsCustomCode(v.VType()); }

String VarTypeAsText(TVarType type) {
    // The name is built from the inside out, so an array of Integer by reference reads "ByRef
    // Array Integer".
    String r = TypeName(type & varTypeMask);
    if (type & varArray) r = u"Array " + r;
    if (type & varByRef) r = u"ByRef " + r;
    return r;
}

String VarToStr(const Variant& v) { return VarToStrDef(v, String()); }
// The default replaces Null alone. An empty variant gives the empty text whatever the default is,
// and an array raises the cast error.
String VarToStrDef(const Variant& v, const String& def) {
    if (v.IsNull()) return def;
    return v.AsString();
}

Variant VarAsType(const Variant& v, TVarType type) {
    // A fresh variant meets the rule that the target be clear, and it frees a partial result if
    // the conversion raises.
    Variant r;
    CastData(r.Data(), v.Data(), type);
    return r;
}
// The conversion is complete before dest changes, so dest and source may be the same variant, and
// a failure leaves dest as it was.
void VarCast(Variant& dest, const Variant& source, TVarType type) { dest = VarAsType(source, type); }
void VarCopy(Variant& dest, const Variant& source) { dest = source; }
void VarClear(Variant& v) { v.Clear(); }

// ---- arrays ------------------------------------------------------------------------------------------

namespace {

// Gives write access even through a const variant, since the variant holds just a pointer to the
// block. VarArrayPut and VarArrayRedim depend on it.
TVarArray& ArrayOf(const Variant& v) {
    if (!(v.VType() & varArray)) RaiseNotArray();
    return *v.Data().VArray;
}

size_t FlatIndex(const TVarArray& a, std::initializer_list<Integer> indices) {
    // The first index varies fastest. With bounds 0..2 and 1..4, the indices (2, 3) have offsets 2
    // and 2 and strides 1 and 3, so the element lies at 2 + 2 * 3 = 8. The length of the last
    // dimension does not enter any position, which is what lets VarArrayRedim keep elements in
    // place.
    if (indices.size() != a.Bounds.size()) RaiseBadIndex();
    size_t flat = 0, stride = 1;
    size_t d = 0;
    for (Integer i : indices) {
        const TVarArrayBound& b = a.Bounds[d++];
        // Subtracted in 64 bits, so that extreme indices and low bounds cannot wrap into the valid
        // range.
        const Int64 off = static_cast<Int64>(i) - b.LowBound;
        if (off < 0 || off >= b.ElementCount) RaiseBadIndex();
        flat += static_cast<size_t>(off) * stride;
        stride *= static_cast<size_t>(b.ElementCount);
    }
    return flat;
}

} // namespace

Variant VarArrayCreate(std::initializer_list<Integer> bounds, TVarType elementType) {
    // The bounds come in pairs of low and high, so their number must be even; {0, 2, 1, 4}
    // describes a 3 by 4 array.
    if (bounds.size() == 0 || bounds.size() % 2 != 0 || !IsSimpleElementType(elementType)) RaiseArrayCreate();
    auto arr = std::make_unique<TVarArray>();
    arr->ElementType = elementType;
    const Integer* p = bounds.begin();
    for (size_t i = 0; i < bounds.size(); i += 2) {
        // A high bound one below the low bound gives a dimension of length zero, which is allowed;
        // anything lower is refused.
        const Int64 count = static_cast<Int64>(p[i + 1]) - p[i] + 1;
        if (count < 0 || count > INT32_MAX) RaiseArrayCreate();
        arr->Bounds.push_back({static_cast<Integer>(count), p[i]});
    }
    arr->Resize(arr->Count());
    Variant r;
    // Ownership passes to the variant here. Until then the smart pointer frees the block if sizing
    // it raises.
    r.Data().VArray = arr.release();
    r.Data().VType = static_cast<TVarType>(varArray | elementType);
    return r;
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    // An empty list asks for the bounds 0..-1 and so gives an array without elements.
    Variant r = VarArrayCreate({0, static_cast<Integer>(values.size()) - 1}, varVariant);
    TVarArray& a = *r.Data().VArray;
    size_t i = 0;
    for (const Variant& v : values) a.Items[i++] = v;
    return r;
}

Integer VarArrayDimCount(const Variant& v) {
    // A value that is no array has no dimensions, whereas the two bound functions raise for it.
    return (v.VType() & varArray) ? static_cast<Integer>(v.Data().VArray->Bounds.size()) : 0;
}

Integer VarArrayLowBound(const Variant& v, Integer dim) {
    const TVarArray& a = ArrayOf(v);
    // Dimensions are counted from 1, as the subtraction below shows.
    if (dim < 1 || dim > static_cast<Integer>(a.Bounds.size())) throw EVariantInvalidArgError(u"Invalid argument");
    return a.Bounds[dim - 1].LowBound;
}

Integer VarArrayHighBound(const Variant& v, Integer dim) {
    const TVarArray& a = ArrayOf(v);
    if (dim < 1 || dim > static_cast<Integer>(a.Bounds.size())) throw EVariantInvalidArgError(u"Invalid argument");
    // For a dimension of length zero this is one less than the low bound, so a loop from low to
    // high does not run.
    return a.Bounds[dim - 1].LowBound + a.Bounds[dim - 1].ElementCount - 1;
}

Variant VarArrayGet(const Variant& v, std::initializer_list<Integer> indices) {
    const TVarArray& a = ArrayOf(v);
    const size_t i = FlatIndex(a, indices);
    // Bytes are stored raw and wrapped on the way out; other elements are returned as copies,
    // which VarArrayVariantItem avoids.
    if (a.ElementType == varByte) return Variant(a.Bytes[i]);
    return a.Items[i];
}

void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<Integer> indices) {
    TVarArray& a = ArrayOf(v);
    const size_t i = FlatIndex(a, indices);
    // A typed array converts the value to its element type first. If that raises, as 300 does for
    // a byte array, the element keeps its old value.
    if (a.ElementType == varByte)
        a.Bytes[i] = VarAsType(value, varByte).Data().VByte;
    else if (a.ElementType == varVariant)
        a.Items[i] = value;
    else
        a.Items[i] = VarAsType(value, a.ElementType);
}

const Variant* VarArrayVariantItems(const Variant& v, Integer ACount) {
    if (v.VType() != (varArray | varVariant) || ACount <= 0) return nullptr;
    const TVarArray& a = *v.Data().VArray;
    // The length must match ACount exactly, so the caller may walk indices 0..ACount-1 without
    // further checks. Typed arrays were already refused by the type test above.
    if (a.Bounds.size() != 1 || a.Bounds[0].LowBound != 0 || a.Bounds[0].ElementCount != ACount) return nullptr;
    return a.Items.data();
}

const Variant* VarArrayVariantItem(const Variant& v, Integer AIndex) {
    if (v.VType() != (varArray | varVariant) || AIndex < 0) return nullptr;
    const TVarArray& a = *v.Data().VArray;
    if (a.Bounds.size() != 1 || a.Bounds[0].LowBound != 0 || a.Bounds[0].ElementCount <= AIndex) return nullptr;
    return &a.Items[static_cast<size_t>(AIndex)];
}

Variant* VarArrayVariantItems(Variant& v, Integer ACount) {
    // Dropping const is sound because the variant handed in is itself not const.
    return const_cast<Variant*>(VarArrayVariantItems(static_cast<const Variant&>(v), ACount));
}

void VarArrayRedim(Variant& v, Integer highBound) {
    TVarArray& a = ArrayOf(v);
    // Resizing may move the storage and leave a pointer handed out by VarArrayLock dangling, so a
    // locked array refuses.
    if (a.LockCount > 0) throw EVariantArrayLockedError(u"Variant or safe array is locked");
    // Just the last dimension can change, since other lengths enter the strides of FlatIndex and
    // would shift elements. A 3 by 4 array made 3 by 6 keeps its element (2, 3) at position 8.
    TVarArrayBound& last = a.Bounds.back();
    const Int64 count = static_cast<Int64>(highBound) - last.LowBound + 1;
    if (count < 0 || count > INT32_MAX) throw EVariantInvalidArgError(u"Invalid argument");
    last.ElementCount = static_cast<Integer>(count);
    a.Resize(a.Count());
}

void* VarArrayLock(Variant& v) {
    TVarArray& a = ArrayOf(v);
    ++a.LockCount;
    // A byte array gives its raw bytes, while other arrays give a run of Variant records even when
    // the element type is a plain number. Pair the call with VarArrayUnlock, or VarArrayRedim
    // stays refused.
    return a.ElementType == varByte ? static_cast<void*>(a.Bytes.data()) : static_cast<void*>(a.Items.data());
}

void VarArrayUnlock(Variant& v) {
    TVarArray& a = ArrayOf(v);
    if (a.LockCount <= 0) throw EVariantInvalidArgError(u"Invalid argument");
    --a.LockCount;
}

// ---- comparison ----------------------------------------------------------------------------------------

namespace {

// The numeric families of mixed operands. The wider one decides: Double over currency, currency
// over UInt64, UInt64 over the signed integers.
enum TNumKind { nkInt, nkUInt, nkCurrency, nkDouble };

TNumKind KindOf(TVarType t) {
    switch (t) {
    case varUInt64: return nkUInt;
    case varCurrency: return nkCurrency;
    case varSingle: case varDouble: case varDate: return nkDouble;
    // Takes in Booleans and Empty along with the signed integers and LongWord. Strings would land
    // here too, so callers map them to nkDouble before asking.
    default: return nkInt;
    }
}

// The types that simple comparison and arithmetic accept. Null is missing because callers give it
// a meaning of its own before they test.
bool IsOperand(TVarType t) {
    return t == varEmpty || IsIntType(t) || t == varBoolean || t == varSingle || t == varDouble ||
           t == varDate || t == varCurrency || IsStrType(t);
}

template <class T> TVarCompareResult Cmp(T a, T b) { return a < b ? crLessThan : b < a ? crGreaterThan : crEqual; }

// Compares two values of simple types.
TVarCompareResult CompareSimple(const TVarData& a, const TVarData& b, bool equalityOnly) {
    const TVarType ta = a.VType, tb = b.VType;
    // Null equals Null and sorts before other values, with no error. This differs from arithmetic,
    // where Null makes the result Null.
    if (ta == varNull || tb == varNull) {
        if (ta == tb) return crEqual;
        return ta == varNull ? crLessThan : crGreaterThan;
    }
    if ((ta == varUnknown || ta == varDispatch) && (tb == varUnknown || tb == varDispatch)) {
        // Interfaces have identity but no order. In the equality case crLessThan just means
        // "different".
        if (!equalityOnly) RaiseInvalidOp();
        return a.VUnknown == b.VUnknown ? crEqual : crLessThan;
    }
    if (!IsOperand(ta) || !IsOperand(tb)) RaiseInvalidOp();
    // Empty adapts to its partner: beside text it is the empty text, beside a number it is 0.
    const bool sa = IsStrType(ta) || (ta == varEmpty && IsStrType(tb));
    const bool sb = IsStrType(tb) || (tb == varEmpty && IsStrType(ta));
    if (sa && sb) {
        const String x = ReadString(a, varUString), y = ReadString(b, varUString);
        const Integer c = CompareStr(x, y);
        return c < 0 ? crLessThan : c > 0 ? crGreaterThan : crEqual;
    }
    // Compared as 0 and 1 so that False sorts before True; read as integers, True would be -1 and
    // come first.
    if (ta == varBoolean && tb == varBoolean) return Cmp<int>(a.VBoolean != 0, b.VBoolean != 0);
    // Text beside a number is read as a number, so "10" equals 10, and text that is not numeric
    // raises the cast error.
    const TNumKind ka = IsStrType(ta) ? nkDouble : KindOf(ta);
    const TNumKind kb = IsStrType(tb) ? nkDouble : KindOf(tb);
    if (ka == nkDouble || kb == nkDouble) return Cmp(ReadDouble(a, varDouble), ReadDouble(b, varDouble));
    if (ka == nkCurrency || kb == nkCurrency) {
        // exact when both fit the currency range, else through doubles
        try {
            return Cmp(ReadCurrency(a, varCurrency), ReadCurrency(b, varCurrency));
        } catch (const EVariantOverflowError&) {
            // An amount beyond the currency range arrives here, as does a UInt64 above INT64_MAX,
            // since both raise the overflow error while being read.
            return Cmp(ReadDouble(a, varDouble), ReadDouble(b, varDouble));
        }
    }
    if (ka == nkUInt || kb == nkUInt) {
        if (ka == nkUInt && kb == nkUInt) return Cmp(a.VUInt64, b.VUInt64);
        if (ka == nkUInt) {
            const Int64 y = ReadInt64(b, varInt64);
            // The sign is settled before the cast to unsigned, which would make -1 the largest
            // value.
            return y < 0 ? crGreaterThan : Cmp(a.VUInt64, static_cast<UInt64>(y));
        }
        const Int64 x = ReadInt64(a, varInt64);
        return x < 0 ? crLessThan : Cmp(static_cast<UInt64>(x), b.VUInt64);
    }
    return Cmp(ReadInt64(a, varInt64), ReadInt64(b, varInt64));
}

// Turns a three-way result into the answer for one operator, and raises for an operator that is no
// comparison. Custom types come through here as well, by way of CompareOp.
bool ResultFor(TVarCompareResult c, TVarOp op) {
    switch (op) {
    case opCmpEQ: return c == crEqual;
    case opCmpNE: return c != crEqual;
    case opCmpLT: return c == crLessThan;
    case opCmpLE: return c != crGreaterThan;
    case opCmpGT: return c == crGreaterThan;
    case opCmpGE: return c != crLessThan;
    default: RaiseInvalidOp();
    }
}

// Brings the other operand to the type a custom handler asks for.
Variant Promoted(const TVarData& v, TVarType required) {
    Variant r;
    if (v.VType == required)
        CopyData(r.Data(), v);
    else
        CastData(r.Data(), v, required);
    return r;
}

} // namespace

bool VarCompareOp(const Variant& a, const Variant& b, TVarOp op) {
    const TVarType ta = a.VType(), tb = b.VType();
    if (IsCustomCode(ta) || IsCustomCode(tb)) {
        TVarType required = 0;
        if (TCustomVariantType* h = IsCustomCode(ta) ? HandlerOf(ta) : nullptr) {
            // The left operand's handler decides first and names the type it wants on the right.
            // Just when it declines, or there is none, is the right operand's handler asked; if
            // nobody accepts, the operation is invalid.
            if (h->RightPromotion(b.Data(), op, required)) {
                const Variant rb = Promoted(b.Data(), required);
                return h->CompareOp(a.Data(), rb.Data(), op);
            }
        }
        if (TCustomVariantType* h = IsCustomCode(tb) ? HandlerOf(tb) : nullptr) {
            if (h->LeftPromotion(a.Data(), op, required)) {
                const Variant ra = Promoted(a.Data(), required);
                return h->CompareOp(ra.Data(), b.Data(), op);
            }
        }
        RaiseInvalidOp();
    }
    // Tells CompareSimple that order does not matter, which is what permits two interfaces to be
    // compared.
    const bool eq = op == opCmpEQ || op == opCmpNE;
    return ResultFor(CompareSimple(a.Data(), b.Data(), eq), op);
}

bool operator==(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpEQ); }
bool operator<(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpLT); }
bool operator<=(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpLE); }
bool operator>(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpGT); }
bool operator>=(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpGE); }

bool VarSameValue(const Variant& a, const Variant& b) {
    // Stricter than ==: Empty matches just Empty and Null just Null, whereas == finds Empty equal
    // to 0 and to the empty text.
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    return a == b;
}

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    // Empty and Null have no order against other values here; they are merely unequal. Other
    // values need both == and <, so two different interfaces raise at the second test.
    if (a.IsEmpty()) return b.IsEmpty() ? vrEqual : vrNotEqual;
    if (a.IsNull()) return b.IsNull() ? vrEqual : vrNotEqual;
    if (b.IsEmpty() || b.IsNull()) return vrNotEqual;
    if (a == b) return vrEqual;
    if (a < b) return vrLessThan;
    return vrGreaterThan;
}

// ---- arithmetic ----------------------------------------------------------------------------------------

namespace {

// Types whose values fit a signed 32-bit integer. LongWord is left out because it reaches above
// that range, so its results are 64-bit.
bool Is32(TVarType t) {
    return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord ||
           t == varBoolean || t == varEmpty;
}

Variant IntResult(Int64 v, bool small) {
    // Two small operands give an Integer when the result fits, else an Int64: 2000000000 +
    // 2000000000 becomes the Int64 4000000000. With a 64-bit operand the result stays 64-bit even
    // for small values.
    if (small && v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
    return Variant(static_cast<long long>(v));
}

Variant SimpleOp(const TVarData& a, const TVarData& b, TVarOp op) {
    const TVarType ta = a.VType, tb = b.VType;
    // Null passes through arithmetic, provided the other operand is a usable type; Null with an
    // array still raises.
    if (ta == varNull || tb == varNull) {
        if (!IsOperand(ta) && ta != varNull) RaiseInvalidOp();
        if (!IsOperand(tb) && tb != varNull) RaiseInvalidOp();
        return Null();
    }
    if (!IsOperand(ta) || !IsOperand(tb)) RaiseInvalidOp();
    const bool sa = IsStrType(ta), sb = IsStrType(tb);
    // Adding joins text when both sides are text or one is empty. "1" + "2" is "12", but "1" + 2
    // goes on to the numeric path and gives 3.
    if (op == opAdd && (sa || sb) && (sa || ta == varEmpty) && (sb || tb == varEmpty))
        return Variant(ReadString(a, varUString) + ReadString(b, varUString));
    // Two Booleans combine logically and stay Boolean. A Boolean with a number is combined bit by
    // bit further down, True being -1.
    if ((op == opAnd || op == opOr || op == opXor) && ta == varBoolean && tb == varBoolean) {
        const bool x = a.VBoolean != 0, y = b.VBoolean != 0;
        return Variant(op == opAnd ? (x && y) : op == opOr ? (x || y) : (x != y));
    }
    const bool small = Is32(ta) && Is32(tb);
    switch (op) {
    case opIntDivide: case opModulus: case opShiftLeft: case opShiftRight: case opAnd: case opOr: case opXor: {
        // Fractions and text are rounded to integers before the operation: 7.5 divided as integers
        // by 2 is 8 / 2 = 4.
        const Int64 x = ReadInt64(a, varInt64), y = ReadInt64(b, varInt64);
        Int64 r = 0;
        switch (op) {
        case opIntDivide:
        case opModulus:
            if (y == 0) throw EDivByZero(u"Division by zero");
            // The quotient would be 2^63, which does not fit, and the processor may trap even on
            // the remainder. The remainder is known to be 0, so just the division raises.
            if (x == INT64_MIN && y == -1) {
                if (op == opModulus) return IntResult(0, small);
                RaiseOverflowOp();
            }
            // Both truncate toward zero: -7 and 2 give -3 with remainder -1.
            r = op == opIntDivide ? x / y : x % y;
            break;
        // Shifts work on the unsigned pattern, so bits may leave at the top without undefined
        // behaviour and a right shift fills with zeros. The mask keeps the count in 0..63; a count
        // of 64 shifts by nothing.
        case opShiftLeft: r = static_cast<Int64>(static_cast<UInt64>(x) << (y & 63)); break;
        case opShiftRight: r = static_cast<Int64>(static_cast<UInt64>(x) >> (y & 63)); break;
        case opAnd: r = x & y; break;
        case opOr: r = x | y; break;
        default: r = x ^ y; break;
        }
        return IntResult(r, small);
    }
    case opDivide: {
        // This division works in doubles even for two integers, so 6 / 3 gives the Double 2.
        const double y = ReadDouble(b, varDouble);
        if (y == 0) throw EZeroDivide(u"Floating point division by zero");
        return Variant(ReadDouble(a, varDouble) / y);
    }
    case opAdd: case opSubtract: case opMultiply:
        break;
    default:
        RaiseInvalidOp();
    }
    const TNumKind ka = sa ? nkDouble : KindOf(ta), kb = sb ? nkDouble : KindOf(tb);
    // A date moved by a number stays a date, while the difference of two dates is a plain number
    // of days. Two dates added, or a date subtracted from a number, give a Double as well.
    if (ta == varDate || tb == varDate) {
        const double x = ReadDouble(a, varDouble), y = ReadDouble(b, varDouble);
        if (op == opAdd && !(ta == varDate && tb == varDate)) return VarFromDateTime(x + y);
        if (op == opSubtract && ta == varDate && tb != varDate) return VarFromDateTime(x - y);
        return Variant(op == opAdd ? x + y : op == opSubtract ? x - y : x * y);
    }
    if (ka == nkDouble || kb == nkDouble) {
        const double x = ReadDouble(a, varDouble), y = ReadDouble(b, varDouble);
        return Variant(op == opAdd ? x + y : op == opSubtract ? x - y : x * y);
    }
    if (ka == nkCurrency || kb == nkCurrency) {
        Int64 r = 0;
        if (op == opMultiply && ka == nkCurrency && kb == nkCurrency) {
            // Both factors carry the scale of 10000, so one of them is divided out: 1.5 * 2.5 is
            // 15000 * 25000 / 10000 = 37500, or 3.75. The raw product may exceed 64 bits, hence
            // the wider type.
            const __int128 p = static_cast<__int128>(a.VCurrency) * b.VCurrency;
            __int128 q = p / 10000;
            const __int128 rem = p % 10000;
            const __int128 arem = rem < 0 ? -rem : rem;
            // Halves go to the even neighbour: 0.0003 * 0.5 is 3 * 5000 = 15000, which leaves 1
            // with remainder 5000 and becomes 2.
            if (arem > 5000 || (arem == 5000 && (q & 1))) q += rem < 0 ? -1 : 1;
            if (q > INT64_MAX || q < INT64_MIN) RaiseOverflowOp();
            return VarFromCurrency(static_cast<Int64>(q));
        }
        if (op == opMultiply) {
            const Int64 c = ka == nkCurrency ? a.VCurrency : b.VCurrency;
            // A whole number has no scale, so nothing is divided out: 1.5 * 2 is 15000 * 2 =
            // 30000, or 3.
            const Int64 n = ReadInt64(ka == nkCurrency ? b : a, varInt64);
            if (__builtin_mul_overflow(c, n, &r)) RaiseOverflowOp();
            return VarFromCurrency(r);
        }
        // Addition and subtraction need both sides in ten-thousandths. Overflow raises here, where
        // plain integers would move on to Double.
        const Currency x = ReadCurrency(a, varCurrency), y = ReadCurrency(b, varCurrency);
        if (op == opAdd ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r)) RaiseOverflowOp();
        return VarFromCurrency(r);
    }
    Int64 r = 0;
    if (ka == nkUInt || kb == nkUInt) {
        // unsigned operands: exact when the result fits a signed 64-bit value, else a float
        const double x = ReadDouble(a, varDouble), y = ReadDouble(b, varDouble);
        const double d = op == opAdd ? x + y : op == opSubtract ? x - y : x * y;
        // The estimate chooses the path. Its bound lies far enough under 2^63 to absorb the
        // rounding of the doubles, so the exact 128-bit result below fits an Int64. A UInt64 5
        // minus 7 gives -2.
        if (std::fabs(d) < 9.0e18) {
            const __int128 xi = ka == nkUInt ? static_cast<__int128>(a.VUInt64) : ReadInt64(a, varInt64);
            const __int128 yi = kb == nkUInt ? static_cast<__int128>(b.VUInt64) : ReadInt64(b, varInt64);
            const __int128 ri = op == opAdd ? xi + yi : op == opSubtract ? xi - yi : xi * yi;
            return Variant(static_cast<long long>(ri));
        }
        return Variant(d);
    }
    const Int64 x = ReadInt64(a, varInt64), y = ReadInt64(b, varInt64);
    const bool ovf = op == opAdd ? __builtin_add_overflow(x, y, &r)
                     : op == opSubtract ? __builtin_sub_overflow(x, y, &r)
                                        : __builtin_mul_overflow(x, y, &r);
    // A 64-bit overflow is no error: the result is calculated again as a Double, at the cost of
    // its last digits.
    if (ovf) return Variant(op == opAdd ? static_cast<double>(x) + static_cast<double>(y)
                            : op == opSubtract ? static_cast<double>(x) - static_cast<double>(y)
                                               : static_cast<double>(x) * static_cast<double>(y));
    return IntResult(r, small);
}

} // namespace

Variant VarOp(const Variant& a, const Variant& b, TVarOp op) {
    const TVarType ta = a.VType(), tb = b.VType();
    if (IsCustomCode(ta) || IsCustomCode(tb)) {
        TVarType required = 0;
        if (TCustomVariantType* h = IsCustomCode(ta) ? HandlerOf(ta) : nullptr) {
            if (h->RightPromotion(b.Data(), op, required)) {
                // BinaryOp leaves its result in the left record, so it works on a copy and the
                // caller's operand stays unchanged.
                Variant left(a);
                const Variant rb = Promoted(b.Data(), required);
                h->BinaryOp(left.Data(), rb.Data(), op);
                return left;
            }
        }
        if (TCustomVariantType* h = IsCustomCode(tb) ? HandlerOf(tb) : nullptr) {
            if (h->LeftPromotion(a.Data(), op, required)) {
                // The promoted value is already a separate copy and can take the result directly.
                Variant left = Promoted(a.Data(), required);
                h->BinaryOp(left.Data(), b.Data(), op);
                return left;
            }
        }
        RaiseInvalidOp();
    }
    return SimpleOp(a.Data(), b.Data(), op);
}

Variant operator+(const Variant& a, const Variant& b) { return VarOp(a, b, opAdd); }
Variant operator-(const Variant& a, const Variant& b) { return VarOp(a, b, opSubtract); }
Variant operator*(const Variant& a, const Variant& b) { return VarOp(a, b, opMultiply); }
Variant operator/(const Variant& a, const Variant& b) { return VarOp(a, b, opDivide); }
Variant operator%(const Variant& a, const Variant& b) { return VarOp(a, b, opModulus); }
Variant operator&(const Variant& a, const Variant& b) { return VarOp(a, b, opAnd); }
Variant operator|(const Variant& a, const Variant& b) { return VarOp(a, b, opOr); }
Variant operator^(const Variant& a, const Variant& b) { return VarOp(a, b, opXor); }
Variant operator<<(const Variant& a, const Variant& b) { return VarOp(a, b, opShiftLeft); }
Variant operator>>(const Variant& a, const Variant& b) { return VarOp(a, b, opShiftRight); }
Variant VarIntDiv(const Variant& a, const Variant& b) { return VarOp(a, b, opIntDivide); }
// The result is complete before it is assigned, so an operation that raises leaves a unchanged.
Variant& operator+=(Variant& a, const Variant& b) { return a = a + b; }
Variant& operator-=(Variant& a, const Variant& b) { return a = a - b; }
Variant& operator*=(Variant& a, const Variant& b) { return a = a * b; }

Variant operator-(const Variant& a) {
    const TVarType t = a.VType();
    if (IsCustomCode(t)) {
        TCustomVariantType* h = HandlerOf(t);
        if (!h) RaiseInvalidOp();
        // UnaryOp changes its record in place, hence the copy.
        Variant r(a);
        h->UnaryOp(r.Data(), opNegate);
        return r;
    }
    if (t == varNull) return Null();
    if (!IsOperand(t)) RaiseInvalidOp();
    // Text is negated as a Double. True, read as -1, becomes the Integer 1, and Empty becomes 0.
    switch (IsStrType(t) ? nkDouble : KindOf(t)) {
    case nkDouble:
        if (t == varDate) return VarFromDateTime(-a.Data().VDate);
        return Variant(-ReadDouble(a.Data(), varDouble));
    case nkCurrency:
        // The smallest value has no positive counterpart in 64 bits.
        if (a.Data().VCurrency == INT64_MIN) RaiseOverflowOp();
        return VarFromCurrency(-a.Data().VCurrency);
    default: {
        // The negative of such a number lies at or below -2^63, so it is given as a Double instead
        // of raising in ReadInt64.
        if (t == varUInt64 && a.Data().VUInt64 > static_cast<UInt64>(INT64_MAX)) return Variant(-ReadDouble(a.Data(), varDouble));
        const Int64 x = ReadInt64(a.Data(), varInt64);
        if (x == INT64_MIN) RaiseOverflowOp();
        // The result type follows the operand's size and value: a Smallint gives an Integer, and
        // the smallest Integer gives an Int64.
        return IntResult(-x, Is32(t));
    }
    }
}

Variant operator!(const Variant& a) {
    const TVarType t = a.VType();
    if (IsCustomCode(t)) {
        TCustomVariantType* h = HandlerOf(t);
        if (!h) RaiseInvalidOp();
        Variant r(a);
        h->UnaryOp(r.Data(), opNot);
        return r;
    }
    if (t == varNull) return Null();
    if (t == varBoolean) return Variant(a.Data().VBoolean == 0);
    if (!IsOperand(t)) RaiseInvalidOp();
    if (IsStrType(t)) {
        const String s = Trim(*a.Data().VUString);
        // Text that spells a truth value is negated logically; other text must be a number and is
        // inverted bit by bit.
        if (SameText(s, u"True") || SameText(s, u"False")) return Variant(!ReadBoolean(a.Data()));
    }
    // The bitwise complement: 5 gives -6 and Empty gives -1.
    return IntResult(~ReadInt64(a.Data(), varInt64), Is32(t));
}

// ---- custom variant types ------------------------------------------------------------------------------

TCustomVariantType::TCustomVariantType() {
    std::lock_guard<std::mutex> lock(RegistryLock());
    TRegistry& r = Registry();
    // New codes are taken past the highest slot in use, so neither gaps nor slots of destroyed
    // types are filled here, and the range can run out while some stand unused.
    if (r.Taken.size() >= static_cast<size_t>(varTypeMask - CFirstUserType + 1))
        throw EVariantError(u"Too many custom variant types have been registered");
    fVarType = static_cast<TVarType>(CFirstUserType + r.Taken.size());
    // The index is the size before the push below, so the table entry and the list entry share a
    // slot; keep this order.
    gHandlerTable[r.Handlers.size()].store(this, std::memory_order_release);
    r.Handlers.push_back(this);
    r.Taken.push_back(true);
}

TCustomVariantType::TCustomVariantType(TVarType requestedVarType) {
    if (!IsCustomCode(requestedVarType))
        throw EVariantError(u"Custom variant type ($" + IntToHex(static_cast<Integer>(requestedVarType), 4) +
                            u") is out of range");
    std::lock_guard<std::mutex> lock(RegistryLock());
    TRegistry& r = Registry();
    const size_t slot = requestedVarType - CFirstUserType;
    // A slot counts as taken even after its type is destroyed, so asking for that code again
    // raises.
    if (slot < r.Taken.size() && r.Taken[slot]) {
        const String by = r.Handlers[slot] ? r.Handlers[slot]->ClassName() : String(u"a deleted type");
        throw EVariantError(u"This custom variant type ($" + IntToHex(static_cast<Integer>(requestedVarType), 4) +
                            u") is already used by " + by);
    }
    // With two types registered, a request for CFirstUserType + 5 grows the lists to six. Slots 2
    // to 4 stay open for later explicit requests, and automatic numbering goes on at slot 6.
    if (slot >= r.Taken.size()) {
        r.Taken.resize(slot + 1, false);
        r.Handlers.resize(slot + 1, nullptr);
    }
    r.Taken[slot] = true;
    r.Handlers[slot] = this;
    gHandlerTable[slot].store(this, std::memory_order_release);
    fVarType = requestedVarType;
}

TCustomVariantType::~TCustomVariantType() {
    std::lock_guard<std::mutex> lock(RegistryLock());
    TRegistry& r = Registry();
    const size_t slot = fVarType - CFirstUserType;
    // Taken stays true, which retires the code. Values of this type that are still alive then find
    // no handler: copying them raises, and clearing them just resets the record.
    if (slot < r.Handlers.size() && r.Handlers[slot] == this) {
        r.Handlers[slot] = nullptr;
        gHandlerTable[slot].store(nullptr, std::memory_order_release);
    }
}

bool FindCustomVariantType(TVarType varType, TCustomVariantType*& handler) {
    // The handler is set to null first, so the caller gets a defined value even when the answer is
    // false.
    handler = nullptr;
    if (!IsCustomCode(varType)) return false;
    handler = gHandlerTable[varType - CFirstUserType].load(std::memory_order_acquire);
    return handler != nullptr;
}

bool TCustomVariantType::IsClear(const TVarData&) const { return false; }
// The base refuses conversions, arithmetic and comparison; a custom type overrides the ones it
// supports.
void TCustomVariantType::Cast(TVarData&, const TVarData&) { RaiseCastError(); }
void TCustomVariantType::CastTo(TVarData&, const TVarData&, TVarType) { RaiseCastError(); }
void TCustomVariantType::BinaryOp(TVarData&, const TVarData&, TVarOp) { RaiseInvalidOp(); }
void TCustomVariantType::UnaryOp(TVarData&, TVarOp) { RaiseInvalidOp(); }
// By default a type accepts any partner and asks for it in its own type. Promoting a value of
// another simple type then goes through this handler's Cast, which raises unless it is overridden.
bool TCustomVariantType::LeftPromotion(const TVarData&, TVarOp, TVarType& requiredVarType) {
    requiredVarType = fVarType;
    return true;
}
bool TCustomVariantType::RightPromotion(const TVarData&, TVarOp, TVarType& requiredVarType) {
    requiredVarType = fVarType;
    return true;
}
bool TCustomVariantType::CompareOp(const TVarData& left, const TVarData& right, TVarOp op) {
    TVarCompareResult rel = crEqual;
    // Compare gives one three-way answer from which the six operators are derived, so a type that
    // has an order need not override CompareOp.
    Compare(left, right, rel);
    return ResultFor(rel, op);
}
void TCustomVariantType::Compare(const TVarData&, const TVarData&, TVarCompareResult&) { RaiseInvalidOp(); }
// The leading :: reaches the function of the same name outside the class; without it the method
// would call itself.
void TCustomVariantType::RaiseInvalidOp() const { ::RaiseInvalidOp(); }
void TCustomVariantType::RaiseCastError() const { throw EVariantTypeCastError(u"Invalid variant type conversion"); }

void TCustomVariantType::VarDataCastTo(TVarData& dest, const TVarData& source, TVarType varType) {
    // Converts into a temporary first, so dest and source may be the same record and a failed
    // conversion leaves dest untouched. Unlike CastData, this also releases the old contents of
    // dest.
    TVarData tmp{};
    CastData(tmp, source, varType);
    ClearData(dest);
    dest = tmp;
}
void TCustomVariantType::VarDataClear(TVarData& v) { ClearData(v); }
void TCustomVariantType::VarDataCopy(TVarData& dest, const TVarData& source) {
    // The copy comes before the release for the same reasons: the source may be dest itself or lie
    // inside it.
    TVarData tmp{};
    CopyData(tmp, source);
    ClearData(dest);
    dest = tmp;
}
