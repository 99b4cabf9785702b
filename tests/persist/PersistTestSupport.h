// Helpers of the persistence tests: temporary folders, catching framework errors, test node classes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "persist/uHierarchicalPersistent.h"
#include "system/uError.h"

namespace persist_test {

class TempDir {
public:
    TempDir() {
        std::mt19937_64 rnd(std::random_device{}());
        fPath = std::filesystem::temp_directory_path() / ("kbpersist_" + std::to_string(rnd()));
        std::filesystem::create_directories(fPath);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
    }
    String File(const std::string& name) const { return FromUtf8((fPath / name).string()); }

private:
    std::filesystem::path fPath;
};

// The code and message of the QxError that F raises; code -1 when it raises none.
inline std::pair<Integer, String> QxErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const QxError& e) {
        return {e.ErrorCode(), e.Message()};
    }
    return {-1, String()};
}

} // namespace persist_test
