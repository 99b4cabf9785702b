#include "runtime/iQALStrings.h"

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

String QALToken::GetTokenFromMultiChoiceText(String& AText, TQxRegEx& ARegEx) {
    ARegEx.SetRegEx(MultiChoiceItemPattern());
    ARegEx.SetSubject(AText);
    if (!ARegEx.Match()) return String();
    const String matched = ARegEx.MatchedExpression();
    AText.erase(0, std::min(matched.size(), AText.size()));
    if (QRLString::Trim(AText, u" ,'").empty()) AText.clear();
    String r = QRLString::TrimR(matched, u",");
    if (r.empty() || r[0] != u'\'') return r;
    // unquote: up to the next single apostrophe, a doubled one read as one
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
    TQxRegEx regEx;
    String rest = AString;
    while (!QRLString::IsBlank(rest)) {
        const String before = rest;
        const String token = GetTokenFromMultiChoiceText(rest, regEx);
        if (rest == before) {
            // no item at the start (a lone apostrophe, an unclosed quote): the rest counts as one item
            count(::Trim(rest));
            break;
        }
        count(token);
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
