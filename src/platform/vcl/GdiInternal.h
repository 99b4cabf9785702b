// Inside of the graphics unit: the device context and the region, shared by its source files only.
#pragma once

#include <cairo.h>

#include "platform/vcl/Graphics.h"

class TRegion {
public:
    TRegion() : fRgn(cairo_region_create()) {}
    explicit TRegion(const TRect& r);
    ~TRegion() { cairo_region_destroy(fRgn); }
    TRegion(const TRegion&) = delete;
    TRegion& operator=(const TRegion&) = delete;
    cairo_region_t* Get() const { return fRgn; }
    void Set(cairo_region_t* r) {
        cairo_region_destroy(fRgn);
        fRgn = r;
    }

private:
    cairo_region_t* fRgn;
};

// What a font selection means for rendering.
struct TFontSpec {
    String Name = u"Tahoma";
    Integer Height = -11;
    TFontStyles Style;
    Integer Orientation = 0;
    TFontPitch Pitch = fpDefault;
    bool operator==(const TFontSpec&) const = default;
};

struct TDcState {
    TPoint WindowOrg;
    TPoint ViewportOrg;
    cairo_region_t* Clip = nullptr; // device coordinates, owned; nullptr: none
    TColor TextColor = clBlack;
    TColor BkColor = clWhite;
    Integer BkMode = OPAQUE;
    Integer StretchMode = BLACKONWHITE;
    TFontSpec Font;
    TColor PenColor = clBlack;
    Integer PenWidth = 1;
    TPenStyle PenStyle = psSolid;
    TColor BrushColor = clWhite;
    TBrushStyle BrushStyle = bsSolid;
};

struct TDeviceContext {
    explicit TDeviceContext(TBitmap* bitmap) : Bitmap(bitmap) {}
    ~TDeviceContext();
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    TBitmap* Bitmap;
    TDcState St;
    std::vector<TDcState> Saved;

    // A cairo context whose user space is the logical space of the context, clipped; nullptr when the
    // bitmap has no pixels. End after drawing.
    cairo_t* Begin(bool antialias);
    void End();
    void DropSurface();

    TPoint ToDevice(Integer x, Integer y) const {
        return {x - St.WindowOrg.X + St.ViewportOrg.X, y - St.WindowOrg.Y + St.ViewportOrg.Y};
    }
    TRect ToDevice(const TRect& r) const {
        TPoint a = ToDevice(r.Left, r.Top);
        return {a.X, a.Y, a.X + r.Width(), a.Y + r.Height()};
    }
    TPoint ToLogical(Integer x, Integer y) const {
        return {x + St.WindowOrg.X - St.ViewportOrg.X, y + St.WindowOrg.Y - St.ViewportOrg.Y};
    }
    // The rectangles (device coordinates) where drawing may land: the clip within the bitmap.
    std::vector<TRect> Visible() const;
    std::vector<TRect> Visible(const TRect& deviceRect) const;
    bool IsVisible(Integer dx, Integer dy) const;

private:
    cairo_surface_t* fSurface = nullptr;
    cairo_t* fCr = nullptr;
    const void* fSurfaceData = nullptr;
    Integer fSurfaceW = 0, fSurfaceH = 0;
};

// 0x00BBGGRR to an opaque pixel value (blue in the low byte).
inline uint32_t ColorToPixel(TColor c) {
    c = ColorToRGB(c);
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline TColor PixelToColor(uint32_t p) { return RGB(Byte(p >> 16), Byte(p >> 8), Byte(p)); }

// Fills device rectangle R of the context with an opaque pixel value, within the clip.
void FillDevice(HDC dc, const TRect& deviceRect, uint32_t pixel);
