// The Pascal highlighter over the project's lexer and the SQL highlighter: what each token of a line is, and
// comments that go on over lines.
#include <gtest/gtest.h>

#include "platform/vcl/SynHighlighterSQL.h"
#include "scripteditor/uQxSynPasSyn.h"

namespace {
// "token=attribute" for each token of the lines, the range carried from line to line.
std::vector<String> Tokens(TSynCustomHighlighter& AHl, const std::vector<String>& ALines) {
    std::vector<String> r;
    AHl.ResetRange();
    for (size_t i = 0; i < ALines.size(); ++i) {
        AHl.SetLine(ALines[i], Integer(i));
        while (!AHl.GetEol()) {
            const String t = AHl.GetToken();
            if (t != u" ") r.push_back(t + u"=" + AHl.GetTokenAttribute()->Name());
            AHl.Next();
        }
    }
    return r;
}
} // namespace

TEST(Highlighters, PascalTokensFromTheScriptLexer) {
    TQxSynPasSyn hl;
    const std::vector<String> got = Tokens(hl, {u"begin x := 'a(b'; { open", u"still } y(1.5); // done", u"{$IFDEF X}end"});
    const std::vector<String> want = {
        u"begin=Reserved Word", u"x=Identifier", u":==Symbol",  u"'a(b'=String",      u";=Symbol",
        u"{ open=Comment",      u"still }=Comment", u"y=Identifier", u"(=Symbol",      u"1.5=Number",
        u")=Symbol",            u";=Symbol",        u"// done=Comment", u"{$IFDEF X}=Directive", u"end=Reserved Word"};
    EXPECT_EQ(got, want);
    // A NUL character ends the lexer's text: what follows is still one plain token.
    hl.SetLine(String(u"a\0b c", 5), 0);
    Integer covered = 0;
    while (!hl.GetEol()) {
        EXPECT_EQ(hl.GetTokenPos(), covered);
        covered += Integer(hl.GetToken().size());
        hl.Next();
    }
    EXPECT_EQ(covered, 5);
}

TEST(Highlighters, SqlTokensAndBlockComments) {
    TSynSQLSyn hl;
    const std::vector<String> got = Tokens(hl, {u"select a, 'it''s' from t /* one", u"two */ where n = 42 -- end"});
    const std::vector<String> want = {
        u"select=Reserved Word", u"a=Identifier", u",=Symbol",          u"'it''s'=String", u"from=Reserved Word",
        u"t=Identifier",         u"/* one=Comment", u"two */=Comment", u"where=Reserved Word", u"n=Identifier",
        u"==Symbol",             u"42=Number",    u"-- end=Comment"};
    EXPECT_EQ(got, want);
}
