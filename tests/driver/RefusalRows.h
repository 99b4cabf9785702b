// The refusal check's members (test_CheckRefusals.cpp), for the check of its reach.
#pragma once

#include <string>
#include <vector>

#include "FreeingSteps.h"

namespace check_refusals {

// "Class::Member" of each row of members that refuse.
std::vector<std::string> RefusedMembers();
// The members of the walked classes that read outside input and have no row, and why (Event: the member).
extern const freeing::TLeftOuts kReadsNotRefused;

} // namespace check_refusals
