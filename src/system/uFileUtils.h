// Copying, deleting, renaming and moving files; creating, emptying and deleting folder trees. A failed step
// raises the operating system's error (EOSError) unless the caller asks to ignore errors.
#pragma once

#include "platform/rtl/Interfaces.h"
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

// A file that appears whole or not at all: it is written under a temporary name in the target's folder
// and takes its name only when complete, so that a full disk or a failed write never leaves a cut-off
// file behind. A file not given its name is removed with the object.
class TQxWholeFile {
public:
    // Creates the temporary file next to AFileName; raises EOSError.
    explicit TQxWholeFile(const String& AFileName);
    // Removes the temporary file unless it was committed; a commit not kept is rolled back.
    ~TQxWholeFile();
    TQxWholeFile(const TQxWholeFile&) = delete;
    TQxWholeFile& operator=(const TQxWholeFile&) = delete;

    const String& FileName() const { return fFileName; }
    // Raises EOSError (a full disk, a file-size limit ...).
    void Write(const void* AData, size_t ASize);
    // Puts the bytes on the disk and closes the file; raises EOSError.
    void Finish();
    // Gives the finished file its name. Without AReplace an existing file of that name stays and the
    // answer is False; with it the file it replaces is kept aside until Keep or Rollback. Raises EOSError.
    bool Commit(bool AReplace);
    // Undoes the commit: the file goes, the file it replaced comes back.
    void Rollback();
    // The commit stands; the replaced file is dropped.
    void Keep();

private:
    String fFileName;
    String fTempName;
    String fBackupName;
    int fHandle = -1;
    bool fCommitted = false;
};

// Writes ABytes as the file AFileName, whole or not at all, replacing an existing file; raises EOSError.
void WriteWholeFile(const String& AFileName, const void* AData, size_t ASize);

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

// ---- temporary files ----

QX_EXCEPTION(EQxTempFile, Exception)

class IQxTempFile : public IInterface {
public:
    QX_INTERFACE_ID("{42EE3A93-63EF-4B6B-A8B3-023F34E0E176}")
    virtual String GetFullFileName() = 0;
};

// A temporary file name (and, for named files, a private sub-folder) that goes with the last reference:
// the file is deleted then, unless it existed before the object was made, and the sub-folders made for
// it are removed from the deepest up while they are empty.
class TQxTempFile : public TInterfacedObject, public IQxTempFile {
    QX_CLASS(TQxTempFile, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxTempFile)
public:
    struct TWithExt {};
    struct TWithFileName {};
    struct TWithFileNameWithSubdir {};

    // A new empty file with a unique name in the temporary folder.
    TQxTempFile();
    // A unique name ending in AExt (a dot is added when missing); no file of that name exists yet.
    TQxTempFile(TWithExt, const String& AExt);
    // AFileName with a folder part: there; without: in a new private folder of the temporary folder.
    // An existing file raises EQxTempFile unless ACanOverwrite; it is never deleted by this object.
    TQxTempFile(TWithFileName, const String& AFileName, bool ACanOverwrite);
    // In a new private folder of the temporary folder, with AFileName's folders below it when
    // ACreateSubdir; "\" and "/" both separate folders, ".." is refused.
    TQxTempFile(TWithFileNameWithSubdir, const String& AFileName, bool ACreateSubdir, bool ACanOverwrite);
    ~TQxTempFile() override;

    String GetFullFileName() override;

private:
    void CheckExisting(bool ACanOverwrite);
    // Makes the private sub-folder chain (when there is one) and checks for an existing file; on a failure
    // removes the folders it made before the exception passes on.
    void CreateSubDirAndCheck(bool ACanOverwrite);
    [[noreturn]] void RaiseAttempts();

    String fBaseDir;
    String fSubDir;
    String fFileName;
    Integer fMaxAttempts = 100;
    bool fExistedBefore = false;
};

class CFxTempFile {
public:
    CFxTempFile() = delete;
    static IPtr<IQxTempFile> New();
    static IPtr<IQxTempFile> NewWithExt(const String& AExt);
    static IPtr<IQxTempFile> NewWithFileName(const String& AFileName, bool ACanOverwrite);
    static IPtr<IQxTempFile> NewWithFileNameWithSubdir(const String& AFileName, bool ACreateSubdir,
                                                       bool ACanOverwrite);
};
