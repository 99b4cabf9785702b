// The component library's push button: caption alignment, a hyperlink paint style, a one-pixel border of
// background around the styled face, caption bounds, an optimal width for AutoSize, and the style hook that
// paints it in the style manager's named colours while a custom style is active.
#pragma once

#include "platform/vcl/StdCtrls.h"
#include "styles/uVclButtonStyleHook.h"

enum TQCLPaintStyle : uint8_t { bpsButtonStyle, bpsLinkStyle };
QX_DECLARE_ENUM_TYPEINFO(TQCLPaintStyle)

// Button window styles and messages as the platform's buttons know them.
constexpr Cardinal BS_PUSHBUTTON = 0x00, BS_DEFPUSHBUTTON = 0x01;
constexpr Cardinal BM_SETSTYLE = 0x00F4, BCM_GETIMAGELIST = 0x1603;

class TCustomImageList;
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

protected:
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
