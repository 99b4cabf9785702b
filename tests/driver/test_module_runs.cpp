// Whole runs of the built module through its exports, as a host drives it without a person: payment orders
// in, payment files out; statement files in, statement documents out.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "DriverTestFiles.h"
#include "ModuleFixture.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/uCoreFunc.h"
#include "TestTempFolder.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

using driver_test::ReadFile;
using driver_test::WriteFile;

std::vector<std::string> Files(const fs::path& ADir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ADir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The names a payment file beginning with AHead (prefix and label, four characters) may have.
std::vector<std::string> PaymentNames(const std::string& AHead) {
    return {AHead + MonthDay(0) + ".CSV", AHead + MonthDay(1) + ".CSV"};
}

// One line of the bank's payment file: the fields separated by ";", each enclosed in double quotes but
// the amount (field 17), CR LF at the end.
std::string CsvLine(const std::vector<std::string>& AFields) {
    std::string line;
    for (size_t i = 0; i < AFields.size(); ++i) {
        if (i > 0) line += ';';
        line += i == 17 ? AFields[i] : "\"" + AFields[i] + "\"";
    }
    return line + "\r\n";
}

// ---- the payment order used by most tests

const std::string cHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PaymentOrder>\n"
                            "  <SentDate>20260516</SentDate>\n  <DueDate>20260518</DueDate>\n"
                            "  <BankAccount><BankAccount>19-2000145399/0800</BankAccount>"
                            "<CurrencyCode>EUR</CurrencyCode></BankAccount>\n";

std::string Order(const std::string& ARows, const std::string& AHeader = cHeader) {
    return AHeader + "  <Rows>" + ARows + "</Rows>\n</PaymentOrder>\n";
}

const std::string cDomesticRow =
    "<Row><PaymentType>1</PaymentType><Amount>1234.5</Amount><Urgent>0</Urgent>"
    "<TargetBankAccount>35-1234567/0300</TargetBankAccount>"
    "<TargetCompany><Name>Ľubomír Šťastný, stavebná firma s.r.o., Žilina</Name></TargetCompany>"
    "<VarSymbol>2026001</VarSymbol><ConstSymbolCode>0308</ConstSymbolCode><SpecSymbol>77</SpecSymbol>"
    "<Description>Faktúra 12/2026</Description></Row>\n";
const std::string cForeignRow =
    "<Row><PaymentType>2</PaymentType><Amount>880</Amount><Urgent>1</Urgent>"
    "<TargetBankAccount>AT61 1904 3002 3457 3201</TargetBankAccount>"
    "<TargetCompany><Name>Köhler Maschinenbau GmbH</Name><Street>Währinger Strasse 5, Hinterhof, 3. Stock "
    "links</Street><City>Garmisch-Partenkirchen-Süd</City><PostCode>1090</PostCode><Country>AT</Country>"
    "</TargetCompany><ForeignIssue>1</ForeignIssue><CurrencyCode>EUR</CurrencyCode><SwiftCode>BKAUAT</SwiftCode>"
    "<TargetBankCountryCode>AT</TargetBankCountryCode><VarSymbol>88</VarSymbol>"
    "<Description>Náhradné diely</Description></Row>\n";
// payment type 0: the host leaves the choice to the driver
const std::string cAutomaticRow = "<Row><PaymentType>0</PaymentType><Amount>0</Amount>"
                                  "<TargetBankAccount>123/0800</TargetBankAccount>"
                                  "<TargetCompany><Name>Pekáreň</Name></TargetCompany>"
                                  "<ForeignIssue>3</ForeignIssue></Row>\n";
const std::string cForeignRow2 = "<Row><PaymentType>2</PaymentType><Amount>-7.5</Amount><Urgent>0</Urgent>"
                                 "<TargetBankAccount>DE89370400440532013000</TargetBankAccount>"
                                 "<ForeignIssue>2</ForeignIssue><CurrencyCode>USD</CurrencyCode>"
                                 "<SwiftCode>ABCDEFGHIJKLM</SwiftCode><ConstSymbolCode>0558</ConstSymbolCode></Row>\n";
// a domestic payment to a Slovak IBAN
const std::string cIbanRow = "<Row><PaymentType>1</PaymentType><Amount>5</Amount>"
                             "<TargetBankAccount>SK3112000000198742637541</TargetBankAccount></Row>\n";

// The lines those rows give, field by field (own account 19-2000145399/0800: number 2000145399).
const std::string cDomesticLine =
    CsvLine({"2000145399", "0001234567", "000035", "77", "0300", "Lubomir Stastny, stavebna firma s.r", "",
             "2026-05-18", "2026001", "", "", "", "0308", "Faktura 12/2026", "", "2026-05-16", "", "1234,50", "N"});
// The target bank code of an IBAN is its bank-code part, not its last four characters (which belong to
// the account number).
const std::string cIbanLine = CsvLine({"2000145399", "8742637541", "000019", "", "1200", "", "", "2026-05-18",
                                       "", "", "", "", "", "", "", "2026-05-16", "", "5,00", "Y"});
const std::string cAutomaticAsDomesticLine =
    CsvLine({"2000145399", "0000000123", "000000", "", "0800", "Pekaren", "", "2026-05-18", "", "", "", "", "", "",
             "", "2026-05-16", "", "0,00", "Y"});
const std::string cForeignLine =
    CsvLine({"EUR", "EUR", "2000145399", "", "", "Nahradne diely", "2026-05-18", "",
             "Wahringer Strasse 5, Hinterhof, 3. ", "1090", "Garmisch-Partenkirchen", "BKAUAT     ", "AT",
             "AT61 1904 3002 3457 3201", "Kohler Maschinenbau GmbH", "", "13", "880,00", "88", "", "", "", "Y", "",
             "AT"});
const std::string cAutomaticAsForeignLine =
    CsvLine({"EUR", "", "2000145399", "", "", "", "2026-05-18", "", "", "", "", "           ", "", "123/0800",
             "Pekaren", "", "15", "0,00", "", "", "", "", "Y", "", ""});
const std::string cForeign2Line =
    CsvLine({"EUR", "USD", "2000145399", "", "", "", "2026-05-18", "", "", "", "", "ABCDEFGHIJK", "",
             "DE89370400440532013000", "", "", "14", "-7,50", "", "", "", "0558", "N", "", ""});

// ---- statement files

// A statement line of 38 columns (code page 1250 bytes) with the given columns set.
std::string StatementLine(std::initializer_list<std::pair<int, std::string>> AColumns, bool AQuoted = false) {
    std::string cols[38];
    for (const auto& [i, v] : AColumns) cols[i] = v;
    std::string line;
    for (int i = 0; i < 38; ++i) line += (i ? ";" : "") + (AQuoted ? "\"" + cols[i] + "\"" : cols[i]);
    return line + "\r\n";
}

// "Nájom" and "máj" in code page 1250.
const std::string cNajom = "N\xE1jom";
const std::string cMaj = "m\xE1j";

std::string Transfer(const std::string& AAmount, const std::string& AKind = "TRANSFER", bool AQuoted = false) {
    return StatementLine({{1, "19-2000145399"}, {3, "EXT-1"}, {4, "1234567890/0800"}, {7, "2026-05-17"},
                          {11, "EUR"}, {22, AAmount}, {23, "VS: 0000012345 "}, {24, "info"}, {29, "SS:77"},
                          {30, "KS:0308"}, {31, " " + cNajom + " & spol. "}, {32, cMaj}, {37, AKind}},
                         AQuoted);
}

std::string Balance(const std::string& AKind, bool AQuoted = false) {
    return StatementLine({{1, "2000145399"}, {7, "2026-05-01"}, {22, "5000"}, {37, AKind}}, AQuoted);
}

String Utf16Text(const TBytes& ABytes) {
    return String(reinterpret_cast<const Char*>(ABytes.data() + 2), (ABytes.size() - 2) / 2);
}

class ModuleRunsTest : public KbModuleFixture {
protected:
    void SetUp() override {
        const bool used = sModuleUsed;
        KbModuleFixture::SetUp();
        if (HasFatalFailure()) return;
        if (sOwn) Bind(sOwn);
        else if (!used) sOwn = sModule;  // no test has touched the suite's module: it serves as it is
        else LoadAnother();
        if (HasFatalFailure()) return;
        std::string pattern = TestTempTemplate("kbruns");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
        fs::create_directory(fOut = fDir / "out");
        fs::create_directory(fIn = fDir / "in");
        // every test starts from the same answers
        SetExtra(u"RunVisual", u"N");
        SetExtra(u"ForeignOrLocal", u"");
        SetExtra(u"FileNaming", u"0000");
        SetExtra(u"ImportFile", u"");
        ResetSettings();
    }
    // The module keeps the first value of an extra property for its life. A test states the values it wants;
    // a run gives the module those it reads, and where the module already holds another value the run goes
    // to a newly loaded module (a copy of the file: the loader keeps one module per file), which gets the
    // current properties block. The statement received before is not carried over. A module stays mapped
    // until the process ends (its threads' local storage keeps it), each holding its whole file on disk, so
    // a new one is loaded only where a run needs it.
    void SetExtra(const std::u16string& AName, const std::u16string& AValue) {
        fWanted[UpperCase(AName)] = {AName, AValue};
    }
    void Give(std::initializer_list<const char16_t*> AKeys) {
        bool fits = true;
        for (const char16_t* k : AKeys) {
            const auto given = sGiven.find(UpperCase(k));
            fits = fits && (given == sGiven.end() || given->second == fWanted.at(UpperCase(k)));
        }
        if (!fits) {
            const TBytes block = PropertiesBlock();
            LoadAnother();
            if (HasFatalFailure()) return;
            if (!block.empty()) {
                ASSERT_EQ(InitDriverProperties(block.data(), static_cast<int32_t>(block.size())), 1);
            }
        }
        for (const char16_t* k : AKeys) {
            const std::u16string key = UpperCase(k);
            if (sGiven.count(key)) continue;
            const auto& wanted = fWanted.at(key);
            KbModuleFixture::SetExtra(wanted.first, wanted.second);
            sGiven[key] = wanted;
        }
    }
    void LoadAnother() {
        static int copies = 0;
        sGiven.clear();
        if (sFolder.empty()) {
            std::string pattern = TestTempTemplate("kbmodules");
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            sFolder = pattern;
        }
        const fs::path copy = sFolder / ("KelvaraBank-" + std::to_string(++copies) + ".hbd");
        fs::copy_file(KB_MODULE_PATH, copy);
        void* module = Open(copy.string());
        std::error_code ec;
        fs::remove(copy, ec);
        ASSERT_NE(module, nullptr) << ::dlerror();
        sOwn = module;
        Bind(module);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!sFolder.empty()) fs::remove_all(sFolder, ec);
        KbModuleFixture::TearDownTestSuite();
    }
    static inline fs::path sFolder;
    static inline void* sOwn = nullptr;
    static inline std::map<std::u16string, std::pair<std::u16string, std::u16string>> sGiven;
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> fWanted;

    void ResetSettings() {
        fSettings.Clear();
        fSettings.NewFromDataType(dtString, u"ExportPath")->SetAsString(FromUtf8(fOut.string()));
        fSettings.NewFromDataType(dtString, u"ImportPath")->SetAsString(FromUtf8(fIn.string()));
    }
    void TearDown() override {
        std::error_code ec;
        if (!fDir.empty()) fs::remove_all(fDir, ec);
    }

    void SetText(const String& AName, const String& AValue) {
        fSettings.GetOrCreateParam(dtString, AName)->SetAsString(AValue);
    }
    void SetInteger(const String& AName, Integer AValue) {
        fSettings.GetOrCreateParam(dtInteger, AName)->SetAsInteger(AValue);
    }
    void SetBoolean(const String& AName, bool AValue) {
        fSettings.GetOrCreateParam(dtBoolean, AName)->SetAsBoolean(AValue);
    }

    int32_t Send(const std::string& AXml) {
        Give({u"RunVisual", u"ForeignOrLocal", u"FileNaming"});
        return SendPaymentOrder(reinterpret_cast<const uint8_t*>(AXml.data()), static_cast<int32_t>(AXml.size()));
    }

    void ClearOut() {
        for (const auto& f : Files(fOut)) fs::remove_all(fOut / f);
    }

    // The one payment file beginning with AHead in the export folder; empty (and a failure) when there is
    // not exactly that one.
    std::string PaymentFile(const std::string& AHead) {
        const std::vector<std::string> names = PaymentNames(AHead);
        std::vector<std::string> found;
        for (const auto& f : Files(fOut))
            if (f.rfind(AHead, 0) == 0) found.push_back(f);
        if (found.size() != 1 || std::find(names.begin(), names.end(), found[0]) == names.end()) {
            ADD_FAILURE() << "no single payment file " << names[0] << " in " << fOut;
            return std::string();
        }
        return ReadFile(fOut / found[0]);
    }

    fs::path WriteStatement(const std::string& AName, const std::string& ABytes) {
        const fs::path p = fIn / AName;
        WriteFile(p, ABytes);
        return p;
    }

    // Imports the statement file AName of the import folder; the document's size, 0 on failure.
    int32_t Import(const std::u16string& AName) {
        SetExtra(u"ImportFile", AName);
        Give({u"RunVisual", u"ImportFile"});
        return ReceiveBankStatement();
    }

    fs::path fDir, fOut, fIn;
    TQxParameters fSettings;
};

// ---- payment export --------------------------------------------------------------------------------------

TEST_F(ModuleRunsTest, PaymentLinesFieldByField) {
    HandIn(fSettings);
    const std::string order = Order(cDomesticRow + cForeignRow + cAutomaticRow + cForeignRow2 + cIbanRow);
    struct Case {
        const char16_t* ForeignOrLocal;
        std::string Domestic, Foreign;
    } cases[] = {
        {u"", cDomesticLine + cAutomaticAsDomesticLine + cIbanLine, cForeignLine + cForeign2Line},
        {u"Z", cDomesticLine + cIbanLine, cForeignLine + cAutomaticAsForeignLine + cForeign2Line},
        {u"z", cDomesticLine + cAutomaticAsDomesticLine + cIbanLine, cForeignLine + cForeign2Line},
        {u"T", cDomesticLine + cAutomaticAsDomesticLine + cIbanLine, cForeignLine + cForeign2Line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.ForeignOrLocal));
        ClearOut();
        SetExtra(u"ForeignOrLocal", c.ForeignOrLocal);
        ASSERT_EQ(Send(order), 1);
        EXPECT_EQ(Files(fOut).size(), 2u);
        EXPECT_EQ(PaymentFile("T000"), c.Domestic);
        EXPECT_EQ(PaymentFile("Z000"), c.Foreign);
    }
}

// A payment order's date or amount that cannot be paid stops the export before anything is written, and
// the reason, naming the row and the text found, is among the results of the run.
TEST_F(ModuleRunsTest, ValuesThatCannotBePaidAreRefused) {
    HandIn(fSettings);
    const TBytes block = PropertiesBlock();
    const std::string account = "<BankAccount><BankAccount>2000145399/0800</BankAccount></BankAccount>";
    auto header = [&](const std::string& ADates) {
        return "<?xml version=\"1.0\"?><PaymentOrder>" + ADates + account;
    };
    const std::string dates = "<SentDate>20260516</SentDate><DueDate>20260518</DueDate>";
    auto amount = [](const std::string& AAmount) {
        return "<Row><PaymentType>1</PaymentType>" + AAmount + "<TargetBankAccount>1/0100</TargetBankAccount></Row>";
    };
    const std::string good = amount("<Amount>1</Amount>");
    const std::string foreign = "<Row><PaymentType>2</PaymentType><Amount>2</Amount><ForeignIssue>1</ForeignIssue></Row>";
    struct Case {
        std::string Order;
        const char16_t* Reason;
    } cases[] = {
        {Order(good + foreign + amount("<Amount>abc</Amount>"), header(dates)), u"Platba č. 3: suma (Amount) \"abc\" nie je číslo."},
        {Order(good + amount("<Amount></Amount>") + foreign, header(dates)), u"Platba č. 2: chýba suma (Amount)."},
        {Order(amount("") + good, header(dates)), u"Platba č. 1: chýba suma (Amount)."},
        {Order(good + amount("<Amount>1 000</Amount>"), header(dates)), u"Platba č. 2: suma (Amount) \"1 000\" nie je číslo."},
        {Order(good + amount("<Amount>NAN</Amount>"), header(dates)), u"Platba č. 2: suma (Amount) \"NAN\" nie je číslo."},
        {Order(good + foreign, header("<SentDate>20260516</SentDate><DueDate>2026-13-45</DueDate>")),
         u"Dátum DueDate \"2026-13-45\" v platobnom príkaze nie je platný dátum v tvare RRRRMMDD."},
        {Order(good, header("<SentDate>20260231</SentDate><DueDate>20260518</DueDate>")),
         u"Dátum SentDate \"20260231\" v platobnom príkaze nie je platný dátum v tvare RRRRMMDD."},
        {Order(good, header("<DueDate>20260518</DueDate>")), u"V platobnom príkaze chýba dátum SentDate."},
        {Order(good, header("<SentDate>20260516</SentDate><DueDate/>")), u"V platobnom príkaze chýba dátum DueDate."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Order);
        EXPECT_EQ(Send(c.Order), 0);
        EXPECT_TRUE(Files(fOut).empty());
        auto results = RunResults();
        EXPECT_EQ(results->ParamAsString(u"ErrorMessage_NV", u""), c.Reason);
        EXPECT_EQ(results->ParamAsString(u"Result_State", u""), u"N");
        // the host stores the block between its runs: a failure never travels in it
        EXPECT_EQ(PropertiesBlock(), block);
    }
    // the next run that succeeds leaves no reason of the earlier one behind
    ASSERT_EQ(Send(Order(good, header(dates))), 1);
    auto results = RunResults();
    EXPECT_FALSE(results->ParamExist(u"Result_State"));
    EXPECT_EQ(results->ParamAsString(u"ErrorMessage_NV", u"").rfind(u"Elektronický platobný príkaz bol úspešne vytvorený.", 0), 0u);
    EXPECT_EQ(PropertiesBlock(), block);
}

TEST_F(ModuleRunsTest, PaymentTypesChooseTheFile) {
    HandIn(fSettings);
    struct Case {
        std::string PaymentType; // empty: no element
        const char16_t* ForeignOrLocal;
        char File;
    } cases[] = {{"2", u"", 'Z'},  {"7", u"", 'Z'},  {"0", u"", 'T'},  {"", u"", 'T'},
                 {"1", u"Z", 'T'}, {"0", u"Z", 'Z'}, {"", u"Z", 'Z'}, {"x", u"Z", 'Z'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.PaymentType + "/" + ToUtf8(c.ForeignOrLocal));
        ClearOut();
        SetExtra(u"ForeignOrLocal", c.ForeignOrLocal);
        const std::string type = c.PaymentType.empty() ? "" : "<PaymentType>" + c.PaymentType + "</PaymentType>";
        ASSERT_EQ(Send(Order("<Row>" + type + "<Amount>1</Amount><TargetBankAccount>1/0100</TargetBankAccount>"
                             "<ForeignIssue>1</ForeignIssue></Row>")),
                  1);
        const std::vector<std::string> files = Files(fOut);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0][0], c.File);
    }
}

TEST_F(ModuleRunsTest, FileNamesFromTheLabel) {
    HandIn(fSettings);
    struct Case {
        const char16_t* Label;
        std::string Domestic, Foreign;
    } cases[] = {{u"0000", "T000", "Z000"}, {u"A", "00TA", "00ZA"}, {u" 7 ", "00T7", "00Z7"},
                 {u"XYZW", "TXYZ", "ZXYZ"}, {u"", "000T", "000Z"},  {u"KB1", "TKB1", "ZKB1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Label));
        ClearOut();
        SetExtra(u"FileNaming", c.Label);
        ASSERT_EQ(Send(Order(cDomesticRow + cForeignRow)), 1);
        EXPECT_EQ(PaymentFile(c.Domestic), cDomesticLine);
        EXPECT_EQ(PaymentFile(c.Foreign), cForeignLine);
    }
}

TEST_F(ModuleRunsTest, LabelsWithAFolderAreRefused) {
    HandIn(fSettings);
    // "a/b" would name the file b<MMDD>.CSV in the folder "Ta"
    fs::create_directory(fOut / "Ta");
    fs::create_directory(fOut / "T..");
    const TBytes block = PropertiesBlock();
    for (const char16_t* label : {u"a/b", u"../x", u"a\\b", u"/", u"a\nb"}) {
        SCOPED_TRACE(ToUtf8(label));
        SetExtra(u"FileNaming", label);
        EXPECT_EQ(Send(Order(cDomesticRow + cForeignRow)), 0);
    }
    EXPECT_EQ(Files(fOut), (std::vector<std::string>{"T..", "Ta"}));
    EXPECT_TRUE(fs::is_empty(fOut / "Ta"));
    EXPECT_TRUE(fs::is_empty(fOut / "T.."));
    EXPECT_EQ(Files(fDir), (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(PropertiesBlock(), block);
    EXPECT_NE(RunResults()->ParamAsString(u"ErrorMessage_NV", u"").find(u"nie je platný"), String::npos);
}

// The payment file's text in each code page the settings offer. "§" and "ˇ" survive the removal of
// diacritics and tell the code pages apart.
TEST_F(ModuleRunsTest, EveryCodePageOfThePaymentFile) {
    struct Setting {
        const char16_t* Name;
        int Kind; // 0 presence (text), 1 integer, 2 Boolean
        Integer Value;
    };
    struct Case {
        const char* Name;
        std::vector<Setting> Settings;
        bool Kamenicky;     // the description "§±" (the code page has no "ˇ"), otherwise "§ˇ"
        std::string Special; // the description's two characters in the file's code page
        bool Utf16 = false;
    };
    const Case cases[] = {
        {"default 1250", {}, false, "\xA7\xA1"},
        {"1250", {{u"SupportEncoding", 2, 1}, {u"ExportEncoding", 1, 0}}, false, "\xA7\xA1"},
        {"UTF-8", {{u"SupportEncoding", 2, 1}, {u"ExportEncoding", 1, 1}}, false, "\xC2\xA7\xCB\x87"},
        {"ISO 8859-2", {{u"SupportEncoding", 2, 1}, {u"ExportEncoding", 1, 2}}, false, "\xA7\xB7"},
        {"852", {{u"SupportEncoding", 2, 1}, {u"ExportEncoding", 1, 3}}, false, "\xF5\xF3"},
        {"895", {{u"SupportEncoding", 2, 1}, {u"ExportEncoding", 1, 4}}, true, "\xAD\xF1"},
        {"UTF-16LE", {{u"SupportEncoding", 2, 1}, {u"ExportEncoding", 1, 5}}, false, std::string("\xA7\x00\xC7\x02", 4), true},
        {"support off", {{u"SupportEncoding", 2, 0}, {u"ExportEncoding", 1, 5}}, false, "\xA7\xA1"},
        {"SEPA check", {{u"SEPACheckEncoding", 0, 0}}, false, "\xC2\xA7\xCB\x87"},
        {"SEPA order", {{u"SEPACheckEncoding", 0, 0}, {u"SEPAOrderEncoding", 1, 3}}, false, "\xF5\xF3"},
        {"SEPA check, export setting",
         {{u"SEPACheckEncoding", 0, 0}, {u"SupportEncoding", 2, 1}, {u"ExportEncoding", 1, 2}}, false, "\xA7\xB7"},
        {"SEPA order decides",
         {{u"SEPACheckEncoding", 0, 0}, {u"SEPAOrderEncoding", 1, 1}, {u"SupportEncoding", 2, 1},
          {u"ExportEncoding", 1, 3}},
         false, "\xC2\xA7\xCB\x87"},
    };
    const std::string before = "\"2000145399\";\"0000000123\";\"000000\";\"\";\"0800\";\"\";\"\";\"2026-05-18\";"
                               "\"\";\"\";\"\";\"\";\"\";\"";
    const std::string after = "\";\"\";\"2026-05-16\";\"\";10,00;\"Y\"\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSettings();
        ClearOut();
        for (const Setting& s : c.Settings) {
            if (s.Kind == 0) SetText(s.Name, u"");
            if (s.Kind == 1) SetInteger(s.Name, s.Value);
            if (s.Kind == 2) SetBoolean(s.Name, s.Value != 0);
        }
        HandIn(fSettings);
        const std::string description = c.Kamenicky ? "§±" : "§ˇ";
        ASSERT_EQ(Send(Order("<Row><PaymentType>1</PaymentType><Amount>10</Amount><TargetBankAccount>123/0800"
                             "</TargetBankAccount><Description>" + description + "</Description></Row>")),
                  1);
        std::string expected;
        if (c.Utf16) {
            for (char ch : before) expected += std::string{ch, '\0'};
            expected += c.Special;
            for (char ch : after) expected += std::string{ch, '\0'};
        } else {
            expected = before + c.Special + after;
        }
        EXPECT_EQ(PaymentFile("T000"), expected);
    }
}

// A character that code page 895 lacks and whose code ends in a control byte (a hair space, U+200A, ends in
// 0A) is written as "?": as a line feed it split the payment over two lines of the bank's file.
TEST_F(ModuleRunsTest, ThePaymentFileIn895KeepsEachPaymentOnItsLine) {
    ResetSettings();
    ClearOut();
    SetBoolean(u"SupportEncoding", true);
    SetInteger(u"ExportEncoding", 4);
    HandIn(fSettings);
    ASSERT_EQ(Send(Order("<Row><PaymentType>1</PaymentType><Amount>10</Amount><TargetBankAccount>123/0800"
                         "</TargetBankAccount><Description>a\xE2\x80\x8A"
                         "b\xE2\x80\x8D</Description></Row>")),
              1);
    EXPECT_EQ(PaymentFile("T000"), "\"2000145399\";\"0000000123\";\"000000\";\"\";\"0800\";\"\";\"\";\"2026-05-18\";"
                                   "\"\";\"\";\"\";\"\";\"\";\"a?b?\";\"\";\"2026-05-16\";\"\";10,00;\"Y\"\r\n");
}

// All or nothing: an existing file that cannot be replaced stops the whole export, and the other file is
// not written either (the host would mark its payments as sent).
TEST_F(ModuleRunsTest, ExistingPaymentFileIsNeverOverwrittenWithoutAPerson) {
    HandIn(fSettings);
    const TBytes block = PropertiesBlock();
    for (const std::string& name : PaymentNames("Z000")) WriteFile(fOut / name, "keep me");
    for (const std::string& order : {Order(cDomesticRow + cForeignRow), Order(cForeignRow)}) {
        EXPECT_EQ(Send(order), 0);
        for (const std::string& name : PaymentNames("Z000")) EXPECT_EQ(ReadFile(fOut / name), "keep me");
        EXPECT_EQ(Files(fOut).size(), 2u) << "no domestic file, no temporary file";
        const auto results = RunResults();
        const String reason = results->ParamAsString(u"ErrorMessage_NV", u"");
        EXPECT_NE(reason.find(u"/Z000"), String::npos) << ToUtf8(reason);
        EXPECT_NE(reason.find(u"\r\nuž existuje a nebol prepísaný."), String::npos) << ToUtf8(reason);
        EXPECT_EQ(results->ParamAsString(u"Result_State", u""), u"N");
        EXPECT_EQ(PropertiesBlock(), block) << "the run leaves the block as it was";
    }
    // only the domestic file: it is written
    EXPECT_EQ(Send(Order(cDomesticRow)), 1);
    EXPECT_EQ(PaymentFile("T000"), cDomesticLine);
}

TEST_F(ModuleRunsTest, OrdersWithoutPaymentsAnswerZero) {
    HandIn(fSettings);
    const TBytes block = PropertiesBlock();
    // a document that cannot be read: the reason reaches the host
    for (const std::string& xml : {std::string(), std::string("not xml"), std::string("<PaymentOrder><Rows><Row>"),
                                   Order(cDomesticRow) + "<x/>"}) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(Send(xml), 0);
        const auto results = RunResults();
        EXPECT_EQ(results->ParamAsString(u"ErrorMessage_NV", u"").rfind(
                      u"Platobný príkaz nie je možné načítať ako dokument XML.", 0),
                  0u);
        EXPECT_EQ(results->ParamAsString(u"Result_State", u""), u"N");
        EXPECT_EQ(PropertiesBlock(), block);
    }
    // an order without payments: no file, no message
    for (const std::string& xml :
         {std::string("<PaymentOrder><SentDate>20260516</SentDate></PaymentOrder>"), Order(""),
          Order("<!-- none -->")}) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(Send(xml), 0);
        EXPECT_EQ(PropertiesBlock(), block);
    }
    EXPECT_EQ(SendPaymentOrder(nullptr, 0), 0);
    EXPECT_TRUE(Files(fOut).empty());
}

TEST_F(ModuleRunsTest, MissingExportFolderAnswersZero) {
    const std::string here = fs::current_path().string();
    struct Case {
        std::optional<std::string> Folder; // nothing: no setting at all
        const char16_t* Reason;
    } cases[] = {
        {(fDir / "nowhere").string(), u"/nowhere/ neexistuje, preto sa nedá v operácii pokračovať."},
        {std::string("  "), u"(ExportPath) nie je zadaný"},
        {std::nullopt, u"(ExportPath) nie je zadaný"},
    };
    const auto before = Files(here);
    for (const Case& c : cases) {
        ResetSettings();
        if (c.Folder) SetText(u"ExportPath", FromUtf8(*c.Folder));
        else fSettings.DeleteByName(u"ExportPath");
        HandIn(fSettings);
        EXPECT_EQ(Send(Order(cDomesticRow + cForeignRow)), 0);
        const String reason = RunResults()->ParamAsString(u"ErrorMessage_NV", u"");
        EXPECT_NE(reason.find(c.Reason), String::npos) << ToUtf8(reason);
        EXPECT_TRUE(Files(fOut).empty());
    }
    EXPECT_FALSE(fs::exists(fDir / "nowhere"));
    EXPECT_EQ(Files(here), before) << "nothing is written into the host's working folder";
}

// A disk that takes no more: the write fails (the process's file-size limit stands in for a full disk),
// and no payment file, whole or cut off, is left behind, nor a temporary one.
TEST_F(ModuleRunsTest, FailedWriteLeavesNoPaymentFile) {
    HandIn(fSettings);
    std::string rows;
    for (int i = 0; i < 200; ++i) rows += cForeignRow;
    const std::string order = Order(cDomesticRow + rows);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 16384;
    // past the limit a write fails with EFBIG instead of ending the process
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &before);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t answer = Send(order);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(Files(fOut).empty()) << "neither file, no temporary file";
    const String reason = RunResults()->ParamAsString(u"ErrorMessage_NV", u"");
    EXPECT_NE(reason.find(u"\r\nnie je možné vytvoriť.\r\n"), String::npos) << ToUtf8(reason);
    EXPECT_NE(reason.find(FromUtf8(std::strerror(EFBIG))), String::npos) << ToUtf8(reason);
    // with room again the same order is written
    ASSERT_EQ(Send(order), 1);
    EXPECT_EQ(Files(fOut).size(), 2u);
}

// A folder that cannot be written: nothing is written, and the system's reason is told.
TEST_F(ModuleRunsTest, FolderThatCannotBeWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
    HandIn(fSettings);
    ::chmod(fOut.c_str(), 0500);
    const int32_t answer = Send(Order(cDomesticRow + cForeignRow));
    ::chmod(fOut.c_str(), 0700);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(Files(fOut).empty());
    const String reason = RunResults()->ParamAsString(u"ErrorMessage_NV", u"");
    EXPECT_NE(reason.find(FromUtf8(std::strerror(EACCES))), String::npos) << ToUtf8(reason);
}

// The command before an import: a folder name with blanks, quotes and ";" is one word and runs nothing.
TEST_F(ModuleRunsTest, CommandBeforeImport) {
    const fs::path odd = fDir / "in \"put\" 'x'; touch pwned";
    fs::create_directory(odd);
    WriteFile(odd / "s.txt", Transfer("4"));
    const fs::path log = fDir / "log";
    SetText(u"ImportPath", FromUtf8(odd.string()));
    SetText(u"RunBeforeImport", u"test -d %2 && printf '[%s]' %1 > " + FromUtf8(log.string()));
    HandIn(fSettings);
    ASSERT_GT(Import(u"s.txt"), 0);
    EXPECT_EQ(ReadFile(log), "[" + odd.string() + "/]");
    EXPECT_FALSE(fs::exists(fDir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    // a failing command is told; the statement is read all the same
    SetText(u"RunBeforeImport", u"false");
    HandIn(fSettings);
    ASSERT_GT(Import(u"s.txt"), 0);
    EXPECT_EQ(RunResults()->ParamAsString(u"ErrorMessage_NV", u""), u"Príkaz \"false\" skončil s kódom 1.");
    // the file name is stored into the block at once, the command's failure is not
    EXPECT_FALSE(Load(PropertiesBlock())->ParamExist(u"ErrorMessage_NV"));
}

// The command after the export: through the shell, with "&&", a pipe and a file name holding a blank,
// a quote and ";" that stays one word; its failure is reported, the export stands.
TEST_F(ModuleRunsTest, CommandAfterExport) {
    const fs::path log = fDir / "log";
    SetText(u"RunAfterExport", u"printf '%s\\n' %3 | tr a-z A-Z >> " + FromUtf8(log.string()) + u" && test -f %1");
    HandIn(fSettings);
    SetExtra(u"FileNaming", u"' ;");
    ASSERT_EQ(Send(Order(cDomesticRow + cForeignRow)), 1);
    const std::string day = Files(fOut)[0].substr(4, 4);
    EXPECT_EQ(ReadFile(log), "T' ;" + day + ".CSV\nZ' ;" + day + ".CSV\n");
    EXPECT_EQ(Files(fOut).size(), 2u);
    auto block = RunResults();
    EXPECT_FALSE(block->ParamExist(u"Result_State"));

    // a command that fails: the files are written, the reason is told
    ClearOut();
    SetText(u"RunAfterExport", u"exit 3");
    HandIn(fSettings);
    SetExtra(u"FileNaming", u"0000");
    ASSERT_EQ(Send(Order(cDomesticRow)), 1);
    EXPECT_EQ(PaymentFile("T000"), cDomesticLine);
    block = RunResults();
    // the message names the payment file whose command failed
    EXPECT_NE(block->ParamAsString(u"ErrorMessage_NV", u"")
                  .find(u"\r\nSúbor " + FromUtf8((fOut / Files(fOut)[0]).string()) +
                        u": Príkaz \"exit 3\" skončil s kódom 3."),
              String::npos)
        << ToUtf8(block->ParamAsString(u"ErrorMessage_NV", u""));
    EXPECT_FALSE(block->ParamExist(u"Result_State"));

    // a command that runs too long is ended
    const char* old = std::getenv("KB_COMMAND_TIME_LIMIT");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("KB_COMMAND_TIME_LIMIT", "0.2", 1);
    ClearOut();
    SetText(u"RunAfterExport", u"sleep 20; touch %2late");
    HandIn(fSettings);
    ASSERT_EQ(Send(Order(cDomesticRow)), 1);
    if (saved) ::setenv("KB_COMMAND_TIME_LIMIT", saved->c_str(), 1);
    else ::unsetenv("KB_COMMAND_TIME_LIMIT");
    EXPECT_NE(RunResults()->ParamAsString(u"ErrorMessage_NV", u"").find(u"neskončil do 0.2 s a bol ukončený."),
              String::npos);
    EXPECT_FALSE(fs::exists(fOut / "late"));
}

// A host that sets no extra property at all: non-visual, the label of the settings, automatic rows
// domestic. Runs in a process of its own, where the module has never been given an extra property.
class FreshModuleTest : public KbModuleFixture {};

void FirstRunOfAFreshModule(decltype(&::InitDriverProperties) AInit, decltype(&::SendPaymentOrder) ASend) {
    std::string pattern = TestTempTemplate("kbfresh");
    if (!::mkdtemp(pattern.data())) std::_Exit(2);
    const fs::path dir = pattern;
    TQxParameters settings;
    settings.NewFromDataType(dtString, u"ExportPath")->SetAsString(FromUtf8(dir.string()));
    settings.NewFromDataType(dtString, u"FileNaming")->SetAsString(u"A");
    const TBytes block = settings.SaveToBytes();
    bool ok = AInit(block.data(), static_cast<int32_t>(block.size())) == 1;
    const std::string order = Order(cDomesticRow + cAutomaticRow);
    ok = ok && ASend(reinterpret_cast<const uint8_t*>(order.data()), static_cast<int32_t>(order.size())) == 1;
    const std::vector<std::string> names = PaymentNames("00TA");
    const std::vector<std::string> files = Files(dir);
    ok = ok && files.size() == 1 && std::find(names.begin(), names.end(), files[0]) != names.end();
    ok = ok && ReadFile(dir / files[0]) == cDomesticLine + cAutomaticAsDomesticLine;
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::_Exit(ok ? 0 : 1);
}

TEST_F(FreshModuleTest, HostWithoutExtraProperties) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FirstRunOfAFreshModule(InitDriverProperties, SendPaymentOrder), ::testing::ExitedWithCode(0), "");
}

// ---- statement import ------------------------------------------------------------------------------------

TEST_F(ModuleRunsTest, StatementDocumentBytes) {
    HandIn(fSettings);
    WriteStatement("s.txt", Balance("OPENING BALANCE") + Transfer("-150,00") + "\r\n" + Balance("CLOSING BALANCE"));
    const int32_t size = Import(u"s.txt");
    ASSERT_GT(size, 0);
    const TBytes bytes = ReceivedData(size);
    const std::u16string text =
        u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><ZELVOR-JW-BankStatement><Rows><Row>"
        u"<DocDate>20260517</DocDate><Credit>N</Credit><Amount>150</Amount><CurrencyCode>EUR</CurrencyCode>"
        u"<OwnBankAccount>00001920001453997910</OwnBankAccount><BankAccount>1234567890/0800</BankAccount>"
        u"<Description>Nájom &amp; spol. máj  info</Description><ExternalNumber>EXT-1</ExternalNumber>"
        u"<VarSymbol>12345</VarSymbol><SpecSymbol>77</SpecSymbol><ConstSymbolCode>0308</ConstSymbolCode>"
        u"</Row></Rows></ZELVOR-JW-BankStatement>\r\n";
    TBytes expected{0xFF, 0xFE};
    for (char16_t c : text) {
        expected.push_back(static_cast<uint8_t>(c & 0xFF));
        expected.push_back(static_cast<uint8_t>(c >> 8));
    }
    EXPECT_EQ(bytes, expected) << ToUtf8(Utf16Text(bytes));
}

TEST_F(ModuleRunsTest, StatementOptions) {
    struct Case {
        Integer CSVType;
        bool Recognise, TrimZeros;
        const char16_t* OwnAccount;
        const char16_t* VarSymbol;
    } cases[] = {
        {0, true, true, u"<OwnBankAccount>00001920001453997910</OwnBankAccount>", u"<VarSymbol>12345</VarSymbol>"},
        {1, true, true, u"<OwnBankAccount>00001920001453997910</OwnBankAccount>", u"<VarSymbol>12345</VarSymbol>"},
        {0, false, false, u"<OwnBankAccount/>", u"<VarSymbol>0000012345</VarSymbol>"},
        {1, false, false, u"<OwnBankAccount/>", u"<VarSymbol>0000012345</VarSymbol>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.CSVType << c.Recognise << c.TrimZeros);
        SetInteger(u"CSVType", c.CSVType);
        SetBoolean(u"RecogniseOwnBankAccount", c.Recognise);
        SetBoolean(u"TrimZeros", c.TrimZeros);
        HandIn(fSettings);
        const bool q = c.CSVType == 1;
        WriteStatement("o.txt", Balance("OPENING BALANCE", q) + Transfer("1000,25", "TRANSFER", q) +
                                    Balance("CURRENT BALANCE", q) + Transfer("12.5", "CARD PAYMENT", q) +
                                    Balance("CLOSING BALANCE", q) + Balance("Closing Balance", q));
        const int32_t size = Import(u"o.txt");
        ASSERT_GT(size, 0);
        const String xml = Utf16Text(ReceivedData(size));
        const String common = u"<DocDate>20260517</DocDate>";
        const String first = u"<Row>" + common + u"<Credit>A</Credit><Amount>1000.25</Amount><CurrencyCode>EUR"
                             u"</CurrencyCode>" + c.OwnAccount + u"<BankAccount>1234567890/0800</BankAccount>"
                             u"<Description>Nájom &amp; spol. máj  info</Description><ExternalNumber>EXT-1"
                             u"</ExternalNumber>" + c.VarSymbol + u"<SpecSymbol>77</SpecSymbol><ConstSymbolCode>"
                             u"0308</ConstSymbolCode></Row>";
        // a kind without symbols ends after "ExternalNumber"
        const String second = u"<Row>" + common + u"<Credit>A</Credit><Amount>12.5</Amount><CurrencyCode>EUR"
                              u"</CurrencyCode>" + c.OwnAccount + u"<BankAccount>1234567890/0800</BankAccount>"
                              u"<Description>Nájom &amp; spol. máj  info</Description><ExternalNumber>EXT-1"
                              u"</ExternalNumber></Row>";
        // the comparison of the kinds is case-sensitive: "Closing Balance" is a transaction
        const String third = u"<Row><DocDate>20260501</DocDate><Credit>A</Credit><Amount>5000</Amount>";
        EXPECT_NE(xml.find(u"<Rows>" + first + second + third), String::npos) << ToUtf8(xml);
        EXPECT_EQ(xml.find(u"BALANCE"), String::npos);
        EXPECT_EQ(xml.find(u'"', xml.find(u"<Rows>")), String::npos) << "no quote left over";
    }
}

// Amounts of up to three decimals are written from their thousandths; every amount reads as the general
// number form with a dot would write it (and the import writes absolute values).
TEST_F(ModuleRunsTest, StatementAmountsAsTheGeneralNumberForm) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"7", 7},
        {"-0", 0},
        {"0.001", 0.001},
        {"0.05", 0.05},
        {"-0.1", 0.1},
        {"1234.5", 1234.5},
        {"123456789.123", 123456789.123},
        {"99999999999.999", 99999999999.999},
        {"100000000000.5", 100000000000.5},       // beyond the thousandths' range
        {"0.0005", 0.0005},                       // a fourth decimal
        {"0.1234", 0.1234},
        {"0.30000000000000004", 0.1 + 0.2},       // not the nearest double to 0.3
        {"123456789012345.6", 123456789012345.6}, // more than fifteen digits
    };
    std::string lines;
    String expected;
    for (const auto& c : cases) {
        lines += Transfer(c.text);
        expected += u"<Amount>" + FloatToStrDot(std::fabs(c.value)) + u"</Amount>";
    }
    HandIn(fSettings);
    WriteStatement("a.txt", lines);
    const int32_t size = Import(u"a.txt");
    ASSERT_GT(size, 0);
    const String xml = Utf16Text(ReceivedData(size));
    String amounts;
    for (size_t p = xml.find(u"<Amount>"); p != String::npos; p = xml.find(u"<Amount>", p + 1))
        amounts += xml.substr(p, xml.find(u"</Amount>", p) + 9 - p);
    EXPECT_EQ(ToUtf8(amounts), ToUtf8(expected));
    EXPECT_NE(amounts.find(u"<Amount>0.001</Amount><Amount>0.05</Amount><Amount>0.1</Amount>"), String::npos);
}

TEST_F(ModuleRunsTest, OnlyBalancesGiveEmptyRows) {
    HandIn(fSettings);
    WriteStatement("b.txt", Balance("OPENING BALANCE") + Balance("CLOSING BALANCE"));
    const int32_t size = Import(u"b.txt");
    ASSERT_GT(size, 0);
    const String xml = Utf16Text(ReceivedData(size));
    EXPECT_NE(xml.find(u"<ZELVOR-JW-BankStatement><Rows/></ZELVOR-JW-BankStatement>"), String::npos) << ToUtf8(xml);
}

// The module keeps the first file name the host gives for its life: naming another changes nothing.
TEST_F(ModuleRunsTest, ImportFileNamedAgainIsNotTaken) {
    HandIn(fSettings);
    WriteStatement("one.txt", Transfer("1"));
    WriteStatement("two.txt", Transfer("2"));
    const int32_t first = Import(u"one.txt");
    ASSERT_GT(first, 0);
    EXPECT_NE(Utf16Text(ReceivedData(first)).find(u"<Amount>1</Amount>"), String::npos);
    KbModuleFixture::SetExtra(u"ImportFile", u"two.txt");
    const int32_t second = ReceiveBankStatement();
    ASSERT_GT(second, 0);
    EXPECT_NE(Utf16Text(ReceivedData(second)).find(u"<Amount>1</Amount>"), String::npos);
    EXPECT_EQ(Load(PropertiesBlock())->ParamAsString(u"StatementFileName", u""), FromUtf8((fIn / "one.txt").string()));
}

TEST_F(ModuleRunsTest, FailedImportsAnswerZeroAndKeepThePreviousStatement) {
    HandIn(fSettings);
    const std::string goodText = Transfer("5");
    WriteStatement("s.txt", goodText);
    const int32_t good = Import(u"s.txt");
    ASSERT_GT(good, 0);
    const TBytes before = ReceivedData(good);
    const String stored = FromUtf8((fIn / "s.txt").string());

    // the file named for this module's life turns bad: the earlier statement stays for the host
    struct Case {
        std::optional<std::string> Text; // nothing: the file is missing
        const char16_t* Reason;
    } cases[] = {{std::string("a;b;c\r\n"), u"nie je možné načítať.\r\nRiadok 1: riadok má 3 polia, výpis ich má 38."},
                 {std::string("a;b;c;d;e\r\n"), u"nie je možné načítať.\r\nRiadok 1: riadok má 5 polí, výpis ich má 38."},
                 {Transfer("abc"), u"nie je možné načítať.\r\nRiadok 1: suma \"abc\" nie je číslo."},
                 // read as numbers they would reach the host as the amounts "NAN" and "INF"
                 {Transfer("NAN"), u"nie je možné načítať.\r\nRiadok 1: suma \"NAN\" nie je číslo."},
                 {Transfer("-inf"), u"nie je možné načítať.\r\nRiadok 1: suma \"-inf\" nie je číslo."},
                 {std::nullopt, u"s.txt\r\nneexistuje."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Reason));
        if (c.Text) WriteStatement("s.txt", *c.Text);
        else fs::remove(fIn / "s.txt");
        HandIn(fSettings);
        EXPECT_EQ(Import(u"s.txt"), 0);
        EXPECT_EQ(ReceivedData(good), before);
        auto block = Load(PropertiesBlock());
        EXPECT_EQ(block->ParamAsString(u"StatementFileName", u"?"), stored);
        EXPECT_FALSE(block->ParamExist(u"ErrorMessage_NV"));
        auto results = RunResults();
        EXPECT_NE(results->ParamAsString(u"ErrorMessage_NV", u"").find(c.Reason), String::npos)
            << ToUtf8(results->ParamAsString(u"ErrorMessage_NV", u""));
        EXPECT_EQ(results->ParamAsString(u"Result_State", u""), u"N");
    }

    // the next import that succeeds leaves no reason of the earlier one behind
    WriteStatement("s.txt", goodText);
    EXPECT_GT(Import(u"s.txt"), 0);
    EXPECT_FALSE(RunResults()->ParamExist(u"ErrorMessage_NV"));
    EXPECT_FALSE(RunResults()->ParamExist(u"Result_State"));

    // a missing import folder: no file name is stored, the reason is
    SetText(u"ImportPath", FromUtf8((fDir / "nowhere").string()));
    HandIn(fSettings);
    const TBytes block = PropertiesBlock();
    EXPECT_EQ(Import(u"s.txt"), 0);
    EXPECT_EQ(PropertiesBlock(), block);
    EXPECT_NE(RunResults()->ParamAsString(u"ErrorMessage_NV", u"").find(u"nowhere/ neexistuje"), String::npos);
    EXPECT_EQ(ReceivedData(good), before);
}

// Names that fail before any file is read (each in a module given that name first).
TEST_F(ModuleRunsTest, ImportFileNamesThatAreRefused) {
    struct Case {
        const char16_t* File;
        bool Stored; // the name is stored into the properties block before the file is read
        const char16_t* Reason;
    } cases[] = {{u"", true, u"Súbor výpisu nie je zadaný: zadajte ho v extra parametri ImportFile"},
                 {u"../in/good.txt", false, u"nesmie obsahovať zložku"},
                 {u"sub/good.txt", false, u"nesmie obsahovať zložku"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.File));
        HandIn(fSettings);
        EXPECT_EQ(Import(c.File), 0);
        auto block = Load(PropertiesBlock());
        if (c.Stored) {
            EXPECT_EQ(block->ParamAsString(u"StatementFileName", u"?"), String());
        } else {
            EXPECT_FALSE(block->ParamExist(u"StatementFileName"));
        }
        EXPECT_FALSE(block->ParamExist(u"ErrorMessage_NV"));
        auto results = RunResults();
        EXPECT_NE(results->ParamAsString(u"ErrorMessage_NV", u"").find(c.Reason), String::npos)
            << ToUtf8(results->ParamAsString(u"ErrorMessage_NV", u""));
        EXPECT_EQ(results->ParamAsString(u"Result_State", u""), u"N");
    }
}

// The host names the statement file by its full path, as the file dialog does, or by its name in the
// import folder.
TEST_F(ModuleRunsTest, ImportFileAsAPathOrAName) {
    const fs::path elsewhere = fDir / "elsewhere";
    fs::create_directory(elsewhere);
    WriteFile(elsewhere / "full.txt", Transfer("1"));
    WriteStatement("bare.txt", Transfer("2"));
    HandIn(fSettings);
    struct Case {
        std::string File;
        const char16_t* Amount;
        fs::path Stored;
    } cases[] = {{(elsewhere / "full.txt").string(), u"<Amount>1</Amount>", elsewhere / "full.txt"},
                 {"bare.txt", u"<Amount>2</Amount>", fIn / "bare.txt"},
                 {(fIn / "bare.txt").string(), u"<Amount>2</Amount>", fIn / "bare.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const int32_t size = Import(FromUtf8(c.File));
        ASSERT_GT(size, 0);
        EXPECT_NE(Utf16Text(ReceivedData(size)).find(c.Amount), String::npos);
        EXPECT_EQ(Load(PropertiesBlock())->ParamAsString(u"StatementFileName", u""), FromUtf8(c.Stored.string()));
    }
}

// Without an import folder the host's full path still names the statement; a bare name has no folder to be in,
// and the reason names the missing setting.
TEST_F(ModuleRunsTest, ABlankImportFolderTakesOnlyAFullPath) {
    const fs::path elsewhere = fDir / "elsewhere";
    fs::create_directory(elsewhere);
    WriteFile(elsewhere / "full.txt", Transfer("1"));
    SetText(u"ImportPath", u"  ");
    HandIn(fSettings);
    const int32_t size = Import(FromUtf8((elsewhere / "full.txt").string()));
    ASSERT_GT(size, 0);
    EXPECT_NE(Utf16Text(ReceivedData(size)).find(u"<Amount>1</Amount>"), String::npos);
    HandIn(fSettings);
    EXPECT_EQ(Import(u"full.txt"), 0);
    auto results = RunResults();
    EXPECT_NE(results->ParamAsString(u"ErrorMessage_NV", u"")
                  .find(u"Adresár výpisov (ImportPath) nie je zadaný, preto sa nedá v operácii pokračovať."),
              String::npos);
    EXPECT_EQ(results->ParamAsString(u"Result_State", u""), u"N");
}

TEST_F(ModuleRunsTest, StatementDatesAndOwnAccounts) {
    HandIn(fSettings);
    auto line = [](const std::string& AOwn, const std::string& ADate) {
        return StatementLine({{1, AOwn}, {7, ADate}, {22, "1"}, {37, "FEE"}});
    };
    struct Case {
        std::string Own, Date;
        const char16_t* Row; // nullptr: the import fails
    } cases[] = {
        {"2000145399", "2026-05-17", u"<DocDate>20260517</DocDate><Credit>A</Credit><Amount>1</Amount><CurrencyCode/>"
                                     u"<OwnBankAccount>00000020001453997910</OwnBankAccount>"},
        {"19-2000145399/0800", "17.05.2026", u"<DocDate>20260517</DocDate><Credit>A</Credit><Amount>1</Amount>"
                                             u"<CurrencyCode/><OwnBankAccount>00001920001453990800</OwnBankAccount>"},
        {"SK3112000000198742637541", "29.02.2028", u"<DocDate>20280229</DocDate><Credit>A</Credit><Amount>1</Amount>"
                                                   u"<CurrencyCode/><OwnBankAccount>00001987426375411200</OwnBankAccount>"},
        {"2000145399", "2026/05/17", nullptr}, {"2000145399", "17.5.2026", nullptr},
        {"2000145399", "2026-02-30", nullptr}, {"2000145399", "", nullptr},
        {"2000145399", "2026051", nullptr}, {"2000145399", "20260230", nullptr},
        {"2000145399", "20260517", u"<DocDate>20260517</DocDate><Credit>A</Credit><Amount>1</Amount><CurrencyCode/>"
                                   u"<OwnBankAccount>00000020001453997910</OwnBankAccount>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Own + " " + c.Date);
        WriteStatement("d.txt", line("2000145399", "2026-01-02") + "\r\n" + line(c.Own, c.Date));
        const int32_t size = Import(u"d.txt");
        if (!c.Row) {
            EXPECT_EQ(size, 0);
            EXPECT_NE(RunResults()->ParamAsString(u"ErrorMessage_NV", u"").find(
                          u"\r\nRiadok 3: dátum \"" + FromUtf8(c.Date) + u"\" nie je v tvare RRRR-MM-DD, RRRRMMDD ani DD.MM.RRRR."),
                      String::npos)
                << ToUtf8(RunResults()->ParamAsString(u"ErrorMessage_NV", u""));
            continue;
        }
        ASSERT_GT(size, 0);
        const String xml = Utf16Text(ReceivedData(size));
        EXPECT_NE(xml.find(String(u"</Row><Row>") + c.Row), String::npos) << ToUtf8(xml);
    }
}

TEST_F(ModuleRunsTest, DefaultStatementFileWinsOverTheHostsName) {
    SetBoolean(u"SupportDefaultImportFileName", true);
    SetText(u"DefaultImportFileName", u"default.txt");
    HandIn(fSettings);
    const TBytes block = PropertiesBlock();
    WriteStatement("default.txt", Transfer("3"));
    WriteStatement("other.txt", Transfer("4"));
    const int32_t size = Import(u"other.txt");
    ASSERT_GT(size, 0);
    EXPECT_NE(Utf16Text(ReceivedData(size)).find(u"<Amount>3</Amount>"), String::npos);
    EXPECT_EQ(PropertiesBlock(), block) << "no file was chosen, so none is stored";
}

TEST_F(ModuleRunsTest, StatementFileAfterProcessing) {
    const fs::path trash = fDir / "data";
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> savedData = oldData ? std::optional<std::string>(oldData) : std::nullopt;
    ::setenv("XDG_DATA_HOME", trash.c_str(), 1);
    fs::create_directory(fDir / "taken");
    WriteFile(fDir / "taken" / "s.txt", "other");
    struct Case {
        const char* Name;
        Integer Action;
        fs::path Folder;
        bool Stays;             // the statement file is still in the import folder
        fs::path MovedTo;       // where it went, when moved
    } cases[] = {
        {"keep", 0, fDir / "done", true, {}},
        {"move into a new folder", 1, fDir / "done" / "2026", false, fDir / "done" / "2026"},
        {"move onto a taken name", 1, fDir / "taken", true, {}},
        // a folder without its full path is one in the import folder
        {"move to a relative folder", 1, "done", false, fIn / "done"},
        {"delete", 2, {}, false, {}},
        {"unknown action", 7, fDir / "done", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetInteger(u"StatementFileAfterProcess", c.Action);
        SetText(u"StatementFileMoveToDirectory", FromUtf8(c.Folder.string()));
        HandIn(fSettings);
        WriteStatement("s.txt", Transfer("1"));
        ASSERT_GT(Import(u"s.txt"), 0) << "the statement was read, whatever happens to its file";
        EXPECT_EQ(fs::exists(fIn / "s.txt"), c.Stays);
        if (!c.MovedTo.empty()) {
            EXPECT_EQ(ReadFile(c.MovedTo / "s.txt"), Transfer("1"));
        }
        if (c.Action == 2) {
            // into the recycle bin, not gone for good
            EXPECT_EQ(ReadFile(trash / "Trash" / "files" / "s.txt"), Transfer("1"));
            EXPECT_TRUE(fs::exists(trash / "Trash" / "info" / "s.txt.trashinfo"));
        }
        fs::remove(fIn / "s.txt");
    }
    EXPECT_EQ(ReadFile(fDir / "taken" / "s.txt"), "other");
    EXPECT_FALSE(fs::exists(fDir / "done" / "s.txt"));
    if (savedData) ::setenv("XDG_DATA_HOME", savedData->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

} // namespace
