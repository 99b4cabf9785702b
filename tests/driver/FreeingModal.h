// The helpers' runs (FreeingHelpers.cpp, FreeingModal.cpp) share their suites and the way a modal showing is
// answered.
#pragma once

#include <functional>

#include "CheckHarness.h"

// A modal showing answered as a person would: each dialog it meets is closed with OK, and a dialog past the script's
// steps is refused (ENonInteractive), as when nobody answers.
void Answered(const std::function<void()>& AShow);

class CheckFreeingHandlersHelpers : public TCheckHarness {};
class CheckReachHelpers : public TCheckHarness {};
