#include "system/Thread.Printers.h"

#include "system/Thread.PrintLock.h"
#include "system/Thread.Vars.h"

#include <mutex>
#include <utility>

namespace {

struct TThreadPrinterHolder {
    TThreadPrinter* Printer = nullptr;
    // The printer was handed to the platform as its global printer: from then on the printer unit frees it
    // (or whoever installs another global printer and takes it back), never this thread.
    bool HandedOver = false;
    ~TThreadPrinterHolder();
};

void ReleaseThreadPrinter(TThreadPrinterHolder& h) {
    if (!h.Printer) return;
    // A selection on another thread makes its own printer the global one for its time: only under the
    // print lock does the global printer show which printer the platform keeps.
    std::unique_lock<TCriticalSection> g;
    if (TCriticalSection* lock = PrintLockIfCreated()) g = std::unique_lock<TCriticalSection>(*lock);
    if (h.Printer == GlobalPrinter()) return;
    TThreadPrinter* p = std::exchange(h.Printer, nullptr);
    if (std::exchange(h.HandedOver, false)) return;
    delete p;
}

// Threads that never run the registry (the host's) still free their printer when they end.
TThreadPrinterHolder::~TThreadPrinterHolder() { ReleaseThreadPrinter(*this); }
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

void FreeThreadPrinter() { ReleaseThreadPrinter(tPrinter); }

void InitializeThreadPrinters() {
    TPrinter* previous = SetPrinter(GetThreadPrinter());
    tPrinter.HandedOver = true;
    if (previous != tPrinter.Printer) delete previous;
    RegisterThreadFinalizeProc(FreeThreadPrinter);
}

void FinalizeThreadPrinters() {
    UnregisterThreadFinalizeProc(FreeThreadPrinter);
    // the loading thread's printer is the global printer now: the printer unit frees it (when the module is
    // unloaded on another thread, the loading thread's end knows it by its handed-over mark)
    if (tPrinter.Printer == GlobalPrinter()) {
        tPrinter.Printer = nullptr;
        tPrinter.HandedOver = false;
    }
}
