// A test's handlers of a script's events: each event is bound to a method of this object, which runs the
// body the test gives. Keep the object alive as long as the script may call it.
#pragma once

#include <functional>
#include <utility>

#include "scripting/uFsScript.h"

// Turns plain lambdas into script event handlers. Each public method moves its body into a field
// kept for that event and returns an event that pairs this object with a private Do method, which
// forwards the arguments to the stored body. There is one slot per event, so a second call
// replaces the body for handlers handed out earlier too.
class TFsScriptHandlers : public TObject {
    QX_CLASS(TFsScriptHandlers, TObject)
public:
    using TRunLineBody = std::function<void(TfsScript*, const String&, const String&)>;
    using TGetUnitBody = std::function<void(TfsScript*, const String&, String&)>;
    using TErrorBody = std::function<void(TfsScript*, const String&, const String&, const String&)>;
    using TCallStackBody = std::function<void(TfsScript*, const String&)>;
    using TGetVarValueBody = std::function<Variant(const String&, TfsVarType, const Variant&)>;

    // Passing an empty body is accepted here, but the event then throws std::bad_function_call
    // when it fires.
    TfsRunLineEvent RunLine(TRunLineBody ABody) {
        fRunLine = std::move(ABody);
        return TfsRunLineEvent(this, &TFsScriptHandlers::DoRunLine);
    }
    TfsGetUnitEvent GetUnit(TGetUnitBody ABody) {
        fGetUnit = std::move(ABody);
        return TfsGetUnitEvent(this, &TFsScriptHandlers::DoGetUnit);
    }
    // Shares its event type with GetUnit but has its own slot, so a test can give the two
    // different bodies.
    TfsGetUnitEvent GetILUnit(TGetUnitBody ABody) {
        fGetILUnit = std::move(ABody);
        return TfsGetUnitEvent(this, &TFsScriptHandlers::DoGetILUnit);
    }
    TfsErrorEvent Error(TErrorBody ABody) {
        fError = std::move(ABody);
        return TfsErrorEvent(this, &TFsScriptHandlers::DoError);
    }
    TfsCallStackEvent CallStack(TCallStackBody ABody) {
        fCallStack = std::move(ABody);
        return TfsCallStackEvent(this, &TFsScriptHandlers::DoCallStack);
    }
    TfsGetVariableValueEvent GetVarValue(TGetVarValueBody ABody) {
        fGetVarValue = std::move(ABody);
        return TfsGetVariableValueEvent(this, &TFsScriptHandlers::DoGetVarValue);
    }

private:
    void DoRunLine(TfsScript* S, const String& U, const String& P) { fRunLine(S, U, P); }
    // T is passed on by reference, so what the body writes to it reaches whoever raised the event.
    void DoGetUnit(TfsScript* S, const String& N, String& T) { fGetUnit(S, N, T); }
    void DoGetILUnit(TfsScript* S, const String& N, String& T) { fGetILUnit(S, N, T); }
    void DoError(TfsScript* S, const String& U, const String& P, const String& M) { fError(S, U, P, M); }
    void DoCallStack(TfsScript* S, const String& T) { fCallStack(S, T); }
    // The one handler with a result: the body's Variant goes back to the caller unchanged.
    Variant DoGetVarValue(const String& N, TfsVarType T, const Variant& V) { return fGetVarValue(N, T, V); }

    // A body must not set its own slot anew while it runs, since the assignment destroys the
    // callable being executed.
    TRunLineBody fRunLine;
    TGetUnitBody fGetUnit, fGetILUnit;
    TErrorBody fError;
    TCallStackBody fCallStack;
    TGetVarValueBody fGetVarValue;
};
