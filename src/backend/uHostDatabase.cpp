/*
 * Turns the text of a database location into a THostDatabase and back into text for display. Parse
 * tells the two engines apart by prefix, ignoring case, and raises EHostDatabase for text it
 * cannot use; Display writes the fields in the same form but leaves out the password, so its text
 * does not always parse back to an equal value.
 */
#include "backend/uHostEngine.h"

#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"

String THostDatabase::Display() const {
    if (Engine == THostEngineKind::SQLite) return u"sqlite:" + Path;
    String who = User.empty() ? String() : User + u"@";
    return u"firebird://" + who + Host + u":" + IntToStr(Port) + (Path.empty() || Path[0] != u'/' ? u"/" : u"") + Path;
}

THostDatabase THostDatabase::Parse(const String& AText) {
    THostDatabase d;
    const String lower = LowerCase(AText);
    if (lower.rfind(u"firebird://", 0) != 0) {
        d.Path = lower.rfind(u"sqlite:", 0) == 0 ? AText.substr(7) : AText;
        if (d.Path.empty()) throw EHostDatabase(u"The database location names no file: \"" + AText + u"\"");
        if (AText.find(u"://") != String::npos && lower.rfind(u"sqlite:", 0) != 0)
            throw EHostDatabase(u"Unknown kind of database: \"" + AText + u"\" (\"sqlite:PATH\" or \"firebird://HOST:PORT/PATH\")");
        return d;
    }
    d.Engine = THostEngineKind::Firebird;
    String rest = AText.substr(11);
    const size_t slash = rest.find(u'/');
    // Guarantees a nonempty path, which the Path[0] test below relies on.
    if (slash == String::npos || slash + 1 >= rest.size())
        throw EHostDatabase(u"The Firebird location names no database: \"" + AText + u"\"");
    String authority = rest.substr(0, slash);
    // "firebird://host:port//abs/path" and "firebird://host:port/abs/path" both name /abs/path
    d.Path = rest.substr(slash + 1);
    // one leading slash: "//srv/db" is the same file as "/srv/db"
    while (d.Path.size() > 1 && d.Path[0] == u'/' && d.Path[1] == u'/') d.Path.erase(0, 1);
    if (d.Path[0] != u'/') d.Path = u"/" + d.Path;
    if (d.Path == u"/") throw EHostDatabase(u"The Firebird location names no database: \"" + AText + u"\"");
    // The last "@" and then the first ":" split, so a password may hold both:
    // "ann:p@w:1@srv:3051/db" gives user "ann", password "p@w:1", host "srv".
    const size_t at = authority.rfind(u'@');
    if (at != String::npos) {
        const String user = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const size_t colon = user.find(u':');
        d.User = colon == String::npos ? user : user.substr(0, colon);
        if (colon != String::npos) d.Password = user.substr(colon + 1);
    }
    const size_t colon = authority.rfind(u':');
    d.Host = colon == String::npos ? authority : authority.substr(0, colon);
    if (colon != String::npos) {
        const String port = authority.substr(colon + 1);
        // Empty or non-numeric text becomes -1 and fails the range test too.
        const Integer p = StrToIntDef(port, -1);
        if (p <= 0 || p > 65535) throw EHostDatabase(u"Not a port: \"" + port + u"\" in \"" + d.Display() + u"\"");
        d.Port = p;
    }
    if (d.Host.empty()) d.Host = u"localhost";
    return d;
}

