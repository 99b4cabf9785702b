// The entity commands against a temporary company database: load, existence, insert, update with the
// optimistic version, delete and count, cached loads, object IDs taken from a nested step, transactions,
// the administrative commands, the wire form of every command and the same work over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "EntityTestSupport.h"
#include "backend/Backend.Repos.h"
#include "runtime/iOID.h"
#include "runtime/uCoreFunc.h"
#include "backend/Backend.Svc.h"
#include "system/uAppContext.h"

using namespace Core::Types;
using namespace backend_test;

namespace {

// Runs the procedure and turns a thrown QxError into its error code; 0 means it finished without
// one. Exceptions of other types pass through and fail the calling test. The tests below compare
// the result with 18, the code for a write whose ID and version match no row.
Integer ErrorCodeOfInEntityCommands(const std::function<void()>& AProc) {
    try {
        AProc();
    } catch (const QxError& E) {
        return E.ErrorCode();
    }
    return 0;
}

// The cases that touch the database run on each engine (Firebird: the test server of scripts/firebird.sh).
class EntityCommandsOnEngines : public testing::TestWithParam<backend_test::Engine> {
protected:
    // The check stands in SetUp because googletest does not run the test body when SetUp skips, so
    // no test tries to build its EntityHost for an engine that cannot be reached.
    void SetUp() override { KB_SKIP_WITHOUT_ENGINE(GetParam()); }
};

// Follows one row through its versions. The insert leaves A000000001 at version 1, the update sent
// with 1 raises it to 2, and from then on a write that still names 1 is refused while the delete
// that names 2 goes through.
TEST_P(EntityCommandsOnEngines, InsertLoadUpdateDeleteAndCount) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    h.Insert(u"A000000001", u"Alfa", 10);
    h.Insert(u"A000000002", u"Beta", 20);
    // the same prepared statement with the parameters in another order binds each by its name
    IPtr<IRc<TQxInputRowBuffer>> reordered = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
    reordered->Get()->NewStrData(u"PARENT", u"");
    reordered->Get()->NewFloatData(u"AMOUNT", 30, dtFloat);
    reordered->Get()->NewStrData(u"NAME", u"Gama");
    reordered->Get()->NewStrData(u"ID", u"A000000003");
    h.Run(TInsertEntityCmd::New(CAccounts, reordered));
    EXPECT_EQ(EntityHost::Field(h.Load(u"A000000003"), u"NAME"), u"Gama");
    // A row that was inserted and never updated is at version 1, so this delete passes 1. It takes
    // the third row away again, and the counts below start from two.
    h.Run(TDeleteEntityCmd::New(CAccounts, u"A000000003", 1));
    EXPECT_EQ(h.Count(), 2);

    IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(h.Run(TLoadEntityCmd::New(CAccounts, u"A000000001", false)));
    ASSERT_TRUE(m);
    // A message key is the packed class GUID followed directly by the object ID. The cached-load
    // test looks for the same form in the context's list of cached keys.
    EXPECT_EQ(m->Key(), QRLGuid::Pack(CAccounts) + u"A000000001");
    EXPECT_EQ(EntityHost::Field(m->Row(), u"NAME"), u"Alfa");
    EXPECT_EQ(EntityHost::Field(m->Row(), u"VER"), u"1");

    // the version the client holds decides: a stale one changes nothing and says so
    h.Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A000000001", u"Alfa 2", 11, 1)));
    EXPECT_EQ(EntityHost::Field(h.Load(u"A000000001"), u"NAME"), u"Alfa 2");
    EXPECT_EQ(EntityHost::Field(h.Load(u"A000000001"), u"VER"), u"2");
    // The stored version is 2 by now and the buffer still carries 1, so no row matches and the
    // command raises 18. The load after it shows that the refused write left the name as it was.
    EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A000000001", u"X", 0, 1))); }), 18);
    EXPECT_EQ(EntityHost::Field(h.Load(u"A000000001"), u"NAME"), u"Alfa 2");

    // A delete is held to the version just like an update: 1 against the stored 2 raises 18 and
    // the count stays at two. The next delete, with 2, removes the row.
    EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TDeleteEntityCmd::New(CAccounts, u"A000000001", 1)); }), 18);
    EXPECT_EQ(h.Count(), 2);
    h.Run(TDeleteEntityCmd::New(CAccounts, u"A000000001", 2));
    EXPECT_EQ(h.Count(), 1);
    EXPECT_FALSE(h.Load(u"A000000001"));
    // The version is the one that was right a moment ago, but the row is gone. A missing row and a
    // stale version are reported with the same code, so a caller cannot tell them apart by the 18.
    EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TDeleteEntityCmd::New(CAccounts, u"A000000001", 2)); }), 18);
}

// A write that touched nothing is refused whatever its statement begins with.
TEST_P(EntityCommandsOnEngines, AStaleUpdateOrDeleteRaisesAlsoBehindBlanksCommentsOrWith) {
    // Each case pairs an update with a delete that start alike: plain, behind a comment or a line
    // break, and behind WITH. The update reads its version from the row buffer as :VER, while the
    // delete gets the version given to the command as :VERSION, so the two names are not
    // interchangeable.
    struct Case {
        const char16_t* Update;
        const char16_t* Delete;
    } cases[] = {
        {u"update ACCOUNTS SET VER = VER + 1, NAME = :NAME WHERE ID = :ID AND VER = :VER",
         u"delete from ACCOUNTS WHERE ID = :ID AND VER = :VERSION"},
        {u"  /* optimistic */ UPDATE ACCOUNTS SET VER = VER + 1, NAME = :NAME WHERE ID = :ID AND VER = :VER",
         u"\n-- versioned\nDELETE FROM ACCOUNTS WHERE ID = :ID AND VER = :VERSION"},
        {u"WITH T AS (SELECT :ID AS K, :VER AS V, :NAME AS N) UPDATE ACCOUNTS SET NAME = (SELECT N FROM T) "
         u"WHERE ID = (SELECT K FROM T) AND VER = (SELECT V FROM T)",
         u"WITH T AS (SELECT :ID AS K, :VERSION AS V) DELETE FROM ACCOUNTS WHERE ID = (SELECT K FROM T) AND VER = (SELECT V FROM T)"},
    };
    // A failed expectation alone would not say which statement pair was running, so the trace adds
    // the text of the update to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Update));
        // Firebird has no WITH before UPDATE or DELETE
        if (GetParam() == Engine::Firebird && String(c.Update).rfind(u"WITH", 0) == 0) continue;
        // Every case builds its own host, so the row starts again at version 1 and CAccountsBlind
        // holds only the statements of this case.
        EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
        h.WriteAccounts(CAccountsBlind, c.Update, c.Delete);
        h.Insert(u"A000000001", u"Alfa", 10);
        // The row is at version 1 and both writes claim 7. The condition on ID and VER then
        // matches nothing, the statement itself runs without an error, and the 18 has to come from
        // the number of rows it touched.
        IPtr<IRc<TQxInputRowBuffer>> stale = EntityHost::Account(u"A000000001", u"Zmena", 0, 7);
        EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TUpdateEntityCmd::New(CAccountsBlind, stale)); }), 18);
        EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TDeleteEntityCmd::New(CAccountsBlind, u"A000000001", 7)); }), 18);
        EXPECT_EQ(EntityHost::Field(h.Load(u"A000000001"), u"NAME"), u"Alfa");
        // the current version passes
        h.Run(TUpdateEntityCmd::New(CAccountsBlind, EntityHost::Account(u"A000000001", u"Zmena", 0, 1)));
        EXPECT_EQ(EntityHost::Field(h.Load(u"A000000001"), u"NAME"), u"Zmena");
    }
}

// A procedure's row count says nothing about what it wrote (Firebird answers 0 for the call): a save or
// delete through a procedure call is not refused as a stale row, and the write stays.
TEST_P(EntityCommandsOnEngines, WritesThroughAProcedureCallAreNotJudgedByTheirRowCount) {
    if (GetParam() != Engine::Firebird) GTEST_SKIP() << "no stored procedures";
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    // ": NAME" keeps the procedures' own variables away from the statement's parameters
    h.Sql(u"CREATE PROCEDURE SAVE_ACCOUNT (AID VARCHAR(10), ANAME VARCHAR(40), AVER INTEGER) AS BEGIN "
          u"UPDATE ACCOUNTS SET NAME = : ANAME, VER = VER + 1 WHERE ID = : AID AND VER = : AVER; END");
    h.Sql(u"CREATE PROCEDURE DROP_ACCOUNT (AID VARCHAR(10), AVER INTEGER) AS BEGIN "
          u"DELETE FROM ACCOUNTS WHERE ID = : AID AND VER = : AVER; END");
    // The save call is written in capitals and the delete call in small letters behind a blank, so
    // recognising a procedure call must depend neither on letter case nor on the first character
    // of the statement.
    h.WriteAccounts(CAccountsBlind, u"EXECUTE PROCEDURE SAVE_ACCOUNT(:ID, :NAME, :VER)",
                    u" execute procedure DROP_ACCOUNT(:ID, :VERSION)");
    h.Insert(u"A000000001", u"Alfa", 10);
    // The expected 0 means that no QxError was raised, although the call reports no touched row.
    // The load that follows proves that the procedure did change the name.
    EXPECT_EQ(ErrorCodeOfInEntityCommands([&] {
                  h.Run(TUpdateEntityCmd::New(CAccountsBlind, EntityHost::Account(u"A000000001", u"Zmena", 0, 1)));
              }),
              0);
    EXPECT_EQ(EntityHost::Field(h.Load(u"A000000001"), u"NAME"), u"Zmena");
    // The procedure raised VER from 1 to 2 in the save above, so the delete has to name 2. The
    // procedure would quietly delete nothing for another version, and only the count of 0 below
    // shows that the row went.
    EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TDeleteEntityCmd::New(CAccountsBlind, u"A000000001", 2)); }), 0);
    EXPECT_EQ(h.Count(), 0);
}

// A row is stored under ten zeros on purpose. If the load or the existence test asked the database
// for that ID, it would find the row, so the empty answers must come from a check of the ID
// itself.
TEST_P(EntityCommandsOnEngines, EmptyObjectIdsTouchNoDatabase) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    h.Insert(u"0000000000", u"Nula", 0);
    // The IDs are ten zeros, ten blanks, three characters, none at all, and eleven characters.
    // Real object IDs in these tests have exactly ten characters, so the last three fail by their
    // length and the first two by their content.
    for (const char16_t* id : {u"0000000000", u"          ", u"123", u"", u"A0000000011"}) {
        SCOPED_TRACE(ToUtf8(id));
        EXPECT_TRUE(Supports<IEmptyMsg>(h.Run(TLoadEntityCmd::New(CAccounts, id, true))));
        EXPECT_FALSE(Supports<IValueMsg>(h.Run(TEntityExistsCmd::New(CAccounts, id)))->Value().AsBoolean());
    }
    // The loads above asked for caching, yet none of them may leave a key behind. A recorded key
    // would make a later load answer that the client already holds a row it was never sent.
    EXPECT_EQ(h.Context->GetCachedKeys()->GetCount(), 0);
}

TEST_P(EntityCommandsOnEngines, CachedLoadsAnswerTheKeyTheSecondTime) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    h.Insert(u"A000000001", u"Alfa", 10);
    const String key = QRLGuid::Pack(CAccounts) + u"A000000001";
    // within one request (one context) the second cached load answers the key alone
    auto inRequest = [&](const IPtr<ICmd>& ACmd) { return ACmd->Run(h.Context); };
    // An uncached load sends the row and leaves the key list alone, as the next line checks. The
    // first cached load then still has to send the whole row, and only the second one may answer
    // with the key.
    EXPECT_TRUE(Supports<ILoadEntityMsg>(inRequest(TLoadEntityCmd::New(CAccounts, u"A000000001", false))));
    EXPECT_FALSE(h.Context->GetCachedKeys()->Contains(key));
    EXPECT_TRUE(Supports<ILoadEntityMsg>(inRequest(TLoadEntityCmd::New(CAccounts, u"A000000001", true))));
    IPtr<ICachedMsg> cached = Supports<ICachedMsg>(inRequest(TLoadEntityCmd::New(CAccounts, u"A000000001", true)));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->Key(), key);
    // the next request sends the row again
    EXPECT_TRUE(Supports<ILoadEntityMsg>(h.Run(TLoadEntityCmd::New(CAccounts, u"A000000001", true))));
    // an uncached load still answers the row
    EXPECT_TRUE(Supports<ILoadEntityMsg>(inRequest(TLoadEntityCmd::New(CAccounts, u"A000000001", false))));
    // a missing row answers empty and records nothing
    EXPECT_TRUE(Supports<IEmptyMsg>(inRequest(TLoadEntityCmd::New(CAccounts, u"A000000009", true))));
    // Had the missing row been recorded, a cached load after somebody inserted it would answer
    // with the key alone and the client would never receive the row.
    EXPECT_FALSE(h.Context->GetCachedKeys()->Contains(QRLGuid::Pack(CAccounts) + u"A000000009"));
    EXPECT_TRUE(Supports<IValueMsg>(h.Run(TEntityExistsCmd::New(CAccounts, u"A000000001")))->Value().AsBoolean());
    EXPECT_FALSE(Supports<IValueMsg>(h.Run(TEntityExistsCmd::New(CAccounts, u"A000000009")))->Value().AsBoolean());
}

// A nested command runs its first step, publishes the fields of that row under the given name,
// here P, and runs the second step in that environment. A000000001 has B000000001 as its parent,
// so the object ID P.PARENT becomes B000000001 before the second load reads the database.
TEST_P(EntityCommandsOnEngines, AChildStepLoadsTheRowItsParentNames) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    h.Insert(u"B000000001", u"Rodič", 1);
    h.Insert(u"A000000001", u"Dieťa", 2, u"B000000001");
    IPtr<IMsg> m = h.Run(TNestedCmd::New(u"P", TLoadEntityCmd::New(CAccounts, u"A000000001", false),
                                         TLoadEntityCmd::New(CAccounts, u"P.PARENT", false)));
    IPtr<INestedMsg> nested = Supports<INestedMsg>(m);
    ASSERT_TRUE(nested);
    IPtr<ILoadEntityMsg> child = Supports<ILoadEntityMsg>(nested->Child());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Key(), QRLGuid::Pack(CAccounts) + u"B000000001");
    EXPECT_EQ(EntityHost::Field(child->Row(), u"NAME"), u"Rodič");
    // the same existence test; an undefined variable names no object
    IPtr<INestedMsg> exists = Supports<INestedMsg>(h.Run(TNestedCmd::New(
        u"P", TLoadEntityCmd::New(CAccounts, u"A000000001", false), TEntityExistsCmd::New(CAccounts, u"P.parent"))));
    ASSERT_TRUE(exists);
    EXPECT_TRUE(Supports<IValueMsg>(exists->Child())->Value().AsBoolean());
    IPtr<INestedMsg> literal = Supports<INestedMsg>(h.Run(TNestedCmd::New(
        u"P", TLoadEntityCmd::New(CAccounts, u"A000000001", false), TEntityExistsCmd::New(CAccounts, u"P.NOTHING"))));
    EXPECT_FALSE(Supports<IValueMsg>(literal->Child())->Value().AsBoolean());
    // a name the environment does not define is the object ID itself; a defined one is always the variable
    struct Case {
        const char16_t* Id;
        const char16_t* Loads; // the object loaded, empty when none
    };
    // The last three names are not defined in the environment and are therefore taken as object
    // IDs. None of them has ten characters, so the load answers empty. The first two are undefined
    // as well, but they are real IDs and load their rows even inside the nested step.
    for (const Case& c : {Case{u"A000000001", u"A000000001"}, Case{u"B000000001", u"B000000001"},
                          Case{u"P.PARENT", u"B000000001"}, Case{u"P.ID", u"A000000001"}, Case{u"P.NOTHING", u""},
                          Case{u"$P.PARENT", u""}, Case{u"p.PARENT", u""}}) {
        IPtr<INestedMsg> n = Supports<INestedMsg>(h.Run(TNestedCmd::New(
            u"P", TLoadEntityCmd::New(CAccounts, u"A000000001", false), TLoadEntityCmd::New(CAccounts, c.Id, false))));
        ASSERT_TRUE(n);
        IPtr<ILoadEntityMsg> row = Supports<ILoadEntityMsg>(n->Child());
        // A child that is not a loaded row counts as an empty key, and an empty Loads expects
        // exactly that, so one comparison covers the cases that find a row and those that do not.
        EXPECT_EQ(row ? row->Key() : String(), *c.Loads ? QRLGuid::Pack(CAccounts) + c.Loads : String()) << ToUtf8(c.Id);
    }
}

TEST_P(EntityCommandsOnEngines, WritesJoinAnOpenTransactionOrCommitTheirOwn) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    // This is the connection of the session that the commands work in, so InTransaction shows from
    // outside whether a command left a transaction open or closed one.
    IPtr<IQxPstConnection> connection = h.Context->GetSession()->GetConnection();
    h.Run(TStartTransactionCmd::New(taReadCommited));
    h.Insert(u"A000000001", u"Alfa", 10);
    h.Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A000000001", u"Alfa 2", 11, 1)));
    EXPECT_EQ(h.Count(), 1);
    // The insert and the update ran while a transaction was open, so they must not commit it. If
    // either did, the rollback that follows would find nothing to take back and the count would
    // stay at 1.
    EXPECT_TRUE(connection->InTransaction());
    h.Run(TRollbackTransactionCmd::New());
    EXPECT_EQ(h.Count(), 0);

    // The rollback also freed the ID, so the same row can be inserted again. With no transaction
    // open this time, the insert starts and commits one of its own, which the next line confirms.
    h.Insert(u"A000000001", u"Alfa", 10);
    EXPECT_FALSE(connection->InTransaction());
    h.Run(TStartTransactionCmd::New(taSerializable));
    h.Run(TDeleteEntityCmd::New(CAccounts, u"A000000001", 1));
    h.Run(TCommitTransactionCmd::New());
    EXPECT_EQ(h.Count(), 0);
    // a failed write of its own transaction leaves no transaction open
    EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TDeleteEntityCmd::New(CAccounts, u"A000000001", 1)); }), 18);
    // The delete had to open a transaction before it could find that no row matched. Left open, it
    // would be joined by the next write, which would then not be committed.
    EXPECT_FALSE(connection->InTransaction());
}

TEST_P(EntityCommandsOnEngines, ExtraFieldsOfTheConnectionJoinTheStatements) {
    // The connection's ID and its SessionID differ in the last digit and serve different purposes:
    // the extra fields below are stored under the ID, while the session is told apart by the
    // SessionID.
    TSessionConnectionItem item = TSessionConnectionItem::Create(QxGuid("{9E1D3C5A-7B2F-4A60-8C14-D2E3F4A5B6C7}"), false,
                                                                 String(), u"test", false);
    item.SessionID = QxGuid("{9E1D3C5A-7B2F-4A60-8C14-D2E3F4A5B6C8}");
    EntityHost h(Maybe::Just(item), GetParam());
    {
        // The extra field is described for the ACCOUNTS table of this connection before the first
        // entity command runs, so that the insert already finds NOTE. The inner block ends the
        // life of the descriptor once Flush has written the definition.
        TQxBOExtraFieldsDescriptor w(h.Repos.Context);
        ASSERT_TRUE(w.Open(item.ID, u"ACCOUNTS", toWriteOnly));
        w.BOExtraFields()->NewFromDataType(dtString, u"NOTE");
        w.Flush();
    }
    IPtr<IRc<TQxInputRowBuffer>> p = EntityHost::Account(u"A000000001", u"Alfa", 1);
    p->Get()->NewStrData(u"NOTE", u"poznámka");
    h.Run(TInsertEntityCmd::New(CAccounts, p));
    EXPECT_EQ(EntityHost::Field(h.Load(u"A000000001"), u"NOTE"), u"poznámka");
    // The update gets a new buffer with version 1, the version the insert left. NOTE is added to
    // it by hand, as it was for the insert, because it is an extra field and not part of the
    // standard account buffer.
    IPtr<IRc<TQxInputRowBuffer>> u = EntityHost::Account(u"A000000001", u"Alfa", 1, 1);
    u->Get()->NewStrData(u"NOTE", u"iná");
    h.Run(TUpdateEntityCmd::New(CAccounts, u));
    EXPECT_EQ(EntityHost::Field(h.Load(u"A000000001"), u"NOTE"), u"iná");
}

TEST_P(EntityCommandsOnEngines, ProfilerSeesEveryOperationByItsLabel) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    // The test keeps its own pointer to the recorder and gives the service another one through the
    // interface, so it can read the collected calls and switch the recorder off while the service
    // is using it.
    IPtr<TRecordingProfiler> profiler(new TRecordingProfiler());
    h.Service->SetProfiler(IPtr<IQxProfiler>(profiler.get()));
    h.Insert(u"A000000001", u"Alfa", 10);
    h.Load(u"A000000001");
    h.Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A000000001", u"Alfa 2", 11, 1)));
    h.Count();
    // The delete names version 1 while the row is at 2 and fails. It still appears in the expected
    // list with both its start and its end, so an operation must close its profiler entry even
    // when it raises.
    EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TDeleteEntityCmd::New(CAccounts, u"A000000001", 1)); }), 18);
    const String c = QRLGuid::Pack(CAccounts);
    // A plus marks the start of an operation and a minus its end, followed by the label and the
    // packed class. An update is recorded as Save and a count as ObjectCount. Five operations give
    // ten entries, in the order they ran.
    const std::vector<String> expected = {u"+Insert@" + c, u"-Insert@" + c, u"+Load@" + c,        u"-Load@" + c,
                                          u"+Save@" + c,   u"-Save@" + c,   u"+ObjectCount@" + c, u"-ObjectCount@" + c,
                                          u"+Delete@" + c, u"-Delete@" + c};
    EXPECT_EQ(profiler->Calls, expected);
    // With the recorder disabled the next count must add nothing, so the list keeps its ten
    // entries.
    profiler->Enabled = false;
    h.Count();
    EXPECT_EQ(profiler->Calls.size(), expected.size());
}

TEST_P(EntityCommandsOnEngines, AdministrativeCommands) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    const String first = VarToStr(Supports<IValueMsg>(h.Run(TCreateOIDCmd::New(CAccounts)))->Value());
    const String second = VarToStr(Supports<IValueMsg>(h.Run(TCreateOIDCmd::New(CAccounts)))->Value());
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);
    // Only the beginning of the version text is compared, cut to the length of this prefix, so the
    // test holds for whatever the engine writes after it.
    const String engine = GetParam() == Engine::SQLite ? u"SQLite " : u"Firebird 3";
    EXPECT_EQ(VarToStr(Supports<IValueMsg>(h.Run(TGetDBVersionCmd::New()))->Value()).substr(0, engine.size()), engine);
    EXPECT_EQ(VarToStr(Supports<IValueMsg>(h.Run(TTestConnectionCmd::New(u"x")))->Value()).substr(0, engine.size()), engine);
    EXPECT_TRUE(Supports<IEmptyMsg>(h.Run(TSetClientIdentifierCmd::New(u"klient"))));
    // The running-tests flag lives in the session and not in a single request: the command sets it
    // in one run, and it is read here from the session object itself.
    IPtr<ISession> s = h.Context->GetSession();
    h.Run(TSetRunningTestsCmd::New(true));
    EXPECT_TRUE(s->RunningTestsStarted());
    h.Run(TSetRunningTestsCmd::New(false));
    EXPECT_FALSE(s->RunningTestsStarted());
    // The database is already open and in use at this point, and the command answers with an empty
    // message instead of an error.
    EXPECT_TRUE(Supports<IEmptyMsg>(h.Run(TCreateDatabaseCmd::New(CAccounts))));
}

// Dropping the database of a server that other clients use would let them write on into a file that is
// gone, each write reported as done; the last client drops it, its write-ahead log with it.
TEST(EntityCommands, OnlyTheLastClientDropsTheDatabase) {
    // This case builds its service and server by hand instead of using EntityHost, so it calls the
    // initialisers itself before the service exists.
    InitializeBackendRepos();
    InitializeBackendDb();
    // Declared before the service on purpose: locals are destroyed in reverse order, so the
    // directory outlives the service that has the database file open inside it.
    TempDir dir;
    const String path = dir.File("drop.db");
    IPtr<TQxHostBackendService> service(new TQxHostBackendService(path));
    TQxBackendServer server(IPtr<IService>(service.get()));
    // Gives each client its own connection ID and session ID. With a shared session ID the service
    // could not count two clients, and the refusal below depends on that count.
    auto connection = [](const char16_t* AClient) {
        TSessionConnectionItem item = TSessionConnectionItem::Create(CreateGUID(), false, u"", AClient, false);
        item.SessionID = CreateGUID();
        return Maybe::Just(item);
    };
    const auto a = connection(u"a"), b = connection(u"b");
    IPtr<TQxRemoteBackendService> ca(new TQxRemoteBackendService(u"127.0.0.1", server.Port()));
    IPtr<TQxRemoteBackendService> cb(new TQxRemoteBackendService(u"127.0.0.1", server.Port()));
    // Each client runs one command before the drop is tried, so the service knows both sessions by
    // then.
    ca->Run(TWriteReposValueCmd::New(ROOT, {u"K"}, u"N", 1), a);
    cb->Run(TReadReposValueCmd::New(ROOT, {u"K"}, u"N"), b);
    // The refusal is raised in the service and reaches the client as a remote error. The write and
    // the read after it show that the database is still usable for both: b reads the 2 that a has
    // just written.
    EXPECT_THROW(cb->Run(TDropDatabaseCmd::New(CAccounts), b), ETCPRemoteError);
    ca->Run(TWriteReposValueCmd::New(ROOT, {u"K"}, u"N", 2), a);
    EXPECT_EQ(Supports<IValueMsg>(cb->Run(TReadReposValueCmd::New(ROOT, {u"K"}, u"N"), b))->Value().AsInteger(), 2);

    cb = nullptr; // b's connection goes, and its session with it
    // The server notices the closed connection in its own time, so the test polls the session
    // count, up to 500 times 10 milliseconds, about five seconds. It goes on as soon as one
    // session is left.
    for (int i = 0; i < 500 && service->SessionCount() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(service->SessionCount(), 1);
    ca->Run(TDropDatabaseCmd::New(CAccounts), a);
    // The empty suffix is the database file itself. The other two are the write-ahead log and the
    // shared-memory file that SQLite keeps beside it in WAL mode.
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(ToUtf8(path) + suffix)) << suffix;
    ca = nullptr;
    server.Stop();
}

// An object ID the backend makes is one the rest of the system takes for an ID: a row inserted under it is
// loaded, found, updated and deleted through the commands, in process and over loopback.
TEST_P(EntityCommandsOnEngines, MadeObjectIdsRoundTripThroughTheCommands) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    // The server is put on top of the host's own service, so the in-process runner and the
    // loopback client work on the same database and draw their IDs from the same source.
    TQxBackendServer server(IPtr<IService>(h.Service.get()));
    IPtr<TQxRemoteBackendService> client(new TQxRemoteBackendService(u"127.0.0.1", server.Port()));
    const std::function<IPtr<IMsg>(const IPtr<ICmd>&)> runners[] = {
        [&](const IPtr<ICmd>& C) { return h.Run(C); },
        [&](const IPtr<ICmd>& C) { return client->Run(C, NoConnection); },
    };
    for (const auto& run : runners) {
        const String id = VarToStr(Supports<IValueMsg>(run(TCreateOIDCmd::New(CAccounts)))->Value());
        SCOPED_TRACE(ToUtf8(id));
        // This is checked before anything is inserted, because a load or an existence test treats
        // an empty object ID as naming nothing. Such a row could be written and then never be
        // found again.
        ASSERT_FALSE(IsEmptyOID(id));
        EXPECT_TRUE(CFxOID::IsValid(id));
        run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(id, u"Nový", 1)));
        IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(run(TLoadEntityCmd::New(CAccounts, id, false)));
        ASSERT_TRUE(m);
        EXPECT_EQ(EntityHost::Field(m->Row(), u"ID"), id);
        EXPECT_TRUE(Supports<IValueMsg>(run(TEntityExistsCmd::New(CAccounts, id)))->Value().AsBoolean());
        // The versions follow the row: the insert leaves 1, this update passes 1 and makes it 2,
        // and the delete at the end passes 2.
        run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(id, u"Zmenený", 2, 1)));
        EXPECT_EQ(VarToStr(run(TLoadEntityCmd::New(CAccounts, id, false))->NewEnv()->Apply(u"NAME")), u"Zmenený");
        run(TDeleteEntityCmd::New(CAccounts, id, 2));
        EXPECT_FALSE(Supports<IValueMsg>(run(TEntityExistsCmd::New(CAccounts, id)))->Value().AsBoolean());
    }
    client = nullptr;
    server.Stop();
}

// An object ID drawn inside a transaction that goes back is in the client's hands: it is never drawn again,
// by the same session or another.
TEST_P(EntityCommandsOnEngines, AnObjectIdIsNotDrawnAgainAfterItsTransactionWentBack) {
    // Builds a connection that carries nothing but a session ID. That is enough to make a and b
    // two separate sessions of one service.
    auto session = [](const char* AId) {
        TSessionConnectionItem c;
        c.SessionID = QxGuid(AId);
        return Maybe::Just(c);
    };
    const auto a = session("{0E1D0000-0000-4000-8000-00000000000A}");
    const auto b = session("{0E1D0000-0000-4000-8000-00000000000B}");
    EntityHost h(a, GetParam());
    auto draw = [&](const TMaybe<TSessionConnectionItem>& AConnection) {
        return VarToStr(Supports<IValueMsg>(h.Service->Run(TCreateOIDCmd::New(CAccounts), AConnection))->Value());
    };
    // the very first number of the database too, drawn while its sequence is made
    std::set<String> drawn;
    // Each pass draws two IDs inside a transaction of session a, rolls it back, and draws one more
    // outside it, the first time by a and the second time by b. A sequence that went back with the
    // transaction would hand out one of the first two again.
    for (const auto* other : {&a, &b}) {
        h.Service->Run(TStartTransactionCmd::New(taReadCommited), a);
        drawn.insert(draw(a));
        drawn.insert(draw(a));
        h.Service->Run(TRollbackTransactionCmd::New(), a);
        drawn.insert(draw(*other));
    }
    // Two passes with three draws each make six. The set drops repeated values, so a size of six
    // means that no ID came twice.
    EXPECT_EQ(drawn.size(), 6u);
}

// The session's repository first used inside a transaction that goes back (its tables with it) still works.
TEST_P(EntityCommandsOnEngines, ARepositoryFirstUsedInATransactionThatWentBackWorksOn) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    IPtr<ISession> session = h.Context->GetSession();
    IPtr<IQxPstConnection> connection = session->GetConnection();
    // Asks the session for its repository on every call, as separate users of it would, and opens
    // the key with creation allowed. The result tells whether the key could be made.
    auto write = [&](const String& AKey) {
        IPtr<IQxComStorage> repo = session->GetRepository();
        repo->Set_RootKey(ROOT);
        return repo->OpenKey(AKey, true);
    };
    connection->StartTransaction(taReadCommited);
    EXPECT_TRUE(write(u"\\Software\\Prvy"));
    connection->Rollback();
    // The second round repeats the same situation after a rollback. A repository that remembers
    // its tables as made, although the rollback removed them, would fail here or at the write that
    // follows.
    connection->StartTransaction(taReadCommited);
    EXPECT_TRUE(write(u"\\Software\\Druhy"));
    connection->Rollback();
    EXPECT_TRUE(write(u"\\Software\\Treti"));
    IPtr<IQxComStorage> repo = session->GetRepository();
    // Prvy and Druhy were written in transactions that went back and must be gone. Treti was
    // written with no transaction open and has to stay.
    EXPECT_FALSE(repo->KeyExists(u"\\Software\\Prvy"));
    EXPECT_FALSE(repo->KeyExists(u"\\Software\\Druhy"));
    EXPECT_TRUE(repo->KeyExists(u"\\Software\\Treti"));
}

// Every command travels as its class name and its fields, and reads back the same.
TEST(EntityCommands, EveryCommandTravelsWithItsFields) {
    InitializeBackendDb();
    // Writes the command into memory, reads it back through a fresh reader and returns the rebuilt
    // command, so nothing but the written bytes connects it with the original.
    auto back = [](const IPtr<ICmd>& C) {
        auto w = MemoryWriter();
        TCmd::SerializeTo(w, C);
        return TCmd::DeserializeFrom(RoundTrip(w));
    };
    // The fields get values that differ from each other, so a field left out or read in the wrong
    // order shows up in the comparison. The last argument marks the action as triggered by the
    // user.
    TActionItem action = TActionItem::Create(CAccounts, 7, true);
    action.ObjId = Maybe::Just<String>(u"A000000001");
    action.SQL = u"S";
    action.DataSizeLimit = 99;
    action.Params->Get()->NewStrData(u"X", u"y");
    // Pairs a command with a check of the copy that was read back. Where a command has fields to
    // compare, the check looks at some or all of them; for the others it is enough that the copy
    // supports the right interface.
    struct Case {
        IPtr<ICmd> Cmd;
        std::function<bool(const IPtr<ICmd>&)> Same;
    } cases[] = {
        {TStartTransactionCmd::New(taRepeatableRead),
         [](const IPtr<ICmd>& C) { return Supports<IStartTransactionCmd>(C)->TransactionType() == taRepeatableRead; }},
        {TCommitTransactionCmd::New(), [](const IPtr<ICmd>& C) { return bool(Supports<ICommitTransactionCmd>(C)); }},
        {TRollbackTransactionCmd::New(), [](const IPtr<ICmd>& C) { return bool(Supports<IRollbackTransactionCmd>(C)); }},
        {TLoadEntityCmd::New(CAccounts, u"A1", true),
         [](const IPtr<ICmd>& C) {
             auto l = Supports<ILoadEntityCmd>(C);
             return l->PersistClassId() == CAccounts && l->ObjId() == u"A1" && l->Cached();
         }},
        {TEntityExistsCmd::New(CAccounts, u"A2"), [](const IPtr<ICmd>& C) { return Supports<IEntityExistsCmd>(C)->ObjId() == u"A2"; }},
        {TDeleteEntityCmd::New(CAccounts, u"A3", 5),
         [](const IPtr<ICmd>& C) { return Supports<IDeleteEntityCmd>(C)->ObjVer() == 5 && Supports<IDeleteEntityCmd>(C)->ObjId() == u"A3"; }},
        {TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"A4", u"N", 1)),
         [](const IPtr<ICmd>& C) { return Supports<IInsertEntityCmd>(C)->Params()->Get()->GetStrData(u"ID") == u"A4"; }},
        {TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A5", u"N", 1)),
         [](const IPtr<ICmd>& C) { return Supports<IUpdateEntityCmd>(C)->Params()->Get()->GetStrData(u"NAME") == u"N"; }},
        {TEntityCountCmd::New(CAccounts), [](const IPtr<ICmd>& C) { return Supports<IEntityCountCmd>(C)->PersistClassId() == CAccounts; }},
        {TExecuteActionCmd::New(action),
         [](const IPtr<ICmd>& C) {
             TActionItem a = Supports<IExecuteActionCmd>(C)->Action();
             // the user flag does not travel
             return a.Code == 7 && a.ObjId.fValue == u"A000000001" && a.SQL == u"S" && a.DataSizeLimit == 99 &&
                    !C->GetTriggeredByUser();
         }},
        {TPrepareActionCmd::New(action), [](const IPtr<ICmd>& C) { return Supports<IPrepareActionCmd>(C)->Action().Code == 7; }},
        {TExecuteActionNextDataCmd::New(TActionResult::Create(
             TRc<TQxParamMultiRowsBuffer>::New(new TQxParamMultiRowsBuffer()), 0, true, 10, u"H")),
         [](const IPtr<ICmd>& C) { return bool(Supports<IExecuteActionNextDataCmd>(C)); }},
        {TCreateOIDCmd::New(CAccounts), [](const IPtr<ICmd>& C) { return bool(Supports<ICreateOIDCmd>(C)); }},
        {TGetDBVersionCmd::New(), [](const IPtr<ICmd>& C) { return bool(Supports<IGetDBVersionCmd>(C)); }},
        {TSetClientIdentifierCmd::New(u"id"), [](const IPtr<ICmd>& C) { return Supports<ISetClientIdentifierCmd>(C)->Value() == u"id"; }},
        {TCreateDatabaseCmd::New(CAccounts), [](const IPtr<ICmd>& C) { return Supports<ICreateDatabaseCmd>(C)->ConnectionId() == CAccounts; }},
        {TDropDatabaseCmd::New(CAccounts), [](const IPtr<ICmd>& C) { return Supports<IDropDatabaseCmd>(C)->ConnectionId() == CAccounts; }},
        {TSetRunningTestsCmd::New(true), [](const IPtr<ICmd>& C) { return Supports<ISetRunningTestsCmd>(C)->IsRunning(); }},
        {TTestConnectionCmd::New(u"p"), [](const IPtr<ICmd>& C) { return bool(Supports<ITestConnectionCmd>(C)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Cmd->GetClassName()));
        IPtr<ICmd> read = back(c.Cmd);
        // The assertion must come before the checks below, since they call methods on the copy and
        // a null one would bring the test program down.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetClassName(), c.Cmd->GetClassName());
        EXPECT_TRUE(c.Same(read));
    }
    // The original does report the user flag. This shows that the false found in the copy above
    // comes from the transfer and not from an action that never had the flag.
    EXPECT_TRUE(TExecuteActionCmd::New(action)->GetTriggeredByUser());
    // a transaction type travels as its place in the enumeration the peers share
    for (const auto& [type, ordinal] : {std::pair{taReadCommited, 0}, std::pair{taReadCommitedReadonly, 1},
                                        std::pair{taRepeatableRead, 2}, std::pair{taRepeatableReadReadOnly, 3},
                                        std::pair{taSerializable, 4}, std::pair{taBackup, 5}}) {
        // Here the stream is read by hand first: the class name as a string, then the type as an
        // integer. A reordered enumeration would still survive a plain round trip but would no
        // longer match the ordinals written out above.
        auto t = MemoryWriter();
        TCmd::SerializeTo(t, TStartTransactionCmd::New(type));
        auto r = RoundTrip(t);
        EXPECT_EQ(r->ReadString(), u"TStartTransactionCmd");
        EXPECT_EQ(r->ReadInteger(), ordinal);
        EXPECT_EQ(Supports<IStartTransactionCmd>(TCmd::DeserializeFrom(RoundTrip(t)))->TransactionType(), type);
    }
    // a transaction type outside the enumeration is refused as it is read
    auto w = MemoryWriter();
    // Builds the same stream by hand, with 9 in place of the type. The last valid ordinal is 5, so
    // the value must raise an error and not become a transaction type that does not exist.
    w->WriteString(u"TStartTransactionCmd");
    w->WriteInteger(9);
    EXPECT_THROW(TCmd::DeserializeFrom(RoundTrip(w)), TError);
}

TEST_P(EntityCommandsOnEngines, TheSameWorkOverLoopback) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    TQxBackendServer server(IPtr<IService>(h.Service.get()));
    IPtr<TQxRemoteBackendService> client(new TQxRemoteBackendService(u"127.0.0.1", server.Port()));
    auto run = [&](const IPtr<ICmd>& C) { return client->Run(C, NoConnection); };
    // Nine characters and one digit make an ID of ten, for example A000000002 for 2. From 10
    // upwards the ID would have eleven characters and would be taken as naming no object.
    for (int i = 1; i <= 3; ++i)
        run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"A00000000" + IntToStr(i), u"Účet " + IntToStr(i), i)));
    EXPECT_EQ(Supports<IValueMsg>(run(TEntityCountCmd::New(CAccounts)))->Value().AsInteger(), 3);
    IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(run(TLoadEntityCmd::New(CAccounts, u"A000000002", true)));
    ASSERT_TRUE(m);
    EXPECT_EQ(EntityHost::Field(m->Row(), u"NAME"), u"Účet 2");
    // The environment made from the message finds the field NAME under its lower-case spelling
    // too, also for a message that came over the wire.
    EXPECT_EQ(VarToStr(m->NewEnv()->Apply(u"name")), u"Účet 2");
    // Both loads travel in one batch and so belong to one request. The first sends the row and
    // records its key, and the second, item 1 counted from zero, can answer with the key alone.
    IPtr<IBatchMsg> twice = Supports<IBatchMsg>(run(TBatchCmd::New(
        {TLoadEntityCmd::New(CAccounts, u"A000000002", true), TLoadEntityCmd::New(CAccounts, u"A000000002", true)})));
    ASSERT_TRUE(twice);
    EXPECT_TRUE(Supports<ICachedMsg>(twice->Items().GetItem(1)));
    run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A000000002", u"Nový", 5, 1)));
    // The update above moved the row to version 2, so this one with version 1 is stale. Over the
    // wire the refusal arrives as a remote error, and the test recognises it by its message text
    // instead of the code 18.
    try {
        run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"A000000002", u"Starý", 5, 1)));
        FAIL();
    } catch (const ETCPRemoteError& E) {
        EXPECT_NE(E.Message().find(u"Záznam bol zmenený iným užívateľom"), String::npos);
    }
    run(TDeleteEntityCmd::New(CAccounts, u"A000000002", 2));
    EXPECT_EQ(Supports<IValueMsg>(run(TEntityCountCmd::New(CAccounts)))->Value().AsInteger(), 2);
    client = nullptr;
    server.Stop();
}

} // namespace

namespace {

// A client runs the commands through the backend service of its application context: several operations
// travel as one batch, each reply mapped by its own operation.
TEST_P(EntityCommandsOnEngines, ThroughTheRunServiceOfAContext) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    // Registers the host's service in the context. Run::Ops below is given only that context and
    // finds the service through it, so this has to come first.
    RegisterBackendServices(h.Repos.Context, IPtr<IService>(h.Service.get()));
    const auto none = Maybe::Nothing<TSessionConnectionItem>();
    Run::Ops(h.Repos.Context, none,
             {Op::FromCmd(TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"A000000001", u"Alfa", 1))),
              Op::FromCmd(TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"A000000002", u"Beta", 2)))});
    // An operation joins a command with the function that turns its reply into a value. Here the
    // reply's value becomes an Integer, and the next operation takes NAME out of the loaded row.
    auto count = Op::FromCmd<Integer>(TEntityCountCmd::New(CAccounts),
                                      [](IPtr<IMsg> M) { return Integer(Supports<IValueMsg>(M)->Value().AsInteger()); });
    auto name = Op::FromCmd<String>(TLoadEntityCmd::New(CAccounts, u"A000000002", false), [](IPtr<IMsg> M) {
        return VarToStr(M->NewEnv()->Apply(u"NAME"));
    });
    // Zip makes one operation of the two, with a pair as its result, so the list holds a single
    // element and a single result comes back. The pair keeps the order of the arguments: the count
    // of 2 first, then the name Beta.
    auto both = Run::Ops<Core::Types::TPair<Integer, String>>(h.Repos.Context, none,
                                                 TVec<TOp<Core::Types::TPair<Integer, String>>>::FromArray({Op::Zip(count, name)}));
    ASSERT_EQ(both.GetCount(), 1);
    EXPECT_EQ(both.GetItem(0).fFirst, 2);
    EXPECT_EQ(both.GetItem(0).fSecond, u"Beta");
    BackendSvcThreadFinalize();
}

} // namespace

namespace {

// Object IDs reach the statements as values only.
TEST_P(EntityCommandsOnEngines, ObjectIdsThatLookLikeSqlFindNothing) {
    EntityHost h(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), GetParam());
    h.Insert(u"A000000001", u"Alfa", 10);
    // Each text is exactly ten characters long, blanks included, so it is not turned away for its
    // length as in the test of empty IDs and really reaches the statements.
    for (const char16_t* id : {u"' OR 1=1--", u"A0' OR '1'", u"1;DELETE  ", u"%%%%%%%%%%"}) {
        SCOPED_TRACE(ToUtf8(id));
        EXPECT_TRUE(Supports<IEmptyMsg>(h.Run(TLoadEntityCmd::New(CAccounts, id, false))));
        EXPECT_FALSE(Supports<IValueMsg>(h.Run(TEntityExistsCmd::New(CAccounts, id)))->Value().AsBoolean());
        // The action is run with the same ID and a DELTA of 5. No affected row is expected, and
        // the amount checked at the end must still be the 10 from the insert.
        TActionItem a = TActionItem::Create(CAccounts, 2, true);
        a.ObjId = Maybe::Just<String>(id);
        a.Params->Get()->NewFloatData(u"DELTA", 5, dtFloat);
        EXPECT_EQ(Supports<IExecuteActionMsg>(h.Run(TExecuteActionCmd::New(a)))->Result().RowsAffected, 0);
        // Version 1 is the true version of the stored row, so the ID is the only thing that keeps
        // this delete from hitting it.
        EXPECT_EQ(ErrorCodeOfInEntityCommands([&] { h.Run(TDeleteEntityCmd::New(CAccounts, id, 1)); }), 18);
    }
    EXPECT_EQ(h.Count(), 1);
    // The amount is read by its position in the loaded row, so this line depends on the order of
    // the columns that the load returns.
    EXPECT_DOUBLE_EQ(h.Load(u"A000000001")->Get()->GetFloatData(3), 10);
}

} // namespace

// Runs every TEST_P of the suite once per engine, with the engine's name in the name of the test.
// The cases written with plain TEST are not part of it and run once.
INSTANTIATE_TEST_SUITE_P(Engines, EntityCommandsOnEngines, testing::Values(backend_test::Engine::SQLite, backend_test::Engine::Firebird),
                         backend_test::EngineName);
