// Navigation of the data-aware grid: keys, mouse, wheel and its own vertical scroll bar move the dataset, the
// grid follows the dataset's notifications, and Shift/Ctrl select rows.
#include <algorithm>

#include "gridbase/uVclDBGrids.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/MessageBox.h"

namespace {
constexpr Cardinal WM_IME_STARTCOMPOSITION_ = 0x010D;
} // namespace

bool TQVclCustomDBGrid::TryTakeFocus() {
    if (FAcquireFocus && CanFocus() && !Designing()) {
        // the OnEnter may free the grid: it then takes no focus
        const TSurvival self(this);
        SetFocus();
        if (!self) return false;
        return Focused() || (InplaceEditor() && InplaceEditor()->Focused());
    }
    return true;
}

void TQVclCustomDBGrid::ClearSelection() {
    if (FOptions.Contains(dgMultiSelect)) {
        // the marks' handler may free the grid
        const TSurvival self(this);
        FBookmarks->Clear();
        if (self) FSelecting = false;
    }
}

void TQVclCustomDBGrid::ApplyUpdateData() { FDataLink->UpdateData(); }

void TQVclCustomDBGrid::MoveToColumn(Integer RawCol, Integer Direction) {
    // the typed text written to its field, and the column's handlers, may free the grid
    const TSurvival self(this);
    FDataLink->UpdateData();
    if (!self) return;
    RawCol = std::max<Integer>(std::min(RawCol, ColCount() - 1), FIndicatorOffset);
    if (Direction != 0) {
        while (RawCol >= FIndicatorOffset && RawCol < ColCount() && GetColWidths(RawCol) <= 0) RawCol += Direction;
        if (RawCol < FIndicatorOffset || RawCol >= ColCount()) return;
    }
    if (RawCol == Col()) return;
    // A cell the grid refuses is not entered: its column neither leaves the current one nor is told of an enter.
    if (!CellMayBecomeCurrent(RawCol, Row()) || !self) return;
    if (!FInColExit) {
        const Integer old = Col();
        FInColExit = true;
        try {
            NotifyColExit();
        } catch (...) {
            if (self) FInColExit = false;
            throw;
        }
        if (!self) return;
        FInColExit = false;
        if (Col() != old) return;
    }
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditorWindow();
    SetCol(RawCol);
    if (self && Col() == RawCol) NotifyColEnter();
}

void TQVclCustomDBGrid::DataChanged() {
    if (!HandleAllocated()) return;
    if (!UpdateRowCount()) return;
    SyncVerticalScrollBar();
    // the editor's field handlers may free the grid with its form
    const TSurvival self(this);
    SyncCurrentRow();
    if (!self) return;
    InvalidateEditorWindow();
    if (!self) return;
    ValidateRect(Handle(), nullptr);
    Invalidate();
}

void TQVclCustomDBGrid::SyncCurrentRow() {
    if (!FDataLink->Active() || !HandleAllocated() || IsLoading()) return;
    const Integer row = FDataLink->ActiveRecord() + FTitleOffset;
    // the editor's field handlers may free the grid with its form
    const TSurvival self(this);
    if (row != Row() && row < RowCount()) {
        if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditorWindow();
        if (self) TQVclCustomGrid::SetCurrentCell(Col(), row, false, false);
        if (self) InvalidateEditorWindow();
        if (!self) return;
    }
    if (SuppressEditorRefresh()) return;
    TField* f = SelectedField();
    if (!f) return;
    const String text = f->Text();
    if (self && text != FEditText) InvalidateEditorWindow();
}

void TQVclCustomDBGrid::RecordChanged(TField* Field) {
    if (!HandleAllocated()) return;
    if (!Field) Invalidate();
    else
        for (Integer i = 0; i < FColumns->Count(); ++i)
            if (FColumns->Items(i)->FField == Field) InvalidateOneColumn(DataToRawColumn(i));
    if (SuppressEditorRefresh()) return;
    TField* sel = SelectedField();
    if ((Field && Field != sel) || !sel) return;
    // the field's handlers may free the grid with its form
    const TSurvival self(this);
    const String text = sel->Text();
    if (!self || text == FEditText) return;
    if (SysLocalePrimaryLanguage() == LANG_KOREAN && !FIsESCKey) return;
    InvalidateEditorWindow();
    if (self && InplaceEditor()) InplaceEditor()->Deselect();
}

void TQVclCustomDBGrid::UpdateDataFromEditor() {
    TField* f = SelectedField();
    if (!f) return;
    // the field's OnGetText may free the grid with its form
    const TSurvival self(this);
    const String text = f->Text();
    if (self && text != FEditText) f->SetEditText(FEditText);
}

void TQVclCustomDBGrid::FocusFieldControl(TField** FieldRef) {
    if (!FieldRef || !*FieldRef) return;
    // the move to the field's column may free the grid
    const TSurvival self(this);
    SetSelectedField(*FieldRef);
    if (!self) return;
    if (SelectedField() == *FieldRef && TryTakeFocus()) {
        *FieldRef = nullptr;
        SetEditorMode(true);
    }
}

// ---- Scrolling with the dataset ---------------------------------------------------------------------------------
void TQVclCustomDBGrid::Scroll(Integer Distance) {
    if (!HandleAllocated()) return;
    TGridDrawInfo info;
    ComputeDrawGeometry(info);
    TRect oldRect = CellRangeRect(0, Row(), ColCount() - 1, Row());
    if (FDataLink->ActiveRecord() >= RowCount() - FTitleOffset && !UpdateRowCount()) return;
    SyncVerticalScrollBar();
    // the editor's field handlers may free the grid with its form
    const TSurvival self(this);
    SyncCurrentRow();
    if (!self) return;
    TRect newRect = CellRangeRect(0, Row(), ColCount() - 1, Row());
    for (TRect* r : {&oldRect, &newRect}) {
        r->Left = 0;
        r->Right = ClientWidth();
        r->Inflate(0, info.Vert.EffectiveLineWidth);
    }
    ValidateRect(Handle(), &oldRect);
    InvalidateRect(Handle(), &oldRect, false);
    InvalidateRect(Handle(), &newRect, false);
    if (Distance != 0) {
        HideEditorWindow();
        if (!self) return;
        try {
            if (std::abs(Distance) > VisibleRowCount()) {
                Invalidate();
            } else {
                const Integer rowHeight = DefaultRowHeight() + (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0);
                if (FOptions.Contains(dgIndicator)) InvalidateOneCell(0, FSelRow);
                TRect area = CellRangeRect(0, FTitleOffset, ColCount() - 1, std::min(1000, RowCount() - 1));
                area.Left = 0;
                area.Right = ClientWidth();
                area.Bottom = ClientHeight();
                ScrollWindowEx(Handle(), 0, -rowHeight * Distance, &area, &area, 0, nullptr, SW_INVALIDATE);
                if (FOptions.Contains(dgIndicator)) InvalidateOneCell(0, Row());
            }
        } catch (...) {
            if (FOptions.Contains(dgAlwaysShowEditor)) SetEditorMode(true);
            throw;
        }
        if (FOptions.Contains(dgAlwaysShowEditor)) SetEditorMode(true);
        if (!self) return;
    }
    if (FUpdateLock == 0) Update();
}

void TQVclCustomDBGrid::SyncVerticalScrollBar() {
    if (!FDataLink->Active()) {
        FOldScrollBarVisible = false;
        return;
    }
    if (!HandleAllocated()) return;
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(Handle(), SB_VERT, si);
    TDataSet* ds = FDataLink->DataSet();
    bool visible;
    if (ds->IsSequenced()) {
        visible = VisibleRowCount() < ds->RecordCount();
        si.nMin = 1;
        si.nPage = Cardinal(std::max(0, VisibleRowCount()));
        si.nMax = Integer(ds->RecordCount() + si.nPage - 1);
        if (ds->State() == dsInactive || ds->State() == dsBrowse || ds->State() == dsEdit) si.nPos = ds->RecNo();
    } else {
        visible = true;
        si.nMin = 0;
        si.nMax = 4;
        si.nPage = 0;
        si.nPos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
    si.fMask = SIF_ALL;
    ShowScrollBar(Handle(), SB_VERT, visible);
    if (visible) SetScrollInfo(Handle(), SB_VERT, si, true);
    if (visible != FOldScrollBarVisible)
        SetWindowPos(Handle(), 0, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    FOldScrollBarVisible = visible;
}

void TQVclCustomDBGrid::HandleVScroll(Integer Code, Integer Pos) {
    if (!TryTakeFocus() || !FDataLink->Active()) return;
    TDataSet* ds = FDataLink->DataSet();
    switch (Code) {
    case SB_LINEUP: MoveBy(-(FDataLink->ActiveRecord() + 1)); break;
    case SB_LINEDOWN: MoveBy(FDataLink->RecordCount() - FDataLink->ActiveRecord()); break;
    case SB_PAGEUP: MoveBy(-VisibleRowCount()); break;
    case SB_PAGEDOWN: MoveBy(VisibleRowCount()); break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    case SB_THUMBPOSITION: {
        const Cardinal now = GetTickCount();
        if (now - FLastScrollTime < 2 * GetDoubleClickTime() && FLastScrollTime != 0) return;
        if (ds->IsSequenced()) {
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            GetScrollInfo(Handle(), SB_VERT, si);
            const Integer p = si.nTrackPos ? si.nTrackPos : Pos;
            if (p <= 1) ds->First();
            else if (p < ds->RecordCount()) ds->SetRecNo(p);
            else ds->Last();
        } else {
            // the move's handlers may free the grid
            const TSurvival self(this);
            switch (Pos) {
            case 0: ds->First(); break;
            case 1: MoveBy(FDataLink->Bof() ? VisibleRowCount() : -VisibleRowCount()); break;
            case 2:
                if (FDataLink->Bof()) MoveBy(VisibleRowCount());
                else if (FDataLink->Eof()) MoveBy(-VisibleRowCount());
                break;
            case 3: MoveBy(FDataLink->Eof() ? -VisibleRowCount() : VisibleRowCount()); break;
            case 4: ds->Last(); break;
            default: break;
            }
            if (self) FLastScrollTime = GetTickCount();
        }
        break;
    }
    default: break;
    }
}

void TQVclCustomDBGrid::NotifyTopLeftChanged() {
    InvalidateTitles();
    TQVclCustomGrid::NotifyTopLeftChanged();
}

namespace {
thread_local bool tKillingFocus = false;
}

void TQVclCustomDBGrid::InvalidateSelection() { InvalidateSelectionOnFocus(tKillingFocus); }

void TQVclCustomDBGrid::InvalidateSelectionOnFocus(bool AKillFocus) {
    if (!FDataLink) return;
    TGridRect sel = Selection();
    sel.Left = 0;
    if (!AKillFocus) fSelectionOnKillFocus = sel;
    // A focus frame spans the whole row band: the rows are invalidated across the client width.
    const auto invalidate = [this](const TGridRect& r) {
        if (CanDrawFocusFrame()) {
            TGridDrawInfo info;
            ComputeDrawGeometry(info);
            InvalidateRowSpan(r, info);
        } else {
            InvalidateCellRange(r);
        }
    };
    invalidate(sel);
    if (AKillFocus) invalidate(fSelectionOnKillFocus);
    if (FDataLink->Active())
        for (Integer r = 0; r < FDataLink->RecordCount(); ++r)
            if (IsRowSelected(r)) InvalidateRow(r + FTitleOffset);
}

void TQVclCustomDBGrid::NotifyColumnMoved(Integer FromIndex, Integer ToIndex) {
    const Integer from = RawToDataColumn(FromIndex), to = RawToDataColumn(ToIndex);
    if (from >= 0 && from < FColumns->Count()) FColumns->Items(from)->SetIndex(to);
    OnColumnMoved(this, from, to);
}

void TQVclCustomDBGrid::ColWidthsChanged() {
    // the editor moved or hidden may run its exit, which may free the grid
    const TSurvival self(this);
    TQVclCustomGrid::ColWidthsChanged();
    if (!self) return;
    // Also called while the grid is being made, before its columns and link exist.
    if (IsLoading() || !FColumns || !FDataLink) return;
    if ((FDataLink->Active() || FColumns->State() == csCustomized) && TryLayoutLock()) {
        try {
            for (Integer i = FIndicatorOffset; i < ColCount(); ++i) {
                const Integer d = RawToDataColumn(i);
                if (d < FColumns->Count()) FColumns->Items(d)->ApplyWidth(GetColWidths(i));
            }
        } catch (...) {
            EndLayout();
            throw;
        }
        EndLayout();
    }
}

void TQVclCustomDBGrid::AutoScrollTick(TAutoScrollDirections Direction) {
    if (FDataLink->Active()) {
        if (Direction.Contains(sdUp)) MoveBy(-(FDataLink->ActiveRecord() + 1));
        else if (Direction.Contains(sdDown)) MoveBy(FDataLink->RecordCount() - FDataLink->ActiveRecord());
        Direction.Exclude(sdUp);
        Direction.Exclude(sdDown);
    }
    if (Direction.Contains(sdLeft) || Direction.Contains(sdRight)) TQVclCustomGrid::AutoScrollTick(Direction);
}

bool TQVclCustomDBGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    bool handled = false;
    // a handler that freed the grid has taken the turn
    const TSurvival self(this);
    OnMouseWheelDown(this, Shift, MousePos, handled);
    if (!self) return true;
    if (!handled && FDataLink->Active()) {
        MoveBy(1);
        handled = true;
    }
    return handled;
}

bool TQVclCustomDBGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    bool handled = false;
    // a handler that freed the grid has taken the turn
    const TSurvival self(this);
    OnMouseWheelUp(this, Shift, MousePos, handled);
    if (!self) return true;
    if (!handled && FDataLink->Active()) {
        MoveBy(-1);
        handled = true;
    }
    return handled;
}

// ---- Keyboard ---------------------------------------------------------------------------------------------------
bool TQVclCustomDBGrid::CanGridAcceptKey(Word, TShiftState) { return true; }

bool TQVclCustomDBGrid::UntouchedInsert() {
    TDataSet* ds = FDataLink->DataSet();
    return ds->State() == dsInsert && !ds->Modified() && !FDataLink->IsModified();
}

void TQVclCustomDBGrid::MoveWithSelection(bool Select, Integer Direction) {
    // the move's handlers (the dataset's, the grid's own) may free the grid
    const TSurvival self(this);
    IncUpdateLock();
    try {
        // The selection changes once the dataset has moved: a move it refuses (a post that fails) leaves the
        // selection as it was.
        enum { keep, clear, start, unselect } change = keep;
        bool selectReached = false;
        TBytes here;
        if (FOptions.Contains(dgMultiSelect) && FDataLink->Active()) {
            if (!Select || !InShiftState(KeyboardShiftState(), ssShift)) {
                change = clear;
            } else if (!FSelecting) {
                here = FDataLink->DataSet()->Bookmark();
                change = start;
                selectReached = true;
            } else {
                here = FDataLink->DataSet()->Bookmark();
                Integer cmp = FDataLink->DataSet()->CompareBookmarks(here, FSelectionAnchor);
                cmp = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
                if (cmp == -Direction) change = unselect;
                else selectReached = true;
            }
        }
        MoveBy(Direction);
        if (!self) return;
        // a dataset the move's handlers freed or closed has no rows left to mark
        if (!FDataLink->Active()) change = clear, selectReached = false;
        switch (change) {
        case clear: ClearSelection(); break;
        case start:
            FSelectionAnchor = here;
            FBookmarks->SetSelected(here, true);
            if (self) FSelecting = true;
            break;
        case unselect: FBookmarks->SetSelected(here, false); break;
        case keep: break;
        }
        // the marks' handler may free the grid too
        if (!self) return;
        // the row left behind may have scrolled away from where it was invalidated
        if (change == start || change == unselect) Invalidate();
        // a dataset the marks' handler freed or closed has no row left to mark
        if (selectReached && FDataLink->Active()) FBookmarks->SetCurrentRowSelected(true);
    } catch (...) {
        if (self) DecUpdateLock();
        throw;
    }
    if (self) DecUpdateLock();
}

void TQVclCustomDBGrid::NextRow(bool Select) {
    TDataSet* ds = FDataLink->DataSet();
    const TSurvival self(this);
    if (!UntouchedInsert()) {
        MoveWithSelection(Select, 1);
    } else if (!FDataLink->Eof()) {
        ds->Cancel();
    } else {
        return;
    }
    if (!self) return;
    if (FDataLink->Eof() && ds->CanModify() && !FReadOnly && FOptions.Contains(dgEditing)) ds->Append();
}

void TQVclCustomDBGrid::PriorRow(bool Select) {
    if (UntouchedInsert() && FDataLink->Eof()) FDataLink->DataSet()->Cancel();
    else MoveWithSelection(Select, -1);
}

void TQVclCustomDBGrid::Tab(bool GoForward) {
    // the row's and the column's handlers may free the grid
    const TSurvival self(this);
    IncUpdateLock();
    try {
        Integer c = Col();
        const Integer start = c;
        for (;;) {
            c += GoForward ? 1 : -1;
            if (c >= ColCount()) {
                NextRow(false);
                c = FIndicatorOffset;
            } else if (c < FIndicatorOffset) {
                PriorRow(false);
                c = ColCount() - 1;
            }
            if (!self) return;
            if (c == start || GetTabStops(c)) break;
        }
        MoveToColumn(c, 0);
    } catch (...) {
        if (self) DecUpdateLock();
        throw;
    }
    if (self) DecUpdateLock();
}

bool TQVclCustomDBGrid::DeletePrompt() {
    const String text = FBookmarks->Count() > 1 ? u"Delete all selected records?" : u"Delete record?";
    if (!FOptions.Contains(dgConfirmDelete)) return true;
    return MessageBox(HandleAllocated() ? Handle() : 0, text, u"Confirm", MB_OKCANCEL | MB_ICONQUESTION) != IDCANCEL;
}

void TQVclCustomDBGrid::KeyDown(Word& Key, TShiftState Shift) {
    // the OnKeyDown, and the handlers of a move, may free the grid
    const TSurvival self(this);
    TWinControl::KeyDown(Key, Shift);
    if (!self || Key == 0 || !FDataLink->Active()) return;
    // the OnAcceptKey may free the grid (the framework grid has asked it about this key once already)
    const bool accepted = CanGridAcceptKey(Key, Shift);
    if (!self || !accepted) return;
    if (UseRightToLeftAlignment()) {
        if (Key == VK_LEFT) Key = VK_RIGHT;
        else if (Key == VK_RIGHT) Key = VK_LEFT;
    }
    TDataSet* ds = FDataLink->DataSet();
    if (InShiftState(Shift, ssCtrl)) {
        // These moves clear the selection; once the dataset has moved, so that a refused move keeps it.
        switch (Key) {
        case VK_UP:
        case VK_PRIOR:
            MoveBy(-FDataLink->ActiveRecord());
            if (self) ClearSelection();
            break;
        case VK_DOWN:
        case VK_NEXT:
            MoveBy(FDataLink->BufferCount() - FDataLink->ActiveRecord() - 1);
            if (self) ClearSelection();
            break;
        case VK_END:
            ds->Last();
            if (self) ClearSelection();
            break;
        case VK_HOME:
            ds->First();
            if (self) ClearSelection();
            break;
        case VK_LEFT: MoveToColumn(FIndicatorOffset, 1); break;
        case VK_RIGHT: MoveToColumn(ColCount() - 1, -1); break;
        case VK_DELETE:
            if (!FReadOnly && FDataLink->ActiveRecord() < FDataLink->RecordCount() && ds->CanModify() &&
                !ds->IsEmpty() && DeletePrompt()) {
                if (FBookmarks->Count() == 0) ds->Delete();
                else FBookmarks->Delete();
            }
            break;
        default: break;
        }
        return;
    }
    switch (Key) {
    case VK_TAB:
        if (!InShiftState(Shift, ssAlt)) Tab(!InShiftState(Shift, ssShift));
        break;
    case VK_ESCAPE:
        if (SysLocalePrimaryLanguage() == LANG_KOREAN) FIsESCKey = true;
        FDataLink->Reset();
        if (self) ClearSelection();
        if (self && !FOptions.Contains(dgAlwaysShowEditor)) HideEditorWindow();
        break;
    case VK_PRIOR:
    case VK_NEXT:
        MoveBy(Key == VK_PRIOR ? -VisibleRowCount() : VisibleRowCount());
        if (self) ClearSelection();
        break;
    case VK_HOME:
    case VK_END:
        if (ColCount() - FIndicatorOffset == 1 || FOptions.Contains(dgRowSelect)) {
            if (Key == VK_HOME) ds->First();
            else ds->Last();
            if (self) ClearSelection();
        } else if (Key == VK_HOME) {
            MoveToColumn(FIndicatorOffset, 1);
        } else {
            MoveToColumn(ColCount() - 1, -1);
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (FOptions.Contains(dgRowSelect)) {
            if (Key == VK_LEFT) PriorRow(false);
            else NextRow(false);
        } else if (Key == VK_LEFT) {
            MoveToColumn(Col() - 1, -1);
        } else {
            MoveToColumn(Col() + 1, 1);
        }
        break;
    case VK_UP: PriorRow(true); break;
    case VK_DOWN: NextRow(true); break;
    case VK_INSERT:
        if (ds->CanModify() && !FReadOnly && FOptions.Contains(dgEditing)) {
            ds->Insert();
            if (self) ClearSelection();
        }
        break;
    case VK_F2: SetEditorMode(true); break;
    default: break;
    }
}

void TQVclCustomDBGrid::KeyPress(Char& Key) {
    FIsESCKey = false;
    if (!FOptions.Contains(dgAlwaysShowEditor) && Key == u'\r') {
        // the typed text written to its field may free the grid
        const TSurvival self(this);
        FDataLink->UpdateData();
        if (!self) return;
    }
    TQVclCustomGrid::KeyPress(Key);
}

// ---- Mouse ------------------------------------------------------------------------------------------------------
void TQVclCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    if (!TryTakeFocus()) return;
    // the typed text written to its field, and the handlers of the record and column moved to, may free the grid
    const TSurvival self(this);
    const auto updated = [&] {
        FDataLink->UpdateData();
        return bool(self);
    };
    if (Button == mbLeft && InShiftState(Shift, ssDouble)) {
        DblClick();
        return;
    }
    if (Sizing(X, Y)) {
        if (updated()) TQVclCustomGrid::MouseDown(Button, Shift, X, Y);
        return;
    }
    const TGridCoord cell = MouseCoord(X, Y);
    if (cell.X == -1 && cell.Y == -1) {
        if (updated()) TQVclCustomGrid::MouseDown(Button, Shift, X, Y);
        return;
    }
    // A docking grid (a floating nested grid) is dragged by its corner above the indicator.
    if (DragKind() == dkDock && cell.X < FIndicatorOffset && cell.Y < FTitleOffset && !Designing()) {
        BeginDrag(false);
        return;
    }
    if (TColumn* master = ExpandButtonAt(X, Y)) {
        master->SetExpanded(!master->Expanded());
        ReleaseCapture();
        if (Designing()) NotifyFormDesigner();
        return;
    }
    if (cell.Y >= 0 && cell.Y < FTitleOffset &&
        (Designing() || FOptions.Contains(dgColumnResize) || FOptions.Contains(dgTitleClick))) {
        if (updated()) TQVclCustomGrid::MouseDown(Button, Shift, X, Y);
        return;
    }
    if (!FDataLink->Active()) return;
    IncUpdateLock();
    try {
        if (!updated()) return;
        HideEditorWindow();
        const Integer oldCol = Col(), oldRow = Row();
        if (cell.Y >= FTitleOffset && cell.Y != Row()) {
            Integer delta = cell.Y - Row();
            TDataSet* ds = FDataLink->DataSet();
            if (delta > 0 && UntouchedInsert()) delta = cell.Y - Row() - 1;
            else if (delta < 0 && UntouchedInsert() && FDataLink->Eof()) delta = cell.Y - Row() + 1;
            (void)ds;
            MoveBy(delta);
            if (!self) return;
        }
        if (cell.X >= FIndicatorOffset && !FOptions.Contains(dgRowSelect)) MoveToColumn(cell.X, 0);
        if (!self) return;
        if (Button == mbLeft && FOptions.Contains(dgMultiSelect) && FDataLink->Active()) {
            FSelecting = false;
            // the marks' handler may free the grid
            if (InShiftState(Shift, ssCtrl)) FBookmarks->SetCurrentRowSelected(!FBookmarks->CurrentRowSelected());
            else {
                FBookmarks->Clear();
                // nor a dataset freed or closed by it a row to mark
                if (self && FDataLink->Active()) FBookmarks->SetCurrentRowSelected(true);
            }
            if (!self) return;
        }
        if (Button != mbLeft || (!FOptions.Contains(dgAlwaysShowEditor) && (cell.X != oldCol || cell.Y != oldRow)))
            InvalidateEditorWindow();
        else
            SetEditorMode(true);
    } catch (...) {
        if (self) DecUpdateLock();
        throw;
    }
    if (self) DecUpdateLock();
}

void TQVclCustomDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    const TGridState before = GridState();
    // the release's handlers may free the grid
    const TSurvival self(this);
    TQVclCustomGrid::MouseUp(Button, Shift, X, Y);
    if (!self || before == gsRowSizing || before == gsColSizing) return;
    if (InplaceEditor() && InplaceEditor()->Visible() &&
        TRect(InplaceEditor()->Left(), InplaceEditor()->Top(), InplaceEditor()->Left() + InplaceEditor()->Width(),
              InplaceEditor()->Top() + InplaceEditor()->Height())
            .Contains(TPoint(X, Y)))
        return;
    const TGridCoord cell = MouseCoord(X, Y);
    if (Button != mbLeft || cell.X < FIndicatorOffset || cell.Y < 0) return;
    const Integer dc = RawToDataColumn(cell.X);
    if (dc >= FColumns->Count()) return;
    if (cell.Y < FTitleOffset) TitleClick(FColumns->Items(dc));
    else NotifyCellClick(FColumns->Items(dc));
}

// A title is drawn pressed only where it is a button.
bool TQVclCustomDBGrid::CellMayLookPressed(Integer ACol, Integer ARow) {
    const Integer dataCol = RawToDataColumn(ACol);
    if (ARow >= FTitleOffset || dataCol < 0 || dataCol >= FColumns->Count()) return true;
    bool enabled = true;
    return CheckTitleButton(dataCol, enabled);
}

void TQVclCustomDBGrid::TitleClick(TColumn* Column) {
    if (FOptions.Contains(dgTitleClick)) OnTitleClick(Column);
}

// ---- Column dragging in object views ----------------------------------------------------------------------------
bool TQVclCustomDBGrid::ColumnMoveStarting(Integer& Origin, Integer& Destination, const TPoint& MousePt) {
    bool r = TQVclCustomGrid::ColumnMoveStarting(Origin, Destination, MousePt);
    TDataSet* ds = FDataLink->DataSet();
    if (!ds || !ds->ObjectView()) return r;
    const TGridCoord cell = MouseCoord(MousePt.X, MousePt.Y);
    const Integer dc = RawToDataColumn(Origin);
    if (dc < 0 || dc >= FColumns->Count()) return r;
    FDragCol = ColumnAtDepth(FColumns->Items(dc), std::max(0, cell.Y));
    if (FDragCol) Origin = Destination = DataToRawColumn(FDragCol->Index());
    return r;
}

bool TQVclCustomDBGrid::ColumnMoveTarget(Integer& Origin, Integer& Destination, const TPoint& MousePt) {
    bool r = TQVclCustomGrid::ColumnMoveTarget(Origin, Destination, MousePt);
    TDataSet* ds = FDataLink->DataSet();
    if (!ds || !ds->ObjectView() || Destination == Origin) return r;
    QX_ASSERT(FDragCol != nullptr);
    const Integer dc = RawToDataColumn(Destination);
    if (dc < 0 || dc >= FColumns->Count()) return r;
    TColumn* target = ColumnAtDepth(FColumns->Items(dc), FDragCol->Depth());
    if (!target) return r;
    TColumn* parent = FDragCol->ParentColumn();
    if (target->ParentColumn() != parent) {
        if (Destination < Origin) target = parent && parent->Index() + 1 < FColumns->Count()
                                               ? FColumns->Items(parent->Index() + 1) : target;
        else
            for (Integer i = dc; i >= 0; --i)
                if (FColumns->Items(i)->ParentColumn() == parent) {
                    target = FColumns->Items(i);
                    break;
                }
    }
    if (Destination > Origin) {
        Integer last = target->Index();
        const Integer depth = target->Depth();
        while (last + 1 < FColumns->Count() && FColumns->Items(last + 1)->Depth() > depth) ++last;
        target = FColumns->Items(last);
    }
    Destination = DataToRawColumn(target->Index());
    return r;
}

// The column whose expand button (in an object column's title) lies under the point, or nil.
TColumn* TQVclCustomDBGrid::ExpandButtonAt(Integer X, Integer Y) {
    const TGridCoord cell = MouseCoord(X, Y);
    if (cell.Y < 0 || cell.Y >= FTitleOffset || cell.X < FIndicatorOffset) return nullptr;
    const Integer dc = RawToDataColumn(cell.X);
    if (dc >= FColumns->Count()) return nullptr;
    TColumn* master = nullptr;
    TRect r = ComputeTitleRect(FColumns->Items(dc), cell.Y, master);
    // A master's title spans its children from the first one; a later child's own rectangle is empty.
    if (master && r.Width() <= 0) {
        const auto under = [master](TColumn* c) {
            for (TColumn* p = c ? c->ParentColumn() : nullptr; p; p = p->ParentColumn())
                if (p == master) return true;
            return false;
        };
        Integer first = dc;
        while (first > 0 && under(FColumns->Items(first - 1))) --first;
        TColumn* same = nullptr;
        r = ComputeTitleRect(FColumns->Items(first), cell.Y, same);
        if (same != master) return nullptr;
    }
    const Integer K = GetSystemMetrics(SM_CXVSCROLL);
    if (!master || !master->Expandable() || r.Width() <= K) return nullptr;
    const bool onButton = UseRightToLeftAlignment() ? X < r.Left + K : X >= r.Right - K;
    return onButton && r.Contains(TPoint(X, Y)) ? master : nullptr;
}

bool TQVclCustomDBGrid::ColumnMoveFinishing(Integer& Origin, Integer& Destination, const TPoint& MousePt) {
    bool r = TQVclCustomGrid::ColumnMoveFinishing(Origin, Destination, MousePt);
    FDragCol = nullptr;
    return r;
}

// ---- Messages ---------------------------------------------------------------------------------------------------
void TQVclCustomDBGrid::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DEFERLAYOUT:
        if (TryLayoutLock()) EndLayout();
        else {
            BeginLayout();
            PostDeferredLayout();
        }
        return;
    case CM_FONTCHANGED:
        TQVclCustomGrid::Dispatch(m);
        BeginLayout();
        try {
            for (Integer i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->RefreshDefaultFont();
        } catch (...) {
            EndLayout();
            throw;
        }
        EndLayout();
        return;
    case CM_PARENTFONTCHANGED:
        TQVclCustomGrid::Dispatch(m);
        if (ParentFont()) {
            FSelfChangingTitleFont = true;
            FTitleFont->Assign(Font());
            FSelfChangingTitleFont = false;
            LayoutChanged();
        }
        return;
    case WM_SIZE: {
        // the grid's resize or top-left handler, or the rows' refetch, may free it
        const TSurvival alive(this);
        TQVclCustomGrid::Dispatch(m);
        if (!alive) return;
        if (FUpdateLock == 0 && !UpdateRowCount()) return;
        InvalidateTitles();
        return;
    }
    case WM_VSCROLL:
        HandleVScroll(Integer(m.WParam & 0xFFFF), Integer((m.WParam >> 16) & 0xFFFF));
        return;
    case CM_EXIT: {
        // the cancel's or the post's handlers may free the grid
        const TSurvival self(this);
        if (!FReadOnly && FDataLink->Active()) {
            try {
                TDataSet* ds = FDataLink->DataSet();
                if (FOptions.Contains(dgCancelOnExit) && UntouchedInsert()) ds->Cancel();
                else FDataLink->UpdateData();
            } catch (...) {
                // The field's error is what the user must see: a grid that cannot take the focus back
                // (disabled, hidden) must not replace it with a focus error.
                if (self && CanFocus()) SetFocus();
                throw;
            }
        }
        if (self) TQVclCustomGrid::Dispatch(m);
        return;
    }
    case WM_SETFOCUS: {
        const bool fromEditor =
            InplaceEditor() && InplaceEditor()->HandleAllocated() && HWND(m.WParam) == InplaceEditor()->Handle();
        // the column's input method comes back with the focus from the editor too; only the grid's own is
        // remembered from outside
        if (!fromEditor) {
            FOriginalImeName = FImeName;
            FOriginalImeMode = FImeMode;
            FOriginalKbLayout = GetKeyboardLayout(0);
        }
        ApplyColumnImeMode(false);
        TQVclCustomGrid::Dispatch(m);
        return;
    }
    case WM_KILLFOCUS: {
        const bool toEditor =
            InplaceEditor() && InplaceEditor()->HandleAllocated() && HWND(m.WParam) == InplaceEditor()->Handle();
        FImeName = FOriginalImeName;
        FImeMode = FOriginalImeMode;
        tKillingFocus = true;
        // the exit may free the grid (an OnExit that closes its part of the form)
        const TSurvival self(this);
        try {
            TQVclCustomGrid::Dispatch(m);
        } catch (...) {
            tKillingFocus = false;
            throw;
        }
        tKillingFocus = false;
        if (!self) return;
        if (FNeedRestoreImeName && !toEditor) {
            ActivateKeyboardLayout(FOriginalKbLayout, KLF_ACTIVATE);
            if (HandleAllocated()) ::SetImeMode(Handle(), FOriginalImeMode);
        }
        return;
    }
    case WM_IME_STARTCOMPOSITION_:
        TQVclCustomGrid::Dispatch(m);
        SetEditorMode(true);
        return;
    case CM_DESIGNHITTEST: {
        // In the designer a default grid shows what the dataset gives: only a customised one, or one over
        // chosen fields, takes clicks (sizing lines, expand buttons).
        TQVclCustomGrid::Dispatch(m);
        if (!Designing()) return;
        const bool customised = FColumns->State() == csCustomized, active = FDataLink->Active();
        if (!customised && !(active && !FDataLink->DefaultFields())) m.Result = 0;
        else if (!m.Result && customised && active &&
                 ExpandButtonAt(SmallInt(m.LParam & 0xFFFF), SmallInt((m.LParam >> 16) & 0xFFFF)))
            m.Result = 1;
        return;
    }
    case CM_BIDIMODECHANGED:
        TQVclCustomGrid::Dispatch(m);
        for (Integer i = 0; i < ComponentCount(); ++i)
            if (auto* g = dynamic_cast<TQVclCustomDBGrid*>(Components(i)); g && g->Parent())
                g->Parent()->SetBiDiMode(BiDiMode());
        return;
    case WM_SETCURSOR:
        if (Designing() && FColumns->State() == csDefault && (FDataLink->DefaultFields() || !FDataLink->Active())) {
            SetMouseCursor(crArrow);
            m.Result = 1;
            return;
        }
        break;
    case WM_CONTEXTMENU: {
        // The release of the right button asks for the context menu: over a data cell of a column with a
        // menu of its own, that menu is the one that pops up (not the grid's or its form's as well).
        const Integer x = SmallInt(m.LParam & 0xFFFF), y = SmallInt((m.LParam >> 16) & 0xFFFF);
        if (m.Result == 0 && !(x == -1 && y == -1) && !Designing() && HandleAllocated()) {
            const TPoint p = ScreenToClient(TPoint(x, y));
            const TGridCoord cell = MouseCoord(p.X, p.Y);
            const Integer dc = cell.X >= FIndicatorOffset && cell.Y >= 0 ? RawToDataColumn(cell.X) : -1;
            TPopupMenu* menu = dc >= 0 && dc < FColumns->Count() ? FColumns->Items(dc)->PopupMenu() : nullptr;
            if (menu && menu->AutoPopup()) {
                SendMessage(Handle(), WM_CANCELMODE, 0, 0);
                menu->SetPopupComponent(this);
                menu->Popup(x, y);
                m.Result = 1;
                return;
            }
        }
        break;
    }
    default: break;
    }
    TQVclCustomGrid::Dispatch(m);
}
