// The backend server as its clients and peers meet it over loopback: clients that come and go, a listener
// that runs out of descriptors, clients that vanish inside a transaction or stay idle, peers that send no
// frames, and many writers at once on one database file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sstream>

#include "EntityTestSupport.h"

using namespace Core::Types;
using namespace backend_test;

namespace {

Integer EntriesIn(const char* AFolder) {
    Integer n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(AFolder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
    return n;
}
Integer OpenDescriptors() { return EntriesIn("/proc/self/fd"); }
Integer Threads() { return EntriesIn("/proc/self/task"); }

// The process's address space in kB (what was allocated, touched or not).
long VirtualKB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return 0;
}

bool WaitFor(const std::function<bool()>& ATest, int AMilliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (!ATest()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TMaybe<TSessionConnectionItem> NewConnection() {
    return Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
}

// True when the peer closed the connection within the time (whatever it sent before).
bool ClosedByPeer(const IPtr<TQxTCPSocket>& ASocket, int AMilliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !ASocket->WaitReadable(static_cast<Integer>(left))) return false;
        const ssize_t n = ::recv(ASocket->Handle(), buf, sizeof buf, 0);
        if (n <= 0) return true;
    }
}

// The company database served on loopback; clients are made by the tests.
struct ServedHost {
    EntityHost Host;
    std::unique_ptr<TQxBackendServer> Server;
    explicit ServedHost(const TQxBackendServer::TSettings& ASettings = TQxBackendServer::TSettings(), Integer ABusyTimeOut = 1000,
                        Engine AEngine = Engine::SQLite)
        : Host(Core::Types::Maybe::Nothing<TSessionConnectionItem>(), AEngine) {
        Host.Service->SetBusyTimeOut(ABusyTimeOut);
        // the fixture's own session made the table; a fresh one sees the time-out
        Host.Service->ReleaseSession(TGUID{});
        Host.Context = nullptr;
        Server = std::make_unique<TQxBackendServer>(IPtr<IService>(Host.Service.get()), 0, ASettings);
    }
    ~ServedHost() { Server->Stop(); }
    IPtr<TQxRemoteBackendService> Client() { return IPtr<TQxRemoteBackendService>(new TQxRemoteBackendService(u"127.0.0.1", Server->Port())); }
    Integer Count() {
        return Supports<IValueMsg>(Host.Service->Run(TEntityCountCmd::New(CAccounts), NewConnection()))->Value().AsInteger();
    }
};

IPtr<ICmd> InsertCmd(const String& AID, const String& AName = u"N") {
    return TInsertEntityCmd::New(CAccounts, EntityHost::Account(AID, AName, 1));
}

} // namespace

// Connections come and go: descriptors, threads and connections stay where they were.
// The cases that touch the database run on each engine (Firebird: the test server of scripts/firebird.sh).
class BackendServerOnEngines : public testing::TestWithParam<backend_test::Engine> {
protected:
    void SetUp() override { KB_SKIP_WITHOUT_ENGINE(GetParam()); }
};

TEST(BackendServer, FinishedConnectionsCloseTheirSocketAndJoinTheirThread) {
    ServedHost s;
    auto once = [&] {
        IPtr<TQxRemoteBackendService> c = s.Client();
        EXPECT_TRUE(Supports<IEmptyMsg>(c->Run(TNopeCmd::New(), NewConnection())));
    };
    once();
    ASSERT_TRUE(WaitFor([&] { return s.Server->ConnectionCount() == 0; }, 3000));
    const Integer fds = OpenDescriptors(), threads = Threads();
    for (int i = 0; i < 200; ++i) once();
    EXPECT_TRUE(WaitFor([&] { return s.Server->ConnectionCount() == 0 && OpenDescriptors() <= fds && Threads() <= threads; }, 3000))
        << "connections " << s.Server->ConnectionCount() << ", descriptors " << OpenDescriptors() << " (were " << fds
        << "), threads " << Threads() << " (were " << threads << ")";
    EXPECT_EQ(s.Host.Service->SessionCount(), 0);
}

// With no descriptor left, accepting fails; the server counts it and accepts again once there are some.
TEST(BackendServer, AFailedAcceptIsCountedAndAcceptingGoesOn) {
    TQxBackendServer::TSettings settings;
    settings.AcceptRetryDelay = 20;
    ServedHost s(settings);
    // the sanitizer checks a type the first time it meets it, with a pipe: meet them while there are
    // descriptors, since none is left further down
    {
        ETCPAcceptFailed warm(u"warm");
        const Exception& e = warm;
        EXPECT_FALSE(e.Message().empty());
        IPtr<TQxTCPSocket> first = TQxTCPSocket::Connect(u"127.0.0.1", s.Server->Port());
        EXPECT_FALSE(first->WaitReadable(0));
        EXPECT_GE(first->Handle(), 0);
        // a whole request, served by a client thread that has ended before the descriptors run out
        EXPECT_TRUE(Supports<IEmptyMsg>(s.Client()->Run(TEmptyCmd::New(), NewConnection())));
    }
    ASSERT_TRUE(WaitFor([&] { return s.Server->ConnectionCount() == 0; }, 3000));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // fill the table, then free one descriptor for the client: the server has none left to accept with
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    ::close(filler.back());
    filler.pop_back();
    IPtr<TQxTCPSocket> waiting;
    try {
        waiting = TQxTCPSocket::Connect(u"127.0.0.1", s.Server->Port());
    } catch (const Exception&) {
    }
    const bool failed = WaitFor([&] { return s.Server->AcceptFailures() > 0; }, 3000);
    for (int fd : filler) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(failed);
    // the client that waited is served, and so is a new one
    auto w = NewTCPWriter(waiting);
    w->BeginWrite();
    w->WriteBoolean(false);
    TCmd::SerializeTo(w, TEmptyCmd::New());
    w->EndWrite();
    w->Send();
    ASSERT_TRUE(waiting->WaitReadable(3000));
    auto r = NewTCPReader(waiting);
    r->BeginRead();
    EXPECT_TRUE(Supports<IEmptyMsg>(TMsg::DeserializeFrom(r)));
    EXPECT_TRUE(Supports<IEmptyMsg>(s.Client()->Run(TEmptyCmd::New(), NewConnection())));
}

// The timer the system keeps on the server's side of a client's connection, as /proc/net/tcp shows it:
// its kind (2: keep-alive) and the seconds until it runs; (-1, 0) when the connection is not found.
std::pair<int, double> ServerSideTimerOfClient(uint16_t AServerPort, const IPtr<TQxTCPSocket>& AClient) {
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    ::getsockname(AClient->Handle(), reinterpret_cast<sockaddr*>(&mine), &len);
    char local[16], remote[16];
    std::snprintf(local, sizeof local, ":%04X", AServerPort);
    std::snprintf(remote, sizeof remote, ":%04X", ntohs(mine.sin_port));
    std::ifstream in("/proc/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sl, from, to, state, queues, timer;
        fields >> sl >> from >> to >> state >> queues >> timer;
        if (from.size() < 5 || to.size() < 5 || from.substr(from.size() - 5) != local || to.substr(to.size() - 5) != remote) continue;
        const size_t colon = timer.find(':');
        return {std::stoi(timer.substr(0, colon), nullptr, 16),
                static_cast<double>(std::stoul(timer.substr(colon + 1), nullptr, 16)) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
    }
    return {-1, 0};
}

// A client whose machine goes away without a word sends no end: the server has the system probe its silent
// connections (Server.KeepAliveTime), so that the connection ends and what the client held is let go.
TEST(BackendServer, SilentConnectionsAreProbedAfterTheKeepAliveTime) {
    for (const Integer keepAlive : {300, 0}) {
        SCOPED_TRACE(keepAlive);
        TQxBackendServer::TSettings settings;
        settings.KeepAliveTime = keepAlive;
        ServedHost s(settings);
        IPtr<TQxTCPSocket> client = TQxTCPSocket::Connect(u"127.0.0.1", s.Server->Port());
        auto writer = NewTCPWriter(client);
        writer->BeginWrite();
        TMaybeHelper::Serialize<TSessionConnectionItem>(writer, &TSessionConnectionItem::SerializeTo, NewConnection());
        TCmd::SerializeTo(writer, TNopeCmd::New());
        writer->EndWrite();
        writer->Send();
        auto reader = NewTCPReader(client);
        reader->BeginRead();
        const auto [kind, seconds] = ServerSideTimerOfClient(s.Server->Port(), client);
        if (keepAlive > 0) {
            EXPECT_EQ(kind, 2);
            EXPECT_GT(seconds, keepAlive - 20);
            EXPECT_LE(seconds, keepAlive);
        } else
            EXPECT_EQ(kind, 0);
    }
}

// A client that vanishes inside its transaction: what it wrote goes back, and the others write at once.
TEST_P(BackendServerOnEngines, AGoneClientsTransactionIsRolledBackAndItsSessionReleased) {
    ServedHost s(TQxBackendServer::TSettings(), 1000, GetParam());
    const auto a = NewConnection();
    IPtr<TQxRemoteBackendService> gone = s.Client();
    gone->Run(TStartTransactionCmd::New(taReadCommited), a);
    gone->Run(InsertCmd(u"G000000001"), a);
    gone = nullptr; // the socket closes without a release
    IPtr<TQxRemoteBackendService> other = s.Client();
    const auto b = NewConnection();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(other->Run(InsertCmd(u"B000000001"), b));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_FALSE(Supports<IValueMsg>(other->Run(TEntityExistsCmd::New(CAccounts, u"G000000001"), b))->Value().AsBoolean());
    EXPECT_TRUE(WaitFor([&] { return s.Host.Service->SessionCount() == 1; }, 2000)) << s.Host.Service->SessionCount();
}

// A client that stays connected but idle inside its transaction loses it after the limit.
TEST_P(BackendServerOnEngines, AnIdleSessionIsRolledBackAfterTheLimit) {
    TQxBackendServer::TSettings settings;
    settings.SessionIdleLimit = 300;
    ServedHost s(settings, 1000, GetParam());
    const auto a = NewConnection(), b = NewConnection();
    IPtr<TQxRemoteBackendService> idle = s.Client(), busy = s.Client();
    idle->Run(TStartTransactionCmd::New(taReadCommited), a);
    idle->Run(InsertCmd(u"I000000001"), a);
    EXPECT_TRUE(WaitFor([&] { return s.Host.Service->SessionCount() == 0; }, 3000));
    EXPECT_NO_THROW(busy->Run(InsertCmd(u"B000000001"), b));
    EXPECT_FALSE(Supports<IValueMsg>(busy->Run(TEntityExistsCmd::New(CAccounts, u"I000000001"), b))->Value().AsBoolean());
    // the idle client is still served, in a new session without its transaction
    EXPECT_THROW(idle->Run(TCommitTransactionCmd::New(), a), ETCPRemoteError);
    EXPECT_NO_THROW(idle->Run(InsertCmd(u"I000000002"), a));
    EXPECT_EQ(s.Count(), 2);
}

// Stopping with a client inside its transaction: prompt, rolled back, the database free for writers.
TEST_P(BackendServerOnEngines, StopRollsBackWhatIsOpenAndReturnsPromptly) {
    ServedHost s(TQxBackendServer::TSettings(), 1000, GetParam());
    const auto a = NewConnection();
    IPtr<TQxRemoteBackendService> c = s.Client();
    c->Run(TStartTransactionCmd::New(taReadCommited), a);
    c->Run(InsertCmd(u"S000000001"), a);
    const auto start = std::chrono::steady_clock::now();
    s.Server->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_EQ(s.Host.Service->SessionCount(), 0);
    EXPECT_NO_THROW(s.Host.Service->Run(InsertCmd(u"S000000002"), NewConnection()));
    EXPECT_EQ(s.Count(), 1);
    EXPECT_THROW(c->Run(TNopeCmd::New(), a), ETCPDisconnected);
}

// Peers that send no frames of ours are hung up on; the server goes on serving the others.
TEST(BackendServer, PeersSendingNoFramesAreDisconnected) {
    TQxBackendServer::TSettings settings;
    settings.RecvTimeout = 300;
    ServedHost s(settings);
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"text", "GET / HTTP/1.0\r\nHost: banka\r\n\r\n"},
        {"random bytes", std::string("\x9f\x13\xe7\xc2\x55\x01\x80\xff\x3a\x00\x71", 11)},
        {"header over the limit", std::string("\x01\x00\x00\x10", 4)},
        {"a frame that stops arriving", std::string("\x64\x00\x00\x00\x05\x01", 6)},
        {"half a header", std::string("\x64\x00", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        IPtr<TQxTCPSocket> peer = TQxTCPSocket::Connect(u"127.0.0.1", s.Server->Port());
        peer->SendAll(c.Bytes.data(), c.Bytes.size());
        EXPECT_TRUE(ClosedByPeer(peer, 3000));
    }
    EXPECT_TRUE(WaitFor([&] { return s.Server->ConnectionCount() == 0; }, 3000));
    EXPECT_TRUE(Supports<IEmptyMsg>(s.Client()->Run(TEmptyCmd::New(), NewConnection())));
}

// A header announcing the largest frame allocates as the bytes come, not what it announces.
TEST(BackendServer, AFrameGrowsWithItsBytesAndTimesOutWhenTheyStop) {
    TQxTCPListener listener;
    IPtr<TQxTCPSocket> client = TQxTCPSocket::Connect(u"127.0.0.1", listener.Port());
    IPtr<TQxTCPSocket> server = listener.Accept();
    std::atomic<long> during{0};
    std::atomic<bool> measure{false};
    std::thread watch([&] {
        while (!measure) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        during = VirtualKB();
    });
    const long before = VirtualKB();
    const uint32_t announced = CMaxTCPFrameSize;
    client->SendAll(&announced, 4);
    const TBytes some(100 * 1024, 7);
    client->SendAll(some.data(), some.size());
    measure = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(NewTCPReader(server, 500)->BeginRead(), ETCPTimeout);
    const auto took = std::chrono::steady_clock::now() - start;
    watch.join();
    EXPECT_LT(during - before, 64 * 1024) << "kB allocated while the frame was read";
    EXPECT_GE(took, std::chrono::milliseconds(450));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
}

// Sixteen writers at once on one file, each in its own session: no operation is refused as locked and
// every row is there.
TEST(BackendServer, SixteenConcurrentWritersLoseNoOperation) {
    EntityHost h;
    // a turn comes after the fifteen others at worst, which a loaded machine takes a while to serve
    h.Service->SetBusyTimeOut(5000);
    constexpr int cWriters = 16, cRounds = 12;
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex lock;
    std::vector<std::thread> writers;
    for (int w = 0; w < cWriters; ++w)
        writers.emplace_back([&, w] {
            const auto conn = NewConnection();
            for (int i = 0; i < cRounds; ++i) {
                const String digits = IntToStr(w * 1000 + i);
                const String id = u"W" + String(9 - digits.size(), u'0') + digits;
                try {
                    if (i % 4 == 0) {
                        // a transaction of an insert and an update
                        h.Service->Run(TStartTransactionCmd::New(taReadCommited), conn);
                        h.Service->Run(InsertCmd(id, u"T"), conn);
                        h.Service->Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(id, u"U", 2, 1)), conn);
                        h.Service->Run(TCommitTransactionCmd::New(), conn);
                    } else {
                        h.Service->Run(InsertCmd(id), conn);
                        Supports<IValueMsg>(h.Service->Run(TCreateOIDCmd::New(CAccounts), conn));
                    }
                } catch (const Exception& E) {
                    std::lock_guard<std::mutex> g(lock);
                    if (failures++ == 0) firstFailure = ToUtf8(E.Message());
                }
            }
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_EQ(h.Count(), cWriters * cRounds);
}

// Sixteen clients over loopback at once insert, load, update and delete, and each finally vanishes inside
// a transaction: every committed row is there once with its last values, nothing of the vanished
// transactions is, and no session is left behind.
class BackendServerEngines : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { KB_SKIP_WITHOUT_ENGINE(GetParam()); }
};

TEST_P(BackendServerEngines, SixteenClientsOverLoopbackKeepWhatWasCommitted) {
    ServedHost s(TQxBackendServer::TSettings(), 5000, GetParam());
    constexpr int cClients = 16, cRows = 6;
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex lock;
    auto id = [](char APrefix, int AClient, int ARow) {
        const String digits = IntToStr(AClient * 100 + ARow);
        return String(1, static_cast<Char>(APrefix)) + String(9 - digits.size(), u'0') + digits;
    };
    std::vector<std::thread> clients;
    for (int c = 0; c < cClients; ++c)
        clients.emplace_back([&, c] {
            const auto conn = NewConnection();
            try {
                IPtr<TQxRemoteBackendService> client = s.Client();
                for (int r = 0; r < cRows; ++r) {
                    const String key = id('C', c, r);
                    client->Run(InsertCmd(key), conn);
                    if (!Supports<ILoadEntityMsg>(client->Run(TLoadEntityCmd::New(CAccounts, key, false), conn)))
                        throw Exception(u"a committed row was not found");
                    client->Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(key, u"U" + IntToStr(c), 2, 1)), conn);
                    if (r % 2) client->Run(TDeleteEntityCmd::New(CAccounts, key, 2), conn);
                }
                client->Run(TStartTransactionCmd::New(taReadCommited), conn);
                client->Run(InsertCmd(id('D', c, 0)), conn);
            } catch (const Exception& E) {
                std::lock_guard<std::mutex> g(lock);
                if (failures++ == 0) firstFailure = ToUtf8(E.Message());
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_TRUE(WaitFor([&] { return s.Host.Service->SessionCount() == 0; }, 3000)) << s.Host.Service->SessionCount();
    EXPECT_EQ(s.Count(), cClients * cRows / 2);
    const auto conn = NewConnection();
    for (int c = 0; c < cClients; ++c)
        for (int r = 0; r < cRows; r += 2) {
            IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(s.Host.Service->Run(TLoadEntityCmd::New(CAccounts, id('C', c, r), false), conn));
            ASSERT_TRUE(m);
            EXPECT_EQ(EntityHost::Field(m->Row(), u"NAME"), u"U" + IntToStr(c));
            EXPECT_EQ(EntityHost::Field(m->Row(), u"VER"), u"2");
        }
}

INSTANTIATE_TEST_SUITE_P(Engines, BackendServerEngines, testing::Values(Engine::SQLite, Engine::Firebird), EngineName);

INSTANTIATE_TEST_SUITE_P(Engines, BackendServerOnEngines, testing::Values(backend_test::Engine::SQLite, backend_test::Engine::Firebird),
                         backend_test::EngineName);
