// Empty temporary files with fresh unique names and fresh temporary folders. A file or folder is created
// exclusively: a name that exists already is never taken over.
#pragma once

#include "platform/rtl/System.h"

class QRLTempFunc {
public:
    QRLTempFunc() = delete;
    // "File_" + 32 hexadecimal digits (or padding blanks) of a new GUID + "_~QXT", created empty in Path (readable by its owner
    // only). False when it could not be created (Filename keeps the last name tried).
    static bool CreateTempFileEx(const String& Path, String& Filename);
    // In the temporary folder.
    static bool CreateTempFile(String& Filename);
    // A folder named by a new packed GUID in the temporary folder; Path is set to it on success.
    static bool CreateTempDir(String& Path);
    // The name part of a unique file (no folder).
    static String UniqueTempFileName();
};
