/*
 * Checks Base64 encoding and decoding, conversion between strings and raw bytes, and allocation of
 * character blocks counted in characters. Base64 and memory tests run as plain tests, while the
 * byte and string conversions run under a fixture that sets up the encodings first and tears them
 * down afterwards. Expected values are mostly literal texts or bytes, backed by round trips over
 * large byte ranges.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/Classes.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLStringsBytes.h"

namespace {

// Copies by iterator range, so zero bytes inside the view are kept. A literal with a zero byte
// still needs an explicit length when its view is made.
TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// GoogleTest builds a new fixture for each test, so the encodings are initialized before each body
// and finalized after it, even when an expectation fails.
class ByteStrings : public ::testing::Test {
protected:
    void SetUp() override { InitializeQRLEncodings(); }
    void TearDown() override { FinalizeQRLEncodings(); }
};

} // namespace

TEST(QRLBase64, Encode) {
    struct Case {
        std::string_view data;
        const char16_t* text;
    } cases[] = {{"abc", u"YWJj"},       {"ab", u"YWI="},   {"a", u"YQ=="}, {"", u""},
                 {"Man is", u"TWFuIGlz"}, {std::string_view("\xFF\xFE\x00\x01", 4), u"//4AAQ=="}};
    for (const auto& c : cases) EXPECT_EQ(QRLBase64::EncodeBase64(Bytes(c.data)), c.text);
    TBytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<Byte>(i));
    const String text = QRLBase64::EncodeBase64(all);
    // Each group of three bytes gives four characters and the last group is padded: 256 bytes make
    // 86 groups, hence 344 characters.
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(QRLBase64::DecodeBase64(text), all);
}

TEST(QRLBase64, DecodeSkipsWhatIsNotBase64) {
    struct Case {
        const char16_t* text;
        std::string_view data;
    } cases[] = {{u"YWJj", "abc"},   {u"YW Jj", "abc"}, {u"YWJj==", "abc"}, {u"YW\nJj", "abc"},
                 {u"YW\r\n\tJj", "abc"}, {u"YQ", "a"},   {u"YWI", "ab"},     {u"Y", ""},
                 {u"", ""},         {u"Y čW~Jj", "abc"}, {u"//4AAQ==", std::string_view("\xFF\xFE\x00\x01", 4)}};
    // Padding may be absent or surplus, and foreign characters are dropped. A lone "Y" carries
    // only six bits, less than a byte, so it yields nothing.
    for (const auto& c : cases) EXPECT_EQ(QRLBase64::DecodeBase64(c.text), Bytes(c.data)) << ToUtf8(c.text);
}

TEST(QRLBase64, StreamIsEncodedWholeAndKeepsItsPosition) {
    TBytesStream s(Bytes("abcdef"));
    // Position 4 lies inside the data: encoding from there would give only "ef", and a forgotten
    // restore would leave the position at 6.
    s.SetPosition(4);
    EXPECT_EQ(QRLBase64::EncodeBase64(&s), u"YWJjZGVm");
    EXPECT_EQ(s.Position(), 4);
    TMemoryStream empty;
    EXPECT_EQ(QRLBase64::EncodeBase64(&empty), u"");
    EXPECT_THROW(QRLBase64::EncodeBase64(static_cast<TStream*>(nullptr)), EAssertionFailed);
}

TEST_F(ByteStrings, BytesOfAndStringOf) {
    EXPECT_EQ(QRLString::BytesOf(u"A"), (TBytes{0x41, 0}));
    // The letter is U+010D and the low byte comes first, hence 0D 01.
    EXPECT_EQ(QRLString::BytesOf(u"č"), (TBytes{0x0D, 0x01}));
    EXPECT_EQ(QRLString::StringOf(TBytes{0x41, 0, 0x42, 0}), u"AB");
    EXPECT_EQ(QRLString::UnicodeStringOf(TBytes()), u"");
    // The emoji lies outside the basic plane and takes two UTF-16 units, so both halves must
    // survive the round trip.
    EXPECT_EQ(QRLString::StringOf(QRLString::BytesOf(u"Ťa\U0001F600")), u"Ťa\U0001F600");
    EXPECT_EQ(QRLString::ByteLength(String(u"abc")), 6);
    EXPECT_EQ(QRLString::ByteLength(RawByteString("abc")), 3);
    EXPECT_EQ(QRLString::ByteLength(AnsiString("\xE8\xE8")), 2);
}

TEST_F(ByteStrings, AnsiByteStrings) {
    // Every byte of code page 1250 survives, including the ones the code page leaves undefined.
    TBytes all;
    for (int i = 1; i < 256; ++i) all.push_back(static_cast<Byte>(i));
    const TQxAnsiString q = QRLString::QxAnsiStringOf(all);
    EXPECT_EQ(q.CodePage, 1250);
    EXPECT_EQ(QRLString::AnsiBytesOf(q), all);
    const AnsiString a = QRLString::AnsiStringOf(all);
    EXPECT_EQ(a.CodePage, DefaultSystemCodePage);
    EXPECT_EQ(QRLString::AnsiBytesOf(a), all);
    EXPECT_EQ(QRLString::AnsiBytesOf(RawByteString("\x01\xFF")), (TBytes{1, 0xFF}));

    // Only A to Z are lowered. The characters next to that range, @ and [, and the bytes above
    // 0x7F stay, whatever the code page.
    const AnsiString lower = QRLAnsiString::LowerCase(AnsiString("AbZ\xC8\x8A@[", 852));
    EXPECT_EQ(lower.Data, "abz\xC8\x8A@[");
    EXPECT_EQ(lower.CodePage, 852);
    EXPECT_EQ(QRLAnsiString::LowerCase(RawByteString("QX\xDD")), "qx\xDD");

    String s = u"ab";
    QRLString::SetLength(s, 4);
    // The length is given explicitly because a plain literal would end at its first zero and hide
    // the two added characters.
    EXPECT_EQ(s, String(u"ab\0\0", 4));
    QRLString::SetLength(s, -1);
    EXPECT_EQ(s, u"");
    AnsiString as("abc");
    QRLString::SetLength(as, 1);
    EXPECT_EQ(as.Data, "a");
}

TEST(QRLMem, CharacterBlocks) {
    Char* p = QRLMem::CharAllocMem(4);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 0);
    // Sizes passed to QRLMem count characters, while memcpy counts bytes: four characters of two
    // bytes are eight bytes.
    std::memcpy(p, u"abcd", 8);
    QRLMem::CharReallocMem(p, 8);
    EXPECT_EQ(String(p, 4), u"abcd");
    p[7] = u'x'; // the whole new size is usable
    QRLMem::CharReallocMem(p, 2);
    EXPECT_EQ(String(p, 2), u"ab");
    QRLMem::CharFreeMem(p, 2);

    Char* q = nullptr;
    QRLMem::CharGetMem(q, 3);
    ASSERT_NE(q, nullptr);
    q[2] = u'z';
    // Resizing to zero releases the block and sets the caller's pointer to null, so q can be
    // passed to CharGetMem again.
    QRLMem::CharReallocMem(q, 0);
    EXPECT_EQ(q, nullptr);
    QRLMem::CharGetMem(q, 1);
    QRLMem::CharFreeMem(q);
    EXPECT_EQ(QRLMem::CharAllocMem(0), nullptr);
    // A size whose byte count overflows is refused before anything is allocated.
    EXPECT_THROW(QRLMem::CharAllocMem(~NativeUInt(0)), EOutOfMemory);
}
