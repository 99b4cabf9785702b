/*
 * Checks who frees the objects in object lists, and how the thread lists guard their content.
 * Tracked objects count themselves, so a test reads the live count after each step, and the object
 * list fixture demands zero at the end. A thread list hands out its inner list through LockList,
 * and UnlockList must follow on the same thread; some tests drop the last reference while the lock
 * is held to see when the content is freed. The last test sends string lists through streams and
 * files in two encodings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SyncObjs.h"
#include "runtime/iGenericsCollectionsFactory.h"

namespace {

// Counts its live instances, so that a test sees which objects were freed.
class TTracked : public TObject {
    QX_CLASS(TTracked, TObject)
public:
    explicit TTracked(int id) : fId(id) { ++Live; }
    ~TTracked() override { --Live; }
    int fId;
    static inline std::atomic<int> Live{0}; // objects are made on several threads at once
};

// TearDown runs after the locals of the test body are destroyed, so objects still held by a list
// at the end must be gone by then. SetUp zeroes the counter so that a leak in one test does not
// fail the next.
class ObjectListTest : public ::testing::Test {
protected:
    void SetUp() override { TTracked::Live = 0; }
    void TearDown() override { EXPECT_EQ(TTracked::Live.load(), 0); }
};

} // namespace

TEST_F(ObjectListTest, OwningListFreesOnRemovalNotOnExtraction) {
    auto l = CFxObjectCollectionsFactory<TTracked>::NewObjectList(true);
    EXPECT_TRUE(l->GetOwnsObjects());
    TTracked* a = new TTracked(1);
    TTracked* b = new TTracked(2);
    l->Add(a);
    l->Add(b);
    // Objects 1 to 6 now sit at indexes 0 to 5.
    for (int i = 3; i <= 6; ++i) l->Add(new TTracked(i));
    EXPECT_EQ(TTracked::Live.load(), 6);

    l->Delete(2); // 3
    EXPECT_EQ(TTracked::Live.load(), 5);
    // Remove answers the index the object had: b is still at 1, as only the item behind it was
    // deleted.
    EXPECT_EQ(l->Remove(b), 1);
    EXPECT_EQ(TTracked::Live.load(), 4);
    TTracked* out = l->Extract(a);
    EXPECT_EQ(out, a);
    EXPECT_EQ(TTracked::Live.load(), 4); // extracted, still alive
    // Extraction passes ownership to the caller; without this delete TearDown would find one
    // object alive.
    delete out;
    l->SetCount(1); // keeps 4, frees 5 and 6
    EXPECT_EQ(TTracked::Live.load(), 1);
    EXPECT_EQ(l->GetItem(0)->fId, 4);
    l->Clear();
    EXPECT_EQ(TTracked::Live.load(), 0);

    l->Add(new TTracked(7));
    l->Add(new TTracked(8));
    // destruction of the list frees what it still holds (checked in TearDown)
}

TEST_F(ObjectListTest, ReplacingAnItemFreesTheOldObjectButNotTheSameOne) {
    auto l = CFxObjectCollectionsFactory<TTracked>::NewObjectList(true);
    l->Add(new TTracked(1));
    l->SetItem(0, new TTracked(2)); // the replaced object is removed, so freed
    EXPECT_EQ(TTracked::Live.load(), 1);
    l->SetItem(0, l->GetItem(0)); // put back where it is: it stays alive
    EXPECT_EQ(TTracked::Live.load(), 1);
    EXPECT_EQ(l->GetItem(0)->fId, 2);
    // One item is held, so index 1 is out of range. The argument is null, so the refused call
    // leaves no object without an owner.
    EXPECT_THROW(l->SetItem(1, nullptr), EArgumentOutOfRangeException);
}

TEST_F(ObjectListTest, NotOwningKeepsObjectsAndPackKeepsOrder) {
    auto l = CFxObjectCollectionsFactory<TTracked>::NewObjectList(true);
    TTracked a(1), b(2), c(3);
    // Must come before the first Add: the objects live on the stack, and an owning list would
    // delete them.
    l->SetOwnsObjects(false);
    l->Add(nullptr);
    l->Add(&a);
    l->Add(nullptr);
    l->Add(&b);
    l->Add(&c);
    l->Add(nullptr);
    // Drops the nulls and closes the gaps: null, a, null, b, c, null becomes a, b, c.
    l->Pack();
    ASSERT_EQ(l->GetCount(), 3);
    EXPECT_EQ(l->GetItem(0), &a);
    EXPECT_EQ(l->GetItem(1), &b);
    EXPECT_EQ(l->GetItem(2), &c);
    l->Delete(0);
    l->Clear();
    EXPECT_EQ(TTracked::Live.load(), 3); // nothing freed by a list that does not own
    // the object list answers as a plain list too
    IPtr<IQxList<TTracked*>> plain = Supports<IQxList<TTracked*>>(l);
    ASSERT_TRUE(plain);
    // Added through the plain interface and counted through the other one, which shows that both
    // lead to the same list.
    plain->Add(&a);
    EXPECT_EQ(l->GetCount(), 1);
    // The list is declared before a, b and c and so outlives them; emptying it here leaves it no
    // pointers to destroyed objects.
    l->Clear();
}

TEST(ThreadListTest, DuplicatesPolicy) {
    // What a second Add of the same value does under one policy: the resulting count, and whether
    // it raises.
    struct Row {
        TDuplicates dup;
        int countAfter;
        bool raises;
    };
    for (const Row& r : {Row{dupIgnore, 1, false}, Row{dupAccept, 2, false}, Row{dupError, 1, true}}) {
        SCOPED_TRACE(static_cast<int>(r.dup));
        auto l = CFxCollectionsFactory<Integer>::NewThreadList(r.dup);
        EXPECT_EQ(l->Add(5), 0);
        if (r.raises) {
            try {
                l->Add(5);
                FAIL() << "no error";
            } catch (const EQRLGenericsCollectionsException& e) {
                // The message names the class and the element type, so both are part of what is
                // checked.
                EXPECT_EQ(e.Message(), u"Pokus o pridanie duplicitnej položky do TQxThreadList<Integer> zoznamu.");
            }
        } else {
            l->Add(5);
        }
        // The content is reached only between LockList and UnlockList; the inner list must not be
        // used after the unlock.
        auto inner = l->LockList();
        EXPECT_EQ(inner->GetCount(), r.countAfter);
        l->UnlockList();
    }
}

TEST(ThreadListTest, StringsPolicyRemoveAndSorted) {
    auto s = CFxCollectionsFactory<Integer>::NewThreadStrings(dupError);
    s->AddData(u"b", 2);
    s->Add(u"a");
    try {
        s->Add(u"b");
        FAIL() << "no error";
    } catch (const EQRLGenericsCollectionsException& e) {
        EXPECT_EQ(e.Message(), u"Pokus o pridanie duplicitnej položky do TQxThreadStrings<Integer> zoznamu.");
    }
    // the failed add left the list unlocked: another thread can take it
    std::thread([&] {
        // Taken on another thread on purpose: the lock is re-entrant, so this thread would get it
        // even if the failed Add had left it held. In that case the join would not return.
        auto in = s->LockList();
        EXPECT_EQ(in->GetCount(), 2);
        s->UnlockList();
    }).join();

    EXPECT_EQ(s->Remove(u"zz"), -1);
    s->SetSorted(true);
    EXPECT_TRUE(s->GetSorted());
    {
        auto in = s->LockList();
        // Lines went in as b, a; sorting puts a first, and b takes its value 2 along to index 1.
        EXPECT_EQ(in->GetString(0), u"a");
        EXPECT_EQ(in->GetDataValue(1), 2);
        s->UnlockList();
    }
    // Answers the index the line had, where a missing string gives -1.
    EXPECT_EQ(s->Remove(u"b"), 1);
    s->Clear();
    auto in = s->LockList();
    EXPECT_EQ(in->GetCount(), 0);
    s->UnlockList();
}

TEST(ThreadListTest, OtherThreadWaitsWhileLockedAndOwnThreadReenters) {
    auto l = CFxCollectionsFactory<Integer>::NewThreadList(dupAccept);
    auto inner = l->LockList();
    l->Add(1); // re-entrant for the holder
    // Atomic because one thread writes it while the other reads.
    std::atomic<bool> added{false};
    std::thread t([&] {
        l->Add(2);
        added = true;
    });
    // Gives the thread time to reach Add. A slow start cannot fail the test, because the flag is
    // then false as well; only an Add that gets past the lock within this time does.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(added.load()); // still waiting for UnlockList
    EXPECT_EQ(inner->GetCount(), 1);
    // Must come before the join, since the thread cannot finish while this one holds the lock.
    l->UnlockList();
    t.join();
    EXPECT_TRUE(added.load());
    inner = l->LockList();
    // The order is certain: 2 could not get in before the first unlock, and 1 was added by then.
    EXPECT_EQ(inner->ToArray(), (std::vector<Integer>{1, 2}));
    l->UnlockList();
}

TEST_F(ObjectListTest, ThreadObjectListOwnsAndGuards) {
    auto l = CFxObjectCollectionsFactory<TTracked>::NewThreadObjectList(true);
    TTracked* a = new TTracked(1);
    EXPECT_EQ(l->Add(a), 0);
    // Two entries now point to one object. An owning list would free it once for each, which is
    // why one entry is extracted before the Remove.
    EXPECT_EQ(l->Add(a), 1); // always adds
    l->LockList()->Extract(a); // take one entry out unfreed
    l->UnlockList();
    EXPECT_EQ(l->Remove(a), 0);
    EXPECT_EQ(TTracked::Live.load(), 0);

    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) l->Add(new TTracked(t * 100 + i));
        });
    // All threads must be done before the count is read: 4 times 50 gives 200.
    for (auto& t : ts) t.join();
    auto in = l->LockList();
    EXPECT_EQ(in->GetCount(), 200);
    l->UnlockList();
    // the last reference frees the 200 objects
}

TEST_F(ObjectListTest, LastReleaseWhileAnotherThreadHoldsTheLockWaitsForItsUnlock) {
    auto l = CFxObjectCollectionsFactory<TTracked>::NewThreadObjectList(true);
    l->Add(new TTracked(1));
    IQxThreadObjectList<TTracked>* raw = l.get(); // a holder without a counted reference
    // The first event tells that the holder has the lock, the second lets it go on to unlock.
    TSimpleEvent locked, release;
    std::thread holder([&] {
        raw->LockList();
        locked.SetEvent();
        release.WaitFor();
        EXPECT_EQ(TTracked::Live.load(), 1); // not freed while we hold the lock
        raw->UnlockList();            // frees the collection
    });
    // Without this wait the last reference could go before the holder has locked, and its plain
    // pointer would lead to a freed collection.
    locked.WaitFor();
    // This must return although the lock is held elsewhere: release is set only afterwards, so
    // blocking here would leave both threads waiting for each other.
    l = nullptr;
    release.SetEvent();
    holder.join();
    EXPECT_EQ(TTracked::Live.load(), 0);
}

// Counts its live instances; held by interface references.
class TCounted : public TInterfacedObject {
    QX_CLASS(TCounted, TInterfacedObject)
public:
    TCounted() { ++Live; }
    ~TCounted() override { --Live; }
    // A plain int is enough, since these objects are made and released on the test's own thread.
    static inline int Live = 0;
};

TEST_F(ObjectListTest, TheLastReferenceDroppedByTheLockHolderFreesTheListAndWhatItHolds) {
    {
        auto l = CFxObjectCollectionsFactory<TTracked>::NewThreadObjectList(true);
        l->Add(new TTracked(1));
        auto inner = l->LockList();
        l->LockList(); // held twice, re-entrant
        l = nullptr;   // nobody is left to unlock it
    }
    // Read after the block, so that the local reference to the inner list is gone too.
    EXPECT_EQ(TTracked::Live.load(), 0);
    // The fixture resets only the other counter, so this one is zeroed here.
    TCounted::Live = 0;
    {
        // The elements are counted references and not owned objects, so freeing the list has to
        // release each of them.
        auto l = CFxCollectionsFactory<IPtr<IInterface>>::NewThreadList(dupAccept);
        l->Add(IPtr<IInterface>(new TCounted));
        auto inner = l->LockList();
        l = nullptr;
    }
    EXPECT_EQ(TCounted::Live, 0);
    {
        auto s = CFxCollectionsFactory<IPtr<IInterface>>::NewThreadStrings(dupAccept);
        s->AddData(u"a", IPtr<IInterface>(new TCounted));
        auto inner = s->LockList();
        s = nullptr;
    }
    EXPECT_EQ(TCounted::Live, 0);
}

TEST(ThreadListTest, ElementTypeNames) {
    EXPECT_EQ(QxElementTypeName<Integer>(), u"Integer");
    EXPECT_EQ(QxElementTypeName<String>(), u"string");
    // The name of a pointer type leaves out the star; names made here end up in the messages.
    EXPECT_EQ(QxElementTypeName<TObject*>(), u"TObject");
    EXPECT_EQ(QxLockedReleaseMessage(u"TQxThreadList", u"Integer"),
              u"Pokus o uvoľnenie zamknutého TQxThreadList<Integer> zoznamu.");
}

TEST(GenericStringsStreamTest, LoadAndSaveThroughStreamsAndFiles) {
    auto s = CFxCollectionsFactory<Integer>::NewStrings();
    s->AddData(u"žltý", 1);
    s->AddData(u"kôň", 2);
    TMemoryStream ms;
    // Set before saving, so that the stream begins with the mark by which the load below
    // recognises UTF-8.
    s->SetWriteBOM(true);
    s->SaveToStream(&ms, TEncoding::UTF8());
    ms.SetPosition(0);

    auto t = CFxCollectionsFactory<Integer>::NewStrings();
    t->AddData(u"old", 9);
    t->LoadFromStream(&ms); // the mark chooses UTF-8
    EXPECT_EQ(t->ToStringArray(), (std::vector<String>{u"žltý", u"kôň"}));
    EXPECT_EQ(t->ToDataValuesArray(), (std::vector<Integer>{0, 0})); // each line a new default value
    ASSERT_NE(t->GetEncoding(), nullptr);
    // 65001 is the code page number of UTF-8.
    EXPECT_EQ(t->GetEncoding()->CodePage(), 65001);
    EXPECT_TRUE(t->GetWriteBOM());
    t->SetDataValue(1, 5);
    EXPECT_EQ(t->GetDataValue(0), 0);

    // a file in the default code page comes back through the same encoding
    const std::string path = ::testing::TempDir() + "ctx_strings.txt";
    // Windows-1250 covers Central European letters such as ž, ý, ô and ň, so the text survives the
    // round trip.
    std::unique_ptr<TEncoding> cp1250(TEncoding::GetEncoding(1250));
    t->SetDefaultEncoding(cp1250.get());
    EXPECT_EQ(t->GetDefaultEncoding()->CodePage(), 1250);
    t->SaveToFile(FromUtf8(path), cp1250.get());
    auto u = CFxCollectionsFactory<Integer>::NewStrings();
    // A single-byte code page has no mark in the file, so the reader has to be told the encoding.
    u->LoadFromFile(FromUtf8(path), cp1250.get());
    EXPECT_EQ(u->ToStringArray(), t->ToStringArray());
    // The file holds only the text; data values are not saved, so they come back as defaults.
    EXPECT_EQ(u->ToDataValuesArray(), (std::vector<Integer>{0, 0}));
    std::remove(path.c_str());
}
