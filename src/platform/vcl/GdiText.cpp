// Text: fonts from the DejaVu files through FreeType, measured without hinting so that widths are the same
// on every machine, and the platform's DrawText layout written once here.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/rtl/StrUtils.h"
#include "platform/vcl/GdiInternal.h"

namespace {

// Ends in a slash because FontFile and FaceFor append the file name to it directly.
const char* const cFontDir = "/usr/share/fonts/truetype/dejavu/";

bool IsFixedName(const String& name) {
    static const char16_t* const fixed[] = {u"Courier New", u"Courier", u"Consolas", u"Lucida Console",
                                            u"Fixedsys", u"Terminal", u"Monospace"};
    for (const char16_t* f : fixed)
        if (SameText(name, f)) return true;
    // Pos counts from 1 and gives 0 when nothing is found. Upper-casing the name first makes the
    // test ignore case, so "DejaVu Sans Mono" counts as fixed although it is not in the list.
    return Pos(u"MONO", UpperCase(name)) > 0;
}

bool IsSerifName(const String& name) {
    static const char16_t* const serif[] = {u"Times New Roman", u"Times", u"Georgia", u"Serif", u"Cambria"};
    for (const char16_t* f : serif)
        if (SameText(name, f)) return true;
    return false;
}

// Builds the full path from family and style. A fixed pitch wins over the name, and a name in
// neither list gets the sans family. The slanted serif files end in "Italic", the others in
// "Oblique": Tahoma in bold italic gives DejaVuSans-BoldOblique.ttf, Times New Roman in italic
// gives DejaVuSerif-Italic.ttf.
std::string FontFile(const TFontSpec& f) {
    bool bold = f.Style.Contains(fsBold), italic = f.Style.Contains(fsItalic);
    std::string base;
    if (f.Pitch == fpFixed || IsFixedName(f.Name)) {
        base = "DejaVuSansMono";
        if (bold || italic) base += std::string("-") + (bold ? "Bold" : "") + (italic ? "Oblique" : "");
    } else if (IsSerifName(f.Name)) {
        base = "DejaVuSerif";
        if (bold || italic) base += std::string("-") + (bold ? "Bold" : "") + (italic ? "Italic" : "");
    } else {
        base = "DejaVuSans";
        if (bold || italic) base += std::string("-") + (bold ? "Bold" : "") + (italic ? "Oblique" : "");
    }
    return cFontDir + base + ".ttf";
}

struct TFace {
    FT_Face Face = nullptr;
    cairo_font_face_t* Cairo = nullptr;
};

// Identifies a scaled font by file and size. The size is held in whole 64ths of a pixel so that it
// compares exactly: 11 pixels is 704.
struct TFontKey {
    std::string File;
    int Pixels64;
    bool operator<(const TFontKey& o) const { return File != o.File ? File < o.File : Pixels64 < o.Pixels64; }
};

// Faces and sized fonts live for the process; they are few (a handful of files and sizes).
struct TFontCache {
    // Guards every map here and the library handle. MakeFont and TTextFont::Advance take it;
    // FaceFor and SizedFont expect it to be held already. It is not recursive, so nothing running
    // under it may call Advance or MakeFont.
    std::mutex Lock;
    FT_Library Library = nullptr;
    std::map<std::string, TFace> Faces;
    std::map<TFontKey, cairo_scaled_font_t*> Scaled;
    // Keyed by the font's address, which works because scaled fonts are never destroyed and an
    // address therefore cannot come to mean another font.
    std::map<std::pair<cairo_scaled_font_t*, char32_t>, double> Advances;
    // What a font's name, height, weight, slant and pitch come to (its file, size and metrics), looked up by
    // a view of the name: every text call asks, and working it out anew cost several strings a call
    using TSpecView = std::tuple<std::u16string_view, Integer, bool, bool, int>;
    // The view points into the name of the spec, so it must not outlive it. Underline, strike-out
    // and orientation are left out because they change neither the file nor the metrics; MakeFont
    // takes those from the spec on each call.
    static TSpecView View(const TFontSpec& s) {
        return {s.Name, s.Height, s.Style.Contains(fsBold), s.Style.Contains(fsItalic), int(s.Pitch)};
    }
    // The owning twin of TSpecView, stored in the map. Its fields must stay in the same order and
    // number as the tuple, or lookups and stored keys would be sorted differently.
    struct TSpecKey {
        String Name;
        Integer Height;
        bool Bold, Italic;
        int Pitch;
    };
    // Compares stored keys and views alike by turning both into a TSpecView. The is_transparent
    // member lets find accept a view directly, so a hit builds no String.
    struct TSpecLess {
        using is_transparent = void;
        static TSpecView V(const TSpecKey& k) { return {k.Name, k.Height, k.Bold, k.Italic, k.Pitch}; }
        static const TSpecView& V(const TSpecView& v) { return v; }
        template <class A, class B> bool operator()(const A& a, const B& b) const { return V(a) < V(b); }
    };
    // The result of SizedFont. A null Font means that no face could be loaded, and such a result
    // is not stored in the map.
    struct TSized {
        cairo_scaled_font_t* Font = nullptr;
        double Pixels = 11;
        Integer Ascent = 0, Descent = 0;
    };
    std::map<TSpecKey, TSized, TSpecLess> Sized;
};

// Allocated once and never deleted, so it can still be used while other static objects are being
// destroyed at exit.
TFontCache& Cache() {
    static TFontCache* cache = new TFontCache();
    return *cache;
}

// One shared set of options for every scaled font; callers must not destroy or change it. With
// metrics hinting off, advances stay fractional instead of being rounded to whole pixels.
cairo_font_options_t* Options() {
    static cairo_font_options_t* o = [] {
        cairo_font_options_t* opt = cairo_font_options_create();
        cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
        return opt;
    }();
    return o;
}

// Gives the cached face for a file, loading it on first use; the caller holds the lock. The
// pointer stays valid as later faces are added, since a std::map does not move its elements. A
// null result is not cached, so the next call tries again.
TFace* FaceFor(TFontCache& c, const std::string& file) {
    auto it = c.Faces.find(file);
    if (it != c.Faces.end()) return &it->second;
    if (!c.Library && FT_Init_FreeType(&c.Library) != 0) return nullptr;
    TFace face;
    if (FT_New_Face(c.Library, file.c_str(), 0, &face.Face) != 0) {
        // A missing style file falls back to the regular face.
        std::string regular = std::string(cFontDir) + "DejaVuSans.ttf";
        if (file == regular || FT_New_Face(c.Library, regular.c_str(), 0, &face.Face) != 0) return nullptr;
    }
    // Cairo does not take over the FreeType face, which has to stay open for as long as the cairo
    // face is used. Keeping both in the cache ensures that.
    face.Cairo = cairo_ft_font_face_create_for_ft_face(face.Face, 0);
    // Stored under the requested name even when the regular face stood in for it, so the failed
    // open is not repeated.
    return &(c.Faces[file] = face);
}

} // namespace

// A sized font with its metrics.
struct TTextFont {
    cairo_scaled_font_t* Font = nullptr;
    double Pixels = 11;
    Integer Ascent = 0, Descent = 0, Height = 0;
    TFontStyles Style;
    double Orientation = 0; // radians, counter-clockwise

    // Width of one character by itself, so sums of advances contain no kerning between neighbours.
    // Font must not be null; the callers check it first. The method takes the cache lock and must
    // not be called with it held.
    double Advance(char32_t cp) const {
        TFontCache& c = Cache();
        std::lock_guard<std::mutex> lock(c.Lock);
        auto key = std::make_pair(Font, cp);
        auto it = c.Advances.find(key);
        if (it != c.Advances.end()) return it->second;
        // Room for the longest UTF-8 sequence, four bytes, plus the terminating zero that cairo
        // needs.
        char buf[5] = {};
        // Encodes the code point as UTF-8 by its range. U+20AC, for example, falls in the
        // three-byte case and becomes E2 82 AC.
        if (cp < 0x80) buf[0] = char(cp);
        else if (cp < 0x800) { buf[0] = char(0xC0 | (cp >> 6)); buf[1] = char(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) { buf[0] = char(0xE0 | (cp >> 12)); buf[1] = char(0x80 | ((cp >> 6) & 0x3F)); buf[2] = char(0x80 | (cp & 0x3F)); }
        else { buf[0] = char(0xF0 | (cp >> 18)); buf[1] = char(0x80 | ((cp >> 12) & 0x3F)); buf[2] = char(0x80 | ((cp >> 6) & 0x3F)); buf[3] = char(0x80 | (cp & 0x3F)); }
        cairo_text_extents_t e;
        cairo_scaled_font_text_extents(Font, buf, &e);
        c.Advances[key] = e.x_advance;
        return e.x_advance;
    }
};

namespace {

// Works out file, size and metrics for a spec without consulting the Sized map; MakeFont calls it
// on a miss, with the lock held.
TFontCache::TSized SizedFont(TFontCache& c, const TFontSpec& spec) {
    TFontCache::TSized sized;
    std::string file = FontFile(spec);
    TFace* face = FaceFor(c, file);
    if (!face) return sized;
    double px = 11;
    // A negative height is the em size itself: -11 means 11 pixels. Zero keeps the default of 11.
    if (spec.Height < 0) px = -spec.Height;
    else if (spec.Height > 0) {
        // A positive height is the cell (ascent and descent): the em size is smaller.
        double cell = double(face->Face->ascender - face->Face->descender);
        // FreeType's descender is negative below the baseline, so the subtraction above adds the
        // two parts. With 2048 units per em and a cell of 2400 units, a height of 16 gives 16 *
        // 2048 / 2400, about 13.65 pixels.
        px = cell > 0 ? spec.Height * face->Face->units_per_EM / cell : spec.Height;
    }
    // Sizes that round to the same 64th share one scaled font, the one created for whichever came
    // first.
    TFontKey key{file, int(std::lround(px * 64))};
    auto it = c.Scaled.find(key);
    if (it == c.Scaled.end()) {
        cairo_matrix_t fm, ctm;
        cairo_matrix_init_scale(&fm, px, px);
        cairo_matrix_init_identity(&ctm);
        it = c.Scaled.emplace(key, cairo_scaled_font_create(face->Cairo, &fm, &ctm, Options())).first;
    }
    sized.Font = it->second;
    sized.Pixels = px;
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(sized.Font, &fe);
    // Rounded up so that no part of the line's height is lost. The small subtraction keeps
    // floating-point noise from adding a pixel: 13.0000001 gives 13, not 14.
    sized.Ascent = Integer(std::ceil(fe.ascent - 1e-6));
    sized.Descent = Integer(std::ceil(fe.descent - 1e-6));
    return sized;
}

// The entry point for getting a usable font: looks the spec up, fills the cache on a miss and adds
// the parts that are not cached. When no face loads, the result has a null Font and zero metrics,
// which callers must check before measuring or drawing.
TTextFont MakeFont(const TFontSpec& spec) {
    TTextFont f;
    TFontCache& c = Cache();
    std::lock_guard<std::mutex> lock(c.Lock);
    auto it = c.Sized.find(TFontCache::View(spec));
    // a face that cannot be read is asked again next time
    if (it == c.Sized.end()) {
        TFontCache::TSized sized = SizedFont(c, spec);
        if (!sized.Font) return f;
        // The name is copied into an owned key only here, when an entry is added.
        const auto& [name, height, bold, italic, pitch] = TFontCache::View(spec);
        it = c.Sized.emplace(TFontCache::TSpecKey{String(name), height, bold, italic, pitch}, sized).first;
    }
    const TFontCache::TSized& sized = it->second;
    f.Font = sized.Font;
    f.Pixels = sized.Pixels;
    f.Ascent = sized.Ascent;
    f.Descent = sized.Descent;
    f.Height = f.Ascent + f.Descent;
    f.Style = spec.Style;
    // Orientation comes in tenths of a degree: 900 is a quarter turn, pi / 2.
    f.Orientation = spec.Orientation * M_PI / 1800.0;
    return f;
}

char32_t CodePoint(const String& s, size_t& i) {
    char32_t c = s[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    return c;
}

// Width of S in pixels as a fraction; tabs go to the next stop when TabWidth is above 0 and count 0 else.
double TextWidthF(const TTextFont& f, const String& s, double tabWidth = 0, double start = 0) {
    double x = start;
    for (size_t i = 0; i < s.size();) {
        char32_t c = CodePoint(s, i);
        if (c == u'\t') {
            // Moves to the first stop strictly after X: with stops every 40, 39 goes to 40 and 40
            // goes to 80. The small addition makes a sum that ended a hair below a stop count as
            // having reached it.
            if (tabWidth > 0) x = (std::floor(x / tabWidth + 1e-9) + 1) * tabWidth;
            continue;
        }
        if (c == u'\r' || c == u'\n') continue;
        x += f.Advance(c);
    }
    // This is the end position, start included; it equals the width only when start is 0.
    // TextWidthFrom relies on that.
    return x;
}

// Rounds once, after summing. Three advances of 6.4 give 19.2 and so 19, where rounding each would
// give 18.
Integer TextWidthI(const TTextFont& f, const String& s, double tabWidth = 0) {
    return Integer(std::lround(TextWidthF(f, s, tabWidth)));
}

// Font and colour must already be set on the cairo context.
void ShowText(cairo_t* cr, const TTextFont& f, double x, double baseline, const String& s, double tabWidth) {
    // Tabs split the text into runs placed at their stops.
    double pos = 0;
    size_t start = 0;
    // Draws the characters from start up to end and moves pos past them; an empty run, as between
    // two tabs, does nothing.
    auto flush = [&](size_t end) {
        if (end <= start) return;
        String run = s.substr(start, end - start);
        cairo_move_to(cr, x + pos, baseline);
        std::string u8 = ToUtf8(run);
        cairo_show_text(cr, u8.c_str());
        // Advances by our own measure and not by cairo's current point, so that the runs land
        // where TextWidthF says they do.
        pos += TextWidthF(f, run);
    };
    for (size_t i = 0; i < s.size(); ++i) {
        // Line breaks end a run too but leave pos alone, so they are neither drawn nor given any
        // width, as in TextWidthF.
        if (s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n') {
            flush(i);
            if (s[i] == u'\t' && tabWidth > 0) pos = (std::floor(pos / tabWidth + 1e-9) + 1) * tabWidth;
            start = i + 1;
        }
    }
    flush(s.size());
}

void SetColor(cairo_t* cr, TColor c) {
    c = ColorToRGB(c);
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Draws one line with its decorations; X and Top are logical, the line is Width wide.
void DrawLine(HDC dc, cairo_t* cr, const TTextFont& f, Integer x, Integer top, Integer width, const String& s,
              double tabWidth, Integer prefixAt, bool prefixOnly = false) {
    Integer baseline = top + f.Ascent;
    if (prefixOnly) {
        // Only the accelerator's underline (DT_PREFIXONLY): no text, no background, no decorations.
        if (!cr || prefixAt < 0 || prefixAt >= Integer(s.size())) return;
        // The underline's ends come from measuring the text before the character and the text
        // including it, so they follow the same rounding and tab stops as the rest of the line. It
        // is made at least one pixel wide.
        Integer x1 = x + TextWidthI(f, s.substr(0, prefixAt), tabWidth);
        Integer x2 = x + TextWidthI(f, s.substr(0, prefixAt + 1), tabWidth);
        FillRectColor(dc, TRect(x1, baseline + 1, std::max(x2, x1 + 1), baseline + 2), dc->St.TextColor);
        return;
    }
    // The background has to be filled before the glyphs are drawn, or it would cover them.
    if (dc->St.BkMode == OPAQUE) FillRectColor(dc, TRect(x, top, x + width, top + f.Height), dc->St.BkColor);
    if (!cr) return;
    cairo_set_scaled_font(cr, f.Font);
    SetColor(cr, dc->St.TextColor);
    ShowText(cr, f, x, baseline, s, tabWidth);
    // Decorations thicken with the font but never vanish: 11 pixels gives 1, 28 gives 2.
    Integer thick = std::max(1, Integer(std::lround(f.Pixels / 14)));
    if (f.Style.Contains(fsUnderline)) FillRectColor(dc, TRect(x, baseline + 1, x + width, baseline + 1 + thick), dc->St.TextColor);
    if (f.Style.Contains(fsStrikeOut)) {
        // A third of the ascent above the baseline, through the middle of the small letters: an
        // ascent of 12 puts it 4 pixels up.
        Integer y = baseline - f.Ascent / 3;
        FillRectColor(dc, TRect(x, y, x + width, y + thick), dc->St.TextColor);
    }
    if (prefixAt >= 0 && prefixAt < Integer(s.size())) {
        Integer x1 = x + TextWidthI(f, s.substr(0, prefixAt), tabWidth);
        Integer x2 = x + TextWidthI(f, s.substr(0, prefixAt + 1), tabWidth);
        FillRectColor(dc, TRect(x1, baseline + 1, std::max(x2, x1 + 1), baseline + 2), dc->St.TextColor);
    }
}

struct TLine {
    String Text;
    Integer Prefix = -1; // index of the underlined character in Text
};

// Shortens S so that it and "..." fit in MaxWidth.
String EndEllipsis(const TTextFont& f, const String& s, Integer maxWidth, double tabWidth) {
    if (TextWidthI(f, s, tabWidth) <= maxWidth) return s;
    String cut = s;
    while (!cut.empty() && TextWidthI(f, cut + u"...", tabWidth) > maxWidth) cut.pop_back();
    // Cutting unit by unit can leave the first half of a surrogate pair at the end; it is removed
    // too.
    if (!cut.empty() && cut.back() >= 0xD800 && cut.back() < 0xDC00) cut.pop_back();
    // When not even one character fits, the dots alone are returned, and they may be wider than
    // the limit.
    return cut + u"...";
}

// Keeps the last part of a path and shortens what comes before it.
String PathEllipsis(const TTextFont& f, const String& s, Integer maxWidth, double tabWidth) {
    if (TextWidthI(f, s, tabWidth) <= maxWidth) return s;
    size_t cutAt = s.find_last_of(u"\\/");
    if (cutAt == String::npos) return EndEllipsis(f, s, maxWidth, tabWidth);
    // The separator stays with the tail, so "C:\folder\file.txt" can become "C:\fo...\file.txt".
    // Only the head is shortened; a long file name may still exceed the limit.
    String head = s.substr(0, cutAt), tail = s.substr(cutAt);
    while (!head.empty() && TextWidthI(f, head + u"..." + tail, tabWidth) > maxWidth) head.pop_back();
    return head + u"..." + tail;
}

} // namespace

TTextFont SelectedFont(HDC dc) { return MakeFont(dc->St.Font); }

// Works in stages, each on the result of the one before: strip prefixes, split at line breaks,
// wrap words, add ellipses, measure, then either report the rectangle (DT_CALCRECT) or draw.
// Returns the height of the text, or 0 without a context or font.
Integer DrawText(HDC dc, const String& text0, TRect& r, Cardinal flags) {
    if (!dc) return 0;
    TTextFont f = MakeFont(dc->St.Font);
    if (!f.Font) return 0;
    const bool single = flags & DT_SINGLELINE;
    // Tab stops lie eight widths of "x" apart. Without DT_EXPANDTABS the value 0 makes tabs take
    // no room.
    const double tabWidth = (flags & DT_EXPANDTABS) ? 8 * f.Advance(u'x') : 0;

    // The prefix character: "&&" is one "&", "&x" underlines x.
    String text;
    Integer prefix = -1;
    if (flags & DT_NOPREFIX) text = text0;
    else {
        text.reserve(text0.size());
        for (size_t i = 0; i < text0.size(); ++i) {
            // "&File" becomes "File" with prefix 0, and "A&&B" becomes "A&B" with none. With
            // several marks the last one wins, and a lone "&" at the end is dropped.
            if (text0[i] == u'&') {
                if (i + 1 < text0.size() && text0[i + 1] == u'&') {
                    text += u'&';
                    ++i;
                } else if (i + 1 < text0.size()) {
                    prefix = Integer(text.size());
                }
                continue;
            }
            text += text0[i];
        }
        // The marks are still taken out of the text; only the underline goes.
        if (flags & DT_HIDEPREFIX) prefix = -1;
    }

    std::vector<TLine> lines;
    if (single) {
        TLine l;
        // Each break character is replaced by exactly one space, which keeps the prefix index
        // valid.
        for (Char c : text) l.Text += (c == u'\r' || c == u'\n') ? u' ' : c;
        l.Prefix = prefix;
        lines.push_back(l);
    } else {
        size_t start = 0;
        // Runs one step past the last character so that the final line is stored as well. CR, LF
        // and the pair CR LF each count as one break.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
                TLine l;
                l.Text = text.substr(start, i - start);
                // Turns the index into the whole text into one within this line; the other lines
                // keep -1.
                if (prefix >= Integer(start) && prefix < Integer(i)) l.Prefix = prefix - Integer(start);
                lines.push_back(l);
                if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
                start = i + 1;
            }
        }
        // A last line break opens no further line.
        if (lines.size() > 1 && lines.back().Text.empty() && !text.empty() &&
            (text.back() == u'\n' || text.back() == u'\r'))
            lines.pop_back();
    }

    const Integer maxW = r.Width();
    if ((flags & DT_WORDBREAK) && !single) {
        std::vector<TLine> broken;
        for (const TLine& l : lines) {
            const String& s = l.Text;
            size_t pos = 0;
            if (s.empty()) {
                // Kept so that blank lines still take up their height.
                broken.push_back(l);
                continue;
            }
            while (pos < s.size()) {
                // Take words while they fit; a line holds at least one word (or, in an edit control, one
                // character).
                size_t end = pos, lastFit = pos;
                // Each pass tries one more word together with the spaces before it: for "one two
                // three" the tried ends are 3, 7 and 13. lastFit holds the last end accepted.
                while (end < s.size()) {
                    size_t wEnd = end;
                    while (wEnd < s.size() && s[wEnd] == u' ') ++wEnd;
                    while (wEnd < s.size() && s[wEnd] != u' ') ++wEnd;
                    // Breaks before the word that does not fit, but only once the line holds
                    // something. A first word that is too wide falls through and is either split
                    // below or taken whole.
                    if (TextWidthI(f, s.substr(pos, wEnd - pos), tabWidth) > maxW && lastFit > pos) break;
                    if (TextWidthI(f, s.substr(pos, wEnd - pos), tabWidth) > maxW && (flags & DT_EDITCONTROL)) {
                        // Starting one past pos guarantees at least one character per line, so the
                        // outer loop advances even when the width is zero or negative.
                        size_t c = pos + 1;
                        while (c < wEnd && TextWidthI(f, s.substr(pos, c + 1 - pos), tabWidth) <= maxW) ++c;
                        lastFit = c;
                        break;
                    }
                    lastFit = wEnd;
                    end = wEnd;
                }
                if (lastFit == pos) lastFit = s.size();
                TLine part;
                part.Text = s.substr(pos, lastFit - pos);
                while (!part.Text.empty() && part.Text.back() == u' ') part.Text.pop_back();
                // The index is relative to this part. If it pointed at a space trimmed above, it
                // now lies past the text and DrawLine's range check ignores it.
                if (l.Prefix >= Integer(pos) && l.Prefix < Integer(lastFit)) part.Prefix = l.Prefix - Integer(pos);
                broken.push_back(part);
                // The spaces at the break belong to neither line, so the next one starts with a
                // word.
                pos = lastFit;
                while (pos < s.size() && s[pos] == u' ') ++pos;
            }
        }
        lines.swap(broken);
    }

    if (flags & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        for (TLine& l : lines) {
            String s = (flags & DT_PATH_ELLIPSIS) ? PathEllipsis(f, l.Text, maxW, tabWidth)
                                                  : EndEllipsis(f, l.Text, maxW, tabWidth);
            // With the dots at the end, an underline on or after them no longer has its character.
            // "Docum..." has 8 characters, so a prefix of 5 or more is dropped.
            if (s != l.Text && l.Prefix >= Integer(s.size()) - 3) l.Prefix = -1;
            l.Text = s;
        }
    }

    Integer lineH = f.Height;
    Integer totalH = lineH * Integer(lines.size());
    Integer widest = 0;
    // Measured after wrapping and shortening, because alignment and background must match the text
    // actually drawn.
    std::vector<Integer> widths;
    for (const TLine& l : lines) {
        widths.push_back(TextWidthI(f, l.Text, tabWidth));
        widest = std::max(widest, widths.back());
    }

    if (flags & DT_CALCRECT) {
        // text broken into lines keeps the width (or widens for a longer word); one line bounds its last
        // character, so a short text gets a narrower rectangle
        if ((flags & DT_WORDBREAK) && !single && lines.size() > 1) r.Right = std::max(r.Right, r.Left + widest);
        else r.Right = r.Left + widest;
        r.Bottom = r.Top + totalH;
        return totalH;
    }

    Integer y = r.Top;
    // Vertical alignment applies to a single line only. In a rectangle 21 high, a line of 13
    // starts (21 - 13) / 2 = 4 below the top.
    if (single && (flags & DT_VCENTER)) y = r.Top + (r.Height() - lineH) / 2;
    else if (single && (flags & DT_BOTTOM)) y = r.Bottom - lineH;

    // Saves the state so that the narrowed clip can be undone by the RestoreDC below. The clip
    // must be set before Begin, which hands out a context already clipped.
    SaveDC(dc);
    if (!(flags & DT_NOCLIP)) IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    cairo_t* cr = dc->Begin(true);
    for (size_t i = 0; i < lines.size(); ++i) {
        Integer x = r.Left;
        // Centering wins when both flags are given. A text 40 wide in a rectangle of 100 starts 30
        // from the left.
        if (flags & DT_CENTER) x = r.Left + (r.Width() - widths[i]) / 2;
        else if (flags & DT_RIGHT) x = r.Right - widths[i];
        DrawLine(dc, cr, f, x, y + Integer(i) * lineH, widths[i], lines[i].Text, tabWidth, lines[i].Prefix,
                 (flags & DT_PREFIXONLY) != 0);
    }
    dc->End();
    RestoreDC(dc, -1);
    // For a line moved down, the result runs from the top of the rectangle to the bottom of the
    // text: an offset of 4 and a line of 13 return 17.
    if (single && (flags & (DT_VCENTER | DT_BOTTOM))) return y - r.Top + totalH;
    return totalH;
}

// Measures the text as one line, with tabs and line breaks counting 0. Without a font the size
// becomes 0 by 0 and the result is false; without a context the size is left untouched.
bool GetTextExtentPoint32(HDC dc, const String& text, TSize& size) {
    if (!dc) return false;
    TTextFont f = MakeFont(dc->St.Font);
    size.cx = f.Font ? TextWidthI(f, text) : 0;
    size.cy = f.Height;
    return f.Font != nullptr;
}

// Returns the position where the text ends, not its width. Being unrounded, it can be passed as
// the AStart of the next piece without rounding errors piling up. Empty text or a missing context
// or font returns AStart unchanged.
double TextWidthFrom(HDC dc, double AStart, const String& text) {
    if (!dc || text.empty()) return AStart;
    TTextFont f = MakeFont(dc->St.Font);
    return f.Font ? TextWidthF(f, text, 0, AStart) : AStart;
}

bool GetTextMetrics(HDC dc, TTextMetric& tm) {
    if (!dc) return false;
    TTextFont f = MakeFont(dc->St.Font);
    if (!f.Font) return false;
    tm.tmAscent = f.Ascent;
    tm.tmDescent = f.Descent;
    tm.tmHeight = f.Height;
    // The part of the cell height beyond the em size, never below zero: a height of 14 at 11
    // pixels gives 3.
    tm.tmInternalLeading = std::max(0, f.Height - Integer(std::lround(f.Pixels)));
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = Integer(std::lround(f.Advance(u'x')));
    tm.tmMaxCharWidth = Integer(std::lround(f.Advance(u'W')));
    return true;
}

// Draws one line with Y at its top, not at its baseline. "&" is not treated as a prefix here, and
// tabs take no room.
bool TextOut(HDC dc, Integer x, Integer y, const String& text) {
    if (!dc) return false;
    TTextFont f = MakeFont(dc->St.Font);
    if (!f.Font) return false;
    Integer w = TextWidthI(f, text);
    if (f.Orientation == 0) {
        cairo_t* cr = dc->Begin(true);
        DrawLine(dc, cr, f, x, y, w, text, 0, -1);
        dc->End();
        return true;
    }
    // Turned text: the line is laid out from (X, Y) along the baseline's angle.
    cairo_t* cr = dc->Begin(true);
    if (!cr) return true;
    // Moving the origin before turning makes (X, Y) the centre of the turn; everything below is
    // then drawn relative to it.
    cairo_translate(cr, x, y);
    // With Y pointing down, a positive cairo angle turns clockwise, while Orientation is
    // counter-clockwise, hence the minus. At 900 the text runs upwards.
    cairo_rotate(cr, -f.Orientation);
    if (dc->St.BkMode == OPAQUE) {
        SetColor(cr, dc->St.BkColor);
        // Filled through the turned context, so that the background turns with the text.
        cairo_rectangle(cr, 0, 0, w, f.Height);
        cairo_fill(cr);
    }
    cairo_set_scaled_font(cr, f.Font);
    SetColor(cr, dc->St.TextColor);
    ShowText(cr, f, 0, f.Ascent, text, 0);
    dc->End();
    return true;
}
