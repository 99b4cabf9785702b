#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <typeinfo>

namespace {
std::atomic<TExceptionRaiseHook> gRaiseHook{nullptr};
std::atomic<TGetStackInfoStringProc> gStackInfoStringProc{nullptr};
} // namespace

void SetExceptionRaiseHook(TExceptionRaiseHook AHook) { gRaiseHook.store(AHook); }
void SetGetStackInfoStringProc(TGetStackInfoStringProc AProc) { gStackInfoStringProc.store(AProc); }
TGetStackInfoStringProc GetStackInfoStringProc() { return gStackInfoStringProc.load(); }

String Exception::StackTrace() const {
    const TGetStackInfoStringProc proc = gStackInfoStringProc.load();
    return proc ? proc(*this) : String();
}

// Every throw of the libraries linked with "--wrap=__cxa_throw" comes here first (the build adds the
// option wherever this library is linked): the raise path that the raise hook watches.
extern "C" [[noreturn]] void __real___cxa_throw(void* AObject, std::type_info* AType, void (*ADestroy)(void*));
extern "C" [[noreturn]] void __wrap___cxa_throw(void* AObject, std::type_info* AType, void (*ADestroy)(void*)) {
    if (const TExceptionRaiseHook hook = gRaiseHook.load(std::memory_order_acquire)) {
        void* object = AObject;
        // the catch test of the run-time: does a handler of Exception take this object (and where is it)
        if (AType && typeid(Exception).__do_catch(AType, &object, 1)) {
            try {
                hook(*static_cast<const Exception*>(object), __builtin_return_address(0));
            } catch (...) {
                // the raise goes on whatever the hook did
            }
        }
    }
    __real___cxa_throw(AObject, AType, ADestroy);
}

const char* Exception::what() const noexcept {
    if (fWhat.empty() && !fMessage.empty()) fWhat = ToUtf8(fMessage);
    return fWhat.c_str();
}

void RaiseAssertion(const String& message, const char* file, int line) {
    // The unit is the source path from the root of the tree, without its extension.
    std::string unit = file ? file : "";
    const size_t slash = unit.find_last_of('/');
    const size_t dot = unit.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) unit.erase(dot);
    throw EAssertionFailed(message + u" (" + FromUtf8(unit) + u", line " + AsciiToString(std::to_string(line)) +
                           u")");
}
