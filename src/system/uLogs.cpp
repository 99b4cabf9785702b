/*
 * Filters, formats and writes the program's log events. Named log objects check the level, build
 * the line and pass it to WriteLine, which sends it to the shared file, the monitor list or the
 * debugger output. InitializeLogs sets up the shared state first and then creates the logs, groups
 * before the members that look them up by name; FinalizeLogs takes all this down again.
 * LoadConfiguration hands the configuration file to the registered logs when a log is created and,
 * in some modules, on a timer. The state of the file is kept in gFile and guarded by its lock.
 */
#include "system/uLogs.h"

#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/Printers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysInfo.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLGuids.h"
#include "system/iQRLSystem.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/iPerformance.h"
#include "system/iZelvorSystem.h"
#include "system/uError.h"
#include "system/uMonitor.h"
#include "system/uTimer.h"


// ---- services of the neighbouring units
namespace {

using TLogList = IQxThreadList<TQxCustomLog*>;
std::vector<TQxCustomLog*> LogListItems(const IPtr<IQxList<TQxCustomLog*>>& AList) { return AList->ToArray(); }

String LogsProductIdentification() { return QRLZelvorSystem::SystemIdentification(); }

// Without a global monitor list the text is dropped.
void LogsMonitorLogIt(const String& AText) {
    if (TQxMonitorList* monitors = GlobalMonitorList()) monitors->Get()->LogIt(AText);
}

// The capacity is one value for the whole monitor list, and each log sets it again at the end of
// its ReadConfiguration.
void LogsSetMonitorCapacity(Integer ACount) {
    if (TQxMonitorList* monitors = GlobalMonitorList()) monitors->SetMaxLogCount(ACount);
}

// Ticks are unsigned, so the difference of two stays right when the counter wraps once at the full
// range of Cardinal.
Cardinal LogsTickCount() { return CFxPerformance::GetTickCount(); }

// No GDI objects on this platform: the count never changes.
Integer LogsGdiObjectCount() { return 0; }

} // namespace

const char16_t* const SLogEnterSection = u"-->";
const char16_t* const SLogLeaveSection = u"<--";
// Used when a text comes with llLeave: "Load" gives "<-- (Load)".
const char16_t* const SLogLeaveSectionFmt = u"<-- (%s)";
const char16_t* const SLogMethodBrackets = u"()";
const char16_t* const SLogSeparator = u"-----";

namespace {

const char16_t* const cConfigFileName = u"TALMYR.CFG";
const char16_t* const cSectionLogs = u"Logs";
const char16_t* const cDefaultStampFormat = u"dd.mm.yyyy hh:nn:ss.zzz";
// FormatLine passes stamp, level, thread, log name and working set size in this order. The default
// has four places and so leaves out the last one; a configured format can show it with a fifth.
const char16_t* const cDefaultLineFormat = u"%s [%s] %s (%s)";
// The five places take the start stamp, the host program's name, the process id, the machine name
// and the product identification, in the order in which ComputeFileName passes them.
const char16_t* const cDefaultFileNameFormat = u"%s %s %s %s %s.log";
const char16_t* const cDefaultFileNameStamp = u"yy-mm-dd hh-nn-ss-zzz";
const char16_t* const cFmtError = u" (FmtError!)";
const char16_t* const cWriteExceptionError = u"WriteException Internal Error.";
// In bytes: 1024 * 1024 * 1024.
constexpr Integer cDefaultMaxLogSize = 1073741824;
constexpr Integer cDefaultMaxLogFileParts = 5;
constexpr Integer cMaxTextIndent = 1024; // the rightmost column a log text is aligned to
// In seconds, whereas the minimum on the next line is in milliseconds.
constexpr Integer cDefaultRefreshInterval = 60;
constexpr Cardinal cMinRefreshInterval = 10000;

// The shared file state; every field but TextIndent is guarded by Lock.
struct TLogFileState {
    // The same thread takes this lock twice: WriteEventAndData holds it around WriteLine, which
    // locks it again in AppendToLogFile. It must therefore allow re-entry.
    TCriticalSection Lock;
    String Folder;
    String FileName;
    // While true, the next append may create the file. While false, a missing file makes the open
    // fail, and AppendToLogFile sets the flag for its second attempt.
    bool NewFile = true;
    // Cleared when both attempts of an append fail or when the configured folder does not exist.
    // Texts are dropped from then on until the folder is found again.
    bool FolderUsable = true;
    String FileNameFormat = cDefaultFileNameFormat;
    String FileNameStamp = cDefaultFileNameStamp;
    Integer MaxLogSize = cDefaultMaxLogSize;
    Integer MaxLogFileParts = cDefaultMaxLogFileParts;
    // Atomic because FormatLine reads it without the lock. A negative value means that texts are
    // not aligned.
    std::atomic<Integer> TextIndent{-1};
    Integer RefreshConfigurationInterval = cDefaultRefreshInterval;
    // Taken once in InitializeLogs. Since the file name is computed from this time, reading an
    // unchanged configuration again gives the same name and the log goes on in the same file.
    TDateTime ProcessStart = 0;
};

// Null before InitializeLogs and after FinalizeLogs; both functions use it to tell whether the
// logs are set up.
TLogFileState* gFile = nullptr;
IPtr<TLogList> gLogList;
TQxLogsManager* gLogsManager = nullptr;
std::vector<TQxCustomLog*> gNamedLogs; // in creation order
// Read without a lock by every write that may need a fallback, hence atomic.
std::atomic<TQxCustomLog*> gSysLog{nullptr};
// a log is writing its line to the debugger output
thread_local bool tLogWritesDebugOutput = false;

// Guards both the module name and the folder flag below, which are set together.
std::mutex gModuleOverrideLock;
String gModuleOverride;
// Set by a program that names its configuration's folder: a relative logs folder is taken from there.
bool gLogsFolderFromConfiguration = false;

// The configuration file is looked for in this file's folder, so an override moves the place where
// the settings are read.
String ModuleFileName() {
    {
        std::lock_guard<std::mutex> guard(gModuleOverrideLock);
        if (!gModuleOverride.empty()) return gModuleOverride;
    }
    // The address of a function in this code finds the module it is linked into, which can be a
    // library and need not be the host executable.
    return GetModuleFileNameOfAddress(reinterpret_cast<const void*>(&InitializeLogs));
}

// The host executable's file name without folder and extension.
String HostApplicationName() { return ChangeFileExt(ExtractFileName(QRLSystem::GetDLLName(0)), String()); }

// Runs AProc; any exception goes to the log's HandleWriteError.
template <class F> void Guarded(TQxCustomLog* ALog, F&& AProc) {
    // Whatever is thrown becomes an Exception, so HandleWriteError has one type to deal with. Its
    // base version does nothing, which means that a failed write does not disturb the code that
    // logs.
    try {
        AProc();
    } catch (const Exception& e) {
        ALog->HandleWriteError(e);
    } catch (const std::exception& e) {
        ALog->HandleWriteError(Exception(FromUtf8(e.what())));
    } catch (...) {
        ALog->HandleWriteError(Exception(u"Unknown error"));
    }
}

// Formats with the " (FmtError!)" fallback of the formatted writes.
String FormatOrMark(const String& AText, TVarRecs AParams) {
    // A bad format must not throw into the code that logs. If "Rows: %d" is rejected with its
    // arguments, the line reads "Rows: %d (FmtError!)" and the event is still visible.
    try {
        return QRLSystem::Format(AText, AParams);
    } catch (...) {
        return AText + cFmtError;
    }
}

// Throws when the format does not fit the five texts, and may return a blank name;
// LoadConfiguration deals with both by going back to the default formats.
String ComputeFileName(const String& AFormat, const String& AStamp, TDateTime AStart) {
    return QRLSystem::Format(AFormat, {CFxDateTime::FormatDateTime(AStamp, AStart), HostApplicationName(),
                                       IntToStr(static_cast<Int64>(QRLSystem::GetCurrentProcessId())),
                                       QRLSystem::GetMachineName(), LogsProductIdentification()});
}

// ---- the log file

void RotateLogParts(const String& APath, Integer AMaxParts);

// Opens, extends and closes the file for one text, so no handle stays open between writes. The
// caller must hold the lock; errors of opening and writing go up to AppendToLogFile, which decides
// on a second attempt.
void AppendOnce(const String& AText) {
    const String path = gFile->Folder + gFile->FileName;
    Word mode = fmOpenReadWrite | fmShareDenyWrite;
    if (gFile->NewFile) {
        // fmCreate would empty a file that exists, so it is chosen only when there is none.
        if (!FileExists(path)) mode = fmCreate | fmShareDenyWrite;
        gFile->NewFile = false;
    }
    Int64 sizeBefore;
    {
        // The inner scope closes the stream before the rotation below renames the file.
        TFileStream fs(path, mode);
        sizeBefore = fs.Size();
        fs.Seek(0, soEnd);
        const std::string bytes = ToUtf8(AText);
        fs.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    }
    // The size before the append counts, so the text that crosses the limit still goes into the
    // old file. With a limit of 100, a text of 20 added to 90 leaves 110 and no rotation; the next
    // write sees 110, is appended too, and then rotates.
    if (sizeBefore > gFile->MaxLogSize) {
        // A rename can fail for a moment, so it is tried again after 100 ms. With 5 parts this
        // waits at most half a second in total, with the lock held. If no attempt works, the file
        // keeps growing and the next write tries again. A part count of 0 or less switches
        // rotation off.
        for (Integer attempt = 0; attempt < gFile->MaxLogFileParts; ++attempt) {
            try {
                RotateLogParts(path, gFile->MaxLogFileParts);
                // The log's own name is free after the rotation, so the next append has to create
                // the file.
                gFile->NewFile = true;
                break;
            } catch (...) {
                QRLSystem::Sleep(100);
            }
        }
    }
}

// Keeps file errors away from the logs: a text that cannot be written after two attempts is lost,
// and the folder is marked as unusable.
void AppendToLogFile(const String& AText) {
    std::lock_guard<TCriticalSection> guard(gFile->Lock);
    if (gFile->Folder.empty()) return; // no configuration has named a folder
    if (!gFile->FolderUsable) {
        // A failed write must not stop the log for the rest of the process: once the folder is there
        // again, writing resumes with a fresh file.
        if (!DirectoryExists(gFile->Folder)) return;
        gFile->FolderUsable = true;
        gFile->NewFile = true;
    }
    try {
        AppendOnce(AText);
    } catch (...) {
        // Helps when the file was removed or renamed from outside: the first open fails because it
        // does not create anything, and the second attempt is allowed to.
        gFile->NewFile = true;
        try {
            AppendOnce(AText);
        } catch (...) {
            gFile->FolderUsable = false;
        }
    }
}

// ---- configuration

void LoadConfiguration(bool AWithLogName) {
    // AWithLogName is true for calls made when a log is created and false for the timer's refresh,
    // which alone adjusts the timer interval at the end. Before InitializeLogs there is nothing to
    // configure.
    if (!gFile || !gLogList) return;
    const String cfg = ExtractFilePath(ModuleFileName()) + cConfigFileName;
    if (FileExists(cfg)) {
        TMemIniFile ini(cfg);
        // Both sections must be there for the file to count as a configuration. Otherwise the
        // settings in force stay as they are.
        if (ini.SectionExists(u"Client") && ini.SectionExists(u"Server")) {
            Integer refresh = ini.ReadInteger(cSectionLogs, u"RefreshConfigurationInterval", cDefaultRefreshInterval);
            String dir = ini.ReadString(cSectionLogs, u"LogsDirectory", QRLSystem::GetTempDir());
            String nameFormat = ini.ReadString(cSectionLogs, u"FileNameFormat", cDefaultFileNameFormat);
            String nameStamp = ini.ReadString(cSectionLogs, u"FileNameStamp", cDefaultFileNameStamp);
            Integer maxSize = ini.ReadInteger(cSectionLogs, u"MaxLogSize", cDefaultMaxLogSize);
            Integer maxParts = ini.ReadInteger(cSectionLogs, u"MaxLogFileParts", cDefaultMaxLogFileParts);
            Integer indent = ini.ReadInteger(cSectionLogs, u"TextIndent", -1);

            // The second pass reads the section "<machine>:Logs" with the values found so far as
            // defaults, so it overrides only the keys it names. If "Logs" has TextIndent 80 and
            // the machine section has none, 80 stays.
            const String machine = QRLSystem::GetMachineName() + u":" + cSectionLogs;
            refresh = ini.ReadInteger(machine, u"RefreshConfigurationInterval", refresh);
            dir = ini.ReadString(machine, u"LogsDirectory", dir);
            nameFormat = ini.ReadString(machine, u"FileNameFormat", nameFormat);
            nameStamp = ini.ReadString(machine, u"FileNameStamp", nameStamp);
            maxSize = ini.ReadInteger(machine, u"MaxLogSize", maxSize);
            maxParts = ini.ReadInteger(machine, u"MaxLogFileParts", maxParts);
            indent = ini.ReadInteger(machine, u"TextIndent", indent);
            bool fromConfiguration;
            {
                std::lock_guard<std::mutex> guard(gModuleOverrideLock);
                fromConfiguration = gLogsFolderFromConfiguration;
            }
            // a blank folder would put the logs at the root of the file system
            if (Trim(dir).empty()) dir = QRLSystem::GetTempDir();
            // A relative folder is completed only when SetLogsModuleFileName has named the
            // configuration: "logs" then becomes the folder "logs" beside the configuration file.
            // A text that starts with the path delimiter is left alone.
            if (fromConfiguration && !dir.empty() && dir[0] != PathDelim) dir = ExtractFilePath(cfg) + dir;
            // A name format that does not fit its five texts, or that gives no name, must not stop the module
            // (every log's creation reads the configuration): the default formats name the file instead.
            String name;
            try {
                name = ComputeFileName(nameFormat, nameStamp, gFile->ProcessStart);
            } catch (const Exception&) {
            }
            if (Trim(name).empty()) {
                nameFormat = cDefaultFileNameFormat;
                nameStamp = cDefaultFileNameStamp;
                name = ComputeFileName(nameFormat, nameStamp, gFile->ProcessStart);
            }

            {
                // The values are read and checked before the lock is taken, so threads that write
                // to the file wait only for this short block.
                std::lock_guard<TCriticalSection> guard(gFile->Lock);
                gFile->RefreshConfigurationInterval = refresh;
                gFile->MaxLogSize = maxSize;
                gFile->MaxLogFileParts = maxParts;
                gFile->TextIndent = indent;
                gFile->FileNameFormat = nameFormat;
                gFile->FileNameStamp = nameStamp;
                const String folder = IncludeTrailingPathDelimiter(dir);
                // On a refresh that changes neither folder nor name, NewFile keeps its value and
                // appending simply continues.
                if (folder != gFile->Folder || name != gFile->FileName) {
                    gFile->Folder = folder;
                    gFile->FileName = name;
                    gFile->NewFile = true;
                }
                gFile->FolderUsable = DirectoryExists(folder);
            }

            // The list stays locked while the logs read their settings. The catch below exists to
            // unlock it, since an exception from one log would otherwise leave the list locked for
            // good.
            const auto list = gLogList->LockList();
            try {
                for (TQxCustomLog* log : LogListItems(list))
                    if (log->CanReadConfiguration()) log->ReadConfiguration(ini);
            } catch (...) {
                gLogList->UnlockList();
                throw;
            }
            gLogList->UnlockList();
        }
    }
    if (!AWithLogName && gLogsManager && gLogsManager->Timer()) {
        Integer refresh;
        {
            std::lock_guard<TCriticalSection> guard(gFile->Lock);
            refresh = gFile->RefreshConfigurationInterval;
        }
        // Seconds to milliseconds: 60 gives 60000, while 5 gives 5000 and is raised to the minimum
        // of 10000.
        Cardinal interval = static_cast<Cardinal>(refresh) * 1000u;
        if (interval < cMinRefreshInterval) interval = cMinRefreshInterval;
        if (gLogsManager->Timer()->Interval() != interval) gLogsManager->Timer()->SetInterval(interval);
    }
}

// "file", "memory" and "debugstring" parts of a target text split at "," and ";".
TQxLogTargets ParseTargets(const String& AValue) {
    // Unknown parts are passed over: "file;disk" gives the file target alone. A text without a
    // known part gives an empty set, and a log with no target writes nothing.
    TQxLogTargets result;
    size_t start = 0;
    while (start <= AValue.size()) {
        size_t end = AValue.find_first_of(u",;", start);
        if (end == String::npos) end = AValue.size();
        // a part is compared as it stands: " memory" names no target
        const String part(StringView(AValue).substr(start, end - start));
        if (SameText(part, u"file"))
            result.Include(ltFile);
        else if (SameText(part, u"memory"))
            result.Include(ltMemory);
        else if (SameText(part, u"debugstring"))
            result.Include(ltDebugString);
        start = end + 1;
    }
    return result;
}

// Parts of a list text split at any of the separators, trimmed, empty parts left out.
std::vector<String> SplitItems(const String& AText, const char16_t* ASeparators) {
    // For example " 1511, ;1107" split at "," and ";" gives "1511" and "1107"; the blank part
    // between the separators is dropped.
    std::vector<String> items;
    size_t start = 0;
    while (start <= AText.size()) {
        size_t end = AText.find_first_of(ASeparators, start);
        if (end == String::npos) end = AText.size();
        String part = Trim(StringView(AText).substr(start, end - start));
        if (!part.empty()) items.push_back(std::move(part));
        start = end + 1;
    }
    return items;
}

// Parts of a list text split at any of the separators, as they stand; an empty text has none.
std::vector<String> SplitText(const String& AText, const char16_t* ASeparators) {
    std::vector<String> items;
    // Without this test the loop would return one empty item for an empty text.
    if (AText.empty()) return items;
    size_t start = 0;
    // The end position itself still counts as a start, so "a;" gives "a" and an empty item. After
    // the last part start is size + 1, which ends the loop.
    while (start <= AText.size()) {
        size_t end = AText.find_first_of(ASeparators, start);
        if (end == String::npos) end = AText.size();
        items.emplace_back(StringView(AText).substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// ---- fine-level writes

TQxCustomLog* ChooseWritingLog(TQxCustomLog* ALog, TQxLogLevel ALevel, TQxCustomLog* AFallback) {
    if (ALog->Active()) return ALog;
    // Lower numbers are more severe. An event of level logError or below that number is kept by
    // the fallback when its own log is inactive, while a logWarning event of the same log is
    // dropped.
    if (AFallback && AFallback->Active() && ALevel <= logError) return AFallback;
    return nullptr;
}

// Turns one fine-level event into its lines. For llEnter with "Load" these are an empty event,
// "Load()" and "-->"; for llLeave they are "<-- (Load)" and an empty event. The chosen log still
// applies its own level, so a fallback that is set to fewer details may drop the event as well.
void FineWrite(TQxCustomLog* ALog, TQxFineLogLevel AFine, const String& AText, TQxCustomLog* AFallback) {
    const TQxLogLevel level = QxFineLogLevelToLogLevel(AFine);
    TQxCustomLog* w = ChooseWritingLog(ALog, level, AFallback);
    if (!w) return;
    switch (AFine) {
    case llEnter:
        w->WriteEvent(level, String());
        w->WriteEvent(level, EndsStr(SLogMethodBrackets, AText) ? AText : AText + SLogMethodBrackets);
        w->WriteEvent(level, SLogEnterSection);
        break;
    case llLeave:
        if (!AText.empty())
            w->WriteEventFmt(level, SLogLeaveSectionFmt, {AText});
        else
            w->WriteEvent(level, SLogLeaveSection);
        w->WriteEvent(level, String());
        break;
    default: w->WriteEvent(level, AText);
    }
}

// Differs from FineWrite around sections: no brackets are added to the text on llEnter, and
// llLeave writes the bare "<--" without using AText or its parameters.
void FineWriteFmt(TQxCustomLog* ALog, TQxFineLogLevel AFine, const String& AText, TVarRecs AParams,
                  TQxCustomLog* AFallback) {
    const TQxLogLevel level = QxFineLogLevelToLogLevel(AFine);
    TQxCustomLog* w = ChooseWritingLog(ALog, level, AFallback);
    if (!w) return;
    switch (AFine) {
    case llEnter:
        w->WriteEvent(level, String());
        w->WriteEventFmt(level, AText, AParams);
        w->WriteEvent(level, SLogEnterSection);
        break;
    case llLeave:
        w->WriteEvent(level, SLogLeaveSection);
        w->WriteEvent(level, String());
        break;
    default: w->WriteEventFmt(level, AText, AParams);
    }
}

// The numbers k, 1 to AMaxParts, of the parts "<APath>.k" that exist as files, highest first. Only these are
// moved: asking for every number up to a very large configured count held the file lock for hours.
std::vector<Integer> ExistingLogParts(const String& APath, Integer AMaxParts) {
    std::vector<Integer> parts;
    const String prefix = ExtractFileName(APath) + u".";
    TSearchRec rec;
    if (FindFirst(ExtractFilePath(APath) + u"*", faAnyFile, rec) == 0) {
        do {
            const String& name = rec.Name;
            // Skips folders, names without the exact prefix and numbers with a leading 0, because
            // rotation does not produce a name such as "app.log.03".
            if ((rec.Attr & faDirectory) != 0 || name.size() <= prefix.size() ||
                name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] == u'0')
                continue;
            // A character that is no digit puts k above the limit, and so ends the loop. With
            // AMaxParts 5, "app.log.3" gives 3, while "app.log.3x" and "app.log.7" end at 6 and 7
            // and are left out. Int64 leaves room for k * 10 before the limit is checked again.
            Int64 k = 0;
            for (size_t i = prefix.size(); i < name.size() && k <= AMaxParts; ++i)
                k = name[i] >= u'0' && name[i] <= u'9' ? k * 10 + (name[i] - u'0') : Int64(AMaxParts) + 1;
            if (k >= 1 && k <= AMaxParts) parts.push_back(static_cast<Integer>(k));
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    // The order matters to RotateLogParts: from the top down, each part moves to a number that is
    // already free. From the bottom up, part 1 would run into part 2.
    std::sort(parts.begin(), parts.end(), std::greater<Integer>());
    return parts;
}

// Rotation of the numbered parts of a log file (also used by the roll-over above).
void RotateLogParts(const String& APath, Integer AMaxParts) {
    // With AMaxParts 5 and the parts 1, 2 and 5 present, part 5 is deleted, 2 becomes 3, 1 becomes
    // 2 and the log itself becomes part 1. Gaps in the numbers do no harm. The first failure is
    // thrown, and AppendOnce then repeats the whole rotation.
    for (const Integer k : ExistingLogParts(APath, AMaxParts)) {
        const String part = QRLSystem::Format(u"%s.%d", {APath, k});
        if (k == AMaxParts) {
            if (!DeleteFile(part)) RaiseLastOSError();
        } else if (!RenameFile(part, ChangeFileExt(part, u"." + IntToStr(k + 1)))) {
            RaiseLastOSError();
        }
    }
    // The newest part is the file's own name with ".1": for the usual ".log" name that is ".log.1", and a
    // name with another extension still lines up with the parts renamed above.
    if (!RenameFile(APath, APath + u".1")) RaiseLastOSError();
}

} // namespace

TQxLogLevel QxFineLogLevelToLogLevel(TQxFineLogLevel ALevel) {
    // Indexed by the number of the fine level, so the entries must stay in the order of that
    // enumeration. A value beyond llDebug is taken as logDebug.
    static constexpr TQxLogLevel map[] = {logSystem, logCritical, logError,  logWarning, logNotice,
                                          logNotice, logNotice,   logInfo,   logDebug};
    return ALevel <= llDebug ? map[ALevel] : logDebug;
}

// ---- TQxMonitorLog

bool TQxMonitorLog::GetActive() { return GetEnabled(); }
// Relaxed order is enough because no other data depends on this value; a thread may just see a
// changed level a little later. The same holds for the enabled flag.
TQxLogLevel TQxMonitorLog::GetLevel() { return fLevel.load(std::memory_order_relaxed); }
void TQxMonitorLog::SetLevel(TQxLogLevel AValue) { fLevel.store(AValue, std::memory_order_relaxed); }
bool TQxMonitorLog::GetEnabled() { return fEnabled.load(std::memory_order_relaxed); }
void TQxMonitorLog::SetEnabled(bool AValue) { fEnabled.store(AValue, std::memory_order_relaxed); }

// ---- TQxCustomLog

TQxCustomLog::TQxCustomLog(const String& AName, bool ACanReadConfiguration)
    : fName(AName), fCanReadConfiguration(ACanReadConfiguration), fStampFormat(cDefaultStampFormat),
      fLineFormat(cDefaultLineFormat) {
    // Dots and colons are barred because OwnSections uses them to build section names such as
    // "Log.SQL" and "<machine>:SQL"; a log name containing them could coincide with the section of
    // another log.
    QX_ASSERT(!AName.empty() && AName.find(u'.') == String::npos && AName.find(u':') == String::npos);
    QX_ASSERT(static_cast<bool>(gLogList));
    // A new log is silent until a configuration, or InitInternalLog, switches it on.
    SetEnabled(false);
}

// A log that outlives FinalizeLogs finds no list any more and has nothing to leave.
TQxCustomLog::~TQxCustomLog() {
    if (fRegistered && gLogList) gLogList->Remove(this);
}

// Registration has to wait until the object is complete: LoadConfiguration calls the virtual
// ReadConfiguration of the registered logs, and during a constructor that call would not reach the
// version of the derived class. The flag keeps a second call from registering the log again. Other
// registered logs are read again as well.
void TQxCustomLog::AfterConstruction() {
    QX_ASSERT(static_cast<bool>(gLogList));
    if (!fRegistered) {
        gLogList->Add(this);
        fRegistered = true;
    }
    LoadConfiguration(true);
}

void TQxCustomLog::SetSuperiorLog(TQxCustomLog* ALog) {
    // Walks up from the new superior. If this log were found there, the links would form a ring
    // and GetActive and GetLevel would call each other without end. Null is accepted and removes
    // the link.
    for (TQxCustomLog* l = ALog; l; l = l->SuperiorLog())
        if (l == this) throw Exception(u"A log cannot be its own superior");
    fSuperiorLog = ALog;
}

// A log is active only if it and all logs above it are enabled, so switching off one superior
// silences everything below it.
bool TQxCustomLog::GetActive() {
    TQxCustomLog* superior = fSuperiorLog.load();
    if (superior) return superior->GetActive() && GetEnabled();
    return TQxMonitorLog::GetActive();
}

// An active superior replaces this log's own level, and since it is active only when the logs
// above it are, the topmost level decides. Under an inactive superior the log's own level is
// returned.
TQxLogLevel TQxCustomLog::GetLevel() {
    TQxCustomLog* superior = fSuperiorLog.load();
    if (superior && superior->GetActive()) return superior->GetLevel();
    return TQxMonitorLog::GetLevel();
}

// Returns a copy made under the lock, because a configuration refresh may replace the string at
// the same time.
String TQxCustomLog::StampFormat() {
    std::lock_guard<std::mutex> guard(fFormatLock);
    return fStampFormat;
}

void TQxCustomLog::SetStampFormat(const String& AValue) {
    std::lock_guard<std::mutex> guard(fFormatLock);
    fStampFormat = AValue;
}

String TQxCustomLog::LineFormat() {
    std::lock_guard<std::mutex> guard(fFormatLock);
    return fLineFormat;
}

void TQxCustomLog::SetLineFormat(const String& AValue) {
    std::lock_guard<std::mutex> guard(fFormatLock);
    fLineFormat = AValue;
}

// Indents the lines after the first by two blanks, so they can be told from the start of a new
// event. "a" and "b" on two lines stay "a", "  b"; with AIndent the first line becomes "  a" as
// well. A line end is added in both cases.
String TQxCustomLog::LayoutText(const String& AText, bool AIndent) {
    String result = StringReplace(AText, u"\r\n", u"\r\n  ", rfReplaceAll);
    if (AIndent) result = u"  " + result;
    return result + u"\r\n";
}

String TQxCustomLog::FormatLine(TDateTime ATime, TQxLogLevel ALevel, const String& AText) {
    String stamp, lineFormat;
    {
        // Both formats are copied in one step, so a line is not built from the stamp of one
        // configuration and the layout of another, and the lock is free again while formatting.
        std::lock_guard<std::mutex> guard(fFormatLock);
        stamp = fStampFormat;
        lineFormat = fLineFormat;
    }
    const String head = QRLSystem::Format(
        lineFormat, {CFxDateTime::FormatDateTime(stamp, ATime), IntToStr(static_cast<Int64>(ALevel)),
                     QRLSystem::ThreadIDToHex(QRLSystem::GetCurrentThreadId(), 4), fName,
                     QRLSystem::WorkingSetSizeHuman()});
    // the text starts at most in column 1024: a larger indent from the configuration would make every
    // line as long as it says (gigabytes near the largest integer)
    const Integer indent = gFile ? std::min<Integer>(gFile->TextIndent.load(), cMaxTextIndent) : -1;
    if (indent < 0) return head + u" " + AText;
    // With an indent of 40 and a head of 30 characters there are 40 - 30 - 1 = 9 dots between two
    // blanks. A head that is already too long gets no dots, only the two blanks, and its text
    // starts further right.
    const Integer dots = indent - Length(head) - 1;
    return head + u" " + (dots > 0 ? StringOfChar(u'.', dots) : String()) + u" " + AText;
}

// Ignores the error, as there is no better place to report a failed log write. An override should
// not throw: it is called from the catch blocks in Guarded, so its exception would reach the code
// that logs.
void TQxCustomLog::HandleWriteError(const Exception&) {}

// Only the level is tested here; whether the log is active is for the caller to ask, as FineWrite
// does.
void TQxCustomLog::WriteEvent(TQxLogLevel ALevel, const String& AText) {
    if (ALevel > GetLevel()) return;
    // Formatting is inside the guard too, so a configured line format that cannot be applied ends
    // in HandleWriteError instead of in the caller.
    Guarded(this, [&] {
        String line = FormatLine(Now(), ALevel, AText);
        if (CanFormatText()) line = LayoutText(line, false);
        WriteLine(line);
    });
}

void TQxCustomLog::WriteEventFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams) {
    // Tested before formatting, so an event that is filtered out costs no Format call. The other
    // methods with formats do the same, although WriteEvent checks again.
    if (ALevel > GetLevel()) return;
    WriteEvent(ALevel, FormatOrMark(AText, AParams));
}

void TQxCustomLog::WriteEventAndDataLocked(TQxLogLevel ALevel, const String& AText, const Char* AData,
                                           Integer ADataSize) {
    WriteEvent(ALevel, AText);
    if (ADataSize > 0 && AData) {
        // Built from pointer and length, so the data needs no closing zero. ADataSize counts
        // characters, not bytes. The data goes to WriteLine without stamp or indentation, and gets
        // a line end if it has none.
        String data(AData, static_cast<size_t>(ADataSize));
        if (!EndsStr(u"\r\n", data)) data += u"\r\n";
        WriteLine(data);
    }
}

void TQxCustomLog::WriteEventAndData(TQxLogLevel ALevel, const String& AText, const Char* AData,
                                     Integer ADataSize) {
    if (ALevel > GetLevel()) return;
    Guarded(this, [&] {
        // the event line and its data stay together in the file
        if (gFile) {
            std::lock_guard<TCriticalSection> guard(gFile->Lock);
            WriteEventAndDataLocked(ALevel, AText, AData, ADataSize);
        } else {
            WriteEventAndDataLocked(ALevel, AText, AData, ADataSize);
        }
    });
}

void TQxCustomLog::WriteEventAndData(TQxLogLevel ALevel, const String& AText, const String& AData) {
    if (ALevel > GetLevel()) return;
    // The local string must live until the call below returns, because that overload receives only
    // a pointer and a count.
    const String data = CanFormatText() ? LayoutText(AData, true) : AData;
    WriteEventAndData(ALevel, AText, data.data(), Length(data));
}

void TQxCustomLog::WriteEventAndDataFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams,
                                        const Char* AData, Integer ADataSize) {
    if (ALevel > GetLevel()) return;
    WriteEventAndData(ALevel, FormatOrMark(AText, AParams), AData, ADataSize);
}

void TQxCustomLog::WriteEventAndDataFmt(TQxLogLevel ALevel, const String& AText, TVarRecs AParams,
                                        const String& AData) {
    if (ALevel > GetLevel()) return;
    WriteEventAndData(ALevel, FormatOrMark(AText, AParams), AData);
}

void TQxCustomLog::WriteException(const String& AText, const Exception& E, TQxLogLevel ALevel) {
    if (ALevel > GetLevel()) return;
    String text;
    try {
        // The text names the place, the class and the message: "Save", "EFoo" and "no file" give
        // "Error in Save (EFoo):" with "no file" on the next line. If building it fails, a fixed
        // text is logged, so the event itself is not lost.
        text = QRLSystem::Format(u"Error in %s (%s):\r\n%s", {AText, E.ClassName(), E.Message()});
    } catch (...) {
        text = cWriteExceptionError;
    }
    WriteEvent(ALevel, text);
}

void TQxCustomLog::WriteExceptionFmt(const String& AText, TVarRecs AParams, const Exception& E,
                                     TQxLogLevel ALevel) {
    if (ALevel > GetLevel()) return;
    WriteException(FormatOrMark(AText, AParams), E, ALevel);
}

void TQxCustomLog::WriteWndMessage(const String& AText, const TMessage& M, TQxLogLevel ALevel) {
    if (ALevel > GetLevel()) return;
    String text;
    try {
        // The message number appears twice, in hexadecimal and decimal: 15 is written as
        // "M-$F(15)".
        text = QRLSystem::Format(u"%s M-$%x(%d) LP-%d WP-%d Res-%d",
                                 {AText, M.Msg, M.Msg, static_cast<Int64>(M.LParam), static_cast<UInt64>(M.WParam),
                                  static_cast<Int64>(M.Result)});
    } catch (...) {
        text = cWriteExceptionError;
    }
    WriteEvent(ALevel, text);
}

void TQxCustomLog::WriteWndMessageFmt(const String& AText, TVarRecs AParams, const TMessage& M,
                                      TQxLogLevel ALevel) {
    if (ALevel > GetLevel()) return;
    WriteWndMessage(FormatOrMark(AText, AParams), M, ALevel);
}

void TQxCustomLog::EnterSection(const String& AText, TQxLogLevel ALevel) {
    // The text is passed as an argument and not as the format, so a percent sign in it is written
    // as it stands.
    WriteEventFmt(ALevel, u"%s", {AText});
    WriteEvent(ALevel, SLogEnterSection);
}

void TQxCustomLog::EnterSection(const String& AText, TVarRecs AParams, TQxLogLevel ALevel) {
    EnterSection(FormatOrMark(AText, AParams), ALevel);
}

void TQxCustomLog::LeaveSection(const String& AText, TQxLogLevel ALevel) {
    if (!AText.empty())
        WriteEventFmt(ALevel, u"%s (%s)", {String(SLogLeaveSection), AText});
    else
        WriteEvent(ALevel, SLogLeaveSection);
}

void TQxCustomLog::LeaveSection(const String& AText, TVarRecs AParams, TQxLogLevel ALevel) {
    LeaveSection(FormatOrMark(AText, AParams), ALevel);
}

// From weakest to strongest, since readers go through them in this order and the last section with
// a key wins. For the log "SQL" on machine PC1 they are "Log.SQL", "PC1:Logs", "PC1:SQL" and
// "PC1:Log.SQL".
std::vector<String> TQxCustomLog::OwnSections() const {
    const String machine = QRLSystem::GetMachineName();
    return {u"Log." + fName, machine + u":" + cSectionLogs, machine + u":" + fName, machine + u":Log." + fName};
}

// Collects all values in locals, first from "Logs" and then from the own sections, where each read
// takes the value so far as its default. Only the finished result is stored in the log. Derived
// classes call this first and then read their additional keys.
void TQxCustomLog::ReadConfiguration(const TMemIniFile& AConfig) {
    // With a superior the default is enabled, because GetActive asks the superior as well and that
    // log is the real switch. A log standing alone is off by default.
    bool enabled = AConfig.ReadBool(cSectionLogs, u"Enabled", fSuperiorLog.load() != nullptr);
    Integer level = AConfig.ReadInteger(cSectionLogs, u"Level", GetDefaultLevel());
    String stamp = AConfig.ReadString(cSectionLogs, u"StampFormat", cDefaultStampFormat);
    String line = AConfig.ReadString(cSectionLogs, u"LineFormat", cDefaultLineFormat);
    String allowedApps = AConfig.ReadString(cSectionLogs, u"AllowedApps", u"*");
    bool canFormat = AConfig.ReadBool(cSectionLogs, u"CanFormatText", true);
    TQxLogTargets targets = GetDefaultTargets();
    String target = AConfig.ReadString(cSectionLogs, u"Target", String());
    if (!Trim(target).empty()) targets = ParseTargets(target);
    Integer memoryCount = AConfig.ReadInteger(cSectionLogs, u"MemoryMaxLogCount", GetDefaultMemoryMaxLogCount());

    for (const String& section : OwnSections()) {
        enabled = AConfig.ReadBool(section, u"Enabled", enabled);
        level = AConfig.ReadInteger(section, u"Level", level);
        stamp = AConfig.ReadString(section, u"StampFormat", stamp);
        line = AConfig.ReadString(section, u"LineFormat", line);
        allowedApps = AConfig.ReadString(section, u"AllowedApps", allowedApps);
        canFormat = AConfig.ReadBool(section, u"CanFormatText", canFormat);
        target = AConfig.ReadString(section, u"Target", String());
        // A target text replaces the set found so far and is not added to it; a blank one leaves
        // the set unchanged.
        if (!Trim(target).empty()) targets = ParseTargets(target);
        memoryCount = AConfig.ReadInteger(section, u"MemoryMaxLogCount", memoryCount);
    }

    SetEnabled(enabled);
    // above 6 is the most detailed level; below 0 is not a level, taken as the most severe
    SetLevel(static_cast<TQxLogLevel>(level > logDebug ? logDebug : (level < 0 ? 0 : level)));
    {
        std::lock_guard<std::mutex> guard(fFormatLock);
        fStampFormat = stamp;
        fLineFormat = line;
    }
    fCanFormatText = canFormat;
    fTargets = targets.Bits;
    fMemoryMaxLogCount = memoryCount;

    // Anything but "*" is a list of program names split at ";", and the log stays on only if the
    // host's name is among them, in upper or lower case. Items are not trimmed, so in "App1; App2"
    // the second item begins with a blank and does not match App2. An empty list matches no
    // program.
    if (GetEnabled() && allowedApps != u"*") {
        SetEnabled(false);
        const String host = HostApplicationName();
        for (const String& app : SplitText(allowedApps, u";"))
            if (SameText(app, host)) {
                SetEnabled(true);
                break;
            }
    }
    LogsSetMonitorCapacity(memoryCount);
}

// The level of a log for which the configuration names none.
TQxLogLevel TQxCustomLog::GetDefaultLevel() { return logSystem; }

void TQxCustomLog::WriteLine(const String& AText) {
    const TQxLogTargets targets = Targets();
    if (targets.Contains(ltMemory)) LogsMonitorLogIt(AText);
    // An event without text still reaches the file, since its line carries the stamp; only a
    // completely empty string is left out.
    if (targets.Contains(ltFile) && !AText.empty() && gFile) AppendToLogFile(AText);
    if (targets.Contains(ltDebugString)) {
        // shown as debugger output, not traced back into the logs
        tLogWritesDebugOutput = true;
        QRLSystem::ODS(AText);
        tLogWritesDebugOutput = false;
    }
}

TQxLogTargets TQxCustomLog::GetDefaultTargets() { return {ltFile}; }
Integer TQxCustomLog::GetDefaultMemoryMaxLogCount() { return 50; }
TQxCustomLog* TQxCustomLog::GetFallbackLog() { return gSysLog.load(); }

// Switches the log fully on without a configuration. A log that also reads the configuration has
// both values replaced at the next read.
void TQxCustomLog::InitInternalLog() {
    SetEnabled(true);
    SetLevel(logDebug);
}

// This method and the event methods after it differ only in their fine level. FineWrite then picks
// this log or, for a severe event of an inactive log, the fallback; the forms with parameters go
// through FineWriteFmt.
void TQxCustomLog::SystemEvent(const String& AText) { FineWrite(this, llSystem, AText, GetFallbackLog()); }
void TQxCustomLog::SystemEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llSystem, AText, AParams, GetFallbackLog());
}
void TQxCustomLog::CriticalEvent(const String& AText) { FineWrite(this, llCritical, AText, GetFallbackLog()); }
void TQxCustomLog::CriticalEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llCritical, AText, AParams, GetFallbackLog());
}
void TQxCustomLog::ExceptionEvent(const String& AText) { FineWrite(this, llException, AText, GetFallbackLog()); }
void TQxCustomLog::ExceptionEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llException, AText, AParams, GetFallbackLog());
}
void TQxCustomLog::WarningEvent(const String& AText) { FineWrite(this, llWarning, AText, GetFallbackLog()); }
void TQxCustomLog::WarningEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llWarning, AText, AParams, GetFallbackLog());
}
void TQxCustomLog::EnterSectionEvent(const String& AText) { FineWrite(this, llEnter, AText, GetFallbackLog()); }
void TQxCustomLog::EnterSectionEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llEnter, AText, AParams, GetFallbackLog());
}
void TQxCustomLog::LeaveSectionEvent(const String& AText) { FineWrite(this, llLeave, AText, GetFallbackLog()); }
void TQxCustomLog::LeaveSectionEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llLeave, AText, AParams, GetFallbackLog());
}
void TQxCustomLog::SeriousTextEvent(const String& AText) {
    FineWrite(this, llSeriousText, AText, GetFallbackLog());
}
void TQxCustomLog::SeriousTextEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llSeriousText, AText, AParams, GetFallbackLog());
}
void TQxCustomLog::TextEvent(const String& AText) { FineWrite(this, llText, AText, GetFallbackLog()); }
void TQxCustomLog::TextEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llText, AText, AParams, GetFallbackLog());
}
void TQxCustomLog::DebugEvent(const String& AText) { FineWrite(this, llDebug, AText, GetFallbackLog()); }
void TQxCustomLog::DebugEvent(const String& AText, TVarRecs AParams) {
    FineWriteFmt(this, llDebug, AText, AParams, GetFallbackLog());
}

// ---- TQxLogsManager

TQxLogsManager::TQxLogsManager() = default;

// The manager owns the timer. FinalizeLogs stops it before the manager is deleted.
TQxLogsManager::~TQxLogsManager() { delete fTimer; }

void TQxLogsManager::StartRefreshThread() {
    // A second call keeps the timer that is already running.
    if (fTimer) return;
    fTimer = new TQxTimer(u"Logs");
    // Milliseconds; this value holds until the first refresh, when LoadConfiguration sets the
    // configured interval.
    fTimer->SetInterval(10000);
    // The callback catches everything, so a refresh that fails does not throw into the timer, and
    // the next period tries again.
    fTimer->StartTimer([](TObject*) {
        try {
            // May be null, because InitializeLogs starts the timer before it creates the named
            // logs.
            TQxCustomLog* managerLog = GetNamedLog(u"LogsManager");
            if (managerLog && managerLog->Active()) managerLog->WriteEvent(logInfo, u"Reading configuration...");
            bool usableBefore;
            {
                std::lock_guard<TCriticalSection> guard(gFile->Lock);
                // Noted before the refresh, which sets the flag anew from the state of the folder;
                // the comparison below needs the old value.
                usableBefore = gFile->FolderUsable;
            }
            LoadConfiguration(false);
            if (managerLog && managerLog->Active()) {
                managerLog->WriteEvent(logInfo, u"Configuration was read.");
                bool usableNow;
                String folder;
                {
                    std::lock_guard<TCriticalSection> guard(gFile->Lock);
                    usableNow = gFile->FolderUsable;
                    folder = gFile->Folder;
                }
                if (!usableBefore && usableNow)
                    managerLog->WriteEventFmt(
                        logWarning, u"LogsPath %0:s was not accessible up till now, part of log could be missing",
                        {folder});
            }
        } catch (...) {
        }
    });
}

// ---- log classes

void TQxGroupLog::WriteLine(const String&) {
    // A group log serves as the superior of other logs: its enabled state and level steer them,
    // and it takes no lines of its own.
    QX_ASSERT_MSG(false, u"A group log is never written to");
}

TQxDebuggerLog::TQxDebuggerLog(const String& AName, bool ACanReadConfiguration)
    : TQxCustomLog(AName, ACanReadConfiguration), fSections(new TStringList()),
      fDebuggerLineFormat(u"%s {%s} %s") {
    // Find, which IsDebuggerEnabled uses, needs a sorted list. Case is ignored, so "sql" in the
    // configuration matches the id "SQL".
    fSections->SetSorted(true);
    fSections->SetCaseSensitive(false);
}

TQxDebuggerLog::~TQxDebuggerLog() { delete fSections; }

void TQxDebuggerLog::ReadConfiguration(const TMemIniFile& AConfig) {
    TQxCustomLog::ReadConfiguration(AConfig);
    String lineFormat = u"%s {%s} %s";
    String sections;
    // These two keys are read from the log's own sections only; the general "Logs" section has no
    // influence on them.
    for (const String& section : OwnSections()) {
        sections = AConfig.ReadString(section, u"Sections", sections);
        lineFormat = AConfig.ReadString(section, u"DebuggerLineFormat", lineFormat);
    }
    std::lock_guard<std::mutex> guard(fSectionsLock);
    fDebuggerLineFormat = lineFormat;
    // The list is rebuilt only when its text has changed, so the periodic refresh usually leaves
    // it alone. "*" enables every id, while an empty text enables none.
    if (sections != fSectionsText) {
        fAllSections = false;
        fSections->Clear();
        if (sections == u"*")
            fAllSections = true;
        else
            for (const String& id : SplitText(sections, u";")) fSections->Add(id);
        fSectionsText = sections;
    }
}

bool TQxDebuggerLog::IsDebuggerEnabled(const String& ADebuggerID) {
    std::lock_guard<std::mutex> guard(fSectionsLock);
    Integer index;
    return fAllSections || fSections->Find(ADebuggerID, index);
}

void TQxDebuggerLog::WriteDebuggerEvent(const String& ADebuggerID, const String& AMsgType, const String& AText,
                                        const Char* AData, Integer ADataSize) {
    // The id is not compared with the enabled sections here; that is what IsDebuggerEnabled offers
    // to callers. The default format puts type "Call", id "SQL" and a text together as "Call {SQL}
    // text".
    if (logDebug > GetLevel()) return;
    WriteEventAndData(logDebug, FormatOrMark(DebuggerLineFormat(), {AMsgType, ADebuggerID, AText}), AData,
                      ADataSize);
}

std::vector<String> TQxDebuggerLog::Sections() {
    std::lock_guard<std::mutex> guard(fSectionsLock);
    return fSections->ToStringArray();
}

String TQxDebuggerLog::DebuggerLineFormat() {
    std::lock_guard<std::mutex> guard(fSectionsLock);
    return fDebuggerLineFormat;
}

void TQxDebuggerLog::SetDebuggerLineFormat(const String& AValue) {
    std::lock_guard<std::mutex> guard(fSectionsLock);
    fDebuggerLineFormat = AValue;
}

void TQxProfilingLog::ReadConfiguration(const TMemIniFile& AConfig) {
    TQxCustomLog::ReadConfiguration(AConfig);
    Integer threshold = 60000;
    Integer outputLength = 20;
    for (const String& section : OwnSections()) {
        threshold = AConfig.ReadInteger(section, u"Threshold", threshold);
        outputLength = AConfig.ReadInteger(section, u"SQLOutputLength", outputLength);
    }
    // Only kept here: WriteProfileEvent does not compare its time with the threshold.
    fThreshold = static_cast<Cardinal>(threshold);
    fSQLOutputLength = outputLength;
}

void TQxProfilingLog::WriteProfileEvent(TQxLogLevel ALevel, const String& AText, Cardinal ATime,
                                        const TGUID& AClass, Integer AActionCode, bool AIsObjectAction) {
    if (ALevel > GetLevel()) return;
    String text = AText;
    const Integer outputLength = fSQLOutputLength;
    // Cut before line breaks become blanks, so the limit counts the characters of the original
    // text. A limit of 0 or less keeps the whole text.
    if (outputLength > 0) text = Copy(text, 1, outputLength);
    text = StringReplace(text, u"\r\n", u" ", rfReplaceAll);
    String time = UIntToStr(ATime);
    // Padded to ten digits, so 1234 becomes "0000001234" and lines sort by time even when compared
    // as text.
    if (time.size() < 10) time = StringOfChar(u'0', 10 - Length(time)) + time;
    const String cls = QRLGuid::Pack(AClass);
    String line;
    // An action code of -1 means there is none, and its column is left out. Otherwise "O" for an
    // object action or "C" stands before the code in two places: code 7 of an object gives "O 7".
    if (AActionCode == -1)
        line = QRLSystem::Format(u"%s %s %s", {time, cls, text});
    else
        line = QRLSystem::Format(u"%s %s %s%2d %s",
                                 {time, cls, String(AIsObjectAction ? u"O" : u"C"), AActionCode, text});
    WriteEvent(ALevel, line);
}

const char16_t* const TQxErrorLog::DefaultExcludedExceptionClasses =
    u"EAbort;QxHiddenError;EIdSocketError;EIdConnectTimeout;EIdNotASocket;EIdReadTimeout;"
    u"EDataProtection_CannotRead;EDataProtection_CannotWrite;EQxLinkBusinessObject";
const char16_t* const TQxErrorLog::DefaultExcludedQxErrorCodes = u"1511, 1107";

TQxErrorLog::TQxErrorLog(const String& AName, bool ACanReadConfiguration)
    : TQxCustomLog(AName, ACanReadConfiguration), fExcludedExceptionClasses(DefaultExcludedExceptionClasses),
      fExcludedQxErrorCodes(DefaultExcludedQxErrorCodes) {}

void TQxErrorLog::ReadConfiguration(const TMemIniFile& AConfig) {
    TQxCustomLog::ReadConfiguration(AConfig);
    String classes = DefaultExcludedExceptionClasses;
    String codes = DefaultExcludedQxErrorCodes;
    // A configured list replaces the default as a whole, so it has to repeat the default entries
    // that should stay excluded.
    for (const String& section : OwnSections()) {
        classes = AConfig.ReadString(section, u"ExcludedExceptionClasses", classes);
        codes = AConfig.ReadString(section, u"ExcludedQxErrorCodes", codes);
    }
    std::lock_guard<std::mutex> guard(fListsLock);
    fExcludedExceptionClasses = UpperCase(classes);
    fExcludedQxErrorCodes = codes;
}

String TQxErrorLog::ExcludedExceptionClasses() {
    std::lock_guard<std::mutex> guard(fListsLock);
    return fExcludedExceptionClasses;
}

void TQxErrorLog::SetExcludedExceptionClasses(const String& AValue) {
    std::lock_guard<std::mutex> guard(fListsLock);
    fExcludedExceptionClasses = AValue;
}

String TQxErrorLog::ExcludedQxErrorCodes() {
    std::lock_guard<std::mutex> guard(fListsLock);
    return fExcludedQxErrorCodes;
}

void TQxErrorLog::SetExcludedQxErrorCodes(const String& AValue) {
    std::lock_guard<std::mutex> guard(fListsLock);
    fExcludedQxErrorCodes = AValue;
}

bool TQxErrorLog::IsExcluded(const TObject* E) {
    if (!E) return true;
    // Whole items of the lists are compared: a part of a name or of a code (1 in "1107") excludes nothing.
    const String className = E->ClassName();
    const String upperName = UpperCase(className);
    // The list is put into upper case here again because SetExcludedExceptionClasses stores its
    // text as given, unlike ReadConfiguration.
    for (const String& item : SplitItems(UpperCase(ExcludedExceptionClasses()), u";,"))
        if (item == upperName) return true;
    // Codes are checked only when the class itself is named QxError; a descendant with a different
    // name can be excluded through the class list alone.
    if (SameText(className, u"QxError")) {
        if (const auto* qe = dynamic_cast<const QxError*>(E)) {
            const String code = IntToStr(qe->ErrorCode());
            for (const String& item : SplitItems(ExcludedQxErrorCodes(), u",; \t"))
                if (item == code) return true;
        }
    }
    return false;
}

// Writes a block of separate events between two separator lines. No lock is held over the whole
// block, so lines of other threads can appear inside it. Null and excluded exceptions leave no
// trace.
void TQxErrorLog::LogException(const TObject* E) {
    if (!E || IsExcluded(E)) return;
    String message;
    if (const auto* ex = dynamic_cast<const Exception*>(E))
        message = ex->Message();
    else
        message = QRLSystem::ExceptionErrorMessage(E, nullptr);
    WriteEventFmt(logError, u"%s exception", {E->ClassName()});
    WriteEvent(logError, SLogSeparator);
    WriteEventFmt(logError, u"Message:\r\n%s", {message});
    if (SameText(E->ClassName(), u"QxError"))
        if (const auto* qe = dynamic_cast<const QxError*>(E)) WriteEventFmt(logError, u"Code: %d", {qe->ErrorCode()});
    WriteCallStack(E);
    WriteEvent(logError, SLogSeparator);
    WriteEvent(logError, String());
}

// Writes nothing here; LogException calls it after the message and before the closing separator,
// which is where a derived class can add the stack.
void TQxErrorLog::WriteCallStack(const TObject*) {}

// Describes at most 64 frames, innermost first, one per line and beginning with this function
// itself. The result is empty if no frames or no symbols can be obtained.
String TQxErrorLog::CurrentCallStack() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    if (count <= 0) return String();
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols) return String();
    String result;
    for (int i = 0; i < count; ++i) result += FromUtf8(symbols[i]) + u"\r\n";
    // One call is enough, as backtrace_symbols returns the pointers and their texts in a single
    // allocated block.
    std::free(symbols);
    return result;
}

void TQxWinMsgLog::ReadConfiguration(const TMemIniFile& AConfig) {
    TQxCustomLog::ReadConfiguration(AConfig);
    String source;
    Integer minMsg = 0;
    Integer maxMsg = 0;
    for (const String& section : OwnSections()) {
        source = AConfig.ReadString(section, u"SourceContain", source);
        minMsg = AConfig.ReadInteger(section, u"MinWinMsg", minMsg);
        maxMsg = AConfig.ReadInteger(section, u"MaxWinMsg", maxMsg);
    }
    {
        std::lock_guard<std::mutex> guard(fFilterLock);
        fSourceContain = source;
    }
    fMinWinMsg = static_cast<Cardinal>(minMsg);
    fMaxWinMsg = static_cast<Cardinal>(maxMsg);
}

void TQxWinMsgLog::WriteWndMessage(const String& AText, const TMessage& M, TQxLogLevel ALevel) {
    const Cardinal minMsg = fMinWinMsg;
    const Cardinal maxMsg = fMaxWinMsg;
    // Both bounds are inclusive, and 0 switches a bound off: a minimum of 15 with a maximum of 0
    // passes every message from 15 up.
    if (minMsg != 0 && M.Msg < minMsg) return;
    if (maxMsg != 0 && M.Msg > maxMsg) return;
    String source;
    {
        std::lock_guard<std::mutex> guard(fFilterLock);
        source = fSourceContain;
    }
    // The configured source is searched for as part of the text, with case respected. An empty
    // source lets every text pass.
    if (!source.empty() && AText.find(source) == String::npos) return;
    TQxCustomLog::WriteWndMessage(AText, M, ALevel);
}

namespace {
// Gives for example "create TOwner.TItem @" and the address; without an owner that part and its
// dot are missing. The class name is asked of the object itself, so it must still exist when its
// destruction is logged.
String ObjectTrackingText(const char16_t* AAction, const TObject* AObject, const TObject* AOwner) {
    String text = AAction;
    if (AOwner) text += AOwner->ClassName() + u".";
    text += AObject->ClassName();
    return text + u" @" + QRLSystem::Format(u"%p", {static_cast<const void*>(AObject)});
}
} // namespace

void TQxObjectTrackingLog::WriteCreate(TQxLogLevel ALevel, const TObject* AObject, const TObject* AOwner) {
    if (!AObject) return;
    WriteEvent(ALevel, ObjectTrackingText(u"create ", AObject, AOwner));
}

void TQxObjectTrackingLog::WriteDestroy(TQxLogLevel ALevel, const TObject* AObject, const TObject* AOwner) {
    if (!AObject) return;
    WriteEvent(ALevel, ObjectTrackingText(u"destroy ", AObject, AOwner));
}

void TQxStopWatchLog::AfterUnitInitialization() {
    // Asks only this log's own switch. WriteEvent still drops the line if the level does not reach
    // logDebug.
    if (!GetEnabled()) return;
    fApplicationStart = LogsTickCount();
    WriteEvent(logDebug, u"Start - Connect/Login");
}

void TQxStopWatchLog::BeforeConnectonDialog() {
    if (!GetEnabled()) return;
    WriteEventFmt(logDebug, u"Start - Connect: %d (mS)", {static_cast<Int64>(LogsTickCount() - fApplicationStart)});
}

void TQxStopWatchLog::BeforeLoginDialog() {
    if (!GetEnabled()) return;
    // Counted from AfterUnitInitialization, like the time of the connection dialog, and not from
    // that dialog.
    WriteEventFmt(logDebug, u"Start - Login: %d (mS)", {static_cast<Int64>(LogsTickCount() - fApplicationStart)});
}

void TQxStopWatchLog::AfterShellClick(const String& ACaption) {
    if (!GetEnabled()) return;
    // There is one start time for all sites, so another click before the first site is shown
    // starts the measurement again.
    fSiteStart = LogsTickCount();
    WriteEventFmt(logDebug, u"ShellClick - SiteUp: %s", {ACaption});
}

void TQxStopWatchLog::AfterShowSite(const String& AClassName) {
    if (!GetEnabled()) return;
    WriteEventFmt(logDebug, u"ShellClick - SiteUp %s: %d (mS)",
                  {AClassName, static_cast<Int64>(LogsTickCount() - fSiteStart)});
}

// For example 3723004 ms are 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 4 ms, written
// as "   1:02:03.004". Hours are not reduced to days; they take at least four places.
String TQxSCMLog::FormatDuration(Cardinal AMilliseconds) {
    auto padded = [](Cardinal AValue, Integer ADigits) {
        String s = UIntToStr(AValue);
        if (Length(s) < ADigits) s = StringOfChar(u'0', ADigits - Length(s)) + s;
        return s;
    };
    const Cardinal hours = AMilliseconds / 3600000u;
    const Cardinal minutes = AMilliseconds / 60000u % 60u;
    const Cardinal seconds = AMilliseconds / 1000u % 60u;
    const Cardinal msecs = AMilliseconds % 1000u;
    return QRLSystem::Format(u"%4d:%s:%s.%s",
                             {static_cast<Int64>(hours), padded(minutes, 2), padded(seconds, 2), padded(msecs, 3)});
}

// Must come before MeanTime and StopWatch, because both compute their time from the Start value
// set here.
void TQxSCMLog::StartWatch(TQxLogWatchRec& AWatch) {
    AWatch.Start = LogsTickCount();
    AWatch.LastStop = AWatch.Start;
    TextEvent(u" >> " + FormatDuration(0) + u" || ");
}

// The time runs from Start and not from the previous LastStop, so successive lines show growing
// totals: stops after 2 and 5 seconds are reported as 2 and 5, not as 2 and 3.
void TQxSCMLog::MeanTime(TQxLogWatchRec& AWatch, const String& AText) {
    AWatch.LastStop = LogsTickCount();
    TextEvent(u" || " + FormatDuration(AWatch.LastStop - AWatch.Start) + u" || " + AText);
}

void TQxSCMLog::StopWatch(TQxLogWatchRec& AWatch) {
    AWatch.LastStop = LogsTickCount();
    TextEvent(u" || " + FormatDuration(AWatch.LastStop - AWatch.Start) + u" << ");
}

namespace {
String WithRemark(const String& AText, const String& ARemark) {
    return ARemark.empty() ? AText : AText + u"(" + ARemark + u")";
}
} // namespace

String TQxPrintLog::FormatPrinterIndexIn(Integer AIndex, const String& ARemark) {
    return WithRemark(QRLSystem::Format(u"nastavuji printer index %d", {AIndex}), ARemark);
}

String TQxPrintLog::FormatPrinterIndexOut(const TPrinter* APrinter) {
    // Without a printer the index is reported as -1.
    return QRLSystem::Format(u"nastaven printer index %d", {APrinter ? APrinter->GetPrinterIndex() : -1});
}

String TQxPrintLog::FormatSetPrinterInfo(const String& ADevice, const String& ADriver, const String& APort,
                                         NativeUInt ADeviceMode, const String& ARemark) {
    return WithRemark(
        QRLSystem::Format(u"SetPrinter parameters: Device: \"%s\" Driver: \"%s\" Port: \"%s\" DeviceMode: \"%d\"",
                          {ADevice, ADriver, APort, static_cast<UInt64>(ADeviceMode)}),
        ARemark);
}

String TQxPrintLog::GetPrinterInfo(const TPrinter* APrinter) {
    String result;
    try {
        QX_ASSERT(APrinter != nullptr);
        const Integer index = APrinter->GetPrinterIndex();
        result = QRLSystem::Format(u"PrinterIndex = %d%s", {index, sLineBreak});
        // The platform knows no installed printers here, so no index is in range and no device, driver,
        // port or device mode can be fetched.
        result += QRLSystem::Format(u"PrinterIndex je mimo rozsah, Printers.Count = %d%s",
                                    {APrinter->PrinterCount(), sLineBreak});
    } catch (const Exception& e) {
        // The error is added to what was collected so far, so a caller gets a text to log even
        // when the query breaks off halfway.
        result += u"Vyjímka během GetPrinterInfo: " + e.Message();
    }
    return result;
}

void TQxWindowsInfoLog::AfterConstruction() {
    TQxCustomLog::AfterConstruction();
    SetSuperiorLog(GetNamedLog(u"WindowsInfo~TaskGroup"));
    // The second read is needed because the first took place without a superior, where Enabled
    // defaults to false. With the group set, a log without an Enabled key of its own is switched
    // on and follows the group.
    LoadConfiguration(true);
}

TQxUnusedNumbersLog::TQxUnusedNumbersLog(const String& AName, bool ACanReadConfiguration)
    : TQxCustomLog(AName, ACanReadConfiguration) {
    // Set in the constructor, so the superior is in place when the configuration is first read and
    // Enabled defaults to true. The group must already exist: GetNamedLog returns null otherwise,
    // and the log would stand alone.
    SetSuperiorLog(GetNamedLog(u"UnusedNumbers"));
}

TQxZelvorBILog::TQxZelvorBILog(const String& AName, bool ACanReadConfiguration)
    : TQxCustomLog(AName, ACanReadConfiguration) {
    SetSuperiorLog(GetNamedLog(u"ZelvorBI~Group"));
}

TQxNPSLog::TQxNPSLog(const String& AName, bool ACanReadConfiguration) : TQxCustomLog(AName, ACanReadConfiguration) {
    SetSuperiorLog(GetNamedLog(u"NPS~Group"));
}

TQxBusinessRollLog::TQxBusinessRollLog(const String& AName, bool ACanReadConfiguration)
    : TQxCustomLog(AName, ACanReadConfiguration) {
    SetSuperiorLog(GetNamedLog(u"Rolls~Group"));
}

TQxDatasetLog::TQxDatasetLog(const String& AName, bool ACanReadConfiguration)
    : TQxCustomLog(AName, ACanReadConfiguration) {
    SetSuperiorLog(GetNamedLog(u"DataSets~Group"));
}

TQxWebAPIMonitoringLog::TQxWebAPIMonitoringLog(const String& AName, bool ACanReadConfiguration)
    : TQxCustomLog(AName, ACanReadConfiguration) {
    SetSuperiorLog(GetNamedLog(u"WA~Monitoring"));
}

void TQxWebAPIMonitoringProfilingLog::ReadConfiguration(const TMemIniFile& AConfig) {
    TQxWebAPIMonitoringLog::ReadConfiguration(AConfig);
    Integer threshold = 0;
    for (const String& section : OwnSections()) threshold = AConfig.ReadInteger(section, u"Threshold", threshold);
    fThreshold = static_cast<Cardinal>(threshold);
}

void TQxWebAPISecurityLog::FilterSecurityObjects(TQxLogLevel ALevel, const String& AName,
                                                 const String& ADescription, const TStrings* AOIDs) {
    if (ALevel > GetLevel()) return;
    String list;
    // A missing list and an empty one are reported alike, with a text that stands out, because the
    // condition then allows no ID.
    if (!AOIDs || AOIDs->Count() == 0) {
        list = u"!!! empty can cause to show no records !!!";
    } else {
        for (Integer i = 0; i < AOIDs->Count(); ++i) {
            if (i > 0) list += u",";
            list += AOIDs->Get(i);
        }
    }
    WriteEventFmt(ALevel, u"Security condition: Field %0:s(%1:s), Allowed IDs: %2:s", {AName, ADescription, list});
}

// AProc runs in every case; an inactive log only skips the counting around it. A difference is
// reported even when AProc throws, and the exception is passed on afterwards.
void TQxGDIHandlesLog::LogDifference(const std::function<void()>& AProc, const String& AInfo) {
    if (!Active()) {
        AProc();
        return;
    }
    const Integer before = LogsGdiObjectCount();
    auto writeDifference = [&] {
        const Integer after = LogsGdiObjectCount();
        if (after == before) return;
        const Integer diff = after - before;
        // IntToStr writes the minus sign itself, so only an increase needs a sign added: from 3 to
        // 5 gives "+2", from 5 to 3 gives "-2".
        const String diffText = diff > 0 ? u"+" + IntToStr(diff) : IntToStr(diff);
        if (!AInfo.empty())
            WarningEvent(u"%3:s - number of gdi handles changed from %0:d to %1:d (%2:s)",
                         {before, after, diffText, AInfo});
        else
            WarningEvent(u"Number of gdi handles changed from %0:d to %1:d (%2:s)", {before, after, diffText});
    };
    try {
        AProc();
    } catch (...) {
        writeDifference();
        throw;
    }
    writeDifference();
}

// ---- CFxLog

void CFxLog::Log(TQxCustomLog* ALog, TQxFineLogLevel ALevel, const String& AText) {
    // Without a log the event is dropped, even a severe one that the system log would take over
    // from an inactive log.
    if (!ALog) return;
    FineWrite(ALog, ALevel, AText, gSysLog.load());
}

void CFxLog::Log(TQxCustomLog* ALog, TQxFineLogLevel ALevel, const std::function<String()>& AGetText) {
    // The text function is called only when the log is active and its level lets the event
    // through, so building a costly text is avoided. Unlike the overload with a finished text,
    // this one does not turn to the system log when the log is inactive.
    if (!ALog || !ALog->Active() || QxFineLogLevelToLogLevel(ALevel) > ALog->GetLevel()) return;
    Log(ALog, ALevel, AGetText());
}

void CFxLog::LogFmt(TQxCustomLog* ALog, TQxFineLogLevel ALevel, const String& AText, TVarRecs AParams) {
    // Requires a log, whereas the Log overload with parameters accepts null and does nothing.
    QX_ASSERT(ALog != nullptr);
    FineWriteFmt(ALog, ALevel, AText, AParams, gSysLog.load());
}

void CFxLog::Log(TQxCustomLog* ALog, TQxFineLogLevel ALevel, const String& AText, TVarRecs AParams) {
    // An inactive log ends the matter here, so the fallback inside LogFmt is not reached through
    // this overload.
    if (ALog && ALog->Active()) LogFmt(ALog, ALevel, AText, AParams);
}

void CFxLog::WithLogProc(TQxCustomLog* ALog, const String& AMethodName, const std::function<void()>& AProc) {
    if (!ALog || !ALog->Active()) {
        AProc();
        return;
    }
    Log(ALog, llEnter, AMethodName);
    try {
        AProc();
    } catch (...) {
        // Writes the leaving line on this way out too, so sections in the log stay paired, and
        // then lets the exception go on to the caller.
        Log(ALog, llLeave, AMethodName);
        throw;
    }
    Log(ALog, llLeave, AMethodName);
}

void CFxLog::ThreadProc(TQxCustomLog* ALog, const String& AThreadName, const std::function<void()>& AProc) {
    // The log is asked again before each line, because a refresh of the configuration can switch
    // it on or off while the thread is running.
    if (ALog && ALog->Active()) Log(ALog, llEnter, AThreadName);
    try {
        AProc();
    } catch (...) {
        // The exception of AProc ends here and is not passed on, in contrast to WithLogProc. The
        // inner try keeps a failure while reporting it from leaving the function instead.
        try {
            if (ALog && ALog->Active()) LogFmt(ALog, llCritical, u"Thread %s has ended!", {AThreadName});
        } catch (...) {
        }
    }
    if (ALog && ALog->Active()) Log(ALog, llLeave, AThreadName);
}

// ---- named logs and the unit start-up

TQxCustomLog* GetNamedLog(const String& AName) {
    // Names are compared exactly, including case. The result is null if no such log has been
    // created yet or the logs are already freed.
    for (TQxCustomLog* log : gNamedLogs)
        if (log && log->Name() == AName) return log;
    return nullptr;
}

TQxCustomLog* GetSysLog() { return gSysLog.load(); }

String GetLogFileName() {
    // Empty before InitializeLogs. While no configuration has named a folder, the result is the
    // bare file name.
    if (!gFile) return String();
    std::lock_guard<TCriticalSection> guard(gFile->Lock);
    return gFile->Folder + gFile->FileName;
}

void SetLogsModuleFileNameForTests(const String& AModuleFileName) {
    std::lock_guard<std::mutex> guard(gModuleOverrideLock);
    gModuleOverride = AModuleFileName;
    // In contrast to SetLogsModuleFileName, a relative logs folder is then used as it stands.
    gLogsFolderFromConfiguration = false;
}

void SetLogsModuleFileName(const String& AModuleFileName) {
    std::lock_guard<std::mutex> guard(gModuleOverrideLock);
    gModuleOverride = AModuleFileName;
    // An empty name takes the override back: the module's own file counts again, and relative
    // folders are no longer completed. Both take effect when LoadConfiguration runs next.
    gLogsFolderFromConfiguration = !AModuleFileName.empty();
}

namespace {

template <class T> T* AddNamedLog(const char16_t* AName) {
    T* log = TQxCustomLog::Create<T>(String(AName), true);
    // Added only once the log is complete, so a constructor that calls GetNamedLog finds just the
    // logs created before it.
    gNamedLogs.push_back(log);
    return log;
}

// The order is part of the logic: a group has to come before the logs that look it up by name
// while they are being created. When adding a log with a superior, place it after its group.
void CreateNamedLogs() {
    // Created first, so it can serve as the fallback of all the others.
    gSysLog = AddNamedLog<TQxSysLog>(u"SysLog");
    AddNamedLog<TQxClientLog>(u"Proxy");
    AddNamedLog<TQxDebuggerLog>(u"Debugger");
    AddNamedLog<TQxServerLog>(u"GenOID");
    AddNamedLog<TQxServerLog>(u"PersistChannel");
    AddNamedLog<TQxServerLog>(u"ServerSocket");
    AddNamedLog<TQxCustomLog>(u"TCP");
    AddNamedLog<TQxCustomLog>(u"PersistActionChannel");
    AddNamedLog<TQxCustomLog>(u"DynSqlPstAct");
    // These members get their superior only after creation, so their first read still takes
    // Enabled as false by default. The next LoadConfiguration, which the creation of another log
    // runs, finds the superior in place.
    TQxGroupLog* sql = AddNamedLog<TQxGroupLog>(u"SQL");
    for (const char16_t* name : {u"PersistLoad", u"PersistCount", u"PersistTest", u"PersistInsert", u"PersistUpdate",
                                 u"PersistDelete", u"PersistActionRead", u"PersistActionWrite"})
        AddNamedLog<TQxCustomLog>(name)->SetSuperiorLog(sql);
    AddNamedLog<TQxProfilingLog>(u"ProfilingSQL");
    AddNamedLog<TQxCustomLog>(u"NonNativeClients");
    AddNamedLog<TQxCustomLog>(u"PVSCommunications");
    AddNamedLog<TQxGroupLog>(u"AS~TaskGroup");
    AddNamedLog<TQxLogsManagerLog>(u"LogsManager");
    AddNamedLog<TQxRestoreDataLog>(u"RestoreData");
    AddNamedLog<TQxOracleLog>(u"Oracle");
    AddNamedLog<TQxCustomLog>(u"Scripting");
    AddNamedLog<TQxCustomLog>(u"ARCScripting");
    AddNamedLog<TQxUpdateDataLog>(u"UpdateData");
    AddNamedLog<TQxWinMsgLog>(u"WinMsg");
    AddNamedLog<TQxObjectTrackingLog>(u"ObjectTracking");
    AddNamedLog<TQxCustomLog>(u"ModalWindows");
    // Takes the start time at once; this works only if the configuration read on creation has
    // enabled the log.
    AddNamedLog<TQxStopWatchLog>(u"StopWatch")->AfterUnitInitialization();
    AddNamedLog<TQxCustomLog>(u"BOOperation");
    AddNamedLog<TQxSCMLog>(u"SCM");
    for (const char16_t* name : {u"Email", u"AccPreset", u"DigSec", u"FastSearch", u"Authentication"})
        AddNamedLog<TQxCustomLog>(name);
    AddNamedLog<TQxFailedQueriesLog>(u"FailedQueries");
    AddNamedLog<TQxPrintLog>(u"Print");
    for (const char16_t* name : {u"PhoneDrivers", u"Styles", u"GridPaintMsg", u"SiteOperation", u"AfterSave",
                                 u"PLMValuation"})
        AddNamedLog<TQxCustomLog>(name);
    AddNamedLog<TQxGroupLog>(u"WindowsInfo~TaskGroup");
    AddNamedLog<TQxWindowsInfoLog>(u"WindowsInfo");
    AddNamedLog<TQxWindowsInfoLog>(u"ZOrderInfo");
    AddNamedLog<TQxGroupLog>(u"AppServer");
    AddNamedLog<TQxCustomLog>(u"ZelvorHelp");
    AddNamedLog<TQxCustomLog>(u"HTTP");
    AddNamedLog<TQxCustomLog>(u"HTTPProxy");
    AddNamedLog<TQxGroupLog>(u"ZelvorBI~Group");
    AddNamedLog<TQxZelvorBILog>(u"ZelvorBI");
    AddNamedLog<TQxGroupLog>(u"UnusedNumbers");
    for (const char16_t* name : {u"UnusedNumbers/Cleaner", u"UnusedNumbers/Cleaner/Threads", u"UnusedNumbers/Server",
                                 u"UnusedNumbers/Client"})
        AddNamedLog<TQxUnusedNumbersLog>(name);
    AddNamedLog<TQxGroupLog>(u"NPS~Group");
    AddNamedLog<TQxNPSLog>(u"NPS");
    AddNamedLog<TQxGroupLog>(u"DataProtection~Group");
    AddNamedLog<TQxZelvorDataProtectionReportExportErrorLog>(u"DataProtectionReportExport");
    for (const char16_t* name : {u"BlobBusinessObject", u"CRPPlan", u"Production"}) AddNamedLog<TQxCustomLog>(name);
    AddNamedLog<TQxGroupLog>(u"Rolls~Group");
    AddNamedLog<TQxBusinessRollLog>(u"RollOperation");
    AddNamedLog<TQxGroupLog>(u"DataSets~Group");
    AddNamedLog<TQxGroupLog>(u"WA~Group");
    AddNamedLog<TQxGroupLog>(u"WA~Monitoring");
    AddNamedLog<TQxWebAPIMonitoringLog>(u"WA/RESTApplication/Memory");
    AddNamedLog<TQxWebAPIMonitoringProfilingLog>(u"WA/RESTApplication/ProfilingRequest");
    AddNamedLog<TQxWebAPIMonitoringLog>(u"WA/RESTApplication/Pool");
    AddNamedLog<TQxWebAPISecurityLog>(u"WA/RESTApplication/Security");
    for (const char16_t* name : {u"ExceptionHooked", u"ObjectSpace", u"StoreDoc", u"WageCalculator", u"EDI"})
        AddNamedLog<TQxCustomLog>(name);
    AddNamedLog<TQxGDIHandlesLog>(u"GDIHandles");
    AddNamedLog<TQxCustomLog>(u"HeaderAndRowsAmounts");
}

void FreeNamedLogs() {
    // Cleared first, so later events no longer fall back to a log that is about to be deleted.
    gSysLog = nullptr;
    // From the back, so the members created above go before the group they point to. Each log
    // leaves the list before its deletion and can no longer be found by name.
    while (!gNamedLogs.empty()) {
        TQxCustomLog* log = gNamedLogs.back();
        gNamedLogs.pop_back();
        delete log;
    }
}

// Debugger output has no debugger to show it here: it is a trace of the system log, except the lines of a
// log configured to write to the debugger output, which go to the standard error stream.
void WriteDebugOutput(const String& AText) {
    // The flag belongs to the current thread, so debugger output that other threads produce
    // meanwhile still goes to the system log.
    if (tLogWritesDebugOutput) {
        const std::string text = ToUtf8(AText) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return;
    }
    CFxLog::Log(gSysLog.load(), llDebug, AText);
}

} // namespace

void InitializeLogs() {
    // A repeated call changes nothing.
    if (gFile) return;
    gFile = new TLogFileState();
    gFile->ProcessStart = Now();
    // Gives the file its default name. The folder is still empty, so AppendToLogFile writes
    // nothing until a configuration provides one.
    gFile->FileName = ComputeFileName(gFile->FileNameFormat, gFile->FileNameStamp, gFile->ProcessStart);
    gFile->NewFile = true;
    // Has to exist before the first log, whose constructor asserts it. dupIgnore makes adding the
    // same log twice harmless.
    gLogList = CFxCollectionsFactory<TQxCustomLog*>::NewThreadList(dupIgnore);
    gLogsManager = new TQxLogsManager();
    const String ext = ExtractFileExt(ModuleFileName());
    // Only a program file or a ".bpl" package refreshes its settings periodically. A module with a
    // different extension, such as ".so", reads them only when logs are created.
    if (ext.empty() || SameText(ext, u".exe") || SameText(ext, u".bpl")) gLogsManager->StartRefreshThread();
    try {
        CreateNamedLogs();
    } catch (...) {
        // Takes down what was built so far, including gFile, so InitializeLogs can be called again
        // later.
        FinalizeLogs();
        throw;
    }
    // Installed last, when the system log that receives this output exists.
    QRLSystem::SetDebugOutputWriter(&WriteDebugOutput);
}

void FinalizeLogs() {
    if (!gFile) return;
    // Removed first, so debugger output no longer heads for a system log that is being freed.
    QRLSystem::SetDebugOutputWriter(nullptr);
    // the refresh must not meet logs that are being freed
    if (gLogsManager && gLogsManager->Timer()) gLogsManager->Timer()->StopTimer(false);
    // Must come before gLogList is released, because each destructor removes its log from that
    // list.
    FreeNamedLogs();
    delete gLogsManager;
    gLogsManager = nullptr;
    gLogList = nullptr;
    delete gFile;
    // Null again, so writers skip the file and InitializeLogs may start anew.
    gFile = nullptr;
}
