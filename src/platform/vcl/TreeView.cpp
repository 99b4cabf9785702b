/*
 * Keeps a tree of nodes, flattens its expanded part into a list of lines, and paints and navigates
 * that list. VisibleNodes is the common base: a node's position in it times ItemHeight is its
 * place on screen, so painting, hit testing, DisplayRect and the arrow keys agree on the order.
 * Changes to nodes go through NodesChanged or Invalidate, and the next paint builds the list anew.
 * The selection is a plain pointer into nodes owned by the lists, so it has to be cleared or moved
 * before its node is destroyed.
 */
#include "platform/vcl/TreeView.h"

#include <algorithm>

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"

// ---- nodes -------------------------------------------------------------------------------------------------------
TTreeNode::TTreeNode(TTreeNodes* owner, TTreeNode* parent, const String& text)
    : fOwner(owner), fParent(parent), fText(text) {}

// The children are held by unique_ptr, so a node takes its whole subtree with it.
TTreeNode::~TTreeNode() = default;

TCustomTreeView* TTreeNode::TreeView() const { return fOwner->Owner(); }

void TTreeNode::SetText(const String& v) {
    fText = v;
    fOwner->Owner()->Invalidate();
}

// Counts the parents: a root is 0, its child 1.
Integer TTreeNode::Level() const {
    Integer level = 0;
    for (TTreeNode* p = fParent; p; p = p->fParent) ++level;
    return level;
}

void TTreeNode::SetExpanded(bool v) {
    if (v == fExpanded) return;
    fExpanded = v;
    // a selected node that is hidden now gives the selection to this one
    TCustomTreeView* tree = TreeView();
    // Tested after fExpanded has changed, because IsVisible reads that flag on the parents.
    if (!v && tree->Selected() && !tree->Selected()->IsVisible()) tree->SetSelected(this);
    tree->NodesChanged();
}

void TTreeNode::Expand(bool recurse) {
    SetExpanded(true);
    if (recurse)
        for (auto& c : fChildren) c->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    // Children collapse before this node, so a selection deep inside climbs one level at a time
    // and OnChange can run at each step. With a selected grandchild and both levels expanded, the
    // child is selected first, then this node.
    if (recurse)
        for (auto& c : fChildren) c->Collapse(true);
    SetExpanded(false);
}

bool TTreeNode::Selected() const { return TreeView()->Selected() == this; }

bool TTreeNode::IsVisible() const {
    for (TTreeNode* p = fParent; p; p = p->fParent)
        if (!p->fExpanded) return false;
    return true;
}

// The third visible line (position 2) spans y 36 to 54. A node under a collapsed parent has no
// line and gets an empty rectangle.
TRect TTreeNode::DisplayRect(bool textOnly) const {
    TCustomTreeView* tree = TreeView();
    std::vector<TTreeNode*> nodes = fOwner->VisibleNodes();
    auto it = std::find(nodes.begin(), nodes.end(), this);
    if (it == nodes.end()) return TRect();
    Integer y = Integer(it - nodes.begin()) * tree->ItemHeight();
    TRect r(0, y, tree->ClientWidth(), y + tree->ItemHeight());
    if (textOnly) {
        // The text starts 2 pixels after the button's column. At level 1 with roots shown and an
        // indent of 19 that is 2 * 19 + 2 = 40, the button taking 19 to 38.
        r.Left = (Level() + (tree->ShowRoot() ? 1 : 0)) * tree->Indent() + 2;
        // The tree's canvas is given a device context only during PaintWindow, so the text is
        // measured on a small bitmap with the tree's font.
        TBitmap probe(1, 1);
        probe.Canvas()->Font()->Assign(tree->Font());
        r.Right = r.Left + probe.Canvas()->TextWidth(fText) + 4;
    }
    return r;
}

// The new node goes to the end of the sibling's list, not directly after the sibling.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const String& text) {
    TTreeNode* parent = sibling ? sibling->Parent() : nullptr;
    auto& list = parent ? parent->fChildren : fRoots;
    list.push_back(std::make_unique<TTreeNode>(this, parent, text));
    fOwner->NodesChanged();
    // The pointer stays valid when the list grows, since the vector moves only the unique_ptrs.
    return list.back().get();
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const String& text) {
    auto& list = parent ? parent->fChildren : fRoots;
    list.push_back(std::make_unique<TTreeNode>(this, parent, text));
    fOwner->NodesChanged();
    return list.back().get();
}

TTreeNode* TTreeNode::Item(Integer index) const {
    if (index < 0 || index >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fChildren[size_t(index)].get();
}

TTreeNode* TTreeNodes::Root(Integer index) const {
    if (index < 0 || index >= RootCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fRoots[size_t(index)].get();
}

void TTreeNodes::Clear() {
    // Comes before the nodes are destroyed, so that fSelected never points to a freed node and
    // OnChange runs while they still exist.
    fOwner->SetSelected(nullptr);
    fRoots.clear();
    fOwner->NodesChanged();
}

std::vector<TTreeNode*> TTreeNodes::VisibleNodes() const {
    std::vector<TTreeNode*> out;
    // depth first without recursion
    std::vector<TTreeNode*> stack;
    // Pushed in reverse so that the first root is popped first. With A expanded over a1 and a2,
    // and B after it, the result is A, a1, a2, B.
    for (auto it = fRoots.rbegin(); it != fRoots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        if (n->Expanded())
            for (Integer i = n->Count() - 1; i >= 0; --i) stack.push_back(n->Item(i));
    }
    return out;
}

// ---- the tree ----------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomTreeView::QxPublishedInfo() {
    return QxPublish<TCustomTreeView>([](TPublisher<TCustomTreeView>& p) {
        // made with a colour of its own and a tab stop: only other settings are written
        p.Property(u"Color", &TCustomTreeView::Color, &TCustomTreeView::SetColor).Default(clWindow).Stored(&TCustomTreeView::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TCustomTreeView::ParentColor, &TCustomTreeView::SetParentColor).Default(false);
        p.Property(u"TabStop", &TCustomTreeView::TabStop, &TCustomTreeView::SetTabStop).Default(true);
    });
}

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner), fItems(std::make_unique<TTreeNodes>(this)), fCanvas(std::make_unique<TCanvas>()) {
    // The tab stop and colours set below are also the published defaults and have to stay equal to
    // them.
    fBorderExStyle = WS_EX_CLIENTEDGE;
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 97);
}

TCustomTreeView::~TCustomTreeView() {
    // Cleared directly, not through SetSelected, so OnChange does not run during destruction.
    fSelected = nullptr;
    fItems.reset();
}

void TCustomTreeView::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Style |= TVS_HASBUTTONS | (fShowLines ? TVS_HASLINES : 0) | (fShowRoot ? TVS_LINESATROOT : 0);
}

void TCustomTreeView::NodesChanged() { Invalidate(); }

void TCustomTreeView::SetSelected(TTreeNode* node) {
    // Selecting the same node again does not repeat OnChange.
    if (node == fSelected) return;
    fSelected = node;
    Invalidate();
    OnChange(this);
}

void TCustomTreeView::SetShowRoot(bool v) {
    fShowRoot = v;
    Invalidate();
}
void TCustomTreeView::SetShowLines(bool v) {
    fShowLines = v;
    Invalidate();
}
void TCustomTreeView::SetIndent(Integer v) {
    // At least 1, so the button column keeps a width.
    fIndent = std::max(1, v);
    Invalidate();
}

TTreeNode* TCustomTreeView::GetNodeAt(Integer, Integer y) const {
    if (y < 0) return nullptr;
    std::vector<TTreeNode*> nodes = fItems->VisibleNodes();
    size_t i = size_t(y / ItemHeight());
    return i < nodes.size() ? nodes[i] : nullptr;
}

bool TCustomTreeView::CustomDrawItem(TTreeNode*, TCustomDrawState, TCustomDrawStage) { return true; }

void TCustomTreeView::DrawDefaultButton(TTreeNode* node, const TRect& r) {
    // A 9 by 9 box centred in the column: in one of 19 by 18 it starts 5 from the left and 4 from
    // the top.
    TRect box = Bounds(r.Left + (r.Width() - 9) / 2, r.Top + (r.Height() - 9) / 2, 9, 9);
    fCanvas->Pen()->SetColor(clGrayText);
    fCanvas->Brush()->SetStyle(bsClear);
    fCanvas->Rectangle(box);
    Integer cy = box.Top + 4, cx = box.Left + 4;
    fCanvas->Pen()->SetColor(Font()->Color());
    fCanvas->MoveTo(box.Left + 2, cy);
    fCanvas->LineTo(box.Right - 2, cy);
    // The upright stroke turns the minus into a plus for a collapsed node.
    if (!node->Expanded()) {
        fCanvas->MoveTo(cx, box.Top + 2);
        fCanvas->LineTo(cx, box.Bottom - 2);
    }
}

void TCustomTreeView::PaintWindow(HDC dc) {
    fCanvas->SetHandle(dc);
    Integer h = ItemHeight();
    std::vector<TTreeNode*> nodes = fItems->VisibleNodes();
    // Stops at the first line that starts below the client area.
    for (size_t i = 0; i < nodes.size() && Integer(i) * h < ClientHeight(); ++i) {
        TTreeNode* n = nodes[i];
        TCustomDrawState state;
        if (n == fSelected) state.Include(cdsSelected);
        if (Focused()) state.Include(cdsFocused);
        // The canvas is set up again for each node, before cdPrePaint, so colours chosen there
        // hold for that node and do not carry over to the next.
        fCanvas->Font()->Assign(Font());
        fCanvas->Brush()->SetStyle(bsSolid);
        bool selected = n == fSelected;
        fCanvas->Brush()->SetColor(selected ? (Focused() ? clHighlight : clBtnFace) : Color());
        fCanvas->Font()->SetColor(selected && Focused() ? clHighlightText : Font()->Color());
        bool draw = !IsCustomDrawn() || CustomDrawItem(n, state, cdPrePaint);
        // The button's column. Without ShowRoot a root gets -1, which leaves it no button, and its
        // children use column 0.
        Integer level = n->Level() + (fShowRoot ? 0 : -1);
        TRect button(level * fIndent, Integer(i) * h, (level + 1) * fIndent, Integer(i + 1) * h);
        if (draw) {
            TRect text = n->DisplayRect(true);
            // through the canvas, so that the colours set for this node are the ones in the context
            FillRectColor(fCanvas->Handle(), text, fCanvas->Brush()->Color());
            fCanvas->Brush()->SetStyle(bsClear);
            TRect t = text;
            t.Left += 2;
            DrawText(fCanvas->Handle(), n->Text(), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            if (n->HasChildren() && level >= 0 && !IsCustomDrawn()) DrawDefaultButton(n, button);
        }
        // Asked even when cdPrePaint answered false and the default drawing was skipped.
        if (IsCustomDrawn()) CustomDrawItem(n, state, cdPostPaint);
    }
    fCanvas->SetHandle(nullptr);
}

void TCustomTreeView::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    if (CanFocus() && !Focused()) SetFocus();
    if (TTreeNode* n = GetNodeAt(x, y)) {
        Integer level = n->Level() + (fShowRoot ? 0 : -1);
        // The same column as in PaintWindow. A click there toggles a node that has children;
        // elsewhere on the line, even right of the text, it selects.
        if (n->HasChildren() && x >= level * fIndent && x < (level + 1) * fIndent) n->SetExpanded(!n->Expanded());
        else SetSelected(n);
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomTreeView::KeyDown(Word& key, TShiftState shift) {
    // the OnKeyDown may free the tree
    const TSurvival alive(this);
    TWinControl::KeyDown(key, shift);
    if (!alive) return;
    // Built after the handler has run, as that may have changed the nodes. The key is passed by
    // reference, so the switch sees the handler's change to it too.
    std::vector<TTreeNode*> nodes = fItems->VisibleNodes();
    auto it = std::find(nodes.begin(), nodes.end(), fSelected);
    switch (key) {
    case VK_DOWN:
        // With nothing selected, Down starts at the first line, while Up does nothing.
        if (it == nodes.end()) {
            if (!nodes.empty()) SetSelected(nodes.front());
        } else if (it + 1 != nodes.end()) SetSelected(*(it + 1));
        break;
    case VK_UP:
        if (it != nodes.end() && it != nodes.begin()) SetSelected(*(it - 1));
        break;
    case VK_RIGHT:
        if (fSelected && fSelected->HasChildren()) fSelected->Expand();
        break;
    case VK_LEFT:
        // Left first collapses an expanded node; the next press moves to its parent.
        if (fSelected && fSelected->Expanded()) fSelected->Collapse();
        else if (fSelected && fSelected->Parent()) SetSelected(fSelected->Parent());
        break;
    default: break;
    }
}
