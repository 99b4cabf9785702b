// The platform's dataset base: datasets with their window of record buffers, fields and field definitions,
// data sources and data links. Descendants supply the records by overriding the record-buffer operations
// (AllocRecordBuffer, GetRecord, InternalPost...); the base moves the window, keeps the state and fires
// the events.
//
// Native field formats inside record buffers: ftString zero-terminated 8-bit text of the ANSI code page
// (Size + 1 bytes), ftWideString zero-terminated UTF-16 ((Size + 1) * 2 bytes), ftSmallint/ftWord/ftBoolean
// 16 bits, ftInteger/ftAutoInc/ftLongWord 32 bits, ftLargeint 64 bits, ftFloat/ftCurrency a double, ftBCD and
// ftFMTBcd a TBcd, ftDate the day number of the calendar (Integer), ftTime milliseconds of the day (Integer),
// ftDateTime milliseconds since the start of the calendar (double), ftBytes Size bytes, ftVarBytes a 16-bit
// length and Size bytes, ftVariant a Variant object, ftGuid 38 characters of 8-bit text and the terminator.
// Blob fields keep no bytes in the record; they are read and written through CreateBlobStream.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Variants.h"

class TDataSet;
class TField;
class TFields;
class TFieldDef;
class TFieldDefs;
class TDataSource;
class TDataLink;

// ---- errors -----------------------------------------------------------------------------------------------

QX_EXCEPTION(EDatabaseError, Exception)

// Raises EDatabaseError; with a named component the text reads "Name: message".
[[noreturn]] void DatabaseError(const String& message, TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const String& message, TVarRecs args, TComponent* component = nullptr);

// The platform's texts.
namespace DBConsts {
inline constexpr const Char* SFieldNotFound = u"Field '%s' not found";
inline constexpr const Char* SFieldReadOnly = u"Field '%s' cannot be modified";
inline constexpr const Char* SFieldRequired = u"Field '%s' must have a value";
inline constexpr const Char* SNotEditing = u"Dataset not in edit or insert mode";
inline constexpr const Char* SDataSetClosed = u"Cannot perform this operation on a closed dataset";
inline constexpr const Char* SDataSetOpen = u"Cannot perform this operation on an open dataset";
inline constexpr const Char* SDataSetEmpty = u"Cannot perform this operation on an empty dataset";
inline constexpr const Char* SDataSetReadOnly = u"Cannot modify a read-only dataset";
inline constexpr const Char* SRecordNotFound = u"Record not found";
inline constexpr const Char* SBookmarkNotFound = u"Bookmark not found";
inline constexpr const Char* SUnknownFieldType = u"Field '%s' is of an unknown type";
inline constexpr const Char* SFieldNameMissing = u"Field name missing";
inline constexpr const Char* SDuplicateFieldName = u"Duplicate field name '%s'";
inline constexpr const Char* SFieldAccessError = u"Cannot access field '%s' as type %s";
inline constexpr const Char* SFieldValueError = u"Invalid value for field '%s'";
inline constexpr const Char* SFieldRangeError =
    u"%g is not a valid value for field '%s'. The allowed range is %g to %g";
inline constexpr const Char* SInvalidIntegerValue = u"'%s' is not a valid integer value for field '%s'";
inline constexpr const Char* SInvalidBoolValue = u"'%s' is not a valid boolean value for field '%s'";
inline constexpr const Char* SInvalidFloatValue = u"'%s' is not a valid floating point value for field '%s'";
inline constexpr const Char* SInvalidBcdValue = u"'%s' is not a valid BCD value";
inline constexpr const Char* SFieldTypeMismatch = u"Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const Char* SFieldSizeMismatch = u"Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const Char* SDataSetMissing = u"Field '%s' has no dataset";
inline constexpr const Char* SInvalidCalcType = u"Field '%s' cannot be a calculated or lookup field";
inline constexpr const Char* SFieldIndexError = u"Field index out of range";
inline constexpr const Char* SCircularDataLink = u"Circular datalinks are not allowed";
inline constexpr const Char* SLookupInfoError = u"Lookup information for field '%s' is incomplete";
inline constexpr const Char* SDataSourceChange = u"DataSource cannot be changed";
inline constexpr const Char* SInvalidFieldSize = u"Invalid field size";
inline constexpr const Char* SInvalidFieldKind = u"Invalid FieldKind";
inline constexpr const Char* SFieldDefNotFound = u"Field definition '%s' not found";
inline constexpr const Char* SNoDataFound = u"No data found";
inline constexpr const Char* SOperationAborted = u"Operation aborted";
inline constexpr const Char* STextTrue = u"True";
inline constexpr const Char* STextFalse = u"False";
} // namespace DBConsts

// ---- enumerations -----------------------------------------------------------------------------------------

enum TDataSetState : uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};
inline bool IsEditMode(TDataSetState s) {
    return s == dsEdit || s == dsInsert || s == dsSetKey;
}

enum TDataEvent : uint8_t {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange
};
// An event that tells the listeners what the data set now is, not one that asks them for something (the record's
// values, a check before the state changes, the focus): every listener hears of it, also after one refused it, or
// the ones not told would show the former record, or keep a field that is gone.
inline bool IsToldToAll(TDataEvent e) {
    return e != deUpdateRecord && e != deCheckBrowseMode && e != deFocusControl;
}

// The field types; ordinals are those of the platform (files store them).
enum TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};
constexpr Integer ftLastFieldType = ftSingle;
// "String", "WideString", "Integer"... (the enumeration names without "ft").
String FieldTypeName(TFieldType type);
bool IsBlobFieldType(TFieldType type);

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataAction : uint8_t { daFail, daAbort, daRetry };
enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };
enum TUpdateMode : uint8_t { upWhereAll, upWhereChanged, upWhereKeyOnly };
// TAlignment comes from platform/rtl/Classes.h.

// Sets of the platform, as bit masks.
enum TResyncModeItem : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncMode = uint8_t;
enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;
enum TFieldAttribute : uint8_t {
    faHiddenCol = 1,
    faReadonly = 2,
    faRequired = 4,
    faLink = 8,
    faUnNamed = 16,
    faFixed = 32
};
using TFieldAttributes = uint8_t;

using TRecordBuffer = Byte*;
using TBookmark = TBytes;
using TValueBuffer = TBytes;

// Events.
using TDataSetNotifyEvent = TMethodEvent<TDataSet*>;
using TDataSetErrorEvent = TMethodEvent<TDataSet*, EDatabaseError*, TDataAction&>;
using TFilterRecordEvent = TMethodEvent<TDataSet*, bool&>;
using TFieldNotifyEvent = TMethodEvent<TField*>;
using TFieldGetTextEvent = TMethodEvent<TField*, String&, bool>;
using TFieldSetTextEvent = TMethodEvent<TField*, const String&>;
using TDataChangeEvent = TMethodEvent<TObject*, TField*>;

// ---- dates in native format -------------------------------------------------------------------------------

struct TTimeStamp {
    Integer Time = 0; // milliseconds of the day
    Integer Date = 0; // day number, 1 = 0001-01-01
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// Raises EConvertError "'%d.%d' is not a valid timestamp" for a negative time or a day below 1.
TDateTime TimeStampToDateTime(const TTimeStamp& value);
double TimeStampToMSecs(const TTimeStamp& value);
TTimeStamp MSecsToTimeStamp(double msecs);

// ---- binary-coded decimals (the native format of BCD fields) ----------------------------------------------

struct TBcd {
    Byte Precision = 0;         // 1..64 digits
    Byte SignSpecialPlaces = 0; // bit 7 the sign, bits 0..5 the decimal places
    Byte Fraction[32] = {};     // two digits a byte, the first digit in the high nibble
};
static_assert(sizeof(TBcd) == 34, "a TBcd is 34 bytes");
String BcdToStr(const TBcd& bcd);                // with '.' as the decimal point
bool TryStrToBcd(const String& text, TBcd& bcd); // '.' or ',' as the decimal point
TBcd StrToBcd(const String& text);               // raises EConvertError SInvalidBcdValue
TBcd CurrToBcd(Currency value);
Currency BcdToCurr(const TBcd& bcd); // raises EOverflow beyond the currency range
TBcd DoubleToBcd(Double value);
Double BcdToDouble(const TBcd& bcd);

// ---- field definitions ------------------------------------------------------------------------------------

class TFieldDef : public TPersistent {
    QX_CLASS(TFieldDef, TPersistent)
public:
    TFieldDef(TFieldDefs* owner, const String& name, TFieldType dataType, Integer size, bool required,
              Integer fieldNo);
    ~TFieldDef() override;
    TFieldDef(const TFieldDef&) = delete;
    TFieldDef& operator=(const TFieldDef&) = delete;

    const String& Name() const { return fName; }
    void SetName(const String& name) { fName = name; }
    TFieldType DataType() const { return fDataType; }
    void SetDataType(TFieldType type) { fDataType = type; }
    Integer Size() const { return fSize; }
    void SetSize(Integer size) { fSize = size; }
    Integer Precision() const { return fPrecision; }
    void SetPrecision(Integer value) { fPrecision = value; }
    bool Required() const { return (fAttributes & faRequired) != 0; }
    void SetRequired(bool value);
    TFieldAttributes Attributes() const { return fAttributes; }
    void SetAttributes(TFieldAttributes value) { fAttributes = value; }
    Integer FieldNo() const { return fFieldNo; }
    void SetFieldNo(Integer value) { fFieldNo = value; }
    bool InternalCalcField() const { return fInternalCalcField; }
    void SetInternalCalcField(bool value) { fInternalCalcField = value; }
    Integer Index() const;
    TFieldDefs* Collection() const { return fOwner; }
    // Name with the names of the parent definitions ("Address.Street").
    String FullName() const;
    TFieldDef* ParentDef() const;
    // Child definitions of an object or array field, made on first use.
    TFieldDefs* ChildDefs();
    bool HasChildDefs() const;
    // The field made from this definition, owned by Owner and bound to the definitions' dataset.
    TField* CreateField(TComponent* owner, const String& fieldName = String());
    void Assign(TPersistent* source) override;

private:
    TFieldDefs* fOwner;
    String fName;
    TFieldType fDataType;
    Integer fSize;
    Integer fPrecision = 0;
    TFieldAttributes fAttributes = 0;
    Integer fFieldNo;
    bool fInternalCalcField = false;
    std::unique_ptr<TFieldDefs> fChildDefs;
};

class TFieldDefs : public TPersistent {
    QX_CLASS(TFieldDefs, TPersistent)
public:
    explicit TFieldDefs(TDataSet* dataSet, TFieldDef* parentDef = nullptr);
    ~TFieldDefs() override;
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    TFieldDef* Items(Integer index) const;
    TFieldDef* operator[](Integer index) const { return Items(index); }
    TFieldDef* AddFieldDef();
    // Raises SDuplicateFieldName for a name that is there already, SInvalidFieldSize for a negative size.
    TFieldDef* Add(const String& name, TFieldType dataType, Integer size = 0, bool required = false);
    void Delete(Integer index);
    void Clear();
    Integer IndexOf(const String& name) const; // letter case ignored
    TFieldDef* Find(const String& name) const; // raises SFieldNotFound
    bool HasField(const String& name) const { return IndexOf(name) >= 0; }
    // Asks the dataset for its definitions when they are not up to date.
    void Update();
    bool Updated() const { return fUpdated; }
    void SetUpdated(bool value) { fUpdated = value; }
    TDataSet* DataSet() const { return fDataSet; }
    TFieldDef* ParentDef() const { return fParentDef; }
    void Assign(TPersistent* source) override;

private:
    friend class TFieldDef;
    void Changed();
    TDataSet* fDataSet;
    TFieldDef* fParentDef;
    std::vector<TFieldDef*> fItems;
    bool fUpdated = false;
};

// ---- fields -----------------------------------------------------------------------------------------------

// One field of a dataset: the dataset's current value of one column, with its conversions and display.
class TField : public TComponent {
    QX_CLASS(TField, TComponent)
    QX_PUBLISHED
public:
    explicit TField(TComponent* owner = nullptr);
    ~TField() override;

    // structure
    TDataSet* DataSet() const { return fDataSet; }
    // Moves the field to another dataset (both must be closed).
    void SetDataSet(TDataSet* dataSet);
    const String& FieldName() const { return fFieldName; }
    void SetFieldName(const String& name);
    String FullName() const { return fFieldName; }
    TFieldType DataType() const { return fDataType; }
    TFieldKind FieldKind() const { return fFieldKind; }
    void SetFieldKind(TFieldKind kind);
    Integer FieldNo() const { return fFieldNo; }
    Integer Size() const { return fSize; }
    void SetSize(Integer size);
    // Bytes of the value in a record buffer (native format).
    virtual Integer DataSize() const { return 0; }
    // Where the field's value lies: calculated and lookup fields in the calculated area, blob fields their
    // number among the blob fields; set when the dataset binds its fields.
    Integer Offset() const { return fOffset; }
    Integer Index() const;
    void SetIndex(Integer index);
    bool Calculated() const { return fFieldKind == fkCalculated; }
    bool Lookup() const { return fFieldKind == fkLookup; }
    bool IsBlob() const { return IsBlobFieldType(fDataType); }
    virtual bool IsValidChar(Char ch) const;

    // display and editing
    String DisplayName() const { return fDisplayLabel.empty() ? fFieldName : fDisplayLabel; }
    String DisplayLabel() const { return DisplayName(); }
    void SetDisplayLabel(const String& value);
    Integer DisplayWidth() const { return fDisplayWidth > 0 ? fDisplayWidth : GetDefaultWidth(); }
    void SetDisplayWidth(Integer value);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment value);
    bool Visible() const { return fVisible; }
    void SetVisible(bool value);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool value);
    bool Required() const { return fRequired; }
    void SetRequired(bool value) { fRequired = value; }
    const String& EditMask() const { return fEditMask; }
    void SetEditMask(const String& value) { fEditMask = value; }
    const String& DefaultExpression() const { return fDefaultExpression; }
    void SetDefaultExpression(const String& value) { fDefaultExpression = value; }
    const String& ConstraintErrorMessage() const { return fConstraintErrorMessage; }
    void SetConstraintErrorMessage(const String& value) { fConstraintErrorMessage = value; }
    bool IsIndexField() const;
    // Component streams write the label and the width only when they were set.
    bool IsDisplayLabelStored() const { return !fDisplayLabel.empty(); }
    bool IsDisplayWidthStored() const { return fDisplayWidth > 0; }
    // Not read-only, a data field (or a calculated one while calculating), and the dataset can modify.
    virtual bool CanModify() const;

    // lookup definition
    TDataSet* LookupDataSet() const { return fLookupDataSet; }
    void SetLookupDataSet(TDataSet* value);
    const String& KeyFields() const { return fKeyFields; }
    void SetKeyFields(const String& value);
    const String& LookupKeyFields() const { return fLookupKeyFields; }
    void SetLookupKeyFields(const String& value);
    const String& LookupResultField() const { return fLookupResultField; }
    void SetLookupResultField(const String& value);
    // Keeps the lookup dataset's pairs in memory (RefreshLookupList fills it).
    bool LookupCache() const { return fLookupCache; }
    void SetLookupCache(bool value);
    void RefreshLookupList();
    // The object field this field belongs to (nested fields of an object view); none here unless set.
    TField* ParentField() const { return fParentField; }
    // A parent that leads back to this field would make a ring: the walks up to the top field never end.
    void SetParentField(TField* value);

    // events
    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // values
    // Reads the value of the dataset's current record: False when it is null. A null Buffer asks only
    // whether there is a value.
    bool GetData(void* buffer, bool nativeFormat = true) const;
    void SetData(const void* buffer, bool nativeFormat = true);
    bool IsNull() const { return GetIsNull(); }
    virtual void Clear() { SetData(nullptr); }

    String AsString() const { return GetAsString(); }
    void SetAsString(const String& value) { SetAsStringValue(value); }
    String AsWideString() const { return GetAsString(); }
    void SetAsWideString(const String& value) { SetAsStringValue(value); }
    Integer AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(Integer value) { SetAsIntegerValue(value); }
    Int64 AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(Int64 value) { SetAsLargeIntValue(value); }
    Double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(Double value) { SetAsFloatValue(value); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(Currency value) { SetAsCurrencyValue(value); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
    TBytes AsBytes() const { return GetAsBytes(); }
    void SetAsBytes(const TBytes& value) { SetAsBytesValue(value); }
    TBcd AsBCD() const { return GetAsBCD(); }
    void SetAsBCD(const TBcd& value) { SetAsBCDValue(value); }
    Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const Variant& value) { SetAsVariantValue(value); }
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& value) { SetAsVariantValue(value); }
    // The value in the old, new and current record of the dataset (dsOldValue, dsNewValue, dsCurValue).
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& value);
    Variant CurValue() const;

    // Display text (OnGetText or the display format) and edit text (the edit format); writing the text
    // goes through OnSetText or the field's own conversion.
    String DisplayText() const;
    String Text() const;
    void SetEditText(const String& value);
    // The field's own conversions (what the events replace).
    virtual void GetText(String& text, bool displayText) const;
    virtual void SetText(const String& value);

    // Fires OnValidate for a new value in native format (while it runs, reading the field gives it).
    void Validate(const void* buffer);
    // Fires OnChange.
    virtual void Change();
    // Asks the data-aware controls to focus the control of this field.
    void FocusControl();
    // Copies value and properties (Assign of a field copies the value).
    void Assign(TPersistent* source) override;
    // Variant assignment as the dataset's record functions do it (Null clears).
    void AssignValue(const Variant& value);

    // Component streams: a field is a child of its dataset (read before its name is known).
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* value) override;

protected:
    virtual Integer GetDefaultWidth() const { return 10; }
    virtual bool GetIsNull() const;
    virtual String GetAsString() const;
    virtual void SetAsStringValue(const String& value);
    virtual Integer GetAsInteger() const;
    virtual void SetAsIntegerValue(Integer value);
    virtual Int64 GetAsLargeInt() const;
    virtual void SetAsLargeIntValue(Int64 value);
    virtual Double GetAsFloat() const;
    virtual void SetAsFloatValue(Double value);
    virtual Currency GetAsCurrency() const;
    virtual void SetAsCurrencyValue(Currency value);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBooleanValue(bool value);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTimeValue(TDateTime value);
    virtual TBytes GetAsBytes() const;
    virtual void SetAsBytesValue(const TBytes& value);
    virtual TBcd GetAsBCD() const;
    virtual void SetAsBCDValue(const TBcd& value);
    virtual Variant GetAsVariant() const;
    virtual void SetAsVariantValue(const Variant& value);
    // The platform's conversion of a variant into the field's type.
    virtual void SetVarValue(const Variant& value);
    // Native bytes to the value buffer of GetData with nativeFormat False (and back); the default copies.
    virtual void CopyData(const void* source, void* dest, bool toNative) const;
    // Binding to the dataset (lookup fields find their datasets' fields).
    virtual void Bind(bool binding);
    // Dates of lookup caches and the dataset's own field lists change with these.
    [[noreturn]] void AccessError(const String& typeName) const;
    void CheckInactive() const;
    void SetDataType(TFieldType type) { fDataType = type; }
    void PropertyChanged(bool layoutAffected);
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TFields;
    friend class TFieldDef;
    void CalcLookupValue();

    TDataSet* fDataSet = nullptr;
    String fFieldName;
    TFieldType fDataType = ftUnknown;
    TFieldKind fFieldKind = fkData;
    Integer fFieldNo = 0;
    Integer fOffset = 0;
    Integer fSize = 0;
    String fDisplayLabel;
    Integer fDisplayWidth = 0;
    TAlignment fAlignment = taLeftJustify;
    bool fVisible = true;
    bool fReadOnly = false;
    bool fRequired = false;
    String fEditMask;
    String fDefaultExpression;
    String fConstraintErrorMessage;
    TDataSet* fLookupDataSet = nullptr;
    String fKeyFields;
    String fLookupKeyFields;
    String fLookupResultField;
    bool fLookupCache = false;
    TField* fParentField = nullptr;
    std::vector<std::pair<Variant, Variant>> fLookupList;
    // OnValidate reads the value being validated
    const void* fValidateBuffer = nullptr;
    bool fValidating = false;
};

// The fields of a dataset, in index order; the list does not own the fields (their owners do).
class TFields : public TObject {
    QX_CLASS(TFields, TObject)
public:
    explicit TFields(TDataSet* dataSet) : fDataSet(dataSet) {}
    ~TFields() override;
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    Integer Count() const { return static_cast<Integer>(fList.size()); }
    TField* Fields(Integer index) const; // raises SFieldIndexError
    TField* operator[](Integer index) const { return Fields(index); }
    TField* FindField(const String& name) const; // letter case ignored
    TField* FieldByName(const String& name) const;
    TField* FieldByNumber(Integer fieldNo) const;
    Integer IndexOf(const TField* field) const;
    void Add(TField* field);
    void Remove(TField* field);
    // Frees every field of the list.
    void Clear();
    TDataSet* DataSet() const { return fDataSet; }
    auto begin() const { return fList.begin(); }
    auto end() const { return fList.end(); }

private:
    friend class TField;
    friend class TDataSet;
    void CheckFieldName(const String& name) const;
    TDataSet* fDataSet;
    std::vector<TField*> fList;
};

class TStringField : public TField {
    QX_CLASS(TStringField, TField)
    QX_PUBLISHED
public:
    explicit TStringField(TComponent* owner = nullptr);
    Integer DataSize() const override { return Size() + 1; }
    bool FixedChar() const { return fFixedChar; }
    void SetFixedChar(bool value);
    // Trailing blanks of fixed-width values are cut when read.
    bool Transliterate = true;

protected:
    Integer GetDefaultWidth() const override { return Size(); }
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Integer GetAsInteger() const override;
    void SetAsIntegerValue(Integer value) override { SetAsStringValue(IntToStr(value)); }
    Int64 GetAsLargeInt() const override;
    void SetAsLargeIntValue(Int64 value) override { SetAsStringValue(IntToStr(value)); }
    Double GetAsFloat() const override;
    void SetAsFloatValue(Double value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override { SetAsStringValue(VarToStr(value)); }
    virtual bool GetValue(String& value) const;

private:
    bool fFixedChar = false;
};

class TWideStringField : public TStringField {
    QX_CLASS(TWideStringField, TStringField)
public:
    explicit TWideStringField(TComponent* owner = nullptr);
    Integer DataSize() const override { return (Size() + 1) * 2; }

protected:
    bool GetValue(String& value) const override;
    void SetAsStringValue(const String& value) override;
};

class TGuidField : public TStringField {
    QX_CLASS(TGuidField, TStringField)
public:
    explicit TGuidField(TComponent* owner = nullptr);
    TGUID AsGuid() const;
    void SetAsGuid(const TGUID& value);

protected:
    void SetAsStringValue(const String& value) override;
    Integer GetDefaultWidth() const override { return 38; }
};

class TNumericField : public TField {
    QX_CLASS(TNumericField, TField)
    QX_PUBLISHED
public:
    explicit TNumericField(TComponent* owner = nullptr);
    const String& DisplayFormat() const { return fDisplayFormat; }
    void SetDisplayFormat(const String& value);
    const String& EditFormat() const { return fEditFormat; }
    void SetEditFormat(const String& value);

protected:
    const String& TextFormat(bool displayText) const {
        return displayText || fEditFormat.empty() ? fDisplayFormat : fEditFormat;
    }

private:
    String fDisplayFormat;
    String fEditFormat;
};

// Integer kinds: one class for every width; MinValue/MaxValue (both 0 = no limit) check writes.
class TIntegerField : public TNumericField {
    QX_CLASS(TIntegerField, TNumericField)
    QX_PUBLISHED
public:
    explicit TIntegerField(TComponent* owner = nullptr);
    Integer DataSize() const override;
    Int64 MinValue() const { return fMinValue; }
    void SetMinValue(Int64 value) { fMinValue = value; }
    Int64 MaxValue() const { return fMaxValue; }
    void SetMaxValue(Int64 value) { fMaxValue = value; }
    void GetText(String& text, bool displayText) const override;
    // Digits and signs only.
    bool IsValidChar(Char ch) const override;

protected:
    Integer GetDefaultWidth() const override;
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Integer GetAsInteger() const override;
    void SetAsIntegerValue(Integer value) override { SetAsLargeIntValue(value); }
    Int64 GetAsLargeInt() const override;
    void SetAsLargeIntValue(Int64 value) override;
    Double GetAsFloat() const override;
    void SetAsFloatValue(Double value) override;
    Currency GetAsCurrency() const override { return GetAsLargeInt() * 10000; }
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    bool GetValue(Int64& value) const;
    void CheckRange(Int64 value) const;
    // the type's own bounds
    Int64 fTypeMin;
    Int64 fTypeMax;

private:
    Int64 fMinValue = 0;
    Int64 fMaxValue = 0;
};

class TSmallintField : public TIntegerField {
    QX_CLASS(TSmallintField, TIntegerField)
public:
    explicit TSmallintField(TComponent* owner = nullptr);
};
class TWordField : public TIntegerField {
    QX_CLASS(TWordField, TIntegerField)
public:
    explicit TWordField(TComponent* owner = nullptr);
};
class TShortintField : public TIntegerField {
    QX_CLASS(TShortintField, TIntegerField)
public:
    explicit TShortintField(TComponent* owner = nullptr);
};
class TByteField : public TIntegerField {
    QX_CLASS(TByteField, TIntegerField)
public:
    explicit TByteField(TComponent* owner = nullptr);
};
class TLongWordField : public TIntegerField {
    QX_CLASS(TLongWordField, TIntegerField)
public:
    explicit TLongWordField(TComponent* owner = nullptr);
};
class TAutoIncField : public TIntegerField {
    QX_CLASS(TAutoIncField, TIntegerField)
public:
    explicit TAutoIncField(TComponent* owner = nullptr);
};
class TLargeintField : public TIntegerField {
    QX_CLASS(TLargeintField, TIntegerField)
public:
    explicit TLargeintField(TComponent* owner = nullptr);
};

class TFloatField : public TNumericField {
    QX_CLASS(TFloatField, TNumericField)
    QX_PUBLISHED
public:
    explicit TFloatField(TComponent* owner = nullptr);
    Integer DataSize() const override;
    bool Currency() const { return fCurrency; }
    void SetCurrency(bool value);
    // Significant digits of the text without a format (2..15).
    Integer Precision() const { return fPrecision; }
    void SetPrecision(Integer value);
    Double MinValue() const { return fMinValue; }
    void SetMinValue(Double value) { fMinValue = value; }
    Double MaxValue() const { return fMaxValue; }
    void SetMaxValue(Double value) { fMaxValue = value; }
    void GetText(String& text, bool displayText) const override;
    // Digits, signs, the exponent and the decimal separator.
    bool IsValidChar(Char ch) const override;

protected:
    Integer GetDefaultWidth() const override;
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Integer GetAsInteger() const override;
    Int64 GetAsLargeInt() const override;
    void SetAsIntegerValue(Integer value) override { SetAsFloatValue(value); }
    void SetAsLargeIntValue(Int64 value) override { SetAsFloatValue(static_cast<Double>(value)); }
    Double GetAsFloat() const override;
    void SetAsFloatValue(Double value) override;
    ::Currency GetAsCurrency() const override;
    void SetAsCurrencyValue(::Currency value) override {
        SetAsFloatValue(static_cast<Double>(value) / 10000.0);
    }
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    bool GetValue(Double& value) const;

private:
    bool fCurrency = false;
    Integer fPrecision = 15;
    Double fMinValue = 0;
    Double fMaxValue = 0;
};

class TCurrencyField : public TFloatField {
    QX_CLASS(TCurrencyField, TFloatField)
public:
    explicit TCurrencyField(TComponent* owner = nullptr);
};
class TSingleField : public TFloatField {
    QX_CLASS(TSingleField, TFloatField)
public:
    explicit TSingleField(TComponent* owner = nullptr);
};
class TExtendedField : public TFloatField {
    QX_CLASS(TExtendedField, TFloatField)
public:
    explicit TExtendedField(TComponent* owner = nullptr);
};

// BCD fields: Size is the number of decimal places, Precision the number of digits.
class TBCDField : public TNumericField {
    QX_CLASS(TBCDField, TNumericField)
    QX_PUBLISHED
public:
    explicit TBCDField(TComponent* owner = nullptr);
    Integer DataSize() const override { return static_cast<Integer>(sizeof(TBcd)); }
    Integer Precision() const { return fPrecision; }
    void SetPrecision(Integer value) { fPrecision = value; }
    bool Currency() const { return fCurrency; }
    void SetCurrency(bool value) { fCurrency = value; }
    void GetText(String& text, bool displayText) const override;
    // Digits, signs and the decimal separator.
    bool IsValidChar(Char ch) const override;

protected:
    Integer GetDefaultWidth() const override;
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Integer GetAsInteger() const override;
    void SetAsIntegerValue(Integer value) override { SetAsBCDValue(CurrToBcd(Int64(value) * 10000)); }
    Int64 GetAsLargeInt() const override;
    void SetAsLargeIntValue(Int64 value) override { SetAsBCDValue(StrToBcd(IntToStr(value))); }
    Double GetAsFloat() const override;
    void SetAsFloatValue(Double value) override { SetAsBCDValue(DoubleToBcd(value)); }
    ::Currency GetAsCurrency() const override;
    void SetAsCurrencyValue(::Currency value) override { SetAsBCDValue(CurrToBcd(value)); }
    TBcd GetAsBCD() const override;
    void SetAsBCDValue(const TBcd& value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    bool GetValue(TBcd& value) const;

private:
    Integer fPrecision = 0;
    bool fCurrency = false;
};

class TFMTBCDField : public TBCDField {
    QX_CLASS(TFMTBCDField, TBCDField)
public:
    explicit TFMTBCDField(TComponent* owner = nullptr);

protected:
    Variant GetAsVariant() const override;
};

class TBooleanField : public TField {
    QX_CLASS(TBooleanField, TField)
    QX_PUBLISHED
public:
    explicit TBooleanField(TComponent* owner = nullptr);
    Integer DataSize() const override { return 2; }
    // "True;False" by default: the texts of True and of False.
    const String& DisplayValues() const { return fDisplayValues; }
    void SetDisplayValues(const String& value);

protected:
    Integer GetDefaultWidth() const override;
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool value) override;
    Integer GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
    void SetAsIntegerValue(Integer value) override { SetAsBooleanValue(value != 0); }
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override { SetAsBooleanValue(value.AsBoolean()); }

private:
    String fDisplayValues;
    String fTextValues[2]; // False, True
};

class TDateTimeField : public TField {
    QX_CLASS(TDateTimeField, TField)
    QX_PUBLISHED
public:
    explicit TDateTimeField(TComponent* owner = nullptr);
    Integer DataSize() const override { return 8; }
    const String& DisplayFormat() const { return fDisplayFormat; }
    void SetDisplayFormat(const String& value);
    void GetText(String& text, bool displayText) const override;

protected:
    Integer GetDefaultWidth() const override { return 18; }
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Double GetAsFloat() const override { return GetAsDateTime(); }
    void SetAsFloatValue(Double value) override { SetAsDateTimeValue(value); }
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override { SetAsDateTimeValue(value.AsDateTime()); }
    // Native bytes and a TDateTime (nativeFormat False).
    void CopyData(const void* source, void* dest, bool toNative) const override;
    bool GetValue(TDateTime& value) const;

private:
    String fDisplayFormat;
};

class TDateField : public TDateTimeField {
    QX_CLASS(TDateField, TDateTimeField)
public:
    explicit TDateField(TComponent* owner = nullptr);
    Integer DataSize() const override { return 4; }

protected:
    Integer GetDefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
    QX_CLASS(TTimeField, TDateTimeField)
public:
    explicit TTimeField(TComponent* owner = nullptr);
    Integer DataSize() const override { return 4; }

protected:
    Integer GetDefaultWidth() const override { return 10; }
};

class TBinaryField : public TField {
    QX_CLASS(TBinaryField, TField)
public:
    explicit TBinaryField(TComponent* owner = nullptr);

protected:
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
};

class TBytesField : public TBinaryField {
    QX_CLASS(TBytesField, TBinaryField)
    QX_PUBLISHED
public:
    explicit TBytesField(TComponent* owner = nullptr);
    Integer DataSize() const override { return Size(); }

protected:
    TBytes GetAsBytes() const override;
    void SetAsBytesValue(const TBytes& value) override;
};

class TVarBytesField : public TBytesField {
    QX_CLASS(TVarBytesField, TBytesField)
public:
    explicit TVarBytesField(TComponent* owner = nullptr);
    Integer DataSize() const override { return Size() + 2; }

protected:
    TBytes GetAsBytes() const override;
    void SetAsBytesValue(const TBytes& value) override;
};

class TVariantField : public TField {
    QX_CLASS(TVariantField, TField)
public:
    explicit TVariantField(TComponent* owner = nullptr);
    Integer DataSize() const override { return static_cast<Integer>(sizeof(Variant)); }

protected:
    String GetAsString() const override { return VarToStr(GetAsVariant()); }
    void SetAsStringValue(const String& value) override { SetVarValue(Variant(value)); }
    Integer GetAsInteger() const override { return GetAsVariant().AsInteger(); }
    void SetAsIntegerValue(Integer value) override { SetVarValue(Variant(value)); }
    Int64 GetAsLargeInt() const override { return GetAsVariant().AsInt64(); }
    void SetAsLargeIntValue(Int64 value) override { SetVarValue(Variant(static_cast<long long>(value))); }
    Double GetAsFloat() const override { return GetAsVariant().AsDouble(); }
    void SetAsFloatValue(Double value) override { SetVarValue(Variant(value)); }
    bool GetAsBoolean() const override { return GetAsVariant().AsBoolean(); }
    void SetAsBooleanValue(bool value) override { SetVarValue(Variant(value)); }
    TDateTime GetAsDateTime() const override { return GetAsVariant().AsDateTime(); }
    void SetAsDateTimeValue(TDateTime value) override { SetVarValue(VarFromDateTime(value)); }
    Variant GetAsVariant() const override;
    void SetAsVariantValue(const Variant& value) override { SetVarValue(value); }
    void SetVarValue(const Variant& value) override;
    void CopyData(const void* source, void* dest, bool toNative) const override;
};

// A field whose value is a dataset of its own (a nested table of an object view). The dataset that made the
// field makes and frees the nested one; the field only points at it and forgets it when it goes.
class TDataSetField : public TField {
    QX_CLASS(TDataSetField, TField)
public:
    explicit TDataSetField(TComponent* owner = nullptr);
    ~TDataSetField() override;
    TDataSet* NestedDataSet() const { return fNestedDataSet; }
    void SetNestedDataSet(TDataSet* value);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // Shown as the kind of value it holds.
    String GetAsString() const override { return u"(DataSet)"; }

private:
    TDataSet* fNestedDataSet = nullptr;
};

class TBlobField : public TField {
    QX_CLASS(TBlobField, TField)
    QX_PUBLISHED
public:
    explicit TBlobField(TComponent* owner = nullptr);
    Integer BlobSize() const;
    bool Modified() const { return fModified; }
    void SetModified(bool value) { fModified = value; }
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType value);
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream) const;
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName) const;
    void Clear() override;

protected:
    bool GetIsNull() const override;
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    TBytes GetAsBytes() const override;
    void SetAsBytesValue(const TBytes& value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    Integer GetDefaultWidth() const override { return 10; }

private:
    bool fModified = false;
};

// 8-bit text of the ANSI code page.
class TMemoField : public TBlobField {
    QX_CLASS(TMemoField, TBlobField)
public:
    explicit TMemoField(TComponent* owner = nullptr);

protected:
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Variant GetAsVariant() const override { return IsNull() ? Null() : Variant(GetAsString()); }
};

// UTF-16 text.
class TWideMemoField : public TBlobField {
    QX_CLASS(TWideMemoField, TBlobField)
public:
    explicit TWideMemoField(TComponent* owner = nullptr);

protected:
    String GetAsString() const override;
    void SetAsStringValue(const String& value) override;
    Variant GetAsVariant() const override { return IsNull() ? Null() : Variant(GetAsString()); }
};

class TGraphicField : public TBlobField {
    QX_CLASS(TGraphicField, TBlobField)
public:
    explicit TGraphicField(TComponent* owner = nullptr);
};

// The field class of a field type; nullptr for types without one.
using TFieldFactory = TField* (*)(TComponent* owner);
TFieldFactory DefaultFieldClass(TFieldType type);

// ---- the dataset ------------------------------------------------------------------------------------------

class TDataSet : public TComponent {
    QX_CLASS(TDataSet, TComponent)
    QX_PUBLISHED
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // opening and closing
    bool Active() const { return fState != dsInactive && fState != dsOpening; }
    // While the dataset is read from a component stream the value waits for Loaded.
    virtual void SetActive(bool value);
    void Loaded() override;
    // Component streams: the fields that Root owns are written as the dataset's children.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return fState; }
    bool Modified() const { return fModified; }
    bool DefaultFields() const { return fDefaultFields; }
    bool CanModify() const { return GetCanModify(); }
    void CheckActive() const;
    void CheckInactive() const;
    void CheckBrowseMode();
    // Field definitions from the dataset when they are not up to date.
    void UpdateFieldDefs();

    // navigation
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves by Distance records; answers how many it moved (negative backwards).
    Integer MoveBy(Integer distance);
    bool Eof() const { return fEOF; }
    bool Bof() const { return fBOF; }
    bool IsEmpty() const { return fActiveRecord >= fRecordCount; }
    Integer RecNo() const { return GetRecNo(); }
    // Moves to the record of that number (1-based); the base has no numbers and does nothing.
    virtual void SetRecNo(Integer value) { (void)value; }
    Integer RecordCount() const { return GetRecordCount(); }
    virtual bool IsSequenced() const { return true; }
    // A forward-only dataset (its records cannot be walked back): none of the base's kinds is.
    virtual bool IsUnidirectional() const { return false; }
    void Refresh();
    virtual void Resync(TResyncMode mode);
    void UpdateCursorPos();
    void CursorPosChanged() { fCurrentRecord = -1; }

    // editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(std::initializer_list<Variant> values);
    void InsertRecord(std::initializer_list<Variant> values);
    void SetFields(std::initializer_list<Variant> values);
    void ClearFields();
    // Asks the data links to write their controls' pending values into the record.
    void UpdateRecord();

    // bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark) const;
    virtual Integer CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const;
    void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    bool BookmarkAvailable() const;
    Integer BookmarkSize() const { return fBookmarkSize; }

    // searching: key fields separated by ";", one value or a variant array of values. The base walks the
    // records with controls disabled and without scroll events, and comes back by bookmark; only a found
    // record that is not the current one scrolls (BeforeScroll, AfterScroll).
    virtual bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields);

    // fields
    TFields* Fields() const { return fFields.get(); }
    TFields* FieldList() const { return fFields.get(); }
    Integer FieldCount() const { return fFields->Count(); }
    TFieldDefs* FieldDefs() const { return fFieldDefs.get(); }
    // The definitions and their child definitions, in order.
    std::vector<TFieldDef*> FieldDefList() const;
    TField* FieldByName(const String& name) const;
    TField* FindField(const String& name) const { return fFields->FindField(name); }
    TField* FieldByNumber(Integer fieldNo) const { return fFields->FieldByNumber(fieldNo); }
    // The fields named in a list separated by ";" (raises for a name that is no field).
    std::vector<TField*> GetFieldList(const String& fieldNames) const;
    Variant FieldValues(const String& fieldNames) const;
    void SetFieldValues(const String& fieldNames, const Variant& value);
    void GetFieldNames(std::vector<String>& list) const;
    Integer CalcFieldsSize() const { return fCalcFieldsSize; }
    Integer BlobFieldCount() const { return fBlobFieldCount; }
    bool InternalCalcFields() const { return fInternalCalcFields; }
    bool AutoCalcFields() const { return fAutoCalcFields; }
    void SetAutoCalcFields(bool value) { fAutoCalcFields = value; }
    bool ObjectView() const { return fObjectView; }
    void SetObjectView(bool value);
    Integer RecordSize() const { return GetRecordSize(); }
    virtual bool GetCurrentRecord(TRecordBuffer buffer);
    bool IsLinkedTo(TDataSource* dataSource) const;
    TDataSource* DataSource() const { return GetDataSource(); }

    // filter
    bool Filtered() const { return fFiltered; }
    virtual void SetFiltered(bool value);
    const TFilterRecordEvent& OnFilterRecord() const { return fOnFilterRecord; }
    virtual void SetOnFilterRecord(const TFilterRecordEvent& value);

    // data-aware controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return fDisableCount != 0; }

    // the window of record buffers
    Integer BufferCount() const { return fBufferCount; }
    Integer ActiveRecord() const { return fActiveRecord; }
    Integer CurrentRecord() const { return fCurrentRecord; }
    // Records in the window (at most BufferCount).
    Integer BufferedRecordCount() const { return fRecordCount; }
    TRecordBuffer Buffers(Integer index) const;
    TRecordBuffer ActiveBuffer() const;
    TRecordBuffer CalcBuffer() const { return fCalcBuffer; }
    // The buffer after the last record of the window.
    TRecordBuffer TempBuffer() const;
    Integer BlockReadSize() const { return fBlockReadSize; }
    void SetBlockReadSize(Integer value);

    // field values in native format (see the top of this file); False when the value is null. A descendant
    // overriding one overload adds "using TDataSet::GetFieldData;" (and SetFieldData) to keep the others.
    virtual bool GetFieldData(TField* field, void* buffer);
    virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
    virtual void SetFieldData(TField* field, const void* buffer);
    virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
    virtual TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);
    virtual void CloseBlob(TField* field) { (void)field; }
    Variant GetStateFieldValue(TDataSetState state, const TField* field);
    void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);
    // Whether Field is part of the current order of the records.
    virtual bool GetIsIndexField(const TField* field) const {
        (void)field;
        return false;
    }

    // Sends an event to the data sources (and through them to the links); field changes also mark the
    // record modified and recalculate the calculated fields.
    virtual void DataEvent(TDataEvent event, NativeInt info);

    // events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
        AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll,
        AfterScroll, BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

protected:
    // record buffers (opaque to the base: it only hands them back to these operations)
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    // Frees the buffer and sets the reference to null.
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    // Fills Buffer with the record at the cursor (gmCurrent), after it (gmNext) or before it (gmPrior) and
    // leaves the cursor there; sets the bookmark data and bfCurrent and runs GetCalcFields(Buffer).
    // grBOF / grEOF when there is none; grError when the current record cannot be read (doCheck: the base
    // reports its own error, a descendant may raise one).
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) = 0;
    virtual Word GetRecordSize() const { return 0; }
    virtual void InitRecord(TRecordBuffer buffer);
    virtual void InternalInitRecord(TRecordBuffer buffer) { (void)buffer; }
    virtual void ClearCalcFields(TRecordBuffer buffer) { (void)buffer; }
    virtual void CalculateFields(TRecordBuffer buffer);
    void GetCalcFields(TRecordBuffer buffer);
    virtual void DoOnCalcFields();

    // bookmarks in record buffers
    virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) const {
        (void)buffer;
        (void)data;
    }
    virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
        (void)buffer;
        (void)data;
    }
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const {
        (void)buffer;
        return bfCurrent;
    }
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
        (void)buffer;
        (void)value;
    }
    void SetBookmarkSize(Integer value) { fBookmarkSize = value; }

    // The cursor. InternalOpen builds the field definitions and the fields (CreateFields when
    // DefaultFields, then BindFields(true)), sets the bookmark size and ends before the first record
    // (InternalFirst); the base then fills the window. InternalClose unbinds (and with DefaultFields
    // destroys) the fields. InternalSetToRecord puts the cursor on the record of a buffer (its bookmark);
    // for a buffer of an inserted record, on the record it was inserted before. InternalPost stores the
    // active buffer (dsEdit: over the cursor's record; dsInsert: before the cursor's record, or at the end
    // for a buffer flagged bfEOF) and leaves the cursor on the stored record; call the base first for the
    // required fields. InternalDelete removes the cursor's record and leaves the cursor on the next one (the
    // last when it was the last). InternalAddRecord stores Buffer as a new record (at the end, or before
    // the cursor's record) and leaves the cursor on it. InternalGotoBookmark raises for a bookmark whose
    // record is gone.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalGotoBookmark(const TBookmark& bookmark) { (void)bookmark; }
    virtual void InternalSetToRecord(TRecordBuffer buffer) { (void)buffer; }
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) {
        (void)buffer;
        (void)append;
    }
    virtual void InternalPost();
    virtual void InternalDelete() {}
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    // Exceptions that must not stop the caller (filters, blob notifications) go to the application's handler.
    virtual void InternalHandleException();
    virtual bool GetCanModify() const { return true; }
    virtual Integer GetRecordCount() const { return -1; }
    virtual Integer GetRecNo() const { return -1; }
    virtual TDataSource* GetDataSource() const { return nullptr; }

    // opening
    // Concrete datasets call this first in their destructors: the base destructor cannot reach their
    // InternalClose and FreeRecordBuffer any more. Closing while destroying fires no events.
    void CloseOnDestroy();
    virtual void OpenCursor(bool infoQuery);
    virtual void CloseCursor();
    void OpenCursorComplete();
    virtual void DoInternalOpen();
    void InitFieldDefs();
    void InitFieldDefsFromFields();
    virtual void CreateFields();
    virtual void DestroyFields();
    virtual void BindFields(bool binding);
    void SetDefaultFields(bool value) { fDefaultFields = value; }

    // the window
    void SetBufListSize(Integer value);
    virtual void SetBufferCount(Integer value);
    void UpdateBufferCount();
    void ClearBuffers();
    void ActivateBuffers();
    // A record into the buffer after the window's records, from the cursor moved by AMode.
    bool ReadRecord(TGetMode AMode);
    bool GetNextRecord();
    bool GetPriorRecord();
    Integer GetNextRecords();
    Integer GetPriorRecords();
    void MoveBuffer(Integer curIndex, Integer newIndex);
    void SetCurrentRecord(Integer index);
    void SetActiveRecordIndex(Integer index) { fActiveRecord = index; }
    void SetRecordCountInWindow(Integer count) { fRecordCount = count; }
    void SetBOF(bool value) { fBOF = value; }
    void SetEOF(bool value) { fEOF = value; }

    // states
    void SetState(TDataSetState value);
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetModified(bool value) { fModified = value; }
    void CheckCanModify() const;
    void CheckRequiredFields();
    virtual void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent);
    void BeginInsertAppend();
    void EndInsertAppend();

    // event dispatchers
    virtual void DoBeforeOpen() { BeforeOpen(this); }
    virtual void DoAfterOpen() { AfterOpen(this); }
    virtual void DoBeforeClose() { BeforeClose(this); }
    virtual void DoAfterClose() { AfterClose(this); }
    virtual void DoBeforeInsert() { BeforeInsert(this); }
    virtual void DoAfterInsert() { AfterInsert(this); }
    virtual void DoBeforeEdit() { BeforeEdit(this); }
    virtual void DoAfterEdit() { AfterEdit(this); }
    virtual void DoBeforePost() { BeforePost(this); }
    virtual void DoAfterPost() { AfterPost(this); }
    virtual void DoBeforeCancel() { BeforeCancel(this); }
    virtual void DoAfterCancel() { AfterCancel(this); }
    virtual void DoBeforeDelete() { BeforeDelete(this); }
    virtual void DoAfterDelete() { AfterDelete(this); }
    virtual void DoBeforeScroll() { BeforeScroll(this); }
    virtual void DoAfterScroll() { AfterScroll(this); }
    virtual void DoBeforeRefresh() { BeforeRefresh(this); }
    virtual void DoAfterRefresh() { AfterRefresh(this); }
    virtual void DoOnNewRecord() { OnNewRecord(this); }

    // Whether the record at the dataset's current position matches key values (Locate's test).
    bool MatchesKeys(const std::vector<TField*>& fields, const Variant& keyValues,
                     TLocateOptions options) const;
    bool fFiltered = false;
    TFilterRecordEvent fOnFilterRecord;

private:
    friend class TField;
    friend class TFields;
    friend class TDataSource;
    friend class TDataLink;
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void AddField(TField* field);
    void RemoveField(TField* field);
    void UpdateCalcFieldsOnChange(TField* field);
    void FreeFieldBuffers();
    void AddRecordWithValues(std::initializer_list<Variant> values, bool append);
    void NotifyDataSources(TDataEvent event, NativeInt info);
    void ScrollFirst(bool events);
    void ScrollLast(bool events);
    Integer ScrollBy(Integer distance, bool events);
    // Walks the records without events; answers the bookmark of the first matching record.
    void ReturnTo(const TBookmark& start);
    void AbandonOpen();
    bool FindMatching(const std::vector<TField*>& fields, const Variant& keyValues, TLocateOptions options,
                      TBookmark& found);

    TDataSetState fState = dsInactive;
    std::unique_ptr<TFields> fFields;
    std::unique_ptr<TFieldDefs> fFieldDefs;
    std::vector<TDataSource*> fDataSources;
    std::vector<TRecordBuffer> fBuffers;
    Integer fBufferCount = 0;
    Integer fRecordCount = 0;
    Integer fActiveRecord = 0;
    Integer fCurrentRecord = -1;
    Integer fBookmarkSize = 0;
    Integer fCalcFieldsSize = 0;
    Integer fBlobFieldCount = 0;
    Integer fDisableCount = 0;
    Integer fBlockReadSize = 0;
    TDataSetState fDisableState = dsInactive;
    TDataEvent fEnableEvent = deDataSetChange;
    TRecordBuffer fCalcBuffer = nullptr;
    bool fBOF = true;
    bool fEOF = true;
    bool fModified = false;
    bool fDefaultFields = false;
    bool fInternalOpenComplete = false;
    bool fInternalCalcFields = false;
    bool fAutoCalcFields = true;
    bool fObjectView = false;
    bool fStreamedActive = false;
};

// The application's handler of exceptions that a dataset reports instead of raising (a filter handler's
// error, the notification after a blob write). Without one they are dropped, as the platform's
// application drops EAbort and shows the rest; the visual library installs its handler here.
using TDBExceptionHandler = void (*)(TObject* sender, const Exception& e);
// Makes the field classes and TDataSource known to component streams by name.
void RegisterDBClasses();
void SetDBExceptionHandler(TDBExceptionHandler handler);
TDBExceptionHandler GetDBExceptionHandler();

// ---- data sources and data links --------------------------------------------------------------------------

class TDataSource : public TComponent {
    QX_CLASS(TDataSource, TComponent)
    QX_PUBLISHED
public:
    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return fDataSet; }
    // Raises SCircularDataLink when the dataset is linked (through master sources) to this source.
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value);
    bool AutoEdit() const { return fAutoEdit; }
    void SetAutoEdit(bool value) { fAutoEdit = value; }
    TDataSetState State() const { return fState; }
    // Puts the dataset into edit state when AutoEdit allows and it is browsing.
    void Edit();
    bool IsLinkedTo(TDataSet* dataSet) const;
    Integer DataLinkCount() const { return static_cast<Integer>(fDataLinks.size()); }
    // Raises EListError for an index of no link.
    TDataLink* DataLinks(Integer index) const;

    TDataChangeEvent OnDataChange; // (Sender, Field): Field null for a whole-record change
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    void DataEvent(TDataEvent event, NativeInt info);
    void NotifyDataLinks(TDataEvent event, NativeInt info);
    void UpdateState();
    void SetState(TDataSetState value);

    TDataSet* fDataSet = nullptr;
    std::vector<TDataLink*> fDataLinks;
    bool fEnabled = true;
    bool fAutoEdit = true;
    TDataSetState fState = dsInactive;
};

// One view of a dataset through a data source: a window of BufferCount records starting at FirstRecord of
// the dataset's buffers, with the notifications a control needs.
class TDataLink : public TPersistent {
    QX_CLASS(TDataLink, TPersistent)
public:
    TDataLink();
    ~TDataLink() override;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return fDataSource; }
    void SetDataSource(TDataSource* value);
    bool DataSourceFixed() const { return fDataSourceFixed; }
    void SetDataSourceFixed(bool value) { fDataSourceFixed = value; }
    TDataSet* DataSet() const;
    bool Active() const { return fActive; }
    bool Editing() const { return fEditing; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool value);
    bool VisualControl() const { return fVisualControl; }
    void SetVisualControl(bool value) { fVisualControl = value; }
    // The link's row of the dataset's active record; writing it moves the dataset's active buffer to that
    // row of the link's window (grids read other rows so and put it back).
    Integer ActiveRecord() const;
    void SetActiveRecord(Integer value);
    Integer BufferCount() const { return GetBufferCount(); }
    // Rows of the link's window (at least 1); the dataset keeps as many buffers as its largest link.
    virtual void SetBufferCount(Integer value);
    Integer RecordCount() const;
    Integer FirstRecord() const { return fFirstRecord; }
    bool Eof() const;
    bool Bof() const;
    // Puts the dataset into edit state (through the data source's AutoEdit); answers Editing.
    bool Edit();
    Integer MoveBy(Integer distance);
    void UpdateRecord();
    // The link's turn at an action of its control: the action runs on the link's data source when it
    // handles that as its target (dataset actions do).
    virtual bool ExecuteAction(TBasicAction* action) { return ActionOnTarget(action, DataSource(), true); }
    virtual bool UpdateAction(TBasicAction* action) { return ActionOnTarget(action, DataSource(), false); }

protected:
    // The dataset this link makes the detail of its source's dataset (a master link); nil for others.
    // A source whose master chain leads back to it is refused.
    virtual TDataSet* DetailOfLink() const { return nullptr; }
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataEvent(TDataEvent event, NativeInt info);
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(Integer distance) {
        (void)distance;
        DataSetChanged();
    }
    virtual void EditingChanged() {}
    // Field is a pointer to the field to focus; a control that takes the focus sets it to null.
    virtual void FocusControl(TField** field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    // Fields came or went while the dataset is open, maybe from a field's destructor: a link that keeps
    // a field must let it go here, without raising. The grids follow their fields' free notifications.
    virtual void FieldListChanged() {}
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}
    virtual Integer GetActiveRecord() const;
    virtual void SetActiveRecordValue(Integer value);
    virtual Integer GetBufferCount() const { return fBufferCount; }
    virtual Integer GetRecordCount() const;

private:
    friend class TDataSource;
    friend class TDataSet;
    void SetActive(bool value);
    void SetEditing(bool value);
    void UpdateState();
    void UpdateRange();

    TDataSource* fDataSource = nullptr;
    Integer fFirstRecord = 0;
    Integer fBufferCount = 1;
    bool fActive = false;
    bool fEditing = false;
    bool fReadOnly = false;
    bool fUpdating = false;
    bool fVisualControl = false;
    bool fDataSourceFixed = false;
};
