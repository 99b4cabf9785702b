// The tree view: nodes with texts under a root list, expanded or collapsed, one of them selected; lines of
// one height, indented by level, with an expand button beside a node that has children. Custom drawing asks
// the control before (the colours of a node) and after (drawing over it) each node is painted.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"

constexpr Cardinal TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4;

class TCustomTreeView;
class TTreeNodes;

class TTreeNode : public TObject {
    QX_CLASS(TTreeNode, TObject)
public:
    TTreeNode(TTreeNodes* owner, TTreeNode* parent, const String& text);
    ~TTreeNode() override;
    const String& Text() const { return fText; }
    void SetText(const String& v);
    TTreeNode* Parent() const { return fParent; }
    Integer Count() const { return Integer(fChildren.size()); }
    // Raises EListError for an index of no child.
    TTreeNode* Item(Integer index) const;
    bool HasChildren() const { return !fChildren.empty(); }
    Integer Level() const;
    bool Expanded() const { return fExpanded; }
    void SetExpanded(bool v);
    void Expand(bool recurse = false);
    void Collapse(bool recurse = false);
    bool Selected() const;
    // Every parent expanded.
    bool IsVisible() const;
    // The node's line in the tree's client coordinates (the whole width; text only: just the text).
    TRect DisplayRect(bool textOnly) const;
    TCustomTreeView* TreeView() const;

private:
    friend class TTreeNodes;
    TTreeNodes* fOwner;
    TTreeNode* fParent;
    String fText;
    bool fExpanded = false;
    std::vector<std::unique_ptr<TTreeNode>> fChildren;
};

class TTreeNodes : public TObject {
    QX_CLASS(TTreeNodes, TObject)
public:
    explicit TTreeNodes(TCustomTreeView* owner) : fOwner(owner) {}
    TCustomTreeView* Owner() const { return fOwner; }
    // A root node at the end (Sibling nil) or after the sibling's level.
    TTreeNode* Add(TTreeNode* sibling, const String& text);
    TTreeNode* AddChild(TTreeNode* parent, const String& text);
    void Clear();
    Integer RootCount() const { return Integer(fRoots.size()); }
    // Raises EListError for an index of no root.
    TTreeNode* Root(Integer index) const;
    // The visible nodes from the top, in order.
    std::vector<TTreeNode*> VisibleNodes() const;

private:
    TCustomTreeView* fOwner;
    std::vector<std::unique_ptr<TTreeNode>> fRoots;
};

enum TCustomDrawStateItem : uint8_t { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot };
using TCustomDrawState = TSet<TCustomDrawStateItem>;
enum TCustomDrawStage : uint8_t { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };

class TCustomTreeView : public TWinControl {
    QX_CLASS(TCustomTreeView, TWinControl)
    QX_PUBLISHED
public:
    explicit TCustomTreeView(TComponent* owner = nullptr);
    ~TCustomTreeView() override;
    TTreeNodes* Items() const { return fItems.get(); }
    TTreeNode* Selected() const { return fSelected; }
    void SetSelected(TTreeNode* node);
    bool ShowRoot() const { return fShowRoot; }
    void SetShowRoot(bool v);
    bool ShowLines() const { return fShowLines; }
    void SetShowLines(bool v);
    Integer Indent() const { return fIndent; }
    void SetIndent(Integer v);
    Integer ItemHeight() const { return 18; }
    // The horizontal scroll position (0 here: the tree does not scroll sideways).
    Integer ScrollPosX() const { return 0; }
    TCanvas* Canvas() const { return fCanvas.get(); }
    TTreeNode* GetNodeAt(Integer x, Integer y) const;
    // Whether the custom-draw stages are asked.
    virtual bool IsCustomDrawn() const { return false; }
    // The image list a drag shows (none here).
    virtual TCustomImageList* GetDragImages() { return nullptr; }
    TNotifyEvent OnChange;
    void NodesChanged();

protected:
    // Before the node is painted (cdPrePaint: set the canvas's colours) and after (cdPostPaint); answers
    // whether the default drawing goes on.
    virtual bool CustomDrawItem(TTreeNode* node, TCustomDrawState state, TCustomDrawStage stage);
    // The expand button's default look.
    virtual void DrawDefaultButton(TTreeNode* node, const TRect& r);
    void CreateParams(TCreateParams& params) override;
    void PaintWindow(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void KeyDown(Word& key, TShiftState shift) override;

private:
    std::unique_ptr<TTreeNodes> fItems;
    std::unique_ptr<TCanvas> fCanvas;
    TTreeNode* fSelected = nullptr;
    bool fShowRoot = true;
    bool fShowLines = true;
    Integer fIndent = 19;
};

class TTreeView : public TCustomTreeView {
    QX_CLASS(TTreeView, TCustomTreeView)
public:
    using TCustomTreeView::TCustomTreeView;
};
