// The parts of a dynamic SQL: legislative filters, the join binding of a table alias, the marks and master
// parameters of a dataset's SQL, and the condition kinds.
#include <gtest/gtest.h>

#include <vector>

#include "backend/uDynamicSQLDescriptors.h"
#include "platform/rtl/StringList.h"
#include "system/QALPcre.h"

namespace {

class DynSqlParts : public ::testing::Test {
protected:
    // Runs before each test, so InitializePCRE is called again and again within one process.
    void SetUp() override { InitializePCRE(); }
};

// The bit order is CZ, SK, CH, the same order in which the names are written out.
TQxLegislatives Set(bool cz, bool sk, bool ch) {
    TQxLegislatives s;
    s.set(0, cz);
    s.set(1, sk);
    s.set(2, ch);
    return s;
}

TEST_F(DynSqlParts, LegislativesAsText) {
    struct TCase {
        String Text;
        TQxLegislatives Set;
    };
    // Case and the blanks around a name don't count. An empty text stands for all three, so the
    // empty set needs a word of its own, NONE.
    const std::vector<TCase> read = {
        {u"SK", Set(false, true, false)},  {u"cz , ch", Set(true, false, true)}, {u"", Set(true, true, true)},
        {u"CZ, SK, CH", Set(true, true, true)}, {u"NONE", Set(false, false, false)}, {u" none ", Set(false, false, false)},
    };
    for (const auto& c : read) EXPECT_EQ(LegislativesFromText(c.Text), c.Set) << ToUtf8(c.Text);
    // Blanks alone are not the empty text, a trailing comma leaves a name missing, and a semicolon
    // doesn't separate: each of these is refused, not read as some set.
    for (const String& bad : {String(u"SK, XX"), String(u"   "), String(u"CZ,"), String(u"SK;CZ")})
        EXPECT_THROW(LegislativesFromText(bad), EAssertionFailed) << ToUtf8(bad);

    EXPECT_EQ(LegislativesToText(Set(true, true, false)), u"CZ, SK");
    EXPECT_EQ(LegislativesToText(Set(true, true, true)), u"");
    // every set reads back as itself, the empty one included
    for (int bits = 0; bits < 8; ++bits) {
        const TQxLegislatives s(bits);
        EXPECT_EQ(LegislativesFromText(LegislativesToText(s)), s) << bits;
    }
    TQxDynamicSQLKeyDesc key;
    // Stored as NONE, because an empty text would read back as all three.
    key.SetLegislatives(TQxLegislatives());
    EXPECT_EQ(key.NationalLocalization, u"NONE");
    EXPECT_TRUE(key.Legislatives().none());
    // The text can be set to anything; it is checked only when it is read as a set.
    key.NationalLocalization = u"bad";
    EXPECT_THROW(key.Legislatives(), EAssertionFailed);
}

TEST_F(DynSqlParts, JoinBindingOfAFragment) {
    struct TCase {
        String Fragment;
        String Alias, Field;
    };
    // The binding is the side of the comparison that doesn't belong to the joined table, whichever
    // side it stands on, with its letter case kept. A parameter or an expression gives none. With
    // X.P = A.ID AND B.KIND = C.K the first comparison says nothing about B, so the last one binds
    // and gives C.K.
    const std::vector<TCase> cases = {
        {u"LEFT JOIN ADDR B ON B.PARENT_ID = A.ID", u"A", u"ID"},
        {u"LEFT JOIN ADDR B ON A.ID = B.PARENT_ID", u"A", u"ID"},
        {u"left join ADDR b on B.PARENT_ID = a.ID", u"a", u"ID"},
        {u"JOIN X ON X.A = :P", u"", u""},
        {u"JOIN X ON X.A = Y.B + Z.C", u"", u""},
        // the comparison before the last AND binds when it can
        {u"JOIN T2 B ON B.P = A.ID AND B.KIND = C.K", u"A", u"ID"},
        {u"JOIN T2 B ON X.P = A.ID AND B.KIND = C.K", u"C", u"K"},
        {u"JOIN T2 B ON B.P = :P1 AND B.Q = :P2", u"", u""},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        // Filled with old values to show that a fragment without a binding clears both fields.
        TQxSQLJoinBindingResult r{u"old", u"old"};
        IPtr<IQxSQLJoin> join(new TQxSQLJoin);
        // The answer is true even when no binding was found, so a caller has to look at the alias.
        EXPECT_TRUE(join->FindParentBinding(c.Fragment, r)) << ToUtf8(c.Fragment);
        EXPECT_EQ(r.Alias, c.Alias) << ToUtf8(c.Fragment);
        EXPECT_EQ(r.FieldName, c.Field) << ToUtf8(c.Fragment);
    }
    // an alias finds its binding lazily; a blank join has none
    TQxDynamicSQLAliasDesc alias;
    alias.JoinSQL = u"  ";
    EXPECT_EQ(alias.SQLJoinBinding().Alias, u"");
    alias.JoinSQL = u"LEFT JOIN ADDR B ON B.PARENT_ID = A.ID";
    EXPECT_EQ(alias.SQLJoinBinding().Alias, u""); // settled by the blank text
    // A new descriptor is needed, since the first one no longer looks at its text.
    TQxDynamicSQLAliasDesc alias2;
    alias2.JoinSQL = u"LEFT JOIN ADDR B ON B.PARENT_ID = A.ID";
    EXPECT_EQ(alias2.SQLJoinBinding().FieldName, u"ID");
    alias2.JoinSQL = u"JOIN X ON X.A = :P";
    EXPECT_EQ(alias2.SQLJoinBinding().FieldName, u"ID"); // settled once found
}

TEST_F(DynSqlParts, MarksAndMasterFieldsOfADatasetSql) {
    TQxDynamicSQLDatasetDesc ds;
    struct TCase {
        String SQL;
        bool Matching;
    };
    // A where mark, {ANDWHERE} included, needs its join mark in the same part of a UNION, and both
    // have to follow FROM. Case doesn't count, a subselect needs no marks of its own, and a
    // statement without any marks passes.
    const std::vector<TCase> cases = {
        {u"SELECT A FROM T {JOIN} WHERE X IN (SELECT Y FROM U) {ANDWHERE}", true},
        {u"SELECT A FROM T {JOIN} {WHERE} UNION SELECT A FROM U {WHERE}", false},
        {u"SELECT A FROM T {JOIN} {WHERE} UNION SELECT A FROM U {join} {where}", true},
        {u"SELECT 1", true},
        {u"SELECT {JOIN} {WHERE} A FROM T", false},
        {u"SELECT A FROM T {WHERE}", false},
    };
    for (const auto& c : cases) {
        // One descriptor serves all cases: unlike the join binding, this answer follows the
        // current text.
        ds.SQL = c.SQL;
        EXPECT_EQ(ds.MatchingJoinWhereMarks(), c.Matching) << ToUtf8(c.SQL);
    }
    ds.SQL = u"SELECT ... WHERE A.ID = :ID AND B.X = :ID AND C = :CODE";
    EXPECT_EQ(ds.MasterFields(), u"ID,CODE");
    // The scan looks at colons only, so it also takes a name inside a quoted text, and a lone
    // colon gives an empty name. Names are dropped as repeated only when they match exactly: id
    // and ID both stay, while the second :ID above was left out.
    ds.SQL = u"SELECT ':in_text', :$a_1 FROM T WHERE x = : AND y = :id AND z = :ID";
    EXPECT_EQ(ds.MasterFields(), u"in_text,$a_1,,id,ID");
    ds.SQL = u"";
    EXPECT_EQ(ds.MasterFields(), u"");
}

TEST_F(DynSqlParts, FieldsAliasesAndConditionKinds) {
    TQxDynamicSQLDatasetDesc ds;
    auto* f1 = ds.NewField();
    auto* f2 = ds.NewField();
    EXPECT_EQ(f1->Expression.size(), 8u);
    EXPECT_TRUE(f1->FieldName.empty());
    f2->FieldName = u"Name";
    EXPECT_EQ(ds.FieldByName(u"NAME"), f2);
    ds.DeleteField(f1);
    EXPECT_EQ(ds.FieldCount(), 1);
    // The deleted field leaves no gap: the second one moves to index 0.
    EXPECT_EQ(ds.GetFields(0), f2);
    auto* a = ds.NewAlias();
    EXPECT_TRUE(a->Alias.empty());
    ds.DeleteAlias(a);
    EXPECT_EQ(ds.AliasCount(), 0);

    TQxDynamicSQLConditionDesc c;
    // Null until the kind is created. Creating it a second time returns the same object, so a
    // condition has one set of parameters per kind.
    EXPECT_EQ(c.GetKindParams(ckSingle), nullptr);
    auto* k = c.NewKindParams(ckSingle);
    EXPECT_EQ(c.NewKindParams(ckSingle), k);
    EXPECT_EQ(k->Kind(), ckSingle);
    TStringList lines;
    lines.Add(u"A = {:VALUE}");
    k->SetSQL(&lines);
    lines.Clear();
    EXPECT_EQ(k->SQL()->Count(), 1); // copied, not taken over
    // The list is empty at this moment, and the line added to it afterwards doesn't show up in the
    // condition.
    c.SetParams(&lines);
    lines.Add(u"X=1");
    EXPECT_EQ(c.Params()->Count(), 0);
}

} // namespace
