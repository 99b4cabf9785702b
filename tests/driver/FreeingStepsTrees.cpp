// Steps and unreached events of the trees, page controls, code editors and documents.
#include "FreeingSteps.h"

#include "composite/uQALVirtualStringTree.h"
#include "composite/uQxComponentTreeView.h"
#include "composite/uQxPageControl.h"
#include "gridbase/uVclComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/SynEdit.h"
#include "platform/vcl/VirtualTrees.h"
#include "profilerviews/uProfilerListView.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideDomToXmlParser.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideOtherNodes.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtlZideInputSource.h"
#include "xmlengine/uRtlZideParsers.h"

namespace setups::trees {

// A component of the tree the component tree view shows (made by its table's factory and never registered, so
// that the checks over every registered class do not walk it).
class TStageNode : public TQxHierarchicalComponent {
    QX_CLASS(TStageNode, TQxHierarchicalComponent)
    QX_PUBLISHED
public:
    using TQxHierarchicalComponent::TQxHierarchicalComponent;
    // GiveComponents names just the root, so the other components show whatever Name() holds for
    // one that was given no name.
    String GetDisplayName() override { return Name(); }
    // In a list filled by GiveImages the indexes run from 0 to 2, so 1 is the green square.
    Integer GetImageIndex() override { return 1; }
};
// The publisher is left empty: the class adds no published property of its own to those of its
// base.
const TPublishedInfo* TStageNode::QxPublishedInfo() { return QxPublish<TStageNode>([](TPublisher<TStageNode>&) {}); }

// This test guards GiveImages, whose last branch casts to the tab control without asking again. A
// class let in here needs a branch of its own there.
bool TakesImages(TComponent* AObject) { return AObject->Is<TBaseVirtualTree>() || AObject->Is<TQVclCustomTabControl>(); }

// Three coloured squares, in a list the form owns.
void GiveImages(TStage& AStage, TComponent* AObject) {
    auto* images = new TImageList(AStage.Form());
    // The list takes the same 16 by 16 size as the bitmaps below, and takes it before the first
    // one is added.
    images->SetSize(16, 16);
    // The order fixes the indexes: red is 0, green 1 and blue 2. GivePages and TStageNode count on
    // there being that many.
    for (TColor colour : {clRed, clGreen, clBlue}) {
        TBitmap bitmap;
        bitmap.SetSize(16, 16);
        bitmap.Canvas()->Brush()->SetColor(colour);
        bitmap.Canvas()->FillRect(TRect(0, 0, 16, 16));
        images->Add(&bitmap);
    }
    // Both casts are unchecked and hold only for an object that passed TakesImages.
    if (AObject->Is<TBaseVirtualTree>()) static_cast<TBaseVirtualTree*>(AObject)->SetImages(images);
    else static_cast<TQVclCustomTabControl*>(AObject)->SetImages(images);
}

bool IsTree(TComponent* AObject) { return AObject->Is<TBaseVirtualTree>(); }

// Takes an object that passed IsTree. The columns get the indexes 0 and 1; the steps that sort the
// tree or hide a column use index 0, so at least one has to be here.
void GiveHeader(TStage&, TComponent* AObject) {
    TVTHeader* header = static_cast<TBaseVirtualTree*>(AObject)->Header();
    header->AddColumn(u"Name", 100);
    header->AddColumn(u"Value", 100);
    // The flag is added to the options already set, not put in their place. RowsTop reads the
    // header's visibility, so with the header shown the clicks on rows move down by its height.
    header->Options |= HdrOpt(hoVisible);
}

// The component tree view is left out because its nodes stand for components: GiveComponents fills
// it through Load, and nodes made by count would have no component behind them.
bool IsNodeTree(TComponent* AObject) { return AObject->Is<TBaseVirtualTree>() && !AObject->Is<TQxComponentTreeView>(); }

void GiveNodes(TStage&, TComponent* AObject) {
    auto* tree = static_cast<TBaseVirtualTree*>(AObject);
    // Check support goes on before the nodes get their check boxes, so the tree already reckons
    // with boxes when the types are set.
    tree->TreeOptions()->MiscOptions |= Opt(toCheckSupport);
    // At least two root nodes are needed: the lines below use the first one and its next sibling
    // without a test for null.
    tree->SetRootNodeCount(3);
    // straight through the links: walking the tree would ask its handlers already
    for (PVirtualNode n = tree->RootNode()->FirstChild; n; n = n->NextSibling) tree->SetCheckType(n, ctCheckBox);
    // The three nodes end up in different states. The first gets two real children, the second
    // only claims to have some, and the third stays plain, so the tree holds five nodes in all.
    PVirtualNode first = tree->RootNode()->FirstChild;
    tree->SetChildCount(first, 2);
    // With the mark gone the tree takes the node for a new one and initialises it again when it
    // next needs it, which asks the init handler once more.
    first->States &= ~VNState(vsInitialized);
    // The second node has the flag but no child nodes. Its children are asked for when it is
    // opened, as the Right key does in the step that walks with keys.
    first->NextSibling->States |= VNState(vsHasChildren);
}

bool IsComponentTree(TComponent* AObject) { return AObject->Is<TQxComponentTreeView>(); }

void GiveComponents(TStage& AStage, TComponent* AObject) {
    // The form owns the root and the root owns all the components below it, so freeing the form or
    // the root takes the whole structure along.
    auto* root = new TStageNode(AStage.Form());
    root->SetName(u"Root");
    for (Integer i = 0; i < 2; ++i) {
        auto* child = new TStageNode(root);
        // The constructor's argument only settles who owns the component; Add is what puts it
        // under its parent. The result is a root with two children, each holding one child: five
        // components.
        root->Add(child);
        child->Add(new TStageNode(root));
    }
    // Load comes last, when the structure is complete, so the view has children to show at both
    // levels.
    static_cast<TQxComponentTreeView*>(AObject)->Load(root);
}

bool IsPageControl(TComponent* AObject) { return AObject->Is<TQVclPageControl>(); }

void GivePages(TStage& AStage, TComponent* AObject) {
    auto* pages = static_cast<TQVclPageControl*>(AObject);
    for (const char16_t* caption : {u"First", u"Second", u"Third"}) {
        TQvclTabSheet* page = pages->NewPage(caption, AStage.Form());
        // The new page is the last one, so its image index is its own position: on an empty page
        // control 0, 1 and 2, which match the three squares of GiveImages.
        page->SetImageIndex(pages->PageCount() - 1);
    }
    // Owner drawing makes the control ask its draw handler for each tab it paints; without it that
    // event would stay silent.
    pages->SetOwnerDraw(true);
}

} // namespace setups::trees

namespace freeing {
namespace trees {

using setups::TStage;

// Null means either that the object is of another class or that it has been freed. Steps start
// with this call, so one that does not suit the staged object does nothing.
TBaseVirtualTree* Tree(TStage& AStage) {
    TComponent* o = AStage.Object();
    return o && o->Is<TBaseVirtualTree>() ? static_cast<TBaseVirtualTree*>(o) : nullptr;
}

// Same rule as Tree: null for another class and for an object that is gone.
TQVclPageControl* Pages(TStage& AStage) {
    TComponent* o = AStage.Object();
    return o && o->Is<TQVclPageControl>() ? static_cast<TQVclPageControl*>(o) : nullptr;
}

// The editor steps call this again between two actions rather than keep the pointer, since a
// handler run by the first action may have freed the editor.
TCustomSynEdit* Editor(TStage& AStage) {
    TComponent* o = AStage.Object();
    return o && o->Is<TCustomSynEdit>() ? static_cast<TCustomSynEdit*>(o) : nullptr;
}

// The top of the rows: under the header when it shows.
Integer RowsTop(TBaseVirtualTree* ATree) { return ATree->Header()->Visible() ? ATree->Header()->Height : 0; }

// A press and a release of the left button at a point of the object.
void ClickAt(TStage& AStage, Integer AX, Integer AY, WPARAM AKeys = 0) {
    // The press carries MK_LBUTTON and the release does not, as the button is no longer down by
    // then. The release is left out when the press already freed the object.
    Mouse(AStage, WM_LBUTTONDOWN, MK_LBUTTON | AKeys, AX, AY);
    if (AStage.Object()) Mouse(AStage, WM_LBUTTONUP, AKeys, AX, AY);
}

// A key pressed and let go with the shift state given, the object focused first.
void Press(TStage& AStage, Word AKey, Cardinal AShift = 0) {
    // Something that is no windowed control cannot take keys, so the call quietly does nothing for
    // it.
    TControl* c = AStage.Control();
    if (!c || !c->Is<TWinControl>()) return;
    auto* w = static_cast<TWinControl*>(c);
    if (w->CanFocus()) w->SetFocus();
    // Taking the focus runs enter and exit handlers, and these may free the object before a key is
    // sent.
    if (!AStage.Object()) return;
    // The shift state is held for the key's press and its release alike, and ends with the scope,
    // also when a handler raises.
    const TShiftHeld held(TShiftState(AShift));
    Key(AStage, WM_KEYDOWN, AKey);
    if (AStage.Object()) Key(AStage, WM_KEYUP, AKey);
}

// Lets every node be dragged, whatever the handler it stands in front of answers (a plain tree whose OnDragAllowed
// is not set drags none, and the check's handlers give the empty answer).
struct TDragAllower {
    // The handler that stood in the tree before; it may be unset, which is why it is tested before
    // the call.
    TVTDragAllowedEvent Then;
    void Allowed(TBaseVirtualTree* ATree, PVirtualNode ANode, Integer AColumn, bool& AAllowed) {
        // The earlier handler still runs, so whatever it does during the question happens; only
        // its answer is then overruled.
        if (Then) Then(ATree, ANode, AColumn, AAllowed);
        AAllowed = true;
    }
};

// The middle of a row, at a point of its text.
TPoint RowPoint(const TRect& ARow) { return TPoint(80, (ARow.Top + ARow.Bottom) / 2); }

} // namespace trees

// The steps are only collected here and run later. Each lambda captures nothing and finds its
// object through the stage, so none depends on this function's locals. A new step should test the
// class first and ask for the object again after anything that can run a handler.
void AddTreeSteps(TSteps& ASteps) {
    using namespace trees;
    auto add = [&](std::string AName, std::function<void(TStage&)> ADo) { ASteps.push_back({std::move(AName), std::move(ADo)}); };

    // ---- trees
    add("a node's button clicked open and shut", [](TStage& s) {
        TBaseVirtualTree* t = Tree(s);
        if (!t) return;
        // Half a row below the top of the rows is the middle of the first one: with a header of 20
        // and rows of 18 that is 20 + 9 = 29.
        const Integer y = RowsTop(t) + t->DefaultNodeHeight() / 2;
        // Half the indent is the middle of the first level's button column. The second click hits
        // the same point, so it undoes the first.
        ClickAt(s, t->Indent() / 2, y);
        if (s.Object()) ClickAt(s, t->Indent() / 2, y);
    });
    add("the first node expanded and collapsed with keys", [](TStage& s) {
        if (!Tree(s)) return;
        // Home puts the focus on the first node, so the keys below start from a known place: Right
        // opens it, Left shuts it, Down goes on to the second and Right opens that one.
        Press(s, VK_HOME);
        for (Word k : {VK_RIGHT, VK_LEFT, VK_DOWN, VK_RIGHT})
            if (s.Object()) Press(s, k);
    });
    // a host's "expand all" command
    add("every node expanded at once", [](TStage& s) {
        if (TBaseVirtualTree* t = Tree(s)) t->FullExpand();
    });
    add("a click on a node's text", [](TStage& s) {
        TBaseVirtualTree* t = Tree(s);
        if (!t) return;
        // One and a half rows down is the middle of the second visible row: with rows of 18 that
        // is 27 below the top of the rows. The 80 across is meant to land beyond the button, on
        // the text.
        ClickAt(s, 80, RowsTop(t) + t->DefaultNodeHeight() + t->DefaultNodeHeight() / 2);
    });
    add("Space on a node's check box", [](TStage& s) {
        TBaseVirtualTree* t = Tree(s);
        if (!t) return;
        // the component tree view's nodes are made as its components are reached: the box goes on the first
        t->TreeOptions()->MiscOptions |= Opt(toCheckSupport);
        // GetFirst may initialise the node and so run handlers, hence the test of the object
        // before the node is used.
        PVirtualNode n = t->FocusedNode() ? t->FocusedNode() : t->GetFirst();
        if (!s.Object() || !n) return;
        t->SetCheckType(n, ctCheckBox);
        // Space acts on the focused node, so the one that just got its box has to be the focused
        // one.
        t->SetFocusedNode(n);
        if (s.Object()) Press(s, VK_SPACE);
    });
    // (a tree of one node has it dragged along its own row)
    add("the second node dragged with the mouse onto the first", [](TStage& s) {
        TBaseVirtualTree* t = Tree(s);
        PVirtualNode first = t ? t->GetFirstVisible() : nullptr;
        // Each call that walks or measures the tree may initialise nodes and thereby free it. That
        // is why the object is tested after each of them, before the next use of the tree.
        PVirtualNode second = s.Object() && first ? t->GetNextVisible(first) : nullptr;
        if (!s.Object() || !first) return;
        const TRect to = t->GetDisplayRect(first);
        if (!s.Object()) return;
        // Without a second node the drag starts 20 pixels to the right in the same row. For a row
        // from 20 to 38 it goes from (100, 29) to (80, 29), which is still a movement.
        const TPoint from = second ? RowPoint(t->GetDisplayRect(second)) : TPoint(RowPoint(to).X + 20, RowPoint(to).Y);
        if (!s.Object()) return;
        // The old handler is kept here for two uses: to be called during the drag, and to be put
        // back after it.
        TDragAllower allower{t->OnDragAllowed};
        // The tree now points at an object on this function's stack, so the handler must not stay
        // in place once the step ends.
        t->OnDragAllowed = TVTDragAllowedEvent(&allower, &TDragAllower::Allowed);
        // the tree's own handler comes back, also after one that raised
        struct TBack {
            TStage& S;
            TBaseVirtualTree* T;
            const TDragAllower& A;
            ~TBack() {
                // When the drag freed the tree, T no longer points at anything and must not be
                // touched. This runs before the allower goes, since locals are destroyed in
                // reverse order.
                if (S.Object()) T->OnDragAllowed = A.Then;
            }
        } back{s, t, allower};
        Drag(s, from, RowPoint(to));
    });
    add("a click on the header", [](TStage& s) {
        // A point 40 across lies in the first column, which GiveHeader makes 100 wide, and half
        // the height is the middle of the header.
        if (TBaseVirtualTree* t = Tree(s)) ClickAt(s, 40, t->Header()->Height / 2);
    });
    add("the tree sorted by a column", [](TStage& s) {
        if (TBaseVirtualTree* t = Tree(s)) t->Header()->SetSort(0, sdDescending);
    });
    add("the root's nodes sorted", [](TStage& s) {
        // Only the direct children of the root are put in order, so a root without children is
        // passed over.
        if (TBaseVirtualTree* t = Tree(s); t && t->RootNode()->FirstChild) t->Sort(t->RootNode(), 0, sdAscending);
    });
    add("a node moved before the first", [](TStage& s) {
        TBaseVirtualTree* t = Tree(s);
        // With fewer than two nodes the last would also be the first, and there would be nothing
        // to move it before. With A, B and C the result is C, A, B.
        if (!t || t->RootNode()->ChildCount < 2) return;
        t->MoveTo(t->RootNode()->LastChild, t->RootNode()->FirstChild, amInsertBefore);
    });
    add("a component added to the focused node", [](TStage& s) {
        TComponent* o = s.Object();
        if (!o || !o->Is<TQxComponentTreeView>()) return;
        auto* view = static_cast<TQxComponentTreeView*>(o);
        PVirtualNode root = view->GetFirst();
        if (!s.Object() || !root) return;
        // The new component goes to the focused node, so the root gets the focus first. That can
        // run handlers, hence the test before the addition.
        view->SetFocusedNode(root);
        // The view is handed the class, not an instance, and TStageNode is named directly because
        // it is not to be found among the registered classes.
        if (s.Object()) view->AddComponentToFocusedNode(&setups::trees::TStageNode::StaticClassInfo());
    });
    add("the focused component moved up", [](TStage& s) {
        TComponent* o = s.Object();
        if (!o || !o->Is<TQxComponentTreeView>()) return;
        auto* view = static_cast<TQxComponentTreeView*>(o);
        PVirtualNode root = view->GetFirst();
        if (!root || !root->LastChild) return;
        // The last child is taken because it can have a sibling above it: with the two children of
        // GiveComponents the second moves in front of the first.
        view->SetFocusedNode(root->LastChild);
        if (s.Object()) view->MoveFocusedNode(mdUp);
    });
    add("a column hidden and shown again", [](TStage& s) {
        TComponent* o = s.Object();
        if (!o || !o->Is<TQALVirtualStringTree>()) return;
        auto* tree = static_cast<TQALVirtualStringTree*>(o);
        // Column 0 exists only when the header has columns; a tree without them is left alone.
        if (tree->Header()->ColumnCount() == 0) return;
        tree->SetColumnVisible(0, false);
        if (s.Object()) tree->SetColumnVisible(0, true);
    });
    add("a row of the profiler's list selected", [](TStage& s) {
        if (TComponent* o = s.Object(); o && o->Is<TQxProfilerListView>()) static_cast<TQxProfilerListView*>(o)->SelectRow(1);
    });
    add("the component tree view loaded again and its first child opened", [](TStage& s) {
        TComponent* o = s.Object();
        if (!o || !o->Is<TQxComponentTreeView>()) return;
        auto* view = static_cast<TQxComponentTreeView*>(o);
        // A view that has nothing loaded has no root to load again.
        if (!view->RootComponent()) return;
        // Loading makes the nodes anew, so the child is looked up only after this call; a node
        // pointer taken before it would be stale.
        view->Load(view->RootComponent());
        if (!s.Object()) return;
        // a child made again from its component, then opened: its children are asked for anew
        PVirtualNode child = view->RootNode()->FirstChild ? view->RootNode()->FirstChild->FirstChild : nullptr;
        if (!child) return;
        // The false keeps this to the one node: its descendants are not made again along with it.
        view->ReinitNode(child, false);
        if (s.Object()) view->SetExpanded(child, true);
    });
    add("the tree cleared", [](TStage& s) {
        // Clearing deletes the nodes one by one, so the handlers for freed nodes run while the
        // tree is being emptied.
        if (TBaseVirtualTree* t = Tree(s)) t->Clear();
    });

    // ---- page controls
    add("a click on the second tab", [](TStage& s) {
        TQVclPageControl* p = Pages(s);
        if (!p || p->Tabs()->Count() < 2) return;
        // Tabs count from 0, so 1 is the second, and the click goes to the middle of its
        // rectangle.
        const TRect r = p->TabRect(1);
        ClickAt(s, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    add("the part of the first tab under a point asked", [](TStage& s) {
        TQVclPageControl* p = Pages(s);
        if (!p || p->Tabs()->Count() < 1) return;
        const TRect r = p->TabRect(0);
        // The question is put straight to the control, with no mouse message involved. The point
        // lies a little inside the tab's left edge, halfway down.
        p->GetHitTestInfoAt(r.Left + 14, (r.Top + r.Bottom) / 2);
    });
    add("Ctrl+Tab on the page control", [](TStage& s) {
        TQVclPageControl* p = Pages(s);
        if (!p) return;
        // The page control acts on Ctrl+Tab only when the focus is on it or inside it.
        if (p->CanFocus()) p->SetFocus();
        if (!s.Object()) return;
        const TShiftHeld ctrl(1u << ssCtrl);
        // The key goes as the dialog key message, the way VCL offers navigation keys to controls,
        // and Ctrl counts as held because it is read from the keyboard state while the message is
        // handled.
        SendMessage(p->Handle(), CM_DIALOGKEY, VK_TAB, 0);
    });
    add("the next page chosen while another control has the focus", [](TStage& s) {
        TQVclPageControl* p = Pages(s);
        if (!p) return;
        // The focus leaves the page control first, so the page changes without the focus moving
        // between its pages. The object's exit handler may run here, hence the test after it.
        if (TWinControl* n = s.Neighbour()) n->SetFocus();
        if (s.Object()) p->SelectNextPage(true);
    });
    add("the second page's tab hidden", [](TStage& s) {
        TQVclPageControl* p = Pages(s);
        if (!p || p->PageCount() < 2) return;
        if (p->Is<TQxPageControl>()) {
            auto* qx = static_cast<TQxPageControl*>(p);
            // This class hides a page through its own member. The page is made active first, so
            // that the one hidden is the one on show and the control has to settle on another.
            qx->SetActivePage(qx->GetPage(1));
            if (s.Object()) qx->SetPageVisible(qx->GetPage(1), false);
        } else {
            p->Pages(1)->SetTabVisible(false);
        }
    });

    // ---- code editors
    add("a bookmark set and taken away with Ctrl+Shift+1", [](TStage& s) {
        if (!Editor(s)) return;
        // The same keys twice: the first press sets bookmark 1 on the caret's line, the second
        // finds it there and takes it away.
        Press(s, u'1', (1u << ssCtrl) | (1u << ssShift));
        if (s.Object()) Press(s, u'1', (1u << ssCtrl) | (1u << ssShift));
    });
    add("a marked line deleted with Ctrl+Y", [](TStage& s) {
        if (!Editor(s)) return;
        // A text of known lines makes sure there is a second line to mark and delete, whatever the
        // editor held before.
        Editor(s)->SetText(u"one\r\ntwo\r\nthree");
        if (!Editor(s)) return;
        Editor(s)->SetCaretXY(BufferCoord(1, 2));
        if (s.Object()) Press(s, u'1', (1u << ssCtrl) | (1u << ssShift));
        if (s.Object()) Press(s, u'Y', 1u << ssCtrl);
    });
    add("a replace in the editor that asks at each hit", [](TStage& s) {
        if (!Editor(s)) return;
        Editor(s)->SetText(u"one one");
        if (TCustomSynEdit* e = Editor(s)) e->SearchReplace(u"one", u"1", TSynSearchOptions{ssoReplace, ssoEntireScope});
    });
    // a host's Edit menu reaches the clipboard through the editor's own members, not its keys
    add("the editor's text cut, pasted back and copied", [](TStage& s) {
        if (!Editor(s)) return;
        Editor(s)->SetText(u"one two");
        if (TCustomSynEdit* e = Editor(s)) e->SelectAll();
        // The order matters: cutting needs the selection and fills the clipboard, and pasting
        // needs what was cut.
        if (TCustomSynEdit* e = Editor(s)) e->CutToClipboard();
        if (TCustomSynEdit* e = Editor(s)) e->PasteFromClipboard();
        // Pasting leaves nothing selected, so the text is selected again to give the copy
        // something to take.
        if (TCustomSynEdit* e = Editor(s)) e->SelectAll();
        if (TCustomSynEdit* e = Editor(s)) e->CopyToClipboard();
    });
    add("the editor's long line wrapped and unwrapped", [](TStage& s) {
        if (!Editor(s)) return;
        Editor(s)->SetText(String(400, u'w') + u"\r\nend");
        // The caret stands far inside the long line, so wrapping has to show it on a later row: at
        // 80 characters a row, column 300 falls on the fourth.
        if (TCustomSynEdit* e = Editor(s)) e->SetCaretXY(BufferCoord(300, 1));
        if (TCustomSynEdit* e = Editor(s)) e->SetWordWrap(true);
        if (TCustomSynEdit* e = Editor(s)) e->SetWordWrap(false);
    });
    add("F1 in the editor", [](TStage& s) {
        if (Editor(s)) Press(s, VK_F1);
    });
    add("the pointer over the editor's text", [](TStage& s) {
        TCustomSynEdit* e = Editor(s);
        if (!e) return;
        const TPoint p = e->ClientToScreen(TPoint(e->GutterWidth() + 40, 8));
        // The cursor is really moved because WM_SETCURSOR carries no position: whoever handles it
        // has to read where the pointer is.
        SetCursorPos(p.X, p.Y);
        SendMessage(e->Handle(), WM_SETCURSOR, WPARAM(e->Handle()), HTCLIENT);
    });
    // the press in the selection starts the drag, which has the pointer from then on
    add("the selected text dragged with the mouse into the next line", [](TStage& s) {
        TCustomSynEdit* e = Editor(s);
        if (!e) return;
        e->SetText(u"one two\r\nthree");
        if ((e = Editor(s))) e->SetBlockBegin(BufferCoord(1, 1));
        // The end is exclusive: from column 1 up to column 4 selects "one". The press at column 2
        // therefore falls inside the selection, where it starts a drag instead of placing the
        // caret.
        if ((e = Editor(s))) e->SetBlockEnd(BufferCoord(4, 1));
        if (!(e = Editor(s)) || !e->SelAvail()) return;
        // All points are worked out before the press, because the drag runs from then on and may
        // end with the editor freed.
        const TPoint from = e->RowColumnToPixels(BufferCoord(2, 1)), to = e->RowColumnToPixels(BufferCoord(3, 2));
        const TPoint a = e->ClientToScreen(from), b = e->ClientToScreen(to);
        // RowColumnToPixels gives the top of a line, and half a line height brings the point to
        // its middle.
        const Integer down = e->LineHeight() / 2;
        Mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, from.X + 2, from.Y + down);
        // These points are in screen coordinates, while the press above is in client ones. The
        // first lies 6 pixels right of the press, so the pointer has really moved before it goes
        // on to the next line.
        DragThrough({TPoint(a.X + 8, a.Y + down), TPoint(b.X + 2, b.Y + down)});
    });
    add("files dropped on the editor", [](TStage& s) {
        TCustomSynEdit* e = Editor(s);
        if (!e) return;
        TSynEditorOptions options = e->Options();
        // The option is added to the ones the editor has, so its other behaviour stays as it was.
        options.Include(eoDropFiles);
        e->SetOptions(options);
        if (DropFilesAt(e->ClientToScreen(TPoint(e->GutterWidth() + 40, 8)), {u"/tmp/dropped.txt"}))
            Application()->ProcessMessages();
    });

    // ---- documents
    add("a document built, changed, queried and written", [](TStage& s) {
        TComponent* o = s.Object();
        if (!o || !(o->Is<TDomImplementation>() || o->Is<TDomToXmlParser>())) return;
        // A parser is no implementation itself, so one is made for it, owned by the form and thus
        // freed with it.
        TDomImplementation* impl = o->Is<TDomImplementation>() ? static_cast<TDomImplementation*>(o)
                                                                : new TDomImplementation(s.Form());
        TSurvival implAlive(impl);
        // Both have to live on: for a parser the implementation is a separate object, and the
        // nodes below hang on it. Once this is false no node may be touched any more.
        auto alive = [&] { return s.Object() && implAlive; };
        TDomDocumentXPath* doc = TDomDocumentXPath::Create(impl);
        TDomElement* root = TDomElement::CreateNS(doc, u"", u"root");
        doc->AppendChild(root);
        if (!alive()) return;
        root->SetAttributeNS(u"", u"a", u"1");
        if (!alive()) return;
        TDomText* text = TDomText::Create(doc);
        // The text is changed before it has a parent and attached only afterwards, so the change
        // and the insertion happen as two separate events.
        text->SetData(u"x");
        if (!alive()) return;
        root->AppendChild(text);
        if (!alive()) return;
        TXPathExpression x(nullptr);
        // A variable has no value in the document itself, so evaluating the expression has to ask
        // for one.
        x.SetExpression(u"$n");
        x.SetContextNode(root);
        try {
            x.Evaluate();
        } catch (const Exception&) {
            // no value for the variable: the expression's answer
        }
        if (!alive()) return;
        // Only a parser can write the document out; for an implementation the step goes straight
        // on with the changes.
        if (o->Is<TDomToXmlParser>()) {
            auto* parser = static_cast<TDomToXmlParser*>(o);
            parser->SetDOMImpl(impl);
            String out;
            parser->WriteToString(doc, u"UTF-8", out);
            if (!alive()) return;
        }
        // The text leaves the root but is kept, as the same node is put into the fragment below.
        root->RemoveChild(text);
        if (!alive()) return;
        // a fragment emptied tells its document (an element does not)
        TDomDocumentFragment* fragment = TDomDocumentFragment::Create(doc);
        fragment->AppendChild(text);
        if (!alive()) return;
        // The text node goes with the fragment's content and is not used after this.
        fragment->Clear();
        if (!alive()) return;
        // a document that is not well formed: the error goes to the implementation
        TXmlToDomParser reader(nullptr);
        reader.SetDOMImpl(impl);
        // The closing tag of b is missing, so the reader meets the end of a while b is still open.
        TXmlInputSource source(String(u"<a><b></a>"), u"", u"", 4096, false, 0, 0, 0, 0, 1);
        try {
            reader.Parse(&source);
        } catch (const Exception&) {
            // refused: the error was told first
        }
    });
}

void AddTreeNotReached(TLeftOuts& AList) {
    // The entries are appended, so those already in the list stay. The dragging step still runs on
    // the component tree view, but the handler it puts into OnDragAllowed is not asked there.
    AList.insert(AList.end(), {
        {u"TXPathExpression", u"OnLookupNamespaceURI", "asked while an expression is evaluated on a document; it has no window"},
        {u"TXmlStreamBuilder", u"", "runs while a document is written out; it has no window"},
        {u"TfsScript", u"", "runs while a script is compiled or run; it has no window"},
        {u"TQxComponentTreeView", u"OnDragAllowed",
         "the view takes the tree's drag question itself: it lets its components but the root be dragged (none when "
         "read-only) and raises no event"},
        {u"TQxComponentTreeView", u"OnNodeMoving",
         "the view decides a move itself by its components' rules (may change position, may move there, may take "
         "the parent) and raises no event"},
        {u"TQxComponentTreeView", u"OnNodeMoved",
         "the view moves the node's component to its new parent itself and raises no event"},
        {u"TQxComponentTreeView", u"OnDragDrop",
         "the view takes the tree's drop itself: a drop from the same tree moves the nodes (and their components), "
         "and it raises no event"},
    });
}

} // namespace freeing
