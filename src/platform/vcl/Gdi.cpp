// Device contexts, regions and pixel transfers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vcl/GdiInternal.h"

// ---- Regions -----------------------------------------------------------------------------------------------
namespace {

// A width or height below zero becomes zero, so a rectangle with swapped edges turns into an empty
// one here. Callers that want swapped corners accepted run them through Normalized first.
cairo_rectangle_int_t CairoRect(const TRect& r) {
    return {r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height())};
}

// Classifies by the number of rectangles cairo holds for the region: none, one, or several. The
// region and clip calls below return this value, and a rectangular region with a hole cut in it
// therefore counts as complex.
Integer RegionKind(cairo_region_t* r) {
    int n = cairo_region_num_rectangles(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Sorts each pair of coordinates, so (10, 8, 2, 3) becomes (2, 3, 10, 8) and corners may be given
// in either order.
TRect Normalized(Integer l, Integer t, Integer r, Integer b) {
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

} // namespace

// Does not sort the corners: because CairoRect clamps sizes, a reversed rectangle gives an empty
// region.
TRegion::TRegion(const TRect& r) {
    cairo_rectangle_int_t cr = CairoRect(r);
    fRgn = cairo_region_create_rectangle(&cr);
}

// The caller owns the returned region and releases it with DeleteObject.
HRGN CreateRectRgn(Integer l, Integer t, Integer r, Integer b) { return new TRegion(Normalized(l, t, r, b)); }
HRGN CreateRectRgnIndirect(const TRect& r) { return CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom); }

// The platform's rounded region leaves out the last column and row of the given rectangle.
HRGN CreateRoundRectRgn(Integer l, Integer t, Integer r, Integer b, Integer w, Integer h) {
    // Builds the shape one pixel row at a time: for each row it works out how far the corner
    // ellipse pulls in both ends and adds the remaining span to the region.
    TRect box = Normalized(l, t, r, b);
    box.Right -= 1;
    box.Bottom -= 1;
    auto* rgn = new TRegion();
    // A rectangle that is empty after losing its last column and row gives an empty region, not
    // null, so the caller still has an object to delete.
    if (box.IsEmpty()) return rgn;
    // The two sizes are the full diameters of the corner ellipse, hence the halving. Capping them
    // at the box keeps the left and right, or top and bottom, corners from crossing.
    double rx = std::min(std::abs(w), box.Width()) / 2.0;
    double ry = std::min(std::abs(h), box.Height()) / 2.0;
    for (Integer y = box.Top; y < box.Bottom; ++y) {
        double inset = 0;
        // The row is measured at its centre. The distance dy stays zero for rows between the
        // corner arcs, and these keep their full width.
        double cy = y + 0.5;
        double dy = 0;
        if (ry > 0 && cy < box.Top + ry) dy = box.Top + ry - cy;
        else if (ry > 0 && cy > box.Bottom - ry) dy = cy - (box.Bottom - ry);
        if (dy > 0 && rx > 0) {
            // Ellipse equation solved for the half width at height dy. For corners (0, 0, 11, 11)
            // with diameters 10, the box is 10 by 10 and both radii are 5; row 0 has dy 4.5, q
            // 0.19 and an inset of about 2.82, rounded to 3, so the row covers columns 3 to 6. The
            // max guards the square root against a slightly negative q from rounding.
            double q = 1.0 - (dy / ry) * (dy / ry);
            inset = rx - rx * std::sqrt(std::max(0.0, q));
        }
        Integer li = box.Left + static_cast<Integer>(std::lround(inset));
        Integer ri = box.Right - static_cast<Integer>(std::lround(inset));
        if (ri > li) {
            cairo_rectangle_int_t cr{li, y, ri - li, 1};
            cairo_region_union_rectangle(rgn->Get(), &cr);
        }
    }
    return rgn;
}

// An ellipse is a rounded rectangle whose corner diameters span the whole box. The diameters
// passed are one larger than the trimmed box, and CreateRoundRectRgn cuts them down to fit.
HRGN CreateEllipticRgn(Integer l, Integer t, Integer r, Integer b) {
    TRect box = Normalized(l, t, r, b);
    return CreateRoundRectRgn(box.Left, box.Top, box.Right, box.Bottom, box.Width(), box.Height());
}

// Rebuilds a region from the header and rectangle array that GetRegionData writes. The first
// argument is ignored, so no transform is applied.
HRGN ExtCreateRegion(const void*, Cardinal size, const void* data) {
    if (!data || size < sizeof(RGNDATAHEADER)) return nullptr;
    // Header and rectangles are copied out with memcpy because the caller's buffer need not be
    // aligned for these types.
    RGNDATAHEADER h;
    std::memcpy(&h, data, sizeof h);
    if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != 1) return nullptr;
    // Dividing the space left, rather than multiplying the count, means a huge count cannot
    // overflow and slip past the test. The subtraction is sound because size was checked against
    // the header above.
    if (h.nCount > (size - sizeof h) / sizeof(TRect)) return nullptr;
    auto* rgn = new TRegion();
    const auto* p = static_cast<const uint8_t*>(data) + sizeof h;
    for (Cardinal i = 0; i < h.nCount; ++i) {
        TRect r;
        std::memcpy(&r, p + i * sizeof(TRect), sizeof r);
        // Empty rectangles are skipped, so a block holding nothing else yields an empty region.
        if (r.IsEmpty()) continue;
        cairo_rectangle_int_t cr = CairoRect(r);
        cairo_region_union_rectangle(rgn->Get(), &cr);
    }
    return rgn;
}

Integer CombineRgn(HRGN dst, HRGN a, HRGN b, Integer mode) {
    // The second source may be null for RGN_COPY, which does not read it.
    if (!dst || !a || (mode != RGN_COPY && !b)) return ERROR;
    // Works on a copy, so dst may be the same region as a or b and neither source changes unless
    // it is also the target.
    cairo_region_t* res = cairo_region_copy(a->Get());
    switch (mode) {
    case RGN_AND: cairo_region_intersect(res, b->Get()); break;
    case RGN_OR: cairo_region_union(res, b->Get()); break;
    case RGN_XOR: cairo_region_xor(res, b->Get()); break;
    case RGN_DIFF: cairo_region_subtract(res, b->Get()); break;
    case RGN_COPY: break;
    // On this path res has not been handed to dst, so it must be freed here; dst keeps its old
    // contents.
    default: cairo_region_destroy(res); return ERROR;
    }
    // dst takes over res, which is why it is not destroyed here and can still be read for the
    // return value.
    dst->Set(res);
    return RegionKind(res);
}

Integer OffsetRgn(HRGN rgn, Integer dx, Integer dy) {
    if (!rgn) return ERROR;
    cairo_region_translate(rgn->Get(), dx, dy);
    return RegionKind(rgn->Get());
}

bool PtInRegion(HRGN rgn, Integer x, Integer y) { return rgn && cairo_region_contains_point(rgn->Get(), x, y); }

// A partial overlap is enough; the rectangle need not lie wholly inside.
bool RectInRegion(HRGN rgn, const TRect& r) {
    if (!rgn || r.IsEmpty()) return false;
    cairo_rectangle_int_t cr = CairoRect(r);
    return cairo_region_contains_rectangle(rgn->Get(), &cr) != CAIRO_REGION_OVERLAP_OUT;
}

// Two null handles do not count as equal.
bool EqualRgn(HRGN a, HRGN b) { return a && b && cairo_region_equal(a->Get(), b->Get()); }

Integer GetRgnBox(HRGN rgn, TRect& r) {
    if (!rgn) return ERROR;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(rgn->Get(), &e);
    // An empty region reports a default rectangle instead of whatever position cairo keeps for its
    // extents.
    r = cairo_region_is_empty(rgn->Get()) ? TRect() : Bounds(e.x, e.y, e.width, e.height);
    return RegionKind(rgn->Get());
}

std::vector<TRect> RegionRects(HRGN rgn) {
    std::vector<TRect> out;
    if (!rgn) return out;
    int n = cairo_region_num_rectangles(rgn->Get());
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t e;
        cairo_region_get_rectangle(rgn->Get(), i, &e);
        out.push_back(Bounds(e.x, e.y, e.width, e.height));
    }
    return out;
}

// Meant to be called twice: with null data it returns the byte count needed, then with a buffer it
// fills it. A buffer that is too small gives 0 and is left untouched.
Cardinal GetRegionData(HRGN rgn, Cardinal size, void* data) {
    if (!rgn) return 0;
    std::vector<TRect> rects = RegionRects(rgn);
    Cardinal need = static_cast<Cardinal>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(TRect));
    if (!data) return need;
    if (size < need) return 0;
    RGNDATAHEADER h;
    h.nCount = static_cast<Cardinal>(rects.size());
    h.nRgnSize = static_cast<Cardinal>(rects.size() * sizeof(TRect));
    GetRgnBox(rgn, h.rcBound);
    std::memcpy(data, &h, sizeof h);
    if (!rects.empty()) std::memcpy(static_cast<uint8_t*>(data) + sizeof h, rects.data(), rects.size() * sizeof(TRect));
    return need;
}

// Clips selected from this region stay valid after the deletion, since ExtSelectClipRgn stores a
// copy.
bool DeleteObject(HRGN rgn) {
    if (!rgn) return false;
    delete rgn;
    return true;
}

// ---- Device contexts ---------------------------------------------------------------------------------------
TDeviceContext::~TDeviceContext() {
    // The clip regions are raw cairo pointers, and the current state and each saved state hold
    // their own, so all of them have to be released one by one.
    DropSurface();
    if (St.Clip) cairo_region_destroy(St.Clip);
    for (auto& s : Saved)
        if (s.Clip) cairo_region_destroy(s.Clip);
}

// Also clears the remembered memory address, so the next Begin builds a new surface.
void TDeviceContext::DropSurface() {
    if (fCr) cairo_destroy(fCr);
    if (fSurface) cairo_surface_destroy(fSurface);
    fCr = nullptr;
    fSurface = nullptr;
    fSurfaceData = nullptr;
}

// Prepares a cairo context over the bitmap's own memory, in logical coordinates with the clip
// applied. Returns null when there is no bitmap or it has no area, so callers must test the
// result. End should follow the drawing.
cairo_t* TDeviceContext::Begin(bool antialias) {
    if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return nullptr;
    Integer w = Bitmap->Width(), h = Bitmap->Height();
    // The surface is kept between calls and rebuilt when the bitmap's memory address or size
    // differs, as cairo would otherwise draw into the old buffer.
    if (!fSurface || fSurfaceData != Bitmap->Memory() || fSurfaceW != w || fSurfaceH != h) {
        DropSurface();
        // The memory holds the rows bottom-up: cairo sees the picture upside down and the matrix turns it.
        fSurface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Bitmap->Memory()),
                                                       CAIRO_FORMAT_ARGB32, w, h, w * 4);
        fCr = cairo_create(fSurface);
        fSurfaceData = Bitmap->Memory();
        fSurfaceW = w;
        fSurfaceH = h;
    }
    // Transfers, fills and SetPixel write to the memory directly, so cairo must be told that its
    // view of the pixels may be stale.
    cairo_surface_mark_dirty(fSurface);
    // A reused context still carries the matrix, clip and path of the last drawing. Settings not
    // reset here, such as the source colour or line width, carry over while the surface is kept,
    // so drawing code has to set them itself.
    cairo_identity_matrix(fCr);
    cairo_reset_clip(fCr);
    cairo_new_path(fCr);
    cairo_matrix_t flip;
    // Maps y to h - y: in a bitmap 100 high, the top edge y = 0 lands at 100, the end of the
    // memory, where the top row is stored.
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, h);
    cairo_set_matrix(fCr, &flip);
    // The clip is in device coordinates, so it must be set after the flip but before the origin
    // shift below; otherwise moving the origin would move the clip too.
    if (St.Clip) {
        int n = cairo_region_num_rectangles(St.Clip);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t e;
            cairo_region_get_rectangle(St.Clip, i, &e);
            cairo_rectangle(fCr, e.x, e.y, e.width, e.height);
        }
        // An empty clip region must hide everything, unlike a null one, which means no clip at
        // all.
        if (n == 0) cairo_rectangle(fCr, 0, 0, 0, 0);
        cairo_clip(fCr);
    }
    // Device position is logical plus viewport origin minus window origin: with window origin 10
    // and viewport origin 3, logical 12 is drawn at 5.
    cairo_translate(fCr, St.ViewportOrg.X - St.WindowOrg.X, St.ViewportOrg.Y - St.WindowOrg.Y);
    cairo_set_antialias(fCr, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(fCr, CAIRO_OPERATOR_OVER);
    return fCr;
}

void TDeviceContext::End() {
    // Pushes any drawing cairo still holds back into the bitmap memory, which the direct pixel
    // code reads without going through cairo.
    if (fSurface) cairo_surface_flush(fSurface);
}

std::vector<TRect> TDeviceContext::Visible() const {
    TRect bounds(0, 0, Bitmap ? Bitmap->Width() : 0, Bitmap ? Bitmap->Height() : 0);
    return Visible(bounds);
}

// Cuts a device rectangle to the bitmap and then to the clip. The pieces lie inside the bitmap,
// which lets the pixel loops index rows without checks of their own. No bitmap, or nothing in
// view, gives an empty list.
std::vector<TRect> TDeviceContext::Visible(const TRect& deviceRect) const {
    std::vector<TRect> out;
    TRect bounds(0, 0, Bitmap ? Bitmap->Width() : 0, Bitmap ? Bitmap->Height() : 0);
    TRect area;
    if (!IntersectRect(area, bounds, deviceRect)) return out;
    if (!St.Clip) {
        out.push_back(area);
        return out;
    }
    int n = cairo_region_num_rectangles(St.Clip);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t e;
        cairo_region_get_rectangle(St.Clip, i, &e);
        TRect r;
        if (IntersectRect(r, area, Bounds(e.x, e.y, e.width, e.height))) out.push_back(r);
    }
    return out;
}

// Takes device coordinates, and is the per-pixel counterpart of Visible.
bool TDeviceContext::IsVisible(Integer dx, Integer dy) const {
    if (!Bitmap || dx < 0 || dy < 0 || dx >= Bitmap->Width() || dy >= Bitmap->Height()) return false;
    return !St.Clip || cairo_region_contains_point(St.Clip, dx, dy);
}

namespace {

cairo_region_t* CopyClip(const cairo_region_t* r) { return r ? cairo_region_copy(r) : nullptr; }

} // namespace

Integer SaveDC(HDC dc) {
    if (!dc) return 0;
    TDcState copy = dc->St;
    // Copying the state copies just the pointer, so the clip needs a duplicate; sharing it would
    // let a later clip change alter the saved state and free the region twice.
    copy.Clip = CopyClip(dc->St.Clip);
    dc->Saved.push_back(copy);
    // The result is the 1-based level that RestoreDC accepts.
    return static_cast<Integer>(dc->Saved.size());
}

bool RestoreDC(HDC dc, Integer saved) {
    if (!dc) return false;
    Integer n = static_cast<Integer>(dc->Saved.size());
    // Negative values count back from the newest: with 3 states saved, -1 gives level 3 and -3
    // gives level 1. Zero and levels out of range are refused with nothing changed.
    Integer level = saved < 0 ? n + 1 + saved : saved;
    if (level < 1 || level > n) return false;
    // States saved after the wanted level are discarded together with their clips, so restoring
    // level 1 of 3 drops levels 3 and 2.
    while (static_cast<Integer>(dc->Saved.size()) > level) {
        if (dc->Saved.back().Clip) cairo_region_destroy(dc->Saved.back().Clip);
        dc->Saved.pop_back();
    }
    if (dc->St.Clip) cairo_region_destroy(dc->St.Clip);
    // Ownership of the saved clip moves to the current state, so the pop that follows must not
    // destroy it.
    dc->St = dc->Saved.back();
    dc->Saved.pop_back();
    return true;
}

bool SetWindowOrgEx(HDC dc, Integer x, Integer y, TPoint* old) {
    if (!dc) return false;
    if (old) *old = dc->St.WindowOrg;
    dc->St.WindowOrg = {x, y};
    return true;
}
bool GetWindowOrgEx(HDC dc, TPoint* p) {
    if (!dc || !p) return false;
    *p = dc->St.WindowOrg;
    return true;
}
// The old origin handed back is the one before the offset.
bool OffsetWindowOrgEx(HDC dc, Integer dx, Integer dy, TPoint* old) {
    if (!dc) return false;
    return SetWindowOrgEx(dc, dc->St.WindowOrg.X + dx, dc->St.WindowOrg.Y + dy, old);
}
bool SetViewportOrgEx(HDC dc, Integer x, Integer y, TPoint* old) {
    if (!dc) return false;
    if (old) *old = dc->St.ViewportOrg;
    dc->St.ViewportOrg = {x, y};
    return true;
}
bool GetViewportOrgEx(HDC dc, TPoint* p) {
    if (!dc || !p) return false;
    *p = dc->St.ViewportOrg;
    return true;
}
bool OffsetViewportOrgEx(HDC dc, Integer dx, Integer dy, TPoint* old) {
    if (!dc) return false;
    return SetViewportOrgEx(dc, dc->St.ViewportOrg.X + dx, dc->St.ViewportOrg.Y + dy, old);
}

Integer SelectClipRgn(HDC dc, HRGN rgn) { return ExtSelectClipRgn(dc, rgn, RGN_COPY); }

// The region is in device coordinates and is copied, so the caller keeps ownership of it. With
// RGN_COPY a null region removes the clip; the other modes need a region.
Integer ExtSelectClipRgn(HDC dc, HRGN rgn, Integer mode) {
    if (!dc) return ERROR;
    if (mode == RGN_COPY) {
        if (dc->St.Clip) cairo_region_destroy(dc->St.Clip);
        dc->St.Clip = rgn ? cairo_region_copy(rgn->Get()) : nullptr;
        return dc->St.Clip ? RegionKind(dc->St.Clip) : SIMPLEREGION;
    }
    if (!rgn) return ERROR;
    cairo_region_t* cur = dc->St.Clip;
    // Without a clip the whole bitmap is visible, so combining starts from a rectangle of that
    // size. Subtracting a region then leaves the rest of the picture.
    if (!cur) {
        cairo_rectangle_int_t all{0, 0, dc->Bitmap ? dc->Bitmap->Width() : 0, dc->Bitmap ? dc->Bitmap->Height() : 0};
        cur = cairo_region_create_rectangle(&all);
    }
    switch (mode) {
    case RGN_AND: cairo_region_intersect(cur, rgn->Get()); break;
    case RGN_OR: cairo_region_union(cur, rgn->Get()); break;
    case RGN_XOR: cairo_region_xor(cur, rgn->Get()); break;
    case RGN_DIFF: cairo_region_subtract(cur, rgn->Get()); break;
    default: break;
    }
    // An existing clip was changed in place, while a newly created one has to be stored here or it
    // would leak.
    dc->St.Clip = cur;
    return RegionKind(cur);
}

Integer IntersectClipRect(HDC dc, Integer l, Integer t, Integer r, Integer b) {
    if (!dc) return ERROR;
    // Converted to device coordinates at once, so later origin changes do not move the clip
    // already set.
    TRegion rgn(dc->ToDevice(Normalized(l, t, r, b)));
    return ExtSelectClipRgn(dc, &rgn, RGN_AND);
}

Integer ExcludeClipRect(HDC dc, Integer l, Integer t, Integer r, Integer b) {
    if (!dc) return ERROR;
    TRegion rgn(dc->ToDevice(Normalized(l, t, r, b)));
    return ExtSelectClipRgn(dc, &rgn, RGN_DIFF);
}

// Bounds what can really be drawn, bitmap edges included, and reports it in logical coordinates.
// Just the corner is converted, since the origins shift positions and leave sizes alone.
Integer GetClipBox(HDC dc, TRect& r) {
    if (!dc) return ERROR;
    std::vector<TRect> vis = dc->Visible();
    TRect box;
    for (const TRect& v : vis) UnionRect(box, box, v);
    TPoint tl = dc->ToLogical(box.Left, box.Top);
    r = vis.empty() ? TRect() : Bounds(tl.X, tl.Y, box.Width(), box.Height());
    return vis.empty() ? NULLREGION : vis.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Three results: -1 for a missing handle, 0 when no clip is set, with rgn left as it was, and 1
// when rgn has received its own copy.
Integer GetClipRgn(HDC dc, HRGN rgn) {
    if (!dc || !rgn) return -1;
    if (!dc->St.Clip) return 0;
    rgn->Set(cairo_region_copy(dc->St.Clip));
    return 1;
}

// Returns the previous colour so that the caller can put it back; the other setters below work the
// same way.
TColor SetTextColor(HDC dc, TColor c) {
    if (!dc) return clNone;
    TColor old = dc->St.TextColor;
    dc->St.TextColor = c;
    return old;
}
TColor SetBkColor(HDC dc, TColor c) {
    if (!dc) return clNone;
    TColor old = dc->St.BkColor;
    dc->St.BkColor = c;
    return old;
}
Integer SetBkMode(HDC dc, Integer mode) {
    if (!dc) return 0;
    Integer old = dc->St.BkMode;
    dc->St.BkMode = mode;
    return old;
}
Integer GetBkMode(HDC dc) { return dc ? dc->St.BkMode : 0; }
Integer SetStretchBltMode(HDC dc, Integer mode) {
    if (!dc) return 0;
    Integer old = dc->St.StretchMode;
    dc->St.StretchMode = mode;
    return old;
}
Integer GetStretchBltMode(HDC dc) { return dc ? dc->St.StretchMode : 0; }

// ---- Pixel transfers ---------------------------------------------------------------------------------------
namespace {

// Runs Op(dstPixel&, srcPixel) for every visible target pixel of (x, y, w, h) whose source pixel (nearest,
// from (sx, sy, sw, sh) of Src) lies inside the source picture.
template <class Op>
bool Transfer(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Integer sw,
              Integer sh, Op op) {
    if (!dst || !src || !dst->Bitmap || !src->Bitmap || w == 0 || h == 0 || sw == 0 || sh == 0) return false;
    // Mirroring by negative sizes is not used by anything here: refused.
    if (w < 0 || h < 0 || sw < 0 || sh < 0) return false;
    TBitmap* sb = src->Bitmap;
    // The source corner goes through the source's origins, but the source's clip plays no part;
    // just the bounds of its bitmap limit what is read.
    TPoint s0 = src->ToDevice(sx, sy);
    TRect target = dst->ToDevice(Bounds(x, y, w, h));
    // A transfer within one picture reads from a copy, so that overlapping areas come out right.
    std::vector<uint32_t> copy;
    const uint32_t* srcMem = sb->Memory();
    if (sb == dst->Bitmap) {
        copy.assign(sb->Memory(), sb->Memory() + size_t(sb->Width()) * sb->Height());
        srcMem = copy.data();
    }
    Integer sW = sb->Width(), sH = sb->Height();
    for (const TRect& v : dst->Visible(target)) {
        for (Integer dy = v.Top; dy < v.Bottom; ++dy) {
            // Steps are counted from the target's top, not the visible piece's, so clipping does
            // not shift the picture. Stretching 2 source rows over 4 picks rows 0, 0, 1, 1. The
            // 64-bit product keeps large sizes from overflowing.
            Integer ry = s0.Y + static_cast<Integer>((Int64(dy - target.Top) * sh) / h);
            if (ry < 0 || ry >= sH) continue;
            // Rows are stored bottom-up, so row 0 of the picture is the last one in memory.
            const uint32_t* srow = srcMem + size_t(sH - 1 - ry) * sW;
            uint32_t* drow = dst->Bitmap->ScanLine(dy);
            for (Integer dx = v.Left; dx < v.Right; ++dx) {
                Integer rx = s0.X + static_cast<Integer>((Int64(dx - target.Left) * sw) / w);
                // Target pixels whose source falls outside the picture keep their old value.
                if (rx < 0 || rx >= sW) continue;
                op(drow[dx], srow[rx]);
            }
        }
    }
    return true;
}

bool RopTransfer(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Integer sw,
                 Integer sh, Cardinal rop) {
    // The four operations that read a source go through Transfer and fail without one; the rest
    // fall through to the loop below, where src may be null.
    switch (rop) {
    case SRCCOPY: return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, [](uint32_t& d, uint32_t s) { d = s; });
    case SRCPAINT: return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, [](uint32_t& d, uint32_t s) { d |= s; });
    case SRCAND: return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, [](uint32_t& d, uint32_t s) { d &= s; });
    case SRCINVERT: return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, [](uint32_t& d, uint32_t s) { d ^= s; });
    default: break;
    }
    // Operations without a source.
    if (!dst || !dst->Bitmap) return false;
    TRect target = dst->ToDevice(Bounds(x, y, w, h));
    for (const TRect& v : dst->Visible(target))
        for (Integer dy = v.Top; dy < v.Bottom; ++dy) {
            uint32_t* row = dst->Bitmap->ScanLine(dy);
            for (Integer dx = v.Left; dx < v.Right; ++dx) {
                switch (rop) {
                // Inverts the colour bits and forces the alpha byte to opaque: 0xFF112233 becomes
                // 0xFFEEDDCC.
                case DSTINVERT: row[dx] = (row[dx] ^ 0x00FFFFFFu) | 0xFF000000u; break;
                case BLACKNESS: row[dx] = 0xFF000000u; break;
                case WHITENESS: row[dx] = 0xFFFFFFFFu; break;
                // Fills with the brush colour held in the context's state, so a saved and restored
                // context also brings back this colour.
                case PATCOPY: row[dx] = ColorToPixel(dst->St.BrushColor); break;
                default: return false;
                }
            }
        }
    return true;
}

} // namespace

bool BitBlt(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Cardinal rop) {
    return RopTransfer(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

bool StretchBlt(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Integer sw,
                Integer sh, Cardinal rop) {
    return RopTransfer(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
}

bool TransparentBlt(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Integer sw,
                    Integer sh, Cardinal key) {
    // The alpha byte is masked off on both sides of the comparison, so a source pixel matches the
    // key by colour alone.
    uint32_t k = ColorToPixel(static_cast<TColor>(key)) & 0x00FFFFFFu;
    return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, [k](uint32_t& d, uint32_t s) {
        if ((s & 0x00FFFFFFu) != k) d = s;
    });
}

// Unpacks the four bytes from the lowest up: 0x01FF0000 gives operation 0, flags 0, constant alpha
// 255 and alpha format 1.
BLENDFUNCTION BlendFunction(Cardinal value) {
    BLENDFUNCTION b;
    b.BlendOp = Byte(value);
    b.BlendFlags = Byte(value >> 8);
    b.SourceConstantAlpha = Byte(value >> 16);
    b.AlphaFormat = Byte(value >> 24);
    return b;
}

bool AlphaBlend(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Integer sw,
                Integer sh, BLENDFUNCTION blend) {
    if (blend.BlendOp != AC_SRC_OVER) return false;
    // The constant alpha applies to the whole picture; with AC_SRC_ALPHA each pixel's own alpha is
    // multiplied in as well.
    const uint32_t ca = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, [ca, perPixel](uint32_t& d, uint32_t s) {
        // a style's pictures are mostly opaque or clear pixels, drawn whole: what the sums below come to for
        // them, without the sums (the unoptimised builds paint every styled control through here)
        if (perPixel && ca == 255) {
            if (s >> 24 == 255) {
                d = s;
                return;
            }
            // A wholly zero pixel adds nothing and leaves the target as it is. Zero alpha with
            // some colour is not caught here, because the sums would still add that colour.
            if (s == 0) return;
        }
        // Source pixels are premultiplied; the constant alpha scales all four channels first.
        uint32_t sc[4], dc[4], out[4];
        for (int i = 0; i < 4; ++i) {
            sc[i] = ((s >> (8 * i)) & 0xFF) * ca / 255;
            dc[i] = (d >> (8 * i)) & 0xFF;
        }
        uint32_t sa = perPixel ? sc[3] : ca;
        for (int i = 0; i < 4; ++i) {
            // Premultiplied "over", with the target's share rounded. For source 0x80800000 on
            // 0xFF0000FF at constant alpha 255, red is 128, blue is (255 * 127 + 127) / 255 = 127
            // and alpha is 128 + 127 = 255, giving 0xFF80007F. The cap catches colour channels
            // larger than their alpha, which would spill into the next byte.
            uint32_t v = sc[i] + (dc[i] * (255 - sa) + 127) / 255;
            out[i] = v > 255 ? 255 : v;
        }
        // Without per-pixel alpha the source's alpha byte is not trusted to mean anything, so the
        // result's alpha comes from the constant one; an opaque target stays opaque.
        if (!perPixel) out[3] = std::min<uint32_t>(255, ca + (dc[3] * (255 - ca) + 127) / 255);
        d = out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24);
    });
}

TColor GetPixel(HDC dc, Integer x, Integer y) {
    if (!dc || !dc->Bitmap) return clNone;
    TPoint p = dc->ToDevice(x, y);
    // Outside the bitmap or the clip there is no pixel to report, so clNone comes back.
    if (!dc->IsVisible(p.X, p.Y)) return clNone;
    return PixelToColor(dc->Bitmap->ScanLine(p.Y)[p.X]);
}

// Returns the colour resolved by ColorToRGB, or -1 when the point is clipped away and nothing is
// written.
TColor SetPixel(HDC dc, Integer x, Integer y, TColor c) {
    if (!dc || !dc->Bitmap) return -1;
    TPoint p = dc->ToDevice(x, y);
    if (!dc->IsVisible(p.X, p.Y)) return -1;
    dc->Bitmap->ScanLine(p.Y)[p.X] = ColorToPixel(c);
    return ColorToRGB(c);
}

// The first row is filled by doubling copies and the others are copies of it: a copy is the C library's at every
// optimisation level, where a fill of each pixel was a loop in the unoptimised builds that took much of the time
// of painting a form.
void FillDevice(HDC dc, const TRect& deviceRect, uint32_t pixel) {
    if (!dc || !dc->Bitmap) return;
    for (const TRect& v : dc->Visible(deviceRect)) {
        const size_t width = size_t(std::max(0, v.Width()));
        if (!width || v.Bottom <= v.Top) continue;
        uint32_t* first = dc->Bitmap->ScanLine(v.Top) + v.Left;
        first[0] = pixel;
        // For a width of 5 the copies are 1, 2 and then 1 pixels; the min trims the last one to
        // fit. Source and target do not overlap, as memcpy requires.
        for (size_t done = 1; done < width; done *= 2)
            std::memcpy(first + done, first, std::min(done, width - done) * sizeof(uint32_t));
        for (Integer y = v.Top + 1; y < v.Bottom; ++y)
            std::memcpy(dc->Bitmap->ScanLine(y) + v.Left, first, width * sizeof(uint32_t));
    }
}

// Succeeds for a valid context even when the rectangle is entirely clipped away.
bool FillRectColor(HDC dc, const TRect& r, TColor c) {
    if (!dc) return false;
    FillDevice(dc, dc->ToDevice(r), ColorToPixel(c));
    return true;
}

// ---- Edges and frame-control glyphs ------------------------------------------------------------------------
namespace {

void HLine(HDC dc, Integer x1, Integer x2, Integer y, TColor c) { FillRectColor(dc, TRect(x1, y, x2, y + 1), c); }
void VLine(HDC dc, Integer x, Integer y1, Integer y2, TColor c) { FillRectColor(dc, TRect(x, y1, x + 1, y2), c); }

// One ring of an edge: top-left in one colour, bottom-right in the other.
void EdgeRing(HDC dc, TRect& r, TColor tl, TColor br, Cardinal flags) {
    if (flags & BF_TOP) HLine(dc, r.Left, r.Right, r.Top, tl);
    if (flags & BF_LEFT) VLine(dc, r.Left, r.Top, r.Bottom, tl);
    // Drawn after the top and left sides, so the shared top-right and bottom-left corner pixels
    // take the second colour.
    if (flags & BF_BOTTOM) HLine(dc, r.Left, r.Right, r.Bottom - 1, br);
    if (flags & BF_RIGHT) VLine(dc, r.Right - 1, r.Top, r.Bottom, br);
    // Shrinks the caller's rectangle by the sides just drawn, so that a second ring lands directly
    // inside the first.
    if (flags & BF_TOP) ++r.Top;
    if (flags & BF_LEFT) ++r.Left;
    if (flags & BF_BOTTOM) --r.Bottom;
    if (flags & BF_RIGHT) --r.Right;
}

// Draws the glyph pattern Rows (each string one row of '#' pixels) centred in R in colour C.
void Glyph(HDC dc, const TRect& r, std::initializer_list<const char*> rows, TColor c) {
    Integer h = static_cast<Integer>(rows.size());
    Integer w = 0;
    for (const char* row : rows) w = std::max<Integer>(w, static_cast<Integer>(std::strlen(row)));
    // Centring rounds toward zero: a glyph 7 wide in 16 starts 4 pixels in. One larger than the
    // rectangle sticks out past it, limited just by the context's clip.
    Integer x0 = r.Left + (r.Width() - w) / 2, y0 = r.Top + (r.Height() - h) / 2;
    Integer y = y0;
    for (const char* row : rows) {
        for (Integer x = 0; row[x]; ++x)
            if (row[x] == '#') SetPixel(dc, x0 + x, y, c);
        ++y;
    }
}

} // namespace

bool DrawEdge(HDC dc, TRect& r, Cardinal edge, Cardinal flags) {
    if (!dc) return false;
    TRect q = r;
    // The low two bits choose the outer ring and the next two the inner one; a pair with neither
    // or both of its bits set draws no ring.
    Cardinal outer = edge & 3, inner = edge & 12;
    if (outer == BDR_RAISEDOUTER) EdgeRing(dc, q, cl3DLight, cl3DDkShadow, flags);
    else if (outer == BDR_SUNKENOUTER) EdgeRing(dc, q, clBtnShadow, clBtnHighlight, flags);
    if (inner == BDR_RAISEDINNER) EdgeRing(dc, q, clBtnHighlight, clBtnShadow, flags);
    else if (inner == BDR_SUNKENINNER) EdgeRing(dc, q, cl3DDkShadow, cl3DLight, flags);
    // The caller's rectangle shrinks to the inside of the edge on request; otherwise it is left
    // alone.
    if (flags & BF_ADJUST) r = q;
    return true;
}

// Inverts alternate pixels along the border, so drawing the same rectangle a second time removes
// it. This depends on no pixel being flipped twice in one call.
bool DrawFocusRect(HDC dc, const TRect& r) {
    if (!dc || !dc->Bitmap) return false;
    TRect d = dc->ToDevice(r);
    auto flip = [&](Integer x, Integer y) {
        if (dc->IsVisible(x, y)) dc->Bitmap->ScanLine(y)[x] ^= 0x00FFFFFFu;
    };
    // Only the dots that fall on the bitmap are walked (a rectangle may reach far beyond it), each run starting
    // on a dot of its own phase.
    auto firstOn = [](Integer start, Integer low) {
        // Skips ahead by an even number to keep the dot pattern: from -5 with low 0 it adds 6 and
        // starts at 1, from -4 it adds 4 and starts at 0. The 64-bit sum allows for far-off
        // starts.
        return start >= low ? start : static_cast<Integer>(start + (int64_t(low) - start + 1) / 2 * 2);
    };
    const Integer xEnd = std::min(d.Right, dc->Bitmap->Width());
    for (Integer x = firstOn(d.Left, 0); x < xEnd; x += 2) {
        flip(x, d.Top);
        // A rectangle one row high has the same top and bottom line; flipping it again would erase
        // the dots.
        if (d.Bottom - 1 > d.Top) flip(x, d.Bottom - 1);
    }
    const Integer yEnd = std::min(d.Bottom - 1, dc->Bitmap->Height());
    // Starts two below the top and stops before the bottom row, since the horizontal runs have
    // already handled the corners.
    for (Integer y = firstOn(d.Top + 2, 0); y < yEnd; y += 2) {
        flip(d.Left, y);
        if (d.Right - 1 > d.Left) flip(d.Right - 1, y);
    }
    return true;
}

bool DrawFrameControl(HDC dc, const TRect& r0, Cardinal type, Cardinal state) {
    if (!dc || r0.IsEmpty()) return false;
    TRect r = r0;
    // The low byte tells which glyph or button is meant; the higher bits are flags such as pushed,
    // checked or inactive.
    const Cardinal kind = state & 0xFF;
    const bool inactive = state & DFCS_INACTIVE;
    const TColor ink = inactive ? clGrayText : clBlack;
    switch (type) {
    case DFC_MENU:
        // Menu glyphs are black on white, so that callers can recolour them.
        FillRectColor(dc, r, clWhite);
        if (kind == DFCS_MENUCHECK) Glyph(dc, r, {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."}, clBlack);
        else if (kind == DFCS_MENUBULLET) Glyph(dc, r, {".##.", "####", "####", ".##."}, clBlack);
        else if (kind == DFCS_MENUARROW) Glyph(dc, r, {"#...", "##..", "###.", "####", "###.", "##..", "#..."}, clBlack);
        else if (kind == DFCS_MENUARROWRIGHT) Glyph(dc, r, {"...#", "..##", ".###", "####", ".###", "..##", "...#"}, clBlack);
        // A kind with no glyph still leaves the white background and counts as drawn.
        return true;
    case DFC_CAPTION:
    case DFC_SCROLL:
    case DFC_BUTTON: break;
    default: return false;
    }
    if (type == DFC_BUTTON && (kind & 0x0F) == DFCS_BUTTONRADIO) {
        FillRectColor(dc, r, clBtnFace);
        Glyph(dc, r, {"...####...", ".##....##.", ".#......#.", "#........#", "#........#", "#........#", "#........#", ".#......#.", ".##....##.", "...####..."}, clBtnShadow);
        // Ring and dot are centred separately but both have even sizes, so they line up: in a
        // rectangle 16 wide the ring starts at 3 and the dot at 6.
        if (state & DFCS_CHECKED) Glyph(dc, r, {".##.", "####", "####", ".##."}, ink);
        return true;
    }
    // The wider mask takes in the push button bit, so that a push button goes on to the code below
    // instead of being drawn as a check box.
    if (type == DFC_BUTTON && (kind & 0x1F) == DFCS_BUTTONCHECK) {
        FillRectColor(dc, r, inactive || (state & DFCS_PUSHED) ? clBtnFace : clWindow);
        TRect q = r;
        DrawEdge(dc, q, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        if (state & DFCS_CHECKED) Glyph(dc, r, {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."}, ink);
        return true;
    }
    // Push buttons, caption and scroll buttons: a raised (or pushed) face with the glyph on it.
    FillRectColor(dc, r, clBtnFace);
    TRect q = r;
    if (!(state & DFCS_FLAT)) DrawEdge(dc, q, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    // Moves the glyph one pixel down and right to look pressed; the face and edge are already
    // drawn and stay put. A plain push button gets no glyph, leaving its label to the caller.
    if (state & DFCS_PUSHED) q.Offset(1, 1);
    if (type == DFC_CAPTION) {
        switch (kind) {
        case DFCS_CAPTIONCLOSE: Glyph(dc, q, {"##....##", ".##..##.", "..####..", "...##...", "..####..", ".##..##.", "##....##"}, ink); break;
        case DFCS_CAPTIONMIN: Glyph(dc, q, {"........", "........", "........", "........", "........", "######..", "######.."}, ink); break;
        case DFCS_CAPTIONMAX: Glyph(dc, q, {"#########", "#########", "#.......#", "#.......#", "#.......#", "#.......#", "#########"}, ink); break;
        case DFCS_CAPTIONRESTORE: Glyph(dc, q, {"..######", "..######", "..#....#", "######.#", "######.#", "#....###", "#....#..", "######.."}, ink); break;
        case DFCS_CAPTIONHELP: Glyph(dc, q, {".####.", "##..##", "....##", "...##.", "..##..", "..##..", "......", "..##.."}, ink); break;
        default: break;
        }
    } else if (type == DFC_SCROLL) {
        switch (kind) {
        case DFCS_SCROLLUP: Glyph(dc, q, {"...#...", "..###..", ".#####.", "#######"}, ink); break;
        case DFCS_SCROLLDOWN:
        case DFCS_SCROLLCOMBOBOX: Glyph(dc, q, {"#######", ".#####.", "..###..", "...#..."}, ink); break;
        case DFCS_SCROLLLEFT: Glyph(dc, q, {"...#", "..##", ".###", "####", ".###", "..##", "...#"}, ink); break;
        case DFCS_SCROLLRIGHT: Glyph(dc, q, {"#...", "##..", "###.", "####", "###.", "##..", "#..."}, ink); break;
        // Drawn in the shadow colour instead of ink, so the inactive flag does not change it.
        case DFCS_SCROLLSIZEGRIP: Glyph(dc, q, {".....#", "....##", "...#.#", "..#..#", ".#...#", "######"}, clBtnShadow); break;
        default: break;
        }
    }
    return true;
}
