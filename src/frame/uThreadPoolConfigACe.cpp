/*
 * Supplies the defaults, the keys and the log lines of the section "AsynchronousTaskProcessing",
 * and can register the service in a given context.
 */
#include "frame/uThreadPoolConfigACe.h"

#include "frame/uACeFactory.h"
#include "platform/rtl/StringList.h"

TQxThreadPoolConfigACe::TQxThreadPoolConfigACe() { ApplyDefaultValues(); }

void TQxThreadPoolConfigACe::SetDefaultValues() {
    fThreadMaxAge = 300;
    fThreadMainCount = 1;
    fThreadExecutingCount = 1;
}

void TQxThreadPoolConfigACe::LoadValues(IQxSectionReader* AReader) {
    // read as a signed number and kept unsigned: -1 becomes the largest value
    fThreadMaxAge = static_cast<Cardinal>(AReader->ReadInteger(u"ThreadMaxAge", 300));
    fThreadMainCount = AReader->ReadInteger(u"ThreadMainCount", fThreadMainCount);
    fThreadExecutingCount = AReader->ReadInteger(u"ThreadExecutingCount", fThreadExecutingCount);
}

void TQxThreadPoolConfigACe::LogValues(IQxCfgSectionLog* ALog) {
    // Turns the unsigned value back into a signed one, so a configured -1 is logged as -1 and not
    // as 4294967295.
    ALog->LogInteger(u"ThreadMaxAge", static_cast<Integer>(GetThreadMaxAge()));
    ALog->LogInteger(u"ThreadMainCount", GetThreadMainCount());
    ALog->LogInteger(u"ThreadExecutingCount", GetThreadExecutingCount());
}

void TQxThreadPoolConfigACe::GetSectionNames(TStrings* AList) { AList->Add(u"AsynchronousTaskProcessing"); }

// Makes the same registration as TQxTalmyrProject does for its top context; a change of the
// implementing class belongs in both places.
void RegisterThreadPoolConfigACe(const IPtr<IQxApplicationContext>& AContext) {
    RegisterACe(AContext, IQxThreadPoolConfigACe::IID, &NewACe<TQxThreadPoolConfigACe>);
}
