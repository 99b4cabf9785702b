// Painting fixtures: state pictures of known colours, white canvases and their pixels.
#pragma once

#include <memory>

#include "StyleFixture.h"
#include "styles/uSeStyle.h"

// Five state pictures of 8 x 8: normal, hot, pressed, focused, disabled.
inline constexpr uint32_t cNormal = 0x101010, cHot = 0x202020, cPressed = 0x303030, cFocused = 0x404040,
                   cDisabled = 0x505050;

// The object takes the requested size while each link's rectangle stays 8 x 8, the size of the
// pictures AddStatePictures adds; tsStretch lets a picture fill a larger object. The links refer
// to pictures by name, so the source needs bitmaps with exactly these names.
inline TSeButtonObject* StateButton(TSeStyleObject* owner, const String& name, Integer size = 8) {
    auto* b = new TSeButtonObject(owner);
    b->SetName(name);
    b->SetBoundsRect(TRect(0, 0, size, size));
    auto link = [](TseBitmapLink* l, const char16_t* n) {
        l->SetName(n);
        l->SetRect(TRect(0, 0, 8, 8));
    };
    link(b->Bitmap(), u"normal");
    link(b->BitmapHot(), u"hot");
    link(b->BitmapPressed(), u"pressed");
    link(b->BitmapFocused(), u"focused");
    link(b->BitmapDisabled(), u"disabled");
    b->SetTileStyle(tsStretch);
    return b;
}

// The five state pictures in a style source.
inline void AddStatePictures(TSeStyleSource& s) {
    s.Bitmaps()->Add(SolidBitmap(u"normal", 8, 8, Opaque(cNormal)));
    s.Bitmaps()->Add(SolidBitmap(u"hot", 8, 8, Opaque(cHot)));
    s.Bitmaps()->Add(SolidBitmap(u"pressed", 8, 8, Opaque(cPressed)));
    s.Bitmaps()->Add(SolidBitmap(u"focused", 8, 8, Opaque(cFocused)));
    s.Bitmaps()->Add(SolidBitmap(u"disabled", 8, 8, Opaque(cDisabled)));
}

// Passes the source through its stored form: the style reads a second stream made over the saved
// bytes, so reading starts at their beginning. The result is the loader's own answer.
inline bool LoadSource(TSeStyle& style, TSeStyleSource& s) {
    TBytesStream out;
    s.SaveToStream(&out);
    TBytesStream in(out.Bytes());
    return style.LoadFromStream(&in);
}

inline std::unique_ptr<TBitmap> White(Integer w = 40, Integer h = 40) {
    auto b = std::make_unique<TBitmap>(w, h);
    b->Canvas()->Brush()->SetColor(clWhite);
    b->Canvas()->FillRect(TRect(0, 0, w, h));
    return b;
}

// Drops the top byte, so comparisons with plain RGB constants do not depend on alpha.
inline uint32_t Rgb(TBitmap& b, Integer x, Integer y) { return b.PixelValue(x, y) & 0xFFFFFF; }


// A top-level object of 40 x 40.
inline TSeStyleObject* TopObject(TSeStyleSource& s, const String& name) {
    auto* o = new TSeStyleObject();
    o->SetName(name);
    o->SetBoundsRect(TRect(0, 0, 40, 40));
    s.Add(o);
    return o;
}

// The box of the pixels that are not white.
inline TRect InkBoxOf(TBitmap& b) {
    // Starts inside out, so the first ink pixel sets all four sides. Right and bottom are
    // exclusive: a single pixel at (3, 5) gives (3, 5, 4, 6).
    TRect box(b.Width(), b.Height(), 0, 0);
    for (Integer y = 0; y < b.Height(); ++y)
        for (Integer x = 0; x < b.Width(); ++x)
            if (Rgb(b, x, y) != 0xFFFFFFu) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    // An ink pixel raises Right to at least 1, so 0 means a wholly white picture.
    return box.Right == 0 ? TRect() : box;
}
