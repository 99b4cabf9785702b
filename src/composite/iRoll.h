// Rolls (the host's code lists) as the controls of this library see them, and the whisperer's type-ahead
// items. Rolls themselves come from the host; this unit holds only the small item classes.
#pragma once

#include <memory>
#include <vector>

#include "frame/iTalmyr.h"
#include "system/uInterfacedObjects.h"

class TStrings;
class TQxParameters;
class IQxWhispererItems;

enum TWhispererType : uint8_t { wtAutoComplete, wtLike, wtFastSearch };
// A set of TWhispererType: bit n for member n.
using TWhispererTypes = Byte;
// The kinds of a validation call, defined with the business objects.
enum TQxValidate : uint8_t;
enum class TQxPrefillingMethod : uint8_t;

// The operations of a roll that this library calls; the host's rolls implement the rest of theirs.
class IQxRoll : public IInterface {
public:
    QX_INTERFACE_ID("{A7623400-6A82-11D3-905B-005004746B42}")
    virtual TQxRollCacheType GetCacheType() = 0;
    virtual String GetNullID() = 0;
    virtual bool IsNullID(const String& AID) = 0;
    // True when the item was resolved; "_ID" and "_Text" then describe it.
    virtual bool DeprecatedValidate(TQxValidate AType, TQxParameters* AParams, TQxPrefillingMethod APrefilling) = 0;
    virtual String GetDescription() = 0;
    virtual TGUID SiteClassID() = 0;
    virtual bool HasSiteCaching() = 0;
    // The site parked in the roll for the next showing; nil when none.
    virtual IPtr<IQxSite> GetRollSite() = 0;
    virtual void SetRollSite(const IPtr<IQxSite>& ASite) = 0;
    virtual void EditableFields(TStrings* ANames, TStrings* AValues) = 0;
    virtual Integer GetMask() = 0;
    virtual bool LookUp(TQxParameters* AParams) = 0;
    virtual bool FindExact(TQxParameters* AParams) = 0;
    virtual bool FindPart(TQxParameters* AParams) = 0;
    virtual IPtr<IQxWhispererItems> GetWhispererItems(const String& AValue, bool AOnlyFirstItem,
                                                      const IPtr<IInterface>& ADataObject) = 0;
    virtual Integer GetWhispererMinWidth() = 0;
    virtual bool HasWhisperer() = 0;
    virtual bool HasOnlyAutoCompleteDataSource() = 0;
    virtual void ConfigWhisperer(const String& ATextFieldToWhispererSource, TQxParameters* AFilterData) = 0;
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
