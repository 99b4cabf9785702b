// Shared fixture of the control tests: a fixed message clock, an interaction script, and a top
// application context with the interactive service and client settings that tests switch.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "controls/uImageListACe.h"
#include "controls/uQxWaitWin.h"
#include "frame/iTalmyrClientACe.h"
#include "frame/uInteractiveACe.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/StyleHooks.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"
#include "system/uAppContext.h"

// The client settings the controls read: the veil of modal dialogs and the scaling of the interface.
class TTestClientACe : public TQxApplicationContextExtension, public IQxTalmyrClientACe {
    QX_CLASS(TTestClientACe, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxTalmyrClientACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    bool Veil = true;
    bool ScaleUIValue = false;
    bool GetModalDialogVeil() override { return Veil; }
    bool GetScaleUI() override { return ScaleUIValue; }
    bool GetLocal() override { return false; }
    String GetHelpUrl() override { return {}; }
    Integer GetLimitForUseSeldat() override { return 0; }
    bool GetUseCzechCollate() override { return false; }
    String GetNPSTestID() override { return {}; }
    Integer GetNPSMinMinToDownload() override { return 0; }
    Integer GetNPSMinMinToSend() override { return 0; }
    Integer GetNPSMinMinToShowOtherQuestion() override { return 0; }
    String GetServerName() override { return {}; }
    Integer GetPagingCacheMaxAge() override { return 0; }
    Integer GetPagingCacheMaxItems() override { return 0; }
    Integer GetBusinessObjectCacheMaxAge() override { return 0; }
    Integer GetBusinessObjectCacheMaxItems() override { return 0; }
    Integer GetBusinessRollCacheMaxAge() override { return 0; }
    Integer GetBusinessRollCacheMaxItems() override { return 0; }
    Integer GetDelayToShowWhisperer() override { return 0; }
    bool GetChromiumCacheInMemory() override { return false; }
    Integer GetSecurityRollAllowedIDsCacheMaxAge() override { return 0; }
    bool GetScriptingARCE() override { return false; }
    bool GetScriptingARCECheckUseAfterFree() override { return false; }
    bool GetScriptingARCELogCallstackWhenCreated() override { return false; }
    bool GetGlobalScriptingLock() override { return false; }
    Integer GetAPIScriptingARCE() override { return 0; }
    bool GetQRFuncIfErrorAsFalse() override { return false; }
    bool SafeDDL() override { return false; }
    bool BackupReadCommited() override { return false; }
    Integer ScriptingStackCount() override { return 0; }
    Integer GetDBExportThreadCount() override { return 0; }
    bool GetGlobalPrintingLock() override { return false; }
    Integer GetIdleMinutToTest() override { return 0; }
    bool GetShowChromiumDevTool() override { return false; }
    Integer GetThrottleLatency() override { return 0; }
    bool GetPreviewWithoutPrinter() override { return false; }
};

// The style service registers hooks for forms and radio buttons that stay for the rest of the process
// (forms styled later still need them). A test that starts it keeps one of these beside it: the classes'
// registrations go back to what they were, so that the tests after it paint with the platform's own hooks.
class TStyleHooksKept {
public:
    TStyleHooksKept() {
        for (TClass c : {&TCustomForm::StaticClassInfo(), &TForm::StaticClassInfo(), &TRadioButton::StaticClassInfo()})
            fSaved.push_back({c, TCustomStyleEngine::SavedStyleHooks(c)});
    }
    ~TStyleHooksKept() {
        for (const auto& [c, saved] : fSaved) TCustomStyleEngine::RestoreStyleHooks(c, saved);
    }
    TStyleHooksKept(const TStyleHooksKept&) = delete;
    TStyleHooksKept& operator=(const TStyleHooksKept&) = delete;

private:
    std::vector<std::pair<TClass, std::optional<std::vector<TStyleHookClass>>>> fSaved;
};

class ControlsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageClock(1000000);
        SetInteractionScript(&fScript);
        ClearMessageBoxCalls();
        CreateTopAppContext();
        fInteractive = new TQxInteractiveACe();
        fClient = new TTestClientACe();
        Register<IQxInteractiveACe>(fInteractive);
        Register<IQxTalmyrClientACe>(fClient);
        AppContextGet<IQxInteractiveACe>(GetTopAppContext());
        AppContextGet<IQxTalmyrClientACe>(GetTopAppContext());
    }
    void TearDown() override {
        if (fStyleHooks) SetStyleContext(nullptr);
        if (TQxWaitWinManager* m = FindWaitWinManager()) m->StopAll();
        SetInteractionScript(nullptr);
        SetFormScript(nullptr);
        DisposeTopAppContext();
        ClearMessageBoxCalls();
        ProcessWindowMessages();
        UseSystemMessageClock();
        if (fStyleHooks) {
            TStyleManager::SetStyle(nullptr);
            FinalizeZelvorStylesACe();
            fStyleHooks.reset();
        }
    }
    // The user interface's context as the GUI project leaves it: the style manager (no style loaded) and the
    // named image lists (the framework's message box paints with them). TearDown takes it down again, ending
    // the style units: a suite that uses it runs in a process of its own (ALONE in CMakeLists.txt).
    void UseStyledInterface() {
        fStyleHooks.emplace();
        InitializeZelvorStylesACe();
        Register<IQxZelvorStyleManagerACe>(new TQxZelvorStyleManagerACe());
        Register<IQxImageListACe>(new TQxImageListACe());
        SetStyleContext(GetTopAppContext());
    }
    template <class I, class T> void Register(T* AService) {
        Supports<IQxApplicationContextInternals>(GetTopAppContext())
            ->RegisterExtension(I::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(AService)));
    }
    // A folder for pictures of this process (tests run in parallel processes and remove it when done).
    static std::filesystem::path TempDir() {
        auto dir = std::filesystem::temp_directory_path() / ("kb_controls_pictures_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }

    TInteractionScript fScript;
    TQxInteractiveACe* fInteractive = nullptr;
    TTestClientACe* fClient = nullptr;

private:
    std::optional<TStyleHooksKept> fStyleHooks;
};
