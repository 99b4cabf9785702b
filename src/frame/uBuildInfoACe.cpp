/*
 * Combines version values fixed at build time with a hotfix number read from "ServicePack.ver".
 * The base class drives the loading: it asks for the file and section names, then calls
 * LoadValues() when a getter first needs the number.
 */
#include "frame/uBuildInfoACe.h"

#include "frame/uStartupUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysInfo.h"
#include "runtime/iLocalization.h"
#include "system/iZelvorSystem.h"

namespace {
// An address inside this module, for the module's own file name.
void ModuleMarker() {}
} // namespace

TQxBuildInfoACe::TQxBuildInfoACe() { ApplyDefaultValues(); }

// The current field serves as the fallback, so a missing key leaves the default 0.
void TQxBuildInfoACe::LoadValues(IQxSectionReader* AReader) { fVersion = AReader->ReadInteger(u"Version", fVersion); }

// Goes through the getter rather than the field, so the file is loaded before the number is
// logged.
void TQxBuildInfoACe::LogValues(IQxCfgSectionLog* ALog) { ALog->LogInteger(u"Version", GetHotfixVersion()); }

String TQxBuildInfoACe::GetDefaultConfigFileName() {
    // the folder of this module's own file
    String folder = Trim(ExtractFilePath(
        GetModuleFileNameOfAddress(reinterpret_cast<const void*>(&ModuleMarker))));
    // An empty folder gets no delimiter, which leaves just the bare file name.
    if (!folder.empty()) folder = IncludeTrailingPathDelimiter(folder);
    return folder + u"ServicePack.ver";
}

void TQxBuildInfoACe::GetSectionNames(TStrings* AList) { AList->Add(u"SERVICEPACK"); }

Integer TQxBuildInfoACe::GetMajorVersion() { return BuildMajorVersion(); }
Integer TQxBuildInfoACe::GetMinorVersion() { return BuildMinorVersion(); }
String TQxBuildInfoACe::GetNationalLocalization() { return CFxLocalization::KindCode(); }
Integer TQxBuildInfoACe::GetSystemID() { return static_cast<Integer>(static_cast<Byte>(QRLZelvorSystem::SystemID())); }
String TQxBuildInfoACe::GetRawSystemCode() { return QRLZelvorSystem::RawSystemCode(); }
String TQxBuildInfoACe::VersionString() { return BuildVersionText(); }

String TQxBuildInfoACe::VersionStringWithHotFix() {
    if (!HasHotfix()) return VersionString();
    return Format(u"%d.%d.%d.%d%s",
                  {GetMajorVersion(), GetMinorVersion(), GetBuildVersion(), GetHotfixVersion(), String()});
}
