// Switching the exception hook on and off and registering exception notify methods. While this hook is in
// force, exceptions answer their stack trace from the recorded stack of the raising thread.
#pragma once

#include "frame/JclDebug.h"

class CFxExceptionProvider : public TObject {
    QX_CLASS(CFxExceptionProvider, TObject)
public:
    CFxExceptionProvider() = delete;
    // True only for the call that installed the hook.
    static bool Hook();
    // False when the hook is not installed.
    static bool Unhook();
    static bool IsHooked();
    // False when the method is unassigned.
    static bool AddNotifier(const TJclExceptNotifyMethod& ANotifyMethod);
    static bool RemoveNotifier(const TJclExceptNotifyMethod& ANotifyMethod);
};

// The recorded exception stack of the calling thread, one frame a line, without module names and offsets;
// empty when the thread has none. The exception passed is not consulted.
String GetExceptionStackInfoString(const Exception& E);
