#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/rtl/Printers.h"
#include "system/Thread.ObjectCache.h"
#include "system/Thread.PrintLock.h"
#include "system/Thread.Printers.h"
#include "system/Thread.Vars.h"

namespace {

std::string gTrace;
void P1() { gTrace += "1"; }
void P2() { gTrace += "2"; }
void Throwing() {
    gTrace += "x";
    throw std::runtime_error("boom");
}

// Each test starts and ends with an empty registry.
class ThreadVarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FinalizeThreadVars();
        gTrace.clear();
    }
    void TearDown() override {
        FinalizeThreadVars();
        gTrace.clear();
    }
};

} // namespace

TEST_F(ThreadVarsTest, LastRegisteredRunsFirstAndFailuresAreSwallowed) {
    RunThreadFinalizeProcs(); // empty registry
    EXPECT_EQ(gTrace, "");
    RegisterThreadFinalizeProc(P1);
    RegisterThreadFinalizeProc(Throwing);
    RegisterThreadFinalizeProc(P2);
    EXPECT_NO_THROW(RunThreadFinalizeProcs());
    EXPECT_EQ(gTrace, "2x1");
}

TEST_F(ThreadVarsTest, UnregisterRemovesOneEntryAndRunsItOnce) {
    RegisterThreadFinalizeProc(P1);
    RegisterThreadFinalizeProc(P2);
    RegisterThreadFinalizeProc(P1);
    UnregisterThreadFinalizeProc(P1);
    EXPECT_EQ(gTrace, "1");
    gTrace.clear();
    RunThreadFinalizeProcs();
    EXPECT_EQ(gTrace, "21"); // the older entry of P1 is still there
    gTrace.clear();
    UnregisterThreadFinalizeProc(P1);
    UnregisterThreadFinalizeProc(P1); // no longer registered: nothing runs
    EXPECT_EQ(gTrace, "1");
    gTrace.clear();
    RunThreadFinalizeProcs();
    EXPECT_EQ(gTrace, "2");
}

TEST_F(ThreadVarsTest, UnregisterPassesTheProcedureExceptionOn) {
    RegisterThreadFinalizeProc(Throwing);
    EXPECT_THROW(UnregisterThreadFinalizeProc(Throwing), std::runtime_error);
    gTrace.clear();
    RunThreadFinalizeProcs();
    EXPECT_EQ(gTrace, ""); // removed before it ran
}

TEST_F(ThreadVarsTest, FinalizationRunsAndEmpties) {
    RegisterThreadFinalizeProc(P1);
    FinalizeThreadVars();
    EXPECT_EQ(gTrace, "1");
    RunThreadFinalizeProcs();
    EXPECT_EQ(gTrace, "1");
}

TEST_F(ThreadVarsTest, ThreadPrintersLifecycle) {
    InitializePrintLock();
    InitializeThreadPrinters();
    TThreadPrinter* mine = GetThreadPrinter();
    EXPECT_EQ(mine, GetThreadPrinter());
    EXPECT_EQ(GlobalPrinter(), mine);

    // a worker's printer is its own and is freed by the registry at its end (ASan would see a leak)
    TThreadPrinter* workers = nullptr;
    TThreadPrinter* afterFree = nullptr;
    std::thread([&] {
        workers = GetThreadPrinter();
        RunThreadFinalizeProcs();
        afterFree = GetThreadPrinter(); // a new one after the clean-up
    }).join(); // the thread's own end frees the second one
    EXPECT_NE(workers, mine);
    EXPECT_NE(afterFree, nullptr);

    // the global printer survives its thread's clean-up
    FreeThreadPrinter();
    EXPECT_EQ(GetThreadPrinter(), mine);
    EXPECT_EQ(GlobalPrinter(), mine);

    // a selection swaps the global printer only for its own time, also when it fails
    std::thread([&] {
        TThreadPrinter* p = GetThreadPrinter();
        TPrinter* seen = nullptr;
        p->SetPrinterIndex(-1);
        EXPECT_THROW(p->SetPrinterIndex(3), EPrinter);
        TThreadPrinter::LockPrint([&] { seen = GlobalPrinter(); });
        EXPECT_EQ(seen, mine);
        RunThreadFinalizeProcs();
    }).join();
    EXPECT_EQ(GlobalPrinter(), mine);

    EXPECT_THROW(TThreadPrinter::LockPrint([] { throw std::runtime_error("x"); }), std::runtime_error);
    // the lock was left: another thread can take it
    bool entered = false;
    std::thread([&] {
        entered = PrintLock().TryEnter();
        if (entered) PrintLock().Leave();
    }).join();
    EXPECT_TRUE(entered);

    FinalizeThreadPrinters();
    EXPECT_EQ(GlobalPrinter(), mine); // left to the printer unit
    FinalizePrinters();
    FinalizePrintLock();
}

namespace {
// Holds a failing printer selection at its raise, inside the print lock with the selecting thread's printer
// as the global one, until the test lets it go (or a while has passed, when the other thread cannot go on).
std::atomic<int> gSelectionStage{0};
void HoldFailingSelection(const Exception&, const void*) {
    int expected = 1;
    if (!gSelectionStage.compare_exchange_strong(expected, 2)) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (gSelectionStage != 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}
} // namespace

// The thread whose printer is the global one ends (a host thread, or the loading thread at unload) while
// another thread selects a printer, which makes its own printer the global one for that time: the global
// printer is not freed with its thread.
TEST_F(ThreadVarsTest, TheGlobalPrinterOutlivesItsThreadWhileAnotherSelects) {
    InitializePrintLock();
    TThreadPrinter* global = nullptr;
    std::thread owner([&] {
        global = GetThreadPrinter();
        delete SetPrinter(global);
        gSelectionStage = 1;
        while (gSelectionStage == 1) std::this_thread::yield();
    }); // its end frees its printer unless that is the global printer
    while (gSelectionStage != 1) std::this_thread::yield();
    SetExceptionRaiseHook(&HoldFailingSelection);
    std::thread selecting([] {
        EXPECT_THROW(GetThreadPrinter()->SetPrinterIndex(5), EPrinter);
        RunThreadFinalizeProcs();
    });
    owner.join();
    gSelectionStage = 3;
    selecting.join();
    SetExceptionRaiseHook(nullptr);
    gSelectionStage = 0;
    ASSERT_EQ(GlobalPrinter(), global);
    EXPECT_EQ(GlobalPrinter()->GetPrinterIndex(), -1); // a live object
    FinalizePrinters();
    FinalizePrintLock();
}

// Loaded on one thread and unloaded on another: the loading thread's printer went to the printer unit, which
// freed it at the unload, so the loading thread's later end must not free it again.
TEST_F(ThreadVarsTest, AnUnloadOnAnotherThreadLeavesTheLoadingThreadsPrinterToThePrinterUnit) {
    std::atomic<int> step{0};
    std::thread loading([&] {
        InitializePrintLock();
        InitializeThreadPrinters();
        step = 1;
        while (step != 2) std::this_thread::yield();
        RunThreadFinalizeProcs(); // the registry is empty by now
    }); // its end releases its thread printer
    while (step != 1) std::this_thread::yield();
    std::thread([] {
        FinalizeThreadPrinters();
        FinalizePrinters();
        FinalizePrintLock();
    }).join();
    EXPECT_EQ(GlobalPrinter(), nullptr);
    step = 2;
    loading.join();
}

namespace {
int gFreed = 0;
class TCounted : public TObject {
public:
    ~TCounted() override { ++gFreed; }
};
} // namespace

TEST_F(ThreadVarsTest, ObjectCacheSlotsAreFreedAtThreadEnd) {
    InitializeThreadObjectCache();
    gFreed = 0;
    std::thread([] {
        for (Integer i = 0; i < ThreadObjectSlotCount; ++i) ThreadObjectSlot(i) = new TCounted();
        RunThreadFinalizeProcs();
        EXPECT_EQ(ThreadObjectSlot(0), nullptr);
    }).join();
    EXPECT_EQ(gFreed, 5);
    std::thread([] { ThreadObjectSlot(4) = new TCounted(); }).join(); // a host thread frees its own at exit
    EXPECT_EQ(gFreed, 6);
    EXPECT_THROW(ThreadObjectSlot(5), EAssertionFailed);
    ThreadObjectSlot(1) = new TCounted();
    FinalizeThreadObjectCache(); // runs once on this thread
    EXPECT_EQ(gFreed, 7);
}
