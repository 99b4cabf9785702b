// The memory dataset's sort and Locate against the record comparison and the field-by-field walk: every key
// type, nulls, both directions, case, equal keys, texts the collation treats specially.
#include <gtest/gtest.h>

#include <cmath>

#include "datasets/MemDataSetTestSupport.h"
#include "datasets/uQALMemoryData.h"

namespace {

// Exposes the record comparison's own quicksort, the order the sort must give.
class TOrderProbe : public TRxMemoryData {
public:
    using TRxMemoryData::QuickSort;
    std::vector<Integer> RecordIDs() const {
        std::vector<Integer> out;
        for (Integer i = 0; i < RecordListCount(); ++i) out.push_back(GetMemoryRecord(i)->ID());
        return out;
    }
};

class MemOrderTest : public MemTestBase {};

// A value of the table for record i (every seventh null, many repeats).
Variant ValueOf(TFieldType type, Integer i) {
    if (i % 7 == 3) return Null();
    const Integer k = (i * 37) % 11 - 5;
    static const char16_t* const texts[] = {u"b", u"A", u"a", u"chata", u"hrad", u"Čaj", u"caj", u"a b",
                                            u"ab", u"a-b", u"", u"B", u"10", u"9", u"a\u200Bb"};
    switch (type) {
    case ftSmallint: return Variant(static_cast<short>(k * 1000));
    case ftWord: return Variant(static_cast<unsigned short>(k + 5));
    case ftInteger: return Variant(k == 0 ? -2147483647 - 1 : k * 100000000);
    case ftLargeint: return Variant(static_cast<long long>(k) * 1800000000000000000LL);
    case ftFloat: return Variant(k == 1 ? -0.0 : k == 2 ? 0.0 : k * 1.5e300);
    case ftCurrency: return Variant(k * 0.25);
    case ftDate: return Variant(45000.0 + k);
    case ftBoolean: return Variant(k > 0);
    case ftString: case ftWideString: return Variant(String(texts[(i * 5) % 15]));
    case ftGuid: return Variant(String(k > 0 ? u"{8A9D0B3C-0000-4000-8000-00000000000A}" : u"{8a9d0b3c-0000-4000-8000-00000000000a}"));
    default: return Null();
    }
}

TEST_F(MemOrderTest, SortGivesTheRecordComparisonsOrderForEveryKeyType) {
    const TFieldType types[] = {ftSmallint, ftWord,    ftInteger,    ftLargeint, ftFloat, ftCurrency,
                                ftDate,     ftBoolean, ftWideString, ftString,   ftGuid};
    for (const char* locale : {"", "sk_SK"}) {
        SetCollationLocale(locale);
        TOrderProbe ds;
        ds.FieldDefs()->Add(u"ID", ftInteger);
        for (size_t t = 0; t < std::size(types); ++t)
            ds.FieldDefs()->Add(u"F" + IntToStr(static_cast<Integer>(t)), types[t],
                                types[t] == ftWideString || types[t] == ftString ? 20 : types[t] == ftGuid ? 38 : 0);
        ds.Open();
        for (Integer i = 0; i < 60; ++i) {
            // inserted in front now and then: positions differ from creation order
            if (i % 5 == 4) {
                ds.First();
                ds.Insert();
            } else {
                ds.Append();
            }
            ds.FieldByName(u"ID")->SetAsInteger(i);
            for (size_t t = 0; t < std::size(types); ++t)
                ds.FieldByName(u"F" + IntToStr(static_cast<Integer>(t)))->SetValue(ValueOf(types[t], i));
            ds.Post();
        }
        // one key, two keys (packed into one number), three wide keys (compared column by column)
        const String sorts[] = {u"F0", u"F1", u"F2", u"F3", u"F4", u"F5", u"F6", u"F7", u"F8", u"F9", u"F10",
                                u"F7;F8", u"F3;F4;F2", u"F8;F1"};
        for (const String& names : sorts)
            for (bool caseInsensitive : {false, true})
                for (bool descending : {false, true}) {
                    ds.SortOnFields(names, caseInsensitive, descending);
                    const std::vector<Integer> sorted = ds.RecordIDs();
                    ds.QuickSort(0, ds.RecordListCount() - 1);
                    EXPECT_EQ(sorted, ds.RecordIDs()) << locale << " " << ToUtf8(names) << " ci " << caseInsensitive
                                                      << " desc " << descending;
                }
    }
}

TEST_F(MemOrderTest, EqualKeysComeInCreationOrderWhateverTheirPlaces) {
    TRxMemoryData ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"Name", ftWideString, 10);
    ds.Open();
    for (Integer i = 1; i <= 6; ++i) {
        ds.First();
        static_cast<TDataSet&>(ds).InsertRecord({i, i % 2 ? u"x" : u"X"});
    }
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{6, 5, 4, 3, 2, 1}));
    ds.SortOnFields(u"Name", true, false);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5, 6}));
    ds.SortOnFields(u"Name", true, true);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{6, 5, 4, 3, 2, 1}));
    ds.SortOnFields(u"Name", false, false);
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 3, 5, 2, 4, 6}));
}

TEST_F(MemOrderTest, LocateFindsWhatTheFieldByFieldWalkFinds) {
    struct Case {
        const char* Locale;
        const char16_t* Field;
        Variant Key;
        TLocateOptions Options;
    };
    const Case cases[] = {
        {"", u"I", Variant(7), 0},
        {"", u"I", Variant(static_cast<long long>(-2)), 0},
        {"", u"I", Null(), 0},
        {"", u"I", Variant(String(u"7")), 0},
        {"", u"I", Variant(7.0), 0},
        {"", u"I", Variant(123456), 0},
        {"", u"S", Variant(static_cast<short>(-2)), 0},
        {"", u"W", Variant(65535), 0},
        {"", u"W", Variant(-1), 0},
        {"", u"L", Variant(static_cast<long long>(1) << 40), 0},
        {"", u"Name", Variant(String(u"ab")), 0},
        {"", u"Name", Variant(String(u"AB")), loCaseInsensitive},
        {"", u"Name", Variant(String(u"Ab")), 0},
        {"", u"Name", Variant(String(u"a")), loPartialKey},
        {"", u"Name", Variant(String(u"A")), loPartialKey | loCaseInsensitive},
        {"", u"Name", Variant(String(u"")), 0},
        {"", u"Name", Null(), 0},
        {"", u"Name", Variant(String(u"čaj")), 0},
        {"", u"Name", Variant(String(u"ab ")), 0},
        {"", u"Name", Variant(String(u"zz")), 0},
        {"sk_SK", u"Name", Variant(String(u"chata")), 0},
        {"sk_SK", u"Name", Variant(String(u"CAJ")), loCaseInsensitive},
        {"sk_SK", u"Name", Variant(String(u"ha")), loPartialKey},
    };
    for (const Case& c : cases) {
        SetCollationLocale(c.Locale);
        TRxMemoryData ds;
        ds.FieldDefs()->Add(u"ID", ftInteger);
        ds.FieldDefs()->Add(u"I", ftInteger);
        ds.FieldDefs()->Add(u"S", ftSmallint);
        ds.FieldDefs()->Add(u"W", ftWord);
        ds.FieldDefs()->Add(u"L", ftLargeint);
        ds.FieldDefs()->Add(u"Name", ftWideString, 6);
        ds.Open();
        // stored texts the collation finds equal to plainer ones: an ignorable character, a control character
        const char16_t* names[] = {u"x", u"a\u200Bb", u"hrad", u"a\u0001b", u"AB", u"ab", u"chata",
                                   u"Čaj", u"",  u"abcdef", u"čaj"};
        for (Integer i = 0; i < 11; ++i) {
            const Variant name = i == 8 ? Null() : Variant(String(names[i]));
            ds.AppendRecord({i, i == 5 ? Null() : Variant(i - 3), Variant(static_cast<short>(i - 4)),
                             Variant(static_cast<unsigned short>(i == 9 ? 65535 : i)),
                             Variant(static_cast<long long>(i) << 37), name});
        }
        // the answer of the walk through the field values, from the first record (which matches no key)
        ds.First();
        const bool expected = DataSetLocateThrough(&ds, c.Field, c.Key, c.Options);
        const Integer expectedID = expected ? Id(ds) : -1;
        // the first locate walks the records, the second makes the key's hashes, the third reads them
        for (int round = 0; round < 3; ++round) {
            ds.First();
            const bool found = ds.Locate(c.Field, c.Key, c.Options);
            EXPECT_EQ(found, expected) << c.Locale << " " << ToUtf8(c.Field) << " " << ToUtf8(VarToStr(c.Key))
                                       << " round " << round;
            EXPECT_EQ(found ? Id(ds) : -1, expectedID) << c.Locale << " " << ToUtf8(c.Field) << " "
                                                       << ToUtf8(VarToStr(c.Key)) << " round " << round;
        }
    }
}

// Repeated locates read hashes of the key field; every change of the records, their data or their order
// between two locates must be seen as the walk sees it.
TEST_F(MemOrderTest, RepeatedLocatesSeeEveryChangeOfTheRecords) {
    SetCollationLocale("");
    TQALMemoryDataset ds;
    ds.FieldDefs()->Add(u"ID", ftInteger);
    ds.FieldDefs()->Add(u"I", ftInteger);
    ds.FieldDefs()->Add(u"Name", ftWideString, 8);
    ds.Open();
    for (Integer i = 0; i < 6; ++i)
        ds.AppendRecord({i, i % 3, Variant(String(i % 2 ? u"ab" : u"cd"))});
    auto check = [&](const char* step) {
        for (const auto& [field, key] : {std::pair<const char16_t*, Variant>{u"Name", Variant(String(u"ab"))},
                                         {u"Name", Variant(String(u"zz"))},
                                         {u"I", Variant(2)},
                                         {u"I", Variant(7)}}) {
            ds.First();
            const bool expected = DataSetLocateThrough(&ds, field, key, 0);
            const Integer expectedID = expected ? Id(ds) : -1;
            for (int round = 0; round < 3; ++round) {
                ds.First();
                const bool found = ds.Locate(field, key, 0);
                EXPECT_EQ(found ? Id(ds) : -1, expectedID) << step << " " << ToUtf8(field) << " round " << round;
            }
        }
    };
    check("loaded");
    ASSERT_TRUE(ds.Locate(u"ID", Variant(1), 0));
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"zz");
    ds.FieldByName(u"I")->SetAsInteger(7);
    ds.Post();
    check("edited");
    ds.AppendRecord({10, 2, Variant(String(u"ab"))});
    check("appended");
    ASSERT_TRUE(ds.Locate(u"ID", Variant(3), 0));
    ds.Delete();
    check("deleted");
    ds.SortOnFields(u"ID", false, true);
    check("sorted descending");
    ASSERT_TRUE(ds.Locate(u"ID", Variant(5), 0));
    ds.MoveRecordDown();
    check("moved");
    ds.First();
    ds.Insert();
    ds.FieldByName(u"ID")->SetAsInteger(11);
    ds.FieldByName(u"I")->SetAsInteger(2);
    ds.FieldByName(u"Name")->SetAsString(u"ab");
    ds.Post();
    check("inserted");
    ds.Close();
    ds.Open();
    check("reopened empty");
    ds.AppendRecord({20, 7, Variant(String(u"zz"))});
    check("refilled");
}

} // namespace
