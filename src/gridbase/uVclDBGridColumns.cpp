// Columns of the data-aware grid and their titles: defaults that follow the field and the grid, the assigned
// values that win over them, nesting of object fields, and the collection's two states.
#include <algorithm>

#include "gridbase/uVclDBGrids.h"
#include "platform/rtl/Survival.h"

// ---- Title ------------------------------------------------------------------------------------------------------
namespace {
// A font that follows its default takes it without telling anybody: it was not assigned.
void TakeDefaultFont(TFont* AFont, TFont* ADefault) {
    // FontChanged of a column or title marks the font as assigned, so the handler is taken off
    // while the default is copied. With it left on, a column that follows the grid would stop
    // following it after the first copy.
    TNotifyEvent save = AFont->OnChange;
    AFont->OnChange = nullptr;
    AFont->Assign(ADefault);
    AFont->OnChange = save;
}
} // namespace

// The font is filled before its handler is set, so the first copy does not count as an assignment.
// Without a grid DefaultFont falls back to the column's own font, which is why a column must have
// its font before it makes its title.
TColumnTitle::TColumnTitle(TColumn* Column) : FColumn(Column), FFont(std::make_unique<TFont>()) {
    FFont->Assign(DefaultFont());
    FFont->OnChange = TNotifyEvent(this, &TColumnTitle::FontChanged);
    FIsFontScaled = true;
}

TColumnTitle::~TColumnTitle() = default;

// Copies just the values the source has assigned, through the setters, so each is marked as
// assigned here too. Values assigned here and not in the source stay; TColumn::Assign clears them
// beforehand with RestoreDefaults.
void TColumnTitle::Assign(TPersistent* Source) {
    auto* src = Source ? dynamic_cast<TColumnTitle*>(Source) : nullptr;
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    const TColumnValues v = src->FColumn->AssignedValues();
    if (v.Contains(cvTitleAlignment)) SetAlignment(src->Alignment());
    if (v.Contains(cvTitleColor)) SetColor(src->Color());
    if (v.Contains(cvTitleCaption)) SetCaption(src->Caption());
    if (v.Contains(cvTitleFont)) SetFont(src->Font());
}

TAlignment TColumnTitle::Alignment() const {
    return FColumn->FAssignedValues.Contains(cvTitleAlignment) ? FAlignment : DefaultAlignment();
}

// A value equal to the default is still recorded as assigned: setting taLeftJustify on a title
// that already shows it by default pins it, and a later change of the default no longer shows. The
// early return applies just to a repeated assigned value.
void TColumnTitle::SetAlignment(TAlignment Value) {
    if (FColumn->FAssignedValues.Contains(cvTitleAlignment) && Value == FAlignment) return;
    FAlignment = Value;
    FColumn->FAssignedValues.Include(cvTitleAlignment);
    FColumn->Changed(false);
}

String TColumnTitle::DefaultCaption() const {
    TField* f = FColumn->Field();
    return f ? f->DisplayName() : FColumn->FieldName();
}

String TColumnTitle::Caption() const {
    return FColumn->FAssignedValues.Contains(cvTitleCaption) ? FCaption : DefaultCaption();
}

void TColumnTitle::SetCaption(const String& Value) {
    // A dynamic column without an active link or a field drops the value, since there is no label
    // to write to. FCaption and the assigned mark are not touched in this branch.
    if (!FColumn->Stored()) {
        // A dynamic column keeps nothing: the label belongs to the field.
        TQVclCustomDBGrid* grid = FColumn->Grid();
        if (grid && grid->DataLink()->Active() && FColumn->Field()) FColumn->Field()->SetDisplayLabel(Value);
    } else {
        if (FColumn->FAssignedValues.Contains(cvTitleCaption) && Value == FCaption) return;
        FCaption = Value;
        FColumn->FAssignedValues.Include(cvTitleCaption);
    }
    FColumn->Changed(false);
}

TColor TColumnTitle::DefaultColor() const {
    TQVclCustomDBGrid* grid = FColumn->Grid();
    return grid ? grid->FixedColor() : clBtnFace;
}

TColor TColumnTitle::Color() const {
    return FColumn->FAssignedValues.Contains(cvTitleColor) ? FColor : DefaultColor();
}

void TColumnTitle::SetColor(TColor Value) {
    if (FColumn->FAssignedValues.Contains(cvTitleColor) && Value == FColor) return;
    FColor = Value;
    FColumn->FAssignedValues.Include(cvTitleColor);
    FColumn->Changed(false);
}

TFont* TColumnTitle::DefaultFont() const {
    TQVclCustomDBGrid* grid = FColumn->Grid();
    return grid ? grid->TitleFont() : FColumn->Font();
}

TFont* TColumnTitle::Font() {
    // An unassigned font is brought up to date when it is read: if the default now differs in
    // content, it is copied without marking it assigned.
    if (!FColumn->FAssignedValues.Contains(cvTitleFont)) {
        TFont* def = DefaultFont();
        if (def != FFont.get() && !(*def == *FFont)) TakeDefaultFont(FFont.get(), def);
    }
    return FFont.get();
}

void TColumnTitle::FontChanged(TObject*) {
    FColumn->FAssignedValues.Include(cvTitleFont);
    FIsFontScaled = false;
    FColumn->Changed(true);
}

// FIsFontScaled ends up true just when the default was taken; an assigned font is left alone and
// the flag stays false.
void TColumnTitle::RefreshDefaultFont() {
    FIsFontScaled = false;
    if (FColumn->FAssignedValues.Contains(cvTitleFont)) return;
    TakeDefaultFont(FFont.get(), DefaultFont());
    FIsFontScaled = true;
}

void TColumnTitle::RestoreDefaults() {
    // Read before the marks are cleared, because it decides whether the whole layout or this
    // column alone is updated at the end. The marks must also go before RefreshDefaultFont, which
    // returns early while cvTitleFont is set.
    const bool fontAssigned = FColumn->FAssignedValues.Contains(cvTitleFont);
    FColumn->FAssignedValues =
        FColumn->FAssignedValues - TColumnValues{cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont};
    FCaption.clear();
    RefreshDefaultFont();
    FColumn->Changed(fontAssigned);
}

// ---- Column -----------------------------------------------------------------------------------------------------
TColumn::TColumn(TCollection* Collection) : TCollectionItem(nullptr), FFont(std::make_unique<TFont>()) {
    auto* cols = Collection ? dynamic_cast<TDBGridColumns*>(Collection) : nullptr;
    TQVclCustomDBGrid* grid = cols ? cols->Grid() : nullptr;
    // The base class was given no collection, so the column joins it here, under the layout lock.
    // Otherwise the grid could lay out a column that has no title yet and whose flags are not set.
    // The lock is released on both the normal and the failing path.
    if (grid) grid->BeginLayout();
    try {
        // Comes first because Grid(), and with it DefaultFont(), finds the grid through the
        // collection.
        SetCollection(Collection);
        FDropDownRows = 7;
        FButtonStyle = cbsAuto;
        FFont->Assign(DefaultFont());
        // FontChanged marks the font as assigned and uses FTitle, which is created further down,
        // so the handler is set after the default font has been copied.
        FFont->OnChange = TNotifyEvent(this, &TColumn::FontChanged);
        FIsFontScaled = true;
        FImeMode = imDontCare;
        // The leading :: picks the global function; the member of the same name would answer with
        // the grid's name.
        FImeName = ::DefaultImeName();
        FTitle.reset(NewColumnTitle());
        FVisible = FExpanded = FStored = true;
    } catch (...) {
        if (grid) grid->EndLayout();
        throw;
    }
    if (grid) grid->EndLayout();
}

// The grid is told while the column is still in its collection, because Grid() reaches the grid
// through it.
TColumn::~TColumn() {
    // Free notifications stay: another column may show the same field or menu.
    if (TQVclCustomDBGrid* grid = Grid()) grid->ColumnLeft(this);
}

TDBGridColumns* TColumn::Columns() const {
    return Collection() ? dynamic_cast<TDBGridColumns*>(Collection()) : nullptr;
}

TQVclCustomDBGrid* TColumn::Grid() const {
    TDBGridColumns* c = Columns();
    return c ? c->Grid() : nullptr;
}

String TColumn::DisplayName() const { return FFieldName.empty() ? ClassName() : FFieldName; }

// False updates this column alone, true passes nullptr and so asks for a full layout. Either way
// TDBGridColumns::Update decides whether it happens now, after the update lock, or not at all
// while the grid is loading.
void TColumn::Changed(bool AllItems) {
    if (TDBGridColumns* c = Columns()) c->Update(AllItems ? nullptr : this);
}

void TColumn::Assign(TPersistent* Source) {
    auto* src = Source ? dynamic_cast<TColumn*>(Source) : nullptr;
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // Restoring the defaults first would wipe the very settings to be copied.
    if (src == this) return;
    TDBGridColumns* cols = Columns();
    if (cols) cols->BeginUpdate();
    try {
        // Defaults first, then the field, then the values. On a dynamic column a change of field
        // restores the defaults again, so values copied before SetFieldName would be lost.
        RestoreDefaults();
        SetFieldName(src->FieldName());
        const TColumnValues v = src->AssignedValues();
        if (v.Contains(cvColor)) SetColor(src->Color());
        // RealWidth rather than Width: a source column that is not showing reports -1 as its
        // Width, and ApplyWidth does not take -1 as a width.
        if (v.Contains(cvWidth)) ApplyWidth(src->RealWidth());
        if (v.Contains(cvFont)) SetFont(src->Font());
        if (v.Contains(cvImeMode)) ApplyImeMode(src->ImeMode());
        if (v.Contains(cvImeName)) ApplyImeName(src->ImeName());
        if (v.Contains(cvAlignment)) SetAlignment(src->Alignment());
        if (v.Contains(cvReadOnly)) SetReadOnly(src->ReadOnly());
        FTitle->Assign(src->Title());
        FDropDownRows = src->FDropDownRows;
        FButtonStyle = src->FButtonStyle;
        // The source's pointer is passed directly, since PickList() would create an empty list in
        // a source that has none. A null list drops this column's own.
        SetPickList(src->FPickList.get());
        SetPopupMenu(src->FPopupMenu);
        FVisible = src->FVisible;
        FExpanded = src->FExpanded;
    } catch (...) {
        if (cols) cols->EndUpdate();
        throw;
    }
    if (cols) cols->EndUpdate();
}

TAlignment TColumn::DefaultAlignment() const {
    TField* f = ResolvedField();
    return f ? f->Alignment() : taLeftJustify;
}

TAlignment TColumn::Alignment() const { return FAssignedValues.Contains(cvAlignment) ? FAlignment : DefaultAlignment(); }

// Shared by the setters whose value also exists on the field. A dynamic column with an active link
// and a field writes to the field and marks nothing; a stored column keeps the value and marks it;
// a dynamic column without a field ignores the value and reports no change.
template <class T, class ToField>
void TColumn::AssignValue(TColumnValue AKind, T& AStore, const T& AValue, ToField AToField) {
    TQVclCustomDBGrid* grid = Grid();
    if (!FStored && grid && grid->DataLink()->Active() && Field()) {
        AToField(Field());
    } else if (FStored) {
        if (FAssignedValues.Contains(AKind) && AValue == AStore) return;
        AStore = AValue;
        FAssignedValues.Include(AKind);
    } else {
        return;
    }
    Changed(false);
}

void TColumn::SetAlignment(TAlignment Value) {
    AssignValue(cvAlignment, FAlignment, Value, [&](TField* f) { f->SetAlignment(Value); });
}

void TColumn::SetButtonStyle(TColumnButtonStyle Value) {
    if (Value == FButtonStyle) return;
    FButtonStyle = Value;
    Changed(false);
}

TColor TColumn::DefaultColor() const {
    TQVclCustomDBGrid* grid = Grid();
    if (!grid) return clWindow;
    const TColor internal = grid->GetInternalColor();
    // before the grid's first paint its internal colour is a marker, not a colour
    return internal != clNone && internal != clDefault ? internal : grid->Color();
}

TColor TColumn::Color() const { return FAssignedValues.Contains(cvColor) ? FColor : DefaultColor(); }

// Kept in the column whether it is stored or dynamic, unlike the alignment, which a dynamic column
// hands to its field.
void TColumn::SetColor(TColor Value) {
    if (FAssignedValues.Contains(cvColor) && Value == FColor) return;
    FColor = Value;
    FAssignedValues.Include(cvColor);
    Changed(false);
}

bool TColumn::Expandable() const {
    TField* f = ResolvedField();
    return f && (f->DataType() == ftADT || f->DataType() == ftArray);
}

void TColumn::SetExpanded(bool Value) {
    TQVclCustomDBGrid* grid = Grid();
    if (Value == FExpanded) return;
    // With no valid selected index in the grid the request is dropped and FExpanded keeps its old
    // value.
    if (grid && grid->SelectedIndex() < 0) return;
    TColumn* current = nullptr;
    if (grid && grid->SelectedIndex() < grid->Columns()->Count())
        current = grid->Columns()->Items(grid->SelectedIndex());
    // Taken before FExpanded changes, because Showing() depends on it. Together with the check
    // after the layout it tells whether this change hid the selected column.
    const bool wasShowing = current && current->Showing();
    FExpanded = Value;
    // the layout may free the current column (a made-up one behind a stored one, or this one) or the grid
    const TSurvival gridAlive(grid), currentAlive(current);
    Changed(true);
    // Expanding hides the column itself, so the selection goes forward (1) to the child columns
    // behind it; collapsing hides the children, so it goes back (-1) towards their parent.
    if (grid && wasShowing && gridAlive && currentAlive && !current->Showing())
        grid->MoveToColumn(grid->Col(), Value ? 1 : -1);
}

// Binds the column to its field on first use, by name, once the dataset is active or has fields
// that are not default ones. The binding runs SetField, so on a dynamic column this getter can
// restore the defaults, and it can cause an update of the grid.
TField* TColumn::Field() {
    if (!FField && !FFieldName.empty()) {
        TQVclCustomDBGrid* grid = Grid();
        TDataSet* ds = grid ? grid->DataLink()->DataSet() : nullptr;
        if (ds && (ds->Active() || !ds->DefaultFields())) {
            if (TField* f = ds->FindField(FFieldName)) SetField(f);
        }
    }
    return FField;
}

void TColumn::SetField(TField* Value) {
    if (Value == FField) return;
    TQVclCustomDBGrid* grid = Grid();
    // The old field's notification stays: another column may still show it.
    if (Value && Value->ComponentState().Contains(csDestroying)) Value = nullptr;
    FField = Value;
    if (FField) {
        // FField is a plain pointer; the grid asks to be notified so that it hears when the field
        // is freed.
        if (grid) FField->FreeNotification(grid);
        FFieldName = FField->FullName();
    }
    // A dynamic column has no existence apart from its field: without one it loses its name, and
    // with a new one it starts from the defaults. A stored column keeps its name when the field
    // goes, so Field() can find the field again later.
    if (!FStored) {
        if (!FField) FFieldName.clear();
        RestoreDefaults();
    }
    Changed(false);
}

void TColumn::SetFieldName(const String& Value) {
    TField* f = nullptr;
    TQVclCustomDBGrid* grid = Grid();
    // While the grid is loading, or for an empty name, no lookup is made and the column is left
    // unbound; a name that was kept is resolved later by Field().
    if (grid && !grid->IsLoading() && !Value.empty()) {
        if (TDataSet* ds = grid->DataLink()->DataSet()) f = ds->FindField(Value);
    }
    FFieldName = Value;
    SetField(f);
    // SetField returns early when the field is the same as before, for example when neither name
    // finds one, so the new name is reported here.
    Changed(false);
}

TFont* TColumn::DefaultFont() const {
    TQVclCustomDBGrid* grid = Grid();
    return grid ? grid->Font() : FFont.get();
}

TFont* TColumn::Font() {
    if (!FAssignedValues.Contains(cvFont)) {
        // Without a grid DefaultFont returns this very font, so the pointers are compared first
        // and the font is not copied onto itself.
        TFont* def = DefaultFont();
        if (def != FFont.get() && !(*def == *FFont)) TakeDefaultFont(FFont.get(), def);
    }
    return FFont.get();
}

void TColumn::SetFont(TFont* Value) {
    FFont->Assign(Value);
    // Marked here as well as in FontChanged, so the font counts as assigned even when the copy
    // changes nothing.
    FAssignedValues.Include(cvFont);
}

void TColumn::FontChanged(TObject*) {
    FAssignedValues.Include(cvFont);
    FIsFontScaled = false;
    // Without a grid the title's default font is this column's font, so an unassigned title font
    // has to be taken again.
    FTitle->RefreshDefaultFont();
    Changed(false);
}

void TColumn::RefreshDefaultFont() {
    FIsFontScaled = false;
    if (FAssignedValues.Contains(cvFont)) return;
    TakeDefaultFont(FFont.get(), DefaultFont());
    FIsFontScaled = true;
}

TImeMode TColumn::DefaultImeMode() const {
    TQVclCustomDBGrid* grid = Grid();
    return grid ? grid->ImeMode() : FImeMode;
}

TImeName TColumn::DefaultImeName() const {
    TQVclCustomDBGrid* grid = Grid();
    return grid ? grid->ImeName() : FImeName;
}

TImeMode TColumn::ImeMode() const { return FAssignedValues.Contains(cvImeMode) ? FImeMode : DefaultImeMode(); }
TImeName TColumn::ImeName() const { return FAssignedValues.Contains(cvImeName) ? FImeName : DefaultImeName(); }

void TColumn::ApplyImeMode(TImeMode Value) {
    // A value equal to the default is not recorded unless one was assigned before, so the column
    // goes on following the grid. Once assigned, a value equal to the default is recorded too.
    // ApplyImeName works the same way.
    if (FAssignedValues.Contains(cvImeMode) || Value != DefaultImeMode()) {
        FImeMode = Value;
        FAssignedValues.Include(cvImeMode);
    }
    Changed(false);
}

void TColumn::ApplyImeName(const TImeName& Value) {
    if (FAssignedValues.Contains(cvImeName) || Value != DefaultImeName()) {
        FImeName = Value;
        FAssignedValues.Include(cvImeName);
    }
    Changed(false);
}

TStrings* TColumn::PickList() {
    if (!FPickList) FPickList = std::make_unique<TStringList>();
    return FPickList.get();
}

void TColumn::SetPickList(TStrings* Value) {
    if (!Value) {
        FPickList.reset();
        return;
    }
    PickList()->Assign(Value);
}

void TColumn::SetPopupMenu(TPopupMenu* Value) {
    TQVclCustomDBGrid* grid = Grid();
    FPopupMenu = Value;
    if (Value && grid) Value->FreeNotification(grid);
}

bool TColumn::DefaultReadOnly() const {
    TQVclCustomDBGrid* grid = Grid();
    TField* f = ResolvedField();
    return (grid && grid->ReadOnly()) || (f && f->ReadOnly());
}

bool TColumn::ReadOnly() const { return FAssignedValues.Contains(cvReadOnly) ? FReadonly : DefaultReadOnly(); }

// On a dynamic column this changes the field itself, so whatever else uses that field sees it too.
void TColumn::SetReadOnly(bool Value) {
    AssignValue(cvReadOnly, FReadonly, Value, [&](TField* f) { f->SetReadOnly(Value); });
}

// Without a grid the width is 64; without a field it is the grid's default column width. Otherwise
// the field's display width, counted in characters, is converted to pixels for this column.
Integer TColumn::DefaultWidth() const {
    TQVclCustomDBGrid* grid = Grid();
    if (!grid) return 64;
    TField* f = ResolvedField();
    if (!f) return grid->DefaultColWidth();
    return grid->TextWidthToColWidth(f->DisplayWidth(), String(), const_cast<TColumn*>(this));
}

Integer TColumn::RealWidth() const { return FAssignedValues.Contains(cvWidth) ? FWidth : DefaultWidth(); }
// -1 stands for a column that is not showing, and Update hands it to the grid as the column's
// width. RealWidth gives the width the column would have when shown.
Integer TColumn::Width() const { return Showing() ? RealWidth() : -1; }

void TColumn::ApplyWidth(Integer Value) {
    TQVclCustomDBGrid* grid = Grid();
    if (!FStored && grid && grid->HandleAllocated() && FField && grid->UpdateFields()) {
        TCanvas* canvas = grid->MeasureCanvas();
        // The canvas takes the column's font before measuring, since the width of "0" is what
        // turns pixels into characters.
        canvas->Font()->Assign(Font());
        const Integer overhang = 0; // FreeType text has no overhang
        const Integer w = canvas->TextWidth(u"0") - overhang;
        // Pixels become whole characters after 4 pixels are taken off: with a digit 8 wide, a
        // width of 84 gives (84 - 4) / 8 = 10, and 90 gives 10 as well. A zero digit width is
        // skipped, which avoids dividing by zero.
        if (w > 0) FField->SetDisplayWidth((Value - overhang - 4) / w);
    }
    // When the layout comes from the dataset, a dynamic column without a width of its own stores
    // none and goes on following the field's display width.
    if (!FStored && grid && grid->LayoutFromDataset() && !FAssignedValues.Contains(cvWidth)) {
        Changed(false);
        return;
    }
    // DefaultWidth is read after the field's display width may have changed above, so the value is
    // compared with the new default. An equal value leaves an unassigned width unassigned.
    if ((FAssignedValues.Contains(cvWidth) || Value != DefaultWidth()) && Value != -1) {
        FWidth = Value;
        FAssignedValues.Include(cvWidth);
    }
    Changed(false);
}

bool TColumn::Visible() const {
    if (!FVisible) return false;
    TColumn* parent = ParentColumn();
    return !parent || parent->Visible();
}

void TColumn::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    Changed(true);
}

// An expanded column is replaced by its children, so it does not show itself, and a child shows
// just when each of its ancestors is expanded. With P over x and y: expanded, x and y show;
// collapsed, P shows.
bool TColumn::Showing() const {
    if (Expanded() || !Visible()) return false;
    for (TColumn* p = ParentColumn(); p; p = p->ParentColumn())
        if (!p->Expanded()) return false;
    return true;
}

TColumn* TColumn::ParentColumn() const {
    TField* f = ResolvedField();
    if (!f || !f->ParentField() || !Collection()) return nullptr;
    TField* parent = f->ParentField();
    // The search runs backwards, so a parent counts just when it stands before its children, and
    // the nearest match wins. Each step up leads to a lower index, so walking up the parents comes
    // to an end. A nested field whose parent has no column before it is treated as top level.
    for (Integer i = Index() - 1; i >= 0; --i) {
        auto* c = static_cast<TColumn*>(Collection()->Items(i));
        if (c->ResolvedField() == parent) return c;
    }
    return nullptr;
}

// Counts the ancestors: 0 for a top-level column, 1 for a child of it. The count stops at 1000.
Integer TColumn::Depth() const {
    Integer d = 0;
    for (TColumn* p = ParentColumn(); p && d < 1000; p = p->ParentColumn()) ++d;
    return d;
}

// The title's marks share FAssignedValues with the column's, so clearing the set covers both. The
// field, visibility, expansion, drop-down row count and popup menu are not reset here.
void TColumn::RestoreDefaults() {
    const bool fontAssigned = FAssignedValues.Contains(cvFont);
    FTitle->RestoreDefaults();
    FAssignedValues = TColumnValues();
    RefreshDefaultFont();
    FPickList.reset();
    FButtonStyle = cbsAuto;
    Changed(fontAssigned);
}

// An assigned value that happens to equal the current default does not count as stored. The other
// Is...Stored methods apply the same rule to their own values.
bool TColumn::IsAlignmentStored() const {
    return FAssignedValues.Contains(cvAlignment) && FAlignment != DefaultAlignment();
}
bool TColumn::IsColorStored() const { return FAssignedValues.Contains(cvColor) && FColor != DefaultColor(); }
bool TColumn::IsImeModeStored() const {
    return FAssignedValues.Contains(cvImeMode) && FImeMode != DefaultImeMode();
}
bool TColumn::IsImeNameStored() const {
    return FAssignedValues.Contains(cvImeName) && FImeName != DefaultImeName();
}
bool TColumn::IsReadOnlyStored() const {
    return FAssignedValues.Contains(cvReadOnly) && FReadonly != DefaultReadOnly();
}
bool TColumn::IsWidthStored() const { return FAssignedValues.Contains(cvWidth) && FWidth != DefaultWidth(); }

void TColumn::SetIndex(Integer Value) {
    TDBGridColumns* cols = Columns();
    if (!cols) return;
    Value = std::clamp(Value, 0, cols->Count() - 1);
    const Integer cur = Index();
    if (Value == cur) return;
    TQVclCustomDBGrid* grid = cols->Grid();
    // The order of dynamic columns follows the fields, so the field is moved to the index of the
    // target's field. The target is looked up at this column's own depth, so that a nested field
    // is matched with one of its level rather than with a parent or child of it.
    if (!FStored) {
        if (grid && grid->DataLink()->Active() && grid->TryLayoutLock()) {
            try {
                TColumn* target = TQVclCustomDBGrid::ColumnAtDepth(cols->Items(Value), Depth());
                if (target && target->Field() && Field()) Field()->SetIndex(target->Field()->Index());
            } catch (...) {
                grid->EndLayout();
                throw;
            }
            grid->EndLayout();
        }
        // The layout may have rebuilt the columns: move only when this one is still in place.
        if (Collection() && Index() != Value && Value < cols->Count()) cols->MoveItem(Index(), Value);
        return;
    }
    // The child columns directly behind this one are collected before anything moves, because
    // ParentColumn depends on the positions.
    std::vector<TColumn*> children;
    for (Integer i = cur + 1; i < cols->Count(); ++i) {
        TColumn* c = cols->Items(i);
        if (c->ParentColumn() != this) break;
        children.push_back(c);
    }
    // During the moves children can stand before or away from their parent; the lock holds the
    // layout back until they are together again.
    if (grid) grid->BeginLayout();
    try {
        if (Value < cur) {
            // Moving left, each piece is put at Value in reverse order and the parent last. For A,
            // P, x, y with P moved to 0: y A P x, then x y A P, then P x y A.
            for (auto it = children.rbegin(); it != children.rend(); ++it) cols->MoveItem((*it)->Index(), Value);
            cols->MoveItem(Index(), Value);
        } else {
            // Moving right, the parent goes first and each child is then put at Value behind it,
            // so Value is where the last child ends up. For P, x, y, A, B and Value 4 the result
            // is A, B, P, x, y.
            cols->MoveItem(Index(), Value);
            for (TColumn* c : children) cols->MoveItem(c->Index(), Value);
        }
    } catch (...) {
        if (grid) grid->EndLayout();
        throw;
    }
    if (grid) grid->EndLayout();
}

// ---- Collection -------------------------------------------------------------------------------------------------
TDBGridColumns::TDBGridColumns(TQVclCustomDBGrid* Grid, TColumnFactory ColumnClass)
    : FGrid(Grid), FColumnClass(ColumnClass) {}

TColumn* TDBGridColumns::Add() {
    BeginUpdate();
    TColumn* c = nullptr;
    try {
        // The new column enters the collection in its own constructor, so nothing is inserted
        // here.
        c = FColumnClass(this);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return c;
}

TColumn* TDBGridColumns::InternalAdd() {
    TColumn* c = Add();
    // The constructor sets FStored to true, so it can be turned off just after Add has returned.
    c->FStored = false;
    return c;
}

// Calls may nest, and one without a matching BeginUpdate is ignored. Changes noted under the lock
// end in one full layout, even if they concerned a single column.
void TDBGridColumns::EndUpdate() {
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0 && FChangedWhileLocked) {
        FChangedWhileLocked = false;
        Update(nullptr);
    }
}

void TDBGridColumns::Update(TCollectionItem* Item) {
    if (FUpdateCount > 0) {
        FChangedWhileLocked = true;
        return;
    }
    if (!FGrid || FGrid->IsLoading()) return;
    if (Item) {
        auto* c = static_cast<TColumn*>(Item);
        const Integer raw = FGrid->DataToRawColumn(c->Index());
        // A column beyond the grid's current column count is skipped, since the grid has no such
        // column to repaint or resize yet.
        if (raw < FGrid->ColCount()) {
            FGrid->InvalidateOneColumn(raw);
            FGrid->SetColWidths(raw, c->Width());
        }
    } else {
        FGrid->LayoutChanged();
    }
}

TDBGridColumnsState TDBGridColumns::State() const {
    // The first column speaks for the whole set, which relies on stored and dynamic columns not
    // being mixed. An empty collection counts as csDefault.
    return Count() > 0 && Items(0)->Stored() ? csCustomized : csDefault;
}

void TDBGridColumns::SetState(TDBGridColumnsState Value) {
    if (Value == State()) return;
    // Without a dataset RebuildColumns leaves the collection empty, so State() then still answers
    // csDefault.
    if (Value == csCustomized) RebuildColumns();
    else {
        BeginUpdate();
        Clear();
        EndUpdate();
        // Asked for explicitly, because ItemRemoved reports nothing while the grid's layout lock
        // is held.
        Update(nullptr);
    }
}

void TDBGridColumns::RebuildColumns() {
    TDataSet* ds = FGrid && FGrid->DataSource() ? FGrid->DataSource()->DataSet() : nullptr;
    if (!ds) {
        BeginUpdate();
        Clear();
        EndUpdate();
        Update(nullptr);
        return;
    }
    // Held from the clearing to the last new column, so the grid does not lay out an empty or
    // half-filled set.
    FGrid->BeginLayout();
    try {
        Clear();
        // Object fields are followed by the columns of their children (nested depth-first, no recursion).
        std::vector<TField*> order;
        for (TField* f : *ds->Fields()) {
            // Nested fields stand in the same list and are skipped here, because they are reached
            // through their parent.
            if (f->ParentField()) continue;
            std::vector<TField*> stack{f};
            while (!stack.empty()) {
                TField* cur = stack.back();
                stack.pop_back();
                order.push_back(cur);
                if (cur->DataType() == ftADT || cur->DataType() == ftArray) {
                    std::vector<TField*> kids;
                    for (TField* g : *ds->Fields())
                        if (g->ParentField() == cur) kids.push_back(g);
                    // Pushed in reverse so that the first child comes off the stack first. For A,
                    // P with children x and y, and B the order is A, P, x, y, B; the parent before
                    // its children is what ParentColumn needs.
                    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
                }
            }
        }
        for (TField* f : order) {
            // Add makes stored columns, so a rebuild that yields at least one column turns the
            // state into csCustomized.
            TColumn* c = Add();
            c->FFieldName = f->FullName();
            c->SetField(f);
        }
    } catch (...) {
        FGrid->EndLayout();
        throw;
    }
    FGrid->EndLayout();
}

void TDBGridColumns::RestoreDefaults() {
    BeginUpdate();
    try {
        for (Integer i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TDBGridColumns::Assign(TPersistent* Source) {
    auto* src = Source ? dynamic_cast<TDBGridColumns*>(Source) : nullptr;
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // Clearing first would empty the very set to be copied.
    if (src == this) return;
    // The grid is laid out once, when every column is copied: the handlers the layout runs neither refuse a set
    // half made nor free the grid under the copying.
    TQVclCustomDBGrid* grid = FGrid;
    if (grid) grid->BeginLayout();
    BeginUpdate();
    try {
        Clear();
        for (Integer i = 0; i < src->Count(); ++i) {
            TColumn* c = Add();
            c->Assign(src->Items(i));
            // Set after the copying: until then the column is a stored one, so its setters keep
            // the values. As a dynamic column it would write alignment, caption and read-only to
            // the field or drop them.
            c->FStored = src->Items(i)->Stored();
        }
    } catch (...) {
        EndUpdate();
        if (grid) grid->EndLayout();
        throw;
    }
    // The update lock ends first, so its full update still meets the layout lock and EndLayout is
    // what lets the grid lay out.
    EndUpdate();
    if (grid) grid->EndLayout();
}

void TDBGridColumns::MoveItem(Integer FromIndex, Integer ToIndex) {
    // A source index out of range is ignored, while the target index is clamped into the list.
    if (FromIndex == ToIndex || FromIndex < 0 || FromIndex >= Count()) return;
    ToIndex = std::clamp(ToIndex, 0, Count() - 1);
    BeginUpdate();
    MoveItemTo(FromIndex, ToIndex);
    // Set by hand so that EndUpdate asks for a full layout after the move; under an outer update
    // lock the request waits for the outermost EndUpdate.
    FChangedWhileLocked = true;
    EndUpdate();
}

void TDBGridColumns::ItemAdded(TCollectionItem* Item) {
    // a column moved in from another grid keeps its field and menu: this grid, which holds it now, is the one
    // that must hear when they go
    auto* c = static_cast<TColumn*>(Item);
    if (!FGrid) return;
    if (c->FField) c->FField->FreeNotification(FGrid);
    if (c->FPopupMenu) c->FPopupMenu->FreeNotification(FGrid);
}

void TDBGridColumns::ItemRemoved(TCollectionItem* Item) {
    // a column moved out (or freed) is no longer the grid's to drag, show or point at
    if (Item && FGrid) FGrid->ColumnLeft(Item);
    // Columns the grid's own layout removes need no further layout.
    if (FGrid && FGrid->FLayoutLock > 0) return;
    // Between BeginUpdate and EndUpdate this just notes the change, so clearing many columns leads
    // to one layout.
    Update(nullptr);
}

TColumnsWrapper::~TColumnsWrapper() = default;
