/*
 * Opens or creates a file through POSIX calls and hands the descriptor to the platform's handle
 * stream, which does the reading and writing. OpenHandle chooses the flags and turns a failure
 * into an exception carrying the full path and the system's text; the destructor closes the
 * descriptor.
 */
#include "system/QxClasses.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysInfo.h"
#include "system/iQRLFileUtils.h"
#include "system/iQRLSystem.h"

namespace {

constexpr mode_t cDefaultRights = 0666;

String ErrorText(const char16_t* format, const String& fileName) {
    return Format(format, {ExpandFileName(fileName), QRLSystem::SysErrorMessage(QRLSystem::GetLastError())});
}

// Sharing bits have no counterpart in POSIX file opening; only the access bits count.
int OpenHandle(const String& fileName, Word mode, Cardinal rights) {
    int handle;
    if (mode == fmCreate) {
        const mode_t perms = rights != 0 ? static_cast<mode_t>(rights) : cDefaultRights;
        handle = ::open(ToUtf8(fileName).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, perms);
        if (handle < 0) {
            // Stored before ErrorText runs, because that builds its message from the last error.
            SetLastOSError(static_cast<Cardinal>(errno));
            throw EFCreateError(ErrorText(u"Cannot create file \"%s\". %s", fileName));
        }
        return handle;
    }
    int flags = O_CLOEXEC;
    switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    handle = ::open(ToUtf8(fileName).c_str(), flags);
    // a folder opens for reading here, but it is no file to stream
    struct stat st;
    if (handle >= 0 && ::fstat(handle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(handle);
        // Set after close, which may itself change errno; -1 then sends a folder down the same
        // raising path as a failed open.
        handle = -1;
        errno = EISDIR;
    }
    if (handle < 0) {
        SetLastOSError(static_cast<Cardinal>(errno));
        throw EFOpenError(ErrorText(u"Cannot open file \"%s\". %s", fileName));
    }
    return handle;
}

} // namespace

TQxFileStream::TQxFileStream(const String& FileName, Word Mode) : TQxFileStream(FileName, Mode, 0) {}

// OpenHandle runs before the base is built, so when it raises there is no stream and the
// destructor does not run.
TQxFileStream::TQxFileStream(const String& FileName, Word Mode, Cardinal Rights)
    : THandleStream(OpenHandle(FileName, Mode, Rights)) {}

TQxFileStream::~TQxFileStream() {
    if (fHandle != -1) QRLFile::FileClose(static_cast<NativeUInt>(fHandle));
}
