// Class and method texts of any shape, as a loaded profile file carries them: the decoding areas name them,
// the decoders split them, the persist-action parameters are laid out and the backend data is dumped, or a
// framework error is raised; never a crash or a hang. The input (Latin-1) is an area selector byte, then the
// class text and the method text separated by U+0001.
#include <cstdint>

#include "profilerviews/rProfilerPSAWrapper.h"
#include "profilerviews/rProfilerSCRWrapper.h"
#include "profilerviews/rProfilerSRVWrapper.h"
#include "profilerviews/rProfilerTCPWrapper.h"
#include "profiler/uProfilerMethodCallData.h"
#include "system/QALPcre.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16 * 1024) return 0;
    static const bool loaded = (InitializePCRE(), true);
    (void)loaded;
    static IPtr<IQxProfilerArea> areas[] = {
        IPtr<IQxProfilerArea>(new TQxProfilerDecodingAreaPSA), IPtr<IQxProfilerArea>(new TQxProfilerDecodingAreaSCR),
        IPtr<IQxProfilerArea>(new TQxProfilerDecodingAreaTCP),
        IPtr<IQxProfilerArea>(new TQxProfilerDecodingAreaAppServer)};
    const String text(data + 1, data + size);
    const size_t split = text.find(u'\x01');
    const String cls = split == String::npos ? String() : text.substr(0, split);
    const String method = split == String::npos ? text : text.substr(split + 1);
    IPtr<IQxProfilerArea> area = areas[data[0] % 4];
    IPtr<IQxProfilerMathodCallData> call(new TQxProfilerMathodCallData(area->GetArea(), cls, method, 1));
    try {
        area->GetClassName(call);
        area->GetMethodName(call);
    } catch (const Exception&) {
    }
    rProfilerPSAWrapper::TQxMethodDecoder pa;
    if (pa.Decode(method)) {
        pa.GetActionNumber();
        FormatPersistActionParams(pa.GetData());
    }
    rProfilerTCPWrapper::TQxMethodDecoder tcp;
    if (tcp.Decode(method)) {
        tcp.GetOperationName();
        static rProfilerTCPWrapper::TQxProfilerTCPAreaForm form(nullptr);
        try {
            form.ShowHexData(tcp.GetData().substr(0, 4096));
        } catch (const Exception&) {
        }
    }
    return 0;
}
