// The build information service: the framework's version, its hotfix and the build's product system.
#pragma once

#include "system/iAppContext.h"

class IQxBuildInfoACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{82417FCA-43C4-41CC-A420-EE87E59B3648}")
    // The hotfix number is not 0 (negative numbers count).
    virtual bool HasHotfix() = 0;
    virtual Integer GetHotfixVersion() = 0;
    virtual Integer GetMajorVersion() = 0;
    virtual Integer GetMinorVersion() = 0;
    virtual Integer GetBuildVersion() = 0;
    virtual String GetNationalLocalization() = 0;
    virtual Integer GetSystemID() = 0;
    virtual String GetRawSystemCode() = 0;
    virtual String VersionString() = 0;
    // With a hotfix "major.minor.build.hotfix", else VersionString.
    virtual String VersionStringWithHotFix() = 0;
    virtual String BuildConfiguration() = 0;
};
