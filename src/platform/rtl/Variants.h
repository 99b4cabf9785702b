// The platform's Variant: a tagged value with the platform's type codes, conversion rules, arrays and
// custom variant types.
#pragma once

#include <initializer_list>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

using TVarType = Word;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varStrArg = 0x0048;
constexpr TVarType varString = 0x0100;
constexpr TVarType varAny = 0x0101;
constexpr TVarType varUString = 0x0102;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

// First code handed to custom variant types; codes up to varTypeMask.
constexpr TVarType CFirstUserType = 0x010F;

class Variant;
struct TVarArray;

// The variant record: type code, three reserved words and 16 bytes of payload (24 bytes).
// Strings (all three string codes) are owned String objects; interfaces hold one reference.
struct TVarData {
    TVarType VType;
    Word Reserved1;
    Word Reserved2;
    Word Reserved3;
    union {
        SmallInt VSmallInt;
        Integer VInteger;
        Single VSingle;
        Double VDouble;
        Currency VCurrency;
        TDateTime VDate;
        String* VOleStr;
        IInterface* VDispatch;
        HRESULT VError;
        int16_t VBoolean; // 0 or -1
        IInterface* VUnknown;
        ShortInt VShortInt;
        Byte VByte;
        Word VWord;
        Cardinal VLongWord;
        Int64 VInt64;
        UInt64 VUInt64;
        String* VString;
        String* VUString;
        TVarArray* VArray;
        void* VPointer;
        // custom variant types keep their payload here
        struct {
            void* PRecord;
            void* RecInfo;
        } VRecord;
        Byte VBytes[16];
    };
};
static_assert(sizeof(TVarData) == 24, "the variant record is 24 bytes");

struct TVarArrayBound {
    Integer ElementCount;
    Integer LowBound;
};

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
enum TVarCompareResult { crLessThan, crEqual, crGreaterThan };
enum TVarOp : Integer {
    opAdd, opSubtract, opMultiply, opDivide, opIntDivide, opModulus, opShiftLeft, opShiftRight,
    opAnd, opOr, opXor, opCompare, opNegate, opNot, opCmpEQ, opCmpNE, opCmpLT, opCmpLE, opCmpGT, opCmpGE
};

QX_EXCEPTION(EVariantError, Exception)
QX_EXCEPTION(EVariantInvalidOpError, EVariantError)
QX_EXCEPTION(EVariantTypeCastError, EVariantError)
QX_EXCEPTION(EVariantOverflowError, EVariantError)
QX_EXCEPTION(EVariantInvalidArgError, EVariantError)
QX_EXCEPTION(EVariantBadVarTypeError, EVariantError)
QX_EXCEPTION(EVariantBadIndexError, EVariantError)
QX_EXCEPTION(EVariantArrayLockedError, EVariantError)
QX_EXCEPTION(EVariantNotAnArrayError, EVariantError)
QX_EXCEPTION(EVariantArrayCreateError, EVariantError)
QX_EXCEPTION(EVariantNotImplError, EVariantError)
QX_EXCEPTION(EVariantUnexpectedError, EVariantError)
QX_EXCEPTION(EVariantRangeCheckError, EVariantError)
QX_EXCEPTION(EVariantInvalidNullOpError, EVariantInvalidOpError)

class Variant {
public:
    Variant() noexcept : fData{} {}
    // Plain values (numbers, Booleans, Null) are copied bit for bit here; the rest out of line.
    Variant(const Variant& other) : fData(other.fData) {
        if (!IsPlainCode(fData.VType)) CopyOutOfLine(other);
    }
    Variant(Variant&& other) noexcept : fData(other.fData) { other.fData.VType = varEmpty; }
    ~Variant() { if (!IsPlainCode(fData.VType)) Clear(); }
    Variant& operator=(const Variant& other) {
        if (IsPlainCode(fData.VType) && IsPlainCode(other.fData.VType)) {
            fData = other.fData;
            return *this;
        }
        return AssignOutOfLine(other);
    }
    // Whether a record of this code holds nothing to copy or release (no string, array, interface or
    // custom payload).
    static constexpr bool IsPlainCode(TVarType t) {
        return t < varOleStr || t == varError || t == varBoolean || (t >= varShortInt && t <= varUInt64);
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            if (!IsPlainCode(fData.VType)) Clear();
            fData = other.fData;
            other.fData = TVarData{};
        }
        return *this;
    }

    // Implicit construction from the scalar types, text and interfaces.
    Variant(bool v) noexcept : fData{} {
        fData.VType = varBoolean;
        fData.VBoolean = v ? -1 : 0;
    }
    Variant(signed char v) noexcept;
    Variant(unsigned char v) noexcept;
    Variant(short v) noexcept;
    Variant(unsigned short v) noexcept;
    Variant(int v) noexcept : fData{} {
        fData.VType = varInteger;
        fData.VInteger = v;
    }
    Variant(unsigned int v) noexcept;
    Variant(long v) noexcept;
    Variant(unsigned long v) noexcept;
    Variant(long long v) noexcept : fData{} {
        fData.VType = varInt64;
        fData.VInt64 = v;
    }
    Variant(unsigned long long v) noexcept;
    Variant(float v) noexcept;
    Variant(double v) noexcept : fData{} {
        fData.VType = varDouble;
        fData.VDouble = v;
    }
    Variant(Char v);                 // a one-character string
    Variant(const String& v);
    Variant(String&& v);
    Variant(StringView v);
    Variant(const Char* v);
    Variant(const IPtr<IInterface>& v); // varUnknown; a null reference too
    template <class T> Variant(const IPtr<T>& v) : Variant(IPtr<IInterface>(v)) {}
    Variant(const char*) = delete;      // no silent bool from a pointer
    Variant(const void*) = delete;

    void Clear();
    TVarType VType() const { return fData.VType; }
    bool IsEmpty() const { return fData.VType == varEmpty; }
    bool IsNull() const { return fData.VType == varNull; }
    const TVarData& Data() const { return fData; }
    TVarData& Data() { return fData; }

    // Typed reads with the platform's conversion rules; Null raises EVariantTypeCastError.
    bool AsBoolean() const {
        return fData.VType == varBoolean ? fData.VBoolean != 0 : AsBooleanConverted();
    }
    Integer AsInteger() const { return fData.VType == varInteger ? fData.VInteger : AsIntegerConverted(); }
    Int64 AsInt64() const {
        return fData.VType == varInt64 ? fData.VInt64 : fData.VType == varInteger ? fData.VInteger : AsInt64Converted();
    }
    UInt64 AsUInt64() const;
    Cardinal AsLongWord() const;
    Double AsDouble() const { return fData.VType == varDouble ? fData.VDouble : AsDoubleConverted(); }
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    String AsString() const;
    IPtr<IInterface> AsInterface() const;
    template <class T> T As() const; // bool, Integer, Int64, UInt64, Cardinal, Double, String, IPtr<IInterface>

    // Operators with the platform's rules (found through the Variant operand only). Null equals only
    // Null and orders before every other value; arithmetic with Null gives Null.
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator<(const Variant& a, const Variant& b);
    friend bool operator<=(const Variant& a, const Variant& b);
    friend bool operator>(const Variant& a, const Variant& b);
    friend bool operator>=(const Variant& a, const Variant& b);
    friend Variant operator+(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a, const Variant& b);
    friend Variant operator*(const Variant& a, const Variant& b);
    friend Variant operator/(const Variant& a, const Variant& b); // always a float division
    friend Variant operator%(const Variant& a, const Variant& b); // mod
    friend Variant operator&(const Variant& a, const Variant& b); // and (logical for Booleans)
    friend Variant operator|(const Variant& a, const Variant& b);
    friend Variant operator^(const Variant& a, const Variant& b);
    friend Variant operator<<(const Variant& a, const Variant& b);
    friend Variant operator>>(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a);
    friend Variant operator!(const Variant& a); // not (bitwise for integers)
    friend Variant& operator+=(Variant& a, const Variant& b);
    friend Variant& operator-=(Variant& a, const Variant& b);
    friend Variant& operator*=(Variant& a, const Variant& b);

private:
    void CopyOutOfLine(const Variant& other);
    bool AsBooleanConverted() const;
    Integer AsIntegerConverted() const;
    Int64 AsInt64Converted() const;
    Double AsDoubleConverted() const;
    Variant& AssignOutOfLine(const Variant& other);
    TVarData fData;
};

template <> bool Variant::As<bool>() const;
template <> Integer Variant::As<Integer>() const;
template <> Int64 Variant::As<Int64>() const;
template <> UInt64 Variant::As<UInt64>() const;
template <> Cardinal Variant::As<Cardinal>() const;
template <> Double Variant::As<Double>() const;
template <> String Variant::As<String>() const;
template <> IPtr<IInterface> Variant::As<IPtr<IInterface>>() const;

static_assert(sizeof(Variant) == sizeof(TVarData), "a Variant is its record");

// Values that the scalar constructors cannot tell apart.
Variant VarFromCurrency(Currency v);
Variant VarFromDateTime(TDateTime v);
Variant VarFromError(HRESULT code);
Variant VarFromDispatch(const IPtr<IInterface>& v);
Variant VarFromByteString(const String& v); // varString

inline Variant Null() {
    Variant r;
    r.Data().VType = varNull;
    return r;
}
inline Variant Unassigned() { return Variant(); }
// The "parameter not given" value of optional arguments (varError, DISP_E_PARAMNOTFOUND).
extern const Variant EmptyParam;

TVarType VarType(const Variant& v);
bool VarIsType(const Variant& v, TVarType type);
bool VarIsEmpty(const Variant& v);
bool VarIsNull(const Variant& v);
bool VarIsClear(const Variant& v); // empty, or an interface without a reference, or a clear custom value
bool VarIsStr(const Variant& v);
bool VarIsNumeric(const Variant& v); // ordinals and floats (currency included)
bool VarIsOrdinal(const Variant& v); // integers and Boolean
bool VarIsFloat(const Variant& v);   // single, double, currency
bool VarIsArray(const Variant& v);
bool VarIsCustom(const Variant& v);
// "Integer", "UnicodeString", "Array Variant"...; custom types by their class name without the "T".
String VarTypeAsText(TVarType type);

// Text of a variant; Null gives an empty text (VarToStrDef: the default).
String VarToStr(const Variant& v);
String VarToStrDef(const Variant& v, const String& def);
Variant VarAsType(const Variant& v, TVarType type);
void VarCast(Variant& dest, const Variant& source, TVarType type);
void VarCopy(Variant& dest, const Variant& source);
void VarClear(Variant& v);

// Empty equals only empty and Null only Null; other values by the variant comparison.
bool VarSameValue(const Variant& a, const Variant& b);
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);

// Arrays. Bounds come in pairs (low, high) per dimension; element types are the simple codes and varVariant.
Variant VarArrayCreate(std::initializer_list<Integer> bounds, TVarType elementType);
Variant VarArrayOf(std::initializer_list<Variant> values); // varVariant elements, bounds 0..n-1
Integer VarArrayDimCount(const Variant& v);                 // 0 for a non-array
Integer VarArrayLowBound(const Variant& v, Integer dim);    // dim is 1-based
Integer VarArrayHighBound(const Variant& v, Integer dim);
Variant VarArrayGet(const Variant& v, std::initializer_list<Integer> indices);
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<Integer> indices);
// Changes the high bound of the last dimension; new elements are clear.
void VarArrayRedim(Variant& v, Integer highBound);
// The elements' memory of a byte array (Byte) or a variant array (Variant); resizing waits for Unlock.
void* VarArrayLock(Variant& v);
void VarArrayUnlock(Variant& v);

Variant VarIntDiv(const Variant& a, const Variant& b); // div
Variant VarOp(const Variant& a, const Variant& b, TVarOp op);
bool VarCompareOp(const Variant& a, const Variant& b, TVarOp op); // opCmpEQ .. opCmpGE

// A custom variant type: its constructor takes the next free code from CFirstUserType (or the
// requested one) and registers the handler; the destructor unregisters it, the code is not reused.
class TCustomVariantType : public TObject {
    QX_CLASS(TCustomVariantType, TObject)
public:
    TCustomVariantType();
    explicit TCustomVariantType(TVarType requestedVarType);
    ~TCustomVariantType() override;
    TCustomVariantType(const TCustomVariantType&) = delete;
    TCustomVariantType& operator=(const TCustomVariantType&) = delete;

    TVarType VarType() const { return fVarType; }

    virtual bool IsClear(const TVarData& v) const;
    // Cast turns Source (of another type) into this type; CastTo turns this type into AVarType.
    virtual void Cast(TVarData& dest, const TVarData& source);
    virtual void CastTo(TVarData& dest, const TVarData& source, TVarType varType);
    virtual void Clear(TVarData& v) = 0;
    virtual void Copy(TVarData& dest, const TVarData& source, bool indirect) = 0;
    virtual void BinaryOp(TVarData& left, const TVarData& right, TVarOp op);
    virtual void UnaryOp(TVarData& right, TVarOp op);
    // Promotion queries before an operation: True with the type the other operand must take.
    virtual bool LeftPromotion(const TVarData& v, TVarOp op, TVarType& requiredVarType);
    virtual bool RightPromotion(const TVarData& v, TVarOp op, TVarType& requiredVarType);
    virtual bool CompareOp(const TVarData& left, const TVarData& right, TVarOp op);
    virtual void Compare(const TVarData& left, const TVarData& right, TVarCompareResult& relationship);

    [[noreturn]] void RaiseInvalidOp() const;
    [[noreturn]] void RaiseCastError() const;

protected:
    // Helpers for handlers that cast through the ordinary conversions.
    static void VarDataCastTo(TVarData& dest, const TVarData& source, TVarType varType);
    static void VarDataClear(TVarData& v);
    static void VarDataCopy(TVarData& dest, const TVarData& source);

private:
    TVarType fVarType = 0;
};

bool FindCustomVariantType(TVarType varType, TCustomVariantType*& handler);
