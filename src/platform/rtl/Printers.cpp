/*
 * Keeps one process-wide printer behind an atomic pointer, created on demand, replaced or released
 * by a single exchange.
 */
#include "platform/rtl/Printers.h"

#include <atomic>

namespace {
std::atomic<TPrinter*> gPrinter{nullptr};
}

void TPrinter::SetPrinterIndex(Integer Value) {
    if (Value < -1 || Value >= PrinterCount()) throw EPrinter(u"Printer index out of range");
    fPrinterIndex = Value;
}

TPrinter* Printer() {
    TPrinter* p = gPrinter.load();
    if (!p) {
        TPrinter* fresh = new TPrinter();
        // On a lost race the exchange writes the winner's pointer into p, which is returned below.
        if (gPrinter.compare_exchange_strong(p, fresh)) return fresh;
        delete fresh; // another thread installed one first
    }
    return p;
}

TPrinter* GlobalPrinter() { return gPrinter.load(); }

TPrinter* SetPrinter(TPrinter* ANewPrinter) { return gPrinter.exchange(ANewPrinter); }

void FinalizePrinters() { delete gPrinter.exchange(nullptr); }
