// Style bitmaps: named 32-bit pictures, links to rectangles of them, the list that owns them, and the small
// canvas helpers of the style drawing.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/vcl/Graphics.h"

// The mask colour of the style engine (red 127, green 0, blue 127; alpha 0 in 32-bit pixels).
constexpr uint32_t cSeMaskColor = 0x007F007F;
// No colour.
constexpr TColor cSeNoColor = 0x1FFFFFFF;
// Rectangles of pictures, and positions, sizes and margins of style objects, are held within the platform's
// control extent: a damaged style file may carry any value, and sums of a few such values stay in 32 bits.
constexpr Integer cSeMaxExtent = 1 << 24;
inline Integer SeClampExtent(Integer v) { return std::clamp(v, -cSeMaxExtent, cSeMaxExtent); }

class TseBitmapLink;
class TseBitmapList;

// Style strings: a signed 32-bit count of UTF-16 units, then the units. Reading checks the count against
// what the stream still holds and a sane maximum, and raises EReadError for a damaged or truncated string.
String ReadStyleString(TStream* stream);
void WriteStyleString(TStream* stream, const String& text);
// Bytes the stream still holds (its size less its position; a very large value when it cannot tell).
Int64 StreamRemaining(TStream* stream);

class TseBitmap : public TBitmap {
    QX_CLASS(TseBitmap, TBitmap)
public:
    TseBitmap();
    void Assign(TPersistent* source) override;
    const String& Name() const { return FName; }
    void SetName(const String& v) { FName = v; }
    bool AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool v) { FAlphaBlend = v; }

    void Clear(uint32_t color);
    void ClearAlpha(Byte alpha);
    void Draw(TCanvas* canvas, Integer x, Integer y);
    void Draw(TCanvas* canvas, Integer x, Integer y, const TRect& srcRect);
    void Draw(TCanvas* canvas, const TRect& dstRect) override;
    // The drawing core: alpha-blended, colour-keyed, copied or stretched. Blended and keyed, pixels of the
    // mask colour draw nothing.
    void Draw(TCanvas* canvas, const TRect& dstRect, const TRect& srcRect);
    void Tile(TCanvas* canvas, const TRect& dstRect, const TRect& srcRect);
    void TileClip(TCanvas* canvas, const TRect& dstRect, const TRect& dstClip, const TRect& srcRect);

    // Name, width, height, then the pixel block from the bottom row; reading refuses sizes that the stream
    // cannot hold (EReadError).
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;

    // Quarter turns into Dest (sized height x width by the caller).
    void Rotate90_1(TseBitmap* dest);
    void Rotate90_2(TseBitmap* dest);
    void FlipVert();
    // A new link to Rect of this bitmap (the caller owns it).
    TseBitmapLink* GetBitmapLink(const TRect& rect);
    TseBitmapLink* GetBitmapLink(const String& rectText);
    // The region of the pixels that are not the mask colour, moved by (X, Y); nullptr for an empty bitmap.
    HRGN CreateMaskRegion(Integer x, Integer y);

private:
    String FName;
    bool FAlphaBlend = false;
};

// A rectangle of a named style bitmap. Published: Name, Left, Top, Right, Bottom.
class TseBitmapLink : public TPersistent {
    QX_CLASS(TseBitmapLink, TPersistent)
    QX_PUBLISHED
public:
    TseBitmapLink();
    ~TseBitmapLink() override;
    void Assign(TPersistent* source) override;
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream);
    // Which corners, edges and centre hold see-through pixels; Margin holds the four margins.
    void CheckingMasked(const TRect& margin);
    void CheckingMasked() { CheckingMasked(TRect()); }
    // The area's sign without its product: a rectangle read from a file may span the whole integer range.
    bool Assigned() const {
        const Int64 w = Int64(FRect.Right) - FRect.Left, h = Int64(FRect.Bottom) - FRect.Top;
        return FImage && ((w > 0 && h > 0) || (w < 0 && h < 0));
    }
    TseBitmap* Image() const { return FImage; }
    void SetImage(TseBitmap* v) { FImage = v; }
    const TRect& Rect() const { return FRect; }
    void SetRect(const TRect& r) {
        FRect = TRect(SeClampExtent(r.Left), SeClampExtent(r.Top), SeClampExtent(r.Right), SeClampExtent(r.Bottom));
    }
    const String& Name() const { return FName; }
    void SetName(const String& v) { FName = v; }
    Integer Left() const { return FRect.Left; }
    void SetLeft(Integer v) { FRect.Left = SeClampExtent(v); }
    Integer Top() const { return FRect.Top; }
    void SetTop(Integer v) { FRect.Top = SeClampExtent(v); }
    Integer Right() const { return FRect.Right; }
    void SetRight(Integer v) { FRect.Right = SeClampExtent(v); }
    Integer Bottom() const { return FRect.Bottom; }
    void SetBottom(Integer v) { FRect.Bottom = SeClampExtent(v); }
    bool Masked() const { return FMasked; }
    bool MaskedBorder() const { return FMaskedBorder; }
    bool MaskedAngles() const { return FMaskedAngles; }
    // A link to a copy of the picture scaled to AWidth x AHeight, made once per DPI (the caller owns the link).
    TseBitmapLink* GetScaledBitmapLink(Integer AWidth, Integer AHeight, Integer ADPI);

private:
    TseBitmap* FImage = nullptr;
    TRect FRect;
    String FName;
    bool FMaskedBorder = false, FMaskedAngles = false, FMasked = false;
    std::unique_ptr<TseBitmapList> FScaledBitmaps;
};

// The bitmaps of a style; the list owns them.
class TseBitmapList : public TObject {
    QX_CLASS(TseBitmapList, TObject)
public:
    TseBitmapList() = default;
    ~TseBitmapList() override;
    TseBitmapList(const TseBitmapList&) = delete;
    TseBitmapList& operator=(const TseBitmapList&) = delete;
    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    TseBitmap* GetImage(Integer index) const;
    TseBitmap* operator[](Integer index) const { return GetImage(index); }
    Integer Add(TseBitmap* bitmap);
    void Insert(Integer index, TseBitmap* bitmap);
    Integer IndexOf(const TseBitmap* bitmap) const;
    // Takes the bitmap out of the list without freeing it.
    void Remove(TseBitmap* bitmap);
    void SetCapacity(Integer capacity);
    void Clear();
    TseBitmapLink* GetBitmapLink(TseBitmap* image, const TRect& rect) const;
    TseBitmapLink* GetBitmapLink(const String& name, const TRect& rect) const;
    TseBitmapLink* GetBitmapLink(const String& name, const String& rectText) const;
    TseBitmap* GetBitmapByName(const String& name) const;

private:
    std::vector<TseBitmap*> fItems;
};

// ---- Canvas helpers ---------------------------------------------------------------------------------------------
void FillRectColor(TCanvas* canvas, const TRect& rect, TColor color);
void FrameRectColor(TCanvas* canvas, const TRect& rect, TColor color);
void FillRoundRectColor(TCanvas* canvas, const TRect& rect, Integer radius, TColor color);
TRect CenterRect(const TRect& inner, const TRect& outer);
Integer DrawTransparentText(TCanvas* canvas, const String& text, const TRect& rect, Cardinal format);
Integer TextWidthOf(TCanvas* canvas, const String& text, Cardinal format);
Integer DrawRotatedText(TCanvas* canvas, const String& text, const TRect& rect, Cardinal format, bool clockwise);
void DrawFrameGlyph(TCanvas* canvas, const TRect& rect, Cardinal glyphKind, Cardinal glyphState, TColor color);
String EllipsisText(HDC dc, const String& text, Integer maxWidth);
uint32_t SwapRedBlue(uint32_t color);
TRect TextToRect(const String& text);
String NextRectToken(String& text);
String NextDelimitedToken(String& text, const String& delimiters);
