// The framework's context vocabulary: the context of one user with its connection and caches, the
// objects bound to a context, the sites (windows) of the host and their requests, the JWT records. The
// host implements the contexts, caches and sites; this system passes them on.
#pragma once

#include "frame/ujwt.h"
#include <functional>

#include "platform/rtl/Events.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/Interfaces.h"
#include "runtime/Core.Types.h"
#include "system/iAppContext.h"

class TStrings;
class TComponent;
class TDataSet;
class TMenuItem;
class TWinControl;
class TQxParameters;

enum TQxContextLevel : uint8_t { clCentral, clCompany };
// A new request starts at srsWaiting, and srsAnswered can be reached from there alone, while
// srsCanceled can follow either. So a canceled request that is answered late stays canceled, but
// an answered one can still be canceled.
enum TQxSiteRequestStatus : uint8_t { srsWaiting, srsAnswered, srsCanceled };
// The order matters, since a member's ordinal is its bit number in TQxSiteContainerStatus:
// scActive is 1, scVisible 2, scFocused 4, scPushed 8, scOverlaped 16. Inserting a member in the
// middle moves the bits behind it, and a Byte has room for eight.
enum TQxSiteContainerState : uint8_t { scActive, scVisible, scFocused, scPushed, scOverlaped };
// A set of TQxSiteContainerState: bit n for member n.
using TQxSiteContainerStatus = Byte;
enum TQxAspAction : uint8_t { asInsert, asUpdate, asDelete, asUserAction };
enum TQxRollCacheType : uint8_t { ctPermanent, ctTemporary };
// How a log-on may ask the user.
enum TQxInteractiveLogin : uint8_t { ilNever, ilAlways, ilTryAuto, ilChangingPassword };

// The host's run environment, object spaces and token settings, passed through opaquely.
class IQxRunEnvironment : public IInterface {};
// The business object model declares these; the frame only passes them on.
class IQxObjectSpace;
class IQxJWTSetting;

struct TJWTExpirationData {
    String fToken;
    Integer fExpiration = 0;
    static TJWTExpirationData Create(const String& AToken, Integer AExpiration) { return {AToken, AExpiration}; }
};

// A reader must ask fRefresh whether it holds a value before using it; the two-argument Create
// leaves it at Nothing.
struct TJWTAccessData {
    TJWTExpirationData fAccess;
    Core::Types::TMaybe<TJWTExpirationData> fRefresh;
    // The access token alone.
    static TJWTAccessData Create(const String& AAccess, Integer AAccessExp);
    // Wraps the refresh pair in Just without looking at it. That fRefresh holds a value therefore
    // tells which overload was called, not that the token is usable.
    static TJWTAccessData Create(const String& AAccess, Integer AAccessExp, const String& ARefresh, Integer ARefreshExp);
};

class IQxContext;
class IQxCentralCache;
class IQxCompanyCache;
class IQxContextualObject;
class IQxSite;
class IQxSiteRequest;

// The two caches lead back here, since each can create further contexts. GetAppContext goes
// elsewhere, to the application's services (IQxApplicationContext), which is a different type
// despite the similar name.
class IQxContext : public IInterface {
public:
    QX_INTERFACE_ID("{E192C0A0-BAAF-11D2-A712-006008A9D450}")
    virtual IPtr<IQxRunEnvironment> GetRunEnvironment() = 0;
    virtual TGUID GetConnection() = 0;
    virtual String GetConnectionName() = 0;
    virtual IPtr<IQxCentralCache> GetCentralCache() = 0;
    virtual IPtr<IQxCompanyCache> GetCompanyCache() = 0;
    virtual IPtr<IQxObjectSpace> GetObjectSpace() = 0;
    virtual bool IsLogged() = 0;
    // The company marker is not part of this call: CloneCompanyContext calls it with clCompany and
    // then sets the marker itself. Code that needs a marked context should go through that
    // function.
    virtual IPtr<IQxContext> Clone(TQxContextLevel ALevel) = 0;
    virtual IPtr<IQxContextualObject> CreateContextualObject(const TGUID& AClassId) = 0;
    virtual void ConnectOn(const TGUID& AConnection, const String& APassphrase) = 0;
    virtual void LogOn(const String& AUsername, const String& APassword, TQxInteractiveLogin AInteractive) = 0;
    virtual TQALVerification LogOnJWT(const String& AJWT) = 0;
    virtual TJWTAccessData NewJWTAccess(const IPtr<IQxJWTSetting>& AJWTSetting) = 0;
    virtual bool IsCompatibleWith(const IPtr<IQxContext>& AContext) = 0;
    virtual Integer SQLExecute(const String& ASQL, TQxParameters* AInputParams) = 0;
    // The type of AResult picks the overload, text list or dataset. A bare nullptr fits both and
    // does not compile as the second argument.
    virtual void SQLSelect(const String& ASQL, TStrings* AResult, TQxParameters* AInputParams) = 0;
    virtual void SQLSelect(const String& ASQL, TDataSet* AResult, TQxParameters* AInputParams) = 0;
    virtual IPtr<IQxApplicationContext> GetAppContext() = 0;
};

// Every context of the host also answers this interface; its second operation takes one GUID.
class IQxContextInternals : public IInterface {
public:
    QX_INTERFACE_ID("{AEB23C36-82DF-4504-AF0A-1653F6472276}")
    virtual void Reserved() = 0;
    // Stands behind Reserved, so removing that seemingly idle method would shift this one's place
    // in the interface. CloneCompanyContext calls it on the fresh clone before handing the context
    // to its caller.
    virtual void SetContextMarker(const TGUID& AMarker) = 0;
};

class IQxContextualObject : public IInterface {
public:
    QX_INTERFACE_ID("{8F799520-C804-11D2-A712-006008A9D450}")
    virtual IPtr<IQxContext> GetContext() = 0;
};

// Objects created first and bound to a context afterwards.
class IQxContextualObject2 : public IInterface {
public:
    QX_INTERFACE_ID("{57E9DA7B-029E-46ED-AC28-CC64A73AC17E}")
    virtual void InitContext(const IPtr<IQxContext>& AContext) = 0;
};

// Has many methods in common with IQxCompanyCache but no shared cache base, so code that serves
// both has to query for each. CreateContextFromCache tries this interface second, after the
// company one.
class IQxCentralCache : public IInterface {
public:
    QX_INTERFACE_ID("{CBCF21A7-E77E-11D1-9911-00E0ED0111A9}")
    virtual IPtr<IInterface> GetSecurityDefinitionManager() = 0;
    // Comes back as a plain IInterface; the caller has to query it for the interface it needs and
    // cope with an empty answer.
    virtual IPtr<IInterface> GetSecurityManager() = 0;
    virtual bool CanSaveProperties() = 0;
    virtual void SaveProperties(const String& ASubKey, TQxParameters* AParams) = 0;
    virtual void LoadProperties(const String& ASubKey, TQxParameters* AParams) = 0;
    virtual void DeleteProperties(const String& ASubKey) = 0;
    virtual void ClearCachedSites() = 0;
    virtual IPtr<IQxContext> CreateContext() = 0;
    virtual IPtr<IInterface> GetMaster() = 0;
    virtual TGUID GetConnection() = 0;
    // Connection and passphrase are set by separate calls. Between the two a reader can meet the
    // new connection beside the old passphrase, so set both before the cache is used.
    virtual void SetConnection(const TGUID& AConnection) = 0;
    virtual String GetConnectionPassphrase() = 0;
    virtual void SetConnectionPassphrase(const String& APassphrase) = 0;
    virtual IPtr<IQxObjectSpace> GetCentralObjectSpace() = 0;
    virtual IPtr<IQxObjectSpace> CreateObjectSpace() = 0;
    // Takes a login's GUID, while GetUserName and its neighbours below take a user's. Both are
    // TGUID, so the compiler will not notice a mix-up; IQxCompanyCache returns them separately as
    // GetLoginID and GetUserID.
    virtual IPtr<IQxCompanyCache> GetCompanyCache(const TGUID& LoginID) = 0;
    virtual String GetUserName(const TGUID& UserID) = 0;
    virtual String GetUserEMail(const TGUID& UserID) = 0;
    virtual String GetUserInfo(const TGUID& UserID) = 0;
    virtual void GetUserNames(TStrings* AList) = 0;
    virtual void GetUserInfos(TStrings* AList) = 0;
    virtual String GetDayInfo(TDateTime ADate) = 0;
    virtual String GetConnectionName() = 0;
    // Scripts go into the first list and errors into the second; both have the same type, so
    // swapped arguments still compile.
    virtual void GetActiveScriptsList(TStrings* AScriptsList, TStrings* AErrorList) = 0;
    virtual void GetActivePackagesList(TStrings* AList) = 0;
    virtual void GetNotActivePackagesList(TStrings* AList) = 0;
    virtual void AddExportedPackagesToZip(const String& AZipFile) = 0;
    virtual IPtr<IInterface> GetScriptEngine() = 0;
    virtual void SetIsSupporting(bool AValue) = 0;
    virtual bool IsSupporting() = 0;
};

class IQxCompanyCache : public IInterface {
public:
    QX_INTERFACE_ID("{CBCF21A4-E77E-11D1-9911-00E0ED0111A9}")
    virtual IPtr<IInterface> GetMaster() = 0;
    virtual IPtr<IInterface> GetSecurityDefinitionManager() = 0;
    virtual IPtr<IInterface> GetSecurityManager() = 0;
    virtual bool CanSaveProperties() = 0;
    virtual void SaveProperties(const String& ASubKey, TQxParameters* AParams) = 0;
    virtual void LoadProperties(const String& ASubKey, TQxParameters* AParams) = 0;
    virtual void DeleteProperties(const String& ASubKey) = 0;
    virtual void GetPropertiesNames(TStrings* AList) = 0;
    virtual IPtr<IQxContext> CreateContext() = 0;
    virtual void ClearCaches() = 0;
    virtual void ClearCachedSites() = 0;
    virtual TGUID GetLoginID() = 0;
    virtual TGUID GetUserID() = 0;
    virtual String GetUserName() = 0;
    virtual String GetUserEMail() = 0;
    virtual bool ReportPrivilegeCheck(const String& APrivilege) = 0;
    virtual IPtr<IQxObjectSpace> GetCompanyObjectSpace() = 0;
    virtual IPtr<IQxObjectSpace> CreateObjectSpace() = 0;
    virtual bool ReportAccessCheck(const TGUID& AClassID, Integer AAccess) = 0;
    virtual IPtr<IInterface> GetGlobData() = 0;
    virtual IPtr<IInterface> GetActualSiteData() = 0;
    virtual bool GetVATPayor() = 0;
    virtual Integer GetDueTerm() = 0;
    virtual TGUID GetAddressID() = 0;
    virtual String GetAddress() = 0;
    virtual TGUID GetCountryID() = 0;
    virtual TGUID GetCurrencyID() = 0;
    virtual String GetCountryCode() = 0;
    virtual String GetCurrencyCode() = 0;
    virtual Integer GetVATRounding() = 0;
    virtual Integer GetTotalRounding() = 0;
    virtual Integer GetTotalCashRounding() = 0;
    virtual String GetCompanyName() = 0;
    virtual String GetOrgIdentNumber() = 0;
    virtual String GetVATIdentNumber() = 0;
    virtual String GetEORIIdentNumber() = 0;
    virtual String GetLegalForm() = 0;
    virtual bool GetBusOrdersUsage() = 0;
    virtual bool GetBusTransactionsUsage() = 0;
    virtual bool GetBusProjectsUsage() = 0;
    virtual bool GetIncomeTypeUsage() = 0;
    virtual bool GetExpenseTypeUsage() = 0;
    virtual IPtr<IInterface> GetAdrKeysDefinitions() = 0;
    virtual bool GetIsRegistered() = 0;
    virtual String GetRegisterFileRef() = 0;
    virtual String GetRegisterKeptAt() = 0;
    virtual TDateTime GetRegisterDate() = 0;
    virtual Integer GetReservationTerm() = 0;
    virtual String GetWWWAddress() = 0;
    virtual bool GetVATAllowance() = 0;
    virtual bool GetCheckDivisionOnBusOrder() = 0;
    virtual bool GetCheckDivisionOnBusTransaction() = 0;
    virtual bool GetCheckDivisionOnBusProject() = 0;
    virtual bool GetCheckFirmOnBusOrder() = 0;
    virtual bool GetCheckFirmOnBusTransaction() = 0;
    virtual bool GetCheckFirmOnBusProject() = 0;
    virtual bool GetProcessManagementOnStoreDocuments() = 0;
    virtual bool GetProcessManagementOnReceivedOrders() = 0;
    virtual bool GetProcessManagementOnIssuedOrders() = 0;
    virtual bool GetProcessManagementOnGeneralReceivedOrders() = 0;
    virtual bool GetProcessManagementOnGeneralIssuedOrders() = 0;
    virtual bool GetProcessManagementOnOrdersGeneration() = 0;
    virtual bool GetCheckNegativeQuantityOnStoreAfterEditingOrDeletingStoreDocuments() = 0;
    virtual bool GetCheckFirmInsolvency() = 0;
    virtual bool GetCheckPersonInsolvency() = 0;
    virtual bool GetCheckVATIdentNumberStatus() = 0;
    virtual TDateTime GetViewedDate() = 0;
    virtual void SetViewedDate(TDateTime AValue) = 0;
    virtual TDateTime GetWageCommonViewedDate() = 0;
    virtual void SetWageCommonViewedDate(TDateTime AValue) = 0;
    virtual IPtr<IInterface> GetSCMDataProvider() = 0;
    virtual IPtr<IInterface> GetZELVORClipboardWraper() = 0;
    virtual bool ExistsLanguageTranslationDefForCLSID(const TGUID& ACLSID) = 0;
    virtual void ClearLanguageTranslationDefsCache() = 0;
    virtual bool ExistsUserParamGroupForCLSID(const TGUID& ACLSID) = 0;
    virtual void GetUserParamGroupsForCLSID(const TGUID& ACLSID, TStrings* AList) = 0;
    virtual void ClearUserParamGroupsCache() = 0;
    // Parameter values are text here, so numbers, dates and flags have to be converted by the
    // caller. ExistsSetParameter is the way to ask whether a value was set, as the returned string
    // alone does not tell it from a default.
    virtual String GetParameterValue(const String& AName) = 0;
    virtual void SetParameterValue(const String& AName, const String& AValue) = 0;
    virtual String GetDefaultParameterValue(const String& AName) = 0;
    virtual bool ExistsSetParameter(const String& AName) = 0;
    virtual void GetAllSetParameters(TStrings* AList) = 0;
    virtual void ClearParametersCache() = 0;
    // Has the same signature as LoadProperties above, so a mix-up of the two families compiles.
    // Settings stored with SavePropertiesForCompany should be read and deleted with the ForCompany
    // calls too.
    virtual void LoadPropertiesForCompany(const String& ASubKey, TQxParameters* AParams) = 0;
    virtual void SavePropertiesForCompany(const String& ASubKey, TQxParameters* AParams) = 0;
    virtual void DeletePropertiesForCompany(const String& ASubKey) = 0;
    virtual void GetPropertiesNamesForCompany(TStrings* AList) = 0;
    virtual void SaveAdrKeysDefinitions() = 0;
    virtual IPtr<IInterface> GetCertSystemStores() = 0;
    virtual String GetTAXIdentNumber() = 0;
    virtual String GetCompanyVATIdentNumber() = 0;
    virtual String GetCompanyVATIdentNumber(TDateTime ADate) = 0;
    virtual bool GetIsTestConnection() = 0;
    // AMask takes part in this query, but ClearAccessibleSecurityObjects takes only the class
    // name, so clearing cannot be limited to one mask.
    virtual void GetAccessibleSecurityObjects(const String& AClassProgID, Integer AMask, TStrings* AAccessiblesIDs) = 0;
    virtual void ClearAccessibleSecurityObjects(const String& AClassProgID) = 0;
};

class IQxSiteContainerProvider : public IInterface {
public:
    QX_INTERFACE_ID("{C1498FA0-E835-11D2-A0FB-006008ABDC8E}")
    virtual void PushSite(const IPtr<IQxSite>& ASite) = 0;
    virtual void PinSite(const IPtr<IQxSite>& ASite) = 0;
};

// To link a site, call the site's SetContainer rather than SetSite here: the site is expected to
// call SetSite back, so both sides end up knowing each other. Calling SetSite alone can leave the
// site without its container.
class IQxSiteContainer : public IInterface {
public:
    QX_INTERFACE_ID("{28B1CC20-C19E-11D2-A712-006008A9D450}")
    virtual TMenuItem* MenuItemByName(const String& AName) = 0;
    virtual TWinControl* GetActiveControl() = 0;
    virtual void SetActiveControl(TWinControl* AValue) = 0;
    // Test it by bit, not by comparing with an enumerator. An active and focused container gives 1
    // + 4 = 5, and the focus test is status & (1 << scFocused), that is 5 & 4; plain scFocused is
    // 2, the bit of scVisible.
    virtual TQxSiteContainerStatus GetStatus() = 0;
    virtual IPtr<IQxSiteContainerProvider> CreateProvider() = 0;
    virtual IPtr<IQxSite> GetSite() = 0;
    virtual void SetSite(const IPtr<IQxSite>& AValue) = 0;
    virtual void PostCloseSiteMessage() = 0;
    virtual void PostNotify(Integer ACode) = 0;
    virtual void MakeVisible() = 0;
    virtual void UpdateContainer() = 0;
    virtual bool GetFrozen() = 0;
    virtual void Freeze(const String& AUserCaption, const TNotifyEvent& AUserEvent) = 0;
    virtual void UnFreeze() = 0;
};

// The asker hands a request to a site through IQxSite's InitRequest and then follows GetStatus;
// this interface has no callback for a change of status.
class IQxSiteRequest : public IInterface {
public:
    QX_INTERFACE_ID("{6845BE60-FE47-11D2-A0FC-006008ABDC8E}")
    // A new request is waiting.
    virtual TQxSiteRequestStatus GetStatus() = 0;
    // Only a waiting request becomes answered.
    virtual void SetAnswered() = 0;
    // From any state.
    virtual void SetCanceled() = 0;
};

// InitRequest passes the base type, so a site queries for this interface to reach the parameters.
// The answer and the result belong in place before SetAnswered, since the status is what tells the
// asker that they can be read.
class IQxValidateRequest : public IQxSiteRequest {
public:
    QX_INTERFACE_ID("{03B9FFC0-FE91-11D2-B36B-CEBBA0936994}")
    // The request's own list (not a copy): the site reads the request and writes the answer into it.
    virtual TQxParameters* GetParams() = 0;
    // Copies AParams into the own list.
    virtual void SetParams(TQxParameters* AParams) = 0;
    // Meaningful only once GetStatus gives srsAnswered: false alone cannot tell a refusal from a
    // request still waiting.
    virtual bool GetResult() = 0;
    virtual void SetResult(bool AValue) = 0;
};

class IQxSiteContainer;
// What a site hands its container when it enumerates its parts: 0 menu, 1 tool panel, 2 status bar,
// 4 compact panel of a small roll popup.
using TQxEnumComponentsProc = std::function<void(Integer AType, TComponent* AComponent)>;

// The host's window of a business object (an agenda); the host implements it.
class IQxSite : public IInterface {
public:
    QX_INTERFACE_ID("{380BE4E1-BC43-11D2-A712-006008A9D450}")
    virtual String GetCaption() = 0;
    virtual void GetDefaultSize(Integer& AWidth, Integer& AHeight) = 0;
    virtual Integer GetHelpContext() = 0;
    // AType -1 asks for every kind.
    virtual void EnumComponents(Integer AType, const TQxEnumComponentsProc& AProc) = 0;
    // Expected to link the site by calling the container's SetSite with it (nil unlinks).
    virtual void SetContainer(const IPtr<IQxSiteContainer>& AContainer) = 0;
    virtual IPtr<IQxSiteContainer> GetContainer() = 0;
    virtual void AfterContainerLink() = 0;
    virtual void BeforeContainerUnlink() = 0;
    virtual void Close() = 0;
    virtual void DestroyForm(bool AForce) = 0;
    virtual void ApplySiteCommand(const String& ACommand) = 0;
    virtual void OpenDone() = 0;
    virtual void VerifyFormExists() = 0;
    virtual void InitRequest(const IPtr<IQxSiteRequest>& ARequest) = 0;
    virtual void GetConstraints(Integer& AMinWidth, Integer& AMinHeight, Integer& AMaxWidth, Integer& AMaxHeight) = 0;
};

// The roll side of a site that lists a roll's items.
class IQxRollSite : public IInterface {
public:
    // IQxRollSite does not derive from IQxSite, so code that holds a site has to query for it and
    // be ready for sites that do not answer.
    QX_INTERFACE_ID("{EA0A0820-D705-11D2-9915-00E0ED0111A9}")
    virtual void StopDetailed() = 0;
    virtual bool GetDetailed() = 0;
    virtual void SetDetailed(bool AValue) = 0;
    virtual void SetRolled(bool AValue) = 0;
    virtual void StartAsyncMode() = 0;
    virtual bool GetAsyncMode() = 0;
    virtual void DisableCommand() = 0;
    virtual void DetailedChanged() = 0;
    virtual void GetDefaultSmallSize(Integer& AWidth, Integer& AHeight) = 0;
};

// The window events that a container passes on to its site.
class IQxWindowEvents : public IInterface {
public:
    QX_INTERFACE_ID("{5B0C6A8E-3F7D-4C52-9E41-0D8A7B2C6F13}")
    virtual void CloseQuery(bool& ACanClose) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // The key is passed by reference so that the site can replace it or, by the VCL convention,
    // set it to 0 to swallow it. The container has to carry the changed value on.
    virtual void KeyPress(Char& AKey) = 0;
    virtual void KeyDown(Word& AKey, TShiftState AShift) = 0;
    virtual void KeyUp(Word& AKey, TShiftState AShift) = 0;
    virtual bool IsShortCut(TWMKey& AMsg) = 0;
};

// The window message that carries a site request.
struct TQxSiteRequestMessage {
    // The fields lie as in the VCL's TMessage: number, WParam, LParam, result. Request fills the
    // WParam place and Unused keeps the LParam place, so that Result lands where message code
    // reads it: offset 12 in a 32-bit build, 24 in a 64-bit one.
    Cardinal Msg = 0;
    // A raw pointer holds no reference. The sender has to keep the request alive until the message
    // has been handled, and a receiver that wants it longer takes an IPtr of its own.
    IQxSiteRequest* Request = nullptr;
    NativeInt Unused = 0;
    NativeInt Result = 0;
};

// AContext cloned at company level and marked as a company context.
IPtr<IQxContext> CloneCompanyContext(const IPtr<IQxContext>& AContext);
// A new context of a company cache, else of a central cache, else nil.
IPtr<IQxContext> CreateContextFromCache(const IPtr<IInterface>& AObject);
