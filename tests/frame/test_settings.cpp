// The settings services of "TALMYR.CFG": defaults, keys, clamps and normalisations, the values taken from
// other services, and the lines that LogConfiguration writes.
#include "FrameFixture.h"

#include <unistd.h>

#include "frame/uBuildInfoACe.h"
#include "frame/uStartupUtils.h"
#include "frame/uTalmyrBIACe.h"
#include "frame/uTalmyrClientACe.h"
#include "frame/uTalmyrDataProtectionACe.h"
#include "frame/uTalmyrScriptDebuggerACe.h"
#include "frame/uTalmyrServerACe.h"
#include "frame/uTalmyrTasksACe.h"
#include "frame/uTalmyrTelemetryACe.h"
#include "frame/uTalmyrUnusedNumbersACe.h"
#include "frame/uThreadPoolConfigACe.h"

namespace {

using SettingsTest = FrameTest;

// The lines between the two "-----" of a LogConfiguration.
std::vector<std::string> LoggedValues(const std::vector<String>& ALines) {
    // Only the first block is returned. Without a "-----" the result is empty, and without a
    // second one `last` is the end, so every line after the first marker comes back. The lines are
    // converted to UTF-8 first so that tests can compare them with plain narrow literals.
    std::vector<std::string> all = Utf8Lines(ALines), values;
    auto first = std::find(all.begin(), all.end(), "-----");
    if (first == all.end()) return values;
    auto last = std::find(first + 1, all.end(), "-----");
    values.assign(first + 1, last);
    return values;
}

TEST_F(SettingsTest, ClientDefaultsWithoutAFile) {
    // The raw pointer is kept beside the interface pointer because Log belongs to the class and
    // can't be reached through the interface. `c` has to stay alive for as long as `svc` is read.
    auto* svc = new TLogged<TQxTalmyrClientACE>;
    IPtr<IQxTalmyrClientACe> c = Service<TLogged<TQxTalmyrClientACE>, IQxTalmyrClientACe>(svc, Dir() + u"TALMYR.CFG");
    EXPECT_EQ(c->GetServerName(), u"localhost");
    EXPECT_TRUE(c->GetLocal());
    EXPECT_EQ(c->GetIdleMinutToTest(), -1);
    // The default follows the machine's online processors, so the expected number is computed at
    // run time, here and again for the log line below.
    EXPECT_EQ(c->GetDBExportThreadCount(), static_cast<Integer>(::sysconf(_SC_NPROCESSORS_ONLN)));
    Supports<IQxCfgSectionACe>(c)->LogConfiguration();
    const std::string cpus = std::to_string(::sysconf(_SC_NPROCESSORS_ONLN));
    // The whole list is compared, so the order and number of lines count as well as their values.
    // A setting newly added to the log needs its line here at the same position. Booleans appear
    // as Áno and Nie, and an empty value leaves the blank after the colon.
    EXPECT_EQ(LoggedValues(svc->Log.Lines),
              (std::vector<std::string>{
                  "Local: Áno", "HelpUrl: ", "LimitForUseSeldat: 200", "UseCzechCollate: Nie", "ScaleUI: Áno",
                  "NPSTestID: ", "NPSMinMinToDownload: 180", "NPSMinMinToSend: 180",
                  "NPSMinMinToShowOtherQuestion: 259200", "ServerName: localhost", "PagingCacheMaxAge: 60",
                  "PagingCacheMaxItems: 20", "BusinessObjectCacheMaxAge: 60", "BusinessObjectCacheMaxItems: 1000",
                  "BusinessRollCacheMaxAge: 60", "BusinessRollCacheMaxItems: 1000", "DelayToShowWhisperer: 600",
                  "ChromiumCacheInMemory: Nie", "SecurityRollAllowedIDsCacheMaxAge: 0", "ModalDialogVeil: Áno",
                  "ScriptingARCE: Nie", "ScriptingARCECheckUseAfterFree: Nie", "GlobalScriptingLock: Nie",
                  "APIScriptingARCE: 0", "SafeDDL: Nie", "BackupReadCommited: Nie", "DBExportThreadCount: " + cpus,
                  "GlobalPrintingLock: Nie", "IdleMinutToTest: -1", "ShowChromiumDevTool: Nie",
                  "ThrottleLatency: 0", "PreviewWithoutPrinter: Nie"}));
}

TEST_F(SettingsTest, ClientKeysOfTheFile) {
    // Most values here differ from the defaults, so a key that was not read would show up as a
    // default.
    const String file = Write("TALMYR.CFG", "[Client]\nServerName=\nScriptingStackCount=50\nDBExportThreadCount=0\n"
                                            "BackupReadCommited=1\nIdleMinutToTest=15\nLimitForUseSeldat=-3\n"
                                            "ScriptingARCELogCallstackWhenCreated=1\nQRFuncIfErrorAsFalse=1\n"
                                            "Local=0\nHelpUrl=https://help\n");
    auto* svc = new TLogged<TQxTalmyrClientACE>;
    IPtr<IQxTalmyrClientACe> c = Service<TLogged<TQxTalmyrClientACE>, IQxTalmyrClientACe>(svc, file);
    EXPECT_EQ(c->GetServerName(), u""); // present and empty: not "localhost"
    EXPECT_EQ(c->ScriptingStackCount(), 50);
    // Zero is a valid value of its own: it is not replaced by the processor count that a missing
    // key gives.
    EXPECT_EQ(c->GetDBExportThreadCount(), 0);
    EXPECT_TRUE(c->BackupReadCommited());
    EXPECT_EQ(c->GetIdleMinutToTest(), 15);
    EXPECT_EQ(c->GetLimitForUseSeldat(), -3); // no range
    EXPECT_TRUE(c->GetScriptingARCELogCallstackWhenCreated());
    EXPECT_TRUE(c->GetQRFuncIfErrorAsFalse());
    EXPECT_FALSE(c->GetLocal());
    EXPECT_EQ(c->GetHelpUrl(), u"https://help");
    Supports<IQxCfgSectionACe>(c)->LogConfiguration();
    // These three settings were read from the file above but must not appear in the log. The full
    // names are searched for because shorter relatives such as "ScriptingARCE" are logged.
    for (const std::string& line : LoggedValues(svc->Log.Lines)) {
        EXPECT_EQ(line.find("ScriptingStackCount"), std::string::npos);
        EXPECT_EQ(line.find("ScriptingARCELogCallstackWhenCreated"), std::string::npos);
        EXPECT_EQ(line.find("QRFuncIfErrorAsFalse"), std::string::npos);
    }
}

TEST_F(SettingsTest, ServerNamesOfClientComponents) {
    auto* svc = new TLogged<TQxTalmyrServerACe>;
    IPtr<IQxTalmyrServerACe> s =
        Service<TLogged<TQxTalmyrServerACe>, IQxTalmyrServerACe>(svc, Write("TALMYR.CFG", "[Server]\nOCIDLL=oci.so\n"));
    EXPECT_EQ(s->GetOCIDLL(), u"oci.so");
    EXPECT_EQ(s->GetFBClientDLL(), u"");
    EXPECT_EQ(s->GetSQLNCLIGUID(), u"");
    Supports<IQxCfgSectionACe>(s)->LogConfiguration();
    // Keys missing from the file are still logged, with an empty value, and FBClientDLL comes
    // first although only OCIDLL is in the file.
    EXPECT_EQ(LoggedValues(svc->Log.Lines),
              (std::vector<std::string>{"FBClientDLL: ", "OCIDLL: oci.so", "SQLNCLIGUID: "}));
}

TEST_F(SettingsTest, BIProtocolAndPathAreNormalised) {
    // Blanks are trimmed and letters lowered before the protocol is judged, so "  HTTPS " gives
    // "https". Whatever is not then one of the two known names falls back to "http", as "ftp" and
    // the empty text do.
    EXPECT_EQ(TQxTalmyrBIACE::NormalizeProtocol(u"  HTTPS "), u"https");
    EXPECT_EQ(TQxTalmyrBIACE::NormalizeProtocol(u"Http"), u"http");
    EXPECT_EQ(TQxTalmyrBIACE::NormalizeProtocol(u"ftp"), u"http");
    EXPECT_EQ(TQxTalmyrBIACE::NormalizeProtocol(u""), u"http");
    // A path ends up without a leading slash and with one trailing slash, because it is appended
    // to a server address that already ends in "/". So " /reports/ " is trimmed to "/reports/" and
    // becomes "reports/", while a lone "/" has to become empty or the address would end in two
    // slashes.
    EXPECT_EQ(TQxTalmyrBIACE::NormalizePath(u"/bi"), u"bi/");
    EXPECT_EQ(TQxTalmyrBIACE::NormalizePath(u"bi/"), u"bi/");
    EXPECT_EQ(TQxTalmyrBIACE::NormalizePath(u"/"), u"");
    EXPECT_EQ(TQxTalmyrBIACE::NormalizePath(u""), u"");
    EXPECT_EQ(TQxTalmyrBIACE::NormalizePath(u" /reports/ "), u"reports/");

    auto* svc = new TLogged<TQxTalmyrBIACE>;
    IPtr<IQxTalmyrBIACe> bi = Service<TLogged<TQxTalmyrBIACE>, IQxTalmyrBIACe>(
        svc, Write("TALMYR.CFG", "[ZelvorBI]\nPort=9000\nServerName=bi.host\nProtocol=HTTPS\nPath=/reports/\n"
                                 "AutoClean=0\n"));
    // The address is put together from the normalised parts: "https" + "://" + "bi.host" + ":9000"
    // + "/" + "reports/".
    EXPECT_EQ(bi->GetServer(), u"https://bi.host:9000/reports/");
    EXPECT_FALSE(bi->GetAutoClean());
    EXPECT_EQ(bi->GetJREPath(), u"jre.win/");
    Supports<IQxCfgSectionACe>(bi)->LogConfiguration();
    // The log shows the values in force, not the spelling of the file: "HTTPS" appears as "https"
    // and "/reports/" as "reports/".
    EXPECT_EQ(LoggedValues(svc->Log.Lines),
              (std::vector<std::string>{"JREPath: jre.win/", "Enabled: Áno", "Port: 9000", "ServerName: bi.host",
                                        "Protocol: https", "Path: reports/", "AdditionalJavaParam: ",
                                        "AutoStart: Áno", "AutoClean: Nie"}));
}

TEST_F(SettingsTest, BIServerNameFallsBackOnTheClientsUntilItsOwnReload) {
    const String file = Write("TALMYR.CFG", "[ZelvorBI]\nEnabled=1\n");
    // The client service has to exist before the BI service loads, since that is when the BI
    // service takes over the name. The file has neither a [Client] section nor a ServerName under
    // [ZelvorBI], so "localhost" is the client's own default passed on.
    IPtr<IQxTalmyrClientACe> client =
        Service<TQxTalmyrClientACE, IQxTalmyrClientACe>(new TQxTalmyrClientACE, file);
    IPtr<IQxTalmyrBIACe> bi = Service<TQxTalmyrBIACE, IQxTalmyrBIACe>(new TQxTalmyrBIACE, file);
    EXPECT_EQ(bi->GetServerName(), u"localhost");
    EXPECT_EQ(bi->GetServer(), u"http://localhost:8081/");
    // The client is pointed at a second file, so TALMYR.CFG stays as it was and the BI service's
    // name can only change through the client.
    Supports<IQxCfgSectionACe>(client)->Reload(Write("client.cfg", "[Client]\nServerName=other\n"));
    EXPECT_EQ(client->GetServerName(), u"other");
    EXPECT_EQ(bi->GetServerName(), u"localhost"); // kept until the BI service loads again
    Supports<IQxCfgSectionACe>(bi)->Reload();
    EXPECT_EQ(bi->GetServerName(), u"other");
}

TEST_F(SettingsTest, BIServerNameWithoutAClientService) {
    // With no client service registered there is no name to fall back on, not even "localhost".
    // The address is still built, with nothing between "//" and the port.
    IPtr<IQxTalmyrBIACe> bi = Service<TQxTalmyrBIACE, IQxTalmyrBIACe>(new TQxTalmyrBIACE, Dir() + u"none.cfg");
    EXPECT_EQ(bi->GetServerName(), u"");
    EXPECT_EQ(bi->GetServer(), u"http://:8081/");
}

TEST_F(SettingsTest, NumberingMinimums) {
    // Each row gives the section's body and then the values expected from it. An empty body shows
    // the defaults. In the second row 5 and 9 are raised to the minimum 10, and 0 and -4 to the
    // minimum 1. In the third row "x" is not a number and gives the default 20, not the minimum
    // 10, while the largest Integer passes unchanged.
    struct {
        std::string body;
        Integer clean, delta, tryInterval, maxProcessed;
        bool deactivate;
    } cases[] = {
        {"", 20, 30, 30, 20, false},
        {"CleanInterval=5\nNewOrdNumberTryInterval=0\nMaxProcessed=-4\nCleanCorrectedTimeDelta=9\n", 10, 10, 1, 1, false},
        {"CleanInterval=x\nCleanCorrectedTimeDelta=2147483647\nCleanerDeactivate=1\n", 20, 2147483647, 30, 20, true},
    };
    for (const auto& c : cases) {
        auto* svc = new TLogged<TQxTalmyrUnusedNumbersACe>;
        IPtr<IQxTalmyrUnusedNumbersACe> n = Service<TLogged<TQxTalmyrUnusedNumbersACe>, IQxTalmyrUnusedNumbersACe>(
            svc, Write("TALMYR.CFG", "[UnusedNumbers]\n" + c.body));
        // The body is added to each message because all rows share these lines and a failure would
        // not otherwise tell which row it came from.
        EXPECT_EQ(n->CleanInterval(), c.clean) << c.body;
        EXPECT_EQ(n->CleanCorrectedTimeDelta(), c.delta) << c.body;
        EXPECT_EQ(n->NewOrdNumberTryInterval(), c.tryInterval) << c.body;
        EXPECT_EQ(n->MaxProcessed(), c.maxProcessed) << c.body;
        EXPECT_EQ(n->CleanerDeactivate(), c.deactivate) << c.body;
        Supports<IQxCfgSectionACe>(n)->LogConfiguration();
        // Only two of the five settings are logged, with the values after clamping.
        EXPECT_EQ(LoggedValues(svc->Log.Lines),
                  (std::vector<std::string>{"CleanInterval: " + std::to_string(c.clean),
                                            "CleanCorrectedTimeDelta: " + std::to_string(c.delta)}));
        // The context outlives the round, so the service is released and unregistered to let the
        // next row register a fresh one under the same IID. `svc` must not be used after this
        // point.
        n = nullptr;
        Supports<IQxApplicationContextInternals>(fCtx)->UnregisterExtension(IQxTalmyrUnusedNumbersACe::IID, true);
    }
}

TEST_F(SettingsTest, SmallServicesDefaultsAndKeys) {
    const String none = Dir() + u"none.cfg";
    IPtr<IQxTalmyrScriptDebuggerACe> sd =
        Service<TQxTalmyrScriptDebuggerACe, IQxTalmyrScriptDebuggerACe>(new TQxTalmyrScriptDebuggerACe, none);
    EXPECT_EQ(sd->GetIP(), u"localhost");
    EXPECT_EQ(sd->GetPort(), 8438);
    EXPECT_TRUE(sd->GetEnabled());
    IPtr<IQxTalmyrDataProtectionACe> dp =
        Service<TQxTalmyrDataProtectionACe, IQxTalmyrDataProtectionACe>(new TQxTalmyrDataProtectionACe, none);
    EXPECT_EQ(dp->GetCacheLifeSpan(), 36000);
    IPtr<IQxTalmyrTasksACe> tasks = Service<TQxTalmyrTasksACe, IQxTalmyrTasksACe>(new TQxTalmyrTasksACe, none);
    EXPECT_EQ(tasks->GetURL(), u"");

    // One file serves three services, each of which reads its own section.
    const String file = Write("TALMYR.CFG", "[ScriptDebugger]\nIP=10.0.0.1\nport=9001\nEnabled=0\n"
                                            "[DataProtection]\nCacheLifeSpan=60\n[Tasks]\nURL=https://tasks\n");
    // The services are reloaded in place, so the interface pointers obtained before show the new
    // values without being fetched again.
    Supports<IQxCfgSectionACe>(sd)->Reload(file);
    Supports<IQxCfgSectionACe>(dp)->Reload(file);
    Supports<IQxCfgSectionACe>(tasks)->Reload(file);
    EXPECT_EQ(sd->GetIP(), u"10.0.0.1");
    EXPECT_EQ(sd->GetPort(), 9001);
    EXPECT_FALSE(sd->GetEnabled());
    EXPECT_EQ(dp->GetCacheLifeSpan(), 60);
    EXPECT_EQ(tasks->GetURL(), u"https://tasks");
}

TEST_F(SettingsTest, ThreadPoolLog) {
    auto* svc = new TLogged<TQxThreadPoolConfigACe>;
    IPtr<IQxThreadPoolConfigACe> tp = Service<TLogged<TQxThreadPoolConfigACe>, IQxThreadPoolConfigACe>(
        svc, Write("TALMYR.CFG", "[AsynchronousTaskProcessing]\nThreadMaxAge=-1\n"));
    // The same 32 bits are seen in two ways: the getter is unsigned, so -1 becomes 2^32 - 1 =
    // 4294967295, while the log line below shows the signed -1.
    EXPECT_EQ(tp->GetThreadMaxAge(), 4294967295u);
    Supports<IQxCfgSectionACe>(tp)->LogConfiguration();
    EXPECT_EQ(LoggedValues(svc->Log.Lines),
              (std::vector<std::string>{"ThreadMaxAge: -1", "ThreadMainCount: 1", "ThreadExecutingCount: 1"}));
}

// The telemetry service in a chosen environment kind.
class TKindTelemetry : public TLogged<TQxTalmyrTelemetryACe> {
public:
    // The field is public so that a test can change the kind of a running service. The new kind
    // shows in the defaults after the next Reload.
    Integer Kind = ekDevelopment;

protected:
    Integer EnvironmentKind() override { return Kind; }
};

TEST_F(SettingsTest, TelemetryDefaultsByEnvironmentKind) {
    auto* svc = new TKindTelemetry;
    IPtr<IQxTalmyrTelemetryACe> t = Service<TKindTelemetry, IQxTalmyrTelemetryACe>(svc, Dir() + u"none.cfg");
    EXPECT_EQ(t->GetTimer(), 60);
    EXPECT_EQ(t->GetInterval(tmCrashInfo), 60);
    EXPECT_EQ(t->GetInterval(tmFirmParameters), 600);
    EXPECT_EQ(t->GetAppServerConnectionsLogMaxTimeToSave(), 600);
    EXPECT_EQ(t->GetMainURL(), TQxTalmyrTelemetryACe::DevelopmentMainURL);
    // The answer is relative to the kind in force: it is true here with the development values and
    // true again below with the quite different production ones.
    EXPECT_TRUE(t->IsSetDefaultValues());

    // Setting the field is not enough, as the defaults are chosen while loading. The file does not
    // exist, so every value checked after this Reload is a production default.
    svc->Kind = ekProduction;
    Supports<IQxCfgSectionACe>(t)->Reload();
    EXPECT_EQ(t->GetTimer(), 600);
    EXPECT_EQ(t->GetInterval(tmBasicPerformance), 3600);
    EXPECT_EQ(t->GetInterval(tmOSVersion), 86400);
    EXPECT_EQ(t->GetInterval(tmFirmParameters), 604800);
    EXPECT_EQ(t->GetInterval(tmUsedSitesActions), 2592000);
    EXPECT_EQ(t->GetInterval(tmCrashInfo), 600);
    EXPECT_EQ(t->GetAppServerConnectionsLogMaxTimeToSave(), 86400);
    EXPECT_EQ(t->GetMainURL(), TQxTalmyrTelemetryACe::ProductionMainURL);
    EXPECT_EQ(t->GetRoleURL(), TQxTalmyrTelemetryACe::TelemetryRoleURL);
    EXPECT_EQ(t->GetMaximumRecordsForOneSend(), 50);
    EXPECT_EQ(t->GetTelemetryTrySendDays(), 14);
    EXPECT_EQ(t->GetTelemetryDataPreservationDays(), 37);
    EXPECT_TRUE(t->IsSetDefaultValues());

    // another kind is a programming error
    svc->Kind = 2;
    EXPECT_THROW(Supports<IQxCfgSectionACe>(t)->Reload(), ECfgReaderACe);
}

TEST_F(SettingsTest, TelemetryKeysAndIsSetDefaultValues) {
    // The flag compares values, not the presence of keys: 600 written out for usedsiteactions
    // still counts as default. RaiseException and Labels do not take part, so setting them leaves
    // the answer true.
    struct {
        std::string body;
        bool isDefault;
    } cases[] = {
        {"crashinfo.Interval=120\n", false},
        {"crashinfo.RaiseException=boom\nLabels=a,b\n", true},
        {"Enabled=0\n", false},
        {"AppServerConnectionsLogMaxTimeToSave=5\n", false},
        {"Timer=61\n", false},
        {"MainURL=https://x\n", false},
        {"usedsiteactions.Interval=600\n", true}, // the development default itself
    };
    for (const auto& c : cases) {
        auto* svc = new TKindTelemetry;
        IPtr<IQxTalmyrTelemetryACe> t =
            Service<TKindTelemetry, IQxTalmyrTelemetryACe>(svc, Write("TALMYR.CFG", "[Telemetry]\n" + c.body));
        EXPECT_EQ(t->IsSetDefaultValues(), c.isDefault) << c.body;
        // The reference is dropped before unregistering, so the next row starts with a new service
        // and no values carried over.
        t = nullptr;
        Supports<IQxApplicationContextInternals>(fCtx)->UnregisterExtension(IQxTalmyrTelemetryACe::IID, true);
    }

    auto* svc = new TKindTelemetry;
    IPtr<IQxTalmyrTelemetryACe> t = Service<TKindTelemetry, IQxTalmyrTelemetryACe>(
        svc, Write("TALMYR.CFG", "[Telemetry]\ncrashinfo.Interval=120\ncrashinfo.RaiseException=boom\n"
                                 "AppServerConnectionsLogMaxTimeToSave=5\nLabels=L\n"));
    EXPECT_EQ(t->GetInterval(tmCrashInfo), 120);
    EXPECT_EQ(t->GetRaiseException(tmCrashInfo), u"boom");
    EXPECT_EQ(t->GetAppServerConnectionsLogMaxTimeToSave(), 5);
    Supports<IQxCfgSectionACe>(t)->LogConfiguration();
    // The expected lines are built in the order of the log: two general ones, an Interval and
    // RaiseException pair for each of the 12 names, then six closing ones, 2 + 24 + 6 = 32 in all.
    std::vector<std::string> expected{"Enabled: Áno", "Timer: 60"};
    const char* names[] = {"osversion",      "talmyrcfg", "basicperformance", "connectioninfo",
                           "appserverstart", "applicationsusage", "usedsites", "roleapps",
                           "firmparameters", "usedsiteactions",   "crashinfo", "clientconnections"};
    for (const char* n : names) {
        const std::string name = n;
        // Only crashinfo was changed in the file. The others show the development interval 600 and
        // an empty RaiseException, whose line still ends in a blank.
        expected.push_back(name + ".Interval: " + (name == "crashinfo" ? "120" : "600"));
        expected.push_back(name + ".RaiseException: " + (name == "crashinfo" ? "boom" : ""));
    }
    // The plain literals are wrapped in std::string because a braced list in a range-for needs a
    // single element type, and the concatenated entries already are strings.
    for (const std::string& l :
         {std::string("MaximumRecordsForOneSend: 50"), "MainURL: " + ToUtf8(TQxTalmyrTelemetryACe::DevelopmentMainURL),
          "RoleURL: " + ToUtf8(TQxTalmyrTelemetryACe::TelemetryRoleURL), std::string("TrySendDays: 14"),
          std::string("DataPreservationDays: 37"), std::string("Labels: L")})
        expected.push_back(l);
    EXPECT_EQ(LoggedValues(svc->Log.Lines), expected); // AppServerConnectionsLogMaxTimeToSave is never logged
}

// The build information with its file in the test's folder.
class TBuildInfoHere : public TLogged<TQxBuildInfoACe> {
public:
    String File;

protected:
    String GetDefaultConfigFileName() override { return File; }
};

TEST_F(SettingsTest, BuildInformationAndHotfix) {
    auto* svc = new TBuildInfoHere;
    // File must be set before the service is created, because no file name is passed and the load
    // gets it from the override. Nothing has been written there yet, so the first checks see a
    // build without a hotfix.
    svc->File = Dir() + u"ServicePack.ver";
    IPtr<IQxBuildInfoACe> b = Service<TBuildInfoHere, IQxBuildInfoACe>(svc);
    EXPECT_FALSE(b->HasHotfix());
    EXPECT_EQ(b->VersionString(), u"24.0.11");
    EXPECT_EQ(b->VersionStringWithHotFix(), u"24.0.11");
    EXPECT_EQ(b->GetMajorVersion(), 24);
    EXPECT_EQ(b->GetMinorVersion(), 0);
    EXPECT_EQ(b->GetBuildVersion(), 11);
    EXPECT_EQ(b->BuildConfiguration(), u"release");
    EXPECT_EQ(b->GetNationalLocalization(), u"SK");
    EXPECT_EQ(b->GetSystemID(), 0);

    // The section name is found in any letter case, and a number is appended after a further dot,
    // even -1, which does not mean "none". A value that is not a number, or one in another
    // section, gives no hotfix.
    struct {
        std::string body;
        bool hotfix;
        std::string text;
    } cases[] = {
        {"[SERVICEPACK]\nVersion=3\n", true, "24.0.11.3"},
        {"[servicepack]\nVersion=-1\n", true, "24.0.11.-1"},
        {"[SERVICEPACK]\nVersion=tri\n", false, "24.0.11"},
        {"[Other]\nVersion=3\n", false, "24.0.11"},
    };
    // One service is reloaded for all rows, so their order matters: "tri" follows a row with a
    // hotfix and shows that a reload clears the earlier number.
    for (const auto& c : cases) {
        Write("ServicePack.ver", c.body);
        Supports<IQxCfgSectionACe>(b)->Reload();
        EXPECT_EQ(b->HasHotfix(), c.hotfix) << c.body;
        EXPECT_EQ(ToUtf8(b->VersionStringWithHotFix()), c.text) << c.body;
    }
}

TEST(BuildInfo, DefaultFileLiesBesideTheModule) {
    // The local type only makes the protected method callable. No service is registered and
    // nothing is loaded, so the test needs no fixture.
    struct TOpen : TQxBuildInfoACe {
        String File() { return GetDefaultConfigFileName(); }
    } info;
    const String file = info.File();
    // 16 is the length of "/ServicePack.ver". The check has to stop the test, since with a shorter
    // text the subtraction below would wrap around and substr would throw.
    ASSERT_GE(file.size(), 16u);
    EXPECT_EQ(file.substr(file.size() - 16), u"/ServicePack.ver");
    // A leading slash shows that the path is absolute and so does not depend on the current
    // directory.
    EXPECT_EQ(file[0], u'/');
}

} // namespace
