// Exception hooks, the "ExceptionHook" log and call stacks of other threads.
#include "FrameFixture.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "frame/iProcessProfiler.h"
#include "frame/uExceptionHookLog.h"
#include "frame/uExceptionProvider.h"
#include "frame/uQxStackWalk.h"
#include "platform/rtl/SysInfo.h"
#include "system/iQRLSystem.h"

// Named functions whose frames the stacks must show (the names come from the program's symbol table).
[[gnu::noinline]] void KbRaiseConvertErrorForTheHook(const char16_t* AText) {
    // The function must keep a frame of its own: inlined into its caller it could not be named in
    // a stack.
    throw EConvertError(AText);
}

// Publishes its thread id first, so whoever started the thread can wait for a nonzero id before
// asking for its stack, and then stays here until AStop is set.
[[gnu::noinline]] void KbWaitInAKnownFunction(std::atomic<Cardinal>& AThreadId, std::atomic<bool>& AStop) {
    AThreadId = GetCurrentThreadId();
    // waiting in the system: this function is always one the stack returns into
    while (!AStop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

// The hook log with every write kept; always active unless told otherwise.
class TCaptureHookLog : public TQxExceptionHookLog {
    QX_CLASS(TCaptureHookLog, TQxExceptionHookLog)
public:
    TCaptureHookLog() : TQxExceptionHookLog(u"ExceptionHook", false) {}
    bool GetActive() override { return IsActive; }
    TQxLogLevel GetLevel() override { return logDebug; }
    // The lock is needed because the write happens on the thread that raised the exception, not on
    // the one that runs the test.
    void WriteEvent(TQxLogLevel, const String& AText) override {
        std::lock_guard<std::mutex> g(fLock);
        Lines.push_back(AText);
    }
    // Formats the text and leaves the locking to WriteEvent; taking fLock here as well would
    // deadlock, as std::mutex is not recursive.
    void WriteEventFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams) override {
        WriteEvent(ALevel, Format(AText, AParams));
    }
    // Returns a copy made under the lock, so a test can inspect it while other threads may still
    // write.
    std::vector<String> Taken() {
        std::lock_guard<std::mutex> g(fLock);
        return Lines;
    }
    // Atomic, because the test switches it while exceptions may be raised on any thread.
    std::atomic<bool> IsActive{true};
    std::vector<String> Lines;

private:
    std::mutex fLock;
};

class ExceptionHookTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        InitializeQxStackWalk();
        fLog = std::make_unique<TCaptureHookLog>();
    }
    // The notifier leaves the provider before its log is destroyed, or the next exception would
    // call into a freed object. Unhook is repeated until it answers false because tests end at
    // different nesting depths, and the stack walk is ended last.
    void TearDown() override {
        if (fNotifier) CFxExceptionProvider::RemoveNotifier(fLog->ExceptNotifier());
        fLog.reset();
        while (CFxExceptionProvider::Unhook()) {
        }
        FinalizeQxStackWalk();
        FrameTest::TearDown();
    }
    // fNotifier is set only after a successful AddNotifier, so TearDown removes just what was
    // added. A failed ASSERT leaves this helper, not the calling test.
    void HookWithLog() {
        ASSERT_TRUE(CFxExceptionProvider::Hook());
        ASSERT_TRUE(CFxExceptionProvider::AddNotifier(fLog->ExceptNotifier()));
        fNotifier = true;
    }
    static bool Contains(const String& AText, const char16_t* APart) { return AText.find(APart) != String::npos; }

    std::unique_ptr<TCaptureHookLog> fLog;
    bool fNotifier = false;
};

TEST_F(ExceptionHookTest, AnExceptionOfAnotherThreadIsLoggedWithItsStack) {
    HookWithLog();
    std::thread([] {
        try {
            KbRaiseConvertErrorForTheHook(u"Zlý formát čísla");
        } catch (const EConvertError&) {
        }
    }).join();
    const std::vector<String> lines = fLog->Taken();
    // The lines are indexed below, so a shorter log has to end the test here.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], u"EConvertError exception");
    EXPECT_EQ(lines[1], u"-----");
    EXPECT_EQ(lines[2], u"Message:\r\nZlý formát čísla");
    // The heading takes 10 characters plus the line break, 12 in all; the first frame is therefore
    // cut from position 12 up to the next line break.
    ASSERT_TRUE(lines[3].rfind(u"CallStack:\r\n", 0) == 0) << ToUtf8(lines[3]);
    // the first frame is where the exception was raised
    const String firstFrame = lines[3].substr(12, lines[3].find(u"\r\n", 12) - 12);
    EXPECT_TRUE(Contains(firstFrame, u"KbRaiseConvertErrorForTheHook")) << ToUtf8(lines[3]);
    EXPECT_EQ(lines[4], u"-----");
    Int64 count = 0;
    // Hands out the count and sets it back to 0 in one step, so the second call finds nothing.
    fLog->AtomicGetAndClear(count);
    EXPECT_EQ(count, 1);
    fLog->AtomicGetAndClear(count);
    EXPECT_EQ(count, 0);
}

TEST_F(ExceptionHookTest, CountsAlsoWhileInactiveAndNeverSeesEAbort) {
    HookWithLog();
    fLog->IsActive = false;
    for (int i = 0; i < 3; ++i) {
        try {
            throw EConvertError(u"x");
        } catch (const Exception&) {
        }
    }
    try {
        throw EAbort(u"ticho");
    } catch (const EAbort&) {
    }
    Int64 count = 0;
    fLog->AtomicGetAndClear(count);
    // Four exceptions were raised, three EConvertError and one EAbort; 3 shows that EAbort was
    // passed over.
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(fLog->Taken().empty());
    // std exceptions are not the framework's
    try {
        throw std::runtime_error("std");
    } catch (const std::exception&) {
    }
    // The count was cleared above, so 0 here speaks for the std exception alone.
    fLog->AtomicGetAndClear(count);
    EXPECT_EQ(count, 0);
}

TEST_F(ExceptionHookTest, HookNestsAndUnhookClearsTheStackTraces) {
    EXPECT_FALSE(CFxExceptionProvider::Unhook());
    EXPECT_TRUE(CFxExceptionProvider::Hook());
    // False means that the hook was already there, yet the call still deepens the nesting to 2, so
    // two Unhook calls are needed below.
    EXPECT_FALSE(CFxExceptionProvider::Hook());
    try {
        KbRaiseConvertErrorForTheHook(u"a");
    } catch (const Exception& e) {
        EXPECT_TRUE(Contains(e.StackTrace(), u"KbRaiseConvertErrorForTheHook")) << ToUtf8(e.StackTrace());
    }
    // Takes the nesting from 2 to 1. This is already enough to end the stack traces, although
    // IsHooked still answers true.
    EXPECT_TRUE(CFxExceptionProvider::Unhook());
    EXPECT_TRUE(CFxExceptionProvider::IsHooked()); // the platform's nesting is still 1
    try {
        KbRaiseConvertErrorForTheHook(u"b");
    } catch (const Exception& e) {
        EXPECT_EQ(e.StackTrace(), u"");
    }
    EXPECT_TRUE(CFxExceptionProvider::Unhook());
    EXPECT_FALSE(CFxExceptionProvider::IsHooked());
    EXPECT_FALSE(CFxExceptionProvider::Unhook());
    // unassigned methods are refused
    EXPECT_FALSE(CFxExceptionProvider::AddNotifier(nullptr));
    EXPECT_FALSE(CFxExceptionProvider::RemoveNotifier(nullptr));
}

TEST_F(ExceptionHookTest, WithoutAStackTraceNoCallStackIsWritten) {
    // Constructed but not thrown, so it carries no stack trace.
    const EConvertError e(u"bez zásobníka");
    fLog->LogException(&e);
    const std::vector<String> lines = fLog->Taken();
    // One write fewer than with a stack: the part with the call stack is left out and the second
    // separator moves from index 4 to 3.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], u"Message:\r\nbez zásobníka");
    EXPECT_EQ(lines[3], u"-----");
}

class TRecordingProfiler : public TInterfacedObject, public IQxProcessProfiler {
    QX_CLASS(TRecordingProfiler, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProcessProfiler)
public:
    void EnterProc(const String& AClass, const String& AMethod) override { Calls.push_back(u"enter " + AClass + u"." + AMethod); }
    void ExitProc(const String& AClass, const String& AMethod) override { Calls.push_back(u"exit " + AClass + u"." + AMethod); }
    std::vector<String> Calls;
};

TEST_F(ExceptionHookTest, TheProcessProfilerTimesTheNotification) {
    auto* profiler = new TRecordingProfiler;
    // The pointer passed here holds the reference; the raw one stays usable for the checks until
    // the profiler is taken out again.
    SetProcessProfiler(IPtr<IQxProcessProfiler>(profiler));
    HookWithLog();
    try {
        throw EConvertError(u"x");
    } catch (const Exception&) {
    }
    // The class named is that of the object, TCaptureHookLog, although the method is inherited
    // from TQxExceptionHookLog.
    EXPECT_EQ(profiler->Calls, (std::vector<String>{u"enter TCaptureHookLog.ExceptNotifyProc",
                                                    u"exit TCaptureHookLog.ExceptNotifyProc"}));
    // The profiler is set for the whole process, so it must not stay behind for other tests. The
    // raw pointer is not to be used after this.
    SetProcessProfiler(nullptr);
}

TEST_F(ExceptionHookTest, TheCallStackSwitchIsReadFromTheLogSections) {
    // The switch stands in the section that carries the log's name, so it turns the call stack off
    // for "ExceptionHook" only; "OtherHook" has no section and keeps the default, true.
    Write("TALMYR.CFG", "[Client]\r\nX=1\r\n[Server]\r\nX=1\r\n[Log.ExceptionHook]\r\nCallStack=0\r\n");
    std::unique_ptr<TQxExceptionHookLog> log(TQxCustomLog::Create<TQxExceptionHookLog>(u"ExceptionHook", true));
    EXPECT_FALSE(log->CallStack());
    EXPECT_EQ(log->GetDefaultLevel(), logError);
    std::unique_ptr<TQxExceptionHookLog> plain(TQxCustomLog::Create<TQxExceptionHookLog>(u"OtherHook", true));
    EXPECT_TRUE(plain->CallStack());
}

// --- stacks of other threads ----------------------------------------------------------------------------

class ThreadStackTest : public ExceptionHookTest {
protected:
    // Returns only once the id is known, so callers can use fThreadId at once. Call it once per
    // test: assigning to a thread that is still joinable terminates the program.
    void StartWaiter() {
        fWaiter = std::thread([this] { KbWaitInAKnownFunction(fThreadId, fStop); });
        while (fThreadId.load() == 0) std::this_thread::yield();
    }
    // The waiter is stopped and joined before the base ends the stack walk. Tests that start no
    // waiter are covered by the joinable check.
    void TearDown() override {
        fStop = true;
        if (fWaiter.joinable()) fWaiter.join();
        ExceptionHookTest::TearDown();
    }
    std::thread fWaiter;
    std::atomic<Cardinal> fThreadId{0};
    std::atomic<bool> fStop{false};
};

TEST_F(ThreadStackTest, TheStackOfAnotherThreadNamesWhereItIs) {
    StartWaiter();
    const String text = GetThreadCallstackText(fThreadId);
    EXPECT_TRUE(Contains(text, u"KbWaitInAKnownFunction")) << ToUtf8(text);
    // The module stands in braces within the frame's text.
    EXPECT_TRUE(Contains(text, u"{test_frame}")) << ToUtf8(text); // with module names
    EXPECT_TRUE(Contains(QRLSystem::GetCallstack(fThreadId), u"KbWaitInAKnownFunction"));

    const void* frames[128] = {};
    const Word count = CaptureThreadStackBackTrace(fThreadId, 1, 128, frames, nullptr);
    EXPECT_GT(count, 0);
    // One of the 128 frames asked for is skipped, so at most 127 remain.
    EXPECT_LE(count, 127);
    // the addresses return into the callers, the waiting function among the first of them
    bool named = false;
    // The limit by count keeps entries that were not filled out of the search. The first frames
    // belong to the sleep itself, so the waiting function is looked for among four.
    for (Word i = 0; i < std::min<Word>(count, 4); ++i)
        named = named || Contains(GetLocationInfoStr(frames[i]), u"KbWaitInAKnownFunction");
    EXPECT_TRUE(named);
    const Word few = CaptureThreadStackBackTrace(fThreadId, 0, 2, frames, nullptr);
    EXPECT_EQ(few, 2);
    // nothing left to capture
    EXPECT_EQ(CaptureThreadStackBackTrace(fThreadId, 128, 128, frames, nullptr), 0);
    EXPECT_EQ(CaptureThreadStackBackTrace(fThreadId, 5, 0, frames, nullptr), 0);
}

TEST_F(ThreadStackTest, WhatCannotBeHadIsSaidInTheText) {
    EXPECT_EQ(GetThreadCallstackText(0), u"no callstack returned\r\n");
    EXPECT_EQ(GetThreadCallstackText(999999999), u"no callstack returned\r\n");
    // A pthread handle is a different number from the thread id that the walk expects.
    EXPECT_EQ(GetThreadCallstackText(static_cast<NativeUInt>(pthread_self())), u"no callstack returned\r\n");
    const void* frames[8] = {};
    EXPECT_EQ(CaptureThreadStackBackTrace(999999999, 0, 8, frames, nullptr), 0);
    // a thread that blocks the walk's signal does not answer: the text says so after a while
    std::atomic<Cardinal> tid{0};
    std::atomic<bool> stop{false};
    std::thread blocked([&] {
        sigset_t all;
        sigfillset(&all);
        // A signal mask belongs to one thread, so the thread sets its own, and does so before its
        // id is published; no walk can reach it while the signal is still open.
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        KbWaitInAKnownFunction(tid, stop);
    });
    while (tid.load() == 0) std::this_thread::yield();
    // Must come back with the text rather than hang, although the thread is alive and its id is
    // valid.
    EXPECT_EQ(GetThreadCallstackText(tid), u"no callstack returned\r\n");
    stop = true;
    blocked.join();
    // the walk still works for the next thread
    StartWaiter();
    EXPECT_TRUE(Contains(GetThreadCallstackText(fThreadId), u"KbWaitInAKnownFunction"));
}

TEST_F(ThreadStackTest, CodeWithoutUnwindDataEndsTheWalk) {
    // a loop written into a fresh page (no unwind data anywhere): it waits until *rdi is not 0, then returns
    static const unsigned char cLoop[] = {0x48, 0x8B, 0x07, 0x48, 0x85, 0xC0, 0x74, 0xF8, 0xC3};
    // Writable for the copy below and executable for the call into it.
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    std::memcpy(page, cLoop, sizeof cLoop);
    std::atomic<Cardinal> tid{0};
    // Volatile, so that the store of 1 below is really made: the compiler cannot see that the
    // copied code reads it.
    volatile long release = 0;
    std::thread looping([&] {
        // Published before the jump into the page, so a nonzero id does not yet mean that the loop
        // is running.
        tid = GetCurrentThreadId();
        reinterpret_cast<void (*)(volatile long*)>(page)(&release);
    });
    while (tid.load() == 0) std::this_thread::yield();
    // until it is inside the loop
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const void* frames[128] = {};
    EXPECT_EQ(CaptureThreadStackBackTrace(tid, 1, 128, frames, nullptr), 0);
    // Empty, not "no callstack returned": the thread did answer, but there was no frame to list.
    EXPECT_EQ(GetThreadCallstackText(tid), u"");
    release = 1;
    looping.join();
    // Only after the join, when no thread can be executing in the page.
    munmap(page, 4096);
}

TEST_F(ThreadStackTest, TheSystemServicesRenderStacksOnlyWhileTheUnitRuns) {
    StartWaiter();
    EXPECT_FALSE(QRLSystem::GetCallstack(fThreadId).empty());
    FinalizeQxStackWalk();
    EXPECT_EQ(QRLSystem::GetCallstack(fThreadId), u"");
    // Gives the FinalizeQxStackWalk in TearDown a start to match, as does the one further down.
    InitializeQxStackWalk();
    // the hook went with the unit: exceptions no longer answer a stack trace of their own
    EXPECT_TRUE(CFxExceptionProvider::Hook());
    FinalizeQxStackWalk();
    InitializeQxStackWalk();
    // Starting the unit again does not bring the stack trace function back.
    EXPECT_EQ(GetStackInfoStringProc(), nullptr);
}

} // namespace

// A notifier may leave the list while it is told of an exception (it would wait on itself otherwise), and one
// that another notifier removed in the same round is not told any more.
TEST_F(ExceptionHookTest, ANotifierMayRemoveItselfOrAnotherWhileNotified) {
    // Each object notes how often it was told. Depending on its settings, it removes itself or one
    // other notifier from within the notification.
    struct TNotified : TObject {
        int Heard = 0;
        TNotified* Drop = nullptr;
        bool LeaveAfterFirst = false;
        void Notify(const TObject*, const void*, bool) {
            ++Heard;
            // A method value built anew from the same object and function finds the entry, so it
            // need not be the very one that was added.
            if (LeaveAfterFirst) CFxExceptionProvider::RemoveNotifier(TJclExceptNotifyMethod(this, &TNotified::Notify));
            if (Drop) {
                CFxExceptionProvider::RemoveNotifier(TJclExceptNotifyMethod(Drop, &TNotified::Notify));
                Drop = nullptr;
            }
        }
    } leaving, dropping, dropped;
    leaving.LeaveAfterFirst = true;
    dropping.Drop = &dropped;
    ASSERT_TRUE(CFxExceptionProvider::Hook());
    // The order matters: dropping is told before dropped and removes it in the first round. The
    // other way round, dropped would have heard one exception.
    for (TNotified* n : {&leaving, &dropping, &dropped})
        ASSERT_TRUE(CFxExceptionProvider::AddNotifier(TJclExceptNotifyMethod(n, &TNotified::Notify)));
    for (int i = 0; i < 2; ++i) {
        try {
            KbRaiseConvertErrorForTheHook(u"zlý vstup");
        } catch (const EConvertError&) {
        }
    }
    // Two exceptions were raised: leaving heard the first and went, dropping heard both, and
    // dropped was gone before its turn.
    EXPECT_EQ(leaving.Heard, 1);
    EXPECT_EQ(dropping.Heard, 2);
    EXPECT_EQ(dropped.Heard, 0);
    // The only one of the three still registered; it is a local object, so it has to leave the
    // provider before the test returns.
    CFxExceptionProvider::RemoveNotifier(TJclExceptNotifyMethod(&dropping, &TNotified::Notify));
}

// Whoever removes a notifier may free its object next (the hook log's unit does): the removal waits for a
// notification that another thread is still running in it.
TEST_F(ExceptionHookTest, ANotifierRemovedWhileAnotherThreadRunsItHasFinishedWhenTheRemovalReturns) {
    // Inside tells the test that the notification is running, Leave lets it end, and Finished is
    // raised as its last step.
    struct TSlow : TObject {
        std::atomic<bool> Inside{false}, Leave{false};
        std::atomic<int> Finished{0};
        void Notify(const TObject*, const void*, bool) {
            Inside = true;
            while (!Leave) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++Finished;
        }
    } slow;
    const TJclExceptNotifyMethod notifier(&slow, &TSlow::Notify);
    ASSERT_TRUE(CFxExceptionProvider::Hook());
    ASSERT_TRUE(CFxExceptionProvider::AddNotifier(notifier));
    std::thread raising([] {
        try {
            KbRaiseConvertErrorForTheHook(u"pomaly");
        } catch (const EConvertError&) {
        }
    });
    while (!slow.Inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> removed{false};
    // Written by the removing thread and read after its join. A value of 0 would mean that the
    // removal returned while Notify was still running.
    int finishedAtRemoval = -1;
    std::thread removing([&] {
        CFxExceptionProvider::RemoveNotifier(notifier);
        finishedAtRemoval = slow.Finished;
        removed = true;
    });
    // a removal that does not wait returns at once; give it generous time to do so
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!removed && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Released only after the waiting time, so a removal that returns early has had its chance to
    // record 0. From here Notify ends, the removal returns and both joins can complete.
    slow.Leave = true;
    removing.join();
    raising.join();
    EXPECT_EQ(finishedAtRemoval, 1);
    EXPECT_EQ(slow.Finished, 1);
}
