/*
 * Keeps the user interface's application context in one global behind a mutex and finds the style
 * manager through it. StyleContext returns its own reference, so the lookup of the manager and the
 * colour query run after the lock is released.
 */
#include "styles/iZELVORStylesACe.h"

#include <mutex>

#include "runtime/iDisposable.h"

const char16_t* const SCannotLoadZCL = u"Nemôžem nahrať ZCL súbor %s";
const char16_t* const SCannotLoadVSF = u"Nemôžem nahrať VSF súbor %s";
const char16_t* const SZELVORColorNotDefined =
    u"Nebola nájdená žiadna definícia farby %0:s v štýlovom ZCL súbore ani v súbore východiskových farieb "
    u"(default.zcl).";

namespace {
std::mutex gLock;
IPtr<IQxApplicationContext> gStyleContext;
} // namespace

IPtr<IQxApplicationContext> StyleContext() {
    std::lock_guard<std::mutex> lock(gLock);
    return gStyleContext;
}

void SetStyleContext(const IPtr<IQxApplicationContext>& AContext) {
    // Declared before the lock and so destroyed after it: releasing the old context may run code
    // that calls StyleContext, which would deadlock on this non-recursive mutex.
    IPtr<IQxApplicationContext> old;
    std::lock_guard<std::mutex> lock(gLock);
    old = std::move(gStyleContext);
    gStyleContext = AContext;
}

IPtr<IQxZelvorStyleManagerACe> ZelvorStyleManager() {
    IPtr<IQxZelvorStyleManagerACe> manager = SupportsZelvorStyleManager();
    if (!manager) throw EIntfCastError(u"Interface not supported");
    return manager;
}

IPtr<IQxZelvorStyleManagerACe> SupportsZelvorStyleManager() {
    return AppContextSupports<IQxZelvorStyleManagerACe>(StyleContext());
}

TColor ZelvorNamedColor(const String& AName, TColor AFallback, bool AUnnamedToo) {
    IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager();
    if (!styles) return AFallback;
    // Here an exception from the lookup reaches the caller; the path below turns every Exception
    // into AFallback.
    if (!AUnnamedToo) return styles->GetZELVORColor(AName);
    try {
        return styles->GetZELVORColor(AName);
    } catch (const Exception&) {
        return AFallback;
    }
}

void FinalizeStyleContext() { SetStyleContext(nullptr); }
