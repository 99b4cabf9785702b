// The scripting units over real settings and logs: a temporary folder with its own TALMYR.CFG (client
// settings and the "ARCScripting" log written to a file), the top application context with the client
// settings service, the scripting context and the ARC variants started.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/iCfgReaderACe.h"
#include "frame/uCfgReaderACe.h"
#include "frame/uTalmyrClientACe.h"
#include "scripting/uARCVariants.h"
#include "scripting/uScriptingContext.h"
#include "system/Thread.Vars.h"
#include "system/iAppContext.h"
#include "system/uAppContextExt.h"
#include "system/uLogs.h"
#include "TestTempFolder.h"

class ScriptingFixture : public ::testing::Test {
protected:
    // The client section's lines besides the names the configuration needs.
    virtual std::string ClientSettings() const { return "ScriptingStackCount=50\n"; }

    void SetUp() override {
        std::string tmpl = TestTempTemplate("kb_scripting_");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        fDir = tmpl;
        std::filesystem::create_directory(fDir / "logs");
        {
            std::ofstream f(fDir / "TALMYR.CFG", std::ios::binary);
            f << "[Client]\nName=c\n" << ClientSettings() << "[Server]\nName=s\n[Logs]\nLogsDirectory="
              << (fDir / "logs").string() << "\nEnabled=1\nLevel=9\nTarget=file\n";
        }
        SetLogsModuleFileNameForTests(FromUtf8((fDir / "KelvaraBank.hbd").string()));
        InitializeLogs();
        InitializeAppContextExt();
        InitializeCfgReaderACe();
        CreateTopAppContext();
        auto* client = new TQxTalmyrClientACE();
        IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(GetTopAppContext());
        internals->RegisterExtension(IQxTalmyrClientACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(client)));
        IPtr<IQxTalmyrClientACe> service = AppContextGet<IQxTalmyrClientACe>(GetTopAppContext());
        Supports<IQxCfgSectionACe>(service)->Reload(FromUtf8((fDir / "TALMYR.CFG").string()));
        InitializeScriptingContext();
        InitializeARCVariants();
    }
    void TearDown() override {
        FinalizeARCVariants();
        FinalizeScriptingContext(); // frees this thread's context, made with this test's settings
        DisposeTopAppContext();
        FinalizeCfgReaderACe();
        FinalizeAppContextExt();
        FinalizeLogs();
        SetLogsModuleFileNameForTests(String());
        std::filesystem::remove_all(fDir);
    }

    // The texts of the "ARCScripting" log's lines so far.
    std::vector<std::string> ARCLogLines() const {
        std::ifstream f(ToUtf8(GetLogFileName()), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string text = ss.str();
        const std::string marker = "(ARCScripting) ";
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            const size_t m = line.find(marker);
            if (m != std::string::npos) lines.push_back(line.substr(m + marker.size()));
            pos = end + 2;
        }
        return lines;
    }
    size_t CountLogged(const std::string& AText) const {
        size_t n = 0;
        for (const std::string& l : ARCLogLines())
            if (l.find(AText) != std::string::npos) ++n;
        return n;
    }

    std::filesystem::path fDir;
};
