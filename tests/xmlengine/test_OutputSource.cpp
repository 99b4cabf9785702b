// Output source: encodings, byte order marks, line breaks and buffering.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "xmlengine/uRtlZideOutputSource.h"

namespace {

// Copies what has reached the stream, not what the output source still buffers. That is why most
// tests close the scope of the source before calling it.
TBytes Content(TMemoryStream& s) {
    const Byte* p = static_cast<const Byte*>(s.Memory());
    return TBytes(p, p + s.Size());
}

// The byte count of each character is dropped here; tests that care about it call WriteUCS4Char
// themselves.
void WriteText(TXmlOutputSource& o, const std::u32string& text) {
    for (char32_t c : text) {
        Integer n = 0;
        o.WriteUCS4Char(c, n);
    }
}

// Only E is caught, so an exception of another type leaves the helper and fails the test. If
// nothing is thrown, the placeholder text makes the comparison fail with a readable message.
template <class E, class F> String MessageOf(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return u"<no exception>";
}

} // namespace

TEST(XmlOutputSource, FreshSourceWritesUtf8WithCrLf) {
    TMemoryStream s;
    {
        TXmlOutputSource o(&s, 1024);
        EXPECT_EQ(o.Encoding(), u"UTF-8");
        EXPECT_EQ(o.WriteLFOption(), lwCRLF);
        EXPECT_EQ(o.BufSize(), 1024);
        Integer n = 0;
        o.WriteUCS4Char(0xE9, n);
        EXPECT_EQ(n, 2);
        // One line feed is written as CR LF, so the count is 2 although a single character was
        // passed.
        o.WriteUCS4Char(0x0A, n);
        EXPECT_EQ(n, 2);
        o.WriteUCS4Char(0x1F600, n);
        EXPECT_EQ(n, 4);
        // The position is 2 + 2 + 4 bytes and includes those still waiting in the buffer.
        EXPECT_EQ(o.GetPosition(), 8);
    }
    EXPECT_EQ(Content(s), (TBytes{0xC3, 0xA9, 0x0D, 0x0A, 0xF0, 0x9F, 0x98, 0x80}));
}

TEST(XmlOutputSource, ByteOrderMarkByEncoding) {
    // An empty mark means the encoding has none: the call then returns 0 and writes nothing, and
    // does not raise.
    struct Case {
        const char16_t* encoding;
        TBytes mark;
    } cases[] = {
        {u"UTF-8", {0xEF, 0xBB, 0xBF}}, {u"UTF-16LE", {0xFF, 0xFE}},  {u"UTF-16BE", {0xFE, 0xFF}},
        {u"UCS-2LE", {0xFF, 0xFE}},     {u"UCS-2BE", {0xFE, 0xFF}},   {u"ISO-8859-1", {}},
        {u"US-ASCII", {}},              {u"UCS-4BE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.encoding));
        TMemoryStream s;
        {
            TXmlOutputSource o(&s, 1024);
            o.SetEncoding(c.encoding);
            EXPECT_EQ(o.WriteByteOrderMark(), static_cast<Integer>(c.mark.size()));
        }
        EXPECT_EQ(Content(s), c.mark);
    }
}

TEST(XmlOutputSource, ByteOrderMarkOnlyAtStart) {
    TMemoryStream s;
    TXmlOutputSource o(&s, 1024);
    // This one character is still in the buffer, but it already counts as output, so the mark
    // comes too late.
    WriteText(o, U"a");
    EXPECT_EQ(MessageOf<EWriteError>([&] { o.WriteByteOrderMark(); }),
              u"Byte order mark only allowed at output start.");
}

TEST(XmlOutputSource, AMarkTheStreamRefusesIsAWriteError) {
    // a buffer smaller than the mark sends it straight to the stream
    class TRefusingStream : public TStream {
    public:
        // The flag picks one of two failures, a write that accepts no bytes or an exception of a
        // foreign type. Both must reach the caller as the same EWriteError.
        explicit TRefusingStream(bool raise) : FRaise(raise) {}
        Int64 Read(void*, Int64) override { return 0; }
        Int64 Write(const void*, Int64) override {
            if (FRaise) throw std::bad_alloc();
            return 0; // takes nothing
        }
        Int64 Seek(Int64, TSeekOrigin) override { return 0; }

    private:
        bool FRaise;
    };
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise);
        TRefusingStream s(raise);
        TXmlOutputSource o(&s, 2);
        EXPECT_EQ(MessageOf<EWriteError>([&] { o.WriteByteOrderMark(); }), u"Writing byte order mark failed.");
    }
}

// The stream already holds three bytes, yet the position starts at 0 and a mark is still allowed.
// Mark and letter then make 3 + 1 = 4.
TEST(XmlOutputSource, PositionCountsFromCreationNotFromStreamStart) {
    TMemoryStream s;
    s.WriteBuffer("xyz", 3);
    {
        TXmlOutputSource o(&s, 1024);
        EXPECT_EQ(o.GetPosition(), 0);
        EXPECT_EQ(o.WriteByteOrderMark(), 3); // the stream's earlier bytes are not our output
        WriteText(o, U"a");
        EXPECT_EQ(o.GetPosition(), 4);
    }
    EXPECT_EQ(Content(s), (TBytes{'x', 'y', 'z', 0xEF, 0xBB, 0xBF, 'a'}));
}

TEST(XmlOutputSource, BadEncodingNamesKeepThePreviousCodec) {
    TMemoryStream s;
    {
        TXmlOutputSource o(&s, 1024);
        o.SetEncoding(u"UTF-16LE");
        EXPECT_EQ(MessageOf<ENot_Supported_Err>([&] { o.SetEncoding(u""); }), u"Encoding must be specified.");
        EXPECT_EQ(MessageOf<ENot_Supported_Err>([&] { o.SetEncoding(u"no-such-encoding"); }),
                  u"Encoding not supported error.");
        EXPECT_EQ(o.Encoding(), u"UTF-16LE");
        // Writing after both failures shows that the codec itself survived and not just its name:
        // 'A' still takes two bytes.
        WriteText(o, U"A");
    }
    EXPECT_EQ(Content(s), (TBytes{'A', 0}));
}

TEST(XmlOutputSource, EncodingKeepsTheGivenNameAndLineEndOption) {
    TMemoryStream s;
    {
        TXmlOutputSource o(&s, 1024);
        o.SetWriteLFOption(lwLF);
        o.SetEncoding(u"latin1"); // an alias: the name stays as given
        EXPECT_EQ(o.Encoding(), u"latin1");
        EXPECT_EQ(o.WriteLFOption(), lwLF);
        WriteText(o, U"\u00E9\n");
        // A changed option affects only later line feeds, so the earlier one stays 0A and this one
        // becomes 0D.
        o.SetWriteLFOption(lwCR);
        WriteText(o, U"\n");
    }
    EXPECT_EQ(Content(s), (TBytes{0xE9, 0x0A, 0x0D}));
}

TEST(XmlOutputSource, UnencodableCharacterRaisesAndWritesNothing) {
    TMemoryStream s;
    {
        TXmlOutputSource o(&s, 1024);
        o.SetEncoding(u"ISO-8859-1");
        Integer n = -1;
        // The euro sign has no code in ISO-8859-1. The failed call must leave no partial bytes and
        // keep the source usable, so the 'b' that follows is the whole output.
        EXPECT_THROW(o.WriteUCS4Char(0x20AC, n), EConvertError);
        EXPECT_EQ(o.GetPosition(), 0);
        WriteText(o, U"b");
    }
    EXPECT_EQ(Content(s), TBytes{'b'});
}

TEST(XmlOutputSource, BuffersUntilFullOrFreed) {
    TMemoryStream s;
    auto o = std::make_unique<TXmlOutputSource>(&s, 4);
    // Four bytes fill the buffer exactly, which does not flush it. Only the fifth byte pushes the
    // first four out, and the position is then 4 in the stream plus 1 buffered.
    WriteText(*o, U"abcd");
    EXPECT_EQ(s.Size(), 0); // still in the buffer
    WriteText(*o, U"e");
    EXPECT_EQ(s.Size(), 4);
    EXPECT_EQ(o->GetPosition(), 5);
    // Destroying the source flushes the remaining byte, so the stream must still exist at this
    // point.
    o.reset();
    EXPECT_EQ(Content(s), (TBytes{'a', 'b', 'c', 'd', 'e'}));
}

// A null stream is refused at construction, before anything is written.
TEST(XmlOutputSource, NeedsAStream) {
    EXPECT_THROW(TXmlOutputSource(nullptr, 1024), EParserUtilsException);
}
