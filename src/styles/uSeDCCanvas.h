#pragma once

#include "platform/vcl/Graphics.h"

// A canvas put on a device context for one drawing; the context's state comes back when it ends.
class TDCCanvas {
public:
    // WithDCFont: the canvas writes in the context's own font, not in its default one.
    explicit TDCCanvas(HDC dc, bool withDCFont = false) : fDC(dc), fSaved(SaveDC(dc)) {
        if (withDCFont) GetDCFont(dc, fCanvas.Font());
        fCanvas.SetHandle(dc);
    }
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
