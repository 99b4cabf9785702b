/*
 * Splits a text at registered delimiter words and lets the caller walk the pieces. Parse scans the
 * text once per word, sorts the points found, drops those inside phrases or inside a longer word,
 * and places the cursor on the first. Token, TokenText and TokenPos then read at the cursor. The
 * words, EscapeChar and PhraseChar must be set before Parse, and the word list must stay in place
 * while tokens are read, because points refer to words by index.
 */
#include "backend/uWordParser.h"

#include <algorithm>

#include "platform/rtl/StrUtils.h"

namespace {

bool IsWhite(Char C) { return C == 9 || C == 10 || C == 13 || C == 32; }
bool IsSign(Char C) { return C == u'(' || C == u')' || C == u'+' || C == u'-'; }

} // namespace

void TQxDelimPointList::AddValue(const TQxDelimPoint& Value) {
    fItems.push_back(std::make_unique<TQxDelimPoint>(Value));
}

void TQxDelimPointList::InsertValue(Integer Index, const TQxDelimPoint& Value) {
    QX_ASSERT(Index >= 0 && Index <= Count());
    fItems.insert(fItems.begin() + Index, std::make_unique<TQxDelimPoint>(Value));
}

const TQxDelimPoint& TQxDelimPointList::Point(Integer AIndex) const {
    QX_ASSERT(AIndex >= 0 && AIndex < Count());
    return *fItems[static_cast<size_t>(AIndex)];
}

void TQxDelimPointList::DeleteAndFree(Integer AIndex) {
    if (AIndex < 0 || AIndex >= Count()) RaiseAssertion(u"Assertion failure", "base\\lib\\Core\\uWordParser", 125);
    fItems.erase(fItems.begin() + AIndex);
}

void TQxDelimPointList::Clear() { fItems.clear(); }

// At equal positions the lower index comes first. Parse has put longer words at lower indexes, so
// the longest word leads and the walk in Parse can drop the others.
void TQxDelimPointList::SortByPosition() {
    std::stable_sort(fItems.begin(), fItems.end(), [](const auto& A, const auto& B) {
        if (A->fPos != B->fPos) return A->fPos < B->fPos;
        return A->DelimIndex < B->DelimIndex;
    });
}

TQxWordParser::~TQxWordParser() = default;

// A word already registered, compared without regard to case, is ignored, and the flag of its
// first registration stays.
void TQxWordParser::AddDelimWord(const String& ADelimWord, bool AWhiteSpaceBeforeWord) {
    for (const auto& w : fDelimWords)
        if (SameText(w.Word, ADelimWord)) return;
    fDelimWords.push_back({ADelimWord, std::make_unique<TDelimWordExt>(AWhiteSpaceBeforeWord)});
}

void TQxWordParser::ClearDelimWords() { fDelimWords.clear(); }

void TQxWordParser::ScanWord(const String& AWord, Integer AIndex, bool AWhiteBefore) {
    if (AWord.empty()) return;
    const Integer len = static_cast<Integer>(fText.size());
    const Integer wlen = static_cast<Integer>(AWord.size());
    // A word that starts with a letter or another ordinary character counts only before a blank or
    // at the end of the text: OR is not found at the start of "ORDER", since position 3 holds a D.
    // Blanks, signs and the phrase character need nothing after them.
    const bool needWhiteAfter = !IsWhite(AWord[0]) && !IsSign(AWord[0]) && !(wlen == 1 && AWord[0] == PhraseChar && PhraseChar != 0);
    Integer p = Pos(AWord, fText, 1);
    while (p > 0) {
        const Integer after = p + wlen; // 1-based position right after the word
        bool take = true;
        if (needWhiteAfter && after <= len && !IsWhite(fText[static_cast<size_t>(after - 1)])) take = false;
        if (take) {
            // An escaped word makes no point and stays in the text; only the escape character is
            // dropped. With a backslash as EscapeChar and "(" as a word, a\(b records position 2
            // and reads as a(b.
            if (p > 1 && EscapeChar != 0 && fText[static_cast<size_t>(p - 2)] == EscapeChar)
                fEscapePositions.push_back(p - 1);
            else if (p == 1 || !AWhiteBefore || IsWhite(fText[static_cast<size_t>(p - 2)]))
                fPoints.AddValue({p, AIndex});
        }
        p = after > len ? 0 : Pos(AWord, fText, after);
    }
}

void TQxWordParser::Parse(const String& AText) {
    fText = AText;
    // Sorting must come before the scan, since the points store indexes into the sorted list.
    std::stable_sort(fDelimWords.begin(), fDelimWords.end(),
                     [](const TDelimWord& A, const TDelimWord& B) { return A.Word.size() > B.Word.size(); });
    fPoints.Clear();
    fEscapePositions.clear();
    for (size_t i = 0; i < fDelimWords.size(); ++i)
        ScanWord(fDelimWords[i].Word, static_cast<Integer>(i), fDelimWords[i].Ext->FWhiteBefore);
    if (PhraseChar != 0) ScanWord(String(1, PhraseChar), -2, false);
    fPoints.SortByPosition();
    // A start point carries the text before the first delimiter. It is also needed when a phrase
    // character comes first, because phrase characters are removed as points below.
    if (fPoints.Count() == 0 || fPoints.Point(0).fPos > 1 || fPoints.Point(0).DelimIndex == -2)
        fPoints.InsertValue(0, {1, -1});
    // The end point lies one past the last character and bounds the text of the point before it.
    fPoints.AddValue({static_cast<Integer>(fText.size()) + 1, -1});
    // The points that stay are copied into a new list in one walk: removing them one by one from the list
    // made a long text of blanks or one long phrase cost the square of its length.
    TQxDelimPointList kept;
    kept.AddValue(fPoints.Point(0));
    bool inPhrase = false;
    for (Integer i = 1; i < fPoints.Count(); ++i) {
        const TQxDelimPoint& pt = fPoints.Point(i);
        // Phrase characters stop being points but are remembered, so that TokenText leaves them
        // out. With a blank as delimiter, a "b c" d keeps the points 1, 2, 8 and 10, and the point
        // at 2 reads as b c.
        if (pt.DelimIndex == -2) {
            fEscapePositions.push_back(pt.fPos);
            inPhrase = !inPhrase;
            continue;
        }
        if (inPhrase) continue;
        const TQxDelimPoint& prev = kept.Point(kept.Count() - 1);
        // A point that starts inside the previous kept word is dropped. With the words "((" and
        // "(", the text "((a" keeps "((" at 1 and loses "(" at both 1 and 2.
        if (prev.DelimIndex >= 0 &&
            pt.fPos < prev.fPos + static_cast<Integer>(fDelimWords[static_cast<size_t>(prev.DelimIndex)].Word.size()))
            continue;
        kept.AddValue(pt);
    }
    fPoints.Swap(kept);
    // Positions were collected word by word, with the phrase characters last; the binary search in
    // TokenText needs them ascending.
    std::sort(fEscapePositions.begin(), fEscapePositions.end());
    First();
}

void TQxWordParser::First() { fPointPos = fPoints.Count() > 0 ? 0 : -1; }
void TQxWordParser::Last() { fPointPos = fPoints.Count() - 1; }
void TQxWordParser::Next() {
    if (!Eof()) ++fPointPos;
}
void TQxWordParser::Previous() {
    if (!Bof()) --fPointPos;
}
bool TQxWordParser::Bof() const { return fPointPos < 0; }
// The last point counts as the end, so Next stops there and Last lands where Eof is already true.
bool TQxWordParser::Eof() const { return fPointPos >= fPoints.Count() - 1; }

String TQxWordParser::Token() const {
    if (fPointPos < 0 || fPointPos >= fPoints.Count() - 1) return String();
    const Integer idx = fPoints.Point(fPointPos).DelimIndex;
    return idx >= 0 ? fDelimWords[static_cast<size_t>(idx)].Word : String();
}

String TQxWordParser::TokenText() const {
    if (fPointPos < 0 || fPointPos >= fPoints.Count() - 1) return String();
    const Integer p = fPoints.Point(fPointPos).fPos;
    const Integer n = fPoints.Point(fPointPos + 1).fPos;
    // The text starts after the delimiter word itself; a start point has no word, so nothing is
    // skipped.
    const Integer from = p + static_cast<Integer>(Token().size());
    String result;
    // Escaped and phrase characters are skipped by position, so every other character the user typed stays.
    auto esc = std::lower_bound(fEscapePositions.begin(), fEscapePositions.end(), from);
    for (Integer k = from; k < n && k <= static_cast<Integer>(fText.size()); ++k) {
        while (esc != fEscapePositions.end() && *esc < k) ++esc;
        if (esc != fEscapePositions.end() && *esc == k) continue;
        result.push_back(fText[static_cast<size_t>(k - 1)]);
    }
    return result;
}

// Unlike Token, this also answers at the last point. 0 means no position, as real ones start at 1.
Integer TQxWordParser::TokenPos() const {
    if (fPointPos < 0 || fPointPos >= fPoints.Count()) return 0;
    return fPoints.Point(fPointPos).fPos;
}
