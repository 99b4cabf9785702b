// Data packages: business objects of one class held as light entries (the object's ID and its key values)
// numbered by cookies, with monikers opened on demand and kept to a bounded number, indexes per key built
// on first use, and package data collections whose items are the entries.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "business/iBusinessObjects.h"
#include "datasets/uDataCol.h"
#include "datasets/uIndexes.h"
#include "persist/uKeysDefinition.h"

class TQxMonikerPackage;
class TQxMonikerPackageData;
class TQxCustomRowBuffer;

namespace QxDataPkgErrors {
inline constexpr Integer InvalidCookie = 3301;
inline constexpr Integer NotIndexed = 3303;
inline constexpr Integer InvalidIndex = 3304;
inline constexpr Integer UnknownKey = 3305;
inline constexpr Integer CannotAddKey = 3306;
inline constexpr Integer CannotReturnKey = 3307;
} // namespace QxDataPkgErrors

// One entry: the object's ID, its key values and, while it is needed, its moniker.
class TQxPackageItem : public TObject {
    QX_CLASS(TQxPackageItem, TObject)
public:
    explicit TQxPackageItem(const String& AOID) : OID(AOID) {}
    Integer KeyCount() const { return static_cast<Integer>(Keys.size()); }
    void SetKeyCount(Integer AValue);
    bool KeysInitialized() const { return fKeysInitialized; }
    String GetKey(Integer AIndex) const;
    void SetKey(Integer AIndex, const String& AValue);
    void GetKeys(TStrings* AList) const;
    std::unique_ptr<TQxPackageItem> Clone() const;

    String OID;
    IPtr<IQxBusinessMoniker> Moniker;
    std::vector<String> Keys;

private:
    bool fKeysInitialized = false;
};

// An index of a package: by ID (KeyIndex 0) or by the value of key KeyIndex-1, with cookies as references.
class TQxPackageIndex : public TQxIndex {
    QX_CLASS(TQxPackageIndex, TQxIndex)
public:
    TQxPackageIndex(TQxMonikerPackage* APackage, bool ACaseSensitive, Integer AKeyIndex);
    void AddKey(const String& AKey, NativeInt ADataRef) override;
    void Clear();
    bool Active() const { return fActive; }
    void SetActive(bool Value);
    Integer KeyIndex() const { return fKeyIndex; }
    TQxMonikerPackage* Package() const { return fPackage; }
    String KeyDisplayName() const { return fKeyDisplayName; }
    void SetKeyDisplayName(const String& Value) { fKeyDisplayName = Value; }
    String IndexName();

protected:
    void DoEndBuild() override;

private:
    friend class TQxMonikerPackage;
    void Build();
    bool fActive = false;
    Integer fKeyIndex = 0;
    TQxMonikerPackage* fPackage;
    String fKeyDisplayName;
    String fIndexName;
    bool fIndexNameMade = false;
};

class TQxCustPackageDataCollection;

// (AOID, out AObject): the owner supplies the business object of an identifier
using TQxGetBusinessObjectEvent = TMethodEvent<const String&, IPtr<IQxBusinessObject>&>;
using TQxFilterItemEvent = std::function<void(TQxPackageItem* AItem, bool& Accept)>;
using TQxOnProfilerProc = std::function<void(const String& AMethodName)>;

QX_EXCEPTION(EPackageGetKeyByName, Exception)

class IQxWaitWinObject;
class IEntityValues;

// Through it a caller adds the names of further keys of a package.
class IQxMonikerPackageCustomKeys : public IInterface {
public:
    QX_INTERFACE_ID("{6A0C2F3E-1B47-4D85-9E26-B3C8D5A7F014}")
    virtual void Add(TStrings* AKeyNames) = 0;
};

class TQxMonikerPackage : public TObject {
    QX_CLASS(TQxMonikerPackage, TObject)
public:
    TQxMonikerPackage();
    ~TQxMonikerPackage() override;

    void Clear();
    std::unique_ptr<TQxMonikerPackage> Clone();
    std::unique_ptr<TQxMonikerPackage> CloneStructure();

    Integer Add(const String& AOID);
    Integer Add(const std::vector<String>& AValues, Integer AIdIndex);
    Integer Add(TQxCustomRowBuffer* ABuffer, Integer AIdIndex);
    Integer Add(TQxParameters* AParams, Integer AIdIndex);
    // The row of loaded entity values, its ID at the values' own ID position.
    Integer Add(const IPtr<IEntityValues>& AValues);
    Integer Add(const IPtr<IQxBusinessMoniker>& AMoniker);
    void Delete(Integer ACookie);

    Integer GetFirstCookie();
    Integer GetNextCookie(Integer ACookie);
    bool IsValidCookie(Integer ACookie) const;

    IPtr<IQxBusinessMoniker> GetMoniker(Integer ACookie);
    // The moniker, told the package's keys and the entry's key values (it answers them without its object).
    IPtr<IQxBusinessMoniker> GetMonikerWithKeys(Integer ACookie);
    // Whether the entry holds a moniker now; none is opened.
    bool HasMoniker(Integer ACookie);
    void ReleaseUnusedMonikers();

    String GetOID(Integer ACookie);
    void SetOID(Integer ACookie, const String& AValue);
    String GetKey(Integer ACookie, Integer AKeyIndex);
    void SetKey(Integer ACookie, Integer AKeyIndex, const String& AValue);
    // An entry with keys gets empty values up to AKeyCount keys (a key added to the definition); no index
    // is touched.
    void PadKeys(Integer ACookie, Integer AKeyCount);
    String GetKeyByName(const String& AKeyName, Integer ACookie);
    String GetKeyByName(const String& AFilter, const String& AKeyName, Integer ACookie);
    String GetKeyByExpression(const String& AKeyExpression, Integer ACookie);
    void PopulateKeys(Integer ACookie, bool ANew);
    // The keys of the package: the given defaults, the class's default and internal keys and the custom
    // ones that the class describes; ADefaultKey becomes a described, not internal key.
    void SetDefaultKeysDefinition(const TGUID& ABusinessObjectCLSID, TStrings* ADefaultKeys, String& ADefaultKey,
                                  const IPtr<IQxMonikerPackageCustomKeys>& ACustomKeys);

    // the wait window of long operations (a do-nothing one until an interactive session sets another)
    const IPtr<IQxWaitWinObject>& WaitWin() const { return fWaitWin; }
    void SetWaitWin(const IPtr<IQxWaitWinObject>& AValue);
    void WaitWinStart(const String& AText);
    void WaitWinStart(const String& AText, TVarRecs AParams);
    void WaitWinChangeText(const String& AText);
    void WaitWinChangeText(const String& AText, TVarRecs AParams);
    void WaitWinStop();

    void RebuildIndexes();
    void DeactivateIndexes() { fIndexed = false; }
    TQxPackageIndex* GetIndex(Integer AIndex);
    TQxPackageIndex* IndexByName(const String& AIndexName);
    Integer GetKeyIndexByExpression(const String& AIndexExpression);
    Integer GetIndexByKeyIndex(Integer AKeyIndex);
    Integer GetIndexByExpression(const String& AIndexExpression);

    void FillCollection(TQxCustPackageDataCollection* ACollection);

    TGUID BusinessObjectCLSID;
    IPtr<IQxObjectSpace> ObjectSpace;
    Integer MaxMonikers = 200;
    Integer MinMonikers = 100;
    String Description;
    TQxGetBusinessObjectEvent OnGetBusinessObject;
    TQxFilterItemEvent OnFilterItem;
    TQxOnProfilerProc OnProfilerEnterProc, OnProfilerExitProc;

    const IPtr<IQxKeysDefinition>& KeysDefinition() const { return fKeysDefinition; }
    bool Indexed() const { return fIndexed; }
    Integer Count() const { return static_cast<Integer>(fDataList.size()); }
    Integer UsedItemCount() const;
    Integer IndexCount() const { return static_cast<Integer>(fIndexes.size()); }
    // Cookies whose monikers are open, the oldest first.
    const std::vector<Integer>& Opened() const { return fOpened; }

private:
    friend class TQxPackageIndex;
    TQxPackageItem* Item(Integer ACookie) const;
    void CheckIndex(Integer AIndex) const;
    void CheckIndexed() const;
    TQxPackageIndex* ActiveKeyIndex(Integer AKeyIndex);
    // Re-keys one entry of an index; when the new key is refused the old one is put back.
    static void ChangeIndexKey(TQxPackageIndex* AIndex, const String& AOld, Integer ACookie, const String& ANew);
    void Forget(Integer ACookie);
    Integer Filtered(Integer ACookie);
    [[noreturn]] void UnknownKey(const String& AKeyName);

    std::vector<std::unique_ptr<TQxPackageItem>> fDataList;
    std::vector<Integer> fOpened;
    IPtr<IQxKeysDefinition> fKeysDefinition;
    std::vector<std::pair<String, std::unique_ptr<TQxPackageIndex>>> fIndexes;
    bool fIndexed = false;
    IPtr<IQxWaitWinObject> fWaitWin;
};

// A data collection of package entries: its DataPointer holds the package.
class TQxCustPackageDataCollection : public TQxDataCollection {
    QX_CLASS(TQxCustPackageDataCollection, TQxDataCollection)
public:
    using TQxDataCollection::TQxDataCollection;
    Integer AddCookie(Integer ACookie);
    TQxDataItem* FindDataItem(Integer ACookie);
    TQxMonikerPackageData* GetPackageItem(Integer AIndex);
    TQxMonikerPackage* Package() { return dynamic_cast<TQxMonikerPackage*>(GetDataPointer()); }
    // The object space of the collection's dataset.
    IPtr<IQxObjectSpace> GetObjectSpace();

protected:
    // A page is fetched when the item's moniker has neither its object nor loaded values.
    bool NeedPrefetch(Integer AItem, TQxPrefetchDirection ADirection) override;
    // The objects of a page loaded in one backend batch, with only the dataset's fields.
    void PrefetchItems(const std::vector<TQxDataItem*>& AItems) override;
    void WaitStart(const String& AText) override;
    void WaitChangeText(const String& AText) override;
    void WaitStop() override;
    // The item of one entry (a package data item), still without its cookie.
    TQxDataItem* CreateDataItem() override;
};
