/*
 * These tests drive a small key/value cache with a replaceable clock, then the business object
 * load cache and the lookup of a persistent class id. The key/value cache forgets entries by count
 * and by age while Add, Find or Assign runs, so the tests set limits, move the clock by hand and
 * read back the surviving keys in order. The later tests put a fake object space behind the load
 * cache and count its loads: a hit leaves the counter alone, a miss raises it. The object space
 * must be injected before the first load.
 */
#include <gtest/gtest.h>

#include <map>

#include "BusinessStubs.h"
#include "business/uBusinessObjectCache.h"
#include "runtime/iQRLGuids.h"

namespace {

// The time in milliseconds that the caches see. It moves when a test adds to it, so ages are
// exact; ClockScope sets it back to 1000000 at the start of a test.
UInt64 gNow = 0;
UInt64 TestClock() { return gNow; }

// Sets the caches' clock for one test and gives it back.
class ClockScope {
public:
    ClockScope() {
        gNow = 1000000;
        SetManagedCacheClock(&TestClock);
    }
    ~ClockScope() { SetManagedCacheClock(nullptr); }
};

using TCache = IPtr<IQxManagedCache<String, Integer>>;
// The first number is the age limit in milliseconds, where 0 means no age limit. The second is the
// most entries kept, where -1 means no count limit and 0 keeps nothing.
TCache NewCache(Integer age, Integer items) {
    return MakeIntf<IQxManagedCache<String, Integer>, TQxManagedCache<String, Integer>>(age, items);
}

// Joins the keys in the cache's own order, the next to be forgotten first, so one string checks
// both content and order. It reads through the internal interface, which the cache must support.
String Keys(const TCache& c) {
    String r;
    for (const auto& p : Supports<IQxManagedCacheInternal<String, Integer>>(c)->GetAllItems()) r += p.Key;
    return r;
}

} // namespace

TEST(ManagedCache, ForgetsByCountInLeastRecentlyUsedOrder) {
    ClockScope clock;
    // With a limit of 0 items the new entry is forgotten within the same Add.
    auto zero = NewCache(0, 0);
    zero->Add(u"A", 1);
    EXPECT_EQ(zero->GetCount(), 0);

    auto c = NewCache(0, 2);
    c->Add(u"A", 1);
    c->Add(u"B", 2);
    // The third entry exceeds the limit of 2, so A, the least recently used, goes.
    c->Add(u"C", 3);
    EXPECT_EQ(Keys(c), u"BC");
    Integer v = -1;
    // Finding B moves it behind C, so the order is now C, B. That is why adding D pushes out C and
    // leaves BD, not CD.
    EXPECT_TRUE(c->Find(u"B", v));
    EXPECT_EQ(v, 2);
    c->Add(u"D", 4);
    EXPECT_EQ(Keys(c), u"BD");
    c->Add(u"B", 20); // a new value keeps the entry's place
    EXPECT_EQ(Keys(c), u"BD");
    v = -1;
    EXPECT_FALSE(c->Find(u"b", v)); // keys are exact
    EXPECT_EQ(v, -1);
    c->Remove(u"B");
    // Removing a key that is not there does nothing.
    c->Remove(u"missing");
    EXPECT_EQ(Keys(c), u"D");
}

TEST(ManagedCache, ForgetsByAge) {
    ClockScope clock;
    auto c = NewCache(1000, -1);
    c->Add(u"A", 1);
    gNow += 500;
    c->Add(u"B", 2);
    gNow += 500; // A exactly 1000 ms old: kept
    Integer v = 0;
    EXPECT_TRUE(c->Find(u"A", v));
    EXPECT_EQ(Keys(c), u"AB"); // finding does not renew under an age limit
    // A is now 1001 ms old, past the limit of 1000, while B is 501 ms old and stays.
    gNow += 1;
    EXPECT_FALSE(c->Find(u"A", v));
    EXPECT_TRUE(c->Find(u"B", v));
    // B reaches 1001 ms. No Find asks for it, so the next Add must be what drops it.
    gNow += 500;
    c->Add(u"C", 3);
    EXPECT_EQ(Keys(c), u"C");

    // With both limits an expired entry goes before the count is considered.
    auto both = NewCache(100, 2);
    // A enters at 0 ms, B at 50 and C at 110. By then A is 110 ms old, over the limit of 100, and
    // B is 60 ms old. Dropping A makes room for C under the limit of 2, so B stays.
    both->Add(u"A", 1);
    gNow += 50;
    both->Add(u"B", 2);
    gNow += 60;
    both->Add(u"C", 3);
    EXPECT_EQ(Keys(both), u"BC");
}

TEST(ManagedCache, PolicyChangesAndAssign) {
    ClockScope clock;
    auto c = NewCache(0, -1);
    for (const char16_t* k : {u"A", u"B", u"C"}) c->Add(k, 1);
    // After a null policy the cache is as unlimited as it was before.
    c->SetForgetWhen(nullptr);
    EXPECT_EQ(c->GetForgetWhen()->MaxItems, -1);
    EXPECT_TRUE(c->GetForgetWhen()->Unlimited());
    TQxManagedCacheForgetWhen smaller;
    smaller.MaxItems = 1;
    c->SetForgetWhen(&smaller);
    EXPECT_EQ(c->GetCount(), 3); // not until the next Add or Find
    Integer v = 0;
    // This Find applies the new limit of 1. C is the entry just used, so A and B are the ones to
    // go.
    c->Find(u"C", v);
    EXPECT_EQ(Keys(c), u"C");
    // Two items exceed a MaxItems of 1. The age limit was never set on this policy, so an age of 5
    // is not outdated.
    EXPECT_TRUE(smaller.IsOverloaded(2));
    EXPECT_FALSE(smaller.IsOutdated(5));

    auto empty = NewCache(0, -1);
    auto emptyInternal = Supports<IQxManagedCacheInternal<String, Integer>>(empty);
    EXPECT_EQ(emptyInternal->GetAllItems().GetCount(), 0);
    auto source = NewCache(0, -1);
    for (const char16_t* k : {u"X", u"Y", u"Z"}) source->Add(k, 2);
    // The target keeps its own limit of 2 through the assignment: its "old" entry is replaced, X,
    // Y and Z come in by order, and X is forgotten as the oldest.
    auto target = NewCache(0, 2);
    target->Add(u"old", 0);
    target->Assign(source);
    EXPECT_EQ(Keys(target), u"YZ"); // the source's order, less what the own policy forgets
    // Source and target are the same object here, so clearing before reading would lose the
    // entries.
    target->Assign(target);
    EXPECT_EQ(Keys(target), u"YZ");
}

namespace {

// A cache that does not give its entries away: assigning from it must not empty the target first.
class OpaqueCache : public TInterfacedObject, public IQxManagedCache<String, Integer> {
    QX_CLASS(OpaqueCache, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxManagedCache<String, Integer>)
public:
    void Assign(const IPtr<IQxManagedCache<String, Integer>>&) override {}
    void Clear() override {}
    void Add(const String&, const Integer&) override {}
    bool Find(const String&, Integer&) override { return false; }
    TQxManagedCacheForgetWhen* GetForgetWhen() override { return &fPolicy; }
    void SetForgetWhen(const TQxManagedCacheForgetWhen*) override {}
    void Remove(const String&) override {}
    Integer GetCount() override { return 0; }

private:
    // Held as a member so that the pointer GetForgetWhen returns stays valid as long as the cache.
    TQxManagedCacheForgetWhen fPolicy;
};

} // namespace

TEST(ManagedCache, AssignChecksItsSourceFirst) {
    auto target = NewCache(0, -1);
    target->Add(u"kept", 1);
    // OpaqueCache does not offer the internal interface, so the cast fails; a null source fails
    // with the same error. The entry "kept" survives both because the cast comes before any
    // clearing.
    EXPECT_THROW(target->Assign(MakeIntf<IQxManagedCache<String, Integer>, OpaqueCache>()), EIntfCastError);
    EXPECT_THROW(target->Assign(nullptr), EIntfCastError);
    EXPECT_EQ(Keys(target), u"kept");
    target->Assign(target); // from itself: the entries stay
    EXPECT_EQ(Keys(target), u"kept");
}

namespace {

const TGUID kFirm = QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}");

// A business object that answers only what the caches ask: its identifier.
class TestObject : public StubBusinessObject {
    QX_CLASS(TestObject, StubBusinessObject)
public:
    explicit TestObject(const String& AOID) : OID(AOID) {}
    // Open to change, so a test can alter the identifier of an object that is already cached.
    String OID;
    String GetOID() override { return OID; }
};

} // namespace

#include "TestObjectSpace.h"

namespace {

// The dummy object of a class: it names the persistent class that stores the class's objects.
class TestDummy : public TestObject, public IQxPersistClassInfo {
    QX_CLASS(TestDummy, TestObject)
    QX_INTERFACES(TestObject, IQxPersistClassInfo)
public:
    TestDummy() : TestObject(u"dummy") {}
    String GetPersistClassName() override { return u"Firms"; }
    IPtr<IInterface> GetObjectSpaceIntf() override { return {}; }
    TGUID GetPersistClsid() override { return QxGuid("{11111111-2222-3333-4444-555555555555}"); }
};

} // namespace

TEST(BusinessInterfaces, PersistClassIdFromTheDummyObject) {
    auto space = MakeIntf<IQxObjectSpace, TestObjectSpace>();
    // The concrete type gives access to the dummy object. The raw pointer is valid while "space"
    // holds its reference.
    auto* spaceObj = static_cast<TestObjectSpace*>(space.get());
    spaceObj->Dummy = MakeIntf<IQxBusinessObject, TestDummy>();
    EXPECT_EQ(GetPersistClassId(space, kFirm), QxGuid("{11111111-2222-3333-4444-555555555555}"));
    // A plain TestObject does not implement IQxPersistClassInfo, so the cast fails. A missing
    // object space is caught earlier, by an assertion.
    spaceObj->Dummy = MakeIntf<IQxBusinessObject, TestObject>(u"plain");
    EXPECT_THROW(GetPersistClassId(space, kFirm), EIntfCastError);
    EXPECT_THROW(GetPersistClassId(nullptr, kFirm), EAssertionFailed);
}

TEST(BusinessObjectCache, LoadsEachObjectOnce) {
    auto space = MakeIntf<IQxObjectSpace, TestObjectSpace>();
    auto* spaceObj = static_cast<TestObjectSpace*>(space.get());
    IPtr<IQxBusinessObjectLoadCache> cache = MakeIntf<IQxBusinessObjectLoadCache, TQxBusinessObjectLoadCache>();
    Supports<IQxObjectSpaceInjection>(cache)->SetObjectSpace(space);
    EXPECT_EQ(Supports<IQxObtainObjectSpace>(cache)->GetObjectSpace().get(), space.get());

    auto a = cache->LoadBusinessObject(kFirm, u"ab", false);
    ASSERT_TRUE(a);
    // The same object comes back and the load counter stays at 1.
    EXPECT_EQ(cache->LoadBusinessObject(kFirm, u"ab", false).get(), a.get());
    EXPECT_EQ(spaceObj->Loads, 1);
    cache->LoadBusinessObject(kFirm, u"AB", false); // another identifier
    EXPECT_EQ(spaceObj->Loads, 2);

    // An object that now reports another identifier no longer stands for its key.
    static_cast<TestObject*>(a.get())->OID = u"changed";
    // The cached object answers "changed" where the key says "ab", so the cache loads afresh and
    // the counter goes from 2 to 3.
    auto again = cache->LoadBusinessObject(kFirm, u"ab", false);
    EXPECT_NE(again.get(), a.get());
    EXPECT_EQ(spaceObj->Loads, 3);

    EXPECT_FALSE(cache->LoadBusinessObject(kFirm, u"missing", false)); // nothing is not cached
    EXPECT_FALSE(cache->LoadBusinessObject(kFirm, u"missing", false));
    // Both requests for the missing object reached the object space: 3 loads became 5.
    EXPECT_EQ(spaceObj->Loads, 5);
    EXPECT_THROW(cache->LoadBusinessObject(kFirm, u"fail", false), EAbort);

    auto services = Supports<IQxBusinessObjectLoadCacheInternalServices>(cache);
    IPtr<IQxBusinessObjectLoadCache> other = MakeIntf<IQxBusinessObjectLoadCache, TQxBusinessObjectLoadCache>();
    auto otherServices = Supports<IQxBusinessObjectLoadCacheInternalServices>(other);
    otherServices->AssignBusinessObjectLoadCache(services->GetBusinessObjectCache());
    // A null source leaves the entries already taken over, as the lookup of "AB" below shows.
    otherServices->AssignBusinessObjectLoadCache(nullptr);
    Supports<IQxObjectSpaceInjection>(other)->SetObjectSpace(space);
    EXPECT_TRUE(other->LoadBusinessObject(kFirm, u"AB", false));
    EXPECT_EQ(spaceObj->Loads, 6); // "fail" counted; "AB" came along with the assignment
    // Empties the first cache. The count checked next is that of the key/value cache inside it.
    cache->ClearLoadedBusinessObjects();
    EXPECT_EQ(services->GetBusinessObjectCache()->GetCache()->GetCount(), 0);
    EXPECT_EQ(otherServices->GetBusinessObjectCache()->GetCache()->GetForgetWhen()->MaxItems, 10000);
}
