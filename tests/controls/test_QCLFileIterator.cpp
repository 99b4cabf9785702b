/*
 * Runs a folder iterator over a small tree in the temporary directory and compares what its events
 * report with the files on disk. The fixture is also the receiver of those events: SetUp builds
 * the tree and binds AddFile, and a call of Iterate then fills fFiles, fOrder and fInfos before it
 * returns. A test can act in the middle of a walk through fOnFile, for instance to cancel it,
 * throw, or try to change settings. The records grow from walk to walk, so a test clears what it
 * compares again. The last test checks the packing of a date on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "controls/uQCLFileIterator.h"
#include "platform/rtl/System.h"

namespace fs = std::filesystem;

namespace {

class QCLFileIterator : public ::testing::Test, public TObject {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time in separate trees;
        // remove_all clears what an earlier run with the same id may have left.
        fRoot = fs::temp_directory_path() / ("kb_file_iterator_" + std::to_string(::getpid()));
        fs::remove_all(fRoot);
        fs::create_directories(fRoot / "sub" / "deeper");
        fs::create_directories(fRoot / ".cache");
        Write("a.txt", "aaa");
        Write("b.txt", "b");
        Write("sub/c.txt", "cc");
        Write("sub/deeper/d.txt", "dddd");
        // A full walk is expected to skip this folder but to report the hidden file written next,
        // so five of the six files come back.
        Write(".cache/e.txt", "e");
        Write(".hidden", "h");
        fIterator.SetRootFolder(Root());
        fIterator.OnAddFile = TQCLAddFileEvent(this, &QCLFileIterator::AddFile);
    }
    void TearDown() override { fs::remove_all(fRoot); }
    void Write(const char* name, const char* text) { std::ofstream(fRoot / name) << text; }
    String Root() const { return FromUtf8(fRoot.string()); }
    String In(const char* rel) const { return FromUtf8((fRoot / rel).string()); }

public:
    // The handlers are public because each TEST_F body is a class derived from this one, and C++
    // does not let it form &QCLFileIterator::AddFile for a protected member.
    void AddFile(TObject*, const String& name, const TQCLFileInfo& info) {
        fFiles.insert(name);
        fOrder.push_back(name);
        fInfos.push_back(info);
        // Runs after the records are made, so the file at which a test cancels or throws is
        // already counted. The expected results of those tests depend on this order.
        if (fOnFile) fOnFile(name);
    }
    // Only ever clears canAdd; the other files pass because the iterator hands it in as true.
    void Query(TObject*, const String& name, const TQCLFileInfo&, bool& canAdd) {
        if (name.find(u"b.txt") != String::npos) canAdd = false;
    }
    void Activated(TObject*) { ++fActivated; }
    void Terminated(TObject*) {
        ++fTerminated;
        // The end event comes while the walk still counts as running; the tests see the iterator
        // idle only once Iterate has returned or thrown.
        EXPECT_FALSE(fIterator.IsIdle());
    }

protected:

    fs::path fRoot;
    TQCLFileIterator fIterator;
    // A set, because the order within a folder is up to the file system. It hides a name reported
    // twice; fOrder keeps both repeats and sequence.
    std::set<String> fFiles;
    std::vector<String> fOrder;
    std::vector<TQCLFileInfo> fInfos;
    std::function<void(const String&)> fOnFile;
    Integer fActivated = 0;
    Integer fTerminated = 0;
};

TEST_F(QCLFileIterator, WalksDepthFirstWithFullNames) {
    fIterator.OnActivate = TNotifyEvent(this, &QCLFileIterator::Activated);
    fIterator.OnTerminate = TNotifyEvent(this, &QCLFileIterator::Terminated);
    EXPECT_EQ(fIterator.Options(), (TQCLFileIteratorOptions{fiPath, fiDetails, fiRecurseFolders}));
    fIterator.Iterate();
    EXPECT_EQ(fFiles, (std::set<String>{In("a.txt"), In("b.txt"), In("sub/c.txt"), In("sub/deeper/d.txt"),
                                         In(".hidden")}));
    // One start and one end for the whole walk, although it descends through sub into sub/deeper.
    EXPECT_EQ(fActivated, 1);
    EXPECT_EQ(fTerminated, 1);
    EXPECT_TRUE(fIterator.IsIdle());
    for (const TQCLFileInfo& i : fInfos) {
        EXPECT_GT(i.Size, 0);
        EXPECT_NE(i.Time, 0);
        EXPECT_EQ(i.Attr & 0x10, 0);
    }
    // a trailing delimiter walks the same and names have a single one
    fFiles.clear();
    fIterator.SetRootFolder(Root() + u"/");
    fIterator.Iterate();
    EXPECT_EQ(fFiles.size(), 5u);
    EXPECT_TRUE(fFiles.count(In("a.txt")));
}

namespace {
// Notes the folders the walk enters and goes no deeper than the root.
class TRootOnlyIterator : public TQCLFileIterator {
    QX_CLASS(TRootOnlyIterator, TQCLFileIterator)
public:
    using TQCLFileIterator::TQCLFileIterator;
    std::vector<String> Folders;

protected:
    void IterateFolder(const String& AFolder) override {
        Folders.push_back(AFolder);
        // The name is added before the test, so the size is 1 only in the first call, the one for
        // the root. The base then lists the root and calls back here for its folders, which are
        // noted and not entered. Folders is never cleared, so an object serves one walk.
        if (Folders.size() == 1) TQCLFileIterator::IterateFolder(AFolder);
    }
};
} // namespace

TEST_F(QCLFileIterator, TheRootOfTheFileSystemJoinsNamesWithOneDelimiter) {
    TRootOnlyIterator it;
    std::vector<String> names;
    fOnFile = [&](const String& name) { names.push_back(name); };
    it.OnAddFile = TQCLAddFileEvent(this, &QCLFileIterator::AddFile);
    it.SetRootFolder(u"/");
    it.Iterate();
    ASSERT_GT(it.Folders.size(), 2u); // the root has folders of its own
    // Entry 0 is the root itself. The rest are joined names: "/" and "usr" must give "/usr", not
    // "//usr".
    for (size_t i = 1; i < it.Folders.size(); ++i) {
        EXPECT_EQ(it.Folders[i].substr(0, 1), u"/");
        EXPECT_NE(it.Folders[i].substr(0, 2), u"//") << ToUtf8(it.Folders[i]);
    }
    for (const String& n : names) EXPECT_NE(n.substr(0, 2), u"//") << ToUtf8(n);
    // A root given with two trailing delimiters joins with one as well.
    fFiles.clear();
    fIterator.SetRootFolder(Root() + u"//");
    fIterator.Iterate();
    EXPECT_TRUE(fFiles.count(In("a.txt")));
    EXPECT_TRUE(fFiles.count(In("sub/c.txt")));
}

TEST_F(QCLFileIterator, ALinkToAFolderIsNotEntered) {
    // The link leads back to the root, so following it would report the tree again under sub/up.
    // The count of five rules that out; the repeats would carry longer names and not match a.txt
    // of the root.
    fs::create_directory_symlink(fRoot, fRoot / "sub" / "up");
    std::vector<String> seen;
    fOnFile = [&](const String& name) { seen.push_back(name); };
    fIterator.Iterate();
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), In("a.txt")), 1);
    // a link to a file is a file
    fs::create_symlink(fRoot / "a.txt", fRoot / "sub" / "a-link.txt");
    fFiles.clear();
    fIterator.Iterate();
    EXPECT_TRUE(fFiles.count(In("sub/a-link.txt")));
}

TEST_F(QCLFileIterator, OptionsChooseNamesDetailsAndDepth) {
    // With no options the names come without their path, the details stay zero and only the files
    // directly in the root are reported.
    fIterator.SetOptions({});
    fIterator.Iterate();
    EXPECT_EQ(fFiles, (std::set<String>{u"a.txt", u"b.txt", u".hidden"}));
    for (const TQCLFileInfo& i : fInfos) {
        EXPECT_EQ(i.Size, 0);
        EXPECT_EQ(i.Time, 0);
        EXPECT_EQ(i.Attr, 0);
    }
}

TEST_F(QCLFileIterator, QueryRefusesOneFile) {
    fIterator.OnAddFileQuery = TQCLAddFileQueryEvent(this, &QCLFileIterator::Query);
    fIterator.Iterate();
    EXPECT_FALSE(fFiles.count(In("b.txt")));
    EXPECT_TRUE(fFiles.count(In("a.txt")));
    EXPECT_EQ(fFiles.size(), 4u);
}

TEST_F(QCLFileIterator, WithoutHandlersNothingRuns) {
    TQCLFileIterator it;
    it.SetRootFolder(Root());
    it.OnActivate = TNotifyEvent(this, &QCLFileIterator::Activated);
    it.Iterate();
    // This iterator has an OnActivate handler but no OnAddFile, and without a receiver for files
    // the walk does not even announce its start.
    EXPECT_EQ(fActivated, 0);
    // a folder that does not exist gives no files and no error
    fIterator.SetRootFolder(In("missing"));
    fIterator.Iterate();
    EXPECT_TRUE(fFiles.empty());
}

TEST_F(QCLFileIterator, CancelStopsEveryLevel) {
    Write("sub/deeper/d2.txt", "d");
    Write("sub/deeper/d3.txt", "d");
    // the order of a whole walk; the folders do not change before the cancelled one
    fIterator.Iterate();
    const std::vector<String> whole = fOrder;
    const auto first = std::find_if(whole.begin(), whole.end(),
                                    [](const String& name) { return name.find(u"deeper") != String::npos; });
    ASSERT_NE(first, whole.end());
    // A file must follow the one at which the walk is cancelled, or the cancel would have nothing
    // to stop. If the whole walk gave a, b, .hidden, c, d, d2, d3, the cancelled one has to end
    // with d, five names.
    ASSERT_NE(first + 1, whole.end());
    fOrder.clear();
    fIterator.OnTerminate = TNotifyEvent(this, &QCLFileIterator::Terminated);
    fOnFile = [this](const String& name) {
        if (name.find(u"deeper") != String::npos) fIterator.Cancel();
    };
    fIterator.Iterate();
    // the walk reports exactly what the whole walk reported up to the file at which it was cancelled
    EXPECT_EQ(fOrder, std::vector<String>(whole.begin(), first + 1));
    // A cancelled walk still sends its end event, and only once.
    EXPECT_EQ(fTerminated, 1);
    EXPECT_TRUE(fIterator.IsIdle());
    fIterator.Cancel();
    EXPECT_EQ(fIterator.Status(), fsIdle);
}

TEST_F(QCLFileIterator, SettingsAndWalksAreRefusedDuringAWalk) {
    // Runs for each of the five files. Every refusal is caught in here, so the walk goes on and
    // still reports all of them from the old root.
    fOnFile = [this](const String&) {
        try {
            fIterator.SetRootFolder(u"/elsewhere");
            ADD_FAILURE();
        } catch (const EQCLFileIteratorError& e) {
            EXPECT_EQ(e.Message(),
                      u"Nie je možné meniť nastavenie v priebehu vyhľadávania, skúste zmenu vykonať neskôr.");
        }
        EXPECT_THROW(fIterator.SetOptions({}), EQCLFileIteratorError);
        try {
            fIterator.Iterate();
            ADD_FAILURE();
        } catch (const EQCLFileIteratorError& e) {
            EXPECT_EQ(e.Message(),
                      u"Vyhľadávanie súborov nie je v tejto chvíli dostupné, skúste ich spustiť neskôr.");
        }
        // while a form is read, the settings are taken
        fIterator.SetComponentState(csLoading, true);
        // Passes the options already in force, so the accepted call does not alter the running
        // walk. The loading state must end before the next file, where the same changes have to be
        // refused again.
        fIterator.SetOptions(fIterator.Options());
        fIterator.SetComponentState(csLoading, false);
    };
    fIterator.Iterate();
    EXPECT_EQ(fIterator.RootFolder(), Root());
    EXPECT_EQ(fFiles.size(), 5u);
}

TEST_F(QCLFileIterator, AFailingHandlerEndsTheWalkCleanly) {
    fIterator.OnTerminate = TNotifyEvent(this, &QCLFileIterator::Terminated);
    // Throws at the first file, which AddFile has already recorded, hence the single entry in
    // fFiles. The exception reaches the caller of Iterate, yet the end event is sent and the
    // iterator is idle again.
    fOnFile = [](const String&) { throw EAbort(u"stop"); };
    EXPECT_THROW(fIterator.Iterate(), EAbort);
    EXPECT_EQ(fTerminated, 1);
    EXPECT_TRUE(fIterator.IsIdle());
    EXPECT_EQ(fFiles.size(), 1u);
}

// Files of 4 GB and more keep their size.
TEST_F(QCLFileIterator, SizesAreSixtyFourBit) {
    const auto big = fRoot / "big.bin";
    std::ofstream(big).put('x');
    // The size is 5368709127 bytes; cut to 32 bits it would read 1073741831. Int64 is needed
    // before the shift, as 5 << 30 does not fit a 32-bit integer.
    fs::resize_file(big, (Int64(5) << 30) + 7);
    fIterator.Iterate();
    bool seen = false;
    for (const TQCLFileInfo& i : fInfos)
        if (i.Size == (Int64(5) << 30) + 7) seen = true;
    EXPECT_TRUE(seen);
}

TEST(QCLFileDate, PackedDosForm) {
    // 2024-03-15 13:45:30
    const TDateTime t = 45366.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
    // Day 45366 counted from 1899-12-30 is 2024-03-15, and 49530 of the 86400 seconds of a day
    // make 13:45:30.
    const Integer packed = DateTimeToFileDate(t);
    EXPECT_EQ((packed >> 25) & 0x7F, 2024 - 1980);
    EXPECT_EQ((packed >> 21) & 0x0F, 3);
    EXPECT_EQ((packed >> 16) & 0x1F, 15);
    EXPECT_EQ((packed >> 11) & 0x1F, 13);
    EXPECT_EQ((packed >> 5) & 0x3F, 45);
    // Seconds are stored in units of two to fit five bits, so 30 becomes 15.
    EXPECT_EQ(packed & 0x1F, 15);
}

} // namespace
