// Named logs configured from TALMYR.CFG: levels and targets per log, one shared UTF-8 log file per process
// with numbered parts, the specialised log classes, the process-wide named logs and the CFxLog entry points.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/SysUtils.h"

class TMemIniFile;
class TStrings;
class TStringList;
class TPrinter;
class TQxTimer;

// Level of a log and of an event; lower is more severe. An event of level E is written by a log of level L
// when E <= L.
enum TQxLogLevel : uint8_t { logSystem, logCritical, logError, logWarning, logNotice, logInfo, logDebug };

// The fine levels of the entry points; each maps to a log level (QxFineLogLevelToLogLevel).
enum TQxFineLogLevel : uint8_t {
    llSystem, llCritical, llException, llWarning, llEnter, llLeave, llSeriousText, llText, llDebug
};
TQxLogLevel QxFineLogLevelToLogLevel(TQxFineLogLevel ALevel);

enum TQxLogTarget : uint8_t { ltFile, ltMemory, ltDebugString };

// Set of targets: bit 0 file, bit 1 memory, bit 2 debug string.
struct TQxLogTargets {
    Byte Bits = 0;
    constexpr TQxLogTargets() = default;
    constexpr TQxLogTargets(std::initializer_list<TQxLogTarget> ATargets) {
        for (TQxLogTarget t : ATargets) Bits |= static_cast<Byte>(1u << t);
    }
    constexpr bool Contains(TQxLogTarget ATarget) const { return (Bits >> ATarget) & 1u; }
    constexpr void Include(TQxLogTarget ATarget) { Bits |= static_cast<Byte>(1u << ATarget); }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr bool operator==(const TQxLogTargets&) const = default;
};

// Resource texts of the logs.
extern const char16_t* const SLogEnterSection;    // "-->"
extern const char16_t* const SLogLeaveSection;    // "<--"
extern const char16_t* const SLogLeaveSectionFmt; // "<-- (%s)"
extern const char16_t* const SLogMethodBrackets;  // "()"
extern const char16_t* const SLogSeparator;       // "-----"

// The root of the logs: a level threshold, an enabled flag and the writing operations.
class TQxMonitorLog : public TObject {
    QX_CLASS(TQxMonitorLog, TObject)
public:
    TQxMonitorLog() = default;
    TQxMonitorLog(const TQxMonitorLog&) = delete;
    TQxMonitorLog& operator=(const TQxMonitorLog&) = delete;

    TQxLogLevel Level() { return GetLevel(); }
    bool Active() { return GetActive(); }

    virtual bool GetActive();
    virtual TQxLogLevel GetLevel();
    virtual void SetLevel(TQxLogLevel AValue);
    virtual bool GetEnabled();
    virtual void SetEnabled(bool AValue);

    virtual void WriteEvent(TQxLogLevel ALevel, const String& AText) = 0;
    virtual void WriteEventFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams) = 0;
    // AData points at ADataSize characters.
    virtual void WriteEventAndData(TQxLogLevel ALevel, const String& AText, const Char* AData,
                                   Integer ADataSize) = 0;
    virtual void WriteEventAndData(TQxLogLevel ALevel, const String& AText, const String& AData) = 0;
    virtual void WriteEventAndDataFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams,
                                      const Char* AData, Integer ADataSize) = 0;
    virtual void WriteEventAndDataFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams,
                                      const String& AData) = 0;
    virtual void WriteException(const String& AText, const Exception& E, TQxLogLevel ALevel) = 0;
    virtual void WriteExceptionFmt(const String& AText, TVarRecs AParams, const Exception& E,
                                   TQxLogLevel ALevel) = 0;
    virtual void WriteWndMessage(const String& AText, const TMessage& M, TQxLogLevel ALevel) = 0;
    virtual void WriteWndMessageFmt(const String& AText, TVarRecs AParams, const TMessage& M,
                                    TQxLogLevel ALevel) = 0;
    virtual void EnterSection(const String& AText, TQxLogLevel ALevel) = 0;
    virtual void EnterSection(const String& AText, TVarRecs AParams, TQxLogLevel ALevel) = 0;
    virtual void LeaveSection(const String& AText, TQxLogLevel ALevel) = 0;
    virtual void LeaveSection(const String& AText, TVarRecs AParams, TQxLogLevel ALevel) = 0;

    void InternalDisable() { SetEnabled(false); }

private:
    std::atomic<TQxLogLevel> fLevel{logSystem};
    std::atomic<bool> fEnabled{false};
};

// A named log. Created with TQxCustomLog::Create<TClass>(...), which adds it to the list of all logs and
// reads the configuration for it and for every log made before it.
class TQxCustomLog : public TQxMonitorLog {
    QX_CLASS(TQxCustomLog, TQxMonitorLog)
public:
    // Asserts a name that is not empty and holds neither "." nor ":". Use Create<T> to make a working log.
    TQxCustomLog(const String& AName, bool ACanReadConfiguration);
    // Removes the log from the list of all logs while that list exists.
    ~TQxCustomLog() override;

    // The virtual constructor: constructs, registers and configures a log of class T.
    template <class T, class... A> static T* Create(A&&... AArgs) {
        T* log = new T(std::forward<A>(AArgs)...);
        try {
            log->AfterConstruction();
        } catch (...) {
            delete log;
            throw;
        }
        return log;
    }
    // Adds the log to the list of all logs and runs the configuration load with the log's name.
    virtual void AfterConstruction();

    bool GetActive() override;
    TQxLogLevel GetLevel() override;

    void WriteEvent(TQxLogLevel ALevel, const String& AText) override;
    void WriteEventFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams) override;
    void WriteEventAndData(TQxLogLevel ALevel, const String& AText, const Char* AData,
                           Integer ADataSize) override;
    void WriteEventAndData(TQxLogLevel ALevel, const String& AText, const String& AData) override;
    void WriteEventAndDataFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams, const Char* AData,
                              Integer ADataSize) override;
    void WriteEventAndDataFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams,
                              const String& AData) override;
    void WriteException(const String& AText, const Exception& E, TQxLogLevel ALevel) override;
    void WriteExceptionFmt(const String& AText, TVarRecs AParams, const Exception& E,
                           TQxLogLevel ALevel) override;
    void WriteWndMessage(const String& AText, const TMessage& M, TQxLogLevel ALevel) override;
    void WriteWndMessageFmt(const String& AText, TVarRecs AParams, const TMessage& M,
                            TQxLogLevel ALevel) override;
    void EnterSection(const String& AText, TQxLogLevel ALevel) override;
    void EnterSection(const String& AText, TVarRecs AParams, TQxLogLevel ALevel) override;
    void LeaveSection(const String& AText, TQxLogLevel ALevel) override;
    void LeaveSection(const String& AText, TVarRecs AParams, TQxLogLevel ALevel) override;

    virtual String FormatLine(TDateTime ATime, TQxLogLevel ALevel, const String& AText);
    virtual void HandleWriteError(const Exception& E);
    virtual void ReadConfiguration(const TMemIniFile& AConfig);
    virtual TQxLogLevel GetDefaultLevel();
    virtual void WriteLine(const String& AText);
    virtual TQxLogTargets GetDefaultTargets();
    virtual Integer GetDefaultMemoryMaxLogCount();
    virtual TQxCustomLog* GetFallbackLog();
    virtual void InitInternalLog();

    // Fine-level writes on this log, with GetFallbackLog taking severe events while it is inactive.
    void SystemEvent(const String& AText);
    void SystemEvent(const String& AText, TVarRecs AParams);
    void CriticalEvent(const String& AText);
    void CriticalEvent(const String& AText, TVarRecs AParams);
    void ExceptionEvent(const String& AText);
    void ExceptionEvent(const String& AText, TVarRecs AParams);
    void WarningEvent(const String& AText);
    void WarningEvent(const String& AText, TVarRecs AParams);
    void EnterSectionEvent(const String& AText);
    void EnterSectionEvent(const String& AText, TVarRecs AParams);
    void LeaveSectionEvent(const String& AText);
    void LeaveSectionEvent(const String& AText, TVarRecs AParams);
    void SeriousTextEvent(const String& AText);
    void SeriousTextEvent(const String& AText, TVarRecs AParams);
    void TextEvent(const String& AText);
    void TextEvent(const String& AText, TVarRecs AParams);
    void DebugEvent(const String& AText);
    void DebugEvent(const String& AText, TVarRecs AParams);

    const String& Name() const { return fName; }
    String StampFormat();
    void SetStampFormat(const String& AValue);
    String LineFormat();
    void SetLineFormat(const String& AValue);
    bool CanFormatText() const { return fCanFormatText; }
    bool CanReadConfiguration() const { return fCanReadConfiguration; }
    TQxCustomLog* SuperiorLog() const { return fSuperiorLog; }
    // Raises for the log itself or one of its members at any depth: a log over itself asked itself without end
    // whether it is active.
    void SetSuperiorLog(TQxCustomLog* ALog);
    TQxLogTargets Targets() const {
        TQxLogTargets t;
        t.Bits = fTargets.load();
        return t;
    }
    Integer MemoryMaxLogCount() const { return fMemoryMaxLogCount; }

protected:
    // The configuration sections of this log after "Logs", the later winning: "Log." + name,
    // machine + ":Logs", machine + ":" + name, machine + ":Log." + name.
    std::vector<String> OwnSections() const;
    // The text layout of a line: CR LF continued by two blanks, optionally indented, CR LF at the end.
    static String LayoutText(const String& AText, bool AIndent);

private:
    void WriteEventAndDataLocked(TQxLogLevel ALevel, const String& AText, const Char* AData,
                                 Integer ADataSize);

    String fName;
    bool fCanReadConfiguration;
    std::atomic<TQxCustomLog*> fSuperiorLog{nullptr};
    // formats are replaced by a configuration read while other threads write
    std::mutex fFormatLock;
    String fStampFormat;
    String fLineFormat;
    std::atomic<bool> fCanFormatText{true};
    std::atomic<Byte> fTargets{0};
    std::atomic<Integer> fMemoryMaxLogCount{0};
    bool fRegistered = false;
};

// Re-reads the configuration on a timer (only in executables and packages).
class TQxLogsManager : public TObject {
    QX_CLASS(TQxLogsManager, TObject)
public:
    TQxLogsManager();
    ~TQxLogsManager() override;
    TQxLogsManager(const TQxLogsManager&) = delete;
    TQxLogsManager& operator=(const TQxLogsManager&) = delete;

    void StartRefreshThread();
    TQxTimer* Timer() const { return fTimer; }

private:
    TQxTimer* fTimer = nullptr;
};

// --- Log classes -------------------------------------------------------------------------------------------

class TQxSysLog : public TQxCustomLog {
    QX_CLASS(TQxSysLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    TQxLogLevel GetDefaultLevel() override { return logWarning; }
    TQxCustomLog* GetFallbackLog() override { return nullptr; }
};

class TQxServerLog : public TQxCustomLog {
    QX_CLASS(TQxServerLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
};

class TQxClientLog : public TQxCustomLog {
    QX_CLASS(TQxClientLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
};

class TQxRestoreDataLog : public TQxClientLog {
    QX_CLASS(TQxRestoreDataLog, TQxClientLog)
public:
    using TQxClientLog::TQxClientLog;
    TQxLogLevel GetDefaultLevel() override { return logInfo; }
};

class TQxUpdateDataLog : public TQxClientLog {
    QX_CLASS(TQxUpdateDataLog, TQxClientLog)
public:
    using TQxClientLog::TQxClientLog;
    TQxLogLevel GetDefaultLevel() override { return logInfo; }
};

class TQxLogsManagerLog : public TQxCustomLog {
    QX_CLASS(TQxLogsManagerLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
};

class TQxOracleLog : public TQxCustomLog {
    QX_CLASS(TQxOracleLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    TQxLogTargets GetDefaultTargets() override { return {ltMemory}; }
};

// Never written to: it switches its members and gives them its level.
class TQxGroupLog : public TQxCustomLog {
    QX_CLASS(TQxGroupLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    void WriteLine(const String& AText) override;
};

class TQxDebuggerLog : public TQxCustomLog {
    QX_CLASS(TQxDebuggerLog, TQxCustomLog)
public:
    TQxDebuggerLog(const String& AName, bool ACanReadConfiguration);
    ~TQxDebuggerLog() override;
    void ReadConfiguration(const TMemIniFile& AConfig) override;
    bool IsDebuggerEnabled(const String& ADebuggerID);
    void WriteDebuggerEvent(const String& ADebuggerID, const String& AMsgType, const String& AText,
                            const Char* AData, Integer ADataSize);
    // A copy of the enabled debugger identifiers.
    std::vector<String> Sections();
    String DebuggerLineFormat();
    void SetDebuggerLineFormat(const String& AValue);

private:
    std::mutex fSectionsLock;
    TStringList* fSections;
    bool fAllSections = false;
    String fSectionsText;
    String fDebuggerLineFormat;
};

class TQxProfilingLog : public TQxCustomLog {
    QX_CLASS(TQxProfilingLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    void ReadConfiguration(const TMemIniFile& AConfig) override;
    void WriteProfileEvent(TQxLogLevel ALevel, const String& AText, Cardinal ATime, const TGUID& AClass,
                           Integer AActionCode, bool AIsObjectAction);
    Cardinal Threshold() const { return fThreshold; }
    void SetThreshold(Cardinal AValue) { fThreshold = AValue; }
    Integer SQLOutputLength() const { return fSQLOutputLength; }
    void SetSQLOutputLength(Integer AValue) { fSQLOutputLength = AValue; }

private:
    std::atomic<Cardinal> fThreshold{60000};
    std::atomic<Integer> fSQLOutputLength{20};
};

class TQxErrorLog : public TQxCustomLog {
    QX_CLASS(TQxErrorLog, TQxCustomLog)
public:
    static const char16_t* const DefaultExcludedExceptionClasses;
    static const char16_t* const DefaultExcludedQxErrorCodes;

    TQxErrorLog(const String& AName, bool ACanReadConfiguration);
    TQxLogLevel GetDefaultLevel() override { return logDebug; }
    void ReadConfiguration(const TMemIniFile& AConfig) override;
    // Writes the exception block at logError unless E is nil or excluded. E may be any object.
    void LogException(const TObject* E);
    bool IsExcluded(const TObject* E);
    virtual void WriteCallStack(const TObject* E);

    String ExcludedExceptionClasses();
    void SetExcludedExceptionClasses(const String& AValue);
    String ExcludedQxErrorCodes();
    void SetExcludedQxErrorCodes(const String& AValue);

protected:
    // The calling thread's stack as this platform gives it (one frame a line), for overrides of
    // WriteCallStack; empty when the platform gives none.
    static String CurrentCallStack();

private:
    std::mutex fListsLock;
    String fExcludedExceptionClasses;
    String fExcludedQxErrorCodes;
};

class TQxFailedQueriesLog : public TQxErrorLog {
    QX_CLASS(TQxFailedQueriesLog, TQxErrorLog)
public:
    using TQxErrorLog::TQxErrorLog;
    TQxLogLevel GetDefaultLevel() override { return logError; }
};

class TQxWinMsgLog : public TQxCustomLog {
    QX_CLASS(TQxWinMsgLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    void ReadConfiguration(const TMemIniFile& AConfig) override;
    void WriteWndMessage(const String& AText, const TMessage& M, TQxLogLevel ALevel) override;
    Cardinal MinWinMsg() const { return fMinWinMsg; }
    Cardinal MaxWinMsg() const { return fMaxWinMsg; }

private:
    std::atomic<Cardinal> fMinWinMsg{0};
    std::atomic<Cardinal> fMaxWinMsg{0};
    std::mutex fFilterLock;
    String fSourceContain;
};

class TQxObjectTrackingLog : public TQxCustomLog {
    QX_CLASS(TQxObjectTrackingLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    void WriteCreate(TQxLogLevel ALevel, const TObject* AObject, const TObject* AOwner);
    void WriteDestroy(TQxLogLevel ALevel, const TObject* AObject, const TObject* AOwner);
};

class TQxStopWatchLog : public TQxCustomLog {
    QX_CLASS(TQxStopWatchLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    void AfterUnitInitialization();
    void BeforeConnectonDialog();
    void BeforeLoginDialog();
    void AfterShellClick(const String& ACaption);
    void AfterShowSite(const String& AClassName);

private:
    std::atomic<Cardinal> fApplicationStart{0};
    std::atomic<Cardinal> fSiteStart{0};
};

// A stop watch kept by the caller of TQxSCMLog.
struct TQxLogWatchRec {
    Cardinal Start = 0;
    Cardinal LastStop = 0;
};

class TQxSCMLog : public TQxCustomLog {
    QX_CLASS(TQxSCMLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    void StartWatch(TQxLogWatchRec& AWatch);
    void MeanTime(TQxLogWatchRec& AWatch, const String& AText);
    void StopWatch(TQxLogWatchRec& AWatch);
    // "%4d:%s:%s.%s": hours in four places, then minutes, seconds and milliseconds with leading zeros.
    static String FormatDuration(Cardinal AMilliseconds);
};

class TQxPrintLog : public TQxCustomLog {
    QX_CLASS(TQxPrintLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    static String FormatPrinterIndexIn(Integer AIndex, const String& ARemark);
    static String FormatPrinterIndexOut(const TPrinter* APrinter);
    static String FormatSetPrinterInfo(const String& ADevice, const String& ADriver, const String& APort,
                                       NativeUInt ADeviceMode, const String& ARemark);
    static String GetPrinterInfo(const TPrinter* APrinter);
};

// Joins "WindowsInfo~TaskGroup" after construction and reads the configuration once more.
class TQxWindowsInfoLog : public TQxCustomLog {
    QX_CLASS(TQxWindowsInfoLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    void AfterConstruction() override;
};

// Log classes whose constructor joins a group log before the configuration is read.
class TQxUnusedNumbersLog : public TQxCustomLog {
    QX_CLASS(TQxUnusedNumbersLog, TQxCustomLog)
public:
    TQxUnusedNumbersLog(const String& AName, bool ACanReadConfiguration);
};

class TQxZelvorBILog : public TQxCustomLog {
    QX_CLASS(TQxZelvorBILog, TQxCustomLog)
public:
    TQxZelvorBILog(const String& AName, bool ACanReadConfiguration);
};

class TQxNPSLog : public TQxCustomLog {
    QX_CLASS(TQxNPSLog, TQxCustomLog)
public:
    TQxNPSLog(const String& AName, bool ACanReadConfiguration);
};

class TQxZelvorDataProtectionReportExportErrorLog : public TQxCustomLog {
    QX_CLASS(TQxZelvorDataProtectionReportExportErrorLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
};

class TQxBusinessRollLog : public TQxCustomLog {
    QX_CLASS(TQxBusinessRollLog, TQxCustomLog)
public:
    TQxBusinessRollLog(const String& AName, bool ACanReadConfiguration);
};

class TQxDatasetLog : public TQxCustomLog {
    QX_CLASS(TQxDatasetLog, TQxCustomLog)
public:
    TQxDatasetLog(const String& AName, bool ACanReadConfiguration);
};

class TQxWebAPIMonitoringLog : public TQxCustomLog {
    QX_CLASS(TQxWebAPIMonitoringLog, TQxCustomLog)
public:
    TQxWebAPIMonitoringLog(const String& AName, bool ACanReadConfiguration);
};

class TQxWebAPIMonitoringProfilingLog : public TQxWebAPIMonitoringLog {
    QX_CLASS(TQxWebAPIMonitoringProfilingLog, TQxWebAPIMonitoringLog)
public:
    using TQxWebAPIMonitoringLog::TQxWebAPIMonitoringLog;
    void ReadConfiguration(const TMemIniFile& AConfig) override;
    Cardinal Threshold() const { return fThreshold; }
    void SetThreshold(Cardinal AValue) { fThreshold = AValue; }

private:
    std::atomic<Cardinal> fThreshold{0};
};

class TQxWebAPISecurityLog : public TQxWebAPIMonitoringLog {
    QX_CLASS(TQxWebAPISecurityLog, TQxWebAPIMonitoringLog)
public:
    using TQxWebAPIMonitoringLog::TQxWebAPIMonitoringLog;
    // AOIDs may be nil.
    void FilterSecurityObjects(TQxLogLevel ALevel, const String& AName, const String& ADescription,
                               const TStrings* AOIDs);
};

class TQxGDIHandlesLog : public TQxCustomLog {
    QX_CLASS(TQxGDIHandlesLog, TQxCustomLog)
public:
    using TQxCustomLog::TQxCustomLog;
    void LogDifference(const std::function<void()>& AProc, const String& AInfo);
};

// --- Entry points ------------------------------------------------------------------------------------------

class CFxLog {
public:
    CFxLog() = delete;
    static void Log(TQxCustomLog* ALog, TQxFineLogLevel ALevel, const String& AText);
    static void Log(TQxCustomLog* ALog, TQxFineLogLevel ALevel, const std::function<String()>& AGetText);
    static void LogFmt(TQxCustomLog* ALog, TQxFineLogLevel ALevel, const String& AText, TVarRecs AParams);
    static void Log(TQxCustomLog* ALog, TQxFineLogLevel ALevel, const String& AText, TVarRecs AParams);
    static void WithLogProc(TQxCustomLog* ALog, const String& AMethodName, const std::function<void()>& AProc);
    static void ThreadProc(TQxCustomLog* ALog, const String& AThreadName, const std::function<void()>& AProc);
};

// A process-wide named log by its name (exact); nil when unknown or when the logs are not started.
TQxCustomLog* GetNamedLog(const String& AName);
// The log "SysLog", the fallback of the other logs; nil when the logs are not started.
TQxCustomLog* GetSysLog();
// The log file as it stands: folder (with its delimiter) and file name.
String GetLogFileName();

// Creates the file state, the list of all logs, the logs manager and the named logs; frees them again.
void InitializeLogs();
void FinalizeLogs();

// A program whose configuration lies elsewhere than beside it (a server started with its configuration
// folder) names the module file the logs take for their own: its folder holds the TALMYR.CFG they read,
// and a relative Logs.LogsDirectory of that file is taken from that folder (not from the current one).
// Takes effect at the next configuration load and at the next InitializeLogs.
void SetLogsModuleFileName(const String& AModuleFileName);

// TEST HOOK: the module file the logs take for their own (its folder holds TALMYR.CFG, its extension
// decides the refresh timer). Empty restores the real module file. Takes effect at the next configuration
// load and at the next InitializeLogs.
void SetLogsModuleFileNameForTests(const String& AModuleFileName);
