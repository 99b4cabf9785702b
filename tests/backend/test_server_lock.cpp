// Server locks: keys scoped by lock and connection IDs, held by the host's lock service, and the local-file
// access of one machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "BackendTestSupport.h"
#include "backend/uHostServerLock.h"
#include "backend/uServerLock.h"
#include "persist/uParams.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLGuids.h"
#include "runtime/iDisposable.h"
#include "system/iAppContext.h"
#include "system/iQRLSystem.h"

namespace {

// A key is shared between holders when both the lock ID and the connection ID match. The tests
// vary the connection alone to get a separate set of keys.
const TGUID cLock = QxGuid("{6A0B1C2D-3E4F-4051-8263-748596A7B8C9}");
const TGUID cConnA = QxGuid("{11111111-2222-4333-8444-555555555555}");
const TGUID cConnB = QxGuid("{99999999-8888-4777-8666-555555555555}");

class ServerLock : public ::testing::Test {
protected:
    // The context has to exist before the lock service can be registered in it. Each test gets a
    // new one, so locks left behind by one test do not reach the next.
    void SetUp() override {
        CreateTopAppContext();
        RegisterHostServerLock(GetTopAppContext());
    }
    void TearDown() override { DisposeTopAppContext(); }
};

IPtr<IQxHashSet<String>> SetOf(std::initializer_list<String> AKeys) {
    auto s = CFxHashSetFactory<String>::New();
    for (const auto& k : AKeys) s->Add(k);
    return s;
}

} // namespace

// Two holders (sessions of the lock service) with the same IDs compete; another connection ID is another lock.
TEST_F(ServerLock, SameKeyTakenOnceAndRefusedToTheOtherSession) {
    // A time-out of 0 refuses a taken key at once, which lets one thread play all the holders.
    TQxServerLock a(cLock, cConnA, 0);
    TQxServerLock b(cLock, cConnA, 0);
    TQxServerLock other(cLock, cConnB, 0);
    TQxLockInfo mine = TQxLockInfo::Init();
    TQxParameters params;
    params.GetOrCreateParam(dtString, u"Účel")->SetAsString(u"uzávierka");
    ASSERT_TRUE(a.Acquire(u"Sklad", mine, &params));
    EXPECT_TRUE(mine.IsOwnLock);
    // The identity of the lock is filled in by Acquire, and later checks use this GUID to
    // recognise the same lock.
    EXPECT_NE(mine.GUID, TGUID{});
    EXPECT_TRUE(a.Acquire(u"Sklad")); // the holder keeps what it holds

    TQxLockInfo theirs = TQxLockInfo::Init();
    // A refusal fills in the caller's info too: it describes the holder's lock, with that lock's
    // GUID and IsOwnLock false.
    EXPECT_FALSE(b.Acquire(u"Sklad", theirs));
    EXPECT_FALSE(theirs.IsOwnLock);
    EXPECT_EQ(theirs.GUID, mine.GUID);
    EXPECT_TRUE(other.Acquire(u"Sklad"));

    TQxLockInfo seen = TQxLockInfo::Init();
    TQxParameters copy;
    ASSERT_TRUE(b.IsAcquired(u"Sklad", seen, &copy));
    EXPECT_EQ(seen.GUID, mine.GUID);
    // Ownership is relative to who asks: the same lock is a's own in mine and foreign when b looks
    // at it.
    EXPECT_FALSE(seen.IsOwnLock);
    ASSERT_TRUE(copy.ParamByName(u"Účel"));
    EXPECT_EQ(copy.ParamByName(u"Účel")->GetAsString(), u"uzávierka");

    b.Release(u"Sklad"); // not b's lock: it stays
    EXPECT_TRUE(a.IsAcquired(u"Sklad"));
    a.Release(u"Sklad");
    EXPECT_FALSE(a.IsAcquired(u"Sklad"));
    EXPECT_TRUE(b.Acquire(u"Sklad"));
    b.ReleaseAll();
    other.ReleaseAll();
    EXPECT_FALSE(b.IsAcquired(u"Sklad"));
}

TEST_F(ServerLock, WaitEndsAtTheTimeOutOrWhenTheHolderLetsGo) {
    TQxServerLock a(cLock, cConnA, 0);
    TQxServerLock waiting(cLock, cConnA, 60);
    ASSERT_TRUE(a.Acquire(u"K"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waiting.Acquire(u"K"));
    // The time-out is in milliseconds, and just the lower bound is checked, since a busy machine
    // may wake the waiter later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

    // The limit is far above the 40 ms after which the key is released, so success here comes from
    // the release and not from the time running out.
    TQxServerLock patient(cLock, cConnA, 5000);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        a.Release(u"K");
    });
    EXPECT_TRUE(patient.Acquire(u"K"));
    releaser.join();
    patient.ReleaseAll();
}

// A refusal tells who holds the key; the lock taken after the wait is still the waiter's own.
TEST_F(ServerLock, ALockTakenAfterWaitingIsTheWaitersOwn) {
    TQxServerLock a(cLock, cConnA, 0);
    TQxServerLock b(cLock, cConnA, 5000);
    TQxLockInfo first = TQxLockInfo::Init();
    // Different user names mark the two infos. While b waits, a holds the key, so a mix-up of the
    // two descriptions would show as "anna" in the second.
    first.ZelvorLoginUserName = u"anna";
    ASSERT_TRUE(a.Acquire(u"K", first));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        a.Release(u"K");
    });
    TQxLockInfo second = TQxLockInfo::Init();
    second.ZelvorLoginUserName = u"boris";
    EXPECT_TRUE(b.Acquire(u"K", second));
    releaser.join();
    EXPECT_NE(second.GUID, first.GUID);
    EXPECT_EQ(second.ZelvorLoginUserName, u"boris");
    TQxLockInfo seen = TQxLockInfo::Init();
    ASSERT_TRUE(a.IsAcquired(u"K", seen, nullptr));
    EXPECT_EQ(seen.GUID, second.GUID);
    EXPECT_EQ(seen.ZelvorLoginUserName, u"boris");
    // Release with a GUID acts on that one lock. The key is now held under second.GUID, so the
    // outdated first.GUID matches nothing.
    a.Release(u"K", first.GUID); // the instance that is gone releases nothing
    EXPECT_TRUE(a.IsAcquired(u"K"));
    b.ReleaseAll();
}

TEST_F(ServerLock, SetFormAndPrefixesSeeKeysWithoutTheScope) {
    TQxServerLock a(cLock, cConnA, 0);
    TQxServerLock b(cLock, cConnA, 0);
    EXPECT_FALSE(a.IsAnyAcquired(u""));
    ASSERT_TRUE(b.Acquire(u"doc-2"));
    // The set form takes what is free and returns just those keys: doc-2 belongs to b, so doc-1
    // and inv-1 come back. A caller must look at the result, as a partial success throws nothing.
    auto got = a.Acquire(SetOf({u"doc-1", u"doc-2", u"inv-1"}));
    std::vector<String> keys = got->ToArray();
    // A hash set promises no order, so the keys are sorted before they are compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<String>{u"doc-1", u"inv-1"}));
    EXPECT_TRUE(a.IsAnyAcquired(u""));
    EXPECT_TRUE(a.IsAnyAcquired(u"inv"));
    EXPECT_FALSE(a.IsAnyAcquired(u"xyz"));
    TQxServerLock other(cLock, cConnB, 0);
    // An empty prefix matches each key, but within the asker's own IDs: three keys are held at
    // this point and none of them shows here.
    EXPECT_FALSE(other.IsAnyAcquired(u""));
    a.Release(SetOf({u"doc-1", u"inv-1"}));
    b.Release(u"doc-2");
    EXPECT_FALSE(a.IsAnyAcquired(u""));
}

// Locks taken with Acquire end with the holder object, while one taken with AcquireWA outlives it.
// Its GUID must then be kept, because another holder needs it to release the key.
TEST_F(ServerLock, DestroyedHolderGivesBackOnlyLocksTakenSo) {
    TQxLockInfo kept = TQxLockInfo::Init();
    {
        TQxServerLock a(cLock, cConnA, 0);
        ASSERT_TRUE(a.Acquire(u"Given"));
        ASSERT_TRUE(a.AcquireWA(u"Kept", kept));
    }
    TQxServerLock b(cLock, cConnA, 0);
    EXPECT_FALSE(b.IsAcquired(u"Given"));
    EXPECT_TRUE(b.IsAcquired(u"Kept"));
    b.Release(u"Kept", TGUID{}); // another instance's GUID releases nothing
    EXPECT_TRUE(b.IsAcquired(u"Kept"));
    b.Release(u"Kept", kept.GUID);
    EXPECT_FALSE(b.IsAcquired(u"Kept"));
}

TEST_F(ServerLock, LocalFileAccessIsReleasedAfterFailureAndWaitsWithALimit) {
    EXPECT_THROW(TQxServerLock::ClientAccessToLocalFile(u"/tmp/a.txt", [] { throw TError(u"chyba"); }), TError);
    int ran = 0;
    // Would run into the wait limit if the failed access above had left the file locked.
    TQxServerLock::ClientAccessToLocalFile(u"/tmp/a.txt", [&] { ++ran; });
    EXPECT_EQ(ran, 1);

    // another holder of this machine keeps the file: the wait ends with an error
    const Integer before = TQxServerLock::GetLocalFileWaitLimit();
    // The limit is static and so shared by later callers, which is why the earlier value is put
    // back once the time-out has been checked.
    TQxServerLock::SetLocalFileWaitLimit(80);
    TQxServerLock holder(QxGuid("{C8D83020-198C-413A-99D0-B804D5A84202}"), TGUID{}, 0);
    // Must match the key that the local-file access builds itself, the computer's name, a space
    // and the path; otherwise the two would not compete.
    const String key = QRLSystem::GetHostComputerName() + u" /tmp/b.txt";
    ASSERT_TRUE(holder.Acquire(key));
    EXPECT_THROW(TQxServerLock::ClientAccessToLocalFile(u"/tmp/b.txt", [&] { ++ran; }), EQxServerLockTimeOut);
    // Still 1 from the first file: after a time-out the action is not run at all.
    EXPECT_EQ(ran, 1);
    TQxServerLock::SetLocalFileWaitLimit(before);

    // two threads take turns
    holder.Release(key);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    auto use = [&] {
        for (int i = 0; i < 5; ++i)
            TQxServerLock::ClientAccessToLocalFile(u"/tmp/b.txt", [&] {
                // Counts the threads inside at this moment and keeps the highest number seen. Over
                // the ten accesses it has to stay at 1.
                most = std::max(most.load(), ++inside);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --inside;
            });
    };
    std::thread t1(use), t2(use);
    t1.join();
    t2.join();
    EXPECT_EQ(most, 1);
}

// A plain TEST, because the fixture would register the lock service. The failure comes from the
// constructor, before any key is asked for.
TEST(ServerLockCreate, ContextWithoutLockServiceFails) {
    CreateTopAppContext();
    EXPECT_THROW(TQxServerLock lock(cLock, cConnA, 0), EIntfCastError);
    DisposeTopAppContext();
}
