// The client settings: 35 keys of the section "Client", each with its default.
#pragma once

#include "frame/iTalmyrClientACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

class TQxTalmyrClientACE : public TQxTalmyrConfigSectionACe, public IQxTalmyrClientACe {
    QX_CLASS(TQxTalmyrClientACE, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxTalmyrClientACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxTalmyrClientACE();

    bool GetLocal() override { return LoadedValue(fLocal); }
    String GetHelpUrl() override { return LoadedValue(fHelpUrl); }
    Integer GetLimitForUseSeldat() override { return LoadedValue(fLimitForUseSeldat); }
    bool GetUseCzechCollate() override { return LoadedValue(fUseCzechCollate); }
    bool GetScaleUI() override { return LoadedValue(fScaleUI); }
    String GetNPSTestID() override { return LoadedValue(fNPSTestID); }
    Integer GetNPSMinMinToDownload() override { return LoadedValue(fNPSMinMinToDownload); }
    Integer GetNPSMinMinToSend() override { return LoadedValue(fNPSMinMinToSend); }
    Integer GetNPSMinMinToShowOtherQuestion() override { return LoadedValue(fNPSMinMinToShowOtherQuestion); }
    String GetServerName() override { return LoadedValue(fServerName); }
    Integer GetPagingCacheMaxAge() override { return LoadedValue(fPagingCacheMaxAge); }
    Integer GetPagingCacheMaxItems() override { return LoadedValue(fPagingCacheMaxItems); }
    Integer GetBusinessObjectCacheMaxAge() override { return LoadedValue(fBusinessObjectCacheMaxAge); }
    Integer GetBusinessObjectCacheMaxItems() override { return LoadedValue(fBusinessObjectCacheMaxItems); }
    Integer GetBusinessRollCacheMaxAge() override { return LoadedValue(fBusinessRollCacheMaxAge); }
    Integer GetBusinessRollCacheMaxItems() override { return LoadedValue(fBusinessRollCacheMaxItems); }
    Integer GetDelayToShowWhisperer() override { return LoadedValue(fDelayToShowWhisperer); }
    bool GetChromiumCacheInMemory() override { return LoadedValue(fChromiumCacheInMemory); }
    Integer GetSecurityRollAllowedIDsCacheMaxAge() override { return LoadedValue(fSecurityRollAllowedIDsCacheMaxAge); }
    bool GetModalDialogVeil() override { return LoadedValue(fModalDialogVeil); }
    bool GetScriptingARCE() override { return LoadedValue(fScriptingARCE); }
    bool GetScriptingARCECheckUseAfterFree() override { return LoadedValue(fScriptingARCECheckUseAfterFree); }
    bool GetScriptingARCELogCallstackWhenCreated() override { return LoadedValue(fScriptingARCELogCallstackWhenCreated); }
    bool GetGlobalScriptingLock() override { return LoadedValue(fGlobalScriptingLock); }
    Integer GetAPIScriptingARCE() override { return LoadedValue(fAPIScriptingARCE); }
    bool GetQRFuncIfErrorAsFalse() override { return LoadedValue(fQRFuncIfErrorAsFalse); }
    bool SafeDDL() override { return LoadedValue(fSafeDDL); }
    bool BackupReadCommited() override { return LoadedValue(fBackupReadCommited); }
    Integer ScriptingStackCount() override { return LoadedValue(fScriptingStackCount); }
    Integer GetDBExportThreadCount() override { return LoadedValue(fDBExportThreadCount); }
    bool GetGlobalPrintingLock() override { return LoadedValue(fGlobalPrintingLock); }
    Integer GetIdleMinutToTest() override { return LoadedValue(fIdleMinutToTest); }
    bool GetShowChromiumDevTool() override { return LoadedValue(fShowChromiumDevTool); }
    Integer GetThrottleLatency() override { return LoadedValue(fThrottleLatency); }
    bool GetPreviewWithoutPrinter() override { return LoadedValue(fPreviewWithoutPrinter); }

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    bool fLocal{};
    String fHelpUrl{};
    Integer fLimitForUseSeldat{};
    bool fUseCzechCollate{};
    bool fScaleUI{};
    String fNPSTestID{};
    Integer fNPSMinMinToDownload{};
    Integer fNPSMinMinToSend{};
    Integer fNPSMinMinToShowOtherQuestion{};
    String fServerName{};
    Integer fPagingCacheMaxAge{};
    Integer fPagingCacheMaxItems{};
    Integer fBusinessObjectCacheMaxAge{};
    Integer fBusinessObjectCacheMaxItems{};
    Integer fBusinessRollCacheMaxAge{};
    Integer fBusinessRollCacheMaxItems{};
    Integer fDelayToShowWhisperer{};
    bool fChromiumCacheInMemory{};
    Integer fSecurityRollAllowedIDsCacheMaxAge{};
    bool fModalDialogVeil{};
    bool fScriptingARCE{};
    bool fScriptingARCECheckUseAfterFree{};
    bool fScriptingARCELogCallstackWhenCreated{};
    bool fGlobalScriptingLock{};
    Integer fAPIScriptingARCE{};
    bool fQRFuncIfErrorAsFalse{};
    bool fSafeDDL{};
    bool fBackupReadCommited{};
    Integer fScriptingStackCount{};
    Integer fDBExportThreadCount{};
    bool fGlobalPrintingLock{};
    Integer fIdleMinutToTest{};
    bool fShowChromiumDevTool{};
    Integer fThrottleLatency{};
    bool fPreviewWithoutPrinter{};
};
