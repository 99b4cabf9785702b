// The backend's command and message model: commands run in process against a context or travel over the
// TCP writer and reader, class name first, and are answered by messages; the generic commands and
// messages, the registries of wire names, the records the backend commands carry, the host's context,
// session and service interfaces, the operation combinators and the transaction scope.
#pragma once

#include "backend/Backend.Env.h"
#include "backend/iComServerLock.h"
#include "backend/iTCPComm.h"
#include "runtime/Core.Types.h"
#include "runtime/iGenericsCollections.h"

class ICmd;
class IMsg;
class IContext;
class ISession;
class IQxComStorage;
struct TSessionConnectionItem;
class TQxCustomRowBuffer;
class TQxInputRowBuffer;
class TQxMultiRowsBuffer;
class TQxRowBufferStructure;
class TQxPersistSQLClassDescriptor;
class TQxBOExtraFieldsDescriptor;
class IQxProfiler;
template <class T> class IRc;

// A prepared statement of the session; parameters are ":NAME" and bound by column name from an input
// row buffer.
class IQxSQLCommand : public IInterface {
public:
    QX_INTERFACE_ID("{2F6C9E41-7B3A-4D85-A0E2-9C1B5D7F3A68}")
    // Fills AResult with the row whose ID is AOID; False when there is none.
    virtual bool Load(const String& AOID, TQxCustomRowBuffer* AResult) = 0;
    virtual void BindServerInputParams(TQxInputRowBuffer* AParams) = 0;
    virtual void Insert(TQxInputRowBuffer* AParams) = 0;
    // Whether a row was written.
    virtual bool Save(TQxInputRowBuffer* AParams) = 0;
    virtual bool Delete(const String& AOID, Integer AVersion) = 0;
    virtual Integer GetObjectCount() = 0;
    virtual String GetSQL() = 0;
    virtual void Close() = 0;
    // Runs the statement; a select gets ARows' structure from its columns when ARows has none.
    virtual void Execute(TQxInputRowBuffer* AParams, TQxMultiRowsBuffer* ARows) = 0;
    virtual bool GetEOF() = 0;
    // Copies the statement's current row into ARows' current row.
    virtual void Fetch(TQxMultiRowsBuffer* ARows) = 0;
    // Moves to the next row; False when none is left.
    virtual bool Next() = 0;
    virtual Integer RowsAffected() = 0;
    virtual bool GetIsSelectSQL() = 0;
    virtual void PrepareStructure(TQxRowBufferStructure* AStructure, TQxInputRowBuffer* AParams) = 0;
    virtual void ClearInputParametersIndexCache() = 0;
};

// The backend's own failures, with a Slovak text for the user.
QX_EXCEPTION(TError, Exception)

// Travels as its ordinal: the order is shared with the peers.
enum TQxTransactionType : uint8_t {
    taReadCommited,
    taReadCommitedReadonly,
    taRepeatableRead,
    taRepeatableReadReadOnly,
    taSerializable,
    taBackup
};

// The session's database connection.
class IQxPstConnection : public IInterface {
public:
    QX_INTERFACE_ID("{0B1E5E2C-1F9B-4E0A-9C47-6C3A3C7E2D10}")
    virtual void StartTransaction(TQxTransactionType ATransactionType) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() = 0;
    virtual void SetClientIdentifier(const String& AValue) = 0;
    virtual String GetDBVersion() = 0;
};

// The client machine of a session.
class IQxClientMachine : public IInterface {
public:
    QX_INTERFACE_ID("{5C1A7D43-2E4B-4F61-8B0D-7A9E3F2C6B51}")
    virtual UInt64 ClientPID() = 0;
    virtual String UserName() = 0;
    virtual String MachineName() = 0;
};

class IQxClientInfo : public IInterface {
public:
    QX_INTERFACE_ID("{3E9B6F12-8D7C-4A5B-9E21-4C6D8F0A1B73}")
    virtual IPtr<IQxClientMachine> Machine() = 0;
    virtual String LoginUserName() = 0;
};

// The service-wide lock table: entries keyed by lock identifier; lookups, additions and deletions only
// between LockList and UnlockList.
class IQxServerLockTable : public IInterface {
public:
    QX_INTERFACE_ID("{9D2C4B8E-6A31-4F7D-B5E0-2C8A7F6D3E94}")
    virtual Integer Add(const String& AKey, const IPtr<IQxServerLockParameters>& AParameters) = 0;
    virtual IPtr<IQxStrings<IPtr<IQxServerLockParameters>>> LockList() = 0;
    virtual void UnlockList() = 0;
};

class IQxServerLockTableProvider : public IInterface {
public:
    QX_INTERFACE_ID("{4E52ACF1-0940-4866-89E4-CE0AF1685B89}")
    virtual IPtr<IQxServerLockTable> LockTable() = 0;
};

// The backend session of a caller.
class ISession : public IInterface {
public:
    QX_INTERFACE_ID("{7A13934A-0CC2-4559-A29A-9469CD2F9CEA}")
    virtual IPtr<IInterface> LockServices() = 0;
    // Nil when the session does not know its client.
    virtual IPtr<IQxClientInfo> ClientInfo() = 0;
    virtual IPtr<IQxPstConnection> GetConnection() = 0;
    virtual IPtr<IQxComStorage> GetRepository() = 0;
    // A prepared command kept under AKey; AProvider gives the statement text (and sets its flag when the
    // text was specialised by this call) at least when the session holds no command for the key.
    virtual Core::Types::TPair<bool, IPtr<IQxSQLCommand>> GetSQLCommand(
        const String& AKey, const std::function<String(bool&)>& AProvider) = 0;
    virtual String HoldSQLCommand(const String& AKey, const TGUID& APersistClassId, Integer ACode,
                                  const Core::Types::TMaybe<String>& AObjId,
                                  const Core::Types::TPair<bool, IPtr<IQxSQLCommand>>& ASQLCommand) = 0;
    // False when nothing is held under the ID.
    virtual bool GetHoldSQLCommand(const String& AHoldId, struct THoldSQLCommand& AResult) = 0;
    virtual void ReleaseHoldSQLCommand(const String& AHoldId) = 0;
    virtual String CreateOID(const TGUID& AClassId) = 0;
    // The statements of a persistent class; raises when the class has none.
    virtual IPtr<IRc<TQxPersistSQLClassDescriptor>> GetClassDescriptor(const TGUID& APersistClassId) = 0;
    // The extra fields the session's connection adds to the class's table (possibly none).
    virtual IPtr<IRc<TQxBOExtraFieldsDescriptor>> GetExtraFieldsDescriptor(const TGUID& APersistClassId) = 0;
    // Nil when nothing measures the session.
    virtual IPtr<IQxProfiler> GetProfiler() = 0;
    virtual void CreateDatabase(const String& AParameters) = 0;
    virtual void DropDatabase(const String& AParameters) = 0;
    virtual String TestConnection(const String& AParameters) = 0;
    virtual void SetRunningTests(bool AValue) = 0;
    virtual bool RunningTestsStarted() = 0;
};

// What a command runs against.
class IContext : public IInterface {
public:
    QX_INTERFACE_ID("{51E8756C-A655-4700-8A8A-DCC66627ED67}")
    virtual IPtr<IEnv> GetEnv() = 0;
    virtual IPtr<IContext> WithEnv(const IPtr<IEnv>& AEnv) = 0;
    // Cache keys whose values the receiving side already holds for this connection.
    virtual IPtr<IQxHashSet<String>> GetCachedKeys() = 0;
    virtual IPtr<ISession> GetSession() = 0;
    virtual void ReleaseSession() = 0;
};

class ICmd : public IQxTCPSerialization {
public:
    QX_INTERFACE_ID("{313EE02A-A973-467E-8909-6B5C5FF831F7}")
    virtual IPtr<IMsg> Run(const IPtr<IContext>& AContext) = 0;
    virtual String GetClassName() = 0;
    virtual bool GetTriggeredByUser() = 0;
};

class IMsg : public IQxTCPSerialization {
public:
    QX_INTERFACE_ID("{0611C1A6-0999-4158-8A27-4281384CFDE8}")
    virtual IPtr<IEnv> NewEnv() = 0;
};

class IEmptyCmd : public ICmd {
public:
    QX_INTERFACE_ID("{8BD4570E-D4B0-4CD7-9B09-D1BD27769CA7}")
};
class IBatchCmd : public ICmd {
public:
    QX_INTERFACE_ID("{6F51EF3C-770D-428D-959D-5A6FECD9CDE8}")
    virtual Core::Types::TVec<IPtr<ICmd>> Items() = 0;
};
class INestedCmd : public ICmd {
public:
    QX_INTERFACE_ID("{16EAB8E7-2641-4B03-B9C1-637AED865966}")
    virtual String Variable() = 0;
    virtual IPtr<ICmd> Parent() = 0;
    virtual IPtr<ICmd> Child() = 0;
};
class IWithLockCmd : public ICmd {
public:
    QX_INTERFACE_ID("{B3FD9AA6-B9E6-40DE-9085-33A24B325B1E}")
    virtual String LockId() = 0;
    virtual IPtr<ICmd> Cmd() = 0;
};
class INopeCmd : public ICmd {
public:
    QX_INTERFACE_ID("{81197A27-A204-4301-9C58-EC12690F4B27}")
};
class IReleaseSessionCmd : public ICmd {
public:
    QX_INTERFACE_ID("{70979BB4-DA48-417F-A9B3-83F5E92363AA}")
};
class IEmptyMsg : public IMsg {
public:
    QX_INTERFACE_ID("{FCFB8034-4D0B-4B01-8621-D13E4E2BF49E}")
};
class IBatchMsg : public IMsg {
public:
    QX_INTERFACE_ID("{B5F2405F-EF3E-4D87-AA5D-A1D362FDE4CC}")
    virtual Core::Types::TVec<IPtr<IMsg>> Items() = 0;
};
class INestedMsg : public IMsg {
public:
    QX_INTERFACE_ID("{1833DCE6-3104-455E-AA88-40AA5557B438}")
    virtual IPtr<IMsg> Parent() = 0;
    virtual IPtr<IMsg> Child() = 0;
};
class IOptionalMsg : public IMsg {
public:
    QX_INTERFACE_ID("{4AC3893F-70C0-40EB-AC24-E313E0B64B56}")
    virtual IPtr<IMsg> Msg() = 0;
};
class ICachedMsg : public IMsg {
public:
    QX_INTERFACE_ID("{D50D3254-8E31-475D-85A5-777E01D28ABE}")
    virtual String Key() = 0;
};
class IValueMsg : public IMsg {
public:
    QX_INTERFACE_ID("{A7CFA722-ED60-4ABC-A87F-FB8A0D63BDC5}")
    virtual Variant Value() = 0;
};

// The connection item of an object space; it answers the session connection that travels with commands.
class IConnectionItem : public IInterface {
public:
    QX_INTERFACE_ID("{D94CB55B-96C5-433F-965F-8C56788EC094}")
    virtual TSessionConnectionItem GetSessionConnectionItem() = 0;
};

// The backend service: runs one command for the caller's optional session connection.
class IService : public IInterface {
public:
    QX_INTERFACE_ID("{7D0172D7-08D0-498E-AE34-31E3896A9F49}")
    virtual IPtr<IMsg> Execute(const IPtr<ICmd>& ACmd, const Core::Types::TMaybe<TSessionConnectionItem>& AConnection) = 0;
    // The same call under the name that callers written before used.
    IPtr<IMsg> Run(const IPtr<ICmd>& ACmd, const Core::Types::TMaybe<TSessionConnectionItem>& AConnection) {
        return Execute(ACmd, AConnection);
    }
};

class TCmd;
class TMsg;
// A count of items on the connection, which cannot be negative (ETCPProtocolError); each item reads at least
// one value, so a count beyond what the frame holds fails at the reader's end check instead of allocating.
Integer ReadCount(const IPtr<IQxTCPReader>& AReader);
// Class references: the wire name and the parameterless constructor.
struct TCmdClass {
    String Name;
    TCmd* (*Create)();
};
struct TMsgClass {
    String Name;
    TMsg* (*Create)();
};

// The base of every command. Concrete classes derive from TCmdOf<I> to implement their interface I.
class TCmd : public TInterfacedObject {
    QX_CLASS(TCmd, TInterfacedObject)
public:
    virtual IPtr<IMsg> Run(const IPtr<IContext>& AContext) = 0;
    virtual void Serialize(const IPtr<IQxTCPWriter>&) {}
    virtual void Deserialize(const IPtr<IQxTCPReader>&) {}
    String GetClassName() { return ClassName(); }
    virtual bool GetTriggeredByUser() { return true; }

    // The first registration of a name (compared without regard to case) wins.
    static void Register(std::initializer_list<TCmdClass> AClasses);
    static void SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const IPtr<ICmd>& ACmd);
    static IPtr<ICmd> DeserializeFrom(const IPtr<IQxTCPReader>& AReader);
    // The registered class of a wire name; nullptr when there is none.
    static const TCmdClass* FindClass(const String& AName);
};

template <class T> TCmdClass CmdClassOf() {
    return TCmdClass{String(T::StaticClassInfo().Name), []() -> TCmd* { return new T(); }};
}

template <class I> class TCmdOf : public TCmd, public I {
    QX_INTERFACES(TCmd, I, ICmd, IQxTCPSerialization)
public:
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override = 0;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override { TCmd::Serialize(AWriter); }
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override { TCmd::Deserialize(AReader); }
    String GetClassName() override { return TCmd::GetClassName(); }
    bool GetTriggeredByUser() override { return TCmd::GetTriggeredByUser(); }
};

class TMsg : public TInterfacedObject {
    QX_CLASS(TMsg, TInterfacedObject)
public:
    virtual void Serialize(const IPtr<IQxTCPWriter>&) {}
    virtual void Deserialize(const IPtr<IQxTCPReader>&) {}
    virtual IPtr<IEnv> NewEnv() { return New::Empty(); }

    static void Register(std::initializer_list<TMsgClass> AClasses);
    static void SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const IPtr<IMsg>& AMsg);
    static IPtr<IMsg> DeserializeFrom(const IPtr<IQxTCPReader>& AReader);
    static const TMsgClass* FindClass(const String& AName);
};

template <class T> TMsgClass MsgClassOf() {
    return TMsgClass{String(T::StaticClassInfo().Name), []() -> TMsg* { return new T(); }};
}

template <class I> class TMsgOf : public TMsg, public I {
    QX_INTERFACES(TMsg, I, IMsg, IQxTCPSerialization)
public:
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override { TMsg::Serialize(AWriter); }
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override { TMsg::Deserialize(AReader); }
    IPtr<IEnv> NewEnv() override { return TMsg::NewEnv(); }
};

class TEmptyCmd : public TCmdOf<IEmptyCmd> {
    QX_CLASS(TEmptyCmd, TCmd)
public:
    static IPtr<IEmptyCmd> New();
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

class TBatchCmd : public TCmdOf<IBatchCmd> {
    QX_CLASS(TBatchCmd, TCmd)
public:
    static IPtr<IBatchCmd> New(const std::vector<IPtr<ICmd>>& AItems);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    Core::Types::TVec<IPtr<ICmd>> Items() override { return fItems; }

private:
    Core::Types::TVec<IPtr<ICmd>> fItems;
};

class TNestedCmd : public TCmdOf<INestedCmd> {
    QX_CLASS(TNestedCmd, TCmd)
public:
    static IPtr<INestedCmd> New(const String& AVariable, const IPtr<ICmd>& AParent, const IPtr<ICmd>& AChild);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    String Variable() override { return fVariable; }
    IPtr<ICmd> Parent() override { return fParent; }
    IPtr<ICmd> Child() override { return fChild; }

private:
    String fVariable;
    IPtr<ICmd> fParent;
    IPtr<ICmd> fChild;
};

class TWithLockCmd : public TCmdOf<IWithLockCmd> {
    QX_CLASS(TWithLockCmd, TCmd)
public:
    static IPtr<IWithLockCmd> New(const String& ALockId, const IPtr<ICmd>& ACmd);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    String LockId() override { return fLockId; }
    IPtr<ICmd> Cmd() override { return fCmd; }

private:
    String fLockId;
    IPtr<ICmd> fCmd;
};

class TNopeCmd : public TCmdOf<INopeCmd> {
    QX_CLASS(TNopeCmd, TCmd)
public:
    static IPtr<INopeCmd> New();
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

class TReleaseSessionCmd : public TCmdOf<IReleaseSessionCmd> {
    QX_CLASS(TReleaseSessionCmd, TCmd)
public:
    static IPtr<IReleaseSessionCmd> New();
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

class TEmptyMsg : public TMsgOf<IEmptyMsg> {
    QX_CLASS(TEmptyMsg, TMsg)
public:
    static IPtr<IEmptyMsg> New();
};

class TBatchMsg : public TMsgOf<IBatchMsg> {
    QX_CLASS(TBatchMsg, TMsg)
public:
    static IPtr<IBatchMsg> New(const std::vector<IPtr<IMsg>>& AItems);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    IPtr<IEnv> NewEnv() override;
    Core::Types::TVec<IPtr<IMsg>> Items() override { return fItems; }

private:
    Core::Types::TVec<IPtr<IMsg>> fItems;
};

class TNestedMsg : public TMsgOf<INestedMsg> {
    QX_CLASS(TNestedMsg, TMsg)
public:
    static IPtr<INestedMsg> New(const IPtr<IMsg>& AParent, const IPtr<IMsg>& AChild);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    IPtr<IEnv> NewEnv() override;
    IPtr<IMsg> Parent() override { return fParent; }
    IPtr<IMsg> Child() override { return fChild; }

private:
    IPtr<IMsg> fParent;
    IPtr<IMsg> fChild;
};

class TOptionalMsg : public TMsgOf<IOptionalMsg> {
    QX_CLASS(TOptionalMsg, TMsg)
public:
    static IPtr<IOptionalMsg> New(const IPtr<IMsg>& AMsg);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    IPtr<IEnv> NewEnv() override;
    IPtr<IMsg> Msg() override { return fMsg; }

private:
    IPtr<IMsg> fMsg;
};

class TCachedMsg : public TMsgOf<ICachedMsg> {
    QX_CLASS(TCachedMsg, TMsg)
public:
    static IPtr<ICachedMsg> New(const String& AKey);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    String Key() override { return fKey; }

private:
    String fKey;
};

class TValueMsg : public TMsgOf<IValueMsg> {
    QX_CLASS(TValueMsg, TMsg)
public:
    static IPtr<IValueMsg> New(const Variant& AValue);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    IPtr<IEnv> NewEnv() override;
    Variant Value() override { return fValue; }

private:
    Variant fValue;
};

struct TSessionConnectionItem {
    TGUID SessionID;
    TGUID ID;
    bool ServiceMode = false;
    String Passphrase;
    String ClientIdentifier;
    bool IsSupporting = false;

    static TSessionConnectionItem Create(const TGUID& AID, bool AServiceMode, const String& APassphrase,
                                         const String& AClientIdentifier, bool AIsSupporting);
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) const;
    void Deserialize(const IPtr<IQxTCPReader>& AReader);
    static void SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const TSessionConnectionItem& AItem);
    static TSessionConnectionItem DeserializeFrom(const IPtr<IQxTCPReader>& AReader);
};

struct TReposValueItem {
    String Name;
    Variant Value;

    static TReposValueItem Create(const String& AName, const Variant& AValue) { return TReposValueItem{AName, AValue}; }
    static void SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const TReposValueItem& AItem);
    static TReposValueItem DeserializeFrom(const IPtr<IQxTCPReader>& AReader);
};

struct TReposKeyItem {
    String Key;
    std::vector<TReposValueItem> Values;

    static TReposKeyItem Create(const String& AKey, const std::vector<TReposValueItem>& AValues) {
        return TReposKeyItem{AKey, AValues};
    }
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) const;
    void Deserialize(const IPtr<IQxTCPReader>& AReader);
    static void SerializeTo(const IPtr<IQxTCPWriter>& AWriter, const TReposKeyItem& AItem);
    static TReposKeyItem DeserializeFrom(const IPtr<IQxTCPReader>& AReader);
};

// What the session keeps under a hold ID between pages of an action result; it does not travel.
struct THoldSQLCommand {
    TGUID PersistClassId;
    Integer Code = 0;
    Core::Types::TMaybe<String> ObjId;
    Core::Types::TPair<bool, IPtr<IQxSQLCommand>> SQLCommand;

    static THoldSQLCommand Create(const TGUID& APersistClassId, Integer ACode, const Core::Types::TMaybe<String>& AObjId,
                                  const Core::Types::TPair<bool, IPtr<IQxSQLCommand>>& ASQLCommand) {
        return THoldSQLCommand{APersistClassId, ACode, AObjId, ASQLCommand};
    }
};

// An optional value on the wire: a Boolean, then the item only when present.
class TMaybeHelper {
public:
    TMaybeHelper() = delete;
    template <class T>
    static void Serialize(const IPtr<IQxTCPWriter>& AWriter,
                          const std::function<void(const IPtr<IQxTCPWriter>&, const T&)>& AWriteItem,
                          const Core::Types::TMaybe<T>& AValue) {
        AWriter->WriteBoolean(AValue.GetIsJust());
        if (AValue.GetIsJust()) AWriteItem(AWriter, AValue.fValue);
    }
    template <class T>
    static Core::Types::TMaybe<T> Deserialize(const IPtr<IQxTCPReader>& AReader,
                                              const std::function<T(const IPtr<IQxTCPReader>&)>& AReadItem) {
        if (AReader->ReadBoolean()) return Core::Types::Maybe::Just<T>(AReadItem(AReader));
        return Core::Types::Maybe::Nothing<T>();
    }
    static void WriteStringItem(const IPtr<IQxTCPWriter>& AWriter, const String& AValue) { AWriter->WriteString(AValue); }
    static String ReadStringItem(const IPtr<IQxTCPReader>& AReader) { return AReader->ReadString(); }
};

// The unit's registrations; run at start-up (and by test fixtures), before any command is read.
void InitializeBackendTypes();
void FinalizeBackendTypes();
