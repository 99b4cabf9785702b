// What styled controls are painted with in tests: a custom style whose elements are plain blocks of one
// colour per state, and a named-colour table in the style manager's place.
#pragma once

#include <map>

#include "ControlsFixture.h"
#include "controls/uQCLButton.h"
#include "platform/vcl/StyleHooks.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uStyleEngine.h"

// Colours of the style's elements.
constexpr TColor cFaceNormal = 0x00C0C0C0, cFaceHot = 0x0000C0C0, cFacePressed = 0x000000C0,
                 cFaceDefaulted = 0x00C08000, cFaceDisabled = 0x00808080, cElementText = 0x00202020;

// Paints each element as one solid rectangle, so a single pixel tells a test which state was
// drawn. Button states have their own colours; tabs and the remaining button states get
// cFaceNormal.
class TBlockStyle : public TCustomStyleServices {
    QX_CLASS(TBlockStyle, TCustomStyleServices)
public:
    String GetName() override { return u"Blocks"; }
    // The enum value itself becomes State, which is what DrawElement and GetElementColor compare
    // against.
    TThemedElementDetails GetElementDetails(TThemedButton d) override { return {teButton, 1, Integer(d)}; }
    TThemedElementDetails GetElementDetails(TThemedTab d) override { return {teTab, 1, Integer(d)}; }
    // Ignores the clip rectangle and fills the whole of r. Drawn and LastRect are updated on every
    // call, so a test can check that painting happened and where.
    bool DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect*, Integer) override {
        ++Drawn;
        LastRect = r;
        TColor c = cFaceNormal;
        // State numbers have meaning only within their element, so a tab's state must not reach
        // the button cases.
        if (d.Element == teButton) {
            switch (d.State) {
            case tbPushButtonHot: c = cFaceHot; break;
            case tbPushButtonPressed: c = cFacePressed; break;
            case tbPushButtonDefaulted: c = cFaceDefaulted; break;
            case tbPushButtonDisabled: c = cFaceDisabled; break;
            default: break;
            }
        }
        FillRectColor(dc, r, c);
        return true;
    }
    // Answers only for text colour, and not for a focused tab. On false, color is left untouched
    // and the caller has to use a colour of its own.
    bool GetElementColor(const TThemedElementDetails& d, TElementColor e, TColor& color) override {
        if (e != ecTextColor || (d.Element == teTab && d.State == ttTabItemFocused)) return false;
        color = cElementText;
        return true;
    }
    // The text colour comes from the caller's options, not from GetElementColor, so a test sees
    // the colour the control chose.
    bool DrawText(HDC dc, const TThemedElementDetails&, const String& text, TRect& r, Cardinal flags,
                  const TStyleTextOptions& options, Integer) override {
        SetTextColor(dc, options.TextColor);
        SetBkMode(dc, 1);
        ::DrawText(dc, text, r, flags);
        return true;
    }
    // DT_CALCRECT makes DrawText measure without drawing. The measuring starts from an empty
    // rectangle and ignores the bounds passed in.
    bool GetTextExtent(HDC dc, const TThemedElementDetails&, const String& text, Cardinal flags, const TRect*,
                       TRect& extent) override {
        extent = TRect();
        ::DrawText(dc, text, extent, flags | DT_CALCRECT);
        return true;
    }
    // The button's corners are see-through: the parent shows there.
    bool HasTransparentParts(const TThemedElementDetails& d) override { return d.Element == teButton; }
    // Fills with the parent's Color, over the whole client area when no bounds are given. A
    // control without a parent is left unpainted.
    void DrawParentBackground(TControl* control, HDC dc, const TThemedElementDetails*, bool,
                              const TRect* bounds) override {
        if (control->Parent()) FillRectColor(dc, bounds ? *bounds : control->ClientRect(), control->Parent()->Color());
    }
    // Only clWindowText is changed, so text that took its colour through the style can be told
    // from text that did not.
    TColor GetSystemColor(TColor color) override { return color == clWindowText ? TColor(0x00303030) : color; }
    // Font colours a test sets; the others are the base's.
    std::map<TStyleFont, TColor> FontColors;
    TColor GetStyleFontColor(TStyleFont f) override {
        auto it = FontColors.find(f);
        return it == FontColors.end() ? TCustomStyleServices::GetStyleFontColor(f) : it->second;
    }
    // Counts over the life of the style object; a test interested in one repaint compares before
    // and after or sets it to 0.
    Integer Drawn = 0;
    TRect LastRect;
};

// The named colours the controls ask for; a missing name is white.
class TColorTableStyleManager : public TQxApplicationContextExtension, public IQxZelvorStyleManagerACe {
    // Only the colour lookup and Selected carry data here. The methods that set, save or reload a
    // style do nothing, so tests change the two public fields directly.
    QX_CLASS(TColorTableStyleManager, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxZelvorStyleManagerACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    std::map<String, TColor> Colors;
    TSelectedStyle Selected = TSelectedStyle::ssZelvor;
    void SetSystemStyle(bool) override {}
    void SetZelvorStyle() override {}
    // White is also the value of zcl_BlankColor in the fixture's table, so a white pixel alone
    // does not prove that a name was found.
    TColor GetZELVORColor(const String& AColorName) override {
        auto it = Colors.find(AColorName);
        return it == Colors.end() ? TColor(0xFFFFFF) : it->second;
    }
    TSelectedStyle GetSelectedStyle() override { return Selected; }
    void SetSelectedStyle(TSelectedStyle, TSelectedStyle) override {}
    void SaveSelectedStyleToRegistry() override {}
    void SaveStyleToRegistry(TSelectedStyle) override {}
    void SetStyleFromRegistry(TSelectedStyle) override {}
    void ReloadColorForZelvorStyle(Integer) override {}
    void ReloadColorAndBitmapsForZelvorStyle(Integer) override {}
};

// A fixture with the style engine running, the block style active and the colour table in StyleContext.
class StyledFixture : public ControlsFixture {
protected:
    // The base goes first because it creates the application context that Register and
    // SetStyleContext use. The block style is made active last, once the engine and the button
    // support are initialized.
    void SetUp() override {
        ControlsFixture::SetUp();
        Styles = new TColorTableStyleManager();
        // The values all differ from one another and from the block style's faces, so a pixel
        // points to one name. Even zcl_PanelColorWizardWhite is 0x00FEFEFE, one step off the white
        // of a missing name.
        Styles->Colors = {{u"zcl_ControlSecondaryColorFull", 0x00FF0000},
                          {u"zcl_ControlSecondaryColorLight", 0x00FFA0A0},
                          {u"zcl_BlankColor", 0x00FFFFFF},
                          {u"zcl_PanelColorDefault", 0x00E0E0E0},
                          {u"zcl_PanelBottomInModalDialog", 0x00D0D0F0},
                          {u"zcl_PanelColorWizardWhite", 0x00FEFEFE},
                          {u"zcl_PanelTabSheetGrayColor", 0x00B0B0B0},
                          {u"zcl_UnfocusedControlHighlightLight", 0x00F0E0D0},
                          {u"zcl_TabControlFontColorNormal", 0x00606060},
                          {u"zcl_PageControlFocusLight", 0x00F8F0E8},
                          {u"zcl_PageControlFocusDark", 0x00E8C8B0},
                          {u"zcl_PageControlMarker", 0x000080FF},
                          {u"zcl_Custom", 0x00123456}};
        Register<IQxZelvorStyleManagerACe>(Styles);
        SetStyleContext(GetTopAppContext());
        TStyleEngine::Initialize();
        InitializeQCLButton();
        TStyleManager::SetStyle(&Style);
    }
    // Undoes SetUp in reverse. The active style is cleared first because Style is a member of the
    // fixture and dies with it, and the style context is cleared before the base disposes of the
    // application context.
    void TearDown() override {
        TStyleManager::SetStyle(nullptr);
        FinalizeQCLButton();
        TStyleEngine::Finalize();
        SetStyleContext(nullptr);
        ControlsFixture::TearDown();
    }
    TBlockStyle Style;
    TColorTableStyleManager* Styles = nullptr;
};

// Gives a TColor, so the result compares directly with the face constants and the table's values.
inline TColor PixelOf(TBitmap* b, Integer x, Integer y) { return b->Canvas()->Pixel(x, y); }
