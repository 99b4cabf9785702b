// Runs of characters read in one step must leave the reader exactly where single steps would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/xmlsupport/Ucs4Reader.h"

namespace {

std::string Describe(const TUtilsUCS4CharData& d) {
    return "{b" + std::to_string(d.ByteCount) + " c" + std::to_string(d.CharCount) + " col" +
           std::to_string(d.CharsInLine) + " cp" + std::to_string(d.CodePoint) + " l" + std::to_string(d.Line) +
           " s" + std::to_string(d.Size) + " t" + std::to_string(d.TabsInLine) + "}";
}

std::string State(const TUtilsUCS4Reader& r, const String& out) {
    return Describe(r.PreviousCharInfo()) + Describe(r.CurrentCharInfo()) + Describe(r.NextCharInfo()) +
           " consumed=" + std::to_string(r.ConsumedBytes()) + " out=" + ToUtf8(out);
}

// The run as the tokenizers used to read it: one Next per character.
void StepWhileNot(TUtilsUCS4Reader& r, const TUtilsAsciiSet& stops, String& out) {
    for (UCS4Char la = r.NextCharInfo().CodePoint; la != UCS4_END_MARK && !stops.Has(la);
         la = r.NextCharInfo().CodePoint) {
        r.Next();
        AppendUCS4Char(out, r.CurrentCharInfo().CodePoint);
    }
}

// Alternates runs and single steps to the end, writing down the reader's state after each and every
// error raised; the run is taken in one step or character by character.
std::vector<std::string> Trace(const std::vector<Byte>& bytes, const String& encoding, Integer bufSize,
                               const TUtilsAsciiSet& stops, bool inOneStep) {
    TBytesStream stream(TBytes(bytes.begin(), bytes.end()));
    stream.SetPosition(0);
    TUtilsUCS4Reader r(&stream, bufSize, encoding, 0, 0, 0, 0, 1);
    std::vector<std::string> trace;
    String out;
    for (int guard = 0; guard < 1000 && !r.Eof(); ++guard) {
        try {
            if (inOneStep)
                r.NextWhileNot(stops, out);
            else
                StepWhileNot(r, stops, out);
            trace.push_back("run " + State(r, out));
        } catch (const EConvertError& e) {
            trace.push_back("run failed: " + ToUtf8(e.Message()) + " " + State(r, out));
        }
        try {
            r.Next();
            trace.push_back("step " + State(r, out));
        } catch (const EConvertError& e) {
            trace.push_back("step failed: " + ToUtf8(e.Message()) + " " + State(r, out));
        }
    }
    return trace;
}

std::vector<Byte> Bytes(const std::string& s) { return std::vector<Byte>(s.begin(), s.end()); }

} // namespace

TEST(Ucs4ReaderRuns, RunsEndAsSingleStepsDoWhateverTheBlockSize) {
    const std::vector<std::vector<Byte>> inputs = {
        Bytes(""),
        Bytes("plain text<and markup>"),
        Bytes("a\r\nb\rc\n\rd\r\r\ne\r"),           // line ends folded by the codec, a CR at the very end
        Bytes("\ttab\t\tcol\n\tnext line<"),
        Bytes("Žilina, Faktúra č. 12 & co"),          // two-byte characters inside ASCII runs
        Bytes("\xE2\x82\xAC\xF0\x9F\x98\x80x<\xF0\x9F\x98\x80"), // three and four bytes: a surrogate pair in the text
        Bytes("ok\xFFstill\xC3(x<y"),                 // undecodable bytes in the middle of runs
        Bytes("cut short \xE2\x82"),                  // a sequence the input ends inside
        Bytes("mark\xC2\x9Cinside"),                  // U+009C is refused, not taken for the end
        Bytes("'quoted > text' \"other\"/>rest"),
        // line feeds and tabs first, last and alone in runs; CR LF pairs between runs
        Bytes("abcdefghij\n<klm\t<\tnop<q\n\tr\t\n<\n\n\n\t\t<st\r\n\r\nuv\r\n"),
        // two-byte characters at both ends of runs, one after another, next to line ends
        Bytes("\xC4\x8D" "abc<abc\xC4\x8D<\xC4\x8D\xC3\xA1\xC5\xBD<a\r\n\xC4\x8D\tb\n\xC3\xA1"),
        // errors right after a character beyond ASCII and right before one
        Bytes("\xC5\xBE\xFF" "abc\xC3\xA1\x80x<\xC3"),
        // characters outside the BMP at the start and end of runs
        Bytes("\xF0\x9F\x98\x80" "abc\xF0\x9F\x98\x80<\xF0\x9F\x98\x80\xF0\x9F\x98\x80\n"),
    };
    const TUtilsAsciiSet stopSets[] = {TUtilsAsciiSet("&<"), TUtilsAsciiSet("/>'\""), TUtilsAsciiSet(" \t\r\n>"),
                                       TUtilsAsciiSet("\n"), TUtilsAsciiSet()};
    const String encodings[] = {u"UTF-8", u"US-ASCII", u"ISO-8859-2"};
    const Integer bufSizes[] = {0, 1, 2, 3, 5, 7, 4096};
    for (const String& enc : encodings)
        for (size_t in = 0; in < inputs.size(); ++in)
            for (size_t st = 0; st < std::size(stopSets); ++st)
                for (Integer buf : bufSizes) {
                    SCOPED_TRACE(ToUtf8(enc) + " input " + std::to_string(in) + " stops " + std::to_string(st) +
                                 " buffer " + std::to_string(buf));
                    EXPECT_EQ(Trace(inputs[in], enc, buf, stopSets[st], true),
                              Trace(inputs[in], enc, buf, stopSets[st], false));
                }
}

TEST(Ucs4ReaderRuns, UTF16InputAndAsciiSets) {
    // a codec whose bytes are not characters takes the single steps only: same text, same records
    std::vector<Byte> utf16;
    for (Char c : String(u"a\r\nb\u017D\U0001F600<c")) {
        utf16.push_back(static_cast<Byte>(c & 0xFF));
        utf16.push_back(static_cast<Byte>(c >> 8));
    }
    for (Integer buf : {0, 1, 3, 4096})
        EXPECT_EQ(Trace(utf16, u"UTF-16LE", buf, TUtilsAsciiSet("<"), true),
                  Trace(utf16, u"UTF-16LE", buf, TUtilsAsciiSet("<"), false));

    const TUtilsAsciiSet set("<&\t");
    for (UCS4Char c : {UCS4Char('<'), UCS4Char('&'), UCS4Char('\t')}) EXPECT_TRUE(set.Has(c));
    for (UCS4Char c : {UCS4Char('a'), UCS4Char(' '), UCS4Char(0), UCS4Char(127), UCS4Char(0x3C + 128),
                       UCS4Char(0x10000 + '<')})
        EXPECT_FALSE(set.Has(c));
    EXPECT_TRUE(TUtilsAsciiSet("\x7F").Has(127));
}

TEST(Ucs4ReaderRuns, TwoByteCharactersReadAsTheCodecReadsThem) {
    // without a buffer every character goes through the codec; with one, well-formed two-byte UTF-8
    // characters are read from the buffer: records, texts and errors must not differ
    const std::vector<std::vector<Byte>> inputs = {
        Bytes("\xC4\x8D\xC3\xA1\xC5\xBD" "abc\xC3\xBA<\xDF\xBF\xC2\x80"),
        Bytes("a\xC2\x9C" "b\xC3\xA1"),                    // U+009C refused either way
        Bytes("\xC0\x80\xC1\xBF\xC2" "a\xC3\xC3\xA1"),  // overlong forms, a lead without its follower
        Bytes("\xC3\xA1\r\n\xC3\xA1\r\xC3\xA1\t\xC3\xA1\n"), // line ends and tabs next to them
        Bytes("\xE2\x82\xAC\xC3\xA1\xF0\x9F\x98\x80\xC3\xA1\xC3"), // among longer ones, cut at the end
    };
    for (size_t in = 0; in < inputs.size(); ++in)
        for (Integer buf : {1, 2, 3, 4096})
            for (bool inOneStep : {true, false}) {
                SCOPED_TRACE("input " + std::to_string(in) + " buffer " + std::to_string(buf));
                EXPECT_EQ(Trace(inputs[in], u"UTF-8", buf, TUtilsAsciiSet("<"), inOneStep),
                          Trace(inputs[in], u"UTF-8", 0, TUtilsAsciiSet("<"), false));
            }
}
