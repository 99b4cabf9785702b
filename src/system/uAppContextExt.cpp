/*
 * Keeps the log that services write to by default, created by the first start-up call and deleted
 * by the last matching shutdown call.
 */
#include "system/uAppContextExt.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<TQxCustomLog*> gLog{nullptr};
// start-up and shutdown are counted: the log lives until the last user has finished
std::mutex gUnitLock;
Integer gUnitCount = 0;
} // namespace

TQxCustomLog* TQxACeWithLogSupport::GetLog() { return gLog.load(); }

void TQxACeWithLogSupport::Log(TQxFineLogLevel ALevel, const String& AText) {
    TQxCustomLog* log = GetLog();
    QX_ASSERT(log != nullptr);
    CFxLog::Log(log, ALevel, AText);
}

void TQxACeWithLogSupport::LogFmt(TQxFineLogLevel ALevel, const String& AFormat, TVarRecs AArgs) {
    TQxCustomLog* log = GetLog();
    QX_ASSERT(log != nullptr);
    CFxLog::LogFmt(log, ALevel, AFormat, AArgs);
}

TQxCustomLog* GetAppContextExtensionLog() { return gLog.load(); }

void InitializeAppContextExt() {
    std::lock_guard<std::mutex> g(gUnitLock);
    // If Create throws, the count stays 0 and the next call tries again.
    if (gUnitCount == 0) gLog.store(TQxCustomLog::Create<TQxCustomLog>(String(u"AppContextExtension"), true));
    ++gUnitCount;
}

void FinalizeAppContextExt() {
    std::lock_guard<std::mutex> g(gUnitLock);
    // A surplus call returns before the decrement, so the count never goes negative; two start-ups
    // need two calls here.
    if (gUnitCount == 0 || --gUnitCount > 0) return;
    delete gLog.exchange(nullptr);
}
