#include "runtime/uCoreFunc.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLBools.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLStrings.h"
#include "system/QALJclUtils.h"
#include "system/iQRLSystem.h"

namespace {

bool IsXmlBanned(Char c) {
    if (c <= 0x1F) return c != u'\n' && c != u'\r';
    return c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98;
}

String SearchForm(const String& s) { return QRLEncoding::RemoveDiacritics(AnsiLowerCase(s)); }

} // namespace

const std::array<String, 2>& YesNoTexts() {
    static const std::array<String, 2> texts = {u"Áno", u"Nie"};
    return texts;
}

String StrAddDelimited(const String& AStr, const String& AAdd, const String& ASeparator, bool AWithSpace) {
    if (AStr.empty()) return AAdd;
    if (AAdd.empty()) return AStr;
    return AStr + ASeparator + (AWithSpace ? u" " : u"") + AAdd;
}

String StrAddCommaDelimited(const String& AStr, const String& AAdd) { return StrAddDelimited(AStr, AAdd, u",", true); }

String StrGetToken(String& AStr, const String& ASeparators) { return QRLToken::GetToken(AStr, ASeparators); }
String StrGetTokenR(String& AStr, const String& ASeparators) { return QRLToken::GetTokenR(AStr, ASeparators); }
void StrTokenToStrings(const String& Str, Char Separator, TStrings* List, bool IgnoreBlank) {
    QRLToken::TokenToStrings(Str, Separator, List, IgnoreBlank);
}
String StrTrimChars(const String& Str, const String& Chars) { return QRLString::Trim(Str, Chars); }
String StrTrimCharsL(const String& Str, const String& Chars) { return QRLString::TrimL(Str, Chars); }
String StrTrimCharsR(const String& Str, const String& Chars) { return QRLString::TrimR(Str, Chars); }
Integer StrCharPos(const String& Chars, const String& Str) { return QRLString::CharPos(Chars, Str); }
Integer SubStrPos(const String& SubStr, const String& Str) { return QRLString::Pos(SubStr, Str); }
String StrRest(const String& Str, Integer Pos) { return QRLString::Rest(Str, Pos); }
bool StrIsBlank(const String& Str) { return QRLString::IsBlank(Str); }
Integer StrCharCount(Char ACh, const String& AStr) { return QRLString::CharCount(ACh, AStr); }
String StrPadL(const String& Str, Integer Len, Char Ch) { return QRLString::PadL(Str, Len, Ch); }
String StrPadR(const String& Str, Integer Len, Char Ch) { return QRLString::PadR(Str, Len, Ch); }

String StrTranslateChars(const String& AStr, const String& AFromChars, const String& AToChars) {
    String r;
    r.reserve(AStr.size());
    for (Char c : AStr) {
        const size_t i = AFromChars.find(c);
        if (i == String::npos)
            r += c;
        else if (i < AToChars.size())
            r += AToChars[i];
    }
    return r;
}

String AddBackslash(const String& S) {
    if (!S.empty() && S.back() == PathDelim) return S;
    return S + PathDelim;
}

String IncludeBackslash(const String& S) { return AddBackslash(S); }

String RemoveBackslash(const String& S) {
    if (!S.empty() && S.back() == PathDelim) return S.substr(0, S.size() - 1);
    return S;
}

String TrimAddBackslash(const String& S) {
    const String t = Trim(S);
    return t.empty() ? t : AddBackslash(t);
}

String ConcatPath(const std::vector<String>& AParts) {
    String r;
    bool any = false;
    for (const String& part : AParts) {
        if (QRLString::IsBlank(part)) continue;
        r = any ? AddBackslash(r) + part : part;
        any = true;
    }
    return r;
}

String FloatToStrDot(double AValue) { return CFxFloat::FloatToStr(AValue, u"."); }

double StrToFloatAny(const String& S) {
    if (QRLString::IsBlank(S)) return 0;
    try {
        double v = 0;
        if (QRLFloat::TryStrToFloat(S, v, u".")) return v;
        return QRLFloat::StrToFloat(S);
    } catch (const Exception&) {
        return 0;
    }
}

namespace {

// The configured rounding descriptors of the kinds 0 to 3; nothing changes them.
constexpr Cardinal cRoundDescriptors[4] = {
    MakeRoundDescriptor(ctArithmetic, 1, -2),
    MakeRoundDescriptor(ctArithmetic, 1, -3),
    MakeRoundDescriptor(ctArithmetic, 1, -4),
    MakeRoundDescriptor(ctArithmetic, 1, -5),
};

} // namespace

double RoundByDescriptor(double AValue, Cardinal ADescriptor) {
    const auto kind = static_cast<TQxRoundTypes>(ADescriptor & 0xFF);
    if (kind == ctNone) return AValue;
    const auto base = static_cast<SmallInt>(static_cast<uint16_t>((ADescriptor >> 8) & 0xFFFF));
    const auto exponent = static_cast<ShortInt>(static_cast<uint8_t>(ADescriptor >> 24));
    return QRLFloat::RoundByValue(AValue, kind, QRLFloat::BaseAndExponentToValue(base, exponent));
}

double RoundByKind(double AValue, Integer AKind) {
    return RoundByDescriptor(AValue, cRoundDescriptors[AKind >= 0 && AKind <= 2 ? AKind : 3]);
}

String StrLeftPart(const String& AText, Integer ALen) { return QRLString::Left(AText, ALen); }
String StrRightPart(const String& AText, Integer ALen) { return QRLString::Right(AText, ALen); }

String BoolToFlagStr(bool Value) { return QRLBool::ToStr(Value); }
bool FlagStrToBool(const String& Value) { return QRLBool::ToBool(Value); }
String BoolToTrueFalse(bool Value) { return Value ? u"True" : u"False"; }
bool TrueFalseToBool(const String& S) { return AnsiUpperCase(S) == AnsiUpperCase(u"True"); }

Integer IntMin(Integer A, Integer B) { return A < B ? A : B; }
Integer IntMax(Integer A, Integer B) { return A > B ? A : B; }
void SwapInt(Integer& A, Integer& B) { std::swap(A, B); }
Integer IfThenInt(bool ACondition, Integer AThen, Integer AElse) { return ACondition ? AThen : AElse; }
String IfThenStr(bool ACondition, const String& AThen, const String& AElse) { return ACondition ? AThen : AElse; }

String FetchDelimited(const String& AText, const String& ADelimiter, Integer& APos) {
    const Integer len = static_cast<Integer>(AText.size());
    if (APos < 1) APos = 1;
    Integer p = APos <= len ? QRLSystem::PosEx(ADelimiter, AText, static_cast<Cardinal>(APos)) : 0;
    if (p == 0) p = len + 1;
    const String item = Trim(Copy(AText, APos, p - APos));
    APos = p + static_cast<Integer>(ADelimiter.size());
    return item;
}

// ---- CFxString ----

Integer CFxString::AnsiCompareStrWithStringSort(const String& S1, const String& S2, bool AUseLocale) {
    return QRLString::CompareStrWithStringSort(S1, S2, AUseLocale);
}

Integer CFxString::AnsiCompareTextWithStringSort(const String& S1, const String& S2, bool AUseLocale) {
    return QRLString::CompareTextWithStringSort(S1, S2, AUseLocale);
}

bool CFxString::AnsiSame(const String& AStr1, const String& AStr2) {
    return QALJclUtils::StrCompare(AStr1, AStr2, false) == 0;
}

bool CFxString::AnsiSearchTokensInText(const String& ASearching, const String& ASearched) {
    const String searched = SearchForm(ASearched);
    String rest = ASearching;
    while (true) {
        const String token = StrGetToken(rest, u" ");
        if (QRLString::IsBlank(token)) return true;
        if (searched.find(SearchForm(token)) == String::npos) return false;
    }
}

String CFxString::GetBefore(const String& AText, const String& ASeparators) {
    String r = AText;
    for (Char c : ASeparators) {
        const size_t p = r.find(c);
        if (p != String::npos) r.erase(p);
    }
    return r;
}

String CFxString::Upper(const String& AText) { return QALJclUtils::StrUpper(AText); }

String CFxString::Lower(const String& AText) { return AnsiLowerCase(AText); }

String CFxString::ExcludeChars(const String& AText, const String& AChars, const String& AReplacement) {
    String r;
    r.reserve(AText.size());
    for (Char c : AText) {
        if (AChars.find(c) != String::npos)
            r += AReplacement;
        else
            r += c;
    }
    return r;
}

Integer CFxString::PosRight(const String& ASubStr, const String& AStr) { return QRLString::PosAtR(ASubStr, AStr); }

String CFxString::RemoveXmlBannedChars(const String& AText) {
    String r;
    r.reserve(AText.size());
    for (Char c : AText)
        if (!IsXmlBanned(c)) r += c;
    return r;
}

void CFxString::TokensToList(const String& AStr, const String& ASeparators, TStrings* AList, bool AClear) {
    QX_ASSERT(AList != nullptr);
    if (AClear) AList->Clear();
    String rest = AStr;
    while (true) {
        const String token = StrGetToken(rest, ASeparators);
        if (token.empty()) break;
        AList->Add(token);
    }
}

bool CFxString::IsBlank(const String& AStr) { return QRLString::IsBlank(AStr); }

String CFxString::Append(String& ATo, const String& AWhat, const String& ADelimiter) {
    ATo = StrAddDelimited(ATo, AWhat, ADelimiter, false);
    return ATo;
}

String CFxString::Prepend(String& ATo, const String& AWhat, const String& ADelimiter) {
    ATo = StrAddDelimited(AWhat, ATo, ADelimiter, false);
    return ATo;
}

String CFxString::AppendLines(String& ATo, const String& AWhat) { return Append(ATo, AWhat, u"\r\n"); }

String CFxString::PrependLines(String& ATo, const String& AWhat) { return Prepend(ATo, AWhat, u"\r\n"); }

String CFxString::IndentLines(const String& AWhat, const String& AIndentStr) {
    TStringList lines;
    lines.SetLineBreak(u"\r\n");
    lines.SetText(AWhat);
    for (Integer i = 0; i < lines.Count(); ++i) lines.SetStrings(i, AIndentStr + lines.Strings(i));
    return lines.Text();
}
