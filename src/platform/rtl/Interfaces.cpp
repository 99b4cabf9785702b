/*
 * Orders GUIDs, converts them to and from braced text, and draws new random ones. Parsing checks
 * the whole text first and only then hands it to the header's compile-time reader, which reports
 * no errors itself. The functions share no state and can be called in any order.
 */
#include "platform/rtl/Interfaces.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/SysInfo.h"
#include "platform/rtl/SysUtils.h"

// Numeric on the first three fields, then bytewise on D4, so two values tie exactly when
// operator== holds.
bool TGUID::operator<(const TGUID& o) const {
    if (D1 != o.D1) return D1 < o.D1;
    if (D2 != o.D2) return D2 < o.D2;
    if (D3 != o.D3) return D3 < o.D3;
    return std::memcmp(D4, o.D4, 8) < 0;
}

String GUIDToString(const TGUID& g) {
    // The text takes 38 characters plus the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                  g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return AsciiToString(buf);
}

TGUID StringToGUID(const String& s) {
    auto bad = [&]() -> TGUID { throw EConvertError(u"'" + s + u"' is not a valid GUID value"); };
    if (s.size() != 38 || s[0] != u'{' || s[37] != u'}') return bad();
    std::string a(38, ' ');
    for (size_t i = 0; i < 38; ++i) {
        const Char c = s[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (i == 0 || i == 37) {
            a[i] = static_cast<char>(c);
        } else if (dash) {
            if (c != u'-') return bad();
            a[i] = '-';
        } else {
            // QxHexDigit turns a non-hex character into 0, so without this check a mistyped digit
            // would yield a wrong GUID instead of EConvertError.
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return bad();
            a[i] = static_cast<char>(c);
        }
    }
    return QxGuid(a.c_str());
}

// Every GUID is drawn from the kernel's pool: a per-thread generator seeded with one 32-bit value repeats
// another thread's sequence after some tens of thousands of threads, and a forked child repeats its parent's.
TGUID CreateGUID() {
    uint64_t ab[2];
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal; the loop
    // continues after the bytes already received.
    for (size_t got = 0; got < sizeof ab;) {
        const ssize_t n = ::getrandom(reinterpret_cast<char*>(ab) + got, sizeof ab - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            EOSError e(u"getrandom: " + SysErrorMessage(static_cast<Cardinal>(errno)));
            e.ErrorCode = static_cast<Cardinal>(errno);
            throw e;
        }
        got += static_cast<size_t>(n);
    }
    TGUID g;
    const uint64_t a = ab[0], b = ab[1];
    g.D1 = static_cast<uint32_t>(a >> 32);
    g.D2 = static_cast<uint16_t>(a >> 16);
    // Keeps 12 random bits under version digit 4: 0xABCD becomes 0x4BCD.
    g.D3 = static_cast<uint16_t>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(b >> (8 * i));
    // The top two bits become the variant, binary 10: 0xFF becomes 0xBF. With the version digit,
    // 122 of 128 bits stay random.
    g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);
    return g;
}
