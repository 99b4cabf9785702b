// The platform's printer object and its process-wide global printer. Linux offers no printing system to
// this library, so a printer knows no printers: only the default selection (-1) is valid.
#pragma once

#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(EPrinter, Exception)

class TPrinter : public TObject {
    QX_CLASS(TPrinter, TObject)
public:
    TPrinter() = default;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Number of installed printers (none here).
    Integer PrinterCount() const { return 0; }
    Integer GetPrinterIndex() const { return fPrinterIndex; }
    // -1 selects the default printer; an index outside the printer list raises EPrinter.
    virtual void SetPrinterIndex(Integer Value);

private:
    Integer fPrinterIndex = -1;
};

// The global printer, created on first use.
TPrinter* Printer();
// The global printer as it is, nil when none was created.
TPrinter* GlobalPrinter();
// Installs a new global printer and answers the previous one, which the caller then owns.
TPrinter* SetPrinter(TPrinter* ANewPrinter);
// The printer unit's finalisation: frees the global printer.
void FinalizePrinters();
