// The replay program of the fuzz targets in the test build: runs every file of the folders (or the files) it is
// given through the named target's entry point once, so that the committed corpus is a fast regression test.
#include "FuzzReplay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const std::span<const TFuzzReplayTarget> targets(kFuzzReplayTargets, kFuzzReplayTargetCount);
    const TFuzzReplayTarget* target = nullptr;
    if (argc > 1)
        for (const TFuzzReplayTarget& t : targets)
            if (std::strcmp(t.Name, argv[1]) == 0) target = &t;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <files or folders...>\ntargets:", argv[0]);
        for (const TFuzzReplayTarget& t : targets) std::fprintf(stderr, " %s", t.Name);
        std::fprintf(stderr, "\n");
        return 1;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& entry : fs::recursive_directory_iterator(argv[i]))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    // a fixed order, so that a failure is replayed the same way every time
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no input files\n");
        return 1;
    }
    for (const fs::path& p : files) {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", p.c_str());
            return 1;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // the data lives in a buffer of its own size, so that reading past it is caught
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        target->Run(data.empty() ? nullptr : data.data(), data.size());
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
