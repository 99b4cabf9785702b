/*
 * Exercises the zip wrapper obtained from CfxZipFileFactory against real files in a temporary
 * folder and against memory streams. A test usually writes an archive through one wrapper, closes
 * it or lets go of the last reference, then reopens it and compares names, sizes and contents.
 * That release matters because the archive is checked only after it has been saved. The fixture
 * gives every test a fresh folder and a three-item sample whose item order the index-based checks
 * rely on. Failure cases pin down which exception type belongs to which kind of error, and in
 * places the exact message.
 */
#include <gtest/gtest.h>

#include "DriverTestFiles.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "driver/iZipFileFactory.h"
#include "platform/rtl/Classes.h"
#include "TestTempFolder.h"

namespace fs = std::filesystem;

namespace {

using driver_test::ReadFile;
using driver_test::WriteFile;
using driver_test::S;

// Returns the whole content wherever the position stood, because it rewinds first; the position
// ends up behind the last byte. An empty stream gives an empty string without a read.
std::string StreamText(TMemoryStream& m) {
    std::string r(static_cast<size_t>(m.Size()), '\0');
    m.SetPosition(0);
    if (!r.empty()) m.ReadBuffer(r.data(), static_cast<Int64>(r.size()));
    return r;
}

class ZipFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = TestTempTemplate("kbzip");
        // mkdtemp replaces the placeholder characters inside pattern itself, so fDir may be taken
        // from pattern only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
        fZip = fDir / "a.zip";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        fs::remove_all(fDir, ec);
    }
    // An archive of three items: "one.txt", "dir/file.txt" and "big.bin".
    void MakeSample() {
        // This source file stays in fDir, so extraction has to go to a subfolder; otherwise a
        // check of one.txt would find the source and pass without any extraction.
        WriteFile(fDir / "one.txt", "first file");
        IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
        zip->Open(S(fZip), zfomWrite);
        zip->Add(S(fDir / "one.txt"), String());
        TMemoryStream data;
        data.WriteBuffer("inside a folder", 15);
        // WriteBuffer leaves the position at the end of the data, yet all 15 bytes are expected in
        // the item. The name goes in with a backslash and is listed with a forward slash.
        zip->Add(&data, u"dir\\file.txt");
        TMemoryStream big;
        const std::string bytes(100000, 'x');
        big.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        zip->Add(&big, u"big.bin");
        zip->Close();
    }
    // The archive has to be written beforehand: a missing name opens as an empty archive instead
    // of failing, so a forgotten MakeSample shows up only in the item checks.
    IPtr<IQxZipFile> OpenSample(TQxZipFileOpenMode AMode = zfomRead) {
        IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
        zip->Open(S(fZip), AMode);
        return zip;
    }

    fs::path fDir, fZip;
};

TEST_F(ZipFileTest, OpenOfAMissingNameCreatesTheArchiveOnClose) {
    for (TQxZipFileOpenMode mode : {zfomRead, zfomReadWrite, zfomWrite}) {
        // The previous pass left an archive behind, so it is removed to make the name missing
        // again for the next mode.
        fs::remove(fZip);
        IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
        zip->Open(S(fZip), mode);
        EXPECT_EQ(zip->FileCount(), 0);
        zip->Close();
        ASSERT_TRUE(fs::exists(fZip)) << int(mode);
        // The same wrapper is opened again after Close, which shows that the file just created is
        // a readable archive with no items.
        zip->Open(S(fZip), zfomRead);
        EXPECT_EQ(zip->FileCount(), 0);
    }
}

TEST_F(ZipFileTest, ItemsAreListedAndReadByNameOrIndex) {
    MakeSample();
    IPtr<IQxZipFile> zip = OpenSample();
    ASSERT_EQ(zip->FileCount(), 3);
    EXPECT_EQ(zip->GetFileName(0), u"one.txt");
    EXPECT_EQ(zip->GetFileName(1), u"dir/file.txt");
    EXPECT_EQ(zip->IndexOf(u"dir\\file.txt"), 1);
    EXPECT_EQ(zip->IndexOf(u"DIR/FILE.TXT"), 1);
    EXPECT_EQ(zip->IndexOf(u"none.txt"), -1);
    EXPECT_EQ(zip->GetUncompressSize(2), 100000);
    // Valid indexes are 0 to 2 here. The size and date getters answer 0 on either side of that
    // range, whereas Read with a bad index raises EListError.
    EXPECT_EQ(zip->GetUncompressSize(3), 0);
    EXPECT_EQ(zip->GetUncompressSize(-1), 0);
    EXPECT_EQ(zip->GetModifiedDateTime(-1), 0);
    EXPECT_EQ(zip->GetModifiedDateTime(3), 0);
    // a DOS date of 1980 or later: the year field is in the top seven bits
    EXPECT_GT(static_cast<uint32_t>(zip->GetModifiedDateTime(0)) >> 25, 40u);

    TMemoryStream a, b;
    zip->Read(u"dir\\file.txt", &a);
    EXPECT_EQ(StreamText(a), "inside a folder");
    zip->Read(0, &b);
    EXPECT_EQ(StreamText(b), "first file");
    TMemoryStream c;
    EXPECT_THROW(zip->Read(u"none.txt", &c), EZipFile);
    EXPECT_THROW(zip->Read(7, &c), EListError);
}

TEST_F(ZipFileTest, AddingToAnExistingArchiveKeepsItsItems) {
    MakeSample();
    {
        IPtr<IQxZipFile> zip = OpenSample(zfomReadWrite);
        TMemoryStream data;
        data.WriteBuffer("more", 4);
        zip->Add(&data, u"more.txt");
        // an item is never replaced by another of the same name
        EXPECT_THROW(zip->Add(&data, u"ONE.txt"), EZipFile);
        EXPECT_THROW(zip->Add(nullptr, u"x.txt"), EZipFile);
    } // closed, and so saved, by the last reference
    IPtr<IQxZipFile> zip = OpenSample();
    // Three sample items plus more.txt make 4, so the two refused additions left nothing in the
    // archive.
    EXPECT_EQ(zip->FileCount(), 4);
    TMemoryStream m;
    zip->Read(u"more.txt", &m);
    EXPECT_EQ(StreamText(m), "more");
    // read-only archives take nothing
    TMemoryStream data;
    data.WriteBuffer("x", 1);
    EXPECT_THROW(zip->Add(&data, u"x.txt"), EZipFile);
}

TEST_F(ZipFileTest, ExtractWithOrWithoutTheStoredFolders) {
    MakeSample();
    IPtr<IQxZipFile> zip = OpenSample();
    const fs::path flat = fDir / "flat";
    fs::create_directory(flat);
    // With the last argument false the stored folder is dropped, and dir/file.txt lands directly
    // in flat.
    zip->Extract(u"dir\\file.txt", S(flat), false);
    EXPECT_EQ(ReadFile(flat / "file.txt"), "inside a folder");
    zip->Extract(u"absent.txt", S(flat), false); // ignored

    const fs::path tree = fDir / "tree" / "deep";
    // Neither tree nor deep exists yet, so the extraction has to create the target path as well as
    // the stored dir folder.
    zip->ExtractAll(S(tree), true);
    EXPECT_EQ(ReadFile(tree / "dir" / "file.txt"), "inside a folder");
    EXPECT_EQ(ReadFile(tree / "one.txt"), "first file");
    EXPECT_EQ(fs::file_size(tree / "big.bin"), 100000u);
    // an existing file is replaced
    WriteFile(flat / "one.txt", "old");
    zip->Extract(u"one.txt", S(flat), false);
    EXPECT_EQ(ReadFile(flat / "one.txt"), "first file");
}

TEST_F(ZipFileTest, ItemNamesCannotLeaveTheTargetFolder) {
    {
        IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
        zip->Open(S(fZip), zfomWrite);
        TMemoryStream data;
        data.WriteBuffer("evil", 4);
        // Adding such a name is accepted; the refusal is expected at extraction. Seen from target,
        // the name would resolve to evil.txt in fDir, which is the path checked below.
        zip->Add(&data, u"../evil.txt");
        zip->Close();
    }
    const fs::path target = fDir / "target";
    fs::create_directory(target);
    IPtr<IQxZipFile> zip = OpenSample();
    for (bool subdirs : {false, true}) {
        EXPECT_THROW(zip->ExtractAll(S(target), subdirs), EExtractZipFile);
        EXPECT_FALSE(fs::exists(fDir / "evil.txt"));
    }
}

TEST_F(ZipFileTest, DamagedArchivesGiveTheWrappersErrors) {
    MakeSample();
    const std::string good = ReadFile(fZip);
    // One wrapper serves all three archives, so it must still be usable after an Open that threw,
    // without a Close in between.
    IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();

    const fs::path garbage = fDir / "garbage.zip";
    WriteFile(garbage, "this is not an archive at all, just some text");
    try {
        zip->Open(S(garbage), zfomRead);
        FAIL() << "no error";
    } catch (const EZipFile& e) {
        EXPECT_EQ(e.Message(), u"Nastala chyba pri práci so súborom " + S(garbage) + u".");
    }

    const fs::path truncated = fDir / "truncated.zip";
    // A zip file keeps its central directory at the end, so the first half has lost it and Open
    // itself fails.
    WriteFile(truncated, good.substr(0, good.size() / 2));
    EXPECT_THROW(zip->Open(S(truncated), zfomRead), EZipFile);

    // a byte of the first item's data changed: its header and directory are still sound
    std::string bad = good;
    // The local header has 30 fixed bytes and the name one.txt takes 7, so offset 40 is the fourth
    // byte of the item's data. Open therefore still succeeds and the error comes only from Read or
    // Extract.
    bad[30 + 7 + 3] ^= 0x55;
    const fs::path damaged = fDir / "damaged.zip";
    WriteFile(damaged, bad);
    zip->Open(S(damaged), zfomRead);
    TMemoryStream m;
    try {
        zip->Read(0, &m);
        FAIL() << "no error";
    } catch (const EExtractZipFile& e) {
        EXPECT_EQ(e.Message(), u"Nie je možné rozbaliť súbor one.txt.");
    }
    const fs::path out = fDir / "out";
    fs::create_directory(out);
    EXPECT_THROW(zip->Extract(u"one.txt", S(out), false), EExtractZipFile);
    // A failed extraction must not leave a partial file behind.
    EXPECT_TRUE(fs::is_empty(out));
    zip->Close();
}

TEST_F(ZipFileTest, ArchivesInStreams) {
    // Declared outside the block because both wrappers work on this stream and it has to outlive
    // them.
    TMemoryStream archive;
    {
        IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
        zip->Open(&archive);
        TMemoryStream data;
        data.WriteBuffer("streamed", 8);
        zip->Add(&data, u"s.txt");
        zip->Close();
    }
    ASSERT_GT(archive.Size(), 0);
    IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
    // The test does not rewind the stream before reopening it, so Open has to find the archive
    // from whatever position the writer left.
    zip->Open(&archive);
    ASSERT_EQ(zip->FileCount(), 1);
    TMemoryStream m;
    zip->Read(u"s.txt", &m);
    EXPECT_EQ(StreamText(m), "streamed");
    zip->Close();

    TMemoryStream junk;
    junk.WriteBuffer("junk junk junk junk junk", 24);
    EXPECT_THROW(zip->Open(&junk), EZipFile);
}

TEST_F(ZipFileTest, PasswordProtectedItems) {
    {
        IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
        zip->Open(S(fZip), zfomWrite);
        // The password is set before Add, as it applies to the item being written. There is no
        // Close here; the end of the block releases the wrapper and saves the archive.
        zip->SetPassword(u"tajné");
        TMemoryStream data;
        data.WriteBuffer("secret", 6);
        zip->Add(&data, u"s.txt");
    }
    IPtr<IQxZipFile> zip = OpenSample();
    TMemoryStream m;
    EXPECT_THROW(zip->Read(u"s.txt", &m), EExtractZipFile);
    zip->SetPassword(u"zlé");
    EXPECT_THROW(zip->Read(u"s.txt", &m), EExtractZipFile);
    zip->SetPassword(u"tajné");
    EXPECT_EQ(zip->Password(), u"tajné");
    // A fresh stream keeps anything the two failed reads may have put into m out of the
    // comparison.
    TMemoryStream ok;
    zip->Read(u"s.txt", &ok);
    EXPECT_EQ(StreamText(ok), "secret");
}

TEST_F(ZipFileTest, MisuseFailsAssertions) {
    IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
    EXPECT_THROW(zip->FileCount(), EAssertionFailed);
    EXPECT_THROW(zip->IndexOf(u"x"), EAssertionFailed);
    EXPECT_NO_THROW(zip->Close());
    // The invalid mode has to be rejected before the file is touched, hence the check that no
    // archive appeared.
    EXPECT_THROW(zip->Open(S(fZip), static_cast<TQxZipFileOpenMode>(7)), EAssertionFailed);
    EXPECT_FALSE(fs::exists(fZip));
}

} // namespace
