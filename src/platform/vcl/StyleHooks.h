// The style engine: while a custom style is active, the messages of a control whose class has a registered
// style hook go first to that hook, which may paint the control itself and decide whether the message still
// reaches the control's own window procedure.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "platform/rtl/Survival.h"
#include "platform/vcl/Themes.h"

class TStyleHook : public TObject {
    QX_CLASS(TStyleHook, TObject)
public:
    explicit TStyleHook(TWinControl* control);
    ~TStyleHook() override;

    TWinControl* Control() const { return fControl; }
    // Answers whether the message is handled here (and so does not reach the control).
    virtual bool HandleMessage(TMessage& message);
    // The engine's way into a hook: its handling of the message, with the hook kept while it runs. A handler
    // inside may free the control, and the engine lets the control's hook go then; the hook is freed when its
    // outermost handling returns, and the message counts as handled (nothing is left to hand it on to).
    static bool Run(TStyleHook* hook, TMessage& message);
    // How the engine lets a hook go: freed now, or marked and freed when its running handling returns.
    static void Release(TStyleHook* hook);
    // Whether the hook was let go while one of its handlers ran (its control is gone).
    bool Released() const { return fReleased; }
    // The messages a hook class handles, with those of the classes it derives from: what a check sends it.
    static std::vector<Cardinal> HandledMessages(TClass hookClass);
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
    // Whether the hook and its control outlived a call that runs a handler: taken before, asked after. The hook
    // may still be there, let go and waiting for its handling to return.
    class TAlive {
    public:
        explicit TAlive(const TStyleHook* hook) : fHook(hook), fSurvival(hook) {}
        explicit operator bool() const { return fSurvival && !fHook->fReleased; }

    private:
        const TStyleHook* fHook;
        TSurvival fSurvival;
    };
    // What the hook set on its control, given back while the control is still there: called when the engine
    // lets the hook go during its handling, before the hook forgets the control.
    virtual void GiveBackControl() {}
    // False when nothing was painted, so that the buffered background-then-face path runs.
    virtual bool InternalPaint(HDC) { return false; }
    virtual void PaintBackground(TCanvas*) {}
    virtual void Paint(TCanvas*) {}
    virtual void WMSetFocus(TMessage&) {}
    virtual void WMKillFocus(TMessage&) {}
    void PaintControl(HDC dc);

private:
    TWinControl* fControl;
    Integer fRunning = 0; // handlings of the engine under way
    bool fReleased = false;
};

// The messages a hook class handles itself, each alone or a range (first, last): its WndProc runs its own
// handling for these and hands every other message to the class it derives from, so the list is the one the
// dispatch follows. Made once per class, at load.
class TStyleHookMessages {
public:
    struct TRange {
        TRange(Cardinal msg) : First(msg), Last(msg) {} // NOLINT(google-explicit-constructor): a list of messages
        TRange(Cardinal first, Cardinal last) : First(first), Last(last) {}
        Cardinal First, Last;
    };
    TStyleHookMessages(TClass hookClass, std::initializer_list<TRange> ranges);
    bool Contains(Cardinal msg) const;
    // The list of a hook class, nullptr when it has none of its own.
    static const TStyleHookMessages* Of(TClass hookClass);
    const std::vector<TRange>& Ranges() const { return fRanges; }

private:
    std::vector<TRange> fRanges;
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
