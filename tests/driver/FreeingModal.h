// The helpers' runs (FreeingHelpers.cpp, FreeingModal.cpp) share their suites and the way a modal showing is
// answered.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "CheckHarness.h"

// A modal showing answered as a person would: each dialog it meets is closed with OK, and a dialog past the script's
// steps is refused (ENonInteractive), as when nobody answers.
void Answered(const std::function<void()>& AShow);

// The run's findings, one a line, fail it; what it walked and how long it took is printed either way.
void ExpectNoFindings(const std::vector<std::string>& AFindings, const char* AWhat, size_t ACases,
                      std::chrono::steady_clock::time_point AStart);

class CheckFreeingHandlersHelpers : public TCheckHarness {};
class CheckReachHelpers : public TCheckHarness {};
