// The script-debugger settings: address, port and switch of the debugger.
#pragma once

#include "frame/iTalmyrScriptDebuggerACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

// Keeps one field for each key of its section. The protected overrides fill and log the fields,
// and the public getters hand them out through LoadedValue of the base. A new key needs a field, a
// default, a read and a log line.
class TQxTalmyrScriptDebuggerACe : public TQxTalmyrConfigSectionACe, public IQxTalmyrScriptDebuggerACe {
    QX_CLASS(TQxTalmyrScriptDebuggerACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxTalmyrScriptDebuggerACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxTalmyrScriptDebuggerACe();

    String GetIP() override { return LoadedValue(fIP); }
    Integer GetPort() override { return LoadedValue(fPORT); }
    bool GetEnabled() override { return LoadedValue(fEnabled); }

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    // The empty braces only give zero values; the working defaults, such as port 8438, come from
    // SetDefaultValues.
    String fIP{};
    Integer fPORT{};
    bool fEnabled{};
};
