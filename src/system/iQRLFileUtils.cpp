/*
 * Takes paths apart and joins them as text, and answers a few questions about files and the user's
 * folders. The path functions share two tests on the leading characters, one for a network path
 * and one for a drive, which decide how much of the front counts as the root. Text that fits
 * neither form is treated as an ordinary path. No state is kept between calls;
 * GetZelvorLocalAppDataDir is the one function that may create something on disk.
 */
#include "system/iQRLFileUtils.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"

namespace {

bool IsUNC(const String& s) { return s.size() >= 2 && s[0] == PathDelim && s[1] == PathDelim; }
// Looks at the second character alone, so any first character passes for a drive.
bool HasDrive(const String& s) { return s.size() >= 2 && s[1] == u':'; }

// Empty parts are dropped, so doubled, leading and trailing delimiters leave no trace:
// "//srv//share/" gives "srv" and "share", and "/" gives an empty list.
std::vector<String> SplitParts(const String& APath) {
    std::vector<String> parts;
    size_t i = 0;
    while (i < APath.size()) {
        size_t j = APath.find(PathDelim, i);
        if (j == String::npos) j = APath.size();
        if (j > i) parts.push_back(APath.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

} // namespace

String QRLFile::GetFullPath(const String& Path, const String& BasePath) {
    String result = Path;
    // A path with a root of its own, or an empty base, skips the joining and goes straight to the
    // expansion.
    if (!BasePath.empty() && !IsUNC(Path) && !HasDrive(Path)) {
        if (Path.empty() || Path[0] != PathDelim) {
            result = IncludeTrailingPathDelimiter(BasePath) + Path;
        } else if (!IsUNC(BasePath)) {
            const size_t colon = BasePath.find(u':');
            // A rooted path takes only the drive from the base: "/x" on "C:/a" gives "C:/x", and
            // on "/a" it stays "/x".
            result = (colon == String::npos ? String() : BasePath.substr(0, colon + 1)) + Path;
        } else {
            String root = BasePath;
            const size_t server = BasePath.find(PathDelim, 2);
            if (server != String::npos) {
                const size_t share = BasePath.find(PathDelim, server + 1);
                // On the base "//srv/share/dir" the delimiters are found at 5 and 11, so "/x"
                // becomes "//srv/share/x". A base without a folder below the share is used whole.
                if (share != String::npos) root = BasePath.substr(0, share);
            }
            result = ExcludeTrailingPathDelimiter(root) + Path;
        }
    }
    return ExpandFileName(result);
}

// The three results joined in order give back the trimmed input, which TrimPathWithEllipsis builds
// on. "C:/a/b.txt" splits into "C:/", "a/" and "b.txt".
void QRLFile::SplitPathToParts(const String& AFullPath, String& ADrive, String& APath, String& AFile) {
    ADrive.clear();
    APath.clear();
    AFile.clear();
    String rest = Trim(AFullPath);
    if (IsUNC(rest)) {
        // Only the server counts as the drive; the share becomes the first folder of the path.
        const size_t p = rest.find(PathDelim, 2);
        if (p != String::npos) {
            ADrive = rest.substr(0, p + 1);
            rest.erase(0, p + 1);
        }
    } else if (HasDrive(rest)) {
        const size_t p = rest.find(PathDelim);
        if (p != String::npos) {
            ADrive = rest.substr(0, p + 1);
            rest.erase(0, p + 1);
        }
    }
    const size_t last = rest.find_last_of(PathDelim);
    if (last == String::npos) {
        AFile = rest;
    } else {
        AFile = rest.substr(last + 1);
        APath = rest.substr(0, last + 1);
    }
}

String QRLFile::TrimPathWithEllipsis(const String& APath, Integer ACount) {
    String drive, path, file;
    SplitPathToParts(APath, drive, path, file);
    // In 64 bits: a width near the integer's bounds must not wrap round into keeping the whole folder.
    const Int64 keep = std::clamp<Int64>(Int64(ACount) - Length(drive) - Length(file) - 3, 0, Length(path));
    return drive + Copy(path, 1, Integer(keep)) + u"..." + file;
}

bool QRLFile::Exists(const String& AName) { return FileExists(AName); }

void QRLFile::FileClose(NativeUInt Handle) { ::close(static_cast<int>(Handle)); }

Int64 QRLFile::FileSize(const String& AName) {
    TSearchRec rec;
    if (AName.empty() || FindFirst(AName, faAnyFile, rec) != 0) return -1;
    // Taken out before FindClose gives the record up.
    const Int64 size = rec.Size;
    FindClose(rec);
    return size;
}

String QRLFile::ExtractFileNameFromWindowsPath(const String& FileName) {
    // Splits at both slashes and the colon, whatever the platform's own delimiter: "C:report.txt"
    // gives "report.txt".
    const size_t p = FileName.find_last_of(u"\\:/");
    return p == String::npos ? FileName : FileName.substr(p + 1);
}

String QRLFile::GetSpecialFolderLocation(Integer AFolderType) {
    String folder;
    // Only the low byte selects the folder, so flags in higher bits are ignored: 0x801A is handled
    // as 0x1A.
    switch (AFolderType & 0xFF) {
    case 0x00: folder = GetXdgFolder(u"XDG_DESKTOP_DIR", u"Desktop"); break;    // desktop
    case 0x05: folder = GetXdgFolder(u"XDG_DOCUMENTS_DIR", u"Documents"); break; // personal
    case 0x1A: folder = GetXdgFolder(u"XDG_CONFIG_HOME", u".config"); break;    // roaming app data
    case 0x1C: folder = GetXdgFolder(u"XDG_DATA_HOME", u".local/share"); break; // local app data
    case 0x20: folder = GetXdgFolder(u"XDG_CACHE_HOME", u".cache"); break;      // internet cache
    case 0x23: folder = u"/var/lib"; break;                                     // common app data
    case 0x28: folder = GetEnvironmentVariable(u"HOME"); break;                 // profile
    default:
        throw EQRLFile(u"Chyba pri volaní winapi funkcie SHGetSpecialFolderLocation");
    }
    // A folder that resolves to nothing, such as a missing HOME, raises the same error as an
    // unknown type.
    if (folder.empty()) throw EQRLFile(u"Chyba pri volaní winapi funkcie SHGetSpecialFolderLocation");
    return ExcludeTrailingPathDelimiter(folder);
}

// The result ends with a delimiter, unlike that of GetSpecialFolderLocation, so a file name can be
// appended directly.
String QRLFile::GetZelvorLocalAppDataDir() {
    const String dir = IncludeTrailingPathDelimiter(GetSpecialFolderLocation(0x1C)) + u"Zelvor Software" + PathDelim;
    // the local application-data folder itself may be missing on a fresh account
    if (!DirectoryExists(dir)) ForceDirectories(dir);
    return dir;
}

bool QRLFile::MatchesMasks(const String& ASubject, const String& AMasks) {
    size_t i = 0;
    while (i <= AMasks.size()) {
        size_t j = AMasks.find(u';', i);
        if (j == String::npos) j = AMasks.size();
        // Blanks around a mask do not count, and the empty piece behind a closing ';' is skipped;
        // an empty list therefore matches nothing.
        const String mask = Trim(AMasks.substr(i, j - i));
        if (!mask.empty() && MatchesMask(ASubject, mask)) return true;
        i = j + 1;
    }
    return false;
}

String QRLFile::PathRelativePathTo(const String& AbsPath, const String& BasePath) {
    if (AbsPath.empty() || BasePath.empty() || AbsPath[0] != PathDelim || BasePath[0] != PathDelim) return AbsPath;
    // network shares must agree on server and share
    if (IsUNC(AbsPath) != IsUNC(BasePath)) return AbsPath;
    const std::vector<String> base = SplitParts(ExpandFileName(BasePath));
    const std::vector<String> target = SplitParts(ExpandFileName(AbsPath));
    // The target's last part is kept out of the comparison, so the result always names it: "/a/b"
    // from the base "/a/b" gives "../b". The base counts as a folder throughout, and parts are
    // compared with regard to case.
    size_t common = 0;
    while (common < base.size() && common + 1 < target.size() && base[common] == target[common]) ++common;
    if (IsUNC(AbsPath) && common < 2) return AbsPath;
    String result;
    // One step up for each base part not shared: from "/a/b/c" to "/a/d/e.txt" one part is common,
    // giving "../../d/e.txt".
    for (size_t i = common; i < base.size(); ++i) result += String(u"..") + PathDelim;
    // Without a step up the result still starts as a relative path: "/a/x.txt" from "/a" gives
    // "./x.txt".
    if (result.empty()) result = String(u".") + PathDelim;
    for (size_t i = common; i < target.size(); ++i) {
        result += target[i];
        if (i + 1 < target.size()) result += PathDelim;
    }
    return result;
}
