#pragma once

#include "platform/vcl/Graphics.h"

// A canvas put on a device context for one drawing; the context's state comes back when it ends.
class TDCCanvas {
public:
    explicit TDCCanvas(HDC dc) : fDC(dc), fSaved(SaveDC(dc)) { fCanvas.SetHandle(dc); }
    ~TDCCanvas() {
        fCanvas.SetHandle(nullptr);
        RestoreDC(fDC, fSaved);
    }
    TDCCanvas(const TDCCanvas&) = delete;
    TDCCanvas& operator=(const TDCCanvas&) = delete;
    TCanvas* Canvas() { return &fCanvas; }

private:
    HDC fDC;
    Integer fSaved;
    TCanvas fCanvas;
};
