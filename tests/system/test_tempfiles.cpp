/*
 * Checks the temporary-file functions and the reference-counted objects built on them against a
 * real folder on disk. The fixture points TMPDIR at a fresh folder before a test body runs, so
 * whatever the code creates lands there and can be counted as entries. The tests pin down name
 * layout, who creates the file, and what disappears when the last reference goes. They also cover
 * the cases where something must stay: files that existed before, folders that are not empty, and
 * plain files made without an owning object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "runtime/uCoreFunc.h"
#include "system/iQRLTempFunc.h"
#include "system/uFileUtils.h"
#include "TestTempFolder.h"

namespace {

// A private temporary folder for each test, named by TMPDIR.
class TempFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("TMPDIR")) fSaved = v;
        std::string tmpl = TestTempTemplate("kbtemp");
        // mkdtemp replaces the X's at the end of the template in place, so afterwards tmpl holds
        // the real path. That is why a mutable buffer is passed and why fDir is taken from it only
        // after this call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        fDir = FromUtf8(tmpl);
        setenv("TMPDIR", tmpl.c_str(), 1);
    }
    void TearDown() override {
        // An empty fSaved stands for no earlier value, so a TMPDIR that was set but empty is unset
        // here too.
        if (fSaved.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", fSaved.c_str(), 1);
        CFxDirectory::Delete(fDir, true);
    }
    // The length comes from strlen, so no terminator is written. The stream closes at the end of
    // the scope, so the file is complete when the caller goes on to release its owner.
    static void Write(const String& AName, const char* AText) {
        TFileStream f(AName, fmCreate);
        f.WriteBuffer(AText, static_cast<Int64>(std::strlen(AText)));
    }
    // Counts direct children, a subfolder being one entry whatever it holds. The result is 0 for
    // an empty folder and also for one that cannot be opened.
    static size_t Entries(const String& ADir) {
        size_t n = 0;
        if (DIR* d = ::opendir(ToUtf8(ADir).c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
            ::closedir(d);
        }
        return n;
    }
    String fDir;
    std::string fSaved;
};

} // namespace

TEST_F(TempFiles, UniqueNamesArePaddedWithBlanksAndCreatedEmpty) {
    // each number right-aligned in its width: leading zeros become blanks, never digits
    bool sawBlank = false;
    // Four numbers in each of 400 names give 1600 to look at, and sawBlank needs just one that is
    // padded.
    for (int i = 0; i < 400; ++i) {
        const String n = QRLTempFunc::UniqueTempFileName();
        ASSERT_EQ(n.size(), 5u + 32u + 5u);
        EXPECT_EQ(n.substr(0, 5), u"File_");
        EXPECT_EQ(n.substr(37), u"_~QXT");
        for (size_t start : {5u, 13u, 17u, 21u}) {
            // The widths are 8 at 5, 4 at 13, 4 at 17 and 16 at 21. The last number ends at 21 +
            // 16 = 37, where the suffix starts.
            const size_t width = start == 5 ? 8 : start == 21 ? 16 : 4;
            const String part = n.substr(start, width);
            const size_t digits = part.find_first_not_of(u' ');
            ASSERT_NE(digits, String::npos) << ToUtf8(n); // at least one digit
            if (digits > 0) sawBlank = true;
            // A lone zero is a legal number: in a width of 4 it is three blanks and "0", so digits
            // is 3 and the length left is 1. The leading-zero check applies to longer numbers.
            if (part.size() - digits > 1) {
                EXPECT_NE(part[digits], u'0') << ToUtf8(n);
            }
            for (Char c : part.substr(digits)) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << ToUtf8(n);
        }
    }
    EXPECT_TRUE(sawBlank); // one number in sixteen starts with a zero digit
    String name;
    ASSERT_TRUE(QRLTempFunc::CreateTempFile(name));
    EXPECT_EQ(ExtractFilePath(name), IncludeTrailingPathDelimiter(fDir));
    EXPECT_TRUE(FileExists(name));
    struct stat st {};
    ASSERT_EQ(::stat(ToUtf8(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The mask 0077 covers the group and other bits; a mode of 0600 gives 0 here.
    EXPECT_EQ(st.st_mode & 0077, 0u); // the owner's alone
    // A parent folder that does not exist is reported by the return value, not by an exception.
    EXPECT_FALSE(QRLTempFunc::CreateTempFileEx(fDir + u"/missing", name));
    {
        // no folder: the bare name, in the current folder
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(::chdir(ToUtf8(fDir).c_str()), 0);
        // Both results go into locals and the old folder is restored before they are judged,
        // because the current folder is shared by the whole process.
        const bool made = QRLTempFunc::CreateTempFileEx(u"", name);
        const bool there = FileExists(fDir + u"/" + name);
        ASSERT_EQ(::chdir(cwd), 0);
        EXPECT_TRUE(made);
        EXPECT_EQ(ExtractFilePath(name), u"");
        EXPECT_TRUE(there) << ToUtf8(name);
    }
    EXPECT_TRUE(MakeTempFile(name));
    String dir;
    ASSERT_TRUE(QRLTempFunc::CreateTempDir(dir));
    // This length is how later tests recognise a private folder as the parent of a file.
    EXPECT_EQ(ExtractFileName(dir).size(), 26u);
    EXPECT_TRUE(DirectoryExists(dir));
}

TEST_F(TempFiles, NewFileGoesWithItsLastReference) {
    String full;
    {
        IPtr<IQxTempFile> t = CFxTempFile::New();
        full = t->GetFullFileName();
        EXPECT_TRUE(FileExists(full));
    }
    EXPECT_FALSE(FileExists(full));
    // The extension may come with or without its dot; both give ".xlsx", never a doubled dot.
    for (const char16_t* ext : {u"xlsx", u".xlsx"}) {
        IPtr<IQxTempFile> t = CFxTempFile::NewWithExt(ext);
        full = t->GetFullFileName();
        EXPECT_EQ(ExtractFileExt(full), u".xlsx");
        EXPECT_FALSE(FileExists(full)); // the caller makes it
        Write(full, "data");
        // Drops the sole reference. The file must go although the test, not the object, wrote it.
        t = nullptr;
        EXPECT_FALSE(FileExists(full));
    }
    {
        // no extension: the unique name itself, handed over free as well
        IPtr<IQxTempFile> t = CFxTempFile::NewWithExt(u"");
        EXPECT_EQ(ExtractFileName(t->GetFullFileName()).substr(37), u"_~QXT");
        EXPECT_FALSE(FileExists(t->GetFullFileName()));
    }
    // Counting the folder also catches leftovers under names the test never saw.
    EXPECT_EQ(Entries(fDir), 0u);
}

TEST_F(TempFiles, NamedFilesInPrivateFolders) {
    String full;
    {
        IPtr<IQxTempFile> t = CFxTempFile::NewWithFileName(u"export.csv", false);
        full = t->GetFullFileName();
        EXPECT_EQ(ExtractFileName(full), u"export.csv");
        // ExtractFilePath keeps the trailing delimiter, and ExtractFileName would return an empty
        // string after it, so it is stripped first.
        EXPECT_EQ(ExtractFileName(ExcludeTrailingPathDelimiter(ExtractFilePath(full))).size(), 26u);
        EXPECT_FALSE(FileExists(full));
        Write(full, "a;b");
    }
    EXPECT_FALSE(FileExists(full));
    EXPECT_EQ(Entries(fDir), 0u);
    {
        // Backslashes in the given name count as folder separators too: r\s\x.pdf ends up as
        // r/s/x.pdf below the private folder, with r and s already made.
        IPtr<IQxTempFile> t = CFxTempFile::NewWithFileNameWithSubdir(u"r\\s\\x.pdf", true, false);
        full = t->GetFullFileName();
        EXPECT_NE(full.find(u"/r/s/x.pdf"), String::npos) << ToUtf8(full);
        EXPECT_TRUE(DirectoryExists(ExtractFilePath(full)));
        Write(full, "%PDF");
    }
    EXPECT_EQ(Entries(fDir), 0u);
    {
        // a folder that is not empty stays, with the ones above it
        IPtr<IQxTempFile> t = CFxTempFile::NewWithFileNameWithSubdir(u"r/s/x.pdf", true, false);
        full = t->GetFullFileName();
        Write(ExtractFilePath(full) + u"other.txt", "keep");
    }
    EXPECT_TRUE(FileExists(ExtractFilePath(full) + u"other.txt"));
    // One level up from the private folder is fDir and two levels is outside it, so such a name is
    // refused.
    EXPECT_THROW(CFxTempFile::NewWithFileNameWithSubdir(u"../../x.pdf", true, false), EQxTempFile);
    // With false as the second argument r and s are dropped, and y.pdf sits directly in the
    // private folder.
    IPtr<IQxTempFile> flat = CFxTempFile::NewWithFileNameWithSubdir(u"r/s/y.pdf", false, false);
    EXPECT_EQ(ExtractFileName(ExcludeTrailingPathDelimiter(ExtractFilePath(flat->GetFullFileName()))).size(), 26u);
}

// A private folder chain that cannot be made (a folder name longer than the system allows) is refused with
// the system error, and the levels made before the failing one are removed again.
TEST_F(TempFiles, ARefusedFolderChainLeavesNoFolderBehind) {
    // Common file systems allow 255 bytes for one name, so 300 fails only after "a", or "a/b" in
    // the second call, could be made.
    const String tooLong(300, u'b');
    EXPECT_THROW(CFxTempFile::NewWithFileNameWithSubdir(u"a/" + tooLong + u"/x.txt", true, false), EOSError);
    EXPECT_THROW(CFxTempFile::NewWithFileNameWithSubdir(u"a/b/" + tooLong + u"/c/x.txt", true, true), EOSError);
    EXPECT_EQ(Entries(fDir), 0u);
}

TEST_F(TempFiles, AnExistingFileIsRefusedOrKept) {
    const String target = fDir + u"/a.txt";
    Write(target, "precious");
    try {
        CFxTempFile::NewWithFileName(target, false);
        ADD_FAILURE();
    } catch (const EQxTempFile& e) {
        // The whole text is pinned: the full path, a colon, CRLF and the reason. Rewording the
        // message breaks this test.
        EXPECT_EQ(e.Message(), u"Nepodarilo sa vytvoriť dočasný súbor " + target + u":\r\nSúbor už existuje");
    }
    {
        IPtr<IQxTempFile> t = CFxTempFile::NewWithFileName(target, true);
        EXPECT_EQ(t->GetFullFileName(), target);
    }
    // released without deleting what it did not create
    EXPECT_TRUE(FileExists(target));
    // This name is free when the object is made, so the object owns whatever appears there later
    // and deletes it.
    const String fresh = fDir + u"/b.txt";
    {
        IPtr<IQxTempFile> t = CFxTempFile::NewWithFileName(fresh, false);
        Write(fresh, "temp");
    }
    EXPECT_FALSE(FileExists(fresh));
}

TEST_F(TempFiles, ConcurrentCreationFromSeveralThreads) {
    constexpr int cThreads = 8, cEach = 50;
    // Sized before the threads start, so the outer vector never moves and each thread appends to
    // its own element without a lock.
    std::vector<std::vector<String>> names(cThreads);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < cThreads; ++t) {
        threads.emplace_back([&, t] {
            // An exception leaving a thread function would terminate the process, so it is turned
            // into a counted failure.
            try {
                // Holding the objects until the loop ends keeps their names in use while other
                // threads ask for new ones.
                std::vector<IPtr<IQxTempFile>> held;
                for (int i = 0; i < cEach; ++i) {
                    held.push_back(i % 2 ? CFxTempFile::New() : CFxTempFile::NewWithExt(u"tmp"));
                    names[t].push_back(held.back()->GetFullFileName());
                    String raw;
                    if (!QRLTempFunc::CreateTempFile(raw)) ++failures;
                    names[t].push_back(raw);
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<String> all;
    for (const auto& v : names)
        for (const String& n : v) all.insert(n);
    // 8 threads × 50 rounds × 2 names make 800; a name handed out twice would shrink the set.
    EXPECT_EQ(all.size(), static_cast<size_t>(cThreads * cEach * 2));
    // the objects are gone with their files; the plain files stay
    EXPECT_EQ(Entries(fDir), static_cast<size_t>(cThreads * cEach));
}
