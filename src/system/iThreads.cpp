#include "system/iThreads.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/rtl/SysInfo.h"
#include "platform/vcl/Windows.h"

namespace {

struct TSyncCall {
    std::function<void()> Proc;
    std::exception_ptr Error;
    bool Done = false;
};

std::mutex gLock;
std::condition_variable gQueued; // the main thread waits for calls
std::condition_variable gDone;   // callers wait for their call
std::deque<std::shared_ptr<TSyncCall>> gQueue;
bool gOpen = false;

} // namespace

void Synchronize(const std::function<void()>& AProc) {
    if (QRLSystem::IsMainThread()) {
        AProc();
        return;
    }
    auto call = std::make_shared<TSyncCall>();
    call->Proc = AProc;
    std::unique_lock<std::mutex> lk(gLock);
    if (!gOpen) throw EInvalidOperation(u"The main thread takes no calls");
    gQueue.push_back(call);
    gQueued.notify_all();
    lk.unlock();
    // The main thread's message loop runs the platform's queued calls: one of them runs this queue there.
    QueueCall([] { CheckSynchronize(Cardinal(0)); });
    lk.lock();
    gDone.wait(lk, [&] { return call->Done; });
    if (call->Error) std::rethrow_exception(call->Error);
}

bool CheckSynchronize(Cardinal ATimeout) {
    if (!QRLSystem::IsMainThread()) return false;
    bool ran = false;
    std::unique_lock<std::mutex> lk(gLock);
    if (gQueue.empty() && ATimeout > 0)
        gQueued.wait_for(lk, std::chrono::milliseconds(ATimeout), [] { return !gQueue.empty(); });
    while (!gQueue.empty()) {
        std::shared_ptr<TSyncCall> call = gQueue.front();
        gQueue.pop_front();
        lk.unlock();
        try {
            call->Proc();
        } catch (...) {
            call->Error = std::current_exception();
        }
        ran = true;
        lk.lock();
        call->Done = true;
        gDone.notify_all();
    }
    return ran;
}

void InitializeThreads() {
    SetMainThreadID(GetCurrentThreadId());
    std::lock_guard<std::mutex> g(gLock);
    gOpen = true;
}

void FinalizeThreads() {
    CheckSynchronize(Cardinal(0));
    std::lock_guard<std::mutex> g(gLock);
    gOpen = false;
    // a caller that queued after the last pump gets an error instead of waiting for ever
    for (const auto& call : gQueue) {
        call->Error = std::make_exception_ptr(EInvalidOperation(u"The main thread takes no calls"));
        call->Done = true;
    }
    gQueue.clear();
    gDone.notify_all();
}
