// The rule-chain SQL tokenizer and the token-table tokenizer.
#include <gtest/gtest.h>

#include <chrono>

#include "TestClock.h"
#include "backend/uCustomTokenizer.h"
#include "backend/uSql.h"
#include "system/QALPcre.h"

namespace {

std::vector<std::pair<TQxSqlToken, String>> Tokens(const String& sql) {
    std::vector<std::pair<TQxSqlToken, String>> out;
    auto t = TQxSqlTokenizer::New(sql);
    for (; !t->GetEOF(); t->Next()) out.emplace_back(t->GetCurrent()->GetToken(), t->GetCurrent()->GetValue());
    return out;
}

std::vector<TQxSqlToken> Kinds(const String& sql) {
    std::vector<TQxSqlToken> out;
    for (const auto& [k, v] : Tokens(sql)) out.push_back(k);
    return out;
}

} // namespace

TEST(SqlTokenizer, StatementTokens) {
    EXPECT_EQ(Kinds(u"select a,b from T where x=:p"),
              (std::vector<TQxSqlToken>{nstSelect, nstWhiteSpace, nstIdent, nstComma, nstIdent, nstWhiteSpace, nstFrom,
                                        nstWhiteSpace, nstIdent, nstWhiteSpace, nstWhere, nstWhiteSpace, nstIdent,
                                        nstEqual, nstParameter}));
    struct Case {
        const char16_t* Sql;
        std::vector<TQxSqlToken> Kinds;
    } cases[] = {
        {u"UNION   ALL", {nstUnionAll}},
        {u"union", {nstUnion}},
        {u"END$", {nstIdent}},
        {u"END", {nstEnd}},
        {u"SELECTED", {nstIdent}},
        {u"a<=b", {nstIdent, nstLessThan, nstEqual, nstIdent}},
        {u"a<>b!=c", {nstIdent, nstNotEqual, nstIdent, nstNotEqual, nstIdent}},
        {u"@{x}", {nstIdent, nstLeftBrace, nstIdent, nstRightBrace}},
        {u"{x}", {nstReplacement2}},
        {u"{$x}", {nstReplacement1}},
        {u"%x%", {nstReplacement3}},
        {u"#ALL #IB #ORA #MS #ALLX", {nstSectionALL, nstWhiteSpace, nstSectionIB, nstWhiteSpace, nstSectionORA,
                                       nstWhiteSpace, nstSectionMS, nstWhiteSpace, nstSectionALL, nstIdent}},
        {u"order  by group by set nocount on set", {nstOrderBy, nstWhiteSpace, nstGroupBy, nstWhiteSpace,
                                                     nstSetNoCountOn, nstWhiteSpace, nstSet}},
        {u":\"Quoted \"\"x\"\"\" :", {nstParameter, nstWhiteSpace, nstColon}},
        {u"'it''s' 1.5 .5 \"a\"\"b\" a$#@", {nstString, nstWhiteSpace, nstNumber, nstWhiteSpace, nstDot, nstNumber,
                                             nstWhiteSpace, nstIdent, nstWhiteSpace, nstIdent}},
        {u"/* a\n b */x||y;[z]", {nstComment, nstIdent, nstConcat, nstIdent, nstSemicolon, nstLeftSquareBracket,
                                    nstIdent, nstRightSquareBracket}},
        {u"BEGIN", {nstIdent}},
    };
    for (const Case& c : cases) EXPECT_EQ(Kinds(c.Sql), c.Kinds) << ToUtf8(c.Sql);
}

TEST(SqlTokenizer, ValuesPositionsAndRewind) {
    const auto tokens = Tokens(u"x -- note\r\ny");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[2].first, nstLineComment);
    EXPECT_EQ(tokens[2].second, u"-- note\r\n");
    EXPECT_EQ(Tokens(u"UNION   ALL")[0].second, u"UNION   ALL");

    auto t = TQxSqlTokenizer::New(u"ab cd");
    t->Next();
    t->Next();
    EXPECT_EQ(t->GetCurrent()->GetValue(), u"cd");
    EXPECT_EQ(t->GetPosition(), 4);
    t->Next();
    EXPECT_TRUE(t->GetEOF());
    EXPECT_EQ(t->GetPosition(), 6);
    t->First();
    EXPECT_EQ(t->GetCurrent()->GetValue(), u"ab");
    EXPECT_EQ(t->GetPosition(), 1);
    t->Next();
    t->Next();
    EXPECT_EQ(t->GetCurrent()->GetValue(), u"cd"); // walks the chain it already has
    EXPECT_EQ(t->GetPosition(), 4);
    EXPECT_EQ(t->GetData(), u"ab cd");
}

TEST(SqlTokenizer, EmptyTextAndErrors) {
    auto empty = TQxSqlTokenizer::New(u"");
    EXPECT_TRUE(empty->GetEOF());
    EXPECT_EQ(empty->GetPosition(), 0);
    EXPECT_THROW(empty->GetCurrent(), ENilCurrent);

    auto t = TQxSqlTokenizer::New(u"a ? b");
    t->Next();
    try {
        t->Next();
        FAIL();
    } catch (const ENotMatched& e) {
        EXPECT_EQ(e.Message(), u"Dáta neboli rozpoznané žiadnym pravidlom. Časť dát: a ^^^? b");
    }
    EXPECT_EQ(t->GetCurrent()->GetToken(), nstWhiteSpace); // the failed Next kept the previous token
    EXPECT_EQ(t->GetPosition(), 2);

    try {
        TQxSqlTokenizer::New(String(14, u'a') + u" ?" + String(20, u'b'));
    } catch (const ENotMatched&) {
        FAIL() << "the first token is recognised";
    }
    auto far = TQxSqlTokenizer::New(String(14, u'a') + u" ?" + String(20, u'b'));
    far->Next();
    try {
        far->Next();
        FAIL();
    } catch (const ENotMatched& e) {
        EXPECT_EQ(e.Message(), u"Dáta neboli rozpoznané žiadnym pravidlom. Časť dát: " + String(14, u'a') + u" ^^^?" +
                                   String(14, u'b'));
    }
    EXPECT_THROW(TQxSqlTokenizer::New(u"'unterminated"), ENotMatched);
}

TEST(SqlTokenizer, LongChainsReleaseWithoutRecursion) {
    // comments match the first rule, so a long chain is cheap to build
    String sql;
    for (int i = 0; i < 10000; ++i) sql += u"/**/";
    auto t = TQxSqlTokenizer::New(sql);
    size_t n = 0;
    for (; !t->GetEOF(); t->Next()) ++n;
    EXPECT_EQ(n, 10000u);
}

// Every rule is tried at every token: a rule matches the text it keeps, never a copy of it per try, so that
// the time grows with the text, not with its square. Here 3,000 commas before a million blanks made 99,000
// copies of 2 MB each (19 s in the sanitizer build, half a second now); a long string literal is one token too.
TEST(SqlTokenizer, LongTextsTokenizeInLinearTime) {
    const auto started = ThreadCpuTime();
    String sql = String(3000, u',') + String(1000000, u' ');
    size_t n = 0;
    for (auto t = TQxSqlTokenizer::New(sql); !t->GetEOF(); t->Next()) ++n;
    EXPECT_EQ(n, 3001u);
    sql = u"'" + String(100000, u'a') + u"''" + String(100000, u'b') + u"'";
    auto t = TQxSqlTokenizer::New(sql);
    EXPECT_EQ(t->GetCurrent()->GetToken(), nstString);
    EXPECT_EQ(t->GetCurrent()->GetValue().size(), sql.size());
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(8));
}

// A string, quoted name or parameter that is never closed is not recognised, at once: the patterns have no
// quantifier inside a quantifier that could try every way of cutting the text.
TEST(SqlTokenizer, UnclosedQuotesAreNotRecognisedAtOnce) {
    const auto started = ThreadCpuTime();
    for (const char16_t* open : {u"'", u"\"", u":\""}) {
        SCOPED_TRACE(ToUtf8(open));
        EXPECT_THROW(Tokens(open + String(2000, u'a')), ENotMatched);
        EXPECT_THROW(Tokens(open + String(40, u'a') + u"''\"\"" + String(40, u'b')), ENotMatched);
    }
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(4));
    const auto tokens = Tokens(u"'a''b' \"x\"\"y\" :\"p\"\"q\" 'c'''");
    ASSERT_EQ(tokens.size(), 7u);
    EXPECT_EQ(tokens[0], (std::pair<TQxSqlToken, String>{nstString, u"'a''b'"}));
    EXPECT_EQ(tokens[2], (std::pair<TQxSqlToken, String>{nstIdent, u"\"x\"\"y\""}));
    EXPECT_EQ(tokens[4], (std::pair<TQxSqlToken, String>{nstParameter, u":\"p\"\"q\""}));
    EXPECT_EQ(tokens[6], (std::pair<TQxSqlToken, String>{nstString, u"'c'''"}));
}

namespace {

class NumberTokenizer : public TQxCustomTokenizer {
public:
    explicit NumberTokenizer(const String& text, bool skipSpace = false) : TQxCustomTokenizer(text), fSkip(skipSpace) {
        fTokens = {{u"end", u""}, {u"space", u"\\s+"}, {u"number", u"\\d+"}, {u"unknown", u""}};
    }

protected:
    bool IgnoreToken(Integer AToken) override { return fSkip && AToken == 1; }

private:
    bool fSkip;
};

} // namespace

TEST(CustomTokenizer, TokensPushBackAndPositions) {
    NumberTokenizer empty(u"");
    String v;
    EXPECT_EQ(empty.Next(v), 0);
    EXPECT_EQ(empty.Next(v), 0);
    EXPECT_EQ(v, u"");

    NumberTokenizer t(u"12ab");
    EXPECT_EQ(t.Next(v), 2);
    EXPECT_EQ(v, u"12");
    t.PushLastTokenBack();
    EXPECT_EQ(t.RemainingText(), u"12ab");
    EXPECT_THROW(t.PushLastTokenBack(), EAssertionFailed);
    EXPECT_EQ(t.Next(v), 2);
    EXPECT_EQ(v, u"12");
    EXPECT_EQ(t.Next(v), 3);
    EXPECT_EQ(v, u"");
    EXPECT_EQ(t.Line(), 1);
    EXPECT_EQ(t.Column(), 3);
    try {
        t.UnknownToken();
    } catch (const EQxTokenError& e) {
        EXPECT_EQ(e.Message(), u"Neznámy symbol \"\" - riadok 1, stĺpec 3\r\n\r\n12ab");
    }

    NumberTokenizer lines(u"1\r\n22 3", true);
    EXPECT_EQ(lines.Next(v), 2);
    EXPECT_EQ(lines.Line(), 1);
    EXPECT_EQ(lines.Next(v), 2);
    EXPECT_EQ(v, u"22");
    EXPECT_EQ(lines.Line(), 2);
    EXPECT_EQ(lines.Column(), 3);
    try {
        lines.CheckNext(1, v);
        FAIL();
    } catch (const EQxTokenError& e) {
        EXPECT_EQ(e.Message(), u"Bol očakávaný symbol \"space\", ale vrátený bol symbol \"number\" s hodnotou \"3\" - "
                               u"riadok 2, stĺpec 5.\r\n\r\n1\r\n22 3");
    }
}

namespace {

// Words may end with a CR, so that the scan position can stand on the LF of a line break.
class LineTokenizer : public TQxCustomTokenizer {
public:
    explicit LineTokenizer(const String& text, bool skipUnknown = false)
        : TQxCustomTokenizer(text), fSkipUnknown(skipUnknown) {
        fTokens = {{u"end", u""}, {u"word", u"[a-z]+\\r?"}, {u"break", u"\\r?\\n"}, {u"unknown", u""}};
    }
    using TQxCustomTokenizer::GetRegExOptions;

protected:
    bool IgnoreToken(Integer AToken) override { return fSkipUnknown && AToken == 3; }

private:
    bool fSkipUnknown;
};

} // namespace

// Line and column of the scan position after each token; on the LF of a CR LF the line already counts the
// CR and the column is 0.
TEST(CustomTokenizer, LineAndColumnAfterEachToken) {
    struct Case {
        const char16_t* Text;
        std::vector<std::pair<Integer, Integer>> LineColumn;
    } cases[] = {
        {u"ab\r\ncd", {{2, 0}, {2, 1}, {2, 3}}},
        {u"ab\r\n\r\ncd", {{2, 0}, {2, 1}, {3, 1}, {3, 3}}},
        {u"ab\ncd", {{1, 3}, {1, 4}, {1, 6}}},
        {u"ab\r\n", {{2, 0}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Text));
        LineTokenizer t(c.Text);
        String v;
        for (const auto& [line, column] : c.LineColumn) {
            EXPECT_NE(t.Next(v), 0);
            EXPECT_EQ(std::pair(t.Line(), t.Column()), std::pair(line, column));
        }
        EXPECT_EQ(t.Next(v), 0);
    }
    const LineTokenizer options(u"");
    EXPECT_EQ(const_cast<LineTokenizer&>(options).GetRegExOptions(),
              (TQxRegEx::TQxPerlRegExOption{TQxRegEx::preCaseLess, TQxRegEx::preAnchored}));
}

// A descendant that ignores the unknown kind gets it back instead of a scan that never moves again.
TEST(CustomTokenizer, AnIgnoredKindThatDoesNotMoveIsReturned) {
    LineTokenizer t(u"ab?", true);
    String v;
    EXPECT_EQ(t.Next(v), 1);
    EXPECT_EQ(t.Next(v), 3);
    EXPECT_EQ(v, u"");
    EXPECT_EQ(t.Column(), 3);
}

namespace {
// The regular expressions run on the PCRE library, which the module loads at start-up.
class PcreEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitializePCRE(); }
    void TearDown() override { FinalizePCRE(); }
};
const auto* const gPcre = ::testing::AddGlobalTestEnvironment(new PcreEnvironment);
} // namespace
