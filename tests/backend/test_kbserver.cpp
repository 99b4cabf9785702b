// The application server program as a team meets it: started on a database whose repository describes the
// account class, serving clients over loopback, refusing a second instance on its port, stopping on a
// signal with what was committed kept and what a client left open rolled back, and started again.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <cstdio>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "EntityTestSupport.h"

extern char** environ;

using namespace Core::Types;
using namespace backend_test;

namespace {

// The program with its output on pipes; killed when the test leaves it running.
class TServerProcess {
public:
    // APrefix: a command that runs the program (for example under limits), empty for none.
    explicit TServerProcess(const std::vector<std::string>& AArgs, const std::vector<std::string>& APrefix = {}) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<std::string> args = AArgs;
        args.insert(args.begin(), KB_KBSERVER_PATH);
        args.insert(args.begin(), APrefix.begin(), APrefix.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The leak check of a sanitized server does not scan threads' local storage: clang 14's tracer
        // crashes on the dynamic storage of the Firebird client's plugins (depending only on the layout of the
        // program), which would end a server that stopped cleanly with exit code 1.
        std::vector<std::string> env;
        bool lsan = false;
        for (char** e = environ; *e; ++e) {
            env.emplace_back(*e);
            if (env.back().rfind("LSAN_OPTIONS=", 0) == 0) {
                env.back() += ":use_tls=0";
                lsan = true;
            }
        }
        if (!lsan) env.emplace_back("LSAN_OPTIONS=use_tls=0");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = posix_spawnp(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        fOut = out[0];
        fErr = err[0];
        if (rc != 0) fPid = -1;
    }
    ~TServerProcess() {
        if (fPid > 0) {
            ::kill(fPid, SIGKILL);
            ::waitpid(fPid, nullptr, 0);
        }
        ::close(fOut);
        ::close(fErr);
    }
    // The next line of standard output, empty when none came in time (a sanitized server on a busy machine
    // may take long to start: the bound only limits how long a failing run waits).
    std::string Line(int AMilliseconds = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
        for (;;) {
            const size_t nl = fOutText.find('\n');
            if (nl != std::string::npos) {
                std::string line = fOutText.substr(0, nl);
                fOutText.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !Read(fOut, fOutText, static_cast<int>(left))) return std::string();
        }
    }
    // The exit code, -1 when it did not end in time.
    int Wait(int AMilliseconds = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = -1;
                while (Read(fErr, fErrText, 0)) {
                }
                while (Read(fOut, fOutText, 0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void Signal(int ASignal) { ::kill(fPid, ASignal); }
    pid_t Pid() const { return fPid; }
    const std::string& Err() const { return fErrText; }
    const std::string& Out() const { return fOutText; }

private:
    static bool Read(int AFd, std::string& ATo, int ATimeout) {
        pollfd p{AFd, POLLIN, 0};
        if (::poll(&p, 1, ATimeout) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(AFd, buf, sizeof buf);
        if (n <= 0) return false;
        ATo.append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t fPid = -1;
    int fOut = -1, fErr = -1;
    std::string fOutText, fErrText;
};

uint16_t PortOf(const std::string& ALine) {
    const size_t colon = ALine.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(ALine.substr(colon + 1)));
}

// A company database whose own repository describes the account class, as the server reads it.
void PrepareCompany(const String& AFile) {
    IPtr<IQxApplicationContext> context(new TQxApplicationContext());
    RegisterHostStorageServices(context, AFile, AFile);
    {
        TQxPersistSQLClassDescriptor d(context);
        ASSERT_TRUE(d.Open(CAccounts, toWriteOnly));
        d.SetTableName(u"ACCOUNTS");
        d.SetCmdSelect(u"SELECT ID, VER, NAME, AMOUNT, PARENT{FieldNames} FROM ACCOUNTS WHERE ID = :ID");
        d.SetCmdInsert(u"INSERT INTO ACCOUNTS (ID, VER, NAME, AMOUNT, PARENT{FieldNames}) "
                       u"VALUES (:ID, 1, :NAME, :AMOUNT, :PARENT{FieldValues})");
        d.SetCmdUpdate(u"UPDATE ACCOUNTS SET VER = VER + 1, NAME = :NAME, AMOUNT = :AMOUNT{FieldsAssignment} "
                       u"WHERE ID = :ID AND VER = :VER");
        d.SetCmdDelete(u"DELETE FROM ACCOUNTS WHERE ID = :ID AND VER = :VERSION");
        d.SetCmdAllIDs(u"SELECT COUNT(*) FROM ACCOUNTS");
        d.Flush();
    }
    {
        IPtr<TQxHostBackendService> service(new TQxHostBackendService(AFile));
        auto cmd = service->SessionOf(NoConnection)->GetSQLCommand(u"t", [](bool& ASpecial) {
            ASpecial = true;
            return String(u"CREATE TABLE ACCOUNTS (ID VARCHAR(10) PRIMARY KEY, VER INTEGER NOT NULL, NAME VARCHAR(40), "
                          u"AMOUNT DOUBLE PRECISION, PARENT VARCHAR(10))");
        }).fSecond;
        TQxInputRowBuffer none;
        cmd->Insert(&none);
    }
    if (auto d = Supports<IQxDisposable>(context)) d->Dispose();
}

// True when a user other than the owner can pass through every folder above APath (the tests that run the
// server as nobody need it: a private temporary folder keeps nobody out).
bool ReachableByOthersInKbserver(const std::filesystem::path& APath) {
    for (std::filesystem::path p = APath.parent_path(); !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        const auto perms = std::filesystem::status(p, ec).permissions();
        if (ec || (perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) return false;
        if (p == p.root_path()) break;
    }
    return true;
}

TMaybe<TSessionConnectionItem> NewConnectionInKbserver() {
    return Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
}

// Client B's request, run in a thread of its own while the server is stopped. Failure tells how it ended:
// "refused: ..." is an answer too (then nothing may have been written), "no answer: ..." is not.
struct TRequestInFlight {
    std::atomic<bool> Answered{false};
    std::string Failure;
    std::thread Thread;
    TRequestInFlight(uint16_t APort, const IPtr<ICmd>& ACmd)
        : Thread([this, APort, ACmd] {
              IPtr<TQxRemoteBackendService> client(new TQxRemoteBackendService(u"127.0.0.1", APort));
              try {
                  client->Run(ACmd, NewConnectionInKbserver());
              } catch (const ETCPServerStopping& E) {
                  Failure = "refused: " + ToUtf8(E.Message());
              } catch (const ETCPDisconnected& E) {
                  Failure = "no answer: " + ToUtf8(E.Message());
              } catch (const Exception& E) {
                  Failure = "refused: " + ToUtf8(E.Message());
              }
              Answered = true;
          }) {}
    ~TRequestInFlight() {
        if (Thread.joinable()) Thread.join();
    }
    void Join() { Thread.join(); }
};

} // namespace

TEST(KbServer, HelpVersionAndWrongUse) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        const char* Says;
    } cases[] = {
        {{"--help"}, 0, "usage: kbserver"},
        {{"--version"}, 0, "kbserver 1.0"},
        {{"--port", "70000"}, 2, "not a port: 70000"},
        {{"--port", "abc"}, 2, "not a port: abc"},
        {{"--listen", "banka"}, 2, "not an IPv4 address: banka"},
        {{"--bogus"}, 2, "unknown option: --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        TServerProcess p(c.Args);
        EXPECT_EQ(p.Wait(), c.Code);
        EXPECT_NE((p.Out() + p.Err()).find(c.Says), std::string::npos) << p.Out() << p.Err();
        // wrong use: what is wrong and where the options are told, not the whole usage
        if (c.Code == 2) {
            EXPECT_EQ(p.Err(), "kbserver: " + std::string(c.Says) + "\nTry \"kbserver --help\".\n");
        }
    }
}

// A number in TALMYR.CFG that is no number would leave the server on the framework's default (port 8090)
// without a word: the start is refused as for the same option, before any database is made.
TEST(KbServer, AServerNumberInTheConfigurationThatIsNoNumberStopsTheStart) {
    struct Case {
        const char* Line;
        const char* Says;
    } cases[] = {
        {"Port=abc", "TALMYR.CFG: Server.Port=abc is not a port"},
        {"Port=80 90", "TALMYR.CFG: Server.Port=80 90 is not a port"},
        {"RecvTimeout=2s", "TALMYR.CFG: Server.RecvTimeout=2s is not a number"},
        {"KeepAliveTime=dlho", "TALMYR.CFG: Server.KeepAliveTime=dlho is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TempDir dir;
        std::ofstream(ToUtf8(dir.File("TALMYR.CFG"))) << "[Client]\nName=c\n[Server]\n" << c.Line << "\n";
        TServerProcess p({"--config", ToUtf8(dir.File(""))});
        EXPECT_EQ(p.Wait(), 1);
        EXPECT_NE(p.Err().find(c.Says), std::string::npos) << p.Err();
        EXPECT_TRUE(p.Out().empty()) << p.Out();
        EXPECT_FALSE(std::filesystem::exists(ToUtf8(dir.File("kbserver.db"))));
    }
}

// A service started from "/" with a relative logs folder logs beside its configuration, as its database
// lies there, not in a "logs" folder of wherever it was started.
TEST(KbServer, ARelativeLogsFolderIsTakenFromTheConfigurationFolder) {
    TempDir dir, elsewhere;
    std::filesystem::create_directories(ToUtf8(dir.File("cfg")));
    std::ofstream(ToUtf8(dir.File("cfg/TALMYR.CFG")))
        << "[Client]\nDefaultConnection=sqlite:firma.db\n[Server]\nPort=0\n[Logs]\nLogsDirectory=logs/kb"
        << "\nTarget=file\n[Log.SysLog]\nEnabled=1\n";
    // started in another folder, the configuration named by a relative path
    TServerProcess server({"--config", "../" + dir.Path().filename().string() + "/cfg"},
                          {"env", "-C", elsewhere.Path().string()});
    ASSERT_NE(PortOf(server.Line()), 0) << server.Err();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Err();
    EXPECT_TRUE(std::filesystem::exists(ToUtf8(dir.File("cfg/firma.db"))));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.Path() / "logs"));
    std::string logged;
    if (std::filesystem::is_directory(ToUtf8(dir.File("cfg/logs/kb"))))
        for (const auto& f : std::filesystem::directory_iterator(ToUtf8(dir.File("cfg/logs/kb")))) {
            std::ifstream in(f.path(), std::ios::binary);
            logged += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(logged.find("kbserver: serving"), std::string::npos) << logged;
}

// The engine's own words do not say which file it could not open: the server names it.
TEST(KbServer, ADatabaseFileThatIsNoDatabaseIsNamed) {
    TempDir dir;
    const std::string file = ToUtf8(dir.File("firma.db"));
    std::ofstream(file) << std::string(4096, 'x');
    TServerProcess p({"--database", file});
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.Err().find("kbserver: the database " + file + ": "), std::string::npos) << p.Err();
    EXPECT_TRUE(p.Out().empty()) << p.Out();
    EXPECT_EQ(std::string(4096, 'x'), [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }());
}

// The wire has no log-on: on an address that other machines reach, the server says at start that
// whoever reaches the port has the data; on loopback it says nothing of the kind.
TEST(KbServer, ListeningBeyondThisMachineIsToldAtStart) {
    for (const std::string address : {"0.0.0.0", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        TempDir dir;
        TServerProcess server({"--config", ToUtf8(dir.File("")), "--port", "0", "--listen", address});
        ASSERT_NE(PortOf(server.Line()), 0) << server.Err();
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(), 0) << server.Err();
        const bool told = server.Err().find("kbserver: listening on " + address +
                                            ": whoever reaches this port reads and changes the data") != std::string::npos;
        EXPECT_EQ(told, address == "0.0.0.0") << server.Err();
    }
}

class KbServerEngines : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { KB_SKIP_WITHOUT_ENGINE(GetParam()); }
    // TALMYR.CFG in the folder: the company's database on this engine, a free port, then the lines given
    void WriteConfig(TempDir& dir, const String& company, const std::string& more = std::string()) {
        std::ofstream cfg(ToUtf8(dir.File("TALMYR.CFG")));
        cfg << "[Client]\nDefaultConnection="
            << (GetParam() == Engine::SQLite ? std::string("sqlite:firma.db") : ToUtf8(company))
            << "\n[Server]\nPort=0\n" << more;
    }
};

// On each engine: the server logs through the framework's logs, refuses a second instance, and what was
// committed survives a restart while what was open does not.
TEST_P(KbServerEngines, ServesStopsOnASignalAndStartsAgainWithWhatWasCommitted) {
    InitializeBackendDb();
    TempDir dir;
    const String company = DatabaseOf(GetParam(), dir, "firma.db");
    PrepareCompany(company);
    WriteConfig(dir, company, "RecvTimeout=2000\n[Logs]\nLogsDirectory=" + ToUtf8(dir.File("logs")) +
                                  "\nTarget=file\n[Log.SysLog]\nEnabled=1\n");
    std::filesystem::create_directories(ToUtf8(dir.File("logs")));
    const std::string config = ToUtf8(dir.File(""));
    // on another loopback address than the default one, as a team's server listens on its own; its port is one
    // the test holds on the default address for its whole run, so that no other test's server can take it
    // there: the server starts on it only if it leaves the default address (and every address) alone
    TQxTCPListener onTheDefaultAddress(0, u"127.0.0.1");
    const uint16_t port = onTheDefaultAddress.Port();
    auto server = std::make_unique<TServerProcess>(
        std::vector<std::string>{"--config", config, "--listen", "127.0.0.2", "--port", std::to_string(port)});
    const std::string line = server->Line();
    ASSERT_NE(line.find("kbserver: serving"), std::string::npos) << line << server->Err();
    EXPECT_NE(line.find(GetParam() == Engine::SQLite ? "firma.db on 127.0.0.2:" : "firma.db.fdb on 127.0.0.2:"), std::string::npos) << line;
    if (const char* password = std::getenv("KB_TEST_FIREBIRD_PASSWORD"); password && *password) {
        EXPECT_EQ(line.find(password), std::string::npos) << "the password shows: " << line;
    }
    EXPECT_EQ(PortOf(line), port);

    // a second server on the same port is refused with a clear message
    TServerProcess second({"--config", config, "--listen", "127.0.0.2", "--port", std::to_string(port)});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Err().find("is in use"), std::string::npos) << second.Err();

    auto account = [](const String& AID, const String& AName) {
        return TInsertEntityCmd::New(CAccounts, EntityHost::Account(AID, AName, 1));
    };
    const auto a = NewConnectionInKbserver(), b = NewConnectionInKbserver();
    IPtr<TQxRemoteBackendService> committed(new TQxRemoteBackendService(u"127.0.0.2", port));
    const String id = VarToStr(Supports<IValueMsg>(committed->Run(TCreateOIDCmd::New(CAccounts), a))->Value());
    // the class is described in the same database that the insert's transaction writes: reading its
    // description waits for nothing
    const auto first = std::chrono::steady_clock::now();
    committed->Run(account(id, u"Uložené"), a);
    EXPECT_LT(std::chrono::steady_clock::now() - first, std::chrono::seconds(3));
    IPtr<TQxRemoteBackendService> open(new TQxRemoteBackendService(u"127.0.0.2", port));
    open->Run(TStartTransactionCmd::New(taReadCommited), b);
    open->Run(account(u"X000000001", u"Neuložené"), b);

    const auto start = std::chrono::steady_clock::now();
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0) << server->Err();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(server->Out().find("kbserver: stopped"), std::string::npos) << server->Out();
    EXPECT_THROW(open->Run(TNopeCmd::New(), b), ETCPDisconnected);

    // started again on the same port: the committed row is there, the open one is not
    server = std::make_unique<TServerProcess>(
        std::vector<std::string>{"--config", config, "--listen", "127.0.0.2", "--port", std::to_string(port)});
    ASSERT_NE(server->Line().find("kbserver: serving"), std::string::npos) << server->Err();
    IPtr<TQxRemoteBackendService> again(new TQxRemoteBackendService(u"127.0.0.2", port));
    IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(again->Run(TLoadEntityCmd::New(CAccounts, id, false), a));
    ASSERT_TRUE(m);
    EXPECT_EQ(EntityHost::Field(m->Row(), u"NAME"), u"Uložené");
    EXPECT_FALSE(Supports<IValueMsg>(again->Run(TEntityExistsCmd::New(CAccounts, u"X000000001"), a))->Value().AsBoolean());
    server->Signal(SIGINT);
    EXPECT_EQ(server->Wait(), 0) << server->Err();

    // both runs went into the log
    std::string logged;
    for (const auto& f : std::filesystem::directory_iterator(ToUtf8(dir.File("logs")))) {
        std::ifstream in(f.path(), std::ios::binary);
        logged += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(logged.find("kbserver: serving"), std::string::npos) << logged;
    EXPECT_NE(logged.find("kbserver: stopped"), std::string::npos) << logged;
}


// A database the server cannot open stops it at once with the reason, in the log too.
TEST(KbServer, ADatabaseThatCannotBeOpenedStopsTheStart) {
    TempDir dir;
    {
        std::ofstream cfg(ToUtf8(dir.File("TALMYR.CFG")));
        cfg << "[Client]\nDefaultConnection=firebird://nobody:wrong@127.0.0.1:1/nothing.fdb\n[Server]\nPort=0\n";
    }
    TServerProcess p({"--config", ToUtf8(dir.File(""))});
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.Err().find("Cannot open the database firebird://nobody@127.0.0.1:1/nothing.fdb"), std::string::npos) << p.Err();
    EXPECT_EQ(p.Err().find("wrong"), std::string::npos) << p.Err();
    TServerProcess bad({"--database", "postgres://server/db"});
    EXPECT_EQ(bad.Wait(), 1);
    EXPECT_NE(bad.Err().find("Unknown kind of database"), std::string::npos) << bad.Err();
}

// Two servers over one database share the lock table: a lock-guarded run of one server keeps the other's
// from running, and a holder killed mid-run leaves its lock free for the other.
TEST_P(KbServerEngines, TwoServersShareTheLockTableAndAKilledHolderFreesItsLock) {
    InitializeBackendDb();
    TempDir dir;
    const String company = DatabaseOf(GetParam(), dir, "firma.db");
    PrepareCompany(company);
    WriteConfig(dir, company);
    const std::string config = ToUtf8(dir.File(""));
    auto first = std::make_unique<TServerProcess>(std::vector<std::string>{"--config", config});
    TServerProcess second({"--config", config});
    const uint16_t firstPort = PortOf(first->Line()), secondPort = PortOf(second.Line());
    ASSERT_NE(firstPort, 0) << first->Err();
    ASSERT_NE(secondPort, 0) << second.Err();

    IPtr<TQxRemoteBackendService> onFirst(new TQxRemoteBackendService(u"127.0.0.1", firstPort));
    IPtr<TQxRemoteBackendService> onSecond(new TQxRemoteBackendService(u"127.0.0.1", secondPort));
    const auto other = NewConnectionInKbserver();
    auto ranWithLock = [&](const IPtr<ICmd>& AInner) {
        IPtr<IOptionalMsg> m = Supports<IOptionalMsg>(onSecond->Run(TWithLockCmd::New(u"ÚČTY", AInner), other));
        return m && m->Msg();
    };
    EXPECT_TRUE(ranWithLock(TNopeCmd::New()));

    // a client of the first server leaves a row open; another client's guarded insert of the same row
    // waits for it while holding the lock
    const auto open = NewConnectionInKbserver();
    onFirst->Run(TStartTransactionCmd::New(taReadCommited), open);
    onFirst->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"X000000001", u"Otvorený", 1)), open);
    std::atomic<bool> ended{false};
    std::string holderFailure;
    std::thread waiting([&] {
        IPtr<TQxRemoteBackendService> holder(new TQxRemoteBackendService(u"127.0.0.1", firstPort));
        try {
            holder->Run(TWithLockCmd::New(u"ÚČTY", TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"X000000001", u"Čaká", 1))),
                        NewConnectionInKbserver());
            holderFailure = "the guarded insert ended without waiting";
        } catch (const Exception& E) {
            // the server is killed under it
            holderFailure = ToUtf8(E.Message());
        }
        ended = true;
    });
    bool refused = false;
    for (int i = 0; i < 200 && !refused && !ended; ++i) {
        refused = !ranWithLock(TNopeCmd::New());
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_TRUE(refused) << "the second server ran while the first held the lock; " << holderFailure;

    first->Signal(SIGKILL);
    first->Wait();
    waiting.join();
    bool freed = false;
    const auto killed = std::chrono::steady_clock::now();
    while (!freed && std::chrono::steady_clock::now() - killed < std::chrono::seconds(10)) {
        freed = ranWithLock(TNopeCmd::New());
        if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(freed) << "the killed holder's lock stays held";
    // the killed server's open row is gone, and the lock is taken and given back as usual
    EXPECT_FALSE(Supports<IValueMsg>(onSecond->Run(TEntityExistsCmd::New(CAccounts, u"X000000001"), other))->Value().AsBoolean());
    EXPECT_TRUE(ranWithLock(TNopeCmd::New()));
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 0) << second.Err();
}

// A request in flight when the server is told to stop is carried out and answered: client A holds a row
// in a transaction, client B's insert of the same row waits for it, and the server is stopped. A's open
// work is rolled back, so B's insert goes through and B hears so; the row is there after a restart exactly
// when B was told it was written.
TEST_P(KbServerEngines, ARequestInFlightWhenTheServerStopsIsAnswered) {
    InitializeBackendDb();
    TempDir dir;
    const String company = DatabaseOf(GetParam(), dir, "firma.db");
    PrepareCompany(company);
    WriteConfig(dir, company);
    const std::string config = ToUtf8(dir.File(""));
    auto server = std::make_unique<TServerProcess>(std::vector<std::string>{"--config", config});
    const uint16_t port = PortOf(server->Line());
    ASSERT_NE(port, 0) << server->Err();

    IPtr<TQxRemoteBackendService> a(new TQxRemoteBackendService(u"127.0.0.1", port));
    const auto aConnection = NewConnectionInKbserver();
    a->Run(TStartTransactionCmd::New(taReadCommited), aConnection);
    a->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"X000000001", u"Otvorený", 1)), aConnection);

    TRequestInFlight b(port, TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"X000000001", u"Čaká", 1)));
    // B waits for A's row
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(b.Answered.load()) << "B did not wait for A: " << b.Failure;
    server->Signal(SIGTERM);
    b.Join();
    EXPECT_EQ(server->Wait(), 0) << server->Err();
    EXPECT_EQ(b.Failure.rfind("no answer", 0), std::string::npos) << b.Failure;
    EXPECT_THROW(a->Run(TNopeCmd::New(), aConnection), ETCPDisconnected);

    server = std::make_unique<TServerProcess>(
        std::vector<std::string>{"--config", config, "--port", std::to_string(port)});
    ASSERT_NE(server->Line().find("kbserver: serving"), std::string::npos) << server->Err();
    IPtr<TQxRemoteBackendService> again(new TQxRemoteBackendService(u"127.0.0.1", port));
    const auto c = NewConnectionInKbserver();
    const bool exists = Supports<IValueMsg>(again->Run(TEntityExistsCmd::New(CAccounts, u"X000000001"), c))->Value().AsBoolean();
    EXPECT_EQ(exists, b.Failure.empty()) << b.Failure;
    if (exists) {
        IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(again->Run(TLoadEntityCmd::New(CAccounts, u"X000000001", false), c));
        ASSERT_TRUE(m);
        EXPECT_EQ(EntityHost::Field(m->Row(), u"NAME"), u"Čaká");
    }
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0) << server->Err();
}

// The server as a team meets it before it is stopped: clients come and go, one vanishes inside its
// transaction, a peer sends garbage; its descriptors and threads come back to where they were and nothing
// of the vanished transaction stays. Then client A holds a row in its transaction, client B's update of
// the row waits for it, and the server is stopped: B hears its answer (A is rolled back first) or a
// refusal with nothing written, A hears in words that the server is stopping, and the server ends well
// before the lock's time-out.
TEST_P(KbServerEngines, AWaitingUpdateIsAnsweredWhenTheServerStopsAfterClientsCameAndWent) {
    InitializeBackendDb();
    TempDir dir;
    const String company = DatabaseOf(GetParam(), dir, "firma.db");
    PrepareCompany(company);
    WriteConfig(dir, company, "RecvTimeout=1000\n");
    const std::string config = ToUtf8(dir.File(""));
    auto server = std::make_unique<TServerProcess>(std::vector<std::string>{"--config", config});
    const uint16_t port = PortOf(server->Line());
    ASSERT_NE(port, 0) << server->Err();
    auto entries = [&](const char* AWhat) {
        int n = 0;
        std::error_code ec;
        const std::string folder = "/proc/" + std::to_string(server->Pid()) + "/" + AWhat;
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
        return n;
    };
    auto client = [&] { return IPtr<TQxRemoteBackendService>(new TQxRemoteBackendService(u"127.0.0.1", port)); };
    const String row = u"R000000001";
    client()->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(row, u"Pôvodný", 1)), NewConnectionInKbserver());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // what the server's descriptors point at
    auto descriptors = [&] {
        std::vector<std::string> links;
        std::error_code ec;
        const std::string folder = "/proc/" + std::to_string(server->Pid()) + "/fd";
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            links.push_back(std::filesystem::read_symlink(it->path(), ec).string());
        return links;
    };
    auto databaseFiles = [](const std::vector<std::string>& ALinks) {
        return static_cast<int>(std::count_if(ALinks.begin(), ALinks.end(), [](const std::string& l) { return l.find("firma.db") != std::string::npos; }));
    };
    auto listed = [](const std::vector<std::string>& ALinks) {
        std::string list;
        for (const std::string& l : ALinks) list += " " + l;
        return list;
    };
    // the server keeps up to 8 idle services, each with its database connection: database descriptors may
    // grow that far when vanished clients overlapped; every other descriptor (a client's socket) comes back
    constexpr int kIdleServices = 8;
    // Firebird's attachments are sockets like the clients'
    const int pooledSockets = GetParam() == Engine::Firebird ? kIdleServices : 0;
    const std::vector<std::string> before = descriptors();
    const int fds = static_cast<int>(before.size()), threads = entries("task"), databases = databaseFiles(before);

    for (int i = 0; i < 40; ++i) client()->Run(TNopeCmd::New(), NewConnectionInKbserver());
    for (int i = 0; i < 5; ++i) {
        IPtr<TQxRemoteBackendService> gone = client();
        const auto c = NewConnectionInKbserver();
        gone->Run(TStartTransactionCmd::New(taReadCommited), c);
        gone->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(u"V00000000" + IntToStr(i), u"Zmizne", 1)), c);
    }
    // peers that stay connected after their garbage: the server hangs up on them
    std::vector<IPtr<TQxTCPSocket>> peers;
    for (const std::string& garbage : {std::string("GET / HTTP/1.0\r\n\r\n"), std::string("\x01\x00\x00\x10", 4), std::string("\x64\x00\x00\x00\x05", 5)}) {
        peers.push_back(TQxTCPSocket::Connect(u"127.0.0.1", port));
        peers.back()->SendAll(garbage.data(), garbage.size());
    }
    bool settled = false;
    for (int i = 0; i < 100 && !settled; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // a Firebird attachment may keep a thread of the client library for a while
        const std::vector<std::string> now = descriptors();
        const int nowDatabases = databaseFiles(now);
        settled = nowDatabases <= databases + kIdleServices && static_cast<int>(now.size()) - nowDatabases <= fds - databases + pooledSockets &&
                  entries("task") <= threads + 2;
    }
    EXPECT_TRUE(settled) << "threads " << entries("task") << " (were " << threads << "), descriptors:" << listed(descriptors())
                         << "; before:" << listed(before);
    EXPECT_FALSE(Supports<IValueMsg>(client()->Run(TEntityExistsCmd::New(CAccounts, u"V000000000"), NewConnectionInKbserver()))->Value().AsBoolean());

    IPtr<TQxRemoteBackendService> a = client();
    const auto aConnection = NewConnectionInKbserver();
    a->Run(TStartTransactionCmd::New(taReadCommited), aConnection);
    a->Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(row, u"A", 2, 1)), aConnection);
    TRequestInFlight b(port, TUpdateEntityCmd::New(CAccounts, EntityHost::Account(row, u"B", 3, 1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(b.Answered.load()) << "B did not wait for A: " << b.Failure;
    const auto start = std::chrono::steady_clock::now();
    server->Signal(SIGTERM);
    b.Join();
    EXPECT_EQ(server->Wait(), 0) << server->Err();
    // the lock's time-out is ten seconds
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(b.Failure.rfind("no answer", 0), std::string::npos) << b.Failure;
    try {
        a->Run(TNopeCmd::New(), aConnection);
        ADD_FAILURE() << "A was served after the stop";
    } catch (const ETCPServerStopping& E) {
        EXPECT_EQ(E.Message(), u"The server is stopping: the request was not carried out.");
    }

    server = std::make_unique<TServerProcess>(std::vector<std::string>{"--config", config, "--port", std::to_string(port)});
    ASSERT_NE(server->Line().find("kbserver: serving"), std::string::npos) << server->Err();
    IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(client()->Run(TLoadEntityCmd::New(CAccounts, row, false), NewConnectionInKbserver()));
    ASSERT_TRUE(m);
    EXPECT_EQ(EntityHost::Field(m->Row(), u"NAME"), b.Failure.empty() ? u"B" : u"Pôvodný") << b.Failure;
    server->Signal(SIGINT);
    EXPECT_EQ(server->Wait(), 0) << server->Err();
}

INSTANTIATE_TEST_SUITE_P(Engines, KbServerEngines, testing::Values(Engine::SQLite, Engine::Firebird), EngineName);

// With no thread to be had for a new client (a system limit on the server's threads), the client is told
// so and let go; the server does not fall over and serves its other clients as before.
TEST(KbServer, AClientWithoutAThreadIsToldSoAndTheServerGoesOn) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/prlimit", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and prlimit to run the server as nobody under a limit of threads";
    TempDir dir;
    if (!ReachableByOthersInKbserver(ToUtf8(dir.File(""))) || !ReachableByOthersInKbserver(KB_KBSERVER_PATH))
        GTEST_SKIP() << "the temporary folder or the program's folder is private";
    // the server runs as nobody, who writes its database here
    std::filesystem::permissions(ToUtf8(dir.File("")), std::filesystem::perms::all);
    std::ofstream(ToUtf8(dir.File("TALMYR.CFG"))) << "[Client]\nName=c\n[Server]\nPort=0\n";
    std::filesystem::permissions(ToUtf8(dir.File("TALMYR.CFG")), std::filesystem::perms::all);
    TServerProcess server({"--config", ToUtf8(dir.File(""))},
                          {"prlimit", "--nproc=16", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    const std::string line = server.Line();
    if (line.find("kbserver: serving") == std::string::npos) GTEST_SKIP() << "the server cannot run as nobody here: " << server.Err();
    const uint16_t port = PortOf(line);
    std::vector<IPtr<TQxRemoteBackendService>> clients;
    int refused = 0;
    std::string why;
    for (int i = 0; i < 24; ++i) {
        IPtr<TQxRemoteBackendService> c(new TQxRemoteBackendService(u"127.0.0.1", port));
        try {
            c->Run(TNopeCmd::New(), NewConnectionInKbserver());
            clients.push_back(c);
        } catch (const ETCPRemoteError& E) {
            ++refused;
            why = ToUtf8(E.Message());
        }
    }
    EXPECT_GT(refused, 0) << "every client had a thread: the limit did not bite";
    EXPECT_NE(why.find("The server cannot take another connection now"), std::string::npos) << why;
    ASSERT_FALSE(clients.empty());
    for (auto& c : clients) EXPECT_NO_THROW(c->Run(TNopeCmd::New(), NewConnectionInKbserver()));
    clients.clear();
    // the clients gone, their threads are there again for new ones
    bool served = false;
    for (int i = 0; i < 100 && !served; ++i) {
        try {
            IPtr<TQxRemoteBackendService> c(new TQxRemoteBackendService(u"127.0.0.1", port));
            c->Run(TNopeCmd::New(), NewConnectionInKbserver());
            served = true;
        } catch (const ETCPRemoteError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(served);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Err();
}

// A logs folder that is there but that the server may not write in would lose every line: the start
// stops, saying so, before any database is made.
TEST(KbServer, ALogsFolderTheServerMayNotWriteInStopsTheStart) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run the server as nobody";
    TempDir dir;
    if (!ReachableByOthersInKbserver(ToUtf8(dir.File(""))) || !ReachableByOthersInKbserver(KB_KBSERVER_PATH))
        GTEST_SKIP() << "the temporary folder or the program's folder is private";
    std::filesystem::permissions(ToUtf8(dir.File("")), std::filesystem::perms::all);
    const std::string logs = ToUtf8(dir.File("logs"));
    std::filesystem::create_directories(logs);
    std::filesystem::permissions(logs, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    std::ofstream(ToUtf8(dir.File("TALMYR.CFG"))) << "[Client]\nName=c\n[Server]\nPort=0\n[Logs]\nLogsDirectory=" << logs
                                                  << "\nTarget=file\n[Log.SysLog]\nEnabled=1\n";
    TServerProcess p({"--config", ToUtf8(dir.File(""))}, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    EXPECT_EQ(p.Wait(), 1) << p.Out();
    EXPECT_NE(p.Err().find("the logs folder " + logs + " (Logs.LogsDirectory) cannot be written: Permission denied"), std::string::npos)
        << p.Err();
    EXPECT_FALSE(std::filesystem::exists(ToUtf8(dir.File("kbserver.db"))));
}

// What a first start meets: a configuration folder that is missing, a port in use (refused before the
// database is made), a logs folder that is not there yet (made) or cannot be made (refused).
TEST(KbServer, StartProblemsAreToldBeforeAnythingIsMade) {
    TempDir dir;
    const std::string missing = ToUtf8(dir.File("no/such/folder"));
    {
        TServerProcess p({"--config", missing});
        EXPECT_EQ(p.Wait(), 1);
        EXPECT_NE(p.Err().find("the configuration folder " + missing + " does not exist"), std::string::npos) << p.Err();
        EXPECT_EQ(p.Err().find("unable to open"), std::string::npos) << p.Err();
    }
    {
        TServerProcess p({"--database", ToUtf8(dir.File("no/firma.db"))});
        EXPECT_EQ(p.Wait(), 1);
        EXPECT_NE(p.Err().find("the folder " + ToUtf8(dir.File("no")) + " of the database"), std::string::npos) << p.Err();
    }

    const std::string first = ToUtf8(dir.File("first")), second = ToUtf8(dir.File("second"));
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // the logs folder does not exist yet: it is made, and the start is logged there
    {
        std::ofstream cfg(first + "/TALMYR.CFG");
        cfg << "[Client]\nName=c\n[Server]\nPort=0\n[Logs]\nLogsDirectory=" << first << "/logs/kbserver"
            << "\nTarget=file\n[Log.SysLog]\nEnabled=1\n";
    }
    TServerProcess server({"--config", first});
    const uint16_t port = PortOf(server.Line());
    ASSERT_NE(port, 0) << server.Err();
    {
        // a second instance on the same port makes no database of its own
        TServerProcess p({"--config", second, "--port", std::to_string(port)});
        EXPECT_EQ(p.Wait(), 1);
        EXPECT_NE(p.Err().find("port " + std::to_string(port) + " is in use"), std::string::npos) << p.Err();
        EXPECT_FALSE(std::filesystem::exists(second + "/kbserver.db"));
    }
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Err();
    std::string logged;
    for (const auto& f : std::filesystem::directory_iterator(first + "/logs/kbserver")) {
        std::ifstream in(f.path(), std::ios::binary);
        logged += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(logged.find("kbserver: serving"), std::string::npos) << logged;

    // a file the framework or its logs pass over would leave the server on defaults without its logs
    {
        struct Case {
            const char* Text;
            const char* Says;
        } cases[] = {
            {"[Server]\nPort=0\n", "TALMYR.CFG has no [Client] section: the file is read only with both a [Client] and a [Server] section"},
            {"[Client]\nName=c\n", "TALMYR.CFG has no [Server] section"},
            {"[Client]\n[Server]\nPort=0\n[Logs]\nLogsDirectory=logs\n",
             "TALMYR.CFG: its [Client] section holds no key, and the logs read the file only when [Client] and [Server] hold a key each"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Text);
            std::ofstream(second + "/TALMYR.CFG") << c.Text;
            TServerProcess p({"--config", second});
            EXPECT_EQ(p.Wait(), 1);
            EXPECT_NE(p.Err().find(second + "/TALMYR.CFG" + std::string(c.Says).substr(10)), std::string::npos) << p.Err();
            EXPECT_FALSE(std::filesystem::exists(second + "/kbserver.db"));
        }
    }

    // a logs folder that cannot be made (its parent is a file) stops the start, saying why
    {
        std::ofstream(second + "/plain") << "x";
        std::ofstream cfg(second + "/TALMYR.CFG");
        cfg << "[Client]\nName=c\n[Server]\nPort=0\n[Logs]\nLogsDirectory=" << second << "/plain/logs\n";
    }
    TServerProcess refused({"--config", second});
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(refused.Err().find("the logs folder " + second + "/plain/logs (Logs.LogsDirectory) does not exist and cannot be made"),
              std::string::npos)
        << refused.Err();
    EXPECT_FALSE(std::filesystem::exists(second + "/kbserver.db"));
}

namespace {

// Everything the server's logs in AFolder hold.
std::string LoggedIn(const std::filesystem::path& AFolder) {
    std::string logged;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(AFolder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::ifstream in(it->path(), std::ios::binary);
        logged += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return logged;
}

// The lines of AText that hold AWhat.
std::vector<std::string> LinesWith(const std::string& AText, const std::string& AWhat) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < AText.size()) {
        const size_t end = std::min(AText.find('\n', at), AText.size());
        const std::string line = AText.substr(at, end - at);
        if (line.find(AWhat) != std::string::npos) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// "127.0.0.1:PORT" of a client socket, as the server sees its peer.
std::string AddressOf(const IPtr<TQxTCPSocket>& ASocket) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(ASocket->Handle(), reinterpret_cast<sockaddr*>(&a), &len);
    return "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// Calls AEach with the state (hex) and receive queue of every TCP socket of this machine whose own end is on
// APort (the system's table of TCP sockets), and the other end's address.
template <typename F>
void ForEachSocketOn(uint16_t APort, F&& AEach) {
    char port[16];
    std::snprintf(port, sizeof port, ":%04X", static_cast<unsigned>(APort));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues;
        if (!(fields >> slot >> from >> to >> state >> queues) || from.size() < 5 ||
            from.compare(from.size() - 5, 5, port) != 0)
            continue;
        AEach(state, std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16), to);
    }
}

// Waits (a generous time) until ADone answers true.
template <typename F>
void UntilTrue(F&& ADone) {
    for (int i = 0; i < 600 && !ADone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Waits until the server has taken in what the client on AClient's port sent it: the server's end of that
// connection has nothing left in its receive queue.
void UntilTheServerHasRead(uint16_t AServerPort, const std::string& AClient) {
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X",
                  static_cast<unsigned>(std::stoul(AClient.substr(AClient.rfind(':') + 1))));
    UntilTrue([&] {
        bool read = false;
        ForEachSocketOn(AServerPort, [&](const std::string&, unsigned long AQueued, const std::string& ATo) {
            if (ATo == remote && AQueued == 0) read = true;
        });
        return read;
    });
}

// Reads until the server hangs up (or a generous time passes).
void UntilHungUp(const IPtr<TQxTCPSocket>& ASocket) {
    char scratch[256];
    for (int i = 0; i < 1000 && ASocket->WaitReadable(30000); ++i)
        if (::recv(ASocket->Handle(), scratch, sizeof scratch, 0) <= 0) return;
}

// A configuration whose system log is written into the folder "logs" beside it.
void WriteLoggedConfig(const TempDir& ADir, const std::string& AMore = std::string()) {
    std::filesystem::create_directories(ADir.Path() / "logs");
    std::ofstream(ToUtf8(ADir.File("TALMYR.CFG"))) << "[Client]\nDefaultConnection=sqlite:firma.db\n[Server]\nPort=0\n" << AMore
                                                   << "[Logs]\nLogsDirectory=" << (ADir.Path() / "logs").string()
                                                   << "\nTarget=file\n[Log.SysLog]\nEnabled=1\n";
}

} // namespace

// Started from another folder with its configuration named relatively, the server names its database by
// the whole path (in its start line and its log); a file that is no database stops it with the engine's
// words, the database's whole path and none of the server's own SQL.
TEST(KbServer, TheDatabaseIsNamedWholeAndAFailureWithoutTheServersSQL) {
    TempDir dir, elsewhere;
    std::filesystem::create_directories(dir.Path() / "cfg/logs");
    std::ofstream((dir.Path() / "cfg/TALMYR.CFG").string())
        << "[Client]\nDefaultConnection=sqlite:firma.db\n[Server]\nPort=0\n[Logs]\nLogsDirectory=logs\nTarget=file\n"
        << "[Log.SysLog]\nEnabled=1\n";
    const std::string whole = (dir.Path() / "cfg/firma.db").lexically_normal().string();
    const std::vector<std::string> args = {"--config", "../" + dir.Path().filename().string() + "/cfg"};
    {
        TServerProcess server(args, {"env", "-C", elsewhere.Path().string()});
        const std::string line = server.Line();
        EXPECT_EQ(line.rfind("kbserver: serving " + whole + " on 127.0.0.1:", 0), 0u) << line << server.Err();
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(), 0) << server.Err();
    }
    // the log names the engine too ("sqlite:PATH")
    EXPECT_EQ(LinesWith(LoggedIn(dir.Path() / "cfg/logs"), "kbserver: serving sqlite:" + whole + " on ").size(), 1u)
        << LoggedIn(dir.Path() / "cfg/logs");

    std::ofstream(whole, std::ios::trunc) << std::string(4096, 'x');
    TServerProcess broken(args, {"env", "-C", elsewhere.Path().string()});
    EXPECT_EQ(broken.Wait(), 1);
    EXPECT_EQ(broken.Err(), "kbserver: the database " + whole + ": file is not a database\n");
    const std::string logged = LoggedIn(dir.Path() / "cfg/logs");
    EXPECT_EQ(LinesWith(logged, "kbserver: the database " + whole + ": file is not a database").size(), 1u) << logged;
    EXPECT_EQ(logged.find("PRAGMA"), std::string::npos) << logged;
}

// Peers that send garbage or vanish in the middle of a request (cut off in the middle of their frame, or
// hung up while it ran) each leave a line naming them; more of the same make one more line with their count,
// not a line each. A client that hangs up between requests, or without a word, is no event.
TEST(KbServer, APeersFaultLeavesOneLineWithItsAddressAndABurstOneLineWithItsCount) {
    TempDir dir;
    WriteLoggedConfig(dir);
    TServerProcess server({"--config", ToUtf8(dir.File(""))});
    const uint16_t port = PortOf(server.Line());
    ASSERT_NE(port, 0) << server.Err();

    IPtr<TQxRemoteBackendService>(new TQxRemoteBackendService(u"127.0.0.1", port))->Run(TNopeCmd::New(), NewConnectionInKbserver());
    TQxTCPSocket::Connect(u"127.0.0.1", port);

    // a frame that stops in its middle, its client gone
    auto gone = TQxTCPSocket::Connect(u"127.0.0.1", port);
    const std::string goneAt = AddressOf(gone);
    const std::string half("\x64\x00\x00\x00\x05\x00\x00", 7);
    gone->SendAll(half.data(), half.size());
    gone = nullptr;
    const std::string goneLine = "Backend server: client gone in the middle of a request, from " + goneAt + ": ";
    for (int i = 0; i < 600 && LinesWith(LoggedIn(dir.Path() / "logs"), goneLine).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // twenty peers, one after another, announce frames larger than any
    std::vector<std::string> peers;
    for (int i = 0; i < 20; ++i) {
        auto s = TQxTCPSocket::Connect(u"127.0.0.1", port);
        peers.push_back(AddressOf(s));
        s->SendAll("\xff\xff\xff\xff", 4);
        UntilHungUp(s);
    }

    // a client that hangs up while its request waits for another client's transaction: once it has run, what
    // the request began is rolled back, and another client's transaction does not wait for it
    IPtr<TQxRemoteBackendService> holder(new TQxRemoteBackendService(u"127.0.0.1", port));
    const auto held = NewConnectionInKbserver();
    holder->Run(TStartTransactionCmd::New(taReadCommited), held);
    auto waiting = TQxTCPSocket::Connect(u"127.0.0.1", port);
    const std::string waitingAt = AddressOf(waiting);
    {
        IPtr<IQxTCPWriter> w = NewTCPWriter(waiting);
        w->BeginWrite();
        TMaybeHelper::Serialize<TSessionConnectionItem>(w, &TSessionConnectionItem::SerializeTo, NewConnectionInKbserver());
        TCmd::SerializeTo(w, TStartTransactionCmd::New(taReadCommited));
        w->EndWrite();
        w->Send();
    }
    // the request is in the server, waiting for the holder's transaction, before its client goes
    UntilTheServerHasRead(port, waitingAt);
    waiting = nullptr;
    holder->Run(TRollbackTransactionCmd::New(), held);
    const auto after = NewConnectionInKbserver();
    const auto start = std::chrono::steady_clock::now();
    holder->Run(TStartTransactionCmd::New(taReadCommited), after);
    holder->Run(TCommitTransactionCmd::New(), after);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "the gone client's transaction was held";

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Err();

    const std::string logged = LoggedIn(dir.Path() / "logs");
    EXPECT_EQ(LinesWith(logged, goneLine).size(), 1u) << logged;
    const std::vector<std::string> goneLines = LinesWith(logged, "client gone");
    ASSERT_EQ(goneLines.size(), 2u) << logged;
    EXPECT_NE(goneLines[1].find("client gone in the middle of a request, 1 more time within a minute, the last from " + waitingAt +
                           ": it hung up before its answer"),
              std::string::npos)
        << logged;
    const std::vector<std::string> protocol = LinesWith(logged, "Backend server: protocol error, ");
    ASSERT_EQ(protocol.size(), 2u) << logged;
    EXPECT_NE(protocol[0].find("protocol error, from " + peers.front() + ": The frame is too large"), std::string::npos) << protocol[0];
    EXPECT_NE(protocol[1].find("protocol error, 19 more times within a minute, the last from " + peers.back() +
                               ": The frame is too large"),
              std::string::npos)
        << protocol[1];
    EXPECT_EQ(LinesWith(logged, "Backend server:").size(), 4u) << logged;
}

// Idle connections past the bound cost no thread: each client past it is told at once why it is not
// served (one line in the log, a burst one more with its count), and once a client goes another is
// served.
TEST(KbServer, ClientsPastTheBoundAreRefusedInWordsWithoutAThreadEach) {
    constexpr int kBound = 256; // as the README says
    TempDir dir;
    WriteLoggedConfig(dir);
    TServerProcess server({"--config", ToUtf8(dir.File(""))});
    const uint16_t port = PortOf(server.Line());
    ASSERT_NE(port, 0) << server.Err();
    auto threads = [&] {
        int n = 0;
        std::error_code ec;
        const std::string folder = "/proc/" + std::to_string(server.Pid()) + "/task";
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
        return n;
    };
    // the first client stays connected: one that hangs up still counts as served until its thread has
    // noted its end, which a server busy taking the idle ones below may do only after the last of them
    // came (and was refused as one past the bound)
    IPtr<TQxRemoteBackendService> first(new TQxRemoteBackendService(u"127.0.0.1", port));
    first->Run(TNopeCmd::New(), NewConnectionInKbserver());
    const int before = threads();

    // the idle ones fill the bound; each one the server takes gets a thread, so the past ones come only
    // once every idle one is taken (a refused one would get none and leave its place to one past the bound)
    std::vector<IPtr<TQxTCPSocket>> idle;
    for (int i = 0; i < kBound - 1; ++i) idle.push_back(TQxTCPSocket::Connect(u"127.0.0.1", port));
    UntilTrue([&] { return threads() >= before + kBound - 1; });
    ASSERT_EQ(threads(), before + kBound - 1) << LoggedIn(dir.Path() / "logs");
    std::vector<std::string> refused;
    for (int i = 0; i < 20; ++i) {
        IPtr<TQxRemoteBackendService> client(new TQxRemoteBackendService(u"127.0.0.1", port));
        const auto start = std::chrono::steady_clock::now();
        try {
            client->Run(TNopeCmd::New(), NewConnectionInKbserver());
            std::string told; // idle ones the server refused: readable, since it told them why
            for (const auto& c : idle)
                if (c->WaitReadable(0)) told += " " + AddressOf(c);
            ADD_FAILURE() << "client " << i << " past the bound was served; idle ones refused:" << told;
        } catch (const ETCPRemoteError& E) {
            refused.push_back(ToUtf8(E.Message()));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    ASSERT_EQ(refused.size(), 20u) << LoggedIn(dir.Path() / "logs");
    EXPECT_EQ(refused.front(), "ETCPDisconnected: The server serves at most 256 connections at a time and all are taken: "
                               "try again later.");
    EXPECT_EQ(threads(), before + kBound - 1);

    // one goes: another client is served in its place
    idle.pop_back();
    bool served = false;
    for (int i = 0; i < 600 && !served; ++i) {
        try {
            IPtr<TQxRemoteBackendService>(new TQxRemoteBackendService(u"127.0.0.1", port))->Run(TNopeCmd::New(), NewConnectionInKbserver());
            served = true;
        } catch (const ETCPRemoteError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(served);
    idle.clear();
    first = nullptr;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Err();
    const std::string logged = LoggedIn(dir.Path() / "logs");
    const std::vector<std::string> lines = LinesWith(logged, "Backend server: connection refused, ");
    ASSERT_GE(lines.size(), 2u) << logged;
    EXPECT_NE(lines[0].find("connection refused, from 127.0.0.1:"), std::string::npos) << lines[0];
    // the retries while the one that went was not yet reaped are refused too, in the same burst (a machine
    // slow enough to take more than a minute may write its count twice)
    EXPECT_LE(lines.size(), 3u) << logged;
    EXPECT_NE(lines[1].find(" more times within a minute, the last from 127.0.0.1:"), std::string::npos) << lines[1];
}
