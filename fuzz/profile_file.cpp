// Profile files ("*.ap") of any content: loaded into the three outputs or refused with an error, never a
// crash or a huge allocation; what loads is written back and must load again.
#include <cstdint>

#include "profiler/uProfilerStatistics.h"
#include "runtime/iDisposable.h"
#include "system/uQRLMemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    TQRLMemoryStream stream(TBytes(data, data + size));
    TQxProfile profile;
    try {
        profile = CFxProfilerOutputStatistic::ReadProfile(nullptr, &stream, u"fuzz.ap");
    } catch (const Exception&) {
        return 0;
    }
    TQRLMemoryStream again;
    CFxProfilerOutputStatistic::WriteProfile(profile, &again);
    for (auto* o : {&profile.ByAreaClassMethod, &profile.ByAreaMethod, &profile.ByArea})
        Dispose<IPtr<IQxProfilerOutput>>::Now(*o);
    again.Seek(0, soBeginning);
    TQxProfile reread = CFxProfilerOutputStatistic::ReadProfile(nullptr, &again, u"again.ap");
    for (auto* o : {&reread.ByAreaClassMethod, &reread.ByAreaMethod, &reread.ByArea})
        Dispose<IPtr<IQxProfilerOutput>>::Now(*o);
    return 0;
}
