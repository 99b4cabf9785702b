/*
 * Carries the selection of a multi-select list over a re-creation of its window: DestroyWnd notes
 * the selected lines, and the next CreateWnd selects them again and drops the note.
 */
#include "controls/uQxListBox.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ScrollingStyleHook.h"
#include "runtime/iGenericsCollectionsFactory.h"

void TQxListBox::DestroyWnd() {
    if (ControlState().Contains(csRecreating) && !ComponentState().Contains(csLoading) &&
        !ComponentState().Contains(csDesigning) && MultiSelect() && SelCount() > 0) {
        // Filled before the inherited call, since the selection goes with the window.
        fRestoreSelectedList = CFxCollectionsFactory<Integer>::NewList();
        for (Integer i = 0; i < Items()->Count(); ++i)
            if (Selected(i)) fRestoreSelectedList->Add(i);
    } else fRestoreSelectedList = nullptr;
    TQCLListBox::DestroyWnd();
}

void TQxListBox::CreateWnd() {
    try {
        TQCLListBox::CreateWnd();
        if (fRestoreSelectedList && fRestoreSelectedList->GetCount() > 0)
            for (Integer i = 0; i < fRestoreSelectedList->GetCount(); ++i)
                SetSelected(fRestoreSelectedList->GetItem(i), true);
    } catch (...) {
        // A failed creation drops the list too, so that no later window gets an outdated
        // selection.
        fRestoreSelectedList = nullptr;
        throw;
    }
    fRestoreSelectedList = nullptr;
}

namespace {
Integer gQxListBoxInitCount = 0;
}

void InitializeQxListBox() {
    if (gQxListBoxInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxListBox, TListBoxStyleHook>();
    RegisterClass<TQxListBox>();
}

void FinalizeQxListBox() {
    // Only the call that brings the count to 0 unregisters; further calls do nothing.
    if (gQxListBoxInitCount == 0 || --gQxListBoxInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxListBox, TListBoxStyleHook>();
}
