/*
 * Draws sort markers pixel by pixel into small bitmaps, keeps one for each marker kind, and copies
 * the wanted one onto a canvas. The painter owns the bitmaps, so callers must not free what
 * GetSortMarkerBitmap returns.
 */
#include "controls/uQxDBGridPainter.h"

#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"

namespace {
constexpr Integer cMarkerSize = 7;
}

TQxDBGridPainter::TQxDBGridPainter() = default;
TQxDBGridPainter::~TQxDBGridPainter() = default;

TBitmap* TQxDBGridPainter::GetSortMarkerBitmap(TSortMarker ASortMarker) {
    std::unique_ptr<TBitmap>& slot = fSortMarkerBitmaps[ASortMarker];
    if (slot) return slot.get();
    auto b = std::make_unique<TBitmap>(cMarkerSize, cMarkerSize);
    b->SetTransparent(true);
    // Red is the see-through colour: pixels not set below let the title show through, and smNA,
    // which sets none, shows nothing.
    b->SetTransparentColor(clRed);
    TCanvas* c = b->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(0, 0, cMarkerSize, cMarkerSize));
    TColor color = clBlack;
    if (ASortMarker == smDown || ASortMarker == smUp) {
        IPtr<IQxZelvorStyleManagerACe> s = SupportsZelvorStyleManager();
        if (s) color = TColor(s->GetZELVORColor(u"zcl_SortingColumnTitleFont"));
    } else if (TCustomStyleServices* s = StyleServices()) {
        color = s->GetStyleFontColor(sfHeaderSectionTextNormal);
    }
    auto row = [&](Integer y, Integer x0, Integer x1) {
        for (Integer x = x0; x <= x1; ++x) c->SetPixel(x, y, color);
    };
    switch (ASortMarker) {
    case smNone:
        for (Integer i = 0; i < cMarkerSize; ++i) {
            c->SetPixel(i, 0, color);
            c->SetPixel(i, 6, color);
            c->SetPixel(0, i, color);
            c->SetPixel(6, i, color);
        }
        break;
    // The rows shrink from seven pixels to one, so the triangle points down; smUp fills the same
    // lines the other way round.
    case smDown: row(1, 0, 6), row(2, 1, 5), row(3, 2, 4), row(4, 3, 3); break;
    case smUp: row(4, 0, 6), row(3, 1, 5), row(2, 2, 4), row(1, 3, 3); break;
    case smNA: break;
    }
    // Stored last: an exception while drawing leaves the slot empty, and the next call draws
    // again.
    slot = std::move(b);
    return slot.get();
}

void TQxDBGridPainter::DrawSortMarker(TSortMarker ASortMarker, const TRect& ARect, TCanvas* Canvas) {
    TBitmap* b = GetSortMarkerBitmap(ASortMarker);
    // A title from 10 to 30 puts the marker at 10 + (20 - 7) / 2 = 16.
    Canvas->Draw(ARect.Left, ARect.Top + ((ARect.Bottom - ARect.Top) - cMarkerSize) / 2, b);
}
