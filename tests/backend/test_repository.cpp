// The repository over the host's SQLite storage: the cached current key, typed values, binary data,
// multi-value reads and writes, the text export, the storage's own file form and its key locks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>
#include <thread>

#include "HostTestSupport.h"
#include "ReposTestSupport.h"
#include "backend/uHostStorage.h"
#include "frame/uHostRepository.h"
#include "persist/SQLite3DB.h"
#include "platform/rtl/StringList.h"
#include "system/iQRLSystem.h"
#include "system/uError.h"

using namespace backend_test;

namespace {

std::string FileText(const String& AFile) {
    std::ifstream in(ToUtf8(AFile), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every case on both engines: the storage's tables in an SQLite file and in a Firebird database.
class RepositoryTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        KB_SKIP_WITHOUT_ENGINE(GetParam());
        HostOf = std::make_unique<ReposHost>(GetParam());
        Repo.reset(new TQxRepository(HostOf->Context, true));
    }
    void TearDown() override {
        Repo.reset();
        HostOf.reset();
    }
    std::unique_ptr<ReposHost> HostOf;
    std::unique_ptr<TQxRepository> Repo;
};

TEST_P(RepositoryTest, CachedPathFollowsOpensAndCloses) {
    Repo->SetRootKey(ROOT);
    EXPECT_EQ(Repo->CurrentPath(), u"\\");
    ASSERT_TRUE(Repo->OpenKey(u"\\A\\B", true));
    EXPECT_EQ(Repo->CurrentPath(), u"\\A\\B");
    ASSERT_TRUE(Repo->OpenKey(u"C", true)); // relative: below the current key
    EXPECT_EQ(Repo->CurrentPath(), u"\\A\\B\\C");
    EXPECT_EQ(Repo->Storage()->Get_CurrentPath(), u"\\A\\B\\C");

    // closing the innermost key drops the last component, whatever the storage answers
    struct Case {
        const char16_t* Open;
        const char16_t* After;
    };
    for (const Case& c : {Case{u"\\A\\B", u"\\A\\"}, Case{u"\\A\\B\\", u"\\A\\"}, Case{u"\\A", u"\\"}}) {
        ASSERT_TRUE(Repo->OpenKey(c.Open, false)) << ToUtf8(c.Open);
        EXPECT_TRUE(Repo->CloseStorage());
        EXPECT_EQ(Repo->CurrentPath(), c.After) << ToUtf8(c.Open);
    }
    // at the root nothing is asked: the storage itself would refuse to close the root
    EXPECT_FALSE(Repo->Storage()->CloseStorage());
    Repo->CloseKey();
    EXPECT_TRUE(Repo->CloseStorage());
    EXPECT_EQ(Repo->CurrentPath(), u"\\");

    // closing at "\" asks nothing: a storage moved behind the repository's back stays where it is
    ASSERT_TRUE(Repo->Storage()->OpenKey(u"\\A", false));
    Repo->CloseKey();
    EXPECT_EQ(Repo->Storage()->Get_CurrentPath(), u"\\A");
    Repo->Storage()->CloseKey();

    // a failed open empties the cache; a relative open then counts from "\"
    EXPECT_FALSE(Repo->OpenKey(u"\\Missing", false));
    EXPECT_TRUE(Repo->OpenKey(u"A", false));
    EXPECT_EQ(Repo->CurrentPath(), u"\\A");

    // setting the root resets the path even when the root stays
    Repo->SetRootKey(ROOT);
    EXPECT_EQ(Repo->CurrentPath(), u"\\");
    EXPECT_EQ(Repo->RootKey(), ROOT);
    Repo->SetRootKey(CLASSES_ROOT);
    EXPECT_EQ(Repo->RootKey(), CLASSES_ROOT);
    EXPECT_FALSE(Repo->KeyExists(u"\\A")); // roots keep their trees apart
}

// After a delete, a move or a failed open the repository does not know where its storage is: a close or a
// relative open must not make it believe a path the storage is not at, or a later open of that path asks
// nothing and what follows is written into another key.
TEST_P(RepositoryTest, AnUnknownPathStaysUnknownUntilTheStorageIsAsked) {
    struct Case {
        const char* What;
        std::function<void(TQxRepository&)> Forget, Step;
        const char16_t* Believed; // the path whose open then asks nothing
    } cases[] = {
        {"a close after another key's delete", [](TQxRepository& R) { EXPECT_TRUE(R.DeleteKey(u"\\X")); },
         [](TQxRepository& R) { EXPECT_TRUE(R.CloseStorage()); }, u"\\"},
        {"a relative open after another key's delete", [](TQxRepository& R) { EXPECT_TRUE(R.DeleteKey(u"\\X")); },
         [](TQxRepository& R) { EXPECT_TRUE(R.OpenKey(u"C", true)); }, u"\\C"},
        {"a relative open after a failed open", [](TQxRepository& R) { EXPECT_FALSE(R.OpenKey(u"\\Missing", false)); },
         [](TQxRepository& R) { EXPECT_TRUE(R.OpenKey(u"C", true)); }, u"\\C"},
        {"a relative write that stays in, after a move",
         [](TQxRepository& R) { EXPECT_TRUE(R.MoveKey(u"\\X", u"\\Y", true)); },
         [](TQxRepository& R) {
             Variant v = VarArrayCreate({0, 0}, varVariant);
             VarArrayPut(v, Variant(u"w"), {0});
             EXPECT_TRUE(R.WriteValuesEx(u"C", true, true, u"W", v));
         },
         u"\\C"},
    };
    for (const Case& c : cases) {
        Repo->SetRootKey(ROOT);
        ASSERT_TRUE(Repo->OpenKey(u"\\X", true));
        ASSERT_TRUE(Repo->OpenKey(u"\\A\\B", true));
        c.Forget(*Repo);
        c.Step(*Repo);
        EXPECT_EQ(Repo->CurrentPath(), Repo->Storage()->Get_CurrentPath()) << c.What;
        ASSERT_TRUE(Repo->OpenKey(c.Believed, true)) << c.What;
        Repo->WriteString(u"V", u"here");
        TQxRepository other(HostOf->Context, true);
        other.SetRootKey(ROOT);
        ASSERT_TRUE(other.OpenKey(c.Believed, false)) << c.What;
        EXPECT_TRUE(other.ValueExists(u"V")) << c.What;
        other.SetRootKey(ROOT);
        EXPECT_TRUE(other.DeleteKey(u"\\A")) << c.What;
        other.DeleteKey(u"\\C");
        other.DeleteKey(u"\\Y");
        other.SetRootKey(ROOT);
        other.DeleteValue(u"V");
    }
}

TEST_P(RepositoryTest, ReopeningTheCachedKeyAsksNothing) {
    Repo->SetRootKey(ROOT);
    ASSERT_TRUE(Repo->OpenKey(u"\\Gone", true));
    TQxRepository other(HostOf->Context, true);
    other.SetRootKey(ROOT);
    ASSERT_TRUE(other.DeleteKey(u"\\Gone"));
    // the storage is not asked, so the key that another holder removed still opens
    EXPECT_TRUE(Repo->OpenKey(u"\\Gone", false));
    // after a delete the path is asked from the storage again
    ASSERT_TRUE(Repo->OpenKey(u"\\X\\Y", true));
    EXPECT_TRUE(Repo->DeleteKey(u"\\X\\Y"));
    EXPECT_EQ(Repo->CurrentPath(), u"\\");
    ASSERT_TRUE(Repo->OpenKey(u"\\X\\Y", true));
    EXPECT_TRUE(Repo->MoveKey(u"\\X", u"\\Z", true));
    EXPECT_EQ(Repo->CurrentPath(), u"\\");
    EXPECT_TRUE(Repo->KeyExists(u"\\Z\\Y"));
    EXPECT_FALSE(Repo->KeyExists(u"\\X"));
    EXPECT_FALSE(Repo->MoveKey(u"\\Z", u"\\Z\\Y\\In", false)); // not into itself
    EXPECT_FALSE(Repo->KeyExists(u"\\Z\\Y\\In"));
    EXPECT_FALSE(Repo->MoveKey(u"\\Z", u"\\Q\\" + String(300, u'q'), false));
    EXPECT_FALSE(Repo->KeyExists(u"\\Q"));
}

TEST_P(RepositoryTest, TypedValuesRoundTrip) {
    Repo->SetRootKey(ROOT);
    ASSERT_TRUE(Repo->OpenKey(u"\\Values", true));
    const TDateTime when = 45000.75; // a date with a time of day
    Repo->WriteBool(u"Bool", true);
    Repo->WriteCurrency(u"Curr", 1234567);
    Repo->WriteDate(u"Date", when);
    Repo->WriteTime(u"Time", when);
    Repo->WriteDateTime(u"DateTime", when);
    Repo->WriteFloat(u"Float", 2.5);
    Repo->WriteInteger(u"Int", -7);
    Repo->WriteString(u"Str", u"Účet \"A\"");
    EXPECT_TRUE(Repo->ReadBool(u"Bool"));
    EXPECT_EQ(Repo->ReadCurrency(u"Curr"), 1234567);
    for (const char16_t* name : {u"Date", u"Time", u"DateTime"}) {
        EXPECT_EQ(Repo->GetDataType(name), qxDateTime);
        EXPECT_EQ(Repo->ReadDate(name), when);
        EXPECT_EQ(Repo->ReadTime(name), when);
        EXPECT_EQ(Repo->ReadDateTime(name), when);
    }
    EXPECT_EQ(Repo->ReadFloat(u"Float"), 2.5);
    EXPECT_EQ(Repo->ReadInteger(u"Int"), -7);
    EXPECT_EQ(Repo->ReadString(u"str"), u"Účet \"A\"");
    EXPECT_EQ(Repo->GetDataType(u"Curr"), qxCurrency);
    EXPECT_EQ(Repo->GetDataType(u"Bool"), qxBoolean);

    TQxDataInfo info;
    ASSERT_TRUE(Repo->GetDataInfo(u"Int", info));
    EXPECT_EQ(info.DataType, qxInteger);
    EXPECT_EQ(info.DataSize, 4);
    info.DataSize = 99;
    EXPECT_FALSE(Repo->GetDataInfo(u"Missing", info));
    EXPECT_EQ(info.DataSize, 99); // left as it was
    EXPECT_EQ(Repo->GetDataSize(u"Missing"), -1);

    ASSERT_TRUE(Repo->OpenKey(u"Sub", true));
    ASSERT_TRUE(Repo->OpenKey(u"\\Values", false));
    TQxKeyInfo keyInfo;
    ASSERT_TRUE(Repo->GetKeyInfo(keyInfo));
    EXPECT_EQ(keyInfo.NumSubKeys, 1);
    EXPECT_EQ(keyInfo.MaxSubKeyLen, 3);
    EXPECT_EQ(keyInfo.NumValues, 8);
    EXPECT_EQ(keyInfo.MaxValueLen, 8);
    EXPECT_TRUE(Repo->HasSubKeys());

    EXPECT_TRUE(Repo->RenameValue(u"Int", u"Number"));
    EXPECT_FALSE(Repo->RenameValue(u"Number", u"Float")); // taken
    EXPECT_EQ(Repo->ReadInteger(u"Number"), -7);
    EXPECT_TRUE(Repo->DeleteValue(u"Number"));
    EXPECT_FALSE(Repo->ValueExists(u"Number"));
    EXPECT_FALSE(Repo->RenameKey(u"Sub", String(256, u'r')));
    EXPECT_FALSE(Repo->RenameKey(u"Sub", u"A\\B"));
    EXPECT_TRUE(Repo->RenameKey(u"Sub", u"Renamed"));
    EXPECT_TRUE(Repo->KeyExists(u"\\Values\\Renamed"));
}

TEST_P(RepositoryTest, BinaryData) {
    Repo->SetRootKey(ROOT);
    ASSERT_TRUE(Repo->OpenKey(u"\\Bin", true));
    const uint8_t bytes[] = {0x00, 0xCA, 0xFE, 0x7F};
    Repo->WriteBinaryData(u"Blob", bytes, 4);
    void* buffer = nullptr;
    ASSERT_EQ(Repo->ReadBinaryData(u"Blob", buffer), 4);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::memcmp(buffer, bytes, 4), 0);
    // a buffer that is given is refused and left alone
    void* given = buffer;
    try {
        Repo->ReadBinaryData(u"Blob", given);
        ADD_FAILURE() << "no error";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 1800);
        EXPECT_EQ(e.Message(), u"PointerMustBeNil");
        EXPECT_EQ(e.Severity(), esFatal);
    }
    EXPECT_EQ(given, buffer);
    std::free(buffer);

    // size 0 writes an empty byte array
    Repo->WriteBinaryData(u"Empty", nullptr, 0);
    EXPECT_EQ(Repo->GetDataType(u"Empty"), qxBinary);
    const Variant empty = Repo->Storage()->ReadData(u"Empty");
    ASSERT_TRUE(VarIsArray(empty));
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    void* none = nullptr;
    EXPECT_EQ(Repo->ReadBinaryData(u"Empty", none), 0);
    // a value that is no array reads as nothing
    Repo->WriteString(u"Text", u"abc");
    EXPECT_EQ(Repo->ReadBinaryData(u"Text", none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST_P(RepositoryTest, MultiValueReadsAndWrites) {
    Repo->SetRootKey(ROOT);
    Variant values = VarArrayCreate({0, 2}, varVariant);
    VarArrayPut(values, Variant(u"x"), {0});
    VarArrayPut(values, Variant(5), {1});
    // the key is made and, without StayIn, the current key stays where it was
    EXPECT_FALSE(Repo->WriteValuesEx(u"\\Multi", false, false, u"S;N;", values));
    ASSERT_TRUE(Repo->WriteValuesEx(u"\\Multi", true, false, u"S;N;", values));
    EXPECT_EQ(Repo->CurrentPath(), u"\\");
    EXPECT_EQ(Repo->Storage()->Get_CurrentPath(), u"\\");
    Variant read;
    ASSERT_TRUE(Repo->ReadValuesEx(u"\\Multi", false, true, u"S;N;", read));
    EXPECT_EQ(Repo->CurrentPath(), u"\\Multi");
    EXPECT_EQ(VarArrayGet(read, {0}).AsString(), u"x");
    EXPECT_EQ(VarArrayGet(read, {1}).AsInteger(), 5);
    // a missing key or value answers False
    EXPECT_FALSE(Repo->ReadValuesEx(u"\\Nothing", false, false, u"S;", read));
    EXPECT_FALSE(Repo->ReadValuesEx(u"\\Multi", false, false, u"S;Other;", read));
    // relative with StayIn: appended to the cached path
    ASSERT_TRUE(Repo->WriteValuesEx(u"Child", true, true, u"S", values));
    EXPECT_EQ(Repo->CurrentPath(), u"\\Multi\\Child");
    Variant one = VarArrayCreate({0, 0}, varVariant);
    Repo->ReadValues(u"S", one);
    EXPECT_EQ(VarArrayGet(one, {0}).AsString(), u"x");
}

TEST_P(RepositoryTest, TextExport) {
    Repo->SetRootKey(ROOT);
    ASSERT_TRUE(Repo->OpenKey(u"\\Config", true));
    Repo->WriteInteger(u"Count", 5);
    Repo->WriteBool(u"Visible", true);
    Repo->WriteString(u"Title", u"Hlavný \"panel\"");
    const uint8_t bytes[] = {0x0A, 0xFF};
    Repo->WriteBinaryData(u"Bits", bytes, 2);
    ASSERT_TRUE(Repo->OpenKey(u"Sub", true));
    ASSERT_TRUE(Repo->OpenKey(u"\\Config", false));
    const String file = HostOf->Dir.File("config.txt");
    EXPECT_TRUE(Repo->SaveKeyToText(file));
    EXPECT_EQ(Repo->CurrentPath(), u"\\Config");
    std::string text = FileText(file);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3); // UTF-8, with or without its mark
    EXPECT_EQ(text, "[\\Config]\r\nCount=integer:5\r\nVisible=boolean:True\r\nTitle=\"Hlavný \"panel\"\"\r\n"
                    "Bits=binary:0AFF\r\n\r\n\r\n[\\Config\\Sub]\r\n\r\n\r\n");
}

TEST_P(RepositoryTest, SaveAndLoadKeyKeepTypes) {
    Repo->SetRootKey(ROOT);
    ASSERT_TRUE(Repo->OpenKey(u"\\Src", true));
    Repo->WriteString(u"Line=breaks", u"a\r\nb\\c=d");
    Repo->WriteCurrency(u"Curr", -15000);
    Repo->WriteFloat(u"Float", 0.1);
    Repo->WriteDateTime(u"When", 45000.5);
    const uint8_t bytes[] = {1, 2, 3};
    Repo->WriteBinaryData(u"Bin", bytes, 3);
    ASSERT_TRUE(Repo->OpenKey(u"Deep\\Er", true));
    Repo->WriteInteger(u"N", 3000000);
    ASSERT_TRUE(Repo->OpenKey(u"\\Src", false));
    const String file = HostOf->Dir.File("src.key");
    ASSERT_TRUE(Repo->SaveKey(file));

    ASSERT_TRUE(Repo->OpenKey(u"\\Dst", true));
    ASSERT_TRUE(Repo->LoadKey(file));
    EXPECT_EQ(Repo->ReadString(u"Line=breaks"), u"a\r\nb\\c=d");
    EXPECT_EQ(Repo->ReadCurrency(u"Curr"), -15000);
    EXPECT_EQ(Repo->ReadFloat(u"Float"), 0.1);
    EXPECT_EQ(Repo->GetDataType(u"When"), qxDateTime);
    EXPECT_EQ(Repo->GetDataType(u"Bin"), qxBinary);
    ASSERT_TRUE(Repo->OpenKey(u"Deep\\Er", false));
    EXPECT_EQ(Repo->ReadInteger(u"N"), 3000000);

    // plain INI text: sections are subkeys, entries string values
    const String ini = HostOf->Dir.File("plain.ini");
    std::ofstream(ToUtf8(ini)) << "[\\]\nRoot = r\n[Texts\\Menu]\nFile=Súbor\n";
    ASSERT_TRUE(Repo->OpenKey(u"\\Plain", true));
    ASSERT_TRUE(Repo->LoadKey(ini));
    EXPECT_EQ(Repo->ReadString(u"Root"), u"r");
    ASSERT_TRUE(Repo->OpenKey(u"Texts\\Menu", false));
    EXPECT_EQ(Repo->ReadString(u"file"), u"Súbor");
    EXPECT_FALSE(Repo->LoadKey(HostOf->Dir.File("missing.ini")));
    // a damaged typed file loads nothing
    std::ofstream(ToUtf8(ini)) << ";KelvaraBank repository 1\r\n[\\]\r\nA=6:1\r\nB=9:x\r\n";
    ASSERT_TRUE(Repo->OpenKey(u"\\Damaged", true));
    EXPECT_FALSE(Repo->LoadKey(ini));
    EXPECT_FALSE(Repo->ValueExists(u"A"));
    // a key name the storage refuses loads nothing, not even into another key
    std::ofstream(ToUtf8(ini)) << "[" << std::string(300, 'k') << "]\nA=1\n";
    EXPECT_FALSE(Repo->LoadKey(ini));
    EXPECT_FALSE(Repo->ValueExists(u"A"));
    Repo->CloseKey();
    EXPECT_FALSE(Repo->ValueExists(u"A"));
}

TEST_P(RepositoryTest, LocalStorageGoesBackToItsCacheAndServerIsAnother) {
    const String id = Repo->Storage()->Get_Id();
    EXPECT_EQ(Repo->CurrentUser(), QRLSystem::GetUserName());
    // the file: SQLite's, or the Firebird database's path on the server
    EXPECT_EQ(Repo->FileName(), THostDatabase::Parse(HostOf->LocalFile).Path);
    Repo->SetRootKey(ROOT);
    ASSERT_TRUE(Repo->OpenKey(u"\\OnlyLocal", true));
    Repo.reset();
    TQxRepository again(HostOf->Context, true);
    EXPECT_EQ(again.Storage()->Get_Id(), id); // handed out again by the cache

    TQxRepository server(HostOf->Context, false);
    EXPECT_EQ(server.FileName(), THostDatabase::Parse(HostOf->ServerFile).Path);
    server.SetRootKey(ROOT);
    EXPECT_FALSE(server.KeyExists(u"\\OnlyLocal"));
    ASSERT_TRUE(server.OpenKey(u"\\Shared", true));
    server.WriteString(u"V", u"s");

    // the server storage is the stored tree of the backend's own database
    IPtr<TQxHostBackendService> svc(new TQxHostBackendService(HostOf->ServerFile));
    auto storage = svc->SessionOf(NoConnection)->GetRepository();
    ASSERT_TRUE(storage->OpenKey(u"\\Shared", false));
    EXPECT_EQ(storage->ReadData(u"V").AsString(), u"s");
}

TEST_P(RepositoryTest, KeyLocksBetweenHolders) {
    Repo->SetRootKey(ROOT);
    ASSERT_TRUE(Repo->OpenKey(u"\\Locked", true));
    TQxRepository other(HostOf->Context, true);
    other.SetRootKey(ROOT);
    ASSERT_TRUE(other.OpenKey(u"\\Locked", false));
    bool was = false;
    EXPECT_TRUE(Repo->LockKey(was));
    EXPECT_TRUE(was);
    EXPECT_TRUE(Repo->LockKey(was)); // its own lock
    EXPECT_FALSE(was);
    EXPECT_FALSE(other.LockKey(was));
    EXPECT_FALSE(other.UnLockKey());
    EXPECT_TRUE(Repo->UnLockKey());
    EXPECT_TRUE(other.LockKey(was));
    // a storage that closes gives its locks back
    other.Storage()->Close();
    EXPECT_TRUE(Repo->LockKey(was));
    EXPECT_TRUE(was);
}

INSTANTIATE_TEST_SUITE_P(Engines, RepositoryTest, testing::Values(Engine::SQLite, Engine::Firebird), EngineName);

TEST(Repository, ContextWithoutStorageServices) {
    IPtr<IQxApplicationContext> bare(new TQxApplicationContext());
    EXPECT_THROW(TQxRepository(bare, true), EInvalidCast);
    EXPECT_THROW(TQxRepository(bare, false), EInvalidCast);
    Supports<IQxDisposable>(bare)->Dispose();
}

// The server's store is made by the first requests of its clients, often many at once: a storage that opens
// the new file while another connection still writes it (before the file keeps its log beside it) waits for
// that writer, as for any other, instead of failing at once with the file locked.
TEST(Repository, AStorageOpeningANewFileThatAnotherConnectionWritesWaitsForIt) {
    ReposHost host;
    TSQLite3Database other;
    other.SetFileName(host.ServerFile);
    other.Open();
    other.SetBusyTimeOut(10000);
    other.ExecSQL(u"BEGIN IMMEDIATE");
    other.ExecSQL(u"CREATE TABLE OTHER (A INTEGER)");
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.ExecSQL(u"COMMIT");
    });
    std::string why;
    try {
        TQxRepository server(host.Context, false);
        server.SetRootKey(ROOT);
        EXPECT_TRUE(server.OpenKey(u"\\Shared", true));
    } catch (const Exception& E) {
        why = ToUtf8(E.Message());
    }
    writer.join();
    EXPECT_EQ(why, "");
}

} // namespace

namespace {

// The frame lies below the backend: its repository is served by this one where the context has storage.
TEST(Repository, ServesTheFramesRepository) {
    InitializeuRepos();
    ReposHost host;
    const String file = host.Dir.File("Storage.stf");
    std::ofstream(ToUtf8(file)) << "[\\]\nRoot=r\n[Texts\\Menu]\nFile=Súbor\n";
    {
        TQxHostRepository frame(host.Context, true);
        EXPECT_FALSE(frame.KeyExists(u"\\LANG\\cs"));
        ASSERT_TRUE(frame.OpenKey(u"\\LANG\\cs", true));
        frame.LoadKey(file);
        EXPECT_THROW(frame.LoadKey(host.Dir.File("missing.stf")), EQxRepository);
        frame.WriteString(u"MachineName", u"PC");
        EXPECT_EQ(frame.ReadString(u"Nothing"), u"");
        frame.CloseKey();
    }
    TQxRepository repo(host.Context, true);
    repo.SetRootKey(ROOT);
    ASSERT_TRUE(repo.OpenKey(u"\\LANG\\cs", false));
    EXPECT_EQ(repo.ReadString(u"Root"), u"r");
    EXPECT_EQ(repo.ReadString(u"MachineName"), u"PC");
    ASSERT_TRUE(repo.OpenKey(u"Texts\\Menu", false));
    EXPECT_EQ(repo.ReadString(u"File"), u"Súbor");
    {
        TQxHostRepository frame(host.Context, true);
        EXPECT_TRUE(frame.DeleteKey(u"\\LANG\\cs"));
    }
    EXPECT_FALSE(repo.KeyExists(u"\\LANG\\cs"));

    // a context without storage services keeps the frame on its own store
    IPtr<IQxApplicationContext> bare(new TQxApplicationContext());
    {
        TQxHostRepository frame(bare, true);
        ASSERT_TRUE(frame.OpenKey(u"\\KbBackendTestOnly", true));
        EXPECT_TRUE(frame.DeleteKey(u"\\KbBackendTestOnly"));
    }
    Supports<IQxDisposable>(bare)->Dispose();
    FinalizeuRepos();
}

} // namespace

namespace {

// The host's local storage, through which another holder acts right after the keys of a key were listed:
// what another user of the store may do at that moment.
class TListingStorage : public TInterfacedObject, public IQxComStorage {
    QX_CLASS(TListingStorage, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxComStorage)
public:
    TListingStorage(const IPtr<IQxComStorage>& AInner, std::function<void()> AAfterListing)
        : fInner(AInner), fAfterListing(std::move(AAfterListing)) {}
    void GetKeyNames(TStrings* AStrings) override {
        fInner->GetKeyNames(AStrings);
        if (auto act = std::exchange(fAfterListing, nullptr)) act();
    }
    String Get_CurrentMachine() override { return fInner->Get_CurrentMachine(); }
    String Get_CurrentPath() override { return fInner->Get_CurrentPath(); }
    String Get_CurrentUser() override { return fInner->Get_CurrentUser(); }
    String Get_FileName() override { return fInner->Get_FileName(); }
    String Get_Id() override { return fInner->Get_Id(); }
    TQxRootKey Get_RootKey() override { return fInner->Get_RootKey(); }
    void Set_RootKey(TQxRootKey A) override { fInner->Set_RootKey(A); }
    String Get_RootPath() override { return fInner->Get_RootPath(); }
    void Close() override { fInner->Close(); }
    void CloseKey() override { fInner->CloseKey(); }
    bool CloseStorage() override { return fInner->CloseStorage(); }
    bool CreateKey(const String& A) override { return fInner->CreateKey(A); }
    bool DeleteKey(const String& A) override { return fInner->DeleteKey(A); }
    bool DeleteValue(const String& A) override { return fInner->DeleteValue(A); }
    bool GetDataInfo(const String& A, Variant& V) override { return fInner->GetDataInfo(A, V); }
    Integer GetDataSize(const String& A) override { return fInner->GetDataSize(A); }
    TQxStorageDataType GetDataType(const String& A) override { return fInner->GetDataType(A); }
    bool GetKeyInfo(Variant& V) override { return fInner->GetKeyInfo(V); }
    String GetStringOfType(TQxStorageDataType A) override { return fInner->GetStringOfType(A); }
    void GetValueNames(TStrings* A) override { fInner->GetValueNames(A); }
    bool HasSubKeys() override { return fInner->HasSubKeys(); }
    bool KeyExists(const String& A) override { return fInner->KeyExists(A); }
    bool LoadKey(const String& A) override { return fInner->LoadKey(A); }
    bool LockKey(bool& A) override { return fInner->LockKey(A); }
    bool MoveKey(const String& A, const String& B, bool D) override { return fInner->MoveKey(A, B, D); }
    void Open(const String& A, const String& B) override { fInner->Open(A, B); }
    bool OpenKey(const String& A, bool C) override { return fInner->OpenKey(A, C); }
    Variant ReadData(const String& A) override { return fInner->ReadData(A); }
    void ReadValues(const String& A, Variant& V) override { fInner->ReadValues(A, V); }
    bool ReadValuesEx(const String& K, bool C, bool S, const String& N, Variant& V) override {
        return fInner->ReadValuesEx(K, C, S, N, V);
    }
    bool RenameStorage(const String& A, const String& B) override { return fInner->RenameStorage(A, B); }
    bool RenameValue(const String& A, const String& B) override { return fInner->RenameValue(A, B); }
    bool SaveKey(const String& A) override { return fInner->SaveKey(A); }
    bool UnLockKey() override { return fInner->UnLockKey(); }
    bool ValueExists(const String& A) override { return fInner->ValueExists(A); }
    void WriteData(const String& A, const Variant& V) override { fInner->WriteData(A, V); }
    void WriteValues(const String& A, const Variant& V) override { fInner->WriteValues(A, V); }
    bool WriteValuesEx(const String& K, bool C, bool S, const String& N, const Variant& V) override {
        return fInner->WriteValuesEx(K, C, S, N, V);
    }
    TBytes GetStorageBytes() override { return fInner->GetStorageBytes(); }
    TGUID GetTimestamp() override { return fInner->GetTimestamp(); }

private:
    IPtr<IQxComStorage> fInner;
    std::function<void()> fAfterListing;
};

class TOneStorageCache : public TInterfacedObject, public IQxLocalStorageCache, public IQxLocalStorageACe {
    QX_CLASS(TOneStorageCache, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxLocalStorageCache, IQxLocalStorageACe)
public:
    explicit TOneStorageCache(const IPtr<IQxComStorage>& AStorage) : fStorage(AStorage) {}
    void GetStorage(IPtr<IQxComStorage>& AStorage) override { AStorage = std::exchange(fStorage, nullptr); }
    void ReturnStorage(const IPtr<IQxComStorage>&) override {}
    IPtr<IQxLocalStorageCache> GetLocalStorageCache() override { return IPtr<IQxLocalStorageCache>(this); }

private:
    IPtr<IQxComStorage> fStorage;
};

} // namespace

// Another holder deletes a key between the listing of its parent's keys and its export: the export goes on
// with the keys that are there and writes nothing of the one that went. The export used to stay at the parent
// and give its values and keys again under the gone key's name, each a level deeper, without end.
TEST(Repository, TextExportOfAKeyAnotherHolderDeletesMeanwhile) {
    ReposHost host;
    {
        TQxRepository r(host.Context, true);
        r.SetRootKey(ROOT);
        for (auto k : {u"\\E\\A", u"\\E\\B", u"\\E\\C"}) ASSERT_TRUE(r.OpenKey(k, true));
        ASSERT_TRUE(r.OpenKey(u"\\E", false));
        r.WriteInteger(u"N", 1);
    }
    auto deleteB = [&] {
        IPtr<IQxComStorage> direct = NewHostStorage(host.LocalFile);
        direct->Set_RootKey(ROOT);
        ASSERT_TRUE(direct->DeleteKey(u"\\E\\B"));
    };
    auto storage = IPtr<IQxComStorage>(new TListingStorage(NewHostStorage(host.LocalFile), deleteB));
    auto internals = Supports<IQxApplicationContextInternals>(host.Context);
    internals->UnregisterExtension(IQxLocalStorageACe::IID, false);
    internals->RegisterExtension(IQxLocalStorageACe::IID,
                                 IPtr<IInterface>(static_cast<IQxLocalStorageACe*>(new TOneStorageCache(storage))));
    TQxRepository r(host.Context, true);
    r.SetRootKey(ROOT);
    ASSERT_TRUE(r.OpenKey(u"\\E", false));
    const String file = host.Dir.File("e.txt");
    EXPECT_TRUE(r.SaveKeyToText(file));
    EXPECT_EQ(r.CurrentPath(), u"\\E");
    std::string text = FileText(file);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    EXPECT_EQ(text, "[\\E]\r\nN=integer:1\r\n\r\n\r\n[\\E\\A]\r\n\r\n\r\n[\\E\\C]\r\n\r\n\r\n");
}
