// Class and object actions against a temporary company database: pages of a data size with hold IDs,
// macro parameters bound as values (injection attempts refused or harmless), batches with their
// affected-row checks, prepared structures, the object-ID parameter and the profiler's labels.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"

using namespace Core::Types;
using namespace backend_test;

namespace {

// Nine accounts with the amounts 1 to 9: the five odd ones are called Alfa, the four even ones
// Beta. The row counts and sums expected below follow from this.
struct ActionHost : EntityHost {
    explicit ActionHost(Engine AEngine = Engine::SQLite) : EntityHost(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), AEngine) {
        for (int i = 1; i <= 9; ++i)
            Insert(u"A00000000" + IntToStr(i), i % 2 ? u"Alfa" : u"Beta", i);
    }
    TActionResult Execute(const TActionItem& AAction) {
        // The answer comes as a general message; one of another kind gives null here and stops the
        // test at the assertion.
        IPtr<IExecuteActionMsg> m = Supports<IExecuteActionMsg>(Run(TExecuteActionCmd::New(AAction)));
        QX_ASSERT(m);
        return m->Result();
    }
    // The previous result goes back whole: it carries the hold ID of the open statement and the
    // size limit for the next page, which a test may change in between.
    TActionResult Next(const TActionResult& APrevious) {
        IPtr<IExecuteActionMsg> m = Supports<IExecuteActionMsg>(Run(TExecuteActionNextDataCmd::New(APrevious)));
        QX_ASSERT(m);
        return m->Result();
    }
    // Read by position, so it depends on the column order of the loaded account.
    double Amount(const String& AID) { return Load(AID)->Get()->GetFloatData(3); }
};

std::vector<String> Ids(const TActionResult& R) {
    std::vector<String> ids;
    TQxParamMultiRowsBuffer* rows = R.Rows->Get();
    // An empty page has no first row to go to.
    if (rows->RowCount() == 0) return ids;
    rows->FirstRow();
    for (Integer i = 0; i < rows->RowCount(); ++i) {
        ids.push_back(rows->GetStrData(u"ID"));
        // Moves on only while another row follows, so the buffer is never asked to go past its
        // last row.
        if (i + 1 < rows->RowCount()) rows->NextRow();
    }
    // Back to the first row, since some callers read further columns of the page after collecting
    // its IDs.
    rows->FirstRow();
    return ids;
}

TActionItem ClassAction(Integer ACode) { return TActionItem::Create(CAccounts, ACode, true); }

// Gives 0 when nothing was raised; an exception that is no QxError passes through to the test.
Integer ErrorCodeOf(const std::function<void()>& AProc) {
    try {
        AProc();
    } catch (const QxError& E) {
        return E.ErrorCode();
    }
    return 0;
}

// The cases that touch the database run on each engine (Firebird: the test server of scripts/firebird.sh).
class EntityActionsOnEngines : public testing::TestWithParam<backend_test::Engine> {
protected:
    void SetUp() override { KB_SKIP_WITHOUT_ENGINE(GetParam()); }
};

TEST_P(EntityActionsOnEngines, PagesByDataSizeWithHoldIds) {
    ActionHost h(GetParam());
    TActionItem all = ClassAction(1);
    TActionResult whole = h.Execute(all);
    EXPECT_EQ(Ids(whole).size(), 9u);
    // An empty hold ID means that nothing is left to fetch; without a limit that is so after the
    // first answer.
    EXPECT_TRUE(whole.HoldSQLCommandID.empty());
    EXPECT_TRUE(whole.IsSelect);
    // the environment reads the first row
    EXPECT_EQ(VarToStr(TExecuteActionMsg::New(whole)->NewEnv()->Apply(u"id")), u"A000000001");

    // a limit below one row still gives one row a page
    TActionItem paged = ClassAction(1);
    paged.DataSizeLimit = 1;
    TActionResult page = h.Execute(paged);
    EXPECT_EQ(Ids(page), std::vector<String>{u"A000000001"});
    ASSERT_FALSE(page.HoldSQLCommandID.empty());
    std::vector<String> seen = Ids(page);
    // The guard ends the loop if the hold ID never becomes empty, so a paging error fails the test
    // instead of hanging it.
    for (int guard = 0; !page.HoldSQLCommandID.empty() && guard < 20; ++guard) {
        page = h.Next(page);
        for (const String& id : Ids(page)) seen.push_back(id);
    }
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.back(), u"A000000009");
    EXPECT_TRUE(page.HoldSQLCommandID.empty());
    // the last page keeps the structure
    EXPECT_EQ(page.Rows->Get()->Structure()->FieldCount(), 3);

    // a page of about three rows
    paged.DataSizeLimit = 2 * h.Execute(ClassAction(1)).Rows->Get()->GetDataSize() + 1;
    page = h.Execute(paged);
    EXPECT_EQ(Ids(page).size(), 3u);
    // a negative limit ends the result without rows
    const String held = page.HoldSQLCommandID;
    ASSERT_FALSE(held.empty());
    // The limit travels in the result handed back, so this is how a client gives up the rest.
    page.DataSizeLimit = -1;
    TActionResult last = h.Next(page);
    EXPECT_EQ(last.Rows->Get()->RowCount(), 0);
    EXPECT_EQ(last.Rows->Get()->Structure()->FieldCount(), 3);
    EXPECT_TRUE(last.HoldSQLCommandID.empty());
    THoldSQLCommand none;
    // The session has forgotten the statement too, so a given-up result leaves nothing behind.
    EXPECT_FALSE(h.Context->GetSession()->GetHoldSQLCommand(held, none));
    // a released or unknown hold is refused
    EXPECT_THROW(h.Next(page), EAssertionFailed);
}

TEST_P(EntityActionsOnEngines, MacroValuesAreBoundNeverPasted) {
    ActionHost h(GetParam());
    auto withMacro = [&](Integer ACode, const String& AName, const String& AValue) {
        TActionItem a = ClassAction(ACode);
        a.Params->Get()->NewStrData(AName, AValue);
        return a;
    };
    EXPECT_EQ(Ids(h.Execute(withMacro(3, u"@{NAME}", u"Beta"))),
              (std::vector<String>{u"A000000002", u"A000000004", u"A000000006", u"A000000008"}));
    // texts that would change the statement are only values
    for (const char16_t* attack : {u"'x' OR 1=1", u"NAME OR 1=1", u"'Alfa'; DROP TABLE ACCOUNTS; --", u"{NAME}",
                                   u"@{NAME}", u"(SELECT NAME FROM ACCOUNTS LIMIT 1)"}) {
        SCOPED_TRACE(ToUtf8(attack));
        // No account has such a name, so no rows may come; a condition 1=1 that was really run
        // would give all nine.
        EXPECT_TRUE(Ids(h.Execute(withMacro(3, u"@{NAME}", attack))).empty());
        TActionItem viaSql = ClassAction(4);
        viaSql.SQL = attack;
        TActionResult r = h.Execute(viaSql);
        // A count gives one row even when nothing matches, hence 0 and not an empty result.
        EXPECT_EQ(r.Rows->Get()->GetIntData(u"N"), 0);
    }
    // The table is still there with its nine rows, although one of the texts asked to drop it.
    EXPECT_EQ(h.Count(), 9);
    // the client's text reaches the statement as a value
    TActionItem viaSql = ClassAction(4);
    viaSql.SQL = u"Alfa";
    // Five, the odd accounts. This shows that the zeros above come from the compared values and
    // not from a statement that finds nothing at all.
    EXPECT_EQ(h.Execute(viaSql).Rows->Get()->GetIntData(u"N"), 5);
    // a macro the statement does not hold is refused, whatever its name
    for (const char16_t* name : {u"@ACCOUNTS", u"@{DROP}", u"@FROM ACCOUNTS", u"@@", u"@={NAME}"}) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_THROW(h.Execute(withMacro(3, name, u"x")), Exception);
    }
    // an empty value is one blank; a longer name is never taken for a shorter one
    EXPECT_TRUE(Ids(h.Execute(withMacro(3, u"@{NAME}", u""))).empty());
    // No account is called Zeta, so the four rows are those of Beta.
    TActionItem two = ClassAction(8);
    two.Params->Get()->NewStrData(u"@{A}", u"Zeta");
    two.Params->Get()->NewStrData(u"@{AB}", u"Beta");
    EXPECT_EQ(Ids(h.Execute(two)).size(), 4u);
    // a macro parameter of another type is an internal error
    TActionItem wrongType = ClassAction(3);
    wrongType.Params->Get()->NewIntData(u"@{NAME}", 1);
    EXPECT_THROW(h.Execute(wrongType), EAssertionFailed);
    // the two calls share one cache key; the session knows the text was made for the call
    bool specialised = false;
    TActionItem probe = withMacro(3, u"@{NAME}", u"Alfa");
    auto pair = GetCommandForAction(h.Context->GetSession(), probe, u"Probe");
    // The macro has become a bound parameter, so the text of the statement is the same whatever
    // the value.
    EXPECT_EQ(pair.fSecond->GetSQL(), u"SELECT ID FROM ACCOUNTS WHERE NAME = :QXMACRO1 ORDER BY ID");
    specialised = !pair.fFirst ? false : true;
    EXPECT_TRUE(specialised);
}

TEST_P(EntityActionsOnEngines, ObjectActionsGetTheirObjectIdAndCheckOneRow) {
    ActionHost h(GetParam());
    TActionItem a = TActionItem::Create(CAccounts, 2, true);
    // Only DELTA is given as a parameter; the action supplies the object ID from this field.
    a.ObjId = Maybe::Just<String>(u"A000000003");
    a.CheckOneRowAffected = true;
    a.Params->Get()->NewFloatData(u"DELTA", 100, dtFloat);
    TActionResult r = h.Execute(a);
    EXPECT_EQ(r.RowsAffected, 1);
    EXPECT_FALSE(r.IsSelect);
    // The account began with 3.
    EXPECT_DOUBLE_EQ(h.Amount(u"A000000003"), 103);
    // no row: the check refuses, with the object ID attached
    a.ObjId = Maybe::Just<String>(u"A000000099");
    try {
        h.Execute(a);
        FAIL();
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 1110);
        EXPECT_EQ(E.Message(), u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom.");
        EXPECT_EQ(E.ExtendedText(), u"A000000099");
    }
}

// The check belongs to the statement's transaction: a failed check leaves the data as it was.
TEST_P(EntityActionsOnEngines, AFailedRowCheckChangesNothing) {
    ActionHost h(GetParam());
    // Adds DELTA to each account of the given name. Beta has four, so the check for one row has to
    // fail after the statement has already changed them.
    TActionItem a = ClassAction(7);
    a.CheckOneRowAffected = true;
    a.Params->Get()->NewFloatData(u"DELTA", 1000, dtFloat);
    a.Params->Get()->NewStrData(u"NAME", u"Beta");
    EXPECT_EQ(ErrorCodeOf([&] { h.Execute(a); }), 1110);
    EXPECT_DOUBLE_EQ(h.Amount(u"A000000002"), 2);
    EXPECT_DOUBLE_EQ(h.Amount(u"A000000004"), 4);
    // The transaction opened for the statement must be closed after the failure, or the next
    // action would run inside it.
    EXPECT_FALSE(h.Context->GetSession()->GetConnection()->InTransaction());
    // The same action without the check changes the four rows, which shows that the amounts above
    // were undone and not merely never touched.
    a.CheckOneRowAffected = false;
    EXPECT_EQ(h.Execute(a).RowsAffected, 4);
    EXPECT_DOUBLE_EQ(h.Amount(u"A000000002"), 1002);
}

TEST_P(EntityActionsOnEngines, BatchesRunOncePerRowInOneTransaction) {
    ActionHost h(GetParam());
    // Builds one batch row for each pair, with the parameters that both the inserting action 5 and
    // the updating action 6 are run with here.
    auto batchOf = [](Integer ACode, const std::vector<std::pair<String, double>>& ARows) {
        TActionItem a = TActionItem::Create(CAccounts, ACode, true);
        for (const auto& row : ARows) {
            TQxParameters p;
            p.NewFromDataType(dtString, u"ID")->SetAsString(row.first);
            p.NewFromDataType(dtString, u"NAME")->SetAsString(u"Dávka " + row.first);
            p.NewFromDataType(dtFloat, u"AMOUNT")->SetAsFloat(row.second);
            a.AppendBatchRow(&p);
        }
        return a;
    };
    TActionResult r = h.Execute(batchOf(5, {{u"B000000001", 1.5}, {u"B000000002", 2.5}, {u"B00000003", 3.5}}));
    // Three rows went in, yet the answer is 1: it is not the total of the batch, so it can't be
    // used to count the rows.
    EXPECT_EQ(r.RowsAffected, 1);
    EXPECT_EQ(h.Count(), 12);
    EXPECT_EQ(EntityHost::Field(h.Load(u"B000000002"), u"NAME"), u"Dávka B000000002");

    // the second row finds nothing: the first row's change goes back with the batch
    TActionItem update = batchOf(6, {{u"A000000001", 11}, {u"A000000077", 77}, {u"A000000003", 33}});
    update.CheckOneRowAffected = true;
    try {
        h.Execute(update);
        FAIL();
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 1110);
    }
    // The batch had already set 11 when the second row failed; the old amount shows the rollback.
    EXPECT_DOUBLE_EQ(h.Amount(u"A000000001"), 1);
    // Without the check a row that finds nothing is passed over, and the rows around it take
    // effect.
    update.CheckOneRowAffected = false;
    h.Execute(update);
    EXPECT_DOUBLE_EQ(h.Amount(u"A000000001"), 11);
    EXPECT_DOUBLE_EQ(h.Amount(u"A000000003"), 33);

    // a batch without rows is an internal error
    TActionItem empty = ClassAction(6);
    // Opens the batch without adding a row, which differs from an action that has no batch at all.
    empty.WithBatchRows([](TQxBatchRowsBuffer*) {});
    EXPECT_THROW(h.Execute(empty), EAssertionFailed);
}

TEST_P(EntityActionsOnEngines, PrepareAnswersTheStructureOnly) {
    ActionHost h(GetParam());
    IPtr<IPrepareActionMsg> m = Supports<IPrepareActionMsg>(h.Run(TPrepareActionCmd::New(ClassAction(1))));
    ASSERT_TRUE(m);
    TActionResult r = m->Result();
    // No row and no hold ID: the caller gets the columns without a result it would have to read or
    // release.
    EXPECT_EQ(r.Rows->Get()->RowCount(), 0);
    ASSERT_EQ(r.Rows->Get()->Structure()->FieldCount(), 3);
    EXPECT_EQ(r.Rows->Get()->Structure()->Field(1).fFieldName, u"NAME");
    EXPECT_TRUE(r.IsSelect);
    EXPECT_TRUE(r.HoldSQLCommandID.empty());
    EXPECT_EQ(h.Count(), 9);
}

// Calls the check directly, so it needs no database and runs once, not once per engine.
TEST(EntityActions, CheckOfAffectedRows) {
    TQxInputRowBuffer withId;
    // The check takes its extended text from the parameter OBJID; a row without it, or no row at
    // all, gives an empty text.
    withId.NewStrData(u"OBJID", u"A000000005");
    withId.NewIntData(u"X", 1);
    TQxInputRowBuffer withoutId;
    withoutId.NewIntData(u"X", 1);
    struct Case {
        bool Check;
        Integer Count;
        TQxParamRowBuffer* Row;
        const char16_t* Message; // nullptr: passes
        const char16_t* Extended;
    } cases[] = {
        {false, 0, &withId, nullptr, nullptr},
        {false, 5, &withId, nullptr, nullptr},
        {true, 1, &withId, nullptr, nullptr},
        {true, 0, &withId, u"Príkaz v dávke sa nevykonal, záznam bol zmenený iným užívateľom.", u"A000000005"},
        {true, 2, &withoutId, u"Príkaz v dávke sa vykonal viackrát ako raz.", u""},
        {true, -1, nullptr, u"Príkaz v dávke sa vykonal viackrát ako raz.", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Count);
        if (!c.Message) {
            EXPECT_NO_THROW(CheckBatchRowsAffected(c.Check, c.Count, c.Row));
            continue;
        }
        try {
            CheckBatchRowsAffected(c.Check, c.Count, c.Row);
            ADD_FAILURE();
        } catch (const QxError& E) {
            EXPECT_EQ(E.ErrorCode(), 1110);
            EXPECT_EQ(E.Message(), c.Message);
            EXPECT_EQ(E.ExtendedText(), c.Extended);
        }
    }
}

TEST_P(EntityActionsOnEngines, ProfilerLabelsOfActions) {
    ActionHost h(GetParam());
    // Held by the test as well, so the recorded calls can be read at the end.
    IPtr<TRecordingProfiler> profiler(new TRecordingProfiler());
    h.Service->SetProfiler(IPtr<IQxProfiler>(profiler.get()));
    TActionItem paged = ClassAction(1);
    paged.DataSizeLimit = 1;
    TActionResult page = h.Execute(paged);
    h.Next(page);
    TActionItem object = TActionItem::Create(CAccounts, 2, true);
    object.ObjId = Maybe::Just<String>(u"A000000001");
    object.Params->Get()->NewFloatData(u"DELTA", 1, dtFloat);
    h.Execute(object);
    TActionItem batch = ClassAction(6);
    TQxParameters row;
    row.NewFromDataType(dtString, u"ID")->SetAsString(u"A000000002");
    row.NewFromDataType(dtFloat, u"AMOUNT")->SetAsFloat(5);
    batch.AppendBatchRow(&row);
    h.Execute(batch);
    // Runs a prepare as well, which must add nothing: the expected list has no entry for it.
    h.Run(TPrepareActionCmd::New(ClassAction(1)));
    const String c = QRLGuid::Pack(CAccounts);
    // the profiler's views read the name, the kind and the number from the text split at "?"
    const std::vector<String> expected = {u"+Execute?C1@" + c,      u"-Execute?C1@" + c,     u"+ReadNext?C1@" + c,
                                          u"-ReadNext?C1@" + c,     u"+Execute?O2@" + c,     u"-Execute?O2@" + c,
                                          u"+BatchExecute?C6@" + c, u"-BatchExecute?C6@" + c};
    // Each call gives a pair, "+" at its start and "-" at its end. C or O tells a class action
    // from one with an object ID, and the action code follows. The whole list is compared, so an
    // extra or a missing label fails too.
    EXPECT_EQ(profiler->Calls, expected);
}

TEST_P(EntityActionsOnEngines, PagesOverLoopback) {
    ActionHost h(GetParam());
    TQxBackendServer server(IPtr<IService>(h.Service.get()));
    IPtr<TQxRemoteBackendService> client(new TQxRemoteBackendService(u"127.0.0.1", server.Port()));
    TActionItem paged = ClassAction(1);
    paged.DataSizeLimit = 1;
    // Here the command and the answer cross a socket, so the hold ID and the limit have to survive
    // the transfer for the next page to be found.
    TActionResult page = Supports<IExecuteActionMsg>(client->Run(TExecuteActionCmd::New(paged), NoConnection))->Result();
    std::vector<String> seen = Ids(page);
    while (!page.HoldSQLCommandID.empty()) {
        page = Supports<IExecuteActionMsg>(client->Run(TExecuteActionNextDataCmd::New(page), NoConnection))->Result();
        for (const String& id : Ids(page)) seen.push_back(id);
    }
    EXPECT_EQ(seen.size(), 9u);
    // The client goes first, so none is left connected when the server stops.
    client = nullptr;
    server.Stop();
}

} // namespace

namespace {

// Two clients page through the same action at once: each result keeps its own statement.
TEST_P(EntityActionsOnEngines, TwoOpenResultsOfOneActionStayApart) {
    ActionHost h(GetParam());
    TActionItem paged = ClassAction(1);
    paged.DataSizeLimit = 1;
    TActionResult first = h.Execute(paged);
    TActionResult second = h.Execute(paged);
    ASSERT_FALSE(first.HoldSQLCommandID.empty());
    ASSERT_FALSE(second.HoldSQLCommandID.empty());
    std::vector<String> a = Ids(first), b = Ids(second);
    // The pages are fetched in turn. If the two results shared one statement, each would get only
    // part of the rows, and the comparison below would fail.
    while (!first.HoldSQLCommandID.empty() || !second.HoldSQLCommandID.empty()) {
        if (!first.HoldSQLCommandID.empty()) {
            first = h.Next(first);
            for (const String& id : Ids(first)) a.push_back(id);
        }
        if (!second.HoldSQLCommandID.empty()) {
            second = h.Next(second);
            for (const String& id : Ids(second)) b.push_back(id);
        }
    }
    EXPECT_EQ(a.size(), 9u);
    EXPECT_EQ(a, b);
    // a result given up before its end leaves the table free for writers
    TActionResult open = h.Execute(paged);
    open.DataSizeLimit = -1;
    h.Next(open);
    h.Insert(u"C000000001", u"Nový", 1);
    EXPECT_EQ(h.Count(), 10);
}

// A session that holds an unfinished result goes on writing and reading while another session writes.
TEST_P(EntityActionsOnEngines, AHeldResultLeavesItsSessionFreeToWrite) {
    // A connection that differs from others by its session ID alone, which is enough to make the
    // service keep the two apart.
    auto session = [](const char* AId) {
        TSessionConnectionItem c;
        c.SessionID = QxGuid(AId);
        return Maybe::Just(c);
    };
    const auto a = session("{7A1C0000-0000-4000-8000-00000000000A}");
    const auto b = session("{7A1C0000-0000-4000-8000-00000000000B}");
    ActionHost h(GetParam());
    // Goes to the service directly because the caller has to choose the session for each command.
    auto execute = [&](const IPtr<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>& AConnection) {
        IPtr<IExecuteActionMsg> m = Supports<IExecuteActionMsg>(h.Service->Run(ACmd, AConnection));
        QX_ASSERT(m);
        return m->Result();
    };
    TActionItem paged = ClassAction(1);
    paged.DataSizeLimit = 1;
    TActionResult page = execute(TExecuteActionCmd::New(paged), a);
    ASSERT_FALSE(page.HoldSQLCommandID.empty());
    std::vector<String> seen = Ids(page);
    // Ids has gone back to the first row, and with a limit of 1 that row is the whole page, so one
    // amount per page gives the full sum.
    double amounts = page.Rows->Get()->GetFloatData(u"AMOUNT");

    h.Service->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"B000000001", u"Béta", 10)), b);
    // The session that holds the unfinished result writes too, not only the other one.
    EXPECT_NO_THROW(h.Service->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"B000000002", u"Béta", 20)), a));
    // Nine accounts and the two new ones, counted by the session whose result still shows nine.
    EXPECT_EQ(Supports<IValueMsg>(h.Service->Run(TEntityCountCmd::New(CAccounts), a))->Value().AsInteger(), 11);

    // the held result goes on as it began, with its values
    while (!page.HoldSQLCommandID.empty()) {
        page = execute(TExecuteActionNextDataCmd::New(page), a);
        for (const String& id : Ids(page)) seen.push_back(id);
        // A page may come without rows, and then there is no amount to read.
        if (page.Rows->Get()->RowCount() > 0) amounts += page.Rows->Get()->GetFloatData(u"AMOUNT");
    }
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.front(), u"A000000001");
    EXPECT_EQ(seen.back(), u"A000000009");
    // 1 to 9 make 45. Had the result picked up the two new accounts with 10 and 20, it would be
    // 75.
    EXPECT_EQ(amounts, 45.0);
}

// Rows of a held result read as they would have been read from the open statement, whatever kinds of values a
// column without declared type holds.
TEST_P(EntityActionsOnEngines, AHeldResultReadsAsTheOpenStatementWould) {
    ActionHost h(GetParam());
    IPtr<ISession> session = h.Context->GetSession();
    // In SQLite the type belongs to the value, so each column of the list mixes numbers, texts,
    // blobs and nulls. The other engine has typed columns, so the account table serves there.
    const String sql = GetParam() == Engine::SQLite
                           ? String(u"SELECT * FROM (VALUES (1.5, 'a', 'z', NULL), (2, 3, x'00ff', 4.25), (NULL, 'c', NULL, 7), "
                                    u"('-8', 2.75, 9, x'41'))")
                           : String(u"SELECT ID, AMOUNT, NAME, PARENT, VER FROM ACCOUNTS ORDER BY ID");
    // Reads the whole statement to its end, either open throughout or held after its first row,
    // and returns the values as texts in reading order.
    auto read = [&](bool AHold) {
        auto pair = session->GetSQLCommand(sql, [&](bool& ASpecialised) {
            ASpecialised = true;
            return sql;
        });
        IQxSQLCommand* cmd = pair.fSecond.get();
        TQxParamMultiRowsBuffer rows;
        cmd->Execute(nullptr, &rows);
        String held;
        std::vector<String> texts;
        while (!cmd->GetEOF()) {
            rows.NewRow();
            cmd->Fetch(&rows);
            // A null gets a text of its own, so it can't be mistaken for an empty value.
            for (Integer i = 0; i < rows.Structure()->FieldCount(); ++i)
                texts.push_back(rows.IsNull(i) ? String(u"<null>") : rows.GetDataAsString(i));
            cmd->Next();
            // Held once, after the first row and only if another one follows. The loop then goes
            // on with the same command, so the later rows come from the held result.
            if (AHold && held.empty() && !cmd->GetEOF()) held = session->HoldSQLCommand(sql, CAccounts, 1, Maybe::Nothing<String>(), pair);
        }
        // A held statement is released by its ID and the other is closed directly, so either way
        // nothing stays open for the next reading.
        if (held.empty()) cmd->Close();
        else session->ReleaseHoldSQLCommand(held);
        return texts;
    };
    const std::vector<String> open = read(false);
    // Guards the comparison: two results that are both empty would be equal too. SQLite gives 16
    // values and the account table 45.
    EXPECT_GT(open.size(), 8u);
    EXPECT_EQ(read(true), open);
}

// A result held past the end of the transaction it was read in still gives all its rows.
TEST_P(EntityActionsOnEngines, AHeldResultOutlivesTheTransactionItBeganIn) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        // A new host for each case, so the second doesn't start from what the first left behind.
        ActionHost h(GetParam());
        TActionItem paged = ClassAction(1);
        paged.DataSizeLimit = 1;
        h.Run(TStartTransactionCmd::New(taReadCommited));
        // Run inside the transaction started above, so its end comes while eight rows are still
        // unread.
        TActionResult page = h.Execute(paged);
        ASSERT_FALSE(page.HoldSQLCommandID.empty());
        std::vector<String> seen = Ids(page);
        // Both branches are turned into the same pointer type, which the conditional operator
        // needs.
        h.Run(commit ? IPtr<ICmd>(TCommitTransactionCmd::New()) : IPtr<ICmd>(TRollbackTransactionCmd::New()));
        for (int guard = 0; !page.HoldSQLCommandID.empty() && guard < 20; ++guard) {
            page = h.Next(page);
            for (const String& id : Ids(page)) seen.push_back(id);
        }
        // All nine are expected after the rollback too: the accounts were inserted before the
        // transaction began.
        EXPECT_EQ(seen.size(), 9u);
    }
}

} // namespace

// Runs each TEST_P above once per engine and names the runs after it; a new engine has to be added
// to this list.
INSTANTIATE_TEST_SUITE_P(Engines, EntityActionsOnEngines, testing::Values(backend_test::Engine::SQLite, backend_test::Engine::Firebird),
                         backend_test::EngineName);
