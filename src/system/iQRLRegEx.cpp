/*
 * Searches a shared subject with a pattern compiled on demand and rewrites matches from a
 * template. A search compiles first if needed, records whether it matched and moves the start
 * behind the match, so that the next one continues there. Replacing requires such a match: it
 * expands the template from the engine's captures, puts a new subject in place of the old one and
 * drops both the match and the compiled state. Replacing all alternates the two steps until a
 * search fails. The one-shot helpers each run this sequence on an object of their own.
 */
#include "system/iQRLRegEx.h"

#include <algorithm>

#include "platform/rtl/StrUtils.h"
#include "runtime/iQRLStrings.h"

namespace {

const char16_t* const cNoPattern = u"Nie je zadaný regulárny výraz";
const char16_t* const cExecError = u"Chyba pri uskutočňovaní regulárneho výrazu (%s)";
const char16_t* const cStartWithoutMatch =
    u"Aktualizácia nového počiatku vyhľadávania je možná len po predchádzajúcom nájdení zhody";
const char16_t* const cCountWithoutMatch =
    u"Zistenie počtu nájdených skupín je možné po predchádzajúcom nájdení zhody";
const char16_t* const cReplaceWithoutMatch = u"Pre nahradenie je vyžadované predchádzajúce nájdenie zhody";

// The order must follow TQxPerlRegExOptions, because entry i belongs to bit i: preSingleLine is 2
// and so maps to roDotAll.
constexpr TJclRegExOption cEngineOption[] = {roIgnoreCase, roMultiLine, roDotAll,       roExtended,
                                             roAnchored,   roUnGreedy,  roNoAutoCapture};

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
bool IsNameStart(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsNameChar(Char c) { return IsNameStart(c) || IsDigit(c); }

bool IsInitialDelimiter(Char c) {
    if (c <= 0x26) return true;
    switch (c) {
    case u'(':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'.':
    case u'<':
    case u'?':
    case u'[':
    case u'{':
    case 0x00B7: return true;
    default: return false;
    }
}

// Lower-cases the whole text, then raises the first character of each word. An apostrophe inside a
// word does not start a new one, so "o'NEIL smith" gives "O'neil Smith", but one at a word start
// is skipped: "'tis" gives "'Tis".
String InitialCaps(const String& s) {
    String r = QRLString::AnsiLowerCase(s);
    bool atStart = true;
    for (Char& c : r) {
        if (atStart) {
            if (c == u'\'') continue; // the next character takes the capital
            c = QRLString::AnsiUpperCase(String(1, c))[0];
        }
        atStart = IsInitialDelimiter(c);
    }
    return r;
}

String FirstUpper(const String& s) {
    String r = QRLString::AnsiLowerCase(s);
    if (!r.empty() && !s.empty()) r[0] = QRLString::AnsiUpperCase(String(1, s[0]))[0];
    return r;
}

} // namespace

TQxRegEx::TQxRegEx() : fRE(std::make_unique<TJclWideRegEx>()) {}

TQxRegEx::~TQxRegEx() = default;

void TQxRegEx::SetRegEx(const String& AValue) {
    if (AValue == fRegEx) return;
    fRegEx = AValue;
    fRE = std::make_unique<TJclWideRegEx>();
    fCompiled = false;
    fMatched = false;
}

void TQxRegEx::SetSubject(const String& AValue) { SetSubject(std::make_shared<const String>(AValue)); }

void TQxRegEx::SetSubject(std::shared_ptr<const String> AValue) {
    // A null pointer becomes an empty text, so fSubject can be dereferenced without a check. An
    // earlier match is not forgotten here, which is why Replace limits its offset.
    fSubject = AValue ? std::move(AValue) : std::make_shared<const String>();
    fStart = 1;
}

TQxRegEx::TQxPerlRegExOption TQxRegEx::Options() const {
    TQxPerlRegExOption r;
    for (int i = 0; i < 7; ++i)
        if (fOptions.Contains(cEngineOption[i])) r.Bits |= static_cast<uint8_t>(1u << i);
    return r;
}

// A pattern already compiled keeps its former options: fCompiled stays set, so the new ones wait
// for another pattern or for Replace, which clears it.
void TQxRegEx::SetOptions(const TQxPerlRegExOption& AValue) {
    fOptions = TJclRegExOptions();
    for (int i = 0; i < 7; ++i)
        if (AValue.Contains(static_cast<TQxPerlRegExOptions>(i))) fOptions.Include(cEngineOption[i]);
}

void TQxRegEx::PrepareOptions(TJclRegExOptions& AOptions) {
    AOptions.Include(roUCP);
    AOptions.Exclude(roUTF8);
    AOptions.Include(roNewLineAny);
    AOptions.Include(roNotEmpty);
}

void TQxRegEx::CompileStep() {
    if (::Trim(fRegEx).empty()) throw EQxRegex(cNoPattern);
    if (fCompiled) return;
    TJclRegExOptions options = fOptions;
    PrepareOptions(options);
    fRE->SetOptions(options);
    fMatched = false;
    try {
        // a pattern that does not compile is reported here, with the library's words and the position
        if (!fRE->Compile(fRegEx, true, false, false)) {
            const String detail = fRE->ErrorCode() == -999
                                      ? fRE->ErrorMessage()
                                      : Format(u"%s, pozícia %d", {fRE->ErrorMessage(), fRE->ErrorOffset()});
            throw EQxRegex(Format(cExecError, {detail}));
        }
    } catch (const EQxRegex&) {
        throw;
    } catch (const Exception& e) {
        throw EQxRegex(Format(cExecError, {e.Message()}));
    }
    fCompiled = true;
}

// AFrom counts from 1. The match flag falls before the engine runs, so a failed or raising search
// leaves no match behind, while fStart moves only on success. CompileStep stays outside the try
// because its errors are already worded for the caller.
bool TQxRegEx::Search(Integer AFrom) {
    CompileStep();
    try {
        fMatched = false;
        // the engine shares the subject: matching it again copies nothing
        const bool found = fRE->Match(fSubject, static_cast<Cardinal>(AFrom));
        if (found) {
            fMatched = true;
            if (!FoundMatch()) throw EQxRegex(cStartWithoutMatch);
            const TJclCaptureRange r = fRE->GetCaptureRange(0);
            fStart = r.LastPos + 1;
            // An empty match has LastPos one below FirstPos. At position 3 that gives fStart 3,
            // and without the extra step MatchAgain would start at the same place again; it goes
            // to 4.
            if (r.FirstPos == r.LastPos + 1) ++fStart;
        }
        return found;
    } catch (const Exception& e) {
        throw EQxRegex(Format(cExecError, {e.Message()}));
    }
}

void TQxRegEx::Study() { CompileStep(); }

bool TQxRegEx::Match() { return Search(1); }

// A new object whose subject and start were never set has start 0: the engine refuses it as a bad offset.
bool TQxRegEx::MatchAgain() { return Search(fStart); }

bool TQxRegEx::FoundMatch() const { return fCompiled && fMatched && fRE->CaptureCount() > 0; }

String TQxRegEx::MatchedExpression() { return fRE->GetCapture(0); }

Integer TQxRegEx::MatchedOffset() { return fRE->GetCaptureRange(0).FirstPos; }

Integer TQxRegEx::MatchedLength() {
    const TJclCaptureRange r = fRE->GetCaptureRange(0);
    // LastPos is inclusive: a match from 5 to 7 is 3 long, and an empty one comes out as 0.
    return r.LastPos - r.FirstPos + 1;
}

Integer TQxRegEx::SubExpressionCount() {
    if (!FoundMatch()) throw EQxRegex(cCountWithoutMatch);
    return fRE->CaptureCount() - 1;
}

String TQxRegEx::GetSubExpressions(Integer Index) { return fRE->GetCapture(Index); }

Integer TQxRegEx::GetSubExpressionOffsets(Integer Index) { return fRE->GetCaptureRange(Index).FirstPos; }

String TQxRegEx::Replace() {
    if (!FoundMatch()) throw EQxRegex(cReplaceWithoutMatch);
    // Text, offset and length must be taken while the match is still valid and the subject
    // unchanged.
    const String text = ExpandTemplate();
    const Integer offset = MatchedOffset();
    const Integer length = MatchedLength();
    // a new text: the engine and a walk of ReplaceAll may still hold the old one
    String subject = *fSubject;
    // A subject set after the match may end before it: delete what lies there and insert at the end, as the
    // platform's Delete and Insert clamp.
    const size_t at = std::min(static_cast<size_t>(offset - 1), subject.size());
    subject.erase(at, static_cast<size_t>(length));
    if (!text.empty()) subject.insert(at, text);
    fSubject = std::make_shared<const String>(std::move(subject));
    // Keeps fStart on the character after the match. With "abc", a match of "b" and the text "XX",
    // it goes from 3 to 4, which is "c" in "aXXc", so the next search starts behind the inserted
    // text.
    fStart += static_cast<Integer>(text.size()) - length;
    fGrowth += static_cast<Integer>(text.size()) - length;
    // The next search compiles anew, and another Replace without a search in between raises.
    fCompiled = false;
    fMatched = false;
    return text;
}

bool TQxRegEx::ReplaceAll() {
    if (!Match()) return false;
    // Holds the old text alive: fSubjectBeforeAll is a bare pointer, and Replace puts another text
    // into fSubject on each round. The Reset object is declared later, so it clears that pointer
    // first, also when a round raises.
    const std::shared_ptr<const String> before = fSubject;
    fSubjectBeforeAll = before.get();
    fGrowth = 0;
    struct Reset {
        TQxRegEx* re;
        ~Reset() { re->fSubjectBeforeAll = nullptr; re->fGrowth = 0; }
    } reset{this};
    do {
        Replace();
    } while (MatchAgain());
    return true;
}

// Walks the template once from left to right. A recognised form is exchanged through put, which
// steps over the inserted text, so a "$1" that comes from a group is not expanded again. A mark
// that starts no known form stays as text, as does a lone one at the end.
String TQxRegEx::ExpandTemplate() {
    String t = fReplacement;
    const Integer count = SubExpressionCount();
    const String& subject = fSubjectBeforeAll ? *fSubjectBeforeAll : *fSubject;
    const Integer growth = fSubjectBeforeAll ? fGrowth : 0;
    // A group's text, empty for a number above the count.
    auto group = [&](Integer n) { return n <= count && n >= 0 ? fRE->GetCapture(n) : String(); };
    // One digit, or two when the two-digit number is a group: the number and the digits' count.
    auto digits = [&](size_t at, Integer& number) -> size_t {
        if (at >= t.size() || !IsDigit(t[at])) return 0;
        number = t[at] - u'0';
        if (at + 1 < t.size() && IsDigit(t[at + 1])) {
            // With 5 groups, "$12" is group 1 followed by "2"; with 12 groups it is group 12.
            const Integer two = number * 10 + (t[at + 1] - u'0');
            if (two <= count) {
                number = two;
                return 2;
            }
        }
        return 1;
    };
    size_t i = 0;
    // Replaces the form [i, i + len) by the text and moves past it.
    auto put = [&](size_t len, const String& text) {
        t.replace(i, len, text);
        i += text.size();
    };
    while (i + 1 < t.size()) {
        const Char c = t[i];
        if (c != u'$' && c != u'\\') {
            ++i;
            continue;
        }
        const Char n = t[i + 1];
        Integer number = 0;
        if (n == u'$' && c == u'$') {
            put(2, u"$");
        } else if (c == u'\\' && (n == u'$' || n == u'\\')) {
            put(2, String(1, n));
        } else if (const size_t d = digits(i + 1, number)) {
            put(1 + d, group(number));
        } else if (c == u'$' && n == u'{') {
            size_t j = i + 2;
            if (j < t.size() && IsDigit(t[j])) {
                while (j < t.size() && IsDigit(t[j])) ++j;
                if (j < t.size() && t[j] == u'}') {
                    const String num = t.substr(i + 2, j - i - 2);
                    // Ten digits or more may exceed 32 bits, so they are not converted; INT32_MAX
                    // lies above the group count and gives an empty text.
                    const Integer g = num.size() > 9 ? INT32_MAX : static_cast<Integer>(std::stol(ToUtf8(num)));
                    put(j - i + 1, group(g));
                    continue;
                }
            } else if (j < t.size() && IsNameStart(t[j])) {
                while (j < t.size() && IsNameChar(t[j])) ++j;
                if (j < t.size() && t[j] == u'}') {
                    // A name whose index is negative leaves "${name}" standing in the result; the
                    // \g<name> form below puts nothing in its place instead.
                    const Integer g = fRE->IndexOfName(t.substr(i + 2, j - i - 2));
                    if (g >= 0) {
                        put(j - i + 1, group(g));
                        continue;
                    }
                }
            }
            ++i;
        } else if (c == u'\\' && n == u'g' && i + 2 < t.size() && t[i + 2] == u'<') {
            const size_t close = t.find(u'>', i + 3);
            if (close == String::npos) {
                ++i;
                continue;
            }
            const Integer g = fRE->IndexOfName(t.substr(i + 3, close - i - 3));
            put(close - i + 1, g > 0 ? group(g) : String());
        } else if (n == u'&') {
            put(2, group(0));
        } else if (n == u'+') {
            // The group with the highest number; in a pattern without groups count is 0, which
            // gives the whole match.
            put(2, group(count));
        } else if (n == u'`') {
            // The offset belongs to the changed subject, so the growth so far is taken off. When
            // "-" is replaced by two characters in "a-b-c", the second match is at 5 with growth
            // 1: 5 - 1 - 1 = 3 characters, "a-b".
            put(2, subject.substr(0, static_cast<size_t>(std::max(MatchedOffset() - 1 - growth, 0))));
        } else if (n == u'\'') {
            const Integer from = std::max(fRE->GetCaptureRange(1).FirstPos - growth, 1);
            put(2, static_cast<size_t>(from - 1) < subject.size() ? subject.substr(static_cast<size_t>(from - 1))
                                                                   : String());
        } else if (c == u'$' && n == u'_') {
            put(2, subject);
        } else if (c == u'\\' && (n == u'F' || n == u'f' || n == u'I' || n == u'i' || n == u'L' || n == u'l' ||
                                  n == u'U' || n == u'u')) {
            // With "jOHN smith" in group 1, \F1 gives "John smith" and \I1 gives "John Smith".
            // Without a digit the mark and its letter stay as text.
            const size_t d = digits(i + 2, number);
            if (!d) {
                ++i;
                continue;
            }
            String text = group(number);
            switch (n) {
            case u'F':
            case u'f': text = FirstUpper(text); break;
            case u'I':
            case u'i': text = InitialCaps(text); break;
            case u'L':
            case u'l': text = QRLString::AnsiLowerCase(text); break;
            default: text = QRLString::AnsiUpperCase(text); break;
            }
            put(2 + d, text);
        } else {
            ++i;
        }
    }
    return t;
}

String TQxRegEx::EscapeRegExChars(const String& S) {
    String r;
    // Enough for the worst case, in which each character takes a backslash: "a.b" becomes "a\.b".
    r.reserve(S.size() * 2);
    for (Char c : S) {
        switch (c) {
        case 0: r += u"\\0"; break;
        case u'$':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u'.':
        case u'?':
        case u'[':
        case u'\\':
        case u']':
        case u'^':
        case u'{':
        case u'|':
        case u'}':
            r += u'\\';
            r += c;
            break;
        default: r += c;
        }
    }
    return r;
}

// ---- QRLRegEx ----

bool QRLRegEx::Match(const String& ASubject, const String& ARegExpression) {
    TQxRegEx re;
    re.SetSubject(ASubject);
    re.SetRegEx(ARegExpression);
    return re.Match();
}

TQxRegExFuncFindResult QRLRegEx::FindAll(const String& ASubject, const String& ARegEx) {
    TQxRegEx re;
    re.SetSubject(ASubject);
    re.SetRegEx(ARegEx);
    TQxRegExFuncFindResult r;
    if (!re.Match()) return r;
    const Integer n = re.SubExpressionCount();
    for (Integer i = 1; i <= n; ++i) r.push_back(re.GetSubExpressions(i));
    return r;
}

String QRLRegEx::FindFirst(const String& ASubject, const String& ARegEx) {
    TQxRegEx re;
    re.SetSubject(ASubject);
    re.SetRegEx(ARegEx);
    if (!re.Match() || re.SubExpressionCount() < 1) return String();
    return re.GetSubExpressions(1);
}

bool QRLRegEx::Replace(String& ASubject, const String& AFrom, const String& ATo,
                       const TQxRegEx::TQxPerlRegExOption& AOptions) {
    TQxRegEx re;
    re.SetSubject(ASubject);
    re.SetRegEx(AFrom);
    re.SetReplacement(ATo);
    if (!AOptions.Empty()) re.SetOptions(AOptions);
    if (!re.ReplaceAll()) return false;
    // Assigned last, so ASubject keeps its text when nothing matches or an error is raised.
    ASubject = re.Subject();
    return true;
}
