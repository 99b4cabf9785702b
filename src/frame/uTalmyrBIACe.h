// The BI settings: the BI server's runtime, address and switches, with the protocol and path normalised.
#pragma once

#include "frame/iTalmyrBIACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

class TQxTalmyrBIACE : public TQxTalmyrConfigSectionACe, public IQxTalmyrBIACe {
    QX_CLASS(TQxTalmyrBIACE, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxTalmyrBIACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxTalmyrBIACE();

    String GetJREPath() override { return LoadedValue(fJREPath); }
    bool GetEnabled() override { return LoadedValue(fEnabled); }
    Integer GetPort() override { return LoadedValue(fPort); }
    String GetServerName() override;
    String GetProtocol() override { return LoadedValue(fProtocol); }
    String GetServerPath() override { return LoadedValue(fServerPath); }
    String GetServer() override;
    String GetAdditionalJavaParam() override { return LoadedValue(fAdditionJavaParam); }
    bool GetAutoStart() override { return LoadedValue(fAutoStart); }
    bool GetAutoClean() override { return LoadedValue(fAutoClean); }

    // "http" or "https" from the trimmed, lower-cased text; anything else is "http".
    static String NormalizeProtocol(const String& AValue);
    // Trimmed; one leading "/" dropped; "/" appended to a text that is not blank.
    static String NormalizePath(const String& AValue);

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    String fJREPath;
    bool fEnabled = true;
    Integer fPort = 0;
    String fServerName;
    String fProtocol;
    String fServerPath;
    String fAdditionJavaParam;
    bool fAutoStart = true;
    bool fAutoClean = true;
};
