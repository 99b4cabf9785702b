// The statement import of the Kelvara Bank driver: the bank's semicolon-separated statement file becomes
// the "Rows" of the statement document.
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
#include "platform/rtl/StringList.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/iQRLFileUtils.h"
#include "xmldoc/uXML.h"

namespace {

constexpr Integer cStatementColumns = 38;

const char16_t* const cNoFolder = u"Adresár %s neexistuje, preto sa nedá v operácii pokračovať.";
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
std::vector<String> SplitStatementLine(const String& ALine, bool AQuoted) {
    std::vector<String> fields;
    size_t start = 0;
    for (;;) {
        size_t sep = ALine.find(u';', start);
        if (AQuoted && start < ALine.size() && ALine[start] == u'"') {
            // the field ends at the first quote that is followed by ";" or the end of the line
            for (size_t q = ALine.find(u'"', start + 1); q != String::npos; q = ALine.find(u'"', q + 1)) {
                if (q + 1 == ALine.size() || ALine[q + 1] == u';') {
                    sep = q + 1 == ALine.size() ? String::npos : q + 1;
                    break;
                }
            }
        }
        String field = ALine.substr(start, sep == String::npos ? String::npos : sep - start);
        if (AQuoted && field.size() >= 2 && field.front() == u'"' && field.back() == u'"')
            field = field.substr(1, field.size() - 2);
        fields.push_back(std::move(field));
        if (sep == String::npos) break;
        start = sep + 1;
    }
    return fields;
}

// The text after the first ":"; the whole text when there is none.
String AfterColon(const String& AText) {
    const size_t p = AText.find(u':');
    return p == String::npos ? AText : AText.substr(p + 1);
}

// The bank writes amounts with "." or with the locale's decimal separator.
double StatementAmount(const String& AText) {
    Extended value = 0;
    if (TryStrToFloat(AText, value)) return static_cast<double>(value);
    TFormatSettings dot = FormatSettings;
    dot.DecimalSeparator = u'.';
    if (TryStrToFloat(AText, value, dot)) return static_cast<double>(value);
    throw EConvertError(Format(u"'%s' is not a valid floating point value", {AText}));
}

struct TImportOptions {
    bool Quoted = false;
    bool RecogniseOwnBankAccount = true;
    bool TrimZeros = true;
    String OwnBankCode;
};

void AddStatementRow(const IPtr<IQxXMLDOMDocument>& ARows, const std::vector<String>& AFields,
                     const TImportOptions& AOptions) {
    if (AFields.size() < static_cast<size_t>(cStatementColumns))
        throw EConvertError(Format(u"A statement line has %d fields, %d expected", {static_cast<Integer>(AFields.size()),
                                                                                     cStatementColumns}));
    const String& kind = AFields[37];
    if (IsBalanceKind(kind)) return;

    const double amount = StatementAmount(AFields[22]);
    String ownAccount;
    if (AOptions.RecogniseOwnBankAccount) {
        const String a = AFields[1] + u"/" + AOptions.OwnBankCode;
        ownAccount = AccountPart(a, 0) + AccountPart(a, 1) + AccountPart(a, 2);
    }
    const String description =
        Trim(Trim(AFields[31]) + u" " + Trim(AFields[32]) + u" " + Trim(AFields[33]) + u" " + Trim(AFields[24]));

    IPtr<IQxXMLDOMDocument> row = ARows->Clone();
    row->CreateChildElement(u"Row");
    row->AddChildElementWithText(u"DocDate", StringReplace(AFields[7], u"-", u"", rfReplaceAll));
    row->AddChildElementWithText(u"Credit", amount >= 0 ? u"A" : u"N");
    row->AddChildElementWithText(u"Amount", FloatToStrDot(std::fabs(amount)));
    row->AddChildElementWithText(u"CurrencyCode", AFields[11]);
    row->AddChildElementWithText(u"OwnBankAccount", ownAccount);
    row->AddChildElementWithText(u"BankAccount", AFields[4]);
    row->AddChildElementWithText(u"Description", description);
    row->AddChildElementWithText(u"ExternalNumber", AFields[3]);
    if (!HasSymbols(kind)) return;
    String varSymbol = Copy(Trim(AfterColon(AFields[23])), 1, 10);
    if (AOptions.TrimZeros) {
        const size_t first = varSymbol.find_first_not_of(u'0');
        varSymbol = first == String::npos ? String() : varSymbol.substr(first);
    }
    row->AddChildElementWithText(u"VarSymbol", varSymbol);
    row->AddChildElementWithText(u"SpecSymbol", AfterColon(AFields[29]));
    row->AddChildElementWithText(u"ConstSymbolCode", AfterColon(AFields[30]));
}

void ReadStatementFile(const IPtr<IQxXMLDOMDocument>& ADocument, const String& AFileName,
                       const TImportOptions& AOptions) {
    TStringList lines;
    std::unique_ptr<TEncoding> cp1250(TEncoding::GetEncoding(DefaultSystemCodePage));
    lines.LoadFromFile(AFileName, cp1250.get());
    IPtr<IQxXMLDOMDocument> rows = ADocument->Clone();
    rows->CreateChildElement(u"Rows");
    for (Integer i = 0; i < lines.Count(); ++i) {
        const String line = lines.Get(i);
        if (StrIsBlank(line)) continue;
        AddStatementRow(rows, SplitStatementLine(line, AOptions.Quoted), AOptions);
    }
}

} // namespace

bool TQxKelvaraBankHBDriver::ReceiveBankStatement(const IPtr<IQxXMLDOMDocument>& ADocument) {
    QX_ASSERT(ADocument != nullptr);
    TQxParameters* params = PropertiesParams();
    const bool visual = IsRunVisual();
    IPtr<IQxXMLDOMDocument> document = ADocument->Clone();
    LoadProperties(params);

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
    RunCommand(params->ParamAsString(u"RunBeforeImport", String()), path, String());

    if (path.empty() || !DirectoryExists(path)) {
        fail(u"Chyba", Format(cNoFolder, {path}), QRLMessageBox::mdError, false);
        return false;
    }

    String file;
    if (!CFxHBDUtil::ExistsDefaultImportFileName(params, u"ImportPath", file)) {
        if (visual) {
            file = QxFileSelectionDialog(
                nullptr, u"Vyberte, prosím, súbor výpisu", path,
                u"*." + params->ParamAsString(u"ImportFileExt", u"TXT"),
                [](const TSearchRec& AFile) { return Format(u"Z dňa: %s", {DateToStr(AFile.TimeStamp)}); },
                String(), params);
        } else {
            // the host names a file of the import folder, never a path
            const String name = ExtraParameters()->ParamAsString(u"ImportFile", String());
            if (!StrIsBlank(name) && !CFxHBDUtil::IsPlainFileName(name)) {
                fail(GetDriverName(), CFxHBDUtil::NotPlainFileNameMessage(name), QRLMessageBox::mdWarning, true);
                return false;
            }
            file = StrIsBlank(name) ? String() : path + name;
        }
        params->GetOrCreateParam(dtString, u"StatementFileName")->SetAsString(file);
        SaveProperties(params);
    }

    if (StrIsBlank(file)) return false;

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
    } catch (const Exception&) {
        fail(GetDriverName(), Format(cUnreadableFile, {file}), QRLMessageBox::mdWarning, true);
        throw EAbort(u"Operation aborted");
    }

    // The whole file is in the document: keep, move or delete it as the settings say.
    TQxStatementFileAction action;
    action.ProcessedAll = true;
    action.StatementFileName = file;
    action.StatementMoveFolder = Trim(params->ParamAsString(u"StatementFileMoveToDirectory", String()));
    action.ActionType = params->ParamAsInteger(u"StatementFileAfterProcess", 0);
    try {
        CFxHBDUtil::ManageStatementFileAfterProcesing(action, false);
    } catch (const Exception& E) {
        // the statement itself was read: the host gets it, the file stays where it is
        if (visual)
            ShowMsg(GetDriverName(), E.Message(), QRLMessageBox::mdWarning, nullptr, false, 0);
        else
            AppendErrorMessageNV(params, GetDriverName() + u": " + E.Message());
    }
    return true;
}
