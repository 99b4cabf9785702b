// The embedded backend: sessions over an SQLite database (connection, prepared statements with ":NAME"
// parameters, paging by a held statement, the repository as a tree of keys stored in the same database),
// the process-wide lock table, a backend service that runs commands in process, and the TCP server and
// client service that carry commands to it and messages back over the loopback interface.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/Backend.Types.h"
#include "backend/iReposStorage.h"

struct sqlite3;
class TSQLite3Database;
struct THostDatabase;

// Registers the collations that stored SQL names ("UNICODE_LOCALE_CI", "UNICODE_LOCALE_CS", "PXW_CSY")
// on a connection, over ICU: the first two in the database localization's locale (without and with
// regard to case), the third Czech.
void RegisterDBCollations(sqlite3* ADb);

// The lock table shared by every holder of the process (the host's server-lock component); the sessions'
// lock-guarded commands use their database's table (uHostLockTable.h), which servers sharing the database
// share.
IPtr<IQxServerLockTable> HostLockTable();

// What a session tells about its client; nil stands for a client without description.
struct THostClientDescription {
    UInt64 ClientPID = 0;
    String UserName;
    String MachineName;
    String LoginUserName;
};

class TQxHostBackendService;
class IQxApplicationContext;

// Offered by a service whose sessions outlive single requests: a server runs its clients' requests through
// it, so that a session whose clients are gone (or which stayed idle too long) does not keep its
// transaction, and with it the database's write lock.
class IQxBackendSessionKeeper : public IInterface {
public:
    QX_INTERFACE_ID("{6E0C2B57-8A41-4D3F-9B2E-71C5D04A8F63}")
    // Runs a command for a client of the server (any number unique among its clients).
    virtual IPtr<IMsg> ExecuteFor(UInt64 AClient, const IPtr<ICmd>& ACmd,
                                  const Core::Types::TMaybe<TSessionConnectionItem>& AConnection) = 0;
    // The client went away: each session that no other client uses is rolled back and released.
    virtual void ClientGone(UInt64 AClient) = 0;
    // Rolls back and releases the sessions of clients that ran nothing for more than AIdleLimit
    // milliseconds; answers how many.
    virtual Integer ReleaseIdleSessions(Integer AIdleLimit) = 0;
};
class IQxProfiler;

// What every session of a service reads its descriptors from and reports its work to.
struct THostSessionSettings {
    std::mutex Lock;
    IPtr<IQxApplicationContext> DescriptorContext;
    IPtr<IQxProfiler> Profiler;
    // How long a write waits for its turn (and SQLite for another process's lock), in milliseconds.
    Integer BusyTimeOut = 10000;
    // The lock table of the service's database, shared with every server over the same database.
    IPtr<IQxServerLockTable> LockTable;
    // The service's sessions that exist: a database is dropped only by the one session left.
    Integer Sessions = 0;
};

// A backend service over one database (an SQLite file, or a Firebird database: see THostDatabase in
// uHostEngine.h for the forms of its location); sessions are kept per session ID of the connection.
class TQxHostBackendService : public TInterfacedObject, public IService, public IQxBackendSessionKeeper {
    QX_CLASS(TQxHostBackendService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IService, IQxBackendSessionKeeper)
public:
    // Raises for a location that names no database this build can open.
    explicit TQxHostBackendService(const String& ADatabaseFile);
    ~TQxHostBackendService() override;
    IPtr<IMsg> Execute(const IPtr<ICmd>& ACmd, const Core::Types::TMaybe<TSessionConnectionItem>& AConnection) override;
    IPtr<IMsg> ExecuteFor(UInt64 AClient, const IPtr<ICmd>& ACmd,
                          const Core::Types::TMaybe<TSessionConnectionItem>& AConnection) override;
    void ClientGone(UInt64 AClient) override;
    Integer ReleaseIdleSessions(Integer AIdleLimit) override;

    // The session of a connection (a shared anonymous one without connection), made on first use.
    IPtr<ISession> SessionOf(const Core::Types::TMaybe<TSessionConnectionItem>& AConnection);
    // A context for running commands by hand, as Run does.
    IPtr<IContext> ContextOf(const Core::Types::TMaybe<TSessionConnectionItem>& AConnection);
    void ReleaseSession(const TGUID& ASessionID);
    Integer SessionCount();
    // The client description new sessions get; none by default.
    void SetClientDescription(const THostClientDescription* AClient);
    const String& DatabaseFile() const { return fDatabaseFile; }
    const THostDatabase& Database() const;
    // The application context whose repository holds the persistent-class and extra-field descriptors.
    void SetDescriptorContext(const IPtr<IQxApplicationContext>& AContext);
    // The profiler the sessions report their entity operations to; nil for none.
    void SetProfiler(const IPtr<IQxProfiler>& AProfiler);
    // How long a write waits for its turn, in milliseconds, for sessions made from now on.
    void SetBusyTimeOut(Integer AValue);

private:
    struct TSessionEntry;
    std::shared_ptr<TSessionEntry> EntryOf(const Core::Types::TMaybe<TSessionConnectionItem>& AConnection);
    // Takes the entry out (when it is still the session's) and rolls back what its session left open;
    // the caller holds the entry's run lock.
    void CloseEntry(const TGUID& ASessionID, const std::shared_ptr<TSessionEntry>& AEntry);
    // Closes the entries whose run lock is free among those the test picks (under fLock).
    Integer CloseEntries(const std::function<bool(TSessionEntry&)>& ATest);

    String fDatabaseFile;
    std::shared_ptr<const THostDatabase> fDatabase;
    std::mutex fLock;
    std::map<TGUID, std::shared_ptr<TSessionEntry>> fSessions;
    std::unique_ptr<THostClientDescription> fClient;
    std::shared_ptr<THostSessionSettings> fSettings;
};

class TQxTCPListener;
class TQxTCPSocket;

// Serves a backend service over TCP (the loopback interface unless told otherwise): each request frame holds the optional session
// connection, the command and an end tag; each answer frame the message (or the failure) and an end tag.
// Each client has its own thread; when the client goes, its socket is closed, its thread joined and (with
// a service that keeps sessions) the sessions it alone used are rolled back and released. It serves at most
// MaxConnections clients at a time; one past that is told so in a failure frame and let go. A connection
// refused, a peer's protocol error and a client gone in the middle of a request each write one line with
// the peer's address to the system log; more of the same kind within a minute make one line with their count.
class TQxBackendServer : public TObject {
    QX_CLASS(TQxBackendServer, TObject)
public:
    struct TSettings {
        // Once a frame has begun, how long each further part of it may take (Server.RecvTimeout), in ms.
        Integer RecvTimeout = 60000;
        // A session none of whose clients ran anything for this long is rolled back and released (ms;
        // zero or less: never).
        Integer SessionIdleLimit = 30 * 60 * 1000;
        // How long the server rests after a failure to accept before it accepts again, in ms.
        Integer AcceptRetryDelay = 100;
        // The IPv4 address to listen on ("0.0.0.0": every interface).
        String Address = u"127.0.0.1";
        // A connection silent for this many seconds is probed every KeepAliveInterval seconds and ended
        // when its peer no longer answers (Server.KeepAliveTime and KeepAliveInterval); zero or less: never.
        Integer KeepAliveTime = 0;
        Integer KeepAliveInterval = 1;
        // How many clients are served at a time (each has a thread); zero or less: no bound.
        Integer MaxConnections = 256;
    };
    explicit TQxBackendServer(const IPtr<IService>& AService, uint16_t APort = 0);
    TQxBackendServer(const IPtr<IService>& AService, uint16_t APort, const TSettings& ASettings);
    // Serves on a listener bound before (a program checks its port before it opens its database).
    TQxBackendServer(const IPtr<IService>& AService, std::unique_ptr<TQxTCPListener> AListener,
                     const TSettings& ASettings);
    ~TQxBackendServer() override;
    uint16_t Port() const;
    // Stops accepting; every request in flight is carried out and answered, a request that comes after
    // this (or was still arriving) is refused unrun with ETCPServerStopping; then every connection closes
    // and what the clients left open is rolled back. Connections waiting to be accepted are refused too.
    void Stop();
    // Connections whose threads still run or wait to be joined.
    Integer ConnectionCount();
    // Failures to accept since the start.
    Integer AcceptFailures();

    // What a client past MaxConnections is told.
    static String TooManyConnectionsText(Integer AMaxConnections);

private:
    struct TConnection;
    class TEvents;
    struct TRefused;
    void AcceptLoop();
    void Serve(TConnection& AConnection);
    void Reap(bool AAll);
    // Connections whose client is still served (under fLock).
    Integer Served();
    void Admit(const IPtr<TQxTCPSocket>& ASocket);
    // Waits for the client's next frame; false when the server stops first.
    bool WaitForFrame(TQxTCPSocket& ASocket);
    // Tells the client that the server is stopping (its request, if it sends one, is not carried out),
    // then lets the client read that before the connection closes.
    void Refuse(TQxTCPSocket& ASocket, const IPtr<IQxTCPWriter>& AWriter, bool ASend);
    // Tells a new client in a failure frame why it is not served, logs it with APeer (unless empty), and
    // keeps its socket a moment (see SweepRefused) so that the client reads the reason instead of a reset.
    void RefuseConnection(const IPtr<TQxTCPSocket>& ASocket, const String& APeer, const Exception& AWhy);
    // Reads and drops what refused clients still send, waiting up to AWait ms; closes those that hung up
    // or lingered long enough. The accept thread's own.
    void SweepRefused(Integer AWait);

    IPtr<IService> fService;
    IPtr<IQxBackendSessionKeeper> fKeeper;
    TSettings fSettings;
    std::unique_ptr<TQxTCPListener> fListener;
    std::thread fAcceptThread;
    std::mutex fLock;
    std::condition_variable fWake;
    std::list<std::unique_ptr<TConnection>> fConnections;
    UInt64 fNextClient = 0;
    Integer fAcceptFailures = 0;
    bool fStopped = false;
    // Written once when the server stops: wakes every connection waiting for its client's next frame.
    int fStopSignal[2] = {-1, -1};
    std::unique_ptr<TEvents> fEvents;
    std::vector<TRefused> fRefused;
};

// The client side: a backend service that sends each command to a server and reads its message back.
class TQxRemoteBackendService : public TInterfacedObject, public IService {
    QX_CLASS(TQxRemoteBackendService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IService)
public:
    TQxRemoteBackendService(const String& AHost, uint16_t APort);
    IPtr<IMsg> Execute(const IPtr<ICmd>& ACmd, const Core::Types::TMaybe<TSessionConnectionItem>& AConnection) override;
    Integer BytesSent();
    Integer BytesReceived();

private:
    std::mutex fLock;
    IPtr<TQxTCPSocket> fSocket;
    IPtr<IQxTCPWriter> fWriter;
    IPtr<IQxTCPReader> fReader;
};

// One request as the server reads it: the optional connection and the command (used by the fuzz target).
IPtr<ICmd> ReadBackendRequest(const IPtr<IQxTCPReader>& AReader, Core::Types::TMaybe<TSessionConnectionItem>& AConnection);
