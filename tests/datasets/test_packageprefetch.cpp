// A package dataset fetches the objects of a page ahead in one backend batch: accounts stored through the
// backend's SQLite host session, reached through an application context whose service counts the commands,
// and monikers that keep the values loaded for them and take the dataset's load cache.
#include <gtest/gtest.h>

#include "../backend/ReposTestSupport.h"
#include "../backend/RunTestSupport.h"
#include "AccountObjects.h"
#include "DataDataSetFixture.h"
#include "backend/uData.h"
#include "backend/uPersistDescriptors.h"
#include "business/uBusinessObjectCache.h"
#include "datasets/uPackageDataSet.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uQRLStringList.h"

using namespace account_test;

namespace {

// Keeps the values loaded ahead for it and the load cache it was given.
class TPrefetchedMoniker : public TAccountMoniker, public IQxExternalLoadCache {
    // Stands in for a moniker that can receive values and a cache from outside. Both are plain
    // public fields, so a test can tell what was delivered from what was set by hand.
    QX_CLASS(TPrefetchedMoniker, TAccountMoniker)
    QX_INTERFACES(TAccountMoniker, IQxExternalLoadCache)
public:
    using TAccountMoniker::TAccountMoniker;
    IPtr<IEntityValues> GetEntityValues() override { return Values; }
    void SetEntityValues(const IPtr<IEntityValues>& AValues) override { Values = AValues; }
    IPtr<IQxBusinessObjectLoadCache> GetExternalLoadCache() override { return LoadCache; }
    void SetExternalLoadCache(const IPtr<IQxBusinessObjectLoadCache>& AValue) override {
        LoadCache = AValue;
        // Counts calls, not distinct caches: a null or repeated cache would also raise it. Code
        // that writes LoadCache directly leaves the count alone.
        ++CacheGiven;
    }
    String LoadedName() {
        if (!Values) return u"<none>";
        TQxRowBuffer* row = Values->GetBuffer()->Get();
        return row->GetDataAsString(row->Structure()->FindField(u"NAME"));
    }
    IPtr<IEntityValues> Values;
    IPtr<IQxBusinessObjectLoadCache> LoadCache;
    int CacheGiven = 0;
};

// The template account, loaded as an entity without extra loads.
class TEntityAccount : public TAccount {
    QX_CLASS(TEntityAccount, TAccount)
public:
    using TAccount::TAccount;
    // The empty list leaves nothing to load besides the entity's own row, which keeps the recorded
    // commands down to those the tests count.
    Core::Types::TVec<TOp<Core::Types::TProcRef<IPtr<IEntity>>>> GetLoadOps(const String&) override {
        return {};
    }
    bool SupportsEntityLoad() override { return true; }
};

class TConnectionOf : public TInterfacedObject, public IConnectionItem {
    QX_CLASS(TConnectionOf, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IConnectionItem)
public:
    explicit TConnectionOf(const TSessionConnectionItem& AItem) : fItem(AItem) {}
    TSessionConnectionItem GetSessionConnectionItem() override { return fItem; }

private:
    TSessionConnectionItem fItem;
};

// The accounts' space reached through an application context and a session connection.
class TRunAccountSpace : public TAccountSpace {
    QX_CLASS(TRunAccountSpace, TAccountSpace)
public:
    // The connection is built once with a fresh session ID, so repeated GetConnection calls return
    // the same session.
    TRunAccountSpace(Host& AHost, const IPtr<IQxApplicationContext>& AContext)
        : TAccountSpace(AHost), fContext(AContext) {
        TSessionConnectionItem item =
            TSessionConnectionItem::Create(CreateGUID(), false, u"heslo", u"klient", false);
        item.SessionID = CreateGUID();
        fConnection = IPtr<IConnectionItem>(new TConnectionOf(item));
    }
    IPtr<IConnectionItem> GetConnection() override { return fConnection; }
    IPtr<IQxApplicationContext> GetAppContext() override { return fContext; }
    // A repeated request for an ID makes a new moniker and replaces the map entry. The map holds
    // raw pointers and owns nothing: an entry is usable only while someone still holds the
    // returned reference.
    IPtr<IQxBusinessMoniker> GetBusinessMoniker(const TGUID&, const String& AOID, bool) override {
        ++MonikersMade;
        auto* m = new TPrefetchedMoniker(this, AOID);
        // Assigned to the field rather than through SetExternalLoadCache, so a cache the moniker
        // starts with does not count in CacheGiven.
        m->LoadCache = OwnCache;
        Monikers[AOID] = m;
        return IPtr<IQxBusinessMoniker>(static_cast<IQxBusinessMoniker*>(m));
    }
    // Created on first use with an empty ID and then shared. Being a TEntityAccount, it answers
    // that entity loading is supported.
    IPtr<IQxBusinessObject> GetDummyObject(const TGUID&) override {
        if (!Dummy)
            Dummy =
                IPtr<IQxBusinessObject>(static_cast<StubBusinessObject*>(new TEntityAccount(this, String())));
        return Dummy;
    }
    std::map<String, TPrefetchedMoniker*> Monikers; // the last one made per ID
    IPtr<IQxBusinessObjectLoadCache> OwnCache;      // the cache new monikers come with

private:
    IPtr<IQxApplicationContext> fContext;
    IPtr<IConnectionItem> fConnection;
};

// Derives from TObject so that its method can be bound as a dataset event; the space goes back
// through the reference parameter.
struct TSpaceEvent : TObject {
    IPtr<IQxObjectSpace> Space;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
};

// Sets up 150 stored accounts and a closed dataset whose package lists their IDs. Tests adjust the
// dataset or the space first and then open it, as opening already fetches a page.
class PackagePrefetch : public ::testing::Test {
protected:
    void SetUp() override {
        TScriptedDialogs::Install();
        CreateAccounts(R.Backend, 150);
        // the account class's statements for entity loads
        R.Backend.Service->SetDescriptorContext(Repos.Context);
        TQxPersistSQLClassDescriptor d(Repos.Context);
        ASSERT_TRUE(d.Open(CAccount, toWriteOnly));
        d.SetTableName(u"ACCOUNTS");
        d.SetCmdSelect(u"SELECT ID, NAME, IBAN, BALANCE FROM ACCOUNTS WHERE ID = :ID");
        d.Flush();
        Space = IPtr<TRunAccountSpace>(new TRunAccountSpace(R.Backend, R.Context));
        // A second reference to the same space, so TearDown has to clear both before the space can
        // go.
        Event.Space = IPtr<IQxObjectSpace>(Space.get());
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Event, &TSpaceEvent::GetSpace));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        TQRLStringList keys;
        keys.Add(u"Nazov");
        DS.SetKeyNames(&keys);
        DS.AutoFill = true;
        // The order matters: the tests expect cookie c to be account c + 1, so cookie 0 is "Účet
        // 1". IDs are zero-padded, as in 0000000003, so sorting them as text gives numeric order.
        for (const String& id : Column0(R.Backend, u"SELECT ID FROM ACCOUNTS ORDER BY ID"))
            DS.Package()->Add(std::vector<String>{id}, 0);
    }
    void TearDown() override {
        DS.Close();
        Space = nullptr;
        Event.Space = nullptr;
    }
    // The total runs from the start of the recording, so a second page shows as 2, not as another
    // 1.
    int Batches() const {
        return static_cast<int>(std::count(R.Service->Names.begin(), R.Service->Names.end(), u"TBatchCmd"));
    }
    // Indexing the map inserts a null entry for an ID that was not requested. Check for absence
    // with count(), and check the pointer before using it where a moniker may be missing.
    TPrefetchedMoniker* Moniker(Integer ACookie) { return Space->Monikers[DS.Package()->GetOID(ACookie)]; }

    // Members are destroyed in reverse order, so the dataset goes before the event target, the
    // space and the hosts it works with.
    ReposHost Repos;
    RunHost R;
    IPtr<TRunAccountSpace> Space;
    TSpaceEvent Event;
    TQxCompactDataSet DS;
};

TEST_F(PackagePrefetch, APageOfObjectsLoadsInOneBatch) {
    DS.Open();
    ASSERT_EQ(Batches(), 1) << "opening fetches the first page";
    const Integer page = DS.PackageCollection()->GetOptimalPageItemsCount();
    ASSERT_GT(page, 1);
    ASSERT_LT(page, 100);
    for (Integer c = 0; c < page; ++c) EXPECT_EQ(Moniker(c)->LoadedName(), Format(u"Účet %d", {c + 1})) << c;
    EXPECT_FALSE(Space->Monikers.count(DS.Package()->GetOID(page))) << "nothing beyond the page is opened";
    EXPECT_EQ(DS.FieldByName(u"NAME")->AsString(), u"Účet 1");
    // the page's objects are not fetched again while walking it
    for (Integer c = 1; c < page; ++c) DS.Next();
    EXPECT_EQ(Batches(), 1);
    // the next page comes with the next step
    DS.Next();
    // The loop above took page - 1 steps and stopped on the last cookie of the first page. With a
    // page of 20, that is cookie 19, and this step reaches cookie 20, which needs the second
    // batch.
    EXPECT_EQ(Batches(), 2);
    EXPECT_EQ(Moniker(page)->LoadedName(), Format(u"Účet %d", {page + 1}));
    EXPECT_EQ(Moniker(2 * page - 1)->LoadedName(), Format(u"Účet %d", {2 * page}));
    for (const String& name : R.Service->Names) EXPECT_EQ(name, u"TBatchCmd") << "no object was loaded alone";
}

TEST_F(PackagePrefetch, APageThatCannotBeLoadedLeavesEachObjectToLoadItself) {
    // The row goes after SetUp has listed its ID, so the package still asks for an account that no
    // longer exists, within the first page.
    R.Backend.Exec(u"DELETE FROM ACCOUNTS WHERE ID = '0000000003'");
    ASSERT_NO_THROW(DS.Open());
    EXPECT_GE(Batches(), 1);
    EXPECT_EQ(Moniker(0)->LoadedName(), u"<none>") << "the failed batch gave no values";
    // The name is readable although the moniker got no values, so the object was loaded by itself.
    EXPECT_EQ(DS.FieldByName(u"NAME")->AsString(), u"Účet 1");
    DS.Next();
    EXPECT_EQ(DS.FieldByName(u"NAME")->AsString(), u"Účet 2");
}

TEST_F(PackagePrefetch, MonikersTakeTheDatasetsLoadCacheOnce) {
    DS.SetLoadCache(true);
    DS.Open();
    TPrefetchedMoniker* first = Moniker(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->LoadCache.get(), DS.ExternalLoadCache().get());
    EXPECT_EQ(first->CacheGiven, 1);
    // Stepping away and back visits the first row again, which would raise the count if the cache
    // were handed over on each visit.
    DS.Next();
    DS.Prior();
    EXPECT_EQ(first->CacheGiven, 1) << "offered once";
}

TEST_F(PackagePrefetch, WithoutTheLoadCacheMonikersGetNone) {
    DS.SetLoadCache(false);
    DS.Open();
    ASSERT_TRUE(Moniker(0));
    EXPECT_FALSE(Moniker(0)->LoadCache);
    // A zero count shows that the setter was not called at all, not even with null.
    EXPECT_EQ(Moniker(0)->CacheGiven, 0);
}

TEST_F(PackagePrefetch, AMonikerKeepsTheLoadCacheItHas) {
    // Has to be set before opening, because monikers copy it when they are made.
    Space->OwnCache = IPtr<IQxBusinessObjectLoadCache>(new TQxBusinessObjectLoadCache());
    DS.SetLoadCache(true);
    DS.Open();
    ASSERT_TRUE(Moniker(0));
    EXPECT_EQ(Moniker(0)->LoadCache.get(), Space->OwnCache.get());
    EXPECT_EQ(Moniker(0)->CacheGiven, 0);
}

} // namespace
