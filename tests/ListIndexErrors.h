#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/rtl/SysUtils.h"

// Each call asks a list for an index of no item: it raises the platform's list index error ("List index out of
// bounds (N)"), which a handler of the framework's errors sees, never a bare standard error. AAfter checks, after
// each, that the call changed nothing.
template <size_t N>
void ExpectListIndexErrors(const std::pair<const char*, std::function<void()>> (&ACalls)[N],
                           const std::function<void()>& AAfter = {}) {
    for (const auto& [name, call] : ACalls) {
        SCOPED_TRACE(name);
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EListError& e) {
            EXPECT_TRUE(e.Message().starts_with(u"List index out of bounds (")) << ToUtf8(e.Message());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a bare " << e.what();
        }
        if (AAfter) AAfter();
    }
}
