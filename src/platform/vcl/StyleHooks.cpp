#include "platform/vcl/StyleHooks.h"

#include <map>

#include "platform/vcl/Windows.h"

namespace {
struct TEngineState {
    std::map<TClass, TStyleHookFactory> Registry;
    std::map<TControl*, std::unique_ptr<TStyleHook>> Hooks;
    bool Installed = false;
};

TEngineState& Engine() {
    static TEngineState state;
    return state;
}

TStyleHookFactory* FactoryFor(TClass cls) {
    for (TClass c = cls; c; c = c->Parent) {
        auto it = Engine().Registry.find(c);
        if (it != Engine().Registry.end()) return &it->second;
    }
    return nullptr;
}

bool EngineHook(TControl* control, TMessage& message) {
    if (message.Msg == WM_NCDESTROY || message.Msg == WM_DESTROY) {
        // The hook goes with its window; the control still answers the message itself.
        TCustomStyleEngine::ReleaseHook(control);
        return false;
    }
    if (!TStyleManager::IsCustomStyleActive()) return false;
    TStyleHook* hook = TCustomStyleEngine::FindHook(control);
    return hook && hook->HandleMessage(message);
}
}  // namespace

TStyleHook::TStyleHook(TWinControl* control) : fControl(control) {}
TStyleHook::~TStyleHook() = default;

bool TStyleHook::HandleMessage(TMessage& message) {
    Handled = false;
    WndProc(message);
    return Handled;
}

void TStyleHook::CallDefaultProc(TMessage& message) {
    if (fControl) fControl->CallWindowProc(message);
}

void TStyleHook::Invalidate() {
    if (fControl && fControl->HandleAllocated()) fControl->Invalidate();
}

void TStyleHook::SetRedraw(bool value) {
    if (!fControl || !fControl->HandleAllocated()) return;
    TMessage m{};
    m.Msg = WM_SETREDRAW;
    m.WParam = value ? 1 : 0;
    CallDefaultProc(m);
}

void TStyleHook::PaintControl(HDC dc) {
    if (InternalPaint(dc)) return;
    Integer w = fControl->Width(), h = fControl->Height();
    if (w <= 0 || h <= 0) return;
    if (DoubleBuffered) {
        TBitmap buffer(w, h);
        PaintBackground(buffer.Canvas());
        Paint(buffer.Canvas());
        BitBlt(dc, 0, 0, w, h, buffer.Canvas()->Handle(), 0, 0, SRCCOPY);
        return;
    }
    TCanvas canvas;
    canvas.SetHandle(dc);
    PaintBackground(&canvas);
    Paint(&canvas);
    canvas.SetHandle(nullptr);
}

void TStyleHook::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT:
        if (!OverridePaint) return;
        if (message.WParam) {
            PaintControl(reinterpret_cast<HDC>(message.WParam));
        } else if (fControl->HandleAllocated()) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(fControl->Handle(), ps);
            PaintControl(dc);
            EndPaint(fControl->Handle(), ps);
        }
        Handled = true;
        return;
    case WM_ERASEBKGND:
        if (!OverrideEraseBkgnd) return;
        message.Result = 1;
        Handled = true;
        return;
    case WM_SETFOCUS: WMSetFocus(message); return;
    case WM_KILLFOCUS: WMKillFocus(message); return;
    default: return;
    }
}

void TMouseTrackControlStyleHook::TrackMouseMove() {
    if (MouseInControl) return;
    MouseInControl = true;
    MouseEnter();
}

void TMouseTrackControlStyleHook::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
        if (MouseInControl) {
            MouseInControl = false;
            MouseLeave();
        }
        return;
    case CM_MOUSEENTER:
        TrackMouseMove();
        return;
    default: TStyleHook::WndProc(message);
    }
}

void TCustomStyleEngine::RegisterStyleHook(TClass controlClass, TStyleHookFactory factory) {
    Engine().Registry[controlClass] = std::move(factory);
}

void TCustomStyleEngine::UnRegisterStyleHook(TClass controlClass) {
    Engine().Registry.erase(controlClass);
    // Hooks made for that class go with it.
    auto& hooks = Engine().Hooks;
    for (auto it = hooks.begin(); it != hooks.end();)
        it = it->first->ClassType() == controlClass ? hooks.erase(it) : std::next(it);
}

bool TCustomStyleEngine::IsRegistered(TClass controlClass) { return Engine().Registry.count(controlClass) != 0; }

void TCustomStyleEngine::Install() {
    Engine().Installed = true;
    SetStyleEngineHook(&EngineHook);
}

void TCustomStyleEngine::Uninstall() {
    if (StyleEngineHook() == &EngineHook) SetStyleEngineHook(nullptr);
    Engine().Installed = false;
    ReleaseHooks();
}

bool TCustomStyleEngine::Installed() { return Engine().Installed; }

TStyleHook* TCustomStyleEngine::FindHook(TControl* control) {
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win) return nullptr;
    auto& hooks = Engine().Hooks;
    auto it = hooks.find(control);
    if (it != hooks.end()) return it->second.get();
    // Hooks live with windows: a control without one gets none (nothing would free it).
    if (!win->HandleAllocated()) return nullptr;
    TStyleHookFactory* factory = FactoryFor(control->ClassType());
    if (!factory) return nullptr;
    TStyleHook* hook = (*factory)(win);
    hooks[control].reset(hook);
    return hook;
}

void TCustomStyleEngine::ReleaseHooks() { Engine().Hooks.clear(); }

void TCustomStyleEngine::ReleaseHook(TControl* control) { Engine().Hooks.erase(control); }
