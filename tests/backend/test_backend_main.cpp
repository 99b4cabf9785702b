// Start-up of the units the backend tests use.
#include <gtest/gtest.h>

#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uHostEngine.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRepObj.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/FormatSettings.h"

namespace {

class BackendEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
        InitializeBackendTypes();
        InitializeBackendSvc();
        InitializeBackendRepos();
        InitializeuPersistDescriptors();
        InitializeuRepObj();
        InitializeuDataProtectionClassDescriptors();
    }
    void TearDown() override {
        ShutdownFirebirdClient();
        FinalizeBackendSvc();
        FinalizeBackendTypes();
    }
};

const auto* const gBackend = ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

} // namespace
