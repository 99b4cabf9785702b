/*
 * Cuts the first statement off an expression text and brings its keywords to a fixed form. Take
 * does the scanning: it blanks tabs and CR LF pairs, follows string literals, marks the letters of
 * NOT, AND and OR in an array as long as the text, and leaves the rest in the caller's string.
 * TakeStatement and NormalizeStatement then write those marks out in their own ways.
 * StripBraceComments has to run before them, since Take knows nothing of brace comments.
 */
#include "expressions/uQRExprText.h"

#include <vector>

namespace {

enum : uint8_t { kwNone = 0, kwNot = 1, kwAnd = 2, kwOr = 3 };

bool IsSeparator(Char c) {
    static const StringView S = u",:;!?-+*/=%\u00A7~|\\'\"<>(){}[] \t\r\n";
    return S.find(c) != StringView::npos;
}

Char LowerInQRExprText(Char c) { return (c >= u'A' && c <= u'Z') ? Char(c + 32) : c; }

// Matches whole words in any letter case; word itself must be given in lower case. Digits, dots
// and underscores are no separators, so "band", "T.OR" and "1and" hold no keyword.
bool WordAt(const String& s, size_t i, StringView word) {
    if (i + word.size() > s.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (LowerInQRExprText(s[i + k]) != word[k]) return false;
    if (i > 0 && !IsSeparator(s[i - 1])) return false;
    size_t after = i + word.size();
    return after == s.size() || IsSeparator(s[after]);
}

bool IsBlankChar(Char c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The first statement with its keywords recorded beside the text rather than written into it, so that the
// keyword marks can never be confused with characters the user typed.
struct TStatement {
    String Text;
    std::vector<uint8_t> Marks; // per character: the keyword it belongs to
};

TStatement Take(String& ARest, Char ASeparator) {
    TStatement st;
    String s = ARest;
    const size_t n = s.size();
    if (n == 0) {
        ARest.clear();
        return st;
    }
    std::vector<uint8_t> marks(n, kwNone);
    bool inQuote = false;
    size_t i = 0, end = n - 1;
    while (true) {
        Char c = s[i];
        // After the blanking, continue reads the same position again, now as a space. Literals
        // keep their tabs and line ends.
        if (!inQuote && c == u'\r' && i + 1 < n && s[i + 1] == u'\n') {
            s[i] = s[i + 1] = u' ';
            continue;
        }
        if (!inQuote && c == u'\t') {
            s[i] = u' ';
            continue;
        }
        // A doubled quote is stepped over as a pair and leaves inQuote as it was, so in 'it''s;x'
        // the semicolon still belongs to the literal.
        if (c == u'\'' && i + 1 < n && s[i + 1] == u'\'') {
            if (i + 2 >= n) {
                end = n - 1;
                break;
            }
            i += 2;
            continue;
        }
        if (c == u'\'') inQuote = !inQuote;
        // Square brackets are no quotes here: a bracketed name loses its spaces like any other text
        // ("[Unit Price]" names the field UNITPRICE), as stored expressions expect.
        if (!inQuote && marks[i] == kwNone) {
            uint8_t kw = kwNone;
            size_t len = 0;
            if (WordAt(s, i, u"and")) kw = kwAnd, len = 3;
            else if (WordAt(s, i, u"not")) kw = kwNot, len = 3;
            else if (WordAt(s, i, u"or")) kw = kwOr, len = 2;
            for (size_t k = 0; k < len; ++k) marks[i + k] = kw;
        }
        if (i == n - 1 || (!inQuote && c == ASeparator)) {
            end = i;
            break;
        }
        ++i;
    }
    // In "a;b" end is 1 and stop falls back from 2 to 1, which gives "a" and leaves "b"; without a
    // separator the last character belongs to the statement.
    size_t stop = end + 1;
    if (s[end] == ASeparator) --stop;
    size_t start = 0;
    while (start < stop && IsBlankChar(s[start])) ++start;
    while (stop > start && IsBlankChar(s[stop - 1])) --stop;
    st.Text = s.substr(start, stop - start);
    // Cut with the same bounds as the text, so that Marks[i] keeps describing Text[i].
    st.Marks.assign(marks.begin() + static_cast<std::ptrdiff_t>(start),
                    marks.begin() + static_cast<std::ptrdiff_t>(stop));
    ARest = s.substr(end + 1);
    return st;
}

} // namespace

Integer SecondDotPos(const String& AText) {
    int dots = 0;
    for (size_t i = 0; i < AText.size(); ++i)
        if (AText[i] == u'.' && ++dots == 2) return static_cast<Integer>(i + 1);
    return 0;
}

// Comments do not nest: "{a{b}c}" leaves "c}". Quotes inside a comment are ignored, so an
// apostrophe there opens no literal.
void StripBraceComments(String& AText) {
    bool inComment = false, inQuote = false;
    size_t out = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        Char c = AText[i];
        bool keep = !inComment;
        if (c == u'\'') {
            if (!inComment) inQuote = !inQuote;
        } else if (c == u'{') {
            if (!inComment && !inQuote) {
                inComment = true;
                keep = false;
            }
        } else if (c == u'}') {
            if (inComment && !inQuote) {
                inComment = false;
                keep = false;
            }
        }
        // out never gets ahead of i, so the text can be packed in place.
        if (keep) AText[out++] = c;
    }
    AText.resize(out);
}

String TakeStatement(String& ARest, Char ASeparator) {
    TStatement st = Take(ARest, ASeparator);
    // Each letter is replaced, so the length stays: "a or b" gets two characters of code 3.
    for (size_t i = 0; i < st.Text.size(); ++i)
        if (st.Marks[i] != kwNone) st.Text[i] = Char(st.Marks[i]);
    return st.Text;
}

String NormalizeStatement(String& AText, Char ASeparator) {
    TStatement st = Take(AText, ASeparator);
    const String& s = st.Text;
    String result;
    result.reserve(s.size() + 8);
    bool inQuote = false;
    for (size_t i = 0; i < s.size();) {
        Char c = s[i];
        // "a  AND b" becomes "a and b": the blanks typed around the keyword are dropped, and the
        // spaces come from here.
        if (st.Marks[i] != kwNone) {
            uint8_t kw = st.Marks[i];
            result += kw == kwNot ? u" not " : kw == kwAnd ? u" and " : u" or ";
            i += kw == kwOr ? 2 : 3;
            continue;
        }
        if (c == u'\'' && i + 1 < s.size() && s[i + 1] == u'\'') {
            result += u"''";
            i += 2;
            continue;
        }
        if (c == u'\'') inQuote = !inQuote;
        if (!(c == u' ' && !inQuote)) result += c;
        ++i;
    }
    return result;
}
