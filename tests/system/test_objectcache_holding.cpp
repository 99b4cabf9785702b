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

} // namespace system_holding
