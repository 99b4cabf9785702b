/*
 * Reads TALMYR.CFG into one shared settings object, corrects some values on the way and offers
 * small helpers for defaults and interface queries. The first counted InitializeObjects call
 * starts the read through LoadConfiguration and ReadConfigurationFile, and the last
 * FinalizeObjects call empties text settings. For most keys the field's current value is passed as
 * the default, so a missing key leaves the field as it was. Only the start and end calls take the
 * mutex; using the settings takes none, so the read should be complete before other threads rely
 * on them.
 */
#include "frame/uObjects.h"

#include <mutex>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iLocalization.h"
#include "runtime/uCoreFunc.h"
#include "system/iQALCrypt.h"
#include "system/iQRLFileUtils.h"
#include "system/iQRLSystem.h"
#include "system/iQRLTalmyrEnv.h"

namespace {
std::mutex gObjectsUnitLock;
Integer gObjectsUnitCount = 0;

// Compares without regard to case, so a section written as [client] is accepted for "Client".
bool HasSection(const TStringList& ASections, const String& AName) {
    for (Integer i = 0; i < ASections.Count(); ++i)
        if (SameText(ASections.Strings(i), AName)) return true;
    return false;
}
} // namespace

// Runs while TQxTalmyrSettings is being constructed as well as when Server.Locale is read, so
// CFxLocalization::Kind must be able to answer before the first TalmyrSettings call.
String DefaultLocaleName() {
    switch (CFxLocalization::Kind()) {
    case CFxLocalization::lkCzech: return u"cs_CZ.cp1250";
    case CFxLocalization::lkSlovak: return u"sk_SK.cp1250";
    case CFxLocalization::lkSwitzer: return u"de_CH.utf8";
    }
    // Only a kind outside the three cases gets here; the empty name is returned if the assertion
    // lets execution go on.
    QX_ASSERT_MSG(false, CFxLocalization::UnknownKindMessage());
    return String();
}

TQxTalmyrSettings& TalmyrSettings() {
    // Built on the first call, so code that runs during static initialisation also gets a complete
    // object with its defaults set.
    static TQxTalmyrSettings settings;
    return settings;
}

String DefaultIfEmpty(const String& AValue, const String& ADefault) { return AValue.empty() ? ADefault : AValue; }

bool IntfSupports(const IPtr<IInterface>& AIntf, const TGUID& IID) {
    QX_ASSERT(static_cast<bool>(AIntf));
    void* obj = nullptr;
    const bool ok = AIntf->QueryInterface(IID, &obj) == S_OK;
    // A successful QueryInterface adds a reference. Only the answer is wanted here, so the
    // reference is given back at once; otherwise each query would keep the object alive.
    if (obj) static_cast<IInterface*>(obj)->_Release();
    return ok;
}

// Works in two stages: keys are read only when the file exists and has the required sections,
// while the corrections at the end run in either case. Callers therefore get a usable StorageFile
// and valid restore limits even without a file.
void ReadConfigurationFile(const String& APath) {
    TQxTalmyrSettings& s = TalmyrSettings();
    // Local is the one field reset before the file is looked for. On a repeated read most other
    // fields keep their earlier value when their key is missing, because that value serves as the
    // default.
    s.Local = false;
    // APath has to end with a path delimiter: "C:\App" would give "C:\AppTALMYR.CFG", which is
    // then treated as a missing file.
    const String fileName = APath + u"TALMYR.CFG";
    if (QRLFile::Exists(fileName)) {
        TMemIniFile ini(fileName);
        TStringList sections;
        ini.ReadSections(&sections);
        // without both Client and Server the file is not the framework's: nothing is read
        if (HasSection(sections, u"Client") && HasSection(sections, u"Server")) {
        s.Local = ini.ReadBool(u"Client", u"Local", true); // the key's default differs from the start value
        s.ServerName = ini.ReadString(u"Client", u"ServerName", String());
        // An empty or missing name does not keep the previous one but becomes this computer's
        // name, even when Local is off.
        if (s.ServerName.empty()) s.ServerName = QRLSystem::GetHostComputerName();
        s.RecvBufferSize = ini.ReadInteger(u"Client", u"RecvBufferSize", s.RecvBufferSize);
        s.SendBufferSize = ini.ReadInteger(u"Client", u"SendBufferSize", s.SendBufferSize);
        s.ClientRecvTimeout = ini.ReadInteger(u"Client", u"RecvTimeout", s.ClientRecvTimeout);
        s.CheckIfDatabaseRunning = ini.ReadBool(u"Client", u"CheckIfDatabaseRunning", s.CheckIfDatabaseRunning);
        s.QueryCaching = ini.ReadBool(u"Client", u"QueryCaching", s.QueryCaching);
        s.QueryMoveSeldatCondition = ini.ReadBool(u"Client", u"QueryMoveSeldatCondition", s.QueryMoveSeldatCondition);
        s.UserDefinedColumnsCache = ini.ReadInteger(u"Client", u"UserDefinedColumnsCache", s.UserDefinedColumnsCache);
        s.SeldatSweepInterval = ini.ReadInteger(u"Client", u"SeldatSweepInterval", s.SeldatSweepInterval);
        s.SeldatSweep = ini.ReadBool(u"Client", u"SeldatSweep", s.SeldatSweep);
        s.RestoreTransactionRecordCount = ini.ReadInteger(u"Client", u"RestoreTransactionRecordCount", s.RestoreTransactionRecordCount);
        s.RestoreTransactionByteCount = ini.ReadInteger(u"Client", u"RestoreTransactionByteCount", s.RestoreTransactionByteCount);
        s.SQLActionCacheDisabled = ini.ReadBool(u"Client", u"SQLActionCacheDisabled", s.SQLActionCacheDisabled);
        s.DefaultConnection = ini.ReadString(u"Client", u"DefaultConnection", s.DefaultConnection);
        s.PessimisticEditLock = ini.ReadBool(u"Client", u"PessimisticEditLock", s.PessimisticEditLock);
        s.SaveAverageStorePrices = ini.ReadBool(u"Client", u"SaveAverageStorePrices", s.SaveAverageStorePrices);
        s.AllowNegativeQuantityOnInventoryStoreDocsBatches = ini.ReadBool(u"Client", u"AllowNegativeQuantityOnInventoryStoreDocsBatches", s.AllowNegativeQuantityOnInventoryStoreDocsBatches);
        s.BusinessObjectEditLockTimeOut = ini.ReadInteger(u"Client", u"BusinessObjectEditLockTimeOut", s.BusinessObjectEditLockTimeOut);
        s.ValidateSameHeaderAmountLocalAmount = ini.ReadBool(u"Client", u"ValidateSameHeaderAmountLocalAmount", s.ValidateSameHeaderAmountLocalAmount);
        s.UseSimpleFastSearch = ini.ReadBool(u"Client", u"UseSimpleFastSearch", s.UseSimpleFastSearch);
        s.PDFFontHandlingAutoEmbed = ini.ReadBool(u"Client", u"PDFFontHandlingAutoEmbed", s.PDFFontHandlingAutoEmbed);
        s.ZELVORMsgNewCheckTime = ini.ReadInteger(u"Client", u"ZELVORMsgNewCheckTime", s.ZELVORMsgNewCheckTime);
        s.ZELVORMsgNewInfoDisplayTime = ini.ReadInteger(u"Client", u"ZELVORMsgNewInfoDisplayTime", s.ZELVORMsgNewInfoDisplayTime);
        s.AutoLayoutOn = ini.ReadBool(u"Client", u"AutoLayoutOn", s.AutoLayoutOn);
        s.AutoLayoutNeighborGap = ini.ReadInteger(u"Client", u"AutoLayoutNeighborGap", s.AutoLayoutNeighborGap);
        s.AutoLayoutSameRowDiff = ini.ReadInteger(u"Client", u"AutoLayoutSameRowDiff", s.AutoLayoutSameRowDiff);
        s.AutoLayoutStretchPerc = ini.ReadInteger(u"Client", u"AutoLayoutStretchPerc", s.AutoLayoutStretchPerc);
        {
            // the absolute value, cut to its low eight bits
            const Integer wait = ini.ReadInteger(u"Client", u"POSMaxWaitTime", s.POSMaxWaitTime);
            // The subtraction is unsigned because negating the lowest Integer would overflow. For
            // example, -5 gives 5, 300 gives 44 (300 - 256), and 256 gives 0.
            const Cardinal magnitude = wait < 0 ? 0u - static_cast<Cardinal>(wait) : static_cast<Cardinal>(wait);
            s.POSMaxWaitTime = static_cast<Byte>(magnitude & 0xFFu);
        }
        s.POSDebugLogDirectory = ini.ReadString(u"Client", u"POSDebugLogDirectory", s.POSDebugLogDirectory);
        s.POSDebugDetails = ini.ReadString(u"Client", u"POSDebugDetails", s.POSDebugDetails);
        s.ShowWarningEmptyPasswordRepository = ini.ReadBool(u"Client", u"ShowWarningEmptyPasswordRepository", s.ShowWarningEmptyPasswordRepository);
        s.CustomerPortalURLSubstitution = ini.ReadString(u"Client", u"CustomerPortalURLSubstitution", s.CustomerPortalURLSubstitution);
        s.UseJoinConditionStoreMenu = ini.ReadBool(u"Client", u"UseJoinConditionStoreMenu", s.UseJoinConditionStoreMenu);
        s.UseJoinConditionStoreSpecificFilter = ini.ReadBool(u"Client", u"UseJoinConditionStoreSpecificFilter", s.UseJoinConditionStoreSpecificFilter);
        s.AutoSkipUpdateTables = ini.ReadBool(u"Client", u"AutoSkipUpdateTables", s.AutoSkipUpdateTables);
        s.ThrottleLatency = ini.ReadInteger(u"Client", u"ThrottleLatency", s.ThrottleLatency);
        s.EditComplementaryDataOnStoreDocuments = ini.ReadBool(u"Client", u"EditComplementaryDataOnStoreDocuments", s.EditComplementaryDataOnStoreDocuments);
        s.ShowURLBeforeOpenHelp = ini.ReadBool(u"Client", u"ShowURLBeforeOpenHelp", s.ShowURLBeforeOpenHelp);
        s.CallcentrumGUIPollInterval = ini.ReadInteger(u"Client", u"CallcentrumGUIPollInterval", s.CallcentrumGUIPollInterval);
        s.EnableDetailedLoggingOfAmounts = ini.ReadBool(u"Client", u"EnableDetailedLoggingOfAmounts", s.EnableDetailedLoggingOfAmounts);
        s.AllowStoreDocRowInMultiPickingShippingList = ini.ReadBool(u"Client", u"AllowStoreDocRowInMultiPickingShippingList", s.AllowStoreDocRowInMultiPickingShippingList);
        s.NoSetFontOnFiscalPrinter = ini.ReadBool(u"Client", u"NoSetFontOnFiscalPrinter", s.NoSetFontOnFiscalPrinter);
        s.PositionAllowUseSmallerThanIndivisibleQuantity = ini.ReadBool(u"Client", u"PositionAllowUseSmallerThanIndivisibleQuantity", s.PositionAllowUseSmallerThanIndivisibleQuantity);
        s.AntiFlickerRedrawWindow = ini.ReadBool(u"Client", u"AntiFlickerRedrawWindow", s.AntiFlickerRedrawWindow);
        s.WebBrowserBlackList = ini.ReadString(u"Client", u"WebBrowserBlackList", s.WebBrowserBlackList);
        s.ProviderType = ini.ReadInteger(u"Server", u"ProviderType", s.ProviderType);
        // DefaultIfEmpty covers a key that is present without a value as well as a missing one;
        // the default of ReadString alone would cover only the missing key. When no file is
        // accepted this step does not run, and StorageDLL stays as it was, at first empty.
        s.StorageDLL = DefaultIfEmpty(ini.ReadString(u"Server", u"StorageDLL", String()), u"QxStg.dll");
        s.StorageDLL = QRLFile::GetFullPath(s.StorageDLL, APath);
        s.StorageFile = ini.ReadString(u"Server", u"StorageFile", s.StorageFile);
        s.CheckSingleInstance = ini.ReadBool(u"Server", u"CheckSingleInstance", s.CheckSingleInstance);
        s.MaxOpenedUnusedConnections = ini.ReadInteger(u"Server", u"MaxOpenedUnusedConnections", s.MaxOpenedUnusedConnections);
        s.UnusedConnectionLifeTime = ini.ReadInteger(u"Server", u"UnusedConnectionLifeTime", s.UnusedConnectionLifeTime);
        s.Port = ini.ReadInteger(u"Server", u"Port", s.Port);
        // Without the key the default is worked out anew instead of keeping the current value, so
        // a Locale emptied by FinalizeObjects is filled again by the next read.
        s.Locale = ini.ReadString(u"Server", u"Locale", DefaultLocaleName());
        s.ServiceNameSuffix = ini.ReadString(u"Server", u"ServiceNameSuffix", s.ServiceNameSuffix);
        // The key name RecvTimeout also occurs under Client; the section decides which field it
        // fills. The two start from different defaults, -2 for the client and 60000 for the
        // server, so they cannot stand in for each other.
        s.ServerRecvTimeout = ini.ReadInteger(u"Server", u"RecvTimeout", s.ServerRecvTimeout);
        s.GenOIDBiggerStep = ini.ReadBool(u"Server", u"GenOIDBiggerStep", s.GenOIDBiggerStep);
        s.QueryUnprepare = ini.ReadBool(u"Server", u"QueryUnprepare", s.QueryUnprepare);
        s.AuthenticationDomain = ini.ReadString(u"Server", u"AuthenticationDomain", s.AuthenticationDomain);
        s.Profiling = ini.ReadBool(u"Server", u"Profiling", s.Profiling);
        s.SQLDataBlockSizeLimit = ini.ReadInteger(u"Server", u"SQLDataBlockSizeLimit", s.SQLDataBlockSizeLimit);
        s.OracleINITRANS = ini.ReadBool(u"Server", u"OracleINITRANS", s.OracleINITRANS);
        s.OracleINITRANSTables = ini.ReadInteger(u"Server", u"OracleINITRANSTables", s.OracleINITRANSTables);
        s.OracleINITRANSIndexes = ini.ReadInteger(u"Server", u"OracleINITRANSIndexes", s.OracleINITRANSIndexes);
        s.KeepAliveTime = ini.ReadInteger(u"Server", u"KeepAliveTime", s.KeepAliveTime);
        s.KeepAliveInterval = ini.ReadInteger(u"Server", u"KeepAliveInterval", s.KeepAliveInterval);
        s.PagingWithNLS = ini.ReadBool(u"Server", u"PagingWithNLS", s.PagingWithNLS);
        // This section and the ones after it are optional: if one is absent, its fields keep their
        // values. They are still skipped as a whole when Client or Server is missing.
        s.AllowUseIndividualProxy = ini.ReadBool(u"HttpProxy", u"AllowUseIndividualProxy", s.AllowUseIndividualProxy);
        s.ProxyPort = ini.ReadInteger(u"HttpProxy", u"ProxyPort", s.ProxyPort);
        s.ProxyServer = ini.ReadString(u"HttpProxy", u"ProxyServer", s.ProxyServer);
        s.ProxyUser = ini.ReadString(u"HttpProxy", u"ProxyUser", s.ProxyUser);
        s.ProxyPassword = ini.ReadString(u"HttpProxy", u"ProxyPassword", s.ProxyPassword);
        // Only type 1 marks the password as scrambled; with another number or no such key the text
        // is used as it was read.
        if (ini.ReadInteger(u"HttpProxy", u"ProxyPasswordType", 0) == 1) {
            // stored scrambled, with five characters of its own at the end
            try {
                const String plain = QALPassword::Unscramble(s.ProxyPassword);
                // A result of 12 characters leaves a password of 7, and one of 5 or fewer leaves
                // none. The size test must come first, because the unsigned size() - 5 would wrap
                // for shorter text and substr would then return the tail as well.
                s.ProxyPassword = plain.size() > 5 ? plain.substr(0, plain.size() - 5) : String();
            } catch (...) {
                // Text that cannot be unscrambled leaves an empty password instead of the
                // scrambled one, and the read goes on with the remaining sections.
                s.ProxyPassword.clear();
            }
        }
        s.AllowDeveloperScripting = ini.ReadBool(u"Scripting", u"AllowDeveloperScripting", s.AllowDeveloperScripting);
        s.AllowDeveloperAPIEndpoints = ini.ReadBool(u"API", u"AllowDeveloperAPIEndpoints", s.AllowDeveloperAPIEndpoints);
        s.AllowedClasses = ini.ReadString(u"Scheduler", u"AllowedClasses", s.AllowedClasses);
        s.MaxSlaveCount = ini.ReadInteger(u"Scheduler", u"MaxSlaveCount", s.MaxSlaveCount);
        }
    }
    // Stands outside the file test, so the name is set without a file too; a value made only of
    // spaces counts as missing.
    if (StrIsBlank(s.StorageFile)) s.StorageFile = u"Storage";
    // Local overrides a ServerName from the file. Because an accepted file without the Local key
    // means true, ServerName=srv1 takes effect only together with Local=0.
    if (s.Local) s.ServerName = QRLSystem::GetHostComputerName();
    // Values outside the range go back to the default and are not moved to the nearest limit: 10
    // and 1000 are kept, while 9 and 1001 both become 250.
    if (s.RestoreTransactionRecordCount < 10 || s.RestoreTransactionRecordCount > 1000) s.RestoreTransactionRecordCount = 250;
    // Zero is accepted and kept; only negative numbers are replaced.
    if (s.RestoreTransactionByteCount < 0) s.RestoreTransactionByteCount = 100000000;
}

void LoadConfiguration() { ReadConfigurationFile(QRLTalmyrEnv::QRLPackagePath()); }

void InitializeObjects() {
    std::lock_guard<std::mutex> g(gObjectsUnitLock);
    // The mutex stays held during the read, so a second caller arriving meanwhile waits and
    // returns only once the settings are filled.
    if (gObjectsUnitCount++ > 0) return;
    LoadConfiguration();
}

void FinalizeObjects() {
    std::lock_guard<std::mutex> g(gObjectsUnitLock);
    // Extra calls are ignored, so the count cannot go below zero and a later InitializeObjects
    // still starts from 0 and reads the file again.
    if (gObjectsUnitCount == 0 || --gObjectsUnitCount > 0) return;
    TQxTalmyrSettings& s = TalmyrSettings();
    // Numbers and flags keep what was read. Clearing empties the text and does not restore its
    // initial value: POSDebugDetails ends up empty, not "1".
    for (String* str : {&s.StorageFile, &s.Locale, &s.ServiceNameSuffix, &s.ProxyServer, &s.ProxyUser,
                        &s.ProxyPassword, &s.DefaultConnection, &s.POSDebugLogDirectory, &s.POSDebugDetails,
                        &s.AuthenticationDomain, &s.WebBrowserBlackList, &s.CustomerPortalURLSubstitution,
                        &s.AllowedClasses})
        str->clear();
}
