/*
 * Publishes the tree's properties and events, switches header columns on and off, and registers
 * the tree with the style engine and the class registry. A column switch changes the option flag
 * first, then tells the handler, then repaints, and stops early if the handler freed the tree. The
 * initialise and finalise calls share one counter, so the style hook goes only when the last of
 * the paired calls is made.
 */
#include "composite/uQALVirtualStringTree.h"

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/ScrollingStyleHook.h"

// The tree's published properties and events; CheckImageKind is never stored. The column-visibility event
// stays public only.
const TPublishedInfo* TQALVirtualStringTree::QxPublishedInfo() {
    using T = TQALVirtualStringTree;
    return QxPublish<T>([](TPublisher<T>& p) {
        p.Property(u"CheckImageKind", &T::CheckImageKind).Default(ckSystemDefault).Stored(false);
        p.Property(u"DefaultNodeHeight", &T::DefaultNodeHeight, &T::SetDefaultNodeHeight).Default(18);
        p.Property(u"Images", &T::Images, &T::SetImages);
        p.Property(u"Indent", &T::Indent, &T::SetIndent).Default(18);
        p.Property(u"NodeDataSize", &T::NodeDataSize, &T::SetNodeDataSize).Default(0);
        p.Property(u"RootNodeCount", &T::RootNodeCount, &T::SetRootNodeCount).Default(0);
        p.Property(u"StateImages", &T::StateImages, &T::SetStateImages);
        // Writing this property hands over no ownership: AssignTreeOptions assigns into the object
        // the tree already has and ignores null.
        p.Property(u"TreeOptions", &T::TreeOptions, &T::AssignTreeOptions);
        p.Property(u"OnChange", &T::OnChange, &T::OnChange);
        p.Property(u"OnChecked", &T::OnChecked, &T::OnChecked);
        p.Property(u"OnCollapsed", &T::OnCollapsed, &T::OnCollapsed);
        p.Property(u"OnCompareNodes", &T::OnCompareNodes, &T::OnCompareNodes);
        p.Property(u"OnDragAllowed", &T::OnDragAllowed, &T::OnDragAllowed);
        p.Property(u"OnDragDrop", &T::OnDragDrop, &T::OnDragDrop);
        p.Property(u"OnDragOver", &T::OnDragOver, &T::OnDragOver);
        p.Property(u"OnExpanded", &T::OnExpanded, &T::OnExpanded);
        p.Property(u"OnFocusChanged", &T::OnFocusChanged, &T::OnFocusChanged);
        p.Property(u"OnFreeNode", &T::OnFreeNode, &T::OnFreeNode);
        p.Property(u"OnGetImageIndex", &T::OnGetImageIndex, &T::OnGetImageIndex);
        p.Property(u"OnGetText", &T::OnGetText, &T::OnGetText);
        p.Property(u"OnHeaderClick", &T::OnHeaderClick, &T::OnHeaderClick);
        p.Property(u"OnInitChildren", &T::OnInitChildren, &T::OnInitChildren);
        p.Property(u"OnInitNode", &T::OnInitNode, &T::OnInitNode);
        p.Property(u"OnNodeMoved", &T::OnNodeMoved, &T::OnNodeMoved);
        p.Property(u"OnNodeMoving", &T::OnNodeMoving, &T::OnNodeMoving);
        p.Property(u"OnPaintText", &T::OnPaintText, &T::OnPaintText);
        // the platform's event, under the spelling forms of this tree use
        p.Property(u"OnShowScrollbar", &T::OnShowScrollBar, &T::OnShowScrollBar);
    });
}

void TQALVirtualStringTree::SetColumnVisible(Integer AIndex, bool AVisible) {
    QX_ASSERT_MSG(AIndex < Header()->ColumnCount(), u"adopted\\qal\\uQALVirtualStringTree");
    QX_ASSERT_MSG(AIndex >= 0, u"adopted\\qal\\uQALVirtualStringTree");
    TVirtualTreeColumn* column = Header()->Column(AIndex);
    const bool was = column->Visible();
    if (AVisible) column->Options |= ColOpt(coVisible);
    else column->Options &= TVTColumnOptions(~ColOpt(coVisible));
    // The flag is already changed here, so the handler sees the new state. Hiding a column that is
    // already hidden gives was == AVisible: no event, just the repaint below.
    if (was != AVisible && OnColumnVisibilityChanged) {
        // the handler may free the tree
        const TSurvival alive(this);
        OnColumnVisibilityChanged(Header(), AIndex, AVisible);
        if (!alive) return;
    }
    Invalidate();
}

namespace {
Integer gInitCount = 0;
}

void InitializeQALVirtualStringTree() {
    // Two calls take the counter from 0 to 2, but only the first, which finds 0, registers
    // anything.
    if (gInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQALVirtualStringTree, TScrollingStyleHook>();
    RegisterClass<TQALVirtualStringTree>();
}

void FinalizeQALVirtualStringTree() {
    // After two initialise calls the first finalise leaves 1 and returns, the second reaches 0 and
    // removes the hook. A surplus call finds 0 and returns, so the counter never goes negative and
    // a later initialise still registers.
    if (gInitCount == 0 || --gInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQALVirtualStringTree, TScrollingStyleHook>();
}
