/*
 * Keeps an area's code and name, runs its setup once, and takes class and method names unchanged
 * from the call data.
 */
#include "profiler/uProfilerArea.h"

TQxProfilerArea::TQxProfilerArea(const String& AArea, const String& AFullAreaName)
    : fArea(AArea), fFullAreaName(AFullAreaName) {
    QX_ASSERT_MSG(!AArea.empty(), u"Area is not defined.");
}

void TQxProfilerArea::Initialize() {
    if (fInitialized) return;
    DoInitialize();
    // Set after DoInitialize returns, so a setup that throws is tried again on the next call.
    fInitialized = true;
}

String TQxProfilerArea::GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    return ACallData->GetClass();
}

String TQxProfilerArea::GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) {
    return ACallData->GetMethod();
}
