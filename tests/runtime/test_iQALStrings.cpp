#include <gtest/gtest.h>

#include "runtime/iQALStrings.h"
#include "system/QALPcre.h"
#include "system/iQRLRegEx.h"

namespace {
class MultiChoice : public ::testing::Test {
protected:
    void SetUp() override { InitializePCRE(); }
};
} // namespace

TEST_F(MultiChoice, ItemsOneByOne) {
    TQxRegEx re;
    String t = u"'x,y','z'";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"x,y");
    EXPECT_EQ(t, u"'z'");
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"z");
    EXPECT_EQ(t, u"");
    t = u"'it''s'";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"it's");
    t = u"a,b , c";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"a");
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"b ");
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u" c");
    EXPECT_EQ(t, u"");
    // a leading blank is kept, so a quoted item behind it is not unquoted
    t = u" 'q'";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u" 'q'");
    // no item: nothing taken
    t = u"'";
    EXPECT_EQ(QALToken::GetTokenFromMultiChoiceText(t, re), u"");
    EXPECT_EQ(t, u"'");
}

TEST_F(MultiChoice, Compacted) {
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"b,a,'b','x,y',b"), u"a; b(3); x,y");
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u""), u"");
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"   "), u"");
    // texts that the item pattern cannot start on end the loop
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"'"), u"'");
    EXPECT_EQ(QALToken::CompactTokenedMultiChoiceString(u"a,'"), u"a"); // only quotes and commas left: done
    for (const char16_t* odd : {u"'abc", u",,,", u"'a''", u"''''", u"a,'b,c", u"\xD800,'\xDC00'"}) {
        try {
            QALToken::CompactTokenedMultiChoiceString(odd);
        } catch (const EQxRegex&) {
        }
    }
}
