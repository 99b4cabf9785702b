// The typed parameter tree: TQxParameter is one node (name, kind, data type with one value, members),
// TQxParameters the list whose value is its members. The value classes derive from TQxParameters.
#pragma once

#include "persist/uDataTypes.h"
#include "persist/uHierarchicalPersistent.h"
#include "platform/rtl/Hash.h"
#include "system/uHelperTObject.h"
#include "system/uInterfacedObjects.h"

class TQxParameter;
class TQxParameters;
class TQRLStringList;
class TStrings;

// A set of TQxDataType, one bit per ordinal.
using TQxDataTypes = uint32_t;
constexpr TQxDataTypes QxDataTypeBit(TQxDataType AType) { return TQxDataTypes(1) << static_cast<unsigned>(AType); }

// A class reference to TQxParameter or a descendant.
using TQxParameterClass = TQxPersistentClass;

enum TQxParamKind : uint8_t { pkUnknown, pkInput, pkOutput, pkInputOutput, pkResult };
enum TQxCompareKind : uint8_t { ckBasic, ckAnsi, ckNormalized, ckStructure };

class TQxParameter : public TQxHierarchicalPersistent {
    QX_PERSISTENT_CLASS(TQxParameter, TQxHierarchicalPersistent)
public:
    TQxParameter() = default; // Create

    // The virtual constructor CreateParam: Create, then the name and kind pkUnknown.
    static TQxParameter* CreateParam(TQxParameterClass AClass, const String& AName);
    // A new parameter of the class for ADataType; QxError 1300 for the types without a class.
    static TQxParameter* CreateFromDataType(TQxDataType ADataType, const String& AName);
    // The class that CreateFromDataType makes for a data type; filled by the parameter unit's initialisation.
    static void RegisterDataTypeClass(TQxDataType ADataType, TQxParameterClass AClass);
    static TQxParameterClass DataTypeClass(TQxDataType ADataType);

    // Value, members, kind and name; QxError 1301 from an object that is no parameter.
    void Assign(TQxPersistent* Source) override;
    // Name, kind, members, then the value.
    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;

    // ---- value slots: the base supports none of them (QxError 9)
    virtual Integer GetDataSize() { return 0; }
    virtual TQxDataType GetDataType() { return dtUnknown; }
    virtual bool GetAsBoolean();
    virtual Currency GetAsCurrency();
    virtual TDateTime GetAsDateTime();
    virtual Double GetAsFloat();
    virtual TGUID GetAsGuid();
    virtual Integer GetAsInteger();
    virtual Int64 GetAsInt64();
    virtual String GetAsString();
    virtual Variant GetAsVariant();
    virtual String GetAsHex();
    virtual TObject* GetAsObject();
    virtual IPtr<IInterface> GetAsInterface();
    virtual void SetAsBoolean(bool AValue);
    virtual void SetAsCurrency(Currency AValue);
    virtual void SetAsDateTime(TDateTime AValue);
    virtual void SetAsFloat(Double AValue);
    virtual void SetAsGuid(const TGUID& AValue);
    virtual void SetAsInteger(Integer AValue);
    virtual void SetAsInt64(Int64 AValue);
    virtual void SetAsString(const String& AValue);
    virtual void SetAsVariant(const Variant& AValue);
    virtual void SetAsHex(const String& AValue);
    virtual void SetAsObject(TObject* AValue);
    virtual void SetAsInterface(const IPtr<IInterface>& AValue);
    virtual String GetAsNormalizedString();
    virtual void SetAsNormalizedString(const String& AValue);

protected:
    // ---- list operations (public in TQxParameters)
    virtual TQxParameter* New(TQxParameterClass AClass, const String& AName);
    virtual TQxParameter* GetOrCreateParam(TQxDataType ADataType, const String& AName);
    virtual TQxParameter* NewFromDataType(TQxDataType ADataType, const String& AName);
    virtual TQxParameter* ParamByName(const String& AName);
    virtual TQxParameter* ParamByNameCap(const String& AName);
    virtual Integer IndexOf(const TQxParameter* AParameter);
    virtual Integer IndexOfName(const String& AParamName);
    virtual bool ParamAsBoolean(const String& AParamName, bool ADefault);
    // The currency value (or the default) divided by 10000.
    virtual Double ParamAsCurrency(const String& AParamName, Currency ADefault);
    virtual TDateTime ParamAsDateTime(const String& AParamName, TDateTime ADefault);
    virtual Double ParamAsFloat(const String& AParamName, Double ADefault);
    virtual TGUID ParamAsGUID(const String& AParamName, const TGUID& ADefault);
    virtual Integer ParamAsInteger(const String& AParamName, Integer ADefault);
    virtual Int64 ParamAsInt64(const String& AParamName, Integer ADefault);
    virtual String ParamAsString(const String& AParamName, const String& ADefault);
    virtual Variant ParamAsVariant(const String& AParamName, const Variant& ADefault);
    virtual TObject* ParamAsObject(const String& AParamName, TObject* ADefault);
    virtual IPtr<IInterface> ParamAsInterface(const String& AParamName, const IPtr<IInterface>& ADefault);
    virtual bool ParamExist(const String& AName);

public:
    virtual TBytes GetAsBytes();
    virtual void SetAsBytes(const TBytes& AValue);
    virtual bool IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind);
    virtual void ReadDataOnly(TQxReader* Reader);
    virtual void WriteDataOnly(TQxWriter* Writer);
    // Copies at most ASize bytes of the value to AData / takes the value from ASize bytes.
    virtual void GetData(void* AData, Integer ASize);
    virtual void SetData(const void* AData, Integer ASize);
    // Name (UTF-16 bytes) and kind; lists add their members, value classes their value.
    virtual void UpdateHash(THashBobJenkins& Hash);

    // ---- properties
    bool AsBoolean() { return GetAsBoolean(); }
    Currency AsCurrency() { return GetAsCurrency(); }
    TDateTime AsDateTime() { return GetAsDateTime(); }
    Double AsFloat() { return GetAsFloat(); }
    TGUID AsGuid() { return GetAsGuid(); }
    Integer AsInteger() { return GetAsInteger(); }
    Int64 AsInt64() { return GetAsInt64(); }
    String AsString() { return GetAsString(); }
    Variant AsVariant() { return GetAsVariant(); }
    String AsNormalizedString() { return GetAsNormalizedString(); }
    String AsHex() { return GetAsHex(); }
    TObject* AsObject() { return GetAsObject(); }
    IPtr<IInterface> AsInterface() { return GetAsInterface(); }
    TBytes AsBytes() { return GetAsBytes(); }
    Integer DataSize() { return GetDataSize(); }
    TQxDataType DataType() { return GetDataType(); }

    TQxParamKind Kind() const { return FKind; }
    void SetKind(TQxParamKind AValue) { FKind = AValue; }
    const String& Name() const { return FName; }
    void SetName(const String& AValue) { FName = AValue; }
    // A name of the form name=caption is split at the first "=".
    String Caption() const;
    void SetCaption(const String& AValue);
    String ParamNameCap() const;
    void SetParamNameCap(const String& AValue);

    // Members as "name=value;", sub-lists as "name=(...)"; "nil" for a nil parameter.
    String Text();
    static String Text(TQxParameter* AParam);
    String TotalText();
    TQxParameters* AsList();

    // ---- operations
    TQxParameter* Clone();
    Integer Add(TQxParameter* AParam);
    bool IsSame(TQxParameter* AParam, TQxCompareKind ACompareKind);
    String GetAsSQLString();
    void LoadFromFile(const String& AName);
    void SaveToFile(const String& AName);

    // The member at Index, which is always a parameter.
    TQxParameter* Member(Integer Index) const { return static_cast<TQxParameter*>(MemberAt(Index)); }

protected:
    [[noreturn]] static void NotSupported();
    // A full 64-bit value that Assign carries over instead of the raw bytes (the integer class).
    virtual bool GetFullInt64(Int64& AValue);
    // Takes such a value; other classes cannot (invalid type-cast error).
    virtual void SetFullInt64(Int64 AValue);

    String FName;
    TQxParamKind FKind = pkUnknown;
};

class TQxParametersEnumerator : public TObject {
    QX_CLASS(TQxParametersEnumerator, TObject)
public:
    explicit TQxParametersEnumerator(TQxParameters* AList) : fList(AList) {}
    // Reads the list's count at every step, so members freed meanwhile shorten what is left.
    bool MoveNext();
    TQxParameter* Current() const;

    // The object conversions for scripts, as TObjectHelper gives them for this object.
    NativeInt ToScriptingInstance() const { return TObjectHelper::ToScriptingInstance(this); }
    NativeInt QxToNativeInt() const { return TObjectHelper::QxToNativeInt(this); }
    void* ToPointer() { return TObjectHelper::ToPointer(this); }
    Variant ToARCScriptingInstance() { return TObjectHelper::ToARCScriptingInstance(this); }
    Variant ToARCScriptingInstance(const TARCFreeProc& AARCFreeProc) {
        return TObjectHelper::ToARCScriptingInstance(this, AARCFreeProc);
    }

private:
    Integer fIndex = -1;
    TQxParameters* fList;
};

class TQxParameters : public TQxParameter {
    QX_PERSISTENT_CLASS(TQxParameters, TQxParameter)
    friend class TQxParamsStream;

public:
    class IQxFastFind : public IInterface {
    public:
        QX_INTERFACE_ID("{A5257650-05E8-4DD0-AFF1-DADB1F0C47B4}")
        virtual bool TryFind(const String& AName, TQxParameter*& AParams) = 0;
    };

    // A dictionary of the members by name, case ignored; a name given twice raises the dictionary's error.
    class TQxFastFind : public TQRLInterfacedObject, public IQxFastFind {
        QX_CLASS(TQxFastFind, TQRLInterfacedObject)
        QX_INTERFACES(TQRLInterfacedObject, IQxFastFind)
    public:
        explicit TQxFastFind(TQxParameters* AParams);
        bool TryFind(const String& AName, TQxParameter*& AParams) override;

    private:
        IPtr<IQxDictionary<String, TQxParameter*>> fSortedParams;
    };

    TQxParameters() = default;

    TQxDataType GetDataType() override { return dtList; }
    void UpdateHash(THashBobJenkins& Hash) override;

    using TQxParameter::New;
    using TQxParameter::GetOrCreateParam;
    using TQxParameter::NewFromDataType;
    using TQxParameter::ParamByName;
    using TQxParameter::ParamByNameCap;
    using TQxParameter::IndexOf;
    using TQxParameter::IndexOfName;
    using TQxParameter::ParamAsBoolean;
    using TQxParameter::ParamAsCurrency;
    using TQxParameter::ParamAsDateTime;
    using TQxParameter::ParamAsFloat;
    using TQxParameter::ParamAsGUID;
    using TQxParameter::ParamAsInteger;
    using TQxParameter::ParamAsInt64;
    using TQxParameter::ParamAsString;
    using TQxParameter::ParamAsVariant;
    using TQxParameter::ParamAsObject;
    using TQxParameter::ParamAsInterface;
    using TQxParameter::ParamExist;

    // Params[Index]: nil without members, else the member (with the list's range check).
    TQxParameter* GetParam(Integer Index) const;
    TQxParameter* Params(Integer Index) const { return GetParam(Index); }
    TQxParameters* Clone();
    // Owned by the caller.
    std::unique_ptr<TQxParametersEnumerator> GetEnumerator() { return std::make_unique<TQxParametersEnumerator>(this); }
    // Members of AValues assigned to the members of the same name and data type here.
    void ChangeValues(TQxParameters* AValues);
    bool DeleteByName(const String& AName);
    // Depth first, names compared exactly; AOrder counts the finds to skip at each level.
    TQxParameter* FindParamRecursive(const String& AName, Integer AOrder);
    IPtr<IQxFastFind> FastFind();
    String ShowValues();
    bool IsSameParams(TQxParameter* AParam);
    bool HasSameStructure(TQxParameters* AParams, bool AByName);
    void ValuesToList(TQRLStringList* AList);

    // The rows form and the super stream; defined with the stream format in uParamsStream.cpp.
    void SaveRowsToStream(TStream* AStream);
    void LoadRowsFromStream(TStream* AStream);
    void SaveToSuperStream(TStream* AStream);
    void LoadFromSuperStream(TStream* AStream);
};

// Adds a string parameter for every line "name=value" (name not empty) of AStrings.
void StringsToParams(TStrings* AStrings, TQxParameters* AParams);

// Registers the parameter classes (identifiers and data-type classes); repeated calls do nothing.
void InitializeuParams();
