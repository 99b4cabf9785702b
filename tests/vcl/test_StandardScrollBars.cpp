// The standard scroll bars the platform paints and works for a window with WS_VSCROLL/WS_HSCROLL when no
// style hook takes over: their pixels, and the scroll messages that presses, repeats and thumb drags send.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StandardScrollBars.h"
#include "platform/vcl/VirtualTrees.h"

namespace {

// A window that scrolls as a Windows one does: it hears the bars' messages and moves its position.
class TScrolled : public TCustomControl {
    QX_CLASS(TScrolled, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    struct TCall {
        bool Vertical;
        Integer Code, Pos;
    };
    std::vector<TCall> Calls;
    bool WithBars = true;

    void CreateParams(TCreateParams& p) override {
        TCustomControl::CreateParams(p);
        if (WithBars) p.Style |= WS_VSCROLL | WS_HSCROLL;
    }
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL) {
            const bool vertical = m.Msg == WM_VSCROLL;
            const Integer code = Integer(m.WParam & 0xFFFF), pos = Integer((m.WParam >> 16) & 0xFFFF);
            Calls.push_back(TCall{vertical, code, pos});
            const Integer bar = vertical ? SB_VERT : SB_HORZ;
            Integer now = GetScrollPos(Handle(), bar);
            switch (code) {
            case SB_LINEUP:
                --now;
                break;
            case SB_LINEDOWN:
                ++now;
                break;
            case SB_PAGEUP:
                now -= 10;
                break;
            case SB_PAGEDOWN:
                now += 10;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                now = pos;
                break;
            default:
                break;
            }
            SetScrollPos(Handle(), bar, now, true);
            return;
        }
        TCustomControl::WndProc(m);
    }
    Integer Count(Integer code) const {
        return Integer(
            std::count_if(Calls.begin(), Calls.end(), [&](const TCall& c) { return c.Code == code; }));
    }

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    }
};

struct Fixture {
    TForm Form{nullptr};
    TScrolled* Control;
    explicit Fixture(bool AWithBars = true) {
        Form.SetBounds(0, 0, 400, 300);
        Control = new TScrolled(&Form);
        Control->WithBars = AWithBars;
        Control->SetParent(&Form);
        Control->SetBounds(10, 10, 200, 150);
        Control->HandleNeeded();
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = 99;
        si.nPage = 10;
        si.nPos = 0;
        SetScrollInfo(Control->Handle(), SB_VERT, si, false);
        SetScrollInfo(Control->Handle(), SB_HORZ, si, false);
    }
    HWND Wnd() { return Control->Handle(); }
    // A point of the window (window coordinates) on the screen, as the hit test and the presses carry it.
    LPARAM Screen(const TPoint& p) {
        TRect r;
        GetWindowRect(Wnd(), r);
        return LPARAM((p.X + r.Left) & 0xFFFF) | (LPARAM((p.Y + r.Top) & 0xFFFF) << 16);
    }
    // The same point in client coordinates, as the mouse comes while captured.
    LPARAM Client(const TPoint& p) {
        const TRect m = GetNonClientMargins(Wnd());
        return LPARAM((p.X - m.Left) & 0xFFFF) | (LPARAM((p.Y - m.Top) & 0xFFFF) << 16);
    }
    static TPoint Center(const TRect& r) { return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }
    TScrollBarParts Vert() { return ScrollBarPartsOf(Wnd(), true); }
    TScrollBarParts Horz() { return ScrollBarPartsOf(Wnd(), false); }
    void Press(bool AVertical, const TPoint& at) {
        Control->Perform(0x00A1 /*WM_NCLBUTTONDOWN*/, AVertical ? HTVSCROLL : HTHSCROLL, Screen(at));
    }
    // Runs the thread's messages (the repeat timer among them) for a while.
    void Pump(int AMilliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
        while (std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessage(msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

} // namespace

TEST(StandardScrollBars, PartsLieAlongTheEdgesInsideTheFrame) {
    Fixture f;
    const TScrollBarParts v = f.Vert(), h = f.Horz();
    const TRect m = GetWindowFrameMargins(f.Wnd());
    EXPECT_EQ(v.Bar, TRect(200 - m.Right - 17, m.Top, 200 - m.Right, 150 - m.Bottom - 17));
    EXPECT_EQ(h.Bar, TRect(m.Left, 150 - m.Bottom - 17, 200 - m.Right - 17, 150 - m.Bottom));
    EXPECT_EQ(v.Up.Height(), 17);
    EXPECT_EQ(v.Down.Bottom, v.Bar.Bottom);
    // page 10 of 100: the thumb a tenth of the track (at least 8), at its start
    EXPECT_EQ(v.Thumb.Top, v.Track.Top);
    EXPECT_EQ(v.Thumb.Height(), std::max(8, v.Track.Height() / 10));
    SetScrollPos(f.Wnd(), SB_VERT, 90, false);
    EXPECT_EQ(f.Vert().Thumb.Bottom, v.Track.Bottom);
    // nothing to scroll: no thumb; a window without the style: no bar
    SCROLLINFO si;
    si.fMask = SIF_PAGE;
    si.nPage = 100;
    SetScrollInfo(f.Wnd(), SB_HORZ, si, false);
    EXPECT_TRUE(f.Horz().Thumb.IsEmpty());
    Fixture none(false);
    EXPECT_TRUE(none.Vert().Bar.IsEmpty());
    EXPECT_TRUE(none.Horz().Bar.IsEmpty());
}

TEST(StandardScrollBars, ArePaintedWhenNoStyleHookTakesOver) {
    Fixture f;
    SetScrollPos(f.Wnd(), SB_VERT, 40, false);
    auto pic = ControlPicture(f.Control);
    const TScrollBarParts v = f.Vert(), h = f.Horz();
    auto rgb = [&](const TPoint& p) { return pic->PixelValue(p.X, p.Y) & 0xFFFFFF; };
    const Cardinal face = ColorToRGB(clBtnFace) & 0xFFFFFF;
    const Cardinal track = ColorToRGB(clScrollBar) & 0xFFFFFF;
    auto swap = [](Cardinal c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    // the colours are BGR in a TColor and RGB in a pixel
    EXPECT_EQ(rgb(Fixture::Center(v.Thumb) + TPoint(-3, 0)), swap(face)) << "thumb";
    EXPECT_EQ(rgb(TPoint(v.Track.Left + 4, v.Track.Top + 2)), swap(track)) << "track above the thumb";
    EXPECT_EQ(rgb(TPoint(v.Track.Left + 4, v.Track.Bottom - 2)), swap(track)) << "track below the thumb";
    EXPECT_EQ(rgb(Fixture::Center(v.Up) + TPoint(0, 1)), 0x000000u) << "the up arrow's glyph";
    EXPECT_EQ(rgb(Fixture::Center(h.Down)), 0x000000u) << "the right arrow's glyph";
    EXPECT_EQ(rgb(TPoint(v.Bar.Left + 8, h.Bar.Top + 8)), swap(face)) << "the corner";
    EXPECT_EQ(rgb(TPoint(50, 50)), 0xFFFFFFu) << "the client";

    // a window without the styles shows no bar
    Fixture none(false);
    auto plain = ControlPicture(none.Control);
    EXPECT_EQ(plain->PixelValue(195 - 8, 60) & 0xFFFFFF, 0xFFFFFFu);

    // a style hook that paints the frame itself: the platform paints no bar under it
    SetStyleEngineHook([](TControl*, TMessage& m) { return m.Msg == WM_NCPAINT; });
    auto styled = ControlPicture(f.Control);
    SetStyleEngineHook(nullptr);
    EXPECT_NE(styled->PixelValue(v.Track.Left + 4, v.Track.Top + 2) & 0xFFFFFF, swap(track));
    EXPECT_NE(styled->PixelValue(Fixture::Center(v.Thumb).X - 3, Fixture::Center(v.Thumb).Y) & 0xFFFFFF,
              swap(face));
    if (const char* dir = std::getenv("KB_PICTURE_DIR"))
        pic->SaveToPNGFile(FromUtf8(std::string(dir) + "/standard-scroll-bars.png"));
}

TEST(StandardScrollBars, HitTestTellsTheBarsFromTheClient) {
    Fixture f;
    struct Case {
        const char* Where;
        TPoint At;
        LRESULT Hit;
    } cases[] = {
        {"vertical bar", Fixture::Center(f.Vert().Track), HTVSCROLL},
        {"horizontal bar", Fixture::Center(f.Horz().Track), HTHSCROLL},
        {"client", TPoint(50, 50), HTCLIENT},
        {"corner", TPoint(f.Vert().Bar.Left + 8, f.Horz().Bar.Top + 8), HTCLIENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Control->Perform(WM_NCHITTEST, 0, f.Screen(c.At)), c.Hit) << c.Where;
}

TEST(StandardScrollBars, ArrowsAndPagesScrollAndRepeatWhileHeld) {
    Fixture f;
    f.Press(true, Fixture::Center(f.Vert().Down));
    ASSERT_EQ(f.Control->Calls.size(), 1u);
    EXPECT_TRUE(f.Control->Calls[0].Vertical);
    EXPECT_EQ(f.Control->Calls[0].Code, SB_LINEDOWN);
    EXPECT_EQ(GetCapture(), f.Wnd());
    // held: after a first pause it repeats
    f.Pump(700);
    const Integer held = f.Control->Count(SB_LINEDOWN);
    EXPECT_GT(held, 3);
    // the mouse off the arrow: no repeat, back on it: repeats again
    f.Control->Perform(WM_MOUSEMOVE, MK_LBUTTON, f.Client(TPoint(50, 50)));
    f.Pump(150);
    EXPECT_EQ(f.Control->Count(SB_LINEDOWN), held);
    f.Control->Perform(WM_LBUTTONUP, 0, f.Client(TPoint(50, 50)));
    EXPECT_EQ(f.Control->Calls.back().Code, SB_ENDSCROLL);
    EXPECT_NE(GetCapture(), f.Wnd());
    f.Pump(150);
    EXPECT_EQ(f.Control->Count(SB_LINEDOWN), held) << "repeats after the release";
    EXPECT_EQ(GetScrollPos(f.Wnd(), SB_VERT), held);

    // below the thumb: a page down, repeated until the thumb reaches the mouse
    f.Control->Calls.clear();
    const TPoint low(f.Vert().Track.Left + 5, f.Vert().Track.Bottom - 3);
    f.Press(true, low);
    EXPECT_EQ(f.Control->Calls[0].Code, SB_PAGEDOWN);
    f.Pump(1200);
    f.Control->Perform(WM_LBUTTONUP, 0, f.Client(low));
    EXPECT_EQ(GetScrollPos(f.Wnd(), SB_VERT), 90) << "the thumb went to the mouse";
    // the horizontal bar: left of the thumb is nothing to go back to, the left arrow at 0 stays at 0
    f.Control->Calls.clear();
    f.Press(false, Fixture::Center(f.Horz().Up));
    f.Control->Perform(WM_LBUTTONUP, 0, 0);
    ASSERT_GE(f.Control->Calls.size(), 2u);
    EXPECT_FALSE(f.Control->Calls[0].Vertical);
    EXPECT_EQ(f.Control->Calls[0].Code, SB_LINELEFT);
    EXPECT_EQ(GetScrollPos(f.Wnd(), SB_HORZ), 0);
}

TEST(StandardScrollBars, TheThumbDragsAndABarWithNothingToScrollIsDisabled) {
    Fixture f;
    const TScrollBarParts v = f.Vert();
    const TPoint grip = Fixture::Center(v.Thumb);
    f.Press(true, grip);
    EXPECT_TRUE(f.Control->Calls.empty()) << "taking the thumb scrolls nothing yet";
    // half the free track down: about half the range
    const Integer room = v.Track.Height() - v.Thumb.Height();
    f.Control->Perform(WM_MOUSEMOVE, MK_LBUTTON, f.Client(grip + TPoint(0, room / 2)));
    ASSERT_FALSE(f.Control->Calls.empty());
    EXPECT_EQ(f.Control->Calls.back().Code, SB_THUMBTRACK);
    EXPECT_NEAR(f.Control->Calls.back().Pos, 45, 1);
    // past the end: the last position; the release tells where it ended
    f.Control->Perform(WM_MOUSEMOVE, MK_LBUTTON, f.Client(grip + TPoint(0, 1000)));
    EXPECT_EQ(f.Control->Calls.back().Pos, 90);
    f.Control->Perform(WM_LBUTTONUP, 0, f.Client(grip + TPoint(0, 1000)));
    ASSERT_GE(f.Control->Calls.size(), 2u);
    EXPECT_EQ(f.Control->Calls[f.Control->Calls.size() - 2].Code, SB_THUMBPOSITION);
    EXPECT_EQ(f.Control->Calls[f.Control->Calls.size() - 2].Pos, 90);
    EXPECT_EQ(f.Control->Calls.back().Code, SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(f.Wnd(), SB_VERT), 90);

    // a release that came before the press took the capture arrives as the frame's: it ends the press
    f.Control->Calls.clear();
    f.Press(true, Fixture::Center(f.Vert().Up));
    f.Control->Perform(0x00A2 /*WM_NCLBUTTONUP*/, HTVSCROLL, f.Screen(Fixture::Center(f.Vert().Up)));
    EXPECT_EQ(f.Control->Calls.back().Code, SB_ENDSCROLL);
    EXPECT_NE(GetCapture(), f.Wnd());
    f.Pump(500);
    EXPECT_EQ(f.Control->Count(SB_LINEUP), 1) << "the arrow repeats after its release";

    // a cancelled drag ends too
    f.Control->Calls.clear();
    f.Press(true, Fixture::Center(f.Vert().Thumb));
    f.Control->Perform(WM_CANCELMODE, 0, 0);
    EXPECT_EQ(f.Control->Calls.back().Code, SB_ENDSCROLL);
    EXPECT_NE(GetCapture(), f.Wnd());

    // nothing to scroll: a press sends nothing and takes no capture
    SCROLLINFO si;
    si.fMask = SIF_PAGE;
    si.nPage = 100;
    SetScrollInfo(f.Wnd(), SB_HORZ, si, false);
    f.Control->Calls.clear();
    f.Press(false, Fixture::Center(f.Horz().Down));
    EXPECT_TRUE(f.Control->Calls.empty());
    EXPECT_NE(GetCapture(), f.Wnd());
}

// A memo and a virtual tree without any style show their bars, painted by the platform.
TEST(StandardScrollBars, AMemoAndAVirtualTreeShowTheirBarsUnstyled) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 460, 240);
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(8, 8, 210, 200);
    memo->SetScrollBars(ssBoth);
    memo->SetWordWrap(false);
    for (int i = 1; i <= 40; ++i)
        memo->Lines()->Add(u"Riadok " + IntToStr(i) + u": platba na účet SK31 1200 0000 1987 4263 7541");
    auto* tree = new TVirtualStringTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(230, 8, 210, 200);
    struct TTexts : TObject {
        void Text(TBaseVirtualTree*, PVirtualNode ANode, Integer, TVSTTextType, String& AText) {
            AText = u"Uzol " + IntToStr(Integer(ANode->Index) + 1);
        }
    } texts;
    tree->OnGetText = TVSTGetTextEvent(&texts, &TTexts::Text);
    tree->HandleNeeded();
    tree->SetRootNodeCount(60);
    tree->UpdateScrollBars();
    memo->HandleNeeded();
    form.HandleNeeded();
    for (TWinControl* c : std::vector<TWinControl*>{memo, tree}) {
        ASSERT_TRUE(GetWindowLong(c->Handle(), GWL_STYLE) & WS_VSCROLL) << ToUtf8(c->ClassName());
        const TScrollBarParts v = ScrollBarPartsOf(c->Handle(), true);
        ASSERT_FALSE(v.Thumb.IsEmpty()) << ToUtf8(c->ClassName());
        auto pic = ControlPicture(c);
        EXPECT_EQ(pic->PixelValue((v.Up.Left + v.Up.Right) / 2, (v.Up.Top + v.Up.Bottom) / 2 + 1) & 0xFFFFFF,
                  0u)
            << "the up arrow of " << ToUtf8(c->ClassName());
    }
    if (const char* dir = std::getenv("KB_PICTURE_DIR"))
        ControlPicture(&form)->SaveToPNGFile(FromUtf8(std::string(dir) + "/memo-and-tree-scroll-bars.png"));
}

// The bars are non-client: the client area ends where they begin, and a bar shown or hidden resizes it.
namespace {
class TSizeWatcher : public TCustomControl {
    QX_CLASS(TSizeWatcher, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    std::vector<TPoint> Sizes; // the client sizes WM_SIZE told
    bool Bars = false;
    void CreateParams(TCreateParams& p) override {
        TCustomControl::CreateParams(p);
        p.ExStyle |= WS_EX_CLIENTEDGE;
        if (Bars) p.Style |= WS_VSCROLL | WS_HSCROLL;
    }
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_SIZE) Sizes.push_back(TPoint(Integer(m.LParam & 0xFFFF), Integer((m.LParam >> 16) & 0xFFFF)));
        TCustomControl::WndProc(m);
    }
};
} // namespace

TEST(StandardScrollBars, TakeTheirRoomFromTheClientArea) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* c = new TSizeWatcher(&form);
    c->SetParent(&form);
    c->SetBounds(10, 20, 200, 150);
    // before the window exists the styles already tell the client
    c->Bars = true;
    EXPECT_EQ(c->ClientWidth(), 200 - 4 - 17);
    EXPECT_EQ(c->ClientHeight(), 150 - 4 - 17);
    c->Bars = false;
    c->HandleNeeded();
    const HWND h = c->Handle();
    EXPECT_EQ(c->ClientWidth(), 196);
    c->Sizes.clear();

    struct Case {
        const char* What;
        Integer Bar;
        bool Show;
        Integer Width, Height;
    } cases[] = {
        {"vertical shown", SB_VERT, true, 196 - 17, 146},
        {"horizontal shown", SB_HORZ, true, 196 - 17, 146 - 17},
        {"both hidden", SB_BOTH, false, 196, 146},
        {"both shown", SB_BOTH, true, 196 - 17, 146 - 17},
        {"vertical hidden", SB_VERT, false, 196, 146 - 17},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.What);
        c->Sizes.clear();
        ShowScrollBar(h, k.Bar, k.Show);
        TRect r;
        GetClientRect(h, r);
        EXPECT_EQ(r, TRect(0, 0, k.Width, k.Height));
        EXPECT_EQ(c->ClientWidth(), k.Width);
        EXPECT_EQ(c->ClientHeight(), k.Height);
        ASSERT_EQ(c->Sizes.size(), 1u);
        EXPECT_EQ(c->Sizes[0], TPoint(k.Width, k.Height));
        // the client's origin stays inside the frame: the bars lie right and below
        TPoint o(0, 0);
        ClientToScreen(h, o);
        EXPECT_EQ(o, c->ClientOrigin());
        // the bars lie right of and below the client, inside the frame
        const TScrollBarParts v = ScrollBarPartsOf(h, true), hz = ScrollBarPartsOf(h, false);
        const TRect nc = GetNonClientMargins(h);
        if (!v.Bar.IsEmpty()) {
            EXPECT_EQ(v.Bar.Left, nc.Left + k.Width);
        }
        if (!hz.Bar.IsEmpty()) {
            EXPECT_EQ(hz.Bar.Top, nc.Top + k.Height);
        }
    }
    // the same style again changes nothing and tells nothing
    c->Sizes.clear();
    ShowScrollBar(h, SB_HORZ, true);
    EXPECT_TRUE(c->Sizes.empty());

    // asked for the client within a window rectangle, the window leaves out the frame and its one bar
    TRect r(100, 100, 300, 250);
    c->Perform(WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r, TRect(102, 102, 300 - 2, 250 - 2 - 17));
}
