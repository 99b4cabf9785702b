// Steps and unreached events of the string, draw and data grids and the navigator.
#include "FreeingSteps.h"

namespace freeing {

void AddGridSteps(TSteps&) {}

void AddGridNotReached(TLeftOuts&) {}

} // namespace freeing
