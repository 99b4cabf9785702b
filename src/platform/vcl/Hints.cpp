#include "platform/vcl/Hints.h"

#include <algorithm>

#include "platform/rtl/StrUtils.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr UINT_PTR cShowTimer = 1, cHideTimer = 2;

// A window that never takes the focus nor activates, on top of the others, with the text in it.
class THintWindow : public TCustomControl {
public:
    explicit THintWindow(TComponent* AOwner);
    ~THintWindow() override;
    void ShowText(const String& AText, const TPoint& AAt);
    void Hide() {
        KillTimer(Handle(), cHideTimer);
        if (Visible()) SetVisible(false);
    }

protected:
    void CreateParams(TCreateParams& params) override {
        TCustomControl::CreateParams(params);
        params.Style = WS_POPUP | WS_BORDER;
        params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
        params.WndParent = 0;
    }
    void Dispatch(TMessage& m) override;
    void Paint() override {
        TCanvas* c = Canvas();
        c->Font()->Assign(Font());
        c->Font()->SetColor(clInfoText);
        FillRectColor(c->Handle(), ClientRect(), Color());
        c->Brush()->SetStyle(bsClear);
        c->TextOut(4, 2, Caption());
    }
};

// The control the mouse rests on and the window that shows its hint (the UI thread's).
struct THintState {
    TControl* Control = nullptr;
    THintWindow* Window = nullptr;
};
thread_local THintState gHint;

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    SetVisible(false);
    SetParentColor(false);
    SetColor(clInfoBk);
}

THintWindow::~THintWindow() {
    if (HandleAllocated()) {
        KillTimer(Handle(), cShowTimer);
        KillTimer(Handle(), cHideTimer);
    }
    if (gHint.Window == this) gHint.Window = nullptr;
}

void THintWindow::ShowText(const String& AText, const TPoint& AAt) {
    SetCaption(AText);
    TBitmap measure; // the window's canvas draws only while it paints
    measure.Canvas()->Font()->Assign(Font());
    const Integer w = measure.Canvas()->TextWidth(AText) + 10, h = measure.Canvas()->TextHeight(u"Ag") + 6;
    // under the pointer, kept on the screen
    const Integer x = std::max(0, std::min(AAt.X, Screen()->Width() - w));
    Integer y = AAt.Y + 20;
    if (y + h > Screen()->Height()) y = std::max(0, AAt.Y - h - 4);
    SetBounds(x, y, w, h);
    SetWindowPos(Handle(), HWND_TOP, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetVisible(true);
    Invalidate();
    SetTimer(Handle(), cHideTimer, cHintHidePause, nullptr);
}

String ShortHint(const String& AHint) {
    const size_t bar = AHint.find(u'|');
    return bar == String::npos ? AHint : AHint.substr(0, bar);
}

// The text the control shows as its hint now: empty when it shows none.
String HintOf(const TControl* AControl) {
    if (!AControl || !AControl->ShowHint() || !AControl->Showing()) return String();
    String text = Trim(ShortHint(AControl->Hint()));
    // the control's action has its say (its shortcut, Enter for a default action)
    if (TControlActionLink* link = AControl->ActionLink()) link->DoShowHint(text);
    return text;
}

void THintWindow::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_SETFOCUS: return;
    case WM_MOUSEACTIVATE: m.Result = 3; return; // no activation
    case WM_TIMER:
        KillTimer(Handle(), m.WParam);
        if (m.WParam == cHideTimer) {
            Hide();
        } else if (m.WParam == cShowTimer) {
            const String text = HintOf(gHint.Control);
            TPoint at;
            if (!text.empty() && GetCursorPos(at)) ShowText(text, at);
        }
        return;
    default: TCustomControl::Dispatch(m);
    }
}

THintWindow* Window() {
    if (!gHint.Window) gHint.Window = new THintWindow(Application());
    return gHint.Window;
}

} // namespace

void HintMouseControl(TControl* AControl) {
    if (AControl == gHint.Control) return;
    gHint.Control = AControl;
    if (gHint.Window) {
        gHint.Window->Hide();
        if (gHint.Window->HandleAllocated()) KillTimer(gHint.Window->Handle(), cShowTimer);
    }
    // the window is made only when a control has a hint to show
    if (!HintOf(AControl).empty()) SetTimer(Window()->Handle(), cShowTimer, cHintPause, nullptr);
}

void CancelHint() {
    gHint.Control = nullptr;
    if (!gHint.Window) return;
    gHint.Window->Hide();
    if (gHint.Window->HandleAllocated()) KillTimer(gHint.Window->Handle(), cShowTimer);
}

void HintControlGone(TControl* AControl) {
    if (AControl && AControl == gHint.Control) CancelHint();
}

TCustomControl* ShownHintWindow() { return gHint.Window && gHint.Window->Visible() ? gHint.Window : nullptr; }
