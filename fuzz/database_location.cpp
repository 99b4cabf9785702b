// A database location as the configuration names it (Client.DefaultConnection, kbserver --database):
// "sqlite:PATH", a path, or "firebird://USER:PASSWORD@HOST:PORT/PATH". Whatever the text, the reading raises
// a clear error or answers a location whose shown form keeps the password out and reads back the same.
#include <cstdint>

#include "FuzzSupport.h"

#include "backend/uHostEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize > 4096) return 0;
    const String text = FromUtf8(std::string(reinterpret_cast<const char*>(AData), ASize));
    THostDatabase d;
    try {
        d = THostDatabase::Parse(text);
    } catch (const EAssertionFailed& E) {
        FuzzFault("an assertion on a location", ToUtf8(E.Message()));
    } catch (const Exception&) {
        return 0;
    }
    if (d.Path.empty()) FuzzFault("a location without a database");
    if (d.Engine != THostEngineKind::Firebird) return 0;
    if (d.Port <= 0 || d.Port > 65535) FuzzFault("a port out of range");
    const String shown = d.Display();
    if (!d.Password.empty() && d.User.find(d.Password) == String::npos && d.Host.find(d.Password) == String::npos &&
        d.Path.find(d.Password) == String::npos && shown.find(u":" + d.Password + u"@") != String::npos)
        FuzzFault("the password shows", ToUtf8(shown));
    try {
        const THostDatabase again = THostDatabase::Parse(shown);
        if (again.Host != d.Host || again.Port != d.Port || again.Path != d.Path || again.User != d.User)
            FuzzFault("the shown form reads back otherwise", ToUtf8(shown));
    } catch (const Exception& E) {
        FuzzFault("the shown form does not read back", ToUtf8(shown) + ": " + ToUtf8(E.Message()));
    }
    return 0;
}
