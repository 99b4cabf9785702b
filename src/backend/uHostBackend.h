// The embedded backend: sessions over an SQLite database (connection, prepared statements with ":NAME"
// parameters, paging by a held statement, the repository as a tree of keys stored in the same database),
// the process-wide lock table, a backend service that runs commands in process, and the TCP server and
// client service that carry commands to it and messages back over the loopback interface.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/Backend.Types.h"
#include "backend/iReposStorage.h"

struct sqlite3;
class TSQLite3Database;

// Registers the collations that stored SQL names ("UNICODE_LOCALE_CI", "UNICODE_LOCALE_CS", "PXW_CSY")
// on a connection, over ICU: the first two in the database localization's locale (without and with
// regard to case), the third Czech.
void RegisterDBCollations(sqlite3* ADb);

// The lock table shared by every session of the process.
IPtr<IQxServerLockTable> HostLockTable();

// What a session tells about its client; nil stands for a client without description.
struct THostClientDescription {
    UInt64 ClientPID = 0;
    String UserName;
    String MachineName;
    String LoginUserName;
};

class TQxHostBackendService;

// A backend service over one SQLite database file; sessions are kept per session ID of the connection.
class TQxHostBackendService : public TInterfacedObject, public IService {
    QX_CLASS(TQxHostBackendService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IService)
public:
    explicit TQxHostBackendService(const String& ADatabaseFile);
    ~TQxHostBackendService() override;
    IPtr<IMsg> Execute(const IPtr<ICmd>& ACmd, const Core::Types::TMaybe<TSessionConnectionItem>& AConnection) override;

    // The session of a connection (a shared anonymous one without connection), made on first use.
    IPtr<ISession> SessionOf(const Core::Types::TMaybe<TSessionConnectionItem>& AConnection);
    // A context for running commands by hand, as Run does.
    IPtr<IContext> ContextOf(const Core::Types::TMaybe<TSessionConnectionItem>& AConnection);
    void ReleaseSession(const TGUID& ASessionID);
    Integer SessionCount();
    // The client description new sessions get; none by default.
    void SetClientDescription(const THostClientDescription* AClient);
    const String& DatabaseFile() const { return fDatabaseFile; }

private:
    struct TSessionEntry;
    std::shared_ptr<TSessionEntry> EntryOf(const Core::Types::TMaybe<TSessionConnectionItem>& AConnection);

    String fDatabaseFile;
    std::mutex fLock;
    std::map<TGUID, std::shared_ptr<TSessionEntry>> fSessions;
    std::unique_ptr<THostClientDescription> fClient;
};

class TQxTCPListener;
class TQxTCPSocket;

// Serves a backend service over the loopback interface: each request frame holds the optional session
// connection, the command and an end tag; each answer frame the message (or the failure) and an end tag.
class TQxBackendServer : public TObject {
    QX_CLASS(TQxBackendServer, TObject)
public:
    explicit TQxBackendServer(const IPtr<IService>& AService, uint16_t APort = 0);
    ~TQxBackendServer() override;
    uint16_t Port() const;
    void Stop();

private:
    void AcceptLoop();
    void Serve(IPtr<TQxTCPSocket> ASocket);

    IPtr<IService> fService;
    std::unique_ptr<TQxTCPListener> fListener;
    std::thread fAcceptThread;
    std::mutex fLock;
    std::vector<std::thread> fWorkers;
    std::vector<IPtr<TQxTCPSocket>> fSockets;
    bool fStopped = false;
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
