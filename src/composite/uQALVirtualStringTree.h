// The virtual string tree forms use: the adapters' tree with string-tree options and column visibility.
#pragma once

#include "composite/uQALCustVirtualStringTree.h"

class TQALVirtualStringTree : public TQALCustVirtualStringTree {
    QX_CLASS(TQALVirtualStringTree, TQALCustVirtualStringTree)
    QX_PUBLISHED
public:
    using TQALCustVirtualStringTree::TQALCustVirtualStringTree;
    // Shows or hides column AIndex; an index outside the header's columns is an assertion failure.
    void SetColumnVisible(Integer AIndex, bool AVisible);
    // The published options: writing assigns the given options to the tree's own.
    void AssignTreeOptions(TStringTreeOptions* AOptions) {
        if (AOptions) TreeOptions()->Assign(*AOptions);
    }
};

// Registers the platform's scrolling style hook for the tree (its scroll bars follow a custom style) and the
// class for streaming; the finalisation removes the hook. Counted, so nested pairs are harmless.
void InitializeQALVirtualStringTree();
void FinalizeQALVirtualStringTree();
