/*
 * Holds QRLPCharStringBuff to its rules for copying a String into a raw Char buffer and reading
 * one back. The copy takes a capacity in characters and writes no terminator, while reading stops
 * at the first zero, so the two fit together only when a zero already follows the text. MakeBuffer
 * provides that zero by allocating one cleared character more than asked, and its result is
 * released through FreeBuffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/iQRLPCharBuffers.h"

namespace {

using BInQRLPCharBuffers = QRLPCharStringBuff;
// None of the copied texts contains this value, so a single overwritten character shows.
constexpr Char cSentinel = 0xAAAA;

TEST(QRLPCharStringBuff, CopiesWithoutTerminator) {
    for (int extra : {0, 1, 5}) {
        const String text = u"Kelvára";
        // The buffer is one character longer than the capacity passed below, so even at an exact
        // fit (extra 0) a terminator written after the text would be noticed.
        std::vector<Char> buf(text.size() + extra + 1, cSentinel);
        EXPECT_EQ(BInQRLPCharBuffers::CopyStringToBuffer(text, buf.data(), Length(text) + extra), Length(text));
        EXPECT_EQ(String(buf.data(), text.size()), text);
        for (size_t i = text.size(); i < buf.size(); ++i) EXPECT_EQ(buf[i], cSentinel) << i; // nothing after it
    }
}

TEST(QRLPCharStringBuff, TooSmallBufferIsRefusedAndUntouched) {
    struct Case {
        String text;
        Integer capacity;
        const char16_t* message;
    };
    // The length is checked against the capacity before anything is written. That refuses even an
    // empty text at capacity -1, because 0 is more than -1.
    const Case cases[] = {
        {u"abcd", 3,
         u"Buffer pre zápis reťazca je príliš malý. Veľkosť buffera je 3 znakov. Pokus o zápis 4 znakov"},
        {u"a", 0, u"Buffer pre zápis reťazca je príliš malý. Veľkosť buffera je 0 znakov. Pokus o zápis 1 znakov"},
        {u"", -1, u"Buffer pre zápis reťazca je príliš malý. Veľkosť buffera je -1 znakov. Pokus o zápis 0 znakov"},
    };
    for (const Case& c : cases) {
        std::vector<Char> buf(8, cSentinel);
        try {
            BInQRLPCharBuffers::CopyStringToBuffer(c.text, buf.data(), c.capacity);
            ADD_FAILURE() << "no exception for capacity " << c.capacity;
        } catch (const BInQRLPCharBuffers::EQRLTooSmallBuffer& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.ClassName(), u"EQRLTooSmallBuffer");
            EXPECT_TRUE(e.InheritsFrom(Exception::StaticClassInfo()));
        }
        for (Char ch : buf) EXPECT_EQ(ch, cSentinel);
    }
}

TEST(QRLPCharStringBuff, NullBuffers) {
    EXPECT_EQ(BInQRLPCharBuffers::CopyStringToBuffer(u"", nullptr, 0), 0);
    EXPECT_EQ(BInQRLPCharBuffers::CopyStringToBuffer(u"", nullptr, 10), 0);
    // a missing buffer with a text is refused instead of written through
    EXPECT_THROW(BInQRLPCharBuffers::CopyStringToBuffer(u"ab", nullptr, 10), EArgumentException);
    EXPECT_EQ(BInQRLPCharBuffers::GetStringFormBuffer(nullptr), u"");
}

TEST(QRLPCharStringBuff, ReadsUpToTheFirstZero) {
    const Char raw[] = {u'a', u'b', 0, u'c', u'd', u'e', 0};
    EXPECT_EQ(BInQRLPCharBuffers::GetStringFormBuffer(raw), u"ab");
    EXPECT_EQ(BInQRLPCharBuffers::GetStringFormBuffer(u"žltý kôň"), u"žltý kôň");
}

TEST(QRLPCharStringBuff, MadeBuffersAreZeroFilledWithRoomForTheTerminator) {
    // A buffer for no characters still has one, the terminator, so it reads back as an empty text.
    Char* empty = BInQRLPCharBuffers::MakeBuffer(0);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(BInQRLPCharBuffers::GetStringFormBuffer(empty), u"");
    BInQRLPCharBuffers::FreeBuffer(empty);

    Char* buf = BInQRLPCharBuffers::MakeBuffer(4);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(buf[i], 0);
    EXPECT_EQ(BInQRLPCharBuffers::CopyStringToBuffer(u"abcd", buf, 4), 4);
    EXPECT_EQ(BInQRLPCharBuffers::GetStringFormBuffer(buf), u"abcd"); // the spare last character terminates it
    Char* const before = buf;
    BInQRLPCharBuffers::FreeBuffer(buf);
    EXPECT_EQ(buf, before); // the reference keeps its value

    EXPECT_THROW(BInQRLPCharBuffers::MakeBuffer(-1), EAssertionFailed);
}

} // namespace
