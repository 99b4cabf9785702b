// The typed operations of the entity commands: each pairs its command with the reading of its reply.
#include "backend/Backend.Db.h"
#include "persist/uParams.h"
#include "runtime/iDisposable.h"

using namespace Core::Types;

namespace {

using TVoid = Core::Types::TVoid;

// Supports gives nil for a reply of another kind; raising here keeps the readers below from
// calling Value on a nil pointer.
IPtr<IValueMsg> ValueOf(const IPtr<IMsg>& AMsg) {
    IPtr<IValueMsg> value = Supports<IValueMsg>(AMsg);
    if (!value) throw EIntfCastError(u"Interface not supported");
    return value;
}

// The same check for replies that carry more than a single value; the caller names the interface
// it expects, as in ReplyAsInBackendDbOps<IExecuteActionMsg>(M).
template <class I> IPtr<I> ReplyAsInBackendDbOps(const IPtr<IMsg>& AMsg) {
    IPtr<I> r = Supports<I>(AMsg);
    if (!r) throw EIntfCastError(u"Interface not supported");
    return r;
}

// AFill runs at once, while the operation is being built, so whatever it refers to has to live no
// longer than this call. Each call fills a buffer of its own.
IPtr<IRc<TQxInputRowBuffer>> Filled(const TProcRef<TQxInputRowBuffer*>& AFill) {
    IPtr<IRc<TQxInputRowBuffer>> buffer = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
    AFill(buffer->Get());
    return buffer;
}

// The returned procedure copies the object ID but keeps AParams as a bare pointer, so it must run
// while the parameters still exist. The insert and update overloads meet this by passing it
// straight to Filled. OBJID is added after the parameters have been taken over.
TProcRef<TQxInputRowBuffer*> FromParams(const String& AObjId, TQxParameters* AParams) {
    return [AObjId, AParams](TQxInputRowBuffer* ABuffer) {
        ABuffer->NewFromParams(AParams);
        ABuffer->NewStrData(u"OBJID", AObjId);
    };
}

} // namespace

TOp<TVoid> Op::StartTransaction(TQxTransactionType ATransactionType) {
    return FromCmd(TStartTransactionCmd::New(ATransactionType));
}
TOp<TVoid> Op::CommitTransaction() { return FromCmd(TCommitTransactionCmd::New()); }
TOp<TVoid> Op::RollbackTransaction() { return FromCmd(TRollbackTransactionCmd::New()); }
TOp<TVoid> Op::SetClientIdentifier(const String& AValue) { return FromCmd(TSetClientIdentifierCmd::New(AValue)); }
TOp<TVoid> Op::CreateDatabase(const TGUID& AConnectionId) { return FromCmd(TCreateDatabaseCmd::New(AConnectionId)); }
TOp<TVoid> Op::DropDatabase(const TGUID& AConnectionId) { return FromCmd(TDropDatabaseCmd::New(AConnectionId)); }
TOp<TVoid> Op::SetRunningTests(bool AValue) { return FromCmd(TSetRunningTestsCmd::New(AValue)); }

// The version goes along with the ID so that the delete can be held to the row the caller knows;
// ExecuteDeleteSQL answers a stale version with QxError 18.
TOp<TVoid> Op::DeleteEntity(const TGUID& APersistClassId, const String& AObjId, Integer AObjVer) {
    return FromCmd(TDeleteEntityCmd::New(APersistClassId, AObjId, AObjVer));
}

TOp<TVoid> Op::InsertEntity(const TGUID& APersistClassId, const IPtr<IRc<TQxInputRowBuffer>>& AParams) {
    return FromCmd(TInsertEntityCmd::New(APersistClassId, AParams));
}
TOp<TVoid> Op::InsertEntity(const TGUID& APersistClassId, const TProcRef<TQxInputRowBuffer*>& AFill) {
    return InsertEntity(APersistClassId, Filled(AFill));
}
// Reaches the buffer form in two steps: FromParams makes a filler, the overload above runs it
// through Filled, and the first overload wraps the finished buffer in the command. AParams is
// therefore read before this returns.
TOp<TVoid> Op::InsertEntity(const TGUID& APersistClassId, const String& AObjId, TQxParameters* AParams) {
    return InsertEntity(APersistClassId, FromParams(AObjId, AParams));
}

TOp<TVoid> Op::UpdateEntity(const TGUID& APersistClassId, const IPtr<IRc<TQxInputRowBuffer>>& AParams) {
    return FromCmd(TUpdateEntityCmd::New(APersistClassId, AParams));
}
// Takes the same route as the insert overloads; two updates built from one filler get separate
// buffers.
TOp<TVoid> Op::UpdateEntity(const TGUID& APersistClassId, const TProcRef<TQxInputRowBuffer*>& AFill) {
    return UpdateEntity(APersistClassId, Filled(AFill));
}
TOp<TVoid> Op::UpdateEntity(const TGUID& APersistClassId, const String& AObjId, TQxParameters* AParams) {
    return UpdateEntity(APersistClassId, FromParams(AObjId, AParams));
}

// The lambda is the reading half of the operation: it receives the command's reply, insists on
// IValueMsg and converts the variant inside. The single-value operations that follow differ in
// their command and in that conversion, to text, Integer or Boolean.
TOp<String> Op::CreateOID(const TGUID& AClassId) {
    return TOp<String>::Create(TCreateOIDCmd::New(AClassId), [](IPtr<IMsg> M) { return VarToStr(ValueOf(M)->Value()); });
}
TOp<String> Op::GetDBVersion() {
    return TOp<String>::Create(TGetDBVersionCmd::New(), [](IPtr<IMsg> M) { return VarToStr(ValueOf(M)->Value()); });
}
TOp<String> Op::TestConnection(const String& AConnectionParams) {
    return TOp<String>::Create(TTestConnectionCmd::New(AConnectionParams),
                               [](IPtr<IMsg> M) { return VarToStr(ValueOf(M)->Value()); });
}
TOp<Integer> Op::EntityCount(const TGUID& APersistClassId) {
    return TOp<Integer>::Create(TEntityCountCmd::New(APersistClassId),
                                [](IPtr<IMsg> M) { return ValueOf(M)->Value().AsInteger(); });
}
TOp<bool> Op::EntityExists(const TGUID& APersistClassId, const String& AObjId) {
    return TOp<bool>::Create(TEntityExistsCmd::New(APersistClassId, AObjId),
                             [](IPtr<IMsg> M) { return ValueOf(M)->Value().AsBoolean(); });
}

TOp<TActionResult> Op::ExecuteAction(const TActionItem& AAction) {
    return TOp<TActionResult>::Create(TExecuteActionCmd::New(AAction),
                                      [](IPtr<IMsg> M) { return ReplyAsInBackendDbOps<IExecuteActionMsg>(M)->Result(); });
}
// Builds the operation of ExecuteAction and drops its TActionResult, for callers who want the
// effect and not the rows.
TOp<TVoid> Op::ExecuteVoidAction(const TActionItem& AAction) { return Void(ExecuteAction(AAction)); }
TOp<TActionResult> Op::PrepareAction(const TActionItem& AAction) {
    return TOp<TActionResult>::Create(TPrepareActionCmd::New(AAction),
                                      [](IPtr<IMsg> M) { return ReplyAsInBackendDbOps<IPrepareActionMsg>(M)->Result(); });
}
// The previous result is the whole input of the command, and the reply is read exactly as for
// ExecuteAction, so each result can be handed back here to ask for the next portion.
TOp<TActionResult> Op::ExecuteActionNextData(const TActionResult& APrevious) {
    return TOp<TActionResult>::Create(IPtr<ICmd>(TExecuteActionNextDataCmd::New(APrevious)),
                                      [](IPtr<IMsg> M) { return ReplyAsInBackendDbOps<IExecuteActionMsg>(M)->Result(); });
}
