// The system's side of the host's scripting engine: the process-wide scripting switch, the vocabulary of
// the engine interface, and the hook through which a host-side service script reacts to named events of
// the system.
#pragma once

#include <array>
#include <functional>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

template <class T> class IQxList;
class IQxContext;

enum TQxScriptKind { skLibrary, skBusinessObject, skSite, skRoll, skImportManager, skService, skShell };
using TQxScriptKinds = TSet<TQxScriptKind>;

// Captions of the script kinds, in the order of TQxScriptKind; resource texts, filled by the unit's
// initialisation.
extern std::array<String, 7> ScriptKindCaptions;
// The engine's settings, which this system does not read: "do not use, debug, use", the same with
// "as in production" first, and the codes of those four choices.
extern std::array<String, 3> ScriptUsageCaptions;
extern std::array<String, 4> ScriptUsageInheritedCaptions;
extern const std::array<String, 4> ScriptUsageInheritedCodes;

struct TScriptFunction {
    String Pkg; // package
    String Lib; // library
    String Fun; // function
    static TScriptFunction Create(const String& APkg, const String& ALib, const String& AFun) {
        return TScriptFunction{APkg, ALib, AFun};
    }
    bool operator==(const TScriptFunction&) const = default;
};

class TObject;

// Offered by the host's scripting engine: scripts that hold a dataset learn that another one took its
// place; AClassName is the class of the dataset replaced.
class IQxScriptDataSetNotify : public IInterface {
public:
    QX_INTERFACE_ID("{822CD4CD-9DF9-40B2-89E9-4C9ADDEC16F7}")
    virtual void DataSetReplaced(const String& AClassName, TObject* AOldDataSet, TObject* ANewDataSet) = 0;
};

// The host's scripting engine, reached through the central cache of a context. Script identifiers are
// packed GUIDs.
class IQxScriptingEngine : public IInterface {
public:
    QX_INTERFACE_ID("{14609267-8219-4868-85C1-2F7A83C27656}")
    virtual bool IsAvailableScript(TQxScriptKind AScriptKind, const String& AScriptID) = 0;
    virtual Variant Run(TQxScriptKind AScriptKind, const String& AScriptID, const String& AHookName,
                        const Variant& AParams) = 0;
    // As Run, but the script's changes to the elements of AParams come back in it.
    virtual Variant Run1(TQxScriptKind AScriptKind, const String& AScriptID, const String& AHookName,
                         Variant& AParams) = 0;
    virtual bool HasScript(TQxScriptKind AScriptKind, const String& AScriptID, const String& AHookName) = 0;
    virtual Variant CreateScriptingArgs(TVarRecs AArgs) = 0;
    virtual void ClearCache(TQxScriptKind AScriptKind) = 0;
    virtual String ScriptSignature(TQxScriptKind AScriptKind, const String& AScriptID, const String& AHookName) = 0;
    virtual IPtr<IQxList<TScriptFunction>> GetScriptFuncs(TQxScriptKinds AKinds,
                                                          const std::function<bool(const TScriptFunction&)>& AFilter) = 0;
};

// The scripting switch; off when the process starts.
class CFxScripting {
public:
    CFxScripting() = delete;
    static bool IsEnabled();
    static void SetOn();
    static void Stop();
};

// The identifier of the service script that receives the system's events.
constexpr TGUID cSysEventHookScriptGUID = QxGuid("{8B2397C0-C192-4934-B8EC-FED1CF7AABF4}");

// The value by which a script knows an object: its handle (never its address), 0 for nil.
Int64 ObjectToInt64(const TObject* AObject);

// While scripting is on, hands the event to the service script of the context's engine with the sender
// (the object behind AContext, as its handle) inserted before AParams' elements; AParams receives the
// elements back as the script left them. A context without a central cache or engine does nothing.
void FireSysEventHook(const IPtr<IQxContext>& AContext, const String& AEventName, Variant& AParams);

void InitializeSysEventHook();
void FinalizeSysEventHook();
