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


