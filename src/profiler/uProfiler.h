// The area profilers that measured code holds.
#pragma once

#include "profiler/iProfilerACe.h"
#include "system/uInterfacedObjects.h"

// Gives access to the service behind a profiler without widening IQxProfiler, which measured code
// sees.
class IQxProfilerInternals : public IInterface {
public:
    QX_INTERFACE_ID("{DF66BA30-B98F-47BF-B457-27F8D050B781}")
    virtual IPtr<IQxProfilerACeController> GetController() = 0;
};

// Binds one area code to the service. It keeps no state of its own about recording, so a profiler
// handed out early starts to record as soon as the service is enabled and has a store.
class TQxProfiler : public TInterfacedObject, public IQxProfilerInternals, public IQxProfiler {
    QX_CLASS(TQxProfiler, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfilerInternals, IQxProfiler)
public:
    // A null owner is accepted here and only noticed at the first call that goes through
    // GetController.
    TQxProfiler(const String& AArea, const IPtr<IQxProfilerACeController>& AOwner) : fArea(AArea), fOwner(AOwner) {}

    void EnterProc(const String& AClass, const String& AMethod, const IPtr<IQxMethodData>& AMD) override;
    void EnterProc(const String& AClass, Integer AMethod, const IPtr<IQxMethodData>& AMD) override;
    void ExitProc(const String& AClass, const String& AMethod, const IPtr<IQxMethodData>& AMD) override;
    void ExitProc(const String& AClass, Integer AMethod, const IPtr<IQxMethodData>& AMD) override;
    // Tells whether the service is started, not whether the current thread is among the enabled
    // ones. Like the marks, it raises without an owner.
    bool GetEnabled() override { return GetController()->GetEnabled(); }
    String GetArea() override { return fArea; }
    IPtr<IQxMethodData> NewMethodData(const std::vector<String>& ANames, TVarRecs AParams) override;
    // Reads fOwner directly, so it skips the check in GetController.
    IPtr<IQxProfilerOwner> GetOwner() override { return Supports<IQxProfilerOwner>(fOwner); }
    // Raises EProfiler "Owner není přiřazen." without an owner.
    IPtr<IQxProfilerACeController> GetController() override;

private:
    String fArea;
    // The service also holds its profilers, which makes a reference cycle;
    // TQxProfilerACe::DoDispose breaks it by clearing its array.
    IPtr<IQxProfilerACeController> fOwner;
};

// Records nothing.
class TQxDummyProfiler : public TInterfacedObject, public IQxProfiler {
    QX_CLASS(TQxDummyProfiler, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfiler)
public:
    explicit TQxDummyProfiler(const String& AArea) : fArea(AArea) {}
    void EnterProc(const String&, const String&, const IPtr<IQxMethodData>&) override {}
    void EnterProc(const String&, Integer, const IPtr<IQxMethodData>&) override {}
    void ExitProc(const String&, const String&, const IPtr<IQxMethodData>&) override {}
    void ExitProc(const String&, Integer, const IPtr<IQxMethodData>&) override {}
    // Lets measured code that asks first skip the work of building method data.
    bool GetEnabled() override { return false; }
    String GetArea() override { return fArea; }
    // Null is also what TQxProfiler returns for an empty name list, so callers must already cope
    // with it.
    IPtr<IQxMethodData> NewMethodData(const std::vector<String>&, TVarRecs) override { return nullptr; }
    IPtr<IQxProfilerOwner> GetOwner() override { return nullptr; }

private:
    String fArea;
};
