// The platform's style hook of forms: while a custom style is active it paints a form's caption, frame,
// caption buttons and main-menu bar with the style's window and menu elements, gives the window the style's
// frame, and answers the non-client messages that go with it.
#pragma once

#include "platform/vcl/StyleHooks.h"

class TCustomForm;
class TMenuItem;

class TFormStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TFormStyleHook, TMouseTrackControlStyleHook)
public:
    // The bar that paints a form's main menu in the style, under the caption.
    class TMainMenuBarStyleHook : public TObject {
        QX_CLASS(TMainMenuBarStyleHook, TObject)
    public:
        explicit TMainMenuBarStyleHook(TFormStyleHook* owner) : fOwner(owner) {}
        Integer Height() const;
        void Paint(TCanvas* canvas, const TRect& r, bool active);
        // The visible item whose accelerator is Key, clicked; false when none has it.
        bool SelectByKey(Char key);
        // The bar's items as last painted (form coordinates).
        struct TItemRect {
            TMenuItem* Item;
            TRect Rect;
        };
        const std::vector<TItemRect>& ItemRects() const { return fItems; }

    private:
        TFormStyleHook* fOwner;
        std::vector<TItemRect> fItems;
    };

    explicit TFormStyleHook(TWinControl* control);
    ~TFormStyleHook() override;
    void WndProc(TMessage& message) override;
    TCustomForm* Form() const;

protected:
    // Paints caption, frame, buttons and menu bar onto Canvas (window coordinates).
    virtual void PaintNC(TCanvas* canvas);
    virtual void WMNCActivate(TMessage& message);
    virtual void WMNCCalcSize(TMessage& message);
    virtual void WMNCHitTest(TMessage& message);
    virtual void WMSetText(TMessage& message);
    virtual void WMSize(TMessage& message);
    virtual void CMDialogChar(TMessage& message);
    void InvalidateNC();
    void GiveBackControl() override;
    // The style's frame: left, caption (top), right and bottom widths; zero without style or border.
    TRect StyleFrame();
    bool ToolWindowBorder() const;

    // State of the frame painting that descendants read and write.
    TMainMenuBarStyleHook* FMainMenuBarHook = nullptr; // owned
    Integer FWidth = 0;
    Integer FHeight = 0;
    Integer FYOffset = 0;
    Integer FXOffset = 0;
    bool FFormActive = false;
    TRect FCaptionRect;
    TRect FSysMenuButtonRect;
    TRect FCloseButtonRect;
    TRect FMaxButtonRect;
    TRect FMinButtonRect;
    TRect FHelpButtonRect;

private:
    void ApplyFrame();
    // Places the caption's buttons and title for the form's present size (window coordinates), with the
    // style's part of each button placed for the painting.
    void PlaceCaption(std::vector<std::pair<TThemedWindow, TRect>>* faces = nullptr);
    bool fFrameApplied = false;
};
