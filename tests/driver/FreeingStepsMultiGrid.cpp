// Steps and unreached events of the multi-grid and its columns.
#include "FreeingSteps.h"

namespace freeing {

void AddMultiGridSteps(TSteps&) {}

void AddMultiGridNotReached(TLeftOuts&) {}

} // namespace freeing
