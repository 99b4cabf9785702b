// Dragging a splitter with the mouse: the control beside it follows, and the drag ends with the button that
// started it.
#include <gtest/gtest.h>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Splitter.h"

namespace {
struct TDraggedSplitter : TSplitter {
    using TSplitter::TSplitter;
    using TSplitter::MouseDown;
    using TSplitter::MouseMove;
    using TSplitter::MouseUp;
};
struct TMovedCount : TObject {
    int Count = 0;
    void Moved(TObject*) { ++Count; }
};
} // namespace

// Another button's release during a left drag ends nothing: no OnMoved, and the panel goes on following the mouse
// until the left button is let go.
TEST(Splitter, OnlyTheButtonThatStartedTheDragEndsIt) {
    for (const TMouseButton other : {mbRight, mbMiddle}) {
        SCOPED_TRACE(other == mbRight ? "right" : "middle");
        TForm form(nullptr);
        form.SetBounds(0, 0, 400, 300);
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->SetAlign(alLeft);
        panel->SetWidth(100);
        auto* splitter = new TDraggedSplitter(&form);
        splitter->SetParent(&form);
        splitter->SetLeft(101);
        splitter->SetAlign(alLeft);
        TMovedCount moved;
        splitter->OnMoved = TNotifyEvent(&moved, &TMovedCount::Moved);
        const TShiftState left = 1u << ssLeft;
        // the splitter moves with the panel: the mouse is given in its own co-ordinates
        auto at = [&](Integer formX) { return formX - splitter->Left(); };
        splitter->MouseDown(mbLeft, left, 1, 5);
        const Integer down = splitter->Left() + 1;
        splitter->MouseMove(left, at(down + 20), 5);
        EXPECT_EQ(panel->Width(), 120);
        splitter->MouseUp(other, left, at(down + 20), 5);
        EXPECT_EQ(moved.Count, 0) << "the drag ended with another button's release";
        splitter->MouseMove(left, at(down + 40), 5);
        EXPECT_EQ(panel->Width(), 140) << "the panel no longer follows the left button";
        splitter->MouseUp(mbLeft, TShiftState(), at(down + 40), 5);
        EXPECT_EQ(moved.Count, 1);
        splitter->MouseMove(TShiftState(), at(down + 60), 5);
        EXPECT_EQ(panel->Width(), 140) << "the drag outlived the left button's release";
    }
}
