/*
 * Deletes, trashes and moves files, turning failures into False plus the last OS error. Trashing
 * first reserves a free name by creating its info entry, then renames the file into the trash, and
 * withdraws the entry if the rename fails.
 */
#include "driver/JclFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"
#include "system/uFileUtils.h"

namespace {

// An entry that already exists counts as success; a new folder is open to its owner only.
bool MakeFolder(const std::string& APath) { return ::mkdir(APath.c_str(), 0700) == 0 || errno == EEXIST; }

bool MoveToTrash(const String& AFileName) {
    const String trash = RecycleBinFolder();
    if (trash.empty()) {
        SetLastOSError(ENOENT);
        return false;
    }
    const String full = ExpandFileName(AFileName);
    struct stat sb{};
    // lstat looks at the link itself, so a symbolic link whose target is gone can still be
    // trashed.
    if (::lstat(ToUtf8(full).c_str(), &sb) != 0) {
        SetLastOSError(static_cast<Cardinal>(errno));
        return false;
    }
    const std::string trashDir = ToUtf8(ExcludeTrailingPathDelimiter(trash));
    if (!ForceDirectories(trash)) return false;
    if (!MakeFolder(trashDir + "/files") || !MakeFolder(trashDir + "/info")) {
        SetLastOSError(static_cast<Cardinal>(errno));
        return false;
    }
    const String name = ExtractFileName(full);
    const String ext = ExtractFileExt(name);
    const String stem = name.substr(0, name.size() - ext.size());
    char date[32];
    const time_t now = std::time(nullptr);
    struct tm t{};
    localtime_r(&now, &t);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &t);
    // the info file holds the original path as a URL path
    const std::string info = "[Trash Info]\nPath=" + EscapeUrlPath(ToUtf8(full)) + "\nDeletionDate=" + date + "\n";
    for (Integer n = 1; n < 10000; ++n) {
        // A taken name gets a number before its extension: report.pdf is followed by report.2.pdf.
        const String entry = n == 1 ? name : stem + u"." + IntToStr(n) + ext;
        const std::string infoName = trashDir + "/info/" + ToUtf8(entry) + ".trashinfo";
        // the info entry is made first and exclusively: it reserves the name
        const int fd = ::open(infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            SetLastOSError(static_cast<Cardinal>(errno));
            return false;
        }
        const bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        // Saved at once, because close and unlink may overwrite errno.
        const int writeErr = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoName.c_str());
            SetLastOSError(static_cast<Cardinal>(writeErr));
            return false;
        }
        const String target = FromUtf8(trashDir) + u"/files/" + entry;
        if (RenameFile(full, target)) return true;
        // Read before unlink can change it. Removing the entry keeps the trash from listing a file
        // that never arrived.
        const Cardinal err = GetLastOSError();
        ::unlink(infoName.c_str());
        if (err == EEXIST) continue; // a stray file without its info entry
        SetLastOSError(err);
        return false;
    }
    // Reached only when all 9999 names were taken.
    SetLastOSError(EEXIST);
    return false;
}

} // namespace

String RecycleBinFolder() {
    String dataHome = GetEnvironmentVariable(u"XDG_DATA_HOME");
    // a relative value is invalid and must be ignored
    if (dataHome.empty() || dataHome[0] != u'/') {
        const String home = GetEnvironmentVariable(u"HOME");
        // A relative HOME is refused as well, so the result is either empty or an absolute path.
        if (home.empty() || home[0] != u'/') return String();
        dataHome = IncludeTrailingPathDelimiter(home) + u".local/share";
    }
    return IncludeTrailingPathDelimiter(dataHome) + u"Trash/";
}

bool FileDelete(const String& FileName, bool MoveToRecycleBin) {
    if (MoveToRecycleBin) return MoveToTrash(FileName);
    return DeleteFile(FileName);
}

bool FileMove(const String& OldName, const String& NewName, bool Replace) {
    if (!Replace) return RenameFile(OldName, NewName);
    try {
        CFxFile::Move(OldName, NewName);
        return true;
    } catch (const EOSError& e) {
        // Only an OS error becomes False; other exceptions reach the caller.
        SetLastOSError(e.ErrorCode);
        return false;
    }
}
