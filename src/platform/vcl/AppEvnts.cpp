/*
 * A TApplicationEvents joins the application's listeners when constructed and leaves them when
 * destroyed.
 */
#include "platform/vcl/AppEvnts.h"

#include "platform/vcl/Forms.h"

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
    Application()->AddEventsListener(this);
}

TApplicationEvents::~TApplicationEvents() {
    BeginDestroy();
    Application()->RemoveEventsListener(this);
}
