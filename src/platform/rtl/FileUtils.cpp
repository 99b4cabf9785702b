/*
 * Wraps POSIX file calls and plain text work on paths behind functions that take String names,
 * convert them to UTF-8 and report failure through the return value, mostly with the last OS error
 * set. A search starts in FindFirst, which stores a TFindState in the search record; FindFirst and
 * FindNext both advance it through FindMatching, and the open directory is closed when the last
 * reference to that state goes. RenameFile falls back to copying and deleting when the target lies
 * on another file system. The path functions work on text alone, except that ExpandFileName asks
 * for the current directory when the name is relative.
 */
#include "platform/rtl/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <unicode/uchar.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysInfo.h"

namespace {

std::string OsPath(const String& s) { return ToUtf8(s); }

// Must run straight after the failing call, before another call can overwrite errno. It answers
// false so that callers can write "call == 0 || Fail()".
bool Fail() {
    SetLastOSError(static_cast<Cardinal>(errno));
    return false;
}

// For a link that resolves, st describes the target, so the link itself has to be told through
// isLink. faNormal stands alone: a writable "a.txt" gives faNormal, while a write-protected ".x"
// gives faHidden and faReadOnly.
Integer AttrOf(const String& name, const struct stat& st, bool isLink) {
    Integer a = 0;
    if (S_ISDIR(st.st_mode)) a |= faDirectory;
    else if (!S_ISREG(st.st_mode)) a |= faSysFile;
    // Read-only means that owner, group and others all lack the write bit; whether the current
    // user may write is not asked.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= faReadOnly;
    if (!name.empty() && name[0] == u'.') a |= faHidden;
    if (isLink) a |= faSymLink;
    if (a == 0) a = faNormal;
    return a;
}

// Folds one UTF-16 unit to one unit, so a mask never matches across lengths ("ss" does not match
// "ß"), and surrogate halves stay as they are.
Char Fold(Char c) { return static_cast<Char>(u_foldCase(c, U_FOLD_CASE_DEFAULT)); }

// One element of the mask at m (not a star) against the character c: the element's length when it
// matches, 0 when it does not.
size_t MatchOne(const Char* m, const Char* me, Char c) {
    const Char mc = *m;
    if (mc == u'?') return 1;
    if (mc == u'[') {
        const Char* q = m + 1;
        bool negate = false;
        if (q < me && *q == u'!') {
            negate = true;
            ++q;
        }
        bool found = false;
        const Char f = Fold(c);
        // An empty set ends this loop at once with nothing found: "[]" matches no character and
        // "[!]" matches any.
        while (q < me && *q != u']') {
            Char lo = Fold(*q);
            Char hi = lo;
            // A range needs an end before the closing bracket, so "[a-]" means "a" or "-". Both
            // ends are folded, which lets "[A-C]" match "b".
            if (q + 2 < me && q[1] == u'-' && q[2] != u']') {
                hi = Fold(q[2]);
                q += 2;
            }
            if (f >= lo && f <= hi) found = true;
            ++q;
        }
        if (q == me) return Fold(c) == u'[' ? 1 : 0; // no closing bracket: the bracket is a plain character
        // The length covers both brackets and the "!": for "[a-c]x" and the character "b" it is 5,
        // leaving the mask at "x".
        return found == negate ? 0 : size_t(q + 1 - m);
    }
    return Fold(mc) == Fold(c) ? 1 : 0;
}

// The mask against the whole name. A star takes as little as it can and gives up one more character each
// time the rest does not match: at most (name length x mask length) steps, never a recursion, whatever
// the mask holds.
bool MatchAt(const Char* s, const Char* se, const Char* m, const Char* me) {
    // Remembering the last star is enough, because an earlier star's shortest match leaves the
    // most name for the rest. With "*ab" against "aab", the first "a" matches, the second fails
    // against "b", the star takes one character, and "ab" then matches to the end.
    const Char* starMask = nullptr; // just after the last star seen
    const Char* starName = nullptr; // where the name stood when it was seen
    while (s < se) {
        if (m < me && *m == u'*') {
            while (m < me && *m == u'*') ++m;
            if (m == me) return true;
            starMask = m;
            starName = s;
            continue;
        }
        // A mask used up while characters remain is a mismatch too and goes on to the retry below.
        if (m < me)
            if (const size_t n = MatchOne(m, me, *s)) {
                m += n;
                ++s;
                continue;
            }
        if (!starMask) return false;
        m = starMask;
        s = ++starName;
    }
    while (m < me && *m == u'*') ++m;
    // The name is used up, so what is left of the mask may only be stars, which match nothing at
    // all.
    return m == me;
}

// Owned by the search record through a shared pointer; the destructor closes the directory, so an
// abandoned search does not leak its handle.
struct TFindState {
    DIR* Dir = nullptr;
    String Folder;
    String Mask;
    Integer Attr = 0;
    ~TFindState() {
        if (Dir) ::closedir(Dir);
    }
};

// Reads on from where the directory stands and fills F with the first entry that fits, answering
// 0. When none is left, it answers ERROR_FILE_NOT_FOUND and leaves the fields of F as they were.
Integer FindMatching(TSearchRec& F) {
    auto* st = static_cast<TFindState*>(F.FindHandle.get());
    if (!st || !st->Dir) return static_cast<Integer>(ERROR_FILE_NOT_FOUND);
    // Hidden, system and folder entries are returned only when asked for; the other attributes
    // never exclude an entry. An entry must have all its kinds requested: "." and ".." count as
    // hidden folders, so faDirectory alone skips them.
    const Integer exclude = ~st->Attr & (faHidden | faSysFile | faDirectory);
    errno = 0;
    while (dirent* e = ::readdir(st->Dir)) {
        const String name = FromUtf8(e->d_name);
        if (!MatchesMask(name, st->Mask)) continue;
        const std::string full = OsPath(st->Folder + name);
        struct stat sb {};
        bool isLink = false;
        // An entry deleted since it was read from the directory is passed over, not reported as an
        // error.
        if (::lstat(full.c_str(), &sb) != 0) continue;
        if (S_ISLNK(sb.st_mode)) {
            isLink = true;
            struct stat target {};
            // A link is described by its target. A dangling link keeps its own data, which is no
            // regular file, and so gets faSysFile beside faSymLink.
            if (::stat(full.c_str(), &target) == 0) sb = target;
        }
        const Integer attr = AttrOf(name, sb, isLink);
        if ((attr & exclude) != 0) continue;
        F.Name = name;
        F.Attr = attr;
        F.Size = S_ISDIR(sb.st_mode) ? 0 : static_cast<Int64>(sb.st_size);
        F.TimeStamp = UnixToDateTime(sb.st_mtime, false);
        return 0;
    }
    SetLastOSError(ERROR_FILE_NOT_FOUND);
    return static_cast<Integer>(ERROR_FILE_NOT_FOUND);
}

} // namespace

// Follows links, so a dangling link does not exist here; devices and pipes count as files.
bool FileExists(const String& AName) {
    struct stat sb {};
    if (AName.empty() || ::stat(OsPath(AName).c_str(), &sb) != 0) return Fail();
    return !S_ISDIR(sb.st_mode);
}

bool DirectoryExists(const String& AName) {
    struct stat sb {};
    if (AName.empty() || ::stat(OsPath(AName).c_str(), &sb) != 0) return Fail();
    return S_ISDIR(sb.st_mode);
}

bool CreateDir(const String& ADir) {
    if (ADir.empty()) {
        SetLastOSError(ENOENT);
        return false;
    }
    // The process's umask takes bits away from 0777. The parent must exist already;
    // ForceDirectories creates missing ones.
    return ::mkdir(OsPath(ADir).c_str(), 0777) == 0 || Fail();
}

bool ForceDirectories(const String& ADir) {
    if (ADir.empty()) {
        SetLastOSError(ENOENT);
        return false;
    }
    // The absolute form makes the recursion end at the root. The trailing delimiter has to go, or
    // ExtractFileDir would turn "/a/b/" into "/a/b" instead of the parent "/a".
    const String dir = ExcludeTrailingPathDelimiter(ExpandFileName(ADir));
    if (DirectoryExists(dir)) return true;
    const String parent = ExtractFileDir(dir);
    if (parent.empty() || parent == dir) return CreateDir(dir);
    // Parents come first: with only "/a" present, "/a/b/c" creates "/a/b" and then "/a/b/c".
    if (!ForceDirectories(parent)) return false;
    if (CreateDir(dir)) return true;
    // Another process may have created the folder since the check above, which counts as success;
    // a file of that name does not.
    return errno == EEXIST && DirectoryExists(dir);
}

bool RemoveDir(const String& ADir) { return ::rmdir(OsPath(ADir).c_str()) == 0 || Fail(); }

bool DeleteFile(const String& AName) {
    struct stat sb {};
    // lstat looks at the name itself, so a link to a folder is deleted as a link and its folder
    // stays.
    if (::lstat(OsPath(AName).c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) {
        SetLastOSError(EISDIR);
        return false;
    }
    return ::unlink(OsPath(AName).c_str()) == 0 || Fail();
}

// A file moved to another file system is copied and then removed; folders are not moved that way.
bool MoveAcrossDevices(const String& AOldName, const String& ANewName) {
    struct stat sb {};
    if (::lstat(OsPath(AOldName).c_str(), &sb) != 0) return Fail();
    // Links are refused as well as folders, since lstat does not follow them.
    if (!S_ISREG(sb.st_mode)) {
        SetLastOSError(EXDEV);
        return false;
    }
    // Failing on an existing target keeps RenameFile's rule that nothing is overwritten.
    if (!CopyFile(AOldName, ANewName, true)) return false;
    if (::unlink(OsPath(AOldName).c_str()) != 0) {
        // The copy is removed again so that the file does not end up in both places; errno is kept
        // first because that second unlink may change it.
        const int err = errno;
        ::unlink(OsPath(ANewName).c_str());
        SetLastOSError(static_cast<Cardinal>(err));
        return false;
    }
    return true;
}

bool RenameFile(const String& AOldName, const String& ANewName) {
    const std::string from = OsPath(AOldName);
    const std::string to = OsPath(ANewName);
    // RENAME_NOREPLACE makes the system refuse an existing target in the same step as the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EXDEV) return MoveAcrossDevices(AOldName, ANewName);
    if (errno != EINVAL && errno != ENOSYS) return Fail();
    // the file system cannot refuse an existing target by itself
    struct stat sb {};
    // lstat makes a dangling link count as an existing target too.
    if (::lstat(to.c_str(), &sb) == 0) {
        SetLastOSError(EEXIST);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return Fail();
    return MoveAcrossDevices(AOldName, ANewName);
}

bool CopyFile(const String& ASource, const String& ATarget, bool AFailIfExists) {
    const int in = ::open(OsPath(ASource).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail();
    struct stat sb {};
    if (::fstat(in, &sb) != 0 || S_ISDIR(sb.st_mode)) {
        // If fstat failed, sb is still zeroed and is no folder, so errno is the code taken.
        const int err = S_ISDIR(sb.st_mode) ? EISDIR : errno;
        ::close(in);
        SetLastOSError(static_cast<Cardinal>(err));
        return false;
    }
    // truncated only after the check below: the target may be the source itself under another name
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (AFailIfExists ? O_EXCL : 0);
    // The source's permission bits, less the umask, apply only when the target is created; an
    // existing target keeps its own.
    const int out = ::open(OsPath(ATarget).c_str(), flags, sb.st_mode & 0777);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        SetLastOSError(static_cast<Cardinal>(err));
        return false;
    }
    struct stat tb {};
    // Device and inode together identify a file whatever its name, for example through a hard
    // link. Truncating in that case would empty the source before it is read.
    const bool sameFile = ::fstat(out, &tb) == 0 && tb.st_dev == sb.st_dev && tb.st_ino == sb.st_ino;
    if (sameFile || ::ftruncate(out, 0) != 0) {
        const int err = sameFile ? EBUSY : errno;
        ::close(in);
        ::close(out);
        SetLastOSError(static_cast<Cardinal>(err));
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // A write may take less than it was given: if 40000 of 65536 bytes go out, the next round
        // starts at 40000 with 25536 left. An interrupted call is simply repeated.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else done += w;
        }
        if (!ok) break;
    }
    const int err = errno;
    ::close(in);
    if (::close(out) != 0 && ok) ok = false;
    if (!ok) SetLastOSError(static_cast<Cardinal>(err ? err : EIO));
    return ok;
}

// Answers -1 on failure. A link gives its target's attributes plus faSymLink, as in a file search.
Integer FileGetAttr(const String& AName) {
    struct stat sb {};
    const std::string p = OsPath(AName);
    if (::lstat(p.c_str(), &sb) != 0) {
        Fail();
        return -1;
    }
    const bool isLink = S_ISLNK(sb.st_mode);
    if (isLink) {
        struct stat target {};
        if (::stat(p.c_str(), &target) == 0) sb = target;
    }
    // Without removing the trailing delimiter, the name of "/home/.cfg/" would be empty and the
    // folder would not show as hidden.
    return AttrOf(ExtractFileName(ExcludeTrailingPathDelimiter(AName)), sb, isLink);
}

bool FileSetReadOnly(const String& AName, bool AReadOnly) {
    struct stat sb {};
    const std::string p = OsPath(AName);
    if (::stat(p.c_str(), &sb) != 0) return Fail();
    // Keeps the set-user, set-group and sticky bits, which chmod would otherwise clear.
    mode_t mode = sb.st_mode & 07777;
    // All three write bits go, to agree with the test in AttrOf, but only the owner's comes back:
    // 0664 becomes 0444 and then 0644.
    if (AReadOnly) mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else mode |= S_IWUSR;
    return ::chmod(p.c_str(), mode) == 0 || Fail();
}

Int64 GetFileSize(const String& AName) {
    struct stat sb {};
    if (::stat(OsPath(AName).c_str(), &sb) != 0) {
        Fail();
        return -1;
    }
    return static_cast<Int64>(sb.st_size);
}

// ADateTime stays untouched on failure; folders have an age too.
bool FileAge(const String& AName, TDateTime& ADateTime) {
    struct stat sb {};
    if (::stat(OsPath(AName).c_str(), &sb) != 0) return Fail();
    ADateTime = UnixToDateTime(sb.st_mtime, false);
    return true;
}

String GetCurrentDir() {
    std::vector<char> buf(4096);
    // ERANGE means that the path did not fit, so the buffer doubles and the call is repeated; any
    // other error gives an empty string.
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) {
            Fail();
            return String();
        }
        buf.resize(buf.size() * 2);
    }
    return FromUtf8(buf.data());
}

bool SetCurrentDir(const String& ADir) { return ::chdir(OsPath(ADir).c_str()) == 0 || Fail(); }

String GetTempPath() {
    String dir;
    // The first variable that is set and not empty wins.
    for (const char16_t* name : {u"TMPDIR", u"TMP", u"TEMP"})
        if (FindEnvironmentVariable(name, dir) && !dir.empty()) break;
    if (dir.empty()) dir = u"/tmp";
    return IncludeTrailingPathDelimiter(dir);
}

// Keeps the delimiter, so this result followed by ExtractFileName gives the name back: "/a/b.txt"
// splits into "/a/" and "b.txt".
String ExtractFilePath(const String& AName) {
    const size_t p = AName.find_last_of(PathDelim);
    return p == String::npos ? String() : AName.substr(0, p + 1);
}

String ExtractFileDir(const String& AName) {
    const size_t p = AName.find_last_of(PathDelim);
    if (p == String::npos) return String();
    if (p == 0) return AName.substr(0, 1); // the root keeps its delimiter
    return AName.substr(0, p);
}

String ExtractFileName(const String& AName) {
    const size_t p = AName.find_last_of(PathDelim);
    return p == String::npos ? AName : AName.substr(p + 1);
}

String ExtractFileExt(const String& AName) {
    // Searching for the slash as well keeps a dot in a folder name from counting: "/a.d/file" has
    // no extension. A name such as ".profile" is all extension.
    const size_t p = AName.find_last_of(u"./");
    if (p == String::npos || AName[p] != u'.') return String();
    return AName.substr(p);
}

// AExt brings its own dot, and an empty one removes the extension. Only the last extension is
// replaced: "a.tar.gz" with ".zip" gives "a.tar.zip".
String ChangeFileExt(const String& AName, const String& AExt) {
    const size_t p = AName.find_last_of(u"./");
    if (p == String::npos || AName[p] != u'.') return AName + AExt;
    return AName.substr(0, p) + AExt;
}

String IncludeTrailingPathDelimiter(const String& APath) {
    if (!APath.empty() && APath.back() == PathDelim) return APath;
    return APath + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& APath) {
    String r = APath;
    // Takes off one delimiter at most and leaves the root "/" whole.
    if (r.size() > 1 && r.back() == PathDelim) r.pop_back();
    return r;
}

// AIndex counts from 1; an index outside the string answers false.
bool IsPathDelimiter(const String& S, Integer AIndex) {
    return AIndex >= 1 && AIndex <= Length(S) && S[static_cast<size_t>(AIndex - 1)] == PathDelim;
}

// Resolves "." and ".." in the text without looking at links, and keeps a trailing delimiter:
// "/a/./b/../c/" becomes "/a/c/". The path need not exist.
String ExpandFileName(const String& AName) {
    if (AName.empty()) return String();
    String full = AName[0] == PathDelim ? AName : IncludeTrailingPathDelimiter(GetCurrentDir()) + AName;
    // a leading double delimiter is kept: it names a network share
    const bool share = full.size() > 2 && full[0] == PathDelim && full[1] == PathDelim && full[2] != PathDelim;
    const bool trailing = full.back() == PathDelim;
    std::vector<String> parts;
    size_t i = 0;
    while (i <= full.size()) {
        size_t j = full.find(PathDelim, i);
        if (j == String::npos) j = full.size();
        const String part = full.substr(i, j - i);
        if (part.empty() || part == u".") {
        } else if (part == u"..") {
            // At the root ".." has no effect, and a share keeps its first two parts:
            // "//srv/data/../x" gives "//srv/data/x".
            if (!parts.empty() && !(share && parts.size() <= 2)) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    // This is the first of a share's two delimiters; the second comes with its first part below.
    String r = share ? String(u"/") : String();
    for (const String& p : parts) r += PathDelim + p;
    if (r.empty()) r = u"/";
    else if (trailing && r.back() != PathDelim) r += PathDelim;
    return r;
}

bool MatchesMask(const String& AName, const String& AMask) {
    // "*.*" matches names without a dot too, as the platform's file search does
    if (AMask == u"*.*") return true;
    return MatchAt(AName.data(), AName.data() + AName.size(), AMask.data(), AMask.data() + AMask.size());
}

Integer FindFirst(const String& APath, Integer AAttr, TSearchRec& F) {
    // A record used before lets go of its earlier search first.
    FindClose(F);
    auto st = std::make_shared<TFindState>();
    st->Folder = ExtractFilePath(APath);
    st->Mask = ExtractFileName(APath);
    st->Attr = AAttr;
    // Only the opened folder becomes "."; the stored one stays empty, so FindMatching looks up the
    // bare names.
    const String folder = st->Folder.empty() ? String(u".") : st->Folder;
    st->Dir = ::opendir(OsPath(folder).c_str());
    if (!st->Dir) {
        const Cardinal err = static_cast<Cardinal>(errno);
        SetLastOSError(err);
        return static_cast<Integer>(err == ENOENT ? ERROR_PATH_NOT_FOUND : err);
    }
    // The shared pointer remembers the real type behind void, so TFindState's destructor still
    // runs.
    F.FindHandle = std::static_pointer_cast<void>(st);
    const Integer r = FindMatching(F);
    // Without a match the search is closed here, so the caller has nothing to release.
    if (r != 0) FindClose(F);
    return r;
}

Integer FindNext(TSearchRec& F) { return FindMatching(F); }

// May be called repeatedly; FindNext afterwards answers ERROR_FILE_NOT_FOUND.
void FindClose(TSearchRec& F) { F.FindHandle.reset(); }
