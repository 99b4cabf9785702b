/*
 * Refuses the application operations defined here by throwing through one shared helper. The
 * public methods mostly arrive through the virtual Do... operations, so a descendant that
 * overrides one of those makes just that operation work.
 */
#include "frame/uDLLApplication.h"

const char16_t* const SMethodNotImplementedInDLLApplication = u"Method not implemented in DLLApplication";

// Declared [[noreturn]], which is why the callers with a result type need no return statement. It
// must never return normally, or those functions would run off their end.
void TQxDLLApplication::RaiseNotImplemented() { throw ENotImplmented(SMethodNotImplementedInDLLApplication); }

TMessageEvent TQxDLLApplication::GetOnMessage() { RaiseNotImplemented(); }
void TQxDLLApplication::SetOnMessage(const TMessageEvent&) { RaiseNotImplemented(); }
TExceptionEvent TQxDLLApplication::DoGetOnException() { RaiseNotImplemented(); }
void TQxDLLApplication::DoSetOnException(const TExceptionEvent&) { RaiseNotImplemented(); }
String TQxDLLApplication::DoGetTitle() { RaiseNotImplemented(); }
void TQxDLLApplication::DoSetTitle(const String&) { RaiseNotImplemented(); }
HWND TQxDLLApplication::DoGetHandle() { RaiseNotImplemented(); }
bool TQxDLLApplication::DoGetMainFormOnTaskBar() { RaiseNotImplemented(); }
void TQxDLLApplication::DoSetMainFormOnTaskBar(bool) { RaiseNotImplemented(); }
// Gives no answer, not even false, so a loop that polls it ends with an exception at the first
// check.
bool TQxDLLApplication::DoGetTerminated() { RaiseNotImplemented(); }
TComponent* TQxDLLApplication::DoCreateForm(TComponentClass) { RaiseNotImplemented(); }
void TQxDLLApplication::DoProcessMessages() { RaiseNotImplemented(); }
void TQxDLLApplication::DoTerminate() { RaiseNotImplemented(); }
bool TQxDLLApplication::DoGetShowMainForm() { RaiseNotImplemented(); }
void TQxDLLApplication::DoSetShowMainForm(bool) { RaiseNotImplemented(); }
String TQxDLLApplication::DoGetExeName() { RaiseNotImplemented(); }
// The passed exception is not examined; the caller gets ENotImplmented instead of a display.
void TQxDLLApplication::DoShowException(Exception*) { RaiseNotImplemented(); }
TForm* TQxDLLApplication::DoGetMainForm() { RaiseNotImplemented(); }
void TQxDLLApplication::DoCreateHandle() { RaiseNotImplemented(); }
