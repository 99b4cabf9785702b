// Objects are named in values by handles that are checked against the live objects.
#include <gtest/gtest.h>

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
