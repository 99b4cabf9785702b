// The payment-order export of the bank driver: the driver object in process (visual runs answered by a
// script), and the built module through its exports for a non-visual run.
#include <gtest/gtest.h>

#include <algorithm>

#include "DriverTestFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "controls/uQCLDialogs.h"
#include "driver/aConsts.h"
#include "driver/uKelvaraBank.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"
#include "system/uAppContext.h"
#include "platform/rtl/NumText.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/uCoreFunc.h"
#include "xmldoc/uXML.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtladomxmldom.h"
#include "TestTempFolder.h"

namespace fs = std::filesystem;

namespace {

using driver_test::ReadFile;
using driver_test::WriteFile;
using driver_test::S;

TBytes Utf8Bytes(const std::string& AText) { return TBytes(AText.begin(), AText.end()); }

// A payment order: header values and the given rows.
std::string OrderInPaymentorder(const std::string& ARows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PaymentOrder>\n"
           "  <SentDate>20260516</SentDate>\n  <DueDate>20260518</DueDate>\n"
           "  <BankAccount><BankAccount>19-2000145399/0800</BankAccount><CurrencyCode>EUR</CurrencyCode></BankAccount>\n"
           "  <Rows>" + ARows + "</Rows>\n</PaymentOrder>\n";
}

// A row of the order; it names who pays a foreign payment's charges (code 15) unless AExtra does.
std::string Row(const std::string& APaymentType, const std::string& AExtra = "", bool AChargesCode = true) {
    const bool charges = AChargesCode && AExtra.find("<ForeignIssue>") == std::string::npos;
    return "<Row>" + (APaymentType.empty() ? std::string() : "<PaymentType>" + APaymentType + "</PaymentType>") +
           "<Amount>10</Amount><TargetBankAccount>123/0300</TargetBankAccount>" + AExtra +
           (charges ? "<ForeignIssue>3</ForeignIssue>" : "") + "</Row>";
}

IPtr<IQxXMLDOMDocument> Document(const std::string& AXml) {
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    EXPECT_TRUE(doc->LoadFromBytes(Utf8Bytes(AXml), true));
    return doc;
}

// Pins the process and thread format settings to Slovak, and today to 17 May 2026.
class PinnedSlovak {
public:
    PinnedSlovak() : fOld(FormatSettings) {
        FormatSettings = TFormatSettings::Create(u"sk-SK");
        SetFixedNow(EncodeDate(2026, 5, 17) + 0.5);
    }
    ~PinnedSlovak() {
        ClearFixedNow();
        FormatSettings = fOld;
    }

private:
    TFormatSettings fOld;
};

class PaymentOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
        InitializeQCLDialogs();
        InitializeRtlZideParsers();
        InitializeRtladomxmldom();
        InitializeaConsts(); // the code page of "Windows-1250" files
        std::string pattern = TestTempTemplate("kbpay");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
        fDriver = TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>();
        Settings({});
    }
    void TearDown() override {
        SetInteractionScript(nullptr);
        fDriver.reset();
        FinalizeaConsts();
        FinalizeRtladomxmldom();
        FinalizeRtlZideParsers();
        FinalizeQCLDialogs();
        std::error_code ec;
        fs::remove_all(fDir, ec);
    }

    struct Setting {
        String Name;
        std::optional<String> Text{};
        std::optional<Integer> Number{};
        std::optional<bool> Flag{};
    };
    // The properties block: the export folder and the given settings.
    void Settings(std::initializer_list<Setting> ASettings) {
        TQxParameters params;
        bool withPath = false;
        for (const Setting& s : ASettings) withPath = withPath || s.Name == u"ExportPath";
        if (!withPath) params.NewFromDataType(dtString, u"ExportPath")->SetAsString(S(fDir));
        for (const Setting& s : ASettings) {
            if (s.Text) params.NewFromDataType(dtString, s.Name)->SetAsString(*s.Text);
            if (s.Number) params.NewFromDataType(dtInteger, s.Name)->SetAsInteger(*s.Number);
            if (s.Flag) params.NewFromDataType(dtBoolean, s.Name)->SetAsBoolean(*s.Flag);
        }
        TMemoryStream stream;
        params.SaveToStream(&stream);
        TBytes bytes(static_cast<size_t>(stream.Size()));
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        fDriver->InitDriverProperties(bytes.data(), static_cast<Integer>(bytes.size()));
    }

    bool Send(const std::string& AXml) { return fDriver->SendPaymentOrder(Document(AXml)); }

    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fDir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    PinnedSlovak fPin;
    fs::path fDir;
    std::unique_ptr<TQxKelvaraBankHBDriver> fDriver;
    TInteractionScript fScript;
};

// ---- lines ------------------------------------------------------------------------------------------------

TEST_F(PaymentOrderTest, DomesticAndForeignLines) {
    const std::string rows =
        "<Row><PaymentType>1</PaymentType><Amount>1234.5</Amount><Urgent>0</Urgent>"
        "<TargetBankAccount>SK31 1200 0000 1987 4263 7541</TargetBankAccount>"
        "<TargetCompany><Name>Žltá ďatelina, účtovníctvo a poradenstvo s.r.o.</Name></TargetCompany>"
        "<VarSymbol>2026001</VarSymbol><ConstSymbolCode>0308</ConstSymbolCode><SpecSymbol>77</SpecSymbol>"
        "<Description>Faktúra \"máj\"; zvyšok</Description></Row>\n"
        "<!-- not a payment -->\n"
        "<Row><PaymentType>2</PaymentType><Amount>0</Amount>"
        "<TargetBankAccount>DE89370400440532013000</TargetBankAccount>"
        "<TargetCompany><Name>Müller</Name><Street>Königsallee 1234567890123456789012345678</Street>"
        "<City>Garmisch-Partenkirchen-Süd</City><PostCode>82467</PostCode><Country>DE</Country></TargetCompany>"
        "<ForeignIssue>2</ForeignIssue><CurrencyCode>EUR</CurrencyCode><SwiftCode>COBADE</SwiftCode>"
        "<TargetBankCountryCode>DE</TargetBankCountryCode><Description>Invoice 7</Description></Row>";
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    ASSERT_EQ(Files(), (std::vector<std::string>{"T0000517.CSV", "Z0000517.CSV"}));
    // the domestic bank code is the IBAN's bank code; quotes inside a value are doubled
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"),
              "\"2000145399\";\"8742637541\";\"000019\";\"77\";\"1200\";\"Zlta datelina, uctovnictvo a porade\";\"\";"
              "\"2026-05-18\";\"2026001\";\"\";\"\";\"\";\"0308\";\"Faktura \"\"maj\"\"; zvysok\";\"\";\"2026-05-16\";"
              "\"\";1234,50;\"N\"\r\n");
    EXPECT_EQ(ReadFile(fDir / "Z0000517.CSV"),
              "\"EUR\";\"EUR\";\"2000145399\";\"\";\"\";\"Invoice 7\";\"2026-05-18\";\"\";"
              "\"Konigsallee 12345678901234567890123\";\"82467\";\"Garmisch-Partenkirchen\";\"COBADE     \";\"DE\";"
              "\"DE89370400440532013000\";\"Muller\";\"\";\"14\";0,00;\"\";\"\";\"\";\"\";\"Y\";\"\";\"DE\"\r\n");
    EXPECT_NE(fDriver->LastErrorMessageNV().find(u"Súbor tuzemských platieb: \r\n" + S(fDir) + u"/T0000517.CSV"),
              String::npos);
}

// A domestic line of a row paying to 123/0300.
std::string DomesticLine(const std::string& AName, const std::string& AVarSymbol, const std::string& ADescription,
                         const std::string& AAmount, const std::string& AUrgency) {
    return "\"2000145399\";\"0000000123\";\"000000\";\"\";\"0300\";\"" + AName + "\";\"\";\"2026-05-18\";\"" +
           AVarSymbol + "\";\"\";\"\";\"\";\"\";\"" + ADescription + "\";\"\";\"2026-05-16\";\"\";" + AAmount + ";\"" +
           AUrgency + "\"\r\n";
}

TEST_F(PaymentOrderTest, RowValuesComeFromTheFirstChildOfTheirName) {
    // names match ignoring case; the first match counts even when a later one would give more
    const std::string rows =
        "<Row><PaymentType>1</PaymentType><AMOUNT>5</AMOUNT><Amount>9</Amount>"
        "<TargetBankAccount>123/0300</TargetBankAccount><targetcompany/><TargetCompany><Name>B</Name></TargetCompany>"
        "<VarSymbol>1</VarSymbol><varsymbol>2</varsymbol><Description>a<![CDATA[b]]>c<x>d</x></Description>"
        "<Urgent/></Row>"
        "<Row><PaymentType>1</PaymentType><Amount>7</Amount><TargetBankAccount>123/0300</TargetBankAccount>"
        "<TargetCompany>text only</TargetCompany><Urgent>0</Urgent><Description/></Row>"
        "<Row><PaymentType>1</PaymentType><Amount>8</Amount><TargetBankAccount>123/0300</TargetBankAccount>"
        "<TargetCompany><!-- c --><NAME>Čierny \"Peter\"</NAME><Name>X</Name></TargetCompany><Urgent>1</Urgent></Row>";
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"),
              DomesticLine("", "1", "abc", "5,00", "Y") + DomesticLine("", "", "", "7,00", "N") +
                  DomesticLine("Cierny \"\"Peter\"\"", "", "", "8,00", "Y"));
}

// Amounts are read as decimal numbers and rounded half away from zero to the bank's two decimals; a value far
// longer than a usual line, full of quotes, is written whole.
TEST_F(PaymentOrderTest, AmountsAreRoundedAsDecimalsAndLongValuesWrittenWhole) {
    const struct {
        const char* Amount;
        const char* Written;
    } amounts[] = {
        {"0", "0,00"},
        {"5", "5,00"},
        {"1234.5", "1234,50"},
        {"0.125", "0,13"},
        {"0.375", "0,38"},
        {"2.675", "2,68"},
        {"1.005", "1,01"},
        {"-2.675", "-2,68"},
        {"99999999999.995", "100000000000,00"},
        {"007.50", "7,50"},
        {"12,5", "12,50"},
        {"1e2", "100,00"},
        {"1.5E-1", "0,15"},
        {"-4.25", "-4,25"},
        {".5", "0,50"},
        {"5.", "5,00"},
        {"0.0049", "0,00"},
        {"0.005", "0,01"},
        {"-0.004", "0,00"},
        {"-0", "0,00"},
        {" 3 ", "3,00"},
        {"+1", "1,00"},
        {"1e-999", "0,00"},
        {"0.0000000000000000000000000000001", "0,00"},
        {"999999999999999.99", "999999999999999,99"},
        {"123456789012345.67", "123456789012345,67"},
        {"0000000000000000000000001", "1,00"},
        {"10000000000000000000e-5", "100000000000000,00"},
    };
    std::string longValue;
    for (int i = 0; i < 700; ++i) longValue += i % 7 == 0 ? "\"q\"" : "abc";
    std::string longExpected;
    for (char c : longValue) longExpected += c == '"' ? std::string("\"\"") : std::string(1, c);
    std::string rows, expected;
    for (const auto& a : amounts) {
        rows += "<Row><PaymentType>1</PaymentType><Amount>" + std::string(a.Amount) +
                "</Amount><TargetBankAccount>123/0300</TargetBankAccount><Description>" + longValue +
                "</Description></Row>";
        expected += DomesticLine("", "", longExpected, a.Written, "Y");
    }
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"), expected);
}

// An ordinary amount (at most two decimals, at most 13 digits before them) is written byte for byte as the
// general routines of a binary float wrote it before amounts were read as decimal numbers.
TEST_F(PaymentOrderTest, OrdinaryAmountsAreWrittenAsBefore) {
    std::string rows, expected;
    uint64_t seed = 71;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const uint64_t digits = 1 + (seed >> 60) % 13;
        uint64_t whole = (seed >> 8) % 10000000000000ULL;
        for (uint64_t d = digits; d < 13; ++d) whole /= 10;
        std::string amount = (i % 7 == 0 ? "-" : "") + std::to_string(whole);
        if (i % 3 != 0) amount += (i % 2 ? "." : ",") + std::to_string((seed >> 20) % 10);
        if (i % 3 == 2) amount += std::to_string((seed >> 30) % 10);
        rows += "<Row><PaymentType>1</PaymentType><Amount>" + amount +
                "</Amount><TargetBankAccount>123/0300</TargetBankAccount></Row>";
        String dotted = FromUtf8(amount);
        for (Char& c : dotted)
            if (c == u',') c = u'.';
        expected += DomesticLine("", "", "", ToUtf8(FloatToStrF(StrToFloatAny(dotted), ffFixed, 18, 2)), "Y");
    }
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"), expected);
}

// An amount that is no number is refused with the row's position, never written as 0.00.
TEST_F(PaymentOrderTest, AmountsThatAreNoNumbersAreRefused) {
    const std::string good = "<Row><PaymentType>1</PaymentType><Amount>1</Amount></Row>";
    for (const char* amount :
         {"abc", "", "1.2.3", "1 000", "12,5,0", "INF", "NAN", "1e", "0x10", "--1", "1.5.", "1e+"}) {
        SCOPED_TRACE(amount);
        const std::string bad = "<Row><PaymentType>2</PaymentType><Amount>" + std::string(amount) + "</Amount></Row>";
        EXPECT_FALSE(Send(OrderInPaymentorder(good + bad)));
        EXPECT_TRUE(Files().empty());
        const String expected = *amount ? u"Platba č. 2: suma (Amount) \"" + FromUtf8(amount) + u"\" nie je číslo."
                                        : String(u"Platba č. 2: chýba suma (Amount).");
        EXPECT_EQ(fDriver->LastErrorMessageNV(), expected);
    }
}

// An amount the bank's fixed form cannot hold is refused with the row's position: never written in the
// exponent form, nor rounded to another number.
TEST_F(PaymentOrderTest, AmountsTooLargeForTheBanksFormAreRefused) {
    const std::string good = "<Row><PaymentType>1</PaymentType><Amount>1</Amount></Row>";
    for (const char* amount :
         {"1000000000000000", "999999999999999.995", "-1000000000000000", "1000000000000000000",
          "99999999999999999999999.99", "1E18", "1e999", "0.1e16"}) {
        SCOPED_TRACE(amount);
        const std::string bad =
            "<Row><PaymentType>2</PaymentType><Amount>" + std::string(amount) + "</Amount></Row>";
        EXPECT_FALSE(Send(OrderInPaymentorder(good + bad)));
        EXPECT_TRUE(Files().empty());
        EXPECT_EQ(fDriver->LastErrorMessageNV(), u"Platba č. 2: suma (Amount) \"" + FromUtf8(amount) +
                                                     u"\" je príliš veľká: platobný súbor banky zapíše sumu "
                                                     u"presne len s najviac 15 číslicami pred "
                                                     u"desatinnou čiarkou.");
    }
}

// A line of the bank's file is one payment: a line break, a tab or another control character in any field is
// written as a space, the field's other characters as they are.
TEST_F(PaymentOrderTest, ControlCharactersNeverSplitAPayment) {
    const std::string rows =
        "<Row><PaymentType>1</PaymentType><Amount>1</Amount><TargetBankAccount>123/0300</TargetBankAccount>"
        "<TargetCompany><Name>A&#9;B</Name></TargetCompany><VarSymbol>1&#13;2</VarSymbol>"
        "<Description>Faktúra\r\nza\nslužby&#13;&#10;december\x7f!</Description></Row>"
        "<Row><PaymentType>2</PaymentType><Amount>2</Amount><CurrencyCode>EUR</CurrencyCode>"
        "<TargetBankAccount>DE89&#10;370400440532013000</TargetBankAccount><SwiftCode>CO&#9;BADE</SwiftCode>"
        "<TargetCompany><Name>M&#10;N</Name><Street>S&#9;t</Street><City>C&#9;ity</City>"
        "<PostCode>8&#13;2</PostCode><Country>D&#10;E</Country></TargetCompany>"
        "<ConstSymbolCode>03&#10;08</ConstSymbolCode><TargetBankCountryCode>D&#9;E</TargetBankCountryCode>"
        "<Description>x&#10;y</Description><ForeignIssue>3</ForeignIssue></Row>";
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"),
              "\"2000145399\";\"0000000123\";\"000000\";\"\";\"0300\";\"A B\";\"\";\"2026-05-18\";\"1 2\";"
              "\"\";\"\";\"\";\"\";\"Faktura za sluzby  december !\";\"\";\"2026-05-16\";\"\";1,00;\"Y\"\r\n");
    EXPECT_EQ(ReadFile(fDir / "Z0000517.CSV"),
              "\"EUR\";\"EUR\";\"2000145399\";\"\";\"\";\"x y\";\"2026-05-18\";\"\";\"S t\";\"8 2\";\"C ity\";"
              "\"CO BADE    \";\"D E\";\"DE89 370400440532013000\";\"M N\";\"\";\"15\";2,00;\"\";\"\";\"\";"
              "\"03 08\";\"Y\";\"\";\"D E\"\r\n");
}

TEST_F(PaymentOrderTest, ManyRowsKeepTheirOrder) {
    // enough rows for a file text far larger than any one piece it is gathered in
    std::string rows, expected;
    const std::string description(120, 'd');
    for (int i = 0; i < 700; ++i) {
        const std::string n = std::to_string(i);
        rows += "<Row><PaymentType>1</PaymentType><Amount>" + n + "</Amount><TargetBankAccount>123/0300"
                "</TargetBankAccount><VarSymbol>" + n + "</VarSymbol><Description>" + description + n +
                "</Description></Row>";
        expected += DomesticLine("", n, description + n, n + ",00", "Y");
    }
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"), expected);
}

// Who pays a foreign payment's charges is never guessed: a code that is missing or no number stops the run,
// naming the row, and nothing is written.
TEST_F(PaymentOrderTest, ForeignChargesCodeFromTheIssue) {
    struct Case {
        const char* Issue; // nullptr: no element
        const char* Code;  // nullptr: refused
        const char16_t* Reason;
    } cases[] = {{"1", "13", u""},
                 {"2", "14", u""},
                 {"3", "15", u""},
                 {"0", "15", u""},
                 {"abc", nullptr, u"Platba č. 2: kód poplatkov (ForeignIssue) \"abc\" nie je číslo."},
                 {"", nullptr, u"Platba č. 2: chýba kód poplatkov (ForeignIssue)."},
                 {nullptr, nullptr, u"Platba č. 2: chýba kód poplatkov (ForeignIssue)."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Issue ? c.Issue : "(none)");
        for (const auto& f : Files()) fs::remove(fDir / f);
        const std::string issue = c.Issue ? std::string("<ForeignIssue>") + c.Issue + "</ForeignIssue>" : "";
        const bool sent = Send(OrderInPaymentorder(Row("1") + Row("2", issue, false)));
        if (!c.Code) {
            EXPECT_FALSE(sent);
            EXPECT_TRUE(Files().empty());
            EXPECT_EQ(fDriver->LastErrorMessageNV(), c.Reason);
            continue;
        }
        ASSERT_TRUE(sent);
        const std::string line = ReadFile(fDir / "Z0000517.CSV");
        EXPECT_NE(line.find(std::string(";\"") + c.Code + "\";10,00;"), std::string::npos) << line;
    }
}

TEST_F(PaymentOrderTest, RowsGoToTheirFile) {
    struct Case {
        std::string PaymentType; // empty: no element
        const char16_t* ForeignOrLocal; // nullptr: not given
        bool Domestic;
    } cases[] = {{"1", u"Z", true},   {"2", nullptr, false}, {"7", nullptr, false}, {"0", u"Z", false},
                 {"0", u"z", true},   {"0", nullptr, true},  {"", u"Z", false},
                 // the whole number counts: 256 and 257 are neither 0 nor 1
                 {"256", nullptr, false}, {"257", u"Z", false}, {"257", nullptr, false}, {"-1", nullptr, false},
                 {"4294967296", nullptr, false}, {"99999999999999999999", nullptr, false}, {"abc", nullptr, true},
                 // white space around the number is no part of it
                 {"\n   2\n  ", nullptr, false}, {"\t1\r\n", u"Z", true}, {"\n 0 \n", u"Z", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.PaymentType);
        fDriver = TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>();
        Settings({});
        if (c.ForeignOrLocal) fDriver->SetExtraProperty(u"ForeignOrLocal", c.ForeignOrLocal);
        for (const auto& f : Files()) fs::remove(fDir / f);
        ASSERT_TRUE(Send(OrderInPaymentorder(Row(c.PaymentType))));
        EXPECT_EQ(Files(), std::vector<std::string>{c.Domestic ? "T0000517.CSV" : "Z0000517.CSV"});
    }
}

// The choice is asked exactly when some row leaves the type open, judged as the rows are sorted: a type of
// 256, or one on its own indented line, leaves nothing open.
TEST_F(PaymentOrderTest, VisualRunAsksForTheTypeOnlyWhereARowLeavesItOpen) {
    fDriver->SetExtraProperty(u"RunVisual", u"A");
    SetInteractionScript(&fScript);
    fScript.Answer(mrOk); // label
    fScript.Answer(mrOk); // the success notice
    ASSERT_TRUE(Send(OrderInPaymentorder(Row("256") + Row("\n      1\n    "))));
    EXPECT_EQ(fScript.PendingAnswers(), 0u);
    ASSERT_EQ(fScript.Questions().size(), 2u);
    EXPECT_EQ(fScript.Questions()[1].Caption, u"KelvaraBank");
    EXPECT_EQ(Files(), (std::vector<std::string>{"T0000517.CSV", "Z0000517.CSV"}));
}

// Field 4 of a domestic line names the target's bank: the code after "/" and an IBAN's bank code, where the
// last four characters would hold the "/" or name another bank; the last four characters of the text where
// it names neither.
TEST_F(PaymentOrderTest, DomesticBankCodeByFormOfAccount) {
    const struct {
        const char* Account;
        const char* Number;
        const char* Prefix;
        const char* Bank;
    } cases[] = {
        {"123/0300", "0000000123", "000000", "0300"},
        {"19-2000145399/0800", "2000145399", "000019", "0800"},
        {"123/08", "0000000123", "000000", "0008"},
        {"SK3112000000198742637541", "8742637541", "000019", "1200"},
        {"SK31 1200 0000 1987 4263 7541", "8742637541", "000019", "1200"},
        {"1234567890", "1234567890", "000000", "7890"},
        {"19-2000145399 0800", "2000145399", "000019", "0800"},
        {"12", "0000000012", "000000", "12"},
    };
    std::string rows, expected;
    for (const auto& c : cases) {
        rows += "<Row><PaymentType>1</PaymentType><Amount>1</Amount><TargetBankAccount>" + std::string(c.Account) +
                "</TargetBankAccount></Row>";
        expected += "\"2000145399\";\"" + std::string(c.Number) + "\";\"" + c.Prefix + "\";\"\";\"" + c.Bank +
                    "\";\"\";\"\";\"2026-05-18\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"2026-05-16\";\"\";1,00;\"Y\"\r\n";
    }
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"), expected);
}

// An order written by an XML tool puts values on lines of their own, indented: white space of any kind around a
// number, a date or a flag is no part of it.
TEST_F(PaymentOrderTest, WhiteSpaceAroundNumbersIsNoPartOfThem) {
    const std::string order =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PaymentOrder>\n"
        "  <SentDate>\n    20260516\n  </SentDate>\n  <DueDate>\t20260518\r\n</DueDate>\n"
        "  <BankAccount><BankAccount>19-2000145399/0800</BankAccount><CurrencyCode>EUR</CurrencyCode></BankAccount>\n"
        "  <Rows>\n"
        "    <Row>\n      <PaymentType>\n        1\n      </PaymentType>\n"
        "      <Amount>\n        1234.5\n      </Amount>\n      <Urgent>\n        0\n      </Urgent>\n"
        "      <TargetBankAccount>123/0300</TargetBankAccount>\n    </Row>\n"
        "    <Row><PaymentType>2</PaymentType><Amount>&#9;7&#160;</Amount>"
        "<ForeignIssue>\n        2\n      </ForeignIssue></Row>\n"
        "  </Rows>\n</PaymentOrder>\n";
    ASSERT_TRUE(Send(order)) << ToUtf8(fDriver->LastErrorMessageNV());
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"), DomesticLine("", "", "", "1234,50", "N"));
    EXPECT_NE(ReadFile(fDir / "Z0000517.CSV").find(";\"14\";7,00;"), std::string::npos);

    // what is no number is still told, without the white space around it
    EXPECT_FALSE(Send(OrderInPaymentorder("<Row><PaymentType>1</PaymentType><Amount>\n  12a\n</Amount></Row>")));
    EXPECT_EQ(fDriver->LastErrorMessageNV(), u"Platba č. 1: suma (Amount) \"12a\" nie je číslo.");
}

// Characters the file's code page cannot hold are written as the conversion writes them (the file stays byte for
// byte what it was), and the run's message names the row, the field and each character lost.
TEST_F(PaymentOrderTest, CharactersTheCodePageCannotHoldAreNamed) {
    const std::string rows =
        "<Row><PaymentType>1</PaymentType><Amount>1</Amount><TargetBankAccount>123/0300</TargetBankAccount>"
        "<Description>Ďakujeme \xF0\x9F\x98\x80 za\xE2\x80\x8B 日本 § 5</Description></Row>"
        "<Row><PaymentType>2</PaymentType><Amount>2</Amount><TargetBankAccount>DE89370400440532013000</TargetBankAccount>"
        "<TargetCompany><Name>山田</Name></TargetCompany><Description>ok</Description><ForeignIssue>3</ForeignIssue></Row>";
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    const String domestic = u"\"2000145399\";\"0000000123\";\"000000\";\"\";\"0300\";\"\";\"\";\"2026-05-18\";\"\";"
                            u"\"\";\"\";\"\";\"\";\"Dakujeme \U0001F600 za\u200B 日本 § 5\";\"\";\"2026-05-16\";\"\";"
                            u"1,00;\"Y\"\r\n";
    EXPECT_EQ(Utf8Bytes(ReadFile(fDir / "T0000517.CSV")), QRLEncoding::Convert(domestic, 1250));
    const String message = fDriver->LastErrorMessageNV();
    const String told =
        u"\r\n\r\nZnaky, ktoré kódová stránka platobného súboru nemá, sú v súbore zapísané ako \"?\" alebo "
        u"vynechané:\r\n"
        u"Platba č. 1, pole Description: \"\U0001F600\" (U+1F600), \"\u200B\" (U+200B), \"日\" (U+65E5), "
        u"\"本\" (U+672C)\r\n"
        u"Platba č. 2, pole TargetCompany.Name: \"山\" (U+5C71), \"田\" (U+7530)";
    ASSERT_GE(message.size(), told.size());
    EXPECT_EQ(message.substr(message.size() - told.size()), told) << ToUtf8(message);

    // a code page that holds them all has nothing to tell
    for (const auto& f : Files()) fs::remove(fDir / f);
    Settings({{u"SupportEncoding", {}, {}, true}, {u"ExportEncoding", {}, 1, {}}});
    ASSERT_TRUE(Send(OrderInPaymentorder(rows)));
    EXPECT_EQ(fDriver->LastErrorMessageNV().find(u"Znaky"), String::npos);
}

TEST_F(PaymentOrderTest, NothingToPay) {
    for (const std::string& xml :
         {std::string("<PaymentOrder><SentDate>20260516</SentDate></PaymentOrder>"), OrderInPaymentorder(""),
          OrderInPaymentorder("<!-- none -->text")}) {
        EXPECT_FALSE(Send(xml));
        EXPECT_TRUE(Files().empty());
        EXPECT_EQ(fDriver->LastErrorMessageNV(), u"");
    }
}

// ---- file names and code pages ------------------------------------------------------------------------------

TEST_F(PaymentOrderTest, FileNamesFromTheLabel) {
    struct Case {
        const char16_t* Setting; // nullptr: none, the default "0000"
        const char16_t* Extra;   // nullptr: not given by the host
        const char* Domestic;
    } cases[] = {{nullptr, nullptr, "T0000517.CSV"}, {u"A", nullptr, "00TA0517.CSV"}, {u" 7 ", nullptr, "00T70517.CSV"},
                 {u"AB", u"XYZW", "TXYZ0517.CSV"},   {u"AB", u"", "000T0517.CSV"}};
    for (const Case& c : cases) {
        fDriver = TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>();
        if (c.Setting) Settings({{u"FileNaming", String(c.Setting)}});
        else Settings({});
        if (c.Extra) fDriver->SetExtraProperty(u"FileNaming", c.Extra);
        for (const auto& f : Files()) fs::remove(fDir / f);
        ASSERT_TRUE(Send(OrderInPaymentorder(Row("1"))));
        EXPECT_EQ(Files(), std::vector<std::string>{c.Domestic});
    }
}

TEST_F(PaymentOrderTest, LabelsWithAFolderAreRefused) {
    fs::create_directory(fDir / "sub");
    for (const char16_t* label : {u"../x", u"sub/a", u"a\\b"}) {
        fDriver = TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>();
        Settings({});
        fDriver->SetExtraProperty(u"FileNaming", label);
        EXPECT_FALSE(Send(OrderInPaymentorder(Row("1"))));
        EXPECT_NE(fDriver->LastErrorMessageNV().find(u"nie je platný"), String::npos);
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(fDir / "sub"));

    // visual: the label confirmed in the dialog is checked too, and the person is told
    fDriver = TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>();
    Settings({{u"FileNaming", String(u"sub/a")}});
    fDriver->SetExtraProperty(u"RunVisual", u"A");
    SetInteractionScript(&fScript);
    fScript.Answer(mrOk); // label
    fScript.Answer(mrOk); // warning
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("1"))));
    ASSERT_EQ(fScript.Questions().size(), 2u);
    EXPECT_EQ(fScript.Questions()[1].MsgType, QRLMessageBox::mdWarning);
    EXPECT_TRUE(fs::is_empty(fDir / "sub"));
}

TEST_F(PaymentOrderTest, EveryCodePage) {
    // "§" survives the removal of diacritics and differs between the code pages
    const String line = u"\"2000145399\";\"0000000123\";\"000000\";\"\";\"0300\";\"\";\"\";\"2026-05-18\";\"\";\"\";\"\";"
                        u"\"\";\"\";\"§ 5\";\"\";\"2026-05-16\";\"\";10,00;\"Y\"\r\n";
    struct Case {
        std::vector<Setting> Settings;
        Integer CodePage;
    };
    const Case cases[] = {
        {{}, 1250},
        {{{u"SupportEncoding", {}, {}, true}, {u"ExportEncoding", {}, 0, {}}}, 1250},
        {{{u"SupportEncoding", {}, {}, true}, {u"ExportEncoding", {}, 1, {}}}, 65001},
        {{{u"SupportEncoding", {}, {}, true}, {u"ExportEncoding", {}, 2, {}}}, 28592},
        {{{u"SupportEncoding", {}, {}, true}, {u"ExportEncoding", {}, 3, {}}}, 852},
        {{{u"SupportEncoding", {}, {}, true}, {u"ExportEncoding", {}, 4, {}}}, 895},
        {{{u"SupportEncoding", {}, {}, true}, {u"ExportEncoding", {}, 5, {}}}, 1200},
        {{{u"SupportEncoding", {}, {}, false}, {u"ExportEncoding", {}, 5, {}}}, 1250},
        {{{u"SEPACheckEncoding", u"", {}, {}}}, 65001},
        {{{u"SEPACheckEncoding", u"", {}, {}}, {u"SEPAOrderEncoding", {}, 3, {}}}, 852},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.CodePage);
        fDriver = TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>();
        TQxParameters params;
        params.NewFromDataType(dtString, u"ExportPath")->SetAsString(S(fDir));
        for (const Setting& s : c.Settings) {
            if (s.Text) params.NewFromDataType(dtString, s.Name)->SetAsString(*s.Text);
            if (s.Number) params.NewFromDataType(dtInteger, s.Name)->SetAsInteger(*s.Number);
            if (s.Flag) params.NewFromDataType(dtBoolean, s.Name)->SetAsBoolean(*s.Flag);
        }
        TMemoryStream stream;
        params.SaveToStream(&stream);
        fDriver->InitDriverProperties(stream.Memory(), static_cast<Integer>(stream.Size()));
        fs::remove(fDir / "T0000517.CSV");
        ASSERT_TRUE(Send(OrderInPaymentorder(Row("1", "<Description>§ 5</Description>"))));
        const TBytes expected = QRLEncoding::Convert(line, c.CodePage);
        EXPECT_EQ(Utf8Bytes(ReadFile(fDir / "T0000517.CSV")), expected);
    }
}

// ---- existing files ---------------------------------------------------------------------------------------

TEST_F(PaymentOrderTest, NonVisualRunNeverOverwritesNorAsks) {
    WriteFile(fDir / "T0000517.CSV", "keep me");
    // no interaction script: any question would raise
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("1") + Row("2"))));
    EXPECT_EQ(Files(), std::vector<std::string>{"T0000517.CSV"}) << "the foreign file is not written either";
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"), "keep me");
    const String messages = fDriver->LastErrorMessageNV();
    EXPECT_EQ(messages, u"Súbor " + S(fDir / "T0000517.CSV") + u"\r\nuž existuje a nebol prepísaný.");
}

TEST_F(PaymentOrderTest, MissingExportFolderWritesNothing) {
    Settings({{u"ExportPath", S(fDir / "missing")}});
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("1") + Row("2"))));
    EXPECT_EQ(fDriver->LastErrorMessageNV(),
              u"Adresár " + S(fDir / "missing") + u"/ neexistuje, preto sa nedá v operácii pokračovať.");
    Settings({{u"ExportPath", String(u" ")}});
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("1") + Row("2"))));
    EXPECT_EQ(fDriver->LastErrorMessageNV(),
              u"Adresár pre platobné súbory (ExportPath) nie je zadaný, preto sa nedá v operácii pokračovať.");
    EXPECT_TRUE(Files().empty());
}

TEST_F(PaymentOrderTest, VisualRunAsksForLabelTypeAndOverwrite) {
    fDriver->SetExtraProperty(u"RunVisual", u"A");
    WriteFile(fDir / "Z0000517.CSV", "old");
    SetInteractionScript(&fScript);
    fScript.Answer(mrOk);  // label "0000"
    fScript.Answer(1);     // "Zahraničný" for the row without a type
    fScript.Answer(mrNo);  // do not overwrite ...
    fScript.Answer(mrOk);  // ... but the name offered again is kept
    fScript.Answer(mrYes); // overwrite after all ...
    fScript.Answer(mrYes); // ... and once more when the file is created
    fScript.Answer(mrOk);  // the success notice
    ASSERT_TRUE(Send(OrderInPaymentorder(Row("0"))));
    EXPECT_EQ(fScript.PendingAnswers(), 0u);
    const auto q = fScript.Questions();
    ASSERT_EQ(q.size(), 7u);
    EXPECT_EQ(q[0].Caption, u"Parametre výstupu");
    EXPECT_EQ(q[0].Text, u"Označenie súboru:\r\n0000");
    EXPECT_EQ(q[1].Caption, u"Voľba typu príkazu");
    EXPECT_EQ(q[1].Text.substr(0, 22), u"Tuzemský\r\nZahraničný\r\n");
    // the question names its file in its text, not only in its details
    const String asked = u"Súbor už existuje - má byť prepísaný?\r\n\r\n" + S(fDir / "Z0000517.CSV");
    EXPECT_EQ(q[2].Text, asked);
    EXPECT_EQ(q[2].DefaultButton, 2); // Enter keeps the file
    EXPECT_EQ(q[3].Text, u"Názov súboru:\r\nZ0000517.CSV");
    EXPECT_EQ(q[4].Text, asked);
    // the framework's question, under the application's title
    EXPECT_EQ(q[5].Caption, ApplicationTitle());
    EXPECT_EQ(q[5].Text, u"Súbor \"Z0000517.CSV\" existuje.\r\n\r\nSkutočne ho chcete prepísať?");
    EXPECT_EQ(q[5].MsgType, QRLMessageBox::mdConfirm);
    EXPECT_EQ(q[6].Caption, u"KelvaraBank");
    EXPECT_EQ(q[6].MsgType, QRLMessageBox::mdInformation);
    EXPECT_EQ(Files(), std::vector<std::string>{"Z0000517.CSV"});
    EXPECT_NE(ReadFile(fDir / "Z0000517.CSV"), "old");
    EXPECT_EQ(fDriver->LastErrorMessageNV(), u"");
}

// The second question, asked when the file is created, answered No: the run ends and nothing is written,
// the other file of the order neither.
TEST_F(PaymentOrderTest, TheSecondOverwriteQuestionAnsweredNoWritesNothing) {
    fDriver->SetExtraProperty(u"RunVisual", u"A");
    WriteFile(fDir / "Z0000517.CSV", "old");
    SetInteractionScript(&fScript);
    fScript.Answer(mrOk);  // label "0000"
    fScript.Answer(1);     // "Zahraničný" for the row without a type
    fScript.Answer(mrYes); // overwrite
    fScript.Answer(mrNo);  // ... but not when asked again
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("0") + Row("1"))));
    EXPECT_EQ(fScript.PendingAnswers(), 0u);
    ASSERT_EQ(fScript.Questions().size(), 4u);
    EXPECT_EQ(fScript.Questions()[3].Text, u"Súbor \"Z0000517.CSV\" existuje.\r\n\r\nSkutočne ho chcete prepísať?");
    EXPECT_EQ(Files(), std::vector<std::string>{"Z0000517.CSV"});
    EXPECT_EQ(ReadFile(fDir / "Z0000517.CSV"), "old");
}

// The same questions answered on the framework's message box itself: its buttons clicked, its keys pressed.
TEST_F(PaymentOrderTest, VisualRunAnsweredOnTheMessageBox) {
    fDriver->SetExtraProperty(u"RunVisual", u"A");
    WriteFile(fDir / "Z0000517.CSV", "old");
    // the user interface's context as the GUI project leaves it: the style manager (no style loaded)
    InitializeZelvorStylesACe();
    IPtr<IQxApplicationContext> ui(new TQxApplicationContext);
    Supports<IQxApplicationContextInternals>(ui)->RegisterExtension(
        IQxZelvorStyleManagerACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxZelvorStyleManagerACe)));
    SetStyleContext(ui);
    TFormScript boxes;
    // the label "0000" rubbed out and "12" typed
    boxes.Type(u"edInput", u"").Key(VK_BACK).Key(VK_BACK).Key(VK_BACK).Key(VK_BACK).Type(u"edInput", u"12");
    boxes.Click(u"btnOK");
    boxes.Click(u"rgChoices1").Click(u"btnOK");   // "Zahraničný"
    boxes.Key(VK_ESCAPE);                          // the success notice: Esc answers OK
    SetFormScript(&boxes);
    bool sent = false;
    try {
        sent = Send(OrderInPaymentorder(Row("0")));
    } catch (...) {
        SetFormScript(nullptr);
        throw;
    }
    SetFormScript(nullptr);
    SetStyleContext(nullptr);
    Supports<IQxDisposable>(ui)->Dispose();
    TStyleManager::SetStyle(nullptr);
    FinalizeZelvorStylesACe();
    ASSERT_TRUE(sent);
    EXPECT_EQ(boxes.PendingSteps(), 0u);
    ASSERT_EQ(boxes.Shown().size(), 3u);
    EXPECT_EQ(boxes.Shown()[0], u"Parametre výstupu (TQxInputDialog)");
    EXPECT_EQ(boxes.Shown()[1], u"Voľba typu príkazu (TChoiceDialogForm)");
    EXPECT_EQ(boxes.Shown()[2], u"KelvaraBank (TQCLMessageBoxForm)");
    // the typed label names the new file; the file of the old label stays as it was
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(ReadFile(fDir / "Z0000517.CSV"), "old");
    EXPECT_EQ(files, (std::vector<std::string>{"0Z120517.CSV", "Z0000517.CSV"}));
}

TEST_F(PaymentOrderTest, VisualCancelsWriteNothing) {
    fDriver->SetExtraProperty(u"RunVisual", u"A");
    SetInteractionScript(&fScript);
    fScript.Answer(mrCancel); // label
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("0"))));
    fScript.Answer(mrOk); // label
    fScript.Answer(-1);   // no payment type chosen
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("0"))));
    EXPECT_TRUE(Files().empty());

    WriteFile(fDir / "T0000517.CSV", "old");
    fScript.Answer(mrOk);     // label; no choice: the row is domestic
    fScript.Answer(mrCancel); // overwrite?
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("1"))));
    EXPECT_EQ(ReadFile(fDir / "T0000517.CSV"), "old");

    // the foreign file exists, the domestic one does not: cancelling the question writes neither
    fs::remove(fDir / "T0000517.CSV");
    WriteFile(fDir / "Z0000517.CSV", "old");
    fScript.Answer(mrOk);     // label
    fScript.Answer(mrCancel); // overwrite the foreign file?
    EXPECT_FALSE(Send(OrderInPaymentorder(Row("1") + Row("2"))));
    EXPECT_EQ(Files(), std::vector<std::string>{"Z0000517.CSV"});
    EXPECT_EQ(ReadFile(fDir / "Z0000517.CSV"), "old");
    EXPECT_EQ(fScript.PendingAnswers(), 0u);
}

TEST_F(PaymentOrderTest, CommandRunsForEachWrittenFile) {
    const fs::path script = fDir / "after.sh";
    WriteFile(script, "#!/bin/sh\necho \"$1\" >> \"$2\"\n");
    ::chmod(script.c_str(), 0700);
    const fs::path log = fDir / "log.txt";
    Settings({{u"RunAfterExport", S(script) + u" %3 " + S(log)}});
    ASSERT_TRUE(Send(OrderInPaymentorder(Row("1"))));
    EXPECT_EQ(ReadFile(log), "T0000517.CSV\n");
    fs::remove(fDir / "T0000517.CSV");
    ASSERT_TRUE(Send(OrderInPaymentorder(Row("1") + Row("2"))));
    EXPECT_EQ(ReadFile(log), "T0000517.CSV\nT0000517.CSV\nZ0000517.CSV\n");
}

// ---- through the export bodies ----------------------------------------------------------------------------

TEST_F(PaymentOrderTest, NonVisualRunThroughTheExportBodies) {
    SetHBDriver(TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>());
    TQxParameters params;
    params.NewFromDataType(dtString, u"ExportPath")->SetAsString(S(fDir));
    TMemoryStream stream;
    params.SaveToStream(&stream);
    EXPECT_EQ(HBDExport::InitDriverProperties(static_cast<const Byte*>(stream.Memory()),
                                              static_cast<Integer>(stream.Size())),
              1);
    EXPECT_EQ(HBDExport::SetExtraProperty(u"FileNaming", u"K"), 1);

    const TBytes nothing = Utf8Bytes(OrderInPaymentorder(""));
    EXPECT_EQ(HBDExport::SendPaymentOrder(nothing.data(), static_cast<Integer>(nothing.size())), 0);
    // a charges code that is no number stops the run
    const TBytes bad = Utf8Bytes(OrderInPaymentorder(
        "<Row><PaymentType>2</PaymentType><Amount>-7.5</Amount><ForeignIssue>x</ForeignIssue></Row>"));
    EXPECT_EQ(HBDExport::SendPaymentOrder(bad.data(), static_cast<Integer>(bad.size())), 0);
    EXPECT_TRUE(Files().empty());
    const TBytes order = Utf8Bytes(OrderInPaymentorder(
        "<Row><PaymentType>2</PaymentType><Amount>-7.5</Amount><ForeignIssue>7</ForeignIssue></Row>"));
    EXPECT_EQ(HBDExport::SendPaymentOrder(order.data(), static_cast<Integer>(order.size())), 1);
    EXPECT_EQ(Files(), std::vector<std::string>{"00ZK0517.CSV"});
    EXPECT_NE(ReadFile(fDir / "00ZK0517.CSV").find(";\"15\";-7,50;"), std::string::npos);
    // a second run finds the file and leaves it
    EXPECT_EQ(HBDExport::SendPaymentOrder(order.data(), static_cast<Integer>(order.size())), 0);
    SetHBDriver(nullptr);
}

} // namespace
