// The framework's popup menu: agenda menus are merged into it and taken out again, as into a form's
// main menu, through a merger made on the first merge.
#pragma once

#include <memory>

#include "composite/uMenuMerger.h"
#include "controls/uQCLPopupMenu.h"

class TQxPopupMenu : public TQCLPopupMenu {
    QX_CLASS(TQxPopupMenu, TQCLPopupMenu)
public:
    explicit TQxPopupMenu(TComponent* AOwner = nullptr);
    ~TQxPopupMenu() override;
    void Merge(TMenu* ASourceMenu);
    void UnMerge();
    // Nothing (and no merger made) when the menu never merged.
    void UnMergeAll();
    static TMenuItem* MenuItemByName(const String& AName, TMenuItem* AIn);
    TQxMenuMerger* MenuMerger() const { return fMenuMerger.Merger(); }

private:
    TQxMenuMergerSlot fMenuMerger;
};
