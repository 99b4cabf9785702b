// Delimited texts: splitting, joining and trapping (QRLString) and the token class QRLToken.
#include "runtime/iQRLStringsTokens.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

#include "runtime/iQRLTokenReader.h"

namespace {

bool IsSeparator(const String& seps, Char c) { return seps.find(c) != String::npos; }

// Index of the first character at or after from that is not a separator.
size_t SkipSeparators(const String& s, const String& seps, size_t from) {
    while (from < s.size() && IsSeparator(seps, s[from])) ++from;
    return from;
}

size_t FindSeparator(const String& s, const String& seps, size_t from) {
    while (from < s.size() && !IsSeparator(seps, s[from])) ++from;
    return from;
}

// Calls add for every part of text between occurrences of delim (see QRLString::Split).
template <class F> void SplitParts(const String& text, const String& delim, F add) {
    if (text.empty()) return;
    if (delim.empty()) {
        add(text);
        return;
    }
    size_t cur = 0;
    for (size_t p = text.find(delim); p != String::npos; p = text.find(delim, cur)) {
        add(text.substr(cur, p - cur));
        cur = p + delim.size();
    }
    if (cur < text.size()) add(text.substr(cur));
}

// The delimiter goes before an item only once the text built so far is not blank (Join) or not empty
// (TokenFromStrings): leading empty items leave no delimiter behind.
// The text so far is blank while every item added was blank (no delimiter goes in before that), so it is known
// without reading the whole text again for each item.
String JoinStrings(const TStrings* list, const String& sep, bool blankTest) {
    String r;
    if (!list) return r;
    bool blank = true;
    for (Integer i = 0; i < list->Count(); ++i) {
        if (blankTest ? !blank : !r.empty()) r += sep;
        const String item = list->Strings(i);
        r += item;
        blank = blank && QRLString::IsBlank(item);
    }
    return r;
}

} // namespace

// ---- QRLString ----

void QRLString::Split(const String& AText, const String& ADelimiter, TStrings* AList) {
    QX_ASSERT(AList != nullptr);
    AList->BeginUpdate();
    try {
        AList->Clear();
        SplitParts(AText, ADelimiter, [AList](const String& part) { AList->Add(part); });
    } catch (...) {
        AList->EndUpdate();
        throw;
    }
    AList->EndUpdate();
}

IPtr<IQxListString> QRLString::Split(const String& AText, const String& ADelimiter) {
    IPtr<IQxListString> r = MakeIntf<IQxListString, TQxListString>();
    SplitParts(AText, ADelimiter, [&r](const String& part) { r->Add(part); });
    return r;
}

String QRLString::Join(const TStrings* AList, const String& ADelimiter) { return JoinStrings(AList, ADelimiter, true); }

String QRLString::Join(const IPtr<IQxList<String>>& AList, const String& ADelimiter, bool AAddApostrophe) {
    String r;
    if (!AList) return r;
    const Integer n = AList->GetCount();
    bool blank = true; // as in JoinStrings
    for (Integer i = 0; i < n; ++i) {
        if (!blank) r += ADelimiter;
        const String item = AAddApostrophe ? u'\'' + AList->GetItem(i) + u'\'' : AList->GetItem(i);
        r += item;
        blank = blank && IsBlank(item);
    }
    return r;
}

String QRLString::Join(const IPtr<IQxHashSet<String>>& AList, const String& ADelimiter,
                       const std::function<String(const String&)>& AModifyValue) {
    String r;
    if (!AList) return r;
    // the delimiter goes before an item once the text so far is not empty
    for (auto e = AList->GetEnumerator(); e->MoveNext();) {
        if (!r.empty()) r += ADelimiter;
        r += AModifyValue ? AModifyValue(e->GetCurrent()) : e->GetCurrent();
    }
    return r;
}

String QRLString::TrapStr(String& Str, Char Separator) {
    const size_t p = Str.find(Separator);
    if (p == String::npos) return std::exchange(Str, String());
    String r = Str.substr(0, p);
    Str.erase(0, p + 1);
    return r;
}

String QRLString::TrapStrTrim(String& Str, Char Separator) { return Trim(TrapStr(Str, Separator), u" \t"); }

void QRLString::TrapStrToStrings(const String& AStr, Char ASeparator, TStrings* AList) {
    QX_ASSERT(AList != nullptr);
    AList->BeginUpdate();
    try {
        AList->Clear();
        // TrapStr part after part, each from where the last one ended (cutting the rest each time moved the
        // whole rest per part)
        size_t from = 0;
        while (from < AStr.size()) {
            size_t p = AStr.find(ASeparator, from);
            if (p == String::npos) p = AStr.size();
            AList->Add(AStr.substr(from, p - from));
            from = p + 1;
        }
    } catch (...) {
        AList->EndUpdate();
        throw;
    }
    AList->EndUpdate();
}

String QRLString::GetDelimitedSubstr(const String& AStr, const String& ALeftDelimiter,
                                     const String& ARightDelimiter, bool AAlowOpenEnd) {
    const Integer l = Pos(ALeftDelimiter, AStr);
    if (l == 0) return String();
    const String rest = AStr.substr(static_cast<size_t>(l - 1) + ALeftDelimiter.size());
    const Integer q = Pos(ARightDelimiter, rest);
    if (q > 0) return rest.substr(0, static_cast<size_t>(q - 1));
    return AAlowOpenEnd ? rest : String();
}

// ---- TQRLTokenReader ----

String TQRLTokenReader::Next(const String& ASeparators) {
    const size_t b = SkipSeparators(fText, ASeparators, fPos);
    const size_t e = FindSeparator(fText, ASeparators, b);
    fPos = SkipSeparators(fText, ASeparators, e);
    return fText.substr(b, e - b);
}

bool TQRLTokenReader::Next(const String& ASeparators, String& AToken, bool AIgnoreBlank) {
    if (AIgnoreBlank) {
        AToken = Next(ASeparators);
        return !AToken.empty();
    }
    AToken.clear();
    if (AtEnd()) return false;
    const size_t e = FindSeparator(fText, ASeparators, fPos);
    AToken = fText.substr(fPos, e - fPos);
    fPos = e < fText.size() ? e + 1 : e;
    return true;
}

// ---- QRLToken ----

String QRLToken::GetToken(String& AStr, const String& ASeparators) {
    const size_t b = SkipSeparators(AStr, ASeparators, 0);
    const size_t e = FindSeparator(AStr, ASeparators, b);
    String token = AStr.substr(b, e - b);
    AStr.erase(0, SkipSeparators(AStr, ASeparators, e));
    return token;
}

bool QRLToken::GetToken(String& Str, const String& Separators, String& Token, bool IgnoreBlank) {
    if (IgnoreBlank) {
        // A text of separators only holds no token: it is emptied and the answer is False.
        Token = GetToken(Str, Separators);
        return !Token.empty();
    }
    Token.clear();
    if (Str.empty()) return false;
    const size_t e = FindSeparator(Str, Separators, 0);
    Token = Str.substr(0, e);
    Str.erase(0, e < Str.size() ? e + 1 : e);
    return true;
}

String QRLToken::GetTokenR(String& Str, const String& Separators) {
    size_t e = Str.size();
    while (e > 0 && IsSeparator(Separators, Str[e - 1])) --e;
    size_t b = e;
    while (b > 0 && !IsSeparator(Separators, Str[b - 1])) --b;
    String token = Str.substr(b, e - b);
    while (b > 0 && IsSeparator(Separators, Str[b - 1])) --b;
    Str.erase(b);
    return token;
}

void QRLToken::TokenToStrings(const String& Str, Char Separator, TStrings* List, bool IgnoreBlank) {
    QX_ASSERT(List != nullptr);
    List->BeginUpdate();
    try {
        List->Clear();
        TQRLTokenReader rest(Str);
        const String seps(1, Separator);
        String token;
        while (rest.Next(seps, token, IgnoreBlank)) List->Add(token);
    } catch (...) {
        List->EndUpdate();
        throw;
    }
    List->EndUpdate();
}

void QRLToken::TokenToStringsX(const String& Str, const String& Separators, TStrings* List) {
    TokenToStringsX(Str, Separators, List, true);
}

void QRLToken::TokenToStringsX(const String& Str, const String& Separators, TStrings* List, bool AClear) {
    QX_ASSERT(List != nullptr);
    List->BeginUpdate();
    try {
        if (AClear) List->Clear();
        TQRLTokenReader rest(Str);
        while (!rest.AtEnd()) {
            const String token = rest.Next(Separators);
            if (!token.empty()) List->Add(token);
        }
    } catch (...) {
        List->EndUpdate();
        throw;
    }
    List->EndUpdate();
}

String QRLToken::TokenFromStrings(Char Separator, const TStrings* List) {
    return JoinStrings(List, String(1, Separator), false);
}

String QRLToken::TokenFromStringsX(const String& Separator, const TStrings* List) {
    return JoinStrings(List, Separator, false);
}

String QRLToken::CompactTokenedString(const String& AString) {
    // The tokens are counted as a sorted string list that ignores duplicates counts them (its comparison,
    // the first spelling kept), but gathered first and sorted once: inserting each new token into the sorted
    // list moved all after it, which cost the square of the number of distinct tokens.
    struct Spelling {
        String text;
        Integer count;
    };
    std::vector<Spelling> spellings; // in the order they first occur
    std::unordered_map<String, size_t> seen;
    // GetToken token after token, kept as a position in the text instead of a rest cut each time; the rest is
    // blank once the position is past the last character above U+0020
    const String seps = u";,";
    size_t end = AString.size();
    while (end > 0 && AString[end - 1] <= 0x20) --end;
    size_t pos = 0;
    while (pos < end) {
        const size_t b = SkipSeparators(AString, seps, pos);
        const size_t e = FindSeparator(AString, seps, b);
        String token = AString.substr(b, e - b);
        pos = SkipSeparators(AString, seps, e);
        const auto [it, added] = seen.try_emplace(std::move(token), spellings.size());
        if (added) spellings.push_back({it->first, 1});
        else ++spellings[it->second].count;
    }
    // The list's comparison, with the collation read from sort keys made once per spelling (texts equal by
    // collation are told apart as the list does); without keys the list's comparison decides alone.
    std::vector<String> texts;
    texts.reserve(spellings.size());
    for (const Spelling& s : spellings) texts.push_back(s.text);
    std::vector<std::string> keys;
    if (!CollationSortKeys(texts, true, true, keys)) keys.assign(texts.size(), std::string());
    const auto compare = [&](size_t a, size_t b) -> Integer {
        const int k = keys[a].compare(keys[b]);
        if (k != 0) return k < 0 ? -1 : 1;
        return QxListCompareText(texts[a], texts[b]);
    };
    std::vector<size_t> order(spellings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // among equal spellings the first to occur comes first: it is the one the list keeps
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Integer c = compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    String r;
    for (size_t i = 0; i < order.size();) {
        const size_t first = order[i];
        Integer n = 0;
        for (; i < order.size() && (order[i] == first || compare(first, order[i]) == 0); ++i)
            n += spellings[order[i]].count;
        if (first != order.front()) r += u"; ";
        r += spellings[first].text;
        if (n > 1) r += u'(' + QRLString::IntToStr(n) + u')';
    }
    return r;
}
