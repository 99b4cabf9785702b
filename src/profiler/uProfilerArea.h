// Profiler areas: what the evaluation asks about an area code (display texts and colours).
#pragma once

#include "profiler/iProfilerACe.h"
#include "system/uInterfacedObjects.h"

class TQxProfilerArea : public TInterfacedObject, public IQxProfilerArea {
    QX_CLASS(TQxProfilerArea, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfilerArea)
public:
    // An empty code is an assertion failure "Area is not defined.".
    TQxProfilerArea(const String& AArea, const String& AFullAreaName);

    String GetArea() override { return fArea; }
    String GetFullAreaName() override { return fFullAreaName; }
    void Initialize() override;
    String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    String GetMethodName(const IPtr<IQxProfilerMathodCallData>& ACallData) override;
    TQxProfilerColor GetFontColor() override { return cProfilerSysWindowText; }
    TQxProfilerColor GetBackgroundColor() override { return cProfilerSysWindow; }

protected:
    virtual void DoInitialize() {}

private:
    String fArea;
    bool fInitialized = false;
    String fFullAreaName;
};

// The area of a code that no area registered: code and full name are the code.
class TQxNullProfilerArea : public TQxProfilerArea {
    QX_CLASS(TQxNullProfilerArea, TQxProfilerArea)
public:
    explicit TQxNullProfilerArea(const String& AArea) : TQxProfilerArea(AArea, AArea) {}
};
