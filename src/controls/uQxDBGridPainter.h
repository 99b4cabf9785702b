// Draws the 7 x 7 sort markers shown at the left of a column title; each marker is drawn once and reused.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/Graphics.h"

// The marker a sortable column title shows: none (sortable, not sorted), descending, ascending, not applicable.
enum TSortMarker : uint8_t { smNone, smDown, smUp, smNA };

class TQxDBGridPainter : public TObject {
    QX_CLASS(TQxDBGridPainter, TObject)
public:
    TQxDBGridPainter();
    ~TQxDBGridPainter() override;
    // Left edge at ARect.Left, centred vertically for the marker's 7 pixels.
    void DrawSortMarker(TSortMarker ASortMarker, const TRect& ARect, TCanvas* Canvas);
    TBitmap* GetSortMarkerBitmap(TSortMarker ASortMarker);

private:
    std::unique_ptr<TBitmap> fSortMarkerBitmaps[4];
};
