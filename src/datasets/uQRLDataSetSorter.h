// The sorting contract between grids and datasets: a crate of sort fields handed to a dataset, the sorter
// object that sorts one dataset class and keeps the sort in force, and the legacy field-name equivalences.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DB.h"
#include "system/uInterfacedObjects.h"

class TStrings;

// There is no value for "unsorted": that state is an empty list of sorting items.
enum TQRLDatasetSorting : uint8_t { dssAscending, dssDescending };

QX_EXCEPTION(EQRLDataSetSorterException, Exception)

class IQRLFldSortProps : public IInterface {
public:
    QX_INTERFACE_ID("{2465A714-E4DB-43E3-BBEA-000CE213D839}")
    virtual String GetName() = 0;
    virtual TQRLDatasetSorting GetSortingType() = 0;
    // Display text only, not used for sorting. It is empty for entries made by SortByField or read
    // back from a dataset's index.
    virtual String GetTitle() = 0;
};

// The order of the entries is the order of the sort keys, the first being the main one.
class IQRLFieldsSortCrate : public IInterface {
public:
    QX_INTERFACE_ID("{82F40685-E9C8-4905-9AC8-3397CD6FBAEA}")
    virtual Integer GetCount() = 0;
    virtual IPtr<IQRLFldSortProps> GetItems(Integer AIndex) = 0;
    virtual void Add(const String& AName, TQRLDatasetSorting ASortingType, const String& ATitle) = 0;
};

// Implemented by the dataset as well as by its sorter, the dataset passing the calls on, so a grid
// can work with either. SortData returns false when nothing was sorted, while a null crate raises
// an exception.
class IQRLSort : public IInterface {
public:
    QX_INTERFACE_ID("{D4327D2D-A6E8-4A41-A6F1-2C93F2221031}")
    virtual bool SortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) = 0;
    virtual bool SortByField(const String& AFieldName, TQRLDatasetSorting ASortingType) = 0;
    virtual bool CanSortField(const String& AFieldName) = 0;
    // Zero means that no sort is known; otherwise GetSortingItems takes indexes from 0 to one less
    // than this.
    virtual Integer GetSortingItemsCount() = 0;
    virtual IPtr<IQRLFldSortProps> GetSortingItems(Integer AIndex) = 0;
};

class IQRLDataSetSort : public IQRLSort {
public:
    QX_INTERFACE_ID("{15039598-4A86-4E59-AA91-4A4A5565E771}")
    virtual TNotifyEvent GetOnAfterSort() = 0;
    // There is room for one handler and setting replaces it. Whoever hooks in and wants the
    // earlier one to go on working must read it first and call it from the new one.
    virtual void SetOnAfterSort(const TNotifyEvent& Value) = 0;
};

// Adds the means to bring the items in line with the dataset after its order changed by another
// way than SortData, such as an open or a direct SortOnFields.
class IQRLSorter : public IQRLSort {
public:
    QX_INTERFACE_ID("{0D4E5B72-121A-430C-9FD6-09CCB096BDD1}")
    virtual void ActualizeSortingInfo() = 0;
};

// The values are set by the constructor and have no setters, so an entry handed out by GetItems
// cannot be changed by its receiver.
class TQRLFldSortProps : public TQRLInterfacedObject, public IQRLFldSortProps {
    QX_CLASS(TQRLFldSortProps, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQRLFldSortProps)
public:
    TQRLFldSortProps(const String& AName, TQRLDatasetSorting ASortingType, const String& ATitle)
        : fName(AName), fSortingType(ASortingType), fTitle(ATitle) {}
    String GetName() override { return fName; }
    TQRLDatasetSorting GetSortingType() override { return fSortingType; }
    String GetTitle() override { return fTitle; }

private:
    String fName;
    TQRLDatasetSorting fSortingType;
    String fTitle;
};

class TQRLFieldsSortCrate : public TQRLInterfacedObject, public IQRLFieldsSortCrate {
    QX_CLASS(TQRLFieldsSortCrate, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQRLFieldsSortCrate)
public:
    TQRLFieldsSortCrate() = default;
    // Hands the crate out as an interface pointer, so its lifetime follows the references to it.
    static IPtr<IQRLFieldsSortCrate> New() { return MakeIntf<IQRLFieldsSortCrate, TQRLFieldsSortCrate>(); }
    Integer GetCount() override { return static_cast<Integer>(fList.size()); }
    Integer Count() { return GetCount(); }
    // Raises EListError for an index out of range.
    IPtr<IQRLFldSortProps> GetItems(Integer AIndex) override;
    void Add(const String& AName, TQRLDatasetSorting ASortingType, const String& ATitle) override;

private:
    std::vector<IPtr<IQRLFldSortProps>> fList;
};

// Fixes the course of a sort and keeps its result, while subclasses supply the steps that depend
// on the dataset: DoSortData, DoCanSortField, DoActualizeSortingInfo and DoAfterSort. CanSortField
// and ActualizeSortingInfo go straight to their hooks; SortData adds checks and the update of the
// items around its own.
class TQRLCustomDataSetSorter : public TQRLInterfacedObject, public IQRLSorter {
    QX_CLASS(TQRLCustomDataSetSorter, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQRLSorter, IQRLSort)
public:
    // The sort in force: copies of the crate's entries.
    class TQxSortingItems {
    public:
        Integer Count() const { return static_cast<Integer>(fItems.size()); }
        IPtr<IQRLFldSortProps> GetItems(Integer AIndex) const;
        void Refresh(const IPtr<IQRLFieldsSortCrate>& ADataCrate);

    private:
        std::vector<IPtr<IQRLFldSortProps>> fItems;
    };

    explicit TQRLCustomDataSetSorter(TDataSet* ADataSet);
    ~TQRLCustomDataSetSorter() override;

    bool SortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) override;
    bool SortByField(const String& AFieldName, TQRLDatasetSorting ASortingType) override;
    bool CanSortField(const String& AFieldName) override { return DoCanSortField(AFieldName); }
    Integer GetSortingItemsCount() override { return fSortingItems->Count(); }
    IPtr<IQRLFldSortProps> GetSortingItems(Integer AIndex) override { return fSortingItems->GetItems(AIndex); }
    void ActualizeSortingInfo() override { DoActualizeSortingInfo(); }
    // Changes only the record of the sort, not the order of the data. Implementations of
    // DoActualizeSortingInfo use it to store what they found.
    void UpdateSortingItems(const IPtr<IQRLFieldsSortCrate>& ADataCrate) { fSortingItems->Refresh(ADataCrate); }
    TDataSet* ServicedDataSet() const { return fServicedDataSet; }

protected:
    // SortData calls this with at least one entry in the crate. Returning true has the entries
    // stored and DoAfterSort called; after false or an exception SortData does neither.
    virtual bool DoSortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) = 0;
    virtual bool DoCanSortField(const String& AFieldName) = 0;
    virtual void DoActualizeSortingInfo() = 0;
    // The last step of a successful sort, when the items already show the new state. It is skipped
    // if the dataset was freed on the way.
    virtual void DoAfterSort() = 0;

private:
    std::unique_ptr<TQxSortingItems> fSortingItems;
    // Not owned, and may be null. The memory dataset owns its sorter, so the link back is a plain
    // pointer.
    TDataSet* fServicedDataSet;
};

// A sorter whose dataset maps the names used for sorting (before "=") to its own names (after "=").
class TQRLCustomFieldListDataSetSorter : public TQRLCustomDataSetSorter {
    QX_CLASS(TQRLCustomFieldListDataSetSorter, TQRLCustomDataSetSorter)
public:
    using TQRLCustomDataSetSorter::TQRLCustomDataSetSorter;
    String MapFieldName(const String& AName);
    // The mapped names, each followed by ";".
    String GetSortFieldNames(const IPtr<IQRLFieldsSortCrate>& ADataCrate);

protected:
    // Accepts only names present in the list; a subclass that also sorts by unmapped fields has to
    // widen this, as the memory dataset's sorter does.
    bool DoCanSortField(const String& AFieldName) override;
    void DoAfterSort() override {}
    // The mapping list (owned by the dataset; may be nil).
    virtual TStrings* GetFieldList() = 0;
};

// The two arguments are not interchangeable: several rules rewrite only the sorting field, so
// swapping them can change the answer.
class CQRLSorterLegacy {
public:
    CQRLSorterLegacy() = delete;
    // Whether a dataset's sort field and an order identifier name the same column.
    static bool CompareField(const String& ASortingField, const String& AOrderID);
};
