// The driver base, the bank driver's own answers, the bank table and the country rules, in process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <memory>

#include "controls/uQCLDialogs.h"
#include "driver/iHBD.h"
#include "driver/uHBDConsts.h"
#include "driver/uKelvaraBank.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQxCheckBox.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQxComboBox.h"
#include "controls/uQxDirectoryEdit.h"
#include "controls/uQxEdit.h"
#include "controls/uQxRadioGroup.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLFileNameEdit.h"
#include "controls/uQCLPageControl.h"
#include "controls/uQCLRadioGroup.h"
#include "driver/uKelvaraBankPropertiesDialog.h"
#include "platform/vcl/Forms.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Interaction.h"
#include "runtime/uQRLStringList.h"
#include "xmldoc/uXML.h"

// Checks the bank table and the rules built on it first, then the driver and its settings dialog,
// through direct calls. Tests run the Initialize functions of the units they lean on before using
// them, since tables, parameter streams and dialogs are set up there. Settings travel as a
// TQxParameters list: it is serialised to bytes, handed to InitDriverProperties, which keeps the
// block and puts a marker into it, and read back with LoadProperties. EditProperties takes the
// same block through the dialog and back. Modal dialogs are answered by a script installed through
// a free function, so a script has to be detached before its object ends.
void InitializeRtladomxmldom();
void FinalizeRtladomxmldom();

namespace {

// ---- bank table ------------------------------------------------------------------------------------------

TEST(BankTable, TellingRows) {
    EXPECT_EQ(HBDBankCode(hbbKelv_CZ), u"7910");
    EXPECT_EQ(HBDBankBIC(hbbKelv_CZ), u"KELVCZPX");
    EXPECT_EQ(HBDBankName(hbbKelv_CZ), u"Kelvara Bank");
    EXPECT_EQ(HBDBankName(hbbNone), u"<Žiadna>");
    EXPECT_EQ(HBDBankCode(hbbNone), u"");
    // The text XXXX is an ordinary table value here; being four characters long, it also passes
    // the length check in the loop below.
    EXPECT_EQ(HBDBankCode(hbbBNP_CZ), u"XXXX");
    EXPECT_EQ(HBDBankBIC(hbbFio_CZ), u"");
    EXPECT_EQ(HBDBankCode(hbbmBank_CZ), u"6210");
    EXPECT_EQ(HBDBankBIC(hbbCantonalBank_CH), u"KBXXCHXX");
    EXPECT_EQ(HBDBankName(hbbBTV_AT), u"BTV (AT)");
    EXPECT_EQ(static_cast<Integer>(hbbFio_SK), 59);
    // The last row is hbbFio_SK at 59, so 60 is the first value past the table. It has to fail the
    // assertion rather than read beyond the rows.
    EXPECT_THROW(HBDBankCode(static_cast<TQxHBDBank>(60)), EAssertionFailed);
    // every row but the placeholder and the Swiss and Austrian ones has a four-character code
    for (Integer i = 1; i < HBDBankCount; ++i) {
        const auto bank = static_cast<TQxHBDBank>(i);
        // The skip is a range over enum values, so it relies on the Swiss banks and hbbBTV_AT
        // standing next to each other. A bank inserted between them would silently escape the
        // checks below.
        if (i >= hbbCreditSuisse_CH && i <= hbbBTV_AT) continue;
        EXPECT_EQ(HBDBankCode(bank).size(), 4u) << i;
        // An empty BIC is allowed, as hbbFio_CZ shows above; a BIC that is present has the
        // eight-character form without a branch part.
        EXPECT_TRUE(HBDBankBIC(bank).empty() || HBDBankBIC(bank).size() == 8u) << i;
        EXPECT_FALSE(HBDBankName(bank).empty()) << i;
    }
}

// The BIC is settled when the unit starts, not at each lookup, so every case fixes the clock first
// and then runs InitializeiHBD. The whole part of a TDateTime counts days and the fraction is the
// time of day: 42161.5 is noon on the last day of the old BIC, and 42162 is the midnight from
// which the new one holds.
TEST(BankTable, ExpobankBICFollowsTheDateOfStart) {
    struct Case {
        TDateTime Today;
        const char16_t* BIC;
    } cases[] = {{42161.5, u"SOLACZPP"}, {42162, u"EXPNCZPP"}, {45000, u"EXPNCZPP"}};
    for (const Case& c : cases) {
        SetFixedNow(c.Today);
        InitializeiHBD();
        EXPECT_EQ(HBDBankBIC(hbbExpobank_CZ), c.BIC) << c.Today;
        FinalizeiHBD();
    }
    ClearFixedNow();
    // No start-up runs between the last case and this lookup, so the table must still answer after
    // FinalizeiHBD. The case list therefore has to end with a day on which the new BIC holds.
    EXPECT_EQ(HBDBankBIC(hbbExpobank_CZ), u"EXPNCZPP");
}

// One array is reused for all countries on purpose. It holds 34 Czech banks when the Slovak list
// is asked for, and a size of 15 afterwards shows that a known country replaces the content
// instead of adding to it.
TEST(BankTable, BanksForCountry) {
    TQxHBDBankArray banks;
    CFxHBDBankCommon::BanksForCountry(u"CZ", banks);
    ASSERT_EQ(banks.size(), 34u);
    // The positions are checked as well as the size, because the order of the list is part of the
    // result.
    EXPECT_EQ(banks.front(), hbbABN_CZ);
    EXPECT_EQ(banks[23], hbbZIBA_CZ);
    EXPECT_EQ(banks[24], hbbCNB_CZ);
    EXPECT_EQ(banks.back(), hbbEquaBank_CZ);

    CFxHBDBankCommon::BanksForCountry(u"SK", banks);
    ASSERT_EQ(banks.size(), 15u);
    EXPECT_EQ(banks.front(), hbbOTP_SK);
    EXPECT_EQ(banks[13], hbbPrimaBanka_SK);
    EXPECT_EQ(banks.back(), hbbSber_SK);

    CFxHBDBankCommon::BanksForCountry(u"CH", banks);
    // The Swiss list also carries the Austrian bank, which is why IsBankForCountry accepts
    // hbbBTV_AT for CH while AT itself is an unknown country.
    EXPECT_EQ(banks, (TQxHBDBankArray{hbbCreditSuisse_CH, hbbUBS_CH, hbbPostFinance_CH, hbbCantonalBank_CH, hbbBTV_AT}));

    // an unknown country leaves the array as it was
    for (const char16_t* other : {u"cz", u"AT", u""}) {
        CFxHBDBankCommon::BanksForCountry(other, banks);
        EXPECT_EQ(banks.size(), 5u) << ToUtf8(other);
    }
}

// Membership follows the country's list and not the suffix of the enum name: hbbFio_SK and
// hbbDexia_SK are refused for SK, hbbERBBank_CZ and hbbCitfin_CZ for CZ. The country code is
// compared with regard to case, so "cz" matches nothing.
TEST(BankTable, IsBankForCountry) {
    struct Case {
        const char16_t* Country;
        TQxHBDBank Bank;
        bool Expected;
    } cases[] = {
        {u"CZ", hbbKelv_CZ, true},     {u"cz", hbbKelv_CZ, false},   {u"SK", hbbFio_SK, false},
        {u"CZ", hbbFio_CZ, true},      {u"SK", hbbSber_SK, true},    {u"CZ", hbbOTP_SK, false},
        {u"CH", hbbBTV_AT, true},      {u"CZ", hbbNone, false},      {u"SK", hbbDexia_SK, false},
        {u"CZ", hbbERBBank_CZ, false}, {u"CZ", hbbCitfin_CZ, false}, {u"XX", hbbKelv_CZ, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFxHBDBankCommon::IsBankForCountry(c.Country, c.Bank), c.Expected)
            << ToUtf8(c.Country) << " " << int(c.Bank);
}

// ---- country and payment-type rules ----------------------------------------------------------------------

TEST(HBDriverCommon, CountryRules) {
    EXPECT_EQ(CFxHBDriverCommon::HBDCountry(), hcCzech);
    EXPECT_EQ(HBDCountryCode(hcCzech), u"CZ");
    EXPECT_EQ(HBDCountryCode(hcSlovak), u"SK");
    EXPECT_EQ(HBDCountryCode(hcSwitzer), u"CH");
    // The value 3 belongs to no country, and the lookup asserts instead of answering with an empty
    // code.
    EXPECT_THROW(HBDCountryCode(static_cast<TQxHBDCountry>(3)), EAssertionFailed);
    // a Czech driver library in the Slovak build
    EXPECT_FALSE(CFxHBDriverCommon::IsDriverUsedInHomeLand());
}

// The result says whether the decision is left to the driver, and the second argument carries the
// answer only when it is not. Type 0 returns true; type 1 returns false and sets local to true;
// types 2, 7 and even 255 return false with local false, so an unfamiliar type counts as not
// local.
TEST(HBDriverCommon, LocalPaymentAccordingDriver) {
    struct Case {
        Byte Type;
        bool DriverDecides;
        bool Local;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {7, false, false}, {255, false, false}};
    for (const Case& c : cases) {
        bool local = false;
        EXPECT_EQ(CFxHBDriverCommon::LocalPaymentAccordingDriver(static_cast<TQxPaymentOrderType>(c.Type), local),
                  c.DriverDecides)
            << int(c.Type);
        // With a result of true the argument has no meaning, so it is compared only for the types
        // that are decided here.
        if (!c.DriverDecides) {
            EXPECT_EQ(local, c.Local) << int(c.Type);
        }
    }
    // the driver's own decision is left alone
    bool untouched = true;
    // The variable starts as true because a stray write of false would not show on one that was
    // false already.
    EXPECT_TRUE(CFxHBDriverCommon::LocalPaymentAccordingDriver(potAutomatic, untouched));
    EXPECT_TRUE(untouched);
}

TEST(HBDriverCommon, TablesOfTheUnitStartUp) {
    InitializeuHBDConsts();
    // The home country is the Czech one, so the count agrees with the 34 banks that
    // BanksForCountry gives for CZ.
    EXPECT_EQ(HomeCountryBanks().size(), 34u);
    EXPECT_EQ(HomeCountryBanks()[9], hbbKelv_CZ);
    EXPECT_EQ(SEPAExportOptions()[3], u"SEPA ISO XML pre všetky zahraničné príkazy");
    EXPECT_EQ(SEPAStatementOptions()[2], u"Používať oba formáty naraz");
    EXPECT_EQ(SEPAMessageVersions()[1], u"pain.001.001.03");
    // a second start-up does not pile up the banks
    InitializeuHBDConsts();
    EXPECT_EQ(HomeCountryBanks().size(), 34u);
    // Finalising empties the bank list, so HomeCountryBanks may be relied on only between start-up
    // and finalisation.
    FinalizeuHBDConsts();
    EXPECT_TRUE(HomeCountryBanks().empty());
}

class AutomaticPaymentTypeTest : public ::testing::Test {
protected:
    // The DOM unit has to be started before Order makes its first document, and it is finalised
    // again after each test.
    void SetUp() override { InitializeRtladomxmldom(); }
    void TearDown() override { FinalizeRtladomxmldom(); }

    // Parses the text into a new document. The XML goes in as raw bytes, so the parser sees
    // exactly what the case wrote.
    static IPtr<IQxXMLDOMDocument> Order(const std::string& AXml) {
        IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
        const TBytes bytes(AXml.begin(), AXml.end());
        doc->LoadFromBytes(bytes, true);
        return doc;
    }
};

// A row leaves its type open when PaymentType is absent, is 0 or does not read as an integer, and
// one such row is enough for true. In the third case the first row has type 2, yet the second
// row's 0 decides. With no rows at all nothing is open and the answer is false.
TEST_F(AutomaticPaymentTypeTest, SomeRowLeavesTheTypeOpen) {
    struct Case {
        const char* Rows;
        bool Expected;
    } cases[] = {
        {"<Row><PaymentType>1</PaymentType></Row><Row><PaymentType>2</PaymentType></Row>", false},
        {"<Row><PaymentType>1</PaymentType></Row><Row><Amount>5</Amount></Row>", true}, // absent
        {"<Row><PaymentType>2</PaymentType></Row><Row><PaymentType>0</PaymentType></Row>", true},
        {"<Row><PaymentType>x</PaymentType></Row>", true}, // not an integer
        {"", false},                                      // no rows
        // only elements are rows: a comment or text between them leaves no type open
        {"<Row><PaymentType>1</PaymentType></Row><!-- next --><Row><PaymentType>2</PaymentType></Row>", false},
        {"<Row><PaymentType>1</PaymentType></Row>loose text<?pi x?>", false},
    };
    for (const Case& c : cases) {
        // SentDate stands in front of Rows so that the search has to find Rows by its name and
        // cannot simply take the first child.
        const std::string xml = std::string("<?xml version=\"1.0\"?><Order><SentDate>2024-01-02</SentDate><Rows>") +
                                c.Rows + "</Rows></Order>";
        IPtr<IQxXMLDOMDocument> doc = Order(xml);
        EXPECT_EQ(CFxHBDriverCommon::IsThereAutomaticPaymentType(doc), c.Expected) << c.Rows;
        // the caller's cursor stays where it was
        EXPECT_EQ(doc->GetElementName(), u"Order");
    }
    // The row has no PaymentType and would count as open inside Rows. Directly under Order it is
    // not looked at, so the answer is false.
    EXPECT_FALSE(CFxHBDriverCommon::IsThereAutomaticPaymentType(Order("<Order><Row/></Order>")));
}

// ---- the driver base through the bank driver -------------------------------------------------------------

class DriverTest : public ::testing::Test {
protected:
    // The parameter units come first because the driver reads and writes its block as a parameter
    // stream. Each test starts with a new driver whose block is still empty.
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
        fDriver = TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>();
    }

    // The properties block as a parameter list.
    std::unique_ptr<TQxParameters> Block() {
        auto params = std::make_unique<TQxParameters>();
        fDriver->LoadProperties(params.get());
        return params;
    }

    // Gives the bytes in the form InitDriverProperties takes, and also a form in which two
    // parameter lists can be compared as a whole.
    static TBytes Serialise(TQxParameters* AParams) {
        TMemoryStream stream;
        AParams->SaveToStream(&stream);
        TBytes bytes(static_cast<size_t>(stream.Size()));
        // Saving leaves the position at the end of the stream, so without going back to the start
        // there would be nothing to read.
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        return bytes;
    }

    void HandIn(const TBytes& ABytes) {
        fDriver->InitDriverProperties(ABytes.data(), static_cast<Integer>(ABytes.size()));
    }

    // Owned by the fixture; a test may assign a new driver here to drop everything the old one has
    // collected.
    std::unique_ptr<TQxKelvaraBankHBDriver> fDriver;
};

TEST_F(DriverTest, OwnAnswers) {
    EXPECT_EQ(fDriver->GetDriverName(), u"KelvaraBank");
    EXPECT_EQ(fDriver->GetDriverID(), StringToGUID(u"{AA4E306B-BA32-49C9-A5F0-AD53626A2511}"));
    EXPECT_EQ(fDriver->GetBankInfo(), 10);
    EXPECT_EQ(fDriver->GetSupportedStructureID(), 1);
    EXPECT_EQ(fDriver->GetWhoIsWho(), 37004);
    EXPECT_EQ(fDriver->PaymentOrderSupportedUFs()->Count(), 0);
    // A new driver has no bytes in its block, not even the marker, which first appears with
    // InitDriverProperties.
    EXPECT_EQ(fDriver->Properties()->Size(), 0);
    EXPECT_EQ(fDriver->ReceivedData()->Size(), 0);
    EXPECT_EQ(fDriver->ClassName(), u"TQxKelvaraBankHBDriver");
    EXPECT_TRUE(fDriver->Is<TQxCustomHBDriver>());
}

TEST_F(DriverTest, ExtraPropertyGivenAgainChangesNothing) {
    // every value is appended, and a lookup finds the first of a name (compared without regard to case)
    struct Step {
        const char16_t* Name;
        const char16_t* Value;
        bool Visual;
    };
    // The first step stores N, and both later steps append an A behind it. Each lookup still stops
    // at the N, also when the name was given in lower case, so IsRunVisual stays false throughout.
    for (const Step& step : {Step{u"RunVisual", u"N", false}, Step{u"RunVisual", u"A", false},
                             Step{u"runvisual", u"A", false}}) {
        fDriver->SetExtraProperty(step.Name, step.Value);
        EXPECT_EQ(fDriver->IsRunVisual(), step.Visual) << ToUtf8(step.Name) << "=" << ToUtf8(step.Value);
    }
    EXPECT_EQ(fDriver->ExtraParameters()->Count(), 3);

    fDriver->SetExtraProperty(u"ImportFile", u"/in/v.txt");
    fDriver->SetExtraProperty(u"ImportFile", u"");
    // The empty second value does not clear the first one, and both entries count: three from the
    // steps above and two here make five.
    EXPECT_EQ(fDriver->ExtraParameters()->ParamAsString(u"ImportFile", u"?"), u"/in/v.txt");
    EXPECT_EQ(fDriver->ExtraParameters()->Count(), 5);
}

TEST_F(DriverTest, RunVisualOnlyForExactlyA) {
    EXPECT_FALSE(fDriver->IsRunVisual()); // never set
    for (const char16_t* value : {u"a", u"A ", u"Y", u"", u"1"}) {
        // A new driver is needed for each value. On the old one the first RunVisual entry would go
        // on answering, and the later values would never be tried.
        fDriver = TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>();
        fDriver->SetExtraProperty(u"RunVisual", value);
        EXPECT_FALSE(fDriver->IsRunVisual()) << ToUtf8(value);
    }
}

TEST_F(DriverTest, EmptyBlockGetsTheNonVisualMarker) {
    // A null buffer is accepted together with size 0 and stands for an empty block; with any other
    // size it is refused, as BadBufferIsRefusedBeforeTheBlockChanges shows.
    fDriver->InitDriverProperties(nullptr, 0);
    auto block = Block();
    ASSERT_EQ(block->Count(), 1);
    TQxParameter* marker = block->ParamByName(u"SupportNonVisualExecution");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->DataType(), dtInteger);
    EXPECT_EQ(marker->AsInteger(), 11);
}

TEST_F(DriverTest, HandedInBlockKeepsItsSettingsAndGetsTheMarker) {
    TQxParameters settings;
    settings.NewFromDataType(dtString, u"FileNaming")->SetAsString(u"A1");
    settings.NewFromDataType(dtString, u"ExportPath")->SetAsString(u"/out/platby");
    // The list brings its own marker with the value 3. The driver has to overwrite it with 11 and
    // not add a second one, so the count stays at three.
    settings.NewFromDataType(dtInteger, u"SupportNonVisualExecution")->SetAsInteger(3);
    HandIn(Serialise(&settings));

    auto block = Block();
    EXPECT_EQ(block->Count(), 3);
    EXPECT_EQ(block->ParamAsString(u"FileNaming", u""), u"A1");
    EXPECT_EQ(block->ParamAsString(u"ExportPath", u""), u"/out/platby");
    EXPECT_EQ(block->ParamAsInteger(u"SupportNonVisualExecution", 0), 11);
}

TEST_F(DriverTest, BlockThatIsNoParameterStreamIsKeptAsHandedIn) {
    const TBytes garbage{0x13, 0x37, 0x00, 0xFF, 0x42, 0x42, 0x42};
    // The bytes are stored before they are read as parameters, so the exception leaves the new
    // block in place and does not bring back the earlier one.
    EXPECT_ANY_THROW(HandIn(garbage));
    ASSERT_EQ(fDriver->Properties()->Size(), static_cast<Int64>(garbage.size()));
    TBytes back(garbage.size());
    fDriver->Properties()->SetPosition(0);
    fDriver->Properties()->ReadBuffer(back.data(), static_cast<Int64>(back.size()));
    EXPECT_EQ(back, garbage);
}

TEST_F(DriverTest, BadBufferIsRefusedBeforeTheBlockChanges) {
    fDriver->InitDriverProperties(nullptr, 0);
    const Int64 size = fDriver->Properties()->Size();
    // Here the arguments are checked before anything is stored, unlike with an unreadable block,
    // so the size afterwards is that of the block set above.
    EXPECT_THROW(fDriver->InitDriverProperties(nullptr, 4), EAssertionFailed);
    const Byte one = 1;
    EXPECT_THROW(fDriver->InitDriverProperties(&one, -1), EAssertionFailed);
    EXPECT_EQ(fDriver->Properties()->Size(), size);
}

TEST_F(DriverTest, LoadAndSaveProperties) {
    TQxParameters params;
    params.NewFromDataType(dtString, u"stale")->SetAsString(u"x");
    // Loading clears the caller's list first, even when the block is empty, so the stale entry
    // must be gone.
    fDriver->LoadProperties(&params); // empty block
    EXPECT_EQ(params.Count(), 0);

    params.NewFromDataType(dtString, u"ImportPath")->SetAsString(u"/in");
    params.NewFromDataType(dtInteger, u"CSVType")->SetAsInteger(1);
    fDriver->SaveProperties(&params);
    // loading twice into the same list gives the block once
    TQxParameters loaded;
    fDriver->LoadProperties(&loaded);
    fDriver->LoadProperties(&loaded);
    // Two entries and not four, because each load starts from a cleared list. There is no marker
    // among them either: InitDriverProperties puts it in, SaveProperties writes the list as it is
    // given.
    EXPECT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.ParamAsString(u"ImportPath", u""), u"/in");
    EXPECT_EQ(loaded.ParamAsInteger(u"CSVType", 0), 1);
}

class EditPropertiesTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InitializeQCLDialogs();
        // The script has to be in place before a test calls EditProperties, and it starts without
        // answers; each test adds the ones it expects to use.
        SetInteractionScript(&fScript);
        TQxParameters settings;
        settings.NewFromDataType(dtString, u"RunAfterExport")->SetAsString(u"copy %1 /archive/");
        settings.NewFromDataType(dtBoolean, u"TrimZeros")->SetAsBoolean(false);
        HandIn(Serialise(&settings));
        // Taken after the block was handed in, so the marker is already part of it. Reading the
        // list and serialising it again, as the tests do, compares like with like.
        fBefore = Serialise(Block().get());
    }
    void TearDown() override {
        // Detached here because the script is a member of the fixture and ends with it.
        SetInteractionScript(nullptr);
        FinalizeQCLDialogs();
    }
    TInteractionScript fScript;
    TBytes fBefore;
};

TEST_F(EditPropertiesTest, CancelledDialogChangesNothing) {
    fScript.Answer(mrCancel);
    fDriver->EditProperties();
    EXPECT_EQ(Serialise(Block().get()), fBefore);
    ASSERT_EQ(fScript.Questions().size(), 1u);
    EXPECT_EQ(fScript.Questions()[0].Kind, TInteractionKind::ikModalDialog);
    // A modal dialog is recorded under its class name, which shows that the driver opened its own
    // dialog.
    EXPECT_EQ(fScript.Questions()[0].Text, u"TQxKelvaraBankPropertiesDialog");
}

TEST_F(EditPropertiesTest, ConfirmedDialogKeepsEverySetting) {
    fScript.Answer(mrOk);
    fDriver->EditProperties();
    auto block = Block();
    EXPECT_EQ(block->ParamAsString(u"RunAfterExport", u""), u"copy %1 /archive/");
    EXPECT_FALSE(block->ParamAsBoolean(u"TrimZeros", true));
    // a setting the dialog does not edit stays; the dialog writes its own with their defaults
    EXPECT_EQ(block->ParamAsInteger(u"SupportNonVisualExecution", 0), 11);
    // The block handed in had no FileNaming, so this value can only come from the dialog's
    // default.
    EXPECT_EQ(block->ParamAsString(u"FileNaming", u""), u"0000");
    EXPECT_EQ(block->ParamAsString(u"ImportFileExt", u""), u"TXT");
    EXPECT_FALSE(block->ParamAsBoolean(u"SupportEncoding", true));
}

TEST_F(EditPropertiesTest, EditedValuesReachTheBlock) {
    // The interaction script would answer the dialog as a whole. It is taken away so that the form
    // script can type into the field and press the button itself.
    SetInteractionScript(nullptr);
    TFormScript forms;
    forms.Type(u"edRunBeforeImport", u"prepare").Click(u"btnOK");
    SetFormScript(&forms);
    fDriver->EditProperties();
    // The form script is a local object and must be detached before the test returns.
    SetFormScript(nullptr);
    auto block = Block();
    EXPECT_EQ(block->ParamAsString(u"RunBeforeImport", u""), u"prepare");
    EXPECT_EQ(block->ParamAsString(u"RunAfterExport", u""), u"copy %1 /archive/");
    EXPECT_FALSE(block->ParamAsBoolean(u"TrimZeros", true));
}

TEST_F(EditPropertiesTest, NobodyToAskIsAFailure) {
    // the script has no answer: the process cannot show the dialog
    EXPECT_THROW(fDriver->EditProperties(), ENonInteractive);
    // The failure comes before anything is saved, so the block is the same as before the call.
    EXPECT_EQ(Serialise(Block().get()), fBefore);
}

TEST(PropertiesDialog, LoadsDefaultsAndAddsTheMissingAfterProcessValues) {
    InitializeuParams();
    TQxParameters in;
    TQxKelvaraBankPropertiesDialog dialog(nullptr);
    // Loading also writes to the list it is given: the two after-process values are added when
    // they are missing, while the other defaults go only into the controls.
    dialog.LoadingProperties(&in);
    // the two after-process values are added to the given list with their defaults, nothing else
    ASSERT_EQ(in.Count(), 2);
    EXPECT_EQ(in.Member(0)->Name(), u"StatementFileAfterProcess");
    EXPECT_EQ(in.Member(0)->GetDataType(), dtInteger);
    EXPECT_EQ(in.Member(0)->GetAsInteger(), 0);
    EXPECT_EQ(in.Member(1)->Name(), u"StatementFileMoveToDirectory");
    EXPECT_EQ(in.Member(1)->GetDataType(), dtString);
    EXPECT_EQ(in.Member(1)->GetAsString(), u"");
    EXPECT_EQ(dialog.edFileNaming->Text(), u"0000");
    EXPECT_EQ(dialog.edStatementFileExt->Text(), u"TXT");
    EXPECT_TRUE(dialog.chkTrimZeros->Checked());
    EXPECT_TRUE(dialog.chkRecogniseBankAccount->Checked());
    EXPECT_EQ(dialog.rgCSVType->ItemIndex(), 0);
    EXPECT_EQ(dialog.cbStatementFileAfterProcess->ItemIndex(), 0);
    // With choice 0 the file is not moved, so the folder field is locked; the tests below find it
    // open with choice 1.
    EXPECT_TRUE(dialog.edStatementFileMoveToDirectory->ReadOnly());
    EXPECT_EQ(dialog.Caption(), u"KelvaraBank - nastavenie parametrov");
    EXPECT_EQ(dialog.edFileNaming->MaxLength(), 4);
    // pictures of both tabs, to be looked at
    const std::filesystem::path pictures =
        std::filesystem::temp_directory_path() / ("kb_properties_dialog_" + std::to_string(::getpid()));
    // The process number in the folder name keeps runs that go on at the same time from writing
    // over each other's pictures.
    std::filesystem::create_directories(pictures);
    dialog.Show();
    SaveControlPicture(&dialog, FromUtf8((pictures / "statements.png").string()));
    // The qualified name calls the method of TQVclPageControl itself, so an override in a derived
    // page control would not run.
    dialog.pgcMain->TQVclPageControl::SetActivePage(dialog.tabExport);
    SaveControlPicture(&dialog, FromUtf8((pictures / "payments.png").string()));
    dialog.SetVisible(false);
    EXPECT_FALSE(dialog.tabSignature->TabVisible());
    TQxParameters out;
    dialog.SavingProperties(&out);
    const std::vector<String> order = {u"RollComboEdits", u"SupportEncoding", u"ImportEncoding", u"ExportEncoding",
                                       u"SupportDefaultImportFileName", u"DefaultImportFileName",
                                       u"SupportExportSignature", u"StatementFileAfterProcess",
                                       u"StatementFileMoveToDirectory", u"ExportPath", u"RunAfterExport",
                                       u"FileNaming", u"ImportPath", u"RunBeforeImport", u"TrimZeros",
                                       u"RecogniseOwnBankAccount", u"ImportFileExt", u"CSVType"};
    // The sizes must agree before the loop starts, since it counts by the saved list but also
    // indexes the list of expected names.
    ASSERT_EQ(out.Count(), Integer(order.size()));
    for (Integer i = 0; i < out.Count(); ++i) EXPECT_EQ(out.Member(i)->Name(), order[size_t(i)]);
}

// A driver dialog that signs its payment orders.
class TSigningPropertiesDialog : public TQxKelvaraBankPropertiesDialog {
public:
    using TQxKelvaraBankPropertiesDialog::TQxKelvaraBankPropertiesDialog;
    // A virtual call made while the base constructor runs would not reach this override, so the
    // dialog has to ask after construction for the answer to have an effect.
    bool SupportsExportSignature() override { return true; }
};

TEST(PropertiesDialog, TheSignatureTabAndTheUsersCertificateStoresComeWithSigning) {
    InitializeuParams();
    TQxParameters in;
    TQxKelvaraBankPropertiesDialog plain(nullptr);
    plain.LoadingProperties(&in);
    EXPECT_FALSE(plain.tabSignature->TabVisible());
    // The certificate stores stay null for a dialog that does not sign, so code using them has to
    // expect that.
    EXPECT_EQ(plain.CertSystemStores(), nullptr);
    TSigningPropertiesDialog signing(nullptr);
    signing.LoadingProperties(&in);
    EXPECT_TRUE(signing.tabSignature->TabVisible());
    EXPECT_TRUE(signing.tabExportSignature->TabVisible());
    EXPECT_NE(signing.CertSystemStores(), nullptr);
}

TEST(PropertiesDialog, MovingWithoutAFolderKeepsTheDialogOpen) {
    InitializeuParams();
    InitializeQCLDialogs();
    TInteractionScript script;
    SetInteractionScript(&script);
    TQxParameters in;
    in.NewFromDataType(dtInteger, u"StatementFileAfterProcess")->SetAsInteger(1);
    // A folder of blanks only counts as not filled in, so Validate has to warn although the text
    // is not empty.
    in.NewFromDataType(dtString, u"StatementFileMoveToDirectory")->SetAsString(u"  ");
    TQxKelvaraBankPropertiesDialog dialog(nullptr);
    dialog.LoadingProperties(&in);
    EXPECT_FALSE(dialog.edStatementFileMoveToDirectory->ReadOnly());
    script.Answer(mrOk); // the warning
    EXPECT_FALSE(dialog.Validate());
    ASSERT_EQ(script.Questions().size(), 1u);
    EXPECT_EQ(script.Questions()[0].Text, u"Nie je vyplnená zložka na presunutie súboru výpisu po spracovaní. ");
    dialog.edStatementFileMoveToDirectory->SetText(u"/archiv");
    // The script holds no further answer, so this call has to pass without asking anything.
    EXPECT_TRUE(dialog.Validate());
    // the defaults come back without touching the caller's list
    dialog.edFileNaming->SetText(u"AB");
    // The defaults are loaded into the controls only. The caller's list keeps its after-process
    // value of 1, although the default for it is 0.
    dialog.btnDefaultClick(nullptr);
    EXPECT_EQ(dialog.edFileNaming->Text(), u"0000");
    EXPECT_EQ(in.ParamAsInteger(u"StatementFileAfterProcess", 0), 1);
    SetInteractionScript(nullptr);
    FinalizeQCLDialogs();
}

TEST(PropertiesDialog, AnAfterProcessChoiceStoredAsTextIsTheOneTheImportReads) {
    InitializeuParams();
    TQxParameters in;
    // The value is stored as text, although the dialog itself writes an integer. It must be read
    // as 1 and not be taken for missing, which would show choice 0 and lock the folder field.
    in.NewFromDataType(dtString, u"StatementFileAfterProcess")->SetAsString(u"1");
    TQxKelvaraBankPropertiesDialog dialog(nullptr);
    dialog.LoadingProperties(&in);
    EXPECT_EQ(dialog.cbStatementFileAfterProcess->ItemIndex(), 1);
    EXPECT_FALSE(dialog.edStatementFileMoveToDirectory->ReadOnly());
    dialog.edStatementFileMoveToDirectory->SetText(u"/archiv");
    // saved into the same list: one integer value under the name, the one shown
    dialog.SavingProperties(&in);
    // Counting by name finds what a lookup would hide: a text value left beside a new integer one
    // would give two, while ParamAsInteger would show just one of them.
    Integer found = 0;
    for (Integer i = 0; i < in.Count(); ++i)
        if (in.Member(i)->Name() == u"StatementFileAfterProcess") {
            ++found;
            EXPECT_EQ(in.Member(i)->GetDataType(), dtInteger);
        }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(in.ParamAsInteger(u"StatementFileAfterProcess", 0), 1);
    // Saving once more into the same list shows that a changed choice replaces the stored 1.
    dialog.cbStatementFileAfterProcess->SetItemIndex(2);
    dialog.SavingProperties(&in);
    EXPECT_EQ(in.ParamAsInteger(u"StatementFileAfterProcess", 0), 2);
}

} // namespace
