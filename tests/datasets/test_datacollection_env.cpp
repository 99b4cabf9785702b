// Start-up of the units the data collection and data dataset tests stand on.
#include <gtest/gtest.h>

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
    }
    void TearDown() override {
        FinalizeuDataset();
        FinalizeLogs();
    }
};
[[maybe_unused]] ::testing::Environment* const gEnv = ::testing::AddGlobalTestEnvironment(new TDataColEnvironment);
} // namespace
