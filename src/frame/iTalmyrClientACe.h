// The client settings service: the section "Client" of "TALMYR.CFG".
#pragma once

#include "system/iAppContext.h"

class IQxTalmyrClientACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{23884961-80F8-4130-B60C-A5CF540A67C1}")
    virtual bool GetLocal() = 0;
    virtual String GetHelpUrl() = 0;
    virtual Integer GetLimitForUseSeldat() = 0;
    virtual bool GetUseCzechCollate() = 0;
    virtual bool GetScaleUI() = 0;
    virtual String GetNPSTestID() = 0;
    virtual Integer GetNPSMinMinToDownload() = 0;
    virtual Integer GetNPSMinMinToSend() = 0;
    virtual Integer GetNPSMinMinToShowOtherQuestion() = 0;
    virtual String GetServerName() = 0;
    virtual Integer GetPagingCacheMaxAge() = 0;
    virtual Integer GetPagingCacheMaxItems() = 0;
    virtual Integer GetBusinessObjectCacheMaxAge() = 0;
    virtual Integer GetBusinessObjectCacheMaxItems() = 0;
    virtual Integer GetBusinessRollCacheMaxAge() = 0;
    virtual Integer GetBusinessRollCacheMaxItems() = 0;
    virtual Integer GetDelayToShowWhisperer() = 0;
    virtual bool GetChromiumCacheInMemory() = 0;
    virtual Integer GetSecurityRollAllowedIDsCacheMaxAge() = 0;
    virtual bool GetModalDialogVeil() = 0;
    virtual bool GetScriptingARCE() = 0;
    virtual bool GetScriptingARCECheckUseAfterFree() = 0;
    virtual bool GetScriptingARCELogCallstackWhenCreated() = 0;
    virtual bool GetGlobalScriptingLock() = 0;
    virtual Integer GetAPIScriptingARCE() = 0;
    virtual bool GetQRFuncIfErrorAsFalse() = 0;
    virtual bool SafeDDL() = 0;
    virtual bool BackupReadCommited() = 0;
    virtual Integer ScriptingStackCount() = 0;
    virtual Integer GetDBExportThreadCount() = 0;
    virtual bool GetGlobalPrintingLock() = 0;
    virtual Integer GetIdleMinutToTest() = 0;
    virtual bool GetShowChromiumDevTool() = 0;
    virtual Integer GetThrottleLatency() = 0;
    virtual bool GetPreviewWithoutPrinter() = 0;
};
