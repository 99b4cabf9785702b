// The task-bar service: progress on the task-bar buttons of the module's windows and task-bar tabs, over
// the shell's task-bar list. Without a task-bar list (no shell here) every operation answers false.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "system/iAppContext.h"

using HWND = NativeUInt;

enum TQxTaskBarProgressState : uint8_t { tbpsNone, tbpsIndeterminate, tbpsNormal, tbpsError, tbpsPaused };

// The shell's progress flags.
constexpr Integer TBPF_NOPROGRESS = 0;
constexpr Integer TBPF_INDETERMINATE = 1;
constexpr Integer TBPF_NORMAL = 2;
constexpr Integer TBPF_ERROR = 4;
constexpr Integer TBPF_PAUSED = 8;
Integer TaskBarProgressFlag(TQxTaskBarProgressState AState);

// The shell's task-bar list object and the interface the service uses (the operations it calls).
constexpr TGUID CLSID_TaskbarList = QxGuid("{56FDF344-FD6D-11D0-958A-006097C9A090}");
class ITaskbarList3 : public IInterface {
public:
    QX_INTERFACE_ID("{EA1AFB91-9E28-4B86-90E9-9E9F8A5EEFAF}")
    virtual HRESULT HrInit() = 0;
    virtual HRESULT AddTab(HWND AHandle) = 0;
    virtual HRESULT DeleteTab(HWND AHandle) = 0;
    virtual HRESULT SetProgressValue(HWND AHandle, UInt64 ACompleted, UInt64 ATotal) = 0;
    virtual HRESULT SetProgressState(HWND AHandle, Integer AFlags) = 0;
    virtual HRESULT RegisterTab(HWND ATab, HWND AHandle) = 0;
    virtual HRESULT UnregisterTab(HWND ATab) = 0;
};

class IQxWinTaskBarACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{DD1DA14A-2BBC-4FCD-AAEA-73530431AD23}")
    virtual bool SetProgressState(HWND AHandle, TQxTaskBarProgressState AValue) = 0;
    virtual void SetProgressStateAll(TQxTaskBarProgressState AValue) = 0;
    virtual bool SetProgressValue(HWND AHandle, UInt64 ACurrent, UInt64 AMax) = 0;
    virtual void SetProgressValueAll(UInt64 ACurrent, UInt64 AMax) = 0;
    virtual bool AddTab(HWND AHandle) = 0;
    virtual bool DeleteTab(HWND AHandle) = 0;
    virtual bool RegisterTab(HWND ATab, HWND AHandle) = 0;
    virtual bool UnregisterTab(HWND ATab) = 0;
};

// The module's windows as the visual library knows them (a provider stands in for them in tests).
struct TQxTaskBarForm {
    HWND Handle = 0;
    bool HandleAllocated = false;
    bool Visible = false;
};
struct TQxTaskBarWindows {
    bool MainFormOnTaskBar = false;
    HWND ApplicationHandle = 0;
    HWND MainFormHandle = 0; // 0 without a main form
    std::vector<TQxTaskBarForm> Forms; // the screen's forms in list order
};
using TQxTaskBarWindowsProvider = std::function<TQxTaskBarWindows()>;
// Nil removes the provider; without one the visual library's application and screen are asked.
void SetTaskBarWindowsProvider(TQxTaskBarWindowsProvider AProvider);
TQxTaskBarWindows GetTaskBarWindows();
