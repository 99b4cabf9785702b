/*
 * Splits URI references into components, joins them again, checks their characters, resolves a
 * reference against a base, and converts between file paths and file URIs. The scheme test, the
 * absolute test, resolution and UriToFilename all work on the result of ParseUriReference. Its Has
 * flags keep a missing part apart from an empty one, and ComposeUri writes the delimiters by these
 * flags alone. Parsing decodes no escapes and rejects nothing, so IsUriReference checks the syntax
 * separately. No state is kept between calls.
 */
#include "platform/xmlsupport/UriUtils.h"

namespace UriUtils {

namespace {
bool IsAlpha(Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(Char c) { return c >= '0' && c <= '9'; }
bool IsHex(Char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
} // namespace

bool IsValidScheme(const String& s) {
    if (s.empty() || !IsAlpha(s[0])) return false;
    for (Char c : s)
        if (!(IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

TUriComponents ParseUriReference(const String& uri) {
    TUriComponents c;
    String rest = uri;
    size_t colon = rest.find(u':');
    size_t firstDelim = rest.find_first_of(u"/?#");
    // A colon behind the first slash, question mark or hash belongs to a later part, so "a/b:c"
    // has no scheme. With an invalid scheme, as in "1a:b", the whole text goes on as a path.
    if (colon != String::npos && (firstDelim == String::npos || colon < firstDelim) &&
        IsValidScheme(rest.substr(0, colon))) {
        c.Scheme = rest.substr(0, colon);
        c.HasScheme = true;
        rest = rest.substr(colon + 1);
    }
    // The fragment is cut off before the query because it may contain a question mark: "a#b?c"
    // gives path a and fragment b?c, with no query.
    size_t hash = rest.find(u'#');
    if (hash != String::npos) {
        c.Fragment = rest.substr(hash + 1);
        c.HasFragment = true;
        rest.resize(hash);
    }
    size_t q = rest.find(u'?');
    if (q != String::npos) {
        c.Query = rest.substr(q + 1);
        c.HasQuery = true;
        rest.resize(q);
    }
    // Query and fragment are gone by now, so only a slash can end the authority: "//h/p" gives h
    // and /p. "///p" gives an empty authority with HasAuthority set.
    if (rest.size() >= 2 && rest[0] == u'/' && rest[1] == u'/') {
        size_t end = rest.find(u'/', 2);
        c.HasAuthority = true;
        c.Authority = rest.substr(2, end == String::npos ? String::npos : end - 2);
        rest = end == String::npos ? String() : rest.substr(end);
    }
    c.Path = rest;
    return c;
}

String ComposeUri(const TUriComponents& c) {
    String r;
    if (c.HasScheme) r += c.Scheme + u":";
    if (c.HasAuthority) r += u"//" + c.Authority;
    r += c.Path;
    if (c.HasQuery) r += u"?" + c.Query;
    if (c.HasFragment) r += u"#" + c.Fragment;
    return r;
}

bool HasUriScheme(const String& uri) { return ParseUriReference(uri).HasScheme; }

bool IsUriReference(const String& uri) {
    static const std::u16string_view allowed =
        u"-._~:/?#[]@!$&'()*+,;=";
    size_t hashes = 0;
    for (size_t i = 0; i < uri.size(); ++i) {
        Char c = uri[i];
        if (c == u'%') {
            // Both digits must lie inside the text, so a trailing "%4" fails.
            if (i + 2 >= uri.size() + 0 || !IsHex(uri[i + 1]) || !IsHex(uri[i + 2])) return false;
            i += 2;
            continue;
        }
        if (c == u'#' && ++hashes > 1) return false;
        if (IsAlpha(c) || IsDigit(c) || allowed.find(c) != std::u16string_view::npos) continue;
        return false;
    }
    return true;
}

bool IsAbsoluteUri(const String& uri) {
    if (!IsUriReference(uri)) return false;
    TUriComponents c = ParseUriReference(uri);
    if (!c.HasScheme || c.HasFragment) return false;
    // "a:" fails because nothing follows the scheme, while "a:b" and "a:?" pass.
    return c.HasAuthority || !c.Path.empty() || c.HasQuery;
}

// Moves the path piece by piece from in to out; every round shortens in, so the loop ends. For
// "/a/b/../c", out grows to "/a/b", is cut back to "/a" and ends as "/a/c".
String RemoveDotSegments(const String& path) {
    String in = path, out;
    while (!in.empty()) {
        if (in.rfind(u"../", 0) == 0)
            in.erase(0, 3);
        else if (in.rfind(u"./", 0) == 0)
            in.erase(0, 2);
        else if (in.rfind(u"/./", 0) == 0)
            in.erase(0, 2);
        else if (in == u"/.")
            in = u"/";
        else if (in.rfind(u"/../", 0) == 0 || in == u"/..") {
            in = in == u"/.." ? String(u"/") : in.substr(3);
            // Drops the last segment together with its slash. When out is already empty a surplus
            // ".." has no effect, so "/../a" becomes "/a".
            size_t p = out.rfind(u'/');
            out.resize(p == String::npos ? 0 : p);
        } else if (in == u"." || in == u"..")
            in.clear();
        else {
            // The search starts behind a leading slash; otherwise it would find that same slash
            // and move an empty piece forever.
            size_t start = in[0] == u'/' ? 1 : 0;
            size_t p = in.find(u'/', start);
            out += in.substr(0, p);
            in = p == String::npos ? String() : in.substr(p);
        }
    }
    return out;
}

String ResolveRelativeUri(const String& base, const String& reference) {
    TUriComponents r = ParseUriReference(reference), b = ParseUriReference(base), t;
    if (r.HasScheme) {
        t = r;
        t.Path = RemoveDotSegments(r.Path);
    } else {
        if (r.HasAuthority) {
            t.HasAuthority = true;
            t.Authority = r.Authority;
            t.Path = RemoveDotSegments(r.Path);
            t.HasQuery = r.HasQuery;
            t.Query = r.Query;
        } else {
            if (r.Path.empty()) {
                t.Path = b.Path;
                t.HasQuery = r.HasQuery || b.HasQuery;
                t.Query = r.HasQuery ? r.Query : b.Query;
            } else {
                if (r.Path[0] == u'/')
                    t.Path = RemoveDotSegments(r.Path);
                else {
                    String merged;
                    if (b.HasAuthority && b.Path.empty())
                        merged = u"/" + r.Path;
                    else {
                        // The base's last segment gives way to the reference: "/a/b" and "c" merge
                        // to "/a/c".
                        size_t p = b.Path.rfind(u'/');
                        merged = (p == String::npos ? String() : b.Path.substr(0, p + 1)) + r.Path;
                    }
                    t.Path = RemoveDotSegments(merged);
                }
                t.HasQuery = r.HasQuery;
                t.Query = r.Query;
            }
            t.HasAuthority = b.HasAuthority;
            t.Authority = b.Authority;
        }
        t.HasScheme = b.HasScheme;
        t.Scheme = b.Scheme;
    }
    // The fragment comes from the reference alone; one in the base is dropped.
    t.HasFragment = r.HasFragment;
    t.Fragment = r.Fragment;
    return ComposeUri(t);
}

// Escapes UTF-8 bytes, not characters, so é becomes "%C3%A9". A percent sign turns into "%25",
// which keeps it from being read as an escape on the way back.
String FilenameToUri(const String& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string utf8 = ToUtf8(path);
    String enc;
    for (unsigned char ch : utf8) {
        Char c = ch;
        if (ch < 0x80 && (IsAlpha(c) || IsDigit(c) || String(u"-._~/!$&'()*+,;=:@").find(c) != String::npos))
            enc += c;
        else {
            enc += u'%';
            enc += static_cast<Char>(hex[ch >> 4]);
            enc += static_cast<Char>(hex[ch & 15]);
        }
    }
    if (!path.empty() && path[0] == PathDelim) return u"file://" + enc;
    return enc;
}

bool UriToFilename(const String& uri, String& path) {
    TUriComponents c = ParseUriReference(uri);
    if (!c.HasScheme || (c.Scheme != u"file" && c.Scheme != u"FILE")) return false;
    if (c.HasAuthority && !c.Authority.empty() && c.Authority != u"localhost") return false;
    // Bytes are collected first and converted as a whole, since one character's UTF-8 sequence can
    // span several escapes.
    std::string bytes;
    for (size_t i = 0; i < c.Path.size(); ++i) {
        if (c.Path[i] == u'%' && i + 2 < c.Path.size() + 0 && IsHex(c.Path[i + 1]) && IsHex(c.Path[i + 2])) {
            // Setting bit 0x20 folds upper case to lower, so 'C' and 'c' both give 12.
            auto hv = [](Char h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; };
            bytes += static_cast<char>(hv(c.Path[i + 1]) * 16 + hv(c.Path[i + 2]));
            i += 2;
        } else {
            bytes += ToUtf8(String(1, c.Path[i]));
        }
    }
    path = FromUtf8(bytes);
    return true;
}

} // namespace UriUtils
