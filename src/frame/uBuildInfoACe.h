// The build information: the build constants and the hotfix number of "ServicePack.ver" beside the module.
#pragma once

#include "frame/iBuildInfoACe.h"
#include "frame/uCfgReaderACe.h"

// Only the hotfix number depends on the file. Its getters go through LoadedValue(), which takes
// the service's lock and loads on first use, while GetBuildVersion() answers a constant without
// either.
class TQxBuildInfoACe : public TQxConfigSectionACe, public IQxBuildInfoACe {
    QX_CLASS(TQxBuildInfoACe, TQxConfigSectionACe)
    QX_INTERFACES(TQxConfigSectionACe, IQxBuildInfoACe)
    QX_ACE_FORWARD(TQxConfigSectionACe)
public:
    // The build number of the version.
    static constexpr Integer BuildVersion = 11;

    TQxBuildInfoACe();

    // A loaded number of 0 counts as no hotfix, whether it came from the file or from the default.
    bool HasHotfix() override { return LoadedValue(fVersion) != 0; }
    Integer GetHotfixVersion() override { return LoadedValue(fVersion); }
    Integer GetMajorVersion() override;
    Integer GetMinorVersion() override;
    Integer GetBuildVersion() override { return BuildVersion; }
    String GetNationalLocalization() override;
    Integer GetSystemID() override;
    String GetRawSystemCode() override;
    String VersionString() override;
    String VersionStringWithHotFix() override;
    String BuildConfiguration() override { return u"release"; }

protected:
    // Runs again before each load, so a reload from a file without the key returns to 0.
    void SetDefaultValues() override { fVersion = 0; }
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    String GetDefaultConfigFileName() override;
    void GetSectionNames(TStrings* AList) override;

private:
    Integer fVersion = 0;
};
