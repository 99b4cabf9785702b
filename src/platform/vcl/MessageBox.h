// The platform's message box and the per-thread hooks that may relabel its buttons. The box is a real
// window with one child window per button (control identifiers IDOK...); its answer comes from whoever
// drives the process (platform/rtl/Interaction.h), so a process without a driver refuses it. Every call
// is recorded with its arguments and the button texts it showed.
#pragma once

#include <vector>

#include "platform/vcl/Windows.h"

constexpr Cardinal MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_RETRYCANCEL = 0x5, MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                   MB_ICONASTERISK = 0x40, MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
                   MB_DEFBUTTON4 = 0x300, MB_SYSTEMMODAL = 0x1000, MB_HELP = 0x4000, MB_TOPMOST = 0x40000,
                   MB_RTLREADING = 0x100000;
constexpr Integer IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Hooks: only the computer-based-training kind, per thread.
using HHOOK = NativeUInt;
using HOOKPROC = LRESULT (*)(Integer code, WPARAM w, LPARAM l);
constexpr Integer WH_CBT = 5;
constexpr Integer HCBT_ACTIVATE = 5;
// Installs a hook for the thread (0: the calling one); 0 for another kind or a null procedure.
HHOOK SetWindowsHookEx(Integer idHook, HOOKPROC proc, NativeUInt hInstance, Cardinal threadId);
bool UnhookWindowsHookEx(HHOOK hook);
// Passes the notification to the hook installed before AHook on the same thread.
LRESULT CallNextHookEx(HHOOK hook, Integer code, WPARAM w, LPARAM l);

// The buttons of a box type (MB_OK...): identifier and caption, from the left.
std::vector<std::pair<Integer, String>> MessageBoxButtons(Cardinal flags);

HWND GetDlgItem(HWND dialog, Integer id);
bool SetDlgItemText(HWND dialog, Integer id, const String& text);

struct TMessageBoxCall {
    HWND Owner = 0;
    String Text;
    String Caption;
    Cardinal Flags = 0;
    std::vector<String> Buttons; // as shown, after the hooks
    Integer Result = 0;          // 0 when the box was refused
};
// The platform box: answers IDOK... as the driver answers; raises ENonInteractive without one.
Integer MessageBox(HWND owner, const String& text, const String& caption, Cardinal flags);
std::vector<TMessageBoxCall> MessageBoxCalls();
void ClearMessageBoxCalls();
// The speaker (kernel Beep): recorded as "frequency/duration" only.
bool Beep(Cardinal frequency, Cardinal duration);
// The system sound of a message type (MB_ICONHAND...): recorded as "sound <type>" among the beeps.
bool MessageBeep(Cardinal type);
std::vector<String> BeepCalls();
