// The module's project: the load runs every unit's start-up and the driver's project with its five
// extensions; unloading disposes it. A start that fails is logged and leaves the exports working.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "../styles/StyleFixture.h"
#include "business/aClassesCaptions.h"
#include "controls/iImageListACe.h"
#include "controls/uGUIProject.h"
#include "controls/uQxWaitWin.h"
#include "driver/uHBDApplicationName.h"
#include "driver/uHBDSAProject.h"
#include "driver/uHBDriver.h"
#include "frame/iGUIServicesACe.h"
#include "frame/iSimpleIOC.h"
#include "frame/iTalmyrEnvACe.h"
#include "frame/iWinTaskBarACe.h"
#include "frame/uDLLProject.h"
#include "frame/uProjectExtensions.h"
#include "profiler/iProfilerACe.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"
#include "system/uAppContext.h"
#include "system/uLogs.h"
#include "platform/rtl/StrUtils.h"
#include "uStartup.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

fs::path& StylesFolder() {
    static fs::path folder;
    return folder;
}

// The real style manager, reading its style from the test's folder.
class TFolderStyleManager : public TQxZelvorStyleManagerACe {
public:
    String GetStylesFolder() override { return FromUtf8(StylesFolder().string() + "/"); }
};

bool Answers(const IPtr<IQxApplicationContext>& AContext, const TGUID& AGuid) {
    void* p = nullptr;
    if (!AContext || AContext->QueryExtension(AGuid, &p) != S_OK || !p) return false;
    static_cast<IInterface*>(p)->_Release();
    return true;
}

class ModuleProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kb_moduleproject_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) fOldConfig = old;
        ::setenv("XDG_CONFIG_HOME", (fDir / "config").c_str(), 1);
        fs::create_directories(fDir / "logs");
        std::ofstream(fDir / "TALMYR.CFG", std::ios::binary)
            << "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory=" << (fDir / "logs").string()
            << "\nTarget=file\n[Log.ZO RUD Aridod]\nEnabled=1\nLevel=6\n"
               "[Log.ExceptionHooked]\nEnabled=1\nLevel=6\n";
        SetLogsModuleFileNameForTests(FromUtf8((fDir / "KelvaraBank.hbd").string()));
        StylesFolder() = fDir / "Styles";
        InitializeModuleUnits();
        fInitialized = true;
        GUIProjectIOC()->Exchange(SGUIProjectStyleManagerKey, [] {
            return IPtr<IInterface>(static_cast<IQxDisposable*>(new TFolderStyleManager));
        });
    }
    void TearDown() override {
        if (fInitialized) Unload();
        SetLogsModuleFileNameForTests(String());
        if (fOldConfig) ::setenv("XDG_CONFIG_HOME", fOldConfig->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(fDir);
    }
    // The module's style, as a style file of one object in the styles folder.
    void WriteStyle() {
        RegisterStyleObjectClasses();
        fs::create_directories(StylesFolder());
        TSeStyleSource s;
        s.SetSourceName(u"Zelvor Varn");
        s.Bitmaps()->Add(SolidBitmap(u"b", 8, 8, Opaque(0x00C0C0)));
        auto* o = new TSeStyleObject();
        o->SetName(u"ComboBox");
        o->SetBoundsRect(TRect(0, 0, 40, 40));
        s.Add(o);
        s.SaveToFile(FromUtf8((StylesFolder() / "Zelvor_Varn.vsf").string()));
        std::ofstream(StylesFolder() / "default.zcl", std::ios::binary) << "[colors]\nzcl_LabelLink = 1,2,3\n";
        std::ofstream(StylesFolder() / "Zelvor_Varn.zcl", std::ios::binary) << "[colors]\n";
    }
    // The unload: the detach notification, then the finalisations; the log file is read afterwards.
    void Unload() {
        fLogFile = ToUtf8(GetLogFileName());
        NotifyModuleDetach();
        FinalizeModuleUnits();
        fInitialized = false;
    }
    // The lines of the project log and the exception hook's log as "<log name>: <text>", in the order they
    // were written.
    Lines LogLines() const {
        std::ifstream f(fLogFile, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string text = ss.str();
        Lines lines;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 2;
            // the project's and the exception hook's lines that say something (not the section marks)
            for (const char* log : {"ZO RUD Aridod", "ExceptionHooked"}) {
                const std::string marker = std::string("(") + log + ") ";
                const size_t m = line.find(marker);
                if (m == std::string::npos) continue;
                const std::string rest = line.substr(m + marker.size());
                if (rest.empty() || rest == "-->" || rest == "<--") continue;
                lines.push_back(std::string(log) + ": " + rest);
            }
        }
        return lines;
    }

    fs::path fDir;
    std::optional<std::string> fOldConfig;
    std::string fLogFile;
    bool fInitialized = false;
};

TEST_F(ModuleProjectTest, LoadRunsTheProjectAndUnloadDisposesIt) {
    WriteStyle();
    RunModuleEntry();
    ASSERT_TRUE(RunningProject());
    // the host program's name, with the tool's name added by the start
    EXPECT_EQ(ApplicationName(), u"test_driver");
    EXPECT_EQ(UpperApplicationName(), u"TEST_DRIVER (ZO RUD Aridod)");
    // the five extensions' services
    const IPtr<IQxApplicationContext> top = GetTopAppContext();
    for (const TGUID& g : {IQxTalmyrEnvACe::IID, IQxImageListACe::IID, IQxWinTaskBarACe::IID,
                           IQxZelvorStyleManagerACe::IID, IQxProfilerACe::IID})
        EXPECT_TRUE(Answers(top, g)) << ToUtf8(GUIDToString(g));
    EXPECT_TRUE(Answers(StyleContext(), IQxGUIServicesACe::IID));
    EXPECT_TRUE(ZelvorStyleManager()->GetSelectedStyle() == TSelectedStyle::ssZelvor);
    EXPECT_TRUE(GetWaitWinManager()->ProcessFormsMessages());
    // the business layer's table, handed over at start-up, is the one checked
    EXPECT_NO_THROW(CheckClassesGridGuidsOrder());
    const cGridIdentificator saved = aClassesGridGuids[5].GridIdentificator;
    aClassesGridGuids[5].GridIdentificator = aClassesGridGuids[6].GridIdentificator;
    EXPECT_THROW(CheckClassesGridGuidsOrder(), EAssertionFailed);
    aClassesGridGuids[5].GridIdentificator = saved;
    // the exports answer through the driver object
    EXPECT_EQ(HBDExport::GetBankInfo(), HBDriver()->GetBankInfo());

    Unload();
    // the project log is named after the tool; the extensions run in their order
    EXPECT_EQ(LogLines(), (Lines{"ZO RUD Aridod: PROCESS_ATTACH",
                                 "ZO RUD Aridod: ProcessAttach()",
                                 "ZO RUD Aridod: RegisterAplicationContextExtensions()",
                                 "ZO RUD Aridod: InitializeAplicationContextExtensions()",
                                 "ZO RUD Aridod: TQxWindowsProject.InitializeAplicationContextExtensions()",
                                 "ZO RUD Aridod: TQxTalmyrProject.InitializeAplicationContextExtensions()",
                                 "ZO RUD Aridod: TQxGUIProject.InitializeAplicationContextExtensions()",
                                 "ZO RUD Aridod: TQxMessageBoxWhenErrorProject.InitializeAplicationContextExtensions()",
                                 "ZO RUD Aridod: TQxProfilerProject.InitializeAplicationContextExtensions()",
                                 "ZO RUD Aridod: DoInitializeAplicationContextExtensions_DataStore()",
                                 "ZO RUD Aridod: InitStore()",
                                 "ZO RUD Aridod: RegisterAplicationContextExtensions_AppEvents()",
                                 "ExceptionHooked: Exception system (raise hook) hooked",
                                 "ExceptionHooked: Exception notifier installed",
                                 "ExceptionHooked: ExceptionHookLog NOT activated",
                                 "ZO RUD Aridod: <-- (ProcessAttach)",
                                 "ZO RUD Aridod: PROCESS_DETACH",
                                 "ExceptionHooked: Exception system (raise hook) unhooked",
                                 "ExceptionHooked: Exception notifier uninstalled"}));
    EXPECT_FALSE(RunningProject());
}

TEST_F(ModuleProjectTest, AFailedStartIsLoggedAndTheExportsStillAnswer) {
    // no style folder: the GUI extension cannot apply the framework's style
    EXPECT_THROW(RunModuleEntry(), ECannotLoadVSF);
    EXPECT_FALSE(RunningProject());
    EXPECT_EQ(HBDExport::GetBankInfo(), HBDriver()->GetBankInfo());
    char16_t name[64] = {};
    EXPECT_GT(HBDExport::GetDriverName(name, 64), 0);
    Unload();
    const Lines lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "ZO RUD Aridod: PROCESS_ATTACH");
    // the error, then the dispose of what had started (the exception hook); no detach follows
    Lines tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail[0].rfind("ZO RUD Aridod: Nastala chyba (ECannotLoadVSF)", 0), 0u) << tail[0];
    EXPECT_EQ(tail[1], "ZO RUD Aridod: <-- (ProcessAttach)");
    EXPECT_EQ(tail[2], "ExceptionHooked: Exception system (raise hook) unhooked");
    EXPECT_EQ(tail[3], "ExceptionHooked: Exception notifier uninstalled");
}

} // namespace
