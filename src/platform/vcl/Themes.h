// The platform's style services: themed elements and their details, the style-services interface that
// paints them, the style manager that holds the active style, and a flat "system style" that stands in for
// the platform's own look. Enumerations keep the platform's order: stored values and tests use their ordinals.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"

enum TThemedElement : uint8_t {
    teButton, teClock, teComboBox, teDatePicker, teEdit, teExplorerBar, teFlyOut, teHeader, teLink, teListView,
    teMenu, teMenuBand, teMonthCal, teNavigation, tePage, teProgress, teRebar, teScrollBar, teSpin, teStartPanel,
    teStatus, teTab, teTaskBand, teTaskBar, teTaskDialog, teTextStyle, teToolBar, teToolTip, teTrackBar,
    teTrayNotify, teTreeview, teWindow, teCategoryButtons, teCategoryPanelGroup, teCheckListBox, teControlBar,
    teDataNavButtons, teGrid, teHint, tePanel, teTabSet, teTextLabel, teMPlayerButtons, teToggleSwitch,
    teSearchIndicators
};
constexpr Integer cThemedElementCount = 45;

enum TThemedButton : uint8_t {
    tbButtonDontCare, tbButtonRoot,
    tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed, tbPushButtonDisabled, tbPushButtonDefaulted,
    tbPushButtonDefaultedAnimating,
    tbRadioButtonUncheckedNormal, tbRadioButtonUncheckedHot, tbRadioButtonUncheckedPressed,
    tbRadioButtonUncheckedDisabled, tbRadioButtonCheckedNormal, tbRadioButtonCheckedHot,
    tbRadioButtonCheckedPressed, tbRadioButtonCheckedDisabled,
    tbCheckBoxUncheckedNormal, tbCheckBoxUncheckedHot, tbCheckBoxUncheckedPressed, tbCheckBoxUncheckedDisabled,
    tbCheckBoxCheckedNormal, tbCheckBoxCheckedHot, tbCheckBoxCheckedPressed, tbCheckBoxCheckedDisabled,
    tbCheckBoxMixedNormal, tbCheckBoxMixedHot, tbCheckBoxMixedPressed, tbCheckBoxMixedDisabled,
    tbCheckBoxImplicitNormal, tbCheckBoxImplicitHot, tbCheckBoxImplicitPressed, tbCheckBoxImplicitDisabled,
    tbCheckBoxExcludedNormal, tbCheckBoxExcludedHot, tbCheckBoxExcludedPressed, tbCheckBoxExcludedDisabled,
    tbGroupBoxNormal, tbGroupBoxDisabled, tbUserButton,
    tbCommandLinkNormal, tbCommandLinkHot, tbCommandLinkPressed, tbCommandLinkDisabled, tbCommandLinkDefaulted,
    tbCommandLinkDefaultedAnimating,
    tbCommandLinkGlyphNormal, tbCommandLinkGlyphHot, tbCommandLinkGlyphPressed, tbCommandLinkGlyphDisabled,
    tbCommandLinkGlyphDefaulted
};

struct TThemedElementDetails {
    TThemedElement Element = teButton;
    Integer Part = 0;
    Integer State = 0;
    bool operator==(const TThemedElementDetails&) const = default;
};

// The questions a control asks of the active style. The base answers as the flat system style does.
class TCustomStyleServices : public TObject {
    QX_CLASS(TCustomStyleServices, TObject)
public:
    TCustomStyleServices() = default;
    ~TCustomStyleServices() override = default;

    virtual String GetName() { return u"Windows"; }
    virtual bool ThemesAvailable() { return true; }
    virtual bool ThemesEnabled() { return true; }
    bool Available() { return ThemesAvailable(); }
    bool Enabled() { return ThemesAvailable() && ThemesEnabled(); }
    // The system style is the platform's own look.
    bool IsSystemStyle() const;

    virtual TThemedElementDetails GetElementDetails(TThemedButton detail);
    virtual bool DrawElement(HDC dc, const TThemedElementDetails& details, const TRect& r, const TRect* clipRect,
                             Integer dpi);
    virtual bool HasTransparentParts(const TThemedElementDetails& details);
    // Paints the parent's background behind Control into DC (within Bounds when given); with OnlyIfTransparent
    // only where the element has see-through parts. The system style leaves it to the control.
    virtual void DrawParentBackground(TControl* control, HDC dc, const TThemedElementDetails* details,
                                      bool onlyIfTransparent, const TRect* bounds);
    virtual TColor GetSystemColor(TColor color) { return color; }
};

// The active style: the flat system style until a custom style is set.
class TStyleManager {
public:
    static TCustomStyleServices* ActiveStyle();
    static TCustomStyleServices* SystemStyle();
    // Sets the active style (nullptr: the system style) and tells every window with WM_THEMECHANGED. The
    // caller keeps ownership of a custom style and must set another before freeing it.
    static void SetStyle(TCustomStyleServices* style);
    static bool IsCustomStyleActive();
};

TCustomStyleServices* StyleServices();

constexpr Cardinal WM_THEMECHANGED = 0x031A;
