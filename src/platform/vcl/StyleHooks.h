// The style engine: while a custom style is active, the messages of a control whose class has a registered
// style hook go first to that hook, which may paint the control itself and decide whether the message still
// reaches the control's own window procedure.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/Themes.h"

class TStyleHook : public TObject {
    QX_CLASS(TStyleHook, TObject)
public:
    explicit TStyleHook(TWinControl* control);
    ~TStyleHook() override;

    TWinControl* Control() const { return fControl; }
    // Answers whether the message is handled here (and so does not reach the control).
    virtual bool HandleMessage(TMessage& message);
    virtual void WndProc(TMessage& message);
    // The control's own window procedure, without the hook.
    void CallDefaultProc(TMessage& message);
    void Invalidate();
    void SetRedraw(bool value);

    bool Handled = false;
    bool OverridePaint = false;
    bool OverrideEraseBkgnd = false;
    bool DoubleBuffered = false;

protected:
    // False when nothing was painted, so that the buffered background-then-face path runs.
    virtual bool InternalPaint(HDC) { return false; }
    virtual void PaintBackground(TCanvas*) {}
    virtual void Paint(TCanvas*) {}
    virtual void WMSetFocus(TMessage&) {}
    virtual void WMKillFocus(TMessage&) {}
    void PaintControl(HDC dc);

private:
    TWinControl* fControl;
};

class TMouseTrackControlStyleHook : public TStyleHook {
    QX_CLASS(TMouseTrackControlStyleHook, TStyleHook)
public:
    using TStyleHook::TStyleHook;
    void WndProc(TMessage& message) override;
    bool MouseInControl = false;

protected:
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    // The platform's tracking of a mouse move: enter once, leave on WM_MOUSELEAVE or CM_MOUSELEAVE.
    void TrackMouseMove();
};

using TStyleHookFactory = std::function<TStyleHook*(TWinControl*)>;

// The hook registry and the hooks of the controls. Installing the engine puts its hook into every control's
// message chain.
class TCustomStyleEngine {
public:
    static void RegisterStyleHook(TClass controlClass, TStyleHookFactory factory);
    template <class C, class H> static void RegisterStyleHook() {
        RegisterStyleHook(&C::StaticClassInfo(), [](TWinControl* c) -> TStyleHook* { return new H(c); });
    }
    static void UnRegisterStyleHook(TClass controlClass);
    static bool IsRegistered(TClass controlClass);
    static void Install();
    static void Uninstall();
    static bool Installed();
    // The hook of a control, made on its first message while a custom style is active; nullptr when none.
    static TStyleHook* FindHook(TControl* control);
    // Frees the hooks of every control (when the style changes and when the engine goes).
    static void ReleaseHooks();
    static void ReleaseHook(TControl* control);
};

// Button notifications and messages the hooks use.
constexpr Cardinal CN_BASE = 0xBC00, CN_NOTIFY = CN_BASE + WM_NOTIFY;
constexpr Integer BCN_FIRST = -1250, BCN_DROPDOWN = BCN_FIRST + 2;
constexpr Cardinal BCM_FIRST = 0x1600, BCM_GETSPLITINFO = BCM_FIRST + 8;
constexpr Cardinal BCSIF_SIZE = 8;
constexpr Cardinal BS_SPLITBUTTON = 0x0C;
constexpr Cardinal BN_CLICKED = 0;
struct NMHDR {
    HWND hwndFrom = 0;
    NativeUInt idFrom = 0;
    Integer code = 0;
};
struct BUTTON_SPLITINFO {
    Cardinal mask = 0;
    void* himlGlyph = nullptr;
    Cardinal uSplitStyle = 0;
    TSize size;
};
