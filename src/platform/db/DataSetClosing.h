// The state step of a dataset's closing, shared by the datasets that close in their own way.
#pragma once

#include "platform/rtl/Survival.h"

// Runs ASetInactive (the dataset's SetState(dsInactive), which tells its sources). A source's handler that refuses
// hearing of it leaves the dataset closed all the same, its cursor closed by ACloseCursor, before the error goes on:
// the next opening would take the records and fields still held for ones it read. False when a handler freed the
// dataset, which closed its cursor on the way out.
template <class TSetInactive, class TCloseCursor>
bool EnterClosedState(const TObject* ADataSet, TSetInactive ASetInactive, TCloseCursor ACloseCursor) {
    const TSurvival alive(ADataSet);
    try {
        ASetInactive();
    } catch (...) {
        // the refusal is the error to report; the clean-up may not hide it
        if (alive) {
            try {
                ACloseCursor();
            } catch (...) {
            }
        }
        throw;
    }
    return static_cast<bool>(alive);
}
