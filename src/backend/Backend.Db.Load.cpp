/*
 * Builds operations that load an entity and the entities its query refers to, and turns the
 * replies into IEntityValues. LoadLevel calls itself for each query field and nests the resulting
 * loads under their parent's. Building sends nothing by itself: the lambdas handle the replies
 * later, which is why they capture by value. They share the optional cache and a table of rows
 * still under construction, which lets a reference back to an upper level be answered without
 * endless nesting.
 */
#include "backend/Backend.Db.Load.h"

#include <map>
#include <memory>
#include <mutex>

#include "backend/Backend.Db.h"
#include "business/iBusinessObjects.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"

using namespace Core::Types;

namespace {

using TValues = IPtr<IEntityValues>;
using TCache = IPtr<IQxDictionary<String, TValues>>;
using TEntityProc = TProcRef<IPtr<IEntity>>;
using TChild = Core::Types::TPair<TVec<TEntityValuesField>, TVec<TEntityProc>>;
// The rows of the levels above whose values are still being built, by row key: the backend answers a row it
// sent earlier in the same reply with its key, before the client could put the values into its cache.
// (An operation may be run by two threads at once: the table has a lock.)
struct TRowsTable {
    std::mutex Lock;
    std::map<String, IPtr<IRc<TQxRowBuffer>>> Rows;
};
using TRowsInReply = std::shared_ptr<TRowsTable>;

[[noreturn]] void RaiseNotFound(const TGUID& APersistClassId, const String& AObjId) {
    throw QxError(1107, u"Objekt sa nenašiel. PersistCLSID: %s, OID: %s", esSerious,
                  {QRLGuid::Pack(APersistClassId), AObjId});
}

TMaybe<TValues> FromCache(const TCache& ACache, const String& AKey, const TRowsInReply& ARows) {
    // a row that refers back to a level above (itself, or a cycle): the row this reply carries, its values of
    // its own without fields; the cache may still hold an older copy from an earlier call
    IPtr<IRc<TQxRowBuffer>> row;
    {
        // The lock covers only the lookup. The row is copied out as a counted reference, so the
        // values are built without holding up another thread.
        std::lock_guard<std::mutex> g(ARows->Lock);
        auto it = ARows->Rows.find(AKey);
        if (it != ARows->Rows.end()) row = it->second;
    }
    if (row) return Maybe::Just<TValues>(MakeIntf<IEntityValues, TEntityValues>(row, TEntityProc(), TVec<TEntityValuesField>()));
    TValues values;
    if (ACache && ACache->TryGetValue(AKey, values)) return Maybe::Just<TValues>(values);
    return Maybe::Nothing<TValues>();
}

TValues Remember(const TCache& ACache, const String& AKey, const TValues& AValues) {
    // a row the backend sent again is the newer one
    if (ACache) ACache->AddOrSetValue(AKey, AValues);
    return AValues;
}

// Never returns null: a reply of another kind raises here, so callers can use the message
// directly.
template <class I> IPtr<I> ReplyAs(const IPtr<IMsg>& AMsg) {
    IPtr<I> r = Supports<I>(AMsg);
    if (!r) throw EIntfCastError(u"Interface not supported");
    return r;
}

} // namespace

TEntityProc JoinEntityProcs(const TVec<TEntityProc>& AProcs) {
    // The lambda keeps its own copy of the list, since it runs long after the caller's vector is
    // gone. Empty procedures are skipped.
    return [AProcs](IPtr<IEntity> AEntity) {
        for (const TEntityProc& proc : AProcs)
            if (proc) proc(AEntity);
    };
}

namespace {

TOp<TMaybe<TValues>> LoadLevel(const IPtr<IQxObjectSpace>& AObjectSpace, const IPtr<IEntityQuery>& AQuery,
                               const String& AObjId, const TMaybe<String>& AParentKey, const TCache& ACache,
                               const TRowsInReply& ARows) {
    QX_ASSERT(AObjectSpace && AQuery);
    // The dummy object serves only to ask the class for its additional load operations; no loaded
    // data goes into it.
    IPtr<IEntity> entity = AObjectSpace->GetDummyObject(AQuery->GetClassId());
    if (!entity) throw EIntfCastError(u"Interface not supported");
    // below the top the object ID is the parent row's column, named as the variable the backend resolves
    const String loadKey = AParentKey.GetIsJust() ? AParentKey.fValue + u"." + AObjId : AObjId;
    const TVec<TOp<TEntityProc>> extra = entity->GetLoadOps(loadKey);
    const TVec<TEntityQueryField> fields = AQuery->GetFields();
    // Having a cache decides what is asked for: without one the command is told so, because a
    // reply holding only a key could not be resolved.
    const bool cached = static_cast<bool>(ACache);
    IPtr<ICmd> load = TLoadEntityCmd::New(AQuery->GetPersistClassId(), loadKey, cached);

    // A level with nothing below it needs no nesting. Its row is not entered in the table either,
    // as no deeper level could refer back to it.
    if (fields.GetCount() == 0 && extra.GetCount() == 0) {
        return TOp<TMaybe<TValues>>::Create(load, [ACache, ARows](IPtr<IMsg> M) -> TMaybe<TValues> {
            if (IPtr<ICachedMsg> c = Supports<ICachedMsg>(M)) return FromCache(ACache, c->Key(), ARows);
            if (Supports<IEmptyMsg>(M)) return Maybe::Nothing<TValues>();
            IPtr<ILoadEntityMsg> msg = ReplyAs<ILoadEntityMsg>(M);
            TValues values = MakeIntf<IEntityValues, TEntityValues>(msg->Row(), TEntityProc(), TVec<TEntityValuesField>());
            return Maybe::Just<TValues>(Remember(ACache, msg->Key(), values));
        });
    }

    TOp<TParentResult> parent = TOp<TParentResult>::Create(load, [ARows](IPtr<IMsg> M) {
        IPtr<ILoadEntityMsg> msg = ReplyAs<ILoadEntityMsg>(M);
        // read before the levels below it
        {
            // Entered before the child replies are read, so that a child pointing back to this row
            // finds it in FromCache.
            std::lock_guard<std::mutex> g(ARows->Lock);
            ARows->Rows[msg->Key()] = msg->Row();
        }
        return TParentResult{msg->Row(), msg->Key()};
    });
    std::vector<TOp<TEntityValuesField>> fieldOps;
    // Each child gets only this level's own AObjId as parent key. For object "42" with field
    // Partner and below it Country, the load keys are "42", "42.Partner" and "Partner.Country".
    for (const TEntityQueryField& field : fields) {
        const String name = field.fName;
        fieldOps.push_back(Op::Map<TMaybe<TValues>, TEntityValuesField>(
            LoadLevel(AObjectSpace, field.fQuery, name, Maybe::Just<String>(AObjId), ACache, ARows),
            [name](TMaybe<TValues> AValues) { return TEntityValuesField::Create(name, AValues); }));
    }
    // The pair keeps field values first and the procedures of the extra operations second; the
    // lambda below reads them in that order.
    TOp<TChild> child = Op::Zip(Op::Join(TVec<TOp<TEntityValuesField>>::FromArray(fieldOps)), Op::Join(extra));
    return Op::Map<TNestedResult<TParentResult, TChild>, TMaybe<TValues>>(
        Op::Nested(AObjId, parent, child), [ACache, ARows](TNestedResult<TParentResult, TChild> R) -> TMaybe<TValues> {
            // A key here means that the backend sent no row for this level, so its children were
            // not loaded and the values must come from the table or the cache.
            if (R.Key().GetIsJust()) return FromCache(ACache, R.Key().fValue, ARows);
            if (!R.Parent().GetIsJust() || !R.Child().GetIsJust()) return Maybe::Nothing<TValues>();
            const TParentResult& p = R.Parent().fValue;
            const TChild& c = R.Child().fValue;
            TValues values = MakeIntf<IEntityValues, TEntityValues>(p.Buffer, JoinEntityProcs(c.fSecond), c.fFirst);
            {
                // Removed once the full values exist. FromCache looks in the table first, so an
                // entry left behind would keep hiding the cached values with a version that has no
                // fields.
                std::lock_guard<std::mutex> g(ARows->Lock);
                ARows->Rows.erase(p.Key);
            }
            return Maybe::Just<TValues>(Remember(ACache, p.Key, values));
        });
}

} // namespace

TOp<TMaybe<TValues>> MakeLoadEntityOp(const IPtr<IQxObjectSpace>& AObjectSpace, const IPtr<IEntityQuery>& AQuery,
                                      const String& AObjId, const TMaybe<String>& AParentKey, const TCache& ACache) {
    // Every operation gets its own table, kept alive by the lambdas that share it, so rows of
    // different loads do not mix.
    return LoadLevel(AObjectSpace, AQuery, AObjId, AParentKey, ACache, std::make_shared<TRowsTable>());
}

TOp<TValues> Op::LoadEntity(const IPtr<IQxObjectSpace>& AObjectSpace, const IPtr<IEntityQuery>& AQuery,
                            const String& AObjId, const TCache& ACache) {
    // Read now so that the lambda needs to hold just the ID for its error message and not the
    // query.
    const TGUID persist = AQuery->GetPersistClassId();
    return Map<TMaybe<TValues>, TValues>(MakeLoadEntityOp(AObjectSpace, AQuery, AObjId, Maybe::Nothing<String>(), ACache),
                                         [persist, AObjId](TMaybe<TValues> V) {
                                             // Nothing also covers a cached reply whose key is
                                             // absent from ACache, so that case raises the same
                                             // error as a missing object.
                                             if (!V.GetIsJust()) RaiseNotFound(persist, AObjId);
                                             return V.fValue;
                                         });
}

TOp<TValues> Op::LoadEntity(const IPtr<IQxObjectSpace>& AObjectSpace, const IPtr<IEntityQuery>& AQuery,
                            const String& AObjId) {
    // The null cache makes the commands ask for full rows.
    return LoadEntity(AObjectSpace, AQuery, AObjId, nullptr);
}

// Loads a single row without a query, hence with no referenced entities and a procedure that does
// nothing.
TOp<TValues> Op::LoadEntity(const TGUID& APersistClassId, const String& AObjId, bool ACached) {
    return TOp<TValues>::Create(TLoadEntityCmd::New(APersistClassId, AObjId, ACached),
                                [APersistClassId, AObjId](IPtr<IMsg> M) -> TValues {
                                    if (Supports<IEmptyMsg>(M)) RaiseNotFound(APersistClassId, AObjId);
                                    // this form keeps no cache: a cached reply cannot be answered
                                    IPtr<ILoadEntityMsg> msg = Supports<ILoadEntityMsg>(M);
                                    QX_ASSERT_MSG(static_cast<bool>(msg), u"Unexpected reply to an entity load");
                                    return MakeIntf<IEntityValues, TEntityValues>(
                                        msg->Row(), [](IPtr<IEntity>) {}, TVec<TEntityValuesField>());
                                });
}
