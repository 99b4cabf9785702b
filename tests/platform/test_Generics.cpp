/*
 * Checks the generic lists, dictionaries, comparers and method events of the runtime library.
 * Small helper objects record notifications or count living instances, so the tests see the order
 * of changes and who frees an object, not just the contents. Within a test the steps build on each
 * other: most expected values depend on the calls before them, so a step cannot be moved or
 * dropped alone.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Generics.h"

namespace {

struct TRecorder : TObject {
    std::vector<std::pair<int, TCollectionNotification>> log;
    void Notified(TObject*, const int& item, TCollectionNotification action) { log.emplace_back(item, action); }
};

// Counts itself in the caller's variable, which must outlive the object because the destructor
// writes to it.
struct TTracked : TObject {
    explicit TTracked(int* alive) : fAlive(alive) { ++*fAlive; }
    ~TTracked() override { --*fAlive; }
    int* fAlive;
};

// A adds 1 and B adds 10, so the total tells which methods ran: 11 means one call of each.
struct THandler : TObject {
    int calls = 0;
    void A(TObject*) { ++calls; }
    void B(TObject*) { calls += 10; }
};

} // namespace

TEST(Events, IdentityComparisonAndCall) {
    THandler h1, h2;
    TNotifyEvent e1(&h1, &THandler::A), e1b(&h1, &THandler::A), e2(&h1, &THandler::B), e3(&h2, &THandler::A);
    EXPECT_TRUE(e1 == e1b);
    EXPECT_FALSE(e1 == e2);
    EXPECT_FALSE(e1 == e3);
    // Only requires that different events are ordered one way or the other; which comes first is
    // left open.
    EXPECT_TRUE(e1 < e2 || e2 < e1);
    TNotifyEvent none;
    EXPECT_FALSE(none.Assigned());
    EXPECT_TRUE(none == nullptr);
    none(nullptr); // calling an unset event does nothing
    e1(nullptr);
    e2(nullptr);
    EXPECT_EQ(h1.calls, 11);
}

TEST(GenericList, NotificationsForEveryChange) {
    // Declared outside the block because the list still notifies it while being destroyed.
    TRecorder r;
    {
        TList<int> l;
        l.OnNotify = TList<int>::TCollectionNotifyEvent(&r, &TRecorder::Notified);
        l.AddRange({1, 2, 3, 4});
        l.Delete(0);
        EXPECT_EQ(l.Extract(3), 3);
        // Extracting a value that is not in the list returns the default, 0, and does not raise.
        EXPECT_EQ(l.Extract(99), 0);
        l.SetItems(0, 7);
        // The list now holds 7 and 4. Adding 5 and cutting the count to one reports 4 and then 5
        // as removed, and leaves 7 for the destructor to report.
        r.log.clear();
        l.Add(5);
        l.SetCount(1);
        EXPECT_EQ(r.log, (std::vector<std::pair<int, TCollectionNotification>>{{5, cnAdded}, {4, cnRemoved}, {5, cnRemoved}}));
        r.log.clear();
        l.OnNotify = TList<int>::TCollectionNotifyEvent(&r, &TRecorder::Notified);
    }
    // The list empties itself when it goes.
    EXPECT_EQ(r.log, (std::vector<std::pair<int, TCollectionNotification>>{{7, cnRemoved}}));
}

TEST(GenericList, IndexErrorsAndRanges) {
    TList<int> l;
    EXPECT_THROW(l.First(), EArgumentOutOfRangeException);
    EXPECT_THROW(l.Last(), EArgumentOutOfRangeException);
    l.AddRange({5, 1, 4, 1, 3});
    EXPECT_THROW(l.Items(5), EArgumentOutOfRangeException);
    EXPECT_THROW(l.Insert(6, 0), EArgumentOutOfRangeException);
    // Three items from index 3 would end at 6, past the count of 5.
    EXPECT_THROW(l.DeleteRange(3, 3), EArgumentOutOfRangeException);
    EXPECT_THROW(l.Move(0, 5), EArgumentOutOfRangeException);
    try {
        l.Items(-1);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Argument out of range");
    }
    // The refused calls above must have left the list as it was.
    EXPECT_EQ(l.ToArray(), (std::vector<int>{5, 1, 4, 1, 3}));
    EXPECT_EQ(l.IndexOf(1), 1);
    EXPECT_EQ(l.LastIndexOf(1), 3);
    // Returns the index where the item was found and removes just that first match, so one 1
    // remains for the sort.
    EXPECT_EQ(l.Remove(1), 1);
    l.Sort();
    EXPECT_EQ(l.ToArray(), (std::vector<int>{1, 3, 4, 5}));
    Integer at = -1;
    EXPECT_TRUE(l.BinarySearch(4, at));
    EXPECT_EQ(at, 2);
    EXPECT_FALSE(l.BinarySearch(2, at));
    // After a failed search the position is where the value would belong: 2 goes between 1 and 3,
    // at index 1.
    EXPECT_EQ(at, 1);
    // Swapping the operands sorts in descending order. The subtraction cannot overflow with values
    // this small.
    l.Sort(TComparer<int>::Construct([](const int& a, const int& b) { return b - a; }));
    EXPECT_EQ(l.ToArray(), (std::vector<int>{5, 4, 3, 1}));
    l.InsertRange(1, l); // the source is the list itself
    EXPECT_EQ(l.ToArray(), (std::vector<int>{5, 5, 4, 3, 1, 4, 3, 1}));
    l.Move(0, 7);
    l.Reverse();
    EXPECT_EQ(l.ToArray(), (std::vector<int>{5, 1, 3, 4, 1, 3, 4, 5}));
    l.SetCapacity(3); // below the count: shortened
    EXPECT_EQ(l.ToArray(), (std::vector<int>{5, 1, 3}));
    int sum = 0;
    // MoveNext comes before the first Current. The sum is 5 + 1 + 3.
    for (auto e = l.GetEnumerator(); e->MoveNext();) sum += e->Current();
    EXPECT_EQ(sum, 9);
}

TEST(GenericList, ObjectListOwnsUnlessExtracted) {
    int alive = 0;
    auto* keep = new TTracked(&alive);
    {
        TObjectList<TTracked> l;
        l.Add(new TTracked(&alive));
        l.Add(keep);
        l.Add(new TTracked(&alive));
        l.Delete(0);
        EXPECT_EQ(alive, 2);
        // Extract hands the object back without freeing it, so the count stays at 2 and the test
        // must delete it at the end.
        EXPECT_EQ(l.Extract(keep), keep);
        EXPECT_EQ(alive, 2);
        l.Add(new TTracked(&alive));
    }
    // The list freed the two objects it still held; the one left is keep.
    EXPECT_EQ(alive, 1);
    delete keep;
}

TEST(GenericDictionary, ErrorsLookupsAndEnumeration) {
    TDictionary<String, int> d;
    d.Add(u"a", 1);
    d.Add(u"b", 2);
    try {
        d.Add(u"a", 3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"Duplicates not allowed");
    }
    try {
        d.Items(u"z");
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"Item not found");
    }
    EXPECT_THROW(d.SetItems(u"z", 1), EListError);
    int v = 42;
    EXPECT_FALSE(d.TryGetValue(u"z", v));
    // A failed lookup does not leave the variable alone: 42 is overwritten with the default.
    EXPECT_EQ(v, 0);
    d.AddOrSetValue(u"a", 10);
    EXPECT_EQ(d.Items(u"a"), 10);
    EXPECT_TRUE(d.ContainsValue(2));
    auto p = d.ExtractPair(u"b");
    EXPECT_EQ(p.Key, u"b");
    EXPECT_EQ(p.Value, 2);
    auto missing = d.ExtractPair(u"q");
    // The pair for a missing key carries the key asked for and a default value, without an error.
    EXPECT_EQ(missing.Key, u"q");
    EXPECT_EQ(missing.Value, 0);
    d.Remove(u"nothing");
    d.Add(u"c", 3);
    EXPECT_EQ(d.Keys()->Count(), 2);
    int total = 0;
    for (int x : d.Values()->ToArray()) total += x;
    // Key a was set to 10, b was extracted and c added with 3.
    EXPECT_EQ(total, 13);
    // Changing the dictionary under a live enumerator is refused instead of reading freed entries.
    auto e = d.GetEnumerator();
    EXPECT_TRUE(e->MoveNext());
    d.Clear();
    EXPECT_THROW(e->MoveNext(), EInvalidOperation);
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // template types.
    EXPECT_THROW((TDictionary<int, int>(-1)), EArgumentOutOfRangeException);
}

TEST(GenericDictionary, CustomEqualityComparer) {
    // Strings of equal length count as the same key, so "xy" finds "ab". The hash must agree with
    // the comparison: keys that compare equal need equal hashes, or the lookup would miss them.
    auto ci = TEqualityComparer<String>::Construct(
        [](const String& a, const String& b) { return a.size() == b.size(); },
        [](const String& s) { return static_cast<Integer>(s.size()); });
    TDictionary<String, int> d(ci);
    d.Add(u"ab", 1);
    EXPECT_TRUE(d.ContainsKey(u"xy"));
    EXPECT_FALSE(d.ContainsKey(u"x"));
}

TEST(GenericInterfaces, InstantiationsHaveTheirOwnIids) {
    EXPECT_NE(IComparer<int>::IID, IComparer<String>::IID);
    EXPECT_EQ(IComparer<int>::IID, IComparer<int>::IID);
    auto c = TComparer<int>::Default();
    EXPECT_TRUE(Supports<IComparer<int>>(c));
    // A shared identifier would let an integer comparer pass for a string one.
    EXPECT_FALSE(Supports<IComparer<String>>(c));
    EXPECT_TRUE(Supports<IInterface>(c));
}
