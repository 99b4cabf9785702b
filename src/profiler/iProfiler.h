// The profiler's shared declarations: errors, the version check of stored data, groupings, the stream and
// method-data interfaces, and the area profiler that measured code holds.
#pragma once

#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class TStream;

QX_EXCEPTION(EProfiler, Exception)
QX_EXCEPTION(EProfilerDataVersion, EProfiler)

extern const String sProfilerDataNotConsistent; // "Dáta nie sú konzistentné."

class CFxProfilerFunc {
public:
    CFxProfilerFunc() = delete;
    // Versions 1 up to the current one are readable.
    static void CheckDataVersion(Byte AReadDataVersion, Byte ACurrentDataVersion);
};

enum TQxOutputGroupBy : uint8_t { ogbAreaClassMethod, ogbAreaMethod, ogbArea };

class IQxProfilerStream : public IInterface {
public:
    QX_INTERFACE_ID("{8AC5D86A-6C1D-4F02-B609-2BC4D12C96F8}")
    virtual void WriteToStream(TStream* AStream) = 0;
    virtual void ReadFromStream(TStream* AStream) = 0;
};

// Named values of one call (SQL parameters and the like).
class IQxMethodData : public IInterface {
public:
    QX_INTERFACE_ID("{DC88263E-C21D-4A81-A95E-A994BDC3FF73}")
    virtual String GetText() = 0;
    virtual Integer GetCount() = 0;
    virtual String GetName(Integer AIndex) = 0;
    virtual String GetValue(Integer AIndex) = 0;
};

class IQxProfilerOwner : public IInterface {
public:
    QX_INTERFACE_ID("{2025BC01-3782-4372-A911-32CD4D71D4D1}")
};

// What measured code holds: one per area code.
class IQxProfiler : public IInterface {
public:
    QX_INTERFACE_ID("{C489E5B9-EAE5-40B1-BF6B-9AF76CFF779B}")
    virtual void EnterProc(const String& AClass, const String& AMethod, const IPtr<IQxMethodData>& AMD) = 0;
    virtual void EnterProc(const String& AClass, Integer AMethod, const IPtr<IQxMethodData>& AMD) = 0;
    virtual void ExitProc(const String& AClass, const String& AMethod, const IPtr<IQxMethodData>& AMD) = 0;
    virtual void ExitProc(const String& AClass, Integer AMethod, const IPtr<IQxMethodData>& AMD) = 0;
    virtual bool GetEnabled() = 0;
    virtual String GetArea() = 0;
    virtual IPtr<IQxMethodData> NewMethodData(const std::vector<String>& ANames, TVarRecs AParams) = 0;
    virtual IPtr<IQxProfilerOwner> GetOwner() = 0;
};

class IQxProfilerProperty : public IInterface {
public:
    QX_INTERFACE_ID("{7603B6F6-9026-458D-B74E-D895F7412C40}")
    virtual IPtr<IQxProfiler> GetProfiler() = 0;
    virtual void SetProfiler(const IPtr<IQxProfiler>& AValue) = 0;
};

class IQxProfilerInjection2 : public IInterface {
public:
    QX_INTERFACE_ID("{AD1D6279-EBD6-4E1D-8043-9C69422C68E0}")
    virtual void SetProfiler2(const IPtr<IQxProfiler>& AValue, const String& APackedClsid) = 0;
};

// Brackets an operation: the end of the scope calls ExitProc, also when an exception leaves it.
class TQxProfilerScope {
public:
    TQxProfilerScope(const IPtr<IQxProfiler>& AProfiler, const String& AClass, const String& AMethod,
                     const IPtr<IQxMethodData>& AMD = nullptr);
    ~TQxProfilerScope();
    TQxProfilerScope(const TQxProfilerScope&) = delete;
    TQxProfilerScope& operator=(const TQxProfilerScope&) = delete;

private:
    IPtr<IQxProfiler> fProfiler;
    String fClass;
    String fMethod;
};

// The profilers of the areas "E" and "SCR", published by the service while it has a data store.
IPtr<IQxProfiler> GlobalEProfiler();
IPtr<IQxProfiler> GlobalSCRProfiler();
void SetGlobalProfilers(const IPtr<IQxProfiler>& AE, const IPtr<IQxProfiler>& ASCR);
void FinalizeProfiler();
