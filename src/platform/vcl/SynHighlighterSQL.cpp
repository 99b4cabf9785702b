/*
 * Splits SQL text into coloured tokens, one line at a time: each call of Next() moves fRun past
 * one token until the line ends, leaving its start in fTokenPos and its colours in fTokenAttri.
 * The state that outlives a line is fRange, 1 while a block comment is open, so painting that
 * starts in the middle of a text must first restore it with SetRange(). Words are looked up in a
 * key-word table regardless of case.
 */
#include "platform/vcl/SynHighlighterSQL.h"

#include <algorithm>
#include <array>

#include "platform/rtl/Character.h"
#include "platform/rtl/StrUtils.h"

namespace {
// Entries must be upper case, because IsKeyword() upper-cases only the word it is given. Their
// order is free, and the array size must equal their number or null pointers would reach the
// comparison.
constexpr std::array<const char16_t*, 74> cKeywords = {
    u"ADD", u"ALL", u"ALTER", u"AND", u"ANY", u"AS", u"ASC", u"AVG", u"BEGIN", u"BETWEEN", u"BY", u"CASE",
    u"CAST", u"COALESCE", u"COMMIT", u"COUNT", u"CREATE", u"CROSS", u"DECLARE", u"DEFAULT", u"DELETE", u"DESC",
    u"DISTINCT", u"DROP", u"ELSE", u"END", u"ESCAPE", u"EXCEPT", u"EXECUTE", u"EXISTS", u"FIRST", u"FOR",
    u"FOREIGN", u"FROM", u"FULL", u"GROUP", u"HAVING", u"IF", u"IN", u"INDEX", u"INNER", u"INSERT", u"INTO",
    u"IS", u"JOIN", u"KEY", u"LEFT", u"LIKE", u"LIMIT", u"MAX", u"MIN", u"NOT", u"NULL", u"ON", u"OR", u"ORDER",
    u"OUTER", u"PRIMARY", u"PROCEDURE", u"RIGHT", u"ROLLBACK", u"ROWS", u"SELECT", u"SET", u"SKIP", u"SUM",
    u"TABLE", u"THEN", u"UNION", u"UPDATE", u"VALUES", u"VIEW", u"WHEN", u"WHERE"};
} // namespace

TSynSQLSyn::TSynSQLSyn(TComponent* AOwner) : TSynCustomHighlighter(AOwner) {
    CommentAttri.Foreground = clGreen;
    CommentAttri.Style.Include(fsItalic);
    KeyAttri.Foreground = clNavy;
    KeyAttri.Style.Include(fsBold);
    NumberAttri.Foreground = clPurple;
    StringAttri.Foreground = clBlue;
}

bool TSynSQLSyn::IsKeyword(const String& AWord) {
    const String u = UpperCase(AWord);
    return std::any_of(cKeywords.begin(), cKeywords.end(), [&](const char16_t* k) { return u == k; });
}

TSynHighlighterAttributes* TSynSQLSyn::GetDefaultAttribute(Integer AIndex) const {
    auto* self = const_cast<TSynSQLSyn*>(this);
    switch (AIndex) {
    case SYN_ATTR_COMMENT: return &self->CommentAttri;
    case SYN_ATTR_IDENTIFIER: return &self->IdentifierAttri;
    case SYN_ATTR_KEYWORD: return &self->KeyAttri;
    case SYN_ATTR_STRING: return &self->StringAttri;
    case SYN_ATTR_WHITESPACE: return &self->SpaceAttri;
    case SYN_ATTR_SYMBOL: return &self->SymbolAttri;
    default: return nullptr;
    }
}

void TSynSQLSyn::Next() {
    fTokenPos = fRun;
    const Integer n = Integer(fLine.size());
    if (fRun >= n) return;
    // Reading past the end gives 0, so the two-character tests can look at fRun + 1 even on the
    // last character.
    auto at = [&](Integer i) { return i < n ? fLine[size_t(i)] : Char(0); };
    if (fRange == 1) {
        while (fRun < n && !(at(fRun) == u'*' && at(fRun + 1) == u'/')) ++fRun;
        if (fRun < n) {
            fRun += 2;
            fRange = 0;
        }
        fTokenAttri = &CommentAttri;
        return;
    }
    const Char c = at(fRun);
    if (c == u' ' || c == u'\t') {
        while (fRun < n && (at(fRun) == u' ' || at(fRun) == u'\t')) ++fRun;
        fTokenAttri = &SpaceAttri;
    } else if (c == u'-' && at(fRun + 1) == u'-') {
        fRun = n;
        fTokenAttri = &CommentAttri;
    } else if (c == u'/' && at(fRun + 1) == u'*') {
        const Integer start = fTokenPos;
        fRange = 1;
        fRun += 2;
        Next();
        fTokenPos = start; // the comment starts at its opener
        return;
    } else if (c == u'\'' || c == u'"') {
        ++fRun;
        while (fRun < n) {
            if (at(fRun) == c) {
                // 'it''s' stays one token: the quotes at 3 and 4 are skipped together, and the one
                // at 6 ends it with fRun at 7.
                if (at(fRun + 1) == c) fRun += 2; // a doubled quote stays inside
                else {
                    ++fRun;
                    break;
                }
            } else ++fRun;
        }
        fTokenAttri = c == u'\'' ? &StringAttri : &IdentifierAttri;
    } else if (c >= u'0' && c <= u'9') {
        while (fRun < n && ((at(fRun) >= u'0' && at(fRun) <= u'9') || at(fRun) == u'.')) ++fRun;
        fTokenAttri = &NumberAttri;
    } else if (IsIdentChar(c) || c == u'@' || c == u':') {
        ++fRun;
        while (fRun < n && IsIdentChar(at(fRun))) ++fRun;
        fTokenAttri = IsKeyword(GetToken()) ? &KeyAttri : &IdentifierAttri;
    } else {
        ++fRun;
        fTokenAttri = &SymbolAttri;
    }
}
