// File and folder routines of the platform's run-time library, over POSIX. Failures set the thread's last
// operating-system error (GetLastOSError) and answer False; nothing here raises unless its name says so.
#pragma once

#include <memory>

#include "platform/rtl/SysUtils.h"

constexpr Integer faReadOnly = 0x01;
constexpr Integer faHidden = 0x02;
constexpr Integer faSysFile = 0x04;
constexpr Integer faDirectory = 0x10;
constexpr Integer faArchive = 0x20;
constexpr Integer faNormal = 0x80;
constexpr Integer faSymLink = 0x400;
constexpr Integer faAnyFile = 0x1FF;

bool FileExists(const String& AName);      // an existing entry that is not a folder
bool DirectoryExists(const String& AName); // an existing folder (a link to one counts)
bool CreateDir(const String& ADir);        // one level
bool ForceDirectories(const String& ADir); // with every missing parent
bool RemoveDir(const String& ADir);        // an empty folder
bool DeleteFile(const String& AName);
bool RenameFile(const String& AOldName, const String& ANewName); // replaces nothing: an existing target fails
bool CopyFile(const String& ASource, const String& ATarget, bool AFailIfExists);

// faReadOnly / faDirectory / faHidden / faSymLink of an entry; -1 when it does not exist.
Integer FileGetAttr(const String& AName);
// Only faReadOnly can be changed: it clears or sets the write permissions.
bool FileSetReadOnly(const String& AName, bool AReadOnly);
// Size of a file, -1 when it does not exist.
Int64 GetFileSize(const String& AName);
// Last modification time (local time); False when the entry does not exist.
bool FileAge(const String& AName, TDateTime& ADateTime);

String GetCurrentDir();
bool SetCurrentDir(const String& ADir);
// The temporary folder, with a trailing delimiter.
String GetTempPath();

// Path texts (PathDelim).
String ExtractFilePath(const String& AName);  // up to and including the last delimiter
String ExtractFileDir(const String& AName);   // without the last delimiter (except the root)
String ExtractFileName(const String& AName);  // after the last delimiter
String ExtractFileExt(const String& AName);   // from the last dot of the name part, with the dot
String ChangeFileExt(const String& AName, const String& AExt);
String IncludeTrailingPathDelimiter(const String& APath);
String ExcludeTrailingPathDelimiter(const String& APath);
bool IsPathDelimiter(const String& S, Integer AIndex);
// Absolute path against the current folder, with . and .. parts resolved as text (links are not followed).
String ExpandFileName(const String& AName);

// Mask matching of file names: * any run, ? one character, [a-z] and [!a-z] sets; letter case ignored.
bool MatchesMask(const String& AName, const String& AMask);

// One found entry of a folder search.
struct TSearchRec {
    String Name;     // the entry's name, without its folder
    Int64 Size = 0;
    Integer Attr = 0;
    TDateTime TimeStamp = 0; // last modification, local time
    std::shared_ptr<void> FindHandle;
};

// FindFirst("dir/*.txt", faAnyFile, rec): 0 when an entry was found, else an error code. The mask is the
// last part of the path; "*" and "*.*" match every name. Entries whose attributes carry faDirectory,
// faHidden or faSysFile are returned only when AAttr asks for them. "." and ".." are returned as Windows does.
Integer FindFirst(const String& APath, Integer AAttr, TSearchRec& F);
Integer FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);
