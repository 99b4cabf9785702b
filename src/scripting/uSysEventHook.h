// The scripting switch and the system-event hooks: named events of the system handed to the host's
// scripting engine, whose service script may read and change the event's arguments.
#pragma once

#include "platform/rtl/Variants.h"
#include "runtime/Core.Types.h"

class IQxContext;
template <class T> class IQxList;

enum TQxScriptKind : uint8_t { skLibrary, skBusinessObject, skSite, skRoll, skImportManager, skService, skShell };
// A set of TQxScriptKind: bit n for member n.
using TQxScriptKinds = uint8_t;

struct TScriptFunction {
    String Pkg;
    String Lib;
    String Fun;
    static TScriptFunction Create(const String& APkg, const String& ALib, const String& AFun) {
        return TScriptFunction{APkg, ALib, AFun};
    }
};

// The host's scripting engine, reached through a context's central cache. Script identifiers are packed GUIDs.
class IQxScriptingEngine : public IInterface {
public:
    QX_INTERFACE_ID("{14609267-8219-4868-85C1-2F7A83C27656}")
    virtual bool IsAvailableScript(TQxScriptKind AScriptKind, const String& AScriptID) = 0;
    virtual Variant Run(TQxScriptKind AScriptKind, const String& AScriptID, const String& AHookName,
                        const Variant& AParams) = 0;
    // AParams is the array of the event's arguments; the script may change its elements.
    virtual Variant Run1(TQxScriptKind AScriptKind, const String& AScriptID, const String& AHookName,
                         Variant& AParams) = 0;
    virtual bool HasScript(TQxScriptKind AScriptKind, const String& AScriptID, const String& AHookName) = 0;
    virtual Variant CreateScriptingArgs(const std::vector<Variant>& AArgs) = 0;
    virtual void ClearCache(TQxScriptKind AScriptKind) = 0;
    virtual String ScriptSignature(TQxScriptKind AScriptKind, const String& AScriptID, const String& AHookName) = 0;
    virtual IPtr<IQxList<TScriptFunction>> GetScriptFuncs(
        TQxScriptKinds AKinds, const Core::Types::TFuncRef<const TScriptFunction&, bool>& AFilter) = 0;
};

// The process-wide scripting switch, off when the process starts.
class CFxScripting {
public:
    CFxScripting() = delete;
    static bool IsEnabled();
    static void SetOn();
    static void Stop();
};

// The service script that hears the system's events.
constexpr TGUID SysEventHookScriptID = QxGuid("{8B2397C0-C192-4934-B8EC-FED1CF7AABF4}");

// While scripting is on and the context's engine has the hook script, the script's event AEventName runs with
// the sender (the handle of the object behind AContext) followed by the elements of AParams; AParams then
// holds what the script left in them. With scripting off nothing happens. Exceptions of the context, its
// central cache and the engine reach the caller.
void FireSysEventHook(const IPtr<IQxContext>& AContext, const String& AEventName, Variant& AParams);
