// A cache of object caches frees what it keeps: given itself or a cache that keeps it, it answers false.
#include <gtest/gtest.h>

#include <typeindex>

#include "platform/HoldingCases.h"
#include "system/System.Threading.qx.h"

// named: the test files are compiled together
namespace system_holding {

using namespace holding;

TObjectCache* C(TObject* AObject) { return static_cast<TObjectCache*>(AObject); }

const TKind kCache = {"TObjectCache(TObjectCache)",
                      [] {
                          auto* c = new TObjectCache(std::type_index(typeid(TObjectCache)));
                          EXPECT_TRUE(c->Insert(new TObjectCache(std::type_index(typeid(TObject)))));
                          return static_cast<TObject*>(c);
                      },
                      [](TObject* o, TObject* c) { ASSERT_TRUE(C(o)->Insert(c)); },
                      [](const TObject* c) { return std::to_string(C(const_cast<TObject*>(c))->Count()); }};

TEST(ObjectCacheHoldingTest, ACacheOfCachesRefusesItselfAndACacheThatKeepsIt) {
    const TMember insert = {&kCache, "Insert",
                            [](TObject* c, TObject* g) { return C(c)->Insert(g) ? aTaken : aRefused; },
                            [](const Exception&) { return false; }};
    Check(insert, {&kCache});
}

// The check and the taking are one step against the other cache's: two threads putting two caches into each
// other at once take one at most.
TEST(ObjectCacheHoldingTest, TwoCachesPutIntoEachOtherAtOnceTakeOneAtMost) {
    const int both = BothTakenAtOnce(
        300, kCache, [](TObject* c, TObject* g) { return C(c)->Insert(g); },
        [](TObject* c, TObject* g) { EXPECT_EQ(C(c)->Remove(), g); }); // the given one is the last taken
    EXPECT_EQ(both, 0);
}

} // namespace system_holding
