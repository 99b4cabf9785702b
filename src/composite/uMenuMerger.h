// Merging an agenda's menu into a target menu (a form's main menu, a popup menu) and undoing it: items of
// the same name take the agenda's caption, state, action and handler, the others are created; a caption
// that begins with ">" keeps its item at the right end. Merges are undone in reverse order; an undo gives
// the target back its items exactly as they were.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Menus.h"
#include "runtime/iGenericsCollections.h"

// The record of one merge.
class TQxPreviouslyMenuInfo : public TObject {
    QX_CLASS(TQxPreviouslyMenuInfo, TObject)
public:
    TQxPreviouslyMenuInfo();
    ~TQxPreviouslyMenuInfo() override;
    void AddRightmostMenuItem(TMenuItem* AItem);
    Integer IndexOfAddRightmostMenuItem(TMenuItem* AItem);
    TMenuItem* GetRightmostMenuItem(Integer AIndex);
    Integer GetRightmostMenuItemCount();
    void AddCreatedMenuItem(TMenuItem* AItem);
    void DeleteCreatedMenuItem(Integer AIndex);
    TMenuItem* GetCreatedMenuItem(Integer AIndex);
    Integer GetCreatedMenuItemCount();

    // The merged menu, nil once it was destroyed.
    TMenu* fSourceMenu = nullptr;
    // Which menu was merged, kept after it is destroyed; only compared, never followed.
    const TMenu* fSourceKey = nullptr;
    // Where it was merged and who owns the made items: a later merge is made again through them.
    TComponent* fOwner = nullptr;
    TMenu* fTargetMenu = nullptr;
    IPtr<IQxList<TMenuItem*>> fRightmostMenuItems;
    // The target's items as they were, below a menu that the target owns.
    TMenu* fOldMenu = nullptr;
    IPtr<IQxList<TMenuItem*>> fCreatedMenuItems;
    String fOldMenuCode;

private:
    friend class TQxMenuMerger;
    // Tells the record when the merged menu goes before the merge is undone.
    std::unique_ptr<TComponent> fSourceWatch;
};

class TQxMenuMerger : public TObject {
    QX_CLASS(TQxMenuMerger, TObject)
public:
    TQxMenuMerger();
    // Frees the remaining records without undoing them.
    ~TQxMenuMerger() override;
    void Merge(TComponent* Owner, TMenu* ATargetMenu, TMenu* ASourceMenu);
    // Undoes the most recent merge; Items is the target menu's root item.
    void UnMerge(TMenuItem* Items);
    // Undoes the most recent merge of ASourceMenu; merges made after it are undone and made again.
    void UnMerge(TMenuItem* Items, TMenu* ASourceMenu);
    // Undoes nothing; a development build raises when merges are left.
    void UnMergeAll(TMenuItem* Items);
    Integer MergeCount() const { return static_cast<Integer>(fPreviouslyMenusList.size()); }

private:
    void CopyMenuItem(TMenuItem* ATarget, TMenuItem* ASource, bool ARestoring, bool ACaptionOnly);
    void MergeItems(TQxPreviouslyMenuInfo* AInfo, TComponent* Owner, TMenuItem* ATarget, TMenuItem* ASource);
    void CreateCopy(TQxPreviouslyMenuInfo* AInfo, TComponent* Owner, TMenuItem* ATargetParent, TMenuItem* ASource);
    void Restore(TQxPreviouslyMenuInfo* AInfo, TMenuItem* ATarget, TMenuItem* ABackup);
    std::vector<std::unique_ptr<TQxPreviouslyMenuInfo>> fPreviouslyMenusList;
};

// The merger of one menu, made on the first merge (a menu that never merged has none).
class TQxMenuMergerSlot {
public:
    void Merge(TComponent* Owner, TMenu* ATargetMenu, TMenu* ASourceMenu) { Get()->Merge(Owner, ATargetMenu, ASourceMenu); }
    void UnMerge(TMenuItem* Items) { Get()->UnMerge(Items); }
    void UnMerge(TMenuItem* Items, TMenu* ASourceMenu) {
        if (fMerger) fMerger->UnMerge(Items, ASourceMenu);
    }
    void UnMergeAll(TMenuItem* Items) {
        if (fMerger) fMerger->UnMergeAll(Items);
    }
    TQxMenuMerger* Merger() const { return fMerger.get(); }

private:
    TQxMenuMerger* Get() {
        if (!fMerger) fMerger = std::make_unique<TQxMenuMerger>();
        return fMerger.get();
    }
    std::unique_ptr<TQxMenuMerger> fMerger;
};

// The text of the inconsistency that a development build reports when merges are left at the end.
extern const char16_t* const SQxMenuMergeInconsistency;
