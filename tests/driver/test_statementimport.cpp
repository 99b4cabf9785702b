// The statement import of the bank driver, in process, through the exports' bodies on the one driver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <filesystem>
#include <fstream>
#include <memory>

#include "uStartup.h"
#include "composite/iFrameController.h"
#include "controls/uImageListACe.h"
#include "controls/uModalDialog.h"
#include "controls/uQxFileSelectionDialog.h"
#include "driver/aConsts.h"
#include "gridbase/uVclDBGrids.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uAppContext.h"
#include "driver/uHBDriver.h"
#include "driver/uKelvaraBank.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Windows.h"
#include "system/iQRLProcesses.h"
#include "xmldoc/uXML.h"
#include "TestTempFolder.h"

namespace fs = std::filesystem;

namespace {

// A statement line of 38 fields with the given columns set.
String Line(std::initializer_list<std::pair<int, String>> AColumns) {
    String cols[38];
    for (const auto& [i, v] : AColumns) cols[i] = v;
    String r;
    for (int i = 0; i < 38; ++i) r += (i ? u";" : u"") + cols[i];
    return r;
}

String Transfer(const String& AAmount, const String& AKind = u"TRANSFER") {
    return Line({{1, u"19-2000145399"}, {3, u"EXT-1"}, {4, u"1234567890/0800"}, {7, u"2026-05-17"},
                 {11, u"EUR"}, {22, AAmount}, {23, u"VS: 0000012345 "}, {24, u"info"}, {29, u"SS:77"},
                 {30, u"KS:0308"}, {31, u" Nájom "}, {32, u"máj"}, {33, u""}, {37, AKind}});
}

// Every field of a line enclosed in double quotes.
String QuotedLine(const String& ALine) {
    String r = u"\"";
    for (Char c : ALine) r += c == u';' ? String(u"\";\"") : String(1, c);
    return r + u"\"";
}

class StatementImportTest : public ::testing::Test {
protected:
    // once: some units keep registrations that a finalisation would take away for good
    static void SetUpTestSuite() {
        InitializeModuleUnits();
        // the image lists that the module's GUI project registers when a host loads it: the navigator of the
        // file-selection dialog takes its glyphs there
        Supports<IQxApplicationContextInternals>(GetTopAppContext())
            ->RegisterExtension(IQxImageListACe::IID,
                                IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxImageListACe())));
        SetStyleContext(GetTopAppContext());
    }
    static void TearDownTestSuite() {
        SetStyleContext(nullptr);
        FinalizeModuleUnits();
        // the module's end clears the driver's code pages, which the program's environment keeps for the others
        InitializeaConsts();
    }
    void SetUp() override {
        fSavedSettings = FormatSettings;
        FormatSettings = TFormatSettings::Create(u"sk-SK");
        // a fresh driver: no extra parameters of an earlier test
        FinalizeuKelvaraBank();
        InitializeuKelvaraBank();
        std::string pattern = TestTempTemplate("kbimp");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
        fs::create_directory(fDir / "in");
        fSettings.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(FromUtf8((fDir / "in").string()));
    }
    void TearDown() override {
        SetInteractionScript(nullptr);
        FormatSettings = fSavedSettings;
        std::error_code ec;
        fs::remove_all(fDir, ec);
    }

    // Writes the lines in code page 1250, each ended by CR LF.
    fs::path WriteStatement(const char* AName, std::initializer_list<String> ALines) {
        String text;
        for (const String& l : ALines) text += l + u"\r\n";
        std::unique_ptr<TEncoding> cp(TEncoding::GetEncoding(1250));
        const TBytes bytes = cp->GetBytes(text);
        const fs::path p = fDir / "in" / AName;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    // a statement m.txt to import, moved into AFolder after processing
    void ImportMovedTo(const fs::path& AFolder) {
        fSettings.GetOrCreateParam(dtInteger, u"StatementFileAfterProcess")->SetAsInteger(1);
        fSettings.GetOrCreateParam(dtString, u"StatementFileMoveToDirectory")->SetAsString(FromUtf8(AFolder.string()));
        WriteStatement("m.txt", {Transfer(u"1")});
        HandInSettings();
        SetExtra(u"ImportFile", u"m.txt");
    }

    void HandInSettings() {
        TMemoryStream stream;
        fSettings.SaveToStream(&stream);
        TBytes bytes(static_cast<size_t>(stream.Size()));
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
        ASSERT_EQ(HBDExport::InitDriverProperties(bytes.data(), static_cast<Integer>(bytes.size())), 1);
    }

    void SetExtra(const String& AName, const String& AValue) {
        ASSERT_EQ(HBDExport::SetExtraProperty(AName.c_str(), AValue.c_str()), 1);
    }

    // Runs the export body as the exports do: any exception means 0.
    Integer Receive() {
        try {
            return HBDExport::ReceiveBankStatement();
        } catch (const Exception& E) {
            fLastError = E.Message();
            return 0;
        } catch (...) {
            return 0;
        }
    }

    String Received() {
        const auto size = static_cast<Integer>(HBDriver()->ReceivedData()->Size());
        TBytes bytes(static_cast<size_t>(size));
        HBDExport::GetReceivedData(bytes.data(), size);
        EXPECT_GE(bytes.size(), 2u);
        return String(reinterpret_cast<const Char*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }

    std::unique_ptr<TQxParameters> Block() {
        auto params = std::make_unique<TQxParameters>();
        HBDriver()->LoadProperties(params.get());
        return params;
    }

    String fLastError;
    TFormatSettings fSavedSettings;
    fs::path fDir;
    TQxParameters fSettings;
};

TEST_F(StatementImportTest, DocumentBytesOfAPlainStatement) {
    WriteStatement("s.txt", {Transfer(u"-150,00"), u"", Line({{37, u"OPENING BALANCE"}, {22, u"x"}}),
                             Line({{37, u"CLOSING BALANCE"}}), Line({{37, u"CURRENT BALANCE"}}),
                             Transfer(u"12.5", u"CARD PAYMENT")});
    HandInSettings();
    SetExtra(u"ImportFile", u"s.txt");
    const Integer size = Receive();
    ASSERT_GT(size, 0) << ToUtf8(fLastError);
    TBytes bytes(static_cast<size_t>(size));
    ASSERT_EQ(HBDExport::GetReceivedData(bytes.data(), size), size);
    // BOM and UTF-16LE
    ASSERT_EQ(bytes[0], 0xFF);
    ASSERT_EQ(bytes[1], 0xFE);
    const String xml(reinterpret_cast<const Char*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    const String rowA = u"<Row><DocDate>20260517</DocDate><Credit>N</Credit><Amount>150</Amount>"
                        u"<CurrencyCode>EUR</CurrencyCode><OwnBankAccount>00001920001453997910</OwnBankAccount>"
                        u"<BankAccount>1234567890/0800</BankAccount><Description>Nájom máj  info</Description>"
                        u"<ExternalNumber>EXT-1</ExternalNumber><VarSymbol>12345</VarSymbol>"
                        u"<SpecSymbol>77</SpecSymbol><ConstSymbolCode>0308</ConstSymbolCode></Row>";
    const String rowB = u"<Row><DocDate>20260517</DocDate><Credit>A</Credit><Amount>12.5</Amount>"
                        u"<CurrencyCode>EUR</CurrencyCode><OwnBankAccount>00001920001453997910</OwnBankAccount>"
                        u"<BankAccount>1234567890/0800</BankAccount><Description>Nájom máj  info</Description>"
                        u"<ExternalNumber>EXT-1</ExternalNumber></Row>";
    EXPECT_NE(xml.find(u"<ZELVOR-JW-BankStatement><Rows>" + rowA + rowB + u"</Rows></ZELVOR-JW-BankStatement>"),
              String::npos)
        << ToUtf8(xml);
    EXPECT_EQ(xml.find(u"BALANCE"), String::npos);
    // the chosen file is stored into the properties block; the file itself stays
    EXPECT_EQ(Block()->ParamAsString(u"StatementFileName", u""), FromUtf8((fDir / "in" / "s.txt").string()));
    EXPECT_TRUE(fs::exists(fDir / "in" / "s.txt"));
}

TEST_F(StatementImportTest, QuotedFieldsOptionsAndTrailingEmptyField) {
    fSettings.GetOrCreateParam(dtInteger, u"CSVType")->SetAsInteger(1);
    fSettings.GetOrCreateParam(dtBoolean, u"TrimZeros")->SetAsBoolean(false);
    fSettings.GetOrCreateParam(dtBoolean, u"RecogniseOwnBankAccount")->SetAsBoolean(false);
    String line = Transfer(u"-1000,25");
    WriteStatement("q.txt", {QuotedLine(line), Line({{7, u"\"31.12.2026\""}, {22, u"1"}}) /* 38 fields, the last one empty */});
    HandInSettings();
    SetExtra(u"ImportFile", u"q.txt");
    ASSERT_GT(Receive(), 0) << ToUtf8(fLastError);
    const String xml = Received();
    EXPECT_NE(xml.find(u"<Credit>N</Credit><Amount>1000.25</Amount>"), String::npos) << ToUtf8(xml);
    EXPECT_TRUE(xml.find(u"<OwnBankAccount></OwnBankAccount>") != String::npos ||
                xml.find(u"<OwnBankAccount/>") != String::npos);
    EXPECT_NE(xml.find(u"<BankAccount>1234567890/0800</BankAccount>"), String::npos);
    EXPECT_NE(xml.find(u"<VarSymbol>0000012345</VarSymbol><SpecSymbol>77</SpecSymbol>"), String::npos);
    EXPECT_NE(xml.find(u"<DocDate>20261231</DocDate>"), String::npos) << "the date written day first";
    EXPECT_EQ(xml.find(u'"', xml.find(u"<Rows>")), String::npos);
}

TEST_F(StatementImportTest, QuotedSemicolonStaysInsideItsField) {
    fSettings.GetOrCreateParam(dtInteger, u"CSVType")->SetAsInteger(1);
    // column 31 holds "a;b" inside its quotes; a split at every ";" would move the amount to column 23
    String line = QuotedLine(Transfer(u"12,50"));
    const String marker = u"\" Nájom \"";
    line.replace(line.find(marker), marker.size(), u"\"Nájom; máj\"");
    WriteStatement("semi.txt", {line});
    HandInSettings();
    SetExtra(u"ImportFile", u"semi.txt");
    ASSERT_GT(Receive(), 0) << ToUtf8(fLastError);
    const String xml = Received();
    EXPECT_NE(xml.find(u"<Credit>A</Credit><Amount>12.5</Amount>"), String::npos) << ToUtf8(xml);
    EXPECT_NE(xml.find(u"<Description>Nájom; máj máj  info</Description>"), String::npos) << ToUtf8(xml);
}

TEST_F(StatementImportTest, ControlCharactersInFieldsBecomeSpaces) {
    String line = Transfer(u"7");
    const String marker = u"EXT-1";
    line.replace(line.find(marker), marker.size(), String(u"EXT") + Char(0) + u"1" + Char(0x1B));
    WriteStatement("ctl.txt", {line});
    HandInSettings();
    SetExtra(u"ImportFile", u"ctl.txt");
    ASSERT_GT(Receive(), 0) << ToUtf8(fLastError);
    const String xml = Received();
    EXPECT_NE(xml.find(u"<ExternalNumber>EXT 1 </ExternalNumber>"), String::npos) << ToUtf8(xml);
}

TEST_F(StatementImportTest, FailuresAnswerZeroAndKeepThePreviousStatement) {
    // the driver keeps the first file name the host gives, so the failures come from that file
    WriteStatement("s.txt", {Transfer(u"5")});
    HandInSettings();
    SetExtra(u"ImportFile", u"s.txt");
    const Integer good = Receive();
    ASSERT_GT(good, 0);
    const String before = Received();

    // unreadable lines, a bad amount, a missing file
    const std::function<void()> spoil[] = {[&] { WriteStatement("s.txt", {u"a;b;c"}); },
                                           [&] { WriteStatement("s.txt", {Transfer(u"abc")}); },
                                           [&] { fs::remove(fDir / "in" / "s.txt"); }};
    for (const auto& s : spoil) {
        s();
        EXPECT_EQ(Receive(), 0);
        EXPECT_EQ(Received(), before);
    }
    // a path instead of a name, no name
    for (const char16_t* file : {u"../good.txt", u"in/good.txt", u""}) {
        FinalizeuKelvaraBank();
        InitializeuKelvaraBank();
        HandInSettings();
        SetExtra(u"ImportFile", file);
        EXPECT_EQ(Receive(), 0) << ToUtf8(file);
    }
    // the empty name is stored as it is
    EXPECT_EQ(Block()->ParamAsString(u"StatementFileName", u"x"), u"");
}

// A device or a pipe is no statement file: one would be read as an empty statement, the other would hold
// the host's thread in its open until someone writes.
TEST_F(StatementImportTest, SpecialFilesAreNoStatement) {
    fs::create_symlink("/dev/null", fDir / "in" / "null.txt");
    ASSERT_EQ(::mkfifo((fDir / "in" / "pipe.txt").c_str(), 0600), 0);
    for (const char16_t* file : {u"null.txt", u"pipe.txt"}) {
        SCOPED_TRACE(ToUtf8(file));
        FinalizeuKelvaraBank();
        InitializeuKelvaraBank();
        HandInSettings();
        SetExtra(u"ImportFile", file);
        fLastError.clear();
        EXPECT_EQ(Receive(), 0);
        const String why = HBDriver()->LastRunResults()->ParamAsString(u"ErrorMessage_NV", u"");
        EXPECT_NE(why.find(u"nie je možné načítať.\r\nnie je obyčajný súbor"), String::npos) << ToUtf8(why);
    }
}

// The host's first file name is the one for the driver's life: naming another changes nothing.
TEST_F(StatementImportTest, FileNamedAgainIsNotTaken) {
    WriteStatement("one.txt", {Transfer(u"1")});
    WriteStatement("two.txt", {Transfer(u"2")});
    HandInSettings();
    SetExtra(u"ImportFile", u"one.txt");
    ASSERT_GT(Receive(), 0);
    SetExtra(u"ImportFile", u"two.txt");
    ASSERT_GT(Receive(), 0);
    EXPECT_NE(Received().find(u"<Amount>1</Amount>"), String::npos);
    EXPECT_EQ(Block()->ParamAsString(u"StatementFileName", u""), FromUtf8((fDir / "in" / "one.txt").string()));
}

TEST_F(StatementImportTest, MissingFolderAndCommandBeforeImport) {
    const fs::path spaced = fDir / "in put";
    fs::create_directory(spaced);
    fSettings.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(FromUtf8(spaced.string()));
    fSettings.GetOrCreateParam(dtString, u"RunBeforeImport")->SetAsString(u"touch %2ran%3");
    HandInSettings();
    SetExtra(u"ImportFile", u"none.txt");
    EXPECT_EQ(Receive(), 0);
    // the folder with a blank came to the command as one argument
    EXPECT_TRUE(fs::exists(spaced / "ran"));

    fSettings.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(FromUtf8((fDir / "nowhere").string()));
    fSettings.GetOrCreateParam(dtString, u"RunBeforeImport")->SetAsString(u"");
    HandInSettings();
    EXPECT_EQ(Receive(), 0);
}

TEST_F(StatementImportTest, AfterProcessingActionIsApplied) {
    const fs::path done = fDir / "done";
    ImportMovedTo(done);
    ASSERT_GT(Receive(), 0);
    EXPECT_FALSE(fs::exists(fDir / "in" / "m.txt"));
    EXPECT_TRUE(fs::exists(done / "m.txt"));
}

// The statement file goes only once its document is stored for the host: a reading that the host never
// gets (the driver's own step, or a failed run) leaves it in place, to be imported again.
TEST_F(StatementImportTest, TheStatementFileGoesOnlyOnceItsDocumentIsStored) {
    const fs::path done = fDir / "done";
    ImportMovedTo(done);
    IPtr<IQxXMLDOMDocument> document = NewXMLDOMDocument();
    document->CreateEmpty(u"ZELVOR-JW-BankStatement", u"");
    ASSERT_TRUE(HBDriver()->ReceiveBankStatement(document));
    EXPECT_TRUE(fs::exists(fDir / "in" / "m.txt")) << "read, but not yet stored for the host";
    // the next run starts anew (here it fails): the earlier reading's file is not moved by it
    WriteStatement("m.txt", {u"x"});
    EXPECT_EQ(Receive(), 0);
    HBDriver()->StatementStored();
    EXPECT_TRUE(fs::exists(fDir / "in" / "m.txt"));
    EXPECT_FALSE(fs::exists(done));
    WriteStatement("m.txt", {Transfer(u"1")});
    ASSERT_GT(Receive(), 0);
    EXPECT_FALSE(fs::exists(fDir / "in" / "m.txt"));
    EXPECT_TRUE(fs::exists(done / "m.txt"));
}

TEST_F(StatementImportTest, VisualRunAsksAndShows) {
    TInteractionScript script;
    SetInteractionScript(&script);
    WriteStatement("v.TXT", {Transfer(u"1")});
    WriteStatement("bad.TXT", {u"x"});
    HandInSettings();
    SetExtra(u"RunVisual", u"A");
    SetExtra(u"ImportFile", u"ignored.txt");
    // the dialog lists the files (sorted) with their dates and offers the first; cancelling it imports
    // nothing and asks nothing more
    script.Answer(-1);
    EXPECT_EQ(Receive(), 0);
    ASSERT_EQ(script.Questions().size(), 1u);
    const TInteractionQuestion list = script.Questions()[0];
    EXPECT_EQ(list.Kind, TInteractionKind::ikModalDialog);
    EXPECT_EQ(list.Input, TInteractionInput::iiList);
    EXPECT_EQ(list.Caption, u"Vyberte, prosím, súbor výpisu");
    EXPECT_EQ(list.Text, FromUtf8((fDir / "in").string()) + u"/*.TXT");
    EXPECT_EQ(list.DefaultButton, 0);
    ASSERT_EQ(list.Items.size(), 2u);
    const String today = DateToStr(Date());
    EXPECT_EQ(list.Items[0], u"bad.TXT    Z dňa: " + today);
    EXPECT_EQ(list.Items[1], u"v.TXT    Z dňa: " + today);
    // choosing the first line reads bad.TXT, which fails with a warning
    script.Answer(0);
    script.Answer(mrOk);
    EXPECT_EQ(Receive(), 0);
    ASSERT_EQ(script.Questions().size(), 3u);
    EXPECT_EQ(script.Questions()[2].Caption, u"KelvaraBank");
    EXPECT_EQ(script.Questions()[2].Text, u"Súbor " + FromUtf8((fDir / "in" / "bad.TXT").string()) +
                                              u"\r\nnie je možné načítať.\r\nRiadok 1: riadok má 1 pole, výpis ich má 38.");
}

// The module's start-up gives the dialogs what later libraries build.
TEST_F(StatementImportTest, TheModulesStartUpGivesTheDialogsTheirParts) {
    TModalDialog dialog(nullptr);
    EXPECT_TRUE(dialog.FrameController());
    TQxFileSelectionDialog files(nullptr);
    EXPECT_EQ(String(files.grdList->ClassName()), u"TQxDBGrid");
    EXPECT_EQ(String(files.dbNavigator->ClassName()), u"TQxDBNavigator");
    EXPECT_EQ(String(files.dtMain->ClassName()), u"TQxMemoryDataset");
}

// The statement file picked in the file-selection dialog itself: the second row, then OK.
TEST_F(StatementImportTest, VisualRunPicksTheFileInTheDialog) {
    WriteStatement("a.TXT", {u"x"});
    WriteStatement("v.TXT", {Transfer(u"1")});
    HandInSettings();
    SetExtra(u"RunVisual", u"A");
    TFormScript forms;
    forms.Key(VK_DOWN).Click(u"btnOK");
    SetFormScript(&forms);
    Integer size = 0;
    try {
        size = Receive();
    } catch (...) {
        SetFormScript(nullptr);
        throw;
    }
    SetFormScript(nullptr);
    EXPECT_GT(size, 0);
    ASSERT_EQ(forms.Shown().size(), 1u);
    EXPECT_EQ(forms.Shown()[0], u"Vyberte, prosím, súbor výpisu (TQxFileSelectionDialog)");
    // the dialog's place and columns travel with the driver's properties
    auto block = Block();
    EXPECT_EQ(block->ParamAsString(u"StatementFileName", u""), FromUtf8((fDir / "in" / "v.TXT").string()));
    EXPECT_NE(block->ParamByName(u"FileSelDialogForm"), nullptr);
}

TEST_F(StatementImportTest, NonVisualRunOpensNoDialog) {
    TInteractionScript script;
    SetInteractionScript(&script);
    HandInSettings();
    SetExtra(u"ImportFile", u"missing.txt");
    EXPECT_EQ(Receive(), 0);
    EXPECT_TRUE(script.Questions().empty());
}

} // namespace
