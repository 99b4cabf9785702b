// The framework's adapters over the virtual string tree: under a custom style the selection, focus and
// drop colours come from the style manager's named colours and the expand buttons are the framework's
// node glyphs; the tree repaints on the framework's repaint request and after paging keys.
#pragma once

#include "platform/vcl/VirtualTrees.h"

// The framework's request to repaint trees after a style change.
constexpr Cardinal QM_TREE_REPAINT = 0x4424;

class TQALCustVirtualStringTree;

class TQALVTColors : public TVTColors {
public:
    using TVTColors::TVTColors;
    TColor GetColor(Integer AIndex) override;
};

class TQALCustVirtualStringTree : public TCustomVirtualStringTree {
    QX_CLASS(TQALCustVirtualStringTree, TCustomVirtualStringTree)
public:
    using TCustomVirtualStringTree::TCustomVirtualStringTree;
    void Dispatch(TMessage& message) override;
    bool VclStyleEnabled() override;

protected:
    std::unique_ptr<TVTColors> CreateColors() override;
    void PrepareButtonBitmaps(TBitmap* APlusBM, TBitmap* AMinusBM, TBitmap* AHotPlusBM, TBitmap* AHotMinusBM) override;
};

