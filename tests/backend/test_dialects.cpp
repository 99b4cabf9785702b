// Collation names per platform and the dialect macros of SQL scripts.
#include <gtest/gtest.h>

#include "backend/iDBTypes.h"
#include "backend/uDBFunc.h"

namespace {

// Expected texts are joined with CRLF because the preprocessor writes that break between the lines
// it keeps, even where the input had a bare LF.
const String CRLF = u"\r\n";

// Remembers the current platform when constructed and puts it back in the destructor, so a test
// that switches it leaves it as found even when an exception or a fatal assertion ends the body
// early.
struct PlatformGuard {
    TDBPlatform Saved = CurrentDBPlatform();
    ~PlatformGuard() { SetCurrentDBPlatformForTests(Saved); }
};

} // namespace

TEST(DatabaseCollations, NamesByPlatformAndKind) {
    using L = CFxDatabaseLocalization;
    EXPECT_EQ(L::MSSQL_Unicode_Collation_Case_Insensitive(CFxLocalization::lkSwitzer), u"Latin1_General_CI_AS");
    EXPECT_EQ(L::FB_Unicode_Collation_Locale(CFxLocalization::lkSlovak), u"sk_SK");
    EXPECT_EQ(L::ORA_NLS_SORT_SessionParameter(CFxLocalization::lkSwitzer), u"SWISS");
    EXPECT_EQ(L::FB_Ansi_Charset(CFxLocalization::lkSwitzer), u"WIN1252");
    // One row per kind, platform and localization. Where a platform has no clause for a kind, as
    // ckAnsi on Oracle, the result is an empty string and not a bare COLLATE.
    struct Case {
        TDBCollationKind Kind;
        TDBPlatform Platform;
        CFxLocalization::TKind Loc;
        const char16_t* Clause;
    } cases[] = {
        {TDBCollationKind::ckAnsi, dbpFirebird, CFxLocalization::lkSwitzer, u"COLLATE PXW_INTL850"},
        {TDBCollationKind::ckAnsi, dbpOracle, CFxLocalization::lkSlovak, u""},
        {TDBCollationKind::ckUnicodeCaseSensitive, dbpMSSQL, CFxLocalization::lkSlovak, u"COLLATE Slovak_CS_AS"},
        {TDBCollationKind::ckAnsi, dbpMSSQL, CFxLocalization::lkSlovak, u"COLLATE Slovak_CS_AS"},
        {TDBCollationKind::ckUnicodeCaseInsensitive, dbpOracle, CFxLocalization::lkCzech, u"COLLATE XCZECH_CI"},
        {TDBCollationKind::ckUnicodeCaseInsensitive, dbpFirebird, CFxLocalization::lkSlovak, u"COLLATE UNICODE_LOCALE_CI"},
    };
    for (const Case& c : cases) EXPECT_EQ(CollateClause(c.Kind, c.Platform, c.Loc), c.Clause);
    // The cast makes a kind outside the ones in the table; it has to raise and not fall through to
    // some default clause.
    EXPECT_THROW(CollateClause(TDBCollationKind(7), dbpFirebird, CFxLocalization::lkSlovak), EAssertionFailed);
}

TEST(DatabaseCollations, NationalPrefix) {
    // The loop leaves the last platform set, so without the guard later tests would start on
    // dbpMSSQL.
    PlatformGuard guard;
    for (TDBPlatform p : {dbpFirebird, dbpOracle, dbpMSSQL}) {
        SetCurrentDBPlatformForTests(p);
        EXPECT_EQ(NationalStringPrefix(10), u"");
        // The prefix depends on the argument and on the current platform together: 10 gives none
        // on the three platforms, 12 gives N on Oracle and SQL Server but nothing on Firebird.
        EXPECT_EQ(NationalStringPrefix(12), p == dbpFirebird ? u"" : u"N");
    }
    EXPECT_THROW(NationalStringPrefix(14), EAssertionFailed);
}

TEST(DialectMacros, BlocksPerPlatform) {
    // A stands before any marker and C after #ALL, so both reach each platform; B belongs to #MS.
    // The marker lines themselves are dropped from the output.
    const String text = u"A" + CRLF + u"#MS" + CRLF + u"B" + CRLF + u"#ALL" + CRLF + u"C";
    EXPECT_EQ(PrepareSQLForPlatform(dbpFirebird, text, false), u"A" + CRLF + u"C");
    EXPECT_EQ(PrepareSQLForPlatform(dbpOracle, text, false), u"A" + CRLF + u"C");
    EXPECT_EQ(PrepareSQLForPlatform(dbpMSSQL, text, false), u"A" + CRLF + u"B" + CRLF + u"C");
    // Spaces around a marker are allowed, but a leading tab, another letter case or trailing text
    // makes the line ordinary SQL, which stays in the open Oracle block. #ORAMS is taken as a
    // marker and ends up in neither output.
    const String markers = u"  #ORA  \n\t#ORA\n#Ora\n#ORA x\n#ORAMS\n#IB\nD\n\nE\r\n";
    EXPECT_EQ(PrepareSQLForPlatform(dbpOracle, markers, false), u"\t#ORA" + CRLF + u"#Ora" + CRLF + u"#ORA x");
    EXPECT_EQ(PrepareSQLForPlatform(dbpFirebird, markers, false), u"D" + CRLF + u"E");
    // An empty line is dropped, while a line of two spaces counts as text and stays.
    EXPECT_EQ(PrepareSQLForPlatform(dbpMSSQL, u"x\n\n  \ny", false), u"x" + CRLF + u"  " + CRLF + u"y");
}

TEST(DialectMacros, OracleRewrites) {
    // The procedure rows give a single semicolon whether or not the input had one. The comments
    // holding end if and the colon carry Oracle code, which is unwrapped into the SQL.
    struct Case {
        const char16_t* In;
        String Out;
    } cases[] = {
        {u"  new.ID = old.ID;", u"  :new.ID = :old.ID;"},
        {u"NEW.ID", u":new.ID"},
        {u":new.A = new.B", u":new.A = new.B"},
        {u"gold.x = old.y", u"gold.x = old.y"},
        {u"bold.x", u"b:old.x"},
        {u"execute procedure P(1)  ", u"begin" + CRLF + u"  P(1);" + CRLF + u"end;"},
        {u"EXECUTE PROCEDURE P(1);", u"begin" + CRLF + u"  P(1);" + CRLF + u"end;"},
        {u"if (x) then y; /*end if*/", u"if (x) then y; end if;"},
        {u"when exception x then a/*:*/b", u"when x then a:b"},
    };
    for (const Case& c : cases) EXPECT_EQ(PrepareSQLForPlatform(dbpOracle, c.In, false), c.Out) << ToUtf8(c.In);
    // With the last argument true the block is put between terminator switches, because it
    // contains semicolons of its own. The four escaped characters are two backslashes in the text.
    EXPECT_EQ(PrepareSQLForPlatform(dbpOracle, u"execute procedure P", true),
              u"#SET TERM \\\\" + CRLF + CRLF + u"begin" + CRLF + u"  P;" + CRLF + u"end;" + CRLF + u"\\\\" + CRLF +
                  CRLF + u"#SET TERM ;");
    // Off Oracle the same marker comment is removed whole; the space before it remains.
    EXPECT_EQ(PrepareSQLForPlatform(dbpFirebird, u"if (x) then y; /*end if*/", false), u"if (x) then y; ");
    EXPECT_EQ(PrepareSQLForPlatform(dbpMSSQL, u"a/*:*/b", false), u"ab");
}

TEST(DialectMacros, CollationsAndNationalTypes) {
    // The suffix lists the platforms that get the clause. Firebird is not among them, so the macro
    // becomes nothing and its leading space stays.
    EXPECT_EQ(PrepareSQLForPlatform(dbpFirebird, u"x #COLLATION_MS_ORA", false), u"x ");
    EXPECT_EQ(PrepareSQLForPlatform(dbpFirebird, u"A #NVARCHAR(10) #COLLATION, B #NCHAR #COLLATION_CS", false),
              u"A VARCHAR(10) COLLATE UNICODE_LOCALE_CI, B CHAR COLLATE UNICODE_LOCALE_CS");
    EXPECT_EQ(PrepareSQLForPlatform(dbpOracle, u"A #NVARCHAR #COLLATION_ANSI_MS_ORA #COLLATION_IB_MS", false),
              u"A NVARCHAR2 COLLATE USING_NLS_COMP ");
    // A suffix that is not known is left in place: the macro before it is replaced and _XYZ
    // follows the clause as plain text.
    EXPECT_EQ(PrepareSQLForPlatform(dbpMSSQL, u"#COLLATION_XYZ #COLLATION_ANSI_MS_ORA", false),
              u"COLLATE Slovak_CI_AS_XYZ COLLATE Slovak_CS_AS");
    EXPECT_EQ(PrepareCollationsForPlatform(u"c #COLLATION_IB_MS", dbpOracle, CFxLocalization::lkSlovak), u"c ");
}

// Macros and rewrites touch the SQL, never the text of literals or comments, and every step writes for the
// platform that was asked for.
TEST(DialectMacros, LiteralsAndCommentsAreLeftAlone) {
    EXPECT_EQ(PrepareSQLForPlatform(dbpOracle, u"x = 'new.value #COLLATION' -- old.y #NCHAR", false),
              u"x = 'new.value #COLLATION' -- old.y #NCHAR");
    // Were #MS read as a marker inside the comment, Firebird would lose the rest of it. Line
    // breaks in a comment do become CRLF, unlike those in a literal.
    EXPECT_EQ(PrepareSQLForPlatform(dbpFirebird, u"/* #COLLATION\n#MS\nstill a comment */ #COLLATION", false),
              u"/* #COLLATION" + CRLF + u"#MS" + CRLF + u"still a comment */ COLLATE UNICODE_LOCALE_CI");
    EXPECT_EQ(PrepareSQLForPlatform(dbpOracle, u"s = 'it''s new.x' || new.y", false), u"s = 'it''s new.x' || :new.y");
    // a literal of several lines keeps its empty lines and its own line breaks
    for (TDBPlatform p : {dbpFirebird, dbpOracle, dbpMSSQL})
        EXPECT_EQ(PrepareSQLForPlatform(p, u"x = 'a\n\nb\r\n\r\n\"c' #NCHAR\n\ny = \"d\n\n\"", false),
                  u"x = 'a\n\nb\r\n\r\n\"c' " + String(p == dbpFirebird ? u"CHAR" : u"NCHAR") + CRLF + u"y = \"d\n\n\"")
            << int(p);
    PlatformGuard guard;
    // The current platform is set to differ from the requested one: a step that consulted it would
    // write VARCHAR or the Firebird collation here.
    SetCurrentDBPlatformForTests(dbpFirebird);
    EXPECT_EQ(PrepareSQLForPlatform(dbpMSSQL, u"c #NVARCHAR #COLLATION", false), u"c NVARCHAR COLLATE Slovak_CI_AS");
}
