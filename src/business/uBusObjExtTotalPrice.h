// The check of a document row's total price against its unit price, quantity and unit rate, rounded the
// way the row's document header prescribes.
#pragma once

#include "business/uBusObjExt.h"

// Reads a field's value by code into a float or integer parameter.
class IQxBOFieldValueByCode : public IInterface {
public:
    QX_INTERFACE_ID("{978983EE-A77E-486D-8F3B-3E4E7FEDFBE3}")
    virtual void GetFieldValueByCode(Integer ACode, TQxParameter* AValue, bool AIgnoreDataProtection) = 0;
};

// A row that carries its own total-price figure (IQxRowTotalPrice).
class IQxRowTotalPriceMarker : public IInterface {
public:
    QX_INTERFACE_ID("{3CACBCF2-56BD-4F5F-B86E-823CABFAB8BA}")
};

class IQxRowTotalPrice : public IInterface {
public:
    QX_INTERFACE_ID("{65D2126D-9AE1-4117-9634-AC52A2968699}")
    virtual double GetTotalPrice() = 0;
};

// A header under another header: the price rounding is the upper header's.
class IQxNestedHeader : public IQxBusinessObject {
public:
    QX_INTERFACE_ID("{B32A8579-5497-4E87-AB00-F24A742DCE8B}")
    virtual IPtr<IQxBusinessMoniker> GetParentHeader() = 0;
};

class TQxTotalPriceValidationExtension : public TInterfacedObject, public IQxBOValidationExtension {
    QX_CLASS(TQxTotalPriceValidationExtension, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBOValidationExtension)
public:
    // The row must have the fields "TotalPrice", "UnitPrice", "Quantity", "UnitRate" and "QUnit".
    explicit TQxTotalPriceValidationExtension(const IPtr<IQxBusinessObject>& AObj);
    bool Validate() override;
    // False, with a field error on the total price, when the total does not match.
    bool FieldValidate(Integer ACode) override;

private:
    TQxCOMObject* fObj = nullptr;
    Integer fFldTotalPrice = 0;
    Integer fFldUnitPrice = 0;
    Integer fFldQuantity = 0;
    Integer fFldUnitRate = 0;
    bool fLoadedHeaderFieldCodePricePrecision = false;
    Integer fFldHeaderPricePrecision = -1;
    Integer fFldTotalPricePrecision = 0;
    Integer fFldUnitPricePrecision = 0;
    Integer fFldQuantityPrecision = 0;
    Integer fFldUnitRatePrecision = 0;

    bool Changed();
    // The object whose "PricePrecision" rules the row: the header, or the header above a nested one.
    // Nil for a row without header.
    IPtr<IQxBusinessObject> PriceHeader();
    // The kind RoundByKind takes, -1 for none; false when the row has no header to ask.
    bool HeaderRoundingKind(Integer& AKind);
    double ReadFloat(Integer ACode);
    void AddError(const String& AFormat, TVarRecs AArgs);
};

namespace CFxBOExt {
// The total-price check of a document row; the business class adds it as a validation extension.
IPtr<IQxBOValidationExtension> TotalPriceValidation(const IPtr<IQxBusinessObject>& AObj);
} // namespace CFxBOExt
