// The statement import of the Kelvara Bank driver: the bank's semicolon-separated statement file becomes
// the "Rows" of the statement document.
#include <sys/stat.h>

#include <cmath>
#include <memory>

#include "controls/uQxFileSelectionDialog.h"
#include "driver/aClasses.h"
#include "driver/iHBD.h"
#include "driver/uKelvaraBank.h"
#include "driver/uMixFunc.h"
#include "driver/uMixFuncHBD.h"
#include "persist/uParams.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/iQRLFileUtils.h"
#include "xmldoc/uXML.h"

namespace {

constexpr Integer cStatementColumns = 38;

const char16_t* const cKelvaraBankImportNoFolder = u"Adresár %s neexistuje, preto sa nedá v operácii pokračovať.";
const char16_t* const cNoImportFolder =
    u"Adresár výpisov (ImportPath) nie je zadaný, preto sa nedá v operácii pokračovať.";
const char16_t* const cNoImportFile =
    u"Súbor výpisu nie je zadaný: zadajte ho v extra parametri ImportFile (celá cesta alebo názov súboru v "
    u"adresári výpisov ImportPath) alebo nastavte predvolený súbor (SupportDefaultImportFileName, "
    u"DefaultImportFileName).";
const char16_t* const cNoDefaultFile = u"Predvolený súbor výpisu %s neexistuje.";
const char16_t* const cNoMoveFolder =
    u"Výpis sa má po spracovaní presunúť (StatementFileAfterProcess = 1), ale zložka pre presun "
    u"(StatementFileMoveToDirectory) nie je zadaná, preto sa nedá v operácii pokračovať.";
const char16_t* const cNotMoved =
    u"Súbor výpisu %s nebol presunutý do zložky %s, lebo súbor toho istého názvu tam už je.";
const char16_t* const cNoFile = u"Súbor %s\r\nneexistuje.";
const char16_t* const cUnreadableFile = u"Súbor %s\r\nnie je možné načítať.";

bool IsBalanceKind(const String& AKind) {
    return AKind == u"OPENING BALANCE" || AKind == u"CLOSING BALANCE" || AKind == u"CURRENT BALANCE";
}

bool HasSymbols(const String& AKind) {
    return AKind == u"CLEARING PAYMENTS" || AKind == u"TRANSFER" || AKind == u"SWIFT PAYMENTS" ||
           AKind == u"DOMESTIC NON-URGENT PAYMENT";
}

// Every ";" separates two fields, so a line that ends with ";" ends with an empty field. With quoted
// values each field loses its enclosing double quotes (a field without them stays as it is), and a ";"
// inside the quotes belongs to the value: a description with a semicolon must not shift the amount column.
// The fields are views into the line; AFields is reused from line to line.
void SplitStatementLine(StringView ALine, bool AQuoted, std::vector<StringView>& AFields) {
    AFields.clear();
    size_t start = 0;
    for (;;) {
        size_t sep = ALine.find(u';', start);
        if (AQuoted && start < ALine.size() && ALine[start] == u'"') {
            // the field ends at the first quote that is followed by ";" or the end of the line
            for (size_t q = ALine.find(u'"', start + 1); q != StringView::npos; q = ALine.find(u'"', q + 1)) {
                if (q + 1 == ALine.size() || ALine[q + 1] == u';') {
                    sep = q + 1 == ALine.size() ? StringView::npos : q + 1;
                    break;
                }
            }
        }
        StringView field = ALine.substr(start, sep == StringView::npos ? StringView::npos : sep - start);
        if (AQuoted && field.size() >= 2 && field.front() == u'"' && field.back() == u'"')
            field = field.substr(1, field.size() - 2);
        AFields.push_back(field);
        if (sep == StringView::npos) break;
        start = sep + 1;
    }
}

// The text after the first ":"; the whole text when there is none.
StringView AfterColon(StringView AText) {
    const size_t p = AText.find(u':');
    return p == StringView::npos ? AText : AText.substr(p + 1);
}

// Only spaces and control characters.
bool IsBlankLine(StringView ALine) {
    for (Char c : ALine)
        if (c > u' ') return false;
    return true;
}

// The bank writes amounts with "," (its own form) or with "."; the process's locale plays no part.
// "NAN" and "INF" read as floats too, but are no amount that the host could book.
double StatementAmount(const String& AText) {
    Extended value = 0;
    TFormatSettings dot = BankFormatSettings();
    dot.DecimalSeparator = u'.';
    if ((TryStrToFloat(AText, value, BankFormatSettings()) || TryStrToFloat(AText, value, dot)) &&
        std::isfinite(static_cast<double>(value)))
        return static_cast<double>(value);
    throw EConvertError(Format(u"suma \"%s\" nie je číslo", {AText}));
}

// The amount as FloatToStrDot writes it. An amount that is the double nearest to a number of at most three
// decimals (the bank's amounts are) and below 10^11 has at most 15 significant digits, and its exact binary
// value lies closer to that number than half a unit of the 15th digit: the general form shows just that
// number without trailing zeros, which is written here from the integer count of thousandths.
String AmountText(double AValue) {
    const double thousandths = std::nearbyint(AValue * 1000);
    if (!(std::fabs(AValue) < 1e11) || thousandths / 1000 != AValue) return FloatToStrDot(AValue);
    UInt64 units = static_cast<UInt64>(std::fabs(thousandths));
    Char buffer[32];
    Char* const end = buffer + sizeof buffer / sizeof buffer[0];
    Char* p = end;
    Integer decimals = 3;
    while (decimals > 0 && units % 10 == 0) {
        units /= 10;
        --decimals;
    }
    for (Integer i = 0; i < decimals; ++i) {
        *--p = static_cast<Char>(u'0' + units % 10);
        units /= 10;
    }
    if (decimals > 0) *--p = u'.';
    do {
        *--p = static_cast<Char>(u'0' + units % 10);
        units /= 10;
    } while (units != 0);
    if (thousandths < 0) *--p = u'-';
    return String(p, end);
}

// The bank's date, "YYYY-MM-DD", "YYYYMMDD" (the same without its hyphens) or "DD.MM.YYYY", as "YYYYMMDD".
String StatementDate(StringView AText) {
    auto digits = [&](size_t AFrom, size_t ACount, Word& AValue) {
        AValue = 0;
        for (size_t i = AFrom; i < AFrom + ACount; ++i) {
            if (AText[i] < u'0' || AText[i] > u'9') return false;
            AValue = static_cast<Word>(AValue * 10 + (AText[i] - u'0'));
        }
        return true;
    };
    Word year = 0, month = 0, day = 0;
    bool ok = false;
    if (AText.size() == 10 && AText[4] == u'-' && AText[7] == u'-')
        ok = digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day);
    else if (AText.size() == 8)
        ok = digits(0, 4, year) && digits(4, 2, month) && digits(6, 2, day);
    else if (AText.size() == 10 && AText[2] == u'.' && AText[5] == u'.')
        ok = digits(6, 4, year) && digits(3, 2, month) && digits(0, 2, day);
    TDateTime date = 0;
    if (!ok || !TryEncodeDate(year, month, day, date))
        throw EConvertError(Format(u"dátum \"%s\" nie je v tvare RRRR-MM-DD, RRRRMMDD ani DD.MM.RRRR", {String(AText)}));
    return StrPadL(IntToStr(year), 4, u'0') + StrPadL(IntToStr(month), 2, u'0') + StrPadL(IntToStr(day), 2, u'0');
}

struct TImportOptions {
    bool Quoted = false;
    bool RecogniseOwnBankAccount = true;
    bool TrimZeros = true;
    String OwnBankCode;
};

// The number of fields as Slovak says it: 1 pole, 2 to 4 polia, 0 and 5 or more polí.
String FieldCountText(Integer ACount) {
    return IntToStr(ACount) + (ACount == 1 ? u" pole" : ACount >= 2 && ACount <= 4 ? u" polia" : u" polí");
}

void AddStatementRow(const IPtr<IQxXMLDOMDocument>& ARows, const std::vector<StringView>& AFields,
                     const TImportOptions& AOptions) {
    if (AFields.size() < static_cast<size_t>(cStatementColumns))
        throw EConvertError(
            Format(u"riadok má %s, výpis ich má %d",
                   {FieldCountText(static_cast<Integer>(AFields.size())), cStatementColumns}));
    const String kind(AFields[37]);
    if (IsBalanceKind(kind)) return;

    const String docDate = StatementDate(AFields[7]);
    const double amount = StatementAmount(String(AFields[22]));
    String ownAccount;
    if (AOptions.RecogniseOwnBankAccount) {
        // an IBAN or an account with its bank code is taken as the bank gives it
        String a(AFields[1]);
        if (a.find(u'/') == String::npos && !IsIBAN(a)) {
            a += u'/';
            a += AOptions.OwnBankCode;
        }
        String prefix, number, bank;
        AccountParts(a, prefix, number, bank);
        ownAccount = prefix + number + bank;
    }
    String description = Trim(AFields[31]);
    for (const size_t i : {32, 33, 24}) {
        description += u' ';
        description += Trim(AFields[i]);
    }
    description = Trim(description);

    IPtr<IQxXMLDOMDocument> row = ARows->Clone();
    row->CreateChildElement(u"Row");
    row->AddChildElementWithText(u"DocDate", docDate);
    row->AddChildElementWithText(u"Credit", amount >= 0 ? u"A" : u"N");
    row->AddChildElementWithText(u"Amount", AmountText(std::fabs(amount)));
    row->AddChildElementWithText(u"CurrencyCode", String(AFields[11]));
    row->AddChildElementWithText(u"OwnBankAccount", ownAccount);
    row->AddChildElementWithText(u"BankAccount", String(AFields[4]));
    row->AddChildElementWithText(u"Description", description);
    row->AddChildElementWithText(u"ExternalNumber", String(AFields[3]));
    if (!HasSymbols(kind)) return;
    String varSymbol = Copy(Trim(AfterColon(AFields[23])), 1, 10);
    if (AOptions.TrimZeros) {
        const size_t first = varSymbol.find_first_not_of(u'0');
        varSymbol = first == String::npos ? String() : varSymbol.substr(first);
    }
    row->AddChildElementWithText(u"VarSymbol", varSymbol);
    row->AddChildElementWithText(u"SpecSymbol", String(AfterColon(AFields[29])));
    row->AddChildElementWithText(u"ConstSymbolCode", String(AfterColon(AFields[30])));
}

// The file is decoded once as a whole; its lines end at CR, LF or CR LF, as a string list reads them.
void ReadStatementFile(const IPtr<IQxXMLDOMDocument>& ADocument, const String& AFileName,
                       const TImportOptions& AOptions) {
    // a device reads as an empty statement and a pipe holds the open until someone writes: only a file
    // with data is a statement
    struct stat sb {};
    if (::stat(ToUtf8(AFileName).c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
        throw EFOpenError(u"nie je obyčajný súbor");
    std::unique_ptr<TEncoding> cp1250(TEncoding::GetEncoding(DefaultSystemCodePage));
    String text;
    {
        TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
        const TEncoding* encoding = cp1250.get();
        Integer preamble = 0;
        text = ReadStreamText(&stream, encoding, TEncoding::Default(), preamble);
    }
    // control characters cannot stand in the XML handed to the host; a stray one must not cost the statement
    for (Char& c : text)
        if (c < u' ' && c != u'\t' && c != u'\r' && c != u'\n') c = u' ';
    IPtr<IQxXMLDOMDocument> rows = ADocument->Clone();
    rows->CreateChildElement(u"Rows");
    std::vector<StringView> fields;
    size_t p = 0;
    StringView line;
    Integer lineNumber = 0;
    while (NextTextLine(text, p, line)) {
        ++lineNumber;
        if (IsBlankLine(line)) continue;
        SplitStatementLine(line, AOptions.Quoted, fields);
        try {
            AddStatementRow(rows, fields, AOptions);
        } catch (const EConvertError& E) {
            throw EConvertError(Format(u"Riadok %d: %s.", {lineNumber, E.Message()}));
        }
    }
}

} // namespace

bool TQxKelvaraBankHBDriver::ReceiveBankStatement(const IPtr<IQxXMLDOMDocument>& ADocument) {
    QX_ASSERT(ADocument != nullptr);
    TQxParameters* params = PropertiesParams();
    const bool visual = IsRunVisual();
    IPtr<IQxXMLDOMDocument> document = ADocument->Clone();
    // an earlier import's statement that never reached the host stays where it is
    fPendingStatementFile = TPendingStatementFile();
    LoadProperties(params);
    // the reasons of this run, not of an earlier one, reach the host when it ends
    ClearRunResults(params);
    struct TRunEnd {
        TQxKelvaraBankHBDriver* Driver;
        TQxParameters* Params;
        ~TRunEnd() {
            try {
                Driver->SaveRunResults(Params);
            } catch (...) {
            }
        }
    } runEnd{this, params};

    // A failure: shown to a person, or collected for a non-visual caller.
    auto fail = [&](const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                    bool AWithDriverName) {
        if (visual)
            ShowMsg(ACaption, AText, AType, nullptr, false, 0);
        else {
            AppendErrorMessageNV(params, AWithDriverName ? GetDriverName() + u": " + AText : AText);
            params->GetOrCreateParam(dtString, u"Result_State")->SetAsString(u"N");
        }
    };

    const String path = TrimAddBackslash(Trim(params->ParamAsString(u"ImportPath", String())));
    String problem;
    RunCommand(params->ParamAsString(u"RunBeforeImport", String()), path, String(), &problem);
    ReportCommand(visual ? nullptr : params, problem);

    // a full statement file of the host stands without the folder, as the file selection's choice does
    const String extraFile = visual ? String() : ExtraParameters()->ParamAsString(u"ImportFile", String());
    const bool fullExtraFile = !StrIsBlank(extraFile) && extraFile[0] == PathDelim;
    if (path.empty() && !fullExtraFile) {
        fail(u"Chyba", cNoImportFolder, QRLMessageBox::mdError, false);
        return false;
    }
    if (!path.empty() && !DirectoryExists(path)) {
        fail(u"Chyba", Format(cKelvaraBankImportNoFolder, {path}), QRLMessageBox::mdError, false);
        return false;
    }

    // What becomes of the file is settled before it is read: a move that cannot happen is refused now,
    // not found out after the statement went to the host (it would stay to be imported twice).
    const Integer afterProcess = params->ParamAsInteger(u"StatementFileAfterProcess", 0);
    String moveFolder = Trim(params->ParamAsString(u"StatementFileMoveToDirectory", String()));
    if (afterProcess == 1 && moveFolder.empty()) {
        fail(GetDriverName(), cNoMoveFolder, QRLMessageBox::mdWarning, true);
        return false;
    }

    String file;
    if (path.empty() || !CFxHBDUtil::ExistsDefaultImportFileName(params, u"ImportPath", file)) {
        if (visual) {
            file = QxFileSelectionDialog(
                nullptr, u"Vyberte, prosím, súbor výpisu", path,
                u"*." + params->ParamAsString(u"ImportFileExt", u"TXT"),
                [](const String&, const TQCLFileInfo& AFileInfo) {
                    return Format(u"Z dňa: %s", {DateToStr(QxFileInfoDateTime(AFileInfo))});
                },
                String(), params);
        } else {
            // the host names the file by its full path, as the dialog does, or by its name in the import
            // folder; a relative name never leads out of that folder
            const String& name = extraFile;
            if (fullExtraFile) {
                file = name;
            } else if (!StrIsBlank(name) && !CFxHBDUtil::IsPlainFileName(name)) {
                fail(GetDriverName(), CFxHBDUtil::NotPlainFileNameMessage(name), QRLMessageBox::mdWarning, true);
                return false;
            } else {
                file = StrIsBlank(name) ? String() : path + name;
            }
        }
        params->GetOrCreateParam(dtString, u"StatementFileName")->SetAsString(file);
        SaveSettings(params);
    }

    if (StrIsBlank(file)) {
        // a person who cancels the selection has said enough; a non-visual caller learns what names the file
        if (!visual) {
            String why = cNoImportFile;
            const String defaultName = Trim(params->ParamAsString(u"DefaultImportFileName", String()));
            if (params->ParamAsBoolean(u"SupportDefaultImportFileName", false) && !defaultName.empty())
                why = Format(cNoDefaultFile, {path + defaultName}) + u"\r\n" + why;
            fail(GetDriverName(), why, QRLMessageBox::mdWarning, true);
        }
        return false;
    }

    if (!FileExists(file)) {
        fail(GetDriverName(), Format(cNoFile, {file}), QRLMessageBox::mdWarning, true);
        return false;
    }

    TImportOptions options;
    options.Quoted = params->ParamAsInteger(u"CSVType", 0) == 1;
    options.RecogniseOwnBankAccount = params->ParamAsBoolean(u"RecogniseOwnBankAccount", true);
    options.TrimZeros = params->ParamAsBoolean(u"TrimZeros", true);
    options.OwnBankCode = HBDBankCode(hbbKelv_CZ);
    try {
        ReadStatementFile(document, file, options);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        // the reason names the line, or is the system's for a file that cannot be read
        fail(GetDriverName(), Format(cUnreadableFile, {file}) + u"\r\n" + E.Message(), QRLMessageBox::mdWarning,
             true);
        throw EAbort(u"Operation aborted");
    }

    // The whole file is in the document: it is kept, moved or deleted as the settings say once the document
    // is stored for the host. A folder given without its full path is one in the import folder (the statement
    // file's own folder without one).
    if (!moveFolder.empty() && moveFolder[0] != PathDelim)
        moveFolder = ExpandFileName((path.empty() ? ExtractFilePath(file) : path) + moveFolder);
    fPendingStatementFile.Pending = true;
    fPendingStatementFile.Visual = visual;
    fPendingStatementFile.FileName = file;
    fPendingStatementFile.MoveFolder = moveFolder;
    fPendingStatementFile.Action = afterProcess;
    return true;
}

void TQxKelvaraBankHBDriver::StatementStored() {
    if (!fPendingStatementFile.Pending) return;
    const TPendingStatementFile pending = fPendingStatementFile;
    fPendingStatementFile = TPendingStatementFile();
    TQxParameters* params = PropertiesParams();
    String told;
    TQxStatementFileAction action;
    action.ProcessedAll = true;
    action.StatementFileName = pending.FileName;
    action.StatementMoveFolder = pending.MoveFolder;
    action.ActionType = pending.Action;
    try {
        if (!CFxHBDUtil::ManageStatementFileAfterProcesing(action, false) && pending.Action == 1)
            told = Format(cNotMoved, {pending.FileName, pending.MoveFolder});
    } catch (const Exception& E) {
        // the statement itself went to the host: the file stays where it is
        told = E.Message();
    }
    if (told.empty()) return;
    try {
        if (pending.Visual) {
            ShowMsg(GetDriverName(), told, QRLMessageBox::mdWarning, nullptr, false, 0);
        } else {
            AppendErrorMessageNV(params, GetDriverName() + u": " + told);
            SaveRunResults(params);
        }
    } catch (...) {
        // the statement is stored for the host; only this notice is lost
    }
}
