/*
 * Checks how account texts are cut into parts, how IBANs are validated, how payment and statement
 * text is converted between code pages, and how accents are removed. One environment prepares the
 * units before the first test runs and finalizes them after the last. The account tests pass plain
 * texts to free functions and share only one sample IBAN. The encoding tests each start with an
 * empty parameter set, add the settings that choose a code page, and compare the resulting bytes
 * with a direct conversion.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "driver/uHBDriver.h"
#include "driver/uMixFunc.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/LocaleGuard.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLEncodings.h"
#include "TestTempFolder.h"

namespace {

class DriverEnv : public ::testing::Environment {
public:
    void SetUp() override {
        InitializeQRLEncodings();
        InitializeuParams();
        InitializeuParamsStream();
        InitializeaConsts();
    }
    // Finalizes in the reverse of the order of SetUp, so the encodings, set up first, go last.
    void TearDown() override {
        FinalizeaConsts();
        FinalizeQRLEncodings();
    }
};
// The variable exists only so that registration runs during static initialization, before the
// tests start. GoogleTest owns the environment and deletes it, so nothing here may.
const auto* const gEnv = ::testing::AddGlobalTestEnvironment(new DriverEnv);

// Country SK, check digits 31, bank 1200, then sixteen digits: prefix 000019 and number
// 8742637541.
const String cSlovakIBAN = u"SK3112000000198742637541";

// For a domestic account, Kind 0 is the prefix padded to six digits, 1 the number padded to ten, 2
// the bank code, and 3 the text before the slash. Other kinds, and a blank account, give an empty
// text; a bank code that is absent gives 0000.
struct PartCase {
    const char16_t* Account;
    Byte Kind;
    const char16_t* Expected;
};

TEST(AccountPart, DomesticAccountsSplitIntoPaddedParts) {
    const PartCase cases[] = {
        // the dash always separates prefix and number
        {u"19-123/0800", 0, u"000019"},
        {u"19-123/0800", 1, u"0000000123"},
        {u"19-123/0800", 2, u"0800"},
        {u"19-123/0800", 3, u"19-123"},
        {u"123-456/0800", 0, u"000123"},
        {u"123-456/0800", 1, u"0000000456"},
        {u"000019-2000145399/0800", 0, u"000019"},
        {u"000019-2000145399/0800", 1, u"2000145399"},
        // without a dash the number is the last ten characters before the bank code
        {u"1234567890123/0100", 0, u"000123"},
        {u"1234567890123/0100", 1, u"4567890123"},
        {u"123/0100", 0, u"000000"},
        {u"123/0100", 1, u"0000000123"},
        {u"12345678901", 0, u"000001"},
        {u"12345678901", 1, u"2345678901"},
        {u"12345678901", 2, u"0000"},
        {u"12345678901", 3, u"12345678901"},
        {u" 19 - 123 / 0800 ", 1, u"0000000123"},
        {u"19-123/0800", 4, u""},
        {u"19-123/0800", 12, u""},
        {u"   ", 1, u""},
        {u"", 0, u""},
    };
    for (const PartCase& c : cases)
        EXPECT_EQ(AccountPart(c.Account, c.Kind), c.Expected) << ToUtf8(c.Account) << " kind " << int(c.Kind);
}

// The expected values come from AccountPart itself, so this proves only that the two ways agree,
// malformed texts included. The right values are fixed by the tests around it.
TEST(AccountPart, AllPartsAtOnceAreThePartsOneByOne) {
    for (const char16_t* account : {u"19-123/0800", u"000019-2000145399/0800", u"1234567890123/0100", u"12345678901",
                                    u" 19 - 123 / 0800 ", u"   ", u"", u"SK31 1200 0000 1987 4263 7541",
                                    u"SK3112000000198742637541", u"AT611904300234573201", u"/", u"-",
                                    // separators in every place, lengths around the cut widths
                                    u"1-2-3/4", u"5/6-7", u"12/3", u"-/", u"0800/", u"/0800", u"-123", u"123-",
                                    u"12345678901234567/0100", u"123456789012345678", u"1234567890", u"9",
                                    u"12345678901/12345", u"ab-/0800", u"1234567-/1", u"AB12", u"ZZ00123",
                                    u"12345678901/", u"123456789012/0300", u"1234567890123-1234567890123/0"}) {
        String p0, p1, p2;
        AccountParts(account, p0, p1, p2);
        EXPECT_EQ(p0, AccountPart(account, 0)) << ToUtf8(account);
        EXPECT_EQ(p1, AccountPart(account, 1)) << ToUtf8(account);
        EXPECT_EQ(p2, AccountPart(account, 2)) << ToUtf8(account);
    }
}

TEST(AccountPart, IBANPartsComeFromThePatternAndIgnoreBlanks) {
    for (const String& account : {cSlovakIBAN, String(u"SK31 1200 0000 1987 4263 7541")}) {
        // Stops here on failure, since a text that is no IBAN would be cut by the domestic rules
        // and the checks below would mean nothing.
        ASSERT_TRUE(IsIBAN(account));
        EXPECT_EQ(AccountPart(account, 0), u"000019");
        EXPECT_EQ(AccountPart(account, 1), u"8742637541");
        // the account's own bank code, not the last characters of the text
        EXPECT_EQ(AccountPart(account, 2), u"1200");
        EXPECT_EQ(AccountPart(account, 3), u"0000198742637541");
        EXPECT_EQ(AccountPart(account, 4), u"SK");
        EXPECT_EQ(AccountPart(account, 5), u"31");
        EXPECT_EQ(AccountPart(account, 9), u"");
    }
    // fixed digits of a pattern, and a part the pattern lacks
    EXPECT_EQ(IBANPart(u"MR1300020001010000123456753", 12), u"13");
    // Kind 5 gives the check digits of the Slovak IBAN, but here the 13 is fixed in the pattern
    // and is found under kind 12 instead.
    EXPECT_EQ(IBANPart(u"MR1300020001010000123456753", 5), u"");
    EXPECT_EQ(IBANPart(u"MR1300020001010000123456753", 7 /* Y */), u"");
    EXPECT_EQ(IBANPart(u"MR1300020001010000123456753", 6), u"53");
    EXPECT_EQ(IBANPart(u"XX1300020001", 1), u"");
}

// An IBAN's letters are Latin in any locale: a Turkish one does not make "i" a dotted capital there.
TEST(IsIBAN, SmallLettersReadTheSameInATurkishLocale) {
    for (const char* locale : {"sk_SK", "tr_TR"}) {
        SCOPED_TRACE(locale);
        LocaleGuard guard(locale);
        EXPECT_TRUE(IsIBAN(u"GB15midl40051512345678"));
        // The part keeps the letters as they were typed, although the check accepts them as
        // capitals.
        EXPECT_EQ(AccountPart(u"GB15midl40051512345678", 2), u"midl");
    }
}

TEST(IsIBAN, ChecksCountryAndCheckDigits) {
    EXPECT_TRUE(IsIBAN(cSlovakIBAN));
    EXPECT_TRUE(IsIBAN(u"AD1200012030200359100100"));
    EXPECT_TRUE(IsIBAN(u"CZ6508000000192000145399"));
    // a changed check digit is cut as a domestic number
    const String wrong = u"SK3212000000198742637541";
    EXPECT_FALSE(IsIBAN(wrong));
    EXPECT_EQ(AccountPart(wrong, 1), u"8742637541");
    // Without its last ten characters the text leaves SK321200000019. A prefix that is too long
    // keeps its first six characters, hence SK3212.
    EXPECT_EQ(AccountPart(wrong, 0), u"SK3212");
    // Small letters are accepted in the bank code, as in the test above, but not in the country
    // code.
    EXPECT_FALSE(IsIBAN(u"sk3112000000198742637541"));
    EXPECT_FALSE(IsIBAN(u"SK31"));
    EXPECT_FALSE(IsIBAN(u""));
    EXPECT_FALSE(IsIBAN(u"SK31" + String(40, u'1')));
    // Only the two leading letters are looked up, and case counts. Zero means that no country was
    // found.
    EXPECT_EQ(IBANCountryIndex(u"AD12"), 2);
    EXPECT_EQ(IBANCountryIndex(u"TL38"), 73);
    EXPECT_EQ(IBANCountryIndex(u"--"), 0);
    EXPECT_EQ(IBANCountryIndex(u"ad"), 0);
}

TEST(IsIBAN, ModuloAndLetterHelpers) {
    // Letters count from A = 10 to Z = 35, digits stay, and any other sign here becomes 00: A, 9,
    // Z, - give 10, 9, 35, 00.
    EXPECT_EQ(IBANLettersToDigits(u"A9Z-"), u"10935" u"00");
    EXPECT_EQ(Mod97(u""), 0);
    EXPECT_EQ(Mod97(u"97"), 0);
    EXPECT_EQ(Mod97(u"98"), 1);
    // longer than any integer: carried over in chunks
    EXPECT_EQ(Mod97(u"12000000198742637541282031"), 1);
    EXPECT_THROW(Mod97(u"12a4"), EConvertError);
    // With 00 in place of the check digits the remainder is 67, and 98 - 67 = 31.
    EXPECT_EQ(IBANCheckDigits(u"12000000198742637541SK00"), u"31");
}

// ---- code pages -------------------------------------------------------------------------------------------

TBytes Utf16(const String& s) { return QRLEncoding::Convert(s, 1200); }

class EncodingTest : public ::testing::Test {
protected:
    EncodingTest() : fParams(std::make_unique<TQxParameters>()) {}
    // Adds a new parameter, so a test calls it once for a name and changes the value later through
    // ParamByName.
    void SetInt(const String& AName, Integer AValue) { fParams->NewFromDataType(dtInteger, AName)->SetAsInteger(AValue); }
    void SetBool(const String& AName, bool AValue) { fParams->NewFromDataType(dtBoolean, AName)->SetAsBoolean(AValue); }
    // The text converts as its UTF-16LE bytes do.
    TBytes Convert() {
        const TBytes bytes = CFxHBDEncoding::PaymentOrderConvertCharSet(Utf16(fText), fParams.get());
        // Comparing both overloads here makes every test that calls Convert cover the text form as
        // well as the byte form.
        EXPECT_EQ(CFxHBDEncoding::PaymentOrderConvertCharSet(fText, fParams.get()), bytes);
        return bytes;
    }

    std::unique_ptr<TQxParameters> fParams;
    // Has letters beyond ASCII, because plain letters would come out the same in 1250, 852 and
    // UTF-8 and could not show which was chosen.
    const String fText = u"Žluťoučký kůň úpěl";
};

TEST_F(EncodingTest, DefaultIsTheAnsiCodePage) {
    EXPECT_EQ(Convert(), QRLEncoding::Convert(fText, 1250));
    EXPECT_EQ(CFxHBDEncoding::PaymentOrderConvertCharSet(Utf16(fText), nullptr), QRLEncoding::Convert(fText, 1250));
    // With support switched off, the ordinal 5 set next is ignored; otherwise the result would be
    // UTF-16.
    SetBool(u"SupportEncoding", false);
    SetInt(u"ExportEncoding", 5);
    EXPECT_EQ(Convert(), QRLEncoding::Convert(fText, 1250));
}

// The ordinals follow the names that FillList gives, counted from 0: 1250, UTF-8, 28592, 852, 895,
// UTF-16.
TEST_F(EncodingTest, ExportEncodingWhenSupported) {
    SetBool(u"SupportEncoding", true);
    SetInt(u"ExportEncoding", 5);
    EXPECT_EQ(Convert(), Utf16(fText));
    fParams->ParamByName(u"ExportEncoding")->SetAsInteger(4);
    EXPECT_EQ(Convert(), QRLEncoding::Convert(fText, 895));
}

TEST_F(EncodingTest, SepaKeysChooseUtf8OrTheirOwnEncoding) {
    // The value 0 would mean 1250 as an ordinal, yet the result is UTF-8. A supported
    // ExportEncoding then overrides that, and SEPAOrderEncoding overrides both.
    SetInt(u"SEPACheckEncoding", 0); // presence alone counts
    EXPECT_EQ(Convert(), QRLEncoding::Convert(fText, 65001));
    SetBool(u"SupportEncoding", true);
    SetInt(u"ExportEncoding", 3);
    EXPECT_EQ(Convert(), QRLEncoding::Convert(fText, 852));
    SetInt(u"SEPAOrderEncoding", 2);
    EXPECT_EQ(Convert(), QRLEncoding::Convert(fText, 28592));
}

TEST_F(EncodingTest, OrdinalOutsideTheListIsAClearError) {
    SetBool(u"SupportEncoding", true);
    SetInt(u"ExportEncoding", 9);
    // The list ends at 5, so 9 lies past it and -1 before it; both raise an error and do not fall
    // back to the default page.
    EXPECT_THROW(Convert(), EQRLEncoding);
    EXPECT_THROW(CFxHBDEncoding::CodePageOf(-1), EQRLEncoding);
}

TEST_F(EncodingTest, TextConvertsAsItsUtf16Bytes) {
    // every character below U+0080 (the control characters of the DOS code pages are not their own
    // bytes), alone and together, and a plain payment line
    String ascii;
    for (Char c = 0; c < 0x80; ++c) ascii += c;
    // The lone surrogates are no valid UTF-16, yet both overloads must treat them alike. A hex
    // escape takes in every hex digit after it, so the sign that follows must not be one.
    std::vector<String> texts = {String(), u"plain", u"\"quoted\";\r\n", u"€ 𝄞 Ω", String(u"lone \xD800 half"),
                                 String(u"end \xDC00"), ascii,
                                 u"\"2000145399\";\"0123456789\";\"000019\";\"\";\"0900\";120.50;\"N\"\r\n"};
    for (Char c = 0; c < 0x80; ++c) texts.push_back(u"a" + String(1, c) + u"z");
    SetBool(u"SupportEncoding", true);
    // Only creates the parameter; the loop sets each ordinal in turn.
    SetInt(u"ExportEncoding", 0);
    for (Integer encoding = 0; encoding < 6; ++encoding) {
        fParams->ParamByName(u"ExportEncoding")->SetAsInteger(encoding);
        for (const String& text : texts) {
            SCOPED_TRACE(encoding);
            EXPECT_EQ(CFxHBDEncoding::PaymentOrderConvertCharSet(text, fParams.get()),
                      CFxHBDEncoding::PaymentOrderConvertCharSet(Utf16(text), fParams.get()));
        }
    }
}

// A file text longer than the slices it is converted in: the bytes are those of the whole text, also
// where a slice boundary would fall inside a surrogate pair.
TEST_F(EncodingTest, FileTextWrittenAsItsWholeConversion) {
    // The surrogate pair appended next takes units 65535 and 65536, so a cut at 65536 would split
    // it.
    String text(65535, u'a');
    text += u"𝄞Žluťoučký \"kůň\"\r\n";
    // Brings the text past 208,000 units, more than three times 65,536.
    for (int i = 0; i < 9000; ++i) text += u"riadok č. " + IntToStr(i) + u"\r\n";
    text += String(u"lone \xD800 end \xDC00");
    // mkstemp writes the final name into this buffer, which is why it must be writable and is kept
    // for the unlink.
    std::string pattern = TestTempTemplate("kbwrite");
    const int handle = ::mkstemp(pattern.data());
    ASSERT_GE(handle, 0);
    auto fileBytes = [&] {
        // Seeking to the end gives the size but also moves the file offset there; pread then reads
        // from 0 without moving it.
        TBytes bytes(static_cast<size_t>(::lseek(handle, 0, SEEK_END)));
        EXPECT_EQ(::pread(handle, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        return bytes;
    };
    SetBool(u"SupportEncoding", true);
    SetInt(u"ExportEncoding", 0);
    for (Integer encoding = 0; encoding < 6; ++encoding) {
        SCOPED_TRACE(encoding);
        fParams->ParamByName(u"ExportEncoding")->SetAsInteger(encoding);
        ASSERT_EQ(::ftruncate(handle, 0), 0);
        // Truncating does not move the offset. Without this seek the next write would start at the
        // old end and leave a gap of zero bytes before it.
        ASSERT_EQ(::lseek(handle, 0, SEEK_SET), 0);
        CFxHBDriver::FileWriteString(handle, text, fParams.get());
        EXPECT_EQ(fileBytes(), CFxHBDEncoding::PaymentOrderConvertCharSet(Utf16(text), fParams.get()));
    }
    ASSERT_EQ(::ftruncate(handle, 0), 0);
    CFxHBDriver::FileWriteString(handle, text, nullptr); // without settings nothing is written
    EXPECT_TRUE(fileBytes().empty());
    ::close(handle);
    ::unlink(pattern.c_str());
}

TEST_F(EncodingTest, StatementBytesToUtf16) {
    const TBytes ansi = QRLEncoding::Convert(fText, 1250);
    // Without settings the encoding passed as the last argument applies. Below, ImportEncoding 1
    // overrides it, so UTF-8 bytes are read correctly although 1250 is passed.
    EXPECT_EQ(CFxHBDEncoding::BankStatementConvertCharSet(ansi, nullptr, hbdWINDOWS_1250), Utf16(fText));
    EXPECT_EQ(CFxHBDEncoding::BankStatementConvertCharSet(Utf16(fText), nullptr, hbdUTF_16), Utf16(fText));
    SetBool(u"SupportEncoding", true);
    SetInt(u"ImportEncoding", 1);
    EXPECT_EQ(CFxHBDEncoding::BankStatementConvertCharSet(QRLEncoding::Convert(fText, 65001), fParams.get(),
                                                          hbdWINDOWS_1250),
              Utf16(fText));
}

// The remover of many texts gives what removing the accents from each whole text gives.
TEST(DiacriticsRemover, SameAsRemovingFromTheWholeText) {
    std::vector<String> texts = {String(),          u"plain",        u"Žluťoučký kůň úpěl ďábelské ódy",
                                 u"Việt ệ",         u"e\u0301\u0323", u"Å ǅ ß ĳ ſ ʰ ˇ",
                                 String(u"\xD800x"), u"ŽŽŽ"};
    // every character below U+0300 alone, among others and before combining marks
    for (Char c = 0x80; c < 0x300; ++c) {
        texts.push_back(String(1, c));
        texts.push_back(u"Ža" + String(1, c) + u"ô");
        texts.push_back(String(1, c) + u"\u0323\u0301");
    }
    // One remover serves all the texts, so anything it keeps from one text must not change the
    // result for the next.
    TQxDiacriticsRemover remover;
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(remover.Remove(texts[i]), QRLEncoding::RemoveDiacritics(texts[i])) << i;
    // the form without a copy: one scratch text for all, left with whatever the text before put there
    String scratch = u"left over from before";
    for (size_t i = 0; i < texts.size(); ++i) {
        const String expected = QRLEncoding::RemoveDiacritics(texts[i]);
        // The result is a reference, so it is checked before the next pass reuses the scratch
        // text.
        const String& plain = remover.Remove(texts[i], scratch);
        EXPECT_EQ(plain, expected) << i;
        // a plain ASCII text is handed back itself
        bool ascii = true;
        for (Char c : texts[i]) ascii = ascii && c < 0x80;
        if (ascii) {
            // Compares addresses, not contents: a copy with equal text would fail. The empty text
            // counts as ASCII too.
            EXPECT_EQ(&plain, &texts[i]) << i;
        }
    }
}

TEST(FillList, AppendsTheNamesWithoutPrefix) {
    TStringList list;
    list.Add(u"first");
    CFxHBDEncoding::FillList(&list);
    // FillList must keep the entry already there and add six. Stopping on a wrong count keeps the
    // loop below within the list.
    ASSERT_EQ(list.Count(), 7);
    const char16_t* names[] = {u"first", u"WINDOWS_1250", u"UTF_8", u"ISO_8859_2", u"CP_852", u"CP_895", u"UTF_16"};
    for (Integer i = 0; i < 7; ++i) EXPECT_EQ(list.Get(i), names[i]);
}

} // namespace
