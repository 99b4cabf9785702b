// The grid side of the record navigator.
#pragma once

#include "platform/rtl/Interfaces.h"

class TStrings;
class TQxParameters;

// What the navigator needs of a linked grid. The grids live in a later library, so the navigator reaches the
// framework's multi grid and DB grid through this interface, which both implement.
class IQxNavigatorGrid : public IInterface {
public:
    QX_INTERFACE_ID("{5B1148A3-298E-4340-9320-C5BE222FB721}")
    virtual void FindValueInGrid() = 0;
    virtual void DoDelete() = 0;
    // Whether rows are marked; the grids answer the current row for an empty selection, which is no selection.
    virtual bool HasSelectedRows() = 0;
    // The identifiers of the selected rows (a grid may answer the current row when none is marked).
    virtual void FillStringsFromSelectedRows(TStrings* AIDs) = 0;
    // Marks the rows whose identifiers are the string members of AIDs; answers how many are marked.
    virtual Integer SelectRows(TQxParameters* AIDs) = 0;
};
