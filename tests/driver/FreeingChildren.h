// Two more walks of the freeing check: input that reaches an object through its own children (a radio group's
// buttons, a grid's in-place editor, a combo's edit and list, a spin's edit, a page control's tabs), and the
// check's steps once more with every log on at its most detailed level.
#pragma once

#include <string>
#include <vector>

#include "FreeingSteps.h"

namespace freeing {

// The steps that give each child the object parents or owns (found again at every step, so that an editor or a
// list the object opens is reached too) the focus, a click and keys; the object's own handlers run as the
// children hand the input on.
TSteps ChildrenSteps();
// The children the steps met and could not drive, by reason, with the classes whose stage had them.
std::string ChildrenNotDriven();

// The names of the logs the sources make or ask for by name.
std::vector<std::string> NamedLogsInSources();
// A configuration that turns every log on at its most detailed level, writing into the folder and memory: the
// section every log reads, the machine's section every log reads its own keys from, and a section per log named.
std::string EveryLogOnConfiguration(const std::string& ALogsFolder, const std::vector<std::string>& ANames);

} // namespace freeing
