#include "composite/uQxPopupMenu.h"

#include "composite/uCtlFunc.h"

TQxPopupMenu::TQxPopupMenu(TComponent* AOwner) : TQCLPopupMenu(AOwner) {}

// Merges left at the end go with the menu: a destructor reports nothing.
TQxPopupMenu::~TQxPopupMenu() = default;

void TQxPopupMenu::Merge(TMenu* ASourceMenu) { fMenuMerger.Merge(Owner(), this, ASourceMenu); }

void TQxPopupMenu::UnMerge() { fMenuMerger.UnMerge(Items()); }

void TQxPopupMenu::UnMergeAll() { fMenuMerger.UnMergeAll(Items()); }

TMenuItem* TQxPopupMenu::MenuItemByName(const String& AName, TMenuItem* AIn) { return FindMenuItemByName(AName, AIn); }
