#include "controls/uQxComboButton.h"

#include "controls/uQxMultiAction.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StyleHooks.h"

void TQxComboButton::DoClick(TObject* Sender, Integer Index) {
    auto* multi = dynamic_cast<TQxMultiAction*>(Action());
    // The handler the button took over from the action is no handler of the user's: the item runs through
    // the action, so that the action knows its last item and the run is measured.
    if (OnClick && multi && OnClick != multi->OnExecuteItem) OnClick(Sender, Index);
    else if (!ComponentState().Contains(csDesigning) && multi) multi->ExecuteItem(Index, false);
    else TQCLComboButton::DoClick(Sender, Index);
}

namespace {
Integer gQxComboButtonInitCount = 0;
}

void InitializeQxComboButton() {
    if (gQxComboButtonInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxComboButton, TQCLCustComboButtonStyleHook>();
    RegisterClass<TQxComboButton>();
}

void FinalizeQxComboButton() {
    if (gQxComboButtonInitCount == 0 || --gQxComboButtonInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQxComboButton, TQCLCustComboButtonStyleHook>();
}
