/*
 * Shows one grouping of a profile: a thread tree, a list of methods that can be filtered, optional
 * panes of callers and children, and a detail form that depends on the method's area.
 * SetMethodsList brings in the data, ApplyFilter decides which entries become rows, and
 * UpdateDetails makes the other panes follow the current row. Cell texts, colours, selection and
 * export all find their entry through EntryAt, so the row count and the filtered positions have to
 * change together. Everything visible sits on one panel that is docked into another window. The
 * lists come from outside, and DisposeData must be called before their source is disposed.
 */
#include "profilerviews/uProfilingHandlerFrame.h"

#include "controls/iQCLFileDialogs.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLSplitter.h"
#include "controls/uQCLToolBar.h"
#include "controls/uQCLTreeView.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/NumText.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/TreeView.h"
#include "profiler/iProfilerACe.h"
#include "profiler/rProfilerArea.h"
#include "profilerviews/uProfilerListView.h"
#include "system/iQRLRegEx.h"
#include "system/uFileUtils.h"
#include "system/uQRLMemoryStream.h"

namespace {

// The hourglass while a long operation runs, the previous cursor afterwards (also on errors).
class THourGlass {
public:
    // Guards can be nested: each one restores the cursor that it found.
    THourGlass() : fSaved(Screen()->Cursor()) { Screen()->SetCursor(crHourGlass); }
    ~THourGlass() { Screen()->SetCursor(fSaved); }

private:
    Integer fSaved;
};

// A row's place in this table is the column number that CellText switches on, so the two must
// change together. The tag is the sort field that SortByColumn passes on and ShowSortGlyph looks
// for.
const struct {
    const char16_t* Caption;
    Integer Width;
    TAlignment Alignment;
    TQxSortField Tag;
} cColumns[] = {{u"method", 300, taLeftJustify, sfMethod},
                {u"w/children", 80, taRightJustify, sfWithChildren},
                {u"wo/children", 80, taRightJustify, sfWithoutChildren},
                {u"calls", 60, taRightJustify, sfNumberOfCalls},
                {u"min", 80, taRightJustify, sfMinCall},
                {u"max", 80, taRightJustify, sfMaxCall},
                {u"avg", 80, taRightJustify, sfAvgCall},
                {u"ThreadId", 80, taRightJustify, sfThread}};

TQCLPanel* NewPanel(TComponent* AOwner, const String& AName, TWinControl* AParent, TAlign AAlign) {
    auto* p = new TQCLPanel(AOwner);
    p->SetName(AName);
    p->SetParent(AParent);
    p->SetAlign(AAlign);
    p->SetBevelOuter(bvNone);
    // Comes after the name, which a VCL panel would otherwise show as its caption.
    p->SetCaption(String());
    return p;
}

TQCLLabel* NewCaption(TComponent* AOwner, const String& AName, TWinControl* AParent, const String& ACaption) {
    auto* l = new TQCLLabel(AOwner);
    l->SetName(AName);
    l->SetParent(AParent);
    l->SetAlign(alTop);
    l->SetCaption(ACaption);
    return l;
}

TQCLSplitter* NewSplitter(TComponent* AOwner, const String& AName, TWinControl* AParent, TAlign AAlign) {
    // aligned and sized before it has a parent, which would stretch it by its first alignment
    auto* s = new TQCLSplitter(AOwner);
    s->SetName(AName);
    s->SetAlign(AAlign);
    // The thickness lies across the direction of dragging: width for a splitter between left and
    // right panes, height for one between upper and lower panes.
    if (AAlign == alLeft || AAlign == alRight)
        s->SetWidth(4);
    else
        s->SetHeight(4);
    s->SetParent(AParent);
    return s;
}

} // namespace

TQxProfilingHandlerFrame::TQxProfilingHandlerFrame(TComponent* AOwner) : TForm(AOwner) {
    SetBounds(0, 0, 900, 600);
    SetCaption(u"Profiling");
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetHeight(-11);

    // The parent of all other controls, so that SetDockTo can move the whole view by moving this
    // one panel.
    pnFrame = NewPanel(this, u"pnFrame", this, alClient);

    alActions = new TActionList(this);
    actShowCallers = new TAction(this);
    actShowCallers->SetName(u"actShowCallers");
    actShowCallers->SetCaption(u"Show callers");
    actShowCallers->SetHint(u"Show callers");
    actShowCallers->SetActionList(alActions);
    actShowCallers->OnExecute = TNotifyEvent(this, &TQxProfilingHandlerFrame::ShowCallersExecute);
    actShowChildrenCalls = new TAction(this);
    actShowChildrenCalls->SetName(u"actShowChildrenCalls");
    actShowChildrenCalls->SetCaption(u"Show children calls");
    actShowChildrenCalls->SetHint(u"Show children calls");
    actShowChildrenCalls->SetActionList(alActions);
    actShowChildrenCalls->OnExecute = TNotifyEvent(this, &TQxProfilingHandlerFrame::ShowChildrenCallsExecute);

    tbTools = new TQCLToolBar(this);
    tbTools->SetName(u"tbTools");
    tbTools->SetParent(pnFrame);
    tbTools->SetAlign(alTop);
    tbTools->SetShowCaptions(true);
    tbTools->SetList(true);
    tbTools->SetButtonHeight(26);
    tbTools->SetHeight(28);
    auto button = [&](const String& AName, TAction* AAction) {
        auto* b = new TToolButton(this);
        b->SetName(AName);
        // The count is read before the button joins the bar, so the positions are 0, 200, 400 and
        // so on, in the order of creation.
        b->SetLeft(tbTools->ButtonCount() * 200); // the bar orders its buttons by their positions
        b->SetParent(tbTools);
        b->SetStyle(tbsCheck);
        if (AAction) b->SetAction(AAction);
        return b;
    };
    tbShowCallers = button(u"tbShowCallers", actShowCallers);
    tbShowChildrenCalls = button(u"tbShowChildrenCalls", actShowChildrenCalls);
    for (const char16_t* hidden : {u"tbHidden1", u"tbHidden2", u"tbHidden3"}) button(hidden, nullptr)->SetVisible(false);

    pnThreads = NewPanel(this, u"pnThreads", pnFrame, alLeft);
    pnThreads->SetWidth(185);
    lblThreads = NewCaption(this, u"lblThreads", pnThreads, u"Threads:");
    tvThreads = new TQCLTreeView(this);
    tvThreads->SetName(u"tvThreads");
    tvThreads->SetParent(pnThreads);
    tvThreads->SetAlign(alClient);
    tvThreads->SetShowRoot(false);
    tvThreads->SetShowLines(false);
    tvThreads->OnChange = TNotifyEvent(this, &TQxProfilingHandlerFrame::ThreadChange);
    splThreads = NewSplitter(this, u"splThreads", pnFrame, alLeft);
    // Controls aligned to the same side are ordered by position, so the splitter is put just past
    // the panel: with the panel at 0 and 185 wide, at 186.
    splThreads->SetLeft(pnThreads->Left() + pnThreads->Width() + 1);

    pnLists = NewPanel(this, u"pnLists", pnFrame, alClient);
    pnCallers = NewPanel(this, u"pnCallers", pnLists, alTop);
    pnCallers->SetHeight(120);
    lblCallers = NewCaption(this, u"lblCallers", pnCallers, u"Show &callers:");
    lvCallers = NewList(u"lvCallers", pnCallers);
    splCallers = NewSplitter(this, u"splCallers", pnLists, alTop);
    // One pixel below the callers pane, which makes it the second of the two controls aligned to
    // the top.
    splCallers->SetTop(pnCallers->Top() + pnCallers->Height() + 1);

    // the detail pane at the bottom of the rest, the children at the bottom of what remains above it
    pnRest = NewPanel(this, u"pnRest", pnLists, alClient);
    pnMethodDetail = NewPanel(this, u"pnMethodDetail", pnRest, alBottom);
    pnMethodDetail->SetHeight(125);
    // Keeps the splitter from squeezing the detail pane below its starting height.
    pnMethodDetail->Constraints()->SetMinHeight(125);
    pnMethodDetailCaption = NewPanel(this, u"pnMethodDetailCaption", pnMethodDetail, alTop);
    pnMethodDetailCaption->SetHeight(18);
    lblMethodDetail = NewCaption(this, u"lblMethodDetail", pnMethodDetailCaption, u"Method &detail:");
    splDetail = NewSplitter(this, u"splDetail", pnRest, alBottom);
    // For panes aligned to the bottom the order runs upwards, so a position above the pane puts
    // the splitter on its upper edge.
    splDetail->SetTop(pnMethodDetail->Top() - 1);
    pnUpper = NewPanel(this, u"pnUpper", pnRest, alClient);
    pnChildren = NewPanel(this, u"pnChildren", pnUpper, alBottom);
    pnChildren->SetHeight(120);
    lblChildren = NewCaption(this, u"lblChildren", pnChildren, u"C&hildren calls:");
    lvChildrenCalls = NewList(u"lvChildrenCalls", pnChildren);
    splChildren = NewSplitter(this, u"splChildren", pnUpper, alBottom);
    splChildren->SetTop(pnChildren->Top() - 1);

    pnMethods = NewPanel(this, u"pnMethods", pnUpper, alClient);
    pnMethodsCaption = NewPanel(this, u"pnMethodsCaption", pnMethods, alTop);
    pnMethodsCaption->SetHeight(24);
    lblMethods = new TQCLLabel(this);
    lblMethods->SetName(u"lblMethods");
    lblMethods->SetParent(pnMethodsCaption);
    lblMethods->SetAlign(alLeft);
    lblMethods->SetCaption(u"&Methods:");
    edMethodStatisticsFilter = new TQCLComboBox(this);
    edMethodStatisticsFilter->SetName(u"edMethodStatisticsFilter");
    edMethodStatisticsFilter->SetParent(pnMethodsCaption);
    edMethodStatisticsFilter->SetAlign(alRight);
    edMethodStatisticsFilter->SetWidth(218);
    // These are regular expressions matched against the displayed method name without regard to
    // case. "[.]Load$" finds Order.Load but not Order.LoadAll. The empty first entry means no
    // filter.
    for (const char16_t* f : {u"", u"[.]Load$", u"[.]LoadEntityValues$", u"[.]Load$|[.]LoadEntityValues$", u"[.]Save$",
                              u"[.]Validate$", u"TCP.*(Send|Recv)", u"^PA|^SRV.PA"})
        edMethodStatisticsFilter->Items()->Add(f);
    // Chosen before OnChange is connected, because the handler would run ApplyFilter while the
    // method list does not exist yet.
    edMethodStatisticsFilter->SetItemIndex(0);
    edMethodStatisticsFilter->OnChange = TNotifyEvent(this, &TQxProfilingHandlerFrame::FilterChange);
    lblFilter = new TQCLLabel(this);
    lblFilter->SetName(u"lblFilter");
    lblFilter->SetParent(pnMethodsCaption);
    lblFilter->SetAlign(alRight);
    lblFilter->SetCaption(u"&Filter:");
    lblFilter->SetFocusControl(edMethodStatisticsFilter);
    lvMethodStatistics = NewList(u"lvMethodStatistics", pnMethods);
    // Lets the letter marked in a label's caption move the focus to the list it describes. The
    // label of the detail pane gets its control later, from the area form on show.
    lblMethods->SetFocusControl(lvMethodStatistics);
    lblCallers->SetFocusControl(lvCallers);
    lblChildren->SetFocusControl(lvChildrenCalls);
    lvMethodStatistics->OnFocusChanged = TVTFocusChangeEvent(this, &TQxProfilingHandlerFrame::MethodFocusChanged);

    // One menu serves all three lists. Its handlers find out which list was meant through
    // ListOfMenu.
    pmList = new TPopupMenu(this);
    pmList->SetName(u"pmList");
    miCopy = new TMenuItem(this);
    miCopy->SetName(u"miCopy");
    miCopy->SetCaption(u"Copy to clipboard");
    miCopy->SetShortCut(ShortCut(u'C', TShiftState{ssCtrl}));
    miCopy->OnClick = TNotifyEvent(this, &TQxProfilingHandlerFrame::CopyClick);
    pmList->Items()->Add(miCopy);
    miSave = new TMenuItem(this);
    miSave->SetName(u"miSave");
    miSave->SetCaption(u"Save to file");
    miSave->OnClick = TNotifyEvent(this, &TQxProfilingHandlerFrame::SaveClick);
    pmList->Items()->Add(miSave);
    for (TQxProfilerListView* v : {lvCallers, lvMethodStatistics, lvChildrenCalls}) v->PopupMenu = pmList;

    dlgSave = new TQCLSaveDialog(this);
    dlgSave->Filter = u"Text as comma-separated values(csv)|*.csv";
    dlgSave->DefaultExt = u"csv";
    dlgSave->Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing};
}

TQxProfilingHandlerFrame::~TQxProfilingHandlerFrame() {
    // Set first, so that changes of the thread tree during the teardown are ignored by
    // ThreadChange.
    fDestroying = true;
    Dispose();
}

// Makes a list that stores no entries of its own: it asks the frame for texts and colours row by
// row. The callbacks capture the frame and the list, and the frame owns the list, so neither is
// used after it has gone.
TQxProfilerListView* TQxProfilingHandlerFrame::NewList(const String& AName, TWinControl* AParent) {
    auto* v = new TQxProfilerListView(this);
    v->SetName(AName);
    v->SetParent(AParent);
    v->SetAlign(alClient);
    v->OnCellText = [this, v](Integer ARow, Integer AColumn) { return CellText(v, ARow, AColumn); };
    v->OnRowColors = [this, v](Integer ARow, TColor& AFont, TColor& ABackground) {
        return RowColors(v, ARow, AFont, ABackground);
    };
    v->OnRowDblClick = [this](TQxProfilerListView* AView) { JumpToMethod(AView); };
    v->OnCopy = [this](TQxProfilerListView* AView) { CopyToClipboard(AView); };
    v->OnHeaderClick = TVTHeaderClickEvent(this, &TQxProfilingHandlerFrame::ListHeaderClick);
    return v;
}

// Moving to another method refreshes the callers, the children and the detail.
void TQxProfilingHandlerFrame::MethodFocusChanged(TBaseVirtualTree*, PVirtualNode, Integer) { UpdateDetails(); }

void TQxProfilingHandlerFrame::ListHeaderClick(TVTHeader* AHeader, Integer AColumn) {
    // The cast holds because NewList alone connects this handler, and it does so only for its own
    // list type.
    SortByColumn(static_cast<TQxProfilerListView*>(AHeader->Tree()), AColumn);
}

// Neither pane action has been checked at this point, so the callers and the children start
// hidden. The columns have to exist before a list can be shown or a sort arrow placed.
void TQxProfilingHandlerFrame::Initialize() {
    ApplyPaneActions();
    for (TQxProfilerListView* v : {lvCallers, lvMethodStatistics, lvChildrenCalls}) SetupColumns(v);
    FillThreads();
}

void TQxProfilingHandlerFrame::SetupColumns(TQxProfilerListView* AView) {
    // Cleared first, so that a repeated set-up does not double the columns.
    AView->Header()->ClearColumns();
    for (const auto& c : cColumns) AView->AddColumn(c.Caption, c.Width, c.Alignment, Integer(c.Tag));
}

TWinControl* TQxProfilingHandlerFrame::DockTo() const { return pnFrame->ParentWin(); }

// The content panel moves to its new parent first. Dropping this form's own window afterwards
// therefore does not take the content with it.
void TQxProfilingHandlerFrame::SetDockTo(TWinControl* AValue) {
    pnFrame->SetParent(AValue);
    DestroyHandle();
}

// With the pane invisible UpdateDetails takes the HideDetail path, so no area form is created for
// this view.
void TQxProfilingHandlerFrame::HideMethodDetail() {
    fHiddenMethodDetail = true;
    pnMethodDetail->SetVisible(false);
    splDetail->SetVisible(false);
    UpdateDetails();
}

void TQxProfilingHandlerFrame::ActivateView() {
    if (lvMethodStatistics->CanFocus()) lvMethodStatistics->SetFocus();
}

// ---- showing a list

IPtr<IQxMethodsList> TQxProfilingHandlerFrame::ListOf(TQxProfilerListView* AView) const {
    // Ties each view to the list behind it. A null answer means that nothing is loaded, that the
    // pane is hidden, or that the view is not one of the three.
    if (AView == lvMethodStatistics) return fMethodsList;
    if (AView == lvCallers) return fCallers;
    if (AView == lvChildrenCalls) return fChildrenCalls;
    return nullptr;
}

// Turns a row into its entry. In the method list under a filter the row is first looked up in the
// visible positions; in the other lists row and position are the same. It gives null without a
// list, for row -1 when nothing is current, and past the end, so callers have to test the result.
IPtr<IQxMethodStatistics> TQxProfilingHandlerFrame::EntryAt(TQxProfilerListView* AView, Integer ARow) {
    IPtr<IQxMethodsList> list = ListOf(AView);
    if (!list || ARow < 0) return nullptr;
    Integer position = ARow;
    if (AView == lvMethodStatistics && fMethodsListVisibleIndexes) {
        if (size_t(ARow) >= fMethodsListVisibleIndexes->size()) return nullptr;
        // With the visible positions 2, 5 and 9, row 1 stands for entry 5, and row 3 has already
        // been turned away above.
        position = (*fMethodsListVisibleIndexes)[size_t(ARow)];
    }
    return position < list->GetCount() ? list->GetItem(position) : nullptr;
}

// The cases follow the order of cColumns. A row without an entry and an unknown column both give
// an empty text.
String TQxProfilingHandlerFrame::CellText(TQxProfilerListView* AView, Integer ARow, Integer AColumn) {
    IPtr<IQxMethodStatistics> e = EntryAt(AView, ARow);
    if (!e) return String();
    switch (AColumn) {
    case 0: return e->GetDisplayMethod();
    case 1: return e->GetSpendTimeText();
    case 2: return e->GetSpendTimeWithoutChildrenText();
    case 3: return e->GetNumberOfCallsText();
    case 4: return e->GetMinCallText();
    case 5: return e->GetMaxCallText();
    case 6: return e->GetAvgCallText();
    case 7: return IntToStr(Int64(e->GetMethodCallData()->GetThreadID()));
    default: return String();
    }
}

// Takes the colours from the entry's area. False means that neither colour was set.
bool TQxProfilingHandlerFrame::RowColors(TQxProfilerListView* AView, Integer ARow, TColor& AFont,
                                         TColor& ABackground) {
    IPtr<IQxMethodStatistics> e = EntryAt(AView, ARow);
    if (!e) return false;
    IPtr<IQxProfilerArea> area = e->GetProfilerArea();
    if (!area) return false;
    AFont = TColor(area->GetFontColor());
    ABackground = TColor(area->GetBackgroundColor());
    return true;
}

void TQxProfilingHandlerFrame::SetMethodsList(const IPtr<IQxMethodsList>& AValue) {
    // The rows go before the list is swapped, so that nothing asks for rows of the old one
    // meanwhile.
    lvMethodStatistics->SetRowCount(0);
    fMethodsList = AValue;
    FillThreads();
    if (!fThreadKeys.empty()) {
        // Selecting the node reaches the list through ThreadChange, which sets the thread's key.
        // The sort set next then applies to that thread.
        SelectThread(0);
        // largest times with children first, also for a list that was sorted so before
        if (fMethodsList) fMethodsList->SetSort(Word((Word(soAscending) << 8) | sfWithChildren));
    }
    ShowSortGlyph(lvMethodStatistics);
    // Run again after sorting, because the visible positions refer to the order of the list.
    ApplyFilter();
    // ApplyFilter holds on to the entry that was current, which the sort may have moved down. A
    // new list should open at its top.
    if (lvMethodStatistics->RowCount() > 0) lvMethodStatistics->SelectRow(0);
}

// Rebuilds the tree and fThreadKeys side by side: root node i belongs to fThreadKeys[i], and
// ThreadChange relies on that.
void TQxProfilingHandlerFrame::FillThreads() {
    // Clearing the tree changes its selection, and ThreadChange must not react while nodes and
    // keys do not match.
    fStartCleaningThread = true;
    tvThreads->Items()->Clear();
    fThreadKeys.clear();
    fStartCleaningThread = false;
    if (!fMethodsList) return;
    for (const auto& [name, index] : fMethodsList->GetKeys()) {
        tvThreads->Items()->Add(nullptr, name);
        fThreadKeys.push_back(index);
    }
}

// Moves only the selection in the tree; the list is switched by ThreadChange. An index outside the
// tree is ignored, as happens with an empty one.
void TQxProfilingHandlerFrame::SelectThread(Integer ANode) {
    if (ANode < 0 || ANode >= tvThreads->Items()->RootCount()) return;
    tvThreads->SetSelected(tvThreads->Items()->Root(ANode));
}

void TQxProfilingHandlerFrame::ThreadChange(TObject*) {
    if (fStartCleaningThread || fDestroying) return;
    TTreeNode* node = tvThreads->Selected();
    if (!node) return;
    if (!fMethodsList) {
        lvMethodStatistics->SetRowCount(0);
        return;
    }
    // The node's place among the roots is the index of its key.
    for (Integer i = 0; i < tvThreads->Items()->RootCount(); ++i)
        if (tvThreads->Items()->Root(i) == node) fMethodsList->SetSelectKeys(fThreadKeys[size_t(i)]);
    // Another thread means other entries, so positions found for the previous one no longer apply.
    ApplyFilter();
}

void TQxProfilingHandlerFrame::FilterChange(TObject*) { ApplyFilter(); }

void TQxProfilingHandlerFrame::SetFilterText(const String& AText) {
    edMethodStatisticsFilter->SetText(AText);
    ApplyFilter(); // also when the text did not change
}

void TQxProfilingHandlerFrame::ApplyFilter() {
    // The current entry is remembered by its hash, because its row number means nothing once the
    // rows have changed.
    IPtr<IQxMethodStatistics> current = EntryAt(lvMethodStatistics, lvMethodStatistics->CurrentRow());
    const Cardinal hash = current ? current->GetHash() : 0;
    const String filter = edMethodStatisticsFilter->Text();
    if (fMethodsList && !filter.empty()) {
        TQxRegEx re;
        re.SetOptions({TQxRegEx::preCaseLess});
        re.SetRegEx(filter);
        re.Study(); // a text that is no expression raises here, before the rows change
        // Collects positions in the list, not entries. If the names at 1 and 4 match, there are
        // two rows, and row 1 shows entry 4.
        std::vector<Integer> visible;
        for (Integer i = 0; i < fMethodsList->GetCount(); ++i) {
            re.SetSubject(fMethodsList->GetItem(i)->GetDisplayMethod());
            if (re.Match()) visible.push_back(i);
        }
        // Stored before the row count is set, so that a row asked for during that call is already
        // found through the new positions.
        fMethodsListVisibleIndexes = std::move(visible);
        lvMethodStatistics->SetRowCount(Integer(fMethodsListVisibleIndexes->size()));
    } else {
        // No positions at all means that each row is its own position. That differs from an empty
        // vector, which means that nothing matched.
        fMethodsListVisibleIndexes.reset();
        lvMethodStatistics->SetRowCount(fMethodsList ? fMethodsList->GetCount() : 0);
    }
    lvMethodStatistics->Invalidate();
    // The same row may now stand for another entry, so the panes are refreshed here without
    // waiting for a change of focus.
    UpdateDetails();
    // The focus is left where it is, so that typing in the filter box can go on.
    SelectByHash(lvMethodStatistics, hash, false);
}

// Selects the first row whose entry has the hash. A hash of 0 stands for no entry; then, and also
// when no row matches, row 0 is taken. An empty view is left unchanged.
void TQxProfilingHandlerFrame::SelectByHash(TQxProfilerListView* AView, Cardinal AHash, bool AFocus) {
    Integer row = 0;
    if (AHash != 0) {
        for (Integer r = 0; r < AView->RowCount(); ++r) {
            IPtr<IQxMethodStatistics> e = EntryAt(AView, r);
            if (e && e->GetHash() == AHash) {
                row = r;
                break;
            }
        }
    }
    if (row >= AView->RowCount()) return;
    AView->SelectRow(row);
    if (AFocus && AView->CanFocus()) AView->SetFocus();
}

void TQxProfilingHandlerFrame::ShowSortGlyph(TQxProfilerListView* AView) {
    IPtr<IQxMethodsList> list = ListOf(AView);
    // Taken off first, so that no arrow remains when there is no list or no column matches its
    // sort field.
    AView->Header()->SortColumn = -1;
    if (!list) return;
    // The low byte holds the sort field and the high byte the direction: 0x0103 would be field 3
    // with direction 1. The field is compared with the tags of the columns.
    const Word sort = list->GetSort();
    for (Integer c = 0; c < AView->Header()->ColumnCount(); ++c)
        if (AView->Header()->Column(c)->Tag == Integer(sort & 0xFF)) {
            AView->Header()->SortColumn = c;
            AView->Header()->SortDirection = (sort >> 8) == soDescending ? sdDescending : sdAscending;
        }
    AView->Invalidate();
}

// Sorts the list behind the view and keeps the entry that was current selected, wherever the sort
// has moved it.
void TQxProfilingHandlerFrame::SortByColumn(TQxProfilerListView* AView, Integer AColumn) {
    IPtr<IQxMethodsList> list = ListOf(AView);
    if (AView->RowCount() == 0 || !list || AColumn < 0 || AColumn >= AView->Header()->ColumnCount()) return;
    THourGlass wait;
    IPtr<IQxMethodStatistics> current = EntryAt(AView, AView->CurrentRow());
    Cardinal hash = current ? current->GetHash() : 0;
    // Passes on only the field. The resulting direction is read back from the list by
    // ShowSortGlyph.
    list->SortBy(TQxSortField(AView->Header()->Column(AColumn)->Tag));
    ShowSortGlyph(AView);
    // Only the method list has filtered positions to work out again; for the other two a repaint
    // is enough.
    if (AView == lvMethodStatistics)
        ApplyFilter();
    else
        AView->Invalidate();
    // Without a current entry the first one in the new order is sought. If the filter hides it,
    // SelectByHash settles for the first row.
    if (!current && list->GetCount() > 0) hash = list->GetItem(0)->GetHash();
    SelectByHash(AView, hash, true);
}

// Leads from a caller or child to the same method in the main list, matched by hash. The search
// covers only the rows that the filter lets through.
void TQxProfilingHandlerFrame::JumpToMethod(TQxProfilerListView* AView) {
    IPtr<IQxMethodStatistics> e = EntryAt(AView, AView->CurrentRow());
    if (!e || !ListOf(AView)) return;
    SelectByHash(lvMethodStatistics, e->GetHash(), true);
}

// ---- details

void TQxProfilingHandlerFrame::UpdateDetails() {
    IPtr<IQxMethodStatistics> current = EntryAt(lvMethodStatistics, lvMethodStatistics->CurrentRow());
    // Callers and children are asked for only while their pane is visible, so hidden panes cost
    // nothing as the selection moves.
    if (pnChildren->Visible()) {
        // Without a current entry the list becomes null and the pane is emptied, so it never shows
        // the calls of an earlier method.
        fChildrenCalls = current ? current->GetChildrenCalls() : nullptr;
        lvChildrenCalls->SetRowCount(fChildrenCalls ? fChildrenCalls->GetCount() : 0);
        ShowSortGlyph(lvChildrenCalls);
    }
    if (pnCallers->Visible()) {
        fCallers = current ? current->GetCallers() : nullptr;
        lvCallers->SetRowCount(fCallers ? fCallers->GetCount() : 0);
        ShowSortGlyph(lvCallers);
    }
    // The area form needs both an entry and a visible pane; otherwise whatever was shown there is
    // hidden.
    if (current && pnMethodDetail->Visible())
        ShowAreaForm(current);
    else
        HideDetail();
}

// Hides every area form docked in the pane but leaves the caption panel. The forms stay in the
// cache, and with the selection cleared ShowAreaForm activates one again when it is next needed.
void TQxProfilingHandlerFrame::HideDetail() {
    lblMethodDetail->SetFocusControl(nullptr);
    for (Integer i = 0; i < pnMethodDetail->ControlCount(); ++i) {
        TControl* c = pnMethodDetail->Controls(i);
        if (c != pnMethodDetailCaption) c->SetVisible(false);
    }
    fSelectedFrameForm = nullptr;
}

// Shows the entry in the detail form of its area. Forms are made on first need and kept by area
// code, so later entries of the same area reuse them.
void TQxProfilingHandlerFrame::ShowAreaForm(const IPtr<IQxMethodStatistics>& AEntry) {
    IPtr<IQxProfilerArea> area = AEntry->GetProfilerArea();
    // An entry without an area object still has a code in its call data, which serves as the cache
    // key.
    const String code = area ? area->GetArea() : AEntry->GetMethodCallData()->GetArea();
    TQxProfilerAreaForm* form = nullptr;
    auto cached = fAreaFrameCache.find(code);
    if (cached != fAreaFrameCache.end()) {
        form = cached->second;
    } else {
        // an area that has no detail of its own (a code no area registered) shows the plain detail form
        // rather than failing on every row of it
        IPtr<IQxProfilerAreaFrame> frame = Supports<IQxProfilerAreaFrame>(area);
        form = frame ? dynamic_cast<TQxProfilerAreaForm*>(frame->CreateForm(this)) : new TQxProfilerAreaForm(this);
        // The cast gives null when an area creates a form of another type. That stops here, with
        // the area's code in the message, before the form is docked or cached.
        QX_ASSERT_MSG(form, code);
        form->SetDockTo(pnMethodDetail);
        // The cache only refers to the form. This view owns it, so emptying the cache frees
        // nothing.
        fAreaFrameCache.emplace(code, form);
    }
    // Going from one entry to another of the same area changes just the data. For another area the
    // old form is deactivated before the new one is activated, since both are docked in the same
    // pane.
    if (form != fSelectedFrameForm) {
        if (fSelectedFrameForm) fSelectedFrameForm->DeactivateFrameForm();
        form->ActivateFrameForm();
        fSelectedFrameForm = form;
    }
    fSelectedFrameForm->UpdateData(AEntry);
    // The label's shortcut letter has to lead to a control of the form now on show.
    lblMethodDetail->SetFocusControl(fSelectedFrameForm->GetFocusControl());
}

// ---- panes

void TQxProfilingHandlerFrame::ApplyPaneActions() {
    // Makes the buttons, the panes and the splitters agree with the two checked states. Those
    // states alone decide what is visible.
    tbShowCallers->SetDown(actShowCallers->Checked());
    tbShowChildrenCalls->SetDown(actShowChildrenCalls->Checked());
    // each splitter is put beside its pane again: hidden controls keep positions that would reorder them
    pnCallers->SetVisible(actShowCallers->Checked());
    splCallers->SetVisible(actShowCallers->Checked());
    // Directly below the callers pane: with the pane at 0 and 120 high, the splitter goes to 120.
    if (splCallers->Visible()) splCallers->SetTop(pnCallers->Top() + pnCallers->Height());
    pnChildren->SetVisible(actShowChildrenCalls->Checked());
    splChildren->SetVisible(actShowChildrenCalls->Checked());
    if (splChildren->Visible()) splChildren->SetTop(pnChildren->Top() - 1);
    // UpdateDetails passes over hidden panes, so their lists are let go here. Otherwise they would
    // keep the entries of the last method shown.
    if (!pnCallers->Visible()) {
        fCallers = nullptr;
        lvCallers->SetRowCount(0);
    }
    if (!pnChildren->Visible()) {
        fChildrenCalls = nullptr;
        lvChildrenCalls->SetRowCount(0);
    }
    // Fills a pane that has just become visible from the current row.
    UpdateDetails();
}

void TQxProfilingHandlerFrame::ShowCallersExecute(TObject*) {
    // the frame owns the action: a handler that freed the frame freed it too
    if (actShowCallers->SetChecked(!actShowCallers->Checked())) ApplyPaneActions();
}

void TQxProfilingHandlerFrame::ShowChildrenCallsExecute(TObject*) {
    // As for the callers, the result is tested before anything else of the frame is used.
    if (actShowChildrenCalls->SetChecked(!actShowChildrenCalls->Checked())) ApplyPaneActions();
}

// ---- text export

String TQxProfilingHandlerFrame::ListText(TQxProfilerListView* AView) {
    // Puts the text in quotes, doubles the quotes inside it and adds a tab: a"b becomes "a""b" and
    // a tab.
    auto quoted = [](const String& AText) {
        String q = u"\"";
        for (Char c : AText) {
            if (c == u'"') q += u'"';
            q += c;
        }
        return q + u"\"\t";
    };
    String text;
    const Integer columns = AView->Header()->ColumnCount();
    for (Integer c = 0; c < columns; ++c) text += quoted(AView->Header()->Column(c)->Text);
    text += u"\r\n";
    // Goes by the rows of the view, so the text holds what the filter lets through, in the order
    // shown.
    for (Integer r = 0; r < AView->RowCount(); ++r) {
        text += quoted(AView->CellText(r, 0));
        // Only the method name is quoted. The other columns are written as they are, each followed
        // by a tab, so a line ends with a tab before its line break.
        for (Integer c = 1; c < columns; ++c) text += AView->CellText(r, c) + u"\t";
        text += u"\r\n";
    }
    return text;
}

// Writes UTF-16 with the low byte first, whatever the byte order of the machine: the character
// U+010D becomes 0D 01.
void TQxProfilingHandlerFrame::WriteListText(TQxProfilerListView* AView, TStream* AStream) {
    const String text = ListText(AView);
    TBytes bytes(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = Byte(text[i] & 0xFF);
        bytes[2 * i + 1] = Byte(text[i] >> 8);
    }
    if (!bytes.empty()) AStream->WriteBuffer(bytes.data(), Int64(bytes.size()));
}

void TQxProfilingHandlerFrame::CopyToClipboard(TQxProfilerListView* AView) {
    THourGlass wait;
    Clipboard()->SetAsText(ListText(AView));
}

void TQxProfilingHandlerFrame::SaveListToFile(TQxProfilerListView* AView, const String& AFileName) {
    THourGlass wait;
    // the byte-order mark, then the text; the file is replaced only when it is whole
    TQRLMemoryStream stream;
    // Announces UTF-16 with the low byte first, so it has to match the order in which
    // WriteListText puts the bytes.
    const Byte bom[2] = {0xFF, 0xFE};
    stream.WriteBuffer(bom, 2);
    WriteListText(AView, &stream);
    const TBytes bytes = stream.ToBytes();
    WriteWholeFile(AFileName, bytes.data(), bytes.size());
}

// Finds the list on which the shared menu was opened. The result is null for any other component,
// and the menu handlers then do nothing.
static TQxProfilerListView* ListOfMenu(TPopupMenu* AMenu) { return dynamic_cast<TQxProfilerListView*>(AMenu->PopupComponent()); }

void TQxProfilingHandlerFrame::CopyClick(TObject*) {
    if (TQxProfilerListView* v = ListOfMenu(pmList)) CopyToClipboard(v);
}

void TQxProfilingHandlerFrame::SaveClick(TObject*) {
    TQxProfilerListView* v = ListOfMenu(pmList);
    if (!v) return;
    // The dialog object is reused, so the name from the last export is cleared before it opens.
    dlgSave->FileName = String();
    if (dlgSave->Execute()) SaveListToFile(v, dlgSave->FileName);
}

// ---- settings and lifetime

void TQxProfilingHandlerFrame::UpdateSettings(TQxProfilingHandlerFrame* AFrom) {
    // Takes over the thread, the sort order and the column widths of another view, so that
    // changing tabs keeps them. The filter text is not copied.
    if (!AFrom) return;
    if (fMethodsList && AFrom->fMethodsList) {
        // The thread is matched by key, not by its place in the tree. If this list lacks the key,
        // the selected thread stays.
        const Integer key = AFrom->fMethodsList->GetSelectKeys();
        for (size_t i = 0; i < fThreadKeys.size(); ++i)
            if (fThreadKeys[i] == key) SelectThread(Integer(i));
        fMethodsList->SetSort(AFrom->fMethodsList->GetSort());
        ShowSortGlyph(lvMethodStatistics);
        ApplyFilter(); // the filtered positions follow the new order
    }
    // The widths are copied even when neither view has data, and only for columns that both views
    // have.
    const std::pair<TQxProfilerListView*, TQxProfilerListView*> pairs[] = {
        {lvMethodStatistics, AFrom->lvMethodStatistics}, {lvCallers, AFrom->lvCallers},
        {lvChildrenCalls, AFrom->lvChildrenCalls}};
    for (const auto& [to, from] : pairs)
        for (Integer c = 0; c < to->Header()->ColumnCount() && c < from->Header()->ColumnCount(); ++c)
            to->Header()->Column(c)->Width = from->Header()->Column(c)->Width;
}

// Lets go of everything that belongs to the profile but keeps the controls, so another list can be
// set later. The rows go first, so that no view asks for an entry while the lists are being
// dropped. The thread tree stays as it is, and ThreadChange allows for the missing list.
void TQxProfilingHandlerFrame::DisposeData() {
    lvMethodStatistics->SetRowCount(0);
    lvCallers->SetRowCount(0);
    lvChildrenCalls->SetRowCount(0);
    fMethodsListVisibleIndexes.reset();
    fMethodsList = nullptr;
    fChildrenCalls = nullptr;
    fCallers = nullptr;
}

// Can be called more than once: the owner calls it before deleting the frame, and the destructor
// calls it again. The second call finds no selected form and an empty cache.
void TQxProfilingHandlerFrame::Dispose() {
    DisposeData();
    // The shown form is deactivated while it still exists and before the reference to it is
    // dropped.
    if (fSelectedFrameForm) fSelectedFrameForm->DeactivateFrameForm();
    fSelectedFrameForm = nullptr;
    fAreaFrameCache.clear(); // the forms are owned by this view
}
