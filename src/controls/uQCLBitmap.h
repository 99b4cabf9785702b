// A bitmap that converts to and from icons.
#pragma once

#include "platform/vcl/Graphics.h"

class TQxBitmap : public TBitmap {
    QX_CLASS(TQxBitmap, TBitmap)
public:
    using TBitmap::TBitmap;
    // Nothing for a bitmap without picture; the icon's alpha comes from the bitmap's own alpha, else from
    // its transparent colour when the bitmap is transparent (the mask), else the icon is opaque.
    void ConvertToIcon(TIcon* AIcon);
    // Takes the icon's colour and mask (as alpha): a 32-bit bitmap. An icon without picture raises EOSError.
    void ConvertFromIcon(TIcon* AIcon);
    static void ConvertBitmapToIcon(TBitmap* ABitmap, TIcon* AIcon);
    static void ConvertIconToBitmap(TIcon* AIcon, TBitmap* ABitmap);
};
