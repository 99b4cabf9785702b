// The module's exports: each forwards to the driver object and ends every failure itself, answering 0
// (GetDriverID: the null GUID) and writing the failure to the system log.
#include "KelvaraBank.h"

#include <cstring>
#include <exception>

#include "driver/uHBDriver.h"
#include "system/uLogs.h"
#include "uStartup.h"

// Gives the host plain C entry points to the driver, visible outside the library and with
// unmangled names. Each call passes through Guarded, which runs the work and turns a C++ exception
// into a log entry and a failure value, as a C caller cannot handle exceptions. The exports rely
// on the units set up when the library is loaded and released when it is unloaded.
#define KB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The try covers building the message as well as writing it, since under noexcept an escaping
// exception would end the process.
void LogFailure(const char16_t* AExport, const String& AClassName, const String& AMessage) noexcept {
    try {
        CFxLog::Log(GetSysLog(), llException,
                    Format(u"Export %s failed: %s: %s", {AExport, AClassName, AMessage}));
    } catch (...) {
        // nothing may leave an export, not even a failing log
    }
}

// R comes from AFailure, so the failure value also fixes the return type: 0 makes it int, TGUID{}
// makes it TGUID. A 0 returned by the work itself passes through without a log entry; only
// exceptions are logged.
template <class R, class F> R Guarded(const char16_t* AExport, R AFailure, F&& AWork) noexcept {
    try {
        return AWork();
    } catch (const Exception& e) {
        LogFailure(AExport, e.ClassName(), e.Message());
    } catch (const std::exception& e) {
        LogFailure(AExport, u"std::exception", FromUtf8(e.what()));
    } catch (...) {
        LogFailure(AExport, u"unknown exception", String());
    }
    // Reached only from a handler, because the try block returns on success.
    return AFailure;
}

} // namespace

KB_EXPORT int32_t GetDriverName(char16_t* ABuffer, int32_t ASize) {
    return Guarded(u"GetDriverName", 0, [&] { return HBDExport::GetDriverName(ABuffer, ASize); });
}

KB_EXPORT void GetDriverID(HBDGuid* AGuid) {
    // The copy below takes sizeof(HBDGuid) bytes from a TGUID, so unequal sizes would read too far
    // or cut the value short.
    static_assert(sizeof(HBDGuid) == sizeof(TGUID));
    if (!AGuid) return;
    // The value is complete before the caller's memory is touched, so the host sees either the
    // whole identifier or all zeros.
    const TGUID id = Guarded(u"GetDriverID", TGUID{}, [] { return HBDExport::GetDriverID(); });
    std::memcpy(AGuid, &id, sizeof(HBDGuid));
}

KB_EXPORT int32_t GetBankInfo(void) {
    return Guarded(u"GetBankInfo", 0, [] { return HBDExport::GetBankInfo(); });
}

KB_EXPORT int32_t GetSupportedStructureID(void) {
    return Guarded(u"GetSupportedStructureID", 0, [] { return HBDExport::GetSupportedStructureID(); });
}

KB_EXPORT int32_t InitDriverProperties(const uint8_t* AData, int32_t ASize) {
    return Guarded(u"InitDriverProperties", 0, [&] { return HBDExport::InitDriverProperties(AData, ASize); });
}

KB_EXPORT int32_t EditProperties(int32_t AParam) {
    return Guarded(u"EditProperties", 0, [&] { return HBDExport::EditProperties(AParam); });
}

KB_EXPORT int32_t GetPropertiesSize(void) {
    return Guarded(u"GetPropertiesSize", 0, [] { return HBDExport::GetPropertiesSize(); });
}

KB_EXPORT int32_t GetPropertiesData(uint8_t* ABuffer, int32_t ASize) {
    return Guarded(u"GetPropertiesData", 0, [&] { return HBDExport::GetPropertiesData(ABuffer, ASize); });
}

KB_EXPORT int32_t SendPaymentOrder(const uint8_t* AData, int32_t ASize) {
    return Guarded(u"SendPaymentOrder", 0, [&] { return HBDExport::SendPaymentOrder(AData, ASize); });
}

KB_EXPORT int32_t ReceiveBankStatement(void) {
    return Guarded(u"ReceiveBankStatement", 0, [] { return HBDExport::ReceiveBankStatement(); });
}

// Belongs after ReceiveBankStatement, whose result tells the host how large a buffer to bring.
KB_EXPORT int32_t GetReceivedData(uint8_t* ABuffer, int32_t ASize) {
    return Guarded(u"GetReceivedData", 0, [&] { return HBDExport::GetReceivedData(ABuffer, ASize); });
}

KB_EXPORT int32_t GetWhoIsWho(void) {
    return Guarded(u"GetWhoIsWho", 0, [] { return HBDExport::GetWhoIsWho(); });
}

KB_EXPORT int32_t SetExtraProperty(const char16_t* AName, const char16_t* AValue) {
    return Guarded(u"SetExtraProperty", 0, [&] { return HBDExport::SetExtraProperty(AName, AValue); });
}

// The library's own load and unload.
namespace {

__attribute__((constructor)) void KelvaraBankLoad() {
    try {
        InitializeModuleUnits();
    } catch (...) {
        // the module stays loaded; without a driver object every export answers its failure value
    }
}

// Pairs with the load above. If initialisation failed there, the unit count is already back at
// zero and this call does nothing.
__attribute__((destructor)) void KelvaraBankUnload() { FinalizeModuleUnits(); }

} // namespace
