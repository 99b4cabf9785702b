/*
 * Checks how a byte stream becomes a sequence of code points: the byte order mark and the given
 * encoding choose a codec, the codec decodes from a window of the stream, and the reader keeps a
 * previous, a current and a look-ahead record with running positions. A test wraps its bytes with
 * StreamOf, puts a reader on them with ReaderOf and moves on with Next. The current record holds a
 * character only after the first Next, while the look-ahead is filled at construction. Errors in
 * the input surface as exceptions from Next, after which reading can go on. The stream has to
 * outlive its reader, which moves the stream's position back over unread bytes when it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/xmlsupport/Ucs4Reader.h"
#include "platform/xmlsupport/WideStringStream.h"

namespace {

std::unique_ptr<TBytesStream> StreamOf(const std::vector<Byte>& bytes) {
    auto s = std::make_unique<TBytesStream>(TBytes(bytes.begin(), bytes.end()));
    // The reader starts at the stream's current position, so the stream is put at its first byte
    // explicitly.
    s->SetPosition(0);
    return s;
}

std::unique_ptr<TUtilsUCS4Reader> ReaderOf(TStream* s, const String& encoding = String(), Integer bufSize = 4096) {
    // The last five arguments are the starting values of ByteCount, CharCount, CharsInLine,
    // TabsInLine and Line, in this order; lines count from 1, the rest from 0.
    return std::make_unique<TUtilsUCS4Reader>(s, bufSize, encoding, 0, 0, 0, 0, 1);
}

// All code points up to the end mark.
std::vector<UCS4Char> ReadAll(TUtilsUCS4Reader& r) {
    std::vector<UCS4Char> out;
    // The bound turns a reader that does not reach its end into a test failure instead of a hang.
    for (int guard = 0; guard < 10000; ++guard) {
        r.Next();
        // Eof speaks of the current record, so it is asked after Next and before the push; the end
        // mark stays out of the result.
        if (r.Eof()) return out;
        out.push_back(r.CurrentCharInfo().CodePoint);
    }
    ADD_FAILURE() << "no end";
    return out;
}

} // namespace

TEST(Ucs4Reader, ByteOrderMarkTable) {
    struct Case {
        std::vector<Byte> Bytes;
        TUtilsByteOrderMark Mark;
        Integer Length;
    };
    // Longer marks have to win over shorter ones: FF FE 00 00 begins with the UTF-16LE mark but is
    // a four-byte mark, while FF FE 41 00 yields just two bytes. A mark cut short, such as EF BB,
    // counts as none.
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF, 0x41}, bomUTF8, 3},
        {{0xFE, 0xFF, 0x00, 0x41}, bomUTF16BE, 2},
        {{0xFE, 0xFF}, bomUTF16BE, 2},
        {{0xFE, 0xFF, 0x00}, bomUTF16BE, 2},
        {{0xFF, 0xFE, 0x41, 0x00}, bomUTF16LE, 2},
        {{0xFF, 0xFE}, bomUTF16LE, 2},
        {{0xFF, 0xFE, 0x00, 0x00}, bomUCS4LE, 4},
        {{0x00, 0x00, 0xFE, 0xFF}, bomUCS4BE, 4},
        {{0x00, 0x00, 0xFF, 0xFE}, bomUCS4_2143, 4},
        {{0xFE, 0xFF, 0x00, 0x00}, bomUCS4_3412, 4},
        {{0x3C, 0x00, 0x3F, 0x00}, bomNone, 0}, // no guessing from "<?" in UTF-16
        {{0xEF, 0xBB}, bomNone, 0},
        {{}, bomNone, 0},
    };
    for (const Case& c : cases) {
        const TUtilsByteOrderMarkInfo& info =
            DetectByteOrderMark(c.Bytes.data(), static_cast<Integer>(c.Bytes.size()));
        EXPECT_EQ(info.Mark, c.Mark) << c.Bytes.size();
        EXPECT_EQ(info.Length, c.Length);
    }
}

TEST(Ucs4Reader, MarkChoosesTheCodecAndIsNotCounted) {
    struct Case {
        std::vector<Byte> Bytes;
        const char16_t* Codec;
    };
    // Every input is a mark followed by U+00E9 in the matching encoding. The digits in the last
    // two names show where the bytes lie: in 2143 order the value 00 00 00 E9 is stored as 00 00
    // E9 00.
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, u"UTF-8"},
        {{0xFE, 0xFF, 0x00, 0xE9}, u"UTF-16BE"},
        {{0xFF, 0xFE, 0xE9, 0x00}, u"UTF-16LE"},
        {{0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0xE9}, u"UCS-4BE"},
        {{0xFF, 0xFE, 0x00, 0x00, 0xE9, 0x00, 0x00, 0x00}, u"UCS-4LE"},
        {{0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0xE9, 0x00}, u"UCS-4-2143"},
        {{0xFE, 0xFF, 0x00, 0x00, 0x00, 0xE9, 0x00, 0x00}, u"UCS-4-3412"},
    };
    for (const Case& c : cases) {
        auto s = StreamOf(c.Bytes);
        auto r = ReaderOf(s.get());
        EXPECT_EQ(r->Codec()->Alias(), c.Codec);
        EXPECT_TRUE(r->HasByteOrderMark());
        EXPECT_TRUE(r->Bof());
        r->Next();
        EXPECT_EQ(r->CurrentCharInfo().CodePoint, 0xE9u) << ToUtf8(c.Codec);
        // Equal values show that the mark is left out of the count: in the UTF-8 case ByteCount is
        // 2 after the first character, not 5.
        EXPECT_EQ(r->CurrentCharInfo().ByteCount, r->CurrentCharInfo().Size);
        r->Next();
        EXPECT_TRUE(r->Eof());
    }
    // With neither a mark nor a given encoding the reader falls back to UTF-8.
    auto plain = StreamOf({0x41});
    auto r = ReaderOf(plain.get());
    EXPECT_EQ(r->Codec()->Alias(), u"UTF-8");
    EXPECT_FALSE(r->HasByteOrderMark());
}

TEST(Ucs4Reader, GivenEncodingAgainstTheMark) {
    struct Case {
        std::vector<Byte> Bytes;
        const char16_t* Encoding;
        const char16_t* Codec;   // nullptr: EConvertError expected
        bool MarkSkipped;
        UCS4Char First;
    };
    // A name with a fixed byte order must agree with the mark. UTF-16 behaves like UTF-16LE here
    // and refuses the mark FE FF, whereas the UCS-2 and UCS-4 names take their order from the mark
    // and are little-endian without one.
    const Case cases[] = {
        {{0xFF, 0xFE, 0x41, 0x00}, u"UTF-16", u"UTF-16LE", true, 'A'},
        {{0xFF, 0xFE, 0x41, 0x00}, u"utf-16le", u"UTF-16LE", true, 'A'},
        {{0xFF, 0xFE, 0x41, 0x00}, u"UTF-16BE", nullptr, false, 0},
        {{0xFE, 0xFF, 0x00, 0x41}, u"UTF-16LE", nullptr, false, 0},
        {{0xFE, 0xFF, 0x00, 0x41}, u"UTF-16", nullptr, false, 0},
        {{0xFE, 0xFF, 0x00, 0x41}, u"UCS-2", u"UCS-2BE", true, 'A'},
        {{0x41, 0x00}, u"ISO-10646-UCS-2", u"UCS-2LE", false, 'A'},
        {{0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41}, u"ISO-10646-UCS-4", u"UCS-4BE", true, 'A'},
        {{0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00}, u"csUCS4", u"UCS-4-3412", true, 'A'},
        {{0x41, 0x00, 0x00, 0x00}, u"UCS-4", u"UCS-4LE", false, 'A'},
        // a codec of another name reads the mark as text
        {{0xEF, 0xBB, 0xBF, 0x41}, u"ISO-8859-1", u"ISO-8859-1", false, 0xEF},
        // no codec of that name: the mark decides, else the default
        {{0xFF, 0xFE, 0x41, 0x00}, u"x-unknown", u"UTF-16LE", true, 'A'},
        {{0x41}, u"x-unknown", u"UTF-8", false, 'A'},
    };
    for (const Case& c : cases) {
        auto s = StreamOf(c.Bytes);
        if (!c.Codec) {
            try {
                // The constructor itself has to throw, before any Next; arriving at the next line
                // is the failure.
                ReaderOf(s.get(), c.Encoding);
                ADD_FAILURE() << ToUtf8(c.Encoding);
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), u"Specified input encoding does not match byte order mark.");
            }
            continue;
        }
        auto r = ReaderOf(s.get(), c.Encoding);
        EXPECT_EQ(r->Codec()->Alias(), c.Codec) << ToUtf8(c.Encoding);
        EXPECT_EQ(r->HasByteOrderMark(), c.MarkSkipped) << ToUtf8(c.Encoding);
        r->Next();
        EXPECT_EQ(r->CurrentCharInfo().CodePoint, c.First) << ToUtf8(c.Encoding);
    }
}

TEST(Ucs4Reader, PositionRecords) {
    // a CR LF b TAB c LF
    auto s = StreamOf({'a', 0x0D, 0x0A, 'b', 0x09, 'c', 0x0A});
    auto r = std::make_unique<TUtilsUCS4Reader>(s.get(), 4096, String(), 10, 100, 5, 2, 7);
    EXPECT_TRUE(r->Bof());
    // The first character is already decoded as look-ahead although the reader still stands at the
    // beginning.
    EXPECT_EQ(r->NextCharInfo().CodePoint, static_cast<UCS4Char>('a'));
    struct Expect {
        UCS4Char Cp;
        Int64 Bytes, Chars, Column, Line, Tabs;
        Cardinal Size;
    };
    // CR LF comes out as one line feed of Size 2: after 'a', bytes go from 11 to 13 but characters
    // from 101 to 102, the column and the tabs drop to 0 and the line rises from 7 to 8. A tab
    // adds one to both the column and the tab count. The end mark has Size 0 and leaves the bytes
    // at 17, yet still adds one character and one column.
    const Expect expected[] = {
        {'a', 11, 101, 6, 7, 2, 1},   {0x0A, 13, 102, 0, 8, 0, 2}, {'b', 14, 103, 1, 8, 0, 1},
        {0x09, 15, 104, 2, 8, 1, 1},  {'c', 16, 105, 3, 8, 1, 1},  {0x0A, 17, 106, 0, 9, 0, 1},
        {UCS4_END_MARK, 17, 107, 1, 9, 0, 0},
    };
    for (const Expect& e : expected) {
        r->Next();
        const TUtilsUCS4CharData& d = r->CurrentCharInfo();
        EXPECT_EQ(d.CodePoint, e.Cp);
        EXPECT_EQ(d.ByteCount, e.Bytes) << e.Cp;
        EXPECT_EQ(d.CharCount, e.Chars) << e.Cp;
        EXPECT_EQ(d.CharsInLine, e.Column) << e.Cp;
        EXPECT_EQ(d.Line, e.Line) << e.Cp;
        EXPECT_EQ(d.TabsInLine, e.Tabs) << e.Cp;
        EXPECT_EQ(d.Size, e.Size) << e.Cp;
    }
    EXPECT_TRUE(r->Eof());
    // Taken as a copy, so that the comparison after the next call is with the old values.
    const TUtilsUCS4CharData endRecord = r->CurrentCharInfo();
    r->Next(); // the end stays current
    EXPECT_TRUE(r->Eof());
    EXPECT_EQ(r->CurrentCharInfo().CharCount, endRecord.CharCount);
    // Next at the end must not push the end mark into the previous record; the last line feed
    // stays there.
    EXPECT_EQ(r->PreviousCharInfo().CodePoint, 0x0Au);
}

TEST(Ucs4Reader, MatchSkipNextAndReset) {
    auto s = StreamOf({'<', '?', 'x', 'm', 'l', ' ', ' ', '\t', 'v'});
    auto r = ReaderOf(s.get());
    EXPECT_TRUE(r->Match(u"<?xml"));
    // Two spaces and a tab are skipped, and the first character outside the set becomes the
    // current one, not the look-ahead.
    EXPECT_EQ(r->SkipNext(u" \t"), 3);
    EXPECT_EQ(r->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('v'));
    EXPECT_EQ(r->SkipNext(u" "), 0); // advances once, to the end
    EXPECT_TRUE(r->Eof());
    r->Reset();
    EXPECT_TRUE(r->Bof());
    EXPECT_FALSE(r->Match(u"<?XML")); // exact case; the differing character is consumed
    EXPECT_EQ(r->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('x'));
    r->Reset();
    r->Match(u"<?xml");
    // Five bytes are consumed after the match, so Reset now returns to the space behind "<?xml"
    // instead of the start.
    r->SetResetPosition(r->ConsumedBytes());
    r->Reset();
    EXPECT_EQ(ReadAll(*r), (std::vector<UCS4Char>{' ', ' ', '\t', 'v'}));
}

TEST(Ucs4Reader, BufferSizesGiveTheSameTextAndGiveBackUnreadBytes) {
    // Holds characters of one to four bytes and a lone CR, which is expected as a line feed. C5 A0
    // gives 5 * 64 + 32 = 0x160.
    const std::vector<Byte> bytes = {0xC5, 0xA0, 'a', 0x0D, 'b', 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80};
    const std::vector<UCS4Char> expected = {0x160, 'a', 0x0A, 'b', 0x20AC, 0x1F600};
    // Size 0 reads without a buffer; the small sizes cut characters at the window's edge. A window
    // of 3 first takes C5 A0 'a' and next 0D 'b' E2, leaving the rest of the euro sign for later.
    for (Integer bufSize : {0, 1, 2, 3, 5, 4096}) {
        auto s = StreamOf(bytes);
        {
            auto r = ReaderOf(s.get(), String(), bufSize);
            EXPECT_EQ(ReadAll(*r), expected) << bufSize;
        }
        EXPECT_EQ(s->Position(), static_cast<Int64>(bytes.size())) << bufSize;
    }
    // the stream is read from its current position; the reader gives back what it read ahead
    auto s = StreamOf({'x', 'y', 'a', 'b', 'c', 'd'});
    s->SetPosition(2);
    {
        auto r = ReaderOf(s.get(), String(), 4096);
        r->Next();
        EXPECT_EQ(r->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('a'));
    }
    // Reading began at 2 and two characters were decoded, so the position is 4, although the
    // window had room for all the bytes.
    EXPECT_EQ(s->Position(), 4); // 'a' current, 'b' look-ahead
}

TEST(Ucs4Reader, UndecodableBytesRaiseOnceAndReadingGoesOn) {
    auto s = StreamOf({'a', 0xFF, 'b'});
    auto r = ReaderOf(s.get());
    r->Next();
    EXPECT_EQ(r->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('a'));
    // The bad byte must not look like the end, or a caller testing the look-ahead would stop
    // before the error is raised.
    EXPECT_NE(r->NextCharInfo().CodePoint, UCS4_END_MARK);
    try {
        r->Next();
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Invalid UTF-8 encoding");
    }
    // The failed Next leaves the current record as it was but gets past the bad byte, so the
    // following Next delivers 'b'.
    EXPECT_EQ(r->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('a'));
    r->Next();
    EXPECT_EQ(r->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('b'));
    r->Next();
    EXPECT_TRUE(r->Eof());

    // an undecodable first byte does not fail the construction; the first Next reports it
    auto bad = StreamOf({0x80});
    auto r2 = ReaderOf(bad.get());
    EXPECT_THROW(r2->Next(), EConvertError);
    r2->Next();
    EXPECT_TRUE(r2->Eof());
}

// Reads to the end, going on after each encoding error (which must carry AMessage); the characters read go to
// AGot, the number of errors is the answer.
template <class TReader> int ReadAllCountingErrors(TReader& AReader, const String& AMessage, std::vector<UCS4Char>& AGot) {
    int errors = 0;
    for (int guard = 0; guard < 100; ++guard) {
        try {
            AReader.Next();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), AMessage);
            ++errors;
            // After an error the current record is still the character before it; going on to the
            // push would store that one twice.
            continue;
        }
        if (AReader.Eof()) break;
        AGot.push_back(AReader.CurrentCharInfo().CodePoint);
    }
    return errors;
}

TEST(Ucs4Reader, ALoneHighSurrogateKeepsTheCharacterAfterIt) {
    // "<a>x", U+D800 alone, "y</a>" in UTF-16LE, through a window of each size
    std::vector<Byte> bytes;
    for (char16_t u : std::u16string(u"<a>x\xD800y</a>")) {
        // Low byte first: U+D800 becomes 00 D8, followed by 79 00 for the 'y'.
        bytes.push_back(static_cast<Byte>(u & 0xFF));
        bytes.push_back(static_cast<Byte>(u >> 8));
    }
    for (Integer bufSize : {0, 1, 3, 9, 4096}) {
        auto s = StreamOf(bytes);
        auto r = ReaderOf(s.get(), u"UTF-16LE", bufSize);
        std::vector<UCS4Char> got;
        const int errors = ReadAllCountingErrors(*r, u"Invalid UTF-16LE encoding", got);
        // The decoder must look at the 'y' to find that no low surrogate follows, and then must
        // not swallow it.
        EXPECT_EQ(errors, 1) << bufSize;
        EXPECT_EQ(got, (std::vector<UCS4Char>{'<', 'a', '>', 'x', 'y', '<', '/', 'a', '>'})) << bufSize;
    }
}

TEST(Ucs4Reader, ABrokenUTF8SequenceKeepsTheMarkupAfterIt) {
    // "<a>", a lead byte without its follower, "</a>", a sequence cut after two of three bytes, "<b/>",
    // through a window of each size
    const std::vector<Byte> bytes = {'<', 'a', '>', 0xC3, '<', '/', 'a', '>', 0xE2, 0x82, '<', 'b', '/', '>'};
    for (Integer bufSize : {0, 1, 2, 3, 5, 9, 4096}) {
        auto s = StreamOf(bytes);
        auto r = ReaderOf(s.get(), u"UTF-8", bufSize);
        std::vector<UCS4Char> got;
        const int errors = ReadAllCountingErrors(*r, u"Invalid UTF-8 encoding", got);
        // E2 82 counts as one error, not one per byte, and C3 is the other. In both places the '<'
        // that breaks the sequence is read again as a character.
        EXPECT_EQ(errors, 2) << bufSize;
        EXPECT_EQ(got, (std::vector<UCS4Char>{'<', 'a', '>', '<', '/', 'a', '>', '<', 'b', '/', '>'})) << bufSize;
    }
}

TEST(Ucs4Reader, ARealU009CIsAnErrorNotTheEnd) {
    // C2 9C is well-formed UTF-8 for 2 * 64 + 28 = 0x9C. The reader refuses that character and
    // continues with 'b'.
    auto s = StreamOf({'a', 0xC2, 0x9C, 'b'});
    auto r = ReaderOf(s.get());
    r->Next();
    EXPECT_THROW(r->Next(), EConvertError);
    r->Next();
    EXPECT_EQ(r->CurrentCharInfo().CodePoint, static_cast<UCS4Char>('b'));
}

TEST(Ucs4Reader, FailuresOfItsOwn) {
    try {
        ReaderOf(nullptr);
        ADD_FAILURE();
    } catch (const EUtilsUCS4ReaderException& e) {
        EXPECT_EQ(e.Message(), u"Stream not specified.");
    }
    // any byte input reads to its end without an overread
    std::vector<Byte> noise;
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same noise on every
    // run. The bytes come from bits 16 to 23 because the low bits of such a generator repeat
    // quickly.
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245 + 12345;
        noise.push_back(static_cast<Byte>(x >> 16));
    }
    for (const char16_t* enc : {u"", u"UTF-16BE", u"UCS-4-2143", u"UCS-2", u"windows-1250", u"US-ASCII"}) {
        auto s = StreamOf(noise);
        // A window of 7 is no multiple of 2 or 4, so wider characters keep falling across its
        // edge.
        auto r = ReaderOf(s.get(), enc, 7);
        int steps = 0;
        // If every Next uses up at least one byte, 3000 bytes take far fewer than 10000 steps; the
        // limit catches a reader stuck on one error.
        while (!r->Eof() && steps < 10000) {
            try {
                r->Next();
            } catch (const EConvertError&) {
            }
            ++steps;
        }
        EXPECT_TRUE(r->Eof()) << ToUtf8(enc);
    }
}

TEST(WideStringStream, HoldsUtf16LittleEndian) {
    TUtilsWideStringStream s(u"A\u0160");
    EXPECT_EQ(s.Size(), 4);
    EXPECT_EQ(s.Position(), 0);
    Byte b[4];
    s.ReadBuffer(b, 4);
    EXPECT_EQ(std::vector<Byte>(b, b + 4), (std::vector<Byte>{0x41, 0, 0x60, 0x01}));
    // The string is still complete after the bytes have been read out.
    EXPECT_EQ(s.DataString(), u"A\u0160");
}
