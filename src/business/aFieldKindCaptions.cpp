/*
 * Fills and empties two global arrays of Slovak captions under one reference count: the first
 * initialisation writes the texts, further ones are just counted, and the last matching
 * finalisation clears each string again.
 */
#include "business/aFieldKindCaptions.h"

std::array<String, 6> FieldKindCaptions;
std::array<String, 2> ParamValueEntryCaptions;

namespace {
int gFieldKindCaptionsRefCount = 0;
}

void InitializeaFieldKindCaptions() {
    if (gFieldKindCaptionsRefCount++ > 0) return;
    FieldKindCaptions = {u"Číslo", u"Krátky text", u"Dátum a čas", u"Binárne dáta", u"Dlhý text", u"Logická hodnota"};
    ParamValueEntryCaptions = {u"Výberom hodnoty", u"Zadaním výrazu"};
}

void FinalizeaFieldKindCaptions() {
    if (gFieldKindCaptionsRefCount == 0 || --gFieldKindCaptionsRefCount > 0) return;
    for (auto& s : FieldKindCaptions) s.clear();
    for (auto& s : ParamValueEntryCaptions) s.clear();
}
