// The module as the host sees it: the built KelvaraBank.hbd loaded with dlopen and driven through its
// thirteen exports.
#include <array>
#include <cstring>
#include <thread>

#include "ModuleFixture.h"

namespace {

const char* const cExportNames[] = {
    "GetDriverName",        "GetDriverID",  "GetBankInfo",          "GetSupportedStructureID", "InitDriverProperties",
    "EditProperties",       "GetPropertiesSize", "GetPropertiesData", "SendPaymentOrder",     "ReceiveBankStatement",
    "GetReceivedData",      "GetWhoIsWho",  "SetExtraProperty"};

using TGetBankInfo = decltype(&::GetBankInfo);
using TGetPropertiesSize = decltype(&::GetPropertiesSize);
using TInitDriverProperties = decltype(&::InitDriverProperties);

class ExportsTest : public KbModuleFixture {};

TEST_F(ExportsTest, OnlyTheThirteenExportsAreVisible) {
    for (const char* name : cExportNames) EXPECT_NE(::dlsym(fModule, name), nullptr) << name;
    // the units behind them stay inside the module
    for (const char* name : {"_Z21InitializeModuleUnitsv", "_Z8HBDriverv", "_Z21InitializeuKelvaraBankv",
                             "_ZN13HBDExport13GetDriverNameEPDsi", "_Z6FormatRKNSt7__cxx1112basic_stringIDsSt11char_"
                             "traitsIDsESaIDsEEESt16initializer_listI7TVarRecE"})
        EXPECT_EQ(::dlsym(fModule, name), nullptr) << name;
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
    // a missing text reads as empty, the name as the value
    EXPECT_EQ(SetExtraProperty(u"ImportFile", nullptr), 1);
    EXPECT_EQ(SetExtraProperty(nullptr, u"A"), 1);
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
    EXPECT_EQ(GetReceivedData(buffer.data(), 0), 0);
    EXPECT_EQ(GetReceivedData(nullptr, 8), 0);
    EXPECT_EQ(GetReceivedData(buffer.data(), -8), 0);
}

// Loads the module on a thread of its own, lets AWork use it there, and closes it once the thread has
// ended. False when the module could not be loaded.
template <class F> bool OnOwnThread(F AWork) {
    void* module = nullptr;
    std::thread([&] {
        module = ::dlopen(KB_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module) AWork(module);
    }).join();
    return module && ::dlclose(module) == 0;
}

bool IsLoaded() {
    void* module = ::dlopen(KB_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (module) ::dlclose(module);
    return module != nullptr;
}

// Runs in a process of its own, where no other test has touched the module.
void LoadUnloadLoad() {
    bool ok = !IsLoaded();
    ok = ok && OnOwnThread([&](void* AModule) {
        auto init = reinterpret_cast<TInitDriverProperties>(::dlsym(AModule, "InitDriverProperties"));
        auto size = reinterpret_cast<TGetPropertiesSize>(::dlsym(AModule, "GetPropertiesSize"));
        ok = ok && size() == 0 && init(nullptr, 0) == 1 && size() > 0;
    });
    // unloading ran the finalisations and freed the driver object; loading again starts afresh
    ok = ok && !IsLoaded();
    ok = ok && OnOwnThread([&](void* AModule) {
        auto size = reinterpret_cast<TGetPropertiesSize>(::dlsym(AModule, "GetPropertiesSize"));
        auto bank = reinterpret_cast<TGetBankInfo>(::dlsym(AModule, "GetBankInfo"));
        ok = ok && size() == 0 && bank() == 10;
    });
    ok = ok && !IsLoaded();
    // Ends without the exit handlers: finalising the unloaded module's units on this thread left
    // thread-end work of theirs behind (their per-thread caches), which would run into unmapped code.
    std::_Exit(ok ? 0 : 1);
}

TEST(ModuleLifetime, UnloadingEndsTheDriverAndLoadingStartsItAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadUnloadLoad(), ::testing::ExitedWithCode(0), "");
}

} // namespace
