// The environment service: the module and local folders, and the role switches of the registry
// (HKEY_CURRENT_USER\Software\Zelvor Software\Talmyr) and of the environment.
#pragma once

#include <mutex>

#include "frame/iTalmyrEnvACe.h"
#include "system/uAppContext.h"

QX_EXCEPTION(EQxTalmyrEnvACe, Exception)

class TQxTalmyrEnvACe : public TQxApplicationContextExtension, public IQxTalmyrEnvACe {
    QX_CLASS(TQxTalmyrEnvACe, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxTalmyrEnvACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    static const Char* const RegistryKey; // "\Software\Zelvor Software\Talmyr"

    String GetExePath() override;
    String GetLocalDir() override;
    String GetDevtoolsDir() override;
    String GetDefsDir_Export() override;
    String GetDefsDir_Report() override;
    String GetDefsDir_B2BExport() override;
    String GetDefsDir_UserForms() override;
    String GetDatabaseDir() override;
    bool Exists(const String& APath) override;
    bool IsFromLocalDir(const String& APath) override;
    bool GetIsSystemUser() override;
    void SetIsSystemUser(bool Value) override;
    bool GetIsDeveloper() override;
    void SetIsDeveloper(bool Value) override;
    bool GetIsWageDeveloper() override;
    bool GetIsSecretOle() override;
    void SetIsSecretOle(bool Value) override;

    // An environment switch: AFound tells whether the variable is present; its value is true unless it is
    // exactly "0".
    static bool ReadSwitchVariable(const String& AName, bool& AFound);
    // A registry switch: the string value equals "1".
    static bool ReadRegistrySwitch(const String& AValueName);
    static void WriteRegistrySwitch(const String& AValueName, bool AValue);

private:
    String DefsDir(const String& AName);

    // the caches may be filled from several threads at once
    std::mutex fCacheLock;
    String fExePath;
    String fLocalDir;
};
