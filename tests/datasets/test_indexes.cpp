// The string-key index: bulk building, duplicates, exact, partial and approximate seeks, walks, changes of
// entries, numeric keys and iteration.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "datasets/uIndexes.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace {

using TEntries = std::vector<std::pair<String, NativeInt>>;

TEntries Walk(TQxIndex& AIndex) {
    TEntries out;
    String key;
    NativeInt ref = 0;
    for (bool ok = AIndex.FirstKey(key, ref); ok; ok = AIndex.NextKey(key, ref)) out.emplace_back(key, ref);
    return out;
}

void Build(TQxIndex& AIndex, const TEntries& AEntries) {
    AIndex.BeginBuild();
    for (const auto& [key, ref] : AEntries) AIndex.AddKey(key, ref);
    AIndex.EndBuild();
}

TEST(StringKeyIndex, ABuildSortsByKeyThenByReferenceAndKeepsDuplicates) {
    TQxIndex index(false);
    index.SetAllowDuplicates(false);
    index.BeginBuild();
    index.BeginBuild(); // nested: sorted once, at the outer end
    for (const auto& [key, ref] : TEntries{{u"b", 7}, {u"a", 3}, {u"b", 2}, {u"c", 1}, {u"b", 5}}) index.AddKey(key, ref);
    EXPECT_THROW(index.SetAllowDuplicates(true), EAssertionFailed);
    EXPECT_THROW(index.SetKeyDataType(ktInteger), EAssertionFailed);
    index.EndBuild();
    EXPECT_FALSE(index.Builded());
    NativeInt ref = 0;
    EXPECT_THROW(index.SeekKey(u"a", ref), EAssertionFailed);
    index.EndBuild();
    ASSERT_TRUE(index.Builded());
    EXPECT_EQ(Walk(index), (TEntries{{u"a", 3}, {u"b", 2}, {u"b", 5}, {u"b", 7}, {u"c", 1}}));
    // the duplicates of the build stay; the setting governs later additions
    EXPECT_FALSE(index.AllowDuplicates());
    EXPECT_ANY_THROW(index.AddKey(u"c", 9));
    EXPECT_THROW(index.BeginBuild(), EAssertionFailed);
    EXPECT_THROW(index.SetKeyDataType(ktInteger), EAssertionFailed);
    // a cleared index takes another key type and builds again
    index.Clear();
    EXPECT_FALSE(index.Builded());
    index.SetKeyDataType(ktInteger);
    Build(index, {{u"10", 1}, {u"9", 2}, {u"100", 3}});
    EXPECT_EQ(Walk(index), (TEntries{{u"9", 2}, {u"10", 1}, {u"100", 3}}));
}

TEST(StringKeyIndex, ExactPartialAndApproximateSeeks) {
    TQxIndex index(false);
    Build(index, {{u"ab", 1}, {u"abc", 2}, {u"abd", 3}, {u"b", 4}, {u"AB", 5}});
    NativeInt ref = 0;
    String found;
    // exact: the repeated key's smallest reference (case ignored)
    EXPECT_TRUE(index.SeekKey(u"ab", ref));
    EXPECT_EQ(ref, 1);
    EXPECT_FALSE(index.SeekKey(u"x", ref));
    EXPECT_EQ(ref, -1);
    // partial: the first key with the prefix, then those that follow, then False at the first without it
    std::vector<NativeInt> refs;
    for (bool ok = index.SeekKeyEx(u"ab", found, ref, {sfPartial}); ok;
         ok = index.SeekNextKey(u"ab", found, ref, {sfPartial}))
        refs.push_back(ref);
    EXPECT_EQ(refs, (std::vector<NativeInt>{1, 5, 2, 3}));
    EXPECT_EQ(found, u"");
    EXPECT_EQ(ref, -1);
    EXPECT_EQ(index.Position().Position(), 4) << "on the entry that ended the walk";
    // approximate: where the key would go; beyond the last entry nothing
    EXPECT_TRUE(index.SeekKeyEx(u"abcz", found, ref, {sfApprox}));
    EXPECT_EQ(found, u"abd");
    EXPECT_EQ(ref, 3);
    EXPECT_TRUE(index.SeekNextKey(u"abcz", found, ref, {sfApprox})) << "with sfApprox simply the next entry";
    EXPECT_EQ(found, u"b");
    EXPECT_FALSE(index.SeekKeyEx(u"zz", found, ref, {sfApprox}));
    EXPECT_EQ(found, u"");
    EXPECT_EQ(ref, -1);
    // numeric keys ignore sfPartial
    TQxIndex numbers(true);
    numbers.SetKeyDataType(ktInteger);
    Build(numbers, {{u"9", 1}, {u"10", 2}, {u"100", 3}});
    EXPECT_FALSE(numbers.SeekKeyEx(u"1", found, ref, {sfPartial}));
    EXPECT_TRUE(numbers.SeekKeyEx(u"10", found, ref, {sfPartial}));
    EXPECT_FALSE(numbers.SeekNextKey(u"10", found, ref, {sfPartial}));
    // amounts are numbers too
    TQxIndex amounts(true);
    amounts.SetKeyDataType(ktCurrency);
    const auto amount = [](String AText) {
        for (Char& ch : AText)
            if (ch == u'.') ch = FormatSettings.DecimalSeparator;
        return AText;
    };
    Build(amounts, {{amount(u"100.5"), 1}, {amount(u"9.99"), 2}, {u"-20", 3}});
    EXPECT_EQ(Walk(amounts), (TEntries{{u"-20", 3}, {amount(u"9.99"), 2}, {amount(u"100.5"), 1}}));
    EXPECT_TRUE(amounts.SeekKey(amount(u"100.50"), ref));
    EXPECT_EQ(ref, 1);
}

TEST(StringKeyIndex, WalksFromThePosition) {
    TQxIndex index(true);
    String key;
    NativeInt ref = 0;
    EXPECT_THROW(index.NextKey(key, ref), EAssertionFailed);
    Build(index, {});
    EXPECT_FALSE(index.FirstKey(key, ref));
    EXPECT_FALSE(index.LastKey(key, ref));
    EXPECT_EQ(ref, -1);
    EXPECT_THROW(index.PrevKey(key, ref), EAssertionFailed);
    index.Clear();
    Build(index, {{u"a", 1}, {u"b", 2}, {u"c", 3}});
    EXPECT_TRUE(index.LastKey(key, ref));
    EXPECT_FALSE(index.NextKey(key, ref));
    EXPECT_EQ(key, u"");
    EXPECT_TRUE(index.PrevKey(key, ref));
    EXPECT_EQ(key, u"b");
    EXPECT_TRUE(index.PrevKey(key, ref));
    EXPECT_FALSE(index.PrevKey(key, ref));
    EXPECT_TRUE(index.NextKey(key, ref)) << "the position stayed on the first entry";
    EXPECT_EQ(key, u"b");
    // deletions leave the position beyond the end: the walk goes on from the last entry, never past it
    EXPECT_TRUE(index.LastKey(key, ref));
    EXPECT_TRUE(index.DeleteKey(u"c", 3));
    EXPECT_TRUE(index.DeleteKey(u"b", 2));
    EXPECT_FALSE(index.NextKey(key, ref));
    EXPECT_TRUE(index.PrevKey(key, ref));
    EXPECT_EQ(key, u"a");
    EXPECT_EQ(ref, 1);
}

TEST(StringKeyIndex, EntriesAreDeletedAndReKeyedOneByOne) {
    TQxIndex index(false);
    Build(index, {{u"k", 3}, {u"k", 1}, {u"k", 2}, {u"m", 4}});
    // a key added after the build goes before the equal ones
    index.AddKey(u"k", 9);
    NativeInt ref = 0;
    EXPECT_TRUE(index.SeekKey(u"k", ref));
    EXPECT_EQ(ref, 9);
    // with duplicates, only the entry of that reference
    EXPECT_TRUE(index.DeleteKey(u"k", 2));
    EXPECT_FALSE(index.DeleteKey(u"k", 2));
    EXPECT_FALSE(index.DeleteKey(u"x", 1));
    EXPECT_TRUE(index.ChangeKey(u"k", 3, u"a"));
    EXPECT_FALSE(index.ChangeKey(u"k", 3, u"b"));
    EXPECT_EQ(Walk(index), (TEntries{{u"a", 3}, {u"k", 9}, {u"k", 1}, {u"m", 4}}));
    // without duplicates, the key's entry whatever the reference
    index.SetAllowDuplicates(false);
    EXPECT_TRUE(index.DeleteKey(u"m", 12345));
    EXPECT_EQ(index.Count(), 3);
    // a new key the index refuses leaves the entry under its old key
    EXPECT_ANY_THROW(index.ChangeKey(u"a", 3, u"k"));
    EXPECT_EQ(Walk(index), (TEntries{{u"a", 3}, {u"k", 9}, {u"k", 1}}));
    EXPECT_TRUE(index.SeekKey(u"a", ref));
    EXPECT_EQ(ref, 3);
    // ...and the entry it took comes back as it was, whatever reference the caller named
    EXPECT_ANY_THROW(index.ChangeKey(u"a", 99, u"k"));
    EXPECT_EQ(Walk(index), (TEntries{{u"a", 3}, {u"k", 9}, {u"k", 1}}));
}

TEST(StringKeyIndex, IterationGoesBothWaysAndShortOnesReportNoProgress) {
    TQxIndex index(true);
    index.SetCapacity(4000);
    index.BeginBuild();
    for (Integer i = 0; i < 4000; ++i) index.AddKey(Format(u"%.5d", {3999 - i}), i);
    index.EndBuild();
    for (const bool descending : {false, true}) {
        std::vector<String> keys;
        Integer reports = 0;
        const int marker = 42;
        index.Iterate(
            [&](String& AKey, NativeInt& ADataRef, const void* AData, Integer AWaitWinPos) {
                EXPECT_EQ(AData, &marker);
                keys.push_back(AKey);
                AKey = u"changed"; // copies: the index keeps its entries
                ADataRef = -5;
                reports += AWaitWinPos != -1;
            },
            descending, &marker);
        ASSERT_EQ(keys.size(), 4000u);
        EXPECT_EQ(keys.front(), descending ? u"03999" : u"00000");
        EXPECT_EQ(keys.back(), descending ? u"00000" : u"03999");
        EXPECT_EQ(reports, 0);
    }
    NativeInt ref = 0;
    EXPECT_TRUE(index.SeekKey(u"00000", ref));
    EXPECT_EQ(ref, 3999);
}

// Progress is measured every 5000 entries; the first measurement past half a second fixes the step.
TEST(StringKeyIndex, ALongIterationReportsAtMultiplesOfTheCountWhereItPassedHalfASecond) {
    TQxIndex index(true);
    index.BeginBuild();
    for (Integer i = 0; i < 12000; ++i) index.AddKey(Format(u"%.5d", {i}), i);
    index.EndBuild();
    const struct {
        Integer SlowEntry; // the entry that takes 600 ms
        std::vector<Integer> Reports;
    } cases[] = {
        {4999, {5000, 10000}}, // the time has run out by the measurement at 5000
        {5001, {10000}},       // only the measurement at 10000 sees it
    };
    for (const auto& c : cases) {
        std::vector<Integer> reports;
        Integer done = 0;
        index.Iterate(
            [&](String&, NativeInt&, const void*, Integer AWaitWinPos) {
                if (++done == c.SlowEntry) std::this_thread::sleep_for(std::chrono::milliseconds(600));
                if (AWaitWinPos != -1) reports.push_back(AWaitWinPos);
            },
            false, nullptr);
        EXPECT_EQ(reports, c.Reports) << c.SlowEntry;
    }
}

} // namespace
