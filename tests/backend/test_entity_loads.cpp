// Entities loaded with the entities they reference in one round trip, on a temporary company database:
// the shape of the commands, variable object IDs of nested levels, empty and missing references, the
// client cache, extra load operations, several loads in one batch, the loopback wire, injection attempts
// through object IDs, and the typed operations of the other entity commands.
#include <gtest/gtest.h>

#include "EntityQueryTestSupport.h"
#include "EntityTestSupport.h"
#include "RunTestSupport.h"
#include "backend/Backend.Db.Load.h"
#include "backend/Backend.Svc.h"
#include "business/Backend.Db.EntityQuery.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/uAppContext.h"

using namespace backend_test;
using namespace Core::Types;

namespace {

const TGUID CAccountClass = QxGuid("{40000000-0000-4000-8000-000000000001}");
using TValues = IPtr<IEntityValues>;
using TCache = IPtr<IQxDictionary<String, TValues>>;

String Name(const TValues& AValues) { return EntityHost::Field(AValues->GetBuffer(), u"NAME"); }

// The value of a reference field of loaded values; nil when it has none.
TValues FieldOf(const TValues& AValues, const String& AName) {
    for (const TEntityValuesField& f : AValues->GetFields())
        if (f.fName == AName) return f.fValues.GetIsJust() ? f.fValues.fValue : nullptr;
    ADD_FAILURE() << "no field " << ToUtf8(AName);
    return nullptr;
}

// Every case on both engines.
class EntityLoads : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        KB_SKIP_WITHOUT_ENGINE(GetParam());
        H.Insert(u"C000000001", u"Koreň", 1);
        H.Insert(u"B000000001", u"Rodič", 2, u"C000000001");
        H.Insert(u"A000000001", u"Dieťa", 3, u"B000000001");
        H.Insert(u"D000000001", u"Sirota", 4);
        H.Insert(u"E000000001", u"Stratený", 5, u"X000000009");
        auto* space = new TClassSpace();
        Space = IPtr<IQxObjectSpace>(static_cast<IQxObjectSpace*>(space));
        Dummy = space->AddClass(CAccountClass, CAccounts);
        Service = IPtr<TRecordingService>(new TRecordingService(IPtr<IService>(H.Service.get())));
    }
    // Account(PARENT[Account(PARENT[Account()])])
    IPtr<IEntityQuery> TwoLevels() {
        auto leaf = EntityQuery::New(CAccountClass, CAccounts, {});
        auto mid = EntityQuery::New(CAccountClass, CAccounts, {EntityQuery::NewField(u"PARENT", leaf)});
        return EntityQuery::New(CAccountClass, CAccounts, {EntityQuery::NewField(u"PARENT", mid)});
    }
    template <class T> T RunOp(const TOp<T>& AOp) { return Run::Op<T>(IPtr<IService>(Service.get()), H.Connection, AOp); }

    EntityHost H{Core::Types::Maybe::Nothing<TSessionConnectionItem>(), UsableEngine(GetParam())};
    IPtr<IQxObjectSpace> Space;
    TDummyObject* Dummy = nullptr;
    IPtr<TRecordingService> Service;
};

TEST_P(EntityLoads, CommandShapes) {
    // no fields and no extra operations: the plain load command
    TOp<TValues> plain = Op::LoadEntity(Space, EntityQuery::New(CAccountClass, CAccounts, {}), u"A000000001");
    IPtr<ILoadEntityCmd> load = Supports<ILoadEntityCmd>(plain.Cmd());
    ASSERT_TRUE(load);
    EXPECT_EQ(load->ObjId(), u"A000000001");
    EXPECT_FALSE(load->Cached());

    // fields A and B: one nested command whose child batch loads both through variable references
    auto leaf = EntityQuery::New(CAccountClass, CAccounts, {});
    auto q = EntityQuery::New(CAccountClass, CAccounts, {EntityQuery::NewField(u"A", leaf), EntityQuery::NewField(u"B", leaf)});
    TCache cache = CFxDictionaryFactory<String, TValues>::New();
    IPtr<INestedCmd> nested = Supports<INestedCmd>(Op::LoadEntity(Space, q, u"A000000001", cache).Cmd());
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->Variable(), u"A000000001");
    IPtr<ILoadEntityCmd> parent = Supports<ILoadEntityCmd>(nested->Parent());
    ASSERT_TRUE(parent);
    EXPECT_TRUE(parent->Cached());
    IPtr<IBatchCmd> child = Supports<IBatchCmd>(nested->Child());
    ASSERT_TRUE(child);
    ASSERT_EQ(child->Items().GetCount(), 2);
    IPtr<IBatchCmd> fields = Supports<IBatchCmd>(child->Items().GetItem(0));
    IPtr<IBatchCmd> extra = Supports<IBatchCmd>(child->Items().GetItem(1));
    ASSERT_TRUE(fields && extra);
    EXPECT_EQ(extra->Items().GetCount(), 0);
    ASSERT_EQ(fields->Items().GetCount(), 2);
    EXPECT_EQ(Supports<ILoadEntityCmd>(fields->Items().GetItem(0))->ObjId(), u"A000000001.A");
    EXPECT_EQ(Supports<ILoadEntityCmd>(fields->Items().GetItem(1))->ObjId(), u"A000000001.B");
    EXPECT_TRUE(Supports<ILoadEntityCmd>(fields->Items().GetItem(1))->Cached());
    EXPECT_EQ(Dummy->LoadOpKeys, (std::vector<String>{u"A000000001", u"A000000001", u"A000000001.A", u"A000000001.B"}));
}

TEST_P(EntityLoads, NestedLevelsFollowTheirParentsRows) {
    TValues a = RunOp(Op::LoadEntity(Space, TwoLevels(), u"A000000001"));
    EXPECT_EQ(Service->Names, std::vector<String>{u"TNestedCmd"});
    EXPECT_EQ(Name(a), u"Dieťa");
    TValues b = FieldOf(a, u"PARENT");
    ASSERT_TRUE(b);
    EXPECT_EQ(Name(b), u"Rodič");
    EXPECT_EQ(b->GetObjId(), u"B000000001");
    TValues c = FieldOf(b, u"PARENT");
    ASSERT_TRUE(c);
    EXPECT_EQ(Name(c), u"Koreň");
    EXPECT_TRUE(c->GetFields().GetCount() == 0);

    // an empty reference and a reference to a missing row leave the field empty, the rest loads
    for (const char16_t* id : {u"D000000001", u"E000000001", u"C000000001"}) {
        TValues v = RunOp(Op::LoadEntity(Space, TwoLevels(), id));
        EXPECT_FALSE(FieldOf(v, u"PARENT")) << ToUtf8(id);
        EXPECT_FALSE(Name(v).empty());
    }
    // one level above the root: the root's own reference is empty
    TValues b2 = RunOp(Op::LoadEntity(Space, TwoLevels(), u"B000000001"));
    EXPECT_EQ(Name(FieldOf(b2, u"PARENT")), u"Koreň");
    EXPECT_FALSE(FieldOf(FieldOf(b2, u"PARENT"), u"PARENT"));
}

TEST_P(EntityLoads, MissingEntitiesAndInjectionAttemptsFindNothing) {
    const std::vector<String> ids = {
        u"A000000009",           // no such row
        u"",                     // empty object ID
        u"0000000000",           // the empty object ID
        u"A000000001.PARENT",    // a variable name where no variable is defined
        u"' OR '1'='1",          // bound as a value, never part of the statement
        u"A' OR 'A'='A",
    };
    for (const String& id : ids) {
        for (int form = 0; form < 2; ++form) {
            try {
                if (form == 0) RunOp(Op::LoadEntity(Space, TwoLevels(), id));
                else RunOp(Op::LoadEntity(CAccounts, id, false));
                ADD_FAILURE() << "loaded " << ToUtf8(id);
            } catch (const QxError& e) {
                EXPECT_EQ(e.ErrorCode(), 1107);
                EXPECT_EQ(e.Message(), u"Objekt sa nenašiel. PersistCLSID: " + QRLGuid::Pack(CAccounts) + u", OID: " + id);
            }
        }
    }
    // inside a nested command a step that names the parent's variable finds the row the parent's column names
    Dummy->LoadOps = [](const String& AKey) {
        TVec<TOp<TProcRef<IPtr<IEntity>>>> ops;
        if (AKey != u"A000000001") return ops;
        auto probe = Op::Map<bool, TProcRef<IPtr<IEntity>>>(Op::EntityExists(CAccounts, u"A000000001.PARENT"), [](bool AFound) {
            return [AFound](IPtr<IEntity>) {
                if (!AFound) throw Exception(u"the parent's variable was not resolved");
            };
        });
        return TVec<TOp<TProcRef<IPtr<IEntity>>>>::FromArray({probe});
    };
    TValues a = RunOp(Op::LoadEntity(Space, EntityQuery::New(CAccountClass, CAccounts, {}), u"A000000001"));
    EXPECT_NO_THROW(a->GetAfterLoad()(nullptr));
    EXPECT_EQ(H.Count(), 5);
}

TEST_P(EntityLoads, ExtraLoadOperationsRunAfterLoadingInOrder) {
    std::vector<String> log;
    Dummy->LoadOps = [&log](const String& AKey) {
        std::vector<TOp<TProcRef<IPtr<IEntity>>>> ops;
        for (const char16_t* step : {u"1", u"2"}) {
            const String s = AKey + u"#" + step;
            ops.push_back(Op::Map<Integer, TProcRef<IPtr<IEntity>>>(Op::EntityCount(CAccounts), [&log, s](Integer ACount) {
                return [&log, s, ACount](IPtr<IEntity>) { log.push_back(s + u"=" + IntToStr(ACount)); };
            }));
        }
        return TVec<TOp<TProcRef<IPtr<IEntity>>>>::FromArray(ops);
    };
    TValues a = RunOp(Op::LoadEntity(Space, TwoLevels(), u"A000000001"));
    EXPECT_TRUE(log.empty());
    a->GetAfterLoad()(nullptr);
    EXPECT_EQ(log, (std::vector<String>{u"A000000001#1=5", u"A000000001#2=5"}));
    log.clear();
    FieldOf(a, u"PARENT")->GetAfterLoad()(nullptr);
    EXPECT_EQ(log, (std::vector<String>{u"A000000001.PARENT#1=5", u"A000000001.PARENT#2=5"}));
    // no extra operations: an after-load procedure that runs nothing
    Dummy->LoadOps = nullptr;
    log.clear();
    RunOp(Op::LoadEntity(Space, TwoLevels(), u"A000000001"))->GetAfterLoad()(nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_NO_THROW(RunOp(Op::LoadEntity(CAccounts, u"A000000001", false))->GetAfterLoad()(nullptr));
}

TEST_P(EntityLoads, CachedRowsComeFromTheClientCache) {
    TCache cache = CFxDictionaryFactory<String, TValues>::New();
    // a stale entry under the top row's key is replaced, not refused
    const String key = QRLGuid::Pack(CAccounts) + u"A000000001";
    cache->Add(key, RunOp(Op::LoadEntity(CAccounts, u"D000000001", false)));
    TValues first = RunOp(Op::LoadEntity(Space, TwoLevels(), u"A000000001", cache));
    EXPECT_EQ(Name(first), u"Dieťa");
    EXPECT_TRUE(cache->ContainsKey(key));
    TValues held;
    ASSERT_TRUE(cache->TryGetValue(key, held));
    EXPECT_EQ(held.get(), first.get());
    EXPECT_TRUE(cache->ContainsKey(QRLGuid::Pack(CAccounts) + u"B000000001"));
    EXPECT_TRUE(cache->ContainsKey(QRLGuid::Pack(CAccounts) + u"C000000001"));

    // within one request the backend keeps the keys it sent: a second load answers from the cache, no row on
    // the wire, and a referenced row already sent arrives as a cached reply of its own
    auto inOneRequest = [&](const std::vector<TOp<TValues>>& AOps) { return Run::Ops<TValues>(IPtr<IService>(Service.get()), H.Connection, AOps); };
    const TCache again = CFxDictionaryFactory<String, TValues>::New();
    const std::vector<TValues> loaded = inOneRequest({Op::LoadEntity(Space, TwoLevels(), u"A000000001", again),
                                                      Op::LoadEntity(Space, TwoLevels(), u"A000000001", again),
                                                      Op::LoadEntity(Space, EntityQuery::New(CAccountClass, CAccounts, {}), u"B000000001", again)});
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[1].get(), loaded[0].get());
    EXPECT_EQ(loaded[2].get(), FieldOf(loaded[0], u"PARENT").get());
    IPtr<IBatchMsg> reply = Supports<IBatchMsg>(Service->Execute(
        TBatchCmd::New({Op::LoadEntity(Space, TwoLevels(), u"A000000001", cache).Cmd(),
                        Op::LoadEntity(Space, TwoLevels(), u"A000000001", cache).Cmd()}),
        H.Connection));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(Supports<ICachedMsg>(reply->Items().GetItem(0)));
    EXPECT_TRUE(Supports<ICachedMsg>(reply->Items().GetItem(1)));
    // a later request sends the row again: the cache takes the newer values
    TValues second = RunOp(Op::LoadEntity(Space, TwoLevels(), u"A000000001", cache));
    EXPECT_NE(second.get(), first.get());
    ASSERT_TRUE(cache->TryGetValue(key, held));
    EXPECT_EQ(held.get(), second.get());
    // a cache that lacks a key the backend sent earlier in the request gives the not-found error
    TCache other = CFxDictionaryFactory<String, TValues>::New();
    EXPECT_THROW(inOneRequest({Op::LoadEntity(Space, TwoLevels(), u"A000000001", cache),
                               Op::LoadEntity(Space, TwoLevels(), u"A000000001", other)}),
                 QxError);
}

// A row that refers to itself, or to a row above it, arrives below as a cached reply before the client has
// put that row into its cache: the reference still has its row, the one this reply carries, also when the
// cache holds an older copy from an earlier load.
TEST_P(EntityLoads, ReferencesBackToALevelAboveKeepTheirRowWithACache) {
    H.Insert(u"S000000001", u"Sám", 1, u"S000000001");
    H.Insert(u"X000000001", u"Iks", 1, u"Y000000001");
    H.Insert(u"Y000000001", u"Ypsilon", 1, u"X000000001");
    struct TCase {
        const char16_t* Id;
        const char16_t* Parent;
        std::vector<String> Names, Renamed; // along PARENT from the top, before and after the top's rename
    };
    for (const TCase& c : {TCase{u"S000000001", u"S000000001", {u"Sám", u"Sám"}, {u"Sám 2", u"Sám 2"}},
                           TCase{u"X000000001", u"Y000000001", {u"Iks", u"Ypsilon", u"Iks"}, {u"Iks 2", u"Ypsilon", u"Iks 2"}}}) {
        SCOPED_TRACE(ToUtf8(c.Id));
        TCache cache = CFxDictionaryFactory<String, TValues>::New();
        auto load = [&](const std::vector<String>& AExpected) {
            TValues v = RunOp(Op::LoadEntity(Space, TwoLevels(), c.Id, cache));
            std::vector<String> names;
            for (TValues level = v; level;) {
                names.push_back(Name(level));
                level = level->GetFields().GetCount() ? FieldOf(level, u"PARENT") : nullptr;
            }
            EXPECT_EQ(names, AExpected);
            // the row sent in full is the one the cache keeps
            TValues held;
            ASSERT_TRUE(cache->TryGetValue(QRLGuid::Pack(CAccounts) + c.Id, held));
            EXPECT_EQ(held.get(), v.get());
        };
        load(c.Names);
        H.Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(c.Id, c.Renamed[0], 1, 1, c.Parent)));
        load(c.Renamed);
    }
}

// Each call brings its own cache (the package data makes one per prefetch): a row that an earlier request
// sent comes again, also when it changed meanwhile, and a reference to it keeps its values.
TEST_P(EntityLoads, EachRequestSendsTheRowsItsCallerDoesNotHoldYet) {
    H.Insert(u"F000000001", u"Ef", 1, u"B000000001");
    TCache first = CFxDictionaryFactory<String, TValues>::New();
    TValues a = RunOp(Op::LoadEntity(Space, TwoLevels(), u"A000000001", first));
    EXPECT_EQ(Name(FieldOf(a, u"PARENT")), u"Rodič");
    H.Run(TUpdateEntityCmd::New(CAccounts, EntityHost::Account(u"B000000001", u"Rodič 2", 2, 1, u"C000000001")));
    TCache second = CFxDictionaryFactory<String, TValues>::New();
    TValues f = RunOp(Op::LoadEntity(Space, TwoLevels(), u"F000000001", second));
    TValues p = FieldOf(f, u"PARENT");
    ASSERT_TRUE(p);
    EXPECT_EQ(Name(p), u"Rodič 2");
    EXPECT_EQ(Name(FieldOf(p, u"PARENT")), u"Koreň");
    // the same cache in a later request gets the changed row too
    EXPECT_EQ(Name(FieldOf(RunOp(Op::LoadEntity(Space, TwoLevels(), u"A000000001", first)), u"PARENT")), u"Rodič 2");
}

TEST_P(EntityLoads, SeveralLoadsTravelAsOneBatch) {
    IPtr<IQxApplicationContext> ctx(new TQxApplicationContext());
    RegisterBackendServices(ctx, IPtr<IService>(Service.get()));
    const TVec<TValues> none = Run::Ops<TValues>(ctx, H.Connection, TVec<TOp<TValues>>());
    EXPECT_TRUE(none.GetCount() == 0);
    EXPECT_TRUE(Service->Names.empty());
    const TVec<TValues> one =
        Run::Ops<TValues>(ctx, H.Connection, TVec<TOp<TValues>>::FromArray({Op::LoadEntity(CAccounts, u"C000000001", false)}));
    ASSERT_EQ(one.GetCount(), 1);
    EXPECT_EQ(Service->Names, std::vector<String>{u"TLoadEntityCmd"});
    const TVec<TValues> two = Run::Ops<TValues>(
        ctx, H.Connection,
        TVec<TOp<TValues>>::FromArray({Op::LoadEntity(Space, TwoLevels(), u"A000000001"), Op::LoadEntity(CAccounts, u"D000000001", false)}));
    ASSERT_EQ(two.GetCount(), 2);
    EXPECT_EQ(Service->Names.back(), u"TBatchCmd");
    EXPECT_EQ(Service->Names.size(), 2u);
    EXPECT_EQ(Name(FieldOf(two.GetItem(0), u"PARENT")), u"Rodič");
    EXPECT_EQ(Name(two.GetItem(1)), u"Sirota");
    // a missing entity ends the whole call
    EXPECT_THROW(Run::Ops<TValues>(ctx, H.Connection,
                                   TVec<TOp<TValues>>::FromArray({Op::LoadEntity(CAccounts, u"C000000001", false),
                                                                  Op::LoadEntity(CAccounts, u"Z000000001", false)})),
                 QxError);
    BackendSvcThreadFinalize();
    Supports<IQxDisposable>(ctx)->Dispose();
}

TEST_P(EntityLoads, NestedLoadCrossesTheLoopbackWire) {
    TQxBackendServer server(IPtr<IService>(H.Service.get()));
    IPtr<IService> remote(new TQxRemoteBackendService(u"127.0.0.1", server.Port()));
    TValues a = Run::Op<TValues>(remote, H.Connection, Op::LoadEntity(Space, TwoLevels(), u"A000000001"));
    EXPECT_EQ(Name(FieldOf(FieldOf(a, u"PARENT"), u"PARENT")), u"Koreň");
    EXPECT_THROW(Run::Op<TValues>(remote, H.Connection, Op::LoadEntity(Space, TwoLevels(), u"A000000001.PARENT")), Exception);
    remote = nullptr;
    server.Stop();
}

TEST_P(EntityLoads, TypedOperationsOfTheEntityCommands) {
    TQxParameters params;
    params.NewFromDataType(dtString, u"ID")->SetAsString(u"F000000001");
    params.NewFromDataType(dtString, u"NAME")->SetAsString(u"Nový");
    params.NewFromDataType(dtFloat, u"AMOUNT")->SetAsFloat(6);
    params.NewFromDataType(dtString, u"PARENT")->SetAsString(u"");
    TOp<TVoid> insert = Op::InsertEntity(CAccounts, u"F000000001", &params);
    IPtr<IRc<TQxInputRowBuffer>> sent = Supports<IInsertEntityCmd>(insert.Cmd())->Params();
    EXPECT_EQ(sent->Get()->Structure()->FindField(u"OBJID"), sent->Get()->Structure()->FieldCount() - 1);
    RunOp(insert);
    EXPECT_EQ(RunOp(Op::EntityCount(CAccounts)), 6);
    EXPECT_TRUE(RunOp(Op::EntityExists(CAccounts, u"F000000001")));
    EXPECT_FALSE(RunOp(Op::EntityExists(CAccounts, u"F000000009")));
    RunOp(Op::UpdateEntity(CAccounts, [](TQxInputRowBuffer* P) {
        P->NewStrData(u"ID", u"F000000001");
        P->NewIntData(u"VER", 1);
        P->NewStrData(u"NAME", u"Zmenený");
        P->NewFloatData(u"AMOUNT", 7, dtFloat);
    }));
    EXPECT_EQ(Name(RunOp(Op::LoadEntity(CAccounts, u"F000000001", false))), u"Zmenený");
    EXPECT_THROW(RunOp(Op::DeleteEntity(CAccounts, u"F000000001", 1)), QxError); // stale version
    RunOp(Op::DeleteEntity(CAccounts, u"F000000001", 2));
    EXPECT_EQ(RunOp(Op::EntityCount(CAccounts)), 5);
    EXPECT_FALSE(RunOp(Op::GetDBVersion()).empty());
    EXPECT_FALSE(RunOp(Op::CreateOID(CAccountClass)).empty());

    TActionItem action = TActionItem::Create(CAccounts, 1, true);
    TActionResult r = RunOp(Op::ExecuteAction(action));
    EXPECT_TRUE(r.IsSelect);
    EXPECT_EQ(Op::ExecuteVoidAction(action).Cmd()->GetClassName(), u"TExecuteActionCmd");
    Service->Names.clear();
    RunOp(Op::ExecuteVoidAction(action));
    EXPECT_EQ(Service->Names, std::vector<String>{u"TExecuteActionCmd"});
    EXPECT_EQ(Op::PrepareAction(action).Cmd()->GetClassName(), u"TPrepareActionCmd");

    // transactions: a rolled-back insert leaves nothing
    RunOp(Op::StartTransaction(taReadCommited));
    RunOp(Op::InsertEntity(CAccounts, EntityHost::Account(u"G000000001", u"Dočasný", 1)));
    RunOp(Op::RollbackTransaction());
    EXPECT_EQ(RunOp(Op::EntityCount(CAccounts)), 5);
    RunOp(Op::StartTransaction(taReadCommited));
    RunOp(Op::InsertEntity(CAccounts, EntityHost::Account(u"G000000001", u"Trvalý", 1)));
    RunOp(Op::CommitTransaction());
    EXPECT_EQ(RunOp(Op::EntityCount(CAccounts)), 6);
    // a handler given another kind of reply fails its conversion
    EXPECT_THROW(Op::EntityCount(CAccounts).Handle()(TEmptyMsg::New()), EIntfCastError);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, EntityLoads, testing::Values(Engine::SQLite, Engine::Firebird), EngineName);
