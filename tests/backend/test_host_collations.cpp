// Collations that stored SQL names, registered on the embedded backend's SQLite connections.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "backend/uDBFunc.h"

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

