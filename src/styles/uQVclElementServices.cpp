/*
 * Draws control kinds such as grids, menus and tool bars from the loaded style and answers for
 * their text, colours, margins and sizes. The asking style services arrive as an argument;
 * SourceOf gets the loaded style from them, and the state number then picks a style object's part,
 * a colour row or a size row. Questions a colour table leaves open usually go on to the inherited
 * class, while tree and list views start from the system style. Each element class has one shared
 * object, so nothing belonging to one style may be kept in its fields.
 */
#include "styles/uQVclElementServices.h"

#include <algorithm>
#include <initializer_list>

#include "styles/uQVclCustomStyle.h"
#include "styles/uSeDCCanvas.h"

// A function-local static gives each class one object, built at the first Instance call and kept
// until the program ends. Callers share the pointer and must not delete it, and the class needs a
// default constructor.
#define QX_ELEMENT_SERVICES_INSTANCE(Name)                                                                        \
    TCustomElementServices* Name::Instance() {                                                                    \
        static Name instance;                                                                                     \
        return &instance;                                                                                         \
    }
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleTabSetElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleGridElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleCategoryPanelGroupElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStylePanelElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleCategoryButtonElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleTextLabelElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleControlBarElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleHintElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleSearchIndicatorElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleToggleSwitchElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleToolBarElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleMenuElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleDataNavButtonElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleMPlayerButtonElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleTreeViewElements)
QX_ELEMENT_SERVICES_INSTANCE(TCustomStyleListViewElements)
#undef QX_ELEMENT_SERVICES_INSTANCE

namespace {
// The loaded style of the asking style services; nullptr for a style that is not one of ours.
TSeStyle* SourceOf(TCustomStyleServices* style) {
    // The cast yields nullptr for a null style too, so one test by the caller covers a missing
    // style, a foreign one and one whose source is not set. The source stays owned by the style
    // services: use the pointer within the call and do not store it.
    auto* s = dynamic_cast<TQVclCustomStyle*>(style);
    return s ? s->Source() : nullptr;
}

// The screen's default pixels per inch.
constexpr Integer cQVclElementServicesDefaultPPI = 96;
// Values are written for 96 dpi and only ever grow: 16 at 120 dpi becomes 20, while a dpi of 96 or
// less, including 0, returns the value as it is. MulDiv rounds to the nearest whole number, so 9
// at 144 dpi gives 14.
Integer Scaled(Integer v, Integer dpi) { return dpi > cQVclElementServicesDefaultPPI ? MulDiv(v, dpi, cQVclElementServicesDefaultPPI) : v; }

// Within a group of four: normal, hot, pressed, disabled.
TSeState StateOfFour(Integer pos) {
    // The order must follow the order of the element enumerations, since callers pass the offset
    // from a group's normal state. The mask keeps the index inside the table for larger offsets as
    // well: 6 & 3 is 2, which is ssPressed.
    static const TSeState states[4] = {ssNormal, ssHot, ssPressed, ssDisabled};
    return states[pos & 3];
}

// Paints a part that looks different in each draw state, such as a button face or a chevron.
// Without a loaded style nothing is painted and the answer is false; otherwise the result of
// PaintStateElement is passed on.
bool ButtonLike(TCustomStyleServices* style, HDC dc, const TRect& r, const TRect* clip, const String& object,
                const String& part, TSeState state, Integer dpi) {
    TSeStyle* s = SourceOf(style);
    return s && PaintStateElement(s, dc, r, clip, object, part, state, dpi);
}

// The counterpart of ButtonLike for parts with a single look, so it takes no draw state. It
// answers false without a loaded style in the same way.
bool BitmapLike(TCustomStyleServices* style, HDC dc, const TRect& r, const TRect* clip, const String& object,
                const String& part, Integer dpi) {
    TSeStyle* s = SourceOf(style);
    return s && PaintPlainElement(s, dc, r, clip, object, part, dpi);
}

// One answer of a colour table: where the colour comes from (a style colour, a font's colour, a system colour
// of the style, or button face unless it equals the window colour), lightened or darkened by a step.
enum TSource : uint8_t { kStyle, kFont, kSys, kFaceOrShadow };
// kHL sends the colour through GetHighLightColor and kSH through GetShadowColor, each with the
// entry's step. With kPlain the step is not read.
enum TShade : uint8_t { kPlain, kHL, kSH };
// State and Kind are the search key; the other fields tell ColorOf how to obtain the colour.
// Entries hold ids and not finished colours, so a table built once serves whichever loaded style
// is asking. For example, kStyle, ktcGenericGradientBase, kHL, 19 means that style colour
// highlighted by a step of 19.
struct TColorEntry {
    Integer State;
    TElementColor Kind;
    TSource Source;
    // Read according to Source: as a TSeStyleColor, a TSeStyleFont or a TColor system constant. An
    // id combined with the wrong source still compiles and silently picks another colour.
    Integer Id;
    TShade Shade = kPlain;
    Integer Step = 0;
};

// Looks the colour up anew at each question. The system colours come from the style's own table,
// so clBtnFace here is the loaded style's button face and not the one set in Windows.
TColor ColorOf(TSeStyle* s, const TColorEntry& e) {
    TColor c = clNone;
    switch (e.Source) {
    case kStyle: c = s->Colors()->GetColor(TSeStyleColor(e.Id)); break;
    case kFont: c = s->Fonts()->GetFont(TSeStyleFont(e.Id))->Color(); break;
    case kSys: c = s->SysColors()->GetColor(TColor(e.Id)); break;
    case kFaceOrShadow: {
        // A border in the face colour would not show against a window-coloured area when the two
        // colours are equal, so the button shadow replaces it then. The entry's Id is not used for
        // this source and the tables write 0.
        TColor face = s->SysColors()->GetColor(clBtnFace);
        c = face == s->SysColors()->GetColor(clWindow) ? s->SysColors()->GetColor(clBtnShadow) : face;
        break;
    }
    }
    // The step is handed over as written. The tables here use positive steps with kHL and negative
    // ones with kSH.
    if (e.Shade == kHL) return GetHighLightColor(c, e.Step);
    if (e.Shade == kSH) return GetShadowColor(c, e.Step);
    return c;
}

// The table's answer for State and Kind; false when the table has none.
bool FromTable(TCustomStyleServices* style, std::initializer_list<TColorEntry> table, Integer state,
               TElementColor kind, TColor& color) {
    // The first entry with the right state and kind wins, so a duplicate further down would have
    // no effect. The colour is written only on a match; after false the caller can pass the same
    // variable on to the inherited class.
    TSeStyle* s = SourceOf(style);
    if (!s) return false;
    for (const TColorEntry& e : table)
        if (e.State == state && e.Kind == kind) {
            color = ColorOf(s, e);
            return true;
        }
    return false;
}

// The same entries for several states.
template <size_t N>
void Repeat(std::vector<TColorEntry>& out, std::initializer_list<Integer> states, const TColorEntry (&entries)[N]) {
    // Each entry is copied and its State overwritten, which is why the row templates carry 0
    // there. Two states with a template of three entries append six rows, grouped by state.
    for (Integer st : states)
        for (TColorEntry e : entries) {
            e.State = st;
            out.push_back(e);
        }
}

// The same search as FromTable, over a vector its caller keeps between calls. It suits the longer
// tables that are put together with Repeat, where building the list again at each question would
// be wasteful.
bool FromList(TCustomStyleServices* style, const std::vector<TColorEntry>& table, Integer state, TElementColor kind,
              TColor& color) {
    TSeStyle* s = SourceOf(style);
    if (!s) return false;
    for (const TColorEntry& e : table)
        if (e.State == state && e.Kind == kind) {
            color = ColorOf(s, e);
            return true;
        }
    return false;
}
}  // namespace

// ---- Tab set, panel, control bar, hint --------------------------------------------------------------------------

bool TCustomStyleTabSetElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                                 TElementColor kind, TColor& color) {
    // The state alone selects an entry; the part only travels on to the inherited class. A pair
    // that is not listed, such as the text colour of tbsBackground, gets its answer there.
    if (FromTable(style,
                  {{tbsBackground, ecFillColor, kStyle, ktcWindow},
                   {tbsTabNormal, ecFillColor, kStyle, ktcGenericGradientEnd},
                   {tbsTabNormal, ecTextColor, kFont, ktfTabTextInactiveNormal},
                   {tbsTabNormal, ecEdgeShadowColor, kStyle, ktcGenericGradientBase},
                   {tbsTabNormal, ecEdgeDkShadowColor, kStyle, ktcGenericGradientEnd},
                   {tbsTabNormal, ecEdgeFillColor, kSys, clBtnShadow},
                   {tbsTabSelected, ecFillColor, kStyle, ktcGenericGradientBase},
                   {tbsTabSelected, ecTextColor, kFont, ktfTabTextActiveNormal},
                   {tbsTabSelected, ecEdgeHighLightColor, kStyle, ktcGenericGradientBase, kHL, 19},
                   {tbsTabSelected, ecEdgeShadowColor, kStyle, ktcGenericGradientBase},
                   {tbsTabSelected, ecEdgeDkShadowColor, kStyle, ktcGenericGradientEnd}},
                  state, kind, color))
        return true;
    return TUxThemeTabSetElements::GetElementColor(style, part, state, kind, color);
}

bool TCustomStylePanelElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                                TElementColor kind, TColor& color) {
    // The lambda runs at the first call only, and C++ makes sure that happens once even if two
    // threads arrive together. All style services share the result, which works because the rows
    // name colour sources and no colours.
    static const std::vector<TColorEntry> table = [] {
        std::vector<TColorEntry> t = {{tpPanelBackground, ecFillColor, kStyle, ktcPanel},
                                      {tpPanelBackground, ecTextColor, kFont, ktfPanelTextNormal},
                                      {tpPanelBevel, ecEdgeHighLightColor, kSys, clBtnHighlight},
                                      {tpPanelBevel, ecEdgeShadowColor, kSys, clBtnShadow}};
        const TColorEntry normal[] = {{0, ecBorderColor, kSys, clWindowFrame},
                                      {0, ecFillColor, kSys, clBtnFace},
                                      {0, ecTextColor, kFont, ktfPanelTextNormal}};
        // Horizontal and vertical dock captions share one set of rows, so a change to the template
        // reaches both directions.
        Repeat(t, {tpDockPanelHorzNormal, tpDockPanelVertNormal}, normal);
        // Differs from the normal caption in the fill alone: the style's panel colour highlighted
        // by a step of 50 in place of the button face. Border and text stay the same.
        const TColorEntry selected[] = {{0, ecBorderColor, kSys, clWindowFrame},
                                        {0, ecFillColor, kStyle, ktcPanel, kHL, 50},
                                        {0, ecTextColor, kFont, ktfPanelTextNormal}};
        Repeat(t, {tpDockPanelHorzSelected, tpDockPanelVertSelected}, selected);
        // Only the normal state of the pin and close buttons has rows here; questions about any
        // other state of theirs go to the inherited class. The edge fill is taken from a font, the
        // one for disabled button text.
        const TColorEntry buttons[] = {{0, ecFillColor, kStyle, ktcWindow},
                                       {0, ecEdgeHighLightColor, kSys, cl3DLight},
                                       {0, ecEdgeShadowColor, kSys, clBtnShadow},
                                       {0, ecEdgeDkShadowColor, kSys, clBtnHighlight},
                                       {0, ecEdgeFillColor, kFont, ktfButtonTextDisabled}};
        Repeat(t, {tpDockPanelPinNormal, tpDockPanelCloseNormal}, buttons);
        return t;
    }();
    // The style's table has to be asked before the inherited class, otherwise an inherited answer
    // would hide the loaded style's colour.
    if (FromList(style, table, state, kind, color)) return true;
    return TUxThemePanelElements::GetElementColor(style, part, state, kind, color);
}

bool TCustomStyleControlBarElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                                     TElementColor kind, TColor& color) {
    // Only the two gradient colours of the item frame come from the style, and they are system
    // colours of its table. Any other control bar colour is the inherited class's answer.
    if (FromTable(style,
                  {{tcbGradientItemFrame, ecGradientColor1, kSys, cl3DLight},
                   {tcbGradientItemFrame, ecGradientColor2, kSys, cl3DDkShadow}},
                  state, kind, color))
        return true;
    return TUxThemeControlBarElements::GetElementColor(style, part, state, kind, color);
}

bool TCustomStyleHintElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                               TElementColor kind, TColor& color) {
    // Normal and balloon hints share text colour and gradient. Only the balloon has a border row,
    // so the border colour of thHintNormal is left to the inherited class.
    if (FromTable(style,
                  {{thHintNormal, ecTextColor, kSys, clWindowText},
                   {thHintNormal, ecGradientColor1, kStyle, ktcHintGradientBase},
                   {thHintNormal, ecGradientColor2, kStyle, ktcHintGradientEnd},
                   {thHintBalloon, ecBorderColor, kStyle, ktcBorder},
                   {thHintBalloon, ecTextColor, kSys, clWindowText},
                   {thHintBalloon, ecGradientColor1, kStyle, ktcHintGradientBase},
                   {thHintBalloon, ecGradientColor2, kStyle, ktcHintGradientEnd}},
                  state, kind, color))
        return true;
    return TUxThemeHintElements::GetElementColor(style, part, state, kind, color);
}

// ---- Grid -------------------------------------------------------------------------------------------------------

bool TCustomStyleGridElements::DrawEdge(TCustomStyleServices* style, HDC dc, Integer, Integer, const TRect& r,
                                        Cardinal edges, Cardinal flags, TRect* contentRect, Integer) {
    // Part, state and dpi have no influence: the edge depends on the edge flags and the loaded
    // style's colours, so it looks alike for each grid element.
    return DrawStyleEdge(style, dc, r, edges, flags, contentRect);
}

bool TCustomStyleGridElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                                           TRect& r, const TRect* clipRect, Integer dpi) {
    // Indexed by the distance from tgIndicatorArrow, so the names must stay in the order of the
    // indicator states. An offset of 2 gives curInsert.
    static const char16_t* const cursors[5] = {u"curArrow", u"curEdit", u"curInsert", u"curMultiDot",
                                               u"curMultiArrow"};
    // The range test keeps the index within 0 to 4. The indicators are plain bitmaps without hot
    // or pressed looks; the cells and other grid states are drawn by the inherited class.
    if (state >= tgIndicatorArrow && state <= tgIndicatorMultiArrow)
        return BitmapLike(style, dc, r, clipRect, u"DBGrid", cursors[state - tgIndicatorArrow], dpi);
    return TUxThemeGridElements::DrawElement(style, dc, part, state, r, clipRect, dpi);
}

bool TCustomStyleGridElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                               TElementColor kind, TColor& color) {
    // Plain, gradient and classic cells have states of their own, so a colour that should apply to
    // all three kinds needs a row for each. The table is built once and then shared, like the
    // panel's.
    static const std::vector<TColorEntry> table = [] {
        std::vector<TColorEntry> t;
        // Normal cells look the same in all three kinds. Their border is the button face, or the
        // button shadow in a style whose face equals its window colour, so that grid lines remain
        // visible.
        const TColorEntry cell[] = {{0, ecBorderColor, kFaceOrShadow, 0},
                                    {0, ecFillColor, kStyle, ktcGrid},
                                    {0, ecTextColor, kFont, ktfGridItemNormal}};
        Repeat(t, {tgCellNormal, tgGradientCellNormal, tgClassicCellNormal}, cell);
        const TColorEntry fixed[] = {{0, ecBorderColor, kSys, clBtnFace},
                                     {0, ecFillColor, kStyle, ktcGrid},
                                     {0, ecTextColor, kFont, ktfGridItemFixedNormal}};
        Repeat(t, {tgFixedCellNormal}, fixed);
        // Plain selected cells get only their text colour from this table. A question about their
        // fill finds no row and goes to the inherited class.
        const TColorEntry selected[] = {{0, ecTextColor, kFont, ktfGridItemSelected}};
        Repeat(t, {tgCellSelected, tgCellRowSelectedLeft, tgCellRowSelectedCenter, tgCellRowSelectedRight}, selected);
        t.push_back({tgFixedCellHot, ecTextColor, kFont, ktfGridItemFixedHot});
        t.push_back({tgFixedCellPressed, ecTextColor, kFont, ktfGridItemFixedPressed});
        // The selection gradient is made from one colour, the style's highlight, once highlighted
        // by 10 and once passed to GetShadowColor with -20. It therefore follows the style without
        // gradient colours of its own.
        const TColorEntry gradientSelected[] = {{0, ecTextColor, kFont, ktfGridItemSelected},
                                                {0, ecGradientColor1, kSys, clHighlight, kHL, 10},
                                                {0, ecGradientColor2, kSys, clHighlight, kSH, -20}};
        Repeat(t,
               {tgGradientCellSelected, tgGradientCellRowSelectedLeft, tgGradientCellRowSelectedCenter,
                tgGradientCellRowSelectedRight},
               gradientSelected);
        // A pressed fixed cell uses the normal cell's two gradient colours in swapped order, so
        // the gradient runs the other way. The hot cell keeps the order and highlights both
        // colours by 19.
        t.insert(t.end(), {{tgGradientFixedCellNormal, ecBorderColor, kFaceOrShadow, 0},
                           {tgGradientFixedCellNormal, ecTextColor, kFont, ktfGridItemFixedNormal},
                           {tgGradientFixedCellNormal, ecGradientColor1, kStyle, ktcGenericGradientBase},
                           {tgGradientFixedCellNormal, ecGradientColor2, kStyle, ktcGenericGradientEnd},
                           {tgGradientFixedCellHot, ecTextColor, kFont, ktfGridItemFixedHot},
                           {tgGradientFixedCellHot, ecGradientColor1, kStyle, ktcGenericGradientBase, kHL, 19},
                           {tgGradientFixedCellHot, ecGradientColor2, kStyle, ktcGenericGradientEnd, kHL, 19},
                           {tgGradientFixedCellPressed, ecTextColor, kFont, ktfGridItemFixedPressed},
                           {tgGradientFixedCellPressed, ecGradientColor1, kStyle, ktcGenericGradientEnd},
                           {tgGradientFixedCellPressed, ecGradientColor2, kStyle, ktcGenericGradientBase}});
        // Classic cells are filled with one colour, so the selection has a fill row where the
        // gradient kind has two gradient rows.
        const TColorEntry classicSelected[] = {{0, ecFillColor, kSys, clHighlight},
                                               {0, ecTextColor, kFont, ktfGridItemSelected}};
        Repeat(t,
               {tgClassicCellSelected, tgClassicCellRowSelectedLeft, tgClassicCellRowSelectedCenter,
                tgClassicCellRowSelectedRight},
               classicSelected);
        // Hot and pressed classic fixed cells share the fill and differ only in the font their
        // text colour comes from. Only the normal state has a border row here.
        t.insert(t.end(), {{tgClassicFixedCellNormal, ecBorderColor, kSys, clBtnShadow},
                           {tgClassicFixedCellNormal, ecFillColor, kStyle, ktcGenericGradientEnd},
                           {tgClassicFixedCellNormal, ecTextColor, kFont, ktfGridItemFixedNormal},
                           {tgClassicFixedCellHot, ecFillColor, kStyle, ktcGenericGradientBase},
                           {tgClassicFixedCellHot, ecTextColor, kFont, ktfGridItemFixedHot},
                           {tgClassicFixedCellPressed, ecFillColor, kStyle, ktcGenericGradientBase},
                           {tgClassicFixedCellPressed, ecTextColor, kFont, ktfGridItemFixedPressed}});
        return t;
    }();
    if (FromList(style, table, state, kind, color)) return true;
    return TUxThemeGridElements::GetElementColor(style, part, state, kind, color);
}

// ---- Category panel group and category buttons ------------------------------------------------------------------

bool TCustomStyleCategoryPanelGroupElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer part,
                                                         Integer state, TRect& r, const TRect* clipRect,
                                                         Integer dpi) {
    // Header chevrons come in groups of normal, hot and pressed with no disabled state, so the
    // groups of StateOfFour do not fit. An offset of 1 from either chevron's normal state gives
    // ssHot.
    static const TSeState three[3] = {ssNormal, ssHot, ssPressed};
    // The header has one look whatever the mouse does, hence the plain painter. States that are
    // neither this header nor a themed chevron are drawn by the inherited class.
    if (state == tcpThemedHeader) return BitmapLike(style, dc, r, clipRect, u"CategoryPanelGroup", u"Header", dpi);
    if (state >= tcpThemedChevronOpenedNormal && state <= tcpThemedChevronOpenedPressed)
        return ButtonLike(style, dc, r, clipRect, u"CategoryPanelGroup", u"ChevronOpened",
                          three[state - tcpThemedChevronOpenedNormal], dpi);
    if (state >= tcpThemedChevronClosedNormal && state <= tcpThemedChevronClosedPressed)
        return ButtonLike(style, dc, r, clipRect, u"CategoryPanelGroup", u"ChevronClosed",
                          three[state - tcpThemedChevronClosedNormal], dpi);
    return TUxThemeCategoryPanelGroupElements::DrawElement(style, dc, part, state, r, clipRect, dpi);
}

bool TCustomStyleCategoryPanelGroupElements::DrawText(TCustomStyleServices* style, HDC dc, Integer part,
                                                      Integer state, const String& text, TRect& r, Cardinal flags,
                                                      const TStyleTextOptions&, Integer) {
    // The text is drawn with the font already selected in the device context; only the colour
    // comes from the style or the inherited class. The text options are not looked at. As r itself
    // goes to the platform call, a measuring call with DT_CALCRECT returns its result to the
    // caller.
    TColor c = clNone;
    bool colored = GetElementColor(style, part, state, ecTextColor, c) && c != clNone;
    // ColorToRGB turns system colour constants into real RGB values, which is what GDI expects.
    // Without an answer, or with clNone, the context keeps its own text colour and nothing has to
    // be put back afterwards.
    TColor saved = colored ? SetTextColor(dc, ::ColorToRGB(c)) : clNone;
    ::DrawText(dc, text, r, flags);
    if (colored) SetTextColor(dc, saved);
    return true;
}

bool TCustomStyleCategoryPanelGroupElements::GetElementColor(TCustomStyleServices* style, Integer part,
                                                             Integer state, TElementColor kind, TColor& color) {
    // The chevrons take their fill from the header's font colours, so the arrow matches the
    // caption beside it. Pressed chevrons use the hot colour, as there is no separate row source
    // for them.
    if (FromTable(style,
                  {{tcpBackground, ecFillColor, kStyle, ktcCategoryPanelGroup},
                   {tcpGradientHeader, ecTextColor, kFont, ktfCategoryPanelGroupHeaderNormal},
                   {tcpGradientHeader, ecGradientColor1, kStyle, ktcGenericGradientEnd},
                   {tcpGradientHeader, ecGradientColor2, kStyle, ktcGenericGradientBase},
                   {tcpThemedHeader, ecTextColor, kFont, ktfCategoryPanelGroupHeaderNormal},
                   {tcpChevronOpenedNormal, ecFillColor, kFont, ktfCategoryPanelGroupHeaderNormal},
                   {tcpChevronClosedNormal, ecFillColor, kFont, ktfCategoryPanelGroupHeaderNormal},
                   {tcpChevronOpenedHot, ecFillColor, kFont, ktfCategoryPanelGroupHeaderHot},
                   {tcpChevronOpenedPressed, ecFillColor, kFont, ktfCategoryPanelGroupHeaderHot},
                   {tcpChevronClosedHot, ecFillColor, kFont, ktfCategoryPanelGroupHeaderHot},
                   {tcpChevronClosedPressed, ecFillColor, kFont, ktfCategoryPanelGroupHeaderHot}},
                  state, kind, color))
        return true;
    return TUxThemeCategoryPanelGroupElements::GetElementColor(style, part, state, kind, color);
}

bool TCustomStyleCategoryPanelGroupElements::GetElementSize(TCustomStyleServices*, HDC, Integer, Integer,
                                                            const TRect*, TElementSize, TSize& size, Integer dpi) {
    // One square for each part, state and kind of size: 16 by 16 at 96 dpi, 24 by 24 at 144. The
    // given rectangle is not looked at.
    size = TSize{Scaled(16, dpi), Scaled(16, dpi)};
    return true;
}

bool TCustomStyleCategoryButtonElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer part,
                                                     Integer state, TRect& r, const TRect* clipRect,
                                                     Integer dpi) {
    // The third button state is called selected on the control's side and is painted with the
    // style's pressed look.
    static const TSeState three[3] = {ssNormal, ssHot, ssPressed};
    if (state >= tcbButtonNormal && state <= tcbButtonSelected)
        return ButtonLike(style, dc, r, clipRect, u"CategoryButtons", u"Face", three[state - tcbButtonNormal], dpi);
    // The category glyphs have a single look for each direction, so they go to the plain painter.
    // They share the names of the category panel's chevrons but belong to another style object.
    if (state == tcbCategoryGlyphOpened || state == tcbCategoryGlyphClosed)
        return BitmapLike(style, dc, r, clipRect, u"CategoryButtons",
                          state == tcbCategoryGlyphOpened ? u"ChevronOpened" : u"ChevronClosed", dpi);
    return TUxThemeCategoryButtonElements::DrawElement(style, dc, part, state, r, clipRect, dpi);
}

bool TCustomStyleCategoryButtonElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                                         TElementColor kind, TColor& color) {
    // A normal category uses the gradient made for category buttons, a selected one the generic
    // gradient from end to base. The edge shadow follows the first or second colour of that
    // gradient, so changing a gradient means checking its edge row as well.
    if (FromTable(style,
                  {{tcbBackground, ecFillColor, kStyle, ktcCategoryButtons},
                   {tcbCategoryNormal, ecBorderColor, kSys, clBtnHighlight},
                   {tcbCategoryNormal, ecTextColor, kFont, ktfCatgeoryButtonsCategoryNormal},
                   {tcbCategoryNormal, ecEdgeShadowColor, kStyle, ktcCategoryButtonsGradientEnd},
                   {tcbCategoryNormal, ecGradientColor1, kStyle, ktcCategoryButtonsGradientBase},
                   {tcbCategoryNormal, ecGradientColor2, kStyle, ktcCategoryButtonsGradientEnd},
                   {tcbCategorySelected, ecBorderColor, kSys, clBtnHighlight},
                   {tcbCategorySelected, ecTextColor, kFont, ktfCatgeoryButtonsCategorySelected},
                   {tcbCategorySelected, ecEdgeShadowColor, kStyle, ktcGenericGradientEnd},
                   {tcbCategorySelected, ecGradientColor1, kStyle, ktcGenericGradientEnd},
                   {tcbCategorySelected, ecGradientColor2, kStyle, ktcGenericGradientBase},
                   {tcbButtonNormal, ecBorderColor, kSys, clBtnHighlight},
                   {tcbButtonNormal, ecTextColor, kFont, ktfCatgeoryButtonsNormal},
                   {tcbButtonHot, ecBorderColor, kSys, clBtnHighlight},
                   {tcbButtonHot, ecTextColor, kFont, ktfCatgeoryButtonsHot},
                   {tcbButtonSelected, ecBorderColor, kSys, clBtnHighlight},
                   {tcbButtonSelected, ecTextColor, kFont, ktfCatgeoryButtonsSelected},
                   {tcbCategoryChevronOpened, ecFillColor, kFont, ktfCatgeoryButtonsNormal},
                   {tcbCategoryChevronClosed, ecFillColor, kFont, ktfCatgeoryButtonsNormal}},
                  state, kind, color))
        return true;
    return TUxThemeCategoryButtonElements::GetElementColor(style, part, state, kind, color);
}

// ---- Text label -------------------------------------------------------------------------------------------------

bool TCustomStyleTextLabelElements::DrawText(TCustomStyleServices* style, HDC dc, Integer part, Integer state,
                                             const String& text, TRect& r, Cardinal flags,
                                             const TStyleTextOptions& options, Integer dpi) {
    // Only the normal and disabled label have style colours in the table; other label states are
    // drawn entirely by the inherited class.
    if (state != ttlTextLabelNormal && state != ttlTextLabelDisabled)
        return TUxThemeTextLabelElements::DrawText(style, dc, part, state, text, r, flags, options, dpi);
    TColor c = clNone;
    // A colour from the style or the inherited class comes first; the caller's text colour counts
    // only when neither gives one. If there is none at all, c stays clNone and the context's
    // current colour is used.
    if (!GetElementColor(style, part, state, ecTextColor, c) && options.Has(stfTextColor)) c = options.TextColor;
    // The colour is set before SaveDC, so RestoreDC brings back this colour and not the one the
    // caller had. That is why the previous colour is kept separately and put back after the
    // restore.
    TColor previous = c != clNone ? SetTextColor(dc, ::ColorToRGB(c)) : clNone;
    // The saved state covers the background mode, which is made transparent so that the text does
    // not paint a box over what lies behind it.
    Integer saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    TRect box = r;
    ::DrawText(dc, text, box, flags);
    RestoreDC(dc, saved);
    if (c != clNone) SetTextColor(dc, previous);
    return true;
}

bool TCustomStyleTextLabelElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                                    TElementColor kind, TColor& color) {
    // The shadow of a disabled label is derived from its own text colour, passed to GetShadowColor
    // with -50. A normal label has no shadow row.
    if (FromTable(style,
                  {{ttlTextLabelNormal, ecTextColor, kFont, ktfStaticTextNormal},
                   {ttlTextLabelDisabled, ecTextColor, kFont, ktfStaticTextDisabled},
                   {ttlTextLabelDisabled, ecShadowColor, kFont, ktfStaticTextDisabled, kSH, -50}},
                  state, kind, color))
        return true;
    return TUxThemeTextLabelElements::GetElementColor(style, part, state, kind, color);
}

// ---- Search indicators, toggle switch, data navigator, media player ---------------------------------------------

bool TCustomStyleSearchIndicatorElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer part,
                                                      Integer state, TRect& r, const TRect* clipRect,
                                                      Integer dpi) {
    // Text and audio indicators each have a full group of four states, so the offset from the
    // group's normal state goes straight to StateOfFour. The third state of either group is thus
    // painted as pressed.
    if (state >= tsiTextNormal && state <= tsiTextDisabled)
        return ButtonLike(style, dc, r, clipRect, u"SearchBox", u"btnText", StateOfFour(state - tsiTextNormal), dpi);
    if (state >= tsiAudioNormal && state <= tsiAudioDisabled)
        return ButtonLike(style, dc, r, clipRect, u"SearchBox", u"btnAudio", StateOfFour(state - tsiAudioNormal),
                          dpi);
    return TCustomElementServices::DrawElement(style, dc, part, state, r, clipRect, dpi);
}

bool TCustomStyleSearchIndicatorElements::GetElementContentRect(TCustomStyleServices*, HDC, Integer, Integer,
                                                                const TRect&, TRect& content, Integer) {
    // A fixed size at the origin: the bounding rectangle and the dpi have no influence, so a
    // caller has to place and scale the rectangle itself where it needs that.
    content = TRect(0, 0, 24, 16);
    return true;
}

bool TCustomStyleToggleSwitchElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer, Integer state,
                                                   TRect& r, const TRect* clipRect, Integer dpi) {
    static const TSeState three[3] = {ssNormal, ssHot, ssDisabled};
    // Three parts with three states each, nine states in a row. Unlike the groups of four there is
    // no pressed look: the third state of a part is the disabled one.
    static const char16_t* const parts[3] = {u"TrackOff", u"TrackOn", u"Thumb"};
    if (state < ttsTrackOffNormal || state > ttsThumbDisabled) return false;
    // The quotient by three picks the part and the remainder its state. An offset of 5 gives 5 / 3
    // = 1, TrackOn, and 5 % 3 = 2, disabled. The range test before it keeps both indexes within
    // their tables.
    Integer i = state - ttsTrackOffNormal;
    return ButtonLike(style, dc, r, clipRect, u"ToggleSwitch", parts[i / 3], three[i % 3], dpi);
}

bool TCustomStyleDataNavButtonElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer, Integer state,
                                                    TRect& r, const TRect* clipRect, Integer dpi) {
    // The names must follow the order of the navigator's states, with four states for each button.
    // A new button needs its name here and its four states at the matching place in the
    // enumeration.
    static const char16_t* const buttons[12] = {u"btnFirst",  u"btnPrior", u"btnNext",   u"btnLast",
                                                u"btnInsert", u"btnDelete", u"btnEdit",  u"btnPost",
                                                u"btnCancel", u"btnRefresh", u"btnApplyUpdates",
                                                u"btnCancelUpdates"};
    // These two states have nothing to paint but count as handled, so true is returned. Other
    // states outside the button range answer false.
    if (state == tdnbDontCare || state == tdnbNavigatorRoot) return true;
    if (state < tdnbFirstNormal || state > tdnbCancelUpdatesDisabled) return false;
    // The quotient by four is the button, the remainder its state: an offset of 22 gives 22 / 4 =
    // 5, btnDelete, and 22 % 4 = 2, pressed. Twelve buttons allow offsets up to 47.
    Integer i = state - tdnbFirstNormal;
    return ButtonLike(style, dc, r, clipRect, u"DBNavigator", buttons[i / 4], StateOfFour(i % 4), dpi);
}

bool TCustomStyleDataNavButtonElements::GetElementContentRect(TCustomStyleServices*, HDC, Integer, Integer,
                                                              const TRect&, TRect& content, Integer) {
    // The glyph size of a navigator button at the origin, neither fitted into the bounding
    // rectangle nor scaled for the dpi.
    content = TRect(0, 0, 16, 16);
    return true;
}

bool TCustomStyleMPlayerButtonElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer, Integer state,
                                                    TRect& r, const TRect* clipRect, Integer dpi) {
    // Nine buttons in the order of the player states, four states each, so the offset may run from
    // 0 to 35.
    static const char16_t* const buttons[9] = {u"btnPlay", u"btnPause", u"btnStop",   u"btnNext", u"btnPrev",
                                               u"btnStep", u"btnBack",  u"btnRecord", u"btnEject"};
    if (state < tmpbPlayNormal || state > tmpbEjectDisabled) return false;
    // Split up as for the navigator: an offset of 13 gives 13 / 4 = 3, btnNext, and 13 % 4 = 1,
    // hot.
    Integer i = state - tmpbPlayNormal;
    return ButtonLike(style, dc, r, clipRect, u"MediaPlayer", buttons[i / 4], StateOfFour(i % 4), dpi);
}

bool TCustomStyleMPlayerButtonElements::GetElementContentRect(TCustomStyleServices*, HDC, Integer, Integer,
                                                              const TRect&, TRect& content, Integer) {
    // The same fixed glyph rectangle as for the navigator buttons, independent of state, bounds
    // and dpi.
    content = TRect(0, 0, 16, 16);
    return true;
}

// ---- Tool bar ---------------------------------------------------------------------------------------------------

bool TCustomStyleToolBarElements::DrawEdge(TCustomStyleServices* style, HDC dc, Integer, Integer, const TRect& r,
                                           Cardinal edges, Cardinal flags, TRect* contentRect, Integer) {
    // Handled as for the grid: the edge flags and the style's colours decide, not the tool bar
    // part or state.
    return DrawStyleEdge(style, dc, r, edges, flags, contentRect);
}

bool TCustomStyleToolBarElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer, Integer state,
                                              TRect& r, const TRect* clipRect, Integer dpi) {
    TSeStyle* s = SourceOf(style);
    if (!s) return true;
    // The first six of a button's eight states, in enumeration order. The last two have no entry,
    // so the remainder must be tested against 6 before it is used as an index.
    static const TSeToolItemDrawState draws[6] = {
        TSeToolItemDrawState::mtidsNormal,   TSeToolItemDrawState::mtidsHot,     TSeToolItemDrawState::mtidsPressed,
        TSeToolItemDrawState::mtidsDisabled, TSeToolItemDrawState::mtidsChecked, TSeToolItemDrawState::mtidsCheckedHot};
    // The four kinds of buttons, eight states each; the near-hot and other-side-hot states draw the bar.
    static const TSeToolItemClass items[4] = {TSeToolItemClass::kticNormal, TSeToolItemClass::kticDropDown,
                                              TSeToolItemClass::kticComboButton, TSeToolItemClass::kticComboDropDown};
    // The drop-down arrow is painted directly on the device context by its own style object, so
    // this comes before the canvas is set up. It has three looks and no disabled or checked one.
    if (state >= ttbDropDownButtonGlyphNormal && state <= ttbDropDownButtonGlyphPressed) {
        static const TSeState three[3] = {ssNormal, ssHot, ssPressed};
        PaintStateElement(s, dc, r, clipRect, u"SpeedButton\\Chevron", u"Glyph",
                          three[state - ttbDropDownButtonGlyphNormal], dpi);
        return true;
    }
    // The style's tool bar calls draw on a canvas, not on a bare device context. The wrapper lives
    // until the method returns and has to outlive each use of c.
    TDCCanvas on(dc);
    TCanvas* c = on.Canvas();
    if (state >= ttbButtonNormal && state <= ttbSplitButtonDropDownOtherSideHot) {
        // The quotient by eight is the kind of button and the remainder its state. An offset of 13
        // gives 13 / 8 = 1, kticDropDown, and 13 % 8 = 5, mtidsCheckedHot; an offset of 14 leaves
        // remainder 6 and draws the bar.
        Integer i = state - ttbButtonNormal;
        if (i % 8 < 6) {
            s->ToolDrawItem(TSeToolSubclass::ktscToolBar, c, MakeToolItemInfo(r, items[i / 8], draws[i % 8]), dpi,
                            u"default");
            return true;
        }
    } else if (state >= ttbSeparatorNormal && state <= ttbSeparatorVertOtherSideHot) {
        // Horizontal and vertical separators also have eight states each. The first six all draw
        // the same normal separator, as a separator does not react to the mouse.
        if ((state - ttbSeparatorNormal) % 8 < 6) {
            s->ToolDrawItem(TSeToolSubclass::ktscToolBar, c,
                            MakeToolItemInfo(r, TSeToolItemClass::kticSeparator, TSeToolItemDrawState::mtidsNormal),
                            dpi, u"ToolBar");
            return true;
        }
    }
    // Reached by the last two states of each button and separator group and by states outside both
    // ranges. It paints the bar's own background over r.
    s->ToolDraw(TSeToolSubclass::ktscToolBar, c, MakeToolInfo(r), dpi, u"ToolBar");
    return true;
}

bool TCustomStyleToolBarElements::DrawText(TCustomStyleServices* style, HDC dc, Integer, Integer, const String& text,
                                           TRect& r, Cardinal flags, const TStyleTextOptions& options, Integer) {
    // Only a text colour in the options is applied here; the style's font colours have to be asked
    // for through GetElementColor. The colour must be set on the canvas before the text call that
    // uses it.
    TSeStyle* s = SourceOf(style);
    if (!s) return false;
    TDCCanvas on(dc, true);
    if (options.Has(stfTextColor)) on.Canvas()->Font()->SetColor(options.TextColor);
    s->DrawStyleText(on.Canvas(), MakeTextInfo(r, text, flags), 0);
    return true;
}

bool TCustomStyleToolBarElements::GetElementContentRect(TCustomStyleServices*, HDC, Integer, Integer,
                                                        const TRect& bounding, TRect& content, Integer) {
    // Nothing is taken off for borders or margins, so content is laid out over the whole bounds.
    content = bounding;
    return true;
}

bool TCustomStyleToolBarElements::GetElementColor(TCustomStyleServices* style, Integer, Integer state,
                                                  TElementColor kind, TColor& color) {
    TSeStyle* s = SourceOf(style);
    // Text is the only colour answered. Other kinds get false straight away and are not passed to
    // the inherited class, in contrast to the table-based elements.
    if (!s || kind != ecTextColor) return false;
    // The normal font is the starting value, so states not listed below, among them those of split
    // buttons and separators, get the normal text colour and still answer true.
    TSeStyleFont f = ktfToolItemTextNormal;
    switch (state) {
    case ttbButtonHot:
    case ttbDropDownButtonHot: f = ktfToolItemTextHot; break;
    // Pressed, checked and checked-hot items share the selected font, so hovering a checked button
    // does not change its text colour.
    case ttbButtonPressed:
    case ttbButtonChecked:
    case ttbButtonCheckedHot:
    case ttbDropDownButtonPressed:
    case ttbDropDownButtonChecked:
    case ttbDropDownButtonCheckedHot: f = ktfToolItemTextSelected; break;
    case ttbButtonDisabled:
    case ttbDropDownButtonDisabled: f = ktfToolItemTextDisabled; break;
    default: break;
    }
    color = s->Fonts()->GetFont(f)->Color();
    return true;
}

// Tool bar elements are reported as partly transparent in each state, which tells callers that the
// background behind them matters.
bool TCustomStyleToolBarElements::HasTransparentParts(TCustomStyleServices*, Integer, Integer) { return true; }

// ---- Menu -------------------------------------------------------------------------------------------------------

namespace {
// The item and draw state of the menu-bar and popup items; false for other states.
bool MenuItemOf(Integer state, TSeMenuSubclass& sub, TSeMenuItemDrawState& draw) {
    using DS = TSeMenuItemDrawState;
    // Used for both painting and text, so an item's face and caption agree on their state. The two
    // outputs are written only when the answer is true and must not be read after false.
    switch (state) {
    case tmMenuBarItemNormal: sub = TSeMenuSubclass::kmscMenuBar; draw = DS::kmidsNormal; return true;
    case tmMenuBarItemHot: sub = TSeMenuSubclass::kmscMenuBar; draw = DS::kmidsHot; return true;
    case tmMenuBarItemPushed: sub = TSeMenuSubclass::kmscMenuBar; draw = DS::kmidsSelected; return true;
    // The disabled states under the mouse or pushed look the same as plain disabled, so a disabled
    // item gives no hover feedback.
    case tmMenuBarItemDisabled:
    case tmMenuBarItemDisabledHot:
    case tmMenuBarItemDisabledPushed: sub = TSeMenuSubclass::kmscMenuBar; draw = DS::kmidsDisabled; return true;
    case tmPopupItemNormal: sub = TSeMenuSubclass::kmscPopupMenu; draw = DS::kmidsNormal; return true;
    // A hot popup item is drawn as selected, while a hot menu bar item has a separate hot look.
    // The text colour table makes the same distinction, so the two should be changed together.
    case tmPopupItemHot: sub = TSeMenuSubclass::kmscPopupMenu; draw = DS::kmidsSelected; return true;
    case tmPopupItemDisabled:
    case tmPopupItemDisabledHot: sub = TSeMenuSubclass::kmscPopupMenu; draw = DS::kmidsDisabled; return true;
    default: return false;
    }
}

// Draws one item, limited to the clip rectangle if there is one. The clip is set on dc, so c must
// be a canvas over that same device context.
void DrawMenuItem(TSeStyle* s, HDC dc, TCanvas* c, TSeMenuSubclass sub, const TSeMenuItemInfo& item,
                  const TRect* clipRect) {
    // Saving is needed because IntersectClipRect narrows the clip region for good; without the
    // restore at the end, later drawing on this context would be cut off too. The 0 is only a
    // filler, since no restore takes place without a clip rectangle.
    Integer saved = clipRect ? SaveDC(dc) : 0;
    if (clipRect) IntersectClipRect(dc, clipRect->Left, clipRect->Top, clipRect->Right, clipRect->Bottom);
    s->MenuDrawItem(sub, c, item, 0, u"default");
    if (clipRect) RestoreDC(dc, saved);
}

// Takes the sides in the order left, top, right, bottom, which differs from the field order of the
// Windows MARGINS structure. Going through it keeps the tables below readable and the sides from
// being mixed up.
TElementMargins Margins(Integer l, Integer t, Integer r, Integer b) {
    TElementMargins m;
    m.cxLeftWidth = l;
    m.cyTopHeight = t;
    m.cxRightWidth = r;
    m.cyBottomHeight = b;
    return m;
}

// The margins of a style object's part; false without it.
bool PartMargins(TSeStyle* s, const String& object, TElementMargins& m) {
    // The sizes come from the object's part named Item. When it is not found, m is left untouched
    // and the caller supplies a fallback.
    TSeStyleObject* o = FindElementObject(s, object, u"Item");
    if (!o) return false;
    m = Margins(o->MarginLeft(), o->MarginTop(), o->MarginRight(), o->MarginBottom());
    return true;
}
}  // namespace

bool TCustomStyleMenuElements::DrawElement(TCustomStyleServices* style, HDC dc, Integer, Integer state,
                                           TRect& r, const TRect* clipRect, Integer dpi) {
    TSeStyle* s = SourceOf(style);
    if (!s) return false;
    using DS = TSeMenuItemDrawState;
    // Set up before the state is looked at, since items, glyphs and backgrounds all draw through
    // this canvas. It lives until the method ends.
    TDCCanvas on(dc);
    TCanvas* c = on.Canvas();
    TSeMenuSubclass sub;
    DS draw;
    // Items of both menu kinds are settled here, so the switch further down only deals with
    // backgrounds, glyphs, separators and states without a picture.
    if (MenuItemOf(state, sub, draw)) {
        DrawMenuItem(s, dc, c, sub, MakeMenuItemInfo(r, TSeMenuItemClass::kmicNormal, draw), clipRect);
        return true;
    }
    // Draws a menu glyph centred in r, in the popup menu's look. It returns true so that each case
    // can finish with a single return; the system buttons of a menu bar use it as well.
    auto glyph = [&](TSeMenuGlyph kind, bool disabled) {
        s->MenuDrawItemGlyph(TSeMenuSubclass::kmscPopupMenu, c,
                             MakeMenuItemInfo(r, TSeMenuItemClass::kmicNormal, disabled ? DS::kmidsDisabled : DS::kmidsNormal),
                             MakeMenuGlyphInfo(r, nullptr, TSeGlyphAlign::kgfaCenter, kind), dpi, u"default");
        return true;
    };
    switch (state) {
    case tmMenuBarBackgroundActive:
    case tmMenuBarBackgroundInactive:
        s->MenuDraw(TSeMenuSubclass::kmscMenuBar, c, MakeMenuInfo(r), u"default");
        return true;
    case tmPopupBackground:
        // the background reaches under the popup's frame: the caller learns where it painted
        r = TRect(r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2);
        s->MenuDraw(TSeMenuSubclass::kmscPopupMenu, c, MakeMenuInfo(r), u"default");
        return true;
    case tmPopupBorders: s->MenuDraw(TSeMenuSubclass::kmscPopupMenu, c, MakeMenuInfo(r), u"default"); return true;
    case tmPopupCheckNormal: return glyph(TSeMenuGlyph::kmgCheckGlyph, false);
    case tmPopupCheckDisabled: return glyph(TSeMenuGlyph::kmgCheckGlyph, true);
    case tmPopupBulletNormal: return glyph(TSeMenuGlyph::kmgRadioGlyph, false);
    case tmPopupBulletDisabled: return glyph(TSeMenuGlyph::kmgRadioGlyph, true);
    // The check background and the gutter have no picture of their own in this style. Answering
    // true marks them as handled, so that a caller does not treat them as a failed drawing.
    case tmPopupCheckBackgroundDisabled:
    case tmPopupCheckBackgroundNormal:
    case tmPopupCheckBackgroundBitmap:
    case tmPopupGutter: return true;
    case tmPopupSeparator:
        // A separator is an item of another class and goes through DrawMenuItem, so it respects
        // the clip rectangle just as the normal items do.
        DrawMenuItem(s, dc, c, TSeMenuSubclass::kmscPopupMenu,
                     MakeMenuItemInfo(r, TSeMenuItemClass::kmicSeparator, DS::kmidsNormal), clipRect);
        return true;
    case tmPopupSubMenuNormal: return glyph(TSeMenuGlyph::kmgSubMenuGlyph, false);
    case tmPopupSubMenuDisabled: return glyph(TSeMenuGlyph::kmgSubMenuGlyph, true);
    case tmSystemCloseNormal: return glyph(TSeMenuGlyph::kmgClose, false);
    case tmSystemCloseDisabled: return glyph(TSeMenuGlyph::kmgClose, true);
    case tmSystemMaximizeNormal: return glyph(TSeMenuGlyph::kmgMax, false);
    case tmSystemMaximizeDisabled: return glyph(TSeMenuGlyph::kmgMax, true);
    case tmSystemMinimizeNormal: return glyph(TSeMenuGlyph::kmgMin, false);
    case tmSystemMinimizeDisabled: return glyph(TSeMenuGlyph::kmgMin, true);
    case tmSystemRestoreNormal: return glyph(TSeMenuGlyph::kmgMaxRestore, false);
    case tmSystemRestoreDisabled: return glyph(TSeMenuGlyph::kmgMaxRestore, true);
    default: return false;
    }
}

bool TCustomStyleMenuElements::DrawText(TCustomStyleServices* style, HDC dc, Integer, Integer state,
                                        const String& text, TRect& r, Cardinal flags, const TStyleTextOptions&,
                                        Integer) {
    TSeStyle* s = SourceOf(style);
    TSeMenuSubclass sub;
    TSeMenuItemDrawState draw;
    // Only the menu bar and popup items have text. For any other state, or without a loaded style,
    // the caller gets false and nothing is drawn.
    if (!s || !MenuItemOf(state, sub, draw)) return false;
    // Measuring is left to the platform with the font currently selected in dc, and the result
    // goes back in r. It must return here, since the style's text call below is for painting.
    if (flags & DT_CALCRECT) {
        ::DrawText(dc, text, r, flags);
        return true;
    }
    // The item's draw state goes along with the text, so the style can choose the look that fits
    // the face painted by DrawElement.
    TDCCanvas on(dc, true);
    s->MenuDrawItemText(sub, on.Canvas(), MakeMenuItemInfo(r, TSeMenuItemClass::kmicNormal, draw),
                        MakeTextInfo(r, text, flags), u"default");
    return true;
}

bool TCustomStyleMenuElements::GetElementColor(TCustomStyleServices* style, Integer, Integer state,
                                               TElementColor kind, TColor& color) {
    // The one colour table here without an inherited class behind it: a pair that is not listed
    // answers false and leaves the colour alone. Disabled items have the same text colour under
    // the mouse or pushed, in line with MenuItemOf.
    return FromTable(style,
                     {{tmMenuBarBackgroundActive, ecFillColor, kSys, clActiveCaption},
                      {tmMenuBarBackgroundInactive, ecFillColor, kSys, clActiveCaption},
                      {tmMenuBarItemNormal, ecTextColor, kFont, ktfMenuItemTextNormal},
                      {tmMenuBarItemHot, ecTextColor, kFont, ktfMenuItemTextHot},
                      {tmMenuBarItemPushed, ecTextColor, kFont, ktfMenuItemTextSelected},
                      {tmMenuBarItemDisabled, ecTextColor, kFont, ktfMenuItemTextDisabled},
                      {tmMenuBarItemDisabledHot, ecTextColor, kFont, ktfMenuItemTextDisabled},
                      {tmMenuBarItemDisabledPushed, ecTextColor, kFont, ktfMenuItemTextDisabled},
                      {tmPopupBackground, ecBorderColor, kStyle, ktcBorder},
                      {tmPopupBackground, ecFillColor, kStyle, ktcWindow},
                      {tmPopupBackground, ecEdgeHighLightColor, kStyle, ktcWindow},
                      {tmPopupBackground, ecEdgeDkShadowColor, kStyle, ktcBorder},
                      {tmPopupItemNormal, ecTextColor, kFont, ktfPopupMenuItemTextNormal},
                      {tmPopupItemHot, ecTextColor, kFont, ktfPopupMenuItemTextSelected},
                      {tmPopupItemDisabled, ecTextColor, kFont, ktfPopupMenuItemTextDisabled},
                      {tmPopupItemDisabledHot, ecTextColor, kFont, ktfPopupMenuItemTextDisabled}},
                     state, kind, color);
}

bool TCustomStyleMenuElements::GetElementMargins(TCustomStyleServices* style, HDC, Integer, Integer state,
                                                 const TRect*, TElementMargin margin, TElementMargins& margins,
                                                 Integer dpi) {
    // Reset before any test, so after a false answer the caller holds default margins and not
    // values from an earlier question.
    margins = TElementMargins();
    TSeStyle* s = SourceOf(style);
    if (!s || margin == emCaption) return false;
    // From here on there are only two kinds of question: the sizing margins and the rest, which is
    // answered with content margins. Caption margins were turned away above.
    const bool sizing = margin == emSizing;
    TElementMargins m;
    // Each branch clears this when its element lacks the kind of margin asked for. The margins set
    // beside it are then thrown away.
    bool ok = true;
    if (state == tmMenuBarBackgroundActive || state == tmMenuBarBackgroundInactive) {
        ok = sizing;
        m = Margins(1, 9, 1, 15);
    } else if (state >= tmMenuBarItemNormal && state <= tmMenuBarItemDisabledPushed) {
        // Content margins are fixed, while the sizing margins come from the style's menu bar item
        // if it has one, with 2 on each side as the fallback.
        if (!sizing) m = Margins(7, 3, 7, 3);
        else if (!PartMargins(s, u"MenuBar", m)) m = Margins(2, 2, 2, 2);
    } else if (state == tmPopupBackground) {
        ok = sizing;
    } else if (state == tmPopupBorders) {
        ok = sizing;
        m = Margins(1, 1, 1, 1);
    } else if (state >= tmPopupCheckNormal && state <= tmPopupBulletDisabled) {
        // Check marks and bullets have content margins only; the background behind them, in the
        // next branch, has both kinds.
        ok = !sizing;
        m = Margins(3, 3, 3, 3);
    } else if (state >= tmPopupCheckBackgroundDisabled && state <= tmPopupCheckBackgroundBitmap) {
        m = sizing ? Margins(0, 0, 0, 6) : Margins(3, 3, 3, 3);
    } else if (state == tmPopupGutter) {
        ok = !sizing;
    } else if (state >= tmPopupItemNormal && state <= tmPopupItemDisabledHot) {
        // Without the style's popup item the sizing margins are those of the menu bar's fallback.
        if (!sizing) m = Margins(0, 1, 0, 1);
        else if (!PartMargins(s, u"PopupMenu", m)) m = Margins(2, 2, 2, 2);
    } else if (state == tmPopupSeparator) {
        ok = sizing;
        m = Margins(0, 3, 0, 1);
    } else if (state == tmPopupSubMenuNormal || state == tmPopupSubMenuDisabled) {
        ok = !sizing;
        m = Margins(2, 3, 7, 3);
    } else {
        ok = false;
    }
    // The caller's margins still hold the defaults at this point, as the values have been
    // collected in m.
    if (!ok) return false;
    // Scaling happens once, here, for fixed margins and for those read from the style alike. The
    // item content margins 7, 3, 7, 3 become 14, 6, 14, 6 at 192 dpi, so no branch may scale its
    // values itself.
    margins = Margins(Scaled(m.cxLeftWidth, dpi), Scaled(m.cyTopHeight, dpi), Scaled(m.cxRightWidth, dpi),
                      Scaled(m.cyBottomHeight, dpi));
    return true;
}

bool TCustomStyleMenuElements::GetElementSize(TCustomStyleServices*, HDC, Integer, Integer state, const TRect*,
                                              TElementSize elementSize, TSize& size, Integer dpi) {
    // One row covers a run of neighbouring states from First to Last, both included. It relies on
    // the order of the menu enumeration: a state inserted inside a run takes on that row's sizes.
    struct TRow {
        Integer First, Last;
        TSize Min, Actual, Stretch;
        // Tells a stretch size of 0 by 0, which is a valid answer, from an element that has no
        // stretch size at all.
        bool HasStretch;
    };
    static const TRow rows[] = {
        {tmMenuItemNormal, tmSeparator, {2, 2}, {3, 3}, {0, 0}, false},
        {tmMenuBarBackgroundActive, tmMenuBarBackgroundInactive, {2, 24}, {3, 25}, {0, 0}, true},
        {tmMenuBarItemNormal, tmMenuBarItemDisabledPushed, {14, 6}, {9, 19}, {0, 0}, true},
        {tmPopupBackground, tmPopupBackground, {1, 1}, {1, 1}, {0, 0}, true},
        {tmPopupBorders, tmPopupBorders, {2, 2}, {3, 3}, {0, 0}, true},
        {tmPopupCheckNormal, tmPopupBulletDisabled, {6, 6}, {16, 16}, {16, 16}, true},
        {tmPopupCheckBackgroundDisabled, tmPopupCheckBackgroundBitmap, {6, 1}, {7, 7}, {0, 0}, true},
        {tmPopupGutter, tmPopupGutter, {2, 1}, {3, 1}, {0, 0}, true},
        {tmPopupItemNormal, tmPopupItemDisabledHot, {1, 2}, {7, 21}, {0, 0}, true},
        {tmPopupSeparator, tmPopupSeparator, {1, 4}, {1, 6}, {0, 0}, true},
        {tmPopupSubMenuNormal, tmPopupSubMenuDisabled, {16, 16}, {16, 16}, {16, 16}, true},
        {tmSystemCloseNormal, tmSystemRestoreDisabled, {0, 0}, {0, 0}, {0, 0}, true},
    };
    // The first row containing the state decides. With a menu bar item, the actual size of 9 by 19
    // becomes 14 by 29 at 144 dpi, as 13.5 and 28.5 are both rounded up.
    for (const TRow& row : rows) {
        if (state < row.First || state > row.Last) continue;
        TSize v;
        switch (elementSize) {
        case esMinimum: v = row.Min; break;
        case esActual: v = row.Actual; break;
        case esStretch:
            // Returns before size is written, just like a state without a row, so the caller's
            // value survives a false answer.
            if (!row.HasStretch) return false;
            v = row.Stretch;
            break;
        }
        size = TSize{Scaled(v.cx, dpi), Scaled(v.cy, dpi)};
        return true;
    }
    return false;
}

// ---- Tree and list views: the system style's answers, with the item text colours of the loaded style ------------

bool TUxThemeStyleElements::DrawEdge(TCustomStyleServices* style, HDC dc, Integer, Integer, const TRect& r,
                                     Cardinal edges, Cardinal flags, TRect* contentRect, Integer) {
    // The edges are the exception among these forwarding methods: they are drawn in the loaded
    // style's colours, while the methods below ask the system style.
    return DrawStyleEdge(style, dc, r, edges, flags, contentRect);
}

bool TUxThemeStyleElements::DrawElement(TCustomStyleServices*, HDC dc, Integer part, Integer state, TRect& r,
                                        const TRect* clipRect, Integer) {
    // The element record is put together again from the served kind, part and state, because the
    // system style takes full details. Part and state must therefore be the system style's own
    // numbers and not an ordinal with part 0. r is passed on as the caller's rectangle.
    return TStyleManager::SystemStyle()->DrawElement(dc, {GetServedElement(), part, state}, r, clipRect, 0);
}

bool TUxThemeStyleElements::DrawIcon(TCustomStyleServices*, HDC dc, Integer part, Integer state, const TRect& r,
                                     TCustomImageList* images, Integer index, Integer) {
    return TStyleManager::SystemStyle()->DrawIcon(dc, {GetServedElement(), part, state}, r, images, index);
}

bool TUxThemeStyleElements::DrawText(TCustomStyleServices*, HDC dc, Integer part, Integer state, const String& text,
                                     TRect& r, Cardinal flags, const TStyleTextOptions& options, Integer) {
    // The text options are passed on unchanged, so a text colour the caller worked out from the
    // loaded style can still reach the system style's text call.
    return TStyleManager::SystemStyle()->DrawText(dc, {GetServedElement(), part, state}, text, r, flags, options, 0);
}

bool TUxThemeStyleElements::GetElementContentRect(TCustomStyleServices*, HDC dc, Integer part, Integer state,
                                                  const TRect& bounding, TRect& content, Integer) {
    return TStyleManager::SystemStyle()->GetElementContentRect(dc, {GetServedElement(), part, state}, bounding,
                                                                 content);
}

bool TUxThemeStyleElements::GetElementColor(TCustomStyleServices*, Integer part, Integer state, TElementColor kind,
                                            TColor& color) {
    // The answer for anything the tree and list view classes do not override with an item text
    // colour of the loaded style.
    return TStyleManager::SystemStyle()->GetElementColor({GetServedElement(), part, state}, kind, color);
}

bool TUxThemeStyleElements::GetElementMargins(TCustomStyleServices*, HDC dc, Integer part, Integer state,
                                              const TRect* rect, TElementMargin margin, TElementMargins& margins,
                                              Integer dpi) {
    // In contrast to the drawing calls above, which pass 0, margins are asked for with the
    // caller's dpi. No scaling may be added here, or it would be applied on top of the system
    // style's answer.
    return TStyleManager::SystemStyle()->GetElementMargins(dc, {GetServedElement(), part, state}, rect, margin,
                                                             margins, dpi);
}

bool TUxThemeStyleElements::GetElementRegion(TCustomStyleServices*, HDC, Integer part, Integer state,
                                             const TRect& rect, HRGN& region, Integer) {
    return TStyleManager::SystemStyle()->GetElementRegion({GetServedElement(), part, state}, rect, region);
}

bool TUxThemeStyleElements::GetElementSize(TCustomStyleServices*, HDC dc, Integer part, Integer state,
                                           const TRect* rect, TElementSize elementSize, TSize& size, Integer dpi) {
    // The caller's dpi is passed on here too, and the size comes back as the system style gives
    // it.
    return TStyleManager::SystemStyle()->GetElementSize(dc, {GetServedElement(), part, state}, rect, elementSize,
                                                          size, dpi);
}

bool TUxThemeStyleElements::GetTextExtent(TCustomStyleServices*, HDC dc, Integer part, Integer state,
                                          const String& text, Cardinal flags, const TRect* bounding, TRect& extent,
                                          Integer) {
    return TStyleManager::SystemStyle()->GetTextExtent(dc, {GetServedElement(), part, state}, text, flags, bounding,
                                                         extent);
}

bool TUxThemeStyleElements::HasTransparentParts(TCustomStyleServices*, Integer part, Integer state) {
    return TStyleManager::SystemStyle()->HasTransparentParts({GetServedElement(), part, state});
}

namespace {
// The item part of the system style: normal state 1 and disabled state 4 take the style's item text colour.
bool ItemTextColor(TCustomStyleServices* style, Integer part, Integer state, TSeStyleFont normal,
                   TSeStyleFont disabled, TColor& color) {
    TSeStyle* s = SourceOf(style);
    // The numbers are those of the system style's details, which these elements use. Other parts
    // and states, such as a hot or selected item, answer false and leave the colour to the
    // caller's next step.
    if (!s || part != 1 || (state != 1 && state != 4)) return false;
    color = s->Fonts()->GetFont(state == 1 ? normal : disabled)->Color();
    return true;
}
}  // namespace

bool TCustomStyleTreeViewElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                                   TElementColor kind, TColor& color) {
    // The loaded style has to be asked first. If the system style came before it, its text colour
    // could be unreadable on the loaded style's tree background.
    if (ItemTextColor(style, part, state, ktfTreeItemTextNormal, ktfTreeItemTextDisabled, color)) return true;
    return TUxThemeStyleElements::GetElementColor(style, part, state, kind, color);
}

bool TCustomStyleListViewElements::GetElementColor(TCustomStyleServices* style, Integer part, Integer state,
                                                   TElementColor kind, TColor& color) {
    // Works like the tree view with the list's own fonts, so the two kinds of view can have
    // different item colours in one style.
    if (ItemTextColor(style, part, state, ktfListItemTextNormal, ktfListItemTextDisabled, color)) return true;
    return TUxThemeStyleElements::GetElementColor(style, part, state, kind, color);
}
