#include "composite/uQxMainMenu.h"

#include "composite/uCtlFunc.h"

TQxMainMenu::TQxMainMenu(TComponent* AOwner) : TMainMenu(AOwner) {}

// Merges left at the end go with the menu: a destructor reports nothing.
TQxMainMenu::~TQxMainMenu() = default;

void TQxMainMenu::Merge(TMenu* ASourceMenu) { fMenuMerger.Merge(Owner(), this, ASourceMenu); }

void TQxMainMenu::UnMerge() { fMenuMerger.UnMerge(Items()); }

void TQxMainMenu::UnMerge(TMenu* ASourceMenu) { fMenuMerger.UnMerge(Items(), ASourceMenu); }

void TQxMainMenu::UnMergeAll() { fMenuMerger.UnMergeAll(Items()); }

TMenuItem* TQxMainMenu::MenuItemByName(const String& AName, TMenuItem* AIn) { return FindMenuItemByName(AName, AIn); }
