// Class and method texts of any shape, as a loaded profile file carries them: the decoding areas name them,
// the decoders split them, the persist-action parameters are laid out and the backend data is dumped, or a
// framework error is raised; never a crash or a hang. The input (Latin-1) is an area selector byte, then the
// class text and the method text separated by U+0001. A short method text is also searched with each
// decoder's expression: the hand-made splitting must give the same groups.
#include <cstdint>

#include "FuzzSupport.h"

#include "profilerviews/rProfilerPSAWrapper.h"
#include "profilerviews/rProfilerSCRWrapper.h"
#include "profilerviews/rProfilerSRVWrapper.h"
#include "profilerviews/rProfilerTCPWrapper.h"
#include "profiler/uProfilerMethodCallData.h"
#include "system/QALPcre.h"
#include "system/iQRLRegEx.h"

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
    if (method.size() <= 64) {
        struct {
            const char16_t* Expression;
            bool (*Split)(const String&, std::vector<String>&);
            Integer Groups;
        } const splitters[] = {{DecoderSplit::cPersistAction, DecoderSplit::PersistAction, 4},
                               {DecoderSplit::cAppServerCall, DecoderSplit::AppServerCall, 5},
                               {DecoderSplit::cTcpCall, DecoderSplit::TcpCall, 4},
                               {DecoderSplit::cScriptCall, DecoderSplit::ScriptCall, 3}};
        for (const auto& s : splitters) {
            TQxRegEx re;
            re.SetRegEx(s.Expression);
            re.SetSubject(method);
            const bool matches = re.Match();
            std::vector<String> groups;
            if (s.Split(method, groups) != matches) FuzzFault("a splitter and its expression disagree", ToUtf8(method));
            if (!matches) continue;
            for (Integer g = 1; g <= s.Groups; ++g)
                if (groups[size_t(g)] != (g <= re.SubExpressionCount() ? re.GetSubExpressions(g) : String()))
                    FuzzFault("a splitter gives another group", ToUtf8(method));
        }
    }
    return 0;
}
