// Services the payment export and the statement import share: configured commands, the default
// statement file, messages for a non-visual caller, and the statement file after processing.
#pragma once

#include <array>

#include "driver/aClasses.h"

class TQxParameters;

// A statement file (or its archive) that could not be moved or deleted as asked.
QX_EXCEPTION(EHBDStatementFile, Exception)

// The names of the actions on a processed statement file, indexed by TQxStatementFileAction::ActionType.
const std::array<String, 3>& StatementFileActionNames();

class CFxHBDUtil {
public:
    CFxHBDUtil() = delete;
    // False unless the settings enable a default file and hold its name and the folder parameter named
    // AImportPathParamName; then ADefaultImportFileName is folder + name and the answer tells whether
    // that file exists (the name is emptied when it does not). A default name that is not a plain file
    // name (it holds a folder delimiter) counts as a missing file.
    static bool ExistsDefaultImportFileName(TQxParameters* AHBDParams, const String& AImportPathParamName,
                                            String& ADefaultImportFileName);
    static bool BankAccountIsEmpty(const String& ABankAccount);
    // The first 10 characters; empty text when they are all "0".
    static String CorrectSpecSymbol(const String& AValue);
    // Keeps, moves or deletes a completely processed statement file (with the one-file archive it came
    // from, unless AAuto); True when the move or delete was carried out. A file that cannot be moved
    // or put into the trash raises EHBDStatementFile; an unreadable archive raises EZipFile.
    static bool ManageStatementFileAfterProcesing(const TQxStatementFileAction& AFileAct, bool AAuto);
    // A file name or label that a person typed or the host gave: not blank, no folder delimiter
    // ("/" or "\"), not "." or "..", no control character.
    static bool IsPlainFileName(const String& AName);
    // The message for a name that IsPlainFileName refuses.
    static String NotPlainFileNameMessage(const String& AName);
};

// Placeholders of configured commands: %1 folder + file, %2 folder, %3 file, %4 file without its
// extension, %5 the extension without its dot. Each is replaced wherever it stands (in quotes, after a
// backslash; there is no escape: "%%1" is "%" and the value). Substituted in one pass: a value is never
// searched again.
String SubstituteCommand(const String& ACommand, const String& APath, const String& AFileName);
// The command for /bin/sh -c with each placeholder %1..%5 (found as SubstituteCommand finds them) replaced
// by its positional parameter ${1}..${5}, quoted as the shell's quoting at that place needs it (inside
// single quotes the quotes are left and entered again), so that a value is always one word and never shell
// syntax. A backslash outside single quotes keeps the character after it as it is; one right before a
// placeholder is a character of its own, so the word is the text SubstituteCommand gives. A literal "%1"
// is written with something the shell drops between the two characters: %""1.
String ShellCommand(const String& ACommand);
// Runs a configured command through /bin/sh -c with the placeholders' values (those of
// SubstituteCommand) passed as the positional parameters $1..$5, so that pipes, "&&" and redirections
// work while a file name can never become shell syntax; an empty value stays an empty argument. Waits for
// its end, at most CommandTimeLimit: a command still running then is ended with its process group.
// True when it ended with exit code 0. Otherwise False with AProblem saying why (it could not start, was
// ended by the time limit, or ended with another exit code), which is also logged; a
// blank command gives False and no problem.
bool RunCommand(const String& ACommand, const String& APath, const String& AFileName, String* AProblem = nullptr);
// The time limit of a configured command in milliseconds: 60 s, or the seconds given by the environment
// variable KB_COMMAND_TIME_LIMIT (a positive number, a fraction allowed).
Cardinal CommandTimeLimit();
// AName := old value + CR LF + AText (AText alone when the old value is blank); nothing without AParams.
void AppendParamText(TQxParameters* AParams, const String& AText, const String& AName);
void AppendErrorMessageNV(TQxParameters* AParams, const String& AText);
// A failure of a non-visual run: AText appended to "ErrorMessage_NV", "Result_State" := "N", and ALogText
// written to the system log for the administrator.
void AppendFailureNV(TQxParameters* AParams, const String& AText, const String& ALogText);
