// The component library's speed button: its glyph comes from a named image list (with that list's glyph
// count), and a popup menu can hang from it, marked by a small triangle at the right edge and dropped down
// when the button is pressed.
#pragma once

#include "controls/uVclSpeedButton.h"

class TPopupMenu;

class TQCLCustSpeedButton : public TVCLSpeedButton {
    QX_CLASS(TQCLCustSpeedButton, TVCLSpeedButton)
public:
    explicit TQCLCustSpeedButton(TComponent* AOwner = nullptr);
    ~TQCLCustSpeedButton() override;

    TPopupMenu* DropDownMenu() const { return fDropDownMenu; }
    void SetDropDownMenu(TPopupMenu* Value);
    bool MarkDropDown() const { return fMarkDropDown; }
    void SetMarkDropDown(bool Value);
    const String& ImageListName() const { return fImageListName; }
    void SetImageListName(const String& Value);
    Integer ImageIndex() const { return fImageIndex; }
    void SetImageIndex(Integer Value);
    bool IsGlyphStored() const override;

    // Shows the menu whatever its AutoPopup says; false at design time or without a menu.
    bool CheckBtnMenuDropDown();
    // Where the menu opens, in client co-ordinates.
    TPoint GetDropDownPoint() const;
    static constexpr Integer GetDropDownMarkWidth() { return 11; }
    // The downward triangle of single pixels (embossed in two colours for a disabled button).
    static void DrawDropDownMark(TCanvas* ACanvas, Integer X, Integer Y, TButtonState AState);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;
    TRect AdjustDrawRect(const TRect& ARect) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    bool DropDown(const TPoint& APoint, bool AForce);

private:
    bool HasMark() const { return fMarkDropDown && fDropDownMenu != nullptr; }
    void LoadGlyph();
    TPopupMenu* fDropDownMenu = nullptr;
    bool fMarkDropDown = true;
    String fImageListName;
    Integer fImageIndex = -1;
};

// Published: DropDownMenu, MarkDropDown, ImageListName, ImageIndex and the base's.
class TQCLSpeedButton : public TQCLCustSpeedButton {
    QX_CLASS(TQCLSpeedButton, TQCLCustSpeedButton)
    QX_PUBLISHED
public:
    using TQCLCustSpeedButton::TQCLCustSpeedButton;
};
