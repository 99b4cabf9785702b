// The platform's graphics: colours, fonts, pens, brushes, 32-bit bitmaps and the canvas that paints on them.
// Painting goes through a device context (HDC) over a bitmap's memory; cairo renders shapes and FreeType
// text underneath, our own loops copy, stretch, key and blend pixels so that results are exact.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Types.h"

// Type information of an enumeration, declared in a header and made in one unit (so that headers need not
// carry the type-information machinery).
struct TTypeInfo;
using PTypeInfo = const TTypeInfo*;
#define QX_DECLARE_ENUM_TYPEINFO(Type) PTypeInfo QxTypeInfo(Type*);
#define QX_DEFINE_ENUM_TYPEINFO(Type, ...)                                                                  \
    PTypeInfo QxTypeInfo(Type*) {                                                                           \
        static const TTypeInfo info = MakeEnumTypeInfo(u## #Type, u"" #__VA_ARGS__);                        \
        return &info;                                                                                       \
    }

// ---- Colours ---------------------------------------------------------------------------------------------
// A colour is 0x00BBGGRR; system colours are 0xFF0000nn (nn the system colour index).
using TColor = Integer;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor RGB(Byte r, Byte g, Byte b) { return TColor(r | (g << 8) | (b << 16)); }
constexpr Byte GetRValue(Integer c) { return Byte(c & 0xFF); }
constexpr Byte GetGValue(Integer c) { return Byte((c >> 8) & 0xFF); }
constexpr Byte GetBValue(Integer c) { return Byte((c >> 16) & 0xFF); }

// The system colour table (COLOR_* indexes 0 to 30): a fixed light theme, changeable by tests and styles.
Cardinal GetSysColor(Integer index);
void SetSysColor(Integer index, TColor value);
// Puts every system colour back to the built-in value.
void ResetSysColors();
// The RGB value of a colour: system colours through the table, others unchanged.
TColor ColorToRGB(TColor color);
// Identifiers of the colour constants above ("clBtnFace"); compared ignoring case when read.
bool ColorToIdent(Integer color, String& ident);
bool IdentToColor(const String& ident, Integer& color);
// The identifier, else "$" and eight hexadecimal digits.
String ColorToString(TColor color);
// An identifier or an integer ("$FF", "255", "-16777201"); raises EConvertError otherwise.
TColor StringToColor(const String& text);
// The identifiers in their fixed order, each with its value.
struct TIdentMapEntry {
    Integer Value;
    const char16_t* Name;
};
const std::vector<TIdentMapEntry>& ColorIdents();

// ---- Drawing tools -----------------------------------------------------------------------------------------
enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
QX_DECLARE_ENUM_TYPEINFO(TFontStyle)
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
QX_DECLARE_ENUM_TYPEINFO(TFontPitch)
using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset EASTEUROPE_CHARSET = 238;
constexpr TFontCharset OEM_CHARSET = 255;
// Identifiers of the character sets ("DEFAULT_CHARSET"), as component streams write them.
bool CharsetToIdent(Integer charset, String& ident);
bool IdentToCharset(const String& ident, Integer& charset);
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
QX_DECLARE_ENUM_TYPEINFO(TPenStyle)
enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
QX_DECLARE_ENUM_TYPEINFO(TBrushStyle)
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat : uint8_t { afIgnored, afDefined, afPremultiplied };
enum TTransparentMode : uint8_t { tmAuto, tmFixed };
enum TFillStyle : uint8_t { fsSurface, fsBorder };

// The process's dots per inch (96 unless a test sets it).
Integer ScreenPixelsPerInch();
void SetScreenPixelsPerInch(Integer dpi);

class TGraphicsObject : public TPersistent {
    QX_CLASS(TGraphicsObject, TPersistent)
public:
    TNotifyEvent OnChange;

protected:
    void Changed();
};

// What a new font starts with (the platform's DefFontData): "Tahoma", height -11 unless set.
void SetDefaultFontData(const String& name, Integer height);
String DefaultFontName();
Integer DefaultFontHeight();

// Published: Charset, Color, Height, Name, Orientation, Pitch, Size (not stored), Style.
class TFont : public TGraphicsObject {
    QX_CLASS(TFont, TGraphicsObject)
    QX_PUBLISHED
public:
    TFont();
    void Assign(TPersistent* source) override;
    const String& Name() const { return fName; }
    void SetName(const String& v);
    // Negative: the character height in pixels (the em size); positive: the cell height.
    Integer Height() const { return fHeight; }
    void SetHeight(Integer v);
    // Points, from Height and PixelsPerInch.
    Integer Size() const;
    void SetSize(Integer v);
    TFontStyles Style() const { return fStyle; }
    void SetStyle(TFontStyles v);
    TColor Color() const { return fColor; }
    void SetColor(TColor v);
    TFontCharset Charset() const { return fCharset; }
    void SetCharset(TFontCharset v);
    TFontPitch Pitch() const { return fPitch; }
    void SetPitch(TFontPitch v);
    // Angle of the baseline in tenths of a degree, counter-clockwise.
    Integer Orientation() const { return fOrientation; }
    void SetOrientation(Integer v);
    Integer PixelsPerInch() const { return fPixelsPerInch; }
    void SetPixelsPerInch(Integer v) { fPixelsPerInch = v; }
    bool operator==(const TFont& o) const;

private:
    String fName = u"Tahoma";
    Integer fHeight = -11;
    TFontStyles fStyle;
    TColor fColor = clWindowText;
    TFontCharset fCharset = DEFAULT_CHARSET;
    TFontPitch fPitch = fpDefault;
    Integer fOrientation = 0;
    Integer fPixelsPerInch;
};

class TPen : public TGraphicsObject {
    QX_CLASS(TPen, TGraphicsObject)
    QX_PUBLISHED
public:
    void Assign(TPersistent* source) override;
    TColor Color() const { return fColor; }
    void SetColor(TColor v);
    Integer Width() const { return fWidth; }
    void SetWidth(Integer v);
    TPenStyle Style() const { return fStyle; }
    void SetStyle(TPenStyle v);

private:
    TColor fColor = clBlack;
    Integer fWidth = 1;
    TPenStyle fStyle = psSolid;
};

class TBrush : public TGraphicsObject {
    QX_CLASS(TBrush, TGraphicsObject)
    QX_PUBLISHED
public:
    void Assign(TPersistent* source) override;
    TColor Color() const { return fColor; }
    void SetColor(TColor v);
    TBrushStyle Style() const { return fStyle; }
    void SetStyle(TBrushStyle v);

private:
    TColor fColor = clWhite;
    TBrushStyle fStyle = bsSolid;
};

// ---- Device contexts and regions ---------------------------------------------------------------------------
struct TDeviceContext;
using HDC = TDeviceContext*;
class TRegion;
using HRGN = TRegion*;

class TBitmap;
class TCanvas;

// Region data as the platform lays it out: a 32-byte header, then the rectangles.
struct RGNDATAHEADER {
    Cardinal dwSize = 32;
    Cardinal iType = 1; // RDH_RECTANGLES
    Cardinal nCount = 0;
    Cardinal nRgnSize = 0;
    TRect rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);

constexpr Integer RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr Integer ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;

HRGN CreateRectRgn(Integer l, Integer t, Integer r, Integer b);
HRGN CreateRectRgnIndirect(const TRect& r);
// The rectangle (l, t, r, b) with corners cut by an ellipse of W x H.
HRGN CreateRoundRectRgn(Integer l, Integer t, Integer r, Integer b, Integer w, Integer h);
HRGN CreateEllipticRgn(Integer l, Integer t, Integer r, Integer b);
// A region from a header and its rectangles (Size: bytes of Data); nullptr for a damaged block.
HRGN ExtCreateRegion(const void* xform, Cardinal size, const void* data);
// Combines A and B into Dst (all three created before); answers the kind of the result.
Integer CombineRgn(HRGN dst, HRGN a, HRGN b, Integer mode);
Integer OffsetRgn(HRGN rgn, Integer dx, Integer dy);
bool PtInRegion(HRGN rgn, Integer x, Integer y);
bool RectInRegion(HRGN rgn, const TRect& r);
bool EqualRgn(HRGN a, HRGN b);
Integer GetRgnBox(HRGN rgn, TRect& r);
// The rectangles of a region, top to bottom, left to right.
std::vector<TRect> RegionRects(HRGN rgn);
// Bytes needed (Data nullptr) or written: the header and the rectangles.
Cardinal GetRegionData(HRGN rgn, Cardinal size, void* data);
bool DeleteObject(HRGN rgn);

// A screen-like device context for measuring text (one per thread).
HDC GetDC(NativeUInt wnd);
Integer ReleaseDC(NativeUInt wnd, HDC dc);

Integer SaveDC(HDC dc);
// A positive Saved returns to that level, a negative one goes back that many levels.
bool RestoreDC(HDC dc, Integer saved);
bool SetWindowOrgEx(HDC dc, Integer x, Integer y, TPoint* old);
bool GetWindowOrgEx(HDC dc, TPoint* p);
bool OffsetWindowOrgEx(HDC dc, Integer dx, Integer dy, TPoint* old);
bool SetViewportOrgEx(HDC dc, Integer x, Integer y, TPoint* old);
bool GetViewportOrgEx(HDC dc, TPoint* p);
bool OffsetViewportOrgEx(HDC dc, Integer dx, Integer dy, TPoint* old);
// Clip regions are in device coordinates; nullptr removes the clip.
Integer SelectClipRgn(HDC dc, HRGN rgn);
Integer ExtSelectClipRgn(HDC dc, HRGN rgn, Integer mode);
// These take logical coordinates.
Integer IntersectClipRect(HDC dc, Integer l, Integer t, Integer r, Integer b);
Integer ExcludeClipRect(HDC dc, Integer l, Integer t, Integer r, Integer b);
Integer GetClipBox(HDC dc, TRect& r);
// 1 when a clip region is selected (copied into Rgn), 0 when none.
Integer GetClipRgn(HDC dc, HRGN rgn);

constexpr Integer TRANSPARENT = 1, OPAQUE = 2;
TColor SetTextColor(HDC dc, TColor c);
TColor SetBkColor(HDC dc, TColor c);
Integer SetBkMode(HDC dc, Integer mode);
Integer GetBkMode(HDC dc);
constexpr Integer BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
Integer SetStretchBltMode(HDC dc, Integer mode);
Integer GetStretchBltMode(HDC dc);

constexpr Cardinal SRCCOPY = 0x00CC0020;
constexpr Cardinal SRCPAINT = 0x00EE0086;
constexpr Cardinal SRCAND = 0x008800C6;
constexpr Cardinal SRCINVERT = 0x00660046;
constexpr Cardinal PATCOPY = 0x00F00021;
constexpr Cardinal DSTINVERT = 0x00550009;
constexpr Cardinal BLACKNESS = 0x00000042;
constexpr Cardinal WHITENESS = 0x00FF0062;
// Copies between device contexts (nearest pixel when stretched); rop SRCCOPY, SRCPAINT, SRCAND, SRCINVERT,
// DSTINVERT, BLACKNESS, WHITENESS.
bool BitBlt(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Cardinal rop);
bool StretchBlt(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Integer sw,
                Integer sh, Cardinal rop);
// Source pixels whose colour (alpha not counted) is Key are not drawn.
bool TransparentBlt(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Integer sw,
                    Integer sh, Cardinal key);
struct BLENDFUNCTION {
    Byte BlendOp = 0;
    Byte BlendFlags = 0;
    Byte SourceConstantAlpha = 255;
    Byte AlphaFormat = 0; // AC_SRC_ALPHA: per-pixel alpha of premultiplied source pixels
};
constexpr Byte AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
// Blend as one 32-bit value: 0x01FF0000 is source-over, constant alpha 255, per-pixel alpha.
BLENDFUNCTION BlendFunction(Cardinal value);
bool AlphaBlend(HDC dst, Integer x, Integer y, Integer w, Integer h, HDC src, Integer sx, Integer sy, Integer sw,
                Integer sh, BLENDFUNCTION blend);

TColor GetPixel(HDC dc, Integer x, Integer y);
TColor SetPixel(HDC dc, Integer x, Integer y, TColor c);
bool FillRectColor(HDC dc, const TRect& r, TColor c);

// DrawText flags.
constexpr Cardinal DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                   DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80,
                   DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                   DT_INTERNAL = 0x1000, DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000,
                   DT_END_ELLIPSIS = 0x8000, DT_MODIFYSTRING = 0x10000, DT_RTLREADING = 0x20000,
                   DT_WORD_ELLIPSIS = 0x40000, DT_NOFULLWIDTHCHARBREAK = 0x80000, DT_HIDEPREFIX = 0x100000,
                   DT_PREFIXONLY = 0x200000;
// Lays out and draws Text in R with the DC's font and colours; answers the text height (with DT_VCENTER
// or DT_BOTTOM, the offset of the text's bottom from R's top). DT_CALCRECT only measures: R's right and
// bottom take the size of the text.
Integer DrawText(HDC dc, const String& text, TRect& r, Cardinal flags);
bool TextOut(HDC dc, Integer x, Integer y, const String& text);
bool GetTextExtentPoint32(HDC dc, const String& text, TSize& size);
// The width of a text in the context's font, unrounded, going on from the width AStart of the text before it
// (itself from this call): the same as measuring both texts as one.
double TextWidthFrom(HDC dc, double AStart, const String& text);

struct TTextMetric {
    Integer tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0, tmExternalLeading = 0,
            tmAveCharWidth = 0, tmMaxCharWidth = 0;
};
bool GetTextMetrics(HDC dc, TTextMetric& tm);
// Copies the font selected into DC (name, height, style, orientation, pitch; colour: the text colour) into Font.
void GetDCFont(HDC dc, TFont* font);

// Frame-control glyphs (DrawFrameControl).
constexpr Cardinal DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4;
constexpr Cardinal DFCS_CAPTIONCLOSE = 0, DFCS_CAPTIONMIN = 1, DFCS_CAPTIONMAX = 2, DFCS_CAPTIONRESTORE = 3,
                   DFCS_CAPTIONHELP = 4;
constexpr Cardinal DFCS_MENUARROW = 0, DFCS_MENUCHECK = 1, DFCS_MENUBULLET = 2, DFCS_MENUARROWRIGHT = 4;
constexpr Cardinal DFCS_SCROLLUP = 0, DFCS_SCROLLDOWN = 1, DFCS_SCROLLLEFT = 2, DFCS_SCROLLRIGHT = 3,
                   DFCS_SCROLLCOMBOBOX = 5, DFCS_SCROLLSIZEGRIP = 8;
constexpr Cardinal DFCS_BUTTONCHECK = 0, DFCS_BUTTONRADIO = 4, DFCS_BUTTONPUSH = 0x10;
constexpr Cardinal DFCS_INACTIVE = 0x100, DFCS_PUSHED = 0x200, DFCS_CHECKED = 0x400, DFCS_TRANSPARENT = 0x800,
                   DFCS_HOT = 0x1000, DFCS_FLAT = 0x4000, DFCS_MONO = 0x8000;
bool DrawFrameControl(HDC dc, const TRect& r, Cardinal type, Cardinal state);

// DrawEdge.
constexpr Cardinal BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8;
constexpr Cardinal EDGE_RAISED = 5, EDGE_SUNKEN = 10, EDGE_ETCHED = 6, EDGE_BUMP = 9;
constexpr Cardinal BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8, BF_RECT = 15, BF_ADJUST = 0x2000;
bool DrawEdge(HDC dc, TRect& r, Cardinal edge, Cardinal flags);
bool DrawFocusRect(HDC dc, const TRect& r);

// ---- Graphics ------------------------------------------------------------------------------------------
QX_EXCEPTION(EInvalidGraphic, Exception)

class TGraphic : public TPersistent {
    QX_CLASS(TGraphic, TPersistent)
public:
    virtual Integer Width() const = 0;
    virtual Integer Height() const = 0;
    virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
    // Draws the picture stretched into R of the canvas.
    virtual void Draw(TCanvas* canvas, const TRect& r) = 0;
    // The picture's file form (the base has none and raises EInvalidGraphic).
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToStream(TStream* stream);
    TNotifyEvent OnChange;
};

// A 32-bit picture in memory. Row 0 is the top row; the memory block holds the rows bottom-up, so it starts
// with the bottom row (ScanLine(Height - 1) is the block's start).
class TBitmap : public TGraphic {
    QX_CLASS(TBitmap, TGraphic)
public:
    TBitmap();
    TBitmap(Integer w, Integer h);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void Assign(TPersistent* source) override;
    // Streamed as "Data" (the bitmap file form) when it holds a picture.
    void DefineProperties(TFiler* filer) override;
    Integer Width() const override { return fWidth; }
    Integer Height() const override { return fHeight; }
    // New pixels are 0 (transparent black); kept pixels stay at their place from the top-left.
    void SetSize(Integer w, Integer h);
    void SetWidth(Integer w) { SetSize(w, fHeight); }
    void SetHeight(Integer h) { SetSize(fWidth, h); }
    TPixelFormat PixelFormat() const { return fPixelFormat; }
    // Pixels are held in 32 bits whatever the format says.
    void SetPixelFormat(TPixelFormat v) { fPixelFormat = v; }
    TAlphaFormat AlphaFormat() const { return fAlphaFormat; }
    // Going from straight to premultiplied alpha multiplies the pixels, as the platform does.
    void SetAlphaFormat(TAlphaFormat v);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v) { fTransparent = v; }
    TTransparentMode TransparentMode() const { return fTransparentMode; }
    void SetTransparentMode(TTransparentMode v) { fTransparentMode = v; }
    // tmAuto: the bottom-left pixel's colour.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor c);

    // Row Y (0 the top row): Width 32-bit pixels, blue, green, red, alpha.
    uint32_t* ScanLine(Integer y);
    const uint32_t* ScanLine(Integer y) const;
    // The memory block (bottom row first), Width * Height * 4 bytes.
    uint32_t* Memory() { return fPixels.data(); }
    const uint32_t* Memory() const { return fPixels.data(); }
    // The pixel value at (X, Y), 0 outside.
    uint32_t PixelValue(Integer x, Integer y) const;

    TCanvas* Canvas();
    bool HasCanvas() const { return fCanvas != nullptr; }
    void Draw(TCanvas* canvas, const TRect& r) override;
    void Dormant() {}
    void FreeImage() {}

    // PNG with straight alpha (alpha 255 throughout when AlphaFormat is afIgnored).
    void SaveToPNGFile(const String& fileName) const;
    void SaveToPNGStream(TStream* stream) const;
    // The platform's bitmap file form (32-bit BMP); reading takes 24- and 32-bit BMPs.
    void SaveToStream(TStream* stream) override;
    void LoadFromStream(TStream* stream) override;
    void SaveToFile(const String& fileName);
    void LoadFromFile(const String& fileName);

private:
    // The pixels in a block of their own, cleared as it is taken: the C library hands a large block cleared by
    // the system, where a vector filled every pixel, which in the unoptimised builds took most of the time of
    // making a form.
    class TPixelBlock {
    public:
        TPixelBlock() = default;
        explicit TPixelBlock(size_t ACount);
        TPixelBlock(const TPixelBlock& AOther);
        TPixelBlock& operator=(const TPixelBlock& AOther);
        TPixelBlock(TPixelBlock&&) noexcept = default;
        TPixelBlock& operator=(TPixelBlock&&) noexcept = default;
        uint32_t* data() { return fData.get(); }
        const uint32_t* data() const { return fData.get(); }
        size_t size() const { return fSize; }
        uint32_t& operator[](size_t i) { return fData[i]; }
        const uint32_t& operator[](size_t i) const { return fData[i]; }
        uint32_t* begin() { return data(); }
        uint32_t* end() { return data() + fSize; }
        const uint32_t* begin() const { return data(); }
        const uint32_t* end() const { return data() + fSize; }
        void swap(TPixelBlock& AOther) noexcept {
            fData.swap(AOther.fData);
            std::swap(fSize, AOther.fSize);
        }

    private:
        struct TRelease {
            void operator()(uint32_t* p) const;
        };
        std::unique_ptr<uint32_t[], TRelease> fData;
        size_t fSize = 0;
    };
    friend struct TDeviceContext;
    Integer fWidth = 0;
    Integer fHeight = 0;
    TPixelBlock fPixels;
    TPixelFormat fPixelFormat = pfDevice;
    TAlphaFormat fAlphaFormat = afIgnored;
    bool fTransparent = false;
    TTransparentMode fTransparentMode = tmAuto;
    TColor fTransparentColor = clDefault;
    std::unique_ptr<TCanvas> fCanvas;
};

// An icon: a colour picture with its own alpha (premultiplied when drawn).
class TIcon : public TGraphic {
    QX_CLASS(TIcon, TGraphic)
public:
    TIcon();
    ~TIcon() override;
    void Assign(TPersistent* source) override;
    Integer Width() const override;
    Integer Height() const override;
    void SetSize(Integer w, Integer h);
    // The picture (straight alpha).
    TBitmap* Image() { return fImage.get(); }
    void Draw(TCanvas* canvas, const TRect& r) override;
    bool HandleAllocated() const { return !fImage->Empty(); }
    // The icon file form: the largest entry of 24 or 32 bits (or PNG) is taken; writes one 32-bit entry.
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;

private:
    std::unique_ptr<TBitmap> fImage;
};
using HICON = TIcon*;
constexpr Integer IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515,
                  IDI_ASTERISK = 32516;
// A system icon of 32 x 32 (a new icon that the caller frees); an unknown id gives the application's.
HICON LoadDefaultIcon(Integer id = IDI_APPLICATION);
constexpr Cardinal DI_NORMAL = 3;
bool DrawIconEx(HDC dc, Integer x, Integer y, TIcon* icon, Integer w, Integer h, Cardinal step, void* brush,
                Cardinal flags);

// The painter of a device context: its pen, brush and font are selected into the context before each
// operation. A bitmap's canvas owns its context; a canvas may also be put on a context of another.
class TCanvas : public TPersistent {
    QX_CLASS(TCanvas, TPersistent)
public:
    TCanvas();
    explicit TCanvas(TBitmap* bitmap);
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    HDC Handle();
    // Puts the canvas on another context (not owned); nullptr returns it to its own (or to none).
    void SetHandle(HDC dc);
    bool HandleAllocated() const;

    TPen* Pen() { return &fPen; }
    TBrush* Brush() { return &fBrush; }
    TFont* Font() { return &fFont; }
    void SetFont(TFont* f) { fFont.Assign(f); }
    TPoint PenPos() const { return fPenPos; }
    void SetPenPos(const TPoint& p) { fPenPos = p; }

    void MoveTo(Integer x, Integer y) { fPenPos = {x, y}; }
    // The line excludes its last point, as the platform's.
    void LineTo(Integer x, Integer y);
    void Polyline(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    void Rectangle(const TRect& r);
    void Rectangle(Integer l, Integer t, Integer r, Integer b) { Rectangle(TRect(l, t, r, b)); }
    void RoundRect(const TRect& r, Integer cx, Integer cy);
    void RoundRect(Integer l, Integer t, Integer r, Integer b, Integer cx, Integer cy) {
        RoundRect(TRect(l, t, r, b), cx, cy);
    }
    void Ellipse(const TRect& r);
    void Ellipse(Integer l, Integer t, Integer r, Integer b) { Ellipse(TRect(l, t, r, b)); }
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    void DrawFocusRect(const TRect& r);
    void FloodFill(Integer x, Integer y, TColor color, TFillStyle style);

    TColor Pixel(Integer x, Integer y);
    void SetPixel(Integer x, Integer y, TColor c);

    void Draw(Integer x, Integer y, TGraphic* graphic);
    void StretchDraw(const TRect& r, TGraphic* graphic);
    void CopyRect(const TRect& dst, TCanvas* src, const TRect& srcRect);

    void TextOut(Integer x, Integer y, const String& text);
    void TextRect(const TRect& r, Integer x, Integer y, const String& text);
    // Layout by the DrawText flags; answers DrawText's result.
    Integer TextRect(TRect& r, const String& text, Cardinal flags);
    TSize TextExtent(const String& text);
    Integer TextWidth(const String& text) { return TextExtent(text).cx; }
    Integer TextHeight(const String& text) { return TextExtent(text).cy; }

    // Selects the canvas's tools into its context (before calling platform functions on Handle).
    void RequiredState();
    void Lock() {}
    void Unlock() {}

private:
    TDeviceContext* fOwnDC = nullptr;
    HDC fDC = nullptr;
    TPen fPen;
    TBrush fBrush;
    TFont fFont;
    TPoint fPenPos;
};

// A canvas on the screen's context in a font, for measuring texts; the context goes with it.
struct TMeasureCanvas {
    TCanvas c;
    explicit TMeasureCanvas(TFont* AFont);
    ~TMeasureCanvas();
    TMeasureCanvas(const TMeasureCanvas&) = delete;
    TMeasureCanvas& operator=(const TMeasureCanvas&) = delete;
};

// Bitmap canvases that tests and tools look at: saves any graphic as PNG.
void SavePictureToPNG(TBitmap* bitmap, const String& fileName);
