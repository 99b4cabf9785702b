#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "system/QALJclUtils.h"
#include "system/iQRLDllFunc.h"

TEST(QRLDllFunc, LoadErrorsAndEntryPoints) {
    const NativeUInt missing = QRLDllFunc::LoadLibrary(u"/nonexistent/libkb_missing.so");
    EXPECT_EQ(missing, 0u);
    const String err = QRLDllFunc::GetLoadErrorString();
    EXPECT_NE(err.find(u"No such file"), String::npos) << ToUtf8(err);
    EXPECT_EQ(err.substr(err.size() - 14), u"(err.code 126)");

    // a "%1" of the file name stays as it is
    EXPECT_EQ(QRLDllFunc::LoadLibrary(u"/nonexistent/lib%1x.so"), 0u);
    EXPECT_EQ(QRLDllFunc::GetLoadErrorString().rfind(u"/nonexistent/lib%1x.so: ", 0), 0u) << ToUtf8(QRLDllFunc::GetLoadErrorString());

    // a file that is no library
    const std::string junk = (std::filesystem::temp_directory_path() / ("kb_junk_library_" + std::to_string(::getpid()) + ".so")).string();
    std::ofstream(junk) << "not an ELF file at all, just text";
    EXPECT_EQ(QRLDllFunc::LoadLibrary(FromUtf8(junk)), 0u);
    EXPECT_NE(QRLDllFunc::GetLoadErrorString().find(u"(err.code 193)"), String::npos);
    std::remove(junk.c_str());

    const NativeUInt lib = QRLDllFunc::LoadLibrary(u"libz.so.1");
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(QRLDllFunc::GetLoadErrorString(), u""); // cleared by the success
    EXPECT_NE(QRLDllFunc::GetProcAddress(lib, u"zlibVersion"), nullptr);

    QRLDllFunc::LoadLibrary(u"libkb_missing_too.so");
    const String before = QRLDllFunc::GetLoadErrorString();
    EXPECT_EQ(QRLDllFunc::GetProcAddress(lib, u"no_such_entry_point"), nullptr);
    EXPECT_EQ(QRLDllFunc::GetLoadErrorString(), before); // untouched by the lookup
    EXPECT_EQ(QRLDllFunc::GetProcAddress(0, u"zlibVersion"), nullptr);
    EXPECT_TRUE(QRLDllFunc::FreeLibrary(lib));
    EXPECT_FALSE(QRLDllFunc::FreeLibrary(0));
    QRLDllFunc::Finalize();
    EXPECT_EQ(QRLDllFunc::GetLoadErrorString(), u"");
}

TEST(QALJclUtils, StringFunctions) {
    EXPECT_LT(QALJclUtils::StrCompare(u"b", u"aa"), 0); // length decides first
    EXPECT_EQ(QALJclUtils::StrCompare(u"abc", u"ABC", false), 0);
    EXPECT_NE(QALJclUtils::StrCompare(u"abc", u"ABC", true), 0);
    EXPECT_GT(QALJclUtils::StrCompare(u"abd", u"abc", true), 0);
    EXPECT_EQ(QALJclUtils::StrCompare(u"Čaj", u"čAJ"), 0);
    EXPECT_EQ(QALJclUtils::StrBefore(u"X", u"abxcd"), u"ab");
    EXPECT_EQ(QALJclUtils::StrBefore(u"q", u"abc"), u"abc");
    EXPECT_EQ(QALJclUtils::StrBefore(u"", u"abc"), u"abc");
    EXPECT_EQ(QALJclUtils::StrBefore(u"abcd", u"abc"), u"abc");
    EXPECT_EQ(QALJclUtils::StrUpper(u"žltý kôň"), u"ŽLTÝ KÔŇ");
    EXPECT_FALSE(QALJclUtils::GetLocalComputerName().empty());
    EXPECT_EQ(QALJclUtils::PathExtractFileDirFixed(u"/a/b/c.txt"), u"/a/b/");
    EXPECT_EQ(QALJclUtils::GetIPAddress(u"localhost").rfind(u"127.", 0), 0u);
}

// Only a handle LoadLibrary handed out is freed or searched, once for each load: anything else (a pointer the
// loader never gave, a handle freed already) is refused instead of crashing in the loader.
TEST(QRLDllFunc, HandlesNotHandedOutAreRefused) {
    int local = 0;
    const std::string notALibrary(64, 'x');
    for (const NativeUInt bogus : {NativeUInt(0x1234), reinterpret_cast<NativeUInt>(&local),
                                   reinterpret_cast<NativeUInt>(notALibrary.data())}) {
        EXPECT_FALSE(QRLDllFunc::FreeLibrary(bogus));
        EXPECT_EQ(QRLDllFunc::GetProcAddress(bogus, u"zlibVersion"), nullptr);
    }
    const NativeUInt first = QRLDllFunc::LoadLibrary(u"libz.so.1");
    const NativeUInt second = QRLDllFunc::LoadLibrary(u"libz.so.1");
    ASSERT_NE(first, 0u);
    ASSERT_EQ(second, first); // the loader counts the loads of one library under one handle
    EXPECT_TRUE(QRLDllFunc::FreeLibrary(first));
    EXPECT_NE(QRLDllFunc::GetProcAddress(first, u"zlibVersion"), nullptr); // still loaded once
    EXPECT_TRUE(QRLDllFunc::FreeLibrary(second));
    EXPECT_FALSE(QRLDllFunc::FreeLibrary(first)); // every load freed
}
