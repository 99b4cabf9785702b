// The memory dataset as a citizen of the framework's grids and dialogs: the sorting contract through its own
// sorter (with a mapping of sort names to fields), record moving, a per-field Unicode answer, and a switch
// that drops the Required flags before a bulk load; and, above it, what report expressions need.
#pragma once

#include <memory>

#include "datasets/RxMemDS.h"
#include "datasets/iDataSet.h"
#include "datasets/uQRLDataSetSorter.h"

class TStrings;

class IQxMoveRecord : public IInterface {
public:
    QX_INTERFACE_ID("{C14638E8-E9B9-4F1B-963D-BBE0510D34F6}")
    virtual void MoveRecordUp() = 0;
    virtual void MoveRecordDown() = 0;
};

// (ASender, AFieldNames, ACaseSensitive, ADescending): ACaseSensitive carries the CaseInsensitive flag of
// SortOnFields (True = ignore case).
using TQALOnBeforeSortEvent = TMethodEvent<TObject*, String&, bool&, bool&>;
using TQALOnGetHasUnicodeDataEvent = TMethodEvent<TObject*, const String&, bool&>;
using TQxOnGetCLSIDForFieldEvent = TMethodEvent<TObject*, const String&, String&>;

class TQALMemoryDataset : public TRxMemoryData,
                          public TQxInterfaceTable,
                          public IQxDatasetFields,
                          public IQxMoveRecord,
                          public IQRLDataSetSort {
    QX_CLASS(TQALMemoryDataset, TRxMemoryData)
    QX_PUBLISHED
public:
    class TQALSorter;

    explicit TQALMemoryDataset(TComponent* AComponent = nullptr);
    ~TQALMemoryDataset() override;

    // a component: answers interfaces without counting references
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        return TQxNoRefCountImplementation::QueryInterface(this, iid, obj);
    }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    bool DisableRequiredFields() const { return fDisableRequiredFields; }
    void SetDisableRequiredFields(bool AValue) { fDisableRequiredFields = AValue; }
    TStrings* Mappings() const { return fMappings.get(); }
    void SetMappings(TStrings* AValue);
    TNotifyEvent OnDatasetSorted;
    TQALOnBeforeSortEvent OnBeforeSort;
    TQALOnGetHasUnicodeDataEvent OnGetHasUnicodeData;

    String GetIndexField(Integer AIndex) const;
    String IndexField(Integer AIndex) const { return GetIndexField(AIndex); }
    Integer IndexFieldCount() const { return static_cast<Integer>(FIndexList.size()); }
    bool DescendingSort() const { return FDescendingSort; }

    void SortOnFields(const String& FieldNames, bool CaseInsensitive, bool Descending) override;

    // IQRLDataSetSort
    bool SortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) override;
    bool SortByField(const String& AFieldName, TQRLDatasetSorting ASortingType) override;
    bool CanSortField(const String& AFieldName) override;
    Integer GetSortingItemsCount() override;
    IPtr<IQRLFldSortProps> GetSortingItems(Integer AIndex) override;
    TNotifyEvent GetOnAfterSort() override { return fOnAfterSort; }
    const TNotifyEvent& OnAfterSort() const { return fOnAfterSort; }
    void SetOnAfterSort(const TNotifyEvent& Value) override { fOnAfterSort = Value; }
    // IQxDatasetFields
    bool HasUnicodeData(const String& AFieldName) override;
    // IQxMoveRecord
    void MoveRecordUp() override;
    void MoveRecordDown() override;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    virtual IPtr<IQRLSorter> CreateSorter();
    void DoAfterOpen() override;
    void DoBeforeSort(String& FieldNames, bool& CaseInsensitive, bool& Descending) override;
    void DoBeforeLoad() override;

private:
    void MoveRecord(Integer ADelta);
    // Made on first use, so that a descendant's CreateSorter is the one that runs.
    const IPtr<IQRLSorter>& Sorter();
    bool fDisableRequiredFields = false;
    TNotifyEvent fOnAfterSort;
    std::unique_ptr<TStrings> fMappings;
    IPtr<IQRLSorter> fSorter;
};

class TQALMemoryDataset::TQALSorter : public TQRLCustomFieldListDataSetSorter {
    QX_CLASS(TQALSorter, TQRLCustomFieldListDataSetSorter)
public:
    explicit TQALSorter(TQALMemoryDataset* ADataSet)
        : TQRLCustomFieldListDataSetSorter(ADataSet), fDataSet(ADataSet) {}
    IPtr<IQRLFieldsSortCrate> BuildSortCrate();

protected:
    bool DoSortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) override;
    bool DoCanSortField(const String& AFieldName) override;
    void DoActualizeSortingInfo() override;
    void DoAfterSort() override;
    TStrings* GetFieldList() override;

private:
    TQALMemoryDataset* fDataSet;
};

// Makes the memory datasets known to component streams by name.
void RegisterMemoryDataClasses();
// Start-up of the memory datasets: their classes, and how the dialogs of the forms library sort one.
void InitializeMemoryDataClasses();
void FinalizeMemoryDataClasses();

class TQxMemoryDataset : public TQALMemoryDataset, public IQxDataSetToEvaluator {
    QX_CLASS(TQxMemoryDataset, TQALMemoryDataset)
    QX_PUBLISHED
public:
    using TQALMemoryDataset::TQALMemoryDataset;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQALMemoryDataset::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    TQxOnGetCLSIDForFieldEvent OnGetCLSIDForField;
    String GetCLSIDForField(const String& AFieldName);
    // The fields of the sort in force, each followed by ";".
    String IndexFields() const;

    // IQxDataSetToEvaluator
    TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) override;
    String GetFieldDisplayText(const String& AFieldName) override;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    void OpenCursor(bool InfoQuery) override;
};
