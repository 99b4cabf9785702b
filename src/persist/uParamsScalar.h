// The value classes of text, number, date, Boolean and GUID parameters.
#pragma once

#include "persist/uParams.h"

// Holds a single native value per parameter object and converts it whenever a caller asks for
// another type. A SetAs call turns its argument into the stored form, a GetAs call converts back,
// and conversions that a class does not override fall to TQxParameters. ReadDataOnly and
// WriteDataOnly carry the bare value for the rows form, while GetData and SetData exchange it with
// a caller's memory block. Derived classes such as memo, word and date keep the inherited field
// and conversions and report another data type, under which they are registered.
class TQxStringParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxStringParameter, TQxParameters)
public:
    void ClearData() override { FValue.clear(); }
    // Counts bytes rather than characters and includes no terminator: "abc" gives 3 * 2 = 6, an
    // empty text gives 0.
    Integer GetDataSize() override { return static_cast<Integer>(FValue.size() * sizeof(Char)); }
    TQxDataType GetDataType() override { return dtString; }

    // The text is the sole storage, so these typed getters convert it on each call and the typed
    // setters below must leave text behind that can be converted back.
    bool GetAsBoolean() override;
    Currency GetAsCurrency() override;
    TDateTime GetAsDateTime() override;
    double GetAsFloat() override;
    TGUID GetAsGuid() override;
    Integer GetAsInteger() override;
    Int64 GetAsInt64() override;
    String GetAsString() override { return FValue; }
    Variant GetAsVariant() override { return Variant(FValue); }
    // The normalized form of a text is the text itself, so it passes through unchanged in both
    // directions.
    String GetAsNormalizedString() override { return FValue; }
    void SetAsBoolean(bool Value) override;
    void SetAsCurrency(Currency Value) override;
    void SetAsDateTime(TDateTime Value) override;
    void SetAsFloat(double Value) override;
    void SetAsGuid(const TGUID& Value) override;
    void SetAsInteger(Integer Value) override;
    void SetAsString(const String& Value) override { FValue = Value; }
    void SetAsVariant(const Variant& Value) override;
    void SetAsNormalizedString(const String& Value) override { FValue = Value; }

    // Text and floating-point parameters are the two kinds here that replace the inherited
    // comparison.
    bool IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) override;
    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    // An odd trailing byte becomes a whole code unit (zero high byte) rather than being lost.
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    // Shared with the memo classes, which add stream and file transfer but no storage of their
    // own.
    String FValue;
};

// Serves as the base of the two memo classes. It does not override GetDataType, so by itself it
// would still report dtString, and InitializeuParamsStream gives an identifier to its descendants
// but not to it.
class TQxCustomMemoParameter : public TQxStringParameter {
    QX_PERSISTENT_CLASS(TQxCustomMemoParameter, TQxStringParameter)
public:
    // The text's UTF-16LE bytes, without byte-order mark, from position 0 of the stream.
    void LoadDataFromStream(TStream* AStream);
    void LoadDataFromFile(const String& AFileName);
    // Writes the bytes at position 0 and cuts the stream behind them.
    void SaveDataToStream(TStream* AStream);
    void SaveDataToFile(const String& AFileName);
};

// Needs to be a class of its own because identifiers are looked up by exact class: a memo written
// to a stream must come back as a memo, not as a plain string parameter.
class TQxMemoParameter : public TQxCustomMemoParameter {
    QX_PERSISTENT_CLASS(TQxMemoParameter, TQxCustomMemoParameter)
public:
    TQxDataType GetDataType() override { return dtMemo; }
};

// Differs from TQxMemoParameter in the reported type and class identity; the content is the same
// kind of string, held without interpretation.
class TQxFmtMemoParameter : public TQxCustomMemoParameter {
    QX_PERSISTENT_CLASS(TQxFmtMemoParameter, TQxCustomMemoParameter)
public:
    TQxDataType GetDataType() override { return dtFmtMemo; }
};

// Keeps a 32-bit integer in a field that has room for a 64-bit one. The ordinary getters work on
// the lower half, while the FullInt64 methods work on the whole.
class TQxIntegerParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxIntegerParameter, TQxParameters)
public:
    // Both views share the same eight bytes, with FValue as the lower half on a little-endian
    // machine. 5000000000 in FValue64 reads as FValue 705032704 and FDummy 1. With FValue -1 and
    // FDummy 0, FValue64 is 4294967295, so the views agree just when the upper half repeats the
    // sign.
    union TInt {
        struct {
            Integer FValue;
            Cardinal FDummy;
        };
        Int64 FValue64;
    };

    void ClearData() override;
    // Describes the 32-bit view and does not depend on FIsFullInt64.
    Integer GetDataSize() override { return 4; }
    TQxDataType GetDataType() override { return dtInteger; }

    // Currency counts ten-thousandths, so 5 becomes 50000. The cast must come before the
    // multiplication: in 32 bits the product would overflow from 214749 upwards.
    Currency GetAsCurrency() override { return static_cast<Currency>(FInt.FValue) * 10000; }
    TDateTime GetAsDateTime() override { return FInt.FValue; }
    double GetAsFloat() override { return FInt.FValue; }
    Integer GetAsInteger() override { return FInt.FValue; }
    // Widens the lower half with its sign; the full 64-bit value comes from GetAsFullInt64
    // instead.
    Int64 GetAsInt64() override { return FInt.FValue; }
    String GetAsString() override;
    Variant GetAsVariant() override { return Variant(FInt.FValue); }
    String GetAsNormalizedString() override { return GetAsString(); }
    void SetAsCurrency(Currency Value) override;
    // A date is a day number with a fraction, so it takes the same conversion as any other float.
    void SetAsDateTime(TDateTime Value) override { SetAsFloat(Value); }
    void SetAsFloat(double Value) override;
    void SetAsInteger(Integer Value) override;
    // QxError 12200 outside the 32-bit range; the value stays unchanged then.
    void SetAsInt64(Int64 Value) override;
    void SetAsString(const String& Value) override;
    // Goes through SetAsInteger rather than writing FInt, so a variant gets the same treatment as
    // a direct integer assignment.
    void SetAsVariant(const Variant& Value) override { SetAsInteger(Value.AsInteger()); }
    void SetAsNormalizedString(const String& Value) override { SetAsString(Value); }

    // Returns all 64 bits without consulting the flag; IsFullInt64 is the separate question a
    // caller has to ask.
    Int64 GetAsFullInt64() const { return FInt.FValue64; }
    void SetAsFullInt64(Int64 Value);
    bool IsFullInt64() const { return FIsFullInt64; }

    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    // This pair gives code that knows just the base class access to the 64-bit value without a
    // cast to this class.
    bool GetFullInt64(Int64& AValue) override;
    void SetFullInt64(Int64 AValue) override { SetAsFullInt64(AValue); }

    // The empty braces zero the first union member, whose two halves cover all 64 bits, so a new
    // object reads 0 in both views.
    TInt FInt{};
    // Kept apart from the value because the bits alone cannot tell a full 64-bit number from a
    // 32-bit one.
    bool FIsFullInt64 = false;
};

// Storage and conversions are those of the integer class, so GetDataSize still answers 4, not 2.
class TQxSmallIntParameter : public TQxIntegerParameter {
    QX_PERSISTENT_CLASS(TQxSmallIntParameter, TQxIntegerParameter)
public:
    TQxDataType GetDataType() override { return dtSmallint; }
};

// Has the same members as TQxSmallIntParameter but needs its own class, since the data type and
// the stream identifier both belong to the class.
class TQxWordParameter : public TQxIntegerParameter {
    QX_PERSISTENT_CLASS(TQxWordParameter, TQxIntegerParameter)
public:
    TQxDataType GetDataType() override { return dtWord; }
};

// Here 64 bits are the ordinary range, so no flag is needed and the range check moves to the
// getter that narrows to 32 bits.
class TQxInt64Parameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxInt64Parameter, TQxParameters)
public:
    void ClearData() override { FValue = 0; }
    Integer GetDataSize() override { return 8; }
    TQxDataType GetDataType() override { return dtInt64; }

    // A double holds integers exactly up to 2^53; beyond that neighbours merge, so
    // 9007199254740993 comes back as 9007199254740992. The same holds for GetAsFloat.
    TDateTime GetAsDateTime() override { return static_cast<double>(FValue); }
    double GetAsFloat() override { return static_cast<double>(FValue); }
    // QxError 12200 when the value does not fit 32 bits.
    Integer GetAsInteger() override;
    Int64 GetAsInt64() override { return FValue; }
    String GetAsString() override { return IntToStr(FValue); }
    // The cast selects the long long constructor of Variant whatever built-in type Int64 stands
    // for.
    Variant GetAsVariant() override { return Variant(static_cast<long long>(FValue)); }
    String GetAsNormalizedString() override { return GetAsString(); }
    void SetAsDateTime(TDateTime Value) override { SetAsFloat(Value); }
    void SetAsFloat(double Value) override;
    void SetAsInteger(Integer Value) override { FValue = Value; }
    void SetAsInt64(Int64 Value) override { FValue = Value; }
    void SetAsString(const String& Value) override;
    void SetAsVariant(const Variant& Value) override { FValue = Value.AsInt64(); }
    void SetAsNormalizedString(const String& Value) override { SetAsString(Value); }

    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    Int64 FValue = 0;
};

// Stores the double as given, so float and date setters need no conversion; a date is simply its
// day number.
class TQxFloatParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxFloatParameter, TQxParameters)
public:
    void ClearData() override { FValue = 0; }
    Integer GetDataSize() override { return 8; }
    TQxDataType GetDataType() override { return dtFloat; }

    Currency GetAsCurrency() override;
    TDateTime GetAsDateTime() override { return FValue; }
    double GetAsFloat() override { return FValue; }
    Integer GetAsInteger() override;
    String GetAsString() override;
    Variant GetAsVariant() override { return Variant(FValue); }
    String GetAsNormalizedString() override;
    // Undoes the scaling by ten thousand: 12345 is stored as 1.2345. The cast to double comes
    // first, since an integer division would drop the decimals.
    void SetAsCurrency(Currency Value) override { FValue = static_cast<double>(Value) / 10000.0; }
    void SetAsDateTime(TDateTime Value) override { FValue = Value; }
    void SetAsFloat(double Value) override { FValue = Value; }
    void SetAsInteger(Integer Value) override { FValue = Value; }
    void SetAsString(const String& Value) override;
    void SetAsVariant(const Variant& Value) override { FValue = Value.AsDouble(); }
    void SetAsNormalizedString(const String& Value) override;

    bool IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) override;
    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    double FValue = 0;
};

// Fixed-point amount kept as a whole number of ten-thousandths: 12.5 is stored as 125000. Four
// decimals are therefore exact, and each conversion to or from another number type must apply the
// factor 10000.
class TQxCurrencyParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxCurrencyParameter, TQxParameters)
public:
    void ClearData() override { FValue = 0; }
    Integer GetDataSize() override { return 8; }
    TQxDataType GetDataType() override { return dtCurrency; }

    Currency GetAsCurrency() override { return FValue; }
    double GetAsFloat() override { return static_cast<double>(FValue) / 10000.0; }
    // Integer division cuts toward zero without rounding: 19999 (1.9999) gives 1 and -19999 gives
    // -1.
    Integer GetAsInteger() override { return static_cast<Integer>(FValue / 10000); }
    String GetAsString() override;
    // The plain Variant constructor would see the scaled integer and deliver 125000 for 12.5; the
    // helper marks the value as currency.
    Variant GetAsVariant() override { return VarFromCurrency(FValue); }
    String GetAsNormalizedString() override;
    void SetAsCurrency(Currency Value) override { FValue = Value; }
    void SetAsFloat(double Value) override;
    // Widened before scaling, so even the largest 32-bit integer fits.
    void SetAsInteger(Integer Value) override { FValue = static_cast<Currency>(Value) * 10000; }
    void SetAsString(const String& Value) override;
    void SetAsVariant(const Variant& Value) override { FValue = Value.AsCurrency(); }
    void SetAsNormalizedString(const String& Value) override;

    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    Currency FValue = 0;
};

// Holds days since 30 December 1899, with the time of day as the fraction: 1.25 is 31 December
// 1899, 06:00. The value 0 that ClearData leaves is thus a valid moment, not a marker for "no
// date".
class TQxDateTimeParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxDateTimeParameter, TQxParameters)
public:
    void ClearData() override { FValue = 0; }
    Integer GetDataSize() override { return 8; }
    TQxDataType GetDataType() override { return dtDateTime; }

    TDateTime GetAsDateTime() override { return FValue; }
    double GetAsFloat() override { return FValue; }
    Integer GetAsInteger() override;
    String GetAsString() override;
    // Keeps the date type in the variant, which a bare double would lose.
    Variant GetAsVariant() override { return VarFromDateTime(FValue); }
    String GetAsNormalizedString() override;
    void SetAsDateTime(TDateTime Value) override { FValue = Value; }
    void SetAsFloat(double Value) override { FValue = Value; }
    // A whole number has no fraction, so the result is midnight of that day.
    void SetAsInteger(Integer Value) override { FValue = Value; }
    void SetAsString(const String& Value) override;
    void SetAsVariant(const Variant& Value) override { FValue = Value.AsDateTime(); }
    void SetAsNormalizedString(const String& Value) override;

    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    TDateTime FValue = 0;
};

// Inherits setters that store the complete TDateTime, so a time part passed in stays in FValue.
class TQxDateParameter : public TQxDateTimeParameter {
    QX_PERSISTENT_CLASS(TQxDateParameter, TQxDateTimeParameter)
public:
    TQxDataType GetDataType() override { return dtDate; }
};

// Uses the same eight-byte day format as its base, where a time alone is a fraction: 0.5 is noon.
class TQxTimeParameter : public TQxDateTimeParameter {
    QX_PERSISTENT_CLASS(TQxTimeParameter, TQxDateTimeParameter)
public:
    TQxDataType GetDataType() override { return dtTime; }
};

// Overrides no numeric accessor, so reading or writing it as a number is answered by
// TQxParameters.
class TQxBooleanParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxBooleanParameter, TQxParameters)
public:
    void ClearData() override { FValue = false; }
    Integer GetDataSize() override { return 1; }
    TQxDataType GetDataType() override { return dtBoolean; }

    bool GetAsBoolean() override { return FValue; }
    String GetAsString() override;
    Variant GetAsVariant() override { return Variant(FValue); }
    String GetAsNormalizedString() override { return GetAsString(); }
    void SetAsBoolean(bool Value) override { FValue = Value; }
    void SetAsString(const String& Value) override;
    void SetAsVariant(const Variant& Value) override { FValue = Value.AsBoolean(); }
    void SetAsNormalizedString(const String& Value) override { SetAsString(Value); }

    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    bool FValue = false;
};

// Keeps the 16 bytes in binary form and produces text on request.
class TQxGuidParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxGuidParameter, TQxParameters)
public:
    void ClearData() override { FValue = TGUID{}; }
    Integer GetDataSize() override { return 16; }
    TQxDataType GetDataType() override { return dtGuid; }

    TGUID GetAsGuid() override { return FValue; }
    String GetAsString() override;
    // Delivers the GUID as text, using the same form as GetAsString.
    Variant GetAsVariant() override { return Variant(GetAsString()); }
    String GetAsNormalizedString() override { return GetAsString(); }
    void SetAsGuid(const TGUID& Value) override { FValue = Value; }
    void SetAsString(const String& Value) override;
    void SetAsVariant(const Variant& Value) override;
    void SetAsNormalizedString(const String& Value) override { SetAsString(Value); }

    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    TGUID FValue{};
};
