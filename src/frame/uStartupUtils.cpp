#include "frame/uStartupUtils.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/rtl/StrUtils.h"
#include "runtime/iQRLStrings.h"
#include "system/iQRLSystem.h"
#include "system/iQRLTalmyrEnv.h"
#include "system/uLogs.h"

namespace {
std::mutex gStartupUtilsUnitLock;
Integer gStartupUtilsUnitCount = 0;

// The text of a switch after its prefix; false for a parameter that is no switch.
bool SwitchText(const String& AParam, String& AText) {
    if (AParam.size() < 2) return false;
    if (AParam.compare(0, 2, u"--") == 0) AText = AParam.substr(2);
    else if (AParam[0] == u'-' || AParam[0] == u'/') AText = AParam.substr(1);
    else return false;
    return true;
}
} // namespace

Integer BuildMajorVersion() { return 24; }
Integer BuildMinorVersion() { return 0; }
Integer BuildReleaseVersion() { return 11; }
String BuildVersionText() {
    return Format(u"%d.%d.%d%s", {BuildMajorVersion(), BuildMinorVersion(), BuildReleaseVersion(), String()});
}
Integer BuildEnvironmentKind() { return ekDevelopment; }

std::vector<String> CmdLineParams() {
    std::vector<String> params;
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    if (!f) return params;
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        size_t end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        if (!first) params.push_back(FromUtf8(std::string_view(all).substr(pos, end - pos)));
        first = false;
        pos = end + 1;
    }
    return params;
}

bool CmdLineParamExistsIn(const std::vector<String>& AParams, const String& AName) {
    String text;
    for (const String& p : AParams)
        if (SwitchText(p, text) && QRLString::Same(text, AName, false)) return true;
    return false;
}

String CmdLineParamValueIn(const std::vector<String>& AParams, const String& AName) {
    String text;
    for (const String& p : AParams) {
        if (!SwitchText(p, text) || !QRLString::Same(text.substr(0, AName.size()), AName, false)) continue;
        String value = text.substr(std::min(AName.size(), text.size()));
        if (!value.empty() && (value[0] == u':' || value[0] == u'=')) value.erase(0, 1);
        return value;
    }
    return String();
}

bool CmdLineParamExists(const String& AName) { return CmdLineParamExistsIn(CmdLineParams(), AName); }
String CmdLineParamValue(const String& AName) { return CmdLineParamValueIn(CmdLineParams(), AName); }

void LogCommandLine(const std::vector<String>& AParams) {
    String line;
    for (const String& p : AParams) line += p + u" ";
    line = QRLString::Trim(line, u" ");
    if (line.empty()) return;
    if (TQxCustomLog* log = GetSysLog())
        CFxLog::LogFmt(log, llSystem, u"Aplikácia bola spustená z príkazového riadka s týmito parametrami: %s", {line});
}

void LogCommandLine() { LogCommandLine(CmdLineParams()); }

void LogStartupPaths() {
    if (TQxCustomLog* log = GetSysLog())
        CFxLog::LogFmt(log, llSystem, u"%sQRLPackagePath: %sCurrent directory: %s",
                       {sLineBreak, QRLTalmyrEnv::QRLPackagePath() + sLineBreak,
                        QRLSystem::GetCurrentDir() + sLineBreak});
}

void InitializeStartupUtils() {
    std::lock_guard<std::mutex> g(gStartupUtilsUnitLock);
    if (gStartupUtilsUnitCount++ > 0) return;
    LogCommandLine();
    LogStartupPaths();
}

void FinalizeStartupUtils() {
    std::lock_guard<std::mutex> g(gStartupUtilsUnitLock);
    if (gStartupUtilsUnitCount > 0) --gStartupUtilsUnitCount;
}
