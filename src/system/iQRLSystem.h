// The runtime library's gateway to the operating system: process, thread, time, environment, identity and
// version queries. On Linux the Windows queries answer from the Linux equivalents.
#pragma once

#include <functional>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

class TStream;
struct TProcessInformation; // system/iQRLProcesses.h

class QRLSystem {
public:
    QRLSystem() = delete;

    enum TWindowsVersion : uint8_t {
        wvUnknown, wvWin95, wvWin95OSR2, wvWin98, wvWin98SE, wvWinME, wvWinNT31, wvWinNT35, wvWinNT351,
        wvWinNT4, wvWin2000, wvWinXP, wvWin2003, wvWinXP64, wvWin2003R2, wvWinVista, wvWinServer2008, wvWin7,
        wvWinServer2008R2, wvWin8, wvWin81, wvWin10
    };
    // The platform's operating-system record.
    enum TPlatform : uint8_t { pfWindows, pfMacOS, pfiOS, pfAndroid, pfWinRT, pfLinux };
    struct TOSVersion {
        TPlatform Platform = pfLinux;
        Integer PlatformId = 0; // the Windows platform id: 1 Windows 9x, 2 NT; 0 elsewhere
        Integer Major = 0, Minor = 0, Build = 0, ServicePackMajor = 0, ServicePackMinor = 0;
        String ServicePack; // the service-pack text
        String Name;
        bool ServerR2 = false;       // GetSystemMetrics(SM_SERVERR2) <> 0
        bool Workstation = false;    // the extended version record reports a workstation
        bool ProcessorX86 = true;    // the native processor architecture is x86
    };
    struct TSystemInfo {
        Cardinal dwPageSize = 0;
        Cardinal dwNumberOfProcessors = 0;
    };
    using TRetrieveCallstack = std::function<String(NativeUInt AThreadHandle)>;
    using TThreadFunc = Integer (*)(void* AParameter);

    // Thin wrappers of the run-time library.
    static Integer PosEx(const String& SubStr, const String& S, Cardinal Offset = 1);
    static Integer StrIComp(const Char* Str1, const Char* Str2);
    static Integer StrLComp(const Char* Str1, const Char* Str2, Cardinal MaxLen);
    static Integer AnsiIndexText(const String& AText, std::initializer_list<String> AValues);
    // The last character (the start of a surrogate pair that ends the text); nil for an empty text.
    static const Char* AnsiLastChar(const String& S);
    // Src must point at the opening quote; afterwards it points behind the closing one.
    static String AnsiExtractQuotedStr(const Char*& Src, Char Quote);
    static void FmtStr(String& Result, const String& AFormat, TVarRecs Args);
    static String Format(const String& AFormat, TVarRecs Args);
    static String Format(const String& AFormat, TVarRecs Args, const TFormatSettings& AFormatSettings);
    static String SysErrorMessage(Cardinal ErrorCode);
    static Cardinal GetLastError();
    static String GetCurrentDir();
    static NativeUInt GetCurrentProcessId();
    static Cardinal GetCurrentThreadId();
    static bool IsMainThread();
    // 0 names the executable; other handles come from the library loader.
    static String GetDLLName(NativeUInt AHInstance);
    static String GetTempDir();
    static Cardinal GetTickCount();
    static bool QueryPerformanceCounter(Int64& lpPerformanceCount);
    static bool QueryPerformanceFrequency(Int64& lpFrequency);
    static void FreeConsole();
    [[noreturn]] static void ExitProcess(Cardinal AExitCode);
    [[noreturn]] static void ExitThread(Cardinal AExitCode);
    static void Sleep(Cardinal dwMilliseconds);
    // Starts a detached thread; the handle identifies it (pthread_t). CreationFlags must be 0 (no suspended
    // start here); 0 is answered when the thread cannot be started.
    static NativeUInt BeginThread(void* SecurityAttributes, Cardinal StackSize, TThreadFunc ThreadFunc,
                                  void* Parameter, Cardinal CreationFlags, Cardinal& ThreadId);
    static bool GetUserNameEx(Integer NameFormat, Char* lpNameBuffer, Cardinal& nSize);
    static bool SetEnvironmentVar(const String& Name, const String& Value);
    static bool RunningOnNT();
    static bool IsWindows64bit() { return true; }
    static Cardinal WorkingSetSize();
    static Cardinal PageFileUsage();
    static String GetUserAppDataPath();
    static String GetUserZelvorAppDataPath();
    static String PlatformName();
    static String OperationSystemVersionName();
    static String OperationSystemVersion();
    // The debugger output. Without a debugger to show it, it goes to the writer the framework's logs install
    // (a person at the terminal never sees these traces); before the logs run, to the standard error stream.
    static bool ODS(const String& AString);
    static bool ODS(const String& AString, TVarRecs AParams);
    using TDebugOutputWriter = void (*)(const String& AText);
    // The logs' writer of the debugger output; nullptr takes it back. A text the writer itself passes to
    // ODS (the logs' own debug-string target) goes to the standard error stream.
    static void SetDebugOutputWriter(TDebugOutputWriter AWriter);
    static bool ODS(Integer ANumber);
    static bool ODSD(const String& AString);
    static bool ODSD(const String& AString, TVarRecs AParams);
    static bool ODSD(Integer ANumber);
    [[noreturn]] static void NotImplemented();

    // Operations with behaviour of their own.
    static String ThreadIDToHex(UInt64 AThreadID, Integer ASize);
    static String WorkingSetSizeHuman();
    // The text of a working set of W bytes, as WorkingSetSizeHuman gives it.
    static String WorkingSetSizeHumanOf(UInt64 W);
    // The platform's TextToFloat with the settings' decimal separator; besides, a lone separator (or "-" and
    // it) reads as 0.
    static bool TextToFloat(const Char* Buffer, Extended& Value, const TFormatSettings& AFormatSettings);
    static bool TextToFloat(const Char* Buffer, Currency& Value, const TFormatSettings& AFormatSettings);
    // "Exception <class> in module <module> at <address>.\r\n<message>."; empty without an exception.
    static String ExceptionErrorMessage(const TObject* AExceptObject, const void* AExceptAddr);
    static UInt64 GetTickCount64();
    static Cardinal GetIdleTime();
    static Cardinal GetAppIdleTime();
    static void ResetAppIdleTime();
    static String GetEnvironmentVariable(const String& AName);
    static String GetUserName();
    static String GetHostComputerName();
    static String GetMachineName();
    static String GetSessionClientName();
    static NativeUInt GetAccessToken();
    static bool GetDomainAndUser(String& AUser, String& ADomain, String& ADomainID);
    static bool IsLoggedInDomain();
    static String GetDefaultBrowser();
    static TWindowsVersion GetWindowsVersion();
    // The decision table of GetWindowsVersion over a given operating-system record.
    static TWindowsVersion WindowsVersionOf(const TOSVersion& AVersion);
    static String GetWindowsVersionStr();
    static String WindowsVersionStrOf(TWindowsVersion AVersion, Integer AMinor);
    static bool WindowsVersionHigherThanVista();
    static void SetRetrieveCallstack(TRetrieveCallstack AGetCallstack);
    static String GetCallstack(NativeUInt AThreadHandle);

    // The operating-system record of this machine.
    static const TOSVersion& OSVersion();
    // Filled by the unit's initialisation.
    static const TSystemInfo& SystemInfo();
    // The guard-started flag of the process operations.
    static bool& GuardStarted();
    // The calling thread's WMI helper slot of the process operations; freed at thread end.
    static TObject*& ThreadWMIHelper();

    // Processes, services and WMI queries (system/iQRLProcesses.cpp).
    enum TRegAction : uint8_t { raReg, raUnreg };
    struct TProcInfo {
        Int64 CPU = 0, CPUTotal = 0, WorkingSet = 0, WorkingSetPeak = 0, ThreadCount = 0, ProcessorTime = 0;
        void Clear() { *this = TProcInfo(); }
    };
    static bool ExecFile(const String& ACmdLine, bool AHide, bool AWait);
    static bool ExecFile(const String& ACmdLine, bool AHide, bool AWait, TProcessInformation& AProcessInfo,
                         bool ACloseOnTerminate);
    static void TerminateAppByZelvorGuard(Cardinal AProcessID, Integer ATimeout, Integer AExitCode);
    static void TerminateAppByZelvorGuard(Integer ATimeout, Integer AExitCode);
    static void RunConsoleApp(const String& ACommandLine, TStream* AOutput, bool AShowWindow);
    static void RunConsoleApp(const String& ACommandLine, String& AOutput, bool AShowWindow);
    static String RegisterAxLib(const String& ALibraryPath, TRegAction ARegAction, bool ASilent);
    static bool ForceForegroundWindow(NativeUInt hWnd);
    static bool IsNTServiceRunning(const String& AServiceName);
    static bool StartNTService(const String& AServiceName);
    static TProcInfo GetProcInfo(Int64 APID);
};

// The thread-end procedure of the per-thread caches (user and machine name, WMI helper).
void QRLSystemThreadFinalize();
void InitializeQRLSystem();
void FinalizeQRLSystem();
