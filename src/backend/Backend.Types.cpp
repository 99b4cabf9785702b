/*
 * Implements the basic backend commands and the messages that answer them, together with the form
 * both take on the connection. A command or message is written as its class name followed by its
 * own fields; the reader looks the name up in a registry, creates the object and lets it read
 * those fields, recursing where one holds others. InitializeBackendTypes must have filled the
 * registries before anything is read. The stream carries no field names, so each Serialize and its
 * Deserialize must keep the same order. Commands run on the context they are given, and a nested
 * one passes its parent's reply to its child through the environment.
 */
#include "backend/Backend.Types.h"

#include <map>
#include <memory>

#include "persist/uParams.h"
#include "runtime/iDisposable.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iQRLGuids.h"

using namespace Core::Types;

namespace {

// Orders names without regard to case, so two spellings that differ only in case are one key in
// the registries.
struct TCaseInsensitiveLess {
    bool operator()(const String& A, const String& B) const { return CompareText(A, B) < 0; }
};

// Filled at start-up, only read afterwards.
std::unique_ptr<std::map<String, TCmdClass, TCaseInsensitiveLess>> GCmdRegistry;
std::unique_ptr<std::map<String, TMsgClass, TCaseInsensitiveLess>> GMsgRegistry;

// Writes the count and then the items, the layout that the Deserialize methods of the batch
// command and batch message read back.
template <class T> void WriteArray(const IPtr<IQxTCPWriter>& AWriter, const TVec<T>& AItems,
                                   void (*AWriteItem)(const IPtr<IQxTCPWriter>&, const T&)) {
    AWriter->WriteInteger(AItems.GetCount());
    for (const T& item : AItems) AWriteItem(AWriter, item);
}

// Commands and messages read from a peer may nest (batches, nested and lock-guarded commands); a depth
// far beyond any real request is refused before the reader's recursion exhausts the stack.
constexpr int CMaxReadDepth = 256;
// One counter per thread, shared by commands and messages, so mixed nesting adds up to one depth.
thread_local int GReadDepth = 0;

struct TReadDepthGuard {
    TReadDepthGuard() {
        if (++GReadDepth > CMaxReadDepth) {
            // A constructor that throws gets no destructor call, so the increment must be undone
            // here. Depth 256 still passes and 257 is refused; without this step each refusal
            // would leave the thread one level poorer for good.
            --GReadDepth;
            throw ETCPProtocolError(u"Backend commands or messages nested too deeply");
        }
    }
    ~TReadDepthGuard() { --GReadDepth; }
};

void WriteCmdItem(const IPtr<IQxTCPWriter>& W, const IPtr<ICmd>& C) { TCmd::SerializeTo(W, C); }
void WriteMsgItem(const IPtr<IQxTCPWriter>& W, const IPtr<IMsg>& M) { TMsg::SerializeTo(W, M); }

} // namespace

// Reads a length sent by the peer. Zero is valid and gives an empty list, while a negative number
// is refused, as the reading loops would otherwise take it for an empty list and leave the stream
// out of step.
Integer ReadCount(const IPtr<IQxTCPReader>& AReader) {
    const Integer n = AReader->ReadInteger();
    if (n < 0) throw ETCPProtocolError(u"A negative item count on the connection");
    return n;
}

// ---- registries and the wire --------------------------------------------------------------------------

void TCmd::Register(std::initializer_list<TCmdClass> AClasses) {
    // Made at the first call, so units can register their classes in any order.
    if (!GCmdRegistry) GCmdRegistry = std::make_unique<std::map<String, TCmdClass, TCaseInsensitiveLess>>();
    // A name already present keeps its first class, because emplace does not replace an entry.
    for (const TCmdClass& c : AClasses) GCmdRegistry->emplace(c.Name, c);
}

// Answers null for an unknown name and also before anything is registered. The pointer leads into
// the map and stays valid as classes are added, until FinalizeBackendTypes frees the registry.
const TCmdClass* TCmd::FindClass(const String& AName) {
    if (!GCmdRegistry) return nullptr;
    auto it = GCmdRegistry->find(AName);
    return it == GCmdRegistry->end() ? nullptr : &it->second;
}

void TCmd::SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const IPtr<ICmd>& ACmd) {
    auto* obj = dynamic_cast<TCmd*>(ACmd.get());
    // Checked before the first write, so an object that is no TCmd leaves nothing half written on
    // the connection.
    if (!obj) throw EInvalidCast(u"Invalid class typecast");
    AWriter->WriteString(obj->ClassName());
    ACmd->Serialize(AWriter);
}

// Reads one command with all it contains. The depth guard lives until the fields are read, so each
// command inside another counts one level more.
IPtr<ICmd> TCmd::DeserializeFrom(const IPtr<IQxTCPReader>& AReader) {
    TReadDepthGuard depth;
    const String name = AReader->ReadString();
    // the name comes from the peer: an unknown one is its protocol error, answered to it
    const TCmdClass* cls = FindClass(name);
    if (!cls) throw ETCPProtocolError(u"Backend class name " + name + u" not registered.");
    TCmd* obj = cls->Create();
    // From here the reference owns the object, and an exception while its fields are read frees
    // it.
    IPtr<ICmd> cmd(dynamic_cast<ICmd*>(obj));
    if (!cmd) {
        // No reference was made for a class that is no ICmd, so the object has to be deleted by
        // hand.
        delete obj;
        throw ETCPProtocolError(u"Backend class name " + name + u" not registered.");
    }
    cmd->Deserialize(AReader);
    return cmd;
}

// Messages have a registry of their own: a command's name is not found here, nor a message's name
// among the commands.
void TMsg::Register(std::initializer_list<TMsgClass> AClasses) {
    if (!GMsgRegistry) GMsgRegistry = std::make_unique<std::map<String, TMsgClass, TCaseInsensitiveLess>>();
    for (const TMsgClass& c : AClasses) GMsgRegistry->emplace(c.Name, c);
}

const TMsgClass* TMsg::FindClass(const String& AName) {
    if (!GMsgRegistry) return nullptr;
    auto it = GMsgRegistry->find(AName);
    return it == GMsgRegistry->end() ? nullptr : &it->second;
}

void TMsg::SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const IPtr<IMsg>& AMsg) {
    auto* obj = dynamic_cast<TMsg*>(AMsg.get());
    if (!obj) throw EInvalidCast(u"Invalid class typecast");
    AWriter->WriteString(obj->ClassName());
    AMsg->Serialize(AWriter);
}

// Works as TCmd::DeserializeFrom does, with the message registry and the same depth counter. An
// unknown name, or a class that is no IMsg, raises ETCPProtocolError.
IPtr<IMsg> TMsg::DeserializeFrom(const IPtr<IQxTCPReader>& AReader) {
    TReadDepthGuard depth;
    const String name = AReader->ReadString();
    const TMsgClass* cls = FindClass(name);
    if (!cls) throw ETCPProtocolError(Format(u"\"%s\" not register on backend messages.", {name}));
    TMsg* obj = cls->Create();
    IPtr<IMsg> msg(dynamic_cast<IMsg*>(obj));
    if (!msg) {
        delete obj;
        throw ETCPProtocolError(Format(u"\"%s\" not register on backend messages.", {name}));
    }
    msg->Deserialize(AReader);
    return msg;
}

// ---- commands -----------------------------------------------------------------------------------------

IPtr<IEmptyCmd> TEmptyCmd::New() { return IPtr<IEmptyCmd>(new TEmptyCmd()); }
// The empty reply has a meaning inside TNestedCmd: as the parent's answer it keeps the child from
// running.
IPtr<IMsg> TEmptyCmd::Run(const IPtr<IContext>&) { return TEmptyMsg::New(); }

IPtr<IBatchCmd> TBatchCmd::New(const std::vector<IPtr<ICmd>>& AItems) {
    for (const auto& item : AItems) QX_ASSERT(item);
    auto* c = new TBatchCmd();
    // The reference is taken before the fields are filled, so the object is freed if filling them
    // raises. The other New functions that set fields follow the same order.
    IPtr<IBatchCmd> r(c);
    c->fItems = TVec<IPtr<ICmd>>::FromArray(AItems);
    return r;
}

// Runs the items one after another in the same context. Reply i belongs to command i, which
// Run::Each relies on when it hands the replies out. If one item raises, the later ones do not run
// and the replies gathered so far are lost.
IPtr<IMsg> TBatchCmd::Run(const IPtr<IContext>& AContext) {
    std::vector<IPtr<IMsg>> results;
    results.reserve(static_cast<size_t>(fItems.GetCount()));
    for (const IPtr<ICmd>& item : fItems) {
        IPtr<IMsg> m = item->Run(AContext);
        // Every place needs a message, since the reply later serializes each item and asks each
        // for its environment.
        QX_ASSERT_MSG(m, Format(u"The return value of class \"%s\" is Nil, it must be a child of IMsg.",
                                {item->GetClassName()}));
        results.push_back(m);
    }
    return TBatchMsg::New(results);
}

void TBatchCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) { WriteArray<IPtr<ICmd>>(AWriter, fItems, &WriteCmdItem); }

void TBatchCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    const Integer n = ReadCount(AReader);
    // Grown as the items arrive and not reserved from n, so a large count alone takes no memory.
    // fItems is set at the end, so a failed read leaves it as it was.
    std::vector<IPtr<ICmd>> items;
    for (Integer i = 0; i < n; ++i) items.push_back(TCmd::DeserializeFrom(AReader));
    fItems = TVec<IPtr<ICmd>>::FromArray(items);
}

IPtr<INestedCmd> TNestedCmd::New(const String& AVariable, const IPtr<ICmd>& AParent, const IPtr<ICmd>& AChild) {
    QX_ASSERT(AParent && AChild);
    auto* c = new TNestedCmd();
    IPtr<INestedCmd> r(c);
    c->fVariable = AVariable;
    c->fParent = AParent;
    c->fChild = AChild;
    return r;
}

// Runs the parent, then the child in a context whose environment offers the parent's reply under
// fVariable. The answer is a TNestedMsg holding both replies.
IPtr<IMsg> TNestedCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IMsg> parent = fParent->Run(AContext);
    QX_ASSERT(parent);
    // An empty or cached reply is returned as it is and the child does not run, so the caller must
    // be ready for an answer that is no INestedMsg.
    if (Supports<IEmptyMsg>(parent) || Supports<ICachedMsg>(parent)) return parent;
    IPtr<IContext> childContext = AContext->WithEnv(New::Nested(fVariable, parent->NewEnv()));
    return TNestedMsg::New(parent, fChild->Run(childContext));
}

void TNestedCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteString(fVariable);
    TCmd::SerializeTo(AWriter, fParent);
    TCmd::SerializeTo(AWriter, fChild);
}

// Parent and child are each a complete command with its own class name, so either may itself be
// nested or a batch.
void TNestedCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fVariable = AReader->ReadString();
    fParent = TCmd::DeserializeFrom(AReader);
    fChild = TCmd::DeserializeFrom(AReader);
}

IPtr<IWithLockCmd> TWithLockCmd::New(const String& ALockId, const IPtr<ICmd>& ACmd) {
    QX_ASSERT(ACmd);
    auto* c = new TWithLockCmd();
    IPtr<IWithLockCmd> r(c);
    c->fLockId = ALockId;
    c->fCmd = ACmd;
    return r;
}

namespace {

// Removes the entry at AIndex when it still carries AGuid; otherwise looks the entry up by key and GUID, so
// that an entry is never left behind or another holder's entry taken away.
void RemoveLockEntry(const IPtr<IQxServerLockTable>& ATable, const String& AKey, Integer AIndex, const TGUID& AGuid) {
    auto list = ATable->LockList();
    try {
        // Expects an index within the list, which both uses below make sure of. An entry without a
        // data value is passed over.
        auto carries = [&](Integer i) {
            auto p = list->GetDataValue(i);
            return p && p->GetLockInfo().GUID == AGuid;
        };
        // The index is only a hint, as other holders may have removed entries since. If ours was
        // added at 3 and entry 1 has gone, it now stands at 2; position 3 is past the end or
        // carries another GUID, and the search finds ours.
        if (AIndex >= 0 && AIndex < list->GetCount() && carries(AIndex))
            list->Delete(AIndex);
        else
            for (Integer i = 0; i < list->GetCount(); ++i)
                if (list->GetString(i) == AKey && carries(i)) {
                    // The search must stop here, because the deletion moves the entries behind
                    // this one. The GUID belongs to one run, so there is no second match to look
                    // for.
                    list->Delete(i);
                    break;
                }
    } catch (...) {
        // The list must be unlocked on this path too, or other users of the table would be kept
        // waiting.
        ATable->UnlockList();
        throw;
    }
    ATable->UnlockList();
}

} // namespace

// Runs the inner command while an entry for fLockId stands in the server's lock table. It does not
// wait: if the identifier is already taken, the command is not run and the reply is a TOptionalMsg
// without a message.
IPtr<IMsg> TWithLockCmd::Run(const IPtr<IContext>& AContext) {
    // A new GUID for each run marks the entry as this run's own, so RemoveLockEntry can tell it
    // from a later entry under the same identifier.
    const TGUID guid = CreateGUID();
    TQxLockInfo info = TQxLockInfo::Init();
    info.GUID = guid;
    info.CreatedAt = Now();
    // Client details are optional. Without them the fields stay as Init left them, and the lock
    // still works, as it rests on the identifier and the GUID.
    if (AContext->GetSession()->ClientInfo()) {
        info.UserName = AContext->GetSession()->ClientInfo()->Machine()->UserName();
        info.MachineName = AContext->GetSession()->ClientInfo()->Machine()->MachineName();
        info.ZelvorLoginUserName = AContext->GetSession()->ClientInfo()->LoginUserName();
        info.ClientPID = AContext->GetSession()->ClientInfo()->Machine()->ClientPID();
    }
    IPtr<IQxServerLockTableProvider> provider = Supports<IQxServerLockTableProvider>(AContext->GetSession()->LockServices());
    if (!provider) throw EIntfCastError(u"Interface not supported");
    IPtr<IQxServerLockTable> table = provider->LockTable();

    bool held = false;
    Integer index = -1;
    // The look-up and the insertion share one locked section. If the list were unlocked between
    // them, two sessions could both find the identifier free and both run.
    auto list = table->LockList();
    try {
        if (list->IndexOf(fLockId) < 0) {
            index = table->Add(fLockId, IPtr<IQxServerLockParameters>(new TQxServerLockParameters(info, nullptr)));
            held = true;
        }
    } catch (...) {
        table->UnlockList();
        throw;
    }
    table->UnlockList();

    if (!held) return TOptionalMsg::New(nullptr);
    IPtr<IMsg> inner;
    try {
        // Runs with the list unlocked, so commands under other identifiers can go on meanwhile;
        // what keeps this identifier closed is the entry.
        inner = fCmd->Run(AContext);
    } catch (...) {
        // the lock must not outlive a failed run, or the identifier stays locked
        RemoveLockEntry(table, fLockId, index, guid);
        throw;
    }
    IPtr<IMsg> answer = TOptionalMsg::New(inner);
    RemoveLockEntry(table, fLockId, index, guid);
    return answer;
}

// Only the identifier and the command travel. The GUID and the client details are made by Run on
// the side that executes it.
void TWithLockCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    AWriter->WriteString(fLockId);
    TCmd::SerializeTo(AWriter, fCmd);
}

void TWithLockCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fLockId = AReader->ReadString();
    fCmd = TCmd::DeserializeFrom(AReader);
}

IPtr<INopeCmd> TNopeCmd::New() { return IPtr<INopeCmd>(new TNopeCmd()); }
IPtr<IMsg> TNopeCmd::Run(const IPtr<IContext>& AContext) {
    // Called for its effect, and the result is dropped. An exception while the session provides
    // its connection goes to the caller in place of the empty reply.
    AContext->GetSession()->GetConnection();
    return TEmptyMsg::New();
}

IPtr<IReleaseSessionCmd> TReleaseSessionCmd::New() { return IPtr<IReleaseSessionCmd>(new TReleaseSessionCmd()); }
IPtr<IMsg> TReleaseSessionCmd::Run(const IPtr<IContext>& AContext) {
    AContext->ReleaseSession();
    return TEmptyMsg::New();
}

// ---- messages -----------------------------------------------------------------------------------------

IPtr<IEmptyMsg> TEmptyMsg::New() { return IPtr<IEmptyMsg>(new TEmptyMsg()); }

// Does not check its items; TBatchCmd::Run has already refused a missing reply.
IPtr<IBatchMsg> TBatchMsg::New(const std::vector<IPtr<IMsg>>& AItems) {
    auto* m = new TBatchMsg();
    IPtr<IBatchMsg> r(m);
    m->fItems = TVec<IPtr<IMsg>>::FromArray(AItems);
    return r;
}

void TBatchMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) { WriteArray<IPtr<IMsg>>(AWriter, fItems, &WriteMsgItem); }

// Each item goes through TMsg::DeserializeFrom, so it may be of any registered message class,
// another batch included.
void TBatchMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    const Integer n = ReadCount(AReader);
    std::vector<IPtr<IMsg>> items;
    for (Integer i = 0; i < n; ++i) items.push_back(TMsg::DeserializeFrom(AReader));
    fItems = TVec<IPtr<IMsg>>::FromArray(items);
}

namespace {

// The items' environments asked from the last to the first: what extending one by one answers, without a
// chain as deep as the batch is long (a peer's batch of 100,000 items overflowed the stack when the chain
// was asked or released).
class TBatchEnv : public TInterfacedObject, public IEnv {
    QX_CLASS(TBatchEnv, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEnv)
public:
    explicit TBatchEnv(std::vector<IPtr<IEnv>> AEnvs) : fEnvs(std::move(AEnvs)) {}
    // Later items hide earlier ones: if the first and third both answer a name, the third's value
    // is returned and the first is not asked. An empty Variant means that the item does not know
    // the name; when none knows it, the result is unassigned.
    Variant Apply(const String& AName) override {
        for (auto it = fEnvs.rbegin(); it != fEnvs.rend(); ++it) {
            Variant v = (*it)->Apply(AName);
            if (!v.IsEmpty()) return v;
        }
        return Unassigned();
    }

private:
    std::vector<IPtr<IEnv>> fEnvs;
};

} // namespace

IPtr<IEnv> TBatchMsg::NewEnv() {
    std::vector<IPtr<IEnv>> envs;
    envs.reserve(static_cast<size_t>(fItems.GetCount()));
    // The order must stay that of the items, because TBatchEnv gives the last one precedence.
    for (const IPtr<IMsg>& item : fItems) envs.push_back(item->NewEnv());
    return MakeIntf<IEnv, TBatchEnv>(std::move(envs));
}

IPtr<INestedMsg> TNestedMsg::New(const IPtr<IMsg>& AParent, const IPtr<IMsg>& AChild) {
    QX_ASSERT(AParent && AChild);
    auto* m = new TNestedMsg();
    IPtr<INestedMsg> r(m);
    m->fParent = AParent;
    m->fChild = AChild;
    return r;
}

void TNestedMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    TMsg::SerializeTo(AWriter, fParent);
    TMsg::SerializeTo(AWriter, fChild);
}

void TNestedMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fParent = TMsg::DeserializeFrom(AReader);
    fChild = TMsg::DeserializeFrom(AReader);
}

// Built from the parent's environment; the child's reply adds nothing to it.
IPtr<IEnv> TNestedMsg::NewEnv() { return New::Extend(fParent->NewEnv(), New::Empty()); }

// Null is allowed here, unlike in TNestedMsg::New, and stands for no reply, as when TWithLockCmd
// finds its identifier taken.
IPtr<IOptionalMsg> TOptionalMsg::New(const IPtr<IMsg>& AMsg) {
    auto* m = new TOptionalMsg();
    IPtr<IOptionalMsg> r(m);
    m->fMsg = AMsg;
    return r;
}

void TOptionalMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    // The flag tells the reader whether a message follows. When it is false, nothing more is
    // written.
    AWriter->WriteBoolean(static_cast<bool>(fMsg));
    if (fMsg) TMsg::SerializeTo(AWriter, fMsg);
}

void TOptionalMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    // Reset first, so that neither a false flag nor a failed read leaves an earlier message in
    // place.
    fMsg = nullptr;
    if (AReader->ReadBoolean()) fMsg = TMsg::DeserializeFrom(AReader);
}

// Without a message the environment is an empty one rather than null, so a caller can ask it
// without checking.
IPtr<IEnv> TOptionalMsg::NewEnv() { return fMsg ? fMsg->NewEnv() : New::Empty(); }

// Carries a key and no data. TNestedCmd::Run passes such a reply straight on and does not run the
// child.
IPtr<ICachedMsg> TCachedMsg::New(const String& AKey) {
    auto* m = new TCachedMsg();
    IPtr<ICachedMsg> r(m);
    m->fKey = AKey;
    return r;
}

void TCachedMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteString(fKey); }
void TCachedMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) { fKey = AReader->ReadString(); }

IPtr<IValueMsg> TValueMsg::New(const Variant& AValue) {
    auto* m = new TValueMsg();
    IPtr<IValueMsg> r(m);
    m->fValue = AValue;
    return r;
}

void TValueMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) { AWriter->WriteOleVariant(fValue); }
void TValueMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) { fValue = AReader->ReadOleVariant(); }
// Makes the value reachable under the name "Value", for instance for the child of a nested command
// whose parent answered this message.
IPtr<IEnv> TValueMsg::NewEnv() { return New::Value(u"Value", fValue); }

// ---- records ------------------------------------------------------------------------------------------

TSessionConnectionItem TSessionConnectionItem::Create(const TGUID& AID, bool AServiceMode, const String& APassphrase,
                                                      const String& AClientIdentifier, bool AIsSupporting) {
    // The values go in by position, so they must follow the declared field order; several share a
    // type, and the compiler would accept two of them swapped. SessionID is new at each call, so
    // two items made from the same arguments still differ.
    return TSessionConnectionItem{CreateGUID(), AID, AServiceMode, APassphrase, AClientIdentifier, AIsSupporting};
}

// Fixed layout without a count or version: a field added here must be added at the same place in
// Deserialize, or every later read on the connection is shifted.
void TSessionConnectionItem::Serialize(const IPtr<IQxTCPWriter>& AWriter) const {
    AWriter->WriteGuid(SessionID);
    AWriter->WriteGuid(ID);
    AWriter->WriteBoolean(ServiceMode);
    AWriter->WriteString(Passphrase);
    AWriter->WriteString(ClientIdentifier);
    AWriter->WriteBoolean(IsSupporting);
}

void TSessionConnectionItem::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    SessionID = AReader->ReadGuid();
    ID = AReader->ReadGuid();
    ServiceMode = AReader->ReadBoolean();
    Passphrase = AReader->ReadString();
    ClientIdentifier = AReader->ReadString();
    IsSupporting = AReader->ReadBoolean();
}

void TSessionConnectionItem::SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const TSessionConnectionItem& AItem) {
    AItem.Serialize(AWriter);
}

TSessionConnectionItem TSessionConnectionItem::DeserializeFrom(const IPtr<IQxTCPReader>& AReader) {
    TSessionConnectionItem r;
    r.Deserialize(AReader);
    return r;
}

void TReposValueItem::SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const TReposValueItem& AItem) {
    AWriter->WriteString(AItem.Name);
    AWriter->WriteOleVariant(AItem.Value);
}

TReposValueItem TReposValueItem::DeserializeFrom(const IPtr<IQxTCPReader>& AReader) {
    TReposValueItem r;
    r.Name = AReader->ReadString();
    r.Value = AReader->ReadOleVariant();
    return r;
}

void TReposKeyItem::Serialize(const IPtr<IQxTCPWriter>& AWriter) const {
    AWriter->WriteString(Key);
    // The count lets the reader know where this key's values end and the next data begins.
    AWriter->WriteInteger(static_cast<Integer>(Values.size()));
    for (const auto& v : Values) TReposValueItem::SerializeTo(AWriter, v);
}

void TReposKeyItem::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    Key = AReader->ReadString();
    const Integer n = ReadCount(AReader);
    // Cleared so that a record used again does not keep its old values. The record is filled in
    // place, so a failure midway leaves the values read up to then.
    Values.clear();
    for (Integer i = 0; i < n; ++i) Values.push_back(TReposValueItem::DeserializeFrom(AReader));
}

void TReposKeyItem::SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const TReposKeyItem& AItem) { AItem.Serialize(AWriter); }

TReposKeyItem TReposKeyItem::DeserializeFrom(const IPtr<IQxTCPReader>& AReader) {
    TReposKeyItem r;
    r.Deserialize(AReader);
    return r;
}

// ---- lock parameters ----------------------------------------------------------------------------------

TQxServerLockParameters::TQxServerLockParameters(const TQxLockInfo& ALockInfo, TQxParameters* AParameters)
    : fLockInfo(ALockInfo), fParameters(new TQxParameters()) {
    // The object has a parameter set of its own and fills it from AParameters without keeping that
    // pointer. A null, as TWithLockCmd passes, leaves the set as newly created.
    if (AParameters) fParameters->Assign(AParameters);
}

// fParameters is a plain pointer that this object owns, so it is freed here.
TQxServerLockParameters::~TQxServerLockParameters() { delete fParameters; }

// ---- start-up -----------------------------------------------------------------------------------------

void InitializeBackendTypes() {
    // A class that can arrive from a peer must be registered, or DeserializeFrom refuses its name.
    // A new command or message of this unit belongs in these lists; other units can add theirs
    // with their own Register calls.
    TCmd::Register({CmdClassOf<TEmptyCmd>(), CmdClassOf<TBatchCmd>(), CmdClassOf<TNestedCmd>(),
                    CmdClassOf<TWithLockCmd>(), CmdClassOf<TNopeCmd>(), CmdClassOf<TReleaseSessionCmd>()});
    TMsg::Register({MsgClassOf<TEmptyMsg>(), MsgClassOf<TBatchMsg>(), MsgClassOf<TNestedMsg>(),
                    MsgClassOf<TOptionalMsg>(), MsgClassOf<TCachedMsg>(), MsgClassOf<TValueMsg>()});
}

// Afterwards FindClass answers null for every name, and class pointers it gave out earlier are no
// longer valid, so reading must have ended by then.
void FinalizeBackendTypes() {
    GMsgRegistry.reset();
    GCmdRegistry.reset();
}
