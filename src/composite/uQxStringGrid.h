// The framework's string grid: the library's string grid with its default heights and its vertical lines
// following the framework's global grid settings.
#pragma once

#include "controls/uQCLStringGrid.h"

class TQxStringGrid : public TQCLStringGrid {
    QX_CLASS(TQxStringGrid, TQCLStringGrid)
public:
    using TQCLStringGrid::TQCLStringGrid;
    // Mode 0: 25 and 30, mode 1: 20 and 25, any other mode the library's 25 and 30.
    Integer GetDefaultRowHeight() override;
    Integer GetDefaultHeaderHeight() override;

protected:
    bool CanDrawVertLines() override;
};

// Registers the scrolling style hook for TQxStringGrid (counted).
void InitializeQxStringGrid();
void FinalizeQxStringGrid();
