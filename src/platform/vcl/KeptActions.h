// The actions of a list taken before handlers run, each with its survival check: the handler of one may
// free another.
#pragma once

#include <vector>

#include "platform/rtl/Survival.h"

class TContainedAction;
class TCustomActionList;

using TKeptAction = TKept<TContainedAction>;
std::vector<TKeptAction> KeptActions(const TCustomActionList* AList);
