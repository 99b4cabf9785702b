// In-place editing of the data-aware grid: the editing queries answered from the current column's field, the
// editor with its pick list and lookup list, and the input method per column.
#include <algorithm>

#include "gridbase/PopupWindows.h"
#include "gridbase/uVclDBGrids.h"
#include "platform/db/DBCtrls.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Docking.h"

namespace {
// CanModifyField refuses the listed types unless the field has an OnSetText that can take the
// typed text. A type not listed, ftString for example, counts as editable text.
bool IsNonTextType(TFieldType t) {
    switch (t) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet: return true;
    default: return false;
    }
}
} // namespace

// ---- Editing queries --------------------------------------------------------------------------------------------
TQVclInplaceEdit* TQVclCustomDBGrid::NewInplaceEditor() { return new TDBGridInplaceEdit(this); }

// This is more than a query: once the checks pass it asks the link to start editing, and the
// answer tells whether that succeeded. The column tested is the selected one even when Field is
// another field, as when CloseDropDownList passes the key field behind a lookup.
bool TQVclCustomDBGrid::CanModifyField(TField* Field) {
    if (FReadOnly || !FDataLink->Active() || FDataLink->ReadOnly()) return false;
    const Integer i = SelectedIndex();
    if (i >= 0 && i < FColumns->Count() && FColumns->Items(i)->ReadOnly()) return false;
    if (!Field || !Field->CanModify()) return false;
    if (IsNonTextType(Field->DataType()) && !Field->OnSetText) return false;
    // the record's change to editing runs the fields' handlers, which may free this grid
    const TSurvival self(this);
    FDataLink->Edit();
    if (!self) return false;
    const bool editing = FDataLink->Editing();
    // The link is marked as modified only after editing has begun, so a refused edit leaves no
    // mark behind.
    if (editing) FDataLink->Modified();
    return editing;
}

// With an inactive link or no selected field no key is accepted; otherwise the field judges each
// character.
bool TQVclCustomDBGrid::EditorAcceptsKey(Char Key) {
    TField* f = FDataLink->Active() ? SelectedField() : nullptr;
    return f && f->IsValidChar(Key);
}

bool TQVclCustomDBGrid::EditorMayModify() { return CanModifyField(SelectedField()); }

// A string field of size 20 gives 20; other types, and a missing field, give 0.
Integer TQVclCustomDBGrid::GetEditLimit() {
    TField* f = SelectedField();
    return f && (f->DataType() == ftString || f->DataType() == ftWideString) ? f->Size() : 0;
}

// ACol is a raw grid column, so it is converted before it can index FColumns; a result outside the
// columns gives an empty mask.
String TQVclCustomDBGrid::GetEditMask(Integer ACol, Integer) {
    if (!FDataLink->Active()) return String();
    const Integer i = RawToDataColumn(ACol);
    if (i < 0 || i >= FColumns->Count()) return String();
    TField* f = FColumns->Items(i)->Field();
    return f ? f->EditMask() : String();
}

String TQVclCustomDBGrid::EditTextOfCell(Integer ACol, Integer) {
    String text;
    // the field's OnGetText may free the grid with its form
    const TSurvival self(this);
    if (FDataLink->Active()) {
        const Integer i = RawToDataColumn(ACol);
        if (i >= 0 && i < FColumns->Count())
            if (TField* f = FColumns->Items(i)->Field()) text = f->Text();
    }
    // UpdateDataFromEditor later compares this copy with the field's text and writes to the field
    // when they differ. An inactive link or a column without a field stores an empty string.
    if (self) FEditText = text;
    return text;
}

// The cell coordinates are ignored because the grid keeps a single edit text. Storing it does not
// touch the field; UpdateDataFromEditor does that.
void TQVclCustomDBGrid::StoreEditText(Integer, Integer, const String& Value) { FEditText = Value; }

// The first match wins: the column's explicit button style, then a lookup field, then the column's
// own pick list, then the reference and dataset types. A column with a pick list and cbsNone
// therefore still gets the plain editor.
TEditStyle TQVclCustomDBGrid::EditStyleOfCell(Integer ACol, Integer) {
    auto* editor = dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor());
    // Cleared before any return, since the same editor serves one column after another. A flag
    // left from a lookup column would make ReloadEditorContents activate the lookup list for a
    // plain one.
    if (editor) editor->SetUseDataList(false);
    const Integer i = RawToDataColumn(ACol);
    if (i < 0 || i >= FColumns->Count()) return esSimple;
    TColumn* column = FColumns->Items(i);
    if (column->ButtonStyle() == cbsEllipsis) return esEllipsis;
    if (column->ButtonStyle() == cbsNone) return esSimple;
    TField* f = column->Field();
    if (!f) return esSimple;
    if (f->FieldKind() == fkLookup) {
        TField* key = f->DataSet() ? f->DataSet()->FindField(f->KeyFields()) : nullptr;
        // A choice in the list is written to the key field, so that field must exist and be
        // modifiable. The column's ReadOnly counts here only if it was assigned explicitly.
        const bool plain = !key || !key->CanModify() ||
                           (column->AssignedValues().Contains(cvReadOnly) && column->ReadOnly()) || f->ReadOnly() ||
                           !FDataLink->Active() || FDataLink->ReadOnly();
        if (plain) return esSimple;
        if (editor) editor->SetUseDataList(true);
        return esPickList;
    }
    // An empty pick list falls through, so a reference or dataset field can still get its ellipsis
    // button.
    if (column->HasPickList() && column->PickList()->Count() > 0 && !column->ReadOnly()) return esPickList;
    if (f->DataType() == ftReference || f->DataType() == ftDataSet) return esEllipsis;
    return esSimple;
}

// A field whose text cannot be produced yields the error's message in place of the text.
// Exceptions not derived from Exception still pass through.
String TQVclCustomDBGrid::GetFieldTextSafe(TField* Field) {
    try {
        return GetFieldDisplayText(Field);
    } catch (const Exception& e) {
        return e.Message();
    }
}

// An assigned handler replaces the built-in popup entirely; it does not run in addition to it.
void TQVclCustomDBGrid::NotifyEditButtonClick() {
    if (OnEditButtonClick) {
        OnEditButtonClick(this);
        return;
    }
    const Integer i = SelectedIndex();
    if (i >= 0 && i < FColumns->Count()) ShowPopupEditor(FColumns->Items(i), INT32_MIN, INT32_MIN);
}

namespace {
void ShowHost(TWinControl* AHost) {
    if (auto* form = dynamic_cast<TCustomForm*>(AHost)) form->Show();
    else AHost->SetVisible(true);
}
} // namespace

// A nested dataset shows in a grid of this grid's class floating on a dock form of its own; the grid owns it
// until its link opens or closes. X and Y (screen) place it; INT32_MIN: at the current cell.
void TQVclCustomDBGrid::ShowPopupEditor(TColumn* Column, Integer X, Integer Y) {
    // A null column, or one whose field holds no nested dataset, is ignored without an error.
    auto* field = dynamic_cast<TDataSetField*>(Column ? Column->Field() : nullptr);
    if (!field || !field->NestedDataSet()) return;
    TDataSet* nested = field->NestedDataSet();
    // A nested dataset that already has a grid among this grid's components is brought back
    // instead of getting a second window.
    for (Integer i = 0; i < ComponentCount(); ++i) {
        auto* shown = dynamic_cast<TQVclCustomDBGrid*>(Components(i));
        if (!shown || !shown->DataSource() || shown->DataSource()->DataSet() != nested) continue;
        // Its window may have been closed: show it first, a hidden window never takes the focus.
        if (auto* host = dynamic_cast<TWinControl*>(shown->Parent())) ShowHost(host);
        if (shown->CanFocus()) shown->SetFocus();
        return;
    }
    auto* grid = dynamic_cast<TQVclCustomDBGrid*>(CreateComponent(ClassType(), this));
    if (!grid) return;
    try {
        // Owned by the new grid, so the source is freed together with it.
        auto* source = new TDataSource(grid);
        source->SetDataSet(nested);
        // Pending edits in the nested dataset are settled before the grid attaches; if that fails,
        // the handler below removes the new grid.
        nested->CheckBrowseMode();
        grid->SetDataSource(source);
        grid->Columns()->SetState(FColumns->State());
        if (grid->Columns()->Count() > 0) grid->Columns()->Items(0)->SetExpanded(true);
        // Kept hidden while it is floated, sized and given its properties, and made visible once
        // all of that is done.
        grid->SetVisible(false);
        grid->SetFloatingDockSiteClass(nullptr); // the platform's dock form
        TPoint at = ClientToScreen(CellRect(Col(), Row()).TopLeft());
        // X and Y are replaced independently, so a caller may fix one and leave the other at the
        // current cell.
        if (X != INT32_MIN) at.X = X;
        if (Y != INT32_MIN) at.Y = Y;
        grid->ManualFloat(Bounds(at.X, at.Y, Width(), Height()));
        TWinControl* host = grid->HostDockSite();
        if (!host) throw EInvalidOperation(u"The nested data could not be shown in a window of its own");
        host->SetBiDiMode(BiDiMode());
        const Integer screenW = Screen()->Width(), screenH = Screen()->Height();
        // The window fits the columns if they end within half the screen. On a screen 1920 wide, a
        // last column ending at 700 gives a client width of 700; one ending at 1200, or no
        // measurable edge, gives a window width of 480.
        const Integer edge = grid->ColCount() > 0 ? grid->CellRect(grid->ColCount() - 1, 0).Right : 0;
        if (edge > 0 && edge < screenW / 2) host->SetClientSize(edge, host->ClientHeight());
        else host->SetWidth(screenW / 4);
        host->SetHeight(screenH / 4);
        grid->SetAlign(alClient);
        grid->SetDragKind(dkDock);
        grid->SetColor(Color());
        grid->SetCtl3D(Ctl3D());
        grid->SetCursor(Cursor());
        grid->SetEnabled(Enabled());
        grid->SetFixedColor(FixedColor());
        grid->SetFont(Font());
        grid->SetImeMode(ImeMode());
        grid->SetImeName(ImeName());
        grid->SetOptions(Options());
        // The search starts at this grid and climbs its parents, so the nearest popup menu is
        // used.
        for (TControl* c = this; c; c = c->Parent())
            if (c->PopupMenu()) {
                grid->SetPopupMenu(c->PopupMenu());
                break;
            }
        grid->SetTitleFont(TitleFont());
        grid->SetVisible(true);
        ShowHost(host);
    } catch (...) {
        // A half-built grid left among the components would be found by the search above on the
        // next call and shown as if complete.
        DeletePopupGrid(grid);
        throw;
    }
}

void TQVclCustomDBGrid::NotifyColEnter() {
    ApplyColumnImeMode(true);
    // The handler comes last because it may free the grid; nothing may touch the grid after it.
    OnColEnter(this);
}

TBiDiMode TQVclCustomDBGrid::ColumnBiDiModeOf(TColumn* Column) {
    if (!Column) return bdLeftToRight;
    TField* f = Column->Field();
    if (!f) return BiDiMode();
    return UseRightToLeftAlignment() && OkToChangeFieldAlignment(f, Column->Alignment()) ? bdRightToLeft
                                                                                          : bdLeftToRight;
}

// Starts from the grid's own saved name and mode, then applies what the column stores, so a column
// without settings does not inherit those of the column left. With PutIntoEffect false, as on
// WM_SETFOCUS, the values reach the fields and the editor but no system call is made here.
void TQVclCustomDBGrid::ApplyColumnImeMode(bool PutIntoEffect) {
    if (FColumns->Count() == 0) return;
    FImeName = FOriginalImeName;
    FImeMode = FOriginalImeMode;
    const Integer i = SelectedIndex();
    if (i >= 0 && i < FColumns->Count()) {
        TColumn* c = FColumns->Items(i);
        if (c->IsImeNameStored()) FImeName = c->ImeName();
        if (c->IsImeModeStored()) FImeMode = c->ImeMode();
    }
    // WM_KILLFOCUS reads this to decide whether the earlier keyboard layout and input mode must be
    // restored.
    FNeedRestoreImeName = !FImeName.empty();
    if (auto* editor = dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor())) {
        editor->SetImeName(FImeName);
        editor->SetImeMode(FImeMode);
    }
    if (PutIntoEffect) {
        ::SetImeName(FImeName);
        if (HandleAllocated()) ::SetImeMode(Handle(), FImeMode);
    }
}

// ---- Lookup drop-down -------------------------------------------------------------------------------------------
void TPopupDataList::CreateParams(TCreateParams& Params) {
    TDBLookupListBox::CreateParams(Params);
    Params.Style |= WS_BORDER;
    // Assigned rather than combined, so extended styles set by the base class are dropped.
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void TPopupDataList::CreateWnd() {
    DestroyForgottenPopup(FPopupWnd);
    TDBLookupListBox::CreateWnd();
    if (!HandleAllocated()) return;
    // A top-level popup that behaves as focused while the editor keeps the real focus.
    ::SetParent(Handle(), 0);
    // Kept separately because a window reparented to the desktop is no longer destroyed along with
    // the editor's window. The destructor uses it to remove one left behind.
    FPopupWnd = Handle();
    DefWindowProc(Handle(), WM_SETFOCUS, 0, 0);
}

TPopupDataList::~TPopupDataList() {
    // While the control still holds its handle, the window is left to the base class; this covers
    // a window the control has lost track of.
    if (FPopupWnd && IsWindow(FPopupWnd) && !HandleAllocated()) DestroyWindow(FPopupWnd);
}

void TPopupDataList::DestroyWnd() {
    // Cleared before the window goes, so that the destructor cannot act on a stale handle that
    // Windows may have given to another window.
    FPopupWnd = 0;
    TDBLookupListBox::DestroyWnd();
}

// Left and Top are already screen coordinates here, although the control's parent is still the
// editor, so only the margins are added. With Left 300 and a left margin of 1 the origin is at
// 301.
TPoint TPopupDataList::ClientOrigin() const {
    const TRect m = NonClientMargins();
    return TPoint(Left() + m.Left, Top() + m.Top);
}

void TPopupDataList::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    TDBLookupListBox::MouseUp(Button, Shift, X, Y);
    // The editor is the owner set in ReloadEditorContents. A left release inside the list accepts
    // the choice, one outside closes it without writing: at width 120, X 119 accepts and X 120
    // does not.
    if (auto* editor = dynamic_cast<TQVclInplaceEditList*>(Owner()))
        if (Button == mbLeft) editor->CloseDropDownList(X >= 0 && Y >= 0 && X < Width() && Y < Height());
}

// ---- Editor -----------------------------------------------------------------------------------------------------
TDBGridInplaceEdit::TDBGridInplaceEdit(TComponent* AOwner)
    : TQVclInplaceEditList(AOwner), FLookupSource(std::make_unique<TDataSource>()) {}

TDBGridInplaceEdit::~TDBGridInplaceEdit() {
    // FLookupSource is destroyed before the base class frees the list this editor owns, so the
    // list must let go of the source first.
    if (FDataList) FDataList->SetListSource(nullptr);
}

void TDBGridInplaceEdit::ReloadEditorContents() {
    // the field's handlers may free the grid, and this editor with it
    const TSurvival self(this);
    TQVclInplaceEditList::ReloadEditorContents();
    if (!self) return;
    // EditStyleOfCell sets this flag for lookup columns that can be edited. The list is created on
    // first need and reused afterwards.
    if (FUseDataList) {
        if (!FDataList) {
            FDataList = new TPopupDataList(this);
            FDataList->SetVisible(false);
            FDataList->SetParent(this);
        }
        SetActiveList(FDataList);
    }
    TQVclCustomDBGrid* grid = DBGrid();
    const Integer i = grid->SelectedIndex();
    if (i < 0 || i >= grid->Columns()->Count()) return;
    TColumn* c = grid->Columns()->Items(i);
    SetReadOnly(c->ReadOnly());
    Font()->Assign(c->Font());
    FImeMode = c->ImeMode();
    FImeName = c->ImeName();
    SetBiDiMode(grid->ColumnBiDiModeOf(c));
}

void TDBGridInplaceEdit::OpenDropDownList() {
    if (ListVisible()) return;
    TQVclCustomDBGrid* grid = DBGrid();
    const Integer i = grid->SelectedIndex();
    TColumn* column = i >= 0 && i < grid->Columns()->Count() ? grid->Columns()->Items(i) : nullptr;
    TField* f = column ? column->Field() : nullptr;
    if (ActiveList() && ActiveList() == FDataList && f) {
        FDataList->SetColor(Color());
        FDataList->Font()->Assign(Font());
        FDataList->SetStyleElements(grid->StyleElements());
        FDataList->SetStyleName(grid->StyleName());
        FDataList->SetRowCount(Integer(column->DropDownRows()));
        FLookupSource->SetDataSet(f->LookupDataSet());
        FDataList->SetKeyField(f->LookupKeyFields());
        FDataList->SetListField(f->LookupResultField());
        // The key from an earlier opening is cleared before the source is attached; the current
        // record's key is set once the list has its rows.
        FDataList->SetKeyValue(Null());
        FDataList->SetListSource(FLookupSource.get());
        TField* key = f->DataSet() ? f->DataSet()->FindField(f->KeyFields()) : nullptr;
        FDataList->SetKeyValue(key ? key->Value() : Null());
        // Needs the source attached, since it counts the items. With 7 drop-down rows, 3 items and
        // an item height of 16 the list is 3 * 16 + 4 = 52 high; an empty list still gets one row.
        const Integer rows = std::min<Integer>(FDataList->RowCount(), std::max(1, FDataList->Items()->Count()));
        FDataList->SetHeight(rows * FDataList->ItemHeight() + 4);
        SetDropDownRows(Integer(column->DropDownRows()));
    } else if (ActiveList() && ActiveList() == PickList() && column) {
        // Copied at each opening, so later changes to the column's pick list appear the next time
        // it drops down.
        PickList()->Items()->Assign(column->PickList());
        SetPickListLoaded(true);
        SetDropDownRows(Integer(column->DropDownRows()));
    }
    TQVclInplaceEditList::OpenDropDownList();
}

// The choice is read first, then the list is hidden and detached, and the fields are written last,
// because their handlers may free the editor.
void TDBGridInplaceEdit::CloseDropDownList(bool Accept) {
    if (!ListVisible() || !ActiveList()) return;
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
    Variant value;
    bool chosen = false;
    const bool lookup = ActiveList() == FDataList;
    if (lookup) {
        // Read before the source is detached below, while the list still has its rows.
        value = FDataList->KeyValue();
        chosen = true;
    } else if (PickList()->ItemIndex() != -1) {
        value = Variant(PickList()->Items()->Strings(PickList()->ItemIndex()));
        chosen = true;
    }
    // Hidden without activating or moving any window, so the focus stays where it is.
    SetWindowPos(ActiveList()->Handle(), 0, 0, 0, 0, 0,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    SetListVisible(false);
    if (FDataList) FDataList->SetListSource(nullptr);
    FLookupSource->SetDataSet(nullptr);
    Invalidate();
    if (!Accept) return;
    TQVclCustomDBGrid* grid = DBGrid();
    TField* f = grid->SelectedField();
    if (!f) return;
    // the record's change to editing, the field's change, its text and the editor's change run handlers that
    // may free the grid, this editor or the field
    const TSurvival gridAlive(grid), self(this), field(f);
    if (lookup) {
        TField* key = f->DataSet() ? f->DataSet()->FindField(f->KeyFields()) : nullptr;
        // A lookup with nothing selected arrives here as a null or empty value and leaves the
        // record unchanged, without even starting an edit.
        if (!key || value.IsNull() || value.IsEmpty()) return;
        if (!grid->CanModifyField(key) || !gridAlive || !self || !field) return;
        key->SetValue(value);
        if (!gridAlive || !self || !field) return;
        const String text = f->Text();  // asked once
        if (!gridAlive || !self) return;
        SetText(text);
        // With the stored text equal to the field's text, UpdateDataFromEditor has nothing to
        // write to the lookup field itself.
        if (gridAlive) grid->StoreEditText(grid->Col(), grid->Row(), text);
    } else if (chosen) {
        if (!EditCanModify() || !gridAlive || !self || !field) return;
        const String text = VarToStr(value);
        // A choice the field refuses leaves the grid with the text the editor still shows: otherwise the next
        // move would write the refused choice again.
        const String before = grid->EditText();
        // Stored ahead of the field's change: RecordChanged compares the field's text with it and
        // leaves the editor alone when they match.
        grid->StoreEditText(grid->Col(), grid->Row(), text);
        try {
            f->SetEditText(text);
        } catch (...) {
            if (gridAlive) grid->StoreEditText(grid->Col(), grid->Row(), before);
            throw;
        }
        if (!gridAlive || !self) return;
        SetText(text);
        if (gridAlive) grid->InvalidateEditorWindow();
    }
}

void TDBGridInplaceEdit::EditButtonClicked() { DBGrid()->NotifyEditButtonClick(); }
