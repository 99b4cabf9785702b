// Fields, field lists and field definitions of the dataset base; native dates and BCD values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/db/DB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"

using namespace DBConsts;

// ---- field types ------------------------------------------------------------------------------------------

String FieldTypeName(TFieldType type) {
    // The type itself is the index, so the texts stand in the order of the TFieldType values: a
    // type put into the middle of the enumeration needs its text at the same place here, or the
    // names after it shift.
    static const char* const names[] = {
        "Unknown",    "String",          "Smallint",      "Integer",     "Word",         "Boolean",
        "Float",      "Currency",        "BCD",           "Date",        "Time",         "DateTime",
        "Bytes",      "VarBytes",        "AutoInc",       "Blob",        "Memo",         "Graphic",
        "FmtMemo",    "ParadoxOle",      "DBaseOle",      "TypedBinary", "Cursor",       "FixedChar",
        "WideString", "Largeint",        "ADT",           "Array",       "Reference",    "DataSet",
        "OraBlob",    "OraClob",         "Variant",       "Interface",   "IDispatch",    "Guid",
        "TimeStamp",  "FMTBcd",          "FixedWideChar", "WideMemo",    "OraTimeStamp", "OraInterval",
        "LongWord",   "Shortint",        "Byte",          "Extended",    "Connection",   "Params",
        "Stream",     "TimeStampOffset", "Object",        "Single"};
    // A value past the last type would index beyond the table, so it gets the same text as
    // ftUnknown.
    if (type > ftLastFieldType) return u"Unknown";
    return AsciiToString(names[type]);
}

// The types listed are the ones for which DefaultFieldClass makes a TBlobField or a descendant of
// it. A new blob type belongs in both switches.
bool IsBlobFieldType(TFieldType type) {
    switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

namespace {
// One instance per class and type, so that each can be handed out as a plain function pointer.
// With ftUnknown the type set by the constructor stays. Otherwise a blob class takes Type
// directly, while a string class gets SetFixedChar(true), which derives the fixed type from the
// one it has: TWideStringField goes from ftWideString to ftFixedWideChar.
template <class T, TFieldType Type = ftUnknown> TField* MakeField(TComponent* owner) {
    auto* f = new T(owner);
    if constexpr (Type != ftUnknown) {
        if constexpr (std::is_base_of_v<TBlobField, T>)
            f->SetBlobType(Type);
        else
            f->SetFixedChar(true);
    }
    return f;
}

// Built at the first call and shared afterwards. Number texts made inside this unit use it, so
// that the user's decimal separator plays no part in them.
const TFormatSettings& Invariant() {
    static const TFormatSettings fs = TFormatSettings::Invariant();
    return fs;
}

// The array runs from 0 to size - 1, so no bytes give a high bound of -1, an array without
// elements. In that case there is nothing to lock or copy.
Variant BytesToVariant(const TBytes& bytes) {
    Variant v = VarArrayCreate({0, static_cast<Integer>(bytes.size()) - 1}, varByte);
    if (!bytes.empty()) {
        void* p = VarArrayLock(v);
        std::memcpy(p, bytes.data(), bytes.size());
        VarArrayUnlock(v);
    }
    return v;
}

// Answers false for a value that is no array and leaves the bytes as they were; the SetVarValue
// methods then take the value as text. The lower bound is read from the array and need not be 0.
bool VariantToBytes(const Variant& value, TBytes& bytes) {
    if (!VarIsArray(value)) return false;
    const Integer low = VarArrayLowBound(value, 1);
    const Integer high = VarArrayHighBound(value, 1);
    bytes.clear();
    for (Integer i = low; i <= high; ++i)
        bytes.push_back(static_cast<Byte>(VarArrayGet(value, {i}).AsInteger()));
    return true;
}

String AnsiBytesToString(const Byte* data, size_t length) {
    return TEncoding::ANSI()->GetString(data, static_cast<Integer>(length));
}

TBytes StringToAnsiBytes(const String& s) {
    return TEncoding::ANSI()->GetBytes(s);
}

// A key made of several fields comes as a variant array, and its elements are compared pairwise by
// their offset from the lower bound: an array 0..1 can equal one of 1..2. Arrays of different
// length are different keys. Elements that are arrays themselves are compared by the same rule.
bool SameKey(const Variant& a, const Variant& b) {
    if (VarIsArray(a) && VarIsArray(b)) {
        const Integer la = VarArrayLowBound(a, 1), ha = VarArrayHighBound(a, 1);
        const Integer lb = VarArrayLowBound(b, 1), hb = VarArrayHighBound(b, 1);
        if (ha - la != hb - lb) return false;
        for (Integer i = 0; i <= ha - la; ++i)
            if (!SameKey(VarArrayGet(a, {la + i}), VarArrayGet(b, {lb + i}))) return false;
        return true;
    }
    // Values that cannot be compared raise EVariantError. Here they count as different, so a
    // search through the lookup cache goes on to the next entry instead of ending in an exception.
    try {
        return VarSameValue(a, b);
    } catch (const EVariantError&) {
        return false;
    }
}
} // namespace

// Maps a type to the function that creates its field. A null result means that there is no field
// class for the type, as with ftCursor or ftADT; TFieldDef::CreateField turns it into an error
// naming the field. The caller owns what the factory returns, unless the owner passed to it takes
// the field.
TFieldFactory DefaultFieldClass(TFieldType type) {
    switch (type) {
    case ftString:
        return &MakeField<TStringField>;
    case ftFixedChar:
        return &MakeField<TStringField, ftFixedChar>;
    case ftSmallint:
        return &MakeField<TSmallintField>;
    case ftInteger:
        return &MakeField<TIntegerField>;
    case ftWord:
        return &MakeField<TWordField>;
    case ftBoolean:
        return &MakeField<TBooleanField>;
    case ftFloat:
        return &MakeField<TFloatField>;
    case ftCurrency:
        return &MakeField<TCurrencyField>;
    case ftBCD:
        return &MakeField<TBCDField>;
    case ftDate:
        return &MakeField<TDateField>;
    case ftTime:
        return &MakeField<TTimeField>;
    case ftDateTime:
        return &MakeField<TDateTimeField>;
    case ftBytes:
        return &MakeField<TBytesField>;
    case ftVarBytes:
        return &MakeField<TVarBytesField>;
    case ftAutoInc:
        return &MakeField<TAutoIncField>;
    case ftBlob:
        return &MakeField<TBlobField>;
    case ftMemo:
        return &MakeField<TMemoField>;
    case ftGraphic:
        return &MakeField<TGraphicField>;
    case ftFmtMemo:
        return &MakeField<TMemoField, ftFmtMemo>;
    case ftParadoxOle:
        return &MakeField<TBlobField, ftParadoxOle>;
    case ftDBaseOle:
        return &MakeField<TBlobField, ftDBaseOle>;
    case ftTypedBinary:
        return &MakeField<TBlobField, ftTypedBinary>;
    case ftOraBlob:
        return &MakeField<TBlobField, ftOraBlob>;
    case ftOraClob:
        return &MakeField<TMemoField, ftOraClob>;
    case ftWideString:
        return &MakeField<TWideStringField>;
    case ftFixedWideChar:
        return &MakeField<TWideStringField, ftFixedWideChar>;
    case ftLargeint:
        return &MakeField<TLargeintField>;
    case ftVariant:
        return &MakeField<TVariantField>;
    case ftGuid:
        return &MakeField<TGuidField>;
    case ftFMTBcd:
        return &MakeField<TFMTBCDField>;
    case ftWideMemo:
        return &MakeField<TWideMemoField>;
    case ftLongWord:
        return &MakeField<TLongWordField>;
    case ftShortint:
        return &MakeField<TShortintField>;
    case ftByte:
        return &MakeField<TByteField>;
    case ftExtended:
        return &MakeField<TExtendedField>;
    case ftSingle:
        return &MakeField<TSingleField>;
    default:
        return nullptr;
    }
}

// ---- native dates -----------------------------------------------------------------------------------------

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    // Rounding to whole milliseconds comes before the split, so a time just short of midnight
    // carries into the next day: 0.999999999 becomes 86400000 ms, which is one day and time 0.
    // Rounding the time alone could give 86400000, a time no day has.
    const Int64 ms = static_cast<Int64>(std::llround(value * MSecsPerDay));
    TTimeStamp ts;
    ts.Date = static_cast<Integer>(DateDelta + ms / MSecsPerDay);
    // Before the base date the fraction still counts forward from midnight, hence the absolute
    // value. For -1.25 the milliseconds are -108000000: the division gives day -1, and the
    // remainder of the absolute value is 21600000, six in the morning.
    ts.Time = static_cast<Integer>(std::llabs(ms) % MSecsPerDay);
    return ts;
}

// The reverse of DateTimeToTimeStamp. A negative time or a day number below 1 raises
// EConvertError.
TDateTime TimeStampToDateTime(const TTimeStamp& value) {
    if (value.Time < 0 || value.Date <= 0)
        throw EConvertError(Format(u"'%d.%d' is not a valid timestamp", {value.Date, value.Time}));
    Int64 ms = (static_cast<Int64>(value.Date) - DateDelta) * MSecsPerDay;
    // The time is put on the side away from zero, matching the split in DateTimeToTimeStamp. Day
    // DateDelta - 1 with 21600000 ms gives -86400000 - 21600000 = -108000000, which is -1.25
    // again; adding the time would give -0.75.
    ms = ms >= 0 ? ms + value.Time : ms - value.Time;
    return static_cast<double>(ms) / MSecsPerDay;
}

// The day number and the time as one count of milliseconds, the form in which
// TDateTimeField::CopyData stores a date with a time. Day 2 with 5 ms gives 172800005.
double TimeStampToMSecs(const TTimeStamp& value) {
    return static_cast<double>(value.Date) * MSecsPerDay + value.Time;
}

// Splits the count made by TimeStampToMSecs: 172800005 gives day 2 and 5 ms. The count is rounded
// first, so a fraction of a millisecond in the stored double does not cut the time short.
TTimeStamp MSecsToTimeStamp(double msecs) {
    TTimeStamp ts;
    const Int64 all = static_cast<Int64>(std::llround(msecs));
    ts.Date = static_cast<Integer>(all / MSecsPerDay);
    ts.Time = static_cast<Integer>(all % MSecsPerDay);
    return ts;
}

// ---- binary-coded decimals --------------------------------------------------------------------------------

namespace {
// Two digits share a byte, the first in the high half: digit 0 is the high half of byte 0, digit 5
// the low half of byte 2. The index is not checked here; the callers keep it below 64.
Byte BcdDigit(const TBcd& b, Integer i) {
    return (b.Fraction[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0F;
}
// Replaces one half of the byte and keeps its neighbour, so digits can be set in any order. The
// digit must be 0 to 9, since a larger value could spill into the other half.
void SetBcdDigit(TBcd& b, Integer i, Byte d) {
    Byte& cell = b.Fraction[i / 2];
    if (i % 2 == 0)
        cell = static_cast<Byte>((cell & 0x0F) | (d << 4));
    else
        cell = static_cast<Byte>((cell & 0xF0) | d);
}
} // namespace

// Gives the shortest text of the value, with a point whatever the user's settings are: no leading
// zeros, no zeros at the end of the fraction, no sign on zero. Digits 0 1 2 5 0 with three places
// and the sign bit split into 01 and 250 and become -1.25. TBCDField::SetAsBCDValue counts digits
// in this text and relies on that form.
String BcdToStr(const TBcd& bcd) {
    // Both counts come from the stored value and are capped: a precision above 64 would read past
    // the digits, and more places than digits would make the length of the integer part negative.
    // The low six bits of SignSpecialPlaces hold the places, the top bit the sign.
    const Integer precision = std::min<Integer>(bcd.Precision, 64);
    const Integer places = std::min<Integer>(bcd.SignSpecialPlaces & 0x3F, precision);
    String intPart, fracPart;
    for (Integer i = 0; i < precision; ++i) {
        const Char c = static_cast<Char>(u'0' + BcdDigit(bcd, i));
        if (i < precision - places)
            intPart += c;
        else
            fracPart += c;
    }
    while (intPart.size() > 1 && intPart[0] == u'0') intPart.erase(0, 1);
    // With as many places as digits nothing stands before the point: the digit 5 with one place is
    // written as 0.5.
    if (intPart.empty()) intPart = u"0";
    while (!fracPart.empty() && fracPart.back() == u'0') fracPart.pop_back();
    String s = intPart;
    if (!fracPart.empty()) s += u"." + fracPart;
    if ((bcd.SignSpecialPlaces & 0x80) && s != u"0") s = u"-" + s;
    return s;
}

// Takes a point or a comma as the decimal sign whatever the settings say, so group separators are
// not understood: 1.234,5 has two signs and is refused, and so is an exponent. The value is
// written only once the text has been accepted. For -012.50 the digits are 1250, with precision 4,
// two places and the sign bit set; zeros at the end of the fraction are kept.
bool TryStrToBcd(const String& text, TBcd& bcd) {
    const String s = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    String intDigits, fracDigits;
    bool point = false;
    for (; i < s.size(); ++i) {
        const Char c = s[i];
        if (c >= u'0' && c <= u'9')
            (point ? fracDigits : intDigits) += c;
        else if ((c == u'.' || c == u',') && !point)
            point = true;
        else
            return false;
    }
    // An empty text, a lone sign or a lone point has no digits and is no number, while .5 and 5.
    // are accepted.
    if (intDigits.empty() && fracDigits.empty()) return false;
    while (!intDigits.empty() && intDigits[0] == u'0') intDigits.erase(0, 1);
    const String digits = intDigits + fracDigits;
    // The value has room for 64 digits, and the places must fit in six bits. Leading zeros of the
    // integer part are gone by now and do not count.
    if (digits.size() > 64 || fracDigits.size() > 63) return false;
    bcd = TBcd();
    // The text 0 lost its digit with the leading zeros. Zero is kept as one digit, so that the
    // precision is not 0.
    if (digits.empty()) {
        bcd.Precision = 1;
        return true;
    }
    bcd.Precision = static_cast<Byte>(digits.size());
    bcd.SignSpecialPlaces = static_cast<Byte>(fracDigits.size());
    for (size_t k = 0; k < digits.size(); ++k)
        SetBcdDigit(bcd, static_cast<Integer>(k), static_cast<Byte>(digits[k] - u'0'));
    // A text such as -0.00 still has digits here, all of them zero. The sign is left off, so that
    // there is no negative zero.
    bool zero = true;
    for (Char c : digits) zero = zero && c == u'0';
    if (negative && !zero) bcd.SignSpecialPlaces |= 0x80;
    return true;
}

TBcd StrToBcd(const String& text) {
    TBcd b;
    if (!TryStrToBcd(text, b)) throw EConvertError(Format(SInvalidBcdValue, {text}));
    return b;
}

// A Currency is a whole number of ten-thousandths. The magnitude is taken in unsigned arithmetic,
// because the lowest Int64 has no positive counterpart. For -10050 the magnitude is 10050: the
// remainder 50 is padded to 0050, and the text is -1.0050. Without the padding it would read as
// -1.50.
TBcd CurrToBcd(Currency value) {
    const bool negative = value < 0;
    const UInt64 a = negative ? UInt64(0) - static_cast<UInt64>(value) : static_cast<UInt64>(value);
    String frac = UIntToStr(a % 10000);
    while (frac.size() < 4) frac = u"0" + frac;
    return StrToBcd((negative ? u"-" : u"") + UIntToStr(a / 10000) + u"." + frac);
}

// Goes through the text with the invariant settings, which match the point BcdToStr writes. A text
// that does not convert to a Currency, such as a number too large for it, raises EOverflow.
Currency BcdToCurr(const TBcd& bcd) {
    Currency c = 0;
    if (!TryStrToCurr(BcdToStr(bcd), c, Invariant())) throw EOverflow(u"BCD overflow");
    return c;
}

// Fifteen significant digits are asked for, so that 0.1 becomes 0.1 and not the long tail of its
// binary form. Infinity and NaN have no decimal digits and are refused first. A magnitude of 1e64
// or more writes out over 64 digits, which TryStrToBcd turns down, and that raises EConvertError
// too.
TBcd DoubleToBcd(Double value) {
    if (!std::isfinite(value))
        throw EConvertError(Format(SInvalidBcdValue, {FloatToStr(value, Invariant())}));
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    // The %g form changes to an exponent for very large and very small values, and TryStrToBcd
    // does not read one. So 1e20 is written again with all its digits and no places, and a value
    // below 1 with 63 places, the most TryStrToBcd takes.
    if (std::strchr(buf, 'e') || std::strchr(buf, 'E')) {
        // write out the exponent: the digits are what %.15g kept
        std::snprintf(buf, sizeof buf, std::fabs(value) >= 1 ? "%.0f" : "%.63f", value);
    }
    TBcd b;
    if (!TryStrToBcd(AsciiToString(buf), b))
        throw EConvertError(Format(SInvalidBcdValue, {AsciiToString(buf)}));
    return b;
}

Double BcdToDouble(const TBcd& bcd) {
    return std::strtod(ToUtf8(BcdToStr(bcd)).c_str(), nullptr);
}

// ---- field definitions ------------------------------------------------------------------------------------

TFieldDef::TFieldDef(TFieldDefs* owner, const String& name, TFieldType dataType, Integer size, bool required,
                     Integer fieldNo)
    : fOwner(owner), fName(name), fDataType(dataType), fSize(size), fFieldNo(fieldNo) {
    if (required) fAttributes |= faRequired;
}

TFieldDef::~TFieldDef() = default;

void TFieldDef::SetRequired(bool value) {
    if (value)
        fAttributes |= faRequired;
    else
        fAttributes &= static_cast<TFieldAttributes>(~faRequired);
}

// Searches the owner's list for this definition, so the answer follows every insertion and
// removal. The definition must have an owner; -1 means that the list does not hold it.
Integer TFieldDef::Index() const {
    for (Integer i = 0; i < fOwner->Count(); ++i)
        if (fOwner->Items(i) == this) return i;
    return -1;
}

TFieldDef* TFieldDef::ParentDef() const {
    return fOwner ? fOwner->ParentDef() : nullptr;
}

// Puts the names of the enclosing definitions in front, outermost first: CITY in the child list of
// ADDRESS is ADDRESS.CITY. CreateField uses this as the field's name when it is given none.
String TFieldDef::FullName() const {
    const TFieldDef* parent = ParentDef();
    return parent ? parent->FullName() + u"." + fName : fName;
}

// The list is made at the first request and belongs to this definition. To ask whether there are
// children without creating the list, use HasChildDefs.
TFieldDefs* TFieldDef::ChildDefs() {
    if (!fChildDefs) fChildDefs = std::make_unique<TFieldDefs>(fOwner ? fOwner->DataSet() : nullptr, this);
    return fChildDefs.get();
}

bool TFieldDef::HasChildDefs() const {
    return fChildDefs && fChildDefs->Count() > 0;
}

// Creates the field for this definition and hands it to the owner list's dataset, if there is one.
// The field's members are written directly, before it has a dataset, so no setter checks a state
// or sends a notification for them.
TField* TFieldDef::CreateField(TComponent* owner, const String& fieldName) {
    TFieldFactory factory = DefaultFieldClass(fDataType);
    if (!factory) DatabaseErrorFmt(SUnknownFieldType, {fName});
    TField* f = factory(owner);
    try {
        // A size of 0 leaves the default set by the field's constructor, such as 4 for a
        // TBCDField. The string types take the size as it is, even 0, so that their default of 20
        // does not stand in for it.
        if (fSize > 0 || fDataType == ftString || fDataType == ftWideString || fDataType == ftFixedChar ||
            fDataType == ftFixedWideChar)
            f->fSize = fSize;
        f->fFieldName = fieldName.empty() ? FullName() : fieldName;
        f->fRequired = Required();
        f->fReadOnly = (fAttributes & faReadonly) != 0;
        if (fAttributes & faHiddenCol) f->fVisible = false;
        if (fInternalCalcField) f->fFieldKind = fkInternalCalc;
        if (auto* ff = dynamic_cast<TFloatField*>(f); ff && fPrecision > 0) ff->SetPrecision(fPrecision);
        if (auto* bf = dynamic_cast<TBCDField*>(f); bf && fPrecision > 0) bf->SetPrecision(fPrecision);
        // This comes last: SetDataSet checks the name for being empty or taken, so the name must
        // be set by then. It also asks the dataset to be inactive. If it raises, the handler below
        // deletes the field, and the caller is left with nothing to free.
        if (fOwner && fOwner->DataSet()) f->SetDataSet(fOwner->DataSet());
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

// Copies the definition with its children, but not its field number, which TFieldDefs::Assign sets
// afterwards. A source without children empties the child list here instead of leaving the old
// entries.
void TFieldDef::Assign(TPersistent* source) {
    auto* s = dynamic_cast<TFieldDef*>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    fName = s->fName;
    fDataType = s->fDataType;
    fSize = s->fSize;
    fPrecision = s->fPrecision;
    fAttributes = s->fAttributes;
    fInternalCalcField = s->fInternalCalcField;
    if (s->HasChildDefs())
        ChildDefs()->Assign(s->fChildDefs.get());
    else if (fChildDefs)
        fChildDefs->Clear();
}

TFieldDefs::TFieldDefs(TDataSet* dataSet, TFieldDef* parentDef) : fDataSet(dataSet), fParentDef(parentDef) {}

TFieldDefs::~TFieldDefs() {
    Clear();
}

TFieldDef* TFieldDefs::Items(Integer index) const {
    if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError, fDataSet);
    return fItems[static_cast<size_t>(index)];
}

// Takes back the mark that the list is up to date and tells the dataset. Add, AddFieldDef and
// Delete end here; Clear does not.
void TFieldDefs::Changed() {
    fUpdated = false;
    if (fDataSet) fDataSet->DataEvent(deFieldListChange, 0);
}

// Appends a definition without name or type and without the checks of Add, for a caller that fills
// it in afterwards, as Assign does. The dataset is notified before that happens.
TFieldDef* TFieldDefs::AddFieldDef() {
    fItems.push_back(new TFieldDef(this, String(), ftUnknown, 0, false, Count() + 1));
    Changed();
    return fItems.back();
}

// The checks come before the list is touched, so a refused definition leaves it as it was. Names
// are compared without regard to case.
TFieldDef* TFieldDefs::Add(const String& name, TFieldType dataType, Integer size, bool required) {
    if (name.empty()) DatabaseError(SFieldNameMissing, fDataSet);
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name}, fDataSet);
    if (size < 0) DatabaseError(SInvalidFieldSize, fDataSet);
    // field numbers count the whole flattened list of the dataset
    Integer fieldNo = Count() + 1;
    // A nested list is left out of this and numbers its entries by its own count, starting at 1.
    if (fDataSet && !fParentDef) fieldNo = static_cast<Integer>(fDataSet->FieldDefList().size()) + 1;
    fItems.push_back(new TFieldDef(this, name, dataType, size, required, fieldNo));
    Changed();
    return fItems.back();
}

void TFieldDefs::Delete(Integer index) {
    TFieldDef* d = Items(index);
    // The pointer leaves the list before the definition is deleted, so the notification from
    // Changed finds no freed entry. Definitions behind it keep the field numbers they have.
    fItems.erase(fItems.begin() + index);
    delete d;
    Changed();
}

// Sends no notification, unlike Delete. The destructor runs it as well.
void TFieldDefs::Clear() {
    while (!fItems.empty()) {
        delete fItems.back();
        fItems.pop_back();
    }
    fUpdated = false;
}

Integer TFieldDefs::IndexOf(const String& name) const {
    for (Integer i = 0; i < Count(); ++i)
        if (AnsiSameText(fItems[static_cast<size_t>(i)]->Name(), name)) return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const String& name) const {
    const Integer i = IndexOf(name);
    if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name}, fDataSet);
    return fItems[static_cast<size_t>(i)];
}

void TFieldDefs::Update() {
    if (fDataSet) fDataSet->UpdateFieldDefs();
}

void TFieldDefs::Assign(TPersistent* source) {
    auto* s = dynamic_cast<TFieldDefs*>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    Clear();
    for (Integer i = 0; i < s->Count(); ++i) {
        TFieldDef* d = AddFieldDef();
        d->Assign(s->Items(i));
        // TFieldDef::Assign leaves the number out, and the one given by AddFieldDef counts only
        // positions in this list. The source's number is therefore copied on its own.
        d->SetFieldNo(s->Items(i)->FieldNo());
    }
}

// ---- field lists ------------------------------------------------------------------------------------------

TFields::~TFields() {
    Clear();
}

TField* TFields::Fields(Integer index) const {
    if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError, fDataSet);
    return fList[static_cast<size_t>(index)];
}

TField* TFields::FindField(const String& name) const {
    // the exact name is the common case and needs no collation
    for (TField* f : fList)
        if (f->FieldName() == name) return f;
    // The second pass ignores case. An exact match anywhere in the list has won by now, even over
    // an earlier name that differs only in case. Names of another length are passed over before
    // the costlier comparison.
    for (TField* f : fList)
        if (f->FieldName().size() == name.size() && AnsiSameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TFields::FieldByName(const String& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseErrorFmt(SFieldNotFound, {name}, fDataSet);
    return f;
}

TField* TFields::FieldByNumber(Integer fieldNo) const {
    for (TField* f : fList)
        if (f->FieldNo() == fieldNo) return f;
    return nullptr;
}

Integer TFields::IndexOf(const TField* field) const {
    auto it = std::find(fList.begin(), fList.end(), field);
    return it == fList.end() ? -1 : static_cast<Integer>(it - fList.begin());
}

void TFields::CheckFieldName(const String& name) const {
    if (name.empty()) DatabaseError(SFieldNameMissing, fDataSet);
    if (FindField(name)) DatabaseErrorFmt(SDuplicateFieldName, {name}, fDataSet);
}

// The field does the work: SetDataSet checks the dataset's state and the name, takes the field out
// of its former dataset and puts it into this one.
void TFields::Add(TField* field) {
    field->SetDataSet(fDataSet);
}

void TFields::Remove(TField* field) {
    // A field that belongs to another dataset is left alone.
    if (field->DataSet() == fDataSet) field->SetDataSet(nullptr);
}

// Deletes the fields from last to first, without the state check that Remove goes through.
void TFields::Clear() {
    while (!fList.empty()) {
        TField* f = fList.back();
        fList.pop_back();
        // With the pointer still set, the field's destructor would ask the dataset to remove a
        // field that has already left the list.
        f->fDataSet = nullptr;
        delete f;
    }
}

// ---- TField -----------------------------------------------------------------------------------------------

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
    BeginDestroy();
    // The two components keep this field in their notification lists. Without these calls they
    // would later notify a freed object.
    if (fLookupDataSet) fLookupDataSet->RemoveFreeNotification(this);
    if (fParentField) fParentField->RemoveFreeNotification(this);
    if (TDataSet* ds = fDataSet) {
        // a destructor lets nothing out: a control that raises as it lets go of this field is reported, as the
        // dataset reports its other errors where nobody can be handed them
        const TSurvival alive(ds);
        try {
            ds->RemoveField(this);
        } catch (...) {
            // The handlers that ran during the removal may have freed the dataset too, and then
            // there is nobody left to report to.
            if (alive) ds->InternalHandleException();
        }
    }
}

void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == fLookupDataSet) fLookupDataSet = nullptr;
    // its nested fields are left without parent rather than with a freed one, in whatever dataset it was
    if (operation == opRemove && component == fParentField) fParentField = nullptr;
}

void TField::CheckInactive() const {
    if (fDataSet) fDataSet->CheckInactive();
}

// Every check is made before the first change, so a refusal leaves the field in its old dataset.
// Both datasets must be inactive, and the new one must not have a field of that name. Null takes
// the field out and adds it nowhere.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == fDataSet) return;
    if (fDataSet) fDataSet->CheckInactive();
    if (dataSet) {
        dataSet->CheckInactive();
        dataSet->fFields->CheckFieldName(fFieldName);
    }
    if (fDataSet) fDataSet->RemoveField(this);
    if (dataSet) dataSet->AddField(this);
}

TComponent* TField::GetParentComponent() const {
    return fDataSet;
}

void TField::SetParentComponent(TComponent* value) {
    auto* ds = dynamic_cast<TDataSet*>(value);
    // During loading the name is still empty, and SetDataSet would refuse the field for that. The
    // branch below therefore does the same move without the check of the name.
    if (!ComponentState().Contains(csReading)) {
        SetDataSet(ds);
        return;
    }
    // the name comes with the properties, after this: the dataset takes the field as it is
    if (ds == fDataSet) return;
    if (ds) ds->CheckInactive();
    if (fDataSet) fDataSet->RemoveField(this);
    if (ds) ds->AddField(this);
}

void TField::SetFieldName(const String& name) {
    if (name == fFieldName) return;
    CheckInactive();
    if (fDataSet) {
        TField* other = fDataSet->FindField(name);
        // The search ignores case, so a change from Name to NAME finds this very field. That is no
        // duplicate.
        if (other && other != this) DatabaseErrorFmt(SDuplicateFieldName, {name}, fDataSet);
    }
    fFieldName = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    if (kind == fFieldKind) return;
    CheckInactive();
    fFieldKind = kind;
}

// Constructors can call this freely: without a dataset there is no state to check. In an open
// dataset the size is fixed, since the buffers follow it.
void TField::SetSize(Integer size) {
    CheckInactive();
    if (size < 0) DatabaseError(SInvalidFieldSize);
    fSize = size;
}

Integer TField::Index() const {
    return fDataSet ? fDataSet->fFields->IndexOf(this) : -1;
}

void TField::SetIndex(Integer index) {
    if (!fDataSet) return;
    auto& list = fDataSet->fFields->fList;
    const Integer cur = Index();
    // An index out of range goes to the nearest end: 99 in a list of four fields means 3.
    index = std::clamp(index, 0, static_cast<Integer>(list.size()) - 1);
    if (cur == index) return;
    // The field is taken out first, so the index is its final place. In A B C D, moving A to 2
    // leaves B C D and then gives B C A D.
    list.erase(list.begin() + cur);
    list.insert(list.begin() + index, this);
    PropertyChanged(true);
}

// Tells the dataset's listeners about a changed property, but only while the dataset is active. A
// layout change makes them look at the fields again, as TFieldDataLink does; otherwise the data is
// merely shown anew.
void TField::PropertyChanged(bool layoutAffected) {
    if (fDataSet && fDataSet->Active())
        fDataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

void TField::SetDisplayLabel(const String& value) {
    // A label equal to the field name is stored as empty, which means that no label of its own is
    // set.
    fDisplayLabel = value == fFieldName ? String() : value;
    PropertyChanged(true);
}

void TField::SetDisplayWidth(Integer value) {
    fDisplayWidth = value;
    PropertyChanged(true);
}

void TField::SetAlignment(TAlignment value) {
    fAlignment = value;
    PropertyChanged(false);
}

void TField::SetVisible(bool value) {
    fVisible = value;
    PropertyChanged(true);
}

void TField::SetReadOnly(bool value) {
    fReadOnly = value;
    PropertyChanged(true);
}

bool TField::IsValidChar(Char ch) const {
    (void)ch;
    return true;
}

bool TField::IsIndexField() const {
    return fDataSet && fDataSet->GetIsIndexField(this);
}

// While a key is being entered (dsSetKey), belonging to the index decides alone, and a read-only
// index field can still be filled in. A field without a positive field number cannot be modified
// in any state, nor can a field without a dataset.
bool TField::CanModify() const {
    if (!fDataSet) return false;
    if (fFieldNo <= 0) return false;
    if (fDataSet->State() == dsSetKey) return IsIndexField();
    return !fReadOnly && fDataSet->CanModify();
}

// A field cannot look its value up in its own dataset. The notification lets the field forget the
// lookup dataset when that is freed; see Notification.
void TField::SetLookupDataSet(TDataSet* value) {
    if (value == fLookupDataSet) return;
    CheckInactive();
    if (value == fDataSet && value) DatabaseErrorFmt(SLookupInfoError, {DisplayName()});
    if (fLookupDataSet) fLookupDataSet->RemoveFreeNotification(this);
    fLookupDataSet = value;
    if (value) value->FreeNotification(this);
}

void TField::SetParentField(TField* value) {
    // Walks up from the new parent. Meeting this field on the way, or at the very start, would
    // close a circle, and any later walk up the parents would not end.
    for (const TField* f = value; f; f = f->fParentField)
        if (f == this) DatabaseError(SCircularDataLink, fDataSet);
    if (value == fParentField) return;
    if (fParentField) fParentField->RemoveFreeNotification(this);
    fParentField = value;
    if (value) value->FreeNotification(this);
}

void TField::SetKeyFields(const String& value) {
    CheckInactive();
    fKeyFields = value;
}
void TField::SetLookupKeyFields(const String& value) {
    CheckInactive();
    fLookupKeyFields = value;
}
void TField::SetLookupResultField(const String& value) {
    CheckInactive();
    fLookupResultField = value;
}

// Switched on in an open dataset, the list is filled at once; otherwise Bind fills it. Switching
// off drops the list, and CalcLookupValue then asks the lookup dataset each time.
void TField::SetLookupCache(bool value) {
    fLookupCache = value;
    if (value && fDataSet && fDataSet->Active()) RefreshLookupList();
    if (!value) fLookupList.clear();
}

// Prepares a lookup field for use, or with false drops its cached list; other kinds of field are
// passed over. All four lookup properties must be set. The lookup dataset is opened here if need
// be, and that must come before its fields are asked for. The field lists are not kept; the cache
// is filled last, once the names have been resolved.
void TField::Bind(bool binding) {
    if (fFieldKind != fkLookup) return;
    if (!binding) {
        fLookupList.clear();
        return;
    }
    if (!fLookupDataSet || fKeyFields.empty() || fLookupKeyFields.empty() || fLookupResultField.empty())
        DatabaseErrorFmt(SLookupInfoError, {DisplayName()});
    fDataSet->GetFieldList(fKeyFields);
    fLookupDataSet->Open();
    fLookupDataSet->GetFieldList(fLookupKeyFields);
    fLookupDataSet->FieldByName(fLookupResultField);
    if (fLookupCache) RefreshLookupList();
}

// Reads the whole lookup dataset into pairs of key and result. An inactive lookup dataset leaves
// the list empty.
void TField::RefreshLookupList() {
    fLookupList.clear();
    if (!fLookupDataSet || !fLookupDataSet->Active()) return;
    TDataSet* ds = fLookupDataSet;
    TField* result = ds->FieldByName(fLookupResultField);
    // The walk moves the lookup dataset's own cursor. Its controls are held still meanwhile, and
    // the bookmark brings it back to the row it stood on.
    ds->DisableControls();
    const TBookmark start = ds->GetBookmark();
    try {
        ds->First();
        while (!ds->Eof()) {
            fLookupList.emplace_back(ds->FieldValues(fLookupKeyFields), result->AsVariant());
            ds->Next();
        }
        if (!start.empty()) ds->GotoBookmark(start);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// Finds the result for the current key and stores it in this field. With duplicate keys in the
// cache, the first entry read wins. Without the cache, a null key is not looked up at all. A key
// that is not found leaves Null, which AssignValue turns into Clear.
void TField::CalcLookupValue() {
    const Variant key = fDataSet->FieldValues(fKeyFields);
    Variant value = Null();
    if (fLookupCache) {
        for (const auto& [k, v] : fLookupList)
            if (SameKey(k, key)) {
                value = v;
                break;
            }
    } else if (fLookupDataSet && fLookupDataSet->Active() && !VarIsNull(key)) {
        value = fLookupDataSet->Lookup(fLookupKeyFields, key, fLookupResultField);
    }
    AssignValue(value);
}

// Answers whether the field has a value and copies it when a buffer is given; with a null buffer
// it is only the question, as GetIsNull uses it. The buffer must hold DataSize bytes in the native
// form, or a constructed Variant for ftVariant.
bool TField::GetData(void* buffer, bool nativeFormat) const {
    if (!fDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    // While OnValidate runs, the value about to be written is answered instead of the stored one,
    // so a handler that reads the field sees the new value. A null validation buffer means that
    // the field is being cleared, hence false.
    if (fValidating) {
        if (buffer && fValidateBuffer) {
            if (fDataType == ftVariant)
                *static_cast<Variant*>(buffer) = *static_cast<const Variant*>(fValidateBuffer);
            else if (nativeFormat)
                std::memcpy(buffer, fValidateBuffer, static_cast<size_t>(DataSize()));
            else
                CopyData(fValidateBuffer, buffer, false);
        }
        return fValidateBuffer != nullptr;
    }
    return fDataSet->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat) {
    if (!fDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    fDataSet->SetFieldData(this, buffer, nativeFormat);
}

// Converts between the native form and the one the program uses. For most fields both are the same
// bytes; TDateTimeField and TVariantField override it.
void TField::CopyData(const void* source, void* dest, bool toNative) const {
    (void)toNative;
    std::memcpy(dest, source, static_cast<size_t>(DataSize()));
}

bool TField::GetIsNull() const {
    return !GetData(nullptr);
}

// Has to raise: the getters that call it have no return statement after the call. A field class
// overrides the accessors it supports, and the rest end here.
void TField::AccessError(const String& typeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

String TField::GetAsString() const {
    AccessError(u"String");
}
void TField::SetAsStringValue(const String&) {
    AccessError(u"String");
}
Integer TField::GetAsInteger() const {
    AccessError(u"Integer");
}
void TField::SetAsIntegerValue(Integer) {
    AccessError(u"Integer");
}
Int64 TField::GetAsLargeInt() const {
    AccessError(u"LargeInt");
}
void TField::SetAsLargeIntValue(Int64) {
    AccessError(u"LargeInt");
}
Double TField::GetAsFloat() const {
    AccessError(u"Float");
}
void TField::SetAsFloatValue(Double) {
    AccessError(u"Float");
}
// A Currency counts ten-thousandths, so 1.2345 becomes 12345. The product is rounded, because a
// binary fraction may come out slightly below the whole number and would lose a unit if cut off.
Currency TField::GetAsCurrency() const {
    return static_cast<Currency>(std::llround(GetAsFloat() * 10000.0));
}
void TField::SetAsCurrencyValue(Currency value) {
    SetAsFloatValue(static_cast<Double>(value) / 10000.0);
}
bool TField::GetAsBoolean() const {
    AccessError(u"Boolean");
}
void TField::SetAsBooleanValue(bool) {
    AccessError(u"Boolean");
}
TDateTime TField::GetAsDateTime() const {
    AccessError(u"DateTime");
}
void TField::SetAsDateTimeValue(TDateTime) {
    AccessError(u"DateTime");
}
TBytes TField::GetAsBytes() const {
    AccessError(u"Bytes");
}
void TField::SetAsBytesValue(const TBytes&) {
    AccessError(u"Bytes");
}
// The route through text serves every field that reads and writes strings. The user's decimal
// separator is exchanged for the point and, in the setter, back again: with a comma set, 3,5 is
// read as 3.5.
TBcd TField::GetAsBCD() const {
    return StrToBcd(StringReplace(GetAsString(), StringView(&FormatSettings.DecimalSeparator, 1), u"."));
}
void TField::SetAsBCDValue(const TBcd& value) {
    SetAsStringValue(StringReplace(BcdToStr(value), u".", StringView(&FormatSettings.DecimalSeparator, 1)));
}
Variant TField::GetAsVariant() const {
    AccessError(u"Variant");
}

// Null and an unassigned variant both clear the field, so the SetVarValue overrides need not deal
// with either when they are reached from here.
void TField::SetAsVariantValue(const Variant& value) {
    if (VarIsNull(value) || VarIsEmpty(value))
        Clear();
    else
        SetVarValue(value);
}

void TField::SetVarValue(const Variant&) {
    AccessError(u"Variant");
}

void TField::AssignValue(const Variant& value) {
    SetAsVariantValue(value);
}

// The dataset keeps these versions of the value, so the field must belong to one. OldValue,
// NewValue and CurValue differ only in the state they ask for.
Variant TField::OldValue() const {
    return fDataSet->GetStateFieldValue(dsOldValue, this);
}
Variant TField::NewValue() const {
    return fDataSet->GetStateFieldValue(dsNewValue, this);
}
Variant TField::CurValue() const {
    return fDataSet->GetStateFieldValue(dsCurValue, this);
}
void TField::SetNewValue(const Variant& value) {
    fDataSet->SetStateFieldValue(dsNewValue, this, value);
}

void TField::GetText(String& text, bool displayText) const {
    (void)displayText;
    text = GetAsString();
}

void TField::SetText(const String& value) {
    SetAsStringValue(value);
}

// A handler of OnGetText replaces GetText entirely and starts with an empty text. The last
// argument tells it whether the text is for display or, as in Text, for editing.
String TField::DisplayText() const {
    String text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, true);
    else
        GetText(text, true);
    return text;
}

String TField::Text() const {
    String text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, false);
    else
        GetText(text, false);
    return text;
}

void TField::SetEditText(const String& value) {
    if (OnSetText)
        OnSetText(this, value);
    else
        SetText(value);
}

// Runs OnValidate on a value before it is stored. The buffer is kept in fValidateBuffer for the
// length of the handler, where GetData finds it; a null buffer stands for clearing the field. An
// exception from the handler passes on to the caller and so stops the write.
void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    fValidateBuffer = buffer;
    fValidating = true;
    const TSurvival alive(this), dataAlive(fDataSet);
    try {
        OnValidate(this);
    } catch (...) {
        // If the handler freed the field before it raised, these members are gone and must not be
        // touched.
        if (alive) {
            fValidating = false;
            fValidateBuffer = nullptr;
        }
        throw;
    }
    // a handler that freed the field or its dataset leaves the value nowhere to go: the write ends here
    if (!alive || (fDataSet && !dataAlive)) throw EAbort(SOperationAborted);
    fValidating = false;
    fValidateBuffer = nullptr;
}

void TField::Change() {
    OnChange(this);
}

void TField::FocusControl() {
    if (!fDataSet || !fDataSet->Active()) return;
    // The listeners get the address of this pointer. The link that sets the focus puts null into
    // it (see TFieldDataLink::FocusControl), and the links after it then do nothing, so the first
    // control able to take the focus gets it.
    TField* field = this;
    fDataSet->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&field));
}

void TField::Assign(TPersistent* source) {
    if (!source) {
        Clear();
        return;
    }
    // The value travels as a variant, so the two fields may be of different types as long as this
    // one can take the other's value. A null source field clears this one.
    if (auto* f = dynamic_cast<TField*>(source)) {
        SetAsVariantValue(f->AsVariant());
        return;
    }
    TComponent::Assign(source);
}

// ---- strings ----------------------------------------------------------------------------------------------

TStringField::TStringField(TComponent* owner) : TField(owner) {
    SetDataType(ftString);
    SetSize(20);
}

// Changes between the fixed and the variable type and keeps the width of the characters: ftString
// with true becomes ftFixedChar, ftWideString becomes ftFixedWideChar. A GUID field keeps its
// type.
void TStringField::SetFixedChar(bool value) {
    fFixedChar = value;
    const bool wide = DataType() == ftWideString || DataType() == ftFixedWideChar;
    if (DataType() == ftGuid) return;
    SetDataType(wide ? (value ? ftFixedWideChar : ftWideString) : (value ? ftFixedChar : ftString));
}

bool TStringField::GetValue(String& value) const {
    // The extra zero byte ends the text even when the dataset fills all of DataSize; without it
    // strlen could run past the buffer.
    TBytes buf(static_cast<size_t>(DataSize()) + 1, 0);
    if (!GetData(buf.data())) return false;
    const size_t len = std::strlen(reinterpret_cast<const char*>(buf.data()));
    value = AnsiBytesToString(buf.data(), len);
    if (fFixedChar && Transliterate) value = TrimRight(value);
    return true;
}

String TStringField::GetAsString() const {
    String s;
    return GetValue(s) ? s : String();
}

void TStringField::SetAsStringValue(const String& value) {
    TBytes bytes = StringToAnsiBytes(value);
    // Size counts ANSI bytes here, not characters, and what goes beyond it is cut off without an
    // error. With size 5, ABCDEFG is stored as ABCDE. The text is then padded with zeros to
    // DataSize, the length SetData reads.
    bytes.resize(std::min(bytes.size(), static_cast<size_t>(Size())));
    // a zero byte ends the text, as the native format says
    auto zero = std::find(bytes.begin(), bytes.end(), 0);
    bytes.erase(zero, bytes.end());
    bytes.resize(static_cast<size_t>(DataSize()), 0);
    SetData(bytes.data());
}

Integer TStringField::GetAsInteger() const {
    return StrToInt(GetAsString());
}
Int64 TStringField::GetAsLargeInt() const {
    return StrToInt64(GetAsString());
}
Double TStringField::GetAsFloat() const {
    return StrToFloat(GetAsString());
}
void TStringField::SetAsFloatValue(Double value) {
    SetAsStringValue(FloatToStr(value));
}

// Looks at the first letter alone: Yes and true are true, while 1, an empty text and null are
// false.
bool TStringField::GetAsBoolean() const {
    const String s = GetAsString();
    return !s.empty() && (s[0] == u'T' || s[0] == u't' || s[0] == u'Y' || s[0] == u'y');
}

void TStringField::SetAsBooleanValue(bool value) {
    // A short field stores only the beginning of the text. That is enough for GetAsBoolean, which
    // reads one letter.
    SetAsStringValue(Copy(value ? STextTrue : STextFalse, 1, Size()));
}
TDateTime TStringField::GetAsDateTime() const {
    return StrToDateTime(GetAsString());
}
void TStringField::SetAsDateTimeValue(TDateTime value) {
    SetAsStringValue(DateTimeToStr(value));
}

// Here null and an empty text stay apart; GetAsString gives an empty string for both.
Variant TStringField::GetAsVariant() const {
    String s;
    return GetValue(s) ? Variant(s) : Null();
}

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) {
    SetDataType(ftWideString);
}

bool TWideStringField::GetValue(String& value) const {
    // Zeros beyond the text's size end it even when the dataset fills every character. The size
    // counts 16-bit characters, unlike the byte count of TStringField.
    std::vector<Char> buf(static_cast<size_t>(Size()) + 2, 0);
    if (!GetData(buf.data())) return false;
    value.assign(buf.data());
    if (FixedChar() && Transliterate) value = TrimRight(value);
    return true;
}

void TWideStringField::SetAsStringValue(const String& value) {
    std::vector<Char> buf(static_cast<size_t>(Size()) + 1, 0);
    // A longer text is cut to the size without an error. The buffer has one character more, which
    // stays zero and ends the text.
    const size_t n = std::min(value.size(), static_cast<size_t>(Size()));
    std::copy_n(value.data(), n, buf.data());
    SetData(buf.data());
}

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
    SetDataType(ftGuid);
    // The length of the braced form: 32 hexadecimal digits, four hyphens and two braces.
    SetSize(38);
}

void TGuidField::SetAsStringValue(const String& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    // only the braced form is a GUID (StringToGUID raises for anything else)
    TStringField::SetAsStringValue(GUIDToString(StringToGUID(value)));
}

TGUID TGuidField::AsGuid() const {
    const String s = GetAsString();
    return s.empty() ? TGUID() : StringToGUID(s);
}

void TGuidField::SetAsGuid(const TGUID& value) {
    // The value is well formed already, so the base method is called directly instead of the
    // override, which would parse the text again.
    TStringField::SetAsStringValue(GUIDToString(value));
}

// ---- numbers ----------------------------------------------------------------------------------------------

TNumericField::TNumericField(TComponent* owner) : TField(owner) {
    SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const String& value) {
    fDisplayFormat = value;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const String& value) {
    fEditFormat = value;
    PropertyChanged(false);
}

TIntegerField::TIntegerField(TComponent* owner)
    : TNumericField(owner), fTypeMin(std::numeric_limits<Integer>::min()),
      fTypeMax(std::numeric_limits<Integer>::max()) {
    SetDataType(ftInteger);
}

// The bytes of one stored value. The switches in GetValue and SetAsLargeIntValue copy the same
// widths, so a new type needs its case in all three.
Integer TIntegerField::DataSize() const {
    switch (DataType()) {
    case ftSmallint:
    case ftWord:
        return 2;
    case ftShortint:
    case ftByte:
        return 1;
    case ftLargeint:
        return 8;
    default:
        return 4;
    }
}

// Room for the longest value with its sign: 6 for -32768, 5 for 65535, 4 for -128, 11 for
// -2147483648. A large integer gets 15, less than its longest values need.
Integer TIntegerField::GetDefaultWidth() const {
    switch (DataType()) {
    case ftSmallint:
        return 6;
    case ftWord:
        return 5;
    case ftShortint:
        return 4;
    case ftByte:
        return 3;
    case ftLargeint:
        return 15;
    case ftLongWord:
        return 10;
    default:
        return 11;
    }
}

// Widens the stored bytes to Int64 by the signedness of the type: two bytes FF FF are -1 for
// ftSmallint but 65535 for ftWord. The bytes are copied into a variable of the right type instead
// of being read through a cast pointer. A null field answers false and leaves the value alone.
bool TIntegerField::GetValue(Int64& value) const {
    Byte buf[8] = {};
    if (!GetData(buf)) return false;
    switch (DataType()) {
    case ftSmallint: {
        int16_t v;
        std::memcpy(&v, buf, 2);
        value = v;
        break;
    }
    case ftWord: {
        uint16_t v;
        std::memcpy(&v, buf, 2);
        value = v;
        break;
    }
    case ftShortint:
        value = static_cast<int8_t>(buf[0]);
        break;
    case ftByte:
        value = buf[0];
        break;
    case ftLargeint:
        std::memcpy(&value, buf, 8);
        break;
    case ftLongWord: {
        uint32_t v;
        std::memcpy(&v, buf, 4);
        value = v;
        break;
    }
    default: {
        int32_t v;
        std::memcpy(&v, buf, 4);
        value = v;
        break;
    }
    }
    return true;
}

void TIntegerField::CheckRange(Int64 value) const {
    Int64 lo = fTypeMin, hi = fTypeMax;
    // Both limits at 0 mean that none is set. As soon as one is set, the other counts as it
    // stands: a minimum of -5 with a maximum of 0 admits -5 to 0. The limits can narrow the range
    // of the type but not widen it.
    if (fMinValue != 0 || fMaxValue != 0) {
        lo = std::max(lo, fMinValue);
        hi = std::min(hi, fMaxValue);
    }
    if (value < lo || value > hi)
        DatabaseErrorFmt(SFieldRangeError, {static_cast<double>(value), DisplayName(),
                                            static_cast<double>(lo), static_cast<double>(hi)});
}

// Text, floating-point and variant values end up here too. The range is checked before the value
// is narrowed, since the casts below would silently drop the upper bits.
void TIntegerField::SetAsLargeIntValue(Int64 value) {
    CheckRange(value);
    Byte buf[8] = {};
    switch (DataType()) {
    case ftSmallint: {
        int16_t v = static_cast<int16_t>(value);
        std::memcpy(buf, &v, 2);
        break;
    }
    case ftWord: {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(buf, &v, 2);
        break;
    }
    case ftShortint:
    case ftByte:
        buf[0] = static_cast<Byte>(value);
        break;
    case ftLargeint:
        std::memcpy(buf, &value, 8);
        break;
    case ftLongWord: {
        uint32_t v = static_cast<uint32_t>(value);
        std::memcpy(buf, &v, 4);
        break;
    }
    default: {
        int32_t v = static_cast<int32_t>(value);
        std::memcpy(buf, &v, 4);
        break;
    }
    }
    SetData(buf);
}

Int64 TIntegerField::GetAsLargeInt() const {
    Int64 v = 0;
    return GetValue(v) ? v : 0;
}

Integer TIntegerField::GetAsInteger() const {
    return static_cast<Integer>(GetAsLargeInt());
}
Double TIntegerField::GetAsFloat() const {
    return static_cast<Double>(GetAsLargeInt());
}

void TIntegerField::SetAsFloatValue(Double value) {
    // With the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
    // becomes 4.
    const Double r = std::nearbyint(value);
    // Converting a double outside Int64 is undefined, so it is stopped here, before CheckRange
    // could see it. The upper bound is excluded because it is 2 to the power 63, one more than the
    // largest Int64. The test is written as a negation so that NaN, for which every comparison is
    // false, is refused as well.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        DatabaseErrorFmt(SFieldRangeError, {value, DisplayName(), static_cast<double>(fTypeMin),
                                            static_cast<double>(fTypeMax)});
    SetAsLargeIntValue(static_cast<Int64>(r));
}

String TIntegerField::GetAsString() const {
    Int64 v = 0;
    return GetValue(v) ? IntToStr(v) : String();
}

void TIntegerField::SetAsStringValue(const String& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    Int64 v = 0;
    if (!TryStrToInt64(value, v)) DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
    SetAsLargeIntValue(v);
}

void TIntegerField::GetText(String& text, bool displayText) const {
    Int64 v = 0;
    text.clear();
    if (!GetValue(v)) return;
    const String& fmt = TextFormat(displayText);
    text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, static_cast<Extended>(v));
}

Variant TIntegerField::GetAsVariant() const {
    Int64 v = 0;
    if (!GetValue(v)) return Null();
    // Each cast picks the variant's type, so the variant carries the width and sign of the field
    // and not Int64 for all of them.
    switch (DataType()) {
    case ftSmallint:
        return Variant(static_cast<short>(v));
    case ftWord:
        return Variant(static_cast<unsigned short>(v));
    case ftShortint:
        return Variant(static_cast<signed char>(v));
    case ftByte:
        return Variant(static_cast<unsigned char>(v));
    case ftLargeint:
        return Variant(static_cast<long long>(v));
    case ftLongWord:
        return Variant(static_cast<unsigned int>(v));
    default:
        return Variant(static_cast<int>(v));
    }
}

void TIntegerField::SetVarValue(const Variant& value) {
    if (VarIsStr(value))
        SetAsStringValue(value.AsString());
    else if (VarIsFloat(value) && value.VType() != varCurrency)
        SetAsFloatValue(value.AsDouble());
    else
        SetAsLargeIntValue(value.AsInt64());
}

bool TIntegerField::IsValidChar(Char ch) const {
    return (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-';
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftSmallint);
    fTypeMin = -32768;
    fTypeMax = 32767;
}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftWord);
    fTypeMin = 0;
    fTypeMax = 65535;
}
TShortintField::TShortintField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftShortint);
    fTypeMin = -128;
    fTypeMax = 127;
}
TByteField::TByteField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftByte);
    fTypeMin = 0;
    fTypeMax = 255;
}
TLongWordField::TLongWordField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftLongWord);
    fTypeMin = 0;
    fTypeMax = 4294967295LL;
}
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftAutoInc);
}
TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftLargeint);
    // The base constructor set the limits of Integer, which would refuse most of the range of this
    // type.
    fTypeMin = std::numeric_limits<Int64>::min();
    fTypeMax = std::numeric_limits<Int64>::max();
}

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftFloat);
}

// ftExtended takes 8 bytes like ftFloat: its value is stored as a double.
Integer TFloatField::DataSize() const {
    return DataType() == ftSingle ? 4 : 8;
}

Integer TFloatField::GetDefaultWidth() const {
    return fPrecision < 15 ? fPrecision + 2 : 10;
}

void TFloatField::SetCurrency(bool value) {
    fCurrency = value;
    PropertyChanged(false);
}

void TFloatField::SetPrecision(Integer value) {
    // A double keeps any decimal number of up to 15 digits, so more would show digits that were
    // not entered.
    fPrecision = std::clamp(value, 2, 15);
    PropertyChanged(false);
}

bool TFloatField::GetValue(Double& value) const {
    Byte buf[8] = {};
    if (!GetData(buf)) return false;
    if (DataType() == ftSingle) {
        float f;
        std::memcpy(&f, buf, 4);
        value = f;
    } else {
        std::memcpy(&value, buf, 8);
    }
    return true;
}

Double TFloatField::GetAsFloat() const {
    Double v = 0;
    return GetValue(v) ? v : 0;
}

void TFloatField::SetAsFloatValue(Double value) {
    // As with integers, two limits of 0 mean that there are none, and setting one brings the other
    // into force as well.
    if ((fMinValue != 0 || fMaxValue != 0) && (value < fMinValue || value > fMaxValue))
        DatabaseErrorFmt(SFieldRangeError, {value, DisplayName(), fMinValue, fMaxValue});
    // Comparisons with NaN are false, so it passes the range check above and needs a test of its
    // own.
    if (std::isnan(value)) DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    Byte buf[8] = {};
    if (DataType() == ftSingle) {
        const float f = static_cast<float>(value);
        std::memcpy(buf, &f, 4);
    } else {
        std::memcpy(buf, &value, 8);
    }
    SetData(buf);
}

Integer TFloatField::GetAsInteger() const {
    return static_cast<Integer>(std::nearbyint(GetAsFloat()));
}
Int64 TFloatField::GetAsLargeInt() const {
    return static_cast<Int64>(std::nearbyint(GetAsFloat()));
}
::Currency TFloatField::GetAsCurrency() const {
    return static_cast<::Currency>(std::nearbyint(GetAsFloat() * 10000.0));
}

// Uses the field's precision but neither its formats nor the currency flag; those belong to
// GetText.
String TFloatField::GetAsString() const {
    Double v = 0;
    return GetValue(v) ? FloatToStrF(v, ffGeneral, fPrecision, 0) : String();
}

void TFloatField::SetAsStringValue(const String& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    Extended v = 0;
    if (!TryStrToFloat(value, v)) DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
    SetAsFloatValue(v);
}

// A format, if set, goes before the currency flag. The currency form is for display; the text for
// editing has the same number of decimals in plain fixed notation, which can be read back as a
// number. Null gives an empty text.
void TFloatField::GetText(String& text, bool displayText) const {
    Double v = 0;
    text.clear();
    if (!GetValue(v)) return;
    const String& fmt = TextFormat(displayText);
    if (!fmt.empty()) {
        text = FormatFloat(fmt, v);
    } else if (fCurrency) {
        text =
            FloatToStrF(v, displayText ? ffCurrency : ffFixed, fPrecision, FormatSettings.CurrencyDecimals);
    } else {
        text = FloatToStrF(v, ffGeneral, fPrecision, 0);
    }
}

Variant TFloatField::GetAsVariant() const {
    Double v = 0;
    return GetValue(v) ? Variant(v) : Null();
}

void TFloatField::SetVarValue(const Variant& value) {
    if (VarIsStr(value))
        SetAsStringValue(value.AsString());
    else
        SetAsFloatValue(value.AsDouble());
}

bool TFloatField::IsValidChar(Char ch) const {
    return (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'E' || ch == u'e' ||
           ch == FormatSettings.DecimalSeparator;
}

// Only the type and the presentation differ from TFloatField: the stored value is a double, not a
// scaled integer.
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
    SetDataType(ftCurrency);
    SetCurrency(true);
}
TSingleField::TSingleField(TComponent* owner) : TFloatField(owner) {
    SetDataType(ftSingle);
    // Seven digits hide the error of the narrow type: 0.1 stored as a float reads back as
    // 0.100000001490116, and rounded to seven digits it is 0.1 again.
    SetPrecision(7);
}
TExtendedField::TExtendedField(TComponent* owner) : TFloatField(owner) {
    SetDataType(ftExtended);
}

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftBCD);
    SetSize(4);
}

Integer TBCDField::GetDefaultWidth() const {
    return fPrecision > 0 ? fPrecision + 2 : 10;
}

bool TBCDField::GetValue(TBcd& value) const {
    return GetData(&value);
}

TBcd TBCDField::GetAsBCD() const {
    TBcd b;
    // Null reads as a proper zero with one digit.
    return GetValue(b) ? b : TBcd{1, 0, {}};
}

void TBCDField::SetAsBCDValue(const TBcd& value) {
    // digits before the point are limited by the precision less the places
    if (fPrecision > 0) {
        // The text from BcdToStr has no leading zeros, so the length of its integer part is the
        // number of digits that count. With precision 5 and size 2, three are allowed: 999.99
        // passes, 1000 is refused. The number of decimals is not checked here.
        const String s = BcdToStr(value);
        String intPart = s.substr(s[0] == u'-' ? 1 : 0);
        intPart = intPart.substr(0, intPart.find(u'.'));
        // A lone 0 before the point is no digit of the value. With equal precision and size no
        // digit is allowed there, and 0.5 would otherwise be refused.
        if (intPart != u"0" && static_cast<Integer>(intPart.size()) > fPrecision - Size())
            DatabaseErrorFmt(SFieldRangeError,
                             {BcdToDouble(value), DisplayName(), -std::pow(10.0, fPrecision - Size()),
                              std::pow(10.0, fPrecision - Size())});
    }
    SetData(&value);
}

String TBCDField::GetAsString() const {
    TBcd b;
    if (!GetValue(b)) return String();
    return StringReplace(BcdToStr(b), u".", StringView(&FormatSettings.DecimalSeparator, 1));
}

void TBCDField::SetAsStringValue(const String& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    TBcd b;
    if (!TryStrToBcd(value, b)) DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
    SetAsBCDValue(b);
}

Integer TBCDField::GetAsInteger() const {
    return static_cast<Integer>(std::nearbyint(GetAsFloat()));
}
Int64 TBCDField::GetAsLargeInt() const {
    return static_cast<Int64>(std::nearbyint(GetAsFloat()));
}

Double TBCDField::GetAsFloat() const {
    TBcd b;
    return GetValue(b) ? BcdToDouble(b) : 0;
}

::Currency TBCDField::GetAsCurrency() const {
    TBcd b;
    return GetValue(b) ? BcdToCurr(b) : 0;
}

void TBCDField::GetText(String& text, bool displayText) const {
    TBcd b;
    text.clear();
    if (!GetValue(b)) return;
    const String& fmt = TextFormat(displayText);
    if (!fmt.empty())
        text = FormatFloat(fmt, BcdToDouble(b));
    else if (fCurrency)
        text = FloatToStrF(BcdToDouble(b), displayText ? ffCurrency : ffFixed, 18,
                           FormatSettings.CurrencyDecimals);
    else
        text = GetAsString();
}

// The variant is a Currency, so a value too large for one raises EOverflow. TFMTBCDField, made for
// longer numbers, answers a double instead.
Variant TBCDField::GetAsVariant() const {
    TBcd b;
    return GetValue(b) ? VarFromCurrency(BcdToCurr(b)) : Null();
}

void TBCDField::SetVarValue(const Variant& value) {
    if (VarIsStr(value))
        SetAsStringValue(value.AsString());
    else if (value.VType() == varCurrency)
        SetAsCurrencyValue(value.AsCurrency());
    else if (VarIsFloat(value))
        SetAsFloatValue(value.AsDouble());
    else
        SetAsLargeIntValue(value.AsInt64());
}

bool TBCDField::IsValidChar(Char ch) const {
    // Unlike TFloatField, no E is accepted, because TryStrToBcd does not read exponents.
    return (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == FormatSettings.DecimalSeparator;
}

TFMTBCDField::TFMTBCDField(TComponent* owner) : TBCDField(owner) {
    SetDataType(ftFMTBcd);
    SetSize(8);
    SetPrecision(15);
}

Variant TFMTBCDField::GetAsVariant() const {
    TBcd b;
    // more digits than a currency holds: the value as a number of double precision
    return GetValue(b) ? Variant(BcdToDouble(b)) : Null();
}

// ---- Boolean ----------------------------------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
    SetDataType(ftBoolean);
    SetDisplayValues(String());
}

// The text for true comes first, then a semicolon and the text for false; the index into
// fTextValues is the value itself. Yes;No gives Yes for 1 and No for 0. Without a semicolon the
// whole text stands for true, and false is shown as empty. An empty setting brings the default
// texts back.
void TBooleanField::SetDisplayValues(const String& value) {
    fDisplayValues = value;
    if (value.empty()) {
        fTextValues[1] = STextTrue;
        fTextValues[0] = STextFalse;
    } else {
        const size_t p = value.find(u';');
        fTextValues[1] = value.substr(0, p);
        fTextValues[0] = p == String::npos ? String() : value.substr(p + 1);
    }
    PropertyChanged(true);
}

Integer TBooleanField::GetDefaultWidth() const {
    return std::max(Length(fTextValues[0]), Length(fTextValues[1]));
}

// The value is stored in 16 bits. Any value but 0 reads as true, while SetAsBooleanValue writes
// all bits set. Null reads as false.
bool TBooleanField::GetAsBoolean() const {
    uint16_t v = 0;
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
    const uint16_t v = value ? 0xFFFF : 0;
    SetData(&v);
}

String TBooleanField::GetAsString() const {
    uint16_t v = 0;
    if (!GetData(&v)) return String();
    return fTextValues[v != 0 ? 1 : 0];
}

void TBooleanField::SetAsStringValue(const String& value) {
    // The text for false is tried first and wins when both begin alike: with On;Off, the letter O
    // sets false. Case does not matter, but a text longer than the display value does not match
    // it.
    const Integer len = Length(value);
    if (len == 0) {
        Clear();
        return;
    }
    // a beginning of the text is enough ("T" for "True")
    if (AnsiCompareText(value, Copy(fTextValues[0], 1, len)) == 0)
        SetAsBooleanValue(false);
    else if (AnsiCompareText(value, Copy(fTextValues[1], 1, len)) == 0)
        SetAsBooleanValue(true);
    else
        DatabaseErrorFmt(SInvalidBoolValue, {value, DisplayName()});
}

Variant TBooleanField::GetAsVariant() const {
    uint16_t v = 0;
    return GetData(&v) ? Variant(v != 0) : Null();
}

// ---- dates ------------------------------------------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) {
    SetDataType(ftDateTime);
}
TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(ftDate);
}
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(ftTime);
}

void TDateTimeField::SetDisplayFormat(const String& value) {
    fDisplayFormat = value;
    PropertyChanged(false);
}

// Translates between a TDateTime and the three native forms: a 4-byte day number for ftDate, 4
// bytes of milliseconds since midnight for ftTime, and for the rest an 8-byte double counting
// milliseconds. A date field thus drops the time of day, and a time field drops the day.
void TDateTimeField::CopyData(const void* source, void* dest, bool toNative) const {
    if (toNative) {
        TDateTime d;
        std::memcpy(&d, source, sizeof d);
        const TTimeStamp ts = DateTimeToTimeStamp(d);
        switch (DataType()) {
        case ftDate:
            std::memcpy(dest, &ts.Date, 4);
            break;
        case ftTime:
            std::memcpy(dest, &ts.Time, 4);
            break;
        default: {
            const double ms = TimeStampToMSecs(ts);
            std::memcpy(dest, &ms, 8);
        }
        }
        return;
    }
    TTimeStamp ts;
    switch (DataType()) {
    case ftDate:
        std::memcpy(&ts.Date, source, 4);
        ts.Time = 0;
        break;
    case ftTime:
        std::memcpy(&ts.Time, source, 4);
        // DateDelta stands for day zero of TDateTime, so the result is the bare fraction: 21600000
        // ms give 0.25. A day number of 0 would be refused by TimeStampToDateTime.
        ts.Date = DateDelta;
        break;
    default: {
        double ms;
        std::memcpy(&ms, source, 8);
        ts = MSecsToTimeStamp(ms);
    }
    }
    const TDateTime d = TimeStampToDateTime(ts);
    std::memcpy(dest, &d, sizeof d);
}

bool TDateTimeField::GetValue(TDateTime& value) const {
    // The value is asked for in the program's form, a TDateTime, and not as native bytes.
    // SetAsDateTimeValue passes false for the same reason.
    return GetData(&value, false);
}

TDateTime TDateTimeField::GetAsDateTime() const {
    TDateTime d = 0;
    return GetValue(d) ? d : 0;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
    SetData(&value, false);
}

void TDateTimeField::GetText(String& text, bool displayText) const {
    TDateTime d = 0;
    text.clear();
    if (!GetValue(d)) return;
    String fmt;
    // The display format applies to display only. The text for editing and GetAsString keep to the
    // formats of the settings, so that SetAsStringValue can parse it again. A field with date and
    // time passes an empty format on and leaves the choice to FormatDateTime.
    if (displayText && !fDisplayFormat.empty())
        fmt = fDisplayFormat;
    else if (DataType() == ftDate)
        fmt = FormatSettings.ShortDateFormat;
    else if (DataType() == ftTime)
        fmt = FormatSettings.LongTimeFormat;
    text = FormatDateTime(fmt, d);
}

String TDateTimeField::GetAsString() const {
    String s;
    GetText(s, false);
    return s;
}

void TDateTimeField::SetAsStringValue(const String& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    switch (DataType()) {
    case ftDate:
        SetAsDateTimeValue(StrToDate(value));
        break;
    case ftTime:
        SetAsDateTimeValue(StrToTime(value));
        break;
    default:
        SetAsDateTimeValue(StrToDateTime(value));
        break;
    }
}

Variant TDateTimeField::GetAsVariant() const {
    TDateTime d = 0;
    return GetValue(d) ? VarFromDateTime(d) : Null();
}

// ---- bytes ------------------------------------------------------------------------------------------------

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {}

String TBinaryField::GetAsString() const {
    const TBytes b = GetAsBytes();
    return AnsiBytesToString(b.data(), b.size());
}

void TBinaryField::SetAsStringValue(const String& value) {
    SetAsBytesValue(StringToAnsiBytes(value));
}

Variant TBinaryField::GetAsVariant() const {
    if (IsNull()) return Null();
    return BytesToVariant(GetAsBytes());
}

// A variant array is taken byte by byte; anything else is taken as text and stored as its ANSI
// bytes.
void TBinaryField::SetVarValue(const Variant& value) {
    TBytes bytes;
    if (VariantToBytes(value, bytes))
        SetAsBytesValue(bytes);
    else
        SetAsStringValue(value.AsString());
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
    SetDataType(ftBytes);
    SetSize(16);
}

// Null gives no bytes at all. Any other value comes back with exactly Size bytes, whatever length
// was written.
TBytes TBytesField::GetAsBytes() const {
    TBytes b(static_cast<size_t>(DataSize()) + 1);
    if (!GetData(b.data())) return TBytes();
    b.resize(static_cast<size_t>(Size()));
    return b;
}

void TBytesField::SetAsBytesValue(const TBytes& value) {
    // A longer value is cut and a shorter one filled up with zeros, and its length is not
    // recorded: three bytes written to a field of size 16 are read back as sixteen.
    TBytes b(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(value.size(), static_cast<size_t>(Size()))));
    b.resize(static_cast<size_t>(DataSize()), 0);
    SetData(b.data());
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner) {
    SetDataType(ftVarBytes);
}

// The native form starts with a 16-bit length, followed by the bytes themselves, so unlike
// TBytesField the length written is the length read.
TBytes TVarBytesField::GetAsBytes() const {
    TBytes b(static_cast<size_t>(DataSize()) + 1);
    if (!GetData(b.data())) return TBytes();
    uint16_t len;
    std::memcpy(&len, b.data(), 2);
    // The length comes from the stored data and is capped at the field's size, so the copy below
    // takes no more than the field can hold.
    len = static_cast<uint16_t>(std::min<Integer>(len, Size()));
    return TBytes(b.begin() + 2, b.begin() + 2 + len);
}

void TVarBytesField::SetAsBytesValue(const TBytes& value) {
    // What exceeds the size is cut off, and the length written is that of the shortened value.
    const uint16_t len = static_cast<uint16_t>(std::min(value.size(), static_cast<size_t>(Size())));
    TBytes b(static_cast<size_t>(DataSize()), 0);
    std::memcpy(b.data(), &len, 2);
    std::copy_n(value.begin(), len, b.begin() + 2);
    SetData(b.data());
}

// ---- variants ---------------------------------------------------------------------------------------------

TVariantField::TVariantField(TComponent* owner) : TField(owner) {
    SetDataType(ftVariant);
}

Variant TVariantField::GetAsVariant() const {
    // GetData assigns to this variant, so it must be a constructed object and not raw bytes.
    Variant v;
    if (!GetData(&v)) return Null();
    return v;
}

void TVariantField::SetVarValue(const Variant& value) {
    SetData(&value);
}

// Variants may own memory, as with strings and arrays. They are assigned, since a bytewise copy
// would leave two of them owning the same data.
void TVariantField::CopyData(const void* source, void* dest, bool toNative) const {
    (void)toNative;
    *static_cast<Variant*>(dest) = *static_cast<const Variant*>(source);
}

// ---- blobs ------------------------------------------------------------------------------------------------

TDataSetField::TDataSetField(TComponent* owner) : TField(owner) {
    SetDataType(ftDataSet);
}

// Ends the notification from the nested dataset, which would otherwise reach a freed field later.
// The nested dataset itself is not freed.
TDataSetField::~TDataSetField() { SetNestedDataSet(nullptr); }

void TDataSetField::SetNestedDataSet(TDataSet* value) {
    if (value == fNestedDataSet) return;
    if (fNestedDataSet) fNestedDataSet->RemoveFreeNotification(this);
    fNestedDataSet = value;
    if (value) value->FreeNotification(this);
}

void TDataSetField::Notification(TComponent* component, TOperation operation) {
    TField::Notification(component, operation);
    if (operation == opRemove && component == fNestedDataSet) fNestedDataSet = nullptr;
}

TBlobField::TBlobField(TComponent* owner) : TField(owner) {
    SetDataType(ftBlob);
}

void TBlobField::SetBlobType(TFieldType value) {
    CheckInactive();
    SetDataType(value);
}

namespace {
// The caller owns the stream, and it closes when the pointer goes out of scope. The dataset may
// answer with no stream: the reading methods treat that as an empty blob, the writing ones raise
// an access error.
std::unique_ptr<TStream> OpenBlob(const TBlobField* field, TBlobStreamMode mode) {
    if (!field->DataSet()) DatabaseErrorFmt(SDataSetMissing, {field->DisplayName()});
    return std::unique_ptr<TStream>(field->DataSet()->CreateBlobStream(const_cast<TBlobField*>(field), mode));
}
} // namespace

Integer TBlobField::BlobSize() const {
    auto s = OpenBlob(this, bmRead);
    return s ? static_cast<Integer>(s->Size()) : 0;
}

// A blob without bytes counts as null, so null and an empty value are one and the same here. Each
// call opens the blob to learn its size.
bool TBlobField::GetIsNull() const {
    return BlobSize() == 0;
}

TBytes TBlobField::GetAsBytes() const {
    auto s = OpenBlob(this, bmRead);
    TBytes b;
    if (!s) return b;
    b.resize(static_cast<size_t>(s->Size()));
    // The stream may not stand at its beginning when it is handed over, and the read takes its
    // full size.
    s->SetPosition(0);
    if (!b.empty()) s->ReadBuffer(b.data(), static_cast<Int64>(b.size()));
    return b;
}

// Opening for writing has already emptied the blob, so an empty value stores nothing more and has
// the effect of Clear.
void TBlobField::SetAsBytesValue(const TBytes& value) {
    auto s = OpenBlob(this, bmWrite);
    if (!s) AccessError(u"Blob");
    if (!value.empty()) s->WriteBuffer(value.data(), static_cast<Int64>(value.size()));
}

// Opening the blob for writing empties it, and closing the stream without writing leaves it that
// way.
void TBlobField::Clear() {
    auto s = OpenBlob(this, bmWrite);
    if (!s) AccessError(u"Blob");
}

void TBlobField::LoadFromStream(TStream* stream) {
    // read whole before the blob is opened for writing, which empties it: a read that fails keeps the value
    TMemoryStream whole;
    // A count of 0 copies the whole source from its start, whatever its position. The copy into
    // the blob below depends on that, since the memory stream stands at its end after this line.
    whole.CopyFrom(stream, 0);
    auto s = OpenBlob(this, bmWrite);
    if (!s) AccessError(u"Blob");
    s->CopyFrom(&whole, 0);
}

void TBlobField::SaveToStream(TStream* stream) const {
    auto s = OpenBlob(this, bmRead);
    if (!s || s->Size() == 0) return;
    stream->CopyFrom(s.get(), 0);
}

void TBlobField::LoadFromFile(const String& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

// The file is created, or an existing one emptied, before the blob is read, so an empty blob
// leaves a file of no length.
void TBlobField::SaveToFile(const String& fileName) const {
    TFileStream f(fileName, fmCreate);
    SaveToStream(&f);
}

String TBlobField::GetAsString() const {
    const TBytes b = GetAsBytes();
    return AnsiBytesToString(b.data(), b.size());
}

void TBlobField::SetAsStringValue(const String& value) {
    SetAsBytesValue(StringToAnsiBytes(value));
}

Variant TBlobField::GetAsVariant() const {
    const TBytes b = GetAsBytes();
    // Agrees with GetIsNull: no bytes are Null, not an empty array.
    if (b.empty()) return Null();
    return BytesToVariant(b);
}

void TBlobField::SetVarValue(const Variant& value) {
    TBytes bytes;
    if (VariantToBytes(value, bytes))
        SetAsBytesValue(bytes);
    else
        SetAsStringValue(value.AsString());
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) {
    SetDataType(ftMemo);
}

String TMemoField::GetAsString() const {
    const TBytes b = GetAsBytes();
    return AnsiBytesToString(b.data(), b.size());
}

void TMemoField::SetAsStringValue(const String& value) {
    SetAsBytesValue(StringToAnsiBytes(value));
}

TWideMemoField::TWideMemoField(TComponent* owner) : TBlobField(owner) {
    SetDataType(ftWideMemo);
}

// The bytes are the 16-bit characters themselves, without any conversion. An odd byte at the end
// is dropped: five bytes give two characters.
String TWideMemoField::GetAsString() const {
    const TBytes b = GetAsBytes();
    String s(b.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// Writes two bytes for each character, with neither a byte order mark nor a closing zero, just as
// GetAsString expects them.
void TWideMemoField::SetAsStringValue(const String& value) {
    TBytes b(value.size() * 2);
    if (!b.empty()) std::memcpy(b.data(), value.data(), b.size());
    SetAsBytesValue(b);
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) {
    SetDataType(ftGraphic);
}
