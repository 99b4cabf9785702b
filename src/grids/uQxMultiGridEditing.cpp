// The multi-grid's editing, keys and mouse: the in-place editor's life over the editor cell, moving between
// cells and records, the grid actions behind the keys, and the keys the editor hands over.
#include "grids/uQxMultiGrid.h"

#include <exception>

#include "controls/uHelperTWinControl.h"
#include "datasets/uDataset.h"
#include "grids/uQxMultiGridDataLink.h"
#include "grids/uQxMultiGridEditor.h"
#include "grids/uQxMultiGridRowCache.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/KeyPreview.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Windows.h"
#include "profiler/iProfiler.h"
#include "profiler/iProfilerACe.h"
#include "runtime/uCoreUtils.h"

namespace {

constexpr Cardinal WM_IME_STARTCOMPOSITION_ = 0x010D;
constexpr Word cKeyA = 0x41, cKeyC = 0x43, cKeyF = 0x46, cNumpad3 = 0x63;


// Shift, Ctrl and Alt compared as a whole set.
TShiftState Mods(TShiftState AShift) {
    return TShiftState(AShift & ((1u << ssShift) | (1u << ssCtrl) | (1u << ssAlt)));
}
constexpr TShiftState cShift = 1u << ssShift, cCtrl = 1u << ssCtrl, cAlt = 1u << ssAlt;

} // namespace

IQxList<TQxMultiGridCustomColumn*>* TQxMultiGrid::InplaceLayout() {
    if (FInplaceRow < 0 || !FActiveRows || !FGridLink->Active()) return nullptr;
    return LayoutOfRow(FInplaceRow);
}

IQxList<TQxMultiGridCustomColumn*>* TQxMultiGrid::LayoutOfRow(Integer ARow) {
    // the row's layout handler may free the grid
    const TSurvival self(this);
    const Integer layout = FActiveRows->GetRows(ARow)->Layout();
    return self ? GetLayouts(layout) : nullptr;
}

// ---- edit mode and the editor's life

bool TQxMultiGrid::CanEditShow() {
    return FOptions.Contains(goAllowEdit) && !FReadOnly && FGridLink->Active() && !Designing();
}

void TQxMultiGrid::SetEditMode(bool Value) {
    if (Value == FEditMode) return;
    if (FEditMode) (void)HideEditor();  // nothing follows
    else if (CanEditShow()) ShowEditor();
}

void TQxMultiGrid::ShowEditor() {
    RepaintCurrentRow();
    FEditMode = true;
    UpdateEdit();
}

bool TQxMultiGrid::HideEditor() {
    FEditMode = false;
    // the focus handed over and the text written run the column's handlers, which may free the grid with its form
    const TSurvival self(this);
    if (!HideInplaceEdit()) return false;
    EndColumnEdit(true);
    if (!self) return false;
    if (Focused()) FocusGrid();
    return bool(self);
}

bool TQxMultiGrid::HideInplaceEdit() {
    if (!FInplaceEdit) return true;
    const TSurvival self(this);
    try {
        UpdateText();
    } catch (...) {
        (void)FInplaceEdit->Hide();  // the error goes on either way
        throw;
    }
    (void)FInplaceEdit->Hide();  // a freed editor has told the grid
    return bool(self);
}

void TQxMultiGrid::UpdateEdit() {
    if (!FEditMode || fInPlaceEditUpdating) return;
    // the column's and the editor's handlers may free the column, or the grid with its form
    const TSurvival self(this);
    fInPlaceEditUpdating = true;
    std::exception_ptr refused;
    try {
        if (FInplaceRow < 0) FInplaceRow = FRowIndex;
        const TRect cells = GetCellsRect(DisplayRow(FInplaceRow));
        TQxMultiGridCustomColumn* selected = SelectedColumn();
        if (!self) return;
        FSelectedColumn = selected;
        if (TQxMultiGridCustomColumn* c = FSelectedColumn) {
            if (c->ReadOnly()) {
                if (FInplaceEdit) (void)FInplaceEdit->Hide();  // a freed editor has told the grid
                if (!self) return;
            } else {
                if (!FInplaceEdit) {
                    FInplaceEdit = new TQxInplaceEdit(this);
                    FInplaceEdit->SetGrid(this);
                    FInplaceEdit->SetParent(this);
                }
                FInplaceEdit->SetButtonVisible(false);
                const TSurvival column(c);
                // the cell's handlers are handed the editor and may free it: the grid forgets it then; a handler
                // that refuses the cell's loading is reported once the editor is over the cell: left over the cell
                // it was on, it took the keys typed next while the grid edited this one
                try {
                    c->AfterSetInplaceEdit(FInplaceEdit);
                } catch (...) {
                    refused = std::current_exception();
                }
                if (!self) return;
                if (!column || !FInplaceEdit) {
                    fInPlaceEditUpdating = false;
                    return;
                }
                const Integer left = cells.Left + c->Left(), top = cells.Top + c->Top();
                FInplaceEdit->Move(TRect(left, top, left + c->Width(), top + c->Height()));
                if (!self) return;
                if (!column || !FInplaceEdit) {
                    fInPlaceEditUpdating = false;
                    return;
                }
                FCanEditModify = FInplaceEdit->MaxLength() != -1;
                if (IsGridFocused()) FInplaceEdit->SelectAll();
            }
        }
    } catch (...) {
        if (self) fInPlaceEditUpdating = false;
        throw;
    }
    fInPlaceEditUpdating = false;
    if (refused) std::rethrow_exception(refused);
}

void TQxMultiGrid::InvalidateEditor() {
    if (FEditMode && FClicking) return;
    const TSurvival self(this);
    EndColumnEdit(false);
    if (!self) return;
    FInplaceCol = -1;
    FInplaceRow = -1;
    UpdateEdit();
}

void TQxMultiGrid::EndColumnEdit(bool AForgetLast) {
    // the text written and the popup closed run the column's handlers, which may free the grid with its form
    const TSurvival self(this);
    if (FEditTextModified && !Destroying()) FGridLink->UpdateRecord();
    if (!self) return;
    if (FLastSelectedColumn) {
        try {
            FLastSelectedColumn->CancelPopup();
            if (self && FInplaceEdit && FInplaceEdit->IsDroppedDown()) FInplaceEdit->CloseUp(true);
        } catch (...) {
            // a popup that cannot close must not keep the user in the cell
            if (self) FLastSelectedColumn = nullptr;
        }
        if (!self) return;
    }
    if (AForgetLast) FLastSelectedColumn = nullptr;
    FSelectedColumn = nullptr;
    RepaintCurrentRow();
}

void TQxMultiGrid::ShowEditorChar(Char AChar) {
    // the editor shown runs the column's handlers, which may free the grid with its form
    const TSurvival self(this);
    ShowEditor();
    if (!self) return;
    // Sent while the grid handles the character: the form has previewed it already and does not see it again.
    if (FInplaceEdit && FInplaceEdit->HandleAllocated()) SendMessage(FInplaceEdit->Handle(), WM_CHAR, AChar, 0);
}

void TQxMultiGrid::UpdateText() {
    if (FSelectedColumn && FInplaceEdit) SetEditText(FSelectedColumn, FInplaceEdit->Text());
}

void TQxMultiGrid::SetEditText(TQxMultiGridCustomColumn*, const String& AValue) {
    if (AValue == FEditText) return;
    FEditText = AValue;
    FEditTextModified = true;
}

String TQxMultiGrid::GetEditText(TQxMultiGridCustomColumn* AColumn) {
    if (FEditTextModified && FSuspendedEditMode) return FEditText;
    TQxMultiGridCustomColumn* column = AColumn ? AColumn : FSelectedColumn;
    if (!FGridLink->Active() || !column) return String();
    // the column's handler may free the column, or the grid with its form
    const TSurvival alive(column);
    column->RefreshColumnText();
    return alive ? column->Text() : String();
}

// ---- the selected column and the editor cell

Integer TQxMultiGrid::FindEditableColumn(bool AForward, Integer AFrom, Integer& AWrap) {
    AWrap = 0;
    IQxList<TQxMultiGridCustomColumn*>* layout = InplaceLayout();
    if (!layout) return 0;
    const Integer count = layout->GetCount();
    auto editable = [&](Integer i) {
        TQxMultiGridCustomColumn* c = layout->GetItem(i);
        return c->Visible() && !c->ReadOnly() && c->Width() > 0;
    };
    if (AForward) {
        for (Integer i = std::max(AFrom, 0); i < count; ++i)
            if (editable(i)) return i;
        AWrap = 1;
    } else {
        for (Integer i = std::min(AFrom, count - 1); i >= 0; --i)
            if (editable(i)) return i;
        AWrap = -1;
    }
    return 0;
}

TQxMultiGridCustomColumn* TQxMultiGrid::SelectedColumn() {
    if (FSelectedColumn) return FSelectedColumn;
    if (FInplaceRow < 0) FInplaceRow = FRowIndex;
    IQxList<TQxMultiGridCustomColumn*>* layout = InplaceLayout();
    if (!layout) return nullptr;
    const Integer count = layout->GetCount();
    Integer wrap = 0;
    if (FLastSelectedColumn) {
        // the user edited another row: keep to the corresponding cell
        const TRect cells = GetCellsRect(DisplayRow(FInplaceRow));
        const TPoint at(cells.Left + FLastSelectedColumn->Left(), cells.Top + FLastSelectedColumn->Top());
        FInplaceCol = ColumnOfOrderAtPoint(at, FLastSelectedColumn->Order());
        if (FInplaceCol < 0 || FInplaceCol >= count ||
            layout->GetItem(FInplaceCol)->FieldName() != FLastSelectedColumn->FieldName())
            FInplaceCol = ColumnAtPoint(at, true);
        if (FInplaceCol > 0 && FInplaceCol < count) {
            const Integer forward = FindEditableColumn(true, FInplaceCol, wrap);
            FInplaceCol = forward > 0 ? forward : FindEditableColumn(false, FInplaceCol, wrap);
        } else {
            FInplaceCol = FindEditableColumn(true, 0, wrap);
        }
    } else if (FWrapFlag != 0) {
        const Integer found = FWrapFlag > 0 ? FindEditableColumn(true, 0, wrap) : FindEditableColumn(false, count - 1, wrap);
        if (wrap == 0) FInplaceCol = found;
    } else if (FInplaceCol <= 0 || FInplaceCol >= count) {
        FInplaceCol = FindEditableColumn(true, 0, wrap);
    }
    if (FInplaceCol >= 0 && FInplaceCol < count) FSelectedColumn = layout->GetItem(FInplaceCol);
    if (!FLastSelectedColumn) FLastSelectedColumn = FSelectedColumn;
    return FSelectedColumn;
}

void TQxMultiGrid::ApplyColumnIme() {
    if (ColumnCount() == 0) return;
    FImeName = FOriginalImeName;
    FImeMode = FOriginalImeMode;
    FNeedRestoreImeName = !FImeName.empty();
    if (FInplaceEdit) {
        FInplaceEdit->SetImeName(FImeName);
        FInplaceEdit->SetImeMode(FImeMode);
    }
}

void TQxMultiGrid::SetSelectedColumn(TQxMultiGridCustomColumn* AColumn) {
    if (AColumn == FSelectedColumn) return;
    ApplyColumnIme();
    ::SetImeName(FImeName);
    if (HandleAllocated()) ::SetImeMode(Handle(), FImeMode);
    // the handler may free the grid, or the column
    const TSurvival self(this), column(AColumn);
    OnCellChange(FSelectedColumn, AColumn);
    if (!self) return;
    if (!column) AColumn = nullptr;
    EndColumnEdit(true);
    if (!self) return;
    if (AColumn && !column) AColumn = nullptr;
    FSelectedColumn = AColumn;
    FLastSelectedColumn = AColumn;
    if (IQxList<TQxMultiGridCustomColumn*>* layout = InplaceLayout()) {
        const Integer index = AColumn ? layout->IndexOf(AColumn) : -1;
        if (index >= 0) FInplaceCol = index;
    }
}

void TQxMultiGrid::SetFirstColumn() {
    // the row's layout asked for, the handler and the text written back may free the grid
    const TSurvival self(this);
    Integer wrap = 0;
    Integer index = FindEditableColumn(true, 0, wrap);
    if (!self) return;
    if (OnSelectFirstColumn && FInplaceRow >= 0) {
        TQxMultiGridCustomColumn* chosen = nullptr;
        OnSelectFirstColumn(this, chosen);
        if (!self) return;
        IQxList<TQxMultiGridCustomColumn*>* layout = InplaceLayout();
        if (!self) return;
        const Integer at = chosen && layout ? layout->IndexOf(chosen) : -1;
        if (at >= 0 && chosen->Visible() && !chosen->ReadOnly()) index = at;
    }
    FInplaceCol = index;
    EndColumnEdit(true);
    if (self) UpdateEdit();
}

void TQxMultiGrid::SelectNextCell(bool AForward) {
    // the row's layout asked for, the text written back, the move and the editor run handlers that may free
    // the grid or the column left
    const TSurvival self(this);
    TQxMultiGridCustomColumn* old = SelectedColumn();
    if (!self) return;
    IQxList<TQxMultiGridCustomColumn*>* layout = InplaceLayout();
    if (!self) return;
    const Integer oldIndex = old && layout ? layout->IndexOf(old) : FInplaceCol;
    const TSurvival oldAlive(old);
    EndColumnEdit(true);
    if (!self) return;
    Integer wrap = 0;
    const Integer next = FindEditableColumn(AForward, AForward ? oldIndex + 1 : oldIndex - 1, wrap);
    if (!self) return;
    FInplaceCol = next;
    FWrapFlag = wrap;
    if (FWrapFlag != 0) {
        MoveRows(FWrapFlag, false);
        if (!self) return;
        AfterMoveSelection();
        if (!self) return;
    }
    FWrapFlag = 0;
    UpdateEdit();
    if (!self) return;
    TQxMultiGridCustomColumn* now = SelectedColumn();
    if (now != old) OnCellChange(oldAlive ? old : nullptr, now);
}

// ---- what the editor asks

bool TQxMultiGrid::CanEditAcceptKey(Char AKey) {
    TQxMultiGridCustomColumn* c = SelectedColumn();
    if (!c) return false;
    // the column's handler may free the column, or the grid with its form
    const TSurvival self(this), column(c);
    if (!c->IsValidChar(AKey) || !self || !column) return false;
    if (c->Kind() != ckLookup || !FInplaceEdit) return true;
    const String text = FInplaceEdit->Text();
    const Integer start = FInplaceEdit->SelStart(), end = start + FInplaceEdit->SelLength();
    // a wholly selected text is replaced by the key; an empty one is checked like any other
    if (!text.empty() && start == 0 && end == Integer(text.size())) return true;
    const String candidate = (start == 0 && end == 0 ? text : text.substr(0, size_t(std::max(start, 0)))) + AKey;
    TStrings* pick = c->PickList();
    for (Integer i = 0; i < pick->Count(); ++i) {
        const String entry = pick->Strings(i);
        if (entry.size() >= candidate.size() && AnsiSameText(entry.substr(0, candidate.size()), candidate)) return true;
    }
    return false;
}

bool TQxMultiGrid::CanEditModify() {
    if (FReadOnly || !FGridLink->Active() || FGridLink->ReadOnly()) return false;
    TQxMultiGridCustomColumn* c = SelectedColumn();
    if (!c || c->ReadOnly() || !c->Field()) return false;
    TField* f = c->Field();
    if (!f->CanModify()) return false;
    if (f->IsBlob() && f->DataType() != ftWideMemo && !f->OnSetText) return false;
    // the columns' handlers the edit runs may free the grid
    const TSurvival self(this);
    FGridLink->Edit();
    if (!self || !FGridLink->Editing()) return false;
    FGridLink->Modified();
    return true;
}

IPtr<IQxProfiler> TQxMultiGrid::GetProfiler() {
    if (!fProfiler)
        if (auto ace = AppContextSupports<IQxProfilerACe>(GetTopAppContext())) fProfiler = ace->GetCPNTProfiler();
    return fProfiler;
}

void TQxMultiGrid::EditButtonClick() {
    TQxProfilerScope profiled(GetProfiler(), Name(), u"EditButtonClick");
    TQxMultiGridCustomColumn* c = SelectedColumn();
    if (!c) return;
    // the column's handlers may free the column, or the grid with its form
    const TSurvival self(this), column(c);
    try {
        bool allow = CanEditModify();
        c->OnAllowUserAction(c, allow);
        if (!self || !column || !allow) return;
        UpdateText();
        UpdateData();
        if (!self || !column) return;
        c->UserAction();
        if (!self) return;
        UpdateEdit();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        ShowMsg(u"Chyba", e.Message(), QRLMessageBox::mdExclamation, ParentForm(), false, 0);
    }
}

// ---- moving

bool TQxMultiGrid::TabLeavesGrid(TShiftState AShift) {
    TDataSet* ds = FGridLink->DataSet();
    if (!ds || !ds->Active()) return false;
    const bool back = InShiftState(AShift, ssShift);
    const bool atFirst = ds->Bof() || (ds->IsSequenced() && ds->RecNo() == 1);
    const bool atLast = ds->Eof() || (ds->IsSequenced() && ds->RecNo() == ds->RecordCount());
    if (!(back ? atFirst : atLast)) return false;
    const bool modified = ds->Modified() || FGridLink->IsModified();
    if (!back && FOptions.Contains(goAllowAppend) && (ds->State() != dsInsert || modified)) return false;
    IQxList<TQxMultiGridCustomColumn*>* layout = InplaceLayout();
    TQxMultiGridCustomColumn* c = SelectedColumn();
    const Integer index = c && layout ? layout->IndexOf(c) : FInplaceCol;
    Integer wrap = 0;
    FindEditableColumn(!back, back ? index - 1 : index + 1, wrap);
    return wrap != 0;
}

void TQxMultiGrid::MoveRows(Integer ADistance, bool AScrollWindow) {
    if (!FGridLink->Active() || ADistance == 0) return;
    TDataSet* ds = FGridLink->DataSet();
    // the record written, posted and moved runs the columns' and the dataset's handlers, which may free the grid
    // with its form, or the dataset
    const TSurvival self(this), data(ds);
    if (ds->State() == dsInsert) {
        ds->UpdateRecord();
        if (!self || !data) return;
        if (ds->Modified()) {
            ds->Post();
            if (!self || !data) return;
        } else {
            // an inserted record nothing was typed into is dropped, never posted empty
            if (ADistance < 0 || !ds->Eof()) {
                ds->Cancel();
                if (!self) return;
                EndColumnEdit(true);
                if (!self) return;
                FInplaceRow = -1;
                FInplaceCol = -1;
                UpdateEdit();
            }
            return;
        }
    }
    ds->CheckBrowseMode();
    if (!self || !data) return;
    MarkRowChanged(FRowIndex);
    const Integer buffers = FGridLink->BufferCount();
    if (AScrollWindow) {
        const Integer first = ADistance <= 0 ? ADistance - FRowIndex : ADistance + buffers - FRowIndex - 1;
        const Integer moved = ds->MoveBy(first);
        if (!self || !data) return;
        ds->MoveBy(ADistance - moved);
    } else {
        ds->MoveBy(ADistance);
    }
    if (!self || !data) return;
    if (ADistance == 1 && ds->Eof() && !AScrollWindow && FOptions.Contains(goAllowAppend) && CanEditShow() &&
        !FReadOnly) {
        CFxDataset::Append(ds);
        if (!self) return;
        SetEditMode(true);
        if (!self) return;
        SetFirstColumn();
        if (!self) return;
    } else if (FEditMode && !FSelectedColumn) {
        UpdateEdit();
        if (!self) return;
    }
    const Integer target = AScrollWindow ? FRowIndex : FRowIndex + ADistance;
    if (target >= 0 && target < buffers) MarkRowChanged(target);
}

void TQxMultiGrid::ClickRow(Integer ARow) {
    MarkRowChanged(FRowIndex);
    if (FGridLink->Active() && ARow < FDataRowCount) {
        Integer base = FRowIndex;
        if (FGridLink->Editing() && !FGridLink->IsModified() && FRowIndex == FDataRowCount - 1) --base;
        // the columns' and the grid's handlers the move runs may free the grid
        const TSurvival self(this);
        FGridLink->DataSet()->MoveBy(ARow - base);
        if (!self) return;
        AfterMoveSelection();
        if (!self) return;
    }
    MarkRowChanged(ARow);
}

Integer TQxMultiGrid::RowAtPoint(const TPoint& APoint) {
    if (GetCellsRect(0).Contains(APoint)) return -1;
    for (Integer row = 0; row < FDataRowCount; ++row)
        if (GetCellsRect(DisplayRow(row)).Contains(APoint)) return row;
    return -2;
}

Integer TQxMultiGrid::ColumnAtPoint(const TPoint& APoint, bool AInCells) {
    Integer row = RowAtPoint(APoint);
    if (row == -1) row = FRowIndex;
    if (row < 0 || !FActiveRows || !FGridLink->Active()) return 0;
    IQxList<TQxMultiGridCustomColumn*>* layout = LayoutOfRow(row);
    if (!layout) return 0;
    const TRect cells = GetCellsRect(DisplayRow(row));
    for (Integer i = 0; i < layout->GetCount(); ++i) {
        TQxMultiGridCustomColumn* c = layout->GetItem(i);
        if (!c->Visible()) continue;
        TRect r = c->GetBoundsRect();
        if (AInCells) r.Offset(cells.Left, cells.Top);
        if (r.Contains(APoint)) return i;
    }
    return 0;
}

Integer TQxMultiGrid::ColumnOfOrderAtPoint(const TPoint& APoint, Integer AOrder) {
    Integer row = RowAtPoint(APoint);
    if (row == -1) row = FRowIndex;
    if (row < 0 || !FActiveRows || !FGridLink->Active()) return -1;
    IQxList<TQxMultiGridCustomColumn*>* layout = LayoutOfRow(row);
    if (!layout) return -1;
    for (Integer i = 0; i < layout->GetCount(); ++i) {
        TQxMultiGridCustomColumn* c = layout->GetItem(i);
        if (c->Visible() && c->Order() == AOrder) return i;
    }
    return -1;
}

bool TQxMultiGrid::FocusGrid() {
    if (Focused()) return true;
    if (!TWinControlHelper::CanFocusInForm(this)) return true;
    // the focus's handlers (the OnEnter, the columns' in the editor shown) may free the grid: it took no focus
    const TSurvival self(this);
    SetFocus();
    return self && Focused();
}

// ---- actions

void TQxMultiGrid::DoGridAction(TQxGridAction AAction) {
    if (!FGridLink->Active()) return;
    TDataSet* ds = FGridLink->DataSet();
    // a move's handlers may free the grid: the selection is then not followed
    const TSurvival self(this);
    auto AfterMoveSelection = [this, &self] {
        if (self) this->AfterMoveSelection();
    };
    switch (AAction) {
    case gaToggleEditMode: SetEditMode(!FEditMode); break;
    case gaPrevCell: SelectNextCell(false); break;
    case gaNextCell: SelectNextCell(true); break;
    case gaRowUp: MoveRows(-1, false); AfterMoveSelection(); break;
    case gaRowDown: MoveRows(1, false); AfterMoveSelection(); break;
    case gaLineUp: MoveRows(-1, true); AfterMoveSelection(); break;
    case gaLineDown: MoveRows(1, true); AfterMoveSelection(); break;
    case gaPageUp: MoveRows(-FGridLink->BufferCount(), false); AfterMoveSelection(); break;
    case gaPageDown: MoveRows(FGridLink->BufferCount(), false); AfterMoveSelection(); break;
    case gaFirst: ds->First(); AfterMoveSelection(); break;
    case gaLast: ds->Last(); AfterMoveSelection(); break;
    case gaInsert:
        if (FOptions.Contains(goAllowInsert) && CanEditShow() && !FReadOnly) {
            ds->Insert();
            if (self) SetEditMode(true);
            if (self) SetFirstColumn();
        }
        break;
    case gaAppend:
        if (FOptions.Contains(goAllowAppend) && CanEditShow() && !FReadOnly) {
            CFxDataset::Append(ds);
            if (self) SetEditMode(true);
            if (self) SetFirstColumn();
        }
        break;
    case gaCancel:
        try {
            FGridLink->Reset();
            if (self) ds->Cancel();
        } catch (...) {
            // the record is cancelled when a handler of the columns' new text refuses (the editor one of them
            // showed again among them): the key still leaves the edit mode, or the next key edits a cell the
            // user left
            if (self && !FOptions.Contains(goAlwaysShowEditor)) SetEditMode(false);
            throw;
        }
        if (self && !FOptions.Contains(goAlwaysShowEditor)) SetEditMode(false);
        break;
    // marking, deleting and copying rows belong to the grid's selection side
    default: DoSelectionAction(AAction); break;
    }
}

// ---- keys

void TQxMultiGrid::KeyDown(Word& Key, TShiftState Shift) {
    // the OnKeyDown may free the grid
    const TSurvival self(this);
    TCustomControl::KeyDown(Key, Shift);
    if (!self || Key == 0) return;
    const TShiftState m = Mods(Shift);
    bool taken = true;
    switch (Key) {
    case VK_ESCAPE: DoGridAction(gaCancel); break;
    case VK_PRIOR:
        DoGridAction(m == cShift ? gaExtendPageUp : m == (cCtrl | cShift) ? gaInvertPageUp : gaPageUp);
        break;
    case VK_NEXT:
        DoGridAction(m == cShift ? gaExtendPageDown : m == (cCtrl | cShift) ? gaInvertPageDown : gaPageDown);
        break;
    case VK_END: DoGridAction(gaLast); break;
    case VK_HOME: DoGridAction(gaFirst); break;
    case VK_LEFT:
    case VK_RIGHT:
        if (m == (cShift | cAlt)) {
            if (TQxMultiGridCustomColumn* c = SelectedColumn())
                ResizeColumn(c, c->Width() + (Key == VK_LEFT ? -2 : 2), false);
        } else {
            DoGridAction(Key == VK_LEFT ? gaRowUp : gaRowDown);
        }
        break;
    case VK_UP: DoGridAction(m == cShift ? gaExtendUp : m == (cCtrl | cShift) ? gaToggleAndUp : gaRowUp); break;
    case VK_DOWN:
        DoGridAction(m == cShift ? gaExtendDown : m == (cCtrl | cShift) ? gaToggleAndDown : gaRowDown);
        break;
    case VK_INSERT:
        if (m == 0) DoGridAction(gaToggleAndNext);
        else if (m == cAlt) DoGridAction(gaInsert);
        else if (m == cCtrl) DoGridAction(gaSelectAll);
        else if (m == (cCtrl | cAlt)) DoGridAction(gaAppend);
        else taken = false;
        break;
    case VK_DELETE:
        if (m == cCtrl) DoGridAction(gaUnselectAll);
        else if (m == cAlt) DoGridAction(gaDelete);
        else taken = false;
        break;
    case cKeyA:
        if (m == (cCtrl | cShift)) DoGridAction(gaUnselectAll);
        else if (m == cCtrl) DoGridAction(gaSelectAll);
        else taken = false;
        break;
    case cKeyC:
    case cNumpad3:
        if (m == cCtrl) DoGridAction(gaCopy);
        else taken = false;
        break;
    case cKeyF:
        if (m == cCtrl && FGridLink->Active() && FGridLink->DataSet()->ActiveRecord() < RecordCount())
            FindValueInGrid();
        else taken = false;
        break;
    case VK_F2: DoGridAction(gaToggleEditMode); break;
    case VK_SPACE:
        if (m == cCtrl) SetVisibleLine(fVisibleLine >= 0 ? -1 : 0);
        else if (m == (cCtrl | cShift)) VisibleLinePopup(0, 0);
        else taken = false;
        break;
    default: taken = false; break;
    }
    if (taken) Key = 0;
}

void TQxMultiGrid::KeyPress(Char& Key) {
    const bool enter = Key == VK_RETURN && !FOptions.Contains(goAlwaysShowEditor);
    // the record written and the OnKeyPress may free the grid
    const TSurvival self(this);
    if (enter) FGridLink->UpdateRecord();
    if (!self) return;
    TCustomControl::KeyPress(Key);
    if (!self) return;
    if (enter) {
        if (!FEditMode) {
            EndColumnEdit(true);
            if (self) ShowEditor();
        }
        Key = 0;
    }
}

bool TQxMultiGrid::ChildKey(Word AKey, TWinControl* AChild) {
    TShiftState shift = CurrentShiftState();
    Word key = AKey;
    // the OnKeyDown, and the column's handlers when a list closes, may free the grid: the key is then taken
    const TSurvival self(this);
    OnKeyDown(AChild, key, shift);
    if (!self || key == 0) return true;
    const TShiftState m = Mods(shift);
    const LRESULT code = AChild ? SendMessage(AChild->Handle(), WM_GETDLGCODE, 0, 0) : 0;
    const bool wantsAll = (code & DLGC_WANTALLKEYS) != 0, wantsTab = (code & DLGC_WANTTAB) != 0;
    TQxMultiGridCustomColumn* c = SelectedColumn();
    auto* date = dynamic_cast<TQxMultiGridDateColumn*>(c);
    const bool pickOpen = FInplaceEdit && FInplaceEdit->ListVisible();
    const bool calendarOpen = date && date->PopupVisible();
    const bool rollOpen = FInplaceEdit && !pickOpen && FInplaceEdit->IsDroppedDown();
    const bool popupOpen = pickOpen || calendarOpen || rollOpen;
    const Integer whispered = FInplaceEdit ? FInplaceEdit->WhispererItemCount() : 0;
    switch (key) {
    case VK_TAB:
        if (InShiftState(shift, ssCtrl) || wantsTab) return false;
        // the open suggestion is taken first, also when Tab leaves the grid
        if (rollOpen) FInplaceEdit->CloseUp(true);
        if (!self) return true;
        if (TabLeavesGrid(m == cShift ? cShift : 0)) {
            Word k = key;
            KeyDown(k, shift);
            return false;
        }
        DoGridAction(InShiftState(shift, ssShift) ? gaPrevCell : gaNextCell);
        return true;
    case VK_RETURN:
        if (rollOpen) {
            FInplaceEdit->CloseUp(true);
            return true;
        }
        if (m != 0) return false;
        UpdateText();
        if (!Trim(FEditText).empty()) UpdateData();
        return false;
    case VK_ESCAPE:
        if (pickOpen) {
            FInplaceEdit->CloseUp(false);
            return true;
        }
        if (calendarOpen) {
            c->CancelPopup();
            return true;
        }
        if (rollOpen) {
            FInplaceEdit->CloseUp(false);
            return true;
        }
        return false;
    case VK_SPACE:
        if (m == cCtrl) SetVisibleLine(fVisibleLine >= 0 ? -1 : 0);
        else if (m == (cCtrl | cShift)) VisibleLinePopup(0, 0);
        else return false;
        return true;
    case VK_PRIOR:
    case VK_NEXT:
        if (wantsAll) return false;
        if (key == VK_PRIOR)
            DoGridAction(m == cShift ? gaExtendPageUp : m == (cCtrl | cShift) ? gaInvertPageUp : gaPageUp);
        else
            DoGridAction(m == cShift ? gaExtendPageDown : m == (cCtrl | cShift) ? gaInvertPageDown : gaPageDown);
        return true;
    case VK_END:
        if (m != cCtrl || wantsAll || rollOpen) return false;
        DoGridAction(gaLast);
        return true;
    case VK_HOME:
        if (m != cCtrl || wantsAll) return false;
        DoGridAction(gaFirst);
        return true;
    case VK_UP:
        if (popupOpen && whispered == 1) {
            FInplaceEdit->CloseUp(true);
            if (self) DoGridAction(gaRowUp);
            return true;
        }
        if (wantsAll || popupOpen) return false;
        DoGridAction(m == cShift ? gaExtendUp : m == (cCtrl | cShift) ? gaToggleAndUp : gaRowUp);
        return true;
    case VK_DOWN:
        if (popupOpen) {
            if (InShiftState(shift, ssAlt)) {
                FInplaceEdit->CloseUp(true);
                return true;
            }
            if (whispered != 1) return false;
            FInplaceEdit->CloseUp(true);
            if (self) DoGridAction(gaRowDown);
            return true;
        }
        if (wantsAll || InShiftState(shift, ssAlt)) return false;
        DoGridAction(m == cShift ? gaExtendDown : m == (cCtrl | cShift) ? gaToggleAndDown : gaRowDown);
        return true;
    case VK_DELETE:
        if (m == cCtrl) DoGridAction(gaUnselectAll);
        else if (m == cAlt) DoGridAction(gaDelete);
        else return false;
        return true;
    case VK_F2:
        DoGridAction(gaToggleEditMode);
        return true;
    default: return false;
    }
}

// ---- mouse

void TQxMultiGrid::LeftButtonDown(const TPoint& APoint) {
    if (!FGridLink->Active()) return;
    if (FOptions.Contains(goHeaders) && APoint.X >= GapSize() && APoint.Y >= 0 && APoint.Y <= FRowHeight) return;
    TQxMultiGridCustomColumn* old = FSelectedColumn;
    // the row's move, the editor and their handlers may free the grid
    const TSurvival self(this), oldAlive(old);
    for (Integer row = 0; row < FDataRowCount; ++row) {
        TRect r = GetRowRect(DisplayRow(row));
        r.Left -= EdgeLeft();
        r.Right += EdgeRight();
        if (!r.Contains(APoint)) continue;
        FClicking = true;
        try {
            if (row != FRowIndex) ClickRow(row);
            if (self && FEditMode) {
                // the layout of the row clicked, and of the editor's, asked for may free the grid
                const Integer index = ColumnAtPoint(APoint, true);
                IQxList<TQxMultiGridCustomColumn*>* layout = self ? InplaceLayout() : nullptr;
                if (!self) return;
                const bool writable = layout && index < layout->GetCount() && !layout->GetItem(index)->ReadOnly();
                if (writable) FInplaceCol = index;
                if (FEditTextModified && FInplaceEdit && FInplaceEdit->IsDroppedDown()) FInplaceEdit->CloseUp(true);
                if (self) FGridLink->UpdateRecord();
                if (self) EndColumnEdit(writable);
                if (self) UpdateEdit();
            }
        } catch (...) {
            if (self) FClicking = false;
            throw;
        }
        if (!self) return;
        FClicking = false;
        break;
    }
    if (FSelectedColumn != old && FSelectedColumn) OnCellChange(oldAlive ? old : nullptr, FSelectedColumn);
}

void TQxMultiGrid::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_CANCELMODE:
        // the form's focused control is the grid, also while its editor types: the editor hears it too
        if (FInplaceEdit) FInplaceEdit->Perform(CM_CANCELMODE, Message.WParam, Message.LParam);
        TCustomControl::Dispatch(Message);
        return;
    case WM_CHAR: {
        Char c = Char(Message.WParam);
        if (CanEditShow() && !FReadOnly && (c == VK_BACK || c >= u' ')) {
            // the form sees the character first; one it swallows opens no editor
            // the form's handlers may free it with the grid
            const TSurvival self(this);
            TTypedCharPreview preview(this, c);
            if (c != 0 && self) ShowEditorChar(c);
            return;
        }
        break;
    }
    case WM_IME_STARTCOMPOSITION_:
        // composing a character opens the editor, which takes what is composed
        TCustomControl::Dispatch(Message);
        ShowEditor();
        return;
    case CM_CHILDKEY: {
        auto* child = reinterpret_cast<TWinControl*>(Message.LParam);
        // a handler the key runs may free the grid with its editor: then the key is spent
        const TSurvival self(this);
        if (!Designing() && (ChildKey(Word(Message.WParam), child) || !self)) {
            Message.Result = 1;
            return;
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        const TPoint p(short(Message.LParam & 0xFFFF), short((Message.LParam >> 16) & 0xFFFF));
        // a press on the line toggle is remembered; the release toggles
        if (OnLineToggle(p)) {
            fVisibleLineClick = true;
            return;
        }
        // the layout asked for the header, and the handlers the press runs, may free the grid
        const TSurvival self(this);
        TQxMultiGridCustomColumn* sizing = nullptr;
        // a header border is dragged whether or not the grid can take the focus
        if (SizingHitTest(p.X, p.Y, sizing)) {
            TCustomControl::Dispatch(Message);
            return;
        }
        if (!self) return;
        try {
            LeftButtonDown(p);
        } catch (...) {
            // a press refused by a handler still takes the focus, as a press on any control does: the keys
            // typed next go to the editor it placed, not to a grid that thinks its editor has them
            try {
                if (self) FocusGrid();
            } catch (...) {
            }
            throw;
        }
        if (self && FocusGrid() && self) TCustomControl::Dispatch(Message);
        return;
    }
    case WM_LBUTTONUP: {
        if (!fVisibleLineClick) break;
        fVisibleLineClick = false;
        const TPoint p(short(Message.LParam & 0xFFFF), short((Message.LParam >> 16) & 0xFFFF));
        if (OnLineToggle(p)) SetVisibleLine(fVisibleLine >= 0 ? -1 : 0);
        return;
    }
    case WM_RBUTTONDOWN: {
        // the OnMouseDown may free the grid
        const TSurvival self(this);
        TCustomControl::Dispatch(Message);
        if (!self) return;
        const TPoint p(short(Message.LParam & 0xFFFF), short((Message.LParam >> 16) & 0xFFFF));
        if (Message.WParam == 2 && FOptions.Contains(goHeaders) && p.X <= GapSize() && p.Y <= FRowHeight &&
            HasSeveralLines())
            VisibleLinePopup(p.X, p.Y);
        return;
    }
    case WM_MOUSEMOVE: {
        const TPoint p(short(Message.LParam & 0xFFFF), short((Message.LParam >> 16) & 0xFFFF));
        HeaderHint(p);
        break;
    }
    case WM_LBUTTONDBLCLK: {
        const TPoint p(short(Message.LParam & 0xFFFF), short((Message.LParam >> 16) & 0xFFFF));
        if (FRowCount > 0 && GetCellsRect(DisplayRow(FRowIndex)).Contains(p)) {
            // the handler may free the grid
            const TSurvival self(this);
            OnDblClick(this);
            if (!self) return;
        }
        break;
    }
    case WM_SETFOCUS: {
        // the OnEnter may free the grid
        const TSurvival self(this);
        TCustomControl::Dispatch(Message);
        if (!self) return;
        const bool fromEditor = FInplaceEdit && FInplaceEdit->HandleAllocated() &&
                                HWND(Message.WParam) == FInplaceEdit->Handle();
        if (!fromEditor) {
            FOriginalImeName = FImeName;
            FOriginalImeMode = FImeMode;
            FOriginalKbLayout = GetKeyboardLayout(0);
            ApplyColumnIme();
            RepaintCurrentRow();
        }
        try {
            // the editor shown runs the column's handlers, which may free the grid with its form
            if (!fromEditor) UpdateEdit();
            if (self && FSuspendedEditMode) UpdateEdit();
        } catch (...) {
            // a handler that refused the editor's loading has not kept the edit mode suspended: the grid has
            // the focus, and the text the editor shows next is the cell's, not one typed before
            if (self) FSuspendedEditMode = false;
            throw;
        }
        if (!self) return;
        FSuspendedEditMode = false;
        if (!FEditMode) RepaintCurrentRow();
        RepaintGrid();
        return;
    }
    case WM_KILLFOCUS: {
        // the exit may free the grid (an OnExit that closes its part of the form)
        const TSurvival self(this);
        TCustomControl::Dispatch(Message);
        if (!self) return;
        FSuspendedEditMode = FEditMode;
        const bool toEditor = FInplaceEdit && FInplaceEdit->HandleAllocated() &&
                              HWND(Message.WParam) == FInplaceEdit->Handle();
        if (FEditMode && FInplaceEdit && !toEditor && !FOptions.Contains(goAlwaysShowEditor) && !HideInplaceEdit())
            return;
        if (!FEditMode) RepaintCurrentRow();
        FImeName = FOriginalImeName;
        FImeMode = FOriginalImeMode;
        if (FNeedRestoreImeName && !toEditor) {
            ActivateKeyboardLayout(FOriginalKbLayout, KLF_ACTIVATE);
            if (HandleAllocated()) ::SetImeMode(Handle(), FOriginalImeMode);
        }
        RepaintCurrentRow();
        RepaintSelectedRows();
        return;
    }
    case WM_MOUSEWHEEL: {
        TCustomControl::Dispatch(Message);
        if (Message.Result != 0) return;
        // an open roll drop-down keeps the wheel for its list
        const bool rollOpen = FInplaceEdit && !FInplaceEdit->ListVisible() && FInplaceEdit->IsDroppedDown();
        if (!rollOpen && TWinControlHelper::IsInActiveWindow(this)) {
            const short delta = short((Message.WParam >> 16) & 0xFFFF);
            DoGridAction(delta < 0 ? gaRowDown : gaRowUp);
            Message.Result = 1;
        }
        return;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        if (fInScroll) return;
        // the move's handlers may free the grid with its form
        const TSurvival self(this);
        fInScroll = true;
        try {
            Scrolled(Integer(Message.WParam & 0xFFFF), Integer((Message.WParam >> 16) & 0xFFFF));
        } catch (...) {
            if (self) fInScroll = false;
            throw;
        }
        if (self) fInScroll = false;
        return;
    }
    case CM_EXIT: {
        if (FOptions.Contains(goClearHighlightRowOnLostFocus)) FActiveRows->Clear();
        // the cancel's or the post's handlers may free the grid with its form
        const TSurvival self(this);
        if (FGridLink->Active()) {
            try {
                TDataSet* ds = FGridLink->DataSet();
                if (FOptions.Contains(goCancelOnExit) && ds->State() == dsInsert && !ds->Modified() &&
                    !FGridLink->IsModified())
                    ds->Cancel();
                else
                    FGridLink->UpdateRecord();
            } catch (...) {
                if (self) SetFocus();
                throw;
            }
        }
        if (!self) return;
        break;
    }
    default: break;
    }
    TCustomControl::Dispatch(Message);
}

bool TQxMultiGrid::OnLineToggle(const TPoint& APoint) {
    return FOptions.Contains(goHeaders) && HasSeveralLines() && !Designing() && GapToggleRect().Contains(APoint);
}

void TQxMultiGrid::HeaderHint(const TPoint& APoint) {
    // The hint window shows what it was given: a change of the text takes the old hint away and starts anew.
    const auto off = [&] {
        if (ShowHint() || fHintColumn) CancelHint();
        SetShowHint(false);
        fHintColumn = nullptr;
    };
    const auto show = [&](const String& AHint) {
        if (AHint == Hint() && ShowHint()) return;
        SetHint(AHint);
        CancelHint();
        SetShowHint(true);
        HintMouseControl(this);
    };
    if (!FOptions.Contains(goHeaders) || Designing() || APoint.Y > FRowHeight) {
        off();
        return;
    }
    if (APoint.X < GapSize() && HasSeveralLines()) {
        const String hint = Format(u"Prepne zobrazenie riadku (%s)", {ShortCutToText(ShortCut(VK_SPACE, cCtrl))}) +
                            u"\r\n" +
                            Format(u"Otvorí ponuku (%s)", {ShortCutToText(ShortCut(VK_SPACE, cCtrl | cShift))});
        fHintColumn = nullptr;
        show(hint);
        return;
    }
    TQxMultiGridCustomColumn* column = nullptr;
    Integer row = RowAtPoint(APoint);
    if (row < 0) row = FRowIndex;
    if (FActiveRows && FGridLink->Active())
        if (IQxList<TQxMultiGridCustomColumn*>* layout = LayoutOfRow(row)) {
            const TRect header = GetCellsRect(0);
            for (Integer i = 0; i < layout->GetCount() && !column; ++i) {
                TRect r = layout->GetItem(i)->GetBoundsRect();
                r.Offset(header.Left, header.Top);
                if (r.Contains(APoint)) column = layout->GetItem(i);
            }
        }
    if (!column) {
        off();
        return;
    }
    if (column == fHintColumn) return;
    fHintColumn = column;
    show(Trim(column->Hint()).empty() ? column->StoredCaption() : column->Hint());
}

void TQxMultiGrid::Scrolled(Integer ACode, Integer APos) {
    if (!FEditMode && !FocusGrid()) return;
    TDataSet* ds = FGridLink->Active() ? FGridLink->DataSet() : nullptr;
    switch (ACode) {
    case SB_LINEUP: DoGridAction(gaLineUp); break;
    case SB_LINEDOWN: DoGridAction(gaLineDown); break;
    case SB_PAGEUP: DoGridAction(gaPageUp); break;
    case SB_PAGEDOWN: DoGridAction(gaPageDown); break;
    case SB_TOP: DoGridAction(gaFirst); break;
    case SB_BOTTOM: DoGridAction(gaLast); break;
    case SB_THUMBPOSITION: {
        if (!ds) break;
        SCROLLINFO info;
        info.fMask = SIF_ALL;
        GetScrollInfo(Handle(), SB_VERT, info);
        // where the thumb was let go: the bar's track position while it tracks, else the message's 16 bits
        const Integer thumb = info.nTrackPos != info.nPos ? info.nTrackPos : APos;
        if (ds->IsSequenced()) {
            const Integer pos = thumb;
            if (pos <= 1) DoGridAction(gaFirst);
            else if (pos >= ds->RecordCount()) DoGridAction(gaLast);
            else {
                // the move's handlers may free the grid with its form
                const TSurvival self(this);
                ds->SetRecNo(pos);
                if (self) AfterMoveSelection();
            }
        } else {
            switch (thumb) {
            case 0: DoGridAction(gaFirst); break;
            case 1: DoGridAction(gaPageUp); break;
            case 3: DoGridAction(gaPageDown); break;
            case 4: DoGridAction(gaLast); break;
            default: break;
            }
        }
        break;
    }
    default: break;
    }
}
