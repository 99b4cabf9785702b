/*
 * Converts single-valued parameters (text, integers, floats, currency, date-times, Booleans and
 * GUIDs) between typed access, text, parameter streams and raw memory. Display text follows the
 * regular formatting routines, while the normalized text of floats, currency and date-times uses a
 * fixed decimal point and serves comparison. Raw memory access never moves more bytes than the
 * value or the caller's buffer holds, and the fixed-size classes clear themselves before taking
 * new bytes. Narrowing is not uniform: Int64 to Integer raises an error when the value does not
 * fit, while float and currency sources wrap to 32 bits. Each hash starts with the base class's
 * part and then adds the bytes of the value.
 */
#include "persist/uParamsScalar.h"

#include <cmath>
#include <cstring>

#include "platform/rtl/FileUtils.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLBools.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uCoreFunc.h"
#include "system/QxClasses.h"
#include "system/uError.h"

namespace {

// Returned by the integer, float, currency and date-time GetAsString methods when formatting
// throws, so showing a parameter does not fail. It is not text that the setters can read back as a
// number.
const String cNotValidParameter = u"NotValidParameter";

// Gives the caller at most ASize bytes. A smaller buffer receives the leading bytes in memory
// order, a larger one keeps its remaining bytes, and a size of 0 or less copies nothing.
void CopyOut(const void* AValue, Integer AValueSize, void* AData, Integer ASize) {
    const Integer n = std::min(AValueSize, ASize);
    if (n > 0) std::memcpy(AData, AValue, static_cast<size_t>(n));
}

// Bytes of AValue beyond ASize keep their content, so the target must be cleared beforehand. On a
// little-endian machine the two bytes 05 00 copied into a zeroed 4-byte integer give 5.
void CopyIn(void* AValue, Integer AValueSize, const void* AData, Integer ASize) {
    const Integer n = std::min(AValueSize, ASize);
    if (n > 0) std::memcpy(AValue, AData, static_cast<size_t>(n));
}

// Truncation toward zero; a value outside the 64-bit range is an invalid operation, as the platform's is.
Int64 TruncToInt64(double AValue) {
    const double t = std::trunc(AValue);
    // The test is negated so that NaN, for which both comparisons are false, is refused too. The
    // upper bound is exclusive because 2^63 is exact as a double but one more than Int64 can hold.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        throw EInvalidOp(u"Invalid floating point operation");
    return static_cast<Int64>(t);
}

// The low 32 bits: wider values wrap, as the platform's truncating assignment does.
Integer Low32(Int64 AValue) { return static_cast<Integer>(static_cast<uint32_t>(static_cast<uint64_t>(AValue))); }

// A Currency is a whole number of ten-thousandths: 12.34567 becomes 123456.7 and is rounded to
// 123457, which means 12.3457.
Currency FloatToCurrency(double AValue) { return QRLFloat::RoundToInt(AValue * 10000.0); }

// The point is fixed, so the result does not change with the regional decimal separator.
String DotFloat(double AValue) { return QRLFloat::FloatToStr(AValue, u"."); }

// Exactly eight bytes with no type tag written here; ReadRaw8 must therefore be called at the same
// place in the stream. Currency and date-time values use this pair.
void WriteRaw8(TQxWriter* Writer, const void* AValue) { Writer->Write(AValue, 8); }
void ReadRaw8(TQxReader* Reader, void* AValue) { Reader->Read(AValue, 8); }

} // namespace

// ---- string -------------------------------------------------------------------------------------------

bool TQxStringParameter::GetAsBoolean() { return QRLBool::ToBool(FValue); }

// Reading is lenient: empty or unparsable text gives 0 instead of an error. The date-time, float
// and integer getters below do the same.
Currency TQxStringParameter::GetAsCurrency() {
    Currency c = 0;
    return (!FValue.empty() && TryStrToCurr(FValue, c, FormatSettings)) ? c : 0;
}

TDateTime TQxStringParameter::GetAsDateTime() {
    return FValue.empty() ? 0 : CFxDateTime::StrToDateTimeDef(FValue, 0);
}

double TQxStringParameter::GetAsFloat() { return FValue.empty() ? 0 : QRLFloat::StrToFloatDef(FValue, 0); }

TGUID TQxStringParameter::GetAsGuid() { return QRLGuid::Unpack(FValue); }

// Text beyond the 32-bit range also falls back to 0: "3000000000" gives 0 here but its full value
// through GetAsInt64.
Integer TQxStringParameter::GetAsInteger() { return StrToIntDef(FValue, 0); }

Int64 TQxStringParameter::GetAsInt64() { return StrToInt64Def(FValue, 0); }

void TQxStringParameter::SetAsBoolean(bool Value) { FValue = QRLBool::ToStr(Value); }

void TQxStringParameter::SetAsCurrency(Currency Value) { FValue = CurrToStr(Value, FormatSettings); }

void TQxStringParameter::SetAsDateTime(TDateTime Value) {
    // Zero stands for no date and is stored as empty text, which GetAsDateTime turns back into 0.
    FValue = Value == 0 ? String() : CFxDateTime::DateTimeToStr(Value);
}

void TQxStringParameter::SetAsFloat(double Value) { FValue = QRLFloat::FloatToStr(Value); }

void TQxStringParameter::SetAsGuid(const TGUID& Value) { FValue = QRLGuid::Pack(Value); }

void TQxStringParameter::SetAsInteger(Integer Value) { FValue = IntToStr(Value); }

// A Null variant becomes empty text, so the two cannot be told apart afterwards.
void TQxStringParameter::SetAsVariant(const Variant& Value) { FValue = VarToStr(Value); }

bool TQxStringParameter::IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) {
    // The other side is compared by its text, so it may be of any parameter class; a null AParam
    // is never the same.
    if (ACompareKind == ckAnsi) return AParam && CFxString::AnsiSame(FValue, AParam->GetAsString());
    return TQxParameters::IsSameValue(AParam, ACompareKind);
}

void TQxStringParameter::ReadDataOnly(TQxReader* Reader) { FValue = Reader->ReadString(); }

void TQxStringParameter::WriteDataOnly(TQxWriter* Writer) { Writer->WriteString(FValue); }

// The size is in bytes, not characters, so a small buffer can receive half of the last character.
void TQxStringParameter::GetData(void* AData, Integer ASize) { CopyOut(FValue.data(), GetDataSize(), AData, ASize); }

void TQxStringParameter::SetData(const void* AData, Integer ASize) {
    // A character takes two bytes, so the count is rounded up: 5 bytes need 3 characters, and the
    // sixth byte stays 0 from this fill. A size of 0 or less empties the text.
    FValue.assign(ASize > 0 ? (static_cast<size_t>(ASize) + 1) / 2 : 0, Char(0));
    if (ASize > 0) std::memcpy(FValue.data(), AData, static_cast<size_t>(ASize));
}

void TQxStringParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    Hash.Update(FValue.data(), static_cast<Cardinal>(GetDataSize()));
}

// ---- memo ---------------------------------------------------------------------------------------------

void TQxCustomMemoParameter::LoadDataFromStream(TStream* AStream) {
    // The whole stream is read from its start, wherever the caller left the position.
    AStream->SetPosition(0);
    const Int64 size = AStream->Size();
    TBytes bytes(static_cast<size_t>(size));
    if (size > 0) AStream->ReadBuffer(bytes.data(), size);
    // The bytes become the characters' memory as they are, with no decoding of the file's text
    // encoding. SetData also handles an odd byte count.
    SetData(bytes.data(), static_cast<Integer>(size));
}

void TQxCustomMemoParameter::LoadDataFromFile(const String& AFileName) {
    // Writers are kept out while the size is taken and the content read.
    TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadDataFromStream(&stream);
}

void TQxCustomMemoParameter::SaveDataToStream(TStream* AStream) {
    AStream->SetPosition(0);
    const Int64 size = GetDataSize();
    if (size > 0) AStream->WriteBuffer(FValue.data(), size);
    // Cutting comes after writing, so the tail of a longer earlier content disappears. An empty
    // memo leaves an empty stream.
    AStream->SetSize(size);
}

void TQxCustomMemoParameter::SaveDataToFile(const String& AFileName) {
    // An existing file of that name is replaced.
    TFileStream stream(AFileName, fmCreate);
    SaveDataToStream(&stream);
}

// ---- integer ------------------------------------------------------------------------------------------

void TQxIntegerParameter::ClearData() {
    FInt.FValue64 = 0;
    // The flag goes with the value; left set, GetFullInt64 would report a wide value of 0 instead
    // of none.
    FIsFullInt64 = false;
}

String TQxIntegerParameter::GetAsString() {
    try {
        // Formats the 32-bit member, even after SetAsFullInt64.
        return IntToStr(FInt.FValue);
    } catch (const Exception&) {
        return cNotValidParameter;
    }
}

void TQxIntegerParameter::SetAsCurrency(Currency Value) { SetAsInteger(Low32(Value / 10000)); }

// The fraction is cut first, then the high bits: 4294967301.7 becomes 4294967301, which is 2^32 +
// 5, and ends as 5. Only a value outside the Int64 range, or NaN, raises an error.
void TQxIntegerParameter::SetAsFloat(double Value) { SetAsInteger(Low32(TruncToInt64(Value))); }

// The other 32-bit setters and ReadDataOnly go through here, so none of them can leave the
// wide-value flag set.
void TQxIntegerParameter::SetAsInteger(Integer Value) {
    FInt.FValue = Value;
    FIsFullInt64 = false;
}

void TQxIntegerParameter::SetAsInt64(Int64 Value) {
    // Unlike the float and currency setters this one refuses instead of wrapping: 2147483647 is
    // stored, 2147483648 raises and leaves the old value.
    if (Value < INT32_MIN || Value > INT32_MAX)
        throw QxError(12200,
                      u"Metóda %0:s:\r\nDo parametra \"%1:s\" nie je možné zapísať hodnotu typu \"Int64\", ktorá "
                      u"obsahuje väčšiu hodnotu, ako sa vojde do typu Integer (%2:d).",
                      esFatal, {String(u"TQxIntegerParameter.SetAsInt64"), Name(), Value});
    SetAsInteger(static_cast<Integer>(Value));
}

// Empty text means 0, but other text must be a valid integer; StrToInt raises before anything is
// stored.
void TQxIntegerParameter::SetAsString(const String& Value) { SetAsInteger(Value.empty() ? 0 : StrToInt(Value)); }

// Keeps a value wider than the class's normal range. It is to be read back through GetFullInt64,
// which relies on the flag set here.
void TQxIntegerParameter::SetAsFullInt64(Int64 Value) {
    FInt.FValue64 = Value;
    FIsFullInt64 = true;
}

// On false AValue is left untouched, so the caller must test the result before using it.
bool TQxIntegerParameter::GetFullInt64(Int64& AValue) {
    if (!FIsFullInt64) return false;
    AValue = FInt.FValue64;
    return true;
}

void TQxIntegerParameter::ReadDataOnly(TQxReader* Reader) { SetAsInteger(Reader->ReadInteger()); }

void TQxIntegerParameter::WriteDataOnly(TQxWriter* Writer) { Writer->WriteInteger(GetAsInteger()); }

void TQxIntegerParameter::GetData(void* AData, Integer ASize) { CopyOut(&FInt.FValue, 4, AData, ASize); }

void TQxIntegerParameter::SetData(const void* AData, Integer ASize) {
    // Clears the wide-value flag as well, and keeps old bytes from mixing with a buffer shorter
    // than 4 bytes.
    ClearData();
    CopyIn(&FInt.FValue, 4, AData, ASize);
}

void TQxIntegerParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    Hash.Update(&FInt.FValue, 4);
}

// ---- Int64 --------------------------------------------------------------------------------------------

Integer TQxInt64Parameter::GetAsInteger() {
    // The range is tested before the cast, which would otherwise cut the high bits silently. The
    // message names the parameter and the value.
    if (FValue < INT32_MIN || FValue > INT32_MAX)
        throw QxError(12200,
                      u"Metóda %0:s:\r\nDáta v parametri \"%1:s\" nie je možné čítať ako typ \"Integer\", dáta sú "
                      u"typu \"Int64\" a obsahujú väčšiu hodnotu, ako sa vojde do typu Integer (%2:d).",
                      esFatal, {String(u"TQxInt64Parameter.GetAsInteger"), Name(), FValue});
    return static_cast<Integer>(FValue);
}

// The conversion raises for NaN or an out-of-range value before the assignment, so the old value
// is kept.
void TQxInt64Parameter::SetAsFloat(double Value) { FValue = TruncToInt64(Value); }

// Empty text is 0; any other text that is no 64-bit integer raises.
void TQxInt64Parameter::SetAsString(const String& Value) { FValue = Value.empty() ? 0 : StrToInt64(Value); }

void TQxInt64Parameter::ReadDataOnly(TQxReader* Reader) { FValue = Reader->ReadInt64(); }

void TQxInt64Parameter::WriteDataOnly(TQxWriter* Writer) { Writer->WriteInteger(FValue); }

void TQxInt64Parameter::GetData(void* AData, Integer ASize) { CopyOut(&FValue, 8, AData, ASize); }

void TQxInt64Parameter::SetData(const void* AData, Integer ASize) {
    // CopyIn writes only the bytes it is given, so the previous value must be gone first.
    ClearData();
    CopyIn(&FValue, 8, AData, ASize);
}

void TQxInt64Parameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    Hash.Update(&FValue, 8);
}

// ---- float --------------------------------------------------------------------------------------------

Currency TQxFloatParameter::GetAsCurrency() { return FloatToCurrency(FValue); }

// Wraps where the Int64 class would raise: 4294967297.0 is 2^32 + 1 and reads as 1.
Integer TQxFloatParameter::GetAsInteger() { return Low32(TruncToInt64(FValue)); }

String TQxFloatParameter::GetAsString() {
    try {
        return QRLFloat::FloatToStr(FValue);
    } catch (const Exception&) {
        return cNotValidParameter;
    }
}

String TQxFloatParameter::GetAsNormalizedString() { return DotFloat(FValue); }

// Stricter than the getter of the string class: only empty text is taken as 0, unparsable text is
// an error.
void TQxFloatParameter::SetAsString(const String& Value) { FValue = Value.empty() ? 0 : QRLFloat::StrToFloat(Value); }

void TQxFloatParameter::SetAsNormalizedString(const String& Value) { FValue = StrToFloatAny(Value); }

bool TQxFloatParameter::IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) {
    // Comparing normalized text lets different classes match: a float of 1.5 equals a currency of
    // 1.5, since both are formatted by DotFloat.
    if (ACompareKind == ckNormalized) return AParam && GetAsNormalizedString() == AParam->GetAsNormalizedString();
    return TQxParameters::IsSameValue(AParam, ACompareKind);
}

void TQxFloatParameter::ReadDataOnly(TQxReader* Reader) {
    // the form reader's single-precision tag is no float value of a parameter stream
    if (Reader->NextValue() == vaSingle) TReader::PropValueError();
    FValue = Reader->ReadFloat();
}

void TQxFloatParameter::WriteDataOnly(TQxWriter* Writer) { Writer->WriteFloat(FValue); }

void TQxFloatParameter::GetData(void* AData, Integer ASize) { CopyOut(&FValue, 8, AData, ASize); }

void TQxFloatParameter::SetData(const void* AData, Integer ASize) {
    ClearData();
    CopyIn(&FValue, 8, AData, ASize);
}

void TQxFloatParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    // The stored bit pattern is hashed, not the formatted text.
    Hash.Update(&FValue, 8);
}

// ---- currency -----------------------------------------------------------------------------------------

String TQxCurrencyParameter::GetAsString() {
    try {
        return CurrToStr(FValue, FormatSettings);
    } catch (const Exception&) {
        return cNotValidParameter;
    }
}

// Goes through the float form so that the text is built exactly as the float class builds it,
// which ckNormalized comparison depends on.
String TQxCurrencyParameter::GetAsNormalizedString() { return DotFloat(GetAsFloat()); }

// Anything finer than four decimals is lost by rounding: 0.00004 is scaled to 0.4 and stored as 0.
void TQxCurrencyParameter::SetAsFloat(double Value) { FValue = FloatToCurrency(Value); }

void TQxCurrencyParameter::SetAsString(const String& Value) {
    FValue = Value.empty() ? 0 : StrToCurr(Value, FormatSettings);
}

void TQxCurrencyParameter::SetAsNormalizedString(const String& Value) { SetAsFloat(StrToFloatAny(Value)); }

// The scaled integer is streamed as it is, so no float conversion can change an amount.
void TQxCurrencyParameter::ReadDataOnly(TQxReader* Reader) { ReadRaw8(Reader, &FValue); }

void TQxCurrencyParameter::WriteDataOnly(TQxWriter* Writer) { WriteRaw8(Writer, &FValue); }

void TQxCurrencyParameter::GetData(void* AData, Integer ASize) { CopyOut(&FValue, 8, AData, ASize); }

void TQxCurrencyParameter::SetData(const void* AData, Integer ASize) {
    // As in the other 8-byte classes, a short buffer must not be completed with bytes of the old
    // amount.
    ClearData();
    CopyIn(&FValue, 8, AData, ASize);
}

void TQxCurrencyParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    Hash.Update(&FValue, 8);
}

// ---- date-time ----------------------------------------------------------------------------------------

Integer TQxDateTimeParameter::GetAsInteger() { return Low32(TruncToInt64(FValue)); }

String TQxDateTimeParameter::GetAsString() {
    // Zero means no date and is shown as empty text, the same convention as in the string class.
    if (FValue == 0) return String();
    try {
        return CFxDateTime::DateTimeToStr(FValue);
    } catch (const Exception&) {
        return cNotValidParameter;
    }
}

// A date-time is a number of days with the time as its fraction, so 6:00 on day 2 is written as
// 2.25, independent of regional date formats.
String TQxDateTimeParameter::GetAsNormalizedString() { return DotFloat(FValue); }

// Empty text gets no special treatment here, unlike in the numeric setters; StrToDateTime decides
// what it means.
void TQxDateTimeParameter::SetAsString(const String& Value) { FValue = CFxDateTime::StrToDateTime(Value); }

void TQxDateTimeParameter::SetAsNormalizedString(const String& Value) { FValue = StrToFloatAny(Value); }

// The raw eight bytes keep the time fraction exact, which a detour through text would not.
void TQxDateTimeParameter::ReadDataOnly(TQxReader* Reader) { ReadRaw8(Reader, &FValue); }

void TQxDateTimeParameter::WriteDataOnly(TQxWriter* Writer) { WriteRaw8(Writer, &FValue); }

void TQxDateTimeParameter::GetData(void* AData, Integer ASize) { CopyOut(&FValue, 8, AData, ASize); }

void TQxDateTimeParameter::SetData(const void* AData, Integer ASize) {
    ClearData();
    CopyIn(&FValue, 8, AData, ASize);
}

void TQxDateTimeParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    Hash.Update(&FValue, 8);
}

// ---- Boolean ------------------------------------------------------------------------------------------

String TQxBooleanParameter::GetAsString() { return QRLBool::ToStr(FValue); }

void TQxBooleanParameter::SetAsString(const String& Value) { FValue = QRLBool::ToBool(Value); }

void TQxBooleanParameter::ReadDataOnly(TQxReader* Reader) { FValue = Reader->ReadBoolean(); }

void TQxBooleanParameter::WriteDataOnly(TQxWriter* Writer) { Writer->WriteBoolean(FValue); }

void TQxBooleanParameter::GetData(void* AData, Integer ASize) {
    // The value leaves as exactly 0 or 1, whatever the compiler uses to represent a bool;
    // UpdateHash does the same.
    const Byte b = FValue ? 1 : 0;
    CopyOut(&b, 1, AData, ASize);
}

void TQxBooleanParameter::SetData(const void* AData, Integer ASize) {
    ClearData();
    // Starts at 0, so an empty buffer gives false.
    Byte b = 0;
    CopyIn(&b, 1, AData, ASize);
    // Any non-zero byte counts as true, for example 255, and only the first byte of the buffer is
    // looked at.
    FValue = b != 0;
}

void TQxBooleanParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    const Byte b = FValue ? 1 : 0;
    Hash.Update(&b, 1);
}

// ---- GUID ---------------------------------------------------------------------------------------------

namespace {
// The platform's GUID layout: D1, D2, D3 little-endian, then the 8 bytes of D4.
void GuidToBytes(const TGUID& g, uint8_t (&b)[16]) {
    // Shifting fixes the byte order on every machine: a D1 of 0x12345678 is written as 78 56 34
    // 12.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(g.D1 >> (8 * i));
    b[4] = static_cast<uint8_t>(g.D2);
    b[5] = static_cast<uint8_t>(g.D2 >> 8);
    b[6] = static_cast<uint8_t>(g.D3);
    b[7] = static_cast<uint8_t>(g.D3 >> 8);
    std::memcpy(b + 8, g.D4, 8);
}
// The exact inverse of GuidToBytes; a change to one layout needs the same change in the other, or
// stored GUIDs read back differently.
TGUID BytesToGuid(const uint8_t (&b)[16]) {
    TGUID g;
    // Each byte is widened to unsigned before shifting, because a plain int could overflow when
    // the top byte is 0x80 or more.
    g.D1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
    g.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    std::memcpy(g.D4, b + 8, 8);
    return g;
}
} // namespace

String TQxGuidParameter::GetAsString() { return QRLGuid::Pack(FValue); }

void TQxGuidParameter::SetAsString(const String& Value) { FValue = QRLGuid::Unpack(Value); }

// Variants are taken by their text, so a GUID held in a variant must be in a form that Unpack
// reads.
void TQxGuidParameter::SetAsVariant(const Variant& Value) { SetAsString(VarToStr(Value)); }

void TQxGuidParameter::ReadDataOnly(TQxReader* Reader) {
    uint8_t b[16];
    // Sixteen bytes without a tag, read into a local buffer, so a failed read leaves the old GUID.
    Reader->Read(b, 16);
    FValue = BytesToGuid(b);
}

void TQxGuidParameter::WriteDataOnly(TQxWriter* Writer) {
    uint8_t b[16];
    GuidToBytes(FValue, b);
    Writer->Write(b, 16);
}

void TQxGuidParameter::GetData(void* AData, Integer ASize) {
    uint8_t b[16];
    GuidToBytes(FValue, b);
    CopyOut(b, 16, AData, ASize);
}

void TQxGuidParameter::SetData(const void* AData, Integer ASize) {
    ClearData();
    // Zero-filled because the buffer may be shorter: four bytes set D1 alone and leave the rest
    // zero.
    uint8_t b[16] = {};
    CopyIn(b, 16, AData, ASize);
    FValue = BytesToGuid(b);
}

void TQxGuidParameter::UpdateHash(THashBobJenkins& Hash) {
    TQxParameters::UpdateHash(Hash);
    uint8_t b[16];
    // Hashes the same fixed layout that is streamed, so the result does not depend on how the
    // machine stores the GUID's fields.
    GuidToBytes(FValue, b);
    Hash.Update(b, 16);
}
