// The system's style engine: finds or makes the style hook of a styled control (the hook class registered
// last for its class or its nearest registered ancestor) and owns the hooks until their controls go; and the
// style services class that opens its loaded style and the style drawing set-up to the style manager.
#pragma once

#include "platform/vcl/StyleHooks.h"
#include "styles/uQVclCustomStyle.h"

class TStyleEngine {
public:
    static bool HandleMessage(TWinControl* control, TMessage& message);
    static void Notification(TStyleEngineNotification operation, void* data);
    static void ReleaseControlHook(TWinControl* control);
    static void ReleaseHooksOfClass(TClass controlClass, TClass hookClass);
    static void ReleaseAllHooks();
    // The hook of a control; nullptr when it has none yet.
    static TStyleHook* FindHook(TControl* control);
    // Unit start and end: the engine answers the platform's system hook until it is finalised.
    static void Initialize();
    static void Finalize();
    static bool Finalized();
    // The engine this class answers the platform with.
    static IStyleEngine* Engine();
};

class TQxFriendlyCustomStyle : public TQVclCustomStyle {
    QX_CLASS(TQxFriendlyCustomStyle, TQVclCustomStyle)
public:
    static void CallInitStyleAPI();
    static void CallFinalizeStyleAPI();
    TObject* GetStyleSource() const { return Source(); }
};
