/*
 * Cuts a text into tokens by trying the patterns of fTokens at the scan position that fRegEx
 * keeps. Next drives this: it repeats a token that was given back, or calls MatchToken until a
 * kind comes that is not ignored. It records the result in fLastToken and fLastValue, from which
 * PushLastTokenBack and the error methods work.
 */
#include "backend/uCustomTokenizer.h"

#include "platform/rtl/StrUtils.h"
#include "system/iQRLRegEx.h"

TQxCustomTokenizer::TQxCustomTokenizer(const String& AText) : fRegEx(std::make_unique<TQxRegEx>()), fText(AText) {
    fRegEx->SetOptions({TQxRegEx::preCaseLess, TQxRegEx::preAnchored});
    fRegEx->SetSubject(AText);
}

TQxCustomTokenizer::~TQxCustomTokenizer() = default;

bool TQxCustomTokenizer::IgnoreToken(Integer) { return false; }

TQxRegEx::TQxPerlRegExOption TQxCustomTokenizer::GetRegExOptions() { return {TQxRegEx::preCaseLess, TQxRegEx::preAnchored}; }

// The first pattern that matches wins, not the longest, so the order of the table decides between
// kinds that can begin alike.
Integer TQxCustomTokenizer::MatchToken() {
    fLastStart = fRegEx->Start();
    const Integer start = fRegEx->Start();
    for (size_t i = 0; i < fTokens.size(); ++i) {
        if (fTokens[i].RegEx.empty()) continue;
        fRegEx->SetRegEx(fTokens[i].RegEx);
        fRegEx->SetStart(start);
        if (fRegEx->MatchAgain()) return Integer(i);
        // A failed attempt must not shift the place where the next pattern is tried.
        fRegEx->SetStart(start);
    }
    fRegEx->SetStart(start);
    // Positions count from 1: in a text of two characters, position 3 is past the end and gives
    // kind 0. Anywhere else an unmatched position gives the last kind.
    if (start > Integer(fText.size())) return 0;
    return fTokens.empty() ? 0 : Integer(fTokens.size()) - 1;
}

Integer TQxCustomTokenizer::Next(String& AValue) {
    if (fReturnLastToken) {
        fReturnLastToken = false;
        AValue = fLastValue;
        return fLastToken;
    }
    Integer kind;
    bool matched;
    do {
        const Integer before = fRegEx->Start();
        kind = MatchToken();
        matched = fRegEx->Start() != before;
        // an ignored kind that does not move would repeat for ever
        if (!matched) break;
    } while (IgnoreToken(kind));
    // The end of the text and an unknown token have no matched text, so their value is empty.
    AValue = matched ? fRegEx->MatchedExpression() : String();
    fLastToken = kind;
    fLastValue = AValue;
    return kind;
}

void TQxCustomTokenizer::CheckNext(Integer AToken, String& AValue) {
    if (Next(AValue) != AToken) UnexpectedToken(AToken);
}

// Only one token can wait to be repeated; a second call before Next fails the assertion. The scan
// position stays behind the token.
void TQxCustomTokenizer::PushLastTokenBack() {
    QX_ASSERT(!fReturnLastToken);
    fReturnLastToken = true;
}

// An index outside the table gives an empty name, so an error text can still be built for it.
String TQxCustomTokenizer::TokenName(Integer AToken) const {
    return AToken >= 0 && size_t(AToken) < fTokens.size() ? fTokens[AToken].Name : String();
}

void TQxCustomTokenizer::UnexpectedToken(Integer AExpectedToken) {
    throw EQxTokenError(Format(u"Bol očakávaný symbol \"%s\", ale vrátený bol symbol \"%s\" s hodnotou \"%s\" - "
                               u"riadok %d, stĺpec %d.\r\n\r\n%s",
                               {TokenName(AExpectedToken), TokenName(fLastToken), fLastValue, Line(), Column(), fText}));
}

void TQxCustomTokenizer::UnexpectedToken() {
    throw EQxTokenError(Format(u"Symbol \"%s\" s hodnotou \"%s\" nebol očakávaný - riadok %d, stĺpec %d.\r\n\r\n%s",
                               {TokenName(fLastToken), fLastValue, Line(), Column(), fText}));
}

void TQxCustomTokenizer::UnknownToken() {
    throw EQxTokenError(
        Format(u"Neznámy symbol \"%s\" - riadok %d, stĺpec %d\r\n\r\n%s", {fLastValue, Line(), Column(), fText}));
}

Integer TQxCustomTokenizer::Line() const {
    const Integer pos = fRegEx->Start(); // 1-based
    Integer line = 1;
    for (Integer i = 0; i + 1 < Integer(fText.size()) && i < pos - 1; ++i)
        if (fText[i] == u'\r' && fText[i + 1] == u'\n') ++line;
    return line;
}

Integer TQxCustomTokenizer::Column() const {
    const Integer pos = fRegEx->Start();
    // the nearest CR LF whose LF stands at or before the scan position (on the LF itself the column is 0,
    // the line already counts the CR)
    for (Integer i = std::min<Integer>(pos, Integer(fText.size())) - 1; i >= 1; --i)
        if (fText[i] == u'\n' && fText[i - 1] == u'\r') return pos - (i + 1);
    return pos;
}

Integer TQxCustomTokenizer::ActualOffset() const { return fRegEx->FoundMatch() ? fRegEx->MatchedOffset() : 0; }

String TQxCustomTokenizer::RemainingText() const {
    // A token given back counts as unread, so the rest then begins at that token's start, behind
    // what was ignored before it.
    const Integer from = fReturnLastToken ? fLastStart : fRegEx->Start();
    if (from > Integer(fText.size())) return String();
    return fText.substr(size_t(from - 1));
}
