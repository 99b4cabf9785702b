/*
 * Carries the selected item across a window re-creation: DestroyWnd notes the index in
 * fRestoreItemIndex and CreateWnd selects it in the new window. The value is also published, with
 * -1 as its default.
 */
#include "controls/uQxComboBox.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StyleHooks.h"

const TPublishedInfo* TQxComboBox::QxPublishedInfo() {
    return QxPublish<TQxComboBox>([](TPublisher<TQxComboBox>& p) {
        p.Property(u"RestoreItemIndex", &TQxComboBox::RestoreItemIndex, &TQxComboBox::SetRestoreItemIndex)
            .Default(-1);
    });
}

TQxComboBox::TQxComboBox(TComponent* AOwner) : TQCLComboBox(AOwner) {}

void TQxComboBox::CreateWnd() {
    TQCLComboBox::CreateWnd();
    // Zero is the first item, so the test lets it through and stops just the -1 that means nothing
    // to restore.
    if (fRestoreItemIndex >= 0) SetItemIndex(fRestoreItemIndex);
}

// An edit-style combo box keeps what was typed, not an item: only the list styles restore the selection.
void TQxComboBox::DestroyWnd() {
    // Cleared first, so that a destroy that is no re-creation leaves no old index for a later
    // window.
    fRestoreItemIndex = -1;
    if (ControlState().Contains(csRecreating) && !ComponentState().Contains(csLoading) &&
        !ComponentState().Contains(csDesigning) && Style() != csDropDown && ItemIndex() >= 0)
        fRestoreItemIndex = ItemIndex();
    TQCLComboBox::DestroyWnd();
}

namespace {
Integer gQxComboBoxInitCount = 0;
}

void InitializeQxComboBox() {
    if (gQxComboBoxInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxComboBox, TQCLCustComboBoxStyleHook>();
    RegisterClass<TQxComboBox>();
}

void FinalizeQxComboBox() {
    if (gQxComboBoxInitCount == 0 || --gQxComboBoxInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxComboBox, TQCLCustComboBoxStyleHook>();
}
