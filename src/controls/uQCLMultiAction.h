// The multi action: an action of the component library with a list of items, one of which it executes. In a
// menu it is a menu item whose sub-items are the items (nested by a path delimiter), each with its shortcut;
// a plain click executes the first item. A popup menu can be turned into a multi action of its leaf commands.
#pragma once

#include <memory>

#include "controls/uQCLAction.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Menus.h"

class TQCLPopupMenu;

using TComboButtonOnClickEvent = TMethodEvent<TObject*, Integer>;
using TComboButtonOnPopupEvent = TNotifyEvent;

// Splits a caption path at every character of ADelimiters (runs count as one, leading ones are skipped).
std::vector<String> SplitMenuPath(const String& AText, const String& ADelimiters);

class TQCLCustMultiAction : public TQCLAction {
    QX_CLASS(TQCLCustMultiAction, TQCLAction)
    QX_PUBLISHED
public:
    class TQCLMultiMenuControl;

    // The extended shortcuts: line i is item i's shortcut text; its object the parsed shortcut.
    class TQCLShortCutList : public TStringList {
        QX_CLASS(TQCLShortCutList, TStringList)
    public:
        Integer Add(const String& S) override;
        void Insert(Integer Index, const String& S) override;
        TShortCut GetShortCuts(Integer Index) const;
        void PutObject(Integer Index, TObject* AObject) override;
        void Put(Integer Index, const String& S) override;

    protected:
        void InsertItem(Integer Index, const String& S, TObject* AObject) override;
    };

    // The action of the menu item that shows a multi action: an empty handler keeps the item enabled.
    class TMenuItemAction : public TAction {
        QX_CLASS(TMenuItemAction, TAction)
    public:
        explicit TMenuItemAction(TComponent* AOwner);

    private:
        void Nothing(TObject*) {}
    };

    class TQCLMultiMenuActionLink : public TControlActionLink {
        QX_CLASS(TQCLMultiMenuActionLink, TControlActionLink)
    public:
        using TControlActionLink::TControlActionLink;
        void SetCaption(const String& v) override;
        void SetEnabled(bool v) override;
        void SetHint(const String& v) override;
        void SetVisible(bool v) override;
    };

    explicit TQCLCustMultiAction(TComponent* AOwner = nullptr);
    ~TQCLCustMultiAction() override;

    TStringList* Items() const { return fItems.get(); }
    void SetItems(TStrings* Value) { fItems->Assign(Value); }
    bool ShortCutCtrlNumber() const { return fShortCutCtrlNumber; }
    void SetShortCutCtrlNumber(bool Value) { fShortCutCtrlNumber = Value; }
    const String& SubItemsDelimiter() const { return fSubItemsDelimiter; }
    void SetSubItemsDelimiter(const String& Value) { fSubItemsDelimiter = Value; }
    TQCLShortCutList* ExtendedShortCuts() const { return fExtendedShortCuts.get(); }
    void SetExtendedShortCuts(TStrings* Value) { fExtendedShortCuts->Assign(Value); }
    bool ForcedMenu() const { return fForcedMenu; }
    void SetForcedMenu(bool Value) { fForcedMenu = Value; }
    bool EnableShiftModify() const { return fEnableShiftModify; }
    void SetEnableShiftModify(bool Value) { fEnableShiftModify = Value; }
    Integer ChoiceDefault() const { return fChoiceDefault; }
    void SetChoiceDefault(Integer Value) { fChoiceDefault = Value; }
    Integer ExecuteItem_Index() const { return fExecuteItem_Index; }
    TQCLMultiMenuControl* Control() const { return fControl; }
    String ControlHint() const { return GetControlHint(); }
    TComboButtonOnClickEvent OnExecuteItem;
    TComboButtonOnPopupEvent OnPopup;

    virtual TQCLMultiMenuControl* CreateMultiMenuControl(TComponent* AOwner);
    virtual void ExecuteItem(Integer AIndex, bool AWithoutActionListCheck);
    bool Execute() override;
    void StandardMultiClickEvent(TObject* Sender, Integer Index);
    void StandardClickEvent(TObject* Sender) override;
    bool HandleExtendedShortCuts(TShortCut AShortCut, TShiftState AShiftState) override;
    TMenuItem* CreateMenuItem() override;
    void Clean() override;
    void EnabledChanged() override;
    String GetControlHint() const;
    bool IsExtendedShortCutsStored() const { return fExtendedShortCuts->Count() > 0; }

    static TQCLCustMultiAction* CreatePopupMenuAction(TComponent* AOwner, const String& ACaption, TPopupMenu* AMenu);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // The linked controls take the new items (the action's change, passed on to every link).
    void ItemsChange(TObject*);
    void DelayedClick(TObject* Sender);
    std::unique_ptr<TStringList> fItems;
    Integer fDelayedIndex = 0;
    bool fClickPending = false;
    // Cleared by the destructor while a delayed click runs: the item's handler may free the action.
    bool* fClickAlive = nullptr;
    TQCLMultiMenuControl* fControl = nullptr;
    bool fShortCutCtrlNumber = false;
    String fSubItemsDelimiter;
    std::unique_ptr<TQCLShortCutList> fExtendedShortCuts;
    Integer fChoiceDefault = 0;
    bool fForcedMenu = false;
    bool fEnableShiftModify = true;
    Integer fExecuteItem_Index = -1;
};

// The invisible control that the menu item of a multi action owns: it follows the action through its link
// and builds the menu item's sub-menu from the action's items.
class TQCLCustMultiAction::TQCLMultiMenuControl : public TControl {
    QX_CLASS(TQCLMultiMenuControl, TControl)
public:
    explicit TQCLMultiMenuControl(TComponent* AOwner);
    ~TQCLMultiMenuControl() override;
    TStringList* Items() const { return fItems.get(); }
    TMenuItem* MenuItem() const { return fMenuItem; }
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut Value) { fShortCut = Value; }
    TComboButtonOnClickEvent fOnClick;
    // Lets the user pick an item; the base class has no choice.
    virtual void Choice();
    void ItemsChanged(TObject* Sender = nullptr);
    void MenuItemClick(TObject* Sender);
    void ClickIndex(TObject* Sender, Integer AIndex);

protected:
    void ActionChange(TObject* Sender, bool CheckDefaults) override;
    std::unique_ptr<TControlActionLink> CreateActionLink() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    std::unique_ptr<TStringList> fItems;
    TMenuItem* fMenuItem = nullptr;
    TShortCut fShortCut = 0;
};

class TQCLMultiAction : public TQCLCustMultiAction {
    QX_CLASS(TQCLMultiAction, TQCLCustMultiAction)
    QX_PUBLISHED
public:
    using TQCLCustMultiAction::TQCLCustMultiAction;
};

// Ties a multi action made from a popup menu to that menu: the items follow the menu's leaves.
class TQCLPopupMenuActionEventHolder : public TComponent {
    QX_CLASS(TQCLPopupMenuActionEventHolder, TComponent)
public:
    explicit TQCLPopupMenuActionEventHolder(TComponent* AOwner);
    ~TQCLPopupMenuActionEventHolder() override;
    void Attach(TQCLCustMultiAction* AAction, TPopupMenu* AMenu);
    void Rebuild(TObject* Sender = nullptr);
    // The menu's items changed.
    void MenuChange(TObject*, TMenuItem*, bool) { Rebuild(); }
    void Prepare(TObject* Sender, TContainedAction* Action, bool& Active);
    void ExecuteItem(TObject* Sender, Integer Index);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TQCLCustMultiAction* fAction = nullptr;
    TPopupMenu* fMenu = nullptr;
};

void InitializeQCLMultiAction();
