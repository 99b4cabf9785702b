/*
 * Carries pictures between bitmaps and icons in both directions. The static pair runs the member
 * conversions on a temporary TQxBitmap, so a plain TBitmap can be used at either end.
 */
#include "controls/uQCLBitmap.h"

#include "platform/rtl/SysInfo.h"

namespace {
constexpr Cardinal ERROR_INVALID_ICON_HANDLE = 1402;
}

void TQxBitmap::ConvertToIcon(TIcon* AIcon) {
    QX_ASSERT(AIcon != nullptr);
    if (Empty()) return;
    TBitmap picture;
    picture.Assign(this);
    const bool alpha = AlphaFormat() != afIgnored;
    if (AlphaFormat() == afPremultiplied) picture.SetAlphaFormat(afDefined);
    const bool masked = !alpha && Transparent();
    const uint32_t key = masked ? uint32_t(ColorToRGB(TransparentColor())) & 0xFFFFFFu : 0;
    for (Integer y = 0; y < picture.Height(); ++y)
        for (uint32_t *p = picture.ScanLine(y), *e = p + picture.Width(); p != e; ++p) {
            if (alpha) continue;
            // A scan line pixel holds red in bits 16 to 23, a TColor holds it in the low byte, so
            // red and blue are swapped before the comparison: pixel 0xFF102030 becomes 0x302010.
            // Alpha stays out of it.
            const uint32_t rgb = ((*p >> 16) & 0xFF) | (*p & 0xFF00) | ((*p & 0xFF) << 16);
            *p = (masked && rgb == key) ? 0u : (*p | 0xFF000000u);
        }
    AIcon->SetSize(0, 0);
    AIcon->Assign(&picture);
}

void TQxBitmap::ConvertFromIcon(TIcon* AIcon) {
    QX_ASSERT(AIcon != nullptr);
    if (!AIcon->HandleAllocated()) RaiseLastOSError(ERROR_INVALID_ICON_HANDLE);
    Assign(AIcon->Image());
    SetAlphaFormat(afDefined);
    SetPixelFormat(pf32bit);
}

void TQxBitmap::ConvertBitmapToIcon(TBitmap* ABitmap, TIcon* AIcon) {
    TQxBitmap b;
    b.Assign(ABitmap);
    b.ConvertToIcon(AIcon);
}

void TQxBitmap::ConvertIconToBitmap(TIcon* AIcon, TBitmap* ABitmap) {
    TQxBitmap b;
    b.ConvertFromIcon(AIcon);
    ABitmap->Assign(&b);
}
