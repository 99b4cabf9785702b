/*
 * Paints radio buttons through one atomic painter pointer shared by all hooks, or with the
 * platform's picture while it is null.
 */
#include "styles/uQCLRadioButtonStyleHook.h"

#include <atomic>

namespace {
std::atomic<TQCLCustRadioButtonStyleHook::TPainter> gPainter{nullptr};
} // namespace

TQCLCustRadioButtonStyleHook::TQCLCustRadioButtonStyleHook(TWinControl* control) : TRadioButtonStyleHook(control) {
    DoubleBuffered = false;
}

void TQCLCustRadioButtonStyleHook::SetPainter(TPainter APainter) { gPainter = APainter; }

TQCLCustRadioButtonStyleHook::TPainter TQCLCustRadioButtonStyleHook::Painter() { return gPainter; }

void TQCLCustRadioButtonStyleHook::Paint(TCanvas* canvas) {
    // The pointer is read once, so a SetPainter(nullptr) between test and call does no harm.
    if (TPainter p = gPainter) p(this, canvas);
    else TRadioButtonStyleHook::Paint(canvas);
}
