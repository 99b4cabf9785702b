// The component library's single-line edit: the masked edit bound to one dataset field (data-protection
// mask and read-only rule, guarded clipboard operations, Enter and Escape for the form), with a popup window
// it drops below itself; the buttoned edit with one image button inside its right end; and the style hook
// that paints the edits' frames in the style manager's named colours under a custom style.
#pragma once

#include <memory>

#include "controls/uDataSetLinks.h"
#include "controls/uQCLPopupWindow.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StyleHooks.h"
#include "profiler/iProfiler.h"

class TQCLCustEdit : public TCustomMaskEdit,
                     public IQxCorrectDataProtectionAccessible,
                     public IQxDataLinkControl {
    QX_CLASS(TQCLCustEdit, TCustomMaskEdit)
    QX_PUBLISHED
    QX_UNCOUNTED_INTERFACE()
public:
    explicit TQCLCustEdit(TComponent* AOwner = nullptr);
    ~TQCLCustEdit() override;

    String DataField() const;
    void SetDataField(const String& Value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TField* Field() const;
    TQxFieldDataLink* DataLink() const { return fDataLink.get(); }
    // The link's read-only state while it has a data source, else the window's.
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    void SetEnabled(bool Value) override;
    bool ShowFrameOnFocus() const { return fShowFrameOnFocus; }
    void SetShowFrameOnFocus(bool Value) { fShowFrameOnFocus = Value; }
    bool AutoSelectOnEnter() const { return fAutoSelectOnEnter; }
    void SetAutoSelectOnEnter(bool Value) { fAutoSelectOnEnter = Value; }
    // Whether the edit considers itself focused.
    bool EditFocused() const { return fFocused; }
    bool IsTextStored() const;

    void CorrectDataProtectionAccessible() override;
    bool IsDataLinkBound() override;
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;

    // Popup protocol.
    TQCLPopupWindow* GetPopup();
    void FreePopup();
    virtual bool IsDroppedDown();
    virtual void DropDown(bool ADisableEdit);
    virtual void CloseUp(bool Accept);
    bool AcceptPopupValue();
    TPoint PopupPosition(TQCLPopupWindow* APopup);
    void RecreateCaret();
    Integer GetTextHeight();
    // With a single border the height follows the font: its line and the border's room (8 pixels with the 3-D
    // look, 6 without), whenever the font or the look changes.
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool Value);
    void AdjustHeight();

    void Loaded() override;
    void SetName(const String& Value) override;
    bool ExecuteAction(TBasicAction* Action) override;
    bool UpdateAction(TBasicAction* Action) override;
    bool UseRightToLeftAlignment() const override;
    bool EditCanModify() override;
    void Reset() override;
    void Dispatch(TMessage& message) override;

protected:
    virtual void DataFieldChanged() {}
    virtual void DataSourceChanged() {}
    virtual bool DataLinkQuery() { return false; }
    virtual void DoValidateEdit() { ValidateEdit(); }
    virtual void UpdateFieldText();
    virtual void DoActiveChange(TObject*) {}
    virtual void DataLinkActivated() {}
    virtual void DoDataChange(TObject*) {}
    virtual void ShowFieldValue();
    virtual void DoEditingChange(TObject*) {}
    virtual void ApplyLinkReadOnly();
    virtual void SetEditReadOnly(bool Value) { TCustomEdit::SetReadOnly(Value); }
    virtual TQCLPopupWindow* CreatePopup() { return nullptr; }
    virtual void DoDropDown() {}
    virtual void DoCloseUp() {}
    virtual bool CanApplyPopupValue() { return false; }
    virtual void ApplyPopupValue() {}
    virtual bool AcceptOnPopupCancel() { return false; }
    virtual bool IsChangePending() { return false; }
    virtual bool IsValidChar(Char Key);
    virtual bool CanExitEdit() { return true; }
    virtual void UpdateState() {}
    virtual void CheckEditCursor() { CheckCursor(); }
    virtual void DoEditActionFailed() {}
    virtual void DoAfterPaste() {}
    virtual void DoAfterCut() {}
    virtual void DoAfterUndo() {}
    virtual void DoAfterClear() {}
    virtual void CheckPaste();
    virtual void CheckCut();
    virtual void CheckUndo();
    virtual void CheckClear();
    virtual void DoUnlinkedTextChange() {}
    virtual void DoTextChanged() {}

    void CreateDataLink();
    void ShowPopup();
    void SetFocused(bool Value);
    void Change() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    // Enter and Escape are the edit's (DLGC_WANTALLKEYS): it hands them to the form itself when it types them.
    bool WantsKey(Word Key) const override { return Key == VK_RETURN || Key == VK_ESCAPE; }
    void Notification(TComponent* AComponent, TOperation Operation) override;

    bool fDisableWhispererWindowUpdate = false;
    bool fDisableEditOnPopup = false;
    bool fForcedFocusOnPopupClose = true;

private:
    bool fAutoSize = true;
    bool Bound() const;
    bool DataSetEditing() const;
    void DataChange(TObject* Sender);
    void EditingChange(TObject* Sender);
    void ActiveChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void CMEnter(TMessage& message);
    void CMExit(TMessage& message);
    // The guarded frame of WM_CUT, WM_PASTE, WM_CLEAR and WM_UNDO.
    void GuardedEditAction(TMessage& message);

    std::unique_ptr<TQxFieldDataLink> fDataLink;
    bool fShowFrameOnFocus = true;
    bool fFocused = false;
    bool fAutoSelectOnEnter = false;
    bool fBaseReadOnly = false;
    TQCLPopupWindow* fPopup = nullptr;
};

class TQCLCustButtonedEdit;

class IQCLEditButton : public IInterface {
public:
    QX_INTERFACE_ID("{0E3C7B0A-4D8E-4B9A-9F41-6C2B1A7D5E11}")
    virtual Integer Width() = 0;
};

class IQCLButtonInCustomEdit : public IInterface {
public:
    QX_INTERFACE_ID("{7A9D3C55-1B2E-4F6A-8C0D-3E4F5A6B7C82}")
    virtual IQCLEditButton* GetEditButton() = 0;
};

class TQCLEditButton : public TPersistent, public IQCLEditButton {
    QX_CLASS(TQCLEditButton, TPersistent)
    QX_PUBLISHED
    QX_UNCOUNTED_INTERFACE()
public:
    // The speed button has a state type of the same name; this one stays the button's own.
    enum TButtonState : uint8_t { bsNormal, bsHot, bsPushed };
    // The small child window that shows the button's image and takes the mouse.
    class TGlyph : public TCustomControl {
        QX_CLASS(TGlyph, TCustomControl)
    public:
        explicit TGlyph(TQCLEditButton* AButton);
        ~TGlyph() override;
        TButtonState State() const { return fState; }
        // The image to draw now (-1: none).
        Integer GetCurrentImageIndex();
        void ForgetImage() { fBitMapIndexLoaded = -1; }
        void Click() override;
        void WndProc(TMessage& message) override;
        TBitmap* Bitmap() const { return fBitMap.get(); }

    protected:
        void CreateParams(TCreateParams& Params) override;
        void CreateWnd() override;
        void Paint() override;
        void PaintGlyph(const TRect& ARect);
        void LoadGlyphBitmap(Integer AIndex);

    private:
        TQCLEditButton* fButton;
        TButtonState fState = bsNormal;
        std::unique_ptr<TBitmap> fBitMap;
        Integer fBitMapIndexLoaded = -1;
    };

    explicit TQCLEditButton(TQCLCustButtonedEdit* EditControl);
    ~TQCLEditButton() override;
    void Assign(TPersistent* Source) override;
    TGlyph* Glyph() const { return FGlyph; }
    TQCLCustButtonedEdit* EditControl() const { return FEditControl; }
    TComponent* GetOwner() const;
    void Click();
    void UpdateBounds();
    TCustomImageList* GetImages() const;

    bool Visible() const;
    void SetVisible(bool Value);
    bool Enabled() const;
    void SetEnabled(bool Value);
    String Hint() const;
    void SetHint(const String& Value);
    Integer Width() override;
    Integer ImageWidth() const { return fImageWidth; }
    void SetImageWidth(Integer Value);
    Integer ImageIndex() const { return FImageIndex; }
    void SetImageIndex(Integer Value);
    Integer DisabledImageIndex() const { return FDisabledImageIndex; }
    void SetDisabledImageIndex(Integer Value);
    Integer HotImageIndex() const { return FHotImageIndex; }
    void SetHotImageIndex(Integer Value);
    Integer PressedImageIndex() const { return FPressedImageIndex; }
    void SetPressedImageIndex(Integer Value);
    TPopupMenu* DropDownMenu() const { return FDropDownMenuAlive ? FDropDownMenu : nullptr; }
    // The edit hears when the menu goes, wherever the menu lives.
    void SetDropDownMenu(TPopupMenu* Value);
    bool MouseHot() const { return fMouseHot; }
    void SetMouseHot(bool Value) { fMouseHot = Value; }

private:
    Integer FImageIndex = -1, FDisabledImageIndex = -1, FHotImageIndex = -1, FPressedImageIndex = -1;
    TPopupMenu* FDropDownMenu = nullptr;
    // Also watched: the edit's notices of the menu end when the menu was its popup menu too and it took another.
    TSurvival FDropDownMenuAlive{nullptr};
    TQCLCustButtonedEdit* FEditControl;
    TGlyph* FGlyph = nullptr;
    Integer fImageWidth = 16;
    bool fMouseHot = false;
};

// The fill behind the button image that means none.
constexpr TColor cNoButtonFill = TColor(0xFF00FF);

class TQCLCustButtonedEdit : public TQCLCustEdit, public IQCLButtonInCustomEdit {
    QX_CLASS(TQCLCustButtonedEdit, TQCLCustEdit)
public:
    explicit TQCLCustButtonedEdit(TComponent* AOwner = nullptr);
    ~TQCLCustButtonedEdit() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    TQCLEditButton* Button() const { return FButton.get(); }
    void SetButton(TQCLEditButton* Value) { FButton->Assign(Value); }
    // The image list: the assigned one, or under a custom style the service's "ComponentImages".
    TCustomImageList* GetImages();
    void SetImages(TCustomImageList* Value);
    TShortCut ClickKey() const { return fClickKey; }
    void SetClickKey(TShortCut Value) { fClickKey = Value; }
    TColor EditButtonNormalColor() const { return fEditButtonNormalColor; }
    TColor EditButtonDisabledColor() const { return fEditButtonDisabledColor; }
    TColor EditButtonHotColor() const { return fEditButtonHotColor; }
    TColor EditButtonFocusedColor() const { return fEditButtonFocusedColor; }
    IQCLEditButton* GetEditButton() override { return FButton.get(); }
    // Applies the margins that keep the text off the button.
    void UpdateEditMargins();
    void GlyphClick(TObject* Sender);
    virtual void ButtonClick();
    virtual void DoButtonClick();
    TNotifyEvent OnButtonClick;
    void Dispatch(TMessage& message) override;
    void Loaded() override;

protected:
    virtual void SetDefaultButtonImages();
    virtual void SetDefaultButtonColors();
    void KeyDown(Word& Key, TShiftState Shift) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CreateWnd() override;

    TColor fEditButtonNormalColor = 0, fEditButtonDisabledColor = 0, fEditButtonHotColor = 0,
           fEditButtonFocusedColor = 0;
    IPtr<IQxProfiler> fProfiler;

private:
    void ImageListChange(TObject* Sender);

    TCustomImageList* FImages = nullptr;
    std::unique_ptr<TChangeLink> FImageChangeLink;
    std::unique_ptr<TQCLEditButton> FButton;
    TShortCut fClickKey = 32808;
};

class TQCLEdit : public TQCLCustButtonedEdit {
    QX_CLASS(TQCLEdit, TQCLCustButtonedEdit)
    QX_PUBLISHED
public:
    using TQCLCustButtonedEdit::TQCLCustButtonedEdit;
};

class TQCLCustEditStyleHook : public TStyleHook {
    QX_CLASS(TQCLCustEditStyleHook, TStyleHook)
public:
    explicit TQCLCustEditStyleHook(TWinControl* AControl);
    static void GetEditColors(TWinControl* AControl, TColor& AFontColor, TColor& ABrushColor);
    // The named colour of the frame now.
    String FrameColorName();
    void WndProc(TMessage& message) override;
    TColor FontColor = clWindowText;
    TColor BrushColor = clWindow;

protected:
    void PaintBackground(TCanvas* canvas) override;
    virtual void PaintNC(HDC dc);
    void UpdateColors();
};

// Whether a custom (non-system) style is in force.
bool QCLCustomStyleActive();

// Registers the edit's style hook for TQCLEdit (counted) and makes the edits known to component streams.
void InitializeQCLEdit();
void FinalizeQCLEdit();
