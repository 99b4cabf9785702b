// The bank driver in process for the fuzz targets: every unit started once, non-visual runs, and a
// temporary folder for the files it reads and writes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "driver/uHBDriver.h"
#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FormatSettings.h"
#include "uStartup.h"

class DriverFuzzEnv {
public:
    // The one environment of the process, made on first use.
    static DriverFuzzEnv& Get() {
        static DriverFuzzEnv env;
        return env;
    }

    const std::filesystem::path& Dir() const { return fDir; }
    String DirText() const { return FromUtf8(fDir.string()); }

    // Hands the settings to the driver as a host does and asks for a non-visual run.
    void HandIn(TQxParameters& ASettings) {
        const TBytes block = ASettings.SaveToBytes();
        HBDExport::InitDriverProperties(block.data(), static_cast<Integer>(block.size()));
        const String visual = u"N";
        HBDExport::SetExtraProperty(u"RunVisual", visual.c_str());
    }

    // Empties the folder for the next input.
    void Clean() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(fDir, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

private:
    DriverFuzzEnv() {
        // the same bank files whatever locale the fuzzer was started in
        ::setenv("LC_ALL", "sk_SK.UTF-8", 1);
        InitializeModuleUnits();
        // finalised at exit as the module does: before the units' static objects go, on a thread of its
        // own (the exiting thread's thread-local data is gone by then)
        std::atexit([] { std::thread(&FinalizeModuleUnits).join(); });
        FormatSettings = TFormatSettings::Create(u"sk-SK");
        std::string pattern = (std::filesystem::temp_directory_path() / "kbfuzzXXXXXX").string();
        if (!::mkdtemp(pattern.data())) ::abort();
        fDir = pattern;
    }
    ~DriverFuzzEnv() {
        std::error_code ec;
        std::filesystem::remove_all(fDir, ec);
    }

    std::filesystem::path fDir;
};
