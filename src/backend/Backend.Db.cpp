/*
 * Turns database requests into command objects that give the same result whether they run in
 * process or arrive over the wire. A command gets its fields from New or from Deserialize, and Run
 * then uses them in a call on the context's session, its connection or one of the SQL functions
 * and wraps the outcome in a message. Serialize and Deserialize form a pair that handles the same
 * fields in the same order with no tags between them, so a change to one needs the same change in
 * the other. Single-entity writes and counts go through Transaction::Run, while loads, existence
 * tests and actions call their SQL functions directly.
 */
#include "backend/Backend.Db.h"

#include "runtime/iQRLGuids.h"
#include "runtime/uCoreFunc.h"

using namespace Core::Types;

namespace {

// Loads into a newly made buffer, so a command read from the wire shares its parameters with no
// other command. It is the counterpart of WriteInputBuffer and must read just what NetSaveS wrote.
IPtr<IRc<TQxInputRowBuffer>> ReadInputBuffer(const IPtr<IQxTCPReader>& AReader) {
    IPtr<IRc<TQxInputRowBuffer>> buffer = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
    buffer->Get()->NetLoad(AReader);
    return buffer;
}

void WriteInputBuffer(const IPtr<IQxTCPWriter>& AWriter, const IPtr<IRc<TQxInputRowBuffer>>& ABuffer) {
    // The wire form has no marker for a missing buffer, and ReadInputBuffer always expects one, so
    // a command without parameters must carry an empty buffer rather than a null pointer.
    QX_ASSERT(ABuffer);
    ABuffer->Get()->NetSaveS(AWriter);
}

// The macro and object-ID parameters that an action command adds to its statement's input.
void AddActionParams(const IPtr<IContext>& AContext, TActionItem& AAction) {
    // Emptiness is tested on the text as given, before it is resolved. A name whose variable is
    // null therefore still adds OBJID, with an empty string as its value, while an absent or empty
    // ID adds no parameter at all.
    if (AAction.ObjId.GetIsJust() && !AAction.ObjId.fValue.empty())
        AAction.Params->Get()->NewStrData(u"OBJID", ResolveObjId(AContext, AAction.ObjId.fValue));
    // The whole name, with the at sign and braces, is the parameter's key; empty text adds
    // nothing.
    if (!AAction.SQL.empty()) AAction.Params->Get()->NewStrData(u"@{SQL}", AAction.SQL);
}

// The action a command runs: its own copy of the parameters (a command may run more than once, and in
// process the caller still holds the buffer), with the object-ID and macro parameters added.
TActionItem ActionToRun(const IPtr<IContext>& AContext, const TActionItem& AItem) {
    // Copying the item copies the Params pointer and not the buffer behind it, so until the next
    // line the copy still refers to the caller's parameters.
    TActionItem action = AItem;
    // The new buffer is made even when the item has no parameters, because AddActionParams
    // dereferences Params without a test.
    action.Params = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
    if (AItem.Params) action.Params->Get()->Assign(AItem.Params->Get());
    // Must follow the Assign above, so that the additions join the copied values in the new buffer
    // and never reach the command's own item.
    AddActionParams(AContext, action);
    return action;
}

} // namespace

// Asks the environment once, with the whole text as the name. For example, if "P.Partner" has the
// value "42" the result is "42"; if the environment has no such name, the result is "P.Partner"
// itself.
String ResolveObjId(const IPtr<IContext>& AContext, const String& AObjId) {
    IPtr<IEnv> env = AContext->GetEnv();
    // A context without an environment is treated like one that does not know the name, so the
    // text is used as the ID.
    const Variant v = env ? env->Apply(AObjId) : Unassigned();
    // Empty and null must be told apart here: empty means the name is unknown and the text stands,
    // null means the variable exists but refers to no object.
    if (VarIsEmpty(v)) return AObjId;
    return VarIsNull(v) ? String() : VarToStr(v);
}

// ---- transactions ----------------------------------------------------------------------------------------

IPtr<IStartTransactionCmd> TStartTransactionCmd::New(TQxTransactionType ATransactionType) {
    auto* c = new TStartTransactionCmd();
    c->fTransactionType = ATransactionType;
    return IPtr<IStartTransactionCmd>(c);
}
// Leaves the transaction open when it returns. It is ended by a later commit or rollback command,
// which must run against the same session because all three act on that session's connection.
IPtr<IMsg> TStartTransactionCmd::Run(const IPtr<IContext>& AContext) {
    AContext->GetSession()->GetConnection()->StartTransaction(fTransactionType);
    return TEmptyMsg::New();
}
void TStartTransactionCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteInteger(fTransactionType); }
void TStartTransactionCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    // The type travels as a plain integer, so the value read could be any number. It is checked
    // against the first and last enumerators before the cast, and the field keeps its old value
    // when the error (unknown transaction type) is thrown.
    const Integer v = AReader->ReadInteger();
    if (v < taReadCommited || v > taBackup) throw TError(u"Neznámy typ transakcie " + IntToStr(v) + u".");
    fTransactionType = static_cast<TQxTransactionType>(v);
}

IPtr<ICommitTransactionCmd> TCommitTransactionCmd::New() { return IPtr<ICommitTransactionCmd>(new TCommitTransactionCmd()); }
IPtr<IMsg> TCommitTransactionCmd::Run(const IPtr<IContext>& AContext) {
    AContext->GetSession()->GetConnection()->Commit();
    return TEmptyMsg::New();
}

IPtr<IRollbackTransactionCmd> TRollbackTransactionCmd::New() {
    return IPtr<IRollbackTransactionCmd>(new TRollbackTransactionCmd());
}
IPtr<IMsg> TRollbackTransactionCmd::Run(const IPtr<IContext>& AContext) {
    AContext->GetSession()->GetConnection()->Rollback();
    return TEmptyMsg::New();
}

// ---- loads -----------------------------------------------------------------------------------------------

IPtr<ILoadEntityCmd> TLoadEntityCmd::New(const TGUID& APersistClassId, const String& AObjId, bool ACached) {
    auto* c = new TLoadEntityCmd();
    c->fPersistClassId = APersistClassId;
    c->fObjId = AObjId;
    c->fCached = ACached;
    return IPtr<ILoadEntityCmd>(c);
}
// Replies in one of three ways: an empty message when there is no ID or no row, a cached message
// with the key alone when the context already lists the entity, or the row together with its key.
IPtr<IMsg> TLoadEntityCmd::Run(const IPtr<IContext>& AContext) {
    // Resolved on each run and not stored back, so the same command can name a different object
    // when the environment has changed.
    const String id = ResolveObjId(AContext, fObjId);
    if (IsEmptyOID(id)) return TEmptyMsg::New();
    // The class is part of the key because IDs are compared as text: the same ID under two classes
    // must give two entries. The resolved ID is used, so a variable and a literal that mean the
    // same object share one key.
    const String key = QRLGuid::Pack(fPersistClassId) + id;
    // A null set stands for no caching, either because the command did not ask for it or because
    // the context keeps no keys; both later uses test for it.
    IPtr<IQxHashSet<String>> keys = fCached ? AContext->GetCachedKeys() : nullptr;
    // Returns before any SQL runs, so the reply says nothing about changes made to the row since
    // its key was added.
    if (keys && keys->Contains(key)) return TCachedMsg::New(key);
    IPtr<IRc<TQxRowBuffer>> row = ExecuteLoadSQL(AContext, fPersistClassId, id);
    if (!row) return TEmptyMsg::New();
    IPtr<IMsg> msg = TLoadEntityMsg::New(row, key);
    // Added last, after the row was found and its message built. A missing row or an exception
    // leaves the key out, so the next load asks the database again instead of answering that the
    // entity is cached.
    if (keys) keys->Add(key);
    return msg;
}
void TLoadEntityCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteGuid(fPersistClassId);
    AWriter->WriteString(fObjId);
    AWriter->WriteBoolean(fCached);
}
void TLoadEntityCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fPersistClassId = AReader->ReadGuid();
    fObjId = AReader->ReadString();
    fCached = AReader->ReadBoolean();
}

IPtr<IEntityExistsCmd> TEntityExistsCmd::New(const TGUID& APersistClassId, const String& AObjId) {
    auto* c = new TEntityExistsCmd();
    c->fPersistClassId = APersistClassId;
    c->fObjId = AObjId;
    return IPtr<IEntityExistsCmd>(c);
}
// Uses the same load statement as TLoadEntityCmd and tests whether a row came back. It does not
// look at the cached keys, so the answer comes from the database; an empty ID answers false
// without a query.
IPtr<IMsg> TEntityExistsCmd::Run(const IPtr<IContext>& AContext) {
    const String id = ResolveObjId(AContext, fObjId);
    if (IsEmptyOID(id)) return TValueMsg::New(Variant(false));
    // The cast turns the row pointer into a plain bool, so the variant holds true or false and not
    // the row.
    return TValueMsg::New(Variant(static_cast<bool>(ExecuteLoadSQL(AContext, fPersistClassId, id))));
}
void TEntityExistsCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteGuid(fPersistClassId);
    AWriter->WriteString(fObjId);
}
void TEntityExistsCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fPersistClassId = AReader->ReadGuid();
    fObjId = AReader->ReadString();
}

// ---- writes and counts -----------------------------------------------------------------------------------

IPtr<IDeleteEntityCmd> TDeleteEntityCmd::New(const TGUID& APersistClassId, const String& AObjId, Integer AObjVer) {
    auto* c = new TDeleteEntityCmd();
    c->fPersistClassId = APersistClassId;
    c->fObjId = AObjId;
    c->fObjVer = AObjVer;
    return IPtr<IDeleteEntityCmd>(c);
}
IPtr<IMsg> TDeleteEntityCmd::Run(const IPtr<IContext>& AContext) {
    // Transaction::Run needs a result type, so the lambda returns a true that is then ignored. A
    // failed delete shows itself only by an exception, which skips the empty reply below.
    Transaction::Run<bool>(
        AContext,
        [&]() {
            ExecuteDeleteSQL(AContext, fPersistClassId, fObjId, fObjVer);
            return true;
        },
        false);
    return TEmptyMsg::New();
}
void TDeleteEntityCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteGuid(fPersistClassId);
    AWriter->WriteString(fObjId);
    AWriter->WriteInteger(fObjVer);
}
void TDeleteEntityCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fPersistClassId = AReader->ReadGuid();
    fObjId = AReader->ReadString();
    fObjVer = AReader->ReadInteger();
}

IPtr<IInsertEntityCmd> TInsertEntityCmd::New(const TGUID& APersistClassId, const IPtr<IRc<TQxInputRowBuffer>>& AParams) {
    auto* c = new TInsertEntityCmd();
    c->fPersistClassId = APersistClassId;
    c->fParams = AParams;
    return IPtr<IInsertEntityCmd>(c);
}
// Passes the command's own buffer to the insert without copying it, unlike the actions, which work
// on a copy made by ActionToRun.
IPtr<IMsg> TInsertEntityCmd::Run(const IPtr<IContext>& AContext) {
    Transaction::Run<bool>(
        AContext,
        [&]() {
            ExecuteInsertSQL(AContext, fPersistClassId, fParams);
            return true;
        },
        false);
    return TEmptyMsg::New();
}

IPtr<IUpdateEntityCmd> TUpdateEntityCmd::New(const TGUID& APersistClassId, const IPtr<IRc<TQxInputRowBuffer>>& AParams) {
    auto* c = new TUpdateEntityCmd();
    c->fPersistClassId = APersistClassId;
    c->fParams = AParams;
    return IPtr<IUpdateEntityCmd>(c);
}
// Differs from the insert only in the statement it calls; which object is updated has to come from
// the parameters, as the command has no ID field of its own.
IPtr<IMsg> TUpdateEntityCmd::Run(const IPtr<IContext>& AContext) {
    Transaction::Run<bool>(
        AContext,
        [&]() {
            ExecuteUpdateSQL(AContext, fPersistClassId, fParams);
            return true;
        },
        false);
    return TEmptyMsg::New();
}
// Writes the class first and the row second. Insert and update share this form, so only the class
// name sent ahead of the fields tells them apart.
template <class I> void TEntityRowCmdOf<I>::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteGuid(fPersistClassId);
    WriteInputBuffer(AWriter, fParams);
}
template <class I> void TEntityRowCmdOf<I>::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fPersistClassId = AReader->ReadGuid();
    fParams = ReadInputBuffer(AReader);
}
// These instantiations must stay below the member definitions, which other source files cannot
// see. Another command built on the template needs its own line here, or its Serialize and
// Deserialize will not link.
template class TEntityRowCmdOf<IInsertEntityCmd>;
template class TEntityRowCmdOf<IUpdateEntityCmd>;

IPtr<IEntityCountCmd> TEntityCountCmd::New(const TGUID& APersistClassId) {
    auto* c = new TEntityCountCmd();
    c->fPersistClassId = APersistClassId;
    return IPtr<IEntityCountCmd>(c);
}
IPtr<IMsg> TEntityCountCmd::Run(const IPtr<IContext>& AContext) {
    // The count is the result of the lambda itself, so Transaction::Run carries it out as an
    // Integer and no captured variable is needed.
    const Integer n = Transaction::Run<Integer>(
        AContext, [&]() { return ExecuteCountSQL(AContext, fPersistClassId); }, false);
    return TValueMsg::New(Variant(static_cast<int>(n)));
}
void TEntityCountCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteGuid(fPersistClassId); }
void TEntityCountCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fPersistClassId = AReader->ReadGuid(); }

// ---- actions ---------------------------------------------------------------------------------------------

IPtr<IExecuteActionCmd> TExecuteActionCmd::New(const TActionItem& AAction) {
    auto* c = new TExecuteActionCmd();
    c->fAction = AAction;
    return IPtr<IExecuteActionCmd>(c);
}
// The presence of BatchRows alone selects the batch statement. Both branches get the same prepared
// copy and give a TActionResult, so the caller receives one kind of message either way.
IPtr<IMsg> TExecuteActionCmd::Run(const IPtr<IContext>& AContext) {
    TActionItem action = ActionToRun(AContext, fAction);
    const TActionResult result =
        action.BatchRows ? ExecuteBatchActionSQL(AContext, action) : ExecuteActionSQL(AContext, action);
    return TExecuteActionMsg::New(result);
}
void TExecuteActionCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { fAction.Serialize(AWriter); }
void TExecuteActionCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fAction.Deserialize(AReader); }

IPtr<IPrepareActionCmd> TPrepareActionCmd::New(const TActionItem& AAction) {
    auto* c = new TPrepareActionCmd();
    c->fAction = AAction;
    return IPtr<IPrepareActionCmd>(c);
}
// Prepares the action with the same added parameters that TExecuteActionCmd would use, so both see
// the same input for the same item and environment.
IPtr<IMsg> TPrepareActionCmd::Run(const IPtr<IContext>& AContext) {
    TActionItem action = ActionToRun(AContext, fAction);
    return TPrepareActionMsg::New(PrepareActionSQL(AContext, action));
}
void TPrepareActionCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { fAction.Serialize(AWriter); }
void TPrepareActionCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fAction.Deserialize(AReader); }

IPtr<IExecuteActionNextDataCmd> TExecuteActionNextDataCmd::New(const TActionResult& AAction) {
    auto* c = new TExecuteActionNextDataCmd();
    c->fAction = AAction;
    return IPtr<IExecuteActionNextDataCmd>(c);
}
// Continues from an earlier result instead of an action item, so no parameters are added here. The
// reply has the same message type as the first execution, and its result can serve as the start of
// the next request.
IPtr<IMsg> TExecuteActionNextDataCmd::Run(const IPtr<IContext>& AContext) {
    return TExecuteActionMsg::New(ExecuteActionNextData(AContext, fAction));
}
void TExecuteActionNextDataCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { fAction.Serialize(AWriter); }
void TExecuteActionNextDataCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fAction.Deserialize(AReader); }

// ---- object IDs and administration -----------------------------------------------------------------------

IPtr<ICreateOIDCmd> TCreateOIDCmd::New(const TGUID& AClassId) {
    auto* c = new TCreateOIDCmd();
    c->fClassId = AClassId;
    return IPtr<ICreateOIDCmd>(c);
}
// Takes the new ID from the session, not from its connection, and returns it as a value; no entity
// is inserted.
IPtr<IMsg> TCreateOIDCmd::Run(const IPtr<IContext>& AContext) {
    return TValueMsg::New(Variant(AContext->GetSession()->CreateOID(fClassId)));
}
void TCreateOIDCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteGuid(fClassId); }
void TCreateOIDCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fClassId = AReader->ReadGuid(); }

IPtr<IGetDBVersionCmd> TGetDBVersionCmd::New() { return IPtr<IGetDBVersionCmd>(new TGetDBVersionCmd()); }
IPtr<IMsg> TGetDBVersionCmd::Run(const IPtr<IContext>& AContext) {
    return TValueMsg::New(Variant(AContext->GetSession()->GetConnection()->GetDBVersion()));
}

IPtr<ISetClientIdentifierCmd> TSetClientIdentifierCmd::New(const String& AValue) {
    auto* c = new TSetClientIdentifierCmd();
    c->fValue = AValue;
    return IPtr<ISetClientIdentifierCmd>(c);
}
// Acts on the session's connection as a whole, so it is not tied to a single statement or entity.
IPtr<IMsg> TSetClientIdentifierCmd::Run(const IPtr<IContext>& AContext) {
    AContext->GetSession()->GetConnection()->SetClientIdentifier(fValue);
    return TEmptyMsg::New();
}
void TSetClientIdentifierCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteString(fValue); }
void TSetClientIdentifierCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fValue = AReader->ReadString(); }

IPtr<ICreateDatabaseCmd> TCreateDatabaseCmd::New(const TGUID& AConnectionId) {
    auto* c = new TCreateDatabaseCmd();
    c->fConnectionId = AConnectionId;
    return IPtr<ICreateDatabaseCmd>(c);
}
// The ID is a GUID in the command and on the wire but text for the session, hence the conversion
// at the call. TDropDatabaseCmd does the same.
IPtr<IMsg> TCreateDatabaseCmd::Run(const IPtr<IContext>& AContext) {
    AContext->GetSession()->CreateDatabase(GUIDToString(fConnectionId));
    return TEmptyMsg::New();
}
void TCreateDatabaseCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteGuid(fConnectionId); }
void TCreateDatabaseCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fConnectionId = AReader->ReadGuid(); }

IPtr<IDropDatabaseCmd> TDropDatabaseCmd::New(const TGUID& AConnectionId) {
    auto* c = new TDropDatabaseCmd();
    c->fConnectionId = AConnectionId;
    return IPtr<IDropDatabaseCmd>(c);
}
IPtr<IMsg> TDropDatabaseCmd::Run(const IPtr<IContext>& AContext) {
    AContext->GetSession()->DropDatabase(GUIDToString(fConnectionId));
    return TEmptyMsg::New();
}
void TDropDatabaseCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteGuid(fConnectionId); }
void TDropDatabaseCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fConnectionId = AReader->ReadGuid(); }

IPtr<ISetRunningTestsCmd> TSetRunningTestsCmd::New(bool AIsRunning) {
    auto* c = new TSetRunningTestsCmd();
    c->fIsRunning = AIsRunning;
    return IPtr<ISetRunningTestsCmd>(c);
}
IPtr<IMsg> TSetRunningTestsCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<ISession> session = AContext->GetSession();
    session->SetRunningTests(fIsRunning);
    // The flag is set first, so RunningTestsStarted already finds the session in test mode.
    // Switching the mode off only clears the flag and makes no matching call.
    if (fIsRunning) session->RunningTestsStarted();
    return TEmptyMsg::New();
}
void TSetRunningTestsCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteBoolean(fIsRunning); }
void TSetRunningTestsCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fIsRunning = AReader->ReadBoolean(); }

IPtr<ITestConnectionCmd> TTestConnectionCmd::New(const String& AConnectionParams) {
    auto* c = new TTestConnectionCmd();
    c->fConnectionParams = AConnectionParams;
    return IPtr<ITestConnectionCmd>(c);
}
// The outcome of the test is returned as a value message; the parameters are passed on just as
// they were given.
IPtr<IMsg> TTestConnectionCmd::Run(const IPtr<IContext>& AContext) {
    return TValueMsg::New(Variant(AContext->GetSession()->TestConnection(fConnectionParams)));
}
void TTestConnectionCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteString(fConnectionParams); }
void TTestConnectionCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) { fConnectionParams = AReader->ReadString(); }

// A command is identified on the wire by its class name, so a new command class has to be added to
// this list as well as declared. The reply messages are registered separately by the last call.
void InitializeBackendDb() {
    TCmd::Register({CmdClassOf<TStartTransactionCmd>(), CmdClassOf<TCommitTransactionCmd>(),
                    CmdClassOf<TRollbackTransactionCmd>(), CmdClassOf<TLoadEntityCmd>(), CmdClassOf<TEntityExistsCmd>(),
                    CmdClassOf<TDeleteEntityCmd>(), CmdClassOf<TInsertEntityCmd>(), CmdClassOf<TUpdateEntityCmd>(),
                    CmdClassOf<TEntityCountCmd>(), CmdClassOf<TExecuteActionCmd>(), CmdClassOf<TExecuteActionNextDataCmd>(),
                    CmdClassOf<TCreateOIDCmd>(), CmdClassOf<TGetDBVersionCmd>(), CmdClassOf<TSetClientIdentifierCmd>(),
                    CmdClassOf<TCreateDatabaseCmd>(), CmdClassOf<TDropDatabaseCmd>(), CmdClassOf<TPrepareActionCmd>(),
                    CmdClassOf<TSetRunningTestsCmd>(), CmdClassOf<TTestConnectionCmd>()});
    RegisterEntityMessages();
}
