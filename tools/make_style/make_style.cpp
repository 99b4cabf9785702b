// Writes the framework's visual style, our own sober light design, into a folder: the style file
// "Zelvor_Varn.vsf" (every object the loaded style and the style services look up, with pictures drawn
// here pixel by pixel) and the colour files "default.zcl" and "Zelvor_Varn.zcl" that the style manager
// reads after it. The build runs it into the "Styles" folder next to the module.
//
//     make_style FOLDER
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "platform/rtl/System.h"
#include "styles/uSeStyleSource.h"

namespace {

// ---- Palette (RGB) ----------------------------------------------------------------------------------------------
constexpr uint32_t kWindow = 0xF3F3F3, kWhite = 0xFFFFFF, kText = 0x1F1F1F, kTextDisabled = 0x8C8C8C,
                   kBorder = 0xA6A6A6, kBorderLight = 0xD2D2D2, kCaption = 0x2F5F8F, kCaptionInactive = 0x7D92A8,
                   kHotFill = 0xE5EEF8, kHotBorder = 0x6E98C4, kPressedFill = 0xC9DCEF, kPressedBorder = 0x3F6F9F,
                   kFocusRing = 0xA9C3DE, kFace = 0xF7F7F7, kDisabledFill = 0xF2F2F2, kDisabledBorder = 0xCFCFCF,
                   kSelection = 0x3B6EA5, kGlyph = 0x404040, kTrack = 0xEAEAEA, kThumb = 0xC2C2C2,
                   kThumbHot = 0xA6A6A6, kThumbPressed = 0x8A8A8A, kHeaderFill = 0xEBEBEB, kHint = 0xFFFFF0,
                   kCloseHot = 0xC42B1C;

// A colour of the platform (0x00BBGGRR) from RGB.
TColor Color(uint32_t rgb) { return TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)); }
// An opaque pixel (0xAARRGGBB) from RGB.
uint32_t Px(uint32_t rgb) { return 0xFF000000u | rgb; }
// See-through pixels: nothing at all (the pictures are blended, premultiplied).
constexpr uint32_t kSeeThrough = 0;

// ---- Pictures ---------------------------------------------------------------------------------------------------
void Put(TseBitmap* b, Integer x, Integer y, uint32_t rgb) {
    // The bounds test comes before ScanLine, so a row outside the picture is never asked for and x
    // never runs past the row. Shapes may therefore hang over an edge and are simply cut off. Px
    // makes the pixel opaque, so Put can't erase: a see-through pixel has to be written straight
    // into ScanLine or come from Clear.
    if (x >= 0 && y >= 0 && x < b->Width() && y < b->Height()) b->ScanLine(y)[x] = Px(rgb);
}
// Left and top are included, right and bottom are not: Fill(b, 7, 1, 8, 7, c) paints column 7 in
// rows 1 to 6. An empty or reversed range paints nothing, and what lies outside the picture is
// clipped by Put.
void Fill(TseBitmap* b, Integer l, Integer t, Integer r, Integer bottom, uint32_t rgb) {
    for (Integer y = t; y < bottom; ++y)
        for (Integer x = l; x < r; ++x) Put(b, x, y, rgb);
}
// A one-pixel outline of the whole picture; rounded: the corners see-through.
void Outline(TseBitmap* b, uint32_t rgb, bool rounded) {
    // The size is read from the picture, so the outline always lies on its outermost pixels.
    // Painters call this after Clear and after their inner shapes, since a later Clear would wipe
    // it and the rounded corners with it.
    const Integer w = b->Width(), h = b->Height();
    for (Integer x = 0; x < w; ++x) Put(b, x, 0, rgb), Put(b, x, h - 1, rgb);
    for (Integer y = 0; y < h; ++y) Put(b, 0, y, rgb), Put(b, w - 1, y, rgb);
    if (!rounded) return;
    // Written past Put, which would store these pixels as opaque black instead of see-through.
    // That also skips Put's bounds test, so the picture must be at least one pixel wide and high.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) b->ScanLine(y)[x] = kSeeThrough;
}
// A filled triangle pointing in a direction ('u', 'd', 'l', 'r'), centred at (cx, cy), of Size rows.
void Arrow(TseBitmap* b, Integer cx, Integer cy, char dir, Integer size, uint32_t rgb) {
    // Each pass paints one row for 'u' and 'd', or one column for 'l' and 'r', of 2 * half + 1
    // pixels. For 'd' with size 4 half runs 3, 2, 1, 0, giving widths 7, 5, 3, 1.
    for (Integer i = 0; i < size; ++i) {
        // For 'u' and 'l' the tip comes first and the shape widens with i; for 'd' and 'r' the
        // wide end comes first and the tip last.
        const Integer half = dir == 'u' || dir == 'l' ? i : size - 1 - i;
        for (Integer k = -half; k <= half; ++k) {
            // Integer division puts the odd row of an even size before the centre: size 4 covers
            // -2 to 1 around it, size 3 covers -1 to 1. With cy = 8 and size 4 the rows are 6 to
            // 9.
            const Integer along = i - size / 2;
            if (dir == 'u' || dir == 'd') Put(b, cx + k, cy + along, rgb);
            else Put(b, cx + along, cy + k, rgb);
        }
    }
}
// Steps along the longer axis and interpolates the other, so the stroke has no gaps at any slope.
// Both end points are painted, unlike the right and bottom edge of Fill: from x 2 to x 11 is ten
// pixels.
void Line(TseBitmap* b, Integer x0, Integer y0, Integer x1, Integer y1, uint32_t rgb) {
    // n is zero when both ends are the same point. The loop still runs once, and the tests on n
    // below keep it from dividing by zero, so a single pixel is painted.
    const Integer n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (Integer i = 0; i <= n; ++i)
        Put(b, x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), rgb);
}
// The check mark of a 13 x 13 box: seven rows of a bold tick.
void CheckMark(TseBitmap* b, uint32_t rgb) {
    // The loops read exactly seven characters of seven strings, so a changed mark must keep that
    // size. Offset by 3 it covers pixels 3 to 9 of the 13, leaving three free on every side,
    // border included.
    static const char* const rows[] = {"......X", ".....XX", "X...XXX", "XX.XXX.", "XXXXX..", ".XXX...", "..X...."};
    for (Integer y = 0; y < 7; ++y)
        for (Integer x = 0; x < 7; ++x)
            if (rows[y][x] == 'X') Put(b, 3 + x, 3 + y, rgb);
}

// The values index the table in LookName, so a new look goes in at the same place in both. It also
// needs a case in FaceColors, unless it may look like the normal one, and a link in StatePart,
// where an unknown look would land on the normal picture.
enum TLook { lkNormal, lkHot, lkPressed, lkFocused, lkDisabled };
const char16_t* LookName(TLook l) {
    // These words become the last part of the picture names, as in "Button.Face.hot". Their order
    // must stay that of TLook.
    static const char16_t* names[] = {u"normal", u"hot", u"pressed", u"focused", u"disabled"};
    return names[l];
}
using TPainter = std::function<void(TseBitmap*, TLook)>;

// The fill and border of a control face in each look.
void FaceColors(TLook l, uint32_t& fill, uint32_t& border) {
    // The callers pass variables they have not initialised, so every branch has to set both
    // colours; the default covers lkNormal. Focus keeps the normal fill and takes the pressed
    // border, so a focused face differs from a resting one by its edge alone, unless the painter
    // adds a ring.
    switch (l) {
    case lkHot: fill = kHotFill, border = kHotBorder; break;
    case lkPressed: fill = kPressedFill, border = kPressedBorder; break;
    case lkFocused: fill = kFace, border = kPressedBorder; break;
    case lkDisabled: fill = kDisabledFill, border = kDisabledBorder; break;
    default: fill = kFace, border = kBorder; break;
    }
}

// Builds the objects of one style source and the pictures they show. A part never holds its
// picture directly: the picture goes into the source's bitmap list under a name, and the part gets
// a link with that name and a rectangle. The writer keeps a reference to the source, so the source
// must outlive it.
class TStyleWriter {
public:
    explicit TStyleWriter(TSeStyleSource& s) : S(s) {}

    // Creates a named picture, fills it with an opaque colour and hands it to the source's list.
    // The callers paint after it has been added, so they rely on the list holding this very
    // bitmap. Nothing here deletes it.
    TseBitmap* Picture(const String& name, Integer w, Integer h, uint32_t fillRgb) {
        auto* b = new TseBitmap();
        b->SetName(name);
        // The size comes before Clear, which needs pixels to fill, and before any painter, since
        // Put clips against this width and height.
        b->SetSize(w, h);
        b->Clear(Px(fillRgb));
        S.Bitmaps()->Add(b);
        return b;
    }
    TseBitmap* SeeThroughPicture(const String& name, Integer w, Integer h) {
        // The 0 passed here is opaque black once Px has been applied, not see-through. The second
        // Clear, with the raw pixel value, is what empties the picture.
        TseBitmap* b = Picture(name, w, h, 0);
        b->Clear(kSeeThrough);
        return b;
    }

    // Makes the root object of one kind of control and adds it to the source; its parts are
    // created afterwards with it as their owner. The name has to be set before the first part,
    // because StatePart and PicturePart build their picture names from it.
    TSeStyleObject* Top(const String& name, uint32_t rgb) {
        auto* o = new TSeStyleObject();
        o->SetName(name);
        // A nominal size: nothing in this program lays these objects out again, as BuildForm does
        // with its form.
        o->SetBoundsRect(TRect(0, 0, 40, 40));
        o->SetColor(Color(rgb));
        S.Add(o);
        return o;
    }

    // A part with a picture for each of Looks (the normal one always), drawn by Paint; Margin > 0 makes
    // the picture a frame whose edges keep their width and whose centre stretches.
    TSeButtonObject* StatePart(TSeStyleObject* owner, const String& name, Integer w, Integer h, Integer margin,
                               const TPainter& paint, std::initializer_list<TLook> looks = {lkNormal, lkHot,
                                   lkPressed, lkFocused, lkDisabled}, TscTileStyle tile = tsStretch) {
        auto* o = new TSeButtonObject(owner);
        o->SetName(name);
        o->SetBoundsRect(TRect(0, 0, w, h));
        // The tile style governs how the picture fills the part, while the margins below mark off
        // the frame. Glyphs that must keep their shape ask for tsCenter, as the command link's
        // arrow does.
        o->SetTileStyle(tile);
        o->SetBorderTileStyle(tsStretch);
        o->SetMarginLeft(margin);
        o->SetMarginTop(margin);
        o->SetMarginRight(margin);
        o->SetMarginBottom(margin);
        // Picture names are owner, part and look, for example "ScrollBar.VertSlider.hot". Two
        // parts of the same name under one owner would give their pictures the same names, and
        // links go by name.
        const String prefix = owner->Name() + u"." + name + u".";
        for (TLook l : looks) {
            // Every look gets a fresh white bitmap of its own. A painter that wants see-through
            // areas must clear it first, and one that paints part of the area leaves white around
            // it.
            TseBitmap* b = Picture(prefix + LookName(l), w, h, kWhite);
            paint(b, l);
            // Picks the link that belongs to the look, with the normal picture as the last resort
            // of the chain. A look left out of the list gets no picture and its link stays as the
            // constructor made it.
            TseBitmapLink* link = l == lkHot        ? o->BitmapHot()
                                  : l == lkPressed  ? o->BitmapPressed()
                                  : l == lkFocused  ? o->BitmapFocused()
                                  : l == lkDisabled ? o->BitmapDisabled()
                                                    : o->Bitmap();
            // The name ties the link to the bitmap in the source's list, and the rectangle takes
            // the whole picture. It has to match the bitmap's own w by h, which is why both come
            // from the same arguments.
            link->SetName(b->Name());
            link->SetRect(TRect(0, 0, w, h));
        }
        // Returned so that a caller can go on with the part; the menu and list items set their
        // text colour this way.
        return o;
    }

    // A part of one picture.
    TSeBitmapObject* PicturePart(TSeStyleObject* owner, const String& name, Integer w, Integer h, Integer margin,
                                 const std::function<void(TseBitmap*)>& paint) {
        // Works like StatePart with a single picture, whose name has no look at the end:
        // "ProgressBar.Frame". It suits surfaces that look the same whether the control is hot,
        // pressed or at rest.
        auto* o = new TSeBitmapObject(owner);
        o->SetName(name);
        o->SetBoundsRect(TRect(0, 0, w, h));
        o->SetTileStyle(tsStretch);
        o->SetBorderTileStyle(tsStretch);
        o->SetMarginLeft(margin);
        o->SetMarginTop(margin);
        o->SetMarginRight(margin);
        o->SetMarginBottom(margin);
        TseBitmap* b = Picture(owner->Name() + u"." + name, w, h, kWhite);
        paint(b);
        o->Bitmap()->SetName(b->Name());
        o->Bitmap()->SetRect(TRect(0, 0, w, h));
        return o;
    }

    // A part that only holds the fonts of a control's text (the style's font table is filled from it).
    TSeTextObject* TextPart(TSeStyleObject* owner, const String& name, uint32_t normal, uint32_t disabled) {
        auto* t = new TSeTextObject(owner);
        t->SetName(name);
        t->SetBoundsRect(TRect(0, 0, 40, 16));
        // No background of its own, so the text is drawn over whatever face or frame lies beneath
        // it.
        t->SetColor(cSeNoColor);
        // All five fonts start out equal, with the normal colour. The disabled one is recoloured
        // after the loop; done before it, the loop would paint it over again.
        for (TFont* f : {t->OwnFont(), t->FontHot(), t->FontFocused(), t->FontPressed(), t->FontDisabled()}) {
            f->SetName(u"Tahoma");
            f->SetSize(8);
            f->SetColor(Color(normal));
        }
        t->FontDisabled()->SetColor(Color(disabled));
        return t;
    }

    // Public because BuildForm and BuildControls add a few objects that Top can't make, such as
    // the form, the push button and the hint, directly to the source.
    TSeStyleSource& S;
};

// A bordered face: the platform's push button, edit frames, list frames.
TPainter Face(bool rounded, bool ringWhenFocused) {
    // The painter captures both flags by value, so it stays valid after Face has returned and can
    // be stored in a TPainter.
    return [=](TseBitmap* b, TLook l) {
        uint32_t fill, border;
        FaceColors(l, fill, border);
        b->Clear(Px(fill));
        // The ring lies one pixel inside the border: in a 12 x 12 face it takes rows and columns 1
        // and 10, while the outline takes 0 and 11. The two never overlap, and a frame margin of 3
        // covers both, so neither is stretched.
        if (ringWhenFocused && l == lkFocused) {
            for (Integer x = 1; x < b->Width() - 1; ++x) Put(b, x, 1, kFocusRing), Put(b, x, b->Height() - 2, kFocusRing);
            for (Integer y = 1; y < b->Height() - 1; ++y) Put(b, 1, y, kFocusRing), Put(b, b->Width() - 2, y, kFocusRing);
        }
        Outline(b, border, rounded);
    };
}

// A white field with a border that shows hover and focus (edits, combo boxes, memos).
void FieldFrame(TseBitmap* b, TLook l) {
    // FaceColors is not used here because a field stays white while hot, pressed or focused; the
    // border alone shows those looks. Disabled is the one look that changes the fill as well.
    const uint32_t border = l == lkHot ? kHotBorder : l == lkFocused || l == lkPressed ? kPressedBorder
                            : l == lkDisabled                                         ? kDisabledBorder
                                                                                      : kBorder;
    b->Clear(Px(l == lkDisabled ? kDisabledFill : kWhite));
    Outline(b, border, false);
}

// Builds a window frame as a tree: the form owns the caption, the side edges and the client area,
// and the caption owns the buttons and the title. It runs once for normal windows and once for
// tool windows, and the name leads every picture name, so "Form.Close.hot" and
// "ToolWindow.Close.hot" stay apart.
void BuildForm(TStyleWriter& w, const String& name, Integer captionHeight, Integer border, bool toolWindow) {
    TSeStyleSource& s = w.S;
    auto* form = new TSeActiveObject();
    form->SetName(name);
    form->SetKind(skForm);
    form->SetBoundsRect(TRect(0, 0, 300, 200));
    form->SetColor(Color(kWindow));
    form->SetActiveColor(Color(kWindow));
    // One edge of the frame. Only the size across the edge is given, a width for left and right
    // and a height for the others; the length follows from the alignment when AligningAll runs.
    // The plain colour is the one of an inactive window, the active colour that of the window in
    // front.
    auto side = [&](const String& n, TSeKind kind, TSeAlign align, Integer size) {
        auto* o = new TSeActiveObject(form);
        o->SetName(n);
        o->SetKind(kind);
        o->SetAlign(align);
        if (align == saLeft || align == saRight) o->SetWidth(size);
        else o->SetHeight(size);
        o->SetColor(Color(kCaptionInactive));
        o->SetActiveColor(Color(kCaption));
        return o;
    };
    TSeActiveObject* caption = side(u"Caption", skCaption, saTop, captionHeight);
    caption->SetDrawIfOwner(true);
    // The caption buttons, right to left.
    const Integer bw = toolWindow ? 22 : 30, bh = captionHeight;
    // Creates one caption button and draws its glyph four times, once per look. All buttons are
    // aligned to the right, so the order of the calls below is their order on the caption: Close
    // comes first and sits outermost. A new button goes in at the place it should take.
    auto sysButton = [&](const String& n, TSeAction action, const std::function<void(TseBitmap*, uint32_t)>& glyph) {
        auto* b = new TSeSystemButton(caption);
        b->SetName(n);
        b->SetKind(skSysButton);
        b->SetAction(action);
        b->SetAlign(saRight);
        b->SetBoundsRect(TRect(0, 0, bw, bh));
        const String prefix = name + u"." + n + u".";
        auto picture = [&](const char16_t* look, uint32_t back, bool seeThrough, uint32_t ink) {
            // A see-through picture ignores the back colour, which is why the two resting looks
            // pass 0 for it. The glyph is painted afterwards in either case, over an already
            // cleared bitmap.
            TseBitmap* p = seeThrough ? w.SeeThroughPicture(prefix + look, bw, bh) : w.Picture(prefix + look, bw, bh, back);
            glyph(p, ink);
            return p->Name();
        };
        auto link = [&](TseBitmapLink* l, const String& pictureName) {
            l->SetName(pictureName);
            l->SetRect(TRect(0, 0, bw, bh));
        };
        // At rest a button is its glyph alone, so the caption's active or inactive colour shows
        // through behind it. The inactive glyph is a little dimmer than white.
        link(b->Bitmap(), picture(u"inactive", 0, true, 0xE4E9EF));
        link(b->ActiveBitmap(), picture(u"active", 0, true, kWhite));
        // Hot and pressed need an opaque back to stand out from the caption. Close gets red ones,
        // the other buttons a lighter and a darker blue than the caption. These values are RGB, as
        // Picture passes them through Px and not through Color.
        link(b->BitmapHot(), picture(u"hot", action == sbaClose ? kCloseHot : 0x4A78A6, false, kWhite));
        link(b->BitmapPressed(), picture(u"pressed", action == sbaClose ? 0x9E2216 : 0x234A70, false, kWhite));
        return b;
    };
    // The glyphs are drawn around this centre, (15, 14) in the 30 x 28 buttons of a form and (11,
    // 10) in the 22 x 20 ones of a tool window. They reach from 4 pixels before it to at most 5
    // after it, so a button must be at least that large or Put cuts the glyph.
    const Integer cx = bw / 2, cy = bh / 2;
    sysButton(u"Close", sbaClose, [=](TseBitmap* p, uint32_t ink) {
        // Two diagonals of nine rows. The second pass repeats them one column to the right, which
        // makes the strokes two pixels wide, so the cross ends at cx + 5.
        for (Integer t = 0; t < 2; ++t) {
            Line(p, cx - 4 + t, cy - 4, cx + 4 + t, cy + 4, ink);
            Line(p, cx + 4 + t, cy - 4, cx - 4 + t, cy + 4, ink);
        }
    });
    // A tool window keeps Close alone; the other four buttons belong to normal windows.
    if (!toolWindow) {
        sysButton(u"Max", sbaMaximize, [=](TseBitmap* p, uint32_t ink) {
            // A nine by nine square whose top edge is two rows thick, like a small window with its
            // title bar.
            for (Integer x = cx - 4; x <= cx + 4; ++x) Put(p, x, cy - 4, ink), Put(p, x, cy - 3, ink), Put(p, x, cy + 4, ink);
            for (Integer y = cy - 4; y <= cy + 4; ++y) Put(p, cx - 4, y, ink), Put(p, cx + 4, y, ink);
        });
        sysButton(u"Restore", sbaRestore, [=](TseBitmap* p, uint32_t ink) {
            // The first two loops draw what shows of the window behind, its top and right edge;
            // the other two draw the whole seven by seven window in front, shifted two pixels left
            // and down.
            for (Integer x = cx - 2; x <= cx + 4; ++x) Put(p, x, cy - 4, ink);
            for (Integer y = cy - 4; y <= cy + 2; ++y) Put(p, cx + 4, y, ink);
            for (Integer x = cx - 4; x <= cx + 2; ++x) Put(p, x, cy - 2, ink), Put(p, x, cy + 4, ink);
            for (Integer y = cy - 2; y <= cy + 4; ++y) Put(p, cx - 4, y, ink), Put(p, cx + 2, y, ink);
        });
        sysButton(u"Min", sbaMinimize, [=](TseBitmap* p, uint32_t ink) {
            // Two rows at the foot of the same nine-pixel box that Max uses, so the glyphs line up
            // beside each other.
            for (Integer x = cx - 4; x <= cx + 4; ++x) Put(p, x, cy + 3, ink), Put(p, x, cy + 4, ink);
        });
        sysButton(u"Help", sbaHelp, [=](TseBitmap* p, uint32_t ink) {
            // A question mark put together from short strokes: the arc on top, the bend back to
            // the middle and, after a gap of one row, the dot.
            Line(p, cx - 2, cy - 3, cx - 1, cy - 4, ink);
            Line(p, cx - 1, cy - 4, cx + 1, cy - 4, ink);
            Line(p, cx + 2, cy - 3, cx + 2, cy - 2, ink);
            Line(p, cx + 1, cy - 1, cx, cy, ink);
            Put(p, cx, cy + 1, ink);
            Put(p, cx, cy + 3, ink);
        });
    }
    // The title comes after the buttons and is aligned to the client area, so it takes the part of
    // the caption they leave free.
    auto* title = new TSeTextObject(caption);
    title->SetName(u"Title");
    title->SetKind(skTitle);
    title->SetAlign(saClient);
    title->SetColor(cSeNoColor);
    title->SetTextMarginLeft(8);
    // The title is white in all looks, since it stands on the dark caption. The sizes, 9 for a
    // form and 8 for a tool window, agree with the caption fonts that FillTables sets; change them
    // together.
    for (TFont* f : {title->OwnFont(), title->FontHot(), title->FontFocused(), title->FontPressed(), title->FontDisabled()}) {
        f->SetName(u"Tahoma");
        f->SetSize(toolWindow ? 8 : 9);
        f->SetColor(Color(kWhite));
    }
    // There is no separate top edge: the caption is the top of the frame. The border is 3 pixels
    // for a form and 2 for a tool window.
    side(u"Left", skLeft, saLeft, border);
    side(u"Right", skRight, saRight, border);
    side(u"Bottom", skBottom, saBottom, border);
    auto* client = new TSeStyleObject(form);
    client->SetName(u"Client");
    client->SetKind(skClient);
    client->SetAlign(saClient);
    client->SetColor(Color(kWindow));
    // The form is added once its whole tree is complete. The layout has to wait for the last child
    // too, as the pieces have been given sizes and alignments but no positions so far.
    s.Add(form);
    // Stored laid out at the design size, as a style editor keeps it.
    form->AligningAll();
}

// Adds one top object for each kind of control, with its parts below it. The names of objects and
// parts are what the controls' drawing looks up, so renaming one here cuts that link. It must run
// before FillTables, whose first step reads the objects added here.
void BuildControls(TStyleWriter& w) {
    // Push buttons: a face for each look; the caption is centred.
    auto* button = new TSeTextObject();
    // Made by hand because Top creates a plain style object, while the push button's root is a
    // text object with a text alignment and a font of its own.
    button->SetName(u"Button");
    button->SetBoundsRect(TRect(0, 0, 75, 25));
    button->SetTextAlign(TSeTextAlign::taCenter);
    button->SetColor(Color(kFace));
    button->OwnFont()->SetColor(Color(kText));
    w.S.Add(button);
    // Margin 3 of the 12 pixels keeps the border and the focus ring at their width on every side;
    // the 6 x 6 centre is what grows with the button.
    w.StatePart(button, u"Face", 12, 12, 3, Face(true, true));
    w.TextPart(button, u"Text", kText, kTextDisabled);
    w.StatePart(button, u"CommandLinkGlyph", 16, 16, 0, [](TseBitmap* b, TLook l) {
        // StatePart hands over a white bitmap; without this the arrow would sit on a white square
        // above the button's face.
        b->Clear(kSeeThrough);
        const uint32_t ink = l == lkDisabled ? kTextDisabled : l == lkHot || l == lkPressed ? kSelection : kCaption;
        // The shaft takes rows 7 and 8 from column 2 to 11. The head of size 5 then spans columns
        // 9 to 13, nine pixels high at its wide end and one at its tip, so it overlaps the end of
        // the shaft.
        for (Integer t = 0; t < 2; ++t) Line(b, 2, 7 + t, 11, 7 + t, ink);
        Arrow(b, 11, 8, 'r', 5, ink);
    }, {lkNormal, lkHot, lkPressed, lkDisabled}, tsCenter);

    // Check boxes and radio buttons: 13 x 13 marks in the four looks of a mark.
    auto box = [](bool checked, bool mixed) {
        // Returns a painter for one state of the mark, with both flags captured by value. The
        // normal look replaces the pale face colours by white and a darker grey border, so that an
        // empty box remains visible on the window colour.
        return [=](TseBitmap* b, TLook l) {
            uint32_t fill, border;
            FaceColors(l, fill, border);
            b->Clear(Px(l == lkNormal ? kWhite : fill));
            Outline(b, l == lkNormal ? 0x767676 : border, false);
            const uint32_t ink = l == lkDisabled ? kTextDisabled : kCaption;
            if (checked) CheckMark(b, ink);
            // The mixed mark is a solid block over pixels 3 to 9, the same area as the tick.
            if (mixed) Fill(b, 3, 3, 10, 10, ink);
        };
    };
    auto radio = [](bool checked) {
        return [=](TseBitmap* b, TLook l) {
            uint32_t fill, border;
            FaceColors(l, fill, border);
            // Set before the pixel loop, which reads fill and border for every pixel.
            if (l == lkNormal) fill = kWhite, border = 0x767676;
            const uint32_t ink = l == lkDisabled ? kTextDisabled : kCaption;
            for (Integer y = 0; y < 13; ++y)
                for (Integer x = 0; x < 13; ++x) {
                    // Each pixel is judged by its distance from the centre (6, 6). The corner (0,
                    // 0) is 8.5 away and stays empty, (6, 0) is 6.0 away and becomes border, (6,
                    // 1) is 5.0 away and becomes fill. The dot's limit of 3.0 takes the 5 x 5
                    // pixels around the centre, whose corners are 2.83 away.
                    const double d = std::hypot(x - 6.0, y - 6.0);
                    // Written directly because Put would make the pixel opaque; the indexes stay
                    // within the 13 x 13 picture that StatePart made for this painter.
                    if (d > 6.4) b->ScanLine(y)[x] = kSeeThrough;
                    else if (d > 5.3) Put(b, x, y, border);
                    else if (checked && d < 3.0) Put(b, x, y, ink);
                    else Put(b, x, y, fill);
                }
        };
    };
    // Marks have no focused picture. As a named list its elements live until the end of the
    // function, so the calls below can all share it.
    const std::initializer_list<TLook> markLooks = {lkNormal, lkHot, lkPressed, lkDisabled};
    TSeStyleObject* check = w.Top(u"CheckBox", kWindow);
    w.StatePart(check, u"Checked", 13, 13, 0, box(true, false), markLooks);
    w.StatePart(check, u"Unchecked", 13, 13, 0, box(false, false), markLooks);
    w.StatePart(check, u"Mixed", 13, 13, 0, box(false, true), markLooks);
    w.TextPart(check, u"Text", kText, kTextDisabled);
    TSeStyleObject* radioButton = w.Top(u"RadioButton", kWindow);
    w.StatePart(radioButton, u"Checked", 13, 13, 0, radio(true), markLooks);
    w.StatePart(radioButton, u"Unchecked", 13, 13, 0, radio(false), markLooks);
    w.TextPart(radioButton, u"Text", kText, kTextDisabled);

    // Group boxes: a light frame, see-through inside.
    TSeStyleObject* group = w.Top(u"GroupBox", kWindow);
    w.StatePart(group, u"Frame", 8, 8, 2, [](TseBitmap* b, TLook l) {
        b->Clear(kSeeThrough);
        Outline(b, l == lkDisabled ? kDisabledBorder : kBorderLight, true);
    }, {lkNormal, lkDisabled});
    w.TextPart(group, u"Caption", kText, kTextDisabled);

    // Edits, memos and combo boxes.
    TSeStyleObject* edit = w.Top(u"Edit", kWhite);
    // No list of looks is given, so the frame gets all five, focus included. Margin 1 holds the
    // one-pixel border while the field inside stretches.
    w.StatePart(edit, u"Frame", 8, 8, 1, FieldFrame);
    w.StatePart(edit, u"Button", 17, 17, 0, [](TseBitmap* b, TLook l) {
        uint32_t fill, border;
        FaceColors(l, fill, border);
        // At rest the button is white like the field, so it seems part of it; the fill of
        // FaceColors shows once it is hot, pressed or disabled.
        b->Clear(Px(l == lkNormal ? kWhite : fill));
        const uint32_t ink = l == lkDisabled ? kTextDisabled : kGlyph;
        // The three dots of an "open a dialog" button: two by two pixels each, at columns 4, 8 and
        // 12 in rows 10 and 11.
        for (Integer x : {4, 8, 12}) Fill(b, x, 10, x + 2, 12, ink);
    }, {lkNormal, lkHot, lkPressed, lkDisabled});
    w.TextPart(edit, u"Text", kText, kTextDisabled);
    TSeStyleObject* combo = w.Top(u"ComboBox", kWhite);
    w.StatePart(combo, u"Frame", 8, 8, 1, FieldFrame);
    w.StatePart(combo, u"Button", 17, 17, 0, [](TseBitmap* b, TLook l) {
        uint32_t fill, border;
        FaceColors(l, fill, border);
        b->Clear(Px(l == lkNormal ? kWhite : fill));
        Arrow(b, 8, 8, 'd', 4, l == lkDisabled ? kTextDisabled : kGlyph);
    }, {lkNormal, lkHot, lkPressed, lkDisabled});

    // Scroll bars (also the spin buttons): a light track, grey sliders, arrow buttons.
    TSeStyleObject* scroll = w.Top(u"ScrollBar", kTrack);
    auto track = [](TseBitmap* b, TLook) { b->Clear(Px(kTrack)); };
    w.StatePart(scroll, u"VertFrame", 8, 8, 0, track, {lkNormal});
    w.StatePart(scroll, u"HorzFrame", 8, 8, 0, track, {lkNormal});
    auto slider = [](TseBitmap* b, TLook l) {
        // The track colour comes first and stays visible as a rim of two pixels around the slider:
        // in the 17 x 17 picture the block covers pixels 2 to 14. The margin of 4 given below
        // contains that rim, so a long slider keeps it even.
        b->Clear(Px(kTrack));
        const uint32_t c = l == lkHot ? kThumbHot : l == lkPressed ? kThumbPressed : l == lkDisabled ? kBorderLight : kThumb;
        Fill(b, 2, 2, b->Width() - 2, b->Height() - 2, c);
    };
    w.StatePart(scroll, u"VertSlider", 17, 17, 4, slider, {lkNormal, lkHot, lkPressed, lkDisabled});
    w.StatePart(scroll, u"HorzSlider", 17, 17, 4, slider, {lkNormal, lkHot, lkPressed, lkDisabled});
    // Each pair is a part name and the direction its arrow points in. The direction is captured as
    // [dir = dir] because C++17 doesn't let a lambda capture a structured binding by its plain
    // name.
    for (auto [n, dir] : {std::pair{u"TopButton", 'u'}, {u"BottomButton", 'd'}, {u"LeftButton", 'l'},
                          {u"RightButton", 'r'}})
        w.StatePart(scroll, n, 17, 17, 0, [dir = dir](TseBitmap* b, TLook l) {
            b->Clear(Px(l == lkHot ? 0xDADADA : l == lkPressed ? kThumbPressed : kTrack));
            Arrow(b, 8, 8, dir, 4, l == lkDisabled ? kBorderLight : l == lkPressed ? kWhite : 0x606060);
        }, {lkNormal, lkHot, lkPressed, lkDisabled});
    TSeStyleObject* spin = w.Top(u"SpinButton", kTrack);
    // Two buttons share the height of one, so each picture is 17 x 9. An arrow of size 3 at row 4
    // takes rows 3 to 5 and stays clear of the outline in rows 0 and 8.
    for (auto [n, dir] : {std::pair{u"TopButton", 'u'}, {u"BottomButton", 'd'}})
        w.StatePart(spin, n, 17, 9, 0, [dir = dir](TseBitmap* b, TLook l) {
            uint32_t fill, border;
            FaceColors(l, fill, border);
            b->Clear(Px(fill));
            Outline(b, border, false);
            Arrow(b, 8, 4, dir, 3, l == lkDisabled ? kTextDisabled : kGlyph);
        }, {lkNormal, lkHot, lkPressed, lkDisabled});

    // Progress and track bars.
    TSeStyleObject* progress = w.Top(u"ProgressBar", kTrack);
    w.PicturePart(progress, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(0xE6E6E6));
        Outline(b, kBorderLight, false);
    });
    w.PicturePart(progress, u"Bar", 8, 8, 0, [](TseBitmap* b) { b->Clear(Px(0x4A7DB5)); });
    TSeStyleObject* trackBar = w.Top(u"TrackBar", kWindow);
    // Four rows in all: the outline takes the first and the last, leaving two rows of groove.
    w.PicturePart(trackBar, u"Track", 8, 4, 1, [](TseBitmap* b) {
        b->Clear(Px(0xE0E0E0));
        Outline(b, kBorder, false);
    });
    w.StatePart(trackBar, u"Thumb", 11, 19, 0, [](TseBitmap* b, TLook l) {
        uint32_t fill, border;
        FaceColors(l, fill, border);
        // At rest the thumb is a solid block in the caption's blue, with the border in the same
        // colour; the other looks change to the pale face colours.
        b->Clear(Px(l == lkNormal ? kCaption : fill));
        Outline(b, l == lkNormal ? kCaption : border, true);
    }, {lkNormal, lkHot, lkPressed, lkDisabled});

    // Menus: a light bar, a white popup with a border, items lit in the selection's pale blue.
    auto item = [](TseBitmap* b, TLook l) {
        // Resting and disabled items stay empty, so the bar or the popup beneath shows through.
        // That lets the menu bar, the tool bar items and the popup, whose backgrounds differ,
        // share this one painter.
        if (l == lkNormal || l == lkDisabled) {
            b->Clear(kSeeThrough);
            return;
        }
        b->Clear(Px(l == lkPressed ? kPressedFill : kHotFill));
        Outline(b, l == lkPressed ? kPressedBorder : kHotBorder, true);
    };
    TSeStyleObject* menuBar = w.Top(u"MenuBar", kWindow);
    w.PicturePart(menuBar, u"Frame", 8, 8, 0, [](TseBitmap* b) { b->Clear(Px(kWindow)); });
    // The menus have no text part of their own, so the colour of their text is set on the item
    // that StatePart returns.
    w.StatePart(menuBar, u"Item", 8, 8, 2, item)->OwnFont()->SetColor(Color(kText));
    w.StatePart(menuBar, u"ToolBarItem", 8, 8, 2, item)->OwnFont()->SetColor(Color(kText));
    TSeStyleObject* popup = w.Top(u"PopupMenu", kWhite);
    w.PicturePart(popup, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWhite));
        Outline(b, 0xB4B4B4, false);
    });
    w.StatePart(popup, u"Item", 8, 8, 2, item)->OwnFont()->SetColor(Color(kText));
    w.PicturePart(popup, u"Separator", 8, 5, 0, [](TseBitmap* b) {
        b->Clear(kSeeThrough);
        // One line in the middle of five rows; the two rows above and below it stay see-through
        // and keep the separator apart from its neighbours.
        Fill(b, 0, 2, 8, 3, kBorderLight);
    });
    for (auto [n, dir] : {std::pair{u"UpButton", 'u'}, {u"DownButton", 'd'}})
        w.StatePart(popup, n, 16, 10, 0, [dir = dir](TseBitmap* b, TLook l) {
            b->Clear(Px(l == lkHot || l == lkPressed ? kHotFill : kWhite));
            Arrow(b, 8, 5, dir, 3, kGlyph);
        }, {lkNormal, lkHot, lkPressed});

    // Headers and status bars.
    TSeStyleObject* header = w.Top(u"Header", kHeaderFill);
    w.PicturePart(header, u"Frame", 8, 8, 0, [](TseBitmap* b) { b->Clear(Px(kHeaderFill)); });
    w.StatePart(header, u"Section", 8, 8, 1, [](TseBitmap* b, TLook l) {
        // The right line stops short of the top row, and the bottom line runs the whole width.
        // Sections set side by side thus share an unbroken lower edge, with short dividers between
        // them.
        b->Clear(Px(l == lkHot ? kHotFill : l == lkPressed ? kPressedFill : kHeaderFill));
        Fill(b, 7, 1, 8, 7, kBorderLight);
        Fill(b, 0, 7, 8, 8, kBorder);
    }, {lkNormal, lkHot, lkPressed});
    TSeStyleObject* status = w.Top(u"StatusBar", kWindow);
    w.PicturePart(status, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWindow));
        Fill(b, 0, 0, 8, 1, kBorderLight);
    });
    w.StatePart(status, u"Panel", 8, 8, 1, [](TseBitmap* b, TLook) {
        b->Clear(Px(kWindow));
        Fill(b, 7, 1, 8, 7, kBorderLight);
    }, {lkNormal});
    w.StatePart(status, u"Gripper", 12, 12, 0, [](TseBitmap* b, TLook) {
        b->Clear(kSeeThrough);
        // Six dots of two by two pixels in a triangle in the lower right corner. Pass i paints one
        // diagonal of i + 1 dots: (9, 9), then (9, 6) and (6, 9), then (9, 3), (6, 6) and (3, 9).
        for (Integer i = 0; i < 3; ++i)
            for (Integer j = 0; j <= i; ++j) Fill(b, 9 - j * 3, 9 - (i - j) * 3, 11 - j * 3, 11 - (i - j) * 3, 0xA0A0A0);
    }, {lkNormal});

    // Tabs: a white sheet, grey tabs, the active one white with an accent line at its edge.
    TSeStyleObject* tabs = w.Top(u"Tabs", kWhite);
    w.PicturePart(tabs, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWhite));
        Outline(b, kBorderLight, false);
    });
    w.StatePart(tabs, u"Tab", 12, 12, 3, [](TseBitmap* b, TLook l) {
        b->Clear(Px(l == lkHot ? kHotFill : l == lkDisabled ? kDisabledFill : 0xE9E9E9));
        Outline(b, kBorderLight, true);
        Fill(b, 1, 11, 11, 12, kBorderLight);
    }, {lkNormal, lkHot, lkDisabled});
    w.StatePart(tabs, u"TabActive", 12, 12, 3, [](TseBitmap* b, TLook) {
        b->Clear(Px(kWhite));
        Outline(b, kBorderLight, true);
        // Paints white over the bottom edge the outline has just drawn, so the active tab runs
        // into the white sheet below it. It must follow Outline. Columns 1 to 10 are covered,
        // which leaves the side edges standing.
        Fill(b, 1, 11, 11, 12, kWhite);
        // The accent line replaces the top edge with two rows of the caption colour. Margin 3
        // contains both rows, so it keeps its thickness on a tab of any size.
        Fill(b, 1, 0, 11, 2, kCaption);
    }, {lkNormal});
    for (auto [n, dir] : {std::pair{u"LeftButton", 'l'}, {u"RightButton", 'r'}})
        w.StatePart(tabs, n, 16, 16, 0, [dir = dir](TseBitmap* b, TLook l) {
            uint32_t fill, border;
            FaceColors(l, fill, border);
            b->Clear(Px(fill));
            Outline(b, border, false);
            Arrow(b, 8, 8, dir, 4, l == lkDisabled ? kTextDisabled : kGlyph);
        }, {lkNormal, lkHot, lkPressed, lkDisabled});

    // Lists, trees and grids.
    TSeStyleObject* list = w.Top(u"ListBox", kWhite);
    w.PicturePart(list, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWhite));
        Outline(b, kBorder, false);
    });
    // The focused look stands for the selected row and has the strong blue, the hot one the pale
    // blue. The dark font set here suits the pale rows; FillTables gives white to the font for
    // selected items.
    w.StatePart(list, u"Item", 8, 8, 0, [](TseBitmap* b, TLook l) {
        if (l == lkNormal || l == lkDisabled) b->Clear(kSeeThrough);
        else b->Clear(Px(l == lkFocused ? kSelection : kHotFill));
    }, {lkNormal, lkHot, lkFocused})->OwnFont()->SetColor(Color(kText));
    TSeStyleObject* grid = w.Top(u"Grid", kWhite);
    w.PicturePart(grid, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWhite));
        Outline(b, kBorder, false);
    });
    w.StatePart(grid, u"Fixed", 8, 8, 1, [](TseBitmap* b, TLook l) {
        b->Clear(Px(l == lkHot ? kHotFill : l == lkPressed ? kPressedFill : kHeaderFill));
        // A fixed cell draws only its right and bottom line. Its neighbours supply the other two,
        // so the grid shows single lines instead of double ones.
        Fill(b, 7, 0, 8, 8, kBorderLight);
        Fill(b, 0, 7, 8, 8, kBorderLight);
    }, {lkNormal, lkHot, lkPressed});
    w.StatePart(grid, u"Cell", 8, 8, 1, [](TseBitmap* b, TLook l) {
        // Focused and pressed cells look the same. The two light lines below are painted in every
        // look, so the grid's lines run on through a selected cell.
        b->Clear(Px(l == lkFocused || l == lkPressed ? kSelection : l == lkHot ? kHotFill : kWhite));
        Fill(b, 7, 0, 8, 8, 0xE4E4E4);
        Fill(b, 0, 7, 8, 8, 0xE4E4E4);
    }, {lkNormal, lkHot, lkPressed, lkFocused});

    // Panels, frames, scroll boxes, splitters, hints.
    TSeStyleObject* container = w.Top(u"Container", kWindow);
    w.PicturePart(container, u"Panel", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWindow));
        Outline(b, kBorderLight, false);
    });
    TSeStyleObject* panel = w.Top(u"Panel", kWindow);
    w.PicturePart(panel, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWindow));
        Outline(b, kBorderLight, false);
    });
    w.PicturePart(panel, u"Caption", 8, 8, 0, [](TseBitmap* b) { b->Clear(Px(0xE1E7EE)); });
    w.StatePart(panel, u"ButtonHide", 16, 16, 0, [](TseBitmap* b, TLook l) {
        // The resting back is the colour of the panel's Caption picture above, so the button
        // blends into the caption. The two values have to change together.
        b->Clear(Px(l == lkHot ? kHotFill : l == lkPressed ? kPressedFill : 0xE1E7EE));
        Line(b, 4, 4, 11, 11, kGlyph);
        Line(b, 11, 4, 4, 11, kGlyph);
    }, {lkNormal, lkHot, lkPressed, lkDisabled});
    TSeStyleObject* frame = w.Top(u"Frame", kWindow);
    w.PicturePart(frame, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWindow));
        Outline(b, kBorderLight, false);
    });
    // A name added to this list gets an object with the same framed surface. The variable box
    // hides the painter of the check boxes, which is no longer needed here.
    for (const char16_t* n : {u"ScrollBox"}) {
        TSeStyleObject* box = w.Top(n, kWindow);
        w.PicturePart(box, u"Frame", 8, 8, 1, [](TseBitmap* b) {
            b->Clear(Px(kWindow));
            Outline(b, kBorder, false);
        });
    }
    // A splitter has no parts, just a flat colour; FillTables repeats the same value for
    // ktcSplitter.
    w.Top(u"Splitter", 0xE2E2E2);
    auto* hint = new TSeBitmapObject();
    // The hint is a picture itself, without parts, so neither Top nor PicturePart fits. The steps
    // are those of PicturePart: bounds, margins, a picture in the source's list and a link to it.
    hint->SetName(u"Hint");
    hint->SetBoundsRect(TRect(0, 0, 8, 8));
    hint->SetColor(Color(kHint));
    hint->SetMarginLeft(1), hint->SetMarginTop(1), hint->SetMarginRight(1), hint->SetMarginBottom(1);
    TseBitmap* hintPicture = w.Picture(u"Hint", 8, 8, kHint);
    Outline(hintPicture, 0x767676, false);
    // This must be the very name given to Picture above, as the link has no other tie to the
    // bitmap.
    hint->Bitmap()->SetName(u"Hint");
    hint->Bitmap()->SetRect(TRect(0, 0, 8, 8));
    w.S.Add(hint);

    // Tool bars, speed buttons and docks.
    TSeStyleObject* controlBar = w.Top(u"ControlBar", kWindow);
    w.PicturePart(controlBar, u"Back", 8, 8, 0, [](TseBitmap* b) { b->Clear(Px(kWindow)); });
    w.PicturePart(controlBar, u"Frame", 8, 8, 1, [](TseBitmap* b) {
        b->Clear(Px(kWindow));
        Fill(b, 0, 7, 8, 8, kBorderLight);
    });
    w.PicturePart(controlBar, u"Grabber", 5, 8, 0, [](TseBitmap* b) {
        b->Clear(kSeeThrough);
        // Starts at rows 1, 4 and 7, two rows each. The last one would reach row 8, outside the
        // picture, and Put cuts it to one row.
        for (Integer y = 1; y < 8; y += 3) Fill(b, 1, y, 3, y + 2, 0xA0A0A0);
    });
    TSeStyleObject* speed = w.Top(u"SpeedButton", kWindow);
    // Without the focus ring, unlike the push button, so focus shows in the border colour alone.
    w.StatePart(speed, u"Face", 12, 12, 3, Face(true, false));
    w.StatePart(speed, u"FlatFace", 12, 12, 3, [](TseBitmap* b, TLook l) {
        // A flat button shows its face only while hot, pressed or focused; otherwise the tool bar
        // beneath stays visible.
        if (l == lkNormal || l == lkDisabled) {
            b->Clear(kSeeThrough);
            return;
        }
        uint32_t fill, border;
        FaceColors(l, fill, border);
        b->Clear(Px(fill));
        Outline(b, border, true);
    });
    w.PicturePart(speed, u"Separator", 6, 8, 0, [](TseBitmap* b) {
        b->Clear(kSeeThrough);
        Fill(b, 2, 0, 3, 8, kBorderLight);
    });
    w.StatePart(speed, u"Chevron", 12, 16, 0, [](TseBitmap* b, TLook l) {
        // Clear takes a finished pixel: the RGB colour has to go through Px, while kSeeThrough is
        // already a pixel value and would turn into opaque black there.
        b->Clear(l == lkNormal ? kSeeThrough : Px(kHotFill));
        Arrow(b, 6, 8, 'd', 3, kGlyph);
    }, {lkNormal, lkHot, lkPressed});
    TSeStyleObject* toolBar = w.Top(u"ToolBar", kWindow);
    w.PicturePart(toolBar, u"Frame", 8, 8, 0, [](TseBitmap* b) { b->Clear(Px(kWindow)); });
}

// The style's tables: its colours, the system colours it replaces and the fonts of every text.
void FillTables(TSeStyleSource& s) {
    // Must come first: it fills the tables from the objects already in the source, and the entries
    // set below then replace what it found. Run later, it could overwrite them.
    s.FillColorsAndFonts();
    TSeStyleColors* c = s.Colors();
    // The values are RGB like the palette and are converted in the loop below. An entry not listed
    // keeps what FillColorsAndFonts gave it. Some repeat literals from BuildControls, such as the
    // splitter's, and must follow them.
    const std::pair<TSeStyleColor, uint32_t> colors[] = {
        {ktcBorder, kBorder},           {ktcCategoryButtons, kWindow}, {ktcCategoryPanelGroup, kWindow},
        {ktcComboBox, kWhite},          {ktcComboBoxDisabled, kDisabledFill}, {ktcButton, kFace},
        {ktcButtonHot, kHotFill},       {ktcButtonPressed, kPressedFill}, {ktcButtonFocused, kFace},
        {ktcButtonDisabled, kDisabledFill}, {ktcEdit, kWhite}, {ktcEditDisabled, kDisabledFill},
        {ktcGrid, kWhite},              {ktcGenericGradientBase, 0xF7F7F7}, {ktcGenericGradientEnd, 0xE9E9E9},
        {ktcHintGradientBase, kHint},   {ktcListBox, kWhite}, {ktcListBoxDisabled, kDisabledFill},
        {ktcListView, kWhite},          {ktcPanel, kWindow}, {ktcPanelDisabled, kWindow},
        {ktcTreeView, kWhite},          {ktcWindow, kWindow}, {ktcSplitter, 0xE2E2E2},
        {ktcCategoryButtonsGradientBase, 0xF7F7F7}, {ktcCategoryButtonsGradientEnd, 0xE9E9E9},
        {ktcToolBarGradientBase, kWindow}, {ktcToolBarGradientEnd, kWindow}, {ktcGenericBackground, kWindow},
        {ktcHintGradientEnd, kHint},    {ktcFocusEffect, kFocusRing}, {ktsAlternatingRowBackground, 0xF7F9FB}};
    // Color swaps red and blue for the platform's order: 0x3B6EA5 is stored as 0xA56E3B. Passing
    // the RGB value as it stands would turn blues into browns.
    for (auto [entry, rgb] : colors) c->SetColor(entry, Color(rgb));
    TSeStyleSysColors* sys = s.SysColors();
    // Mind the names: clWindow, the back of fields and lists, is white here, while kWindow, the
    // grey of the forms, goes to clBtnFace.
    const std::pair<TColor, uint32_t> sysColors[] = {
        {clActiveBorder, kCaption},    {clActiveCaption, kCaption},   {clBtnFace, kWindow},
        {clBtnHighlight, kWhite},      {clBtnShadow, kBorder},        {clBtnText, kText},
        {clCaptionText, kWhite},       {clGrayText, kTextDisabled},   {clHighlight, kSelection},
        {clHighlightText, kWhite},     {clInactiveBorder, kCaptionInactive}, {clInactiveCaption, kCaptionInactive},
        {clInactiveCaptionText, kWhite}, {clInfoBk, kHint},           {clInfoText, kText},
        {clMenu, kWhite},              {clMenuText, kText},           {clScrollBar, kTrack},
        {cl3DDkShadow, 0x696969},      {cl3DLight, 0xE3E3E3},         {clWindow, kWhite},
        {clWindowFrame, 0x646464},     {clWindowText, kText}};
    for (auto [system, rgb] : sysColors) sys->SetColor(system, Color(rgb));
    // Every text in Tahoma 8 (DejaVu Sans here), dark; the exceptions below.
    TSeStyleFonts* f = s.Fonts();
    // Sets every font in the table, so it has to precede the exceptions. The loops after it change
    // nothing but the colour and keep this face and size.
    for (Integer i = 0; i < cStyleFontCount; ++i) SetFontValues(f->GetFont(TSeStyleFont(i)), u"Tahoma", 8, TFontStyles(), Color(kText));
    // These texts stand on the dark caption or on the selection's blue, where the general dark
    // colour would be hard to read.
    for (TSeStyleFont i : {ktfCaptionTextNormal, ktfCaptionTextInactive, ktfSmCaptionTextNormal, ktfSmCaptionTextInactive,
                           ktfEditBoxTextSelected, ktfListItemTextSelected, ktfGridItemSelected, ktfTreeItemTextSelected,
                           ktfComboBoxItemSelected, ktfToolItemTextSelected})
        f->GetFont(i)->SetColor(Color(kWhite));
    for (TSeStyleFont i : {ktfStaticTextDisabled, ktfPanelTextDisabled, ktfButtonTextDisabled, ktfCheckBoxTextDisabled,
                           ktfRadioButtonTextDisabled, ktfGroupBoxTextDisabled, ktfWindowTextDisabled,
                           ktfEditBoxTextDisabled, ktfMenuItemTextDisabled, ktfToolItemTextDisabled,
                           ktfHeaderSectionTextDisabled, ktfStatusPanelTextDisabled, ktfTabTextInactiveDisabled,
                           ktfTabTextActiveDisabled, ktfListItemTextDisabled, ktfPopupMenuItemTextDisabled,
                           ktfComboBoxItemDisabled, ktfTreeItemTextDisabled, ktFMBoxTextDisabled})
        f->GetFont(i)->SetColor(Color(kTextDisabled));
    // Text under the mouse takes the selection's blue as its accent.
    for (TSeStyleFont i : {ktfStaticTextHot, ktfTabTextInactiveHot, ktfTabTextActiveHot})
        f->GetFont(i)->SetColor(Color(kSelection));
    // Size 9 matches the title of a normal form in BuildForm. The small captions aren't named here
    // and keep size 8, as the title of a tool window does. The inactive caption then gets a
    // slightly greyer white than the loop above gave it.
    SetFontValues(f->GetFont(ktfCaptionTextNormal), u"Tahoma", 9, TFontStyles(), Color(kWhite));
    SetFontValues(f->GetFont(ktfCaptionTextInactive), u"Tahoma", 9, TFontStyles(), Color(0xEEF1F4));
}

// The named colours of the framework's controls: the base file, then the style's own.
const char* const cDefaultColors =
    "// Named colours of the framework's controls, read before the style's own file.\r\n"
    "[colors]\r\n"
    "zcl_BlankColor = #FFFFFF\r\n"
    "zcl_LabelLink = #1F5FA6\r\n"
    "zcl_ControlSecondaryColorFull = #2F5F8F\r\n"
    "zcl_ControlSecondaryColorLight = #9FB5CB\r\n"
    "zcl_PanelColorDefault = stylecolor: panel\r\n"
    "zcl_PanelBottomInModalDialog = #E9ECEF\r\n"
    "zcl_PanelColorWizardWhite = @zcl_BlankColor\r\n"
    "zcl_PanelTabSheetGrayColor = #EDEDED\r\n"
    "zcl_UnfocusedControlHighlightLight = #E6ECF2\r\n"
    "zcl_TabControlFontColorNormal = #404040\r\n"
    "zcl_PageControlFocusLight = #F2F6FA\r\n"
    "zcl_PageControlFocusDark = #C9D8E8\r\n"
    "zcl_PageControlMarker = #2F5F8F\r\n"
    // rows of grids, lists and trees
    "zcl_ActiveRecordHavingFocusBack = #2F5F8F\r\n"
    "zcl_ActiveRecordHavingFocusFont = #FFFFFF\r\n"
    "zcl_ActiveRecordWithoutFocusBack = #C9D8E8\r\n"
    "zcl_ActiveRecordWithoutFocusFont = #1A1A1A\r\n"
    "zcl_ActiveSelectedRecordHavingFocusBack = #3B6EA5\r\n"
    "zcl_ActiveSelectedRecordHavingFocusFont = #FFFFFF\r\n"
    "zcl_ActiveSelectedRecordWithoutFocusBack = #B7CCE2\r\n"
    "zcl_ActiveSelectedRecordWithoutFocusFont = #1A1A1A\r\n"
    "zcl_InactiveRecordHavingFocusBack = #FFFFFF\r\n"
    "zcl_InactiveRecordHavingFocusFont = #1A1A1A\r\n"
    "zcl_InactiveRecordWithoutFocusBack = #FFFFFF\r\n"
    "zcl_InactiveRecordWithoutFocusFont = #1A1A1A\r\n"
    "zcl_InactiveSelectedRecordHavingFocusBack = #DCE6F1\r\n"
    "zcl_InactiveSelectedRecordHavingFocusFont = #1A1A1A\r\n"
    "zcl_InactiveSelectedRecordWithoutFocusBack = #E6ECF2\r\n"
    "zcl_InactiveSelectedRecordWithoutFocusFont = #1A1A1A\r\n"
    "zcl_ActiveRecordEditReadOnlyHavingFocusBack = #E9ECEF\r\n"
    "zcl_ActiveRecordEditReadOnlyHavingFocusFont = #404040\r\n"
    "zcl_ActiveRecordEditReadOnlyWithoutFocusBack = #EDEDED\r\n"
    "zcl_ActiveRecordEditReadOnlyWithoutFocusFont = #404040\r\n"
    "zcl_ActiveFrameAroundRecordHavingFocus = #1F5FA6\r\n"
    "zcl_InactiveFrameAroundRecordHavingFocus = #9FB5CB\r\n"
    // grids
    "zcl_GridBackgroundColor = #FFFFFF\r\n"
    "zcl_GridLineColor = #E1E5EA\r\n"
    "zcl_GridFixedColor = #F2F4F6\r\n"
    "zcl_GridFixedBorderColor = #C8CED6\r\n"
    "zcl_SortingColumnTitleBack = #DCE6F1\r\n"
    "zcl_SortingColumnTitleFont = #1F5FA6\r\n"
    "zcl_GridGroupingColor = #EEF3F8\r\n"
    "zcl_GridDynamicGroupingColor = #F6F0DC\r\n"
    "zcl_MultiGridExtLineColor = #C8CED6\r\n"
    "zcl_MultigridHotHeaderFont = #1F5FA6\r\n"
    "zcl_MultigridStandardHeaderFont = #404040\r\n"
    // edits and combo boxes (the three edit-button colours are measured from the style)
    "zcl_EditBackEnabled = #FFFFFF\r\n"
    "zcl_EditBackDisabled = #F0F0F0\r\n"
    "zcl_EditBackFocused = #F2F6FA\r\n"
    "zcl_EditFocusFrame = #1F5FA6\r\n"
    "zcl_EditFrameDisabled = #D0D4D9\r\n"
    "zcl_EditFrameUnfocused = #A9B2BC\r\n"
    "zcl_ControlBasicColorFull = #1F5FA6\r\n"
    // general colours of the controls
    "zcl_StyleFontColor = #1A1A1A\r\n"
    "zcl_GlyphFaceEnabled = #2F5F8F\r\n"
    "zcl_ActiveEditedComponentBackgroundColor = #FFF4C2\r\n"
    "zcl_LabelLinkDisabled = #8C9399\r\n"
    "zcl_BevelPosColorRaised = #FFFFFF\r\n"
    "zcl_BevelPosColorLowered = #A9B2BC\r\n"
    "zcl_SplitterBackColor = #E9ECEF\r\n"
    "zcl_SplitterLineColor = #C8CED6\r\n"
    "zcl_SplitterLineColorOver = #1F5FA6\r\n"
    "zcl_SplitterPaperBackColor = #FFFFFF\r\n"
    "zcl_SplitterPaperLineColor = #E1E5EA\r\n"
    "zcl_SplitterPaperLineColorOver = #3B6EA5\r\n"
    "zcl_ScrollBarBetweenColor = #E9ECEF\r\n"
    "zcl_SignalColor_Green = #3C9A4C\r\n"
    "zcl_SignalColor_Red = #C8413A\r\n"
    "zcl_SignalColor_Yellow = #E8B923\r\n"
    // names the controls also ask for
    "zcl_EditButtonNormal = #606060\r\n"
    "zcl_EditButtonHot = #2F5F8F\r\n"
    "zcl_EditButtonDisabled = #C0C0C0\r\n"
    "zcl_ActiveRecordHavingFocus = #C9D8E8\r\n"
    "zcl_ActiveRecordWithoutFocus = #E6ECF2\r\n"
    "zcl_ActiveSelectedRecordHavingFocus = #2F5F8F\r\n"
    "zcl_ActiveSelectedRecordWithoutFocus = #9FB5CB\r\n"
    "zcl_InactiveRecordHavingFocus = #E6ECF2\r\n"
    "zcl_InactiveSelectedRecordHavingFocus = #9FB5CB\r\n"
    "zcl_InactiveSelectedRecordWithoutFocus = #C9D8E8\r\n";

// The second entry refers to zcl_PageControlMarker, which has no plain value here; it comes from
// the default file, #2F5F8F. Removing that name there would leave the reference without a target.
// The lines that begin with "1|" belong to the second variant and set both names themselves.
const char* const cStyleColors =
    "// Named colours of the Varn style; the second variant is a cooler accent.\r\n"
    "[colors]\r\n"
    "zcl_LabelLink = #1F5FA6\r\n"
    "zcl_ControlSecondaryColorFull = @zcl_PageControlMarker\r\n"
    "1|zcl_PageControlMarker = #3B6EA5\r\n"
    "1|zcl_ControlSecondaryColorFull = #3B6EA5\r\n";

// Replaces the file with the text. Binary mode keeps the "\r\n" already in the text as it is; in
// text mode Windows would turn each into "\r\r\n".
bool WriteText(const std::string& path, const char* text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // If the file can't be opened, the stream is in a failed state from the start, the output
    // above writes nothing, and this test returns false.
    return static_cast<bool>(out);
}

} // namespace

// Returns 0 when the files are written, 1 on a failure and 2 on wrong use, so a build step can
// stop on it. The program makes no folder itself, and an ofstream doesn't either, so FOLDER must
// exist beforehand.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_style FOLDER\n");
        return 2;
    }
    // The slash is always added: "out" becomes "out/". If the argument already ends in one, the
    // path holds two in a row, which file systems read as one.
    const std::string folder = std::string(argv[1]) + "/";
    try {
        // The registration encloses all work with style objects: it comes before the first one is
        // made and is cleared after the block below.
        RegisterStyleObjectClasses();
        {
            // The inner block ends the life of the source before ClearStyleObjectClasses runs, so
            // no source outlives the registration. The writer, declared later, goes first and
            // never refers to a dead source.
            TSeStyleSource s;
            s.SetSourceName(u"Zelvor Varn");
            s.SetAuthor(u"KelvaraBank");
            s.SetVersion(u"1.0");
            s.SetDescription(u"A sober light style of the framework's forms and controls.");
            TStyleWriter w(s);
            // The order matters from here on: the objects are built, then FillTables reads them to
            // fill the tables, and saving comes last. Anything added after SaveToFile would be
            // missing from the style file.
            BuildForm(w, u"Form", 28, 3, false);
            BuildForm(w, u"ToolWindow", 20, 2, true);
            BuildControls(w);
            FillTables(s);
            s.SaveToFile(FromUtf8(folder + "Zelvor_Varn.vsf"));
        }
        ClearStyleObjectClasses();
        // The second file is not tried if the first fails. The style file has already been written
        // by then, so the exit code 1 is what tells the build that the set is incomplete.
        if (!WriteText(folder + "default.zcl", cDefaultColors) || !WriteText(folder + "Zelvor_Varn.zcl", cStyleColors)) {
            std::fprintf(stderr, "make_style: cannot write the colour files in %s\n", folder.c_str());
            return 1;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "make_style: %s: %s\n", ToUtf8(e.ClassName()).c_str(), ToUtf8(e.Message()).c_str());
        return 1;
    }
    return 0;
}
