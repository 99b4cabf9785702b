#include "system/Thread.Printers.h"

#include "system/Thread.PrintLock.h"
#include "system/Thread.Vars.h"

#include <mutex>
#include <utility>

namespace {

void ReleaseThreadPrinter(TThreadPrinter*& p) {
    if (!p) return;
    // A selection on another thread makes its own printer the global one for its time: only under the
    // print lock does the global printer show which printer the platform keeps.
    std::unique_lock<TCriticalSection> g;
    if (TCriticalSection* lock = PrintLockIfCreated()) g = std::unique_lock<TCriticalSection>(*lock);
    if (p == GlobalPrinter()) return;
    delete std::exchange(p, nullptr);
}

// Threads that never run the registry (the host's) still free their printer when they end.
struct TThreadPrinterHolder {
    TThreadPrinter* Printer = nullptr;
    ~TThreadPrinterHolder() { ReleaseThreadPrinter(Printer); }
};
thread_local TThreadPrinterHolder tPrinter;

} // namespace

void TThreadPrinter::LockPrint(const std::function<void()>& AProc) {
    std::lock_guard<TCriticalSection> g(PrintLock());
    if (AProc) AProc();
}

void TThreadPrinter::SetPrinterIndex(Integer Value) {
    LockPrint([this, Value] {
        TPrinter* previous = SetPrinter(this);
        try {
            TPrinter::SetPrinterIndex(Value);
        } catch (...) {
            SetPrinter(previous);
            throw;
        }
        SetPrinter(previous);
    });
}

TThreadPrinter* GetThreadPrinter() {
    if (!tPrinter.Printer) tPrinter.Printer = new TThreadPrinter();
    return tPrinter.Printer;
}

void FreeThreadPrinter() { ReleaseThreadPrinter(tPrinter.Printer); }

void InitializeThreadPrinters() {
    TPrinter* previous = SetPrinter(GetThreadPrinter());
    if (previous != tPrinter.Printer) delete previous;
    RegisterThreadFinalizeProc(FreeThreadPrinter);
}

void FinalizeThreadPrinters() {
    UnregisterThreadFinalizeProc(FreeThreadPrinter);
    // the loading thread's printer is the global printer now: the printer unit frees it
    if (tPrinter.Printer == GlobalPrinter()) tPrinter.Printer = nullptr;
}
