// The numbering settings: clean-up intervals and limits of unused document numbers, clamped to their minimums.
#pragma once

#include "frame/iTalmyrUnusedNumbersACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

// Offers the numbering limits to callers as plain values. The ranges are applied where the section
// is read, not in the getters, so a value set any other way would reach callers unchecked.
class TQxTalmyrUnusedNumbersACe : public TQxTalmyrConfigSectionACe, public IQxTalmyrUnusedNumbersACe {
    QX_CLASS(TQxTalmyrUnusedNumbersACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxTalmyrUnusedNumbersACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxTalmyrUnusedNumbersACe();

    // Unlike in the other section services, the getters of this interface carry no Get prefix.
    Integer CleanInterval() override { return LoadedValue(fCleanInterval); }
    Integer CleanCorrectedTimeDelta() override { return LoadedValue(fCleanCorrectedTimeDelta); }
    Integer NewOrdNumberTryInterval() override { return LoadedValue(fNewOrdNumberTryInterval); }
    Integer MaxProcessed() override { return LoadedValue(fMaxProcessed); }
    bool CleanerDeactivate() override { return LoadedValue(fCleanerDeactivate); }

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    // The lower bound on reading is 10 for this field and the next, and 1 for the two after them.
    Integer fCleanInterval{};
    Integer fCleanCorrectedTimeDelta{};
    Integer fNewOrdNumberTryInterval{};
    Integer fMaxProcessed{};
    bool fCleanerDeactivate{};
};
