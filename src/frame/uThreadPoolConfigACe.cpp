#include "frame/uThreadPoolConfigACe.h"

#include "platform/rtl/StringList.h"

TQxThreadPoolConfigACe::TQxThreadPoolConfigACe() { ApplyDefaultValues(); }

void TQxThreadPoolConfigACe::SetDefaultValues() {
    fThreadMaxAge = 300;
    fThreadMainCount = 1;
    fThreadExecutingCount = 1;
}

void TQxThreadPoolConfigACe::LoadValues(IQxSectionReader* AReader) {
    // read as a signed number and kept unsigned: -1 becomes the largest age
    fThreadMaxAge = static_cast<Cardinal>(AReader->ReadInteger(u"ThreadMaxAge", 300));
    fThreadMainCount = AReader->ReadInteger(u"ThreadMainCount", fThreadMainCount);
    fThreadExecutingCount = AReader->ReadInteger(u"ThreadExecutingCount", fThreadExecutingCount);
}

void TQxThreadPoolConfigACe::LogValues(IQxCfgSectionLog* ALog) {
    ALog->LogInteger(u"ThreadMaxAge", static_cast<Integer>(GetThreadMaxAge()));
    ALog->LogInteger(u"ThreadMainCount", GetThreadMainCount());
    ALog->LogInteger(u"ThreadExecutingCount", GetThreadExecutingCount());
}

void TQxThreadPoolConfigACe::GetSectionNames(TStrings* AList) { AList->Add(u"AsynchronousTaskProcessing"); }

Cardinal TQxThreadPoolConfigACe::GetThreadMaxAge() {
    TQxACeLockGuard g(*static_cast<IQxThreadPoolConfigACe*>(this));
    EnsureLoaded();
    return fThreadMaxAge;
}

Integer TQxThreadPoolConfigACe::GetThreadExecutingCount() {
    TQxACeLockGuard g(*static_cast<IQxThreadPoolConfigACe*>(this));
    EnsureLoaded();
    return fThreadExecutingCount;
}

Integer TQxThreadPoolConfigACe::GetThreadMainCount() {
    TQxACeLockGuard g(*static_cast<IQxThreadPoolConfigACe*>(this));
    EnsureLoaded();
    return fThreadMainCount;
}

void RegisterThreadPoolConfigACe(const IPtr<IQxApplicationContext>& AContext) {
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(AContext);
    QX_ASSERT(static_cast<bool>(internals));
    IPtr<IInterface> service(static_cast<IQxThreadPoolConfigACe*>(new TQxThreadPoolConfigACe));
    internals->RegisterExtension(IQxThreadPoolConfigACe::IID, service);
}
