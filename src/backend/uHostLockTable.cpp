#include "backend/uHostLockTable.h"

#include <chrono>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "backend/uHostEngine.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {

using TLockList = IPtr<IQxStrings<IPtr<IQxServerLockParameters>>>;

constexpr size_t CMaxLockId = 250;

// KIND 0 is the one guard row every writer of the table updates first, so that the holders of the table
// take turns across servers; KIND 1 rows are the entries. A holder is a connection (Firebird's attachment)
// and a process (its machine, PID namespace, PID and start time).
const char16_t* const CLockTableColumns =
    u"SERVER_LOCK (KIND SMALLINT NOT NULL, LOCK_ID VARCHAR(250) NOT NULL, ENTRY_GUID VARCHAR(38), "
    u"CREATED_AT DOUBLE PRECISION, TIME_OUT INTEGER, USER_NAME VARCHAR(255), MACHINE_NAME VARCHAR(255), "
    u"LOGIN_USER_NAME VARCHAR(255), CLIENT_PID BIGINT, HOLDER_ATTACHMENT BIGINT, HOLDER_USER VARCHAR(63), "
    u"HOLDER_HOST VARCHAR(80), HOLDER_PID BIGINT, HOLDER_START BIGINT, PRIMARY KEY (KIND, LOCK_ID))";

std::string ReadFirstLine(const char* APath) {
    std::ifstream in(APath);
    std::string line;
    std::getline(in, line);
    return line;
}

// The start time of a process (clock ticks since boot), -1 when there is no such process.
Int64 ProcessStart(Int64 APid) {
    const std::string stat = ReadFirstLine(("/proc/" + std::to_string(APid) + "/stat").c_str());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    // the fields after the name start with the state (field 3); the start time is field 22
    for (int i = 3; i <= 22; ++i)
        if (!(rest >> field)) return -1;
    try {
        return std::stoll(field);
    } catch (...) {
        return -1;
    }
}

// This kernel's run and this process's PID namespace: a PID means the same process only under both.
String ProcessHost() {
    char ns[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    return FromUtf8(ReadFirstLine("/proc/sys/kernel/random/boot_id") + "/" +
                    (n > 0 ? std::string(ns, static_cast<size_t>(n)) : ""));
}

String Cut(const String& AText, size_t AMax) {
    return AText.size() > AMax ? AText.substr(0, AMax) : AText;
}

class THostDbLockTable : public TInterfacedObject,
                         public IQxServerLockTable,
                         public IQxServerLockTableProvider {
    QX_CLASS(THostDbLockTable, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxServerLockTable, IQxServerLockTableProvider)
public:
    THostDbLockTable(const THostDatabase& ADatabase, Integer ABusyTimeOut)
        : fDatabase(ADatabase), fBusyTimeOut(ABusyTimeOut),
          fList(CFxCollectionsFactory<IPtr<IQxServerLockParameters>>::NewStrings()), fHost(ProcessHost()),
          fPid(static_cast<Int64>(::getpid())), fStart(ProcessStart(fPid)) {
        if (fDatabase.Engine == THostEngineKind::SQLite) fDatabase.Path = HostLockFileOf(fDatabase.Path);
    }
    ~THostDbLockTable() override {
        // what this process still holds goes with its connection; a clean stop leaves no rows behind
        std::lock_guard<std::recursive_mutex> g(fLock);
        if (!fConnection || fDepth > 0) return;
        try {
            fConnection->StartTransaction();
            auto st = fConnection->Prepare(
                u"DELETE FROM SERVER_LOCK WHERE KIND = 1 AND HOLDER_HOST = :H AND HOLDER_PID = :P "
                u"AND HOLDER_START = :S");
            st->BindText(1, fHost);
            st->BindInt64(2, fPid);
            st->BindInt64(3, fStart);
            st->Step();
            st->Reset();
            fConnection->Commit();
        } catch (...) {
            fConnection->Abandon();
        }
    }

    Integer Add(const String& AKey, const IPtr<IQxServerLockParameters>& AParameters) override {
        std::lock_guard<std::recursive_mutex> g(fLock);
        if (fDepth == 0) {
            // outside a listed section: a section of its own
            LockList();
            Integer index = -1;
            try {
                index = AddListed(AKey, AParameters);
            } catch (...) {
                Leave(false);
                throw;
            }
            UnlockList();
            return index;
        }
        return AddListed(AKey, AParameters);
    }
    TLockList LockList() override {
        fLock.lock();
        if (fDepth++ > 0) return fList;
        try {
            Enter();
        } catch (...) {
            fDepth = 0;
            fLock.unlock();
            throw;
        }
        return fList;
    }
    void UnlockList() override { Leave(true); }
    IPtr<IQxServerLockTable> LockTable() override { return IPtr<IQxServerLockTable>(this); }

private:
    struct TKnown {
        String Key;
        TGUID GUID;
        IPtr<IQxServerLockParameters> Entry;
    };

    void Connect() {
        if (fConnection) return;
        auto connection = OpenHostEngine(fDatabase, fBusyTimeOut);
        if (connection->Kind() == THostEngineKind::Firebird) {
            auto exists = [&] {
                auto st = connection->Prepare(
                    u"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SERVER_LOCK'");
                const bool found = st->Step();
                st->Reset();
                return found;
            };
            if (!exists()) {
                try {
                    connection->Exec(String(u"CREATE TABLE ") + CLockTableColumns);
                } catch (const Exception&) {
                    if (!exists()) throw; // another server made it meanwhile
                }
            }
            const Int64 before = fAttachment;
            auto st = connection->Prepare(u"SELECT CURRENT_CONNECTION, CURRENT_USER FROM RDB$DATABASE");
            if (st->Step()) {
                fAttachment = st->ColumnInt64(0);
                fDbUser = st->ColumnText(1);
            }
            st->Reset();
            st.reset();
            if (before != 0) {
                // connected again: the entries this process still holds move to the new attachment, or the
                // other servers would take them for a gone holder's
                auto adopt = connection->Prepare(
                    u"UPDATE SERVER_LOCK SET HOLDER_ATTACHMENT = :A, HOLDER_USER = :U WHERE KIND = 1 "
                    u"AND HOLDER_HOST = :H AND HOLDER_PID = :P AND HOLDER_START = :S");
                adopt->BindInt64(1, fAttachment);
                adopt->BindText(2, fDbUser);
                adopt->BindText(3, fHost);
                adopt->BindInt64(4, fPid);
                adopt->BindInt64(5, fStart);
                adopt->Step();
                adopt->Reset();
            }
        } else {
            connection->Exec(String(u"CREATE TABLE IF NOT EXISTS ") + CLockTableColumns);
        }
        auto guard = connection->Prepare(u"SELECT 1 FROM SERVER_LOCK WHERE KIND = 0");
        const bool guarded = guard->Step();
        guard->Reset();
        guard.reset();
        if (!guarded) {
            try {
                connection->Exec(u"INSERT INTO SERVER_LOCK (KIND, LOCK_ID, HOLDER_PID) VALUES (0, '', 0)");
            } catch (const Exception&) {
                // another server put it there meanwhile
            }
        }
        fConnection = std::move(connection);
    }

    // Takes the table's turn among all its holders, drops the entries of holders that are gone and loads
    // the entries into the list.
    void Enter() {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(std::max<Integer>(fBusyTimeOut, 1000));
        std::minstd_rand pause(static_cast<unsigned>(fPid));
        for (;;) {
            try {
                Connect();
                fConnection->StartTransaction();
                // the guard row: on Firebird a writer waits here for another's turn (and retries after its
                // commit, which Firebird answers as an update conflict); SQLite's writers take turns already
                auto st = fConnection->Prepare(
                    u"UPDATE SERVER_LOCK SET HOLDER_PID = HOLDER_PID + 1 WHERE KIND = 0");
                st->Step();
                const bool guarded = st->Changes() > 0;
                st->Reset();
                if (!guarded)
                    fConnection->Exec(
                        u"INSERT INTO SERVER_LOCK (KIND, LOCK_ID, HOLDER_PID) VALUES (0, '', 0)");
                DeletePending();
                ExpireGone();
                Load();
                return;
            } catch (const Exception&) {
                if (fConnection) {
                    fConnection->Abandon();
                    // a connection that is lost is opened again at once (another holder's turn is no loss)
                    try {
                        auto probe = fConnection->Prepare(u"SELECT 1 FROM SERVER_LOCK WHERE KIND = 0");
                        probe->Step();
                        probe->Reset();
                    } catch (const Exception&) {
                        fConnection.reset();
                    }
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    // a connection that failed is opened again next time
                    fConnection.reset();
                    throw;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2 + pause() % 20));
            }
        }
    }

    // Writes what the section changed and ends the table's turn. Entries added in the section must reach
    // the table, or the caller would believe it holds a lock nobody else sees: their failure raises.
    // A removal that could not be written is written by the next section.
    void Leave(bool AWrite) {
        if (--fDepth > 0) {
            fLock.unlock();
            return;
        }
        const bool added = fAdded;
        fAdded = false;
        std::vector<TKnown> removed;
        std::vector<TKnown> inserted;
        std::exception_ptr failure;
        if (AWrite) {
            try {
                Diff(removed, inserted);
                for (const TKnown& k : inserted) Insert(k.Key, k.Entry);
                for (const TKnown& k : removed) Delete(k.Key, k.GUID);
                fConnection->Commit();
                fPending.clear();
                fLock.unlock();
                return;
            } catch (const Exception&) {
                if (added || !inserted.empty()) failure = std::current_exception();
            }
        }
        if (fConnection) fConnection->Abandon();
        for (const TKnown& k : removed) fPending.push_back(k);
        ForgetUnwritten();
        fLock.unlock();
        if (failure) std::rethrow_exception(failure);
    }

    // Entries of the list that the table does not hold yet, and entries of the table the list lost.
    void Diff(std::vector<TKnown>& ARemoved, std::vector<TKnown>& AInserted) {
        std::map<IQxServerLockParameters*, Integer> inList;
        for (Integer i = 0; i < fList->GetCount(); ++i) inList[fList->GetDataValue(i).get()] = i;
        for (const TKnown& k : fKnown) {
            auto it = inList.find(k.Entry.get());
            if (it == inList.end())
                ARemoved.push_back(k);
            else
                inList.erase(it);
        }
        // added to the list directly rather than through Add
        for (Integer i = 0; i < fList->GetCount(); ++i) {
            IPtr<IQxServerLockParameters> entry = fList->GetDataValue(i);
            if (inList.count(entry.get()))
                AInserted.push_back(TKnown{fList->GetString(i), GuidOf(entry), entry});
        }
    }

    Integer AddListed(const String& AKey, const IPtr<IQxServerLockParameters>& AParameters) {
        if (AKey.size() > CMaxLockId)
            throw TError(u"A lock identifier is longer than 250 characters: " + AKey.substr(0, 40) + u"…");
        if (!AParameters) throw TError(u"A lock entry needs its parameters");
        Insert(AKey, AParameters);
        fAdded = true;
        fKnown.push_back(TKnown{AKey, GuidOf(AParameters), AParameters});
        return fList->AddData(AKey, AParameters);
    }

    static TGUID GuidOf(const IPtr<IQxServerLockParameters>& AEntry) {
        return AEntry ? AEntry->GetLockInfo().GUID : TGUID{};
    }

    void Insert(const String& AKey, const IPtr<IQxServerLockParameters>& AEntry) {
        const TQxLockInfo info = AEntry ? AEntry->GetLockInfo() : TQxLockInfo::Init();
        auto st =
            fConnection->Prepare(u"INSERT INTO SERVER_LOCK (KIND, LOCK_ID, ENTRY_GUID, CREATED_AT, TIME_OUT, "
                                 u"USER_NAME, MACHINE_NAME, "
                                 u"LOGIN_USER_NAME, CLIENT_PID, HOLDER_ATTACHMENT, HOLDER_USER, HOLDER_HOST, "
                                 u"HOLDER_PID, HOLDER_START) "
                                 u"VALUES (1, :ID, :G, :CR, :T, :U, :M, :L, :CP, :HA, :HU, :HH, :HP, :HS)");
        st->BindText(1, AKey);
        st->BindText(2, GUIDToString(info.GUID));
        st->BindDouble(3, info.CreatedAt);
        st->BindInt64(4, info.TimeOut);
        st->BindText(5, Cut(info.UserName, 255));
        st->BindText(6, Cut(info.MachineName, 255));
        st->BindText(7, Cut(info.ZelvorLoginUserName, 255));
        st->BindInt64(8, static_cast<Int64>(info.ClientPID));
        if (fConnection->Kind() == THostEngineKind::Firebird) {
            st->BindInt64(9, fAttachment);
            st->BindText(10, fDbUser);
        } else {
            st->BindNull(9);
            st->BindNull(10);
        }
        st->BindText(11, fHost);
        st->BindInt64(12, fPid);
        st->BindInt64(13, fStart);
        st->Step();
        st->Reset();
        if (AEntry) fOwn[info.GUID] = AEntry;
    }

    void Delete(const String& AKey, const TGUID& AGuid) {
        auto st = fConnection->Prepare(
            u"DELETE FROM SERVER_LOCK WHERE KIND = 1 AND LOCK_ID = :ID AND ENTRY_GUID = :G");
        st->BindText(1, AKey);
        st->BindText(2, GUIDToString(AGuid));
        st->Step();
        st->Reset();
        fOwn.erase(AGuid);
    }

    // Removals an earlier section could not write; kept until a section commits them.
    void DeletePending() {
        for (const TKnown& k : fPending) Delete(k.Key, k.GUID);
    }

    // Entries whose holder is gone: on Firebird an attachment that is no more (a user sees its own
    // attachments, SYSDBA every one, so others' entries wait for one of theirs), and on this machine a
    // process that is no more.
    void ExpireGone() {
        if (fConnection->Kind() == THostEngineKind::Firebird) {
            fConnection->Exec(
                u"DELETE FROM SERVER_LOCK L WHERE L.KIND = 1 AND L.HOLDER_ATTACHMENT IS NOT NULL "
                u"AND (L.HOLDER_USER = CURRENT_USER OR CURRENT_USER = 'SYSDBA') "
                u"AND NOT EXISTS (SELECT 1 FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = "
                u"L.HOLDER_ATTACHMENT)");
        }
        std::vector<TKnown> gone;
        {
            auto st =
                fConnection->Prepare(u"SELECT LOCK_ID, ENTRY_GUID, HOLDER_PID, HOLDER_START FROM SERVER_LOCK "
                                     u"WHERE KIND = 1 AND HOLDER_HOST = :H");
            st->BindText(1, fHost);
            while (st->Step()) {
                const Int64 pid = st->ColumnInt64(2);
                if (pid == fPid && st->ColumnInt64(3) == fStart) continue;
                if (ProcessStart(pid) != st->ColumnInt64(3))
                    gone.push_back(TKnown{st->ColumnText(0), StringToGUID(st->ColumnText(1)), nullptr});
            }
            st->Reset();
        }
        for (const TKnown& k : gone) Delete(k.Key, k.GUID);
    }

    void Load() {
        fList->Clear();
        fKnown.clear();
        std::map<TGUID, IPtr<IQxServerLockParameters>> own;
        auto st = fConnection->Prepare(
            u"SELECT LOCK_ID, ENTRY_GUID, CREATED_AT, TIME_OUT, USER_NAME, MACHINE_NAME, "
            u"LOGIN_USER_NAME, CLIENT_PID FROM SERVER_LOCK WHERE KIND = 1 ORDER BY CREATED_AT, LOCK_ID");
        while (st->Step()) {
            TQxLockInfo info = TQxLockInfo::Init();
            const String key = st->ColumnText(0);
            try {
                info.GUID = StringToGUID(st->ColumnText(1));
            } catch (const Exception&) {
                info.GUID = TGUID{};
            }
            info.CreatedAt = st->ColumnDouble(2);
            info.TimeOut = static_cast<Integer>(st->ColumnInt64(3));
            info.UserName = st->ColumnText(4);
            info.MachineName = st->ColumnText(5);
            info.ZelvorLoginUserName = st->ColumnText(6);
            info.ClientPID = static_cast<UInt64>(st->ColumnInt64(7));
            // an entry of this process keeps the very object it was added with (and its parameters)
            IPtr<IQxServerLockParameters> entry;
            auto it = fOwn.find(info.GUID);
            if (it != fOwn.end()) {
                entry = it->second;
                own[info.GUID] = entry;
            } else {
                entry = IPtr<IQxServerLockParameters>(new TQxServerLockParameters(info, nullptr));
            }
            fList->AddData(key, entry);
            fKnown.push_back(TKnown{key, info.GUID, entry});
        }
        st->Reset();
        fOwn.swap(own);
    }

    // After a failed section the table holds what it held before it: the next section loads it again.
    void ForgetUnwritten() {
        fList->Clear();
        fKnown.clear();
    }

    THostDatabase fDatabase;
    Integer fBusyTimeOut;
    std::recursive_mutex fLock;
    Integer fDepth = 0;
    bool fAdded = false;
    std::unique_ptr<THostEngineConnection> fConnection;
    TLockList fList;
    std::vector<TKnown> fKnown;
    std::vector<TKnown> fPending;
    std::map<TGUID, IPtr<IQxServerLockParameters>> fOwn;
    Int64 fAttachment = 0;
    String fDbUser;
    String fHost;
    Int64 fPid;
    Int64 fStart;
};

} // namespace

// A database in memory has its lock table in memory too (it has no second server to share it with).
String HostLockFileOf(const String& ADatabaseFile) {
    return ADatabaseFile == u":memory:" ? ADatabaseFile : ADatabaseFile + u".locks";
}

IPtr<IQxServerLockTable> NewHostDatabaseLockTable(const THostDatabase& ADatabase, Integer ABusyTimeOut) {
    return IPtr<IQxServerLockTable>(new THostDbLockTable(ADatabase, ABusyTimeOut));
}
