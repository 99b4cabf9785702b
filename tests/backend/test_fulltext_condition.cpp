// Full-text search expressions turned into SQL: the automaton's states, its errors, the template markers,
// the service container, and the SQL run on SQLite with words that hold quotes and wildcards.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "backend/uFullTextCondition.h"
#include "frame/iSimpleIOC.h"
#include "persist/SQLite3DB.h"
#include "system/uError.h"

namespace {

// Turns search expressions into SQL conditions and checks the text, the errors and the rows the
// SQL selects. Most tests go through Run, which takes a final-SQL service and a word service from
// the container, joins them and lets Process combine template and expression. The other checks
// drive the automaton or the word service directly, to reach error codes and state that Run does
// not expose. The container is filled once before the first test and emptied after the last, so a
// service can be obtained only in between.
class FullText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitializeuFullTextCondition(); }
    static void TearDownTestSuite() { FinalizeuFullTextCondition(); }

    // Through the registered services, as the final-SQL expansion obtains them.
    static bool Run(const String& ATemplate, const String& ACond, String& AParsed, String& AError,
                    const String& AEscape = String(), const String& APhrase = String(), bool AUpper = true) {
        auto fs = IOCNew<IQxFullTextConditionFinalSQL>(*FullTextConditionIOC(), u"FullTextConditionFinalSQL");
        auto ow = IOCNew<IQxFullTextConditionOnWord>(*FullTextConditionIOC(), u"FullTextConditionOnWord");
        // The mark must match the placeholder in the templates passed to Run; it is the text each
        // search word replaces, as a quoted literal.
        ow->SetReplaceMark(u"{:VALUE}");
        fs->SetOnWord(ow);
        // Process takes the escape and phrase characters before its two outputs, while Run takes
        // them last so that they can be left out.
        return fs->Process(ATemplate, ACond, AEscape, APhrase, AParsed, AError, AUpper);
    }
};

TEST_F(FullText, ExpressionsThroughTheAutomaton) {
    // Rows may stop after Expected: an empty Escape or Phrase means the search has no such
    // character, so quotes then group nothing and 'a b' still gives two words.
    struct TCase {
        String Cond;
        String Expected;
        String Escape = String();
        String Phrase = String();
    };
    // Operators count only in capitals, so "a and b" searches for three words. A minus negates at
    // the start or after a blank; directly after a parenthesis it belongs to the word, hence
    // "(-a)" gives '-A' but "( -a)" gives NOT. An empty search succeeds with empty SQL, without
    // the surrounding parentheses.
    const std::vector<TCase> cases = {
        {u"a b", u" ( W('A') AND W('B') ) "},
        {u"a AND b", u" ( W('A') AND W('B') ) "},
        {u"a && b", u" ( W('A') AND W('B') ) "},
        {u"a | b", u" ( W('A') OR W('B') ) "},
        {u"a -b", u" ( W('A') AND NOT W('B') ) "},
        {u"a +b", u" ( W('A') AND W('B') ) "},
        {u"-a", u" ( NOT W('A') ) "},
        {u"+a", u" ( W('A') ) "},
        {u"(a OR b)", u" ( (W('A') OR W('B')) ) "},
        {u"NOT a", u" ( NOT W('A') ) "},
        {u"a NOT b", u" ( W('A') AND NOT W('B') ) "},
        {u"a (b)", u" ( W('A') AND (W('B')) ) "},
        {u"(a) b", u" ( (W('A')) AND W('B') ) "},
        {u"a OR -b", u" ( W('A') OR NOT W('B') ) "},
        {u"(-a)", u" ( (W('-A')) ) "},
        {u"( -a)", u" ( ( NOT W('A')) ) "},
        {u"a and b", u" ( W('A') AND W('AND') AND W('B') ) "},
        {u"ANDROID", u" ( W('ANDROID') ) "},
        {u"a-b", u" ( W('A-B') ) "},
        {u"\\-a", u" ( W('-A') ) ", u"\\"},
        {u"\"x y\" z", u" ( W('X Y') AND W('Z') ) ", u"", u"\""},
        {u"'a b'", u" ( W('A') AND W('B') ) "},
        {u"o'neil", u" ( W('O''NEIL') ) "},
        {u"''", u""},
        {u"", u""},
        // an operator followed by a tab or a line break keeps its blank before the word's SQL
        {u"a AND\tb", u" ( W('A') AND W('\tB') ) "},
        {u"NOT\na", u" ( NOT W('\nA') ) "},
        {u"a ||\r\nb", u" ( W('A') OR W('\r\nB') ) "},
    };
    for (const auto& c : cases) {
        String parsed, error;
        EXPECT_TRUE(Run(u"W({:VALUE})", c.Cond, parsed, error, c.Escape, c.Phrase)) << c.Cond.size();
        EXPECT_EQ(parsed, c.Expected);
        EXPECT_EQ(error, u"");
    }
}

TEST_F(FullText, SyntaxErrors) {
    struct TCase {
        String Cond;
        String Error;
    };
    // Blanks alone are an error, unlike the empty string. Messages quote the offending piece and
    // the text accepted before it, already upper-cased: "a OR OR b" reports OR after "A OR ".
    const std::vector<TCase> cases = {
        {u"a AND", u"Výraz je neúplný alebo nesúhlasí počet zátvoriek"},
        {u"a (b", u"Výraz je neúplný alebo nesúhlasí počet zátvoriek"},
        {u"   ", u"Výraz je neúplný alebo nesúhlasí počet zátvoriek"},
        {u")a", u"Chyba vo výraze, )A nemôže nasledovať za ."},
        {u"(a)b", u"Chyba vo výraze, )B nemôže nasledovať za (A."},
        {u"a OR OR b", u"Chyba vo výraze, OR nemôže nasledovať za A OR ."},
        {u"-", u"Chyba vo výraze, za - musí nasledovať slovo bez medzier."},
        {u"a - b", u"Chyba vo výraze, za - musí nasledovať slovo bez medzier."},
        // a ")" that closes nothing must not close the parentheses around the whole condition
        {u"a) OR (b", u"Chyba vo výraze, ) nemôže nasledovať za A."},
        {u"a) (b", u"Chyba vo výraze, ) nemôže nasledovať za A."},
        {u"(a)) OR ((b", u"Chyba vo výraze, ) nemôže nasledovať za (A)."},
    };
    for (const auto& c : cases) {
        // The old text is there to prove that a failed run empties the output, so a caller cannot
        // pick up an earlier condition.
        String parsed = u"old", error;
        EXPECT_FALSE(Run(u"W({:VALUE})", c.Cond, parsed, error));
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(parsed, u"");
    }
    // the automaton itself raises the codes
    TFulltextAutomat a;
    try {
        a.Step(u")", u"");
        FAIL();
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 2918);
    }
    // The same automaton is asked for its result after the refused step; it has accepted no word,
    // so the expression counts as incomplete.
    try {
        (void)a.Result();
        FAIL();
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 2917);
    }
}

TEST_F(FullText, TemplateMarkersAndCase) {
    String parsed, error;
    // Text outside the two markers appears once and the part between them once per word. Here the
    // outer parentheses stay single while F LIKE is repeated for 'a' and 'b'.
    ASSERT_TRUE(Run(u"(/*FULLTEXT*/F LIKE {:VALUE}/*FULLTEXT*/)", u"a b", parsed, error, u"", u"", false));
    EXPECT_EQ(parsed, u"( ( F LIKE 'a' AND F LIKE 'b' ) )");
    // one marker only: the whole template goes around each word
    ASSERT_TRUE(Run(u"/*FULLTEXT*/F={:VALUE}", u"x", parsed, error));
    // The lone marker stays in the result, where SQL reads it as a comment.
    EXPECT_EQ(parsed, u" ( /*FULLTEXT*/F='X' ) ");
    // the upper-casing is locale-aware and leaves the operators alone
    ASSERT_TRUE(Run(u"{:VALUE}", u"čaj OR šľak", parsed, error));
    EXPECT_EQ(parsed, u" ( 'ČAJ' OR 'ŠĽAK' ) ");
}

TEST_F(FullText, ServicesAreFreshInstances) {
    auto a = IOCNew<IQxFullTextConditionOnWord>(*FullTextConditionIOC(), u"FullTextConditionOnWord");
    auto b = IOCNew<IQxFullTextConditionOnWord>(*FullTextConditionIOC(), u"FullTextConditionOnWord");
    // Both pointers are still held here, so different addresses mean two live objects and not a
    // reused one.
    EXPECT_NE(a.get(), b.get());
    a->SetTemplate(u"T={:V} OR U={:V}");
    a->SetReplaceMark(u"{:V}");
    // Complete fills every occurrence of the mark and doubles the quote in each: x'y becomes
    // 'x''y' twice.
    EXPECT_EQ(a->Complete(u"x'y"), u"T='x''y' OR U='x''y'");
    // A shared instance would show the template set on the first one here.
    EXPECT_EQ(b->GetTemplate(), u"");
}

TEST_F(FullText, ExpandedSqlRunsOnSQLite) {
    TSQLite3Database db;
    db.SetFileName(u":memory:");
    db.Open();
    db.ExecSQL(u"CREATE TABLE t(f TEXT)");
    db.ExecSQL(u"INSERT INTO t VALUES ('red apple'), ('green apple'), ('red car'), ('o''neil''s 100% car'), ('plain')");
    // The words arrive upper-cased, so the column is too; the joined % signs make each word match
    // anywhere in the text.
    const String tpl = u"/*FULLTEXT*/UPPER(f) LIKE '%' || {:VALUE} || '%'/*FULLTEXT*/";
    struct TCase {
        String Cond;
        Integer Count;
    };
    // "car NOT (red OR plain)" starts from two car rows and loses the red one, leaving 1. In the
    // last row the phrase character is the double quote, so single quotes remain in the words and
    // no row matches.
    const std::vector<TCase> cases = {
        {u"red apple", 1}, {u"apple -red", 1}, {u"red OR apple", 3}, {u"car NOT (red OR plain)", 1},
        {u"o'neil's", 1},  {u"\"100% car\"", 1}, {u"'red' 'car'", 0},
    };
    for (const auto& c : cases) {
        String parsed, error;
        ASSERT_TRUE(Run(tpl, c.Cond, parsed, error, u"", u"\"")) << ToUtf8(error);
        // No blank is needed after WHERE because the parsed text begins with one.
        std::unique_ptr<TSQLite3Statement> st(db.CreateStatement(u"SELECT COUNT(*) FROM t WHERE" + parsed));
        ASSERT_TRUE(st->Step());
        EXPECT_EQ(st->ColumnAsInteger(0), c.Count) << c.Cond.size();
    }
    // words joined by a blank alone stay apart from AND also after a template that ends in a number
    String parsed, error;
    // The template has no markers, so all of it is repeated per word: instr(...) > 0 AND
    // instr(...) > 0. instr compares case exactly, so this relies on Run upper-casing the words by
    // default.
    ASSERT_TRUE(Run(u"instr(UPPER(f), {:VALUE}) > 0", u"red car", parsed, error));
    std::unique_ptr<TSQLite3Statement> st(db.CreateStatement(u"SELECT COUNT(*) FROM t WHERE" + parsed));
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(st->ColumnAsInteger(0), 1);
}

} // namespace
