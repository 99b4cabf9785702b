// Collations that stored SQL names, registered on the embedded backend's SQLite connections.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "backend/uDBFunc.h"
#include "backend/uSql.h"

using namespace backend_test;

TEST(HostSession, CollationsOfStoredSQLRunOnSQLite) {
    Host h;
    const String ddl = PrepareCollationsForPlatform(
        u"CREATE TABLE WORDS (W VARCHAR(20) #COLLATION, C VARCHAR(20) #COLLATION_CS, A VARCHAR(20) COLLATE PXW_CSY)",
        dbpFirebird, CFxLocalization::lkSlovak);
    ASSERT_NE(ddl.find(u"COLLATE UNICODE_LOCALE_CI,"), String::npos) << ToUtf8(ddl);
    ASSERT_NE(ddl.find(u"COLLATE UNICODE_LOCALE_CS,"), String::npos) << ToUtf8(ddl);
    h.Exec(ddl);
    for (const char16_t* w : {u"chata", u"hora", u"Žaba", u"zebra", u"cesta"}) {
        TQxInputRowBuffer p;
        p.NewStrData(u"W", w);
        h.Exec(u"INSERT INTO WORDS (W, C, A) VALUES (:W, :W, :W)", &p);
    }
    // Slovak and Czech put "ch" after "h"
    EXPECT_EQ(Column0(h, u"SELECT A FROM WORDS ORDER BY A COLLATE PXW_CSY"),
              (std::vector<String>{u"cesta", u"hora", u"chata", u"zebra", u"Žaba"}));
    EXPECT_EQ(Column0(h, u"SELECT W FROM WORDS WHERE W = 'žaba'"), std::vector<String>{u"Žaba"});
    EXPECT_TRUE(Column0(h, u"SELECT C FROM WORDS WHERE C = 'žaba'").empty());
    EXPECT_EQ(Column0(h, u"SELECT W FROM WORDS WHERE W = 'zaba'").size(), 0u); // accents count
}


// The SQL that the dialect macros write for each platform tokenizes as SQL, with literals and comments
// whole; the Firebird form runs on the embedded SQLite backend with the collations.
TEST(HostSession, DialectOutputTokenizesAndRuns) {
    const String source = u"SELECT A #COLLATION AS A FROM T WHERE B = 'x #COLLATION' -- koniec #MS";
    const auto kind = CFxDatabaseLocalization::ResolveKind(CFxLocalization::Kind());
    for (TDBPlatform p : {dbpFirebird, dbpOracle, dbpMSSQL}) {
        const String sql = PrepareSQLForPlatform(p, source, false);
        std::vector<std::pair<TQxSqlToken, String>> tokens;
        auto t = TQxSqlTokenizer::New(sql);
        for (; !t->GetEOF(); t->Next()) tokens.emplace_back(t->GetCurrent()->GetToken(), t->GetCurrent()->GetValue());
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens.front().first, nstSelect);
        EXPECT_EQ(tokens.back(), std::make_pair(nstLineComment, String(u"-- koniec #MS")));
        EXPECT_NE(std::find(tokens.begin(), tokens.end(), std::make_pair(nstString, String(u"'x #COLLATION'"))), tokens.end());
        String clause;
        for (size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i].first == nstIdent && tokens[i].second == u"COLLATE") clause = tokens[i].second + u" " + tokens[i + 2].second;
        EXPECT_EQ(clause, CollateClause(ckUnicodeCaseInsensitive, p, kind)) << ToUtf8(sql);
    }
    Host h;
    h.Exec(u"CREATE TABLE T (A VARCHAR(10), B VARCHAR(10))");
    h.Exec(u"INSERT INTO T (A, B) VALUES ('Ábel', 'x #COLLATION')");
    EXPECT_EQ(Column0(h, PrepareSQLForPlatform(dbpFirebird, source, false)), std::vector<String>{u"Ábel"});
}
