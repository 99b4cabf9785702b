/*
 * Builds three accounts and an open dataset over them for the grid tests, behind an interface that
 * leaves callers free of the business headers. The constructor runs the initialisers, creates the
 * accounts through H, then opens either a compact dataset over the given dynamic SQL or the
 * moniker list DS. Both get their object space through the same GetSpace callback, and DataSet()
 * returns whichever one is in use. The destructor closes the datasets before it calls the
 * finalizers.
 */
#include "grids/AccountsForGrids.h"

#include <mutex>

#include "../business/ContextStubs.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uPersistDescriptors.h"
#include "datasets/uDataset.h"
#include "datasets/uDynSQLCompactDataSet.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"
#include "datasets/AccountObjects.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/uMonikerDataSet.h"
#include "expressions/uQRReportLibrary.h"
#include "runtime/iQRLGuids.h"

using namespace account_test;

namespace {

// Accounts whose context serves the report functions.
class TContextAccountSpace : public TAccountSpace {
public:
    using TAccountSpace::TAccountSpace;
    IPtr<IQxApplicationContext> GetAppContext() override { return GetTopAppContext(); }
};

class TAccounts : public TAccountsForGrids, public TObject {
public:
    explicit TAccounts(TQxDynamicSQLDataSetFactory* ADynamicSQL) {
        // The static flag makes this group run once per process, however many instances are made.
        // The initialisers after it run for each instance, and those for datasets and logs are
        // paired with finalizers in the destructor.
        static std::once_flag once;
        std::call_once(once, [] {
            InitializeQRLEncodings();
            InitializePCRE();
            InitializeBackendTypes();
            InitializeBackendSvc();
            InitializeBackendRepos();
            InitializeBackendDb();
            InitializeuPersistDescriptors();
        });
        InitializeuParamsStream();
        InitializeLogs();
        InitializeuDataset();
        TScriptedDialogs::Install();
        RegisterReportServices(GetTopAppContext());
        CreateAccounts(H, 3);
        if (ADynamicSQL) {
            auto* query = new TQxDynSQLCompactDataSet(nullptr, ADynamicSQL);
            fQuery.reset(query);
            query->SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(this, &TAccounts::GetSpace));
            query->SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
            TQRLStringList keys;
            keys.Add(u"Nazov");
            keys.Add(u"Iban");
            query->SetKeyNames(&keys);
            query->Open();
            // Cookies are added to the open query, whereas DS below gets its monikers before Open.
            // The format pads to ten digits, so i = 2 gives "0000000002", the same form as the IDs
            // below.
            for (Integer i = 1; i <= 3; ++i) query->AddCookie(query->Package()->Add(Format(u"%.10d", {i})));
            return;
        }
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(this, &TAccounts::GetSpace));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        for (const char16_t* id : {u"0000000002", u"0000000003", u"0000000001"})
            DS.AddMoniker(fSpace->GetBusinessMoniker(CAccount, id, false));
        DS.Open();
    }
    ~TAccounts() override {
        if (fQuery) fQuery->Close();
        fQuery.reset();
        DS.Close();
        FinalizeuDataset();
        FinalizeLogs();
    }
    // The cast gives both branches a common pointer type; the two dataset classes are otherwise
    // unrelated operands here.
    TQxCustomObjectDataSet* DataSet() override { return fQuery ? static_cast<TQxCustomObjectDataSet*>(fQuery.get()) : &DS; }
    IPtr<IQxObjectSpace> Space() override { return IPtr<IQxObjectSpace>(fSpace.get()); }
    void SetKindDefinition(const IPtr<IInterface>& ADefinition) override { fSpace->KindDefinition = ADefinition; }
    TGUID DummyAskedFor() override { return fSpace->DummyAskedFor; }
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space(); }

private:
    // H must stay declared before fSpace, whose initialiser uses it. Destruction runs in reverse,
    // so both datasets are gone before the space and the host.
    Host H;
    IPtr<TContextAccountSpace> fSpace{new TContextAccountSpace(H)};
    TQxObjectDataSet DS;
    std::unique_ptr<TQxDynSQLCompactDataSet> fQuery;
};

}  // namespace

std::unique_ptr<TAccountsForGrids> MakeAccountsForGrids(TQxDynamicSQLDataSetFactory* ADynamicSQL) {
    return std::make_unique<TAccounts>(ADynamicSQL);
}
