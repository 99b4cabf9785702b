// What the multi-line grid's columns ask of business objects: which object holds a field path, and the
// rules of a field that a code-list column needs (its roll, whether it must be filled, its roll parameters).
#pragma once

#include "business/iBusinessObjects.h"
#include "business/uBusObjExt.h"

class TQxParameters;
struct TQxBOFieldRollParams;
enum TQxValidate : uint8_t;

// Offered by business objects and business classes; the holder of a field answers it too. It is the business
// layer's field-access interface: one declaration under its identity, or a query would call the wrong slots.
using IQxBusinessFieldAccess = IQxBOFieldAccess;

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
