/*
 * Passes progress and tab requests to the shell's task-bar list and reports success as a plain
 * bool. The list is made once at initialisation; if that fails, the pointer stays null and each
 * request answers false without raising. The calls for all windows take their targets from
 * GetTaskBarWindows, which asks a replaceable provider or, without one, the visual library. The
 * provider is shared by the whole process and guarded by a mutex.
 */
#include "frame/uWinTaskBarACe.h"

#include <mutex>

#include "platform/rtl/ComObj.h"
#include "platform/vcl/Forms.h"

namespace {
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
std::mutex gProviderLock;
TQxTaskBarWindowsProvider gProvider;
} // namespace

Integer TaskBarProgressFlag(TQxTaskBarProgressState AState) {
    switch (AState) {
    case tbpsIndeterminate:
        return TBPF_INDETERMINATE;
    case tbpsNormal:
        return TBPF_NORMAL;
    case tbpsError:
        return TBPF_ERROR;
    case tbpsPaused:
        return TBPF_PAUSED;
    // An unknown state is treated like none and shows no progress.
    case tbpsNone:
    default:
        return TBPF_NOPROGRESS;
    }
}

void SetTaskBarWindowsProvider(TQxTaskBarWindowsProvider AProvider) {
    std::lock_guard<std::mutex> guard(gProviderLock);
    // An empty provider brings back the visual library's windows.
    gProvider = std::move(AProvider);
}

TQxTaskBarWindows GetTaskBarWindows() {
    TQxTaskBarWindowsProvider provider;
    {
        // Only the copy is made under the lock. The mutex is not recursive, so a provider that
        // itself called SetTaskBarWindowsProvider would deadlock if it ran inside.
        std::lock_guard<std::mutex> guard(gProviderLock);
        provider = gProvider;
    }
    if (provider) return provider();
    // the visual library's own windows; its application keeps its own button on the task bar
    TQxTaskBarWindows windows;
    windows.MainFormOnTaskBar = false;
    windows.ApplicationHandle = Application()->Handle();
    TCustomForm* main = Application()->MainForm();
    // HandleAllocated must be asked first, because reading Handle of a form makes its window when
    // there is none yet.
    windows.MainFormHandle = main && main->HandleAllocated() ? main->Handle() : HWND(0);
    TScreen* screen = Screen();
    for (Integer i = 0; i < screen->FormCount(); ++i) {
        TCustomForm* form = screen->Forms(i);
        const bool allocated = form->HandleAllocated();
        windows.Forms.push_back({allocated ? form->Handle() : HWND(0), allocated, form->Visible()});
    }
    return windows;
}

void TQxWinTaskBarACe::DoInitialize() {
    TQxApplicationContextExtension::DoInitialize();
    fTaskBarList3 = NewTaskBarList();
}

void TQxWinTaskBarACe::DoDispose() {
    fTaskBarList3 = nullptr;
    TQxApplicationContextExtension::DoDispose();
}

IPtr<ITaskbarList3> TQxWinTaskBarACe::NewTaskBarList() {
    try {
        IPtr<ITaskbarList3> list = CreateTaskBarList();
        // HrInit has to succeed before the list may be used; a list that fails it is dropped and
        // null is returned.
        if (list && list->HrInit() == S_OK) return list;
    } catch (...) {
        // no shell, no task-bar list: the service answers false
    }
    return nullptr;
}

IPtr<ITaskbarList3> TQxWinTaskBarACe::CreateTaskBarList() {
    TComObjectFactory* factory = ComClassManager()->GetFactoryFromClassID(CLSID_TaskbarList);
    // OleCheck raises on this code, so the missing factory is never used below. NewTaskBarList
    // catches the exception.
    if (!factory) OleCheck(REGDB_E_CLASSNOTREG);
    void* object = nullptr;
    OleCheck(factory->CreateInstance(nullptr, ITaskbarList3::IID, &object));
    // CreateInstance returns a reference that is already counted, so the pointer takes it over.
    return IPtr<ITaskbarList3>::Attach(static_cast<ITaskbarList3*>(object));
}

bool TQxWinTaskBarACe::SetProgressState(HWND AHandle, TQxTaskBarProgressState AValue) {
    // The null test comes first and ends the expression, so a missing list gives false.
    return fTaskBarList3 && fTaskBarList3->SetProgressState(AHandle, TaskBarProgressFlag(AValue)) == S_OK;
}

bool TQxWinTaskBarACe::SetProgressValue(HWND AHandle, UInt64 ACurrent, UInt64 AMax) {
    return fTaskBarList3 && fTaskBarList3->SetProgressValue(AHandle, ACurrent, AMax) == S_OK;
}

bool TQxWinTaskBarACe::AddTab(HWND AHandle) { return fTaskBarList3 && fTaskBarList3->AddTab(AHandle) == S_OK; }

bool TQxWinTaskBarACe::DeleteTab(HWND AHandle) { return fTaskBarList3 && fTaskBarList3->DeleteTab(AHandle) == S_OK; }

bool TQxWinTaskBarACe::RegisterTab(HWND ATab, HWND AHandle) {
    return fTaskBarList3 && fTaskBarList3->RegisterTab(ATab, AHandle) == S_OK;
}

bool TQxWinTaskBarACe::UnregisterTab(HWND ATab) { return fTaskBarList3 && fTaskBarList3->UnregisterTab(ATab) == S_OK; }

template <class F> void TQxWinTaskBarACe::ForAllWindows(F&& AApply) {
    // without a list every call would answer false: the windows are not even looked at
    if (!fTaskBarList3) return;
    const TQxTaskBarWindows windows = GetTaskBarWindows();
    // Exactly one main window is served, then the forms. With one usable form, one hidden and one
    // without a handle, AApply runs twice.
    AApply(windows.MainFormOnTaskBar ? windows.MainFormHandle : windows.ApplicationHandle);
    for (const TQxTaskBarForm& form : windows.Forms)
        if (form.HandleAllocated && form.Visible) AApply(form.Handle);
}

void TQxWinTaskBarACe::SetProgressStateAll(TQxTaskBarProgressState AValue) {
    // The single results are dropped, so a window that refuses does not keep the others from being
    // served.
    ForAllWindows([&](HWND AHandle) { SetProgressState(AHandle, AValue); });
}

void TQxWinTaskBarACe::SetProgressValueAll(UInt64 ACurrent, UInt64 AMax) {
    ForAllWindows([&](HWND AHandle) { SetProgressValue(AHandle, ACurrent, AMax); });
}
