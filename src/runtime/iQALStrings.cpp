#include "runtime/iQALStrings.h"

#include <memory>

#include "platform/rtl/StrUtils.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/iQRLRegEx.h"

const String& QALToken::MultiChoiceItemPattern() {
    // A quoted item is a run of other characters and doubled apostrophes. Written as nested stars
    // ('(?:[^']*(?:'')?[^']*)*') the same language makes the matcher try exponentially many splits of an
    // unclosed quote, which a text of twenty characters turns into a failure; this form matches the same
    // items in linear time.
    static const String pattern = u"\\s*((?:[^'][^,']*|'(?:[^']|'')*'))\\s*,?";
    return pattern;
}

namespace {
// The item of a matched text: trailing commas dropped, a quoted item unquoted (up to the next single
// apostrophe, a doubled one read as one).
String ItemOfMatch(const String& AMatched) {
    String r = QRLString::TrimR(AMatched, u",");
    if (r.empty() || r[0] != u'\'') return r;
    String item;
    for (size_t i = 1; i < r.size(); ++i) {
        if (r[i] == u'\'') {
            if (i + 1 < r.size() && r[i + 1] == u'\'') {
                item += u'\'';
                ++i;
                continue;
            }
            break;
        }
        item += r[i];
    }
    return item;
}
} // namespace

String QALToken::GetTokenFromMultiChoiceText(String& AText, TQxRegEx& ARegEx) {
    ARegEx.SetRegEx(MultiChoiceItemPattern());
    ARegEx.SetSubject(AText);
    if (!ARegEx.Match()) return String();
    const String matched = ARegEx.MatchedExpression();
    AText.erase(0, std::min(matched.size(), AText.size()));
    if (QRLString::Trim(AText, u" ,'").empty()) AText.clear();
    return ItemOfMatch(matched);
}

String QALToken::CompactTokenedMultiChoiceString(const String& AString) {
    IPtr<IQxStrings<Integer>> counts = CFxCollectionsFactory<Integer>::NewStrings();
    counts->SetSorted(true);
    counts->SetDuplicates(dupIgnore);
    auto count = [&](const String& token) {
        Integer index = 0;
        if (counts->Find(token, index))
            counts->SetDataValue(index, counts->GetDataValue(index) + 1);
        else
            counts->AddData(token, 1);
    };
    // The items are matched in place from a moving start: cutting each one off a copy of the rest made the
    // cost grow with the square of the text's length.
    const size_t n = AString.size();
    size_t blankFrom = n; // the rest is blank from here on
    while (blankFrom > 0 && AString[blankFrom - 1] <= u' ') --blankFrom;
    size_t emptyFrom = n; // the rest holds only spaces, commas and apostrophes from here on
    while (emptyFrom > 0 && (AString[emptyFrom - 1] == u' ' || AString[emptyFrom - 1] == u',' ||
                             AString[emptyFrom - 1] == u'\''))
        --emptyFrom;
    TQxRegEx regEx;
    regEx.SetRegEx(MultiChoiceItemPattern());
    regEx.SetSubject(std::make_shared<const String>(AString));
    size_t pos = 0;
    while (pos < blankFrom) {
        regEx.SetStart(static_cast<Integer>(pos + 1));
        if (!regEx.MatchAgain() || regEx.MatchedOffset() != static_cast<Integer>(pos + 1)) {
            // no item at the start (a lone apostrophe, an unclosed quote): the rest counts as one item
            count(::Trim(AString.substr(pos)));
            break;
        }
        const String matched = regEx.MatchedExpression();
        pos += matched.size();
        if (pos >= emptyFrom) pos = n;
        count(ItemOfMatch(matched));
    }
    String r;
    for (Integer i = 0; i < counts->GetCount(); ++i) {
        if (i > 0) r += u"; ";
        r += counts->GetString(i);
        const Integer n = counts->GetDataValue(i);
        if (n > 1) r += u'(' + QRLString::IntToStr(n) + u')';
    }
    return r;
}
