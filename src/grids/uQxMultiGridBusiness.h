// What the multi-line grid's columns ask of business objects: which object holds a field path, and the
// rules of a field that a code-list column needs (its roll, whether it must be filled, its roll parameters).
#pragma once

#include "business/iBusinessObjects.h"

class TQxParameters;
struct TQxBOFieldRollParams;
enum TQxValidate : uint8_t;

// Offered by business objects and business classes; the holder of a field answers it too.
class IQxBusinessFieldAccess : public IInterface {
public:
    QX_INTERFACE_ID("{553C11C0-030B-11D3-9916-00E0ED0111A9}")
    // The object (or, asked of a class, the class) that holds the field of AFieldPath ("Firm.Address.Town"),
    // nil when none does.
    virtual IPtr<IInterface> GetFieldHolder(const String& AFieldPath) = 0;
    // The code of the field in the object that holds it; 0 when unknown.
    virtual Integer GetFieldCodeByName(const String& AFieldName) = 0;
    // The roll of a code-list field: False when the field has none.
    virtual bool GetFieldRollInfo(Integer AFieldCode, TGUID& AClassID, Integer& ASecurityMask) = 0;
    // The field must be filled.
    virtual bool IsFieldForced(Integer AFieldCode) = 0;
    // Offers the field's roll parameters; True when the roll should take their internal parameters.
    virtual bool PrepareFieldRollParams(Integer AFieldCode, TQxBOFieldRollParams& AParams) = 0;
    // Completes the validation parameters of the field.
    virtual void CompleteFieldRollParams(Integer AFieldCode, TQxValidate AKind, TQxParameters* AParams) = 0;
    // Tells the object the outcome of a validation of the field.
    virtual void FieldValidated(Integer AFieldCode, TQxValidate AKind, const TQxBOFieldRollParams& AParams,
                                bool AResult) = 0;
};

// May the user reach the field of a path ("Firm.Code")?
class IQxFieldPathAccessCheck : public IInterface {
public:
    QX_INTERFACE_ID("{BA56D23B-141D-4B2E-AFDF-E62AD086AD5F}")
    virtual bool CanAccessFieldPath(const String& AFieldPath) = 0;
};

// Rolls that add their own validation parameters, or that name the field shown as an entry's text, answer
// these beside IQxRoll.
class IQxRollInitParams : public IInterface {
public:
    QX_INTERFACE_ID("{6F0B7F52-2C4E-4B7A-9E61-3D5A8C1B2F94}")
    virtual void InitParams(TQxParameters* AParams) = 0;
};

class IQxRollDefaultTextKey : public IInterface {
public:
    QX_INTERFACE_ID("{0B8E2D71-5A3C-4F6E-8D19-7C4B2A6E9F03}")
    virtual String GetDefaultTextKey() = 0;
};
