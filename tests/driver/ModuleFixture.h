// The built KelvaraBank.hbd as a host sees it: loaded with dlopen, its thirteen exports bound by name.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KelvaraBank.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Classes.h"
#include "TestTempFolder.h"

// The module stays loaded for the whole suite, as in a host: every test sets up the state it relies on.
// The module has its own copy of the run-time library and takes its format settings from the environment
// when it is loaded, so the locale is pinned to Slovak for that moment (amounts "1234,50").
class KbModuleFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitializeuParams();
        InitializeuParamsStream();
        ::setenv("KB_DRIVER_RESULTS", ResultsFile(), 1);
        sModule = Open(KB_MODULE_PATH);
    }
    static void* Open(const std::string& APath) {
        const char* old = std::getenv("LC_ALL");
        const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("LC_ALL", "sk_SK.UTF-8", 1);
        void* module = ::dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (saved) ::setenv("LC_ALL", saved->c_str(), 1);
        else ::unsetenv("LC_ALL");
        return module;
    }

    // The file in which the module leaves the results of each run ("ErrorMessage_NV", "Result_State"):
    // one for the test program, removed when it ends (a test run in a process of its own uses it too).
    static const char* ResultsFile() {
        static char name[1024] = "";
        if (!*name) {
            const char* inherited = std::getenv("KB_DRIVER_RESULTS");
            std::string file = inherited ? std::string(inherited) : std::string();
            if (file.empty()) {
                file = TestTempTemplate("kbresults");
                const int fd = ::mkstemp(file.data());
                if (fd >= 0) ::close(fd);
                std::atexit([] { std::remove(ResultsFile()); });
            }
            file.copy(name, sizeof name - 1);
        }
        return name;
    }
    // The results of the module's last run.
    static std::unique_ptr<TQxParameters> RunResults() {
        std::ifstream in(ResultsFile(), std::ios::binary);
        const TBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto params = std::make_unique<TQxParameters>();
        if (!bytes.empty()) params->LoadFromBytes(bytes);
        return params;
    }
    static void TearDownTestSuite() {
        if (sModule) ::dlclose(sModule);
        sModule = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(sModule, nullptr) << ::dlerror();
        Bind(sModule);
        sModuleUsed = true;
    }

    void Bind(void* AModule) {
        fModule = AModule;
#define KB_BIND(name) ASSERT_NE(name = reinterpret_cast<decltype(name)>(::dlsym(fModule, #name)), nullptr)
        KB_BIND(GetDriverName);
        KB_BIND(GetDriverID);
        KB_BIND(GetBankInfo);
        KB_BIND(GetSupportedStructureID);
        KB_BIND(InitDriverProperties);
        KB_BIND(EditProperties);
        KB_BIND(GetPropertiesSize);
        KB_BIND(GetPropertiesData);
        KB_BIND(SendPaymentOrder);
        KB_BIND(ReceiveBankStatement);
        KB_BIND(GetReceivedData);
        KB_BIND(GetWhoIsWho);
        KB_BIND(SetExtraProperty);
#undef KB_BIND
    }

    TBytes PropertiesBlock() {
        const int32_t size = GetPropertiesSize();
        TBytes bytes(static_cast<size_t>(size));
        EXPECT_EQ(GetPropertiesData(bytes.data(), size), size);
        return bytes;
    }

    static std::unique_ptr<TQxParameters> Load(const TBytes& ABytes) {
        auto params = std::make_unique<TQxParameters>();
        params->LoadFromBytes(ABytes);
        return params;
    }

    // Hands AParams over as the stored properties block.
    void HandIn(TQxParameters& AParams) {
        const TBytes block = AParams.SaveToBytes();
        ASSERT_EQ(InitDriverProperties(block.data(), static_cast<int32_t>(block.size())), 1);
    }

    void SetExtra(const std::u16string& AName, const std::u16string& AValue) {
        ASSERT_EQ(SetExtraProperty(AName.c_str(), AValue.c_str()), 1);
    }

    // The last statement document handed over by the module.
    TBytes ReceivedData(int32_t ASize) {
        TBytes bytes(static_cast<size_t>(ASize));
        EXPECT_EQ(GetReceivedData(bytes.data(), ASize), ASize);
        return bytes;
    }

    static inline void* sModule = nullptr;
    static inline bool sModuleUsed = false;  // a test has run on the suite's module
    void* fModule = nullptr;
    decltype(&::GetDriverName) GetDriverName = nullptr;
    decltype(&::GetDriverID) GetDriverID = nullptr;
    decltype(&::GetBankInfo) GetBankInfo = nullptr;
    decltype(&::GetSupportedStructureID) GetSupportedStructureID = nullptr;
    decltype(&::InitDriverProperties) InitDriverProperties = nullptr;
    decltype(&::EditProperties) EditProperties = nullptr;
    decltype(&::GetPropertiesSize) GetPropertiesSize = nullptr;
    decltype(&::GetPropertiesData) GetPropertiesData = nullptr;
    decltype(&::SendPaymentOrder) SendPaymentOrder = nullptr;
    decltype(&::ReceiveBankStatement) ReceiveBankStatement = nullptr;
    decltype(&::GetReceivedData) GetReceivedData = nullptr;
    decltype(&::GetWhoIsWho) GetWhoIsWho = nullptr;
    decltype(&::SetExtraProperty) SetExtraProperty = nullptr;
};
