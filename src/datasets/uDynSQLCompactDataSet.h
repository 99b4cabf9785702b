// The compact dataset that shows a dynamic SQL's result: a sort becomes either an in-memory sort by one
// business key (when the dynamic SQL prefers or uses sorting by object key and the field has a usable key) or
// a list of ORDER BY choices on the dynamic SQL's order links, applied when the query runs again.
#pragma once

#include "datasets/uDynamicSQLDataSetFactory.h"
#include "datasets/uPackageDataSet.h"

// An ORDER BY choice of a dynamic SQL.
class IQxOrderLink : public IInterface {
public:
    QX_INTERFACE_ID("{8C3E1A57-2F6B-4D90-A1C4-7B5E0D9F3A26}")
    virtual String GetID() = 0;
    virtual TQxOrderKind GetUsedKind() = 0;
    virtual void SetUsedKind(TQxOrderKind AValue) = 0;
    virtual void SetOrder(Integer APosition) = 0;
    virtual String GetTemporarySortFieldName() = 0;
    virtual void SetTemporarySortFieldName(const String& AValue) = 0;
};

// The ordering side of a run-time dynamic SQL (answered by the same object as IQxDynamicSQL).
class IQxDynamicSQLOrders : public IInterface {
public:
    QX_INTERFACE_ID("{3F9D6B20-5C1E-4A87-9E34-D1A7C8B60E52}")
    virtual bool GetSortedByObjectKey() = 0;
    virtual void SetSortedByObjectKey(bool AValue) = 0;
    virtual bool GetPreferSortedByObjectKey() = 0;
    virtual bool SupportsObjectKeySorting() = 0;
    virtual void SetSortObjectKeyName(const String& AValue) = 0;
    virtual Integer GetOrderCount() = 0;
    virtual IPtr<IQxOrderLink> GetOrders(Integer AIndex) = 0;
    // Whether the dynamic SQL's dataset of that name describes the field.
    virtual bool DataSetHasField(const String& ADataSetName, const String& AFieldName) = 0;
};

class TQxDynSQLCompactDataSet : public TQxCompactDataSet {
    QX_CLASS(TQxDynSQLCompactDataSet, TQxCompactDataSet)
public:
    class TQxSorter;

    TQxDynSQLCompactDataSet(TComponent* AOwner, TQxDynamicSQLDataSetFactory* ADatasetFactory);
    ~TQxDynSQLCompactDataSet() override;
    TQxDynamicSQLDataSetFactory* DatasetFactory() const { return fDatasetFactory; }
    IPtr<IQxDynamicSQL> DynSQL() const;

protected:
    IPtr<IQRLSorter> CreateSorter() override;

private:
    TQxDynamicSQLDataSetFactory* fDatasetFactory;
};
