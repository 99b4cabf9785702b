// Start-up of the units the data collection and data dataset tests stand on.
#include <gtest/gtest.h>

#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uPersistDescriptors.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "datasets/uDataset.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"

namespace {
class TDataColEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitializeQRLEncodings();
        InitializeuParamsStream();
        InitializeLogs();
        InitializePCRE();
        InitializeuDataset();
        // entity loads of the package datasets' prefetch
        InitializeBackendTypes();
        InitializeBackendSvc();
        InitializeBackendRepos();
        InitializeBackendDb();
        InitializeuPersistDescriptors();
    }
    void TearDown() override {
        FinalizeBackendSvc();
        FinalizeuDataset();
        FinalizeLogs();
    }
};
[[maybe_unused]] ::testing::Environment* const gEnv = ::testing::AddGlobalTestEnvironment(new TDataColEnvironment);
} // namespace
