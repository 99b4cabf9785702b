/*
 * Implements comparison, case mapping, searching, quoting and trimming of strings, partly on plain
 * code units and partly through ICU. Locale-aware comparison goes through one process-wide state,
 * guarded by a mutex, that holds the locale name and a cache of collators. The lock covers finding
 * or building a collator but not the comparison that follows, so a cached collator must be neither
 * removed nor altered. Sort keys and the ASCII class tables come from the same collators, which
 * keeps them in line with the direct comparison.
 */
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/uloc.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/rtl/FormatSettings.h"

namespace {

// Lets unique_ptr release ICU's C handle, also on the early error returns.
struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// Every field below is read and written under lock. Both maps are keyed by locale name and
// ignoreCase, so switching the locale adds entries and leaves the old ones valid.
struct LocaleState {
    std::mutex lock;
    // Needed beside name, because an empty name already means root and cannot also mean "not read
    // yet".
    bool known = false;
    std::string name; // ICU locale id, "" = root
    // Collators stay alive for the process: a comparison in flight may still use one after the
    // locale has been switched.
    std::map<std::pair<std::string, bool>, CollatorPtr> collators;
    // Tables are handed out by reference and read after the lock is released, so an entry must not
    // be erased or rebuilt.
    std::map<std::pair<std::string, bool>, std::unique_ptr<TCollationClasses>> classes;
};

LocaleState& State() {
    static LocaleState* state = new LocaleState(); // never destroyed: usable until the very end
    return *state;
}

// Cuts off encoding and modifier, then turns hyphens into ICU's underscores: "sk-SK.UTF-8" becomes
// "sk_SK". The cut comes first so that "C.UTF-8" is recognised as "C" and becomes the empty root
// name.
std::string NormalizeLocaleName(const std::string& raw) {
    std::string s = raw;
    const size_t cut = s.find_first_of(".@");
    if (cut != std::string::npos) s.erase(cut);
    if (s.empty() || s == "C" || s == "POSIX") return std::string();
    for (char& c : s)
        if (c == '-') c = '_';
    return s;
}

std::string LocaleFromEnvironment() { return NormalizeLocaleName(ToUtf8(EnvironmentLocaleName())); }

// The caller must hold st.lock, as the first call fills in the name. The result is a copy, usable
// after the lock is released.
std::string CurrentLocaleLocked(LocaleState& st) {
    if (!st.known) {
        st.name = LocaleFromEnvironment();
        st.known = true;
    }
    return st.name;
}

// Looks at the language part alone: "tr_TR" and "tr" both give "tr". Without an underscore, find
// answers npos and substr takes the whole name.
bool IsTurkic(const std::string& loc) {
    const std::string lang = loc.substr(0, loc.find('_'));
    return lang == "tr" || lang == "az";
}

// The locale's own order with I as the capital of i, as everywhere else: comparing without case must not
// take "FILE" and "file" for different words because the process runs under a Turkish locale. Nil when
// ICU refuses the rules.
CollatorPtr TurkicIgnoreCaseCollator(const UCollator* localeCollator) {
    int32_t length = 0;
    const UChar* rules = ucol_getRules(localeCollator, &length);
    // The rules belong to the collator, so they are copied before being extended.
    std::u16string tailored(reinterpret_cast<const char16_t*>(rules), static_cast<size_t>(length));
    tailored += u" &i<<<I";
    UParseError error;
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr coll(ucol_openRules(reinterpret_cast<const UChar*>(tailored.data()),
                                    static_cast<int32_t>(tailored.size()), UCOL_DEFAULT, UCOL_DEFAULT, &error,
                                    &status));
    if (U_FAILURE(status)) return nullptr;
    return coll;
}

// The collator of the locale in force (or of root), tertiary or secondary strength.
UCollator* GetCollatorLocked(LocaleState& st, const std::string& loc, bool ignoreCase) {
    auto key = std::make_pair(loc, ignoreCase);
    auto it = st.collators.find(key);
    if (it != st.collators.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr coll(ucol_open(loc.c_str(), &status));
    // A failure is not cached, so the next call tries to open the collator again.
    if (U_FAILURE(status) || !coll) return nullptr;
    if (ignoreCase && IsTurkic(loc)) {
        // When the tailored rules are refused, the locale's own collator stays in use.
        if (CollatorPtr tailored = TurkicIgnoreCaseCollator(coll.get())) coll = std::move(tailored);
    }
    // Secondary strength still tells accents apart but not case; tertiary tells both. It must be
    // set before the collator enters the cache, because other threads then use it without the
    // lock.
    ucol_setStrength(coll.get(), ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
    // Taken before the move below empties coll; the cache keeps the ownership.
    UCollator* raw = coll.get();
    st.collators.emplace(key, std::move(coll));
    return raw;
}

// Holds the lock only for the lookup. The pointer stays valid afterwards because the cache owns
// the collator for the life of the process. Null when ICU cannot open one.
UCollator* GetCollator(bool useLocale, bool ignoreCase) {
    LocaleState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    return GetCollatorLocked(st, useLocale ? CurrentLocaleLocked(st) : std::string(), ignoreCase);
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Drops only U+002D and U+0027; other dashes and typographic apostrophes stay and are weighed
// normally.
String WithoutHyphens(StringView s) {
    String out;
    out.reserve(s.size());
    for (Char c : s)
        if (c != u'-' && c != u'\'') out += c;
    return out;
}

// Lengths are passed explicitly, so the views need no terminating zero.
int CollateOnce(UCollator* coll, StringView a, StringView b) {
    const UCollationResult r = ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()),
                                            static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                                            static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Walks by code point, so a surrogate pair is mapped as one character. StringReplace relies on the
// unchanged length to use positions found in the mapped copy on the original text.
template <class Map> String MapCase(StringView s, Map map) {
    String out(s);
    size_t i = 0;
    while (i < out.size()) {
        UChar32 c;
        size_t next = i;
        U16_NEXT(out.data(), next, out.size(), c);
        const UChar32 m = map(c);
        // keep the length: a mapping that would change the number of code units is not applied
        if (m != c && U16_LENGTH(m) == static_cast<int>(next - i)) {
            if (U16_LENGTH(m) == 1) {
                out[i] = static_cast<Char>(m);
            } else {
                // The length test above guarantees that the character read here also took two
                // units, so i + 1 lies inside the text.
                out[i] = U16_LEAD(m);
                out[i + 1] = U16_TRAIL(m);
            }
        }
        i = next;
    }
    return out;
}

} // namespace

// Setting known keeps a later first use from replacing this name with the environment's.
void SetCollationLocale(const std::string& localeName) {
    LocaleState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    st.name = NormalizeLocaleName(localeName);
    st.known = true;
}

// Works byte by byte, so a two-byte UTF-8 character such as C3 A9 becomes "%C3%A9". The percent
// sign is not in the kept set and is escaped too.
std::string EscapeUrlPath(const std::string& APath) {
    static const char* const hex = "0123456789ABCDEF";
    std::string r;
    // Unsigned, so that bytes above 127 do not give a negative index into hex.
    for (const unsigned char c : APath) {
        // ASCII only, whatever the locale's letters are
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            // High half first, then the low one: a space, 0x20, gives '2' and '0'.
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

std::string GetCollationLocale() {
    LocaleState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    return CurrentLocaleLocked(st);
}

void ResetCollationLocaleFromEnvironment() {
    LocaleState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    st.name = LocaleFromEnvironment();
    st.known = true;
}

// The result -2 lies outside the normal -1, 0 and 1, so a caller that tests for 0 takes an ICU
// failure as "not equal".
int CollateCompare(StringView s1, StringView s2, bool ignoreCase, bool stringSort, bool useLocale) {
    UCollator* coll = GetCollator(useLocale, ignoreCase);
    if (!coll) return -2;
    if (!stringSort) {
        // word sort: "co-op" stays next to "coop"; the marks decide only between otherwise equal texts
        const int r = CollateOnce(coll, WithoutHyphens(s1), WithoutHyphens(s2));
        // "co-op" against "cop" is settled here as "coop" against "cop". "co-op" against "coop"
        // ties and goes on to the comparison of the full texts.
        if (r != 0) return r;
    }
    return CollateOnce(coll, s1, s2);
}

// On success keys[i] belongs to texts[i]. After False the contents of keys must not be used, since
// they may cover only the first texts.
bool CollationSortKeys(const std::vector<String>& texts, bool ignoreCase, bool useLocale,
                       std::vector<std::string>& keys) {
    keys.clear();
    UCollator* coll = GetCollator(useLocale, ignoreCase);
    if (!coll) return false;
    keys.reserve(texts.size());
    std::vector<uint8_t> buf(64);
    for (const String& t : texts) {
        const auto* p = reinterpret_cast<const UChar*>(t.data());
        const auto len = static_cast<int32_t>(t.size());
        int32_t n = ucol_getSortKey(coll, p, len, buf.data(), static_cast<int32_t>(buf.size()));
        // ICU answers the full length needed even when the buffer is too small, so one retry with
        // that size gets the whole key. The buffer keeps its larger size for the texts that
        // follow.
        if (n > static_cast<int32_t>(buf.size())) {
            buf.resize(static_cast<size_t>(n));
            n = ucol_getSortKey(coll, p, len, buf.data(), static_cast<int32_t>(buf.size()));
        }
        // A length of 0 is how ICU reports an error here.
        if (n <= 0) return false;
        // The length n includes the zero byte that ends the key.
        keys.emplace_back(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
    }
    return true;
}

namespace {

// Marks the ASCII characters of the set's single characters and strings: in Ends those that are single
// characters, or begin or end a string (a contraction begins with its special character, a context mapping
// ends with it); in AsciiOnly all those of strings made only of ASCII characters (a string with another
// character never applies to a text of ASCII characters).
void MarkAscii(const USet* set, std::array<bool, 128>& ends, std::array<bool, 128>& asciiOnly) {
    const int32_t count = uset_getItemCount(set);
    std::vector<UChar> str(64);
    for (int32_t i = 0; i < count; ++i) {
        UChar32 start = 0, end = 0;
        UErrorCode status = U_ZERO_ERROR;
        int32_t len = uset_getItem(set, i, &start, &end, str.data(), static_cast<int32_t>(str.size()), &status);
        // On overflow len is the length needed, so the same item is read again into a larger
        // buffer.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            str.resize(static_cast<size_t>(len) + 1);
            status = U_ZERO_ERROR;
            len = uset_getItem(set, i, &start, &end, str.data(), static_cast<int32_t>(str.size()), &status);
        }
        // With every character marked, BuildClasses excludes them all, and each one falls back to
        // the full comparison.
        if (U_FAILURE(status)) {
            ends.fill(true);
            asciiOnly.fill(true);
            return;
        }
        // Length 0 means the item is a range of characters, not a string. The bound in the loop
        // stops a range that runs past U+007F, which would otherwise index beyond the arrays.
        if (len == 0) {
            for (UChar32 c = start; c <= end && c < 128; ++c)
                ends[static_cast<size_t>(c)] = asciiOnly[static_cast<size_t>(c)] = true;
            continue;
        }
        // The string "ch" marks c and h in both arrays. A string of l followed by U+00B7 marks
        // only l, and only in ends.
        if (str[0] < 128) ends[str[0]] = true;
        if (str[static_cast<size_t>(len) - 1] < 128) ends[str[static_cast<size_t>(len) - 1]] = true;
        if (std::all_of(str.begin(), str.begin() + len, [](UChar c) { return c < 128; }))
            for (int32_t k = 0; k < len; ++k) asciiOnly[str[static_cast<size_t>(k)]] = true;
    }
}

// Gives each printable ASCII character a class number from the sort key of that character alone,
// so characters with equal keys share a class. Any early return leaves Valid false and all classes
// at -1.
void BuildClasses(UCollator* coll, TCollationClasses& out) {
    // Class starts out as zeros, and 0 is a real class, so "unclassified" has to be written
    // explicitly.
    out.Class.fill(-1);
    UErrorCode status = U_ZERO_ERROR;
    // levels past the third are not decided by one weight per character
    if (ucol_getStrength(coll) > UCOL_TERTIARY) return;
    // Under numeric ordering a run of digits is weighed as one number, so a single digit's key
    // decides nothing and the loop below skips digits.
    const bool numeric = ucol_getAttribute(coll, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON;
    if (U_FAILURE(status)) return;
    std::array<bool, 128> excluded{}, inContraction{};
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(coll, contractions, expansions, true, &status);
    if (U_SUCCESS(status)) {
        MarkAscii(contractions, inContraction, excluded);
        std::array<bool, 128> expanding{};
        MarkAscii(expansions, expanding, excluded);
        // From here on inContraction also covers expansions, so Plain is withheld from characters
        // of either kind.
        for (size_t c = 0; c < 128; ++c) inContraction[c] = inContraction[c] || expanding[c];
    }
    // Both sets are closed before status is tested, so the failure return does not leak them.
    uset_close(contractions);
    uset_close(expansions);
    if (U_FAILURE(status)) return;
    std::vector<std::string> keys;
    for (UChar c = 0x20; c < 0x7F; ++c) {
        if (excluded[c] || (numeric && c >= u'0' && c <= u'9')) continue;
        uint8_t key[64];
        const int32_t n = ucol_getSortKey(coll, &c, 1, key, static_cast<int32_t>(sizeof key));
        // no primary weight: the key starts with the level separator
        if (n <= 0 || n > static_cast<int32_t>(sizeof key) || key[0] == 1) continue;
        const std::string k(reinterpret_cast<const char*>(key), static_cast<size_t>(n));
        const auto it = std::find(keys.begin(), keys.end(), k);
        if (it == keys.end()) {
            // The class is the position of the key in keys: the first distinct key gets 0, the
            // next new one 1. When case is ignored, "a" finds the key stored for "A" and takes its
            // number.
            out.Class[c] = static_cast<int16_t>(keys.size());
            keys.push_back(k);
        } else {
            out.Class[c] = static_cast<int16_t>(it - keys.begin());
        }
        // Reached only for classified characters; the skipped ones keep Plain false.
        out.Plain[c] = !inContraction[c];
    }
    out.Valid = true;
}

} // namespace

// Builds each table once, under the lock, so that two threads cannot fill the same slot. Later
// calls for the same locale and case handling get the same object.
const TCollationClasses& CollationClasses(bool ignoreCase, bool useLocale) {
    LocaleState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    // Locale, collator and slot are chosen under one lock, so a switch of locale in between cannot
    // mix them.
    const std::string loc = useLocale ? CurrentLocaleLocked(st) : std::string();
    UCollator* coll = GetCollatorLocked(st, loc, ignoreCase);
    auto& slot = st.classes[std::make_pair(loc, ignoreCase)];
    if (!slot) {
        slot = std::make_unique<TCollationClasses>();
        // Without a collator the table keeps its zeros, which look like real classes, so callers
        // must test Valid before reading Class.
        if (coll) BuildClasses(coll, *slot);
    }
    return *slot;
}

String UpperCase(StringView s) {
    String out(s);
    for (Char& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
    return out;
}

String LowerCase(StringView s) {
    String out(s);
    for (Char& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
    return out;
}

// The same mapping in every locale, as the platform's own upper-casing: i stays the capital I under a
// Turkish locale too, or names and keywords upper-cased for comparison would no longer match.
String AnsiUpperCase(StringView s) {
    return MapCase(s, [](UChar32 c) -> UChar32 { return u_toupper(c); });
}

String AnsiLowerCase(StringView s) {
    return MapCase(s, [](UChar32 c) -> UChar32 { return u_tolower(c); });
}

// Works on code units: "ab" against "abcd" gives -2, the difference of the lengths.
Integer CompareStr(StringView s1, StringView s2) {
    const size_t n = std::min(s1.size(), s2.size());
    for (size_t i = 0; i < n; ++i)
        if (s1[i] != s2[i]) return static_cast<Integer>(s1[i]) - static_cast<Integer>(s2[i]);
    return static_cast<Integer>(s1.size()) - static_cast<Integer>(s2.size());
}

// Folding goes to upper case, which places the characters between Z and a after the letters: "a"
// against "_" gives 65 - 95 = -30, where CompareStr gives 97 - 95 = 2.
Integer CompareText(StringView s1, StringView s2) {
    const size_t n = std::min(s1.size(), s2.size());
    for (size_t i = 0; i < n; ++i) {
        Char a = s1[i], b = s2[i];
        if (a >= u'a' && a <= u'z') a = static_cast<Char>(a - 32);
        if (b >= u'a' && b <= u'z') b = static_cast<Char>(b - 32);
        if (a != b) return static_cast<Integer>(a) - static_cast<Integer>(b);
    }
    return static_cast<Integer>(s1.size()) - static_cast<Integer>(s2.size());
}

bool SameStr(StringView s1, StringView s2) { return s1 == s2; }
// Folding never changes a length, so texts of different lengths are ruled out without being
// compared.
bool SameText(StringView s1, StringView s2) { return s1.size() == s2.size() && CompareText(s1, s2) == 0; }

Integer AnsiCompareStr(StringView s1, StringView s2) { return Sign(CollateCompare(s1, s2, false, false)); }
Integer AnsiCompareText(StringView s1, StringView s2) { return Sign(CollateCompare(s1, s2, true, false)); }
// CollateCompare answers -2 when ICU fails, so this and AnsiSameText then answer False.
bool AnsiSameStr(StringView s1, StringView s2) { return CollateCompare(s1, s2, false, false) == 0; }
bool AnsiSameText(StringView s1, StringView s2) { return CollateCompare(s1, s2, true, false) == 0; }

String Trim(StringView s) {
    // In a text of blanks only, b runs up to e, the second loop does nothing and the result is
    // empty.
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= u' ') ++b;
    while (e > b && s[e - 1] <= u' ') --e;
    return String(s.substr(b, e - b));
}

String TrimLeft(StringView s) {
    size_t b = 0;
    while (b < s.size() && s[b] <= u' ') ++b;
    return String(s.substr(b));
}

String TrimRight(StringView s) {
    size_t e = s.size();
    while (e > 0 && s[e - 1] <= u' ') --e;
    return String(s.substr(0, e));
}

String StringReplace(StringView s, StringView oldPattern, StringView newPattern, TReplaceFlags flags) {
    // An empty needle would be found again at the same position, and with rfReplaceAll the loop
    // would never end.
    if (oldPattern.empty()) return String(s);
    // Declared outside the block below because hay and needle become views into them.
    String upperS, upperOld;
    StringView hay = s, needle = oldPattern;
    if (flags & rfIgnoreCase) {
        upperS = AnsiUpperCase(s); // same length as s, so positions carry over
        upperOld = AnsiUpperCase(oldPattern);
        hay = upperS;
        needle = upperOld;
    }
    String out;
    size_t from = 0;
    while (true) {
        const size_t p = hay.find(needle, from);
        if (p == StringView::npos) break;
        // Copied from s, not from hay, so the text around the matches keeps its own case.
        out.append(s.substr(from, p - from));
        out.append(newPattern);
        // Goes on behind the match and never searches the inserted text: replacing every "aa" in
        // "aaa" by "b" gives "ba".
        from = p + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(s.substr(from));
    return out;
}

String StringOfChar(Char ch, Integer count) { return count > 0 ? String(static_cast<size_t>(count), ch) : String(); }

String DupeString(StringView s, Integer count) {
    String out;
    if (count <= 0) return out;
    out.reserve(s.size() * static_cast<size_t>(count));
    for (Integer i = 0; i < count; ++i) out.append(s);
    return out;
}

String ReverseString(StringView s) { return String(s.rbegin(), s.rend()); }

String QuotedStr(StringView s) { return AnsiQuotedStr(s, u'\''); }

String AnsiQuotedStr(StringView s, Char quote) {
    String out;
    // Room for the two outer quotes; inner quotes that are doubled may still make the string grow.
    out.reserve(s.size() + 2);
    out += quote;
    for (Char c : s) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

// With an apostrophe as quote, 'a''b'c gives a'b and sets consumed to 6. A consumed of 0 means
// that s does not start with the quote, while an empty quoted text gives 2.
String AnsiExtractQuotedStr(StringView s, Char quote, Integer* consumed) {
    if (consumed) *consumed = 0;
    if (s.empty() || s[0] != quote) return String();
    String out;
    size_t i = 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            // A quote followed by another stands for one quote in the text, so this test must come
            // before the one that takes it as the closing quote.
            if (i + 1 < s.size() && s[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            ++i; // the closing quote
            if (consumed) *consumed = static_cast<Integer>(i);
            return out;
        }
        out += s[i++];
    }
    // The quote was never closed: the result is everything after the opening quote, and consumed
    // is the whole length.
    if (consumed) *consumed = static_cast<Integer>(i);
    return out;
}

String AnsiDequotedStr(StringView s, Char quote) {
    Integer consumed = 0;
    String out = AnsiExtractQuotedStr(s, quote, &consumed);
    const bool atEnd = static_cast<size_t>(consumed) >= s.size();
    if ((out.empty() || atEnd) && !s.empty() && (s.front() != quote || s.back() != quote || s.size() < 2))
        return String(s);
    return out;
}

bool StartsStr(StringView subText, StringView text) {
    return subText.size() <= text.size() && text.substr(0, subText.size()) == subText;
}

bool EndsStr(StringView subText, StringView text) {
    // The length test must come first, or the unsigned subtraction would wrap and substr would
    // throw.
    return subText.size() <= text.size() && text.substr(text.size() - subText.size()) == subText;
}

bool StartsText(StringView subText, StringView text) {
    if (subText.empty()) return true;
    // Compares exactly as many code units as subText has, using the word sort collation.
    return subText.size() <= text.size() && AnsiSameText(text.substr(0, subText.size()), subText);
}

bool EndsText(StringView subText, StringView text) {
    if (subText.empty()) return true;
    return subText.size() <= text.size() && AnsiSameText(text.substr(text.size() - subText.size()), subText);
}

bool ContainsStr(StringView text, StringView subText) {
    // An empty subText counts as not contained, whereas StartsStr and EndsStr accept it.
    return !subText.empty() && text.find(subText) != StringView::npos;
}

bool ContainsText(StringView text, StringView subText) {
    if (subText.empty()) return false;
    // Searches upper-cased copies instead of using the collator as StartsText does, so the locale
    // in force has no influence.
    return AnsiUpperCase(text).find(AnsiUpperCase(subText)) != String::npos;
}

String LeftStr(StringView s, Integer count) {
    if (count <= 0) return String();
    return String(s.substr(0, static_cast<size_t>(count)));
}

String RightStr(StringView s, Integer count) {
    if (count <= 0) return String();
    // Limits the count to the length, so that the subtraction below cannot wrap.
    const size_t n = std::min(s.size(), static_cast<size_t>(count));
    return String(s.substr(s.size() - n));
}

String MidStr(StringView s, Integer start, Integer count) {
    // A start below 1 moves to 1 without shortening count: MidStr("abc", 0, 2) gives "ab".
    if (start < 1) start = 1;
    // A start past the end has to be caught here, because substr throws for it; a count that is
    // too long is simply clipped.
    if (count <= 0 || static_cast<size_t>(start) > s.size()) return String();
    return String(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

Integer PosEx(StringView subStr, StringView s, Integer offset) { return ::Pos(subStr, s, offset); }

bool IsDelimiter(StringView delimiters, StringView s, Integer index) {
    if (index < 1 || static_cast<size_t>(index) > s.size()) return false;
    return delimiters.find(s[static_cast<size_t>(index - 1)]) != StringView::npos;
}

// Here i is the 1-based position and i - 1 the index, so 0 is free to mean "none": "/" in "a/b/c"
// gives 4.
Integer LastDelimiter(StringView delimiters, StringView s) {
    for (size_t i = s.size(); i > 0; --i)
        if (delimiters.find(s[i - 1]) != StringView::npos) return static_cast<Integer>(i);
    return 0;
}

Cardinal StrLen(const char* s) {
    if (!s) return 0;
    Cardinal n = 0;
    while (s[n]) ++n;
    return n;
}

// Counts code units, so a surrogate pair counts as two.
Cardinal StrLen(const Char* s) {
    if (!s) return 0;
    Cardinal n = 0;
    while (s[n]) ++n;
    return n;
}
