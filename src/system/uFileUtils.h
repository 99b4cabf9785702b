// Copying, deleting, renaming and moving files; creating, emptying and deleting folder trees. A failed step
// raises the operating system's error (EOSError) unless the caller asks to ignore errors.
#pragma once

#include "platform/rtl/SysUtils.h"

class CFxFile {
public:
    CFxFile() = delete;
    static void Copy(const String& ASourceFile, const String& ATargetFile, bool ACanOverwrite);
    static void Delete(const String& AFileName, bool AIgnoreError = false);
    // Fails when the new name exists already.
    static void Rename(const String& AOldName, const String& ANewName);
    // Replaces an existing destination (also a read-only one).
    static void Move(const String& ASrcFileName, const String& ADestFileName);
    static String ExtractFileNameWithoutExt(const String& AName);
    // Replaces each of \ / : * ? " < > | by AReplacement.
    static String ReplaceNotAllowedChars(const String& AFileName, const String& AReplacement);
};

class CFxDirectory {
public:
    CFxDirectory() = delete;
    // Creates the folder with all missing parents.
    static void Create(const String& APath);
    // Deletes the folder with everything in it. Links to folders are removed, never followed.
    static void Delete(const String& APath, bool AIgnoreError = false);
    // Deletes everything in the folder; the folder stays.
    static void Empty(const String& APath, bool AIgnoreError = false);
};
