/*
 * These tests run the bank driver's handling of shell commands and statement files against the
 * real file system. Placeholders %1 to %5 are first expanded as plain text, then run through
 * /bin/sh, where a script or printf records what the command received. Further tests cover
 * replacing a file as a whole, collecting messages in a parameter block, and deleting or moving a
 * processed statement together with its archive. The fixtures give a test its own temporary
 * folder, and the later one also points the trash into it. Environment variables are process-wide,
 * so a guard object must be made before a test changes one.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "DriverTestFiles.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "driver/JclFileUtils.h"
#include "driver/iZipFileFactory.h"
#include "driver/uMixFuncHBD.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Classes.h"
#include "system/iQRLProcesses.h"
#include "system/uFileUtils.h"
#include "TestTempFolder.h"

namespace fs = std::filesystem;

namespace {

using driver_test::ReadFile;
using driver_test::WriteFile;
using driver_test::S;

// Sets an environment variable for the life of the object.
class EnvGuard {
public:
    // Only records the present value; the variable changes through Set, Unset or a direct setenv.
    // The text is copied because a later setenv can invalidate the pointer that getenv gave. An
    // empty fOld means the variable was not set, which differs from set but empty.
    explicit EnvGuard(const char* AName) : fName(AName) {
        if (const char* v = ::getenv(AName)) fOld = v;
    }
    ~EnvGuard() {
        if (fOld)
            ::setenv(fName, fOld->c_str(), 1);
        else
            ::unsetenv(fName);
    }
    void Set(const std::string& AValue) { ::setenv(fName, AValue.c_str(), 1); }
    void Unset() { ::unsetenv(fName); }

private:
    // The pointer is kept, not the text, so the name must outlive the guard; the string literals
    // used here do.
    const char* fName;
    std::optional<std::string> fOld;
};

// Base fixture: sets up the parameter units and gives the test a folder of its own, removed with
// all its contents afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeuParams();
        InitializeuParamsStream();
        // mkdtemp writes the final name into this buffer, so it has to be a modifiable string and
        // is read only after the call.
        std::string pattern = TestTempTemplate("kbstmt");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
    }
    void TearDown() override {
        FinalizeQRLProcesses();
        // With an error code remove_all does not throw, so a failed clean-up does not turn into a
        // test failure.
        std::error_code ec;
        fs::remove_all(fDir, ec);
    }
    fs::path fDir;
};

// ---- commands ---------------------------------------------------------------------------------------------

TEST(SubstituteCommand, PlaceholdersInOnePass) {
    // Shows the five values: %1 is the folder and name joined, %2 the folder, %3 the name, %4 the
    // name without its extension and %5 the extension without its point.
    EXPECT_EQ(SubstituteCommand(u"copy %1 %2archive\\%4.%5", u"C:\\out\\", u"T0000517.CSV"),
              u"copy C:\\out\\T0000517.CSV C:\\out\\archive\\T0000517.CSV");
    // a value is not searched again for placeholders
    EXPECT_EQ(SubstituteCommand(u"x %3 %2", u"/in%3/", u"a%2b.csv"), u"x a%2b.csv /in%3/");
    // A name without a point leaves %5 empty, and the unknown %6 stays as written. In "%%1" the
    // first percent sign stays and the following %1 is replaced; doubling is no escape.
    EXPECT_EQ(SubstituteCommand(u"%4|%5|%6|%%1", u"/p/", u"noext"), u"noext||%6|%/p/noext");
    // With no file name %1 is the folder alone and the other three are empty, so just the three
    // blanks between them remain.
    EXPECT_EQ(SubstituteCommand(u"run %1 %3 %4 %5", u"/in/", String()), u"run /in/   ");
}

TEST_F(TempDirTest, RunCommandPassesEveryValueAsOneArgument) {
    const fs::path script = fDir / "args.sh";
    // The script takes its first argument as the output file and prints each further one in
    // brackets on its own line. A value that the shell had split would show up as extra brackets.
    WriteFile(script, "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n");
    ::chmod(script.c_str(), 0700);
    const fs::path out = fDir / "args.txt";
    const String path = S(fDir) + u"/";
    // Holds blanks, a semicolon and a command substitution: text that would break into words or
    // run if the shell parsed the value as part of the command.
    const String name = u"my file; touch pwned $(touch pwned2).csv";
    ASSERT_TRUE(RunCommand(S(script) + u" " + S(out) + u" %1 %3 \"fixed %4\" %5", path, name));
    EXPECT_EQ(ReadFile(out), "[" + ToUtf8(path + name) + "]\n[" + ToUtf8(name) + "]\n[fixed my file; touch pwned $(touch pwned2)]\n[csv]\n");
    EXPECT_FALSE(fs::exists(fDir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));

    // without a file name its placeholders are empty arguments
    ASSERT_TRUE(RunCommand(S(script) + u" " + S(out) + u" %2 %3 %4 \"\"", path, String()));
    // The three empty pairs are %3, %4 and the literal "" at the command's end; an unquoted empty
    // value would have vanished from the arguments.
    EXPECT_EQ(ReadFile(out), "[" + ToUtf8(path) + "]\n[]\n[]\n[]\n");
}

// Each placeholder becomes its positional parameter, quoted for the place it stands in: the shell gives
// every value back as it is, whatever quoting the command uses around it.
TEST_F(TempDirTest, ShellCommandQuotesEachPlaceholderForItsPlace) {
    // Shell is the expected translation, Printed the result of running it. Double quotes around
    // ${3} keep the value in one word, and the shell does not parse an expanded value again.
    // Inside single quotes nothing expands, so the translation closes them, adds the quoted
    // parameter and opens them again. Quotes between the percent sign and the digit mean there is
    // no placeholder, and %9 is left as text.
    struct Case {
        const char16_t* Command;
        const char16_t* Shell;
        std::string Printed; // by /bin/sh, with %3 = AValue, %2 = "/p/"
    } cases[] = {
        {u"printf '[%s]' %3", u"printf '[%s]' \"${3}\"", "[a 'b' \"c\"; $(x) d]"},
        {u"printf '[%s]' \"x=%3\"", u"printf '[%s]' \"x=${3}\"", "[x=a 'b' \"c\"; $(x) d]"},
        {u"printf '[%s]' 'in single %3 quotes'", u"printf '[%s]' 'in single '\"${3}\"' quotes'",
         "[in single a 'b' \"c\"; $(x) d quotes]"},
        // no escape: after a backslash too the value comes in, the backslash a character of its own
        {u"printf '[%s]' \\%3 %2", u"printf '[%s]' \\\\\"${3}\" \"${2}\"", "[\\a 'b' \"c\"; $(x) d][/p/]"},
        {u"printf '[%s]' \"\\%3\"", u"printf '[%s]' \"\\\\${3}\"", "[\\a 'b' \"c\"; $(x) d]"},
        {u"printf '[%s]' %\"\"3 '%'2", u"printf '[%s]' %\"\"3 '%'2", "[%3][%2]"},
        {u"printf '[%s]' %2%3%9", u"printf '[%s]' \"${2}\"\"${3}\"%9", "[/p/a 'b' \"c\"; $(x) d%9]"},
    };
    const String value = u"a 'b' \"c\"; $(x) d";
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Command));
        // The translation is compared first and then run, so a wrong quoting shows both as text
        // and by its effect.
        EXPECT_EQ(ShellCommand(c.Command), c.Shell);
        const fs::path out = fDir / "printed";
        ASSERT_TRUE(RunCommand(String(c.Command) + u" > " + S(out), u"/p/", value));
        EXPECT_EQ(ReadFile(out), c.Printed);
    }
    EXPECT_FALSE(fs::exists("x")) << "nothing of a value runs";
}

// A placeholder is replaced wherever it stands, and the word the command gets is the text SubstituteCommand
// gives for it.
TEST_F(TempDirTest, RunCommandReplacesPlaceholdersAsSubstituteCommandDoes) {
    const String path = u"/out/";
    const String name = u"T0000517.CSV";
    struct Case {
        const char16_t* Word;
        const char* Printed;
    } cases[] = {
        {u"%2archive\\%4.%5", "[/out/archive\\T0000517.CSV]"},
        {u"\"%2archive\\%4.%5\"", "[/out/archive\\T0000517.CSV]"},
        {u"'%2archive\\%4.%5'", "[/out/archive\\T0000517.CSV]"},
        {u"%%3", "[%T0000517.CSV]"},
        {u"%1%9", "[/out/T0000517.CSV%9]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Word));
        const fs::path out = fDir / "printed";
        ASSERT_TRUE(RunCommand(u"printf '[%s]' " + String(c.Word) + u" > " + S(out), path, name));
        EXPECT_EQ(ReadFile(out), c.Printed);
        // Words in quotes are left out of this comparison: SubstituteCommand works on plain text
        // and keeps the quote characters, whereas the shell removes them before printf sees the
        // word.
        if (c.Word[0] != u'"' && c.Word[0] != u'\'') {
            EXPECT_EQ("[" + ToUtf8(SubstituteCommand(c.Word, path, name)) + "]", c.Printed);
        }
    }
}

TEST_F(TempDirTest, CommandsWithPipesAndConditions) {
    const fs::path log = fDir / "log";
    const String name = u"my \"odd\" 'file'; touch pwned.csv";
    String problem;
    // && and a pipe and redirections work; the name stays one word
    ASSERT_TRUE(RunCommand(u"test -n %3 && printf '%s|%s\\n' %4 %5 | tr a-z A-Z >> " + S(log) + u" && printf done >> " +
                               S(log),
                           S(fDir) + u"/", name, &problem))
        << ToUtf8(problem);
    // %4 keeps the semicolon and quotes, since it ends just before the last point. The upper case
    // shows the value went through tr, and "done" follows because && waits for the whole pipeline.
    EXPECT_EQ(ReadFile(log), "MY \"ODD\" 'FILE'; TOUCH PWNED|CSV\ndone");
    EXPECT_FALSE(fs::exists(fDir / "pwned.csv"));
    EXPECT_FALSE(fs::exists("pwned.csv"));
    // the first part fails: the second does not run, and the exit code is told
    EXPECT_FALSE(RunCommand(u"test -z %3 && touch " + S(fDir / "second"), u"/p/", name, &problem));
    // The message quotes the command as it was configured, with %3 still in it and not the file
    // name. The name is not empty, so test -z ends with code 1.
    EXPECT_EQ(problem, u"Príkaz \"test -z %3 && touch " + S(fDir / "second") + u"\" skončil s kódom 1.");
    EXPECT_FALSE(fs::exists(fDir / "second"));
}

TEST_F(TempDirTest, CommandThatRunsTooLongIsEnded) {
    EnvGuard limit("KB_COMMAND_TIME_LIMIT");
    ::setenv("KB_COMMAND_TIME_LIMIT", "0.3", 1);
    // The variable is in seconds and the function answers in milliseconds: 0.3 becomes 300.
    EXPECT_EQ(CommandTimeLimit(), 300u);
    const auto start = std::chrono::steady_clock::now();
    String problem;
    // the shell and what it started: the whole group ends
    EXPECT_FALSE(RunCommand(u"sleep 30 & sleep 30; touch " + S(fDir / "late"), u"/p/", u"", &problem));
    // Both sleeps last 30 seconds, so returning within 10 means the command was ended and not
    // waited for; the margin allows for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(problem, u"Príkaz \"sleep 30 & sleep 30; touch " + S(fDir / "late") +
                           u"\" neskončil do 0.3 s a bol ukončený.");
    EXPECT_FALSE(fs::exists(fDir / "late"));
    // Empty, zero, negative, non-numeric and partly numeric texts are all refused, and the limit
    // falls back to 60000 ms. "5x" is not read as 5.
    for (const char* bad : {"", "0", "-1", "abc", "5x"}) {
        ::setenv("KB_COMMAND_TIME_LIMIT", bad, 1);
        EXPECT_EQ(CommandTimeLimit(), 60000u) << bad;
    }
}

// The limit reads with a point whatever the C library's locale makes of numbers (a host that takes the
// person's locale, a German one here, where strtod would stop at the point).
TEST_F(TempDirTest, CommandTimeLimitIgnoresTheCLibraryLocale) {
    const fs::path locales = fDir / "locales";
    fs::create_directory(locales);
    // The locale is built inside the test's folder, and LOCPATH below makes the C library look for
    // it there, so nothing has to be installed on the system.
    const std::string make = "localedef -i de_DE -f UTF-8 \"" + (locales / "de_DE.UTF-8").string() + "\" >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    EnvGuard path("LOCPATH");
    ::setenv("LOCPATH", locales.c_str(), 1);
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Proves that the comma is really in force; without that the readings below would say nothing
    // about the locale.
    EXPECT_EQ(*std::localeconv()->decimal_point, ',');
    EnvGuard limit("KB_COMMAND_TIME_LIMIT");
    ::setenv("KB_COMMAND_TIME_LIMIT", "1.5", 1);
    const Cardinal read = CommandTimeLimit();
    ::setenv("KB_COMMAND_TIME_LIMIT", "1,5", 1);
    const Cardinal comma = CommandTimeLimit();
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(read, 1500u);
    // A comma is refused even where the locale writes decimals with it: "1,5" gives the default,
    // neither 1500 nor 1000.
    EXPECT_EQ(comma, 60000u);
}

// A file written whole or not at all, and a commit taken back.
TEST_F(TempDirTest, WholeFiles) {
    const String target = S(fDir / "T.CSV");
    // Counts the names starting with a point. A file still being written stands in the target's
    // folder under such a name, so the count shows whether anything was left behind.
    auto hidden = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(fDir)) n += e.path().filename().string()[0] == '.';
        return n;
    };
    {
        TQxWholeFile file(target);
        file.Write("abc", 3);
        EXPECT_EQ(hidden(), 1u);
        EXPECT_FALSE(fs::exists(fDir / "T.CSV")) << "not under its name before it is complete";
    }
    EXPECT_EQ(hidden(), 0u) << "an unfinished file goes away";
    EXPECT_FALSE(fs::exists(fDir / "T.CSV"));

    WriteFile(fDir / "T.CSV", "old");
    {
        TQxWholeFile file(target);
        file.Write("new", 3);
        file.Finish();
        // A refused commit leaves both the old file and the finished new one intact, so the same
        // object can commit again with replacement allowed.
        EXPECT_FALSE(file.Commit(false)) << "the name is taken";
        EXPECT_EQ(ReadFile(fDir / "T.CSV"), "old");
        ASSERT_TRUE(file.Commit(true));
        EXPECT_EQ(ReadFile(fDir / "T.CSV"), "new");
        file.Rollback();
        EXPECT_EQ(ReadFile(fDir / "T.CSV"), "old") << "the replaced file comes back";
    }
    {
        TQxWholeFile file(target);
        file.Write("new", 3);
        file.Finish();
        ASSERT_TRUE(file.Commit(true));
        // not kept: the object's end takes the commit back
    }
    EXPECT_EQ(ReadFile(fDir / "T.CSV"), "old");
    WriteWholeFile(target, "kept", 4);
    EXPECT_EQ(ReadFile(fDir / "T.CSV"), "kept");
    // Neither the unfinished files nor the replaced ones set aside for a rollback remain in the
    // folder.
    EXPECT_EQ(hidden(), 0u);
    // The folder does not exist, so the constructor itself already throws, before any Write.
    EXPECT_THROW(TQxWholeFile(S(fDir / "missing" / "x")), EOSError);
}

TEST_F(TempDirTest, RunCommandWithNothingToRun) {
    EXPECT_FALSE(RunCommand(u"   ", u"/x/", u"a.csv"));
    EXPECT_FALSE(RunCommand(String(), u"/x/", u"a.csv"));
    // a command that cannot start is not an exception; the shell says why, and its exit code is reported
    String problem;
    EXPECT_FALSE(RunCommand(S(fDir / "no-such-program") + u" %1", u"/x/", u"a.csv", &problem));
    // 127 is the shell's own code for a command it cannot find; the shell did start, so this is
    // reported like any other exit code.
    EXPECT_EQ(problem, u"Príkaz \"" + S(fDir / "no-such-program") + u" %1\" skončil s kódom 127.");
    EXPECT_FALSE(RunCommand(u"%3", u"/x/", String(), &problem)) << "an empty command name";
    EXPECT_NE(problem, u"");
}

// ---- non-visual results -----------------------------------------------------------------------------------

TEST_F(TempDirTest, MessagesForANonVisualCallerAreCollected) {
    TQxParameters params;
    AppendErrorMessageNV(&params, u"first");
    AppendErrorMessageNV(&params, u"second");
    // The second message is joined to the first with CR LF in one parameter, which is why the
    // count below stays 1.
    EXPECT_EQ(params.ParamAsString(u"ErrorMessage_NV", u"?"), u"first\r\nsecond");
    EXPECT_EQ(params.Count(), 1);
    // Here the text comes before the parameter's name.
    AppendParamText(&params, u"N", u"Result_State");
    EXPECT_EQ(params.ParamAsString(u"Result_State", u"?"), u"N");
    // Without a parameter block the message is dropped and the call still succeeds.
    EXPECT_NO_THROW(AppendErrorMessageNV(nullptr, u"lost"));
}

// ---- default statement file and small checks ------------------------------------------------------------

TEST_F(TempDirTest, DefaultImportFileName) {
    WriteFile(fDir / "vypis.csv", "x");
    // Builds a fresh block for each call; the temporary lives until the end of the full
    // expression, so the pointer from get() is valid during the check. The folder is stored with a
    // blank on each side, which the lookup has to trim.
    auto make = [&](bool support, const String& name) {
        auto p = std::make_unique<TQxParameters>();
        p->NewFromDataType(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(support);
        p->NewFromDataType(dtString, u"DefaultImportFileName")->SetAsString(name);
        p->NewFromDataType(dtString, u"ImportPath")->SetAsString(u" " + S(fDir) + u" ");
        return p;
    };
    String file = u"unchanged";
    // With the option off, or with a path parameter that the block lacks, the output name is left
    // untouched. Once the option and folder are there, a file that is not found clears it instead.
    EXPECT_FALSE(CFxHBDUtil::ExistsDefaultImportFileName(make(false, u"vypis.csv").get(), u"ImportPath", file));
    EXPECT_EQ(file, u"unchanged");
    EXPECT_FALSE(CFxHBDUtil::ExistsDefaultImportFileName(make(true, u"vypis.csv").get(), u"OtherPath", file));
    EXPECT_EQ(file, u"unchanged");
    EXPECT_TRUE(CFxHBDUtil::ExistsDefaultImportFileName(make(true, u" vypis.csv ").get(), u"ImportPath", file));
    EXPECT_EQ(file, S(fDir / "vypis.csv"));
    EXPECT_FALSE(CFxHBDUtil::ExistsDefaultImportFileName(make(true, u"none.csv").get(), u"ImportPath", file));
    EXPECT_EQ(file, u"");
    // a name that reaches into another folder is no default file
    fs::create_directory(fDir / "sub");
    WriteFile(fDir / "sub" / "v.csv", "x");
    file = u"x";
    EXPECT_FALSE(CFxHBDUtil::ExistsDefaultImportFileName(make(true, u"sub/v.csv").get(), u"ImportPath", file));
    EXPECT_EQ(file, u"");
}

TEST(CFxHBDUtil, SmallChecks) {
    EXPECT_TRUE(CFxHBDUtil::BankAccountIsEmpty(u""));
    EXPECT_TRUE(CFxHBDUtil::BankAccountIsEmpty(u"  /  "));
    EXPECT_FALSE(CFxHBDUtil::BankAccountIsEmpty(u"/0800"));
    // The result is at most ten characters: the first ten of this text are all zeros, which counts
    // as no symbol. Leading zeros before other digits stay, as in 0012345.
    EXPECT_EQ(CFxHBDUtil::CorrectSpecSymbol(u"0000000000123"), u"");
    EXPECT_EQ(CFxHBDUtil::CorrectSpecSymbol(u"0012345"), u"0012345");
    EXPECT_EQ(CFxHBDUtil::CorrectSpecSymbol(u"12345678901"), u"1234567890");
    EXPECT_EQ(CFxHBDUtil::CorrectSpecSymbol(u""), u"");

    for (const char16_t* ok : {u"0000", u"A", u"T000517.CSV", u"výpis 1.csv"})
        EXPECT_TRUE(CFxHBDUtil::IsPlainFileName(ok)) << ToUtf8(ok);
    for (const char16_t* bad : {u"", u"  ", u".", u"..", u"../x", u"a/b", u"a\\b", u"/etc/passwd", u"a\nb"})
        EXPECT_FALSE(CFxHBDUtil::IsPlainFileName(bad)) << ToUtf8(bad);
    // Index 2 matches the ActionType that the tests below use for deletion.
    EXPECT_EQ(StatementFileActionNames()[2], u"Zmazať");
}

// ---- the statement file after processing -----------------------------------------------------------------

class StatementFileTest : public TempDirTest {
protected:
    // The base must run first, since the paths here are built from fDir. Pointing XDG_DATA_HOME
    // into that folder keeps deleted files out of the user's real trash.
    void SetUp() override {
        TempDirTest::SetUp();
        fData = fDir / "data";
        fs::create_directory(fData);
        fXdg.Set((fDir / "xdg").string());
        fStatement = fData / "vypis.csv";
        WriteFile(fStatement, "statement");
        fAct.ProcessedAll = true;
        fAct.StatementFileName = S(fStatement);
    }
    // Writes an archive of AItems one-byte entries and names it in fAct as the statement's source.
    // It stays named there until the test clears Zipped.
    void MakeArchive(const fs::path& AZip, Integer AItems) {
        IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
        zip->Open(S(AZip), zfomWrite);
        for (Integer i = 0; i < AItems; ++i) {
            TMemoryStream m;
            m.WriteBuffer("x", 1);
            zip->Add(&m, u"item" + IntToStr(i) + u".csv");
        }
        zip->Close();
        fAct.Zipped = true;
        fAct.ZippedFileName = S(AZip);
    }
    fs::path Trash() const { return fDir / "xdg" / "Trash"; }

    // Takes the old value when the fixture is constructed, before SetUp changes it, and restores
    // it when the fixture is destroyed, after TearDown.
    EnvGuard fXdg{"XDG_DATA_HOME"};
    fs::path fData, fStatement;
    TQxStatementFileAction fAct;
};

TEST_F(StatementFileTest, DeleteGoesToTheTrashWithAOneFileArchive) {
    MakeArchive(fData / "vypis.zip", 1);
    fAct.ActionType = 2;
    ASSERT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    EXPECT_FALSE(fs::exists(fStatement));
    EXPECT_FALSE(fs::exists(fData / "vypis.zip"));
    EXPECT_EQ(ReadFile(Trash() / "files" / "vypis.csv"), "statement");
    EXPECT_TRUE(fs::exists(Trash() / "files" / "vypis.zip"));
    const std::string info = ReadFile(Trash() / "info" / "vypis.csv.trashinfo");
    // Looking for the text at position 0 only is a starts-with check, because the deletion date
    // that follows differs from run to run.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + fStatement.string() + "\nDeletionDate=", 0), 0u) << info;

    // a second file of the same name gets a name of its own in the trash
    WriteFile(fStatement, "second");
    // The archive already went to the trash with the first file, so the second run must not refer
    // to it.
    fAct.Zipped = false;
    ASSERT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    EXPECT_EQ(ReadFile(Trash() / "files" / "vypis.2.csv"), "second");
    EXPECT_TRUE(fs::exists(Trash() / "info" / "vypis.2.csv.trashinfo"));
}

TEST_F(StatementFileTest, ArchivesWithMoreFilesOrAutomaticRunsStay) {
    // An archive with two entries may hold other statements, so it stays although the statement
    // itself is deleted.
    MakeArchive(fData / "more.zip", 2);
    fAct.ActionType = 2;
    ASSERT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    EXPECT_TRUE(fs::exists(fData / "more.zip"));

    WriteFile(fStatement, "again");
    MakeArchive(fData / "one.zip", 1);
    // The second argument marks an automatic run: the statement still goes, but even an archive
    // with one entry is kept.
    ASSERT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, true));
    EXPECT_FALSE(fs::exists(fStatement));
    EXPECT_TRUE(fs::exists(fData / "one.zip"));
}

TEST_F(StatementFileTest, NothingHappensWithoutAnAction) {
    // Each case alone is enough to stop the action: types 0 and 3, a statement not fully
    // processed, and a missing file. Valid values are put back in between so that one cause is
    // tested at a time, and the trash folder is not even created.
    fAct.ActionType = 0;
    EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    fAct.ActionType = 3;
    EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    fAct.ActionType = 2;
    fAct.ProcessedAll = false;
    EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    fAct.ProcessedAll = true;
    fAct.StatementFileName = S(fData / "missing.csv");
    EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    EXPECT_TRUE(fs::exists(fStatement));
    EXPECT_FALSE(fs::exists(Trash()));
}

TEST_F(StatementFileTest, MoveIntoAnAbsoluteFolder) {
    MakeArchive(fData / "vypis.zip", 1);
    fAct.ActionType = 1;
    fAct.StatementMoveFolder = u"relative/folder";
    EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    EXPECT_TRUE(fs::exists(fStatement));

    // Neither of the two folder levels exists yet; the move creates both.
    const fs::path done = fDir / "done" / "2024";
    fAct.StatementMoveFolder = S(done);
    ASSERT_TRUE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    EXPECT_EQ(ReadFile(done / "vypis.csv"), "statement");
    EXPECT_TRUE(fs::exists(done / "vypis.zip"));
    EXPECT_FALSE(fs::exists(fStatement));

    // a file of that name in the folder is never replaced
    WriteFile(fStatement, "new");
    fAct.Zipped = false;
    EXPECT_FALSE(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false));
    EXPECT_EQ(ReadFile(done / "vypis.csv"), "statement");
    EXPECT_EQ(ReadFile(fStatement), "new");
}

TEST_F(StatementFileTest, FailuresAreReportedNotSwallowed) {
    // a damaged archive: the zip wrapper's error
    WriteFile(fData / "bad.zip", "not a zip archive, only text");
    fAct.Zipped = true;
    fAct.ZippedFileName = S(fData / "bad.zip");
    fAct.ActionType = 2;
    // The archive is read before anything is moved, so an error there leaves the statement in its
    // place.
    EXPECT_THROW(CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false), EZipFile);
    EXPECT_TRUE(fs::exists(fStatement));

    // no trash to put the file in: the file stays and the caller learns why
    fAct.Zipped = false;
    // The trash folder is found through XDG_DATA_HOME or HOME, so both have to be unset; this
    // guard gives HOME back when the test ends.
    EnvGuard home("HOME");
    fXdg.Unset();
    home.Unset();
    EXPECT_EQ(RecycleBinFolder(), u"");
    try {
        CFxHBDUtil::ManageStatementFileAfterProcesing(fAct, false);
        FAIL() << "no error";
    } catch (const EHBDStatementFile& e) {
        EXPECT_EQ(e.Message().rfind(u"Súbor " + S(fStatement) + u" nie je možné presunúť do koša.", 0), 0u);
    }
    EXPECT_TRUE(fs::exists(fStatement));
}

TEST_F(StatementFileTest, FileMoveAndDelete) {
    const fs::path other = fData / "other.csv";
    WriteFile(other, "other");
    // An existing target is refused unless the third argument allows replacing it, and a refusal
    // leaves both files as they were.
    EXPECT_FALSE(FileMove(S(fStatement), S(other)));
    EXPECT_EQ(ReadFile(other), "other");
    EXPECT_TRUE(FileMove(S(fStatement), S(other), true));
    EXPECT_EQ(ReadFile(other), "statement");
    EXPECT_TRUE(FileDelete(S(other)));
    EXPECT_FALSE(fs::exists(other));
    // The file is already gone, so deleting it again answers false and does not throw.
    EXPECT_FALSE(FileDelete(S(other), true));
}

} // namespace
