/*
 * Checks where the package folder is looked for, how elapsed ticks are compared with a limit, and
 * what a table of systems answers for the running build and for other IDs. The path tests build a
 * real folder tree on disk and add files step by step, so the order of their statements matters.
 * The tick and table tests pass fixed numbers and compare exact results, apart from two checks
 * that read the running clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/rtl/SysInfo.h"
#include "system/iPerformance.h"
#include "system/iQRLTalmyrEnv.h"
#include "system/iZelvorSystem.h"

namespace fs = std::filesystem;

namespace {

// The process ID in the folder name keeps test processes running at the same time out of each
// other's files. TearDown removes the whole tree, so each test starts with an empty drivers folder
// and no package file.
class PackagePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot = fs::temp_directory_path() / ("ctxpkg_" + std::to_string(::getpid()));
        fs::create_directories(fRoot / "drivers");
    }
    void TearDown() override { fs::remove_all(fRoot); }
    // The stream is a temporary, closed at the end of the statement, so the file is on disk before
    // the next check.
    void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    // The trailing slash is added because the answers are compared as text, and they end with the
    // delimiter.
    String Folder(const fs::path& p) { return FromUtf8((p.string() + "/")); }
    fs::path fRoot;
};

} // namespace

TEST_F(PackagePathTest, ParentOnlyWhenThePackageIsNotBesideTheModule) {
    const String drivers = Folder(fRoot / "drivers");
    const String app = Folder(fRoot);
    EXPECT_EQ(QRLTalmyrEnv::PackagePathOf(drivers), drivers); // nowhere
    Touch(fRoot / "qrl280.bpl");
    EXPECT_EQ(QRLTalmyrEnv::PackagePathOf(drivers), app); // one level up
    // without the trailing delimiter the answer still has one
    EXPECT_EQ(QRLTalmyrEnv::PackagePathOf(drivers.substr(0, drivers.size() - 1)), app);
    // This file has to come second: once it exists, the answer from one level up can no longer be
    // seen.
    Touch(fRoot / "drivers" / "qrl280.bpl");
    EXPECT_EQ(QRLTalmyrEnv::PackagePathOf(drivers), drivers); // beside the module wins
}

TEST(TalmyrEnvTest, PathOfTheRunningModule) {
    const String p = QRLTalmyrEnv::QRLPackagePath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), PathDelim);
    EXPECT_EQ(QRLTalmyrEnv::GetFilePath(u"sub/file.cfg"), p + u"sub/file.cfg");
}

TEST(PerformanceTest, ElapsedTests) {
    const UInt64 t64 = CFxPerformance::GetTickCount64();
    // The limit is wide so that a slow machine does not fail the test.
    EXPECT_TRUE(CFxPerformance::isLess(t64, UInt64{1000000}));
    EXPECT_TRUE(CFxPerformance::isLess(CFxPerformance::GetTickCount(), Cardinal{1000000}));

    struct Row {
        UInt64 tick, end, of;
        bool less;
    };
    // The elapsed count is end minus tick in unsigned arithmetic, and it must be strictly below
    // the limit. 2000 - 1000 = 1000 is not less than 1000, and a limit of 0 is not met even when
    // no tick has passed. From UINT64_MAX - 5 to 4 the subtraction wraps to 10, which is under 100
    // but not under 9.
    for (const Row& r : {Row{1000, 1999, 1000, true}, Row{1000, 2000, 1000, false}, Row{1000, 1000, 0, false},
                         // across a wrap of the 64-bit counter about 9 ms have passed
                         Row{UINT64_MAX - 5, 4, 100, true}, Row{UINT64_MAX - 5, 4, 9, false}})
        EXPECT_EQ(CFxPerformance::isLess(r.tick, r.end, r.of), r.less) << r.tick << " " << r.end;

    // the 32-bit count across its wrap: 10 ms have passed
    EXPECT_TRUE(CFxPerformance::isLess32(0xFFFFFFFBu, 5u, 1000u));
    // 5 - 0xFFFFFFFB wraps to 10 in 32 bits, and 10 is not less than 10.
    EXPECT_FALSE(CFxPerformance::isLess32(0xFFFFFFFBu, 5u, 10u));
    EXPECT_FALSE(CFxPerformance::isLess32(100u, 1100u, 1000u));
    EXPECT_THROW(CFxPerformance::CheckInterval(0, 0), EAssertionFailed);
}

TEST(ZelvorSystemTest, ThisBuildAndTheTable) {
    EXPECT_EQ(QRLZelvorSystem::SystemID(), 0);
    EXPECT_TRUE(QRLZelvorSystem::IsActualSystem(0));
    EXPECT_FALSE(QRLZelvorSystem::IsZELVORQZ5());
    EXPECT_FALSE(QRLZelvorSystem::IsZELVORQZ7());
    EXPECT_FALSE(QRLZelvorSystem::IsVespin());
    EXPECT_EQ(QRLZelvorSystem::RawSystemCode(), u"Qz6");
    EXPECT_EQ(QRLZelvorSystem::InternalSystemCode(), u"Qz6");
    EXPECT_EQ(QRLZelvorSystem::SystemOutCode(), u"Qz6");
    EXPECT_EQ(QRLZelvorSystem::FileNameCode(), u"Varn");
    EXPECT_EQ(QRLZelvorSystem::SystemIdentification(), u"ZELVORVarn");
    EXPECT_EQ(QRLZelvorSystem::SystemLinkColor(), 0x00FF0000);

    // The output code and the raw code of one system can differ: ID 3 gives Qz6 here and Qz5 as
    // its raw code.
    EXPECT_EQ(QRLZelvorSystem::SystemOutCode(3), u"Qz6");
    EXPECT_EQ(QRLZelvorSystem::RawSystemCode(3), u"Qz5");
    EXPECT_EQ(QRLZelvorSystem::RawSystemCode(4), u"Wq8");
    EXPECT_EQ(QRLZelvorSystem::SystemIdentification(10), u"VESPIN");
    // For ID 7 the output code is empty, while the file name code below throws, so callers cannot
    // expect the same answer to an unknown ID from both.
    EXPECT_EQ(QRLZelvorSystem::SystemOutCode(7), u"");
    try {
        QRLZelvorSystem::FileNameCode(7);
        // Reached when nothing was thrown; without it a missing exception would pass unnoticed.
        FAIL();
    } catch (const EAssertionFailed& e) {
        // Searching backwards from position 0 tests for a prefix, so the text after the bracket is
        // left open.
        EXPECT_EQ(e.Message().rfind(u"Unknown system 7 (", 0), 0u) << ToUtf8(e.Message());
    }
    EXPECT_THROW(QRLZelvorSystem::SystemIdentification(11), EAssertionFailed);
    EXPECT_THROW(QRLZelvorSystem::SystemLinkColor(1), EAssertionFailed);

    // Czech and Slovak share the e-mail addresses; web pages differ per kind
    EXPECT_EQ(QRLZelvorSystem::ZelvorEmail(CFxLocalization::lkCzech), QRLZelvorSystem::ZelvorEmail(CFxLocalization::lkSlovak));
    EXPECT_NE(QRLZelvorSystem::ZelvorEmail(CFxLocalization::lkSwitzer), QRLZelvorSystem::ZelvorEmail(CFxLocalization::lkSlovak));
    EXPECT_NE(QRLZelvorSystem::SystemWWWAddress(CFxLocalization::lkCzech), QRLZelvorSystem::SystemWWWAddress(CFxLocalization::lkSlovak));
    // Without an argument the address is the one for Slovak.
    EXPECT_EQ(QRLZelvorSystem::SystemEmailAddress(), QRLZelvorSystem::SystemEmailAddress(CFxLocalization::lkSlovak));
    EXPECT_THROW(QRLZelvorSystem::ZelvorWWWAddress(static_cast<CFxLocalization::TKind>(3)), EAssertionFailed);
}
