// The children of a virtual tree's node keep their positions as indices, and their count, through every kind of
// insertion, removal and move.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/VirtualTrees.h"

namespace {

// Each child's index is its position; the node counts its children.
void ExpectNumbered(PVirtualNode AParent) {
    Cardinal i = 0;
    for (PVirtualNode c = AParent->FirstChild; c; c = c->NextSibling, ++i) {
        ASSERT_EQ(c->Index, i);
        ASSERT_EQ(c->Parent, AParent);
    }
    EXPECT_EQ(AParent->ChildCount, i);
}

PVirtualNode ChildAt(PVirtualNode AParent, Cardinal AIndex) {
    PVirtualNode c = AParent->FirstChild;
    while (c && AIndex--) c = c->NextSibling;
    return c;
}

} // namespace

TEST(VirtualTreeNodes, ChildrenKeepTheirPositionsAsIndices) {
    TVirtualStringTree tree;
    PVirtualNode root = tree.RootNode();
    PVirtualNode other = tree.AddChild(nullptr);
    std::mt19937 rng(11);
    for (int step = 0; step < 400; ++step) {
        const Cardinal n = root->ChildCount;
        const int op = n < 3 ? 0 : int(rng() % 6);
        PVirtualNode some = n ? ChildAt(root, Cardinal(rng() % n)) : nullptr;
        switch (op) {
        case 0: tree.AddChild(nullptr); break;
        case 1: tree.InsertNode(some, amInsertBefore); break;
        case 2: tree.InsertNode(some, amInsertAfter); break;
        case 3:
            if (some != other) tree.DeleteNode(some);
            break;
        case 4: tree.MoveTo(ChildAt(root, n - 1), root->FirstChild, amInsertBefore); break;
        case 5:
            if (some != other) tree.MoveTo(some, other, amAddChildLast);
            break;
        }
        ExpectNumbered(root);
        ExpectNumbered(other);
        if (HasFailure()) return;
    }
}

// A node taken out of the tree is freed with its children whatever their free handler raises: each is asked
// once, the error goes on to the caller, and the parent that lost its last child no longer claims any.
// A node's data is made as it is first asked for: a large size set on a tree of nodes took that size for every
// node at once (INT_MAX: gigabytes a node). What a node holds is kept as the size grows and cut as it shrinks;
// bytes a growth adds read zero, also after a shrink.
TEST(VirtualTreeNodes, NodeDataIsMadeAsItIsAskedForAndKeptAcrossSizes) {
    TVirtualStringTree tree;
    tree.SetRootNodeCount(3);
    PVirtualNode first = tree.RootNode()->FirstChild, second = first->NextSibling;
    EXPECT_EQ(tree.GetNodeData<Integer>(first), nullptr) << "no data without a size";
    tree.SetNodeDataSize(sizeof(Integer));
    *tree.GetNodeData<Integer>(first) = 7;
    EXPECT_EQ(tree.GetNodeData<Integer>(tree.RootNode()), nullptr) << "the root has no data";
    EXPECT_EQ(*tree.GetNodeData<Integer>(tree.AddChild(nullptr)), 0) << "a node made later reads zero";

    tree.SetNodeDataSize(1 << 20);
    for (PVirtualNode n = first; n; n = n->NextSibling) EXPECT_LE(n->Data.size(), sizeof(Integer)) << "reserved at once";
    EXPECT_EQ(*tree.GetNodeData<Integer>(first), 7) << "kept as the size grew";
    EXPECT_EQ(first->Data.size(), size_t(1) << 20);
    EXPECT_EQ(first->Data.back(), 0);

    struct TPair {
        Integer A, B;
    };
    tree.SetNodeDataSize(sizeof(TPair));
    tree.GetNodeData<TPair>(second)->B = 9;
    tree.SetNodeDataSize(sizeof(Integer));
    EXPECT_EQ(tree.GetNodeData<TPair>(second), nullptr) << "larger than the size";
    EXPECT_EQ(*tree.GetNodeData<Integer>(first), 7) << "kept as the size shrank";
    tree.SetNodeDataSize(sizeof(TPair));
    EXPECT_EQ(tree.GetNodeData<TPair>(second)->B, 0) << "what a shrink cut reads zero as the size grows again";

    tree.SetNodeDataSize(INT_MAX);
    tree.SetNodeDataSize(sizeof(Integer));
    EXPECT_EQ(*tree.GetNodeData<Integer>(first), 7);
}

TEST(VirtualTreeNodes, NodesTakenOutAreFreedWhateverTheirHandlerRaises) {
    struct TFreed : TObject {
        int Asked = 0;
        void On(TBaseVirtualTree*, PVirtualNode) {
            if (++Asked == 1) throw Exception(u"refused");
        }
    } freed;
    TVirtualStringTree tree;
    PVirtualNode top = tree.AddChild(nullptr);
    PVirtualNode gone = tree.AddChild(top);
    for (int i = 0; i < 3; ++i) tree.AddChild(gone);
    tree.ReinitNode(top, true);
    tree.OnFreeNode = TVTFreeNodeEvent(&freed, &TFreed::On);
    EXPECT_THROW(tree.DeleteNode(gone), Exception);
    EXPECT_EQ(freed.Asked, 4);
    EXPECT_EQ(top->ChildCount, 0u);
    EXPECT_FALSE(top->States & VNState(vsHasChildren));
    // the tree goes on
    tree.DeleteNode(tree.AddChild(top));
    EXPECT_EQ(top->ChildCount, 0u);
    tree.OnFreeNode = TVTFreeNodeEvent();
}

// A scroll bar handler that raises leaves the tree to settle its bars again the next time: the handler is asked
// again once the error has gone on to the caller.
TEST(VirtualTreeNodes, AScrollBarHandlerThatRaisesLeavesTheBarsToBeSettledAgain) {
    struct TBars : TObject {
        int Asked = 0;
        void On(TBaseVirtualTree*, Integer, bool) {
            if (++Asked == 1) throw Exception(u"refused");
        }
    } bars;
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* tree = new TVirtualStringTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 200, 100);
    form.Show();
    tree->OnShowScrollBar = TVTScrollBarShowEvent(&bars, &TBars::On);
    tree->BeginUpdate();
    EXPECT_THROW(tree->EndUpdate(), Exception);
    const int asked = bars.Asked;
    tree->BeginUpdate();
    tree->EndUpdate();
    EXPECT_GT(bars.Asked, asked);
    tree->OnShowScrollBar = TVTScrollBarShowEvent();
}

// A handler that deletes the node it initialises, or whose children it makes, ends the work on that node: the
// expansion, the initialisation again or the count in hand touches nothing of it, and the tree goes on.
TEST(VirtualTreeNodes, AHandlerMayDeleteTheNodeItInitialises) {
    struct TDeleter : TObject {
        PVirtualNode Victim = nullptr;
        bool InInit = true; // else in the making of the children
        void Gone(TBaseVirtualTree* ATree, PVirtualNode ANode) {
            if (ANode != Victim) return;
            Victim = nullptr;
            ATree->DeleteNode(ANode);
        }
        void Init(TBaseVirtualTree* ATree, PVirtualNode, PVirtualNode ANode, TVirtualNodeInitStates& AStates) {
            AStates |= VNInit(ivsHasChildren);
            if (InInit) Gone(ATree, ANode);
        }
        void Children(TBaseVirtualTree* ATree, PVirtualNode ANode, Cardinal& ACount) {
            ACount = 2;
            if (!InInit) Gone(ATree, ANode);
        }
    };
    const struct {
        const char* What;
        bool InInit;
        void (*Do)(TVirtualStringTree&, PVirtualNode);
    } cases[] = {
        {"expanded", true, [](TVirtualStringTree& t, PVirtualNode n) { t.SetExpanded(n, true); }},
        {"expanded", false, [](TVirtualStringTree& t, PVirtualNode n) { t.SetExpanded(n, true); }},
        {"initialised again", true, [](TVirtualStringTree& t, PVirtualNode) { t.ReinitNode(t.RootNode(), true); }},
        {"its children counted", true, [](TVirtualStringTree& t, PVirtualNode n) { t.ChildCount(n); }},
        {"its children counted", false, [](TVirtualStringTree& t, PVirtualNode n) { t.ChildCount(n); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.What) + (c.InInit ? ", deleted as it is initialised" : ", deleted as its children are made"));
        TVirtualStringTree tree;
        TDeleter deleter;
        deleter.InInit = c.InInit;
        PVirtualNode before = tree.AddChild(nullptr);
        PVirtualNode victim = tree.AddChild(nullptr);
        PVirtualNode after = tree.AddChild(nullptr);
        tree.OnInitNode = TVTInitNodeEvent(&deleter, &TDeleter::Init);
        tree.OnInitChildren = TVTInitChildrenEvent(&deleter, &TDeleter::Children);
        if (!c.InInit) tree.ValidateNode(victim);
        deleter.Victim = victim;
        c.Do(tree, victim);
        EXPECT_EQ(deleter.Victim, nullptr) << "the handler did not run";
        EXPECT_EQ(tree.RootNode()->ChildCount, 2u);
        EXPECT_EQ(tree.RootNode()->FirstChild, before);
        EXPECT_EQ(tree.RootNode()->LastChild, after);
        // the tree goes on
        tree.SetExpanded(after, true);
        EXPECT_EQ(after->ChildCount, 2u);
    }
}

namespace {

// A tree that takes keys from the test.
struct TKeyedTree : TVirtualStringTree {
    using TVirtualStringTree::TVirtualStringTree;
    void Key(Word AKey) { KeyDown(AKey, 0); }
};

// A tree whose nodes have names.
struct TNamedTree {
    TKeyedTree Tree;
    std::map<PVirtualNode, std::string> Names;
    PVirtualNode Add(PVirtualNode AParent, const std::string& AName) {
        PVirtualNode n = Tree.AddChild(AParent);
        Names[n] = AName;
        return n;
    }
    // root: P (A B C), Q; answers P
    PVirtualNode AddFamily() {
        PVirtualNode p = Add(nullptr, "P");
        for (const char* name : {"A", "B", "C"}) Add(p, name);
        Add(nullptr, "Q");
        return p;
    }
    PVirtualNode Named(const std::string& AName) {
        for (const auto& [node, name] : Names)
            if (name == AName) return node;
        return nullptr;
    }
    std::string NameOf(PVirtualNode ANode) { return ANode ? Names.at(ANode) : "nil"; }
    // The nodes under ANode by their links.
    Cardinal Count(PVirtualNode ANode) {
        Cardinal count = 0;
        for (PVirtualNode c = ANode->FirstChild; c; c = c->NextSibling) count += 1 + Count(c);
        return count;
    }
    // The nodes under ANode by their links, as "name(children) name".
    std::string Shape(PVirtualNode ANode) {
        std::string s;
        for (PVirtualNode c = ANode->FirstChild; c; c = c->NextSibling) {
            if (!s.empty()) s += " ";
            s += NameOf(c);
            if (c->FirstChild) s += "(" + Shape(c) + ")";
        }
        return s;
    }
};

// A handler that does something once, on the node of a name, and notes the nodes initialised.
struct TOnce : TObject {
    TNamedTree* Named = nullptr;
    std::string On;
    std::function<void(TBaseVirtualTree*, PVirtualNode)> Do;
    std::vector<std::string> Inits;
    void Free(TBaseVirtualTree* ATree, PVirtualNode ANode) { Fire(ATree, ANode); }
    void Init(TBaseVirtualTree* ATree, PVirtualNode, PVirtualNode ANode, TVirtualNodeInitStates&) {
        Inits.push_back(Named->NameOf(ANode));
        Fire(ATree, ANode);
    }
    void Fire(TBaseVirtualTree* ATree, PVirtualNode ANode) {
        if (Named->NameOf(ANode) != On) return;
        On.clear();
        Do(ATree, ANode);
    }
};

} // namespace

// A free handler may delete, empty or move a node of the subtree being freed, the node itself or its parent, or a
// node elsewhere, focus or select one of the subtree, or add a node into it: every node is freed once, its handler
// asked once, the tree keeps what was not deleted, and neither the focus nor the selection holds a freed node.
TEST(VirtualTreeNodes, AFreeHandlerMayDeleteANodeOfTheSubtreeBeingFreed) {
    enum TDoes { Delete, DeleteChildren, NoChildren, MoveToOther, Focus, Select, AddInto, InsertAfter };
    struct TFreeing : TObject {
        TNamedTree* Named = nullptr;
        std::string On, Victim;
        TDoes Does = Delete;
        std::map<std::string, int> Asked;
        void Free(TBaseVirtualTree* ATree, PVirtualNode ANode) {
            const std::string name = Named->NameOf(ANode);
            ++Asked[name];
            if (name != On) return;
            On.clear();
            PVirtualNode victim = Named->Named(Victim);
            switch (Does) {
            case Delete: ATree->DeleteNode(victim); break;
            case DeleteChildren: ATree->DeleteChildren(victim); break;
            case NoChildren: ATree->SetChildCount(victim, 0); break;
            case MoveToOther: ATree->MoveTo(victim, Named->Named("other"), amAddChildLast); break;
            case Focus: ATree->SetFocusedNode(victim); break;
            case Select: ATree->SetSelected(victim, true); break;
            case AddInto: ATree->AddChild(victim); break;
            case InsertAfter: ATree->InsertNode(victim, amInsertAfter); break;
            }
        }
    };
    const struct {
        const char* Call; // what takes the nodes out
        const char* On;   // whose free handler
        TDoes Does;
        const char* Victim;
        const char* Left; // the tree afterwards
    } cases[] = {
        {"delete top", "top", Delete, "a", "other"},
        {"delete top", "a1", Delete, "b", "other"},
        {"delete top", "b", Delete, "top", "other"},
        {"delete top", "a1", Delete, "a", "other"},
        {"delete top", "a1", DeleteChildren, "top", "other"},
        {"delete top", "b", NoChildren, "top", "other"},
        {"delete top", "a1", MoveToOther, "b", "other"},
        {"delete top", "top", Delete, "other", ""},
        // b's handler ran before a's
        {"delete top", "a", Focus, "b", "other"},
        {"delete top", "a", Select, "b", "other"},
        {"delete top", "a1", AddInto, "a", "other"},
        {"delete top", "a1", InsertAfter, "a1", "other"},
        {"delete top", "a1", InsertAfter, "top", "other"},
        {"delete the children of top", "a1", Delete, "top", "other"},
        {"delete the children of top", "a", Delete, "b", "top other"},
        {"no children for top", "b", Delete, "top", "other"},
        {"no children for top", "a1", Delete, "top", "other"},
        {"clear", "a1", Delete, "other", ""},
    };
    for (const auto& c : cases) {
        const char* does[] = {"deletes",  "empties",       "takes the children of", "moves",
                              "focuses", "selects",       "adds a child to",       "inserts after"};
        SCOPED_TRACE(std::string(c.Call) + ", the handler of " + c.On + " " + does[c.Does] + " " + c.Victim);
        TNamedTree named;
        PVirtualNode top = named.Add(nullptr, "top");
        PVirtualNode a = named.Add(top, "a");
        named.Add(a, "a1");
        named.Add(top, "b");
        named.Add(nullptr, "other");
        named.Tree.ReinitNode(named.Tree.RootNode(), true);
        TFreeing freeing;
        freeing.Named = &named;
        freeing.On = c.On;
        freeing.Victim = c.Victim;
        freeing.Does = c.Does;
        named.Tree.OnFreeNode = TVTFreeNodeEvent(&freeing, &TFreeing::Free);
        const std::string call = c.Call;
        if (call == "delete top") named.Tree.DeleteNode(top);
        else if (call == "delete the children of top") named.Tree.DeleteChildren(top);
        else if (call == "no children for top") named.Tree.SetChildCount(top, 0);
        else named.Tree.Clear();
        EXPECT_TRUE(freeing.On.empty()) << "the handler was not asked";
        EXPECT_EQ(named.Shape(named.Tree.RootNode()), c.Left);
        for (const auto& [name, asked] : freeing.Asked) EXPECT_EQ(asked, 1) << name;
        EXPECT_EQ(named.Tree.FocusedNode(), nullptr) << "the focus on a freed node";
        EXPECT_EQ(named.Tree.SelectedCount(), 0u) << "a freed node counted as selected";
        // the tree goes on
        named.Tree.OnFreeNode = TVTFreeNodeEvent();
        named.Tree.AddChild(nullptr);
        named.Tree.FullExpand();
        EXPECT_EQ(named.Tree.TotalCount(), named.Count(named.Tree.RootNode()));
    }
}

namespace {
void Paint(TNamedTree& ATree) {
    ATree.Tree.SetBounds(0, 0, 200, 200);
    TBitmap bitmap;
    bitmap.SetSize(200, 200);
    ATree.Tree.PaintTree(bitmap.Canvas(), TRect(0, 0, 200, 200));
}
std::string UpFromQ(TNamedTree& ATree) {
    ATree.Tree.SetFocusedNode(ATree.Named("Q"));
    ATree.Tree.Key(VK_UP);
    return ATree.NameOf(ATree.Tree.FocusedNode());
}
} // namespace

// A node's initialisation, reached by a walk, may delete the node, its parent, its first or next sibling or itself with its next
// sibling: the walk reads nothing deleted, answers a node still in the tree (the one in the deleted one's place) or
// nil once the node it stood on went, counts what is left, and the tree goes on.
TEST(VirtualTreeNodes, AWalkGoesOnOverNodesItsInitialisationDeleted) {
    enum TVictim { Self, Parent, NextSibling, FirstSibling, SelfAndNextSibling };
    struct TInit : TObject {
        TNamedTree* Named = nullptr;
        TVictim Victim = Self;
        bool Armed = false, Done = false;
        std::string Fired;
        void Init(TBaseVirtualTree* ATree, PVirtualNode, PVirtualNode ANode, TVirtualNodeInitStates&) {
            if (!Armed) return;
            Fired += (Fired.empty() ? "" : " ") + Named->NameOf(ANode);
            // the first of the children, or of the nodes after P, that the walk initialises
            if (Done || Named->NameOf(ANode) == "P") return;
            Done = true;
            switch (Victim) {
            case Self: ATree->DeleteNode(ANode); break;
            case Parent: ATree->DeleteNode(ANode->Parent); break;
            case NextSibling: ATree->DeleteNode(ANode->NextSibling); break;
            case FirstSibling: ATree->DeleteNode(ANode->Parent->FirstChild); break;
            case SelfAndNextSibling: {
                PVirtualNode next = ANode->NextSibling;
                ATree->DeleteNode(ANode);
                ATree->DeleteNode(next);
                break;
            }
            }
        }
    };
    using TWalk = std::string (*)(TNamedTree&);
    const struct {
        const char* Walk;
        const char* Ready; // initialised before: A, B, C
        TWalk Do;
        TVictim Victim;
        const char* Fired;
        const char* Answer;
    } cases[] = {
        {"first child", "", [](TNamedTree& t) { return t.NameOf(t.Tree.GetFirstChild(t.Named("P"))); }, Self, "A B", "B"},
        {"first child", "", [](TNamedTree& t) { return t.NameOf(t.Tree.GetFirstChild(t.Named("P"))); }, Parent, "A", "nil"},
        {"first child", "", [](TNamedTree& t) { return t.NameOf(t.Tree.GetFirstChild(t.Named("P"))); }, NextSibling, "A", "A"},
        {"last child", "", [](TNamedTree& t) { return t.NameOf(t.Tree.GetLastChild(t.Named("P"))); }, Self, "C B", "B"},
        {"last child", "", [](TNamedTree& t) { return t.NameOf(t.Tree.GetLastChild(t.Named("P"))); }, Parent, "C", "nil"},
        {"next sibling", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNextSibling(t.Named("A"))); }, Self, "B C", "C"},
        {"next sibling", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNextSibling(t.Named("A"))); }, Parent, "B", "nil"},
        {"next sibling", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNextSibling(t.Named("A"))); }, NextSibling, "B", "B"},
        {"previous sibling", "C", [](TNamedTree& t) { return t.NameOf(t.Tree.GetPreviousSibling(t.Named("C"))); }, Self, "B A", "A"},
        {"previous sibling", "C", [](TNamedTree& t) { return t.NameOf(t.Tree.GetPreviousSibling(t.Named("C"))); }, Parent, "B", "nil"},
        {"previous sibling", "C", [](TNamedTree& t) { return t.NameOf(t.Tree.GetPreviousSibling(t.Named("C"))); }, NextSibling, "B", "B"},
        {"next", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNext(t.Named("A"))); }, Self, "B C", "C"},
        {"next", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNext(t.Named("A"))); }, Parent, "B", "nil"},
        {"next", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNext(t.Named("A"))); }, NextSibling, "B", "B"},
        {"next visible", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNextVisible(t.Named("A"))); }, Self, "B C", "C"},
        {"next visible", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNextVisible(t.Named("A"))); }, Parent, "B", "nil"},
        {"next visible", "A", [](TNamedTree& t) { return t.NameOf(t.Tree.GetNextVisible(t.Named("A"))); }, NextSibling, "B", "B"},
        {"visible count", "", [](TNamedTree& t) { return std::to_string(t.Tree.VisibleCount()); }, Self, "A B C Q", "4"},
        {"visible count", "", [](TNamedTree& t) { return std::to_string(t.Tree.VisibleCount()); }, Parent, "A Q", "1"},
        {"visible count", "", [](TNamedTree& t) { return std::to_string(t.Tree.VisibleCount()); }, NextSibling, "A C Q", "4"},
        {"visible count", "A B", [](TNamedTree& t) { return std::to_string(t.Tree.VisibleCount()); }, FirstSibling, "C Q", "4"},
        {"total count", "", [](TNamedTree& t) { return std::to_string(t.Tree.TotalCount()); }, Self, "A B C Q", "4"},
        {"total count", "", [](TNamedTree& t) { return std::to_string(t.Tree.TotalCount()); }, Parent, "A Q", "1"},
        {"total count", "", [](TNamedTree& t) { return std::to_string(t.Tree.TotalCount()); }, NextSibling, "A C Q", "4"},
        {"total count", "A B", [](TNamedTree& t) { return std::to_string(t.Tree.TotalCount()); }, FirstSibling, "C Q", "4"},
        {"full expansion", "", [](TNamedTree& t) { t.Tree.FullExpand(); return t.Shape(t.Tree.RootNode()); }, Self, "A B C Q", "P(B C) Q"},
        {"full expansion", "", [](TNamedTree& t) { t.Tree.FullExpand(); return t.Shape(t.Tree.RootNode()); }, Parent, "A Q", "Q"},
        {"full expansion", "", [](TNamedTree& t) { t.Tree.FullExpand(); return t.Shape(t.Tree.RootNode()); }, NextSibling, "A C Q", "P(A C) Q"},
        {"paint", "", [](TNamedTree& t) { Paint(t); return t.Shape(t.Tree.RootNode()); }, Self, "A B C Q", "P(B C) Q"},
        {"paint", "", [](TNamedTree& t) { Paint(t); return t.Shape(t.Tree.RootNode()); }, Parent, "A", "Q"},
        {"paint", "", [](TNamedTree& t) { Paint(t); return t.Shape(t.Tree.RootNode()); }, NextSibling, "A C Q", "P(A C) Q"},
        {"end key", "", [](TNamedTree& t) { t.Tree.Key(VK_END); return t.NameOf(t.Tree.FocusedNode()); }, Self, "A B C Q", "Q"},
        {"end key", "", [](TNamedTree& t) { t.Tree.Key(VK_END); return t.NameOf(t.Tree.FocusedNode()); }, Parent, "A", "nil"},
        {"end key", "", [](TNamedTree& t) { t.Tree.Key(VK_END); return t.NameOf(t.Tree.FocusedNode()); }, NextSibling, "A C Q", "Q"},
        {"up key", "", [](TNamedTree& t) { return UpFromQ(t); }, Self, "A B C Q", "C"},
        {"up key", "", [](TNamedTree& t) { return UpFromQ(t); }, Parent, "A", "Q"},
        {"up key", "", [](TNamedTree& t) { return UpFromQ(t); }, NextSibling, "A C Q", "C"},
        {"initialised again", "A C", [](TNamedTree& t) { t.Tree.ReinitNode(t.Named("P"), true); return t.Shape(t.Tree.RootNode()); }, Self, "P A B C", "P(B C) Q"},
        {"initialised again", "A C", [](TNamedTree& t) { t.Tree.ReinitNode(t.Named("P"), true); return t.Shape(t.Tree.RootNode()); }, Parent, "P A", "Q"},
        {"initialised again", "A C", [](TNamedTree& t) { t.Tree.ReinitNode(t.Named("P"), true); return t.Shape(t.Tree.RootNode()); }, NextSibling, "P A C", "P(A C) Q"},
        {"initialised again", "A C", [](TNamedTree& t) { t.Tree.ReinitNode(t.Named("P"), true); return t.Shape(t.Tree.RootNode()); }, SelfAndNextSibling, "P A C", "P(C) Q"},
    };
    const char* victims[] = {"itself", "its parent", "its next sibling", "its first sibling",
                             "itself and its next sibling"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Walk) + ", the node reached deletes " + victims[c.Victim]);
        // root: P (A B C), Q; P is initialised and expanded, the others not
        TNamedTree named;
        PVirtualNode p = named.AddFamily();
        TInit init;
        init.Named = &named;
        init.Victim = c.Victim;
        named.Tree.OnInitNode = TVTInitNodeEvent(&init, &TInit::Init);
        named.Tree.SetExpanded(p, true);
        for (const std::string ready = c.Ready; const char* name : {"A", "B", "C"})
            if (ready.find(name) != std::string::npos) named.Tree.ValidateNode(named.Named(name));
        init.Armed = true;
        EXPECT_EQ(c.Do(named), c.Answer);
        EXPECT_TRUE(init.Done) << "no node reached deleted anything";
        EXPECT_EQ(init.Fired, c.Fired);
        // the tree goes on, and counts what its links hold
        init.Armed = false;
        named.Tree.FullExpand();
        EXPECT_EQ(named.Tree.TotalCount(), named.Count(named.Tree.RootNode()));
        EXPECT_EQ(named.Tree.VisibleCount(), named.Count(named.Tree.RootNode()));
    }
}

// A paint handler may delete the row it paints, its parent or its next sibling: the paint reads nothing deleted,
// ends at a deleted row (the deletion paints the tree again) and goes on past a deleted sibling.
TEST(VirtualTreeNodes, APaintHandlerMayDeleteTheRowItPaints) {
    enum TVictim { Self, Parent, NextSibling };
    struct TPainting : TObject {
        TNamedTree* Named = nullptr;
        TVictim Victim = Self;
        std::string Painted;
        void Paint(TBaseVirtualTree* ATree, TCanvas*, PVirtualNode ANode, Integer, TVSTTextType) {
            const std::string name = Named->NameOf(ANode);
            Painted += (Painted.empty() ? "" : " ") + name;
            if (name != "A") return;
            ATree->DeleteNode(Victim == Self ? ANode : Victim == Parent ? ANode->Parent : ANode->NextSibling);
        }
    };
    const struct {
        TVictim Victim;
        const char* Painted;
        const char* Left;
    } cases[] = {
        {Self, "P A", "P(B C) Q"},
        {Parent, "P A", "Q"},
        {NextSibling, "P A C Q", "P(A C) Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Left);
        TNamedTree named;
        named.AddFamily();
        named.Tree.FullExpand();
        TPainting painting;
        painting.Named = &named;
        painting.Victim = c.Victim;
        named.Tree.OnPaintText = TVTPaintText(&painting, &TPainting::Paint);
        Paint(named);
        EXPECT_EQ(painting.Painted, c.Painted);
        EXPECT_EQ(named.Shape(named.Tree.RootNode()), c.Left);
        named.Tree.OnPaintText = TVTPaintText();
        EXPECT_EQ(named.Tree.VisibleCount(), named.Count(named.Tree.RootNode()));
    }
}

// Focusing a node opens its parents, whose initialisation may delete the parent, the node or another node: the
// focus goes nowhere once the node went, and the focus handler is told of no deleted node.
TEST(VirtualTreeNodes, TheParentsOpenedForTheFocusMayDeleteTheNode) {
    struct TOpening : TObject {
        TNamedTree* Named = nullptr;
        std::string Victim;
        std::vector<std::string> Focused;
        void Init(TBaseVirtualTree* ATree, PVirtualNode, PVirtualNode ANode, TVirtualNodeInitStates&) {
            if (Named->NameOf(ANode) != "P" || Victim.empty()) return;
            ATree->DeleteNode(Named->Named(std::exchange(Victim, std::string())));
        }
        void Focus(TBaseVirtualTree*, PVirtualNode ANode, Integer) { Focused.push_back(Named->NameOf(ANode)); }
    };
    const struct {
        const char* Victim;
        const char* Focus; // the focused node afterwards
        std::vector<std::string> Told;
        const char* Left;
    } cases[] = {
        {"P", "nil", {}, "Q"},
        {"C", "nil", {}, "P(A B) Q"},
        {"Q", "C", {"C"}, "P(A B C)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("the parent's initialisation deletes ") + c.Victim);
        TNamedTree named;
        named.AddFamily();
        TOpening opening;
        opening.Named = &named;
        opening.Victim = c.Victim;
        named.Tree.OnInitNode = TVTInitNodeEvent(&opening, &TOpening::Init);
        named.Tree.OnFocusChanged = TVTFocusChangeEvent(&opening, &TOpening::Focus);
        named.Tree.SetFocusedNode(named.Named("C"));
        EXPECT_TRUE(opening.Victim.empty()) << "the parent was not initialised";
        EXPECT_EQ(named.NameOf(named.Tree.FocusedNode()), c.Focus);
        EXPECT_EQ(opening.Focused, c.Told);
        EXPECT_EQ(named.Shape(named.Tree.RootNode()), c.Left);
    }
}

// A free handler may select or unselect nodes elsewhere while selected nodes of the subtree are still to be freed
// (the handlers run from the last node back): the count stays that of the nodes the tree holds selected.
TEST(VirtualTreeNodes, TheSelectionCountHoldsWhileAFreeHandlerSelects) {
    enum TDoes { SelectOther, ClearThenSelectOther, Clear, UnselectOther };
    const struct {
        bool Multi;
        const char* Selected; // before: of b and other
        TDoes Does;           // the handler of c
        Cardinal Count;
    } cases[] = {
        {false, "b", SelectOther, 1},
        {true, "b", SelectOther, 1},
        {true, "b other", ClearThenSelectOther, 1},
        {true, "b other", Clear, 0},
        {true, "b other", UnselectOther, 0},
        {false, "b", Clear, 0},
    };
    for (const auto& c : cases) {
        const char* does[] = {"selects other", "clears the selection and selects other", "clears the selection",
                              "unselects other"};
        SCOPED_TRACE(std::string(c.Multi ? "multiple" : "single") + " selection of " + c.Selected + ", c's handler " +
                     does[c.Does]);
        TNamedTree named;
        PVirtualNode top = named.Add(nullptr, "top");
        PVirtualNode b = named.Add(top, "b");
        named.Add(top, "c");
        PVirtualNode other = named.Add(nullptr, "other");
        named.Tree.ReinitNode(named.Tree.RootNode(), true);
        if (c.Multi) named.Tree.TreeOptions()->SelectionOptions |= Opt(toMultiSelect);
        for (const std::string selected = c.Selected; PVirtualNode n : {b, other})
            if (selected.find(named.NameOf(n)) != std::string::npos) named.Tree.SetSelected(n, true);
        TOnce once;
        once.Named = &named;
        once.On = "c";
        once.Do = [&](TBaseVirtualTree* ATree, PVirtualNode) {
            switch (c.Does) {
            case SelectOther: ATree->SetSelected(other, true); break;
            case ClearThenSelectOther: ATree->ClearSelection(); ATree->SetSelected(other, true); break;
            case Clear: ATree->ClearSelection(); break;
            case UnselectOther: ATree->SetSelected(other, false); break;
            }
        };
        named.Tree.OnFreeNode = TVTFreeNodeEvent(&once, &TOnce::Free);
        named.Tree.DeleteNode(top);
        EXPECT_TRUE(once.On.empty()) << "the handler was not asked";
        EXPECT_EQ(named.Tree.SelectedCount(), c.Count);
        EXPECT_EQ(named.Tree.GetSortedSelection().size(), size_t(named.Tree.SelectedCount()));
    }
}

// Initialising a node's children again does each child that is still one of them once, whatever one's
// initialisation deletes or moves: the ones done before it and the ones after, itself, or a child into another
// parent or to another place among its siblings.
TEST(VirtualTreeNodes, InitialisingAgainDoesEachChildOnce) {
    enum TDoes { Delete, MoveBefore, MoveAfter };
    const struct {
        const char* On; // whose initialisation
        TDoes Does;
        std::vector<const char*> Nodes; // deleted, or moved before or after the last one
        std::vector<std::string> Inits;
        const char* Left;
    } cases[] = {
        {"C", Delete, {"B", "D", "C"}, {"P", "A", "B", "C", "E"}, "P(A E) Q(X Y)"},
        {"C", Delete, {"A", "B"}, {"P", "A", "B", "C", "D", "E"}, "P(C D E) Q(X Y)"},
        {"C", Delete, {"D", "E"}, {"P", "A", "B", "C"}, "P(A B C) Q(X Y)"},
        {"A", MoveBefore, {"A", "X"}, {"P", "A", "B", "C", "D", "E"}, "P(B C D E) Q(A X Y)"},
        {"C", MoveBefore, {"C", "X"}, {"P", "A", "B", "C", "D", "E"}, "P(A B D E) Q(C X Y)"},
        {"B", MoveBefore, {"E", "A"}, {"P", "A", "B", "C", "D", "E"}, "P(E A B C D) Q(X Y)"},
        {"C", MoveAfter, {"A", "E"}, {"P", "A", "B", "C", "D", "E"}, "P(B C D E A) Q(X Y)"},
        {"B", MoveAfter, {"Y", "C"}, {"P", "A", "B", "C", "D", "E"}, "P(A B C Y D E) Q(X)"},
    };
    for (const auto& c : cases) {
        std::string nodes;
        for (const char* n : c.Nodes) nodes += std::string(" ") + n;
        SCOPED_TRACE(std::string(c.On) + "'s initialisation " + (c.Does == Delete ? "deletes" : "moves") + nodes);
        // root: P (A B C D E), Q (X Y), all initialised
        TNamedTree named;
        PVirtualNode p = named.Add(nullptr, "P");
        for (const char* n : {"A", "B", "C", "D", "E"}) named.Add(p, n);
        PVirtualNode q = named.Add(nullptr, "Q");
        for (const char* n : {"X", "Y"}) named.Add(q, n);
        named.Tree.ReinitNode(named.Tree.RootNode(), true);
        TOnce once;
        once.Named = &named;
        once.On = c.On;
        once.Do = [&](TBaseVirtualTree* ATree, PVirtualNode) {
            if (c.Does == Delete) {
                for (const char* n : c.Nodes) {
                    PVirtualNode victim = named.Named(n);
                    named.Names.erase(victim);
                    ATree->DeleteNode(victim);
                }
            } else {
                ATree->MoveTo(named.Named(c.Nodes[0]), named.Named(c.Nodes[1]),
                              c.Does == MoveBefore ? amInsertBefore : amInsertAfter);
            }
        };
        named.Tree.OnInitNode = TVTInitNodeEvent(&once, &TOnce::Init);
        named.Tree.ReinitNode(p, true);
        EXPECT_TRUE(once.On.empty()) << "the handler was not asked";
        EXPECT_EQ(once.Inits, c.Inits);
        EXPECT_EQ(named.Shape(named.Tree.RootNode()), c.Left);
    }
}

// A count whose walk initialises a node that moves, inserts or adds a node behind or before the walk's place
// counts each node the tree then holds once.
TEST(VirtualTreeNodes, ACountHoldsWhenAnInitialisationMovesOrAddsANode) {
    enum TDoes { MoveXBehindZ, InsertBeforeX, AddIntoX, MoveZBeforeX };
    const struct {
        const char* On;
        TDoes Does;
    } cases[] = {
        {"z", MoveXBehindZ},
        {"z", InsertBeforeX},
        {"z", AddIntoX},
        {"y", MoveZBeforeX},
    };
    for (bool visible : {false, true})
        for (const auto& c : cases) {
            const char* does[] = {"moves x behind z", "inserts a node before x", "adds a child to x",
                                  "moves z before x"};
            SCOPED_TRACE(std::string(visible ? "visible" : "total") + " count, " + c.On + "'s initialisation " +
                         does[c.Does]);
            TNamedTree named;
            for (const char* n : {"x", "y", "z"}) named.Add(nullptr, n);
            TOnce once;
            once.Named = &named;
            once.On = c.On;
            once.Do = [&](TBaseVirtualTree* ATree, PVirtualNode) {
                PVirtualNode x = named.Named("x");
                switch (c.Does) {
                case MoveXBehindZ: ATree->MoveTo(x, named.Named("z"), amInsertAfter); break;
                case InsertBeforeX: named.Names[ATree->InsertNode(x, amInsertBefore)] = "w"; break;
                case AddIntoX: named.Names[ATree->AddChild(x)] = "x1"; ATree->SetExpanded(x, true); break;
                case MoveZBeforeX: ATree->MoveTo(named.Named("z"), x, amInsertBefore); break;
                }
            };
            named.Tree.OnInitNode = TVTInitNodeEvent(&once, &TOnce::Init);
            const Cardinal count = visible ? named.Tree.VisibleCount() : named.Tree.TotalCount();
            EXPECT_TRUE(once.On.empty()) << "the handler was not asked";
            EXPECT_EQ(count, named.Count(named.Tree.RootNode()));
        }
}

// A sort initialises the children first, whose initialisation may delete or move them, another child or the
// parent: the sort orders the children the parent has then, and reads nothing deleted; the whole tree's sort goes
// on with the branches still there.
TEST(VirtualTreeNodes, ASortOrdersTheChildrenLeftByTheirInitialisation) {
    enum TDoes { Delete, MoveIntoQ };
    struct TByName : TObject {
        TNamedTree* Named = nullptr;
        void Compare(TBaseVirtualTree*, PVirtualNode A, PVirtualNode B, Integer, Integer& AResult) {
            AResult = Named->NameOf(A).compare(Named->NameOf(B));
        }
    };
    const struct {
        bool Whole;     // the whole tree, or P's children
        const char* On; // whose initialisation
        TDoes Does;
        const char* Victim;
        const char* Left;
    } cases[] = {
        {false, "a", Delete, "c", "Q(x) P(a b)"},
        {false, "a", Delete, "a", "Q(x) P(b c)"},
        {false, "a", Delete, "b", "Q(x) P(a c)"},
        {false, "a", Delete, "P", "Q(x)"},
        {false, "a", MoveIntoQ, "c", "Q(x c) P(a b)"},
        {false, "a", MoveIntoQ, "a", "Q(x a) P(b c)"},
        {true, "a", Delete, "P", "Q(x)"},
        {true, "a", Delete, "Q", "P(a b c)"},
        {true, "c", MoveIntoQ, "b", "P(a c) Q(b x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Whole ? "the tree" : "P") + ", " + c.On + "'s initialisation " +
                     (c.Does == Delete ? "deletes " : "moves into Q ") + c.Victim);
        // root: Q (x), P (c a b), none initialised
        TNamedTree named;
        PVirtualNode q = named.Add(nullptr, "Q");
        named.Add(q, "x");
        PVirtualNode p = named.Add(nullptr, "P");
        for (const char* n : {"c", "a", "b"}) named.Add(p, n);
        TByName byName;
        byName.Named = &named;
        named.Tree.OnCompareNodes = TVTCompareEvent(&byName, &TByName::Compare);
        TOnce once;
        once.Named = &named;
        once.On = c.On;
        once.Do = [&](TBaseVirtualTree* ATree, PVirtualNode) {
            PVirtualNode victim = named.Named(c.Victim);
            if (c.Does == MoveIntoQ) {
                ATree->MoveTo(victim, q, amAddChildLast);
            } else {
                named.Names.erase(victim);
                ATree->DeleteNode(victim);
            }
        };
        named.Tree.OnInitNode = TVTInitNodeEvent(&once, &TOnce::Init);
        if (c.Whole) named.Tree.SortTree(0, sdAscending);
        else named.Tree.Sort(p, 0, sdAscending);
        EXPECT_TRUE(once.On.empty()) << "the handler was not asked";
        EXPECT_EQ(named.Shape(named.Tree.RootNode()), c.Left);
        for (PVirtualNode n : {named.Tree.RootNode(), named.Named("P"), named.Named("Q")})
            if (n) ExpectNumbered(n);
        // the tree goes on
        named.Tree.OnInitNode = TVTInitNodeEvent();
        named.Tree.FullExpand();
        EXPECT_EQ(named.Tree.TotalCount(), named.Count(named.Tree.RootNode()));
    }
}

namespace {

// The processor time of the calling thread, in seconds: other work on the machine does not count.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ThreadSecondsOf(const std::function<void()>& ADo) {
    const double t0 = ThreadSeconds();
    ADo();
    return ThreadSeconds() - t0;
}

} // namespace

// A walk over a wide tree whose initialisations delete a node for each node walked costs in step with the tree:
// each deletion looked over every child the walk kept (20,000 top nodes took over a minute and a half).
TEST(VirtualTreeNodes, AWideWalkWhoseHandlersDeleteCostsInStepWithTheTree) {
    struct TDeleter : TObject {
        bool TheChild = false; // of a top node as it is initialised, else each node one level down
        void Init(TBaseVirtualTree* ATree, PVirtualNode, PVirtualNode ANode, TVirtualNodeInitStates&) {
            if (TheChild) {
                if (ATree->GetNodeLevel(ANode) == 0 && ANode->FirstChild) ATree->DeleteNode(ANode->FirstChild);
            } else if (ATree->GetNodeLevel(ANode) == 1) {
                ATree->DeleteNode(ANode);
            }
        }
    };
    enum TWalk { InitialiseAgain, SortTheTree, SortTheTop };
    const Cardinal n = 20000;
    const struct {
        const char* Name;
        TWalk Walk;
        bool TheChild;
        Cardinal Left;
    } cases[] = {
        {"initialisation again", InitialiseAgain, false, n},
        {"the whole tree's sort", SortTheTree, false, n},
        {"the top nodes' sort", SortTheTop, true, 2 * n},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TVirtualStringTree tree;
        // n top nodes of two children each
        for (Cardinal i = 0; i < n; ++i) {
            PVirtualNode top = tree.AddChild(nullptr);
            tree.AddChild(top);
            tree.AddChild(top);
        }
        TDeleter deleter;
        deleter.TheChild = c.TheChild;
        tree.OnInitNode = TVTInitNodeEvent(&deleter, &TDeleter::Init);
        const double seconds = ThreadSecondsOf([&] {
            switch (c.Walk) {
            case InitialiseAgain: tree.ReinitNode(tree.RootNode(), true); break;
            case SortTheTree: tree.SortTree(0, sdAscending); break;
            case SortTheTop: tree.Sort(nullptr, 0, sdDescending); break;
            }
        });
        // a generous bound: the sanitized build takes well under a second
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(tree.RootNode()->ChildCount, n);
        EXPECT_EQ(tree.TotalCount(), c.Left);
    }
}

// The walks over the whole tree go down a chain of any depth: the sort of every branch and the initialisation
// again ran one call deeper per level and overflowed the stack.
TEST(VirtualTreeNodes, AWholeTreeWalkGoesDownADeepChain) {
    struct TInits : TObject {
        Cardinal Count = 0;
        void Init(TBaseVirtualTree*, PVirtualNode, PVirtualNode, TVirtualNodeInitStates&) { ++Count; }
    };
    const Cardinal depth = 200000;
    for (bool sort : {true, false}) {
        SCOPED_TRACE(sort ? "the whole tree's sort" : "initialisation again");
        TVirtualStringTree tree;
        PVirtualNode last = nullptr;
        for (Cardinal i = 0; i < depth; ++i) last = tree.AddChild(last);
        TInits inits;
        tree.OnInitNode = TVTInitNodeEvent(&inits, &TInits::Init);
        if (sort) {
            tree.SortTree(0, sdAscending);
        } else {
            tree.ReinitNode(tree.RootNode(), true);
            EXPECT_EQ(inits.Count, depth);
        }
        EXPECT_EQ(tree.GetNodeLevel(last), depth - 1);
        EXPECT_EQ(tree.TotalCount(), depth);
    }
}

// A compare handler that deletes or moves one of the children being sorted ends the sort: the children stay as
// the tree then has them, and nothing deleted is compared or linked again.
TEST(VirtualTreeNodes, ACompareHandlerThatChangesTheChildrenEndsTheSort) {
    enum TChange { deleteB, moveBIntoQ, addUnderP, deleteP };
    struct TComparer : TObject {
        TNamedTree* Named = nullptr;
        TChange Change = deleteB;
        int Compared = 0;
        void Compare(TBaseVirtualTree* ATree, PVirtualNode A, PVirtualNode B, Integer, Integer& AResult) {
            if (++Compared == 1) {
                PVirtualNode b = Named->Named("b");
                switch (Change) {
                case deleteB:
                    Named->Names.erase(b);
                    ATree->DeleteNode(b);
                    break;
                case moveBIntoQ:
                    ATree->MoveTo(b, Named->Named("Q"), amAddChildLast);
                    break;
                case addUnderP:
                    Named->Add(Named->Named("P"), "i");
                    break;
                case deleteP:
                    ATree->DeleteNode(Named->Named("P"));
                    break;
                }
                return; // b may be one of the two
            }
            AResult = Named->NameOf(B).compare(Named->NameOf(A));
        }
    };
    const struct {
        TChange Change;
        const char* Left;
        const char* Again; // P's children sorted once more
    } cases[] = {
        {deleteB, "Q P(a c d e f g h)", "h g f e d c a"},
        {moveBIntoQ, "Q(b) P(a c d e f g h)", "h g f e d c a"},
        {addUnderP, "Q P(a b c d e f g h i)", "i h g f e d c b a"},
        {deleteP, "Q", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        TNamedTree named;
        named.Add(nullptr, "Q");
        PVirtualNode p = named.Add(nullptr, "P");
        for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "h"}) named.Add(p, n);
        TComparer comparer;
        comparer.Named = &named;
        comparer.Change = c.Change;
        named.Tree.OnCompareNodes = TVTCompareEvent(&comparer, &TComparer::Compare);
        named.Tree.Sort(p, 0, sdAscending);
        EXPECT_EQ(comparer.Compared, 1);
        EXPECT_EQ(named.Shape(named.Tree.RootNode()), c.Left);
        for (PVirtualNode n : {named.Tree.RootNode(), named.Named("Q")}) ExpectNumbered(n);
        if (!c.Again) continue;
        ExpectNumbered(p);
        // the tree goes on, and sorts again
        named.Tree.Sort(p, 0, sdAscending);
        EXPECT_EQ(named.Shape(p), c.Again);
    }
}

// A compare handler that only makes a compared node's children, or sorts them, changes none of the children
// being sorted: the sort goes on to the end. It ended at any change of the tree and left them unsorted.
TEST(VirtualTreeNodes, ACompareThatMakesLazyChildrenStillSorts) {
    enum TAsk { askNothing, askChildren, sortChildren };
    struct TLazy : TObject {
        std::vector<PVirtualNode> Order; // the top nodes in the order added
        TAsk Ask = askNothing;
        Integer Rank(PVirtualNode N) const {
            const auto at = std::find(Order.begin(), Order.end(), N);
            return at == Order.end() ? -1 : Integer(at - Order.begin());
        }
        void Init(TBaseVirtualTree* ATree, PVirtualNode, PVirtualNode ANode, TVirtualNodeInitStates& AStates) {
            if (ATree->GetNodeLevel(ANode) == 0) AStates |= VNInit(ivsHasChildren);
        }
        void Children(TBaseVirtualTree*, PVirtualNode, Cardinal& ACount) { ACount = 2; }
        void Compare(TBaseVirtualTree* ATree, PVirtualNode A, PVirtualNode B, Integer, Integer& AResult) {
            if (Ask != askNothing) {
                ATree->ChildCount(A);
                ATree->ChildCount(B);
            }
            if (Ask == sortChildren && Rank(A) >= 0) ATree->Sort(A, 0, sdAscending);
            AResult = Rank(B) - Rank(A); // the last added first
        }
    };
    for (TAsk ask : {askNothing, askChildren, sortChildren}) {
        SCOPED_TRACE(ask);
        TVirtualStringTree tree;
        TLazy lazy;
        lazy.Ask = ask;
        for (int i = 0; i < 5; ++i) lazy.Order.push_back(tree.AddChild(nullptr));
        tree.OnInitNode = TVTInitNodeEvent(&lazy, &TLazy::Init);
        tree.OnInitChildren = TVTInitChildrenEvent(&lazy, &TLazy::Children);
        tree.OnCompareNodes = TVTCompareEvent(&lazy, &TLazy::Compare);
        tree.Sort(nullptr, 0, sdAscending);
        std::vector<Integer> got;
        for (PVirtualNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) got.push_back(lazy.Rank(n));
        EXPECT_EQ(got, (std::vector<Integer>{4, 3, 2, 1, 0}));
        ExpectNumbered(tree.RootNode());
    }
}

// The first count of a tree whose children are made as the count reaches their parents walks it once: the
// children made for the node the walk stands on lie ahead of it. It walked the tree twice: as long as a count
// whose children were made before it, and a walk more. A node its handler leaves uninitialised is initialised
// again by every walk that reaches it, so its initialisations count the walks (no clock: a loaded machine made
// a timed comparison fail).
TEST(VirtualTreeNodes, TheFirstCountOfALazyTreeWalksItOnce) {
    struct TLazy : TObject {
        Cardinal Inits = 0;
        PVirtualNode Watched = nullptr;
        Cardinal WatchedInits = 0;
        void Init(TBaseVirtualTree* ATree, PVirtualNode, PVirtualNode ANode, TVirtualNodeInitStates& AStates) {
            ++Inits;
            if (ATree->GetNodeLevel(ANode) == 0) AStates |= VNInit(ivsHasChildren);
            else if (!Watched) Watched = ANode; // the first leaf: a node with children is marked initialised as they are made
            if (ANode == Watched) {
                ++WatchedInits;
                ANode->States &= ~VNState(vsInitialized);
            }
        }
        void Children(TBaseVirtualTree*, PVirtualNode, Cardinal& ACount) { ACount = 100; }
    };
    const Cardinal top = 400, all = top * 101;
    TVirtualStringTree tree;
    TLazy lazy;
    tree.OnInitNode = TVTInitNodeEvent(&lazy, &TLazy::Init);
    tree.OnInitChildren = TVTInitChildrenEvent(&lazy, &TLazy::Children);
    tree.SetRootNodeCount(top);
    EXPECT_EQ(tree.TotalCount(), all);
    const Cardinal firstCount = lazy.WatchedInits;
    EXPECT_EQ(lazy.Inits, all + firstCount - 1);
    // a count of the tree once made walks it once
    lazy.WatchedInits = 0;
    EXPECT_EQ(tree.TotalCount(), all);
    EXPECT_GT(lazy.WatchedInits, 0u);
    EXPECT_EQ(firstCount, lazy.WatchedInits);
}
