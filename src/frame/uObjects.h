// The framework configuration file "TALMYR.CFG": its sections Client, Server, HttpProxy, Scripting, API
// and Scheduler, read once at start-up into the process-wide settings, and three small shared routines.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

// The default of Server.Locale by the build's national localisation.
String DefaultLocaleName();

// The process-wide settings, each with its default until the file is read. Seventy-seven keys; the two
// RecvTimeout keys are two settings.
struct TQxTalmyrSettings {
    // [Client]
    bool Local = false;
    String ServerName;
    Integer RecvBufferSize = 32768;
    Integer SendBufferSize = 32768;
    Integer ClientRecvTimeout = -2;
    bool CheckIfDatabaseRunning = true;
    bool QueryCaching = true;
    bool QueryMoveSeldatCondition = true;
    Integer UserDefinedColumnsCache = 150;
    Integer SeldatSweepInterval = 60;
    bool SeldatSweep = false;
    Integer RestoreTransactionRecordCount = 250;
    Integer RestoreTransactionByteCount = 100000000;
    bool SQLActionCacheDisabled = false;
    String DefaultConnection;
    bool PessimisticEditLock = true;
    bool SaveAverageStorePrices = true;
    bool AllowNegativeQuantityOnInventoryStoreDocsBatches = false;
    Integer BusinessObjectEditLockTimeOut = 600000;
    bool ValidateSameHeaderAmountLocalAmount = true;
    bool UseSimpleFastSearch = true;
    bool PDFFontHandlingAutoEmbed = false;
    Integer ZELVORMsgNewCheckTime = 60;
    Integer ZELVORMsgNewInfoDisplayTime = 15;
    bool AutoLayoutOn = true;
    Integer AutoLayoutNeighborGap = 4;
    Integer AutoLayoutSameRowDiff = 4;
    Integer AutoLayoutStretchPerc = 20;
    Byte POSMaxWaitTime = 5;
    String POSDebugLogDirectory;
    String POSDebugDetails = u"1";
    bool ShowWarningEmptyPasswordRepository = true;
    String CustomerPortalURLSubstitution;
    bool UseJoinConditionStoreMenu = true;
    bool UseJoinConditionStoreSpecificFilter = true;
    bool AutoSkipUpdateTables = false;
    Integer ThrottleLatency = 0;
    bool EditComplementaryDataOnStoreDocuments = false;
    bool ShowURLBeforeOpenHelp = false;
    Integer CallcentrumGUIPollInterval = 100;
    bool EnableDetailedLoggingOfAmounts = false;
    bool AllowStoreDocRowInMultiPickingShippingList = false;
    bool NoSetFontOnFiscalPrinter = false;
    bool PositionAllowUseSmallerThanIndivisibleQuantity = false;
    bool AntiFlickerRedrawWindow = true;
    String WebBrowserBlackList;
    // [Server]
    Integer ProviderType = 0;
    String StorageDLL;
    String StorageFile;
    bool CheckSingleInstance = true;
    Integer MaxOpenedUnusedConnections = 100;
    Integer UnusedConnectionLifeTime = 60;
    Integer Port = 8090;
    String Locale = DefaultLocaleName();
    String ServiceNameSuffix;
    Integer ServerRecvTimeout = 60000;
    bool GenOIDBiggerStep = true;
    bool QueryUnprepare = false;
    String AuthenticationDomain;
    bool Profiling = true;
    Integer SQLDataBlockSizeLimit = 4096;
    bool OracleINITRANS = true;
    Integer OracleINITRANSTables = 3;
    Integer OracleINITRANSIndexes = 3;
    Integer KeepAliveTime = 360;
    Integer KeepAliveInterval = 1;
    bool PagingWithNLS = true;
    // [HttpProxy]
    bool AllowUseIndividualProxy = true;
    Integer ProxyPort = 0;
    String ProxyServer;
    String ProxyUser;
    String ProxyPassword;
    // [Scripting]
    bool AllowDeveloperScripting = false;
    // [API]
    bool AllowDeveloperAPIEndpoints = false;
    // [Scheduler]
    String AllowedClasses;
    Integer MaxSlaveCount = -1;

    // Whether a non-native client's own language is asked for; nothing in this system sets it.
    bool UseClientLanguage = false;
};

// The settings (read at start-up; tests may assign a fresh TQxTalmyrSettings).
TQxTalmyrSettings& TalmyrSettings();

// Reads the file in the framework's package folder.
void LoadConfiguration();
// Reads APath followed directly by "TALMYR.CFG".
void ReadConfigurationFile(const String& APath);

// AValue when it is not empty, else ADefault.
String DefaultIfEmpty(const String& AValue, const String& ADefault);
// Whether AIntf answers IID; a nil AIntf is an assertion failure.
bool IntfSupports(const IPtr<IInterface>& AIntf, const TGUID& IID);

// Reads the configuration once (counted); the finalisation clears the string settings.
void InitializeObjects();
void FinalizeObjects();
