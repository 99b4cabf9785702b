// The entity commands of the company database: transactions, loading, existence tests, inserting,
// updating, deleting and counting entities, class and object actions with paged results, new object IDs
// and the administrative commands. Each runs against the context's session and travels class name first,
// then its fields.
#pragma once

#include "backend/Backend.Db.Actions.h"
#include "backend/Backend.Db.Msgs.h"
#include "backend/Backend.Db.Sql.h"

// Shows which type of transaction would be started, without running the command. There is no
// setter: the type comes from New or from the wire.
class IStartTransactionCmd : public ICmd {
public:
    QX_INTERFACE_ID("{1E90C0DB-3CB9-4E8B-A280-B10F6F359316}")
    virtual TQxTransactionType TransactionType() = 0;
};
// Has no members of its own because a commit needs no input: it applies to the connection of the
// session it runs in.
class ICommitTransactionCmd : public ICmd {
public:
    QX_INTERFACE_ID("{6375442E-C2E4-4306-9253-5F382FFBC894}")
};
class IRollbackTransactionCmd : public ICmd {
public:
    QX_INTERFACE_ID("{7CA9E0F4-A67B-4E21-B44C-93C844F2D651}")
};
// Describes what is to be loaded, not the outcome; the row or its key comes back in the message
// that Run returns.
class ILoadEntityCmd : public ICmd {
public:
    QX_INTERFACE_ID("{F94CF8F4-8B9F-49F1-AD9D-E45E2305BC43}")
    virtual TGUID PersistClassId() = 0;
    // The text as it was given, which may be the name of a variable. The resolved ID is not
    // available here, because it depends on the context passed to Run.
    virtual String ObjId() = 0;
    // True allows a reply with the key alone when the context already lists the entity. False
    // always asks for the row and also leaves the context's keys unchanged.
    virtual bool Cached() = 0;
};
// The reply is a boolean value message, so the caller need not handle a row. There is no cached
// option, as the test does not use the context's keys.
class IEntityExistsCmd : public ICmd {
public:
    QX_INTERFACE_ID("{C3DD24A8-B3B9-495A-B2F8-592FE153B24E}")
    virtual TGUID PersistClassId() = 0;
    virtual String ObjId() = 0;
};
class IDeleteEntityCmd : public ICmd {
public:
    QX_INTERFACE_ID("{FE45553C-0E03-4070-B826-581F3DB9B5E2}")
    virtual TGUID PersistClassId() = 0;
    virtual String ObjId() = 0;
    // Goes to the delete statement together with the class and the ID.
    virtual Integer ObjVer() = 0;
};
class IInsertEntityCmd : public ICmd {
public:
    QX_INTERFACE_ID("{F74C9665-9A8D-4206-9B51-FDFC4B4A7428}")
    virtual TGUID PersistClassId() = 0;
    // Returns the shared buffer and not a copy, so a change made through it also changes what a
    // later Run inserts.
    virtual IPtr<IRc<TQxInputRowBuffer>> Params() = 0;
};
class IUpdateEntityCmd : public ICmd {
public:
    QX_INTERFACE_ID("{8BDD1E5C-0051-4ED6-BDB6-0F1DE26DEB2F}")
    virtual TGUID PersistClassId() = 0;
    // Shared in the same way as the parameters of an insert.
    virtual IPtr<IRc<TQxInputRowBuffer>> Params() = 0;
};
class IEntityCountCmd : public ICmd {
public:
    QX_INTERFACE_ID("{0956441B-800F-4737-B361-864B9D1BBC60}")
    virtual TGUID PersistClassId() = 0;
};
class IExecuteActionCmd : public ICmd {
public:
    // The item is returned by value, but its Params pointer still leads to the command's own
    // buffer. The OBJID and macro parameters are not in it, since they are added only to the copy
    // made for a run.
    QX_INTERFACE_ID("{64866ACB-74A5-4E10-BF58-D547701F26EA}")
    virtual TActionItem Action() = 0;
};
// Takes the same item as IExecuteActionCmd, so one action can first be prepared and then executed.
class IPrepareActionCmd : public ICmd {
public:
    QX_INTERFACE_ID("{223D244F-FFA9-4157-A7B0-A1E106F317A5}")
    virtual TActionItem Action() = 0;
};
// Offers no getter for the result it continues from; that state can be set by New and is otherwise
// seen only by Run and the wire methods.
class IExecuteActionNextDataCmd : public ICmd {
public:
    QX_INTERFACE_ID("{A860F41D-4164-4C3E-AD08-D3BEDE67D8C9}")
};
class ICreateOIDCmd : public ICmd {
public:
    QX_INTERFACE_ID("{5BBC1224-7A2B-4EE8-AD92-691086D1FBCC}")
};
class IGetDBVersionCmd : public ICmd {
public:
    QX_INTERFACE_ID("{A598EB03-A908-443F-9C87-4B5BF3F1D83B}")
};
class ISetClientIdentifierCmd : public ICmd {
public:
    QX_INTERFACE_ID("{BC2778AB-6F68-4BF3-9FF9-B270D0FB5315}")
    virtual String Value() = 0;
};
// Names the database by its connection ID, the same way as the matching drop command does.
class ICreateDatabaseCmd : public ICmd {
public:
    QX_INTERFACE_ID("{66BC1924-D8CF-456E-9787-9F38709A1D35}")
    virtual TGUID ConnectionId() = 0;
};
class IDropDatabaseCmd : public ICmd {
public:
    QX_INTERFACE_ID("{DA02D2C8-5492-4721-B684-121DAA6F26F0}")
    virtual TGUID ConnectionId() = 0;
};
class ISetRunningTestsCmd : public ICmd {
public:
    QX_INTERFACE_ID("{090B2926-5519-4FD7-ADC7-1648E7376764}")
    virtual bool IsRunning() = 0;
};
// Does not expose the connection parameters it was made with.
class ITestConnectionCmd : public ICmd {
public:
    QX_INTERFACE_ID("{016DDDE3-36C7-4B8F-91D0-4C5E150996B6}")
};

// The object ID a command names: the value of the variable of that name when the context's environment
// defines one (a value a preceding step of a nested command published, "P.Partner"), else the text itself.
// A null variable gives the empty object ID, so that nothing is loaded.
String ResolveObjId(const IPtr<IContext>& AContext, const String& AObjId);

// Shows the pattern that the commands with fields follow: New sets the fields, Run uses them, and
// Serialize and Deserialize carry them in equal order.
class TStartTransactionCmd : public TCmdOf<IStartTransactionCmd> {
    QX_CLASS(TStartTransactionCmd, TCmd)
public:
    static IPtr<IStartTransactionCmd> New(TQxTransactionType ATransactionType);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TQxTransactionType TransactionType() override { return fTransactionType; }

private:
    // The default used until New or Deserialize sets another value. It is also the lower bound
    // that Deserialize accepts.
    TQxTransactionType fTransactionType = taReadCommited;
};

// Has no fields, so it does not override the wire methods. A field added here would need both of
// them, or it would be lost on the way.
class TCommitTransactionCmd : public TCmdOf<ICommitTransactionCmd> {
    QX_CLASS(TCommitTransactionCmd, TCmd)
public:
    static IPtr<ICommitTransactionCmd> New();
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

class TRollbackTransactionCmd : public TCmdOf<IRollbackTransactionCmd> {
    QX_CLASS(TRollbackTransactionCmd, TCmd)
public:
    static IPtr<IRollbackTransactionCmd> New();
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

// Run does not change the fields, so the command can be run again. With caching on, a second run
// in the same context can give a cached message where the first gave the row.
class TLoadEntityCmd : public TCmdOf<ILoadEntityCmd> {
    QX_CLASS(TLoadEntityCmd, TCmd)
public:
    static IPtr<ILoadEntityCmd> New(const TGUID& APersistClassId, const String& AObjId, bool ACached);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TGUID PersistClassId() override { return fPersistClassId; }
    String ObjId() override { return fObjId; }
    bool Cached() override { return fCached; }

private:
    // The braces give the GUID a defined zero value for a command that has not been filled yet.
    TGUID fPersistClassId{};
    // Kept unresolved and sent that way, so the variable is looked up where the command runs and
    // not where it was made.
    String fObjId;
    bool fCached = false;
};

// Carries the same class and ID as a load but without the cached flag, so the two wire forms
// differ in length and cannot be exchanged.
class TEntityExistsCmd : public TCmdOf<IEntityExistsCmd> {
    QX_CLASS(TEntityExistsCmd, TCmd)
public:
    static IPtr<IEntityExistsCmd> New(const TGUID& APersistClassId, const String& AObjId);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TGUID PersistClassId() override { return fPersistClassId; }
    String ObjId() override { return fObjId; }

private:
    TGUID fPersistClassId{};
    String fObjId;
};

// Sends its fields in the order class, ID, version, which the reading side relies on.
class TDeleteEntityCmd : public TCmdOf<IDeleteEntityCmd> {
    QX_CLASS(TDeleteEntityCmd, TCmd)
public:
    static IPtr<IDeleteEntityCmd> New(const TGUID& APersistClassId, const String& AObjId, Integer AObjVer);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TGUID PersistClassId() override { return fPersistClassId; }
    String ObjId() override { return fObjId; }
    Integer ObjVer() override { return fObjVer; }

private:
    TGUID fPersistClassId{};
    String fObjId;
    // Starts as zero; New has no default for it, so a caller must always state a version.
    Integer fObjVer = 0;
};

// A command of one persistent class with a row of values (insert, update): one wire form for both. The
// members are defined, and instantiated for the two commands, in Backend.Db.cpp.
template <class I> class TEntityRowCmdOf : public TCmdOf<I> {
public:
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TGUID PersistClassId() override { return fPersistClassId; }
    IPtr<IRc<TQxInputRowBuffer>> Params() override { return fParams; }

protected:
    TGUID fPersistClassId{};
    // Null until New or Deserialize sets it. It must be set before Serialize, which asserts that
    // there is a buffer.
    IPtr<IRc<TQxInputRowBuffer>> fParams;
};

// Adds just New and Run; the fields, getters and wire form come from the template. The class macro
// names TCmd as the ancestor and not the template in between.
class TInsertEntityCmd : public TEntityRowCmdOf<IInsertEntityCmd> {
    QX_CLASS(TInsertEntityCmd, TCmd)
public:
    static IPtr<IInsertEntityCmd> New(const TGUID& APersistClassId, const IPtr<IRc<TQxInputRowBuffer>>& AParams);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

// Has the same data as the insert but is a class of its own, because the class name is what
// selects the update when the command is read.
class TUpdateEntityCmd : public TEntityRowCmdOf<IUpdateEntityCmd> {
    QX_CLASS(TUpdateEntityCmd, TCmd)
public:
    static IPtr<IUpdateEntityCmd> New(const TGUID& APersistClassId, const IPtr<IRc<TQxInputRowBuffer>>& AParams);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

// Counts by class alone: there is no field for a condition, so a filtered count cannot be
// expressed with this command.
class TEntityCountCmd : public TCmdOf<IEntityCountCmd> {
    QX_CLASS(TEntityCountCmd, TCmd)
public:
    static IPtr<IEntityCountCmd> New(const TGUID& APersistClassId);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TGUID PersistClassId() override { return fPersistClassId; }

private:
    TGUID fPersistClassId{};
};

class TExecuteActionCmd : public TCmdOf<IExecuteActionCmd> {
    QX_CLASS(TExecuteActionCmd, TCmd)
public:
    static IPtr<IExecuteActionCmd> New(const TActionItem& AAction);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    // Passes on the flag stored in the action item, so the answer follows the item and also
    // survives the trip over the wire if the item carries it.
    bool GetTriggeredByUser() override { return fAction.TriggeredByUser; }
    TActionItem Action() override { return fAction; }

private:
    // The item as the caller gave it. Run works on a copy, which keeps added parameters from
    // piling up here over repeated runs.
    TActionItem fAction;
};

// Leaves GetTriggeredByUser as inherited, unlike TExecuteActionCmd, so the flag in the item has no
// effect on what this command answers.
class TPrepareActionCmd : public TCmdOf<IPrepareActionCmd> {
    QX_CLASS(TPrepareActionCmd, TCmd)
public:
    static IPtr<IPrepareActionCmd> New(const TActionItem& AAction);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TActionItem Action() override { return fAction; }

private:
    TActionItem fAction;
};

class TExecuteActionNextDataCmd : public TCmdOf<IExecuteActionNextDataCmd> {
    QX_CLASS(TExecuteActionNextDataCmd, TCmd)
public:
    static IPtr<IExecuteActionNextDataCmd> New(const TActionResult& AAction);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;

private:
    // The result of an earlier execution, not an action item, despite the name it shares with the
    // field of the other action commands. It has to hold what ExecuteActionNextData needs in order
    // to continue.
    TActionResult fAction;
};

// Each run asks the session for an ID again, so running the command twice is not the same as
// reusing its first reply.
class TCreateOIDCmd : public TCmdOf<ICreateOIDCmd> {
    QX_CLASS(TCreateOIDCmd, TCmd)
public:
    static IPtr<ICreateOIDCmd> New(const TGUID& AClassId);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;

private:
    // The class for which the ID is requested; it is the only field sent.
    TGUID fClassId{};
};

// Needs no input and so no wire methods; the version is read from the connection at each run.
class TGetDBVersionCmd : public TCmdOf<IGetDBVersionCmd> {
    QX_CLASS(TGetDBVersionCmd, TCmd)
public:
    static IPtr<IGetDBVersionCmd> New();
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
};

class TSetClientIdentifierCmd : public TCmdOf<ISetClientIdentifierCmd> {
    QX_CLASS(TSetClientIdentifierCmd, TCmd)
public:
    static IPtr<ISetClientIdentifierCmd> New(const String& AValue);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    String Value() override { return fValue; }

private:
    // Any text is accepted, including the empty string, which is passed to the connection like any
    // other value.
    String fValue;
};

// Identical in form to TDropDatabaseCmd, with one GUID on the wire. Only the class name separates
// creating from dropping, so the two must not be confused when registering.
class TCreateDatabaseCmd : public TCmdOf<ICreateDatabaseCmd> {
    QX_CLASS(TCreateDatabaseCmd, TCmd)
public:
    static IPtr<ICreateDatabaseCmd> New(const TGUID& AConnectionId);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TGUID ConnectionId() override { return fConnectionId; }

private:
    TGUID fConnectionId{};
};

class TDropDatabaseCmd : public TCmdOf<IDropDatabaseCmd> {
    QX_CLASS(TDropDatabaseCmd, TCmd)
public:
    static IPtr<IDropDatabaseCmd> New(const TGUID& AConnectionId);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    TGUID ConnectionId() override { return fConnectionId; }

private:
    TGUID fConnectionId{};
};

// One command serves both directions, on and off; only the change to on also notifies the session.
class TSetRunningTestsCmd : public TCmdOf<ISetRunningTestsCmd> {
    QX_CLASS(TSetRunningTestsCmd, TCmd)
public:
    static IPtr<ISetRunningTestsCmd> New(bool AIsRunning);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;
    bool IsRunning() override { return fIsRunning; }

private:
    // Off by default, so a command that was never filled cannot start the test mode.
    bool fIsRunning = false;
};

class TTestConnectionCmd : public TCmdOf<ITestConnectionCmd> {
    QX_CLASS(TTestConnectionCmd, TCmd)
public:
    static IPtr<ITestConnectionCmd> New(const String& AConnectionParams);
    IPtr<IMsg> Run(const IPtr<IContext>& AContext) override;
    void Serialize(const IPtr<IQxTCPWriter>& AWriter) override;
    void Deserialize(const IPtr<IQxTCPReader>& AReader) override;

private:
    // Kept and sent as one string, without being split or checked here.
    String fConnectionParams;
};

// Registers the commands and their messages by class name (a name already registered is kept).
void InitializeBackendDb();
