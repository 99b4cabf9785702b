// Provisional formatter; the full one replaces it.
#include "platform/rtl/SysUtils.h"

String IntToStr(Int64 v) { return AsciiToString(std::to_string(v)); }

String Format(const String& fmt, TVarRecs args) {
    String out;
    const TVarRec* a = args.begin();
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%') {
            out += fmt[i];
            continue;
        }
        ++i;
        if (i < fmt.size() && fmt[i] == u'%') {
            out += u'%';
            continue;
        }
        size_t idx = next;
        size_t j = i;
        while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') ++j;
        if (j < fmt.size() && fmt[j] == u':') {
            idx = std::stoul(ToUtf8(fmt.substr(i, j - i)));
            i = j + 1;
        }
        if (i >= fmt.size() || idx >= args.size())
            throw EConvertError(u"Format '" + fmt + u"' invalid or incompatible with argument");
        const TVarRec& r = a[idx];
        next = idx + 1;
        switch (fmt[i]) {
        case u's': out += r.VType == TVarRec::vtChar ? String(1, r.VChar) : r.VString; break;
        case u'd': out += IntToStr(r.VInt64); break;
        default: throw EConvertError(u"Format '" + fmt + u"' invalid or incompatible with argument");
        }
    }
    return out;
}
