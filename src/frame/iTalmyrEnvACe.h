// The environment service: where the framework's files lie on this machine and in which role the user
// works with it. Folders end with a path delimiter unless they are empty.
#pragma once

#include "system/iAppContext.h"

class IQxTalmyrEnvACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{E13ABA32-1328-4AFA-B21D-438AD054C0A5}")
    // The folder of the module that holds the framework (not of the host program).
    virtual String GetExePath() = 0;
    // LOCALDIR; empty when it is missing or empty.
    virtual String GetLocalDir() = 0;
    virtual String GetDevtoolsDir() = 0;
    virtual String GetDefsDir_Export() = 0;
    virtual String GetDefsDir_Report() = 0;
    virtual String GetDefsDir_B2BExport() = 0;
    virtual String GetDefsDir_UserForms() = 0;
    // LocalDir + "db"; the module folder without a local folder.
    virtual String GetDatabaseDir() = 0;
    // An existing file (links followed; a folder is no file).
    virtual bool Exists(const String& APath) = 0;
    // The full path begins with LocalDir (letter case aside).
    virtual bool IsFromLocalDir(const String& APath) = 0;
    virtual bool GetIsSystemUser() = 0;
    virtual void SetIsSystemUser(bool Value) = 0;
    virtual bool GetIsDeveloper() = 0;
    virtual void SetIsDeveloper(bool Value) = 0;
    virtual bool GetIsWageDeveloper() = 0;
    virtual bool GetIsSecretOle() = 0;
    virtual void SetIsSecretOle(bool Value) = 0;
};
