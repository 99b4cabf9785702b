// The data-protection settings: the life span of the cache.
#pragma once

#include "frame/iTalmyrDataProtectionACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

class TQxTalmyrDataProtectionACe : public TQxTalmyrConfigSectionACe, public IQxTalmyrDataProtectionACe {
    QX_CLASS(TQxTalmyrDataProtectionACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxTalmyrDataProtectionACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxTalmyrDataProtectionACe();

    Integer GetCacheLifeSpan() override { return LoadedValue(fCacheLifeSpan); }

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    Integer fCacheLifeSpan{};
};
