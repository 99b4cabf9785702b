/*
 * Supplies the defaults, the keys and the log lines of the section "UnusedNumbers", with a
 * permitted range for each number.
 */
#include "frame/uTalmyrUnusedNumbersACe.h"

#include "platform/rtl/StringList.h"

TQxTalmyrUnusedNumbersACe::TQxTalmyrUnusedNumbersACe() { ApplyDefaultValues(); }

void TQxTalmyrUnusedNumbersACe::SetDefaultValues() {
    fCleanInterval = 20;
    fCleanCorrectedTimeDelta = 30;
    fNewOrdNumberTryInterval = 30;
    fMaxProcessed = 20;
    fCleanerDeactivate = false;
}

void TQxTalmyrUnusedNumbersACe::LoadValues(IQxSectionReader* AReader) {
    // The arguments are key, lower bound, upper bound and default. The upper bound is the largest
    // signed 32-bit number, so in practice only the lower one limits. The default is a literal
    // here and must match SetDefaultValues.
    fCleanInterval = AReader->ReadInteger(u"CleanInterval", 10, 2147483647, 20);
    fCleanCorrectedTimeDelta = AReader->ReadInteger(u"CleanCorrectedTimeDelta", 10, 2147483647, 30);
    fNewOrdNumberTryInterval = AReader->ReadInteger(u"NewOrdNumberTryInterval", 1, 2147483647, 30);
    fMaxProcessed = AReader->ReadInteger(u"MaxProcessed", 1, 2147483647, 20);
    // A switch has no range, so this one takes its fallback from the field.
    fCleanerDeactivate = AReader->ReadBool(u"CleanerDeactivate", fCleanerDeactivate);
}

void TQxTalmyrUnusedNumbersACe::LogValues(IQxCfgSectionLog* ALog) {
    ALog->LogInteger(u"CleanInterval", CleanInterval());
    ALog->LogInteger(u"CleanCorrectedTimeDelta", CleanCorrectedTimeDelta());
}

void TQxTalmyrUnusedNumbersACe::GetSectionNames(TStrings* AList) { AList->Add(u"UnusedNumbers"); }
