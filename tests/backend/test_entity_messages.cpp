// The replies of the entity commands: the value of every column type as a variant, the environments
// that offer the current row's fields by name, and the wire form that carries the sender's structure.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"

using namespace Core::Types;
using namespace backend_test;

namespace {

// One row of every column type a row buffer holds, the last column NULL.
IPtr<IRc<TQxRowBuffer>> RowOfEveryType() {
    // Each call adds a column and its value at once, so the order here is the column order: ID is
    // column 0 and GONE is column 9. A new column type belongs here, in the case table of the
    // variant test and in the expected field count of the wire test.
    TQxInputRowBuffer in;
    in.NewStrData(u"ID", u"A000000001");
    in.NewIntData(u"QTY", -7);
    in.NewInt64Data(u"BIG", (1LL << 40) + 3);
    in.NewFloatData(u"PRICE", 12.5, dtFloat);
    in.NewFloatData(u"DAY", 45000.0, dtDate);
    in.NewFloatData(u"AT", 0.75, dtTime);
    in.NewFloatData(u"STAMP", 45000.5, dtDateTime);
    in.NewMemoData(u"NOTE", u"dlhá poznámka");
    in.NewBlobData(u"DATA", TBytes{1, 2, 3});
    in.NewStrDataN(u"GONE", Maybe::Nothing<String>());
    IPtr<IRc<TQxRowBuffer>> row = TRc<TQxRowBuffer>::New(new TQxRowBuffer());
    // The structure is assigned before the values, so the row already has its ten columns when the
    // data arrives.
    row->Get()->Structure()->AssignFrom(in.Structure());
    row->Get()->AssignFrom(&in);
    return row;
}

TEST(EntityMessages, EveryColumnTypeAsAVariant) {
    IPtr<IRc<TQxRowBuffer>> row = RowOfEveryType();
    // Lookups go by column name without regard to case: the table below asks for "id", "big" and
    // "Price" where the row has ID, BIG and PRICE. A NULL column and an unknown name stay
    // distinct: GONE gives varNull, MISSING gives varEmpty.
    IPtr<IEnv> env = TLoadEntityMsg::New(row, u"K")->NewEnv();
    struct Case {
        const char16_t* Name;
        TVarType Type;
        // Exact comparison of floating-point values works here because 12.5, 0.75 and 45000.5 have
        // exact binary forms; a value such as 0.1 would need more care.
        std::function<bool(const Variant&)> Value;
    } cases[] = {
        {u"id", varUString, [](const Variant& V) { return V.AsString() == u"A000000001"; }},
        {u"QTY", varInteger, [](const Variant& V) { return V.AsInteger() == -7; }},
        {u"big", varInt64, [](const Variant& V) { return V.AsInt64() == (1LL << 40) + 3; }},
        {u"Price", varDouble, [](const Variant& V) { return V.AsDouble() == 12.5; }},
        {u"DAY", varDate, [](const Variant& V) { return V.AsDateTime() == 45000.0; }},
        {u"AT", varDate, [](const Variant& V) { return V.AsDateTime() == 0.75; }},
        {u"STAMP", varDate, [](const Variant& V) { return V.AsDateTime() == 45000.5; }},
        {u"NOTE", varUString, [](const Variant& V) { return V.AsString() == u"dlhá poznámka"; }},
        {u"DATA", varArray | varByte,
         [](const Variant& V) { return VarArrayLowBound(V, 1) == 0 && VarArrayHighBound(V, 1) == 2; }},
        {u"GONE", varNull, [](const Variant& V) { return V.IsNull(); }},
        {u"MISSING", varEmpty, [](const Variant& V) { return VarIsEmpty(V); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Name));
        const Variant v = env->Apply(c.Name);
        EXPECT_EQ(VarType(v), c.Type);
        EXPECT_TRUE(c.Value(v));
    }
}

TEST(EntityMessages, ALoadMessageCarriesTheSendersStructure) {
    // Runs before a message passes through TMsg in either direction; the variant test above reads
    // its environment directly and does without it.
    InitializeBackendDb();
    IPtr<IRc<TQxRowBuffer>> row = RowOfEveryType();
    auto w = MemoryWriter();
    TMsg::SerializeTo(w, TLoadEntityMsg::New(row, u"KEY"));
    IPtr<ILoadEntityMsg> back = Supports<ILoadEntityMsg>(TMsg::DeserializeFrom(RoundTrip(w)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Key(), u"KEY");
    // The NULL column counts too: nine filled columns and GONE make ten.
    EXPECT_EQ(back->Row()->Get()->Structure()->FieldCount(), 10);
    EXPECT_EQ(VarToStr(back->NewEnv()->Apply(u"note")), u"dlhá poznámka");
    EXPECT_EQ(back->NewEnv()->Apply(u"QTY").AsInteger(), -7);
}

TEST(EntityMessages, ActionResultsOfferTheirCurrentRow) {
    InitializeBackendDb();
    IPtr<IRc<TQxParamMultiRowsBuffer>> rows = TRc<TQxParamMultiRowsBuffer>::New(new TQxParamMultiRowsBuffer());
    // Only the structure of this buffer is used. Its placeholder values never become a row, so the
    // row count stays at the three rows added below.
    TQxInputRowBuffer shape;
    shape.NewStrData(u"ID", u"XXXXXXXXXX");
    shape.NewIntData(u"N", 0);
    rows->Get()->Structure()->AssignFrom(shape.Structure());
    for (int i = 1; i <= 3; ++i) {
        rows->Get()->NewRow();
        rows->Get()->SetStrData(0, u"R" + IntToStr(i));
        rows->Get()->SetIntData(1, i);
    }
    rows->Get()->FirstRow();
    const TActionResult result = TActionResult::Create(rows, 3, true, 0, u"H1");
    // Both messages wrap the same result and so the same rows buffer with one current row. Each
    // pass therefore moves to the first row itself and does not rely on where the pass before left
    // it.
    for (IPtr<IMsg> m : {IPtr<IMsg>(TExecuteActionMsg::New(result)), IPtr<IMsg>(TPrepareActionMsg::New(result))}) {
        rows->Get()->FirstRow();
        EXPECT_EQ(VarToStr(m->NewEnv()->Apply(u"id")), u"R1");
        // R1 is a value in the ID column, not a column name, so the lookup comes back empty.
        EXPECT_TRUE(VarIsEmpty(m->NewEnv()->Apply(u"R1")));
        auto w = MemoryWriter();
        TMsg::SerializeTo(w, m);
        IPtr<IMsg> back = TMsg::DeserializeFrom(RoundTrip(w));
        TActionResult r = Supports<IExecuteActionMsg>(back) ? Supports<IExecuteActionMsg>(back)->Result()
                                                           : Supports<IPrepareActionMsg>(back)->Result();
        EXPECT_EQ(r.Rows->Get()->RowCount(), 3);
        EXPECT_EQ(r.HoldSQLCommandID, u"H1");
        EXPECT_EQ(r.RowsAffected, 3);
    }
    // The environment reads whichever row is current, not the one that was current when the result
    // was created: after FirstRow and NextRow that is row 2, so N gives 2.
    rows->Get()->FirstRow();
    rows->Get()->NextRow();
    EXPECT_EQ(TExecuteActionMsg::New(result)->NewEnv()->Apply(u"n").AsInteger(), 2);
}

} // namespace
