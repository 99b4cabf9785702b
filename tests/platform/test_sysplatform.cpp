/*
 * Exercises the operating system side of the run-time library: locks and events, environment
 * variables and XDG folders, thread ids and system errors, path and mask texts, files, folder
 * searches and the global printer. The lock and event tests use a second std::thread and join it
 * before they read what it found. Tests that need files work inside a TempDir, which makes its
 * folder on construction and removes it on destruction. Environment tests change the variables of
 * the whole process, so they take their own ones out again and put HOME back.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Printers.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysInfo.h"
#include "TestTempFolder.h"

namespace {

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the XXXXXX at the end of its argument in place, so the template sits in
        // a writable string of its own and fPath is taken from the result.
        std::string tmpl = TestTempTemplate("kbsys");
        fPath = FromUtf8(mkdtemp(tmpl.data()));
    }
    // Deletes the folder with whatever the test left in it; the quotes keep a path with spaces as
    // one argument.
    ~TempDir() { std::system(("rm -rf '" + ToUtf8(fPath) + "'").c_str()); }
    String operator/(const String& name) const { return fPath + u"/" + name; }
    const String& Path() const { return fPath; }

private:
    String fPath;
};

void WriteFile(const String& path, const std::string& text) { std::ofstream(ToUtf8(path)) << text; }

} // namespace

TEST(SyncObjs, CriticalSectionIsReentrantAndExcludesOthers) {
    TCriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()); // same thread again
    // Starts as true so that the false below can only come from the refused TryEnter on the other
    // thread.
    bool other = true;
    std::thread([&] { other = cs.TryEnter(); }).join();
    EXPECT_FALSE(other);
    // Two entries were made, Enter and TryEnter, and the lock is free for another thread only
    // after as many Leave calls.
    cs.Leave();
    cs.Leave();
    std::thread([&] {
        other = cs.TryEnter();
        if (other) cs.Leave();
    }).join();
    EXPECT_TRUE(other);
}

TEST(SyncObjs, EventsSignalAndTimeOut) {
    TSimpleEvent manual;
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);
    std::thread t([&] { manual.SetEvent(); });
    EXPECT_EQ(manual.WaitFor(INFINITE), wrSignaled);
    t.join();
    EXPECT_EQ(manual.WaitFor(0), wrSignaled); // stays signalled
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(1), wrTimeout);

    // With these arguments the event starts signalled and a successful wait resets it, unlike the
    // manual event above.
    TEvent autoReset(false, true);
    EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
    EXPECT_EQ(autoReset.WaitFor(0), wrTimeout); // one waiter consumed it
}

TEST(SysInfo, EnvironmentAndExpansion) {
    ASSERT_TRUE(SetEnvironmentVariable(u"KB_SYS_A", u"alpha"));
    ::unsetenv("KB_SYS_MISSING");
    EXPECT_EQ(GetEnvironmentVariable(u"KB_SYS_A"), u"alpha");
    EXPECT_EQ(GetEnvironmentVariable(u"KB_SYS_MISSING"), u"");
    EXPECT_FALSE(SetEnvironmentVariable(u"A=B", u"x"));
    // An unknown name stays as written, and a percent sign that opens no known name is plain text:
    // in the last case the first sign is kept and the second one opens KB_SYS_A.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"%KB_SYS_A%/x", u"alpha/x"},
        {u"%KB_SYS_MISSING%/%KB_SYS_A%", u"%KB_SYS_MISSING%/alpha"},
        {u"100% sure", u"100% sure"},
        {u"%%KB_SYS_A%", u"%alpha"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandEnvironmentStrings(c.in), c.out) << ToUtf8(c.in);
    ::unsetenv("KB_SYS_A");
}

TEST(SysInfo, XdgFolders) {
    const char* home = std::getenv("HOME");
    // Copied at once because the setenv calls below may invalidate the pointer getenv returned;
    // home itself serves afterwards only as a sign that HOME was set.
    const std::string savedHome = home ? home : "";
    setenv("HOME", "/home/ja", 1);
    setenv("KB_XDG_SET", "/data/x", 1);
    setenv("KB_XDG_EMPTY", "", 1);
    ::unsetenv("KB_XDG_MISSING");
    EXPECT_EQ(GetXdgFolder(u"KB_XDG_SET", u".config"), u"/data/x");
    EXPECT_EQ(GetXdgFolder(u"KB_XDG_EMPTY", u".config"), u"/home/ja/.config");
    EXPECT_EQ(GetXdgFolder(u"KB_XDG_MISSING", u".local/share"), u"/home/ja/.local/share");
    setenv("HOME", "/", 1); // a service's home: one delimiter
    EXPECT_EQ(GetXdgFolder(u"KB_XDG_MISSING", u".config"), u"/.config");
    ::unsetenv("HOME");
    EXPECT_EQ(GetXdgFolder(u"KB_XDG_MISSING", u".config"), u"");
    if (home) setenv("HOME", savedHome.c_str(), 1);
    ::unsetenv("KB_XDG_SET");
    ::unsetenv("KB_XDG_EMPTY");
}

TEST(SysInfo, ThreadIdsAndErrors) {
    EXPECT_EQ(GetCurrentThreadId(), MainThreadID()); // gtest runs on the process's first thread
    Cardinal other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, MainThreadID());
    EXPECT_NE(GetTickCount64(), 0u);

    SetLastOSError(2);
    try {
        RaiseLastOSError();
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 2u);
        // rfind with position 0 tests a prefix; whatever follows the line break is left unchecked.
        EXPECT_EQ(e.Message().rfind(u"System Error.  Code: 2.\r\n", 0), 0u);
    }
    EXPECT_FALSE(GetModuleFileName(0).empty());
}

TEST(FileUtils, PathTexts) {
    EXPECT_EQ(ExtractFilePath(u"/a/b/c.txt"), u"/a/b/");
    EXPECT_EQ(ExtractFileDir(u"/a/b/c.txt"), u"/a/b");
    EXPECT_EQ(ExtractFileDir(u"/c.txt"), u"/");
    EXPECT_EQ(ExtractFileName(u"/a/b/c.txt"), u"c.txt");
    EXPECT_EQ(ExtractFileExt(u"/a.b/c"), u"");
    EXPECT_EQ(ExtractFileExt(u"/a/c.tar.gz"), u".gz");
    EXPECT_EQ(ChangeFileExt(u"/a.b/c", u".x"), u"/a.b/c.x");
    EXPECT_EQ(ChangeFileExt(u"c.txt", u""), u"c");
    EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a"), u"/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a/"), u"/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/"), u"/");
    EXPECT_EQ(ExpandFileName(u"/a/./b/../c//d/"), u"/a/c/d/");
    EXPECT_EQ(ExpandFileName(u"/../x"), u"/x");
    EXPECT_EQ(ExpandFileName(u"//srv/share/../../x"), u"//srv/share/x"); // the share root stays
    EXPECT_EQ(ExpandFileName(u"rel"), IncludeTrailingPathDelimiter(GetCurrentDir()) + u"rel");
}

TEST(FileUtils, MaskMatching) {
    // Matching ignores case for accented letters too, *.* also takes a name without a dot, and a
    // bracket set can hold an opening bracket as a literal.
    struct Case {
        const char16_t* name;
        const char16_t* mask;
        bool match;
    } cases[] = {
        {u"report.PDF", u"*.pdf", true},  {u"report.pdf", u"*.txt", false}, {u"a.txt", u"?.TXT", true},
        {u"ab.txt", u"?.txt", false},     {u"noext", u"*.*", true},         {u"b1", u"[a-c]1", true},
        {u"d1", u"[!a-c]1", true},        {u"a1", u"[!a-c]1", false},       {u"x", u"*", true},
        {u"", u"*", true},                {u"abc", u"a*c*", true},          {u"ábc", u"Á*", true},
        // a mask of many stars costs steps in proportion to its length, not every split of the name
        {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", u"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
        {u"x[1]", u"x[[]1]", true},       {u"ab", u"*b*", true},            {u"abab", u"*ab", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << ToUtf8(c.name) << " " << ToUtf8(c.mask);
}

TEST(FileUtils, FilesAndFolders) {
    TempDir dir;
    const String f = dir / u"a.txt";
    WriteFile(f, "hello");
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(FileExists(dir.Path())); // a folder is no file
    EXPECT_TRUE(DirectoryExists(dir.Path()));
    EXPECT_EQ(GetFileSize(f), 5);
    EXPECT_EQ(GetFileSize(dir / u"none"), -1);
    TDateTime age = 0;
    EXPECT_TRUE(FileAge(f, age));
    // age started at 0, so a value this large shows that FileAge filled it in.
    EXPECT_GT(age, 40000.0);

    EXPECT_TRUE(ForceDirectories(dir / u"x/y/z"));
    EXPECT_TRUE(DirectoryExists(dir / u"x/y/z"));
    EXPECT_TRUE(ForceDirectories(dir / u"x/y/z")); // already there

    // a rename never replaces an existing file
    WriteFile(dir / u"b.txt", "other");
    EXPECT_FALSE(RenameFile(f, dir / u"b.txt"));
    EXPECT_TRUE(FileExists(f));
    EXPECT_TRUE(RenameFile(f, dir / u"c.txt"));
    EXPECT_FALSE(FileExists(f));

    EXPECT_FALSE(CopyFile(dir / u"c.txt", dir / u"b.txt", true));
    EXPECT_TRUE(CopyFile(dir / u"c.txt", dir / u"b.txt", false));
    EXPECT_EQ(GetFileSize(dir / u"b.txt"), 5);

    EXPECT_TRUE(FileSetReadOnly(dir / u"b.txt", true));
    EXPECT_NE(FileGetAttr(dir / u"b.txt") & faReadOnly, 0);
    EXPECT_TRUE(FileSetReadOnly(dir / u"b.txt", false));
    EXPECT_EQ(FileGetAttr(dir / u"b.txt") & faReadOnly, 0);

    EXPECT_FALSE(DeleteFile(dir / u"x")); // folders are not deleted as files
    EXPECT_TRUE(DeleteFile(dir / u"b.txt"));
    // The file is already gone, so the call fails and leaves a last error for the check after it.
    EXPECT_FALSE(DeleteFile(dir / u"b.txt"));
    EXPECT_NE(GetLastOSError(), 0u);
}

TEST(FileUtils, FindFirstFiltersByMaskAndAttributes) {
    TempDir dir;
    WriteFile(dir / u"one.txt", "1");
    WriteFile(dir / u"two.TXT", "22");
    WriteFile(dir / u"three.dat", "333");
    WriteFile(dir / u".hidden.txt", "4");
    ForceDirectories(dir / u"sub.txt");

    // Collects the names found for a mask in a set, since the order of a folder listing is not
    // fixed. FindClose is called only after a FindFirst that returned 0, the case in which a
    // search is open.
    auto names = [&](const String& mask, Integer attr) {
        std::set<String> found;
        TSearchRec rec;
        if (FindFirst(dir / mask, attr, rec) == 0) {
            do found.insert(rec.Name);
            while (FindNext(rec) == 0);
            FindClose(rec);
        }
        return found;
    };
    // Attribute 0 leaves out the hidden file and the folder; faAnyFile adds both. two.TXT matches
    // because the mask ignores case.
    EXPECT_EQ(names(u"*.txt", 0), (std::set<String>{u"one.txt", u"two.TXT"}));
    EXPECT_EQ(names(u"*.txt", faAnyFile), (std::set<String>{u"one.txt", u"two.TXT", u".hidden.txt", u"sub.txt"}));
    EXPECT_EQ(names(u"*.zip", faAnyFile), std::set<String>{});
    TSearchRec rec;
    EXPECT_NE(FindFirst(dir / u"missing/*", faAnyFile, rec), 0);
    ASSERT_EQ(FindFirst(dir / u"three.dat", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Size, 3);
    FindClose(rec);
}

TEST(Printers, GlobalPrinterAndIndex) {
    TPrinter* p = Printer();
    EXPECT_EQ(p, GlobalPrinter());
    EXPECT_EQ(p->GetPrinterIndex(), -1);
    p->SetPrinterIndex(-1);
    EXPECT_THROW(p->SetPrinterIndex(0), EPrinter);
    TPrinter* mine = new TPrinter();
    // SetPrinter hands back the former printer, which the test then deletes itself; mine stays
    // with the unit until FinalizePrinters.
    EXPECT_EQ(SetPrinter(mine), p);
    delete p;
    FinalizePrinters();
    EXPECT_EQ(GlobalPrinter(), nullptr);
}
