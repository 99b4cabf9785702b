// The result view of one statistics output: the threads, the methods (filtered by a regular expression and
// sorted by any column), the callers and children calls of the current method, and the detail form of the
// method's area. Its panel is moved into a host control; the form itself never shows.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/vcl/Forms.h"
#include "profiler/iProfilerOutput.h"

class TAction;
class TBaseVirtualTree;
class TVTHeader;
struct TVirtualNode;
class TActionList;
class TMenuItem;
class TPopupMenu;
class TQCLComboBox;
class TQCLLabel;
class TQCLPanel;
class TQCLSaveDialog;
class TQCLSplitter;
class TQCLToolBar;
class TQCLTreeView;
class TQxProfilerAreaForm;
class TQxProfilerListView;
class TStream;
class TToolButton;

class TQxProfilingHandlerFrame : public TForm {
    QX_CLASS(TQxProfilingHandlerFrame, TForm)
public:
    explicit TQxProfilingHandlerFrame(TComponent* AOwner);
    ~TQxProfilingHandlerFrame() override;

    void Initialize();
    IPtr<IQxMethodsList> MethodsList() const { return fMethodsList; }
    void SetMethodsList(const IPtr<IQxMethodsList>& AValue);
    TWinControl* DockTo() const;
    void SetDockTo(TWinControl* AValue);
    void HideMethodDetail();
    // Takes the thread, the sort and the column widths of the view of the tab being left.
    void UpdateSettings(TQxProfilingHandlerFrame* AFrom);
    void DisposeData();
    void Dispose();
    // The view became active: the method list takes the focus.
    void ActivateView();

    // The filter of the method list (a case-insensitive regular expression; empty: every method).
    void SetFilterText(const String& AText);
    // The entry in a row of one of the three lists; nil beyond the rows.
    IPtr<IQxMethodStatistics> EntryAt(TQxProfilerListView* AView, Integer ARow);
    // What a click on a column header, a double click in a list, "Copy to clipboard" and "Save to file" do.
    void SortByColumn(TQxProfilerListView* AView, Integer AColumn);
    void JumpToMethod(TQxProfilerListView* AView);
    void CopyToClipboard(TQxProfilerListView* AView);
    void SaveListToFile(TQxProfilerListView* AView, const String& AFileName);
    // The list as text: quoted captions, then per row the quoted first cell and the other cells, each
    // followed by a tab; lines end with CR LF.
    static String ListText(TQxProfilerListView* AView);
    static void WriteListText(TQxProfilerListView* AView, TStream* AStream);

    TQxProfilerAreaForm* SelectedFrameForm() const { return fSelectedFrameForm; }
    // The thread tree's nodes in order, with the key index of each.
    const std::vector<Integer>& ThreadKeys() const { return fThreadKeys; }
    void SelectThread(Integer ANode);

    TQCLPanel* pnFrame = nullptr;
    TQCLToolBar* tbTools = nullptr;
    TToolButton* tbShowCallers = nullptr;
    TToolButton* tbShowChildrenCalls = nullptr;
    TActionList* alActions = nullptr;
    TAction* actShowCallers = nullptr;
    TAction* actShowChildrenCalls = nullptr;
    TQCLPanel* pnThreads = nullptr;
    TQCLLabel* lblThreads = nullptr;
    TQCLTreeView* tvThreads = nullptr;
    TQCLSplitter* splThreads = nullptr;
    TQCLPanel* pnLists = nullptr;
    TQCLPanel* pnCallers = nullptr;
    TQCLLabel* lblCallers = nullptr;
    TQxProfilerListView* lvCallers = nullptr;
    TQCLSplitter* splCallers = nullptr;
    TQCLPanel* pnRest = nullptr;
    TQCLPanel* pnUpper = nullptr;
    TQCLPanel* pnMethods = nullptr;
    TQCLPanel* pnMethodsCaption = nullptr;
    TQCLLabel* lblMethods = nullptr;
    TQCLLabel* lblFilter = nullptr;
    TQCLComboBox* edMethodStatisticsFilter = nullptr;
    TQxProfilerListView* lvMethodStatistics = nullptr;
    TQCLSplitter* splChildren = nullptr;
    TQCLPanel* pnChildren = nullptr;
    TQCLLabel* lblChildren = nullptr;
    TQxProfilerListView* lvChildrenCalls = nullptr;
    TQCLSplitter* splDetail = nullptr;
    TQCLPanel* pnMethodDetail = nullptr;
    TQCLPanel* pnMethodDetailCaption = nullptr;
    TQCLLabel* lblMethodDetail = nullptr;
    TPopupMenu* pmList = nullptr;
    TMenuItem* miCopy = nullptr;
    TMenuItem* miSave = nullptr;
    TQCLSaveDialog* dlgSave = nullptr;

private:
    TQxProfilerListView* NewList(const String& AName, TWinControl* AParent);
    void SetupColumns(TQxProfilerListView* AView);
    IPtr<IQxMethodsList> ListOf(TQxProfilerListView* AView) const;
    String CellText(TQxProfilerListView* AView, Integer ARow, Integer AColumn);
    bool RowColors(TQxProfilerListView* AView, Integer ARow, TColor& AFont, TColor& ABackground);
    void FillThreads();
    void ThreadChange(TObject* Sender);
    void FilterChange(TObject* Sender);
    void ApplyFilter();
    void SelectByHash(TQxProfilerListView* AView, Cardinal AHash, bool AFocus);
    void UpdateDetails();
    void MethodFocusChanged(TBaseVirtualTree* Sender, TVirtualNode* ANode, Integer AColumn);
    void ListHeaderClick(TVTHeader* AHeader, Integer AColumn);
    void ShowAreaForm(const IPtr<IQxMethodStatistics>& AEntry);
    void HideDetail();
    void ShowCallersExecute(TObject* Sender);
    void ShowChildrenCallsExecute(TObject* Sender);
    void ApplyPaneActions();
    void CopyClick(TObject* Sender);
    void SaveClick(TObject* Sender);
    void ShowSortGlyph(TQxProfilerListView* AView);

    IPtr<IQxMethodsList> fMethodsList;
    std::optional<std::vector<Integer>> fMethodsListVisibleIndexes;
    IPtr<IQxMethodsList> fChildrenCalls;
    IPtr<IQxMethodsList> fCallers;
    bool fHiddenMethodDetail = false;
    std::map<String, TQxProfilerAreaForm*> fAreaFrameCache;
    TQxProfilerAreaForm* fSelectedFrameForm = nullptr;
    bool fStartCleaningThread = false;
    bool fDestroying = false;
    std::vector<Integer> fThreadKeys;
};
