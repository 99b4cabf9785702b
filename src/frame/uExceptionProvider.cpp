/*
 * Ties the stack-trace text of exceptions to the life of the hook: the trace procedure is set when
 * the hook goes in and cleared just before it comes out. Notifiers are registered separately, at
 * normal priority.
 */
#include "frame/uExceptionProvider.h"

bool CFxExceptionProvider::Hook() {
    const bool hooked = JclHookExceptions();
    // Only the call that installed the hook sets the procedure; a repeated Hook changes nothing.
    if (hooked) SetGetStackInfoStringProc(&GetExceptionStackInfoString);
    return hooked;
}

bool CFxExceptionProvider::Unhook() {
    if (!IsHooked()) return false;
    SetGetStackInfoStringProc(nullptr);
    JclUnhookExceptions();
    return true;
}

bool CFxExceptionProvider::IsHooked() { return JclExceptionsHooked(); }

bool CFxExceptionProvider::AddNotifier(const TJclExceptNotifyMethod& ANotifyMethod) {
    if (!ANotifyMethod) return false;
    return JclAddExceptNotifier(ANotifyMethod, npNormal);
}

bool CFxExceptionProvider::RemoveNotifier(const TJclExceptNotifyMethod& ANotifyMethod) {
    if (!ANotifyMethod) return false;
    return JclRemoveExceptNotifier(ANotifyMethod);
}

String GetExceptionStackInfoString(const Exception&) {
    std::vector<String> lines;
    if (!JclGetExceptStackLines(lines, false, false, false, false)) return String();
    String text;
    // Every line ends with a line break, the last one too.
    for (const String& line : lines) text += line + u"\r\n";
    return text;
}
