// Row buffers: column layout, typed access and its errors, the multi-row, input and batch kinds, the
// wire format over loopback, and messages from a peer that must be refused.
#include <gtest/gtest.h>

#include <cstring>

#include "BackendTestSupport.h"
#include "backend/uData.h"
#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "system/uError.h"

using namespace Core::Types;
using backend_test::MemoryWriter;
using backend_test::RoundTrip;

namespace {

// Builds a field on its own, so the sizing done by Init can be checked without a buffer or a
// structure around it.
TQxRowBufferField Column(const String& AName, TQxDataType AType, Integer ALen) {
    TQxRowBufferField f;
    f.Init(AName, AType, ALen);
    return f;
}

// Turns a thrown QxError into its code, so a test can compare numbers. A call that throws nothing
// gives 0 and leaves AMessage as it was. Exceptions that are not a QxError pass through to the
// test.
Integer QxCode(const std::function<void()>& AProc, String* AMessage = nullptr) {
    try {
        AProc();
    } catch (const QxError& E) {
        if (AMessage) *AMessage = E.Message();
        return E.ErrorCode();
    }
    return 0;
}

// An input buffer holding one column of every type.
void FillAllTypes(TQxInputRowBuffer& B) {
    // ExpectAllTypes reads these columns by index, 0 for S up to 9 for N, so a column added or
    // moved here must be matched there and in the loopback test, which uses 1, 6 and 7.
    B.NewStrData(u"S", u"Ťažký");
    B.NewIntData(u"I", -12);
    B.NewFloatData(u"F", 2.5, dtFloat);
    B.NewFloatData(u"D", 45000, dtDate);
    B.NewFloatData(u"T", 0.5, dtTime);
    B.NewFloatData(u"DT", 45000.5, dtDateTime);
    // The trailing zero byte shows that a blob is kept by its length and not cut at a terminator.
    B.NewBlobData(u"B", TBytes{1, 2, 3, 0});
    B.NewMemoData(u"M", u"dlhý text");
    // 1 << 40 does not fit 32 bits, so a path that narrowed the value to an Integer on the way
    // would be noticed.
    B.NewInt64Data(u"L", 1LL << 40);
    B.NewStrDataN(u"N", Maybe::Nothing<String>());
}

// Takes the base class, so the same expectations serve the input buffer and the single-row buffer
// after a load.
void ExpectAllTypes(TQxCustomRowBuffer& B) {
    EXPECT_EQ(B.GetStrData(0), u"Ťažký");
    EXPECT_EQ(B.GetIntData(1), -12);
    EXPECT_EQ(B.GetFloatData(2), 2.5);
    EXPECT_EQ(B.GetFloatData(3), 45000);
    EXPECT_EQ(B.GetFloatData(4), 0.5);
    EXPECT_EQ(B.GetFloatData(5), 45000.5);
    EXPECT_EQ(B.GetBlobData(6), (TBytes{1, 2, 3, 0}));
    EXPECT_EQ(B.GetMemoData(7), u"dlhý text");
    EXPECT_EQ(B.GetInt64Data(8), 1LL << 40);
    EXPECT_TRUE(B.GetStrDataN(9).GetIsNothing());
    EXPECT_FALSE(B.IsNull(0));
}

} // namespace

TEST(RowBufferStructure, ColumnSizingAndLengths) {
    // A text slot is a 4-byte length, two bytes per character and one byte for the null flag: 4 +
    // 20 * 2 + 1 = 45.
    EXPECT_EQ(Column(u"NAME", dtString, 20).fBufferSize, 45);
    // An identifier column is widened to at least 10 characters: 4 + 10 * 2 + 1 = 25, although 5
    // were asked for. With 12 characters, as in the next check, the given length wins: 4 + 24 + 1
    // = 29.
    EXPECT_EQ(Column(u"ORDER_ID", dtString, 5).fBufferSize, 25);
    EXPECT_EQ(Column(u"objid", dtString, 12).fBufferSize, 29);
    // A memo keeps its text outside the row: 4 bytes of length, 8 for the address and 1 flag byte
    // make 13. The fixed types below are their value plus the flag, 4 + 1 and 8 + 1.
    EXPECT_EQ(Column(u"M", dtMemo, -1).fBufferSize, 13);
    EXPECT_EQ(Column(u"I", dtInteger, -1).fBufferSize, 5);
    EXPECT_EQ(Column(u"D", dtDateTime, -1).fBufferSize, 9);
    EXPECT_THROW(Column(u"X", dtCurrency, 1), EAssertionFailed);
    // a text column holds at least its length: a negative database length is refused, not a slot of 1 or 3
    // bytes read and written 4 bytes wide; an identifier column still has room for 10 characters
    EXPECT_THROW(Column(u"S", dtString, -1), EAssertionFailed);
    EXPECT_THROW(Column(u"S", dtString, -2), EAssertionFailed);
    // The same -1 that is refused for a plain text column passes here, because the minimum of 10
    // characters replaces it.
    EXPECT_EQ(Column(u"ORDER_ID", dtString, -1).fBufferSize, 25);
    EXPECT_EQ(Column(u"NAME", dtString, 20).GetCharLength(), 20);
    EXPECT_EQ(Column(u"NAME", dtString, 20).GetDataLength(), 40);
    EXPECT_EQ(QxCode([] { Column(u"I", dtInteger, 0).GetCharLength(); }), 12203);
    TQxRowBufferField shortOne = Column(u"S", dtString, 0);
    // Init would not give a text slot this small, so the size is set by hand. Two bytes cannot
    // hold even the 5 bytes of length and flag, and asking for the character count gives an error
    // instead of a negative number.
    shortOne.fBufferSize = 2;
    EXPECT_EQ(QxCode([&] { shortOne.GetCharLength(); }), 12204);

    TQxInputRowBuffer b;
    const String longName = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789"; // 35 characters
    b.NewIntData(longName, 1);
    // A column name is cut to 30 characters when it is added, but FindField does not cut the name
    // it is given. The full 35 characters therefore find nothing, and a caller with a long name
    // has to shorten it first.
    EXPECT_EQ(b.Structure()->Field(0).fFieldName, longName.substr(0, 30));
    EXPECT_EQ(b.Structure()->FindField(longName), -1);
    EXPECT_EQ(b.Structure()->FindField(longName.substr(0, 30)), 0);
}

TEST(RowBufferStructure, HashCheckSumAndClear) {
    TQxInputRowBuffer a;
    a.NewStrData(u"ID", u"x");
    // The hash is pinned to an exact value, so a change in how it is computed shows up here even
    // if it stays consistent within one run.
    EXPECT_EQ(a.Structure()->Hash(), u"DF32BE4B");
    EXPECT_EQ(a.Structure()->GetStructureCheckSum().size(), 26u);

    TQxRowBuffer b;
    // Copying a structure copies its check sum too. That shared identity is what lets a receiver
    // accept a row sent without its columns.
    b.Structure()->AssignFrom(a.Structure());
    EXPECT_EQ(b.Structure()->GetStructureCheckSum(), a.Structure()->GetStructureCheckSum());
    const String sum = b.Structure()->GetStructureCheckSum();
    b.Structure()->AssignFrom(a.Structure());
    EXPECT_EQ(b.Structure()->GetStructureCheckSum(), sum);
    // Adding a column has to change the check sum, or a peer holding the old columns would accept
    // rows laid out in the new way.
    a.NewIntData(u"N", 1);
    EXPECT_NE(a.Structure()->GetStructureCheckSum(), sum);
    EXPECT_EQ(a.Structure()->Text(), u"ID;N");

    TQxInputRowBuffer m;
    m.NewMemoData(u"M", u"x");
    EXPECT_TRUE(m.Structure()->HasBlobs());
    m.Clear();
    EXPECT_FALSE(m.Structure()->HasBlobs());
    EXPECT_EQ(m.Structure()->FieldCount(), 0);
    // The placeholder form of the column name is what sets HasReplacements; the value plays no
    // part.
    m.NewStrData(u"@{TableName}", u"T");
    EXPECT_TRUE(m.Structure()->HasReplacements());
}

TEST(RowBuffer, ReadsConversionsAndErrors) {
    TQxInputRowBuffer b;
    b.NewIntDataN(u"I", Maybe::Nothing<Integer>());
    // 2147483648 is one above the largest Integer, the smallest positive value the narrowing read
    // has to refuse.
    b.NewInt64Data(u"BIG", 2147483648LL);
    b.NewFloatData(u"F", -2.7, dtFloat);
    // The empty name makes the error message below fall back to its text for an unnamed column.
    b.NewStrData(u"", u"text");
    EXPECT_EQ(b.GetIntData(0), 0);
    EXPECT_TRUE(b.GetIntDataN(0).GetIsNothing());
    String msg;
    EXPECT_EQ(QxCode([&] { b.GetIntData(1); }, &msg), 12200);
    EXPECT_NE(msg.find(u"a obsahujú väčšiu hodnotu, ako sa vojde do typu Integer."), String::npos);
    // Reading a float as a whole number cuts towards zero: -2.7 gives -2, where rounding down or
    // to the nearest would give -3.
    EXPECT_EQ(b.GetIntData(2), -2);
    EXPECT_EQ(b.GetInt64Data(2), -2);
    EXPECT_EQ(QxCode([&] { b.GetFloatData(3); }, &msg), 12200);
    EXPECT_EQ(msg, u"Metóda TQxCustomRowBuffer.GetFloatData:\r\nDáta stĺpca \"<neznámy názov>\" nie je možné čítať ako typ "
                   u"\"dtFloat\", dáta načítané z databázy sú typu \"dtString\".");

    TQxInputRowBuffer fresh;
    fresh.NewIntData(u"A", 5);
    fresh.NewStrData(u"B", u"x");
    // With true the columns are parted by a line break, with none after the last one; with false
    // they run on in one line.
    EXPECT_EQ(fresh.Text(true), u"A=5;\r\nB=x;");
    EXPECT_EQ(fresh.Text(false), u"A=5;B=x;");

    // a fresh single-row buffer reads zeroed, not null
    TQxRowBuffer r;
    // Just the columns are copied, not the row, so no row block exists yet and the reads below
    // must cope with that.
    r.Structure()->AssignFrom(fresh.Structure());
    EXPECT_TRUE(r.IsRowBufferNil());
    EXPECT_EQ(r.GetIntData(0), 0);
    EXPECT_TRUE(r.GetIntDataN(0).GetIsJust());
    EXPECT_EQ(r.GetStrData(1), u"");

    TQxInputRowBuffer blob;
    blob.NewBlobData(u"B", TBytes{0xAB});
    // A blob has no text form through GetDataAsString, which throws, yet Text prints it as
    // hexadecimal digits, so dumping a whole buffer does not fail on a blob column.
    EXPECT_EQ(QxCode([&] { blob.GetDataAsString(0); }), 12202);
    EXPECT_EQ(blob.Text(false), u"B=AB;");
}

TEST(RowBuffer, SettersCheckTypeAndCapacity) {
    TQxInputRowBuffer b;
    b.NewIntData(u"I", 1);
    b.NewStrData(u"S", u"abc");
    b.NewInt64Data(u"L", 1);
    // The value is passed as an Int64 and checked against the column: 1 << 40 is refused with the
    // capacity code 12206, while -7 of the same type is stored. A wrong column type gives 12205
    // instead.
    EXPECT_EQ(QxCode([&] { b.SetIntData(0, static_cast<Int64>(1) << 40); }), 12206);
    b.SetIntData(0, static_cast<Int64>(-7));
    EXPECT_EQ(b.GetIntData(0), -7);
    EXPECT_EQ(QxCode([&] { b.SetFloatData(0, 1.5); }), 12205);
    EXPECT_EQ(QxCode([&] { b.SetStrData(0, u"x"); }), 12205);
    // The column was sized from its first value, so it holds three characters: "abcd" is one too
    // many and "xyz" just fits.
    EXPECT_EQ(QxCode([&] { b.SetStrData(1, u"abcd"); }), 12206);
    EXPECT_EQ(QxCode([&] { b.SetBlobData(1, TBytes{1}); }), 12205);
    b.SetStrData(1, u"xyz");
    EXPECT_EQ(b.GetStrData(1), u"xyz");
    b.SetIntData(2, 5); // an Integer widens into an Int64 column
    EXPECT_EQ(b.GetInt64Data(2), 5);
    // Null passes through the Integer setter into an Int64 column as well. Afterwards the plain
    // getter reads 0, so a caller that must tell null from zero needs the N form.
    b.SetIntDataN(2, Maybe::Nothing<Integer>());
    EXPECT_TRUE(b.GetInt64DataN(2).GetIsNothing());
    EXPECT_EQ(b.GetInt64Data(2), 0);
    // Index 3 is one past the last of three columns. A wrong index is an assertion, not a QxError
    // with a code.
    EXPECT_THROW(b.GetIntData(3), EAssertionFailed);
}

TEST(RowBuffer, DatesAndTimesHaveTextAndNullsSurviveAssign) {
    TQxInputRowBuffer b;
    // The whole part of a TDateTime counts days and the fraction is the time of day, so one sum
    // can fill all three columns. The column type then decides which part appears in the text.
    const TDateTime when = EncodeDate(2026, 12, 12) + EncodeTime(14, 30, 0, 0);
    b.NewFloatData(u"D", when, dtDate);
    b.NewFloatData(u"T", when, dtTime);
    b.NewFloatData(u"DT", when, dtDateTime);
    b.NewMemoDataN(u"M", Maybe::Nothing<String>());
    EXPECT_EQ(b.GetDataAsString(0), DateToStr(when));
    EXPECT_EQ(b.GetDataAsString(1), TimeToStr(when));
    EXPECT_EQ(b.GetDataAsString(2), DateTimeToStr(when));
    EXPECT_NE(b.Text(false).find(u"DT=" + DateTimeToStr(when) + u";"), String::npos);

    TQxInputRowBuffer copy;
    copy.Assign(&b);
    EXPECT_TRUE(copy.GetMemoDataN(3).GetIsNothing());
    EXPECT_FALSE(copy.GetFloatDataN(0).GetIsNothing());

    TQxInputRowBuffer assigned;
    assigned.NewIntData(u"OLD", 1);
    // The target already has a column OLD. The count of 4 below shows that AssignFrom replaces the
    // columns and does not append to them.
    assigned.AssignFrom(&b);
    EXPECT_EQ(assigned.Structure()->FieldCount(), 4);
    EXPECT_TRUE(assigned.GetMemoDataN(3).GetIsNothing());
    EXPECT_EQ(assigned.GetFloatData(2), when);
}

TEST(InputRowBuffer, AppendsColumnsAndConvertsParameters) {
    TQxInputRowBuffer b;
    // The New methods return the index of the column they add, counted from 0.
    EXPECT_EQ(b.NewIntData(u"A", 1), 0);
    EXPECT_EQ(b.NewStrData(u"B", u"abc"), 1);
    EXPECT_EQ(b.Structure()->FieldCount(), 2);
    // Sized to its value: 4 + 3 * 2 + 1 = 11 bytes.
    EXPECT_EQ(b.Structure()->Field(1).fBufferSize, 11);
    // Column names are found whatever their case: "a" finds A. An unknown name asserts, where
    // FindField would return -1.
    EXPECT_EQ(b.GetIntData(u"a"), 1);
    EXPECT_THROW(b.GetIntData(u"missing"), EAssertionFailed);
    // A boolean is kept as text, with true stored as "A".
    b.NewBoolData(u"OK", true);
    EXPECT_EQ(b.GetStrData(2), u"A");
    b.NewGuidData(u"G", CreateGUID());
    EXPECT_EQ(b.GetStrData(3).size(), 26u);
    // The 200 integers take 5 bytes each, 1000 in all, and the text of G adds at least 52, which
    // passes 1024. Reading A afterwards proves that the earlier values moved along to the larger
    // block.
    for (int i = 0; i < 200; ++i) b.NewIntData(u"P" + IntToStr(i), i); // grows past its first 1024 bytes
    EXPECT_EQ(b.GetIntData(u"P199"), 199);
    EXPECT_EQ(b.GetIntData(u"A"), 1);

    TQxParameters params;
    params.NewFromDataType(dtDate, u"KEDY")->SetAsDateTime(45000.5);
    params.NewFromDataType(dtInt64, u"VELKE")->SetAsInt64(1LL << 40);
    params.NewFromDataType(dtVarBytes, u"BIN")->SetAsBytes(TBytes{5, 6});
    TQxInputRowBuffer p;
    p.NewFromParams(&params);
    // A date parameter becomes a plain float column. The value is kept, but the date type is lost
    // on the way through the buffer.
    EXPECT_EQ(p.Structure()->Field(0).fDataType, dtFloat);
    EXPECT_EQ(p.GetFloatData(0), 45000.5);
    EXPECT_EQ(p.GetInt64Data(1), 1LL << 40);
    EXPECT_EQ(p.GetBlobData(2), (TBytes{5, 6}));

    TQxParameters back;
    p.CreateParameters(&back);
    EXPECT_EQ(back.Count(), 3);
    EXPECT_EQ(back.ParamAsInt64(u"VELKE", 0), 1LL << 40);
    EXPECT_EQ(back.Params(2)->AsBytes(), (TBytes{5, 6}));
}

TEST(MultiRowsBuffer, GrowthWalkingAndAssign) {
    TQxInputRowBuffer shape;
    shape.NewIntData(u"N", 0);
    shape.NewMemoData(u"M", u"");
    TQxParamMultiRowsBuffer m;
    m.Structure()->AssignFrom(shape.Structure());
    // Room grows by 100 rows at a time, so the 101st row is the one that forces a second step, to
    // 200. The walk then checks that rows and memos from before the growth are intact.
    for (int i = 0; i < 101; ++i) {
        m.NewRow();
        m.SetIntData(0, i);
        m.SetMemoData(1, u"riadok " + IntToStr(i));
    }
    EXPECT_EQ(m.AvailableRows(), 200);
    std::vector<Integer> seen;
    m.Each([&](TQxCustomRowBuffer* B, Integer I) {
        EXPECT_EQ(B->GetIntData(0), I);
        seen.push_back(I);
    });
    EXPECT_EQ(seen.size(), 101u);
    m.FirstRow();
    m.NextRow();
    EXPECT_EQ(m.GetIntData(u"n"), 1);
    EXPECT_EQ(m.GetStrData(u"M"), u"riadok 1");

    TQxMultiRowsBuffer copy;
    copy.AssignFrom(&m);
    EXPECT_EQ(copy.RowCount(), 101);
    // Clearing the source drops its memos. If the copy had taken over the addresses and not the
    // texts, the read below would touch released memory.
    m.Clear();
    copy.FirstRow();
    EXPECT_EQ(copy.GetMemoData(1), u"riadok 0"); // its own blocks

    TQxMultiRowsBuffer g;
    g.Structure()->AssignFrom(shape.Structure());
    // A guess sets the room to exactly the number asked for, not to a multiple of 100. Repeating
    // it before a row is added changes nothing.
    g.GuessRowsCount(10);
    EXPECT_EQ(g.AvailableRows(), 10);
    EXPECT_EQ(g.GetBufferSize(), 10 * g.Structure()->RecordSize());
    g.GuessRowsCount(10);
    g.NewRow();
    EXPECT_THROW(g.GuessRowsCount(5), EAssertionFailed);
    EXPECT_THROW(g.AssignFrom(nullptr), EAssertionFailed);

    TQxRowBuffer single;
    single.Structure()->AssignFrom(shape.Structure());
    single.SetIntData(0, 77);
    single.SetMemoData(1, u"jeden");
    // Assigning a single row writes over the current row, the one NewRow has just made. The memo
    // is copied as well, so the later change to single does not reach g.
    g.AssignFrom(&single);
    EXPECT_EQ(g.GetIntData(0), 77);
    single.SetMemoData(1, u"iný");
    EXPECT_EQ(g.GetMemoData(1), u"jeden");
}

TEST(MultiRowsBuffer, NothingIsReadOrWrittenPastItsRowsBlock) {
    TQxInputRowBuffer shape;
    shape.NewIntData(u"N", 0);
    shape.NewMemoData(u"M", u"");
    TQxRowBuffer single;
    single.AssignFrom(&shape);
    TQxMultiRowsBuffer full;
    full.Structure()->AssignFrom(shape.Structure());
    // Exactly 100 rows, so the block has no spare row. With one more the room would be 200, and a
    // step past the last row would still land inside the block and prove nothing.
    for (int i = 0; i < 100; ++i) {
        full.NewRow();
        full.SetIntData(0, i);
    }
    // The checks below make sense just for a full block, so the test stops here if the growth step
    // ever changes.
    ASSERT_EQ(full.AvailableRows(), 100);
    // a walk over every row of a full block ends one step past it
    const std::pair<const char*, std::function<void()>> pastTheEnd[] = {
        {"read", [&] { full.GetIntData(0); }},
        {"write", [&] { full.SetIntData(0, 1); }},
        {"assign a row", [&] { full.AssignFrom(&single); }},
        {"data size", [&] { full.GetDataSize(); }},
        {"allocated size", [&] { full.GetAllocatedSize(1); }},
        {"save the row", [&] { full.SaveData(MemoryWriter()); }},
    };
    for (const auto& [what, action] : pastTheEnd) {
        // Each leaves the buffer one step past the last row. The walk is repeated before every
        // action, so each one starts from that same position.
        full.Each([](TQxCustomRowBuffer*) {});
        EXPECT_THROW(action(), EAssertionFailed) << what;
    }
    // The refusals must not harm the rows: going back to the first one makes the buffer readable
    // again.
    full.FirstRow();
    EXPECT_EQ(full.GetIntData(0), 0);

    // a row count that no block can hold is refused without claiming room the block does not have
    TQxMultiRowsBuffer guessed;
    guessed.Structure()->AssignFrom(shape.Structure());
    guessed.NewRow();
    // Drops the row but keeps its block of 100, so a failed guess has an existing block whose size
    // it could misstate.
    guessed.ClearRowsData();
    // A row takes 5 + 13 = 18 bytes, so the guess asks for 9,000,000,000 bytes, more than a 32-bit
    // size can express.
    EXPECT_EQ(QxCode([&] { guessed.GuessRowsCount(500000000); }), 12207);
    EXPECT_EQ(guessed.AvailableRows(), 100);
    // Goes one row beyond the old block. Had the refused guess been recorded as available room,
    // the 101st row would be written past the block without any growth.
    for (int i = 0; i < 101; ++i) {
        guessed.NewRow();
        guessed.SetIntData(0, i);
    }
    EXPECT_EQ(guessed.AvailableRows(), 200);
    guessed.FirstRow();
    for (int i = 0; i < 100; ++i) guessed.NextRow();
    EXPECT_EQ(guessed.GetIntData(0), 100);
}

TEST(BatchRowsBuffer, BuiltFromParameters) {
    TQxParameters params;
    params.NewFromDataType(dtString, u"TEXT")->SetAsString(u"ab");
    params.NewFromDataType(dtBoolean, u"FLAG")->SetAsBoolean(true);
    params.NewFromDataType(dtDate, u"KEDY")->SetAsDateTime(45000);
    TQxBatchRowsBuffer b;
    b.NewRowFromParameters(&params);
    // In a batch a text lies outside the row, so its slot has the 13 bytes of a memo whatever its
    // length. That is why the longer text in the second row fits without a change to the columns.
    EXPECT_EQ(b.Structure()->Field(0).fBufferSize, 13);
    // A boolean stays inside the row as text: 4 + 12 * 2 + 1 = 29 bytes.
    EXPECT_EQ(b.Structure()->Field(1).fBufferSize, 29);
    EXPECT_EQ(b.Structure()->Field(2).fBufferSize, 9);
    EXPECT_EQ(b.Structure()->Field(2).fDataType, dtFloat);
    params.Params(0)->SetAsString(u"dlhší text, ktorý sa do stĺpca nevošiel by");
    b.NewRowFromParameters(&params);
    EXPECT_EQ(b.GetStrData(0), u"dlhší text, ktorý sa do stĺpca nevošiel by");
    b.FirstRow();
    EXPECT_EQ(b.GetStrData(0), u"ab");
    EXPECT_EQ(b.GetStrData(1), u"A");

    TQxBatchRowsBuffer sizes;
    TQxParameters one;
    one.NewFromDataType(dtString, u"S")->SetAsString(u"ab");
    sizes.NewRowFromParameters(&one);
    one.Params(0)->SetAsString(u"abcdef");
    sizes.NewRowFromParameters(&one);
    sizes.UpdateMaxStrSize();
    // The size is in bytes and comes from the longest value of all rows: "abcdef" is 6 * 2 = 12,
    // while "ab" in the first row needs 4.
    EXPECT_EQ(sizes.Structure()->Field(0).MaxStrSize, 12);

    TQxParameters wrong;
    // The name matches the batch's column S but the type does not, and that is enough to refuse
    // the row.
    wrong.NewFromDataType(dtInteger, u"S")->SetAsInteger(1);
    EXPECT_THROW(sizes.NewRowFromParameters(&wrong), EAssertionFailed);
    EXPECT_THROW(sizes.AssignFrom(&b), EAssertionFailed);

    // its texts live out of line: a buffer holding texts in its rows cannot take its row images
    TQxMultiRowsBuffer rows;
    TQxRowBuffer row;
    for (TQxCustomRowBuffer* target : {static_cast<TQxCustomRowBuffer*>(&rows), static_cast<TQxCustomRowBuffer*>(&row)}) {
        EXPECT_THROW(target->AssignFrom(&sizes), EAssertionFailed);
        // The refusal has to come before the columns are copied, or the target would be left with
        // a structure that has no matching data.
        EXPECT_EQ(target->Structure()->FieldCount(), 0);
    }
}

// A refused parameter list or column leaves the buffer as it was: no half-built structure, no extra row.
TEST(BatchRowsBuffer, RefusedListsAndColumnsLeaveTheBufferAsBefore) {
    TQxBatchRowsBuffer b;
    TQxParameters unsupported;
    unsupported.NewFromDataType(dtString, u"A")->SetAsString(u"x");
    // The first parameter is acceptable and the second is not. The structure must stay empty even
    // though a valid column was met before the failure.
    unsupported.NewFromDataType(dtCurrency, u"C");
    EXPECT_THROW(b.NewRowFromParameters(&unsupported), EAssertionFailed);
    EXPECT_EQ(b.Structure()->FieldCount(), 0);
    EXPECT_EQ(b.RowCount(), 0);

    TQxParameters first;
    first.NewFromDataType(dtString, u"A")->SetAsString(u"one");
    first.NewFromDataType(dtInteger, u"B")->SetAsInteger(1);
    b.NewRowFromParameters(&first);
    TQxParameters renamed;
    renamed.NewFromDataType(dtString, u"A")->SetAsString(u"two");
    // The second name differs, after a first one that matches. A row that was added or filled
    // while the names were still being checked would show up in the row count or as "two" in
    // column A.
    renamed.NewFromDataType(dtInteger, u"X")->SetAsInteger(2);
    EXPECT_THROW(b.NewRowFromParameters(&renamed), EAssertionFailed);
    EXPECT_EQ(b.RowCount(), 1);
    b.FirstRow();
    EXPECT_THROW(b.FillFromParameters(&renamed), EAssertionFailed);
    EXPECT_EQ(b.GetStrData(0), u"one");

    // a column too large for a row image is refused before it joins the structure
    TQxInputRowBuffer in;
    // Nine million characters and more at two bytes each come to 18 MiB for this one column.
    EXPECT_THROW(in.NewStrData(u"S", String(9 * 1024 * 1024, u'x')), EAssertionFailed);
    EXPECT_EQ(in.Structure()->FieldCount(), 0);
    EXPECT_EQ(in.Structure()->RecordSize(), 0);
    // The buffer must still take columns after the refusal, and the new one starts an otherwise
    // empty record.
    in.NewIntData(u"I", 5);
    EXPECT_EQ(in.Structure()->FieldCount(), 1);
    EXPECT_EQ(in.GetIntData(u"I"), 5);
    EXPECT_FALSE(in.IsNull(0));
}

// ---- wire ---------------------------------------------------------------------------------------------

TEST(RowBufferWire, EveryKindAndColumnTypeOverLoopback) {
    TQxTCPListener listener;
    // Connect comes before Accept in the same thread. This works because the system completes the
    // connection for a listening socket and queues it until it is accepted.
    IPtr<TQxTCPSocket> client = TQxTCPSocket::Connect(u"127.0.0.1", listener.Port());
    IPtr<TQxTCPSocket> server = listener.Accept();
    IPtr<IQxTCPWriter> w = NewTCPWriter(client);
    IPtr<IQxTCPReader> r = NewTCPReader(server);

    TQxInputRowBuffer input;
    FillAllTypes(input);
    TQxRowBuffer single;
    single.AssignFrom(&input);
    TQxParamMultiRowsBuffer multi;
    multi.Structure()->AssignFrom(input.Structure());
    for (int i = 0; i < 3; ++i) {
        multi.NewRow();
        multi.SetIntData(1, i);
        multi.SetMemoData(7, u"m" + IntToStr(i));
        // Makes i bytes of value 7, so the three rows carry blobs of 0, 1 and 2 bytes and the
        // empty one is covered too.
        multi.SetBlobData(6, TBytes(static_cast<size_t>(i), 7));
    }
    TQxBatchRowsBuffer batch;
    TQxParameters params;
    params.NewFromDataType(dtString, u"S")->SetAsString(u"hodnota");
    params.NewFromDataType(dtMemo, u"M")->SetAsString(u"memo");
    batch.NewRowFromParameters(&params);
    batch.NewRowFromParameters(&params);

    // All five saves go into one message, and the loads below must follow in the same order. The
    // same thread sends and then reads, so a much larger message could block in Send with nobody
    // reading.
    w->BeginWrite();
    input.NetSaveS(w);
    single.NetSaveS(w);
    multi.NetSaveS(w);
    batch.NetSaveS(w);
    single.NetSave(w); // check sum only
    w->EndWrite();
    w->Send();

    r->BeginRead();
    TQxInputRowBuffer inputBack;
    inputBack.NetLoad(r);
    ExpectAllTypes(inputBack);
    EXPECT_EQ(inputBack.Structure()->GetStructureCheckSum(), input.Structure()->GetStructureCheckSum());
    TQxRowBuffer singleBack;
    singleBack.NetLoad(r);
    ExpectAllTypes(singleBack);
    TQxParamMultiRowsBuffer multiBack;
    multiBack.NetLoad(r);
    ASSERT_EQ(multiBack.RowCount(), 3);
    multiBack.Each([](TQxCustomRowBuffer* B, Integer I) {
        EXPECT_EQ(B->GetIntData(1), I);
        EXPECT_EQ(B->GetMemoData(7), u"m" + IntToStr(I));
        EXPECT_EQ(B->GetBlobData(6), TBytes(static_cast<size_t>(I), 7));
    });
    TQxBatchRowsBuffer batchBack;
    batchBack.NetLoad(r);
    ASSERT_EQ(batchBack.RowCount(), 2);
    batchBack.FirstRow();
    batchBack.NextRow();
    EXPECT_EQ(batchBack.GetStrData(0), u"hodnota");
    EXPECT_EQ(batchBack.GetMemoData(1), u"memo");
    // Changes the value first, so that -12 can come back just from the second load and not be left
    // over from the first.
    singleBack.SetIntData(1, 0);
    singleBack.NetLoad(r); // the same structure identity: accepted without the structure
    EXPECT_EQ(singleBack.GetIntData(1), -12);
    // The end tag comes next in the message just when the loads together have consumed exactly
    // what was written.
    r->ReadEndTag();
}

TEST(RowBufferWire, CallSequenceAndZeroedReferences) {
    TQxInputRowBuffer n;
    n.NewIntData(u"N", 5);
    TQxRowBuffer b;
    b.AssignFrom(&n);
    auto w = MemoryWriter();
    b.NetSaveS(w);
    auto r = RoundTrip(w);
    // The leading Integer tells the kind of buffer: 0 for a single row, and in the hand-built
    // messages below 1 for many rows and 2 for a batch. The boolean after it says that the
    // structure follows.
    EXPECT_EQ(r->ReadInteger(), 0);
    EXPECT_TRUE(r->ReadBoolean());
    EXPECT_EQ(r->ReadInteger(), 1);
    EXPECT_EQ(r->ReadString(), u"N");
    // For the one column these are its type, size 5, offset 0 and one further Integer, and then
    // the record size 5. RowMessage writes the same sequence.
    for (Integer v : {3, 5, 0, 0, 5}) EXPECT_EQ(r->ReadInteger(), v);
    EXPECT_EQ(r->ReadString().size(), 26u);
    EXPECT_EQ(r->ReadInteger(), 5);
    uint8_t image[5];
    r->ReadBinary(image, 5);
    // The value 5 with its low byte first, then the flag byte of a column that is not null.
    EXPECT_EQ(0, std::memcmp(image, "\x05\x00\x00\x00\x4E", 5));
    // False says that no out-of-line values follow the row image.
    EXPECT_FALSE(r->ReadBoolean());

    // a memo's slot travels with its length but without our memory address; an empty memo as Integer 0 alone
    TQxInputRowBuffer m;
    m.NewMemoData(u"M", u"abc");
    m.NewMemoData(u"E", u"");
    auto mw = MemoryWriter();
    m.NetSaveS(mw);
    auto mr = RoundTrip(mw);
    mr->ReadInteger();
    mr->ReadBoolean();
    TQxRowBuffer skip;
    // Used just to move the reader past the columns and the record size. The check sum is not part
    // of LoadStructure and is read separately on the next line.
    skip.Structure()->LoadStructure(mr);
    mr->ReadString();
    EXPECT_EQ(mr->ReadInteger(), 26);
    uint8_t slots[26];
    mr->ReadBinary(slots, 26);
    // The length counts bytes: "abc" is 3 * 2 = 6. The two memo slots of 13 bytes each make up the
    // image of 26.
    EXPECT_EQ(slots[0], 6);
    // Bytes 4 to 11 hold the address in memory; on the wire they must be zero.
    for (int i = 4; i < 12; ++i) EXPECT_EQ(slots[i], 0) << i;
    EXPECT_TRUE(mr->ReadBoolean());
    EXPECT_EQ(mr->ReadInteger(), 6);
    uint8_t text[6];
    mr->ReadBinary(text, 6);
    EXPECT_EQ(mr->ReadInteger(), 0);
    EXPECT_FALSE(mr->CanRead(0)); // nothing follows the empty memo
}

TEST(RowBufferWire, VersionsIdentitiesAndEmptyMessages) {
    TQxMultiRowsBuffer multi;
    TQxInputRowBuffer shape;
    shape.NewIntData(u"N", 1);
    multi.Structure()->AssignFrom(shape.Structure());
    auto w = MemoryWriter();
    multi.NetSaveS(w); // zero rows
    TQxBatchRowsBuffer batch;
    // The message is of the many-rows kind, which a batch refuses by its leading Integer. A
    // TQxParamMultiRowsBuffer accepts it, as both many-rows classes share that kind.
    EXPECT_EQ(QxCode([&] { batch.NetLoad(RoundTrip(w)); }), 12200);
    TQxParamMultiRowsBuffer empty;
    empty.NetLoad(RoundTrip(w));
    EXPECT_EQ(empty.RowCount(), 0);
    EXPECT_TRUE(empty.IsRowBufferNil());
    empty.NewRow(); // grows after an empty load
    empty.SetIntData(0, 3);
    EXPECT_EQ(empty.RowCount(), 1);

    TQxRowBuffer untouchedA, untouchedB;
    auto e = MemoryWriter();
    // Neither buffer has columns, so their identities match and the short form is accepted with
    // nothing to load.
    untouchedA.NetSave(e);
    untouchedB.NetLoad(RoundTrip(e));
    EXPECT_EQ(untouchedB.Structure()->FieldCount(), 0);

    TQxRowBuffer sender;
    sender.AssignFrom(&shape);
    auto s = MemoryWriter();
    sender.NetSave(s);
    TQxRowBuffer stranger;
    // The short form carries a check sum but no columns, so a receiver that does not hold that
    // structure already cannot make sense of the row.
    EXPECT_EQ(QxCode([&] { stranger.NetLoad(RoundTrip(s)); }), 12201);
    EXPECT_THROW(shape.NetSave(MemoryWriter()), EAssertionFailed);
    EXPECT_THROW(batch.NetSave(MemoryWriter()), EAssertionFailed);

    // a structure whose message broke off before its check sum does not pass for the structure it replaced
    TQxRowBuffer receiver;
    auto full = MemoryWriter();
    sender.NetSaveS(full);
    // Gives the receiver the sender's structure, with which it would accept the short message s.
    // The last check needs this start to mean anything.
    receiver.NetLoad(RoundTrip(full));
    auto broken = MemoryWriter();
    broken->WriteInteger(0);
    broken->WriteBoolean(true);
    TQxRowBuffer other;
    other.Structure()->AssignFrom(shape.Structure());
    // Renamed in the field itself after the copy, so the broken message carries columns unlike
    // those the receiver holds.
    other.Structure()->GetField(0)->fFieldName = u"X";
    other.Structure()->SaveStructure(broken);
    // Wire values carry their type, so an Integer where a text is expected fails as a protocol
    // error. By then the new columns have been read, and the old check sum must no longer vouch
    // for them.
    broken->WriteInteger(7); // where the check sum belongs
    EXPECT_THROW(receiver.NetLoad(RoundTrip(broken)), ETCPProtocolError);
    EXPECT_EQ(QxCode([&] { receiver.NetLoad(RoundTrip(s)); }), 12201);
}

namespace {

// Plain numbers as they go on the wire, so a test can send sizes and offsets that Init would
// refuse or not produce.
struct TCol {
    const char16_t* Name;
    Integer Type, Size, Offset;
};

// A single-row message with the structure given and a row image of ARecord bytes.
IPtr<IQxTCPReader> RowMessage(Integer AVersion, const std::vector<TCol>& ACols, Integer ARecord,
                              const std::function<void(const IPtr<IQxTCPWriter>&)>& ATail) {
    auto w = MemoryWriter();
    w->WriteInteger(AVersion);
    w->WriteBoolean(true);
    w->WriteInteger(static_cast<Integer>(ACols.size()));
    for (const TCol& c : ACols) {
        w->WriteString(c.Name);
        w->WriteInteger(c.Type);
        w->WriteInteger(c.Size);
        w->WriteInteger(c.Offset);
        w->WriteInteger(0);
    }
    w->WriteInteger(ARecord);
    // Every message built here carries this same 26-character check sum, whatever its columns. The
    // copy test further down depends on that.
    w->WriteString(u"AAAAAAAAAAAAAAAAAAAAAAAAAA");
    // The tail writes what follows the structure, which differs by kind: a row image with its
    // flag, or a row count.
    ATail(w);
    return RoundTrip(w);
}

} // namespace

TEST(RowBufferWire, MalformedMessagesAreRefused) {
    // Returns a tail that writes a zeroed image, changed by AFill if given, and says that no
    // out-of-line values follow. It captures by copy because it runs after this call has returned.
    const auto image = [](Integer ASize, const std::function<void(uint8_t*)>& AFill = nullptr) {
        return [=](const IPtr<IQxTCPWriter>& W) {
            std::vector<uint8_t> img(static_cast<size_t>(ASize), 0);
            if (AFill) AFill(img.data());
            W->WriteInteger(ASize);
            W->WriteBinary(img.data(), ASize);
            W->WriteBoolean(false);
        };
    };
    struct Case {
        const char* What;
        IPtr<IQxTCPReader> Reader;
    } singles[] = {
        {"negative column count", RowMessage(0, {}, 0, [](auto) {})},
        {"column beyond the record", RowMessage(0, {{u"I", dtInteger, 5, 4}}, 5, image(5))},
        {"integer column of three bytes", RowMessage(0, {{u"I", dtInteger, 3, 0}}, 3, image(3))},
        {"unsupported type", RowMessage(0, {{u"X", dtCurrency, 9, 0}}, 9, image(9))},
        {"overlapping columns", RowMessage(0, {{u"A", dtInteger, 5, 0}, {u"B", dtInteger, 5, 2}}, 10, image(10))},
        {"memo of a wrong size", RowMessage(0, {{u"M", dtMemo, 9, 0}}, 9, image(9))},
        {"huge record size", RowMessage(0, {{u"I", dtInteger, 5, 0}}, 0x7FFFFFF0, image(5))},
        {"row image of another size", RowMessage(0, {{u"I", dtInteger, 5, 0}}, 5, image(4))},
        {"text longer than its slot", RowMessage(0, {{u"S", dtString, 9, 0}}, 9, image(9, [](uint8_t* P) { P[0] = 200; }))},
        {"negative text length", RowMessage(0, {{u"S", dtString, 9, 0}}, 9, image(9, [](uint8_t* P) { std::memset(P, 0xFF, 4); }))},
        {"text refused before a memo slot holding a sender's address",
         RowMessage(0, {{u"S", dtString, 9, 0}, {u"M", dtMemo, 13, 9}}, 22, image(22, [](uint8_t* P) {
             P[0] = 200;
             // The memo starts at offset 9, so its address lies at 9 + 4 = 13. The load stops at
             // the text before it reaches the memo, and the buffer must not release those foreign
             // bytes as an address of its own.
             std::memset(P + 13, 0xAB, 8);
         }))},
        {"blob flag that lies", RowMessage(0, {{u"M", dtMemo, 13, 0}}, 13, image(13))},
        {"huge out-of-line length", RowMessage(0, {{u"M", dtMemo, 13, 0}}, 13, [](const IPtr<IQxTCPWriter>& W) {
             uint8_t img[13] = {};
             W->WriteInteger(13);
             W->WriteBinary(img, 13);
             W->WriteBoolean(true);
             W->WriteInteger(0x7FFFFFFF);
         })},
    };
    // the first case needs a negative count: build it by hand
    {
        auto w = MemoryWriter();
        w->WriteInteger(0);
        w->WriteBoolean(true);
        w->WriteInteger(-3);
        singles[0].Reader = RoundTrip(w);
    }
    for (auto& c : singles) {
        TQxRowBuffer b;
        EXPECT_THROW(b.NetLoad(c.Reader), ETCPProtocolError) << c.What;
    }
    // a multi-row message claiming a billion rows is refused before anything is allocated
    auto many = RowMessage(1, {{u"I", dtInteger, 5, 0}}, 5, [](const IPtr<IQxTCPWriter>& W) { W->WriteInteger(1000000000); });
    TQxMultiRowsBuffer m;
    EXPECT_THROW(m.NetLoad(many), ETCPProtocolError);
    auto negative = RowMessage(1, {{u"I", dtInteger, 5, 0}}, 5, [](const IPtr<IQxTCPWriter>& W) { W->WriteInteger(-1); });
    EXPECT_THROW(m.NetLoad(negative), ETCPProtocolError);
    // a batch whose string column is too small for an out-of-line value
    auto batch = RowMessage(2, {{u"S", dtString, 9, 0}}, 9, [](const IPtr<IQxTCPWriter>& W) { W->WriteInteger(0); });
    TQxBatchRowsBuffer bb;
    EXPECT_THROW(bb.NetLoad(batch), ETCPProtocolError);
    // after a refusal the buffer is still usable
    TQxInputRowBuffer ok;
    ok.NewIntData(u"I", 4);
    TQxRowBuffer reuse;
    EXPECT_THROW(reuse.NetLoad(RowMessage(0, {{u"I", dtInteger, 5, 4}}, 5, image(5))), ETCPProtocolError);
    auto good = MemoryWriter();
    ok.NetSaveS(good);
    reuse.NetLoad(RoundTrip(good));
    EXPECT_EQ(reuse.GetIntData(0), 4);
}

// A peer names the check sum of a structure it sends: two received structures may carry one check sum and
// still differ, and a copy between them must take the source's columns, not keep its own.
TEST(RowBufferWire, ReceivedStructuresOfOneCheckSumAreCopiedByTheirColumns) {
    // Like image above, but it can add one out-of-line block: the flag is true exactly when ABlock
    // is not empty, and the block then follows with its length.
    const auto row = [](Integer ASize, const std::function<void(uint8_t*)>& AFill, const TBytes& ABlock) {
        return [=](const IPtr<IQxTCPWriter>& W) {
            std::vector<uint8_t> img(static_cast<size_t>(ASize), 0);
            AFill(img.data());
            W->WriteInteger(ASize);
            W->WriteBinary(img.data(), ASize);
            W->WriteBoolean(!ABlock.empty());
            if (ABlock.empty()) return;
            W->WriteInteger(static_cast<Integer>(ABlock.size()));
            W->WriteBinary(ABlock.data(), static_cast<Integer>(ABlock.size()));
        };
    };
    // These are functions and not ready readers, because reading uses a message up and several
    // cases share the same one.
    const auto int7 = [&] { return RowMessage(0, {{u"I", dtInteger, 5, 0}}, 5, row(5, [](uint8_t* P) { P[0] = 7; }, {})); };
    const auto text = [&] {
        // 405 bytes are room for 200 characters: 4 + 400 + 1. The image sets a length of 2 bytes
        // and the low byte of 'x'; its high byte is already zero.
        return RowMessage(0, {{u"S", dtString, 405, 0}}, 405, row(405, [](uint8_t* P) { P[0] = 2; P[4] = 'x'; }, {}));
    };
    // The slot in the image stays zero, length included. The three bytes come from the block after
    // it, which carries its own length.
    const auto blob = [&] { return RowMessage(0, {{u"B", dtVarBytes, 13, 0}}, 13, row(13, [](uint8_t*) {}, {1, 2, 3})); };
    struct Case {
        const char* What;
        std::function<IPtr<IQxTCPReader>()> Target, Source;
        std::function<void(TQxRowBuffer&)> Check;
    } cases[] = {
        {"an integer into a long text column", text, int7, [](TQxRowBuffer& B) { EXPECT_EQ(B.GetIntData(0), 7); }},
        {"an integer into a blob column", blob, int7, [](TQxRowBuffer& B) { EXPECT_EQ(B.GetIntData(0), 7); }},
        {"a text into an integer column", int7, text, [](TQxRowBuffer& B) { EXPECT_EQ(B.GetStrData(0), u"x"); }},
        {"a blob into a text column", text, blob, [](TQxRowBuffer& B) { EXPECT_EQ(B.GetBlobData(0), (TBytes{1, 2, 3})); }},
    };
    for (const Case& c : cases) {
        TQxRowBuffer target, source;
        target.NetLoad(c.Target());
        source.NetLoad(c.Source());
        // The cases rest on equal check sums: with different ones the copy could tell the
        // structures apart without comparing columns.
        ASSERT_EQ(target.Structure()->GetStructureCheckSum(), source.Structure()->GetStructureCheckSum()) << c.What;
        target.AssignFrom(&source);
        ASSERT_EQ(target.Structure()->FieldCount(), 1) << c.What;
        EXPECT_EQ(target.Structure()->Field(0).fDataType, source.Structure()->Field(0).fDataType) << c.What;
        EXPECT_EQ(target.Structure()->RecordSize(), source.Structure()->RecordSize()) << c.What;
        c.Check(target);
    }
    // a fresh buffer's empty check sum is no identity with a received structure that came with an empty one
    auto w = MemoryWriter();
    w->WriteInteger(0);
    w->WriteBoolean(true);
    w->WriteInteger(1);
    w->WriteString(u"I");
    w->WriteInteger(dtInteger);
    w->WriteInteger(5);
    w->WriteInteger(0);
    w->WriteInteger(0);
    w->WriteInteger(5);
    w->WriteString(u"");
    // Builds the tail and runs it at once on this writer, which RowMessage would otherwise do. The
    // message is written by hand because RowMessage has a fixed check sum.
    row(5, [](uint8_t* P) { P[0] = 9; }, {})(w);
    TQxRowBuffer unnamed, fresh;
    unnamed.NetLoad(RoundTrip(w));
    fresh.AssignFrom(&unnamed);
    ASSERT_EQ(fresh.Structure()->FieldCount(), 1);
    EXPECT_EQ(fresh.GetIntData(0), 9);
}

TEST(RowBuffer, BlockAndStreamFormsFollowTheNullFlag) {
    TQxInputRowBuffer b;
    b.NewBlobDataN(u"B", Maybe::Nothing<TBytes>());
    b.NewMemoData(u"M", u"ab");
    TMemoryStream s;
    // The first member says whether there is a value, the second is the value itself. The stream
    // is handed in with the flag false, and the getter sets the flag from the column.
    TMaybe<TStream*> blob{false, &s};
    b.GetBlobDataN(0, blob);
    EXPECT_TRUE(blob.GetIsNothing());
    EXPECT_EQ(s.Size(), 0);
    const uint8_t bytes[3] = {1, 2, 3};
    // The flag decides, not the pointer: true with an address stores the 3 bytes, and false
    // further down stores null.
    b.SetBlobDataN(0, TMaybe<const void*>{true, bytes}, 3);
    TMaybe<void*> block;
    EXPECT_EQ(b.GetBlobDataN(0, block), 3);
    EXPECT_TRUE(block.GetIsJust());
    EXPECT_EQ(0, std::memcmp(block.fValue, bytes, 3));
    TMaybe<TStream*> memo{false, &s};
    b.GetMemoDataN(1, memo);
    EXPECT_TRUE(memo.GetIsJust());
    // The null blob wrote nothing to this stream, so its size is the memo alone: "ab" as 2 * 2 = 4
    // bytes.
    EXPECT_EQ(s.Size(), 4);
    b.SetMemoDataN(1, TMaybe<const void*>{false, nullptr}, 0);
    TMaybe<void*> none;
    EXPECT_EQ(b.GetMemoDataN(1, none), 0);
    EXPECT_TRUE(none.GetIsNothing());
    // Blob and memo columns have the same slot size, yet the blob setter refuses a memo column by
    // its type.
    EXPECT_THROW(b.SetBlobDataN(1, TMaybe<const void*>{true, bytes}, 3), QxError);
}
