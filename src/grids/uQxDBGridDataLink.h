// The data grid's link to its dataset: after a dataset change the marked rows that no longer exist are dropped,
// leaving an edit makes the current row's computed values stale, and a field's focus request moves the grid
// only while its own editor has changed something.
#pragma once

#include "gridbase/uVclDBGrids.h"

class TQxDBGridDataLink : public TGridDataLink {
    QX_CLASS(TQxDBGridDataLink, TGridDataLink)
public:
    using TGridDataLink::TGridDataLink;

protected:
    void DataSetChanged() override;
    void EditingChanged() override;
    void FocusControl(TField** FieldRef) override;
};
