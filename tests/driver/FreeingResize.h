// One more walk of the freeing check: a windowed object resized and given another parent while it edits or holds
// a dropped list, as users size forms and move controls between panels and forms.
#pragma once

#include "FreeingSteps.h"

namespace freeing {

// What makes a resize do more, turned on as users turn it on: the object anchored to every side of its parent
// (so that the parent's resize sizes it), sized to its content where it can be, a string grid's columns sized in
// proportion, a multi-grid's columns sized to their text; and a panel of the same form and another form, where
// the re-parenting steps take it.
void GiveResizeOptions(setups::TStage& AStage);

// The steps: the width, the height and both set, the form and the object's own parent resized; or (AReparent) the
// object moved into the panel and into the other form and back, and into the panel resized while it holds it; each as it stands, after F2 (its editor opened)
// and after F4 (its list dropped). Apart, so that an event's first firings fall in each of them.
TSteps ResizeSteps(bool AReparent);

// The classes the walk stages: the windowed ones, and the multi-grid's columns, whose grid the steps size.
bool ResizeWalks(TClass AClass);

} // namespace freeing
