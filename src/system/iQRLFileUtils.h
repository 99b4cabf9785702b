// Path arithmetic, existence and size of files, special folders and file masks.
#pragma once

#include "system/iQRLFile.h"

class QRLFile {
public:
    QRLFile() = delete;
    // Path made absolute against BasePath (relative: appended; rooted: BasePath's drive or share) and expanded.
    static String GetFullPath(const String& Path, const String& BasePath);
    // Drive (C:/ or //server/), folder with its trailing delimiter, and file name.
    static void SplitPathToParts(const String& AFullPath, String& ADrive, String& APath, String& AFile);
    static String TrimPathWithEllipsis(const String& APath, Integer ACount);
    // An existing entry that is not a folder.
    static bool Exists(const String& AName);
    static void FileClose(NativeUInt Handle);
    // Size of the first entry found for AName (a mask is allowed); -1 when none.
    static Int64 FileSize(const String& AName);
    // The part after the last backslash, slash or colon.
    static String ExtractFileNameFromWindowsPath(const String& FileName);
    // The folder of a Windows CSIDL value; EQRLFile for a folder this system does not know.
    static String GetSpecialFolderLocation(Integer AFolderType);
    // The local application-data folder followed by "Zelvor Software/", created when missing.
    static String GetZelvorLocalAppDataDir();
    // True when ASubject matches one of the ';'-separated masks (letter case ignored).
    static bool MatchesMasks(const String& ASubject, const String& AMasks);
    // Relative path from the folder BasePath to the file AbsPath; AbsPath itself when none can be formed.
    static String PathRelativePathTo(const String& AbsPath, const String& BasePath);
};
