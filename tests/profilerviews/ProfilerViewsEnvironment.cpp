// The units the profiler's views stand on, started once for the whole program.
#include <gtest/gtest.h>

#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uPersistDescriptors.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "system/QALPcre.h"

namespace {

// Googletest calls SetUp before the first test and TearDown after the last. TearDown finalizes the
// backend services, the backend types and PCRE in the reverse of their start order.
class TProfilerViewsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
        InitializePCRE();
        InitializeBackendTypes();
        InitializeBackendSvc();
        InitializeBackendRepos();
        InitializeuPersistDescriptors();
    }
    void TearDown() override {
        FinalizeBackendSvc();
        FinalizeBackendTypes();
        FinalizePCRE();
    }
};

// Registration happens during static initialization. Googletest owns the environment and deletes
// it itself.
const ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TProfilerViewsEnvironment);

} // namespace
