// Start-up of the units the business tests use.
#include <gtest/gtest.h>

#include "business/uBusinessStartup.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "system/QALPcre.h"

namespace {

class BusinessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitializePCRE();
        InitializeuParams();
        InitializeuParamsStream();
        InitializeBusiness();
    }
    void TearDown() override { FinalizeBusiness(); }
};

// The initializer runs before main, so the environment is registered before the first test starts.
// Googletest takes ownership and deletes it, so nothing here may free it.
const auto* const gBusiness = ::testing::AddGlobalTestEnvironment(new BusinessEnvironment);

} // namespace
