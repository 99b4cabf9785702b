// A memo, a virtual tree and a multi-grid side by side with their bars, without and under a custom style:
// each client ends where its bars begin, so nothing the control paints lies under them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "MultiGridGridFixture.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StandardScrollBars.h"
#include "platform/vcl/VirtualTrees.h"
#include "styles/uStyleEngine.h"

namespace {
using multigrid_test::MultiGrid;

// A style whose scroll-bar parts are flat blocks: the track in one colour, arrows and thumb in another.
constexpr TColor cStyledTrack = 0x00C0E0C0, cStyledPart = 0x00406040;
class TBarBlocks : public TCustomStyleServices {
public:
    String GetName() override { return u"Bar blocks"; }
    TThemedElementDetails GetElementDetails(TThemedScrollBar d) override { return {teScrollBar, 1, Integer(d)}; }
    bool DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect* c, Integer dpi) override {
        if (d.Element != teScrollBar) return TCustomStyleServices::DrawElement(dc, d, r, c, dpi);
        const auto part = TThemedScrollBar(d.State);
        const bool track = part == tsUpperTrackVertNormal || part == tsUpperTrackHorzNormal ||
                           part == tsLowerTrackVertNormal || part == tsLowerTrackHorzNormal;
        FillRectColor(dc, r, track ? cStyledTrack : cStyledPart);
        return true;
    }
};

} // namespace

TEST_F(MultiGrid, AMemoATreeAndAGridKeepTheirClientsBesideTheirBars) {
    form->SetBounds(0, 0, 940, 350);
    AddColumn(u"ID", 80);
    AddColumn(u"Name", 120);
    grid->SetBounds(530, 0, 400, 300);
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetBounds(0, 0, 250, 300);
    memo->SetScrollBars(ssBoth);
    memo->SetWordWrap(false);
    for (Integer i = 1; i <= 40; ++i) memo->Lines()->Add(u"Riadok " + IntToStr(i) + u" s dlhým textom, ktorý presahuje okraj");
    auto* tree = new TVirtualStringTree(form);
    tree->SetParent(form);
    tree->SetBounds(260, 0, 260, 300);
    tree->Header()->Options |= HdrOpt(hoVisible);
    for (Integer c = 0; c < 3; ++c) tree->Header()->AddColumn(u"Stĺpec " + IntToStr(c), 120);
    struct TTexts : TObject {
        void Text(TBaseVirtualTree*, PVirtualNode ANode, Integer AColumn, TVSTTextType, String& AText) {
            AText = u"Položka " + IntToStr(Integer(ANode->Index)) + u" / " + IntToStr(AColumn);
        }
    } texts;
    tree->OnGetText = TVSTGetTextEvent(&texts, &TTexts::Text);
    tree->SetRootNodeCount(50);
    form->Update();

    struct TShown {
        const char* Name;
        TWinControl* Control;
        bool Vert, Horz;
    } shown[] = {{"memo", memo, true, true}, {"tree", tree, true, true}, {"grid", grid, true, false}};
    const auto check = [&](const char* AWhen) {
        for (const TShown& s : shown) {
            SCOPED_TRACE(std::string(AWhen) + " " + s.Name);
            const HWND h = s.Control->Handle();
            const Cardinal style = Cardinal(GetWindowLong(h, GWL_STYLE));
            EXPECT_EQ((style & WS_VSCROLL) != 0, s.Vert);
            EXPECT_EQ((style & WS_HSCROLL) != 0, s.Horz);
            const TRect frame = GetWindowFrameMargins(h), nc = GetNonClientMargins(h);
            const TScrollBarParts v = ScrollBarPartsOf(h, true), hz = ScrollBarPartsOf(h, false);
            if (s.Vert) {
                EXPECT_EQ(v.Bar.Left, nc.Left + s.Control->ClientWidth()) << "the vertical bar starts where the client ends";
            }
            if (s.Horz) {
                EXPECT_EQ(hz.Bar.Top, nc.Top + s.Control->ClientHeight()) << "the horizontal bar starts below the client";
            }
            EXPECT_EQ(s.Control->ClientWidth(), s.Control->Width() - frame.Left - frame.Right - (s.Vert ? 17 : 0));
            EXPECT_EQ(s.Control->ClientHeight(), s.Control->Height() - frame.Top - frame.Bottom - (s.Horz ? 17 : 0));
        }
    };
    check("plain");
    auto plain = ControlPicture(form);
    // the picture is the form's window: its client starts inside the caption and frame
    const TRect fm = GetNonClientMargins(form->Handle());
    // the platform's bar over the memo's last line: its track, not the memo's text or background
    const TScrollBarParts mv = ScrollBarPartsOf(memo->Handle(), true);
    const TPoint at = TPoint(fm.Left + memo->Left() + mv.Track.Left + 8, fm.Top + memo->Top() + mv.Track.Bottom - 3);
    EXPECT_EQ(plain->Canvas()->Pixel(at.X, at.Y), ColorToRGB(clScrollBar));
    if (const char* dir = std::getenv("KB_GRID_PICTURES"))
        plain->SaveToPNGFile(String(dir, dir + std::strlen(dir)) + u"/bars_plain.png");

    // under a style the grid's scrolling hook paints its bar into the same room
    TStyleEngine::Initialize();
    InitializeuQxMultiGrid();
    TBarBlocks blocks;
    TStyleManager::SetStyle(&blocks);
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    check("styled");
    auto styled = ControlPicture(form);
    // the form's own frame under the style: a form hook that an earlier style service left registered
    // paints the frame itself, and the client then starts elsewhere in the picture
    const TRect sm = GetNonClientMargins(form->Handle());
    TStyleManager::SetStyle(nullptr);
    FinalizeuQxMultiGrid();
    TStyleEngine::Finalize();
    const TScrollBarParts gv = ScrollBarPartsOf(grid->Handle(), true);
    EXPECT_EQ(styled->Canvas()->Pixel(sm.Left + grid->Left() + gv.Track.Left + 8, sm.Top + grid->Top() + gv.Track.Bottom - 3),
              ColorToRGB(cStyledTrack));
    EXPECT_EQ(styled->Canvas()->Pixel(sm.Left + grid->Left() + gv.Up.Left + 8, sm.Top + grid->Top() + gv.Up.Top + 8),
              ColorToRGB(cStyledPart));
    // the client's last column is the grid's, next to the bar
    EXPECT_NE(styled->Canvas()->Pixel(sm.Left + grid->Left() + gv.Bar.Left - 1, sm.Top + grid->Top() + gv.Track.Bottom - 3),
              ColorToRGB(cStyledTrack));
    if (const char* dir = std::getenv("KB_GRID_PICTURES"))
        styled->SaveToPNGFile(String(dir, dir + std::strlen(dir)) + u"/bars_styled.png");
}
