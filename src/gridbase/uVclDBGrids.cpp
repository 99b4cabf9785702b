// The data-aware grid's model and layout: options, the layout lock and the deferred layout, binding columns to
// fields, row counts and heights, and the overrides of the base grid that keep them in step.
#include <algorithm>
#include <limits>

#include "gridbase/uVclDBGrids.h"
#include "gridbase/uVclGridsPositions.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Themes.h"

QX_DEFINE_ENUM_TYPEINFO(TDBGridOption, dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize,
                        dgColLines, dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete,
                        dgCancelOnExit, dgMultiSelect, dgTitleClick, dgTitleHotTrack, dgDisableColumnEditing,
                        dgDisableSorting)

namespace {
const Char* const SVclDBGridsNotAllowedOnUnidirectional = u"Operation not allowed on a unidirectional dataset";
// The option bits whose change makes SetOptions run a layout. A change confined to other bits is
// stored and passed to the base grid without one.
constexpr uint32_t cLayoutOptionsMask = 0x36F;

// The shared indicator pictures: five images drawn once per size (13 and 26 pixels).
struct TIndicatorPictures {
    // The position in this vector is the picture's kind in PaintIndicator, and FillIndicatorList
    // keeps the same order, so an index into a grid's FIndicators means the same picture.
    std::vector<std::unique_ptr<TBitmap>> Images;
    Integer Size = 0;
};
// Slot 0 holds the 13 pixel set and slot 1 the 26 pixel set. These are owning raw pointers, filled
// on first use by IndicatorPictures and freed by FinalizeVclDBGrids.
TIndicatorPictures* gIndicators[2] = {nullptr, nullptr};
// Counts the live grids: the constructor raises it and the destructor that brings it to zero drops
// gDrawBitmap.
Integer gDrawBitmapRefs = 0;
std::unique_ptr<TBitmap> gDrawBitmap;
// Painted as the background of each picture and then named to AddMasked as the transparent colour,
// so no picture may use it for its own pixels.
constexpr TColor cMaskColor = 0x00FF00FF;

// Coordinates are thirteenths of the size, multiplied before dividing so that integer division
// loses as little as possible. The tip of the arrow, s * 9 / 13, lands on 9 at size 13 and on 18
// at size 26.
void PaintIndicator(TCanvas* c, Integer kind, Integer size) {
    c->Brush()->SetColor(cMaskColor);
    c->FillRect(TRect(0, 0, size, size));
    c->Brush()->SetColor(clBlack);
    c->Pen()->SetColor(clBlack);
    const Integer s = size;
    auto arrow = [&](Integer dx) {
        c->Polygon({TPoint(dx + s * 4 / 13, s * 2 / 13), TPoint(dx + s * 9 / 13, s * 6 / 13),
                    TPoint(dx + s * 4 / 13, s * 10 / 13)});
    };
    switch (kind) {
    case 0: arrow(0); break;
    case 1: // I-beam of the edit state
        c->FillRect(TRect(s * 6 / 13, s * 2 / 13, s * 7 / 13, s * 11 / 13));
        c->FillRect(TRect(s * 4 / 13, s * 2 / 13, s * 9 / 13, s * 3 / 13));
        c->FillRect(TRect(s * 4 / 13, s * 10 / 13, s * 9 / 13, s * 11 / 13));
        break;
    case 2: // asterisk of a new record
        c->FillRect(TRect(s * 6 / 13, s * 2 / 13, s * 7 / 13, s * 11 / 13));
        c->FillRect(TRect(s * 2 / 13, s * 6 / 13, s * 11 / 13, s * 7 / 13));
        // The two diagonals are set pixel by pixel. At size 13 they run from (3,3) to (8,8) and
        // from (9,3) to (4,8), crossing at (6,6), the centre of the upright and level bars.
        for (Integer i = 0; i < s * 6 / 13; ++i) {
            c->FillRect(TRect(s * 3 / 13 + i, s * 3 / 13 + i, s * 3 / 13 + i + 1, s * 3 / 13 + i + 1));
            c->FillRect(TRect(s * 9 / 13 - i, s * 3 / 13 + i, s * 9 / 13 - i + 1, s * 3 / 13 + i + 1));
        }
        break;
    case 3: c->Ellipse(TRect(s * 4 / 13, s * 4 / 13, s * 9 / 13, s * 9 / 13)); break;
    default:
        // The arrow moves left to make room for the dot. At size 13 it shifts by 2, so its tip is
        // at 7 and the dot begins at 8.
        arrow(-s * 2 / 13);
        c->Ellipse(TRect(s * 8 / 13, s * 4 / 13, s * 12 / 13, s * 8 / 13));
        break;
    }
}

// Returns the shared set nearest to the request, not one of exactly that size: 13 or less gives
// the 13 pixel set, anything above gives the 26 pixel set. The caller must compare Size and must
// not free the result.
TIndicatorPictures* IndicatorPictures(Integer size) {
    TIndicatorPictures*& p = gIndicators[size > 13 ? 1 : 0];
    if (!p) {
        p = new TIndicatorPictures;
        p->Size = size > 13 ? 26 : 13;
        for (Integer k = 0; k < 5; ++k) {
            auto bmp = std::make_unique<TBitmap>(p->Size, p->Size);
            PaintIndicator(bmp->Canvas(), k, p->Size);
            p->Images.push_back(std::move(bmp));
        }
    }
    return p;
}

// Replaces the whole list with the five pictures at the wanted size. At 20 pixels the 26 pixel set
// is taken and each picture is stretched down to 20; at 13 or 26 the pictures go in unscaled.
void FillIndicatorList(TCustomImageList* list, Integer size) {
    list->Clear();
    list->SetSize(size, size);
    TIndicatorPictures* pics = IndicatorPictures(size);
    for (auto& img : pics->Images) {
        if (pics->Size == size) {
            list->AddMasked(img.get(), cMaskColor);
        } else {
            TBitmap scaled(size, size);
            scaled.Canvas()->StretchDraw(TRect(0, 0, size, size), img.get());
            list->AddMasked(&scaled, cMaskColor);
        }
    }
}

// The factory CreateColumns hands to the collection, which is how the collection comes to make
// TColumn items.
TColumn* NewColumn(TCollection* Collection) { return new TColumn(Collection); }
} // namespace

void InitializeVclDBGrids() { IndicatorPictures(13); }

// The slots are set back to null after the delete, so a later IndicatorPictures call would build a
// new set instead of returning a dangling one.
void FinalizeVclDBGrids() {
    for (auto*& p : gIndicators) {
        delete p;
        p = nullptr;
    }
}

// Made on demand and owned by gDrawBitmap. The pointer is good only while some grid lives, since
// the last destructor frees the bitmap; a grid created after that gets a new one.
TBitmap* SharedDrawBitmap() {
    if (!gDrawBitmap) gDrawBitmap = std::make_unique<TBitmap>(1, 1);
    return gDrawBitmap.get();
}

// ---- Construction -----------------------------------------------------------------------------------------------
TQVclCustomDBGrid::TQVclCustomDBGrid(TComponent* AOwner) : TQVclCustomGrid(AOwner) {
    IndicatorPictures(13);
    // The base setter is named outright. The grid's own default drawing flag, FDefaultDrawing, is
    // a separate one and is set to true further down.
    TQVclCustomGrid::SetDefaultDrawing(false);
    FAcquireFocus = true;
    FIndicators = std::make_unique<TImageList>();
    FillIndicatorList(FIndicators.get(), 13);
    // One title row and one indicator column, until the first layout works both out from FOptions.
    FTitleOffset = 1;
    FIndicatorOffset = 1;
    FIndicatorWidth = 17;
    FUpdateFields = true;
    FOptions = cDefaultDBGridOptions;
    // On a system whose primary language is Korean the cell editor is shown from the start, on top
    // of the default options.
    if (SysLocalePrimaryLanguage() == LANG_KOREAN) FOptions.Include(dgAlwaysShowEditor);
    DesignOptionsBoost = TGridOptions{goColSizing};
    VirtualView = true;
    ++gDrawBitmapRefs;
    SharedDrawBitmap();
    TQVclCustomGrid::SetScrollBars(ssHorizontal);
    // This has to be the base setter: the grid's own SetOptions takes the data grid's options and
    // can end in a layout, which needs FColumns and FDataLink, neither of which exists yet.
    TQVclCustomGrid::SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing,
                                             goColMoving, goEditing, goTabs, goFixedRowClick, goFixedHotTrack});
    // this grid's own columns and link: a derived grid makes its own once constructed (RecreateColumns,
    // RecreateDataLink)
    FColumns.reset(TQVclCustomDBGrid::CreateColumns());
    // Two rows and two columns fit the offsets of 1 set above: a title row with one data row, and
    // an indicator column with one data column.
    SetRowCount(2);
    SetColCount(2);
    FDataLink.reset(TQVclCustomDBGrid::NewGridDataLink());
    SetColor(clWindow);
    SetParentColor(false);
    FTitleFont = std::make_unique<TFont>();
    FTitleFont->Assign(Font());
    // Hooked up after the Assign, so that copying the grid's font does not count as a change of
    // the title font, which would switch ParentFont off and ask for a layout.
    FTitleFont->OnChange = TNotifyEvent(this, &TQVclCustomDBGrid::TitleFontChanged);
    SetSaveCellExtents(false);
    FUserChange = true;
    FDefaultDrawing = true;
    FBookmarks = std::make_unique<TBookmarkList>(this);
    FNeedRestoreImeName = false;
    HideEditorWindow();
    // Pixels that UpdateRowHeights adds to the text height of data rows and title rows alike.
    FVerticalRowPadding = 7;
}

// The caller takes ownership of the new collection. The constructor calls this version by its
// qualified name.
TDBGridColumns* TQVclCustomDBGrid::CreateColumns() { return new TDBGridColumns(this, &NewColumn); }

TQVclCustomDBGrid::~TQVclCustomDBGrid() {
    // The link goes first: nothing the dataset does may reach a half-destroyed grid.
    if (FDataLink) FDataLink->SetDataSource(nullptr);
    // FVisibleColumns holds plain pointers to these columns, so it is emptied right after them.
    FColumns.reset();
    FVisibleColumns.clear();
    FDataLink.reset();
    FIndicators.reset();
    FTitleFont.reset();
    FBookmarks.reset();
    if (--gDrawBitmapRefs == 0) gDrawBitmap.reset();
}

// ---- Properties -------------------------------------------------------------------------------------------------
void TQVclCustomDBGrid::SetDataSource(TDataSource* Value) {
    // FDataLink is used without a check, so the link must exist before a source can be set.
    if (Value == FDataLink->DataSource()) return;
    // The refusal comes before anything is touched: when it raises, the grid keeps its old source
    // and its marks.
    if (Value && Value->DataSet() && Value->DataSet()->IsUnidirectional())
        DatabaseError(SVclDBGridsNotAllowedOnUnidirectional);
    // dropping the marks and the link to the old data tell the grid's handlers, which may free it
    const TSurvival self(this);
    FBookmarks->Clear();
    if (!self) return;
    FDataLink->SetDataSource(Value);
    // Asks the source to report its own end, which reaches Notification as opRemove and sets the
    // source back to null there.
    if (self && Value) Value->FreeNotification(this);
}

// Translates the data grid's options into the base grid's, then lays the grid out only if an
// option in cLayoutOptionsMask has changed.
void TQVclCustomDBGrid::SetOptions(TDBGridOptions Value) {
    if (Value == FOptions) return;
    // Built from nothing on each call, so a base option that no data grid option below stands for
    // is switched off.
    TGridOptions base;
    if (Value.Contains(dgColLines)) base = base + TGridOptions{goFixedVertLine, goVertLine};
    if (Value.Contains(dgRowLines)) base = base + TGridOptions{goFixedHorzLine, goHorzLine};
    if (Value.Contains(dgColumnResize)) base = base + TGridOptions{goColSizing, goColMoving};
    if (Value.Contains(dgTabs)) base.Include(goTabs);
    // Row selection and editing exclude each other, and row selection wins. The two editor options
    // are taken out of Value itself, so this must come before they are tested below. Setting
    // dgRowSelect with dgEditing stores dgRowSelect alone, and removing dgRowSelect later does not
    // bring dgEditing back.
    if (Value.Contains(dgRowSelect)) {
        base.Include(goRowSelect);
        Value.Exclude(dgEditing);
        Value.Exclude(dgAlwaysShowEditor);
    }
    if (Value.Contains(dgEditing)) base.Include(goEditing);
    if (Value.Contains(dgAlwaysShowEditor)) base.Include(goAlwaysShowEditor);
    if (Value.Contains(dgTitleClick)) base.Include(goFixedRowClick);
    if (Value.Contains(dgTitleHotTrack)) base.Include(goFixedHotTrack);
    TQVclCustomGrid::SetOptions(base);
    // Without multiple selection the marks have no meaning, so they go. FOptions still holds the
    // old set while the marks' handler runs.
    if (FOptions.Contains(dgMultiSelect) && !Value.Contains(dgMultiSelect)) {
        // the marks' handler may free the grid
        const TSurvival self(this);
        FBookmarks->Clear();
        if (!self) return;
    }
    // Must be worked out before FOptions is overwritten, as it compares the old set with the
    // adjusted one.
    const uint32_t changed = (FOptions.Bits() ^ Value.Bits()) & cLayoutOptionsMask;
    FOptions = Value;
    if (changed) LayoutChanged();
}

void TQVclCustomDBGrid::SetTitleFont(TFont* Value) {
    // The contents are copied and Value stays the caller's. The copy reports through the font's
    // OnChange, so TitleFontChanged is what switches ParentFont off.
    FTitleFont->Assign(Value);
    if (FOptions.Contains(dgTitles)) LayoutChanged();
}

void TQVclCustomDBGrid::TitleFontChanged(TObject*) {
    // A title font set from outside breaks the tie to the parent's font. A change the grid makes
    // itself, under FSelfChangingTitleFont, or one read while loading does not.
    if (!FSelfChangingTitleFont && !IsLoading()) SetParentFont(false);
    if (FOptions.Contains(dgTitles)) LayoutChanged();
}

// Returns null when the current column lies outside the columns, and also when the column there
// has no field.
TField* TQVclCustomDBGrid::SelectedField() {
    const Integer i = SelectedIndex();
    if (i < 0 || i >= FColumns->Count()) return nullptr;
    return FColumns->Items(i)->Field();
}

void TQVclCustomDBGrid::SetSelectedField(TField* Value) {
    if (!Value) return;
    // the move's handlers may free the grid
    const TSurvival self(this);
    // The loop does not stop at a match: a field shown by two columns gets a move to each, in
    // column order. The survival flag is tested first because each move may end the grid, and
    // FColumns with it.
    for (Integer i = 0; self && i < FColumns->Count(); ++i)
        if (FColumns->Items(i)->Field() == Value) MoveToColumn(DataToRawColumn(i), 0);
}

TColor TQVclCustomDBGrid::GetInternalColor() {
    // ColorToRGB turns the system colour into a plain RGB value before it is handed back.
    if (GreyIfReadOnly() && FReadOnly) return ColorToRGB(cl3DLight);
    return TQVclCustomGrid::GetInternalColor();
}

bool TQVclCustomDBGrid::ExecuteAction(TBasicAction* Action) {
    // The data link alone decides: the base grid is not asked. The check covers the time before
    // the link is made and after it is dropped.
    return FDataLink && FDataLink->ExecuteAction(Action);
}

bool TQVclCustomDBGrid::UpdateAction(TBasicAction* Action) {
    return FDataLink && FDataLink->UpdateAction(Action);
}

// ACol counts data columns, without the indicator, while ARow counts grid rows, titles included.
// ARow only chooses between caption and field: for any data row the text is that of the record the
// field currently stands on, so a caller wanting another row must move the link's record first.
String TQVclCustomDBGrid::GetCellText(Integer ARow, Integer ACol) {
    if (ACol < 0 || ACol >= FColumns->Count()) return String();
    TColumn* c = FColumns->Items(ACol);
    if (ARow < FixedRows()) return c->Title()->Caption();
    TField* f = c->Field();
    return f ? GetFieldTextSafe(f) : String();
}

TAlignment TQVclCustomDBGrid::ColumnAlignment(Integer ACol) {
    if (ACol < 0 || ACol >= FColumns->Count()) return taLeftJustify;
    return FColumns->Items(ACol)->Alignment();
}

// ---- Layout lock ------------------------------------------------------------------------------------------------
void TQVclCustomDBGrid::BeginLayout() {
    IncUpdateLock();
    if (FLayoutLock == 0) FColumns->BeginUpdate();
    ++FLayoutLock;
}

void TQVclCustomDBGrid::EndLayout() {
    // Without a matching BeginLayout there is nothing to release, and lowering the counters would
    // take them below zero.
    if (FLayoutLock == 0) return;
    // a width the layout sets runs the columns' handler, which may free the grid
    const TSurvival self(this);
    try {
        try {
            // The layout runs while the lock is still held at 1. Anything inside it that calls
            // LayoutChanged then fails in TryLayoutLock and does nothing, which keeps the layout
            // from running within itself. At depth 2 or more this call only lowers the counters.
            if (FLayoutLock == 1) InternalLayout();
        } catch (...) {
            // A failed layout must still close the columns' update, or the collection would stay
            // locked for good. The outer handler then lowers the two counters.
            if (self && FLayoutLock == 1) FColumns->EndUpdate();
            throw;
        }
        if (!self) return;
        if (FLayoutLock == 1) FColumns->EndUpdate();
    } catch (...) {
        // The counters are members of the grid, so once it is gone they may not be touched and the
        // exception simply goes on.
        if (!self) throw;
        --FLayoutLock;
        DecUpdateLock();
        throw;
    }
    if (!self) return;
    --FLayoutLock;
    DecUpdateLock();
    // The layout unbinds the editor but cannot show it again while locked: still up, its text and a list it had
    // dropped belong to a column that went or moved. It is bound to the cell now under it.
    if (FLayoutLock == 0 && InplaceEditor() && InplaceCol() == -1 && InplaceEditor()->Visible()) InvalidateEditorWindow();
}

// Gives back one BeginLayout without laying out. Only the outermost call closes the columns'
// update, as in EndLayout.
void TQVclCustomDBGrid::AbortLayout() {
    if (FLayoutLock == 0) return;
    if (FLayoutLock == 1) FColumns->EndUpdate();
    --FLayoutLock;
    DecUpdateLock();
}

// Takes the layout lock only when neither lock is held. Both are tested because CreateWnd holds
// the update lock without opening a layout.
bool TQVclCustomDBGrid::TryLayoutLock() {
    if (FUpdateLock == 0 && FLayoutLock == 0) {
        BeginLayout();
        return true;
    }
    return false;
}

// Asks for a layout now. While a layout lock is held the request is dropped rather than queued,
// since the outermost EndLayout lays the grid out anyway.
void TQVclCustomDBGrid::LayoutChanged() {
    if (TryLayoutLock()) EndLayout();
}

// Puts the layout off until the message queue is reached. The caller must hold a lock from
// BeginLayout, because this ends by giving one back.
void TQVclCustomDBGrid::PostDeferredLayout() {
    if (HandleAllocated()) {
        MSG msg;
        // The queue is looked at without removing anything, so however many fields go in a row,
        // one pending message stands for them all.
        if (!PeekMessage(msg, Handle(), CM_DEFERLAYOUT, CM_DEFERLAYOUT, PM_NOREMOVE))
            PostMessage(Handle(), CM_DEFERLAYOUT, 0, 0);
    }
    AbortLayout();
}

void TQVclCustomDBGrid::DeferLayoutMessage() {
    if (TryLayoutLock()) EndLayout();
    else {
        // Still locked, so the message is posted again. The extra BeginLayout balances the
        // AbortLayout inside PostDeferredLayout: a holder's count of 1 goes to 2 and back to 1,
        // and the holder's own lock stays untouched.
        BeginLayout();
        PostDeferredLayout();
    }
}

// ---- Layout -----------------------------------------------------------------------------------------------------
void TQVclCustomDBGrid::MapColumns() {
    if (FColumns->State() == csCustomized) {
        FDataLink->SetSparseMap(true);
        // One mapping is asked for per column, in column order, whether or not a field of that
        // name exists.
        for (Integer i = 0; i < FColumns->Count(); ++i) FDataLink->AddMapping(FColumns->Items(i)->FieldName());
    } else {
        FDataLink->SetSparseMap(false);
        TDataSet* ds = FDataLink->DataSet();
        // With no customised columns the dataset decides: its visible fields, in its own order,
        // under their full names.
        for (TField* f : *ds->Fields())
            if (f->Visible()) FDataLink->AddMapping(f->FullName());
    }
}

// Makes the dynamic columns match the link's fields one for one, reusing the columns that already
// show a mapped field so that they need not be made again. It relies on the mapping MapColumns has
// just built.
void TQVclCustomDBGrid::BindColumnsToFields() {
    if (FColumns->State() == csCustomized) {
        // Persistent columns and their order belong to whoever set them up, so just the old field
        // binding is cleared.
        for (Integer i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->SetField(nullptr);
        return;
    }
    if (!FDataLink->Active() && FDataLink->DefaultFields()) {
        FColumns->Clear();
    } else {
        // Runs backwards because a deleted column leaves the collection and moves those behind it
        // down. A column without a field counts as unmapped, so an empty column added by an
        // earlier layout does not pile up.
        for (Integer i = FColumns->Count() - 1; i >= 0; --i) {
            TColumn* c = FColumns->Items(i);
            TField* f = c->FField;
            bool mapped = false;
            if (f)
                for (Integer j = 0; j < FDataLink->FieldCount(); ++j)
                    if (FDataLink->Fields(j) == f) {
                        mapped = true;
                        break;
                    }
            if (!mapped) delete c;
        }
    }
    Integer count = FDataLink->FieldCount();
    // The grid keeps at least one column even with nothing to show. Fields(0) is then asked of an
    // empty link and must answer null, which leads to the branch that adds a column without a
    // field.
    if (count == 0 && FColumns->Count() == 0) count = 1;
    // After step i, columns 0 to i match fields 0 to i, so the search starts at i. With fields A,
    // B, C and columns C, A: A is found at 1 and moved to 0, B is missing and its new column is
    // moved to 1, and C is then found at 2 and stays.
    for (Integer i = 0; i < count; ++i) {
        TField* f = FDataLink->Fields(i);
        TColumn* column = nullptr;
        if (f) {
            for (Integer j = i; j < FColumns->Count(); ++j)
                if (FColumns->Items(j)->FField == f) {
                    column = FColumns->Items(j);
                    break;
                }
            if (!column) {
                column = FColumns->InternalAdd();
                column->SetField(f);
            }
        } else {
            column = FColumns->InternalAdd();
        }
        if (column->Index() != i) FColumns->MoveItem(column->Index(), i);
    }
}

// Rebuilds the grid from options, columns and dataset in a fixed order: mapping, binding, column
// count, title rows, row count, heights, widths. Each step uses what the one before it left, so
// they cannot be swapped. It is meant to run inside EndLayout, with the lock held.
void TQVclCustomDBGrid::InternalLayout() {
    // While loading, the work is left to Loaded, which asks for a layout at its end.
    if (IsLoading() || ComponentState().Contains(csDestroying)) return;
    // This run does what a posted layout would have done, so the message is taken out of the
    // queue.
    if (HandleAllocated()) RemovePendingMessage(Handle(), CM_DEFERLAYOUT);
    // Read before the counts change below, since they may move the current column.
    const Integer oldCol = Col();
    // A dynamic column in front of a persistent one: the dynamic ones go.
    bool seenDynamic = false, mixed = false;
    for (Integer i = 0; i < FColumns->Count(); ++i) {
        if (!FColumns->Items(i)->Stored()) seenDynamic = true;
        else if (seenDynamic) mixed = true;
    }
    if (mixed)
        for (Integer i = FColumns->Count() - 1; i >= 0; --i)
            if (!FColumns->Items(i)->Stored()) delete FColumns->Items(i);
    // Fixed first, because the column count and each conversion from a data column to a grid
    // column depend on it.
    FIndicatorOffset = FOptions.Contains(dgIndicator) ? 1 : 0;
    FDataLink->ClearMapping();
    FMapFields.clear();
    TDataSet* ds = FDataLink->DataSet();
    if (FDataLink->Active()) {
        MapColumns();
        // Holds all the dataset's fields, not just the mapped ones, so that Notification can
        // recognise any of them by address when it is destroyed.
        for (TField* f : *ds->Fields()) FMapFields.push_back(f);
    }
    SetDoubleBuffered(!UseRightToLeftAlignment() && ds && ds->ObjectView());
    BindColumnsToFields();
    FVisibleColumns.clear();
    // Hidden columns are left out of this list but still take a grid column below. A data column's
    // grid index is therefore its position plus FIndicatorOffset, whether or not it shows.
    for (Integer i = 0; i < FColumns->Count(); ++i)
        if (FColumns->Items(i)->Showing()) FVisibleColumns.push_back(FColumns->Items(i));
    SetColCount(FColumns->Count() + FIndicatorOffset);
    SetFixedCols(GetIndicatorOffset());
    FTitleOffset = FOptions.Contains(dgTitles) ? 1 : 0;
    if (FOptions.Contains(dgTitles) && ds && ds->ObjectView()) {
        // In object view a nested column's title sits one row lower per level, so the title needs
        // one row more than the greatest depth: visible depths 0 and 2 give three rows.
        // FTitleOffset is a byte, hence the limit of 255.
        Integer deepest = 0;
        for (TColumn* c : FVisibleColumns) deepest = std::max(deepest, c->Depth());
        if (deepest + 1 > FTitleOffset) FTitleOffset = Byte(std::min(deepest + 1, 255));
    }
    const TSurvival self(this);
    // False means the grid was freed on the way, and nothing of it may be touched after that.
    if (!UpdateRowCount()) return;
    UpdateRowHeights();
    ApplyColumnAttributes();
    if (!self) return;
    // A change of the fixed rows starts the base grid over at its first cell: the current column stays.
    if (oldCol != Col() && oldCol >= FixedCols() && oldCol < ColCount() && Row() >= FixedRows())
        TQVclCustomGrid::SetCurrentCell(oldCol, Row(), true, false);
    SyncCurrentRow();
    Invalidate();
}

// Fits the grid's rows to the records the link holds. Returns false when a handler has freed the
// grid, and the caller must then return at once.
bool TQVclCustomDBGrid::UpdateRowCount() {
    const Integer oldRows = RowCount();
    // the current row moved into the new count ends the edit, whose exit may free the grid; so may the records
    // fetched for the new buffer count, and the editor loaded with the current row
    const TSurvival self(this);
    // The count is raised before the fixed rows are set, so that there is at least one row below
    // the titles at each moment.
    if (RowCount() <= FTitleOffset) SetRowCount(FTitleOffset + 1);
    if (!self) return false;
    SetFixedRows(FTitleOffset);
    if (FDataLink->Active() && FDataLink->RecordCount() > 0 && HandleAllocated()) {
        // A count larger than any window shows lets VisibleRowCount measure the room and not the
        // records. With 3 records and room for 12, the real count would give 3 and the buffer
        // could never grow; this way the buffer is asked to hold 12, and the final count becomes 3
        // records plus the title rows.
        SetRowCount(1000);
        if (!self) return false;
        FDataLink->SetBufferCount(std::max(1, VisibleRowCount()));
        if (!self) return false;
        SetRowCount(FDataLink->RecordCount() + FTitleOffset);
        if (!self) return false;
        if (FOptions.Contains(dgRowSelect)) SetTopRow(FixedRows());
        if (!self) return false;
        SyncCurrentRow();
        if (!self) return false;
    } else {
        // With no data, or no window to measure, one empty row stays under the titles. CreateWnd
        // counts again once the window exists.
        SetRowCount(FTitleOffset + 1);
        if (!self) return false;
    }
    if (oldRows != RowCount()) Invalidate();
    return true;
}

// Before the grid has a canvas handle, text is measured on a private one pixel bitmap. Callers
// assign the font first, because the canvas keeps whatever the last measurement left on it.
TCanvas* TQVclCustomDBGrid::MeasureCanvas() {
    if (Canvas()->HandleAllocated()) return Canvas();
    if (!FMeasureBitmap) FMeasureBitmap = std::make_unique<TBitmap>(1, 1);
    return FMeasureBitmap->Canvas();
}

namespace {
// A padding as large as the application likes: the height is held at the largest integer, not wrapped round.
Integer ClampedRowHeight(Int64 AHeight) {
    return Integer(std::clamp<Int64>(AHeight, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}
} // namespace

void TQVclCustomDBGrid::UpdateRowHeights() {
    TCanvas* canvas = MeasureCanvas();
    canvas->Font()->Assign(Font());
    // The sample joins a capital with a letter that reaches below the line. A text height of 13
    // with padding 7 gives 20, and row lines of 1 pixel make it 21. The sum is kept in 64 bits
    // until it is clamped.
    Int64 h = Int64(canvas->TextHeight(u"Wg")) + FVerticalRowPadding;
    if (FOptions.Contains(dgRowLines)) h += GridLineWidth();
    SetDefaultRowHeight(std::max(ClampedRowHeight(h), GetMinDataRowHeight()));
    if (!FOptions.Contains(dgTitles)) return;
    // Indexed by depth, with each slot holding the greatest height that the titles at that depth
    // need.
    std::vector<Integer> heights(size_t(FTitleOffset) + 1, 0);
    for (Integer i = 0; i < FColumns->Count(); ++i) {
        TColumn* c = FColumns->Items(i);
        const Integer d = c->Depth();
        // The number of title rows comes from the visible columns, but this loop meets hidden ones
        // too, and those may lie deeper than the table reaches.
        if (d >= Integer(heights.size())) continue;
        canvas->Font()->Assign(c->Title()->Font());
        Integer th = ClampedRowHeight(Int64(canvas->TextHeight(u"Wg")) + FVerticalRowPadding + 1);
        // An expandable title is kept at least as high as the system's horizontal scroll bar.
        if (c->Expandable()) th = std::max(th, GetSystemMetrics(SM_CYHSCROLL));
        heights[size_t(d)] = std::max(heights[size_t(d)], th);
    }
    // No column sits at the top level, for instance when there are no columns at all, so the
    // grid's own title font decides.
    if (heights[0] == 0) {
        canvas->Font()->Assign(FTitleFont.get());
        heights[0] = ClampedRowHeight(Int64(canvas->TextHeight(u"Wg")) + FVerticalRowPadding + 1);
    }
    heights[0] = std::max(heights[0], GetMinTitleRowHeight());
    for (Integer r = 0; r < FTitleOffset && r < RowCount(); ++r)
        SetRowHeights(r, heights[size_t(r)]);
}

void TQVclCustomDBGrid::ApplyColumnAttributes() {
    // a width set tells that the columns changed, whose handler may free the grid
    const TSurvival self(this);
    for (Integer i = 0; i < FColumns->Count(); ++i) {
        const Integer raw = i + FIndicatorOffset;
        if (raw >= ColCount()) break;
        TColumn* c = FColumns->Items(i);
        TField* f = c->Showing() && FDataLink->Active() ? c->Field() : nullptr;
        // Tab stops only where the user can type: the column shows an active field, and neither
        // the column nor the field is read-only or calculated.
        bool stop = f && !c->ReadOnly() && !f->Calculated() && !f->ReadOnly();
        // Choosing a value in a lookup field writes its key field, so the key decides. A key that
        // cannot be found gives no tab stop.
        if (stop && f->Lookup()) {
            TField* key = f->DataSet() ? f->DataSet()->FindField(f->KeyFields()) : nullptr;
            stop = key && !key->ReadOnly();
        }
        SetTabStops(raw, stop);
        SetColWidths(raw, c->Width());
        if (!self) return;
    }
    // The indicator is grid column 0, which the loop skips because its indexes start at
    // FIndicatorOffset.
    if (FOptions.Contains(dgIndicator) && ColCount() > 0) SetColWidths(0, FIndicatorWidth);
}

// Frees the grids this grid owns as components, going backwards because each delete takes one out
// of the list.
void TQVclCustomDBGrid::FreePopupGrids() {
    for (Integer i = ComponentCount() - 1; i >= 0; --i)
        if (auto* g = dynamic_cast<TQVclCustomDBGrid*>(Components(i))) DeletePopupGrid(g);
}

// The floating form goes with its last client (a client freed outright does not tell it).
void TQVclCustomDBGrid::DeletePopupGrid(TQVclCustomDBGrid* AGrid) {
    // Read before the delete, as the grid can no longer name its host afterwards.
    auto* host = dynamic_cast<TCustomDockForm*>(AGrid->HostDockSite());
    delete AGrid;
    if (host && host->DockClientCount() == 0) {
        host->Hide();
        // Release lets the form finish handling its pending messages before it is freed, where a
        // direct delete would not.
        host->Release();
    }
}

void TQVclCustomDBGrid::DataLinkStateChanged(bool Value) {
    // the layout runs the columns' handler, which may free the grid
    const TSurvival self(this);
    try {
        // The editor goes before the data does, so that it is not left standing over a field that
        // is closing.
        if (!Value) HideEditorWindow();
        if (!self) return;
        FBookmarks->DataLinkStateChanged(Value);
        if (!self) return;
        LayoutChanged();
    } catch (...) {
        if (!self) throw;
        // Popup grids and the scroll bar follow the new state even when the layout fails, and only
        // then does the error go on.
        FreePopupGrids();
        SyncVerticalScrollBar();
        throw;
    }
    if (!self) return;
    FreePopupGrids();
    SyncVerticalScrollBar();
    // Comes after LayoutChanged has released its lock, because EditorMayShow refuses while a
    // layout is open.
    if (Value && FOptions.Contains(dgAlwaysShowEditor)) SetEditorMode(true);
}

// ---- Overrides --------------------------------------------------------------------------------------------------
void TQVclCustomDBGrid::CreateWnd() {
    // Holds off layouts while the base class creates the window. The lock is given back on both
    // paths, since a count left behind would block every later LayoutChanged.
    IncUpdateLock();
    try {
        TQVclCustomGrid::CreateWnd();
    } catch (...) {
        DecUpdateLock();
        throw;
    }
    DecUpdateLock();
    // the rows counted for the new window, and the current row followed, run handlers that may free the grid
    const TSurvival self(this);
    // Earlier counts had no window to measure and settled for one empty data row.
    if (!UpdateRowCount()) return;
    SyncVerticalScrollBar();
    SyncCurrentRow();
    if (!self) return;
    // Remembers the input method settings and the calling thread's keyboard layout as they stand
    // when the window is created.
    FOriginalImeName = FImeName;
    FOriginalImeMode = FImeMode;
    FOriginalKbLayout = GetKeyboardLayout(0);
}

// Forgets a column in the two places that keep plain pointers to it. The pointer is compared and
// never followed, so it need not refer to a whole object any more.
void TQVclCustomDBGrid::ColumnLeft(const TCollectionItem* AColumn) {
    if (FDragCol == AColumn) FDragCol = nullptr;
    std::erase_if(FVisibleColumns, [AColumn](const TColumn* c) { return c == AColumn; });
}

void TQVclCustomDBGrid::Loaded() {
    // The base call comes first because it ends the loading state, without which InternalLayout
    // would return at once.
    TQVclCustomGrid::Loaded();
    if (FColumns->Count() > 0) SetColCount(FColumns->Count());
    LayoutChanged();
}

void TQVclCustomDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TQVclCustomGrid::Notification(AComponent, Operation);
    // FColumns is null before the constructor makes the columns and after the destructor drops
    // them, and notifications may arrive at either time.
    if (Operation != opRemove || !FColumns) return;
    // The component may be half destroyed (its own class already gone): it is told by its address only.
    bool menu = false;
    for (Integer i = 0; i < FColumns->Count(); ++i)
        if (FColumns->Items(i)->FPopupMenu == AComponent) {
            FColumns->Items(i)->FPopupMenu = nullptr;
            menu = true;
        }
    if (menu) return;
    if (FDataLink && AComponent == DataSource()) {
        // SetDataSource also clears the marks, so the grid forgets all it held of the old source.
        SetDataSource(nullptr);
        return;
    }
    bool lost = false;
    // Set when some column shows the dying field, which decides below between a layout now and a
    // deferred one.
    for (Integer i = 0; i < FColumns->Count() && !lost; ++i) lost = FColumns->Items(i)->FField == AComponent;
    const auto known = std::find(FMapFields.begin(), FMapFields.end(), AComponent);
    if (!lost && known == FMapFields.end()) return;
    if (known != FMapFields.end()) FMapFields.erase(known);
    BeginLayout();
    try {
        for (Integer i = 0; i < FColumns->Count(); ++i) {
            TColumn* c = FColumns->Items(i);
            if (c->FField == AComponent) {
                // Written straight to the member, so no setter gets to look at the dying field. A
                // dynamic column also loses its field name, while a persistent one keeps its name
                // for a later field.
                c->FField = nullptr;
                if (!c->Stored()) c->FFieldName.clear();
            }
        }
    } catch (...) {
        AbortLayout();
        throw;
    }
    // An immediate layout needs a dataset that is staying and has its controls enabled; otherwise
    // it is deferred. Each branch gives back the lock taken above.
    TDataSet* ds = FDataLink->DataSet();
    // a field no column showed still moved the map's positions: the layout follows once the queue is reached
    if (lost && ds && !ds->ComponentState().Contains(csDestroying) && !ds->ControlsDisabled()) EndLayout();
    else PostDeferredLayout();
}

void TQVclCustomDBGrid::ChangeScale(Integer M, Integer D) {
    if (M != D) {
        // MulDiv rounds to the nearest integer. Going from 96 to 144, the width 17 becomes 26 and
        // the pictures go from 13 to 20, drawn from the 26 pixel set.
        FIndicatorWidth = MulDiv(FIndicatorWidth, M, D);
        FillIndicatorList(FIndicators.get(), MulDiv(FIndicators->Width(), M, D));
    }
    // the new size's handlers may free the grid
    const TSurvival self(this);
    TQVclCustomGrid::ChangeScale(M, D);
    if (!self) return;
    if (M != D) {
        FColumns->BeginUpdate();
        for (Integer i = 0; i < FColumns->Count(); ++i) {
            TColumn* c = FColumns->Items(i);
            // Only a font the column has set for itself, and that is not marked as scaled already,
            // is changed here; scaling a marked one would enlarge it twice.
            if (c->AssignedValues().Contains(cvFont) && !c->FIsFontScaled)
                c->FFont->SetHeight(MulDiv(c->FFont->Height(), M, D));
            if (c->AssignedValues().Contains(cvTitleFont) && !c->Title()->IsFontScaled())
                c->Title()->Font()->SetHeight(MulDiv(c->Title()->Font()->Height(), M, D));
            // Stored widths are adjusted here only during loading, and a width equal to the
            // default is left as it is.
            if (IsLoading() && c->AssignedValues().Contains(cvWidth) && c->FWidth != DefaultColWidth())
                c->FWidth = MulDiv(c->FWidth, M, D);
        }
        FColumns->EndUpdate();
        if (!ParentFont()) {
            // The handler is taken off during the change, as it would ask for a layout of its own,
            // and the one at the end of this method covers it.
            TNotifyEvent save = FTitleFont->OnChange;
            FTitleFont->OnChange = nullptr;
            FTitleFont->SetHeight(MulDiv(FTitleFont->Height(), M, D));
            FTitleFont->OnChange = save;
        }
    }
    LayoutChanged();
}

// In object view, the title rows above a column's own depth belong to its parents' titles, so a
// drag there must not size the column. For a column at depth 1, title row 0 gives the normal state
// and row 1 still allows sizing.
void TQVclCustomDBGrid::DetectSizingState(Integer X, Integer Y, TGridState& State, Integer& Index,
                                          Integer& SizingPos, Integer& SizingOfs, TGridDrawInfo& FixedInfo) {
    TQVclCustomGrid::DetectSizingState(X, Y, State, Index, SizingPos, SizingOfs, FixedInfo);
    TDataSet* ds = FDataLink->DataSet();
    if (State != gsColSizing || !ds || !ds->ObjectView()) return;
    const TGridCoord cell = MouseCoord(X, Y);
    const Integer dataCol = RawToDataColumn(Index);
    if (cell.Y >= 0 && cell.Y < FTitleOffset && dataCol >= 0 && dataCol < FColumns->Count() &&
        cell.Y < FColumns->Items(dataCol)->Depth())
        State = gsNormal;
}

// The result is at least as wide as the column's caption in its own title font plus 4 pixels,
// provided titles are shown.
Integer TQVclCustomDBGrid::DoTextWidthToColWidth(Integer ATextLength, const String& ACaption, TObject* AColumnObj) {
    Integer w = TQVclCustomGrid::DoTextWidthToColWidth(ATextLength, ACaption, AColumnObj);
    auto* column = AColumnObj ? dynamic_cast<TColumn*>(AColumnObj) : nullptr;
    if (column && FOptions.Contains(dgTitles)) {
        TCanvas* canvas = MeasureCanvas();
        canvas->Font()->Assign(column->Title()->Font());
        w = std::max(w, canvas->TextWidth(column->Title()->Caption()) + 4);
    }
    return w;
}

TGridRect TQVclCustomDBGrid::GetHotTrackRect(const TGridCoord& ACoord) {
    if (FTitleOffset > 1 && ACoord.Y >= 0 && ACoord.Y < FTitleOffset) {
        // Over the indicator, the whole corner lights up as one block across all the title rows.
        if (ACoord.X < FIndicatorOffset) return TGridRect{0, 0, FIndicatorOffset - 1, FTitleOffset - 1};
        const Integer dc = RawToDataColumn(ACoord.X);
        if (dc >= 0 && dc < FColumns->Count()) {
            TColumn* master = nullptr;
            const TRect r = ComputeTitleRect(FColumns->Items(dc), ACoord.Y, master);
            // The title's pixel rectangle is turned back into cells by probing one pixel inside
            // two opposite corners. If either probe falls outside the grid, the base class answers
            // with its own rectangle.
            const TGridCoord a = MouseCoord(r.Left + 1, r.Top + 1), b = MouseCoord(r.Right - 1, r.Bottom - 1);
            if (a.X >= 0 && a.Y >= 0 && b.X >= 0 && b.Y >= 0) return TGridRect{a.X, a.Y, b.X, b.Y};
        }
    }
    return TQVclCustomGrid::GetHotTrackRect(ACoord);
}

// While a layout is open the columns under the editor may be changing, so it stays away. EndLayout
// brings a visible one back to its cell afterwards.
bool TQVclCustomDBGrid::EditorMayShow() { return FLayoutLock == 0 && TQVclCustomGrid::EditorMayShow(); }

void TQVclCustomDBGrid::InvalidateTitles() {
    if (!FOptions.Contains(dgTitles) || !HandleAllocated()) return;
    Integer h = 0;
    // Adds up the title rows and the lines between them, so that only the strip across the top is
    // repainted and the data rows are left alone.
    for (Integer r = 0; r < FixedRows(); ++r) h = GridAdvance(h, GetRowHeights(r), GridLineWidth());
    const TRect r(0, 0, Width(), h);
    InvalidateRect(Handle(), &r, false);
}

const TPublishedInfo* TQVclDBGrid::QxPublishedInfo() {
    return QxPublish<TQVclDBGrid>([](TPublisher<TQVclDBGrid>& p) {
        p.Property(u"BorderStyle", &TQVclDBGrid::BorderStyle, &TQVclDBGrid::SetBorderStyle).Default(bsSingle);
        p.Property(u"DataSource", &TQVclDBGrid::DataSource, &TQVclDBGrid::SetDataSource);
        p.Property(u"DefaultDrawing", &TQVclDBGrid::DefaultDrawing, &TQVclDBGrid::SetDefaultDrawing).Default(true);
        p.Property(u"DrawingStyle", &TQVclDBGrid::DrawingStyle, &TQVclDBGrid::SetDrawingStyle).Default(gdsThemed);
        // The identifier functions let a colour be written by name, such as clBtnFace, and read
        // back from it.
        p.Property(u"FixedColor", &TQVclDBGrid::FixedColor, &TQVclDBGrid::SetFixedColor)
            .Default(clBtnFace)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"GradientStartColor", &TQVclDBGrid::GradientStartColor, &TQVclDBGrid::SetGradientStartColor)
            .Default(clWhite)
            .Idents(ColorToIdent, IdentToColor);
        // There is no fixed default to compare with: the grid itself is asked whether its options
        // need writing.
        p.Property(u"Options", &TQVclDBGrid::Options, &TQVclDBGrid::SetOptions)
            .Stored(&TQVclDBGrid::IsDBOptionsStored);
        p.Property(u"ReadOnly", &TQVclDBGrid::ReadOnly, &TQVclDBGrid::SetReadOnly).Default(false);
        p.Property(u"TitleFont", &TQVclDBGrid::TitleFont, &TQVclDBGrid::SetTitleFont);
        using T = TQVclDBGrid;
        // the columns go through the grid's own "Columns" stream property, written only when customised
        p.Property(u"Columns", &T::Columns, &T::SetColumns).Stored(false);
        p.Property(u"GradientEndColor", &T::GradientEndColor, &T::SetGradientEndColor)
            .Stored(&T::IsGradientEndColorStored)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ImeMode", &T::ImeMode, &T::SetImeMode).Default(imDontCare);
        p.Property(u"ImeName", &T::ImeName, &T::SetImeName);
        p.Property(u"StyleElements", &T::StyleElements, &T::SetStyleElements)
            .Default(TStyleElements{seFont, seClient, seBorder});
        p.Property(u"StyleName", &T::StyleName, &T::SetStyleName);
        // the grid takes the focus by default: only a grid that does not is written
        p.Property(u"TabStop", &T::TabStop, &T::SetTabStop).Default(true);
        // Events are published through the member itself, which serves for both reading and
        // writing.
        p.Property(u"OnCellClick", &T::OnCellClick, &T::OnCellClick);
        p.Property(u"OnColEnter", &T::OnColEnter, &T::OnColEnter);
        p.Property(u"OnColExit", &T::OnColExit, &T::OnColExit);
        p.Property(u"OnColumnMoved", &T::OnColumnMoved, &T::OnColumnMoved);
        p.Property(u"OnDrawDataCell", &T::OnDrawDataCell, &T::OnDrawDataCell);
        p.Property(u"OnDrawColumnCell", &T::OnDrawColumnCell, &T::OnDrawColumnCell);
        p.Property(u"OnEditButtonClick", &T::OnEditButtonClick, &T::OnEditButtonClick);
        p.Property(u"OnTitleClick", &T::OnTitleClick, &T::OnTitleClick);
        // the grid paints its own window colour
        p.Property(u"Color", &T::Color, &T::SetColor).Default(clWindow).Stored(&T::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &T::ParentColor, &T::SetParentColor).Default(false);
        // the usual control properties and events
        p.Property(u"BiDiMode", &T::BiDiMode, &T::SetBiDiMode).Stored(&T::IsBiDiModeStored);
        // Has no setter: the object belongs to the grid, and its own properties are read and
        // written in place. The same goes for Touch below.
        p.Property(u"Constraints", &T::Constraints);
        p.Property(u"Ctl3D", &T::Ctl3D, &T::SetCtl3D).Stored(&T::IsCtl3DStored);
        p.Property(u"DragCursor", &T::DragCursor, &T::SetDragCursor).Default(crDrag).Idents(CursorToIdent, IdentToCursor);
        p.Property(u"DragKind", &T::DragKind, &T::SetDragKind).Default(dkDrag);
        p.Property(u"DragMode", &T::DragMode, &T::SetDragMode).Default(dmManual);
        p.Property(u"ParentBiDiMode", &T::ParentBiDiMode, &T::SetParentBiDiMode).Default(true);
        p.Property(u"ParentCtl3D", &T::ParentCtl3D, &T::SetParentCtl3D).Default(true);
        p.Property(u"ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint).Default(true);
        p.Property(u"PopupMenu", &T::PopupMenu, &T::SetPopupMenu);
        p.Property(u"Touch", &T::Touch);
        p.Property(u"OnContextPopup", &T::OnContextPopup, &T::OnContextPopup);
        p.Property(u"OnDblClick", &T::OnDblClick, &T::OnDblClick);
        p.Property(u"OnDragDrop", &T::OnDragDrop, &T::OnDragDrop);
        p.Property(u"OnDragOver", &T::OnDragOver, &T::OnDragOver);
        p.Property(u"OnEndDock", &T::OnEndDock, &T::OnEndDock);
        p.Property(u"OnEndDrag", &T::OnEndDrag, &T::OnEndDrag);
        p.Property(u"OnEnter", &T::OnEnter, &T::OnEnter);
        p.Property(u"OnExit", &T::OnExit, &T::OnExit);
        p.Property(u"OnGesture", &T::OnGesture, &T::OnGesture);
        p.Property(u"OnKeyDown", &T::OnKeyDown, &T::OnKeyDown);
        p.Property(u"OnKeyPress", &T::OnKeyPress, &T::OnKeyPress);
        p.Property(u"OnKeyUp", &T::OnKeyUp, &T::OnKeyUp);
        p.Property(u"OnMouseActivate", &T::OnMouseActivate, &T::OnMouseActivate);
        p.Property(u"OnMouseDown", &T::OnMouseDown, &T::OnMouseDown);
        p.Property(u"OnMouseEnter", &T::OnMouseEnter, &T::OnMouseEnter);
        p.Property(u"OnMouseLeave", &T::OnMouseLeave, &T::OnMouseLeave);
        p.Property(u"OnMouseMove", &T::OnMouseMove, &T::OnMouseMove);
        p.Property(u"OnMouseUp", &T::OnMouseUp, &T::OnMouseUp);
        p.Property(u"OnMouseWheelDown", &T::OnMouseWheelDown, &T::OnMouseWheelDown);
        p.Property(u"OnMouseWheelUp", &T::OnMouseWheelUp, &T::OnMouseWheelUp);
        p.Property(u"OnStartDock", &T::OnStartDock, &T::OnStartDock);
        p.Property(u"OnStartDrag", &T::OnStartDrag, &T::OnStartDrag);
    });
}

QX_TYPEINFO_ENUM(TColumnButtonStyle, cbsAuto, cbsEllipsis, cbsNone)

const TPublishedInfo* TColumnTitle::QxPublishedInfo() {
    return QxPublish<TColumnTitle>([](TPublisher<TColumnTitle>& p) {
        using T = TColumnTitle;
        p.Property(u"Alignment", &T::Alignment, &T::SetAlignment).Default(taLeftJustify);
        p.Property(u"Caption", &T::Caption, &T::SetCaption);
        p.Property(u"Color", &T::Color, &T::SetColor).Default(clBtnFace).Idents(ColorToIdent, IdentToColor);
        p.Property(u"Font", &T::Font, &T::SetFont);
    });
}

const TPublishedInfo* TColumn::QxPublishedInfo() {
    return QxPublish<TColumn>([](TPublisher<TColumn>& p) {
        using T = TColumn;
        // The column is asked whether its alignment needs writing, instead of it being compared
        // with a fixed default. Colour, font, input method, read-only state and width are handled
        // likewise.
        p.Property(u"Alignment", &T::Alignment, &T::SetAlignment).Stored(&T::IsAlignmentStored);
        p.Property(u"ButtonStyle", &T::ButtonStyle, &T::SetButtonStyle).Default(cbsAuto);
        p.Property(u"Color", &T::Color, &T::SetColor).Stored(&T::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"DropDownRows", &T::DropDownRows, &T::SetDropDownRows).Default(7);
        p.Property(u"Expanded", &T::RawExpanded, &T::SetExpanded).Default(true);
        p.Property(u"FieldName", &T::FieldName, &T::SetFieldName);
        p.Property(u"Font", &T::Font, &T::SetFont).Stored(&T::IsFontStored);
        p.Property(u"ImeMode", &T::ImeMode, &T::ApplyImeMode).Stored(&T::IsImeModeStored);
        p.Property(u"ImeName", &T::ImeName, &T::ApplyImeName).Stored(&T::IsImeNameStored);
        p.Property(u"PickList", &T::PickList, &T::SetPickList);
        p.Property(u"PopupMenu", &T::PopupMenu, &T::SetPopupMenu);
        p.Property(u"ReadOnly", &T::ReadOnly, &T::SetReadOnly).Stored(&T::IsReadOnlyStored);
        p.Property(u"Title", &T::Title, &T::SetTitle);
        p.Property(u"Width", &T::Width, &T::ApplyWidth).Stored(&T::IsWidthStored);
        p.Property(u"Visible", &T::RawVisible, &T::SetVisible).Default(true);
    });
}

const TPublishedInfo* TColumnsWrapper::QxPublishedInfo() {
    return QxPublish<TColumnsWrapper>([](TPublisher<TColumnsWrapper>& p) {
        // written and read through the wrapper's own "Columns" stream property
        p.Property(u"Columns", &TColumnsWrapper::Columns, &TColumnsWrapper::SetColumns).Stored(false);
    });
}
