// A central cache that answers nothing: tests derive from it and override what they watch.
#pragma once

#include "frame/iTalmyr.h"

// Methods with a result give back an empty pointer, an empty string, a default TGUID or false, and
// the void ones have empty bodies. Code under test that follows a returned pointer therefore needs
// an override here that supplies a real object.
class TNullCentralCache : public TInterfacedObject, public IQxCentralCache {
    QX_CLASS(TNullCentralCache, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCentralCache)
public:
    IPtr<IInterface> GetSecurityDefinitionManager() override { return {}; }
    IPtr<IInterface> GetSecurityManager() override { return {}; }
    bool CanSaveProperties() override { return false; }
    // Parameters passed to be saved are dropped, and on loading the caller's TQxParameters stays
    // exactly as it was handed in.
    void SaveProperties(const String&, TQxParameters*) override {}
    void LoadProperties(const String&, TQxParameters*) override {}
    void DeleteProperties(const String&) override {}
    void ClearCachedSites() override {}
    IPtr<IQxContext> CreateContext() override { return {}; }
    IPtr<IInterface> GetMaster() override { return {}; }
    TGUID GetConnection() override { return {}; }
    // The value is not kept: GetConnection answers the same default TGUID after this call as
    // before it.
    void SetConnection(const TGUID&) override {}
    String GetConnectionPassphrase() override { return {}; }
    void SetConnectionPassphrase(const String&) override {}
    IPtr<IQxObjectSpace> GetCentralObjectSpace() override { return {}; }
    IPtr<IQxObjectSpace> CreateObjectSpace() override { return {}; }
    IPtr<IQxCompanyCache> GetCompanyCache(const TGUID&) override { return {}; }
    String GetUserName(const TGUID&) override { return {}; }
    String GetUserEMail(const TGUID&) override { return {}; }
    String GetUserInfo(const TGUID&) override { return {}; }
    // The list is not even cleared, so lines the caller already had in it remain.
    void GetUserNames(TStrings*) override {}
    void GetUserInfos(TStrings*) override {}
    String GetDayInfo(TDateTime) override { return {}; }
    String GetConnectionName() override { return {}; }
    void GetActiveScriptsList(TStrings*, TStrings*) override {}
    void GetActivePackagesList(TStrings*) override {}
    void GetNotActivePackagesList(TStrings*) override {}
    void AddExportedPackagesToZip(const String&) override {}
    IPtr<IInterface> GetScriptEngine() override { return {}; }
    // Also without memory: after SetIsSupporting(true), IsSupporting still answers false.
    void SetIsSupporting(bool) override {}
    bool IsSupporting() override { return false; }
};

