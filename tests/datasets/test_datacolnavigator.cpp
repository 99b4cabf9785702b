// Navigators over data collections: moving, following the collection's changes, prefetching, IDs.
#include <gtest/gtest.h>

#include <limits>

#include "DataColTestItems.h"
#include "datasets/uDataColNavigator.h"

namespace {

class TPagedCollection : public TQxDataCollection {
public:
    using TQxDataCollection::TQxDataCollection;
    std::vector<std::pair<Integer, TQxPrefetchDirection>> Asked;

protected:
    bool NeedPrefetch(Integer AItem, TQxPrefetchDirection ADirection) override {
        Asked.emplace_back(AItem, ADirection);
        return false;
    }
};

struct Fixture {
    IPtr<IQxDataCollection> Coll = MakeIntf<IQxDataCollection, TPagedCollection>(nullptr);
    IPtr<IQxDataCollectionNavigator> Nav = MakeIntf<IQxDataCollectionNavigator, TQxDataCollectionNavigator>();
    std::vector<TTestItem*> Items;
    explicit Fixture(int n) {
        for (int i = 0; i < n; ++i) {
            const String id = String(1, Char(u'a' + i));
            Items.push_back(new TTestItem(id, id));
            Coll->AddItem(Items.back());
        }
        Nav->SetCollection(Coll);
    }
    TPagedCollection* Paged() { return static_cast<TPagedCollection*>(Coll.get()); }
};

int CodeOfInDatacolnavigator(const std::function<void()>& f) {
    try {
        f();
    } catch (const QxError& e) {
        return e.ErrorCode();
    }
    return 0;
}

} // namespace

TEST(DataColNavigator, MovingAtTheEnds) {
    Fixture f(3);
    auto& n = f.Nav;
    n->MoveToBOF();
    EXPECT_TRUE(n->IsBOF());
    n->MoveNext();
    EXPECT_EQ(n->GetCurrent(), 0);
    EXPECT_EQ(n->GetCurrentItem(), f.Items[0]);
    n->MovePrev();
    EXPECT_EQ(n->GetStatus(), nsBOF);
    EXPECT_EQ(n->GetCurrent(), 0);
    EXPECT_EQ(n->GetCurrentItem(), nullptr);
    n->MoveFirst(); // the same position is taken again after a status change
    EXPECT_EQ(n->GetStatus(), nsBrowse);
    n->MoveToEOF();
    EXPECT_TRUE(n->IsEOF());
    n->Move(0);
    EXPECT_TRUE(n->IsEOF());
    n->MovePrev();
    EXPECT_EQ(n->GetCurrent(), 2);
    n->MoveToNavigatorCountIncOne();
    EXPECT_EQ(n->GetStatus(), nsEOF);
    TGetResult r = grOK;
    n->MoveFirst();
    n->MovePrevAndGetResult(r);
    EXPECT_EQ(r, grBOF);
    EXPECT_EQ(CodeOfInDatacolnavigator([&] { n->SetCurrent(3); }), 3400);
    EXPECT_EQ(n->GetStatus(), nsBOF); // a failed move leaves the navigator as it was
    EXPECT_THROW(n->FindInSort(u"a"), ENotImplemented);
}

TEST(DataColNavigator, PrefetchDirection) {
    Fixture f(4);
    auto& asked = f.Paged()->Asked;
    f.Nav->MoveToBOF();
    asked.clear();
    f.Nav->MoveNext();
    f.Nav->MoveNext();
    f.Nav->MoveLast();
    f.Nav->MovePrev();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], std::make_pair(Integer(0), PrefetchNext));
    EXPECT_EQ(asked[1], std::make_pair(Integer(1), PrefetchNext));
    EXPECT_EQ(asked[2], std::make_pair(Integer(3), PrefetchPrev)); // onto the last item
    EXPECT_EQ(asked[3], std::make_pair(Integer(2), PrefetchPrev));
    asked.clear();
    f.Nav->MoveFirstBeforeClose();
    EXPECT_TRUE(asked.empty());
}

TEST(DataColNavigator, FollowsTheCollection) {
    Fixture f(3);
    auto& n = f.Nav;
    n->SetCurrent(1);
    // an item inserted before the cursor keeps the cursor on its item
    auto* z = new TTestItem(u"z", u"z");
    f.Coll->InsertItem(0, z);
    EXPECT_EQ(n->GetCurrent(), 2);
    EXPECT_EQ(n->GetCurrentItem(), f.Items[1]);
    // deleting the item at the cursor shows the one now at its place
    f.Coll->Remove(f.Items[1]);
    EXPECT_EQ(n->GetStatus(), nsBrowse);
    EXPECT_EQ(n->GetCurrentItem(), f.Items[2]);
    f.Coll->Remove(f.Items[2]);
    EXPECT_EQ(n->GetCurrentItem(), f.Items[0]); // the new last item
    f.Coll->Remove(z);
    f.Coll->Remove(f.Items[0]);
    EXPECT_TRUE(n->IsBOF());
    // at EOF changes are ignored until the cursor moves
    Fixture g(2);
    g.Nav->MoveToEOF();
    g.Coll->AddItem(new TTestItem(u"c", u"c"));
    EXPECT_EQ(g.Nav->GetStatus(), nsEOF);
    g.Nav->MovePrev();
    EXPECT_EQ(g.Nav->GetCurrent(), 2);
}

TEST(DataColNavigator, BookmarksAndIDs) {
    Fixture f(4);
    auto& n = f.Nav;
    Integer recNo = -5;
    n->GotoBookmark(f.Items[2]->AsDataBookmark(), recNo);
    EXPECT_EQ(recNo, 2);
    EXPECT_EQ(n->GetBookmarkBytes(), f.Items[2]->AsDataBookmark());
    EXPECT_THROW(n->SetBookmarkBytes(TBytes(7)), EBookmark);
    TTestItem stranger(u"s");
    EXPECT_EQ(CodeOfInDatacolnavigator([&] { n->SetBookmark(&stranger); }), 3401);
    EXPECT_FALSE(n->InternalFirstGotoID(recNo, u"a"));
    EXPECT_EQ(recNo, -1);
    EXPECT_TRUE(n->InternalFirstGotoID(recNo, u"c"));
    EXPECT_EQ(recNo, 1);
    EXPECT_EQ(n->GetCurrentItem(), f.Items[1]);
    n->SetPositionToID(recNo, u"d");
    EXPECT_EQ(recNo, 3);
    n->SetPositionToID(recNo, u"nope");
    EXPECT_EQ(recNo, 3);
    n->SetChanged(u"b");
    EXPECT_TRUE(f.Items[1]->Selected());
    // without a collection every operation refuses
    auto lone = MakeIntf<IQxDataCollectionNavigator, TQxDataCollectionNavigator>();
    EXPECT_EQ(CodeOfInDatacolnavigator([&] { lone->MoveNext(); }), 3403);
    EXPECT_EQ(CodeOfInDatacolnavigator([&] { lone->GetCurrentItem(); }), 3403);
}

TEST(DataColNavigator, FollowsRandomChangesLikeAModel) {
    Fixture f(5);
    auto& n = f.Nav;
    uint32_t seed = 3;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int made = 0;
    n->SetCurrent(2);
    for (int step = 0; step < 400; ++step) {
        const Integer count = f.Coll->GetCount();
        TQxDataItem* before = n->GetStatus() == nsBrowse ? n->GetCurrentItem() : nullptr;
        const Integer oldPos = n->GetCurrent();
        const auto op = next() % 3;
        if (op == 0 || count < 2) {
            auto* item = new TTestItem(u"n", IntToStr(++made));
            f.Coll->InsertItem(static_cast<Integer>(next() % (count + 1)), item);
        } else if (op == 1) {
            f.Coll->Delete(static_cast<Integer>(next() % count));
        } else {
            n->SetCurrent(static_cast<Integer>(next() % count));
            continue;
        }
        if (!before || f.Coll->IsEmpty()) continue;
        ASSERT_EQ(n->GetStatus(), nsBrowse);
        const Integer now = f.Coll->IndexOf(before);
        if (now >= 0) {
            // the cursor keeps its item at the item's new place
            EXPECT_EQ(n->GetCurrentItem(), before);
            EXPECT_EQ(n->GetCurrent(), now);
        } else {
            // its item is gone: the item now at the old place (or the last one)
            EXPECT_EQ(n->GetCurrent(), std::min(oldPos, f.Coll->GetCount() - 1));
        }
    }
}

// Distances near the 32-bit limits end before the first or after the last item, from every status.
TEST(DataColNavigator, FarMovesEndAtTheRightEnd) {
    const Integer most = std::numeric_limits<Integer>::max(), least = std::numeric_limits<Integer>::min();
    const struct {
        const char* Name;
        TQxNavigatorStatus From;
        Integer Rows;
        TQxNavigatorStatus To;
    } cases[] = {
        {"forward from an item", nsBrowse, most, nsEOF},    {"back from an item", nsBrowse, least, nsBOF},
        {"forward from before the first", nsBOF, most, nsEOF}, {"back from before the first", nsBOF, least, nsBOF},
        {"forward from after the last", nsEOF, most, nsEOF}, {"back from after the last", nsEOF, least, nsBOF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f(3);
        f.Nav->SetCurrent(1);
        if (c.From == nsBOF) f.Nav->MoveToBOF();
        if (c.From == nsEOF) f.Nav->MoveToEOF();
        ASSERT_EQ(f.Nav->GetStatus(), c.From);
        f.Nav->Move(c.Rows);
        EXPECT_EQ(f.Nav->GetStatus(), c.To);
    }
}

// Two navigators over one collection: the first one's handler lets go of the second while the collection tells
// its links of a deletion. The second is not told any more (it is gone), and the first still follows.
TEST(DataColNavigator, ANavigatorFreedByAnotherOnesHandlerIsNotToldAnyMore) {
    Fixture f(3);
    struct TDropper : TObject {
        IPtr<IQxDataCollectionNavigator> Other;
        int Calls = 0;
        void Sync(TObject*) {
            ++Calls;
            Other = nullptr;
        }
    } dropper;
    dropper.Other = MakeIntf<IQxDataCollectionNavigator, TQxDataCollectionNavigator>();
    dropper.Other->SetCollection(f.Coll);
    dropper.Other->SetCurrent(1);
    f.Nav->SetCurrent(1);
    f.Nav->SetOnSynchronize(TNotifyEvent(&dropper, &TDropper::Sync));
    f.Coll->Delete(1);
    EXPECT_EQ(dropper.Calls, 1);
    EXPECT_FALSE(dropper.Other);
    f.Nav->SetOnSynchronize(TNotifyEvent());
    f.Nav->MoveFirst();
    f.Coll->Delete(0);
    EXPECT_EQ(f.Nav->GetCurrentItem(), f.Items[2]);
}
