// A component that hears the application's events where it is placed: actions passed on through the
// application, the application losing the focus, and every key pressed in any of its forms.
#pragma once

#include "platform/rtl/Interaction.h"
#include "platform/vcl/ActnList.h"

// A key with its modifiers; setting Handled ends its way there (the focused control does not get it).
using TShortCutEvent = TMethodEvent<Word, TShiftState, bool&>;

class TApplicationEvents : public TComponent {
    QX_CLASS(TApplicationEvents, TComponent)
public:
    explicit TApplicationEvents(TComponent* owner = nullptr);
    ~TApplicationEvents() override;
    // Setting Handled stops the action there (it does not run further).
    TActionEvent OnActionExecute;
    TActionEvent OnActionUpdate;
    TNotifyEvent OnDeactivate;
    // Asked before the form's shortcuts and the focused control.
    TShortCutEvent OnShortCut;
};
