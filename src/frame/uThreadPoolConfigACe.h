// The thread-pool settings service: the section "AsynchronousTaskProcessing" of "TALMYR.CFG".
#pragma once

#include "system/iThreadPoolConfigACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

// Holds the thread-pool numbers and passes them on; it starts no threads itself. The defaults are
// a maximum age of 300 and a count of one for both kinds of thread.
class TQxThreadPoolConfigACe : public TQxTalmyrConfigSectionACe, public IQxThreadPoolConfigACe {
    QX_CLASS(TQxThreadPoolConfigACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxThreadPoolConfigACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxThreadPoolConfigACe();

    // Unsigned, unlike the two counts: a configured -1 arrives here as 4294967295, so callers must
    // not test for a negative age.
    Cardinal GetThreadMaxAge() override { return LoadedValue(fThreadMaxAge); }
    Integer GetThreadMainCount() override { return LoadedValue(fThreadMainCount); }
    Integer GetThreadExecutingCount() override { return LoadedValue(fThreadExecutingCount); }

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    // Kept as Cardinal to match the getter; reading and logging convert from and to a signed
    // number.
    Cardinal fThreadMaxAge{};
    Integer fThreadMainCount{};
    Integer fThreadExecutingCount{};
};

// Registers a new thread-pool settings service in AContext (the top context at start-up).
void RegisterThreadPoolConfigACe(const IPtr<IQxApplicationContext>& AContext);
