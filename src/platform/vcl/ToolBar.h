// The tool bar: tool buttons laid out in a row (plain, check, drop-down with a separate arrow part,
// separators), images from the bar's image lists, captions under or beside them, the hot button, and the
// drop-down notification (TBN_DROPDOWN) whose default handling drops the button's menu down below it.
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/StyleHooks.h"

class TCustomImageList;
class TPopupMenu;
class TToolBar;

enum TToolButtonStyle : uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider, tbsTextButton };
QX_DECLARE_ENUM_TYPEINFO(TToolButtonStyle)
enum TEdgeBorder : uint8_t { ebLeft, ebTop, ebRight, ebBottom };
using TEdgeBorders = TSet<TEdgeBorder>;
enum TTBDrawingStyle : uint8_t { dsNormal, dsGradient };

constexpr Integer TBN_DROPDOWN = -710;
constexpr Cardinal TB_GETHOTITEM = WM_USER + 71, TB_SETHOTITEM = WM_USER + 72;
// The notification of a tool bar about one of its buttons.
struct NMTOOLBAR {
    NMHDR hdr;
    Integer iItem = -1;
};

// Published: Caption (shown beside or under its image) and TControl's.
class TToolButton : public TGraphicControl {
    QX_CLASS(TToolButton, TGraphicControl)
    QX_PUBLISHED
public:
    explicit TToolButton(TComponent* AOwner = nullptr);
    TToolButtonStyle Style() const { return fStyle; }
    void SetStyle(TToolButtonStyle v);
    Integer ImageIndex() const { return fImageIndex; }
    void SetImageIndex(Integer v) { fImageIndex = v; Invalidate(); }
    bool Down() const { return fDown; }
    void SetDown(bool v) { fDown = v; Invalidate(); }
    TPopupMenu* DropdownMenu() const { return fDropdownMenu; }
    void SetDropdownMenu(TPopupMenu* v) { fDropdownMenu = v; }
    // Pressed by the mouse at the moment.
    bool Pressed() const { return fPressed; }
    // The bar's index of the button.
    Integer Index() const;
    TToolBar* ToolBar() const;
    void Click() override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void ActionChange(TObject* Sender, bool CheckDefaults) override;

private:
    TToolButtonStyle fStyle = tbsButton;
    Integer fImageIndex = -1;
    bool fDown = false;
    bool fPressed = false;
    TPopupMenu* fDropdownMenu = nullptr;
};

// Published: Images, ShowCaptions, List, EdgeBorders, DrawingStyle, ButtonWidth, ButtonHeight and TWinControl's.
class TToolBar : public TWinControl {
    QX_CLASS(TToolBar, TWinControl)
public:
    explicit TToolBar(TComponent* AOwner = nullptr);
    Integer ButtonCount() const;
    // The buttons in their order along the bar.
    TToolButton* Buttons(Integer Index) const;
    TCustomImageList* Images() const { return fImages; }
    // The bar forgets a list that is destroyed before it.
    void SetImages(TCustomImageList* v);
    TCustomImageList* DisabledImages() const { return fDisabledImages; }
    void SetDisabledImages(TCustomImageList* v);
    TCustomImageList* HotImages() const { return fHotImages; }
    void SetHotImages(TCustomImageList* v);
    // These setters end with the realign: nothing of the bar is touched after its handlers.
    bool ShowCaptions() const { return fShowCaptions; }
    void SetShowCaptions(bool v) { fShowCaptions = v; static_cast<void>(Realign()); }
    // Captions beside the images instead of under them.
    bool List() const { return fList; }
    void SetList(bool v) { fList = v; static_cast<void>(Realign()); }
    TEdgeBorders EdgeBorders() const { return fEdgeBorders; }
    void SetEdgeBorders(TEdgeBorders v) { fEdgeBorders = v; Invalidate(); }
    TTBDrawingStyle DrawingStyle() const { return fDrawingStyle; }
    void SetDrawingStyle(TTBDrawingStyle v) { fDrawingStyle = v; Invalidate(); }
    Integer ButtonWidth() const { return fButtonWidth; }
    void SetButtonWidth(Integer v) { fButtonWidth = v; static_cast<void>(Realign()); }
    Integer ButtonHeight() const { return fButtonHeight; }
    void SetButtonHeight(Integer v) { fButtonHeight = v; static_cast<void>(Realign()); }
    // The width of a drop-down button's arrow part.
    Integer DropDownWidth() const { return 15; }
    Integer HotItem() const { return fHotItem; }
    // Sends the drop-down notification of a button (as the arrow part's click does).
    void DropDownButton(TToolButton* AButton);
    [[nodiscard]] bool AlignControls(TControl* AControl, TRect& Rect) override;
    void Dispatch(TMessage& message) override;

protected:
    void PaintWindow(HDC dc) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void SetImageList(TCustomImageList*& AField, TCustomImageList* AValue);
    TCustomImageList* fImages = nullptr;
    TCustomImageList* fDisabledImages = nullptr;
    TCustomImageList* fHotImages = nullptr;
    bool fShowCaptions = false;
    bool fList = false;
    TEdgeBorders fEdgeBorders{ebTop};
    TTBDrawingStyle fDrawingStyle = dsNormal;
    Integer fButtonWidth = 23;
    Integer fButtonHeight = 22;
    Integer fHotItem = -1;
};
