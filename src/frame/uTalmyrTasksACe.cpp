/*
 * Supplies the default, the key and the log line of the section "Tasks", which has a single value.
 */
#include "frame/uTalmyrTasksACe.h"

#include "platform/rtl/StringList.h"

TQxTalmyrTasksACe::TQxTalmyrTasksACe() { ApplyDefaultValues(); }

void TQxTalmyrTasksACe::SetDefaultValues() {
    fURL = String();
}

void TQxTalmyrTasksACe::LoadValues(IQxSectionReader* AReader) {
    fURL = AReader->ReadString(u"URL", fURL);
}

void TQxTalmyrTasksACe::LogValues(IQxCfgSectionLog* ALog) {
    // Logs through the getter, so the log shows what callers receive.
    ALog->LogString(u"URL", GetURL());
}

void TQxTalmyrTasksACe::GetSectionNames(TStrings* AList) { AList->Add(u"Tasks"); }
