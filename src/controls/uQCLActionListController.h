// The action-list controller: turns an action list into user interface, a control per shown action in a
// control box, a menu item per action under a parent menu item, and the actions' tool controls wired. Kept-apart
// actions go to a box at the far end and behind a separator at the end of the menu; actions that share a
// shortcut give it up while disabled, so that the enabled one owns the key.
#pragma once

#include <memory>

#include "controls/uQCLAction.h"
#include "controls/uQCLControlBox.h"
#include "platform/rtl/StringList.h"

class TMenuItem;
class TQCLButton;
class TQCLCheckBox;
class TQCLPanel;
class TQCLComboButton;

class TQCLCustActionListController : public TComponent {
    QX_CLASS(TQCLCustActionListController, TComponent)
    QX_PUBLISHED
public:
    explicit TQCLCustActionListController(TComponent* AOwner = nullptr);
    ~TQCLCustActionListController() override;

    TActionList* ActionList() const { return fActionList; }
    void SetActionList(TActionList* Value);
    TQCLControlBox* ControlBox() const { return fControlBox; }
    void SetControlBox(TQCLControlBox* Value);
    TMenuItem* MenuItem() const { return fMenuItem; }
    void SetMenuItem(TMenuItem* Value);
    bool HiddenControlBox() const { return fHiddenControlBox; }
    void SetHiddenControlBox(bool Value);
    Integer ButtonHeight() const { return fButtonHeight; }
    void SetButtonHeight(Integer Value) { fButtonHeight = Value; }
    Integer SeparatorHeight() const { return fSeparatorHeight; }
    void SetSeparatorHeight(Integer Value) { fSeparatorHeight = Value; }
    Integer MarginWidth() const { return fMarginWidth; }
    void SetMarginWidth(Integer Value) { fMarginWidth = Value; }
    Integer ControlsDistance() const { return fControlsDistance; }
    void SetControlsDistance(Integer Value) { fControlsDistance = Value; }
    TQCLPrepareActionEvent OnPrepare;

    void RefreshActions();
    // What the last rebuild made (for the form and tests).
    TQCLControlBox* KeepApartBox() const { return fKeepApartBox; }
    Integer CreatedControlCount() const { return Integer(fControls.size()); }
    TControl* CreatedControls(Integer I) const { return fControls[size_t(I)]; }
    Integer CreatedMenuItemCount() const { return Integer(fMenuItems.size()); }

    virtual bool PrepareAction(TContainedAction* AAction);
    virtual TControl* CreateControl(TContainedAction*) { return nullptr; }
    virtual void ControlAdded(TContainedAction*, TControl*) {}
    virtual TMenuItem* CreateMenuItem(TContainedAction*) { return nullptr; }
    virtual TControl* GetToolControl(TContainedAction*) { return nullptr; }
    virtual TQCLControlBox* NewKeepApartBox() = 0;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ClearControls();

private:
    void FreeControls();
    void FreeMenuItems();
    void PlaceAtEnd(TControl* AControl, TQCLCustControlBox* ABox);
    TActionList* fActionList = nullptr;
    TQCLControlBox* fControlBox = nullptr;
    TMenuItem* fMenuItem = nullptr;
    std::vector<TControl*> fControls;
    std::vector<TMenuItem*> fMenuItems;
    std::vector<TControl*> fToolControls;
    TQCLControlBox* fKeepApartBox = nullptr;
    // -1 while the controller has not hidden the box.
    Integer fHiddenControlBoxWidth = -1;
    bool fRefreshActionsIsRunning = false;
    // The box whose realigning a running rebuild stopped; it is the control box (a replaced one resumes at once).
    TQCLControlBox* fAlignStoppedBox = nullptr;
    std::unique_ptr<TStringList> fActiveShortCut;
    Integer fButtonHeight = 25;
    Integer fSeparatorHeight = 2;
    Integer fMarginWidth = 10;
    Integer fControlsDistance = 8;
    // Starts as the streamed default says, so that a stored True is not lost on reload.
    bool fHiddenControlBox = true;
};

class TQCLActionListController : public TQCLCustActionListController {
    QX_CLASS(TQCLActionListController, TQCLCustActionListController)
public:
    using TQCLCustActionListController::TQCLCustActionListController;
    bool PrepareAction(TContainedAction* AAction) override;
    TControl* CreateControl(TContainedAction* AAction) override;
    void ControlAdded(TContainedAction* AAction, TControl* AControl) override;
    TMenuItem* CreateMenuItem(TContainedAction* AAction) override;
    TControl* GetToolControl(TContainedAction* AAction) override;
    TQCLControlBox* NewKeepApartBox() override;
    // The classes of the controls built, in the order the controller uses them: the box for the actions kept
    // apart, plain actions, check actions, separators, multi actions. A descendant names its own classes
    // (registered with the class registry, or publishing their own table); they descend from the library's.
    virtual TClass GetControlBoxClass();
    virtual TClass GetButtonClass();
    virtual TClass GetCheckBoxClass();
    virtual TClass GetPanelClass();
    virtual TClass GetComboButtonClass();
    virtual TQCLButton* NewButton(TComponent* AOwner);
    virtual TQCLCheckBox* NewCheckBox(TComponent* AOwner);
    virtual TQCLPanel* NewSeparator(TComponent* AOwner);
    virtual TQCLComboButton* NewComboButton(TComponent* AOwner);
};

void InitializeQCLActionListController();
