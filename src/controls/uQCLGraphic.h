// Picture helpers of the control layer: what a stream holds (icon or bitmap) and a bitmap turned into an
// icon.
#pragma once

#include "platform/vcl/Graphics.h"

class QCLGraphic {
public:
    QCLGraphic() = delete;
    // True when the stream at its position starts with an icon directory; the position is restored.
    static bool IsItIco(TStream* AStream);
    // True when the stream at its position starts with the bitmap signature "BM"; the position is restored.
    static bool IsItBmp(TStream* AStream);
};

// The framework's bitmap class.
class TQxBitmap : public TBitmap {
    QX_CLASS(TQxBitmap, TBitmap)
public:
    using TBitmap::TBitmap;
    // The icon shows the bitmap: opaque where the bitmap has no alpha of its own, with its transparent
    // colour cut out when it is transparent.
    static void ConvertBitmapToIcon(TBitmap* ABitmap, TIcon* AIcon);
};
