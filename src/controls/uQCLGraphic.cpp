/*
 * Recognises icon and bitmap streams by their first bytes and turns a bitmap into an icon pixel by
 * pixel. Both tests read through Peek, so they can be tried in turn on one stream.
 */
#include "controls/uQCLGraphic.h"

namespace {

// The first bytes at the stream's position; the position is restored.
Int64 Peek(TStream* AStream, uint8_t* ABuffer, Int64 ACount) {
    const Int64 at = AStream->Position();
    const Int64 n = AStream->Read(ABuffer, ACount);
    AStream->SetPosition(at);
    return n;
}

} // namespace

bool QCLGraphic::IsItIco(TStream* AStream) {
    QX_ASSERT(AStream != nullptr);
    uint8_t h[6];
    if (Peek(AStream, h, 6) != 6) return false;
    // A zero word, the type word 1 with its low byte first, and an image count other than 0; a
    // cursor has type 2 and fails.
    return h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0 && (h[4] | h[5]) != 0;
}

bool QCLGraphic::IsItBmp(TStream* AStream) {
    QX_ASSERT(AStream != nullptr);
    uint8_t h[2];
    return Peek(AStream, h, 2) == 2 && h[0] == 'B' && h[1] == 'M';
}

void TQxBitmap::ConvertBitmapToIcon(TBitmap* ABitmap, TIcon* AIcon) {
    QX_ASSERT(ABitmap != nullptr && AIcon != nullptr);
    TBitmap image;
    image.Assign(ABitmap);
    const bool ownAlpha = ABitmap->AlphaFormat() != afIgnored;
    const bool cut = ABitmap->Transparent();
    const uint32_t key = static_cast<uint32_t>(ABitmap->TransparentColor()) & 0xFFFFFFu;
    for (Integer y = 0; y < image.Height(); ++y) {
        uint32_t* row = image.ScanLine(y);
        for (Integer x = 0; x < image.Width(); ++x) {
            uint32_t px = row[x];
            if (!ownAlpha) px |= 0xFF000000u;
            // the colour key is BGR in memory, RGB in a colour value
            const uint32_t rgb = ((px & 0xFF) << 16) | (px & 0xFF00) | ((px >> 16) & 0xFF);
            // A cut pixel loses its alpha along with its colour. For example, pixel 0xFFFF0000
            // gives rgb 0x0000FF, so a red key of 0x0000FF matches it.
            if (cut && rgb == key) px = 0;
            row[x] = px;
        }
    }
    image.SetAlphaFormat(afIgnored);
    AIcon->Assign(&image);
}
