// Steps and unreached events of the datasets and their fields.
#include "FreeingSteps.h"

#include "../datasets/AccountObjects.h"
#include "datasets/uMonikerDataSet.h"
#include "datasets/uPackageDataSet.h"
#include "datasets/uRowsDataSet.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uQRLStringList.h"

namespace freeing::data {

using namespace account_test;

// Keeps the accounts' database and object space for the datasets it owns: a dataset whose owner keeps an
// object space reads its objects through it, whatever handler the check puts on its own event.
class TAccountsKeeper : public TComponent, public IQxObjectSpaceKeeper {
    QX_CLASS(TAccountsKeeper, TComponent)
public:
    explicit TAccountsKeeper(TComponent* AOwner) : TComponent(AOwner) { CreateAccounts(H, 5); }
    ~TAccountsKeeper() override {
        // the datasets close while the space they read through still stands
        DestroyComponents();
    }
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return IPtr<IQxObjectSpace>(Space.get()); }

    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
};

} // namespace freeing::data

namespace setups {

bool ShowsBusinessObjects(TComponent* AObject) {
    return AObject->InheritsFrom(TQxObjectDataSet::StaticClassInfo()) ||
           AObject->InheritsFrom(TQxCompactDataSet::StaticClassInfo());
}

void GiveBusinessRecords(TStage& AStage, TComponent* AObject) {
    using namespace account_test;
    auto* keeper = new freeing::data::TAccountsKeeper(AStage.Form());
    keeper->SetName(u"Accounts1");
    AObject->Owner()->RemoveComponent(AObject);
    keeper->InsertComponent(AObject);
    auto* data = static_cast<TQxCustomObjectDataSet*>(AObject);
    data->SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    const std::vector<String> ids = Column0(keeper->H, u"SELECT ID FROM ACCOUNTS ORDER BY ID");
    if (auto* compact = dynamic_cast<TQxCompactDataSet*>(data)) {
        TQRLStringList keys;
        keys.Add(u"Nazov");
        compact->SetKeyNames(&keys);
        const std::vector<String> names = Column0(keeper->H, u"SELECT NAME FROM ACCOUNTS ORDER BY ID");
        for (size_t i = 0; i < ids.size(); ++i) compact->Package()->Add(std::vector<String>{ids[i], names[i]}, 0);
    } else if (auto* objects = dynamic_cast<TQxObjectDataSet*>(data)) {
        for (const String& id : ids) objects->AddMoniker(keeper->Space->GetBusinessMoniker(CAccount, id, false));
    }
    data->Open();
    data->First();
}

} // namespace setups

namespace freeing {

void AddDataSteps(TSteps&) {}

void AddDataNotReached(TLeftOuts& AList) {
    AList.insert(AList.end(), {
        {u"TDataSet", u"OnCalcFields", "the staged dataset has no calculated or lookup field"},
        {u"TDataSet", u"OnFilterRecord", "the staged dataset is not filtered"},
        {u"TDataSet", u"OnEditError", "the memory store refuses no edit, post or delete"},
        {u"TDataSet", u"OnPostError", "the memory store refuses no edit, post or delete"},
        {u"TDataSet", u"OnDeleteError", "the memory store refuses no edit, post or delete"},
        {u"TRxMemoryData", u"OnGetFieldFormatDecimalPlaces", "asked while a numeric field's display format is worked out, which no step asks"},
        {u"TRxMemoryData", u"OnGetFieldPrecision", "asked by a grid's numeric cell editor"},
        {u"TQALMemoryDataset", u"OnBeforeSort", "runs when the records are sorted, which no step asks"},
        {u"TQALMemoryDataset", u"OnAfterSort", "runs when the records are sorted, which no step asks"},
        {u"TQALMemoryDataset", u"OnDatasetSorted", "runs when the records are sorted, which no step asks"},
        {u"TQALMemoryDataset", u"OnGetHasUnicodeData", "asked by the expression evaluator, which no step runs"},
        {u"TQxMemoryDataset", u"OnGetCLSIDForField", "asked by the expression evaluator, which no step runs"},
    });
}

} // namespace freeing
