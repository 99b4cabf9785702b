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
// extension, %5 the extension without its dot. Substituted in one pass: a value is never searched again.
String SubstituteCommand(const String& ACommand, const String& APath, const String& AFileName);
// Runs a configured command and waits for its end; nothing for a blank command. The command line is
// split into arguments first and the placeholders substituted inside each argument, so a substituted
// value is always one argument (no shell sees it); an argument that becomes empty is dropped. True
// when the process was started.
bool RunCommand(const String& ACommand, const String& APath, const String& AFileName);
// AName := old value + CR LF + AText (AText alone when the old value is blank); nothing without AParams.
void AppendParamText(TQxParameters* AParams, const String& AText, const String& AName);
void AppendErrorMessageNV(TQxParameters* AParams, const String& AText);
