/*
 * Checks a single-byte codec for code page 895 and the QRLEncoding helpers that create encodings
 * by number or name, convert text and bytes, write byte-order marks and strip diacritics. The
 * CP895 tests build their encoder directly and run without a fixture. The Encodings fixture puts
 * each of its tests between InitializeQRLEncodings and FinalizeQRLEncodings, because the shared
 * ANSI encoding is available only between those calls. Expected results are mostly literal bytes,
 * built with B.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/rtl/Classes.h"
#include "runtime/iLocalization.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/uEncodingCP895.h"
#include "runtime/uHelperTEncoding.h"

namespace {

// Takes ints so that values above 0x7F and character literals can stand side by side without
// casts; each keeps only its low 8 bits.
TBytes B(std::initializer_list<int> v) {
    TBytes out;
    for (int x : v) out.push_back(static_cast<Byte>(x));
    return out;
}

class Encodings : public ::testing::Test {
protected:
    void SetUp() override { InitializeQRLEncodings(); }
    // Also runs after a test that has already finalized by itself, so finalizing twice in a row
    // has to work.
    void TearDown() override { FinalizeQRLEncodings(); }
};

} // namespace

TEST(CP895, EveryByteDecodesAndEncodesToItself) {
    const TQxEncodingCP895 e;
    TBytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<Byte>(i));
    const String text = e.GetString(all);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(e.GetBytes(text), all);
    // Below 0x80 the ASCII characters, and no character twice.
    for (int i = 0; i < 0x80; ++i) EXPECT_EQ(text[i], Char(i));
    // The set drops duplicates, so 256 entries mean that no two bytes share a character. Without
    // that, encoding could not tell which byte to return and the round trip above would fail.
    EXPECT_EQ(std::set<Char>(text.begin(), text.end()).size(), 256u);
}

TEST(CP895, CzechAndSlovakLettersAndTableSamples) {
    const TQxEncodingCP895 e;
    struct Case {
        Char c;
        int byte;
    } cases[] = {
        {u'Č', 0x80}, {u'ü', 0x81}, {u'ď', 0x83}, {u'ä', 0x84}, {u'Ď', 0x85}, {u'Ť', 0x86}, {u'č', 0x87},
        {u'ě', 0x88}, {u'Ě', 0x89}, {u'Ĺ', 0x8A}, {u'Í', 0x8B}, {u'ľ', 0x8C}, {u'ĺ', 0x8D}, {u'Á', 0x8F},
        {u'É', 0x90}, {u'ž', 0x91}, {u'Ž', 0x92}, {u'ô', 0x93}, {u'Ó', 0x95}, {u'ů', 0x96}, {u'Ú', 0x97},
        {u'ý', 0x98}, {u'Š', 0x9B}, {u'Ľ', 0x9C}, {u'Ý', 0x9D}, {u'Ř', 0x9E}, {u'ť', 0x9F}, {u'á', 0xA0},
        {u'í', 0xA1}, {u'ó', 0xA2}, {u'ú', 0xA3}, {u'ň', 0xA4}, {u'Ň', 0xA5}, {u'Ů', 0xA6}, {u'Ô', 0xA7},
        {u'š', 0xA8}, {u'ř', 0xA9}, {u'ŕ', 0xAA}, {u'Ŕ', 0xAB}, {u'§', 0xAD}, {u'░', 0xB0}, {u'└', 0xC0},
        {u'▀', 0xDF}, {u'α', 0xE0}, {u'β', 0xE1}, {u'μ', 0xE6}, {u'∅', 0xED}, {u'∘', 0xF8}, {u'·', 0xF9},
        {u'∙', 0xFA}, {u'\u00A0', 0xFF}, {u'A', 0x41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        // Both directions are checked on their own, since a wrong pair of tables could still agree
        // with each other in a round trip.
        EXPECT_EQ(e.GetBytes(String(1, c.c)), B({c.byte}));
        EXPECT_EQ(e.GetString(B({c.byte})), String(1, c.c));
    }
    EXPECT_EQ(e.GetString(e.GetBytes(u"Žluťoučký kůň úpěl ďábelské ódy; ľad, ôsmy, Ŕ")),
              u"Žluťoučký kůň úpěl ďábelské ódy; ľad, ôsmy, Ŕ");
}

TEST(CP895, UnmappedCharacterStoresLowEightBits) {
    const TQxEncodingCP895 e;
    // Ł is U+0141 and keeps 0x41, the euro sign is U+20AC and keeps 0xAC. The result cannot be
    // reversed: 0x41 decodes to a plain A.
    EXPECT_EQ(e.GetBytes(u"Ł€"), B({0x41, 0xAC}));
    EXPECT_EQ(e.GetByteCount(u"Ł€"), 2);
    EXPECT_EQ(e.GetMaxByteCount(7), 7);
    EXPECT_TRUE(e.GetPreamble().empty());
    EXPECT_TRUE(e.IsSingleByte());
    EXPECT_EQ(e.EncodingName(), u"895   (Kamenicky)");
    EXPECT_EQ(e.CodePage(), 895);
    // The caller owns the clone, and it must keep the concrete class rather than become a general
    // encoding.
    const std::unique_ptr<TEncoding> clone(e.Clone());
    EXPECT_TRUE(clone->Is<TQxEncodingCP895>());
}

// An unmapped character keeps its low 8 bits unless they are a control byte: a line feed, a carriage return or a
// NUL inside a payment line of a bank file splits or cuts it.
TEST(CP895, UnmappedCharacterNeverBecomesAControlByte) {
    const TQxEncodingCP895 e;
    struct Case {
        Char c;
        Byte byte;
    } cases[] = {
        {0x200A, u'?'}, // hair space: 0A, a line feed
        {0x200D, u'?'}, // zero-width joiner: 0D
        {0x010A, u'?'}, {0x0100, u'?'}, {0x017F, u'?'}, {0x2009, u'?'},
        {0x2028, 0x28}, {0x0141, 0x41}, {0x20AC, 0xAC}, {0x2020, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(e.GetBytes(String(1, c.c)), B({c.byte}));
    }
    // The hair space U+200A would leave 0x0A and so becomes a question mark, while the real CR and
    // LF at the end are mapped characters and pass through unchanged.
    EXPECT_EQ(QRLEncoding::Convert(String(u"Ján\u200ANovák\r\n"), 895), B({0x4A, 0xA0, 0x6E, u'?', 0x4E, 0x6F, 0x76, 0xA0, 0x6B, 0x0D, 0x0A}));
}

TEST(CP895, ShortOutputBufferIsNotOverrun) {
    const TQxEncodingCP895 e;
    Byte out[2] = {0, 0};
    // Three characters meet room for two bytes: the call writes 0x87 and 0xA8, drops the third and
    // returns the count written instead of failing.
    EXPECT_EQ(e.GetBytes(u"čšž", 3, out, 2), 2);
    EXPECT_EQ(out[1], 0xA8);
    Char chars[1] = {0};
    const Byte in[] = {0x87, 0x41};
    EXPECT_EQ(e.GetChars(in, 2, chars, 1), 1);
    EXPECT_EQ(chars[0], u'č');
}

// Pins the values fixed for this build. The overload with an argument gives the code of any kind
// passed to it, whatever the current kind is.
TEST(Localization, SlovakBuild) {
    EXPECT_EQ(CFxLocalization::Kind(), CFxLocalization::lkSlovak);
    EXPECT_EQ(CFxLocalization::KindCode(), u"SK");
    EXPECT_EQ(CFxLocalization::KindCode(CFxLocalization::lkCzech), u"CZ");
    EXPECT_EQ(CFxLocalization::KindCode(CFxLocalization::lkSwitzer), u"CH");
    EXPECT_EQ(CFxLocalization::UnknownKindMessage(), u"Unknown national localization SK");
    EXPECT_EQ(CFxLocalization::CodePage(), 1250);
}

TEST_F(Encodings, NewEncodingByCodePage) {
    struct Case {
        Integer cp;
        const TClassInfo& cls;
    } cases[] = {
        {895, TQxEncodingCP895::StaticClassInfo()},       {1200, TUnicodeEncoding::StaticClassInfo()},
        {1201, TBigEndianUnicodeEncoding::StaticClassInfo()}, {65000, TUTF7Encoding::StaticClassInfo()},
        {65001, TUTF8Encoding::StaticClassInfo()},        {20127, TMBCSEncoding::StaticClassInfo()},
        {1250, TMBCSEncoding::StaticClassInfo()},         {852, TMBCSEncoding::StaticClassInfo()},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<TEncoding> e(QRLEncoding::NewEncoding(c.cp));
        // Compares the addresses of the class descriptors, so the exact class is required and a
        // derived one would not pass.
        EXPECT_EQ(&e->ClassInfo(), &c.cls) << c.cp;
        EXPECT_EQ(e->CodePage(), c.cp);
    }
}

TEST_F(Encodings, NewEncodingFailuresAreEQRLEncoding) {
    try {
        // The delete frees the encoding should the call return one, before FAIL reports the
        // missing exception.
        delete QRLEncoding::NewEncoding(12345);
        FAIL();
    } catch (const EQRLEncoding& e) {
        EXPECT_EQ(e.Message(), u"Nie je možné vytvoriť triedu pre kódovú stránku 12345. [Invalid code page]");
    }
    try {
        // The text overload looks up a name and does not read digits as a code page number, so
        // "895" fails here although the number 895 works.
        delete QRLEncoding::NewEncoding(String(u"895"));
        FAIL();
    } catch (const EQRLEncoding& e) {
        EXPECT_NE(e.Message().find(u"895"), String::npos);
    }
    // One blank instead of the three in EncodingName() is enough for the name not to be found.
    EXPECT_THROW(delete QRLEncoding::NewEncoding(String(u"895 (Kamenicky)")), EQRLEncoding);
}

TEST_F(Encodings, NewEncodingByName) {
    const std::unique_ptr<TEncoding> kam(QRLEncoding::NewEncoding(String(u"895   (Kamenicky)")));
    EXPECT_TRUE(kam->Is<TQxEncodingCP895>());
    const std::unique_ptr<TEncoding> w(QRLEncoding::NewEncoding(String(u"windows-1250")));
    EXPECT_EQ(w->CodePage(), 1250);
}

TEST_F(Encodings, ConvertStringsAndBytes) {
    // č is U+010D, so little-endian UTF-16 stores 0D 01, and the big-endian case below stores 01
    // 0D.
    EXPECT_EQ(QRLEncoding::Convert(String(u"Ač"), 1200), B({0x41, 0, 0x0D, 0x01}));
    EXPECT_EQ(QRLEncoding::Convert(String(u"Ač"), 65001), B({0x41, 0xC4, 0x8D}));
    EXPECT_EQ(QRLEncoding::Convert(String(u"Ač"), 895), B({0x41, 0x87}));
    EXPECT_EQ(QRLEncoding::Convert(String(u"Ač"), 1250), B({0x41, 0xE8}));
    // A negative page breaks a precondition and raises an assertion, whereas an unknown positive
    // page such as 4711 raises EQRLEncoding.
    EXPECT_THROW(QRLEncoding::Convert(String(u"A"), -1), EAssertionFailed);
    EXPECT_EQ(QRLEncoding::Convert(String(u"č"), TEncoding::BigEndianUnicode()), B({0x01, 0x0D}));
    // Bank file from code page 895 to 1250 and back.
    const TBytes kam = B({0x87, 0xA8, 0x9F, 0x96});
    // The bytes pass through Unicode: 0x87 is č and becomes 0xE8, 0xA8 is š and becomes 0x9A. The
    // way back is exact because both pages contain all four letters.
    const TBytes win = QRLEncoding::Convert(kam, 895, 1250);
    EXPECT_EQ(win, B({0xE8, 0x9A, 0x9D, 0xF9}));
    EXPECT_EQ(QRLEncoding::Convert(win, 1250, 895), kam);
    // The byte-order mark is kept as a character.
    EXPECT_EQ(QRLEncoding::Convert(B({0xEF, 0xBB, 0xBF, 'A'}), 65001, 1200), B({0xFF, 0xFE, 'A', 0}));
    EXPECT_THROW(QRLEncoding::Convert(kam, 895, 4711), EQRLEncoding);
}

TEST_F(Encodings, WritePreamble) {
    struct Case {
        Integer cp;
        TBytes mark;
    } cases[] = {{65001, B({0xEF, 0xBB, 0xBF})}, {1200, B({0xFF, 0xFE})}, {1201, B({0xFE, 0xFF})},
                 {895, B({})}, {1250, B({})}};
    for (const auto& c : cases) {
        // A new stream for each page, as the preamble may only be written at position 0.
        TBytesStream s;
        QRLEncoding::WritePreamble(&s, c.cp);
        EXPECT_EQ(s.Bytes(), c.mark) << c.cp;
    }
    try {
        QRLEncoding::WritePreamble(nullptr, 65001);
        FAIL();
    } catch (const EQRLEncoding& e) {
        EXPECT_EQ(e.Message(), u"Nie je možné zapísať preamble do nevytvoreného streamu.");
    }
    // The stream holds data and stands at position 1; the refusal must come before any write,
    // which the final comparison of the bytes confirms.
    TBytesStream s(B({1, 2}));
    s.SetPosition(1);
    try {
        QRLEncoding::WritePreamble(&s, 65001);
        FAIL();
    } catch (const EQRLEncoding& e) {
        EXPECT_EQ(e.Message(), u"Pre zápis preamble musí byť stream nastavený na pozíciu 0.");
    }
    EXPECT_EQ(s.Bytes(), B({1, 2}));
}

TEST_F(Encodings, ConsoleCodePage) {
    EXPECT_EQ(QRLEncoding::ConsoleCodePage(), 852);
    // The whole value has to be a number: a trailing letter, a lone minus and even a leading blank
    // give -1 instead of a partly read page.
    for (const char16_t* bad : {u"abc", u"85x", u"-", u" 852"}) {
        SetNlsCodePageValue(u"OEMCP", bad);
        EXPECT_EQ(QRLEncoding::ConsoleCodePage(), -1) << ToUtf8(bad);
    }
    SetNlsCodePageValue(u"OEMCP", u"437");
    EXPECT_EQ(QRLEncoding::ConsoleCodePage(), 437);
    SetNlsCodePageValue(u"OEMCP", u"");
    EXPECT_EQ(QRLEncoding::ConsoleCodePage(), -1);
    // Puts back the value that the first expectation of this test relies on, since a value set
    // here stays in force for later calls.
    SetNlsCodePageValue(u"OEMCP", u"852");
}

TEST_F(Encodings, RemoveDiacritics) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"Žluťoučký kůň", u"Zlutoucky kun"},
        {u"Ľubovoľná ťava ôsmy raz ŕba Ĺ ä Ä ň Ř ě", u"Lubovolna tava osmy raz rba L a A n R e"},
        {u"PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY", u"PRILIS ZLUTOUCKY KUN UPEL DABELSKE ODY"},
        {u"c\u030C", u"c"},
        {u"Łódź", u"Łodz"}, // no decomposition for Ł
        {u"a\U0001F600b", u"a\U0001F600b"},
        {u"", u""},
    };
    // Marks are removed by decomposition, so c followed by U+030C gives c just as č would. The
    // emoji takes two UTF-16 units, and both must survive.
    for (const auto& c : cases) EXPECT_EQ(QRLEncoding::RemoveDiacritics(c.in), c.out) << ToUtf8(c.in);
}

TEST_F(Encodings, CorrectToAnsiCharactersAndHelpers) {
    // The text is composed before it is fitted to the code page. Otherwise the separate caron
    // U+030C, which page 1250 lacks, would be lost instead of joining the c.
    EXPECT_EQ(QRLEncoding::CorrectToAnsiCharacters(u"c\u030C"), u"č");
    EXPECT_EQ(QRLEncoding::CorrectToAnsiCharacters(u"Ťava α"), u"Ťava ?");
    EXPECT_EQ(QRLEncoding::CorrectToAnsiCharacters(u""), u"");
    EXPECT_EQ(TEncodingHelper::NormalizeNFC(u"A\u030A"), u"Å");
    EXPECT_EQ(TEncodingHelper::NormalizeNFC(u""), u"");
    // Encodes and decodes again, so whatever the encoding cannot hold comes back as a question
    // mark.
    EXPECT_EQ(TEncodingHelper::RoundTrip(TEncoding::ASCII(), u"čx"), u"?x");
}

TEST_F(Encodings, AnsiEncodingIsSharedCodePage1250) {
    const TEncoding* a = QRLEncoding::AnsiEncoding();
    // Both calls return the same object, so callers borrow it and must not delete it.
    EXPECT_EQ(a, QRLEncoding::AnsiEncoding());
    EXPECT_EQ(a->CodePage(), 1250);
    EXPECT_EQ(a->GetBytes(u"č"), B({0xE8}));
    FinalizeQRLEncodings();
    EXPECT_THROW(QRLEncoding::AnsiEncoding(), EAssertionFailed);
}
