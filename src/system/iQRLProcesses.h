// Processes of the system helpers: the platform's process routines over posix_spawn and waitpid, the
// command-line splitting that stands in for the Windows one, and the per-thread WMI query object, which
// answers the process and processor classes from /proc.
//
// A started process is identified by its process id: the record's handles both hold it. The process is
// not reaped until it is waited for or its handles are closed, so its id cannot be reused meanwhile.
#pragma once

#include <vector>

#include "platform/rtl/SyncObjs.h"
#include "system/iQRLSystem.h"

constexpr Cardinal STILL_ACTIVE = 259;
constexpr Cardinal WAIT_OBJECT_0 = 0;
constexpr Cardinal WAIT_TIMEOUT = 258;
constexpr Cardinal WAIT_FAILED = 0xFFFFFFFFu;

// The platform's process record.
struct TProcessInformation {
    NativeUInt hProcess = 0;
    NativeUInt hThread = 0;
    Cardinal dwProcessId = 0;
    Cardinal dwThreadId = 0;
};

// Splits a command line by the Windows rules: blanks separate arguments; double quotes group (a doubled
// quote inside quotes is one quote); 2n backslashes before a quote give n and the quote is special,
// 2n+1 give n and a literal quote; other backslashes are plain characters.
std::vector<String> CommandLineToArgs(const String& ACmdLine);

// Starts AArgs[0] (searched in PATH when it has no "/") with the other elements as its arguments, each
// one argument as it is. Standard handles are inherited, other descriptors are not. ANewGroup puts the
// process into a group of its own that is killed at FinalizeQRLProcesses (the job that ends with the
// caller). False with the last OS error when it cannot start.
bool StartProcess(const std::vector<String>& AArgs, TProcessInformation& AProcessInfo, bool ANewGroup);
// WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT, WAIT_FAILED for a handle that is not ours.
Cardinal WaitForProcess(const TProcessInformation& AProcessInfo, Cardinal AMilliseconds);
// The exit code (128 + the signal number for a process ended by a signal), STILL_ACTIVE while it runs.
bool GetProcessExitCode(const TProcessInformation& AProcessInfo, Cardinal& AExitCode);
// Gives the process up; an ended one is reaped at once, a running one when it ends. Clears the record.
void CloseProcessHandles(TProcessInformation& AProcessInfo);

// Answers WQL queries of the two classes the process information needs, from /proc:
// Win32_PerfRawData_PerfProc_Process (IDProcess, PercentProcessorTime, PercentUserTime,
// PercentPrivilegedTime in 100 ns units, WorkingSet, WorkingSetPeak in bytes, ThreadCount) and
// Win32_PerfFormattedData_PerfOS_Processor (Name "0".."n-1" or "_Total"; PercentProcessorTime, the load
// since this object's previous sample of that processor). WHERE takes one comparison of the key
// (IDProcess, Name). Anything else raises EOleError, as a failing WMI query does.
class TQxWMIHelper : public TObject {
    QX_CLASS(TQxWMIHelper, TObject)
public:
    TQxWMIHelper();
    ~TQxWMIHelper() override;
    std::vector<Int64> WMISelectProperties(const String& AWQL, const std::vector<String>& AProperties);

private:
    struct TCpuSample {
        UInt64 Busy = 0, Total = 0;
    };
    std::vector<TCpuSample> fCpuSamples; // the last sample of each line of /proc/stat, "_Total" first
};

// Kills the groups of the processes started with ANewGroup that are still ours and reaps what ended.
void FinalizeQRLProcesses();
