/*
 * Announces a named event to the service script of the context's scripting engine.
 * FireSysEventHook looks for that engine only while the atomic switch is on, puts the sender's
 * handle in front of the arguments, runs the script if the engine has it, and hands the arguments
 * back without the handle. InitializeSysEventHook fills the caption arrays and
 * FinalizeSysEventHook empties them, with gInitCount pairing the calls.
 */
#include "scripting/uSysEventHook.h"

#include <atomic>

#include "frame/iTalmyr.h"
#include "persist/uVariantHelpers.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"
#include "system/uInterfacedObjects.h"

std::array<String, 7> ScriptKindCaptions;
std::array<String, 3> ScriptUsageCaptions;
std::array<String, 4> ScriptUsageInheritedCaptions;
const std::array<String, 4> ScriptUsageInheritedCodes = {u"3", u"0", u"1", u"2"};

namespace {
// Read by every hook on any thread, written rarely: relaxed order is enough.
std::atomic<bool> gScriptingOn{false};
// A plain int, unlike the switch above, so initialisation and finalisation must not run on two
// threads at once.
int gInitCount = 0;
} // namespace

bool CFxScripting::IsEnabled() { return gScriptingOn.load(std::memory_order_relaxed); }
void CFxScripting::SetOn() { gScriptingOn.store(true, std::memory_order_relaxed); }
void CFxScripting::Stop() { gScriptingOn.store(false, std::memory_order_relaxed); }

Int64 ObjectToInt64(const TObject* AObject) { return AObject ? AObject->QxHandle() : 0; }

void FireSysEventHook(const IPtr<IQxContext>& AContext, const String& AEventName, Variant& AParams) {
    QX_ASSERT(AContext);
    if (!CFxScripting::IsEnabled()) return;
    IPtr<IQxCentralCache> cache = AContext->GetCentralCache();
    if (!cache) return;
    IPtr<IQxScriptingEngine> engine = Supports<IQxScriptingEngine>(cache->GetScriptEngine());
    if (!engine) return;
    IPtr<IQxInstance> instance = Supports<IQxInstance>(AContext);
    // Reached only once an engine has been found: with scripting off, a context that is no
    // IQxInstance causes no error.
    if (!instance) throw EIntfCastError(u"Interface not supported");
    const Variant sender(ObjectToInt64(instance->GetInstance()));
    Variant params = CFxVariant::InsertIntoArray(AParams, sender);
    const String scriptID = QRLGuid::Pack(cSysEventHookScriptGUID);
    if (engine->IsAvailableScript(skService, scriptID)) engine->Run1(skService, scriptID, AEventName, params);
    // Drops the sender again: [a, b] goes out as [sender, a, b] and comes back as two elements. An
    // exception from Run1 skips this assignment.
    AParams = CFxVariant::DeleteFirstFromArray(params);
}

void InitializeSysEventHook() {
    if (gInitCount++ > 0) return;
    ScriptKindCaptions = {u"Knižnica",           u"Business objekt",  u"Agenda",     u"Číselník",
                          u"Importovací manager", u"Aplikačný modul", u"Okno agend"};
    ScriptUsageCaptions = {u"Nepoužívať", u"Ladiť", u"Používať"};
    ScriptUsageInheritedCaptions = {u"Rovnaký ako v produkcii", u"Nepoužívať", u"Ladiť", u"Používať"};
}

void FinalizeSysEventHook() {
    if (gInitCount == 0 || --gInitCount > 0) return;
    for (auto& s : ScriptKindCaptions) s.clear();
    for (auto& s : ScriptUsageCaptions) s.clear();
    for (auto& s : ScriptUsageInheritedCaptions) s.clear();
}
