// The helpers the dynamic SQL shares: wild characters for LIKE (run on SQLite), the date-filter tables,
// the event dispatcher, and the dataset factory handing out SQL actions whose parameters come from
// dataset fields and are bound on the SQLite session.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "HostTestSupport.h"
#include "backend/iDynamicSQL.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/RxMemDS.h"
#include "datasets/uDynamicSQLDataSetFactory.h"
#include "platform/vcl/Controls.h"

using namespace backend_test;

namespace {

TEST(DynSqlHelpers, WildCharsBecomeLikePatterns) {
    struct TCase {
        String In, Out;
    };
    // "*" turns into "%" and "?" into "_", while the user's own "%" and "_" get "~" in front and
    // the user's "~" is dropped. So "~%~_" loses both tildes and gets them back as escapes. A
    // quote at each end counts as the literal's delimiters and stays single, the quotes between
    // them are doubled: 'O'Neil*' gives 'O''Neil%'. A lone quote is no pair, so it is doubled as
    // well.
    const std::vector<TCase> cases = {
        {u"A*B?", u"A%B_"},     {u"50%", u"50~%"},           {u"x_y", u"x~_y"},
        {u"a~b", u"ab"},        {u"O'Neil", u"O''Neil"},     {u"'O'Neil*'", u"'O''Neil%'"},
        {u"''", u"''"},         {u"", u""},                  {u"'", u"''"},
        {u"  ", u"  "},         {u"'a", u"''a"},             {u"~%~_", u"~%~_"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertWildChars(c.In), c.Out) << ToUtf8(c.In);
}

// The names come in near pairs (50% and 500, x_y and xzy, O'Neil and ONeil), so a character that
// lost its escape would find the neighbour too. SQLite's LIKE has no escape character of its own,
// which is why each statement has to name "~".
TEST(DynSqlHelpers, ConvertedPatternsMatchOnSqlite) {
    Host h;
    h.Exec(u"CREATE TABLE T (N TEXT)");
    for (const char16_t* n : {u"50%", u"500", u"x_y", u"xzy", u"O'Neil", u"ONeil", u"a*b"}) {
        // The names are bound and not pasted, so the quote and the wild characters reach the table
        // unchanged whatever the conversion does.
        TQxInputRowBuffer p;
        p.NewStrData(u"N", n);
        h.Exec(u"INSERT INTO T VALUES (:N)", &p);
    }
    struct TCase {
        String User;
        std::vector<String> Found;
    };
    // O'N* becomes O''N%, which SQLite reads as the pattern O'N%: it finds O'Neil and leaves ONeil
    // out.
    const std::vector<TCase> cases = {
        {u"50%", {u"50%"}},           // the user's percent is a percent, no wild character
        {u"x_y", {u"x_y"}},
        {u"x?y", {u"x_y", u"xzy"}},
        {u"O'N*", {u"O'Neil"}},
        {u"a~*b", {u"a*b"}},           // the user's tilde is dropped; "*" stays a wild character
    };
    // the pattern is literal text: quotes doubled, so the user's quote stays inside the literal
    for (const auto& c : cases)
        EXPECT_EQ(Column0(h, u"SELECT N FROM T WHERE N LIKE '" + ConvertWildCharsBody(c.User) + u"' ESCAPE '~' ORDER BY N"),
                  c.Found)
            << ToUtf8(c.User);
    // a quoted value is a complete literal that SQLite reads back as the user's text
    EXPECT_EQ(Column0(h, u"SELECT N FROM T WHERE N LIKE " + ConvertWildChars(u"'O'Neil'") + u" ESCAPE '~'"),
              std::vector<String>{u"O'Neil"});
}

TEST(DynSqlHelpers, DateFilterTablesInDisplayOrder) {
    const auto& ft = DateFromToFilterDescriptions();
    ASSERT_EQ(ft.size(), 15u);
    EXPECT_EQ(ft[0].Text, u"Podľa zadaných dátumov");
    EXPECT_EQ(ft[1].Code, dftftActualFiscalYear);
    EXPECT_EQ(ft[11].Text, u"Len dnes");
    EXPECT_EQ(ft[11].Code, dftftToday);
    EXPECT_EQ(ft[13].Code, dftftInLastYear);
    EXPECT_EQ(ft[14].Text, u"Vlastné nastavenie");
    // every code once
    std::vector<int> seen(15, 0);
    // The code is used as an index, so the codes have to lie between 0 and 14. Fifteen rows that
    // leave each of the fifteen counters at 1 mean that no code is missing or doubled.
    for (const auto& d : ft) ++seen[d.Code];
    for (int s : seen) EXPECT_EQ(s, 1);
    const auto& sd = DateFilterDescriptions();
    ASSERT_EQ(sd.size(), 4u);
    EXPECT_EQ(sd[1].Code, dftToday);
    // The short table has its own codes but repeats the texts of the long one, so the same choice
    // reads alike in both lists.
    EXPECT_EQ(sd[2].Text, ft[12].Text);
    EXPECT_EQ(sd[3].Text, ft[14].Text);
}

// Records its ID with the result it finds in the message, then leaves its own result for the next
// listener. A Set of 0 means that it only looks. The log belongs to the test and has to outlive
// the listener.
class TListener : public TObject, public IQxMessageDispatch {
    QX_CLASS(TListener, TObject)
public:
    TListener(std::vector<std::pair<int, LRESULT>>* ALog, int AId, LRESULT ASet) : Log(ALog), Id(AId), Set(ASet) {}
    void Dispatch(TMessage& AMessage) override {
        // Logged before the result is overwritten, so the entry shows what the earlier listeners
        // left.
        Log->push_back({Id, AMessage.Result});
        if (Set) AMessage.Result = Set;
    }
    std::vector<std::pair<int, LRESULT>>* Log;
    int Id;
    LRESULT Set;
};

// The reference-counted kind of listener, which the test hands over by its interface pointer and
// not as an object.
class TIntfListener : public TInterfacedObject, public IQxMessageDispatch {
    QX_CLASS(TIntfListener, TInterfacedObject)
public:
    explicit TIntfListener(int* AHits) : Hits(AHits) {}
    void Dispatch(TMessage&) override { ++*Hits; }
    int* Hits;
};

// A control listens through its own message dispatch.
class TListeningControl : public TControl {
    QX_CLASS(TListeningControl, TControl)
public:
    using TControl::TControl;
    void Dispatch(TMessage& AMessage) override {
        // Only the test's own message is answered here; the rest takes the control's usual way.
        if (AMessage.Msg != 0x8001) return TControl::Dispatch(AMessage);
        Seen = AMessage.Result;
        AMessage.Result = 42;
    }
    // Starts at a value the test never sends, so a control that was not reached can't pass for one
    // that saw 5.
    LRESULT Seen = -1;
};

// The control sees the caller's 5 and answers 42; the plain listener after it logs 42, so both
// kinds share one record and one order.
TEST(DynSqlHelpers, DispatcherReachesControlsThroughTheirDispatch) {
    std::vector<std::pair<int, LRESULT>> log;
    TListeningControl control(nullptr);
    TListener after(&log, 2, 0);
    TQxEventDispatcher d;
    d.AddListener(&control);
    d.AddListener(&after);
    TMessage m{};
    m.Msg = 0x8001;
    m.Result = 5;
    d.DispatchEvent(m);
    EXPECT_EQ(control.Seen, 5);
    EXPECT_EQ(log, (std::vector<std::pair<int, LRESULT>>{{2, 42}}));
}

TEST(DynSqlHelpers, DispatcherHandsOneCopyToListenersInOrder) {
    std::vector<std::pair<int, LRESULT>> log;
    TListener a(&log, 1, 0), b(&log, 2, 7), c(&log, 3, 0);
    TQxEventDispatcher d;
    d.AddListener(&a);
    d.AddListener(&b);
    // The repeated listener keeps its first place: the log below begins with 1 and has no second
    // entry for it.
    d.AddListener(&a); // kept once
    d.AddListener(&c);
    EXPECT_EQ(d.Listeners().size(), 3u);
    TMessage m{};
    m.Msg = 0x8001;
    m.Result = 3;
    d.DispatchEvent(m);
    // the second listener's result is seen by the third; the caller's record is untouched
    EXPECT_EQ(log, (std::vector<std::pair<int, LRESULT>>{{1, 3}, {2, 3}, {3, 7}}));
    EXPECT_EQ(m.Result, 3);
    d.RemoveListener(&b);
    TListener absent(&log, 9, 0);
    // Removing a listener that was never added changes nothing and raises no error.
    d.RemoveListener(&absent);
    log.clear();
    d.DispatchEvent(m);
    // With the second listener gone nobody sets 7 any more, and the third sees 3 again because the
    // first dispatch left m as it was.
    EXPECT_EQ(log, (std::vector<std::pair<int, LRESULT>>{{1, 3}, {3, 3}}));

    int hits = 0;
    IPtr<IInterface> intf(static_cast<IInterface*>(new TIntfListener(&hits)));
    // Added twice by interface and still reached once: the rule against duplicates holds for
    // interface listeners as well.
    d.AddListener(intf.get());
    d.AddListener(intf.get());
    d.DispatchEvent(m);
    EXPECT_EQ(hits, 1);
    // RemoveListener is given the object here, so the interface pointer is cast across to it. intf
    // is destroyed before d, and the removal takes the listener out of the dispatcher while it is
    // still alive.
    d.RemoveListener(dynamic_cast<TObject*>(intf.get()));
}

// A listener that, as it handles the message, removes and frees the other one (a master closing its
// detail): the freed listener is not reached any more, and one added meanwhile waits for the next message.
class TClosingListener : public TObject, public IQxMessageDispatch {
    QX_CLASS(TClosingListener, TObject)
public:
    void Dispatch(TMessage&) override {
        ++Hits;
        if (Other) {
            // The order matters: the dispatcher forgets the listener while it still exists, then
            // it is freed, and the cleared pointer keeps the next message from freeing it again.
            Dispatcher->RemoveListener(Other);
            delete Other;
            Other = nullptr;
        }
        // The field is emptied as its value is passed on, so the listener is added by the first
        // message only.
        if (Added) Dispatcher->AddListener(std::exchange(Added, nullptr));
    }
    TQxEventDispatcher* Dispatcher = nullptr;
    // Freed by Dispatch, so it has to come from new and nobody else may delete it.
    TObject* Other = nullptr;
    // Only registered and never freed here, so an object on the stack will do.
    TObject* Added = nullptr;
    int Hits = 0;
};

TEST(DynSqlHelpers, AListenerRemovedWhileAMessageIsDispatchedIsNotReached) {
    std::vector<std::pair<int, LRESULT>> log;
    TQxEventDispatcher d;
    TClosingListener closing;
    TListener later(&log, 3, 0);
    closing.Dispatcher = &d;
    closing.Other = new TListener(&log, 2, 0);
    closing.Added = &later;
    // The closing listener has to come first: the other one is then still waiting for its turn
    // when it is removed and freed.
    d.AddListener(&closing);
    d.AddListener(closing.Other);
    TMessage m{};
    m.Msg = 0x8001;
    d.DispatchEvent(m);
    EXPECT_EQ(closing.Hits, 1);
    EXPECT_TRUE(log.empty());
    // One removed and one added: the closing listener and the late one are left.
    EXPECT_EQ(d.Listeners().size(), 2u);
    d.DispatchEvent(m);
    EXPECT_EQ(closing.Hits, 2);
    // The single entry stems from the second message; the late listener got nothing from the
    // first, during which it was added. Its result is 0 because m was zero-initialised.
    EXPECT_EQ(log, (std::vector<std::pair<int, LRESULT>>{{3, 0}}));
}

// A run-time dynamic SQL of the test: its datasets in order, one SQL action per dataset.
class TAction : public TInterfacedObject, public IQxPersistAction {
    QX_CLASS(TAction, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxPersistAction)
public:
    explicit TAction(const String& ASQL) : fSQL(ASQL) {}
    String GetSQL() override { return fSQL; }

private:
    String fSQL;
};

// The two lists run in parallel: the position found for a dataset is the index of its action, so
// they have to be filled in the same order.
class TDynSql : public TInterfacedObject, public IQxDynamicSQL {
    QX_CLASS(TDynSql, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDynamicSQL)
public:
    Integer IndexOfDataSet(TDataSet* ADataSet) override {
        for (size_t i = 0; i < DataSets.size(); ++i)
            if (DataSets[i] == ADataSet) return static_cast<Integer>(i);
        // An unknown dataset gives -1, which GetSQLAction answers with null instead of reading
        // outside the list.
        return -1;
    }
    IPtr<IQxPersistAction> GetSQLAction(Integer AIndex) override {
        if (AIndex < 0 || AIndex >= static_cast<Integer>(Actions.size())) return nullptr;
        return Actions[AIndex];
    }
    // Plain pointers without ownership; in the test the unique_ptrs hold the datasets.
    std::vector<TDataSet*> DataSets;
    std::vector<IPtr<IQxPersistAction>> Actions;
};

class TTestFactory : public TQxDynamicSQLDataSetFactory {
    QX_CLASS(TTestFactory, TQxDynamicSQLDataSetFactory)
public:
    using TQxDynamicSQLDataSetFactory::TQxDynamicSQLDataSetFactory;
    // The caller owns the new dataset; the tests put it into a unique_ptr at once.
    TQxCustomDataSet* CreateDataset() override { return new TTestDataDataSet; }
};

// The factory gets its dynamic SQL by calling Get, so the datasets and actions can still be filled
// in after the factory has been built.
struct TOwner {
    IPtr<TDynSql> Dyn;
    void Get(IPtr<IQxDynamicSQL>& AResult) { AResult = Dyn; }
};

// DynSQL answers null when no handler is set, but GetAction raises an assertion, so its callers
// get no null action in this case.
TEST(DynSqlHelpers, FactoryWithoutHandlerHasNoDynamicSql) {
    TTestFactory f;
    EXPECT_FALSE(f.DynSQL());
    EXPECT_THROW(f.GetAction(nullptr), EAssertionFailed);
}

TEST(DynSqlHelpers, FactoryRunsTheActionOfItsDatasetWithFieldParameters) {
    TOwner owner;
    owner.Dyn = IPtr<TDynSql>(new TDynSql);
    // The event keeps the address of owner, which therefore is declared before the factory and
    // outlives it.
    TTestFactory f(TQxOnGetDynamicSQLEvent(&owner, &TOwner::Get));
    std::unique_ptr<TQxCustomDataSet> master(f.CreateDataset());
    std::unique_ptr<TQxCustomDataSet> detail(f.CreateDataset());
    owner.Dyn->DataSets = {master.get(), detail.get()};
    owner.Dyn->Actions = {IPtr<IQxPersistAction>(new TAction(u"SELECT NAME FROM M")),
                          IPtr<IQxPersistAction>(new TAction(
                              u"SELECT D.TXT FROM D WHERE D.NAME = :NAME AND D.QTY = :QTY AND D.PRICE = :PRICE "
                              u"AND D.BIG = :BIG AND D.WHEN_ = :WHEN_"))};
    EXPECT_EQ(f.DynSQL().get(), static_cast<IQxDynamicSQL*>(owner.Dyn.get()));
    EXPECT_EQ(f.GetAction(master.get())->GetSQL(), u"SELECT NAME FROM M");
    // The detail is the second dataset, so its index 1 picks the statement with the five
    // parameters.
    IPtr<IQxPersistAction> action = f.GetAction(detail.get());

    // the master's current row gives the detail's parameters
    TRxMemoryData row;
    row.FieldDefs()->Add(u"NAME", ftWideString, 20);
    row.FieldDefs()->Add(u"QTY", ftInteger);
    row.FieldDefs()->Add(u"PRICE", ftFloat);
    row.FieldDefs()->Add(u"BIG", ftLargeint);
    row.FieldDefs()->Add(u"WHEN_", ftDateTime);
    row.FieldDefs()->Add(u"FLAG", ftBoolean);
    row.FieldDefs()->Add(u"CASH", ftCurrency);
    row.FieldDefs()->Add(u"SMALL", ftSmallint);
    row.Open();
    row.Append();
    // The quote and the statement inside the name would break or change the SQL if the value were
    // pasted into the text.
    row.FieldByName(u"NAME")->SetAsString(u"O'Neil; DROP TABLE D");
    row.FieldByName(u"QTY")->SetAsInteger(3);
    row.FieldByName(u"PRICE")->SetAsFloat(2.5);
    // Above 2147483647, so a parameter cut to 32 bits would not find the row.
    row.FieldByName(u"BIG")->SetAsLargeInt(9000000000LL);
    // Day 45000 at noon: the fraction .5 is the time of day.
    row.FieldByName(u"WHEN_")->SetAsDateTime(45000.5);
    row.FieldByName(u"FLAG")->SetAsBoolean(true);
    row.FieldByName(u"CASH")->SetAsFloat(1.5);
    row.FieldByName(u"SMALL")->SetAsInteger(1);
    row.Post();

    TQxInputRowBuffer params;
    // Each parameter takes the name of its field, which has to be the name after the colon in the
    // detail's SQL.
    for (const char16_t* n : {u"NAME", u"QTY", u"PRICE", u"BIG", u"WHEN_"})
        TQxDynamicSQLDataSetFactory::FieldDataToPsaInputParams(row.FieldByName(n), n, &params);
    // These field types are refused with an assertion although the row holds values for them, so a
    // new parameter field has to be of a type the conversion knows.
    for (const char16_t* n : {u"FLAG", u"CASH", u"SMALL"})
        EXPECT_THROW(TQxDynamicSQLDataSetFactory::FieldDataToPsaInputParams(row.FieldByName(n), n, &params),
                     EAssertionFailed)
            << ToUtf8(n);

    Host h;
    h.Exec(u"CREATE TABLE D (NAME TEXT, QTY INTEGER, PRICE REAL, BIG INTEGER, WHEN_ REAL, TXT TEXT)");
    h.Exec(u"INSERT INTO D VALUES ('O''Neil; DROP TABLE D', 3, 2.5, 9000000000, 45000.5, 'hit')");
    // Differs from the first row in the time only. A date parameter that lost its fraction would
    // find this row and miss the other.
    h.Exec(u"INSERT INTO D VALUES ('O''Neil; DROP TABLE D', 3, 2.5, 9000000000, 45000, 'other day')");
    TQxMultiRowsBuffer rows;
    auto cmd = h.Sql(action->GetSQL());
    cmd->Execute(&params, &rows);
    std::vector<String> found;
    // The end is tested before the first fetch, so an empty result gives no row. NewRow makes the
    // place that Fetch fills, and Next moves the statement on; without it the loop would not end.
    while (!cmd->GetEOF()) {
        rows.NewRow();
        cmd->Fetch(&rows);
        found.push_back(rows.GetDataAsString(0));
        cmd->Next();
    }
    cmd->Close();
    EXPECT_EQ(found, std::vector<String>{u"hit"});
    // Both rows are still there, so the DROP TABLE in the name was compared as text and not run.
    EXPECT_EQ(Column0(h, u"SELECT COUNT(*) FROM D"), std::vector<String>{u"2"});
}

} // namespace
