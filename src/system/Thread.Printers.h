// A printer object per thread; selections of every thread printer are serialised by the print lock.
#pragma once

#include <functional>

#include "platform/rtl/Printers.h"

class TThreadPrinter : public TPrinter {
    QX_CLASS(TThreadPrinter, TPrinter)
public:
    // Calls AProc inside the print lock.
    static void LockPrint(const std::function<void()>& AProc);
    Integer GetPrinterIndex() const { return TPrinter::GetPrinterIndex(); }
    // Selects under the print lock, with this object as the global printer for the time of the selection.
    void SetPrinterIndex(Integer Value) override;
};

// The calling thread's printer, created on first use.
TThreadPrinter* GetThreadPrinter();
// Thread-end procedure: frees the calling thread's printer unless it is the global printer.
void FreeThreadPrinter();

// Makes the loading thread's printer the global printer and registers FreeThreadPrinter.
void InitializeThreadPrinters();
void FinalizeThreadPrinters();
