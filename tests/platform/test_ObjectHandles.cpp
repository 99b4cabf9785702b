// Objects are named in values by handles that are checked against the live objects.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/Classes.h"

namespace {

class TThing : public TObject {
    QX_CLASS(TThing, TObject)
public:
    int Value = 0;
};

TEST(ObjectHandles, AHandleNamesItsObjectWhileItLives) {
    Int64 handle = 0;
    {
        TThing a;
        handle = a.QxHandle();
        EXPECT_NE(handle, 0);
        EXPECT_EQ(a.QxHandle(), handle); // asked again: the same
        EXPECT_EQ(TObject::QxFromHandle(handle), &a);
        EXPECT_NE(handle, static_cast<Int64>(reinterpret_cast<intptr_t>(&a)));
        // a copy is another object with a handle of its own
        TThing b = a;
        EXPECT_NE(b.QxHandle(), handle);
        b = a;
        EXPECT_EQ(TObject::QxFromHandle(handle), &a);
        EXPECT_EQ(TObject::QxFromHandle(b.QxHandle()), &b);
    }
    EXPECT_EQ(TObject::QxFromHandle(handle), nullptr);
    // a handle is never given again, even to an object at the same place
    auto* c = new TThing();
    const Int64 next = c->QxHandle();
    EXPECT_NE(next, handle);
    delete c;
    for (const Int64 n : {Int64{0}, Int64{1}, Int64{-5}, next, next + 1}) EXPECT_EQ(TObject::QxFromHandle(n), nullptr) << n;
}

TEST(ObjectHandles, ManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                auto* o = new TThing();
                const Int64 h = o->QxHandle();
                EXPECT_EQ(TObject::QxFromHandle(h), o);
                delete o;
                EXPECT_EQ(TObject::QxFromHandle(h), nullptr);
            }
        });
    for (std::thread& t : threads) t.join();
}

// A thread that asked for an object before learns that it is gone when another thread frees it.
TEST(ObjectHandles, AnObjectFreedByAnotherThreadIsGoneForAThreadThatAskedBefore) {
    auto* o = new TThing();
    const Int64 h = o->QxHandle();
    std::mutex m;
    std::condition_variable cv;
    int step = 0;
    TObject* before = nullptr;
    TObject* after = o;
    std::thread asker([&] {
        before = TObject::QxFromHandle(h);
        before = TObject::QxFromHandle(h); // asked twice: the second answer is the thread's own
        std::unique_lock<std::mutex> lock(m);
        step = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return step == 2; });
        after = TObject::QxFromHandle(h);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return step == 1; });
        delete o;
        step = 2;
        cv.notify_all();
    }
    asker.join();
    EXPECT_EQ(before, o);
    EXPECT_EQ(after, nullptr);
}

class TEntry : public TCollectionItem {
    QX_CLASS(TEntry, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
};

TEST(Collections, OwnTheirItems) {
    TCollection c;
    auto* a = new TEntry(&c);
    auto* b = new TEntry(&c);
    auto* loose = new TEntry();
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(loose->Index(), -1);
    loose->SetCollection(&c);
    EXPECT_EQ(c.Items(2), loose);
    delete a; // leaves its collection
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(b->Index(), 0);
    c.Delete(0);
    EXPECT_EQ(c.Items(0), loose);
    EXPECT_THROW((void)c.Items(1), EListError);
    // the rest goes with the collection (the sanitizer sees a leak)
}

} // namespace
