/*
 * Pins the exact behaviour of the stream classes: record bytes, read and write sizes, positions,
 * error types and ownership. Small subclasses of TQRLMemoryStream act as probes that expose
 * protected fields, log how many bytes each call moved, or cap what a target accepts. Many tests
 * run a table of cases, prepare a stream at a chosen position, call one helper and then compare
 * content, position and logged calls. Positions matter throughout, since some helpers work from
 * the current one while others cover the whole stream. Expected chunk sizes and capacities are
 * literal numbers, so a change to a buffer or growth rule shows up here.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Filer.h"
#include "system/QxClasses.h"
#include "system/iQRLStreams.h"
#include "system/uHelperTStream.h"
#include "system/uQRLMemoryStream.h"
#include "system/uQRLWriteBufferedStream.h"
#include "TestTempFolder.h"

namespace {

// Gives a test its own folder and removes it with all content at scope end, also when an ASSERT
// leaves the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name into the buffer it is given, so the template must be a
        // writable local string.
        std::string tmpl = TestTempTemplate("kbstreams");
        fPath = FromUtf8(mkdtemp(tmpl.data()));
    }
    ~TempDir() { std::system(("rm -rf '" + ToUtf8(fPath) + "'").c_str()); }
    // The slash is added even for an empty name, so dir / u"" yields the folder path with a
    // trailing slash.
    String operator/(const String& name) const { return fPath + u"/" + name; }

private:
    String fPath;
};

// Reads through std::ifstream so that file results are checked independently of the classes under
// test. A file that cannot be opened also yields an empty string, so comparing with "" does not
// prove that the file exists.
std::string ReadFileBytes(const String& path) {
    std::ifstream f(ToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TBytes Pattern(size_t n) {
    TBytes b(n);
    // Gives 3, 10, 17 and so on, wrapping at 256: i = 37 makes 262, stored as 6. As 7 is odd,
    // values repeat only after 256 bytes, so data shifted by less than that does not match.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// Exposes the protected state the growth rules are about.
class TProbeStream : public TQRLMemoryStream {
public:
    using TQRLMemoryStream::TQRLMemoryStream;
    // Allocated room, which Size does not reveal: a single written byte already gives 8192.
    Integer Capacity() const { return FCapacity; }
    Int64 Pos() const { return FPosition; }
};

// Records what every Read answered; optionally claims a size larger than its content.
class TRecordingStream : public TQRLMemoryStream {
public:
    using TQRLMemoryStream::TQRLMemoryStream;
    std::vector<Int64> reads;
    // Added to Size only; Read still stops at the real content, which creates a stream that
    // promises more than it delivers.
    Int64 extraSize = 0;
    Int64 Read(void* buffer, Int64 count) override {
        const Int64 n = TQRLMemoryStream::Read(buffer, count);
        // Logs the answer, not the requested count, so short reads and a final 0 are visible to
        // the test.
        reads.push_back(n);
        return n;
    }
    Int64 Size() override { return TQRLMemoryStream::Size() + extraSize; }
};

// Takes at most Limit bytes in all, records each write; tells when it is freed.
class TTargetStream : public TQRLMemoryStream {
public:
    // A negative limit means no limit. The flag behind freed is written in the destructor, so it
    // must outlive the stream.
    explicit TTargetStream(bool* freed = nullptr, Int64 limit = -1) : fFreed(freed), fLimit(limit) {}
    ~TTargetStream() override {
        if (fFreed) *fFreed = true;
    }
    std::vector<Int64> writes;
    Int64 Write(const void* buffer, Int64 count) override {
        // The limit applies to the total size, not to one call: with limit 5, a first write of 7
        // bytes is cut to 5 and the next one to 0.
        if (fLimit >= 0) count = std::min(count, fLimit - Size());
        writes.push_back(count);
        return TQRLMemoryStream::Write(buffer, count);
    }

private:
    bool* fFreed;
    Int64 fLimit;
};

// Returns the text of the expected exception. Another exception type passes through and fails the
// test, while no exception gives a marker text that matches no expected message. E cannot be
// deduced, so the caller has to name it.
template <class E> String MessageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const E& e) {
        return e.Message();
    }
    return u"<no exception>";
}

} // namespace

// ---- length-prefixed strings

TEST(StreamHelper, StringRecordsHaveTheDocumentedBytes) {
    // A record is a 4-byte little-endian length followed by the text. The length counts UTF-16
    // units in the plain form and bytes in the UTF-8 form: U+1F600 has length 2 (D83D DE00, four
    // bytes) in the first and 4 in the second.
    struct Case {
        String text;
        bool utf8;
        TBytes bytes;
    } cases[] = {
        {u"", false, {0, 0, 0, 0}},
        {u"AB", false, {2, 0, 0, 0, 0x41, 0, 0x42, 0}},
        {u"\U0001F600", false, {2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}},
        {u"", true, {0, 0, 0, 0}},
        {u"é", true, {2, 0, 0, 0, 0xC3, 0xA9}},
        {u"\U0001F600", true, {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}},
    };
    for (const auto& c : cases) {
        TQRLMemoryStream s;
        s.Write(u"#", 1); // records start at the current position
        c.utf8 ? TStreamHelper::WriteUTF8String(&s, c.text) : TStreamHelper::WriteString(&s, c.text);
        TBytes written = s.ToBytes();
        // Drops the filler byte so that only the record is compared.
        written.erase(written.begin());
        EXPECT_EQ(written, c.bytes) << ToUtf8(c.text);
        s.SetPosition(1);
        EXPECT_EQ(c.utf8 ? TStreamHelper::ReadUTF8String(&s) : TStreamHelper::ReadString(&s), c.text);
        // The reader must consume exactly the record, or a following one would be read from the
        // wrong place.
        EXPECT_EQ(s.Position(), s.Size());
    }
}

TEST(StreamHelper, ARecordCutAnywhereRaisesAndLeavesThePosition) {
    TQRLMemoryStream whole;
    whole.Write("#", 1);
    TStreamHelper::WriteString(&whole, u"Ahoj");
    // Here 13: one filler byte, a 4-byte length and four UTF-16 units of 2 bytes each.
    const Int64 second = whole.Position();
    TStreamHelper::WriteUTF8String(&whole, u"é€x");
    const TBytes all = whole.ToBytes();
    // Tries every cut from 1 to 22 of the 23 bytes, so a break falls inside each length field and
    // inside each text.
    for (size_t cut = 1; cut < all.size(); ++cut) {
        TQRLMemoryStream s(TBytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cut)));
        s.SetPosition(1);
        // From cut 13 on, the first record is complete and must still read well; the failure then
        // belongs to the second. A failed read has to return to the start of its own record, 1 or
        // 13, not to the start of the stream.
        const bool utf8 = static_cast<Int64>(cut) >= second;
        if (utf8) {
            EXPECT_EQ(TStreamHelper::ReadString(&s), u"Ahoj");
            EXPECT_THROW(TStreamHelper::ReadUTF8String(&s), EReadError) << cut;
        } else {
            EXPECT_THROW(TStreamHelper::ReadString(&s), EReadError) << cut;
        }
        EXPECT_EQ(s.Position(), utf8 ? second : 1) << cut;
    }
}

TEST(StreamHelper, RecordsFollowEachOtherAndNonPositiveLengthsReadEmpty) {
    TQRLMemoryStream s;
    TStreamHelper::WriteString(&s, u"Žluťoučký kůň");
    TStreamHelper::WriteUTF8String(&s, u"úpěl ďábelské ódy");
    // Written twice, once for each reader. A length of -1 consumes just its four bytes, so the
    // record behind it stays readable.
    const Integer minusOne = -1;
    s.WriteBuffer(&minusOne, 4);
    s.WriteBuffer(&minusOne, 4);
    TStreamHelper::WriteString(&s, u"koniec");
    s.SetPosition(0);
    EXPECT_EQ(TStreamHelper::ReadString(&s), u"Žluťoučký kůň");
    EXPECT_EQ(TStreamHelper::ReadUTF8String(&s), u"úpěl ďábelské ódy");
    const Int64 before = s.Position();
    EXPECT_EQ(TStreamHelper::ReadString(&s), u"");
    EXPECT_EQ(s.Position(), before + 4);
    EXPECT_EQ(TStreamHelper::ReadUTF8String(&s), u"");
    EXPECT_EQ(TStreamHelper::ReadString(&s), u"koniec");
}

TEST(StreamHelper, ShortOrDamagedRecordsRaiseReadError) {
    // a length beyond the data (also a huge one) raises instead of allocating or inventing text
    for (Integer length : {5, 0x7FFFFFFF}) {
        // For the plain form the length is doubled to get bytes: 0x7FFFFFFF becomes 4294967294,
        // beyond a signed 32-bit value, so the check must not wrap. For UTF-8, length 5 is just
        // one byte more than the four present.
        for (bool utf8 : {false, true}) {
            TQRLMemoryStream s;
            s.WriteBuffer(&length, 4);
            s.WriteBuffer("abcd", 4);
            s.SetPosition(0);
            EXPECT_THROW(utf8 ? TStreamHelper::ReadUTF8String(&s) : TStreamHelper::ReadString(&s), EReadError);
        }
    }
    TQRLMemoryStream s(TBytes{1, 0});
    EXPECT_THROW(TStreamHelper::ReadString(&s), EReadError); // not even the length
}

// ---- QRLStream

TEST(QRLStream, CopyGrowsItsChunksAndHonoursTheCount) {
    // Chunks start at 256 and grow fourfold: 256 + 1024 + 4096 + 16384 + 65536 = 87296, leaving
    // 12704 of 100000. Count 0 means up to the end of the source. A read shorter than requested
    // ends the copy, but with exactly 256 bytes the first chunk is full, so a further read
    // answering 0 is needed to notice the end.
    struct Case {
        size_t size;
        Int64 start, count, expected;
        std::vector<Int64> reads;
    } cases[] = {
        {100000, 0, 0, 100000, {256, 1024, 4096, 16384, 65536, 12704}},
        {1000, 0, 300, 300, {256, 44}},
        {1000, 0, 0, 1000, {256, 744}},
        {256, 0, 0, 256, {256, 0}},
        {1000, 900, 0, 100, {100}},
        {1000, 0, 5000, 1000, {256, 744}},
        {70000, 0, 70000, 70000, {256, 1024, 4096, 16384, 48240}},
        {0, 0, 0, 0, {0}},
    };
    for (const auto& c : cases) {
        const TBytes data = Pattern(c.size);
        TRecordingStream src(data);
        src.SetPosition(c.start);
        // The destination already holds one byte and stands behind it, which proves that the copy
        // writes at the current position and keeps what comes before.
        TQRLMemoryStream dst(TBytes{9});
        dst.SetPosition(1);
        EXPECT_EQ(QRLStream::Copy(&src, &dst, c.count), c.expected) << c.size << "/" << c.count;
        EXPECT_EQ(src.reads, c.reads) << c.size << "/" << c.count;
        TBytes expected{9};
        expected.insert(expected.end(), data.begin() + c.start, data.begin() + c.start + c.expected);
        EXPECT_EQ(dst.ToBytes(), expected);
    }
}

TEST(QRLStream, CopyRaisesWhenTheDestinationTakesFewerBytes) {
    TQRLMemoryStream src(Pattern(1000));
    // The first chunk of 256 fits; the second brings 744 bytes but finds room for 244, and that
    // short write must raise.
    TTargetStream dst(nullptr, 500);
    EXPECT_THROW(QRLStream::Copy(&src, &dst, 0), EWriteError);
}

TEST(QRLStream, CopyThroughReaderAndWriter) {
    const TBytes data = Pattern(5000);
    {
        TQRLMemoryStream src(data);
        TReader reader(&src, 100);
        uint8_t first[3];
        // Makes the reader fetch ahead into its buffer, so the source position no longer tells
        // where the reader stands. The copy has to continue at byte 3 through the reader, not
        // through the source.
        reader.Read(first, 3);
        TQRLMemoryStream dst;
        EXPECT_EQ(QRLStream::CopyFromReader(&reader, &dst, 4000), 4000);
        EXPECT_EQ(dst.ToBytes(), TBytes(data.begin() + 3, data.begin() + 4003));
        // Unlike in Copy, a count of 0 copies nothing here instead of everything.
        EXPECT_EQ(QRLStream::CopyFromReader(&reader, &dst, 0), 0);
        EXPECT_EQ(QRLStream::CopyFromReader(&reader, &dst, -5), 0);
        EXPECT_THROW(QRLStream::CopyFromReader(&reader, &dst, 2000), EReadError); // 997 left
        reader.FlushBuffer();
    }
    {
        TQRLMemoryStream src(data);
        TQRLMemoryStream dst;
        {
            TWriter writer(&dst, 64);
            // These bytes still wait in the 64-byte buffer when the copy starts. They must come
            // out first, and the returned 5000 does not include them.
            writer.Write("ab", 2);
            EXPECT_EQ(QRLStream::CopyToWriter(&src, &writer, 0), 5000);
            // The tail of the copy may still be in the writer, so it must be flushed before dst is
            // compared.
            writer.FlushBuffer();
        }
        TBytes expected{'a', 'b'};
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(dst.ToBytes(), expected);
    }
}

TEST(QRLStream, EqualComparesWholeStreamsFromTheStart) {
    const TBytes data = Pattern(1000);
    TBytes lastDiffers = data;
    lastDiffers.back() ^= 1;
    TBytes firstDiffers = data;
    firstDiffers.front() ^= 1;
    // Block 7 does not divide 1000 (142 blocks and 6 bytes), so the changed last byte lies in a
    // partial block. Block 4096 is larger than the whole stream.
    struct Case {
        TBytes a, b;
        Integer block;
        bool equal;
    } cases[] = {
        {{}, {}, 16, true},
        {data, data, 7, true},
        {data, data, 4096, true},
        {data, lastDiffers, 7, false},
        {data, firstDiffers, 1000, false},
        {data, TBytes(data.begin(), data.end() - 1), 16, false},
    };
    for (const auto& c : cases) {
        TQRLMemoryStream a(c.a), b(c.b);
        a.SetPosition(static_cast<Int64>(c.a.size()) / 2); // positions do not matter
        EXPECT_EQ(QRLStream::Equal(&a, &b, c.block), c.equal) << c.a.size() << "/" << c.block;
    }
    // a stream that reports more than it holds ends the comparison instead of looping
    TRecordingStream a(data), b(data);
    // Both claim 1010 bytes but hold 1000, so the size check passes and the reads run dry. The
    // answer is false although the real bytes agree.
    a.extraSize = b.extraSize = 10;
    EXPECT_FALSE(QRLStream::Equal(&a, &b, 64));
    // Reading both sides in turn from one shared position would compare bytes 0 to 15 with 16 to
    // 31 and find a difference, so this case needs its own handling.
    TQRLMemoryStream self(data);
    EXPECT_TRUE(QRLStream::Equal(&self, &self, 16)); // one stream is equal to itself
    TQRLMemoryStream x;
    // The block size is checked even when both arguments are the same empty stream.
    EXPECT_THROW(QRLStream::Equal(&x, &x, 0), EAssertionFailed);
}

TEST(QRLStream, ReadBytesKeepsThePosition) {
    TQRLMemoryStream s(TBytes{1, 2, 3, 4, 5});
    s.SetPosition(4);
    EXPECT_EQ(QRLStream::ReadBytes(&s, 1, 3, true), (TBytes{2, 3, 4}));
    // The last argument decides about a short result: false returns the two bytes that exist, true
    // raises for the same range. The position stays at 4 even after the exception.
    EXPECT_EQ(QRLStream::ReadBytes(&s, 3, 10, false), (TBytes{4, 5}));
    EXPECT_EQ(QRLStream::ReadBytes(&s, 0, 0, true), TBytes());
    EXPECT_THROW(QRLStream::ReadBytes(&s, 3, 10, true), EReadError);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(QRLStream::ReadBytes(&s), (TBytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.Position(), 4);
    QRLStream::WriteBytes(&s, TBytes());
    EXPECT_EQ(s.Size(), 5);
    // Writing happens at position 4, so 8 replaces the 5 and 9 extends the stream.
    QRLStream::WriteBytes(&s, TBytes{8, 9});
    EXPECT_EQ(s.ToBytes(), (TBytes{1, 2, 3, 4, 8, 9}));
}

TEST(QRLStream, NilStreamsAreAssertions) {
    const String msg = MessageOf<EAssertionFailed>([] { QRLStream::ContainsUTF16(nullptr); });
    // rfind with start 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(msg.rfind(u"Assertion failure", 0), 0u) << ToUtf8(msg);
    EXPECT_NE(msg.find(u"iQRLStreams"), String::npos);
    EXPECT_THROW(QRLStream::WriteBytes(nullptr, TBytes{1}), EAssertionFailed);
    EXPECT_THROW(QRLStream::ReadBytes(nullptr, 0, 1, true), EAssertionFailed);
    EXPECT_THROW(TStreamHelper::ReadString(nullptr), EAssertionFailed);
}

TEST(QRLStream, CodePageTexts) {
    struct Case {
        Integer codePage;
        String text;
        TBytes bytes;
    } cases[] = {
        {1250, u"čŽ", {0xE8, 0x8E}},
        {65001, u"č", {0xC4, 0x8D}},
        {1200, u"A", {0x41, 0x00}},
        {895, u"č", {0x87}},
    };
    for (const auto& c : cases) {
        TQRLMemoryStream s;
        QRLStream::WriteString(&s, c.text, c.codePage);
        EXPECT_EQ(s.ToBytes(), c.bytes) << c.codePage;
        // Nothing rewinds the stream between writing and reading, so the helpers themselves must
        // return to its start. Reading ends at the end of the stream.
        EXPECT_EQ(QRLStream::ReadString(&s, c.codePage), c.text);
        EXPECT_EQ(s.Position(), s.Size());
    }
    TQRLMemoryStream bom(TBytes{0xEF, 0xBB, 0xBF, 0x41});
    EXPECT_EQ(QRLStream::ReadString(&bom, 65001), u"\uFEFFA"); // a mark is text here
    TQRLMemoryStream s;
    EXPECT_THROW(QRLStream::WriteString(&s, u"x", 12345), Exception);
}

TEST(QRLStream, ContainsUTF16ReadsTheMarkAndKeepsThePosition) {
    // The mark counts only as the first two bytes: FF FE is little-endian, FE FF big-endian. A
    // lone FF is too short, and a mark at offset 1 is ignored.
    struct Case {
        TBytes bytes;
        bool contains, littleEndian;
    } cases[] = {
        {{0xFF, 0xFE, 0x41, 0x00}, true, true},
        {{0xFE, 0xFF}, true, false},
        {{0xEF, 0xBB, 0xBF}, false, false},
        {{0xFF}, false, false},
        {{}, false, false},
        {{0x41, 0xFF, 0xFE}, false, false},
    };
    for (const auto& c : cases) {
        TQRLMemoryStream s(c.bytes);
        s.SetPosition(1);
        // Starts with the opposite of the table value, so a found mark must really write the flag.
        bool le = !c.littleEndian; // unchanged unless a mark is found
        EXPECT_EQ(QRLStream::ContainsUTF16(&s, le), c.contains);
        EXPECT_EQ(le, c.contains ? c.littleEndian : !c.littleEndian);
        EXPECT_EQ(QRLStream::ContainsUTF16(&s), c.contains);
        EXPECT_EQ(s.Position(), 1);
    }
}

TEST(QRLStream, ConvertEncodingRewritesTheWholeStream) {
    TQRLMemoryStream s;
    QRLStream::WriteString(&s, u"Žltý kôň", 1250);
    // The text grows from 8 to 12 bytes, as four of its letters take two bytes in UTF-8.
    // Converting back must therefore cut off 4 bytes.
    QRLStream::ConvertEncoding(&s, 1250, 65001);
    EXPECT_EQ(QRLStream::ReadString(&s, 65001), u"Žltý kôň");
    EXPECT_EQ(s.Position(), s.Size());
    QRLStream::ConvertEncoding(&s, 65001, 1250); // shorter: the old tail must go
    EXPECT_EQ(s.ToBytes(), TBytes({0x8E, 'l', 't', 0xFD, ' ', 'k', 0xF4, 0xF2}));
    // The target code page has to be rejected before the stream is emptied or rewritten.
    EXPECT_THROW(QRLStream::ConvertEncoding(&s, 1250, 12345), Exception);
    EXPECT_EQ(s.Size(), 8); // nothing lost when the code page is unknown
}

// ---- TQRLMemoryStream

TEST(QRLMemoryStream, GrowsInSteps) {
    // Braces are needed here: with parentheses this line would declare a function instead of an
    // object.
    TProbeStream empty{TBytes()};
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Position(), 0);

    // Capacity is rounded up to multiples of 8192: 8192 bytes still fit one step, 8193 need two,
    // and 20000 need three, 24576.
    struct Case {
        Int64 count;
        Integer capacity;
    } cases[] = {{1, 8192}, {8192, 8192}, {8193, 16384}, {20000, 24576}};
    for (const auto& c : cases) {
        TProbeStream s;
        const TBytes data = Pattern(static_cast<size_t>(c.count));
        EXPECT_EQ(s.Write(data.data(), c.count), c.count);
        EXPECT_EQ(s.Capacity(), c.capacity) << c.count;
        EXPECT_EQ(s.ToBytes(), data);
    }
    TProbeStream fromBytes(TBytes{1, 2, 3});
    EXPECT_EQ(fromBytes.Position(), 0);
    // Memory taken from a byte array is not rounded up; the steps apply once a write has to grow
    // it.
    EXPECT_EQ(fromBytes.Capacity(), 3);
    // A stream made from bytes starts at 0, so without this seek the write would replace the three
    // bytes instead of following them.
    fromBytes.Seek(0, soEnd);
    fromBytes.WriteBuffer(Pattern(10000).data(), 10000);
    EXPECT_EQ(fromBytes.Size(), 10003);
}

TEST(QRLMemoryStream, SetSizeClearAndPositions) {
    TProbeStream s(Pattern(20));
    s.SetPosition(10);
    // Size 0 releases the memory, and the position, which was 10, is pulled back to 0.
    s.SetSize(0);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
    EXPECT_EQ(s.Position(), 0);

    TProbeStream t(TBytes{1, 2, 3});
    t.SetPosition(2);
    t.SetSize(Integer(6)); // growing keeps the position; new bytes are zero
    EXPECT_EQ(t.Position(), 2);
    EXPECT_EQ(t.ToBytes(), (TBytes{1, 2, 3, 0, 0, 0}));
    t.Clear();
    EXPECT_EQ(t.Size(), 0);
    EXPECT_EQ(t.Capacity(), 0);
    EXPECT_THROW(t.SetSize(Int64(-1)), EStreamError);
    // The cast comes before the shift because the result, 3221225472, does not fit an int. It is
    // also above the largest 32-bit size, so the stream must refuse it.
    EXPECT_THROW(t.SetSize(Int64(3) << 30), EStreamError);
}

TEST(QRLMemoryStream, SeekingAwayReadsNothingAndWritingThereFillsTheGapWithZeros) {
    TQRLMemoryStream s(Pattern(10));
    // Seeking past the end is allowed and changes no size; the write that follows does, from 10 to
    // 103 with 90 zeros between.
    EXPECT_EQ(s.Seek(100, soBeginning), 100);
    uint8_t buf[4];
    EXPECT_EQ(s.Read(buf, 4), 0);
    EXPECT_EQ(s.Write("xyz", 3), 3);
    EXPECT_EQ(s.Size(), 103);
    const TBytes all = s.ToBytes();
    EXPECT_EQ(TBytes(all.begin() + 10, all.begin() + 100), TBytes(90, 0));
    // The write left the position at 103, so going back 200 gives -97. Negative positions are
    // accepted by Seek, but Read and Write move nothing there; WriteBuffer turns that 0 into an
    // exception.
    EXPECT_EQ(s.Seek(-200, soCurrent), -97);
    EXPECT_EQ(s.Read(buf, 4), 0);
    EXPECT_EQ(s.Write("a", 1), 0);
    EXPECT_THROW(s.WriteBuffer("a", 1), EWriteError);
    EXPECT_EQ(s.Seek(-3, soEnd), 100);
    EXPECT_EQ(s.Read(buf, -1), 0);
    EXPECT_EQ(s.Read(buf, 4), 3);
}

TEST(QRLMemoryStream, PositionsFarOutWriteNothing) {
    TQRLMemoryStream s(Pattern(10));
    // One more byte passes the 32-bit range at the first position and overflows 64 bits at the
    // second, while the third stays inside 64 bits. The test for room has to hold in all three
    // cases without relying on a wrapped sum.
    for (const Int64 far : {Int64(INT32_MAX), INT64_MAX, INT64_MAX - 5}) {
        s.Seek(far, soBeginning);
        EXPECT_EQ(s.Write("x", 1), 0) << far;
        EXPECT_EQ(s.Size(), 10);
    }
    // the position wraps as a native integer does; it is not a range error
    s.Seek(INT64_MAX, soBeginning);
    EXPECT_EQ(s.Seek(1, soCurrent), INT64_MIN);
    // The size 10 plus INT64_MAX wraps to INT64_MIN + 9.
    EXPECT_EQ(s.Seek(INT64_MAX, soEnd), INT64_MIN + 9);
    uint8_t buf[4];
    EXPECT_EQ(s.Read(buf, 4), 0);
}

TEST(QRLMemoryStream, LoadFromStreamTakesTheWholeSource) {
    TQRLMemoryStream src(Pattern(300));
    src.SetPosition(123);
    TQRLMemoryStream s(TBytes{1, 2, 3});
    s.SetPosition(2);
    // The source is taken from its start although it stands at 123, while the receiver keeps its
    // own position 2.
    s.LoadFromStream(&src);
    EXPECT_EQ(s.ToBytes(), Pattern(300));
    EXPECT_EQ(s.Position(), 2);
    // Loading from itself must leave the content alone; resizing or clearing first would destroy
    // the source.
    s.LoadFromStream(&s);
    EXPECT_EQ(s.ToBytes(), Pattern(300));

    TRecordingStream liar(Pattern(10));
    // The source announces 15 bytes and delivers 10, which must raise rather than leave five
    // invented bytes.
    liar.extraSize = 5;
    EXPECT_THROW(s.LoadFromStream(&liar), EReadError);
}

TEST(QRLMemoryStream, FilesAndByteArrays) {
    TempDir dir;
    const String name = dir / u"bytes.bin";
    const TBytes data = Pattern(9000);
    TQRLMemoryStream::SaveBytesToFile(name, data);
    EXPECT_EQ(ReadFileBytes(name), std::string(data.begin(), data.end()));
    EXPECT_EQ(TQRLMemoryStream::LoadFileToBytes(name), Pattern(9000));
    // Saving an empty array still has to cut the existing 9000-byte file down to nothing.
    TQRLMemoryStream::SaveBytesToFile(name, TBytes());
    EXPECT_EQ(ReadFileBytes(name), "");
    EXPECT_EQ(TQRLMemoryStream::LoadFileToBytes(name), TBytes());

    TQRLMemoryStream s(TBytes{'a', 'b'});
    TQRLMemoryStream copy;
    s.SaveToStream(&copy);
    EXPECT_EQ(copy.ToBytes(), (TBytes{'a', 'b'}));
    EXPECT_THROW(TQRLMemoryStream::LoadFileToBytes(dir / u"missing"), EFOpenError);
    EXPECT_THROW(TQRLMemoryStream::SaveBytesToFile(dir / u"no/such/dir", TBytes{1}), EFCreateError);
}

// ---- TQxFileStream

TEST(QxFileStream, CreateTruncatesAndOpenNeedsAnExistingFile) {
    TempDir dir;
    const String name = dir / u"súbor.txt";
    // The temporary ofstream is closed at the end of this statement, so the old content is on disk
    // before the file is opened again.
    std::ofstream(ToUtf8(name)) << "old content";
    {
        TQxFileStream f(name, fmCreate);
        EXPECT_EQ(f.Size(), 0);
        f.WriteBuffer("new", 3);
    }
    EXPECT_EQ(ReadFileBytes(name), "new");
    {
        TQxFileStream f(name, fmOpenReadWrite | fmShareDenyWrite);
        // Opening leaves the position at the start; without the seek, "er" would overwrite and
        // give "erw".
        f.Seek(0, soEnd);
        f.WriteBuffer("er", 2);
    }
    EXPECT_EQ(ReadFileBytes(name), "newer");
    {
        TQxFileStream f(name, fmOpenRead);
        EXPECT_EQ(f.Write("x", 1), 0); // read-only access
        char buf[8] = {};
        EXPECT_EQ(f.Read(buf, 8), 5);
    }
    // the create value with sharing bits is an open: a missing file is not created
    const String missing = dir / u"missing.txt";
    // Only the bare create value creates; this is why the expected type is the open error and not
    // the create error.
    EXPECT_THROW(TQxFileStream(missing, fmCreate | fmShareExclusive), EFOpenError);
    EXPECT_FALSE(FileExists(missing));
}

TEST(QxFileStream, ErrorTextsNameTheFullFileAndTheSystemReason) {
    TempDir dir;
    // Folder x does not exist, yet the message shows the path without "x/..", so the name is
    // resolved as text before it is reported.
    const String open = MessageOf<EFOpenError>([&] { TQxFileStream(dir / u"x/../missing.txt", fmOpenRead); });
    EXPECT_EQ(open, u"Cannot open file \"" + (dir / u"missing.txt") + u"\". No such file or directory");
    const String create = MessageOf<EFCreateError>([&] { TQxFileStream(dir / u"no/file.txt", fmCreate); });
    EXPECT_EQ(create, u"Cannot create file \"" + (dir / u"no/file.txt") + u"\". No such file or directory");
    // On POSIX systems a folder can be opened for reading, so the class has to refuse it itself.
    // Only the beginning of the message is compared, leaving the reason open.
    const String folder = MessageOf<EFOpenError>([&] { TQxFileStream(dir / u"", fmOpenRead); });
    EXPECT_EQ(folder.rfind(u"Cannot open file", 0), 0u) << ToUtf8(folder);
}

TEST(QxFileStream, RightsOfANewFile) {
    TempDir dir;
    const String name = dir / u"private";
    { TQxFileStream f(name, fmCreate, 0600); }
    struct stat st;
    // ASSERT stops the test here, because st holds no usable values when stat fails.
    ASSERT_EQ(::stat(ToUtf8(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---- TQRLWriteBufferedStream

TEST(QRLWriteBufferedStream, GathersSmallWritesIntoBufferSizedOnes) {
    // The buffered stream owns this target and frees it at scope end, so the raw pointer may be
    // inspected until then but must not be deleted here.
    auto* target = new TTargetStream;
    TQRLWriteBufferedStream s(target);
    EXPECT_EQ(s.BufferSize(), 10240);
    for (int i = 0; i < 10240; ++i) ASSERT_EQ(s.Write("x", 1), 1);
    EXPECT_TRUE(target->writes.empty()); // a full buffer waits for the next write
    s.Write("y", 1);
    EXPECT_EQ(target->writes, std::vector<Int64>{10240});

    const TBytes big = Pattern(20000);
    // A block larger than the buffer goes straight to the target, but the waiting "y" has to go
    // first to keep the order; hence the log 10240, 1, 20000.
    EXPECT_EQ(s.Write(big.data(), 20000), 20000);
    EXPECT_EQ(target->writes, (std::vector<Int64>{10240, 1, 20000}));
    EXPECT_EQ(target->Size(), 30241);
    EXPECT_EQ(s.Write("z", 0), 0);
    EXPECT_EQ(s.Write("z", -3), 0);
}

TEST(QRLWriteBufferedStream, AWriteAcrossTheBufferEndSplits) {
    auto* target = new TTargetStream;
    TQRLWriteBufferedStream s(8, target);
    s.Write("abcde", 5);
    // Three bytes fill the buffer to 8, it is sent, and the remaining "ij" waits for the flush.
    s.Write("fghij", 5);
    EXPECT_EQ(target->writes, std::vector<Int64>{8});
    s.Flush();
    s.Flush(); // nothing more to give
    EXPECT_EQ(target->writes, (std::vector<Int64>{8, 2}));
    EXPECT_EQ(target->ToBytes(), TBytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
    s.Write("k", 1);
    s.SetBufferSize(4); // flushes
    EXPECT_EQ(target->Size(), 11);
    // Five bytes exceed the new buffer of 4 and reach the target at once, raising it from 11 to 16
    // without a flush.
    s.Write("lmnop", 5);
    EXPECT_EQ(target->Size(), 16);
    s.Write("q", 1);
    // Clear empties the target itself, not just the buffer holding "q".
    s.Clear();
    EXPECT_EQ(target->Size(), 0);
}

TEST(QRLWriteBufferedStream, PositioningIsNotSupported) {
    TQRLWriteBufferedStream s;
    uint8_t b;
    EXPECT_EQ(MessageOf<QxWriteBufferedStreamSeekError>([&] { s.Position(); }), u"Function not supported");
    EXPECT_THROW(s.Size(), QxWriteBufferedStreamSeekError);
    EXPECT_EQ(MessageOf<QxWriteBufferedStreamReadError>([&] { s.Read(&b, 1); }), u"Function not supported");
    EXPECT_EQ(MessageOf<QxWriteBufferedStreamSetSizeError>([&] { s.SetSize(Int64(0)); }), u"Function not supported");
    // Catches by the common base class, so callers can handle all these unsupported calls with one
    // type.
    EXPECT_THROW(s.Seek(0, soBeginning), QxWriteBufferedStreamError);
    QxWriteBufferedStreamReadError e(u"x");
    EXPECT_EQ(e.ClassName(), u"QxWriteBufferedStreamReadError");
    EXPECT_TRUE(e.InheritsFrom(QxWriteBufferedStreamError::StaticClassInfo()));
    // without a target the bytes go nowhere, but nothing fails
    EXPECT_EQ(s.BufferSize(), 4096);
    // The full count is reported even though no target receives the bytes, both for a block above
    // the 4096-byte buffer and for a single byte.
    EXPECT_EQ(s.Write(Pattern(5000).data(), 5000), 5000);
    EXPECT_EQ(s.Write("a", 1), 1);
    EXPECT_EQ(s.Stream(), nullptr);
}

TEST(QRLWriteBufferedStream, OwnershipOfTheTarget) {
    bool freed1 = false, freed2 = false;
    auto* t1 = new TTargetStream(&freed1);
    auto* t2 = new TTargetStream(&freed2);
    {
        TQRLWriteBufferedStream s(16, t1);
        EXPECT_TRUE(s.IAmStreamOwner());
        s.Write("ab", 2);
        // Setting the same target flushes "ab" to it, which the size of 2 shows, but must not free
        // it, as it stays in use.
        s.SetStream(t1); // the same target is kept, not freed
        EXPECT_FALSE(freed1);
        EXPECT_EQ(t1->Size(), 2);
        s.Write("cd", 2);
        s.SetStream(t2); // flushed to the old target, which goes
        EXPECT_TRUE(freed1);
        s.Write("ef", 2);
        // Asking for the target also flushes: "ef" would otherwise still wait in the 16-byte
        // buffer, and the next check relies on this call coming first.
        EXPECT_EQ(s.Stream(), t2);
        EXPECT_EQ(t2->ToBytes(), TBytes({'e', 'f'}));
        s.Write("gh", 2);
        // Without this, leaving the block would free t2, which is still read and reused below. The
        // flush on destruction does not depend on ownership.
        s.SetIAmStreamOwner(false);
    }
    EXPECT_FALSE(freed2);
    EXPECT_EQ(t2->ToBytes(), TBytes({'e', 'f', 'g', 'h'})); // destroying flushed
    {
        // A new buffered stream owns its target by default, so this block is what finally frees
        // t2.
        TQRLWriteBufferedStream s(t2);
        s.Write("i", 1);
    }
    EXPECT_TRUE(freed2);
}

TEST(QRLWriteBufferedStream, ATargetThatTakesFewerBytesIsAnError) {
    TTargetStream target(nullptr, 5);
    TQRLWriteBufferedStream s(8, &target);
    // The target lives on the stack, so the buffered stream must not delete it. Being declared
    // later, s is destroyed first and can still flush into a living target.
    s.SetIAmStreamOwner(false);
    s.Write("abcdefg", 7);
    // The 7 bytes fit the buffer of 8, so the shortage appears only now, when the target takes 5.
    EXPECT_THROW(s.Flush(), EWriteError);
    s.Flush(); // the buffer was emptied: nothing is sent twice
    EXPECT_EQ(target.ToBytes(), TBytes({'a', 'b', 'c', 'd', 'e'}));
    // Twenty bytes bypass the buffer, and the full target takes 0. The short count is returned
    // here, whereas a flush raises.
    EXPECT_EQ(s.Write(Pattern(20).data(), 20), 0); // a direct write answers what the target took
}
