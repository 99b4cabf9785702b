// What ties the multi-grid to its dataset and its surroundings: the grid link, the event sinks told of new
// column layouts, and the indicator image list that all grids share.
#pragma once

#include "controls/uDataSetLinks.h"

class TQxMultiGrid;
class TCustomImageList;

// Turns the dataset's notifications into calls of the grid.
class TQxGridLink : public TQxDataLink {
    QX_CLASS(TQxGridLink, TQxDataLink)
public:
    TQxGridLink();
    TQxMultiGrid* Grid() const { return FGrid; }
    void SetGrid(TQxMultiGrid* AGrid) { FGrid = AGrid; }
    // The grid's editor may change the record.
    void Modified() { FModified = true; }
    bool IsModified() const { return FModified; }
    bool InUpdateData() const { return FInUpdateData; }
    // A modified link refreshes the current row; otherwise the dataset's edit is cancelled.
    void Reset();

private:
    void GridActiveChanged(TObject* Sender);
    void GridDataSetChanged(TObject* Sender);
    void GridScrolled(Integer ADistance);
    void GridFocusControl(TField** AField);
    void GridEditingChanged(TObject* Sender);
    void GridRecordChanged(TField* AField);
    void GridUpdateData(TObject* Sender);
    TQxMultiGrid* FGrid = nullptr;
    bool FModified = false;
    bool FInUpdateData = false;
};

// Outside code learns through a sink that the grid laid its columns out anew.
class TQxGridEventCustomSink : public TObject {
    QX_CLASS(TQxGridEventCustomSink, TObject)
public:
    virtual void ColumnLayoutChanged();
};

// The indicator images shared by every grid: made with the first grid, freed with the last.
void AcquireMultiGridIndicators();
void ReleaseMultiGridIndicators();
// Nil while no grid exists.
TCustomImageList* MultiGridIndicators();
