/*
 * Adjusts how a styled form answers window messages and paints its frame. HandleMessage sends
 * activation through WndProc, which invalidates the frame for a few mouse and system messages
 * before the base class sees them. PaintNC has the base class paint into a bitmap, fills the
 * caption and system-button areas there with one sampled colour and copies the result to the
 * window, at the caption height that GetBorderSize works out. The handlers report a finished
 * message through the shared flag Handled.
 */
#include "styles/uQCLFormStyleHook.h"

#include <cmath>

#include "platform/vcl/Menus.h"
#include "platform/vcl/Windows.h"
#include "styles/uQCLForm.h"

namespace {
constexpr Integer cDefaultPPI = 96;
constexpr Cardinal WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1;
constexpr LPARAM cAltKeyBit = 0x20000000;
constexpr Integer cFlatBorder = 6;

// Takes a length meant for 96 dots per inch to the screen's: 7 stays 7 at 96 and becomes 11 at 144
// (10.5, which MulDiv rounds up).
Integer Scale(Integer v) { return MulDiv(v, ScreenPixelsPerInch(), cDefaultPPI); }
}  // namespace

void TQCLFormStyleHook::FreeMainMenuBarHook() {
    if (!FMainMenuBarHook) return;
    TMainMenuBarStyleHook* bar = FMainMenuBarHook;
    // Cleared before the delete, so that code running during the destructor does not find a
    // half-destroyed painter in the field.
    FMainMenuBarHook = nullptr;
    delete bar;
}

// Activation is answered whenever a style is available, whatever the base would accept.
bool TQCLFormStyleHook::HandleMessage(TMessage& message) {
    if (message.Msg != WM_NCACTIVATE) return TFormStyleHook::HandleMessage(message);
    // WndProc answers through Handled, so the flag is cleared for this message and the outer value
    // is put back afterwards; a message still being handled further out keeps its own answer.
    const bool outer = Handled;
    Handled = false;
    // the activation may run a handler that frees the form, and the engine lets this hook go with it
    const TAlive alive(this);
    if (StyleServices()->Available()) WndProc(message);
    // The hook is gone, so no member may be touched any more, not even to restore Handled.
    if (!alive) return true;
    const bool handled = Handled;
    Handled = outer;
    return handled;
}

namespace {
const TStyleHookMessages kQCLFormStyleHookMessages(&TQCLFormStyleHook::StaticClassInfo(),
                                                   {WM_NCHITTEST, WM_NCMOUSEMOVE, WM_SYSCOMMAND, WM_NCLBUTTONDOWN});
}  // namespace

void TQCLFormStyleHook::WndProc(TMessage& message) {
    if (!kQCLFormStyleHookMessages.Contains(message.Msg)) {
        TFormStyleHook::WndProc(message);
        return;
    }
    TCustomForm* f = Form();
    if (f) {
        bool normal = f->WindowState() == wsNormal, maximized = f->WindowState() == wsMaximized;
        // A normal window invalidates its frame on hit tests and mouse moves over it, a maximised
        // one on system commands and presses of the left button; a minimised one does neither.
        if ((normal && (message.Msg == WM_NCHITTEST || message.Msg == WM_NCMOUSEMOVE)) ||
            (maximized && (message.Msg == WM_SYSCOMMAND || message.Msg == WM_NCLBUTTONDOWN))) {
            InvalidateNC();
            Handled = false;
        }
    }
    TFormStyleHook::WndProc(message);
}

void TQCLFormStyleHook::CMDialogChar(TMessage& message) {
    // Without Alt the character belongs to the form's controls.
    if (message.LParam & cAltKeyBit) TFormStyleHook::CMDialogChar(message);
}

void TQCLFormStyleHook::WMNCCalcSize(TMessage& message) {
    TCustomForm* f = Form();
    TMainMenu* menu = f ? f->Menu() : nullptr;
    // Done before the base class calculates the frame, so that it does not meet a painter whose
    // menu has gone or is empty.
    if (!f || f->FormStyle() == fsMDIChild || !menu || menu->Items()->Count() == 0) FreeMainMenuBarHook();
    TFormStyleHook::WMNCCalcSize(message);
}

void TQCLFormStyleHook::WMSetText(TMessage& message) {
    // The default procedure stores the new text, so the repaint has to come after it. When it
    // declines, Handled stays as it was.
    if (!CallDefaultProc(message)) return;
    TCustomForm* f = Form();
    // A form being shown paints its frame once it shows.
    if (!f || !f->FormState().Contains(fsShowing)) InvalidateNC();
    Handled = true;
}

void TQCLFormStyleHook::WMSize(TMessage& message) {
    if (Control() && Control()->HandleAllocated() && IsIconic(Control()->Handle()) && !Application()->MainForm())
        return;
    TFormStyleHook::WMSize(message);
}

TRect TQCLFormStyleHook::GetBorderSize() {
    TRect r;
    TCustomForm* f = Form();
    TCustomStyleServices* s = StyleServices();
    if (!f || f->BorderStyle() == bsNone || !s->Available()) return r;
    const bool tool = ToolWindowBorder();
    const Integer ppi = ScreenPixelsPerInch();
    TSize size;
    s->GetElementSize(nullptr, s->GetElementDetails(tool ? twSmallCaptionActive : twCaptionActive), nullptr, esActual,
                      size, ppi);
    r.Top = size.cy;
    s->GetElementSize(nullptr, s->GetElementDetails(tool ? twSmallFrameLeftActive : twFrameLeftActive), nullptr,
                      esActual, size, 0);
    r.Left = size.cx;
    s->GetElementSize(nullptr, s->GetElementDetails(tool ? twSmallFrameRightActive : twFrameRightActive), nullptr,
                      esActual, size, 0);
    r.Right = size.cx;
    s->GetElementSize(nullptr, s->GetElementDetails(tool ? twSmallFrameBottomActive : twFrameBottomActive), nullptr,
                      esActual, size, 0);
    r.Bottom = size.cy;
    // Offsets left from a maximised state must not survive into a normal window, so they are
    // cleared before the return below.
    FYOffset = 0;
    FXOffset = 0;
    WINDOWPLACEMENT placement;
    if (f->HandleAllocated()) GetWindowPlacement(f->Handle(), placement);
    const bool maximized = f->WindowState() == wsMaximized;
    const bool minimizedToMax = f->WindowState() == wsMinimized && (placement.flags & WPF_RESTORETOMAXIMIZED);
    if (f->ComponentState().Contains(csDesigning) || !(maximized || minimizedToMax)) return r;
    Integer captionH = GetSystemMetrics(SM_CYCAPTION), h, l;
    if (TStyleManager::SystemStyle()->Enabled()) {
        // Gives 8 at 96 dots per inch (5 + 3), 9 at 120 and 11 at 144.
        h = Integer(std::lround(ppi * 5.0 / cDefaultPPI + 0.01)) + 3;
        l = h;
        captionH = MulDiv(captionH, ppi, ScreenPixelsPerInch());
    } else if (f->BorderStyle() == bsSizeable || f->BorderStyle() == bsSizeToolWin) {
        h = GetSystemMetrics(SM_CXFRAME);
        l = GetSystemMetrics(SM_CYFRAME);
    } else {
        h = GetSystemMetrics(SM_CXDLGFRAME);
        l = GetSystemMetrics(SM_CYDLGFRAME);
    }
    r.Left = std::max(r.Left, h);
    r.Right = std::max(r.Right, h);
    r.Bottom = std::max(r.Bottom, l);
    if (f->FormStyle() == fsMDIChild) r.Top = l + captionH;
    // A minimised window that comes back maximised gets the taller caption but keeps both offsets
    // at 0.
    if (f->WindowState() == wsMinimized) r.Top += l - 1;
    else if (maximized) {
        r.Top += l - 1;
        // With l = 8 a caption of 30 becomes 37 and FYOffset 7; the maximum keeps the offset from
        // going below 0 when l is 0.
        FYOffset = std::max(l - 1, 0);
        FXOffset = h;
    }
    return r;
}

void TQCLFormStyleHook::PaintNC(TCanvas* canvas) {
    auto* form = dynamic_cast<TQCLForm*>(Form());
    TCustomStyleServices* s = StyleServices();
    if (!form || !form->SuppressIconAndTitle() || !s->Available() || s->IsSystemStyle()) {
        TFormStyleHook::PaintNC(canvas);
        return;
    }
    TRect border = GetBorderSize();
    if (FWidth <= 0) FWidth = form->Width();
    Integer width = FWidth;
    // An iconic form other than the main form takes its width from the window rectangle instead of
    // FWidth.
    if (form->HandleAllocated() && IsIconic(form->Handle()) && Application()->MainForm() != form) {
        TRect wr;
        GetWindowRect(form->Handle(), wr);
        width = wr.Width();
    }
    // The bitmap below needs a positive width and height, so without them the base class paints
    // straight to the window.
    if (width <= 0 || border.Top <= 0) {
        TFormStyleHook::PaintNC(canvas);
        return;
    }
    TBitmap caption(width, border.Top);
    TFormStyleHook::PaintNC(caption.Canvas());
    TCanvas* bc = caption.Canvas();
    // Sampled after the base class has painted and before the fills, so that c is a colour of the
    // styled caption itself.
    TColor c = bc->Pixel(Scale(7), Scale(7));
    bc->Pen()->SetColor(c);
    bc->Brush()->SetColor(c);
    bc->FillRect(FCaptionRect);
    bc->FillRect(FSysMenuButtonRect);
    canvas->Draw(0, 0, &caption);
    const Integer w = form->Width(), h = form->Height();
    canvas->Pen()->SetColor(c);
    canvas->Brush()->SetColor(c);
    // Painted after the caption is copied, so the side strips run the full height and cover its
    // ends too. Their 6 pixels are not scaled with the resolution.
    canvas->FillRect(TRect(0, 0, cFlatBorder, h));
    canvas->FillRect(TRect(w - cFlatBorder, 0, w, h));
    canvas->FillRect(TRect(0, h - cFlatBorder, w, h));
}
