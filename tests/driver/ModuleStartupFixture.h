// The module's units started as the module starts them, with a configuration and logs of the test's own, and
// the form root that form files are read into.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TestTempFolder.h"
#include "driver/aConsts.h"
#include "platform/vcl/Forms.h"
#include "system/uLogs.h"
#include "uStartup.h"

// A form root that also writes the non-visual components it owns, as form files hold them.
class TFormFileRoot : public TForm {
    QX_CLASS(TFormFileRoot, TForm)
public:
    using TForm::TForm;
    void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override {
        // a component with a parent of its own (a grid's column) is written by that parent
        for (Integer i = 0; i < ComponentCount(); ++i) {
            TComponent* c = Components(i);
            if (!c->Is<TControl>() && !c->HasParent()) AProc(c);
        }
        TForm::GetChildren(AProc, ARoot);
    }
};

class ModuleStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = TestTempTemplate("kb_publishedclasses_");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        fDir = tmpl;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) fOldConfig = old;
        ::setenv("XDG_CONFIG_HOME", (fDir / "config").c_str(), 1);
        std::filesystem::create_directories(fDir / "logs");
        std::ofstream(fDir / "TALMYR.CFG", std::ios::binary)
            << "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory=" << (fDir / "logs").string()
            << "\nTarget=file\n";
        SetLogsModuleFileNameForTests(FromUtf8((fDir / "KelvaraBank.hbd").string()));
        InitializeModuleUnits();
        fInitialized = true;
    }
    void TearDown() override {
        if (fInitialized) {
            FinalizeModuleUnits();
            // the module's end clears the driver's code pages, which the suite's environment keeps for the
            // others
            InitializeaConsts();
        }
        SetLogsModuleFileNameForTests(String());
        if (fOldConfig)
            ::setenv("XDG_CONFIG_HOME", fOldConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(fDir);
    }

    std::filesystem::path fDir;
    std::optional<std::string> fOldConfig;
    bool fInitialized = false;
};
