// The host session on each engine (an SQLite file and a Firebird database on the test server), with the
// same assertions: statements with named parameters, NULLs, paging through a held statement, transactions
// and what other sessions see of them, object IDs, the localization's collations, the dialect blocks and
// the entity commands.
#include <gtest/gtest.h>

#include <set>

#include "EntityTestSupport.h"
#include "HostTestSupport.h"
#include "backend/Backend.Db.h"
#include "backend/uHostEngine.h"
#include "runtime/iOID.h"
#include "runtime/iQRLGuids.h"

using namespace Core::Types;
using namespace backend_test;

namespace {

class HostEngines : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { KB_SKIP_WITHOUT_ENGINE(GetParam()); }
    // A text column of its own kind: a memo is a text blob in Firebird.
    String MemoType() const { return GetParam() == Engine::Firebird ? u"BLOB SUB_TYPE TEXT" : u"TEXT"; }
};

TMaybe<TSessionConnectionItem> NewConnection() {
    return Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
}

} // namespace

TEST(HostDatabase, LocationsNameTheirEngine) {
    struct Case {
        const char16_t* Text;
        THostEngineKind Engine;
        const char16_t *Host, *Path, *User, *Password;
        Integer Port;
    } cases[] = {
        {u"/data/firma.db", THostEngineKind::SQLite, u"", u"/data/firma.db", u"", u"", 3050},
        {u"sqlite:firma.db", THostEngineKind::SQLite, u"", u"firma.db", u"", u"", 3050},
        {u"firebird://db.firma.sk/srv/firma.fdb", THostEngineKind::Firebird, u"db.firma.sk", u"/srv/firma.fdb", u"", u"", 3050},
        {u"firebird://SYSDBA:tajné@127.0.0.1:3051//srv/firma.fdb", THostEngineKind::Firebird, u"127.0.0.1", u"/srv/firma.fdb",
         u"SYSDBA", u"tajné", 3051},
        {u"FIREBIRD://uctaren@server:3050/firma", THostEngineKind::Firebird, u"server", u"/firma", u"uctaren", u"", 3050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Text));
        const THostDatabase d = THostDatabase::Parse(c.Text);
        EXPECT_EQ(d.Engine, c.Engine);
        EXPECT_EQ(d.Host, c.Host);
        EXPECT_EQ(d.Path, c.Path);
        EXPECT_EQ(d.User, c.User);
        EXPECT_EQ(d.Password, c.Password);
        EXPECT_EQ(d.Port, c.Port);
        // the password never shows
        if (*c.Password) {
            EXPECT_EQ(d.Display().find(c.Password), String::npos);
        }
    }
    for (const char16_t* bad : {u"", u"sqlite:", u"firebird://server", u"firebird://server:99999/db", u"firebird://server:x/db",
                                u"postgres://server/db"})
        EXPECT_THROW(THostDatabase::Parse(bad), Exception) << ToUtf8(bad);
}

TEST_P(HostEngines, StatementsBindNamesPageAndKeepNulls) {
    Host h("host.db", GetParam());
    h.Exec(u"CREATE TABLE T (ID VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(30), QTY INTEGER, PRICE DOUBLE PRECISION, "
           u"DATA BLOB, NOTE " + MemoType() + u", BIG BIGINT, STAMP TIMESTAMP)");
    auto insert = h.Sql(u"INSERT INTO T (ID, NAME, QTY, PRICE, DATA, NOTE, BIG, STAMP) VALUES (:ID, :NAME, :QTY, :PRICE, :DATA, :NOTE, :BIG, :STAMP)");
    for (int i = 1; i <= 5; ++i) {
        TQxInputRowBuffer p;
        p.NewStrData(u"ID", IntToStr(i));
        p.NewStrData(u"NAME", u"Položka " + IntToStr(i));
        p.NewIntDataN(u"QTY", i == 3 ? Maybe::Nothing<Integer>() : Maybe::Just<Integer>(i * 10));
        p.NewFloatData(u"PRICE", i * 1.5, dtFloat);
        p.NewBlobData(u"DATA", TBytes{static_cast<uint8_t>(i), 0, 255});
        p.NewMemoData(u"NOTE", u"poznámka " + String(static_cast<size_t>(i) * 3000, u'ž'));
        p.NewInt64Data(u"BIG", (1LL << 40) + i);
        p.NewFloatData(u"STAMP", 46000.5 + i, dtDateTime);
        insert->BindServerInputParams(&p);
        insert->Insert(&p);
        EXPECT_EQ(insert->RowsAffected(), 1);
    }
    EXPECT_EQ(h.Sql(u"SELECT COUNT(*) FROM T")->GetObjectCount(), 5);

    auto select = h.Sql(u"SELECT ID, NAME, QTY, PRICE, DATA, NOTE, BIG, STAMP FROM T ORDER BY ID");
    EXPECT_TRUE(select->GetIsSelectSQL());
    TQxParamMultiRowsBuffer rows;
    TQxInputRowBuffer none;
    select->Execute(&none, &rows);
    const TQxDataType types[] = {dtString, dtString, dtInteger, dtFloat, dtVarBytes, dtMemo, dtInt64, dtDateTime};
    for (Integer c = 0; c < 8; ++c) EXPECT_EQ(rows.Structure()->Field(c).fDataType, types[c]) << c;
    rows.NewRow();
    select->Fetch(&rows);
    ASSERT_TRUE(select->Next());
    // the rest read later through the hold ID
    const String holdId = h.Session->HoldSQLCommand(u"K", CreateGUID(), 7, Maybe::Nothing<String>(),
                                                    Core::Types::TPair<bool, IPtr<IQxSQLCommand>>::Create(false, select));
    THoldSQLCommand held;
    ASSERT_TRUE(h.Session->GetHoldSQLCommand(holdId, held));
    TQxParamMultiRowsBuffer rest;
    rest.Structure()->AssignFrom(rows.Structure());
    while (!held.SQLCommand.fSecond->GetEOF()) {
        rest.NewRow();
        held.SQLCommand.fSecond->Fetch(&rest);
        held.SQLCommand.fSecond->Next();
    }
    h.Session->ReleaseHoldSQLCommand(holdId);
    ASSERT_EQ(rest.RowCount(), 4);
    rest.FirstRow();
    rest.NextRow();
    EXPECT_EQ(rest.GetStrData(u"ID"), u"3");
    EXPECT_TRUE(rest.GetIntDataN(u"QTY").GetIsNothing()); // NULL in, NULL out
    EXPECT_EQ(rest.GetStrData(u"NAME"), u"Položka 3");
    EXPECT_EQ(rest.GetBlobData(4), (TBytes{3, 0, 255}));
    EXPECT_EQ(rest.GetMemoData(5), u"poznámka " + String(9000, u'ž'));
    EXPECT_EQ(rest.GetInt64Data(6), (1LL << 40) + 3);
    EXPECT_DOUBLE_EQ(rest.GetFloatData(3), 4.5);
    EXPECT_NEAR(rest.GetFloatData(7), 46003.5, 1e-6);

    // writes answer what they touched; a load by key finds the row or nothing
    TQxInputRowBuffer up;
    up.NewIntData(u"QTY", 7);
    auto update = h.Sql(u"UPDATE T SET QTY = :QTY WHERE QTY IS NULL OR QTY > 30");
    update->Execute(&up, nullptr);
    EXPECT_EQ(update->RowsAffected(), 3);
    TQxRowBuffer one;
    auto load = h.Sql(u"SELECT ID, QTY FROM T WHERE ID = :ID");
    ASSERT_TRUE(load->Load(u"4", &one));
    EXPECT_EQ(one.GetIntDataN(1).fValue, 7);
    TQxRowBuffer nothing;
    EXPECT_FALSE(load->Load(u"9", &nothing));
    EXPECT_TRUE(h.Sql(u"DELETE FROM T WHERE ID = :ID AND QTY = :VERSION")->Delete(u"4", 7));
    EXPECT_FALSE(h.Sql(u"DELETE FROM T WHERE ID = :ID AND QTY = :VERSION")->Delete(u"5", 1));
    EXPECT_EQ(Column0(h, u"SELECT ID FROM T ORDER BY ID"), (std::vector<String>{u"1", u"2", u"3", u"5"}));

    // a parameter the buffer lacks is a clear error, not a NULL
    TQxInputRowBuffer partial;
    partial.NewStrData(u"ID", u"6");
    EXPECT_THROW(h.Sql(u"INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)")->Insert(&partial), Exception);
    // so is a statement the engine refuses
    EXPECT_THROW(h.Sql(u"SELECT NOPE FROM T"), Exception);
}

TEST_P(HostEngines, TransactionsCommitRollBackAndOthersSeeOnlyWhatWasCommitted) {
    Host h("tx.db", GetParam());
    h.Exec(u"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    IPtr<ISession> other = h.Service->SessionOf(NewConnection());
    auto count = [](const IPtr<ISession>& S) {
        return S->GetSQLCommand(u"c", [](bool& A) { A = true; return String(u"SELECT COUNT(*) FROM T"); }).fSecond->GetObjectCount();
    };
    auto conn = h.Session->GetConnection();
    conn->StartTransaction(taReadCommited);
    EXPECT_TRUE(conn->InTransaction());
    TQxInputRowBuffer p;
    p.NewIntData(u"ID", 1);
    p.NewStrData(u"NAME", u"prvý");
    h.Sql(u"INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)")->Insert(&p);
    EXPECT_EQ(count(h.Session), 1); // its own write it sees
    conn->Rollback();
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_EQ(count(h.Session), 0);

    conn->StartTransaction(taReadCommited);
    h.Sql(u"INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)")->Insert(&p);
    conn->Commit();
    EXPECT_EQ(count(other), 1);
    // a write outside a transaction is committed at once
    TQxInputRowBuffer second;
    second.NewIntData(u"ID", 2);
    second.NewStrData(u"NAME", u"druhý");
    h.Sql(u"INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)")->Insert(&second);
    EXPECT_EQ(count(other), 2);
    // a duplicate key fails and leaves nothing behind
    EXPECT_THROW(h.Sql(u"INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)")->Insert(&second), Exception);
    EXPECT_EQ(count(other), 2);
    EXPECT_FALSE(h.Session->TestConnection(u"").empty());
}

TEST_P(HostEngines, ObjectIDsAreUniqueAcrossSessionsInTheSystemsForm) {
    Host h("oid.db", GetParam());
    IPtr<ISession> other = h.Service->SessionOf(NewConnection());
    std::set<String> ids;
    const TGUID cls = CreateGUID();
    for (int i = 0; i < 20; ++i) {
        for (const IPtr<ISession>& s : {h.Session, other}) {
            const String id = s->CreateOID(cls);
            EXPECT_EQ(id.size(), 10u) << ToUtf8(id);
            EXPECT_EQ(id.substr(7), u"101") << ToUtf8(id);
            EXPECT_TRUE(ids.insert(id).second) << ToUtf8(id);
        }
    }
}

// "UNICODE_LOCALE_CI" compares without regard to case in the localization's order; "_CS" with regard to it.
TEST_P(HostEngines, CollationsOfTheLocalization) {
    Host h("coll.db", GetParam());
    h.Exec(u"CREATE TABLE W (NAME VARCHAR(20) COLLATE UNICODE_LOCALE_CI, EXACT VARCHAR(20) COLLATE UNICODE_LOCALE_CS)");
    auto insert = h.Sql(u"INSERT INTO W (NAME, EXACT) VALUES (:N, :N)");
    for (const char16_t* w : {u"dom", u"čaj", u"Cesta", u"chlieb", u"hrad", u"Čas", u"ihla"}) {
        TQxInputRowBuffer p;
        p.NewStrData(u"N", w);
        insert->Insert(&p);
    }
    EXPECT_EQ(Column0(h, u"SELECT NAME FROM W WHERE NAME = 'ČAJ'"), (std::vector<String>{u"čaj"}));
    EXPECT_TRUE(Column0(h, u"SELECT EXACT FROM W WHERE EXACT = 'ČAJ'").empty());
    // Slovak: c, then č as a letter of its own, d, ..., h, ch, i
    EXPECT_EQ(Column0(h, u"SELECT NAME FROM W ORDER BY NAME"),
              (std::vector<String>{u"Cesta", u"čaj", u"Čas", u"dom", u"hrad", u"chlieb", u"ihla"}));
}

// Texts for several platforms run their Firebird block on both engines; "#COLLATION" names the collation.
TEST_P(HostEngines, DialectBlocksChooseFirebirds) {
    Host h("dialect.db", GetParam());
    h.Exec(u"#IB\r\nCREATE TABLE D (NAME VARCHAR(20) #COLLATION)\r\n#ORA\r\nCREATE TABLE D (NAME NVARCHAR2(20))\r\n#ALL");
    h.Exec(u"INSERT INTO D (NAME) VALUES ('Žltý')");
    EXPECT_EQ(Column0(h, u"#MS\r\nSELECT TOP 1 NAME FROM D\r\n#IB\r\nSELECT NAME FROM D WHERE NAME = 'žltý'"),
              (std::vector<String>{u"Žltý"}));
}

TEST_P(HostEngines, EntityCommandsInsertLoadUpdateAndDelete) {
    EntityHost e(NewConnection(), GetParam());
    e.Insert(u"A000000001", u"Účet", 10.5);
    e.Insert(u"A000000002", u"Pokladňa", 3);
    EXPECT_EQ(e.Count(), 2);
    auto row = e.Load(u"A000000001");
    ASSERT_TRUE(row);
    EXPECT_EQ(EntityHost::Field(row, u"NAME"), u"Účet");
    EXPECT_EQ(EntityHost::Field(row, u"VER"), u"1");
    e.Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A000000001", u"Banka", 20, 1)));
    row = e.Load(u"A000000001");
    EXPECT_EQ(EntityHost::Field(row, u"NAME"), u"Banka");
    EXPECT_EQ(EntityHost::Field(row, u"VER"), u"2");
    // an update of an outdated version is refused and changes nothing
    EXPECT_THROW(e.Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A000000001", u"Stará", 1, 1))), Exception);
    EXPECT_EQ(EntityHost::Field(e.Load(u"A000000001"), u"NAME"), u"Banka");
    e.Run(TDeleteEntityCmd::New(CAccounts, u"A000000002", 1));
    EXPECT_FALSE(e.Load(u"A000000002"));
    EXPECT_EQ(e.Count(), 1);
    // a transaction rolled back leaves nothing
    e.Run(TStartTransactionCmd::New(taReadCommited));
    e.Insert(u"A000000003", u"Dočasný", 1);
    e.Run(TRollbackTransactionCmd::New());
    EXPECT_FALSE(e.Load(u"A000000003"));
}

INSTANTIATE_TEST_SUITE_P(Engines, HostEngines, testing::Values(Engine::SQLite, Engine::Firebird), EngineName);
