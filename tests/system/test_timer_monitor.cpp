/*
 * Checks a timer that calls its handler on a thread of its own, and a message log that keeps a
 * bounded buffer for each thread. The timer tests start a handler, wait on an event that it sets,
 * then stop or dispose the timer and compare counters. Values shared with a running handler are
 * atomics; plain ones are read only after a stop that waits for the thread. The monitor tests log
 * short texts and compare the whole summary, in which the character 7 marks the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/rtl/SysInfo.h"
#include "system/Thread.Vars.h"
#include "system/uMonitor.h"
#include "system/uTimer.h"

namespace {

using Clock = std::chrono::steady_clock;

Int64 MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Unregistering a procedure also runs it, on the calling thread. The comparison with the main
// thread's id leaves that run out, so the counter shows only the clean-ups made by timer threads.
std::atomic<int> gFinalizedOnTimerThread{0};
void CountFinalize() {
    if (GetCurrentThreadId() != MainThreadID()) ++gFinalizedOnTimerThread;
}

} // namespace

// The stop check and the sleep are passed in, so the test records the slices without any real
// waiting. An interval of 1200 gives 500, 500 and 200; 1000 gives two slices with no empty third
// one, and 0 does not sleep at all.
TEST(TimerTest, WaitSlicesOfAtMost500) {
    struct Row {
        Cardinal interval;
        std::vector<Cardinal> sleeps;
    };
    for (const Row& r : {Row{1200, {500, 500, 200}}, Row{0, {}}, Row{1000, {500, 500}}, Row{499, {499}}}) {
        std::vector<Cardinal> slept;
        TQxTimerAllPlatforms::WaitInterval(r.interval, [] { return false; }, [&](Cardinal ms) { slept.push_back(ms); });
        EXPECT_EQ(slept, r.sleeps) << r.interval;
    }
    // a stop is noticed between slices
    std::vector<Cardinal> slept;
    // The stop condition turns true once one slice is recorded, so only the first 500 of the 10000
    // ms are slept.
    TQxTimerAllPlatforms::WaitInterval(
        10000, [&] { return !slept.empty(); }, [&](Cardinal ms) { slept.push_back(ms); });
    EXPECT_EQ(slept, std::vector<Cardinal>{500});
}

TEST(TimerTest, RunsOnItsOwnThreadAndRunsTheCleanUpRegistry) {
    gFinalizedOnTimerThread = 0;
    RegisterThreadFinalizeProc(CountFinalize);
    {
        TQxTimer t(u"T");
        EXPECT_EQ(t.Interval(), 1000u);
        EXPECT_EQ(t.WaitTimeout(), 2500);
        t.SetInterval(0); // continuously
        std::atomic<int> calls{0};
        std::atomic<Cardinal> handlerThread{0};
        TSimpleEvent enough;
        TObject* sender = nullptr;
        t.StartTimer([&](TObject* s) {
            sender = s;
            handlerThread = GetCurrentThreadId();
            // Equality makes the third call the only one that sets the event, although the handler
            // goes on being called until the stop.
            if (++calls == 3) enough.SetEvent();
        });
        EXPECT_TRUE(t.Started());
        EXPECT_NE(t.ThreadID(), 0u);
        ASSERT_EQ(enough.WaitFor(10000), wrSignaled);
        // With false the stop waits for the timer's thread to end. That makes it valid to read the
        // plain sender pointer below, and means the registry has already run on that thread.
        t.StopTimer(false);
        EXPECT_FALSE(t.Started());
        EXPECT_TRUE(t.Terminated());
        EXPECT_EQ(sender, &t);
        EXPECT_EQ(handlerThread.load(), t.ThreadID());
        EXPECT_NE(handlerThread.load(), GetCurrentThreadId());
        EXPECT_EQ(gFinalizedOnTimerThread.load(), 1);

        // it can be started again
        const int before = calls;
        t.StartTimer([&](TObject*) { ++calls; });
        t.StopTimer(false);
        // The stop may come before the new thread has called the handler even once, so the count
        // may stay equal.
        EXPECT_GE(calls.load(), before);
    }
    UnregisterThreadFinalizeProc(CountFinalize);
    // One run for each of the two starts; the run made by the unregistering itself is not counted.
    EXPECT_EQ(gFinalizedOnTimerThread.load(), 2);
}

// The count of 0 shows that the interval is waited out before the first call, and that a stop
// during the wait skips the call.
TEST(TimerTest, StopOfALongIntervalReturnsSoon) {
    TQxTimer t(u"Long");
    t.SetInterval(10000);
    std::atomic<int> calls{0};
    t.StartTimer([&](TObject*) { ++calls; });
    const auto start = Clock::now();
    t.StopTimer(false);
    EXPECT_LT(MsSince(start), 2000); // one slice of 500 ms, with room for a loaded machine
    EXPECT_EQ(calls.load(), 0);
}

TEST(TimerTest, StopFromTheHandlerAndDestroy) {
    std::atomic<int> calls{0};
    TSimpleEvent done;
    {
        TQxTimer t(u"Self");
        t.SetInterval(0);
        t.StartTimer([&](TObject* s) {
            ++calls;
            // The handler runs on the timer's own thread, which cannot wait for its own end, so it
            // passes true to ask for the stop without waiting.
            static_cast<TQxTimer*>(s)->StopTimer(true);
            done.SetEvent();
        });
        ASSERT_EQ(done.WaitFor(10000), wrSignaled);
        // With an interval of 0 a second call would follow almost at once; the pause gives it time
        // to show up in the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(t.Started()); // until a stop that waits
    } // destruction joins without error
    EXPECT_EQ(calls.load(), 1);
}

// The handler blocks on an event that the test controls, so the stop is certain to exceed its 50
// ms limit.
TEST(TimerTest, AssertionsAndTimeout) {
    TQxTimer t(u"Slow");
    EXPECT_THROW(t.StartTimer(nullptr), EAssertionFailed);
    t.StopTimer(false); // not started: nothing
    TSimpleEvent inHandler, release;
    t.SetInterval(0);
    t.SetWaitTimeout(50);
    t.StartTimer([&](TObject*) {
        inHandler.SetEvent();
        // The limit lets the handler end even if the test leaves early and never sets the event.
        release.WaitFor(10000);
    });
    EXPECT_THROW(t.StartTimer([](TObject*) {}), EAssertionFailed);
    ASSERT_EQ(inHandler.WaitFor(10000), wrSignaled);
    try {
        t.StopTimer(false);
        FAIL() << "no timeout";
    } catch (const EAssertionFailed& e) {
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(e.Message().rfind(u"Timer (Slow): TIMEOUT", 0), 0u) << ToUtf8(e.Message());
    }
    // A stop that timed out leaves the timer started, so it can be stopped again once the handler
    // is released.
    EXPECT_TRUE(t.Started());
    release.SetEvent();
    t.SetWaitTimeout(10000);
    t.StopTimer(false);
    EXPECT_FALSE(t.Started());
}

TEST(TimerTest, DisposeCutsTheHandlerOffAndAFailingHandlerEndsTheThread) {
    std::atomic<int> calls{0};
    TQxTimer t(u"D");
    t.SetInterval(0);
    TSimpleEvent first;
    t.StartTimer([&](TObject*) {
        ++calls;
        first.SetEvent();
    });
    ASSERT_EQ(first.WaitFor(10000), wrSignaled);
    t.Dispose();
    // Taken after Dispose has returned: from that moment the count must not rise, even though the
    // thread has not been stopped yet.
    const int after = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(calls.load(), after);
    t.StopTimer(false);

    TQxTimer f(u"F");
    f.SetInterval(0);
    std::atomic<int> failing{0};
    f.StartTimer([&](TObject*) {
        ++failing;
        throw Exception(u"boom");
    });
    f.SetWaitTimeout(10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(failing.load(), 1); // the thread ended at the first failure
    // The end of the thread does not reset the started state; only the stop that joins it does.
    EXPECT_TRUE(f.Started());
    f.StopTimer(false); // joins the ended thread
}

namespace {
// Set when the data a handler holds is freed.
std::atomic<bool> gHandlerDataGone{false};
// The handler's own reading of gHandlerDataGone, taken after Dispose. By the end of the test the
// data is freed in any case, so the first flag alone could not tell whether that happened too
// early.
std::atomic<bool> gGoneWhileItRan{false};
struct THandlerData {
    ~THandlerData() { gHandlerDataGone = true; }
};
} // namespace

// A one-shot handler cuts itself off before its timer is freed later: what it holds must last to its end.
TEST(TimerTest, AHandlerThatDisposesItsTimerKeepsItsDataToItsEnd) {
    gHandlerDataGone = false;
    gGoneWhileItRan = false;
    TSimpleEvent done;
    {
        TQxTimer t(u"OneShot");
        t.SetInterval(0);
        // The closure holds the only reference to the data, so the flag is set exactly when the
        // last copy of the handler is destroyed. A shared pointer also keeps the lambda copyable.
        t.StartTimer([data = std::make_shared<THandlerData>(), &t, &done](TObject*) {
            t.StopTimer(true);
            t.Dispose();
            gGoneWhileItRan = gHandlerDataGone.load();
            done.SetEvent();
        });
        ASSERT_EQ(done.WaitFor(10000), wrSignaled);
    }
    // Checked after the timer's scope has closed, because the event is set while the handler is
    // still running.
    EXPECT_FALSE(gGoneWhileItRan.load());
    EXPECT_TRUE(gHandlerDataGone.load());
}

// A capacity of 3 keeps the newest three of five texts. Lowering it to 1 changes nothing until the
// next LogIt, which drops c, d and e and leaves only f. A capacity of 0 keeps nothing.
TEST(MonitorTest, RingBufferAndCapacity) {
    TQxMonitor m(3);
    for (const char16_t* s : {u"a", u"b", u"c", u"d", u"e"}) m.LogIt(s);
    EXPECT_EQ(m.Summary(), u"cde\x07");
    m.SetMaxLogCount(-1); // ignored
    EXPECT_EQ(m.MaxLogCount(), 3);
    m.SetMaxLogCount(1); // at the next LogIt
    EXPECT_EQ(m.Summary(), u"cde\x07");
    m.LogIt(u"f");
    EXPECT_EQ(m.Summary(), u"f\x07");
    m.Clear();
    EXPECT_EQ(m.Summary(), u"\x07");
    TQxMonitor none(0);
    none.LogIt(u"x");
    EXPECT_EQ(none.Summary(), u"\x07");
}

TEST(MonitorTest, ListPerThread) {
    TQxMonitorList list(50);
    // Three end marks mean that the thread has no monitor; an existing but empty one gives a
    // single mark.
    EXPECT_EQ(list.Summary(GetCurrentThreadId()), u"\x07\x07\x07");
    TQxMonitor* mine = list.Get();
    EXPECT_EQ(list.Get(), mine);
    EXPECT_EQ(mine->MaxLogCount(), 50);
    for (int i = 0; i < 12; ++i) mine->LogIt(u"m");

    Cardinal otherId = 0;
    std::thread([&] {
        otherId = GetCurrentThreadId();
        list.Get()->LogIt(u"other");
    }).join();
    // The monitor stays in the list after its thread has ended, so its messages can still be read
    // by thread id.
    EXPECT_EQ(list.Summary(otherId), u"other\x07");

    list.SetMaxLogCount(10);
    EXPECT_EQ(list.MaxLogCount(), 10);
    EXPECT_EQ(list.Summary(GetCurrentThreadId()), String(12, u'm') + u"\x07"); // not trimmed yet
    mine->LogIt(u"n");
    // Twelve m and one n are cut to the new capacity of 10, which leaves nine m and the n.
    EXPECT_EQ(list.Summary(GetCurrentThreadId()), String(9, u'm') + u"n\x07");

    // Removes the calling thread's monitor, which makes the pointer in mine unusable from here on.
    list.Remove();
    EXPECT_EQ(list.Summary(GetCurrentThreadId()), u"\x07\x07\x07");
    list.Remove(); // nothing to remove
}

// A negative capacity (a "MemoryMaxLogCount" below 0) is ignored by the list as by its monitors: the
// monitors of threads that start later kept nothing while the older ones kept their messages.
TEST(MonitorTest, TheListIgnoresANegativeCapacity) {
    TQxMonitorList list(5);
    list.Get()->LogIt(u"a");
    // Both sides are checked afterwards: the monitor that already exists, and one created later by
    // a new thread, which must get the capacity of 5 and keep both b and c.
    list.SetMaxLogCount(-1);
    EXPECT_EQ(list.MaxLogCount(), 5);
    EXPECT_EQ(list.Get()->MaxLogCount(), 5);
    String later;
    std::thread([&] {
        list.Get()->LogIt(u"b");
        list.Get()->LogIt(u"c");
        later = list.Summary(GetCurrentThreadId());
    }).join();
    EXPECT_EQ(later, u"bc\x07");
    list.Get()->LogIt(u"d");
    EXPECT_EQ(list.Summary(GetCurrentThreadId()), u"ad\x07");
}

// Reads one thread's summary while that thread logs and its capacity changes, so that a missing
// lock shows up as a torn or overlong text.
TEST(MonitorTest, AnotherThreadsSummaryWhileItLogs) {
    TQxMonitorList list(2);
    std::atomic<Cardinal> loggerId{0};
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        TQxMonitor* m = list.Get();
        loggerId = GetCurrentThreadId();
        for (int i = 0; !stop; ++i) {
            m->LogIt(String(40, u'a' + i % 26)); // long texts: each record owns its memory
            // The capacity alternates between 2 and 3: i = 999 sets 2, i = 1999 sets 3, i = 2999
            // sets 2 again. Hence the bound below of three texts of 40 characters and the end
            // mark.
            if (i % 1000 == 999) list.SetMaxLogCount(2 + (i / 1000) % 2);
        }
    });
    while (loggerId == 0) std::this_thread::yield();
    for (int n = 0; n < 20000; ++n) {
        const String s = list.Summary(loggerId);
        EXPECT_TRUE(!s.empty() && s.back() == u'\x07');
        EXPECT_LE(s.size(), 3 * 40 + 1u);
    }
    stop = true;
    logger.join();
}

// Every memory log line asks for its thread's monitor: among the monitors of many threads that logged
// before, that costs the same as among a few (a walk over them all made a long-lived process slow down with
// every thread it ever ran).
TEST(MonitorTest, AThreadFindsItsMonitorAmongManyAtTheSameCost) {
    std::vector<Int64> costs;
    for (const int threads : {250, 1000}) {
        TQxMonitorList list(50);
        // Each thread is joined before the next one starts; what matters is how many have logged,
        // not how many run at once.
        for (int i = 0; i < threads; ++i) std::thread([&] { list.Get()->LogIt(u"t"); }).join();
        const auto start = Clock::now();
        for (int i = 0; i < 2000; ++i) list.Get()->LogIt(u"m");
        costs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        EXPECT_EQ(list.Summary(GetCurrentThreadId()), String(50, u'm') + MonitorSummaryEnd);
        list.Remove();
        EXPECT_EQ(list.Summary(GetCurrentThreadId()), u"\x07\x07\x07");
    }
    // Four times the threads may at most double the time, plus 5 ms for noise. A walk over all
    // monitors would take about four times as long: 3000 us would become 12000, above the limit of
    // 11000.
    EXPECT_LT(costs[1], 2 * costs[0] + 5000) << costs[0] << " us, " << costs[1] << " us";
}

// The global list exists only between the two calls; the pointer is null again after
// FinalizeMonitor, so callers have to check it.
TEST(MonitorTest, ProcessWideList) {
    InitializeMonitor();
    ASSERT_NE(GlobalMonitorList(), nullptr);
    EXPECT_EQ(GlobalMonitorList()->MaxLogCount(), 50);
    GlobalMonitorList()->Get()->LogIt(u"x");
    FinalizeMonitor();
    EXPECT_EQ(GlobalMonitorList(), nullptr);
}
