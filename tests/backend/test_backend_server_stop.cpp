// Stopping the backend server while its clients work: what is in flight is carried out and answered, what
// comes later is refused in words, the stop takes bounded time whatever a client does, and nothing
// committed is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "EntityTestSupport.h"
#include "backend/Backend.Repos.h"
#include "system/Thread.Vars.h"

using namespace Core::Types;
using namespace backend_test;

namespace {

TMaybe<TSessionConnectionItem> StopTestConnection() {
    return Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
}

// The company database served on loopback; clients are made by the tests.
struct StopTestHost {
    EntityHost Host;
    std::unique_ptr<TQxBackendServer> Server;
    StopTestHost(Engine AEngine, Integer ABusyTimeOut, const TQxBackendServer::TSettings& ASettings = TQxBackendServer::TSettings())
        : Host(Maybe::Nothing<TSessionConnectionItem>(), AEngine) {
        Host.Service->SetBusyTimeOut(ABusyTimeOut);
        Host.Service->ReleaseSession(TGUID{});
        Host.Context = nullptr;
        Server = std::make_unique<TQxBackendServer>(IPtr<IService>(Host.Service.get()), 0, ASettings);
    }
    ~StopTestHost() { Server->Stop(); }
    IPtr<TQxRemoteBackendService> Client() { return IPtr<TQxRemoteBackendService>(new TQxRemoteBackendService(u"127.0.0.1", Server->Port())); }
    // The row's name as the database holds it; empty when there is no row.
    String NameOf(const String& AID) {
        IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(Host.Service->Run(TLoadEntityCmd::New(CAccounts, AID, false), StopTestConnection()));
        return m ? EntityHost::Field(m->Row(), u"NAME") : String();
    }
    Integer Count() {
        return Supports<IValueMsg>(Host.Service->Run(TEntityCountCmd::New(CAccounts), StopTestConnection()))->Value().AsInteger();
    }
};

// What a client heard of one request.
enum class StopTestHeard { Answer, Refusal, NoAnswer, Failure };

StopTestHeard StopTestRun(const std::function<void()>& ARequest, std::string& AWhy) {
    try {
        ARequest();
        return StopTestHeard::Answer;
    } catch (const ETCPServerStopping& E) {
        AWhy = ToUtf8(E.Message());
        return StopTestHeard::Refusal;
    } catch (const ETCPDisconnected& E) {
        AWhy = ToUtf8(E.Message());
        return StopTestHeard::NoAnswer;
    } catch (const Exception& E) {
        AWhy = ToUtf8(E.Message());
        return StopTestHeard::Failure;
    }
}

IPtr<ICmd> StopTestUpdate(const String& AID, const String& AName) {
    return TUpdateEntityCmd::New(CAccounts, EntityHost::Account(AID, AName, 2, 1));
}

String StopTestKey(char APrefix, int AClient, int ARow) {
    const String digits = IntToStr(AClient * 10000 + ARow);
    return String(1, static_cast<Char>(APrefix)) + String(9 - digits.size(), u'0') + digits;
}

class BackendServerStop : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { KB_SKIP_WITHOUT_ENGINE(GetParam()); }
};

} // namespace

// Client A holds a row in its transaction; client B's update of the row waits for it; another client is
// connected and idle. The stop rolls A back, so B's update goes through and B hears so (or B is refused
// and nothing of it is written); the stop does not wait for the lock's time-out; A and the idle client are
// told in words that the server is stopping when they send again.
TEST_P(BackendServerStop, AWaitingUpdateIsAnsweredAndLaterRequestsAreRefusedInWords) {
    StopTestHost s(GetParam(), 8000);
    const String row = u"R000000001";
    s.Client()->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(row, u"Pôvodný", 1)), StopTestConnection());
    IPtr<TQxRemoteBackendService> a = s.Client(), idle = s.Client();
    const auto aConnection = StopTestConnection(), idleConnection = StopTestConnection();
    a->Run(TStartTransactionCmd::New(taReadCommited), aConnection);
    a->Run(StopTestUpdate(row, u"A"), aConnection);
    idle->Run(TNopeCmd::New(), idleConnection);

    std::atomic<bool> bDone{false};
    StopTestHeard bHeard = StopTestHeard::Failure;
    std::string bWhy;
    std::thread b([&] {
        IPtr<TQxRemoteBackendService> client = s.Client();
        bHeard = StopTestRun([&] { client->Run(StopTestUpdate(row, u"B"), StopTestConnection()); }, bWhy);
        bDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(bDone.load()) << "B did not wait for A: " << bWhy;
    const auto start = std::chrono::steady_clock::now();
    s.Server->Stop();
    const auto took = std::chrono::steady_clock::now() - start;
    b.join();
    EXPECT_LT(took, std::chrono::milliseconds(4000)) << "the stop waited for the lock's time-out";
    EXPECT_TRUE(bHeard == StopTestHeard::Answer || bHeard == StopTestHeard::Refusal) << bWhy;
    EXPECT_EQ(s.NameOf(row), bHeard == StopTestHeard::Answer ? u"B" : u"Pôvodný");

    for (auto* client : {&a, &idle}) {
        std::string why;
        EXPECT_EQ(StopTestRun([&] { (*client)->Run(TNopeCmd::New(), aConnection); }, why), StopTestHeard::Refusal) << why;
        EXPECT_NE(why.find("The server is stopping: the request was not carried out."), std::string::npos) << why;
    }
}

// Many clients write while the server stops; some vanish inside a transaction meanwhile. Each request is
// answered or refused in words (or its client cannot connect any more): every row a client was told is
// written is there, no refused row is, and nothing of a vanished transaction is.
TEST_P(BackendServerStop, ManyWritersDuringTheStopHearAnAnswerOrARefusal) {
    StopTestHost s(GetParam(), 8000);
    constexpr int cClients = 12;
    std::mutex lock;
    std::set<String> written, refused;
    std::vector<std::string> unclear;
    std::atomic<int> requests{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < cClients; ++c)
        clients.emplace_back([&, c] {
            for (int r = 0; r < 100000;) {
                IPtr<TQxRemoteBackendService> client;
                try {
                    client = s.Client();
                } catch (const ETCPDisconnected&) {
                    return; // the server no longer listens
                }
                const auto conn = StopTestConnection();
                // every fourth client leaves each tenth connection inside a transaction, without a word
                const bool vanish = c % 4 == 3;
                for (int n = 0; n < 10; ++n, ++r) {
                    const String key = StopTestKey(vanish && n == 9 ? 'V' : 'W', c, r);
                    std::string why;
                    StopTestHeard heard;
                    if (vanish && n == 9) {
                        heard = StopTestRun([&] {
                            client->Run(TStartTransactionCmd::New(taReadCommited), conn);
                            client->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(key, u"Zmizne", 1)), conn);
                        }, why);
                    } else
                        heard = StopTestRun([&] { client->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(key, u"Zapísaný", 1)), conn); }, why);
                    ++requests;
                    std::lock_guard<std::mutex> g(lock);
                    if (heard == StopTestHeard::Refusal) {
                        refused.insert(key);
                        return;
                    }
                    if (heard != StopTestHeard::Answer) {
                        unclear.push_back(ToUtf8(key) + ": " + why);
                        return;
                    }
                    if (key[0] == u'W') written.insert(key);
                }
            }
        });
    ASSERT_TRUE([&] {
        for (int i = 0; i < 2000 && requests < 80; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return requests >= 80;
    }()) << requests;
    const auto start = std::chrono::steady_clock::now();
    s.Server->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    for (auto& t : clients) t.join();

    EXPECT_TRUE(unclear.empty()) << unclear.size() << " requests had no clear end, the first " << unclear.front();
    EXPECT_FALSE(refused.empty());
    EXPECT_EQ(s.Count(), static_cast<Integer>(written.size()));
    for (const String& key : written) EXPECT_EQ(s.NameOf(key), u"Zapísaný") << ToUtf8(key);
    for (const String& key : refused) EXPECT_EQ(s.NameOf(key), String()) << ToUtf8(key);
}

// Client A of another server over the same database holds the row, which this server's stop does not
// free: B's waiting update ends at its lock time-out with a failure that says so, nothing of B is written,
// the stop takes no longer than that, and A goes on and commits on its own server.
TEST_P(BackendServerStop, AnUpdateWaitingForAnotherServersClientEndsAtTheLockTimeOut) {
    constexpr Integer cBusyTimeOut = 1500;
    StopTestHost s(GetParam(), cBusyTimeOut);
    IPtr<TQxHostBackendService> otherService(new TQxHostBackendService(s.Host.Service->DatabaseFile()));
    otherService->SetDescriptorContext(s.Host.Repos.Context);
    otherService->SetBusyTimeOut(cBusyTimeOut);
    TQxBackendServer other(IPtr<IService>(otherService.get()), 0);
    const String row = u"R000000001";
    s.Client()->Run(TInsertEntityCmd::New(CAccounts, EntityHost::Account(row, u"Pôvodný", 1)), StopTestConnection());
    IPtr<TQxRemoteBackendService> a(new TQxRemoteBackendService(u"127.0.0.1", other.Port()));
    const auto aConnection = StopTestConnection();
    a->Run(TStartTransactionCmd::New(taReadCommited), aConnection);
    a->Run(StopTestUpdate(row, u"A"), aConnection);

    StopTestHeard bHeard = StopTestHeard::Answer;
    std::string bWhy;
    std::thread b([&] {
        IPtr<TQxRemoteBackendService> client = s.Client();
        bHeard = StopTestRun([&] { client->Run(StopTestUpdate(row, u"B"), StopTestConnection()); }, bWhy);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    s.Server->Stop();
    const auto took = std::chrono::steady_clock::now() - start;
    b.join();
    EXPECT_LT(took, std::chrono::milliseconds(cBusyTimeOut + 3000));
    // the engine's own words: SQLite's "database is locked", Firebird's "update conflicts with concurrent update"
    EXPECT_EQ(bHeard, StopTestHeard::Failure) << bWhy;
    EXPECT_TRUE(bWhy.find("locked") != std::string::npos || bWhy.find("conflict") != std::string::npos) << bWhy;
    EXPECT_NO_THROW(a->Run(TCommitTransactionCmd::New(), aConnection));
    EXPECT_EQ(s.NameOf(row), u"A");
    other.Stop();
}

INSTANTIATE_TEST_SUITE_P(Engines, BackendServerStop, testing::Values(Engine::SQLite, Engine::Firebird), EngineName);

// A client that asks for large answers and reads none of them fills the server's sending side; the stop
// still ends in bounded time, since a client that takes nothing for the time-out is gone.
TEST(BackendServerStopping, AClientThatReadsNoAnswerDoesNotHoldTheStop) {
    TQxBackendServer::TSettings settings;
    settings.RecvTimeout = 400;
    InitializeBackendRepos();
    StopTestHost s(Engine::SQLite, 1000, settings);
    // a repository value of some megabytes: each read of it answers them
    const std::vector<String> path{u"Test"};
    s.Host.Service->Run(TWriteReposValueCmd::New(ROOT, path, u"Veľká", Variant(String(1 << 20, u'x'))), StopTestConnection());
    std::string frames;
    for (int i = 0; i < 32; ++i) {
        IPtr<IQxTCPWriter> w = NewTCPWriter(nullptr);
        w->BeginWrite();
        TMaybeHelper::Serialize<TSessionConnectionItem>(w, &TSessionConnectionItem::SerializeTo, StopTestConnection());
        TCmd::SerializeTo(w, TReadReposValueCmd::New(ROOT, path, u"Veľká"));
        w->EndWrite();
        const TBytes payload = TCPWriterPayload(w);
        const uint32_t n = static_cast<uint32_t>(payload.size());
        frames.append(reinterpret_cast<const char*>(&n), 4);
        frames.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    }
    IPtr<TQxTCPSocket> peer = TQxTCPSocket::Connect(u"127.0.0.1", s.Server->Port());
    {
        // the frame is a request the server answers in full
        peer->SendAll(frames.data(), frames.size() / 32);
        IPtr<IQxTCPReader> r = NewTCPReader(peer);
        r->BeginRead();
        r->ReadException();
        IPtr<IValueMsg> m = Supports<IValueMsg>(TMsg::DeserializeFrom(r));
        ASSERT_TRUE(m);
        ASSERT_EQ(m->Value().AsString().size(), size_t{1} << 20);
    }
    peer->SendAll(frames.data(), frames.size());
    // the answers pile up unread until the server can send no more
    int unread = -1, same = 0;
    for (int i = 0; i < 1000 && same < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int now = 0;
        ::ioctl(peer->Handle(), FIONREAD, &now);
        same = now == unread ? same + 1 : 0;
        unread = now;
    }
    ASSERT_GT(unread, 0) << "the server sent no answer";
    ASSERT_LT(static_cast<size_t>(unread), size_t{32} * (1 << 21)) << "the server could send every answer";

    std::atomic<bool> stopped{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread stopping([&] {
        s.Server->Stop();
        stopped = true;
    });
    for (int i = 0; i < 1000 && !stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto took = std::chrono::steady_clock::now() - start;
    // a stop that hangs is freed by closing the client, so that the test ends either way
    if (!stopped) peer->Shutdown();
    stopping.join();
    EXPECT_LT(took, std::chrono::milliseconds(4000)) << "the stop waited for a client that reads nothing";
}

namespace {
std::mutex gEndedLock;
std::set<std::thread::id> gEnded;
void NoteThreadEnd() {
    std::lock_guard<std::mutex> g(gEndedLock);
    gEnded.insert(std::this_thread::get_id());
}
} // namespace

// The server's threads are the framework's own: each releases its thread-local state through the thread-end
// registry when it ends, the accepting thread and every client's thread alike.
TEST(BackendServerStopping, EveryServerThreadRunsTheThreadEndRegistry) {
    RegisterThreadFinalizeProc(NoteThreadEnd);
    {
        StopTestHost s(Engine::SQLite, 1000);
        for (int i = 0; i < 2; ++i) s.Client()->Run(TNopeCmd::New(), StopTestConnection());
        s.Server->Stop();
    }
    std::set<std::thread::id> ended;
    {
        std::lock_guard<std::mutex> g(gEndedLock);
        ended = gEnded;
    }
    UnregisterThreadFinalizeProc(NoteThreadEnd);
    ended.erase(std::this_thread::get_id());
    // the accepting thread and at least one client's thread (a client may keep one connection)
    EXPECT_GE(ended.size(), 2u);
}
