// The component library's popup menu. Its items are ordinary menu items, but it shows them in a popup
// window of its own (the platform's action bars are not reproduced here): the popup breaks into further
// columns when the items would not fit the monitor's height, stays on the monitor, moves between columns
// with the Left and Right keys, opens sub-menus (filled by their item's OnClick when first opened) and,
// under a custom style, draws its marks and glyphs from named image lists. Items without an action get a
// TMenuAction that fires their OnClick; a caption ending in " .." is shown without it and checks as a
// radio item. Who answers the shown popup is the platform's popup-menu hook (SetPopupMenuHook).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Survival.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

class TQCLCustPopupMenu;
class TQCLCustActionPopupMenuEx;
class TCustomImageList;
class TReader;
class TWriter;

// The action of a menu item that has none: runs the item's OnClick with the item as Sender.
class TMenuAction : public TCustomAction {
    QX_CLASS(TMenuAction, TCustomAction)
public:
    TMenuAction(TComponent* AOwner, TMenuItem* AMenuItem);
    bool Execute() override;
    TMenuItem* MenuItem() const { return FMenuItem; }

private:
    TMenuItem* FMenuItem;
};

// One entry of a shown popup (the client of a menu item): what it shows and where it lies.
struct TQCLPopupEntry {
    TMenuItem* Tag = nullptr; // the menu item; nullptr marks the placeholder of a sub-menu not yet opened
    // Whether the item lives: a handler run while the bar is shown may free items the bar shows.
    TSurvival TagLives{nullptr};
    TContainedAction* Action = nullptr;
    String Caption;           // as shown (" .." dropped, an automatic hot key added)
    TShortCut ShortCut = 0;
    Integer HelpContext = 0;
    Integer ImageIndex = -1;
    bool Visible = true;
    bool Default = false;
    std::vector<TQCLPopupEntry> Items; // the sub-menu's entries (one placeholder until it is opened)
    TRect Bounds;                      // in the popup's client area
    bool IsLine() const { return Caption == u"-"; }
    bool HasItems() const { return !Items.empty(); }
    // The menu item while it lives.
    TMenuItem* Item() const { return TagLives ? Tag : nullptr; }
    bool Enabled() const;
    bool Checked() const;
};

// How an entry is measured and drawn (the platform's plain menu look).
class TQCLMenuItemControl : public TObject {
    QX_CLASS(TQCLMenuItemControl, TObject)
public:
    explicit TQCLMenuItemControl(TQCLCustActionPopupMenuEx* ABar) : fBar(ABar) {}
    virtual TSize CalcBounds(TCanvas* ACanvas, const TQCLPopupEntry& AEntry);
    virtual void Paint(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected);

protected:
    virtual void DrawText(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, TRect ARect, bool ASelected);
    // The check mark, the image of the menu's image list and the sub-menu arrow.
    virtual void DrawGlyph(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected);
    virtual void DrawSubMenuArrow(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected);
    void DrawMenuImage(TCanvas* ACanvas, const TQCLPopupEntry& AEntry);
    TQCLCustActionPopupMenuEx* fBar;
};

// The items under a custom style: marks and glyphs from the named list "PopupMenuImages" and lists named
// in an action's hint ("text~list" or "text~list~selected list"), the default item measured bold.
class TQxThemedMenuItem : public TQCLMenuItemControl {
    QX_CLASS(TQxThemedMenuItem, TQCLMenuItemControl)
public:
    using TQCLMenuItemControl::TQCLMenuItemControl;
    TSize CalcBounds(TCanvas* ACanvas, const TQCLPopupEntry& AEntry) override;
    // The cached "PopupMenuImages" (nullptr without the service, without the list or under the system style).
    TCustomImageList* SystemImageList();
    static constexpr Integer ImageSize = 20;

protected:
    void DrawText(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, TRect ARect, bool ASelected) override;
    void DrawGlyph(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected) override;
    void DrawSubMenuArrow(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected) override;

private:
    void DrawListImage(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, TCustomImageList* AList, Integer AIndex);
    TCustomImageList* FSystemImageList = nullptr;
};

// A look of popup bars, registered by name: it makes the control that measures and draws a bar's entries.
class TActionBarStyle : public TObject {
    QX_CLASS(TActionBarStyle, TObject)
public:
    virtual String GetStyleName() const = 0;
    virtual std::unique_ptr<TQCLMenuItemControl> GetControlClass(TQCLCustActionPopupMenuEx* ActionBar) = 0;
};

// The platform's default look: the plain entries.
class TPlatformDefaultStyleActionBars : public TActionBarStyle {
    QX_CLASS(TPlatformDefaultStyleActionBars, TActionBarStyle)
public:
    String GetStyleName() const override { return u"Platform Default"; }
    std::unique_ptr<TQCLMenuItemControl> GetControlClass(TQCLCustActionPopupMenuEx* ActionBar) override;
};

// The menus' own look: the themed entries (the plain look applies inside them where no list is).
class TQxCorrectedPopupStyle : public TPlatformDefaultStyleActionBars {
    QX_CLASS(TQxCorrectedPopupStyle, TPlatformDefaultStyleActionBars)
public:
    std::unique_ptr<TQCLMenuItemControl> GetControlClass(TQCLCustActionPopupMenuEx* ActionBar) override;
};

// The registered looks (the platform's default first); the styles are not owned by the list.
std::vector<TActionBarStyle*>& ActionBarStyles();
void RegisterActionBarStyle(TActionBarStyle* AStyle);
void UnRegisterActionBarStyle(TActionBarStyle* AStyle);
// The registered style of that name (ignoring case), or nullptr.
TActionBarStyle* FindActionBarStyle(const String& AName);

// (Sender, var ControlClass): a popup bar about to show may replace the control that draws its entries.
using TGetControlClassEvent = TMethodEvent<TQCLCustActionPopupMenuEx*, std::unique_ptr<TQCLMenuItemControl>&>;

// The popup window.
class TQCLCustActionPopupMenuEx : public TCustomControl {
    QX_CLASS(TQCLCustActionPopupMenuEx, TCustomControl)
public:
    TQCLCustActionPopupMenuEx(TQCLCustPopupMenu* APopupMenu, TQCLCustActionPopupMenuEx* AParentBar,
                              std::vector<TQCLPopupEntry>* AEntries);
    ~TQCLCustActionPopupMenuEx() override;

    // Adds one entry per menu item of AMenu to Clients.
    void LoadMenu(std::vector<TQCLPopupEntry>& Clients, TMenuItem* AMenu);
    std::vector<TQCLPopupEntry>& Entries() { return *fEntries; }
    Integer EntryCount() const { return static_cast<Integer>(fEntries->size()); }
    const TQCLPopupEntry& Entry(Integer AIndex) const { return fEntries->at(static_cast<size_t>(AIndex)); }
    // The entry whose bounds hold the point (client co-ordinates), -1 when none.
    Integer EntryAt(const TPoint& APoint) const;
    Integer Selected() const { return fSelected; }
    void SetSelected(Integer AIndex);
    // Lays the entries out and places the popup with its top-left at the screen point.
    void Popup(Integer X, Integer Y);
    TQCLCustPopupMenu* PopupMenu() const { return FPopupMenu; }
    TQCLCustActionPopupMenuEx* ParentBar() const { return fParentBar; }
    // The open sub-menu, or nullptr.
    TQCLCustActionPopupMenuEx* SubMenu() const { return fSubMenu.get(); }
    // Opens the sub-menu of an entry (its item's OnClick runs when the sub-menu is first opened).
    void ExpandEntry(Integer AIndex);
    void CloseSubMenu();
    // Chooses an enabled entry: the menu loop ends and its menu item's command runs.
    void ExecuteEntry(Integer AIndex);
    TCustomImageList* Images() const;
    TQCLMenuItemControl* ItemControl() const { return fItemControl.get(); }
    // A canvas with the popup's font for measuring outside painting.
    TCanvas* MeasureCanvas();
    // The top-left on the screen.
    TPoint ScreenOrigin() const { return TPoint(Left(), Top()); }
    void WndProc(TMessage& Message) override;

protected:
    void Paint() override;
    // Places each entry; the base puts them in one column.
    virtual void LayoutEntries();
    // Keeps the popup on its monitor (and a sub-menu beside its parent's item).
    virtual void PositionPopup();
    virtual std::unique_ptr<TQCLCustActionPopupMenuEx> NewSubMenu(std::vector<TQCLPopupEntry>* AEntries);
    virtual void KeyDown(Word& Key, TShiftState Shift) override;
    TSize EntrySize(const TQCLPopupEntry& AEntry);

    TQCLCustPopupMenu* FPopupMenu;

private:
    void MoveSelection(Integer ADelta);
    bool SelectByHotKey(Char AKey);
    TQCLCustActionPopupMenuEx* fParentBar;
    std::vector<TQCLPopupEntry>* fEntries;
    Integer fSelected = -1;
    std::unique_ptr<TQCLCustActionPopupMenuEx> fSubMenu;
    std::unique_ptr<TQCLMenuItemControl> fItemControl;
    std::unique_ptr<TBitmap> fMeasure;
    Integer fItemWidth = 0;
};

// The popup that breaks into further columns at the monitor's height.
class TQCLAutoBreakPopupMenu : public TQCLCustActionPopupMenuEx {
    QX_CLASS(TQCLAutoBreakPopupMenu, TQCLCustActionPopupMenuEx)
public:
    using TQCLCustActionPopupMenuEx::TQCLCustActionPopupMenuEx;

protected:
    void LayoutEntries() override;
    std::unique_ptr<TQCLCustActionPopupMenuEx> NewSubMenu(std::vector<TQCLPopupEntry>* AEntries) override;
    void KeyDown(Word& Key, TShiftState Shift) override;

private:
    Integer fNextLeft = 0;
    Integer fNextTop = 0;
};

class TQCLCustPopupMenu : public TPopupMenu {
    QX_CLASS(TQCLCustPopupMenu, TPopupMenu)
    QX_PUBLISHED
public:
    explicit TQCLCustPopupMenu(TComponent* AOwner = nullptr);
    ~TQCLCustPopupMenu() override;
    // Nothing while a popup is shown.
    void Popup(Integer X, Integer Y) override;
    // The shown popup, or nullptr.
    TQCLCustActionPopupMenuEx* PopupMenu() const { return FPopupMenu; }
    bool MenuActive() const { return FPopupMenu != nullptr; }
    // The actions made for items without one (freed when the popup closes).
    TActionList* ActionManager() const { return FActionManager.get(); }
    // Fired after the popup has closed.
    TNotifyEvent OnExitMenu;
    // Handed to the popup bar when it shows.
    TGetControlClassEvent OnGetControlClass;
    // The look of the popup (a registered style, or the menu's own corrected style that it owns); nullptr:
    // the platform's default. Written to forms by name ("StyleName").
    TActionBarStyle* Style() const { return fStyle; }
    void SetStyle(TActionBarStyle* AValue);

protected:
    void ShowPopup(const TPoint& at) override;
    void DefineProperties(TFiler* Filer) override;

private:
    void ReadStyleName(TReader& Reader);
    void WriteStyleName(TWriter& Writer);
    TActionBarStyle* fStyle = nullptr;
    std::unique_ptr<TActionBarStyle> fOwnedStyle;
    friend class TQCLCustActionPopupMenuEx;
    std::unique_ptr<TActionList> FActionManager;
    TQCLCustActionPopupMenuEx* FPopupMenu = nullptr;
    std::function<void()> FFinalizePopup;
    std::vector<TQCLPopupEntry> fEntries;
    Word fChosenCommand = 0;
    // Cleared when the menu goes: a menu freed while its popup is shown ends the showing quietly.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

class TQCLPopupMenu : public TQCLCustPopupMenu {
    QX_CLASS(TQCLPopupMenu, TQCLCustPopupMenu)
public:
    using TQCLCustPopupMenu::TQCLCustPopupMenu;
};

// Separator lines that would show first, last or twice in a row are hidden.
void RethinkLines(std::vector<TQCLPopupEntry>& AEntries);
// Entries without a hot key ("&") get the first letter of their caption that no other entry uses.
void RethinkHotkeys(std::vector<TQCLPopupEntry>& AEntries);
