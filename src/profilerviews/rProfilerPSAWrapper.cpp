#include "profilerviews/rProfilerPSAWrapper.h"

#include "backend/uPersistDescriptors.h"
#include "system/iQRLRegEx.h"

namespace rProfilerPSAWrapper {

void TQxMethodDecoder::InitRegEx() { fRegex->SetRegEx(u"(?s)(.*)\\?(O|C)(\\d+)(.*)$"); }

} // namespace rProfilerPSAWrapper

TQxProfilerDecodingAreaPSA::TQxProfilerDecodingAreaPSA()
    : fMethodDecoder(new rProfilerPSAWrapper::TQxMethodDecoder) {}

TQxProfilerDecodingAreaPSA::~TQxProfilerDecodingAreaPSA() = default;

String TQxProfilerDecodingAreaPSA::GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    const String raw = ACallData->GetClass();
    if (TQxPersistSQLClassDescriptor* d = fDesc.Open(raw)) return d->Name();
    return raw;
}

String TQxProfilerDecodingAreaPSA::GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    String result;
    if (fMethodDecoder->Decode(ACallData->GetMethod())) {
        if (TQxPersistSQLClassDescriptor* d = fDesc.Open(ACallData->GetClass()))
            result = fMethodDecoder->GetIsObject() ? d->GetCmdObjectActionName(fMethodDecoder->GetActionNumber())
                                                   : d->GetCmdClassActionName(fMethodDecoder->GetActionNumber());
        if (!result.empty())
            result = result + u"(" + fMethodDecoder->GetMethodName() + u")";
        else
            result = fMethodDecoder->GetMethodName();
    }
    if (result.empty()) result = ACallData->GetMethod();
    return result;
}

String FormatPersistActionParams(const String& AText) {
    String result;
    size_t start = 0;
    bool first = true;
    for (;;) {
        const size_t end = AText.find(Char(30), start);
        const String item = AText.substr(start, end == String::npos ? String::npos : end - start);
        if (!first) result += u"\r\n" + String(80, u'-') + u"\r\n";
        first = false;
        const size_t eq = item.find(u'=');
        const String name = eq == String::npos ? item : item.substr(0, eq);
        const String value = eq == String::npos ? String() : item.substr(eq + 1);
        result += name + u":\r\n" + value;
        if (end == String::npos) break;
        start = end + 1;
    }
    return result;
}
