/*
 * Checks the small value types of the core library: shared vectors and their folds, optional,
 * either and pair records, a lazily computed value, a debounced call and a counted owner of an
 * object. What a returned value can't show is counted through captured variables, such as how
 * often a function ran or how many objects are alive. The debounce test supplies its own clock,
 * and with the real one a long interval, so nothing waits.
 */
#include <gtest/gtest.h>

#include "runtime/Core.Types.h"
#include "runtime/Rc.h"

using namespace Core::Types;

TEST(CoreTypesTest, VecSharesAndCopies) {
    std::vector<String> src{u"a", u"b", u"c"};
    auto v = TVec<String>::FromArray(src);
    src[0] = u"changed";
    EXPECT_EQ(v.GetCount(), 3);
    EXPECT_EQ(v.GetItem(0), u"a");
    EXPECT_THROW(v.GetItem(3), EArgumentOutOfRangeException);
    const TVec<String> copy = v; // shares
    std::vector<String> seen;
    for (auto e = copy.GetEnumerator(); e.MoveNext();) seen.push_back(e.GetCurrent());
    EXPECT_EQ(seen, (std::vector<String>{u"a", u"b", u"c"}));
    TVec<int> none;
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_FALSE(none.GetEnumerator().MoveNext());
}

TEST(CoreTypesTest, AllAndAny) {
    struct Row {
        std::vector<bool> items;
        bool all, any;
    };
    // An empty vector gives true for All and false for Any, so a caller that needs at least one
    // element has to check the count itself.
    for (const Row& r : {Row{{}, true, false}, Row{{true, true}, true, true}, Row{{true, false}, false, true},
                         Row{{false, false}, false, false}}) {
        const auto v = TVec<bool>::FromArray(r.items);
        EXPECT_EQ(Vec::All(v), r.all);
        EXPECT_EQ(Vec::Any(v), r.any);
    }
    int calls = 0;
    const auto nums = TVec<int>::FromArray({1, 2, 3});
    EXPECT_TRUE(Vec::Any<int>(nums, [&](int i) {
        ++calls;
        return i == 2;
    }));
    EXPECT_EQ(calls, 2); // stops at the first match
}

TEST(CoreTypesTest, MaybeEitherPairVoid) {
    const auto n = Maybe::Nothing<int>();
    EXPECT_TRUE(n.GetIsNothing());
    // fValue of a Nothing can be read without an error and holds the default, here 0, so
    // GetIsNothing is what tells it from a Just of 0.
    EXPECT_EQ(n.fValue, 0);
    const auto j = Maybe::Just<String>(u"x");
    EXPECT_TRUE(j.GetIsJust());
    EXPECT_EQ(j.fValue, u"x");

    const auto err = Either::Left<String, TVoid>(u"chyba");
    EXPECT_FALSE(err.GetIsRight());
    EXPECT_EQ(err.fLeft, u"chyba");
    EXPECT_TRUE((Either::Right<String, TVoid>(TVoid{}).GetIsRight()));

    const auto p = Core::Types::TPair<String, int>::Create(u"k", 7);
    EXPECT_EQ(p.fFirst, u"k");
    EXPECT_EQ(p.fSecond, 7);

    EXPECT_TRUE(TVoid{} == TVoid{});
    EXPECT_FALSE(TVoid{} < TVoid{});
    EXPECT_FALSE(TVoid{} > TVoid{});
}

TEST(CoreTypesTest, ThunkComputesOnceAfterSuccess) {
    int calls = 0;
    bool fail = true;
    auto t = Thunk::Create<int>([&] {
        ++calls;
        if (fail) throw Exception(u"not yet");
        return 42;
    });
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(t.GetValue(), Exception);
    fail = false;
    EXPECT_EQ(t.GetValue(), 42); // the failure left the cache empty
    EXPECT_EQ(t.GetValue(), 42);
    EXPECT_EQ(calls, 2);
}

TEST(CoreTypesTest, DebounceDropsCallsWithinTheInterval) {
    Cardinal now = 1000;
    int runs = 0;
    auto d = Func::Debounce([&] { ++runs; }, 100, [&] { return now; });
    d(); // right after creation
    EXPECT_EQ(runs, 0);
    now = 1099;
    d();
    EXPECT_EQ(runs, 0);
    now = 1100;
    // The interval is measured from creation at 1000: a call 99 later was dropped, one at exactly
    // 100 runs. 1100 then becomes the new start, which makes 1150 too early.
    d();
    EXPECT_EQ(runs, 1);
    now = 1150;
    d();
    EXPECT_EQ(runs, 1);
    // In unsigned arithmetic 5 - 1100 wraps round to a huge number, well past the interval.
    now = 5; // the counter wrapped
    d();
    EXPECT_EQ(runs, 2);

    // the real clock: a call right after creation does not run
    int real = 0;
    auto r = Func::Debounce([&] { ++real; }, 60000);
    r();
    EXPECT_EQ(real, 0);
}

namespace {
struct TOwned : TObject {
    explicit TOwned(int& alive) : fAlive(alive) { ++fAlive; }
    ~TOwned() override { --fAlive; }
    int& fAlive;
};
} // namespace

TEST(CoreTypesTest, RcFreesOrDisposes) {
    int alive = 0;
    {
        auto rc = TRc<TOwned>::New(new TOwned(alive));
        EXPECT_EQ(alive, 1);
        TOwned* seen = nullptr;
        rc->Use([&](TOwned* o) { seen = o; });
        EXPECT_EQ(seen, rc->Get());
    }
    EXPECT_EQ(alive, 0);

    TOwned* disposed = nullptr;
    TOwned* obj = new TOwned(alive);
    {
        // With a dispose procedure the last of rc and copy to go calls it in place of delete, so
        // the object stays alive and the test frees it by hand.
        auto rc = TRc<TOwned>::New(obj, [&](TOwned* o) { disposed = o; });
        auto copy = rc;
    }
    EXPECT_EQ(disposed, obj);
    EXPECT_EQ(alive, 1); // the dispose procedure decided not to free it
    delete obj;
}
