/*
 * Implements a database grid on top of TQCLDBGrid: painting of cells, titles and images, marking
 * of rows, lists of the marked rows, an image column, an information panel and the link to the
 * column definitions manager. Row operations mostly split on IsDataSetSequenced: one family works
 * with record numbers and collection indexes, the other moves the cursor step by step and compares
 * bookmarks. A change of the mark list lands in SelectedRowsChanged, is counted, and
 * AfterSelectionChanged runs once the outermost Begin/EndSelectedRowsChange pair closes. Handlers
 * called on the way may free the grid, its dataset or a column, so methods set up a TSurvival
 * before such a call and test it before they touch members again.
 */
#include "grids/uQxDBGrid.h"
#include "platform/rtl/Survival.h"

#include "grids/uGridsStartup.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>

#include "backend/iTCPComm.h"
#include "backend/iReposStorage.h"
#include "business/iBusinessObjects.h"
#include "business/uBusinessDescriptions.h"
#include "business/uValue.h"
#include "controls/uDataSetLinks.h"
#include "controls/uQxAutoConfirmation.h"
#include "controls/iQCLFunc.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQxWaitWin.h"
#include "datasets/uDataDataSet.h"
#include "datasets/uDataSetUtils.h"
#include "datasets/uObjectDataSet.h"
#include "datasets/uQRLDataSetSorter.h"
#include "expressions/iQRReportChannels.h"
#include "expressions/uEvalObj.h"
#include "platform/vcl/StdCtrls.h"
#include "grids/uHelperTBookMarkList.h"
#include "grids/uQxDBGridDataLink.h"
#include "grids/uQxDBGridTitleMenu.h"
#include "grids/oDummyGridColumnsManager.h"
#include "grids/uQxInfoGridPanel.h"
#include "persist/uKeyDescriptions.h"
#include "persist/uParams.h"
#include "platform/vcl/ImgList.h"
#include "profiler/iProfiler.h"
#include "profiler/iProfilerACe.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Hints.h"
#include "runtime/iQRLGuids.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uQRLStringList.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uAppContext.h"
#include "system/uError.h"

namespace {
const char16_t* const cWaitCaptionMark = u"Označovanie záznamov";
const char16_t* const cWaitCaptionUnmark = u"Odznačovanie záznamov";
const char16_t* const cWaitTextMark = u"Označovanie záznamov v gride";
const char16_t* const cWaitTextUnmark = u"Odznačovanie záznamov v gride";

// Gives clNone when no style manager is there, so callers get a colour value in both cases and
// have nothing to test.
TColor StyleColorInQxDBGrid(const char16_t* AName) {
    IPtr<IQxZelvorStyleManagerACe> s = SupportsZelvorStyleManager();
    return s ? TColor(s->GetZELVORColor(AName)) : clNone;
}

// The result is a plain pointer into the dataset itself and is valid as long as the dataset lives.
// Null stands both for no dataset and for a dataset that does not implement I.
template <class I> I* DataSetSupports(TDataSet* ADataSet) { return ADataSet ? dynamic_cast<I*>(ADataSet) : nullptr; }

// The enum value is a bit number, so shift states are bit masks that are compared as whole sets: a
// state equals cShift | cCtrl when both bits are set and no other one, such as a mouse button's,
// is.
constexpr TShiftState Bit(TShiftStateItem AItem) { return TShiftState(1u << AItem); }
constexpr TShiftState cShift = Bit(ssShift), cCtrl = Bit(ssCtrl), cAlt = Bit(ssAlt);

// The progress text of bulk marking, every 100th row.
String ProgressText(const char16_t* AText, Integer ACount) { return String(AText) + u": " + IntToStr(ACount); }

// A wait window that always closes, also when the work raises.
struct TWaitWin {
    TWaitWin(const String& ACaption, const String& AText) { StartWaitWin(ACaption, AText, 0); }
    ~TWaitWin() { StopWaitWin(100); }
};

// The dataset's controls disabled for a scope; a dataset its handlers freed meanwhile is left alone.
struct TControlsOff {
    TDataSet* DataSet;
    TSurvival Alive;
    explicit TControlsOff(TDataSet* ADataSet) : DataSet(ADataSet), Alive(ADataSet) {
        if (DataSet) DataSet->DisableControls();
    }
    ~TControlsOff() {
        if (Alive) DataSet->EnableControls();
    }
};

// The grid's selection-change bracket for a scope.
// The change event may raise: on a normal exit that reaches the caller; while the work's own exception is
// unwinding, the bracket still closes and that first exception is the one the caller gets.
// A grid the work's handlers freed has no bracket left to close.
struct TSelectionBracket {
    TQxDBGrid* Grid;
    TSurvival Alive;
    // The exceptions in flight at entry are the reference, not zero. A bracket opened while
    // another exception is already unwinding reads 1 here and 1 again at its normal exit, so it
    // still counts as a normal exit; 2 would mean that its own work raised.
    int Unwinding;
    explicit TSelectionBracket(TQxDBGrid* AGrid)
        : Grid(AGrid), Alive(AGrid), Unwinding(std::uncaught_exceptions()) {
        Grid->BeginSelectedRowsChange();
    }
    // Destructors are noexcept by default; without noexcept(false) an exception from the change
    // event would end the program instead of reaching the caller.
    ~TSelectionBracket() noexcept(false) {
        if (!Alive) return;
        if (std::uncaught_exceptions() == Unwinding) {
            Grid->EndSelectedRowsChange();
            return;
        }
        try {
            Grid->EndSelectedRowsChange();
        } catch (...) {
        }
    }
};

// The grid's update lock for a scope; the grid repaints at once when the last lock goes.
struct TUpdateLock {
    TQVclCustomDBGrid* Grid;
    TSurvival Alive;
    explicit TUpdateLock(TQVclCustomDBGrid* AGrid) : Grid(AGrid), Alive(AGrid) { Grid->IncUpdateLock(); }
    ~TUpdateLock() {
        if (!Alive) return;
        Grid->DecUpdateLock();
        // The count goes down first, so nested locks leave the repaint to the outermost one. A
        // grid without a window has nothing to repaint.
        if (Grid->UpdateLock() == 0 && Grid->HandleAllocated()) Grid->Update();
    }
};

}  // namespace

// ---- cell ---------------------------------------------------------------------------------------------------------
void TQxDBGrid::TQxCell::GetSortProperties(TColumn* ADrawColumn, bool ADown, bool& AShowSortMarker,
                                           TQxSortState& ASortState, TSortMarker& ASortMarker, TField* AField,
                                           TGridDrawState& AState, Integer ACol, Integer ARow) {
    // The cast is unchecked: this cell class must be used with a TQxDBGrid or a descendant.
    auto* grid = static_cast<TQxDBGrid*>(Grid());
    ASortMarker = smNA;
    // A sort marker belongs to a title cell to the right of the fixed columns. With one fixed row
    // and one fixed column that is row 0, columns 1 and up; the corner cell at column 0 gets none.
    AShowSortMarker = AState.Contains(gdFixed) && ARow < grid->FixedRows() && ACol > grid->FixedCols() - 1;
    if (AShowSortMarker && grid->TitleButtons() && !grid->Options().Contains(dgDisableSorting) && ADrawColumn) {
        TCanvas* canvas = Canvas();
        TColor color = canvas->Brush()->Color();
        grid->GetBtnParams(ADrawColumn, canvas->Font(), color, ASortMarker, ADown);
        // the title's handler may free the grid, its canvas and this cell with it
        const TSurvival alive(grid);
        if (AField) DoGetBtnParams(AField, canvas->Font(), color, ASortMarker, ADown);
        if (!alive) return;
        canvas->Brush()->SetColor(color);
    }
    // The handlers above may have left the marker at smNA, meaning the column is not sorted. After
    // this line the flag, the draw state and the marker agree: either all three tell of a marker
    // or none does.
    AShowSortMarker = AShowSortMarker && ASortMarker != smNA;
    if (AShowSortMarker) AState.Include(gdSortMarker);
    else ASortMarker = smNA;
    ASortState = ASortMarker == smDown ? TQxSortState{sstQxDown}
                 : ASortMarker == smUp ? TQxSortState{sstQxUp}
                                       : TQxSortState{sstQxNone};
}

bool QxGridIsMemoryDataset(TDataSet* ADataSet);

namespace {
// A panel's question answered by a grid; the grid it asks is known, so a grid that lets the panel go takes back
// only its own answers (another grid may have taken the panel since).
template <class R>
struct TGridPanelCall {
    TQxDBGrid* Grid;
    R (TQxDBGrid::*Method)();
    R operator()() const { return (Grid->*Method)(); }
};

template <class R>
void DropGridPanelCall(std::function<R()>& ACall, TQxDBGrid* AGrid) {
    // target answers null when the function holds a callable of another type, so an answer
    // installed by other code stays untouched, as does one that belongs to another grid.
    if (const auto* call = ACall.template target<TGridPanelCall<R>>(); call && call->Grid == AGrid) ACall = nullptr;
}

// A panel that outlives the grid (or is left for another) must not ask the grid any more.
void ReleaseInfoGridPanel(TQxDBGrid* AGrid, TQxInfoGridPanel* APanel) {
    DropGridPanelCall(APanel->OnIsPagingDataSet, AGrid);
    DropGridPanelCall(APanel->OnRecordCount, AGrid);
    DropGridPanelCall(APanel->OnRecordPosition, AGrid);
    APanel->RemoveFreeNotification(AGrid);
}
}  // namespace

namespace {
// A marking move that the dataset refused as a whole (the cursor is still on the row it started from) leaves
// that row's mark as it was before the key: the gesture's toggle or mark of it would otherwise stay behind.
void RestoreRefusedStart(TDataSet* ADataSet, TBookmarkList* ARows, const TBytes& AStart, bool AWasMarked) noexcept {
    try {
        // An empty bookmark means there is no start row to put back. A cursor that has left the
        // start row means part of the move took place, and then the marks made so far stand.
        if (AStart.empty() || ADataSet->Bookmark() != AStart) return;
        if (AWasMarked) THelperTBookMarkList::SelectBookmark(ARows, AStart);
        else THelperTBookMarkList::UnselectBookmark(ARows, AStart);
    } catch (...) {
        // the refusal is what the caller hears of
    }
}
}  // namespace

// ---- life cycle ---------------------------------------------------------------------------------------------------
TQxDBGrid::TQxDBGrid(TComponent* AOwner) : TQCLDBGrid(AOwner) {
    // While the base constructor runs, virtual calls reach the base versions. These three are made
    // again here, where overrides of this class such as NewGridDataLink are in force.
    RecreateColumns();
    RecreateDataLink();
    RecreateCell();
    fPainter = std::make_unique<TQxDBGridPainter>();
    fImageChangeLink = std::make_unique<TChangeLink>();
    fImageChangeLink->OnChange = TNotifyEvent(this, &TQxDBGrid::ImagesChanged);
    // The list's earlier handler is kept because SelectedRowsChanged still calls it before
    // counting the change. The destructor puts it back, so the list does not call into a grid that
    // is being taken apart.
    fOldOnSelectedRowsChange = SelectedRows()->OnChange;
    SelectedRows()->OnChange = TNotifyEvent(this, &TQxDBGrid::SelectedRowsChanged);
}

TQxDBGrid::~TQxDBGrid() {
    // Set before anything is released: ImagesChanged and RefreshInfoGridPanel return at once on
    // it, and the steps below can lead to both.
    fDestroying = true;
    fPainter.reset();
    if (fColumnsMgr) {
        // Resetting the pointer gives up just the grid's own reference. The manager was handed
        // this grid in Init, so it is told to let go first, in case someone else still holds it.
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(fColumnsMgr)) d->Dispose();
        fColumnsMgr.reset();
    }
    // The channel's name is kept in the evaluator, so the channel has to be dropped while the
    // evaluator still exists.
    try {
        DropChannel();
    } catch (const Exception&) {
        // the channel registry went first
    }
    fEvaluator.reset();
    // the link unregisters itself, so a later change of the list reaches no freed grid
    fImageChangeLink.reset();
    SelectedRows()->OnChange = fOldOnSelectedRowsChange;
    if (fInfoGridPanel) ReleaseInfoGridPanel(this, fInfoGridPanel);
    if (fImages) fImages->RemoveFreeNotification(this);
}

HRESULT TQxDBGrid::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    // The class derives from several interfaces, so the cast must name one of them. IInterface is
    // answered with the same base as IQxGrid, which gives a caller that compares identities one
    // stable pointer.
    if (iid == IInterface::IID || iid == IQxGrid::IID) *obj = static_cast<IQxGrid*>(this);
    else if (iid == IQxAppContext::IID) *obj = static_cast<IQxAppContext*>(this);
    else if (iid == IQxAppContext2::IID) *obj = static_cast<IQxAppContext2*>(this);
    else if (iid == IQxGridToColumnConnector::IID) *obj = static_cast<IQxGridToColumnConnector*>(this);
    else if (iid == IQxNavigatorGrid::IID) *obj = static_cast<IQxNavigatorGrid*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

// The object space's context serves the grid's host services (columns manager, report channels); the top
// context is only the fallback of a grid without one.
IPtr<IQxApplicationContext> TQxDBGrid::GetAppContext() {
    // The first context found is kept for later calls. GetObjectSpace may raise EAbort when its
    // handler freed the grid, and that happens before the member is written.
    if (fAppContext) return fAppContext;
    if (IPtr<IQxObjectSpace> space = GetObjectSpace()) fAppContext = space->GetAppContext();
    if (!fAppContext) fAppContext = GetTopAppContext();
    return fAppContext;
}

// One evaluator serves every extender of the grid; it follows the kind of the dataset shown now, so a data
// source moved from a memory dataset to an object one does not get the other kind's evaluator.
TQxQREvaluator* TQxDBGrid::GetEvaluator() {
    const bool memory = QxGridIsMemoryDataset(GetDataSet());
    const bool fieldList = dynamic_cast<TQxFieldListEvaluator*>(fEvaluator.get()) != nullptr;
    if (fEvaluator && memory != fieldList) {
        // The channel hangs on the old evaluator's stored name, so it goes first. The new
        // evaluator gets none here; that is the work of CreateChannel.
        DropChannel();
        fEvaluator.reset();
    }
    if (!fEvaluator) {
        if (memory) fEvaluator = std::make_unique<TQxFieldListEvaluator>();
        else fEvaluator = std::make_unique<TQxObjectEvaluator>();
    }
    return fEvaluator.get();
}

void TQxDBGrid::CreateChannel() {
    // The previous channel is released first, so the grid holds one at most. When there is no
    // object space or no channel registry the method ends here and the grid is left without a
    // channel.
    DropChannel();
    IPtr<IQxObjectSpace> space = GetObjectSpace();
    if (!space) return;
    IPtr<IQxReportChannels> channels = AppContextSupports<IQxReportChannels>(GetAppContext());
    if (!channels) return;
    TQxQREvaluator* evaluator = GetEvaluator();
    evaluator->SetReportChannel(channels->CreateChannel(space));
    fChannels = channels;
}

void TQxDBGrid::DropChannel() {
    if (!fEvaluator || fEvaluator->ReportChannel().empty()) return;
    // The name is copied and cleared in the evaluator before the registry is called. If that call
    // raises, a second DropChannel finds an empty name and does nothing, so the same channel is
    // not released twice.
    const String channel = fEvaluator->ReportChannel();
    fEvaluator->SetReportChannel(String());
    // released where it was made, even when the grid was given another context since
    IPtr<IQxReportChannels> channels = fChannels ? fChannels : AppContextSupports<IQxReportChannels>(fAppContext);
    fChannels = nullptr;
    if (channels) channels->DropChannel(channel);
}

void TQxDBGrid::Loaded() {
    TQCLDBGrid::Loaded();
    if (Designing()) return;
    if (fInfoGridPanel) fInfoGridPanel->SetMultiSelect(MultiSelect());
    // The image column depends on the image list, the image field's name and the state of the
    // columns together, so it is built again once all stored properties have been read.
    UpdateGridImageColumn();
}

void TQxDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
    TQCLDBGrid::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == fInfoGridPanel) {
        // Cleared before the setter runs: with the member already null, SetInfoGridPanel skips
        // ReleaseInfoGridPanel and does not touch a panel that is being destroyed. What remains is
        // the repaint.
        fInfoGridPanel = nullptr;
        SetInfoGridPanel(nullptr);
    }
    if (AComponent == fImages) {
        // As with the panel, the member goes first, so SetImages does not unregister from a list
        // in destruction; it still rebuilds the columns without the image column.
        fImages = nullptr;
        SetImages(nullptr);
    }
    // the title menu is handed to a handler, which may free it: the next right click makes a new one
    if (AComponent == fTitleMenu) fTitleMenu = nullptr;
}

// ---- options and plain properties -----------------------------------------------------------------------------------
void TQxDBGrid::DoSetMultiSelect(bool Value) {
    const TSurvival self(this);  // the marks dropped may free the grid
    TQCLDBGrid::DoSetMultiSelect(Value);
    if (!self) return;
    if (fInfoGridPanel) fInfoGridPanel->SetMultiSelect(Value);
    // Just the designer forgets the button's texts when marking is switched off. At run time they
    // stay, ready for marking to be switched on again.
    if (Designing() && !Value) {
        fMultiSelectButtonCaption.clear();
        fMultiSelectButtonHint.clear();
    }
}

void TQxDBGrid::SetMultiSelectButtonCaption(const String& Value) {
    // In the designer a text of blanks is stored as empty; at run time it is kept as given.
    fMultiSelectButtonCaption = Designing() && Trim(Value).empty() ? String() : Value;
}

void TQxDBGrid::SetMultiSelectButtonHint(const String& Value) {
    fMultiSelectButtonHint = Designing() && Trim(Value).empty() ? String() : Value;
}


void TQxDBGrid::SetInfoGridPanel(TQxInfoGridPanel* Value) {
    // Setting the same panel again skips the release and merely renews the three answers and the
    // mark setting below.
    if (fInfoGridPanel && fInfoGridPanel != Value) ReleaseInfoGridPanel(this, fInfoGridPanel);
    fInfoGridPanel = Value;
    if (Value) {
        Value->SetMultiSelect(MultiSelect());
        Value->FreeNotification(this);
        Value->OnIsPagingDataSet = TGridPanelCall<bool>{this, &TQxDBGrid::InfoPanelIsPaging};
        Value->OnRecordCount = TGridPanelCall<Integer>{this, &TQxDBGrid::InfoPanelRecordCount};
        Value->OnRecordPosition = TGridPanelCall<Integer>{this, &TQxDBGrid::InfoPanelRecNo};
    }
    Invalidate();
}

bool TQxDBGrid::GetScrollBarVerticalIsVisible() {
    // The handle is tested first because reading Handle() would create the window just to look at
    // its style. Without a window the answer is false.
    return HandleAllocated() && (GetWindowLong(Handle(), GWL_STYLE) & WS_VSCROLL) != 0;
}

bool TQxDBGrid::CanVisibleColumn(TColumn* AColumn) { return OnCanVisibleColumn ? OnCanVisibleColumn(AColumn) : true; }

// The handler gets the base grid's answer by reference and may turn it either way. It may also
// free the grid, which is why the result lives in a local and KeyDown tests the grid after this
// call.
bool TQxDBGrid::CanGridAcceptKey(Word Key, TShiftState Shift) {
    bool result = TQCLDBGrid::CanGridAcceptKey(Key, Shift);
    OnAcceptKey(Key, Shift, result);
    return result;
}

// ---- columns by field name --------------------------------------------------------------------------------------------
TColumn* TQxDBGrid::GetColumnByFieldName(const String& AFieldName) {
    // Letter case does not matter here, unlike in HideColumnsByFieldNames and
    // DeleteColumnsByFieldNames. A missing column raises an assertion, so a caller that gets a
    // result need not test it for null.
    const String wanted = LowerCase(AFieldName);
    for (Integer i = 0; i < Columns()->Count(); ++i)
        if (LowerCase(Columns()->Items(i)->FieldName()) == wanted) return Columns()->Items(i);
    RaiseAssertion(u"Column " + AFieldName + u" not found in grid " + Name(), __FILE__, __LINE__);
}

void TQxDBGrid::HideColumnsByFieldNames(const std::vector<String>& AFieldNames) {
    // The extender's field name is compared too, because a computed column is unbound from its own
    // field when it is activated and would not be found by the column's name alone.
    for (Integer i = 0; i < Columns()->Count(); ++i) {
        TQxColumn* c = Columns()->Items(i);
        for (const String& n : AFieldNames)
            if (c->FieldName() == n || c->ColExtender()->FieldName() == n) c->SetVisible(false);
    }
}

void TQxDBGrid::ColumnLeft(const TCollectionItem* AColumn) {
    TQCLDBGrid::ColumnLeft(AColumn);
    // the image column that left is another grid's to free, or freed already
    if (fImageColumn == AColumn) fImageColumn = nullptr;
    // A pointer left behind would make TitleHint take a new column that happens to get the same
    // address for the one whose hint was already shown.
    if (fHintColumn == AColumn) fHintColumn = nullptr;
    if (fCurrentGridCol == AColumn) fCurrentGridCol = nullptr;
}

void TQxDBGrid::DeleteColumnsByFieldNames(const std::vector<String>& AFieldNames) {
    // Runs from the end because deleting a column shifts the ones after it. Deleting index 3 of 5
    // moves the old index 4 to 3, a place already visited, so no column is skipped.
    for (Integer i = Columns()->Count() - 1; i >= 0; --i) {
        TQxColumn* c = Columns()->Items(i);
        for (const String& n : AFieldNames)
            if (c->FieldName() == n || c->ColExtender()->FieldName() == n) {
                if (c == fImageColumn) fImageColumn = nullptr;
                delete c;
                // The column is freed now; comparing it with the remaining names would read freed
                // memory.
                break;
            }
    }
}

void TQxDBGrid::DeleteColumnByFieldName(const String& AFieldName) {
    // Deletes the first match and stops. Case is ignored, the extender's field name is not looked
    // at, and a name that is not found is passed over without an error.
    for (Integer i = 0; i < Columns()->Count(); ++i)
        if (AnsiSameText(Columns()->Items(i)->FieldName(), AFieldName)) {
            if (Columns()->Items(i) == fImageColumn) fImageColumn = nullptr;
            delete Columns()->Items(i);
            return;
        }
}

void TQxDBGrid::DropColumn(const String& AColumnFieldName) { DeleteColumnByFieldName(AColumnFieldName); }

// ---- columns manager, identification --------------------------------------------------------------------------------
IPtr<IQxObjectSpace> TQxDBGrid::GetObjectSpace() {
    // the handler may free the grid: what asked for the space goes no further then (EAbort)
    const TSurvival alive(this);
    IPtr<IQxObjectSpace> space = CFxCmplTalmyr::FindObjectSpace(OnGetObjectSpace, {DataSource()});
    if (!alive) throw EAbort(String());
    return space;
}

namespace {
// The host's column and layout manager, made by its class ID through the application context's factory.
constexpr TGUID CLSID_QxGridColumnsManager = QxGuid("{22D38CFF-0433-4335-A5AD-BCD850E5A762}");
}  // namespace

IPtr<IQxGridManager> TQxDBGrid::GetColumnsMgr() {
    // the grid is handed to the manager only once it is made: asking for the object space may free the grid
    // (EAbort), and nothing may hold it then
    auto self = [this] { return IPtr<IQxGrid>(static_cast<IQxGrid*>(this)); };
    // An empty result means that the host cannot supply a manager now: no object space, no
    // component factory, or a made component that is no grid manager. The caller then falls back
    // to the dummy.
    auto hostManager = [&]() -> IPtr<IQxGridManager> {
        if (!GetObjectSpace()) return {};
        IPtr<IQxComponentFactory> factory = Supports<IQxComponentFactory>(GetAppContext());
        if (!factory) return {};
        IPtr<IInterface> made;
        factory->CreateComponent(CLSID_QxGridColumnsManager, made);
        return Supports<IQxGridManager>(made);
    };
    // In the designer the host is not asked at all, and the dummy is used without Init.
    if (Designing()) {
        if (!fColumnsMgr) fColumnsMgr = IPtr<IQxGridManager>(new TQxDummyGridColumnsManager());
        return fColumnsMgr;
    }
    // A dummy is provisional: each call tries the host again and replaces the dummy as soon as an
    // object space and a factory can be reached. A host manager, once set, is kept. When the host
    // still has nothing, an existing dummy stays and is not initialised twice.
    if (!fColumnsMgr || fColumnsMgr->IsDummy()) {
        IPtr<IQxGridManager> host = hostManager();
        if (host) {
            fColumnsMgr = host;
            fColumnsMgr->Init(self());
        } else if (!fColumnsMgr) {
            fColumnsMgr = IPtr<IQxGridManager>(new TQxDummyGridColumnsManager());
            fColumnsMgr->Init(self());
        }
    }
    return fColumnsMgr;
}

void TQxDBGrid::CheckColumnsDefinition() {
    // Changes made while the counter is above zero are not collected for later:
    // EnableCheckColumnsDefinition just lowers the counter. Code that needs the manager told
    // afterwards has to call this method itself.
    if (fDisableCheckColumnsDefinitionCounter > 0) return;
    GetColumnsMgr()->ColumnsChanged();
    if (!TControlHelper::IsOwnerLoading(this)) OnChangeColumnsDefinition(this);
}

void TQxDBGrid::EnableCheckColumnsDefinition() {
    // An enable without a matching disable raises, since a negative counter would let a later
    // disable go without effect.
    if (fDisableCheckColumnsDefinitionCounter <= 0) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    --fDisableCheckColumnsDefinitionCounter;
}

void TQxDBGrid::ColWidthsChanged() {
    // the editor moved or hidden may run its exit, which may free the grid
    const TSurvival self(this);
    TQCLDBGrid::ColWidthsChanged();
    if (self) CheckColumnsDefinition();
}

void TQxDBGrid::SetGridIdentification(const TQxGridIdentification& Value) {
    // Identity is decided by GridID alone. A value with the same ID changes nothing; another ID
    // replaces the whole record and makes the manager start afresh.
    if (Value.GridID == fGridIdentification.GridID) return;
    fGridIdentification = Value;
    GetColumnsMgr()->Reset();
}

String TQxDBGrid::GetGridID() const { return GUIDToString(fGridIdentification.GridID); }
String TQxDBGrid::GetGridIDPacked() const { return QRLGuid::Pack(fGridIdentification.GridID); }

void TQxDBGrid::SetColDefsAreSiteIndependent(bool Value) {
    if (Value == fColDefsAreSiteIndependent) return;
    fColDefsAreSiteIndependent = Value;
    GetColumnsMgr()->Reset();
}

// ---- image column -------------------------------------------------------------------------------------------------
void TQxDBGrid::SetImages(TCustomImageList* Value) {
    // The link is unregistered even when the same list is set again, as it is registered anew
    // below; otherwise the list would hold it twice. The free notification is taken back just for
    // a list that is really left.
    if (fImages) {
        fImages->UnRegisterChanges(fImageChangeLink.get());
        if (fImages != Value) fImages->RemoveFreeNotification(this);
    }
    fImages = Value;
    if (Value) {
        Value->RegisterChanges(fImageChangeLink.get());
        Value->FreeNotification(this);
    }
    UpdateGridImageColumn();
}

void TQxDBGrid::ImagesChanged(TObject*) {
    if (fDestroying) return;
    UpdateGridImageColumn();
}

void TQxDBGrid::SetImageFieldName(const String& Value) {
    if (Value == fImageFieldName) return;
    fImageFieldName = Value;
    UpdateGridImageColumn();
}

void TQxDBGrid::UpdateGridImageColumn() {
    if (Designing()) return;
    // Adding and removing the image column changes the layout, and without this
    // CheckColumnsDefinition would pass that on as a change of the column definitions. Both the
    // normal and the raising exit lower the counter again.
    DisableCheckColumnsDefinition();
    try {
        if (fImageColumn) {
            // The member is cleared before the delete, so code that runs during the deletion, such
            // as ColumnLeft and GetIndicatorOffset, already sees a grid without an image column.
            TColumn* old = fImageColumn;
            fImageColumn = nullptr;
            delete old;
        }
        // Default columns drop any column without a field: the grid's columns become its own first, and with no
        // data column to show there is no row for an image either.
        if (!fImageFieldName.empty() && fImages && Columns()->State() == csDefault) Columns()->SetState(csCustomized);
        // Tested again after the switch above: if the columns did not become the grid's own, no
        // image column is made.
        if (!fImageFieldName.empty() && fImages && Columns()->State() == csCustomized) {
            TColumn* c = Columns()->Add();
            // The image column must come first, since GetIndicatorOffset counts it as one more
            // leading column next to the indicator.
            c->SetIndex(0);
            fImageColumn = c;
            c->ApplyWidth(fImages->Width() + GetOffs());
            // Posted rather than sent, so the grid works out its size after the present change of
            // the columns is over.
            if (HandleAllocated()) PostMessage(Handle(), WM_SIZE, 0, 0);
        }
        LayoutChanged();
    } catch (...) {
        EnableCheckColumnsDefinition();
        throw;
    }
    EnableCheckColumnsDefinition();
}

// Both line options have to be on; column lines alone give 0. UpdateGridImageColumn adds the value
// to the image width: a list 16 pixels wide makes a column of 18 with both kinds of lines and of
// 16 otherwise.
Integer TQxDBGrid::GetOffs() {
    const TDBGridOptions o = Options();
    return o.Contains(dgColLines) && o.Contains(dgRowLines) ? 2 : 0;
}

// With an image column the first data column moves one place to the right: a base offset of 1
// becomes 2.
Integer TQxDBGrid::GetIndicatorOffset() { return TQCLDBGrid::GetIndicatorOffset() + (fImageColumn ? 1 : 0); }

void TQxDBGrid::DrawImage(TCanvas* ACanvas, const TRect& ARect, Integer AIndex, bool AIsFixed) {
    if (!fImages || fImages->Count() == 0) return;
    const TColor keep = ACanvas->Brush()->Color();
    if (AIsFixed) {
        TRect r = ARect;
        TCustomStyleServices* s = StyleServices();
        const bool custom = QCLGridCustomStyle();
        // Three sources for the background: the grid's own fixed colour without styles, the pixel
        // already painted in the cell's corner under a custom style, and the style's grid colour
        // otherwise. The corner has to be painted before this call for the second one to be right.
        if (!s || !s->Enabled()) ACanvas->Brush()->SetColor(FixedColor());
        else if (custom) ACanvas->Brush()->SetColor(ACanvas->Pixel(ARect.Left, ARect.Top));
        else ACanvas->Brush()->SetColor(s->GetStyleColor(scGrid));
        // Grown by one pixel on each side so the fill reaches under the lines around the cell;
        // left out for a custom style and for a row without an image.
        if (!custom && AIndex > 0) r.Inflate(1, 1);
        ACanvas->FillRect(r);
        ACanvas->Brush()->SetColor(keep);
    }
    if (AIndex < 1) return;
    // The field's value counts from 1, the list from 0, and a value beyond the list shows its last
    // image. With 5 images, value 2 draws index 1 and value 9 draws min(8, 4) = 4.
    const Integer image = std::min(AIndex - 1, fImages->Count() - 1);
    const Integer x = ARect.Left + (ARect.Width() - fImages->Width()) / 2;
    // Centres the image between top and bottom: a cell from 100 to 120 and an image 16 high give
    // (220 - 16) / 2 = 102.
    const Integer y = (ARect.Top + ARect.Bottom - fImages->Height()) >> 1;
    fImages->Draw(ACanvas, x, y, image, true);
}

// ---- painting -----------------------------------------------------------------------------------------------------
void TQxDBGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) {
    // Turns a grid column into an index of Columns(). It is negative over the indicator and may
    // lie past the end, and then column and field stay null for the rest of the method.
    const Integer dataCol = ACol - TQVclCustomDBGrid::IndicatorOffset();
    TColumn* column = nullptr;
    TField* field = nullptr;
    bool down = false;
    if (dataCol >= 0 && dataCol < Columns()->Count()) {
        column = Columns()->Items(dataCol);
        field = column->Field();
        down = AState.Contains(gdPressed) && TitleButtons() && PressedCol() == column;
    }
    bool show = false;
    TSortMarker marker = smNA;
    TQxSortState sortState{sstQxNone};
    // the cell's handlers may free the grid, or the field or column they are handed
    const TSurvival self(this);
    const TSurvival columnAlive(column);
    GetQxCell()->GetSortProperties(column, down, show, sortState, marker, field, AState, ACol, ARow);
    if (!self) return;
    // Handed over through a member because the base drawing calls DrawCellWithSortState with a
    // state of its own. It is set back to none right after the drawing, so it holds for this one
    // cell.
    fDrawSortState = sortState;
    TQCLDBGrid::DrawCell(ACol, ARow, ARect, AState);
    if (!self) return;
    if (column && !columnAlive) column = nullptr;
    fDrawSortState = TQxSortState{sstQxNone};
    TCanvas* canvas = GridCanvas();
    const bool titleRow = ARow < TitleOffset() && Options().Contains(dgTitles);
    // A title with a sort arrow gets no separator, nor do the fixed columns. The line is one pixel
    // wide and starts and ends 3 pixels inside the cell's height.
    if (titleRow && ACol >= FixedCols() && marker != smDown && marker != smUp && !fSuppressTitleColumnsSeparators) {
        // The separator's pixel column is the cell's own last one, which the next cell does not paint over.
        const Integer x = ARect.Right - 1 + (GetGridsLineOption() ? 1 : 0);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(StyleColorInQxDBGrid(u"zcl_GridLineColor"));
        canvas->FillRect(TRect(x, ARect.Top + 3, x + 1, ARect.Bottom - 3));
    }
    if (show && column) {
        // The arrow follows the caption, 3 pixels behind its text in a box 10 wide. With text
        // ending at 80 the box is 83 to 93, and 85 to 91 once it has been narrowed by 2 in a grid
        // with both kinds of lines.
        const TRect text = CalcHeaderTextRect(canvas, ARect, AState, column->Title()->Caption(), ColumnAlignment(dataCol));
        TRect r(text.Right + 3, ARect.Top, text.Right + 3 + 10, ARect.Bottom);
        const Integer d = GetOffs() == 2 ? 2 : 1;
        r.Inflate(-d, -d);
        r.Bottom -= GridLineWidth();
        fPainter->DrawSortMarker(marker, r, canvas);
    }
}

// The argument is replaced by the state DrawCell worked out for this cell; a call from outside
// DrawCell therefore draws without a sort state.
void TQxDBGrid::DrawCellWithSortState(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                      TQxSortState ASortState) {
    (void)ASortState;
    TQCLDBGrid::DrawCellWithSortState(ACol, ARow, ARect, AState, fDrawSortState);
}

void TQxDBGrid::DrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State) {
    TDataSet* ds = DataLink()->DataSet();
    // The image column is bound to no field: the image number is read from the field named by
    // fImageFieldName. A null value or a missing dataset gives 0, which paints the background and
    // no image.
    if (Column && Column == fImageColumn) {
        Integer index = 0;
        if (ds) {
            TField* f = ds->FieldByName(fImageFieldName);
            index = f->IsNull() ? 0 : f->AsInteger();
        }
        DrawImage(GridCanvas(), Rect, index, true);
        return;
    }
    // the cell's handler may free the grid, or the column it is handed
    const TSurvival alive(this), columnAlive(Column);
    TQCLDBGrid::DrawColumnCell(Rect, DataCol, Column, State);
    if (!alive || !columnAlive || !Column || State.Contains(gdFixed) || !ds) return;
    auto* qx = static_cast<TQxColumn*>(Column);
    // An active extender paints over what the base has drawn and ends the method, so the value and
    // unit drawing below applies to columns without one.
    if (qx->ColExtender()->Active() || qx->ColExtender()->ActiveOnSystem()) {
        qx->ColExtender()->Draw(Rect, State);
        return;
    }
    String valueName, unitName;
    // A name in the form $Value$Unit shows two fields in one cell, the value to the left of its
    // unit. For other names the base drawing is the final one.
    if (!QxSplitCompositeFieldName(Column->FieldName(), valueName, unitName)) return;
    TField* value = ds->FieldByName(valueName);
    TField* unit = ds->FieldByName(unitName);
    TCanvas* c = GridCanvas();
    c->Brush()->SetStyle(bsClear);
    const Integer textHeight = c->TextHeight(u"Wy");
    // Half the width of two sample letters stands for one character. With the sample 18 pixels
    // wide and a unit field of 4 characters, the unit gets 18 * 4 / 2 = 36 pixels.
    const Integer w = Integer(std::lround(double(c->TextWidth(u"Wy")) * unit->DisplayWidth() / 2.0));
    const Integer top = Rect.Top + (Rect.Height() - textHeight) / 2;
    const String valueText = GetFieldDisplayText(value);
    // The value ends just left of the unit. In a cell from 0 to 200 with 36 for the unit and a
    // text 50 wide it starts at 200 - 36 - 50 - 6 = 108 and ends at 158; the unit begins at 162,
    // so units line up down the column.
    c->TextOut(Rect.Left + Rect.Width() - w - c->TextWidth(valueText) - 6, top, valueText);
    TRect unitRect(Rect.Right - w - 2, Rect.Top, Rect.Right - 2, Rect.Bottom);
    // The last column may reach beyond the window; the unit's rectangle is cut at the inner edge
    // so the text is clipped there.
    unitRect.Right = std::min(unitRect.Right, ClientWidth() - GetEdgeWidth());
    c->TextRect(unitRect, unitRect.Left, top, GetFieldDisplayText(unit));
    c->Brush()->SetStyle(bsSolid);
}

bool TQxDBGrid::CanDrawVertLines() { return GetGridsLineOption(); }

TAlignment TQxDBGrid::ColumnAlignment(Integer ACol) {
    // A composite $Value$Unit column is drawn against the right edge by DrawColumnCell, so it
    // reports right alignment whatever the base would say.
    if (ACol >= 0 && ACol < Columns()->Count()) {
        const String& n = Columns()->Items(ACol)->FieldName();
        if (!n.empty() && n[0] == u'$') return taRightJustify;
    }
    return TQCLDBGrid::ColumnAlignment(ACol);
}

void TQxDBGrid::DrawStyleCellText(TCanvas* ACanvas, TRect ARect, const String& AText, bool AIsTitle,
                                  Cardinal AFormat) {
    if (AIsTitle) CFxCanvas::TextRectCondens(ACanvas, ARect, AText, AFormat);
    else TQCLDBGrid::DrawStyleCellText(ACanvas, ARect, AText, AIsTitle, AFormat);
}

String TQxDBGrid::GetFieldDisplayText(TField* AField) {
    if (!AField) return String();
    // The access test comes before the value is read, so a protected field shows asterisks also
    // when it is empty, a date or a blob, and the mask does not tell which.
    if (!TComponentHelper::DataProtectionAccessibleByField(this, AField->DataSet(), AField)) return u"*****";
    // IsNull is asked before AsDateTime, so a null field goes on to the base. A date that is set
    // but counts as the null date shows as blank.
    if (AField->DataType() == ftDateTime && !AField->IsNull() && CFxDate::IsNullDate(AField->AsDateTime()))
        return String();
    if (AField->IsBlob()) return AField->AsString();
    return TQCLDBGrid::GetFieldDisplayText(AField);
}

bool TQxDBGrid::IsActiveRowMultiSelected() {
    return Options().Contains(dgMultiSelect) && DataLink()->Active() && ActiveRowSelected();
}

void TQxDBGrid::GetIndicatorKind(Integer ARow, TRect& ARect, Integer& AKind) {
    TQCLDBGrid::GetIndicatorKind(ARow, ARect, AKind);
    // Under a custom style, or without an active dataset, the base grid's answer stands.
    if (QCLGridCustomStyle() || !DataLink()->Active()) return;
    const Integer dataRow = ARow - TitleOffset();
    if (dataRow < 0) return;
    ARect.Inflate(-1, -1);
    // The current row starts with 0 when browsing, 1 when editing and 2 when inserting; -1 means
    // no sign. Marks are worked in below.
    Integer kind = -1;
    if (dataRow == DataLink()->ActiveRecord()) {
        switch (DataLink()->DataSet()->State()) {
        case dsBrowse: kind = 0; break;
        case dsEdit: kind = 1; break;
        case dsInsert: kind = 2; break;
        default: break;
        }
    }
    // The mark test looks at the data link's active record, so that is moved to the row being
    // painted and put back at once. Without the way back the grid would go on working with the
    // wrong row.
    const Integer old = DataLink()->ActiveRecord();
    DataLink()->SetActiveRecord(dataRow);
    const bool marked = IsActiveRowMultiSelected();
    DataLink()->SetActiveRecord(old);
    // A mark shows where no edit or insert sign stands: 4 for the current row, 3 for another one.
    // A marked row in edit state keeps 1.
    if (marked && (kind == -1 || kind == 0)) kind = dataRow == old ? 4 : 3;
    AKind = kind;
}

bool TQxDBGrid::EditorMayShow() {
    // The selected field is asked for just when the layout is not locked. A field the user may not
    // read gets no editor, since the editor would show the value that the cell text hides.
    if (LayoutLock() == 0) {
        TField* f = SelectedField();
        if (f && !TComponentHelper::DataProtectionAccessibleByField(this, f->DataSet(), f)) return false;
    }
    return TQCLDBGrid::EditorMayShow();
}

void TQxDBGrid::Paint() {
    // Once a paint has met a lost server connection no further one is tried: it would read from
    // the server again and raise again for each repaint. The first exception still goes to the
    // caller.
    if (fPaintCounter != 0 || fDisconnectedFromAppServer) return;
    try {
        TQCLDBGrid::Paint();
    } catch (const ETCPDisconnected&) {
        fDisconnectedFromAppServer = true;
        throw;
    }
}

void TQxDBGrid::EnablePaint() {
    // A surplus call does not take the counter below zero. The repaint is asked for in every case,
    // but Paint keeps returning early until the last disable is undone.
    if (fPaintCounter > 0) --fPaintCounter;
    Invalidate();
}

void TQxDBGrid::Invalidate() {
    TQCLDBGrid::Invalidate();
    // Repaint requests are also what keeps the panel's position and counts in step with the grid,
    // so a method that changes marks and calls Invalidate need not refresh the panel itself.
    RefreshInfoGridPanel();
}

void TQxDBGrid::InvalidateSortMarker(const TGridCoord& ACoord) {
    if (!HandleAllocated()) return;
    TRect r = CellRect(ACoord.X, ACoord.Y);
    // Repaints the last 10 pixels of the cell, and no more than the cell itself when it is
    // narrower: 100 to 160 gives 150 to 160, while 100 to 106 stays as it is.
    r.Left = std::max(r.Left, r.Right - 10);
    InvalidateRect(Handle(), &r, false);
}

void TQxDBGrid::LayoutChanged() {
    // the layout runs the columns' handler, which may free the grid
    const TSurvival self(this);
    TQCLDBGrid::LayoutChanged();
    if (!self) return;
    Columns()->ClearCacheOnColumns();
}

// ---- hints and hot tracking -------------------------------------------------------------------------------------------
void TQxDBGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    TCustomStyleServices* s = StyleServices();
    if (s && s->Enabled()) {
        const TGridCoord cell = MouseCoord(X, Y);
        const bool title = cell.Y >= 0 && cell.Y < TitleOffset() && cell.X >= TQVclCustomDBGrid::IndicatorOffset();
        // Work is done when the cell changes, not for each mouse message. Both the title left and
        // the one entered are repainted, since the hot look moves from one to the other.
        if (!(cell == fMouseCell)) {
            if (title) {
                InvalidateSortMarker(fMouseCell);
                InvalidateSortMarker(cell);
                fMouseCell = cell;
                fMouseCellPainted = true;
            } else if (fMouseCellPainted) {
                // The mouse has just left the titles. The flag goes down here, so later moves from
                // one data cell to another repaint nothing.
                InvalidateSortMarker(fMouseCell);
                InvalidateSortMarker(cell);
                fMouseCell = cell;
                fMouseCellPainted = false;
            }
        }
    }
    TQCLDBGrid::MouseMove(Shift, X, Y);
}

void TQxDBGrid::TitleHint(Integer ACol) {
    if (ACol < 0 || ACol >= Columns()->Count()) return;
    TQxColumn* c = Columns()->Items(ACol);
    // Mouse messages keep coming while the mouse rests on a title; starting the hint afresh for
    // each would keep it from showing.
    if (c == fHintColumn) return;
    fHintColumn = c;
    SetHint(Trim(c->Hint()).empty() ? c->Title()->Caption() : c->Hint());
    // the hint showing is the previous title's: it goes, and this one shows after the pause
    CancelHint();
    SetShowHint(true);
    HintMouseControl(this);
}

void TQxDBGrid::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case WM_COLUMNTITLECLICK: {
        const Integer index = Integer(Message.WParam);
        // The message may be handled after the columns have changed, so the index is checked
        // before use.
        if (index < 0 || index >= Columns()->Count()) return;
        // The pressed column holds this index while the title's handler runs and gets its old
        // value back on both the normal and the raising exit, as long as the grid still lives.
        const Integer keep = fPressedColIndex;
        fPressedColIndex = index;
        // the title's handler, or the post the click makes first, may free the grid with its form
        const TSurvival self(this);
        try {
            TitleClick(Columns()->Items(index));
            if (!self) return;
            // ... or take the column away
            if (index < Columns()->Count()) {
                SetSelectedIndex(index);
                fCurrentGridCol = Columns()->Items(index);
                SetPressedCol(Columns()->Items(index));
            }
        } catch (...) {
            if (self) fPressedColIndex = keep;
            throw;
        }
        if (self) fPressedColIndex = keep;
        return;
    }
    case WM_GETDLGCODE:
        TQCLDBGrid::WndProc(Message);
        // Added after the base has set its result, so the flags it answered stay; the dialog's own
        // key handling then leaves character keys to the grid.
        Message.Result |= DLGC_WANTCHARS;
        return;
    case CM_SYSCOLORCHANGE:
        // the sort arrows are drawn in the system's colours
        TQCLDBGrid::WndProc(Message);
        CFxUtilityImages::LoadImages();
        return;
    case WM_NCCALCSIZE: {
        // A grid without its own vertical bar shows one exactly while there are more records than rows.
        TDataSet* ds = GridDataSet();
        // The bar is decided from RecordCount, so the dataset must be open and sequenced; a grid
        // that has been given a vertical bar by its ScrollBars setting is left alone.
        if (ds && ds->Active() && ds->IsSequenced() && HandleAllocated() &&
            (ScrollBars() == ssNone || ScrollBars() == ssHorizontal)) {
            // The style is changed before the message goes on to the base, so the client area
            // worked out there already leaves room for the bar or takes it back. With 30 records
            // and 20 visible rows the bar shows; with 20 records it goes.
            const NativeInt style = GetWindowLong(Handle(), GWL_STYLE);
            const bool want = ds->RecordCount() > VisibleRowCount();
            SetWindowLong(Handle(), GWL_STYLE, want ? (style | WS_VSCROLL) : (style & ~NativeInt(WS_VSCROLL)));
        }
        break;
    }
    case CM_MOUSELEAVE: {
        // the leave handler may free the grid
        const TSurvival self(this);
        TQCLDBGrid::WndProc(Message);
        if (!self) return;
        const TGridCoord hot = fMouseCell;
        // Forgetting the cell makes a return to the same title count as a change in MouseMove, so
        // it is highlighted again.
        fMouseCell = TGridCoord{-1, -1};
        if (fMouseCellPainted) {
            InvalidateSortMarker(hot);
            fMouseCellPainted = false;
        }
        return;
    }
    default: break;
    }
    if (Message.Msg == WM_MOUSEMOVE) {
        // The coordinates are signed 16-bit halves. With the mouse captured they can lie left of
        // or above the grid: 0xFFFB must read as -5, not as 65531.
        const Integer x = static_cast<SmallInt>(Message.LParam & 0xFFFF);
        const Integer y = static_cast<SmallInt>((Message.LParam >> 16) & 0xFFFF);
        // Without a title row, or in the designer, no hint is shown; a pending one is cancelled
        // and the remembered column is forgotten.
        if (!Options().Contains(dgTitles) || Designing()) {
            SetShowHint(false);
            CancelHint();
            fHintColumn = nullptr;
        } else {
            const TGridCoord cell = MouseCoord(x, y);
            const Integer col = cell.X - FixedCols();
            if (cell.Y >= TitleOffset()) {
                SetShowHint(false);
                CancelHint();
                if (fShowCellHint && col >= 0 && col < Columns()->Count()) {
                    TQxColumn* c = Columns()->Items(col);
                    String text = Trim(c->Hint()).empty() ? c->Title()->Caption() : c->Hint();
                    // the handler may free the grid
                    const TSurvival self(this);
                    OnShowCellHint(text, col, cell.Y);
                    if (!self) return;
                    SetHint(text);
                    SetShowHint(true);
                    // the cell's own text shows once the mouse rests on it
                    HintMouseControl(this);
                } else if (!fShowCellHint) {
                    // Forgotten so that going back to the same title shows its hint again, as
                    // TitleHint skips the column it handled last.
                    fHintColumn = nullptr;
                }
            } else if (cell.Y >= 0) {
                TitleHint(col);
            }
        }
    }
    TQCLDBGrid::WndProc(Message);
}

// ---- selection: tests ---------------------------------------------------------------------------------------------
TDataSet* TQxDBGrid::GridDataSet() const { return DataSource() ? DataSource()->DataSet() : nullptr; }

// Null stands both for no dataset and for one of another kind; callers take it to mean that there
// are no items, IDs or collection to work with.
TQxDataDataSet* TQxDBGrid::DataDataSet() const {
    TDataSet* ds = GridDataSet();
    return ds && ds->Is<TQxDataDataSet>() ? static_cast<TQxDataDataSet*>(ds) : nullptr;
}

bool TQxDBGrid::IsDataDataSetDriven() { return DataDataSet() != nullptr; }
bool TQxDBGrid::IsDataSetDriven() { return GridDataSet() != nullptr; }
bool TQxDBGrid::IsPagingDataSet() { return DataSetSupports<IQxPagingDataSet>(GridDataSet()) != nullptr; }

bool TQxDBGrid::IsDataSetSequenced() {
    // Chooses between the two families of row operations. The dataset's own answer counts first, a
    // paging dataset that is not sequenced stays so, and another one passes as sequenced as long
    // as no filter handler is set. Callers test GridDataSet first, as a missing dataset raises.
    TDataSet* ds = GridDataSet();
    if (!ds)
        throw QxError(0, u"Checking if dataset is sequenced requires DataSource and DataSource.DataSet to be assigned.",
                      esSerious);
    if (ds->IsSequenced()) return true;
    if (IsPagingDataSet()) return false;
    return !ds->OnFilterRecord();
}

bool TQxDBGrid::CheckSelectedRows() { return SelectedRows()->Count() > 0; }

bool TQxDBGrid::ActiveRowSelected() { return TQCLDBGrid::ActiveRowSelected(); }

TQxDataItem* TQxDBGrid::DataItem(const TBytes& ABookmark) {
    if (IsPagingDataSet())
        throw QxError(0, u"GetSelectedDataItem not implemented on PagingDataSet", esSerious);
    return TQxDataItem::BookmarkToDataItem(ABookmark);
}

String TQxDBGrid::GetID(const TBytes& ABookmark) {
    TDataSet* ds = GridDataSet();
    // An object dataset turns bookmarks into IDs itself and is asked first, so DataItem, which
    // refuses paging datasets, is not reached for it.
    if (ds && ds->Is<TQxCustomObjectDataSet>()) return static_cast<TQxCustomObjectDataSet*>(ds)->BookmarkToID(ABookmark);
    if (!DataDataSet()) throw EInvalidCast(u"Invalid class typecast");
    return DataItem(ABookmark)->GetID();
}

void TQxDBGrid::CheckNotPagingDataSet(const String& AMethodName) {
    if (IsPagingDataSet())
        throw ENotSupportedException(u"Method " + AMethodName + u" is not supported on PagingDataSet");
}

// ---- selection: change notification -----------------------------------------------------------------------------------
void TQxDBGrid::EndSelectedRowsChange() {
    if (fBeginEndSelectedRowsChangeCounter <= 0) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    // Brackets nest, and just the outermost end goes on. Marking 500 rows inside one bracket
    // therefore gives 500 counted changes and one event.
    if (--fBeginEndSelectedRowsChangeCounter > 0) return;
    const Integer changes = fSelectedRowsChangeCounter;
    // Zeroed before the event runs. A handler that changes marks itself then starts a count of its
    // own instead of adding to the one being reported.
    fSelectedRowsChangeCounter = 0;
    if (changes > 0) DoSelectedRowsChange();
}

TGridDataLink* TQxDBGrid::NewGridDataLink() { return new TQxDBGridDataLink(this); }

void TQxDBGrid::SelectedRowsChanged(TObject* Sender) {
    // The cached order of the marked rows belongs to the old set of marks.
    fSortedSelectedRows.reset();
    // The single change gets a bracket of its own: outside a larger one it brings the event at
    // once, inside one it just adds to the count.
    BeginSelectedRowsChange();
    try {
        fOldOnSelectedRowsChange(Sender);
        ++fSelectedRowsChangeCounter;
    } catch (...) {
        EndSelectedRowsChange();
        throw;
    }
    EndSelectedRowsChange();
}

void TQxDBGrid::DoSelectedRowsChange() {
    // Without a listener the list of IDs, which can mean a walk over all marks, is not built.
    if (!AfterSelectionChanged.Assigned()) return;
    TStringList list;
    if (CheckSelectedRows()) {
        // Marks of rows gone, dropped on the way, are no change of their own: the event stays quiet for them and
        // tells this change once. Their handlers may free the grid: nothing is told then.
        const TSurvival self(this);
        const TQxDbGridAfterSelectionChangedEvent keep = AfterSelectionChanged;
        // Building the list may drop marks, and each drop comes back through SelectedRowsChanged
        // into this method. With the event unassigned that inner call ends at the test above.
        AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent();
        try {
            FillListFromSelectedRows(&list, false);
        } catch (...) {
            if (self) AfterSelectionChanged = keep;
            throw;
        }
        if (!self) return;
        AfterSelectionChanged = keep;
    }
    AfterSelectionChanged(this, &list);
}

// ---- selection: marking in bulk ---------------------------------------------------------------------------------------
Integer TQxDBGrid::SelectRows(const String& ARows) {
    TStringList list;
    // An empty string leaves the list empty. SelectRowsSequenced and SelectRowsInCommonDataSet
    // read an empty list as all rows, not as none.
    if (!ARows.empty()) QRLString::Split(ARows, u";", &list);
    return SelectRows(&list);
}

Integer TQxDBGrid::SelectRows(TStrings* ARows) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"SelectRows");
    if (!GridDataSet()) return 0;
    return IsDataSetSequenced() ? SelectRowsSequenced(ARows) : SelectRowsNotSequenced(ARows);
}

Integer TQxDBGrid::SelectRowsFromParams(TQxParameters* AParams) {
    TStringList ids;
    // Null and empty differ here: no parameter object leaves the list empty and asks for all rows,
    // as Ctrl+A does, while a parameter object without values marks nothing and gives 0.
    if (AParams) {
        TQRLStringList values;
        AParams->ValuesToList(&values);
        if (values.Count() == 0) return 0;
        // The key type is judged by the first parameter, which exists because the value list is
        // not empty.
        if (CfxBusinessKeyTyped::KeyDataTypeFromDataType(AParams->GetParam(0)->DataType()) != ktString)
            throw QxError(0, u"Selecting rows based on params works only for IDs", esSerious);
        for (Integer i = 0; i < values.Count(); ++i) ids.Add(values.Strings(i));
    }
    return SelectRows(&ids);
}

Integer TQxDBGrid::SelectRowsSequenced(TStrings* ARows) {
    TQxDataDataSet* d = DataDataSet();
    // With a filter handler, or for another kind of dataset, the rows are taken by walking the
    // dataset; the code below reads the collection directly and does not ask the filter.
    if (!d || d->OnFilterRecord()) return SelectRowsInCommonDataSet(hsAll, ARows);
    TSelectionBracket bracket(this);
    // Marking all or by IDs is marking: the window says so.
    TWaitWin wait(cWaitCaptionMark, cWaitTextMark);
    TBookmarkList* rows = SelectedRows();
    IQxCustomDataCollection* col = d->Collection();
    const Integer n = col->GetCount();
    // each mark tells the list's handler, which may free the grid with the list, or the dataset: the marking
    // ends there
    const TSurvival self(this), data(d);
    const auto gone = [&] { return !self || !data; };
    if (!ARows || ARows->Count() == 0) {
        for (Integer i = 0; i < n; ++i) {
            THelperTBookMarkList::SelectBookmark(rows, col->GetItem(i)->AsDataBookmark());
            if (gone()) break;
            if (i % 100 == 0) SetWaitWinText(ProgressText(cWaitTextMark, rows->Count()));
        }
    } else {
        // Sorted once, each ID looked up by binary search.
        std::vector<std::pair<String, TQxDataItem*>> byId;
        // Keeps each item with its ID; the sort is stable, so items with equal IDs stay in
        // collection order.
        byId.reserve(n);
        for (Integer i = 0; i < n; ++i) byId.emplace_back(col->GetItem(i)->GetID(), col->GetItem(i));
        std::stable_sort(byId.begin(), byId.end(),
                         [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
        for (Integer i = 0; i < ARows->Count(); ++i) {
            const String id = ARows->Strings(i);
            // The search must compare the way the sort did, by AnsiCompareText, or it would look
            // in the wrong half. Of several equal IDs the first in the collection is marked, and
            // an ID that is not found is passed over.
            auto it = std::lower_bound(byId.begin(), byId.end(), id,
                                       [](const auto& e, const String& k) { return AnsiCompareText(e.first, k) < 0; });
            if (it != byId.end() && AnsiCompareText(it->first, id) == 0)
                THelperTBookMarkList::SelectBookmark(rows, it->second->AsDataBookmark());
            if (gone()) break;
            if (i % 100 == 0) SetWaitWinText(ProgressText(cWaitTextMark, rows->Count()));
        }
    }
    if (!self) return 0;
    // Counts all marks in the list, including those set before this call, not just the new ones.
    const Integer result = rows->Count();
    Invalidate();
    return result;
}

Integer TQxDBGrid::SelectRowsNotSequenced(TStrings* ARows) {
    TSelectionBracket bracket(this);
    TDataSet* ds = GridDataSet();
    // A dataset that offers IQxDataSetSelection marks the rows itself; otherwise the common walk
    // does it.
    if (auto* sel = DataSetSupports<IQxDataSetSelection>(ds)) {
        TWaitWin wait(cWaitCaptionMark, cWaitTextMark);
        TControlsOff off(ds);
        const TBytes saved = ds->Bookmark();
        sel->SelectRowsByIDs(SelectedRows(), ARows);
        // The comparison saves a jump to the row the cursor already stands on, and with it the
        // scroll events of that jump.
        if (!saved.empty() && ds->BookmarkValid(saved) && ds->CompareBookmarks(saved, ds->Bookmark()) != 0)
            ds->GotoBookmark(saved);
        return SelectedRows()->Count();
    }
    return SelectRowsInCommonDataSet(hsAll, ARows);
}

Integer TQxDBGrid::SelectRowsInCommonDataSet(TQxHowToSelectCommonDataSet AHow, TStrings* AList) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"SelectRowsInCommonDataSet");
    TDataSet* ds = GridDataSet();
    if (!ds) return 0;
    TSelectionBracket bracket(this);
    // Inverting toggles each row the walk meets and does not look at the list of IDs.
    const bool inverse = AHow == hsInverse;
    TWaitWin wait(cWaitCaptionMark, cWaitTextMark);
    // The walk goes over the whole dataset with the real cursor; with the controls disabled the
    // grid and other linked controls do not follow each step.
    TControlsOff off(ds);
    TBookmarkList* rows = SelectedRows();
    const TBytes saved = ds->Bookmark();
    const bool useIds = DataDataSet() && AList && AList->Count() > 0;
    Integer n = 0;
    // the moves' handlers may free the dataset, or the grid with its form
    const TSurvival self(this), data(ds);
    ds->First();
    while (self && data && !ds->Eof()) {
        const TBytes b = ds->Bookmark();
        if (inverse) THelperTBookMarkList::ToggleBookmark(rows, b);
        else if (!useIds || AList->IndexOf(DataItem(b)->GetID()) >= 0) THelperTBookMarkList::SelectBookmark(rows, b);
        // the mark's handler too
        if (!self || !data) break;
        if (++n % 100 == 0) SetWaitWinText(ProgressText(cWaitTextMark, rows->Count()));
        ds->Next();
    }
    // With the dataset gone there is no cursor to put back, but the marks can still be counted if
    // the grid lives.
    if (!data) return self ? rows->Count() : 0;
    // the dataset goes back to its row also when the grid went: other controls may show it
    if (!saved.empty() && ds->BookmarkValid(saved)) {
        if (ds->CompareBookmarks(saved, ds->Bookmark()) != 0) ds->GotoBookmark(saved);
    } else {
        // There was no bookmark at the start, or its row has gone meanwhile: the cursor goes to
        // the first row instead of staying at the end.
        ds->First();
    }
    return self ? rows->Count() : 0;
}

Integer TQxDBGrid::UnSelectRows(TQxParameters* AParams) {
    if (!GridDataSet()) return 0;
    // Null asks for all marks to be cleared; a parameter object without values leaves the marks as
    // they are and gives 0.
    if (AParams) {
        TQRLStringList values;
        AParams->ValuesToList(&values);
        if (values.Count() == 0) return 0;
    }
    return IsDataSetSequenced() ? UnSelectRowsSequenced(AParams) : UnSelectRowsNotSequenced(AParams);
}

Integer TQxDBGrid::UnSelectRowsSequenced(TQxParameters* AParams) {
    TQxDataDataSet* d = DataDataSet();
    TBookmarkList* rows = SelectedRows();
    // Clearing needs no IDs and so works for datasets of another kind too. With a data dataset the
    // result is what remains marked; without one it is the number of marks there were.
    if (!AParams) {
        if (d) {
            TSelectionBracket bracket(this);
            // the list's handler may free the grid with the list
            const TSurvival self(this);
            rows->Clear();
            if (!self) return 0;
            Invalidate();
            return rows->Count();
        }
        const Integer before = rows->Count();
        rows->Clear();
        return before;
    }
    if (!d) throw EInvalidCast(u"Invalid class typecast");
    TSelectionBracket bracket(this);
    TWaitWin wait(cWaitCaptionUnmark, cWaitTextUnmark);
    IQxCustomDataCollection* col = d->Collection();
    // The same sorted index as in SelectRowsSequenced: for 1000 items an ID is found in about 10
    // comparisons instead of up to 1000.
    std::vector<std::pair<String, TQxDataItem*>> byId;
    for (Integer i = 0; i < col->GetCount(); ++i) byId.emplace_back(col->GetItem(i)->GetID(), col->GetItem(i));
    std::stable_sort(byId.begin(), byId.end(),
                     [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
    TQRLStringList values;
    AParams->ValuesToList(&values);
    // each mark dropped tells the list's handler, which may free the grid with the list, or the dataset
    const TSurvival self(this), data(d);
    for (Integer i = 0; i < values.Count(); ++i) {
        const String id = values.Strings(i);
        auto it = std::lower_bound(byId.begin(), byId.end(), id,
                                   [](const auto& e, const String& k) { return AnsiCompareText(e.first, k) < 0; });
        if (it != byId.end() && AnsiCompareText(it->first, id) == 0)
            THelperTBookMarkList::UnselectBookmark(rows, it->second->AsDataBookmark());
        if (!self || !data) break;
        if (i % 100 == 0) SetWaitWinText(ProgressText(cWaitTextUnmark, rows->Count()));
    }
    if (!self) return 0;
    const Integer result = rows->Count();
    Invalidate();
    return result;
}

Integer TQxDBGrid::UnSelectRowsNotSequenced(TQxParameters* AParams) {
    // Clearing all marks does not depend on the order of the rows, so the sequenced version does
    // it.
    if (!AParams) return UnSelectRowsSequenced(nullptr);
    TQxDataDataSet* d = DataDataSet();
    if (!d) throw EInvalidCast(u"Invalid class typecast");
    TSelectionBracket bracket(this);
    TQRLStringList values;
    AParams->ValuesToList(&values);
    // Sorted, so the IndexOf in the loop below is a binary search rather than a walk through the
    // list.
    values.SetSorted(true);
    TWaitWin wait(cWaitCaptionUnmark, cWaitTextUnmark);
    TControlsOff off(d);
    const TBytes saved = d->Bookmark();
    TBookmarkList* rows = SelectedRows();
    // Dropping a mark changes the list, so the loop runs over a copy.
    const std::vector<TBytes> snapshot = rows->ToArray();
    Integer n = 0;
    // each mark dropped tells the list's handler, which may free the grid with the list, or the dataset
    const TSurvival self(this), data(d);
    for (const TBytes& b : snapshot) {
        if (values.IndexOf(GetID(b)) >= 0) THelperTBookMarkList::UnselectBookmark(rows, b);
        if (!self || !data) break;
        if (++n % 100 == 0) SetWaitWinText(ProgressText(cWaitTextUnmark, rows->Count()));
    }
    if (!self) return 0;
    if (data && !saved.empty() && d->BookmarkValid(saved) && d->CompareBookmarks(saved, d->Bookmark()) != 0)
        d->GotoBookmark(saved);
    return rows->Count();
}

Integer TQxDBGrid::InvertSelectedRows() {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"InvertSelectedRows");
    TDataSet* ds = GridDataSet();
    if (!ds) return 0;
    if (IsDataSetSequenced()) {
        TQxDataDataSet* d = DataDataSet();
        if (!d) return SelectRowsInCommonDataSet(hsInverse, nullptr);
        TQxParameters params;
        const TSurvival self(this), data(d);  // a mark dropped may free the grid, its form and the dataset
        // marks of rows gone, dropped on the way, belong to this one change: the event tells it once
        TSelectionBracket bracket(this);
        // Inverts by marking everything and then taking the old marks away. With rows A, B, C, D
        // and B marked, the parameters hold P0 = B, SelectAll marks four, UnSelectRows drops B,
        // and the result is 3.
        const std::vector<TBytes> selected = ReachableSelectedRows();
        if (!self || !data) return 0;
        Integer n = 0;
        for (const TBytes& b : selected) params.NewFromDataType(dtString, u"P" + IntToStr(n++))->SetAsString(GetID(b));
        SelectAll();
        if (!self) return 0;
        // With nothing marked before, the inverse is all rows, which is what SelectAll has left.
        if (n > 0) UnSelectRows(&params);
        return self ? SelectedRows()->Count() : 0;
    }
    // A dataset that is not sequenced but handles selections inverts the list itself; for the rest
    // the common walk toggles row by row.
    if (auto* sel = DataSetSupports<IQxDataSetSelection>(ds)) {
        TSelectionBracket bracket(this);
        TWaitWin wait(cWaitCaptionMark, cWaitTextMark);
        sel->InvertRowsSelection(SelectedRows());
        return SelectedRows()->Count();
    }
    return SelectRowsInCommonDataSet(hsInverse, nullptr);
}

// ---- selection: moving among marked rows --------------------------------------------------------------------------------
bool TQxDBGrid::GotoNextBookmark() {
    if (!GridDataSet()) return false;
    return IsDataSetSequenced() ? GotoBookmarkSequenced(true) : GotoBookmarkNotSequenced(true);
}

bool TQxDBGrid::GotoPrevBookmark() {
    if (!GridDataSet()) return false;
    return IsDataSetSequenced() ? GotoBookmarkSequenced(false) : GotoBookmarkNotSequenced(false);
}

bool TQxDBGrid::GotoBookmarkSequenced(bool ANext) {
    TQxDataDataSet* d = DataDataSet();
    if (!d || !d->CurrentItem()) return false;
    IQxCustomDataCollection* col = d->Collection();
    // The search starts at the current item's neighbour, so a mark on the current row itself is
    // not an answer.
    const Integer at = col->IndexOf(d->CurrentItem());
    if (at < 0) return false;
    TBookmarkList* rows = SelectedRows();
    // Goes one way to the end of the collection and does not wrap round. From index 4 with marks
    // at 1 and 7, next lands on 7 and previous on 1; a second next from 7 gives false.
    for (Integer i = at + (ANext ? 1 : -1); i >= 0 && i < col->GetCount(); i += ANext ? 1 : -1)
        if (rows->Contains(col->GetItem(i)->AsDataBookmark())) {
            d->SetDataBookmark(col->GetItem(i));
            return true;
        }
    return false;
}

bool TQxDBGrid::GotoBookmarkNotSequenced(bool ANext) {
    TQxDataDataSet* d = DataDataSet();
    if (!d || !CheckSelectedRows()) return false;
    TControlsOff off(d);
    const TBytes current = d->Bookmark();
    // A list that holds the current row is never reused: dropped before and after.
    fSortedSelectedRows.reset();
    // The current row needs a place in the order even when it is not marked, hence the flag during
    // the sort. It is lowered on both exits, so other users of the sorted list get marked rows
    // alone.
    fAddActualBookmartToSortedSelectedRows = true;
    std::vector<TBytes> sorted;
    // the ordering walk's scroll handlers may free the grid with its form, or the dataset: no move then
    const TSurvival self(this), data(d);
    try {
        sorted = GetSortedSelectedRows();
    } catch (...) {
        if (self) {
            fAddActualBookmartToSortedSelectedRows = false;
            fSortedSelectedRows.reset();
        }
        throw;
    }
    if (!self) return false;
    fAddActualBookmartToSortedSelectedRows = false;
    fSortedSelectedRows.reset();
    Integer p = -1;
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] == current) p = Integer(i);
    // With the order mark, current row, mark the position p is 1, so next takes index 2 and
    // previous index 0. A current row that is not found, or a target outside the list, means no
    // move.
    const Integer target = ANext ? p + 1 : p - 1;
    if (p == -1 || target < 0 || target >= Integer(sorted.size())) return false;
    if (!data) return false;
    d->GotoBookmark(sorted[size_t(target)]);
    return true;
}

// ---- selection: lists ---------------------------------------------------------------------------------------------
std::vector<TBytes> TQxDBGrid::ReachableSelectedRows() {
    std::vector<TBytes> selected = SelectedRows()->ToArray();
    TQxDataDataSet* d = DataDataSet();
    // For other datasets the marks are handed back unchecked, since there is no collection of
    // items to compare them with.
    if (!d || selected.empty() || IsPagingDataSet()) return selected;
    // Put into a set, so each mark is checked with one lookup rather than a search through the
    // collection.
    std::unordered_set<TQxDataItem*> items;
    if (IQxCustomDataCollection* c = d->Collection())
        for (Integer i = 0; i < c->GetCount(); ++i) items.insert(c->GetItem(i));
    std::vector<TBytes> reachable;
    bool dropped = false;
    // each drop tells the selection's handler, which may free the grid: nothing is left to read then
    const TSurvival self(this);
    for (const TBytes& b : selected) {
        // The bookmark yields the item's address, which may be that of an item freed since. It is
        // just looked up among the existing items and must not be dereferenced before it is found
        // there.
        TQxDataItem* item = TQxDataItem::BookmarkReference(b);
        if (item && items.count(item)) {
            reachable.push_back(b);
        } else {
            THelperTBookMarkList::UnselectBookmark(SelectedRows(), b);
            // The empty result looks like no marks, so callers have to test their own TSurvival
            // before they act on it.
            if (!self) return {};
            dropped = true;
        }
    }
    if (dropped) Invalidate();
    return reachable;
}

void TQxDBGrid::FillIDs(std::vector<String>& AIDs, bool AUseRowSelect) {
    AIDs.clear();
    TDataSet* ds = GridDataSet();
    // Rows have IDs in data datasets only.
    if (!ds || !DataDataSet()) return;
    const TSurvival self(this), data(ds);  // a mark dropped may free the grid, its form and the dataset
    const std::vector<TBytes> selected = ReachableSelectedRows();
    if (!self || !data) return;
    // Without marks the current row stands in, but just when the caller asks for that through
    // AUseRowSelect. The IDs otherwise come in the order of the mark list; FillSortedIDs gives the
    // dataset's order.
    if (selected.empty()) {
        if (AUseRowSelect && !ds->IsEmpty()) {
            const TBytes b = ds->Bookmark();
            if (!b.empty() && ds->BookmarkValid(b)) AIDs.push_back(GetID(b));
        }
        return;
    }
    for (const TBytes& b : selected) AIDs.push_back(GetID(b));
}

void TQxDBGrid::FillListFromCurrentRow(TStrings* AList) {
    if (!AList) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    AList->Clear();
    TDataSet* ds = GridDataSet();
    if (ds && !ds->IsEmpty()) AList->Add(GetID(ds->Bookmark()));
}

void TQxDBGrid::FillListFromCurrentRow(std::vector<TQxDataItem*>& AList) {
    CheckNotPagingDataSet(u"FillListFromCurrentRow");
    TQxDataDataSet* d = DataDataSet();
    // Returns before the list is cleared: without a data dataset the caller's list keeps what it
    // held.
    if (!d) return;
    AList.clear();
    if (d->CurrentItem()) AList.push_back(d->CurrentItem());
}

void TQxDBGrid::FillListFromCurrentRow(std::vector<String>& AList) {
    TQxDataDataSet* d = DataDataSet();
    if (!d) return;
    AList.clear();
    if (d->CurrentItem()) AList.push_back(d->CurrentItem()->GetID());
}

void TQxDBGrid::FillListFromSelectedRows(std::vector<String>& AList, bool AUseRowSelect) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"FillListFromSelectedRows.IQxList");
    FillIDs(AList, AUseRowSelect);
}

void TQxDBGrid::FillListFromSelectedRows(std::unordered_set<String>& AList, bool AUseRowSelect) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"FillListFromSelectedRows.IQxList");
    std::vector<String> ids;
    FillIDs(ids, AUseRowSelect);
    AList.clear();
    AList.insert(ids.begin(), ids.end());
}

void TQxDBGrid::FillListFromSelectedRows(TStrings* AList, bool AUseRowSelect) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"FillListFromSelectedRows.TStrings");
    if (!AList) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    AList->Clear();
    std::vector<String> ids;
    FillIDs(ids, AUseRowSelect);
    for (const String& id : ids) AList->Add(id);
}

void TQxDBGrid::FillListFromSelectedRows(std::vector<TQxDataItem*>& AList, bool AUseRowSelect) {
    CheckNotPagingDataSet(u"FillListFromSelectedRows");
    TQxDataDataSet* d = DataDataSet();
    if (!d) return;
    AList.clear();
    const TSurvival self(this), data(d);  // a mark dropped may free the grid, its form and the dataset
    const std::vector<TBytes> selected = ReachableSelectedRows();
    if (!self || !data) return;
    if (selected.empty()) {
        if (AUseRowSelect && d->CurrentItem()) AList.push_back(d->CurrentItem());
        return;
    }
    for (const TBytes& b : selected) AList.push_back(DataItem(b));
}

void TQxDBGrid::FillListFromSelectedRows(std::vector<TBytes>& AList, bool AUseRowSelect) {
    TDataSet* ds = GridDataSet();
    if (!ds) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    // Takes the marks as they are, without the check of ReachableSelectedRows, so bookmarks of
    // rows that have gone may be among them.
    AList = SelectedRows()->ToArray();
    if (AList.empty() && AUseRowSelect && !ds->IsEmpty()) AList.push_back(ds->Bookmark());
}

void TQxDBGrid::FillStringFromSelectedRows(String& AResult, bool AUseRowSelect) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"FillStringFromSelectedRows");
    std::vector<String> ids;
    FillIDs(ids, AUseRowSelect);
    AResult.clear();
    // Each ID brings its separator and the last one is cut off below: A and B give A;B; and then
    // A;B. Without IDs the string stays empty and nothing is cut.
    for (const String& id : ids) AResult += id + u";";
    if (!AResult.empty()) AResult.pop_back();
}

void TQxDBGrid::FillSortedListFromSelectedRows(std::vector<TQxDataItem*>& AList) {
    CheckNotPagingDataSet(u"FillSortedListFromSelectedRows");
    TQxDataDataSet* d = DataDataSet();
    if (!d) return;
    AList.clear();
    const TSurvival self(this), data(d);  // a mark dropped may free the grid, its form and the dataset
    // Called for its side effect: marks of rows gone are dropped, so the count taken below can
    // really be reached in the collection.
    ReachableSelectedRows();
    if (!self || !data) return;
    TBookmarkList* rows = SelectedRows();
    const Integer wanted = rows->Count();
    // Without marks the sorted lists fall back to the current row without being asked, unlike the
    // unsorted ones with their AUseRowSelect.
    if (wanted == 0) {
        if (d->CurrentItem()) AList.push_back(d->CurrentItem());
        return;
    }
    IQxCustomDataCollection* col = d->Collection();
    // The collection's order is the wanted order. The loop ends once all marks are found: with 3
    // marks among the first 10 of 10000 items it stops at the third.
    for (Integer i = 0; i < col->GetCount() && Integer(AList.size()) < wanted; ++i)
        if (rows->Contains(col->GetItem(i)->AsDataBookmark())) AList.push_back(col->GetItem(i));
}

void TQxDBGrid::FillSortedListFromSelectedRows(std::vector<TBytes>& AList) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"FillSortedListFromSelectedRows");
    TDataSet* ds = GridDataSet();
    AList.clear();
    if (!ds) return;
    TBookmarkList* rows = SelectedRows();
    if (rows->Count() == 0) {
        if (ds->RecordCount() != 0) AList.push_back(ds->Bookmark());
        return;
    }
    if (DataDataSet()) {
        std::vector<TQxDataItem*> items;
        FillSortedListFromSelectedRows(items);
        for (TQxDataItem* i : items) AList.push_back(i->AsDataBookmark());
        return;
    }
    // A dataset without items is walked row by row, which gives the marked bookmarks in dataset
    // order.
    TControlsOff off(ds);
    // the moves' handlers may free the dataset, or the grid with its form: the caller asks
    const TSurvival self(this), data(ds);
    ds->First();
    while (self && data && !ds->Eof()) {
        const TBytes b = ds->Bookmark();
        if (rows->Contains(b)) AList.push_back(b);
        ds->Next();
    }
}

void TQxDBGrid::FillSortedListFromSelectedRows(TStrings* AList) {
    if (!AList) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    std::vector<TQxDataItem*> items;
    // The items are gathered before the list is cleared, so the exception for a paging dataset
    // leaves the caller's list unchanged.
    FillSortedListFromSelectedRows(items);
    AList->Clear();
    for (TQxDataItem* i : items) AList->Add(i->GetID());
}

void TQxDBGrid::FillSortedStringsFromSelectedRows(TStrings* AList) {
    if (!AList) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    if (!DataDataSet()) return;
    std::vector<String> ids;
    // Goes through FillSortedIDs, which also handles datasets that are not sequenced.
    FillSortedIDs(ids);
    AList->Clear();
    for (const String& id : ids) AList->Add(id);
}

void TQxDBGrid::FillSortedIDs(std::vector<String>& AIDs) {
    AIDs.clear();
    if (!GridDataSet()) return;
    // Record order can be read from the collection here; in the other case the order has to come
    // from the dataset's SortBookmarkList.
    if (IsDataSetSequenced()) {
        std::vector<TQxDataItem*> items;
        FillSortedListFromSelectedRows(items);
        for (TQxDataItem* i : items) AIDs.push_back(i->GetID());
        return;
    }
    // Record numbers cannot be trusted: the dataset itself puts the marked bookmarks in its order.
    TQxDataDataSet* d = DataDataSet();
    if (!d) return;
    if (!CheckSelectedRows()) {
        if (d->CurrentItem()) AIDs.push_back(d->CurrentItem()->GetID());
        return;
    }
    // a mark dropped, or the ordering walk's scroll handlers, may free the grid, its form and the dataset
    const TSurvival self(this), data(d);
    const std::vector<TBytes> reachable = ReachableSelectedRows();
    if (!self || !data) return;
    const std::vector<TBytes> sorted = d->SortBookmarkList(reachable);
    if (!self) return;
    for (const TBytes& b : sorted) AIDs.push_back(GetID(b));
}

namespace {
// The monikers of the IDs, all taken before the list changes, so a failure leaves the list as it was.
std::vector<IPtr<IQxBusinessMoniker>> MonikersOf(TDataSet* ADataSet, const std::vector<String>& AIDs) {
    std::vector<IPtr<IQxBusinessMoniker>> result;
    // With no IDs the kind of the dataset does not matter, so the empty list is answered before
    // the cast is checked.
    if (AIDs.empty()) return result;
    if (!ADataSet || !ADataSet->Is<TQxCustomObjectDataSet>()) throw EInvalidCast(u"Invalid class typecast");
    auto* objects = static_cast<TQxCustomObjectDataSet*>(ADataSet);
    result.reserve(AIDs.size());
    for (const String& id : AIDs) result.push_back(objects->GetMonikerById(id));
    return result;
}
}  // namespace

void TQxDBGrid::FillListFromSelectedRows(const IPtr<IQxListOfMonikers>& AList, bool AUseRowSelect) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"FillListFromSelectedRows.IQxListOfMonikers");
    if (!AList) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    std::vector<String> ids;
    FillIDs(ids, AUseRowSelect);
    const std::vector<IPtr<IQxBusinessMoniker>> monikers = MonikersOf(GridDataSet(), ids);
    AList->Clear();
    for (const auto& m : monikers) AList->Add(m);
}

void TQxDBGrid::FillSortedListFromSelectedRows(const IPtr<IQxListOfMonikers>& AList) {
    if (!AList) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    std::vector<String> ids;
    const TSurvival self(this);  // the ordering may free the grid: nothing is listed then
    FillSortedIDs(ids);
    if (!self) return;
    // Appends to the caller's list; what it already holds stays.
    for (const auto& m : MonikersOf(GridDataSet(), ids)) AList->Add(m);
}

IPtr<IQxValueList> TQxDBGrid::GetSelectedIDs() {
    IPtr<IQxValueList> result = NewValueList();
    std::vector<TQxDataItem*> items;
    FillListFromSelectedRows(items, true);
    for (TQxDataItem* i : items) result->Add(i->GetID());
    return result;
}

// ---- information panel ----------------------------------------------------------------------------------------------
void TQxDBGrid::RefreshInfoGridPanel() {
    // Reached from each Invalidate, also while the grid or its form is being torn down, when the
    // dataset and the mark list may no longer be asked.
    if (fDestroying || !fInfoGridPanel || ComponentState().Contains(csDestroying)) return;
    TDataSet* ds = GridDataSet();
    if (ds) {
        const bool filtered = static_cast<bool>(ds->OnFilterRecord());
        // Read before SetFiltered overwrites it; the test below needs the old state to notice that
        // the filter has just come on.
        const bool wasFiltered = fInfoGridPanel->Filtered();
        fInfoGridPanel->SetFiltered(filtered);
        if (IsDataSetSequenced()) {
            if (filtered) {
                // a list that has just become filtered says so, also when its count was 0 already
                if (fInfoGridPanel->AllCount() != 0 || !wasFiltered) fInfoGridPanel->SetAllCount(0);
            } else if (ds->Active()) {
                // Set just when the value differs, since this runs with each repaint request.
                if (fInfoGridPanel->AllCount() != ds->RecordCount()) fInfoGridPanel->SetAllCount(ds->RecordCount());
                if (fInfoGridPanel->Actual() != ds->RecNo()) fInfoGridPanel->SetActual(ds->RecNo());
            } else {
                fInfoGridPanel->SetAllCount(0);
                fInfoGridPanel->SetActual(0);
            }
        } else {
            // Here the dataset is not asked for a number of records; the panel shows 0 and its
            // count button goes back to its starting caption.
            fInfoGridPanel->SetAllCount(0);
            fInfoGridPanel->InitRecordCountButtonCaption();
        }
    }
    if (!fSuppressSelectedCountRefresh && fInfoGridPanel->SelectedCount() != SelectedRows()->Count())
        fInfoGridPanel->SetSelectedCount(SelectedRows()->Count());
}

Integer TQxDBGrid::InfoPanelRecordCount() {
    TDataSet* ds = GridDataSet();
    if (!ds) return 0;
    // A paging dataset is asked for the count of the whole result through IQxPagingPosition, if it
    // offers that; otherwise the plain record count serves.
    if (IsPagingDataSet())
        if (auto* p = DataSetSupports<IQxPagingPosition>(ds)) return p->GetRecordCount();
    return ds->RecordCount();
}

Integer TQxDBGrid::InfoPanelRecNo() {
    TDataSet* ds = GridDataSet();
    if (!ds) return 0;
    if (IsPagingDataSet())
        if (auto* p = DataSetSupports<IQxPagingPosition>(ds)) return p->GetRecNo();
    return ds->RecNo();
}

// ---- keyboard ---------------------------------------------------------------------------------------------------------
void TQxDBGrid::KeyDown(Word& Key, TShiftState Shift) {
    TQxProfilerScope profiled(GetProfiler(), ClassName(), u"KeyDown");
    // the OnKeyDown, the OnAcceptKey and the moves' handlers may free the grid
    const TSurvival self(this);
    if (OnKeyDown.Assigned()) OnKeyDown(this, Key, Shift);
    if (!self || !DataLink()->Active()) return;
    const bool accepted = CanGridAcceptKey(Key, Shift);
    if (!self || !accepted) return;
    // The key methods answer true when the key is to go on to the base grid and false when they
    // have used it up.
    const bool pass = IsDataSetSequenced() ? KeyDownSequenced(Key, Shift) : KeyDownNotSequenced(Key, Shift);
    if (!self || !pass) return;
    // Reduced to Shift, Ctrl and Alt, so other state bits do not matter. Shift+Alt+Insert and
    // Shift+Ctrl+Delete end here and do not reach the base grid.
    const TShiftState mods = Shift & (cShift | cCtrl | cAlt);
    if (Key == VK_INSERT && (mods & cShift) && (mods & cAlt)) return;
    if (Key == VK_DELETE && (mods & cShift) && (mods & cCtrl)) return;
    // the key's OnKeyDown ran above; the handler comes back unless the grid is gone
    const auto saved = OnKeyDown;
    // Taken away for the length of the base call, as the base would run it a second time for the
    // same key.
    OnKeyDown = decltype(OnKeyDown)();
    try {
        TQCLDBGrid::KeyDown(Key, Shift);
    } catch (...) {
        if (self) OnKeyDown = saved;
        throw;
    }
    if (self) OnKeyDown = saved;
}

namespace {
// The keys both paths answer alike; true when the key was handled (not passed on), through AHandled.
bool CommonKey(TQxDBGrid* G, Word Key, TShiftState S, bool& APass) {
    const bool multi = G->MultiSelect();
    // The inner function answers true, the key being handled, and leaves in APass whether the base
    // grid gets it as well: no after sideways scrolling, yes when the cell is to move.
    auto scroll = [&](WPARAM code) {
        // a highlighted row scrolls sideways instead of moving the cell
        if (G->Options().Contains(dgRowSelect) || G->RowHighlight()) {
            G->Perform(WM_HSCROLL, code, 0);
            APass = false;
        } else {
            APass = true;
        }
        return true;
    };
    if (S == (cCtrl | cAlt) && Key == VK_INSERT) {
        if (!G->ReadOnly()) G->DataLink()->DataSet()->Append();
        // The comma sets APass to false and then returns true: the key was handled here and does
        // not go on to the base grid.
        return APass = false, true;
    }
    if (S == cCtrl) {
        switch (Key) {
        case VK_LEFT: return scroll(SB_PAGELEFT);
        case VK_RIGHT: return scroll(SB_PAGERIGHT);
        case VK_INSERT:
        case 'A':
            // The null argument asks for all rows, and for UnSelectRows below it clears all marks.
            if (multi) G->SelectRowsFromParams(nullptr);
            return APass = false, true;
        case VK_DELETE:
            if (multi) G->UnSelectRows(nullptr);
            return APass = false, true;
        case 'F':
            // the find dialog over a row that exists; the key still reaches the base grid
            if (G->DataLink()->ActiveRecord() < G->DataLink()->RecordCount()) G->FindValueInGrid();
            return APass = true, true;
        default: return false;
        }
    }
    if (S == cAlt) {
        switch (Key) {
        // The arrow is used up whether or not another marked row was found, so Alt with an arrow
        // does not move the cursor by one.
        case VK_UP: G->GotoPrevBookmark(); return APass = false, true;
        case VK_DOWN: G->GotoNextBookmark(); return APass = false, true;
        case VK_INSERT:
            if (!G->ReadOnly()) G->DataLink()->DataSet()->Insert();
            return APass = false, true;
        case VK_DELETE:
            if (!G->ReadOnly()) G->DoDelete();
            return APass = false, true;
        default: return false;
        }
    }
    if (S == (cCtrl | cShift) && Key == 'A') {
        if (multi) G->UnSelectRows(nullptr);
        return APass = false, true;
    }
    if (S == 0) {
        switch (Key) {
        case VK_LEFT: return scroll(SB_LINELEFT);
        case VK_RIGHT: return scroll(SB_LINERIGHT);
        case VK_UP: G->MoveUp(S); return APass = false, true;
        case VK_DOWN: G->MoveDown(S); return APass = false, true;
        default: return false;
        }
    }
    return false;
}
}  // namespace

bool TQxDBGrid::KeyDownSequenced(Word& Key, TShiftState Shift) {
    bool pass = true;
    if (CommonKey(this, Key, Shift, pass)) return pass;
    TDataSet* ds = GridDataSet();
    const Integer page = VisibleRowCount();
    // Used as the distance for Home and End. It is at least as far as needed, and
    // MoveMarkingSequenced cuts it down to the first or last record.
    const Integer all = ds ? ds->RecordCount() : 0;
    if (Shift == cShift || Shift == (cShift | cCtrl)) {
        // Shift alone extends the range from the anchor; with Ctrl added the rows passed over
        // change their marks.
        const TQxMarkMode mode = Shift == cShift ? mmExtend : mmToggle;
        // the moves' handlers may free the grid with its form
        const TSurvival self(this);
        switch (Key) {
        case VK_PRIOR: MoveMarkingSequenced(true, -page, mode, true, Shift); if (self) Invalidate(); return false;
        case VK_NEXT: MoveMarkingSequenced(true, page, mode, true, Shift); if (self) Invalidate(); return false;
        case VK_HOME: MoveMarkingSequenced(true, -all, mode, true, Shift); if (self) Invalidate(); return false;
        case VK_END: MoveMarkingSequenced(true, all, mode, true, Shift); if (self) Invalidate(); return false;
        case VK_UP:
        case VK_DOWN:
            // With Ctrl and Shift an arrow toggles just the row it leaves: that combination starts
            // a new gesture each time, which toggles the start row, and with no range the row
            // arrived at stays as it was.
            if (mode == mmExtend) MoveMarkingSequenced(true, Key == VK_UP ? -1 : 1, mmExtend, true, Shift);
            else MoveMarkingSequenced(true, Key == VK_UP ? -1 : 1, mmToggle, false, Shift);
            return false;
        default: return true;
        }
    }
    if (Shift != 0) return true;
    switch (Key) {
    case VK_PRIOR: MoveMarkingSequenced(false, -page, mmNone, false, 0); return false;
    case VK_NEXT: MoveMarkingSequenced(false, page, mmNone, false, 0); return false;
    case VK_HOME: MoveMarkingSequenced(false, -all, mmNone, false, 0); return false;
    case VK_END: MoveMarkingSequenced(false, all, mmNone, false, 0); return false;
    case VK_INSERT:
        // Insert toggles the current row and steps down one, so pressing it repeatedly marks a run
        // of rows.
        if (MultiSelect()) MoveMarkingSequenced(true, 1, mmToggle, false, 0);
        return false;
    default: return true;
    }
}

bool TQxDBGrid::KeyDownNotSequenced(Word& Key, TShiftState Shift) {
    bool pass = true;
    if (CommonKey(this, Key, Shift, pass)) return pass;
    const Integer page = VisibleRowCount();
    // The largest 32-bit value stands for as far as possible; the walk stops at the first or last
    // row. Its negative still fits the type, and so does the absolute value taken later.
    constexpr Integer cFar = 2147483647;
    if (Shift == cShift || Shift == (cShift | cCtrl)) {
        const TQxMarkMode mode = Shift == cShift ? mmExtend : mmToggle;
        // the moves' handlers may free the grid with its form
        const TSurvival self(this);
        switch (Key) {
        case VK_PRIOR: MoveMarkingNotSequenced(-page, mode, Shift); if (self) Invalidate(); return false;
        case VK_NEXT: MoveMarkingNotSequenced(page, mode, Shift); if (self) Invalidate(); return false;
        case VK_HOME: MoveMarkingNotSequenced(-cFar, mode, Shift); if (self) Invalidate(); return false;
        case VK_END: MoveMarkingNotSequenced(cFar, mode, Shift); if (self) Invalidate(); return false;
        case VK_UP: MoveMarkingNotSequenced(-1, mode, Shift); return false;
        case VK_DOWN: MoveMarkingNotSequenced(1, mode, Shift); return false;
        default: return true;
        }
    }
    if (Shift != 0) return true;
    switch (Key) {
    case VK_PRIOR: MoveNotSequenced(-page, mkByCount); return false;
    case VK_NEXT: MoveNotSequenced(page, mkByCount); return false;
    case VK_HOME: MoveNotSequenced(0, mkToFirst); return false;
    case VK_END: MoveNotSequenced(0, mkToLast); return false;
    case VK_INSERT:
        if (MultiSelect()) MoveMarkingNotSequenced(1, mmToggle, 0);
        return false;
    default: return true;
    }
}

// A gesture goes on just when both the last move and this one had Shift alone. Shift+Down after a
// plain move starts one, a second Shift+Down continues it, and with Ctrl added each key starts
// anew.
bool TQxDBGrid::IsNewGesture(TShiftState AShift) const { return AShift != fLastShift || AShift != cShift; }

void TQxDBGrid::SetRowState(const TBytes& ABookmark, bool AState, TQxMarkMode AMode) {
    // Toggling does not look at AState; the wanted state counts for the other modes alone.
    TBookmarkList* rows = SelectedRows();
    if (AMode == mmToggle) THelperTBookMarkList::ToggleBookmark(rows, ABookmark);
    else if (AState) THelperTBookMarkList::SelectBookmark(rows, ABookmark);
    else THelperTBookMarkList::UnselectBookmark(rows, ABookmark);
}

// Moves the cursor by ADelta and, when asked, marks the rows between. The row where the gesture
// began is the anchor: rows beyond it in the direction of the move take its state, rows the cursor
// comes back over take the opposite one. With index 5 marked as anchor, moving to 8 marks 6, 7 and
// 8; going back to 6 unmarks 7 and 8 and leaves 6.
void TQxDBGrid::MoveMarkingSequenced(bool ASelect, Integer ADelta, TQxMarkMode AMode, bool AMarkRange,
                                     TShiftState AShift) {
    // Stands outside the inner block, so the update lock goes and the grid is repainted before the
    // bracket closes and the selection event runs.
    TSelectionBracket bracket(this);
    {
        TUpdateLock lock(this);
        TDataSet* ds = GridDataSet();
        TQxDataDataSet* d = DataDataSet();
        const Integer r = ds ? ds->RecNo() : -1;
        const Integer n = ds ? ds->RecordCount() : 0;
        if (r < 0 || n < 1) return;
        // Cut at the first record: from record 3 a move by -10 becomes 1 - 3 = -2.
        if (r + ADelta < 1) ADelta = 1 - r;
        // Cut at the last record: from 95 of 100 a move by 20 becomes 5. A plain move that already
        // stands on the last record is not cut, so it runs past the end and sets Eof, which
        // MoveDown needs to append a new row.
        if ((ASelect || r != n) && r + ADelta > n) ADelta = n - r;
        if (fAnchorRecNo == 0) fAnchorRecNo = 1;
        TBookmarkList* rows = SelectedRows();
        const bool active = MultiSelect() && DataLink()->Active();
        const TBytes start = ds->Bookmark();
        const bool startMarked = rows->Contains(start);
        // the moves' and the marks' handlers may free the dataset, or the grid with its form
        const TSurvival self(this), data(ds);
        try {
            if (IsNewGesture(AShift)) {
                // The anchor is kept twice: the record number serves the stepwise walk, the
                // bookmark finds the item's index in the collection.
                fAnchorRecNo = ds->RecNo();
                fAnchorBookmark = ds->Bookmark();
                if (active && ASelect) THelperTBookMarkList::ToggleBookmark(rows, fAnchorBookmark);
                if (!self || !data) return;
                // The state the start row has after its toggle becomes the state of the range, so
                // a gesture that begins on a marked row removes marks.
                fLastSelection = rows->Contains(ds->Bookmark());
            }
            if (ADelta != 0) {
                const bool range = MultiSelect() && ASelect && AMarkRange;
                // The quick way: jump first and set the marks by collection index afterwards. It
                // needs an unfiltered data dataset, or a move without a range; a filtered range is
                // walked row by row below.
                if ((d && !d->OnFilterRecord()) || !range) {
                    IQxCustomDataCollection* col = d ? d->Collection() : nullptr;
                    const Integer s = d && d->CurrentItem() ? col->IndexOf(d->CurrentItem()) : 0;
                    // A jump longer than the link's row buffer goes by record number, a shorter
                    // one by MoveBy.
                    if (DataLink()->BufferCount() < std::abs(ADelta)) {
                        if (ds->RecordCount() < ds->RecNo() + ADelta)
                            ds->Last();
                        else
                            ds->SetRecNo(ds->RecNo() + ADelta);
                    } else {
                        ds->MoveBy(ADelta);
                    }
                    if (!self || !data) return;
                    if (range && d) {
                        // The anchor's item may have gone since the gesture began, so it is looked
                        // up by address; without it a is -1.
                        TQxDataItem* anchor = TQxDataItem::BookmarkReference(fAnchorBookmark);
                        const Integer a = anchor ? col->IndexOf(anchor) : -1;
                        const Integer e = d->CurrentItem() ? col->IndexOf(d->CurrentItem()) : s;
                        // Runs over the rows from the start index to the end index, whichever is
                        // lower. The anchor keeps its mark, and the end row is left alone when the
                        // cursor is still on the way back to the anchor.
                        for (Integer i = std::min(s, e); i <= std::max(s, e); ++i) {
                            if (i == a) continue;
                            const bool b = (ADelta > 0 && a < i) || (ADelta < 0 && i < a);
                            if (b || i != e) {
                                SetRowState(col->GetItem(i)->AsDataBookmark(),
                                            b ? fLastSelection : !fLastSelection, AMode);
                                if (!self || !data) return;
                            }
                        }
                    }
                } else {
                    const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
                    // The rows passed over are stops on the way, not moves of the user, so the
                    // scroll event is silent for them. It is put back on the normal and the
                    // raising exit if the dataset still lives.
                    ds->AfterScroll = TDataSetNotifyEvent();
                    TControlsOff off(ds);
                    // The side of the anchor a row lies on is judged by the direction of the whole move, so
                    // that the row the move ends on is marked too.
                    const Integer direction = ADelta;
                    try {
                        for (;;) {
                            const Integer at = ds->RecNo();
                            if (at != fAnchorRecNo) {
                                // With the anchor at 10 and a move by 2, row 10 is skipped and 11
                                // and 12 take the anchor's state. Coming back from 12 to 11, row
                                // 12 gets the opposite state, and 11, reached with no steps left,
                                // stays marked.
                                const bool b = (direction > 0 && fAnchorRecNo < at) ||
                                               (direction < 0 && at < fAnchorRecNo);
                                if (b || ADelta != 0)
                                    SetRowState(ds->Bookmark(), b ? fLastSelection : !fLastSelection, AMode);
                                if (!self || !data) break;
                            }
                            if (ADelta == 0) break;
                            if (ADelta < 0) {
                                ds->Prior();
                                ++ADelta;
                            } else {
                                ds->Next();
                                --ADelta;
                            }
                            if (!self || !data) break;
                        }
                    } catch (...) {
                        if (data) ds->AfterScroll = afterScroll;
                        throw;
                    }
                    if (data) ds->AfterScroll = afterScroll;
                    if (!self || !data) return;
                }
            }
        } catch (...) {
            if (self && data) RestoreRefusedStart(ds, rows, start, startMarked);
            throw;
        }
        // Remembered for IsNewGesture: the next move with Shift alone continues from the same
        // anchor.
        fLastShift = AShift;
        RefreshInfoGridPanel();
    }
}

void TQxDBGrid::MoveNotSequenced(Integer ACount, TQxMoveKind AKind) {
    TUpdateLock lock(this);
    TDataSet* ds = GridDataSet();
    // the moves' handlers may free the dataset, or the grid with its form
    const TSurvival self(this), data(ds);
    // A count of 0 moves nothing, except for first and last, which are called with 0 and told
    // apart by their kind.
    if (ds && (ACount != 0 || AKind != mkByCount)) {
        TQxDataDataSet* d = DataDataSet();
        // With a filter handler on a data dataset the cursor goes row by row, and the count is one
        // of rows that Next or Prior stops on. The walk ends early at either end of the data.
        if (d && d->OnFilterRecord()) {
            switch (AKind) {
            case mkToFirst: while (data && !ds->Bof()) ds->Prior(); break;
            case mkToLast: while (data && !ds->Eof()) ds->Next(); break;
            case mkByCount:
                for (Integer i = 0; data && i < std::abs(ACount); ++i) {
                    if (ACount > 0) {
                        ds->Next();
                        if (!data || ds->Eof()) break;
                    } else {
                        ds->Prior();
                        if (!data || ds->Bof()) break;
                    }
                }
                break;
            }
        } else if (AKind == mkToFirst) {
            ds->First();
        } else if (AKind == mkToLast) {
            ds->Last();
        } else {
            ds->MoveBy(ACount);
        }
    }
    if (!self) return;
    // A move without marking ends the gesture, so the next Shift move takes its own start row as
    // the new anchor.
    fLastShift = 0;
    RefreshInfoGridPanel();
}

// The counterpart of MoveMarkingSequenced for datasets without usable record numbers. Instead of
// an anchor position it keeps the gesture's first bookmark and the direction taken from there, and
// compares that with the direction of each later move.
void TQxDBGrid::MoveMarkingNotSequenced(Integer ACount, TQxMarkMode AMode, TShiftState AShift) {
    TSelectionBracket bracket(this);
    TUpdateLock lock(this);
    TDataSet* ds = GridDataSet();
    if (!ds) return;
    TBookmarkList* rows = SelectedRows();
    const TBytes start = ds->Bookmark();
    const bool startMarked = rows->Contains(start);
    // the moves' and the marks' handlers may free the dataset, or the grid with its form
    const TSurvival self(this), data(ds);
    try {
        if (IsNewGesture(AShift)) {
            if (MultiSelect() && DataLink()->Active())
                THelperTBookMarkList::ToggleBookmark(rows, ds->Bookmark());
            if (!self || !data) return;
            fLastSelection = rows->Contains(ds->Bookmark());
            fLastSelectionDirection = ACount;
            fLastSelectionBookmark = ds->Bookmark();
        }
        // Back on the row the gesture began with, the range is empty again and may now grow the
        // other way, so the direction is taken afresh.
        if (ds->Bookmark() == fLastSelectionBookmark) fLastSelectionDirection = ACount;
        if (ACount != 0) {
            std::unique_ptr<TControlsOff> off;
            // A count of 1 means that just the lock taken above is held, so this is the outermost
            // update and the controls are disabled for the walk.
            if (UpdateLock() == 1) off = std::make_unique<TControlsOff>(ds);
            Integer count = ACount;
            // Handles the row it stands on, then steps, and ends after the last row has been
            // handled with a count of 0. Shift+Down from row 10 marks 10 and 11; Shift+Up then
            // finds 11 against the first direction, unmarks it and keeps 10.
            for (;;) {
                const TBytes b = ds->Bookmark();
                if (AMode == mmToggle) {
                    if (std::abs(count) > 1) THelperTBookMarkList::ToggleBookmark(rows, b);
                } else {
                    const bool against = (count > 0 && fLastSelectionDirection < 0) ||
                                         (count < 0 && fLastSelectionDirection > 0);
                    if (!fLastSelection || against)
                        THelperTBookMarkList::UnselectBookmark(rows, b);
                    else
                        THelperTBookMarkList::SelectBookmark(rows, b);
                }
                if (!self || !data) return;
                if (count == 0) break;
                if (count < 0) ds->Prior();
                else ds->Next();
                if (!self || !data) return;
                // Bof or Eof is set when a step finds no further row. The cursor then still stands
                // on the row handled just before, so the loop ends without handling it twice.
                if (count < 0 ? ds->Bof() : ds->Eof()) break;
                count += count < 0 ? 1 : -1;
            }
        }
    } catch (...) {
        if (self && data) RestoreRefusedStart(ds, rows, start, startMarked);
        throw;
    }
    fLastShift = AShift;
    RefreshInfoGridPanel();
}

void TQxDBGrid::MoveUp(TShiftState Shift) {
    TDataSet* ds = GridDataSet();
    if (!ds) return;
    // A new row at the end that nothing was typed into is given up on Up. Cancelling takes the
    // cursor off it, so no further move is made.
    if (ds->State() == dsInsert && !ds->Modified() && DataLink()->Eof() && !DataLink()->IsModified()) {
        ds->Cancel();
        return;
    }
    if (IsDataSetSequenced()) MoveMarkingSequenced(false, -1, mmNone, false, Shift);
    else MoveNotSequenced(-1, mkByCount);
}

void TQxDBGrid::MoveDown(TShiftState Shift) {
    TDataSet* ds = GridDataSet();
    if (!ds) return;
    // the cancel's or the move's handlers may free the dataset, or the grid with its form
    const TSurvival self(this), data(ds);
    // In an untouched new row, Down at the end does nothing, so empty rows do not pile up;
    // elsewhere the row is cancelled.
    if (ds->State() == dsInsert && !ds->Modified() && !DataLink()->IsModified()) {
        if (DataLink()->Eof()) return;
        ds->Cancel();
    } else if (IsDataSetSequenced()) {
        MoveMarkingSequenced(false, 1, mmNone, false, Shift);
    } else {
        MoveNotSequenced(1, mkByCount);
    }
    if (!self || !data) return;
    // Going down past the last row opens a new one, if dataset and grid allow editing. It relies
    // on the move having set Eof, which MoveMarkingSequenced makes possible by not cutting a plain
    // move from the last record.
    if (DataLink()->Eof() && ds->CanModify() && !ReadOnly() && Options().Contains(dgEditing)) ds->Append();
}

// ---- mouse --------------------------------------------------------------------------------------------------------
void TQxDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    fMouseCoordinates = TPoint(X, Y);
    const TGridCoord cell = MouseCoord(X, Y);
    // the moves' handlers may free the grid with its form
    const TSurvival self(this);
    if (IsDataDataSetDriven() && cell.Y >= 0) {
        // The distance in rows from the current one: a click on grid row 10 with the current row
        // at 7 moves by 3.
        const Integer delta = cell.Y - Row();
        const bool sequenced = IsDataSetSequenced();
        if (Shift == (cShift | Bit(ssLeft))) {
            // Shift is passed on without the mouse button's bit, so IsNewGesture sees the same
            // state as for a key and a click can extend a range begun with the arrows.
            if (sequenced) MoveMarkingSequenced(true, delta, mmExtend, true, cShift);
            else MoveMarkingNotSequenced(delta, mmExtend, cShift);
            if (self) Invalidate();
        } else if (!(TitleButtons() && cell.Y < TitleOffset() && cell.X >= TQVclCustomDBGrid::IndicatorOffset())) {
            // a title row without title buttons moves too: up by as many rows as it lies above the current one
            if (sequenced) MoveMarkingSequenced(false, delta, mmNone, false, Shift);
            else MoveNotSequenced(delta, mkByCount);
        }
        if (!self) return;
    }
    TQCLDBGrid::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    if (MultiSelect() && DataLink()->Active() && (Shift & cCtrl)) RefreshInfoGridPanel();
    // Tells which title was pressed; -1 stands for a press outside the title rows or on no column.
    fPressedColIndex = PressedCol() && cell.Y >= 0 && cell.Y < TitleOffset() ? PressedCol()->Index() : -1;
}

void TQxDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the release's handlers may free the grid
    const TSurvival self(this);
    TQCLDBGrid::MouseUp(Button, Shift, X, Y);
    if (!self) return;
    const TGridCoord cell = MouseCoord(X, Y);
    const Integer data = cell.X - TQVclCustomDBGrid::IndicatorOffset();
    // The column under the release point, title or data; null over the indicator, beside the
    // columns or above the grid.
    fCurrentGridCol = cell.Y >= 0 && data >= 0 && data < Columns()->Count() ? Columns()->Items(data) : nullptr;
    // A right click on a title opens the title menu at the cursor.
    const TShiftState shifts = Shift & (cShift | cCtrl | Bit(ssAlt));
    if (Button == mbRight && shifts == 0 && cell.Y >= 0 && cell.Y < TitleOffset() &&
        TQVclCustomDBGrid::Options().Contains(dgTitles) && TitleButtons()) {
        TPoint at;
        // The cursor's own position is preferred; if the system does not give it, the message's
        // coordinates are converted to the screen.
        if (!GetCursorPos(at)) at = ClientToScreen(TPoint(X, Y));
        TitleMenu()->Show(at.X, at.Y, cell.X < TQVclCustomDBGrid::IndicatorOffset());
    }
}

bool TQxDBGrid::SortFieldMatches(const String& ASortingField, const String& AOrderID) {
    // The plain name comparison comes first, and the lookup in the business object's keys runs
    // just when the names differ.
    return CompareText(ASortingField, AOrderID) == 0 || IsOrderOfBusinessField(ASortingField, AOrderID) ||
           CQRLSorterLegacy::CompareField(ASortingField, AOrderID);
}

bool TQxDBGrid::IsOrderOfBusinessField(const String& ASortingField, const String& AOrderID) {
    TDataSet* ds = GridDataSet();
    if (!ds || !ds->Is<TQxCustomObjectDataSet>()) return false;
    auto* objects = static_cast<TQxCustomObjectDataSet*>(ds);
    IPtr<IQxObjectSpace> space = objects->ObjectSpace();
    if (!space) return false;
    // a class whose template answers no keys has no business field of that name
    IPtr<IQxBusinessKeys> keys = Supports<IQxBusinessKeys>(space->GetDummyObject(objects->GetBusinessObjectCLSID()));
    // A missing link in this chain, whether no keys, no structure, no description under that name
    // or another expression, simply means no match.
    IPtr<IQxKeysStructure> all = keys ? keys->GetKeysStructure(nullptr) : nullptr;
    PQxBusinessKeyDescRecord desc = nullptr;
    return all && all->FindDesc(ASortingField, desc) && desc && CompareText(desc->fExpression, AOrderID) == 0;
}

void TQxDBGrid::SetLeftCol(Integer Value) {
    // When this is the outermost lock, its end repaints the grid at once, so the scrolled columns
    // show without waiting for the next paint message.
    TUpdateLock lock(this);
    TQCLDBGrid::SetLeftCol(Value);
}

// ---- profiler -------------------------------------------------------------------------------------------------------
IPtr<IQxProfiler> TQxDBGrid::GetProfiler() {
    // Looked up until one is found and then kept; without a profiler the result is null and each
    // call tries again.
    if (!fProfiler)
        if (IPtr<IQxProfilerACe> ace = AppContextSupports<IQxProfilerACe>(GetAppContext()))
            fProfiler = ace->GetCPNTProfiler();
    return fProfiler;
}

void TQxDBGrid::ProfilerEnter(const String& AName) {
    if (IPtr<IQxProfiler> p = GetProfiler()) p->EnterProc(ClassName(), AName, nullptr);
}

void TQxDBGrid::ProfilerExit(const String& AName) {
    // Uses the profiler already found and does not look for one, so a leave is not reported to a
    // profiler that first appears after the enter.
    if (fProfiler) fProfiler->ExitProc(ClassName(), AName, nullptr);
}

void TQxDBGrid::SelectedToParam(TQxParameters* AParam) {
    if (!AParam) RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);
    TDataSet* ds = GridDataSet();
    // a mark dropped may free the grid, its form and the dataset: nothing is added then
    const TSurvival self(this), data(ds);
    const std::vector<TBytes> selected = ReachableSelectedRows();
    // A grid that has no dataset passes this test as long as it lives; the test catches a dataset
    // that was there and has gone.
    if (!self || (ds && !data)) return;
    Integer n = 0;
    // The parameters are numbered from 0 in the order of the mark list: three marks add ID0, ID1
    // and ID2 to what the parameter object already holds.
    for (const TBytes& b : selected) AParam->NewFromDataType(dtString, u"ID" + IntToStr(n++))->SetAsString(GetID(b));
}

std::vector<TQxDataItem*> TQxDBGrid::GetSelectedOrCurrentRows(bool AActiveDetail) {
    std::vector<TQxDataItem*> result;
    TQxDataDataSet* d = DataDataSet();
    if (!d) return result;
    // With AActiveDetail the marks are not looked at and the current row alone is the answer, as
    // it is when nothing is marked.
    if (AActiveDetail || !CheckSelectedRows()) {
        if (d->CurrentItem()) result.push_back(d->CurrentItem());
    } else {
        FillSortedListFromSelectedRows(result);
    }
    return result;
}

// ---- unit -----------------------------------------------------------------------------------------------------------
// only the table gives the options their names
QX_TYPEINFO_ENUM(TQxDBGridOption, qgoAllowDelete)

const TPublishedInfo* TQxDBGrid::QxPublishedInfo() {
    // As in VCL streaming, a value equal to its Default is not written to the form, so a default
    // here has to match the member's initial value, or a stored form would load with a different
    // setting.
    return QxPublish<TQxDBGrid>([](TPublisher<TQxDBGrid>& p) {
        p.Property(u"ImageFieldName", &TQxDBGrid::ImageFieldName, &TQxDBGrid::SetImageFieldName);
        p.Property(u"ShowCellHint", &TQxDBGrid::ShowCellHint, &TQxDBGrid::SetShowCellHint).Default(false);
        p.Property(u"ShowMemorySortingMenu", &TQxDBGrid::ShowMemorySortingMenu, &TQxDBGrid::SetShowMemorySortingMenu)
            .Default(true);
        p.Property(u"MultiSelectButtonCaption", &TQxDBGrid::MultiSelectButtonCaption,
                   &TQxDBGrid::SetMultiSelectButtonCaption);
        p.Property(u"MultiSelectButtonHint", &TQxDBGrid::MultiSelectButtonHint, &TQxDBGrid::SetMultiSelectButtonHint);
        p.Property(u"NoAutoColumnRestore", &TQxDBGrid::NoAutoColumnRestore, &TQxDBGrid::SetNoAutoColumnRestore)
            .Default(false);
        p.Property(u"SuppressTitleColumnsSeparators", &TQxDBGrid::SuppressTitleColumnsSeparators,
                   &TQxDBGrid::SetSuppressTitleColumnsSeparators)
            .Default(false);
        p.Property(u"TitleButtons", &TQxDBGrid::TitleButtons, &TQxDBGrid::SetTitleButtons).Default(false);
        p.Property(u"ReadOnly", &TQxDBGrid::ReadOnly, &TQxDBGrid::SetReadOnly).Default(false);
        p.Property(u"DataSource", &TQxDBGrid::DataSource, &TQxDBGrid::SetDataSource);
        using T = TQxDBGrid;
        p.Property(u"InfoGridPanel", &T::InfoGridPanel, &T::SetInfoGridPanel);
        p.Property(u"Images", &T::Images, &T::SetImages);
        p.Property(u"AfterSelectionChanged", &T::AfterSelectionChanged, &T::AfterSelectionChanged);
        p.Property(u"OnAcceptKey", &T::OnAcceptKey, &T::OnAcceptKey);
        p.Property(u"QxOptions", &T::QxOptions, &T::SetQxOptions).Default(TQxDBGridOptions{qgoAllowDelete});
        p.Property(u"OnChangeColumnsDefinition", &T::OnChangeColumnsDefinition, &T::OnChangeColumnsDefinition);
        p.Property(u"OnShowCellHint", &T::OnShowCellHint, &T::OnShowCellHint);
        p.Property(u"OnGetAdditionalFieldsForFindDialog", &T::OnGetAdditionalFieldsForFindDialog,
                   &T::OnGetAdditionalFieldsForFindDialog);
        // the columns go through the grid's own "Columns" stream property, written only when customised
        p.Property(u"Columns", &T::Columns, &T::SetColumns).Stored(false);
        p.Property(u"AfterRebuildTitleMenu", &T::AfterRebuildTitleMenu, &T::AfterRebuildTitleMenu);
    });
}

// Form streaming finds classes by name, so this has to run before a form with such a grid is
// loaded.
void InitializeQxDBGrid() {
    RegisterGridScrollingStyleHook(&TQxDBGrid::StaticClassInfo());
    RegisterClass<TQxDBGrid>();
    RegisterClass<TQxDBGridColumns>();
    RegisterClass<TQxColExtender>();
    RegisterClass<TQxColumn>();
    CFxUtilityImages::InitImages();
}

// Undoes InitializeQxDBGrid in reverse order: the images, the classes and then the scrolling style
// hook.
void FinalizeQxDBGrid() {
    CFxUtilityImages::DoneImages();
    for (TClass c : {&TQxDBGrid::StaticClassInfo(), &TQxDBGridColumns::StaticClassInfo(),
                     &TQxColExtender::StaticClassInfo(), &TQxColumn::StaticClassInfo()})
        UnRegisterClass(c);
    UnRegisterGridScrollingStyleHook(&TQxDBGrid::StaticClassInfo());
}

bool QxSplitCompositeFieldName(const String& AFieldName, String& AValue, String& AUnit) {
    if (AFieldName.empty() || AFieldName[0] != u'$') return false;
    // Cuts off the leading sign and splits at the next one: $Amount$Currency gives Amount and
    // Currency. For a name without the leading sign both results keep what the caller had in them.
    String rest = StrRest(AFieldName, 2);
    AValue = StrGetToken(rest, u"$");
    AUnit = rest;
    return true;
}
