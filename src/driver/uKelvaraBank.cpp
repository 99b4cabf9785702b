#include "driver/uKelvaraBank.h"

#include <charconv>
#include <string>
#include <vector>

#include "driver/iHBD.h"
#include "driver/uHBDConsts.h"
#include "driver/uMixFunc.h"
#include "driver/uMixFuncHBD.h"
#include "driver/uKelvaraBankPropertiesDialog.h"
#include "persist/uParams.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/uLogs.h"
#include "xmldoc/uXML.h"

TQxKelvaraBankHBDriver::TQxKelvaraBankHBDriver() : fPropertiesParams(std::make_unique<TQxParameters>()) {}

TQxKelvaraBankHBDriver::~TQxKelvaraBankHBDriver() { fPropertiesParams.reset(); }

TQxParameters* TQxKelvaraBankHBDriver::PropertiesParams() const {
    QX_ASSERT(fPropertiesParams != nullptr);
    return fPropertiesParams.get();
}

String TQxKelvaraBankHBDriver::GetDriverName() { return u"KelvaraBank"; }

TGUID TQxKelvaraBankHBDriver::GetDriverID() { return QxGuid("{AA4E306B-BA32-49C9-A5F0-AD53626A2511}"); }

Integer TQxKelvaraBankHBDriver::GetBankInfo() { return hbbKelv_CZ; }

std::unique_ptr<TQxCustomHBPropertiesDialog> TQxKelvaraBankHBDriver::CreatePropertiesDialog() {
    return std::make_unique<TQxKelvaraBankPropertiesDialog>(nullptr);
}

void TQxKelvaraBankHBDriver::InitDriverProperties(const void* ABuffer, Integer ASize) {
    TQxCustomHBDriver::InitDriverProperties(ABuffer, ASize);
    auto params = std::make_unique<TQxParameters>();
    LoadProperties(params.get());
    params->GetOrCreateParam(dtInteger, u"SupportNonVisualExecution")->SetAsInteger(11);
    SaveProperties(params.get());
}

// ---- payment export

namespace {

const String cOutputCaption = u"Parametre výstupu";

bool InputDialog(const String& ACaption, const String& ADescription, String& AValue) {
    const TQxDialogServices& services = DialogServices();
    if (!services.InputDialog) throw EInvalidOperation(u"No input dialog is registered");
    return services.InputDialog(nullptr, ACaption, ADescription, AValue, 0, 0, 0, 0, 0);
}

Integer ChoiceDialog(const String& ACaption, const std::vector<String>& AItems, Integer ADefaultIndex,
                     const String& AHints) {
    const TQxDialogServices& services = DialogServices();
    if (!services.ChoiceDialog) throw EInvalidOperation(u"No choice dialog is registered");
    return services.ChoiceDialog(nullptr, ACaption, AItems, ADefaultIndex, 0, AHints);
}

// Values of the payment order itself (not of its rows): "group.field" reads field of the first child
// group (nothing when it is missing or empty).
class TPaymentOrderReader {
public:
    explicit TPaymentOrderReader(const IPtr<IQxXMLDOMDocument>& ADocument) : fRoot(ADocument->Clone()) {
        fRoot->OpenRoot();
    }

    String ReadString(const String& AName) {
        String field;
        if (IPtr<IQxXMLDOMDocument> source = Source(AName, field)) return fPlain.Remove(source->ReadAsString(field, u""));
        return String();
    }
    TDateTime ReadDate(const String& AName) {
        String field;
        IPtr<IQxXMLDOMDocument> source = Source(AName, field);
        return source ? source->ReadAsDateTime(field, 0) : 0;
    }

private:
    // The cursor to read AField from; empty when the group is missing or has no children.
    IPtr<IQxXMLDOMDocument> Source(const String& AName, String& AField) {
        const size_t dot = AName.find(u'.');
        if (dot == String::npos) {
            AField = AName;
            return fRoot;
        }
        AField = AName.substr(dot + 1);
        IPtr<IQxXMLDOMDocument> group = fRoot->Clone();
        if (!group->FindElement(AName.substr(0, dot), false, 1) || !group->HasSubElements()) return {};
        return group;
    }

    IPtr<IQxXMLDOMDocument> fRoot;
    TQxDiacriticsRemover fPlain;
};

// The values of one payment row, read in one pass over its children (the first child of a name gives
// it; a missing one reads as empty or 0). The company values come from the row's first TargetCompany
// child, nothing when it is missing or has no children.
class TPaymentRow {
public:
    enum TField {
        rfAmount, rfUrgent, rfTargetBankAccount, rfPaymentType, rfSpecSymbol, rfVarSymbol, rfConstSymbolCode,
        rfDescription, rfCurrencyCode, rfSwiftCode, rfForeignIssue, rfTargetBankCountryCode, rfCount
    };
    enum TCompanyField { cfName, cfStreet, cfPostCode, cfCity, cfCountry, cfCount };

    void Read(const IPtr<IQxXMLDOMDocument>& ARow) {
        fRow = ARow;
        fCompanyRead = false;
        ReadElements(ARow, fNames, rfCount, fTexts, fFound);
    }
    // Plain ASCII texts are given as they were read: no copy per field.
    const String& Text(TField AField) { return fPlain.Remove(fTexts[AField], fPlainTexts[AField]); }
    double Float(TField AField) const {
        if (!fFound[AField]) return 0;
        double value = 0;
        if (PlainDecimal(fTexts[AField], value)) return value;
        return static_cast<double>(StrToFloatAny(fTexts[AField]));
    }
    Integer Int(TField AField) const {
        Integer value = 0;
        return fFound[AField] && TryStrToInt(fTexts[AField], value) ? value : 0;
    }
    const String& Company(TCompanyField AField) {
        if (!fCompanyRead) {
            fCompanyRead = true;
            if (!ReadGroupElements(fRow, u"TargetCompany", fCompanyNames, cfCount, fCompanyTexts, fCompanyFound))
                for (String& text : fCompanyTexts) text.clear();
        }
        return fPlain.Remove(fCompanyTexts[AField], fPlainCompanyTexts[AField]);
    }

private:
    // Digits with at most one point followed by digits: what StrToFloatAny reads (the point as the decimal
    // separator, the nearest double), without the general scan.
    static bool PlainDecimal(const String& AText, double& AValue) {
        char digits[32];
        const size_t n = AText.size();
        if (n == 0 || n > sizeof digits) return false;
        bool point = false;
        for (size_t i = 0; i < n; ++i) {
            const Char c = AText[i];
            if (c == u'.' && !point && i > 0 && i + 1 < n) {
                point = true;
            } else if (c < u'0' || c > u'9') {
                return false;
            }
            digits[i] = static_cast<char>(c);
        }
        const std::from_chars_result r = std::from_chars(digits, digits + n, AValue);
        return r.ec == std::errc() && r.ptr == digits + n;
    }

    const String fNames[rfCount] = {u"Amount",          u"Urgent",       u"TargetBankAccount", u"PaymentType",
                                    u"SpecSymbol",      u"VarSymbol",    u"ConstSymbolCode",   u"Description",
                                    u"CurrencyCode",    u"SwiftCode",    u"ForeignIssue",      u"TargetBankCountryCode"};
    const String fCompanyNames[cfCount] = {u"Name", u"Street", u"PostCode", u"City", u"Country"};
    IPtr<IQxXMLDOMDocument> fRow;
    String fTexts[rfCount];
    String fPlainTexts[rfCount];
    bool fFound[rfCount] = {};
    bool fCompanyRead = false;
    String fCompanyTexts[cfCount];
    String fPlainCompanyTexts[cfCount];
    bool fCompanyFound[cfCount] = {};
    TQxDiacriticsRemover fPlain;
};

// The text of a payment file, gathered in pieces and joined once at the end: a text grown line by line
// would be copied into ever larger blocks of fresh memory.
class TPaymentText {
public:
    // The piece to append lines to.
    String& Tail() {
        if (fTail.size() >= cPieceSize) {
            fSize += fTail.size();
            fPieces.push_back(std::move(fTail));
            fTail = String();
            fTail.reserve(cPieceSize + cPieceSize / 8);
        }
        return fTail;
    }
    String Take() {
        String text;
        text.reserve(fSize + fTail.size());
        for (const String& piece : fPieces) text += piece;
        text += fTail;
        fPieces.clear();
        fTail.clear();
        fSize = 0;
        return text;
    }

private:
    static constexpr size_t cPieceSize = 32768;
    std::vector<String> fPieces;
    String fTail;
    size_t fSize = 0;
};

// A payment line: fields separated by ";", each quoted (a double quote inside doubled so that the field
// cannot end early) but the amount. The line is put together in a buffer of its own and goes into the
// text in one piece (a long line in several).
class TLineWriter {
public:
    explicit TLineWriter(TPaymentText& AText) : fText(AText.Tail()) {}
    TLineWriter& Field(const String& AValue) {
        Separate();
        const size_t most = 2 * AValue.size() + 2;
        if (fLength + most > cSize) Flush();
        if (most > cSize) {
            // longer than the buffer itself
            Put(u'"');
            for (Char c : AValue) {
                if (c == u'"') Put(c);
                Put(c);
            }
            Put(u'"');
            return *this;
        }
        Char* out = fLine + fLength;
        *out++ = u'"';
        for (Char c : AValue) {
            if (c == u'"') *out++ = c;
            *out++ = c;
        }
        *out++ = u'"';
        fLength = static_cast<size_t>(out - fLine);
        return *this;
    }
    TLineWriter& Empty() {
        Separate();
        Put(u'"');
        Put(u'"');
        return *this;
    }
    TLineWriter& Bare(const String& AValue) {
        Separate();
        for (Char c : AValue) Put(c);
        return *this;
    }
    void End() {
        Put(u'\r');
        Put(u'\n');
        Flush();
    }

private:
    void Separate() {
        if (fStarted) Put(u';');
        fStarted = true;
    }
    void Put(Char c) {
        if (fLength == cSize) Flush();
        fLine[fLength++] = c;
    }
    void Flush() {
        fText.append(fLine, fLength);
        fLength = 0;
    }

    static constexpr size_t cSize = 1024;
    String& fText;
    bool fStarted = false;
    size_t fLength = 0;
    Char fLine[cSize];
};

String DateText(TDateTime ADate) { return CFxDateTime::FormatDateTime(u"yyyy-mm-dd", ADate); }

// "13", "14", or "15" for any other value, a missing one or one that is not a number.
String ForeignChargesCode(const String& AForeignIssue) {
    Integer issue = 0;
    if (!TryStrToInt(AForeignIssue, issue)) return u"15";
    return issue == 1 ? u"13" : issue == 2 ? u"14" : u"15";
}

String PaymentFileName(const String& APrefix, const String& ALabel) {
    Word year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return StrPadL(APrefix + Trim(ALabel), 4, u'0') + StrPadL(IntToStr(month), 2, u'0') +
           StrPadL(IntToStr(day), 2, u'0') + u".CSV";
}

// A label or file name must not lead out of the export folder.
bool HasPathSeparator(const String& AText) {
    for (Char c : AText)
        if (c == u'/' || c == u'\\' || c < u' ') return true;
    return false;
}

} // namespace

bool TQxKelvaraBankHBDriver::SendPaymentOrder(const IPtr<IQxXMLDOMDocument>& ADocument) {
    QX_ASSERT(ADocument);
    fLastErrorMessageNV.clear();
    const bool visual = IsRunVisual();
    LoadProperties(PropertiesParams());
    auto settings = std::make_unique<TQxParameters>();
    LoadProperties(settings.get());
    // the messages of a non-visual run go into the settings copy
    TQxParameters* nvMessages = visual ? nullptr : settings.get();
    struct KeepMessages {
        TQxKelvaraBankHBDriver* Driver;
        TQxParameters* Messages;
        ~KeepMessages() {
            if (Messages) Driver->fLastErrorMessageNV = Messages->ParamAsString(u"ErrorMessage_NV", u"");
        }
    } keepMessages{this, nvMessages};

    String label = settings->ParamAsString(u"FileNaming", u"0000");
    if (visual) {
        if (!InputDialog(cOutputCaption, u"Označenie súboru:", label)) return false;
    } else if (ExtraParameters()->ParamExist(u"FileNaming")) {
        label = ExtraParameters()->ParamAsString(u"FileNaming", u"");
    }
    if (HasPathSeparator(label)) {
        const String text = CFxHBDUtil::NotPlainFileNameMessage(label);
        if (visual) {
            ShowMsg(GetDriverName(), text, QRLMessageBox::mdWarning, nullptr, false, 0);
        } else {
            AppendErrorMessageNV(nvMessages, text);
            nvMessages->GetOrCreateParam(dtString, u"Result_State")->SetAsString(u"N");
            CFxLog::Log(GetSysLog(), llWarning, u"Payment file label refused: " + label);
        }
        return false;
    }

    // the choice serves only the rows without a payment type: where there are none it changes nothing, so
    // only the question needs the pass that looks for them
    bool foreign = false;
    if (!visual) {
        foreign = ExtraParameters()->ParamAsString(u"ForeignOrLocal", u"") == u"Z";
    } else if (CFxHBDriverCommon::IsThereAutomaticPaymentType(ADocument)) {
        const Integer choice = ChoiceDialog(
            u"Voľba typu príkazu", {u"Tuzemský", u"Zahraničný"}, 0,
            u"Pre platby, na ktorých nie je zadané, o aký typ platby ide, zvoľte, aký typ príkazu sa má "
            u"vygenerovať.");
        if (choice < 0) return false;
        foreign = choice == 1;
    }

    TPaymentOrderReader reader(ADocument);
    TPaymentText localLines, foreignLines;
    IPtr<IQxXMLDOMDocument> rows = ADocument->Clone();
    if (rows->FindElement(u"Rows", false, 1) && rows->HasSubElements()) {
        rows->OpenFirstChild();
        // the order's own values are the same for every row
        const String ownAccount = reader.ReadString(u"BankAccount.BankAccount");
        const String ownCurrency = reader.ReadString(u"BankAccount.CurrencyCode");
        const String dueDate = DateText(reader.ReadDate(u"DueDate"));
        const String sentDate = DateText(reader.ReadDate(u"SentDate"));
        const String ownAccountNumber = AccountPart(ownAccount, 1);
        TPaymentRow row;
        using R = TPaymentRow;
        do {
            // text, comments and the like between the rows are no payments
            if (rows->GetElementType() != xeSubElement) continue;
            row.Read(rows);
            // as Format("%1.2f") writes it, without parsing the format for every row
            const String amount = FloatToStrFixed(row.Float(R::rfAmount), 18, 2, FormatSettings);
            const String urgency = row.Text(R::rfUrgent) == u"0" ? u"N" : u"Y";
            const String& target = row.Text(R::rfTargetBankAccount);
            const auto paymentType = static_cast<TQxPaymentOrderType>(static_cast<Byte>(row.Int(R::rfPaymentType)));
            bool domestic = false;
            if (CFxHBDriverCommon::LocalPaymentAccordingDriver(paymentType, domestic)) domestic = !foreign;
            if (domestic) {
                TLineWriter line(localLines);
                String targetPrefix, targetNumber, targetBank;
                AccountParts(target, targetPrefix, targetNumber, targetBank);
                line.Field(ownAccountNumber).Field(targetNumber).Field(targetPrefix);
                line.Field(row.Text(R::rfSpecSymbol)).Field(targetBank);
                line.Field(Copy(row.Company(R::cfName), 1, 35)).Empty().Field(dueDate);
                line.Field(row.Text(R::rfVarSymbol)).Empty().Empty().Empty().Field(row.Text(R::rfConstSymbolCode));
                line.Field(row.Text(R::rfDescription)).Empty().Field(sentDate).Empty().Bare(amount);
                line.Field(urgency).End();
            } else {
                TLineWriter line(foreignLines);
                line.Field(ownCurrency).Field(row.Text(R::rfCurrencyCode)).Field(ownAccountNumber).Empty().Empty();
                line.Field(row.Text(R::rfDescription)).Field(dueDate).Empty();
                line.Field(Copy(row.Company(R::cfStreet), 1, 35)).Field(row.Company(R::cfPostCode));
                line.Field(Copy(row.Company(R::cfCity), 1, 22)).Field(StrPadR(row.Text(R::rfSwiftCode), 11, u' '));
                line.Field(row.Company(R::cfCountry)).Field(target).Field(Copy(row.Company(R::cfName), 1, 35));
                line.Empty().Field(ForeignChargesCode(row.Text(R::rfForeignIssue))).Bare(amount);
                line.Field(row.Text(R::rfVarSymbol)).Empty().Empty().Field(row.Text(R::rfConstSymbolCode));
                line.Field(urgency).Empty().Field(row.Text(R::rfTargetBankCountryCode)).End();
            }
        } while (rows->NextElement());
    }
    String localText = localLines.Take(), foreignText = foreignLines.Take();
    if (localText.empty() && foreignText.empty()) return false;

    const String path = TrimAddBackslash(Trim(settings->ParamAsString(u"ExportPath", u"")));
    String message;
    String localFile, foreignFile;
    const bool localWritten = WritePaymentFile(localText, path, label, u"T", localFile, nvMessages);
    if (localWritten)
        message += u"Súbor tuzemských platieb: \r\n" + Trim(path) + Trim(localFile) + u"\r\n" + u"\r\n";
    const bool foreignWritten = WritePaymentFile(foreignText, path, label, u"Z", foreignFile, nvMessages);
    if (foreignWritten) message += u"Súbor zahraničných platieb: \r\n" + Trim(path) + Trim(foreignFile);
    if (!message.empty()) {
        message = u"Elektronický platobný príkaz bol úspešne vytvorený.\r\n\r\n" + String(u"\r\n") + message;
        if (visual)
            ShowMsg(GetDriverName(), message, QRLMessageBox::mdInformation, nullptr, false, 0);
        else
            AppendErrorMessageNV(nvMessages, message);
    }
    const String command = settings->ParamAsString(u"RunAfterExport", u"");
    if (localWritten) RunCommand(command, path, localFile);
    if (foreignWritten) RunCommand(command, path, foreignFile);
    return localWritten || foreignWritten;
}

bool TQxKelvaraBankHBDriver::WritePaymentFile(String& AData, const String& APath, const String& ALabel,
                                              const String& APrefix, String& AFileName,
                                              TQxParameters* ANonVisualMessages) {
    AFileName.clear();
    if (AData.empty()) return false;
    String name = PaymentFileName(APrefix, ALabel);
    Integer answer = mrNo;
    if (!ANonVisualMessages) {
        while (answer == mrNo && FileExists(APath + name)) {
            answer = ShowMsgBox(u"Potvrdenie", u"Súbor už existuje - má byť prepísaný?", QRLMessageBox::mdConfirm,
                                QRLMessageBox::mdbYesNoCancel, 0, 0, nullptr, false, 0);
            if (answer == mrNo) {
                String other = name;
                if (InputDialog(cOutputCaption, u"Názov súboru:", other)) {
                    if (CFxHBDUtil::IsPlainFileName(other))
                        name = other;
                    else
                        ShowMsg(GetDriverName(), CFxHBDUtil::NotPlainFileNameMessage(other),
                                QRLMessageBox::mdWarning, nullptr, false, 0);
                }
            } else if (answer != mrYes) {
                answer = mrCancel;
            }
        }
    }
    if (answer == mrCancel) {
        AData.clear();
        return false;
    }
    if (CFxHBDriverParticularSolution::WritePaymentData(AData, APath, name, GetDriverName(), PropertiesParams(),
                                                        ANonVisualMessages)) {
        AFileName = name;
        return true;
    }
    AData.clear();
    return false;
}

// ---- statement import

// (uKelvaraBankImport.cpp)

// ---- unit start-up

void InitializeuKelvaraBank() { SetHBDriver(TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>()); }

void FinalizeuKelvaraBank() { SetHBDriver(nullptr); }
