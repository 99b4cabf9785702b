// The server settings: the three client-component names of the section "Server".
#pragma once

#include "frame/iTalmyrServerACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

// Combines the shared section handling of the base with the interface that callers ask for. The
// values are passed on as strings: nothing in this class checks them or loads a library by them.
class TQxTalmyrServerACe : public TQxTalmyrConfigSectionACe, public IQxTalmyrServerACe {
    QX_CLASS(TQxTalmyrServerACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxTalmyrServerACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxTalmyrServerACe();

    // The getters go through LoadedValue instead of returning the field; a new getter should do
    // the same.
    String GetFBClientDLL() override { return LoadedValue(fFBClientDLL); }
    String GetOCIDLL() override { return LoadedValue(fOCIDLL); }
    String GetSQLNCLIGUID() override { return LoadedValue(fSQLNCLIGUID); }

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;

private:
    String fFBClientDLL{};
    String fOCIDLL{};
    String fSQLNCLIGUID{};
};
