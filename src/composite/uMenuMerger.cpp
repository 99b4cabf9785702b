/*
 * Merges one menu tree into another by item name and can take the merge back. Merge pushes a
 * record, copies the target's items into a backup menu and then overwrites matching items and
 * creates the others, noting each created one in the record. UnMerge works on the last record: it
 * carries the state of the created items back to the source menu, deletes them, restores the
 * target from the backup and drops the record. The records form a stack, because each backup shows
 * the target as it stood just before its own merge.
 */
#include "composite/uMenuMerger.h"

#include "composite/uCtlFunc.h"
#include "frame/uStartupUtils.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "runtime/iQRLGuids.h"
#include "platform/rtl/FalseAlarms.h"

const char16_t* const SQxMenuMergeInconsistency =
    u"Došlo k neočekávané nekonzistenci při mergování obsahu položek v hlavním menu v agendách.\r\n"
    u"Prosím, nahlaste tento problém vývojářům spolu s postupem, který jste v systému provedli, nejlépe tak, "
    u"že zopakujete kroky, které k této zprávě vedly.";

namespace {

// Watches the merged menu: an undo after it was destroyed must not reach into it.
class TQxSourceMenuWatch : public TComponent {
    QX_CLASS(TQxSourceMenuWatch, TComponent)
public:
    // Takes the pointer variable by reference, so clearing fSource here clears the record's
    // fSourceMenu. That variable must outlive the watch; the record declares fSourceWatch last, so
    // it is destroyed first.
    explicit TQxSourceMenuWatch(TMenu*& ASource) : TComponent(nullptr), fSource(ASource) {
        if (fSource) fSource->FreeNotification(this);
    }
    ~TQxSourceMenuWatch() override {
        // A pointer that is still set means the menu is still alive, and it must forget this watch
        // before the watch goes.
        if (fSource) fSource->RemoveFreeNotification(this);
    }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override {
        TComponent::Notification(AComponent, AOperation);
        // Removal notices can arrive for other components too, so the identity is compared before
        // the pointer is cleared.
        if (AOperation == opRemove && AComponent == fSource) fSource = nullptr;
    }

private:
    TMenu*& fSource;
};

// Only the first character counts: ">Help" is marked, "A > B" is not. The test for empty comes
// first because it guards the index.
bool StartsWithRightmostMark(const String& ACaption) { return !ACaption.empty() && ACaption[0] == u'>'; }

// Everything an item shows and does, copied as it is: the backup and the undo use it.
void CopyWholeItem(TMenuItem* ATarget, TMenuItem* ASource) {
    // The action goes first: in the VCL, assigning one pushes its own caption, state and handler
    // into the item, so the explicit values below have the last word.
    ATarget->SetAction(ASource->Action());
    ATarget->SetBreak(ASource->Break());
    ATarget->SetCaption(ASource->Caption());
    ATarget->SetAutoCheck(ASource->AutoCheck());
    ATarget->SetChecked(ASource->Checked());
    ATarget->SetDefault(ASource->Default());
    ATarget->SetEnabled(ASource->Enabled());
    ATarget->SetGroupIndex(ASource->GroupIndex());
    ATarget->SetHelpContext(ASource->HelpContext());
    ATarget->SetHint(ASource->Hint());
    ATarget->SetImageIndex(ASource->ImageIndex());
    ATarget->SetRadioItem(ASource->RadioItem());
    ATarget->SetShortCut(ASource->ShortCut());
    ATarget->SetVisible(ASource->Visible());
    ATarget->OnClick = ASource->OnClick;
}

// An item that its name finds again. Names are unique among an owner's components: where the owner has given
// the name to another one already (items without a name, a name in another letter case), nobody owns the
// item; the menu tree it is added to frees it all the same.
TMenuItem* NewNamedItem(TComponent* AOwner, const String& AName) {
    // The owner is settled before SetName, because the VCL raises an exception when a name is
    // already taken within the owner.
    auto* item = new TMenuItem(AOwner && AOwner->FindComponent(AName) ? nullptr : AOwner);
    item->SetName(AName);
    return item;
}

// Rebuilds the tree below AParent under ABackupParent, in the same order. Each copy's name gets
// ACode in front, so with the code "Mab" the item "miFile" is kept as "MabmiFile"; Restore cuts
// the prefix off by its length.
void CopyBackup(TMenu* AOwner, TMenuItem* ABackupParent, TMenuItem* AParent, const String& ACode) {
    for (Integer i = 0; i < AParent->Count(); ++i) {
        TMenuItem* item = AParent->Items(i);
        TMenuItem* copy = NewNamedItem(AOwner, ACode + item->Name());
        CopyWholeItem(copy, item);
        ABackupParent->Add(copy);
        CopyBackup(AOwner, copy, item, ACode);
    }
}

// Tries for a menu of the target's own class first. If that class cannot be created, or the result
// is no TMenu, it falls back to a plain popup or main menu, so an exception from the creation does
// not stop the merge. The target owns the result in each case.
TMenu* NewMenuLike(TMenu* ATargetMenu) {
    TComponent* made = nullptr;
    try {
        made = CreateComponent(ATargetMenu->ClassType(), ATargetMenu);
    } catch (const Exception&) {
        made = nullptr;
    }
    if (auto* menu = dynamic_cast<TMenu*>(made)) return menu;
    delete made;
    if (dynamic_cast<TPopupMenu*>(ATargetMenu)) return new TPopupMenu(ATargetMenu);
    return new TMainMenu(ATargetMenu);
}

} // namespace

// --- TQxPreviouslyMenuInfo ---

TQxPreviouslyMenuInfo::TQxPreviouslyMenuInfo()
    : fRightmostMenuItems(CFxCollectionsFactory<TMenuItem*>::NewList()),
      fCreatedMenuItems(CFxCollectionsFactory<TMenuItem*>::NewList()) {}

// Frees neither the backup menu nor the created items, which are held as raw pointers; UnMerge
// deletes both.
TQxPreviouslyMenuInfo::~TQxPreviouslyMenuInfo() = default;

void TQxPreviouslyMenuInfo::AddRightmostMenuItem(TMenuItem* AItem) { fRightmostMenuItems->Add(AItem); }
Integer TQxPreviouslyMenuInfo::IndexOfAddRightmostMenuItem(TMenuItem* AItem) { return fRightmostMenuItems->IndexOf(AItem); }
TMenuItem* TQxPreviouslyMenuInfo::GetRightmostMenuItem(Integer AIndex) { return fRightmostMenuItems->GetItem(AIndex); }
Integer TQxPreviouslyMenuInfo::GetRightmostMenuItemCount() { return fRightmostMenuItems->GetCount(); }
void TQxPreviouslyMenuInfo::AddCreatedMenuItem(TMenuItem* AItem) { fCreatedMenuItems->Add(AItem); }
// Drops the list entry; UnMerge deletes the item itself right afterwards.
void TQxPreviouslyMenuInfo::DeleteCreatedMenuItem(Integer AIndex) { fCreatedMenuItems->Delete(AIndex); }
TMenuItem* TQxPreviouslyMenuInfo::GetCreatedMenuItem(Integer AIndex) { return fCreatedMenuItems->GetItem(AIndex); }
Integer TQxPreviouslyMenuInfo::GetCreatedMenuItemCount() { return fCreatedMenuItems->GetCount(); }

// --- TQxMenuMerger ---

TQxMenuMerger::TQxMenuMerger() = default;
TQxMenuMerger::~TQxMenuMerger() = default;

// Works in both directions. A merge strips the mark, so ">Help" shows as "Help"; a restore puts it
// back, but only for items listed as rightmost in the last record, and otherwise leaves the
// caption of ATarget alone. The record being undone must therefore still be the last one.
void TQxMenuMerger::CopyMenuItem(TMenuItem* ATarget, TMenuItem* ASource, bool ARestoring, bool ACaptionOnly) {
    ATarget->SetBreak(ASource->Break());
    if (!ARestoring) {
        const String& caption = ASource->Caption();
        ATarget->SetCaption(StartsWithRightmostMark(caption) ? caption.substr(1) : caption);
    } else if (!fPreviouslyMenusList.empty() &&
               fPreviouslyMenusList.back()->IndexOfAddRightmostMenuItem(ASource) >= 0) {
        ATarget->SetCaption(u">" + ASource->Caption());
    }
    if (ACaptionOnly) return;
    ATarget->SetAutoCheck(ASource->AutoCheck());
    ATarget->SetChecked(ASource->Checked());
    ATarget->SetDefault(ASource->Default());
    ATarget->SetEnabled(ASource->Enabled());
    ATarget->SetGroupIndex(ASource->GroupIndex());
    ATarget->SetHelpContext(ASource->HelpContext());
    ATarget->SetHint(ASource->Hint());
    ATarget->SetRadioItem(ASource->RadioItem());
    ATarget->SetShortCut(ASource->ShortCut());
    ATarget->SetVisible(ASource->Visible());
    // Assigned after the plain properties, so what the action supplies replaces them; the handler
    // follows and stays that of ASource.
    ATarget->SetAction(ASource->Action());
    ATarget->OnClick = ASource->OnClick;
}

void TQxMenuMerger::CreateCopy(TQxPreviouslyMenuInfo* AInfo, TComponent* Owner, TMenuItem* ATargetParent,
                               TMenuItem* ASource) {
    TMenuItem* item = NewNamedItem(Owner, ASource->Name());
    // The mark is read from the source, since CopyMenuItem strips it from the copy, but the copy
    // is what gets recorded.
    if (StartsWithRightmostMark(ASource->Caption())) AInfo->AddRightmostMenuItem(item);
    // A parent is recorded before its children. UnMerge relies on this order when it deletes from
    // the end of the list.
    AInfo->AddCreatedMenuItem(item);
    CopyMenuItem(item, ASource, false, false);
    ATargetParent->Add(item);
    for (Integer i = 0; i < ASource->Count(); ++i) CreateCopy(AInfo, Owner, item, ASource->Items(i));
}

// Goes through the source level by level: the first target item with exactly the same name is
// merged into, otherwise the whole source branch is copied. Afterwards the recorded rightmost
// items are sent to index 999, which the VCL cuts down to the last place within their parent;
// where several share a parent, the one recorded last ends up furthest right.
void TQxMenuMerger::MergeItems(TQxPreviouslyMenuInfo* AInfo, TComponent* Owner, TMenuItem* ATarget,
                               TMenuItem* ASource) {
    for (Integer i = 0; i < ASource->Count(); ++i) {
        TMenuItem* source = ASource->Items(i);
        TMenuItem* found = nullptr;
        for (Integer j = 0; j < ATarget->Count() && !found; ++j)
            if (ATarget->Items(j)->Name() == source->Name()) found = ATarget->Items(j);
        if (found) {
            MergeItems(AInfo, Owner, found, source);
            CopyMenuItem(found, source, false, false);
        } else
            CreateCopy(AInfo, Owner, ATarget, source);
    }
    // items marked rightmost by earlier merges too, so that they stay last below later ones
    for (const std::unique_ptr<TQxPreviouslyMenuInfo>& record : fPreviouslyMenusList)
        for (Integer i = 0; i < record->GetRightmostMenuItemCount(); ++i) record->GetRightmostMenuItem(i)->SetMenuIndex(999);
}

void TQxMenuMerger::Merge(TComponent* Owner, TMenu* ATargetMenu, TMenu* ASourceMenu) {
    QX_ASSERT(Owner);
    auto record = std::make_unique<TQxPreviouslyMenuInfo>();
    TQxPreviouslyMenuInfo* info = record.get();
    KB_RESTRICT_FALSE_ALARM_BEGIN
    info->fOldMenuCode = u"M" + QRLGuid::Pack(QRLGuid::CreateNew());
    KB_RESTRICT_FALSE_ALARM_END
    info->fSourceMenu = ASourceMenu;
    info->fSourceKey = ASourceMenu;
    info->fOwner = Owner;
    info->fTargetMenu = ATargetMenu;
    // The watch refers to fSourceMenu inside the record. The record lives on the heap, so that
    // address holds even when the vector grows.
    info->fSourceWatch = std::make_unique<TQxSourceMenuWatch>(info->fSourceMenu);
    // Pushed before the first step that changes the target, so that the UnMerge in the handler
    // below finds this record and takes back a half-done merge.
    fPreviouslyMenusList.push_back(std::move(record));
    try {
        info->fOldMenu = NewMenuLike(ATargetMenu);
        // The backup has to be complete before MergeItems starts overwriting captions, states and
        // handlers.
        CopyBackup(info->fOldMenu, info->fOldMenu->Items(), ATargetMenu->Items(), info->fOldMenuCode);
        MergeItems(info, Owner, ATargetMenu->Items(), ASourceMenu->Items());
    } catch (...) {
        UnMerge(ATargetMenu->Items());
        throw;
    }
}

void TQxMenuMerger::Restore(TQxPreviouslyMenuInfo* AInfo, TMenuItem* ATarget, TMenuItem* ABackup) {
    const Integer codeLength = static_cast<Integer>(AInfo->fOldMenuCode.size());
    for (Integer i = 0; i < ABackup->Count(); ++i) {
        TMenuItem* backup = ABackup->Items(i);
        // Cuts the prefix by length: with the code "Mab", "MabmiFile" gives "miFile".
        const String name = backup->Name().substr(size_t(codeLength));
        // the merge neither moves nor removes the target's own items: the same place holds the same item
        TMenuItem* target = i < ATarget->Count() && SameText(ATarget->Items(i)->Name(), name) ? ATarget->Items(i)
                                                                                              : FindMenuItemByName(name, ATarget);
        // An item that has gone since the merge is skipped together with its backed-up children.
        if (!target) continue;
        CopyWholeItem(target, backup);
        // SameText ignores letter case, so the name is written back in its backed-up spelling.
        target->SetName(name);
        Restore(AInfo, target, backup);
    }
}

void TQxMenuMerger::UnMerge(TMenuItem* Items) {
    if (fPreviouslyMenusList.empty()) return;
    TQxPreviouslyMenuInfo* info = fPreviouslyMenusList.back().get();
    // Runs from the end so that children go before their parent; deleting a parent first would
    // free its children and leave dead pointers in the list.
    while (info->GetCreatedMenuItemCount() > 0) {
        const Integer last = info->GetCreatedMenuItemCount() - 1;
        TMenuItem* created = info->GetCreatedMenuItem(last);
        // State that changed while the menus were merged, such as a check mark, returns to the
        // source item here, provided the source menu still exists.
        if (info->fSourceMenu)
            if (TMenuItem* source = FindMenuItemByName(created->Name(), info->fSourceMenu->Items()))
                CopyMenuItem(source, created, true, false);
        info->DeleteCreatedMenuItem(last);
        delete created;
    }
    // Comes after the created items are gone, so that neither the place nor the name lookup in
    // Restore can meet one of them.
    if (info->fOldMenu) {
        Restore(info, Items, info->fOldMenu->Items());
        delete info->fOldMenu;
        info->fOldMenu = nullptr;
    }
    // Dropped last, because CopyMenuItem reads the rightmost marks from this record while it is
    // still at the back.
    fPreviouslyMenusList.pop_back();
}

void TQxMenuMerger::UnMerge(TMenuItem* Items, TMenu* ASourceMenu) {
    // One more than the position of the record found, with 0 for none. With merges A, B, C and B
    // to undo, the search stops at 2, C is saved for later, and undoing runs until only A is left;
    // then C is merged again.
    size_t index = fPreviouslyMenusList.size();
    while (index > 0 && fPreviouslyMenusList[index - 1]->fSourceKey != ASourceMenu) --index;
    if (index == 0) return;
    // Each record restores the target as it was before its own merge: the later merges go first and come
    // back afterwards (a later menu destroyed meanwhile stays out).
    struct TLater {
        TComponent* Owner;
        TMenu* Target;
        TMenu* Source;
    };
    std::vector<TLater> later;
    for (size_t i = index; i < fPreviouslyMenusList.size(); ++i) {
        // Owner and menus are copied out now, because UnMerge destroys the record.
        const TQxPreviouslyMenuInfo* info = fPreviouslyMenusList[i].get();
        if (info->fSourceMenu) later.push_back({info->fOwner, info->fTargetMenu, info->fSourceMenu});
    }
    while (fPreviouslyMenusList.size() >= index) UnMerge(Items);
    // Goes in the original order, and each merge takes a fresh backup. An exception here leaves
    // the remaining menus unmerged.
    for (const TLater& merge : later) Merge(merge.Owner, merge.Target, merge.Source);
}

void TQxMenuMerger::UnMergeAll(TMenuItem*) {
    if (BuildEnvironmentKind() == ekDevelopment && !fPreviouslyMenusList.empty())
        throw Exception(SQxMenuMergeInconsistency);
}
