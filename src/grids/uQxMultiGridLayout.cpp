// The multi-grid's layouts: columns grouped by layout, arranged in lines, the line filter and column sizing.
#include <algorithm>
#include <cstdint>

#include "composite/uQxPopupMenu.h"
#include "controls/iDPIScaling.h"
#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridColumns.h"
#include "grids/uQxMultiGridDataLink.h"
#include "grids/uQxMultiGridRowCache.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Windows.h"
#include "system/uAppContext.h"

namespace {
const char16_t* const SLinePart = u"%d. časť riadku";
const char16_t* const SWholeLine = u"Celý riadok";
bool gResizing = false;

// Runs AStep over the columns that still live: the layouts a step rebuilds run a handler that may free a column,
// or the grid with its form and every column.
template <class TStep>
void ForEachLiving(const std::vector<TQxMultiGridCustomColumn*>& AColumns, bool ABackwards, TStep AStep) {
    std::vector<TSurvival> alive;
    alive.reserve(AColumns.size());
    for (TQxMultiGridCustomColumn* c : AColumns) alive.emplace_back(c);
    for (size_t k = 0; k < AColumns.size(); ++k) {
        const size_t i = ABackwards ? AColumns.size() - 1 - k : k;
        if (alive[i]) AStep(AColumns[i]);
    }
}
} // namespace

// ---- joining and leaving ----------------------------------------------------------------------------------------
void TQxMultiGrid::AttachColumn(TQxMultiGridCustomColumn* AColumn) {
    QX_ASSERT(AColumn != nullptr);
    AColumn->SetParentComponent(this);
}

void TQxMultiGrid::DetachColumn(TQxMultiGridCustomColumn* AColumn) {
    QX_ASSERT(AColumn != nullptr);
    // Its popup closes untaken while it still reaches the editor, as ending its edit would have done: once
    // forgotten, the column would leave its calendar open over the grid and the editor believing it open.
    if (AColumn == FSelectedColumn || AColumn == FLastSelectedColumn) {
        try {
            AColumn->CancelPopup();
        } catch (...) {
        }
    }
    TQxMultiGridCustomColumn* outer = fDetaching;
    fDetaching = AColumn;
    try {
        AColumn->SetParentComponent(nullptr);
    } catch (...) {
        fDetaching = outer;
        throw;
    }
    fDetaching = outer;
    ColumnLeft(AColumn);
}

void TQxMultiGrid::ColumnJoined(TQxMultiGridCustomColumn* AColumn) {
    fHiddenColumns->Remove(AColumn);
    if (FColumns->IndexOf(AColumn) < 0) FColumns->Add(AColumn);
    LayoutChanged();
}

void TQxMultiGrid::ColumnLeft(TQxMultiGridCustomColumn* AColumn) {
    if (AColumn == FSelectedColumn) FSelectedColumn = nullptr;
    if (AColumn == FLastSelectedColumn) FLastSelectedColumn = nullptr;
    if (AColumn == fSizingColumn) {
        fSizingColumn = nullptr;
        fGridState = gsNormal;
    }
    if (FColumns->IndexOf(AColumn) < 0) return;
    FColumns->Remove(AColumn);
    LayoutChanged();
}

void TQxMultiGrid::ColumnsChanged(TQxMultiGridCustomColumn*) {
    if (!Loading()) LayoutChanged();
}

void TQxMultiGrid::AddColumn(TQxMultiGridCustomColumn* AColumn) {
    if (!AColumn) return;
    // The column has already taken this grid as its parent: it is joining.
    if (AColumn->Grid() == static_cast<IQxMultiGridHost*>(this)) {
        ColumnJoined(AColumn);
        return;
    }
    if (fVisibleLine < 0 || AColumn->Line() == fVisibleLine) AttachColumn(AColumn);
    else if (fHiddenColumns->IndexOf(AColumn) < 0) {
        fHiddenColumns->Add(AColumn);
        AColumn->FreeNotification(this);  // a hidden column has no grid to tell when it goes
    }
}

void TQxMultiGrid::RemoveColumn(TQxMultiGridCustomColumn* AColumn) {
    if (!AColumn) return;
    fHiddenColumns->Remove(AColumn);
    if (AColumn == fDetaching) return;  // the column's own call inside DetachColumn
    if (AColumn->Grid() == static_cast<IQxMultiGridHost*>(this)) DetachColumn(AColumn);
    else ColumnLeft(AColumn);  // a column being freed has forgotten its grid already
}

void TQxMultiGrid::InsertColumn(TQxMultiGridCustomColumn* AColumn) {
    // every order moved rebuilds the layouts, and their handler may free the grid or the column
    const TSurvival self(this), column(AColumn);
    IncrementOrders(AColumn->Layout(), AColumn->Line(), AColumn->Order());
    if (self && column) AddColumn(AColumn);
}

void TQxMultiGrid::IncrementOrders(Integer ALayout, Integer ALine, Integer AFrom) {
    IQxList<TQxMultiGridCustomColumn*>* layout = GetLayouts(ALayout);
    if (!layout) return;
    ForEachLiving(layout->ToArray(), true, [&](TQxMultiGridCustomColumn* c) {
        if (c->Line() == ALine && c->Order() >= AFrom) c->SetOrder(c->Order() + 1);
    });
}

void TQxMultiGrid::RelocateColumns(const std::vector<TQxMultiGridCustomColumn*>& AColumns, Integer ANewLine,
                                   Integer ANewOrder, Integer ANewWidth, bool ANewReadonly, bool ANewElastic) {
    ForEachLiving(AColumns, false, [&](TQxMultiGridCustomColumn* c) {
        const TSurvival column(c);
        c->SetLine(ANewLine);
        if (column) c->SetOrder(ANewOrder);
        if (column) c->SetElastic(ANewElastic);
        if (column && ANewWidth > 3) c->SetWidth(ANewWidth);
        if (column) c->SetReadOnly(ANewReadonly);
    });
}

void TQxMultiGrid::ClearColums() {
    FLastSelectedColumn = nullptr;
    while (FColumns->GetCount() > 0) {
        TQxMultiGridCustomColumn* c = FColumns->Last();
        FColumns->Delete(FColumns->GetCount() - 1);  // a column that fails to leave still goes
        delete c;
    }
    if (!Destroying()) LayoutChanged();
}

TQxMultiGridCustomColumn* TQxMultiGrid::ColumnByName(const String& AColumnName) {
    for (TQxMultiGridCustomColumn* c : FColumns->ToArray())
        if (c->Name() == AColumnName) return c;
    return nullptr;
}

TQxMultiGridCustomColumn* TQxMultiGrid::GetColumn(Integer Index) { return FColumns->GetItem(Index); }

IQxList<TQxMultiGridCustomColumn*>* TQxMultiGrid::GetLayouts(Integer Index) {
    if (Index < 0 || Index >= LayoutCount()) return nullptr;
    return FLayouts[size_t(Index)].get();
}

void TQxMultiGrid::AddSink(TQxGridEventCustomSink* ASink) { fSinks->Add(ASink); }
void TQxMultiGrid::RemoveSink(TQxGridEventCustomSink* ASink) { fSinks->Remove(ASink); }

// ---- rebuilding ----------------------------------------------------------------------------------------------------
void TQxMultiGrid::BeginLayout() { ++FLayoutSupressCount; }

void TQxMultiGrid::EndLayout() {
    if (FLayoutSupressCount <= 0) return;
    if (--FLayoutSupressCount == 0) LayoutChanged();
}

bool TQxMultiGrid::ClearLayouts() {
    // the handler may free the grid
    const TSurvival self(this);
    OnLayoutsChange(this);
    if (!self) return false;
    FLayouts.clear();
    if (FActiveRows) EndColumnEdit(true);
    return bool(self);
}

void TQxMultiGrid::LayoutChanged() {
    // BeginLayout holds nothing back: the caller's changes are laid out as they come, and once more at the end.
    if (Loading() || Destroying() || fRebuildHeld > 0) return;
    FColumns->Sort(TQxColumnComparer::New());
    if (!ClearLayouts()) return;
    FLayouts.push_back(TQxColumnList::New());
    for (TQxMultiGridCustomColumn* c : FColumns->ToArray()) {
        // Layout numbers are checked by the column's setter; a negative one never reaches a layout.
        const Integer layout = std::max(c->Layout(), 0);
        while (LayoutCount() <= layout) FLayouts.push_back(TQxColumnList::New());
        FLayouts[size_t(layout)]->Add(c);
    }
    if (FActiveRows) {
        for (Integer i = 0; i < FActiveRows->RowsHeld(); ++i) FActiveRows->GetRows(i)->ResetLayout();
    }
    if (!ArrangeColumns()) return;
    // the handler may free the grid
    const TSurvival self(this);
    OnLayoutsChanged(this);
    if (!self) return;
    // a sink that another one removed (and may have freed) in this round is not called
    for (TQxGridEventCustomSink* s : fSinks->ToArray())
        if (fSinks->IndexOf(s) >= 0) s->ColumnLayoutChanged();
    RepaintGrid();
}

bool TQxMultiGrid::ArrangeColumns() {
    if (Loading() || !FActiveRows) return true;
    const bool rowLines = FOptions.Contains(goRowLines), colLines = FOptions.Contains(goColLines);
    Integer H = 0;
    for (const IQxColumnList& layoutList : FLayouts) {
        const auto columns = layoutList->ToArray();
        Integer maxLine = 0;
        for (TQxMultiGridCustomColumn* c : columns) maxLine = std::max(maxLine, c->Line());
        std::vector<Integer> lineHeights(size_t(maxLine) + 1, 0);
        for (TQxMultiGridCustomColumn* c : columns)
            if (c->Visible() && c->Line() >= 0)
                lineHeights[size_t(c->Line())] = std::max(lineHeights[size_t(c->Line())], c->Height());
        Integer height = 0;
        for (Integer l = 0; l <= maxLine; ++l) {
            height += lineHeights[size_t(l)];
            if (rowLines && l < maxLine) height += 1;
        }
        H = std::max(H, height);
        if (H < 1) H = DefaultRowHeight();
        // Elastic widths: the first elastic column of a line takes what the others leave.
        for (Integer l = 0; l <= maxLine; ++l) {
            TQxMultiGridCustomColumn* elastic = nullptr;
            // many wide columns add up beyond an integer: summed wider, the elastic width is clamped below
            int64_t sum = 0;
            for (TQxMultiGridCustomColumn* c : columns) {
                if (!c->Visible() || c->Line() != l) continue;
                if (c->Elastic() && !elastic) elastic = c;
                else {
                    if (c->Elastic()) c->StoreElastic(false);
                    sum += c->Width();
                }
                if (colLines) sum += 1;
            }
            if (elastic) {
                int64_t w = int64_t(RowWidth()) - sum - GapSize();
                if (ShowsImages()) w -= ImageWidth() + 3;
                elastic->StoreWidth(Integer(std::clamp<int64_t>(w, 3, TQxMultiGridCustomColumn::cMaxWidth)));
            }
        }
        // Positions, line by line.
        Integer top = 0;
        for (Integer l = 0; l <= maxLine; ++l) {
            int64_t left = 0;
            for (TQxMultiGridCustomColumn* c : columns) {
                if (!c->Visible() || c->Line() != l) continue;
                c->SetTop(top);
                c->SetLeft(Integer(std::min<int64_t>(left, TQxMultiGridCustomColumn::cMaxLeft)));
                left += int64_t(c->Width()) + (colLines ? 1 : 0);
            }
            top += lineHeights[size_t(l)];
            if (rowLines && l < maxLine && lineHeights[size_t(l)] > 0) top += 1;
        }
    }
    if (H < 1) H = DefaultRowHeight();
    // the rows counted anew for the height, and the editor reloaded, run the columns' handlers, which may free
    // the grid
    const TSurvival self(this);
    SetRowHeight(H);
    if (!self) return false;
    UpdateEdit();
    return bool(self);
}

// ---- the line filter --------------------------------------------------------------------------------------------
Integer TQxMultiGrid::MaxLine() {
    Integer result = -1;
    for (TQxMultiGridCustomColumn* c : FColumns->ToArray()) result = std::max(result, c->Line());
    for (TQxMultiGridCustomColumn* c : fHiddenColumns->ToArray()) result = std::max(result, c->Line());
    return result;
}

void TQxMultiGrid::SetVisibleLine(Integer Value) {
    if (Value == fVisibleLine) return;
    fEnableCalculateRowCount = false;
    try {
        ++fRebuildHeld;
        try {
            for (TQxMultiGridCustomColumn* c : fHiddenColumns->ToArray())
                if (Value < 0 || c->Line() == Value) {
                    fHiddenColumns->Remove(c);
                    AttachColumn(c);
                }
            if (Value >= 0)
                for (TQxMultiGridCustomColumn* c : FColumns->ToArray())
                    if (c->Line() != Value) {
                        DetachColumn(c);
                        if (fHiddenColumns->IndexOf(c) < 0) {
                            fHiddenColumns->Add(c);
                            c->FreeNotification(this);  // detached, it can no longer tell the grid it goes
                        }
                    }
        } catch (...) {
            --fRebuildHeld;
            throw;
        }
        --fRebuildHeld;  // rebuilt once below
        fVisibleLine = Value;
    } catch (...) {
        fEnableCalculateRowCount = true;
        throw;
    }
    fEnableCalculateRowCount = true;
    if (!UpdateRowCount()) return;
    // the edit ended as the row follows runs the columns' handlers, which may free the grid with its form
    const TSurvival self(this);
    UpdateActive();
    if (self) LayoutChanged();
}

void TQxMultiGrid::VisibleLineItemClick(TObject* Sender) {
    if (auto* item = dynamic_cast<TMenuItem*>(Sender)) SetVisibleLine(Integer(item->Tag) - 1);
}

void TQxMultiGrid::VisibleLinePopup(Integer X, Integer Y) {
    TMenuItem* items = fVisibleLinePopupMenu->Items();
    items->Clear();
    const Integer maxLine = MaxLine();
    const auto add = [&](const String& caption, Integer tag, bool checked) {
        auto* item = new TMenuItem(fVisibleLinePopupMenu);
        item->SetCaption(caption);
        item->Tag = tag;
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
        item->SetChecked(checked);
        item->OnClick = TNotifyEvent(this, &TQxMultiGrid::VisibleLineItemClick);
        items->Add(item);
    };
    if (maxLine > 0)
        for (Integer l = 0; l <= maxLine; ++l) add(Format(SLinePart, {l + 1}), l + 1, fVisibleLine == l);
    add(SWholeLine, 0, fVisibleLine < 0);
    const TPoint p = ClientToScreen(TPoint(X, Y));
    fVisibleLinePopupMenu->Popup(p.X, p.Y);
}

// ---- sizing ---------------------------------------------------------------------------------------------------------
bool TQxMultiGrid::SizingHitTest(Integer X, Integer Y, TQxMultiGridCustomColumn*& AColumn) {
    AColumn = nullptr;
    if (!FOptions.Contains(goHeaders)) return false;
    const TRect cells = GetCellsRect(0);
    if (!cells.Contains(TPoint(X, Y))) return false;
    IQxList<TQxMultiGridCustomColumn*>* layout =
        FActiveRows->Count() > 0 ? LayoutOfRow(std::max(FRowIndex, 0)) : GetLayouts(0);
    if (!layout) return false;
    const Integer shift = cEdge + GapSize() + (ShowsImages() ? ImageWidth() + 3 : 0);
    for (TQxMultiGridCustomColumn* c : layout->ToArray()) {
        if (!c->Visible()) continue;
        TRect strip(c->Left() + c->Width(), c->Top(), c->Left() + c->Width() + 1, c->Top() + c->Height());
        strip.Offset(shift, cells.Top);
        if (FOptions.Contains(goFixColLines) && FOptions.Contains(goColLines)) ++strip.Right;
        if (!FOptions.Contains(goRowLines)) --strip.Bottom;
        strip.Left -= 3;
        strip.Right += 3;
        if (strip.Contains(TPoint(X, Y))) {
            AColumn = c;
            return true;
        }
    }
    return false;
}

void TQxMultiGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    TQxMultiGridCustomColumn* col = nullptr;
    // the layout asked for the header may free the grid
    const TSurvival self(this);
    if (Button == mbLeft && SizingHitTest(X, Y, col)) {
        fGridState = gsColSizing;
        fSizingColumn = col;
        fSizingPos = X;
        fOriginalSize = col->Width();
        return;
    }
    if (self) TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TQxMultiGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    // A move without the left button: the release of the press went elsewhere (the capture was taken away),
    // and the sizing ends here instead of following the bare mouse.
    if (fGridState == gsColSizing && (Shift & (1 << ssLeft)) == 0) {
        fGridState = gsNormal;
        fSizingColumn = nullptr;
    }
    // the layouts rebuilt by the sizing run their handler, which may free the grid
    const TSurvival self(this);
    if (fGridState == gsColSizing && fSizingColumn)
        ResizeColumn(fSizingColumn, X + fOriginalSize - fSizingPos, (Shift & (1 << ssCtrl)) != 0);
    if (self) TCustomControl::MouseMove(Shift, X, Y);
}

void TQxMultiGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    if (fGridState == gsColSizing) {
        // the layouts rebuilt by the sizing run their handler, which may free the grid
        const TSurvival self(this);
        try {
            if (fSizingColumn) ResizeColumn(fSizingColumn, X + fOriginalSize - fSizingPos, (Shift & (1 << ssCtrl)) != 0);
        } catch (...) {
            if (self) {
                fGridState = gsNormal;
                fSizingColumn = nullptr;
            }
            throw;
        }
        if (!self) return;
        TCustomControl::MouseUp(Button, Shift, X, Y);
        if (!self) return;
        fGridState = gsNormal;
        fSizingColumn = nullptr;
        return;
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TQxMultiGrid::ResizeColumn(TQxMultiGridCustomColumn* AColumn, Integer ANewWidth, bool AThisLayoutOnly) {
    if (gResizing || !AColumn) return;
    const Integer delta = ANewWidth - AColumn->Width();
    if (delta == 0) return;
    struct TGuard {
        TGuard() { gResizing = true; }
        ~TGuard() { gResizing = false; }
    } guard;
    const auto columns = FColumns->ToArray();
    TQxMultiGridCustomColumn *last = nullptr, *elastic = nullptr, *neighbour = nullptr;
    for (TQxMultiGridCustomColumn* c : columns) {
        if (!c->Visible() || c->Line() != AColumn->Line() || c->Layout() != AColumn->Layout()) continue;
        last = c;
        if (c->Elastic()) elastic = c;
        if (c->Left() == AColumn->Left() + AColumn->Width() + 1) neighbour = c;
    }
    if (!elastic && delta > 0) {
        if (!last) return;
        Integer limit = Width() - GetSystemMetrics(SM_CXVSCROLL) - 11 - GapSize();
        if (ShowsImages()) limit -= ImageWidth();
        if (last->Left() + last->Width() > limit) return;
    }
    Integer kind = 0;
    if (!elastic || AColumn->Left() < elastic->Left()) kind = 1;
    else if (AColumn == elastic && neighbour) kind = 2;
    else if (elastic->Left() < AColumn->Left() && neighbour) kind = 3;
    if (kind == 0) return;
    if (ANewWidth < 3) return;
    if (elastic && elastic != AColumn && elastic->Width() - delta < 3 && kind != 3) return;
    if (kind == 1 && delta < 0 && elastic && elastic->Width() - delta < 3) return;
    if (kind == 2 && neighbour->Width() - delta < 3) return;
    if (kind == 3 && delta > 0 && (neighbour->Width() - delta < 3 || elastic->Width() + delta < 3)) return;
    const Integer oldLeft = AColumn->Left(), oldWidth = AColumn->Width();
    const Integer neighbourLeft = neighbour ? neighbour->Left() : -1;
    // the columns are compared at their old places: the layouts are rebuilt once, after every width changed
    const TSurvival self(this);
    ++fRebuildHeld;
    try {
        for (TQxMultiGridCustomColumn* c : columns) {
            if (!c->Visible() || c->Line() != AColumn->Line()) continue;
            if (AThisLayoutOnly && c->Layout() != AColumn->Layout()) continue;
            if ((kind == 1 || kind == 3) && c->Left() == oldLeft && c->Width() == oldWidth)
                c->SetWidth(c->Width() + delta);
            else if ((kind == 2 || kind == 3) && c->Left() == neighbourLeft)
                c->SetWidth(c->Width() - delta);
        }
    } catch (...) {
        if (self) {
            --fRebuildHeld;
            LayoutChanged();
        }
        throw;
    }
    if (!self) return;
    --fRebuildHeld;
    LayoutChanged();
}

// ---- auto-size and default widths ---------------------------------------------------------------------------
void TQxMultiGrid::ClearMaxTextWidths() {
    for (TQxMultiGridCustomColumn* c : FColumns->ToArray())
        c->SetMaxTextWidth(c->AutoSize() ? TextWidthWithMargin(this, c->Caption()) : 0);
}

void TQxMultiGrid::ApplyAutoSize() {
    if (Designing()) return;
    for (TQxMultiGridCustomColumn* c : FColumns->ToArray())
        if (c->AutoSize() && c->MaxTextWidth() > 0 && c->Width() != c->MaxTextWidth()) c->SetWidth(c->MaxTextWidth());
}

void TQxMultiGrid::RestoreFromDefaultSetting() { ApplyColumnWidthsSetting(this, fDefaultSetting); }
