/*
 * Pins the byte forms in which parameter lists are stored, using the library's own parameter
 * classes. There are three forms: the persistent stream, which nests members with their names and
 * kinds; the rows form, which writes the columns once for a run of like rows; and the super
 * stream, which puts a mark byte before one of the other two. Tests compare exact bytes, read them
 * back, and then feed cut or altered blocks to the readers, which must raise an error and leave
 * the target list as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ParamsTestSupport.h"
#include "PersistTestSupport.h"
#include "runtime/EnvPins.h"

using namespace params_test;
using persist_test::QxErrorOf;

namespace {

class ParamsStream : public ::testing::Test {
protected:
    void SetUp() override { InitParams(); }
    // As a member, the pin is in place before SetUp runs and lasts until the fixture is destroyed
    // after the test body.
    UserLocalePin fPin{"sk_SK"};
};

TEST_F(ParamsStream, EmptyRootListGoldenBytes) {
    TQxParameters list;
    EXPECT_EQ(Hex(Save(&list)), "02 01 12 00 00 00 00 00 02 00");
}

TEST_F(ParamsStream, OneStringMemberGoldenBytesAndPosition) {
    TQxParameters list;
    list.NewFromDataType(dtString, u"N")->SetAsString(u"V");
    const TBytes bytes = Save(&list);
    // Ten bytes for the root, then eleven for the member: class identifier 2, name 06 01 4E, kind
    // 0, no members, value 06 01 56.
    EXPECT_EQ(Hex(bytes), "02 01 12 00 00 00 00 00 02 01 02 02 06 01 4E 00 02 00 06 01 56");
    ASSERT_EQ(bytes.size(), 21u);

    // behind the block the stream goes on: the reader stops right after it
    TBytes padded = bytes;
    // Two bytes that do not belong to the block. Position 21 after the load shows that the reader
    // neither consumed them nor went on to the end of the stream.
    padded.push_back(0xAB);
    padded.push_back(0xCD);
    TQRLMemoryStream stream(padded);
    stream.SetPosition(0);
    TQxParameters back;
    back.LoadFromStream(&stream);
    EXPECT_EQ(stream.Position(), 21);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.ParamByName(u"N")->ClassName(), u"TQxStringParameter");
    EXPECT_EQ(back.ParamAsString(u"N", u""), u"V");
}

TEST_F(ParamsStream, FewerThanTwoBytesLeaveTheListUnchanged) {
    // Fewer than two bytes count as nothing to read: no error, no change to the list, and the
    // position is back at 0. From two bytes on, a cut block raises an error, as the damage test
    // below checks.
    for (const TBytes& block : {TBytes{}, TBytes{0x02}}) {
        TQxParameters list;
        list.NewFromDataType(dtInteger, u"Keep")->SetAsInteger(7);
        TQRLMemoryStream stream(block);
        stream.SetPosition(0);
        list.LoadFromStream(&stream);
        EXPECT_EQ(stream.Position(), 0);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.ParamAsInteger(u"Keep", 0), 7);
    }
}

// The value bytes behind "name, kind 0, no members" of a member written alone.
TBytes ValueBytes(TQxParameter* p) {
    TBytes all = Save(p);
    // identifier (2 or 5 bytes), name (empty: 5 bytes), kind, member count 02 00
    const size_t idLen = all[0] == 0x02 ? 2 : all[0] == 0x03 ? 3 : 5;
    // The offset assumes an empty name and no members, so p must have neither. With identifier 2
    // it is 2 + 5 + 1 + 2 = 10; a name or a member would shift the value and give wrong bytes.
    return TBytes(all.begin() + static_cast<long>(idLen + 5 + 1 + 2), all.end());
}

TEST_F(ParamsStream, ValueFormsOfEveryClass) {
    // Integers take the shortest form for their value, whatever the class: 127 is 02 7F, -129
    // needs two bytes, and 32768 needs four even in a dtSmallint. Plain ASCII text uses tag 06; a
    // lone U+010D takes two bytes either way and is stored as UTF-16, but with an "a" before it
    // UTF-8 needs 3 bytes against 4 and is used. Currency, dates and GUIDs have no tag, and a
    // Boolean is its tag alone. Byte values start with their length.
    struct Case {
        TQxDataType Type;
        std::function<void(TQxParameter*)> Set;
        const char* Bytes;
    } cases[] = {
        {dtString, [](TQxParameter* p) { p->SetAsString(u"abc"); }, "06 03 61 62 63"},
        {dtString, [](TQxParameter* p) { p->SetAsString(u"\u010D"); }, "12 01 00 00 00 0D 01"},
        {dtString, [](TQxParameter* p) { p->SetAsString(u"a\u010D"); }, "14 03 00 00 00 61 C4 8D"},
        {dtMemo, [](TQxParameter* p) { p->SetAsString(u"m"); }, "06 01 6D"},
        {dtInteger, [](TQxParameter* p) { p->SetAsInteger(127); }, "02 7F"},
        {dtInteger, [](TQxParameter* p) { p->SetAsInteger(-129); }, "03 7F FF"},
        {dtSmallint, [](TQxParameter* p) { p->SetAsInteger(32768); }, "04 00 80 00 00"},
        {dtWord, [](TQxParameter* p) { p->SetAsInteger(-1); }, "02 FF"},
        {dtInt64, [](TQxParameter* p) { p->SetAsInt64(5); }, "02 05"},
        {dtInt64, [](TQxParameter* p) { p->SetAsInt64(0x100000000LL); }, "13 00 00 00 00 01 00 00 00"},
        {dtFloat, [](TQxParameter* p) { p->SetAsFloat(1.0); }, "05 00 00 00 00 00 00 00 80 FF 3F"},
        {dtCurrency, [](TQxParameter* p) { p->SetAsCurrency(12345); }, "39 30 00 00 00 00 00 00"},
        {dtDateTime, [](TQxParameter* p) { p->SetAsDateTime(1.5); }, "00 00 00 00 00 00 F8 3F"},
        {dtDate, [](TQxParameter* p) { p->SetAsDateTime(1.5); }, "00 00 00 00 00 00 F8 3F"},
        {dtBoolean, [](TQxParameter* p) { p->SetAsBoolean(true); }, "09"},
        {dtBoolean, [](TQxParameter* p) { p->SetAsBoolean(false); }, "08"},
        {dtGuid,
         [](TQxParameter* p) {
             p->SetAsGuid(TGUID{0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}});
         },
         "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
        {dtBytes, [](TQxParameter* p) { p->SetAsBytes({0xDE, 0xAD}); }, "02 02 DE AD"},
        {dtVarBytes, [](TQxParameter* p) { p->SetAsBytes({}); }, "02 00"},
    };
    for (const Case& c : cases) {
        // Created outside any list and with an empty name, as ValueBytes requires.
        std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(c.Type, u""));
        c.Set(p.get());
        EXPECT_EQ(Hex(ValueBytes(p.get())), c.Bytes) << int(c.Type);
    }
}

TEST_F(ParamsStream, EveryKindRoundTrips) {
    TQxParameters list;
    list.NewFromDataType(dtString, u"s")->SetAsString(u"Žltý kôň \u20AC");
    // With 300 characters the length no longer fits the single length byte of tag 06, so this
    // covers a longer string form.
    list.NewFromDataType(dtString, u"long")->SetAsString(String(300, u'x'));
    list.NewFromDataType(dtMemo, u"memo")->SetAsString(u"riadok\r\nďalší");
    list.NewFromDataType(dtFmtMemo, u"fmt")->SetAsString(u"{\\rtf}");
    list.NewFromDataType(dtSmallint, u"si")->SetAsInteger(-300);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be written as one negated int literal. The Int64 line below does the same.
    list.NewFromDataType(dtInteger, u"i")->SetAsInteger(-2147483647 - 1);
    list.NewFromDataType(dtWord, u"w")->SetAsInteger(65535);
    list.NewFromDataType(dtInt64, u"i64")->SetAsInt64(-9223372036854775807LL - 1);
    list.NewFromDataType(dtFloat, u"f")->SetAsFloat(-1234.5678e-3);
    list.NewFromDataType(dtCurrency, u"c")->SetAsCurrency(-9223372036854775807LL);
    list.NewFromDataType(dtDateTime, u"dt")->SetAsDateTime(45000.75);
    list.NewFromDataType(dtDate, u"d")->SetAsDateTime(45000);
    list.NewFromDataType(dtTime, u"t")->SetAsDateTime(0.25);
    list.NewFromDataType(dtBoolean, u"b")->SetAsBoolean(true);
    list.NewFromDataType(dtGuid, u"g")->SetAsString(u"0123456789ABCDEFGHIJKLMNOP");
    list.NewFromDataType(dtBytes, u"by")->SetAsBytes({0, 1, 2, 255});
    list.NewFromDataType(dtVarBytes, u"vb")->SetAsBytes(TBytes(5000, 0x5A));
    list.NewFromDataType(dtGraphic, u"gr")->SetAsBytes({1});
    list.NewFromDataType(dtTypedBinary, u"tb")->SetAsBytes({2});
    list.NewFromDataType(dtCursor, u"cu")->SetAsBytes({3});
    // Added by class and not by data type, as is bare further down, so the stream has to bring
    // back the exact class.
    Add<TQxRawParameter>(&list, u"raw")->SetAsBytes({4, 5});
    auto* sub = static_cast<TQxParameters*>(list.NewFromDataType(dtList, u"sub"));
    sub->SetKind(pkOutput);
    sub->NewFromDataType(dtInteger, u"deep")->SetAsInteger(42);
    // A plain TQxParameter has the type dtUnknown, for which no parameter can be created, so it is
    // added through its class. It has no value, which leaves its name and kind to be checked.
    auto* bare = list.New(TQxParameter::StaticPersistentClass(), u"bare");
    bare->SetKind(pkResult);

    const TBytes bytes = Save(&list);
    TQxParameters back;
    back.LoadFromBytes(bytes);
    ASSERT_EQ(back.Count(), list.Count());
    for (Integer i = 0; i < list.Count(); ++i) {
        TQxParameter* a = list.GetParam(i);
        TQxParameter* b = back.GetParam(i);
        EXPECT_EQ(a->ClassName(), b->ClassName());
        EXPECT_EQ(a->Name(), b->Name());
        EXPECT_EQ(a->Kind(), b->Kind());
        // Compared one by one before the whole list, so that a failure names the member that did
        // not survive.
        EXPECT_TRUE(a->IsSame(b, ckBasic)) << ToUtf8(a->Name());
    }
    EXPECT_TRUE(list.IsSame(&back, ckBasic));
    EXPECT_EQ(back.ParamAsInt64(u"i64", 0), -9223372036854775807LL - 1);
    EXPECT_EQ(back.ParamByName(u"c")->AsCurrency(), -9223372036854775807LL);
    EXPECT_EQ(back.ParamByName(u"vb")->DataSize(), 5000);
    // Saving the copy again must give the same bytes, which also catches differences that IsSame
    // does not look at.
    EXPECT_EQ(Save(&back), bytes);
}

TEST_F(ParamsStream, ObjectAndInterfaceParametersCannotBeWritten) {
    for (TQxDataType t : {dtObject, dtInterface}) {
        TQxParameters list;
        // A member that can be written, placed before the one that cannot, so that the error comes
        // in the middle of the output.
        list.NewFromDataType(dtString, u"before")->SetAsString(u"x");
        list.NewFromDataType(t, u"ref");
        TQRLMemoryStream stream;
        EXPECT_EQ(QxErrorOf([&] { list.SaveToStream(&stream); }).first, 1750);
        // A failed save does not take back what it has written. The caller has to discard the
        // stream or restore its size, and cannot tell from the size that the save succeeded.
        EXPECT_GT(stream.Size(), 0); // the enclosing bytes written before stay
    }
}

// A float value is read from the extended, the double and the integer tags; any other tag is refused.
TEST_F(ParamsStream, FloatValuesAcceptOnlyTheirTags) {
    const TBytes head = {0x02, 0x05, 0x12, 0, 0, 0, 0, 0x00, 0x02, 0x00}; // float, empty name, kind 0, no members
    // The value bytes follow head directly. Tag 05 is the ten-byte extended form and 15 the
    // eight-byte double, both 1.5 here; 02 F9 is the signed byte -7, and the eight bytes behind 13
    // make 2 to the power of 32. The single-precision tag 0F and the string "1" are refused,
    // although both could be turned into a number.
    const struct {
        TBytes Value;
        double Expected; // NaN: "Invalid property value"
    } cases[] = {
        {{0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}, 1.5},
        {{0x15, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5},
        {{0x02, 0xF9}, -7},
        {{0x13, 0, 0, 0, 0, 1, 0, 0, 0}, 4294967296.0},
        {{0x0F, 0, 0, 0xC0, 0x3F}, std::nan("")},
        {{0x06, 0x01, 0x31}, std::nan("")},
    };
    for (const auto& c : cases) {
        TBytes block = head;
        block.insert(block.end(), c.Value.begin(), c.Value.end());
        TQxFloatParameter f;
        // NaN marks the cases that must fail. It has to be tested with isnan, since NaN compares
        // unequal even to itself.
        if (std::isnan(c.Expected)) {
            try {
                f.LoadFromBytes(block);
                // Reached when the load raised nothing; the value that was read goes into the
                // message.
                ADD_FAILURE() << "read " << f.AsFloat() << " from tag " << int(c.Value[0]);
            } catch (const EReadError& e) {
                EXPECT_EQ(e.Message(), u"Invalid property value");
            }
        } else {
            f.LoadFromBytes(block);
            EXPECT_EQ(f.AsFloat(), c.Expected) << int(c.Value[0]);
        }
    }
}

// Every prefix of a valid block, and every single corrupted byte, fails with a read or framework error.
TEST_F(ParamsStream, DamagedBlocksRaiseTheSpecifiedErrors) {
    // The members mix values of fixed and variable length, tagged and untagged, and a nested list,
    // so that cuts and altered bytes fall into many kinds of field.
    TQxParameters list;
    list.NewFromDataType(dtString, u"s")->SetAsString(u"text");
    list.NewFromDataType(dtInt64, u"i")->SetAsInt64(1LL << 40);
    list.NewFromDataType(dtVarBytes, u"b")->SetAsBytes({1, 2, 3});
    list.NewFromDataType(dtFloat, u"f")->SetAsFloat(2.5);
    list.NewFromDataType(dtGuid, u"g");
    static_cast<TQxParameters*>(list.NewFromDataType(dtList, u"l"))->NewFromDataType(dtBoolean, u"x");
    const TBytes good = Save(&list);

    // Turns the outcome into a number: 1 for a read error, 2 for a framework error, 3 for a failed
    // cast, 0 for a load that went through. Any other exception leaves the lambda and fails the
    // test.
    auto load = [](const TBytes& b) {
        TQxParameters target;
        try {
            target.LoadFromBytes(b);
        } catch (const EReadError&) {
            return 1;
        } catch (const QxError&) {
            return 2;
        } catch (const EInvalidCast&) {
            return 3;
        }
        return 0;
    };
    // Starts at 2 because shorter blocks are accepted as empty. Each longer cut must end in a read
    // error, since some promised field or member is then incomplete.
    for (size_t n = 2; n < good.size(); ++n)
        EXPECT_EQ(load(TBytes(good.begin(), good.begin() + static_cast<long>(n))), 1) << "prefix " << n;
    // The result is not compared, because a changed byte may still be valid, for example a letter
    // in a name. What is checked is that no exception outside the three kinds gets out.
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t v : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF), uint8_t(0x13)}) {
            TBytes bad = good;
            bad[i] = v;
            (void)load(bad); // may read back other values, but must not crash or overrun
        }
}

TEST_F(ParamsStream, HugeCountsFailWithoutReservingMemory) {
    // one member list claiming 2^31-1 members, and a byte parameter claiming 2^31-1 bytes
    const TBytes members = {0x02, 0x01, 0x12, 0, 0, 0, 0, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x7F};
    TQxParameters a;
    EXPECT_THROW(a.LoadFromBytes(members), EReadError);
    const TBytes bytes = {0x02, 29, 0x12, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
    TQxVarBytesParameter b;
    EXPECT_THROW(b.LoadFromBytes(bytes), EReadError);
    // The length 02 FF is the signed byte -1. It has to be refused as a length and not taken as a
    // huge unsigned size.
    const TBytes negative = {0x02, 29, 0x12, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x02, 0xFF};
    EXPECT_THROW(b.LoadFromBytes(negative), EReadError);
}

// Columns without stored values (lists) cost one byte per row: a short table of many such columns and many
// rows would make nodes out of all proportion to its bytes, and is refused as damaged.
TEST_F(ParamsStream, RowsOutOfProportionToTheirBytesAreRefused) {
    // Builds a rows block by hand: the list mark 01, the column count as tag 04 with four bytes,
    // five bytes for each column, one 09 for each row, then 08 to end the group and 00 to end the
    // list. List columns add nothing to a row, so the row mark is all a row costs.
    auto table = [](Integer AColumns, Integer ARows) {
        TBytes b = {0x01, 0x04};
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(AColumns >> (8 * i)));
        for (Integer i = 0; i < AColumns; ++i) b.insert(b.end(), {0x02, 0x01, 0x06, 0x00, 0x00}); // a list column
        b.insert(b.end(), static_cast<size_t>(ARows), 0x09);
        b.insert(b.end(), {0x08, 0x00});
        return b;
    };
    // 1,000 list columns and 2,000 rows: 7 KB that would make two million nodes
    TQRLMemoryStream big(table(1000, 2000));
    big.SetPosition(0);
    TQxParameters target;
    EXPECT_THROW(TQxParamsStream::LoadRowsFromStream(&target, &big), EReadError);
    // The refusal leaves no rows behind in the target.
    EXPECT_EQ(target.Count(), 0);

    // tables as the writer makes them stay readable: many rows of values, and rows of one list column
    TQxParameters rows;
    // Each row holds a Boolean, which stores a byte of its own, next to a list column, so the
    // nodes stay in proportion to the bytes.
    for (Integer i = 0; i < 8000; ++i) {
        auto* row = static_cast<TQxParameters*>(rows.NewFromDataType(dtList, u""));
        row->NewFromDataType(dtBoolean, u"b");
        row->NewFromDataType(dtList, u"l");
    }
    TQRLMemoryStream written;
    TQxParamsStream::SaveRowsToStream(&rows, &written);
    written.SetPosition(0);
    TQxParameters read;
    TQxParamsStream::LoadRowsFromStream(&read, &written);
    EXPECT_EQ(read.Count(), 8000);
    // Here a row byte makes two nodes, the row and its one list member. The limit must let this
    // through, though the rows carry no values.
    TQRLMemoryStream lists(table(1, 20000));
    lists.SetPosition(0);
    TQxParameters back;
    TQxParamsStream::LoadRowsFromStream(&back, &lists);
    EXPECT_EQ(back.Count(), 20000);
}

TEST_F(ParamsStream, UnknownIdentifierAndWrongClass) {
    TQxParameters list;
    // 0x63 is 99, an identifier with no registered class, so error 1750 comes up. The second block
    // names class 2, which exists but is a string parameter and not a list, so the error is 1751.
    auto e = QxErrorOf([&] { list.LoadFromBytes({0x02, 0x63, 0x12, 0, 0, 0, 0, 0, 0x02, 0}); });
    EXPECT_EQ(e.first, 1750);
    e = QxErrorOf([&] { list.LoadFromBytes({0x02, 0x02, 0x12, 0, 0, 0, 0, 0, 0x02, 0, 0x06, 0}); });
    EXPECT_EQ(e.first, 1751);
}

// ---- rows form ----------------------------------------------------------------------------------------

TQxParameters* AddRow(TQxParameters* table, const String& rowName, Integer id, const String& text) {
    // Rows built here have the same two columns in the same order, which is what lets the writer
    // put them in one group. The row is returned so that a test can add a column or change a kind.
    auto* row = static_cast<TQxParameters*>(table->NewFromDataType(dtList, rowName));
    row->NewFromDataType(dtInteger, u"ID")->SetAsInteger(id);
    row->NewFromDataType(dtString, u"Text")->SetAsString(text);
    return row;
}

TEST_F(ParamsStream, RowsFormGroupsRowsOfOneStructure) {
    TQxParameters table;
    AddRow(&table, u"r1", 1, u"a");
    AddRow(&table, u"r2", 2, u"b");
    AddRow(&table, u"r3", 3, u"c");
    // The additional column breaks the common structure, so this row cannot share the heading of
    // the first three.
    AddRow(&table, u"r4", 4, u"d")->NewFromDataType(dtBoolean, u"Extra")->SetAsBoolean(true);

    TQRLMemoryStream stream;
    TQxParamsStream::SaveRowsToStream(&table, &stream);
    // A group is a column count and the columns, then its rows, each opened by 09, and 08 to close
    // it; 00 in place of another count ends the list. The byte 09 has two meanings: near the end,
    // the first 09 opens the row and the last one is the value True of Extra. The row names r1 to
    // r4 are not written at all.
    EXPECT_EQ(Hex(stream.ToBytes()),
              // vaList, 2 columns: id 4 "ID" kind 0, id 2 "Text" kind 0
              "01 02 02 02 04 06 02 49 44 00 02 02 06 04 54 65 78 74 00 "
              // three rows, then the end of the group
              "09 02 01 06 01 61 09 02 02 06 01 62 09 02 03 06 01 63 08 "
              // the fourth row starts a group of three columns
              "02 03 02 04 06 02 49 44 00 02 02 06 04 54 65 78 74 00 02 03 06 05 45 78 74 72 61 00 "
              "09 02 04 06 01 64 09 08 00");

    stream.SetPosition(0);
    TQxParameters back;
    // Must disappear in the load, which replaces the members; the count of 4 checks that.
    back.NewFromDataType(dtString, u"old");
    TQxParamsStream::LoadRowsFromStream(&back, &stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    ASSERT_EQ(back.Count(), 4);
    for (Integer i = 0; i < 4; ++i) {
        TQxParameter* row = back.GetParam(i);
        EXPECT_EQ(row->Name(), u""); // rows come back unnamed
        EXPECT_EQ(row->Kind(), pkUnknown);
        EXPECT_EQ(row->ClassName(), u"TQxParameters");
        EXPECT_EQ(row->AsList()->ParamAsInteger(u"ID", 0), i + 1);
    }
    // The third column is back in the fourth row, so the reader has switched to the columns of the
    // second group.
    EXPECT_EQ(back.GetParam(3)->Count(), 3);
    EXPECT_TRUE(back.GetParam(3)->AsList()->ParamAsBoolean(u"Extra", false));
}

TEST_F(ParamsStream, RowsFormKeepsColumnsOfAnotherClassWithTheSameType) {
    TQxParameters table;
    auto* r1 = static_cast<TQxParameters*>(table.NewFromDataType(dtList, u""));
    static_cast<TQxParameters*>(r1->NewFromDataType(dtList, u"col"))->NewFromDataType(dtInteger, u"x");
    auto* r2 = static_cast<TQxParameters*>(table.NewFromDataType(dtList, u""));
    // The column has the same name as in r1 but another class. Written under r1's heading, it
    // would be read back as a list and lose its three bytes, so the writer has to start a new
    // group.
    Add<TQxRawParameter>(r2, u"col")->SetAsBytes({1, 2, 3});
    TQRLMemoryStream stream;
    TQxParamsStream::SaveRowsToStream(&table, &stream);
    stream.SetPosition(0);
    TQxParameters back;
    TQxParamsStream::LoadRowsFromStream(&back, &stream);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetParam(1)->Member(0)->ClassName(), u"TQxRawParameter");
    EXPECT_EQ(back.GetParam(1)->Member(0)->AsBytes(), (TBytes{1, 2, 3}));
}

TEST_F(ParamsStream, RowsFormKeepsColumnKinds) {
    TQxParameters table;
    // The kind belongs to the column heading, so it survives, whereas the name and kind of the row
    // itself do not.
    AddRow(&table, u"", 1, u"x")->GetParam(1)->SetKind(pkInputOutput);
    TQRLMemoryStream stream;
    TQxParamsStream::SaveRowsToStream(&table, &stream);
    stream.SetPosition(0);
    TQxParameters back;
    TQxParamsStream::LoadRowsFromStream(&back, &stream);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetParam(0)->Member(1)->Kind(), pkInputOutput);
}

TEST_F(ParamsStream, RowsFormErrors) {
    // Gives the class and message of the error as one string, or "none" if the load went through,
    // so that each case fits in one comparison.
    auto rowsError = [](const TBytes& b) -> String {
        TQRLMemoryStream stream(b);
        stream.SetPosition(0);
        TQxParameters target;
        try {
            TQxParamsStream::LoadRowsFromStream(&target, &stream);
        } catch (const Exception& e) {
            return e.ClassName() + u": " + e.Message();
        }
        return u"none";
    };
    EXPECT_EQ(rowsError({0x00}), u"EReadError: Invalid property value");                  // no vaList
    // Unlike the persistent stream, the rows form does not accept an empty block as nothing to
    // read.
    EXPECT_EQ(rowsError({}), u"EReadError: Stream read error");
    EXPECT_EQ(rowsError({0x01, 0x02, 0x01, 0x02, 0x63, 0x06, 0x00, 0x00}).substr(0, 7), u"QxError"); // id 99
    // The column count is 0, which is allowed as such; the error comes from 07, which stands where
    // a row mark or the end of the group is due.
    EXPECT_EQ(rowsError({0x01, 0x02, 0x00, 0x07}), u"EReadError: Invalid property value"); // not a Boolean
    EXPECT_EQ(rowsError({0x01, 0x02, 0x01, 0x02, 0x02, 0x06, 0x00, 0x05, 0x08, 0x00}),
              u"EReadError: Invalid property value"); // kind 5
    EXPECT_EQ(rowsError({0x01, 0x02, 0xFF}), u"EReadError: Invalid property value"); // negative count

}

// A block that fails to read, in any of the three forms, leaves the list it was read into as it was: its
// name, kind, members and values, and no object left marked as loading.
TEST_F(ParamsStream, ARefusedLoadLeavesTheTargetAsItWas) {
    // a plain list and a string parameter with members, as a root of each kind
    auto make = [](bool AValueClass) {
        std::unique_ptr<TQxParameters> t(AValueClass ? static_cast<TQxParameters*>(new TQxStringParameter())
                                                     : new TQxParameters());
        // The string parameter has a value of its own besides its members, so a failed load must
        // bring back that value too.
        if (AValueClass) t->SetAsString(u"own value");
        return t;
    };
    enum TForm { fPlain, fRows, fSuper };
    for (bool valueClass : {false, true}) {
        auto source = make(valueClass);
        // Two rows with members come first, which makes SaveToSuperStream choose the rows form.
        // The offsets of unknownClass below depend on that choice.
        AddRow(source.get(), u"", 1, u"a");
        AddRow(source.get(), u"", 2, u"b");
        static_cast<TQxParameters*>(source->NewFromDataType(dtList, u"l"))->NewFromDataType(dtBoolean, u"x");
        source->NewFromDataType(dtVarBytes, u"v")->SetAsBytes({1, 2, 3});
        TQRLMemoryStream rowsStream, superStream;
        TQxParamsStream::SaveRowsToStream(source.get(), &rowsStream);
        TQxParamsStream::SaveToSuperStream(source.get(), &superStream);
        const std::pair<TForm, TBytes> blocks[] = {
            {fPlain, Save(source.get())}, {fRows, rowsStream.ToBytes()}, {fSuper, superStream.ToBytes()}};
        for (const auto& [form, good] : blocks) {
            std::vector<TBytes> bad;
            // Cuts start at two bytes, because the persistent form takes a shorter block as empty
            // and raises nothing.
            for (size_t n = 2; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
            TBytes unknownClass = good;
            // Position of the first class identifier behind its tag. In the plain form the root
            // takes ten bytes and the tag is byte 10, so it is 11. In the rows form the mark, a
            // two-byte column count and the tag come first, so it is 4, and the mark byte of the
            // super stream moves that to 5.
            unknownClass[form == fPlain ? 11 : form == fRows ? 4 : 5] = 0x63; // a member's or column's class
            bad.push_back(unknownClass);
            for (const TBytes& b : bad) {
                auto target = make(valueClass);
                target->SetName(u"kept");
                target->SetKind(pkOutput);
                target->NewFromDataType(dtInteger, u"Keep")->SetAsInteger(7);
                // The saved bytes hold name, kind, members and values together, so one comparison
                // after the failed load covers them all.
                const TBytes before = Save(target.get());
                TQRLMemoryStream s(b);
                s.SetPosition(0);
                try {
                    if (form == fPlain) target->LoadFromStream(&s);
                    else if (form == fRows) TQxParamsStream::LoadRowsFromStream(target.get(), &s);
                    else TQxParamsStream::LoadFromSuperStream(target.get(), &s);
                    // Reached when the load raised nothing; such a block has rightly changed the
                    // target and is left out of the comparison.
                    continue; // a cut that still makes a whole block
                } catch (const Exception&) {
                }
                EXPECT_EQ(Hex(Save(target.get())), Hex(before)) << int(form) << " " << valueClass << " " << b.size();
                // The loading mark has to be taken back when an exception ends the load as well,
                // on the root and on its first member.
                EXPECT_FALSE(target->IsLoading());
                if (target->Count() > 0) EXPECT_FALSE(target->Params(0)->IsLoading());
            }
        }
    }
}

TEST_F(ParamsStream, SuperStreamChoosesTheForm) {
    // The rows form, mark 1, is chosen from two rows on and if the first row has members. {2,
    // false, true} therefore stays with the persistent form although the second row has some,
    // while {2, true, false} uses rows. Mark is the expected first byte.
    struct Case {
        Integer Rows;
        bool FirstHasMembers;
        bool OthersHaveMembers;
        uint8_t Mark;
    } cases[] = {{1, true, true, 0}, {2, false, true, 0}, {2, true, false, 1}, {3, true, true, 1}, {0, false, false, 0}};
    for (const Case& c : cases) {
        TQxParameters list;
        for (Integer i = 0; i < c.Rows; ++i) {
            auto* row = static_cast<TQxParameters*>(list.NewFromDataType(dtList, u"r"));
            if (i == 0 ? c.FirstHasMembers : c.OthersHaveMembers) row->NewFromDataType(dtInteger, u"v")->SetAsInteger(i);
        }
        TQRLMemoryStream stream;
        TQxParamsStream::SaveToSuperStream(&list, &stream);
        const TBytes bytes = stream.ToBytes();
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], c.Mark);
        if (c.Mark == 0) {
            // Behind mark 0 stands the ordinary persistent stream, unchanged. For mark 1 the test
            // relies on reading the rows back.
            EXPECT_EQ(TBytes(bytes.begin() + 1, bytes.end()), Save(&list));
        }
        stream.SetPosition(0);
        TQxParameters back;
        TQxParamsStream::LoadFromSuperStream(&back, &stream);
        EXPECT_EQ(back.Count(), c.Rows);
        // The reader must stop exactly at the end in both forms, so the mark and the closing bytes
        // are consumed as well.
        EXPECT_EQ(stream.Position(), stream.Size());
    }
}

} // namespace

namespace {

TEST_F(ParamsStream, ListMembersWriteTheStreamForms) {
    TQxParameters table;
    AddRow(&table, u"r1", 1, u"a");
    AddRow(&table, u"r2", 2, u"b");

    TQRLMemoryStream viaStatic, viaMember;
    // The member functions must give the same bytes as the static ones, so either side can read
    // what the other wrote.
    TQxParamsStream::SaveRowsToStream(&table, &viaStatic);
    table.SaveRowsToStream(&viaMember);
    EXPECT_EQ(viaMember.ToBytes(), viaStatic.ToBytes());
    viaMember.SetPosition(0);
    TQxParameters rows;
    rows.LoadRowsFromStream(&viaMember);
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_EQ(rows.GetParam(1)->AsList()->ParamAsString(u"Text", u""), u"b");

    // the super stream by members: rows for the table, the persistent stream for a flat list
    TQxParameters flat;
    flat.NewFromDataType(dtString, u"N")->SetAsString(u"V");
    for (TQxParameters* source : {&table, &flat}) {
        TQRLMemoryStream stream;
        source->SaveToSuperStream(&stream);
        // table has two rows with members and gets mark 1. flat has a single member, which has
        // none of its own, and gets mark 0.
        EXPECT_EQ(stream.ToBytes()[0], source == &table ? 1 : 0);
        stream.SetPosition(0);
        TQxParameters back;
        back.LoadFromSuperStream(&stream);
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(back.Count(), source->Count());
    }
}

} // namespace
