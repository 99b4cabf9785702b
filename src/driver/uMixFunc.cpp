/*
 * Converts payment and statement files between UTF-16 and the code page named in the settings,
 * splits account numbers into their parts, and strips accents from text. The payment conversions
 * share one choice of encoding and pass it through CodePageOf, which refuses unknown ordinals.
 * AccountPart and AccountParts drop blanks, then test for an IBAN by country and check digits; an
 * IBAN is cut by its country's pattern, other text by its dash and slash. The accent remover keeps
 * a table in each object, built when the first text needs it.
 */
#include "driver/uMixFunc.h"

#include "persist/uParams.h"
#include "platform/rtl/Character.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"

#include <unicode/uchar.h>

namespace {

// Pattern lines up with an IBAN without blanks, character for character: a letter names the kind
// of part at that position, and a digit marks a position that is fixed for the country. In the SK
// row, positions 5 to 8 are B, 9 to 14 are F and 15 to 24 are N.
struct TIBANCountry {
    const char16_t* Code;
    const char16_t* Pattern;
};

// Row 0 is a placeholder, so that index 0 can mean no match. The number of rows must stay equal to
// IBANCountryCount: rows left out at the end would have null codes, which IBANCountryIndex reads
// through.
const TIBANCountry cIBANCountries[IBANCountryCount] = {
    {u"--", u""},
    {u"AL", u"LLXXBBBEEEEYNNNNNNNNNNNNNNNN"},
    {u"AD", u"LLXXBBBBEEEENNNNNNNNNNNN"},
    {u"AZ", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNN"},
    {u"BH", u"LLXXBBBBNNNNNNNNNNNNNN"},
    {u"BE", u"LLXXBBBNNNNNNNYY"},
    {u"BY", u"LLXXBBBBEEEENNNNNNNNNNNNNNNN"},
    {u"BA", u"LLXXBBBEEENNNNNNNNYY"},
    {u"BR", u"LLXXBBBBBBBBEEENNNNNNNNNNNNNN"},
    {u"VG", u"LLXXBBBBNNNNNNNNNNNNNNNN"},
    {u"BG", u"LLXXBBBBEEEENNNNNNNNNN"},
    {u"ME", u"LLXXBBBNNNNNNNNNNNNNYY"},
    {u"CZ", u"LLXXBBBBFFFFFFNNNNNNNNNN"},
    {u"DK", u"LLXXBBBBNNNNNNNNNY"},
    {u"DO", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNN"},
    {u"EE", u"LLXXBBNNNNNNNNNNNNNN"},
    {u"FI", u"LLXXBBBBBBNNNNNNNY"},
    {u"FR", u"LLXXBBBBBEEEEENNNNNNNNNNNYY"},
    {u"GI", u"LLXXBBBBNNNNNNNNNNNNNNN"},
    {u"GE", u"LLXXBBNNNNNNNNNNNNNNNN"},
    {u"GT", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNN"},
    {u"HR", u"LLXXBBBBBBBNNNNNNNNNN"},
    {u"IQ", u"LLXXBBBBEEENNNNNNNNNNNN"},
    {u"IE", u"LLXXBBBBEEEEEENNNNNNNN"},
    {u"IS", u"LLXXBBBBEENNNNNNOOOOOOOOOO"},
    {u"IT", u"LLXXYBBBBBEEEEENNNNNNNNNNNN"},
    {u"IL", u"LLXXBBBEEENNNNNNNNNNNNN"},
    {u"JO", u"LLXXBBBBEEEENNNNNNNNNNNNNNNNNN"},
    {u"QA", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNNN"},
    {u"KZ", u"LLXXBBBNNNNNNNNNNNNN"},
    {u"XK", u"LLXXBBEENNNNNNNNNNYY"},
    {u"CR", u"LLXXRBBBNNNNNNNNNNNNNN"},
    {u"KW", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNNNN"},
    {u"CY", u"LLXXBBBEEEEENNNNNNNNNNNNNNNN"},
    {u"LB", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNN"},
    {u"LI", u"LLXXBBBBBNNNNNNNNNNNN"},
    {u"LT", u"LLXXBBBBBNNNNNNNNNNN"},
    {u"LV", u"LLXXBBBBNNNNNNNNNNNNN"},
    {u"LU", u"LLXXBBBNNNNNNNNNNNNN"},
    {u"HU", u"LLXXBBBEEEEYNNNNNNNNNNNNNNNZ"},
    {u"MK", u"LLXXBBBNNNNNNNNNNYY"},
    {u"MT", u"LLXXBBBBEEEEENNNNNNNNNNNNNNNNNN"},
    {u"MU", u"LLXXBBBBBBEENNNNNNNNNNNNRRRCCC"},
    {u"MR", u"LL13BBBBBEEEEENNNNNNNNNNNYY"},
    {u"MD", u"LLXXBBNNNNNNNNNNNNNNNNNN"},
    {u"MC", u"LLXXBBBBBEEEEENNNNNNNNNNNYY"},
    {u"DE", u"LLXXBBBBBBBBNNNNNNNNNN"},
    {u"NL", u"LLXXBBBBNNNNNNNNNN"},
    {u"NO", u"LLXXBBBBNNNNNNY"},
    {u"PK", u"LLXXBBBBNNNNNNNNNNNNNNNN"},
    {u"PS", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNNN"},
    {u"PL", u"LLXXBBBBBBBBNNNNNNNNNNNNNNNN"},
    {u"PT", u"LL50BBBBEEEENNNNNNNNNNNYY"},
    {u"AT", u"LLXXBBBBBNNNNNNNNNNN"},
    {u"RO", u"LLXXBBBBNNNNNNNNNNNNNNNN"},
    {u"GR", u"LLXXBBBEEEENNNNNNNNNNNNNNNN"},
    {u"SV", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNNN"},
    {u"SM", u"LLXXYBBBBBEEEEENNNNNNNNNNNN"},
    {u"SA", u"LLXXBBNNNNNNNNNNNNNNNNNN"},
    {u"SC", u"LLXXBBBBEEEENNNNNNNNNNNNNNNNCCC"},
    {u"SK", u"LLXXBBBBFFFFFFNNNNNNNNNN"},
    {u"SI", u"LLXXBBEEENNNNNNNNYY"},
    {u"AE", u"LLXXBBBNNNNNNNNNNNNNNNN"},
    {u"RS", u"LLXXBBBNNNNNNNNNNNNNYY"},
    {u"LC", u"LLXXBBBBNNNNNNNNNNNNNNNNNNNNNNNN"},
    {u"ST", u"LLXXBBBBEEEENNNNNNNNNNNNN"},
    {u"ES", u"LLXXBBBBEEEEYYNNNNNNNNNN"},
    {u"SE", u"LLXXBBBNNNNNNNNNNNNNNNNY"},
    {u"CH", u"LLXXBBBBBNNNNNNNNNNNN"},
    {u"TN", u"LL59BBEEENNNNNNNNNNNNNYY"},
    {u"TR", u"LLXXBBBBBRNNNNNNNNNNNNNNNN"},
    {u"UA", u"LLXXBBBBBBNNNNNNNNNNNNNNNNNNN"},
    {u"GB", u"LLXXBBBBEEEEEENNNNNNNN"},
    {u"TL", u"LL38BBBNNNNNNNNNNNNNNYY"},
};

// The pattern letter of each account part kind; 0 for the kinds without one.
const char16_t cKindLetters[13] = {u'F', u'N', u'B', 0, u'L', u'X', u'Y', u'Z', u'O', u'E', u'C', u'R', 0};
// This kind has no letter because it matches the digits inside a pattern, such as the 13 in the MR
// row.
constexpr Byte cKindDigits = 12;

// Drops U+0020 only; tabs and no-break spaces stay in the text.
String WithoutBlanks(const String& AText) {
    String s;
    s.reserve(AText.size());
    for (Char c : AText)
        if (c != u' ') s += c;
    return s;
}

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// Copy(s, AIndex, ACount) as a view.
StringView Cut(StringView s, Integer AIndex, Integer ACount) {
    // AIndex counts from 1. A count that runs past the end is cut short by substr. The view points
    // into the caller's text, which has to outlive it.
    if (AIndex < 1) AIndex = 1;
    if (ACount <= 0 || AIndex > static_cast<Integer>(s.size())) return StringView();
    return s.substr(static_cast<size_t>(AIndex - 1), static_cast<size_t>(ACount));
}

// StrPadL(APiece, AWidth, "0") into AOut.
void PadZeros(StringView APiece, size_t AWidth, String& AOut) {
    // A piece that is too long keeps its first AWidth characters, and an empty one becomes all
    // zeros. AOut is overwritten before APiece is read, so the piece must not point into AOut.
    if (APiece.size() < AWidth) {
        AOut.assign(AWidth - APiece.size(), u'0');
        AOut.append(APiece);
    } else {
        AOut.assign(APiece.substr(0, AWidth));
    }
}

// The prefix, number and bank code of a domestic account (parts 0, 1 and 2), each padded with zeros.
// The dash separates prefix and number only when it stands before the bank code.
void DomesticParts(StringView s, String& APart0, String& APart1, String& APart2) {
    // e and g are the positions of the first slash and dash counted from 1, or 0 for none.
    // "19-123457/0800" gives e = 10 and g = 3, hence "000019", "0000123457" and "0800".
    const Integer len = static_cast<Integer>(s.size());
    const size_t slash = s.find(u'/'), dash = s.find(u'-');
    const Integer e = slash == StringView::npos ? 0 : static_cast<Integer>(slash) + 1;
    Integer g = dash == StringView::npos ? 0 : static_cast<Integer>(dash) + 1;
    if (e > 0 && g > e) g = 0;
    StringView prefix, number;
    if (g > 0) {
        prefix = Cut(s, 1, g - 1);
        number = e > 0 ? Cut(s, g + 1, e - g - 1) : Cut(s, g + 1, len);
    } else if (e == 0) {
        // Without separators the last ten characters are the number and those before them the
        // prefix: "191234567890" gives "19" and "1234567890".
        if (len > 10) prefix = Cut(s, 1, len - 10);
        number = len > 10 ? s.substr(static_cast<size_t>(len - 10)) : s;
    } else {
        // The same split, measured back from the slash. "191234567890/0800" has e = 13, so the
        // prefix is the first 2 characters and the number the 10 from position 3. With fewer than
        // ten characters before the slash, the number starts at 1.
        if (e >= 12) prefix = Cut(s, 1, e - 11);
        const Integer from = e - 10 < 1 ? 1 : e - 10;
        number = Cut(s, from, e - from);
    }
    PadZeros(prefix, 6, APart0);
    PadZeros(number, 10, APart1);
    // At most four characters after the slash count; without a slash the bank code is "0000".
    PadZeros(e > 0 ? Cut(s, e + 1, 4) : StringView(), 4, APart2);
}

String DomesticPart(const String& s, Byte AKind) {
    // The text before the slash exactly as written, dash included and without padding.
    if (AKind == 3) {
        const Integer e = QRLString::Pos(u"/", s);
        return e > 0 ? Copy(s, 1, e - 1) : s;
    }
    if (AKind > 2) return String();
    String parts[3];
    DomesticParts(s, parts[0], parts[1], parts[2]);
    return parts[AKind];
}

} // namespace

// ---- CFxHBDEncoding -------------------------------------------------------------------------------------

void CFxHBDEncoding::FillList(TStrings* AList) {
    QX_ASSERT(AList);
    // An item's index equals its ordinal only if the list was empty before.
    for (Integer i = 0; i < HBDEncodingCount; ++i) {
        const String name = HBDEncodingName(i);
        QX_ASSERT(name.starts_with(u"hbd"));
        AList->Add(name.substr(3));
    }
}

Integer CFxHBDEncoding::CodePageOf(Integer AOrdinal) {
    // The settings are typed in by hand; a value outside the list must not pick some other code page.
    if (AOrdinal < 0 || AOrdinal >= HBDEncodingCount)
        throw EQRLEncoding(Format(u"Kódovanie %d nie je podporované.", {AOrdinal}));
    return HBDEncodingCodePage(AOrdinal);
}

namespace {

// The encoding ordinal of payment files that the settings choose.
Integer PaymentOrderEncoding(TQxParameters* AHBDParams) {
    // Windows-1250 applies when nothing else is chosen. SEPACheckEncoding changes that to UTF-8,
    // and SEPAOrderEncoding, looked at only together with it, settles the choice.
    Integer encoding = hbdWINDOWS_1250;
    bool decided = false;
    if (AHBDParams) {
        // only the presence of the SEPA key counts, not its value
        if (AHBDParams->ParamExist(u"SEPACheckEncoding")) {
            encoding = hbdUTF_8;
            if (AHBDParams->ParamExist(u"SEPAOrderEncoding")) {
                encoding = AHBDParams->ParamAsInteger(u"SEPAOrderEncoding", hbdUTF_8);
                decided = true;
            }
        }
        // Also reached after the switch to UTF-8 when SEPAOrderEncoding is absent, so
        // ExportEncoding can still replace it. The ordinal is returned unchecked; the callers pass
        // it to CodePageOf.
        if (!decided && AHBDParams->ParamExist(u"SupportEncoding") &&
            AHBDParams->ParamAsBoolean(u"SupportEncoding", false) && AHBDParams->ParamExist(u"ExportEncoding"))
            encoding = AHBDParams->ParamAsInteger(u"ExportEncoding", encoding);
    }
    return encoding;
}

} // namespace

Integer CFxHBDEncoding::PaymentOrderCodePage(TQxParameters* AHBDParams) {
    return CodePageOf(PaymentOrderEncoding(AHBDParams));
}

TBytes CFxHBDEncoding::PaymentOrderConvertCharSet(const TBytes& AContentUTF16, TQxParameters* AHBDParams) {
    const Integer encoding = PaymentOrderEncoding(AHBDParams);
    const Integer codePage = CodePageOf(encoding);
    // The content is already UTF-16LE, which is code page 1200, so there is nothing to convert.
    if (encoding == hbdUTF_16) return AContentUTF16;
    return QRLEncoding::Convert(AContentUTF16, Integer(1200), codePage);
}

namespace {

// Whether AEncoding writes each character of AText, all of them below U+0080, as the byte of its own
// value: the encoding's own answer for those characters decides.
bool AsciiKept(const TEncoding& AEncoding, StringView AText) {
    Char any = 0;
    // OR-ing the characters shows in one pass whether one of them has a bit above the lowest
    // seven. Past this test each character of the text can index the 128 entries below.
    for (Char c : AText) any |= c;
    if (any >= 0x80) return false;
    Char all[0x80];
    for (Char c = 0; c < 0x80; ++c) all[c] = c;
    TBytes bytes(static_cast<size_t>(AEncoding.GetMaxByteCount(0x80)));
    // An encoding that writes another number of bytes, as UTF-16 does with two per character,
    // cannot map one to one.
    if (AEncoding.GetBytes(all, 0x80, bytes.data(), static_cast<Integer>(bytes.size())) != 0x80) return false;
    bool other[0x80] = {}, anyOther = false;
    for (Char c = 0; c < 0x80; ++c) {
        other[c] = bytes[c] != c;
        anyOther = anyOther || other[c];
    }
    // A difference matters only for characters the text contains: an encoding that changes just
    // "~" still keeps a text without it.
    if (anyOther)
        for (Char c : AText)
            if (other[c]) return false;
    return true;
}

} // namespace

TBytes CFxHBDEncoding::PaymentOrderConvertCharSet(StringView AContent, TQxParameters* AHBDParams) {
    // straight from the text: no UTF-16 bytes made and decoded again on the way, and converted once into
    // room for the most bytes the text can take (UTF-16 too: its encoding writes no byte order mark)
    const std::unique_ptr<TEncoding> destination(
        QRLEncoding::NewEncoding(CodePageOf(PaymentOrderEncoding(AHBDParams))));
    // Tested after the encoding is made, so an ordinal outside the list throws for an empty text
    // as well.
    if (AContent.empty()) return TBytes();
    // a text without accents (the usual payment file) goes byte for byte where the code page allows it
    if (AsciiKept(*destination, AContent)) {
        TBytes bytes(AContent.size());
        for (size_t i = 0; i < AContent.size(); ++i) bytes[i] = static_cast<Byte>(AContent[i]);
        return bytes;
    }
    const Integer count = static_cast<Integer>(AContent.size());
    TBytes bytes(static_cast<size_t>(destination->GetMaxByteCount(count)));
    const Integer written =
        destination->GetBytes(AContent.data(), count, bytes.data(), static_cast<Integer>(bytes.size()));
    // The buffer was sized for the worst case; only the bytes written are handed back.
    bytes.resize(static_cast<size_t>(written));
    return bytes;
}

TBytes CFxHBDEncoding::BankStatementConvertCharSet(const TBytes& AContent, TQxParameters* AHBDParams,
                                                   TQxHBDEncoding AHBDEncoding) {
    Integer encoding = AHBDEncoding;
    // AHBDEncoding stands unless the settings hold both keys and SupportEncoding is true. The
    // ordinal from either source goes through CodePageOf.
    if (AHBDParams && AHBDParams->ParamExist(u"SupportEncoding") && AHBDParams->ParamExist(u"ImportEncoding") &&
        AHBDParams->ParamAsBoolean(u"SupportEncoding", false))
        encoding = AHBDParams->ParamAsInteger(u"ImportEncoding", encoding);
    const Integer codePage = CodePageOf(encoding);
    if (encoding == hbdUTF_16) return AContent;
    return QRLEncoding::Convert(AContent, codePage, Integer(1200));
}

String TrimWhiteSpace(StringView AText) {
    // The kept part runs from "from" up to but not including "to". In a text of white space alone
    // they meet at the end, and the result is empty.
    size_t from = 0, to = AText.size();
    while (from < to && TCharacter::IsWhiteSpace(AText[from])) ++from;
    while (to > from && TCharacter::IsWhiteSpace(AText[to - 1])) --to;
    return String(AText.substr(from, to - from));
}

// ---- accounts -------------------------------------------------------------------------------------------

Byte IBANCountryIndex(const String& AText) {
    if (AText.size() < 2) return 0;
    // every code of the table is two capital letters
    if (AText[0] < u'A' || AText[0] > u'Z') return 0;
    // Starts at 1 to pass over the placeholder. The Byte result limits the table to 256 rows.
    for (Integer i = 1; i < IBANCountryCount; ++i) {
        const char16_t* code = cIBANCountries[i].Code;
        if (code[0] == AText[0] && code[1] == AText[1] && code[2] == 0) return static_cast<Byte>(i);
    }
    return 0;
}

String IBANLettersToDigits(const String& AText) {
    String r;
    // One character gives at most two digits: "SK00" becomes "282000". A small letter would give
    // "00", so IsIBANWithoutBlanks raises the case first.
    r.reserve(AText.size() * 2);
    for (Char c : AText) {
        if (IsDigit(c))
            r += c;
        else if (c >= u'A' && c <= u'Z')
            r += IntToStr(c - u'A' + 10);
        else
            r += u"00";
    }
    return r;
}

Integer Mod97(const String& ADigits) {
    for (Char c : ADigits)
        if (!IsDigit(c)) throw EConvertError(Format(u"'%s' is not a valid integer value", {ADigits}));
    const Integer len = static_cast<Integer>(ADigits.size());
    // Long division in steps of six digits, with each remainder carried as text in front of the
    // next step. For "1234567890", 123456 leaves 72, then 727890 leaves 2. An empty text gives 0.
    String r;
    Integer value = 0;
    for (Integer from = 1; from <= len; from += 6) {
        // at most 2 + 6 digits: always within an Integer
        const String part = r + Copy(ADigits, from, 6);
        value = 0;
        for (Char c : part) value = value * 10 + (c - u'0');
        value %= 97;
        r = value == 0 ? String() : Format(u"%.2d", {value});
    }
    return value;
}

String IBANCheckDigits(const String& AText) {
    const Integer m = Mod97(IBANLettersToDigits(AText));
    // The remainder is 0 to 96, so the result lies between "02" and "98". For SK31 1200 0000 1987
    // 4263 7541 the rearranged text leaves 67, and 98 - 67 = 31.
    return Format(u"%.2d", {98 - m});
}

namespace {

// IsIBAN of an account text that has no blanks.
bool IsIBANWithoutBlanks(const String& s) {
    // Country letters and check digits take four characters, so at least one more must follow.
    if (s.size() <= 4 || s.size() > 35 || StrIsBlank(s)) return false;
    if (IBANCountryIndex(s) == 0) return false;
    // an IBAN's letters are Latin: their upper case is the same in every locale (a Turkish one would make
    // "i" a dotted capital that is no IBAN letter)
    const String check = UpperCase(Copy(s, 3, 2));
    // The account body moves in front of the country letters, and "00" stands in for the check
    // digits to be computed.
    const String t = QRLString::Trim(UpperCase(Copy(s, 5, static_cast<Integer>(s.size()))), u" ") +
                     UpperCase(Copy(s, 1, 2)) + u"00";
    // Comparing the digits themselves refuses a pair such as "99", which leaves the same remainder
    // as "02" but cannot come out of the calculation.
    return check == IBANCheckDigits(t);
}

} // namespace

bool IsIBAN(const String& AAccount) { return IsIBANWithoutBlanks(WithoutBlanks(AAccount)); }

String IBANPart(const String& AAccount, Byte AKind) {
    // Cut from the text without blanks: "SK31 1200 ..." is the same account as "SK311200...".
    const String s = WithoutBlanks(AAccount);
    const Byte index = IBANCountryIndex(s);
    if (index == 0) return String();
    const String pattern = cIBANCountries[index].Pattern;
    const Char letter = AKind < 13 ? cKindLetters[AKind] : Char(0);
    // Kind 3 and kinds from 13 up end here with an empty text; PartOf puts kind 3 together itself.
    if (letter == 0 && AKind != cKindDigits) return String();
    auto matches = [&](size_t i) {
        if (i >= pattern.size()) return false;
        return AKind == cKindDigits ? IsDigit(pattern[i]) : pattern[i] == letter;
    };
    size_t start = 0;
    if (AKind != cKindDigits) {
        // A kind the country's pattern lacks gives an empty text. The PT row has the digits 50 in
        // place of X, so its kind 5 is empty and kind 12 returns the two characters found there.
        start = pattern.find(letter);
        if (start == String::npos) return String();
    }
    String r;
    bool inRun = false;
    // Collects characters of the text, not of the pattern, until the first run of matching
    // positions ends. For "SK3112000000198742637541" kind 2 gives "1200" and kind 0 "000019". A
    // short text ends the part early, and characters beyond the pattern match nothing.
    for (size_t i = start; i < s.size(); ++i) {
        if (matches(i)) {
            inRun = true;
            r += s[i];
        } else if (inRun)
            break;
    }
    return r;
}

namespace {

// A part of an account text without blanks, IBAN or domestic.
String PartOf(const String& s, bool AIBAN, Byte AKind) {
    // Where the pattern has no F the prefix is empty, and kind 3 is the number alone.
    if (AIBAN) return AKind == 3 ? IBANPart(s, 0) + IBANPart(s, 1) : IBANPart(s, AKind);
    if (AKind > 3 || StrIsBlank(s)) return String();
    return DomesticPart(s, AKind);
}

} // namespace

String AccountPart(const String& AAccount, Byte AKind) {
    const String s = WithoutBlanks(AAccount);
    // A text that fails the IBAN test is split as a domestic account.
    return PartOf(s, IsIBANWithoutBlanks(s), AKind);
}


void AccountParts(const String& AAccount, String& APart0, String& APart1, String& APart2) {
    String stripped;
    const bool blanks = AAccount.find(u' ') != String::npos;
    if (blanks) stripped = WithoutBlanks(AAccount);
    // The text is copied only if it has blanks. Otherwise s is AAccount itself, so none of the
    // three results may be the same string as AAccount: writing one would change what the next is
    // cut from.
    const String& s = blanks ? stripped : AAccount;
    const bool iban = IsIBANWithoutBlanks(s);
    // A blank text is kept away from DomesticParts, which would pad it into zeros; PartOf leaves
    // all three parts empty.
    if (!iban && !StrIsBlank(s)) {
        DomesticParts(s, APart0, APart1, APart2);
        return;
    }
    APart0 = PartOf(s, iban, 0);
    APart1 = PartOf(s, iban, 1);
    APart2 = PartOf(s, iban, 2);
}

// ---- diacritics -----------------------------------------------------------------------------------------

void TQxDiacriticsRemover::Prepare() {
    fPrepared = true;
    for (Char c = cFirst; c < cEnd; ++c) {
        String& kept = fLetters[c - cFirst];
        kept = QRLEncoding::RemoveDiacritics(String(1, c));
        bool starters = true;
        // A mark with a non-zero combining class can change places with marks beside it, so a
        // letter that keeps one cannot be replaced on its own.
        for (Char k : kept) starters = starters && u_getCombiningClass(k) == 0;
        fByLetter[c - cFirst] = starters;
    }
}

String TQxDiacriticsRemover::Remove(const String& AText) {
    String result;
    const String& text = Remove(AText, result);
    // The address tells whether anything changed: either result was filled, or AText came back and
    // is copied for the caller.
    if (&text == &result) return result;
    return AText;
}

const String& TQxDiacriticsRemover::Remove(const String& AText, String& AResult) {
    const size_t n = AText.size();
    // Counts the plain characters at the start; a text made of them alone returns before the table
    // is built.
    size_t ascii = 0;
    while (ascii < n && AText[ascii] < cFirst) ++ascii;
    if (ascii == n) return AText;
    if (!fPrepared) Prepare();
    size_t size = n;
    for (size_t i = ascii; i < n; ++i) {
        const Char c = AText[i];
        if (c < cFirst) continue;
        if (c >= cEnd || !fByLetter[c - cFirst]) {
            AResult = QRLEncoding::RemoveDiacritics(AText);
            return AResult;
        }
        // A replacement of one character leaves the size as it is, two add one, and an empty one
        // takes one away. The size cannot wrap below zero, as it still counts the character being
        // replaced.
        size = size + fLetters[c - cFirst].size() - 1;
    }
    // The exact size is set first because the loop writes through a bare pointer. AResult must be
    // a different string from AText, which is still being read.
    AResult.resize(size);
    Char* out = AResult.data();
    std::char_traits<Char>::copy(out, AText.data(), ascii);
    out += ascii;
    for (size_t i = ascii; i < n; ++i) {
        const Char c = AText[i];
        if (c < cFirst) {
            *out++ = c;
        } else {
            const String& kept = fLetters[c - cFirst];
            // copy returns the start of the destination, hence the size added to reach the next
            // free position.
            out = std::char_traits<Char>::copy(out, kept.data(), kept.size()) + kept.size();
        }
    }
    return AResult;
}
