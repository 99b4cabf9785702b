/*
 * Builds the display names of script calls. The class text is resolved through the stored
 * descriptors, and the method text is split into script, routine and category number, which are
 * joined again with dots.
 */
#include "profilerviews/rProfilerSCRWrapper.h"

#include "backend/uPersistDescriptors.h"
#include "platform/rtl/NumText.h"
#include "profilerviews/uProfilerDataDecoder.h"

TQxProfilerDecodingAreaSCR::TQxProfilerDecodingAreaSCR() = default;

TQxProfilerDecodingAreaSCR::~TQxProfilerDecodingAreaSCR() = default;

String TQxProfilerDecodingAreaSCR::GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    const String raw = ACallData->GetClass();
    // A text of another length is returned as it is, without a lookup.
    if (raw.size() == 26)
        if (TQxClassDescriptor* d = fClassDesc.Open(raw)) return d->Name();
    return raw;
}

String TQxProfilerDecodingAreaSCR::CategoryText(Integer ACategory) {
    switch (ACategory) {
    case 0: return u"lib";
    case 1: return u"businessObject";
    case 2: return u"site";
    case 3: return u"roll";
    case 4: return u"documentImportManager";
    case 5: return u"service";
    // Also takes numbers outside 0 to 5, so an unfamiliar category still gets a text.
    default: return u"unknown";
    }
}

String TQxProfilerDecodingAreaSCR::GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    const String text = ACallData->GetMethod();
    // split by hand, in one pass: a search for the expression backtracks over every "?" of a long text
    std::vector<String> groups;
    // The indexing of groups 1 to 3 below relies on a successful split.
    if (!DecoderSplit::ScriptCall(text, groups))
        QX_ASSERT_MSG(false, Format(u"RegEx: %s doesnt match %s", {text, String(DecoderSplit::cScriptCall)}));
    const String& script = groups[1];
    const String& routine = groups[2];
    const Integer category = StrToInt(groups[3]);
    // -1 means no category: "Main" and "Run" give "Main.Run", while category 3 gives
    // "Main.Run.roll".
    if (category == -1) return script + u"." + routine;
    return script + u"." + routine + u"." + CategoryText(category);
}
