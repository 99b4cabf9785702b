/*
 * Decides whether characters and strings fit the XML rules for text, names and references. The
 * string checks for names run through IsNameLike, which reads whole code points with NextCodePoint
 * and asks the code-point predicates. ASCII text takes shortcuts through a table or a simple scan;
 * these shortcuts must accept only what the general path accepts. All functions are stateless and
 * report a mismatch by their result, not by an exception.
 */
#include "platform/xmlsupport/XmlRules.h"

namespace XmlRules {

bool IsXmlChar(Char c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xFFFD);
}

bool IsXmlCodePoint(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool IsXmlWhiteSpaceOnly(StringView s) {
    for (Char c : s)
        if (!IsXmlWhiteSpace(c)) return false;
    return true;
}

// The gaps between the ranges matter: the signs × (0xD7) and ÷ (0xF7) lie between letters and are
// left out.
bool IsXmlNameStartCodePoint(uint32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, hyphen, full stop and combining marks may follow in a name but not begin one, so "a1" is
// a name and "1a" is not.
bool IsXmlNameCodePoint(uint32_t c) {
    return IsXmlNameStartCodePoint(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXmlPubidChar(Char c) {
    if (c == 0x20 || c == 0xD || c == 0xA) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (char p : std::string_view("-'()+,./:=?;!*#@$_%"))
        if (c == static_cast<Char>(p)) return true;
    return false;
}

namespace {
// Reads one code point at i (a surrogate pair as one); 0xFFFFFFFF for a broken pair.
uint32_t NextCodePoint(StringView s, size_t& i) {
    // The caller ensures i is inside s. The index moves on by one unit, or by two for a full pair:
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    Char c = s[i++];
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            Char lo = s[i++];
            return 0x10000u + ((static_cast<uint32_t>(c) - 0xD800u) << 10) + (lo - 0xDC00u);
        }
        return 0xFFFFFFFFu;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFFFFFFu;
    return c;
}

// Classes of the ASCII characters in names: 1 may start a name, 2 may follow in one.
constexpr auto kAsciiNameClass = [] {
    struct Table {
        uint8_t v[128] = {};
    } t;
    for (int c = 0; c < 128; ++c) {
        const bool start = c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool follow = start || c == '-' || c == '.' || (c >= '0' && c <= '9');
        // A letter gets 3, a digit or hyphen 2, and a space 0. Only indexes below 128 exist, so
        // users of the table test the range first.
        t.v[c] = static_cast<uint8_t>((start ? 1 : 0) | (follow ? 2 : 0));
    }
    return t;
}();

bool IsNameLike(StringView s, bool needStart, bool allowColon) {
    if (s.empty()) return false;
    // names are ASCII almost always: those need no code-point decoding
    {
        size_t k = 0;
        const Char c0 = s[0];
        // A first character that fails here is not refused yet; the general loop below gives the
        // verdict.
        if (c0 < 128 && (kAsciiNameClass.v[c0] & (needStart ? 1 : 2)) && (allowColon || c0 != ':')) {
            for (k = 1; k < s.size(); ++k) {
                const Char c = s[k];
                // One character beyond ASCII ends the shortcut, and the general loop then starts
                // again at the first character.
                if (c >= 128) break;
                if (!(kAsciiNameClass.v[c] & 2) || (!allowColon && c == ':')) return false;
            }
            if (k == s.size()) return true;
        }
    }
    size_t i = 0;
    bool first = true;
    while (i < s.size()) {
        uint32_t cp = NextCodePoint(s, i);
        if (cp == 0xFFFFFFFFu) return false;
        if (!allowColon && cp == ':') return false;
        bool ok = (first && needStart) ? IsXmlNameStartCodePoint(cp) : IsXmlNameCodePoint(cp);
        if (!ok) return false;
        first = false;
    }
    return true;
}
} // namespace

bool IsXmlName(StringView s) {
    // the usual ASCII name without the general loop's tests per character
    const size_t n = s.size();
    // Can only confirm a name. Everything else, the empty string included, falls through to
    // IsNameLike.
    if (n > 0 && s[0] < 128 && (kAsciiNameClass.v[s[0]] & 1)) {
        size_t k = 1;
        while (k < n && s[k] < 128 && (kAsciiNameClass.v[s[k]] & 2)) ++k;
        if (k == n) return true;
    }
    return IsNameLike(s, true, true);
}
bool IsXmlNmtoken(StringView s) { return IsNameLike(s, false, true); }
bool IsXmlNCName(StringView s) { return IsNameLike(s, true, false); }

bool IsXmlQName(StringView s) {
    size_t p = s.find(u':');
    if (p == StringView::npos) return IsXmlNCName(s);
    // Splits at the first colon only; a second one lands in the local part, where IsXmlNCName
    // refuses it, so "a:b:c" fails. ":b" and "a:" fail on their empty half.
    return IsXmlNCName(s.substr(0, p)) && IsXmlNCName(s.substr(p + 1));
}

bool IsXmlCharRef(StringView s) {
    if (s.size() < 4 || s[0] != u'&' || s[1] != u'#' || s.back() != u';') return false;
    // Leaves out "&#" and the semicolon: "&#65;" has five units, so two remain, "65". Only the
    // form is tested, not the number's value.
    StringView digits = s.substr(2, s.size() - 3);
    bool hex = false;
    if (!digits.empty() && digits[0] == u'x') {
        hex = true;
        digits.remove_prefix(1);
    }
    // Catches "&#x;", which passes the length test but has no digit after the x.
    if (digits.empty()) return false;
    for (Char c : digits) {
        bool ok = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!ok) return false;
    }
    return true;
}

bool IsXmlEntityRef(StringView s) {
    if (s.size() < 3 || s[0] != u'&' || s.back() != u';') return false;
    return IsXmlName(s.substr(1, s.size() - 2));
}

// The comparison is case-sensitive, so "LT" gives 0. Zero can mean "no such name" because it is
// none of the five characters.
Char PredefinedEntityChar(StringView name) {
    if (name == u"lt") return u'<';
    if (name == u"gt") return u'>';
    if (name == u"amp") return u'&';
    if (name == u"apos") return u'\'';
    if (name == u"quot") return u'"';
    return 0;
}

bool IsXmlPredefinedEntityName(StringView s) { return PredefinedEntityChar(s) != 0; }

bool IsXmlChars(StringView s) {
    size_t i = 0;
    // the ASCII front needs no code-point decoding
    while (i < s.size() && s[i] < 0x80 && (s[i] >= 0x20 || IsXmlWhiteSpace(s[i]))) ++i;
    // Continues where the ASCII run stopped. A control character such as U+0001 ends that run and
    // is refused here.
    while (i < s.size()) {
        uint32_t cp = NextCodePoint(s, i);
        if (cp == 0xFFFFFFFFu || !IsXmlCodePoint(cp)) return false;
    }
    return true;
}

} // namespace XmlRules
