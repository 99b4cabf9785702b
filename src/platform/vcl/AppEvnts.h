// A component that hears the application's events where it is placed: actions passed on through the
// application and the application losing the focus.
#pragma once

#include "platform/vcl/ActnList.h"

class TApplicationEvents : public TComponent {
    QX_CLASS(TApplicationEvents, TComponent)
public:
    explicit TApplicationEvents(TComponent* owner = nullptr);
    ~TApplicationEvents() override;
    // Setting Handled stops the action there (it does not run further).
    TActionEvent OnActionExecute;
    TActionEvent OnActionUpdate;
    TNotifyEvent OnDeactivate;
};
