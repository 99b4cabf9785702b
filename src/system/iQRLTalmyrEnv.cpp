#include "system/iQRLTalmyrEnv.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysInfo.h"

namespace {
// The runtime library's package file marks the framework folder.
const String cPackageFile = u"qrl280.bpl";
} // namespace

String QRLTalmyrEnv::PackagePathOf(const String& AModuleFolder) {
    const String own = IncludeTrailingPathDelimiter(AModuleFolder);
    if (!FileExists(own + cPackageFile)) {
        const String trimmed = ExcludeTrailingPathDelimiter(own);
        const size_t cut = trimmed.find_last_of(PathDelim);
        if (cut != String::npos) {
            const String parent = trimmed.substr(0, cut + 1);
            if (FileExists(parent + cPackageFile)) return parent;
        }
    }
    return own;
}

String QRLTalmyrEnv::QRLPackagePath() {
    // this module's own file: the library or program that holds this code
    const String module = GetModuleFileNameOfAddress(reinterpret_cast<const void*>(&QRLTalmyrEnv::QRLPackagePath));
    return PackagePathOf(ExtractFilePath(module));
}

String QRLTalmyrEnv::GetFilePath(const String& ARelativePath) { return QRLPackagePath() + ARelativePath; }
