#include "driver/uKelvaraBank.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/iHBD.h"
#include "driver/uHBDConsts.h"
#include "driver/uMixFunc.h"
#include "driver/uMixFuncHBD.h"
#include "driver/uKelvaraBankPropertiesDialog.h"
#include "persist/uParams.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/uFileUtils.h"
#include "system/uLogs.h"
#include "xmldoc/uXML.h"

const TFormatSettings& BankFormatSettings() {
    static const TFormatSettings settings = [] {
        TFormatSettings fs = TFormatSettings::Create(u"sk-SK");
        // the bank's form also where the locale data lack Slovak
        fs.DecimalSeparator = u',';
        fs.ThousandSeparator = u'\u00A0';
        return fs;
    }();
    return settings;
}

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

// A question about one file: the question's own text, then the file's path on a line of its own (also in the
// box's details where the dialogs offer them). An export may ask about two files, and a person must see
// which one is meant without opening the details. Enter answers No, the second button: the file stays
// unless the person says otherwise.
Integer AskAboutFile(const String& ACaption, const String& AText, const String& AFile) {
    const TQxDialogServices& services = DialogServices();
    const String text = AText + u"\r\n\r\n" + AFile;
    if (services.ShowWithDetails)
        return services.ShowWithDetails(ACaption, text, AFile, QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNoCancel,
                                        2, false, nullptr);
    return ShowMsgBox(ACaption, text, QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNoCancel, 2, 0, nullptr, false, 0);
}

String DateText(TDateTime ADate) { return CFxDateTime::FormatDateTime(u"yyyy-mm-dd", ADate); }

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
    // The date AName as "YYYY-MM-DD"; False with AProblem when it is missing or not a date.
    bool ReadDate(const String& AName, String& AText, String& AProblem) {
        String field;
        IPtr<IQxXMLDOMDocument> source = Source(AName, field);
        const String text = source ? TrimWhiteSpace(source->ReadAsString(field, u"")) : String();
        const TDateTime date = text.empty() ? 0 : StrYYYYMMDDToDate(text);
        if (text.empty()) {
            AProblem = Format(u"V platobnom príkaze chýba dátum %s.", {AName});
            return false;
        }
        if (date == 0) {
            AProblem = Format(u"Dátum %s \"%s\" v platobnom príkaze nie je platný dátum v tvare RRRRMMDD.",
                              {AName, text});
            return false;
        }
        AText = DateText(date);
        return true;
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
    // The amount as the bank's file writes it: two decimals after ",", rounded as a decimal number, half away
    // from zero. The text is read as a decimal, never through a binary float: 2.675 is 2,68 and a large
    // amount keeps every digit. The process's locale plays no part.
    enum TAmount { amOk, amMissing, amNoNumber, amTooLarge };
    TAmount Amount(String& AText) const {
        const String& text = fTexts[rfAmount];
        if (!fFound[rfAmount] || StrIsBlank(text)) return amMissing;
        return BankAmount(TrimWhiteSpace(text), AText);
    }
    String AmountProblem(TAmount AProblem, Integer ARowNumber) const {
        if (AProblem == amMissing) return Format(u"Platba č. %d: chýba suma (Amount).", {ARowNumber});
        if (AProblem == amTooLarge)
            return Format(
                u"Platba č. %d: suma (Amount) \"%s\" je príliš veľká: platobný súbor banky zapíše sumu "
                u"presne len s najviac %d číslicami pred desatinnou čiarkou.",
                {ARowNumber, TrimWhiteSpace(fTexts[rfAmount]), cAmountDigits});
        return Format(u"Platba č. %d: suma (Amount) \"%s\" nie je číslo.", {ARowNumber, TrimWhiteSpace(fTexts[rfAmount])});
    }
    // The text as the document holds it, accents and all.
    const String& Raw(TField AField) const { return fTexts[AField]; }
    const String& Company(TCompanyField AField) {
        if (!fCompanyRead) {
            fCompanyRead = true;
            if (!ReadGroupElements(fRow, u"TargetCompany", fCompanyNames, cfCount, fCompanyTexts, fCompanyFound))
                for (String& text : fCompanyTexts) text.clear();
        }
        return fPlain.Remove(fCompanyTexts[AField], fPlainCompanyTexts[AField]);
    }

private:
    // The bank's form is a fixed one of 17 significant digits, two of them decimals.
    static constexpr Integer cAmountDigits = 15;

    // A sign, digits with one "." or "," and an exponent are read; anything else is no number.
    static TAmount BankAmount(StringView AText, String& AOut) {
        size_t i = 0, end = AText.size();
        bool negative = false;
        if (i < end && (AText[i] == u'+' || AText[i] == u'-')) negative = AText[i++] == u'-';
        std::string digits;
        long point = 0; // digits before the decimal point
        auto isDigit = [&](size_t k) { return k < end && AText[k] >= u'0' && AText[k] <= u'9'; };
        for (; isDigit(i); ++i, ++point) digits += static_cast<char>(AText[i]);
        if (i < end && (AText[i] == u'.' || AText[i] == u',')) {
            ++i;
            for (; isDigit(i); ++i) digits += static_cast<char>(AText[i]);
        }
        if (digits.empty()) return amNoNumber;
        if (i < end && (AText[i] == u'e' || AText[i] == u'E')) {
            ++i;
            bool negativeExponent = false;
            if (i < end && (AText[i] == u'+' || AText[i] == u'-')) negativeExponent = AText[i++] == u'-';
            if (!isDigit(i)) return amNoNumber;
            long exponent = 0;
            for (; isDigit(i); ++i)
                if (exponent < 100000) exponent = exponent * 10 + (AText[i] - u'0');
            point += negativeExponent ? -exponent : exponent;
        }
        if (i != end) return amNoNumber;
        const size_t first = digits.find_first_not_of('0');
        if (first == std::string::npos) {
            AOut = u"0,00";
            return amOk;
        }
        digits.erase(0, first);
        point -= static_cast<long>(first);
        if (point > cAmountDigits) return amTooLarge;
        // the hundredths, and the first digit dropped decides the rounding
        const long kept = point + 2;
        std::string cents = kept > 0 ? digits.substr(0, static_cast<size_t>(kept)) : std::string();
        if (kept > 0 && cents.size() < static_cast<size_t>(kept))
            cents.append(static_cast<size_t>(kept) - cents.size(), '0');
        const bool up = kept >= 0 && static_cast<size_t>(kept) < digits.size() &&
                        digits[static_cast<size_t>(kept)] >= '5';
        if (cents.size() < 3) cents.insert(0, 3 - cents.size(), '0');
        if (up) {
            size_t k = cents.size();
            while (k > 0 && cents[k - 1] == '9') cents[--k] = '0';
            if (k == 0)
                cents.insert(0, 1, '1');
            else
                ++cents[k - 1];
        }
        const size_t whole = cents.size() - 2;
        if (whole > static_cast<size_t>(cAmountDigits)) return amTooLarge;
        if (cents.find_first_not_of('0') == std::string::npos) {
            AOut = u"0,00";
            return amOk;
        }
        AOut = negative ? u"-" : u"";
        for (size_t k = 0; k < cents.size(); ++k) {
            if (k == whole) AOut += u',';
            AOut += static_cast<Char>(cents[k]);
        }
        return amOk;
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

// The text of a payment file, gathered in pieces that are written one after the other: a text grown line
// by line would be copied into ever larger blocks of fresh memory, and one joined at the end would hold
// the file a second time. A piece ends with a whole line.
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
    bool Empty() const { return fSize == 0 && fTail.empty(); }
    // Ends the text: every line is in a piece.
    const std::vector<String>& Pieces() {
        if (!fTail.empty()) {
            fSize += fTail.size();
            fPieces.push_back(std::move(fTail));
            fTail = String();
        }
        return fPieces;
    }

private:
    static constexpr size_t cPieceSize = 32768;
    std::vector<String> fPieces;
    String fTail;
    size_t fSize = 0;
};

// A payment line: fields separated by ";", each quoted (a double quote inside doubled so that the field
// cannot end early) but the amount. A line of the bank's file is one payment: a line break, a tab or any
// other control character in a value is written as a space. The line is put together in a buffer of its
// own and goes into the text in one piece (a long line in several).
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
                Put(Printable(c));
            }
            Put(u'"');
            return *this;
        }
        Char* out = fLine + fLength;
        *out++ = u'"';
        for (Char c : AValue) {
            if (c == u'"') *out++ = c;
            *out++ = Printable(c);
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
    static Char Printable(Char c) { return c < u' ' || c == u'\x7F' ? u' ' : c; }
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

// "13", "14", or "15" for any other number; empty when the value is missing or no number, which stops the
// run: who pays the charges is never guessed.
String ForeignChargesCode(const String& AForeignIssue) {
    Integer issue = 0;
    if (!TryStrToInt(TrimWhiteSpace(AForeignIssue), issue)) return String();
    return issue == 1 ? u"13" : issue == 2 ? u"14" : u"15";
}

String PaymentFileName(const String& APrefix, const String& ALabel) {
    Word year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return StrPadL(APrefix + Trim(ALabel), 4, u'0') + StrPadL(IntToStr(month), 2, u'0') +
           StrPadL(IntToStr(day), 2, u'0') + u".CSV";
}

// Field 4 of a domestic line, the target's bank code: the part after "/" (four digits, "123/08" gives 0008)
// or the bank code of an IBAN, where the last four characters of the text would hold the "/" or name
// another bank; the last four characters of the text as read (the whole text when shorter) where it names
// neither.
String DomesticBankCode(const String& ATarget, const String& ABankPart) {
    if (StrIsBlank(ATarget) || ATarget.find(u'/') != String::npos || IsIBAN(ATarget)) return ABankPart;
    return ATarget.size() <= 4 ? ATarget : ATarget.substr(ATarget.size() - 4);
}

// The characters that the payment file's code page cannot hold, by row and field: the conversion writes
// them as "?" or leaves them out, and the file stays as it writes them, but the person is told.
class TLostCharacters {
public:
    explicit TLostCharacters(TQxParameters* ASettings) : fSettings(ASettings) {}

    // The characters of AValue, written into field AField of row ARow (0: the order's own values).
    void Note(Integer ARow, const char16_t* AField, const String& AValue) {
        for (size_t i = 0; i < AValue.size(); ++i) {
            // every code page of the bank's files holds ASCII, and control characters are written as blanks
            if (AValue[i] < 0x80) continue;
            const bool pair = AValue[i] >= 0xD800 && AValue[i] <= 0xDBFF && i + 1 < AValue.size() &&
                              AValue[i + 1] >= 0xDC00 && AValue[i + 1] <= 0xDFFF;
            const StringView character(AValue.data() + i, pair ? 2 : 1);
            const char32_t code =
                pair ? 0x10000 + ((char32_t(AValue[i]) - 0xD800) << 10) + (char32_t(AValue[i + 1]) - 0xDC00)
                     : char32_t(AValue[i]);
            if (pair) ++i;
            if (!Kept(code, character)) Add(ARow, AField, code, character);
        }
    }
    bool Empty() const { return fEntries.empty(); }
    String Message() const {
        String text = u"Znaky, ktoré kódová stránka platobného súboru nemá, sú v súbore zapísané ako \"?\" alebo "
                      u"vynechané:";
        for (const TEntry& e : fEntries) {
            text += u"\r\n" + (e.Row == 0 ? Format(u"Platobný príkaz, pole %s: ", {String(e.Field)})
                                           : Format(u"Platba č. %d, pole %s: ", {e.Row, String(e.Field)}));
            text += e.Characters;
        }
        return text;
    }

private:
    struct TEntry {
        Integer Row;
        const char16_t* Field;
        std::vector<char32_t> Codes;
        String Characters;
    };

    bool Kept(char32_t ACode, StringView ACharacter) {
        const auto known = fKept.find(ACode);
        if (known != fKept.end()) return known->second;
        // made for the first character past ASCII: an order of plain texts needs none
        if (!fEncoding)
            fEncoding.reset(QRLEncoding::NewEncoding(CFxHBDEncoding::PaymentOrderCodePage(fSettings)));
        const bool kept = fEncoding->GetString(fEncoding->GetBytes(ACharacter)) == ACharacter;
        fKept.emplace(ACode, kept);
        return kept;
    }
    void Add(Integer ARow, const char16_t* AField, char32_t ACode, StringView ACharacter) {
        TEntry* entry = nullptr;
        for (auto it = fEntries.rbegin(); it != fEntries.rend() && it->Row == ARow; ++it)
            if (String(it->Field) == AField) entry = &*it;
        if (!entry) {
            fEntries.push_back({ARow, AField, {}, String()});
            entry = &fEntries.back();
        }
        if (std::find(entry->Codes.begin(), entry->Codes.end(), ACode) != entry->Codes.end()) return;
        entry->Codes.push_back(ACode);
        // the character itself, and its number: a character that shows nothing is still named
        String code = IntToHex(Integer(ACode), 4);
        entry->Characters += (entry->Characters.empty() ? u"\"" : u", \"") + String(ACharacter) + u"\" (U+" + code + u")";
    }

    TQxParameters* fSettings;
    std::unique_ptr<TEncoding> fEncoding;
    std::unordered_map<char32_t, bool> fKept;
    std::vector<TEntry> fEntries;
};

// A label or file name must not lead out of the export folder.
bool HasPathSeparator(const String& AText) {
    for (Char c : AText)
        if (c == u'/' || c == u'\\' || c < u' ') return true;
    return false;
}

} // namespace

void TQxKelvaraBankHBDriver::Refuse(TQxParameters* ANonVisualMessages, const String& AText, const String& ACaption,
                                    QRLMessageBox::TMsgDlgType AType) {
    if (!ANonVisualMessages) {
        ShowMsg(ACaption.empty() ? GetDriverName() : ACaption, AText, AType, nullptr, false, 0);
        return;
    }
    AppendFailureNV(ANonVisualMessages, AText, GetDriverName() + u": " + AText);
}

void TQxKelvaraBankHBDriver::ReportCommand(TQxParameters* ANonVisualMessages, const String& AProblem) {
    if (AProblem.empty()) return;
    if (ANonVisualMessages) AppendErrorMessageNV(ANonVisualMessages, AProblem);
    else ShowMsg(GetDriverName(), AProblem, QRLMessageBox::mdWarning, nullptr, false, 0);
}

bool TQxKelvaraBankHBDriver::SendPaymentOrder(const IPtr<IQxXMLDOMDocument>& ADocument) {
    QX_ASSERT(ADocument);
    fLastErrorMessageNV.clear();
    const bool visual = IsRunVisual();
    LoadProperties(PropertiesParams());
    auto settings = std::make_unique<TQxParameters>();
    LoadProperties(settings.get());
    // the messages of a non-visual run go into the settings copy, and from there to the run's results
    ClearRunResults(settings.get());
    TQxParameters* nvMessages = visual ? nullptr : settings.get();
    auto endRun = [&] {
        if (nvMessages) fLastErrorMessageNV = nvMessages->ParamAsString(u"ErrorMessage_NV", u"");
        SaveRunResults(settings.get());
    };
    bool written = false;
    try {
        written = ExportPayments(ADocument, settings.get(), visual);
    } catch (const EAbort&) {
        endRun();
        throw;
    } catch (const Exception& E) {
        if (nvMessages) Refuse(nvMessages, E.Message());
        endRun();
        throw;
    }
    endRun();
    return written;
}

namespace {

// One payment file of a run: its text, its name, and whether the person let it replace an existing file.
struct TPaymentFile {
    TPaymentText* Text = nullptr;
    String Prefix;
    String Name;
    bool Replace = false;
    std::unique_ptr<TQxWholeFile> File;
};

const char16_t* const cNoExportFolder =
    u"Adresár pre platobné súbory (ExportPath) nie je zadaný, preto sa nedá v operácii pokračovať.";
const char16_t* const cNoFolder = u"Adresár %s neexistuje, preto sa nedá v operácii pokračovať.";
const char16_t* const cFileExists = u"Súbor %s\r\nuž existuje a nebol prepísaný.";
const char16_t* const cReplaceQuestion = u"Súbor \"%s\" existuje.\r\n\r\nSkutočne ho chcete prepísať?";

} // namespace

bool TQxKelvaraBankHBDriver::ExportPayments(const IPtr<IQxXMLDOMDocument>& ADocument, TQxParameters* ASettings,
                                            bool AVisual) {
    TQxParameters* nvMessages = AVisual ? nullptr : ASettings;
    // bank files never go to wherever the host process happens to run
    const String folder = Trim(ASettings->ParamAsString(u"ExportPath", u""));
    if (folder.empty()) {
        Refuse(nvMessages, cNoExportFolder, u"Chyba", QRLMessageBox::mdError);
        return false;
    }
    const String path = TrimAddBackslash(folder);
    if (!DirectoryExists(path)) {
        Refuse(nvMessages, Format(cNoFolder, {path}), u"Chyba", QRLMessageBox::mdError);
        return false;
    }

    String label = ASettings->ParamAsString(u"FileNaming", u"0000");
    if (AVisual) {
        if (!InputDialog(cOutputCaption, u"Označenie súboru:", label)) return false;
    } else if (ExtraParameters()->ParamExist(u"FileNaming")) {
        label = ExtraParameters()->ParamAsString(u"FileNaming", u"");
    }
    if (HasPathSeparator(label)) {
        Refuse(nvMessages, CFxHBDUtil::NotPlainFileNameMessage(label));
        return false;
    }

    // the choice serves only the rows without a payment type: where there are none it changes nothing, so
    // only the question needs the pass that looks for them
    bool foreign = false;
    if (!AVisual) {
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
    TLostCharacters lost(PropertiesParams());
    IPtr<IQxXMLDOMDocument> rows = ADocument->Clone();
    if (rows->FindElement(u"Rows", false, 1) && rows->HasSubElements()) {
        rows->OpenFirstChild();
        // the order's own values are the same for every row; a date that is missing or no date is
        // refused, never written as the first day of the date count
        String dueDate, sentDate, problem;
        if (!reader.ReadDate(u"DueDate", dueDate, problem) || !reader.ReadDate(u"SentDate", sentDate, problem)) {
            Refuse(nvMessages, problem);
            return false;
        }
        const String ownAccount = reader.ReadString(u"BankAccount.BankAccount");
        const String ownCurrency = reader.ReadString(u"BankAccount.CurrencyCode");
        const String ownAccountNumber = AccountPart(ownAccount, 1);
        lost.Note(0, u"BankAccount.BankAccount", ownAccountNumber);
        lost.Note(0, u"BankAccount.CurrencyCode", ownCurrency);
        TPaymentRow row;
        using R = TPaymentRow;
        Integer rowNumber = 0;
        do {
            // text, comments and the like between the rows are no payments
            if (rows->GetElementType() != xeSubElement) continue;
            row.Read(rows);
            ++rowNumber;
            String amount;
            const TPaymentRow::TAmount amountRead = row.Amount(amount);
            if (amountRead != TPaymentRow::amOk) {
                Refuse(nvMessages, row.AmountProblem(amountRead, rowNumber));
                return false;
            }
            const String urgency = TrimWhiteSpace(row.Raw(R::rfUrgent)) == u"0" ? u"N" : u"Y";
            const String& target = row.Text(R::rfTargetBankAccount);
            const TQxPaymentOrderType paymentType = CFxHBDriverCommon::PaymentTypeOf(row.Raw(R::rfPaymentType));
            bool domestic = false;
            if (CFxHBDriverCommon::LocalPaymentAccordingDriver(paymentType, domestic)) domestic = !foreign;
            // the value as written, its characters the code page cannot hold noted for the person
            auto F = [&](const char16_t* AName, const String& AValue) -> const String& {
                lost.Note(rowNumber, AName, AValue);
                return AValue;
            };
            if (domestic) {
                TLineWriter line(localLines);
                String targetPrefix, targetNumber, targetBank;
                AccountParts(target, targetPrefix, targetNumber, targetBank);
                targetBank = DomesticBankCode(target, targetBank);
                line.Field(ownAccountNumber).Field(F(u"TargetBankAccount", targetNumber));
                line.Field(F(u"TargetBankAccount", targetPrefix));
                line.Field(F(u"SpecSymbol", row.Text(R::rfSpecSymbol))).Field(F(u"TargetBankAccount", targetBank));
                line.Field(F(u"TargetCompany.Name", Copy(row.Company(R::cfName), 1, 35))).Empty().Field(dueDate);
                line.Field(F(u"VarSymbol", row.Text(R::rfVarSymbol))).Empty().Empty().Empty();
                line.Field(F(u"ConstSymbolCode", row.Text(R::rfConstSymbolCode)));
                line.Field(F(u"Description", row.Text(R::rfDescription))).Empty().Field(sentDate).Empty().Bare(amount);
                line.Field(urgency).End();
            } else {
                const String& issue = row.Text(R::rfForeignIssue);
                const String charges = ForeignChargesCode(issue);
                if (charges.empty()) {
                    Refuse(nvMessages,
                           TrimWhiteSpace(issue).empty()
                               ? Format(u"Platba č. %d: chýba kód poplatkov (ForeignIssue).", {rowNumber})
                               : Format(u"Platba č. %d: kód poplatkov (ForeignIssue) \"%s\" nie je číslo.",
                                        {rowNumber, TrimWhiteSpace(issue)}));
                    return false;
                }
                TLineWriter line(foreignLines);
                line.Field(ownCurrency).Field(F(u"CurrencyCode", row.Text(R::rfCurrencyCode))).Field(ownAccountNumber);
                line.Empty().Empty().Field(F(u"Description", row.Text(R::rfDescription))).Field(dueDate).Empty();
                line.Field(F(u"TargetCompany.Street", Copy(row.Company(R::cfStreet), 1, 35)));
                line.Field(F(u"TargetCompany.PostCode", row.Company(R::cfPostCode)));
                line.Field(F(u"TargetCompany.City", Copy(row.Company(R::cfCity), 1, 22)));
                line.Field(F(u"SwiftCode", StrPadR(row.Text(R::rfSwiftCode), 11, u' ')));
                line.Field(F(u"TargetCompany.Country", row.Company(R::cfCountry))).Field(F(u"TargetBankAccount", target));
                line.Field(F(u"TargetCompany.Name", Copy(row.Company(R::cfName), 1, 35)));
                line.Empty().Field(charges).Bare(amount);
                line.Field(F(u"VarSymbol", row.Text(R::rfVarSymbol))).Empty().Empty();
                line.Field(F(u"ConstSymbolCode", row.Text(R::rfConstSymbolCode))).Field(urgency).Empty();
                line.Field(F(u"TargetBankCountryCode", row.Text(R::rfTargetBankCountryCode))).End();
            }
        } while (rows->NextElement());
    }
    TPaymentFile local, abroad;
    local.Text = &localLines;
    local.Prefix = u"T";
    abroad.Text = &foreignLines;
    abroad.Prefix = u"Z";
    std::vector<TPaymentFile*> files;
    for (TPaymentFile* f : {&local, &abroad})
        if (!f->Text->Empty()) files.push_back(f);
    if (files.empty()) return false;

    // Both names are settled before anything is written: the host marks the payments as sent only when
    // every file is there, so the run writes both files or neither.
    for (TPaymentFile* f : files) {
        f->Name = PaymentFileName(f->Prefix, label);
        if (!AVisual) {
            // nobody can be asked, so an existing file is never replaced
            if (FileExists(path + f->Name)) {
                Refuse(nvMessages, Format(cFileExists, {path + f->Name}));
                return false;
            }
            continue;
        }
        // one question for an existing file: its Yes is the permission to replace it
        Integer answer = mrNo;
        while (answer == mrNo && FileExists(path + f->Name)) {
            answer = AskAboutFile(u"Potvrdenie", u"Súbor už existuje - má byť prepísaný?", path + f->Name);
            if (answer == mrNo) {
                String other = f->Name;
                if (InputDialog(cOutputCaption, u"Názov súboru:", other)) {
                    if (CFxHBDUtil::IsPlainFileName(other))
                        f->Name = other;
                    else
                        ShowMsg(GetDriverName(), CFxHBDUtil::NotPlainFileNameMessage(other),
                                QRLMessageBox::mdWarning, nullptr, false, 0);
                }
            } else if (answer != mrYes) {
                answer = mrCancel;
            }
        }
        if (answer == mrCancel) return false;
        f->Replace = answer == mrYes;
        // the file is then created as the framework creates a file it may replace: asked once more, by its
        // name, and only Yes replaces it; No ends the run with nothing written. That question is the framework's
        // and carries the application's title, the host's own name.
        if (f->Replace &&
            ShowMsgBox(ApplicationTitle(), Format(cReplaceQuestion, {f->Name}), QRLMessageBox::mdConfirm,
                       QRLMessageBox::mdbYesNo, 2, 0, nullptr, false, 0) != mrYes)
            return false;
    }
    if (files.size() == 2 && files[0]->Name == files[1]->Name) {
        Refuse(nvMessages, Format(u"Súbor tuzemských a súbor zahraničných platieb nemôžu mať ten istý názov %s.",
                                  {files[0]->Name}));
        return false;
    }

    // Each file is written whole under a name of its own first; the names are given only when all are
    // complete, and a run that fails takes back what it wrote (the destructors do).
    String current;
    try {
        for (TPaymentFile* f : files) {
            current = f->Name;
            f->File = std::make_unique<TQxWholeFile>(path + f->Name);
            for (const String& piece : f->Text->Pieces())
                CFxHBDriver::FileWriteString(*f->File, piece, PropertiesParams());
            f->File->Finish();
        }
        for (TPaymentFile* f : files) {
            current = f->Name;
            if (!f->File->Commit(f->Replace)) {
                // someone was quicker with the name
                Refuse(nvMessages, Format(cFileExists, {path + f->Name}));
                return false;
            }
        }
        for (TPaymentFile* f : files) f->File->Keep();
    } catch (const EOSError& E) {
        Refuse(nvMessages, Format(u"Súbor %s\r\nnie je možné vytvoriť.", {current}) + u"\r\n" + E.Message());
        return false;
    }

    String message;
    if (!local.Name.empty() && local.File)
        message += u"Súbor tuzemských platieb: \r\n" + Trim(path) + Trim(local.Name) + u"\r\n" + u"\r\n";
    if (!abroad.Name.empty() && abroad.File) message += u"Súbor zahraničných platieb: \r\n" + Trim(path) + Trim(abroad.Name);
    message = u"Elektronický platobný príkaz bol úspešne vytvorený.\r\n\r\n" + String(u"\r\n") + message;
    if (!lost.Empty()) message += u"\r\n\r\n" + lost.Message();
    if (AVisual)
        ShowMsg(GetDriverName(), message, QRLMessageBox::mdInformation, nullptr, false, 0);
    else
        AppendErrorMessageNV(nvMessages, message);
    // a command that fails is reported; the files are written all the same
    const String command = ASettings->ParamAsString(u"RunAfterExport", u"");
    for (TPaymentFile* f : files) {
        String problem;
        RunCommand(command, path, f->Name, &problem);
        // the command runs once for each file: say whose run failed
        if (!problem.empty()) problem = Format(u"Súbor %s: %s", {path + f->Name, problem});
        ReportCommand(nvMessages, problem);
    }
    return true;
}

// ---- statement import

// (uKelvaraBankImport.cpp)

// ---- unit start-up

void InitializeuKelvaraBank() { SetHBDriver(TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>()); }

void FinalizeuKelvaraBank() { SetHBDriver(nullptr); }
