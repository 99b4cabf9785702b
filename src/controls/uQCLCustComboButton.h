// The combo button: a push button with a drop-down part at its right edge. The main part runs a command, the
// drop-down part (or Alt+Down) opens a popup menu of the items; linked to a multi action it shows its items.
#pragma once

#include <memory>

#include "controls/uQCLButton.h"
#include "controls/uQCLMultiAction.h"

class TQCLPopupMenu;

enum TMouseButtonPart : uint8_t { mbpMain, mbpPopup };

class TQCLCustComboButton : public TQCLCustButton {
    QX_CLASS(TQCLCustComboButton, TQCLCustButton)
    QX_PUBLISHED
public:
    explicit TQCLCustComboButton(TComponent* AOwner = nullptr);
    ~TQCLCustComboButton() override;
    TQCLPopupMenu* Popup() const { return fPopup; }
    TStringList* Items() const { return fItems.get(); }
    void SetItems(TStrings* Value) { fItems->Assign(Value); }
    bool ForcedMenu() const { return fForcedMenu; }
    void SetForcedMenu(bool Value) { fForcedMenu = Value; Invalidate(); }
    bool PopupOnly() const { return fPopupOnly; }
    void SetPopupOnly(bool Value) { fPopupOnly = Value; }
    const String& SubItemsDelimiter() const { return fSubItemsDelimiter; }
    void SetSubItemsDelimiter(const String& Value);
    bool DoNotPopupMenu() const { return fDoNotPopupMenu; }
    void SetDoNotPopupMenu(bool Value) { fDoNotPopupMenu = Value; }
    Integer PopupWidth() const { return fPopupWidth; }
    void SetPopupWidth(Integer Value) { fPopupWidth = Value; Invalidate(); }
    TMouseButtonPart MouseButtonPart() const { return fMouseButtonPart; }
    bool HasDropDown() const { return fItems->Count() > 1 || fForcedMenu; }
    TComboButtonOnClickEvent OnClick;
    TComboButtonOnPopupEvent OnPopup;

    void DropDown();
    void ShowPopup();
    void Click() override;
    virtual void DoClick(TObject* Sender, Integer Index);
    virtual void ApplyExtendedShortCut(TMenuItem* AItem);
    void RebuildPopup(TObject* Sender = nullptr);
    Integer GetCaptionRight() override;
    Integer GetOptimalWidth() override;
    void Dispatch(TMessage& message) override;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void ActionChange(TObject* Sender, bool CheckDefaults) override;
    // The window is an owner-drawn button: the face comes from DrawItem.
    void CreateParams(TCreateParams& Params) override;

private:
    void PopupItemClick(TObject* Sender);
    // The styled face of both parts (CN_DRAWITEM).
    void DrawItem(const DRAWITEMSTRUCT& AItem);
    // The arrow of the plain face, without style services.
    void DrawPlainArrow(HDC dc);
    TQCLPopupMenu* fPopup = nullptr;
    std::unique_ptr<TStringList> fItems;
    bool fForcedMenu = false;
    bool fPopupOnly = false;
    String fSubItemsDelimiter;
    bool fDoNotPopupMenu = false;
    Integer fPopupWidth = 20;
    TMouseButtonPart fMouseButtonPart = mbpMain;
    bool fMouseInControl = false;
    // The focused/default look.
    bool fIsFocused = false;

protected:
    // starts at its declared default, so that a form file keeps the flag either way
    bool fParentFont = true;
};

class TQCLComboButton : public TQCLCustComboButton {
    QX_CLASS(TQCLComboButton, TQCLCustComboButton)
    QX_PUBLISHED
public:
    using TQCLCustComboButton::TQCLCustComboButton;
    // The button's own flag, kept for the form files: the font is written only while it is on.
    bool OwnParentFont() const { return fParentFont; }
    void SetOwnParentFont(bool Value) { fParentFont = Value; }
    bool IsOwnFontStored() const { return fParentFont; }
};

// The button's hook under a custom style: the library button's face, and the down arrow of the drop-down
// part in the font colour when there are at least two items.
class TQCLCustComboButtonStyleHook : public TQCLButtonStyleHook {
    QX_CLASS(TQCLCustComboButtonStyleHook, TQCLButtonStyleHook)
public:
    using TQCLButtonStyleHook::TQCLButtonStyleHook;

protected:
    void Paint(TCanvas* Canvas) override;
};

// Registers the hook for TQCLComboButton (counted).
void InitializeQCLComboButton();
void FinalizeQCLComboButton();

// The action that stands for a separator line in menus and control boxes.
class TQCLCustSeparatorAction : public TQCLCustAction {
    QX_CLASS(TQCLCustSeparatorAction, TQCLCustAction)
public:
    using TQCLCustAction::TQCLCustAction;
    TMenuItem* CreateMenuItem() override;
};

// The check action: a control box shows it as a check box.
class TQCLCustCheckAction : public TQCLAction {
    QX_CLASS(TQCLCustCheckAction, TQCLAction)
public:
    using TQCLAction::TQCLAction;
};
