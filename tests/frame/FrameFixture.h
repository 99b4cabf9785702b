// Shared helpers of the frame's tests: a temporary folder with files written into it, the units that the
// settings services need, and a log that keeps its lines.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "frame/uCfgReaderACe.h"
#include "runtime/EnvPins.h"
#include "system/uAppContext.h"
#include "system/uAppContextExt.h"
#include "system/uLogs.h"
#include "TestTempFolder.h"

// A log that is always active and keeps every line it is given.
class TCaptureLog : public TQxCustomLog {
    QX_CLASS(TCaptureLog, TQxCustomLog)
public:
    TCaptureLog() : TQxCustomLog(u"Capture", false) {}
    bool GetActive() override { return true; }
    TQxLogLevel GetLevel() override { return logDebug; }
    void WriteEvent(TQxLogLevel, const String& AText) override {
        std::lock_guard<std::mutex> g(fLock);
        Lines.push_back(AText);
    }
    void WriteEventFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams) override {
        WriteEvent(ALevel, Format(AText, AParams));
    }
    std::vector<String> Lines;

private:
    std::mutex fLock;
};

// A service class whose log is a TCaptureLog.
template <class T> class TLogged : public T {
public:
    TQxCustomLog* GetLog() override { return &Log; }
    TCaptureLog Log;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = TestTempTemplate("kb_frame_");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        fDir = tmpl;
        // the logs over this folder (no TALMYR.CFG: every log off), so that logs can be made
        SetLogsModuleFileNameForTests(FromUtf8((fDir / "KelvaraBank.hbd").string()));
        InitializeLogs();
        InitializeAppContextExt();
        InitializeCfgReaderACe();
    }
    void TearDown() override {
        if (fCtx) Supports<IQxDisposable>(fCtx)->Dispose();
        fCtx = nullptr;
        FinalizeCfgReaderACe();
        FinalizeAppContextExt();
        FinalizeLogs();
        SetLogsModuleFileNameForTests(String());
        std::filesystem::remove_all(fDir);
    }
    // Writes a file into the folder and answers its full name.
    String Write(const std::string& AName, const std::string& AText) {
        const auto path = fDir / AName;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << AText;
        return FromUtf8(path.string());
    }
    String Dir() const { return FromUtf8(fDir.string() + "/"); }

    // Registers a new T under I in the test's context and answers it through the context (which
    // initialises it), pointing it at AConfigFile.
    template <class T, class I> IPtr<I> Service(T* AService, const String& AConfigFile = String()) {
        IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(fCtx);
        internals->RegisterExtension(I::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(AService)));
        IPtr<I> service = AppContextGet<I>(fCtx);
        if (!AConfigFile.empty()) Supports<IQxCfgSectionACe>(service)->Reload(AConfigFile);
        return service;
    }

    std::filesystem::path fDir;
    IPtr<IQxApplicationContext> fCtx = MakeIntf<IQxApplicationContext, TQxApplicationContext>();
};

// The lines from "LogConfiguration()" on, as UTF-8, for comparisons.
inline std::vector<std::string> Utf8Lines(const std::vector<String>& ALines) {
    std::vector<std::string> r;
    for (const String& l : ALines) r.push_back(ToUtf8(l));
    return r;
}
