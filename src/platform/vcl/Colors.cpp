// Colour identifiers and the system colour table.
#include <array>
#include <mutex>

#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/rtl/FalseAlarms.h"

namespace {

// A light theme: what a freshly installed desktop shows.
constexpr std::array<TColor, 31> cDefaultSysColors = {
    0xC8C8C8, // scroll bar
    0x000000, // background
    0xD1B499, // active caption
    0xDBCDBF, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xFCF7F4, // inactive border
    0xABABAB, // application work space
    0xD77800, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3D dark shadow
    0xE3E3E3, // 3D light
    0x000000, // info text
    0xE1FFFF, // info background
    0x000000, // (unused)
    0xCC6600, // hot light
    0xEAD1B9, // gradient active caption
    0xF2E4D7, // gradient inactive caption
    0xFF9933, // menu highlight
    0xF0F0F0, // menu bar
};

// Guards gSysColors: a colour may be read on one thread while another changes one entry or
// restores the whole table.
std::mutex gSysColorLock;
std::array<TColor, 31> gSysColors = cDefaultSysColors;

} // namespace

// An index outside 0..30 gives 0, which is black. The table's size is fixed, so the range check
// needs no lock.
Cardinal GetSysColor(Integer index) {
    if (index < 0 || index >= static_cast<Integer>(gSysColors.size())) return 0;
    std::lock_guard<std::mutex> lock(gSysColorLock);
    return static_cast<Cardinal>(gSysColors[index]);
}

// Ignores an index outside the table. The mask drops the top byte, so 0xFF123456 is stored as
// 0x123456: an entry must never be negative, or ColorToRGB would return another system colour
// identifier in place of an RGB value.
void SetSysColor(Integer index, TColor value) {
    if (index < 0 || index >= static_cast<Integer>(gSysColors.size())) return;
    std::lock_guard<std::mutex> lock(gSysColorLock);
    gSysColors[index] = value & 0xFFFFFF;
}

void ResetSysColors() {
    std::lock_guard<std::mutex> lock(gSysColorLock);
    gSysColors = cDefaultSysColors;
}

// A negative colour (top bit set) names a system colour by its low byte: 0xFF00000F picks entry
// 15, which is 0xF0F0F0 in the default table. Other values are returned unchanged, and a low byte
// above 30 gives black.
TColor ColorToRGB(TColor color) {
    if (color < 0) return static_cast<TColor>(GetSysColor(color & 0xFF));
    return color;
}

// Built on the first call and kept for the rest of the process, so callers may hold the reference.
// Both lookups take the first match; a second name for an existing value must therefore come after
// the name that is to be written.
const std::vector<TIdentMapEntry>& ColorIdents() {
    static const std::vector<TIdentMapEntry> idents = {
        {clBlack, u"clBlack"},
        {clMaroon, u"clMaroon"},
        {clGreen, u"clGreen"},
        {clOlive, u"clOlive"},
        {clNavy, u"clNavy"},
        {clPurple, u"clPurple"},
        {clTeal, u"clTeal"},
        {clGray, u"clGray"},
        {clSilver, u"clSilver"},
        {clRed, u"clRed"},
        {clLime, u"clLime"},
        {clYellow, u"clYellow"},
        {clBlue, u"clBlue"},
        {clFuchsia, u"clFuchsia"},
        {clAqua, u"clAqua"},
        {clWhite, u"clWhite"},
        {clMoneyGreen, u"clMoneyGreen"},
        {clSkyBlue, u"clSkyBlue"},
        {clCream, u"clCream"},
        {clMedGray, u"clMedGray"},
        {clActiveBorder, u"clActiveBorder"},
        {clActiveCaption, u"clActiveCaption"},
        {clAppWorkSpace, u"clAppWorkSpace"},
        {clBackground, u"clBackground"},
        {clBtnFace, u"clBtnFace"},
        {clBtnHighlight, u"clBtnHighlight"},
        {clBtnShadow, u"clBtnShadow"},
        {clBtnText, u"clBtnText"},
        {clCaptionText, u"clCaptionText"},
        {clDefault, u"clDefault"},
        {clGradientActiveCaption, u"clGradientActiveCaption"},
        {clGradientInactiveCaption, u"clGradientInactiveCaption"},
        {clGrayText, u"clGrayText"},
        {clHighlight, u"clHighlight"},
        {clHighlightText, u"clHighlightText"},
        {clHotLight, u"clHotLight"},
        {clInactiveBorder, u"clInactiveBorder"},
        {clInactiveCaption, u"clInactiveCaption"},
        {clInactiveCaptionText, u"clInactiveCaptionText"},
        {clInfoBk, u"clInfoBk"},
        {clInfoText, u"clInfoText"},
        {clMenu, u"clMenu"},
        {clMenuBar, u"clMenuBar"},
        {clMenuHighlight, u"clMenuHighlight"},
        {clMenuText, u"clMenuText"},
        {clNone, u"clNone"},
        {clScrollBar, u"clScrollBar"},
        {cl3DDkShadow, u"cl3DDkShadow"},
        {cl3DLight, u"cl3DLight"},
        {clWindow, u"clWindow"},
        {clWindowFrame, u"clWindowFrame"},
        {clWindowText, u"clWindowText"},
    };
    return idents;
}

// Compares the raw value, not the colour it resolves to: a system colour finds its own name even
// when its current RGB equals that of a plain colour. ident is left alone when nothing matches.
bool ColorToIdent(Integer color, String& ident) {
    for (const auto& e : ColorIdents())
        if (e.Value == color) {
            ident = e.Name;
            return true;
        }
    return false;
}

// The comparison ignores case, so "CLRED" finds clRed. color keeps its value when the name is
// unknown.
bool IdentToColor(const String& ident, Integer& color) {
    for (const auto& e : ColorIdents())
        if (SameText(ident, e.Name)) {
            color = e.Value;
            return true;
        }
    return false;
}

// Prefers the name; any other colour becomes "$" and eight hex digits, such as "$00123456" for
// 0x123456. The cast makes a negative colour print as its 32-bit pattern.
String ColorToString(TColor color) {
    String s;
    if (ColorToIdent(color, s)) return s;
    KB_RESTRICT_FALSE_ALARM_BEGIN
    return u"$" + IntToHex(static_cast<Cardinal>(color), 8);
    KB_RESTRICT_FALSE_ALARM_END
}

// Reads back what ColorToString writes: names are tried first, then StrToInt takes decimal or "$"
// hexadecimal text. Text that is neither ends in StrToInt's conversion error.
TColor StringToColor(const String& text) {
    Integer c;
    if (IdentToColor(text, c)) return c;
    return StrToInt(text);
}

namespace {
// No number and no name occurs twice here, so the two lookups below undo each other for every
// listed charset.
const TIdentMapEntry cCharsets[] = {
    {0, u"ANSI_CHARSET"},        {1, u"DEFAULT_CHARSET"},     {2, u"SYMBOL_CHARSET"},    {77, u"MAC_CHARSET"},
    {128, u"SHIFTJIS_CHARSET"},  {129, u"HANGEUL_CHARSET"},   {130, u"JOHAB_CHARSET"},   {134, u"GB2312_CHARSET"},
    {136, u"CHINESEBIG5_CHARSET"}, {161, u"GREEK_CHARSET"},   {162, u"TURKISH_CHARSET"}, {163, u"VIETNAMESE_CHARSET"},
    {177, u"HEBREW_CHARSET"},    {178, u"ARABIC_CHARSET"},    {186, u"BALTIC_CHARSET"},  {204, u"RUSSIAN_CHARSET"},
    {222, u"THAI_CHARSET"},      {238, u"EASTEUROPE_CHARSET"}, {255, u"OEM_CHARSET"}};
} // namespace

// Gives RUSSIAN_CHARSET for 204; for a number without an entry, such as 3, it returns false and
// leaves ident untouched, so the caller has to write the number itself.
bool CharsetToIdent(Integer charset, String& ident) {
    for (const auto& e : cCharsets)
        if (e.Value == charset) {
            ident = e.Name;
            return true;
        }
    return false;
}

// Ignores case as IdentToColor does, and leaves charset untouched when it returns false.
bool IdentToCharset(const String& ident, Integer& charset) {
    for (const auto& e : cCharsets)
        if (SameText(ident, e.Name)) {
            charset = e.Value;
            return true;
        }
    return false;
}
