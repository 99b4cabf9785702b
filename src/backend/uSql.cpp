/*
 * Turns an SQL text into typed tokens by trying a fixed table of regular expressions at the scan
 * position. New builds the tokenizer, whose constructor calls Initialize; that calls back
 * RegisterRules to load the table and then recognises the first token. Later tokens are recognised
 * one per Next against the same rules. The order of the table is part of the grammar: keywords
 * stand before identifiers, and longer forms before their own shorter beginnings.
 */
#include "backend/uSql.h"

#include "backend/uRegExTokenizerRule.h"

namespace {

struct TSqlRule {
    TQxSqlToken Token;
    const char16_t* Pattern;
};

// In priority order: the first rule that matches wins. A quoted text is runs of other characters, each taken
// whole, and doubled quotes: a repeat of overlapping repeats would try every way of cutting the rest of the
// text when the quote is never closed.
const TSqlRule kRules[] = {
    {nstComment, u"/\\*(?:.|\\n|\\r)*?\\*/"},
    {nstSelect, u"\\bSELECT\\b"},
    {nstInsert, u"\\bINSERT\\b"},
    {nstUpdate, u"\\bUPDATE\\b"},
    {nstDelete, u"\\bDELETE\\b"},
    {nstFrom, u"\\bFROM\\b"},
    {nstWhere, u"\\bWHERE\\b"},
    {nstOrderBy, u"\\bORDER\\s+BY\\b"},
    {nstGroupBy, u"\\bGROUP\\s+BY\\b"},
    {nstHaving, u"\\bHAVING\\b"},
    {nstUnionAll, u"\\bUNION\\s+ALL\\b"},
    {nstUnion, u"\\bUNION\\b"},
    {nstAs, u"\\bAS\\b"},
    {nstJoin, u"\\bJOIN\\b"},
    {nstLeft, u"\\bLEFT\\b"},
    {nstFull, u"\\bFULL\\b"},
    {nstInner, u"\\bINNER\\b"},
    {nstOuter, u"\\bOUTER\\b"},
    {nstOn, u"\\bON\\b"},
    {nstCase, u"\\bCASE\\b"},
    {nstWhen, u"\\bWHEN\\b"},
    {nstThen, u"\\bTHEN\\b"},
    {nstElse, u"\\bELSE\\b"},
    {nstEnd, u"\\bEND(?!\\$)\\b"},
    {nstNull, u"\\bNULL\\b"},
    {nstNot, u"\\bNOT\\b"},
    {nstAnd, u"\\bAND\\b"},
    {nstOr, u"\\bOR\\b"},
    {nstSetNoCountOn, u"\\bSET\\s+NOCOUNT\\s+ON\\b"},
    {nstSet, u"\\bSET\\b"},
    {nstLeftParen, u"\\("},
    {nstRightParen, u"\\)"},
    {nstDot, u"\\."},
    {nstComma, u","},
    {nstSemicolon, u";"},
    {nstAsterisk, u"\\*"},
    {nstSlash, u"/"},
    {nstPlus, u"\\+"},
    {nstLineComment, u"\\-\\-[^\\n]*(?:\\n|$)"},
    {nstMinus, u"-"},
    {nstConcat, u"\\|\\|"},
    {nstEqual, u"="},
    {nstNotEqual, u"<>|!="},
    {nstLessThan, u"<"},
    {nstGreaterThan, u">"},
    {nstLeftSquareBracket, u"\\["},
    {nstRightSquareBracket, u"\\]"},
    {nstParameter, u"\\:(?:\"(?:[^\"]++|\"\")*\"|[_a-z][_a-z0-9$]*)"},
    {nstColon, u"\\:"},
    {nstReplacement1, u"\\{\\$.+?\\}"},
    {nstReplacement2, u"(?<!@)\\{.+?\\}"},
    {nstReplacement3, u"%.+?%"},
    {nstSectionALL, u"#ALL"},
    {nstSectionIB, u"#IB"},
    {nstSectionORA, u"#ORA"},
    {nstSectionMS, u"#MS"},
    {nstLeftBrace, u"\\{"},
    {nstRightBrace, u"\\}"},
    {nstWhiteSpace, u"\\s*"},
    {nstNumber, u"\\d+(?:\\.\\d+)?"},
    {nstString, u"'(?:[^']++|'')*'"},
    {nstIdent, u"(?:\"(?:[^\"]++|\"\")*\"|[_a-z@#][_a-z0-9$@#]*)"},
};

class TQxSqlTokenizerImpl : public TQxTokenizer<TQxSqlToken> {
public:
    // Initialize can be called here because the object is already of this class in the
    // constructor's body, so the virtual call reaches the RegisterRules below; from a base
    // constructor it would reach the empty one.
    explicit TQxSqlTokenizerImpl(const String& ASql) { Initialize(ASql); }

protected:
    void RegisterRules(const String& AData) override {
        TQxTokenizer<TQxSqlToken>::RegisterRules(AData);
        // One shared copy of the text goes to all rules, instead of one copy per rule.
        const auto data = std::make_shared<const String>(AData);
        // AddRule appends, so the rules are tried in table order. With UNION before UNION ALL, the
        // text "UNION ALL" would give a union token, a white space and an identifier.
        for (const TSqlRule& r : kRules)
            AddRule(IPtr<IQxTokenizerRule<TQxSqlToken>>(QxNew<TQxRegExTokenizerRule<TQxSqlToken>>(data, r.Token, r.Pattern)));
    }
};

} // namespace

// An empty text tries no rule and raises nothing: the tokenizer comes back at its end, where
// GetCurrent raises ENilCurrent.
IPtr<IQxSqlTokenizer> TQxSqlTokenizer::New(const String& ASql) {
    return IPtr<IQxSqlTokenizer>(QxNew<TQxSqlTokenizerImpl>(ASql));
}
