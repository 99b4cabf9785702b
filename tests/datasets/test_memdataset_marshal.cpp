// A memory dataset marshalled into a data tree, into an SQLite table and back, with every field type.
#include <gtest/gtest.h>

#include <zlib.h>

#include "datasets/MemDataSetTestSupport.h"
#include "persist/PersistTestSupport.h"
#include "persist/SQLite3DB.h"
#include "persist/uDataTree.h"
#include "persist/uMarshal.h"
#include "runtime/iQRLStringsBytes.h"

namespace {

using persist_test::TempDir;

// Sends a memory dataset through a data tree and an SQLite table and checks what comes back. In
// the marshal's names Save fills the tree and Load reads from it, so the full path is SaveDataSet,
// LoadSQLite3Table, SaveSQLite3Table, LoadDataSet. Fill and ExpectSame form a pair: the first
// writes a record with a value in each field and a record of nulls, the second expects exactly
// those. Tests for trees that the saver would not write build them by hand, with FieldDefs and
// Rows under the name and the values of a row in the order of the definitions. Each test has its
// own database file in a temporary directory.
class MarshalDataSetTest : public MemTestBase {
protected:
    void SetUp() override {
        MemTestBase::SetUp();
        db = std::make_unique<TSQLite3Database>();
        db->SetFileName(dir.File("marshal.db"));
        db->Open();
    }
    // The database is released first, while the directory holding its file still exists.
    void TearDown() override {
        db.reset();
        MemTestBase::TearDown();
    }
    // compressBound gives the largest size the result can have; compress then sets size to the
    // bytes really used, and the buffer is cut to that.
    static TBytes Zlib(const std::string& text) {
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        TBytes out(size);
        compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
        out.resize(size);
        return out;
    }
    // Every type of the table: one full record, one record of nulls.
    static void Fill(TRxMemoryData& ds, const TBytes& blob) {
        ds.FieldDefs()->Add(u"S", ftString, 20);
        ds.FieldDefs()->Add(u"W", ftWideString, 20);
        ds.FieldDefs()->Add(u"M", ftMemo);
        ds.FieldDefs()->Add(u"Sm", ftSmallint);
        ds.FieldDefs()->Add(u"I", ftInteger);
        ds.FieldDefs()->Add(u"Wo", ftWord);
        ds.FieldDefs()->Add(u"B", ftBoolean);
        ds.FieldDefs()->Add(u"F", ftFloat);
        ds.FieldDefs()->Add(u"C", ftCurrency);
        ds.FieldDefs()->Add(u"D", ftDate);
        ds.FieldDefs()->Add(u"T", ftTime);
        ds.FieldDefs()->Add(u"DT", ftDateTime);
        ds.FieldDefs()->Add(u"By", ftBytes, 4);
        ds.FieldDefs()->Add(u"VB", ftVarBytes, 10);
        ds.FieldDefs()->Add(u"Bl", ftBlob);
        ds.FieldDefs()->Add(u"L", ftLargeint);
        ds.Open();
        ds.Append();
        ds.FieldByName(u"S")->SetAsString(u"čaj");
        ds.FieldByName(u"W")->SetAsString(u"Ľudovít");
        ds.FieldByName(u"M")->SetAsString(u"poznámka");
        ds.FieldByName(u"Sm")->SetAsInteger(-5);
        ds.FieldByName(u"I")->SetAsInteger(123456);
        // Above 32767 on purpose: read as a signed 16-bit value it would come back as -5536.
        ds.FieldByName(u"Wo")->SetAsInteger(60000);
        ds.FieldByName(u"B")->SetAsBoolean(true);
        ds.FieldByName(u"F")->SetAsFloat(3.5);
        ds.FieldByName(u"C")->SetAsFloat(99.25);
        // Dates are days and times are fractions of a day, so 0.75 is 18:00 and 45000.5 is noon on
        // day 45000. These fractions, like 3.5 and 99.25, are exact in binary, so storing them
        // loses nothing.
        ds.FieldByName(u"D")->SetAsDateTime(45000);
        ds.FieldByName(u"T")->SetAsDateTime(0.75);
        ds.FieldByName(u"DT")->SetAsDateTime(45000.5);
        ds.FieldByName(u"By")->SetAsBytes({1, 2, 3, 4});
        // The zero in the middle shows that the value is kept by its length and not cut at the
        // first zero byte. Its 3 bytes are also fewer than the 10 allowed and must not be padded.
        ds.FieldByName(u"VB")->SetAsBytes({7, 0, 7});
        ds.FieldByName(u"Bl")->SetAsBytes(blob);
        // Needs more than 32 bits, so a conversion through Integer on the way would show.
        ds.FieldByName(u"L")->SetAsLargeInt(1234567890123LL);
        ds.Post();
        // Posted without setting a field, which makes each of them null.
        ds.Append();
        ds.Post();
        ds.First();
    }
    static void ExpectSame(TRxMemoryData& ds, const TBytes& blob) {
        // A failed ASSERT leaves only this function; the calling test goes on with its next line.
        ASSERT_EQ(ds.RecordCount(), 2);
        ds.First();
        EXPECT_EQ(ds.FieldByName(u"S")->AsString(), u"čaj");
        EXPECT_EQ(ds.FieldByName(u"W")->AsString(), u"Ľudovít");
        EXPECT_EQ(ds.FieldByName(u"M")->AsString(), u"poznámka");
        EXPECT_EQ(ds.FieldByName(u"Sm")->AsInteger(), -5);
        EXPECT_EQ(ds.FieldByName(u"I")->AsInteger(), 123456);
        EXPECT_EQ(ds.FieldByName(u"Wo")->AsInteger(), 60000);
        EXPECT_TRUE(ds.FieldByName(u"B")->AsBoolean());
        EXPECT_DOUBLE_EQ(ds.FieldByName(u"F")->AsFloat(), 3.5);
        EXPECT_DOUBLE_EQ(ds.FieldByName(u"C")->AsFloat(), 99.25);
        EXPECT_DOUBLE_EQ(ds.FieldByName(u"D")->AsFloat(), 45000);
        EXPECT_DOUBLE_EQ(ds.FieldByName(u"T")->AsFloat(), 0.75);
        EXPECT_DOUBLE_EQ(ds.FieldByName(u"DT")->AsFloat(), 45000.5);
        EXPECT_EQ(ds.FieldByName(u"By")->AsBytes(), (TBytes{1, 2, 3, 4}));
        EXPECT_EQ(ds.FieldByName(u"VB")->AsBytes(), (TBytes{7, 0, 7}));
        EXPECT_EQ(ds.FieldByName(u"Bl")->AsBytes(), blob);
        EXPECT_EQ(ds.FieldByName(u"L")->AsLargeInt(), 1234567890123LL);
        ds.Next();
        for (TField* f : *ds.Fields()) EXPECT_TRUE(f->IsNull()) << ToUtf8(f->FieldName());
    }
    // Returns the first column of the first row as text, which is why numbers are compared with
    // strings such as 2 in the tests. The statement belongs to the caller and is freed on return.
    String Scalar(const String& sql) {
        std::unique_ptr<TSQLite3Statement> s(db->CreateStatement(sql));
        EXPECT_TRUE(s->Step());
        return s->ColumnAsText(0);
    }

    // Declared before the database, so it is destroyed after it.
    TempDir dir;
    std::unique_ptr<TSQLite3Database> db;
    TQxMarshal marshal;
};

TEST_F(MarshalDataSetTest, DatasetTreeRoundTripKeepsEveryTypeAndNulls) {
    // The blob is itself a valid zlib stream, so a marshal that recognised and unpacked compressed
    // data would give back something else.
    const TBytes blob = Zlib("a zlib stream is data like any other");
    TRxMemoryData ds;
    Fill(ds, blob);
    // Moves to the record of nulls before saving. S being null afterwards shows that saving went
    // through the records and came back to where the dataset stood.
    ds.Next();
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    marshal.SaveDataSet(tree, u"T", &ds);
    EXPECT_TRUE(ds.FieldByName(u"S")->IsNull());
    IPtr<IQxDataTreeNode> defs = tree->GetChildren(u"T")->GetChildren(u"FieldDefs");
    EXPECT_EQ(defs->GetFirstChild()->ReadString(u"Name", u""), u"S");
    EXPECT_EQ(defs->GetFirstChild()->ReadInteger(u"DataType", 0), ftString);
    EXPECT_EQ(defs->GetFirstChild()->ReadInteger(u"Size", 0), 20);
    TRxMemoryData back;
    marshal.LoadDataSet(tree, u"T", &back);
    ExpectSame(back, blob);
    // loading again replaces the records
    marshal.LoadDataSet(tree, u"T", &back);
    // Two records and not four: the second load did not append to the first.
    EXPECT_EQ(back.RecordCount(), 2);
    // an empty open dataset: definitions and no rows
    ds.EmptyTable();
    IPtr<IQxDataTreeNode> empty(NewBinaryDataTreeNode());
    marshal.SaveDataSet(empty, u"E", &ds);
    // back still holds the two records of the earlier load, so the count of 0 also shows that they
    // were removed. The 16 fields come from the definitions, which are stored even without rows.
    marshal.LoadDataSet(empty, u"E", &back);
    EXPECT_TRUE(back.Active());
    EXPECT_EQ(back.FieldCount(), 16);
    EXPECT_EQ(back.RecordCount(), 0);
    // nothing under the name: closed without definitions
    marshal.LoadDataSet(empty, u"Missing", &back);
    // back was open before this call, so a missing name closes the dataset and does not leave the
    // old contents in place.
    EXPECT_FALSE(back.Active());
}

// Text fields stored without a size (as the saver of old wrote them) take the longest text at their position.
TEST_F(MarshalDataSetTest, TextFieldsWithoutASizeTakeTheLongestTextOfTheirColumn) {
    // The integer column between the text columns checks that lengths are taken by position: were
    // the columns shifted by one, B would not get its own longest text. The longest text is in the
    // second row for A and in the first for B and C.
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"A", ftString, 40);
    ds.FieldDefs()->Add(u"N", ftInteger);
    ds.FieldDefs()->Add(u"B", ftWideString, 40);
    ds.FieldDefs()->Add(u"C", ftString, 40);
    ds.Open();
    ds.AppendRecord({String(u"krátky"), 1, String(u"najdlhší text v stĺpci"), String(u"c")});
    ds.AppendRecord({String(u"o niečo dlhší"), 22, String(u"b"), String()});
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    marshal.SaveDataSet(tree, u"T", &ds);
    IPtr<IQxDataTreeNode> defs = tree->GetChildren(u"T")->GetChildren(u"FieldDefs");
    // Replaces the stored sizes of 40 with 0, in the integer's definition as well.
    for (IPtr<IQxDataTreeNode> def = defs->GetFirstChild(); def; def = def->GetNext()) def->WriteInteger(u"Size", 0, -1);
    TRxMemoryData back;
    marshal.LoadDataSet(tree, u"T", &back);
    // In A the texts have 6 and 13 characters, so the size is 13. B gets 22 from its first row,
    // and C gets 1, as its other value is empty.
    EXPECT_EQ(back.FieldByName(u"A")->Size(), 13);
    EXPECT_EQ(back.FieldByName(u"B")->Size(), 22);
    EXPECT_EQ(back.FieldByName(u"C")->Size(), 1);
    EXPECT_EQ(back.FieldByName(u"B")->AsString(), u"najdlhší text v stĺpci");
}

TEST_F(MarshalDataSetTest, DatasetIntoAnSQLiteTableAndBack) {
    const TBytes blob = Zlib("a zlib stream is data like any other");
    TRxMemoryData ds;
    Fill(ds, blob);
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    marshal.SaveDataSet(tree, u"Data", &ds);
    // the table name goes into the SQL as the caller gives it, quoted by the caller where it needs it
    marshal.LoadSQLite3Table(tree, u"Data", db.get(), u"\"my table\"");
    EXPECT_EQ(Scalar(u"SELECT COUNT(*) FROM \"my table\""), u"2");
    // the blob is stored as it is, not inflated; nulls stay NULL; large integers stay 64-bit
    EXPECT_EQ(Scalar(u"SELECT length(Bl) FROM \"my table\" WHERE ROWID = 1"), IntToStr(static_cast<Integer>(blob.size())));
    // The three type names are joined without a separator, so three nulls read as one word.
    EXPECT_EQ(Scalar(u"SELECT typeof(S) || typeof(Bl) || typeof(L) FROM \"my table\" WHERE ROWID = 2"),
              u"nullnullnull");
    EXPECT_EQ(Scalar(u"SELECT L FROM \"my table\" WHERE ROWID = 1"), u"1234567890123");
    EXPECT_EQ(Scalar(u"SELECT hex(By) FROM \"my table\" WHERE ROWID = 1"), u"01020304");
    IPtr<IQxDataTreeNode> again(NewBinaryDataTreeNode());
    marshal.SaveSQLite3Table(again, u"Back", db.get(), u"\"my table\"");
    IPtr<IQxDataTreeNode> defs = again->GetChildren(u"Back")->GetChildren(u"FieldDefs");
    std::vector<Integer> types;
    for (IPtr<IQxDataTreeNode> d = defs->GetFirstChild(); d; d = d->GetNext())
        types.push_back(d->ReadInteger(u"DataType", 0));
    // The table knows fewer types than the dataset. The wide string comes back as ftString, the
    // small, word and boolean fields as ftInteger, currency and the dates and times as ftFloat,
    // and both kinds of bytes as ftBlob; the memo and the large integer keep their types.
    EXPECT_EQ(types, (std::vector<Integer>{ftString, ftString, ftMemo, ftInteger, ftInteger, ftInteger, ftInteger,
                                           ftFloat, ftFloat, ftFloat, ftFloat, ftFloat, ftBlob, ftBlob, ftBlob,
                                           ftLargeint}));
    TRxMemoryData back;
    marshal.LoadDataSet(again, u"Back", &back);
    ASSERT_EQ(back.RecordCount(), 2);
    back.First();
    EXPECT_EQ(back.FieldByName(u"S")->AsString(), u"čaj");
    EXPECT_EQ(back.FieldByName(u"W")->AsString(), u"Ľudovít");
    EXPECT_EQ(back.FieldByName(u"M")->AsString(), u"poznámka");
    EXPECT_EQ(back.FieldByName(u"Sm")->AsInteger(), -5);
    EXPECT_EQ(back.FieldByName(u"Wo")->AsInteger(), 60000);
    // The boolean is now an integer field holding 1. ExpectSame reads this field as a boolean, so
    // the values are checked one by one here.
    EXPECT_EQ(back.FieldByName(u"B")->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(back.FieldByName(u"DT")->AsFloat(), 45000.5);
    EXPECT_EQ(back.FieldByName(u"By")->AsBytes(), (TBytes{1, 2, 3, 4}));
    EXPECT_EQ(back.FieldByName(u"Bl")->AsBytes(), blob);
    EXPECT_EQ(back.FieldByName(u"L")->AsLargeInt(), 1234567890123LL);
    back.Next();
    for (TField* f : *back.Fields()) EXPECT_TRUE(f->IsNull()) << ToUtf8(f->FieldName());
    // the table's tree loads into a second table the same way
    marshal.LoadSQLite3Table(again, u"Back", db.get(), u"copy");
    // The comparison is made inside SQL, which gives 1 when the blobs of both tables have the same
    // bytes.
    EXPECT_EQ(Scalar(u"SELECT hex(Bl) = (SELECT hex(Bl) FROM \"my table\" WHERE ROWID = 1) FROM copy WHERE ROWID = 1"),
              u"1");
    // Type and value are joined, so a number stored as text would give a different word in front.
    EXPECT_EQ(Scalar(u"SELECT typeof(L) || L FROM copy WHERE ROWID = 1"), u"integer1234567890123");
    // an existing table is an SQLite error
    EXPECT_THROW(marshal.LoadSQLite3Table(again, u"Back", db.get(), u"copy"), ESQLite3Error);
    // a name with its schema names a table of that schema
    marshal.LoadSQLite3Table(again, u"Back", db.get(), u"temp.scratch");
    // The second argument makes the lookup go to the temporary tables. TableExists takes a bare
    // table name: with the schema in front nothing is found, although the marshal accepts that
    // form.
    EXPECT_TRUE(db->TableExists(u"scratch", true));
    EXPECT_FALSE(db->TableExists(u"scratch"));
    EXPECT_FALSE(db->TableExists(u"temp.scratch", true));
    IPtr<IQxDataTreeNode> fromTemp(NewBinaryDataTreeNode());
    marshal.SaveSQLite3Table(fromTemp, u"T", db.get(), u"temp.scratch");
    // The path goes through Rows to the first row and its first value, which belongs to S, the
    // first field defined.
    EXPECT_EQ(fromTemp->GetChildren(u"T")->GetChildren(u"Rows")->GetFirstChild()->GetFirstChild()->GetAsString(),
              u"čaj");
}

// Text fields stored without a size (as older table trees hold them) keep their texts when loaded.
TEST_F(MarshalDataSetTest, TextFieldsWithoutASizeTakeTheirLongestText) {
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    IPtr<IQxDataTreeNode> t = tree->AddChild(u"T");
    IPtr<IQxDataTreeNode> defs = t->AddChild(u"FieldDefs");
    const std::pair<const char16_t*, Integer> fields[] = {{u"N", ftInteger}, {u"S", ftString}, {u"W", ftWideString}};
    // Only the type and the name are written, so Size is absent from the tree, whereas the test
    // above stores it as 0.
    for (const auto& [name, type] : fields) {
        IPtr<IQxDataTreeNode> d = defs->AddChild(u"FieldDef");
        d->WriteInteger(u"DataType", type, 0);
        d->WriteString(u"Name", name, u"");
    }
    IPtr<IQxDataTreeNode> rows = t->AddChild(u"Rows");
    // The longest text of S is in the first row and that of W in the second, so looking at a
    // single row would cut one of them.
    const std::tuple<Integer, const char16_t*, const char16_t*> values[] = {{1, u"krátky", u"Ľ"}, {2, u"", u"dlhší text"}};
    for (const auto& [n, text, wide] : values) {
        IPtr<IQxDataTreeNode> r = rows->AddChild(u"R");
        r->AddChild(u"F")->SetAsInteger(n);
        r->AddChild(u"F")->SetAsString(text);
        r->AddChild(u"F")->SetAsString(wide);
    }
    TRxMemoryData back;
    marshal.LoadDataSet(tree, u"T", &back);
    ASSERT_EQ(back.RecordCount(), 2);
    EXPECT_EQ(back.FieldByName(u"S")->AsString(), u"krátky");
    EXPECT_EQ(back.FieldByName(u"W")->AsString(), u"Ľ");
    back.Next();
    EXPECT_EQ(back.FieldByName(u"W")->AsString(), u"dlhší text");
    // The six characters of the first row count although the dataset now stands on the second,
    // whose S is empty.
    EXPECT_EQ(back.FieldByName(u"S")->Size(), 6);
}

TEST_F(MarshalDataSetTest, ShortRowsEmptyTablesAndMissingNodes) {
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    IPtr<IQxDataTreeNode> t = tree->AddChild(u"T");
    IPtr<IQxDataTreeNode> defs = t->AddChild(u"FieldDefs");
    // column names come from the tree: a blank, a quote or a keyword stays part of the name
    for (const char16_t* name : {u"A", u"B", u"x \"y", u"select"}) {
        IPtr<IQxDataTreeNode> d = defs->AddChild(u"FieldDef");
        d->WriteInteger(u"DataType", ftInteger, 0);
        d->WriteString(u"Name", name, u"");
    }
    IPtr<IQxDataTreeNode> rows = t->AddChild(u"Rows");
    IPtr<IQxDataTreeNode> r1 = rows->AddChild(u"R");
    r1->AddChild(u"F")->SetAsInteger(1);
    r1->AddChild(u"F")->SetAsInteger(2);
    // The second row has one value for four columns. Values are matched from the left, so 3 goes
    // to A and the rest become NULL.
    IPtr<IQxDataTreeNode> r2 = rows->AddChild(u"R");
    r2->AddChild(u"F")->SetAsInteger(3);
    marshal.LoadSQLite3Table(tree, u"T", db.get(), u"short");
    EXPECT_EQ(Scalar(u"SELECT typeof(B) FROM short WHERE ROWID = 2"), u"null");
    // Finds both difficult names in the list of the table's columns, so they were stored
    // unchanged.
    EXPECT_EQ(Scalar(u"SELECT count(*) FROM pragma_table_info('short') WHERE name IN ('x \"y', 'select')"), u"2");
    // an empty table writes nothing, and nothing makes no table
    db->ExecSQL(u"CREATE TABLE empty (A INTEGER)");
    IPtr<IQxDataTreeNode> none(NewBinaryDataTreeNode());
    marshal.SaveSQLite3Table(none, u"E", db.get(), u"empty");
    // A table without rows leaves not even a node with definitions, unlike an empty open dataset,
    // so loading from this tree has nothing to create a table from.
    EXPECT_FALSE(none->GetChildren(u"E"));
    marshal.LoadSQLite3Table(none, u"E", db.get(), u"never");
    EXPECT_EQ(Scalar(u"SELECT COUNT(*) FROM sqlite_master WHERE name = 'never'"), u"0");
    // a field type the table cannot hold is refused
    IPtr<IQxDataTreeNode> bad(NewBinaryDataTreeNode());
    bad->AddChild(u"X")->AddChild(u"FieldDefs")->AddChild(u"FieldDef")->WriteInteger(u"DataType", ftGuid, 0);
    // Caught by hand because the message is checked too. Its beginning up to the bracket has to
    // name the type's number; the rest is not compared. An exception of another class leaves the
    // test and fails it.
    try {
        marshal.LoadSQLite3Table(bad, u"X", db.get(), u"bad");
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        const String named = u"Assertion failure: field type " + IntToStr(Integer(ftGuid)) + u" (";
        EXPECT_EQ(e.Message().substr(0, named.size()), named);
    }
}

// SQLite keeps 64-bit values in an INTEGER column: copied into a tree and into a new table they stay whole.
TEST_F(MarshalDataSetTest, IntegerColumnsKeepTheirValuesBeyond32Bits) {
    db->ExecSQL(u"CREATE TABLE wide (I INTEGER, N INT)");
    // The first row lies outside 32 bits on both sides, the second holds the smallest and the
    // largest 32-bit value, and the third a NULL next to a small number.
    db->ExecSQL(u"INSERT INTO wide VALUES (5000000000, -5000000000), (-2147483648, 2147483647), (7, NULL)");
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    marshal.SaveSQLite3Table(tree, u"W", db.get(), u"wide");
    marshal.LoadSQLite3Table(tree, u"W", db.get(), u"copy");
    // ifnull is needed because joining with NULL gives NULL, and group_concat would then leave out
    // the whole third row.
    EXPECT_EQ(Scalar(u"SELECT group_concat(I || '/' || ifnull(N, 'null') || '/' || typeof(I), ' ') FROM copy"),
              u"5000000000/-5000000000/integer -2147483648/2147483647/integer 7/null/integer");
    // an integer field cannot hold them: the dataset refuses the value instead of keeping its low 32 bits
    TRxMemoryData ds;
    // The first row already has 5000000000, whose low 32 bits would be 705032704. The count of 0
    // shows that the refused record was not left behind.
    EXPECT_THROW(marshal.LoadDataSet(tree, u"W", &ds), EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 0);
}

// A field definition from the tree that cannot hold what its field writes is refused when the dataset opens:
// bytes without a size would get a field of the class's own size over a record slot of none.
TEST_F(MarshalDataSetTest, FieldDefinitionsThatCannotHoldTheirDataAreRefused) {
    struct Case {
        TFieldType type;
        Integer size;  // 0: no "Size" in the tree
    };
    // The two byte types are tried without a size, and the strings and bytes with 2147483647, the
    // largest Integer, where adding a single byte for a terminator or a neighbouring field would
    // overflow.
    for (const Case& c : {Case{ftBytes, 0}, Case{ftVarBytes, 0}, Case{ftString, 2147483647},
                          Case{ftWideString, 2147483647}, Case{ftBytes, 2147483647}}) {
        SCOPED_TRACE(testing::Message() << "type " << Integer(c.type) << " size " << c.size);
        IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
        IPtr<IQxDataTreeNode> t = tree->AddChild(u"T");
        IPtr<IQxDataTreeNode> d = t->AddChild(u"FieldDefs")->AddChild(u"FieldDef");
        d->WriteInteger(u"DataType", c.type, 0);
        d->WriteString(u"Name", u"X", u"");
        // A size of 0 is left out of the tree, not written as 0.
        if (c.size) d->WriteInteger(u"Size", c.size, 0);
        IPtr<IQxDataTreeNode> row = t->AddChild(u"Rows")->AddChild(u"Row");
        // Bytes travel in the tree as Base64 text. There are 40 of them, more than a bytes field
        // without a size has room for, so a dataset that did open would be given a value longer
        // than its slot.
        row->AddChild(u"F")->SetAsString(QRLBase64::EncodeBase64(TBytes(40, 0xAB)));
        TRxMemoryData ds;
        // Which exception comes depends on the definition, so the common base class is expected;
        // what counts for each case is that the dataset stays closed.
        EXPECT_THROW(marshal.LoadDataSet(tree, u"T", &ds), Exception);
        EXPECT_FALSE(ds.Active());
    }
}

// The same definitions given by a caller: the dataset does not open, and a sound bytes field still works.
TEST_F(MarshalDataSetTest, BytesFieldWithoutASizeDoesNotOpen) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"B", ftBytes, 0);
    try {
        ds.Open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        // Expected is the 0 from the definition, actual the 16 that a bytes field has by itself
        // when it is given no size.
        EXPECT_EQ(e.Message(), u"Size mismatch for field 'B', expecting: 0 actual: 16");
    }
    EXPECT_FALSE(ds.Active());
    // The failed Open leaves the dataset closed and usable, so its definitions can be replaced and
    // it can be opened again.
    ds.FieldDefs()->Clear();
    ds.FieldDefs()->Add(u"B", ftBytes, 3);
    ds.Open();
    ds.Append();
    // 40 bytes are written into a field of 3; the value is cut to the first three, without an
    // error and without touching anything beyond the field's size.
    ds.FieldByName(u"B")->SetAsBytes(TBytes(40, 0xAB));
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"B")->AsBytes(), TBytes(3, 0xAB));
}

} // namespace
