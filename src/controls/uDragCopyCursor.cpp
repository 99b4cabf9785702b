#include "controls/uDragCopyCursor.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Resources.h"

namespace {

constexpr uint32_t cClear = 0x00000000u, cBlack = 0xFF000000u, cWhite = 0xFFFFFFFFu;

// The module's cursor picture (there are no resource files): the arrow, and a box with a plus below
// its right.
void DrawDragCopy(TBitmap* ABitmap) {
    ABitmap->SetSize(32, 32);
    for (Integer y = 0; y < 32; ++y) {
        uint32_t* row = ABitmap->ScanLine(y);
        for (Integer x = 0; x < 32; ++x) {
            uint32_t pixel = cClear;
            // the arrow: a triangle 12 pixels wide at its foot, then the stem
            if (y < 17 && x <= y && x <= 11) pixel = (x == 0 || x == y || y == 16) ? cBlack : cWhite;
            if (y >= 12 && y < 21 && x >= 4 && x <= 7 && x <= y - 8) pixel = (x == 4 || x == 7 || y == 20) ? cBlack : cWhite;
            // the copy mark
            if (x >= 16 && x < 27 && y >= 18 && y < 29) {
                const bool edge = x == 16 || x == 26 || y == 18 || y == 28;
                const bool plus = (x == 21 && y >= 20 && y <= 26) || (y == 23 && x >= 18 && x <= 24);
                pixel = edge || plus ? cBlack : cWhite;
            }
            row[x] = pixel;
        }
    }
}

} // namespace

void InitializeDragCopyCursor() {
    RegisterBitmapResource(HInstance(), u"CAT_DRAG_COPY", &DrawDragCopy);
    Screen()->SetCursors(crDragCopy, LoadCursor(HInstance(), u"CAT_DRAG_COPY"));
}

void FinalizeDragCopyCursor() {
    HCURSOR cursor = Screen()->Cursors(crDragCopy);
    Screen()->SetCursors(crDragCopy, nullptr);
    DestroyCursor(cursor);
}
