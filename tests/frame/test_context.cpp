// The context interfaces' two functions and the JWT records.
#include <gtest/gtest.h>

#include "frame/NullCentralCache.h"
#include "business/iBusinessObjects.h"
#include "frame/iTalmyr.h"
#include "runtime/iDisposable.h"

namespace {

// Checks how a context is obtained from another context or from a cache, and how the JWT records
// are filled and turned into text. The two fake caches hand out whatever context a test has put
// into Made, so comparing pointers tells which cache answered. The fake context remembers its last
// clone, and the clone keeps the level and marker it received. Tests prepare these fakes, call the
// function in question and then look at what the fakes recorded; the record tests need no fakes.
class TFakeCentralCache : public TNullCentralCache {
    QX_CLASS(TFakeCentralCache, TNullCentralCache)
public:
    IPtr<IQxContext> Made;
    // Returns the stored context itself, not a copy, so the caller can be checked by pointer; with
    // Made unset the answer is empty.
    IPtr<IQxContext> CreateContext() override { return Made; }
};

// A company cache with nothing in it: apart from CreateContext, its methods answer empty, zero or
// false, or do nothing. A pure virtual function added to IQxCompanyCache needs an override here
// too, or the class can no longer be created.
class TFakeCompanyCache : public TInterfacedObject, public IQxCompanyCache {
    QX_CLASS(TFakeCompanyCache, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCompanyCache)
public:
    // Holds a reference, so the context lives at least as long as the cache or until Made is
    // reassigned.
    IPtr<IQxContext> Made;
    IPtr<IInterface> GetMaster() override { return {}; }
    IPtr<IInterface> GetSecurityDefinitionManager() override { return {}; }
    IPtr<IInterface> GetSecurityManager() override { return {}; }
    bool CanSaveProperties() override { return false; }
    void SaveProperties(const String&, TQxParameters*) override {  }
    void LoadProperties(const String&, TQxParameters*) override {  }
    void DeleteProperties(const String&) override {  }
    // The list stays as the caller passed it, neither cleared nor filled.
    void GetPropertiesNames(TStrings*) override {  }
    IPtr<IQxContext> CreateContext() override { return Made; }
    void ClearCaches() override {  }
    void ClearCachedSites() override {  }
    TGUID GetLoginID() override { return {}; }
    TGUID GetUserID() override { return {}; }
    String GetUserName() override { return {}; }
    String GetUserEMail() override { return {}; }
    bool ReportPrivilegeCheck(const String&) override { return false; }
    IPtr<IQxObjectSpace> GetCompanyObjectSpace() override { return {}; }
    IPtr<IQxObjectSpace> CreateObjectSpace() override { return {}; }
    bool ReportAccessCheck(const TGUID&, Integer) override { return false; }
    IPtr<IInterface> GetGlobData() override { return {}; }
    IPtr<IInterface> GetActualSiteData() override { return {}; }
    bool GetVATPayor() override { return false; }
    Integer GetDueTerm() override { return 0; }
    TGUID GetAddressID() override { return {}; }
    String GetAddress() override { return {}; }
    TGUID GetCountryID() override { return {}; }
    TGUID GetCurrencyID() override { return {}; }
    String GetCountryCode() override { return {}; }
    String GetCurrencyCode() override { return {}; }
    Integer GetVATRounding() override { return 0; }
    Integer GetTotalRounding() override { return 0; }
    Integer GetTotalCashRounding() override { return 0; }
    String GetCompanyName() override { return {}; }
    String GetOrgIdentNumber() override { return {}; }
    String GetVATIdentNumber() override { return {}; }
    String GetEORIIdentNumber() override { return {}; }
    String GetLegalForm() override { return {}; }
    bool GetBusOrdersUsage() override { return false; }
    bool GetBusTransactionsUsage() override { return false; }
    bool GetBusProjectsUsage() override { return false; }
    bool GetIncomeTypeUsage() override { return false; }
    bool GetExpenseTypeUsage() override { return false; }
    IPtr<IInterface> GetAdrKeysDefinitions() override { return {}; }
    bool GetIsRegistered() override { return false; }
    String GetRegisterFileRef() override { return {}; }
    String GetRegisterKeptAt() override { return {}; }
    TDateTime GetRegisterDate() override { return 0; }
    Integer GetReservationTerm() override { return 0; }
    String GetWWWAddress() override { return {}; }
    bool GetVATAllowance() override { return false; }
    bool GetCheckDivisionOnBusOrder() override { return false; }
    bool GetCheckDivisionOnBusTransaction() override { return false; }
    bool GetCheckDivisionOnBusProject() override { return false; }
    bool GetCheckFirmOnBusOrder() override { return false; }
    bool GetCheckFirmOnBusTransaction() override { return false; }
    bool GetCheckFirmOnBusProject() override { return false; }
    bool GetProcessManagementOnStoreDocuments() override { return false; }
    bool GetProcessManagementOnReceivedOrders() override { return false; }
    bool GetProcessManagementOnIssuedOrders() override { return false; }
    bool GetProcessManagementOnGeneralReceivedOrders() override { return false; }
    bool GetProcessManagementOnGeneralIssuedOrders() override { return false; }
    bool GetProcessManagementOnOrdersGeneration() override { return false; }
    bool GetCheckNegativeQuantityOnStoreAfterEditingOrDeletingStoreDocuments() override { return false; }
    bool GetCheckFirmInsolvency() override { return false; }
    bool GetCheckPersonInsolvency() override { return false; }
    bool GetCheckVATIdentNumberStatus() override { return false; }
    TDateTime GetViewedDate() override { return 0; }
    // The date is dropped, so GetViewedDate still answers 0 after a set.
    void SetViewedDate(TDateTime) override {  }
    TDateTime GetWageCommonViewedDate() override { return 0; }
    void SetWageCommonViewedDate(TDateTime) override {  }
    IPtr<IInterface> GetSCMDataProvider() override { return {}; }
    IPtr<IInterface> GetZELVORClipboardWraper() override { return {}; }
    bool ExistsLanguageTranslationDefForCLSID(const TGUID&) override { return false; }
    void ClearLanguageTranslationDefsCache() override {  }
    bool ExistsUserParamGroupForCLSID(const TGUID&) override { return false; }
    void GetUserParamGroupsForCLSID(const TGUID&, TStrings*) override {  }
    void ClearUserParamGroupsCache() override {  }
    String GetParameterValue(const String&) override { return {}; }
    // Nothing is stored: after a set, GetParameterValue is still empty and ExistsSetParameter
    // still false.
    void SetParameterValue(const String&, const String&) override {  }
    String GetDefaultParameterValue(const String&) override { return {}; }
    bool ExistsSetParameter(const String&) override { return false; }
    void GetAllSetParameters(TStrings*) override {  }
    void ClearParametersCache() override {  }
    // The parameters are left untouched, so a caller sees exactly what it passed in.
    void LoadPropertiesForCompany(const String&, TQxParameters*) override {  }
    void SavePropertiesForCompany(const String&, TQxParameters*) override {  }
    void DeletePropertiesForCompany(const String&) override {  }
    void GetPropertiesNamesForCompany(TStrings*) override {  }
    void SaveAdrKeysDefinitions() override {  }
    IPtr<IInterface> GetCertSystemStores() override { return {}; }
    String GetTAXIdentNumber() override { return {}; }
    String GetCompanyVATIdentNumber() override { return {}; }
    // Both overloads answer alike; the date makes no difference.
    String GetCompanyVATIdentNumber(TDateTime) override { return {}; }
    bool GetIsTestConnection() override { return false; }
    void GetAccessibleSecurityObjects(const String&, Integer, TStrings*) override {  }
    void ClearAccessibleSecurityObjects(const String&) override {  }
};

// A context whose clone records the level it was made at and the marker it was given.
class TFakeContext : public TInterfacedObject, public IQxContext, public IQxContextInternals {
    QX_CLASS(TFakeContext, TInterfacedObject)
public:
    // The three interface functions are passed on to TInterfacedObject, so a reference taken
    // through either interface counts on the same counter and the object is released once.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedObject::QueryInterface(iid, obj); }
    Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
    Integer _Release() override { return TInterfacedObject::_Release(); }
    // With false the object still has the internals as a base class, but GetInterface denies them,
    // which gives a context that cannot be asked for its marker function.
    explicit TFakeContext(bool AWithInternals = true) : fWithInternals(AWithInternals) {}
    // Starts at clCentral, so clCompany in a clone can only have come from the argument of Clone.
    TQxContextLevel Level = clCentral;
    // Starts value-initialised; only SetContextMarker changes it, so the marker seen in a clone
    // was handed over after cloning.
    TGUID Marker{};
    IPtr<IQxRunEnvironment> GetRunEnvironment() override { return {}; }
    TGUID GetConnection() override { return {}; }
    String GetConnectionName() override { return u"c"; }
    IPtr<IQxCentralCache> GetCentralCache() override { return {}; }
    IPtr<IQxCompanyCache> GetCompanyCache() override { return {}; }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return {}; }
    bool IsLogged() override { return true; }
    // The clone takes over the internals switch and the requested level, but not the marker. It is
    // noted in LastClone before the returned pointer takes the reference that keeps it alive.
    IPtr<IQxContext> Clone(TQxContextLevel ALevel) override {
        auto* c = new TFakeContext(fWithInternals);
        c->Level = ALevel;
        LastClone = c;
        return IPtr<IQxContext>(static_cast<IQxContext*>(c));
    }
    IPtr<IQxContextualObject> CreateContextualObject(const TGUID&) override { return {}; }
    void ConnectOn(const TGUID&, const String&) override {}
    void LogOn(const String&, const String&, TQxInteractiveLogin) override {}
    TQALVerification LogOnJWT(const String&) override { return TQALVerification::New(); }
    TJWTAccessData NewJWTAccess(const IPtr<IQxJWTSetting>&) override { return {}; }
    bool IsCompatibleWith(const IPtr<IQxContext>&) override { return false; }
    Integer SQLExecute(const String&, TQxParameters*) override { return 0; }
    void SQLSelect(const String&, TStrings*, TQxParameters*) override {}
    void SQLSelect(const String&, TDataSet*, TQxParameters*) override {}
    IPtr<IQxApplicationContext> GetAppContext() override { return {}; }
    void Reserved() override {}
    void SetContextMarker(const TGUID& AMarker) override { Marker = AMarker; }
    // A plain pointer without a reference, valid only while somebody holds the pointer returned by
    // Clone; it is null until the first clone.
    TFakeContext* LastClone = nullptr;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override {
        // This test has to come first: QxFindInterface goes by the listed interfaces and would
        // hand out the internals whatever the flag says.
        if (iid == IQxContextInternals::IID && !fWithInternals) return false;
        return QxFindInterface<IQxContext, IQxContextInternals>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
    }

private:
    bool fWithInternals;
};

TEST(ContextInterfaces, CloneCompanyContext) {
    auto* ctx = new TFakeContext;
    IPtr<IQxContext> c(static_cast<IQxContext*>(ctx));
    // The result must stay in a variable, since it is what keeps LastClone valid for the checks
    // below.
    IPtr<IQxContext> clone = CloneCompanyContext(c);
    ASSERT_TRUE(clone);
    EXPECT_EQ(ctx->LastClone->Level, clCompany);
    // The marker is set on the clone, not on the source, and is compared in its text form with
    // braces and capital letters.
    EXPECT_EQ(GUIDToString(ctx->LastClone->Marker), u"{C01BD842-03C4-11D3-A0FC-006008ABDC8E}");
    // A missing source is an assertion, whereas a context without the internals fails as an
    // interface cast.
    EXPECT_THROW(CloneCompanyContext(nullptr), EAssertionFailed);
    // A clone of this context lacks the internals as well, so the cast fails whether it is tried
    // on the source or on the clone.
    IPtr<IQxContext> plain(static_cast<IQxContext*>(new TFakeContext(false)));
    EXPECT_THROW(CloneCompanyContext(plain), EIntfCastError);
}

TEST(ContextInterfaces, CreateContextFromCache) {
    // Two separate contexts, so an answer taken from the wrong cache shows up as the wrong
    // pointer.
    IPtr<IQxContext> a(static_cast<IQxContext*>(new TFakeContext)), b(static_cast<IQxContext*>(new TFakeContext));
    auto* company = new TFakeCompanyCache;
    company->Made = a;
    auto* central = new TFakeCentralCache;
    central->Made = b;
    // Both caches are passed as plain IInterface, so the function has to find out for itself which
    // kind it was given.
    IPtr<IInterface> companyObj(static_cast<IQxCompanyCache*>(company)), centralObj(static_cast<IQxCentralCache*>(central));
    EXPECT_EQ(CreateContextFromCache(companyObj).get(), a.get());
    EXPECT_EQ(CreateContextFromCache(centralObj).get(), b.get());
    // An object that is neither kind of cache gives an empty result, not an exception, and so does
    // null. Callers have to check the result.
    EXPECT_FALSE(CreateContextFromCache(IPtr<IInterface>(static_cast<IQxContext*>(new TFakeContext))));
    EXPECT_FALSE(CreateContextFromCache(nullptr));
}

TEST(ContextInterfaces, Records) {
    // The two-argument form fills only the access token; the refresh part stays Nothing, so its
    // value must not be read without asking GetIsJust first.
    const TJWTAccessData access = TJWTAccessData::Create(u"a", 60);
    EXPECT_EQ(access.fAccess.fToken, u"a");
    EXPECT_EQ(access.fAccess.fExpiration, 60);
    EXPECT_TRUE(access.fRefresh.GetIsNothing());
    // With four arguments the second pair becomes the refresh token: "r" with 3600, while "a"
    // keeps its 60.
    const TJWTAccessData both = TJWTAccessData::Create(u"a", 60, u"r", 3600);
    ASSERT_TRUE(both.fRefresh.GetIsJust());
    EXPECT_EQ(both.fRefresh.fValue.fToken, u"r");
    EXPECT_EQ(both.fRefresh.fValue.fExpiration, 3600);

    // Of the two trailing numbers it is the last, 2.5, that ends up as the expiration.
    const TQALVerification v = TQALVerification::New(true, u"iss", u"user", prpAccess, 1.5, 2.5);
    EXPECT_TRUE(v.fIsVerified);
    EXPECT_EQ(v.fLogin, u"user");
    EXPECT_EQ(v.fError, u"");
    EXPECT_EQ(v.fExpiration, 2.5);
    // Made from an exception, the record is unverified and its error is the class name, a space
    // and the message: "EConvertError" and "zlý token".
    const TQALVerification e = TQALVerification::New(EConvertError(u"zlý token"));
    EXPECT_FALSE(e.fIsVerified);
    EXPECT_EQ(e.fError, u"EConvertError zlý token");
    // The record without arguments has the unknown purpose, for which JWTAPIPurposeText gives an
    // empty text.
    EXPECT_EQ(TQALVerification::New().fPurpose, prpUnknown);
    EXPECT_EQ(JWTAPIPurposeText(prpAccess), u"at");
    EXPECT_EQ(JWTAPIPurposeText(prpRefresh), u"rt");
    EXPECT_EQ(JWTAPIPurposeText(prpUnknown), u"");
}

} // namespace
