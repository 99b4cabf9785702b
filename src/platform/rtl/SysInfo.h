// Process, thread, time and environment routines of the platform, over POSIX.
#pragma once

#include "platform/rtl/SysUtils.h"

// Windows error codes that callers of the platform routines test for.
constexpr Cardinal ERROR_SUCCESS = 0;
constexpr Cardinal ERROR_FILE_NOT_FOUND = 2;
constexpr Cardinal ERROR_PATH_NOT_FOUND = 3;
constexpr Cardinal ERROR_ACCESS_DENIED = 5;
constexpr Cardinal ERROR_ALREADY_EXISTS = 183;

// The calling thread's last operating-system error: the errno code of the last failed platform routine.
Cardinal GetLastOSError();
void SetLastOSError(Cardinal ACode);
// System text of an error code.
String SysErrorMessage(Cardinal AErrorCode);
// Raises EOSError "System Error.  Code: %d.\r\n%s" for the last (or the given) error.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(Cardinal AErrorCode);

Cardinal GetCurrentThreadId();
NativeUInt GetCurrentProcessId();
// The id of the main thread: the one given to SetMainThreadID (the thread that loaded the module), else
// the process's first thread.
Cardinal MainThreadID();
// 0 goes back to the process's first thread.
void SetMainThreadID(Cardinal AThreadId);

// Milliseconds of a monotonic clock that keeps counting while the machine sleeps.
Cardinal GetTickCount();
UInt64 GetTickCount64();
void Sleep(Cardinal AMilliseconds);

// The variable's value; empty when it is missing.
String GetEnvironmentVariable(const String& AName);
// True when the variable exists (also with an empty value).
bool FindEnvironmentVariable(const String& AName, String& AValue);
bool SetEnvironmentVariable(const String& AName, const String& AValue);
// Replaces every %NAME% of a defined variable by its value; other text is kept as it is.
String ExpandEnvironmentStrings(const String& AText);
// A per-user folder of the XDG scheme: the variable's value, else $HOME/AUnderHome; empty variables count as
// missing, and the result is empty when neither is known.
String GetXdgFolder(const String& AVariable, const String& AUnderHome);

// File of the executable or shared library that contains the address; empty when unknown.
String GetModuleFileNameOfAddress(const void* AAddress);
// File of a module handle from the library loader; 0 names the executable.
String GetModuleFileName(NativeUInt AModule);

// The system's name for the computer (host name), empty when unknown.
String GetComputerName();
// The login name of the effective user, empty when unknown.
String GetLoginUserName();
