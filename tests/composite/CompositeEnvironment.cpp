// The units the composite tests stand on, started once for the whole program.
#include <gtest/gtest.h>

#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "system/QALPcre.h"

namespace {

class TCompositeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
        // the date scanner's format tokenizer runs on regular expressions
        InitializePCRE();
    }
    void TearDown() override { FinalizePCRE(); }
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TCompositeEnvironment);

} // namespace
