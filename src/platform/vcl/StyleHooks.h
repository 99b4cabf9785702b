// The style engine: while a custom style is active, the messages of a control whose class has a registered
// style hook go first to that hook, which may paint the control itself and decide whether the message still
// reaches the control's own window procedure.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // The control's own window procedure, without the hook. False when a handler it ran freed the control,
    // and this hook with it: the caller touches nothing of either afterwards.
    [[nodiscard]] bool CallDefaultProc(TMessage& message);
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
struct TStyleHookClass {
    TClass HookClass;
    TStyleHookFactory Factory;
};

enum TStyleEngineNotification : uint8_t { snControlDestroyed, snStyleHookUnregistered, snReleaseAllStyleHooks };
// Data of snStyleHookUnregistered.
struct TStyleHookUnregistered {
    TClass ControlClass;
    TClass HookClass;
};

// The engine the platform hands the messages of styled controls to.
class IStyleEngine {
public:
    virtual ~IStyleEngine() = default;
    virtual bool HandleMessage(TWinControl* control, TMessage& message) = 0;
    virtual void Notification(TStyleEngineNotification operation, void* data) = 0;
};

// The platform's side of the style engine: the class-wide registry of style-hook classes by control class,
// and the system hook in every control's message chain that hands messages to the installed engine while a
// custom style is active (and tells it of destroyed controls).
// A control class may wrap the style engine's handling of its messages (to trace them, say): AInner runs the
// engine and answers whether it handled the message.
using TStyleMessageWrapper = bool (*)(TWinControl* control, TMessage& message, const std::function<bool()>& AInner);
void SetStyleMessageWrapper(TClass controlClass, TStyleMessageWrapper wrapper);

class TCustomStyleEngine {
public:
    static void RegisterStyleHook(TClass controlClass, TClass hookClass, TStyleHookFactory factory);
    template <class C, class H> static void RegisterStyleHook() {
        RegisterStyleHook(&C::StaticClassInfo(), &H::StaticClassInfo(),
                          [](TWinControl* c) -> TStyleHook* { return new H(c); });
    }
    static void UnRegisterStyleHook(TClass controlClass, TClass hookClass);
    template <class C, class H> static void UnRegisterStyleHook() {
        UnRegisterStyleHook(&C::StaticClassInfo(), &H::StaticClassInfo());
    }
    // The hook classes of a control class (the last registered last); nullptr when the class is not registered.
    static const std::vector<TStyleHookClass>* RegisteredHooks(TClass controlClass);
    // What is registered for a control class now (nothing: not registered at all) and putting exactly that
    // back, for who registers hooks for a while: unregistering alone leaves the class registered with none.
    static std::optional<std::vector<TStyleHookClass>> SavedStyleHooks(TClass controlClass);
    static void RestoreStyleHooks(TClass controlClass, const std::optional<std::vector<TStyleHookClass>>& saved);
    // Installs the system hook with the engine that answers it (nullptr: no engine).
    static void SetEngine(IStyleEngine* engine);
    static IStyleEngine* Engine();
    static void Notify(TStyleEngineNotification operation, void* data);
};

QX_EXCEPTION(EStyleEngineException, Exception)

// Button notifications and messages the hooks use.
constexpr Cardinal CN_BASE = 0xBC00, CN_NOTIFY = CN_BASE + WM_NOTIFY;
constexpr Integer BCN_FIRST = -1250, BCN_DROPDOWN = BCN_FIRST + 2;
constexpr Cardinal BCM_FIRST = 0x1600, BCM_GETSPLITINFO = BCM_FIRST + 8;
constexpr Cardinal BCSIF_SIZE = 8;
constexpr Cardinal BS_SPLITBUTTON = 0x0C, BS_DEFSPLITBUTTON = 0x0D, BS_COMMANDLINK = 0x0E, BS_DEFCOMMANDLINK = 0x0F;
constexpr Cardinal BCM_GETNOTE = 0x160A, BCM_GETNOTELENGTH = 0x160B;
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
