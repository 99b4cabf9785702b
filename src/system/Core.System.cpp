/*
 * Runs a clipboard action with repeated tries and, once the tries are used up, builds the text of
 * the error from two questions to the system: which window has the clipboard open and which one
 * owns it. Attempt holds the loop and hands back either success or the last error message, so that
 * DoClipboard alone decides what to throw. The diagnostics are gathered after the last failure, so
 * they show the clipboard's state at that moment and not during the earlier tries.
 */
#include "system/Core.System.h"

#include <unistd.h>

#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/SysInfo.h"

using namespace Core::Types;

namespace {

constexpr int cClipboardAttempts = 6;
constexpr Cardinal cClipboardPause = 100;

String WindowClassName(HWND AWnd) {
    Char buf[200];
    const Integer n = GetClassName(AWnd, buf, 200);
    return n > 0 ? String(buf, static_cast<size_t>(n)) : String();
}

// The executable of the window's process, as far as the system lets us read it; empty otherwise.
String WindowProcessImage(HWND AWnd) {
    Cardinal pid = 0;
    GetWindowThreadProcessId(AWnd, &pid);
    if (pid == 0) return String();
    char buf[2000];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    // readlink writes no terminating zero, so its result is the only measure of the text's length.
    if (n <= 0) return String();
    return FromUtf8(std::string_view(buf, static_cast<size_t>(n)));
}

// Each try runs AProc again from its start, so AProc must bear being repeated after a partial run.
// Six failures have five pauses between them, about 500 ms of waiting in all.
TEither<String, TVoid> Attempt(const TProcRef<>& AProc) {
    String lastError;
    for (int failures = 0;;) {
        try {
            AProc();
            return Either::Right<String, TVoid>(TVoid());
        } catch (const EClipboardException& e) {
            lastError = e.Message();
        }
        // Counted before the pause, so that the last failure returns without another wait.
        if (++failures >= cClipboardAttempts) return Either::Left<String, TVoid>(lastError);
        Sleep(cClipboardPause);
    }
}

} // namespace

String Utils::ClipboardDiagnostics() {
    try {
        String blocking;
        const HWND open = GetOpenClipboardWindow();
        Cardinal err = GetLastOSError();
        if (err != 0)
            blocking = Format(u"Nepodarilo sa získať handle blokujúci schránku (%0:s)", {SysErrorMessage(err)});
        else if (open != 0)
            blocking = Format(u"Schránku blokuje okno: %0:s (hwnd $%1:x, proces %2:s)",
                              {WindowClassName(open), static_cast<UInt64>(open), WindowProcessImage(open)});
        else
            blocking = u"Schránka nie je blokovaná";
        String owner;
        const HWND ownerWnd = GetClipboardOwner();
        err = GetLastOSError();
        if (err != 0)
            owner = Format(u"Nepodarilo sa získať vlastníka schránky (%0:s)", {SysErrorMessage(err)});
        else if (ownerWnd != 0)
            owner = Format(u"Vlastník schránky: %0:s (hwnd $%1:x)", {WindowProcessImage(ownerWnd), static_cast<UInt64>(ownerWnd)});
        else
            owner = u"Schránka nemá vlastníka";
        return sLineBreak + blocking + sLineBreak + owner;
    } catch (...) {
        // A failing diagnosis must not replace the clipboard error that DoClipboard is about to
        // throw.
        return String();
    }
}

void Utils::DoClipboard(const TProcRef<>& AProc) {
    const TEither<String, TVoid> outcome = Attempt(AProc);
    if (outcome.GetIsRight()) return;
    throw EClipboard(Format(u"Chyba pri prístupe k schránke: %0:s%1:s", {sLineBreak + outcome.fLeft, ClipboardDiagnostics()}));
}
