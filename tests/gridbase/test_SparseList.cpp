#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "TestClock.h"
#include "gridbase/uVclSparseList.h"
#include "platform/rtl/SysUtils.h"

namespace {
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }
} // namespace

TEST(SparsePointerArray, SectionsAppearOnFirstWriteAndTheHighBoundFollowsClears) {
    TSparsePointerArray a(SPASmall);
    EXPECT_EQ(a.GetAt(12345), nullptr);
    EXPECT_EQ(a.HighBound(), -1);
    EXPECT_EQ(a.SlotsInDir(), 0u);
    a.PutAt(1000, P(1));
    EXPECT_EQ(a.SlotsInDir(), 63u); // 1000 >> 4 = 62
    EXPECT_EQ(a.SectionCount(), 1);
    EXPECT_EQ(a.HighBound(), 1000);
    a.PutAt(5, P(2));
    a.PutAt(2000, nullptr); // nothing stored there: no section, no change
    EXPECT_EQ(a.SlotsInDir(), 63u);
    EXPECT_EQ(a.HighBound(), 1000);
    a.PutAt(1000, nullptr);
    EXPECT_EQ(a.HighBound(), 5);
    EXPECT_EQ(a.GetAt(5), P(2));
    EXPECT_EQ(a.SectionCount(), 2); // sections stay allocated
    a.PutAt(5, nullptr);
    EXPECT_EQ(a.HighBound(), -1);

    TSparsePointerArray large(SPALarge);
    large.PutAt(1000, P(3));
    EXPECT_EQ(large.SlotsInDir(), 4u);
}

// One item far out costs one section, not a directory as long as its index; the items still read, walk
// in order and clear as near ones do.
TEST(SparsePointerArray, AFarWriteCostsASectionNotADirectoryToItsIndex) {
    for (TSPAQuantum quantum : {SPASmall, SPALarge})
        for (Integer far : {100000000, 0x7FFFFFFE, 0x7FFFFFFF}) {
            TSparsePointerArray a(quantum);
            a.PutAt(5, P(1));
            a.PutAt(far, P(2));
            ASSERT_LE(a.SlotsInDir(), 64u) << far;
            EXPECT_EQ(a.SectionCount(), 2) << far;
            EXPECT_EQ(a.HighBound(), far);
            EXPECT_EQ(a.GetAt(far), P(2));
            EXPECT_EQ(a.GetAt(far - 1), nullptr);
            EXPECT_EQ(a.GetAt(far - 256), nullptr);
            std::vector<Integer> seen;
            a.ForAll([&](Integer i, void*) {
                seen.push_back(i);
                return 0;
            });
            EXPECT_EQ(seen, (std::vector<Integer>{5, far}));
            a.PutAt(far, nullptr);
            EXPECT_EQ(a.HighBound(), 5);
            EXPECT_EQ(a.GetAt(far), nullptr);
        }
}

// Sections written far out before the near ones: once the near ones fill up to them, all read and walk as one.
TEST(SparsePointerArray, FarSectionsJoinTheDirectoryAsItFillsUpToThem) {
    TSparsePointerArray a(SPASmall);
    const Integer farOnes[] = {5000, 3000, 70000};
    for (Integer i : farOnes) a.PutAt(i, P(i + 1));
    EXPECT_LE(a.SlotsInDir(), 64u);
    for (Integer i = 0; i < 6000; ++i)
        if (i != 3000 && i != 5000) a.PutAt(i, P(i + 1));
    EXPECT_GE(a.SlotsInDir(), 313u) << "the directory reaches the sections written first";
    EXPECT_EQ(a.SectionCount(), 376);
    Integer expected = 0, walked = 0;
    a.ForAll([&](Integer i, void* p) {
        EXPECT_EQ(i, expected == 6000 ? 70000 : expected);
        EXPECT_EQ(p, P(i + 1));
        ++expected;
        ++walked;
        return 0;
    });
    EXPECT_EQ(walked, 6001);
    for (Integer i : {0, 2999, 3000, 5000, 5999, 70000}) EXPECT_EQ(a.GetAt(i), P(i + 1)) << i;
    EXPECT_EQ(a.GetAt(6000), nullptr);
    EXPECT_EQ(a.HighBound(), 70000);
}

TEST(SparsePointerArray, ForAllWalksInOrderAndStopsAtTheFirstNonZeroAnswer) {
    TSparsePointerArray a(SPASmall);
    for (Integer i : {40, 3, 17, 900}) a.PutAt(i, P(i));
    std::vector<Integer> seen;
    EXPECT_EQ(a.ForAll([&](Integer i, void*) {
        seen.push_back(i);
        return i == 40 ? 7 : 0;
    }),
              7);
    EXPECT_EQ(seen, (std::vector<Integer>{3, 17, 40}));
}

TEST(SparseList, CountFollowsInsertsPutsAndDeletes) {
    TSparseList l(SPASmall);
    l.Insert(10, P(1));
    EXPECT_EQ(l.Count(), 11);
    for (Integer i = 0; i < 10; ++i) EXPECT_EQ(l.Get(i), nullptr);
    l.Put(3, P(2));
    EXPECT_EQ(l.Count(), 11);
    l.Put(10, nullptr);
    EXPECT_EQ(l.Count(), 4);
    l.Delete(4); // the index equal to the count
    EXPECT_EQ(l.Count(), 4);
    l.Delete(-1);
    l.Insert(0, P(9));
    EXPECT_EQ(l.Get(4), P(2));
    EXPECT_EQ(l.Count(), 5);
    l.Move(4, 0);
    EXPECT_EQ(l.Get(0), P(2));
    EXPECT_EQ(l.Get(1), P(9));
    l.Exchange(0, 1);
    EXPECT_EQ(l.Get(0), P(9));
    // The largest index would leave the count no room: refused before anything is stored.
    const Integer count = l.Count();
    for (auto call : {+[](TSparseList& s) { s.Get(-1); }, +[](TSparseList& s) { s.Put(-2, nullptr); },
                      +[](TSparseList& s) { s.Insert(-3, nullptr); },
                      +[](TSparseList& s) { s.Put(0x7FFFFFFF, P(7)); },
                      +[](TSparseList& s) { s.Insert(0x7FFFFFFF, nullptr); }}) {
        try {
            call(l);
            ADD_FAILURE() << "no error";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message().substr(0, 22), u"List index out of boun");
        }
    }
    EXPECT_EQ(l.Count(), count);
    EXPECT_EQ(l.Array()->SlotsInDir(), 1u) << "no directory was grown for the refused index";
    // A string list keeps its item where the write was refused.
    TStringSparseList strings(SPASmall);
    strings.Put(2, u"dva");
    EXPECT_THROW(strings.Put(0x7FFFFFFF, u"posledný"), EListError);
    EXPECT_EQ(strings.Count(), 3);
    EXPECT_EQ(strings.Strings(2), u"dva");
}

TEST(StringSparseList, EmptyStringsFreeItemsUnlessAnObjectIsHeld) {
    // the counter outlives the list, whose end still reports
    Integer changes = 0;
    struct Counter {
        Integer* n;
        void Hit(TObject*) { ++*n; }
    } counter{&changes};
    TStringSparseList s(SPASmall);
    TObject obj;
    s.OnChange = TNotifyEvent(&counter, &Counter::Hit);
    s.SetStrings(4, u"a");
    EXPECT_EQ(s.Count(), 5);
    s.SetStrings(4, u"");
    EXPECT_EQ(s.Count(), 0);
    s.SetObjects(2, &obj);
    s.SetStrings(2, u"");
    EXPECT_EQ(s.Objects(2), &obj);
    EXPECT_EQ(s.Count(), 3);
    s.Insert(0, u"");
    EXPECT_EQ(s.Count(), 4);
    EXPECT_EQ(s.Objects(3), &obj);
    EXPECT_EQ(changes, 5);
    s.Exchange(0, 3);
    EXPECT_EQ(changes, 5);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
}

// A refused exchange or move changes nothing: the item that would have gone to an index the list cannot
// hold stays where it was, and so do the others.
TEST(SparseList, RefusedExchangesAndMovesKeepEveryItem) {
    constexpr Integer top = 0x7FFFFFFF;
    const struct {
        bool move;
        Integer a, b;
    } cases[] = {{false, 0, top}, {false, top, 0}, {true, 0, top}, {true, 0, -1}, {true, -1, 0}};
    for (const auto& c : cases) {
        TSparseList l(SPASmall);
        l.Put(0, P(7));
        l.Put(1, P(8));
        EXPECT_THROW(c.move ? l.Move(c.a, c.b) : l.Exchange(c.a, c.b), EListError) << c.move << ' ' << c.a << ' ' << c.b;
        EXPECT_EQ(l.Get(0), P(7)) << c.move << ' ' << c.a << ' ' << c.b;
        EXPECT_EQ(l.Get(1), P(8));
        EXPECT_EQ(l.Count(), 2);
    }
    TStringSparseList s(SPASmall);
    s.SetStrings(0, u"a");
    EXPECT_THROW(s.Exchange(0, top), EListError);
    EXPECT_EQ(s.Strings(0), u"a");
}

// An insert or a delete before one item far out moves that item, not every index up to it (about four
// minutes for the last index when every place was walked).
TEST(SparseList, InsertAndDeleteBeforeAFarItemCostNoMoreThanNearOnes) {
    for (TSPAQuantum quantum : {SPASmall, SPALarge}) {
        TSparseList l(quantum);
        constexpr Integer far = 0x7FFFFFFD;
        l.Put(3, P(1));
        l.Put(far, P(2));
        const auto start = std::chrono::steady_clock::now();
        l.Insert(0, P(3));
        EXPECT_EQ(l.Get(4), P(1));
        EXPECT_EQ(l.Get(far + 1), P(2));
        EXPECT_EQ(l.Get(far), nullptr);
        EXPECT_EQ(l.Count(), far + 2);
        l.Delete(0);
        l.Delete(1);
        EXPECT_EQ(l.Get(2), P(1));
        EXPECT_EQ(l.Get(far - 1), P(2));
        EXPECT_EQ(l.Count(), far);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// The read cache knows no index before the first read or after a write, -1 included.
TEST(SparsePointerArray, AReadAfterAWriteIsNotAnsweredFromTheCache) {
    TSparsePointerArray a(SPASmall);
    a.PutAt(3, P(9));
    EXPECT_EQ(a.GetAt(3), P(9));
    a.PutAt(4, P(10));
    EXPECT_EQ(a.GetAt(-1), nullptr);
}

// A handler that raises at the list's end cannot take the program with it: the end goes on.
TEST(StringSparseListDeathTest, ARaisingHandlerAtTheEndDoesNotEndTheProgram) {
    struct Raiser {
        void Hit(TObject*) { throw Exception(u"no"); }
    } raiser;
    EXPECT_EXIT(
        {
            auto* s = new TStringSparseList(SPASmall);
            s->SetStrings(0, u"a");
            s->OnChange = TNotifyEvent(&raiser, &Raiser::Hit);
            delete s;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Filling a list at its end and emptying it item by item, from either end, cost a step each: no step walks
// the items already there.
TEST(SparseList, FillingAtTheEndAndEmptyingItemByItemGrowWithTheItems) {
    using ms = std::chrono::milliseconds;
    struct Case {
        const char* Name;
        std::function<void(Integer)> Run;
    } cases[] = {
        {"strings added",
         [](Integer n) {
             TStringSparseList l(SPALarge);
             for (Integer i = 0; i < n; ++i) l.Add(u"x");
             EXPECT_EQ(l.Count(), n);
         }},
        {"inserted at the count",
         [](Integer n) {
             TSparseList l(SPALarge);
             for (Integer i = 0; i < n; ++i) l.Insert(l.Count(), P(i + 1));
             EXPECT_EQ(l.Get(n - 1), P(n));
         }},
        {"emptied from the last",
         [](Integer n) {
             TSparseList l(SPALarge);
             for (Integer i = 0; i < n; ++i) l.Put(i, P(i + 1));
             for (Integer i = n - 1; i >= 0; --i) l.Put(i, nullptr);
             EXPECT_EQ(l.Count(), 0);
         }},
        {"emptied from the first",
         [](Integer n) {
             TSparseList l(SPALarge);
             for (Integer i = 0; i < n; ++i) l.Put(i, P(i + 1));
             for (Integer i = 0; i < n; ++i) l.Put(i, nullptr);
             EXPECT_EQ(l.Count(), 0);
         }},
        {"deleted from the last",
         [](Integer n) {
             TStringSparseList l(SPASmall);
             for (Integer i = 0; i < n; ++i) l.Add(u"x");
             while (l.Count() > 0) l.Delete(l.Count() - 1);
         }},
    };
    for (const Case& c : cases) {
        const double growth = GrowthForFourTimesTheInput(
            [&](long n) {
                const ms start = ThreadCpuTime();
                c.Run(Integer(n));
                return ThreadCpuTime() - start;
            },
            2000);
        EXPECT_LT(growth, 8.0) << c.Name;
    }
}
