// The task-bar service over the shell's task-bar list; made at the service's initialisation.
#pragma once

#include "frame/iWinTaskBarACe.h"
#include "system/uAppContext.h"

class TQxWinTaskBarACe : public TQxApplicationContextExtension, public IQxWinTaskBarACe {
    QX_CLASS(TQxWinTaskBarACe, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxWinTaskBarACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    bool SetProgressState(HWND AHandle, TQxTaskBarProgressState AValue) override;
    void SetProgressStateAll(TQxTaskBarProgressState AValue) override;
    bool SetProgressValue(HWND AHandle, UInt64 ACurrent, UInt64 AMax) override;
    void SetProgressValueAll(UInt64 ACurrent, UInt64 AMax) override;
    bool AddTab(HWND AHandle) override;
    bool DeleteTab(HWND AHandle) override;
    bool RegisterTab(HWND ATab, HWND AHandle) override;
    bool UnregisterTab(HWND ATab) override;

    bool HasTaskBarList() const { return static_cast<bool>(fTaskBarList3); }

protected:
    void DoInitialize() override;
    void DoDispose() override;
    // The list, initialised; nil when it cannot be had.
    virtual IPtr<ITaskbarList3> NewTaskBarList();
    // The shell's list object asked for ITaskbarList3; raises when there is none.
    virtual IPtr<ITaskbarList3> CreateTaskBarList();

private:
    // The module's main window, then every visible form with a window handle.
    template <class F> void ForAllWindows(F&& AApply);
    IPtr<ITaskbarList3> fTaskBarList3;
};
