// The lock table that services sharing one database share: two services over one database stand for two
// application servers (each has its own connection to the table), on both engines.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "HostTestSupport.h"
#include "backend/uHostLockTable.h"
#include "persist/uParams.h"

using namespace Core::Types;
using namespace backend_test;

namespace {

// Waits until the test opens it, so that another server's run can meet its lock.
class TSharedGateCmd : public TCmdOf<ICmd> {
    QX_CLASS(TSharedGateCmd, TCmd)
public:
    std::mutex M;
    std::condition_variable CV;
    bool Entered = false, Open = false;
    IPtr<IMsg> Run(const IPtr<IContext>&) override {
        std::unique_lock<std::mutex> l(M);
        Entered = true;
        CV.notify_all();
        CV.wait(l, [&] { return Open; });
        return TEmptyMsg::New();
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> l(M);
        CV.wait(l, [&] { return Entered; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> l(M);
            Open = true;
        }
        CV.notify_all();
    }
};

// Fails the test when two runs are inside at once, whichever server runs them.
class TExclusiveCmd : public TCmdOf<ICmd> {
    QX_CLASS(TExclusiveCmd, TCmd)
public:
    static std::atomic<int> Inside, Overlaps, Runs;
    IPtr<IMsg> Run(const IPtr<IContext>&) override {
        if (Inside.fetch_add(1) != 0) ++Overlaps;
        ++Runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Inside.fetch_sub(1);
        return TEmptyMsg::New();
    }
};
std::atomic<int> TExclusiveCmd::Inside{0}, TExclusiveCmd::Overlaps{0}, TExclusiveCmd::Runs{0};

class TSharedFailCmd : public TCmdOf<ICmd> {
    QX_CLASS(TSharedFailCmd, TCmd)
public:
    IPtr<IMsg> Run(const IPtr<IContext>&) override { throw TError(u"zlyhal"); }
};

IPtr<IQxServerLockTable> TableOf(const IPtr<ISession>& ASession) {
    return Supports<IQxServerLockTableProvider>(ASession->LockServices())->LockTable();
}

// Whether the lock-guarded run of AInner got its lock.
bool RanWithLock(const IPtr<IContext>& AContext, const String& AId, const IPtr<ICmd>& AInner) {
    IPtr<IOptionalMsg> m = Supports<IOptionalMsg>(TWithLockCmd::New(AId, AInner)->Run(AContext));
    return m && m->Msg();
}

TMaybe<TSessionConnectionItem> NewConnection() {
    return Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
}

class SharedLockTable : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        KB_SKIP_WITHOUT_ENGINE(GetParam());
        const String db = DatabaseOf(GetParam(), Dir, "locks.db");
        First = IPtr<TQxHostBackendService>(new TQxHostBackendService(db));
        Second = IPtr<TQxHostBackendService>(new TQxHostBackendService(db));
    }
    TempDir Dir;
    IPtr<TQxHostBackendService> First, Second;
};

} // namespace

// An entry one server adds is there for the other with its holder's description, until it is removed.
TEST_P(SharedLockTable, EntriesOfOneServerAreSeenByTheOther) {
    auto a = TableOf(First->SessionOf(NoConnection));
    auto b = TableOf(Second->SessionOf(NoConnection));
    TQxLockInfo info = TQxLockInfo::Init();
    info.GUID = CreateGUID();
    info.UserName = u"janko";
    info.MachineName = u"PC-Žilina";
    info.ZelvorLoginUserName = u"jhraško";
    info.ClientPID = 4242;
    info.CreatedAt = 46000.5;
    a->LockList();
    a->Add(u"ÚČET/1", IPtr<IQxServerLockParameters>(new TQxServerLockParameters(info, nullptr)));
    a->UnlockList();

    auto list = b->LockList();
    const Integer i = list->IndexOf(u"ÚČET/1");
    ASSERT_GE(i, 0);
    const TQxLockInfo seen = list->GetDataValue(i)->GetLockInfo();
    b->UnlockList();
    EXPECT_EQ(seen.GUID, info.GUID);
    EXPECT_EQ(seen.UserName, u"janko");
    EXPECT_EQ(seen.MachineName, u"PC-Žilina");
    EXPECT_EQ(seen.ZelvorLoginUserName, u"jhraško");
    EXPECT_EQ(seen.ClientPID, 4242u);
    EXPECT_DOUBLE_EQ(seen.CreatedAt, 46000.5);

    // the adding server keeps the very entry it added, parameters included
    list = a->LockList();
    ASSERT_EQ(list->GetCount(), 1);
    list->Delete(0);
    a->UnlockList();
    list = b->LockList();
    EXPECT_EQ(list->GetCount(), 0);
    b->UnlockList();

    // an identifier longer than the table keeps is refused, and the section still ends
    a->LockList();
    EXPECT_THROW(
        a->Add(String(251, u'x'), IPtr<IQxServerLockParameters>(new TQxServerLockParameters(info, nullptr))),
        Exception);
    a->UnlockList();
    EXPECT_TRUE(RanWithLock(First->ContextOf(NoConnection), u"after", TEmptyCmd::New()));
}

// While a lock-guarded run of one server holds its identifier, the other server's runs answer nothing;
// afterwards they run.
TEST_P(SharedLockTable, LockGuardedCommandsOverTwoServers) {
    IPtr<TSharedGateCmd> gate(new TSharedGateCmd());
    bool held = false;
    std::thread holder(
        [&] { held = RanWithLock(First->ContextOf(NewConnection()), u"GATE", IPtr<ICmd>(gate)); });
    gate->WaitEntered();
    auto other = Second->ContextOf(NewConnection());
    EXPECT_FALSE(RanWithLock(other, u"GATE", TEmptyCmd::New()));
    // another identifier is free meanwhile, on both servers
    EXPECT_TRUE(RanWithLock(other, u"INÝ", TEmptyCmd::New()));
    EXPECT_TRUE(RanWithLock(First->ContextOf(NewConnection()), u"OTHER", TEmptyCmd::New()));
    gate->Release();
    holder.join();
    EXPECT_TRUE(held);
    EXPECT_TRUE(RanWithLock(other, u"GATE", TEmptyCmd::New()));

    // a failing inner command gives the lock back on the other server too
    EXPECT_THROW(RanWithLock(First->ContextOf(NoConnection), u"GATE", IPtr<ICmd>(new TSharedFailCmd())),
                 TError);
    EXPECT_TRUE(RanWithLock(other, u"GATE", TEmptyCmd::New()));
}

// Many sessions of both servers racing for one identifier: never two runs inside at once.
TEST_P(SharedLockTable, OneIdentifierIsNeverTakenTwice) {
    TExclusiveCmd::Inside = 0;
    TExclusiveCmd::Overlaps = 0;
    TExclusiveCmd::Runs = 0;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            auto context = (t % 2 ? Second : First)->ContextOf(NewConnection());
            for (int i = 0; i < 15; ++i)
                if (!RanWithLock(context, u"JEDEN", IPtr<ICmd>(new TExclusiveCmd()))) ++refused;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(TExclusiveCmd::Overlaps, 0);
    EXPECT_EQ(TExclusiveCmd::Runs + refused, 90);
    EXPECT_GT(TExclusiveCmd::Runs, 0);
    auto list = TableOf(Second->SessionOf(NoConnection))->LockList();
    EXPECT_EQ(list->GetCount(), 0);
    TableOf(Second->SessionOf(NoConnection))->UnlockList();
}

// Which entries of other holders the table drops: those whose holder is known gone (a process of this
// machine that is no more; on Firebird an attachment that is no more), never one it cannot tell about.
TEST_P(SharedLockTable, EntriesOfHoldersThatAreGoneExpire) {
    const bool firebird = GetParam() == Engine::Firebird;
    auto table = TableOf(First->SessionOf(NoConnection));
    table->LockList(); // the table is made
    table->UnlockList();
    // the rows as another holder would have written them, straight into the table
    const String where = firebird ? First->DatabaseFile() : u"sqlite:" + HostLockFileOf(Dir.File("locks.db"));
    IPtr<TQxHostBackendService> raw(new TQxHostBackendService(where));
    auto session = raw->SessionOf(NoConnection);
    auto exec = [&](const String& ASQL) {
        auto cmd = session
                       ->GetSQLCommand(ASQL,
                                       [&](bool& ASpecial) {
                                           ASpecial = true;
                                           return ASQL;
                                       })
                       .fSecond;
        TQxInputRowBuffer none;
        cmd->Insert(&none);
    };
    // this machine's PID namespace as the table writes it
    String host;
    {
        table->LockList();
        table->Add(u"MINE",
                   IPtr<IQxServerLockParameters>(new TQxServerLockParameters(TQxLockInfo::Init(), nullptr)));
        table->UnlockList();
        TQxMultiRowsBuffer rows;
        auto hostOf =
            session
                ->GetSQLCommand(
                    u"hh",
                    [](bool& ASpecial) {
                        ASpecial = true;
                        return String(
                            u"SELECT HOLDER_HOST FROM SERVER_LOCK WHERE KIND = 1 AND LOCK_ID = 'MINE'");
                    })
                .fSecond;
        TQxInputRowBuffer none;
        hostOf->Execute(&none, &rows);
        ASSERT_FALSE(hostOf->GetEOF());
        rows.NewRow();
        hostOf->Fetch(&rows);
        host = rows.GetDataAsString(0);
        hostOf->Close();
    }
    struct Case {
        const char* Id;
        String Host;
        Int64 Pid;
        Int64 Attachment; // 0: none written
        bool Expires;
    } cases[] = {
        // a process of this machine that is no more (no PID is that large)
        {"DEAD-PROCESS", host, 99999999, 0, true},
        // this test's own process, but written with another start time: a PID used again
        {"PID-AGAIN", host, static_cast<Int64>(::getpid()), 0, true},
        // another machine's process: nobody here can tell
        {"ELSEWHERE", u"iný-stroj/pid:[1]", 99999999, 0, false},
        // another machine's server whose Firebird attachment is gone
        {"GONE-ATTACHMENT", u"iný-stroj/pid:[1]", 99999999, 2000000000, firebird},
    };
    for (const Case& c : cases)
        exec(u"INSERT INTO SERVER_LOCK (KIND, LOCK_ID, ENTRY_GUID, CREATED_AT, TIME_OUT, CLIENT_PID, "
             u"HOLDER_ATTACHMENT, HOLDER_USER, "
             u"HOLDER_HOST, HOLDER_PID, HOLDER_START) VALUES (1, '" +
             FromUtf8(c.Id) + u"', '" + GUIDToString(CreateGUID()) + u"', 0, 0, 0, " +
             (c.Attachment ? IntToStr(c.Attachment) : String(u"NULL")) + u", '" +
             (c.Attachment ? String(u"SYSDBA") : String()) + u"', '" + c.Host + u"', " + IntToStr(c.Pid) +
             u", 1)");
    auto list = table->LockList();
    for (const Case& c : cases) EXPECT_EQ(list->IndexOf(FromUtf8(c.Id)) < 0, c.Expires) << c.Id;
    EXPECT_GE(list->IndexOf(u"MINE"), 0) << "the table's own entry expired";
    table->UnlockList();
}

// A server whose connection to the table was lost connects again and keeps the entries it holds.
TEST_P(SharedLockTable, AServerConnectedAgainKeepsItsEntries) {
    if (GetParam() != Engine::Firebird) GTEST_SKIP() << "only Firebird's holders are connections";
    auto a = TableOf(First->SessionOf(NoConnection));
    auto b = TableOf(Second->SessionOf(NoConnection));
    TQxLockInfo info = TQxLockInfo::Init();
    info.GUID = CreateGUID();
    a->LockList();
    a->Add(u"DRŽÍM", IPtr<IQxServerLockParameters>(new TQxServerLockParameters(info, nullptr)));
    a->UnlockList();
    // the database server ends the first server's attachment to the table
    IPtr<TQxHostBackendService> admin(new TQxHostBackendService(First->DatabaseFile()));
    auto session = admin->SessionOf(NoConnection);
    auto run = [&](const String& ASQL) {
        auto cmd = session
                       ->GetSQLCommand(ASQL,
                                       [&](bool& ASpecial) {
                                           ASpecial = true;
                                           return ASQL;
                                       })
                       .fSecond;
        TQxInputRowBuffer none;
        cmd->Insert(&none);
    };
    run(u"DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = (SELECT HOLDER_ATTACHMENT FROM SERVER_LOCK "
        u"WHERE KIND = 1 "
        u"AND LOCK_ID = 'DRŽÍM')");
    // its next look connects again and still holds the entry; the other server sees it held
    auto list = a->LockList();
    EXPECT_GE(list->IndexOf(u"DRŽÍM"), 0);
    a->UnlockList();
    list = b->LockList();
    EXPECT_GE(list->IndexOf(u"DRŽÍM"), 0) << "the entry expired with the lost attachment";
    b->UnlockList();
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedLockTable, testing::Values(Engine::SQLite, Engine::Firebird),
                         EngineName);
