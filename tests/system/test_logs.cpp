/*
 * Runs the log system over real configuration and log files in a new folder for each test and
 * reads the result back. A test usually writes TALMYR.CFG, calls Start, makes its logs through
 * NewLog, and compares lines with TextsOf or the whole file with LogFileText. Clock, locale and
 * module name are set by the fixture, so expected lines can be spelled out. A configuration
 * changed while the logs run takes effect after Reload. Tests that go through several
 * configurations drop their logs and call FinalizeLogs before the next Start.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Printers.h"
#include "platform/rtl/StringList.h"
#include "runtime/EnvPins.h"
#include "runtime/iQRLGuids.h"
#include "system/iQRLSystem.h"
#include "system/uError.h"
#include "system/uLogs.h"
#include "system/uMonitor.h"

#include <thread>
#include "TestTempFolder.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder with its own TALMYR.CFG, and the log system started over it.
class LogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = TestTempTemplate("kb_logs_");
        // mkdtemp writes the name it made into the buffer, so the folder is taken from the string
        // only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        fDir = tmpl;
        fs::create_directory(fDir / "logs");
        // The clock stands at this moment, so line heads and the stamp in the file name are the
        // same on every run.
        SetFixedNow(EncodeDateTime(2024, 3, 5, 14, 7, 9, 45));
        // Puts the module into the folder where WriteConfig leaves TALMYR.CFG. It has to be set
        // before Start.
        SetLogsModuleFileNameForTests(FromUtf8((fDir / "KelvaraBank.hbd").string()));
    }
    void TearDown() override {
        // Some tests have already ended the logs themselves, so a second call must do no harm. The
        // logs end before their folder is removed.
        FinalizeLogs();
        SetLogsModuleFileNameForTests(String());
        ClearFixedNow();
        fs::remove_all(fDir);
    }

    // A configuration that the log system accepts (it needs "Client" and "Server"), logging into logs/.
    void WriteConfig(const std::string& ALogsBody, const std::string& AOther = std::string()) {
        // Opening truncates the file, so each call replaces the whole configuration. ALogsBody
        // continues the section "Logs", while AOther has to bring its own section heads.
        std::ofstream f(fDir / "TALMYR.CFG", std::ios::binary);
        f << "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory=" << (fDir / "logs").string() << "\n"
          << ALogsBody << "\n"
          << AOther;
    }
    void Start() { InitializeLogs(); }
    // Every log creation reads the configuration again for all logs.
    void Reload() { delete TQxCustomLog::Create<TQxCustomLog>(String(u"Reload"), false); }
    TQxCustomLog* NewLog(const char16_t* AName) {
        // The fixture owns the log and the returned pointer is valid until fOwned is cleared. A
        // growing vector moves the unique_ptrs, not the logs they point to.
        fOwned.emplace_back(TQxCustomLog::Create<TQxCustomLog>(String(AName), true));
        return fOwned.back().get();
    }
    std::string LogFileText() {
        // A file that does not exist gives an empty text rather than an error, so tests can also
        // ask when nothing was written.
        std::ifstream f(ToUtf8(GetLogFileName()), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // The texts after the head "... (ALogName) " of every line written by one log.
    std::vector<std::string> TextsOf(const std::string& ALogName) {
        std::vector<std::string> texts;
        const std::string text = LogFileText();
        // The name in parentheses is found in the head only, so the further lines of an event with
        // several lines are left out of the result.
        const std::string marker = "(" + ALogName + ") ";
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            // The last line may lack its line end. It then runs to the end of the text, and pos
            // moves past the size and ends the loop.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            const size_t m = line.find(marker);
            if (m != std::string::npos) texts.push_back(line.substr(m + marker.size()));
            pos = end + 2;
        }
        return texts;
    }
    // Written as eight hexadecimal digits, as in the head of a log line; the layout test counts on
    // that width.
    static std::string Tid() { return ToUtf8(QRLSystem::ThreadIDToHex(QRLSystem::GetCurrentThreadId(), 4)); }
    static std::string Machine() { return ToUtf8(QRLSystem::GetMachineName()); }

    fs::path fDir;
    // Pinned for the whole life of the fixture, so the locale of the machine cannot change the
    // expected texts.
    UserLocalePin fLocale{"sk_SK"};
    std::vector<std::unique_ptr<TQxCustomLog>> fOwned;

public:
    // Runs after TearDown, so logs still in fOwned are deleted once the log system has ended.
    // Deleting a log must therefore not need it.
    ~LogsTest() override { fOwned.clear(); }
};

TEST_F(LogsTest, WithoutUsableConfigurationNothingIsWritten) {
    // The first round has no file at all. The second has one that would switch everything on but
    // lacks the required sections, and the result has to be the same.
    for (const bool withFile : {false, true}) {
        if (withFile) {
            // a file without the sections "Client" and "Server" counts as none
            std::ofstream f(fDir / "TALMYR.CFG");
            f << "[Logs]\nEnabled=1\nLevel=6\nTarget=file\nLogsDirectory=" << (fDir / "logs").string() << "\n";
        }
        Start();
        TQxCustomLog* log = NewLog(u"X");
        EXPECT_FALSE(log->Active());
        EXPECT_TRUE(log->Targets().Empty());
        log->WriteEvent(logSystem, u"never");
        CFxLog::Log(log, llSystem, u"never");
        EXPECT_TRUE(fs::is_empty(fDir / "logs"));
        fOwned.clear();
        FinalizeLogs();
    }
}

TEST_F(LogsTest, ConfiguredLogWritesTheSpecifiedLineIntoTheSpecifiedFile) {
    WriteConfig("Enabled=1\nLevel=3\nTarget=file");
    Start();
    TQxCustomLog* log = NewLog(u"X");
    log->WriteEvent(logWarning, u"Hotovo: čšž");
    // A notice has level 4 and the configured limit is 3, so this line must not appear in the
    // file.
    log->WriteEvent(logNotice, u"too detailed");

    // The name is made of the stamp with milliseconds, the host program without its extension, the
    // process id, the machine and a fixed ending.
    const std::string name = "24-03-05 14-07-09-045 " + ToUtf8(ChangeFileExt(ExtractFileName(QRLSystem::GetDLLName(0)), u"")) +
                             " " + std::to_string(QRLSystem::GetCurrentProcessId()) + " " + Machine() +
                             " ZELVORVarn.log";
    EXPECT_EQ(GetLogFileName(), FromUtf8((fDir / "logs" / name).string()));
    // stamp, level digit, thread id, log name, text; UTF-8 without byte-order mark
    EXPECT_EQ(LogFileText(), "05.03.2024 14:07:09.045 [3] " + Tid() + " (X) Hotovo: \xC4\x8D\xC5\xA1\xC5\xBE\r\n");
}

TEST_F(LogsTest, LevelsAndTargetsFromTheConfiguration) {
    // Level 9 is held at logDebug, and a missing level gives logSystem. A missing or blank target
    // means the file, but a target that is given and not recognised leaves the log with none:
    // "disk" does not fall back to the file.
    struct Case {
        std::string body;
        TQxLogLevel level;
        TQxLogTargets targets;
    } cases[] = {
        {"Level=9", logDebug, {ltFile}},
        {"Level=4\nTarget=memory;DEBUGSTRING", logNotice, {ltMemory, ltDebugString}},
        {"Target=disk", logSystem, {}},
        // parts are compared as they stand: blanks make a part name no target
        {"Target=File,memory", logSystem, {ltFile, ltMemory}},
        {"Target=file; memory", logSystem, {ltFile}},
        {"Target= File , memory", logSystem, {}},
        {"Target=   ", logSystem, {ltFile}},
    };
    for (const Case& c : cases) {
        WriteConfig("Enabled=1\n" + c.body);
        Start();
        TQxCustomLog* log = NewLog(u"X");
        EXPECT_EQ(log->Level(), c.level) << c.body;
        EXPECT_EQ(log->Targets(), c.targets) << c.body;
        fOwned.clear();
        FinalizeLogs();
    }
}

TEST_F(LogsTest, MachineSectionsOverrideInOrder) {
    const std::string m = Machine();
    // each entry adds the next stronger section; the level shows which one won
    const std::vector<std::string> sections = {"[Log.X]\nLevel=2\n", "[" + m + ":Logs]\nLevel=3\n",
                                               "[" + m + ":X]\nLevel=4\n", "[" + m + ":Log.X]\nLevel=5\n"};
    std::string other;
    // One round more than there are sections. Round 0 sees just level 1 from "Logs", round 1 adds
    // "Log.X" with level 2, and round 4 has all of them and expects level 5.
    for (size_t i = 0; i <= sections.size(); ++i) {
        WriteConfig("Enabled=1\nLevel=1", other);
        Start();
        TQxCustomLog* log = NewLog(u"X");
        EXPECT_EQ(log->Level(), static_cast<TQxLogLevel>(1 + i)) << other;
        fOwned.clear();
        FinalizeLogs();
        // The section is added after the check, so it counts from the next round on; the last
        // round has nothing left to add.
        if (i < sections.size()) other += sections[i];
    }
}

TEST_F(LogsTest, AllowedApplications) {
    const std::string host = ToUtf8(ChangeFileExt(ExtractFileName(QRLSystem::GetDLLName(0)), u""));
    std::string upper = host;
    // toupper is undefined for negative values, and a plain char can be one, hence the cast to
    // unsigned char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Names are compared whole and without regard to case. A longer name does not match, a blank
    // after the separator belongs to the name and spoils the match, and an empty part between two
    // separators does no harm.
    struct Case {
        std::string apps;
        bool active;
    } cases[] = {{"*", true}, {"abc;" + upper, true}, {"abc", false}, {"abc;" + host + "x", false},
               {"abc; " + host, false}, {"abc;;" + host, true}};
    for (const Case& c : cases) {
        WriteConfig("Enabled=1\nAllowedApps=" + c.apps);
        Start();
        EXPECT_EQ(NewLog(u"X")->Active(), c.active) << c.apps;
        fOwned.clear();
        FinalizeLogs();
    }
}

TEST_F(LogsTest, TextIndentAndLayout) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file\nTextIndent=60");
    Start();
    TQxCustomLog* log = NewLog(u"X");
    // the head "05.03.2024 14:07:09.045 [3] 0000ABCD (X)" has 40 characters
    const String head = u"05.03.2024 14:07:09.045 [3] " + QRLSystem::ThreadIDToHex(QRLSystem::GetCurrentThreadId(), 4) + u" (X)";
    ASSERT_EQ(head.size(), 40u);
    const TDateTime t = Now();
    // The head has 40 characters; a blank and 19 dots fill it up to column 60, and one more blank
    // precedes the text.
    EXPECT_EQ(log->FormatLine(t, logWarning, u"text"), head + u" " + String(19, u'.') + u" text");

    WriteConfig("Enabled=1\nLevel=6\nTarget=file\nTextIndent=10");
    Reload();
    // A head longer than the indent gets no dots, just the two blanks, and is never cut.
    EXPECT_EQ(log->FormatLine(t, logWarning, u"text"), head + u"  text");

    WriteConfig("Enabled=1\nLevel=6\nTarget=file");
    Reload();
    log->WriteEvent(logInfo, u"one\r\ntwo\r\nthree");
    log->WriteEvent(logInfo, u"");
    // The lines "two" and "three" are missing here because they carry no head; their indent of two
    // blanks is checked on the raw text below.
    EXPECT_EQ(TextsOf("X"), (std::vector<std::string>{"one", ""}));
    const std::string text = LogFileText();
    EXPECT_NE(text.find(" (X) one\r\n  two\r\n  three\r\n"), std::string::npos) << text;
    // an empty text still gives the head and one blank
    EXPECT_NE(text.find(" (X) \r\n"), std::string::npos);

    WriteConfig("Enabled=1\nLevel=6\nTarget=file\nCanFormatText=0");
    Reload();
    // Removed so that the next write creates the file again and its whole content can be compared.
    fs::remove(ToUtf8(GetLogFileName()));
    log->WriteEvent(logInfo, u"a\r\nb");
    log->WriteEvent(logInfo, u"c");
    // Without formatting the line break in the text stays as it is, nothing is indented and no
    // line end is added, so the second head follows directly after "b".
    EXPECT_EQ(LogFileText(), "05.03.2024 14:07:09.045 [5] " + Tid() + " (X) a\r\nb05.03.2024 14:07:09.045 [5] " +
                                 Tid() + " (X) c");
}

TEST_F(LogsTest, AnAbsurdTextIndentIsHeldToAThousandColumns) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file\nTextIndent=10000000");
    Start();
    TQxCustomLog* log = NewLog(u"X");
    const TDateTime t = Now();
    const String line = log->FormatLine(t, logWarning, u"text");
    ASSERT_EQ(line.size(), 1025u + 4u); // the text starts after column 1024, not ten million
    // Columns 1020 to 1023 still hold dots and column 1024 the blank, so the text begins at 1025.
    EXPECT_EQ(line.substr(1020), u".... text");
    // The limit itself and the largest 32-bit integer must give the same line, so adding to the
    // configured indent must not overflow.
    for (const char* indent : {"2147483647", "1024"}) {
        WriteConfig(std::string("Enabled=1\nLevel=6\nTarget=file\nTextIndent=") + indent);
        Reload();
        EXPECT_EQ(log->FormatLine(t, logWarning, u"text"), line) << indent;
    }
    log->WriteEvent(logInfo, u"still written");
    // The text found after the head still contains the dots, so only the last 13 characters, the
    // length of "still written", are compared.
    EXPECT_EQ(TextsOf("X").back().substr(TextsOf("X").back().size() - 13), "still written");
}

// A file-name format that does not fit its texts, or gives no name, names the file by the default formats;
// a blank logs folder is the temporary folder, not the root of the file system. The module still starts.
TEST_F(LogsTest, UnfitFileNameSettingsFallBackToTheDefaults) {
    const std::string defaultName = "24-03-05 14-07-09-045 " +
                                    ToUtf8(ChangeFileExt(ExtractFileName(QRLSystem::GetDLLName(0)), u"")) + " " +
                                    std::to_string(QRLSystem::GetCurrentProcessId()) + " " + Machine() +
                                    " ZELVORVarn.log";
    // The first format wants numbers where texts are passed, the second is empty, and the third
    // has a placeholder that does not fit. The third also sets its own stamp, which must be
    // dropped together with the format.
    for (const char* format : {"FileNameFormat=%d %d.log", "FileNameFormat=", "FileNameStamp=yy\nFileNameFormat=%s%x"}) {
        WriteConfig(std::string("Enabled=1\nLevel=6\nTarget=file\n") + format);
        ASSERT_NO_THROW(Start()) << format;
        NewLog(u"X")->WriteEvent(logWarning, u"kept");
        EXPECT_EQ(GetLogFileName(), FromUtf8((fDir / "logs" / defaultName).string())) << format;
        ASSERT_EQ(TextsOf("X"), std::vector<std::string>{"kept"}) << format;
        fOwned.clear();
        FinalizeLogs();
        // The rounds share one file name, so the file is removed to let the next round find only
        // its own line.
        fs::remove(fDir / "logs" / defaultName);
    }
    // Written by hand, because WriteConfig always names a real folder. The temporary stream closes
    // at the end of the statement, before Start reads the file.
    std::ofstream(fDir / "TALMYR.CFG", std::ios::binary)
        << "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory= \nEnabled=1\n";
    Start();
    const String inTemp = IncludeTrailingPathDelimiter(QRLSystem::GetTempDir()) + FromUtf8(defaultName);
    EXPECT_EQ(GetLogFileName(), inTemp);
    FinalizeLogs();
    std::error_code ec;
    // The overload with an error code does not throw, so a failed removal does not fail the test.
    fs::remove(fs::path(ToUtf8(inTemp)), ec); // nothing should be written at these levels; leave no file
}

TEST_F(LogsTest, FormattedWritesNeverRaise) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file");
    Start();
    TQxCustomLog* log = NewLog(u"X");
    // The format wants a number and gets a text. Instead of raising, the log writes the
    // unformatted text with a mark behind it.
    log->WriteEventFmt(logInfo, u"%d items", {u"many"});
    log->WriteEventFmt(logInfo, u"%d items", {3});
    log->WriteException(u"Uloženie", EConvertError(u"zlé číslo"), logError);
    TMessage msg{};
    // Hexadecimal 201 is 513; the line shows both forms.
    msg.Msg = 0x201;
    msg.LParam = -5;
    msg.WParam = 7;
    msg.Result = 1;
    log->WriteWndMessage(u"klik", msg, logInfo);
    log->EnterSection(u"Sekcia %s", {u"A"}, logInfo);
    log->LeaveSection(u"", logInfo);
    log->LeaveSection(u"hotovo", logInfo);
    // The exception's own message goes onto an indented second line without a head, so this list
    // shows only the line that names the class; the message is checked below.
    EXPECT_EQ(TextsOf("X"), (std::vector<std::string>{"%d items (FmtError!)", "3 items",
                                                      "Error in Uloženie (EConvertError):", "klik M-$201(513) LP--5 WP-7 Res-1",
                                                      "Sekcia A", "-->", "<--", "<-- (hotovo)"}));
    EXPECT_NE(LogFileText().find("(EConvertError):\r\n  zlé číslo\r\n"), std::string::npos);
}

TEST_F(LogsTest, EventWithDataStaysTogether) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file");
    Start();
    TQxCustomLog* log = NewLog(u"X");
    log->WriteEventAndData(logInfo, u"dáta", u"riadok 1\r\nriadok 2");
    const String raw = u"raw\r\n";
    // Data given as a pointer and a length is written as it stands, without the indent of two
    // blanks that the string form above gets.
    log->WriteEventAndData(logInfo, u"surové", raw.data(), Length(raw));
    // The data has no line end of its own and still gets one, so the next head starts on a new
    // line.
    log->WriteEventAndDataFmt(logInfo, u"%d bajtov", {3}, u"abc", 3);
    // A null pointer with length 0 is allowed and leaves just the event line.
    log->WriteEventAndData(logInfo, u"prázdne", nullptr, 0);
    const std::string text = LogFileText();
    EXPECT_NE(text.find(" (X) dáta\r\n  riadok 1\r\n  riadok 2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" (X) surové\r\nraw\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" (X) 3 bajtov\r\nabc\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" (X) prázdne\r\n"), std::string::npos) << text;
}

TEST_F(LogsTest, LogNamesAreChecked) {
    Start();
    // A dot and a colon separate the parts of section names such as "Log.X" and "PC7:X", so a log
    // name may contain neither. The delete is reached only if the creation wrongly succeeds.
    for (const char16_t* bad : {u"", u"a.b", u"PC7:X"})
        EXPECT_THROW(delete TQxCustomLog::Create<TQxCustomLog>(String(bad), true), EAssertionFailed) << ToUtf8(bad);
    FinalizeLogs();
    // no log without the list of all logs
    EXPECT_THROW(delete TQxCustomLog::Create<TQxCustomLog>(String(u"X"), true), EAssertionFailed);
}

TEST_F(LogsTest, RollOverKeepsTheNewestParts) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file\nMaxLogSize=1000\nMaxLogFileParts=2");
    Start();
    TQxCustomLog* log = NewLog(u"X");
    const std::string file = ToUtf8(GetLogFileName());
    const std::string part1 = file + ".1", part2 = file + ".2";
    {
        // Two parts from an earlier run, which is already the permitted number: the roll-over has
        // to drop the older of them.
        std::ofstream(part1) << "older";
        std::ofstream(part2) << "oldest";
    }
    const String filler(60, u'x');
    Integer written = 0;
    // fill the file up to just over the limit: the write that finds it larger still goes into it
    while (!fs::exists(file) || fs::file_size(file) <= 1000) {
        log->WriteEvent(logInfo, u"line " + IntToStr(++written) + u" " + filler);
        // Keeps the loop from running without end if nothing reaches the file.
        ASSERT_LT(written, 100);
    }
    EXPECT_TRUE(fs::exists(file));
    // This write finds the file over its limit. The line is still added, and then the file moves
    // to ".1", which leaves no current file.
    log->WriteEvent(logInfo, u"line " + IntToStr(++written) + u" " + filler);
    EXPECT_FALSE(fs::exists(file));
    std::ifstream p2(part2);
    std::string first;
    std::getline(p2, first);
    // "older" has moved from ".1" to ".2", and "oldest" is gone, since two parts are kept.
    EXPECT_EQ(first, "older");
    std::ifstream p1(part1, std::ios::binary);
    std::stringstream ss;
    ss << p1.rdbuf();
    EXPECT_NE(ss.str().find("line " + std::to_string(written) + " "), std::string::npos);

    // The first write after a roll-over starts a new file that holds nothing from before.
    log->WriteEvent(logInfo, u"fresh");
    EXPECT_EQ(TextsOf("X"), std::vector<std::string>{"fresh"});

    // a second roll-over drops the oldest part and keeps two
    while (fs::exists(file)) log->WriteEvent(logInfo, u"more " + filler);
    EXPECT_TRUE(fs::exists(part1));
    EXPECT_TRUE(fs::exists(part2));
    EXPECT_FALSE(fs::exists(file + ".3"));
    std::ifstream again(part2);
    std::getline(again, first);
    // The part that held "older" has been replaced by the lines of the first roll-over.
    EXPECT_NE(first, "older");
}

TEST_F(LogsTest, RollOverOfANameWithAnotherExtension) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file\nMaxLogSize=100\nMaxLogFileParts=3\nFileNameFormat=%s-%s.txt");
    Start();
    TQxCustomLog* log = NewLog(u"X");
    const std::string file = ToUtf8(GetLogFileName());
    // Makes sure that the configured format is in use, since a fallback to the default name would
    // end in ".log".
    ASSERT_EQ(file.substr(file.size() - 4), ".txt");
    // A line has 103 bytes, so each second write finds the file over 100 and rolls it over. The
    // twelve writes make six roll-overs and leave no current file, which is why "last" stands
    // alone afterwards.
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 3; ++i) log->WriteEvent(logInfo, String(60, u'a' + round));
    // every roll-over moved the parts along instead of failing on an existing ".1"
    EXPECT_TRUE(fs::exists(file + ".1"));
    EXPECT_TRUE(fs::exists(file + ".2"));
    EXPECT_TRUE(fs::exists(file + ".3"));
    log->WriteEvent(logInfo, u"last");
    EXPECT_EQ(TextsOf("X"), std::vector<std::string>{"last"});
}

// A roll-over moves the parts that are there: its cost does not follow the configured number of parts (near
// the largest integer it held the file lock, and every writing thread, for hours).
TEST_F(LogsTest, ARollOverCostsTheSameForAnyNumberOfParts) {
    std::vector<Int64> costs;
    for (const int parts : {1000, 16000}) {
        WriteConfig("Enabled=1\nLevel=6\nTarget=file\nMaxLogSize=10\nMaxLogFileParts=" + std::to_string(parts));
        Start();
        TQxCustomLog* log = NewLog(u"X");
        const std::string file = ToUtf8(GetLogFileName());
        const auto start = std::chrono::steady_clock::now();
        // every second line finds the file over its limit: three roll-overs
        for (int i = 0; i < 6; ++i) log->WriteEvent(logInfo, u"line " + IntToStr(i));
        costs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                            .count());
        EXPECT_TRUE(fs::exists(file + ".1"));
        EXPECT_TRUE(fs::exists(file + ".3"));
        // Three roll-overs make three parts. Configured numbers in the thousands must not make the
        // log create or look for more.
        EXPECT_FALSE(fs::exists(file + ".4"));
        fOwned.clear();
        FinalizeLogs();
        // The parts of the first round have to go, or the second measurement would start with
        // files to move.
        fs::remove_all(fDir / "logs");
        fs::create_directory(fDir / "logs");
    }
    // The second round allows sixteen times as many parts. A cost per configured part would show
    // as about that factor, so a factor of four with 20 milliseconds on top leaves room for a busy
    // machine.
    EXPECT_LT(costs[1], 4 * costs[0] + 20000) << costs[0] << " us, " << costs[1] << " us";
}

TEST_F(LogsTest, AFailedWriteDoesNotLoseTheLinesThatFollow) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file");
    Start();
    TQxCustomLog* log = NewLog(u"X");
    const std::string file = ToUtf8(GetLogFileName());
    // a folder in the file's place makes every open fail
    fs::remove(file);
    fs::create_directory(file);
    log->WriteEvent(logInfo, u"lost");
    // Fails twice in a row, so a state left by the first failure would show here as well as in the
    // lines that follow.
    log->WriteEvent(logInfo, u"lost too");
    fs::remove(file);
    log->WriteEvent(logInfo, u"kept");
    log->WriteEvent(logInfo, u"kept too");
    // The failed lines are not kept for later: only what was written after the folder had gone is
    // in the file.
    EXPECT_EQ(TextsOf("X"), (std::vector<std::string>{"kept", "kept too"}));
}

TEST_F(LogsTest, InactiveLogFallsBackToSysLogForSevereEvents) {
    // "Logs" does not enable anything, so a log is inactive unless its own section says otherwise.
    // Here only SysLog does.
    WriteConfig("Target=file", "[Log.SysLog]\nEnabled=1\n");
    Start();
    TQxCustomLog* sysLog = GetSysLog();
    ASSERT_NE(sysLog, nullptr);
    EXPECT_TRUE(sysLog->Active());
    // No level is configured anywhere, so this is the log's own default and not the one other logs
    // get.
    EXPECT_EQ(sysLog->Level(), logWarning);
    TQxCustomLog* a = NewLog(u"A");
    EXPECT_FALSE(a->Active());
    CFxLog::Log(a, llException, u"padlo");
    // SysLog's level would accept a warning, yet it is missing from the result: only more severe
    // events are passed on by an inactive log.
    CFxLog::Log(a, llWarning, u"varovanie");
    CFxLog::Log(a, llCritical, u"kritické %d", {1}); // the formatted form has no fallback
    CFxLog::LogFmt(a, llCritical, u"kritické %d", {2});
    a->CriticalEvent(u"vlastné");
    a->WarningEvent(u"nie");
    EXPECT_EQ(TextsOf("SysLog"), (std::vector<std::string>{"padlo", "kritické 2", "vlastné"}));
    EXPECT_TRUE(TextsOf("A").empty());
    EXPECT_NE(LogFileText().find("[2] " + Tid() + " (SysLog) padlo"), std::string::npos);
}

TEST_F(LogsTest, EnterAndLeaveBlocks) {
    WriteConfig("Target=file", "[Log.A]\nEnabled=1\nLevel=4\n");
    Start();
    TQxCustomLog* a = NewLog(u"A");
    // Entering writes an empty line, the name with parentheses, and the arrow. A name that already
    // ends in parentheses, as in the next call, gets no second pair.
    CFxLog::Log(a, llEnter, u"Ulozit");
    CFxLog::Log(a, llEnter, u"Nacitat()");
    CFxLog::Log(a, llLeave, u"");
    CFxLog::Log(a, llLeave, u"ok");
    // The formatted form ignores its text on leaving, and on entering it adds no parentheses to
    // the name.
    CFxLog::LogFmt(a, llLeave, u"%s", {u"ignored"});
    CFxLog::LogFmt(a, llEnter, u"Krok %d", {2});
    // An info event has level 5 and the log takes up to 4, while the enter and leave lines are
    // written at level 4.
    CFxLog::Log(a, llText, u"info is above level 4");
    EXPECT_EQ(TextsOf("A"), (std::vector<std::string>{"", "Ulozit()", "-->", "", "Nacitat()", "-->", "<--", "",
                                                      "<-- (ok)", "", "<--", "", "", "Krok 2", "-->"}));
    EXPECT_NE(LogFileText().find("[4] " + Tid() + " (A) -->"), std::string::npos);
}

TEST_F(LogsTest, EntryPointsWithoutALogOrWithATextFunction) {
    WriteConfig("Target=file", "[Log.A]\nEnabled=1\nLevel=5\n");
    Start();
    TQxCustomLog* a = NewLog(u"A");
    CFxLog::Log(nullptr, llSystem, u"nothing");
    CFxLog::Log(nullptr, llSystem, u"nothing %d", {1});
    // Unlike both forms of Log above, LogFmt treats a missing log as a programming error.
    EXPECT_THROW(CFxLog::LogFmt(nullptr, llSystem, u"x", {}), EAssertionFailed);

    int calls = 0;
    // The text function is called only if the event will be written. Debug is level 6 and the log
    // stops at 5, so an expensive text costs nothing here.
    CFxLog::Log(a, llDebug, std::function<String()>([&] {
                    ++calls;
                    return String(u"debug");
                }));
    EXPECT_EQ(calls, 0);
    CFxLog::Log(a, llText, std::function<String()>([&] {
                    ++calls;
                    return String(u"text");
                }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TextsOf("A"), std::vector<std::string>{"text"});
}

TEST_F(LogsTest, ThreadProcAndWithLogProc) {
    WriteConfig("Target=file", "[Log.A]\nEnabled=1\nLevel=6\n");
    Start();
    TQxCustomLog* a = NewLog(u"A");
    // The exception ends here, because leaving a thread's procedure with one would end the
    // process. The log gets a line about the ended thread, and the section is still closed.
    EXPECT_NO_THROW(CFxLog::ThreadProc(a, u"Worker", [] { throw EAbort(u"stop"); }));
    // Here the exception reaches the caller, but the closing lines are written first, so enter and
    // leave stay paired.
    EXPECT_THROW(CFxLog::WithLogProc(a, u"Run", [] { throw EConvertError(u"bad"); }), EConvertError);
    int runs = 0;
    // Without a log the procedure still has to run, exactly once.
    CFxLog::WithLogProc(nullptr, u"Run", [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(TextsOf("A"), (std::vector<std::string>{"", "Worker()", "-->", "Thread Worker has ended!", "<-- (Worker)",
                                                      "", "", "Run()", "-->", "<-- (Run)", ""}));
    EXPECT_NE(LogFileText().find("[1] " + Tid() + " (A) Thread Worker has ended!"), std::string::npos);
}

TEST_F(LogsTest, GroupMembersFollowTheirGroup) {
    WriteConfig("Target=file\nLevel=6", "[Log.PersistLoad]\nEnabled=1\n");
    Start();
    TQxCustomLog* member = GetNamedLog(u"PersistLoad");
    TQxCustomLog* sql = GetNamedLog(u"SQL");
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(member->SuperiorLog(), sql);
    // The member is enabled in its own section, but its group is not, and both are needed.
    EXPECT_FALSE(member->Active());
    CFxLog::Log(member, llText, u"skryté");

    WriteConfig("Target=file\nLevel=6", "[Log.PersistLoad]\nEnabled=1\n[Log.SQL]\nEnabled=1\nLevel=2\n");
    Reload();
    EXPECT_TRUE(member->Active());
    // The general level is 6, but the group's level 2 limits the member.
    EXPECT_EQ(member->Level(), logError);
    // Info has level 5 and is held back by the group's level 2; the exception below has level 2
    // and passes.
    CFxLog::Log(member, llText, u"pod úrovňou");
    CFxLog::Log(member, llException, u"viditeľné");
    EXPECT_EQ(TextsOf("PersistLoad"), std::vector<std::string>{"viditeľné"});
    // a group log itself is never written to
    sql->WriteEvent(logSystem, u"group");
    EXPECT_TRUE(TextsOf("SQL").empty());

    // members of other groups are enabled by default, once their group is
    WriteConfig("Target=file", "[Log.NPS~Group]\nEnabled=1\n[Log.WindowsInfo~TaskGroup]\nEnabled=1\n");
    Reload();
    EXPECT_TRUE(GetNamedLog(u"NPS")->Active());
    EXPECT_TRUE(GetNamedLog(u"WindowsInfo")->Active());
    EXPECT_FALSE(GetNamedLog(u"ZelvorBI")->Active());
}

// A log is never its own superior, directly or through its members: asked whether it is active, such a log
// asked itself without end.
TEST_F(LogsTest, ALogIsNeverItsOwnSuperior) {
    WriteConfig("Target=file", "[Log.PersistLoad]\nEnabled=1\n[Log.SQL]\nEnabled=1\n");
    Start();
    TQxCustomLog* member = GetNamedLog(u"PersistLoad");
    TQxCustomLog* sql = GetNamedLog(u"SQL");
    ASSERT_EQ(member->SuperiorLog(), sql);
    TQxCustomLog* before = sql->SuperiorLog();
    // The first round makes the log its own superior directly. The second goes through the member,
    // whose superior is this log already, so the whole chain has to be checked and not just the
    // new link.
    for (TQxCustomLog* superior : {sql, member}) {
        EXPECT_THROW(sql->SetSuperiorLog(superior), Exception) << ToUtf8(superior->Name());
        if (sql->SuperiorLog() != before) {
            sql->SetSuperiorLog(before); // the ring let through is broken before it is followed
            continue;
        }
        // Asking a member follows its superiors upwards, so this call returns only if no ring was
        // formed.
        EXPECT_TRUE(member->Active());
    }
    member->SetSuperiorLog(nullptr);
    // Attaching the member again is not a ring, because its link to the group was removed just
    // before.
    member->SetSuperiorLog(sql); // a member may leave its group and come back
    EXPECT_EQ(member->SuperiorLog(), sql);
}

TEST_F(LogsTest, NamedLogsHaveTheirClasses) {
    // There is no configuration here: the named logs exist even if nothing could be written to
    // them.
    Start();
    struct Case {
        const char16_t* name;
        const char16_t* cls;
        const char16_t* group;
    } cases[] = {
        {u"SysLog", u"TQxSysLog", nullptr},
        {u"Debugger", u"TQxDebuggerLog", nullptr},
        {u"PersistActionWrite", u"TQxCustomLog", u"SQL"},
        {u"ProfilingSQL", u"TQxProfilingLog", nullptr},
        {u"BOOperation", u"TQxCustomLog", nullptr},
        {u"FailedQueries", u"TQxFailedQueriesLog", nullptr},
        {u"ZOrderInfo", u"TQxWindowsInfoLog", u"WindowsInfo~TaskGroup"},
        {u"UnusedNumbers/Cleaner/Threads", u"TQxUnusedNumbersLog", u"UnusedNumbers"},
        {u"RollOperation", u"TQxBusinessRollLog", u"Rolls~Group"},
        {u"WA/RESTApplication/ProfilingRequest", u"TQxWebAPIMonitoringProfilingLog", u"WA~Monitoring"},
        {u"DataProtectionReportExport", u"TQxZelvorDataProtectionReportExportErrorLog", nullptr},
        {u"HeaderAndRowsAmounts", u"TQxCustomLog", nullptr},
    };
    for (const Case& c : cases) {
        TQxCustomLog* log = GetNamedLog(c.name);
        ASSERT_NE(log, nullptr) << ToUtf8(c.name);
        EXPECT_EQ(log->ClassName(), c.cls);
        // A case without a group expects no superior at all, not an arbitrary one.
        EXPECT_EQ(log->SuperiorLog(), c.group ? GetNamedLog(c.group) : nullptr) << ToUtf8(c.name);
    }
    TQxDatasetLog* dataset = TQxCustomLog::Create<TQxDatasetLog>(String(u"DataSet"), true);
    // A log made by hand finds its group through its class, although it is not one of the named
    // logs.
    EXPECT_EQ(dataset->SuperiorLog(), GetNamedLog(u"DataSets~Group"));
    delete dataset;
    FinalizeLogs();
    // After the end a lookup gives null and no pointer to a deleted log.
    EXPECT_EQ(GetNamedLog(u"SysLog"), nullptr);
}

// ---- log classes

TEST_F(LogsTest, ErrorLogExclusionsByClassAndByCode) {
    WriteConfig("Enabled=1\nTarget=file");
    Start();
    auto* log = TQxCustomLog::Create<TQxErrorLog>(String(u"Errors"), true);
    fOwned.emplace_back(log);
    // The configuration sets no level, so the error log brings its own default, the most detailed
    // one.
    EXPECT_EQ(log->Level(), logDebug);
    const EAbort abort(u"a");
    const EConvertError convert(u"c");
    const QxHiddenError hidden1107(1107, u"h", esFatal);
    // The codes 11 and 151 are contained in the digits of 1107 and 1511. They have to stay
    // unaffected, which shows that whole numbers are compared.
    const QxError e1107(1107, u"x", esFatal), e1106(1106, u"x", esFatal), e11(11, u"x", esFatal),
        e7(7, u"x", esFatal), e151(151, u"x", esFatal), e1511(1511, u"x", esFatal);
    struct Case {
        const TObject* e;
        bool excluded;
    } defaults[] = {{&abort, true},  {&hidden1107, true}, {&e1107, true}, {&e1511, true}, {&e1106, false},
                    {&e11, false},   {&e7, false},        {&e151, false}, {&convert, false}};
    for (const Case& c : defaults)
        EXPECT_EQ(log->IsExcluded(c.e), c.excluded) << ToUtf8(c.e->ClassName());

    // the class list is compared in upper case, by whole names; a QxError descendant is never tested by code
    WriteConfig("Enabled=1\nTarget=file", "[Log.Errors]\nExcludedExceptionClasses=eabort;EConvert\n"
                                          "ExcludedQxErrorCodes=1107\n");
    Reload();
    // A configured list replaces the default list instead of adding to it. "ECONVERT" is not a
    // whole class name here, so EConvertError is still logged.
    EXPECT_EQ(log->ExcludedExceptionClasses(), u"EABORT;ECONVERT");
    // With the default class list gone, the hidden error is no longer excluded although its code
    // is in the list.
    Case configured[] = {{&abort, true}, {&convert, false}, {&hidden1107, false}, {&e1107, true}, {&e1511, false},
                         {&e11, false}};
    for (const Case& c : configured)
        EXPECT_EQ(log->IsExcluded(c.e), c.excluded) << ToUtf8(c.e->ClassName());

    // The first call is excluded and the second has no exception, so only the third may leave
    // lines in the file.
    log->LogException(&abort);
    log->LogException(nullptr);
    log->LogException(&e1106);
    EXPECT_EQ(TextsOf("Errors"),
              (std::vector<std::string>{"QxError exception", "-----", "Message:", "Code: 1106", "-----", ""}));
    EXPECT_NE(LogFileText().find("Message:\r\n  x\r\n"), std::string::npos);
}

TEST_F(LogsTest, ProfileEvents) {
    // An output length of 0 means that the SQL text is not cut.
    WriteConfig("Enabled=1\nLevel=6\nTarget=file", "[Log.Prof]\nSQLOutputLength=0\n");
    Start();
    auto* log = TQxCustomLog::Create<TQxProfilingLog>(String(u"Prof"), true);
    fOwned.emplace_back(log);
    EXPECT_EQ(log->Threshold(), 60000u);
    const TGUID g = QxGuid("{9A5E2F10-1C2B-4D3E-8F40-123456789ABC}");
    // The value -1 leaves the extra field out, and the line break in the SQL text becomes a single
    // blank, so a profile event stays on one line.
    log->WriteProfileEvent(logInfo, u"SELECT *\r\nFROM T", 1234, g, -1, false);
    // The duration is padded to ten digits. The flag chooses the letter "O" or "C", and the number
    // after it is right-aligned to two places, as in "O 7" and "C12".
    log->WriteProfileEvent(logInfo, u"UPDATE", 5, g, 7, true);
    log->WriteProfileEvent(logInfo, u"DELETE", 5, g, 12, false);
    const std::string packed = ToUtf8(QRLGuid::Pack(g));
    ASSERT_EQ(packed.size(), 26u);
    EXPECT_EQ(TextsOf("Prof"), (std::vector<std::string>{"0000001234 " + packed + " SELECT * FROM T",
                                                         "0000000005 " + packed + " O 7 UPDATE",
                                                         "0000000005 " + packed + " C12 DELETE"}));
    // the default output length cuts the text to 20 characters
    WriteConfig("Enabled=1\nLevel=6\nTarget=file");
    Reload();
    fs::remove(ToUtf8(GetLogFileName()));
    log->WriteProfileEvent(logInfo, u"SELECT a, b, c, d FROM Table", 1, g, -1, false);
    EXPECT_EQ(TextsOf("Prof"), std::vector<std::string>{"0000000001 " + packed + " SELECT a, b, c, d FR"});
}

TEST_F(LogsTest, DebuggerSections) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file", "[Log.Dbg]\nSections=*\n");
    Start();
    auto* log = TQxCustomLog::Create<TQxDebuggerLog>(String(u"Dbg"), true);
    fOwned.emplace_back(log);
    // A star switches on every identifier, whatever its name.
    EXPECT_TRUE(log->IsDebuggerEnabled(u"anything"));

    WriteConfig("Enabled=1\nLevel=6\nTarget=file", "[Log.Dbg]\nSections=A;B\n");
    Reload();
    // Identifiers are compared without regard to case.
    EXPECT_TRUE(log->IsDebuggerEnabled(u"a"));
    EXPECT_TRUE(log->IsDebuggerEnabled(u"B"));
    EXPECT_FALSE(log->IsDebuggerEnabled(u"C"));

    // the identifiers are the parts as written
    WriteConfig("Enabled=1\nLevel=6\nTarget=file", "[Log.Dbg]\nSections=A; B\n");
    Reload();
    EXPECT_TRUE(log->IsDebuggerEnabled(u"A"));
    EXPECT_FALSE(log->IsDebuggerEnabled(u"B"));
    EXPECT_TRUE(log->IsDebuggerEnabled(u" b"));

    WriteConfig("Enabled=1\nLevel=6\nTarget=file", "[Log.Dbg]\nDebuggerLineFormat=%s|%s|%s\n");
    Reload();
    // Without a list of sections none is enabled, so debugging is off unless it is asked for.
    EXPECT_FALSE(log->IsDebuggerEnabled(u"A"));
    EXPECT_TRUE(log->Sections().empty());
    const String data = u"payload";
    // Writes although no section is enabled: the caller has to ask IsDebuggerEnabled first. The
    // format receives the second argument before the first, hence "msg|C|text".
    log->WriteDebuggerEvent(u"C", u"msg", u"text", data.data(), Length(data));
    EXPECT_NE(LogFileText().find(" (Dbg) msg|C|text\r\npayload\r\n"), std::string::npos);
}

TEST_F(LogsTest, WindowMessageFilter) {
    // The lower bound is inclusive, and an upper bound of 0 means none, which is how 70000 passes.
    // The source has to contain "Grid", so the lines of TEdit are dropped even when the number
    // fits.
    WriteConfig("Enabled=1\nLevel=6\nTarget=file", "[Log.Msg]\nMinWinMsg=512\nMaxWinMsg=0\nSourceContain=Grid\n");
    Start();
    auto* log = TQxCustomLog::Create<TQxWinMsgLog>(String(u"Msg"), true);
    fOwned.emplace_back(log);
    TMessage m{};
    for (const Cardinal msg : {511u, 512u, 70000u}) {
        m.Msg = msg;
        log->WriteWndMessage(u"TGrid", m, logInfo);
        log->WriteWndMessage(u"TEdit", m, logInfo);
    }
    EXPECT_EQ(TextsOf("Msg"), (std::vector<std::string>{"TGrid M-$200(512) LP-0 WP-0 Res-0",
                                                        "TGrid M-$11170(70000) LP-0 WP-0 Res-0"}));
}

TEST_F(LogsTest, ObjectTrackingStopWatchAndSecurityTexts) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file");
    Start();
    auto* tracking = TQxCustomLog::Create<TQxObjectTrackingLog>(String(u"Track"), true);
    fOwned.emplace_back(tracking);
    TStringList owner;
    TObject object;
    tracking->WriteCreate(logInfo, &object, &owner);
    // Without an owner the line has just the class of the object and no dot before it.
    tracking->WriteDestroy(logInfo, &object, nullptr);
    // Without an object nothing is written, so the list below has two lines and not three.
    tracking->WriteCreate(logInfo, nullptr, &owner);
    const std::string address = ToUtf8(QRLSystem::Format(u"%p", {static_cast<const void*>(&object)}));
    EXPECT_EQ(TextsOf("Track"), (std::vector<std::string>{"create TStringList.TObject @" + address,
                                                          "destroy TObject @" + address}));

    auto* security = TQxCustomLog::Create<TQxWebAPISecurityLog>(String(u"Sec"), true);
    fOwned.emplace_back(security);
    TStringList oids;
    // An empty list is reported in words, because a condition without permitted values hides all
    // records and a blank would be easy to miss.
    security->FilterSecurityObjects(logInfo, u"Owner", u"Vlastník", &oids);
    oids.Add(u"A1");
    oids.Add(u"B2");
    security->FilterSecurityObjects(logInfo, u"Owner", u"Vlastník", &oids);
    EXPECT_EQ(TextsOf("Sec"),
              (std::vector<std::string>{
                  "Security condition: Field Owner(Vlastník), Allowed IDs: !!! empty can cause to show no records !!!",
                  "Security condition: Field Owner(Vlastník), Allowed IDs: A1,B2"}));

    auto* watch = TQxCustomLog::Create<TQxStopWatchLog>(String(u"Watch"), true);
    fOwned.emplace_back(watch);
    watch->AfterUnitInitialization();
    watch->AfterShellClick(u"Platby");
    const auto texts = TextsOf("Watch");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Start - Connect/Login");
    EXPECT_EQ(texts[1], "ShellClick - SiteUp: Platby");
}

TEST(LogClassesTest, ScmDurationAndPrinterTexts) {
    // 3723004 milliseconds are 1 hour (3600000), 2 minutes (120000), 3 seconds (3000) and 4
    // milliseconds. The hours are padded with blanks to four places.
    EXPECT_EQ(TQxSCMLog::FormatDuration(3723004), u"   1:02:03.004");
    EXPECT_EQ(TQxSCMLog::FormatDuration(0), u"   0:00:00.000");
    // The hours run on past 24 instead of turning into days.
    EXPECT_EQ(TQxSCMLog::FormatDuration(100u * 3600000u + 59999u), u" 100:00:59.999");

    EXPECT_EQ(TQxPrintLog::FormatPrinterIndexIn(2, u""), u"nastavuji printer index 2");
    EXPECT_EQ(TQxPrintLog::FormatPrinterIndexIn(2, u"tlač"), u"nastavuji printer index 2(tlač)");
    EXPECT_EQ(TQxPrintLog::FormatSetPrinterInfo(u"HP", u"drv", u"LPT1", 42, u""),
              u"SetPrinter parameters: Device: \"HP\" Driver: \"drv\" Port: \"LPT1\" DeviceMode: \"42\"");
    TPrinter printer;
    EXPECT_EQ(TQxPrintLog::FormatPrinterIndexOut(&printer), u"nastaven printer index -1");
    // With an index of -1 the description must not look into the printer list; it reports the
    // index and the count instead.
    EXPECT_EQ(TQxPrintLog::GetPrinterInfo(&printer),
              u"PrinterIndex = -1\r\nPrinterIndex je mimo rozsah, Printers.Count = 0\r\n");
    EXPECT_EQ(QxFineLogLevelToLogLevel(llSeriousText), logNotice);
    EXPECT_EQ(QxFineLogLevelToLogLevel(llException), logError);
}

} // namespace

namespace {

TEST_F(LogsTest, MemoryTargetKeepsTheNewestLinesOfTheThread) {
    // The memory target keeps its lines in the global monitor list, so the monitor starts before
    // the logs and ends after them.
    InitializeMonitor();
    WriteConfig("Enabled=1\nLevel=6\nTarget=memory\nMemoryMaxLogCount=2");
    Start();
    TQxCustomLog* log = NewLog(u"Mem");
    EXPECT_EQ(GlobalMonitorList()->MaxLogCount(), 2);
    // The limit is two lines, so "c" pushes out "a", and the summary has "b" and "c" in the order
    // in which they were written.
    for (const char16_t* text : {u"a", u"b", u"c"}) log->WriteEvent(logInfo, text);
    const String summary = GlobalMonitorList()->Summary(QRLSystem::GetCurrentThreadId());
    const String head = u"05.03.2024 14:07:09.045 [5] " + QRLSystem::ThreadIDToHex(QRLSystem::GetCurrentThreadId(), 4);
    EXPECT_EQ(summary, head + u" (Mem) b\r\n" + head + u" (Mem) c\r\n" + MonitorSummaryEnd);
    // nothing went to the file
    EXPECT_FALSE(fs::exists(ToUtf8(GetLogFileName())));
    fOwned.clear();
    FinalizeLogs();
    FinalizeMonitor();
}

TEST_F(LogsTest, ConcurrentWritersKeepTheirLinesWhole) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file");
    Start();
    TQxCustomLog* log = NewLog(u"T");
    std::vector<std::thread> threads;
    // The thread number is captured by value, since the loop variable changes while the threads
    // run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([log, t] {
            for (int i = 0; i < 100; ++i)
                log->WriteEventAndData(logInfo, u"event " + IntToStr(t) + u"/" + IntToStr(i), u"data " + IntToStr(t));
        });
    for (std::thread& th : threads) th.join();
    const std::vector<std::string> texts = TextsOf("T");
    // Four threads with 100 events each. The data lines have no head and are not counted, so a
    // line broken by another thread would change the number or the text.
    ASSERT_EQ(texts.size(), 400u);
    const std::string text = LogFileText();
    // each event is followed by its own data
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 100; i += 33) {
            // Event and data have to be neighbours in the file, so both are written under one
            // lock. Events 0, 33, 66 and 99 of each thread are looked up as samples.
            const std::string line = " (T) event " + std::to_string(t) + "/" + std::to_string(i) + "\r\n  data " +
                                     std::to_string(t) + "\r\n";
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
}

} // namespace

namespace {

TEST_F(LogsTest, ExecutablesRefreshOnATimerThatEndsWithTheLogs) {
    WriteConfig("Enabled=1\nLevel=6\nTarget=file\nRefreshConfigurationInterval=1");
    // Replaces the module name from SetUp before Start reads it. The upper-case extension shows
    // that the check for an executable ignores case.
    SetLogsModuleFileNameForTests(FromUtf8((fDir / "Host.EXE").string()));
    Start();
    TQxCustomLog* log = NewLog(u"X");
    log->WriteEvent(logInfo, u"written");
    fOwned.clear();
    // stopping the refresh timer must not wait for a full interval
    const Cardinal start = QRLSystem::GetTickCount();
    FinalizeLogs();
    // The difference of two unsigned tick counts stays right even if the counter wraps in between.
    EXPECT_LT(QRLSystem::GetTickCount() - start, 5000u);
}

} // namespace

// Debugger output has no debugger to show it here: once the logs run it is a trace of the system log, never
// a line on the terminal of the person using the program. A log told to write to the debugger output still
// shows its lines, and before the logs run a trace goes to the standard error stream as before.
TEST_F(LogsTest, DebuggerOutputGoesToTheLogsNotTheTerminal) {
    // SysLog is opened to its most detailed level, so the trace below cannot be held back by its
    // level.
    WriteConfig("Enabled=1\nLevel=9", "[Log.SysLog]\nEnabled=1\nLevel=9\n[Log.Shown]\nEnabled=1\nTarget=debugstring\n");
    Start();
    // The capture has to begin before the trace, or a line on the terminal would go unseen.
    testing::internal::CaptureStderr();
    QRLSystem::ODS(u"WaitWinForm.FormCreate: %d", {Int64(4098)});
    TQxCustomLog* shown = NewLog(u"Shown");
    CFxLog::Log(shown, llSystem, u"shown line");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("WaitWinForm"), std::string::npos) << err;
    EXPECT_NE(err.find("shown line"), std::string::npos) << err;
    EXPECT_NE(LogFileText().find("WaitWinForm.FormCreate: 4098"), std::string::npos) << LogFileText();
    fOwned.clear();
    FinalizeLogs();
    testing::internal::CaptureStderr();
    QRLSystem::ODS(u"after the logs");
    // Once the logs have ended the text goes straight to the error stream, with a line end added
    // and no head.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after the logs\n");
}
