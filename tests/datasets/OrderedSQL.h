// A dynamic SQL for tests: order links by field, object-key sorting preferred (unless told otherwise), and the
// factory that hands it to a compact dataset.
#pragma once

#include <vector>

#include "datasets/uDynSQLCompactDataSet.h"

namespace ordered_sql_test {

// Keeps order settings in plain public members, so a test can preset them and read back what was
// written through the interfaces. The factory owns one SQL object and hands it out through its
// event; the SQL in turn gives out the links the test has put into Links. No SQL text is built or
// run here.
class TOrderLink : public TInterfacedObject, public IQxOrderLink {
    QX_CLASS(TOrderLink, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxOrderLink)
public:
    explicit TOrderLink(const String& AID) : ID(AID) {}
    String ID, Temporary;
    TQxOrderKind Kind = okNone;
    // Stays at -1 until SetOrder is called, which lets a test tell an untouched link from one at
    // position 0.
    Integer Order = -1;
    String GetID() override { return ID; }
    TQxOrderKind GetUsedKind() override { return Kind; }
    void SetUsedKind(TQxOrderKind AValue) override { Kind = AValue; }
    void SetOrder(Integer APosition) override { Order = APosition; }
    String GetTemporarySortFieldName() override { return Temporary; }
    void SetTemporarySortFieldName(const String& AValue) override { Temporary = AValue; }
};

class TOrderedSQL : public TInterfacedObject, public IQxDynamicSQL, public IQxDynamicSQLOrders {
    QX_CLASS(TOrderedSQL, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDynamicSQL, IQxDynamicSQLOrders)
public:
    std::vector<IPtr<TOrderLink>> Links;
    // The preference and the state are separate: SetSortedByObjectKey changes ByKey and leaves
    // PreferByKey alone.
    bool ByKey = false, PreferByKey = true;
    String KeyName;
    Integer IndexOfDataSet(TDataSet*) override { return 0; }
    IPtr<IQxPersistAction> GetSQLAction(Integer) override { return nullptr; }
    bool GetSortedByObjectKey() override { return ByKey; }
    void SetSortedByObjectKey(bool AValue) override { ByKey = AValue; }
    bool GetPreferSortedByObjectKey() override { return PreferByKey; }
    bool SupportsObjectKeySorting() override { return true; }
    void SetSortObjectKeyName(const String& AValue) override { KeyName = AValue; }
    Integer GetOrderCount() override { return static_cast<Integer>(Links.size()); }
    // The index must lie between 0 and GetOrderCount() - 1, as the vector access does not check
    // it.
    IPtr<IQxOrderLink> GetOrders(Integer AIndex) override { return IPtr<IQxOrderLink>(Links[AIndex].get()); }
    bool DataSetHasField(const String& ADataSet, const String& AField) override {
        return ADataSet == u"MAIN" && (AField == u"Nazov" || AField == u"Iban");
    }
};

class TOrderedFactory : public TQxDynamicSQLDataSetFactory {
    QX_CLASS(TOrderedFactory, TQxDynamicSQLDataSetFactory)
public:
    // The base constructor runs before SQL is initialised, so the event may only be stored there
    // and must not fire until construction is over.
    TOrderedFactory() : TQxDynamicSQLDataSetFactory(TQxOnGetDynamicSQLEvent(this, &TOrderedFactory::GetSQL)) {}
    void GetSQL(IPtr<IQxDynamicSQL>& ASQL) { ASQL = IPtr<IQxDynamicSQL>(SQL.get()); }
    TQxCustomDataSet* CreateDataset() override { return nullptr; }
    IPtr<TOrderedSQL> SQL{new TOrderedSQL};
};

}  // namespace ordered_sql_test
