// Telling the listeners of a list that may change while they are told.
#pragma once

#include <algorithm>
#include <exception>

#include "platform/rtl/Survival.h"

// Tells each of [AFirst, ALast), a copy of AOwner's AListed, that is still listed when its turn comes, and stops
// once a handler freed AOwner. With AToldToAll the ones after a handler that raises are told too, the first error
// going on afterwards (a data set's change of state or record: its closing frees the fields a listener not told
// would keep, and one not told of a move shows the former record).
template <class TIter, class TListed, class TTell>
void TellListed(const TObject* AOwner, TIter AFirst, TIter ALast, const TListed& AListed, bool AToldToAll,
                TTell ATell) {
    const TSurvival alive(AOwner);
    std::exception_ptr refused;
    for (; AFirst != ALast && alive; ++AFirst)
        if (std::find(AListed.begin(), AListed.end(), *AFirst) != AListed.end()) {
            try {
                ATell(*AFirst);
            } catch (...) {
                if (!AToldToAll) throw;
                if (!refused) refused = std::current_exception();
            }
        }
    if (refused) std::rethrow_exception(refused);
}
