/*
 * Supplies the defaults, the keys and the log lines of the section "ScriptDebugger" through
 * overrides of the base section class.
 */
#include "frame/uTalmyrScriptDebuggerACe.h"

#include "platform/rtl/StringList.h"

TQxTalmyrScriptDebuggerACe::TQxTalmyrScriptDebuggerACe() { ApplyDefaultValues(); }

void TQxTalmyrScriptDebuggerACe::SetDefaultValues() {
    fIP = u"localhost";
    fPORT = 8438;
    fEnabled = true;
}

void TQxTalmyrScriptDebuggerACe::LoadValues(IQxSectionReader* AReader) {
    // Each field is passed as its own fallback, so the defaults must be in place before this runs.
    fIP = AReader->ReadString(u"IP", fIP);
    fPORT = AReader->ReadInteger(u"PORT", fPORT);
    fEnabled = AReader->ReadBool(u"Enabled", fEnabled);
}

void TQxTalmyrScriptDebuggerACe::LogValues(IQxCfgSectionLog* ALog) {
    ALog->LogString(u"IP", GetIP());
    ALog->LogInteger(u"PORT", GetPort());
    ALog->LogBool(u"Enabled", GetEnabled());
}

void TQxTalmyrScriptDebuggerACe::GetSectionNames(TStrings* AList) { AList->Add(u"ScriptDebugger"); }
