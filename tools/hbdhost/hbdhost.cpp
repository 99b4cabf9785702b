// hbdhost: a command-line host of the home-banking driver module. It loads KelvaraBank.hbd with dlopen and
// drives it through its thirteen C exports only, as the host application would.
//
//   hbdhost [--module PATH] [--set KEY=VALUE]... [--extra KEY=VALUE]... [--visual] COMMAND [ARG]
//
// Commands: info, export ORDER.xml, import OUT.xml|-, props, demo [DIR]. --visual runs the driver in visual
// mode (extra property RunVisual=A) and lets the module ask its questions in windows when there is a
// display, else on the terminal (KB_INTERACTIVE=1). Exit codes: 0 done, 1 failed, 2 wrong use.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../module/KelvaraBank.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Generics.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/Display.h"
#include "system/uFileUtils.h"

namespace fs = std::filesystem;

namespace {

// ---- the module's exports as the host declares them

// the module's own header: an export called through a pointer of another type is undefined
using THbdGuid = HBDGuid;
static_assert(sizeof(THbdGuid) == 16);

using TGetDriverName = int32_t (*)(char16_t* ABuffer, int32_t ASize);
using TGetDriverID = void (*)(THbdGuid* AGuid);
using TGetInteger = int32_t (*)();
using TInitDriverProperties = int32_t (*)(const uint8_t* AData, int32_t ASize);
using TEditProperties = int32_t (*)(int32_t AParam);
using TGetData = int32_t (*)(uint8_t* ABuffer, int32_t ASize);
using TSendPaymentOrder = int32_t (*)(const uint8_t* AData, int32_t ASize);
using TSetExtraProperty = int32_t (*)(const char16_t* AName, const char16_t* AValue);

// A failure: exit code 1.
class EHost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Wrong use of the command line: exit code 2.
class EUsage : public EHost {
public:
    using EHost::EHost;
};

const char* const cVersion = "hbdhost 1.1";

// The system's reason of the last failed call.
std::string Reason() { return std::strerror(errno); }

class TDriverModule {
public:
    explicit TDriverModule(const std::string& APath) {
        fHandle = ::dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!fHandle) {
            const char* why = ::dlerror();
            throw EHost("cannot load the driver module " + APath + ": " + (why ? why : "unknown reason"));
        }
        Bind(GetDriverName, "GetDriverName");
        Bind(GetDriverID, "GetDriverID");
        Bind(GetBankInfo, "GetBankInfo");
        Bind(GetSupportedStructureID, "GetSupportedStructureID");
        Bind(InitDriverProperties, "InitDriverProperties");
        Bind(EditProperties, "EditProperties");
        Bind(GetPropertiesSize, "GetPropertiesSize");
        Bind(GetPropertiesData, "GetPropertiesData");
        Bind(SendPaymentOrder, "SendPaymentOrder");
        Bind(ReceiveBankStatement, "ReceiveBankStatement");
        Bind(GetReceivedData, "GetReceivedData");
        Bind(GetWhoIsWho, "GetWhoIsWho");
        Bind(SetExtraProperty, "SetExtraProperty");
    }
    ~TDriverModule() {
        if (fHandle) ::dlclose(fHandle);
    }
    TDriverModule(const TDriverModule&) = delete;
    TDriverModule& operator=(const TDriverModule&) = delete;

    TGetDriverName GetDriverName = nullptr;
    TGetDriverID GetDriverID = nullptr;
    TGetInteger GetBankInfo = nullptr;
    TGetInteger GetSupportedStructureID = nullptr;
    TInitDriverProperties InitDriverProperties = nullptr;
    TEditProperties EditProperties = nullptr;
    TGetInteger GetPropertiesSize = nullptr;
    TGetData GetPropertiesData = nullptr;
    TSendPaymentOrder SendPaymentOrder = nullptr;
    TGetInteger ReceiveBankStatement = nullptr;
    TGetData GetReceivedData = nullptr;
    TGetInteger GetWhoIsWho = nullptr;
    TSetExtraProperty SetExtraProperty = nullptr;

private:
    template <class F> void Bind(F& AFunction, const char* AName) {
        AFunction = reinterpret_cast<F>(::dlsym(fHandle, AName));
        if (!AFunction) throw EHost(std::string("the driver module has no export ") + AName);
    }
    void* fHandle = nullptr;
};

// ---- options

struct TKeyValue {
    std::string Key;
    std::string Value;
};

struct TOptions {
    std::string Module;
    std::vector<TKeyValue> Settings;
    std::vector<TKeyValue> Extras;
    bool Visual = false;
    std::string Command;
    std::vector<std::string> Args;
};

void Usage(FILE* AOut) {
    std::fputs("usage: hbdhost [OPTION]... COMMAND [ARG]\n"
               "commands:\n"
               "  info               name, identifier, bank, structure id and who-is-who of the driver\n"
               "  export ORDER.xml   a payment-order document to the payment files (--set ExportPath=DIR)\n"
               "  import OUT.xml     the statement file (--set ImportPath=DIR --extra ImportFile=FILE) to a\n"
               "                     statement document in UTF-16LE; OUT \"-\" is the standard output; never\n"
               "                     the statement file, nor a file in DIR that an import would read\n"
               "  props              the properties block handed over, in hex and as parameters\n"
               "  demo [DIR]         the whole round in DIR (kept), or in a temporary folder\n"
               "options (also as --option=VALUE; \"--\" ends the options):\n"
               "  --module PATH      the driver module (default: KelvaraBank.hbd next to hbdhost);\n"
               "                     a name without a folder is a file in the current folder\n"
               "  --set KEY=VALUE    a setting of the properties block handed to the driver\n"
               "                     (--set help lists the settings and their types)\n"
               "  --extra KEY=VALUE  an extra property of this run (RunVisual, FileNaming, ForeignOrLocal,\n"
               "                     ImportFile: the statement file, a path (full, or from the current folder)\n"
               "                     or a name in ImportPath); all but RunVisual serve a run without dialogs;\n"
               "                     RunVisual is A or N, ForeignOrLocal Z (foreign) or T (domestic)\n"
               "  --visual           visual mode (also --extra RunVisual=A): the driver asks its questions in\n"
               "                     windows on the display (DISPLAY, unless KB_DISPLAY=0), else on this terminal\n"
               "  --help, --version\n"
               "exit codes: 0 done, 1 failed, 2 wrong use\n",
               AOut);
}

// ---- the driver's settings and extra properties

enum class TSettingKind { skString, skInteger, skBoolean };

struct TKnownKey {
    const char* Name;
    TSettingKind Kind;
    const char* Use;
};

// The settings the driver reads (and the ones it writes), with their types.
const TKnownKey cSettings[] = {
    {"FileNaming", TSettingKind::skString, "file label, part of the payment file names (default 0000)"},
    {"ExportPath", TSettingKind::skString, "folder of the payment files (required for an export)"},
    {"RunAfterExport", TSettingKind::skString, "command run after each payment file (%1..%5)"},
    {"SEPACheckEncoding", TSettingKind::skString, "present: payment files in UTF-8 unless SEPAOrderEncoding"},
    {"SEPAOrderEncoding", TSettingKind::skInteger, "code page of payment files when SEPACheckEncoding is present"},
    {"SupportEncoding", TSettingKind::skBoolean, "ExportEncoding applies"},
    {"ExportEncoding", TSettingKind::skInteger, "code page of payment files: 0 1250, 1 UTF-8, 2 ISO 8859-2, 3 852, "
                                                "4 895, 5 UTF-16LE"},
    {"ImportEncoding", TSettingKind::skInteger, "kept for the properties dialog; statements are read as 1250"},
    {"RunBeforeImport", TSettingKind::skString, "command run before an import (%1, %2: the import folder)"},
    {"ImportPath", TSettingKind::skString, "folder of the statement files (required for an import)"},
    {"ImportFileExt", TSettingKind::skString, "extension offered by the file selection (default TXT)"},
    {"SupportDefaultImportFileName", TSettingKind::skBoolean, "DefaultImportFileName applies"},
    {"DefaultImportFileName", TSettingKind::skString, "statement file read when it exists in ImportPath"},
    {"CSVType", TSettingKind::skInteger, "1: every statement field is enclosed in double quotes"},
    {"RecogniseOwnBankAccount", TSettingKind::skBoolean, "fill OwnBankAccount (default A)"},
    {"TrimZeros", TSettingKind::skBoolean, "cut leading zeros of variable symbols (default A)"},
    {"StatementFileAfterProcess", TSettingKind::skInteger, "statement file after the import: 0 keep, 1 move, "
                                                           "2 delete"},
    {"StatementFileMoveToDirectory", TSettingKind::skString, "folder for StatementFileAfterProcess=1: a full path, "
                                                             "or one taken from the import folder"},
    {"SupportNonVisualExecution", TSettingKind::skInteger, "written by the driver (11)"},
    {"StatementFileName", TSettingKind::skString, "written by the driver: the last statement file"},
};

const char* const cExtras[] = {"RunVisual", "FileNaming", "ForeignOrLocal", "ImportFile"};

const char* KindText(TSettingKind AKind) {
    switch (AKind) {
    case TSettingKind::skInteger: return "integer";
    case TSettingKind::skBoolean: return "Boolean, A or N";
    default: return "text";
    }
}

std::string KnownSettings() {
    std::string text = "the driver's settings:\n";
    for (const TKnownKey& k : cSettings)
        text += std::string("  ") + k.Name + " (" + KindText(k.Kind) + "): " + k.Use + "\n";
    return text;
}

// Names compared without regard to case, ASCII letters only: the same in every locale of the process.
bool SameKey(const char* AName, const std::string& AKey) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    const size_t n = std::strlen(AName);
    if (n != AKey.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(AName[i]) != lower(AKey[i])) return false;
    return true;
}

// The setting AKey as the driver names it; a key it does not know is refused with the list.
const TKnownKey& KnownSetting(const std::string& AKey) {
    for (const TKnownKey& k : cSettings)
        if (SameKey(k.Name, AKey)) return k;
    throw EUsage("the driver has no setting \"" + AKey + "\"; " + KnownSettings());
}

std::string KnownExtra(const std::string& AKey) {
    for (const char* k : cExtras)
        if (SameKey(k, AKey)) return k;
    std::string list;
    for (const char* k : cExtras) list += std::string(list.empty() ? "" : ", ") + k;
    throw EUsage("the driver reads no extra property \"" + AKey + "\"; it reads " + list);
}

bool ParseBoolean(const std::string& AKey, const std::string& AValue);
Integer ParseInteger(const std::string& AKey, const std::string& AValue);

// The driver takes any RunVisual but A for a run without dialogs and any ForeignOrLocal but Z for domestic:
// a typo ("yes", "z") would run without dialogs or send the payments to the domestic file, so only the
// values it knows are taken.
void CheckExtraValue(const TKeyValue& AExtra) {
    if (AExtra.Key == "RunVisual" && AExtra.Value != "A" && AExtra.Value != "N")
        throw EUsage("the extra property RunVisual is A (visual mode) or N (without dialogs), not \"" + AExtra.Value +
                     "\"");
    if (AExtra.Key == "ForeignOrLocal" && AExtra.Value != "Z" && AExtra.Value != "T")
        throw EUsage("the extra property ForeignOrLocal is Z (foreign) or T (domestic), not \"" + AExtra.Value + "\"");
}

// A value of the wrong type is refused when the command line is read, before the driver does anything.
void CheckSettingValue(const TKeyValue& ASetting) {
    switch (KnownSetting(ASetting.Key).Kind) {
    case TSettingKind::skInteger: {
        const Integer value = ParseInteger(ASetting.Key, ASetting.Value);
        // the driver does nothing with another value, and the statement file would stay to be imported twice
        if (ASetting.Key == "StatementFileAfterProcess" && (value < 0 || value > 2))
            throw EUsage("the setting StatementFileAfterProcess is 0 (keep), 1 (move) or 2 (delete), not \"" +
                         ASetting.Value + "\"");
        break;
    }
    case TSettingKind::skBoolean: ParseBoolean(ASetting.Key, ASetting.Value); break;
    case TSettingKind::skString: break;
    }
}

TKeyValue SplitKeyValue(const std::string& AOption, const std::string& AText) {
    const size_t eq = AText.find('=');
    if (eq == std::string::npos || eq == 0) throw EUsage(AOption + " expects KEY=VALUE, got \"" + AText + "\"");
    return {AText.substr(0, eq), AText.substr(eq + 1)};
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions o;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (!options || a == "-" || a.empty() || a[0] != '-') {
            if (o.Command.empty()) o.Command = a;
            else o.Args.push_back(a);
            continue;
        }
        // --option=value as well as --option value
        std::optional<std::string> inlineValue;
        if (a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            if (eq != std::string::npos) {
                inlineValue = a.substr(eq + 1);
                a.erase(eq);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) throw EUsage(a + " needs a value");
            return argv[++i];
        };
        auto flag = [&] {
            if (inlineValue) throw EUsage(a + " takes no value");
        };
        if (a == "--module") {
            o.Module = value();
        } else if (a == "--set") {
            const std::string text = value();
            if (text == "help") {
                o.Command = "settings";
                continue;
            }
            TKeyValue kv = SplitKeyValue(a, text);
            kv.Key = KnownSetting(kv.Key).Name;
            CheckSettingValue(kv);
            o.Settings.push_back(kv);
        } else if (a == "--extra") {
            TKeyValue kv = SplitKeyValue(a, value());
            kv.Key = KnownExtra(kv.Key);
            CheckExtraValue(kv);
            o.Extras.push_back(kv);
        } else if (a == "--visual") {
            flag();
            o.Visual = true;
        } else if (a == "--help" || a == "-h") {
            flag();
            o.Command = "help";
        } else if (a == "--version") {
            flag();
            o.Command = "version";
        } else {
            throw EUsage("unknown option " + a);
        }
    }
    if (o.Command.empty()) throw EUsage("no command given (info, export, import, props, demo)");
    // the driver runs visually on RunVisual=A, whichever way it is given: the host prepares both alike
    std::string runVisual;
    for (const TKeyValue& e : o.Extras)
        if (e.Key == "RunVisual") runVisual = e.Value;
    o.Visual = o.Visual || runVisual == "A";
    if (o.Visual) {
        // the driver asks a person for these in visual mode and reads them only in a run without dialogs
        for (const TKeyValue& e : o.Extras) {
            if (e.Key == "ImportFile")
                throw EUsage(
                    "--extra ImportFile serves a run without dialogs: in visual mode the driver lets the "
                    "person choose the statement file in ImportPath; give one or the other");
            if (e.Key == "FileNaming")
                throw EUsage(
                    "--extra FileNaming serves a run without dialogs: in visual mode the driver asks for the "
                    "file label and offers the setting; give --set FileNaming=" +
                    e.Value + " instead");
            if (e.Key == "ForeignOrLocal")
                throw EUsage(
                    "--extra ForeignOrLocal serves a run without dialogs: in visual mode the driver asks "
                    "the person which kind of order to make; give one or the other");
        }
    }
    return o;
}

std::string ModulePath(const TOptions& AOptions) {
    // a bare name would send dlopen searching the library path
    if (!AOptions.Module.empty())
        return AOptions.Module.find('/') == std::string::npos ? "./" + AOptions.Module : AOptions.Module;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / "KelvaraBank.hbd";
        if (fs::exists(beside)) return beside.string();
    }
#ifdef KB_BUILD_DIR
    const fs::path built = fs::path(KB_BUILD_DIR) / "KelvaraBank.hbd";
    if (fs::exists(built)) return built.string();
#endif
    throw EHost("the driver module KelvaraBank.hbd was not found next to hbdhost; give it with --module PATH");
}

// ---- the properties block

// The driver's Booleans are A and N, as its settings and documents write them.
bool ParseBoolean(const std::string& AKey, const std::string& AValue) {
    if (AValue == "A" || AValue == "a") return true;
    if (AValue == "N" || AValue == "n") return false;
    throw EUsage("the setting " + AKey + " is a Boolean: give A or N, not \"" + AValue + "\"");
}

Integer ParseInteger(const std::string& AKey, const std::string& AValue) {
    const bool digits = !AValue.empty() && std::all_of(AValue.begin() + (AValue[0] == '-' ? 1 : 0), AValue.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; }) &&
                        AValue != "-";
    char* end = nullptr;
    errno = 0;
    const long v = digits ? std::strtol(AValue.c_str(), &end, 10) : 0;
    if (!digits || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        throw EUsage("the setting " + AKey + " is an integer, not \"" + AValue + "\"");
    return static_cast<Integer>(v);
}

TBytes BuildProperties(const std::vector<TKeyValue>& ASettings) {
    TQxParameters params;
    for (const TKeyValue& s : ASettings) {
        const String name = FromUtf8(s.Key);
        switch (KnownSetting(s.Key).Kind) {
        case TSettingKind::skInteger:
            params.GetOrCreateParam(dtInteger, name)->SetAsInteger(ParseInteger(s.Key, s.Value));
            break;
        case TSettingKind::skBoolean:
            params.GetOrCreateParam(dtBoolean, name)->SetAsBoolean(ParseBoolean(s.Key, s.Value));
            break;
        case TSettingKind::skString:
            params.GetOrCreateParam(dtString, name)->SetAsString(FromUtf8(s.Value));
            break;
        }
    }
    return params.SaveToBytes();
}

// ---- small helpers

std::u16string U16(const std::string& AUtf8) { return FromUtf8(AUtf8); }

TBytes ReadFileBytes(const std::string& APath) {
    std::FILE* f = std::fopen(APath.c_str(), "rb");
    if (!f) throw EHost("cannot read " + APath + ": " + Reason());
    TBytes bytes;
    // sized once where the file tells its size: a large order is not copied from block to block as it grows
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(APath, sizeError);
    if (!sizeError && size < (std::uintmax_t{1} << 31)) bytes.reserve(static_cast<size_t>(size));
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    const std::string why = Reason();
    std::fclose(f);
    if (failed) throw EHost("cannot read " + APath + ": " + why);
    return bytes;
}

// The file appears whole or not at all: a full disk never leaves a cut-off file.
void WriteFileBytes(const fs::path& APath, const TBytes& ABytes) {
    try {
        WriteWholeFile(FromUtf8(APath.string()), ABytes.data(), ABytes.size());
    } catch (const EOSError& e) {
        throw EHost("cannot write " + ToUtf8(e.Message()));
    }
}

void WriteStdout(const TBytes& ABytes) {
    if (std::fwrite(ABytes.data(), 1, ABytes.size(), stdout) != ABytes.size() || std::fflush(stdout) != 0)
        throw EHost("cannot write the standard output: " + Reason());
}

// Text in a code page as UTF-8 for the terminal; a leading byte-order mark is dropped.
std::string DecodeToUtf8(const TBytes& ABytes, Integer ACodePage) {
    std::unique_ptr<TEncoding> encoding(TEncoding::GetEncoding(ACodePage));
    String text = encoding->GetString(ABytes);
    if (!text.empty() && text[0] == u'\uFEFF') text.erase(0, 1);
    std::string out = ToUtf8(text);
    std::string clean;
    for (char c : out)
        if (c != '\r') clean += c;
    return clean;
}

TBytes PropertiesBlock(TDriverModule& AModule) {
    const int32_t size = AModule.GetPropertiesSize();
    TBytes block(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0 && AModule.GetPropertiesData(block.data(), size) != size)
        throw EHost("the driver did not hand over its whole properties block");
    return block;
}

// The file in which the driver leaves the results of each run (KB_DRIVER_RESULTS); they are not part of the
// properties block.
class TRunResultsFile {
public:
    TRunResultsFile() {
        std::string name = (fs::temp_directory_path() / "hbdhost-results-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0) throw EHost("cannot create a file for the driver's results: " + Reason());
        ::close(fd);
        fName = name;
        ::setenv("KB_DRIVER_RESULTS", fName.c_str(), 1);
    }
    ~TRunResultsFile() {
        std::error_code ec;
        fs::remove(fName, ec);
    }
    TRunResultsFile(const TRunResultsFile&) = delete;
    TRunResultsFile& operator=(const TRunResultsFile&) = delete;
    const std::string& Name() const { return fName; }

private:
    std::string fName;
};

std::optional<TRunResultsFile> gRunResults;

// The driver's messages of its last run ("ErrorMessage_NV" of its results), lines ended by LF.
std::string DriverMessages(TDriverModule& /*AModule*/) {
    if (!gRunResults) return std::string();
    std::ifstream in(gRunResults->Name(), std::ios::binary);
    const TBytes block{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (block.empty()) return std::string();
    TQxParameters params;
    try {
        params.LoadFromBytes(block);
    } catch (const Exception&) {
        return std::string();
    }
    std::string text = ToUtf8(params.ParamAsString(u"ErrorMessage_NV", u""));
    std::erase(text, '\r');
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The driver runs visually: it tells its reasons to the person, not in its messages.
bool gRunVisual = false;

// The failure of a run, with the driver's reason when it gave one.
[[noreturn]] void DriverFailed(TDriverModule& AModule, const std::string& AWhat) {
    const std::string reason = DriverMessages(AModule);
    if (!reason.empty()) throw EHost(AWhat + ":\n" + reason);
    if (gRunVisual) throw EHost(AWhat + " (a question was cancelled, or the driver showed its reason to the person)");
    throw EHost(AWhat + " (the driver gave no reason)");
}

TBytes ReceiveStatement(TDriverModule& AModule) {
    const int32_t size = AModule.ReceiveBankStatement();
    if (size <= 0) DriverFailed(AModule, "the driver produced no statement");
    TBytes data(static_cast<size_t>(size));
    if (AModule.GetReceivedData(data.data(), size) != size)
        throw EHost("the driver did not hand over the whole statement document");
    return data;
}

// ---- the host session: the block and the extra properties go in before any command

class THost {
public:
    THost(const TOptions& AOptions) : fOptions(AOptions), fModule(ModulePath(AOptions)) {}

    void Prepare(const std::vector<TKeyValue>& AMoreSettings = {}, const std::vector<TKeyValue>& AMoreExtras = {}) {
        std::vector<TKeyValue> settings = AMoreSettings;
        settings.insert(settings.end(), fOptions.Settings.begin(), fOptions.Settings.end());
        const TBytes block = BuildProperties(settings);
        if (fModule.InitDriverProperties(block.data(), static_cast<int32_t>(block.size())) != 1)
            throw EHost("the driver refused the properties block");
        // a later value of a name replaces an earlier one: the visual switch goes last so that it wins. The
        // driver keeps the first value of a name, so each name is handed over once, with its last value.
        std::vector<TKeyValue> given(fOptions.Extras.begin(), fOptions.Extras.end());
        given.insert(given.end(), AMoreExtras.begin(), AMoreExtras.end());
        if (fOptions.Visual) given.push_back({"RunVisual", "A"});
        std::vector<TKeyValue> extras;
        for (auto it = given.rbegin(); it != given.rend(); ++it)
            if (std::none_of(extras.begin(), extras.end(),
                             [&](const TKeyValue& e) { return SameText(U16(e.Key), U16(it->Key)); }))
                extras.insert(extras.begin(), *it);
        // a statement file named with a folder is one of the current folder, as on any command line; the
        // driver takes it by its full path (a bare name stays a name in the import folder)
        for (TKeyValue& e : extras)
            if (e.Key == "ImportFile" && !e.Value.empty() && e.Value[0] != '/' &&
                e.Value.find('/') != std::string::npos) {
                std::error_code ec;
                const fs::path full = fs::absolute(e.Value, ec);
                if (!ec) e.Value = full.lexically_normal().string();
            }
        for (const TKeyValue& e : extras)
            if (fModule.SetExtraProperty(U16(e.Key).c_str(), U16(e.Value).c_str()) != 1)
                throw EHost("the driver refused the extra property " + e.Key);
    }

    TDriverModule& Module() { return fModule; }

private:
    const TOptions& fOptions;
    TDriverModule fModule;
};

int CommandInfo(THost& AHost) {
    TDriverModule& m = AHost.Module();
    char16_t name[256];
    const int32_t length = m.GetDriverName(name, static_cast<int32_t>(sizeof name));
    if (length <= 0) throw EHost("the driver did not give its name");
    THbdGuid id{};
    m.GetDriverID(&id);
    TGUID guid;
    guid.D1 = id.D1;
    guid.D2 = id.D2;
    guid.D3 = id.D3;
    std::memcpy(guid.D4, id.D4, sizeof id.D4);
    std::printf("Name: %s\n", ToUtf8(std::u16string(name, static_cast<size_t>(length))).c_str());
    std::printf("ID: %s\n", ToUtf8(GUIDToString(guid)).c_str());
    std::printf("Bank: %d\n", m.GetBankInfo());
    std::printf("Structure ID: %d\n", m.GetSupportedStructureID());
    std::printf("Who is who: %d\n", m.GetWhoIsWho());
    return 0;
}

// Exports the order; the driver's message (which names the files written) is printed.
void RunExport(TDriverModule& AModule, const TBytes& AOrder) {
    if (AModule.SendPaymentOrder(AOrder.data(), static_cast<int32_t>(AOrder.size())) != 1)
        DriverFailed(AModule, "the driver wrote no payment file");
    const std::string messages = DriverMessages(AModule);
    std::printf("%s\n", messages.empty() ? "Payment order exported." : messages.c_str());
}

int CommandExport(THost& AHost, const std::string& AOrderFile) {
    const TBytes order = ReadFileBytes(AOrderFile);
    AHost.Prepare();
    RunExport(AHost.Module(), order);
    return 0;
}

// A setting of the run as given on the command line (the last one of its name), trimmed.
std::string SettingText(const TOptions& AOptions, const char* AKey) {
    std::string value;
    for (const TKeyValue& s : AOptions.Settings)
        if (s.Key == AKey) value = s.Value;
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// The statement file the run read: the one it stored as chosen, or the default file of the settings.
std::string StatementFileOfRun(TDriverModule& AModule, const TOptions& AOptions) {
    try {
        TQxParameters params;
        const TBytes block = PropertiesBlock(AModule);
        if (!block.empty()) params.LoadFromBytes(block);
        const std::string chosen = ToUtf8(params.ParamAsString(u"StatementFileName", u""));
        if (!chosen.empty()) return chosen;
    } catch (const Exception&) {
    }
    const std::string folder = SettingText(AOptions, "ImportPath");
    const std::string name = SettingText(AOptions, "DefaultImportFileName");
    const std::string support = SettingText(AOptions, "SupportDefaultImportFileName");
    if (folder.empty() || name.empty() || (support != "A" && support != "a")) return std::string();
    return (fs::path(folder) / name).string();
}

// Renames without replacing anything that is there already.
bool RenameNoReplace(const fs::path& AFrom, const fs::path& ATo) {
    if (::renameat2(AT_FDCWD, AFrom.c_str(), AT_FDCWD, ATo.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // a file system without the flag: a hard link cannot replace either
    if (::link(AFrom.c_str(), ATo.c_str()) != 0) return false;
    ::unlink(AFrom.c_str());
    return true;
}

// The trash entry of the file AOriginal that went there last: its info file, empty when there is none. The
// driver writes the original path escaped as a URL path; the info files are only compared with that text.
fs::path TrashEntryOf(const fs::path& ATrash, const fs::path& AOriginal) {
    const std::string escaped = "Path=" + EscapeUrlPath(AOriginal.string());
    // the latest by its deletion date (ISO text, which sorts as time does), then by the info file's time
    fs::path newest;
    std::pair<std::string, fs::file_time_type> newestWhen;
    std::error_code ec;
    for (fs::directory_iterator it(ATrash / "info", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".trashinfo") continue;
        std::ifstream in(it->path());
        bool same = false;
        std::string date;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Path=", 0) == 0) same = line == escaped;
            if (line.rfind("DeletionDate=", 0) == 0) date = line.substr(13);
        }
        if (!same) continue;
        std::error_code timeError;
        const std::pair<std::string, fs::file_time_type> when{date, fs::last_write_time(it->path(), timeError)};
        if (newest.empty() || when > newestWhen) {
            newest = it->path();
            newestWhen = when;
        }
    }
    return newest;
}

// After the output of an import could not be written: puts the statement file back where the run read it,
// when the settings had it moved or put in the trash, so that it is there to be imported again. Says what
// became of it, for the message.
std::string PutStatementFileBack(TDriverModule& AModule, const TOptions& AOptions) {
    const std::string action = SettingText(AOptions, "StatementFileAfterProcess");
    if (action != "1" && action != "2") return "the statement file is where it was";
    const std::string name = StatementFileOfRun(AModule, AOptions);
    if (name.empty()) return "the statement file may have been moved (StatementFileAfterProcess=" + action + ")";
    std::error_code ec;
    const fs::path file = fs::absolute(name, ec).lexically_normal();
    if (fs::exists(fs::symlink_status(file, ec))) return "the statement file " + name + " is where it was";
    if (action == "1") {
        // the folder as the driver takes it: one without its full path is in the import folder
        fs::path folder = SettingText(AOptions, "StatementFileMoveToDirectory");
        if (folder.is_relative()) {
            const std::string importPath = SettingText(AOptions, "ImportPath");
            folder = (importPath.empty() ? file.parent_path() : fs::absolute(importPath, ec)) / folder;
        }
        const fs::path moved = (folder / file.filename()).lexically_normal();
        if (RenameNoReplace(moved, file)) return "the statement file " + name + " was put back from " +
                                                 folder.lexically_normal().string();
        return "the statement file " + name + " stays in the folder " + folder.lexically_normal().string() +
               " (StatementFileMoveToDirectory)";
    }
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path trash;
    if (dataHome && dataHome[0] == '/') trash = fs::path(dataHome) / "Trash";
    else if (home && home[0] == '/') trash = fs::path(home) / ".local" / "share" / "Trash";
    const fs::path info = trash.empty() ? fs::path() : TrashEntryOf(trash, file);
    if (!info.empty() && RenameNoReplace(trash / "files" / info.stem(), file)) {
        fs::remove(info, ec);
        return "the statement file " + name + " was put back from the trash";
    }
    return "the statement file " + name + " stays in the trash";
}

// A file as the system knows it: the same device and inode is the same file, by whatever name or link.
struct TFileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileId&) const = default;
};

std::optional<TFileId> FileIdOf(const fs::path& APath) {
    struct stat info {};
    if (APath.empty() || ::stat(APath.c_str(), &info) != 0) return std::nullopt;
    return TFileId{info.st_dev, info.st_ino};
}

// The last extra property of the name given on the command line, or nothing.
std::optional<std::string> ExtraText(const TOptions& AOptions, const char* AKey) {
    std::optional<std::string> value;
    for (const TKeyValue& e : AOptions.Extras)
        if (e.Key == AKey) value = e.Value;
    return value;
}

// Whether the file-selection dialog of a visual import offers the name: "*." and the extension setting,
// compared without regard to case, a name without a dot taken as ending with one.
bool OfferedForImport(const std::string& AName, const TOptions& AOptions) {
    bool given = false;
    std::string extension;
    for (const TKeyValue& s : AOptions.Settings)
        if (s.Key == "ImportFileExt") {
            given = true;
            extension = s.Value;
        }
    const String masks = u"*." + FromUtf8(given ? extension : std::string("TXT"));
    String name = AnsiUpperCase(FromUtf8(AName));
    if (name.find(u'.') == String::npos) name += u'.';
    size_t start = 0;
    while (start <= masks.size()) {
        size_t end = masks.find(u';', start);
        if (end == String::npos) end = masks.size();
        const String mask = AnsiUpperCase(Trim(masks.substr(start, end - start)));
        if (!mask.empty() && MatchesMask(name, mask)) return true;
        start = end + 1;
    }
    return false;
}

// The output of an import must never be the statement file, nor a file in the import folder that the next
// import would read (it would find the document, not a statement): the driver may move or delete the
// statement once it has read it, and the output would take its place. AOutput is the path the output gets
// (for the standard output: the file it was sent to, when it is one).
void CheckImportOutput(const TOptions& AOptions, const fs::path& AOutput, const std::string& AShown) {
    const std::string folder = SettingText(AOptions, "ImportPath");
    // the files this run or the next one reads by name: the default statement file, the one named
    std::vector<fs::path> named;
    const std::string defaultName = SettingText(AOptions, "DefaultImportFileName");
    const std::string support = SettingText(AOptions, "SupportDefaultImportFileName");
    if (!folder.empty() && !defaultName.empty() && (support == "A" || support == "a"))
        named.push_back(fs::path(folder) / defaultName);
    if (const std::optional<std::string> file = ExtraText(AOptions, "ImportFile")) {
        const size_t first = file->find_first_not_of(" \t");
        if (first != std::string::npos) {
            const fs::path path =
                file->find('/') == std::string::npos ? fs::path(folder) / *file : fs::path(*file);
            if (file->find('/') != std::string::npos || !folder.empty()) named.push_back(path);
        }
    }
    auto refuse = [&](const std::string& AWhy) {
        throw EUsage("the output " + AShown + " " + AWhy + "; nothing was imported, nothing was written");
    };
    const std::optional<TFileId> output = FileIdOf(AOutput);
    for (const fs::path& n : named)
        if (output && FileIdOf(n) == output) refuse("is the statement file " + n.string() + " itself");
    // the output's own name in its folder, and where a link at that name leads
    std::vector<fs::path> places{AOutput};
    std::error_code ec;
    const fs::path resolved = fs::canonical(AOutput, ec);
    if (!ec) places.push_back(resolved);
    const std::optional<TFileId> importFolder = folder.empty() ? std::nullopt : FileIdOf(folder);
    for (const fs::path& place : places) {
        const std::optional<TFileId> placeFolder =
            FileIdOf(place.has_parent_path() ? place.parent_path() : fs::path("."));
        if (!placeFolder) continue;
        const std::string name = place.filename().string();
        for (const fs::path& n : named)
            if (n.filename() == name &&
                FileIdOf(n.has_parent_path() ? n.parent_path() : fs::path(".")) == placeFolder)
                refuse("would stand in the place of the statement file " + n.string() +
                       ", which the next import reads");
        if (importFolder && placeFolder == importFolder && OfferedForImport(name, AOptions))
            refuse("lies in the import folder " + folder +
                   " under a name the import offers as a statement file (ImportFileExt); write it elsewhere");
    }
}

int CommandImport(THost& AHost, const TOptions& AOptions, const std::string& AOutFile) {
    if (AOutFile != "-") {
        CheckImportOutput(AOptions, AOutFile, AOutFile);
    } else {
        // the shell opened the file: its name is known to the system
        struct stat info {};
        std::error_code ec;
        const fs::path sent = fs::read_symlink("/proc/self/fd/1", ec);
        if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) && !ec && sent.is_absolute())
            CheckImportOutput(AOptions, sent, "- (" + sent.string() + ")");
    }
    // The output is made ready before the driver reads the statement: the driver may move the statement
    // file or put it in the trash once it has read it, so an output that cannot be written must be found
    // out before that, not after.
    std::unique_ptr<TQxWholeFile> output;
    if (AOutFile != "-") {
        std::error_code ec;
        if (fs::is_directory(AOutFile, ec))
            throw EHost("cannot write " + AOutFile + ": it is a folder; the statement was not imported");
        try {
            output = std::make_unique<TQxWholeFile>(FromUtf8(AOutFile));
        } catch (const EOSError& e) {
            throw EHost("cannot write " + ToUtf8(e.Message()) + "; the statement was not imported");
        }
    }
    AHost.Prepare();
    const TBytes statement = ReceiveStatement(AHost.Module());
    const std::string messages = DriverMessages(AHost.Module());
    if (!output) {
        try {
            WriteStdout(statement);
        } catch (const EHost& e) {
            throw EHost(std::string(e.what()) + "; " + PutStatementFileBack(AHost.Module(), AOptions));
        }
        if (!messages.empty()) std::fprintf(stderr, "%s\n", messages.c_str());
        return 0;
    }
    try {
        output->Write(statement.data(), statement.size());
        output->Finish();
        output->Commit(true);
        output->Keep();
    } catch (const EOSError& e) {
        throw EHost("cannot write " + ToUtf8(e.Message()) + "; " + PutStatementFileBack(AHost.Module(), AOptions) +
                    (messages.empty() ? std::string() : ":\n" + messages));
    }
    std::printf("Statement written to %s (%zu bytes, UTF-16LE).\n", AOutFile.c_str(), statement.size());
    if (!messages.empty()) std::printf("%s\n", messages.c_str());
    return 0;
}

std::string ParamValueText(TQxParameter* AParam) {
    switch (AParam->DataType()) {
    case dtBoolean: return AParam->AsBoolean() ? "A" : "N";
    default: return ToUtf8(AParam->AsString());
    }
}

const char* DataTypeText(TQxDataType AType) {
    switch (AType) {
    case dtString: return "string";
    case dtInteger: return "integer";
    case dtBoolean: return "Boolean";
    default: return "other";
    }
}

int CommandProps(THost& AHost) {
    AHost.Prepare();
    const TBytes block = PropertiesBlock(AHost.Module());
    std::printf("Properties block, %zu bytes:\n", block.size());
    for (size_t i = 0; i < block.size(); i += 16) {
        std::printf("%08zx ", i);
        for (size_t j = i; j < i + 16 && j < block.size(); ++j) std::printf(" %02x", block[j]);
        std::printf("\n");
    }
    TQxParameters params;
    if (!block.empty()) params.LoadFromBytes(block);
    std::printf("Parameters:\n");
    for (Integer i = 0; i < params.Count(); ++i) {
        TQxParameter* p = params.Params(i);
        std::printf("  %s (%s) = %s\n", ToUtf8(p->Name()).c_str(), DataTypeText(p->DataType()),
                    ParamValueText(p).c_str());
    }
    return 0;
}

// ---- demo

const char* const cDemoOrder =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ZELVOR-JW-PaymentOrder>\n"
    "  <SentDate>20261210</SentDate>\n"
    "  <DueDate>20261211</DueDate>\n"
    "  <BankAccount><BankAccount>19-2000145399/7910</BankAccount><CurrencyCode>EUR</CurrencyCode></BankAccount>\n"
    "  <Rows>\n"
    "    <Row>\n"
    "      <Amount>1234.5</Amount><Urgent>0</Urgent><PaymentType>1</PaymentType>\n"
    "      <TargetBankAccount>000000-0123456789/0900</TargetBankAccount>\n"
    "      <TargetCompany><Name>Ľubomír Šťastný, s.r.o.</Name><Street>Hlavná 12</Street>"
    "<City>Žilina</City><PostCode>01001</PostCode><Country>SK</Country></TargetCompany>\n"
    "      <VarSymbol>2026001</VarSymbol><ConstSymbolCode>0308</ConstSymbolCode><SpecSymbol>77</SpecSymbol>\n"
    "      <Description>Faktúra za služby – december</Description><CurrencyCode>EUR</CurrencyCode>\n"
    "    </Row>\n"
    "    <Row>\n"
    "      <Amount>880</Amount><Urgent>1</Urgent><PaymentType>2</PaymentType><ForeignIssue>1</ForeignIssue>\n"
    "      <TargetBankAccount>AT611904300234573201</TargetBankAccount>\n"
    "      <TargetCompany><Name>Köhler Maschinenbau GmbH</Name><Street>Währinger Straße 5</Street>"
    "<City>Wien</City><PostCode>1090</PostCode><Country>AT</Country></TargetCompany>\n"
    "      <VarSymbol>88</VarSymbol><Description>Náhradné diely</Description>\n"
    "      <CurrencyCode>EUR</CurrencyCode><SwiftCode>BKAUAT</SwiftCode><TargetBankCountryCode>AT"
    "</TargetBankCountryCode>\n"
    "    </Row>\n"
    "  </Rows>\n"
    "</ZELVOR-JW-PaymentOrder>\n";

// One statement line of 38 semicolon-separated columns.
std::string StatementLine(const std::string& AOwn, const std::string& AExternal, const std::string& AAccount,
                          const std::string& ADate, const std::string& AAmount, const std::string& AVarSymbol,
                          const std::string& AText, const std::string& AKind) {
    std::vector<std::string> f(38);
    f[1] = AOwn;
    f[3] = AExternal;
    f[4] = AAccount;
    f[7] = ADate;
    f[11] = "EUR";
    f[22] = AAmount;
    f[23] = "VS:" + AVarSymbol;
    f[24] = AText;
    f[29] = "SS:";
    f[30] = "KS:0308";
    f[31] = "Kelvara";
    f[37] = AKind;
    std::string line;
    for (size_t i = 0; i < f.size(); ++i) line += (i ? ";" : "") + f[i];
    return line + "\r\n";
}

// The demo's statement file, in code page 1250 as the bank writes it. Amounts are whole numbers so that
// they read the same under every locale's decimal separator.
TBytes DemoStatement() {
    std::string text;
    text += StatementLine("2000145399", "", "", "2026-12-01", "5000", "", "Počiatočný zostatok", "OPENING BALANCE");
    text += StatementLine("2000145399", "X-1001", "0123456789", "2026-12-09", "2500", "0000012345",
                          "Úhrada faktúry – Ľubomír Šťastný", "TRANSFER");
    text += StatementLine("2000145399", "X-1002", "AT611904300234573201", "2026-12-10", "-880", "88",
                          "Náhradné diely Köhler", "SWIFT PAYMENTS");
    text += StatementLine("2000145399", "X-1003", "", "2026-12-10", "-3", "", "Poplatok za vedenie účtu",
                          "FEE");
    text += StatementLine("2000145399", "", "", "2026-12-10", "6617", "", "Konečný zostatok", "CLOSING BALANCE");
    std::unique_ptr<TEncoding> cp1250(TEncoding::GetEncoding(1250));
    return cp1250->GetBytes(FromUtf8(text));
}

// The list of what a demo wrote into a folder the user named, kept there: the next demo in the same folder
// replaces just these files, and only while each is still as the demo wrote it. A folder holding anything
// else, or a file of the list that was changed since, is not the demo's to write into.
const char* const cDemoMarker = ".hbdhost-demo";

// The files and folders under ARoot, as paths relative to it.
std::vector<std::string> FolderContents(const fs::path& ARoot) {
    std::vector<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(ARoot); it != fs::recursive_directory_iterator(); ++it)
        entries.push_back(it->path().lexically_relative(ARoot).generic_string()); // links are not followed
    std::sort(entries.begin(), entries.end());
    return entries;
}

// What the marker records of an entry: "D" for a folder, "F SIZE DIGEST" for a file (a hash of its bytes);
// anything else (a link above all, which could lead out of the folder) has no record and is never the demo's.
std::string DemoEntryRecord(const fs::path& APath) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(APath, ec);
    if (ec) return std::string();
    if (fs::is_directory(status)) return "D";
    if (!fs::is_regular_file(status)) return std::string();
    TBytes bytes;
    try {
        bytes = ReadFileBytes(APath.string());
    } catch (const EHost&) {
        return std::string();
    }
    const uint64_t size = bytes.size();
    const uint64_t digest = QxHashBytes(bytes.data(), bytes.size());
    char text[64];
    std::snprintf(text, sizeof text, "F %llu %016llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(digest));
    return text;
}

// The marker's entries: path -> record. A line of another form (an older host's) records nothing.
std::vector<std::pair<std::string, std::string>> ReadDemoMarker(const fs::path& ARoot) {
    std::vector<std::pair<std::string, std::string>> written;
    std::ifstream in(ARoot / cDemoMarker);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        written.emplace_back(line.substr(tab + 1), line.substr(0, tab));
    }
    return written;
}

// A folder the user named is written only when it is new, empty, or holds nothing but an earlier demo's
// files as it wrote them; the earlier demo's payment files go (they would be refused as existing), nothing
// else is touched.
void PrepareDemoFolder(const fs::path& ARoot) {
    std::error_code ec;
    if (fs::exists(ARoot, ec) && !fs::is_directory(ARoot, ec))
        throw EHost("the demo's folder " + ARoot.string() + " is a file: give a new or an empty folder");
    fs::create_directories(ARoot, ec);
    if (ec) throw EHost("cannot create the folder " + ARoot.string() + ": " + ec.message());
    const auto known = ReadDemoMarker(ARoot);
    auto isKnown = [&](const std::string& AEntry) {
        const std::string record = DemoEntryRecord(ARoot / AEntry);
        return !record.empty() && std::find(known.begin(), known.end(), std::make_pair(AEntry, record)) !=
                                      known.end();
    };
    std::vector<std::string> foreign;
    try {
        for (const std::string& e : FolderContents(ARoot))
            if (e != cDemoMarker && !isKnown(e)) foreign.push_back(e);
    } catch (const fs::filesystem_error& e) {
        throw EHost("cannot read the folder " + ARoot.string() + ": " + e.code().message());
    }
    if (!foreign.empty()) {
        std::string list;
        for (size_t i = 0; i < foreign.size() && i < 5; ++i) list += "\n  " + foreign[i];
        if (foreign.size() > 5) list += "\n  ...";
        throw EHost("the folder " + ARoot.string() + " holds files the demo did not write (or that were changed "
                    "since), which it would mix with its own or replace; give a new or an empty folder:" + list);
    }
    for (const auto& [entry, record] : known)
        if (entry.rfind("export/", 0) == 0 && record != "D") fs::remove(ARoot / entry, ec);
}

// Records the entries of AWritten that are there, as they are now.
void WriteDemoMarker(const fs::path& ARoot, const std::vector<std::string>& AWritten) {
    std::string text;
    for (const std::string& e : AWritten) {
        const std::string record = DemoEntryRecord(ARoot / e);
        if (!record.empty()) text += record + "\t" + e + "\n";
    }
    WriteFileBytes(ARoot / cDemoMarker, TBytes(text.begin(), text.end()));
}

// The demo sets where its files go: a setting that sends them elsewhere (or moves its statement away) would
// write outside the folder that is the demo's own.
void CheckDemoOptions(const TOptions& AOptions) {
    static const char* const own[] = {"ExportPath", "ImportPath", "StatementFileAfterProcess",
                                      "StatementFileMoveToDirectory"};
    for (const TKeyValue& s : AOptions.Settings)
        for (const char* key : own)
            if (s.Key == key)
                throw EUsage(std::string("the demo sets ") + key + " itself, to keep its files in its own folder: "
                             "give it no --set " + key);
    for (const TKeyValue& e : AOptions.Extras)
        if (e.Key == "ImportFile")
            throw EUsage("the demo imports its own statement file: give it no --extra ImportFile");
}

int CommandDemo(THost& AHost, const std::optional<std::string>& ADir) {
    fs::path root;
    bool temporary = !ADir;
    if (ADir) {
        // the driver is handed full paths: a statement file named with a folder is not its to read
        std::error_code ec;
        root = fs::absolute(*ADir, ec).lexically_normal();
        if (ec) throw EHost("cannot find the folder " + *ADir + ": " + ec.message());
        PrepareDemoFolder(root);
    } else {
        char pattern[] = "/tmp/hbdhost-demo-XXXXXX";
        if (!::mkdtemp(pattern)) throw EHost(std::string("cannot create a temporary folder: ") + Reason());
        root = pattern;
    }
    // a temporary folder goes with the demo; a folder the user named keeps its files, and the list of them
    struct TCleanUp {
        fs::path Root;
        bool Remove;
        std::vector<std::string> Written{"export", "import", "order.xml", "import/vypis.txt", "statement.xml"};
        ~TCleanUp() {
            std::error_code ec;
            if (Remove) {
                fs::remove_all(Root, ec);
                return;
            }
            try {
                WriteDemoMarker(Root, Written);
            } catch (...) {
            }
        }
    } cleanUp{root, temporary};
    const fs::path exportDir = root / "export";
    const fs::path importDir = root / "import";
    for (const fs::path& dir : {exportDir, importDir}) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) throw EHost("cannot create the folder " + dir.string() + ": " + ec.message());
    }
    const fs::path orderFile = root / "order.xml";
    const fs::path statementFile = importDir / "vypis.txt";
    WriteFileBytes(orderFile, TBytes(cDemoOrder, cDemoOrder + std::strlen(cDemoOrder)));
    WriteFileBytes(statementFile, DemoStatement());

    AHost.Prepare({{"ExportPath", exportDir.string()}, {"ImportPath", importDir.string()}, {"FileNaming", "0000"}},
                  {{"ImportFile", statementFile.string()}});
    std::printf("Demo folder: %s%s\n\n", root.c_str(), temporary ? " (removed at the end)" : "");

    RunExport(AHost.Module(), ReadFileBytes(orderFile.string()));
    std::printf("\n");
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(exportDir)) written.push_back(e.path());
    std::sort(written.begin(), written.end());
    // the export folder held nothing but the demo's files, and those went before the export
    for (const fs::path& p : written) cleanUp.Written.push_back("export/" + p.filename().string());
    if (written.empty()) throw EHost("the driver reported success but wrote no payment file");
    for (const fs::path& p : written) {
        std::printf("== %s ==\n%s\n", p.filename().c_str(), DecodeToUtf8(ReadFileBytes(p.string()), 1250).c_str());
    }

    const TBytes statement = ReceiveStatement(AHost.Module());
    if (!temporary) WriteFileBytes(root / "statement.xml", statement);
    std::printf("== statement document ==\n%s\n", DecodeToUtf8(statement, 1200).c_str());
    std::printf("Demo finished.\n");
    return 0;
}

int Run(int argc, char** argv) {
    const TOptions options = ParseOptions(argc, argv);
    if (options.Command == "help") {
        Usage(stdout);
        return 0;
    }
    if (options.Command == "version") {
        std::printf("%s\n", cVersion);
        return 0;
    }
    if (options.Command == "settings") {
        std::fputs(KnownSettings().c_str(), stdout);
        return 0;
    }
    auto expectArgs = [&](size_t AMin, size_t AMax) {
        if (options.Args.size() < AMin || options.Args.size() > AMax)
            throw EUsage("the command " + options.Command + " takes " +
                         (AMin == AMax ? std::to_string(AMin) : std::to_string(AMin) + " or " + std::to_string(AMax)) +
                         " argument(s)");
    };
    static const char* const commands[] = {"info", "export", "import", "props", "demo"};
    if (std::find_if(std::begin(commands), std::end(commands),
                     [&](const char* c) { return options.Command == c; }) == std::end(commands))
        throw EUsage("unknown command " + options.Command);
    if (options.Command == "info" || options.Command == "props") expectArgs(0, 0);
    if (options.Command == "export" || options.Command == "import") expectArgs(1, 1);
    if (options.Command == "demo") {
        expectArgs(0, 1);
        CheckDemoOptions(options);
    }
    if (options.Visual) {
        // the module makes the same choice when it first asks: windows when there is a display
        String choice;
        if (ProbeDisplay(choice)) {
            std::fprintf(stderr, "hbdhost: the driver's questions go to %s\n", ToUtf8(choice).c_str());
        } else {
            // the driver's questions are answered on this terminal: without one they could only fail
            if (!::isatty(STDIN_FILENO))
                throw EHost("--visual needs a terminal: the standard input is not one, and there are no "
                            "windows to ask in (" + ToUtf8(choice) +
                            "), so nobody could answer the driver's questions");
            std::fprintf(stderr, "hbdhost: the driver's questions go to this terminal (%s)\n", ToUtf8(choice).c_str());
            // the module reads this when it is loaded
            ::setenv("KB_INTERACTIVE", "1", 1);
        }
    }
    InitializeuParams();
    InitializeuParamsStream();
    gRunVisual = options.Visual;
    gRunResults.emplace();
    THost host(options);
    if (options.Command == "info") return CommandInfo(host);
    if (options.Command == "export") return CommandExport(host, options.Args[0]);
    if (options.Command == "import") return CommandImport(host, options, options.Args[0]);
    if (options.Command == "props") return CommandProps(host);
    return CommandDemo(host, options.Args.empty() ? std::nullopt : std::optional<std::string>(options.Args[0]));
}

} // namespace

int main(int argc, char** argv) {
    // the person's locale, as a desktop host application takes it: the driver must write the bank's files
    // the same whatever it is
    std::setlocale(LC_ALL, "");
    try {
        return Run(argc, argv);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "hbdhost: %s\nTry \"hbdhost --help\".\n", e.what());
        return 2;
    } catch (const EHost& e) {
        std::fprintf(stderr, "hbdhost: %s\n", e.what());
    } catch (const Exception& e) {
        std::fprintf(stderr, "hbdhost: %s: %s\n", ToUtf8(e.ClassName()).c_str(), ToUtf8(e.Message()).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hbdhost: %s\n", e.what());
    }
    return 1;
}
