// The way of controls into the frame: the context and object space found from the components, and the
// per-user sorting defaults in the company properties.
#include <gtest/gtest.h>

#include <map>

#include "business/BusinessStubs.h"
#include "business/ContextStubs.h"
#include "composite/iCmplTalmyr.h"
#include "persist/uParams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/iQRLGuids.h"

namespace {

// A component that knows its context, as the host's data-aware forms do.
class TContextualPanel : public TPanel, public IQxContextualObject {
public:
    using TPanel::TPanel;
    IPtr<IQxContext> Context;
    HRESULT QueryInterface(const TGUID&, void** obj) override { *obj = nullptr; return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IPtr<IQxContext> GetContext() override { return Context; }
};


// The company cache that keeps the per-user properties.
class TPropertiesCache : public StubCompanyCache {
    QX_CLASS(TPropertiesCache, StubCompanyCache)
public:
    TGUID User = QRLGuid::CreateNew();
    std::map<String, std::unique_ptr<TQxParameters>> Stored;
    TGUID GetUserID() override { return User; }
    void LoadPropertiesForCompany(const String& ASubKey, TQxParameters* AParams) override {
        auto it = Stored.find(ASubKey);
        if (it != Stored.end()) AParams->Assign(it->second.get());
    }
    void SavePropertiesForCompany(const String& ASubKey, TQxParameters* AParams) override {
        Stored[ASubKey].reset(static_cast<TQxParameters*>(AParams->Clone()));
    }
};

// An object space that is also the company cache (through the cache object).
class TCachedSpace : public StubObjectSpace {
    QX_CLASS(TCachedSpace, StubObjectSpace)
public:
    IPtr<IQxCompanyCache> Cache;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        if (iid == IQxCompanyCache::IID && Cache) return Cache->QueryInterface(iid, obj);
        return StubObjectSpace::QueryInterface(iid, obj);
    }
};

class TSpaceContext : public StubContext {
    QX_CLASS(TSpaceContext, StubContext)
public:
    IPtr<IQxObjectSpace> Space;
    IPtr<IQxObjectSpace> GetObjectSpace() override { return Space; }
};

struct TAnswer {
    IPtr<IQxContext> Context;
    IPtr<IQxObjectSpace> Space;
    int Asked = 0;
    void GiveContext(TObject*, IPtr<IQxContext>& AContext) { ++Asked; AContext = Context; }
    void GiveSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ++Asked; ASpace = Space; }
};

} // namespace

TEST(CmplTalmyr, ContextsAreFoundFromTheEventThenTheComponentsOwnersAndParents) {
    TPanel root(nullptr);
    IPtr<IQxContext> own(new TSpaceContext), ownerContext(new TSpaceContext);
    auto* owner = new TContextualPanel(nullptr);
    owner->Context = ownerContext;
    std::unique_ptr<TContextualPanel> ownerGuard(owner);
    auto* parent = new TContextualPanel(&root);
    parent->SetParent(&root);
    parent->Context = own;
    auto* edit = new TEdit(owner);
    edit->SetParent(parent);
    TAnswer answer;
    // an event that answers nil still lets the components be searched; the owner comes before the parents
    EXPECT_TRUE(SameObject(CFxCmplTalmyr::FindContext(TQxOnGetContextEvent(&answer, &TAnswer::GiveContext), {edit}), ownerContext));
    EXPECT_EQ(answer.Asked, 1);
    edit->SetParent(nullptr);
    auto* child = new TEdit(&root);
    child->SetParent(parent);
    EXPECT_TRUE(SameObject(CFxCmplTalmyr::FindContext({}, {nullptr, child}), own));
    answer.Context = ownerContext;
    EXPECT_TRUE(SameObject(CFxCmplTalmyr::FindContext(TQxOnGetContextEvent(&answer, &TAnswer::GiveContext), {child}), ownerContext));
    delete edit;

    // the first component with a context decides the object space, even a nil one
    IPtr<IQxObjectSpace> space = MakeIntf<IQxObjectSpace, StubObjectSpace>();
    static_cast<TSpaceContext*>(ownerContext.get())->Space = space;
    auto* second = new TContextualPanel(&root);
    second->Context = ownerContext;
    EXPECT_EQ(CFxCmplTalmyr::FindObjectSpace({}, {child, second}), nullptr);
    EXPECT_TRUE(SameObject(CFxCmplTalmyr::FindObjectSpace({}, {second, child}), space));
}

TEST(CmplTalmyr, SortingDefaultsAreKeptPerUserInTheCompanyProperties) {
    auto* cache = new TPropertiesCache;
    IPtr<IQxCompanyCache> cacheRef(cache);
    auto* spaceObject = new TCachedSpace;
    spaceObject->Cache = cacheRef;
    IPtr<IQxObjectSpace> space(static_cast<IQxObjectSpace*>(spaceObject));
    bool showFirst = false, sorted = true;
    CFxCmplTalmyr::LoadDefaultValueOfSorting(nullptr, showFirst, sorted);
    EXPECT_FALSE(showFirst);
    CFxCmplTalmyr::LoadDefaultValueOfSorting(space, showFirst, sorted);
    EXPECT_TRUE(showFirst);
    EXPECT_FALSE(sorted);
    CFxCmplTalmyr::SaveDefaultValueOfSorting(space, false, true);
    const String key = QRLGuid::Pack(cache->User) + u"/ShowFirstDisplayName";
    ASSERT_EQ(cache->Stored.count(key), 1u);
    TQxParameters* stored = cache->Stored[key].get();
    ASSERT_EQ(stored->Count(), 2);
    EXPECT_EQ(stored->Member(0)->Name(), u"%s/ShowFirstDisplayName");
    EXPECT_EQ(stored->Member(1)->Name(), u"%s/SortObjectField");
    CFxCmplTalmyr::LoadDefaultValueOfSorting(space, showFirst, sorted);
    EXPECT_FALSE(showFirst);
    EXPECT_TRUE(sorted);
    // an object space that is no company cache
    IPtr<IQxObjectSpace> plain = MakeIntf<IQxObjectSpace, StubObjectSpace>();
    EXPECT_ANY_THROW(CFxCmplTalmyr::SaveDefaultValueOfSorting(plain, true, true));
}

