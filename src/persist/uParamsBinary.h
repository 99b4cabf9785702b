// The value classes of binary, object and interface parameters.
#pragma once

#include "persist/uParams.h"

class TQxRawParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxRawParameter, TQxParameters)
public:
    ~TQxRawParameter() override { fValue.clear(); }

    void ClearData() override { fValue.clear(); }
    Integer GetDataSize() override { return static_cast<Integer>(fValue.size()); }

    TBytes GetAsBytes() override { return fValue; }
    String GetAsHex() override;
    String GetAsNormalizedString() override { return GetAsHex(); }
    // The bytes in the shared ANSI encoding (code page 1250), one character per byte.
    String GetAsString() override;
    // A byte array with bounds 0 to DataSize - 1.
    Variant GetAsVariant() override;
    void SetAsBytes(const TBytes& Value) override { fValue = Value; }
    void SetAsHex(const String& Value) override;
    void SetAsNormalizedString(const String& Value) override { SetAsHex(Value); }
    void SetAsString(const String& Value) override;
    // An array gives its bytes (elements of another type must be byte values); anything else no bytes.
    void SetAsVariant(const Variant& Value) override;

    virtual void SetDataSize(Integer ASize);

    // The whole stream, from position 0, becomes the value.
    void LoadDataFromStream(TStream* AStream);
    void LoadDataFromFile(const String& AFileName);
    // Writes the value at position 0 and cuts the stream behind it.
    void SaveDataToStream(TStream* AStream);
    void SaveDataToFile(const String& AFileName);

    // Equal sizes and bytes, although the class reports the data type of a list (lists have no value).
    bool IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) override;
    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    TBytes fValue;
};

class TQxBytesParameter : public TQxRawParameter {
    QX_PERSISTENT_CLASS(TQxBytesParameter, TQxRawParameter)
public:
    TQxDataType GetDataType() override { return dtBytes; }
};

class TQxVarBytesParameter : public TQxRawParameter {
    QX_PERSISTENT_CLASS(TQxVarBytesParameter, TQxRawParameter)
public:
    TQxDataType GetDataType() override { return dtVarBytes; }
};

class TQxTypedBinaryParameter : public TQxBytesParameter {
    QX_PERSISTENT_CLASS(TQxTypedBinaryParameter, TQxBytesParameter)
public:
    TQxDataType GetDataType() override { return dtTypedBinary; }
};

class TQxGraphicParameter : public TQxVarBytesParameter {
    QX_PERSISTENT_CLASS(TQxGraphicParameter, TQxVarBytesParameter)
public:
    TQxDataType GetDataType() override { return dtGraphic; }
};

class TQxCursorParameter : public TQxVarBytesParameter {
    QX_PERSISTENT_CLASS(TQxCursorParameter, TQxVarBytesParameter)
public:
    TQxDataType GetDataType() override { return dtCursor; }
};

// A reference to a live object, kept as the scripting layer's reference-counted variant (expropriated, so
// the scripting layer never frees it). Not written to streams.
class TQxObjectParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxObjectParameter, TQxParameters)
public:
    void ClearData() override { FValue.Clear(); }
    Integer GetDataSize() override { return 8; }
    TQxDataType GetDataType() override { return dtObject; }

    // Source nil clears; another class raises QxError 1301. Variant, kind and name are copied.
    void Assign(TQxPersistent* Source) override;

    TObject* GetAsObject() override;
    String GetAsString() override;
    String GetAsNormalizedString() override { return GetAsString(); }
    Variant GetAsVariant() override { return FValue; }
    void SetAsObject(TObject* Value) override;
    void SetAsVariant(const Variant& Value) override { FValue = Value; }

    bool IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) override;
    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    Variant FValue;
};

// A counted interface reference. Not written to streams.
class TQxInterfaceParameter : public TQxParameters {
    QX_PERSISTENT_CLASS(TQxInterfaceParameter, TQxParameters)
public:
    void ClearData() override { FValue = nullptr; }
    Integer GetDataSize() override { return 8; }
    TQxDataType GetDataType() override { return dtInterface; }

    void Assign(TQxPersistent* Source) override;

    IPtr<IInterface> GetAsInterface() override { return FValue; }
    String GetAsString() override { return String(); }
    String GetAsNormalizedString() override { return String(); }
    void SetAsInterface(const IPtr<IInterface>& Value) override { FValue = Value; }

    bool IsSameValue(TQxParameter* AParam, TQxCompareKind ACompareKind) override;
    void ReadDataOnly(TQxReader* Reader) override;
    void WriteDataOnly(TQxWriter* Writer) override;
    void GetData(void* AData, Integer ASize) override;
    void SetData(const void* AData, Integer ASize) override;
    void UpdateHash(THashBobJenkins& Hash) override;

protected:
    IPtr<IInterface> FValue;
};
