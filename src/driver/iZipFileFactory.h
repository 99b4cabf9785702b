// Makes the zip archive wrappers.
#pragma once

#include "driver/iZipFile.h"

class CfxZipFileFactory {
public:
    CfxZipFileFactory() = delete;
    // A new wrapper without an open archive; the reference owns it.
    static IPtr<IQxZipFile> NewZipFile();
};
