#include "system/iQRLTempFunc.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Interfaces.h"
#include "runtime/iQRLGuids.h"
#include "system/iQRLSystem.h"

namespace {
// Attempts at a fresh name before giving up (a clash of new GUIDs does not happen in practice).
constexpr int cNameAttempts = 16;
} // namespace

String QRLTempFunc::UniqueTempFileName() {
    const TGUID g = CreateGUID();
    UInt64 last = 0;
    for (int i = 7; i >= 0; --i) last = (last << 8) | g.D4[i];
    // right-aligned in their widths and padded with blanks, as names made earlier look
    return Format(u"File_%8x%4x%4x%16x_%s", {g.D1, g.D2, g.D3, last, String(u"~QXT")});
}

bool QRLTempFunc::CreateTempFileEx(const String& Path, String& Filename) {
    if (Path.find(u'\0') != String::npos) throw EArgumentException(u"Illegal characters in path.");
    for (int attempt = 0; attempt < cNameAttempts; ++attempt) {
        // an empty folder leaves the name alone: the current folder
        Filename = Path.empty() ? UniqueTempFileName() : IncludeTrailingPathDelimiter(Path) + UniqueTempFileName();
        const int fd = ::open(ToUtf8(Filename).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool QRLTempFunc::CreateTempFile(String& Filename) { return CreateTempFileEx(QRLSystem::GetTempDir(), Filename); }

bool QRLTempFunc::CreateTempDir(String& Path) {
    const String temp = QRLSystem::GetTempDir();
    if (!DirectoryExists(temp)) return false;
    const String dir = IncludeTrailingPathDelimiter(temp) + QRLGuid::CreateNewPacked();
    if (::mkdir(ToUtf8(dir).c_str(), 0700) != 0) return false;
    Path = dir;
    return true;
}
