#include "system/uAppContextExt.h"

#include <atomic>

namespace {
std::atomic<TQxCustomLog*> gLog{nullptr};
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
    if (gLog.load()) return;
    gLog.store(TQxCustomLog::Create<TQxCustomLog>(String(u"AppContextExtension"), true));
}

void FinalizeAppContextExt() { delete gLog.exchange(nullptr); }
