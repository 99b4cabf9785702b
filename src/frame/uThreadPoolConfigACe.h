// The thread-pool settings service: section "AsynchronousTaskProcessing" of "TALMYR.CFG".
#pragma once

#include "frame/uTalmyrConfigSectionACe.h"
#include "system/iThreadPoolConfigACe.h"

class TQxThreadPoolConfigACe : public TQxTalmyrConfigSectionACe, public IQxThreadPoolConfigACe {
    QX_CLASS(TQxThreadPoolConfigACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxThreadPoolConfigACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxThreadPoolConfigACe();

    Cardinal GetThreadMaxAge() override;
    Integer GetThreadExecutingCount() override;
    Integer GetThreadMainCount() override;

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    Cardinal fThreadMaxAge = 300;
    Integer fThreadMainCount = 1;
    Integer fThreadExecutingCount = 1;
};

// Registers a new thread-pool settings service in AContext (the top context at start-up).
void RegisterThreadPoolConfigACe(const IPtr<IQxApplicationContext>& AContext);
