// Calls on the main thread from worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/rtl/SysInfo.h"
#include "system/iThreads.h"
#include "platform/vcl/Windows.h"

namespace {

// SetUp runs on the thread that runs the test, which makes that thread the one whose queue
// PumpUntil serves. A worker's call returns only once its function has run, so a test that starts
// a worker has to pump before it joins, or both sides wait for each other.
class CallOnMainThreadTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeThreads(); }
    void TearDown() override {
        FinalizeThreads();
        // Clears the recorded id, which would otherwise outlive the fixture.
        SetMainThreadID(0);
    }
    // Pumps the main thread's queue until the worker is done.
    void PumpUntil(std::atomic<bool>& ADone) {
        while (!ADone) CheckSynchronize(10);
    }
};

// Nothing pumps the queue here, so the call can return only if it runs the function directly. The
// String goes in by reference: "a" becomes "ab", and its length 2 is the result.
TEST_F(CallOnMainThreadTest, OnTheMainThreadItRunsAtOnce) {
    String s = u"a";
    const Integer r = QRLThreadHelper::CallOnMainThread<String, Integer>(s, [](String& v) {
        v += u"b";
        return static_cast<Integer>(v.size());
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(s, u"ab");
}

TEST_F(CallOnMainThreadTest, FromAWorkerTheFunctionRunsOnTheMainThreadAndChangesComeBack) {
    const Cardinal mainId = GetCurrentThreadId();
    std::atomic<bool> done{false};
    Cardinal ranOn0 = 0, ranOn1 = 0, ranOn2 = 0;
    String data = u"x";
    Integer a = 1, b = 2;
    Integer r0 = 0;
    String r1;
    Integer r2 = 0;
    // The three calls cover no argument, one and two. The worker writes plain variables, which is
    // sound because the test reads them only after the join.
    std::thread worker([&] {
        r0 = QRLThreadHelper::CallOnMainThread<Integer>([&] {
            ranOn0 = GetCurrentThreadId();
            return 42;
        });
        r1 = QRLThreadHelper::CallOnMainThread<String, String>(data, [&](String& v) {
            ranOn1 = GetCurrentThreadId();
            v = u"changed";
            return String(u"result");
        });
        r2 = QRLThreadHelper::CallOnMainThread<Integer, Integer, Integer>(a, b, [&](Integer& x, Integer& y) {
            ranOn2 = GetCurrentThreadId();
            // The swap turns 1 and 2 into x = 2 and y = 1, so the result is 2 * 10 + 1 = 21, and a
            // and b must come back exchanged.
            std::swap(x, y);
            return x * 10 + y;
        });
        // Set after the last call, because the pump stops as soon as it sees the flag and a later
        // call would find nobody to run it.
        done = true;
    });
    PumpUntil(done);
    worker.join();
    EXPECT_EQ(ranOn0, mainId);
    EXPECT_EQ(ranOn1, mainId);
    EXPECT_EQ(ranOn2, mainId);
    EXPECT_EQ(r0, 42);
    EXPECT_EQ(r1, u"result");
    EXPECT_EQ(data, u"changed");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(r2, 21);
}

TEST_F(CallOnMainThreadTest, AnExceptionReachesTheCaller) {
    std::atomic<bool> done{false};
    String message;
    std::thread worker([&] {
        try {
            // The body only throws, so without the written return type the lambda would return
            // void instead of Integer.
            QRLThreadHelper::CallOnMainThread<Integer>([]() -> Integer { throw EConvertError(u"bad"); });
        } catch (const EConvertError& E) {
            message = E.Message();
        }
        done = true;
    });
    PumpUntil(done);
    worker.join();
    EXPECT_EQ(message, u"bad");
}

// The main thread that only runs its message loop's queued calls (a dialog's loop) runs these calls too.
TEST_F(CallOnMainThreadTest, TheMessageLoopsPumpRunsTheCall) {
    std::atomic<bool> done{false};
    Integer r = 0;
    std::thread worker([&] {
        r = QRLThreadHelper::CallOnMainThread<Integer>([] { return 7; });
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < end) {
        // The cast picks the overload declared without parameters, not the one with a timeout that
        // PumpUntil uses.
        static_cast<bool (*)()>(&CheckSynchronize)();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read before PumpUntil, after which the flag is true whichever pump ran the call.
    const bool ranByTheLoop = done.load();
    PumpUntil(done); // so that a failing run does not hang
    worker.join();
    EXPECT_TRUE(ranByTheLoop);
    EXPECT_EQ(r, 7);
}

// No pump runs here, so the call must throw instead of waiting, or the join would hang. TearDown
// finalizes a second time, which must do no harm.
TEST_F(CallOnMainThreadTest, AfterFinalisationCallsAreRefused) {
    FinalizeThreads();
    std::atomic<bool> refused{false};
    std::thread worker([&] {
        try {
            QRLThreadHelper::CallOnMainThread<Integer>([] { return 1; });
        } catch (const EInvalidOperation&) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused.load());
}

} // namespace
