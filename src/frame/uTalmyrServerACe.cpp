/*
 * Supplies the defaults, the keys and the log lines of the section "Server", whose three values
 * are plain strings that start empty.
 */
#include "frame/uTalmyrServerACe.h"

#include "platform/rtl/StringList.h"

TQxTalmyrServerACe::TQxTalmyrServerACe() { ApplyDefaultValues(); }

void TQxTalmyrServerACe::SetDefaultValues() {
    fFBClientDLL = String();
    fOCIDLL = String();
    fSQLNCLIGUID = String();
}

void TQxTalmyrServerACe::LoadValues(IQxSectionReader* AReader) {
    // The fallback is the field's present value, so running this before SetDefaultValues would
    // keep whatever was there.
    fFBClientDLL = AReader->ReadString(u"FBClientDLL", fFBClientDLL);
    fOCIDLL = AReader->ReadString(u"OCIDLL", fOCIDLL);
    fSQLNCLIGUID = AReader->ReadString(u"SQLNCLIGUID", fSQLNCLIGUID);
}

void TQxTalmyrServerACe::LogValues(IQxCfgSectionLog* ALog) {
    ALog->LogString(u"FBClientDLL", GetFBClientDLL());
    ALog->LogString(u"OCIDLL", GetOCIDLL());
    ALog->LogString(u"SQLNCLIGUID", GetSQLNCLIGUID());
}

void TQxTalmyrServerACe::GetSectionNames(TStrings* AList) { AList->Add(u"Server"); }
