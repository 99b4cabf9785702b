// kbserver: the application server. It serves the backend (the host sessions over one database: an SQLite
// file, or a Firebird database on a database server) to the clients of a team over TCP, until SIGTERM or
// SIGINT.
//
//   kbserver [--config DIR] [--database LOCATION] [--port N] [--listen ADDRESS]
//
// DIR holds TALMYR.CFG (default: the current folder): Server.Port is the port (0 picks a free one),
// Server.RecvTimeout the time a begun request may pause, Client.DefaultConnection the database:
// "sqlite:PATH" (relative to DIR) or "firebird://[USER[:PASSWORD]@]HOST[:PORT]/PATH" (without a user, the
// Firebird client's ISC_USER and ISC_PASSWORD apply); default kbserver.db in DIR. The persistent-class
// descriptors are read from the repository of the same database. It listens on 127.0.0.1 unless told
// another IPv4 address ("0.0.0.0": every interface). Once listening it prints "kbserver: serving DATABASE on
// ADDRESS:PORT" (never a password), and on an address other than loopback a line on standard error that
// whoever reaches the port has the data (the wire has no log-on). It logs through the framework's logs,
// configured by the "Logs" sections of the same TALMYR.CFG (a relative Logs.LogsDirectory is taken from
// DIR; a file that the framework or its logs would pass over, or whose Server numbers are no numbers, is
// refused); besides start and stop, the log gets a line for each connection refused, protocol error and
// client gone in the middle of a request (a burst of one kind: one line with its count). It serves at most
// 256 connections at a time; a client past that is told so in words. On a signal it stops accepting, lets
// requests in flight finish and answer, refuses later ones in words, rolls back what clients left open and
// closes every connection. Exit codes: 0 stopped by a signal, 1 failed (a port in use and a wrong
// TALMYR.CFG included), 2 wrong use of the command line.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "backend/uHostBackend.h"
#include "backend/uHostEngine.h"
#include "backend/uHostStorage.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRepObj.h"
#include "frame/uObjects.h"
#include "persist/uParams.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "persist/uParamsStream.h"
#include "system/uAppContext.h"
#include "system/uLogs.h"

namespace fs = std::filesystem;

namespace {

const char* const cVersion = "kbserver 1.0";

const char* const cUsage =
    "usage: kbserver [--config DIR] [--database LOCATION] [--port N] [--listen ADDRESS]\n"
    "  --config DIR     the folder of TALMYR.CFG (default: the current folder)\n"
    "  --database LOCATION\n"
    "                   the database: an SQLite file (\"sqlite:PATH\" or a path) or a Firebird database\n"
    "                   (\"firebird://[USER[:PASSWORD]@]HOST[:PORT]/PATH\"); default: Client.DefaultConnection,\n"
    "                   else kbserver.db in the configuration folder\n"
    "  --port N         the port (default: Server.Port; 0 picks a free one)\n"
    "  --listen ADDRESS the IPv4 address to listen on (default: 127.0.0.1; 0.0.0.0: every interface)\n"
    "  --help, --version\n"
    "Stops on SIGTERM or SIGINT. Exit codes: 0 stopped, 1 failed, 2 wrong use.\n";

// Wrong use of the command line: exit code 2.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOptions {
    std::string Config = ".";
    std::string Database;
    std::optional<long> Port;
    std::string Listen = "127.0.0.1";
    bool Help = false;
    bool Version = false;
};

TOptions ParseOptions(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw EUsage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h")
            o.Help = true;
        else if (a == "--version")
            o.Version = true;
        else if (a == "--config")
            o.Config = value();
        else if (a == "--database")
            o.Database = value();
        else if (a == "--listen") {
            o.Listen = value();
            in_addr address{};
            if (o.Listen != "localhost" && ::inet_pton(AF_INET, o.Listen.c_str(), &address) != 1)
                throw EUsage("not an IPv4 address: " + o.Listen);
        }
        else if (a == "--port") {
            const std::string v = value();
            char* end = nullptr;
            const long port = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || port < 0 || port > 65535) throw EUsage("not a port: " + v);
            o.Port = port;
        } else
            throw EUsage("unknown option: " + a);
    }
    return o;
}

// A file by its whole path: the log and the start line name it wherever the server was started from.
std::string Whole(const fs::path& AFile) { return fs::absolute(AFile).lexically_normal().string(); }

// The database the options or the configuration name; an SQLite file relative to the configuration folder.
std::string DatabaseOf(const TOptions& AOptions) {
    std::string connection = AOptions.Database;
    const bool fromConfig = connection.empty();
    if (fromConfig) connection = ToUtf8(TalmyrSettings().DefaultConnection);
    if (connection.empty()) return Whole(fs::path(AOptions.Config) / "kbserver.db");
    THostDatabase d;
    try {
        d = THostDatabase::Parse(FromUtf8(connection));
    } catch (const Exception& E) {
        throw std::runtime_error((fromConfig ? "Client.DefaultConnection: " : "--database: ") + ToUtf8(E.Message()));
    }
    if (d.Engine == THostEngineKind::Firebird) {
        String why;
        if (!FirebirdClientAvailable(&why)) throw std::runtime_error(ToUtf8(why));
        return connection;
    }
    const fs::path p = ToUtf8(d.Path);
    const fs::path file = p.is_absolute() || !fromConfig ? p : fs::path(AOptions.Config) / p;
    // the engine would only say that it cannot open the file
    std::error_code ec;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!fs::is_directory(folder, ec))
        throw std::runtime_error("the folder " + Whole(folder) + " of the database " + Whole(file) +
                                 " does not exist");
    return Whole(file);
}

void StartUnits() {
    InitializeuParams();
    InitializeuParamsStream();
    InitializeBackendTypes();
    InitializeBackendSvc();
    InitializeBackendRepos();
    InitializeBackendDb();
    InitializeuPersistDescriptors();
    InitializeuRepObj();
    InitializeuDataProtectionClassDescriptors();
}

// What the server does goes to the system log (start, stop and failures at the level that is always
// written where logs are configured).
void Log(const String& AText, TQxFineLogLevel ALevel = llSystem) { CFxLog::Log(GetSysLog(), ALevel, AText); }

// The logs read the "Logs" sections of the configuration folder's TALMYR.CFG; they stop with the program.
struct TLogsScope {
    explicit TLogsScope(const std::string& AConfig) {
        SetLogsModuleFileName(FromUtf8((fs::absolute(AConfig) / "kbserver").string()));
        InitializeLogs();
    }
    ~TLogsScope() { FinalizeLogs(); }
};

// The database as a person knows it: an SQLite file by its path.
String ShownDatabase(const String& AShown) { return AShown.rfind(u"sqlite:", 0) == 0 ? AShown.substr(7) : AShown; }

// Only this machine reaches an address of 127.0.0.0/8.
bool IsLoopback(const std::string& AAddress) {
    if (AAddress == "localhost") return true;
    in_addr address{};
    return ::inet_pton(AF_INET, AAddress.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The port is taken before the database is opened: a second instance refused for its port leaves no trace.
std::unique_ptr<TQxTCPListener> Listen(long APort, const std::string& AAddress) {
    try {
        return std::make_unique<TQxTCPListener>(static_cast<uint16_t>(APort), FromUtf8(AAddress));
    } catch (const ETCPDisconnected& E) {
        if (std::strstr(ToUtf8(E.Message()).c_str(), std::strerror(EADDRINUSE)))
            throw std::runtime_error("port " + std::to_string(APort) + " is in use: is another server running there?");
        throw;
    }
}

int ServeLogged(const TOptions& AOptions) {
    const std::string database = DatabaseOf(AOptions);
    const String shown = THostDatabase::Parse(FromUtf8(database)).Display();
    const long port = AOptions.Port ? *AOptions.Port : TalmyrSettings().Port;
    if (port < 0 || port > 65535) throw std::runtime_error("Server.Port " + std::to_string(port) + " is no port");
    std::unique_ptr<TQxTCPListener> listener = Listen(port, AOptions.Listen);

    // the signals are waited for by this thread alone; every thread made from here on has them blocked
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    StartUnits();
    IPtr<IQxApplicationContext> context(new TQxApplicationContext());
    IPtr<TQxHostBackendService> service;
    // The database answers before any client comes: a wrong location or password fails here, clearly. This
    // session of the server's own stays for its life, so that the database stays open between clients
    // (Firebird would otherwise close it, and unload its ICU collations, each time the last client goes).
    const auto own = Core::Types::Maybe::Just(TSessionConnectionItem::Create(CreateGUID(), false, u"", u"", false));
    // the engine's words ("file is not a database") do not say which file; the statement that met them,
    // on the lines after them, is the server's own and tells the person nothing
    const auto naming = [&](const String& AWhy) {
        std::string why = ToUtf8(AWhy);
        why.erase(std::min(why.find_first_of("\r\n"), why.size()));
        while (!why.empty() && why.back() == ' ') why.pop_back();
        const std::string name = ToUtf8(ShownDatabase(shown));
        return std::runtime_error(why.find(name) != std::string::npos ? why : "the database " + name + ": " + why);
    };
    try {
        RegisterHostStorageServices(context, FromUtf8(database), FromUtf8(database));
        service = IPtr<TQxHostBackendService>(new TQxHostBackendService(FromUtf8(database)));
        service->SetDescriptorContext(context);
        service->SessionOf(own)->TestConnection(String());
    } catch (const Exception& E) {
        throw naming(E.Message());
    } catch (const std::exception& E) {
        throw naming(FromUtf8(E.what()));
    }
    TQxBackendServer::TSettings settings;
    settings.RecvTimeout = TalmyrSettings().ServerRecvTimeout;
    settings.KeepAliveTime = TalmyrSettings().KeepAliveTime;
    settings.KeepAliveInterval = TalmyrSettings().KeepAliveInterval;
    settings.Address = FromUtf8(AOptions.Listen);
    auto server = std::make_unique<TQxBackendServer>(IPtr<IService>(service.get()), std::move(listener), settings);
    const String where = FromUtf8(AOptions.Listen) + u":" + IntToStr(static_cast<Integer>(server->Port()));
    std::printf("kbserver: serving %s on %s\n", ToUtf8(ShownDatabase(shown)).c_str(), ToUtf8(where).c_str());
    std::fflush(stdout);
    Log(u"kbserver: serving " + shown + u" on " + where);
    if (!IsLoopback(AOptions.Listen)) {
        const std::string open = "kbserver: listening on " + AOptions.Listen +
                                 ": whoever reaches this port reads and changes the data, the server asks no log-on "
                                 "(keep the port to the team: see the README)";
        std::fprintf(stderr, "%s\n", open.c_str());
        std::fflush(stderr);
        Log(FromUtf8(open));
    }

    int signal = 0;
    while (sigwait(&stop, &signal) != 0) {
    }
    Log(u"kbserver: stopping on signal " + IntToStr(signal));
    server->Stop();
    server.reset();
    service = nullptr;
    if (auto d = Supports<IQxDisposable>(context)) d->Dispose();
    Log(u"kbserver: stopped");
    std::printf("kbserver: stopped\n");
    std::fflush(stdout);
    return 0;
}

// The folder the logs write into is there, or made, before the server starts: a missing one would lose
// every line without a word.
void MakeLogsFolder() {
    const std::string logFile = ToUtf8(GetLogFileName());
    const fs::path folder = fs::path(logFile).parent_path();
    std::error_code ec;
    if (folder.empty()) return;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            throw std::runtime_error("the logs folder " + folder.string() +
                                     " (Logs.LogsDirectory) does not exist and cannot be made: " + ec.message());
    }
    // a folder the server may not write in loses every line as silently as a missing one
    std::string probe = (folder / ".kbserver-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        throw std::runtime_error("the logs folder " + folder.string() + " (Logs.LogsDirectory) cannot be written: " +
                                 std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

// The framework passes over a TALMYR.CFG without both a Client and a Server section, and the logs over one
// whose Client or Server section holds no key: the server would start on defaults, its logs lost, without a
// word. Such a file stops the start, saying what it lacks.
void CheckConfigurationFile(const fs::path& ACfg) {
    TMemIniFile ini(FromUtf8(ACfg.string()));
    TStringList sections;
    ini.ReadSections(&sections);
    bool client = false, server = false, logs = false;
    for (Integer i = 0; i < sections.Count(); ++i) {
        const String name = sections.Strings(i);
        client = client || SameText(name, u"Client");
        server = server || SameText(name, u"Server");
        logs = logs || SameText(name, u"Logs") || StartsText(u"Log.", name);
    }
    if (!client || !server)
        throw std::runtime_error(ACfg.string() + " has no [" + (client ? "Server" : "Client") +
                                 "] section: the file is read only with both a [Client] and a [Server] section");
    for (const char16_t* section : {u"Client", u"Server"})
        if (logs && !ini.SectionExists(section))
            throw std::runtime_error(ACfg.string() + ": its [" + ToUtf8(section) +
                                     "] section holds no key, and the logs read the file only when [Client] and "
                                     "[Server] hold a key each");
    // the framework takes a value that is no number for the default: the server would serve on another
    // port, or wait otherwise, than the file says
    for (const char16_t* key : {u"Port", u"RecvTimeout", u"KeepAliveTime", u"KeepAliveInterval"}) {
        const String value = ini.ReadString(u"Server", key, String());
        Integer number = 0;
        if (!value.empty() && !TryStrToInt(value, number))
            throw std::runtime_error(ACfg.string() + ": Server." + ToUtf8(key) + "=" + ToUtf8(value) + " is not " +
                                     (String(key) == u"Port" ? "a port" : "a number"));
    }
}

int Serve(const TOptions& AOptions) {
    std::error_code ec;
    if (!fs::is_directory(AOptions.Config, ec))
        throw std::runtime_error("the configuration folder " + AOptions.Config +
                                 (fs::exists(AOptions.Config, ec) ? " is not a folder" : " does not exist"));
    const fs::path cfg = fs::path(AOptions.Config) / "TALMYR.CFG";
    if (fs::exists(cfg)) {
        CheckConfigurationFile(cfg);
        ReadConfigurationFile(FromUtf8((fs::path(AOptions.Config) / "").string()));
    }
    const TLogsScope logs(AOptions.Config);
    MakeLogsFolder();
    try {
        return ServeLogged(AOptions);
    } catch (const Exception& E) {
        Log(u"kbserver: " + E.Message(), llException);
        throw;
    } catch (const std::exception& E) {
        Log(u"kbserver: " + FromUtf8(E.what()), llException);
        throw;
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        const TOptions options = ParseOptions(argc, argv);
        if (options.Help) {
            std::fputs(cUsage, stdout);
            return 0;
        }
        if (options.Version) {
            std::puts(cVersion);
            return 0;
        }
        // SIGTERM and SIGINT are blocked before any thread is made (the logs start one), so that only the
        // serving thread's sigwait takes them; a thread made earlier would let the default action end the
        // process instead
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        sigaddset(&stop, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        const int status = Serve(options);
        ShutdownFirebirdClient();
        return status;
    } catch (const EUsage& E) {
        std::fprintf(stderr, "kbserver: %s\nTry \"kbserver --help\".\n", E.what());
        return 2;
    } catch (const Exception& E) {
        std::fprintf(stderr, "kbserver: %s\n", ToUtf8(E.Message()).c_str());
        return 1;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "kbserver: %s\n", E.what());
        return 1;
    }
}
