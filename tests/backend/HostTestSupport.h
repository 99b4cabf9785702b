// A host backend over a temporary database, for the session tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "BackendTestSupport.h"
#include "backend/uData.h"
#include "backend/uHostBackend.h"
#include "backend/uHostEngine.h"

namespace backend_test {

// The engines the database tests run on. Firebird needs a server: scripts/firebird.sh starts a private one
// and names it in KB_TEST_FIREBIRD ("firebird://127.0.0.1:PORT/"), KB_TEST_FIREBIRD_USER and
// KB_TEST_FIREBIRD_PASSWORD; scripts/test.sh always does.
enum class Engine { SQLite, Firebird };

inline std::string EngineName(const testing::TestParamInfo<Engine>& AInfo) {
    return AInfo.param == Engine::SQLite ? "SQLite" : "Firebird";
}

inline const char* FirebirdServer() {
    const char* server = std::getenv("KB_TEST_FIREBIRD");
    return server && *server ? server : nullptr;
}

#define KB_SKIP_WITHOUT_ENGINE(E)                                                                               \
    if ((E) == backend_test::Engine::Firebird && !backend_test::FirebirdServer())                               \
    GTEST_SKIP() << "no Firebird instance configured: start one with scripts/firebird.sh start (KB_TEST_FIREBIRD)"

// The engine a fixture may build its members for: Firebird only where a server is named (the case then
// skips in its SetUp).
inline Engine UsableEngine(Engine AEngine) { return AEngine == Engine::Firebird && !FirebirdServer() ? Engine::SQLite : AEngine; }

// The database location of a test: an SQLite file in the folder, or a Firebird database in the same folder
// served by the test server (it runs on this machine).
inline String FirebirdLocation(const String& APath) {
    std::string server = FirebirdServer();
    const char* user = std::getenv("KB_TEST_FIREBIRD_USER");
    const char* password = std::getenv("KB_TEST_FIREBIRD_PASSWORD");
    std::string who;
    if (user && *user) who = std::string(user) + (password && *password ? ":" + std::string(password) : "") + "@";
    server.insert(std::string("firebird://").size(), who);
    while (!server.empty() && server.back() == '/') server.pop_back();
    return FromUtf8(server) + u"/" + APath;
}

// Each test's Firebird database starts as a copy of one the process made once (with its collations): the
// server runs on this machine, and copying a closed database costs far less than making one.
inline String DatabaseOf(Engine AEngine, const TempDir& ADir, const std::string& AName) {
    if (AEngine == Engine::SQLite) return ADir.File(AName);
    static TempDir templates;
    static const String blank = [] {
        const String path = templates.File("blank.fdb");
        OpenHostEngine(THostDatabase::Parse(FirebirdLocation(path)), 1000).reset();
        return path;
    }();
    // in the test server's own data folder when it names one (scripts/firebird.sh keeps it in memory where
    // it can), else beside the test's other files
    std::filesystem::path folder = ADir.Path();
    if (const char* data = std::getenv("KB_FIREBIRD_DATA"); data && *data) {
        folder = std::filesystem::path(data) / ADir.Path().filename();
        std::filesystem::create_directories(folder);
        ADir.RemoveWith(folder);
    }
    const std::string path = (folder / (AName + ".fdb")).string();
    std::filesystem::copy_file(ToUtf8(blank), path, std::filesystem::copy_options::overwrite_existing);
    return FirebirdLocation(FromUtf8(path));
}

inline const Core::Types::TMaybe<TSessionConnectionItem> NoConnection = Core::Types::Maybe::Nothing<TSessionConnectionItem>();

struct Host {
    TempDir Dir;
    IPtr<TQxHostBackendService> Service;
    IPtr<IContext> Context;
    IPtr<ISession> Session;
    explicit Host(const char* AFile = "host.db", Engine AEngine = Engine::SQLite) {
        Service = IPtr<TQxHostBackendService>(new TQxHostBackendService(DatabaseOf(AEngine, Dir, AFile)));
        Context = Service->ContextOf(NoConnection);
        Session = Context->GetSession();
    }
    ~Host() {
        Session = nullptr;
        Context = nullptr;
        Service = nullptr;
    }
    IPtr<IQxSQLCommand> Sql(const String& AText) {
        return Session->GetSQLCommand(AText, [&](bool& ASpecial) {
            ASpecial = false;
            return AText;
        }).fSecond;
    }
    void Exec(const String& AText, TQxInputRowBuffer* AParams = nullptr) {
        TQxInputRowBuffer none;
        Sql(AText)->Insert(AParams ? AParams : &none);
    }
};

inline std::vector<String> Column0(Host& H, const String& ASelect) {
    TQxMultiRowsBuffer rows;
    auto cmd = H.Sql(ASelect);
    TQxInputRowBuffer none;
    cmd->Execute(&none, &rows);
    std::vector<String> r;
    while (!cmd->GetEOF()) {
        rows.NewRow();
        cmd->Fetch(&rows);
        r.push_back(rows.GetDataAsString(0));
        cmd->Next();
    }
    cmd->Close();
    return r;
}


} // namespace backend_test
