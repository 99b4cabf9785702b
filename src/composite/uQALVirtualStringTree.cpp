#include "composite/uQALVirtualStringTree.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ScrollingStyleHook.h"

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
