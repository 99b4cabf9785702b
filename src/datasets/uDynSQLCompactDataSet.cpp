/*
 * A sort request reaches DoSortData, which either hands it to the key sorter beneath or writes it
 * into the dynamic SQL's order links. The sorted-by-object-key flag on the dynamic SQL records
 * which way was taken, and GetCurrentSortCrate and DoAfterSort read it back, so the sorter itself
 * keeps no state about the sort here. The dynamic SQL is fetched anew through the dataset's
 * factory each time; without one, no field counts as sortable.
 */
#include "datasets/uDynSQLCompactDataSet.h"

#include "runtime/uCoreFunc.h"

#include "datasets/uKeysSorter.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

class TQxDynSQLCompactDataSet::TQxSorter : public TQxCustomDatasetKeysSorter {
    QX_CLASS(TQxDynSQLCompactDataSet::TQxSorter, TQxCustomDatasetKeysSorter)
public:
    explicit TQxSorter(TQxDynSQLCompactDataSet* ADataSet) : TQxCustomDatasetKeysSorter(ADataSet), fOwner(ADataSet) {}

    // A mapping entry decides alone: once the field's name is in the list, its value must equal
    // the order's ID, and the legacy comparison is not tried even on a mismatch.
    bool FieldMatchesOrder(const String& AFieldName, const String& AOrderID) {
        if (TStrings* list = GetFieldList()) {
            const Integer i = list->IndexOfName(AFieldName);
            if (i >= 0) return CFxString::AnsiSame(list->ValueFromIndex(i), AOrderID);
        }
        return CQRLSorterLegacy::CompareField(AFieldName, AOrderID);
    }
    IPtr<IQxOrderLink> FindOrder(const String& AFieldName) {
        IPtr<IQxDynamicSQLOrders> sql = Orders();
        if (!sql) return nullptr;
        for (Integer i = 0; i < sql->GetOrderCount(); ++i) {
            IPtr<IQxOrderLink> link = sql->GetOrders(i);
            if (link && FieldMatchesOrder(AFieldName, link->GetID())) return link;
        }
        return nullptr;
    }
    bool CanSortByObjectKey(const String& AFieldName) {
        IPtr<IQxDynamicSQLOrders> sql = Orders();
        return sql && sql->SupportsObjectKeySorting() && IsKeyField(AFieldName);
    }
    // Puts the links back to unused, with position -1, so that choices of an earlier sort don't
    // mix with those of the next.
    void ClearOrders() {
        IPtr<IQxDynamicSQLOrders> sql = Orders();
        if (!sql) return;
        for (Integer i = 0; i < sql->GetOrderCount(); ++i) {
            sql->GetOrders(i)->SetUsedKind(okNone);
            sql->GetOrders(i)->SetOrder(-1);
        }
    }

protected:
    IPtr<IQxDynamicSQLOrders> Orders() { return Supports<IQxDynamicSQLOrders>(fOwner->DynSQL()); }

    // The base asks this while it builds its key lists and then keeps the outcome, so the answer
    // is not reconsidered for each sort.
    bool IsKeyUsable(const TQxBusinessKeyDescRecord& AKeyDesc) override {
        IPtr<IQxDynamicSQLOrders> sql = Orders();
        return AKeyDesc.HasFlag(kfForSearch) && sql && sql->DataSetHasField(u"MAIN", AKeyDesc.fName);
    }

    bool DoCanSortField(const String& AFieldName) override {
        // The base also wants the key in the dataset's keys definition; a field that fails there
        // may still sort through an order link.
        if (CanSortByObjectKey(AFieldName) && TQxCustomDatasetKeysSorter::DoCanSortField(AFieldName)) return true;
        return static_cast<bool>(FindOrder(AFieldName));
    }

    bool DoSortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) override {
        IPtr<IQxDynamicSQLOrders> sql = Orders();
        if (!sql) return false;
        // The base raises an exception for more than one field, so a sort by several fields goes
        // to the order links even when object-key sorting is preferred.
        if ((sql->GetSortedByObjectKey() || sql->GetPreferSortedByObjectKey()) && ADataCrate->GetCount() == 1 &&
            CanSortByObjectKey(ADataCrate->GetItems(0)->GetName())) {
            sql->SetSortedByObjectKey(true);
            const bool result = TQxCustomDatasetKeysSorter::DoSortData(ADataCrate);
            ClearOrders();
            return result;
        }
        sql->SetSortedByObjectKey(false);
        ClearOrders();
        // The position is the field's index in the crate: a sort by two fields gives their links 0
        // and 1, while the others keep the -1 from ClearOrders.
        for (Integer i = 0; i < ADataCrate->GetCount(); ++i) {
            IPtr<IQRLFldSortProps> entry = ADataCrate->GetItems(i);
            IPtr<IQxOrderLink> link = FindOrder(entry->GetName());
            if (!link) return false;
            QX_ASSERT(entry->GetSortingType() == dssAscending || entry->GetSortingType() == dssDescending);
            link->SetUsedKind(entry->GetSortingType() == dssAscending ? okAscending : okDescending);
            link->SetOrder(i);
            // Kept so that GetCurrentSortCrate can report the field name that was asked for; a
            // link without one is reported by its ID.
            link->SetTemporarySortFieldName(entry->GetName());
        }
        return true;
    }

    void DoAfterSort() override {
        IPtr<IQxDynamicSQLOrders> sql = Orders();
        if (sql && sql->GetSortedByObjectKey() && GetSortingItemsCount() > 0)
            sql->SetSortObjectKeyName(KeyNameForField(GetSortingItems(0)->GetName()));
        fOwner->GetOnAfterSort()(this);
    }

    // With object-key sorting the collection's own order tells the sort; otherwise it is rebuilt
    // from the links that are in use.
    IPtr<IQRLFieldsSortCrate> GetCurrentSortCrate() override {
        IPtr<IQxDynamicSQLOrders> sql = Orders();
        if (!sql || sql->GetSortedByObjectKey()) return TQxCustomDatasetKeysSorter::GetCurrentSortCrate();
        IPtr<IQRLFieldsSortCrate> crate = TQRLFieldsSortCrate::New();
        for (Integer i = 0; i < sql->GetOrderCount(); ++i) {
            IPtr<IQxOrderLink> link = sql->GetOrders(i);
            if (link->GetUsedKind() == okNone) continue;
            const String name = link->GetTemporarySortFieldName().empty() ? link->GetID() : link->GetTemporarySortFieldName();
            crate->Add(name, link->GetUsedKind() == okAscending ? dssAscending : dssDescending, String());
        }
        return crate;
    }

private:
    TQxDynSQLCompactDataSet* fOwner;
};

TQxDynSQLCompactDataSet::TQxDynSQLCompactDataSet(TComponent* AOwner, TQxDynamicSQLDataSetFactory* ADatasetFactory)
    : TQxCompactDataSet(AOwner), fDatasetFactory(ADatasetFactory) {}

TQxDynSQLCompactDataSet::~TQxDynSQLCompactDataSet() {
    // Closed here, while this class's members and overrides still exist; in a base destructor they
    // would already be gone.
    CloseOnDestroy();
}

IPtr<IQxDynamicSQL> TQxDynSQLCompactDataSet::DynSQL() const {
    return fDatasetFactory ? fDatasetFactory->GetDynSQL() : nullptr;
}

IPtr<IQRLSorter> TQxDynSQLCompactDataSet::CreateSorter() {
    // The sorter holds plain pointers to this dataset and must not be used after it is destroyed.
    return IPtr<IQRLSorter>(QxNew<TQxSorter>(this));
}
