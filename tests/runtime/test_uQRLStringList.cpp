/*
 * Checks the string list classes, the helpers that keep integers in a list's object slots, and the
 * generic sort and search routines. Each test builds its own list and compares returned indexes,
 * contents or thrown exceptions with fixed expectations. Ownership is observed indirectly: tracked
 * objects raise a counter when built and lower it when destroyed, so a leak or an early free shows
 * up as a wrong count. The sort and search routines know nothing of the container; they receive an
 * opaque pointer and reach the elements through the callbacks passed beside it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <functional>

#include "platform/LocaleGuard.h"
#include "runtime/uClasses.h"
#include "runtime/uHelperTStrings.h"
#include "runtime/uQRLStringList.h"

namespace {

// The test framework builds a fresh fixture for each test, so the locale guard exists before the
// test body starts and goes after it ends.
class QRLStringListTest : public ::testing::Test {
protected:
    LocaleGuard fLocale{"sk_SK"};
};

// Counts its living instances in an integer the caller owns, which must outlive every instance
// because the destructor still writes to it.
struct TQRLStringListTracked : TObject {
    explicit TQRLStringListTracked(int* alive) : fAlive(alive) { ++*fAlive; }
    ~TQRLStringListTracked() override { --*fAlive; }
    int* fAlive;
};

// An object that takes its own line out of the list when it is freed.
struct TSelfRemoving : TObject {
    explicit TSelfRemoving(TStrings* AList) : fList(AList) {}
    ~TSelfRemoving() override {
        // The lookup goes by object pointer, so it finds a line only while the list still holds
        // this object; a negative index means there is nothing to remove.
        const Integer at = fList->IndexOfObject(this);
        if (at >= 0) fList->Delete(at);
    }
    TStrings* fList;
};

// Builds a three-way comparison from operator< alone: two strings that are not less than each
// other in either direction give 0.
IPtr<IComparerString> Ordinal() {
    return NewComparerString([](const String& a, const String& b) { return a < b ? -1 : b < a ? 1 : 0; });
}

} // namespace

TEST_F(QRLStringListTest, FindComparerHonoursDuplicates) {
    TQRLStringList l;
    l.SetText(u"a\nb\nb\nc");
    Integer i = -1;
    // With duplicates accepted the search must give the first of the equal lines, index 1; with
    // the next setting either "b" will do.
    l.SetDuplicates(dupAccept);
    EXPECT_TRUE(l.FindComparer(u"b", i, Ordinal()));
    EXPECT_EQ(i, 1);
    l.SetDuplicates(dupIgnore);
    EXPECT_TRUE(l.FindComparer(u"b", i, Ordinal()));
    EXPECT_TRUE(i == 1 || i == 2);
    EXPECT_FALSE(l.FindComparer(u"B", i, Ordinal())); // the comparer decides, not the list's case rule
    // A miss still sets the index to the insertion point: "B" sorts before "a" by character code,
    // hence 0, while "d" comes after all four lines, hence 4.
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(l.FindComparer(u"d", i, Ordinal()));
    EXPECT_EQ(i, 4);
    TQRLStringList empty;
    EXPECT_FALSE(empty.FindComparer(u"a", i, Ordinal()));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(l.ClassName(), u"TQRLStringList");
    EXPECT_TRUE(l.Is<TStringList>());
}

TEST_F(QRLStringListTest, IntegersInObjectSlots) {
    TStringList l;
    EXPECT_EQ(TStringsHelper::AddInteger(l, u"minus", -1), 0);
    TStringsHelper::AddInteger(l, u"max", 0x7FFFFFFF);
    // Inserting at 0 pushes "minus" to index 1 and "max" to index 2, which the following checks
    // rely on.
    TStringsHelper::InsertInteger(l, 0, u"min", INT32_MIN);
    EXPECT_EQ(TStringsHelper::GetIntegers(l, 1), -1);
    // The value -1 is stored at index 1, so it must not be confused with the -1 returned when a
    // value is absent.
    EXPECT_EQ(TStringsHelper::IndexOfInteger(l, -1), 1);
    EXPECT_EQ(TStringsHelper::IndexOfInteger(l, 5), -1);
    TStringsHelper::SetIntegers(l, 2, 5);
    EXPECT_EQ(TStringsHelper::ToIntegerArray(l), (std::vector<Integer>{INT32_MIN, -1, 5}));

    try {
        TStringsHelper::AddStrings(l, {u"x", u"y"}, {1});
        FAIL();
    } catch (const EArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.Message(), u"Length of Strings and Integers arrays must be equal");
    }
    // The refused call must not have added "x" before throwing, so the count is still 3; the next
    // call then puts "y" at index 4.
    EXPECT_EQ(l.Count(), 3);
    TStringsHelper::AddStrings(l, {u"x", u"y"}, {7, 8});
    EXPECT_EQ(TStringsHelper::GetIntegers(l, 4), 8);
}

TEST_F(QRLStringListTest, NameFromValue) {
    TStringList l;
    l.SetText(u"a=1\nb=1\nc=12\nplain");
    // Two lines hold the value 1 and the first one wins. Values match as a whole, so "2" does not
    // find "12", and a line without a separator has no value to match.
    EXPECT_EQ(TStringsHelper::GetNameFromValue(l, u"1"), u"a");
    EXPECT_EQ(TStringsHelper::GetNameFromValue(l, 12), u"c");
    EXPECT_EQ(TStringsHelper::GetNameFromValue(l, u"2"), u"");
    EXPECT_EQ(TStringsHelper::GetNameFromValue(l, u"plain"), u"");
}

TEST_F(QRLStringListTest, ObjectStringListFreesReplacedDeletedAndClearedObjects) {
    int alive = 0;
    {
        TQxObjectStringList l;
        auto* a = new TQRLStringListTracked(&alive);
        l.AddObject(u"a", a);
        // Freeing the old object without comparing it to the new one would leave the slot pointing
        // at a destroyed object.
        l.SetObjects(0, a); // the same object again: still alive
        EXPECT_EQ(alive, 1);
        l.SetObjects(0, new TQRLStringListTracked(&alive));
        EXPECT_EQ(alive, 1);
        l.AddObject(u"b", new TQRLStringListTracked(&alive));
        auto* c = new TQRLStringListTracked(&alive);
        l.AddObject(u"c", c);
        // The order becomes c, a, b, so the deletion at index 1 below frees the object of "a".
        l.Move(2, 0); // the moved object stays alive
        EXPECT_EQ(l.Objects(0), c);
        EXPECT_EQ(alive, 3);
        l.Delete(1);
        EXPECT_EQ(alive, 2);
        EXPECT_THROW(l.Delete(5), EStringListError);
        EXPECT_EQ(alive, 2);
        l.Clear();
        EXPECT_EQ(alive, 0);
        // Left in the list on purpose: the list's destructor has to free it at the end of the
        // block, while the counter is still in scope.
        l.AddObject(u"d", new TQRLStringListTracked(&alive));
    }
    EXPECT_EQ(alive, 0);
}

// An object freed by the list is out of it first: one that removes its own line takes no other line.
TEST_F(QRLStringListTest, ObjectStringListFreesAnObjectOnlyOnceItIsOutOfTheList) {
    const std::pair<const char*, std::function<void(TQxObjectStringList&)>> cases[] = {
        {"Delete", [](TQxObjectStringList& l) { l.Delete(1); }},
        {"SetObjects", [](TQxObjectStringList& l) { l.SetObjects(1, nullptr); }},
    };
    for (const auto& [what, drop] : cases) {
        SCOPED_TRACE(what);
        TQxObjectStringList l;
        l.AddObject(u"a", nullptr);
        // If the object were freed while its line was still listed, its destructor would delete
        // that line and the list's own step could then hit "c". Afterwards "c" is at 1 for Delete
        // and at 2 for SetObjects, which keeps the line.
        l.AddObject(u"b", new TSelfRemoving(&l));
        l.AddObject(u"c", nullptr);
        drop(l);
        EXPECT_EQ(l.IndexOf(u"a"), 0);
        EXPECT_GE(l.IndexOf(u"c"), 1);
    }
    TQxObjectStringList l;
    for (const Char* k : {u"a", u"b", u"c"}) l.AddObject(k, new TSelfRemoving(&l));
    l.Clear();
    EXPECT_EQ(l.GetCount(), 0);
}

// Every step that meets i <= j exchanges, i = j included: a caller's exchange may count or carry more along.
TEST_F(QRLStringListTest, ListQuickSortExchangesAtEveryMeetingOfTheScans) {
    // {1, 2, 3} is already in order, so its single exchange can only be an element with itself.
    // {2, 1, 3} needs one real swap, and its second exchange changes nothing.
    const struct {
        std::vector<int> values;
        Integer exchanges;
    } cases[] = {{{1, 2, 3}, 1}, {{2, 1, 3}, 2}, {{3, 2, 1}, 2}, {{1}, 0}};
    for (bool closure : {false, true}) {
        for (const auto& c : cases) {
            struct TCounted {
                std::vector<int> v;
                Integer exchanges = 0;
            } list{c.values};
            const auto exchange = [](void* l, Integer i, Integer j) {
                auto& x = *static_cast<TCounted*>(l);
                std::swap(x.v[i], x.v[j]);
                ++x.exchanges;
            };
            const auto compare = [](void* l, Integer i, Integer j) {
                auto& x = static_cast<TCounted*>(l)->v;
                return x[i] - x[j];
            };
            // The upper bound is inclusive, so a single element gives the range 0 to 0 and no
            // exchange.
            const Integer last = static_cast<Integer>(c.values.size()) - 1;
            if (closure) ListQuickSortEx(0, last, &list, exchange, compare);
            else ListQuickSort(0, last, &list, exchange, compare);
            std::vector<int> sorted = c.values;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(list.v, sorted);
            EXPECT_EQ(list.exchanges, c.exchanges) << c.values.size() << " " << c.values[0] << " closure " << closure;
        }
    }
}

TEST_F(QRLStringListTest, ListHelpers) {
    std::vector<int> v{5, 3, 9, 1, 7, 3};
    ListQuickSort(
        0, 5, &v, [](void* l, Integer i, Integer j) { std::swap((*static_cast<std::vector<int>*>(l))[i], (*static_cast<std::vector<int>*>(l))[j]); },
        [](void* l, Integer i, Integer j) {
            auto& x = *static_cast<std::vector<int>*>(l);
            return x[i] - x[j];
        });
    EXPECT_EQ(v, (std::vector<int>{1, 3, 3, 5, 7, 9}));
    // Captured by the comparison below, where multiplying the difference by -1 reverses the order.
    int descending = -1;
    ListQuickSortEx(
        0, 5, &v, [](void* l, Integer i, Integer j) { std::swap((*static_cast<std::vector<int>*>(l))[i], (*static_cast<std::vector<int>*>(l))[j]); },
        [&](void* l, Integer i, Integer j) {
            auto& x = *static_cast<std::vector<int>*>(l);
            return descending * (x[i] - x[j]);
        });
    EXPECT_EQ(v, (std::vector<int>{9, 7, 5, 3, 3, 1}));

    std::vector<int> sorted{1, 3, 5, 7};
    auto get = [](void* l, Integer i) -> const void* { return &(*static_cast<std::vector<int>*>(l))[i]; };
    auto cmp = [](const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); };
    bool found = false;
    int x = 5;
    EXPECT_EQ(ListBinarySearch(&sorted, &x, 4, get, cmp, found), 2);
    EXPECT_TRUE(found);
    x = 4;
    // 4 belongs between 3 and 5, so the insertion point is 2, the same index as the hit on 5; only
    // the found flag tells them apart.
    EXPECT_EQ(ListBinarySearch(&sorted, &x, 4, get, cmp, found), 2);
    EXPECT_FALSE(found);
    EXPECT_EQ(ListBinarySearch(&sorted, &x, 0, get, cmp, found), 0);
    for (Integer count : {-1, INT_MIN}) { // no position to look at, whatever the count's sign
        // Preset to true so that the check fails unless the search itself writes false.
        found = true;
        EXPECT_EQ(ListBinarySearch(&sorted, &x, count, get, cmp, found), 0);
        EXPECT_FALSE(found);
    }

    auto sl = CreateStringList();
    sl->Add(u"a");
    EXPECT_EQ(sl->Count(), 1);
    int alive = 0;
    auto ol = CreateObjectList(true);
    ol->Add(new TQRLStringListTracked(&alive));
    // The list was created with true, so destroying it must destroy the tracked object too.
    ol.reset();
    EXPECT_EQ(alive, 0);
    auto pl = CreateList();
    pl->Add(nullptr);
    EXPECT_EQ(pl->Count(), 1);
}
