// Data collections: adding and owning items, sorted insert, binary search by key, seeking, grouping, links,
// prefetch pages and the collection errors.
#include <gtest/gtest.h>

#include "DataColTestItems.h"
#include "persist/uKeysDefinition.h"
#include "platform/rtl/NumText.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iGenericsCollections.h"

namespace {

// Checks a collection of keyed items through its interface: who frees an item, where sorting puts
// it, what the searches answer and which handlers are told. Items are made with plain new and
// belong to the collection once added, so a test deletes one itself only to check that case or
// after a refused add. TTestItemLog counts the destroyed items, Counter the notifications. CodeOf
// turns a raised QxError into its code and gives 0 when nothing is raised; other exceptions pass
// through it to the test.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const QxError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Records the keys of each page it is asked to prefetch instead of loading anything, so a test can
// compare the pages item by item.
class TPrefetchCollection : public TQxDataCollection {
public:
    using TQxDataCollection::TQxDataCollection;
    std::vector<std::vector<String>> Pages;
    Integer PageSize = 60;
    Integer GetOptimalPageItemsCount() override { return PageSize; }

protected:
    // Says yes for each item, which leaves the page size and the ends of the collection as the
    // limits of a page.
    bool NeedPrefetch(Integer, TQxPrefetchDirection) override { return true; }
    void PrefetchItems(const std::vector<TQxDataItem*>& AItems) override {
        std::vector<String> keys;
        for (TQxDataItem* i : AItems) keys.push_back(i->GetKey());
        Pages.push_back(keys);
    }
};

// The counts are kept apart so that a test can tell which kind of notification arrived. The
// counter has to outlive the collection that calls it, so tests declare it first or take the
// handler off.
struct Counter {
    int Changes = 0, Links = 0, Deleted = 0;
    void OnChange(TObject*) { ++Changes; }
    void OnLink(TObject*) { ++Links; }
    void OnDelete(TQxDataItem*) { ++Deleted; }
};

std::vector<String> Keys(TQxDataCollection* c) {
    std::vector<String> r;
    for (Integer i = 0; i < c->GetCount(); ++i) r.push_back(c->GetItem(i)->GetKey());
    return r;
}

} // namespace

TEST(DataCollection, EmptyCollection) {
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    TBytes b;
    // Even the search for an insertion position gives -1 here, not 0.
    EXPECT_EQ(c->IndexOfKey(u"a", false, true), -1);
    EXPECT_FALSE(c->Seek(u"a", {}, b));
    EXPECT_TRUE(c->IsEmpty());
    EXPECT_EQ(CodeOf([&] { c->GetItem(0); }), 3400);
    EXPECT_THROW(c->MoveNext(), ENotImplemented);
}

TEST(DataCollection, OwnsItemsItDeletesButNotItemsThatLeave) {
    // Declared before the collection so that it is still there when the collection frees its
    // items.
    TTestItemLog log;
    Counter cnt;
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto* a = new TTestItem(u"a", u"1", &log);
    auto* b = new TTestItem(u"b", u"2", &log);
    c->AddItem(a);
    c->AddItem(b);
    // Set after both adds, so the count of 1 below comes from adding a again.
    c->SetOnDeleteDataItem(TQxDataItemNotifyEvent(&cnt, &Counter::OnDelete));
    // adding an item that is there already deletes it first, without freeing it
    c->AddItem(a);
    EXPECT_EQ(cnt.Deleted, 1);
    EXPECT_EQ(log.Destroyed, 0);
    EXPECT_EQ(Keys(static_cast<TQxDataCollection*>(c.get())), (std::vector<String>{u"b", u"a"}));
    // an item moved to another collection leaves this one without being freed
    auto other = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    b->SetCollection(other.get());
    EXPECT_EQ(c->GetCount(), 1);
    EXPECT_EQ(other->GetCount(), 1);
    EXPECT_EQ(log.Destroyed, 0);
    // an item destroyed by itself is taken out
    delete b;
    EXPECT_EQ(other->GetCount(), 0);
    c->Remove(a); // freed
    // One is b, deleted above, the other is a, which Remove has just freed.
    EXPECT_EQ(log.Destroyed, 2);
    c->AddItem(new TTestItem(u"x", u"3", &log));
    c = nullptr; // the collection frees what it still holds
    EXPECT_EQ(log.Destroyed, 3);
}

// A collection whose delete handler raises: moving an item out is refused and leaves it where it was, still
// the collection's own; an item that is freed goes all the same and the exception does not leave its destructor.
TEST(DataCollection, ARefusedRemovalLeavesTheItemWhereItWas) {
    struct Refuser {
        bool Refuse = true;
        void OnDelete(TQxDataItem*) {
            if (Refuse) throw QxError(1, u"kept", esSerious);
        }
    } refuser;
    TTestItemLog log;
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto other = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto* a = new TTestItem(u"a", u"1", &log);
    auto* b = new TTestItem(u"b", u"2", &log);
    c->AddItem(a);
    c->AddItem(b);
    c->SetOnDeleteDataItem(TQxDataItemNotifyEvent(&refuser, &Refuser::OnDelete));
    // Code 1 is the one Refuser raises, so its exception comes out of SetCollection unchanged.
    EXPECT_EQ(CodeOf([&] { a->SetCollection(other.get()); }), 1);
    // Position 0 shows that the item kept its place and was not taken out and appended again
    // behind b.
    EXPECT_EQ(c->IndexOf(a), 0);
    EXPECT_EQ(other->GetCount(), 0);
    EXPECT_EQ(a->Collection(), c.get());
    delete b; // the handler raises, but a freed item goes
    EXPECT_EQ(c->GetCount(), 1);
    EXPECT_EQ(log.Destroyed, 1);
    // Switched off so that the handler does not raise while the collection lets go of a. With b
    // that makes two destroyed items.
    refuser.Refuse = false;
    c = nullptr; // still the collection's own: freed with it
    EXPECT_EQ(log.Destroyed, 2);
}

// The handler reads the key and the ID of an item that is being deleted, so it has to be called
// while the item's derived part still exists.
TEST(DataCollection, AnItemDestroyedByItselfReachesTheDeleteHandlerWhole) {
    TTestItemLog log;
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    struct TSeen {
        std::vector<String> Keys, IDs;
        void OnDelete(TQxDataItem* AItem) {
            Keys.push_back(AItem->GetKey());
            IDs.push_back(AItem->GetID());
        }
    } seen;
    c->SetOnDeleteDataItem(TQxDataItemNotifyEvent(&seen, &TSeen::OnDelete));
    c->AddItem(new TTestItem(u"a", u"1", &log));
    // Held by its base type, so the delete below goes through a base pointer.
    TQxDataItem* b = new TTestItem(u"b", u"2", &log);
    c->AddItem(b);
    delete b;
    EXPECT_EQ(seen.Keys, std::vector<String>{u"b"});
    EXPECT_EQ(seen.IDs, std::vector<String>{u"2"});
    EXPECT_EQ(c->GetCount(), 1);
    EXPECT_EQ(log.Destroyed, 1);
    {
        TTestItem onStack(u"s", u"3"); // leaves from the base destructor, after its own part
        c->AddItem(&onStack);
        EXPECT_EQ(c->GetCount(), 2);
        // Taken off before onStack goes out of scope: its derived part is gone when it leaves, and
        // the handler would ask it for its key and ID. It also matters at the end of the test,
        // where seen is destroyed before the collection.
        c->SetOnDeleteDataItem(TQxDataItemNotifyEvent());
    }
    EXPECT_EQ(c->GetCount(), 1);
}

// The position is judged by the list as it stands without the moved item, and a refusal must leave
// both lists unchanged.
TEST(DataCollection, AnInsertAtAPositionOutsideTheListKeepsTheItemWhereItWas) {
    TTestItemLog log;
    auto a = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto b = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto* x = new TTestItem(u"x", u"1", &log);
    auto* y = new TTestItem(u"y", u"2", &log);
    a->AddItem(x);
    a->AddItem(y);
    b->AddItem(new TTestItem(u"z", u"3", &log));
    // The cases run in this order on the same y, which starts at position 1 of a. List b holds
    // only z, so it takes positions 0 and 1 and refuses -1 and 2. In a, taking y out leaves x
    // alone, so 2 is too far and 1 puts y back where it was. The last case moves y to b, which
    // gives the final counts of 1 and 2.
    const struct {
        IQxDataCollection* Into;
        Integer Index;
        bool Refused;
    } cases[] = {
        {b.get(), -1, true}, {b.get(), 2, true}, {a.get(), 2, true}, // y's own list holds one other item then
        {a.get(), 1, false}, {b.get(), 1, false},
    };
    for (const auto& c : cases) {
        // Read anew for each case, since a refusal is checked against the place y had just before
        // it.
        IQxCustomDataCollection* was = y->Collection();
        const Integer wasAt = was->IndexOf(y);
        const Integer code = CodeOf([&] { c.Into->InsertItem(c.Index, y); });
        if (c.Refused) {
            EXPECT_EQ(code, QxDataColErrors::IndexOutOfBounds) << c.Index;
            EXPECT_EQ(y->Collection(), was) << c.Index;
            EXPECT_EQ(was->IndexOf(y), wasAt) << c.Index;
        } else {
            EXPECT_EQ(code, 0) << c.Index;
            EXPECT_EQ(c.Into->IndexOf(y), c.Index);
        }
    }
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(b->GetCount(), 2);
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(log.Destroyed, 3);
}

TEST(DataCollection, SortedInsertAndBinarySearch) {
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto* coll = static_cast<TQxDataCollection*>(c.get());
    c->AddItem(new TTestItem(u"d", u"1"));
    c->AddItem(new TTestItem(u"b", u"2"));
    c->SetSorted(true);
    EXPECT_EQ(Keys(coll), (std::vector<String>{u"b", u"d"}));
    // The last argument asks for the insertion position when the key is absent: c would go between
    // b at 0 and d at 1. A key beyond the last item, such as e, gives -1 and not the count.
    EXPECT_EQ(c->IndexOfKey(u"c", false, true), 1);
    EXPECT_EQ(c->IndexOfKey(u"e", false, true), -1);
    EXPECT_EQ(c->IndexOfKey(u"c", false, false), -1);
    c->AddItem(new TTestItem(u"e", u"3"));
    c->AddItem(new TTestItem(u"a", u"4"));
    auto* c2 = new TTestItem(u"c", u"5");
    c->AddItem(c2);
    auto* d2 = new TTestItem(u"d", u"6");
    c->AddItem(d2); // among equal keys a new item goes first
    EXPECT_EQ(Keys(coll), (std::vector<String>{u"a", u"b", u"c", u"d", u"d", u"e"}));
    EXPECT_EQ(c->GetItem(3), d2);
    EXPECT_EQ(c->IndexOfKey(u"d", false, false), 3); // the first of equal keys
    // a key change moves the item
    c2->SetKey(u"z");
    EXPECT_EQ(Keys(coll).back(), u"z");
    // partial keys
    c->AddItem(new TTestItem(u"dog", u"7"));
    // The list is now a, b, d, d, dog, e, z. The partial search has to pass both items with the
    // shorter key d and stop at dog.
    EXPECT_EQ(c->GetItem(c->IndexOfKey(u"do", true, false))->GetKey(), u"dog");
    TBytes bm;
    EXPECT_TRUE(c->Seek(u"do", {sfPartial}, bm));
    EXPECT_EQ(TQxDataItem::BookmarkToDataItem(bm)->GetKey(), u"dog");
    EXPECT_TRUE(c->SeekID(u"3", bm));
    EXPECT_EQ(TQxDataItem::BookmarkToDataItem(bm)->GetKey(), u"e");
    EXPECT_EQ(c->GetDataItemIndexByOID(u"3"), c->IndexOf(TQxDataItem::BookmarkToDataItem(bm)));
    EXPECT_EQ(c->GetDataItemIndexByOID(u"nope"), -1);
    // sorted: exchange swaps nothing but notifies; move does nothing
    Counter cnt;
    c->SetOnDataChange(TNotifyEvent(&cnt, &Counter::OnChange));
    // Taken as keys, so the two items with the key d count as equal in the comparisons below.
    const auto before = Keys(coll);
    c->Exchange(0, 1);
    EXPECT_EQ(cnt.Changes, 1);
    c->Move(0, 2);
    EXPECT_EQ(cnt.Changes, 1);
    EXPECT_EQ(Keys(coll), before);
    // off and on re-sorts
    c->SetSorted(false);
    c->Exchange(0, 1);
    c->SetSorted(true);
    EXPECT_EQ(Keys(coll), before);
}

// Runs twice, once adding an item and once changing the key of an item already in the list. Both
// must compare with an item whose key cannot be read.
TEST(DataCollection, OnlyTheNewItemsOwnUnreadableKeyIsPlacedAnotherItemsErrorPassesOn) {
    for (const bool byKeyChange : {false, true}) {
        SCOPED_TRACE(byKeyChange ? "key change" : "add");
        auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
        auto* coll = static_cast<TQxDataCollection*>(c.get());
        auto* a = new TTestItem(u"a", u"1");
        auto* x = new TTestItem(u"x", u"2");
        c->AddItem(a);
        c->AddItem(x);
        c->SetSorted(true);
        auto* n = new TTestItem(u"c", u"4");
        // In the key change run the item is added while all keys can still be read, so only the
        // change itself meets the failure.
        if (byKeyChange) c->AddItem(n);
        x->KeyFails = true;
        // Holds the items and not their keys, because reading the key of x would raise here.
        const std::vector<TQxDataItem*> before = [&] {
            std::vector<TQxDataItem*> r;
            for (Integer i = 0; i < c->GetCount(); ++i) r.push_back(c->GetItem(i));
            return r;
        }();
        try {
            if (byKeyChange) n->SetKey(u"b");
            else c->AddItem(n);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u"no key");
        }
        if (byKeyChange) {
            // A failed key change must not leave the item half moved, so each position holds the
            // same item as before.
            for (Integer i = 0; i < c->GetCount(); ++i) EXPECT_EQ(c->GetItem(i), before[size_t(i)]);
        } else {
            EXPECT_EQ(c->IndexOf(n), -1);
            EXPECT_EQ(n->Collection(), nullptr);
            // The refused add did not take the item over, so it is still the test's to free.
            delete n;
        }
        // the new item's own unreadable key is the recorded case: it goes where such items stand
        x->KeyFails = false;
        auto* k = new TTestItem(u"k", u"5");
        k->KeyFails = true;
        c->AddItem(k);
        EXPECT_EQ(c->GetItem(c->GetCount() - 1), k);
        // Made readable again because Keys reads the key of each item, this one included.
        k->KeyFails = false;
        EXPECT_EQ(Keys(coll).front(), u"a");
    }
}

TEST(DataCollection, IntegerKeysAndDescendingOrder) {
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto* coll = static_cast<TQxDataCollection*>(c.get());
    c->SetKeyDataType(ktInteger);
    for (auto k : {u"10", u"9", u"100"}) c->AddItem(new TTestItem(k, k));
    c->SetSorted(true);
    // As text the order would be 10, 100, 9.
    EXPECT_EQ(Keys(coll), (std::vector<String>{u"9", u"10", u"100"}));
    TBytes bm;
    // partial is dropped for numeric keys
    EXPECT_FALSE(c->Seek(u"1", {sfPartial}, bm));
    // Cut to the length of the searched key, 10 becomes 1 and matches. It stands at position 1,
    // behind 9.
    EXPECT_EQ(c->IndexOfKey(u"1", true, false), 1); // called directly, the keys are cut
    // descending: failed keys first, equal keys by ID in reverse
    auto* broken = new TTestItem(u"x", u"b");
    broken->KeyFails = true;
    c->AddItem(broken);
    // A second key 9, so that the ID decides between the two: ascending gives 9 before A,
    // descending A before 9. The descending list is then the broken item, 100, 10, 9 with ID A,
    // and 9 with ID 9.
    c->AddItem(new TTestItem(u"9", u"A"));
    c->SetDescendingOrder(true);
    EXPECT_EQ(c->GetItem(0), broken);
    EXPECT_EQ(c->GetItem(c->GetCount() - 2)->GetID(), u"A");
    EXPECT_EQ(c->GetItem(c->GetCount() - 1)->GetID(), u"9");
    c->SetDescendingOrder(false);
    EXPECT_EQ(c->GetItem(c->GetCount() - 1), broken);
}

TEST(DataCollection, KeyTypeAndOrderErrors) {
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    EXPECT_EQ(CodeOf([&] { c->SetKeyDataType(ktUnknown); }), 3407);
    // The refused type leaves the earlier one in place.
    EXPECT_EQ(c->GetKeyDataType(), ktString);
    auto defs = MakeIntf<IQxKeysDefinition, TQxKeysDefinition>();
    TQxBusinessKeyDescRecord k;
    k.fName = u"Number";
    k.DataType = ktInteger;
    defs->GetKeyDescriptions()->Add(k);
    c->SetKeysDefinition(defs);
    // Once a keys definition is set, a key type cannot be chosen by hand; it follows from the
    // order below.
    EXPECT_EQ(CodeOf([&] { c->SetKeyDataType(ktFloat); }), 3406);
    // Orders count from 1, so this picks the first key description and takes over its type and
    // name.
    c->SetOrder(1);
    EXPECT_EQ(c->GetKeyDataType(), ktInteger);
    EXPECT_EQ(c->GetOrderKeyName(), u"Number");
    // There is one description, so order 2 has none. The call raises, yet the order is kept as 2
    // with an empty key name, and sorting is refused until a valid order is set.
    EXPECT_EQ(CodeOf([&] { c->SetOrder(2); }), 3408);
    EXPECT_EQ(c->GetOrder(), 2);
    EXPECT_EQ(c->GetOrderKeyName(), u"");
    EXPECT_EQ(CodeOf([&] { c->SetSorted(true); }), 3408);
    EXPECT_FALSE(c->GetSorted());
    c->SetOrder(1);
    c->SetSorted(true);
    // a checked sorted collection refuses to change its order
    c->SetCheckBeforeSort(true);
    EXPECT_THROW(c->SetDescendingOrder(true), EAssertionFailed);
    EXPECT_THROW(c->SortedSoftly(), EAssertionFailed);
    EXPECT_THROW(c->SetKeysDefinition(MakeIntf<IQxKeysDefinition, TQxKeysDefinition>()), EAssertionFailed);
}

// Amounts as the business key: the collection sorts them as numbers instead of failing.
TEST(DataCollection, CurrencyKeysSortAsNumbers) {
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto defs = MakeIntf<IQxKeysDefinition, TQxKeysDefinition>();
    TQxBusinessKeyDescRecord k;
    k.fName = u"Amount";
    k.DataType = ktCurrency;
    defs->GetKeyDescriptions()->Add(k);
    c->SetKeysDefinition(defs);
    c->SetOrder(1);
    // written as the business keys write numbers
    const auto amount = [](String AText) {
        // Works on its own copy of the text. With a comma as the separator, 100.5 becomes 100,5,
        // the form the keys are read in.
        for (Char& ch : AText)
            if (ch == u'.') ch = QRLFormatSettings::Current().DecimalSeparator;
        return AText;
    };
    // The ID keeps the text with the point, so the expected order below does not depend on the
    // separator in use.
    for (auto text : {u"100.5", u"9.99", u"-20", u"1000"}) c->AddItem(new TTestItem(amount(text), text));
    c->SetSorted(true);
    std::vector<String> ids;
    for (Integer i = 0; i < c->GetCount(); ++i) ids.push_back(c->GetItem(i)->GetID());
    // Compared as text, 9.99 would come last, behind 1000.
    EXPECT_EQ(ids, (std::vector<String>{u"-20", u"9.99", u"100.5", u"1000"}));
    // Without a keys definition the currency type can also be set directly.
    auto plain = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    plain->SetKeyDataType(ktCurrency);
    EXPECT_EQ(plain->GetKeyDataType(), ktCurrency);
}

TEST(DataCollection, Grouping) {
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    std::vector<TTestItem*> items;
    // The keys are all the same, so only the group value tells the items apart.
    for (auto g : {u"A", u"A", u"B", u"A"}) {
        auto* i = new TTestItem(u"k", g);
        i->GroupKeyValue = g;
        items.push_back(i);
        c->AddItem(i);
    }
    c->SetGrouped(true);
    std::vector<Integer> ids;
    for (auto* i : items) ids.push_back(i->GroupID());
    // A group is a run of neighbours with the same value. The last A follows a B, so it opens
    // group 2 instead of joining group 0.
    EXPECT_EQ(ids, (std::vector<Integer>{0, 0, 1, 2}));
    // inside a group update nothing is renumbered
    c->BeginGroupUpdate();
    items[1]->GroupKeyValue = u"C";
    // Writing the value does not tell the collection anything; this notification does, and the
    // open update holds its effect back.
    items[1]->NotifyCollection(deChangeGroupKey);
    EXPECT_EQ(items[1]->GroupID(), 0);
    c->EndGroupUpdate();
    // The values are now A, C, B, A, four runs numbered 0 to 3, so the last item moves from 2 to 3
    // as well.
    EXPECT_EQ(items[1]->GroupID(), 1);
    EXPECT_EQ(items[3]->GroupID(), 3);
}

TEST(DataCollection, LinksAndStoppedNotifications) {
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto* coll = static_cast<TQxDataCollection*>(c.get());
    Counter cnt;
    c->SetOnDataChange(TNotifyEvent(&cnt, &Counter::OnChange));
    c->RegisterLink(TNotifyEvent(&cnt, &Counter::OnLink), true);
    // The stops nest: the first end leaves one open, and only the second lets the links be told.
    coll->BeginStopNotifyLinks();
    coll->BeginStopNotifyLinks();
    c->AddItem(new TTestItem(u"a"));
    c->AddItem(new TTestItem(u"b"));
    coll->EndStopNotifyLinks();
    EXPECT_EQ(cnt.Links, 0);
    coll->EndStopNotifyLinks();
    // The two adds reach the link as one call after the last end, while the change handler is not
    // held back and counts both.
    EXPECT_EQ(cnt.Links, 1);
    EXPECT_EQ(cnt.Changes, 2);
    // False takes the link off again, so the Clear below no longer reaches it.
    c->RegisterLink(TNotifyEvent(&cnt, &Counter::OnLink), false);
    c->Clear();
    EXPECT_EQ(cnt.Links, 1);
}

TEST(DataCollection, BookmarksAndIDs) {
    auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    auto* a = new TTestItem(u"a", u"0000000001");
    c->AddItem(a);
    c->AddItem(new TTestItem(u"b", u"0000000002"));
    const TBytes bm = a->AsDataBookmark();
    ASSERT_EQ(bm.size(), 8u);
    EXPECT_EQ(bm, a->AsDataBookmark());
    EXPECT_TRUE(c->Exists(bm));
    // Lengths around the valid 8, and none at all. Exists answers false for them, while the direct
    // conversion raises.
    for (size_t n : {7u, 9u, 0u}) {
        TBytes bad(n, 0);
        EXPECT_FALSE(c->Exists(bad));
        EXPECT_THROW(TQxDataItem::BookmarkToDataItem(bad), EBookmark);
    }
    auto p = std::unique_ptr<TQxParameters>(new TQxParameters());
    c->FillAllIDToParam(p.get());
    ASSERT_EQ(p->Count(), 2);
    EXPECT_EQ(p->GetParam(1)->AsString(), u"0000000002");
    EXPECT_EQ(c->GetItemFromMemory(u"0000000002")->GetKey(), u"b");
    EXPECT_EQ(c->GetAllItems()->GetCount(), 2);
}

TEST(DataCollection, PrefetchPages) {
    auto c = MakeIntf<IQxDataCollection, TPrefetchCollection>(nullptr);
    auto* coll = static_cast<TPrefetchCollection*>(c.get());
    for (auto k : {u"a", u"b", u"c", u"d", u"e"}) c->AddItem(new TTestItem(k));
    coll->PageSize = 3;
    // A page starts with the given item and holds at most three. Forward from 1 that is b, c, d;
    // from 3 the list ends after d, e; backward from 1 the page runs b, a, nearest item first.
    c->Prefetch(1, PrefetchNext);
    c->Prefetch(3, PrefetchNext);
    c->Prefetch(1, PrefetchPrev);
    ASSERT_EQ(coll->Pages.size(), 3u);
    EXPECT_EQ(coll->Pages[0], (std::vector<String>{u"b", u"c", u"d"}));
    EXPECT_EQ(coll->Pages[1], (std::vector<String>{u"d", u"e"}));
    EXPECT_EQ(coll->Pages[2], (std::vector<String>{u"b", u"a"}));
    // the plain collection prefetches nothing
    auto plain = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
    EXPECT_EQ(plain->GetOptimalPageItemsCount(), 60);
}

TEST(DataCollection, SortedInsertAgreesWithAModel) {
    // random integer keys, ascending and descending: the collection stays ordered and the searches answer
    // the first equal position or the insertion position
    for (bool descending : {false, true}) {
        auto c = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
        c->SetKeyDataType(ktInteger);
        c->SetDescendingOrder(descending);
        // Sorting is on before the first add, so each of the 300 items goes through the sorted
        // insert and none through a sort of a full list.
        c->SetSorted(true);
        // Fixed seeds make each run use the same keys, so a failure can be repeated.
        uint32_t seed = descending ? 7 : 11;
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        std::vector<Integer> model;
        for (int i = 0; i < 300; ++i) {
            // With 300 items and only the keys 0 to 49 there must be many duplicates, which is
            // what the search for the first equal one needs.
            const Integer k = static_cast<Integer>(next() % 50);
            c->AddItem(new TTestItem(IntToStr(k), IntToStr(i)));
            model.push_back(k);
        }
        std::sort(model.begin(), model.end());
        if (descending) std::reverse(model.begin(), model.end());
        ASSERT_EQ(c->GetCount(), 300);
        for (Integer i = 0; i < 300; ++i) ASSERT_EQ(StrToInt(c->GetItem(i)->GetKey()), model[i]) << i;
        // Goes beyond the keys on both sides. Ascending, -1 has the insertion position 0 and 50
        // lies past the end; descending it is the other way round.
        for (Integer k = -1; k <= 51; ++k) {
            // The descending model needs the matching comparison, as lower_bound relies on the
            // order of the list it searches.
            auto first = descending ? std::lower_bound(model.begin(), model.end(), k, std::greater<Integer>())
                                    : std::lower_bound(model.begin(), model.end(), k);
            const Integer pos = static_cast<Integer>(first - model.begin());
            const bool present = first != model.end() && *first == k;
            EXPECT_EQ(c->IndexOfKey(IntToStr(k), false, false), present ? pos : -1) << k;
            // Position 300 is behind the last item, which the collection reports as -1.
            EXPECT_EQ(c->IndexOfKey(IntToStr(k), false, true), pos < 300 ? pos : -1) << k;
        }
    }
}
