// Entity commands on an SQLite file: 100,000 accounts inserted in batches of 1,000 (one batch command of
// insert commands inside a transaction) and loaded back one by one by key, against the same statements
// prepared once and run directly on SQLite. The ratio of the two times is the cost of the commands.
// Also sixteen clients at once over loopback through the backend server, each in its own session
// inserting, loading by key, updating and deleting: operations a second and the p50/p99 latency, on SQLite
// and on the Firebird server KB_TEST_FIREBIRD names (scripts/firebird.sh start; with KB_TEST_FIREBIRD_USER
// and KB_TEST_FIREBIRD_PASSWORD).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "backend/Backend.Db.h"
#include "backend/uHostBackend.h"
#include "backend/uHostStorage.h"
#include "backend/uPersistDescriptors.h"
#include "persist/libsqlite3Wrapper.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "system/uAppContext.h"

namespace {

using W = CFxSQLite3Wrapper;
// ENTITIES has to be a multiple of BATCH: both InsertAll loops run ENTITIES / BATCH = 100 batches,
// and a remainder would not be inserted, so the loading benchmarks would report missing rows.
constexpr int ENTITIES = 100000;
constexpr int BATCH = 1000;
// The key that ties the parts together: the descriptor with the SQL texts is stored under it, and
// every entity command names it.
const TGUID CAccounts = QxGuid("{5B0E6A31-2C4D-4E8F-9A17-3B6C8D2E4F01}");
const char16_t* const CTable =
    u"CREATE TABLE ACCOUNTS (ID VARCHAR(10) NOT NULL PRIMARY KEY, VER INTEGER NOT NULL, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION, "
    u"IBAN VARCHAR(24))";
// SQLite numbers the named parameters in order of appearance, so ID, NAME, AMOUNT and IBAN are
// bound as 1 to 4. VER is the constant 1 and takes no index.
const char16_t* const CInsert = u"INSERT INTO ACCOUNTS (ID, VER, NAME, AMOUNT, IBAN) VALUES (:ID, 1, :NAME, :AMOUNT, :IBAN)";
const char16_t* const CSelect = u"SELECT ID, VER, NAME, AMOUNT, IBAN FROM ACCOUNTS WHERE ID = :ID";

String IdOf(int I) {
    String s = IntToStr(I);
    return String(10 - s.size(), u'0') + s;
}

// A folder with a random 64-bit number in its name, so that runs at the same time do not meet. An
// owner declares it as its first member: members are destroyed in reverse order, so the folder
// goes after everything that has files open in it.
struct Folder {
    std::filesystem::path Path;
    Folder() {
        std::mt19937_64 rnd(std::random_device{}());
        Path = std::filesystem::temp_directory_path() / ("kbentitybench_" + std::to_string(rnd()));
        std::filesystem::create_directories(Path);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    String File(const char* AName) const { return FromUtf8((Path / AName).string()); }
};

// The flag has no lock, so the first call has to be made while one thread runs. The Company
// constructor makes it, before any client thread starts.
void StartUnits() {
    static bool started = false;
    if (started) return;
    InitializeuParams();
    InitializeuParamsStream();
    InitializeBackendTypes();
    InitializeuPersistDescriptors();
    InitializeBackendDb();
    started = true;
}

// A company database reached through the entity commands.
struct Company {
    Folder Dir;
    IPtr<IQxApplicationContext> Context;
    IPtr<TQxHostBackendService> Service;
    // Stands for no particular connection. The bulk insert, the loads by key and the wiping of the
    // table all use it and so work in the session that SessionOf returns for it.
    const Core::Types::TMaybe<TSessionConnectionItem> None = Core::Types::Maybe::Nothing<TSessionConnectionItem>();
    // The database: the SQLite file company.db, or with AFirebird a Firebird database in the same folder.
    explicit Company(bool AFirebird = false) {
        StartUnits();
        Context = IPtr<IQxApplicationContext>(new TQxApplicationContext());
        RegisterHostStorageServices(Context, Dir.File("local.db"), Dir.File("server.db"));
        String database = Dir.File("company.db");
        if (AFirebird) {
            // With AFirebird this variable must be set, as it goes straight into a std::string
            // below; SixteenClientsOverLoopback checks it before it builds a Company.
            const char* server = std::getenv("KB_TEST_FIREBIRD");
            const char* user = std::getenv("KB_TEST_FIREBIRD_USER");
            const char* password = std::getenv("KB_TEST_FIREBIRD_PASSWORD");
            std::string who = user && *user ? std::string(user) + (password && *password ? ":" + std::string(password) : "") + "@" : "";
            std::string location = server;
            // Puts the login right after the eleven characters of the scheme: user u with password
            // p gives u:p@ before the host, a user alone gives u@, and no user leaves the location
            // unchanged. The variable therefore has to begin with that scheme.
            location.insert(std::string("firebird://").size(), who);
            while (!location.empty() && location.back() == '/') location.pop_back();
            // Trailing slashes are gone by now, so exactly one separates the server from the file
            // path. An absolute path adds its own, which makes two in a row.
            database = FromUtf8(location) + u"/" + Dir.File("company.fdb");
        }
        {
            // The descriptor is written and flushed in a block of its own, so it is finished
            // before the service that gets the same context is created.
            TQxPersistSQLClassDescriptor d(Context);
            d.Open(CAccounts, toWriteOnly);
            d.SetTableName(u"ACCOUNTS");
            // The column order counts: BM_LoadByKeyThroughCommands reads NAME as column 2.
            d.SetCmdSelect(u"SELECT ID, VER, NAME, AMOUNT, IBAN{FieldNames} FROM ACCOUNTS WHERE ID = :ID");
            d.SetCmdInsert(u"INSERT INTO ACCOUNTS (ID, VER, NAME, AMOUNT, IBAN{FieldNames}) VALUES (:ID, 1, :NAME, "
                           u":AMOUNT, :IBAN{FieldValues})");
            // The update applies only to a row that still has the version the caller read, and
            // raises it by one. The delete checks the version too, under the parameter name
            // VERSION.
            d.SetCmdUpdate(u"UPDATE ACCOUNTS SET VER = VER + 1, NAME = :NAME, AMOUNT = :AMOUNT{FieldsAssignment} "
                           u"WHERE ID = :ID AND VER = :VER");
            d.SetCmdDelete(u"DELETE FROM ACCOUNTS WHERE ID = :ID AND VER = :VERSION");
            d.SetCmdAllIDs(u"SELECT COUNT(*) FROM ACCOUNTS");
            d.Flush();
        }
        Service = IPtr<TQxHostBackendService>(new TQxHostBackendService(database));
        Service->SetDescriptorContext(Context);
        auto cmd = Service->SessionOf(None)->GetSQLCommand(CTable, [](bool& S) {
            S = true;
            return String(CTable);
        }).fSecond;
        TQxInputRowBuffer none;
        // The CREATE TABLE statement has no parameters, so it runs with an empty row.
        cmd->Insert(&none);
    }
    ~Company() {
        // The service was given the context, so it is released before the context is disposed. The
        // folder is removed last, after this body.
        Service = nullptr;
        if (auto d = Supports<IQxDisposable>(Context)) d->Dispose();
    }
    // Each batch is one Execute of 1,002 commands: start, a thousand inserts, commit. Batch b = 1
    // covers i from 1000 to 1999 and so the keys 1001 to 2000; over all batches the keys are 1 to
    // 100,000, the range the loading benchmarks ask for.
    void InsertAll() {
        for (int b = 0; b < ENTITIES / BATCH; ++b) {
            std::vector<IPtr<ICmd>> cmds;
            cmds.push_back(TStartTransactionCmd::New(taReadCommited));
            for (int i = b * BATCH; i < (b + 1) * BATCH; ++i) {
                // A new row for every command, since the batch is executed only after all its
                // commands are built.
                IPtr<IRc<TQxInputRowBuffer>> p = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
                p->Get()->NewStrData(u"ID", IdOf(i + 1));
                p->Get()->NewStrData(u"NAME", u"Príjemca platby " + IntToStr(i));
                p->Get()->NewFloatData(u"AMOUNT", i * 1.25, dtFloat);
                p->Get()->NewStrData(u"IBAN", u"SK3112000000198742637541");
                cmds.push_back(TInsertEntityCmd::New(CAccounts, p));
            }
            cmds.push_back(TCommitTransactionCmd::New());
            Service->Execute(TBatchCmd::New(cmds), None);
        }
    }
};

// The same database reached directly.
struct Direct {
    Folder Dir;
    sqlite3* Db = nullptr;
    Direct() {
        W::sqlite3_open(ToUtf8(Dir.File("direct.db")).c_str(), &Db);
        Exec(ToUtf8(CTable).c_str());
    }
    // Runs before Dir is destroyed, so the file is closed when its folder is removed. Statements
    // have to be finalized by then, as sqlite3_close refuses a connection that still has some.
    ~Direct() { W::sqlite3_close(Db); }
    void Exec(const char* ASQL) { W::sqlite3_exec(Db, ASQL, nullptr, nullptr, nullptr); }
    // The length -1 makes SQLite read up to the terminating zero. The caller has to finalize the
    // statement.
    sqlite3_stmt* Prepare(const char16_t* ASQL) {
        sqlite3_stmt* s = nullptr;
        W::sqlite3_prepare16_v2(Db, ASQL, -1, &s, nullptr);
        return s;
    }
    static void Text(sqlite3_stmt* S, int AIndex, const String& AValue) {
        // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the
        // text at once, which the callers need because they pass temporaries such as IdOf(i + 1).
        W::sqlite3_bind_text16(S, AIndex, AValue.data(), static_cast<int>(AValue.size() * 2), SQLITE_TRANSIENT);
    }
    // The same keys, values and batch size as in Company::InsertAll, so the two times differ by
    // the way the rows travel and not by the data.
    void InsertAll() {
        sqlite3_stmt* s = Prepare(CInsert);
        for (int b = 0; b < ENTITIES / BATCH; ++b) {
            Exec("BEGIN IMMEDIATE");
            for (int i = b * BATCH; i < (b + 1) * BATCH; ++i) {
                Text(s, 1, IdOf(i + 1));
                Text(s, 2, u"Príjemca platby " + IntToStr(i));
                W::sqlite3_bind_double(s, 3, i * 1.25);
                Text(s, 4, u"SK3112000000198742637541");
                W::sqlite3_step(s);
                // A statement that has been stepped must be reset before it takes new values. The
                // old bindings survive the reset, but all four are overwritten for the next row.
                W::sqlite3_reset(s);
            }
            Exec("COMMIT");
        }
        W::sqlite3_finalize(s);
    }
};

void BM_InsertThroughCommands(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh database for every iteration, since the same keys would break the primary key
        // the second time. Creating and removing it stays out of the measured time.
        state.PauseTiming();
        auto company = std::make_unique<Company>();
        state.ResumeTiming();
        company->InsertAll();
        state.PauseTiming();
        company.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}

void BM_InsertDirect(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto direct = std::make_unique<Direct>();
        state.ResumeTiming();
        direct->InsertAll();
        state.PauseTiming();
        direct.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}

void BM_LoadByKeyThroughCommands(benchmark::State& state) {
    Company company;
    company.InsertAll();
    Integer found = 0;
    for (auto _ : state) {
        for (int i = 1; i <= ENTITIES; ++i) {
            IPtr<IMsg> m = company.Service->Execute(TLoadEntityCmd::New(CAccounts, IdOf(i), false), company.None);
            // The answer counts only if it carries a row with a name in it, so a load that finds
            // nothing shows up in the check after the loop.
            IPtr<ILoadEntityMsg> row = Supports<ILoadEntityMsg>(m);
            if (row && row->Row()->Get()->GetStrData(2).size() > 0) ++found;
        }
    }
    if (found != ENTITIES * static_cast<Integer>(state.iterations())) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}

void BM_LoadByKeyDirect(benchmark::State& state) {
    Direct direct;
    direct.InsertAll();
    sqlite3_stmt* s = direct.Prepare(CSelect);
    Integer found = 0;
    for (auto _ : state) {
        for (int i = 1; i <= ENTITIES; ++i) {
            Direct::Text(s, 1, IdOf(i));
            if (W::sqlite3_step(s) == SQLITE_ROW) {
                // The pointer from SQLite is valid only until the next step or reset, so the text
                // is copied into a String.
                const String id(static_cast<const char16_t*>(W::sqlite3_column_text16(s, 0)));
                const int ver = W::sqlite3_column_int(s, 1);
                const String name(static_cast<const char16_t*>(W::sqlite3_column_text16(s, 2)));
                const double amount = W::sqlite3_column_double(s, 3);
                const String iban(static_cast<const char16_t*>(W::sqlite3_column_text16(s, 4)));
                benchmark::DoNotOptimize(amount + ver);
                if (!name.empty() && !id.empty() && !iban.empty()) ++found;
            }
            W::sqlite3_reset(s);
        }
    }
    W::sqlite3_finalize(s);
    if (found != ENTITIES * static_cast<Integer>(state.iterations())) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}

// AVer is the version an update expects to find. The insert statement has no VER parameter and
// always stores 1.
IPtr<IRc<TQxInputRowBuffer>> AccountRow(const String& AID, const String& AName, Integer AVer) {
    IPtr<IRc<TQxInputRowBuffer>> p = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
    p->Get()->NewStrData(u"ID", AID);
    p->Get()->NewIntData(u"VER", AVer);
    p->Get()->NewStrData(u"NAME", AName);
    p->Get()->NewFloatData(u"AMOUNT", 1.25, dtFloat);
    p->Get()->NewStrData(u"IBAN", u"SK3112000000198742637541");
    return p;
}

// Sixteen clients over loopback, each a round of insert, load, update and (every other row) delete.
void SixteenClientsOverLoopback(benchmark::State& state, bool AFirebird) {
    // A round is 16 clients with 250 rows each. Every row is inserted, loaded and updated and 125
    // of them are deleted, so a client makes 875 calls and a round 14,000.
    constexpr int cClients = 16, cRows = 250;
    if (AFirebird && !std::getenv("KB_TEST_FIREBIRD")) {
        state.SkipWithError("no Firebird server: start one with scripts/firebird.sh start (KB_TEST_FIREBIRD)");
        for (auto _ : state) {
        }
        return;
    }
    Company company(AFirebird);
    // The server works on the company's own service. It is declared after company and so is
    // destroyed before it.
    TQxBackendServer server(IPtr<IService>(company.Service.get()));
    std::vector<double> latencies;
    std::atomic<int> failures{0};
    double seconds = 0;
    for (auto _ : state) {
        // One list for each client, all created before the threads start, so every thread appends
        // to its own without a lock.
        std::vector<std::vector<double>> each(cClients);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < cClients; ++c)
            clients.emplace_back([&, c] {
                // A new GUID for each client gives each a session of its own.
                const auto conn = Core::Types::Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
                IPtr<TQxRemoteBackendService> client(new TQxRemoteBackendService(u"127.0.0.1", server.Port()));
                auto timed = [&](const IPtr<ICmd>& ACmd) {
                    const auto t = std::chrono::steady_clock::now();
                    // The exception is counted here, because one that left the thread function
                    // would end the process. The failed call still adds its latency.
                    try {
                        client->Execute(ACmd, conn);
                    } catch (const Exception&) {
                        ++failures;
                    }
                    each[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
                };
                for (int r = 0; r < cRows; ++r) {
                    // Client 3 with r = 0 gets 0000300001, which becomes L000300001. The largest
                    // number, 1500250, has seven digits, so the letter only ever replaces a
                    // padding zero, and the ranges of the clients do not overlap.
                    String id = IdOf(c * 100000 + r + 1);
                    id[0] = u'L';
                    timed(TInsertEntityCmd::New(CAccounts, AccountRow(id, u"Klient", 1)));
                    timed(TLoadEntityCmd::New(CAccounts, id, false));
                    timed(TUpdateEntityCmd::New(CAccounts, AccountRow(id, u"Zmenený", 1)));
                    // The insert stored version 1 and the update raised it to 2, so the delete has
                    // to ask for 2. Rows with an even r stay in the table.
                    if (r % 2) timed(TDeleteEntityCmd::New(CAccounts, id, 2));
                }
            });
        for (auto& t : clients) t.join();
        // Wall time of the whole round, from starting the threads to the last join. Wiping the
        // table afterwards is not in it, though the time the library reports does include it.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto& l : each) latencies.insert(latencies.end(), l.begin(), l.end());
        // the next round starts on an empty table
        company.Service->Execute(TStartTransactionCmd::New(taReadCommited), company.None);
        // Runs in the session whose transaction was just started, so the commit below covers it.
        auto wipe = company.Service->SessionOf(company.None)->GetSQLCommand(u"DELETE FROM ACCOUNTS", [](bool& S) {
            S = true;
            return String(u"DELETE FROM ACCOUNTS");
        }).fSecond;
        TQxInputRowBuffer none;
        wipe->Insert(&none);
        company.Service->Execute(TCommitTransactionCmd::New(), company.None);
    }
    if (failures) state.SkipWithError("operations failed");
    // The percentiles are read by position and need sorted values: three rounds give 42,000
    // latencies, so p50 is at index 21,000 and p99 at 41,580.
    std::sort(latencies.begin(), latencies.end());
    state.counters["ops_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.SetItemsProcessed(static_cast<int64_t>(latencies.size()));
}

// A fixed count of three, as one iteration handles 100,000 rows.
BENCHMARK(BM_InsertThroughCommands)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadByKeyThroughCommands)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadByKeyDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_SixteenClientsOverLoopback(benchmark::State& state) { SixteenClientsOverLoopback(state, false); }
void BM_SixteenClientsOverLoopbackFirebird(benchmark::State& state) { SixteenClientsOverLoopback(state, true); }

// Real time, because the work is done in other threads while the main one waits in join and uses
// hardly any processor time.
BENCHMARK(BM_SixteenClientsOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SixteenClientsOverLoopbackFirebird)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
