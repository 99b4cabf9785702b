// Files of the driver tests: whole contents in and out, byte for byte.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/System.h"

namespace driver_test {

inline String S(const std::filesystem::path& APath) { return FromUtf8(APath.string()); }

inline std::string ReadFile(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& APath, const std::string& ABytes) {
    std::ofstream(APath, std::ios::binary) << ABytes;
}

} // namespace driver_test
