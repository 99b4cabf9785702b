/*
 * Offers free functions that keep no state of their own between calls. The number functions fetch
 * the format settings when they need a separator, so a change of settings shows from the next call
 * on. The dialog functions pass their arguments on to DialogServices, and CreateFileConfirmed asks
 * its overwrite question by that route through ShowMsgBox. SimulateTyping turns text into key
 * codes and hands each to SimulateKey, which sends the key events.
 */
#include "runtime/uCoreUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysInfo.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"

String RemoveThousandSeparators(const String& AText) {
    const Char sep = QRLFormatSettings::New().ThousandSeparator;
    String result;
    result.reserve(AText.size());
    for (Char c : AText)
        if (c != sep) result += c;
    return result;
}

String GroupThousands(const String& AText, bool AGroup) {
    const TFormatSettings fs = QRLFormatSettings::New();
    // A point or comma found in the text overrides the locale's decimal separator, the point
    // first. So "1234567,5" is split at its comma even where the locale uses a point.
    Char decimalSep = fs.DecimalSeparator;
    if (AText.find(u'.') != String::npos)
        decimalSep = u'.';
    else if (AText.find(u',') != String::npos)
        decimalSep = u',';

    size_t start = 0;
    String sign;
    if (!AText.empty() && (AText[0] == u'+' || AText[0] == u'-')) {
        sign = AText.substr(0, 1);
        start = 1;
    }
    size_t end = start;
    while (end < AText.size() && AText[end] != decimalSep && AText[end] != u'E' && AText[end] != u'e') ++end;

    // a missing thousand separator (#0) groups nothing rather than inserting a null character
    const bool group = AGroup && fs.ThousandSeparator != 0;
    String reversed;
    Integer digits = 0;
    // Walks the integer part from its last digit to its first, building it reversed. Every
    // character here counts as a digit, so the text must not be grouped already. The test i - 1 >
    // start keeps a separator from leading the number: "-123456" becomes "-123,456", not
    // "-,123,456".
    for (size_t i = end; i > start; --i) {
        reversed += AText[i - 1];
        if (++digits % 3 == 0 && i - 1 > start && group) reversed += fs.ThousandSeparator;
    }
    return sign + String(reversed.rbegin(), reversed.rend()) + AText.substr(end);
}

String FormatFloatGrouped(double AValue, Integer APrecision, Integer ADigits) {
    const TFormatSettings fs = QRLFormatSettings::New();
    // ffNumber groups the digits; without a thousand separator ffFixed gives the same notation
    // ungrouped.
    return FloatToStrF(AValue, fs.ThousandSeparator != 0 ? ffNumber : ffFixed, APrecision, ADigits, fs);
}

bool TextToFloatChecked(const String& AText, double& AValue, Char ADecimalSeparator) {
    try {
        const Char sep = ADecimalSeparator != 0 ? ADecimalSeparator : QRLFormatSettings::New().DecimalSeparator;
        // Lets through only digits, signs, the exponent letter and the separator, so a word such
        // as INF is refused before the conversion sees it.
        for (Char c : AText)
            if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'E' || c == u'e' || c == sep))
                return false;
        // the whole text: its first 127 characters alone gave 1 for 1 followed by 130 zeros and "E-130"
        Extended value = 0;
        if (!CFxFloat::TextToFloat(AText.c_str(), &value, fvExtended, String(1, sep))) return false;
        // Assigned only on success, so a default the caller put in AValue survives a refusal.
        AValue = value;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool StrIsNumeric(const String& AText) { return QRLString::IsNumeric(AText); }

Integer PowerOfTwo(Integer N) {
    if (N <= 0) return 1;
    // The exponent wraps at 32, because a shift by the full width or more is undefined: 33 gives
    // 2. The shift is unsigned so that 31 may reach the top bit, which makes the Integer result
    // negative.
    return static_cast<Integer>(uint32_t{1} << (N % 32));
}

bool TextEquals(const String& AText1, const String& AText2) { return QRLString::Same(AText1, AText2, false); }

bool IsIDFieldName(const String& AFieldName) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto upper = [](Char c) { return (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c; };
    const size_t n = AFieldName.size();
    if (n > 2 && AFieldName[n - 3] == u'_' && upper(AFieldName[n - 2]) == u'I' && upper(AFieldName[n - 1]) == u'D')
        return true;
    if (n != 5) return false;
    static const Char objid[] = u"OBJID";
    for (size_t i = 0; i < 5; ++i)
        if (upper(AFieldName[i]) != objid[i]) return false;
    return true;
}

// The quotes go along with what they enclose: a"b"c gives ac. After an unpaired quote the rest of
// the text is dropped.
String RemoveQuotedSections(const String& AText) {
    String result;
    bool quoted = false;
    for (Char c : AText) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            result += c;
    }
    return result;
}

String BoolToYesNo(bool AValue) { return YesNoTexts()[AValue ? 0 : 1]; }

void FillStringsWithIndexes(std::initializer_list<String> ATexts, TStrings* AList1, TStrings* AList2) {
    if (AList1) AList1->Clear();
    if (AList2) AList2->Clear();
    Integer index = 0;
    // The second list gets each text's position as a decimal string, counted from 0, so equal rows
    // of the two lists belong together.
    for (const String& text : ATexts) {
        if (AList1) AList1->Add(text);
        if (AList2) AList2->Add(IntToStr(index));
        ++index;
    }
}

Integer ShowModalForm(TQxForm* AForm, TQxForm* AParentForm) { return DialogServices().ShowModal(AForm, AParentForm); }

Integer ShowMsgBox(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                   QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault, QRLMessageBox::TMsgDlgParams AParams,
                   TQxForm* AParentForm, bool AWithBeep, Integer AHelpContext) {
    // The service takes the beep flag before the parent form, the reverse of this function's
    // order.
    return DialogServices().Show(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, AParentForm,
                                 AHelpContext);
}

void ShowMsg(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType, TQxForm* AParentForm,
             bool AWithBeep, Integer AHelpContext) {
    DialogServices().ShowMessage(ACaption, AText, AType, AWithBeep, AParentForm, AHelpContext);
}

void ShowSimpleMsg(const String& AText, TQxForm* AParentForm) { DialogServices().ShowSimpleMessage(AText, AParentForm); }

NativeInt CreateFileConfirmed(const String& AFileName, const String& AMessage, TQxForm* AParentForm) {
    if (FileExists(AFileName)) {
        const Integer answer = ShowMsgBox(ApplicationTitle(), AMessage, QRLMessageBox::mdConfirm,
                                          QRLMessageBox::mdbYesNo, 2, 0, AParentForm, false, 0);
        // only an explicit Yes may destroy the existing content
        if (answer != mrYes) throw EAbort(u"Operation aborted");
    }
    const int fd = ::open(ToUtf8(AFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // errno is copied at once, before another call can overwrite it.
        SetLastOSError(static_cast<Cardinal>(errno));
        return -1;
    }
    return fd;
}

namespace {
constexpr Byte VK_SHIFT = 0x10;
constexpr Byte VK_CONTROL = 0x11;
constexpr Byte VK_MENU = 0x12;

// Bit is a position within the shift state, not a mask, hence the shifts 1u << Bit in SimulateKey.
struct TModifier {
    TShiftStateItem Bit;
    Byte Key;
};
constexpr TModifier cModifiers[] = {{ssCtrl, VK_CONTROL}, {ssShift, VK_SHIFT}, {ssAlt, VK_MENU}};

Byte ScanCode(Word AKey) { return static_cast<Byte>(MapVirtualKeyW(AKey, MAPVK_VK_TO_VSC)); }
} // namespace

void SimulateKey(Word AKey, TShiftState AShift, bool AExtended) {
    for (const TModifier& m : cModifiers)
        if (AShift & (1u << m.Bit)) keybd_event(m.Key, ScanCode(m.Key), 0, 0);
    const Cardinal extended = AExtended ? KEYEVENTF_EXTENDEDKEY : 0;
    keybd_event(static_cast<Byte>(AKey), ScanCode(AKey), extended, 0);
    keybd_event(static_cast<Byte>(AKey), ScanCode(AKey), extended | KEYEVENTF_KEYUP, 0);
    // The index is tested before it is decremented, so the unsigned counter visits 2, 1, 0 and
    // stops without wrapping below zero.
    for (size_t i = std::size(cModifiers); i-- > 0;)
        if (AShift & (1u << cModifiers[i].Bit))
            keybd_event(cModifiers[i].Key, ScanCode(cModifiers[i].Key), KEYEVENTF_KEYUP, 0);
}

void SimulateTyping(const String& AText) {
    // All characters are translated before the first key is sent, so a failure leaves no
    // half-typed text.
    std::vector<SmallInt> codes;
    codes.reserve(AText.size());
    for (Char c : AText) {
        const SmallInt code = VkKeyScanW(c);
        if (code == -1)
            throw EArgumentException(Format(u"No key types the character U+%.4x", {static_cast<Integer>(c)}));
        codes.push_back(code);
    }
    Integer typed = 0;
    for (SmallInt code : codes) {
        // The high byte holds the modifiers, the low byte the key: 0x0141 is Shift with key 0x41.
        // The unsigned cast keeps the shift from spreading a sign bit.
        const Byte state = static_cast<Byte>(static_cast<uint16_t>(code) >> 8);
        TShiftState shift = 0;
        if (state & 1) shift |= 1u << ssShift;
        if (state & 2) shift |= 1u << ssCtrl;
        if (state & 4) shift |= 1u << ssAlt;
        SimulateKey(static_cast<Byte>(code & 0xFF), shift, false);
        // After every fifth character the queued messages are handled and typing pauses, so twelve
        // characters pause twice, 100 ms in all.
        if (++typed % 5 == 0) {
            ProcessMessages();
            Sleep(50);
        }
    }
}

void InitializeCoreUtils() { Randomize(); }
