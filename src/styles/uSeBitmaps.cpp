/*
 * Loads, stores, transforms and draws 32-bit pictures, and hands out links that name a rectangle
 * within one. A picture comes from a stream as name, size and pixels, is kept in a list that owns
 * it, and is found there by name to make a link. One mask colour runs through the code as the sign
 * for "nothing here": drawing, region building, scaling and rotated text all test for it or clear
 * it. A link can also keep scaled copies of its rectangle, one per DPI, in a private list. Small
 * helpers for filling, framing, text and parsing follow at the end.
 */
#include "styles/uSeBitmaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

namespace {

// Sane limits for what a style file may hold.
constexpr Int64 cMaxStyleString = 1 << 20; // code units
// Limit for each side. At 16384 x 16384 the pixels take 1,073,741,824 bytes, which still fits a
// signed 32-bit number.
constexpr Integer cMaxBitmapSide = 16384;

// Partly transparent pixels count too: 0xFE112233 is below the bound and passes, 0xFF112233 is
// fully opaque and does not.
bool IsSeeThrough(uint32_t p) { return p == cSeMaskColor || p < 0xFF000000u; }

// Whether the part of Rect inside the picture holds a pixel of the mask colour.
bool HoldsMaskColor(TseBitmap& b, const TRect& r) {
    const Integer l = std::max(0, r.Left), t = std::max(0, r.Top);
    const Integer rt = std::min(b.Width(), r.Right), bt = std::min(b.Height(), r.Bottom);
    for (Integer y = t; y < bt; ++y) {
        const uint32_t* row = b.ScanLine(y);
        // std::max(l, rt) keeps the end from falling before the start when the rectangle misses
        // the picture; the search range is then empty.
        if (std::find(row + l, row + std::max(l, rt), cSeMaskColor) != row + std::max(l, rt)) return true;
    }
    return false;
}

// Pixels of the mask colour become transparent black (a blend leaves the target as it is there).
void ClearMaskColor(TseBitmap& b) {
    if (b.Width() <= 0 || b.Height() <= 0) return;
    uint32_t* p = b.Memory();
    // Walks the pixels as one unbroken block, which works because rows of four-byte pixels need no
    // padding.
    std::replace(p, p + size_t(b.Width()) * b.Height(), cSeMaskColor, 0u);
}

} // namespace

Int64 StreamRemaining(TStream* stream) {
    Int64 size = stream->Size();
    // A negative size means the length is unknown. The largest number then lets the callers' size
    // checks pass, and a short stream shows only when it is read.
    if (size < 0) return std::numeric_limits<Int64>::max();
    return std::max<Int64>(0, size - stream->Position());
}

String ReadStyleString(TStream* stream) {
    int32_t n = 0;
    stream->ReadBuffer(&n, 4);
    // Checked before the string is allocated, so a damaged length cannot ask for a huge buffer.
    // The count is in code units of two bytes: 3 needs 6 bytes left in the stream.
    if (n < 0 || n > cMaxStyleString || Int64(n) * 2 > StreamRemaining(stream))
        throw EReadError(u"Invalid style string length " + IntToStr(n));
    String s(static_cast<size_t>(n), u'\0');
    if (n > 0) stream->ReadBuffer(s.data(), Int64(n) * 2);
    return s;
}

// Writes a four-byte count of code units and then the text without a terminator, the layout
// ReadStyleString expects.
void WriteStyleString(TStream* stream, const String& text) {
    int32_t n = static_cast<int32_t>(text.size());
    stream->WriteBuffer(&n, 4);
    if (n > 0) stream->WriteBuffer(text.data(), Int64(n) * 2);
}

// ---- TseBitmap ---------------------------------------------------------------------------------------------------
TseBitmap::TseBitmap() { SetPixelFormat(pf32bit); }

// Takes over size and pixels only when the source is a TseBitmap; the name is not copied. Other
// sources go to the base class.
void TseBitmap::Assign(TPersistent* source) {
    if (auto* b = dynamic_cast<TseBitmap*>(source)) {
        if (b == this) return;
        SetSize(b->Width(), b->Height());
        if (Width() > 0 && Height() > 0)
            std::memcpy(Memory(), b->Memory(), size_t(Width()) * Height() * 4);
        return;
    }
    TBitmap::Assign(source);
}

// The value is stored as a raw pixel, alpha byte included, without any conversion from a TColor.
void TseBitmap::Clear(uint32_t color) {
    if (Width() <= 0 || Height() <= 0) return;
    std::fill_n(Memory(), size_t(Width()) * Height(), color);
}

// Replaces the alpha byte and keeps the colour bytes, without multiplying them by the new alpha:
// 0x80 turns 0xFF112233 into 0x80112233.
void TseBitmap::ClearAlpha(Byte alpha) {
    if (Width() <= 0 || Height() <= 0) return;
    uint32_t* p = Memory();
    for (size_t i = 0, n = size_t(Width()) * Height(); i < n; ++i) p[i] = (p[i] & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

void TseBitmap::Draw(TCanvas* canvas, Integer x, Integer y) { Draw(canvas, Bounds(x, y, Width(), Height()), TRect(0, 0, Width(), Height())); }

void TseBitmap::Draw(TCanvas* canvas, Integer x, Integer y, const TRect& src) {
    Draw(canvas, Bounds(x, y, src.Width(), src.Height()), src);
}

void TseBitmap::Draw(TCanvas* canvas, const TRect& dst) { Draw(canvas, dst, TRect(0, 0, Width(), Height())); }

// The other overloads end here. Alpha blending takes precedence over transparency, and a bitmap
// with neither is copied, stretched only when the two sizes differ.
void TseBitmap::Draw(TCanvas* canvas, const TRect& dst, const TRect& src) {
    if (!canvas || Width() <= 0 || Height() <= 0) return;
    HDC d = canvas->Handle();
    HDC s = Canvas()->Handle();
    // In this mode shrinking drops rows and columns instead of mixing them, so no blended colours
    // arise at the edges of masked areas.
    SetStretchBltMode(d, COLORONCOLOR);
    if (FAlphaBlend) {
        // The mask colour is see-through in every mode. Blended as it is, its colour bytes (alpha 0) would be
        // added to the target as a pink tint, so such a part is blended from a copy where they draw nothing.
        if (src.Width() > 0 && src.Height() > 0 && HoldsMaskColor(*this, src)) {
            TseBitmap part;
            part.SetSize(src.Width(), src.Height());
            // Clips the source to the picture but keeps its offset in the copy: with src.Left at
            // -2, l is 0 and the first pixel lands in column 2 of part.
            const Integer l = std::max(0, src.Left), r = std::min(Width(), src.Right);
            for (Integer y = std::max(0, src.Top); y < std::min(Height(), src.Bottom) && l < r; ++y)
                std::copy(ScanLine(y) + l, ScanLine(y) + r, part.ScanLine(y - src.Top) + (l - src.Left));
            // Done on the copy, so the picture itself keeps its mask colour for later draws and
            // regions.
            ClearMaskColor(part);
            ::AlphaBlend(d, dst.Left, dst.Top, dst.Width(), dst.Height(), part.Canvas()->Handle(), 0, 0, src.Width(),
                         src.Height(), BlendFunction(0x01FF0000));
        } else
            ::AlphaBlend(d, dst.Left, dst.Top, dst.Width(), dst.Height(), s, src.Left, src.Top, src.Width(),
                         src.Height(), BlendFunction(0x01FF0000));
    } else if (Transparent())
        TransparentBlt(d, dst.Left, dst.Top, dst.Width(), dst.Height(), s, src.Left, src.Top, src.Width(),
                       src.Height(), 0x007F007F);
    else if (dst.Width() == src.Width() && dst.Height() == src.Height())
        BitBlt(d, dst.Left, dst.Top, dst.Width(), dst.Height(), s, src.Left, src.Top, SRCCOPY);
    else
        StretchBlt(d, dst.Left, dst.Top, dst.Width(), dst.Height(), s, src.Left, src.Top, src.Width(), src.Height(),
                   SRCCOPY);
}

// An empty clip rectangle stands for "no clip" in TileClip.
void TseBitmap::Tile(TCanvas* canvas, const TRect& dst, const TRect& src) { TileClip(canvas, dst, TRect(), src); }

void TseBitmap::TileClip(TCanvas* canvas, const TRect& dst, const TRect& clip, const TRect& src) {
    Integer w = src.Width(), h = src.Height();
    if (w <= 0 || h <= 0 || dst.IsEmpty()) return;
    // Only the tiles that can show are visited: those within the canvas's clip box (and DstClip).
    TRect area = dst, box;
    // From here on area lies inside dst, so the tile indices below cannot become negative.
    if (GetClipBox(canvas->Handle(), box) == NULLREGION || !IntersectRect(area, area, box)) return;
    if (!clip.IsEmpty() && !IntersectRect(area, area, clip)) return;
    // First and last tile column; the -1 is there because Right is exclusive. With dst.Left 10, w
    // 20 and an area from 35 to 70, c0 is 25 / 20 = 1 and c1 is 59 / 20 = 2.
    Integer c0 = (area.Left - dst.Left) / w, c1 = (area.Right - 1 - dst.Left) / w;
    Integer r0 = (area.Top - dst.Top) / h, r1 = (area.Bottom - 1 - dst.Top) / h;
    for (Integer c = c0; c <= c1; ++c) {
        for (Integer r = r0; r <= r1; ++r) {
            TRect tile = Bounds(dst.Left + c * w, dst.Top + r * h, w, h), cut;
            if (!IntersectRect(cut, tile, dst)) break;
            if (!clip.IsEmpty() && !IntersectsRect(cut, clip)) continue;
            // Tiles start at or after dst's top left, so cutting to dst takes pixels from the
            // right and bottom only. The source therefore keeps its origin and shrinks by the same
            // amount, which leaves the last tile unstretched.
            Draw(canvas, cut, TRect(src.Left, src.Top, src.Left + cut.Width(), src.Top + cut.Height()));
        }
    }
}

void TseBitmap::LoadFromStream(TStream* stream) {
    // All is read before anything is taken: a refused load leaves the bitmap as it was, name included.
    String name = ReadStyleString(stream);
    // The name is followed by width, height and then width x height pixels of four bytes, so a 3 x
    // 2 picture has 24 bytes of pixels.
    int32_t w = 0, h = 0;
    stream->ReadBuffer(&w, 4);
    stream->ReadBuffer(&h, 4);
    // A bitmap without height carries no pixels, and takes the place of the old ones all the same.
    if (w < 0 || h < 0 || w > cMaxBitmapSide || h > cMaxBitmapSide || Int64(w) * h * 4 > StreamRemaining(stream))
        throw EReadError(u"Invalid style bitmap size " + IntToStr(w) + u" x " + IntToStr(h) + u" of \"" + name + u"\"");
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    if (!pixels.empty()) stream->ReadBuffer(pixels.data(), Int64(w) * h * 4);
    SetSize(w, h);
    // The size is compared again after SetSize, so the copy runs only if the bitmap really has
    // room for these pixels.
    if (Width() == w && Height() == h && !pixels.empty()) std::memcpy(Memory(), pixels.data(), pixels.size() * 4);
    FName = std::move(name);
}

// Writes the same order that LoadFromStream reads. A bitmap with an empty side ends after its two
// size fields.
void TseBitmap::SaveToStream(TStream* stream) {
    WriteStyleString(stream, FName);
    int32_t w = Width(), h = Height();
    stream->WriteBuffer(&w, 4);
    stream->WriteBuffer(&h, 4);
    if (w > 0 && h > 0) stream->WriteBuffer(Memory(), Int64(w) * h * 4);
}

// Turns the picture counter-clockwise: column x becomes row Width() - 1 - x, so in a picture 4
// wide the pixel (3, 0) goes to (0, 0). The caller sizes dest beforehand; pixels that fall outside
// it are dropped.
void TseBitmap::Rotate90_1(TseBitmap* dest) {
    for (Integer y = 0; y < Height(); ++y) {
        const uint32_t* row = ScanLine(y);
        for (Integer x = 0; x < Width(); ++x)
            if (y < dest->Width() && Width() - 1 - x < dest->Height()) dest->ScanLine(Width() - 1 - x)[y] = row[x];
    }
}

// The clockwise counterpart: row y becomes column Height() - 1 - y, so the top left pixel ends at
// the top right. dest must be sized beforehand here too.
void TseBitmap::Rotate90_2(TseBitmap* dest) {
    for (Integer y = 0; y < Height(); ++y) {
        const uint32_t* row = ScanLine(y);
        for (Integer x = 0; x < Width(); ++x)
            if (Height() - 1 - y < dest->Width() && x < dest->Height()) dest->ScanLine(x)[Height() - 1 - y] = row[x];
    }
}

void TseBitmap::FlipVert() {
    std::vector<uint32_t> buf(size_t(std::max(0, Width())));
    // Half the height is enough, as each step swaps two rows. With 5 rows, 0 and 4 then 1 and 3
    // change places and row 2 stays.
    for (Integer r = 0; r < Height() / 2; ++r) {
        uint32_t* a = ScanLine(r);
        uint32_t* b = ScanLine(Height() - 1 - r);
        std::memcpy(buf.data(), a, buf.size() * 4);
        std::memcpy(a, b, buf.size() * 4);
        std::memcpy(b, buf.data(), buf.size() * 4);
    }
}

// Each call allocates a new link, which the caller has to free. The rectangle is passed on without
// being checked against the picture's size.
TseBitmapLink* TseBitmap::GetBitmapLink(const TRect& rect) {
    auto* l = new TseBitmapLink();
    l->SetImage(this);
    l->SetName(FName);
    l->SetRect(rect);
    return l;
}

TseBitmapLink* TseBitmap::GetBitmapLink(const String& rectText) { return GetBitmapLink(TextToRect(rectText)); }

// Builds a region from all pixels that are not of the mask colour, moved by x and y. An empty
// picture gives null; otherwise the caller owns the handle returned.
HRGN TseBitmap::CreateMaskRegion(Integer x, Integer y) {
    if (Width() <= 0 || Height() <= 0) return nullptr;
    // The runs are gathered in a buffer of their own, as large as the picture needs.
    std::vector<TRect> runs;
    for (Integer row = 0; row < Height(); ++row) {
        const uint32_t* p = ScanLine(row);
        for (Integer col = 0; col < Width();) {
            if (p[col] == cSeMaskColor) {
                ++col;
                continue;
            }
            Integer start = col;
            while (col < Width() && p[col] != cSeMaskColor) ++col;
            // One run becomes a rectangle one row high. With x 10 and y 20, solid pixels in
            // columns 2 to 4 of row 3 give (12, 23, 15, 24).
            runs.push_back(TRect(x + start, y + row, x + col, y + row + 1));
        }
    }
    // ExtCreateRegion expects one block with the header first and the rectangles directly behind
    // it.
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(TRect));
    RGNDATAHEADER h;
    h.nCount = static_cast<Cardinal>(runs.size());
    h.rcBound = TRect(0, 0, Width(), Height());
    std::memcpy(data.data(), &h, sizeof h);
    if (!runs.empty()) std::memcpy(data.data() + sizeof h, runs.data(), runs.size() * sizeof(TRect));
    return ExtCreateRegion(nullptr, static_cast<Cardinal>(data.size()), data.data());
}

// ---- TseBitmapLink -----------------------------------------------------------------------------------------------
const TPublishedInfo* TseBitmapLink::QxPublishedInfo() {
    // Publishes the name and the four edges as separate properties; the picture the link points to
    // is not among them.
    return QxPublish<TseBitmapLink>([](TPublisher<TseBitmapLink>& p) {
        p.Property(u"Name", &TseBitmapLink::Name, &TseBitmapLink::SetName);
        p.Property(u"Left", &TseBitmapLink::Left, &TseBitmapLink::SetLeft);
        p.Property(u"Top", &TseBitmapLink::Top, &TseBitmapLink::SetTop);
        p.Property(u"Right", &TseBitmapLink::Right, &TseBitmapLink::SetRight);
        p.Property(u"Bottom", &TseBitmapLink::Bottom, &TseBitmapLink::SetBottom);
    });
}

TseBitmapLink::TseBitmapLink() = default;
TseBitmapLink::~TseBitmapLink() = default;

// Both links point to the same picture afterwards. The mask flags are copied as they stand and not
// worked out again.
void TseBitmapLink::Assign(TPersistent* source) {
    if (auto* l = dynamic_cast<TseBitmapLink*>(source)) {
        FImage = l->FImage;
        FRect = l->FRect;
        FName = l->FName;
        FMasked = l->FMasked;
        FMaskedBorder = l->FMaskedBorder;
        FMaskedAngles = l->FMaskedAngles;
        return;
    }
    TPersistent::Assign(source);
}

void TseBitmapLink::LoadFromStream(TStream* stream) {
    // Both read first: a refused load keeps the old name with the old rectangle.
    String name = ReadStyleString(stream);
    TRect r;
    // The rectangle is stored as its four 32-bit edges, 16 bytes in the order the record holds
    // them.
    stream->ReadBuffer(&r, 16);
    SetRect(r);
    FName = std::move(name);
}

void TseBitmapLink::SaveToStream(TStream* stream) {
    WriteStyleString(stream, FName);
    stream->WriteBuffer(&FRect, 16);
}

// Works out which zones of the rectangle hold see-through pixels: FMaskedAngles for the corners,
// FMaskedBorder for the edges, FMasked for the centre. m gives the margin widths. The flags are
// cleared first, so without a picture all three end up false.
void TseBitmapLink::CheckingMasked(const TRect& m) {
    FMasked = FMaskedBorder = FMaskedAngles = false;
    if (!FImage || FImage->Width() <= 0 || FImage->Height() <= 0) return;
    // In 64 bits, and only over the pixels the picture has: the rectangle and the margins come from a file.
    struct TArea {
        Int64 L, T, R, B;
        bool Contains(Int64 x, Int64 y) const { return x >= L && x < R && y >= T && y < B; }
    };
    const Int64 L = FRect.Left, T = FRect.Top, R = FRect.Right, B = FRect.Bottom;
    const Int64 ML = m.Left, MT = m.Top, MR = m.Right, MB = m.Bottom;
    const bool noMargins = ML == 0 && MT == 0 && MR == 0 && MB == 0;
    // Margins cut the rectangle into nine zones. For (0, 0, 30, 20) with margins of 5, the top
    // right corner is (25, 0, 30, 5) and the centre (5, 5, 25, 15), so a see-through pixel at (27,
    // 2) sets only FMaskedAngles.
    const TArea corners[4] = {{L, T, L + ML, T + MT}, {R - MR, T, R, T + MT}, {R - MR, B - MB, R, B},
                              {L, B - MB, L + ML, B}};
    const TArea edges[4] = {{L + ML, T, R - MR, T + MT}, {L + ML, B - MB, R - MR, B}, {L, T + MT, L + ML, B - MB},
                            {R - MR, T + MT, R, B - MB}};
    const TArea centre{L + ML, T + MT, R - MR, B - MB};
    const Int64 x0 = std::max<Int64>(L, 0), x1 = std::min<Int64>(R, FImage->Width());
    const Int64 y0 = std::max<Int64>(T, 0), y1 = std::min<Int64>(B, FImage->Height());
    for (Int64 y = y0; y < y1; ++y) {
        const uint32_t* row = FImage->ScanLine(Integer(y));
        for (Int64 x = x0; x < x1; ++x) {
            if (!IsSeeThrough(row[x])) continue;
            // Without margins there are no separate zones, so the first see-through pixel settles
            // all three flags and the scan can stop.
            if (noMargins) {
                FMasked = FMaskedBorder = FMaskedAngles = true;
                return;
            }
            for (const TArea& c : corners)
                if (c.Contains(x, y)) FMaskedAngles = true;
            for (const TArea& e : edges)
                if (e.Contains(x, y)) FMaskedBorder = true;
            if (centre.Contains(x, y)) FMasked = true;
        }
    }
}

namespace {

// Bilinear resampling of premultiplied pixels.
void ScaleInto(const TseBitmap& src, TseBitmap& dst) {
    Integer sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    for (Integer y = 0; y < dh; ++y) {
        // Maps the centre of a target row to the source, hence the two halves. Going from 2 rows
        // to 4 gives -0.25, 0.25, 0.75 and 1.25, and the clamp turns the outer two into 0 and 1.
        double fy = std::clamp((y + 0.5) * sh / dh - 0.5, 0.0, double(sh - 1));
        // In the last source row y1 equals y0, so the row is blended with itself instead of one
        // past the end.
        Integer y0 = Integer(fy), y1 = std::min(y0 + 1, sh - 1);
        double ty = fy - y0;
        uint32_t* out = dst.ScanLine(y);
        const uint32_t* r0 = src.ScanLine(y0);
        const uint32_t* r1 = src.ScanLine(y1);
        for (Integer x = 0; x < dw; ++x) {
            double fx = std::clamp((x + 0.5) * sw / dw - 0.5, 0.0, double(sw - 1));
            Integer x0 = Integer(fx), x1 = std::min(x0 + 1, sw - 1);
            double tx = fx - x0;
            uint32_t v = 0;
            // Alpha is interpolated like the colours. That is right only because the colours are
            // premultiplied; otherwise hidden colours would show at soft edges.
            for (int ch = 0; ch < 4; ++ch) {
                auto c = [ch](uint32_t p) { return double((p >> (8 * ch)) & 0xFF); };
                double top = c(r0[x0]) * (1 - tx) + c(r0[x1]) * tx;
                double bot = c(r1[x0]) * (1 - tx) + c(r1[x1]) * tx;
                uint32_t b = uint32_t(std::lround(std::clamp(top * (1 - ty) + bot * ty, 0.0, 255.0)));
                v |= b << (8 * ch);
            }
            out[x] = v;
        }
    }
}

} // namespace

// Returns a new link to a scaled copy that this link keeps in FScaledBitmaps. The caller frees the
// returned link but not the bitmap behind it, and must not use that link after this one is gone.
TseBitmapLink* TseBitmapLink::GetScaledBitmapLink(Integer AWidth, Integer AHeight, Integer ADPI) {
    if (!FScaledBitmaps) FScaledBitmaps = std::make_unique<TseBitmapList>();
    // The DPI as text serves as the bitmap's name, so the list's search by name doubles as the
    // cache lookup.
    const String key = IntToStr(ADPI);
    if (TseBitmap* cached = FScaledBitmaps->GetBitmapByName(key)) return cached->GetBitmapLink(TRect(0, 0, AWidth, AHeight));
    auto scaled = std::make_unique<TseBitmap>();
    scaled->SetName(key);
    scaled->SetSize(AWidth, AHeight);
    if (FImage && FRect.Width() > 0 && FRect.Height() > 0) {
        TseBitmap work;
        work.SetSize(FRect.Width(), FRect.Height());
        work.SetAlphaFormat(afPremultiplied);
        // Copies the rectangle at its own size, so that all scaling is left to ScaleInto.
        FImage->Draw(work.Canvas(), TRect(0, 0, work.Width(), work.Height()), FRect);
        // The copy is blended: mask pixels must not bleed their colour into their neighbours when scaled.
        ClearMaskColor(work);
        ScaleInto(work, *scaled);
    }
    scaled->SetAlphaBlend(true);
    // Ownership passes from the unique_ptr to the list, which deletes the bitmap when it is
    // cleared.
    TseBitmap* raw = scaled.release();
    FScaledBitmaps->Add(raw);
    return raw->GetBitmapLink(TRect(0, 0, raw->Width(), raw->Height()));
}

// ---- TseBitmapList -----------------------------------------------------------------------------------------------
TseBitmapList::~TseBitmapList() { Clear(); }

TseBitmap* TseBitmapList::GetImage(Integer index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return fItems[size_t(index)];
}

// The list owns its bitmaps and frees each when cleared: one listed already is not listed a second time.
Integer TseBitmapList::Add(TseBitmap* bitmap) {
    if (const Integer at = IndexOf(bitmap); at >= 0) return at;
    fItems.push_back(bitmap);
    return Count() - 1;
}

// An index outside the list is moved to the nearer end. A bitmap already listed keeps its old
// place.
void TseBitmapList::Insert(Integer index, TseBitmap* bitmap) {
    if (IndexOf(bitmap) >= 0) return;
    index = std::clamp<Integer>(index, 0, Count());
    fItems.insert(fItems.begin() + index, bitmap);
}

Integer TseBitmapList::IndexOf(const TseBitmap* bitmap) const {
    auto it = std::find(fItems.begin(), fItems.end(), bitmap);
    return it == fItems.end() ? -1 : Integer(it - fItems.begin());
}

// Takes the bitmap out without deleting it, so the caller becomes responsible for freeing it.
void TseBitmapList::Remove(TseBitmap* bitmap) {
    auto it = std::find(fItems.begin(), fItems.end(), bitmap);
    if (it != fItems.end()) fItems.erase(it);
}

void TseBitmapList::SetCapacity(Integer capacity) {
    // A capacity read from a file only hints; it is never trusted for an allocation beyond the list's needs.
    if (capacity > Count() && capacity < 65536) fItems.reserve(size_t(capacity));
}

// Deletes the bitmaps themselves, so pointers obtained from GetImage or GetBitmapByName are
// invalid afterwards.
void TseBitmapList::Clear() {
    for (TseBitmap* b : fItems) delete b;
    fItems.clear();
}

TseBitmapLink* TseBitmapList::GetBitmapLink(TseBitmap* image, const TRect& rect) const {
    // The pointer is only compared until it is found in the list, so an unlisted or null image
    // gives null and is not dereferenced.
    return IndexOf(image) >= 0 ? image->GetBitmapLink(rect) : nullptr;
}

TseBitmapLink* TseBitmapList::GetBitmapLink(const String& name, const TRect& rect) const {
    TseBitmap* b = GetBitmapByName(name);
    return b ? b->GetBitmapLink(rect) : nullptr;
}

TseBitmapLink* TseBitmapList::GetBitmapLink(const String& name, const String& rectText) const {
    // Text that does not parse gives an empty rectangle, not a null link; null means that the name
    // was not found.
    return GetBitmapLink(name, TextToRect(rectText));
}

TseBitmap* TseBitmapList::GetBitmapByName(const String& name) const {
    // Upper and lower case are treated alike, and with equal names the one listed first wins.
    for (TseBitmap* b : fItems)
        if (SameText(b->Name(), name)) return b;
    return nullptr;
}

// ---- Canvas helpers ------------------------------------------------------------------------------------------------
void FillRectColor(TCanvas* canvas, const TRect& rect, TColor color) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    canvas->FillRect(rect);
}

void FrameRectColor(TCanvas* canvas, const TRect& rect, TColor color) {
    // The clear brush keeps Rectangle from filling the inside, so only the outline is drawn.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(color);
    canvas->Rectangle(rect);
}

void FillRoundRectColor(TCanvas* canvas, const TRect& rect, Integer radius, TColor color) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    // The pen gets the fill's colour, so the outline merges with the area.
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(color);
    canvas->RoundRect(rect, radius, radius);
}

// Uses only the size of inner, not its position. A 10 x 10 box in (100, 50, 130, 70) is moved by
// 10 and 5, then by the outer corner, to (110, 55, 120, 65). A larger inner sticks out on both
// sides.
TRect CenterRect(const TRect& inner, const TRect& outer) {
    TRect r(0, 0, inner.Width(), inner.Height());
    r.Offset((outer.Width() - inner.Width()) / 2, (outer.Height() - inner.Height()) / 2);
    r.Offset(outer.Left, outer.Top);
    return r;
}

Integer DrawTransparentText(TCanvas* canvas, const String& text, const TRect& rect, Cardinal format) {
    HDC dc = canvas->Handle();
    SetBkMode(dc, TRANSPARENT);
    // DrawText may change the rectangle it is given, so it works on a copy.
    TRect r = rect;
    return DrawText(dc, text, r, format);
}

Integer TextWidthOf(TCanvas* canvas, const String& text, Cardinal format) {
    TRect r;
    // DT_CALCRECT measures without drawing. The rectangle starts at 0, so its right edge is the
    // width.
    DrawText(canvas->Handle(), text, r, format | DT_CALCRECT);
    return r.Right;
}

// Draws the text level on a work bitmap with swapped sides, then turns it pixel by pixel. The mask
// colour fills both bitmaps first, so untouched background can be told from text and stays
// see-through on the canvas.
Integer DrawRotatedText(TCanvas* canvas, const String& text, const TRect& rect, Cardinal format, bool clockwise) {
    Integer w = rect.Width(), h = rect.Height();
    if (w <= 0 || h <= 0) return 0;
    TseBitmap work, result;
    work.SetSize(h, w);
    result.SetSize(w, h);
    work.Clear(cSeMaskColor);
    result.Clear(cSeMaskColor);
    work.Canvas()->Font()->Assign(canvas->Font());
    Integer answer = DrawTransparentText(work.Canvas(), text, TRect(0, 0, h, w), format);
    for (Integer y = 0; y < work.Height(); ++y) {
        const uint32_t* row = work.ScanLine(y);
        for (Integer x = 0; x < work.Width(); ++x) {
            if (row[x] == cSeMaskColor) continue;
            // Clockwise: the work's top row becomes the result's right column, read downwards.
            if (clockwise) result.ScanLine(x)[w - 1 - y] = row[x];
            else result.ScanLine(h - 1 - x)[y] = row[x];
        }
    }
    result.SetTransparent(true);
    result.Draw(canvas, rect.Left, rect.Top);
    return answer;
}

void DrawFrameGlyph(TCanvas* canvas, const TRect& rect, Cardinal glyphKind, Cardinal glyphState, TColor color) {
    if (rect.IsEmpty()) return;
    TseBitmap work;
    work.SetSize(rect.Width(), rect.Height());
    DrawFrameControl(work.Canvas()->Handle(), TRect(0, 0, rect.Width(), rect.Height()), glyphKind, glyphState);
    TColor rgb = ColorToRGB(color);
    // A TColor holds red in its lowest byte while a pixel holds blue there, so the channels are
    // put together one by one: 0x0000FF becomes 0xFFFF0000.
    uint32_t ink = 0xFF000000u | (uint32_t(GetRValue(rgb)) << 16) | (uint32_t(GetGValue(rgb)) << 8) | GetBValue(rgb);
    for (Integer y = 0; y < work.Height(); ++y) {
        uint32_t* row = work.ScanLine(y);
        // Keeps just the black pixels of the system glyph and recolours them; the rest becomes
        // see-through. The alpha byte is left out of the test because GDI drawing does not set it
        // reliably.
        for (Integer x = 0; x < work.Width(); ++x) row[x] = (row[x] & 0xFFFFFF) == 0 ? ink : cSeMaskColor;
    }
    work.SetTransparent(true);
    work.Draw(canvas, rect.Left, rect.Top);
}

// Adds characters while the text and its dots still fit. If each character were 10 wide, "ABCDEF"
// in 50 would give "AB...". The dots come back even when they alone are too wide.
String EllipsisText(HDC dc, const String& text, Integer maxWidth) {
    TSize s;
    GetTextExtentPoint32(dc, text, s);
    if (s.cx <= maxWidth) return text;
    String result;
    for (Char c : text) {
        GetTextExtentPoint32(dc, result + c + u"...", s);
        if (s.cx > maxWidth) break;
        result += c;
    }
    return result + u"...";
}

// Exchanges the lowest and third bytes and keeps green and alpha: 0xFF112233 becomes 0xFF332211. A
// second call restores the value.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

// Cuts the first token off text, which is changed in place, along with a single delimiter. Two
// delimiters in a row therefore yield an empty token, and text without one is used up whole.
String NextDelimitedToken(String& text, const String& delimiters) {
    size_t pos = text.find_first_of(delimiters);
    String token;
    if (pos == String::npos) {
        token = Trim(text);
        text.clear();
    } else {
        token = Trim(text.substr(0, pos));
        text.erase(0, pos + 1);
    }
    return token;
}

String NextRectToken(String& text) { return NextDelimitedToken(text, u" (),:;="); }

// Reads left, top, right and bottom in that order: "4,8,20,24" gives (4, 8, 20, 24). A token that
// is no number gives an empty rectangle instead of an exception, and whatever follows the fourth
// number is ignored.
TRect TextToRect(const String& text) {
    String t = text;
    try {
        Integer l = StrToInt(NextRectToken(t));
        Integer tp = StrToInt(NextRectToken(t));
        Integer r = StrToInt(NextRectToken(t));
        Integer b = StrToInt(NextRectToken(t));
        return TRect(l, tp, r, b);
    } catch (const EConvertError&) {
        return TRect();
    }
}
