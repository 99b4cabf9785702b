// The columns of the multi-line grid: components streamed as the grid's children, each showing one field
// of the grid's dataset through its own field data link, placed in a row by layout, line and order. A column
// produces the text the grid paints, takes back the text the in-place editor hands in, checks typed
// characters, completes typed text and dresses the editor when the editor moves onto it.
//
// The columns reach their grid only through IQxMultiGridHost below, which the grid implements; so the column
// classes know nothing of how the grid is built.
#pragma once

#include <memory>

#include "frame/iTalmyr.h"
#include "grids/uQxMultiGridTexts.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Controls.h"
#include "system/uInterfacedObjects.h"

class TStrings;
class TStringList;
class TField;
class TDataSet;
class TDataSource;
class TDataLink;
class TQxFieldDataLink;
class TQxInplaceEdit;
class TQCLPopupWindow;
class TCustomForm;
class IQxBusinessObject;
class TQxMultiGridCustomColumn;

enum TQxGridColumtKind : uint8_t { ckText, ckLookup, ckCombo, ckUser };
QX_TYPEINFO_ENUM(TQxGridColumtKind, ckText, ckLookup, ckCombo, ckUser)
enum TQxColumnButtonStyle : uint8_t { cbsAuto, cbsEllipsis, cbsNone };
QX_TYPEINFO_ENUM(TQxColumnButtonStyle, cbsAuto, cbsEllipsis, cbsNone)

// Events; "var" arguments and Boolean answers travel as references.
using TQxColumnTextEvent = TMethodEvent<TQxMultiGridCustomColumn*, String&>;
using TQxColumnEvent = TMethodEvent<TQxMultiGridCustomColumn*>;
// (Sender, InputChar, var Result): Result starts True.
using TQxIsValidCharEvent = TMethodEvent<TQxMultiGridCustomColumn*, Char, bool&>;
using TQxOnCompletionEvent = TMethodEvent<TQxMultiGridCustomColumn*, String&>;
using TQxOnAllowUserActionEvent = TMethodEvent<TQxMultiGridCustomColumn*, bool&>;
class TQxMultiGridLookupColumn;
using TQxMultiGridLookupColumnEvent = TMethodEvent<TQxMultiGridLookupColumn*>;

// What a column and the in-place editor need of their grid. The grid derives from it beside its control
// class; a column's parent component must be one. Plain abstract class, not reference-counted. A grid that
// goes before its columns (they may be owned by the form) detaches them first (DetachFromGrid).
class IQxMultiGridHost {
public:
    virtual ~IQxMultiGridHost() = default;
    // ---- structure
    virtual TCustomControl* GridControl() = 0;
    virtual TDataSource* GridDataSource() = 0;
    // The column joins or leaves the grid's column list; both re-lay out the grid.
    virtual void AddColumn(TQxMultiGridCustomColumn* AColumn) = 0;
    virtual void RemoveColumn(TQxMultiGridCustomColumn* AColumn) = 0;
    // A layout-relevant property changed; the grid re-lays out unless it is loading.
    virtual void ColumnsChanged(TQxMultiGridCustomColumn* AColumn) = 0;
    virtual Integer ColumnCount() = 0;
    virtual TQxMultiGridCustomColumn* Column(Integer AIndex) = 0;
    // Columns left out of the current layout.
    virtual Integer HiddenColumnCount() { return 0; }
    virtual TQxMultiGridCustomColumn* HiddenColumn(Integer) { return nullptr; }
    virtual bool ShowsHeaders() = 0;
    virtual Integer DefaultRowHeight() = 0;
    // The height of "W" in the grid's font + 4.
    virtual Integer TextHeightByFont() = 0;
    virtual IPtr<IQxContext> GetGridContext() = 0;
    // ---- rows and editing state
    virtual bool GetEditMode() = 0;
    virtual void SetEditMode(bool AValue) = 0;
    virtual void SetFirstColumn() = 0;
    virtual TQxMultiGridCustomColumn* SelectedColumn() = 0;
    virtual TQxInplaceEdit* InplaceEditor() = 0;
    // True with the layout of the row under the editor when the grid has such a row.
    virtual bool InplaceRowLayout(Integer& ALayout) = 0;
    // The data link's active record is the grid's current row (RowIndex).
    virtual bool ActiveRecordIsCurrentRow() = 0;
    // OnGetColumnReadOnly; False when the grid has no handler.
    virtual bool GetColumnReadOnly(TQxMultiGridCustomColumn* AColumn) = 0;
    virtual void RepaintCurrentRow() = 0;
    virtual void RepaintSelectedRows() {}
    virtual void RepaintGrid() {}
    // ---- the in-place editor's calls (the grid's dynamic handlers and its edit text)
    virtual bool CanEditModify() = 0;
    virtual bool CanEditAcceptKey(Char) { return true; }
    virtual String GetEditText(TQxMultiGridCustomColumn* AColumn) = 0;
    virtual void SetEditText(TQxMultiGridCustomColumn* AColumn, const String& AText) = 0;
    // The grid's own copy of the editor's text (FEditText) and its modified mark.
    virtual void SetGridEditText(const String&) {}
    virtual bool EditTextModified() { return false; }
    virtual void ClearEditTextModified() {}
    virtual void SetSuspendedEditMode(bool) {}
    virtual void EditButtonClick() = 0;
    virtual void UpdateData() = 0;
    virtual bool GridReadOnly() { return false; }
    virtual bool AlwaysShowEditor() { return false; }
    virtual Integer SelectedRowCount() { return 0; }
    virtual void GridKeyDown(Word&, TShiftState) {}
    virtual void GridKeyUp(Word&, TShiftState) {}
    virtual void GridKeyPress(Char&) {}
    virtual void GridDblClick() {}
    // The grid's OnKeyDown event alone.
    virtual void FireOnKeyDown(Word&, TShiftState) {}
    // OnGetBoundaryValues / OnGetCellDecimalPlaces; False when the grid has no handler.
    virtual bool GetBoundaryValues(TObject*, TQxMultiGridCustomColumn*&, double&, double&) { return false; }
    virtual bool GetCellDecimalPlaces(TObject*, TQxMultiGridCustomColumn*&, Byte&) { return false; }
};

class TQxMultiGridCustomColumn : public TComponent {
    QX_CLASS(TQxMultiGridCustomColumn, TComponent)
public:
    explicit TQxMultiGridCustomColumn(TComponent* AOwner = nullptr);
    ~TQxMultiGridCustomColumn() override;

    // The widest a column may be (and the most negative width): far beyond any screen, and small enough that
    // the grid's sums of widths and offsets stay integers.
    static constexpr Integer cMaxWidth = 1 << 20;
    // The farthest right a column is placed in its line.
    static constexpr Integer cMaxLeft = 1 << 29;

    // ---- properties
    IQxMultiGridHost* Grid() const { return FGrid; }
    const String& Caption();
    const String& StoredCaption() const { return FCaption; }
    bool StoredReadOnly() const { return FReadOnly; }
    void SetCaption(const String& AValue);
    const String& Hint() const { return fHint; }
    void SetHint(const String& AValue);
    Integer Width() const { return FWidth; }
    void SetWidth(Integer AValue);
    Integer Height() const;
    Integer StoredHeight() const { return FHeight; }
    void SetHeight(Integer AValue);
    Integer Layout() const { return FLayout; }
    void SetLayout(Integer AValue);
    Integer Line() const { return FLine; }
    void SetLine(Integer AValue);
    Integer Order() const { return FOrder; }
    void SetOrder(Integer AValue);
    bool Elastic() const { return FElastic; }
    void SetElastic(bool AValue);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool AValue);
    const String& FieldName() const { return FFieldName; }
    TQxGridColumtKind Kind() const { return FKind; }
    void SetKind(TQxGridColumtKind AValue);
    bool ReadOnly() const;
    void SetReadOnly(bool AValue);
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue);
    TStrings* PickList();
    bool HasPickList() const { return FPickList != nullptr; }
    void SetPickList(TStrings* AValue);
    bool Complete() const { return FComplete; }
    void SetComplete(bool AValue) { FComplete = AValue; }
    Cardinal DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(Cardinal AValue) { FDropDownRows = AValue; }
    TQxColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TQxColumnButtonStyle AValue) { FButtonStyle = AValue; }
    Integer MaxTextWidth() const { return fMaxTextWidth; }
    void SetMaxTextWidth(Integer AValue) { fMaxTextWidth = AValue; }
    Integer SaveWidth() const { return FSaveWidth; }
    TAlignment Alignment() { return GetAlignment(); }
    String Text() { return GetText(); }
    void SetTextValue(const String& AValue) { SetText(AValue); }
    String DisplayText() { return GetDisplayText(); }
    TField* Field() const;
    TQxFieldDataLink* ColumnLink() const { return FColumnLink.get(); }
    const TFormatSettings& ColumnFormatSettings() const { return fFS; }

    // ---- events
    TQxColumnTextEvent OnGetTextEvent, OnSetTextEvent;
    TQxColumnEvent OnUserActionEvent, OnHeaderClick;
    TQxIsValidCharEvent IsValidCharEvent;
    TQxColumnEvent OnChangeEvent, OnDataChangeEvent;
    TQxOnCompletionEvent OnCompletionEvent;
    TNotifyEvent OnRefreshColumnText;
    TQxOnAllowUserActionEvent OnAllowUserAction;

    // ---- virtual operations, in the specified slot order
    virtual TAlignment GetAlignment() { return taLeftJustify; }
    virtual void GridChanged();
    virtual void RefreshColumnText();
    virtual void ActiveChanged();
    virtual void UpdateData() {}
    virtual void DataChanged();
    virtual void Changed();
    virtual void SetFieldName(const String& AValue);
    virtual String GetText();
    virtual String GetDisplayText() { return GetText(); }
    virtual bool IsValidChar(Char AChar);
    virtual bool CompleteText(String& AText);
    virtual void SetText(const String& AValue);
    virtual void CancelPopup() {}
    virtual bool CheckObjectReadOnly(const IPtr<IQxBusinessObject>&) { return false; }
    virtual void UserAction();
    virtual void AfterSetInplaceEdit(TQxInplaceEdit* AEditor);
    virtual String GetEditMask();
    virtual Integer GetEditLimit();

    // ---- called by the grid
    TRect GetBoundsRect() const;
    Integer Top() const { return FTop; }
    Integer Left() const { return FLeft; }
    void SetTop(Integer AValue);
    void SetLeft(Integer AValue) { FLeft = AValue; }
    // The grid's arrangement stores an elastic width and clears a second elastic flag without notifying.
    void StoreWidth(Integer AValue) { FWidth = AValue; }
    void StoreElastic(bool AValue) { FElastic = AValue; }
    void LoadFieldDefaults();
    Integer DefaultWidth(TField* AField);
    void SetReadOnlyBackup() { fReadOnlyBackup = true; }
    void SetNoReadOnlyBackup() { fReadOnlyBackup = false; }
    void UpdateReadOnly();
    // The grid goes first: it calls this for every column it does not free itself.
    void DetachFromGrid();

    // ---- the component library's data-link routines, with the column as the component
    bool IsDBAware() const;
    bool DBAwareGetReadOnly();
    void DBAwareSetReadOnly(bool AValue);
    bool DBAwareGetEnabled();
    void DBAwareSetEnabled(bool AValue);
    bool DataProtectionAccessible(TDataLink* ADataLink);
    bool DataProtectionAccessible(TDataSet* ADataset, const String& AFieldName, const String& AObjectLinkField);
    bool DataProtectionAccessible(TDataSet* ADataset, TField* AField);
    // Read-only through the link; while the form is being read the value waits for the link to be bound.
    void DBAwareSetReadOnlyRegardCL(bool AValue);
    // Whether a caption goes into the form file: not while the field's label stands for it, nor when it
    // merely repeats the column's name.
    bool DfmStoreProperty(const String& ACaption);
    // Whether an empty caption takes the column's name (at design time).
    bool DfmImprintNameToProperty(const String& ACaption);
    // The application context of the column's owner, else the top one.
    IPtr<IQxApplicationContext> OwnerAppContext();
    // The components streamed as the column's children.
    void HackGetChildren(const TGetChildProc& AProc, TComponent* ARoot);
    // Puts the column and the components it owns into or out of the designing state.
    void HackSetDesigning(bool AValue);

    // ---- streaming
    void Loaded() override;
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return FGrid != nullptr; }
    void SetParentComponent(TComponent* AValue) override;

protected:
    // The grid's parent form (for messages), nil without one.
    TCustomForm* GridParentForm() const;
    TDataSet* LinkDataSet() const;
    // The link is active and has its field.
    bool LinkHasField() const;
    void NotifyGrid();
    // Shows "Táto hodnota nie je povolená: %s" for the field and aborts silently.
    [[noreturn]] void RefuseValue(const String& AText);
    void MeasureText(const String& AText);
    bool IsDestroying() const { return ComponentState().Contains(csDestroying); }
    bool IsLoading() const { return ComponentState().Contains(csLoading); }
    bool IsDesigning() const { return ComponentState().Contains(csDesigning); }

    IQxMultiGridHost* FGrid = nullptr;
    Integer FTop = 0, FLeft = 0;
    bool FVisible = true;
    String FCaption;
    std::unique_ptr<TStrings> FPickList;
    Integer FSaveWidth = 0;
    Integer FWidth = 100, FHeight = 19;
    Integer FLayout = 0, FLine = 0, FOrder = 0;
    bool FReadOnly = false;
    bool FElastic = false;
    String FFieldName;
    TQxGridColumtKind FKind = ckText;
    std::unique_ptr<TQxFieldDataLink> FColumnLink;
    Cardinal FDropDownRows = 7;
    TQxColumnButtonStyle FButtonStyle = cbsAuto;
    bool FComplete = false;
    bool fReadOnlyBackup = false;
    bool FAutoSize = false;
    Integer fMaxTextWidth = 0;
    String fHint;
    TFormatSettings fFS;

private:
    void LinkActiveChanged(TObject*) { ActiveChanged(); }
    void LinkDataChanged(TObject*) { DataChanged(); }
    void LinkUpdateData(TObject*) { UpdateData(); }
};

// The plain column.
class TQxMultiGridColumn : public TQxMultiGridCustomColumn {
    QX_CLASS(TQxMultiGridColumn, TQxMultiGridCustomColumn)
    QX_PUBLISHED
public:
    using TQxMultiGridCustomColumn::TQxMultiGridCustomColumn;
    TAlignment GetAlignment() override;
    bool IsValidChar(Char AChar) override;
};

// Yes/no over a Boolean field: "Nie" and "Áno".
class TQxMultiGridBooleanColumn : public TQxMultiGridCustomColumn {
    QX_CLASS(TQxMultiGridBooleanColumn, TQxMultiGridCustomColumn)
    QX_PUBLISHED
public:
    explicit TQxMultiGridBooleanColumn(TComponent* AOwner = nullptr);
    String GetText() override;
    void SetText(const String& AValue) override;
};

// A date with the platform's month calendar as its popup.
class TQxMultiGridDateColumn : public TQxMultiGridCustomColumn {
    QX_CLASS(TQxMultiGridDateColumn, TQxMultiGridCustomColumn)
    QX_PUBLISHED
public:
    static constexpr const char16_t* cBlankMask = u"  .  .    ";
    explicit TQxMultiGridDateColumn(TComponent* AOwner = nullptr);
    ~TQxMultiGridDateColumn() override;
    bool ShowTime() const { return fShowTime; }
    void SetShowTime(bool AValue) { fShowTime = AValue; }
    bool PopupVisible() const { return fPopupVisible; }
    void SetPopupVisible(bool AValue) { fPopupVisible = AValue; }
    // Made on first use, owned by the grid.
    TQCLPopupWindow* PopupWindow();
    bool HasPopup() const { return fPopup != nullptr; }

    String GetText() override;
    void SetText(const String& AValue) override;
    void CancelPopup() override;
    void UserAction() override;
    void AfterSetInplaceEdit(TQxInplaceEdit* AEditor) override;
    String GetEditMask() override;
    void ShowPopup();
    // ATakeFocus false: the calendar is cancelled because the focus or the mouse went elsewhere, where the focus
    // stays (taken back, it would leave the grid's exit for its enter and the press's control without focus).
    void ClosePopup(bool AAccept, bool ATakeFocus = true);
    void ApplyDate(TDateTime ADate);
    // CM_CANCELMODE from ASender: closes the calendar unless the sender is the popup or inside it.
    void CancelMode(TControl* ASender);
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    void PopupCloseUp(bool AAccept) { ClosePopup(AAccept); }
    bool fShowTime = false;
    bool fPopupVisible = false;
    TQCLPopupWindow* fPopup = nullptr;
};

// A duration held in seconds (a float field), shown as hours, minutes and seconds.
class TQxMultiGridNumericTimeColumn : public TQxMultiGridCustomColumn {
    QX_CLASS(TQxMultiGridNumericTimeColumn, TQxMultiGridCustomColumn)
    QX_PUBLISHED
public:
    static constexpr const char16_t* cDefaultMask = u"99\\:99\\:99\\,99;1;0";
    static constexpr const char16_t* cWholeSecondsMask = u"99\\:99\\:99;1;0";
    using TQxMultiGridCustomColumn::TQxMultiGridCustomColumn;
    const String& EditMask() const { return fMask; }
    void SetEditMask(const String& AValue) { fMask = AValue; }
    String GetText() override;
    void SetText(const String& AValue) override;
    String GetEditMask() override;

private:
    String fMask;
};


// Stored values translated through lines "display text=stored value".
class TQxMultiGridLookupColumn : public TQxMultiGridCustomColumn {
    QX_CLASS(TQxMultiGridLookupColumn, TQxMultiGridCustomColumn)
    QX_PUBLISHED
public:
    explicit TQxMultiGridLookupColumn(TComponent* AOwner = nullptr);
    ~TQxMultiGridLookupColumn() override;
    TStrings* Values();
    void SetValues(TStrings* AValue);
    bool TextFromField() const { return fTextFromField; }
    void SetTextFromField(bool AValue) { fTextFromField = AValue; }
    bool RefreshValuesInGetText() const { return fRefreshValuesInGetText; }
    void SetRefreshValuesInGetText(bool AValue) { fRefreshValuesInGetText = AValue; }
    TQxMultiGridLookupColumnEvent OnGetValues;

    void Loaded() override;
    String GetText() override;
    void SetText(const String& AValue) override;
    bool IsValidChar(Char AChar) override;
    void AfterSetInplaceEdit(TQxInplaceEdit* AEditor) override;
    void RebuildPickList();

private:
    void ValuesChanged(TObject*) { RebuildPickList(); }
    std::unique_ptr<TStringList> FValues;
    bool fTextFromField = false;
    bool fRefreshValuesInGetText = false;
};

// ---- unit routines used by the grid and the editor

Integer TextWidthWithMargin(TControl* AGrid, const String& AText);
// "Name=width;" for every column with a name, then for every hidden one; elastic columns left out.
String GetColumnWidthsSetting(IQxMultiGridHost* AGrid);
// Raises EConvertError for a width that is no integer.
void ApplyColumnWidthsSetting(IQxMultiGridHost* AGrid, const String& ASetting);
Integer UnscaleWidth(Integer AValue);
