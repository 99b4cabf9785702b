#include "system/uFileUtils.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/SysInfo.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uCoreFunc.h"
#include "system/iQRLSystem.h"
#include "system/iQRLTempFunc.h"

namespace {

// Deletes the entries of APath; answers False when the folder cannot be searched.
bool DeleteEntries(const String& APath, bool AIgnoreError) {
    // an empty path names the current folder, never the root
    const String folder = APath.empty() ? String() : IncludeTrailingPathDelimiter(APath);
    TSearchRec rec;
    const Integer found = FindFirst(folder + u"*.*", faAnyFile, rec);
    if (found != 0) return found == static_cast<Integer>(ERROR_FILE_NOT_FOUND);
    do {
        if (rec.Name == u"." || rec.Name == u"..") continue;
        const String full = folder + rec.Name;
        // a link is removed as a file: what it points to is not ours to delete
        if ((rec.Attr & faDirectory) != 0 && (rec.Attr & faSymLink) == 0) CFxDirectory::Delete(full, AIgnoreError);
        else CFxFile::Delete(full, AIgnoreError);
    } while (FindNext(rec) == 0);
    FindClose(rec);
    return true;
}

// EOSError of the system's text for AError, the file named.
[[noreturn]] void RaiseFileError(const String& AFileName, int AError) {
    EOSError e(AFileName + u": " + SysErrorMessage(static_cast<Cardinal>(AError)));
    e.ErrorCode = static_cast<Cardinal>(AError);
    throw e;
}

// A name for a file of this process next to AFileName that no other file has: hidden, and never taken
// for the target itself.
// The number comes from the kernel's pool, so that a forked child does not repeat its parent's names.
String SideName(const String& AFileName, const char16_t* AKind) {
    uint64_t random = 0;
    while (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        if (errno != EINTR) RaiseFileError(AFileName, errno);
    const String folder = ExtractFilePath(AFileName);
    return folder + u"." + ExtractFileName(AFileName) + AKind + IntToHex(static_cast<Int64>(random >> 16), 12);
}

} // namespace

TQxWholeFile::TQxWholeFile(const String& AFileName) : fFileName(AFileName) {
    for (int attempt = 0; fHandle < 0; ++attempt) {
        fTempName = SideName(AFileName, u".new-");
        // the usual permissions of a new file (the process's umask applies)
        fHandle = ::open(ToUtf8(fTempName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fHandle < 0 && (errno != EEXIST || attempt > 8)) RaiseFileError(AFileName, errno);
    }
}

TQxWholeFile::~TQxWholeFile() {
    if (fCommitted) {
        try {
            Rollback();
        } catch (...) {
        }
    }
    if (fHandle >= 0) ::close(fHandle);
    if (!fTempName.empty()) ::unlink(ToUtf8(fTempName).c_str());
}

void TQxWholeFile::Write(const void* AData, size_t ASize) {
    QX_ASSERT(fHandle >= 0);
    const auto* p = static_cast<const uint8_t*>(AData);
    while (ASize > 0) {
        const ssize_t n = ::write(fHandle, p, ASize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseFileError(fFileName, errno);
        if (n == 0) RaiseFileError(fFileName, ENOSPC);
        p += n;
        ASize -= static_cast<size_t>(n);
    }
}

void TQxWholeFile::Finish() {
    QX_ASSERT(fHandle >= 0);
    const int handle = fHandle;
    fHandle = -1;
    // space that a file system promises late (delayed allocation, network shares) fails here
    const bool synced = ::fsync(handle) == 0 || errno == EINVAL;
    const int syncError = errno;
    if (::close(handle) != 0 && synced) RaiseFileError(fFileName, errno);
    if (!synced) RaiseFileError(fFileName, syncError);
}

namespace {

// A file system without hard links (FAT, some network shares) answers a link with one of these.
bool NoHardLinks(int AError) {
    return AError == EPERM || AError == ENOTSUP || AError == EOPNOTSUPP || AError == EMLINK || AError == ENOSYS;
}

// Gives ATemp the name ATarget unless that name is taken: 0, EEXIST, or the error.
int MoveNoReplace(const std::string& ATemp, const std::string& ATarget) {
    // a link fails when the name is taken, even by a file that appeared a moment ago
    if (::link(ATemp.c_str(), ATarget.c_str()) == 0) {
        ::unlink(ATemp.c_str());
        return 0;
    }
    if (!NoHardLinks(errno)) return errno;
    if (::renameat2(AT_FDCWD, ATemp.c_str(), AT_FDCWD, ATarget.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && !NoHardLinks(errno)) return errno;
    // nothing atomic left: look, then rename
    if (::access(ATarget.c_str(), F_OK) == 0) return EEXIST;
    return ::rename(ATemp.c_str(), ATarget.c_str()) == 0 ? 0 : errno;
}

} // namespace

bool TQxWholeFile::Commit(bool AReplace) {
    QX_ASSERT(fHandle < 0 && !fTempName.empty() && !fCommitted);
    const std::string temp = ToUtf8(fTempName), target = ToUtf8(fFileName);
    if (!AReplace) {
        const int err = MoveNoReplace(temp, target);
        if (err == EEXIST) return false;
        if (err != 0) RaiseFileError(fFileName, err);
    } else {
        // the file replaced is kept aside until the commit is kept or taken back
        bool movedAside = false;
        if (::access(target.c_str(), F_OK) == 0) {
            fBackupName = SideName(fFileName, u".old-");
            const std::string backup = ToUtf8(fBackupName);
            if (::link(target.c_str(), backup.c_str()) != 0) {
                const int err = errno;
                if (!NoHardLinks(err) || ::rename(target.c_str(), backup.c_str()) != 0) {
                    fBackupName.clear();
                    RaiseFileError(fFileName, NoHardLinks(err) ? errno : err);
                }
                movedAside = true;
            }
        }
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            const int err = errno;
            if (!fBackupName.empty()) {
                const std::string backup = ToUtf8(fBackupName);
                if (movedAside) ::rename(backup.c_str(), target.c_str());
                else ::unlink(backup.c_str());
            }
            fBackupName.clear();
            RaiseFileError(fFileName, err);
        }
    }
    fTempName.clear();
    fCommitted = true;
    return true;
}

void TQxWholeFile::Rollback() {
    if (!fCommitted) return;
    fCommitted = false;
    const std::string target = ToUtf8(fFileName);
    if (fBackupName.empty()) {
        ::unlink(target.c_str());
        return;
    }
    const std::string backup = ToUtf8(fBackupName);
    fBackupName.clear();
    if (::rename(backup.c_str(), target.c_str()) != 0) RaiseFileError(fFileName, errno);
}

void TQxWholeFile::Keep() {
    if (!fCommitted) return;
    fCommitted = false;
    if (!fBackupName.empty()) ::unlink(ToUtf8(fBackupName).c_str());
    fBackupName.clear();
}

void WriteWholeFile(const String& AFileName, const void* AData, size_t ASize) {
    TQxWholeFile file(AFileName);
    file.Write(AData, ASize);
    file.Finish();
    file.Commit(true);
    file.Keep();
}

void CFxFile::Copy(const String& ASourceFile, const String& ATargetFile, bool ACanOverwrite) {
    if (!CopyFile(ASourceFile, ATargetFile, !ACanOverwrite)) RaiseLastOSError();
}

void CFxFile::Delete(const String& AFileName, bool AIgnoreError) {
    if (!DeleteFile(AFileName) && !AIgnoreError) RaiseLastOSError();
}

void CFxFile::Rename(const String& AOldName, const String& ANewName) {
    if (!RenameFile(AOldName, ANewName)) RaiseLastOSError();
}

namespace {

// Both names lead to the same folder entry (their folders resolved, links included).
bool SameEntry(const String& AName1, const String& AName2) {
    const auto entry = [](const String& AName) {
        const String folder = ExtractFilePath(AName);
        char* real = ::realpath(folder.empty() ? "." : ToUtf8(folder).c_str(), nullptr);
        if (!real) return std::string();
        std::string result = std::string(real) + "/" + ToUtf8(ExtractFileName(AName));
        std::free(real);
        return result;
    };
    const std::string e1 = entry(AName1);
    return !e1.empty() && e1 == entry(AName2);
}

} // namespace

void CFxFile::Move(const String& ASrcFileName, const String& ADestFileName) {
    // the file is where it should go; deleting the destination would delete it
    if (SameEntry(ASrcFileName, ADestFileName) && FileExists(ASrcFileName)) return;
    if (FileExists(ADestFileName)) {
        const Integer attr = FileGetAttr(ADestFileName);
        if (attr != -1 && (attr & faReadOnly) != 0 && !FileSetReadOnly(ADestFileName, false)) RaiseLastOSError();
        Delete(ADestFileName, false);
    }
    Rename(ASrcFileName, ADestFileName);
}

String CFxFile::ExtractFileNameWithoutExt(const String& AName) {
    const String name = ExtractFileName(AName);
    const size_t dot = name.find_last_of(u'.');
    return dot == String::npos ? name : name.substr(0, dot);
}

String CFxFile::ReplaceNotAllowedChars(const String& AFileName, const String& AReplacement) {
    String result = AFileName;
    for (const Char c : String(u"\\/:*?\"<>|")) {
        String next;
        next.reserve(result.size());
        for (const Char r : result) {
            if (r == c) next += AReplacement;
            else next += r;
        }
        result = std::move(next);
    }
    return result;
}

void CFxDirectory::Create(const String& APath) {
    if (!ForceDirectories(APath)) RaiseLastOSError();
}

void CFxDirectory::Delete(const String& APath, bool AIgnoreError) {
    // a link to a folder goes as a link, as it does inside the tree: the folder it leads to is not ours
    const Integer attr = APath.empty() ? -1 : FileGetAttr(ExcludeTrailingPathDelimiter(APath));
    if (attr != -1 && (attr & faSymLink) != 0) {
        CFxFile::Delete(ExcludeTrailingPathDelimiter(APath), AIgnoreError);
        return;
    }
    DeleteEntries(APath, AIgnoreError);
    if (!RemoveDir(APath) && !AIgnoreError) RaiseLastOSError();
}

void CFxDirectory::Empty(const String& APath, bool AIgnoreError) { DeleteEntries(APath, AIgnoreError); }

// ---- temporary files ----

namespace {

const char16_t* const cTempFileFailed = u"Nepodarilo sa vytvoriť dočasný súbor:\r\n%s";
const char16_t* const cTempFileNamedFailed = u"Nepodarilo sa vytvoriť dočasný súbor %s:\r\n%s";

// Names from callers may separate folders the Windows way.
String UnifiedDelimiters(const String& AName) {
    String r = AName;
    for (Char& c : r)
        if (c == u'\\') c = PathDelim;
    return r;
}

// Removes the private sub-folders below ABase from the deepest level up, stopping at the first that stays
// (one that is not empty); with ASkipMissing, levels that were never made are passed over.
void RemoveSubDirs(const String& ABase, String ASub, bool ASkipMissing = false) {
    while (!ASub.empty()) {
        const String dir = ConcatPath({ABase, ASub});
        if (!RemoveDir(dir) && !(ASkipMissing && !DirectoryExists(dir))) break;
        const size_t p = ASub.find_last_of(PathDelim);
        ASub = p == String::npos ? String() : ASub.substr(0, p);
    }
}

bool HasParentStep(const String& AFolder) {
    size_t start = 0;
    while (start <= AFolder.size()) {
        size_t end = AFolder.find(PathDelim, start);
        if (end == String::npos) end = AFolder.size();
        if (AFolder.compare(start, end - start, u"..") == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool MakeTempFile(String& FileName) { return QRLTempFunc::CreateTempFile(FileName); }

TQxTempFile::TQxTempFile() {
    for (Integer attempt = 0; attempt <= fMaxAttempts; ++attempt) {
        String name;
        if (MakeTempFile(name)) {
            fBaseDir = ExtractFilePath(name);
            fFileName = ExtractFileName(name);
            return;
        }
    }
    RaiseAttempts();
}

TQxTempFile::TQxTempFile(TWithExt, const String& AExt) {
    String ext = AExt;
    if (!ext.empty() && ext[0] != u'.') ext = u"." + ext;
    for (Integer attempt = 0; attempt <= fMaxAttempts; ++attempt) {
        String name;
        if (!MakeTempFile(name)) continue;
        const String derived = ChangeFileExt(name, ext);
        // the name is handed over free: the caller creates the file
        DeleteFile(name);
        if (!FileExists(derived)) {
            fBaseDir = ExtractFilePath(derived);
            fFileName = ExtractFileName(derived);
            return;
        }
    }
    RaiseAttempts();
}

TQxTempFile::TQxTempFile(TWithFileName, const String& AFileName, bool ACanOverwrite) {
    const String name = UnifiedDelimiters(AFileName);
    const String folder = ExtractFilePath(name);
    if (!folder.empty()) {
        fBaseDir = folder;
        fFileName = ExtractFileName(name);
    } else {
        fBaseDir = QRLSystem::GetTempDir();
        fSubDir = QRLGuid::CreateNewPacked();
        fFileName = name;
    }
    CreateSubDirAndCheck(ACanOverwrite);
}

TQxTempFile::TQxTempFile(TWithFileNameWithSubdir, const String& AFileName, bool ACreateSubdir, bool ACanOverwrite) {
    const String name = UnifiedDelimiters(AFileName);
    String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(name));
    if (HasParentStep(folder) || HasParentStep(ExtractFileName(name)))
        throw EQxTempFile(Format(cTempFileNamedFailed, {AFileName, String(u"Neplatná cesta")}));
    while (!folder.empty() && folder[0] == PathDelim) folder.erase(0, 1);
    fBaseDir = QRLSystem::GetTempDir();
    fSubDir = QRLGuid::CreateNewPacked();
    if (ACreateSubdir && !folder.empty()) fSubDir += PathDelim + folder;
    fFileName = ExtractFileName(name);
    CreateSubDirAndCheck(ACanOverwrite);
}

void TQxTempFile::CreateSubDirAndCheck(bool ACanOverwrite) {
    try {
        if (!fSubDir.empty()) CFxDirectory::Create(ConcatPath({fBaseDir, fSubDir}));
        CheckExisting(ACanOverwrite);
    } catch (...) {
        // a refused object leaves none of the private folders it began to make (the destructor does not run)
        RemoveSubDirs(fBaseDir, fSubDir, true);
        throw;
    }
}

void TQxTempFile::CheckExisting(bool ACanOverwrite) {
    fExistedBefore = FileExists(TQxTempFile::GetFullFileName());
    if (fExistedBefore && !ACanOverwrite)
        throw EQxTempFile(Format(cTempFileNamedFailed, {TQxTempFile::GetFullFileName(), String(u"Súbor už existuje")}));
}

void TQxTempFile::RaiseAttempts() {
    throw EQxTempFile(
        Format(cTempFileFailed, {String(u"Bpl dosiahnutý maximálny počet pokusov o vytvorenie dočasného súboru")}));
}

TQxTempFile::~TQxTempFile() {
    try {
        const String full = TQxTempFile::GetFullFileName();
        // a file that was there before this object is not ours to delete
        if (!fExistedBefore && FileExists(full)) DeleteFile(full);
        RemoveSubDirs(fBaseDir, fSubDir);
    } catch (...) {
        // errors are not reported when the last reference goes
    }
}

String TQxTempFile::GetFullFileName() { return ConcatPath({fBaseDir, fSubDir, fFileName}); }

IPtr<IQxTempFile> CFxTempFile::New() { return MakeIntf<IQxTempFile, TQxTempFile>(); }

IPtr<IQxTempFile> CFxTempFile::NewWithExt(const String& AExt) {
    return MakeIntf<IQxTempFile, TQxTempFile>(TQxTempFile::TWithExt{}, AExt);
}

IPtr<IQxTempFile> CFxTempFile::NewWithFileName(const String& AFileName, bool ACanOverwrite) {
    return MakeIntf<IQxTempFile, TQxTempFile>(TQxTempFile::TWithFileName{}, AFileName, ACanOverwrite);
}

IPtr<IQxTempFile> CFxTempFile::NewWithFileNameWithSubdir(const String& AFileName, bool ACreateSubdir,
                                                         bool ACanOverwrite) {
    return MakeIntf<IQxTempFile, TQxTempFile>(TQxTempFile::TWithFileNameWithSubdir{}, AFileName, ACreateSubdir,
                                              ACanOverwrite);
}
