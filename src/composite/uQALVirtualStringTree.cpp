#include "composite/uQALVirtualStringTree.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/ScrollingStyleHook.h"

// The tree's own published properties (its events are hooked in code); CheckImageKind is never stored.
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
    });
}

void TQALVirtualStringTree::SetColumnVisible(Integer AIndex, bool AVisible) {
    QX_ASSERT_MSG(AIndex < Header()->ColumnCount(), u"adopted\\qal\\uQALVirtualStringTree");
    QX_ASSERT_MSG(AIndex >= 0, u"adopted\\qal\\uQALVirtualStringTree");
    TVirtualTreeColumn* column = Header()->Column(AIndex);
    const bool was = column->Visible();
    if (AVisible) column->Options |= ColOpt(coVisible);
    else column->Options &= TVTColumnOptions(~ColOpt(coVisible));
    if (was != AVisible && OnColumnVisibilityChanged) OnColumnVisibilityChanged(Header(), AIndex, AVisible);
    Invalidate();
}

namespace {
Integer gInitCount = 0;
}

void InitializeQALVirtualStringTree() {
    if (gInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQALVirtualStringTree, TScrollingStyleHook>();
    RegisterClass<TQALVirtualStringTree>();
}

void FinalizeQALVirtualStringTree() {
    if (gInitCount == 0 || --gInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQALVirtualStringTree, TScrollingStyleHook>();
}
