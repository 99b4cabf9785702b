#include "frame/uTalmyrClientACe.h"

#include "platform/rtl/StringList.h"

#include <unistd.h>

namespace {
// The processor count, taken once for the life of the process.
Integer ProcessorCount() {
    static const Integer count = [] {
        const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<Integer>(n) : 1;
    }();
    return count;
}
} // namespace

TQxTalmyrClientACE::TQxTalmyrClientACE() { ApplyDefaultValues(); }

void TQxTalmyrClientACE::SetDefaultValues() {
    fLocal = true;
    fHelpUrl = String();
    fLimitForUseSeldat = 200;
    fUseCzechCollate = false;
    fScaleUI = true;
    fNPSTestID = String();
    fNPSMinMinToDownload = 180;
    fNPSMinMinToSend = 180;
    fNPSMinMinToShowOtherQuestion = 259200;
    fServerName = u"localhost";
    fPagingCacheMaxAge = 60;
    fPagingCacheMaxItems = 20;
    fBusinessObjectCacheMaxAge = 60;
    fBusinessObjectCacheMaxItems = 1000;
    fBusinessRollCacheMaxAge = 60;
    fBusinessRollCacheMaxItems = 1000;
    fDelayToShowWhisperer = 600;
    fChromiumCacheInMemory = false;
    fSecurityRollAllowedIDsCacheMaxAge = 0;
    fModalDialogVeil = true;
    fScriptingARCE = false;
    fScriptingARCECheckUseAfterFree = false;
    fScriptingARCELogCallstackWhenCreated = false;
    fGlobalScriptingLock = false;
    fAPIScriptingARCE = 0;
    fQRFuncIfErrorAsFalse = false;
    fSafeDDL = false;
    fBackupReadCommited = false;
    fScriptingStackCount = 1000;
    fDBExportThreadCount = ProcessorCount();
    fGlobalPrintingLock = false;
    fIdleMinutToTest = -1;
    fShowChromiumDevTool = false;
    fThrottleLatency = 0;
    fPreviewWithoutPrinter = false;
}

void TQxTalmyrClientACE::LoadValues(IQxSectionReader* AReader) {
    fLocal = AReader->ReadBool(u"Local", fLocal);
    fHelpUrl = AReader->ReadString(u"HelpUrl", fHelpUrl);
    fLimitForUseSeldat = AReader->ReadInteger(u"LimitForUseSeldat", fLimitForUseSeldat);
    fUseCzechCollate = AReader->ReadBool(u"UseCzechCollate", fUseCzechCollate);
    fScaleUI = AReader->ReadBool(u"ScaleUI", fScaleUI);
    fNPSTestID = AReader->ReadString(u"NPSTestID", fNPSTestID);
    fNPSMinMinToDownload = AReader->ReadInteger(u"NPSMinMinToDownload", fNPSMinMinToDownload);
    fNPSMinMinToSend = AReader->ReadInteger(u"NPSMinMinToSend", fNPSMinMinToSend);
    fNPSMinMinToShowOtherQuestion = AReader->ReadInteger(u"NPSMinMinToShowOtherQuestion", fNPSMinMinToShowOtherQuestion);
    fServerName = AReader->ReadString(u"ServerName", fServerName);
    fPagingCacheMaxAge = AReader->ReadInteger(u"PagingCacheMaxAge", fPagingCacheMaxAge);
    fPagingCacheMaxItems = AReader->ReadInteger(u"PagingCacheMaxItems", fPagingCacheMaxItems);
    fBusinessObjectCacheMaxAge = AReader->ReadInteger(u"BusinessObjectCacheMaxAge", fBusinessObjectCacheMaxAge);
    fBusinessObjectCacheMaxItems = AReader->ReadInteger(u"BusinessObjectCacheMaxItems", fBusinessObjectCacheMaxItems);
    fBusinessRollCacheMaxAge = AReader->ReadInteger(u"BusinessRollCacheMaxAge", fBusinessRollCacheMaxAge);
    fBusinessRollCacheMaxItems = AReader->ReadInteger(u"BusinessRollCacheMaxItems", fBusinessRollCacheMaxItems);
    fDelayToShowWhisperer = AReader->ReadInteger(u"DelayToShowWhisperer", fDelayToShowWhisperer);
    fChromiumCacheInMemory = AReader->ReadBool(u"ChromiumCacheInMemory", fChromiumCacheInMemory);
    fSecurityRollAllowedIDsCacheMaxAge = AReader->ReadInteger(u"SecurityRollAllowedIDsCacheMaxAge", fSecurityRollAllowedIDsCacheMaxAge);
    fModalDialogVeil = AReader->ReadBool(u"ModalDialogVeil", fModalDialogVeil);
    fScriptingARCE = AReader->ReadBool(u"ScriptingARCE", fScriptingARCE);
    fScriptingARCECheckUseAfterFree = AReader->ReadBool(u"ScriptingARCECheckUseAfterFree", fScriptingARCECheckUseAfterFree);
    fScriptingARCELogCallstackWhenCreated = AReader->ReadBool(u"ScriptingARCELogCallstackWhenCreated", fScriptingARCELogCallstackWhenCreated);
    fGlobalScriptingLock = AReader->ReadBool(u"GlobalScriptingLock", fGlobalScriptingLock);
    fAPIScriptingARCE = AReader->ReadInteger(u"APIScriptingARCE", fAPIScriptingARCE);
    fQRFuncIfErrorAsFalse = AReader->ReadBool(u"QRFuncIfErrorAsFalse", fQRFuncIfErrorAsFalse);
    fSafeDDL = AReader->ReadBool(u"SafeDDL", fSafeDDL);
    fBackupReadCommited = AReader->ReadBool(u"BackupReadCommited", fBackupReadCommited);
    fScriptingStackCount = AReader->ReadInteger(u"ScriptingStackCount", fScriptingStackCount);
    fDBExportThreadCount = AReader->ReadInteger(u"DBExportThreadCount", fDBExportThreadCount);
    fGlobalPrintingLock = AReader->ReadBool(u"GlobalPrintingLock", fGlobalPrintingLock);
    fIdleMinutToTest = AReader->ReadInteger(u"IdleMinutToTest", fIdleMinutToTest);
    fShowChromiumDevTool = AReader->ReadBool(u"ShowChromiumDevTool", fShowChromiumDevTool);
    fThrottleLatency = AReader->ReadInteger(u"ThrottleLatency", fThrottleLatency);
    fPreviewWithoutPrinter = AReader->ReadBool(u"PreviewWithoutPrinter", fPreviewWithoutPrinter);
}

void TQxTalmyrClientACE::LogValues(IQxCfgSectionLog* ALog) {
    ALog->LogBool(u"Local", GetLocal());
    ALog->LogString(u"HelpUrl", GetHelpUrl());
    ALog->LogInteger(u"LimitForUseSeldat", GetLimitForUseSeldat());
    ALog->LogBool(u"UseCzechCollate", GetUseCzechCollate());
    ALog->LogBool(u"ScaleUI", GetScaleUI());
    ALog->LogString(u"NPSTestID", GetNPSTestID());
    ALog->LogInteger(u"NPSMinMinToDownload", GetNPSMinMinToDownload());
    ALog->LogInteger(u"NPSMinMinToSend", GetNPSMinMinToSend());
    ALog->LogInteger(u"NPSMinMinToShowOtherQuestion", GetNPSMinMinToShowOtherQuestion());
    ALog->LogString(u"ServerName", GetServerName());
    ALog->LogInteger(u"PagingCacheMaxAge", GetPagingCacheMaxAge());
    ALog->LogInteger(u"PagingCacheMaxItems", GetPagingCacheMaxItems());
    ALog->LogInteger(u"BusinessObjectCacheMaxAge", GetBusinessObjectCacheMaxAge());
    ALog->LogInteger(u"BusinessObjectCacheMaxItems", GetBusinessObjectCacheMaxItems());
    ALog->LogInteger(u"BusinessRollCacheMaxAge", GetBusinessRollCacheMaxAge());
    ALog->LogInteger(u"BusinessRollCacheMaxItems", GetBusinessRollCacheMaxItems());
    ALog->LogInteger(u"DelayToShowWhisperer", GetDelayToShowWhisperer());
    ALog->LogBool(u"ChromiumCacheInMemory", GetChromiumCacheInMemory());
    ALog->LogInteger(u"SecurityRollAllowedIDsCacheMaxAge", GetSecurityRollAllowedIDsCacheMaxAge());
    ALog->LogBool(u"ModalDialogVeil", GetModalDialogVeil());
    ALog->LogBool(u"ScriptingARCE", GetScriptingARCE());
    ALog->LogBool(u"ScriptingARCECheckUseAfterFree", GetScriptingARCECheckUseAfterFree());
    ALog->LogBool(u"GlobalScriptingLock", GetGlobalScriptingLock());
    ALog->LogInteger(u"APIScriptingARCE", GetAPIScriptingARCE());
    ALog->LogBool(u"SafeDDL", SafeDDL());
    ALog->LogBool(u"BackupReadCommited", BackupReadCommited());
    ALog->LogInteger(u"DBExportThreadCount", GetDBExportThreadCount());
    ALog->LogBool(u"GlobalPrintingLock", GetGlobalPrintingLock());
    ALog->LogInteger(u"IdleMinutToTest", GetIdleMinutToTest());
    ALog->LogBool(u"ShowChromiumDevTool", GetShowChromiumDevTool());
    ALog->LogInteger(u"ThrottleLatency", GetThrottleLatency());
    ALog->LogBool(u"PreviewWithoutPrinter", GetPreviewWithoutPrinter());
}

void TQxTalmyrClientACE::GetSectionNames(TStrings* AList) { AList->Add(u"Client"); }
