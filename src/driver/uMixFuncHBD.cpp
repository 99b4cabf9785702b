/*
 * Turns configured commands into shell runs and carries out the keep, move or delete choice for an
 * imported statement file. A command goes through SplitAtPlaceholders once, and its pieces feed
 * either plain substitution or ShellCommand, whose output RunCommand starts with the placeholder
 * values as separate arguments. Both routes take their values from PlaceholderValues, so the
 * numbering has to stay the same everywhere. File problems raise EHBDStatementFile, while command
 * problems come back as text and go to the log. The parameter helpers at the end collect such
 * texts for a caller without a user interface.
 */
#include "driver/uMixFuncHBD.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/JclFileUtils.h"
#include "driver/iZipFileFactory.h"
#include "persist/uParams.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"
#include "runtime/uCoreFunc.h"
#include "system/uLogs.h"
#include "system/iQRLFileUtils.h"
#include "system/iQRLProcesses.h"

namespace {

const char16_t* const cActionKeep = u"Ponechať v pôvodnej zložke";
const char16_t* const cActionMove = u"Presunúť do vybranej zložky";
const char16_t* const cActionDelete = u"Zmazať";

[[noreturn]] void RaiseFileError(const char16_t* AFormat, TVarRecs AArgs) {
    // Read first, because formatting the message could make system calls that overwrite the last
    // error.
    const Cardinal err = GetLastOSError();
    throw EHBDStatementFile(Format(AFormat, AArgs) + u" " + SysErrorMessage(err));
}

void DeleteToTrash(const String& AFileName) {
    if (!FileDelete(AFileName, true))
        RaiseFileError(u"Súbor %s nie je možné presunúť do koša.", {AFileName});
}

// False when the folder already holds a file of that name; raises when the move itself fails.
bool MoveIntoFolder(const String& AFileName, const String& AFolder) {
    // A delimiter is added only where it is missing, so "/done" and "/done/" both give
    // "/done/a.txt" for "/in/a.txt".
    const String target = IncludeTrailingPathDelimiter(AFolder) + ExtractFileName(AFileName);
    if (FileExists(target)) return false;
    if (!FileMove(AFileName, target, false)) {
        // someone was quicker: the name is taken after all
        if (FileExists(target)) return false;
        RaiseFileError(u"Súbor %s nie je možné presunúť do zložky %s.", {AFileName, AFolder});
    }
    return true;
}

} // namespace

const std::array<String, 3>& StatementFileActionNames() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The order is the meaning of ActionType: 0 keeps, 1 moves, 2 deletes.
    static const std::array<String, 3> names{cActionKeep, cActionMove, cActionDelete};
    return names;
}

// ---- CFxHBDUtil -----------------------------------------------------------------------------------------

bool CFxHBDUtil::IsPlainFileName(const String& AName) {
    if (StrIsBlank(AName) || AName == u"." || AName == u"..") return false;
    // Both delimiters are refused whatever the platform, and so are characters below the space,
    // such as a tab or a line break.
    for (Char c : AName)
        if (c == u'/' || c == u'\\' || c < u' ') return false;
    return true;
}

String CFxHBDUtil::NotPlainFileNameMessage(const String& AName) {
    return Format(u"Názov súboru \"%s\" nie je platný: nesmie obsahovať zložku.", {AName});
}

bool CFxHBDUtil::ExistsDefaultImportFileName(TQxParameters* AHBDParams, const String& AImportPathParamName,
                                             String& ADefaultImportFileName) {
    // ADefaultImportFileName is left as the caller passed it when one of these settings is missing
    // or the feature is off.
    if (!AHBDParams || !AHBDParams->ParamExist(u"SupportDefaultImportFileName") ||
        !AHBDParams->ParamExist(u"DefaultImportFileName") || !AHBDParams->ParamExist(AImportPathParamName) ||
        !AHBDParams->ParamAsBoolean(u"SupportDefaultImportFileName", false))
        return false;
    const String name = Trim(AHBDParams->ParamAsString(u"DefaultImportFileName", String()));
    ADefaultImportFileName = TrimAddBackslash(AHBDParams->ParamAsString(AImportPathParamName, String())) + name;
    // The name is checked before the disk is asked, so a name like "../a.txt" is refused even if
    // such a file exists.
    if (IsPlainFileName(name) && QRLFile::Exists(ADefaultImportFileName)) return true;
    ADefaultImportFileName.clear();
    return false;
}

bool CFxHBDUtil::BankAccountIsEmpty(const String& ABankAccount) {
    const String s = Trim(ABankAccount);
    // A lone "/" is what remains of an account written as number/bank code when both halves are
    // blank.
    return s.empty() || s == u"/";
}

String CFxHBDUtil::CorrectSpecSymbol(const String& AValue) {
    // Copy counts from 1. The cut comes before the test for zeros, so "00000000007" (eleven
    // characters) loses its 7 and gives empty text, while "0000000308" comes back with its leading
    // zeros.
    const String s = Copy(AValue, 1, 10);
    for (Char c : s)
        if (c != u'0') return s;
    return String();
}

bool CFxHBDUtil::ManageStatementFileAfterProcesing(const TQxStatementFileAction& AFileAct, bool AAuto) {
    // The range check also protects the array index on the next line. A file that was not
    // processed completely stays where it is, whatever action was chosen.
    if (AFileAct.ActionType < 0 || AFileAct.ActionType > 2 || !AFileAct.ProcessedAll) return false;
    const String& actionName = StatementFileActionNames()[static_cast<size_t>(AFileAct.ActionType)];

    bool withZip = false;
    // The archive is opened only to count its items, and it is closed again before anything tries
    // to move or delete it.
    if (AFileAct.Zipped && !StrIsBlank(AFileAct.ZippedFileName) && !AAuto && FileExists(AFileAct.ZippedFileName)) {
        IPtr<IQxZipFile> zip = CfxZipFileFactory::NewZipFile();
        zip->Open(AFileAct.ZippedFileName, zfomRead);
        const Integer count = zip->FileCount();
        zip->Close();
        // an archive with further files is never moved or deleted
        withZip = count == 1;
    }

    // The statement file goes first. If that raises, the archive has not been touched.
    if (actionName == cActionDelete && FileExists(AFileAct.StatementFileName)) {
        DeleteToTrash(AFileAct.StatementFileName);
        if (withZip && FileExists(AFileAct.ZippedFileName)) DeleteToTrash(AFileAct.ZippedFileName);
        return true;
    }

    const String& folder = AFileAct.StatementMoveFolder;
    // Only an absolute folder is accepted, since a relative one would depend on the current
    // directory of the process. The keep action matches neither branch and ends in the False
    // below.
    if (actionName == cActionMove && FileExists(AFileAct.StatementFileName) && !folder.empty() &&
        folder[0] == PathDelim) {
        if (!DirectoryExists(folder) && !ForceDirectories(folder))
            RaiseFileError(u"Zložku %s nie je možné vytvoriť.", {folder});
        // When the name is already taken in the folder, the archive stays in its place too.
        if (!MoveIntoFolder(AFileAct.StatementFileName, folder)) return false;
        if (!withZip) return true;
        return MoveIntoFolder(AFileAct.ZippedFileName, folder);
    }
    return false;
}

// ---- commands and non-visual results --------------------------------------------------------------------

namespace {

// The values of %1..%5.
std::array<String, 5> PlaceholderValues(const String& APath, const String& AFileName) {
    // For the folder "/in/" and the file "a.b.txt" the values are "/in/a.b.txt", "/in/",
    // "a.b.txt", "a.b" and "txt". The folder and the file are joined as they are, so APath must
    // bring its closing delimiter.
    const String ext = ExtractFileExt(AFileName);
    return {APath + AFileName, APath, AFileName, ChangeFileExt(AFileName, String()),
            ext.empty() ? String() : ext.substr(1)};
}

// A command cut at its placeholders: each piece is text and then the placeholder %1..%5 (Value 0..4), or
// nothing (Value -1, the last piece). A placeholder is "%" and a digit 1..5 wherever they stand: in quotes,
// after a backslash; "%%1" is a percent sign and the value. Substituting and running read a command alike.
struct TCommandPiece {
    String Text;
    int Value;
};

// "cp %1 %29" gives {"cp ", 0}, {" ", 1} and {"9", -1}: only one digit belongs to a placeholder.
// "%6" and a "%" at the end remain text. The closing piece is there even for an empty command, and
// both callers rely on its -1.
std::vector<TCommandPiece> SplitAtPlaceholders(const String& ACommand) {
    std::vector<TCommandPiece> pieces;
    String text;
    for (size_t i = 0; i < ACommand.size(); ++i) {
        const Char c = ACommand[i];
        if (c == u'%' && i + 1 < ACommand.size() && ACommand[i + 1] >= u'1' && ACommand[i + 1] <= u'5') {
            pieces.push_back({std::move(text), static_cast<int>(ACommand[i + 1] - u'1')});
            // A moved-from string has no guaranteed content, so it is emptied before it collects
            // the next piece.
            text.clear();
            ++i;
        } else
            text += c;
    }
    pieces.push_back({std::move(text), -1});
    return pieces;
}

} // namespace

String SubstituteCommand(const String& ACommand, const String& APath, const String& AFileName) {
    const std::array<String, 5> values = PlaceholderValues(APath, AFileName);
    String r;
    r.reserve(ACommand.size());
    for (const TCommandPiece& piece : SplitAtPlaceholders(ACommand)) {
        r += piece.Text;
        if (piece.Value >= 0) r += values[static_cast<size_t>(piece.Value)];
    }
    return r;
}

String ShellCommand(const String& ACommand) {
    // The quoting state lives outside the loop over pieces, because a quote opened before a
    // placeholder may close only after it.
    enum { qsNone, qsSingle, qsDouble } state = qsNone;
    String r;
    r.reserve(ACommand.size() + 16);
    for (const TCommandPiece& piece : SplitAtPlaceholders(ACommand)) {
        const String& text = piece.Text;
        for (size_t i = 0; i < text.size(); ++i) {
            const Char c = text[i];
            r += c;
            if (c == u'\\' && state != qsSingle) {
                // The escaped character is copied here and skipped by the loop, so an escaped
                // quote does not switch the state.
                if (i + 1 < text.size()) r += text[++i];
                // before a value the backslash is a character of the command, as in the substituted text:
                // a value is never shell text, so nothing of it is escaped
                else if (piece.Value >= 0) r += u'\\';
            } else if (c == u'\'' && state != qsDouble) {
                state = state == qsSingle ? qsNone : qsSingle;
            } else if (c == u'"' && state != qsSingle) {
                state = state == qsDouble ? qsNone : qsDouble;
            }
        }
        if (piece.Value < 0) break;
        const String parameter = String(u"${") + static_cast<Char>(u'1' + piece.Value) + u"}";
        // The value always ends up in double quotes, which stop word splitting and wildcards. So
        // cp %1 becomes cp "${1}", and 'x%3' becomes 'x'"${3}"'' with the single quotes closed
        // before the value and opened again after it.
        if (state == qsNone) r += u'"' + parameter + u'"';
        else if (state == qsDouble) r += parameter;
        else r += u"'\"" + parameter + u"\"'";
    }
    return r;
}

Cardinal CommandTimeLimit() {
    constexpr Cardinal cDefault = 60000;
    const char* text = std::getenv("KB_COMMAND_TIME_LIMIT");
    if (!text || !*text) return cDefault;
    // "1.5" whatever the C library's locale says of the decimal separator
    double seconds = 0;
    const char* const last = text + std::strlen(text);
    const std::from_chars_result r = std::from_chars(text, last, seconds);
    // The whole text must be a number, so "5s" falls back to the default. The negated comparison
    // also catches NaN, and the upper bound of 24 days keeps the milliseconds (2073600000) within
    // 32 bits.
    if (r.ec != std::errc() || r.ptr != last || !(seconds > 0) || seconds > 86400.0 * 24) return cDefault;
    // A tiny value such as 0.0004 would be cut to 0 ms; the limit is at least 1.
    return std::max<Cardinal>(1, static_cast<Cardinal>(seconds * 1000));
}

bool RunCommand(const String& ACommand, const String& APath, const String& AFileName, String* AProblem) {
    if (AProblem) AProblem->clear();
    if (StrIsBlank(ACommand)) return false;
    // The argument after the command text becomes $0 in the shell, so the "sh" is needed for the
    // values to start at $1.
    std::vector<String> args{u"/bin/sh", u"-c", ShellCommand(ACommand), u"sh"};
    for (const String& value : PlaceholderValues(APath, AFileName)) args.push_back(value);
    String problem;
    TProcessInformation info;
    // a group of its own, so that the time limit ends whatever the command started
    if (!StartProcess(args, info, true)) {
        problem = Format(u"Príkaz \"%s\" nie je možné spustiť. %s", {ACommand, SysErrorMessage(GetLastOSError())});
    } else {
        const Cardinal limit = CommandTimeLimit();
        // The process leads its own group, so its id is also the group id that killpg expects.
        const pid_t group = static_cast<pid_t>(info.dwProcessId);
        bool ended = false;
        if (WaitForProcess(info, limit) == WAIT_TIMEOUT) {
            ::killpg(group, SIGTERM);
            // SIGTERM gives the command two seconds to clean up. SIGKILL cannot be ignored, which
            // is why the wait after it needs no limit.
            if (WaitForProcess(info, 2000) == WAIT_TIMEOUT) {
                ::killpg(group, SIGKILL);
                WaitForProcess(info, INFINITE);
            }
            ended = true;
            problem = Format(u"Príkaz \"%s\" neskončil do %s s a bol ukončený.",
                             {ACommand, FloatToStrDot(limit / 1000.0)});
        }
        Cardinal code = 0;
        // After a forced end the exit code says nothing new, and the message about the time limit
        // must not be replaced by it.
        if (!ended && GetProcessExitCode(info, code) && code != 0)
            problem = Format(u"Príkaz \"%s\" skončil s kódom %d.", {ACommand, static_cast<Integer>(code)});
        CloseProcessHandles(info);
    }
    if (problem.empty()) return true;
    CFxLog::Log(GetSysLog(), llWarning, u"Configured command failed: " + problem);
    if (AProblem) *AProblem = problem;
    return false;
}

void AppendParamText(TQxParameters* AParams, const String& AText, const String& AName) {
    if (!AParams) return;
    const String old = AParams->ParamAsString(AName, String());
    AParams->GetOrCreateParam(dtString, AName)->SetAsString(StrIsBlank(old) ? old + AText : old + u"\r\n" + AText);
}

void AppendErrorMessageNV(TQxParameters* AParams, const String& AText) {
    AppendParamText(AParams, AText, u"ErrorMessage_NV");
}

void AppendFailureNV(TQxParameters* AParams, const String& AText, const String& ALogText) {
    // AppendErrorMessageNV would accept a null pointer quietly, but Result_State is written
    // through it directly.
    QX_ASSERT(AParams != nullptr);
    AppendErrorMessageNV(AParams, AText);
    AParams->GetOrCreateParam(dtString, u"Result_State")->SetAsString(u"N");
    CFxLog::Log(GetSysLog(), llWarning, ALogText);
}
