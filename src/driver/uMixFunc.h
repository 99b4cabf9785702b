// Code pages of the bank's files and the splitting of bank account numbers (domestic and IBAN).
#pragma once

#include "driver/aConsts.h"

class TStrings;
class TQxParameters;

class CFxHBDEncoding : public TObject {
    QX_CLASS(CFxHBDEncoding, TObject)
public:
    CFxHBDEncoding() = delete;
    // Appends the member names without their "hbd" prefix, in ordinal order; the list is not cleared.
    static void FillList(TStrings* AList);
    // The UTF-16LE bytes of a payment file in the code page the settings choose. Without settings the
    // default ANSI code page is used.
    static TBytes PaymentOrderConvertCharSet(const TBytes& AContentUTF16, TQxParameters* AHBDParams);
    // The same for a text (what its UTF-16LE bytes would give).
    static TBytes PaymentOrderConvertCharSet(StringView AContent, TQxParameters* AHBDParams);
    // The bytes of a statement file in UTF-16LE; "ImportEncoding" replaces AHBDEncoding when
    // "SupportEncoding" is set.
    static TBytes BankStatementConvertCharSet(const TBytes& AContent, TQxParameters* AHBDParams,
                                              TQxHBDEncoding AHBDEncoding);
    // The code page of a stored encoding ordinal; EQRLEncoding for one outside the enumeration.
    static Integer CodePageOf(Integer AOrdinal);
    // The code page of payment files that the settings choose.
    static Integer PaymentOrderCodePage(TQxParameters* AHBDParams);
};

// AText without the white space of any kind (blanks, tabs, line breaks, no-break spaces) around it: a number
// written on a line of its own in an indented document is still that number.
String TrimWhiteSpace(StringView AText);

// Kinds of account parts: 0 prefix, 1 number, 2 bank code, 3 account without bank code, 4 country
// letters, 5 check digits, 6 and 7 national check characters, 8 owner, 9 branch, 10 currency,
// 11 reserved, 12 the fixed digits of an IBAN pattern.
//
// A domestic account is [prefix-]number[/bank code]: the prefix comes padded with "0" to 6 characters,
// the number to 10, the bank code to 4. IBAN parts are cut from the text without its blanks, unpadded.
String AccountPart(const String& AAccount, Byte AKind);
// The parts 0, 1 and 2 of AccountPart at once (the account is examined once).
void AccountParts(const String& AAccount, String& APart0, String& APart1, String& APart2);
String IBANPart(const String& AAccount, Byte AKind);
bool IsIBAN(const String& AAccount);
// ISO 7064 mod 97-10 check digits of an IBAN rearranged as BBAN + country + "00".
String IBANCheckDigits(const String& AText);
// Digits stay, A..Z become 10..35, anything else "00".
String IBANLettersToDigits(const String& AText);
// Remainder of a decimal number of any length by 97; EConvertError for a text with non-digits.
Integer Mod97(const String& ADigits);
// Index in the IBAN country table of the first two characters (case-sensitive); 0 when none matches.
Byte IBANCountryIndex(const String& AText);
// Number of rows of the IBAN country table, the placeholder row 0 included.
constexpr Integer IBANCountryCount = 74;

// QRLEncoding::RemoveDiacritics for many texts: the letters below U+0300 are taken apart once each, and a
// text of them loses its accents letter by letter (what a letter keeps are base characters, which the
// canonical order of the marks never moves). Other texts go to RemoveDiacritics whole.
class TQxDiacriticsRemover {
public:
    String Remove(const String& AText);
    // The same without a copy where nothing changes: AText itself, or AResult holding the changed text.
    const String& Remove(const String& AText, String& AResult);

private:
    static constexpr Char cFirst = 0x80, cEnd = 0x300;
    void Prepare();
    bool fPrepared = false;
    String fLetters[cEnd - cFirst];
    bool fByLetter[cEnd - cFirst] = {};
};
