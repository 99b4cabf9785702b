// The SQLite binding and the database and statement classes, on temporary database files.
#include <gtest/gtest.h>

#include <memory>

#include "PersistTestSupport.h"
#include "persist/SQLite3DB.h"
#include "persist/libsqlite3Wrapper.h"
#include "persist/libsqlite3WrapperTesting.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

using persist_test::TempDir;

namespace {

// Sets the collation locale for one scope. The locale is reached through free functions, not
// through a database, so a test that left it changed would alter the sort order for the tests
// after it. The destructor also runs when an ASSERT returns early.
class LocalePin {
public:
    // The member initialiser reads the old locale before the body replaces it; the destructor
    // depends on that order.
    explicit LocalePin(const std::string& name) : fSaved(GetCollationLocale()) { SetCollationLocale(name); }
    ~LocalePin() { SetCollationLocale(fSaved); }

private:
    std::string fSaved;
};

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and an
// open database of its own, and nothing one test creates is seen by another.
class SQLite3Test : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<TSQLite3Database>();
        db->SetFileName(dir.File("test.db"));
        db->Open();
    }
    // The caller owns the statement. CreateStatement also prepares it, so an SQL error is raised
    // here and not at the first Step. A statement still live makes Close fail, so tests keep it in
    // a narrow scope or finalize it before closing.
    std::unique_ptr<TSQLite3Statement> Query(const String& sql) {
        return std::unique_ptr<TSQLite3Statement>(db->CreateStatement(sql));
    }
    // The single value of a one-row query, as text.
    String Scalar(const String& sql) {
        auto s = Query(sql);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand
        // in a function that returns a String.
        EXPECT_TRUE(s->Step());
        return s->ColumnAsText(0);
    }
    // Members are destroyed in reverse order, so the database goes before the folder that holds
    // its file. Swapping the two would remove the folder while the connection is still open.
    TempDir dir;
    std::unique_ptr<TSQLite3Database> db;
};

// Turns the outcome of a call into one string, class name and message together, so that a single
// comparison checks both. A call that raises nothing gives "(none)". An exception not derived from
// Exception passes through and fails the test.
template <class F> String ErrorOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.ClassName() + u": " + e.Message();
    }
    return u"(none)";
}

} // namespace

// The binding is state of the whole program, so the order of the steps matters: each count of
// bound cells below follows from the last unload and the calls made since.
TEST(SQLite3Binding, LoadsLazilyAndReportsMissingLibraryAndEntryPoint) {
    EXPECT_TRUE(SQLite3TableColumnMetadataSupported());
    // a wrong library name fails on every call, with the name in the message, and nothing stays bound
    UnloadSQLite3Library();
    SetSQLite3LibraryFileName(u"libsqlite3-absent.so.0");
    // The second round shows that a failed load is not remembered as done: the call must try again
    // and fail with the same message.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ErrorOf([] { CFxSQLite3Wrapper::sqlite3_libversion_number(); }),
                  u"ESQLite3WrapperLoadLibrary: Knižnicu libsqlite3-absent.so.0 sa nepodarilo nahrať.");
    EXPECT_FALSE(SQLite3LibraryLoaded());
    // Without this, the calls below would go on looking for the absent library.
    SetSQLite3LibraryFileName(String());

    EXPECT_GE(CFxSQLite3Wrapper::sqlite3_libversion_number(), 3007000);
    EXPECT_TRUE(SQLite3LibraryLoaded());
    // Cells are filled one by one at the first call of each function. Only
    // sqlite3_libversion_number has succeeded since the unload, so the count is 1; the call of
    // sqlite3_libversion then makes it 2.
    EXPECT_EQ(SQLite3BoundProcedureCount(), 1);
    EXPECT_EQ(std::string(CFxSQLite3Wrapper::sqlite3_libversion()).substr(0, 2), "3.");
    EXPECT_EQ(SQLite3BoundProcedureCount(), 2);

    // an entry point the library lacks fails alone; its cell stays empty, the others keep working
    void* cell = nullptr;
    EXPECT_EQ(ErrorOf([&] { BindSQLite3Procedure(cell, "sqlite3_no_such_entry"); }),
              u"ESQLite3WrapperLoadProcedure: Procedúru sqlite3_no_such_entry sa nepodarilo dohľadať v knižnici "
              u"libsqlite3.so.0.");
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(CFxSQLite3Wrapper::sqlite3_complete("SELECT 1;"), 1);

    // unloading clears every cell; the next call loads again
    UnloadSQLite3Library();
    EXPECT_FALSE(SQLite3LibraryLoaded());
    EXPECT_EQ(SQLite3BoundProcedureCount(), 0);
    // Without the semicolon the statement is incomplete, so 0 is the right answer here, against 1
    // for the same text with it above.
    EXPECT_EQ(CFxSQLite3Wrapper::sqlite3_complete("SELECT 1"), 0);
    EXPECT_TRUE(SQLite3LibraryLoaded());
}

TEST(SQLite3Binding, TheLibraryHasEveryWrappedEntryPoint) {
    for (const char* name : SQLite3ProcedureNames) {
        // A local cell for each name leaves the wrapper's own cells alone, and starting from null
        // shows that the bind filled it. The name is added to the message so that a failure tells
        // which entry point is absent.
        void* cell = nullptr;
        EXPECT_NO_THROW(BindSQLite3Procedure(cell, name)) << name;
        EXPECT_NE(cell, nullptr) << name;
    }
}

TEST(SQLite3Binding, FormattingForwardsOnlyTheFixedParameters) {
    char* s = CFxSQLite3Wrapper::sqlite3_mprintf("plain text");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "plain text");
    // The text was allocated by SQLite, so it has to go back through sqlite3_free and not through
    // the C++ runtime.
    CFxSQLite3Wrapper::sqlite3_free(s);
    char buf[8];
    // The size comes before the buffer, unlike in the C function. It counts the terminating zero,
    // so 8 bytes hold 7 of the 10 letters.
    CFxSQLite3Wrapper::sqlite3_snprintf(sizeof buf, buf, "abcdefghij");
    EXPECT_STREQ(buf, "abcdefg");
}

// Uses its own database and not the fixture, because the fixture's is already open and the first
// checks need one that never was.
TEST(SQLite3Database, OpenCloseAndClosedStateErrors) {
    TempDir dir;
    TSQLite3Database db;
    EXPECT_FALSE(db.Active());
    EXPECT_EQ(ErrorOf([&] { db.ExecSQL(u"SELECT 1"); }), u"ESQLite3Error: Database is not open");
    EXPECT_EQ(ErrorOf([&] { db.LastInsertRowID(); }), u"ESQLite3Error: Database is not open");
    EXPECT_EQ(ErrorOf([&] { db.SetTempStore(sqtsMemory); }), u"ESQLite3Error: Cannot set temp store on closed database");
    EXPECT_EQ(ErrorOf([&] { db.SetCacheSize(100); }), u"ESQLite3Error: Cannot set cache size on closed database");
    EXPECT_EQ(ErrorOf([&] { db.SetDefaultCacheSize(100); }),
              u"ESQLite3Error: Cannot set default cache size on closed database");

    // a file in a folder that does not exist cannot be opened; the component stays closed
    db.SetFileName(dir.File("missing/x.db"));
    // Only the start of the message is looked for, since the rest of the wording is SQLite's.
    EXPECT_NE(ErrorOf([&] { db.Open(); }).find(u"ESQLite3Error: unable to open"), String::npos);
    EXPECT_FALSE(db.Active());

    // UTF-16 names open through the UTF-16 entry point; a file name with diacritics works both ways
    for (TSQLite3Encoding enc : {sqeUTF8, sqeUTF16}) {
        db.SetEncoding(enc);
        // Each encoding gets a file of its own, so the two existence checks at the end test each
        // entry point separately; with one shared name, a file made by the first round would hide
        // a wrong name in the second.
        db.SetFileName(dir.File(enc == sqeUTF8 ? "účty8.db" : "účty16.db"));
        db.SetActive(true);
        EXPECT_TRUE(db.Active());
        // The encoding can change only while the database is closed. The second round can set it
        // because the change of file name at the end of the first has closed the database.
        EXPECT_EQ(ErrorOf([&] { db.SetEncoding(sqeUTF8); }), u"ESQLite3Error: Cannot set encoding for active database");
        db.ExecSQL(u"CREATE TABLE t(a)");
        // writing the file name closes the database
        db.SetFileName(dir.File("other.db"));
        EXPECT_FALSE(db.Active());
    }
    EXPECT_TRUE(std::filesystem::exists(ToUtf8(dir.File("účty8.db"))));
    EXPECT_TRUE(std::filesystem::exists(ToUtf8(dir.File("účty16.db"))));
}

TEST_F(SQLite3Test, CloseWithLiveStatementRaisesAndKeepsTheConnection) {
    auto s = Query(u"SELECT 1");
    // SQLite refuses to close a connection that still has unfinalized statements. The 14
    // characters compared are the class name and its colon, leaving SQLite's wording open.
    EXPECT_EQ(ErrorOf([&] { db->Close(); }).substr(0, 14), u"ESQLite3Error:");
    EXPECT_TRUE(db->Active());
    s->Finalize();
    db->Close();
    EXPECT_FALSE(db->Active());
}

// A database freed under a prepared statement takes the statement's handle first, so that its connection
// closes (the leak check of the test build sees one left open) and the statement is left without it.
TEST_F(SQLite3Test, ADatabaseFreedUnderAPreparedStatementClosesItsConnection) {
    auto s = Query(u"SELECT 1");
    // The step leaves a row pending, so the database is freed while the statement is in the middle
    // of its run.
    ASSERT_TRUE(s->Step());
    db.reset();
    // The statement object outlives the database here, so its pointer must be cleared; otherwise
    // its own destructor would later work with a freed object.
    EXPECT_EQ(s->Database(), nullptr);
    EXPECT_FALSE(s->Prepared());
}

TEST_F(SQLite3Test, ExecSQLRunsToCompletionAndReportsTheText) {
    db->ExecSQL(u"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)");
    // The argument replaces %s in the SQL text, which is why the quotes stand in the text; this is
    // not a bound parameter.
    db->ExecSQL(u"INSERT INTO t(name) VALUES('%s')", {String(u"a")});
    EXPECT_EQ(db->LastInsertRowID(), 1);
    // a SELECT that yields a row is not "done"
    EXPECT_EQ(ErrorOf([&] { db->ExecSQL(u"SELECT * FROM t"); }),
              u"ESQLite3Error: another row available\r\nSELECT * FROM t");
    EXPECT_EQ(ErrorOf([&] { db->ExecSQL(u"SELEC 1"); }), u"ESQLite3Error: near \"SELEC\": syntax error\r\nSELEC 1");
    // a failed prepare of a statement names the SQL after an empty line and leaves it unprepared
    EXPECT_EQ(ErrorOf([&] { db->CreateStatement(u"SELECT nope FROM t"); }),
              u"ESQLite3Error: no such column: nope\r\n\r\nSELECT nope FROM t\r\n");
}

TEST_F(SQLite3Test, TransactionsCommitAndRollBack) {
    db->ExecSQL(u"CREATE TABLE t(v INTEGER)");
    db->BeginTransaction(sqttImmediate);
    EXPECT_TRUE(db->TransactionIsActive());
    db->ExecSQL(u"INSERT INTO t VALUES(1)");
    db->RollBackTransaction();
    EXPECT_FALSE(db->TransactionIsActive());
    // The table was created before the transaction began, so the rollback removes the row but not
    // the table, and the count can still be read.
    EXPECT_EQ(Scalar(u"SELECT count(*) FROM t"), u"0");

    for (TSQLite3TransactionType type : {sqttDeferred, sqttExclusive}) {
        db->BeginTransaction(type);
        db->ExecSQL(u"INSERT INTO t VALUES(2)");
        db->CommitTransaction();
    }
    // One committed row from each of the two transaction types.
    EXPECT_EQ(Scalar(u"SELECT count(*) FROM t"), u"2");

    // a nested begin fails and a failed commit leaves the flag as it was
    db->BeginTransaction(sqttDeferred);
    // SQLite rejects the second BEGIN, but the first transaction is still open, so the flag must
    // stay true and one commit must still end it. The commit after that has nothing to end, and
    // the flag stays false.
    EXPECT_NE(ErrorOf([&] { db->BeginTransaction(sqttDeferred); }).find(u"within a transaction"), String::npos);
    EXPECT_TRUE(db->TransactionIsActive());
    db->CommitTransaction();
    EXPECT_NE(ErrorOf([&] { db->CommitTransaction(); }).find(u"no transaction is active"), String::npos);
    EXPECT_FALSE(db->TransactionIsActive());

    // the transaction really holds the writers of another connection off
    TSQLite3Database other;
    other.SetFileName(db->FileName());
    other.Open();
    db->BeginTransaction(sqttExclusive);
    // An exclusive transaction keeps a second connection to the same file from writing, which
    // shows that the requested type reaches SQLite and is not just noted in the flag.
    EXPECT_NE(ErrorOf([&] { other.ExecSQL(u"INSERT INTO t VALUES(3)"); }).find(u"locked"), String::npos);
    db->RollBackTransaction();
    // The same insert now has to pass, since the rollback gave up the lock. It is called bare, so
    // an exception would fail the test.
    other.ExecSQL(u"INSERT INTO t VALUES(3)");
}

TEST_F(SQLite3Test, Pragmas) {
    db->SetTempStore(sqtsMemory);
    EXPECT_EQ(db->TempStore(), sqtsMemory);
    db->SetTempStore(sqtsFile);
    EXPECT_EQ(db->TempStore(), sqtsFile);
    // Each mode differs from the one before it, so a setter that did nothing would be caught by
    // the read after it.
    for (TSQLite3SyncMode m : {sqsmOff, sqsmFull, sqsmNormal}) {
        db->SetSynchronous(m);
        EXPECT_EQ(db->Synchronous(), m);
    }
    db->SetCacheSize(1234);
    EXPECT_EQ(db->CacheSize(), 1234);
    db->SetDefaultCacheSize(777);
    EXPECT_EQ(db->DefaultCacheSize(), 777);
    db->SetBusyTimeOut(250);
    EXPECT_EQ(db->BusyTimeOut(), 250);

    // the page size applies at the next open of a new file; while open the real one is read
    const Integer real = db->PageSize();
    // Picks a size that surely differs from the current one: 4096 leads to 8192, and 8192 leads to
    // 16384. Both are powers of two, as SQLite requires.
    db->SetPageSize(real == 8192 ? 16384 : 8192);
    EXPECT_EQ(db->PageSize(), real);
    db->Close();
    // With no open file to ask, the getter gives back the requested size.
    EXPECT_EQ(db->PageSize(), real == 8192 ? 16384 : 8192);
    db->SetFileName(dir.File("paged.db"));
    db->Open();
    // Writing the first table fixes the page size in the new file, so the read after it gives the
    // file's real size and not just the request.
    db->ExecSQL(u"CREATE TABLE p(x)");
    EXPECT_EQ(db->PageSize(), real == 8192 ? 16384 : 8192);
}

TEST_F(SQLite3Test, SchemaQueries) {
    db->ExecSQL(u"CREATE TABLE Zeta(a)");
    db->ExecSQL(u"CREATE TABLE alpha(a, b)");
    db->ExecSQL(u"CREATE INDEX ix_alpha ON alpha(b)");
    db->ExecSQL(u"CREATE VIEW v_alpha AS SELECT a FROM alpha");
    // A temporary table is kept in a schema of its own, so the lookups find it only when their
    // last argument is true.
    db->ExecSQL(u"CREATE TEMP TABLE scratch(x)");

    EXPECT_TRUE(db->TableExists(u"ALPHA"));
    EXPECT_FALSE(db->TableExists(u"v_alpha"));
    EXPECT_TRUE(db->ViewExists(u"V_Alpha"));
    EXPECT_TRUE(db->IndexExists(u"ix_alpha"));
    EXPECT_FALSE(db->IndexExists(u"nothing"));
    EXPECT_FALSE(db->TableExists(u"scratch"));
    EXPECT_TRUE(db->TableExists(u"scratch", true));

    TStringList list;
    list.Add(u"kept");
    db->GetTables(&list);
    // Binary order puts "Z" (5A) before "a" (61), so Zeta comes first. The index and the view are
    // not listed, and the entry added beforehand stays.
    EXPECT_EQ(list.CommaText(), u"kept,Zeta,alpha"); // appended, in SQLite's binary order
    list.Clear();
    db->GetTables(&list, true);
    EXPECT_EQ(list.CommaText(), u"Zeta,alpha,scratch");
    list.Clear();
    db->GetViews(&list);
    EXPECT_EQ(list.CommaText(), u"v_alpha");
    EXPECT_NE(ErrorOf([&] { db->GetTables(nullptr); }).find(u"AList must be assigned"), String::npos);

    // Created only after the list checks, because it would show up in them.
    db->ExecSQL(u"CREATE TABLE m(id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20) NOT NULL COLLATE ansi_ic)");
    // The caller owns the metadata object; the reset further down frees the first one when it
    // takes the second.
    std::unique_ptr<TSQLite3ColumnMetadata> md(db->GetTableColumnMetadata(u"m", u"id"));
    EXPECT_TRUE(md->PrimaryKey());
    EXPECT_TRUE(md->AutoIncrement());
    EXPECT_EQ(md->DeclDataType(), u"INTEGER");
    md.reset(db->GetTableColumnMetadata(u"m", u"name"));
    EXPECT_TRUE(md->NotNull());
    EXPECT_FALSE(md->PrimaryKey());
    EXPECT_EQ(md->DeclDataType(), u"VARCHAR(20)");
    EXPECT_EQ(md->Collation(), u"ansi_ic");
    EXPECT_EQ(ErrorOf([&] { db->GetTableColumnMetadata(u"m", u"none"); }), u"ESQLite3Error: no such table column: m.none");
}

TEST_F(SQLite3Test, CollationsCompareByTheLocale) {
    // The expected orders below hold for Slovak only, so the locale is set before anything is
    // compared.
    LocalePin pin("sk_SK");
    db->ExecSQL(u"CREATE TABLE n(name TEXT)");
    for (const char16_t* s : {u"dom", u"čaj", u"Cesta", u"chata", u"hora", u"ďaleko", u"cesta"}) {
        auto ins = Query(u"INSERT INTO n VALUES(:v)");
        // The name is given without its colon although the SQL has ":v"; the by-name binders add
        // it.
        ins->BindText(u"v", s);
        EXPECT_FALSE(ins->Step());
    }
    // Joins the first column of all rows with commas; a count query gives just its one number. The
    // statement ends with the call, which the later Close needs, and the database is looked up at
    // each call, so the helper also serves the second file.
    auto order = [&](const String& sql) {
        TStringList out;
        auto q = Query(sql);
        while (q->Step()) out.Add(q->ColumnAsText(0));
        return out.CommaText();
    };
    // Slovak order: c < č < d (ď only a secondary difference) < h < ch; lower case before upper case
    EXPECT_EQ(order(u"SELECT name FROM n ORDER BY name COLLATE ansi"), u"cesta,Cesta,čaj,ďaleko,dom,hora,chata");
    // Ignoring case, both "Cesta" and "cesta" match; the case-sensitive collation finds neither,
    // as no row is all capitals.
    EXPECT_EQ(order(u"SELECT count(*) FROM n WHERE name = 'CESTA' COLLATE ansi_ic"), u"2");
    EXPECT_EQ(order(u"SELECT count(*) FROM n WHERE name = 'CESTA' COLLATE ansi"), u"0");

    // a UTF-16 database uses the UTF-16 registration
    db->Close();
    db->SetFileName(dir.File("utf16.db"));
    db->Open();
    // SQLite accepts a change of encoding only before the database has any content, so this has to
    // come before the first table.
    db->ExecSQL(u"PRAGMA encoding = 'UTF-16le'");
    db->ExecSQL(u"CREATE TABLE n(name TEXT COLLATE ansi_ic)");
    db->ExecSQL(u"INSERT INTO n VALUES('Ďaleko'), ('čaj'), ('Dom')");
    // No COLLATE in the query: the order comes from the collation declared with the column.
    EXPECT_EQ(order(u"SELECT name FROM n ORDER BY name"), u"čaj,Ďaleko,Dom");
}

TEST_F(SQLite3Test, EveryBindAndColumnTypeRoundTrips) {
    db->ExecSQL(u"CREATE TABLE v(i INTEGER, b INT64, f DOUBLE, t VARCHAR(10), bl BLOB, cl CLOB, n)");
    auto ins = Query(u"INSERT INTO v VALUES(:i, :b, :f, :t, :bl, :cl, :n)");
    EXPECT_EQ(ins->ParamCount(), 7);
    // Parameters count from 1 and columns from 0: parameter 2 is ":b", while column 3 is "t".
    EXPECT_EQ(ins->ParamName(2), u":b");
    EXPECT_EQ(ins->ParamIndex(u":cl"), 6);
    EXPECT_EQ(ErrorOf([&] { ins->BindInteger(u"nope", 1); }), u"ESQLite3Error: Unknown parameter name: :nope");

    const String text = u"Žltý kôň úpěl";
    ins->BindInteger(u"i", -7);
    // 2 to the 40th does not fit in 32 bits, so a value cut to an Integer on the way in or out
    // would show.
    ins->BindInt64(u"b", Int64(1) << 40);
    ins->BindDouble(u"f", 2.5);
    ins->BindText(u"t", text);
    // The leading zero byte shows that the length is used and not a terminator.
    ins->BindBlobAsBytes(u"bl", TBytes{0, 1, 2, 255});
    ins->BindClob(u"cl", text);
    ins->BindNull(u"n");
    EXPECT_FALSE(ins->Step());

    auto q = Query(u"SELECT * FROM v");
    ASSERT_TRUE(q->Step());
    EXPECT_EQ(q->ColumnCount(), 7);
    EXPECT_EQ(q->ColumnName(3), u"t");
    EXPECT_EQ(q->ColumnIndex(u"CL"), 5);
    // The lookup itself answers -1 for an unknown name; the by-name readers raise instead.
    EXPECT_EQ(q->ColumnIndex(u"zz"), -1);
    EXPECT_EQ(q->ColumnDeclType(u"t"), u"VARCHAR(10)");
    const TSQLite3DataType types[] = {sqdtInteger, sqdtInteger, sqdtFloat, sqdtText, sqdtBlob, sqdtClob, sqdtNull};
    // The two tables differ only at column b: the stored value is reported as a plain integer,
    // while the declaration INT64 gives sqdtInt64. The last column has no declared type, which
    // gives sqdtNull.
    const TSQLite3DataType declared[] = {sqdtInteger, sqdtInt64, sqdtFloat, sqdtText, sqdtBlob, sqdtClob, sqdtNull};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(q->ColumnType(c), types[c]) << c;
        EXPECT_EQ(q->ColumnTypeFromDeclType(c), declared[c]) << c;
    }
    EXPECT_EQ(q->ColumnAsInteger(u"i"), -7);
    EXPECT_EQ(q->ColumnAsInt64(u"b"), Int64(1) << 40);
    EXPECT_EQ(q->ColumnAsDouble(u"f"), 2.5);
    EXPECT_EQ(q->ColumnAsText(u"t"), text);
    EXPECT_EQ(q->ColumnAsBlobBytes(u"bl"), (TBytes{0, 1, 2, 255}));
    TBytesStream out(TBytes{9});
    // The blob is written at the stream's current position. Moved to the end, the stream keeps its
    // 9 and the four bytes follow it.
    out.Seek(0, soEnd);
    q->ColumnAsBlob(u"bl", &out);
    EXPECT_EQ(out.Bytes(), (TBytes{9, 0, 1, 2, 255}));
    // a CLOB read as text is the UTF-16 text
    EXPECT_EQ(q->ColumnAsText(u"cl"), text);
    EXPECT_EQ(q->ColumnAsClob(5), text);
    // Two bytes for each UTF-16 unit, with no terminator counted.
    EXPECT_EQ(q->ColumnAsClobBytes(5).size(), text.size() * 2);
    EXPECT_EQ(q->ColumnAsText(6), u"");
    // Column 6 is NULL: the text reader turns that into an empty text, but the blob reader raises.
    EXPECT_EQ(ErrorOf([&] { q->ColumnAsBlobBytes(6); }).substr(0, 14), u"ESQLite3Error:");
    EXPECT_FALSE(q->Step());
}

TEST_F(SQLite3Test, BlobsFromStreamsStringsAndAnsiText) {
    db->ExecSQL(u"CREATE TABLE b(x BLOB)");
    auto ins = Query(u"INSERT INTO b VALUES(?)");
    // the whole stream from its start; its position comes back
    TBytesStream in(TBytes{10, 20, 30});
    // A bind that started at the current position would store only the 30.
    in.SetPosition(2);
    ins->BindBlob(1, &in);
    EXPECT_EQ(in.Position(), 2);
    EXPECT_FALSE(ins->Step());
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
    // round resets first.
    ins->Reset();
    ins->BindBlob(1, String(u"Žába")); // default ANSI code page 1250
    EXPECT_FALSE(ins->Step());
    ins->Reset();
    ins->BindBlobAsWideString(1, u"ab");
    EXPECT_FALSE(ins->Step());
    ins->Reset();
    ins->BindBlobAsAnsiString(1, AnsiString("\x8E\xE1"));
    EXPECT_FALSE(ins->Step());
    // The cast selects the stream overload; a bare nullptr would not say which one is meant.
    EXPECT_NE(ErrorOf([&] { ins->BindBlob(1, static_cast<TStream*>(nullptr)); }).find(u"AStream must be assigned"),
              String::npos);

    auto q = Query(u"SELECT x FROM b ORDER BY rowid");
    ASSERT_TRUE(q->Step());
    EXPECT_EQ(q->ColumnAsBlobBytes(0), (TBytes{10, 20, 30}));
    ASSERT_TRUE(q->Step());
    // In code page 1250 the four letters are the bytes 8E E1 62 61, one for each. Reading the same
    // blob as a String decodes them again.
    EXPECT_EQ(q->ColumnAsBlobAnsiString(0).Data, std::string("\x8E\xE1\x62\x61"));
    EXPECT_EQ(q->ColumnAsBlob(0), u"Žába");
    ASSERT_TRUE(q->Step());
    EXPECT_EQ(q->ColumnAsBlobWideString(0), u"ab");
    ASSERT_TRUE(q->Step());
    // an odd length gives one more character holding the last byte, nothing read beyond the blob
    EXPECT_EQ(q->ColumnAsBlobWideString(0), String(1, static_cast<Char>(0xE18E)));
    // 3 bytes: two characters, the last one the lone byte
    q.reset();
    db->ExecSQL(u"DELETE FROM b");
    db->ExecSQL(u"INSERT INTO b VALUES(X'414243')");
    q = Query(u"SELECT x FROM b");
    ASSERT_TRUE(q->Step());
    // Bytes 41 42 give 4241, and the lone 43 gives 0043.
    EXPECT_EQ(q->ColumnAsBlobWideString(0), String(u"\u4241") + Char(0x43));
}

// An empty text stays an empty text; an empty blob or CLOB is stored as NULL, which a blob reader refuses.
TEST_F(SQLite3Test, EmptyBlobsBindAsNullEmptyTextsAsText) {
    db->ExecSQL(u"CREATE TABLE e(k INTEGER, t TEXT, b BLOB, c CLOB)");
    struct TCase {
        const char16_t* Name;
        std::function<void(TSQLite3Statement&)> Bind;
    };
    TBytesStream emptyStream;
    // Each case binds one parameter: 2 is the text, 3 the blob, 4 the CLOB. The others stay
    // unbound, which SQLite stores as NULL, so only the column a case binds is checked for it.
    const TCase cases[] = {
        {u"text", [](TSQLite3Statement& s) { s.BindText(2, u""); }},
        {u"blob stream", [&](TSQLite3Statement& s) { s.BindBlob(3, &emptyStream); }},
        {u"blob string", [](TSQLite3Statement& s) { s.BindBlob(3, String()); }},
        {u"blob ansi", [](TSQLite3Statement& s) { s.BindBlobAsAnsiString(3, AnsiString()); }},
        {u"blob bytes", [](TSQLite3Statement& s) { s.BindBlobAsBytes(3, TBytes()); }},
        {u"blob wide", [](TSQLite3Statement& s) { s.BindBlobAsWideString(3, String()); }},
        {u"clob", [](TSQLite3Statement& s) { s.BindClob(4, String()); }},
        {u"clob bytes", [](TSQLite3Statement& s) { s.BindClobAsBytes(4, TBytes()); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto ins = Query(u"INSERT INTO e VALUES(?, ?, ?, ?)");
        // The case index is stored as the key, so that ORDER BY k returns the rows in the order of
        // the array.
        ins->BindInteger(1, static_cast<Integer>(i));
        cases[i].Bind(*ins);
        EXPECT_FALSE(ins->Step());
    }
    auto q = Query(u"SELECT k, t IS NULL, b IS NULL, c IS NULL, length(t), length(b), length(c), t, b, c FROM e ORDER BY k");
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(q->Step());
        // Chooses the IS NULL column of the case: 1 for the text in case 0, 2 for the blobs in
        // cases 1 to 5, 3 for the CLOBs in cases 6 and 7.
        const Integer col = i == 0 ? 1 : i < 6 ? 2 : 3;
        EXPECT_EQ(q->ColumnAsInteger(col), i == 0 ? 0 : 1) << ToUtf8(cases[i].Name) << ": NULL stored";
        if (i == 0) {
            EXPECT_EQ(q->ColumnAsInteger(4), 0);
            EXPECT_EQ(q->ColumnType(7), sqdtText);
            EXPECT_EQ(q->ColumnAsText(7), u"");
        } else {
            // The values themselves are columns 7 to 9, six behind their IS NULL columns: a blob
            // case has 2 + 6 = 8, a CLOB case 3 + 6 = 9.
            const Integer v = col + 6;
            EXPECT_EQ(q->ColumnType(v), sqdtNull) << ToUtf8(cases[i].Name);
            EXPECT_THROW(q->ColumnAsBlobBytes(v), ESQLite3Error) << ToUtf8(cases[i].Name);
            EXPECT_THROW(q->ColumnAsClob(v), ESQLite3Error) << ToUtf8(cases[i].Name);
        }
    }
}

// A by-name reader of a column that does not exist raises instead of reading column -1.
TEST_F(SQLite3Test, UnknownColumnNameRaises) {
    db->ExecSQL(u"CREATE TABLE c(a INTEGER)");
    db->ExecSQL(u"INSERT INTO c VALUES(5)");
    auto q = Query(u"SELECT a FROM c");
    // The statement must stand on a row, so that the errors below come from the name alone.
    ASSERT_TRUE(q->Step());
    EXPECT_EQ(q->ColumnAsInteger(u"A"), 5);
    const std::function<void()> readers[] = {
        [&] { q->ColumnAsInteger(u"b"); },   [&] { q->ColumnAsInt64(u"b"); },     [&] { q->ColumnAsDouble(u"b"); },
        [&] { q->ColumnAsText(u"b"); },      [&] { q->ColumnAsBlobBytes(u"b"); }, [&] { q->ColumnType(u"b"); },
        [&] { q->ColumnDeclType(u"b"); },    [&] { q->ColumnAsClob(u"b"); },      [&] { q->ColumnTypeFromDeclType(u"b"); },
    };
    for (const auto& r : readers) EXPECT_EQ(ErrorOf(r), u"ESQLite3Error: Unknown column name: b");
}

TEST_F(SQLite3Test, DeclaredTypesAndAssertions) {
    db->ExecSQL(u"CREATE TABLE d(a varchar(20), b nchar, c int, d numeric, e, f double precision, g float)");
    // Never stepped: declared types are known once the statement is prepared, even for an empty
    // table.
    auto q = Query(u"SELECT * FROM d");
    EXPECT_EQ(q->ColumnTypeFromDeclType(0), sqdtText);
    EXPECT_EQ(q->ColumnTypeFromDeclType(1), sqdtText);
    EXPECT_EQ(q->ColumnTypeFromDeclType(2), sqdtInteger);
    // The type is reported in capitals although the table declares it in lower case. The 49
    // characters compared end just behind the type name.
    EXPECT_EQ(ErrorOf([&] { q->ColumnTypeFromDeclType(3); }).substr(0, 49),
              u"EAssertionFailed: Unknown declared type: NUMERIC ");
    EXPECT_EQ(q->ColumnTypeFromDeclType(4), sqdtNull);
    EXPECT_EQ(q->ColumnTypeFromDeclType(5), sqdtFloat);
    EXPECT_EQ(q->ColumnTypeFromDeclType(6), sqdtFloat);
    // a big integer is still sqdtInteger
    auto big = Query(u"SELECT 12345678901234");
    ASSERT_TRUE(big->Step());
    EXPECT_EQ(big->ColumnType(0), sqdtInteger);
    EXPECT_EQ(big->ColumnAsInt64(0), 12345678901234);

    TSQLite3Statement loose;
    EXPECT_NE(ErrorOf([&] { loose.Step(); }).find(u"Statement is not prepared"), String::npos);
    EXPECT_NE(ErrorOf([&] { loose.Prepare(); }).find(u"Database must be assigned"), String::npos);
    loose.Reset(); // nothing while unprepared
    // Prepare needs the database assigned first and then the text, as the failed call above shows.
    loose.SetDatabase(db.get());
    loose.SQL()->Add(u"SELECT 1");
    loose.Prepare();
    EXPECT_TRUE(loose.Prepared());
    loose.SQL()->Add(u"+ 1"); // changing the text unprepares
    EXPECT_FALSE(loose.Prepared());
    loose.Prepare();
    ASSERT_TRUE(loose.Step());
    // The two lines are joined into one statement, SELECT 1 + 1, so 2 proves that the changed text
    // was prepared.
    EXPECT_EQ(loose.ColumnAsInteger(0), 2);
}

TEST_F(SQLite3Test, BindSelectStatementCopiesARow) {
    db->ExecSQL(u"CREATE TABLE src(i INTEGER, f REAL, t TEXT, b BLOB, c CLOB, n)");
    db->ExecSQL(u"CREATE TABLE dst(i INTEGER, f REAL, t TEXT, b BLOB, c CLOB, n)");
    {
        auto ins = Query(u"INSERT INTO src VALUES(?, ?, ?, ?, ?, ?)");
        ins->BindInteger(1, 42);
        ins->BindDouble(2, 0.125);
        ins->BindText(3, u"Ľubica");
        ins->BindBlob(4, String(u"ab"));
        ins->BindClob(5, u"Ťažký");
        ins->BindNull(6);
        ins->Step();
    }
    auto sel = Query(u"SELECT * FROM src");
    // The copy takes the values of the current row, so the source must have been stepped onto one.
    ASSERT_TRUE(sel->Step());
    auto copy = Query(u"INSERT INTO dst VALUES(:i, :f, :t, :b, :c, :n)");
    // Values are matched by name: parameter ":i" takes column "i", and so on.
    copy->BindSelectStatement(sel.get());
    EXPECT_FALSE(copy->Step());
    // The join finds a row only if each compared column arrived unchanged. In SQL NULL never
    // equals NULL, so column n needs its own IS NULL test.
    EXPECT_EQ(Scalar(u"SELECT count(*) FROM src s JOIN dst d ON s.i = d.i AND s.f = d.f AND s.t = d.t AND s.b = d.b "
                     u"AND s.c = d.c AND d.n IS NULL"),
              u"1");
    // a parameter without a name, or without a column of its name, is bound NULL
    for (const char16_t* target : {u"SELECT ?", u"SELECT :missing"}) {
        auto other = Query(u"SELECT 5 AS id");
        ASSERT_TRUE(other->Step());
        auto q = Query(target);
        // The 7 is bound first so that the NULL found later shows that the old value was
        // overwritten, not that nothing had been bound.
        q->BindInteger(1, 7);
        EXPECT_EQ(ErrorOf([&] { q->BindSelectStatement(other.get()); }), u"(none)") << ToUtf8(target);
        ASSERT_TRUE(q->Step());
        EXPECT_EQ(q->ColumnType(0), sqdtNull) << ToUtf8(target);
    }
}

TEST_F(SQLite3Test, Utf16StatementsStepErrorsAndClearedBindings) {
    db->Close();
    // Allowed only because the fixture's database has just been closed; the new encoding counts
    // from the next Open.
    db->SetEncoding(sqeUTF16);
    db->Open();
    db->ExecSQL(u"CREATE TABLE u(id INTEGER PRIMARY KEY, meno TEXT NOT NULL)");
    // the statement text goes to SQLite as UTF-16
    auto ins = Query(u"INSERT INTO u(id, meno) VALUES(:id, 'Ďurčo' || :suffix)");
    ins->BindInteger(u"id", 1);
    ins->BindText(u"suffix", u"vá");
    EXPECT_FALSE(ins->Step());
    EXPECT_EQ(Scalar(u"SELECT meno FROM u WHERE id = 1"), u"Ďurčová");

    // a constraint violation fails the step with SQLite's message; cleared bindings are NULL again
    ins->Reset();
    // Reset keeps the bindings, so the same id 1 is inserted a second time and hits the primary
    // key.
    EXPECT_EQ(ErrorOf([&] { ins->Step(); }), u"ESQLite3Error: UNIQUE constraint failed: u.id");
    // the reset after a failed step reports that failure again, and resets all the same
    EXPECT_EQ(ErrorOf([&] { ins->Reset(); }), u"ESQLite3Error: UNIQUE constraint failed: u.id");
    ins->ClearBindings();
    // A NULL id would be numbered by SQLite itself, so it does not fail. The NULL suffix makes the
    // whole joined text NULL, and that breaks the rule on meno.
    EXPECT_EQ(ErrorOf([&] { ins->Step(); }), u"ESQLite3Error: NOT NULL constraint failed: u.meno");
    EXPECT_NE(ErrorOf([&] { ins->Reset(); }), u"(none)");
    // The failure was already reported by the reset before, so this one has to pass without
    // raising.
    ins->Reset();
    ins->BindInteger(1, 2);
    ins->BindText(2, u"");
    EXPECT_FALSE(ins->Step());
    // The empty suffix was bound as a text; as NULL it would have made the joined name NULL and
    // failed the insert.
    EXPECT_EQ(Scalar(u"SELECT meno FROM u WHERE id = 2"), u"Ďurčo");
    EXPECT_EQ(db->LastInsertRowID(), 2);
}
