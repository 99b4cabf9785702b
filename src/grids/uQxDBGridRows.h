// While the grid copies or exports many rows: the grid detached from its data source under its update lock,
// the dataset's scroll handler off; afterwards the data source, the marks, the position and the left column
// come back, also when an error ends the walk early.
#pragma once

#include <vector>

#include "grids/uQxDBGrid.h"
#include "platform/rtl/Survival.h"

class TQxGridRowsWalk {
public:
    TQxGridRowsWalk(TQxDBGrid* AGrid, TDataSet* ADataSet, bool ASequenced, bool ADropAfterScroll);
    ~TQxGridRowsWalk();
    TQxGridRowsWalk(const TQxGridRowsWalk&) = delete;
    TQxGridRowsWalk& operator=(const TQxGridRowsWalk&) = delete;

    // Detaches the grid (which drops its marks); the position and the left column are kept already. False when
    // the selection's handler freed the grid or the dataset meanwhile: the walk ends there.
    bool Detach();
    // Marks these rows again afterwards (IDs on a data dataset, else bookmarks still valid).
    void RemarkIDs(std::vector<String> AIDs) { fIDs = std::move(AIDs), fRemarkIDs = true; }
    void RemarkBookmarks(std::vector<TBytes> ABookmarks) { fBookmarks = std::move(ABookmarks), fRemarkBookmarks = true; }

private:
    void RestoreRow();
    TQxDBGrid* fGrid;
    TDataSet* fDataSet;
    TDataSource* fSource;
    // the walk's handlers may free the dataset (its source with it), or the grid with its form: what is gone is
    // not restored
    TSurvival fGridAlive, fDataAlive, fSourceAlive;
    bool fSequenced;
    Integer fRecNo = 0;
    TBytes fBookmark;
    Integer fLeftCol;
    bool fDetached = false;
    bool fDropAfterScroll;
    bool fScrollDropped = false;
    TDataSetNotifyEvent fAfterScroll;
    std::vector<String> fIDs;
    bool fRemarkIDs = false;
    std::vector<TBytes> fBookmarks;
    bool fRemarkBookmarks = false;
};

// A named section of the grid's component profiler for the length of a scope (left also when it raises).
class TQxGridProfilerSection {
public:
    TQxGridProfilerSection(TQxDBGrid* AGrid, const String& AName) : fGrid(AGrid), fAlive(AGrid), fName(AName) {
        fGrid->ProfilerEnter(fName);
    }
    // a grid its handlers freed has no section left to close
    ~TQxGridProfilerSection() {
        if (fAlive) fGrid->ProfilerExit(fName);
    }
    TQxGridProfilerSection(const TQxGridProfilerSection&) = delete;
    TQxGridProfilerSection& operator=(const TQxGridProfilerSection&) = delete;

private:
    TQxDBGrid* fGrid;
    TSurvival fAlive;
    String fName;
};

// A numeric field's value as the text lines and the clipboard carry it: the display format without its
// thousands separators; a whole number keeps every digit, also beyond what a float holds.
String QxNumericExportText(TNumericField* AField);
// Whether a whole number field holds a value that a float cannot carry exactly (beyond 2^53).
bool QxIntegerBeyondFloat(TField* AField);
