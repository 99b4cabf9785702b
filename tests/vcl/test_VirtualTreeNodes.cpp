// The children of a virtual tree's node keep their positions as indices, and their count, through every kind of
// insertion, removal and move.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/vcl/Forms.h"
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
