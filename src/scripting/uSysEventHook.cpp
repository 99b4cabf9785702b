#include "scripting/uSysEventHook.h"

#include <atomic>

#include "frame/iTalmyr.h"
#include "persist/uVariantHelpers.h"
#include "runtime/iQRLGuids.h"
#include "system/uInterfacedObjects.h"

namespace {

std::atomic<bool> gScriptingOn{false};

// Objects reach scripts as their handles, never their addresses.
Variant SenderValue(const IPtr<IQxContext>& AContext) {
    const IPtr<IQxInstance> instance = Supports<IQxInstance>(AContext);
    TObject* object = instance ? instance->GetInstance() : nullptr;
    return Variant(static_cast<Int64>(TObjectHelper::ToScriptingInstance(object)));
}

} // namespace

bool CFxScripting::IsEnabled() { return gScriptingOn.load(std::memory_order_relaxed); }
void CFxScripting::SetOn() { gScriptingOn.store(true, std::memory_order_relaxed); }
void CFxScripting::Stop() { gScriptingOn.store(false, std::memory_order_relaxed); }

void FireSysEventHook(const IPtr<IQxContext>& AContext, const String& AEventName, Variant& AParams) {
    QX_ASSERT(AContext);
    if (!CFxScripting::IsEnabled()) return;
    const IPtr<IQxCentralCache> central = AContext->GetCentralCache();
    if (!central) return;
    const IPtr<IQxScriptingEngine> engine = Supports<IQxScriptingEngine>(central->GetScriptEngine());
    if (!engine) return; // a context without an engine has nobody to tell
    Variant params = CFxVariant::InsertIntoArray(AParams, SenderValue(AContext));
    const String scriptID = QRLGuid::Pack(SysEventHookScriptID);
    if (engine->IsAvailableScript(skService, scriptID)) engine->Run1(skService, scriptID, AEventName, params);
    AParams = CFxVariant::DeleteFirstFromArray(params);
}
