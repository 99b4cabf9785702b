// Rolls (the host's code lists) as the controls of this library see them, and the whisperer's type-ahead
// items. Rolls themselves come from the host; this unit holds only the small item classes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "business/iBusinessObjects.h"
#include "frame/iTalmyr.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Generics.h"
#include "system/uInterfacedObjects.h"

class TStrings;
class TStringList;
class TInterfaceList;
class TDataSet;
class TQxParameters;
class IQxListString;
class IQxWhispererItems;
class IQxRollCache;
class IQxRollHiddenItems;
class IQxRollServicePaging;

enum TWhispererType : uint8_t { wtAutoComplete, wtLike, wtFastSearch };
// A set of TWhispererType: bit n for member n.
using TWhispererTypes = Byte;

// Answers the cache from which a roll takes its siblings.
using TQxGetRollCacheFunc = std::function<IPtr<IQxRollCache>()>;

// A code list of the host's business layer. The operations stand in the order of the roll's operation table;
// the host implements them all, this library calls the few that its controls need.
class IQxRoll : public IInterface {
public:
    QX_INTERFACE_ID("{A7623400-6A82-11D3-905B-005004746B42}")
    virtual TQxRollCacheType GetCacheType() = 0;
    virtual void Init(Integer AMask, const TQxGetRollCacheFunc& AOnCacheObject) = 0;
    // Adds the roll's own validation parameters to a call's list.
    virtual void InitParams(TQxParameters* AParams) = 0;
    virtual String GetNullID() = 0;
    virtual bool IsNullID(const String& AID) = 0;
    virtual String GetSQLNullID() = 0;
    virtual void ReLoad() = 0;
    // True when the item was resolved; "_ID" and "_Text" then describe it. May raise EDataProtection.
    virtual bool DeprecatedValidate(TQxValidate AType, TQxParameters* AParams, TQxPrefillingMethod APrefilling) = 0;
    virtual bool CanReload() = 0;
    virtual String GetDescription() = 0;
    virtual TGUID SiteClassID() = 0;
    virtual bool HasSiteCaching() = 0;
    // The site parked in the roll for the next showing; nil when none.
    virtual IPtr<IQxSite> GetRollSite() = 0;
    virtual void SetRollSite(const IPtr<IQxSite>& ASite) = 0;
    virtual void EditableFields(TStrings* ANames, TStrings* AValues) = 0;
    virtual void ComboBevelFields(TStrings* ANames, TStrings* AValues) = 0;
    // The field shown as an entry's text.
    virtual String GetDefaultTextKey() = 0;
    virtual Integer GetMask() = 0;
    virtual void GetFieldsDescriptions(TStrings* ANames, TStrings* ADescriptions, Integer AMode) = 0;
    virtual void GetFilterParametersDescriptions(TObjectList<TObject>* AInfoList) = 0;
    virtual void SaveProperties() = 0;
    virtual TGUID GetBusinessObjectCLSID() = 0;
    virtual Integer AddMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) = 0;
    virtual void GetMonikers(TQxParameters* AParams, TInterfaceList* AMonikers) = 0;
    virtual IPtr<IQxListOfMonikers> GetMonikers(TQxParameters* AParams) = 0;
    virtual void GetIDs(TQxParameters* AFilterData, TStrings* AList, bool AApostrophes) = 0;
    virtual IPtr<IQxListString> GetIDs(TQxParameters* AFilterData, bool AApostrophes) = 0;
    virtual void GetIDs(const String& AFieldName, const String& AFieldValue, TQxParameters* AParams,
                        TStringList* AIDs) = 0;
    virtual IPtr<IQxObjectSpace> GetObjectSpace() = 0;
    virtual TGUID GetDynSource() = 0;
    virtual String GetDeafultDescriptionFieldName() = 0;
    // "_Text" := the field "_TextField" of the item "_ID".
    virtual bool LookUp(TQxParameters* AParams) = 0;
    virtual String LookUp(const String& AID, const String& AFieldName, TQxParameters* AParams) = 0;
    virtual bool LookUp(const String& AID, const String& AFieldName, String& AResult, TQxParameters* AParams) = 0;
    virtual bool LookUp(const String& AID, TQxParameters* AParams) = 0;
    // The item whose text equals "_Text": "_ID" and "_Text".
    virtual bool FindExact(TQxParameters* AParams) = 0;
    virtual String FindExact(const String& AFieldName, const String& AValue, TQxParameters* AParams) = 0;
    virtual String FindExact(const String& AFieldName, Double AValue, TQxParameters* AParams) = 0;
    // The first item that the partial "_Text" selects, with its full text.
    virtual bool FindPart(TQxParameters* AParams) = 0;
    virtual bool CorrectSelected(TQxParameters* AParams) = 0;
    virtual bool CorrectSelected(TQxParameters* AOIDs, TQxParameters* AParams) = 0;
    virtual bool Prefill(TQxParameters* AParams, TQxPrefillingMethod APrefilling) = 0;
    virtual void AddMonikerIfNotExists(const String& AReqOID) = 0;
    virtual IPtr<IQxRollHiddenItems> PopulateHidden() = 0;
    // The suggestions in display order; the result answers IQxWhispererActuallySearched too.
    virtual IPtr<IQxWhispererItems> GetWhispererItems(const String& AValue, bool AOnlyFirstItem,
                                                      const IPtr<IQxBusinessObject>& ADataObject) = 0;
    virtual Integer GetWhispererMinWidth() = 0;
    virtual Integer GetDefaultWhispererMinWidth() = 0;
    virtual bool HasWhisperer() = 0;
    virtual bool HasOnlyAutoCompleteDataSource() = 0;
    virtual void ConfigWhisperer(const String& ATextFieldToWhispererSource, TQxParameters* AFilterData) = 0;
    virtual void AddMissingToPackage(const IPtr<IQxCompanyCache>& ACompanyCache, const TGUID& ACOMCLSID,
                                     TStringList* fFSFilterIDs, TStringList* fAddedToPackage, Integer RollMask) = 0;
    virtual TDataSet* RequestDataSet(Integer Cookie) = 0;
    virtual void ReleaseDataSet(Integer Cookie, TDataSet* ADataSet) = 0;
    virtual TStrings* GetDefaultKeys() = 0;
    virtual void SetDefaultKeys(TStrings* Value) = 0;
    virtual void SetDefaultKeysDefinition() = 0;
    virtual String GetDefaultKey() = 0;
    virtual void SetDefaultKey(const String& Value) = 0;
    virtual Integer GetDefaultSecurityMask(const IPtr<IQxObjectSpace>& AObjectSpace) = 0;
    virtual IPtr<IQxRollServicePaging> GetPaging() = 0;
    virtual void SetNewTimeStamp() = 0;
    virtual TGUID GetTimeStamp() = 0;
    virtual TWhispererTypes AutoEnabledWhispererMethodOnUpdate() = 0;
};

// Events of the controls that show a roll: the roll just loaded, and a validation before and after it runs.
// Method events, so that forms can bind them by name.
using TEventRoll = TMethodEvent<TObject*, const IPtr<IQxRoll>&>;
using TEventValidate = TMethodEvent<TObject*, bool, TQxParameters*, TQxValidate>;

// The host's cache of rolls, one per class and mask.
class IQxRollCache : public IInterface {
public:
    QX_INTERFACE_ID("{CBCF21A2-E77E-11D1-9911-00E0ED0111A9}")
    virtual IPtr<IQxRoll> GetRoll(const TGUID& AClassID, Integer AMask) = 0;
    virtual IPtr<IQxRoll> GetNewRoll(const TGUID& AClassID, Integer AMask) = 0;
    virtual void DropRoll(const TGUID& AClassId, Integer AMask) = 0;
    virtual void SetNewTimeStamp(const TGUID& AClassId) = 0;
};

// One record of the items that a roll hides: its field values in the order of the field names.
class IQxRollHiddenItem : public IInterface {
public:
    QX_INTERFACE_ID("{91C09515-6362-4079-8F0F-12C816CBC64D}")
    virtual String GetFieldData(Integer AIndex) = 0;
    virtual Integer Count() = 0;
    virtual IPtr<IEnumerator<String>> GetEnumerator() = 0;
    virtual void Add(const String& AValue) = 0;
    virtual TQxParameters* AsParams() = 0;
};

class IQxRollHiddenItems : public IInterface {
public:
    QX_INTERFACE_ID("{A6D1931F-5DF5-4BB3-8BAE-A19119354864}")
    virtual IPtr<IQxRollHiddenItem> GetRecord(Integer AIndex) = 0;
    virtual Integer Count() = 0;
    virtual IPtr<IEnumerator<IPtr<IQxRollHiddenItem>>> GetEnumerator() = 0;
    virtual void Add(const IPtr<IQxRollHiddenItem>& AValue) = 0;
    virtual void AddFieldName(const String& AName) = 0;
    virtual String GetID(Integer AIndex) = 0;
    virtual Integer IDIndex() = 0;
};

// Paging of a roll's data; what a pager does is the host's.
class IQxRollPaging : public IInterface {
public:
    QX_INTERFACE_ID("{3B7E51A4-0C2D-4E8F-9A61-5D2C7B8E0F14}")
};

class IQxPsaPaging : public IInterface {
public:
    QX_INTERFACE_ID("{8D4F2A6C-1E3B-4C5D-B7A9-6E0F1D2C3B48}")
};

class IQxRollServicePaging : public IInterface {
public:
    QX_INTERFACE_ID("{DC58ECFF-9DFC-45B5-9531-C7956B3556D9}")
    virtual IPtr<IQxRollPaging> New() = 0;
    virtual IPtr<IQxPsaPaging> NewPsa() = 0;
};

class IQxRollKeeper : public IInterface {
public:
    QX_INTERFACE_ID("{42D3604F-B123-4B36-88CE-C8C46D4345D9}")
    virtual IPtr<IQxRoll> GetRoll() = 0;
};

class IQxRollInjection : public IInterface {
public:
    QX_INTERFACE_ID("{C56D0C60-75F4-4F4A-97E5-A979FD4A3260}")
    virtual void SetRoll(const IPtr<IQxRoll>& ARoll) = 0;
};

using TQxOnGetRollEvent = std::function<IPtr<IQxRoll>()>;

class IQxOnGetRollEventInjection : public IInterface {
public:
    QX_INTERFACE_ID("{ACD4D269-B491-4998-AA94-94EF16BBE479}")
    virtual void SetOnGetRollEvent(const TQxOnGetRollEvent& AValue) = 0;
};

class IQxWhispererItem : public IInterface {
public:
    QX_INTERFACE_ID("{BD57A054-EAF0-4517-AF92-AA5C0DE0050D}")
    virtual String GetIdentification() = 0;
    virtual String GetID() = 0;
    virtual String GetCaption() = 0;
    virtual String GetSecondaryRow() = 0;
    virtual bool GetHasSecondaryRow() = 0;
    virtual String GetHaderCaption() = 0;
    virtual bool GetIsError() = 0;
    virtual String GetClassIdentification() = 0;
};

class IQxWhispererItems : public IInterface {
public:
    QX_INTERFACE_ID("{483A439B-55A3-4F60-81F9-BA84B3051687}")
    virtual void First() = 0;
    virtual bool Next() = 0;
    virtual bool Eof() = 0;
    virtual IPtr<IQxWhispererItem> GetItem() = 0;
    virtual IPtr<IQxWhispererItem> FindItem(const String& AItemID) = 0;
    virtual void Add(const IPtr<IQxWhispererItem>& AItem) = 0;
};

class IQxWhispererActuallySearched : public IInterface {
public:
    QX_INTERFACE_ID("{619FDE8F-8557-40ED-9558-11C814B99E79}")
    virtual String GetActuallySearched() = 0;
    virtual bool GetUseActuallySearched() = 0;
    virtual void SetActuallySearched(const String& AValue) = 0;
    virtual void SetUseActuallySearched(bool AValue) = 0;
};

// One suggestion; every item gets an identification of its own, whatever its object id.
class TQxWhispererItem : public TQxInterfacedObject, public IQxWhispererItem {
    QX_CLASS(TQxWhispererItem, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxWhispererItem)
public:
    TQxWhispererItem(const String& AID, const String& AHaderCaption);
    // An item that reports a failure: the empty object id.
    explicit TQxWhispererItem(const String& AHaderCaption);
    String GetIdentification() override { return fIdentification; }
    String GetID() override { return fID; }
    String GetHaderCaption() override { return fHaderCaption; }
    bool GetIsError() override { return fIsError; }

protected:
    String fIdentification;
    String fID;
    String fHaderCaption;
    bool fIsError = false;
};

// A suggestion of a plain auto-complete source.
class TQxWhispererItemAutoComplete : public TQxWhispererItem {
    QX_CLASS(TQxWhispererItemAutoComplete, TQxWhispererItem)
public:
    TQxWhispererItemAutoComplete(const String& AID, const String& ACaption, const String& AHaderCaption);
    static IPtr<IQxWhispererItem> CreateError(const String& ACaption, const String& AHaderCaption);
    String GetCaption() override { return fCaption; }
    String GetSecondaryRow() override { return String(); }
    bool GetHasSecondaryRow() override { return false; }
    String GetClassIdentification() override { return u"TQxWhispererItemAutoComplete"; }

private:
    String fCaption;
};

// The suggestions of one search, walked with a cursor (First; while not Eof: GetItem, Next).
class TQxWhispererItems : public TQxInterfacedObject, public IQxWhispererActuallySearched, public IQxWhispererItems {
    QX_CLASS(TQxWhispererItems, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxWhispererActuallySearched, IQxWhispererItems)
public:
    void First() override;
    bool Next() override;
    bool Eof() override { return fEof; }
    IPtr<IQxWhispererItem> GetItem() override;
    IPtr<IQxWhispererItem> FindItem(const String& AItemID) override;
    void Add(const IPtr<IQxWhispererItem>& AItem) override { fItems.push_back(AItem); }
    String GetActuallySearched() override { return fActuallySearched; }
    bool GetUseActuallySearched() override { return fUseActuallySearched; }
    void SetActuallySearched(const String& AValue) override { fActuallySearched = AValue; }
    void SetUseActuallySearched(bool AValue) override { fUseActuallySearched = AValue; }

private:
    std::vector<IPtr<IQxWhispererItem>> fItems;
    Integer fActualItem = 0;
    bool fEof = false;
    String fActuallySearched;
    bool fUseActuallySearched = false;
};
