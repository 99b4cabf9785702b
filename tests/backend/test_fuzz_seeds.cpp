// The seeds of the backend's fuzz targets are valid messages: each row-buffer seed loads into the buffer
// kind its version names, and each request seed reads as a command or a message. Inputs kept because
// they once broke the reader are named "bad_..." and must be refused as protocol errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "backend/uData.h"
#include "backend/uHostBackend.h"

namespace {

// __FILE__ may be relative to the source root or to the build folder; the test binary sits two levels
// below the source root.
std::filesystem::path CorpusDir(const char* ATarget) {
    const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
    const std::filesystem::path corpus = std::filesystem::path("..") / ".." / "fuzz" / "corpus" / ATarget;
    if (here.is_absolute()) return here / corpus;
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::filesystem::path bin = n > 0 ? std::filesystem::path(exe).parent_path() : std::filesystem::current_path();
    for (const auto& base : {bin, bin / ".." / "..", std::filesystem::current_path()})
        if (std::filesystem::exists(base / here / corpus)) return base / here / corpus;
    return here / corpus;
}

std::vector<TBytes> Seeds(const char* ATarget, bool ABad = false) {
    std::vector<TBytes> r;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(CorpusDir(ATarget), ec)) {
        if ((e.path().filename().string().rfind("bad_", 0) == 0) != ABad) continue;
        std::ifstream in(e.path(), std::ios::binary);
        r.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return r;
}

} // namespace

TEST(FuzzSeeds, RowBufferMessagesLoad) {
    const auto seeds = Seeds("row_buffer_loader");
    if (seeds.empty()) GTEST_SKIP() << "corpus not found beside the sources: " << CorpusDir("x").string();
    for (const TBytes& s : seeds) {
        auto r = NewTCPMemoryReader(s);
        const Integer version = r->ReadInteger();
        std::unique_ptr<TQxCustomRowBuffer> b(version == 0   ? static_cast<TQxCustomRowBuffer*>(new TQxRowBuffer())
                                              : version == 1 ? new TQxMultiRowsBuffer()
                                                             : new TQxBatchRowsBuffer());
        EXPECT_NO_THROW(b->NetLoad(NewTCPMemoryReader(s)));
    }
}

TEST(FuzzSeeds, RequestsRead) {
    const auto seeds = Seeds("backend_command_reader");
    if (seeds.empty()) GTEST_SKIP() << "corpus not found beside the sources: " << CorpusDir("x").string();
    Integer commands = 0;
    for (const TBytes& s : seeds) {
        Core::Types::TMaybe<TSessionConnectionItem> conn;
        try {
            ReadBackendRequest(NewTCPMemoryReader(s), conn);
            ++commands;
        } catch (const Exception&) {
            EXPECT_NO_THROW(TMsg::DeserializeFrom(NewTCPMemoryReader(s)));
        }
    }
    EXPECT_GE(commands, 3);
}

TEST(FuzzSeeds, BadRequestsAreProtocolErrors) {
    const auto seeds = Seeds("backend_command_reader", true);
    if (seeds.empty()) GTEST_SKIP() << "corpus not found beside the sources: " << CorpusDir("x").string();
    for (const TBytes& s : seeds) {
        Core::Types::TMaybe<TSessionConnectionItem> conn;
        bool refused = false;
        try {
            ReadBackendRequest(NewTCPMemoryReader(s), conn);
        } catch (const ETCPProtocolError&) {
            refused = true;
        } catch (const ETCPRemoteError&) {
            refused = true;
        }
        if (!refused) {
            EXPECT_THROW(TMsg::DeserializeFrom(NewTCPMemoryReader(s)), ETCPProtocolError);
        }
    }
}
