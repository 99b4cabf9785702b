// The scripting area "SCR": method texts are script "?" routine "?" the script's category number.
#pragma once

#include <memory>

#include "profiler/iProfilerAreas.h"
#include "profilerviews/uProfilerAreaDescriptors.h"

class TQxProfilerDecodingAreaSCR : public TQxProfilerAreaSCR {
    QX_CLASS(TQxProfilerDecodingAreaSCR, TQxProfilerAreaSCR)
public:
    TQxProfilerDecodingAreaSCR();
    ~TQxProfilerDecodingAreaSCR() override;
    String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    // A text without the layout is an assertion failure that names the text and the expression.
    String GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;

    // The text of a script category: "lib", "businessObject", ... "unknown".
    static String CategoryText(Integer ACategory);

private:
    TQxClassDescriptorOf fClassDesc;
};
