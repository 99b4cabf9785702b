#include "composite/uQxMainMenu.h"

#include "composite/uCtlFunc.h"

TQxMainMenu::TQxMainMenu(TComponent* AOwner) : TMainMenu(AOwner) {}

// Merges left at the end go with the menu: a destructor reports nothing.
TQxMainMenu::~TQxMainMenu() = default;

TQxMenuMerger* TQxMainMenu::GetMenuMerger() {
    if (!fMenuMerger) fMenuMerger = std::make_unique<TQxMenuMerger>();
    return fMenuMerger.get();
}

void TQxMainMenu::Merge(TMenu* ASourceMenu) { GetMenuMerger()->Merge(Owner(), this, ASourceMenu); }

void TQxMainMenu::UnMerge() { GetMenuMerger()->UnMerge(Items()); }

void TQxMainMenu::UnMergeAll() {
    if (fMenuMerger) fMenuMerger->UnMergeAll(Items());
}

TMenuItem* TQxMainMenu::MenuItemByName(const String& AName, TMenuItem* AIn) { return FindMenuItemByName(AName, AIn); }
