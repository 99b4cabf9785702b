// Menus: trees of menu items with captions, shortcuts, checks and images, items that follow an action,
// the main menu and popup menus. There is no window system: a popup records where it was asked to show and
// hands itself to the popup hook (a test or the terminal chooses an item there).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Interaction.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Windows.h"

class TCustomImageList;
class TMenu;
class TMenuItem;

QX_EXCEPTION(EMenuError, Exception)

// Shortcuts: the key and the shift keys in one word, and its text ("Ctrl+S", "Shift+Enter").
TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift);
String ShortCutToText(TShortCut shortCut);
// 0 for a text that names no key.
TShortCut TextToShortCut(const String& text);

// The link of a menu item: every shown property follows the action while it equals the action's value.
class TMenuActionLink : public TActionLink {
    QX_CLASS(TMenuActionLink, TActionLink)
public:
    explicit TMenuActionLink(TObject* client);
    TMenuItem* Client() const { return fClient; }
    bool IsCaptionLinked() const override;
    bool IsCheckedLinked() const override;
    bool IsEnabledLinked() const override;
    bool IsHintLinked() const override;
    bool IsImageIndexLinked() const override;
    bool IsShortCutLinked() const override;
    bool IsVisibleLinked() const override;
    bool IsHelpContextLinked() const override;
    bool IsGroupIndexLinked() const override;
    bool IsOnExecuteLinked() const override;
    virtual bool IsAutoCheckLinked() const;
    void SetCaption(const String& v) override;
    void SetChecked(bool v) override;
    void SetEnabled(bool v) override;
    void SetHint(const String& v) override;
    void SetImageIndex(Integer v) override;
    void SetShortCut(TShortCut v) override;
    void SetVisible(bool v) override;
    void SetHelpContext(Integer v) override;
    void SetGroupIndex(Integer v) override;
    void SetOnExecute(const TNotifyEvent& v) override;

protected:
    void AssignClient(TObject* client) override;
    TMenuItem* fClient = nullptr;
};

// A menu item; it frees its sub-items. A caption of "-" makes a separator line.
// A break before the item: a new column (mbBreak) or a new column with a bar (mbBarBreak).
enum TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };
QX_DECLARE_ENUM_TYPEINFO(TMenuBreak)

class TMenuItem : public TComponent {
    QX_CLASS(TMenuItem, TComponent)
    QX_PUBLISHED
public:
    explicit TMenuItem(TComponent* owner = nullptr);
    ~TMenuItem() override;

    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    TMenuItem* Items(Integer index) const;
    TMenuItem* Parent() const { return fParent; }
    // The position among the parent's items (-1 without a parent).
    Integer MenuIndex() const;
    // Moves the item within its parent; an index past the end moves it to the last place.
    void SetMenuIndex(Integer value);
    Integer IndexOf(const TMenuItem* item) const;
    void Add(TMenuItem* item);
    void Insert(Integer index, TMenuItem* item);
    // Takes the item out without freeing it.
    void Remove(TMenuItem* item);
    void Delete(Integer index);
    // Frees every sub-item.
    void Clear();
    // The sub-item with this caption ("&" ignored), or nullptr.
    TMenuItem* Find(const String& caption) const;
    // The menu the item belongs to (through its parents), or nullptr.
    TMenu* GetParentMenu() const;
    // A unique number of the item, the one a WM_COMMAND of the menu carries.
    Word Command() const { return fCommand; }
    bool IsLine() const { return fCaption == u"-"; }

    const String& Caption() const { return fCaption; }
    void SetCaption(const String& v) {
        fCaption = v;
        MenuChanged(false);
    }
    bool Checked() const { return fChecked; }
    void SetChecked(bool v);
    bool Enabled() const { return fEnabled; }
    // a top item's state is on its forms' bars
    void SetEnabled(bool v) {
        if (fEnabled == v) return;
        fEnabled = v;
        BarChanged();
    }
    bool Visible() const { return fVisible; }
    void SetVisible(bool v) {
        if (fVisible == v) return;
        fVisible = v;
        BarChanged();
    }
    const String& Hint() const { return fHint; }
    void SetHint(const String& v) { fHint = v; }
    Integer ImageIndex() const { return fImageIndex; }
    void SetImageIndex(Integer v) { fImageIndex = v; }
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut v) { fShortCut = v; }
    Integer HelpContext() const { return fHelpContext; }
    void SetHelpContext(Integer v) { fHelpContext = v; }
    // Checking a radio item unchecks the radio items of its group among its siblings.
    Integer GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(Integer v) { fGroupIndex = v; }
    bool RadioItem() const { return fRadioItem; }
    void SetRadioItem(bool v) { fRadioItem = v; }
    bool AutoCheck() const { return fAutoCheck; }
    void SetAutoCheck(bool v) { fAutoCheck = v; }
    bool Default() const { return fDefault; }
    void SetDefault(bool v) { fDefault = v; }
    // The images of the item's sub-items (nullptr: the menu's).
    TCustomImageList* SubMenuImages() const { return fSubMenuImages; }
    void SetSubMenuImages(TCustomImageList* v) { fSubMenuImages = v; }
    TMenuBreak Break() const { return fBreak; }
    void SetBreak(TMenuBreak v) { fBreak = v; }

    TBasicAction* Action() const { return fActionLink ? fActionLink->Action() : nullptr; }
    void SetAction(TBasicAction* value);
    TMenuActionLink* ActionLink() const { return fActionLink.get(); }
    // Refreshes the action (before the item is shown).
    void InitiateAction();

    // Runs the item when it is enabled: OnClick, or the action when OnClick is the action's own or unset.
    virtual void Click();
    TNotifyEvent OnClick;

    // Component streams: the sub-items are the children.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* value) override;
    void SetChildOrder(TComponent* child, Integer order) override;

protected:
    virtual void ActionChange(TObject* sender, bool checkDefaults);
    // Tells the menu that holds the item (at any depth) that its items changed.
    void MenuChanged(bool rebuild);
    // A top item of a main menu shown on forms: their bars are painted again (later, no handler runs).
    void BarChanged();

private:
    friend class TMenu;
    void DoActionChange(TObject* sender);
    std::vector<TMenuItem*> fItems;
    TMenuItem* fParent = nullptr;
    TMenu* fMenu = nullptr; // set on a menu's root item
    Word fCommand;
    String fCaption;
    bool fChecked = false;
    bool fEnabled = true;
    bool fVisible = true;
    String fHint;
    Integer fImageIndex = -1;
    TShortCut fShortCut = 0;
    Integer fHelpContext = 0;
    Integer fGroupIndex = 0;
    bool fRadioItem = false;
    bool fAutoCheck = false;
    bool fDefault = false;
    TCustomImageList* fSubMenuImages = nullptr;
    TMenuBreak fBreak = mbNone;
    std::unique_ptr<TMenuActionLink> fActionLink;
};

// A menu: a root item whose sub-items are the menu's items, and the images they show.
class TMenu : public TComponent {
    QX_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent* owner = nullptr);
    ~TMenu() override;
    TMenuItem* Items() const { return fItems.get(); }
    TCustomImageList* Images() const { return fImages; }
    void SetImages(TCustomImageList* value);
    // The item (at any depth) with this command number, or nullptr.
    TMenuItem* FindItem(Word command) const;
    // Clicks the item of a WM_COMMAND; true when there was one.
    bool DispatchCommand(Word command);
    // Clicks the enabled item with this shortcut (at any depth); true when there was one.
    bool IsShortCut(TShortCut shortCut);

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    // An item was added, removed or renamed somewhere in the menu (Rebuild: the structure changed).
    TMethodEvent<TObject*, TMenuItem*, bool> OnChange;

protected:
    friend class TMenuItem;
    virtual void MenuChanged(TObject* sender, TMenuItem* source, bool rebuild);
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TMenuItem> fItems;
    TCustomImageList* fImages = nullptr;
};

class TWinControl;
class TMainMenu : public TMenu {
    QX_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* owner = nullptr);

protected:
    void MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) override;

private:
    friend class TCustomForm;
    friend class TMenuItem;
    std::vector<TWinControl*> fForms; // the forms that show the menu's bar
};

// A main menu's bar: its visible top items side by side from the bar's left, each as wide as its caption.
struct TMenuBarEntry {
    TMenuItem* Item;
    TRect Rect;
};
std::vector<TMenuBarEntry> LayOutMenuBar(const TMainMenu* menu, const TRect& bar);

// Drops an item's sub-items down in a menu window at a screen point, as a main menu's bar does for its top
// item: a click on a sub-item, Down or Up and Return, or a sub-item's letter chooses it, Escape closes the
// window; the chosen sub-item is clicked once the window is gone. On a display the window runs until then;
// else the drop-down hook answers it (a test sends the window its messages), and without one it closes.
void DropDownMenu(TMenuItem* item, const TPoint& at);
using TDropDownHook = std::function<void(HWND window)>;
void SetDropDownHook(TDropDownHook hook);

class TPopupMenu;
// Where a popup menu opens relative to its point: its left edge, its right edge or its middle there.
enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };
// Who shows a popup menu: a test or the terminal picks an item there (and clicks it) or none.
using TPopupMenuHook = std::function<void(TPopupMenu* menu, const TPoint& at)>;
void SetPopupMenuHook(TPopupMenuHook hook);

class TPopupMenu : public TMenu {
    QX_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* owner = nullptr);
    // Shows the menu at a screen point: PopupPoint, OnPopup, the items' actions refreshed, then the hook.
    virtual void Popup(Integer x, Integer y);
    const TPoint& PopupPoint() const { return fPopupPoint; }
    // The control the menu was popped up for; nil once it has gone.
    TComponent* PopupComponent() const { return fPopupComponentAlive ? fPopupComponent : nullptr; }
    void SetPopupComponent(TComponent* v) {
        fPopupComponent = v;
        fPopupComponentAlive = TSurvival(v);
    }
    bool AutoPopup() const { return fAutoPopup; }
    void SetAutoPopup(bool v) { fAutoPopup = v; }
    TPopupAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TPopupAlignment v) { fAlignment = v; }
    TNotifyEvent OnPopup;

protected:
    // The last step of Popup: hands the menu to the popup hook (menus that show a window of their own
    // build it here first).
    virtual void ShowPopup(const TPoint& at);

private:
    TPoint fPopupPoint{-1, -1};
    TComponent* fPopupComponent = nullptr;
    // Watched, not notified: a control that takes another popup menu ends its notices of this one, yet the menu
    // lives on with it as its popup component.
    TSurvival fPopupComponentAlive{nullptr};
    bool fAutoPopup = true;
    TPopupAlignment fAlignment = paLeft;
};
