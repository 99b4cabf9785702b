// The main menu of the framework's forms: agenda menus are merged into it and taken out again through its
// own merger (created on first merge).
#pragma once

#include <memory>

#include "composite/uMenuMerger.h"

class TQxMainMenu : public TMainMenu {
    QX_CLASS(TQxMainMenu, TMainMenu)
public:
    explicit TQxMainMenu(TComponent* AOwner = nullptr);
    ~TQxMainMenu() override;
    virtual void Merge(TMenu* ASourceMenu);
    virtual void UnMerge();
    // Undoes the merge of ASourceMenu, wherever it stands among the merges.
    void UnMerge(TMenu* ASourceMenu);
    void UnMergeAll();
    static TMenuItem* MenuItemByName(const String& AName, TMenuItem* AIn);
    TQxMenuMerger* MenuMerger() const { return fMenuMerger.Merger(); }

private:
    TQxMenuMergerSlot fMenuMerger;
};
