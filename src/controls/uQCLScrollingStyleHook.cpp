/*
 * Wraps the inherited hook's paint steps and window procedure. The simple paint steps run through
 * Traced, which puts log lines around the inherited call, while both scroll bars share DrawScroll,
 * which draws into a memory bitmap and copies the result to the target. WndProc counts messages
 * while the log is active, and the paint lines carry that counter, so the two can be matched in a
 * trace. It also holds back thumb scrolling during a drag and posts the final position when the
 * button goes up.
 */
#include "controls/uQCLScrollingStyleHook.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uLogs.h"

namespace {
constexpr Integer cMaxExtent = 0x100000;
constexpr Cardinal WM_NCLBUTTONUP = 0x00A2;
constexpr const char16_t* cHook = u"TQCLScrollingStyleHook.";
} // namespace

bool TQCLScrollingStyleHook::ValidRect(const TRect& R) {
    return R.Width() >= 0 && R.Width() <= cMaxExtent && R.Height() >= 0 && R.Height() <= cMaxExtent;
}

TQxCustomLog* TQCLScrollingStyleHook::ActiveLog() {
    // Looked up afresh on each call, so switching the log on or off takes effect at the next
    // traced step.
    TQxCustomLog* log = GetNamedLog(u"GridPaintMsg");
    return log && log->Active() ? log : nullptr;
}

String TQCLScrollingStyleHook::NameNumber() { return Control()->Name() + u"_" + IntToStr(FNumberMessage); }

void TQCLScrollingStyleHook::Traced(const String& ABefore, const String& AAfter, const String& AException,
                                    const std::function<void()>& AProc) {
    // The same log pointer serves the before, after and exception lines. Without an active log the
    // step runs bare. An exception leaves a before line and an exception line but no after line,
    // and is rethrown, so the caller sees it as it would without tracing.
    TQxCustomLog* log = ActiveLog();
    if (!log) {
        AProc();
        return;
    }
    log->WriteEvent(logDebug, cHook + ABefore + NameNumber());
    try {
        AProc();
    } catch (const Exception& E) {
        log->WriteException(cHook + AException + NameNumber(), E, logError);
        throw;
    }
    log->WriteEvent(logDebug, cHook + AAfter + NameNumber());
}

void TQCLScrollingStyleHook::DrawBorder() {
    Traced(u"DrawBorder    _Before:", u"DrawBorder    _After :", u"DrawBorder.Exception:",
           [&] { TScrollingStyleHook::DrawBorder(); });
}

void TQCLScrollingStyleHook::Paint(TCanvas* canvas) {
    Traced(u"Paint         _Before:", u"Paint         _After :", u"Paint.Exception:",
           [&] { TScrollingStyleHook::Paint(canvas); });
}

void TQCLScrollingStyleHook::PaintBackground(TCanvas* canvas) {
    Traced(u"PaintBackgroun_Before:", u"PaintBackgroun_After :", u"PaintBackgroun.Exception:",
           [&] { TScrollingStyleHook::PaintBackground(canvas); });
}

void TQCLScrollingStyleHook::PaintScroll() {
    Traced(u"PaintScroll   _Before:", u"PaintScroll   _After :", u"PaintScroll.Exception:",
           [&] { TScrollingStyleHook::PaintScroll(); });
}

TRect TQCLScrollingStyleHook::CornerRect() {
    // Columns come from the vertical bar and rows from the horizontal one: bars at (183,0,200,83)
    // and (0,83,183,100) give (183,83,200,100), 17 by 17.
    const TRect v = VertScrollRect(), h = HorzScrollRect();
    return TRect(v.Left, h.Top, v.Right, h.Bottom);
}

void TQCLScrollingStyleHook::PaintNC(TCanvas* canvas) {
    Traced(u"PaintNC       _Before:", u"PaintNC       _After :", u"PaintNC.Exception:",
           [&] { TScrollingStyleHook::PaintNC(canvas); });
    const TRect corner = CornerRect();
    if (corner.Width() <= 0 || corner.Height() <= 0 || !Control()->HandleAllocated()) return;
    TColor color = TColor(0xFF00000F); // clBtnFace
    if (IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager())
        color = styles->GetZELVORColor(u"zcl_ScrollBarBetweenColor");
    // An NCDC already held by the hook is borrowed and must stay open; only a DC fetched here with
    // GetWindowDC is released below.
    HDC dc = NCDC() ? NCDC() : GetWindowDC(Control()->Handle());
    FillRectColor(dc, corner, color);
    if (!NCDC()) ReleaseDC(Control()->Handle(), dc);
}

void TQCLScrollingStyleHook::DrawHorzScroll(HDC dc) { DrawScroll(dc, false); }
void TQCLScrollingStyleHook::DrawVertScroll(HDC dc) { DrawScroll(dc, true); }

void TQCLScrollingStyleHook::DrawScroll(HDC dc, bool AVert) {
    const String kind = AVert ? u"DrawVertScroll" : u"DrawHorzScroll";
    const String kindC = AVert ? u"DrawVertScroll" : u"DrawhorzScroll";
    auto event = [&](const String& AText) {
        if (TQxCustomLog* log = ActiveLog()) log->WriteEvent(logDebug, cHook + AText);
    };
    auto sizes = [&](const TRect& R) {
        return NameNumber() + u"_Width:" + IntToStr(R.Width()) + u"_Height:" + IntToStr(R.Height());
    };
    auto rect = [&] { return AVert ? VertScrollRect() : HorzScrollRect(); };
    TRect r;
    try {
        event(kind + u"_Before:" + NameNumber());
        r = rect();
        // Only the bar's thickness is tested, width for the vertical bar and height for the
        // horizontal one. Returning here leaves a _Before line in the log without an _After line.
        if (!Control()->HandleAllocated() || !dc || (AVert ? r.Width() : r.Height()) <= 0) return;
        TBitmap b;
        if (!ValidRect(r)) {
            event(kind + u"_ExceptionA :" + sizes(r));
            return;
        }
        b.SetSize(r.Width(), r.Height());
        HDC bdc = b.Canvas()->Handle();
        if (!bdc) {
            event(kind + u"_ExceptionH:" + Control()->Name() + u"_B.Canvas.Handle = 0");
            return;
        }
        // The bar is drawn in the coordinates of its own rectangle, so the bitmap's origin moves
        // there: with r.Left = 183, x = 183 lands in the bitmap's column 0.
        SetWindowOrgEx(bdc, r.Left, r.Top, nullptr);
        if (TCustomStyleServices* s = StyleServices(); s && s->Available()) {
            r = rect();
            if (!ValidRect(r)) {
                event(kind + u"_ExceptionB :" + sizes(r));
                return;
            }
            DrawBar(bdc, AVert);
        }
        if (bdc && dc) {
            r = rect();
            if (!ValidRect(r)) event(kind + u"_ExceptionV :" + sizes(r));
            else {
                // BitBlt takes its source corner 0, 0 as a logical point, so the origin has to go
                // back first; otherwise the copy would start outside the bitmap.
                SetWindowOrgEx(bdc, 0, 0, nullptr);
                r = rect();
                if (ValidRect(r)) {
                    BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), bdc, 0, 0, SRCCOPY);
                    event(kind + u"_After :" + NameNumber());
                } else event(kindC + u"_ExceptionC :" + sizes(r));
            }
        } else
            event(kind + u"_ExceptionD:" + Control()->Name() + u"_B.Canvas.Handle=" +
                  IntToStr(NativeInt(reinterpret_cast<intptr_t>(bdc))) + u"_DC");
    } catch (const Exception& E) {
        if (TQxCustomLog* log = ActiveLog()) {
            log->WriteException(cHook + kind + u".Exception:" + NameNumber(), E, logError);
            event(kind + u"_ExceptionX :" + sizes(r));
        }
        throw;
    }
}

namespace {
// Messages outside this table reach the switch in WndProc as WM_NULL and take its default branch,
// so a new case there needs its message listed here too.
const TStyleHookMessages kQCLScrollingStyleHookMessages(&TQCLScrollingStyleHook::StaticClassInfo(),
                                                        {WM_HSCROLL, WM_VSCROLL, WM_LBUTTONUP, WM_NCLBUTTONUP,
                                                         CM_CHILDKEY});
}  // namespace

void TQCLScrollingStyleHook::WndProc(TMessage& message) {
    TQxCustomLog* log = ActiveLog();
    if (log) ++FNumberMessage;
    // Fixed before anything runs, because messages handled in between raise FNumberMessage. The
    // first traced message is _0, while paint lines written during it use the raised counter and
    // read _1.
    const String number = log ? Control()->Name() + u"_" + IntToStr(FNumberMessage - 1) : String();
    if (log) log->WriteWndMessage(String(cHook) + u"WndProc_Before:" + number, message, logDebug);
    try {
        switch (kQCLScrollingStyleHookMessages.Contains(message.Msg) ? message.Msg : WM_NULL) {
        case WM_HSCROLL:
        case WM_VSCROLL: {
            const bool vert = message.Msg == WM_VSCROLL;
            const Integer code = Integer(message.WParam & 0xFFFF);
            const bool dragging = vert ? VertSliderState == tsThumbBtnVertPressed : HorzSliderState == tsThumbBtnHorzPressed;
            // While the thumb is dragged the grid hears of it once, when the button is released.
            if (dragging && (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)) {
                message.Result = 0;
                Handled = true;
                break;
            }
            TScrollingStyleHook::WndProc(message);
            break;
        }
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            if (Control()->HandleAllocated()) {
                // The slider state is read before the inherited call handles the release. The
                // message is posted, not sent: sent now, it would meet the drag test above while
                // the thumb still counts as pressed, and be dropped. Position 300 gives WParam
                // 0x012C0004, with 300 in the high word and SB_THUMBPOSITION, 4, in the low one.
                if (VertSliderState == tsThumbBtnVertPressed)
                    PostMessage(Control()->Handle(), WM_VSCROLL,
                                WPARAM(SB_THUMBPOSITION) | (WPARAM(VertScrollPos() & 0xFFFF) << 16), 0);
                if (HorzSliderState == tsThumbBtnHorzPressed)
                    PostMessage(Control()->Handle(), WM_HSCROLL,
                                WPARAM(SB_THUMBPOSITION) | (WPARAM(HorzScrollPos() & 0xFFFF) << 16), 0);
            }
            TScrollingStyleHook::WndProc(message);
            break;
        case CM_CHILDKEY:
            // The default procedure gets the key first, so the bars are painted after it has
            // acted. If it answers false, the method ends here with Handled not set and no _After
            // line.
            if (!CallDefaultProc(message)) return;
            PaintScroll();
            Handled = true;
            break;
        default: TScrollingStyleHook::WndProc(message);
        }
    } catch (const Exception& E) {
        if (log) {
            log->WriteWndMessage(String(cHook) + u"WndProc.ExceptMessage:", message, logDebug);
            log->WriteException(String(cHook) + u"WndProc.Exception:", E, logError);
        }
        throw;
    }
    if (log) log->WriteWndMessage(String(cHook) + u"WndProc_After :" + number, message, logDebug);
}
