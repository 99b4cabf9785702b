// Shared by the backend tests: start-up of the units they use, temporary folders, loopback pairs.
#pragma once

#include <filesystem>
#include <random>
#include <vector>

#include "backend/Backend.Types.h"
#include "backend/iTCPComm.h"

namespace backend_test {

class TempDir {
public:
    TempDir() {
        std::mt19937_64 rnd(std::random_device{}());
        fPath = std::filesystem::temp_directory_path() / ("kbbackend_" + std::to_string(rnd()));
        std::filesystem::create_directories(fPath);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
        for (const auto& p : fAlso) std::filesystem::remove_all(p, ec);
    }
    String File(const std::string& name) const { return FromUtf8((fPath / name).string()); }
    const std::filesystem::path& Path() const { return fPath; }
    // A folder elsewhere that goes with this one.
    void RemoveWith(const std::filesystem::path& APath) const { fAlso.push_back(APath); }

private:
    std::filesystem::path fPath;
    mutable std::vector<std::filesystem::path> fAlso;
};

// Values written by a memory writer, read back by a memory reader.
inline IPtr<IQxTCPReader> RoundTrip(const IPtr<IQxTCPWriter>& AWriter) { return NewTCPMemoryReader(TCPWriterPayload(AWriter)); }

inline IPtr<IQxTCPWriter> MemoryWriter() {
    IPtr<IQxTCPWriter> w = NewTCPWriter(nullptr);
    w->BeginWrite();
    return w;
}

} // namespace backend_test
