/*
 * Checks how the text of an expression is prepared before it is evaluated: one statement is cut
 * off at a separator, blanks outside quotes are dropped and keywords are rewritten, while two
 * further helpers remove brace comments and find the second dot. The functions that take a String
 * by reference change it, so the tables build a fresh String for each row. Where a statement is
 * cut off, the remainder is checked together with the result.
 */
#include <gtest/gtest.h>

#include "expressions/uQRExprText.h"

namespace {

struct NormalCase {
    const char16_t* Text;
    const char16_t* Statement;
    // What is left in the text after the first separator outside quotes, with its leading blank;
    // empty when no such separator was met.
    const char16_t* Rest;
};

TEST(ExprText, NormalizeStatementTable) {
    const NormalCase cases[] = {
        {u"A = 1 AND B <> 2", u"A=1 and B<>2", u""},
        {u"(x)Or(y)", u"(x) or (y)", u""},
        {u"color=1", u"color=1", u""},
        {u"notes=1", u"notes=1", u""},
        {u"NoT a", u" not a", u""},
        {u"a=1; b=2", u"a=1", u" b=2"},
        {u"'a b' = 'a b'", u"'a b'='a b'", u""},
        {u"'x;y' = z", u"'x;y'=z", u""},
        {u"'it''s and' = x", u"'it''s and'=x", u""},
        {u"a\r\n=\t1", u"a=1", u""},
        {u"", u"", u""},
        {u"  a or b  ", u"a or b", u""},
        // square brackets are no quotes: their spaces go, keywords and quotes inside them count
        {u"[Unit Price] > 0", u"[UnitPrice]>0", u""},
        {u"[ Unit  Price ]", u"[UnitPrice]", u""},
        {u"[Price  AND Tax] > 0 and x", u"[Price and Tax]>0 and x", u""},
        {u"[O'Brien] = 1 and x; y", u"[O'Brien] = 1 and x; y", u""},
        {u"a = '[b c' and d", u"a='[b c' and d", u""},
    };
    for (const auto& c : cases) {
        String text = c.Text;
        EXPECT_EQ(NormalizeStatement(text, u';'), String(c.Statement)) << String(c.Text).size();
        EXPECT_EQ(text, String(c.Rest));
    }
}

TEST(ExprText, TypedControlCharactersAreNotTakenForKeywords) {
    // A text that holds the characters used as keyword marks keeps them; only real keywords are rewritten.
    String text = String(u"a=") + Char(1) + Char(1) + Char(1) + u"x" + Char(3) + Char(3) + u" or b";
    // Same as the input, because its one real keyword is already lower case with a single blank on
    // each side.
    String expected = String(u"a=") + Char(1) + Char(1) + Char(1) + u"x" + Char(3) + Char(3) + u" or b";
    EXPECT_EQ(NormalizeStatement(text, u';'), expected);
}

TEST(ExprText, TakeStatementMarksKeywords) {
    String text = u"a and not b or c;rest";
    String st = TakeStatement(text, u';');
    // A keyword becomes a run of one control character as long as the word, so positions do not
    // shift: three for and, three for not, two for or. The blanks around them stay at this stage.
    String expected = String(u"a ") + String(3, Char(2)) + u" " + String(3, Char(1)) + u" b " + String(2, Char(3)) + u" c";
    EXPECT_EQ(st, expected);
    EXPECT_EQ(text, u"rest");
}

TEST(ExprText, StripBraceComments) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a {note} + b", u"a  + b"},
        {u"'x{y}'", u"'x{y}'"},
        {u"a {open", u"a "},
        {u"a } b", u"a } b"},
        {u"{'q'}x", u"x"},
    };
    for (const auto& [in, out] : cases) {
        String text = in;
        StripBraceComments(text);
        EXPECT_EQ(text, String(out));
    }
}

TEST(ExprText, SecondDotPos) {
    // Positions count from one, and 0 means fewer than two dots: in A.B.C the dots stand at 2 and
    // 4.
    EXPECT_EQ(SecondDotPos(u"A.B.C"), 4);
    EXPECT_EQ(SecondDotPos(u"A.B"), 0);
    EXPECT_EQ(SecondDotPos(u""), 0);
    EXPECT_EQ(SecondDotPos(u".."), 2);
}

} // namespace
