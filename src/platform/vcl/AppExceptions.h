// Errors raised in handlers stay with the application: the window procedure hands them to the
// application's exception handling (OnException when assigned, else the error shown in a message box;
// EAbort says nothing), and the message loop goes on.
#pragma once

#include "platform/rtl/Events.h"
#include "platform/rtl/SysUtils.h"

using HWND = NativeUInt;
using TExceptionEvent = TMethodEvent<TObject*, Exception*>;

// What becomes of an error raised while a window handled a message: the application installs its
// handling here (called inside the catch; false when nobody could be told, so that the error goes on to
// whoever sent the message). Without one the error goes on as well.
using TMessageErrorHandler = bool (*)(HWND wnd);
void SetMessageErrorHandler(TMessageErrorHandler handler);
// Hands the error being handled to the installed handling; false when it must go on (rethrow it then).
bool HandleMessageError(HWND wnd);

// The application's exception handling. ApplicationHandleException is called inside the catch of the
// error: the application's OnException when assigned, else ApplicationShowException. Raises
// ENonInteractive when nobody can be shown the error.
void ApplicationHandleException(TObject* sender);
void ApplicationShowException(const Exception& e);
TExceptionEvent ApplicationOnException();
void SetApplicationOnException(const TExceptionEvent& handler);

// How the application frame shows an error that nobody handled (the framework's message box); without
// one the platform's message box shows it.
using TApplicationExceptionHook = void (*)(TObject* sender, const Exception& e);
void SetApplicationExceptionHook(TApplicationExceptionHook hook);
TApplicationExceptionHook ApplicationExceptionHook();
