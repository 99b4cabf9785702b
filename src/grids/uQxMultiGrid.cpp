// The multi-grid's structure, options, lifecycle and its reactions to the data link.
#include "grids/uQxMultiGrid.h"
#include "platform/rtl/Survival.h"

#include <algorithm>

#include "composite/iCmplTalmyr.h"
#include "composite/uQxPopupMenu.h"
#include "controls/iDPIScaling.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLScrollingStyleHook.h"
#include "controls/uQxAutoConfirmation.h"
#include "grids/uQxInfoGridPanel.h"
#include "grids/uQxMultiGridCodeList.h"
#include "grids/uQxMultiGridColumns.h"
#include "grids/uQxMultiGridDataLink.h"
#include "grids/uQxMultiGridEditor.h"
#include "grids/uQxMultiGridRowCache.h"
#include "platform/rtl/TypInfo.h"
#include "profiler/iProfiler.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/StyleHooks.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Windows.h"
#include "runtime/uGenericsCollections.h"
#include "system/uAppContext.h"

namespace {
constexpr Cardinal CM_FONTCHANGED_MSG = CM_FONTCHANGED;
constexpr Cardinal QXM_SETREADONLY = 11022;
constexpr Cardinal QXM_DROPRESOURCES = 11023;
constexpr Cardinal QXM_RECREATE = 17423;
} // namespace

TQxMultiGrid::IQxColumnList TQxMultiGrid::TQxColumnList::New() {
    return IQxColumnList(static_cast<IQxList<TQxMultiGridCustomColumn*>*>(new TQxList<TQxMultiGridCustomColumn*>()));
}
TQxMultiGrid::IQxSinkList TQxMultiGrid::TQxSinkList::New() {
    return IQxSinkList(static_cast<IQxList<TQxGridEventCustomSink*>*>(new TQxList<TQxGridEventCustomSink*>()));
}

// The unnamed pointer only selects the overload. The names stand for the options by position, so a
// new option has to go into the same place here as in the enum.
PTypeInfo QxTypeInfo(TQxMultiGrid::TQxMultiGridOption*) {
    static const TTypeInfo info = MakeEnumTypeInfo(
        u"TQxMultiGridOption",
        u"goHeaders, goGap, goFixRowLines, goFixColLines, goRowLines, goColLines, goAllowDelete, goAllowInsert, "
        u"goAllowAppend, goAllowEdit, goAlwaysShowEditor, goAlwaysShowSelection, goCancelOnExit, goMultiSelect, "
        u"goRepaintAllLines, goClearHighlightRowOnLostFocus");
    return &info;
}

// A value equal to its Default is not written to the form, so each Default has to match what the
// constructor leaves: clWindow, no parent colour and a tab stop are set there. A Stored function
// adds a test made at the time of writing, as for Ctl3D.
const TPublishedInfo* TQxMultiGrid::QxPublishedInfo() {
    using G = TQxMultiGrid;
    return QxPublish<G>([](TPublisher<G>& p) {
        // the grid paints its own window colour and takes the focus: only other settings are written
        p.Property(u"Color", &G::Color, &G::SetColor).Default(clWindow).Stored(&G::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &G::ParentColor, &G::SetParentColor).Default(false);
        p.Property(u"TabStop", &G::TabStop, &G::SetTabStop).Default(true);
        p.Property(u"Ctl3D", &G::Ctl3D, &G::SetCtl3D).Stored(&G::IsCtl3DStored);
        p.Property(u"DataSource", &G::DataSource, &G::SetDataSource);
        p.Property(u"Options", &G::Options, &G::SetOptions);
        p.Property(u"BorderStyle", &G::BorderStyle, &G::SetBorderStyle).Default(bsNone);
        p.Property(u"GapSize", &G::FGapSize, &G::SetGapSize).Default(12);
        p.Property(u"ReadOnly", &G::ReadOnly, &G::SetReadOnly).Default(false);
        p.Property(u"DefaultLayout", &G::DefaultLayout, &G::SetDefaultLayout);
        p.Property(u"OnLayoutsChange", &G::OnLayoutsChange, &G::OnLayoutsChange);
        p.Property(u"OnLayoutsChanged", &G::OnLayoutsChanged, &G::OnLayoutsChanged);
        p.Property(u"OnCellChange", &G::OnCellChange, &G::OnCellChange);
        p.Property(u"OnLayoutIndexNeeded", &G::OnLayoutIndexNeeded, &G::OnLayoutIndexNeeded);
        p.Property(u"OnGetCellFontProps", &G::OnGetCellFontProps, &G::OnGetCellFontProps);
        p.Property(u"OnGetCellAlignment", &G::OnGetCellAlignment, &G::OnGetCellAlignment);
        p.Property(u"OnGetCellDecimalPlaces", &G::OnGetCellDecimalPlaces, &G::OnGetCellDecimalPlaces);
        p.Property(u"OnGetBoundaryValues", &G::OnGetBoundaryValues, &G::OnGetBoundaryValues);
        p.Property(u"OnGetColumnReadOnly", &G::OnGetColumnReadOnly, &G::OnGetColumnReadOnly);
        p.Property(u"OnAfterDelete", &G::OnAfterDelete, &G::OnAfterDelete);
        p.Property(u"OnSelectFirstColumn", &G::OnSelectFirstColumn, &G::OnSelectFirstColumn);
        p.Property(u"Images", &G::Images, &G::SetImages);
        p.Property(u"ImageFieldName", &G::ImageFieldName, &G::SetImageFieldName);
        p.Property(u"InfoGridPanel", &G::InfoGridPanel, &G::SetInfoGridPanel);
        p.Property(u"OnGetBackgroundCellColor", &G::OnGetBackgroundCellColor, &G::OnGetBackgroundCellColor);
        p.Property(u"OnGetBackgroundColor", &G::OnGetBackgroundColor, &G::OnGetBackgroundColor);
        p.Property(u"Constraints", &G::Constraints);
        p.Property(u"ParentCtl3D", &G::ParentCtl3D, &G::SetParentCtl3D).Default(true);
        p.Property(u"OnEnter", &G::OnEnter, &G::OnEnter);
        p.Property(u"OnExit", &G::OnExit, &G::OnExit);
        p.Property(u"OnKeyDown", &G::OnKeyDown, &G::OnKeyDown);
        p.Property(u"OnKeyPress", &G::OnKeyPress, &G::OnKeyPress);
        p.Property(u"OnKeyUp", &G::OnKeyUp, &G::OnKeyUp);
        p.Property(u"OnDblClick", &G::OnDblClick, &G::OnDblClick);
    });
}

// ---- creation and destruction ---------------------------------------------------------------------------------
TQxMultiGrid::TQxMultiGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    fSinks = TQxSinkList::New();
    FCanEditModify = true;
    // this class's own height: a descendant is not constructed yet
    FRowHeight = TQxMultiGrid::DefaultRowHeight();
    FGridLink = std::make_unique<TQxGridLink>();
    FGridLink->SetGrid(this);
    FColumns = TQxColumnList::New();
    // Options up to goAllowEdit start on, goAlwaysShowEditor and the later ones off; the loop
    // leans on the order of the enum.
    for (Integer i = goHeaders; i <= goAllowEdit; ++i) FOptions.Include(TQxMultiGridOption(i));
    FActiveRows = std::make_unique<TQxActiveRows>(this);
    FActiveRows->SetHeight(TQxMultiGrid::DefaultRowHeight());
    FActiveRows->SetCount(FDataRowCount + 1);
    TControlStyle style = ControlStyle();
    for (TControlStyleItem s : {csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                                csReplicatable, csReflector, csNeedsBorderPaint})
        style.Include(s);
    SetControlStyle(style);
    FCanvas = std::make_unique<TCanvas>();
    TCustomControl::SetBounds(Left(), Top(), 100, 100);
    SetParentColor(false);
    SetColor(clWindow);
    AcquireMultiGridIndicators();
    UpdateBufferCount();
    UpdateScrollBar();
    SetTabStop(true);
    fImageChangeLink = std::make_unique<TChangeLink>();
    fImageChangeLink->OnChange = TNotifyEvent(this, &TQxMultiGrid::ImagesChanged);
    FBookmarks = std::make_unique<TQxBookmarkList>(this);
    fHiddenColumns = TQxColumnList::New();
    fVisibleLinePopupMenu = new TQxPopupMenu(this);
    fDeleteAutoConfirmation = std::make_unique<TQxAutoConfirmationMaster>(true);
}

TQxMultiGrid::~TQxMultiGrid() {
    delete fVisibleLinePopupMenu;
    fVisibleLinePopupMenu = nullptr;
    // Walks over an array taken beforehand, since a column being deleted can come back through
    // Notification and leave fHiddenColumns.
    for (TQxMultiGridCustomColumn* c : fHiddenColumns->ToArray()) delete c;
    fHiddenColumns->Clear();
    // the link unregisters itself, so a later change of the list reaches no grid
    fImageChangeLink.reset();
    if (fImages) fImages->RemoveFreeNotification(this);
    fSinks->Clear();
    // From here on ImagesChanged and the other methods that test Destroying() no longer repaint.
    SetComponentState(csDestroying, true);
    FGridLink->SetGrid(nullptr);  // the dataset's last notifications no longer reach a grid half gone
    FActiveRows.reset();
    FCanvas.reset();
    ClearColums();
    ClearLayouts();
    if (FGridLink) FGridLink->SetDataSource(nullptr);
    FGridLink.reset();
    ReleaseMultiGridIndicators();
    FBookmarks.reset();
    fDeleteAutoConfirmation.reset();
}

// The constant is scaled only when there is a top application context and it asks for a scaled
// interface; otherwise the plain height counts.
Integer TQxMultiGrid::DefaultRowHeight() {
    Integer h = cDefaultRowHeight;
    if (GetTopAppContext() && CFxDPIScaling::ScaleUI(GetTopAppContext())) h = CFxDPIScaling::ScaleByFont(h);
    return h;
}

// ---- properties ----------------------------------------------------------------------------------------------
TDataSource* TQxMultiGrid::DataSource() const { return FGridLink->DataSource(); }

// The marked rows belong to the old dataset and go first. A false from LinkDataSource ends the
// method at once; otherwise each column is told of the change and the text widths kept from the
// old data are dropped.
void TQxMultiGrid::SetDataSource(TDataSource* Value) {
    if (Value == FGridLink->DataSource()) return;
    FBookmarks->Clear();
    if (!LinkDataSource(this, FGridLink.get(), Value)) return;
    for (TQxMultiGridCustomColumn* c : FColumns->ToArray()) c->GridChanged();
    ClearMaxTextWidths();
}

// Works from the difference of the old and new sets, so an assignment that changes nothing does
// nothing. Switching goRowLines off, for example, leaves only that option in the changed set: the
// columns are placed anew and then the rows are counted, as each now takes one pixel less.
void TQxMultiGrid::SetOptions(TQxMultiGridOptions Value) {
    TQxMultiGridOptions changed;
    for (Integer i = goHeaders; i <= goClearHighlightRowOnLostFocus; ++i)
        if (FOptions.Contains(TQxMultiGridOption(i)) != Value.Contains(TQxMultiGridOption(i)))
            changed.Include(TQxMultiGridOption(i));
    if (changed.Empty()) return;
    FOptions = Value;
    const auto has = [&](TQxMultiGridOption o) { return changed.Contains(o); };
    const bool visual = has(goHeaders) || has(goGap) || has(goFixRowLines) || has(goFixColLines) ||
                        has(goRowLines) || has(goColLines) || has(goAlwaysShowEditor) ||
                        has(goAlwaysShowSelection) || has(goMultiSelect);
    // the layout and the edit ended or shown again run the columns' handlers, which may free the grid
    const TSurvival self(this);
    if (visual) {
        if (has(goMultiSelect)) FBookmarks->Clear();
        // False from ArrangeColumns or UpdateRowCount means the grid is gone, so no member may be
        // touched after it.
        if ((has(goGap) || has(goRowLines) || has(goColLines)) && !ArrangeColumns()) return;
        if ((has(goHeaders) || has(goRowLines)) && !UpdateRowCount()) return;
        if (has(goHeaders) && DataSource()) DataChanged();
        if (!self) return;
        if (has(goAlwaysShowEditor)) {
            // An editor already open when the option comes on is closed here and opened again at
            // the end of the method.
            if (!FOptions.Contains(goAlwaysShowEditor) || FEditMode) SetEditMode(false);
            else SetEditMode(true);
            if (!self) return;
            InvalidateEditor();
            if (!self) return;
        }
        if (fInfoGridPanel) fInfoGridPanel->SetMultiSelect(MultiSelect());
        RepaintGrid();
    }
    // Not while loading, because Loaded opens the editor itself once the columns are there.
    if (has(goAlwaysShowEditor) && FOptions.Contains(goAlwaysShowEditor) && !Loading()) SetEditMode(true);
}

// The border is part of the window style set in CreateParams, so an existing window has to be made
// again; without one the next creation picks it up.
void TQxMultiGrid::SetBorderStyle(TFormBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    if (HandleAllocated()) RecreateWnd();
}

void TQxMultiGrid::SetGapSize(Integer Value) {
    if (Value == FGapSize) return;
    FGapSize = std::max(Value, 0);
    if (ArrangeColumns()) RepaintGrid();
}

void TQxMultiGrid::SetRowHeight(Integer Value) {
    if (Value == FRowHeight) return;
    // A value below the default height gives the default height. The number of rows that fit
    // depends on the result, so it is counted again below.
    FRowHeight = std::max(Value, DefaultRowHeight());
    FActiveRows->SetHeight(FRowHeight);
    (void)UpdateRowCount();  // nothing follows
}

void TQxMultiGrid::SetDataRowCount(Integer Value) {
    if (Value == FDataRowCount) return;
    FDataRowCount = Value;
    if (FActiveRows) FActiveRows->SetCount(Value + 1);
    Invalidate();
}

void TQxMultiGrid::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    FReadOnly = Value;
    if (Value) SetEditMode(false);
    else if (FOptions.Contains(goAlwaysShowEditor)) SetEditMode(true);
    RepaintGrid();
}

void TQxMultiGrid::SetDefaultLayout(Integer Value) {
    if (Value == FDefaultLayout) return;
    FDefaultLayout = Value;
    RepaintGrid();
}

// The change link follows one list at a time, so the old list lets go of it first. The free
// notification makes Notification clear fImages when the list dies before the grid.
void TQxMultiGrid::SetImages(TCustomImageList* Value) {
    if (fImages) {
        fImages->UnRegisterChanges(fImageChangeLink.get());
        if (fImages != Value) fImages->RemoveFreeNotification(this);
    }
    fImages = Value;
    if (fImages) {
        fImages->RegisterChanges(fImageChangeLink.get());
        fImages->FreeNotification(this);
    }
    if (ArrangeColumns()) RepaintGrid();
}

void TQxMultiGrid::ImagesChanged(TObject*) {
    if (!Destroying()) RepaintGrid();
}

HRESULT TQxMultiGrid::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    // IInterface is answered through IQxDataLinkControl each time, since both interfaces carry it
    // and an object should show one identity.
    if (iid == IInterface::IID || iid == IQxDataLinkControl::IID) *obj = static_cast<IQxDataLinkControl*>(this);
    else if (iid == IQxNavigatorGrid::IID) *obj = static_cast<IQxNavigatorGrid*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

bool TQxMultiGrid::GetDataLinkEnabled() { return FGridLink->GetEnabled(); }
void TQxMultiGrid::SetDataLinkEnabled(bool AValue) { FGridLink->SetEnabled(AValue); }

String TQxMultiGrid::InplaceEditText() const { return FInplaceEdit ? FInplaceEdit->EditText() : String(); }

void TQxMultiGrid::SetInplaceEditText(const String& AValue) {
    if (FInplaceEdit) FInplaceEdit->SetEditText(AValue);
}

void TQxMultiGrid::SetImageFieldName(const String& Value) {
    if (Value == fImageFieldName) return;
    fImageFieldName = Value;
    if (ArrangeColumns()) RepaintGrid();
}

// The panel may be freed before the grid; the free notification lets Notification clear the
// pointer. The panel gets the selection mode at once, as SetOptions reports only later changes.
void TQxMultiGrid::SetInfoGridPanel(TQxInfoGridPanel* Value) {
    if (fInfoGridPanel) fInfoGridPanel->RemoveFreeNotification(this);
    fInfoGridPanel = Value;
    if (fInfoGridPanel) {
        fInfoGridPanel->SetMultiSelect(MultiSelect());
        fInfoGridPanel->FreeNotification(this);
    }
    Invalidate();
}

// True when a form stands anywhere above the grid, not only as its direct parent.
bool TQxMultiGrid::ParentIsForm() const {
    for (TControl* p = Parent(); p; p = p->Parent())
        if (p->Is<TCustomForm>()) return true;
    return false;
}

Integer TQxMultiGrid::RowWidth() { return (ParentIsForm() ? ClientWidth() : Width()) - 2 * cEdge; }

// -1 means no in-place row, or a grid freed while the layout was asked for; the caller cannot tell
// them apart.
Integer TQxMultiGrid::ActiveLayout() {
    if (FInplaceRow < 0) return -1;
    // the row's layout handler may free the grid
    const TSurvival self(this);
    const Integer layout = FActiveRows->GetRows(FInplaceRow)->Layout();
    return self ? layout : -1;
}

IPtr<IQxContext> TQxMultiGrid::Context() {
    return CFxCmplTalmyr::FindContext(OnGetContext, {DataSource()});
}

bool TQxMultiGrid::GetColumnReadOnly(TQxMultiGridCustomColumn* AColumn) {
    if (!AColumn) throw EMultiGridNilColumn();
    bool result = false;
    OnGetColumnReadOnly(AColumn, result);
    return result;
}

Integer TQxMultiGrid::RecordCount() const {
    TDataSet* ds = FGridLink->DataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

bool TQxMultiGrid::IsGridFocused() { return Focused(); }

// The question is put for the link's active record, so that is moved to ARow for a moment and put
// back afterwards, also when an exception passes.
bool TQxMultiGrid::IsRowSelected(Integer ARow) {
    if (!FGridLink->Active()) return false;
    const Integer saved = FGridLink->ActiveRecord();
    FGridLink->SetActiveRecord(ARow);
    bool result = false;
    try {
        result = IsCurrentRowSelected();
    } catch (...) {
        FGridLink->SetActiveRecord(saved);
        throw;
    }
    FGridLink->SetActiveRecord(saved);
    return result;
}

// False stands for no in-place row or for a grid freed by the handler, so after it the caller
// should leave both ALayout and the grid alone.
bool TQxMultiGrid::InplaceRowLayout(Integer& ALayout) {
    if (FInplaceRow < 0 || !FActiveRows) return false;
    // the row's layout handler may free the grid
    const TSurvival self(this);
    ALayout = FActiveRows->GetRows(FInplaceRow)->Layout();
    return bool(self);
}

bool TQxMultiGrid::ActiveRecordIsCurrentRow() {
    return FGridLink->DataSet() && FGridLink->Active() && FGridLink->ActiveRecord() == FRowIndex;
}


Integer TQxMultiGrid::SelectedRowCount() { return FBookmarks ? FBookmarks->Count() : 0; }

// False tells the caller there is no handler, and AMin and AMax are untouched. The column and the
// limits go by reference, so the handler can change them.
bool TQxMultiGrid::GetBoundaryValues(TObject* Sender, TQxMultiGridCustomColumn*& AColumn, double& AMin,
                                     double& AMax) {
    if (!OnGetBoundaryValues) return false;
    OnGetBoundaryValues(Sender, AColumn, AMin, AMax);
    return true;
}

bool TQxMultiGrid::GetCellDecimalPlaces(TObject* Sender, TQxMultiGridCustomColumn*& AColumn, Byte& APlaces) {
    if (!OnGetCellDecimalPlaces) return false;
    OnGetCellDecimalPlaces(Sender, AColumn, APlaces);
    return true;
}

// Changes are sent on through the link. A new record nobody has typed into, being in dsInsert and
// unmodified, goes to Cancel, so leaving it stores no empty row.
void TQxMultiGrid::FinalizeColumns() {
    TDataSet* ds = FGridLink->DataSet();
    if ((FGridLink->Active() && ds->State() != dsInsert) || (ds && ds->Modified()) || FGridLink->IsModified())
        FGridLink->UpdateRecord();
    else if (ds)
        ds->Cancel();
}

// ---- reactions to the data link ----------------------------------------------------------------------------------
bool TQxMultiGrid::UpdateRowCount() {
    // Returns true when there is nothing to do; a false passed on from LinkActive means the grid
    // was freed.
    if (!fEnableCalculateRowCount) return true;
    const Integer height = ParentIsForm() ? ClientHeight() : Height();
    const Integer pitch = FOptions.Contains(goRowLines) ? FRowHeight + 1 : FRowHeight;
    // A height of 205 with rows of 17 and row lines gives 205 / 18 = 11 rows, or 10 without the
    // header. A grid too low for even the header ends at -1, which UpdateBufferCount raises to 1
    // and UpdateScrollBar to 0.
    Integer count = pitch > 0 ? height / pitch : 0;
    if (FOptions.Contains(goHeaders)) --count;
    if (count == FRowCount) return true;
    FRowCount = count;
    UpdateBufferCount();
    UpdateDataRowCount();
    return LinkActive();
}

void TQxMultiGrid::UpdateBufferCount() {
    const Integer n = std::max(FRowCount, 1);
    if (FGridLink->BufferCount() != n) FGridLink->SetBufferCount(n);
}

void TQxMultiGrid::UpdateDataRowCount() {
    const Integer n = FGridLink->Active() ? FGridLink->RecordCount() : 0;
    // An empty or closed dataset still leaves one row to draw.
    SetDataRowCount(n != 0 ? n : 1);
}

void TQxMultiGrid::UpdateScrollBar() {
    if (!HandleAllocated() || !FGridLink->Active()) return;
    TDataSet* ds = FGridLink->DataSet();
    SCROLLINFO old;
    old.fMask = SIF_ALL;
    GetScrollInfo(Handle(), SB_VERT, old);
    SCROLLINFO info = old;
    info.fMask = SIF_ALL;
    if (ds->IsSequenced()) {
        info.nMin = 1;
        info.nPage = Cardinal(std::max(FRowCount, 0));
        // Windows lets the thumb reach nMax - nPage + 1. With 100 records and 10 rows nMax is 109,
        // so the thumb can go to 100, the last record.
        info.nMax = ds->RecordCount() + Integer(info.nPage) - 1;
        // A range no larger than the page would make the bar vanish. One record with 10 rows gives
        // nMax 10, which is raised to 11, so the bar stays.
        if (info.nMax <= Integer(info.nPage)) info.nMax = Integer(info.nPage) + 1;
        // In other states, such as an insert, the position copied from the bar is kept.
        if (ds->State() == dsInactive || ds->State() == dsBrowse || ds->State() == dsEdit)
            info.nPos = ds->RecNo();
    } else {
        // Without record numbers the thumb has three places: 0 at the start, 4 at the end and 2
        // for anything between.
        info.nMin = 0;
        info.nMax = 4;
        info.nPage = 0;
        info.nPos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
    if (info.nMin != old.nMin || info.nMax != old.nMax || info.nPage != old.nPage || info.nPos != old.nPos)
        TWinControlHelper::SetScrollInfoStyled(Handle(), sbVertical, info, true);
}

// Brings the grid in line with an open or closed link; UpdateRowCount comes here too, when another
// number of rows fits. False means the grid was freed on the way.
bool TQxMultiGrid::LinkActive() {
    const bool active = FGridLink->Active();
    FBookmarks->LinkActiveChanged(active);
    // the edit ended, and the editor reloaded or hidden as the row follows, run the columns' and the editor's
    // handlers, which may free the grid with its form
    const TSurvival self(this);
    Integer current;
    if (active) {
        current = FGridLink->ActiveRecord();
        FEditTextModified = false;
        fOldRecordCount = RecordCount();
    } else {
        SetEditMode(false);
        if (!self) return false;
        fOldRecordCount = 0;
        current = 0;
    }
    UpdateDataRowCount();
    SetRowIndex(current);
    if (!self) return false;
    UpdateScrollBar();
    if (active) SetEditMode(FOptions.Contains(goAlwaysShowEditor));
    if (!self) return false;
    RepaintGrid();
    return true;
}

void TQxMultiGrid::DataChanged() {
    // the row followed and the edit ended run the columns' and the layouts' handlers, which may free the grid
    const TSurvival self(this);
    UpdateDataRowCount();
    // EditingChanged sets this after an edit that left the record count as it was: then only the
    // current row is marked dirty. Otherwise the whole row cache is emptied.
    if (FRecordChanged) {
        if (FActiveRows->GetExists(FRowIndex)) FActiveRows->GetRows(FRowIndex)->SetDirty(true);
        Invalidate();
    } else {
        FActiveRows->Clear();
        RepaintGrid();
    }
    FRecordChanged = false;
    UpdateActive();
    if (!self) return;
    if (FWrapFlag != 0) {
        FWrapFlag = 0;
        EndColumnEdit(false);
        if (!self) return;
    }
    UpdateEdit();
    // EditingChanged compares with this number to see whether records came or went.
    if (self) fOldRecordCount = RecordCount();
}

void TQxMultiGrid::Scroll(Integer ADistance) {
    if (ADistance != 0) {
        FActiveRows->Scroll(ADistance);
        Invalidate();
    }
    UpdateActive();
}

// Follows the link's active record with the row, the editor and the scroll bar; a closed link
// gives row 0. The editor is not invalidated while FWrapFlag is set, a case DataChanged deals with
// after this call.
void TQxMultiGrid::UpdateActive() {
    // The record may no longer be the one an open list was dropped for: ending the edit below would take its
    // highlighted item into whatever record is current now, so the list closes untaken first.
    // the edit ended runs the columns' handlers, which may free the grid with its form
    const TSurvival self(this);
    if (FInplaceEdit && FInplaceEdit->IsDroppedDown()) FInplaceEdit->CloseUp(false);
    if (!self) return;
    SetRowIndex(FGridLink->Active() ? FGridLink->ActiveRecord() : 0);
    if (!self) return;
    if (FWrapFlag == 0) InvalidateEditor();
    if (self) UpdateScrollBar();
}

// Marks both the old and the new row for painting. FInplaceRow changes only after
// InvalidateEditor, so handlers run from there still find the row being left.
void TQxMultiGrid::SetRowIndex(Integer AIndex) {
    InvalidateRow(DisplayRow(FRowIndex));
    if (FActiveRows->GetExists(FRowIndex)) FActiveRows->GetRows(FRowIndex)->SetDirty(true);
    FRowIndex = AIndex;
    const TSurvival self(this);
    InvalidateEditor();
    if (!self) return;
    FInplaceRow = FRowIndex;
    InvalidateRow(0);
    InvalidateRow(DisplayRow(FRowIndex));
}

void TQxMultiGrid::EditingChanged() {
    const bool editing = FGridLink->Editing();
    // The focus test keeps the editor from opening when the dataset goes into edit while the user
    // is in another control.
    if (editing && Focused()) SetEditMode(true);
    else if (!editing && !FOptions.Contains(goAlwaysShowEditor)) SetEditMode(false);
    bool repainted = false;
    // FInserting still tells of the state before this call: after an insert the new row may stand
    // elsewhere or be gone, so no cached row is kept.
    if (FInserting) {
        FActiveRows->Clear();
        RepaintGrid();
        repainted = true;
    }
    TDataSet* ds = FGridLink->DataSet();
    FInserting = ds && ds->State() == dsInsert;
    // Tells the next DataChanged that one row is enough. An edit posted among 120 records leaves
    // 120, so it holds; a count of 119 or 121 takes it back, unless the cache was just emptied
    // above.
    FRecordChanged = !editing;
    if (!repainted && RecordCount() != fOldRecordCount) FRecordChanged = false;
    if (!editing && fHideLinesAfterEdit >= 0) {
        const Integer line = fHideLinesAfterEdit;
        // Cleared before the call, so an EditingChanged that comes back from there does not do it
        // twice.
        fHideLinesAfterEdit = -1;
        SetVisibleLine(line);
    }
}

// No field means the whole record may have changed. Otherwise only the field of the selected
// column leads to a repaint, of the current row or, with goRepaintAllLines, of the whole grid.
void TQxMultiGrid::RecordChanged(TField* AField) {
    if (FEditMode && (!AField || (FSelectedColumn && FSelectedColumn->Field() == AField))) {
        if (FOptions.Contains(goRepaintAllLines)) {
            FActiveRows->Clear();
            RepaintGrid();
        } else {
            RepaintCurrentRow();
        }
    }
    fOldRecordCount = RecordCount();
}

// Writes the typed text into the selected column, but only while the dataset is in edit or insert
// and the link agrees to edit.
void TQxMultiGrid::UpdateData() {
    if (FSelectedColumn && FEditTextModified) {
        const TDataSetState st = DataSource() ? DataSource()->State() : dsInactive;
        if ((st == dsEdit || st == dsInsert) && FGridLink->Edit()) {
            // the column's handler may free the column, or the grid with its form
            const TSurvival self(this);
            FSelectedColumn->SetText(FEditText);
            if (!self) return;
            if (!Destroying()) RepaintCurrentRow();
        }
    }
    FEditTextModified = false;
}

// Looks for an editable column of the field in the current row's layout. When a single line is
// shown and does not have it, all lines are shown and the search runs a second time;
// EditingChanged later goes back to that line through fHideLinesAfterEdit.
void TQxMultiGrid::FocusControl(TField** AField) {
    if (!AField || !*AField || !FEditMode) return;
    // the row's layout, the text written, the focus and the handlers may free the grid
    const TSurvival self(this);
    for (int pass = 0; pass < 2; ++pass) {
        IQxList<TQxMultiGridCustomColumn*>* layout = LayoutOfRow(FRowIndex);
        if (!self) return;
        if (layout)
            for (Integer i = 0; i < layout->GetCount(); ++i) {
                TQxMultiGridCustomColumn* c = layout->GetItem(i);
                if (!c->Visible() || c->ReadOnly() || c->Field() != *AField) continue;
                EndColumnEdit(false);
                if (!self) return;
                if (CanFocus()) TWinControlHelper::ShowAndFocus(this);
                if (!self) return;
                TQxMultiGridCustomColumn* old = FSelectedColumn;
                FSelectedColumn = c;
                FInplaceCol = i;
                // Fired after the selected column and its index are set, so the handler finds the
                // grid on the new cell.
                if (old != c) OnCellChange(old, c);
                if (!self) return;
                FWrapFlag = 0;
                UpdateEdit();
                *AField = nullptr;
                // The emptied field reference tells the caller that the focus is dealt with.
                return;
            }
        FWrapFlag = 0;
        if (fVisibleLine < 0 || pass > 0) return;
        fHideLinesAfterEdit = fVisibleLine;
        SetVisibleLine(-1);
        if (!self) return;
    }
}

// ---- streaming and the window ------------------------------------------------------------------------------------
void TQxMultiGrid::GetChildren(const TGetChildProc& Proc, TComponent*) {
    // The columns are written to the form as the grid's children, in the order of FColumns;
    // fHiddenColumns is not asked.
    for (TQxMultiGridCustomColumn* c : FColumns->ToArray()) Proc(c);
}

void TQxMultiGrid::Loaded() {
    // the layout and the editor's showing run the columns' and the editor's handlers, which may free the grid
    const TSurvival self(this);
    TCustomControl::Loaded();
    if (!self) return;
    LayoutChanged();
    if (!self) return;
    SetEditMode(FOptions.Contains(goAlwaysShowEditor));
    if (!self) return;
    InvalidateEditor();
    if (FOptions.Contains(goAlwaysShowEditor)) SetEditMode(true);
    if (!self) return;
    if (!Designing()) fDefaultSetting = GetColumnWidthsSetting(this);
}

void TQxMultiGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Notices also come while the grid is being built or taken down, so a member may still be null
    // here.
    if (FGridLink && AComponent == FGridLink->DataSource()) SetDataSource(nullptr);
    if (AComponent == fInfoGridPanel) fInfoGridPanel = nullptr;
    // a handler handed the in-place editor may free it
    if (AComponent == FInplaceEdit) FInplaceEdit = nullptr;
    // by address: the notice can come from the component's last destructor, when the column part is gone
    if (fHiddenColumns)
        for (TQxMultiGridCustomColumn* c : fHiddenColumns->ToArray())
            if (static_cast<TComponent*>(c) == AComponent) fHiddenColumns->Remove(c);
    if (AComponent == fImages) {
        fImages = nullptr;
        if (!Destroying()) RepaintGrid();
    }
}

void TQxMultiGrid::SetParent(TControl* Value) {
    // the parents' realigns run handlers (the grid's own, asked for its limits) that may free the grid; a new
    // parent freed there leaves it without one
    const TSurvival self(this);
    TCustomControl::SetParent(Value);
    if (!self || !Parent()) return;
    // the rows counted and the columns placed anew end the edit and load it again: the columns' handlers may
    // free the grid
    if (!UpdateRowCount()) return;
    FActiveRows->SetWidth(Width());
    if (!ArrangeColumns()) return;
    if (FOptions.Contains(goAlwaysShowEditor)) {
        if (FEditMode) ShowEditor();
        else SetEditMode(true);
    }
}

void TQxMultiGrid::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
    // Kept from before the inherited call, to tell which side changed: the height decides the row
    // count, the width the columns. Without a parent neither is worked out, and SetParent catches
    // up later.
    const Integer oldW = Width(), oldH = Height();
    // the size's handlers may free the grid
    const TSurvival self(this);
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!self || !Parent() || !FActiveRows) return;
    // the rows counted and the columns placed anew end the edit and load it again: the columns' handlers may
    // free the grid
    if (Height() != oldH && !UpdateRowCount()) return;
    if (Width() != oldW) {
        if (!ArrangeColumns()) return;
        FActiveRows->SetWidth(Width());
        Invalidate();
    }
}

void TQxMultiGrid::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    // Keeps the grid's painting off its child windows, such as the in-place editor.
    Params.Style |= WS_CLIPCHILDREN;
    if (FBorderStyle == bsSingle) {
        // With Ctl3D the single border is a sunken edge, without it a thin line; the two are not
        // combined.
        if (Ctl3D()) {
            Params.Style &= ~WS_BORDER;
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        } else {
            Params.Style |= WS_BORDER;
        }
    }
}

void TQxMultiGrid::CreateWnd() {
    TCustomControl::CreateWnd();
    SCROLLINFO info;
    // A first range gives the window its scroll bar before any data; UpdateScrollBar then sets the
    // true values if the link is active.
    info.fMask = SIF_RANGE;
    info.nMin = 0;
    info.nMax = 4;
    SetScrollInfo(Handle(), SB_VERT, info, false);
    UpdateScrollBar();
    FOriginalImeName = FImeName;
    FOriginalImeMode = FImeMode;
    FOriginalKbLayout = GetKeyboardLayout(0);
}

void TQxMultiGrid::DestroyWnd() {
    TCustomControl::DestroyWnd();
    if (FActiveRows) FActiveRows->DropResources();
}

void TQxMultiGrid::DropRowCache() {
    if (FActiveRows) FActiveRows->DropResources();
}

void TQxMultiGrid::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    // 1 says the background is done, so Windows does not erase it before the grid paints, which
    // would flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    // In a dialog the arrow keys would otherwise move the focus to the next control; Tab is not
    // asked for.
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_PAINT: {
        // The area being painted: the window's update region, or all of it when painted into a given context.
        TRect r;
        // Asked before the inherited handler, because BeginPaint empties the update region.
        if (Message.WParam || !HandleAllocated() || !GetUpdateRect(Handle(), &r, false) || r.IsEmpty())
            r = ClientRect();
        FPaintRect = r;
        break;
    }
    case WM_NCHITTEST: {
        TCustomControl::WndProc(Message);
        // The words are signed: on a screen left of the main one 0xFFF6 has to be read as -10.
        const TPoint p(short(Message.LParam & 0xFFFF), short((Message.LParam >> 16) & 0xFFFF));
        // Kept for WM_SETCURSOR, which carries no mouse position.
        fHitTest = ScreenToClient(p);
        return;
    }
    case WM_SETCURSOR: {
        // The splitter cursor for this mouse position only (the screen's own cursor stays as it is).
        TQxMultiGridCustomColumn* col = nullptr;
        if ((Message.LParam & 0xFFFF) == HTCLIENT &&
            (fGridState == gsColSizing || SizingHitTest(fHitTest.X, fHitTest.Y, col))) {
            SetMouseCursor(crHSplit);
            Message.Result = 1;
            return;
        }
        break;
    }
    case CM_DESIGNHITTEST: {
        TQxMultiGridCustomColumn* col = nullptr;
        // 1 hands the mouse to the grid in the designer, so a column border can be dragged there.
        Message.Result = SizingHitTest(short(Message.LParam & 0xFFFF), short((Message.LParam >> 16) & 0xFFFF), col) ? 1 : 0;
        return;
    }
    case QXM_SETREADONLY:
        SetReadOnly(Message.WParam != 0);
        Message.Result = 1;
        return;
    case QXM_DROPRESOURCES: DropRowCache(); return;
    case QXM_RECREATE:
        TCustomControl::WndProc(Message);
        if (HandleAllocated()) RecreateWnd();
        return;
    default: break;
    }
    // the children told of a new Ctl3D, and the window made anew for it, run handlers that may free the grid
    const TSurvival self(this);
    TCustomControl::WndProc(Message);
    if (!self) return;
    if (Message.Msg == CM_FONTCHANGED_MSG) fDefaultTextHeightByFont = 0;
    // the platform's Ctl3D, set here or taken from the parent: the border and the 3-D edges follow it
    if (Message.Msg == CM_CTL3DCHANGED && !Destroying()) {
        if (!RecreateWndSurvived()) return;
        if (ArrangeColumns()) RepaintGrid();
    }
}

namespace {
// Calls of the two routines below are counted; only the first start and the last end do the work.
Integer gMultiGridInitCount = 0;
} // namespace

void InitializeuQxMultiGrid() {
    if (gMultiGridInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxMultiGrid, TQCLScrollingStyleHook>();
    TCustomStyleEngine::RegisterStyleHook<TQxInplaceEdit, TQxInplaceEditStyleHook>();
    RegisterMultiGridClasses();
}

void FinalizeuQxMultiGrid() {
    // Two starts need two ends: the first brings the count to 1 and returns, the second to 0 and
    // takes the style hooks out. An end without a start changes nothing. The classes stay
    // registered.
    if (gMultiGridInitCount <= 0 || --gMultiGridInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxMultiGrid, TQCLScrollingStyleHook>();
    TCustomStyleEngine::UnRegisterStyleHook<TQxInplaceEdit, TQxInplaceEditStyleHook>();
}

// A form stream names classes as text, so each class that can stand in a form has to be registered
// before loading; a column type left out could not be created from the stream.
void RegisterMultiGridClasses() {
    RegisterClass<TQxMultiGrid>();
    RegisterClass<TQxMultiGridColumn>();
    RegisterClass<TQxMultiGridRollColumn>();
    RegisterClass<TQxMultiGridObjectRollColumn>();
    RegisterClass<TQxMultiGridBooleanColumn>();
    RegisterClass<TQxMultiGridLookupColumn>();
    RegisterClass<TQxMultiGridDateColumn>();
    RegisterClass<TQxMultiGridNumericTimeColumn>();
}
