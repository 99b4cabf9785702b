// Small helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

// A fault the target found by itself (a broken round trip, two answers that differ): reported and ended
// the way the fuzzer and the replay both treat as a crash.
[[noreturn]] inline void FuzzFault(const char* AWhat, const std::string& ADetail = std::string()) {
    std::fprintf(stderr, "fuzz fault: %s\n%s\n", AWhat, ADetail.c_str());
    std::abort();
}

// Runs ALoad, which answers whether it loaded; an exception (the cursor document raises for a text that is
// no XML) counts as not loaded, with its message in AError.
template <class F> bool FuzzLoads(F ALoad, std::string* AError = nullptr) {
    try {
        return ALoad();
    } catch (const std::exception& e) {
        if (AError) *AError = e.what();
        return false;
    }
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
