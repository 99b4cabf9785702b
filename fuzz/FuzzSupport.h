// Small helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A fault the target found by itself (a broken round trip, two answers that differ): reported and ended
// the way the fuzzer and the replay both treat as a crash.
[[noreturn]] inline void FuzzFault(const char* AWhat, const std::string& ADetail = std::string()) {
    std::fprintf(stderr, "fuzz fault: %s\n%s\n", AWhat, ADetail.c_str());
    std::abort();
}

// Reads the input front to back: small numbers to choose with, the rest as bytes.
class FuzzInput {
public:
    FuzzInput(const uint8_t* AData, size_t ASize) : fData(AData), fSize(ASize) {}
    uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
    size_t Left() const { return fSize - fPos; }
    const uint8_t* Rest() const { return fData + fPos; }
    void Skip(size_t ACount) { fPos += ACount < Left() ? ACount : Left(); }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};
