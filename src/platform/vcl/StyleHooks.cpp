/*
 * Routes the window messages of windowed controls to the current style engine and keeps the hook
 * classes registered for each control class. SetEngine installs SystemHook, which offers messages
 * to the engine, directly or through a wrapper. A hook entered through Run passes the message to
 * HandleMessage and on to WndProc, and Handled carries the answer back. Handlers may free the
 * control in the middle of this, so Release puts off deleting a running hook until its outermost
 * Run returns.
 */
#include "platform/vcl/StyleHooks.h"

#include <algorithm>
#include <map>

#include "platform/rtl/Survival.h"
#include "platform/vcl/Windows.h"

namespace {
struct TEngineState {
    std::map<TClass, std::vector<TStyleHookClass>> Registry;
    IStyleEngine* Engine = nullptr;
    std::map<TClass, TStyleMessageWrapper> Wrappers;
};

// Built on first use, so a registration made while another file's statics are being initialised
// already finds it.
TEngineState& State() {
    static TEngineState state;
    return state;
}

// False leaves the message to the control. WM_DESTROY is reported to the engine before the style
// checks, so a hook is let go even when no custom style is active any more.
bool SystemHook(TControl* control, TMessage& message) {
    IStyleEngine* engine = State().Engine;
    if (!engine) return false;
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win) return false;
    if (message.Msg == WM_DESTROY) {
        // The control still answers the message itself; its hook goes.
        engine->Notification(snControlDestroyed, win);
        return false;
    }
    // A window on its way out gets no new hook.
    if (win->ControlState().Contains(csDestroyingHandle) || message.Msg == WM_NCDESTROY) return false;
    if (!TStyleManager::IsCustomStyleActive() || !win->HandleAllocated()) return false;
    // The walk starts at the control's own class and stops at the first wrapper found: one set for
    // a base class serves its descendants until a nearer class has its own. The wrapper decides
    // whether and when the engine sees the message, by calling the function it is given.
    for (TClass c = win->ClassType(); c; c = c->Parent) {
        auto it = State().Wrappers.find(c);
        if (it != State().Wrappers.end())
            return it->second(win, message, [&] { return engine->HandleMessage(win, message); });
    }
    return engine->HandleMessage(win, message);
}
}  // namespace

namespace {
// A function-local static because the TStyleHookMessages constructors fill it during static
// initialisation.
std::map<TClass, const TStyleHookMessages*>& MessageLists() {
    static std::map<TClass, const TStyleHookMessages*> lists;
    return lists;
}

const TStyleHookMessages kStyleHookMessages(&TStyleHook::StaticClassInfo(),
                                            {WM_PAINT, WM_ERASEBKGND, WM_SETFOCUS, WM_KILLFOCUS});
const TStyleHookMessages kMouseTrackMessages(&TMouseTrackControlStyleHook::StaticClassInfo(),
                                             {WM_MOUSELEAVE, CM_MOUSELEAVE, CM_MOUSEENTER});
}  // namespace

// The map keeps the address of this object, so a list must live as long as lookups are made. A
// second list for the same hook class replaces the first.
TStyleHookMessages::TStyleHookMessages(TClass hookClass, std::initializer_list<TRange> ranges) : fRanges(ranges) {
    MessageLists()[hookClass] = this;
}

bool TStyleHookMessages::Contains(Cardinal msg) const {
    return std::any_of(fRanges.begin(), fRanges.end(),
                       [msg](const TRange& r) { return msg >= r.First && msg <= r.Last; });
}

const TStyleHookMessages* TStyleHookMessages::Of(TClass hookClass) {
    auto it = MessageLists().find(hookClass);
    return it == MessageLists().end() ? nullptr : it->second;
}

// Collects the lists of the class and its ancestors. Only the ends of a range are named: 10 to 20
// gives 10 and 20, not the numbers between.
std::vector<Cardinal> TStyleHook::HandledMessages(TClass hookClass) {
    std::vector<Cardinal> messages;
    for (TClass c = hookClass; c; c = c->Parent)
        if (const TStyleHookMessages* list = TStyleHookMessages::Of(c))
            for (const TStyleHookMessages::TRange& r : list->Ranges()) {
                messages.push_back(r.First);
                if (r.Last != r.First) messages.push_back(r.Last);
            }
    std::sort(messages.begin(), messages.end());
    messages.erase(std::unique(messages.begin(), messages.end()), messages.end());
    return messages;
}

TStyleHook::TStyleHook(TWinControl* control) : fControl(control) {}
TStyleHook::~TStyleHook() = default;

// The count covers nested messages. If the hook is released inside a second Run, the count drops
// from 2 to 1 without deleting, and the outer Run deletes at 0.
bool TStyleHook::Run(TStyleHook* hook, TMessage& message) {
    ++hook->fRunning;
    struct TLeaving {
        TStyleHook* Hook;
        ~TLeaving() {
            if (--Hook->fRunning == 0 && Hook->fReleased) delete Hook;
        }
    } leaving{hook};
    const bool handled = hook->HandleMessage(message);
    // The result is worked out before leaving is destroyed, so fReleased is read while the hook
    // still exists. A released hook answers true, which keeps the message from a control that may
    // be gone.
    return handled || hook->fReleased;
}

void TStyleHook::Release(TStyleHook* hook) {
    if (!hook) return;
    if (hook->fRunning == 0) {
        delete hook;
        return;
    }
    // a handler inside the hook's handling freed the control (or the hook class went): the hook stays until
    // that handling returns, and touches the control no more, which may be gone by then
    hook->GiveBackControl();
    hook->fReleased = true;
    // With no control, CallDefaultProc, Invalidate and SetRedraw do nothing for the rest of the
    // running handler.
    hook->fControl = nullptr;
}

bool TStyleHook::HandleMessage(TMessage& message) {
    // A message sent while another is handled (a repaint forced by a text change) answers for itself only.
    const bool outer = Handled;
    Handled = false;
    // the control's handlers run inside the hook's handling; one that frees the control lets its hook go too,
    // and then nothing is left to hand the message on to
    const TAlive alive(this);
    WndProc(message);
    // Handled went with the hook, so it is neither read nor restored.
    if (!alive) return true;
    const bool handled = Handled;
    Handled = outer;
    return handled;
}

// False means the hook is gone: the caller must return without touching its members.
bool TStyleHook::CallDefaultProc(TMessage& message) {
    const TAlive alive(this);
    if (fControl) fControl->CallWindowProc(message);
    return static_cast<bool>(alive);
}

void TStyleHook::Invalidate() {
    if (fControl && fControl->HandleAllocated()) fControl->Invalidate();
}

void TStyleHook::SetRedraw(bool value) {
    if (!fControl || !fControl->HandleAllocated()) return;
    TMessage m{};
    m.Msg = WM_SETREDRAW;
    m.WParam = value ? 1 : 0;
    (void)CallDefaultProc(m);
}

void TStyleHook::PaintControl(HDC dc) {
    if (InternalPaint(dc)) return;
    Integer w = fControl->Width(), h = fControl->Height();
    if (w <= 0 || h <= 0) return;
    // the parent's painting behind a see-through control may reach a handler that frees the parent, with the
    // control and this hook
    const TAlive alive(this);
    // Background and face are put together in a bitmap and copied in one step, so the half-drawn
    // state never shows.
    if (DoubleBuffered) {
        TBitmap buffer(w, h);
        PaintBackground(buffer.Canvas());
        if (!alive) return;
        Paint(buffer.Canvas());
        BitBlt(dc, 0, 0, w, h, buffer.Canvas()->Handle(), 0, 0, SRCCOPY);
        return;
    }
    TCanvas canvas;
    canvas.SetHandle(dc);
    PaintBackground(&canvas);
    if (alive) Paint(&canvas);
    // The dc belongs to the caller, so it is detached before the canvas is destroyed.
    canvas.SetHandle(nullptr);
}

void TStyleHook::WndProc(TMessage& message) {
    // A message missing from kStyleHookMessages never reaches the switch, so a new case needs its
    // message added there too.
    if (!kStyleHookMessages.Contains(message.Msg)) return;
    switch (message.Msg) {
    case WM_PAINT:
        if (!OverridePaint) return;
    {
        // a drawing handler (an image's index asked) may free the control with this hook
        const TAlive alive(this);
        // A nonzero WParam is a device context to paint into, with no BeginPaint and EndPaint
        // pair.
        if (message.WParam) {
            PaintControl(reinterpret_cast<HDC>(message.WParam));
        } else if (fControl->HandleAllocated()) {
            PAINTSTRUCT ps;
            // Kept in a local because EndPaint still needs it after PaintControl, when the control
            // may be gone.
            const HWND wnd = fControl->Handle();
            HDC dc = BeginPaint(wnd, ps);
            PaintControl(dc);
            EndPaint(wnd, ps);
        }
        if (alive) Handled = true;
        return;
    }
    case WM_ERASEBKGND:
        if (!OverrideEraseBkgnd) return;
        // Tells the platform that the background is erased, though nothing is drawn here;
        // PaintControl draws it with the face.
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
    // Set before MouseEnter, so a move arriving during that call does not enter again.
    MouseInControl = true;
    MouseEnter();
}

void TMouseTrackControlStyleHook::WndProc(TMessage& message) {
    if (!kMouseTrackMessages.Contains(message.Msg)) {
        TStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
        // Both leave messages may arrive for one exit; the flag lets only the first call
        // MouseLeave.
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

// One wrapper for each class: a new one replaces the old, an empty one removes it.
void SetStyleMessageWrapper(TClass controlClass, TStyleMessageWrapper wrapper) {
    if (wrapper) State().Wrappers[controlClass] = wrapper;
    else State().Wrappers.erase(controlClass);
}

void TCustomStyleEngine::RegisterStyleHook(TClass controlClass, TClass hookClass, TStyleHookFactory factory) {
    State().Registry[controlClass].push_back({hookClass, std::move(factory)});
}

// Removes every entry with this hook class and notifies afterwards, so an engine that looks at the
// registry finds them gone. The class keeps its key even when its list becomes empty.
void TCustomStyleEngine::UnRegisterStyleHook(TClass controlClass, TClass hookClass) {
    auto it = State().Registry.find(controlClass);
    if (it == State().Registry.end()) return;
    auto& list = it->second;
    std::erase_if(list, [&](const TStyleHookClass& h) { return h.HookClass == hookClass; });
    TStyleHookUnregistered data{controlClass, hookClass};
    Notify(snStyleHookUnregistered, &data);
}

// A copy, unaffected by later registrations. No value means the class has no key, which differs
// from an empty list; RestoreStyleHooks uses this to erase the key again.
std::optional<std::vector<TStyleHookClass>> TCustomStyleEngine::SavedStyleHooks(TClass controlClass) {
    auto it = State().Registry.find(controlClass);
    if (it == State().Registry.end()) return std::nullopt;
    return it->second;
}

void TCustomStyleEngine::RestoreStyleHooks(TClass controlClass,
                                           const std::optional<std::vector<TStyleHookClass>>& saved) {
    auto& registry = State().Registry;
    // Noted before the list is overwritten. With A and B registered and only A saved, the list
    // becomes A, yet both A and B are announced.
    std::vector<TClass> replaced;
    if (auto it = registry.find(controlClass); it != registry.end()) {
        for (const TStyleHookClass& h : it->second) replaced.push_back(h.HookClass);
        if (saved)
            it->second = *saved;
        else
            registry.erase(it);
    } else if (saved) {
        registry[controlClass] = *saved;
    }
    // hooks made from the registrations now gone are let go; the controls get them again as registered
    for (TClass hook : replaced) {
        TStyleHookUnregistered data{controlClass, hook};
        Notify(snStyleHookUnregistered, &data);
    }
}

// Points into the live registry: later registrations show through it, and it dangles once
// RestoreStyleHooks erases the class.
const std::vector<TStyleHookClass>* TCustomStyleEngine::RegisteredHooks(TClass controlClass) {
    auto it = State().Registry.find(controlClass);
    return it == State().Registry.end() ? nullptr : &it->second;
}

// The engine is not owned. Clearing it removes the installed hook only if that is still
// SystemHook, so one set by other code stays.
void TCustomStyleEngine::SetEngine(IStyleEngine* engine) {
    State().Engine = engine;
    if (engine) SetStyleEngineHook(&SystemHook);
    else if (StyleEngineHook() == &SystemHook) SetStyleEngineHook(nullptr);
}

IStyleEngine* TCustomStyleEngine::Engine() { return State().Engine; }

// Does nothing without an engine. The callers here pass the address of a local, so the engine must
// not keep data after the call.
void TCustomStyleEngine::Notify(TStyleEngineNotification operation, void* data) {
    if (IStyleEngine* e = State().Engine) e->Notification(operation, data);
}
