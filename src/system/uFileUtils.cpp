#include "system/uFileUtils.h"

#include <cerrno>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysInfo.h"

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

} // namespace

void CFxFile::Copy(const String& ASourceFile, const String& ATargetFile, bool ACanOverwrite) {
    if (!CopyFile(ASourceFile, ATargetFile, !ACanOverwrite)) RaiseLastOSError();
}

void CFxFile::Delete(const String& AFileName, bool AIgnoreError) {
    if (!DeleteFile(AFileName) && !AIgnoreError) RaiseLastOSError();
}

void CFxFile::Rename(const String& AOldName, const String& ANewName) {
    if (!RenameFile(AOldName, ANewName)) RaiseLastOSError();
}

void CFxFile::Move(const String& ASrcFileName, const String& ADestFileName) {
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
    DeleteEntries(APath, AIgnoreError);
    if (!RemoveDir(APath) && !AIgnoreError) RaiseLastOSError();
}

void CFxDirectory::Empty(const String& APath, bool AIgnoreError) { DeleteEntries(APath, AIgnoreError); }

// ---- temporary files ----

#include <fcntl.h>
#include <unistd.h>

#include "runtime/iQRLGuids.h"
#include "runtime/uCoreFunc.h"
#include "system/iQRLSystem.h"
#include "system/iQRLTempFunc.h"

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

// Creates the file only when no entry of that name exists.
bool CreateExclusive(const String& AFileName) {
    const int fd = ::open(ToUtf8(AFileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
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
        // the derived name is taken by creating it, never by testing first
        const bool taken = derived == name || CreateExclusive(derived);
        if (derived != name) DeleteFile(name);
        if (taken) {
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
        CFxDirectory::Create(ConcatPath({fBaseDir, fSubDir}));
    }
    CheckExisting(ACanOverwrite);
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
    CFxDirectory::Create(ConcatPath({fBaseDir, fSubDir}));
    CheckExisting(ACanOverwrite);
}

void TQxTempFile::CheckExisting(bool ACanOverwrite) {
    fExistedBefore = FileExists(GetFullFileName());
    if (fExistedBefore && !ACanOverwrite)
        throw EQxTempFile(Format(cTempFileNamedFailed, {GetFullFileName(), String(u"Súbor už existuje")}));
}

void TQxTempFile::RaiseAttempts() {
    throw EQxTempFile(
        Format(cTempFileFailed, {String(u"Bpl dosiahnutý maximálny počet pokusov o vytvorenie dočasného súboru")}));
}

TQxTempFile::~TQxTempFile() {
    try {
        const String full = GetFullFileName();
        // a file that was there before this object is not ours to delete
        if (!fExistedBefore && FileExists(full)) DeleteFile(full);
        String sub = fSubDir;
        while (!sub.empty()) {
            if (!RemoveDir(ConcatPath({fBaseDir, sub}))) break;
            const size_t p = sub.find_last_of(PathDelim);
            sub = p == String::npos ? String() : sub.substr(0, p);
        }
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
