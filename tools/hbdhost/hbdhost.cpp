// hbdhost: a command-line host of the home-banking driver module. It loads KelvaraBank.hbd with dlopen and
// drives it through its thirteen C exports only, as the host application would.
//
//   hbdhost [--module PATH] [--set KEY=VALUE]... [--extra KEY=VALUE]... [--visual] COMMAND [ARG]
//
// Commands: info, export ORDER.xml, import OUT.xml, props, demo. --visual runs the driver in visual mode
// (extra property RunVisual=A) and lets the module ask its questions on the terminal (KB_INTERACTIVE=1).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Interfaces.h"

namespace fs = std::filesystem;

namespace {

// ---- the module's exports as the host declares them

struct THbdGuid {
    uint32_t D1;
    uint16_t D2;
    uint16_t D3;
    uint8_t D4[8];
};
static_assert(sizeof(THbdGuid) == 16);

using TGetDriverName = int32_t (*)(char16_t* ABuffer, int32_t ASize);
using TGetDriverID = void (*)(THbdGuid* AGuid);
using TGetInteger = int32_t (*)();
using TInitDriverProperties = int32_t (*)(const uint8_t* AData, int32_t ASize);
using TEditProperties = int32_t (*)(int32_t AParam);
using TGetData = int32_t (*)(uint8_t* ABuffer, int32_t ASize);
using TSendPaymentOrder = int32_t (*)(const uint8_t* AData, int32_t ASize);
using TSetExtraProperty = int32_t (*)(const char16_t* AName, const char16_t* AValue);

class EHost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    std::fputs("usage: hbdhost [--module PATH] [--set KEY=VALUE]... [--extra KEY=VALUE]... [--visual]\n"
               "               info | export ORDER.xml | import OUT.xml | props | demo\n"
               "  --module PATH      the driver module (default: KelvaraBank.hbd next to hbdhost)\n"
               "  --set KEY=VALUE    a setting of the properties block handed to the driver\n"
               "  --extra KEY=VALUE  an extra property of this run (e.g. ImportFile=NAME, a file in ImportPath)\n"
               "  --visual           visual mode: the driver asks its questions on this terminal\n",
               AOut);
}

TKeyValue SplitKeyValue(const std::string& AOption, const std::string& AText) {
    const size_t eq = AText.find('=');
    if (eq == std::string::npos || eq == 0) throw EHost(AOption + " expects KEY=VALUE, got \"" + AText + "\"");
    return {AText.substr(0, eq), AText.substr(eq + 1)};
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw EHost(a + " needs a value");
            return argv[++i];
        };
        if (a == "--module") o.Module = value();
        else if (a == "--set") o.Settings.push_back(SplitKeyValue(a, value()));
        else if (a == "--extra") o.Extras.push_back(SplitKeyValue(a, value()));
        else if (a == "--visual") o.Visual = true;
        else if (a == "--help" || a == "-h") o.Command = "help";
        else if (a.size() > 1 && a[0] == '-') throw EHost("unknown option " + a);
        else if (o.Command.empty()) o.Command = a;
        else o.Args.push_back(a);
    }
    if (o.Command.empty()) throw EHost("no command given (info, export, import, props, demo)");
    return o;
}

std::string ModulePath(const TOptions& AOptions) {
    if (!AOptions.Module.empty()) return AOptions.Module;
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

enum class TSettingKind { skString, skInteger, skBoolean };

// The driver's settings that are not text.
TSettingKind SettingKind(const std::string& AKey) {
    static const char* const integers[] = {"SEPAOrderEncoding", "ExportEncoding", "CSVType",
                                           "SupportNonVisualExecution"};
    static const char* const booleans[] = {"SupportEncoding", "SupportDefaultImportFileName",
                                           "RecogniseOwnBankAccount", "TrimZeros"};
    for (const char* k : integers)
        if (::strcasecmp(k, AKey.c_str()) == 0) return TSettingKind::skInteger;
    for (const char* k : booleans)
        if (::strcasecmp(k, AKey.c_str()) == 0) return TSettingKind::skBoolean;
    return TSettingKind::skString;
}

bool ParseBoolean(const std::string& AKey, const std::string& AValue) {
    for (const char* yes : {"A", "a", "1", "true", "yes"})
        if (AValue == yes) return true;
    for (const char* no : {"N", "n", "0", "false", "no"})
        if (AValue == no) return false;
    throw EHost("the setting " + AKey + " is a Boolean: give A or N, not \"" + AValue + "\"");
}

Integer ParseInteger(const std::string& AKey, const std::string& AValue) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(AValue.c_str(), &end, 10);
    if (AValue.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        throw EHost("the setting " + AKey + " is an integer, not \"" + AValue + "\"");
    return static_cast<Integer>(v);
}

TBytes BuildProperties(const std::vector<TKeyValue>& ASettings) {
    TQxParameters params;
    for (const TKeyValue& s : ASettings) {
        const String name = FromUtf8(s.Key);
        switch (SettingKind(s.Key)) {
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
    std::ifstream in(APath, std::ios::binary);
    if (!in) throw EHost("cannot read " + APath);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& APath, const TBytes& ABytes) {
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    if (!out) throw EHost("cannot write " + APath.string());
    out.write(reinterpret_cast<const char*>(ABytes.data()), static_cast<std::streamsize>(ABytes.size()));
    if (!out) throw EHost("cannot write " + APath.string());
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

TBytes ReceiveStatement(TDriverModule& AModule) {
    const int32_t size = AModule.ReceiveBankStatement();
    if (size <= 0)
        throw EHost("the driver produced no statement (check ImportPath and the statement file, "
                    "e.g. --extra ImportFile=NAME)");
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
        // a later value of a name replaces an earlier one: the visual switch goes last so that it wins
        std::vector<TKeyValue> extras(fOptions.Extras.begin(), fOptions.Extras.end());
        extras.insert(extras.end(), AMoreExtras.begin(), AMoreExtras.end());
        if (fOptions.Visual) extras.push_back({"RunVisual", "A"});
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

void RunExport(TDriverModule& AModule, const TBytes& AOrder) {
    if (AModule.SendPaymentOrder(AOrder.data(), static_cast<int32_t>(AOrder.size())) != 1)
        throw EHost("the driver wrote no payment file (check ExportPath and the order document)");
}

int CommandExport(THost& AHost, const std::string& AOrderFile) {
    const TBytes order = ReadFileBytes(AOrderFile);
    AHost.Prepare();
    RunExport(AHost.Module(), order);
    std::printf("Payment order exported.\n");
    return 0;
}

int CommandImport(THost& AHost, const std::string& AOutFile) {
    AHost.Prepare();
    const TBytes statement = ReceiveStatement(AHost.Module());
    WriteFileBytes(AOutFile, statement);
    std::printf("Statement written to %s (%zu bytes, UTF-16LE).\n", AOutFile.c_str(), statement.size());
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

int CommandDemo(THost& AHost) {
    char pattern[] = "/tmp/hbdhost-demo-XXXXXX";
    if (!::mkdtemp(pattern)) throw EHost("cannot create a temporary folder");
    const fs::path root = pattern;
    struct TCleanUp {
        fs::path Root;
        ~TCleanUp() {
            std::error_code ec;
            fs::remove_all(Root, ec);
        }
    } cleanUp{root};
    const fs::path exportDir = root / "export";
    const fs::path importDir = root / "import";
    fs::create_directories(exportDir);
    fs::create_directories(importDir);
    const fs::path orderFile = root / "order.xml";
    const fs::path statementFile = importDir / "vypis.txt";
    WriteFileBytes(orderFile, TBytes(cDemoOrder, cDemoOrder + std::strlen(cDemoOrder)));
    WriteFileBytes(statementFile, DemoStatement());

    AHost.Prepare({{"ExportPath", exportDir.string()}, {"ImportPath", importDir.string()}, {"FileNaming", "0000"}},
                  {{"ImportFile", statementFile.filename().string()}});
    std::printf("Demo folder: %s\n\n", root.c_str());

    RunExport(AHost.Module(), ReadFileBytes(orderFile.string()));
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(exportDir)) written.push_back(e.path());
    std::sort(written.begin(), written.end());
    if (written.empty()) throw EHost("the driver reported success but wrote no payment file");
    for (const fs::path& p : written) {
        std::printf("== %s ==\n%s\n", p.filename().c_str(), DecodeToUtf8(ReadFileBytes(p.string()), 1250).c_str());
    }

    const TBytes statement = ReceiveStatement(AHost.Module());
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
    auto expectArgs = [&](size_t ACount) {
        if (options.Args.size() != ACount)
            throw EHost("the command " + options.Command + " takes " + std::to_string(ACount) + " argument(s)");
    };
    static const char* const commands[] = {"info", "export", "import", "props", "demo"};
    if (std::find_if(std::begin(commands), std::end(commands),
                     [&](const char* c) { return options.Command == c; }) == std::end(commands))
        throw EHost("unknown command " + options.Command);
    // the module reads this when it is loaded
    if (options.Visual) ::setenv("KB_INTERACTIVE", "1", 1);
    InitializeuParams();
    InitializeuParamsStream();
    THost host(options);
    if (options.Command == "info") return expectArgs(0), CommandInfo(host);
    if (options.Command == "export") return expectArgs(1), CommandExport(host, options.Args[0]);
    if (options.Command == "import") return expectArgs(1), CommandImport(host, options.Args[0]);
    if (options.Command == "props") return expectArgs(0), CommandProps(host);
    return expectArgs(0), CommandDemo(host);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const EHost& e) {
        std::fprintf(stderr, "hbdhost: %s\n", e.what());
    } catch (const Exception& e) {
        std::fprintf(stderr, "hbdhost: %s: %s\n", ToUtf8(e.ClassName()).c_str(), ToUtf8(e.Message()).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hbdhost: %s\n", e.what());
    }
    return 1;
}
