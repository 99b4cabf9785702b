// The tables a style carries besides its objects: 32 style colours, replacements for 23 system colours and
// 93 fonts, with their text forms and their blocks in a style file; the options, metrics and drawing holder of
// a loaded style; the painter of a parent's background behind a control.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

// Each value is used directly as an index into FColorList of TSeStyleColors, from ktcBorder at 0
// to ktsAlternatingRowBackground at 31. A value added, removed or moved therefore needs the same
// change in cStyleColorCount and in the names that StyleColorName returns in index order.
enum TSeStyleColor : uint8_t {
    ktcBorder,
    ktcCategoryButtons,
    ktcCategoryPanelGroup,
    ktcComboBox,
    ktcComboBoxDisabled,
    ktcButton,
    ktcButtonHot,
    ktcButtonPressed,
    ktcButtonFocused,
    ktcButtonDisabled,
    ktcEdit,
    ktcEditDisabled,
    ktcGrid,
    ktcGenericGradientBase,
    ktcGenericGradientEnd,
    ktcHintGradientBase,
    ktcListBox,
    ktcListBoxDisabled,
    ktcListView,
    ktcPanel,
    ktcPanelDisabled,
    ktcTreeView,
    ktcWindow,
    ktcSplitter,
    ktcCategoryButtonsGradientBase,
    ktcCategoryButtonsGradientEnd,
    ktcToolBarGradientBase,
    ktcToolBarGradientEnd,
    ktcGenericBackground,
    ktcHintGradientEnd,
    ktcFocusEffect,
    ktsAlternatingRowBackground
};
// Index into the font table, from ktfCaptionTextNormal at 0 to ktFMBoxTextDisabled at 92. The same
// rule holds as for the colours: the order here, cStyleFontCount and the names from StyleFontName
// have to change together, or an index will pick another entry's font.
enum TSeStyleFont : uint8_t {
    ktfCaptionTextNormal,
    ktfCaptionTextInactive,
    ktfSmCaptionTextNormal,
    ktfSmCaptionTextInactive,
    ktfStaticTextNormal,
    ktfStaticTextHot,
    ktfStaticTextFocused,
    ktfStaticTextDisabled,
    ktfPanelTextNormal,
    ktfPanelTextDisabled,
    ktfButtonTextNormal,
    ktfButtonTextPressed,
    ktfButtonTextHot,
    ktfButtonTextFocused,
    ktfButtonTextDisabled,
    ktfCheckBoxTextNormal,
    ktfCheckBoxTextPressed,
    ktfCheckBoxTextHot,
    ktfCheckBoxTextFocused,
    ktfCheckBoxTextDisabled,
    ktfRadioButtonTextNormal,
    ktfRadioButtonTextPressed,
    ktfRadioButtonTextHot,
    ktfRadioButtonTextFocused,
    ktfRadioButtonTextDisabled,
    ktfGroupBoxTextNormal,
    ktfGroupBoxTextDisabled,
    ktfWindowTextNormal,
    ktfWindowTextDisabled,
    ktfEditBoxTextNormal,
    ktfEditBoxTextFocused,
    ktfEditBoxTextHot,
    ktfEditBoxTextDisabled,
    ktfEditBoxTextSelected,
    ktfMenuItemTextNormal,
    ktfMenuItemTextSelected,
    ktfMenuItemTextHot,
    ktfMenuItemTextDisabled,
    ktfToolItemTextNormal,
    ktfToolItemTextSelected,
    ktfToolItemTextHot,
    ktfToolItemTextDisabled,
    ktfHeaderSectionTextNormal,
    ktfHeaderSectionTextPressed,
    ktfHeaderSectionTextDraggedOut,
    ktfHeaderSectionTextDragging,
    ktfHeaderSectionTextHot,
    ktfHeaderSectionTextUnderDrag,
    ktfHeaderSectionTextDisabled,
    ktfStatusPanelTextNormal,
    ktfStatusPanelTextDisabled,
    ktfTabTextInactiveNormal,
    ktfTabTextInactiveHot,
    ktfTabTextInactiveDisabled,
    ktfTabTextActiveNormal,
    ktfTabTextActiveHot,
    ktfTabTextActiveDisabled,
    ktfListItemTextNormal,
    ktfListItemTextHot,
    ktfListItemTextSelected,
    ktfListItemTextFocused,
    ktfListItemTextDisabled,
    ktfPopupMenuItemTextNormal,
    ktfPopupMenuItemTextSelected,
    ktfPopupMenuItemTextHot,
    ktfPopupMenuItemTextDisabled,
    ktfCatgeoryButtonsNormal,
    ktfCatgeoryButtonsHot,
    ktfCatgeoryButtonsSelected,
    ktfCatgeoryButtonsCategoryNormal,
    ktfCatgeoryButtonsCategorySelected,
    ktfCategoryPanelGroupHeaderNormal,
    ktfCategoryPanelGroupHeaderHot,
    ktfComboBoxItemNormal,
    ktfComboBoxItemFocused,
    ktfComboBoxItemHot,
    ktfComboBoxItemDisabled,
    ktfComboBoxItemSelected,
    ktfGridItemNormal,
    ktfGridItemSelected,
    ktfGridItemFixedNormal,
    ktfGridItemFixedHot,
    ktfGridItemFixedPressed,
    ktfTreeItemTextNormal,
    ktfTreeItemTextHot,
    ktfTreeItemTextSelected,
    ktfTreeItemTextFocused,
    ktfTreeItemTextDisabled,
    ktFMBoxTextNormal,
    ktFMBoxTextPressed,
    ktFMBoxTextHot,
    ktFMBoxTextFocused,
    ktFMBoxTextDisabled
};
// Index into the two slots of TSeStyleOptions::FOptions, so a third option needs a larger array
// there.
enum TSeStyleOption : uint8_t { ktoptOneEdit, ktoptOneComboBox };
enum TktlMarginId : uint8_t {
    ktmiWindowStandard, ktmiWindowDialog, ktmiWindowBorder, ktmiWindowMessage, ktmiWindowTextured,
    ktmiWindowToolWindow, ktmiWindowToolbarVert, ktmiWindowToolbarHorz
};
// A default-constructed margin is zero on all four sides. The defaulted comparison checks the four
// fields one by one, so two margins are equal only if each side matches.
struct TktlMargin {
    Integer Left = 0, Top = 0, right = 0, Bottom = 0;
    bool operator==(const TktlMargin&) const = default;
};

// These counts size the arrays in the table classes below. Nothing ties them to the enums at
// compile time, so they have to be kept equal to the number of enum values by hand.
constexpr Integer cStyleColorCount = 32;
constexpr Integer cStyleSysColorCount = 23;
constexpr Integer cStyleFontCount = 93;

// What a table asks of the style that owns it (the loaded style answers; a style source has no owner).
class TSeStyleOwner {
public:
    // Virtual, so that an owner can be destroyed through a pointer to this interface.
    virtual ~TSeStyleOwner() = default;
    // Nothing is returned, so the answer can only reach the caller through the font it passes in.
    virtual void AssignObjectFont(TFont* font, TSeStyleFont index, const String& objectName) = 0;
    // The window subclass travels as a plain Integer in this interface, while the window methods
    // of TSeStyle take TSeWindowSubclass; an implementer has to convert between the two.
    virtual TRect WindowGetClientRect(const TRect& windowRect, Integer ADPI, const String& objectName,
                                      Integer windowSubclass) = 0;
    virtual bool IsObjectDefined(Integer windowSubclass, const String& objectName) = 0;
    virtual bool HasObjects() const = 0;
};

// Entry names of the three tables, in index order.
const char16_t* StyleColorName(Integer index);
const char16_t* StyleSysColorName(Integer index);
// Gives the system colour at a table position. It links the two ways of addressing this table:
// names and storage go by index, whereas TSeStyleSysColors::GetColor and SetColor are called with
// the colour itself.
TColor StyleSysColorValue(Integer index);
const char16_t* StyleFontName(Integer index);

// Font text: name,size,charset,red,green,blue[,bold][,italic][,underline][,strikeout]. A system colour
// cannot be written (ERangeError).
String FontToStyleText(TFont* font);
// Sets name, size, colour and style from a font text (the character set is not read back).
void StyleTextToFont(const String& text, TFont* font);
void SetFontValues(TFont* font, const String& name, Integer size, TFontStyles style, TColor color);

// Colours are stored by value in one fixed array. The owner is a plain pointer that this class
// does not delete, and it may be null.
class TSeStyleColors : public TPersistent {
    QX_CLASS(TSeStyleColors, TPersistent)
public:
    explicit TSeStyleColors(TSeStyleOwner* AStyle = nullptr) : FStyle(AStyle) {}
    void Assign(TPersistent* source) override;
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToStream(TStream* stream);
    // The index is not checked. Any TSeStyleColor enumerator fits, but a number cast to the enum
    // must first be tested against cStyleColorCount.
    TColor GetColor(TSeStyleColor index) const { return FColorList[index]; }
    void SetColor(TSeStyleColor index, TColor value) { FColorList[index] = value; }

    TSeStyleOwner* Style() const { return FStyle; }

private:
    TSeStyleOwner* FStyle;
    // The empty initialiser sets all 32 entries to 0, which as a TColor is black, until SetColor,
    // Assign or a load replaces them.
    TColor FColorList[cStyleColorCount] = {};
};

class TSeStyleSysColors : public TPersistent {
    QX_CLASS(TSeStyleSysColors, TPersistent)
public:
    explicit TSeStyleSysColors(TSeStyleOwner* AStyle = nullptr);
    void Assign(TPersistent* source) override;
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToStream(TStream* stream);
    // The replacement of one of the 23 system colours; 0x1FFFFFFF for any other colour.
    TColor GetColor(TColor color) const;
    // The first argument is the system colour to replace, not a position in the table.
    void SetColor(TColor color, TColor value);

    TSeStyleOwner* Style() const { return FStyle; }

private:
    TSeStyleOwner* FStyle;
    // Unlike the array in TSeStyleColors, this one has no initialiser in its declaration, so
    // giving the entries their first value is a matter for the constructor body.
    TColor FColorList[cStyleSysColorCount];
};

// Owns one TFont object per TSeStyleFont value through unique_ptr, so the fonts live exactly as
// long as the table unless a slot is reset.
class TSeStyleFonts : public TPersistent {
    QX_CLASS(TSeStyleFonts, TPersistent)
public:
    explicit TSeStyleFonts(TSeStyleOwner* AStyle = nullptr);
    ~TSeStyleFonts() override;
    void Assign(TPersistent* source) override;
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToStream(TStream* stream);
    // The pointer is borrowed: the table keeps ownership, so the caller must not delete it, and
    // changes made through it alter the table's own entry.
    TFont* GetFont(TSeStyleFont index) const { return FFontList[index].get(); }
    // Copies the value into the font already in the slot instead of replacing the object. Pointers
    // handed out earlier by GetFont therefore stay valid and show the new settings. The slot must
    // already hold a font.
    void SetFont(TSeStyleFont index, TFont* value) { FFontList[index]->Assign(value); }
    TFont* GetFontForObject(TSeStyleFont index, const String& objectName);

    TSeStyleOwner* Style() const { return FStyle; }

private:
    TSeStyleOwner* FStyle;
    std::unique_ptr<TFont> FFontList[cStyleFontCount];
    // One more font beside the 93 table entries, owned in the same way but not reachable through
    // GetFont or SetFont.
    std::unique_ptr<TFont> FStyleFont;
};

class TSeStyleOptions : public TPersistent {
    QX_CLASS(TSeStyleOptions, TPersistent)
public:
    explicit TSeStyleOptions(TSeStyleOwner* AStyle = nullptr) : FStyle(AStyle) {}
    void Assign(TPersistent* source) override;
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToStream(TStream* stream);
    bool GetOptions(TSeStyleOption option) const { return FOptions[option]; }
    void SetOptions(TSeStyleOption option, bool value) { FOptions[option] = value; }

    TSeStyleOwner* Style() const { return FStyle; }

private:
    TSeStyleOwner* FStyle;
    // One slot for each TSeStyleOption value, indexed without a check; both options are off until
    // set.
    bool FOptions[2] = {false, false};
};

// Holds no margins, only the owner pointer, which is why it has no stream methods or Assign of its
// own: GetMargin has to work out its result from the id and whatever it can ask elsewhere.
class TSeStyleMetrics : public TPersistent {
    QX_CLASS(TSeStyleMetrics, TPersistent)
public:
    explicit TSeStyleMetrics(TSeStyleOwner* AStyle = nullptr) : FStyle(AStyle) {}
    TktlMargin GetMargin(TktlMarginId id);

    TSeStyleOwner* Style() const { return FStyle; }

private:
    TSeStyleOwner* FStyle;
};

// Carries nothing but the link to its owner, which may be null, so callers of Style() have to
// allow for that.
class TSeStyleDrawing : public TPersistent {
    QX_CLASS(TSeStyleDrawing, TPersistent)
public:
    explicit TSeStyleDrawing(TSeStyleOwner* AStyle = nullptr) : FStyle(AStyle) {}
    TSeStyleOwner* Style() const { return FStyle; }

private:
    TSeStyleOwner* FStyle;
};

// Paints the parent's background under Control into DC (erase and paint messages to the parent).
void PaintParentBackground(TControl* control, HDC dc);
