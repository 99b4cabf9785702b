// The embedded backend session over temporary SQLite databases: collations, prepared statements with
// paging, the repository tree, the transaction scope, object IDs, and the action and entity records.
#include <gtest/gtest.h>

#include <functional>

#include "BackendTestSupport.h"
#include "HostTestSupport.h"
#include "runtime/iOID.h"
#include "runtime/uCoreFunc.h"
#include "backend/Backend.Db.Types.h"
#include "system/uError.h"
#include "backend/uHostBackend.h"
#include "backend/uHostStorage.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"

using namespace Core::Types;
using backend_test::MemoryWriter;
using backend_test::RoundTrip;
using backend_test::TempDir;
using namespace backend_test;

namespace {

} // namespace

TEST(HostSession, StatementsBindNamesPageAndKeepNulls) {
    Host h;
    h.Exec(u"CREATE TABLE T (ID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(30), QTY INTEGER, PRICE REAL, DATA BLOB, NOTE TEXT, BIG BIGINT)");
    auto insert = h.Sql(u"INSERT INTO T (ID, NAME, QTY, PRICE, DATA, NOTE, BIG) VALUES (:ID, :NAME, :QTY, :PRICE, :DATA, :NOTE, :BIG)");
    for (int i = 1; i <= 5; ++i) {
        TQxInputRowBuffer p;
        p.NewStrData(u"ID", IntToStr(i));
        p.NewStrData(u"NAME", u"Položka " + IntToStr(i));
        p.NewIntDataN(u"QTY", i == 3 ? Maybe::Nothing<Integer>() : Maybe::Just<Integer>(i * 10));
        p.NewFloatData(u"PRICE", i * 1.5, dtFloat);
        p.NewBlobData(u"DATA", TBytes{static_cast<uint8_t>(i)});
        p.NewMemoData(u"NOTE", u"poznámka");
        p.NewInt64Data(u"BIG", (1LL << 40) + i);
        insert->BindServerInputParams(&p);
        insert->Insert(&p);
    }
    EXPECT_EQ(h.Sql(u"SELECT COUNT(*) FROM T")->GetObjectCount(), 5);
    EXPECT_TRUE(h.Session->GetSQLCommand(u"SELECT COUNT(*) FROM T", [](bool&) -> String { throw TError(u"not asked"); }).fSecond);

    // a page of two rows, the statement held, the rest read later through the hold ID
    auto select = h.Sql(u"SELECT ID, NAME, QTY, PRICE, DATA, NOTE, BIG FROM T ORDER BY ID");
    EXPECT_TRUE(select->GetIsSelectSQL());
    TQxParamMultiRowsBuffer rows;
    TQxInputRowBuffer none;
    select->Execute(&none, &rows);
    EXPECT_EQ(rows.Structure()->Field(2).fDataType, dtInteger);
    EXPECT_EQ(rows.Structure()->Field(4).fDataType, dtVarBytes);
    EXPECT_EQ(rows.Structure()->Field(5).fDataType, dtMemo);
    EXPECT_EQ(rows.Structure()->Field(6).fDataType, dtInt64);
    bool more = true;
    for (int i = 0; i < 2; ++i) {
        rows.NewRow();
        select->Fetch(&rows);
        more = select->Next();
    }
    ASSERT_TRUE(more);
    const String holdId = h.Session->HoldSQLCommand(u"K", CreateGUID(), 7, Maybe::Nothing<String>(), Core::Types::TPair<bool, IPtr<IQxSQLCommand>>::Create(false, select));
    THoldSQLCommand held;
    ASSERT_TRUE(h.Session->GetHoldSQLCommand(holdId, held));
    EXPECT_EQ(held.Code, 7);
    TQxParamMultiRowsBuffer rest;
    rest.Structure()->AssignFrom(rows.Structure());
    while (!held.SQLCommand.fSecond->GetEOF()) {
        rest.NewRow();
        held.SQLCommand.fSecond->Fetch(&rest);
        held.SQLCommand.fSecond->Next();
    }
    h.Session->ReleaseHoldSQLCommand(holdId);
    EXPECT_FALSE(h.Session->GetHoldSQLCommand(holdId, held));
    ASSERT_EQ(rest.RowCount(), 3);
    rest.FirstRow();
    EXPECT_EQ(rest.GetStrData(u"ID"), u"3");
    EXPECT_TRUE(rest.GetIntDataN(u"QTY").GetIsNothing()); // NULL in, NULL out
    EXPECT_EQ(rest.GetStrData(u"NAME"), u"Položka 3");
    EXPECT_EQ(rest.GetBlobData(4), TBytes{3});
    EXPECT_EQ(rest.GetInt64Data(u"BIG"), (1LL << 40) + 3);

    // a null parameter is stored as NULL
    TQxInputRowBuffer upd;
    upd.NewStrDataN(u"NAME", Maybe::Nothing<String>());
    upd.NewStrData(u"ID", u"1");
    auto update = h.Sql(u"UPDATE T SET NAME = :NAME WHERE ID = :ID");
    EXPECT_TRUE(update->Save(&upd));
    EXPECT_EQ(update->RowsAffected(), 1);
    EXPECT_EQ(Column0(h, u"SELECT COUNT(*) FROM T WHERE NAME IS NULL"), std::vector<String>{u"1"});
    TQxInputRowBuffer nobody;
    nobody.NewStrData(u"NAME", u"x");
    nobody.NewStrData(u"ID", u"99");
    EXPECT_FALSE(update->Save(&nobody));

    // load by object ID, delete, statement structure without running it
    TQxRowBuffer one;
    auto load = h.Sql(u"SELECT ID, PRICE FROM T WHERE ID = :ID");
    ASSERT_TRUE(load->Load(u"2", &one));
    EXPECT_EQ(one.GetFloatData(1), 3.0);
    EXPECT_FALSE(load->Load(u"77", &one));
    EXPECT_TRUE(h.Sql(u"DELETE FROM T WHERE ID = :ID")->Delete(u"2", 1));
    EXPECT_FALSE(h.Sql(u"DELETE FROM T WHERE ID = :ID")->Delete(u"2", 1));
    TQxRowBufferStructure shape(nullptr);
    h.Sql(u"SELECT ID, QTY FROM T WHERE QTY > :MIN")->PrepareStructure(&shape, nullptr);
    EXPECT_EQ(shape.Text(), u"ID;QTY");

    // a parameter without a value is an error, not a silent NULL
    TQxInputRowBuffer missing;
    missing.NewStrData(u"OTHER", u"x");
    EXPECT_THROW(h.Sql(u"DELETE FROM T WHERE ID = :ID")->Insert(&missing), TError);
    // a text longer than its declared column is refused, not cut
    TQxParamMultiRowsBuffer narrow;
    h.Exec(u"CREATE TABLE N (S VARCHAR(3))");
    h.Exec(u"INSERT INTO N (S) VALUES ('dlhý text')");
    auto longer = h.Sql(u"SELECT S FROM N");
    longer->Execute(&none, &narrow);
    narrow.NewRow();
    EXPECT_THROW(longer->Fetch(&narrow), QxError);
}

// A result whose row cannot be laid out (two texts each declared half the largest row) fails while its
// structure is built. The structure must not stay half built: a later Load or Execute skipped the build
// for a structure that had fields and filled rows past a record of no size.
TEST(HostSession, AStructureThatFailsToBuildIsLeftEmpty) {
    Host h;
    h.Exec(u"CREATE TABLE W (ID VARCHAR(10), A VARCHAR(5000000), B VARCHAR(5000000))");
    h.Exec(u"INSERT INTO W (ID, A, B) VALUES ('1', 'prvý', 'druhý')");
    TQxInputRowBuffer none;
    // the structure a failed build filled stays empty, and the next use builds it again (and fails again)
    TQxRowBuffer row;
    EXPECT_THROW(h.Sql(u"SELECT ID, A, B FROM W WHERE ID = :ID")->Load(u"1", &row), EAssertionFailed);
    EXPECT_EQ(row.Structure()->FieldCount(), 0);
    EXPECT_THROW(h.Sql(u"SELECT ID, A, B FROM W WHERE ID = :ID")->Load(u"1", &row), EAssertionFailed);
    TQxParamMultiRowsBuffer rows;
    EXPECT_THROW(h.Sql(u"SELECT ID, A, B FROM W")->Execute(&none, &rows), EAssertionFailed);
    EXPECT_EQ(rows.Structure()->FieldCount(), 0);
    TQxRowBufferStructure shape(nullptr);
    EXPECT_THROW(h.Sql(u"SELECT ID, A, B FROM W")->PrepareStructure(&shape, nullptr), EAssertionFailed);
    EXPECT_EQ(shape.FieldCount(), 0);
    // a result that fits is built as before
    ASSERT_TRUE(h.Sql(u"SELECT ID, A FROM W WHERE ID = :ID")->Load(u"1", &row));
    EXPECT_EQ(row.Structure()->Text(), u"ID;A");
    EXPECT_EQ(row.GetStrData(1), u"prvý");
}

TEST(HostSession, TransactionScope) {
    Host h;
    h.Exec(u"CREATE TABLE T (N INTEGER)");
    auto conn = h.Session->GetConnection();
    auto insert = [&](int n) {
        TQxInputRowBuffer p;
        p.NewIntData(u"N", n);
        h.Sql(u"INSERT INTO T (N) VALUES (:N)")->Insert(&p);
    };
    EXPECT_EQ(Transaction::Execute<int>(h.Context, [&] {
                  EXPECT_TRUE(conn->InTransaction());
                  insert(1);
                  return 5;
              }, false),
              5);
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_THROW(Transaction::Execute<int>(h.Context, [&]() -> int {
                     insert(2);
                     throw TError(u"zlyhalo");
                 }, false),
                 TError);
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_EQ(Column0(h, u"SELECT N FROM T"), std::vector<String>{u"1"});

    // inside an open transaction the scope neither commits nor rolls back
    conn->StartTransaction(taReadCommited);
    EXPECT_THROW(Transaction::Execute<int>(h.Context, [&]() -> int {
                     insert(3);
                     throw TError(u"vnútri");
                 }, false),
                 TError);
    EXPECT_TRUE(conn->InTransaction());
    conn->Commit();
    EXPECT_EQ(Column0(h, u"SELECT N FROM T ORDER BY N"), (std::vector<String>{u"1", u"3"}));
    Transaction::Execute<int>(h.Context, [&] {
        EXPECT_FALSE(conn->InTransaction());
        return 0;
    }, true);
}

TEST(HostSession, RepositoryTreeInTheDatabase) {
    TempDir dir;
    const String file = dir.File("repo.db");
    {
        IPtr<TQxHostBackendService> svc(new TQxHostBackendService(file));
        auto repo = svc->SessionOf(NoConnection)->GetRepository();
        repo->Set_RootKey(ROOT);
        EXPECT_FALSE(repo->OpenKey(u"\\Software\\Banka", false));
        ASSERT_TRUE(repo->OpenKey(u"\\Software\\Banka", true));
        EXPECT_EQ(repo->Get_CurrentPath(), u"\\Software\\Banka");
        Variant bytes = VarArrayCreate({0, 1}, varByte);
        VarArrayPut(bytes, 0xCA, {0});
        VarArrayPut(bytes, 0xFE, {1});
        repo->WriteData(u"Meno", u"Účet");
        repo->WriteData(u"Pocet", 42);
        repo->WriteData(u"Kurz", 1.25);
        repo->WriteData(u"Platny", true);
        repo->WriteData(u"Data", bytes);
        repo->WriteData(u"Suma", VarFromCurrency(123456));
        EXPECT_EQ(repo->GetDataType(u"meno"), qxString);
        EXPECT_EQ(repo->GetDataType(u"Data"), qxBinary);
        EXPECT_EQ(repo->GetDataType(u"Chyba"), qxUnknown);
        ASSERT_TRUE(repo->OpenKey(u"Pobocky\\Bratislava", true));
        repo->WriteData(u"Kod", u"BA");
        repo->Set_RootKey(CURRENT_USER);
        EXPECT_FALSE(repo->KeyExists(u"\\Software"));
        // every change of the tree gives the storage a new timestamp
        const TGUID before = repo->GetTimestamp();
        repo->WriteData(u"Stamp", 1); // a value of the root of CURRENT_USER
        EXPECT_NE(repo->GetTimestamp(), before);
        EXPECT_FALSE(QRLGuid::IsNull(repo->GetTimestamp()));
    }
    IPtr<TQxHostBackendService> svc(new TQxHostBackendService(file));
    auto repo = svc->SessionOf(NoConnection)->GetRepository();
    repo->Set_RootKey(ROOT);
    ASSERT_TRUE(repo->OpenKey(u"\\SOFTWARE\\banka", false));
    EXPECT_EQ(repo->ReadData(u"MENO").AsString(), u"Účet");
    EXPECT_EQ(repo->ReadData(u"Pocet").AsInteger(), 42);
    EXPECT_EQ(repo->ReadData(u"Kurz").AsDouble(), 1.25);
    EXPECT_TRUE(repo->ReadData(u"Platny").AsBoolean());
    EXPECT_EQ(repo->ReadData(u"Suma").VType(), varCurrency);
    Variant data = repo->ReadData(u"Data");
    EXPECT_EQ(VarArrayHighBound(data, 1), 1);
    EXPECT_EQ(VarArrayGet(data, {1}).AsInteger(), 0xFE);
    EXPECT_TRUE(repo->ReadData(u"Chyba").IsEmpty());
    TStringList names;
    repo->GetValueNames(&names);
    EXPECT_EQ(names.Count(), 6);
    repo->GetKeyNames(&names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.Strings(0), u"Pobocky");
    EXPECT_TRUE(repo->DeleteValue(u"Kurz"));
    EXPECT_FALSE(repo->ValueExists(u"Kurz"));
    EXPECT_TRUE(repo->KeyExists(u"Pobocky\\Bratislava"));
    EXPECT_TRUE(repo->DeleteKey(u"\\Software"));
    EXPECT_FALSE(repo->KeyExists(u"\\Software\\Banka\\Pobocky\\Bratislava"));
    EXPECT_EQ(repo->Get_CurrentPath(), u"\\");
}

// Another connection deletes the key this storage stands in: a write there stores nothing, so it must not
// pass for done (the values went under a key no path reaches), nor may keys be made below the deleted one.
TEST(HostSession, AWriteUnderAKeyDeletedMeanwhileFails) {
    TempDir dir;
    const String file = dir.File("repo.db");
    IPtr<IQxComStorage> writer = NewHostStorage(file), other = NewHostStorage(file);
    writer->Set_RootKey(ROOT);
    other->Set_RootKey(ROOT);
    const struct {
        const char* Write;
        std::function<void()> Run;
    } writes[] = {
        {"WriteData", [&] { writer->WriteData(u"Mena", u"EUR"); }},
        {"WriteValues", [&] { writer->WriteValues(u"Mena;Pocet", VarArrayOf({Variant(u"EUR"), Variant(2)})); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.Write);
        ASSERT_TRUE(writer->OpenKey(u"\\Firma\\Pokladne", true));
        ASSERT_TRUE(other->DeleteKey(u"\\Firma"));
        const TGUID stamp = other->GetTimestamp();
        EXPECT_THROW(w.Run(), TError);
        EXPECT_EQ(other->GetTimestamp(), stamp);
        // the values stand nowhere, not even when the key is made again
        ASSERT_TRUE(other->OpenKey(u"\\Firma\\Pokladne", true));
        EXPECT_FALSE(other->ValueExists(u"Mena"));
        other->CloseKey();
        ASSERT_TRUE(other->DeleteKey(u"\\Firma"));
    }
    // keys below the deleted one are not made: the path would hang under nothing
    ASSERT_TRUE(writer->OpenKey(u"\\Firma\\Pokladne", true));
    ASSERT_TRUE(other->DeleteKey(u"\\Firma"));
    EXPECT_FALSE(writer->CreateKey(u"Hotovost"));
    EXPECT_FALSE(writer->OpenKey(u"Hotovost", true));
    EXPECT_FALSE(writer->WriteValuesEx(u"Hotovost", true, false, u"Mena", VarArrayOf({Variant(u"EUR")})));
    TStringList keys;
    other->GetKeyNames(&keys);
    EXPECT_EQ(keys.Count(), 0);
    // an absolute path still writes as before
    EXPECT_TRUE(writer->WriteValuesEx(u"\\Firma", true, true, u"Mena", VarArrayOf({Variant(u"EUR")})));
    ASSERT_TRUE(other->OpenKey(u"\\Firma", false));
    EXPECT_EQ(other->ReadData(u"Mena").AsString(), u"EUR");
}

TEST(HostSession, SessionServicesAndObjectIDs) {
    Host h;
    // the system's form: sequence digits lowest first, the infix "1" and the site "01"; never empty nor
    // a system identifier
    EXPECT_EQ(h.Session->CreateOID(CreateGUID()), u"1000000101");
    const String second = h.Session->CreateOID(CreateGUID());
    EXPECT_EQ(second, u"2000000101");
    EXPECT_TRUE(CFxOID::IsValid(second, u"1", u"01"));
    EXPECT_FALSE(IsEmptyOID(second));
    EXPECT_FALSE(IsSystemOID(second));
    EXPECT_EQ(OIDToNumber(second) - OIDToNumber(u"0000000101"), 2);
    EXPECT_NE(h.Session->TestConnection(u"").find(u"SQLite"), String::npos);
    h.Session->SetRunningTests(true);
    EXPECT_TRUE(h.Session->RunningTestsStarted());
    EXPECT_FALSE(h.Session->ClientInfo());
    EXPECT_TRUE(Supports<IQxServerLockTableProvider>(h.Session->LockServices()));
    // sessions of one connection are one; another connection gets its own
    const auto a = Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
    EXPECT_EQ(h.Service->SessionOf(a).get(), h.Service->SessionOf(a).get());
    EXPECT_NE(h.Service->SessionOf(a).get(), h.Session.get());
    EXPECT_TRUE(Supports<IEmptyMsg>(h.Service->Run(TNopeCmd::New(), a)));
}

// ---- action and entity records ------------------------------------------------------------------------

TEST(ActionItem, KeysSeparateTheirParts) {
    const TGUID cls = CreateGUID();
    TActionItem a = TActionItem::Create(cls, 5, true);
    a.ObjId = Maybe::Just<String>(u"12");
    TActionItem b = TActionItem::Create(cls, 51, true);
    b.ObjId = Maybe::Just<String>(u"2");
    EXPECT_NE(a.Key(true), b.Key(true));
    EXPECT_EQ(a.Key(false), QRLGuid::Pack(cls) + u"-15");
    TActionItem c = TActionItem::Create(cls, 5, false);
    EXPECT_EQ(c.Key(true), c.Key(false));
    EXPECT_EQ(c.Key(false), QRLGuid::Pack(cls) + u"05");
}

TEST(ActionItem, WireFormAndBatchRows) {
    TActionItem a = TActionItem::Create(CreateGUID(), 3, true);
    a.WithParams([](TQxInputRowBuffer* P) { P->NewStrData(u"KOD", u"X1"); });
    a.SQL = u"SELECT 1";
    a.DataSizeLimit = 4096;
    a.CheckOneRowAffected = true;
    a.UnstableInputParameters = true;
    a.Prepare = true;
    EXPECT_FALSE(a.HasAnyBatchRow());
    TQxParameters row;
    row.NewFromDataType(dtInteger, u"N")->SetAsInteger(1);
    for (int i = 0; i < 3; ++i) a.AppendBatchRow(&row);
    EXPECT_EQ(a.BatchRows->Get()->RowCount(), 3);
    EXPECT_EQ(a.BatchRows->Get()->Structure()->FieldCount(), 1);

    auto w = MemoryWriter();
    a.Serialize(w);
    TActionItem back;
    back.Deserialize(RoundTrip(w));
    EXPECT_EQ(back.PersistClassId, a.PersistClassId);
    EXPECT_EQ(back.Params->Get()->GetStrData(u"KOD"), u"X1");
    EXPECT_TRUE(back.ObjId.GetIsNothing());
    EXPECT_TRUE(back.HasAnyBatchRow());
    EXPECT_EQ(back.SQL, u"SELECT 1");
    EXPECT_EQ(back.DataSizeLimit, 4096);
    EXPECT_TRUE(back.CheckOneRowAffected && back.UnstableInputParameters);
    EXPECT_FALSE(back.Prepare || back.TriggeredByUser); // they do not travel

    TActionItem plain = TActionItem::Create(CreateGUID(), 1, false);
    plain.ObjId = Maybe::Just<String>(u"");
    auto pw = MemoryWriter();
    plain.Serialize(pw);
    TActionItem plainBack;
    plainBack.Deserialize(RoundTrip(pw));
    EXPECT_TRUE(plainBack.ObjId.GetIsJust() && plainBack.ObjId.fValue.empty());
    EXPECT_FALSE(plainBack.BatchRows);

    IPtr<IRc<TQxParamMultiRowsBuffer>> rows = TRc<TQxParamMultiRowsBuffer>::New(new TQxParamMultiRowsBuffer());
    TActionResult res = TActionResult::Create(rows, 4, true, 100, u"HOLD");
    auto rw = MemoryWriter();
    res.Serialize(rw);
    TActionResult resBack = TActionResult::Empty();
    resBack.Deserialize(RoundTrip(rw));
    EXPECT_EQ(resBack.RowsAffected, 4);
    EXPECT_TRUE(resBack.IsSelect);
    EXPECT_EQ(resBack.HoldSQLCommandID, u"HOLD");
    EXPECT_EQ(resBack.DataSizeLimit, 100);
    EXPECT_EQ(resBack.Rows->Get()->RowCount(), 0);
    EXPECT_THROW(TActionResult::Empty().Serialize(MemoryWriter()), EAssertionFailed);
}

TEST(EntityValues, ObjectIdColumnFoundOnce) {
    auto withId = TRc<TQxRowBuffer>::New(new TQxRowBuffer());
    TQxInputRowBuffer shape;
    shape.NewStrData(u"NAME", u"x");
    shape.NewStrData(u"id", u"123");
    withId->Get()->AssignFrom(&shape);
    IPtr<IEntityValues> v(new TEntityValues(withId, nullptr, TVec<TEntityValuesField>()));
    EXPECT_EQ(v->GetObjIdIndex(), 1);
    EXPECT_EQ(v->GetObjId(), u"123");
    auto without = TRc<TQxRowBuffer>::New(new TQxRowBuffer());
    IPtr<IEntityValues> n(new TEntityValues(without, nullptr, TVec<TEntityValuesField>()));
    EXPECT_EQ(n->GetObjIdIndex(), -1);
    EXPECT_EQ(n->GetObjId(), u"");
    IPtr<IEntityQuery> q(new TEntityQuery(CreateGUID(), CreateGUID(), TVec<TEntityQueryField>::FromArray({TEntityQueryField::Create(u"Owner", nullptr)})));
    EXPECT_EQ(q->GetFields().GetItem(0).fName, u"Owner");
}
