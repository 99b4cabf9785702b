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
