/*
 * Converts text to bytes and back through TEncoding and compares the results with fixed bytes or
 * with ICU. Accessors such as ANSI and UTF8 hand out shared objects that the tests do not free,
 * while GetEncoding and Clone return new ones, held here in unique_ptr. Code pages encode what
 * they lack as a question mark, and decoding puts U+FFFD for bytes that form no character, so
 * neither direction reports a loss. Further tests cover byte-order marks, lookup, buffer limits
 * and the byte-string helpers, with 1250 expected as the ANSI code page throughout.
 */
#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <memory>
#include <string>

#include "platform/rtl/Encoding.h"

namespace {

// Takes ints so that hex values and character literals can share one list; a list of Byte would
// reject a plain char that is not a constant fitting it.
TBytes B(std::initializer_list<int> v) {
    TBytes out;
    for (int x : v) out.push_back(static_cast<Byte>(x));
    return out;
}

// Takes ownership of the new object, so a call such as Enc(852)->EncodingName() frees it at the
// end of the statement.
std::unique_ptr<TEncoding> Enc(Integer cp) { return std::unique_ptr<TEncoding>(TEncoding::GetEncoding(cp)); }

} // namespace

TEST(Encoding, DefaultAnsiIsCodePage1250) {
    // Pointers are compared here: the default encoding is the very same object as the ANSI one.
    EXPECT_EQ(TEncoding::Default(), TEncoding::ANSI());
    EXPECT_EQ(TEncoding::ANSI()->CodePage(), 1250);
    EXPECT_TRUE(TEncoding::ANSI()->IsSingleByte());
    EXPECT_EQ(TEncoding::ANSI()->EncodingName(), u"1250  (ANSI - Central Europe)");
    EXPECT_EQ(TEncoding::ANSI()->MIMEName(), u"windows-1250");
    EXPECT_TRUE(TEncoding::ANSI()->GetPreamble().empty());
    EXPECT_TRUE(TEncoding::IsStandardEncoding(TEncoding::UTF8()));
    // The CP_ACP code page is the default one.
    EXPECT_EQ(TMBCSEncoding(0).CodePage(), 1250);
}

TEST(Encoding, CodePagesEncodeCentralEuropeanLetters) {
    // The pages are told apart by letters they place differently: Ž is 0x8E in 1250 but 0xAE in
    // 28592, and č is 0xE8 in both of these but 0x9F in 852.
    struct Case {
        Integer cp;
        String text;
        TBytes bytes;
    } cases[] = {
        {1250, u"čŽľ€", B({0xE8, 0x8E, 0xBE, 0x80})},
        {1252, u"éü€", B({0xE9, 0xFC, 0x80})},
        {852, u"čŽľ", B({0x9F, 0xA6, 0x96})},
        {437, u"é│", B({0x82, 0xB3})},
        {28592, u"čŽ", B({0xE8, 0xAE})},
        {28591, u"é", B({0xE9})},
        {20127, u"Ab", B({0x41, 0x62})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        const auto e = Enc(c.cp);
        EXPECT_EQ(e->GetBytes(c.text), c.bytes);
        EXPECT_EQ(e->GetString(c.bytes), c.text);
        // The count must match what GetBytes produces, since a caller may size a buffer by it.
        EXPECT_EQ(e->GetByteCount(c.text), static_cast<Integer>(c.bytes.size()));
        EXPECT_EQ(e->CodePage(), c.cp);
    }
}

TEST(Encoding, UnmappableCharactersBecomeQuestionMarks) {
    // The Greek alpha is not in 1250. The substitution is silent, so text encoded this way cannot
    // be restored.
    EXPECT_EQ(TEncoding::ANSI()->GetBytes(u"aαb"), B({'a', '?', 'b'}));
    EXPECT_EQ(TEncoding::ASCII()->GetBytes(u"č"), B({'?'}));
    // A surrogate pair is one character: one substitute.
    EXPECT_EQ(TEncoding::ANSI()->GetBytes(u"x\U0001F600"), B({'x', '?'}));
    // Decoding never fails; a byte ASCII lacks becomes the replacement character.
    EXPECT_EQ(TEncoding::ASCII()->GetString(B({0x41, 0xC8})), u"A\uFFFD");
}

TEST(Encoding, EverySingleByteOf1250SurvivesDecodingAndEncoding) {
    TBytes all;
    // Bytes to which 1250 assigns no letter are included. Each has to decode to a character of its
    // own that encodes back to the same byte, or the comparison below would find a question mark.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<Byte>(i));
    const String text = TEncoding::ANSI()->GetString(all);
    // One unit per byte is needed before the way back means anything, so a mismatch ends the test
    // here.
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(TEncoding::ANSI()->GetBytes(text), all);
}

TEST(Encoding, LongTextsDecodeWholeThroughCodePages) {
    // long enough to be decoded in several slices, with multi-byte characters across every slice border
    struct Case {
        Integer cp;
        String unit;
    } cases[] = {
        {1250, u"Úhrada faktúry č. 12;"},
        {936, u"中文ab"},
        {932, u"日本語x"},
        {65000, u"UTF-7 ž+ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        // Built directly, so the general code page class is tested for 65000 too, where
        // GetEncoding would return TUTF7Encoding. UTF-7 switches between plain and encoded runs,
        // and that state has to survive a slice border.
        const std::unique_ptr<TEncoding> e(new TMBCSEncoding(c.cp));
        String text;
        while (text.size() < 40000) text += c.unit;
        // The repeated units are 6 bytes long in 936 (2 + 2 + 1 + 1) and 7 in 932 (three times 2,
        // plus 1), so character borders drift against slices of a power of two.
        const TBytes bytes = e->GetBytes(text);
        EXPECT_EQ(e->GetString(bytes), text);
        // the one-pass decoding agrees with counting and then decoding
        std::vector<Char> chars(static_cast<size_t>(e->GetCharCount(bytes)));
        EXPECT_EQ(e->GetChars(bytes.data(), static_cast<Integer>(bytes.size()), chars.data(),
                              static_cast<Integer>(chars.size())),
                  static_cast<Integer>(text.size()));
        EXPECT_EQ(String(chars.begin(), chars.end()), text);
    }
    // bytes without a character stay one replacement each, also far into a long text
    TBytes ascii(20000, 'a');
    ascii.push_back(0xC8);
    const String decoded = TEncoding::ASCII()->GetString(ascii);
    // The 20000 letters before the bad byte must neither be lost nor be decoded twice.
    EXPECT_EQ(decoded.size(), 20001u);
    EXPECT_EQ(decoded.back(), u'\uFFFD');
}

TEST(Encoding, Utf8AndUtf16) {
    const String text = u"Ťa\U0001F600";
    // The lengths are 2 + 1 + 4 bytes: the surrogate pair becomes one four-byte sequence, not two
    // of three bytes.
    EXPECT_EQ(TEncoding::UTF8()->GetBytes(text), B({0xC5, 0xA4, 'a', 0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(TEncoding::UTF8()->GetString(TEncoding::UTF8()->GetBytes(text)), text);
    // Only the bad byte is replaced; the b behind it is kept.
    EXPECT_EQ(TEncoding::UTF8()->GetString(B({'a', 0xFF, 'b'})), u"a\uFFFDb");
    EXPECT_EQ(TEncoding::Unicode()->GetBytes(u"Ab"), B({0x41, 0, 0x62, 0}));
    EXPECT_EQ(TEncoding::BigEndianUnicode()->GetBytes(u"Ab"), B({0, 0x41, 0, 0x62}));
    // The high byte comes first: 0x01 0x0D is U+010D. Read the other way round it would be U+0D01.
    EXPECT_EQ(TEncoding::BigEndianUnicode()->GetString(B({0x01, 0x0D})), u"č");
    // An odd last byte is not a character.
    EXPECT_EQ(TEncoding::Unicode()->GetString(B({0x41, 0, 0x42})), u"A");
    EXPECT_EQ(TEncoding::UTF7()->GetString(TEncoding::UTF7()->GetBytes(u"Žena")), u"Žena");
}

TEST(Encoding, PreamblesAndBufferDetection) {
    EXPECT_EQ(TEncoding::UTF8()->GetPreamble(), B({0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(TEncoding::Unicode()->GetPreamble(), B({0xFF, 0xFE}));
    EXPECT_EQ(TEncoding::BigEndianUnicode()->GetPreamble(), B({0xFE, 0xFF}));
    struct Case {
        TBytes buffer;
        const TEncoding* expected;
        Integer length;
    } cases[] = {
        {B({0xEF, 0xBB, 0xBF, 'a'}), TEncoding::UTF8(), 3},
        {B({0xFF, 0xFE, 'a', 0}), TEncoding::Unicode(), 2},
        {B({0xFE, 0xFF, 0, 'a'}), TEncoding::BigEndianUnicode(), 2},
        {B({0xEF, 0xBB}), TEncoding::ANSI(), 0}, // a cut mark is no mark
        {B({}), TEncoding::ANSI(), 0},
    };
    for (const auto& c : cases) {
        // A null pointer on entry asks for detection. The result is the number of mark bytes to
        // skip before decoding, and 0 means that the fallback was taken: ANSI, or the encoding
        // given as the third argument.
        const TEncoding* found = nullptr;
        EXPECT_EQ(TEncoding::GetBufferEncoding(c.buffer, found), c.length);
        EXPECT_EQ(found, c.expected);
    }
    const TEncoding* dflt = nullptr;
    EXPECT_EQ(TEncoding::GetBufferEncoding(B({'x'}), dflt, TEncoding::UTF8()), 0);
    EXPECT_EQ(dflt, TEncoding::UTF8());
    // A given encoding is only checked for its own mark.
    const TEncoding* given = TEncoding::Unicode();
    EXPECT_EQ(TEncoding::GetBufferEncoding(B({0xEF, 0xBB, 0xBF}), given), 0);
    EXPECT_EQ(given, TEncoding::Unicode());
}

TEST(Encoding, LookupByNameAndCodePage) {
    struct Case {
        const char16_t* name;
        Integer cp;
    } cases[] = {{u"UTF-8", 65001},        {u"utf-16", 1200},     {u"UTF-16BE", 1201}, {u"us-ascii", 20127},
                 {u"Windows-1250", 1250},  {u"ISO-8859-2", 28592}, {u"IBM852", 852},   {u"cp437", 437},
                 {u" windows-1252 ", 1252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        // Letter case and blanks around the name do not matter, and aliases such as cp437 are
        // known.
        const std::unique_ptr<TEncoding> e(TEncoding::GetEncoding(String(c.name)));
        EXPECT_EQ(e->CodePage(), c.cp);
    }
    EXPECT_THROW(TEncoding::GetEncoding(String(u"klingon")), EEncodingError);
    EXPECT_THROW(TEncoding::GetEncoding(String(u"895")), EEncodingError);
    // Numbers above 65535 must be refused whole, not cut to 16 bits, where 70000 would turn into
    // 4464.
    for (Integer cp : {895, 99999, -1, 70000}) EXPECT_THROW(TEncoding::GetEncoding(cp), EEncodingError) << cp;
    // The Unicode code pages come back as their dedicated classes even when asked for by number.
    EXPECT_TRUE(Enc(1200)->Is<TUnicodeEncoding>());
    EXPECT_TRUE(Enc(1201)->Is<TBigEndianUnicodeEncoding>());
    EXPECT_TRUE(Enc(65001)->Is<TUTF8Encoding>());
    EXPECT_TRUE(Enc(65000)->Is<TUTF7Encoding>());
    // The number is padded to five columns, so the names line up: 20127 gets one blank before the
    // bracket, 852 gets three.
    EXPECT_EQ(Enc(20127)->EncodingName(), u"20127 (US-ASCII)");
    EXPECT_EQ(Enc(852)->EncodingName(), u"852   (OEM - Latin II)");
}

TEST(Encoding, ConvertAndClone) {
    const std::unique_ptr<TEncoding> cp852(TEncoding::GetEncoding(852));
    // The bytes go through UTF-16: 0xE8 is č in 1250, and č is 0x9F in 852.
    EXPECT_EQ(TEncoding::Convert(TEncoding::ANSI(), cp852.get(), B({0xE8, 'a'})), B({0x9F, 'a'}));
    // A byte-order mark is decoded as U+FEFF and kept.
    EXPECT_EQ(TEncoding::Convert(TEncoding::UTF8(), TEncoding::Unicode(), B({0xEF, 0xBB, 0xBF, 'A'})),
              B({0xFF, 0xFE, 'A', 0}));
    // Five bytes from index 1 reach past the two that exist; the range is refused, not shortened.
    EXPECT_THROW(TEncoding::Convert(TEncoding::ANSI(), cp852.get(), B({1, 2}), 1, 5), EArgumentOutOfRangeException);
    const std::unique_ptr<TEncoding> copy(cp852->Clone());
    EXPECT_NE(copy.get(), cp852.get());
    EXPECT_EQ(copy->CodePage(), 852);
    EXPECT_EQ(copy->GetBytes(u"č"), B({0x9F}));
}

TEST(Encoding, BuffersAreNeverOverrun) {
    Byte small[2] = {0, 0};
    // A full buffer ends the conversion without an error, and the result counts only what was
    // written, so a caller has to compare it with the length needed.
    EXPECT_EQ(TEncoding::ANSI()->GetBytes(u"abcd", 4, small, 2), 2);
    EXPECT_EQ(small[1], 'b');
    // Each č takes two bytes in UTF-8, so just the first one fits.
    EXPECT_EQ(TEncoding::UTF8()->GetBytes(u"čč", 2, small, 2), 2);
    Char chars[1] = {0};
    const Byte src[] = {'x', 'y'};
    // In UTF-16 the two bytes form a single unit, which fits. In 1250 they are two characters, and
    // the second is dropped.
    EXPECT_EQ(TEncoding::Unicode()->GetChars(src, 2, chars, 1), 1);
    EXPECT_EQ(TEncoding::ANSI()->GetChars(src, 2, chars, 1), 1);
    EXPECT_EQ(chars[0], u'x');
}

TEST(Encoding, ByteStrings) {
    EXPECT_EQ(AnsiString().CodePage, 1250);
    EXPECT_EQ(TQxAnsiString().CodePage, 1250);
    EXPECT_EQ(UTF8String().CodePage, 65001);
    // A ShortString holds 255 characters at most; the other 45 are cut off.
    EXPECT_EQ(ShortString(std::string(300, 'x')).Length(), 255);
    // Code page 0 stands for the default ANSI page, here 1250.
    EXPECT_EQ(UnicodeToCodePage(u"č", 0), "\xE8");
    EXPECT_EQ(UnicodeToCodePage(u"č", 852), "\x9F");
    EXPECT_EQ(CodePageToUnicode("\x9F", 852), u"č");
    EXPECT_EQ(CodePageToUnicode(AnsiString("\xE8")), u"č");
}

TEST(Encoding, NlsCodePageValues) {
    String v;
    ASSERT_TRUE(GetNlsCodePageValue(u"OEMCP", v));
    EXPECT_EQ(v, u"852");
    ASSERT_TRUE(GetNlsCodePageValue(u"ACP", v));
    EXPECT_EQ(v, u"1250");
    SetNlsCodePageValue(u"OEMCP", u"");
    EXPECT_FALSE(GetNlsCodePageValue(u"OEMCP", v));
    // The value is put back because it is shared by the process and later tests may read it.
    SetNlsCodePageValue(u"OEMCP", u"852");
}

// Single-byte code pages convert common text by table: every unit and every byte must come out as ICU
// itself converts it, alone and inside longer text (with "?" for what the code page lacks).
TEST(Encoding, SingleByteCodePagesConvertAsIcuDoes) {
    // The reference encoder. The substitute is set to a question mark because ICU has its own
    // default, and err is cleared before converting because an ICU call does nothing when handed
    // an earlier failure. Four bytes per unit leave room to spare for single-byte pages.
    auto icuEncode = [](const char* name, const std::u16string& s) {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name, &err);
        ucnv_setSubstChars(c, "?", 1, &err);
        std::string out(s.size() * 4 + 4, '\0');
        err = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                                          reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &err);
        ucnv_close(c);
        out.resize(static_cast<size_t>(n));
        return TBytes(out.begin(), out.end());
    };
    // The reference decoder keeps ICU's standard replacement, U+FFFD, for bytes without a
    // character.
    auto icuDecode = [](const char* name, const TBytes& b) {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name, &err);
        std::u16string out(b.size() * 2 + 2, u'\0');
        err = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                        reinterpret_cast<const char*>(b.data()), static_cast<int32_t>(b.size()), &err);
        ucnv_close(c);
        out.resize(static_cast<size_t>(n));
        return out;
    };
    const struct {
        Integer CodePage;
        const char* Icu;
    } pages[] = {{1250, "windows-1250"}, {1252, "windows-1252"}, {852, "ibm-852"}, {28592, "ISO-8859-2"},
                 {1251, "windows-1251"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Icu);
        std::unique_ptr<TEncoding> e(TEncoding::GetEncoding(p.CodePage));
        std::u16string all;
        // The counter is wider than 16 bits because a char16_t would wrap to 0 and never end the
        // loop.
        for (char32_t u = 1; u < 0x10000; ++u) {
            // Surrogates are not characters by themselves, and in the joined text a high one next
            // to a low one would merge into a pair.
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            const std::u16string one(1, static_cast<char16_t>(u));
            all += one;
            // Each single check opens an ICU converter, so above 0x300 only every seventh
            // character is tried alone; the joined text below still covers each of them.
            if (u % 7 == 0 || u < 0x300) {
                // Stops at the first wrong character, as one bad table could otherwise report
                // thousands.
                ASSERT_EQ(e->GetBytes(one), icuEncode(p.Icu, one)) << static_cast<int>(u);
            }
        }
        EXPECT_EQ(e->GetBytes(all), icuEncode(p.Icu, all));
        TBytes bytes;
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<Byte>(b));
        EXPECT_EQ(e->GetString(bytes), icuDecode(p.Icu, bytes));
        // the text of every byte, written back whole
        const std::u16string decoded = icuDecode(p.Icu, bytes);
        // Byte 0 decodes to U+0000, so the doubled text has a zero in its middle, and a conversion
        // that stopped at a terminator would lose the second half.
        EXPECT_EQ(e->GetBytes(decoded + decoded), icuEncode(p.Icu, decoded + decoded));
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(e->GetString(TBytes{static_cast<Byte>(b)}), icuDecode(p.Icu, TBytes{static_cast<Byte>(b)})) << b;
    }
}
