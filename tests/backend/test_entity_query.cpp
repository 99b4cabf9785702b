// Entity queries derived from dotted field paths through the field structures of business classes, and
// the acting user of the stamps.
#include <gtest/gtest.h>

#include "business/ContextStubs.h"
#include "EntityQueryTestSupport.h"
#include "backend/uActingUser.h"
#include "business/Backend.Db.EntityQuery.h"
#include "runtime/iQRLGuids.h"

using namespace backend_test;

namespace {

// C names are class IDs and P names are the persist class IDs registered for them in SetUp. CGhost
// has none of its own and shares PZone with CZone.
const TGUID CInvoice = QxGuid("{10000000-0000-4000-8000-000000000001}");
const TGUID CFirm = QxGuid("{10000000-0000-4000-8000-000000000002}");
const TGUID CAddress = QxGuid("{10000000-0000-4000-8000-000000000003}");
const TGUID CZone = QxGuid("{10000000-0000-4000-8000-000000000004}");
const TGUID CGhost = QxGuid("{10000000-0000-4000-8000-000000000005}");
const TGUID PInvoice = QxGuid("{20000000-0000-4000-8000-000000000001}");
const TGUID PFirm = QxGuid("{20000000-0000-4000-8000-000000000002}");
const TGUID PAddress = QxGuid("{20000000-0000-4000-8000-000000000003}");
const TGUID PZone = QxGuid("{20000000-0000-4000-8000-000000000004}");

// An ID outside the four known ones shows as "?", so an unexpected class makes the text comparison
// fail visibly.
String PersistName(const TGUID& APersist) {
    if (APersist == PInvoice) return u"inv";
    if (APersist == PFirm) return u"firm";
    if (APersist == PAddress) return u"adr";
    if (APersist == PZone) return u"zone";
    return u"?";
}

// The query as text: persist class(field[sub-query] ...), for comparing whole trees.
String Show(const IPtr<IEntityQuery>& AQuery) {
    // Recurses through the sub-queries and keeps the field order. A query without fields ends the
    // recursion as "adr()", and the levels above wrap it: "firm(Address[adr()])", then
    // "inv(Partner[firm(Address[adr()])])".
    String r = PersistName(AQuery->GetPersistClassId()) + u"(";
    bool first = true;
    for (const TEntityQueryField& f : AQuery->GetFields()) {
        if (!first) r += u" ";
        first = false;
        r += f.fName + u"[" + Show(f.fQuery) + u"]";
    }
    return r + u")";
}

class EntityQueryPrepare : public ::testing::Test {
protected:
    // The structure manager is global state, so every test sets it up anew and TearDown finalizes
    // it. After the test that finalizes it in its own body, TearDown makes that call a second
    // time.
    void SetUp() override {
        InitializeuStructureManager();
        auto* space = new TClassSpace();
        Space = IPtr<IQxObjectSpace>(static_cast<IQxObjectSpace*>(space));
        space->AddClass(CInvoice, PInvoice);
        space->AddClass(CFirm, PFirm);
        space->AddClass(CAddress, PAddress);
        space->AddClass(CZone, PZone);
        space->AddClass(CGhost, PZone, false);
        // The invoice has one field of each sort that matters to a path. Only Partner and Zone
        // lead to a sub-query; Name, Note, Link and Ghost add nothing to the tree even when a path
        // goes through them.
        AddField(CInvoice, 1, u"Name");
        AddField(CInvoice, 2, u"Partner", CLink, CFirm);
        AddField(CInvoice, 3, u"Zone", CLink, CZone);
        AddField(CInvoice, 4, u"Note", QxFieldKind(fkPersistent));
        AddField(CInvoice, 5, u"Link", QxFieldKind(fkObjectLink), CFirm);
        AddField(CInvoice, 6, u"Ghost", CLink, CGhost);
        AddField(CFirm, 1, u"Name");
        AddField(CFirm, 2, u"Address", CLink, CAddress);
    }
    void TearDown() override { FinalizeuStructureManager(); }
    String Prepared(std::vector<String> APaths) { return Show(EntityQuery::Prepare(Space, CInvoice, APaths)); }

    IPtr<IQxObjectSpace> Space;
};

TEST_F(EntityQueryPrepare, PathsBecomeATreeOfReferenceFields) {
    const String inv = u"inv", firm = u"firm", adr = u"adr", zone = u"zone";
    // The last segment of a path is a column and is dropped; the segments before it become nested
    // references. "Partner.Address.City" gives Partner, then Address, while "Name" has nothing
    // before its column and gives no field. Paths are sorted first, and the first path of a group
    // supplies the spelling of its name: "PARTNER.Address.Street" sorts before "Partner.Name", so
    // the field is called PARTNER.
    const std::vector<std::pair<std::vector<String>, String>> cases = {
        {{}, inv + u"()"},
        {{u"Name", u"Code"}, inv + u"()"},
        {{u"Partner.Name", u"Partner.Address.City", u"Name"},
         inv + u"(Partner[" + firm + u"(Address[" + adr + u"()])])"},
        // upper-case letters sort first: the two Partner paths are no neighbours
        {{u"Partner.Name", u"Zone.Code", u"partner.Code"},
         inv + u"(Partner[" + firm + u"()] Zone[" + zone + u"()] partner[" + firm + u"()])"},
        // neighbours that differ in the case of the first segment share one group
        {{u"Partner.Name", u"PARTNER.Address.Street"}, inv + u"(PARTNER[" + firm + u"(Address[" + adr + u"()])])"},
        {{u"Note.X", u"Link.Name", u"Unknown.Name", u"Ghost.Name", u"Name.X"}, inv + u"()"},
        // Partner.Address names a column of the partner: the address itself is not loaded
        {{u"Partner", u"Partner.Address"}, inv + u"(Partner[" + firm + u"()])"},
    };
    for (const auto& c : cases) {
        std::vector<String> paths = c.first;
        String joined;
        for (const String& p : paths) joined += p + u";";
        EXPECT_EQ(Prepared(paths), c.second) << ToUtf8(joined);
    }
    // Show prints persist classes only, so the class IDs are checked separately here; CZone and
    // CGhost would both appear as "zone".
    IPtr<IEntityQuery> q = EntityQuery::Prepare(Space, CInvoice, Core::Types::TVec<String>::FromArray({u"Zone.Code"}));
    EXPECT_EQ(q->GetClassId(), CInvoice);
    ASSERT_EQ(q->GetFields().GetCount(), 1);
    EXPECT_EQ(q->GetFields().GetItem(0).fQuery->GetClassId(), CZone);
}

TEST_F(EntityQueryPrepare, WithoutStructureManagerOnlyPlainPathsPass) {
    // Paths without a dot need no field structures and still pass. "Partner.Name" has to look up
    // Partner in the invoice's structure, which fails with an exception rather than giving an
    // empty query.
    FinalizeuStructureManager();
    EXPECT_EQ(Prepared({u"Name", u"Code"}), u"inv()");
    EXPECT_THROW(Prepared({u"Partner.Name"}), EQxEntityQuery);
}

TEST(EntityQueryNew, FieldsKeepTheirOrder) {
    auto leaf = EntityQuery::New(CFirm, PFirm, {});
    // B is deliberately listed before A: New keeps the order it is given, whereas the fields from
    // Prepare follow the sorted paths. Both fields refer to one leaf query, and the pointer
    // comparison below shows that it is shared, not copied.
    auto q = EntityQuery::New(CInvoice, PInvoice,
                              {EntityQuery::NewField(u"B", leaf), EntityQuery::NewField(u"A", leaf)});
    EXPECT_EQ(q->GetPersistClassId(), PInvoice);
    ASSERT_EQ(q->GetFields().GetCount(), 2);
    EXPECT_EQ(q->GetFields().GetItem(0).fName, u"B");
    EXPECT_EQ(q->GetFields().GetItem(1).fName, u"A");
    EXPECT_EQ(q->GetFields().GetItem(1).fQuery.get(), leaf.get());
}

// Replaces only the user ID of the stub cache, so a test can choose the acting user, or pass an
// empty GUID for a cache that has none.
class TUserCache : public StubCompanyCache {
public:
    explicit TUserCache(const TGUID& AUser) : fUser(AUser) {}
    TGUID GetUserID() override { return fUser; }

private:
    TGUID fUser;
};

TEST(ActingUser, OnlyACompanyCacheNamesTheUser) {
    const TGUID user = QxGuid("{30000000-0000-4000-8000-000000000007}");
    // The user comes back in the packed text form of the GUID.
    EXPECT_EQ(GetActingUserID(MakeIntf<IQxCompanyCache, TUserCache>(user)), QRLGuid::Pack(user));
    // nobody is named silently in the stamps: no argument, another object or a cache without a user
    EXPECT_THROW(GetActingUserID(nullptr), ENoActingUser);
    // A valid object that is not a company cache is refused just like a null argument.
    EXPECT_THROW(GetActingUserID(MakeIntf<IQxObjectSpace, StubObjectSpace>()), ENoActingUser);
    EXPECT_THROW(GetActingUserID(MakeIntf<IQxCompanyCache, TUserCache>(TGUID())), ENoActingUser);
}

} // namespace
