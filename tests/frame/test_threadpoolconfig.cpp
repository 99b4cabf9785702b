// The thread-pool settings service: defaults, the section "AsynchronousTaskProcessing", reloads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame/uThreadPoolConfigACe.h"
#include "system/uAppContext.h"
#include "FrameFixture.h"

namespace {

// Runs the thread-pool settings service against small config files written to a temporary
// directory. Each test gets a fresh context and service from SetUp, loads a file through the
// section interface fSection and checks the values through fCfg, which is the same object seen
// through another interface.
class ThreadPoolConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        fDir = std::filesystem::temp_directory_path() /
               ("kb_tpcfg_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(fDir);
        InitializeCfgReaderACe();
        RegisterThreadPoolConfigACe(fCtx);
        fCfg = AppContextGet<IQxThreadPoolConfigACe>(fCtx);
        fSection = Supports<IQxCfgSectionACe>(fCfg);
    }
    void TearDown() override {
        // Both references go before the context is disposed, and the reader set up first in SetUp
        // is finalized after it.
        fSection = nullptr;
        fCfg = nullptr;
        Supports<IQxDisposable>(fCtx)->Dispose();
        FinalizeCfgReaderACe();
        std::filesystem::remove_all(fDir);
    }
    String Write(const char* AName, const std::string& AText) {
        const auto path = fDir / AName;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a caller reloads the path.
        std::ofstream(path, std::ios::binary) << AText;
        return FromUtf8(path.string());
    }

    std::filesystem::path fDir;
    IPtr<IQxApplicationContext> fCtx = MakeIntf<IQxApplicationContext, TQxApplicationContext>();
    IPtr<IQxThreadPoolConfigACe> fCfg;
    IPtr<IQxCfgSectionACe> fSection;
};

TEST_F(ThreadPoolConfigTest, MissingFileGivesTheDefaults) {
    fSection->Reload(FromUtf8((fDir / "none.cfg").string()));
    EXPECT_EQ(fCfg->GetThreadMaxAge(), 300u);
    EXPECT_EQ(fCfg->GetThreadMainCount(), 1);
    EXPECT_EQ(fCfg->GetThreadExecutingCount(), 1);
}

TEST_F(ThreadPoolConfigTest, ReadsItsSection) {
    // Names match in any letter case, -1 wraps to 4294967295 in the unsigned age, and text that is
    // no number gives the default.
    struct {
        std::string text;
        Cardinal age;
        Integer main, executing;
    } cases[] = {
        {"[AsynchronousTaskProcessing]\nThreadMaxAge=60\nThreadMainCount=3\nThreadExecutingCount=5\n", 60, 3, 5},
        {"[asynchronoustaskprocessing]\nthreadmaxage=-1\n", 4294967295u, 1, 1},
        {"[AsynchronousTaskProcessing]\nThreadMaxAge=abc\nThreadMainCount=x\n", 300, 1, 1},
        {"[Other]\nThreadMaxAge=7\n", 300, 1, 1},
    };
    // One service serves all the cases, so a reload must also clear earlier values:
    // ThreadMainCount is 3 after the first case and 1 after the second.
    for (const auto& c : cases) {
        fSection->Reload(Write("t.cfg", c.text));
        EXPECT_EQ(fCfg->GetThreadMaxAge(), c.age) << c.text;
        EXPECT_EQ(fCfg->GetThreadMainCount(), c.main) << c.text;
        EXPECT_EQ(fCfg->GetThreadExecutingCount(), c.executing) << c.text;
    }
}

TEST_F(ThreadPoolConfigTest, ARemovedKeyReadsAsItsDefaultAfterReload) {
    const String file = Write("a.cfg", "[AsynchronousTaskProcessing]\nThreadMainCount=4\n");
    fSection->Reload(file);
    EXPECT_EQ(fCfg->GetThreadMainCount(), 4);
    Write("a.cfg", "[AsynchronousTaskProcessing]\n");
    EXPECT_EQ(fCfg->GetThreadMainCount(), 4); // read once, served from the field
    // Without an argument, Reload reads the file named in the previous call again.
    fSection->Reload();
    EXPECT_EQ(fCfg->GetThreadMainCount(), 1);
}

TEST_F(ThreadPoolConfigTest, DefaultFileIsTalmyrCfg) {
    auto* svc = dynamic_cast<TQxConfigSectionACe*>(static_cast<IQxThreadPoolConfigACe*>(fCfg.get()));
    ASSERT_NE(svc, nullptr);
    const String name = svc->GetConfigFileName();
    // TALMYR.CFG has 10 characters; a shorter name would make the unsigned size() - 10 below wrap
    // round.
    ASSERT_GE(name.size(), 10u);
    EXPECT_EQ(name.substr(name.size() - 10), u"TALMYR.CFG");
    EXPECT_EQ(svc->GetConfigSectionCount(), 1);
    EXPECT_EQ(svc->GetConfigSection(0), u"AsynchronousTaskProcessing");
}

} // namespace
