// The component library's push button: caption alignment, a hyperlink paint style, a one-pixel border of
// background around the styled face, caption bounds, an optimal width for AutoSize, and the style hook that
// paints it in the style manager's named colours while a custom style is active.
#pragma once

#include <memory>

#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/StdCtrls.h"
#include "styles/uVclButtonStyleHook.h"

enum TQCLPaintStyle : uint8_t { bpsButtonStyle, bpsLinkStyle };
QX_DECLARE_ENUM_TYPEINFO(TQCLPaintStyle)

// Button window styles and messages as the platform's buttons know them.
constexpr Cardinal BS_PUSHBUTTON = 0x00, BS_DEFPUSHBUTTON = 0x01;
constexpr Cardinal BM_SETSTYLE = 0x00F4, BCM_GETIMAGELIST = 0x1603;

class TCustomImageList;
class TImageList;

// Where a button's image stands against its caption.
enum TImageAlignment : uint8_t { iaLeft, iaRight, iaTop, iaBottom, iaCenter };
QX_DECLARE_ENUM_TYPEINFO(TImageAlignment)

// The room around a button's image (pixels per side).
class TImageMargins : public TPadding {
    QX_CLASS(TImageMargins, TPadding)
};

// The answer to BCM_GETIMAGELIST.
struct BUTTON_IMAGELIST {
    TCustomImageList* himl = nullptr;
    TRect margin;
    Cardinal uAlign = 0;
};

class TQCLCustButton : public TButton {
    QX_CLASS(TQCLCustButton, TButton)
    QX_PUBLISHED
public:
    explicit TQCLCustButton(TComponent* AOwner = nullptr);

    TAlignment CaptionAlignment() const { return fCaptionAlignment; }
    void SetCaptionAlignment(TAlignment Value);
    TQCLPaintStyle PaintStyle() const { return fPaintStyle; }
    void SetPaintStyle(TQCLPaintStyle Value);
    bool DrawTransparentBorder() const { return fDrawTransparentBorder; }
    void SetDrawTransparentBorder(bool Value);
    Integer CaptionLeft() { return GetCaptionLeft(); }
    Integer CaptionRight() { return GetCaptionRight(); }
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool Value);

    // The button's image: Images[ImageIndex], or the index of the state (disabled, hot, pressed, selected =
    // focused, stylus hot) when that is set; -1 is none. Painted beside the caption after ImageAlignment,
    // ImageMargins around it.
    TCustomImageList* Images() const { return fImages; }
    void SetImages(TCustomImageList* Value);
    Integer ImageIndex() const { return fImageIndexes[0]; }
    void SetImageIndex(Integer Value) { SetIndex(0, Value); }
    Integer DisabledImageIndex() const { return fImageIndexes[1]; }
    void SetDisabledImageIndex(Integer Value) { SetIndex(1, Value); }
    Integer HotImageIndex() const { return fImageIndexes[2]; }
    void SetHotImageIndex(Integer Value) { SetIndex(2, Value); }
    Integer PressedImageIndex() const { return fImageIndexes[3]; }
    void SetPressedImageIndex(Integer Value) { SetIndex(3, Value); }
    Integer SelectedImageIndex() const { return fImageIndexes[4]; }
    void SetSelectedImageIndex(Integer Value) { SetIndex(4, Value); }
    Integer StylusHotImageIndex() const { return fImageIndexes[5]; }
    void SetStylusHotImageIndex(Integer Value) { SetIndex(5, Value); }
    TImageAlignment ImageAlignment() const { return fImageAlignment; }
    void SetImageAlignment(TImageAlignment Value);
    TImageMargins* ImageMargins() const { return fImageMargins.get(); }
    void SetImageMargins(TImageMargins* Value) { fImageMargins->Assign(Value); }
    // The image the button shows now, -1 for none.
    Integer StateImageIndex() const;
    // Where the image goes in the client rectangle R, and R left for the caption.
    TRect ImageRect(TRect& R) const;

    virtual Integer GetOptimalWidthThemed();
    virtual Integer GetOptimalWidthPlain();
    virtual Integer GetOptimalWidthStyled();
    virtual Integer GetCaptionLeft();
    virtual Integer GetCaptionRight();
    virtual Integer LeftJustifyCaptionOffset() { return 10; }
    virtual Integer GetOptimalWidth();

    bool IsCaptionStored() const;
    void SetName(const String& Value) override;
    void Dispatch(TMessage& message) override;
    ~TQCLCustButton() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void PaintWindow(HDC dc) override;
    // With AutoSize the width follows the caption.
    virtual void AdjustSize();
    void ActionChange(TObject* Sender, bool CheckDefaults) override;
    // The library's link: hints with the action's shortcut.
    std::unique_ptr<TControlActionLink> CreateActionLink() override;

private:
    TAlignment fCaptionAlignment = taCenter;
    bool fDrawTransparentBorder = true;
    TQCLPaintStyle fPaintStyle = bpsButtonStyle;
    bool fAutoSize = false;
    void SetIndex(Integer AState, Integer Value);
    void ImageMarginsChange(TObject*) { Invalidate(); }
    TCustomImageList* fImages = nullptr;
    Integer fImageIndexes[6] = {-1, -1, -1, -1, -1, -1};
    TImageAlignment fImageAlignment = iaLeft;
    std::unique_ptr<TImageMargins> fImageMargins;
    // what BCM_GETIMAGELIST answers: the image of the present state as image 0
    std::unique_ptr<TImageList> fStateImages;
    bool fImagePressed = false;
    bool fImageHot = false;
};

// Published: CaptionAlignment, PaintStyle, AutoSize and the platform button's properties.
class TQCLButton : public TQCLCustButton {
    QX_CLASS(TQCLButton, TQCLCustButton)
public:
    using TQCLCustButton::TQCLCustButton;
};

class TQCLButtonStyleHook : public TVclButtonStyleHook {
    QX_CLASS(TQCLButtonStyleHook, TVclButtonStyleHook)
public:
    explicit TQCLButtonStyleHook(TWinControl* AControl);
    void WndProc(TMessage& message) override;
    // 1: the window style says default push button, 0: a non-default one, -1: unknown.
    Integer DefaultByStyle() const { return fDefaultByStyle; }

protected:
    void Paint(TCanvas* Canvas) override;
    // Styled text in the element's text colour and the control's font.
    void DrawControlText(TCanvas* Canvas, const TThemedElementDetails& Details, const String& Text, TRect& R,
                         Cardinal Flags);

private:
    Integer fDefaultByStyle = -1;
};

// Unit start and end: the hook of TQCLButton; the class known to component streams.
void InitializeQCLButton();
void FinalizeQCLButton();
