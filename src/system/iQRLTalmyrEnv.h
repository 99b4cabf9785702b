// The framework's installation folder, where its files (such as its configuration file) are looked up.
#pragma once

#include "platform/rtl/System.h"

class QRLTalmyrEnv {
public:
    QRLTalmyrEnv() = delete;

    // The folder of this module, or its parent when the runtime package file lies there and not beside
    // the module; always ends with a path delimiter.
    static String QRLPackagePath();
    // QRLPackagePath followed directly by ARelativePath.
    static String GetFilePath(const String& ARelativePath);
    // The rule of QRLPackagePath for a module in AModuleFolder.
    static String PackagePathOf(const String& AModuleFolder);
};
