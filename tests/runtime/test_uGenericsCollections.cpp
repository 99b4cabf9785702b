/*
 * Exercises the lists, string lists with data values, dictionaries and hash sets that the
 * collection factories hand out, through their interfaces. The string list tests build a list from
 * literal pairs, change it, and read lines and values back together, so a value that strays from
 * its line shows up at once. Others feed refused input and compare the list before and after. The
 * hash set tests depend on lifetimes: a living enumerator blocks changes, so it sits in a block of
 * its own that ends before the set is changed again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "TestTempFolder.h"
#include "platform/LocaleGuard.h"
#include "platform/rtl/Encoding.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iGenericsSpecializedCollectionsFactory.h"

namespace {

// The guard is a member, so the locale holds from before each test body until the fixture object
// is destroyed.
class GenericsCollectionsTest : public ::testing::Test {
protected:
    LocaleGuard fLocale{"sk_SK"};
};

// Every line with its data value, in line order.
std::vector<std::pair<String, int>> Pairs(const IPtr<IQxStrings<int>>& s) {
    std::vector<std::pair<String, int>> r;
    // The enumerator starts ahead of the first line, so MoveNext must come before the first
    // GetCurrent; an empty list gives an empty vector.
    for (auto e = s->GetEnumerator(); e->MoveNext();) r.emplace_back(e->GetCurrent()->GetStr(), e->GetCurrent()->GetData());
    return r;
}

// Appends in the order given to an unsorted list, so a pair's place in the braces is its index in
// the list.
IPtr<IQxStrings<int>> Make(std::initializer_list<std::pair<const char16_t*, int>> lines) {
    auto s = CFxCollectionsFactory<int>::NewStrings();
    for (const auto& l : lines) s->AddData(l.first, l.second);
    return s;
}

// Orders by the data values alone and ignores the strings, so a sort that uses it shows that
// values reach the comparer with their own lines.
class TCountingComparer : public TInterfacedObject, public IQxStringsComparer<int> {
    QX_INTERFACES(TInterfacedObject, IQxStringsComparer<int>)
public:
    int calls = 0;
    Integer Compare(const String&, const String&, const int& d1, const int& d2) override {
        ++calls;
        // Compares instead of subtracting, so values far apart cannot overflow the result.
        return d1 < d2 ? -1 : d1 > d2 ? 1 : 0;
    }
};

struct TRemovals : TObject {
    std::vector<int> removed;
};

// A descendant that sees the inner list's notifications and chooses its comparer.
class TRecordingList : public TQxList<int> {
public:
    // Holds the value the list stored with each notification, in the order they came.
    std::vector<std::pair<int, TCollectionNotification>> log;

protected:
    void Notify(const int& v, TCollectionNotification a) override { log.emplace_back(v, a); }
    // Two values are equal when their last digits are: 12 and 22 give 2 - 2 = 0, while 1 and 12
    // give 1 - 2 = -1.
    IPtr<IComparer<int>> GetComparer() override {
        return TComparer<int>::Construct([](const int& a, const int& b) { return (a % 10) - (b % 10); });
    }
};

} // namespace

TEST_F(GenericsCollectionsTest, ListForwardsAndChecks) {
    auto l = CFxCollectionsFactory<String>::NewList();
    l->AddRange(std::vector<String>{u"b", u"a"});
    l->Add(u"c");
    l->Sort();
    EXPECT_EQ(l->ToArray(), (std::vector<String>{u"a", u"b", u"c"}));
    l->AddList(l); // itself: copied once
    EXPECT_EQ(l->GetCount(), 6);
    EXPECT_THROW(l->AddList(nullptr), EAssertionFailed);
    // Six items use indexes 0 to 5, so 6 is the first one refused.
    EXPECT_THROW(l->GetItem(6), EArgumentOutOfRangeException);
    // A capacity below the count cuts the list: of a, b, c, a, b, c only the first two stay.
    l->SetCapacity(2);
    EXPECT_EQ(l->ToArray(), (std::vector<String>{u"a", u"b"}));
    l->Clear();
    EXPECT_THROW(l->First(), EArgumentOutOfRangeException);
    // The element type is part of the interface's identity, so a list of strings does not answer
    // as a list of ints.
    EXPECT_TRUE(Supports<IQxList<String>>(l));
    EXPECT_FALSE(Supports<IQxList<int>>(l));
}

TEST_F(GenericsCollectionsTest, ListDescendantSeesNotificationsAndItsComparer) {
    // The interface reference on the next line owns the object. The plain pointer only reaches the
    // log and the class's own IndexOf overload, and must not be deleted or used after that
    // reference goes.
    auto* raw = new TRecordingList;
    IPtr<IQxList<int>> l(raw);
    l->Add(1);
    l->Add(12);
    EXPECT_EQ(l->IndexOf(22), 1); // equal under the descendant's comparer
    // A comparer passed in replaces the descendant's: by last digit 2 would match 12, by full
    // value it matches nothing.
    EXPECT_EQ(raw->IndexOf(2, TComparer<int>::Default()), -1);
    // 11 finds the stored 1 by its last digit. The log expects 1, so the notification carries the
    // list's own value and not the argument.
    l->Extract(11);
    l->Delete(0);
    EXPECT_EQ(raw->log, (std::vector<std::pair<int, TCollectionNotification>>{
                            {1, cnAdded}, {12, cnAdded}, {1, cnExtracted}, {12, cnRemoved}}));
}

TEST_F(GenericsCollectionsTest, DataValuesFollowTheirLines) {
    auto s = Make({{u"c", 3}, {u"a", 1}, {u"d", 4}, {u"b", 2}});
    s->Sort();
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}}));
    // Move turns a, b, c, d into b, c, d, a; the exchange then gives c, b, d, a, with the data 3,
    // 2, 4, 1 in step.
    s->Move(0, 3);
    s->Exchange(0, 1);
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"c", 3}, {u"b", 2}, {u"d", 4}, {u"a", 1}}));
    auto c = MakeIntf<IQxStringsComparer<int>, TCountingComparer>();
    s->CustomSort(c);
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}}));
    EXPECT_EQ(s->ToDataValuesArray(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s->IndexOfData(3), 2);
    EXPECT_EQ(s->IndexOfData(9), -1);

    // One line: no comparison at all.
    auto* counting = new TCountingComparer;
    // This reference owns the comparer and keeps it alive past CustomSort, so its counter can
    // still be read through the plain pointer.
    IPtr<IQxStringsComparer<int>> keep(counting);
    auto one = Make({{u"x", 1}});
    one->CustomSort(keep);
    EXPECT_EQ(counting->calls, 0);
}

TEST_F(GenericsCollectionsTest, DeleteRenumbersTheDataIndexes) {
    auto s = Make({{u"a", 10}, {u"b", 20}, {u"c", 30}, {u"d", 40}});
    s->Exchange(0, 3); // d a? lines: d b c a with data 40 20 30 10
    s->Delete(1);      // data index 1 goes; the lines above it move down
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"d", 40}, {u"c", 30}, {u"a", 10}}));
    // Written after an exchange and a delete, so the value must reach the line now at index 1,
    // which is c, and leave its neighbours alone.
    s->SetDataValue(1, 33);
    EXPECT_EQ(s->ToDataValuesArray(), (std::vector<int>{40, 33, 10}));
    // Three lines are left, so 3 is one past the end; the refusal must not take a line with it.
    EXPECT_THROW(s->Delete(3), EStringListError);
    EXPECT_EQ(s->GetCount(), 3);
}

TEST_F(GenericsCollectionsTest, TextReplacementGivesEveryLineItsOwnDefault) {
    auto s = Make({{u"old", 5}});
    s->SetTextStr(u"x\ny\nz");
    EXPECT_EQ(s->ToDataValuesArray(), (std::vector<int>{0, 0, 0}));
    // If the new lines shared one default value, this write would show in all three.
    s->SetDataValue(1, 7);
    EXPECT_EQ(s->ToDataValuesArray(), (std::vector<int>{0, 7, 0}));
    s->SetCommaText(u"p,q");
    s->SetDataValue(0, 1);
    EXPECT_EQ(s->ToDataValuesArray(), (std::vector<int>{1, 0}));
    s->SetDelimitedText(u"m");
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"m", 0}}));

    // No line is named k, so SetValue appends k=v with the default data value 0.
    s->SetValue(u"k", u"v");
    s->SetDataValue(1, 9);
    s->SetValue(u"n", u"w");
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"m", 0}, {u"k=v", 9}, {u"n=w", 0}}));
    s->SetValue(u"k", u""); // deletes the line with its data value
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"m", 0}, {u"n=w", 0}}));
    // Index -1 means no existing line: a new one is appended, and having no name it reads =z.
    s->SetValueFromIndex(-1, u"z");
    EXPECT_EQ(s->GetString(2), u"=z");
    EXPECT_EQ(s->GetValue(u"n"), u"w");
}

TEST_F(GenericsCollectionsTest, RefusedReplacementKeepsTheLinesAndTheirData) {
    std::string tmpl = TestTempTemplate("kb-strings-");
    // mkdtemp writes the final name into the buffer it gets, so the template has to be a writable
    // string.
    const String dir = FromUtf8(mkdtemp(tmpl.data()));
    ASSERT_FALSE(dir.empty());
    const String file = dir + u"/lines.txt";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before a case loads it.
    std::ofstream(ToUtf8(file), std::ios::binary) << "a\r\nz\r\na\r\n";
    // The duplicate comes last: a and z are acceptable to a sorted list with dupError and only the
    // second a is refused, when part of the new content has already been looked at.
    const String text = u"a\r\nz\r\na\r\n";
    auto loadStream = [&](IQxStrings<int>& s, const TEncoding* encoding) {
        TMemoryStream m;
        const std::string bytes = ToUtf8(text);
        m.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
        // Writing leaves the position at the end, so it goes back to the start or the load would
        // find no bytes.
        m.SetPosition(0);
        if (encoding)
            s.LoadFromStream(&m, encoding);
        else
            s.LoadFromStream(&m);
    };
    // Each row sends the same three lines, a, z, a, through a different way of replacing the
    // content, so one set of checks fits them all.
    const struct {
        const char* Name;
        std::function<void(IQxStrings<int>&)> Replace;
    } cases[] = {
        {"SetTextStr", [&](IQxStrings<int>& s) { s.SetTextStr(text); }},
        {"SetCommaText", [](IQxStrings<int>& s) { s.SetCommaText(u"a,z,a"); }},
        {"SetDelimitedText", [](IQxStrings<int>& s) { s.SetDelimitedText(u"a z a"); }},
        {"LoadFromStream", [&](IQxStrings<int>& s) { loadStream(s, nullptr); }},
        {"LoadFromStream with an encoding", [&](IQxStrings<int>& s) { loadStream(s, TEncoding::UTF8()); }},
        {"LoadFromFile", [&](IQxStrings<int>& s) { s.LoadFromFile(file); }},
        {"LoadFromFile with an encoding",
         [&](IQxStrings<int>& s) { s.LoadFromFile(file, TEncoding::UTF8()); }},
        {"Assign", [](IQxStrings<int>& s) { s.Assign(Make({{u"a", 1}, {u"z", 2}, {u"a", 3}})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto s = CFxCollectionsFactory<int>::NewStrings();
        s->SetSorted(true);
        s->SetDuplicates(dupError);
        s->AddData(u"b", 7);
        s->AddData(u"c", 8);
        EXPECT_THROW(c.Replace(*s), EStringListError);
        EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"b", 7}, {u"c", 8}}));
        EXPECT_TRUE(s->GetSorted());
        s->SetDataValue(1, 42); // each line has its own slot
        EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"b", 7}, {u"c", 42}}));
        // With b gone, c must still carry 42; the next add then answers 0 because a sorts ahead of
        // c.
        s->Delete(0);
        EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"c", 42}}));
        EXPECT_EQ(s->AddData(u"a", 1), 0); // still sorted
        // lines that compare equal, sorted in before the list refused duplicates, keep their order too
        auto equal = CFxCollectionsFactory<int>::NewStrings();
        // Gives B, b, B, b and so on with the data 0 to 7. They are equal when case is ignored,
        // and get in because the list is neither sorted nor set to dupError yet.
        for (int i = 0; i < 8; ++i) equal->AddData(i % 2 ? u"b" : u"B", i);
        equal->SetSorted(true);
        equal->SetDuplicates(dupError);
        // Taken after sorting, since a sort need not keep equal lines in the order they were
        // added. A restore that sorted them again could swap such lines and would differ from this
        // copy.
        const auto before = Pairs(equal);
        EXPECT_THROW(c.Replace(*equal), EStringListError);
        EXPECT_EQ(Pairs(equal), before);
    }
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(ToUtf8(file).c_str());
    rmdir(ToUtf8(dir).c_str());
}

// A change handler that refuses every change after the first.
struct TRefusingAfterFirst : TObject {
    int calls = 0;
    void Changed(TObject*) {
        // Counts before it tests, so call 1 returns and call 2 and later ones raise; the count is
        // not reset in between.
        if (++calls > 1) throw Exception(u"refused");
    }
};

TEST_F(GenericsCollectionsTest, AssignRefusedByAHandlerKeepsEveryLineOnItsDataValue) {
    auto s = Make({{u"b", 7}, {u"c", 8}});
    TRefusingAfterFirst handler;
    // Attached after the list is filled, so the two lines added by Make are not counted as
    // changes.
    s->SetOnChange(TNotifyEvent(&handler, &TRefusingAfterFirst::Changed));
    // the handler refuses the filled list, and again the restored one
    EXPECT_THROW(s->Assign(Make({{u"a", 1}, {u"z", 2}})), Exception);
    // The handler is declared after the list and so destroyed before it; the list must not keep a
    // pointer to it.
    s->SetOnChange(nullptr);
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"b", 7}, {u"c", 8}}));
}

TEST_F(GenericsCollectionsTest, LookupsEqualsAndAssign) {
    auto s = Make({{u"Jan", 1}, {u"Eva", 2}});
    // Starts at a value that is not the default, to show that a failed lookup overwrites it with
    // 0.
    int v = 99;
    EXPECT_FALSE(s->TryGetValue(u"Ivan", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(s->TryGetValue(u"eva", v)); // the list ignores case
    EXPECT_EQ(v, 2);

    auto upper = Make({{u"JAN", 1}, {u"EVA", 2}});
    EXPECT_FALSE(s->Equals(upper)); // characters compare exactly, whatever CaseSensitive says
    EXPECT_TRUE(CFxCollectionsFactory<int>::NewStrings()->Equals(CFxCollectionsFactory<int>::NewStrings()));
    auto same = Make({{u"Jan", 1}, {u"Eva", 2}});
    EXPECT_TRUE(s->Equals(same));
    same->SetDataValue(1, 3);
    EXPECT_FALSE(s->Equals(same));
    // This comparer calls all data values equal, so 2 against 3 no longer matters and the strings
    // alone decide.
    EXPECT_TRUE(s->Equals(same, TEqualityComparer<int>::Construct([](const int&, const int&) { return true; },
                                                                  [](const int&) { return 0; })));

    auto copy = CFxCollectionsFactory<int>::NewStrings();
    // A line that Assign has to replace; if it were kept, the copy would have three lines and not
    // equal the source.
    copy->Add(u"gone");
    copy->Assign(s);
    EXPECT_TRUE(copy->Equals(s));
    copy->Assign(copy); // assigning a list to itself keeps it
    EXPECT_TRUE(copy->Equals(s));
    EXPECT_THROW(copy->Assign(nullptr), EAssertionFailed);
    EXPECT_TRUE(copy->Equals(s)); // refused before anything was cleared
    // Source and target are the same list: its two lines are added once, giving four, and the
    // lines being added are not picked up again.
    copy->AddGenericStrings(copy);
    EXPECT_EQ(copy->GetCount(), 4);

    TStringList plain;
    // The copy holds four lines, so p and q land at 4 and 5; lines from a plain list carry no data
    // and get the default 0.
    plain.SetText(u"p\nq");
    copy->AddStrings(plain);
    EXPECT_EQ(copy->GetString(5), u"q");
    EXPECT_EQ(copy->GetDataValue(5), 0);
}

TEST_F(GenericsCollectionsTest, SortedListRefusalsDropTheirDataValues) {
    auto s = CFxCollectionsFactory<int>::NewStrings();
    s->SetSorted(true);
    EXPECT_EQ(s->AddData(u"b", 2), 0);
    // Also answers 0, because a sorts before b and pushes it to index 1. That is the place the
    // ignored B is given next.
    EXPECT_EQ(s->AddData(u"a", 1), 0);
    EXPECT_EQ(s->AddData(u"B", 7), 1); // ignored duplicate: its place, no new value
    s->SetDuplicates(dupError);
    EXPECT_THROW(s->AddData(u"a", 8), EStringListError);
    // A sorted list refuses an insert at a chosen position; here c would stand ahead of a.
    EXPECT_THROW(s->InsertData(0, u"c", 9), EStringListError);
    EXPECT_EQ(s->IndexOfData(7), -1);
    EXPECT_EQ(s->IndexOfData(8), -1);
    // Had a refused value stayed behind, the values would no longer line up with the lines; b must
    // still read 2.
    s->Delete(0);
    EXPECT_EQ(Pairs(s), (std::vector<std::pair<String, int>>{{u"b", 2}}));
    Integer at = -1;
    EXPECT_TRUE(s->Find(u"B", at));
    EXPECT_EQ(at, 0);
    // The comparer passed in overrides the list's own rule on case, so B no longer matches b.
    EXPECT_FALSE(s->Find(u"B", at, NewComparerString([](const String& a, const String& b) { return a.compare(b); })));
}

TEST_F(GenericsCollectionsTest, PairsAreDetachedAndTheEnumeratorKeepsTheListAlive) {
    IPtr<IQxStringsPairEnumerator<int>> e;
    {
        auto s = Make({{u"a", 1}});
        e = s->GetEnumerator();
        ASSERT_TRUE(e->MoveNext());
        auto p = e->GetCurrent();
        // The pair is a copy of the line, so changing it leaves the list as it was.
        p->SetStr(u"changed");
        p->SetData(5);
        EXPECT_EQ(s->GetString(0), u"a");
        EXPECT_EQ(s->GetDataValue(0), 1);
    }
    // The variable that held the list is gone, yet the enumerator can still ask it for a next
    // line. The single line was already visited, so the answer is false.
    EXPECT_FALSE(e->MoveNext());
}

TEST_F(GenericsCollectionsTest, DictionaryAndCaseInsensitiveKeys) {
    auto d = CFxDictionaryFactory<String, int>::New();
    d->Add(u"a", 1);
    EXPECT_THROW(d->Add(u"a", 1), EListError);
    EXPECT_THROW(d->GetItem(u"x"), EListError);
    int v = 5;
    EXPECT_FALSE(d->TryGetValue(u"x", v));
    EXPECT_EQ(v, 0);

    auto ci = CFxSpecializedCollectionsFactory<int>::NewCaseInsensitiveDictionary();
    ci->Add(u"žltý kôň", 1);
    EXPECT_TRUE(ci->ContainsKey(u"ŽLTÝ KÔŇ"));
    EXPECT_TRUE(ci->ContainsKey(u"Žltý Kôň"));
    EXPECT_TRUE(ci->TryGetValue(u"ŽLTÝ kôň", v));
    EXPECT_EQ(v, 1);
    // Keys are kept in upper case, so the spelling used in Add does not come back from GetKeys.
    EXPECT_EQ(ci->GetKeys()->ToArray(), (std::vector<String>{u"ŽLTÝ KÔŇ"}));
    // Any spelling reaches the same entry: SetItem replaces its value, where Add with an existing
    // key raises.
    ci->SetItem(u"žltý KÔŇ", 2);
    EXPECT_EQ(ci->GetItem(u"Žltý kôň"), 2);
    EXPECT_THROW(ci->Add(u"ŽLTÝ kôň", 3), EListError);
    EXPECT_EQ(ci->ExtractPair(u"žltý kôň").Value, 2);
    EXPECT_EQ(ci->GetCount(), 0);
}

TEST_F(GenericsCollectionsTest, HashSetRefusesChangesWhileEnumerated) {
    auto s = CFxHashSetFactory<int>::New();
    s->Add(1);
    s->Add(2);
    s->Add(2);
    EXPECT_EQ(s->GetCount(), 2);
    {
        auto e = s->GetEnumerator();
        // Caught by hand and not with EXPECT_THROW, because the text is checked as well.
        try {
            s->Add(3);
            FAIL();
        } catch (const EAssertionFailed& ex) {
            const String m = ex.Message();
            EXPECT_EQ(m.find(u"Nie je možné meniť položky v priebehu iterácie.\r\nBolo nájdené problematické miesto v "
                             u"programe.\r\n\r\nProsím, zavolajte"),
                      0u);
            // The text goes on with a source line number, which moves whenever that source is
            // edited, so the match stops just before it.
            EXPECT_NE(m.find(u"Bug (id=69133), ktorá zabezpečuje konzistenciu dát priebehu iterácie. (src/runtime/uGenericsCollections, line "),
                      String::npos);
        }
        EXPECT_THROW(s->Remove(1), EAssertionFailed);
        EXPECT_THROW(s->Clear(), EAssertionFailed);
        EXPECT_THROW(s->Remove([](const int&) { return true; }), EAssertionFailed);
        s->Remove([](const int&) { return false; }); // removes nothing: allowed
        EXPECT_THROW(e->Reset(), ENotImplemented);
        // The refused changes must leave the enumeration usable: it still visits 1 and 2, giving
        // 3.
        int sum = 0;
        while (e->MoveNext()) sum += e->GetCurrent();
        EXPECT_EQ(sum, 3);
        EXPECT_EQ(s->GetCount(), 2);
    }
    // The enumerator went with its block, so the set takes changes again.
    s->Add(3);
    std::vector<int> seen;
    // Unlike a loop over an enumerator, Each lets its callback remove items, and still visits all
    // three although each one is removed during its own visit.
    s->Each([&](const int& x) {
        seen.push_back(x);
        s->Remove(x);
    });
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(s->GetCount(), 0);
    EXPECT_EQ(s->Contains(CFxHashSetFactory<int>::New()), 0);
    s->Add(5);
    s->Add(6);
    auto other = CFxHashSetFactory<int>::New();
    other->Add(6);
    other->Add(7);
    // The sets {5, 6} and {6, 7} share only 6, hence 1; the empty set above gave 0.
    EXPECT_EQ(s->Contains(other), 1);
    s->Remove([](const int& x) { return x == 5; });
    EXPECT_EQ(s->ToArray(), (std::vector<int>{6}));
}

TEST_F(GenericsCollectionsTest, HashSetEnumeratorOutlivingItsSetIsSafe) {
    IPtr<IEnumerator<String>> e;
    {
        auto s = CFxHashSetFactory<String>::New();
        s->Add(u"x");
        // After this block the enumerator is all that is left, and it must still deliver the item.
        e = s->GetEnumerator();
    }
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent(), u"x");
    EXPECT_THROW(e->GetCurrentObject(), ENotImplemented);
}
