/*
 * Gives a tree view its own painting while a custom style is active. IsCustomDrawn then reports
 * custom drawing, and CustomDrawItem colours selected nodes and, at the post-paint stage, has
 * DrawNodeButton place the expand glyph that DrawNodeGlyph paints. Colours are looked up by name
 * in the style manager, with system colours when there is none. A counted pair of functions
 * registers and removes the scrolling style hook.
 */
#include "controls/uQCLTreeView.h"

#include <cmath>

#include "controls/uQCLEdit.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/ScrollingStyleHook.h"
#include "styles/iZELVORStylesACe.h"

namespace {
TColor Named(const String& AName, TColor AFallback) {
    IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager();
    return styles ? styles->GetZELVORColor(AName) : AFallback;
}
} // namespace

void DrawNodeGlyph(TBitmap* Bitmap, bool Expanded, bool Selected) {
    TCanvas* c = Bitmap->Canvas();
    TColor pen = Named(Selected ? u"zcl_ActiveRecordHavingFocusFont" : u"zcl_GlyphFaceEnabled", clWindowText);
    TColor brush = Named(Selected ? u"zcl_ActiveRecordHavingFocusBack" : u"zcl_BlankColor", clWindow);
    c->Pen()->SetColor(pen);
    c->Brush()->SetColor(brush);
    Bitmap->SetTransparentColor(brush);
    FillRectColor(c->Handle(), TRect(0, 0, Bitmap->Width(), Bitmap->Height()), brush);
    Integer x0 = (Bitmap->Height() - 9) / 2, y0 = (Bitmap->Width() - 9) / 2;
    if (Expanded) {
        ++y0;
        // The root of 40.5 is about 6.36, so steps is 6. LineTo leaves out its end point, so row k
        // gets k pixels ending at x0 + 8: none for k = 0, six for k = 6.
        const Integer steps = Integer(std::lround(std::sqrt(40.5)));
        for (Integer k = 0; k <= steps; ++k) {
            c->MoveTo(x0 + 9 - k, y0 + k);
            c->LineTo(x0 + 9, y0 + k);
        }
    } else {
        // One step back puts the tip on the ninth column of the square. Going left, i = 0 draws
        // one pixel at y0 + 4 and i = 4 draws nine, from y0 to y0 + 8.
        --x0;
        for (Integer i = 0; i <= 4; ++i) {
            c->MoveTo(x0 + 9 - i, y0 + 4 - i);
            c->LineTo(x0 + 9 - i, y0 + 5 + i);
        }
    }
}

const TPublishedInfo* TQCLCustTreeView::QxPublishedInfo() {
    return QxPublish<TQCLCustTreeView>([](TPublisher<TQCLCustTreeView>& p) {
        p.Property(u"UseDragImages", &TQCLCustTreeView::UseDragImages, &TQCLCustTreeView::SetUseDragImages)
            .Default(false);
    });
}

void TQCLCustTreeView::CreateParams(TCreateParams& Params) {
    TCustomTreeView::CreateParams(Params);
    if (QCLCustomStyleActive()) Params.Style &= ~TVS_HASLINES;
}

bool TQCLCustTreeView::IsCustomDrawn() const { return TCustomTreeView::IsCustomDrawn() || QCLCustomStyleActive(); }

TCustomImageList* TQCLCustTreeView::GetDragImages() {
    return fUseDragImages ? TCustomTreeView::GetDragImages() : nullptr;
}

bool TQCLCustTreeView::CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage) {
    if (QCLCustomStyleActive()) {
        if (Stage == cdPostPaint) DrawNodeButton(Node);
        else if (State.Contains(cdsSelected)) {
            bool focused = Focused();
            // Set before the inherited call, which so has the last word on the canvas.
            Canvas()->Brush()->SetColor(
                Named(focused ? u"zcl_ActiveRecordHavingFocusBack" : u"zcl_ActiveSelectedRecordWithoutFocusBack",
                      clHighlight));
            Canvas()->Font()->SetColor(
                Named(focused ? u"zcl_ActiveRecordHavingFocusFont" : u"zcl_InactiveSelectedRecordHavingFocusFont",
                      clHighlightText));
        }
    }
    return TCustomTreeView::CustomDrawItem(Node, State, Stage);
}

void TQCLCustTreeView::DrawNodeButton(TTreeNode* Node) {
    // With the roots hidden a level 0 node has no button column: its offset below would be minus
    // one indent.
    if (!Node || (!ShowRoot() && Node->Level() == 0) || !Node->IsVisible()) return;
    TRect r = Node->DisplayRect(false);
    // With an indent of 19, a level 2 node's button column starts 38 pixels in when roots are
    // shown and 19 when they are not.
    r.Left += (Node->Level() - (ShowRoot() ? 0 : 1)) * Indent();
    r.Right = r.Left + Indent();
    if (!Node->HasChildren()) return;
    TBitmap b;
    b.SetSize(r.Width(), r.Height());
    FillRectColor(b.Canvas()->Handle(), TRect(0, 0, r.Width(), r.Height()),
                  StyleServices()->Enabled() ? StyleServices()->GetStyleColor(scTreeView) : Color());
    DrawNodeGlyph(&b, Node->Expanded(), false);
    Canvas()->Draw(r.Left - ScrollPosX(), r.Top, &b);
}

namespace {
Integer gTreeViewInitCount = 0;
}

void InitializeQCLTreeView() {
    if (gTreeViewInitCount++ > 0) return;
    // the tree's styled frame and scroll bars: the platform's scrolling hook
    TCustomStyleEngine::RegisterStyleHook<TQCLCustTreeView, TScrollingStyleHook>();
    TCustomStyleEngine::RegisterStyleHook<TQCLTreeView, TScrollingStyleHook>();
    RegisterClass<TQCLTreeView>();
}

void FinalizeQCLTreeView() {
    // After two initialise calls the first finalise only lowers the count from 2 to 1. The zero
    // test keeps a surplus call from making it negative.
    if (gTreeViewInitCount == 0 || --gTreeViewInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLCustTreeView, TScrollingStyleHook>();
    TCustomStyleEngine::UnRegisterStyleHook<TQCLTreeView, TScrollingStyleHook>();
}

void TQCLCustTreeView::Dispatch(TMessage& Message) {
    TCustomTreeView::Dispatch(Message);
    // Only a plain client answer is refined. HandleAllocated comes first because Handle() would
    // create a missing window.
    if (Message.Msg != WM_NCHITTEST || Message.Result != HTCLIENT || !HandleAllocated()) return;
    constexpr LRESULT HTHSCROLL = 6, HTVSCROLL = 7;
    // Screen coordinates are signed: a low word of 0xFFF6 is -10, left of the primary monitor, and
    // would read as 65526 without the cast.
    const TPoint p(SmallInt(Message.LParam & 0xFFFF), SmallInt((Message.LParam >> 16) & 0xFFFF));
    SCROLLBARINFO info;
    if (GetScrollBarInfo(Handle(), OBJID_VSCROLL, info) && !(info.rgstate[0] & STATE_SYSTEM_INVISIBLE) &&
        info.rcScrollBar.Contains(p))
        Message.Result = HTVSCROLL;
    else if (GetScrollBarInfo(Handle(), OBJID_HSCROLL, info) && !(info.rgstate[0] & STATE_SYSTEM_INVISIBLE) &&
             info.rcScrollBar.Contains(p))
        Message.Result = HTHSCROLL;
}
