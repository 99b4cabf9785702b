// The object dataset over a list of monikers: the records are standalone moniker items that the program adds
// one by one or fills from a moniker collection; it owns its business class and sorts through a keys sorter
// made by its own name-to-factory container, so that a program can put another sorter in its place.
#pragma once

#include "datasets/uMonikerData.h"
#include "datasets/uObjectDataSet.h"
#include "datasets/uQRLDataSetSorter.h"
#include "frame/iSimpleIOC.h"

// The moniker side of the object dataset's collection (the collection's own operations are reached through
// IQxCustomDataCollection of the same object).
class IQxMonikerDataCollection : public IInterface {
public:
    QX_INTERFACE_ID("{345EECCF-BA05-4101-9070-C1DD2B6E25C9}")
    virtual TQxMonikerStandaloneData* GetMonikerItem(Integer AIndex) = 0;
    virtual Integer AddMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) = 0;
};

class TQxMonikerDataCollection : public TQxDataCollection, public IQxMonikerDataCollection, public IQxDisposable {
    QX_CLASS(TQxMonikerDataCollection, TQxDataCollection)
    QX_INTERFACES(TQxDataCollection, IQxMonikerDataCollection, IQxDisposable)
public:
    using TQxDataCollection::TQxDataCollection;
    TQxMonikerStandaloneData* GetMonikerItem(Integer AIndex) override;
    Integer AddMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) override;
    void Dispose() override { Clear(); }

protected:
    TQxDataItem* CreateDataItem() override { return new TQxMonikerStandaloneData(nullptr); }
};

// The filter of FillFromCollectionMoniker: AAccept (preset True) keeps the row.
using TQxFilterRowEvent = TMethodEvent<const IPtr<IQxBusinessMoniker>&, bool&>;

class TQxObjectDataSet : public TQxCustomObjectDataSet, public IQRLDataSetSort {
    QX_CLASS(TQxObjectDataSet, TQxCustomObjectDataSet)
    QX_PUBLISHED
public:
    class TQxSorter;
    static inline const Char* SorterName = u"{06BD537B-A35F-42E9-B667-88A8DA824F49}";

    explicit TQxObjectDataSet(TComponent* AOwner = nullptr);
    ~TQxObjectDataSet() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxCustomObjectDataSet::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    TGUID GetBusinessObjectCLSID() override { return fBusinessObjectCLSID; }
    void SetBusinessObjectCLSID(const String& Value) override;
    IQxMonikerDataCollection* MonikerCollection();
    Integer AddMoniker(const IPtr<IQxBusinessMoniker>& AMoniker);
    void FillFromCollectionMoniker(const IPtr<IQxBusinessMonikerCollection>& ACollMoniker);

    // IQRLDataSetSort
    bool SortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) override;
    bool SortByField(const String& AFieldName, TQRLDatasetSorting ASortingType) override;
    bool CanSortField(const String& AFieldName) override;
    Integer GetSortingItemsCount() override;
    IPtr<IQRLFldSortProps> GetSortingItems(Integer AIndex) override;
    TNotifyEvent GetOnAfterSort() override { return fOnAfterSort; }
    void SetOnAfterSort(const TNotifyEvent& Value) override { fOnAfterSort = Value; }
    IPtr<IQRLSorter> Sorter();

    IPtr<IQxSimpleIOC> IOC;
    TQxFilterRowEvent OnFilterRowEvent;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    IPtr<IQxKeysDefinition> GetKeysDefinition() override;
    IPtr<IQxCustomDataCollection> CreateCollection() override;
    TQxDataItem* CreateInsertedItem() override;
    // A standalone moniker of the class bound to AObject and answering AKeys.
    IPtr<IQxBusinessMoniker> NewStandaloneMoniker(const IPtr<IQxBusinessObject>& AObject,
                                                  const IPtr<IQxKeysDefinition>& AKeys);
    void DoAfterOpen() override;

    TGUID fBusinessObjectCLSID;
    IPtr<IQRLSorter> fSorter;
    TNotifyEvent fOnAfterSort;
};
