/*
 * Builds a message box as real windows, lets the calling thread's hooks relabel its buttons, reads
 * the texts back and destroys the windows before it asks a script or the display for the answer.
 * The hooks, the handle counter, the call record and the beep record are shared by all threads
 * under one mutex. That mutex is not held while a hook procedure runs or an answer is awaited.
 */
#include "platform/vcl/MessageBox.h"

#include <mutex>

#include "platform/rtl/Interaction.h"
#include "platform/rtl/SysInfo.h"
#include "platform/vcl/Display.h"

namespace {

struct THook {
    HHOOK Handle;
    Cardinal ThreadId;
    HOOKPROC Proc;
};

std::mutex gLock;
std::vector<THook> gHooks; // in installation order
HHOOK gNextHook = 1;
std::vector<TMessageBoxCall> gCalls;
std::vector<String> gBeeps;

// The hooks of a thread, the last installed first, as the platform calls them.
std::vector<THook> HooksOf(Cardinal threadId) {
    // The copy lets callers run hook procedures with the lock released; a procedure that unhooks
    // itself would otherwise lock the same non-recursive mutex twice.
    std::lock_guard<std::mutex> lock(gLock);
    std::vector<THook> result;
    for (auto it = gHooks.rbegin(); it != gHooks.rend(); ++it)
        if (it->ThreadId == threadId) result.push_back(*it);
    return result;
}

} // namespace

std::vector<std::pair<Integer, String>> MessageBoxButtons(Cardinal flags) {
    // The low four bits pick the set: 0x124 & 0xF is 4, so Yes and No. A value without a case gets
    // the single OK button.
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    default: return {{IDOK, u"OK"}};
    }
}

HHOOK SetWindowsHookEx(Integer idHook, HOOKPROC proc, NativeUInt /*hInstance*/, Cardinal threadId) {
    if (idHook != WH_CBT || !proc) return 0;
    std::lock_guard<std::mutex> lock(gLock);
    const HHOOK h = gNextHook++;
    gHooks.push_back({h, threadId ? threadId : GetCurrentThreadId(), proc});
    return h;
}

bool UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::mutex> lock(gLock);
    for (auto it = gHooks.begin(); it != gHooks.end(); ++it)
        if (it->Handle == hook) {
            gHooks.erase(it);
            return true;
        }
    return false;
}

LRESULT CallNextHookEx(HHOOK hook, Integer code, WPARAM w, LPARAM l) {
    // With hooks 1, 2 and 3 on the thread the list runs 3, 2, 1, so a call from 3 runs 2. The
    // oldest hook, or one already removed, gets 0.
    const std::vector<THook> hooks = HooksOf(GetCurrentThreadId());
    for (size_t i = 0; i < hooks.size(); ++i)
        if (hooks[i].Handle == hook && i + 1 < hooks.size()) return hooks[i + 1].Proc(code, w, l);
    return 0;
}

HWND GetDlgItem(HWND dialog, Integer id) {
    for (HWND child : GetChildWindows(dialog))
        if (GetWindowLong(child, GWL_ID) == id) return child;
    return 0;
}

bool SetDlgItemText(HWND dialog, Integer id, const String& text) {
    const HWND item = GetDlgItem(dialog, id);
    return item != 0 && SetWindowText(item, text);
}

Integer MessageBox(HWND owner, const String& text, const String& caption, Cardinal flags) {
    TMessageBoxCall call;
    call.Owner = owner;
    call.Text = text;
    call.Caption = caption;
    call.Flags = flags;
    const auto buttons = MessageBoxButtons(flags);
    // the box and its buttons are windows, so that hooks can find and relabel them
    const HWND box = CreateWindowEx(0, u"#32770", caption, WS_POPUP | WS_CAPTION, 0, 0, 360, 140, 0,
                                    [](TMessage& m) { m.Result = 0; });
    try {
        Integer x = 10;
        for (const auto& [id, label] : buttons) {
            const HWND b = CreateWindowEx(0, u"Button", label, WS_CHILD | WS_VISIBLE, x, 100, 80, 24, box,
                                          [](TMessage& m) { m.Result = 0; });
            // The handler needs the button's own handle, which is known only after CreateWindowEx
            // returns, so a stub serves during creation.
            SetWindowHandler(b, [b](TMessage& m) { m.Result = DefWindowProc(b, m.Msg, m.WParam, m.LParam); });
            SetWindowLong(b, GWL_ID, id);
            x += 90;
        }
        const std::vector<THook> hooks = HooksOf(GetCurrentThreadId());
        // The newest hook alone is called here; older ones hear of the box if it passes the call
        // on through CallNextHookEx.
        if (!hooks.empty()) hooks.front().Proc(HCBT_ACTIVATE, box, 0);
        // Read back in the order of the button list, because call.Buttons[i] is later paired with
        // buttons[i].
        for (const auto& [id, label] : buttons) call.Buttons.push_back(GetWindowText(GetDlgItem(box, id)));
        DestroyWindow(box);
    } catch (...) {
        DestroyWindow(box);
        throw;
    }
    TInteractionQuestion q;
    q.Kind = TInteractionKind::ikMessageBox;
    q.Caption = caption;
    q.Text = text;
    q.MsgType = static_cast<Integer>(flags & 0xF0);
    q.Buttons = static_cast<Integer>(flags & 0xF);
    // For flags 0x124 the message type is 0x20, the button set 4 and the default ((0x124 >> 8) &
    // 3) + 1 = 2, counted from 1.
    q.DefaultButton = static_cast<Integer>((flags >> 8) & 0x3) + 1;
    q.WithBeep = false;
    try {
        if (!InteractionScript() && DisplayActive()) {
            // the box in a window, with the buttons as the hooks left them
            std::vector<std::pair<Integer, String>> shown;
            for (size_t i = 0; i < buttons.size(); ++i) shown.push_back({buttons[i].first, call.Buttons[i]});
            const auto def = static_cast<size_t>(q.DefaultButton - 1);
            // A default beyond the last button falls back to the first: MB_DEFBUTTON3 with Yes and
            // No gives index 2 of 2 buttons, hence 0.
            call.Result = AskButtonsOnDisplay(caption, text, shown, def < shown.size() ? def : 0);
        } else
            call.Result = AskInteraction(q);
    } catch (...) {
        // A refused box is recorded too, with Result still 0, before the exception goes on.
        std::lock_guard<std::mutex> lock(gLock);
        gCalls.push_back(call);
        throw;
    }
    std::lock_guard<std::mutex> lock(gLock);
    gCalls.push_back(call);
    return call.Result;
}

std::vector<TMessageBoxCall> MessageBoxCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    return gCalls;
}

void ClearMessageBoxCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    gCalls.clear();
    gBeeps.clear();
}

bool Beep(Cardinal frequency, Cardinal duration) {
    std::lock_guard<std::mutex> lock(gLock);
    gBeeps.push_back(IntToStr(static_cast<Integer>(frequency)) + u"/" + IntToStr(static_cast<Integer>(duration)));
    return true;
}

bool MessageBeep(Cardinal type) {
    std::lock_guard<std::mutex> lock(gLock);
    // The cast makes large values negative: 0xFFFFFFFF is recorded as "sound -1".
    gBeeps.push_back(u"sound " + IntToStr(static_cast<Integer>(type)));
    return true;
}

std::vector<String> BeepCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    return gBeeps;
}
