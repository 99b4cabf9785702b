// The component library's panel: its background from a colour kind (the style's panel colour, wizard white,
// tab-sheet grey, a named colour, the parent's, the form title's or its own), the text colour of labels on
// it, a part in the overlap of tab-strip bands, and the layout of a modal dialog's bottom button bar.
#pragma once

#include <memory>
#include <vector>

#include "controls/iControls.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLOverlapControl.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/WinBevel.h"

enum TQCLPanelColor : uint8_t {
    pcDefault, pcCustom, pcWizardWhite, pcTabSheetGray, pcStyleDefined, pcTransparent, pcFormTitleBackground,
    pcCustomStrict
};
QX_DECLARE_ENUM_TYPEINFO(TQCLPanelColor)

// The framework's form-activation notification (wParam 1: active).
constexpr Cardinal QM_FORMACTIVATION = 17448;
constexpr Cardinal PRF_CHECKVISIBLE = 0x1;

using TQCLCustPanelOnWndProcPropertyMethod = TMethodEvent<TMessage&>;

// Where a panel's caption sits vertically (kept for the form files: the panel centres its caption).
enum TVerticalAlignment : uint8_t { taAlignTop, taAlignBottom, taVerticalCenter };
QX_DECLARE_ENUM_TYPEINFO(TVerticalAlignment)

class TQCLCustPanel : public TCustomPanel,
                      public IQCLOverlappedControlInfo,
                      public IQCLOverlappedControl,
                      public IQCLCustPanelBackgroundColor,
                      public IQxWinControl,
                      public IQxLabelOnPanel {
    QX_CLASS(TQCLCustPanel, TCustomPanel)
    QX_PUBLISHED
public:
    using TQCLPanelColor = ::TQCLPanelColor;
    explicit TQCLCustPanel(TComponent* AOwner = nullptr);
    ~TQCLCustPanel() override;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    TQCLPanelColor PanelColor() const { return fPanelColor; }
    void SetPanelColor(TQCLPanelColor Value);
    const String& ColorStyleDefName() const { return fColorStyleDefName; }
    void SetColorStyleDefName(const String& Value);
    bool PaintBorder() const { return fPaintBorder; }
    void SetPaintBorder(bool Value);
    bool BottomInModalDialog() const { return fBottomInModalDialog; }
    void SetBottomInModalDialog(bool Value) { fBottomInModalDialog = Value; }
    bool DesignFrame() const { return fDesignFrame; }
    void SetDesignFrame(bool Value) { fDesignFrame = Value; }
    bool FormActive() const { return fFormActive; }
    TFormBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment Value) {
        fAlignment = Value;
        Invalidate();
    }
    TQCLCustPanelOnWndProcPropertyMethod OnWndProc;
    // Kept for the form files: the whole panel is painted again after any change of size (FullRepaint), and
    // there is no in-place activation of embedded objects to keep it from (Locked).
    bool FullRepaint() const { return fFullRepaint; }
    void SetFullRepaint(bool Value) { fFullRepaint = Value; }
    bool Locked() const { return fLocked; }
    void SetLocked(bool Value) { fLocked = Value; }
    // The panel takes the size its children need (their extent, the aligned ones' sums) after each layout.
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool Value);
    // A bevel in the frame, inside the border and outside the panel's own bevels (none unless BevelKind is
    // set); the client area leaves its room.
    TBevelKind BevelKind() const { return fFrameBevel.Kind; }
    void SetBevelKind(TBevelKind Value);
    TBevelEdges BevelEdges() const { return fFrameBevel.Edges; }
    void SetBevelEdges(TBevelEdges Value);
    TVerticalAlignment VerticalAlignment() const { return fVerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment Value) { fVerticalAlignment = Value; }

    void BottomInModalDialogAdjust();
    Integer GetOptimalWidth();
    bool IsCaptionStored() const;
    void Loaded() override;
    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;

    // IQCLCustPanelBackgroundColor
    TColor GetBackgroundColor() override;
    // IQxWinControl
    TWinControl* GetParent() override { return ParentWin(); }
    using TCustomPanel::SetParent;
    void SetParent(TWinControl* AParent) override { TCustomPanel::SetParent(AParent); }
    TWinControl* GetControl() override { return this; }
    String TabbedParentPath() override;
    bool IsOnVisiblePage() override;
    // IQxLabelOnPanel
    bool GetLabelFontColor(TColor& AColor) override;
    // IQCLOverlappedControlInfo
    TPoint GetScreenOrigin() override;
    TRect GetOverlapBand(const TRect& ARect, TQCLOverlappingDirection ADirection) override;
    HWND GetOverlapHandle() override { return Handle(); }
    TRect GetContentArea() override;
    TColor GetOverlapColor() override { return GetBackgroundColor(); }
    // IQCLOverlappedControl
    bool AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection, TColor AColor) override;
    void RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) override;
    void RefreshOverlaps() override;

    // The layout of a bottom button bar: one node per control of the subtree, laid out from the right (or
    // from the left in a left-aligned inner panel) with fixed gaps.
    class TAdjustInModalDialog {
    public:
        TAdjustInModalDialog(TControl* AControl, bool AHasParent);
        static void Adjust(TControl* AControl);
        static Integer GetOptimalWidth(TControl* AControl);

    private:
        void Prepare();
        void Layout();
        Integer OptimalWidth() const;
        void ArrangeFromLeft();
        void ArrangeFromRight();
        bool FHasParent;
        TAlign FAlign;
        Integer FTop, FLeft, FWidth, FHeight;
        TControl* FControl;
        std::vector<std::unique_ptr<TAdjustInModalDialog>> FControls;
    };

protected:
    virtual void PanelColorChanged() {}
    virtual void StyleChanged();
    void Paint() override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void PaintNonClient(HDC dc) override;
    [[nodiscard]] bool AlignControls(TControl* AControl, TRect& ARect) override;
    void NonAlignedChildChanged(TControl* AChild) override;
    void ActionChange(TObject* Sender, bool CheckDefaults) override;

private:
    void LoadStyleDefColor();
    // The size the children need, or the present one where none of them decides it.
    TSize AutoSizeExtent();
    bool fAutoSize = false;
    bool fAutoSizing = false;
    TWinBevel fFrameBevel;
    TQCLPanelColor fPanelColor = pcDefault;
    String fColorStyleDefName;
    TColor fStyleDefColor = 0;
    bool fPaintBorder = false;
    bool fDesignFrame = true;
    bool fFormActive = false;
    bool fBottomInModalDialog = false;
    IPtr<IQCLOverlappedControl> fOverlappedExecutor;
    TFormBorderStyle fBorderStyle = bsNone;
    bool fAdjusting = false;
    bool fFullRepaint = true;
    bool fLocked = false;
    TVerticalAlignment fVerticalAlignment = taVerticalCenter;
    TAlignment fAlignment = taCenter;
};

class TQCLPanel : public TQCLCustPanel {
    QX_CLASS(TQCLPanel, TQCLCustPanel)
public:
    using TQCLCustPanel::TQCLCustPanel;
};

// The base of the information lines under grids.
class TQCLInfoGridPanel : public TQCLPanel {
    QX_CLASS(TQCLInfoGridPanel, TQCLPanel)
public:
    using TQCLPanel::TQCLPanel;
};

// Makes TQCLPanel known to component streams.
void RegisterQCLPanel();
