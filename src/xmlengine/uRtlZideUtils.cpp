/*
 * Trims and collapses white space, splits qualified names, and converts between plain text and
 * text with XML references. Escaping and resolving are the two opposite directions; resolving
 * scans the text once, checks it unit by unit and hands character references to XmlCharRefToStr.
 * The routines keep no state between calls and return new strings. Failures surface in two ways:
 * the name extractors and the reference conversions raise exceptions, while the splitter and the
 * parenthesis routine report through a bool.
 */
#include "xmlengine/uRtlZideUtils.h"

#include <cmath>

#include "platform/xmlsupport/WideStrUtils.h"
#include "platform/xmlsupport/XmlRules.h"

using namespace XmlRules;

String XmlTrimWhiteSpace(const String& s) {
    // The kept range is [b, e). For text that is all white space b runs up to e, and the result is
    // empty.
    size_t b = 0, e = s.size();
    while (b < e && IsXmlWhiteSpace(s[b])) ++b;
    while (e > b && IsXmlWhiteSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

namespace {
template <class IsWs> String CollapseRuns(const String& s, IsWs isWs) {
    String out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size() && isWs(s[i])) ++i;
    bool seen = false;
    for (; i < s.size(); ++i) {
        if (isWs(s[i])) {
            seen = true;
            continue;
        }
        // The blank is written only once another character follows, which drops a trailing run.
        // With XML white space, two blanks, a, blank, tab, b, blank becomes a, one blank, b.
        if (seen) out += u' ';
        seen = false;
        out += s[i];
    }
    return out;
}
} // namespace

String XmlCollapseWhiteSpace(const String& s) { return CollapseRuns(s, [](Char c) { return IsXmlWhiteSpace(c); }); }

String XmlNormalizeSpaces(const String& s) { return CollapseRuns(s, [](Char c) { return c == u' '; }); }

String XmlStripParentheses(const String& s, bool& failed) {
    String t = XmlTrimWhiteSpace(s);
    // The length test keeps a lone parenthesis from counting as both the opening and the closing
    // one. An empty pair succeeds with an empty result, so failed is what tells it from a
    // mismatch.
    if (t.size() >= 2 && t.front() == u'(' && t.back() == u')') {
        failed = false;
        return XmlTrimWhiteSpace(t.substr(1, t.size() - 2));
    }
    failed = true;
    return String();
}

bool XmlSplitQualifiedName(const String& qName, String& prefix, String& localName) {
    size_t p = qName.find(u':');
    if (p == String::npos) {
        if (IsXmlNCName(qName)) {
            prefix.clear();
            localName = qName;
            return true;
        }
    } else {
        // The split is at the first colon. A second one ends up in the local part and fails the
        // NCName test, so a:b:c is refused, as is a name with an empty prefix.
        String pre = qName.substr(0, p), loc = qName.substr(p + 1);
        if (IsXmlNCName(pre) && IsXmlNCName(loc)) {
            prefix = pre;
            localName = loc;
            return true;
        }
    }
    // On failure both outputs are emptied, so a caller never sees the previous values.
    prefix.clear();
    localName.clear();
    return false;
}

String XmlExtractPrefix(const String& qName) {
    String prefix, local;
    if (!XmlSplitQualifiedName(qName, prefix, local)) throw EInvalid_Character_Err(u"Invalid character error.");
    return prefix;
}

String XmlExtractLocalName(const String& qName) {
    String prefix, local;
    if (!XmlSplitQualifiedName(qName, prefix, local)) throw EInvalid_Character_Err(u"Invalid character error.");
    return local;
}

String XmlQuotesToCharRefs(const String& s) {
    String out;
    out.reserve(s.size());
    for (Char c : s) {
        // Numeric references are used because XmlResolveReferences replaces them even when it
        // leaves predefined entities as written.
        if (c == u'"')
            out += u"&#34;";
        else if (c == u'\'')
            out += u"&#39;";
        else
            out += c;
    }
    return out;
}

bool IsPredefinedEntityRefAt(const String& s, Integer index) {
    static const char* const names[] = {"quot;", "amp;", "apos;", "lt;", "gt;"};
    if (index < 1) return false;
    for (const char* n : names) {
        size_t len = std::char_traits<char>::length(n);
        // A name that would run past the end is passed over, but a shorter one later in the list
        // may still fit.
        if (static_cast<size_t>(index - 1) + len > s.size()) continue;
        bool ok = true;
        for (size_t k = 0; k < len && ok; ++k) {
            Char c = s[index - 1 + k];
            if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
            ok = c == static_cast<Char>(n[k]);
        }
        if (ok) return true;
    }
    return false;
}

String XmlEscapeMarkupChars(const String& s) {
    String out;
    out.reserve(s.size() + s.size() / 8);
    for (size_t i = 0; i < s.size(); ++i) {
        Char c = s[i];
        switch (c) {
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&':
            // The index is 1-based and points behind the ampersand: for a&lt; the ampersand has i
            // = 1, and 3 is the position of the l. A reference already in place is kept, so
            // escaping twice does not double it. Numeric references are not recognised here, and
            // their ampersand is escaped.
            if (IsPredefinedEntityRefAt(s, static_cast<Integer>(i) + 2))
                out += c;
            else
                out += u"&amp;";
            break;
        default: out += c;
        }
    }
    return out;
}

namespace {
[[noreturn]] void NotACharRef(const String& ref) { throw EConvertError(ref + u" is not a valid XmlCharRef value."); }
} // namespace

Integer XmlCharRefToCodePoint(const String& ref) {
    if (!IsXmlCharRef(ref)) NotACharRef(ref);
    bool hex = ref[2] == u'x';
    // The syntax check above guarantees these offsets. In &#x41; (6 characters) 2 digits are taken
    // from offset 3, in &#65; (5 characters) 2 digits from offset 2.
    String digits = ref.substr(hex ? 3 : 2, ref.size() - (hex ? 4 : 3));
    Int64 v = 0;
    for (Char c : digits) {
        // Setting bit 0x20 folds A to F onto a to f, so both cases give 10 to 15.
        int d = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
        v = v * (hex ? 16 : 10) + d;
        // Testing after each digit keeps v far from overflowing 64 bits, however long the
        // reference is.
        if (v > 0x7FFFFFFF) throw EConvertError(u"'" + digits + u"' is not a valid integer value");
    }
    // IsXmlChar takes a single UTF-16 unit, so it is asked only below 0x10000. Surrogate values
    // are excluded separately, as they are no characters on their own.
    bool ok = v < 0x110000 && (v >= 0x10000 || (IsXmlChar(static_cast<Char>(v)) && !(v >= 0xD800 && v <= 0xDFFF)));
    if (!ok) NotACharRef(ref);
    return static_cast<Integer>(v);
}

String XmlCharRefToStr(const String& ref) {
    TUtilsCustomWideStr buf;
    buf.AddUCS4Char(static_cast<uint32_t>(XmlCharRefToCodePoint(ref)));
    return buf.Value();
}

String XmlCodePointToHexCharRef(Integer c) {
    static const char hexDigits[] = "0123456789ABCDEF";
    String digits;
    // Unsigned, so that the shift brings in zeros and the loop ends for a negative value too.
    uint32_t v = static_cast<uint32_t>(c);
    // The body runs at least once, so 0 gives &#x0;. The lowest digit comes first, hence the
    // insertion at the front.
    do {
        digits.insert(digits.begin(), static_cast<Char>(hexDigits[v & 0xF]));
        v >>= 4;
    } while (v != 0);
    return u"&#x" + digits + u";";
}

bool XmlHasDeclaredEntityRef(StringView s) {
    for (size_t i = s.find(u'&'); i != StringView::npos; i = s.find(u'&', i + 1)) {
        if (i + 1 < s.size() && s[i + 1] == u'#') continue;
        const size_t semi = s.find(u';', i + 1);
        // If no semicolon follows this ampersand, none follows a later one either, so the scan can
        // stop.
        if (semi == StringView::npos) return false;
        if (!PredefinedEntityChar(s.substr(i + 1, semi - i - 1))) return true;
    }
    return false;
}

bool XmlVersionIsOneDot(const String& v) { return v.size() >= 2 && v[0] == u'1' && v[1] == u'.'; }

double XPathRound(double x) {
    // Returning zero unchanged keeps the sign of a negative zero.
    if (std::isnan(x) || std::isinf(x) || x == 0.0) return x;
    // x + 0.5 is not exact just below one half nor from 2^52 on; the fraction x - floor(x) always is
    double a = std::floor(x);
    // Halves go towards positive infinity: 2.5 gives 3, and -2.5 has floor -3 and fraction 0.5,
    // which gives -2.
    if (x - a >= 0.5) a += 1.0;
    // XPath wants negative zero for results from -0.5 up to zero. For -0.2 the floor is -1 and the
    // fraction 0.8, so a becomes plain zero and loses the sign.
    if (a == 0.0 && x < 0) return -0.0;
    return a;
}

String XmlResolveReferences(const String& s) { return XmlResolveReferences(s, true); }

String XmlResolveReferences(const String& s, bool predefinedEntities) {
    TUtilsCustomWideStr buf;
    size_t i = 0;
    // A byte order mark is copied unchecked only at the very start; elsewhere it goes through
    // IsXmlChar like any other character.
    if (!s.empty() && s[0] == 0xFEFF) {
        buf.AddWideChar(s[0]);
        i = 1;
    }
    while (i < s.size()) {
        Char c = s[i];
        // Pairs are consumed whole below, so a low surrogate seen here has no high one before it,
        // wherever it stands in the text.
        if (c >= 0xDC00 && c <= 0xDFFF) throw EConvertError(u"String must not start with a UTF-16 low surrogate.");
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size()) throw EConvertError(u"String must not end with a UTF-16 high surrogate.");
            buf.AddWideChar(c);
            c = s[++i];
            if (!(c >= 0xDC00 && c <= 0xDFFF))
                throw EConvertError(
                    u"String contains an UTF-16 high surrogate without its corresponding low surrogate.");
            buf.AddWideChar(c);
            ++i;
            continue;
        }
        if (!IsXmlChar(c)) throw EConvertError(u"String contains an invalid character.");
        if (c == u'&') {
            size_t semi = s.find(u';', i + 1);
            if (semi == String::npos) throw EConvertError(u"String contains an '&' without a ';'.");
            String ref = s.substr(i, semi - i + 1);
            if (IsXmlEntityRef(ref)) {
                // With the flag off pc stays 0, and the reference is copied as written, just like
                // one to any other entity.
                Char pc = predefinedEntities ? PredefinedEntityChar(StringView(ref).substr(1, ref.size() - 2)) : 0;
                if (pc)
                    buf.AddWideChar(pc);
                else
                    buf.AddWideString(ref);
            } else if (IsXmlCharRef(ref)) {
                buf.AddWideString(XmlCharRefToStr(ref));
            } else {
                throw EConvertError(u"String contains an invalid reference " + ref + u".");
            }
            // Scanning resumes behind the semicolon, so replaced text is not resolved again:
            // &#38;lt; gives &lt; and not a less-than sign.
            i = semi + 1;
            continue;
        }
        buf.AddWideChar(c);
        ++i;
    }
    return buf.Value();
}
