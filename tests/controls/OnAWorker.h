// Work run on a worker thread while the main thread runs its queue, as a host's worker asks the user
// something while the main thread keeps its message loop.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/vcl/Forms.h"
#include "platform/rtl/SysInfo.h"
#include "platform/vcl/Windows.h"
#include "system/Thread.Vars.h"

// Runs AWork on a worker and answers the main thread's queued calls and messages until it ends. A worker
// that does not end in ABound fails the test instead of hanging it (it is left behind, detached).
inline bool RunOnAWorker(const std::function<void()>& AWork, std::chrono::seconds ABound = std::chrono::seconds(60)) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([done, AWork] {
        const TThreadEndGuard ends; // as the framework's threads end
        AWork();
        *done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + ABound;
    while (!*done && std::chrono::steady_clock::now() < deadline) {
        CheckSynchronize();
        ProcessWindowMessages();
        std::this_thread::yield();
    }
    if (!*done) {
        ADD_FAILURE() << "the worker did not end";
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

// A form that notes the messages of one kind its window is given, and on which thread.
class TMessageNotingForm : public TForm {
public:
    static constexpr Cardinal cNoted = WM_USER + 0x5A1;
    explicit TMessageNotingForm(TComponent* AOwner = nullptr) : TForm(AOwner) {}
    Integer Noted = 0;
    Cardinal NotedOn = 0;

protected:
    void WndProc(TMessage& AMessage) override {
        if (AMessage.Msg == cNoted) {
            ++Noted;
            NotedOn = GetCurrentThreadId();
        }
        TForm::WndProc(AMessage);
    }
};

// The form's window belongs to the main thread: a message posted to it is handled there as the main thread
// pumps, and so freeing the form afterwards cannot wait for another thread. A form whose window went to
// another thread is left alive (freeing it would wait for ever) and fails the test.
inline void ExpectMainThreadsWindowThenFree(TMessageNotingForm* AForm) {
    if (AForm->HandleAllocated()) {
        PostMessage(AForm->Handle(), TMessageNotingForm::cNoted, 0, 0);
        for (int i = 0; i < 50 && AForm->Noted == 0; ++i) ProcessWindowMessages();
        if (AForm->Noted != 1 || AForm->NotedOn != MainThreadID()) {
            ADD_FAILURE() << "the form's window does not answer on the main thread";
            return;
        }
    }
    delete AForm;
}
