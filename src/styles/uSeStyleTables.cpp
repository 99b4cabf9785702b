/*
 * Holds the colour, system colour, font and option tables of a style and turns them into stream
 * blocks and back. A colour or font entry is stored as three strings, and loading goes by position
 * alone, so the order of the name tables is the file order. Colours, fonts and options start with
 * a byte holding the last index, system colours with a 32-bit count. Separate from the tables, the
 * code measures window margins from the style's client rectangle and paints a parent's background
 * behind one of its controls, with a per-thread list of the parents at work.
 */
#include "styles/uSeStyleTables.h"

#include <algorithm>

#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "styles/uSeBitmaps.h"

namespace {

// SaveToStream pairs entry i with FColorList[i], so inserting or moving a name shifts the meaning
// of the entries in existing files.
const char16_t* const cColorNames[cStyleColorCount] = {u"Border", u"CategoryButtons", u"CategoryPanelGroup", u"ComboBox", u"ComboBoxDisabled", u"ButtonNormal", u"ButtonHot", u"ButtonPressed", u"ButtonFocused", u"ButtonDisabled", u"Edit", u"EditDisabled", u"Grid", u"GenericGradientBase", u"GenericGradientEnd", u"HintGradientBase", u"ListBox", u"ListBoxDisabled", u"ListView", u"Panel", u"PanelDisabled", u"TreeView", u"Window", u"Splitter", u"CategoryButtonsGradientBase", u"CategoryButtonsGradientEnd", u"ToolBarGradientBase", u"ToolBarGradientEnd", u"GenericBackground", u"HintGradientEnd", u"FocusEffect", u"AlternatingRowBackground"};
const char16_t* const cSysColorNames[cStyleSysColorCount] = {u"clActiveBorder", u"clActiveCaption", u"clBtnFace", u"clBtnHighlight", u"clBtnShadow", u"clBtnText", u"clCaptionText", u"clGrayText", u"clHighlight", u"clHighlightText", u"clInactiveBorder", u"clInactiveCaption", u"clInactiveCaptionText", u"clInfoBk", u"clInfoText", u"clMenu", u"clMenuText", u"clScrollBar", u"cl3DDkShadow", u"cl3DLight", u"clWindow", u"clWindowFrame", u"clWindowText"};
// Runs parallel to cSysColorNames: index 2 is clBtnFace in one and 0xFF00000F in the other.
// GetColor and SetColor search this table to find the slot of a colour, so both arrays have to
// change together.
const uint32_t cSysColorValues[cStyleSysColorCount] = {0xFF00000A, 0xFF000002, 0xFF00000F, 0xFF000014, 0xFF000010, 0xFF000012, 0xFF000009, 0xFF000011, 0xFF00000D, 0xFF00000E, 0xFF00000B, 0xFF000003, 0xFF000013, 0xFF000018, 0xFF000017, 0xFF000004, 0xFF000007, 0xFF000000, 0xFF000015, 0xFF000016, 0xFF000005, 0xFF000006, 0xFF000008};
// Saved files carry these spellings as they stand. The position of a name is the font index used
// by FFontList.
const char16_t* const cFontNames[cStyleFontCount] = {u"CaptionTextNormal",
    u"CaptionTextInactive",
    u"SmCaptionTextNormal",
    u"SmCaptionTextInactive",
    u"StaticTextNormal",
    u"StaticTextHot",
    u"StaticTextFocused",
    u"StaticTextDisabled",
    u"PanelTextNormal",
    u"PanelTextDisabled",
    u"ButtonTextNormal",
    u"ButtonTextPressed",
    u"ButtonTextHot",
    u"ButtonTextFocused",
    u"ButtonTextDisabled",
    u"CheckBoxTextNormal",
    u"CheckBoxTextPressed",
    u"CheckBoxTextHot",
    u"CheckBoxTextFocused",
    u"CheckBoxTextDisabled",
    u"RadioButtonTextNormal",
    u"RadioButtonTextPressed",
    u"RadioButtonTextHot",
    u"RadioButtonTextFocused",
    u"RadioButtonTextDisabled",
    u"GroupBoxTextNormal",
    u"GroupBoxTextDisabled",
    u"WindowTextNormal",
    u"WindowTextDisabled",
    u"EditBoxTextNormal",
    u"EditBoxTextFocused",
    u"EditBoxTextHot",
    u"EditBoxTextDisabled",
    u"EditBoxTextSelected",
    u"MenuItemTextNormal",
    u"MenuItemTextSelected",
    u"MenuItemTextHot",
    u"MenuItemTextDisabled",
    u"ToolItemTextNormal",
    u"ToolItemTextSelected",
    u"ToolItemTextHot",
    u"ToolItemTextDisabled",
    u"HeaderSectionTextNormal",
    u"HeaderSectionTextPressed",
    u"HeaderSectionTextDraggedOut",
    u"HeaderSectionTextDragging",
    u"HeaderSectionTextHot",
    u"HeaderSectionTextUnderDrag",
    u"HeaderSectionTextDisabled",
    u"StatusPanelTextNormal",
    u"StatusPanelTextDisabled",
    u"TabTextInactiveNormal",
    u"TabTextInactiveHot",
    u"TabTextInactiveDisabled",
    u"TabTextActiveNormal",
    u"TabTextActiveHot",
    u"TabTextActiveDisabled",
    u"ListItemTextNormal",
    u"ListItemTextHot",
    u"ListItemTextSelected",
    u"ListItemTextFocused",
    u"ListItemTextDisabled",
    u"PopupMenuItemTextNormal",
    u"PopupMenuItemTextSelected",
    u"PopupMenuItemTextHot",
    u"PopupMenuItemTextDisabled",
    u"CatgeoryButtonsNormal",
    u"CatgeoryButtonsHot",
    u"CatgeoryButtonsSelected",
    u"CatgeoryButtonsCategoryNormal",
    u"CatgeoryButtonsCategorySelected",
    u"CategoryPanelGroupHeaderNormal",
    u"CategoryPanelGroupHeaderHot",
    u"ComboBoxItemNormal",
    u"ComboBoxItemFocused",
    u"ComboBoxItemHot",
    u"ComboBoxItemDisabled",
    u"ComboBoxItemSelected",
    u"GridItemNormal",
    u"GridItemSelected",
    u"GridItemFixedNormal",
    u"GridItemFixedHot",
    u"GridItemFixedPressed",
    u"TreeItemTextNormal",
    u"TreeItemTextHot",
    u"TreeItemTextSelected",
    u"TreeItemTextFocused",
    u"TreeItemTextDisabled",
    u"FMBoxTextNormal",
    u"FMBoxTextPressed",
    u"FMBoxTextHot",
    u"FMBoxTextFocused",
    u"FMBoxTextDisabled"};

// One entry of a block: the name, ":" and the value text.
void WriteEntry(TStream* s, const String& name, const String& value) {
    WriteStyleString(s, name);
    WriteStyleString(s, u":");
    WriteStyleString(s, value);
}

// Passes over the name and the colon and returns the third string. The name is not compared with
// the tables, so an entry lands in the slot given by its position.
String ReadEntryValue(TStream* s) {
    ReadStyleString(s);
    ReadStyleString(s);
    return ReadStyleString(s);
}

} // namespace

// An index out of range gives an empty string, not null, so the result can be used as text without
// a test.
const char16_t* StyleColorName(Integer i) { return i >= 0 && i < cStyleColorCount ? cColorNames[i] : u""; }
const char16_t* StyleSysColorName(Integer i) { return i >= 0 && i < cStyleSysColorCount ? cSysColorNames[i] : u""; }
TColor StyleSysColorValue(Integer i) {
    return i >= 0 && i < cStyleSysColorCount ? static_cast<TColor>(cSysColorValues[i]) : cSeNoColor;
}
const char16_t* StyleFontName(Integer i) { return i >= 0 && i < cStyleFontCount ? cFontNames[i] : u""; }

String FontToStyleText(TFont* f) {
    TColor c = f->Color();
    // System colours such as 0xFF000008 are negative as a TColor and have no red, green and blue
    // parts to write, so they are refused here. A colour has to be resolved to plain RGB before
    // its font is saved.
    if (c < 0) throw ERangeError(u"Range check error");
    // The fields are name, size, charset, red, green and blue. Tahoma at size 8 with charset 1 and
    // colour 0x0080FF becomes Tahoma,8,1,255,128,0, since red is the low byte; style words follow.
    String s = f->Name() + u"," + IntToStr(f->Size()) + u"," + IntToStr(f->Charset()) + u"," + IntToStr(GetRValue(c)) +
               u"," + IntToStr(GetGValue(c)) + u"," + IntToStr(GetBValue(c));
    if (f->Style().Contains(fsBold)) s += u",bold";
    if (f->Style().Contains(fsItalic)) s += u",italic";
    if (f->Style().Contains(fsUnderline)) s += u",underline";
    if (f->Style().Contains(fsStrikeOut)) s += u",strikeout";
    return s;
}

// Takes apart the text that FontToStyleText builds. For Tahoma,8,1,255,128,0,bold it finds the
// name Tahoma, the size 8, the colour 0x0080FF and the bold style.
void StyleTextToFont(const String& text, TFont* font) {
    String t = text;
    String name = NextDelimitedToken(t, u";,");
    String afterName = t;
    Integer size = StrToInt(NextRectToken(afterName));
    String rest = text;
    // Starts again from the full text and drops name, size and charset, which leaves the red value
    // as the next token.
    for (int i = 0; i < 3; ++i) NextDelimitedToken(rest, u";,");
    Integer rgb[3];
    for (Integer& v : rgb) {
        v = StrToInt(NextDelimitedToken(rest, u";,"));
        // Checked before the casts to Byte below, where 256 would otherwise wrap to 0.
        if (v < 0 || v > 255) throw ERangeError(u"Range check error");
    }
    TFontStyles style;
    // The style words are searched for in the whole text with their leading comma, so their order
    // does not matter and a font name that merely begins with one does not match.
    if (Pos(u",bold", text) > 0) style.Include(fsBold);
    if (Pos(u",italic", text) > 0) style.Include(fsItalic);
    if (Pos(u",underline", text) > 0) style.Include(fsUnderline);
    if (Pos(u",strikeout", text) > 0) style.Include(fsStrikeOut);
    SetFontValues(font, name, size, style, RGB(Byte(rgb[0]), Byte(rgb[1]), Byte(rgb[2])));
}

// Sets four properties and leaves the others, such as the charset, at what the font already has.
void SetFontValues(TFont* font, const String& name, Integer size, TFontStyles style, TColor color) {
    font->SetName(name);
    font->SetSize(size);
    font->SetStyle(style);
    font->SetColor(color);
}

// ---- Colours ---------------------------------------------------------------------------------------------------
void TSeStyleColors::Assign(TPersistent* source) {
    // A null pointer or an object of another type fails the cast and goes on to the inherited
    // Assign.
    if (auto* s = dynamic_cast<TSeStyleColors*>(source)) {
        std::copy(std::begin(s->FColorList), std::end(s->FColorList), FColorList);
        return;
    }
    TPersistent::Assign(source);
}

void TSeStyleColors::LoadFromStream(TStream* stream) {
    Byte n = 0;
    stream->ReadBuffer(&n, 1);
    // The byte is the last index, not the count: 31 stands for the 32 entries 0 to 31. A value
    // equal to cStyleColorCount passes and means one entry more than the table holds.
    if (n > cStyleColorCount) throw ERangeError(u"Range check error");
    for (Integer i = 0; i <= n; ++i) {
        String v = ReadEntryValue(stream);
        // An extra entry is read and dropped, so that the stream stands at the next block. A
        // shorter block leaves the remaining colours unchanged.
        if (i < cStyleColorCount) FColorList[i] = StringToColor(v);
    }
}

void TSeStyleColors::SaveToStream(TStream* stream) {
    // One less than the count, to match the inclusive loop in LoadFromStream.
    Byte n = cStyleColorCount - 1;
    stream->WriteBuffer(&n, 1);
    for (Integer i = 0; i < cStyleColorCount; ++i) WriteEntry(stream, cColorNames[i], ColorToString(FColorList[i]));
}

// ---- System colours --------------------------------------------------------------------------------------------
TSeStyleSysColors::TSeStyleSysColors(TSeStyleOwner* AStyle) : FStyle(AStyle) {
    // Each system colour starts out mapped to itself, so GetColor returns its argument until a
    // load or SetColor changes the slot.
    for (Integer i = 0; i < cStyleSysColorCount; ++i) FColorList[i] = static_cast<TColor>(cSysColorValues[i]);
}

void TSeStyleSysColors::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TSeStyleSysColors*>(source)) {
        std::copy(std::begin(s->FColorList), std::end(s->FColorList), FColorList);
        return;
    }
    TPersistent::Assign(source);
}

// Looks up by system colour value, not by index. A colour outside the table, such as a plain RGB
// value, gives cSeNoColor.
TColor TSeStyleSysColors::GetColor(TColor color) const {
    for (Integer i = 0; i < cStyleSysColorCount; ++i)
        if (static_cast<TColor>(cSysColorValues[i]) == color) return FColorList[i];
    return cSeNoColor;
}

// A colour that is not in the table is ignored without an error.
void TSeStyleSysColors::SetColor(TColor color, TColor value) {
    for (Integer i = 0; i < cStyleSysColorCount; ++i)
        if (static_cast<TColor>(cSysColorValues[i]) == color) FColorList[i] = value;
}

void TSeStyleSysColors::LoadFromStream(TStream* stream) {
    int32_t count = 0;
    stream->ReadBuffer(&count, 4);
    // Every entry takes at least its three string counts: a count beyond what remains is damage.
    if (count < 0 || Int64(count) * 12 > StreamRemaining(stream))
        throw EReadError(u"Invalid system colour count " + IntToStr(count));
    // This block stores a true count, so the loop stops before it, unlike the colour and font
    // blocks. Entries beyond the table are still read, because the fonts follow directly in the
    // stream.
    for (Integer i = 0; i < count; ++i) {
        String v = ReadEntryValue(stream);
        if (i < cStyleSysColorCount) FColorList[i] = StringToColor(v);
    }
}

void TSeStyleSysColors::SaveToStream(TStream* stream) {
    int32_t n = cStyleSysColorCount;
    stream->WriteBuffer(&n, 4);
    for (Integer i = 0; i < cStyleSysColorCount; ++i) WriteEntry(stream, cSysColorNames[i], ColorToString(FColorList[i]));
}

// ---- Fonts -----------------------------------------------------------------------------------------------------
TSeStyleFonts::TSeStyleFonts(TSeStyleOwner* AStyle) : FStyle(AStyle), FStyleFont(std::make_unique<TFont>()) {
    // The fonts are created once and kept for the life of the table; Assign and LoadFromStream
    // change them in place, so pointers to them stay valid.
    for (auto& f : FFontList) {
        f = std::make_unique<TFont>();
        f->SetName(u"Tahoma");
        f->SetColor(0);
    }
}

TSeStyleFonts::~TSeStyleFonts() = default;

void TSeStyleFonts::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TSeStyleFonts*>(source)) {
        for (Integer i = 0; i < cStyleFontCount; ++i) FFontList[i]->Assign(s->FFontList[i].get());
        return;
    }
    TPersistent::Assign(source);
}

// Returns the table's own font for the default object or when there is no style. Otherwise the
// style adjusts a copy for the named object. That copy is the single FStyleFont, so the result
// holds only until the next such call, and a caller that needs two fonts at once has to copy the
// first. The index is not checked.
TFont* TSeStyleFonts::GetFontForObject(TSeStyleFont index, const String& objectName) {
    if (FStyle && objectName != u"default") {
        FStyleFont->Assign(FFontList[index].get());
        FStyle->AssignObjectFont(FStyleFont.get(), index, objectName);
        return FStyleFont.get();
    }
    return FFontList[index].get();
}

void TSeStyleFonts::LoadFromStream(TStream* stream) {
    Byte n = 0;
    stream->ReadBuffer(&n, 1);
    // As with the colours, the byte is the last index, and one surplus entry is accepted and
    // dropped.
    if (n > cStyleFontCount) throw ERangeError(u"Range check error");
    for (Integer i = 0; i <= n; ++i) {
        String v = ReadEntryValue(stream);
        if (i < cStyleFontCount) StyleTextToFont(v, FFontList[i].get());
    }
}

void TSeStyleFonts::SaveToStream(TStream* stream) {
    Byte n = cStyleFontCount - 1;
    stream->WriteBuffer(&n, 1);
    for (Integer i = 0; i < cStyleFontCount; ++i) WriteEntry(stream, cFontNames[i], FontToStyleText(FFontList[i].get()));
}

// ---- Options, metrics ------------------------------------------------------------------------------------------
void TSeStyleOptions::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TSeStyleOptions*>(source)) {
        FOptions[0] = s->FOptions[0];
        FOptions[1] = s->FOptions[1];
        return;
    }
    TPersistent::Assign(source);
}

void TSeStyleOptions::LoadFromStream(TStream* stream) {
    Byte n = 0;
    stream->ReadBuffer(&n, 1);
    // The counter is wider than the byte, so the loop also ends when n is 255. Options past the
    // second are read only to move the stream on.
    for (Integer i = 0; i <= n; ++i) {
        Byte b = 0;
        stream->ReadBuffer(&b, 1);
        if (i < 2) FOptions[i] = b != 0;
    }
}

void TSeStyleOptions::SaveToStream(TStream* stream) {
    // The leading 1 is the last index, so LoadFromStream reads the two flag bytes that follow.
    Byte data[3] = {1, Byte(FOptions[0] ? 1 : 0), Byte(FOptions[1] ? 1 : 0)};
    stream->WriteBuffer(data, 3);
}

// Measures the margins by asking for the client area of a 400 by 400 window and taking the
// distance to each edge. A client rectangle of 8, 30, 392, 392 gives left 8, top 30, right 8 and
// bottom 8. Without a style that has objects, the margin keeps its initial values.
TktlMargin TSeStyleMetrics::GetMargin(TktlMarginId id) {
    TktlMargin m;
    if (!FStyle || !FStyle->HasObjects()) return m;
    // Window subclasses in the order of the element vocabulary: standard, dialog, border, message,
    // no border, textured, tool window.
    Integer sub = 0;
    switch (id) {
    case ktmiWindowDialog: sub = 1; break;
    case ktmiWindowBorder: sub = 2; break;
    case ktmiWindowMessage: sub = 3; break;
    case ktmiWindowTextured: sub = 5; break;
    case ktmiWindowToolWindow: sub = 6; break;
    default: sub = 0; break;
    }
    // A window subclass that the style does not define falls back to the standard window, number
    // 0.
    if (!FStyle->IsObjectDefined(sub, u"default")) sub = 0;
    TRect c = FStyle->WindowGetClientRect(TRect(0, 0, 400, 400), 0, u"default", sub);
    m.Left = c.Left;
    m.Top = c.Top;
    m.right = 400 - c.Right;
    m.Bottom = 400 - c.Bottom;
    return m;
}

namespace {
// The parents whose background is being painted for one of their controls, innermost last.
thread_local std::vector<TControl*> gPaintingBackgroundOf;
} // namespace

// Has the parent paint itself into dc so that the part under the control lands at the control's
// origin. It needs a parent and a size above zero. On return the state of dc and of the control is
// put back, also after an exception.
void PaintParentBackground(TControl* control, HDC dc) {
    if (!control || !control->Parent() || control->Width() <= 0 || control->Height() <= 0) return;
    TControl* parent = control->Parent();
    // A sibling painted inside the parent's background for another control finds that background already
    // painted under it; painting it again for each sibling in turn would paint the parent once for every
    // order of its controls.
    if (std::find(gPaintingBackgroundOf.begin(), gPaintingBackgroundOf.end(), parent) !=
        gPaintingBackgroundOf.end())
        return;
    // Calls nest, so the parent pushed here is the last one when restore removes it with pop_back.
    // Each path from here on has to run restore, or later calls for this parent on the thread
    // would paint nothing.
    gPaintingBackgroundOf.push_back(parent);
    SaveDC(dc);
    // The control's client origin in its parent's client area (a border moves it off the control's corner).
    TPoint p = control->ClientOrigin() - parent->ClientOrigin();
    // With p at 10, 20 the parent's point 10, 20 falls on device point 0, 0, where the control
    // begins.
    OffsetWindowOrgEx(dc, p.X, p.Y, nullptr);
    TControlState keep = control->ControlState();
    control->SetControlState(keep + TControlState{csPaintCopy});
    // the parent's painting may reach a handler that frees the parent, and with it the control
    const TSurvival parentAlive(parent), controlAlive(control);
    // Runs after both normal and failed painting. It does not touch the parent, which may be gone,
    // and writes to the control only if that is still alive. RestoreDC also undoes clipping or
    // objects that the parent selected into dc.
    auto restore = [&] {
        gPaintingBackgroundOf.pop_back();
        if (controlAlive) control->SetControlState(keep);
        OffsetWindowOrgEx(dc, -p.X, -p.Y, nullptr);
        RestoreDC(dc, -1);
    };
    try {
        // A control without a window of its own gets the background through a bitmap of its size,
        // so nothing the parent paints outside that area reaches dc.
        if (!dynamic_cast<TWinControl*>(control)) {
            // Copied before the parent paints, because the control may have been freed by the time
            // BitBlt needs the size.
            const Integer width = control->Width(), height = control->Height();
            TBitmap work(width, height);
            HDC wdc = work.Canvas()->Handle();
            OffsetWindowOrgEx(wdc, p.X, p.Y, nullptr);
            parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(wdc), 1);
            // The erase message alone can run a handler that frees the parent, so its survival is
            // tested again before the second message.
            if (parentAlive) parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(wdc), 1);
            OffsetWindowOrgEx(wdc, -p.X, -p.Y, nullptr);
            // The shift of dc is still in force, so p.X, p.Y is the control's corner there, while
            // the bitmap's own shift has been undone and its corner is 0, 0.
            BitBlt(dc, p.X, p.Y, width, height, wdc, 0, 0, SRCCOPY);
        } else {
            // A windowed control lets the parent paint straight into dc, without a bitmap between.
            parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 1);
            if (parentAlive) parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 1);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
