// Small file and date helpers of the tests that drive the module from outside (host, display, module runs).
#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadAll(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::filesystem::path& APath, const std::string& AText) {
    std::ofstream(APath, std::ios::binary) << AText;
}

// Month and day of today (+ ADays), as the module names its files. The module's clock cannot be pinned
// from outside, so a run may straddle midnight: callers accept the next day's name as well.
inline std::string MonthDay(int ADays) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_mday += ADays;
    t.tm_hour = 12; // clear of daylight-saving steps
    std::mktime(&t);
    char buffer[8];
    std::strftime(buffer, sizeof buffer, "%m%d", &t);
    return buffer;
}
