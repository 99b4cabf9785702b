/*
 * Tests a string list that answers IndexOf from a hash index, and a sorted list that maps keys to
 * interfaces. The index must follow each change of the lines, so the tests compare it with the
 * platform's list on random operations, with the lines' own positions, and from inside change
 * events. In the interface list a key's position and its object's slot are separate numbers:
 * positions shift as keys come and go, slots stay. Its other tests release interfaces that call
 * back into the list while it is letting them go.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "runtime/iQRLStrings.h"
#include "runtime/uClasses.h"
#include "runtime/uGenericsCollections.h"
#include "runtime/uQRLHashes.h"

namespace {

// Every line's position is what the index answers, for lists without duplicates.
void ExpectConsistent(TQRLHashedStringList& l) {
    for (Integer i = 0; i < l.GetCount(); ++i) EXPECT_EQ(l.IndexOf(l.Get(i)), i) << ToUtf8(l.Get(i));
}

// CreateStrings decides which list holds the lines, so this puts the hashed list under the data
// values that TQxStrings keeps beside them.
class THashedStrings : public TQxStrings<Integer> {
protected:
    std::unique_ptr<TQRLStringList> CreateStrings() override { return std::make_unique<TQRLHashedStringList>(); }
};

// Counts through a pointer to the test's variable, which therefore has to outlive every reference;
// the tests declare it ahead of the list.
class TIntf : public TInterfacedObject {
    QX_CLASS(TIntf, TInterfacedObject)
public:
    explicit TIntf(int* alive) : fAlive(alive) { ++*fAlive; }
    ~TIntf() override { --*fAlive; }

private:
    int* fAlive;
};

// A listener that leaves the list when it goes.
class TLeaver : public TInterfacedObject {
    QX_CLASS(TLeaver, TInterfacedObject)
public:
    TLeaver(TQxSortedInterfaceList* AList, const String& AKey) : fList(AList), fKey(AKey) {}
    // Calls back into the list while that list is dropping this very reference. The key may be
    // gone already, so deleting a missing key must do nothing.
    ~TLeaver() override { fList->Delete(fKey); }

private:
    // A plain pointer, so the list has to exist until the last listener is destroyed.
    TQxSortedInterfaceList* fList;
    String fKey;
};

} // namespace

TEST(QRLHashedStringList, AnswersAsThePlatformListOnTheSameOperations) {
    // distinct lines: the platform's unsorted list and the hashed one must agree on every answer
    TStringList plain;
    TQRLHashedStringList hashed;
    // A fixed seed gives the same operations on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    auto word = [&](int n) { return u"w" + QRLString::IntToStr(static_cast<Integer>(n)); };
    // Each new line takes the next unused number, which keeps all lines distinct; with equal lines
    // the two lists could rightly answer different positions.
    int next = 0;
    for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        const Integer n = plain.GetCount();
        // About four steps in ten add a line, so the lists grow. With fewer than two lines an add
        // is forced, so the remainders by n below never divide by zero.
        if (op < 4 || n < 2) {
            const String w = word(next++);
            EXPECT_EQ(hashed.Add(w), plain.Add(w));
        } else if (op == 4) {
            // One more than the count, because inserting at the very end is allowed.
            const Integer at = static_cast<Integer>(rng() % (n + 1));
            const String w = word(next++);
            plain.Insert(at, w);
            hashed.Insert(at, w);
        } else if (op == 5) {
            const Integer at = static_cast<Integer>(rng() % n);
            plain.Delete(at);
            hashed.Delete(at);
        } else if (op == 6) {
            const Integer a = static_cast<Integer>(rng() % n), b = static_cast<Integer>(rng() % n);
            plain.Exchange(a, b);
            hashed.Exchange(a, b);
        } else if (op == 7) {
            const Integer at = static_cast<Integer>(rng() % n);
            const String w = word(next++);
            plain.Put(at, w);
            hashed.Put(at, w);
        } else if (op == 8) {
            const Integer a = static_cast<Integer>(rng() % n), b = static_cast<Integer>(rng() % n);
            plain.Move(a, b);
            hashed.Move(a, b);
        } else {
            // Draws from all words used so far and five not used yet, so lookups also meet deleted
            // and unknown lines, where both lists must answer -1.
            const String w = word(static_cast<int>(rng() % (next + 5)));
            EXPECT_EQ(hashed.IndexOf(w), plain.IndexOf(w)) << ToUtf8(w);
            // case is ignored as the platform list ignores it
            EXPECT_EQ(hashed.IndexOf(u"W" + w.substr(1)), plain.IndexOf(u"W" + w.substr(1)));
        }
    }
    ASSERT_EQ(hashed.GetCount(), plain.GetCount());
    for (Integer i = 0; i < plain.GetCount(); ++i) EXPECT_EQ(hashed.Get(i), plain.Get(i));
    ExpectConsistent(hashed);
    // The table size depends on the number of lines: 37 up to 100 lines, 151 up to 1000, then
    // 1031.
    EXPECT_EQ(hashed.Hash()->BucketSize(), plain.GetCount() <= 100 ? 37 : plain.GetCount() <= 1000 ? 151 : 1031);
    hashed.Clear();
    EXPECT_EQ(hashed.IndexOf(u"w1"), -1);
}

TEST(QRLHashedStringList, DuplicatesAsTheListSays) {
    TQRLHashedStringList l;
    l.Add(u"a");
    l.Add(u"b");
    // dupIgnore adds nothing and answers the count
    EXPECT_EQ(l.Add(u"B"), 2);
    EXPECT_EQ(l.GetCount(), 2);
    // The setting applies although the list is not sorted: the index finds the equal line.
    l.SetDuplicates(dupError);
    EXPECT_THROW(l.Add(u"a"), EStringListError);
    EXPECT_EQ(l.GetCount(), 2);
    l.SetDuplicates(dupAccept);
    EXPECT_EQ(l.Add(u"a"), 2);
    // the occurrence added last
    EXPECT_EQ(l.IndexOf(u"a"), 2);
    l.Clear();
    // Clear leaves dupAccept in force, so both x go in and the later one, at 1, is found.
    l.Add(u"x");
    l.Add(u"x");
    EXPECT_EQ(l.IndexOf(u"x"), 1);
    // inserting before equal neighbours keeps every entry on its line
    TQRLHashedStringList m;
    m.SetDuplicates(dupAccept);
    m.Add(u"a");
    m.Add(u"a");
    m.Add(u"b");
    // The lines become c, a, a, b, so each older entry moves up by one and the last a is found at
    // 2.
    m.Insert(0, u"c");
    EXPECT_EQ(m.IndexOf(u"c"), 0);
    EXPECT_EQ(m.IndexOf(u"b"), 3);
    EXPECT_EQ(m.IndexOf(u"a"), 2);
    // Takes away the a that was being found; the other, at 1, must answer now, and b drops from 3
    // to 2.
    m.Delete(2);
    EXPECT_EQ(m.IndexOf(u"a"), 1);
    EXPECT_EQ(m.IndexOf(u"b"), 2);
    m.Delete(1);
    EXPECT_EQ(m.IndexOf(u"a"), -1);
}

TEST(QRLHashedStringList, DataListsKeepNoOrphanValueForARefusedLine) {
    // TQxStrings over a hashed list: a duplicate refused with dupIgnore leaves no data value behind
    IPtr<IQxStrings<Integer>> s = MakeIntf<IQxStrings<Integer>, THashedStrings>();
    EXPECT_EQ(s->AddData(u"a", 1), 0);
    EXPECT_EQ(s->AddData(u"b", 2), 1);
    // The refused add answers 2, the count, and this is no position of a line. The value 3 must
    // not be stored under it.
    EXPECT_EQ(s->AddData(u"a", 3), 2);
    EXPECT_EQ(s->GetCount(), 2);
    EXPECT_EQ(s->GetDataValue(0), 1);
    // With a and its 1 gone, b moves to 0 and has to bring its 2.
    s->Delete(0);
    EXPECT_EQ(s->GetDataValue(0), 2);
    EXPECT_EQ(s->IndexOfData(3), -1);
}

TEST(QRLHashedStringList, CaseSensitivityAndSortingRebuildTheIndex) {
    TQRLHashedStringList l;
    l.Add(u"Alpha");
    l.Add(u"beta");
    EXPECT_EQ(l.IndexOf(u"ALPHA"), 0);
    // The index was built ignoring case, so it must be made anew; otherwise ALPHA would still be
    // found.
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf(u"ALPHA"), -1);
    EXPECT_EQ(l.IndexOf(u"Alpha"), 0);
    EXPECT_TRUE(l.Hash()->CaseSensitive());
    l.SetCaseSensitive(false);
    l.Add(u"ábc");
    EXPECT_EQ(l.IndexOf(u"ÁBC"), 2);
    l.SetSorted(true);
    // Sorting gives Alpha, ábc, beta, so beta moves from 1 to 2.
    EXPECT_EQ(l.IndexOf(u"beta"), 2); // sorted: bisection, no index
    EXPECT_EQ(l.Hash(), nullptr);
    // Leaving sorted order brings the index back; it must cover the three lines already there as
    // well as the one added next.
    l.SetSorted(false);
    l.Add(u"gamma");
    EXPECT_EQ(l.IndexOf(u"gamma"), 3);
    ExpectConsistent(l);
    // Sort on a list that is not kept sorted changes the positions at once, and the index has to
    // follow.
    l.Sort();
    ExpectConsistent(l);
}

TEST(QRLHashedStringList, BucketsGrowInFourSteps) {
    TQxHashedStringList l;
    EXPECT_EQ(l.ClassName(), u"TQxHashedStringList");
    l.Add(u"0");
    EXPECT_EQ(l.Hash()->BucketSize(), 37);
    for (int i = 1; i < 100; ++i) l.Add(QRLString::IntToStr(static_cast<Integer>(i)));
    EXPECT_EQ(l.Hash()->BucketSize(), 37);
    // The 101st line: 100 lines still fit the smallest table, one more moves to the next size. The
    // later steps come at the 1001st and the 10001st line.
    l.Add(u"100");
    EXPECT_EQ(l.Hash()->BucketSize(), 151);
    for (int i = 101; i < 1000; ++i) l.Add(QRLString::IntToStr(static_cast<Integer>(i)));
    EXPECT_EQ(l.Hash()->BucketSize(), 151);
    l.Add(u"1000");
    EXPECT_EQ(l.Hash()->BucketSize(), 1031);
    for (int i = 1001; i < 10000; ++i) l.Add(QRLString::IntToStr(static_cast<Integer>(i)));
    l.Add(u"10000");
    EXPECT_EQ(l.Hash()->BucketSize(), 2017);
    // Each line's text is its own index, so a lookup after the table has grown three times is easy
    // to check.
    EXPECT_EQ(l.IndexOf(u"9999"), 9999);
}

TEST(QRLHashedStringList, HashAssertsOnPositionsBeyondTheList) {
    TQRLHashedStringList l;
    l.Add(u"a");
    // Built directly over the list to call the index without the list's own checks. The list has
    // one line, so 0 is the only valid position.
    TQxSLHash h(&l, 37);
    EXPECT_THROW(h.Remove(1), EAssertionFailed);
    EXPECT_THROW(h.Modify(5, 0), EAssertionFailed);
    EXPECT_THROW(h.Exchange(0, 1), EAssertionFailed);
    // Through the list the same mistake raises the list's own error and not the assertion.
    EXPECT_THROW(l.Delete(3), EStringListError);
    EXPECT_THROW(l.Exchange(0, 3), EStringListError);
}

TEST(QxSortedInterfaceList, SlotsStayAndARefusedKeysInterfaceKeepsItsSlot) {
    int alive = 0;
    {
        TQxSortedInterfaceList l;
        const IPtr<IInterface> a = MakeIntf<IInterface, TIntf>(&alive);
        const IPtr<IInterface> b = MakeIntf<IInterface, TIntf>(&alive);
        const IPtr<IInterface> c = MakeIntf<IInterface, TIntf>(&alive);
        // Add answers the slot of the interface and not the position of the key: m, c, x get 0, 1,
        // 2 although c sorts first.
        EXPECT_EQ(l.Add(u"m", a), 0);
        EXPECT_EQ(l.Add(u"c", b), 1);
        EXPECT_EQ(l.Add(u"x", c), 2);
        EXPECT_EQ(l.GetItem(0), u"c");
        EXPECT_EQ(l.GetObject(0).get(), b.get());
        EXPECT_EQ(l.GetObjectIndexOf(u"x"), 2);
        // a refused duplicate: the error, and the interface stays in a slot of its own without a key
        EXPECT_THROW(l.Add(u"m", c), EStringListError);
        EXPECT_EQ(l.ObjectSlotCount(), 4);
        EXPECT_EQ(l.GetObjectByObjectIndex(3).get(), c.get());
        EXPECT_EQ(l.GetObjectIndexOf(u"m"), 0);
        // deleting keeps the other keys' object indexes
        l.Delete(u"m");
        EXPECT_EQ(l.GetCount(), 2);
        // The slot of a deleted key is emptied and not removed, which is why x still has slot 2.
        EXPECT_EQ(l.GetObjectByObjectIndex(0), nullptr);
        EXPECT_EQ(l.GetObjectIndexOf(u"x"), 2);
        EXPECT_EQ(l.FindObject(u"x").get(), c.get());
        EXPECT_EQ(l.FindObject(u"m"), nullptr);
        EXPECT_EQ(l.FindObjectByKey(0).get(), b.get());
        l.Delete(u"missing");
        // Takes the key's position: position 0 is c, whose interface lives in slot 1.
        l.SetObject(0, a);
        EXPECT_EQ(l.GetObjectByObjectIndex(1).get(), a.get());
        EXPECT_THROW(l.GetObjectIndexOf(u"missing"), EStringListError);
        // Four slots were given out, 0 to 3, so 4 is out of range.
        EXPECT_THROW(l.GetObjectByObjectIndex(4), EListError);
        Integer at = -1;
        EXPECT_TRUE(l.Find(u"x", at));
        // Position 1 among the keys c and x, while the slot of x is still 2.
        EXPECT_EQ(at, 1);
        EXPECT_EQ(l.QxHandle(), l.ToScriptingInstance());
        EXPECT_EQ(l.ToPointer(), static_cast<void*>(static_cast<TObject*>(&l)));
    }
    EXPECT_EQ(alive, 0);
    int alive2 = 0;
    {
        TQxSortedInterfaceList ign(dupIgnore);
        EXPECT_EQ(ign.Add(u"k", MakeIntf<IInterface, TIntf>(&alive2)), 0);
        // the ignored key's interface keeps the slot it was given, alive until the list goes
        EXPECT_EQ(ign.Add(u"k", MakeIntf<IInterface, TIntf>(&alive2)), 1);
        EXPECT_EQ(ign.ObjectSlotCount(), 2);
        EXPECT_EQ(ign.GetCount(), 1);
        EXPECT_EQ(ign.GetObjectIndexOf(u"k"), 0);
        EXPECT_EQ(alive2, 2);
        // The ignored k used up slot 1, so the next key gets 2; a null interface takes a slot like
        // any other.
        EXPECT_EQ(ign.Add(u"n", nullptr), 2);
        TQxSortedInterfaceList acc(dupAccept);
        acc.Add(u"k", nullptr);
        EXPECT_EQ(acc.Add(u"k", nullptr), 1);
        EXPECT_EQ(acc.GetCount(), 2);
    }
    EXPECT_EQ(alive2, 0);
}

// Releasing an interface whose release deletes its own key takes only that key: the list is consistent before
// the reference goes.
TEST(QxSortedInterfaceList, AReleaseThatDeletesItsOwnKeyTakesNoOtherKey) {
    const std::pair<const char*, std::function<void(TQxSortedInterfaceList&)>> cases[] = {
        {"Delete(key)", [](TQxSortedInterfaceList& l) { l.Delete(u"b"); }},
        {"Delete(index)", [](TQxSortedInterfaceList& l) { l.Delete(l.IndexOf(u"b")); }},
        {"SetObject", [](TQxSortedInterfaceList& l) { l.SetObject(l.IndexOf(u"b"), nullptr); }},
    };
    for (const auto& [what, drop] : cases) {
        SCOPED_TRACE(what);
        int alive = 0;
        TQxSortedInterfaceList l;
        l.Add(u"a", MakeIntf<IInterface, TIntf>(&alive));
        // The listener does not touch the counter, so the 2 expected at the end stands for the
        // interfaces of a and c.
        l.Add(u"b", MakeIntf<IInterface, TLeaver>(&l, String(u"b")));
        l.Add(u"c", MakeIntf<IInterface, TIntf>(&alive));
        drop(l);
        // Two keys in the SetObject case as well: setting null does not delete the key, but the
        // released listener does so itself.
        ASSERT_EQ(l.GetCount(), 2);
        EXPECT_EQ(l.GetItem(0), u"a");
        EXPECT_EQ(l.GetItem(1), u"c");
        EXPECT_NE(l.FindObject(u"c"), nullptr);
        EXPECT_EQ(alive, 2);
    }
    // clearing or freeing a list of such listeners
    for (bool clear : {true, false}) {
        // Held by pointer so that the moment of destruction, with or without a Clear before it, is
        // chosen here.
        auto l = std::make_unique<TQxSortedInterfaceList>();
        for (const Char* k : {u"a", u"b", u"c"}) l->Add(k, MakeIntf<IInterface, TLeaver>(l.get(), String(k)));
        if (clear) {
            l->Clear();
            EXPECT_EQ(l->GetCount(), 0);
            // The list must still take new keys after its listeners have called Delete in the
            // middle of Clear.
            l->Add(u"d", nullptr);
            EXPECT_EQ(l->GetCount(), 1);
        }
        // Without the Clear, the listeners are released by the list's own destruction and call
        // Delete on it meanwhile.
        l.reset();
    }
}

// Changes near the end of a long list move only the entries behind them; each still finds its own line, also
// among equal lines.
TEST(QRLHashedStringList, ChangesNearTheEndOfALongListKeepEveryEntryOnItsLine) {
    TQRLHashedStringList l;
    l.SetDuplicates(dupAccept);
    for (Integer i = 0; i < 5000; ++i) l.Add(u"r" + QRLString::IntToStr(i));
    // equal lines side by side near the end, then changes behind and before them
    l.Insert(4990, u"dvakrát");
    // Goes in front of the first one, so the line added last has the lower position of the two,
    // 4990 against 4991.
    l.Insert(4990, u"dvakrát");
    l.Delete(4996);
    l.Insert(l.GetCount(), u"koniec");
    l.Delete(4985);
    // Deleting 4985 moved the pair to 4989 and 4990. The answer is the one added last, which here
    // is the earlier line.
    EXPECT_EQ(l.IndexOf(u"dvakrát"), 4989);
    EXPECT_EQ(l.IndexOf(u"koniec"), l.GetCount() - 1);
    for (Integer i = 0; i < l.GetCount(); ++i)
        if (l.Get(i) != u"dvakrát") EXPECT_EQ(l.IndexOf(l.Get(i)), i) << ToUtf8(l.Get(i));
    l.Delete(4989);
    EXPECT_EQ(l.IndexOf(u"dvakrát"), 4989) << "the other one, moved";
    // emptied from the end
    while (l.GetCount() > 0) {
        // Each line now occurs once, so the last line must be found at the last position until the
        // list is empty.
        EXPECT_EQ(l.IndexOf(l.Get(l.GetCount() - 1)), l.GetCount() - 1);
        l.Delete(l.GetCount() - 1);
    }
    EXPECT_EQ(l.IndexOf(u"r0"), -1);
}

namespace {
// Looks every line up, before and after each change, as a listener of the list's events does.
class TLookingListener : public TObject {
public:
    // Takes over both events of the list, so create it after the list is filled or the adds would
    // be counted too.
    explicit TLookingListener(TQRLHashedStringList& AList) : fList(AList) {
        AList.OnChanging = TNotifyEvent(this, &TLookingListener::Look);
        AList.OnChange = TNotifyEvent(this, &TLookingListener::Look);
    }
    // Runs once before the lines change and once after, so the index has to match the old lines
    // the first time and the new ones the second.
    void Look(TObject*) {
        ++Events;
        for (Integer i = 0; i < fList.GetCount(); ++i)
            if (fList.IndexOf(fList.Get(i)) != i) Wrong.push_back(ToUtf8(fList.Get(i)));
    }
    Integer Events = 0;
    std::vector<std::string> Wrong;

private:
    TQRLHashedStringList& fList;
};
} // namespace

TEST(QRLHashedStringList, ListenersFindEveryLineWhileTheListChanges) {
    const std::vector<std::pair<const char*, std::function<void(TQRLHashedStringList&)>>> changes = {
        {"Add", [](TQRLHashedStringList& l) { l.Add(u"new"); }},
        {"Insert", [](TQRLHashedStringList& l) { l.Insert(1, u"new"); }},
        {"Put", [](TQRLHashedStringList& l) { l.Put(1, u"new"); }},
        {"Delete", [](TQRLHashedStringList& l) { l.Delete(1); }},
        {"Exchange", [](TQRLHashedStringList& l) { l.Exchange(0, 3); }},
        {"Move", [](TQRLHashedStringList& l) { l.Move(0, 3); }},
        {"Sort", [](TQRLHashedStringList& l) { l.Sort(); }},
        {"Clear", [](TQRLHashedStringList& l) { l.Clear(); }},
    };
    for (const auto& [name, change] : changes) {
        TQRLHashedStringList l;
        for (const char16_t* s : {u"d", u"c", u"b", u"a", u"e"}) l.Add(s);
        TLookingListener listener(l);
        change(l);
        // One event before and one after, also for Sort and Clear, which touch many lines in a
        // single change.
        EXPECT_EQ(listener.Events, 2) << name;
        EXPECT_TRUE(listener.Wrong.empty()) << name << ": " << (listener.Wrong.empty() ? "" : listener.Wrong[0]);
        // The listener is declared after the list and destroyed first, so the list must not keep
        // handlers that point to it.
        l.OnChanging = nullptr;
        l.OnChange = nullptr;
        ExpectConsistent(l);
    }
}
