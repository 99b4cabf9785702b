// The window frame, caption, caption buttons, border and parent background of the style services.
#include <memory>
#include "styles/uSeDCCanvas.h"

#include "platform/vcl/Windows.h"
#include "styles/uQVclCustomStyle.h"
#include "styles/uSeBitmaps.h"

namespace {
using B = TSeWindowButtonClass;
using W = TSeWindowSubclass;

// Thickness of the four frame sides in pixels, not a rectangle: Right and Bottom are distances in
// from the far edges.
struct TFrameMetrics {
    Integer Left, Top, Right, Bottom;
};

// Finds the frame's thickness by asking the style for the client area of a probe square and
// measuring what is left around it. With probe 200 and a client area of (4, 24, 196, 196) the
// result is 4, 24, 4, 4.
TFrameMetrics Metrics(TSeStyle* s, W sub, Integer probe) {
    TRect p(0, 0, probe, probe);
    TRect c = s->WindowGetClientRect(sub, p, 0, u"default");
    return {c.Left, c.Top, p.Right - c.Right, p.Bottom - c.Bottom};
}

// The window button of a caption-button part and its subclass; false for the other parts.
bool PartButton(Integer part, W& sub, B& button) {
    // Set before the switch, so sub is overwritten even when the answer is false; button is then
    // left as it was.
    sub = W::kwscStandard;
    switch (part) {
    case 89: case 90: button = B::kwbSysMenu; return true;
    case 91: button = B::kwbMin; return true;
    case 93: button = B::kwbMax; return true;
    case 94: button = B::kwbClose; return true;
    case 95: sub = W::kwscToolWindow; button = B::kwbClose; return true;
    case 97: button = B::kwbMaxRestore; return true;
    case 99: button = B::kwbHelp; return true;
    default: return false;
    }
}

}  // namespace

TThemedElementDetails TQVclCustomStyle::GetElementDetails(TThemedWindow detail) {
    Integer v = detail;
    if (v >= twCaptionActive && v <= twSmallMaxCaptionDisabled) {
        // Values come in threes per part: offset 4 gives part 78 with states[1] = 2. The third
        // value of a triple shares state 1 with the first.
        Integer i = v - twCaptionActive;
        static const Integer states[3] = {1, 2, 1};
        return {teWindow, 77 + i / 3, states[i % 3]};
    }
    if (v >= twFrameLeftActive && v <= twSmallFrameBottomInactive) {
        // Values come in pairs here: offset 3 gives part 84, state 2.
        Integer i = v - twFrameLeftActive;
        return {teWindow, 83 + i / 2, i % 2 == 0 ? 1 : 2};
    }
    if (v >= twSysButtonNormal && v <= twMDIHelpButtonDisabled) {
        // Four values share a part and keep a zero-based state, which DrawWindowElement casts
        // straight to a draw state: offset 6 gives part 90, state 2.
        Integer i = v - twSysButtonNormal;
        return {teWindow, 89 + i / 4, i % 4};
    }
    if (v >= twHorzScrollNormal && v <= twVertThumbDisabled) return {teWindow, 101 + (v - twHorzScrollNormal) / 4, 0};
    if (v >= twDialog && v <= twFrame) return {teWindow, 105 + (v - twDialog), 0};
    // Part 0 still draws something: DrawWindowElement answers it by painting the client area.
    return {teWindow, 0, 0};
}

bool TQVclCustomStyle::DrawWindowElement(HDC dc, const TThemedElementDetails& d, const TRect& r, Integer dpi) {
    TSeStyle* s = Source();
    const Integer part = d.Part;
    if (part == 0) {
        TDCCanvas on(dc);
        s->WindowDrawClient(W::kwscStandard, on.Canvas(), r, 0, u"default");
        return true;
    }
    // Drawn as menu bar items. They must be caught before the bitmap path, where no case matches
    // them and they would come out undrawn.
    if (part == 92 || part == 96 || part == 98) {
        TDCCanvas on(dc);
        TSeMenuItemClass item = part == 92 ? TSeMenuItemClass::kmicMin
                                : part == 96 ? TSeMenuItemClass::kmicClose
                                             : TSeMenuItemClass::kmicRestore;
        s->MenuDrawItem(TSeMenuSubclass::kmscMenuBar, on.Canvas(),
                        MakeMenuItemInfo(r, item, TSeMenuItemDrawState(d.State)), dpi, u"default");
        return true;
    }
    W sub;
    B button;
    if (PartButton(part, sub, button)) {
        TDCCanvas on(dc);
        s->WindowDrawButton(sub, on.Canvas(),
                            MakeWindowButtonInfo(r, button, TSeWindowButtonDrawState(d.State), nullptr), dpi,
                            u"default");
        return true;
    }
    // Every other part goes through a bitmap of the rectangle, drawn into or not, and is copied.
    Integer w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return true;
    auto bitmap = std::make_unique<TBitmap>(w, h);
    TCanvas* bc = bitmap->Canvas();
    HDC bdc = bc->Handle();
    TSeWindowInfo info;
    info.Rect = r;
    info.ClipRect = UnsetRect;
    // Only state 2 counts as inactive; any other number, 0 included, sets the active flag.
    if (d.State != 2) info.State = TSeWindowDrawStates{TSeWindowDrawState::kwdsActive};
    bool small = part == 78 || part == 80 || part == 82 || part >= 86;
    W s2 = W::kwscStandard;
    // A style without a tool window of its own falls back to the standard one. The metrics are
    // taken from the same choice, so the cut matches what is drawn.
    if (small && s->IsObjectDefined(W::kwscToolWindow, u"default", nullptr)) s2 = W::kwscToolWindow;
    TFrameMetrics m = Metrics(s, s2, 200);
    // Folds the small parts onto their large counterparts: 78, 80 and 82 become 77, and 86 to 88
    // become 83 to 85. Part 101 becomes 98, which matches no case, so nothing is drawn for it.
    Integer kind = small ? (part <= 82 ? 77 : part - 3) : part;
    // Moves the origin so that a piece from inside the imagined window lands at the bitmap's
    // corner. info is captured by reference, so a case fills it before calling; the second call
    // undoes the shift because BitBlt reads from logical 0, 0.
    auto drawShifted = [&](Integer dx, Integer dy) {
        OffsetWindowOrgEx(bdc, -dx, -dy, nullptr);
        s->WindowDraw(s2, bc, info, dpi, u"default");
        OffsetWindowOrgEx(bdc, dx, dy, nullptr);
    };
    switch (kind) {
    case 77: case 79: case 81:
        info.Rect = TRect(0, 0, w, m.Top + m.Bottom);
        info.ClipRect = TRect(0, 0, w, m.Top);
        if (dpi > 96) s->WindowDraw(s2, bc, info, dpi, u"Title");
        else s->WindowDraw(s2, bc, info, 0, u"default");
        break;
    case 83:
        // This height leaves exactly h rows between caption and bottom side: with h 300, top 24
        // and bottom 4 the imagined window is 328 tall and its side runs from row 24 to 324.
        info.Rect = TRect(0, 0, m.Left + m.Right, h + m.Bottom + m.Top);
        info.ClipRect = TRect(0, m.Top, m.Left, h);
        drawShifted(0, -m.Top);
        break;
    case 84:
        info.Rect = TRect(0, 0, m.Left + m.Right, h + m.Top + m.Bottom);
        info.ClipRect = TRect(m.Left, m.Top, m.Left + m.Right, h);
        drawShifted(-m.Left, -m.Top);
        break;
    case 85:
        info.Rect = TRect(0, 0, w, m.Top + m.Bottom);
        info.ClipRect = TRect(0, m.Top, w, m.Bottom);
        drawShifted(0, -m.Top);
        break;
    default: break;
    }
    BitBlt(dc, r.Left, r.Top, w, h, bdc, 0, 0, SRCCOPY);
    return true;
}

bool TQVclCustomStyle::DrawWindowText(HDC dc, const TThemedElementDetails& d, const String& text, const TRect& r,
                                      Cardinal flags, const TStyleTextOptions& options, Integer dpi) {
    TDCCanvas on(dc, true);
    TCanvas* c = on.Canvas();
    c->Font()->SetColor(options.TextColor);
    W sub = d.Part == 78 ? W::kwscToolWindow : W::kwscStandard;
    TSeWindowDrawStates states;
    // Stricter than DrawWindowElement: only state 1 counts as active here.
    if (d.State == 1) states = TSeWindowDrawStates{TSeWindowDrawState::kwdsActive};
    TSeWindowInfo info = MakeWindowInfo(r, states, UnsetRect, TSeWindowButtons(), text, false);
    TRect t = Source()->WindowGetTitleRect(sub, info, 0, u"default");
    // The title rectangle was asked for with dpi 0, so its bottom is scaled by hand: 24 becomes 36
    // at 144 dpi.
    if (dpi > 96) t.Bottom = MulDiv(t.Bottom, dpi, 96);
    // The style decides the rows of the title, the caller's rectangle its columns. Part 78
    // differs: the style's left edge wins there if it lies further right.
    if (d.Part == 78) t.Left = std::max(t.Left, r.Left);
    else t.Left = r.Left;
    t.Right = r.Right;
    Source()->WindowDrawText(sub, c, info, t, (flags & DT_RTLREADING) != 0, dpi, u"default");
    return true;
}

bool TQVclCustomStyle::GetElementRegion(const TThemedElementDetails& d, const TRect& r, HRGN& region) {
    if (d.Element != teWindow || (d.Part != 77 && d.Part != 78)) return false;
    HRGN rgn = Source()->WindowGetRegion(d.Part == 77 ? W::kwscStandard : W::kwscToolWindow, r, u"default");
    // A null answer from the style is replaced by the plain rectangle. The handle leaves through
    // region and is not deleted here.
    region = rgn ? rgn : CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
    return true;
}

bool TQVclCustomStyle::HasElementFixedPosition(const TThemedElementDetails& d) {
    if (d.Element != teWindow) return false;
    TSeStyle* s = Source();
    switch (d.Part) {
    case 77: case 89: return s->WindowGetFixPosition(W::kwscStandard, B::kwbSysMenu, 0, u"default");
    case 78: case 95: return s->WindowGetFixPosition(W::kwscToolWindow, B::kwbClose, 0, u"default");
    case 91: return s->WindowGetFixPosition(W::kwscStandard, B::kwbMin, 0, u"default");
    case 93: case 97: return s->WindowGetFixPosition(W::kwscStandard, B::kwbMax, 0, u"default");
    case 94: return s->WindowGetFixPosition(W::kwscStandard, B::kwbClose, 0, u"default");
    case 99: return s->WindowGetFixPosition(W::kwscStandard, B::kwbHelp, 0, u"default");
    default: return false;
    }
}

void TQVclCustomStyle::PaintBorder(TWinControl* control, bool eraseLRCorner) {
    if (!control || !control->HandleAllocated()) return;
    HWND wnd = control->Handle();
    Cardinal exStyle = Cardinal(GetWindowLong(wnd, GWL_EXSTYLE)), style = Cardinal(GetWindowLong(wnd, GWL_STYLE));
    bool clientEdge = exStyle & WS_EX_CLIENTEDGE, border = style & WS_BORDER;
    bool bothBars = (style & WS_HSCROLL) && (style & WS_VSCROLL);
    if (!clientEdge && !border && !(eraseLRCorner && bothBars)) return;
    TRect wr;
    GetWindowRect(wnd, wr);
    // A window DC has its origin at the window's own corner, so only the size of the screen
    // rectangle is kept.
    TRect r(0, 0, wr.Width(), wr.Height());
    HDC dc = GetWindowDC(wnd);
    // Hands the DC back on both ways out below, including the early return after the border.
    struct TRelease {
        HWND W;
        HDC D;
        ~TRelease() { ReleaseDC(W, D); }
    } release{wnd, dc};
    auto fillCorner = [&](TRect box) {
        Integer cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
        TRect corner(box.Right - cx, box.Bottom - cy, box.Right, box.Bottom);
        TCanvas c;
        c.SetHandle(dc);
        FillRectColor(&c, corner, GetSystemColor(clBtnFace));
        c.SetHandle(nullptr);
    };
    if (clientEdge || border) {
        if (eraseLRCorner && bothBars) {
            TRect box = r;
            // Steps inside the edge so the corner does not cover it. A 100 x 80 window with a
            // client edge and bars 17 wide gets its corner at (81, 61, 98, 78).
            box.Inflate(clientEdge ? -2 : -1, clientEdge ? -2 : -1);
            fillCorner(box);
        }
        Integer inset = clientEdge ? 2 : 1;
        Integer saved = SaveDC(dc);
        // Cuts the interior out of the clip region, so the fills below touch only the ring of the
        // border; RestoreDC lifts the cut again.
        ExcludeClipRect(dc, r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
        if (clientEdge) {
            DrawElement(dc, {teEdit, 11, 0}, r, nullptr, 0);
        } else {
            TCanvas c;
            c.SetHandle(dc);
            FillRectColor(&c, r, GetSystemColor(clWindowFrame));
            c.SetHandle(nullptr);
        }
        RestoreDC(dc, saved);
        return;
    }
    // Reached only without an edge, where the test at the top has already made sure that both
    // scroll bars are present.
    fillCorner(r);
}
