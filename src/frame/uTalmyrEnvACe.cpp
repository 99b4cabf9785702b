#include "frame/uTalmyrEnvACe.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"
#include "platform/win/Registry.h"

const Char* const TQxTalmyrEnvACe::RegistryKey = u"\\Software\\Zelvor Software\\Talmyr";

namespace {
// An address inside this module, for the module's own file name.
void ModuleMarker() {}

const Char* const SCannotStore = u"Nepodarilo sa uložiť hodnotu do registrov windows (%s)";
} // namespace

String TQxTalmyrEnvACe::GetExePath() {
    const std::lock_guard<std::mutex> guard(fCacheLock);
    if (fExePath.empty()) {
        const String module = GetModuleFileNameOfAddress(reinterpret_cast<const void*>(&ModuleMarker));
        fExePath = IncludeTrailingPathDelimiter(ExtractFileDir(module));
    }
    return fExePath;
}

String TQxTalmyrEnvACe::GetLocalDir() {
    const std::lock_guard<std::mutex> guard(fCacheLock);
    if (fLocalDir.empty()) {
        const String dir = GetEnvironmentVariable(u"LOCALDIR");
        if (!dir.empty()) fLocalDir = IncludeTrailingPathDelimiter(dir);
    }
    return fLocalDir;
}

String TQxTalmyrEnvACe::GetDevtoolsDir() {
    const String local = GetLocalDir();
    return local.empty() ? String() : local + u"devtools" + PathDelim;
}

String TQxTalmyrEnvACe::DefsDir(const String& AName) {
    const String local = GetLocalDir();
    return local.empty() ? String() : local + u"defs" + PathDelim + AName + PathDelim;
}

String TQxTalmyrEnvACe::GetDefsDir_Export() { return DefsDir(u"exports"); }
String TQxTalmyrEnvACe::GetDefsDir_Report() { return DefsDir(u"reports"); }
String TQxTalmyrEnvACe::GetDefsDir_B2BExport() { return DefsDir(u"b2bexports"); }
String TQxTalmyrEnvACe::GetDefsDir_UserForms() { return DefsDir(u"userforms"); }

String TQxTalmyrEnvACe::GetDatabaseDir() {
    const String local = GetLocalDir();
    return local.empty() ? GetExePath() : local + u"db" + PathDelim;
}

bool TQxTalmyrEnvACe::Exists(const String& APath) {
    struct stat st {};
    return ::stat(ToUtf8(APath).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool TQxTalmyrEnvACe::IsFromLocalDir(const String& APath) {
    const String local = GetLocalDir();
    const String full = ExpandFileName(APath);
    if (full.size() < local.size()) return false;
    return AnsiSameText(StringView(full).substr(0, local.size()), local);
}

bool TQxTalmyrEnvACe::ReadSwitchVariable(const String& AName, bool& AFound) {
    // the environment gives any value whole
    const char* value = std::getenv(ToUtf8(AName).c_str());
    AFound = value != nullptr;
    return AFound && std::string_view(value) != "0";
}

bool TQxTalmyrEnvACe::ReadRegistrySwitch(const String& AValueName) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistryKey, false) || !reg.ValueExists(AValueName)) return false;
    return reg.ReadString(AValueName) == u"1";
}

void TQxTalmyrEnvACe::WriteRegistrySwitch(const String& AValueName, bool AValue) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (AValue) {
        if (!reg.OpenKey(RegistryKey, true))
            throw EQxTalmyrEnvACe(Format(SCannotStore, {String(u"HKEY_CURRENT_USER/") + RegistryKey + u"/" + AValueName}));
        reg.WriteString(AValueName, u"1");
    } else if (reg.OpenKey(RegistryKey, false)) {
        reg.DeleteValue(AValueName);
    }
}

bool TQxTalmyrEnvACe::GetIsDeveloper() {
    bool found = false;
    const bool value = ReadSwitchVariable(u"TALMYR_IS_DEVELOPER", found);
    return found ? value : ReadRegistrySwitch(u"Development");
}

bool TQxTalmyrEnvACe::GetIsSystemUser() {
    if (GetIsDeveloper()) return true; // every developer is a system user
    bool found = false;
    const bool value = ReadSwitchVariable(u"TALMYR_IS_SYSTEM_USER", found);
    return found ? value : ReadRegistrySwitch(u"SystemUser");
}

bool TQxTalmyrEnvACe::GetIsWageDeveloper() { return ReadRegistrySwitch(u"WageDevelopment"); }
bool TQxTalmyrEnvACe::GetIsSecretOle() { return ReadRegistrySwitch(u"SecretOLE"); }
void TQxTalmyrEnvACe::SetIsDeveloper(bool Value) { WriteRegistrySwitch(u"Development", Value); }
void TQxTalmyrEnvACe::SetIsSystemUser(bool Value) { WriteRegistrySwitch(u"SystemUser", Value); }
void TQxTalmyrEnvACe::SetIsSecretOle(bool Value) { WriteRegistrySwitch(u"SecretOLE", Value); }
