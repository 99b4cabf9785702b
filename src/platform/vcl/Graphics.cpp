// Drawing tools, bitmaps, icons and the canvas.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include <png.h>

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/GdiInternal.h"

// Implements fonts, pens and brushes, a bitmap of 32-bit pixels, an icon wrapped around such a
// bitmap, and the canvas that draws with these tools. A tool's setters store the new value and
// then raise Changed; nothing reaches a device context at that moment. TCanvas::Handle() copies
// font, pen and brush into the context's state before handing it out, so drawing code has to fetch
// the context through it after a tool changes. Bitmap rows lie bottom line first in memory, and
// ScanLine hides that order from the code that draws, loads and saves. One-pixel lines, hatches
// and flood fills write pixels directly, while wide lines and curved or polygonal shapes go
// through cairo.
QX_DEFINE_ENUM_TYPEINFO(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
QX_DEFINE_ENUM_TYPEINFO(TFontPitch, fpDefault, fpVariable, fpFixed)
QX_DEFINE_ENUM_TYPEINFO(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame,
                        psUserStyle, psAlternate)
QX_DEFINE_ENUM_TYPEINFO(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                        bsDiagCross)

namespace {
// Fonts copy this value when they are constructed, so a later change leaves existing fonts at
// their old resolution.
std::atomic<Integer> gPixelsPerInch{96};
}

Integer ScreenPixelsPerInch() { return gPixelsPerInch.load(); }
// Zero or a negative value falls back to 96, because TFont::Size and TFont::Assign divide by the
// resolution a font took from here.
void SetScreenPixelsPerInch(Integer dpi) { gPixelsPerInch = dpi > 0 ? dpi : 96; }

// Setters call this after the field holds its new value, so a handler that reads the tool sees the
// new state.
void TGraphicsObject::Changed() { OnChange(this); }

// ---- Font, pen, brush -------------------------------------------------------------------------------------
const TPublishedInfo* TFont::QxPublishedInfo() {
    return QxPublish<TFont>([](TPublisher<TFont>& p) {
        p.Property(u"Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_CHARSET).Idents(CharsetToIdent, IdentToCharset);
        p.Property(u"Color", &TFont::Color, &TFont::SetColor).Idents(ColorToIdent, IdentToColor);
        p.Property(u"Height", &TFont::Height, &TFont::SetHeight);
        // Height and Name declare no default: their starting values come from SetDefaultFontData
        // and can change while the program runs.
        p.Property(u"Name", &TFont::Name, &TFont::SetName);
        p.Property(u"Orientation", &TFont::Orientation, &TFont::SetOrientation).Default(0);
        p.Property(u"Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
        // Size is computed from Height, which is published as well, so it is marked as not stored
        // and the two can't disagree.
        p.Property(u"Size", &TFont::Size, &TFont::SetSize).Stored(false);
        p.Property(u"Style", &TFont::Style, &TFont::SetStyle);
    });
}

const TPublishedInfo* TPen::QxPublishedInfo() {
    return QxPublish<TPen>([](TPublisher<TPen>& p) {
        p.Property(u"Color", &TPen::Color, &TPen::SetColor).Default(clBlack).Idents(ColorToIdent, IdentToColor);
        p.Property(u"Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
        p.Property(u"Width", &TPen::Width, &TPen::SetWidth).Default(1);
    });
}

const TPublishedInfo* TBrush::QxPublishedInfo() {
    return QxPublish<TBrush>([](TPublisher<TBrush>& p) {
        // SetColor turns a clear brush solid, so whoever sets both properties must set Color first
        // and Style second, or bsClear is lost.
        p.Property(u"Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite).Idents(ColorToIdent, IdentToColor);
        p.Property(u"Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
    });
}

namespace {
// Guards the name and the height below. The getters return copies, so no caller keeps a reference
// to a string that another thread may replace.
std::mutex gDefFontLock;
String gDefFontName = u"Tahoma";
Integer gDefFontHeight = -11;
} // namespace

void SetDefaultFontData(const String& name, Integer height) {
    std::lock_guard<std::mutex> lock(gDefFontLock);
    gDefFontName = name;
    gDefFontHeight = height;
}
String DefaultFontName() {
    std::lock_guard<std::mutex> lock(gDefFontLock);
    return gDefFontName;
}
Integer DefaultFontHeight() {
    std::lock_guard<std::mutex> lock(gDefFontLock);
    return gDefFontHeight;
}

// The defaults are read once here; a later SetDefaultFontData affects fonts constructed afterwards
// and not this one.
TFont::TFont() : fName(DefaultFontName()), fHeight(DefaultFontHeight()), fPixelsPerInch(ScreenPixelsPerInch()) {}

// Copies the look of the other font but keeps this font's own pixels per inch. A height of -11 at
// 96 becomes -22 on a font that counts 192, so both report the same size in points.
void TFont::Assign(TPersistent* source) {
    if (auto* f = dynamic_cast<TFont*>(source)) {
        if (f == this) return;
        fName = f->fName;
        fHeight = f->fHeight;
        // The size in points stays when the two fonts count different pixels per inch.
        if (f->fPixelsPerInch != fPixelsPerInch) fHeight = MulDiv(f->fHeight, fPixelsPerInch, f->fPixelsPerInch);
        fStyle = f->fStyle;
        fColor = f->fColor;
        fCharset = f->fCharset;
        fPitch = f->fPitch;
        fOrientation = f->fOrientation;
        // Raised once after the whole copy, even when the two fonts were already equal. OnChange
        // itself is not copied.
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

void TFont::SetName(const String& v) {
    // An empty name is ignored and the old one stays, which also covers GetDCFont reading a
    // context whose font has no name.
    if (v.empty() || v == fName) return;
    fName = v;
    Changed();
}
void TFont::SetHeight(Integer v) {
    if (v == fHeight) return;
    fHeight = v;
    Changed();
}
// A negative height yields a positive size in points: -11 at 96 pixels per inch gives 11 * 72 / 96
// = 8.25, so 8. A positive height comes out as a negative size.
Integer TFont::Size() const { return -MulDiv(fHeight, 72, fPixelsPerInch); }
// The inverse of Size, through SetHeight so that an unchanged height raises no event. Size 8 at 96
// pixels per inch gives 8 * 96 / 72 = 10.67, stored as -11.
void TFont::SetSize(Integer v) { SetHeight(-MulDiv(v, fPixelsPerInch, 72)); }
void TFont::SetStyle(TFontStyles v) {
    if (v == fStyle) return;
    fStyle = v;
    Changed();
}
void TFont::SetColor(TColor v) {
    if (v == fColor) return;
    fColor = v;
    Changed();
}
void TFont::SetCharset(TFontCharset v) {
    if (v == fCharset) return;
    fCharset = v;
    Changed();
}
void TFont::SetPitch(TFontPitch v) {
    if (v == fPitch) return;
    fPitch = v;
    Changed();
}
void TFont::SetOrientation(Integer v) {
    if (v == fOrientation) return;
    fOrientation = v;
    Changed();
}
// Compares heights in pixels and leaves fPixelsPerInch out, so two equal fonts can still report
// different sizes in points.
bool TFont::operator==(const TFont& o) const {
    return fName == o.fName && fHeight == o.fHeight && fStyle == o.fStyle && fColor == o.fColor &&
           fCharset == o.fCharset && fPitch == o.fPitch && fOrientation == o.fOrientation;
}

void TPen::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TPen*>(source)) {
        fColor = p->fColor;
        fWidth = p->fWidth;
        fStyle = p->fStyle;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}
void TPen::SetColor(TColor v) {
    if (v == fColor) return;
    fColor = v;
    Changed();
}
void TPen::SetWidth(Integer v) {
    // A negative width is ignored rather than clamped. Zero is kept, and LineTo and Rectangle draw
    // it one pixel wide.
    if (v < 0 || v == fWidth) return;
    fWidth = v;
    Changed();
}
void TPen::SetStyle(TPenStyle v) {
    if (v == fStyle) return;
    fStyle = v;
    Changed();
}

void TBrush::Assign(TPersistent* source) {
    if (auto* b = dynamic_cast<TBrush*>(source)) {
        fColor = b->fColor;
        fStyle = b->fStyle;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}
void TBrush::SetColor(TColor v) {
    // The same colour still has work to do on a clear brush, since setting it makes the brush
    // solid; hence the second condition.
    if (v == fColor && fStyle != bsClear) return;
    fColor = v;
    // Giving a clear brush a colour makes it solid again, as the platform does.
    if (fStyle == bsClear) fStyle = bsSolid;
    Changed();
}
void TBrush::SetStyle(TBrushStyle v) {
    if (v == fStyle) return;
    fStyle = v;
    Changed();
}

// ---- Bitmap -----------------------------------------------------------------------------------------------
TBitmap::TBitmap() = default;
TBitmap::TBitmap(Integer w, Integer h) {
    fPixelFormat = pf32bit;
    SetSize(w, h);
}
TBitmap::~TBitmap() = default;

#if defined(__SANITIZE_ADDRESS__)
#define KB_PIXELS_HELD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KB_PIXELS_HELD 1
#endif
#endif

#ifdef KB_PIXELS_HELD
#include <sanitizer/asan_interface.h>
// the sanitizer's run time answers it; GCC installs no header for it
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace {

// Under the address sanitizer every large block is a mapping of its own, each of whose pages costs a fault
// as it is first touched (a form's picture cost more than the painting of the form): released large blocks
// wait in a queue instead, poisoned, so that a pointer into one still stops the program, and the oldest of a
// size is taken again only once the queue is full, long after its release.
class THeldBlocks {
public:
    static constexpr size_t kLarge = size_t(1) << 17; // bytes; the sanitizer maps blocks from this size
    static constexpr size_t kHeld = 32;

    // Returns a zeroed block of exactly ABytes, or null when the caller must allocate one. A
    // picture of 200 x 200 needs 160000 bytes and may be served here; one of 128 x 128 needs 65536
    // and is too small.
    uint32_t* Take(size_t ABytes) {
        if (ABytes < kLarge) return nullptr;
        std::lock_guard<std::mutex> lock(fLock);
        // Nothing is reused until 32 blocks wait. Taking one leaves 31, so another large block has
        // to be released before the next reuse.
        if (fBlocks.size() < kHeld) return nullptr;
        // The search runs from the oldest block, so among those of equal size the one released
        // longest ago is taken.
        for (size_t i = 0; i < fBlocks.size(); ++i)
            if (fBlocks[i].Bytes == ABytes) {
                uint32_t* p = fBlocks[i].Data;
                fBlocks.erase(fBlocks.begin() + static_cast<std::ptrdiff_t>(i));
                // The poison has to go before the memset, which the sanitizer checks like any
                // other write.
                __asan_unpoison_memory_region(p, ABytes);
                // The caller expects what calloc gives, and the block still holds the pixels of
                // its former picture.
                std::memset(p, 0, ABytes);
                return p;
            }
        return nullptr;
    }
    // False where the block is small and goes back to the C library.
    bool Give(uint32_t* AData, size_t ABytes) {
        if (ABytes < kLarge) return false;
        std::lock_guard<std::mutex> lock(fLock);
        // From here on any access through a stale pointer is reported. The block now belongs to
        // the queue, so the caller must not free it.
        __asan_poison_memory_region(AData, ABytes);
        fBlocks.push_back({AData, ABytes});
        // The 33rd block pushes the oldest one out to the C library. Its poison is lifted first,
        // so that the memory goes back in the state in which it was allocated.
        if (fBlocks.size() > kHeld) {
            __asan_unpoison_memory_region(fBlocks.front().Data, fBlocks.front().Bytes);
            std::free(fBlocks.front().Data);
            fBlocks.erase(fBlocks.begin());
        }
        return true;
    }

private:
    struct TBlock {
        uint32_t* Data;
        size_t Bytes;
    };
    std::mutex fLock;
    std::vector<TBlock> fBlocks; // oldest first
};

// Never destroyed: bitmaps of static objects are released after the end of the program's statics.
THeldBlocks& HeldBlocks() {
    // The initialisation of a function's static runs once even when several threads arrive
    // together, so no further lock is needed here.
    static auto* held = new THeldBlocks;
    return *held;
}

} // namespace
#endif

// Yields ACount pixels of value zero. A count of zero allocates nothing and leaves the pointer
// null.
TBitmap::TPixelBlock::TPixelBlock(size_t ACount) : fSize(ACount) {
    if (!ACount) return;
#ifdef KB_PIXELS_HELD
    fData.reset(HeldBlocks().Take(ACount * sizeof(uint32_t)));
    if (fData) return;
#endif
    // calloc clears the memory and also refuses a count whose size in bytes would overflow, which
    // ends in the exception below.
    fData.reset(static_cast<uint32_t*>(std::calloc(ACount, sizeof(uint32_t))));
    if (!fData) throw EOutOfMemory(u"Out of memory");
}

// Delegates the allocation, then copies. Two empty blocks have null pointers, so memcpy is skipped
// for them.
TBitmap::TPixelBlock::TPixelBlock(const TPixelBlock& AOther) : TPixelBlock(AOther.fSize) {
    if (fSize) std::memcpy(data(), AOther.data(), fSize * sizeof(uint32_t));
}

TBitmap::TPixelBlock& TBitmap::TPixelBlock::operator=(const TPixelBlock& AOther) {
    if (this != &AOther) {
        // The copy is made before anything changes: if its allocation throws, this block keeps its
        // pixels. After the swap the old pixels are released along with the local copy.
        TPixelBlock copy(AOther);
        swap(copy);
    }
    return *this;
}

void TBitmap::TPixelBlock::TRelease::operator()(uint32_t* p) const {
#ifdef KB_PIXELS_HELD
    // The deleter knows just the pointer, so it asks the sanitizer for the size. That size must
    // equal the byte count passed to Take, or the block would never match a later request.
    if (p && HeldBlocks().Give(p, __sanitizer_get_allocated_size(p))) return;
#endif
    std::free(p);
}

void TBitmap::Assign(TPersistent* source) {
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        if (b == this) return;
        // Brings the dimensions in line before the pixels are replaced. When the size differs this
        // already raises OnChange, ahead of the one at the end.
        SetSize(b->fWidth, b->fHeight);
        fPixels = b->fPixels;
        fPixelFormat = b->fPixelFormat;
        fAlphaFormat = b->fAlphaFormat;
        fTransparent = b->fTransparent;
        fTransparentMode = b->fTransparentMode;
        fTransparentColor = b->fTransparentColor;
        OnChange(this);
        return;
    }
    if (auto* ic = dynamic_cast<TIcon*>(source)) {
        // Runs this method again with the icon's bitmap. The call after it turns premultiplied
        // pixels back to straight alpha and changes nothing when they are straight already.
        Assign(ic->Image());
        SetAlphaFormat(afDefined);
        return;
    }
    TGraphic::Assign(source);
}

// Resizes and keeps the overlapping top left part; new area is zero. Negative sizes count as zero,
// and an unchanged size returns without an event.
void TBitmap::SetSize(Integer w, Integer h) {
    w = std::max(0, w);
    h = std::max(0, h);
    if (w == fWidth && h == fHeight) return;
    // Sizes beyond a sane picture are refused rather than allocated.
    if (Int64(w) * h > (Int64(1) << 28)) throw EOutOfMemory(u"Out of memory");
    // Allocated before any field changes, so a failure leaves the picture as it was. The limit
    // above is 2^28 pixels, such as 16384 x 16384, or 1 GiB.
    TPixelBlock px(size_t(w) * h);
    Integer cw = std::min(w, fWidth), ch = std::min(h, fHeight);
    // a picture without width (or height) has no pixels to keep
    if (cw <= 0) ch = 0;
    for (Integer y = 0; y < ch; ++y)
        std::memcpy(&px[size_t(h - 1 - y) * w], &fPixels[size_t(fHeight - 1 - y) * fWidth], size_t(cw) * 4);
    fPixels.swap(px);
    fWidth = w;
    fHeight = h;
    // The swap replaced the pixel block, so a surface made over the old one must not be drawn on
    // again. HandleAllocated is asked first because Handle() throws on a canvas without a context.
    if (fCanvas && fCanvas->HandleAllocated()) fCanvas->Handle()->DropSurface();
    OnChange(this);
}

// Converts the pixels between straight and premultiplied alpha. A change to or from afIgnored just
// relabels them, and no OnChange is raised in any case.
void TBitmap::SetAlphaFormat(TAlphaFormat v) {
    if (v == fAlphaFormat) return;
    if (fAlphaFormat == afDefined && v == afPremultiplied) {
        for (uint32_t& p : fPixels) {
            uint32_t a = p >> 24;
            // With alpha 128 a component of 200 becomes 200 * 128 / 255 = 100, rounded down. The
            // way back gives 199, so repeated conversion loses precision.
            uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
            p = (a << 24) | (r << 16) | (g << 8) | b;
        }
    } else if (fAlphaFormat == afPremultiplied && v == afDefined) {
        for (uint32_t& p : fPixels) {
            uint32_t a = p >> 24;
            // Alpha 0 would divide by zero and has no colour to recover; at 255 both forms are the
            // same.
            if (a == 0 || a == 255) continue;
            // Rounds to the nearest value: 100 at alpha 128 gives (25500 + 64) / 128 = 199. The
            // cap handles components larger than their alpha, which would overflow into the
            // neighbouring channel.
            auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
            p = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
        }
    }
    fAlphaFormat = v;
}

// A fixed colour is returned as set. Otherwise the bottom left pixel decides, read afresh at each
// call, so drawing on that pixel changes the answer.
TColor TBitmap::TransparentColor() const {
    if (fTransparentMode == tmFixed && fTransparentColor != clDefault) return fTransparentColor;
    if (fWidth <= 0 || fHeight <= 0) return clDefault;
    // The extra bit lies above the three colour bytes; Draw masks it off before it converts the
    // colour.
    return PixelToColor(ScanLine(fHeight - 1)[0]) | 0x02000000;
}

void TBitmap::SetTransparentColor(TColor c) {
    fTransparentColor = c;
    // Setting clDefault is the way back to taking the colour from the picture.
    fTransparentMode = c == clDefault ? tmAuto : tmFixed;
}

uint32_t* TBitmap::ScanLine(Integer y) {
    if (y < 0 || y >= fHeight) throw EInvalidOperation(u"Scan line index out of range");
    return fPixels.data() + size_t(fHeight - 1 - y) * fWidth;
}
const uint32_t* TBitmap::ScanLine(Integer y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

// Outside the picture this returns 0, unlike ScanLine, which throws for a bad line and doesn't
// check x at all.
uint32_t TBitmap::PixelValue(Integer x, Integer y) const {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
    return ScanLine(y)[x];
}

TCanvas* TBitmap::Canvas() {
    // Made on first use and owned by the bitmap, so the pointer must not outlive the bitmap or be
    // deleted by the caller.
    if (!fCanvas) fCanvas = std::make_unique<TCanvas>(this);
    return fCanvas.get();
}

// Stretches the picture to r in one of three ways: blended by its alpha, with one colour left out,
// or copied. Alpha takes precedence over fTransparent.
void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
    if (Empty() || !canvas) return;
    HDC dst = canvas->Handle();
    HDC src = Canvas()->Handle();
    if (fAlphaFormat != afIgnored) {
        // Straight alpha is multiplied on a copy before blending.
        if (fAlphaFormat == afDefined) {
            // AlphaBlend wants premultiplied colours, and converting this bitmap in place and back
            // would lose precision at each drawing.
            TBitmap tmp;
            tmp.Assign(this);
            tmp.SetAlphaFormat(afPremultiplied);
            AlphaBlend(dst, r.Left, r.Top, r.Width(), r.Height(), tmp.Canvas()->Handle(), 0, 0, fWidth, fHeight,
                       BlendFunction(0x01FF0000));
        } else {
            AlphaBlend(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, fWidth, fHeight, BlendFunction(0x01FF0000));
        }
    } else if (fTransparent) {
        TransparentBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, fWidth, fHeight,
                       ColorToRGB(TransparentColor() & 0xFFFFFF));
    } else {
        StretchBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, fWidth, fHeight, SRCCOPY);
    }
}

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the stream that SaveToPNGStream registered with png_set_write_fn. An
    // exception from the write travels up through libpng to the catch there.
    auto* stream = static_cast<TStream*>(png_get_io_ptr(png));
    stream->WriteBuffer(data, static_cast<Int64>(length));
}
void PngFlush(png_structp) {}
// libpng requires that an error handler does not return. Throwing takes the place of its usual
// longjmp and reaches the clean-up in SaveToPNGStream.
[[noreturn]] void PngError(png_structp, png_const_charp msg) { throw EInvalidOperation(FromUtf8(msg)); }
void PngWarning(png_structp, png_const_charp) {}

} // namespace

// Rewrites the picture as rows of R, G, B, A bytes with straight alpha, top line first, and hands
// them to libpng. The bitmap itself stays unchanged.
void TBitmap::SaveToPNGStream(TStream* stream) const {
    if (fWidth <= 0 || fHeight <= 0) throw EInvalidOperation(u"Cannot save an empty picture");
    std::vector<png_byte> rows(size_t(fWidth) * fHeight * 4);
    for (Integer y = 0; y < fHeight; ++y) {
        const uint32_t* src = ScanLine(y);
        png_byte* dst = &rows[size_t(y) * fWidth * 4];
        for (Integer x = 0; x < fWidth; ++x) {
            uint32_t p = src[x];
            // When alpha is ignored the top byte may well be zero, as in a new bitmap, and writing
            // it would make the file fully transparent.
            uint32_t a = fAlphaFormat == afIgnored ? 255 : p >> 24;
            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // PNG stores straight alpha, so the colours are divided back: 100 at alpha 128 becomes
            // 25500 / 128 = 199. Alpha 0 is left out to avoid dividing by zero.
            if (fAlphaFormat == afPremultiplied && a > 0 && a < 255) {
                r = std::min<uint32_t>(255, r * 255 / a);
                g = std::min<uint32_t>(255, g * 255 / a);
                b = std::min<uint32_t>(255, b * 255 / a);
            }
            dst[4 * x] = png_byte(r);
            dst[4 * x + 1] = png_byte(g);
            dst[4 * x + 2] = png_byte(b);
            dst[4 * x + 3] = png_byte(a);
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null when either structure could not be made; png_destroy_write_struct accepts a png
    // pointer that is null.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw EOutOfMemory(u"Out of memory");
    }
    std::vector<png_bytep> pointers(fHeight);
    // These point into rows, which therefore must not be resized before png_write_image is done.
    for (Integer y = 0; y < fHeight; ++y) pointers[y] = &rows[size_t(y) * fWidth * 4];
    try {
        png_set_write_fn(png, stream, PngWrite, PngFlush);
        png_set_IHDR(png, info, fWidth, fHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
    } catch (...) {
        // libpng's structures have no destructors, so they are freed by hand before the exception
        // goes on.
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
}

void TBitmap::SaveToPNGFile(const String& fileName) const {
    TFileStream fs(fileName, fmCreate);
    SaveToPNGStream(&fs);
}

void SavePictureToPNG(TBitmap* bitmap, const String& fileName) { bitmap->SaveToPNGFile(fileName); }

namespace {

// Writes the low byte first whatever the byte order of the machine, as the BMP format asks; Put32
// does the same for four bytes.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// The top byte is widened to unsigned before the shift, since a value of 128 or more shifted by 24
// does not fit a signed int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

} // namespace

void TBitmap::SaveToStream(TStream* stream) {
    std::vector<uint8_t> h;
    // SetSize allows at most 2^28 pixels, so the byte count stays within 2^30 and fits 32 bits.
    uint32_t dataSize = uint32_t(fPixels.size() * 4);
    h.push_back('B');
    h.push_back('M');
    // The file is two headers of 14 and 40 bytes followed by the pixels: a 10 x 10 picture has 400
    // bytes of data and a total of 454.
    Put32(h, 14 + 40 + dataSize);
    Put32(h, 0);
    Put32(h, 14 + 40);
    Put32(h, 40);
    Put32(h, uint32_t(fWidth));
    // A positive height tells readers that the bottom line comes first, which is the order in
    // memory.
    Put32(h, uint32_t(fHeight));
    Put16(h, 1);
    Put16(h, 32);
    Put32(h, 0);
    Put32(h, dataSize);
    Put32(h, 3780);
    Put32(h, 3780);
    Put32(h, 0);
    Put32(h, 0);
    stream->WriteBuffer(h.data(), Int64(h.size()));
    // The block goes out in one piece: rows are already in file order, and at four bytes per pixel
    // they need no padding.
    if (dataSize) stream->WriteBuffer(fPixels.data(), dataSize);
}

// Accepts 24-bit and 32-bit pictures in either row order. The headers and the length of the stream
// are checked before the current picture is touched, so a rejected file leaves it intact.
// fAlphaFormat keeps its value.
void TBitmap::LoadFromStream(TStream* stream) {
    uint8_t fh[14], ih[40];
    stream->ReadBuffer(fh, 14);
    if (fh[0] != 'B' || fh[1] != 'M') throw EInvalidOperation(u"Bitmap image is not valid");
    stream->ReadBuffer(ih, 40);
    uint32_t ihSize = Get32(ih);
    int32_t w = int32_t(Get32(ih + 4)), h = int32_t(Get32(ih + 8));
    uint16_t bpp = Get16(ih + 14);
    uint32_t compression = Get32(ih + 16);
    if (ihSize < 40 || w <= 0 || h == 0 || (bpp != 24 && bpp != 32) || (compression != 0 && compression != 3))
        throw EInvalidOperation(u"Bitmap image is not valid");
    bool topDown = h < 0;
    // A negative height means that the top line comes first. It is widened before the sign changes
    // because the smallest 32-bit value has no positive counterpart.
    Int64 ah = topDown ? -Int64(h) : h;
    if (Int64(w) * ah > (Int64(1) << 28)) throw EInvalidOperation(u"Bitmap image is not valid");
    // The offset counts from the start of the file, and 54 bytes are read by now. An offset of 138
    // leaves 84 bytes to pass over; one below 54 would point into the headers and is refused.
    Int64 skip = Int64(Get32(fh + 10)) - 54;
    if (skip < 0) throw EInvalidOperation(u"Bitmap image is not valid");
    // Rows in the file are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes
    // and occupy 16.
    size_t rowBytes = ((size_t(w) * bpp / 8) + 3) & ~size_t(3);
    // nothing is allocated for more than the stream holds
    const Int64 left = stream->Size() - stream->Position();
    // The first test also keeps left - skip from going negative in the second.
    if (skip > left || Int64(rowBytes) * ah > left - skip) throw EInvalidOperation(u"Bitmap image is not valid");
    std::vector<uint8_t> pad(static_cast<size_t>(skip));
    if (skip) stream->ReadBuffer(pad.data(), skip);
    std::vector<uint8_t> row(rowBytes);
    // Emptying the picture first keeps the second call from copying old pixels, and forces a new
    // zeroed block even when the size is the same.
    SetSize(0, 0);
    SetSize(w, Integer(ah));
    for (Int64 i = 0; i < ah; ++i) {
        stream->ReadBuffer(row.data(), Int64(rowBytes));
        Integer y = topDown ? Integer(i) : Integer(ah - 1 - i);
        uint32_t* dst = ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            // 32-bit pixels keep their stored alpha. 24-bit ones have none and are made opaque,
            // since zero there would make them invisible once alpha is used.
            if (bpp == 32) dst[x] = Get32(&row[size_t(x) * 4]);
            else dst[x] = 0xFF000000u | row[size_t(x) * 3] | (row[size_t(x) * 3 + 1] << 8) | (row[size_t(x) * 3 + 2] << 16);
        }
    }
    fPixelFormat = bpp == 32 ? pf32bit : pf24bit;
}

void TBitmap::SaveToFile(const String& fileName) {
    TFileStream fs(fileName, fmCreate);
    SaveToStream(&fs);
}

void TBitmap::LoadFromFile(const String& fileName) {
    TFileStream fs(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(&fs);
}

// ---- Icon --------------------------------------------------------------------------------------------------
TIcon::TIcon() : fImage(std::make_unique<TBitmap>()) { fImage->SetAlphaFormat(afDefined); }
TIcon::~TIcon() = default;
// The icon keeps its own bitmap and copies into it, so the source stays independent.
void TIcon::Assign(TPersistent* source) {
    if (auto* i = dynamic_cast<TIcon*>(source)) {
        fImage->Assign(i->fImage.get());
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        fImage->Assign(b);
        // A bitmap with ignored alpha is just relabelled here, so its top bytes start to count as
        // they are; a premultiplied one is converted.
        fImage->SetAlphaFormat(afDefined);
        return;
    }
    TGraphic::Assign(source);
}
Integer TIcon::Width() const { return fImage->Width(); }
Integer TIcon::Height() const { return fImage->Height(); }
void TIcon::SetSize(Integer w, Integer h) { fImage->SetSize(w, h); }
void TIcon::Draw(TCanvas* canvas, const TRect& r) {
    DrawIconEx(canvas->Handle(), r.Left, r.Top, this, r.Width(), r.Height(), 0, nullptr, DI_NORMAL);
}

namespace {

// A glyph of the system icons: each "#" of its rows is a cell of 2 x 2 pixels, the glyph centred on (CX, CY).
template <size_t N> bool OnGlyph(const char* const (&ARows)[N], Integer CX, Integer CY, Integer x, Integer y) {
    constexpr Integer scale = 2;
    const Integer h = static_cast<Integer>(N) * scale, w = static_cast<Integer>(std::strlen(ARows[0])) * scale;
    // An 8-row, 5-column mark centred on (16, 16) is 10 x 16 pixels and covers x 11 to 20 and y 8
    // to 23.
    const Integer gx = x - (CX - w / 2), gy = y - (CY - h / 2);
    // The bounds are tested before the row is indexed, so callers may ask about any pixel of the
    // icon.
    return gx >= 0 && gy >= 0 && gx < w && gy < h && ARows[gy / scale][gx / scale] == '#';
}
// The rows of a mark must have equal length, because OnGlyph takes the width from the first one.
constexpr const char* kQuestionMark[] = {".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", "..#.."};
constexpr const char* kInformationMark[] = {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."};
constexpr const char* kExclamationMark[] = {"#", "#", "#", "#", "#", ".", "#"};

// The pixel (x, y) of a 32 x 32 system icon, straight alpha.
uint32_t SystemIconPixel(Integer id, Integer x, Integer y) {
    constexpr uint32_t none = 0, white = 0xFFFFFFFFu, black = 0xFF000000u;
    // Distances are measured from pixel centres, so the shapes come out symmetric: pixels 15 and
    // 16 lie half a pixel on either side of the middle.
    const double dx = x + 0.5 - 16, dy = y + 0.5 - 16, d = std::sqrt(dx * dx + dy * dy);
    // a round icon: its face colour inside a darker ring
    const auto disc = [&](uint32_t face, uint32_t ring) { return d > 15 ? none : d > 13.5 ? ring : face; };
    switch (id) {
    case IDI_HAND: {
        const uint32_t p = disc(0xFFD92B2Bu, 0xFF8A1010u);
        // Two diagonal bands, one along each direction, cut off at a square of 16 x 16 pixels
        // around the centre.
        const bool cross = std::abs(dx) < 8 && std::abs(dy) < 8 && (std::abs(dx - dy) < 2 || std::abs(dx + dy) < 2);
        return p != none && cross ? white : p;
    }
    case IDI_QUESTION: {
        const uint32_t p = disc(0xFF1F6FC8u, 0xFF0E3E78u);
        return p != none && OnGlyph(kQuestionMark, 16, 16, x, y) ? white : p;
    }
    case IDI_ASTERISK: {
        const uint32_t p = disc(0xFF1F6FC8u, 0xFF0E3E78u);
        return p != none && OnGlyph(kInformationMark, 16, 16, x, y) ? white : p;
    }
    case IDI_EXCLAMATION: {
        // a triangle standing on the bottom edge, its apex at the top centre
        const double half = (y - 2) * 15.0 / 27;
        if (y < 2 || y > 29 || std::abs(dx) > half + 0.5) return none;
        const bool edge = y >= 28 || std::abs(dx) > half - 1.5;
        if (edge) return 0xFF9A7600u;
        return OnGlyph(kExclamationMark, 16, 20, x, y) ? black : 0xFFF5C211u;
    }
    default: {
        // a small window: blue title bar over a white body with a dark outline
        const bool inside = x >= 2 && x < 30 && y >= 4 && y < 28;
        const bool edge = inside && (x == 2 || x == 29 || y == 4 || y == 27);
        return !inside ? none : edge ? 0xFF404040u : y < 10 ? 0xFF0078D7u : white;
    }
    }
}

} // namespace

// Draws the icon pixel by pixel and returns a new object that the caller owns. An id without a
// shape of its own gets the small window.
HICON LoadDefaultIcon(Integer id) {
    auto* icon = new TIcon();
    icon->SetSize(32, 32);
    TBitmap* b = icon->Image();
    for (Integer y = 0; y < 32; ++y) {
        uint32_t* row = b->ScanLine(y);
        for (Integer x = 0; x < 32; ++x) row[x] = SystemIconPixel(id, x, y);
    }
    return icon;
}

// Returns false when there is nothing to draw or no target. The last three parameters are not
// used.
bool DrawIconEx(HDC dc, Integer x, Integer y, TIcon* icon, Integer w, Integer h, Cardinal, void*, Cardinal) {
    if (!dc || !icon || icon->Image()->Empty()) return false;
    // A width or height of zero or less stands for the icon's own, each decided separately.
    if (w <= 0) w = icon->Width();
    if (h <= 0) h = icon->Height();
    TBitmap tmp;
    tmp.Assign(icon->Image());
    // SetAlphaFormat multiplies the colours just when it comes from afDefined. An image whose
    // alpha was ignored has to pass through that state, or it would be relabelled without being
    // multiplied.
    tmp.SetAlphaFormat(afDefined);
    tmp.SetAlphaFormat(afPremultiplied);
    return AlphaBlend(dc, x, y, w, h, tmp.Canvas()->Handle(), 0, 0, tmp.Width(), tmp.Height(),
                      BlendFunction(0x01FF0000));
}

// ---- Canvas ------------------------------------------------------------------------------------------------
TCanvas::TCanvas() = default;

TMeasureCanvas::TMeasureCanvas(TFont* AFont) {
    c.SetHandle(GetDC(0));
    c.Font()->Assign(AFont);
}

TMeasureCanvas::~TMeasureCanvas() {
    // The context has to be released before SetHandle(nullptr) lets go of it, since Handle() would
    // no longer return it afterwards.
    ReleaseDC(0, c.Handle());
    c.SetHandle(nullptr);
}

// fDC is initialised from fOwnDC, so the class must declare fOwnDC first: members are initialised
// in the order of their declaration.
TCanvas::TCanvas(TBitmap* bitmap) : fOwnDC(new TDeviceContext(bitmap)), fDC(fOwnDC) {}

// A context given to SetHandle stays with its giver; just the one made for a bitmap is deleted.
TCanvas::~TCanvas() { delete fOwnDC; }

// Besides returning the context, each call overwrites its font, pen, brush and text settings with
// the canvas's own. Values written straight into the state last until the next call.
HDC TCanvas::Handle() {
    if (!fDC) throw EInvalidOperation(u"Canvas does not allow drawing");
    RequiredState();
    return fDC;
}

// The reverse of RequiredState for the font: it reads the context into a TFont. The setters raise
// a change event for each property that differs, and the charset is left alone.
void GetDCFont(HDC dc, TFont* font) {
    if (!dc || !font) return;
    const TDcState& s = dc->St;
    font->SetName(s.Font.Name);
    font->SetHeight(s.Font.Height);
    font->SetStyle(s.Font.Style);
    font->SetOrientation(s.Font.Orientation);
    font->SetPitch(s.Font.Pitch);
    font->SetColor(s.TextColor);
}

// Null returns the canvas to its own context, or to none if it was made without a bitmap, in which
// case Handle() throws.
void TCanvas::SetHandle(HDC dc) { fDC = dc ? dc : fOwnDC; }
bool TCanvas::HandleAllocated() const { return fDC != nullptr; }

void TCanvas::RequiredState() {
    if (!fDC) throw EInvalidOperation(u"Canvas does not allow drawing");
    TDcState& s = fDC->St;
    s.Font.Name = fFont.Name();
    s.Font.Height = fFont.Height();
    s.Font.Style = fFont.Style();
    s.Font.Orientation = fFont.Orientation();
    s.Font.Pitch = fFont.Pitch();
    s.TextColor = fFont.Color();
    s.PenColor = fPen.Color();
    s.PenWidth = fPen.Width();
    s.PenStyle = fPen.Style();
    s.BrushColor = fBrush.Color();
    s.BrushStyle = fBrush.Style();
    // Text is drawn on the brush's colour unless the brush is clear.
    s.BkColor = fBrush.Color();
    s.BkMode = fBrush.Style() == bsClear ? TRANSPARENT : OPAQUE;
}

namespace {

void SetSource(cairo_t* cr, TColor c) {
    // Resolved first, so that the three components can be read from a plain RGB value; cairo takes
    // them in the range 0 to 1.
    c = ColorToRGB(c);
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

bool PenVisible(const TDcState& s) { return s.PenStyle != psClear && s.PenWidth >= 0; }
bool BrushVisible(const TDcState& s) { return s.BrushStyle != bsClear; }

// Whether pixel number N of a styled one-pixel line is drawn.
bool PenDot(TPenStyle style, Integer n) {
    // Each pattern repeats over a fixed count of pixels. A dash is 6 drawn and 3 skipped;
    // psDashDot draws pixels 0 to 5 and pixel 8 of every 12.
    switch (style) {
    case psDash: return n % 9 < 6;
    case psDot:
    case psAlternate: return n % 2 == 0;
    case psDashDot: return (n % 12) < 6 || (n % 12) == 8;
    case psDashDotDot: return (n % 14) < 6 || (n % 14) == 8 || (n % 14) == 10;
    default: return true;
    }
}

// A one-pixel line without its last point (Bresenham).
void ThinLine(HDC dc, TPoint a, TPoint b, TColor c, TPenStyle style) {
    uint32_t px = ColorToPixel(c);
    TPoint da = dc->ToDevice(a.X, a.Y), db = dc->ToDevice(b.X, b.Y);
    // dy is kept negative, so that a single error term dx + dy serves both directions and all
    // slopes.
    Integer dx = std::abs(db.X - da.X), dy = -std::abs(db.Y - da.Y);
    Integer sx = da.X < db.X ? 1 : -1, sy = da.Y < db.Y ? 1 : -1;
    Integer err = dx + dy, x = da.X, y = da.Y, n = 0;
    // Stops before the end point, so joined lines don't draw their common point twice and a line
    // of no length draws nothing. From (0, 0) to (3, 1) it sets (0, 0), (1, 0) and (2, 1).
    while (!(x == db.X && y == db.Y)) {
        // n advances for clipped pixels too, since PenDot comes first; otherwise the dashes would
        // shift with the clip region.
        if (PenDot(style, n++) && dc->IsVisible(x, y)) dc->Bitmap->ScanLine(y)[x] = px;
        // Taken once before both tests, because the first one changes err and the second must
        // still judge the old value.
        Integer e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void WideLine(HDC dc, TPoint a, TPoint b, const TDcState& s) {
    cairo_t* cr = dc->Begin(false);
    // Without a cairo context nothing is drawn, and End is not called, as it pairs with a Begin
    // that succeeded.
    if (!cr) return;
    SetSource(cr, s.PenColor);
    cairo_set_line_width(cr, s.PenWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Half a pixel moves the line from the corner of a pixel to its centre.
    cairo_move_to(cr, a.X + 0.5, a.Y + 0.5);
    cairo_line_to(cr, b.X + 0.5, b.Y + 0.5);
    cairo_stroke(cr);
    dc->End();
}

// Fills with the brush, then strokes with the pen. The path is built twice because cairo_fill
// consumes it, and because the outline gets an inset of half the pen width that lets a shape keep
// its border inside its rectangle.
void PathFillStroke(HDC dc, const TDcState& s, const std::function<void(cairo_t*, double inset)>& path) {
    cairo_t* cr = dc->Begin(false);
    if (!cr) return;
    if (BrushVisible(s)) {
        SetSource(cr, s.BrushColor);
        path(cr, 0);
        cairo_fill(cr);
    }
    if (PenVisible(s) && s.PenWidth > 0) {
        SetSource(cr, s.PenColor);
        double w = std::max(1, s.PenWidth);
        cairo_set_line_width(cr, w);
        path(cr, w / 2);
        cairo_stroke(cr);
    }
    dc->End();
}

} // namespace

void TCanvas::LineTo(Integer x, Integer y) {
    HDC dc = Handle();
    const TDcState& s = dc->St;
    if (PenVisible(s)) {
        // Widths 0 and 1 take the exact pixel line; anything wider is stroked by cairo.
        if (s.PenWidth <= 1) ThinLine(dc, fPenPos, {x, y}, s.PenColor, s.PenStyle);
        else WideLine(dc, fPenPos, {x, y}, s);
    }
    // The position moves even when the pen is invisible, so the next LineTo starts where this one
    // ended.
    fPenPos = {x, y};
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    if (points.empty()) return;
    // LineTo moves the pen position, so it is put back at the end and the call leaves it as it
    // was.
    TPoint keep = fPenPos;
    MoveTo(points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
    fPenPos = keep;
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    if (points.size() < 2) return;
    HDC dc = Handle();
    PathFillStroke(dc, dc->St, [&](cairo_t* cr, double) {
        cairo_move_to(cr, points[0].X + 0.5, points[0].Y + 0.5);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].X + 0.5, points[i].Y + 0.5);
        // Closing joins the last point to the first, so callers need not repeat the first point.
        cairo_close_path(cr);
    });
}

void TCanvas::Rectangle(const TRect& r0) {
    HDC dc = Handle();
    const TDcState& s = dc->St;
    // Corners given in the wrong order are sorted, since the filling and the frames below rely on
    // Left <= Right and Top <= Bottom.
    TRect r(std::min(r0.Left, r0.Right), std::min(r0.Top, r0.Bottom), std::max(r0.Left, r0.Right),
            std::max(r0.Top, r0.Bottom));
    Integer pw = PenVisible(s) ? std::max(1, s.PenWidth) : 0;
    if (BrushVisible(s)) {
        TRect inner = r;
        // The filling leaves out the border: a pen of width 3 on (0, 0, 10, 10) fills (3, 3, 7,
        // 7).
        inner.Inflate(-pw, -pw);
        // Without a border the right column and bottom row are left out, so (0, 0, 10, 10) fills 9
        // x 9 pixels.
        if (!PenVisible(s)) inner = TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
        FillRectColor(dc, inner, s.BrushColor);
    }
    if (pw > 0) {
        // A wide border is made of nested one-pixel frames going inwards, so it never extends
        // beyond r; the loop ends early once the frames have met in the middle.
        for (Integer i = 0; i < pw; ++i) {
            TRect q = r;
            q.Inflate(-i, -i);
            if (q.IsEmpty()) break;
            // The four sides run round the frame, each omitting its last point, which the next
            // side draws as its first.
            ThinLine(dc, {q.Left, q.Top}, {q.Right - 1, q.Top}, s.PenColor, s.PenStyle);
            ThinLine(dc, {q.Right - 1, q.Top}, {q.Right - 1, q.Bottom - 1}, s.PenColor, s.PenStyle);
            ThinLine(dc, {q.Right - 1, q.Bottom - 1}, {q.Left, q.Bottom - 1}, s.PenColor, s.PenStyle);
            ThinLine(dc, {q.Left, q.Bottom - 1}, {q.Left, q.Top}, s.PenColor, s.PenStyle);
        }
    }
}

void TCanvas::RoundRect(const TRect& r, Integer cx, Integer cy) {
    HDC dc = Handle();
    PathFillStroke(dc, dc->St, [&](cairo_t* cr, double inset) {
        // For the outline the path runs half a pen width inside r: with (0, 0, 10, 10) and width 1
        // it goes from 0.5 to 9.5 and the stroke covers 0 to 10. The filling, with inset 0, runs
        // from 0 to 9.
        double l = r.Left + inset, t = r.Top + inset, rr = r.Right - 1 + (inset > 0 ? 1 - inset : 0),
               b = r.Bottom - 1 + (inset > 0 ? 1 - inset : 0);
        if (inset == 0) {
            rr = r.Right - 1;
            b = r.Bottom - 1;
        }
        // cx and cy are the full width and height of the corner ellipse, so the radii are their
        // halves, limited to half the side so that opposite corners can't overlap.
        double rx = std::min<double>(cx / 2.0, (rr - l) / 2), ry = std::min<double>(cy / 2.0, (b - t) / 2);
        // Square corners need no arcs, and a radius of zero would give cairo a scale it can't
        // invert.
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr, l, t, rr - l, b - t);
            return;
        }
        cairo_save(cr);
        cairo_new_sub_path(cr);
        // Draws a unit circle scaled to the two radii. The scale is undone at once, while the path
        // keeps its points, so the later stroke has an even width.
        auto corner = [&](double x, double y, double a1, double a2) {
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a1, a2);
            cairo_restore(cr);
        };
        // The corners go clockwise from the top right; cairo_arc adds the straight side from the
        // end of the previous arc.
        corner(rr - rx, t + ry, -M_PI / 2, 0);
        corner(rr - rx, b - ry, 0, M_PI / 2);
        corner(l + rx, b - ry, M_PI / 2, M_PI);
        corner(l + rx, t + ry, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_restore(cr);
    });
}

void TCanvas::Ellipse(const TRect& r) {
    HDC dc = Handle();
    PathFillStroke(dc, dc->St, [&](cairo_t* cr, double inset) {
        double w = r.Width() - 1 - 2 * inset, h = r.Height() - 1 - 2 * inset;
        if (inset == 0) {
            w = r.Width() - 1;
            h = r.Height() - 1;
        }
        // A shape without extent is skipped, as a scale of zero would put the cairo context into
        // an error state.
        if (w <= 0 || h <= 0) return;
        cairo_save(cr);
        // The centre moves by half a pixel for the outline. For r 10 wide and a pen of 1 the
        // outline path runs from 1 to 9, while the filling runs from 0 to 9.
        cairo_translate(cr, r.Left + (r.Width() - 1) / 2.0 + 0.5 * (inset > 0), r.Top + (r.Height() - 1) / 2.0 + 0.5 * (inset > 0));
        cairo_scale(cr, w / 2, h / 2);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // Restored before the caller strokes, so the pen is not stretched along with the circle.
        cairo_restore(cr);
    });
}

namespace {

// Whether the hatch of Style covers device pixel (X, Y) (an 8-pixel pattern).
bool Hatch(TBrushStyle style, Integer x, Integer y) {
    // The mask also brings negative coordinates into 0 to 7: -1 becomes 7, so the pattern
    // continues without a break across zero.
    x &= 7;
    y &= 7;
    switch (style) {
    case bsHorizontal: return y == 7;
    case bsVertical: return x == 7;
    case bsFDiagonal: return x == y;
    case bsBDiagonal: return x == 7 - y;
    case bsCross: return x == 7 || y == 7;
    case bsDiagCross: return x == y || x == 7 - y;
    default: return true;
    }
}

} // namespace

void TCanvas::FillRect(const TRect& r) {
    HDC dc = Handle();
    const TDcState& s = dc->St;
    if (s.BrushStyle == bsClear) return;
    if (s.BrushStyle == bsSolid) {
        FillRectColor(dc, r, s.BrushColor);
        return;
    }
    uint32_t px = ColorToPixel(s.BrushColor);
    // The hatch is tied to device coordinates, so adjoining fills line up. Pixels between its
    // lines keep what they had.
    for (const TRect& v : dc->Visible(dc->ToDevice(r)))
        for (Integer y = v.Top; y < v.Bottom; ++y) {
            uint32_t* row = dc->Bitmap->ScanLine(y);
            for (Integer x = v.Left; x < v.Right; ++x)
                if (Hatch(s.BrushStyle, x, y)) row[x] = px;
        }
}

// Draws a one-pixel frame in the brush's colour whatever the brush's style; the pen plays no part.
void TCanvas::FrameRect(const TRect& r) {
    HDC dc = Handle();
    TColor c = dc->St.BrushColor;
    if (r.IsEmpty()) return;
    FillRectColor(dc, TRect(r.Left, r.Top, r.Right, r.Top + 1), c);
    FillRectColor(dc, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), c);
    FillRectColor(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), c);
    FillRectColor(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), c);
}

void TCanvas::DrawFocusRect(const TRect& r) { ::DrawFocusRect(Handle(), r); }

void TCanvas::FloodFill(Integer x, Integer y, TColor color, TFillStyle style) {
    HDC dc = Handle();
    TPoint d = dc->ToDevice(x, y);
    if (!dc->IsVisible(d.X, d.Y)) return;
    // Colours are compared without the alpha byte, so pixels of equal colour match whatever their
    // alpha.
    uint32_t key = ColorToPixel(color) & 0x00FFFFFF;
    uint32_t fill = ColorToPixel(dc->St.BrushColor);
    TBitmap* b = dc->Bitmap;
    auto inside = [&](Integer px, Integer py) {
        if (!dc->IsVisible(px, py)) return false;
        uint32_t v = b->ScanLine(py)[px] & 0x00FFFFFF;
        // With fsSurface the fill covers connected pixels of the given colour; otherwise it covers
        // everything up to a border of that colour.
        return style == fsSurface ? v == key : v != key;
    };
    if (!inside(d.X, d.Y) || (b->ScanLine(d.Y)[d.X] == fill)) return;
    // Marks pixels already filled. When filling up to a border a painted pixel still counts as
    // inside, so without the marks the loop would not end.
    std::vector<uint8_t> seen(size_t(b->Width()) * b->Height(), 0);
    std::vector<TPoint> stack{d};
    while (!stack.empty()) {
        TPoint p = stack.back();
        stack.pop_back();
        // A pixel can be pushed from above and from below, or be painted since it was pushed, so
        // it is tested again when popped.
        if (seen[size_t(p.Y) * b->Width() + p.X] || !inside(p.X, p.Y)) continue;
        // The popped pixel is widened to the whole run on its line, which is painted at once; the
        // pixels above and below the run go on the stack.
        Integer l = p.X, r = p.X;
        while (l - 1 >= 0 && !seen[size_t(p.Y) * b->Width() + l - 1] && inside(l - 1, p.Y)) --l;
        while (r + 1 < b->Width() && !seen[size_t(p.Y) * b->Width() + r + 1] && inside(r + 1, p.Y)) ++r;
        uint32_t* row = b->ScanLine(p.Y);
        for (Integer i = l; i <= r; ++i) {
            row[i] = fill;
            seen[size_t(p.Y) * b->Width() + i] = 1;
            if (p.Y > 0) stack.push_back({i, p.Y - 1});
            if (p.Y + 1 < b->Height()) stack.push_back({i, p.Y + 1});
        }
    }
}

TColor TCanvas::Pixel(Integer x, Integer y) { return GetPixel(Handle(), x, y); }
void TCanvas::SetPixel(Integer x, Integer y, TColor c) { ::SetPixel(Handle(), x, y, c); }

void TCanvas::Draw(Integer x, Integer y, TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
    if (graphic && !graphic->Empty()) graphic->Draw(this, r);
}

void TCanvas::CopyRect(const TRect& dst, TCanvas* src, const TRect& s) {
    StretchBlt(Handle(), dst.Left, dst.Top, dst.Width(), dst.Height(), src->Handle(), s.Left, s.Top, s.Width(),
               s.Height(), SRCCOPY);
}

void TCanvas::TextOut(Integer x, Integer y, const String& text) {
    ::TextOut(Handle(), x, y, text);
    // The pen position moves to the right end of the text, so that a following LineTo or text can
    // continue from there.
    fPenPos = {x + TextWidth(text), y};
}

void TCanvas::TextRect(const TRect& r, Integer x, Integer y, const String& text) {
    HDC dc = Handle();
    // The clip set for this text must not stay on the context, so the state is saved here, and the
    // -1 below restores that most recent save.
    SaveDC(dc);
    IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    ::TextOut(dc, x, y, text);
    RestoreDC(dc, -1);
}

// r is handed on by reference, so a change that DrawText makes to it reaches the caller.
Integer TCanvas::TextRect(TRect& r, const String& text, Cardinal flags) { return ::DrawText(Handle(), text, r, flags); }

TSize TCanvas::TextExtent(const String& text) {
    TSize s;
    // Handle() writes the current font into the context first, so the size is measured with the
    // font the text would be drawn in.
    GetTextExtentPoint32(Handle(), text, s);
    return s;
}
