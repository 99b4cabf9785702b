// The data-aware grid: one row per record of the dataset's buffer, one grid column per column of its Columns
// collection (bound to fields by name, with titles that nest for object fields), an indicator column, a
// multi-row selection of bookmarks, a data link that turns the dataset's notifications into grid calls, and
// in-place editing through the edit list extended with a lookup list.
#pragma once

#include <memory>
#include <vector>

#include "gridbase/uVclGrids.h"
#include "platform/db/DB.h"
#include "platform/db/DBLookupList.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Imm.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Themes.h"
#include "gridbase/uVclDBGridsBookmarks.h"
#include "runtime/iGenericsCollections.h"

// These forward declarations are needed because the classes refer to one another in a circle: a
// title points to its column, a column to its collection and grid, and the grid owns the
// collection. Inline bodies above the grid class can therefore pass its pointer around but can't
// call its members.
class TQVclCustomDBGrid;
class TColumn;
class TDBGridColumns;
class TReader;
class TWriter;

// ---- Columns and titles -------------------------------------------------------------------------------------------
enum TColumnValue : uint8_t {
    cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont,
    cvImeMode, cvImeName
};
using TColumnValues = TSet<TColumnValue>;
enum TColumnButtonStyle : uint8_t { cbsAuto, cbsEllipsis, cbsNone };
enum TDBGridColumnsState : uint8_t { csDefault, csCustomized };

// A title holds its own caption, font, colour and alignment but no record of which of them were
// assigned. The cvTitle members of TColumnValue belong to the set kept by the column, which the
// title can reach because TColumn names it a friend.
class TColumnTitle : public TPersistent {
    QX_CLASS(TColumnTitle, TPersistent)
    QX_PUBLISHED
public:
    explicit TColumnTitle(TColumn* Column);
    ~TColumnTitle() override;
    void Assign(TPersistent* Source) override;
    TColumn* Column() const { return FColumn; }
    TAlignment Alignment() const;
    void SetAlignment(TAlignment Value);
    String Caption() const;
    virtual void SetCaption(const String& Value);
    TColor Color() const;
    void SetColor(TColor Value);
    TFont* Font();
    // Copies the settings into the title's existing font object. The caller keeps ownership of
    // Value, and a pointer obtained earlier from Font() still refers to the live font.
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    virtual void RestoreDefaults();
    // A constant, unlike the other title defaults: the alignment of the column does not influence
    // it, so a right-aligned number column still has a left-aligned default title.
    TAlignment DefaultAlignment() const { return taLeftJustify; }
    TColor DefaultColor() const;
    TFont* DefaultFont() const;
    String DefaultCaption() const;
    void RefreshDefaultFont();
    bool IsFontScaled() const { return FIsFontScaled; }

private:
    friend class TDBGridColumns;
    void FontChanged(TObject*);
    TColumn* FColumn;
    String FCaption;
    std::unique_ptr<TFont> FFont;
    TColor FColor = clBtnFace;
    TAlignment FAlignment = taLeftJustify;
    bool FIsFontScaled = false;
};

// One column of the set. For the values listed in TColumnValue it pairs a stored member with a
// default function, and FAssignedValues records which ones the column has as its own. Code that
// sets such a member directly must keep that set in step, because the storage rules read it.
class TColumn : public TCollectionItem {
    QX_CLASS(TColumn, TCollectionItem)
    QX_PUBLISHED
public:
    // The collection may be omitted, so a column can exist without a collection and therefore
    // without a grid. Code reached from a column has to allow for that.
    explicit TColumn(TCollection* Collection = nullptr);
    ~TColumn() override;
    void Assign(TPersistent* Source) override;
    String DisplayName() const;

    TQVclCustomDBGrid* Grid() const;
    TColumnValues AssignedValues() const { return FAssignedValues; }
    TAlignment Alignment() const;
    virtual void SetAlignment(TAlignment Value);
    TColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TColumnButtonStyle Value);
    TColor Color() const;
    void SetColor(TColor Value);
    Cardinal DropDownRows() const { return FDropDownRows; }
    // Stores the number and raises no change notification, so nothing is laid out or repainted for
    // it.
    void SetDropDownRows(Cardinal Value) { FDropDownRows = Value; }
    bool Expandable() const;
    // The flag counts only when the column can expand at all. FExpanded starts out true, so a new
    // column on a field with nothing to expand gives false here while RawExpanded() gives true.
    bool Expanded() const { return FExpanded && Expandable(); }
    void SetExpanded(bool Value);
    bool RawExpanded() const { return FExpanded; }
    TField* Field();
    virtual void SetField(TField* Value);
    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    TFont* Font();
    void SetFont(TFont* Value);
    TImeMode ImeMode() const;
    virtual void ApplyImeMode(TImeMode Value);
    TImeName ImeName() const;
    virtual void ApplyImeName(const TImeName& Value);
    TStrings* PickList();
    // Tests whether the list object exists, not whether it has entries: an empty list that has
    // been created still gives true. Asking here does not create the list.
    bool HasPickList() const { return FPickList != nullptr; }
    void SetPickList(TStrings* Value);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);
    bool ReadOnly() const;
    virtual void SetReadOnly(bool Value);
    TColumnTitle* Title() const { return FTitle.get(); }
    // Copies the content of Value into the title this column already owns. The title object itself
    // is not replaced, so its link back to the column stays right.
    void SetTitle(TColumnTitle* Value) { FTitle->Assign(Value); }
    Integer Width() const;
    virtual void ApplyWidth(Integer Value);
    Integer RealWidth() const;
    bool Visible() const;
    void SetVisible(bool Value);
    // The bare flag, as set on this column. Use it where the column's own setting is wanted,
    // without whatever else Visible() or Showing() take into account.
    bool RawVisible() const { return FVisible; }
    bool Showing() const;
    TColumn* ParentColumn() const;
    Integer Depth() const;
    bool Stored() const { return FStored; }
    void SetStored(bool Value) { FStored = Value; }
    void SetIndex(Integer Value);
    virtual void RestoreDefaults();
    // The storage rules of the published properties.
    bool IsAlignmentStored() const;
    bool IsColorStored() const;
    // Looks at the assigned mark alone and does not compare fonts: a font that was assigned and
    // happens to equal the default one is stored as well.
    bool IsFontStored() const { return FAssignedValues.Contains(cvFont); }
    bool IsImeModeStored() const;
    bool IsImeNameStored() const;
    bool IsReadOnlyStored() const;
    bool IsWidthStored() const;

    TAlignment DefaultAlignment() const;
    TColor DefaultColor() const;
    TFont* DefaultFont() const;
    TImeMode DefaultImeMode() const;
    TImeName DefaultImeName() const;
    bool DefaultReadOnly() const;
    Integer DefaultWidth() const;
    void RefreshDefaultFont();
    // The change notification of the collection item: this column, or all of them.
    void Changed(bool AllItems);
    // Properties a derived column adds to the column set in a stream: read one (false when unknown), and
    // write those that differ from their defaults.
    virtual bool ReadStreamProperty(TReader& R, const String& Name) { return (void)R, (void)Name, false; }
    // The base version writes nothing, and its counterpart ReadStreamProperty reports every name
    // as unknown. A derived column has to override the two together, so that each name written
    // here is recognised when the stream is read back.
    virtual void WriteStreamProperties(TWriter& W) { (void)W; }

protected:
    // Returns a newly allocated title for the caller to own; FTitle is the member that holds it.
    // As with any virtual function, a call made while the TColumn constructor runs reaches this
    // version and not an override.
    virtual TColumnTitle* NewColumnTitle() { return new TColumnTitle(this); }

private:
    friend class TColumnTitle;
    friend class TDBGridColumns;
    friend class TQVclCustomDBGrid;
    void FontChanged(TObject*);
    TDBGridColumns* Columns() const;
    // The field, resolved by name on first use.
    TField* ResolvedField() const { return const_cast<TColumn*>(this)->Field(); }
    // Cache of the lookup by FFieldName, null until it has been resolved. The column does not own
    // the field, so the pointer has to be dropped when the field goes or the name changes.
    TField* FField = nullptr;
    String FFieldName;
    TColor FColor = clWindow;
    Integer FWidth = 0;
    std::unique_ptr<TColumnTitle> FTitle;
    std::unique_ptr<TFont> FFont;
    TImeMode FImeMode = imDontCare;
    TImeName FImeName;
    std::unique_ptr<TStringList> FPickList;
    TPopupMenu* FPopupMenu = nullptr;
    Cardinal FDropDownRows = 7;
    TColumnButtonStyle FButtonStyle = cbsAuto;
    TAlignment FAlignment = taLeftJustify;
    bool FReadonly = false;
    // Empty in a new column, so the initial values of the members above do not count as the
    // column's own choice. IsFontStored(), for example, is false until cvFont is put in the set.
    TColumnValues FAssignedValues;
    bool FVisible = true;
    bool FExpanded = true;
    bool FStored = true;
    bool FIsFontScaled = false;

    // A stored column keeps AValue as its own; a dynamic column of an active grid hands it to its field.
    template <class T, class ToField>
    void AssignValue(TColumnValue AKind, T& AStore, const T& AValue, ToField AToField);
};

using TColumnFactory = TColumn* (*)(TCollection* Collection);

// The column set of one grid. New columns come from a factory function given to the constructor,
// which lets a derived grid supply its own column type. Changes pass through Update() to the grid,
// and FUpdateCount, raised by BeginUpdate() and by the destructor, is what holds them back. Its
// items must be TColumn objects, since Items() casts without checking.
class TDBGridColumns : public TCollection {
    QX_CLASS(TDBGridColumns, TCollection)
public:
    TDBGridColumns(TQVclCustomDBGrid* Grid, TColumnFactory ColumnClass);
    // The columns go while the collection still knows its grid, which is not laid out again for them.
    ~TDBGridColumns() override {
        // Raised and not lowered again: no EndUpdate() follows, so a change recorded during the
        // clearing is not passed on to a grid that may itself be closing down.
        ++FUpdateCount;
        // The clearing has to happen in this body. Once it is left, the object counts as a plain
        // TCollection, and virtual calls would no longer reach the ItemRemoved() of this class,
        // which takes the grid's columns away.
        Clear();
    }
    TColumn* Add();
    // The cast is unchecked, so the collection must hold nothing but TColumn objects. Hides the
    // base function of the same name, which returns the item under its general type.
    TColumn* Items(Integer Index) const { return static_cast<TColumn*>(TCollection::Items(Index)); }
    TColumn* operator[](Integer Index) const { return Items(Index); }
    // Copies Value into the column at Index, which must exist already. Neither the position nor
    // the identity of that column changes, and Value stays with the caller.
    void SetItems(Integer Index, TColumn* Value) { Items(Index)->Assign(Value); }
    TQVclCustomDBGrid* Grid() const { return FGrid; }
    TDBGridColumnsState State() const;
    void SetState(TDBGridColumnsState Value);
    void RebuildColumns();
    void RestoreDefaults();
    void Assign(TPersistent* Source) override;
    // Calls nest: after two of them the count is 2, and it takes two EndUpdate() calls to come
    // back to 0. Pair them on every path out, exceptions included, or the set stays locked.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    Integer UpdateCount() const { return FUpdateCount; }
    // The change notification: one column, or all (nullptr).
    virtual void Update(TCollectionItem* Item);
    // A dynamic column (made by the grid to follow the dataset).
    TColumn* InternalAdd();
    void MoveItem(Integer FromIndex, Integer ToIndex);
    // The column set in a component stream (a column wrapper), and back.
    void SaveToStream(TStream* S);
    void SaveToFile(const String& Name);
    void LoadFromStream(TStream* S);
    void LoadFromFile(const String& Name);
    // The collection value of a component stream: one list of name/value pairs per column.
    void WriteCollection(TWriter& W);
    void ReadCollection(TReader& R);

protected:
    // A column that goes takes its grid column with it.
    void ItemRemoved(TCollectionItem* Item) override;
    void ItemAdded(TCollectionItem* Item) override;

private:
    void ReadColumnProperty(TReader& R, TColumn* C, const String& Name);
    TQVclCustomDBGrid* FGrid;
    // A plain function pointer rather than a virtual function, so the type of the columns is fixed
    // when the collection is constructed.
    TColumnFactory FColumnClass;
    Integer FUpdateCount = 0;
    // A single flag for the whole locked stretch. It can tell that something changed but not which
    // column, so one later notification has to cover the entire set.
    bool FChangedWhileLocked = false;
};

// A bare component whose one property is a column set: what SaveToStream writes.
class TColumnsWrapper : public TComponent {
    QX_CLASS(TColumnsWrapper, TComponent)
    QX_PUBLISHED
public:
    using TComponent::TComponent;
    ~TColumnsWrapper() override;
    TDBGridColumns* Columns() const { return FColumns; }
    // Keeps the pointer itself, unlike the grid's SetColumns(), which copies the content. What is
    // read into or written from the wrapper is thus the very collection passed in.
    void SetColumns(TDBGridColumns* Value) { FColumns = Value; }
    bool ColumnsRead() const { return FRead; }
    void DefineProperties(TFiler* Filer) override;

private:
    TDBGridColumns* FColumns = nullptr;
    bool FRead = false;
};

// ---- Bookmark selection ---------------------------------------------------------------------------------------------
class TBookmarkList : public TObject {
    // The selected records, kept as bookmarks in a hash set, so that selecting a record twice
    // leaves one entry and testing a row does not walk the selection. Access by position needs an
    // array beside the set, which FTempArray provides; it has to be refreshed after the set
    // changes. FLinkActive follows the state of the data link.
    QX_CLASS(TBookmarkList, TObject)
public:
    explicit TBookmarkList(TQVclCustomDBGrid* AGrid);
    ~TBookmarkList() override;
    Integer Count();
    bool CurrentRowSelected();
    void SetCurrentRowSelected(bool Value);
    // Returns a reference, not a copy. A caller that alters the selection while going through the
    // array should copy it first.
    const std::vector<TBytes>& ToArray();
    TBytes SomeOne();
    // Hands out the live set. Adding or removing through it goes past SetSelected() and the other
    // methods here, and so past the change handling behind OnChange.
    IPtr<IQxHashSet<TBytes>> List() const { return FList; }
    TNotifyEvent OnChange;

    Integer Compare(const TBytes& A, const TBytes& B);
    // Find, Contains and GetSelected are three names for the same test on the set. They look at
    // the bookmark's bytes and do not move the dataset.
    bool Find(const TBytes& Bookmark) { return FList->Contains(Bookmark); }
    bool Contains(const TBytes& Bookmark) { return FList->Contains(Bookmark); }
    bool GetSelected(const TBytes& Bookmark) { return FList->Contains(Bookmark); }
    void SetSelected(const TBytes& Bookmark, bool Value);
    bool FindInArray(const TBytes& Item, Integer& Index);
    Integer IndexOfInArray(const TBytes& Item);
    // Walks the bookmarks in the order of the hash set, which is not the order of the records in
    // the dataset. Sort with Compare() where record order matters.
    IPtr<IEnumerator<TBytes>> GetEnumerator() { return FList->GetEnumerator(); }
    void InsertBookmark(const TBytes& Bookmark);
    void DeleteBookmark(const TBytes& Bookmark);
    void Clear();
    void DataLinkStateChanged(bool Value);
    // Nested calls add up in fUpdates, and each needs its own EndUpdate(). Use the pair around a
    // run of selections to treat them as one change.
    void BeginUpdate() { ++fUpdates; }
    void EndUpdate();
    void Delete();
    bool Refresh();
    bool LinkActive() const { return FLinkActive; }

private:
    TBytes CurrentRecordBookmark();
    TDataSet* DataSet() const;
    void Changed();
    IPtr<IQxHashSet<TBytes>> FList;
    std::vector<TBytes> FTempArray;
    TQVclCustomDBGrid* FGrid;
    bool FLinkActive = false;
    Integer fUpdates = 0;
};

// ---- Grid data link ---------------------------------------------------------------------------------------------------
class TGridDataLink : public TDataLink {
    QX_CLASS(TGridDataLink, TDataLink)
public:
    explicit TGridDataLink(TQVclCustomDBGrid* AGrid);
    ~TGridDataLink() override;
    TQVclCustomDBGrid* Grid() const { return FGrid; }
    Integer FieldCount() const { return FFieldCount; }
    bool SparseMap() const { return FSparseMap; }
    // Stores the flag without touching mappings already made, so it has to be set before the map
    // is built.
    void SetSparseMap(bool Value) { FSparseMap = Value; }
    bool DefaultFields() const;
    TField* Fields(Integer I) const;
    // A negative result means that the column has no field behind it. The grid's ValidFieldIndex()
    // relies on this, testing for 0 or more.
    Integer GetMappedIndex(Integer ColIndex) const;
    bool AddMapping(const String& FieldName);
    void ClearMapping();
    // Marks the text in the editor as not yet written to the field. It changes no data itself; the
    // writing goes through UpdateData().
    void Modified() { FModified = true; }
    bool IsModified() const { return FModified; }
    void Reset();
    // A hook for derived links; in this class no row is special.
    virtual bool IsSpecialRow() { return false; }
    // Made public for the grid, which writes its editor's text through the link.
    void UpdateData() override;
    void SetBufferCount(Integer Value) override;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(Integer Distance) override;
    void EditingChanged() override;
    void FocusControl(TField** FieldRef) override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;

private:
    TQVclCustomDBGrid* FGrid;
    Integer FFieldCount = 0;
    std::vector<Integer> FFieldMap;
    bool FModified = false;
    bool FInUpdateData = false;
    bool FSparseMap = false;
};

// ---- The grid ---------------------------------------------------------------------------------------------------------
enum TDBGridOption : uint8_t {
    // The order matters: cDefaultDBGridOptions is written as a bit mask in which each option's
    // position is its bit number, from dgEditing at 0 to dgDisableSorting at 16. Inserting an
    // option in the middle would shift the meaning of that mask, so new ones belong at the end.
    dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
    dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect, dgTitleClick,
    dgTitleHotTrack, dgDisableColumnEditing, dgDisableSorting
};
QX_DECLARE_ENUM_TYPEINFO(TDBGridOption)
using TDBGridOptions = TSet<TDBGridOption>;
// Read by bit number: 0x6CFD has bits 0, 2 to 7, 10, 11, 13 and 14 set. That gives dgEditing,
// dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
// dgCancelOnExit, dgTitleClick and dgTitleHotTrack. Row selection, multiple selection and the
// permanently shown editor are off.
constexpr TDBGridOptions cDefaultDBGridOptions = TDBGridOptions::FromBits(0x6CFD);

using TDrawDataCellEvent = TMethodEvent<TObject*, const TRect&, TField*, TGridDrawState>;
using TDrawColumnCellEvent = TMethodEvent<TObject*, const TRect&, Integer, TColumn*, TGridDrawState>;
using TDBGridClickEvent = TMethodEvent<TColumn*>;

// Message numbers from WM_USER upward are private to a window class, so this one has meaning only
// when sent to a grid window. Posting it delays the layout until the message loop gets to it,
// after the current call has returned.
constexpr Cardinal CM_DEFERLAYOUT = WM_USER + 100;

class TDBGridInplaceEdit;

// Two column numberings run through this class: raw columns, which the base grid uses and which
// include the indicator, and data columns, which start after it. The data link brings in changes
// of the dataset, the column set brings in changes of the columns, and both can lead to a new
// layout. The layout and update locks keep these paths from setting each other off. Handlers
// called on the way may run arbitrary code, so state read before an event should not be relied on
// after it.
class TQVclCustomDBGrid : public TQVclCustomGrid {
    QX_CLASS(TQVclCustomDBGrid, TQVclCustomGrid)
public:
    explicit TQVclCustomDBGrid(TComponent* AOwner = nullptr);
    ~TQVclCustomDBGrid() override;

    // ---- properties
    TDBGridColumns* Columns() const { return FColumns.get(); }
    // Copies into the grid's own collection, which stays in place; the caller keeps Value.
    void SetColumns(TDBGridColumns* Value) { FColumns->Assign(Value); }
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* Value);
    TGridDataLink* DataLink() const { return FDataLink.get(); }
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions Value);
    // Compares the whole set, so switching one option on or off is enough to have the options
    // stored.
    bool IsDBOptionsStored() const { return FOptions != cDefaultDBGridOptions; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    TFont* TitleFont() const { return FTitleFont.get(); }
    void SetTitleFont(TFont* Value);
    TBookmarkList* SelectedRows() const { return FBookmarks.get(); }
    TField* SelectedField();
    void SetSelectedField(TField* Value);
    // A data column index. With FIndicatorOffset at 1, raw column 3 gives 2, and raw column 0
    // would give -1.
    Integer SelectedIndex() const { return RawToDataColumn(Col()); }
    void SetSelectedIndex(Integer Value) { MoveToColumn(DataToRawColumn(Value), 0); }
    Integer FieldCount() const { return FDataLink->FieldCount(); }
    TField* Fields(Integer FieldIndex) const { return FDataLink->Fields(FieldIndex); }
    bool ValidFieldIndex(Integer FieldIndex) const { return FDataLink->GetMappedIndex(FieldIndex) >= 0; }
    Integer VerticalRowPadding() const { return FVerticalRowPadding; }
    // Values below 3 are raised to 3, negative ones included: 0 becomes 3, while the initial 7 is
    // kept as it is. The row heights are not recomputed here.
    void SetVerticalRowPadding(Integer Value) { FVerticalRowPadding = Value < 3 ? 3 : Value; }
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool Value) { FDefaultDrawing = Value; }
    TImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TImeMode Value) { FImeMode = Value; }
    const TImeName& ImeName() const { return FImeName; }
    void SetImeName(const TImeName& Value) { FImeName = Value; }
    TCanvas* GridCanvas() { return Canvas(); }
    // The canvas text is measured on: the grid's while it paints, else a bitmap's (the grid draws nothing
    // outside painting).
    TCanvas* MeasureCanvas();
    Integer IndicatorOffset() const { return FIndicatorOffset; }
    Integer TitleOffset() const { return FTitleOffset; }
    Integer IndicatorWidth() const { return FIndicatorWidth; }
    TCustomImageList* Indicators() const { return FIndicators.get(); }
    // A reference to the grid's working list. The pointers belong to the column collection and the
    // list changes with the layout, so neither should be held across a call that may lay out the
    // grid.
    const std::vector<TColumn*>& VisibleColumns() const { return FVisibleColumns; }
    bool UpdateFields() const { return FUpdateFields; }
    bool LayoutFromDataset() const { return FLayoutFromDataset; }
    bool IsLoading() const { return ComponentState().Contains(csLoading); }
    Integer LayoutLock() const { return FLayoutLock; }
    Integer UpdateLock() const { return FUpdateLock; }
    bool IsESCKey() const { return FIsESCKey; }
    const String& EditText() const { return FEditText; }

    // ---- coordinates
    Integer RawToDataColumn(Integer ACol) const { return ACol - FIndicatorOffset; }
    // The inverse of RawToDataColumn(): with an offset of 1, data column 0 is raw column 1.
    // Neither function checks its range, so the result may be a column that does not exist.
    Integer DataToRawColumn(Integer ACol) const { return ACol + FIndicatorOffset; }
    // Takes a data column but compares raw numbers, since FixedCols() counts the indicator too.
    // With an offset of 1 and one fixed column, data column 0 is raw 1 and not fixed; with two
    // fixed columns it is.
    bool GetIsColumnFixed(Integer AColumnIndex) { return DataToRawColumn(AColumnIndex) < FixedCols(); }

    // ---- layout
    void IncUpdateLock() { ++FUpdateLock; }
    void DecUpdateLock() {
        // Without the test an unmatched call would take the unsigned byte from 0 to 255, and the
        // grid would count as locked from then on.
        if (FUpdateLock > 0) --FUpdateLock;
    }
    void BeginLayout();
    void EndLayout();
    void AbortLayout();
    bool TryLayoutLock();
    void PostDeferredLayout();
    void BeginUpdateFromDataset() { FLayoutFromDataset = true; }

    // ---- painting helpers
    void DefaultDrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State);
    void DefaultDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State);
    void WriteCellText(TCanvas* ACanvas, TRect ARect, Integer DX, Integer DY, const String& Text,
                       TAlignment Alignment, bool ARightToLeft, Integer AMaxRight);
    TRect CalcHeaderTextRect(TCanvas* ACanvas, const TRect& R, TGridDrawState AState, const String& AText,
                             TAlignment AAlignment);
    TRect GetTitleTextRect(Integer ACol, const TRect& ARect, TGridDrawState AState);
    TRect ComputeTitleRect(TColumn* Column, Integer ARow, TColumn*& MasterCol);
    static TColumn* ColumnAtDepth(TColumn* Col, Integer ADepth);

    // ---- navigation
    bool TryTakeFocus();
    // Takes a raw column, so a data index has to go through DataToRawColumn() first, as
    // SetSelectedIndex() does. That caller passes 0 as the direction, having no side to move
    // towards.
    void MoveToColumn(Integer RawCol, Integer Direction);
    void SyncCurrentRow();
    // Counts the rows that fit and fetches as many records; the edit ended or loaded on the way runs handlers
    // that may free the grid: false then.
    [[nodiscard]] bool UpdateRowCount();
    void InvalidateTitles();
    String GetFieldTextSafe(TField* Field);
    TBiDiMode ColumnBiDiModeOf(TColumn* Column);
    bool CanModifyField(TField* Field);
    void ApplyUpdateData();

    // ---- what the data link calls
    virtual void DataLinkStateChanged(bool Value);
    virtual void Scroll(Integer Distance);
    virtual void LayoutChanged();
    void DataChanged();
    void EditingChanged();
    void RecordChanged(TField* Field);
    void UpdateDataFromEditor();
    void FocusFieldControl(TField** FieldRef);

    // ---- the editing queries (the base grid's)
    bool EditorAcceptsKey(Char Key) override;
    bool EditorMayModify() override;
    Integer GetEditLimit() override;
    String GetEditMask(Integer ACol, Integer ARow) override;
    String EditTextOfCell(Integer ACol, Integer ARow) override;
    void StoreEditText(Integer ACol, Integer ARow, const String& Value) override;
    TEditStyle EditStyleOfCell(Integer ACol, Integer ARow) override;
    bool CanGridAcceptKey(Word Key, TShiftState Shift) override;

    bool ExecuteAction(TBasicAction* Action) override;
    bool UpdateAction(TBasicAction* Action) override;
    void Dispatch(TMessage& Message) override;
    // "Columns" is stored only for a customised set.
    void DefineProperties(TFiler* Filer) override;

    // ---- events
    TDBGridClickEvent OnCellClick;
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    TMovedEvent OnColumnMoved;
    TDrawDataCellEvent OnDrawDataCell;
    TDrawColumnCellEvent OnDrawColumnCell;
    TNotifyEvent OnEditButtonClick;
    TDBGridClickEvent OnTitleClick;

    // ---- virtual operations, in slot order
    virtual TAlignment ColumnAlignment(Integer ACol);
    virtual void DrawStyleCellText(TCanvas* ACanvas, TRect ARect, const String& AText, bool AIsTitle,
                                   Cardinal AFormat);
    virtual String GetCellText(Integer ARow, Integer ACol);
    virtual void MapColumns();
    // Field must not be null, as it is used without a test.
    virtual String GetFieldDisplayText(TField* Field) { return Field->DisplayText(); }
    virtual bool CellIsHighlighted(Integer DataCol, Integer DataRow, const String& Value, TGridDrawState AState);
    virtual void ApplyColumnAttributes();
    virtual void SyncVerticalScrollBar();
    // Overriding this does not affect RawToDataColumn() and DataToRawColumn(), which read
    // FIndicatorOffset directly. An override that returns something else leaves the two numberings
    // on the old offset.
    virtual Integer GetIndicatorOffset() { return FIndicatorOffset; }
    virtual bool ActiveRowSelected() { return false; }
    virtual bool IsRowSelected(Integer ARecord);
    // The rectangle and the kind are passed by reference, and this version leaves both alone. The
    // caller must give them their values before the call, and those stand unless an override
    // changes them.
    virtual void GetIndicatorKind(Integer ARow, TRect& ARect, Integer& AKind) {
        (void)ARow, (void)ARect, (void)AKind;
    }
    virtual void DrawIndicatorImage(const TRect& ARect, Integer AElement, TColor AFontColor, Integer X);
    virtual void DrawIndicatorFrame(const TRect& ARect) { (void)ARect; }
    virtual bool SuppressEditorRefresh() { return false; }
    virtual TColor GetTitleFontColor(TColumn* Column) { return (void)Column, clNone; }
    virtual TColor GetTitleBackColor(TColumn* Column) { return (void)Column, clBtnFace; }
    // Zero sets no lower limit for the title row, whereas GetMinDataRowHeight() holds data rows to
    // the default row height.
    virtual Integer GetMinTitleRowHeight() { return 0; }
    virtual Integer GetMinDataRowHeight() { return DefaultRowHeight(); }

    // ---- dynamic operations
    virtual void NotifyCellClick(TColumn* Column) { OnCellClick(Column); }
    virtual void NotifyColEnter();
    virtual void NotifyColExit() { OnColExit(this); }
    // Called from this class's constructor it could not reach an override, which is why
    // RecreateColumns() exists. There the new collection is made before the old one is destroyed,
    // so for a moment two collections refer to the same grid, and Columns() already returns the
    // new one while the old one clears itself.
    virtual TDBGridColumns* CreateColumns();
    // Under the same rule as CreateColumns(): a derived grid with its own link class must call
    // RecreateDataLink() once it is constructed. The new link starts empty, so a data source set
    // on the old one has to be set again.
    virtual TGridDataLink* NewGridDataLink() { return new TGridDataLink(this); }
    virtual void NotifyDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State) {
        OnDrawDataCell(this, Rect, Field, State);
    }
    virtual void DrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State);
    // An empty hook with unnamed parameters; an override does not need to call it.
    virtual void BeforeDrawColumnCell(const TRect&, Integer, TColumn*, TGridDrawState) {}
    virtual void NotifyEditButtonClick();
    virtual void TitleClick(TColumn* Column);
    // Whether the title of data column ACol acts as a button; Enabled comes in True.
    virtual bool CheckTitleButton(Integer ACol, bool& Enabled) { (void)ACol; return Enabled; }
    virtual void ShowPopupEditor(TColumn* Column, Integer X, Integer Y);

protected:
    // ---- overrides of the base grid and the platform
    void CreateWnd() override;
    bool CellMayLookPressed(Integer ACol, Integer ARow) override;
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ChangeScale(Integer M, Integer D) override;
    void DetectSizingState(Integer X, Integer Y, TGridState& State, Integer& Index, Integer& SizingPos,
                           Integer& SizingOfs, TGridDrawInfo& FixedInfo) override;
    Integer DoTextWidthToColWidth(Integer ATextLength, const String& ACaption, TObject* AColumnObj) override;
    TGridRect GetHotTrackRect(const TGridCoord& ACoord) override;
    bool EditorMayShow() override;
    TColor GetInternalColor() override;
    TQVclInplaceEdit* NewInplaceEditor() override;
    void DrawCellWithSortState(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                               TQxSortState ASortState) override;
    void PaintCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, Integer ACol, Integer ARow,
                             TQxSortState ASortState) override;
    void PaintCellHighlight(const TRect& ARect, TGridDrawState AState, Integer ACol, Integer ARow) override;
    void InvalidateSelection() override;
    void NotifyTopLeftChanged() override;
    void NotifyColumnMoved(Integer FromIndex, Integer ToIndex) override;
    void ColWidthsChanged() override;
    void AutoScrollTick(TAutoScrollDirections Direction) override;
    bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
    bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    bool ColumnMoveStarting(Integer& Origin, Integer& Destination, const TPoint& MousePt) override;
    bool ColumnMoveTarget(Integer& Origin, Integer& Destination, const TPoint& MousePt) override;
    bool ColumnMoveFinishing(Integer& Origin, Integer& Destination, const TPoint& MousePt) override;
    TColumn* ExpandButtonAt(Integer X, Integer Y);

    // A derived grid whose CreateColumns differs makes its collection again once constructed.
    void RecreateColumns() { FColumns.reset(CreateColumns()); }
    // A derived grid whose NewGridDataLink differs makes its link again once constructed.
    void RecreateDataLink() { FDataLink.reset(NewGridDataLink()); }
    // The selection of the last focus loss, repainted when the focus comes back.
    void InvalidateSelectionOnFocus(bool AKillFocus);
    void ApplyColumnImeMode(bool PutIntoEffect);
    // A column left the grid (freed, or moved to another grid): what the grid keeps of it goes. Told by address:
    // the column may be half destroyed.
    virtual void ColumnLeft(const TCollectionItem* AColumn);

    bool FUpdateFields = true;
    bool FAcquireFocus = true;
    TGridRect fSelectionOnKillFocus;

private:
    friend class TGridDataLink;
    friend class TDBGridColumns;
    friend class TColumn;
    void InternalLayout();
    void BindColumnsToFields();
    void UpdateRowHeights();
    void TitleFontChanged(TObject*);
    void DeferLayoutMessage();
    void ClearSelection();
    // Moves the dataset's active record by way of the link, not the grid's row directly. The grid
    // follows through the notifications that come back.
    void MoveBy(Integer Distance) { FDataLink->MoveBy(Distance); }
    void NextRow(bool Select);
    void PriorRow(bool Select);
    void MoveWithSelection(bool Select, Integer Direction);
    void Tab(bool GoForward);
    bool DeletePrompt();
    void HandleVScroll(Integer Code, Integer Pos);
    void DrawTitleCell(Integer ACol, Integer ARow, TColumn* Column, TRect ARect, TGridDrawState& AState,
                       TQxSortState ASortState);
    void DrawRaisedEdges(TRect ARect);
    bool UntouchedInsert();
    void FreePopupGrids();
    static void DeletePopupGrid(TQVclCustomDBGrid* AGrid);

    bool FNeedRestoreImeName = false;
    std::unique_ptr<TCustomImageList> FIndicators;
    std::unique_ptr<TFont> FTitleFont;
    bool FReadOnly = false;
    TImeName FOriginalImeName;
    TImeMode FOriginalImeMode = imDontCare;
    HKL FOriginalKbLayout = 0;
    bool FUserChange = true;
    bool FIsESCKey = false;
    bool FLayoutFromDataset = false;
    TDBGridOptions FOptions = cDefaultDBGridOptions;
    // The starting value of 1, here and for the indicator below, agrees with dgTitles and
    // dgIndicator being in the default options. Both are added to or taken from row and column
    // numbers, so they serve as counts as well as switches.
    Byte FTitleOffset = 1;
    Byte FIndicatorOffset = 1;
    Integer FIndicatorWidth = 17;
    Byte FUpdateLock = 0;
    // Separate from FUpdateLock, so that a layout in progress and a suppressed update can be told
    // apart.
    Byte FLayoutLock = 0;
    bool FInColExit = false;
    bool FDefaultDrawing = true;
    bool FSelfChangingTitleFont = false;
    bool FSelecting = false;
    Integer FSelRow = 0;
    // Members are destroyed in reverse order of declaration. Placed before the columns and the
    // bookmarks, the link outlives both unless the destructor releases it earlier.
    std::unique_ptr<TGridDataLink> FDataLink;
    String FEditText;
    std::unique_ptr<TDBGridColumns> FColumns;
    // Pointers borrowed from FColumns. A column that is freed must be taken out of here, which is
    // part of what ColumnLeft() is for.
    std::vector<TColumn*> FVisibleColumns;
    // The dataset's fields when the map was last built: removing any of them moves the positions the map holds.
    std::vector<const TComponent*> FMapFields;
    std::unique_ptr<TBookmarkList> FBookmarks;
    // A bookmark rather than a row number, because row numbers shift against the records whenever
    // the buffer scrolls.
    TBytes FSelectionAnchor;
    TColumn* FDragCol = nullptr;
    bool FOldScrollBarVisible = false;
    Integer FVerticalRowPadding = 7;
    Cardinal FLastScrollTime = 0;
    TImeMode FImeMode = imDontCare;
    TImeName FImeName;
    bool FLayoutPosted = false;
    std::unique_ptr<TBitmap> FMeasureBitmap;
};

// Published: BorderStyle, DataSource, DefaultDrawing, DrawingStyle, FixedColor, GradientStartColor, Options,
// ReadOnly, TitleFont (the columns go through the "Columns" property of their own).
class TQVclDBGrid : public TQVclCustomDBGrid {
    // Adds no behaviour: it inherits the constructors and marks the place where the published
    // properties are attached.
    QX_CLASS(TQVclDBGrid, TQVclCustomDBGrid)
    QX_PUBLISHED
public:
    using TQVclCustomDBGrid::TQVclCustomDBGrid;
};

// The drop-down of lookup fields: the lookup list as a top-level popup (bounds in screen coordinates).
class TPopupDataList : public TDBLookupListBox {
    QX_CLASS(TPopupDataList, TDBLookupListBox)
public:
    using TDBLookupListBox::TDBLookupListBox;
    ~TPopupDataList() override;
    // The window has screen coordinates for its bounds, so its origin cannot be worked out from a
    // parent's position as for an ordinary child control.
    TPoint ClientOrigin() const override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
    HWND FPopupWnd = 0;
};

// The in-place editor of the data-aware grid. To the pick list and button of its base it adds a
// lookup list for lookup fields, with FUseDataList telling which of the two drop-downs applies,
// and FLookupSource as a data source of its own to feed the list.
class TDBGridInplaceEdit : public TQVclInplaceEditList {
    QX_CLASS(TDBGridInplaceEdit, TQVclInplaceEditList)
public:
    explicit TDBGridInplaceEdit(TComponent* AOwner = nullptr);
    ~TDBGridInplaceEdit() override;
    // Null as long as no lookup list has been created, so callers have to test it.
    TDBLookupListBox* LookupDropList() const { return FDataList; }
    bool UseDataList() const { return FUseDataList; }
    void SetUseDataList(bool Value) { FUseDataList = Value; }
    TImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TImeMode Value) { FImeMode = Value; }
    const TImeName& ImeName() const { return FImeName; }
    void SetImeName(const TImeName& Value) { FImeName = Value; }
    void CloseDropDownList(bool Accept) override;
    void OpenDropDownList() override;
    void ReloadEditorContents() override;
    void EditButtonClicked() override;
    // The cast is unchecked: this editor may only be used in a TQVclCustomDBGrid or a class
    // derived from it, as when NewInplaceEditor() of that grid makes it.
    TQVclCustomDBGrid* DBGrid() const { return static_cast<TQVclCustomDBGrid*>(Grid()); }

private:
    // A plain pointer, so destroying the members does not free the list, in contrast to
    // FLookupSource below it.
    TDBLookupListBox* FDataList = nullptr;
    bool FUseDataList = false;
    std::unique_ptr<TDataSource> FLookupSource;
    TImeMode FImeMode = imDontCare;
    TImeName FImeName;
};

// Initialisation of the unit (the shared indicator images), finalisation frees them.
void InitializeVclDBGrids();
// Belongs at the very end, when no grid will paint its indicator column again, since the images
// are shared between grids.
void FinalizeVclDBGrids();
