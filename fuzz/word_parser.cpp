// A search text as a user types it: byte 0 bit 0 sets the escape character "\", bit 1 the phrase
// character '"', bit 2 reads the rest as UTF-16LE instead of Latin-1. The text is cut with the full-text
// delimiter words and walked forwards and backwards; the points must lie in order inside the text and their
// tokens and texts can never hold more characters than the text. The text is then expanded as a full-text
// condition (bit 3: words upper-cased).
#include <cstdint>

#include "FuzzSupport.h"
#include "backend/uFullTextCondition.h"
#include "backend/uWordParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize == 0 || ASize > 64 * 1024) return 0;
    const uint8_t flags = AData[0];
    String text;
    if (flags & 4)
        for (size_t i = 1; i + 1 < ASize; i += 2) text.push_back(static_cast<Char>(AData[i] | (AData[i + 1] << 8)));
    else
        for (size_t i = 1; i < ASize; ++i) text.push_back(static_cast<Char>(AData[i]));
    TQxWordParser p;
    for (const char16_t* w : {u"AND", u"OR", u"NOT"}) p.AddDelimWord(w, true);
    p.AddDelimWord(u"(", false);
    p.AddDelimWord(u")", false);
    for (const char16_t* w : {u"&&", u"||", u"|", u"-", u"+"}) p.AddDelimWord(w, true);
    p.AddDelimWord(u" ", false);
    if (flags & 1) p.EscapeChar = u'\\';
    if (flags & 2) p.PhraseChar = u'"';
    p.Parse(text);
    size_t total = 0;
    Integer lastPos = 0;
    for (p.First(); !p.Eof(); p.Next()) {
        if (p.TokenPos() <= lastPos || p.TokenPos() > static_cast<Integer>(text.size()) + 1) FuzzFault("point out of order");
        lastPos = p.TokenPos();
        total += p.Token().size() + p.TokenText().size();
    }
    if (total > text.size()) FuzzFault("points hold more than the text");
    for (p.Last(); !p.Bof(); p.Previous()) (void)p.TokenText();

    // The same text as a full-text condition: a valid expression, or an error text, never both.
    auto onWord = MakeIntf<IQxFullTextConditionOnWord, TQxFullTextConditionOnWord>();
    onWord->SetReplaceMark(u"{:VALUE}");
    auto finalSql = MakeIntf<IQxFullTextConditionFinalSQL, TQxFullTextConditionFinalSQL>();
    finalSql->SetOnWord(onWord);
    String parsed, error;
    const bool ok = finalSql->Process(u"(/*FULLTEXT*/F={:VALUE}/*FULLTEXT*/)", text, flags & 1 ? u"\\" : u"",
                                      flags & 2 ? u"\"" : u"", parsed, error, (flags & 8) != 0);
    if (ok != error.empty() || (!ok && !parsed.empty())) FuzzFault("full-text result and error disagree");
    return 0;
}
