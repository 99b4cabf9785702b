/*
 * Holds the version check for stored data, the scope object that reports a call's start and end,
 * and two process-wide profiler references. The references are read and replaced under one lock,
 * and getters hand out counted copies.
 */
#include "profiler/iProfiler.h"

#include <mutex>

const String sProfilerDataNotConsistent = u"Dáta nie sú konzistentné.";

void CFxProfilerFunc::CheckDataVersion(Byte AReadDataVersion, Byte ACurrentDataVersion) {
    if (AReadDataVersion < 1 || AReadDataVersion > ACurrentDataVersion)
        throw EProfilerDataVersion(sProfilerDataNotConsistent);
}

// A null profiler is allowed and makes the whole scope do nothing.
TQxProfilerScope::TQxProfilerScope(const IPtr<IQxProfiler>& AProfiler, const String& AClass, const String& AMethod,
                                   const IPtr<IQxMethodData>& AMD)
    : fProfiler(AProfiler), fClass(AClass), fMethod(AMethod) {
    if (fProfiler) fProfiler->EnterProc(fClass, fMethod, AMD);
}

TQxProfilerScope::~TQxProfilerScope() {
    if (!fProfiler) return;
    try {
        fProfiler->ExitProc(fClass, fMethod, nullptr);
    } catch (...) {
        // a failed record must not turn a scope's end into a second exception
    }
}

namespace {
std::mutex gGlobalLock;
// Created on first use, so it is ready even for calls made during static initialisation.
IPtr<IQxProfiler>& GE() {
    static IPtr<IQxProfiler> p;
    return p;
}
IPtr<IQxProfiler>& GSCR() {
    static IPtr<IQxProfiler> p;
    return p;
}
} // namespace

IPtr<IQxProfiler> GlobalEProfiler() {
    std::lock_guard<std::mutex> g(gGlobalLock);
    return GE();
}

IPtr<IQxProfiler> GlobalSCRProfiler() {
    std::lock_guard<std::mutex> g(gGlobalLock);
    return GSCR();
}

void SetGlobalProfilers(const IPtr<IQxProfiler>& AE, const IPtr<IQxProfiler>& ASCR) {
    // Declared outside the locked block so that the old profilers are released after unlocking; a
    // destructor calling GlobalEProfiler would otherwise lock the same mutex twice.
    IPtr<IQxProfiler> oldE, oldSCR;
    {
        std::lock_guard<std::mutex> g(gGlobalLock);
        oldE = std::move(GE());
        oldSCR = std::move(GSCR());
        GE() = AE;
        GSCR() = ASCR;
    }
}

void FinalizeProfiler() { SetGlobalProfilers(nullptr, nullptr); }
