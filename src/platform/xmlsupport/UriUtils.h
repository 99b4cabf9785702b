// URI helpers after RFC 3986: parsing into components, resolution of references, file paths.
#pragma once

#include "platform/rtl/SysUtils.h"

struct TUriComponents {
    String Scheme;
    String Authority;
    String Path;
    String Query;
    String Fragment;
    bool HasScheme = false;
    bool HasAuthority = false;
    bool HasQuery = false;
    bool HasFragment = false;
};

namespace UriUtils {

// Splits a URI reference into its five components (never fails: any text is taken apart).
TUriComponents ParseUriReference(const String& uri);
String ComposeUri(const TUriComponents& c);
// A valid scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool IsValidScheme(const String& scheme);
// The reference starts with a valid scheme and a colon.
bool HasUriScheme(const String& uri);
// Absolute URI: a scheme, a colon and a non-empty hierarchical or opaque part, no fragment.
bool IsAbsoluteUri(const String& uri);
// Syntax check of a URI reference: allowed characters and well-formed percent escapes.
bool IsUriReference(const String& uri);
// Resolves Reference against Base (RFC 3986 section 5.2, with dot-segment removal).
String ResolveRelativeUri(const String& base, const String& reference);
String RemoveDotSegments(const String& path);
// "/a b/c" -> "file:///a%20b/c"; relative paths stay relative references.
String FilenameToUri(const String& path);
// "file:///a%20b/c" -> "/a b/c"; false when the URI is no file URI.
bool UriToFilename(const String& uri, String& path);

} // namespace UriUtils
