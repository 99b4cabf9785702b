/*
 * Answers the default row and header heights from the global row height mode, leaving other modes
 * to the library, and keeps one style hook registration however many callers initialize the grid.
 */
#include "composite/uQxStringGrid.h"

#include "controls/uQCLScrollingStyleHook.h"
#include "datasets/uDataSetUtils.h"
#include "platform/rtl/TypInfo.h"

Integer TQxStringGrid::GetDefaultRowHeight() {
    switch (GetGridRowHeightMode()) {
    case 0: return 25;
    case 1: return 20;
    default: return TQCLStringGrid::GetDefaultRowHeight();
    }
}

Integer TQxStringGrid::GetDefaultHeaderHeight() {
    switch (GetGridRowHeightMode()) {
    case 0: return 30;
    case 1: return 25;
    default: return TQCLStringGrid::GetDefaultHeaderHeight();
    }
}

bool TQxStringGrid::CanDrawVertLines() { return GetGridsLineOption(); }

namespace {
Integer gInitCount = 0;
}

void InitializeQxStringGrid() {
    if (gInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxStringGrid, TQCLScrollingStyleHook>();
    RegisterClass<TQxStringGrid>();
}

void FinalizeQxStringGrid() {
    // An unmatched call does nothing; after two initializations, only the second call here removes
    // the hook.
    if (gInitCount == 0 || --gInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxStringGrid, TQCLScrollingStyleHook>();
}
