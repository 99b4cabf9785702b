// The virtual tree (nodes by count, children on demand, columns, sorting, checking, selection, moving and
// dropping), its framework adapters (style colours, column visibility) and the component tree view over
// hierarchical components (loading, adding with default children, deleting, moving, dropping, hidden nodes).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "composite/uQALVirtualStringTree.h"
#include "composite/uQxComponentTreeView.h"
#include "controls/ControlsFixture.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLTreeView.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StyleHooks.h"
#include "platform/vcl/Themes.h"
#include "system/uError.h"

namespace {

class TFolder : public TQxHierarchicalComponent {
    QX_CLASS(TFolder, TQxHierarchicalComponent)
public:
    explicit TFolder(TComponent* AOwner = nullptr) : TQxHierarchicalComponent(AOwner) {}
    String GetDisplayName() override { return Name().empty() ? ClassName() : Name(); }
    Integer GetImageIndex() override { return 1; }
    Integer GetStateIndex() override { return 4; }
};

// Lives only in folders, never at the top, never moves into another leaf.
class TLeaf : public TFolder {
    QX_CLASS(TLeaf, TFolder)
public:
    explicit TLeaf(TComponent* AOwner = nullptr) : TFolder(AOwner) { ++Made; }
    // leaves made so far: the tree asks the class, and makes only the leaves it adds
    static inline Integer Made = 0;
    static bool AcceptsParent(TQxHierarchicalComponent* AParent) { return AParent && !AParent->Is<TLeaf>(); }
    Integer GetImageIndex() override { return 2; }
};

// A group comes with two leaves.
class TGroup : public TFolder {
    QX_CLASS(TGroup, TFolder)
public:
    using TFolder::TFolder;
    void AppendChildComponents(TQxHierarchicalComponentClassArray& AClasses) override {
        AClasses.push_back(&TLeaf::StaticClassInfo());
        AClasses.push_back(&TLeaf::StaticClassInfo());
    }
};

// Stays where it is.
class TPinned : public TFolder {
    QX_CLASS(TPinned, TFolder)
public:
    using TFolder::TFolder;
    bool CanChangePosition() override { return false; }
    bool CanDelete() override { return false; }
};

template <class T> T* Make(TComponent* AOwner, TQxHierarchicalComponent* AParent, const String& AName) {
    auto* c = new T(AOwner);
    c->SetName(AName);
    if (AParent) AParent->Add(c);
    return c;
}

class ComponentTree : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        InitializeQCLDialogs();
        RegisterClass<TFolder>();
        RegisterHierarchicalClass<TLeaf>();
        RegisterClass<TGroup>();
        RegisterClass<TPinned>();
        Root = new TFolder(nullptr);
        Root->SetName(u"Root");
        A = Make<TFolder>(Root, Root, u"A");
        B = Make<TFolder>(Root, Root, u"B");
        A1 = Make<TLeaf>(Root, A, u"A1");
        A2 = Make<TLeaf>(Root, A, u"A2");
        Form = new TForm();
        Form->SetBounds(0, 0, 300, 260);
        Tree = new TQxComponentTreeView(Form);
        Tree->SetParent(Form);
        Tree->SetBounds(0, 0, 280, 240);
        Form->Show();
    }
    void TearDown() override {
        delete Form;
        delete Root;
        FinalizeQCLDialogs();
        ControlsFixture::TearDown();
    }
    // The tree's captions in display order, children indented by two spaces per level.
    std::vector<String> Shown() {
        std::vector<String> out;
        for (PVirtualNode n = Tree->GetFirstVisible(); n; n = Tree->GetNextVisible(n))
            out.push_back(String(size_t(2 * Tree->GetNodeLevel(n)), u' ') + Tree->Text(n, -1));
        return out;
    }
    // The component model the same way.
    static void Model(TQxHierarchicalComponent* C, Integer ALevel, std::vector<String>& AOut) {
        AOut.push_back(String(size_t(2 * ALevel), u' ') + C->GetDisplayName());
        for (Integer i = 0; i < C->Count(); ++i) Model(C->GetItem(i), ALevel + 1, AOut);
    }
    std::vector<String> Model() {
        std::vector<String> out;
        Model(Root, 0, out);
        return out;
    }
    void Focus(TQxHierarchicalComponent* C) {
        std::vector<TQxHierarchicalComponent*> chain;
        for (TQxHierarchicalComponent* p = C->Parent(); p; p = p->Parent()) chain.insert(chain.begin(), p);
        for (TQxHierarchicalComponent* p : chain) Tree->SetExpanded(Tree->NodeOf(p), true);
        PVirtualNode n = Tree->NodeOf(C);
        ASSERT_NE(n, nullptr);
        Tree->ClearSelection();
        Tree->SetSelected(n, true);
        Tree->SetFocusedNode(n);
    }
    TFolder* Root = nullptr;
    TFolder *A = nullptr, *B = nullptr;
    TLeaf *A1 = nullptr, *A2 = nullptr;
    TForm* Form = nullptr;
    TQxComponentTreeView* Tree = nullptr;
};

} // namespace

// Handlers of a plain tree's events, counting what they are asked.
struct TTreeEvents {
    Integer Inits = 0, Checked = 0;
    void InitNode(TBaseVirtualTree*, PVirtualNode AParent, PVirtualNode, TVirtualNodeInitStates& AStates) {
        ++Inits;
        if (!AParent) AStates |= VNInit(ivsHasChildren);
    }
    void InitChildren(TBaseVirtualTree*, PVirtualNode ANode, Cardinal& ACount) { ACount = ANode->Index + 1; }
    void LevelText(TBaseVirtualTree* ASender, PVirtualNode ANode, Integer, TVSTTextType, String& AText) {
        AText = Format(u"%d.%d", {Integer(ASender->GetNodeLevel(ANode)), Integer(ANode->Index)});
    }
    void RowText(TBaseVirtualTree*, PVirtualNode ANode, Integer AColumn, TVSTTextType, String& AText) {
        AText = Format(u"Riadok %d/%d", {Integer(ANode->Index), AColumn});
    }
    void ByChildCount(TBaseVirtualTree*, PVirtualNode A1, PVirtualNode A2, Integer, Integer& R) {
        R = Integer(A1->ChildCount) - Integer(A2->ChildCount);
    }
    void NodeChecked(TBaseVirtualTree*, PVirtualNode) { ++Checked; }
};

TEST(VirtualTree, NodesByCountChildrenOnDemandSortingAndChecking) {
    TVirtualStringTree tree;
    TTreeEvents events;
    Integer& inits = events.Inits;
    tree.OnInitNode = TVTInitNodeEvent(&events, &TTreeEvents::InitNode);
    tree.OnInitChildren = TVTInitChildrenEvent(&events, &TTreeEvents::InitChildren);
    tree.OnGetText = TVSTGetTextEvent(&events, &TTreeEvents::LevelText);
    tree.SetRootNodeCount(1000);
    EXPECT_EQ(tree.RootNodeCount(), 1000u);
    EXPECT_EQ(inits, 0); // nothing asked until reached
    PVirtualNode third = tree.GetFirst()->NextSibling->NextSibling;
    EXPECT_EQ(tree.ChildCount(third), 3u);
    tree.SetExpanded(third, true);
    EXPECT_EQ(tree.Text(tree.GetFirstChild(third), -1), u"1.0");
    // sorting by the compare event, descending
    tree.OnCompareNodes = TVTCompareEvent(&events, &TTreeEvents::ByChildCount);
    tree.SetRootNodeCount(3);
    tree.SetNodeDataSize(sizeof(Integer));
    Integer k = 0;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) {
        *tree.GetNodeData<Integer>(n) = ++k;
        tree.ChildCount(n);
    }
    tree.Header()->AddColumn(u"Názov", 120);
    tree.Header()->SetSort(0, sdDescending);
    std::vector<Integer> order;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) order.push_back(*tree.GetNodeData<Integer>(n));
    EXPECT_EQ(order, (std::vector<Integer>{3, 2, 1}));
    // checking and selection
    PVirtualNode first = tree.GetFirst();
    tree.SetCheckType(first, ctCheckBox);
    const Integer& checked = events.Checked;
    tree.OnChecked = TVTChangeEvent(&events, &TTreeEvents::NodeChecked);
    tree.SetCheckState(first, csCheckedNormal);
    EXPECT_TRUE(tree.Checked(first));
    EXPECT_EQ(checked, 1);
    tree.SetSelected(first, true);
    tree.SetSelected(first->NextSibling, true);
    EXPECT_EQ(tree.SelectedCount(), 1u); // single selection
    TStringTreeOptions options;
    options.SelectionOptions = Opt(toMultiSelect);
    tree.SetTreeOptions(options);
    tree.SetSelected(first, true);
    EXPECT_EQ(tree.SelectedCount(), 2u);
    // deleting a selected node keeps the count right; a node never moves into itself
    tree.MoveTo(first, tree.GetFirstChild(first), amAddChildLast);
    EXPECT_EQ(first->Parent, tree.RootNode());
    tree.DeleteNode(first);
    EXPECT_EQ(tree.SelectedCount(), 1u);
    EXPECT_EQ(tree.RootNodeCount(), 2u);
}

TEST(VirtualTree, AdapterColoursFollowTheStyleAndColumnsHide) {
    TQALVirtualStringTree tree;
    // without a custom style every colour is the tree's own
    TVTColors plain(&tree);
    for (Integer i = 0; i < cVTColorCount; ++i) EXPECT_EQ(tree.Colors()->GetColor(i), plain.GetColor(i)) << i;
    tree.Header()->AddColumn(u"A", 50);
    tree.Header()->AddColumn(u"B", 50);
    tree.SetColumnVisible(1, false);
    EXPECT_EQ(tree.Header()->VisibleColumns(), std::vector<Integer>{0});
    tree.SetColumnVisible(1, true);
    EXPECT_EQ(tree.Header()->VisibleColumns(), (std::vector<Integer>{0, 1}));
    EXPECT_THROW(tree.SetColumnVisible(-1, true), EAssertionFailed);
    EXPECT_THROW(tree.SetColumnVisible(2, true), EAssertionFailed);
    // published: the node count reaches the tree, the check image kind is never stored
    const TClass cls = &TQALVirtualStringTree::StaticClassInfo();
    SetOrdProp(&tree, GetPropInfo(cls, u"RootNodeCount"), 7);
    EXPECT_EQ(tree.RootNodeCount(), 7u);
    PPropInfo kind = GetPropInfo(cls, u"CheckImageKind");
    ASSERT_NE(kind, nullptr);
    EXPECT_FALSE(IsStoredProp(&tree, kind));
    for (const char16_t* name : {u"DefaultNodeHeight", u"Images", u"Indent", u"NodeDataSize", u"StateImages", u"Align"})
        EXPECT_NE(GetPropInfo(cls, name), nullptr) << ToUtf8(name);
}

namespace {
class TButtonsTree : public TQALVirtualStringTree {
public:
    using TQALVirtualStringTree::PrepareButtonBitmaps;
};
} // namespace

// The expand buttons are the framework's node glyphs, in the unselected colours of the style manager.
TEST(VirtualTree, ExpandButtonsAreTheFrameworksNodeGlyphs) {
    TButtonsTree tree;
    TBitmap plus, minus, hotPlus, hotMinus;
    for (TBitmap* b : {&plus, &minus, &hotPlus, &hotMinus}) b->SetSize(11, 11);
    tree.PrepareButtonBitmaps(&plus, &minus, &hotPlus, &hotMinus);
    for (auto [made, expanded] : {std::pair{&plus, false}, std::pair{&hotPlus, false}, std::pair{&minus, true},
                                  std::pair{&hotMinus, true}}) {
        TBitmap expected;
        expected.SetSize(11, 11);
        DrawNodeGlyph(&expected, expanded, false);
        for (Integer y = 0; y < 11; ++y)
            for (Integer x = 0; x < 11; ++x)
                ASSERT_EQ(made->Canvas()->Pixel(x, y), expected.Canvas()->Pixel(x, y)) << expanded << " " << x << "," << y;
    }
}

namespace {
// A custom style that gives the tree's items, branches and headers colours of their own.
class TTreeColoursStyle : public TCustomStyleServices {
    QX_CLASS(TTreeColoursStyle, TCustomStyleServices)
public:
    TColor HotText = clWindowText;
    String GetName() override { return u"TreeColours"; }
    bool GetElementColor(const TThemedElementDetails& d, TElementColor e, TColor& color) override {
        const TThemedElementDetails disabled = GetElementDetails(ttItemDisabled), hot = GetElementDetails(ttItemHot),
                                    branch = GetElementDetails(ttBranch), header = GetElementDetails(thHeaderItemNormal);
        if (d == disabled && e == ecTextColor) color = 0x00010203;
        else if (d == branch && e == ecBorderColor) color = 0x00040506;
        else if (d == hot && e == ecTextColor) color = HotText;
        else if (d == header && e == ecTextColor) color = 0x00070809;
        else return false;
        return true;
    }
};
} // namespace

// Under a custom style the disabled text, the tree lines and the header text are the style's element colours;
// the hot colour is the style's only where it is the plain window text.
TEST(VirtualTree, AdapterColoursOfStyledElements) {
    TTreeColoursStyle style;
    TStyleManager::SetStyle(&style);
    struct TRestore {
        ~TRestore() { TStyleManager::SetStyle(nullptr); }
    } restore;
    TQALVirtualStringTree tree;
    tree.Font()->SetColor(0x00112233);
    EXPECT_EQ(tree.Colors()->GetColor(0), TColor(0x00010203));
    EXPECT_EQ(tree.Colors()->GetColor(5), TColor(0x00040506));
    EXPECT_EQ(tree.Colors()->GetColor(14), TColor(0x00070809));
    EXPECT_EQ(tree.Colors()->GetColor(8), clWindowText);
    style.HotText = 0x00ABCDEF;
    EXPECT_EQ(tree.Colors()->GetColor(8), TColor(0x00112233));
}

TEST(VirtualTree, ItsEventsArePublishedAndSetByName) {
    std::vector<String> names;
    for (PPropInfo p : GetPropList(&TQxComponentTreeView::StaticClassInfo()))
        if (p->PropType->Kind == tkMethod) names.push_back(p->Name);
    for (const char16_t* name :
         {u"OnChange", u"OnChecked", u"OnCollapsed", u"OnCompareNodes", u"OnDragAllowed", u"OnDragDrop",
          u"OnDragOver", u"OnExpanded", u"OnFocusChanged", u"OnFreeNode", u"OnGetImageIndex", u"OnGetText",
          u"OnHeaderClick", u"OnInitChildren", u"OnInitNode", u"OnNodeMoved", u"OnNodeMoving", u"OnPaintText",
          u"AfterAddComponent", u"AfterCreateComponent", u"OnNodeHasChildren", u"OnNodeIsHidden"})
        EXPECT_NE(std::find(names.begin(), names.end(), String(name)), names.end()) << ToUtf8(name);
    EXPECT_EQ(std::find(names.begin(), names.end(), String(u"OnColumnVisibilityChanged")), names.end())
        << "the column-visibility event is public only";
    EXPECT_NE(GetPropInfo(&TQxComponentTreeView::StaticClassInfo(), u"ReadOnly"), nullptr);
    // a handler given through the table is called; one of another signature is refused
    TQALVirtualStringTree tree;
    TTreeEvents events;
    tree.OnGetText = TVSTGetTextEvent(&events, &TTreeEvents::RowText);
    const TMethod text = GetMethodProp(&tree, GetPropInfo(&tree, u"OnGetText"));
    tree.OnGetText = nullptr;
    EXPECT_EQ(GetMethodProp(&tree, GetPropInfo(&tree, u"OnGetText")).Code, nullptr);
    EXPECT_THROW(SetMethodProp(&tree, GetPropInfo(&tree, u"OnInitNode"), text), EPropertyConvertError);
    SetMethodProp(&tree, GetPropInfo(&tree, u"OnGetText"), text);
    tree.Header()->AddColumn(u"A", 50);
    tree.SetRootNodeCount(3);
    EXPECT_EQ(tree.Text(tree.GetFirst()->NextSibling, 0), u"Riadok 1/0");
}

TEST_F(ComponentTree, LoadShowsTheComponentsWithImagesAndHiddenOnesHaveNoNode) {
    Tree->Load(Root);
    EXPECT_EQ(Shown(), (std::vector<String>{u"Root", u"  A", u"  B"}));
    Tree->SetExpanded(Tree->NodeOf(A), true);
    EXPECT_EQ(Shown(), (std::vector<String>{u"Root", u"  A", u"    A1", u"    A2", u"  B"}));
    // each node shows its component's image and state image in the tree column, and none in another
    struct TProbe : TQxComponentTreeView {
        using TQxComponentTreeView::DoGetImageIndex;
    };
    auto image = [&](TQxHierarchicalComponent* C, TVTImageKind AKind, Integer AColumn) {
        bool ghosted = false;
        Integer index = -1;
        (Tree->*(&TProbe::DoGetImageIndex))(Tree->NodeOf(C), AKind, AColumn, ghosted, index);
        return index;
    };
    EXPECT_EQ(image(A, ikNormal, 0), 1);
    EXPECT_EQ(image(A1, ikNormal, -1), 2);
    EXPECT_EQ(image(A2, ikSelected, 0), 2);
    EXPECT_EQ(image(A1, ikState, 0), 4);
    EXPECT_EQ(image(A, ikOverlay, 0), -1);
    EXPECT_EQ(image(A, ikNormal, 1), -1);
    EXPECT_FALSE(Tree->HasChildren(Tree->NodeOf(B)));
    // hidden children: no nodes, and a parent whose children are all hidden has no expand button
    struct THideLeaves {
        void Test(TCustomVirtualStringTree*, TQxHierarchicalComponent* C, bool& AHidden) { AHidden = C->Is<TLeaf>(); }
    } hideLeaves;
    Tree->OnNodeIsHidden = TQxComponentTreeViewNodeTestEvent(&hideLeaves, &THideLeaves::Test);
    Tree->Load(Root);
    EXPECT_FALSE(Tree->HasChildren(Tree->NodeOf(A)));
    Tree->OnNodeIsHidden = nullptr;
    Tree->Load(Root);
    PVirtualNode a = Tree->NodeOf(A);
    Tree->SetExpanded(a, true);
    EXPECT_TRUE(Tree->HasChildren(a));
}

TEST_F(ComponentTree, AddingMakesTheComponentWithItsDefaultChildren) {
    Tree->Load(Root);
    Focus(B);
    TLeaf::Made = 0;
    PVirtualNode node = Tree->AddComponentToFocusedNode(&TGroup::StaticClassInfo());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(TLeaf::Made, 2);
    TQxHierarchicalComponent* group = Tree->ComponentOf(node);
    ASSERT_TRUE(group->Is<TGroup>());
    EXPECT_EQ(group->Owner(), Root);
    EXPECT_EQ(group->Parent(), B);
    EXPECT_EQ(group->Count(), 2);
    EXPECT_TRUE(group->GetItem(0)->Is<TLeaf>());
    EXPECT_EQ(Tree->FocusedNode(), node);
    EXPECT_TRUE(Tree->Selected(node));
    EXPECT_EQ(Tree->LastInsertedClass(), &TLeaf::StaticClassInfo());
    // a leaf under a leaf is refused, nothing is made
    Focus(A1);
    const Integer owned = Root->ComponentCount();
    try {
        Tree->AddComponentToFocusedNode(&TLeaf::StaticClassInfo());
        FAIL();
    } catch (const QxError& e) {
        EXPECT_EQ(e.Message(), u"Triedu TLeaf nie je možné zaradiť do triedy TLeaf!");
    }
    EXPECT_EQ(Root->ComponentCount(), owned);
    EXPECT_EQ(TLeaf::Made, 2);
    // read-only: nothing
    Tree->SetReadOnly(true);
    Focus(B);
    EXPECT_EQ(Tree->AddComponentToFocusedNode(&TFolder::StaticClassInfo()), nullptr);
    Tree->SetReadOnly(false);
    // deleting: never the root, never what refuses
    Focus(A2);
    Tree->DeleteFocusedNode();
    EXPECT_EQ(A->Count(), 1);
    Focus(Root);
    Tree->DeleteFocusedNode();
    EXPECT_NE(Tree->NodeOf(Root), nullptr);
    auto* pinned = Make<TPinned>(Root, B, u"Pin");
    Tree->Load(Root);
    Focus(pinned);
    Tree->DeleteFocusedNode();
    EXPECT_EQ(pinned->Parent(), B);
}

TEST_F(ComponentTree, MovingByCommandsFollowsTheRulesAndWarns) {
    Tree->Load(Root);
    Focus(A2);
    EXPECT_TRUE(Tree->MoveFocusedNode(mdUp));
    EXPECT_EQ(A->GetItem(0), A2);
    EXPECT_TRUE(Tree->MoveFocusedNode(mdDown));
    EXPECT_EQ(A->GetItem(1), A2);
    // out of its parent, one level up, right after it
    EXPECT_TRUE(Tree->MoveFocusedNode(mdLeft));
    EXPECT_EQ(A2->Parent(), Root);
    EXPECT_EQ(A2->ItemIndex(), 1);
    EXPECT_EQ(Shown(), (std::vector<String>{u"Root", u"  A", u"    A1", u"  A2", u"  B"}));
    EXPECT_EQ(Model(), (std::vector<String>{u"Root", u"  A", u"    A1", u"  A2", u"  B"}));
    // a child of the root cannot go further left: warning
    fScript.Answer(1);
    EXPECT_FALSE(Tree->MoveFocusedNode(mdLeft));
    ASSERT_EQ(fScript.Questions().size(), 1u);
    EXPECT_EQ(fScript.Questions()[0].Caption, u"Upozornenie");
    EXPECT_EQ(fScript.Questions()[0].Text, u"Požadovaný presun nie je možné vykonať.");
    // right: into the previous sibling, as its last child
    EXPECT_TRUE(Tree->MoveFocusedNode(mdRight));
    EXPECT_EQ(A2->Parent(), A);
    EXPECT_EQ(A2->ItemIndex(), 1);
    // the first child has no previous sibling; a leaf refuses to become a leaf's child
    Focus(A1);
    fScript.Answer(1);
    EXPECT_FALSE(Tree->MoveFocusedNode(mdRight));
    Focus(A2);
    fScript.Answer(1);
    EXPECT_FALSE(Tree->MoveFocusedNode(mdRight));
    EXPECT_EQ(A2->Parent(), A);
    EXPECT_EQ(Model(), (std::vector<String>{u"Root", u"  A", u"    A1", u"    A2", u"  B"}));
}

TEST_F(ComponentTree, DroppingNodesMovesComponentsAndNothingGoesBesideTheRoot) {
    Tree->Load(Root);
    Tree->SetExpanded(Tree->NodeOf(A), true);
    // B dropped on the root node: the root's last child; above the root: its first child
    Focus(B);
    TRect rootRow = Tree->GetDisplayRect(Tree->NodeOf(Root));
    EXPECT_TRUE(Tree->DropSelectionAt(Tree, 10, rootRow.Top + rootRow.Height() / 2));
    EXPECT_EQ(Root->GetItem(Root->Count() - 1), B);
    Focus(B);
    rootRow = Tree->GetDisplayRect(Tree->NodeOf(Root));
    EXPECT_TRUE(Tree->DropSelectionAt(Tree, 10, rootRow.Top + 1));
    EXPECT_EQ(Root->GetItem(0), B);
    EXPECT_EQ(Shown(), (std::vector<String>{u"Root", u"  B", u"  A", u"    A1", u"    A2"}));
    // A1 dropped below A2
    Focus(A1);
    const TRect a2 = Tree->GetDisplayRect(Tree->NodeOf(A2));
    EXPECT_TRUE(Tree->DropSelectionAt(Tree, 10, a2.Bottom - 1));
    EXPECT_EQ(Model(), (std::vector<String>{u"Root", u"  B", u"  A", u"    A2", u"    A1"}));
    EXPECT_EQ(Shown(), Model());
    // onto B: its last child
    Focus(A1);
    const TRect b = Tree->GetDisplayRect(Tree->NodeOf(B));
    EXPECT_TRUE(Tree->DropSelectionAt(Tree, 10, b.Top + b.Height() / 2));
    EXPECT_EQ(A1->Parent(), B);
    // a leaf dropped onto a leaf is refused, nothing changes
    Focus(A2);
    const TRect a1 = Tree->GetDisplayRect(Tree->NodeOf(A1));
    Tree->DropSelectionAt(Tree, 10, a1.Top + a1.Height() / 2);
    EXPECT_EQ(A2->Parent(), A);
    EXPECT_FALSE(Tree->NodeMoved());
    // the root is not dragged; read-only trees drag nothing
    EXPECT_FALSE(Tree->OnDragAllowed);

    const auto file = std::filesystem::temp_directory_path() / "kb_component_tree.png";
    SaveControlPicture(Form, FromUtf8(file.string()));
}

namespace {
class TreeScrolling : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        InitializeQALVirtualStringTree();
        Form = new TForm();
        Form->SetBounds(0, 0, 300, 200);
        Tree = new TQALVirtualStringTree(Form);
        Tree->SetParent(Form);
        Tree->SetBounds(0, 0, 200, 120);
        Tree->Header()->Options |= HdrOpt(hoVisible);
        for (const char16_t* t : {u"Číslo", u"Názov", u"Poznámka"}) Tree->Header()->AddColumn(t, 100);
        Form->Show();
    }
    void TearDown() override {
        delete Form;
        FinalizeQALVirtualStringTree();
        ControlsFixture::TearDown();
    }
    bool Shows(Cardinal ABit) { return GetWindowLong(Tree->Handle(), GWL_STYLE) & NativeInt(ABit); }
    static LPARAM At(Integer X, Integer Y) { return LPARAM((Y << 16) | (X & 0xFFFF)); }
    TForm* Form = nullptr;
    TQALVirtualStringTree* Tree = nullptr;
};
} // namespace

TEST_F(TreeScrolling, BarsFollowRowsAndColumnsAndScrollByMessagesAndWheel) {
    Tree->UpdateScrollBars();
    EXPECT_FALSE(Shows(WS_VSCROLL)); // no rows yet
    EXPECT_TRUE(Shows(WS_HSCROLL));  // three columns of 100 in 200
    Tree->SetRootNodeCount(50);
    Tree->UpdateScrollBars();
    ASSERT_TRUE(Shows(WS_VSCROLL));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(Tree->Handle(), SB_VERT, si));
    EXPECT_EQ(si.nMax, 50 * Tree->DefaultNodeHeight() - 1);
    EXPECT_EQ(Integer(si.nPage), Tree->ClientHeight() - Tree->Header()->Height);
    const Integer rowH = Tree->DefaultNodeHeight();
    const Integer maxTop = 50 * rowH - (Tree->ClientHeight() - Tree->Header()->Height);
    struct Case { Cardinal Msg; WPARAM W; Integer Top; };
    const Case cases[] = {
        {WM_VSCROLL, SB_LINEDOWN, rowH},
        {WM_VSCROLL, SB_LINEUP, 0},
        {WM_VSCROLL, SB_LINEUP, 0}, // never above the first row
        {WM_VSCROLL, SB_PAGEDOWN, Tree->ClientHeight() - Tree->Header()->Height},
        {WM_VSCROLL, SB_BOTTOM, maxTop},
        {WM_VSCROLL, SB_LINEDOWN, maxTop}, // never past the last row
        {WM_VSCROLL, SB_TOP, 0},
        {WM_VSCROLL, WPARAM(SB_THUMBTRACK | (100 << 16)), 100},
        {WM_MOUSEWHEEL, WPARAM(uint16_t(int16_t(-120))) << 16, 100 + 3 * rowH},
        {WM_MOUSEWHEEL, WPARAM(uint16_t(int16_t(240))) << 16, 100 - 3 * rowH},
    };
    for (const Case& c : cases) {
        Tree->Perform(c.Msg, c.W, 0);
        EXPECT_EQ(Tree->TopOffset(), c.Top) << c.Msg << " " << c.W;
        EXPECT_EQ(GetScrollPos(Tree->Handle(), SB_VERT), c.Top);
    }
    // the rows under the header move with the offset
    Tree->Perform(WM_VSCROLL, SB_TOP, 0);
    Tree->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Tree->GetNodeAt(5, Tree->Header()->Height + 1)->Index, 1u);
    // horizontally: the columns are wider than the client by about one column
    Tree->Perform(WM_HSCROLL, SB_PAGERIGHT, 0);
    EXPECT_EQ(Tree->LeftOffset(), 300 - Tree->ClientWidth());
    Tree->Perform(WM_HSCROLL, SB_LINELEFT, 0);
    EXPECT_EQ(Tree->LeftOffset(), 300 - Tree->ClientWidth() - 16);
    // a collapse to a few rows takes the vertical bar away and the offset back to the top
    Tree->SetRootNodeCount(2);
    Tree->UpdateScrollBars();
    EXPECT_FALSE(Shows(WS_VSCROLL));
    EXPECT_EQ(Tree->TopOffset(), 0);
    // keys keep the focused row in view
    Tree->SetRootNodeCount(50);
    Tree->UpdateScrollBars();
    Tree->Perform(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(Tree->TopOffset(), maxTop);
    // a picture to look at: header, rows scrolled to the end and both bars
    TTreeEvents events;
    Tree->OnGetText = TVSTGetTextEvent(&events, &TTreeEvents::RowText);
    Tree->Perform(WM_HSCROLL, SB_LINERIGHT, 0);
    SaveControlPicture(Form, FromUtf8((std::filesystem::temp_directory_path() / "kb_tree_scrolled.png").string()));
}

// A handler of a moving key that frees the tree (the chosen row closes what shows it): the key's handling ends
// without touching the freed tree.
struct TTreeFreer : TObject {
    TQALVirtualStringTree** Tree;
    explicit TTreeFreer(TQALVirtualStringTree** ATree) : Tree(ATree) {}
    void Free() {
        delete *Tree;
        *Tree = nullptr;
    }
    void Key(TObject*, Word&, TShiftState) { Free(); }
    void Change(TBaseVirtualTree*, PVirtualNode) { Free(); }
    void Focus(TBaseVirtualTree*, PVirtualNode, Integer) { Free(); }
};

TEST_F(TreeScrolling, ATreeFreedByAHandlerOfAMovingKeyIsLeftAlone) {
    struct Case {
        const char* Handler;
        void (*Hook)(TQALVirtualStringTree*, TTreeFreer*);
        WPARAM Key;
    };
    auto onKey = [](TQALVirtualStringTree* t, TTreeFreer* f) { t->OnKeyDown = TKeyboardEvent(f, &TTreeFreer::Key); };
    auto onChange = [](TQALVirtualStringTree* t, TTreeFreer* f) { t->OnChange = TVTChangeEvent(f, &TTreeFreer::Change); };
    auto onFocus = [](TQALVirtualStringTree* t, TTreeFreer* f) {
        t->OnFocusChanged = TVTFocusChangeEvent(f, &TTreeFreer::Focus);
    };
    const Case cases[] = {
        {"OnKeyDown", onKey, VK_DOWN},  {"OnKeyDown", onKey, VK_PRIOR}, {"OnKeyDown", onKey, VK_HOME},
        {"OnChange", onChange, VK_DOWN}, {"OnChange", onChange, VK_END}, {"OnFocusChanged", onFocus, VK_DOWN},
        {"OnFocusChanged", onFocus, VK_UP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Handler) + " " + std::to_string(c.Key));
        if (!Tree) {
            Tree = new TQALVirtualStringTree(Form);
            Tree->SetParent(Form);
            Tree->SetBounds(0, 0, 200, 120);
        }
        Tree->SetRootNodeCount(5);
        TTreeFreer freer(&Tree);
        c.Hook(Tree, &freer);
        Tree->Perform(WM_KEYDOWN, c.Key, 0);
        EXPECT_EQ(Tree, nullptr);
    }
}

TEST_F(TreeScrolling, HeaderEdgesResizeColumnsByMouseAndTheBarFollows) {
    Tree->SetColumnVisible(2, false);
    Tree->UpdateScrollBars();
    EXPECT_FALSE(Shows(WS_HSCROLL));
    const Integer y = Tree->Header()->Height / 2;
    EXPECT_EQ(Tree->ColumnResizeEdgeAt(100, y), 0);
    EXPECT_EQ(Tree->ColumnResizeEdgeAt(50, y), -1);
    EXPECT_EQ(Tree->ColumnResizeEdgeAt(100, y + Tree->Header()->Height), -1); // rows, not the header
    Tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(101, y));
    Tree->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(161, y));
    Tree->Perform(WM_LBUTTONUP, 0, At(161, y));
    EXPECT_EQ(Tree->Header()->Column(0)->Width, 160);
    EXPECT_TRUE(Shows(WS_HSCROLL)); // 260 wide now
    // never narrower than a grip
    Tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(160, y));
    Tree->Perform(WM_MOUSEMOVE, MK_LBUTTON, At(0, y));
    Tree->Perform(WM_LBUTTONUP, 0, At(0, y));
    EXPECT_EQ(Tree->Header()->Column(0)->Width, 10);
    // a column that may not be resized has no grip; without the header option none has
    Tree->Header()->Column(0)->Options &= TVTColumnOptions(~ColOpt(coResizable));
    EXPECT_EQ(Tree->ColumnResizeEdgeAt(10, y), -1);
    Tree->Header()->Options &= TVTHeaderOptions(~HdrOpt(hoColumnResize));
    EXPECT_EQ(Tree->ColumnResizeEdgeAt(110, y), -1);
    // the scrolling style hook is registered for the tree
    const auto* hooks = TCustomStyleEngine::RegisteredHooks(&TQALVirtualStringTree::StaticClassInfo());
    ASSERT_NE(hooks, nullptr);
    EXPECT_FALSE(hooks->empty());
}

TEST_F(ComponentTree, AComponentFreedFromOutsideTakesItsNodeAlong) {
    // the host frees components the tree shows: the nodes go with them instead of pointing at freed ones
    Tree->Load(Root);
    Focus(A2);
    delete A2;
    A2 = nullptr;
    Tree->Repaint();
    EXPECT_EQ(Shown(), (std::vector<String>{u"Root", u"  A", u"    A1", u"  B"}));
    delete A;
    A = nullptr;
    A1 = nullptr; // went with its parent or is a root's child now: the model says which
    EXPECT_EQ(Shown(), Model());
    delete Root;
    Root = nullptr;
    Tree->Repaint();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Tree->RootComponent(), nullptr);
    Tree->DeleteFocusedNode();
}

// The handler asked whether a component has children is handed it and may free it: its node goes with it, and the
// load or the expansion in hand goes on with what is left.
TEST_F(ComponentTree, AComponentFreedByTheHandlerAskedAboutItsChildrenTakesItsNodeAlong) {
    struct TFreer {
        TQxHierarchicalComponent* Victim = nullptr;
        void Ask(TCustomVirtualStringTree*, TQxHierarchicalComponent* C, bool&) {
            if (C != Victim) return;
            Victim = nullptr;
            delete C;
        }
    };
    const struct {
        const char* Freed;
        bool AtLoad; // else at the expansion of A
    } cases[] = {{"Root", true}, {"A", true}, {"A", false}, {"A1", false}, {"A2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Freed) + (c.AtLoad ? " at the load" : " at the expansion"));
        TearDown();
        SetUp();
        TFreer freer;
        if (!c.AtLoad) Tree->Load(Root);
        const std::string freed = c.Freed;
        freer.Victim = freed == "Root" ? static_cast<TQxHierarchicalComponent*>(Root)
                       : freed == "A"  ? static_cast<TQxHierarchicalComponent*>(A)
                       : freed == "A1" ? static_cast<TQxHierarchicalComponent*>(A1)
                                       : A2;
        Tree->OnNodeHasChildren = TQxComponentTreeViewNodeTestEvent(&freer, &TFreer::Ask);
        TFolder* root = Root;
        if (freed == "Root") Root = nullptr;
        if (c.AtLoad) Tree->Load(root);
        else Tree->SetExpanded(Tree->NodeOf(A), true);
        EXPECT_EQ(freer.Victim, nullptr) << "the handler was not asked about it";
        Tree->OnNodeHasChildren = nullptr;
        Tree->FullExpand();
        if (Root) EXPECT_EQ(Shown(), Model());
        else EXPECT_TRUE(Shown().empty());
    }
}

// A node dragged within a tree with the mouse whose handler frees the form with the tree: as the view is asked
// whether it takes the node, and as a string tree's drop runs. The drag ends without touching the freed tree.
namespace {
struct TDragFreer {
    TForm** Form = nullptr;
    void Free() {
        TForm* f = *Form;
        *Form = nullptr;
        delete f;
    }
    void Allowed(TBaseVirtualTree*, PVirtualNode, Integer, bool& AAllowed) { AAllowed = true; }
    void Over(TBaseVirtualTree*, TObject*, TPoint, TDropMode, bool& AAccept) {
        AAccept = true;
        Free();
    }
    void Dropped(TBaseVirtualTree*, TObject*, const std::vector<String>&, TPoint, Integer&, TDropMode) { Free(); }
};

// A press on one row, the pointer moved with the button held onto another, and let go there.
void DragRow(TBaseVirtualTree* ATree, const TRect& AFrom, const TRect& ATo) {
    auto at = [](Integer X, Integer Y) { return (static_cast<LPARAM>(Y & 0xFFFF) << 16) | (X & 0xFFFF); };
    const HWND h = ATree->Handle();
    const Integer to = ATo.Top + ATo.Height() / 2;
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, at(10, AFrom.Top + AFrom.Height() / 2));
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, at(10, to));
    SendMessage(h, WM_LBUTTONUP, 0, at(10, to));
}
} // namespace

TEST_F(ComponentTree, ADragWhoseTargetsHandlerFreesTheTreeEndsWithIt) {
    Tree->Load(Root);
    TDragFreer freer{&Form};
    Tree->OnDragOver = TVTDragOverEvent(&freer, &TDragFreer::Over);
    DragRow(Tree, Tree->GetDisplayRect(Tree->NodeOf(B)), Tree->GetDisplayRect(Tree->NodeOf(Root)));
    EXPECT_EQ(Form, nullptr);
}

TEST_F(TreeScrolling, ADropWhoseHandlerFreesTheTreeEndsWithIt) {
    Tree->SetRootNodeCount(3);
    TDragFreer freer{&Form};
    Tree->OnDragAllowed = TVTDragAllowedEvent(&freer, &TDragFreer::Allowed);
    Tree->OnDragDrop = TVTDragDropEvent(&freer, &TDragFreer::Dropped);
    DragRow(Tree, Tree->GetDisplayRect(Tree->GetFirst()->NextSibling), Tree->GetDisplayRect(Tree->GetFirst()));
    EXPECT_EQ(Form, nullptr);
}
