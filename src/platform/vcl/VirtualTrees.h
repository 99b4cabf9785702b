// A virtual tree: nodes are made by count and filled on demand through events (their texts, images and
// children are asked for, never stored), with columns under a header that sorts and hides them, a block
// of user data per node, check boxes, single or multiple selection, moving nodes with attach modes (also
// by dragging them inside the tree), and painting in the colours of a replaceable colours object.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Controls.h"

class TCustomImageList;
class TBaseVirtualTree;
class TCustomVirtualStringTree;

enum TVirtualNodeState : uint8_t {
    vsInitialized, vsChecking, vsCutOrCopy, vsDisabled, vsDeleting, vsExpanded, vsHasChildren, vsVisible,
    vsSelected, vsInitialUserData, vsAllChildrenHidden
};
using TVirtualNodeStates = uint32_t;
constexpr TVirtualNodeStates VNState(TVirtualNodeState s) { return TVirtualNodeStates(1u) << s; }

enum TVirtualNodeInitState : uint8_t { ivsDisabled, ivsExpanded, ivsHasChildren, ivsMultiline, ivsSelected };
using TVirtualNodeInitStates = uint8_t;
constexpr TVirtualNodeInitStates VNInit(TVirtualNodeInitState s) { return TVirtualNodeInitStates(1u << s); }

enum TCheckType : uint8_t { ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton, ctButton };
enum TCheckState : uint8_t { csUncheckedNormal, csUncheckedPressed, csCheckedNormal, csCheckedPressed,
                             csMixedNormal, csMixedPressed };
enum TVTNodeAttachMode : uint8_t { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };
enum TDropMode : uint8_t { dmNowhere, dmAbove, dmOnNode, dmBelow };
enum TVTImageKind : uint8_t { ikNormal, ikSelected, ikState, ikOverlay };
enum TSortDirection : uint8_t { sdAscending, sdDescending };
enum TVSTTextType : uint8_t { ttNormal, ttStatic };
enum TCheckImageKind : uint8_t { ckSystemDefault };
QX_DECLARE_ENUM_TYPEINFO(TCheckImageKind)

struct TVirtualNode {
    Cardinal Index = 0;
    Cardinal ChildCount = 0;
    TVirtualNodeStates States = 0;
    TCheckState CheckState = csUncheckedNormal;
    TCheckType CheckType = ctNone;
    TVirtualNode* Parent = nullptr;
    TVirtualNode* PrevSibling = nullptr;
    TVirtualNode* NextSibling = nullptr;
    TVirtualNode* FirstChild = nullptr;
    TVirtualNode* LastChild = nullptr;
    std::vector<uint8_t> Data; // up to NodeDataSize bytes: made up to it, zeroed, as the data is asked for
};
using PVirtualNode = TVirtualNode*;

// Column options.
enum TVTColumnOption : uint8_t { coAllowClick, coDraggable, coEnabled, coParentColor, coResizable, coShowDropMark,
                                 coVisible };
using TVTColumnOptions = uint16_t;
constexpr TVTColumnOptions ColOpt(TVTColumnOption o) { return TVTColumnOptions(1u << o); }
constexpr TVTColumnOptions DefaultColumnOptions =
    ColOpt(coAllowClick) | ColOpt(coDraggable) | ColOpt(coEnabled) | ColOpt(coParentColor) | ColOpt(coResizable) |
    ColOpt(coShowDropMark) | ColOpt(coVisible);

class TVirtualTreeColumn {
public:
    String Text;
    Integer Width = 50;
    TVTColumnOptions Options = DefaultColumnOptions;
    Integer Tag = 0;
    bool Visible() const { return Options & ColOpt(coVisible); }
};

enum TVTHeaderOption : uint8_t { hoAutoResize, hoColumnResize, hoDrag, hoShowSortGlyphs, hoVisible, hoHotTrack };
using TVTHeaderOptions = uint16_t;
constexpr TVTHeaderOptions HdrOpt(TVTHeaderOption o) { return TVTHeaderOptions(1u << o); }

class TVTHeader {
public:
    explicit TVTHeader(TBaseVirtualTree* ATree) : fTree(ATree) {}
    TBaseVirtualTree* Tree() const { return fTree; }
    Integer ColumnCount() const { return Integer(fColumns.size()); }
    TVirtualTreeColumn* Column(Integer AIndex);
    TVirtualTreeColumn* AddColumn(const String& AText, Integer AWidth);
    void ClearColumns();
    TVTHeaderOptions Options = HdrOpt(hoColumnResize) | HdrOpt(hoDrag) | HdrOpt(hoShowSortGlyphs);
    Integer Height = 20;
    Integer SortColumn = -1;
    TSortDirection SortDirection = sdAscending;
    bool Visible() const { return Options & HdrOpt(hoVisible); }
    // The visible columns in order.
    std::vector<Integer> VisibleColumns() const;
    // Sets the sort column and direction and sorts the tree.
    void SetSort(Integer AColumn, TSortDirection ADirection);

private:
    TBaseVirtualTree* fTree;
    std::vector<std::unique_ptr<TVirtualTreeColumn>> fColumns;
};

// The colours of a tree; the index order is the colour properties' order.
enum TVTColorIndex : uint8_t {
    cDisabledColor, cDropMarkColor, cDropTargetColor, cFocusedSelectionColor, cGridLineColor, cTreeLineColor,
    cUnfocusedSelectionColor, cBorderColor, cHotColor, cFocusedSelectionBorderColor,
    cUnfocusedSelectionBorderColor, cDropTargetBorderColor, cSelectionRectangleBlendColor,
    cSelectionRectangleBorderColor, cHeaderHotColor, cSelectionTextColor, cUnfocusedColor
};
constexpr Integer cVTColorCount = 17;

class TVTColors {
public:
    explicit TVTColors(TBaseVirtualTree* AOwner);
    virtual ~TVTColors() = default;
    // The colour of an index: the set one, else the default.
    virtual TColor GetColor(Integer AIndex);
    void SetColor(Integer AIndex, TColor AValue) { fColors[size_t(AIndex)] = AValue; }
    TBaseVirtualTree* Owner() const { return fOwner; }

private:
    TBaseVirtualTree* fOwner;
    std::vector<TColor> fColors;
};

enum TVTPaintOption : uint8_t { toShowButtons, toShowRoot, toShowTreeLines, toShowHorzGridLines, toShowVertGridLines,
                                toHideSelection, toAlwaysHideSelection };
enum TVTSelectionOption : uint8_t { toMultiSelect, toFullRowSelect, toRightClickSelect };
enum TVTMiscOption : uint8_t { toCheckSupport, toEditable, toToggleOnDblClick };
using TVTOptionSet = uint16_t;
constexpr TVTOptionSet Opt(uint8_t o) { return TVTOptionSet(1u << o); }

QX_TYPEINFO_ENUM(TVTPaintOption, toShowButtons, toShowRoot, toShowTreeLines, toShowHorzGridLines,
                 toShowVertGridLines, toHideSelection, toAlwaysHideSelection)
QX_TYPEINFO_ENUM(TVTSelectionOption, toMultiSelect, toFullRowSelect, toRightClickSelect)
QX_TYPEINFO_ENUM(TVTMiscOption, toCheckSupport, toEditable, toToggleOnDblClick)
using TVTPaintOptions = TSet<TVTPaintOption>;
using TVTSelectionOptions = TSet<TVTSelectionOption>;
using TVTMiscOptions = TSet<TVTMiscOption>;

// The tree's options; forms write them as the sets PaintOptions, SelectionOptions and MiscOptions.
class TStringTreeOptions : public TPersistent {
    QX_CLASS(TStringTreeOptions, TPersistent)
    QX_PUBLISHED
public:
    static constexpr TVTOptionSet DefaultPaintOptions =
        Opt(toShowButtons) | Opt(toShowRoot) | Opt(toShowTreeLines);
    static constexpr TVTOptionSet DefaultMiscOptions = Opt(toToggleOnDblClick);
    TVTOptionSet PaintOptions = DefaultPaintOptions;
    TVTOptionSet SelectionOptions = 0;
    TVTOptionSet MiscOptions = DefaultMiscOptions;
    void Assign(const TStringTreeOptions& AOther) {
        PaintOptions = AOther.PaintOptions;
        SelectionOptions = AOther.SelectionOptions;
        MiscOptions = AOther.MiscOptions;
    }
    void Assign(TPersistent* ASource) override;
    TVTPaintOptions PaintOptionSet() const { return TVTPaintOptions::FromBits(PaintOptions); }
    void SetPaintOptionSet(TVTPaintOptions AValue) { PaintOptions = TVTOptionSet(AValue.Bits()); }
    TVTSelectionOptions SelectionOptionSet() const { return TVTSelectionOptions::FromBits(SelectionOptions); }
    void SetSelectionOptionSet(TVTSelectionOptions AValue) { SelectionOptions = TVTOptionSet(AValue.Bits()); }
    TVTMiscOptions MiscOptionSet() const { return TVTMiscOptions::FromBits(MiscOptions); }
    void SetMiscOptionSet(TVTMiscOptions AValue) { MiscOptions = TVTOptionSet(AValue.Bits()); }
};

// Events: method pointers, so that forms can publish and stream them by name.
using TVTInitNodeEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode, PVirtualNode, TVirtualNodeInitStates&>;
using TVTInitChildrenEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode, Cardinal&>;
using TVTFreeNodeEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode>;
using TVSTGetTextEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode, Integer, TVSTTextType, String&>;
using TVTGetImageEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode, TVTImageKind, Integer, bool&, Integer&>;
using TVTCompareEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode, PVirtualNode, Integer, Integer&>;
using TVTChangeEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode>;
using TVTFocusChangeEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode, Integer>;
using TVTDragAllowedEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode, Integer, bool&>;
using TVTDragOverEvent = TMethodEvent<TBaseVirtualTree*, TObject*, TPoint, TDropMode, bool&>;
// Sender, Source (the tree the nodes come from), the formats offered, the drop point, the effect
// (in: the proposed one; out: 2 = move), the drop mode.
using TVTDragDropEvent =
    TMethodEvent<TBaseVirtualTree*, TObject*, const std::vector<String>&, TPoint, Integer&, TDropMode>;
using TVTNodeMovingEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode, PVirtualNode, bool&>;
using TVTNodeMovedEvent = TMethodEvent<TBaseVirtualTree*, PVirtualNode>;
using TVTPaintText = TMethodEvent<TBaseVirtualTree*, TCanvas*, PVirtualNode, Integer, TVSTTextType>;
using TVTHeaderClickEvent = TMethodEvent<TVTHeader*, Integer>;
// (Sender, Bar, Show): the tree showed or hid a scroll bar (SB_HORZ, SB_VERT).
using TVTScrollBarShowEvent = TMethodEvent<TBaseVirtualTree*, Integer, bool>;
using TVTColumnVisibilityEvent = TMethodEvent<TVTHeader*, Integer, bool>;

// The clipboard format the tree offers for its own nodes.
extern const Char* const CF_VIRTUALTREE;

class TBaseVirtualTree : public TCustomControl {
    QX_CLASS(TBaseVirtualTree, TCustomControl)
    QX_PUBLISHED
public:
    explicit TBaseVirtualTree(TComponent* AOwner = nullptr);
    ~TBaseVirtualTree() override;

    // ---- structure
    PVirtualNode RootNode() const { return fRoot.get(); }
    Cardinal RootNodeCount() const { return fRoot->ChildCount; }
    void SetRootNodeCount(Cardinal AValue) { SetChildCount(fRoot.get(), AValue); }
    void SetChildCount(PVirtualNode ANode, Cardinal AValue);
    Cardinal ChildCount(PVirtualNode ANode);
    Integer NodeDataSize() const { return fNodeDataSize; }
    void SetNodeDataSize(Integer AValue);
    template <class T> T* GetNodeData(PVirtualNode ANode) {
        return size_t(fNodeDataSize) >= sizeof(T) ? reinterpret_cast<T*>(NodeData(ANode)) : nullptr;
    }
    // A node's NodeDataSize bytes, zeroed as first asked for (nil for the root and for no node): a size set
    // larger reserves nothing until a node's data is used.
    uint8_t* NodeData(PVirtualNode ANode);
    PVirtualNode AddChild(PVirtualNode AParent);
    PVirtualNode InsertNode(PVirtualNode ANode, TVTNodeAttachMode AMode);
    void DeleteNode(PVirtualNode ANode);
    void DeleteChildren(PVirtualNode ANode);
    void Clear();
    // Moves ASource (with its children) to ATarget by AMode; checks with the node-moving hook first.
    void MoveTo(PVirtualNode ASource, PVirtualNode ATarget, TVTNodeAttachMode AMode);
    void ReinitNode(PVirtualNode ANode, bool ARecursive);
    void ValidateNode(PVirtualNode ANode);
    Cardinal TotalCount();

    // ---- navigation (nodes are initialised as they are reached)
    PVirtualNode GetFirst();
    PVirtualNode GetNext(PVirtualNode ANode);
    PVirtualNode GetFirstChild(PVirtualNode ANode);
    PVirtualNode GetLastChild(PVirtualNode ANode);
    PVirtualNode GetNextSibling(PVirtualNode ANode);
    PVirtualNode GetPreviousSibling(PVirtualNode ANode);
    PVirtualNode GetFirstVisible();
    PVirtualNode GetNextVisible(PVirtualNode ANode);
    Cardinal GetNodeLevel(PVirtualNode ANode) const;
    bool HasChildren(PVirtualNode ANode) const { return ANode && (ANode->States & VNState(vsHasChildren)); }
    void SetHasChildren(PVirtualNode ANode, bool AValue);
    bool Expanded(PVirtualNode ANode) const { return ANode && (ANode->States & VNState(vsExpanded)); }
    void SetExpanded(PVirtualNode ANode, bool AValue);
    void FullExpand();
    bool IsVisible(PVirtualNode ANode) const;
    void SetVisibleNode(PVirtualNode ANode, bool AValue);
    Cardinal VisibleCount();
    PVirtualNode GetNodeAt(Integer X, Integer Y);
    TRect GetDisplayRect(PVirtualNode ANode);

    // ---- selection, focus, checking
    PVirtualNode FocusedNode() const { return fFocusedNode; }
    void SetFocusedNode(PVirtualNode ANode);
    Integer FocusedColumn() const { return fFocusedColumn; }
    bool Selected(PVirtualNode ANode) const { return ANode && (ANode->States & VNState(vsSelected)); }
    void SetSelected(PVirtualNode ANode, bool AValue);
    void ClearSelection();
    Cardinal SelectedCount() const { return fSelectedCount; }
    std::vector<PVirtualNode> GetSortedSelection();
    TCheckState CheckState(PVirtualNode ANode) const { return ANode ? ANode->CheckState : csUncheckedNormal; }
    void SetCheckState(PVirtualNode ANode, TCheckState AValue);
    TCheckType CheckType(PVirtualNode ANode) const { return ANode ? ANode->CheckType : ctNone; }
    void SetCheckType(PVirtualNode ANode, TCheckType AValue);
    bool Checked(PVirtualNode ANode) const { return CheckState(ANode) == csCheckedNormal; }

    // ---- look
    TVTHeader* Header() { return &fHeader; }
    TVTColors* Colors();
    TStringTreeOptions* TreeOptions();
    void SetTreeOptions(const TStringTreeOptions& AOptions) { TreeOptions()->Assign(AOptions); }
    Integer DefaultNodeHeight() const { return fDefaultNodeHeight; }
    void SetDefaultNodeHeight(Integer AValue) { fDefaultNodeHeight = AValue; }
    Integer Indent() const { return fIndent; }
    void SetIndent(Integer AValue) { fIndent = AValue; }
    TCustomImageList* Images() const { return fImages; }
    // The tree takes free notification of its image lists: one freed elsewhere leaves nil behind.
    void SetImages(TCustomImageList* AValue) { SetImageList(fImages, AValue); }
    TCustomImageList* StateImages() const { return fStateImages; }
    void SetStateImages(TCustomImageList* AValue) { SetImageList(fStateImages, AValue); }
    TCheckImageKind CheckImageKind() const { return ckSystemDefault; }
    Integer TopOffset() const { return fOffsetY; }
    void SetTopOffset(Integer AValue);
    Integer LeftOffset() const { return fOffsetX; }
    void SetLeftOffset(Integer AValue);
    // Shows the window's vertical bar while the rows are taller than the area under the header, the horizontal
    // one while the visible columns are wider than the client, and sets their range, page and position.
    void UpdateScrollBars();
    // Shows or hides one bar and tells OnShowScrollBar.
    void DoShowScrollBar(Integer ABar, bool AShow);
    // The column whose right edge lies under X in the header (within a few pixels) and may be resized, else -1.
    Integer ColumnResizeEdgeAt(Integer X, Integer Y);
    void SortTree(Integer AColumn, TSortDirection ADirection, bool ADoInit = true);
    void Sort(PVirtualNode ANode, Integer AColumn, TSortDirection ADirection);
    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    // Paints every visible row (and the header) into a canvas; the window's paint does the same.
    void PaintTree(TCanvas* ACanvas, const TRect& AClip);

    // ---- drag and drop inside the tree
    PVirtualNode DropTargetNode() const { return fDropTargetNode; }
    TDropMode LastDropMode() const { return fLastDropMode; }
    // A drop of the tree's selected nodes on a point of a target tree (AX, AY in its client co-ordinates):
    // what dragging the nodes with the mouse ends with.
    bool DropSelectionAt(TBaseVirtualTree* ATarget, Integer AX, Integer AY);
    // Moves the nodes dragged from ASource (its selection) to the drop target by AMode.
    void ProcessDrop(TBaseVirtualTree* ASource, PVirtualNode ATarget, TVTNodeAttachMode AMode);
    TDropMode DropModeAt(PVirtualNode ANode, Integer AY);

    // ---- events
    TVTInitNodeEvent OnInitNode;
    TVTInitChildrenEvent OnInitChildren;
    TVTFreeNodeEvent OnFreeNode;
    TVTGetImageEvent OnGetImageIndex;
    TVTCompareEvent OnCompareNodes;
    TVTChangeEvent OnChecked;
    TVTChangeEvent OnChange;
    TVTFocusChangeEvent OnFocusChanged;
    TVTChangeEvent OnExpanded;
    TVTChangeEvent OnCollapsed;
    TVTDragAllowedEvent OnDragAllowed;
    TVTDragOverEvent OnDragOver;
    TVTDragDropEvent OnDragDrop;
    TVTNodeMovingEvent OnNodeMoving;
    TVTNodeMovedEvent OnNodeMoved;
    TVTPaintText OnPaintText;
    TVTHeaderClickEvent OnHeaderClick;
    TVTScrollBarShowEvent OnShowScrollBar;
    TVTColumnVisibilityEvent OnColumnVisibilityChanged;

    void Dispatch(TMessage& message) override;
    friend class TVTHeader;

protected:
    // The hooks descendants override (the events are raised by the base versions).
    virtual void DoInitNode(PVirtualNode AParent, PVirtualNode ANode, TVirtualNodeInitStates& AInitStates);
    virtual void DoInitChildren(PVirtualNode ANode, Cardinal& AChildCount);
    virtual void DoFreeNode(PVirtualNode ANode);
    virtual Integer DoGetImageIndex(PVirtualNode ANode, TVTImageKind AKind, Integer AColumn, bool& AGhosted,
                                    Integer& AIndex);
    virtual Integer DoCompare(PVirtualNode ANode1, PVirtualNode ANode2, Integer AColumn);
    virtual bool DoDragAllowed(PVirtualNode ANode, Integer AColumn);
    virtual bool DoDragOver(TObject* ASource, TPoint APoint, TDropMode AMode);
    virtual void DoDragDrop(TObject* ASource, const std::vector<String>& AFormats, TPoint APoint, Integer& AEffect,
                            TDropMode AMode);
    virtual bool DoNodeMoving(PVirtualNode ANode, PVirtualNode ATarget);
    virtual void DoNodeMoved(PVirtualNode ANode);
    // Links a node that was taken out into the tree at ADestination by AMode.
    virtual void InternalConnectNode(PVirtualNode ANode, PVirtualNode ADestination, TVTNodeAttachMode AMode);
    virtual String DoGetNodeText(PVirtualNode, Integer) { return String(); }
    virtual void DoPaintNode(TCanvas* ACanvas, PVirtualNode ANode, const TRect& ARect, Integer AColumn);
    // Factories of the colours and options objects (descendants answer their own classes).
    virtual std::unique_ptr<TVTColors> CreateColors();
    virtual std::unique_ptr<TStringTreeOptions> CreateOptions();
    // The four expand/collapse button bitmaps after they were drawn; empty here.
    virtual void PrepareButtonBitmaps(TBitmap* APlusBM, TBitmap* AMinusBM, TBitmap* AHotPlusBM, TBitmap* AHotMinusBM);
    virtual bool VclStyleEnabled() { return false; }
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void Resize() override;
    void InitNode(PVirtualNode ANode);
    // Asks OnInitChildren for the children of a node that has none yet; the number the tree made of them.
    Cardinal InitChildren(PVirtualNode ANode);
    void PrepareButtons();
    TBitmap* PlusBitmap() { return fPlusBM.get(); }
    TBitmap* MinusBitmap() { return fMinusBM.get(); }
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void SetImageList(TCustomImageList*& AField, TCustomImageList* AValue);
    PVirtualNode MakeNode();
    // False when a handler of the nodes freed the tree.
    bool FreeNode(PVirtualNode ANode);
    // True for a node of a subtree being freed: deleting or moving it is left to the freeing.
    static bool Deleting(PVirtualNode ANode);
    // The node reached from AFrom through AStep, initialised (see the walks).
    PVirtualNode InitReached(PVirtualNode AFrom, PVirtualNode TVirtualNode::*AStep);
    // The nodes of a walk over the tree, or over its visible nodes.
    Cardinal CountWalked(bool AVisibleOnly);
    // ADo over the children ANode had, each still one of its children; false once ANode went.
    template <class F> bool ForEachChildHad(PVirtualNode ANode, F ADo);
    // ADo over the nodes under ANode (or those of them with children), parents first, each still under the
    // parent it was found under; false once ANode went.
    template <class F> bool ForEachUnder(PVirtualNode ANode, F ADo, bool ABranchesOnly = false);
    void Unlink(PVirtualNode ANode);
    void RenumberChildren(PVirtualNode AParent);
    void AdjustSelectionCount(PVirtualNode ANode, bool ARemoving);
    Integer RowHeightTotal();
    Integer ColumnWidthTotal();
    Integer RowAreaHeight();
    void ScrollBy(Integer ABar, Integer ACode, Integer APos);
    bool IsAncestorOrSelf(PVirtualNode AMaybeAncestor, PVirtualNode ANode) const;

    std::unique_ptr<TVirtualNode> fRoot;
    Integer fNodeDataSize = 0;
    PVirtualNode fFocusedNode = nullptr;
    Integer fFocusedColumn = -1;
    Cardinal fSelectedCount = 0;
    TVTHeader fHeader{this};
    std::unique_ptr<TVTColors> fColors;
    std::unique_ptr<TStringTreeOptions> fOptions;
    Integer fDefaultNodeHeight = 18;
    Integer fIndent = 18;
    TCustomImageList* fImages = nullptr;
    TCustomImageList* fStateImages = nullptr;
    Integer fOffsetY = 0;
    Integer fOffsetX = 0;
    bool fUpdatingBars = false;
    // column resizing in the header
    Integer fResizeColumn = -1;
    Integer fResizeStartX = 0;
    Integer fResizeStartWidth = 0;
    Integer fUpdateCount = 0;
    std::unique_ptr<TBitmap> fPlusBM, fMinusBM, fHotPlusBM, fHotMinusBM;
    bool fButtonsPrepared = false;
    // dragging
    PVirtualNode fDragNode = nullptr;
    TPoint fDragStart{};
    bool fDragging = false;
    PVirtualNode fDropTargetNode = nullptr;
    TDropMode fLastDropMode = dmNowhere;
    // the nodes calls go on with after handlers that may delete them (TNodeKept), and the lists of nodes walks
    // go on with (TNodesKept)
    class TNodeKept;
    class TNodesKept;
    std::vector<PVirtualNode*> fKept;
    std::vector<TNodesKept*> fNodesKept;
    // the nodes taken out, put in or reordered so far: a count sees whether the tree changed under its walk
    Cardinal fStructureChanges = 0;
    // the nodes whose children sorts are ordering (a compare handler may sort another: nested), each with the
    // changes to those children so far
    struct TSortUnderWay {
        PVirtualNode Node;
        Cardinal Changes;
    };
    std::vector<TSortUnderWay> fSorts;
    // A child of AParent was taken out, put in or reordered.
    void ChildrenChanged(PVirtualNode AParent);
};

// A tree that shows texts: asks OnGetText for each cell.
class TCustomVirtualStringTree : public TBaseVirtualTree {
    QX_CLASS(TCustomVirtualStringTree, TBaseVirtualTree)
public:
    using TBaseVirtualTree::TBaseVirtualTree;
    String Text(PVirtualNode ANode, Integer AColumn);
    TVSTGetTextEvent OnGetText;

protected:
    // The text query; descendants add to it after the inherited call.
    virtual void DoGetText(PVirtualNode ANode, Integer AColumn, TVSTTextType ATextType, String& AText);
    String DoGetNodeText(PVirtualNode ANode, Integer AColumn) override;
};

class TVirtualStringTree : public TCustomVirtualStringTree {
    QX_CLASS(TVirtualStringTree, TCustomVirtualStringTree)
public:
    using TCustomVirtualStringTree::TCustomVirtualStringTree;
};
