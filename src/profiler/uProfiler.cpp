/*
 * Forwards enter and exit marks from measured code to the owning service, adding the area code.
 * The counter value -1 tells the service to read the clock itself.
 */
#include "profiler/uProfiler.h"

#include "profiler/uProfilerDataStore.h"

namespace {
// Digits and the minus sign are ASCII, so widening char by char is enough: 42 becomes u"42", the
// same method as one entered by that text.
String Decimal(Integer v) {
    const std::string s = std::to_string(v);
    return String(s.begin(), s.end());
}
} // namespace

IPtr<IQxProfilerACeController> TQxProfiler::GetController() {
    if (!fOwner) throw EProfiler(u"Owner není přiřazen.");
    return fOwner;
}

void TQxProfiler::EnterProc(const String& AClass, const String& AMethod, const IPtr<IQxMethodData>& AMD) {
    GetController()->EnterProc(fArea, AClass, AMethod, AMD, -1);
}

void TQxProfiler::EnterProc(const String& AClass, Integer AMethod, const IPtr<IQxMethodData>& AMD) {
    GetController()->EnterProc(fArea, AClass, Decimal(AMethod), AMD, -1);
}

void TQxProfiler::ExitProc(const String& AClass, const String& AMethod, const IPtr<IQxMethodData>& AMD) {
    GetController()->ExitProc(fArea, AClass, AMethod, AMD, -1);
}

void TQxProfiler::ExitProc(const String& AClass, Integer AMethod, const IPtr<IQxMethodData>& AMD) {
    GetController()->ExitProc(fArea, AClass, Decimal(AMethod), AMD, -1);
}

IPtr<IQxMethodData> TQxProfiler::NewMethodData(const std::vector<String>& ANames, TVarRecs AParams) {
    // Without names there is nothing to store, so the call carries null data.
    if (ANames.empty()) return nullptr;
    return IPtr<IQxMethodData>(new TQxProfilerDataStore::TQxMethodData(ANames, AParams));
}
