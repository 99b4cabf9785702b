// A dataset's event whose handler frees a form at its second firing: the first comes from the caller's own step,
// the second from the work under test.
#pragma once

#include "db/LaterCloser.h"

namespace dbtests {

// Sets the handler on the event, fires it once, then runs the work; true when the work's firing freed the form.
// The dataset outlives the form: its event is cleared afterwards.
template <class First, class Work>
bool FreedAtTheSecondFiring(TDataSet* ADataSet, TDataSetNotifyEvent TDataSet::*AEvent, TComponent* AForm,
                            First AFirst, Work AWork) {
    TLaterCloser closer;
    closer.Form = AForm;
    ADataSet->*AEvent = TDataSetNotifyEvent(&closer, &TLaterCloser::DataSet);
    AFirst();
    const bool once = closer.Calls == 1;
    if (once) AWork();
    ADataSet->*AEvent = TDataSetNotifyEvent();
    return once && !closer.Form;
}

} // namespace dbtests
