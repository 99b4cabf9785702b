/*
 * Gathers the text helpers: comparing, finding, cutting, padding, trimming, replacing, testing and
 * quoting. Positions taken and answered count from 1, with 0 for "not found", while the loops
 * inside count from 0. The character searches share TCharSet, and trimming is built on the inverse
 * ones; Search and SearchReplace share one walk over the occurrences and one whole-word rule. Many
 * of the other functions simply pass on to the platform's function of the same name.
 */
#include "runtime/iQRLStrings.h"

#include <algorithm>
#include <bitset>
#include <memory>

#include "platform/rtl/Character.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/StrUtils.h"

namespace {

// The word delimiters of Search and SearchReplace (31 characters).
const StringView cWordDelimiters = u".,:;!?-+*/=%$\u00A7~|\\'\"<>(){}[] \t\r\n";

// The special characters of SpecCharCount (33 characters); plain apostrophe and quote are not among them.
const StringView cSpecialChars = u" \u201D#$%&\u2019()*+,-./:;<=>?@[\\]^_`{|!}~";

// The underscore is not a delimiter, so "cat" is no whole word in "cat_1".
bool IsWordDelimiter(Char c) { return cWordDelimiters.find(c) != StringView::npos; }

bool Contains(StringView chars, Char c) { return chars.find(c) != StringView::npos; }

// Membership in the characters of a text: a table once the text is long, so that a long text tested against
// long Chars costs their lengths, not their product.
class TCharSet {
public:
    explicit TCharSet(StringView chars) : fChars(chars) {
        // Up to 16 characters a plain scan is enough; beyond that a table of 65536 bits, one for
        // each UTF-16 unit, is built on the heap.
        if (chars.size() <= 16) return;
        fTable = std::make_unique<std::bitset<0x10000>>();
        for (Char c : chars) fTable->set(c);
    }
    bool Has(Char c) const { return fTable ? fTable->test(c) : Contains(fChars, c); }

private:
    // A view, not a copy: the text given to the constructor must outlive the set.
    StringView fChars;
    std::unique_ptr<std::bitset<0x10000>> fTable;
};

Integer Len(const String& s) { return static_cast<Integer>(s.size()); }

// Occurrences of needle in hay from left to right, never overlapping; the callback gets the
// 0-based start and returns false to stop.
template <class F> void ForEachOccurrence(StringView hay, StringView needle, F f) {
    // An empty needle would be found at every position without moving the walk on, and the loop
    // would not end.
    if (needle.empty()) return;
    size_t from = 0;
    while (true) {
        const size_t p = hay.find(needle, from);
        if (p == StringView::npos) return;
        if (!f(p)) return;
        // Going on behind the match keeps occurrences apart: "aa" in "aaaa" is reported at 0 and
        // 2.
        from = p + needle.size();
    }
}

// The whole-word rule: a delimiter (or the text's edge) on both sides of [start, start + len).
bool IsWholeWord(StringView text, size_t start, size_t len) {
    if (start > 0 && !IsWordDelimiter(text[start - 1])) return false;
    const size_t end = start + len;
    if (end < text.size() && !IsWordDelimiter(text[end])) return false;
    return true;
}

} // namespace

// ---- comparison and case ----

Integer QRLString::CompareStrWithStringSort(const String& S1, const String& S2, bool AUseLocale) {
    return CollateCompare(S1, S2, false, true, AUseLocale);
}

Integer QRLString::CompareTextWithStringSort(const String& S1, const String& S2, bool AUseLocale) {
    return CollateCompare(S1, S2, true, true, AUseLocale);
}

bool QRLString::Same(const String& AText1, const String& AText2, bool ACaseSensitive) {
    return ACaseSensitive ? AText1 == AText2 : SameText(AText1, AText2);
}

// The leading :: here and in the other forwarders is needed; without it the name would find the
// member itself and the call would recurse.
String QRLString::AnsiUpperCase(const String& AText) { return ::AnsiUpperCase(AText); }
String QRLString::AnsiLowerCase(const String& AText) { return ::AnsiLowerCase(AText); }

String QRLString::UpperFirstCharacter(const String& AText) {
    String r = AText;
    // Only a to z are changed, by the fixed distance of 32 between the cases; a first letter with
    // a diacritic stays as it is.
    if (!r.empty() && r[0] >= u'a' && r[0] <= u'z') r[0] = static_cast<Char>(r[0] - 32);
    return r;
}

// ---- positions and counts ----

Integer QRLString::Pos(const String& SubStr, const String& Str) { return ::Pos(SubStr, Str); }

Integer QRLString::PosEx(const String& SubStr, const String& S, Integer Offset) { return ::Pos(SubStr, S, Offset); }

Integer QRLString::PosAtR(const String& SubStr, const String& Str) {
    // rfind would report an empty text at the very end, so it is refused first.
    if (SubStr.empty()) return 0;
    // the last start of an occurrence is the same whether occurrences overlap or not in the walk
    const size_t p = Str.rfind(SubStr);
    return p == String::npos ? 0 : static_cast<Integer>(p) + 1;
}

// One pass over Str against a table of Chars: the answer of the loop over the shorter text, at the cost of
// both lengths.
Integer QRLString::CharPos(const String& Chars, const String& Str) {
    const TCharSet set(Chars);
    for (size_t i = 0; i < Str.size(); ++i)
        if (set.Has(Str[i])) return static_cast<Integer>(i) + 1;
    return 0;
}

Integer QRLString::CharPosR(const String& Chars, const String& Str) {
    const TCharSet set(Chars);
    // The index runs one above the character looked at, so the unsigned counter stops at 0 and is
    // at once the 1-based answer.
    for (size_t i = Str.size(); i > 0; --i)
        if (set.Has(Str[i - 1])) return static_cast<Integer>(i);
    return 0;
}

Integer QRLString::CharPosInv(const String& Chars, const String& Str) {
    const TCharSet set(Chars);
    // With empty Chars the first character already qualifies, so a non-empty Str gives 1 and TrimL
    // cuts nothing.
    for (size_t i = 0; i < Str.size(); ++i)
        if (!set.Has(Str[i])) return static_cast<Integer>(i) + 1;
    return 0;
}

Integer QRLString::CharPosInvR(const String& Chars, const String& Str) {
    const TCharSet set(Chars);
    for (size_t i = Str.size(); i > 0; --i)
        if (!set.Has(Str[i - 1])) return static_cast<Integer>(i);
    return 0;
}

Integer QRLString::CharCount(Char ACh, const String& AStr) {
    return static_cast<Integer>(std::count(AStr.begin(), AStr.end(), ACh));
}

// Characters from U+0080 to U+00FF are never counted; above them TCharacter decides, so digits of
// other scripts count.
Integer QRLString::DigitCount(const String& AStr) {
    Integer n = 0;
    for (Char c : AStr)
        if ((c >= u'0' && c <= u'9') || (c > 0xFF && TCharacter::IsDigit(c))) ++n;
    return n;
}

// From U+0080 on TCharacter decides, so capitals with diacritics count as well; LowLetterCount
// works the same way.
Integer QRLString::CapsLetterCount(const String& AStr) {
    Integer n = 0;
    for (Char c : AStr)
        if ((c >= u'A' && c <= u'Z') || (c >= 0x80 && TCharacter::IsUpper(c))) ++n;
    return n;
}

Integer QRLString::LowLetterCount(const String& AStr) {
    Integer n = 0;
    for (Char c : AStr)
        if ((c >= u'a' && c <= u'z') || (c >= 0x80 && TCharacter::IsLower(c))) ++n;
    return n;
}

// The space is in the list and counts as a special character.
Integer QRLString::SpecCharCount(const String& AStr) {
    Integer n = 0;
    for (Char c : AStr)
        if (Contains(cSpecialChars, c)) ++n;
    return n;
}

// ---- cutting and building ----

String QRLString::Left(const String& AText, Integer ALen) { return LeftStr(AText, ALen); }

String QRLString::Right(const String& AText, Integer ALen) { return RightStr(AText, ALen); }

String QRLString::Rest(const String& Str, Integer Pos) { return Copy(Str, Pos < 1 ? 1 : Pos); }

String QRLString::FillChar(const String& AStr, Integer AIndex, Integer ACount, Char AChar) {
    QX_ASSERT(AIndex >= 1);
    if (AIndex > Len(AStr)) return AStr;
    const size_t start = static_cast<size_t>(AIndex - 1);
    // The run is clipped to the end of the text, which never grows: filling 10 characters from
    // position 3 of "abcdef" with x gives "abxxxx". A negative count fills nothing.
    const size_t count = std::min(static_cast<size_t>(std::max(ACount, 0)), AStr.size() - start);
    String r = AStr;
    std::fill_n(r.begin() + static_cast<std::ptrdiff_t>(start), count, AChar);
    return r;
}

String QRLString::Replicate(Char Ch, Integer Len) { return ::StringOfChar(Ch, Len); }
String QRLString::StringOfChar(Char Ch, Integer Count) { return ::StringOfChar(Ch, Count); }
String QRLString::DupeString(const String& AText, Integer ACount) { return ::DupeString(AText, ACount); }
String QRLString::LineBreak() { return u"\r\n"; }
String QRLString::LineBreak(Integer ACount) { return ::DupeString(u"\r\n", ACount); }

// "7" padded to 3 with zeros gives "007". A text that is too long loses its end here as well, not
// its start: "1234" gives "123".
String QRLString::PadL(const String& Str, Integer Len, Char Ch) {
    const Integer l = ::Length(Str);
    if (l < Len) return ::StringOfChar(Ch, Len - l) + Str;
    return Left(Str, Len);
}

String QRLString::PadR(const String& Str, Integer Len, Char Ch) {
    const Integer l = ::Length(Str);
    if (l < Len) return Str + ::StringOfChar(Ch, Len - l);
    return Left(Str, Len);
}

String QRLString::PadC(const String& Str, Integer Len, Char Ch) {
    const Integer l = ::Length(Str);
    if (l < Len) {
        // An odd remainder puts the extra character on the right: "ab" padded to 5 with * has one
        // on each side, then one more, giving "*ab**".
        const Integer side = (Len - l) / 2;
        String r = ::StringOfChar(Ch, side) + Str + ::StringOfChar(Ch, side);
        if (::Length(r) < Len) r += Ch;
        return r;
    }
    if (Len <= 0) return String(); // L - Len would overflow for the most negative lengths
    // Keeps the middle part: "abcdef" cut to 3 starts at (6 - 3) / 2 + 1 = 2 and gives "bcd".
    return Copy(Str, (l - Len) / 2 + 1, Len);
}

String QRLString::Random(Integer Len) {
    String r;
    for (Integer i = 0; i < Len; ++i) {
        // The 36 values stand for the ten digits and then A to Z; 10 gives A. A length of zero or
        // less gives an empty text.
        const Integer v = ::Random(36);
        r += static_cast<Char>(v < 10 ? u'0' + v : u'A' + (v - 10));
    }
    return r;
}

// ---- prefixes, suffixes and trimming ----

String QRLString::EnsureNoPrefix(const String& APrefix, const String& AText) {
    // The comparison ignores case, and one occurrence at most is removed.
    return StartsText(APrefix, AText) ? AText.substr(APrefix.size()) : AText;
}

String QRLString::EnsureNoSuffix(const String& ASuffix, const String& AText) {
    return EndsText(ASuffix, AText) ? AText.substr(0, AText.size() - ASuffix.size()) : AText;
}

String QRLString::RemovePrefix(const String& APrefix, const String& AText) {
    // Only the text is upper-cased, so APrefix must come in upper case to match: "AB" is taken off
    // "abc", "ab" is not. RemoveSufix asks the same of its suffix.
    if (UpperCase(LeftStr(AText, ::Length(APrefix))) == APrefix) return Copy(AText, ::Length(APrefix) + 1);
    return AText;
}

String QRLString::RemoveSufix(const String& ASufix, const String& AText) {
    if (UpperCase(RightStr(AText, ::Length(ASufix))) == ASufix) return LeftStr(AText, ::Length(AText) - ::Length(ASufix));
    return AText;
}

String QRLString::AddSuffix(const String& ASuffix, const String& AText) {
    // This test respects case, unlike EnsureNoSuffix: "a.TXT" with ".txt" becomes "a.TXT.txt".
    return EndsStr(ASuffix, AText) ? AText : AText + ASuffix;
}

String QRLString::Trim(const String& Str, const String& Chars) { return TrimL(TrimR(Str, Chars), Chars); }

String QRLString::TrimL(const String& Str, const String& Chars) {
    const Integer first = CharPosInv(Chars, Str);
    // 0 means that Str is empty or consists of Chars alone, and nothing is left.
    return first == 0 ? String() : Str.substr(static_cast<size_t>(first - 1));
}

String QRLString::TrimR(const String& Str, const String& Chars) {
    // The 1-based position of the last character to keep is also the length to keep: for "xxabx"
    // and "x" it is 4, giving "xxab". When there is none, 0 gives an empty text.
    return Str.substr(0, static_cast<size_t>(CharPosInvR(Chars, Str)));
}

String QRLString::StripNonAlphaNumeric(const String& Str) {
    String r;
    for (Char c : Str) {
        if (c == 0) break; // read as a zero-terminated text
        // Only ASCII letters and digits stay; letters with diacritics are dropped, not reduced to
        // their base letter.
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) r += c;
    }
    return r;
}

String QRLString::RemoveDuplicateCharacters(const String& Str, const String& Chars) {
    // Collapsing the pairs of one character writes only that character between the same neighbours, so it
    // makes no pair of another; a character without a pair in Str, or already collapsed, has nothing to do.
    std::bitset<0x10000> paired;
    for (size_t i = 1; i < Str.size(); ++i)
        if (Str[i] == Str[i - 1]) paired.set(Str[i]);
    String r = Str;
    for (Char c : Chars) {
        if (!paired.test(c)) continue;
        // Marks the character as done, so one listed twice in Chars is not handled again.
        paired.reset(c);
        const String pair(2, c);
        // One pass only halves a run, hence the loop: "aaaa" becomes "aa" and then "a".
        while (r.find(pair) != String::npos)
            r = StringReplace(r, pair, String(1, c), rfReplaceAll | rfIgnoreCase);
    }
    return r;
}

String QRLString::SortChars(const String& AString) {
    std::vector<Char> chars(AString.begin(), AString.end());
    // The comparison ignores case, and the stable sort leaves equal letters in the order of the
    // text: "bAa" gives "Aab".
    std::stable_sort(chars.begin(), chars.end(), [](Char a, Char b) {
        return AnsiCompareText(StringView(&a, 1), StringView(&b, 1)) < 0;
    });
    return String(chars.begin(), chars.end());
}

// ---- search and replace ----

Integer QRLString::Search(const String& Str, const String& SearchStr, TQRLSROptions Options, Integer FirstSearchChar) {
    if (SearchStr.empty()) return 0;
    const bool caseSensitive = Options.Contains(srCase);
    // The search runs on the rest of the text, so the answer counts from FirstSearchChar: "abc" in
    // "abcabc" from 2 gives 3, and the place in Str is 3 + 2 - 1 = 4. The start of the rest also
    // counts as a word edge.
    String text = Copy(Str, FirstSearchChar < 1 ? 1 : FirstSearchChar);
    if (text.empty()) return 0;
    String needle = SearchStr;
    if (!caseSensitive) {
        text = ::AnsiUpperCase(text);
        needle = ::AnsiUpperCase(needle);
    }
    const bool word = Options.Contains(srWord);
    Integer found = 0;
    ForEachOccurrence(text, needle, [&](size_t p) {
        // Returning true moves the walk on to the next occurrence.
        if (word && !IsWholeWord(text, p, needle.size())) return true;
        found = static_cast<Integer>(p) + 1;
        return false;
    });
    return found;
}

String QRLString::SearchReplace(const String& Str, const String& SearchStr, const String& ReplaceStr,
                                TQRLSROptions Options, Integer& ACount) {
    // Reset first, so the caller gets 0 on the early return too.
    ACount = 0;
    if (SearchStr.empty()) return Str;
    const bool caseSensitive = Options.Contains(srCase);
    const bool word = Options.Contains(srWord);
    const bool all = Options.Contains(srAll);
    // matching runs on upper-cased copies of the same length; the output takes Str's own characters
    const String hay = caseSensitive ? Str : ::AnsiUpperCase(Str);
    const String needle = caseSensitive ? SearchStr : ::AnsiUpperCase(SearchStr);
    String r;
    size_t done = 0;
    ForEachOccurrence(hay, needle, [&](size_t p) {
        // Copies the stretch between the previous occurrence and this one. With srWord and srAll,
        // replacing "cat" by "dog" in "Cat cats" gives "dog", then the space, then "cat" unchanged
        // because an s follows; the count is 1.
        r.append(Str, done, p - done);
        if (!word || IsWholeWord(Str, p, needle.size())) {
            r += ReplaceStr;
            ++ACount;
        } else {
            r.append(Str, p, needle.size());
        }
        // The walk goes on in the searched copy, not in the result, so a replacement that contains
        // the searched text is not replaced again.
        done = p + needle.size();
        // Without srAll the walk ends after the first occurrence.
        return all;
    });
    // Adds what follows the last occurrence, or the whole text when there was none.
    r.append(Str, done, String::npos);
    return r;
}

String QRLString::SearchReplace(const String& Str, const String& SearchStr, const String& ReplaceStr,
                                TQRLSROptions Options) {
    Integer n = 0;
    return SearchReplace(Str, SearchStr, ReplaceStr, Options, n);
}

// ---- tests ----

bool QRLString::IsBlank(const String& Str) {
    // Every control character up to the space counts as blank, U+0000 included, whereas IsBlankEx
    // accepts just CR, LF, tab and space. An empty text is blank for both.
    return std::all_of(Str.begin(), Str.end(), [](Char c) { return c <= 0x20; });
}

bool QRLString::IsBlankEx(const String& Str) {
    return std::all_of(Str.begin(), Str.end(),
                       [](Char c) { return c == u'\r' || c == u'\n' || c == u'\t' || c == u' '; });
}

bool QRLString::IsNumeric(const String& Str) {
    // True for an empty text; signs and separators are refused.
    return std::all_of(Str.begin(), Str.end(), [](Char c) { return c >= u'0' && c <= u'9'; });
}

bool QRLString::IsInteger(const String& Str) {
    if (Str.empty()) return false;
    // A sign needs at least one character behind it; a lone "+" falls through to IsNumeric and
    // fails. The size of the number is not checked, so a text that passes may still be too large
    // for StrToInt.
    if (Str.size() >= 2 && (Str[0] == u'+' || Str[0] == u'-')) return IsNumeric(Str.substr(1));
    return IsNumeric(Str);
}

bool QRLString::IsHexString(const String& AStr) {
    const String s = ::AnsiLowerCase(AStr);
    // An empty text or an odd number of digits passes.
    return std::all_of(s.begin(), s.end(), [](Char c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool QRLString::IsWideHexString(const String& AStr) {
    if (!IsHexString(AStr)) return false;
    const String s = ::AnsiLowerCase(AStr);
    if (s.size() % 4 != 0) return false;
    // Each group of four digits must end in 00, as UTF-16 little-endian bytes do for characters
    // below U+0100: "41004200" passes, "00410042" fails at its third digit.
    for (size_t i = 0; i < s.size(); i += 4)
        if (s[i + 2] != u'0' || s[i + 3] != u'0') return false;
    return true;
}

bool QRLString::ValidateThruPattern(const String& AText, const TQxCharPattern& APattern) {
    // The bound is tested first, so the pattern is never asked about a character above U+00FF;
    // such a character fails the text. An empty text passes.
    return std::all_of(AText.begin(), AText.end(), [&](Char c) { return c <= 0xFF && APattern.test(c); });
}

// ---- quoting and escaping ----

String QRLString::QuotedStr(const String& AValue) { return u"'" + AValue + u"'"; }

// As in QuotedStr, quotes inside the text are left as they are and not doubled.
String QRLString::DoubleQuotedStr(const String& AValue) { return u"\"" + AValue + u"\""; }

String QRLString::QuotedStrIfNeed(const String& AValue) {
    // The length test keeps a lone apostrophe from counting as both the opening and the closing
    // one.
    if (AValue.size() >= 2 && AValue.front() == u'\'' && AValue.back() == u'\'') return AValue;
    return QuotedStr(AValue);
}

String QRLString::DeQuotedStr(const String& AValue) {
    // Takes off one outer pair and leaves the inside alone, which exactly undoes QuotedStr.
    if (AValue.size() >= 2 && AValue.front() == u'\'' && AValue.back() == u'\'')
        return AValue.substr(1, AValue.size() - 2);
    return AValue;
}

String QRLString::SysQuotedStrWhenContainsChars(const String& AStr, const String& AChars) {
    // Quotes with the platform's function, which doubles inner apostrophes, unlike the member
    // QuotedStr. Empty AChars never leads to quoting.
    return CharPos(AChars, AStr) != 0 ? ::QuotedStr(AStr) : AStr;
}

String QRLString::EncodeNotAsciiAsHex(const String& AString, const String& AHexPrefix) {
    static const char16_t hex[] = u"0123456789ABCDEF";
    String r;
    r.reserve(AString.size());
    for (Char c : AString) {
        if (c < 0x80) {
            r += c;
            continue;
        }
        r += AHexPrefix;
        // Four digits, highest first: U+010D gives the prefix and 010D. A character stored as a
        // surrogate pair gives two such groups, each with its prefix.
        for (int shift = 12; shift >= 0; shift -= 4) r += hex[(c >> shift) & 0xF];
    }
    return r;
}

// ---- forwarders to the platform's number texts ----

String QRLString::IntToStr(Integer AValue) { return ::IntToStr(AValue); }
String QRLString::IntToStr(Int64 AValue) { return ::IntToStr(AValue); }

Int64 QRLString::StrToInt64(const String& S) { return ::StrToInt64(S); }
Integer QRLString::StrToInt(const String& S) { return ::StrToInt(S); }
bool QRLString::TryStrToInt(const String& S, Integer& AValue) { return ::TryStrToInt(S, AValue); }
Integer QRLString::StrToIntDef(const String& S, Integer ADefault) { return ::StrToIntDef(S, ADefault); }
Int64 QRLString::StrToInt64Def(const String& S, Int64 ADefault) { return ::StrToInt64Def(S, ADefault); }
bool QRLString::StrToBool(const String& S) { return ::StrToBool(S); }

// Counts up to the terminating zero, so the text must have one; this overload counts bytes, the
// next one UTF-16 units.
Cardinal QRLString::StrLen(const char* S) { return ::StrLen(S); }
Cardinal QRLString::StrLen(const Char* S) { return ::StrLen(S); }

String QRLString::CurrToStr(Currency AValue) { return ::CurrToStr(AValue); }
Currency QRLString::StrToCurr(const String& S) { return ::StrToCurr(S); }
Currency QRLString::StrToCurrDef(const String& S, Currency ADefault) { return ::StrToCurrDef(S, ADefault); }
