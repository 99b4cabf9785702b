// The datasets of data packages: the records are the entries of a moniker package, a record in insertion
// becomes a new entry, a deleted record leaves the package, IDs are sought through the package's primary
// index and sorting by a key the package lacks adds that key to it. The compact dataset owns its package
// and fills the package's keys from a list of key names when it opens.
#pragma once

#include <memory>

#include "datasets/uDataPkg.h"
#include "datasets/uObjectDataSet.h"
#include "datasets/uQRLDataSetSorter.h"

// The filters of a roll over a moniker package; the host's rolls implement it.
class IQxRollFilters : public IInterface {
public:
    QX_INTERFACE_ID("{8E6386CC-30A3-42D2-83F3-DFF80443F204}")
    virtual bool SetupFilters(TQxParameters* AParams) = 0;
    virtual bool FilterCookie(Integer ACookie) = 0;
    virtual bool GetIsActive() = 0;
    virtual void ReloadData() = 0;
    virtual TQxOnGetObjectSpaceEvent GetOnGetObjectSpace() = 0;
    // TQxPackageDataSet calls this when the filters are attached, so they look for the object
    // space through the same event as the dataset.
    virtual void SetOnGetObjectSpace(const TQxOnGetObjectSpaceEvent& AEvent) = 0;
    virtual void ExchangePackage(TQxMonikerPackage* APackage) = 0;
    virtual IPtr<IQxObjectSpace> GetObjectSpace() = 0;
    virtual String GetCookie_OID() = 0;
    virtual TQxMonikerPackage* GetPackage() = 0;
    virtual Integer GetCookie() = 0;
    virtual TQxParameters* GetSetupParams() = 0;
    virtual void Change() = 0;
    virtual void WaitWinStart(const String& AText) = 0;
    virtual void WaitWinStart(const String& AText, TVarRecs AParams) = 0;
    virtual void WaitWinChangeText(const String& AText) = 0;
    virtual void WaitWinChangeText(const String& AText, TVarRecs AParams) = 0;
    virtual void WaitWinStop() = 0;
};

// Gives access to the package, the filling mode and the buffer count through an interface, without
// needing the dataset's class.
class IQxPackageDatasetInternals : public IInterface {
public:
    QX_INTERFACE_ID("{FC448180-0E3B-42DF-8BA6-9DACF6571424}")
    virtual TQxMonikerPackage* GetPackage() = 0;
    // The dataset must be closed, as the implementation goes through SetPackageValue.
    virtual void SetPackage(TQxMonikerPackage* AValue) = 0;
    virtual bool GetAutoFill() = 0;
    virtual void SetAutoFill(bool AValue) = 0;
    virtual Integer GetDatasetBufferCount() = 0;
};

class TQxPackageDataCollection : public TQxCustPackageDataCollection {
    QX_CLASS(TQxPackageDataCollection, TQxCustPackageDataCollection)
public:
    using TQxCustPackageDataCollection::TQxCustPackageDataCollection;
    // AIndex is a record's position in the collection, not a cookie.
    TQxMonikerPackageData* GetPackageDataItem(Integer AIndex) { return GetPackageItem(AIndex); }

};

// function: Boolean of object — may the sorter add a key to the package.
using TQxCanAddIndexEvent = TMethodEvent<bool&>;

// Class, keys and object space belong to the package, so datasets sharing a package see the same
// ones. Nearly everything here needs a package to be set first, because Package() raises without
// one.
class TQxPackageDataSet : public TQxCustomObjectDataSet, public IQxPackageDatasetInternals, public IQRLDataSetSort {
    QX_CLASS(TQxPackageDataSet, TQxCustomObjectDataSet)
    QX_PUBLISHED
public:
    class TQxSorter;

    explicit TQxPackageDataSet(TComponent* AOwner = nullptr);
    ~TQxPackageDataSet() override;
    // The extra interfaces bring their own IInterface methods, so these three are overridden here
    // to give one implementation for every base.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxCustomObjectDataSet::QueryInterface(iid, obj); }
    // No references are counted: holding an interface neither keeps the dataset alive nor frees
    // it, so its owner decides its lifetime.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    TQxMonikerPackage* Package();
    void SetPackageValue(TQxMonikerPackage* AValue);
    TQxPackageDataCollection* PackageCollection();
    // When true, opening fills the collection from the package; when false, records have to be
    // added, for instance with AddCookie.
    bool AutoFill = false;
    TGUID GetBusinessObjectCLSID() override;
    // Writes into the package and needs a closed dataset; the value is the packed text form of the
    // GUID.
    void SetBusinessObjectCLSID(const String& Value) override;
    void SetKeysDefinition(const IPtr<IQxKeysDefinition>& AValue) override;
    void UpdateKeysDefinitions();
    void SetOnGetObjectSpace(const TQxOnGetObjectSpaceEvent& AEvent) override;
    // A false result can also mean that the ID is in the package but not among the records.
    bool SeekID(const String& AID) override;
    Integer AddCookie(Integer ACookie);
    void DeleteCookie(Integer ACookie);
    const IPtr<IQxRollFilters>& RollFilters() const { return fRollFilters; }
    void SetRollFilters(const IPtr<IQxRollFilters>& AValue);

    // IQxPackageDatasetInternals
    TQxMonikerPackage* GetPackage() override { return Package(); }
    void SetPackage(TQxMonikerPackage* AValue) override { SetPackageValue(AValue); }
    bool GetAutoFill() override { return AutoFill; }
    void SetAutoFill(bool AValue) override { AutoFill = AValue; }
    Integer GetDatasetBufferCount() override { return BufferCount(); }

    // IQRLDataSetSort
    bool SortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) override { return Sorter()->SortData(ADataCrate); }
    // Sorting by a key the package lacks ends in the sorter's AddMissingKey, which may call the
    // two events below.
    bool SortByField(const String& AFieldName, TQRLDatasetSorting ASortingType) override {
        return Sorter()->SortByField(AFieldName, ASortingType);
    }
    // Unlike its neighbours this is not a plain forward: with a null business class it answers
    // false without asking the sorter.
    bool CanSortField(const String& AFieldName) override;
    Integer GetSortingItemsCount() override { return Sorter()->GetSortingItemsCount(); }
    IPtr<IQRLFldSortProps> GetSortingItems(Integer AIndex) override { return Sorter()->GetSortingItems(AIndex); }
    IPtr<IQRLSorter> Sorter();
    TNotifyEvent GetOnAfterSort() override { return fOnAfterSort; }
    void SetOnAfterSort(const TNotifyEvent& Value) override { fOnAfterSort = Value; }

    // The argument arrives as true; a handler sets it to false to refuse the key, and the package
    // then stays unchanged.
    TQxCanAddIndexEvent OnCanAddIndex;
    // The sender is the sorter, not the dataset. It fires when the new key is in the package with
    // empty values, which the handler should fill before the sort that follows.
    TNotifyEvent OnAddIndex;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    IPtr<IQxKeysDefinition> GetKeysDefinition() override;
    IPtr<IQxObjectSpace> FindObjectSpace() override;
    // Override this to supply another sorter; Sorter() calls it once and keeps the result.
    virtual IPtr<IQRLSorter> CreateSorter();
    IPtr<IQxCustomDataCollection> CreateCollection() override;
    TQxDataItem* CreateInsertedItem() override;
    void DeleteItem(TQxDataItem* AItem) override;
    // Undoes CreateInsertedItem: the package entry goes, but the inherited DeleteItem is not
    // called, so no business object is deleted.
    void DiscardInsertedItem(TQxDataItem* AItem) override;
    void DoOpen() override;
    void DoAfterOpen() override;
    // Made on first use: a constructor cannot reach the descendant's sorter.
    IPtr<IQRLSorter> fSorter;
    TNotifyEvent fOnAfterSort;

private:
    // The destructor disposes of the filters if they support IQxDisposable, then the reference is
    // released.
    IPtr<IQxRollFilters> fRollFilters;
};

// Works without a package from outside, because the constructor makes one and sets it, so the
// accessors below can be used before opening.
class TQxCompactDataSet : public TQxPackageDataSet {
    QX_CLASS(TQxCompactDataSet, TQxPackageDataSet)
    QX_PUBLISHED
public:
    explicit TQxCompactDataSet(TComponent* AOwner = nullptr);
    ~TQxCompactDataSet() override;

    TStrings* KeyNames() const;
    void SetKeyNames(TStrings* AValue);
    // The limits are kept only in the package, so after SetPackageValue with another package they
    // read that one's values.
    Integer MaxMonikers() { return Package()->MaxMonikers; }
    void SetMaxMonikers(Integer AValue) { Package()->MaxMonikers = AValue; }
    Integer MinMonikers() { return Package()->MinMonikers; }
    void SetMinMonikers(Integer AValue) { Package()->MinMonikers = AValue; }
    TQxGetBusinessObjectEvent OnGetBusinessObject() { return Package()->OnGetBusinessObject; }
    void SetOnGetBusinessObject(const TQxGetBusinessObjectEvent& AEvent) { Package()->OnGetBusinessObject = AEvent; }

protected:
    // Runs the inherited search and remembers its result in the package.
    IPtr<IQxObjectSpace> FindObjectSpace() override;
    void DoOpen() override;

private:
    // The collection holds only a plain pointer to this package, so the destructor clears that
    // pointer before this member is freed.
    std::unique_ptr<TQxMonikerPackage> fOwnPackage;
    // Read when the dataset opens, hence SetKeyNames refuses to change it on an open one.
    std::unique_ptr<TStrings> fKeyNames;
};
