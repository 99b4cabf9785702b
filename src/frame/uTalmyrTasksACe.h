// The tasks settings: the address of the task service.
#pragma once

#include "frame/iTalmyrTasksACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

// The smallest of the section services: one string, empty by default. The class only carries the
// address and makes no connection itself.
class TQxTalmyrTasksACe : public TQxTalmyrConfigSectionACe, public IQxTalmyrTasksACe {
    QX_CLASS(TQxTalmyrTasksACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxTalmyrTasksACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxTalmyrTasksACe();

    // Callers must be ready for an empty string, since that is the default.
    String GetURL() override { return LoadedValue(fURL); }

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    String fURL{};
};
