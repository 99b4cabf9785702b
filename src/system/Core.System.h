// Clipboard work with retries, and the diagnostic that names what keeps the clipboard busy.
#pragma once

#include "runtime/Core.Types.h"

QX_EXCEPTION(EClipboard, Exception)

class Utils {
public:
    Utils() = delete;
    // Runs AProc; while it fails with the clipboard's EClipboardException it is tried again after 100 ms, six
    // times in all, then EClipboard "Chyba pri prístupe k schránke: ..." names the last error, the window
    // that has the clipboard open and the clipboard's owner. Any other exception of AProc passes at once.
    static void DoClipboard(const Core::Types::TProcRef<>& AProc);
    // The CR LF, blocking-window line, CR LF, owner-line text; empty when it cannot be built.
    static String ClipboardDiagnostics();
};
