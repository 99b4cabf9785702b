/*
 * Exercises the file and folder helpers, partly on plain path strings and partly on real files.
 * Tests that touch the disk create a TempDir first, fill it with WriteFile and let its destructor
 * remove everything, even after a failed assertion. Much of the checking concerns what must
 * survive: a file copied or moved onto itself, files behind links, and a destination that may not
 * be replaced. The last test forks, so that two processes replace the same file one after the
 * other.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/rtl/FileUtils.h"
#include "system/QALJclUtils.h"
#include "system/iQRLFileUtils.h"
#include "system/uFileUtils.h"
#include "TestTempFolder.h"

namespace {

// Owns one fresh folder for the life of the object; a test that needs a place outside its tree
// creates a second one.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name into the template itself, so it needs a writable string
        // and not a literal.
        std::string tmpl = TestTempTemplate("kbfiles");
        fPath = FromUtf8(mkdtemp(tmpl.data()));
    }
    // Write permission is given back first, since a read-only folder would keep rm from emptying
    // it. The quotes keep a path with spaces in one piece.
    ~TempDir() { std::system(("chmod -R u+w '" + ToUtf8(fPath) + "' 2>/dev/null; rm -rf '" + ToUtf8(fPath) + "'").c_str()); }
    String operator/(const String& name) const { return fPath + u"/" + name; }
    const String& Path() const { return fPath; }

private:
    String fPath;
};

// Existing content is replaced, and the temporary stream closes the file before the call returns,
// so its size can be checked at once.
void WriteFile(const String& path, const std::string& text) { std::ofstream(ToUtf8(path)) << text; }

} // namespace

TEST(QRLFile, GetFullPath) {
    // A path starting with one slash replaces the folders of the base but keeps its server and
    // share: /x.txt against //srv/share/dir gives //srv/share/x.txt. A path with two slashes
    // ignores the base, and dot parts are resolved in the result.
    struct Case {
        const char16_t* path;
        const char16_t* base;
        const char16_t* expected;
    } cases[] = {
        {u"x.txt", u"/base", u"/base/x.txt"},
        {u"x.txt", u"/base/", u"/base/x.txt"},
        {u"/x.txt", u"/base", u"/x.txt"},
        {u"/x.txt", u"//srv/share/dir", u"//srv/share/x.txt"},
        {u"/x.txt", u"//srv", u"//srv/x.txt"},
        {u"//other/s/y.txt", u"/base", u"//other/s/y.txt"},
        {u"../x.txt", u"/base/sub", u"/base/x.txt"},
        {u"./a/../b.txt", u"/base", u"/base/b.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(QRLFile::GetFullPath(c.path, c.base), c.expected) << ToUtf8(c.path);
    // An empty base stands for the current folder.
    EXPECT_EQ(QRLFile::GetFullPath(u"x.txt", u""), IncludeTrailingPathDelimiter(GetCurrentDir()) + u"x.txt");
}

TEST(QRLFile, SplitAndTrimPaths) {
    // The drive part is filled for a letter, colon and slash or for a server name. C:file has no
    // slash, so it comes back whole as the file name, and spaces around the full path are dropped.
    struct Case {
        const char16_t* full;
        const char16_t* drive;
        const char16_t* path;
        const char16_t* file;
    } cases[] = {
        {u"C:/dir/sub/file.txt", u"C:/", u"dir/sub/", u"file.txt"},
        {u"//srv/share/dir/f.txt", u"//srv/", u"share/dir/", u"f.txt"},
        {u"file.txt", u"", u"", u"file.txt"},
        {u"  /a/b.txt ", u"", u"/a/", u"b.txt"},
        {u"C:file", u"", u"", u"C:file"},
    };
    for (const Case& c : cases) {
        // The question marks show up in the comparison if a part is left unset instead of being
        // emptied.
        String d = u"?", p = u"?", f = u"?";
        QRLFile::SplitPathToParts(c.full, d, p, f);
        EXPECT_EQ(d, c.drive) << ToUtf8(c.full);
        EXPECT_EQ(p, c.path) << ToUtf8(c.full);
        EXPECT_EQ(f, c.file) << ToUtf8(c.full);
    }
    // The ellipsis is put in even when the whole path would fit.
    EXPECT_EQ(QRLFile::TrimPathWithEllipsis(u"C:/a/b.txt", 100), u"C:/a/...b.txt");
    // The width covers the whole result: 10 less 3 for the ellipsis and 5 for f.txt leaves 2
    // characters of the folder, /l. The file name is not cut, so with width 0 the result is longer
    // than asked.
    EXPECT_EQ(QRLFile::TrimPathWithEllipsis(u"/long/folder/f.txt", 10), u"/l...f.txt");
    EXPECT_EQ(QRLFile::TrimPathWithEllipsis(u"/long/folder/f.txt", 0), u"...f.txt");
    // Widths at the integer's bounds keep nothing or everything of the folder, never wrap round.
    EXPECT_EQ(QRLFile::TrimPathWithEllipsis(u"/long/folder/f.txt", INT_MIN), u"...f.txt");
    // The drive stays even when no width is left. Subtracting the lengths of the parts from a
    // value this close to INT_MIN would overflow a plain int.
    EXPECT_EQ(QRLFile::TrimPathWithEllipsis(u"C:/long/folder/f.txt", INT_MIN + 2), u"C:/...f.txt");
    EXPECT_EQ(QRLFile::TrimPathWithEllipsis(u"/long/folder/f.txt", INT_MAX), u"/long/folder/...f.txt");
}

TEST(QRLFile, NamesMasksAndRelativePaths) {
    EXPECT_EQ(QRLFile::ExtractFileNameFromWindowsPath(u"C:\\dir\\app.exe"), u"app.exe");
    // The colon of a drive also ends the folder part when no backslash follows.
    EXPECT_EQ(QRLFile::ExtractFileNameFromWindowsPath(u"C:app.exe"), u"app.exe");
    EXPECT_EQ(QRLFile::ExtractFileNameFromWindowsPath(u"/usr/bin/hbdhost"), u"hbdhost");
    EXPECT_EQ(QRLFile::ExtractFileNameFromWindowsPath(u"plain"), u"plain");

    // Masks are split at semicolons, spaces around them are ignored and so is letter case. Empty
    // masks match nothing, as the checks below show.
    EXPECT_TRUE(QRLFile::MatchesMasks(u"report.PDF", u"*.txt; *.pdf"));
    EXPECT_FALSE(QRLFile::MatchesMasks(u"report.doc", u"*.txt; *.pdf"));
    EXPECT_FALSE(QRLFile::MatchesMasks(u"report.doc", u""));
    EXPECT_FALSE(QRLFile::MatchesMasks(u"report.doc", u" ; ;"));

    // From /root/app one step up reaches the shared /root, then data/x.txt follows. A file at or
    // below the base folder gets a leading ./ instead.
    EXPECT_EQ(QRLFile::PathRelativePathTo(u"/root/data/x.txt", u"/root/app"), u"../data/x.txt");
    EXPECT_EQ(QRLFile::PathRelativePathTo(u"/root/app/x.txt", u"/root/app/"), u"./x.txt");
    EXPECT_EQ(QRLFile::PathRelativePathTo(u"/root/app/sub/x.txt", u"/root/app"), u"./sub/x.txt");
    EXPECT_EQ(QRLFile::PathRelativePathTo(u"/x.txt", u"/a/b"), u"../../x.txt");
    EXPECT_EQ(QRLFile::PathRelativePathTo(u"rel/x.txt", u"/a"), u"rel/x.txt");           // no common root
    EXPECT_EQ(QRLFile::PathRelativePathTo(u"//s1/sh/x.txt", u"//s2/sh"), u"//s1/sh/x.txt"); // other server
}

TEST(QRLFile, ExistsSizeAndFolders) {
    TempDir dir;
    WriteFile(dir / u"a.bin", "12345");
    EXPECT_TRUE(QRLFile::Exists(dir / u"a.bin"));
    // A folder does not count as an existing file.
    EXPECT_FALSE(QRLFile::Exists(dir.Path()));
    EXPECT_FALSE(QRLFile::Exists(dir / u"none"));
    EXPECT_EQ(QRLFile::FileSize(dir / u"a.bin"), 5);
    // A mask is accepted too and gives the size of the file it finds.
    EXPECT_EQ(QRLFile::FileSize(dir / u"*.bin"), 5);
    // -1 tells a missing file from an empty one, whose size is 0.
    EXPECT_EQ(QRLFile::FileSize(dir / u"none"), -1);

    // The variable belongs to the whole process, so it is put back for later tests. Its text is
    // copied because setenv may invalidate the pointer, and a null pointer is remembered as not
    // set, which differs from empty.
    const char* oldData = ::getenv("XDG_DATA_HOME");
    const std::string saved = oldData ? oldData : "";
    ::setenv("XDG_DATA_HOME", ToUtf8(dir / u"share/deeper").c_str(), 1);
    const String zelvor = QRLFile::GetZelvorLocalAppDataDir();
    EXPECT_EQ(zelvor, dir / u"share/deeper/Zelvor Software/");
    // Neither share nor deeper existed before, so the call has to create the missing parents as
    // well.
    EXPECT_TRUE(DirectoryExists(zelvor));
    if (oldData) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");

    try {
        QRLFile::GetSpecialFolderLocation(0x7F);
        FAIL();
    } catch (const EQRLFile& e) {
        EXPECT_EQ(e.Message(), u"Chyba pri volaní winapi funkcie SHGetSpecialFolderLocation");
    }
}

TEST(CFxFile, CopyRenameMoveDelete) {
    TempDir dir;
    const String a = dir / u"a.txt", b = dir / u"b.txt", c = dir / u"c.txt";
    WriteFile(a, "A");
    WriteFile(b, "BB");
    // With false an existing destination is an error, and its 2 bytes stay as they were.
    EXPECT_THROW(CFxFile::Copy(a, b, false), EOSError);
    EXPECT_EQ(GetFileSize(b), 2);
    CFxFile::Copy(a, b, true);
    EXPECT_EQ(GetFileSize(b), 1);
    EXPECT_THROW(CFxFile::Copy(dir / u"none", c, true), EOSError);
    // the source itself under any name is never a target: copying would empty it
    ASSERT_EQ(::symlink(ToUtf8(b).c_str(), ToUtf8(dir / u"b.lnk").c_str()), 0);
    // A symbolic link, a hard link and another spelling all reach the same file, so comparing path
    // texts would not be enough to notice it.
    ASSERT_EQ(::link(ToUtf8(b).c_str(), ToUtf8(dir / u"b.hard").c_str()), 0);
    for (const String& same : {b, dir / u"b.lnk", dir / u"b.hard", dir / u"./b.txt"}) {
        EXPECT_THROW(CFxFile::Copy(b, same, true), EOSError) << ToUtf8(same);
        EXPECT_EQ(GetFileSize(b), 1) << ToUtf8(same);
    }
    ::unlink(ToUtf8(dir / u"b.lnk").c_str());
    ::unlink(ToUtf8(dir / u"b.hard").c_str());

    EXPECT_THROW(CFxFile::Rename(a, b), EOSError); // never replaces
    CFxFile::Rename(a, c);
    EXPECT_FALSE(FileExists(a));

    WriteFile(a, "AAA");
    // b is made read-only to show that Move, unlike Rename above, replaces an existing destination
    // even then.
    FileSetReadOnly(b, true);
    CFxFile::Move(a, b); // a read-only destination is replaced
    EXPECT_EQ(GetFileSize(b), 3);
    EXPECT_FALSE(FileExists(a));
    // onto itself: the file stays, never deleted as the destination
    for (const String& same : {b, dir / u"./b.txt", dir / u"sub/../b.txt"}) {
        // sub/../b.txt can be resolved by the system only while sub exists. Later rounds call
        // Create on a folder that is already there, which must not throw.
        CFxDirectory::Create(dir / u"sub");
        EXPECT_NO_THROW(CFxFile::Move(b, same)) << ToUtf8(same);
        EXPECT_EQ(GetFileSize(b), 3) << ToUtf8(same);
    }
    // Equal names do not excuse a missing source: it is still an error.
    EXPECT_THROW(CFxFile::Move(dir / u"none", dir / u"none"), EOSError);

    try {
        CFxFile::Delete(dir / u"none");
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_NE(e.ErrorCode, 0u);
    }
    // The second argument makes a missing file acceptable.
    EXPECT_NO_THROW(CFxFile::Delete(dir / u"none", true));

    // Only the last extension goes, and the dot in the folder name is not taken for one.
    EXPECT_EQ(CFxFile::ExtractFileNameWithoutExt(u"/d.x/name.tar.gz"), u"name.tar");
    EXPECT_EQ(CFxFile::ExtractFileNameWithoutExt(u"/d.x/name"), u"name");
    EXPECT_EQ(CFxFile::ReplaceNotAllowedChars(u"a:b*c", u"_"), u"a_b_c");
    // Each forbidden character is replaced by the whole replacement text, which may be empty or
    // longer than one character.
    EXPECT_EQ(CFxFile::ReplaceNotAllowedChars(u"\\/:*?\"<>|", u""), u"");
    EXPECT_EQ(CFxFile::ReplaceNotAllowedChars(u"a?b", u"--"), u"a--b");
}

TEST(CFxDirectory, CreateEmptyDelete) {
    TempDir dir;
    const String root = dir / u"tree";
    CFxDirectory::Create(root + u"/x/y");
    WriteFile(root + u"/f1", "1");
    WriteFile(root + u"/x/f2", "2");
    WriteFile(root + u"/x/y/.f3", "3");
    // The tree holds nested folders, a dot file and a read-only file, all of which Empty has to
    // remove.
    FileSetReadOnly(root + u"/x/f2", true);

    // a link to a folder outside the tree: removed, never followed
    TempDir outside;
    WriteFile(outside / u"keep.txt", "keep");
    ASSERT_EQ(::symlink(ToUtf8(outside.Path()).c_str(), ToUtf8(root + u"/link").c_str()), 0);

    CFxDirectory::Empty(root);
    EXPECT_TRUE(DirectoryExists(root));
    TSearchRec rec;
    Integer count = 0;
    // The search handle is closed only when FindFirst succeeded. The entries for the folder itself
    // and its parent are not counted, so an emptied folder gives 0.
    if (FindFirst(root + u"/*", faAnyFile, rec) == 0) {
        do
            if (rec.Name != u"." && rec.Name != u"..") ++count;
        while (FindNext(rec) == 0);
        FindClose(rec);
    }
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(FileExists(outside / u"keep.txt"));
    // the same when the link itself is the folder named
    ASSERT_EQ(::symlink(ToUtf8(outside.Path()).c_str(), ToUtf8(dir / u"named").c_str()), 0);
    // The trailing slash would make the system follow the link into the outside folder; Delete has
    // to remove the link itself.
    EXPECT_NO_THROW(CFxDirectory::Delete(dir / u"named/"));
    EXPECT_TRUE(FileExists(outside / u"keep.txt"));
    EXPECT_EQ(FileGetAttr(dir / u"named"), -1); // the link went

    CFxDirectory::Create(root + u"/again");
    CFxDirectory::Delete(root);
    EXPECT_FALSE(DirectoryExists(root));
    // The folder is already gone, so this throws, while the second argument below accepts that.
    EXPECT_THROW(CFxDirectory::Delete(root), EOSError);
    EXPECT_NO_THROW(CFxDirectory::Delete(root, true));
    EXPECT_NO_THROW(CFxDirectory::Empty(root)); // cannot be searched: left alone
    WriteFile(dir / u"plain", "x");
    // plain is a file, so no folder can be created beneath it.
    EXPECT_THROW(CFxDirectory::Create(dir / u"plain/sub"), EOSError);
}

TEST(QALJclUtils, AdvBuildFileList) {
    TempDir dir;
    WriteFile(dir / u"a.txt", "1");
    WriteFile(dir / u"b.dat", "1");
    CFxDirectory::Create(dir / u"sub");
    WriteFile(dir / u"sub/c.txt", "1");
    std::vector<String> files;
    EXPECT_TRUE(QALJclUtils::AdvBuildFileList(dir / u"*.txt", 0, files, amSupersetOf, 0));
    // Without flFullNames, files of the starting folder are listed by name alone.
    EXPECT_EQ(files, std::vector<String>{u"a.txt"});
    files.clear();
    EXPECT_TRUE(QALJclUtils::AdvBuildFileList(dir / u"*.txt", 0, files, amSupersetOf, 1u << flRecursive));
    // The order in which a folder is read is not fixed, so the list is sorted before it is
    // compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<String>{dir / u"sub/c.txt", u"a.txt"})); // sub-folder entries carry their folder
    files.clear();
    EXPECT_TRUE(QALJclUtils::AdvBuildFileList(dir / u"*", faDirectory, files, amSupersetOf, 1u << flFullNames));
    // With faDirectory plain files are left out, and so are the entries for the folder itself and
    // its parent.
    EXPECT_EQ(files, std::vector<String>{dir / u"sub"});
    EXPECT_FALSE(QALJclUtils::AdvBuildFileList(dir / u"*", 0, files, amCustom, 0));
}

// A child forked from a process that has written a file before must pick other side names than its parent:
// the child's replaced file, kept aside, stays in the way of the parent's own.
TEST(TQxWholeFile, ForkedChildPicksOtherSideNames) {
    TempDir dir;
    const String target = dir / u"data.bin";
    // This write has to come before the fork, so that the child inherits whatever the process set
    // up for its first file.
    WriteWholeFile(target, "a", 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path, which skips destructors: otherwise its copy of
    // dir would delete the folder the parent still uses, and f could clean up the file meant to
    // stay.
    if (child == 0) {
        try {
            TQxWholeFile f(target);
            f.Write("b", 1);
            f.Finish();
            // leaves without keeping or rolling back: the replaced file stays aside
            ::_exit(f.Commit(true) ? 0 : 1);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    // Waiting here makes sure the child's leftover file is in place before the parent commits.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TQxWholeFile f(target);
    f.Write("c", 1);
    f.Finish();
    EXPECT_NO_THROW(EXPECT_TRUE(f.Commit(true)));
    // Keep accepts the new content, so the target must still read c afterwards.
    f.Keep();
    std::ifstream in(ToUtf8(target));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "c");
}
