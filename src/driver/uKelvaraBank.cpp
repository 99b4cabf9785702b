#include "driver/uKelvaraBank.h"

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

// Values of a payment order: names beginning with "Row." come from the current row, others from the
// root; "group.field" reads field of the first child group (nothing when it is missing or empty).
class TPaymentOrderReader {
public:
    explicit TPaymentOrderReader(const IPtr<IQxXMLDOMDocument>& ADocument) : fRoot(ADocument->Clone()) {
        fRoot->OpenRoot();
    }
    void SetRow(const IPtr<IQxXMLDOMDocument>& ARow) {
        fRow = ARow;
        fGroupName.clear();
        fGroup = nullptr;
    }

    String ReadString(const String& AName) {
        String text;
        if (IPtr<IQxXMLDOMDocument> source = Source(AName, text)) return QRLEncoding::RemoveDiacritics(source->ReadAsString(text, u""));
        return String();
    }
    double ReadFloat(const String& AName) {
        String field;
        IPtr<IQxXMLDOMDocument> source = Source(AName, field);
        return source ? static_cast<double>(source->ReadAsFloat(field, 0)) : 0.0;
    }
    Integer ReadInteger(const String& AName) {
        String field;
        IPtr<IQxXMLDOMDocument> source = Source(AName, field);
        return source ? source->ReadAsInteger(field, 0) : 0;
    }
    TDateTime ReadDate(const String& AName) {
        String field;
        IPtr<IQxXMLDOMDocument> source = Source(AName, field);
        return source ? source->ReadAsDateTime(field, 0) : 0;
    }

private:
    // The cursor to read AField from; empty when the group is missing or has no children.
    IPtr<IQxXMLDOMDocument> Source(const String& AName, String& AField) {
        String name = AName;
        IPtr<IQxXMLDOMDocument> source = fRoot;
        if (name.starts_with(u"Row.")) {
            QX_ASSERT(fRow);
            source = fRow;
            name = name.substr(4);
        }
        const size_t dot = name.find(u'.');
        if (dot == String::npos) {
            AField = name;
            return source;
        }
        AField = name.substr(dot + 1);
        const String groupName = name.substr(0, dot);
        // the fields of one group of a row are read one after another: find the group once
        const bool rowGroup = source == fRow;
        if (rowGroup && fGroup && fGroupName == groupName) return fGroup;
        IPtr<IQxXMLDOMDocument> group = source->Clone();
        if (!group->FindElement(groupName, false, 1) || !group->HasSubElements()) group = nullptr;
        if (rowGroup) {
            fGroupName = groupName;
            fGroup = group;
        }
        return group;
    }

    IPtr<IQxXMLDOMDocument> fRoot;
    IPtr<IQxXMLDOMDocument> fRow;
    String fGroupName;
    IPtr<IQxXMLDOMDocument> fGroup;
};

// One quoted CSV field; a double quote inside is doubled so the field cannot end early.
String Quoted(const String& AValue) {
    String result = u"\"";
    for (Char c : AValue) {
        if (c == u'"') result += u'"';
        result += c;
    }
    return result + u"\"";
}

String Line(std::initializer_list<String> AFields, size_t AAmountIndex) {
    String line;
    size_t i = 0;
    for (const String& field : AFields) {
        if (i > 0) line += u';';
        line += i == AAmountIndex ? field : Quoted(field);
        ++i;
    }
    return line + u"\r\n";
}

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

    bool foreign = false;
    if (CFxHBDriverCommon::IsThereAutomaticPaymentType(ADocument)) {
        if (visual) {
            const Integer choice = ChoiceDialog(
                u"Voľba typu príkazu", {u"Tuzemský", u"Zahraničný"}, 0,
                u"Pre platby, na ktorých nie je zadané, o aký typ platby ide, zvoľte, aký typ príkazu sa má "
                u"vygenerovať.");
            if (choice < 0) return false;
            foreign = choice == 1;
        } else {
            foreign = ExtraParameters()->ParamAsString(u"ForeignOrLocal", u"") == u"Z";
        }
    }

    TPaymentOrderReader reader(ADocument);
    String localText, foreignText;
    IPtr<IQxXMLDOMDocument> rows = ADocument->Clone();
    if (rows->FindElement(u"Rows", false, 1) && rows->HasSubElements()) {
        rows->OpenFirstChild();
        // the order's own values are the same for every row
        const String ownAccount = reader.ReadString(u"BankAccount.BankAccount");
        const String ownCurrency = reader.ReadString(u"BankAccount.CurrencyCode");
        const String dueDate = DateText(reader.ReadDate(u"DueDate"));
        const String sentDate = DateText(reader.ReadDate(u"SentDate"));
        do {
            // text, comments and the like between the rows are no payments
            if (rows->GetElementType() != xeSubElement) continue;
            reader.SetRow(rows);
            const String amount = Format(u"%1.2f", {reader.ReadFloat(u"Row.Amount")});
            const String urgency = reader.ReadString(u"Row.Urgent") == u"0" ? u"N" : u"Y";
            const String target = reader.ReadString(u"Row.TargetBankAccount");
            const auto paymentType = static_cast<TQxPaymentOrderType>(static_cast<Byte>(reader.ReadInteger(u"Row.PaymentType")));
            bool domestic = false;
            if (CFxHBDriverCommon::LocalPaymentAccordingDriver(paymentType, domestic)) domestic = !foreign;
            if (domestic) {
                localText += Line({AccountPart(ownAccount, 1), AccountPart(target, 1), AccountPart(target, 0),
                                   reader.ReadString(u"Row.SpecSymbol"), AccountPart(target, 2),
                                   Copy(reader.ReadString(u"Row.TargetCompany.Name"), 1, 35), String(),
                                   dueDate, reader.ReadString(u"Row.VarSymbol"),
                                   String(), String(), String(), reader.ReadString(u"Row.ConstSymbolCode"),
                                   reader.ReadString(u"Row.Description"), String(),
                                   sentDate, String(), amount, urgency},
                                  17);
            } else {
                foreignText += Line({ownCurrency,
                                     reader.ReadString(u"Row.CurrencyCode"), AccountPart(ownAccount, 1), String(),
                                     String(), reader.ReadString(u"Row.Description"),
                                     dueDate, String(),
                                     Copy(reader.ReadString(u"Row.TargetCompany.Street"), 1, 35),
                                     reader.ReadString(u"Row.TargetCompany.PostCode"),
                                     Copy(reader.ReadString(u"Row.TargetCompany.City"), 1, 22),
                                     StrPadR(reader.ReadString(u"Row.SwiftCode"), 11, u' '),
                                     reader.ReadString(u"Row.TargetCompany.Country"), target,
                                     Copy(reader.ReadString(u"Row.TargetCompany.Name"), 1, 35), String(),
                                     ForeignChargesCode(reader.ReadString(u"Row.ForeignIssue")), amount,
                                     reader.ReadString(u"Row.VarSymbol"), String(), String(),
                                     reader.ReadString(u"Row.ConstSymbolCode"), urgency, String(),
                                     reader.ReadString(u"Row.TargetBankCountryCode")},
                                    17);
            }
        } while (rows->NextElement());
    }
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
