// Loading shared libraries at run time, with a readable text of the last loading failure.
#pragma once

#include "platform/rtl/System.h"

class QRLDllFunc {
public:
    QRLDllFunc() = delete;
    // The library's handle, 0 on failure (GetLoadErrorString then tells why).
    static NativeUInt LoadLibrary(const String& ALibFileName);
    // The entry point of that name, nil when absent; the last load error stays as it is.
    static void* GetProcAddress(NativeUInt ALib, const String& AProcName);
    static bool FreeLibrary(NativeUInt ALib);
    // The failure text of the most recent LoadLibrary of any thread; empty after a success.
    static String GetLoadErrorString();
    // Releases the text at unload.
    static void Finalize();
};
