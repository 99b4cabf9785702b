// Presentation rules of business-object fields beyond their descriptions: per field name an object that
// answers the field's code, label, size, editing and display decimals and display format. The unit-quantity
// kind takes its editing decimals from the row's unit rate.
#pragma once

#include <vector>

#include "business/uBusObjExt.h"
#include "runtime/iGenericsCollections.h"

class IQxFieldInfo : public IInterface {
public:
    QX_INTERFACE_ID("{3D002346-B077-4BB1-BB41-63C7FFC91269}")
    virtual Integer GetCode() = 0;
    virtual String GetName() = 0;
    virtual String GetDisplayLabel() = 0;
    virtual Integer GetSize() = 0;
    // Decimals for editing.
    virtual Integer GetPrecision() = 0;
    // Decimals always shown.
    virtual Integer GetDisplayPrecision() = 0;
    virtual String GetDisplayFormat() = 0;
    virtual bool Validate() = 0;
};

class IQxUnitQuantityFieldInfo : public IQxFieldInfo {
public:
    QX_INTERFACE_ID("{37285565-0477-4499-AAD2-FF47DC650B63}")
    virtual bool TestForIndivisibleQuantity(double AIndivisibleQuantity) = 0;
};

class IQxFieldInfoExtension : public IInterface {
public:
    QX_INTERFACE_ID("{05697D2C-FC0F-4816-A91F-278193DD3DD1}")
    virtual void AddField(const IPtr<IQxFieldInfo>& AField) = 0;
    // Nil when no info has that name.
    virtual IPtr<IQxFieldInfo> FindField(const String& AName) = 0;
    virtual IPtr<IQxFieldInfo> GetField(const String& AName) = 0;
};

// A quantity whose editing decimals are the quantity field's precision less the decimals of the row's
// current unit rate.
class TQxUnitQuantityFieldInfo : public TInterfacedObject, public IQxUnitQuantityFieldInfo {
    QX_CLASS(TQxUnitQuantityFieldInfo, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxUnitQuantityFieldInfo, IQxFieldInfo)
public:
    TQxUnitQuantityFieldInfo(const IPtr<IQxBusinessObject>& AObj, const String& AName, const String& AUnitRateField,
                             const String& AQuantityField);

    Integer GetCode() override { return fCode; }
    String GetName() override { return fName; }
    String GetDisplayLabel() override;
    Integer GetSize() override { return fSize; }
    Integer GetPrecision() override;
    Integer GetDisplayPrecision() override { return fPrecision; }
    String GetDisplayFormat() override;
    bool Validate() override { return true; }
    bool TestForIndivisibleQuantity(double AIndivisibleQuantity) override;

protected:
    IPtr<IQxBusinessObject> Obj() const;

    TQxCOMObject* fObj = nullptr; // the object keeps its infos; no count back
    Integer fCode = 0;
    String fName;
    String fDisplayLabel;
    bool fDisplayLabelRead = false;
    Integer fSize = 0;
    Integer fPrecision = 0;
    String fUnitRateField;
    String fQuantityField;
    Integer fQuantityPrecision = 0;
};

// The unit quantity of a field that is its own quantity, always with six decimals at most.
class TQxUnitQuantityWithoutQuantityFieldInfo : public TQxUnitQuantityFieldInfo {
    QX_CLASS(TQxUnitQuantityWithoutQuantityFieldInfo, TQxUnitQuantityFieldInfo)
public:
    TQxUnitQuantityWithoutQuantityFieldInfo(const IPtr<IQxBusinessObject>& AObj, const String& AName,
                                            const String& AUnitRateField);
};

class TQxFieldInfoExtension : public TInterfacedObject, public IQxBOValidationExtension, public IQxFieldInfoExtension {
    QX_CLASS(TQxFieldInfoExtension, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBOValidationExtension, IQxFieldInfoExtension)
public:
    TQxFieldInfoExtension();
    void AddField(const IPtr<IQxFieldInfo>& AField) override;
    IPtr<IQxFieldInfo> FindField(const String& AName) override;
    IPtr<IQxFieldInfo> GetField(const String& AName) override;
    bool Validate() override { return true; }
    // False at the first info of that code that does not validate.
    bool FieldValidate(Integer ACode) override;

private:
    std::vector<IPtr<IQxFieldInfo>> fFields; // in the order added
    IPtr<IQxStrings<Integer>> fNames;        // name -> index in fFields
};

namespace CFxBOExt {
void AddFieldInfo(const IPtr<IQxBusinessObject>& AObject, const IPtr<IQxFieldInfo>& AField);
// Nil when the object has no field-info extension or no info of that name.
IPtr<IQxFieldInfo> FindFieldInfo(const IPtr<IQxBusinessObject>& AObject, const String& AFieldName);
IPtr<IQxFieldInfo> GetFieldInfo(const IPtr<IQxBusinessObject>& AObject, const String& AFieldName);
IPtr<IQxFieldInfo> UnitQuantityField(const IPtr<IQxBusinessObject>& AObj, const String& AName,
                                     const String& AUnitRateField, const String& AQuantityField);
IPtr<IQxFieldInfo> UnitQuantityWithOutQuantityField(const IPtr<IQxBusinessObject>& AObj, const String& AName,
                                                    const String& AUnitRateField);
} // namespace CFxBOExt
