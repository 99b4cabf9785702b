#include "grids/AccountsForGrids.h"

#include <mutex>

#include "../business/ContextStubs.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uPersistDescriptors.h"
#include "datasets/uDataset.h"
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
    TAccounts() {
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
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(this, &TAccounts::GetSpace));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        for (const char16_t* id : {u"0000000002", u"0000000003", u"0000000001"})
            DS.AddMoniker(fSpace->GetBusinessMoniker(CAccount, id, false));
        DS.Open();
    }
    ~TAccounts() override {
        DS.Close();
        FinalizeuDataset();
        FinalizeLogs();
    }
    TQxCustomObjectDataSet* DataSet() override { return &DS; }
    IPtr<IQxObjectSpace> Space() override { return IPtr<IQxObjectSpace>(fSpace.get()); }
    void SetKindDefinition(const IPtr<IInterface>& ADefinition) override { fSpace->KindDefinition = ADefinition; }
    TGUID DummyAskedFor() override { return fSpace->DummyAskedFor; }
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space(); }

private:
    Host H;
    IPtr<TContextAccountSpace> fSpace{new TContextAccountSpace(H)};
    TQxObjectDataSet DS;
};

}  // namespace

std::unique_ptr<TAccountsForGrids> MakeAccountsForGrids() { return std::make_unique<TAccounts>(); }
