// The pictures of the built-in image lists, drawn by the module: one strip per list (images side by side
// on fuchsia, the mask colour), each image split into its glyph states (normal, disabled, pressed, hot).
// Lists with a known meaning get their own pictures (message-box types, popup-menu marks, grid
// indicators, the copy button, the record navigator's arrows and magnifier); the others get distinct simple figures, so that each image can be told apart.
#include <algorithm>
#include <mutex>

#include "controls/uImageListACe.h"

namespace {

constexpr TColor kMask = clFuchsia;

const TColor kPalette[] = {RGB(0x1F, 0x6F, 0xC8), RGB(0x2E, 0x9E, 0x44), RGB(0xD0, 0x3A, 0x2F),
                           RGB(0xE8, 0xA2, 0x17), RGB(0x7A, 0x4D, 0xB8), RGB(0x1B, 0x9A, 0xA5),
                           RGB(0x5A, 0x5A, 0x5A), RGB(0xB8, 0x5C, 0x1E)};

TColor Grey(TColor c) {
    const Integer l = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
    const auto v = Byte((l + 2 * 192) / 3);
    return RGB(v, v, v);
}
TColor Darker(TColor c) {
    return RGB(Byte(GetRValue(c) * 3 / 4), Byte(GetGValue(c) * 3 / 4), Byte(GetBValue(c) * 3 / 4));
}
// The colour of a glyph state: 0 normal, 1 disabled, 2 pressed, 3 hot.
TColor StateColor(TColor c, Integer state) {
    switch (state) {
    case 1: return Grey(c);
    case 2: return Darker(c);
    case 3: return RGB(Byte(std::min(255, GetRValue(c) + 40)), Byte(std::min(255, GetGValue(c) + 40)),
                       Byte(std::min(255, GetBValue(c) + 40)));
    default: return c;
    }
}

void Solid(TCanvas* c, TColor fill, TColor line) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(fill);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(line);
    c->Pen()->SetWidth(1);
}

// One of eight figures in the cell R.
void Figure(TCanvas* c, const TRect& r, Integer kind, TColor colour) {
    const Integer m = std::max(1, std::min(r.Width(), r.Height()) / 8);
    const TRect in(r.Left + m, r.Top + m, r.Right - m, r.Bottom - m);
    const Integer cx = (in.Left + in.Right) / 2, cy = (in.Top + in.Bottom) / 2;
    Solid(c, colour, Darker(colour));
    switch (kind % 8) {
    case 0: c->Ellipse(in); break;
    case 1: c->Rectangle(in); break;
    case 2: c->Polygon({{cx, in.Top}, {in.Right - 1, in.Bottom - 1}, {in.Left, in.Bottom - 1}}); break;
    case 3: c->Polygon({{cx, in.Top}, {in.Right - 1, cy}, {cx, in.Bottom - 1}, {in.Left, cy}}); break;
    case 4:
        c->FillRect(TRect(cx - m, in.Top, cx + m + 1, in.Bottom));
        c->FillRect(TRect(in.Left, cy - m, in.Right, cy + m + 1));
        break;
    case 5: c->RoundRect(in, in.Width() / 2, in.Height() / 2); break;
    case 6: c->Polygon({{in.Left, in.Top}, {in.Right - 1, cy}, {in.Left, in.Bottom - 1}}); break;
    default:
        c->Rectangle(TRect(in.Left, in.Top, cx + 1, cy + 1));
        c->Rectangle(TRect(cx, cy, in.Right, in.Bottom));
        break;
    }
}

void Line(TCanvas* c, Integer x1, Integer y1, Integer x2, Integer y2, TColor colour, Integer width = 1) {
    c->Pen()->SetColor(colour);
    c->Pen()->SetWidth(width);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
    c->Pen()->SetWidth(1);
}

// The message types in their order: error, warning, confirmation, information, exclamation and stop.
enum TMessageBoxImage : Integer { mbiError, mbiWarning, mbiConfirm, mbiInformation, mbiExclamation, mbiStop };

void MessageBoxType(TCanvas* c, const TRect& r, Integer index) {
    const Integer w = r.Width(), x = r.Left, y = r.Top;
    const Integer s = std::max(2, w / 10);
    const TRect in(x + 1, y + 1, r.Right - 1, r.Bottom - 1);
    const Integer cx = x + w / 2;
    // an upright mark of the width s: a bar from y1 to y2 and a dot below it
    const auto exclamation = [&](TColor colour, Integer y1, Integer y2) {
        c->Brush()->SetColor(colour);
        c->FillRect(TRect(cx - s / 2, y1, cx - s / 2 + s, y2));
        c->FillRect(TRect(cx - s / 2, y2 + s / 2 + 1, cx - s / 2 + s, y2 + s / 2 + 1 + s));
    };
    switch (index) {
    case mbiError:
        Solid(c, RGB(0xD9, 0x2B, 0x2B), RGB(0x8A, 0x10, 0x10));
        c->Ellipse(in);
        Line(c, x + w * 5 / 16, y + w * 5 / 16, x + w * 11 / 16, y + w * 11 / 16, clWhite, s);
        Line(c, x + w * 11 / 16, y + w * 5 / 16, x + w * 5 / 16, y + w * 11 / 16, clWhite, s);
        break;
    case mbiWarning:
        Solid(c, RGB(0xF5, 0xC2, 0x11), RGB(0x9A, 0x76, 0x00));
        c->Polygon({{cx, in.Top}, {in.Right - 1, in.Bottom - 1}, {in.Left, in.Bottom - 1}});
        exclamation(clBlack, y + w * 3 / 8, y + w * 11 / 16);
        break;
    case mbiConfirm:
        Solid(c, RGB(0x1F, 0x6F, 0xC8), RGB(0x0E, 0x3E, 0x78));
        c->Ellipse(in);
        Line(c, x + w * 3 / 8, y + w * 3 / 8, cx, y + w / 4, clWhite, s);
        Line(c, cx, y + w / 4, x + w * 5 / 8, y + w * 3 / 8, clWhite, s);
        Line(c, x + w * 5 / 8, y + w * 3 / 8, cx, y + w * 9 / 16, clWhite, s);
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(cx - s / 2, y + w * 3 / 4, cx - s / 2 + s, y + w * 3 / 4 + s));
        break;
    case mbiInformation:
        Solid(c, RGB(0x1F, 0x6F, 0xC8), RGB(0x0E, 0x3E, 0x78));
        c->Ellipse(in);
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(cx - s / 2, y + w / 4, cx - s / 2 + s, y + w / 4 + s));
        c->FillRect(TRect(cx - s / 2, y + w * 7 / 16, cx - s / 2 + s, y + w * 3 / 4));
        break;
    case mbiExclamation:
        Solid(c, RGB(0xE8, 0x8A, 0x17), RGB(0x8C, 0x4E, 0x05));
        c->Ellipse(in);
        exclamation(clWhite, y + w / 4, y + w * 9 / 16);
        break;
    case mbiStop: {
        // an octagon with a white bar across
        const Integer k = w * 5 / 16;
        Solid(c, RGB(0xC0, 0x1A, 0x1A), RGB(0x70, 0x08, 0x08));
        c->Polygon({{in.Left + k, in.Top}, {in.Right - 1 - k, in.Top}, {in.Right - 1, in.Top + k},
                    {in.Right - 1, in.Bottom - 1 - k}, {in.Right - 1 - k, in.Bottom - 1}, {in.Left + k, in.Bottom - 1},
                    {in.Left, in.Bottom - 1 - k}, {in.Left, in.Top + k}});
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(x + w / 4, y + w / 2 - s / 2, x + w * 3 / 4, y + w / 2 - s / 2 + s));
        break;
    }
    default:
        Solid(c, RGB(0x8A, 0x8A, 0x8A), RGB(0x50, 0x50, 0x50));
        c->Ellipse(in);
        break;
    }
}

// Two sheets of paper, the front one over the lower right of the back one, with lines of text.
void CopyGlyph(TCanvas* c, const TRect& r, TColor ink) {
    const Integer w = std::min(r.Width(), r.Height()), x = r.Left + (r.Width() - w) / 2, y = r.Top + (r.Height() - w) / 2;
    const Integer sheetW = w * 9 / 16, sheetH = w * 11 / 16, shift = w * 4 / 16, m = w / 10;
    Solid(c, clWhite, ink);
    c->Rectangle(TRect(x + m, y + m, x + m + sheetW, y + m + sheetH));
    const TRect front(x + m + shift, y + m + shift, x + m + shift + sheetW, y + m + shift + sheetH);
    c->Rectangle(front);
    for (Integer line = front.Top + 3; line < front.Bottom - 2; line += 2)
        Line(c, front.Left + 2, line, front.Right - 3, line, ink);
}

constexpr Integer kButtonImageCopy = 27;

// Pairs of images: even the normal mark, odd the same mark disabled; 0-3 the sub-menu arrow (2 and 3
// selected), 4-7 the check, 8-11 the radio dot.
void PopupMenuMark(TCanvas* c, const TRect& r, Integer index) {
    const bool selected = (index % 4) >= 2;
    const bool disabled = index % 2 == 1;
    TColor colour = selected ? clWhite : RGB(0x20, 0x20, 0x20);
    if (disabled) colour = RGB(0xA0, 0xA0, 0xA0);
    const Integer cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
    Solid(c, colour, colour);
    switch (index / 4) {
    case 0: c->Polygon({{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}}); break;
    case 1:
        Line(c, cx - 5, cy, cx - 2, cy + 3, colour, 2);
        Line(c, cx - 2, cy + 3, cx + 5, cy - 4, colour, 2);
        break;
    default: c->Ellipse(TRect(cx - 3, cy - 3, cx + 4, cy + 4)); break;
    }
}

// The indicators of grid rows: the current row, editing, inserting, and the others as figures.
void GridIndicator(TCanvas* c, const TRect& r, Integer index, TColor colour) {
    const Integer cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
    Solid(c, colour, colour);
    switch (index) {
    case 0: c->Polygon({{cx - 2, cy - 3}, {cx + 1, cy}, {cx - 2, cy + 3}}); break;
    case 1:
        Line(c, cx - 1, r.Top, cx - 1, r.Bottom, colour);
        Line(c, cx - 3, r.Top, cx + 2, r.Top, colour);
        Line(c, cx - 3, r.Bottom - 1, cx + 2, r.Bottom - 1, colour);
        break;
    case 2:
        Line(c, r.Left + 1, cy, r.Right - 1, cy, colour);
        Line(c, cx, r.Top, cx, r.Bottom, colour);
        break;
    default: Figure(c, r, index, colour); break;
    }
}

// The record navigator's images in their order: prior, next, first, last, find, up, down; the rest are
// figures. The arrows point where they move, so that a person tells them apart without their hints.
enum TNavigatorImage : Integer { niPrior, niNext, niFirst, niLast, niFind, niUp, niDown };

void NavigatorGlyph(TCanvas* c, const TRect& r, Integer index, TColor colour) {
    const Integer s = std::min(r.Width(), r.Height());
    const Integer x = r.Left + (r.Width() - s) / 2, y = r.Top + (r.Height() - s) / 2;
    const Integer cx = x + s / 2, cy = y + s / 2, h = std::max(2, s * 5 / 16); // half the arrow's height
    const Integer d = std::max(2, h * 3 / 4);                                    // half its depth
    const Integer bar = std::max(1, s / 8);
    Solid(c, colour, colour);
    switch (index) {
    case niPrior: c->Polygon({{cx - d, cy}, {cx + d, cy - h}, {cx + d, cy + h}}); break;
    case niNext: c->Polygon({{cx + d, cy}, {cx - d, cy - h}, {cx - d, cy + h}}); break;
    case niFirst:
        c->FillRect(TRect(cx - d - bar, cy - h, cx - d, cy + h + 1));
        c->Polygon({{cx - d + 1, cy}, {cx + d + 1, cy - h}, {cx + d + 1, cy + h}});
        break;
    case niLast:
        c->FillRect(TRect(cx + d + 1, cy - h, cx + d + 1 + bar, cy + h + 1));
        c->Polygon({{cx + d, cy}, {cx - d, cy - h}, {cx - d, cy + h}});
        break;
    case niFind: {
        // a lens with its handle to the lower right
        const Integer lens = s * 9 / 16, m = std::max(1, s / 8);
        c->Brush()->SetStyle(bsClear);
        c->Pen()->SetWidth(std::max(1, s / 10));
        c->Ellipse(TRect(x + m, y + m, x + m + lens, y + m + lens));
        c->Pen()->SetWidth(1);
        Line(c, x + m + lens * 5 / 6, y + m + lens * 5 / 6, x + s - m, y + s - m, colour, std::max(2, s / 7));
        c->Brush()->SetStyle(bsSolid);
        break;
    }
    case niUp: c->Polygon({{cx, cy - d}, {cx - h, cy + d}, {cx + h, cy + d}}); break;
    case niDown: c->Polygon({{cx, cy + d}, {cx - h, cy - d}, {cx + h, cy - d}}); break;
    default: Figure(c, r, index, colour); break;
    }
}

void DrawStrip(TBitmap* bitmap, const TQxBuiltInImageList& list, Integer variant) {
    bitmap->SetSize(list.Width * list.Images, list.Height);
    TCanvas* c = bitmap->Canvas();
    c->Brush()->SetColor(kMask);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(TRect(0, 0, bitmap->Width(), bitmap->Height()));
    const String name = list.Name;
    // glyph states side by side, where each state has room to be seen
    const Integer states = list.Width / list.GlyphCount >= 8 ? list.GlyphCount : 1;
    const Integer cell = list.Width / states;
    // a different figure set for each list, so that lists of the same size differ too
    Integer seed = 0;
    for (char16_t ch : name) seed = (seed * 31 + ch) % 997;
    for (Integer i = 0; i < list.Images; ++i)
        for (Integer s = 0; s < states; ++s) {
            const TRect r(i * list.Width + s * cell, 0, i * list.Width + (s + 1) * cell, list.Height);
            if (name == u"MessageBoxTypeImages" || name == u"MessageBoxTypeImagesSmall") {
                MessageBoxType(c, r, i);
            } else if (name == u"ExclamationTriangle") {
                MessageBoxType(c, r, mbiWarning);
            } else if (name == u"ButtonImages" && i == kButtonImageCopy) {
                CopyGlyph(c, r, StateColor(RGB(0x1F, 0x4F, 0x8C), s));
            } else if (name == u"PopupMenuImages") {
                PopupMenuMark(c, r, i);
            } else if (name == u"DBNavigatorImages2020" || name == u"DBNavigatorImages") {
                NavigatorGlyph(c, r, i, StateColor(RGB(0x2B, 0x4C, 0x7E), s));
            } else if (name == u"GridIndicators") {
                GridIndicator(c, r, i, variant == 1 ? RGB(0xF0, 0xF0, 0xF0) : RGB(0x20, 0x20, 0x20));
            } else {
                const TColor base = kPalette[(i + seed) % 8];
                Figure(c, r, i + seed / 8, StateColor(base, s));
            }
        }
}

} // namespace

void InitializeImageListResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const TQxBuiltInImageList& l : BuiltInImageLists()) {
            const TQxBuiltInImageList list = l;
            RegisterBitmapResource(HInstance(), l.ResourceName, [list](TBitmap* b) { DrawStrip(b, list, 0); });
            if (String(l.Name) == u"GridIndicators")
                RegisterBitmapResource(HInstance(), u"GRIDINDICATORS_1", [list](TBitmap* b) { DrawStrip(b, list, 1); });
        }
    });
}
