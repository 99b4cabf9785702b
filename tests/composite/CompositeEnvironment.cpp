// The units the composite tests stand on, started once for the whole program.
#include <gtest/gtest.h>

#include "persist/uParams.h"
#include "persist/uParamsStream.h"

namespace {

class TCompositeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
    }
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TCompositeEnvironment);

} // namespace
