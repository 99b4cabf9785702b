// The component library's tree view: under a custom style no tree lines, its own expand glyphs and the
// style manager's colours for the selected node; drag images only when asked.
#pragma once

#include "platform/vcl/TreeView.h"

// Draws the expand glyph of a node into Bitmap: a right-pointing triangle when collapsed, a triangle filling
// the lower right when expanded, centred in a 9 by 9 square.
void DrawNodeGlyph(TBitmap* Bitmap, bool Expanded, bool Selected);

class TQCLCustTreeView : public TCustomTreeView {
    QX_CLASS(TQCLCustTreeView, TCustomTreeView)
    QX_PUBLISHED
public:
    using TCustomTreeView::TCustomTreeView;
    bool UseDragImages() const { return fUseDragImages; }
    void SetUseDragImages(bool Value) { fUseDragImages = Value; }
    bool IsCustomDrawn() const override;
    TCustomImageList* GetDragImages() override;
    void DrawNodeButton(TTreeNode* Node);
    // A point on a shown scroll bar answers HTVSCROLL or HTHSCROLL (styled bars get their mouse).
    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    bool CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage) override;

private:
    bool fUseDragImages = false;
};

class TQCLTreeView : public TQCLCustTreeView {
    QX_CLASS(TQCLTreeView, TQCLCustTreeView)
public:
    using TQCLCustTreeView::TQCLCustTreeView;
};

void InitializeQCLTreeView();
void FinalizeQCLTreeView();
