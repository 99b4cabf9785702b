// The module as the host sees it: the built KelvaraBank.hbd loaded with dlopen and driven through its
// thirteen exports.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <memory>

#include "KelvaraBank.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Classes.h"

namespace {

const char* const cExportNames[] = {
    "GetDriverName",        "GetDriverID",  "GetBankInfo",          "GetSupportedStructureID", "InitDriverProperties",
    "EditProperties",       "GetPropertiesSize", "GetPropertiesData", "SendPaymentOrder",     "ReceiveBankStatement",
    "GetReceivedData",      "GetWhoIsWho",  "SetExtraProperty"};

// The module loaded afresh for each test: a new driver object every time.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
        fModule = ::dlopen(KB_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fModule, nullptr) << ::dlerror();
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
    void TearDown() override {
        if (fModule) {
            EXPECT_EQ(::dlclose(fModule), 0);
        }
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

TEST_F(ExportsTest, OnlyTheThirteenExportsAreVisible) {
    for (const char* name : cExportNames) EXPECT_NE(::dlsym(fModule, name), nullptr) << name;
    // the units behind them stay inside the module
    for (const char* name : {"_Z21InitializeModuleUnitsv", "_Z8HBDriverv", "_Z21InitializeuKelvaraBankv",
                             "_ZN13HBDExport13GetDriverNameEPDsi", "_Z6FormatRKNSt7__cxx1112basic_stringIDsSt11char_"
                             "traitsIDsESaIDsEEESt16initializer_listI7TVarRecE"})
        EXPECT_EQ(::dlsym(fModule, name), nullptr) << name;
}

TEST_F(ExportsTest, UnloadingFreesTheModuleAndLoadingStartsItAgain) {
    ASSERT_EQ(::dlclose(fModule), 0);
    fModule = ::dlopen(KB_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_EQ(fModule, nullptr) << "the module stayed loaded";
    fModule = ::dlopen(KB_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(fModule, nullptr);
    auto getBankInfo = reinterpret_cast<decltype(&::GetBankInfo)>(::dlsym(fModule, "GetBankInfo"));
    EXPECT_EQ(getBankInfo(), 10);
}

TEST_F(ExportsTest, DriverAnswers) {
    EXPECT_EQ(GetBankInfo(), 10);
    EXPECT_EQ(GetSupportedStructureID(), 1);
    EXPECT_EQ(GetWhoIsWho(), 37004);

    HBDGuid id;
    std::memset(&id, 0xCC, sizeof id);
    GetDriverID(&id);
    const HBDGuid expected{0xAA4E306B, 0xBA32, 0x49C9, {0xA5, 0xF0, 0xAD, 0x53, 0x62, 0x6A, 0x25, 0x11}};
    EXPECT_EQ(std::memcmp(&id, &expected, sizeof id), 0);
    GetDriverID(nullptr); // nowhere to write: nothing happens
}

TEST_F(ExportsTest, DriverNameBufferRules) {
    const std::u16string name = u"KelvaraBank";
    struct Case {
        int32_t Size; // bytes
        int32_t Expected;
    } cases[] = {
        {22, 11},  // exactly the name
        {64, 11},  // larger: the name, no terminating zero
        {21, 0},   // odd size
        {20, 0},   // one character short: nothing copied
        {0, 0},    {-2, 0}, {-1, 0},
    };
    for (const Case& c : cases) {
        std::array<char16_t, 40> buffer;
        buffer.fill(u'#');
        EXPECT_EQ(GetDriverName(buffer.data(), c.Size), c.Expected) << c.Size;
        if (c.Expected > 0) {
            EXPECT_EQ(std::u16string(buffer.data(), 11), name);
            EXPECT_EQ(buffer[11], u'#') << "no terminating zero";
        } else {
            EXPECT_EQ(buffer[0], u'#') << c.Size << ": a refused call writes nothing";
        }
    }
    EXPECT_EQ(GetDriverName(nullptr, 22), 0);
}

TEST_F(ExportsTest, PropertiesBlockRoundTripAddsTheNonVisualMarker) {
    TQxParameters settings;
    settings.NewFromDataType(dtString, u"FileNaming")->SetAsString(u"KB01");
    settings.NewFromDataType(dtString, u"ImportPath")->SetAsString(u"/výpisy/kelvara");
    settings.NewFromDataType(dtBoolean, u"RecogniseOwnBankAccount")->SetAsBoolean(false);
    const TBytes handedIn = settings.SaveToBytes();
    ASSERT_EQ(InitDriverProperties(handedIn.data(), static_cast<int32_t>(handedIn.size())), 1);

    const TBytes block = PropertiesBlock();
    EXPECT_GT(block.size(), handedIn.size());
    auto back = Load(block);
    EXPECT_EQ(back->Count(), 4);
    EXPECT_EQ(back->ParamAsString(u"FileNaming", u""), u"KB01");
    EXPECT_EQ(back->ParamAsString(u"ImportPath", u""), u"/výpisy/kelvara");
    EXPECT_FALSE(back->ParamAsBoolean(u"RecogniseOwnBankAccount", true));
    TQxParameter* marker = back->ParamByName(u"SupportNonVisualExecution");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->DataType(), dtInteger);
    EXPECT_EQ(marker->AsInteger(), 11);

    // handing the block back in is stable
    ASSERT_EQ(InitDriverProperties(block.data(), static_cast<int32_t>(block.size())), 1);
    EXPECT_EQ(PropertiesBlock(), block);
}

TEST_F(ExportsTest, EmptyBlockHoldsOnlyTheMarker) {
    EXPECT_EQ(GetPropertiesSize(), 0); // a fresh driver has no block
    ASSERT_EQ(InitDriverProperties(nullptr, 0), 1);
    auto back = Load(PropertiesBlock());
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->ParamAsInteger(u"SupportNonVisualExecution", 0), 11);
}

TEST_F(ExportsTest, PropertiesDataBufferRules) {
    ASSERT_EQ(InitDriverProperties(nullptr, 0), 1);
    const TBytes block = PropertiesBlock();
    const int32_t size = static_cast<int32_t>(block.size());
    ASSERT_GT(size, 4);

    TBytes larger(block.size() + 16, 0xEE);
    EXPECT_EQ(GetPropertiesData(larger.data(), static_cast<int32_t>(larger.size())), size);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), larger.begin()));
    EXPECT_EQ(larger[block.size()], 0xEE);

    TBytes smaller(4, 0xEE);
    EXPECT_EQ(GetPropertiesData(smaller.data(), 4), 4);
    EXPECT_TRUE(std::equal(smaller.begin(), smaller.end(), block.begin()));

    EXPECT_EQ(GetPropertiesData(smaller.data(), 0), 0);
    EXPECT_EQ(GetPropertiesData(smaller.data(), -5), 0);
    EXPECT_EQ(GetPropertiesData(nullptr, size), 0);
}

TEST_F(ExportsTest, BadBlocksAnswerZero) {
    ASSERT_EQ(InitDriverProperties(nullptr, 0), 1);
    const TBytes good = PropertiesBlock();

    // a missing buffer or a negative size is refused and the block stays
    EXPECT_EQ(InitDriverProperties(nullptr, 8), 0);
    EXPECT_EQ(InitDriverProperties(good.data(), -1), 0);
    EXPECT_EQ(PropertiesBlock(), good);

    // bytes that are no parameter stream are kept as handed in, without the marker
    const TBytes garbage{0x01, 0x02, 0x03, 0xFE, 0xFF, 0x00, 0x7F};
    EXPECT_EQ(InitDriverProperties(garbage.data(), static_cast<int32_t>(garbage.size())), 0);
    EXPECT_EQ(PropertiesBlock(), garbage);
}

TEST_F(ExportsTest, ExtraProperties) {
    EXPECT_EQ(SetExtraProperty(u"RunVisual", u"N"), 1);
    EXPECT_EQ(SetExtraProperty(u"RunVisual", u"A"), 1);
    EXPECT_EQ(SetExtraProperty(u"ImportFile", nullptr), 1); // no value: empty text
    EXPECT_EQ(SetExtraProperty(nullptr, u"A"), 0);
}

TEST_F(ExportsTest, FailuresEndInTheExport) {
    // nobody drives the host process, so the dialog cannot be shown
    ASSERT_EQ(InitDriverProperties(nullptr, 0), 1);
    const TBytes block = PropertiesBlock();
    EXPECT_EQ(EditProperties(0), 0);
    EXPECT_EQ(PropertiesBlock(), block);

    EXPECT_EQ(SendPaymentOrder(nullptr, 10), 0);
    const uint8_t one = '<';
    EXPECT_EQ(SendPaymentOrder(&one, -1), 0);

    std::array<uint8_t, 8> buffer{};
    EXPECT_EQ(GetReceivedData(buffer.data(), 8), 0); // nothing received yet
    EXPECT_EQ(GetReceivedData(nullptr, 8), 0);
    EXPECT_EQ(GetReceivedData(buffer.data(), -8), 0);
}

} // namespace
