/*
 * Checks the codecs in both directions through their callbacks: ReadUCS4Char pulls single bytes
 * from ByteSupply and reports how many it used, and WriteUCS4Char hands its bytes to OnWrite. Two
 * helpers wrap this, one turning bytes into a list of characters with sizes and the other turning
 * characters into bytes, and the tests compare those lists with fixed tables. The codecs come from
 * the repository by name and belong to the caller. The callbacks hold references to local
 * variables, so they must not be called once those are gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/xmlsupport/Codecs.h"

namespace {

// A decoded character with the number of bytes it took. The defaulted comparison lets a test check
// a whole list at once, sizes included.
struct Decoded {
    UCS4Char Cp;
    Integer Size;
    bool operator==(const Decoded&) const = default;
};

// Decodes all of Bytes; an EConvertError becomes the entry {0xFFFFFFFF, 0} and reading goes on.
std::vector<Decoded> DecodeAll(const String& codecName, const std::vector<Byte>& bytes, String* lastError = nullptr) {
    std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(codecName));
    EXPECT_TRUE(codec) << ToUtf8(codecName);
    size_t pos = 0;
    // Returning false tells the codec that the input has ended; the position moves only when a
    // byte is really handed over.
    codec->ByteSupply = [&](Byte& b) {
        if (pos >= bytes.size()) return false;
        b = bytes[pos++];
        return true;
    };
    std::vector<Decoded> out;
    for (int guard = 0; guard < 1000; ++guard) {
        // The count starts at an impossible value, so a read that forgets to set it shows up in
        // the list.
        Integer n = -1;
        try {
            const UCS4Char c = codec->ReadUCS4Char(n);
            // The end is recognised by the marker together with a count of zero, so a character
            // that did consume bytes is not mistaken for it.
            if (c == UCS4_END_OF_INPUT && n == 0) return out;
            out.push_back({c, n});
        } catch (const EConvertError& e) {
            // Each error overwrites the one before, so the caller sees the message of the last
            // one.
            if (lastError) *lastError = e.Message();
            out.push_back({0xFFFFFFFF, 0});
        }
    }
    ADD_FAILURE() << "decoding did not end";
    return out;
}

std::vector<Byte> EncodeAll(TUnicodeCodec& codec, const std::vector<UCS4Char>& cps) {
    std::vector<Byte> out;
    // The callback writes into a local vector while the codec outlives this call. It is therefore
    // removed on both ways out, and the exception is passed on so that callers can test for it.
    codec.OnWrite = [&](TObject*, const Byte* buf, Integer count) { out.insert(out.end(), buf, buf + count); };
    try {
        for (UCS4Char c : cps) {
            Integer n = 0;
            codec.WriteUCS4Char(c, n);
        }
    } catch (...) {
        codec.OnWrite = nullptr;
        throw;
    }
    codec.OnWrite = nullptr;
    return out;
}

} // namespace

// The characters need one, two, three and four bytes in UTF-8, and U+1F600 needs a surrogate pair
// in UTF-16. The UCS-2 codecs are not in the list because they cannot hold that character.
TEST(Codecs, RoundTripThroughEveryUnicodeCodec) {
    const std::vector<UCS4Char> text = {'A', 0xE9, 0x20AC, 0x1F600, 0x0A, 'z'};
    for (const char16_t* name : {u"UTF-8", u"UTF-16LE", u"UTF-16BE", u"UCS-4LE", u"UCS-4BE", u"UCS-4-2143",
                                 u"UCS-4-3412"}) {
        std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(name));
        ASSERT_TRUE(codec);
        const std::vector<Byte> bytes = EncodeAll(*codec, text);
        std::vector<UCS4Char> back;
        for (const Decoded& d : DecodeAll(name, bytes)) back.push_back(d.Cp);
        EXPECT_EQ(back, text) << ToUtf8(name);
    }
}

// For UTF-16 the offset 0xF600 is split into 0x3D and 0x200, giving the units D83D and DE00. The
// odd UCS-4 orders permute the big-endian bytes 00 01 F6 00: 2143 swaps within each pair to 01 00
// 00 F6, and 3412 swaps the pairs to F6 00 00 01. In all of these encodings the character takes
// four bytes.
TEST(Codecs, ByteLayoutOfTheFixedWidthCodecs) {
    struct Case {
        const char16_t* Name;
        std::vector<Byte> Bytes;
    };
    // U+1F600 in each encoding
    const Case cases[] = {
        {u"UTF-8", {0xF0, 0x9F, 0x98, 0x80}},
        {u"UTF-16LE", {0x3D, 0xD8, 0x00, 0xDE}},
        {u"UTF-16BE", {0xD8, 0x3D, 0xDE, 0x00}},
        {u"UCS-4BE", {0x00, 0x01, 0xF6, 0x00}},
        {u"UCS-4LE", {0x00, 0xF6, 0x01, 0x00}},
        {u"UCS-4-2143", {0x01, 0x00, 0x00, 0xF6}},
        {u"UCS-4-3412", {0xF6, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(c.Name));
        EXPECT_EQ(EncodeAll(*codec, {0x1F600}), c.Bytes) << ToUtf8(c.Name);
        const auto decoded = DecodeAll(c.Name, c.Bytes);
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0], (Decoded{0x1F600, 4})) << ToUtf8(c.Name);
    }
}

TEST(Codecs, InvalidInputRaisesAndReadingGoesOnAfterIt) {
    struct Case {
        const char16_t* Name;
        std::vector<Byte> Bytes;
        const char* Message;
    };
    const Case cases[] = {
        {u"UTF-8", {0xC0, 0x80}, "Invalid UTF-8 encoding"},             // overlong
        {u"UTF-8", {0xED, 0xA0, 0x80}, "Invalid UTF-8 encoding"},       // surrogate
        {u"UTF-8", {0xF4, 0x90, 0x80, 0x80}, "Invalid UTF-8 encoding"}, // beyond U+10FFFF
        {u"UTF-8", {0x80}, "Invalid UTF-8 encoding"},                   // lone continuation byte
        {u"UTF-8", {0xFF}, "Invalid UTF-8 encoding"},
        {u"UTF-8", {0xE2, 0x82}, "Invalid UTF-8 encoding"},             // cut off
        {u"UTF-16LE", {0x00, 0xDC}, "Invalid UTF-16LE encoding"},       // lone low surrogate
        {u"UTF-16LE", {0x00, 0xD8, 0x41, 0x00}, "Invalid UTF-16LE encoding"},
        {u"UTF-16BE", {0x00, 0x41, 0x00}, "Invalid UTF-16BE encoding"}, // odd byte at the end
        {u"UCS-2LE", {0x3D, 0xD8}, "Invalid UCS-2LE encoding"},
        {u"UCS-4BE", {0x00, 0x11, 0x00, 0x00}, "Invalid UCS-4BE encoding"},
        {u"UCS-4LE", {0x41, 0x00, 0x00}, "Invalid UCS-4LE encoding"},
        {u"US-ASCII", {0x80}, "Invalid US-ASCII encoding"},
        {u"windows-1253", {0xD2}, "Invalid windows-1253 encoding"},     // undefined in the code page
        {u"ISO-8859-3", {0xA5}, "Invalid ISO-8859-3 encoding"},
    };
    for (const Case& c : cases) {
        std::vector<Byte> bytes = c.Bytes;
        // The two rows of three bytes that end in zero test a cut-off unit and must stay short.
        // With a 'z' added, the UTF-16BE tail 00 would become 00 7A, a valid letter, and the error
        // would vanish.
        if (bytes.size() != 3 || bytes[2] != 0) bytes.push_back('z'); // reading goes on and still ends
        String message;
        const auto decoded = DecodeAll(c.Name, bytes, &message);
        // Only the presence of an error is required here, since the added letter may itself be an
        // incomplete unit and cause a second one.
        EXPECT_TRUE(std::find(decoded.begin(), decoded.end(), Decoded{0xFFFFFFFF, 0}) != decoded.end())
            << ToUtf8(c.Name);
        EXPECT_EQ(ToUtf8(message), c.Message);
    }
}

// To reject a high surrogate the codec has to read the next unit, and that unit must not be lost.
// In 00 D8 3D D8 00 DE the second unit is itself a high surrogate, so it has to start the next
// character, giving one error and then U+1F600 with four bytes.
TEST(Codecs, ALoneHighSurrogateIsOneBadCharacterAndTheNextUnitStays) {
    constexpr Decoded bad{0xFFFFFFFF, 0};
    struct Case {
        const char* What;
        std::vector<Byte> Bytes; // UTF-16LE
        std::vector<Decoded> Expected;
    };
    const Case cases[] = {
        {"letter after", {'x', 0, 0x00, 0xD8, 'y', 0}, {{'x', 2}, bad, {'y', 2}}},
        {"pair after", {0x00, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, {bad, {0x1F600, 4}}},
        {"line end after", {0x00, 0xD8, 0x0D, 0, 0x0A, 0, 'z', 0}, {bad, {0x0A, 4}, {'z', 2}}},
        {"carriage return before", {0x0D, 0, 0x00, 0xD8, 'y', 0}, {{0x0A, 2}, bad, {'y', 2}}},
        {"high after", {0x00, 0xD8, 0x00, 0xD8, 'y', 0}, {bad, bad, {'y', 2}}},
        {"odd byte after", {0x00, 0xD8, 'y'}, {bad, bad}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeAll(u"UTF-16LE", c.Bytes), c.Expected) << c.What;
        std::vector<Byte> be = c.Bytes;
        // Swapping in pairs turns the little-endian rows into big-endian ones. A single byte left
        // at the end has no partner and stays in place, so the same expected lists apply.
        for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
        EXPECT_EQ(DecodeAll(u"UTF-16BE", be), c.Expected) << c.What << " (big-endian)";
    }
}

// The byte that ends a broken sequence is read again as the start of the next character. With C3
// C3 A1 the first lead is an error and the second begins a valid U+00E1; dropping it would also
// turn A1 into an error. In marked-up text, a swallowed '<' would hide a tag.
TEST(Codecs, ABrokenUTF8SequenceIsOneBadCharacterAndTheByteThatBrokeItStays) {
    constexpr Decoded bad{0xFFFFFFFF, 0};
    struct Case {
        const char* What;
        std::vector<Byte> Bytes;
        std::vector<Decoded> Expected;
    };
    const Case cases[] = {
        {"markup after a lead", {0xC3, '<', 'a'}, {bad, {'<', 1}, {'a', 1}}},
        {"markup after two of three", {'x', 0xE2, 0x82, '<'}, {{'x', 1}, bad, {'<', 1}}},
        {"markup after three of four", {0xF0, 0x9F, 0x98, '>'}, {bad, {'>', 1}}},
        {"a whole character after a lead", {0xC3, 0xC3, 0xA1}, {bad, {0xE1, 2}}},
        {"a four-byte character after a lead", {0xE2, 0xF0, 0x9F, 0x98, 0x80}, {bad, {0x1F600, 4}}},
        {"line end after a lead", {0xC3, 0x0D, 0x0A, 'z'}, {bad, {0x0A, 2}, {'z', 1}}},
        {"carriage return before", {0x0D, 0xC3, '<'}, {{0x0A, 1}, bad, {'<', 1}}},
        {"a lead after a lead, cut at the end", {0xC3, 0xC3}, {bad, bad}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(u"UTF-8", c.Bytes), c.Expected) << c.What;

    // with replacement the bad character covers only the bytes of the broken sequence
    std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(u"UTF-8"));
    codec->ErrorAction = eaReplace;
    const std::vector<Byte> bytes = {0xE2, 0x82, '<'};
    size_t pos = 0;
    codec->ByteSupply = [&](Byte& b) { return pos < bytes.size() ? (b = bytes[pos++], true) : false; };
    Integer n = 0;
    EXPECT_EQ(codec->ReadUCS4Char(n), 0xFFFDu);
    // The count is 2 for E2 82 and leaves out the '<' that was already looked at, so the counts
    // still add up to the three bytes of input.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(codec->ReadUCS4Char(n), static_cast<UCS4Char>('<'));
    EXPECT_EQ(n, 1);
}

// The replacement character serves both directions: the undecodable byte 0x80 is read as '?', and
// the euro sign, which US-ASCII lacks, is written as '?'. The character has to be one the codec
// can encode itself.
TEST(Codecs, ReplacementInsteadOfErrorWhenAsked) {
    std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(u"US-ASCII"));
    codec->ErrorAction = eaReplace;
    codec->ReplacementChar = '?';
    const std::vector<Byte> bytes = {0x41, 0x80, 0x42};
    size_t pos = 0;
    codec->ByteSupply = [&](Byte& b) { return pos < bytes.size() ? (b = bytes[pos++], true) : false; };
    Integer n = 0;
    EXPECT_EQ(codec->ReadUCS4Char(n), 0x41u);
    EXPECT_EQ(codec->ReadUCS4Char(n), static_cast<UCS4Char>('?'));
    EXPECT_EQ(codec->ReadUCS4Char(n), 0x42u);
    EXPECT_EQ(EncodeAll(*codec, {0x20AC}), std::vector<Byte>{'?'});
}

// A carriage return becomes a line feed, alone or together with a line feed after it, and the size
// tells which: 2 bytes for CR LF in UTF-8 but 1 for CR alone. To decide, the codec must look at
// the next character, and a CR at the very end of the input must still come out.
TEST(Codecs, LineEndsAreNormalisedWithTheirByteLengths) {
    const std::vector<Byte> utf8 = {'a', 0x0D, 0x0A, 'b', 0x0D, 'c', 0x0D};
    EXPECT_EQ(DecodeAll(u"UTF-8", utf8),
              (std::vector<Decoded>{{'a', 1}, {0x0A, 2}, {'b', 1}, {0x0A, 1}, {'c', 1}, {0x0A, 1}}));
    const std::vector<Byte> utf16 = {0x0D, 0, 0x0D, 0, 0x0A, 0, 0x85, 0, 0x28, 0x20};
    // CR CR LF gives two line feeds; U+0085 and U+2028 pass unchanged
    EXPECT_EQ(DecodeAll(u"UTF-16LE", utf16),
              (std::vector<Decoded>{{0x0A, 2}, {0x0A, 4}, {0x85, 2}, {0x2028, 2}}));
}

// The look-ahead after the carriage return meets the bad byte 0xFF. That error must wait for the
// next read; raising it at once would lose the line feed that is already complete.
TEST(Codecs, CarriageReturnBeforeAnUndecodableByteStillGivesTheLineFeed) {
    String message;
    const auto decoded = DecodeAll(u"UTF-8", {'a', 0x0D, 0xFF, 'b'}, &message);
    EXPECT_EQ(decoded, (std::vector<Decoded>{{'a', 1}, {0x0A, 1}, {0xFFFFFFFF, 0}, {'b', 1}}));
    EXPECT_EQ(ToUtf8(message), "Invalid UTF-8 encoding");
}

TEST(Codecs, WriteLineFeedOptions) {
    std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(u"UTF-16BE"));
    codec->WriteLFOption = lwLF;
    EXPECT_EQ(EncodeAll(*codec, {0x0A}), (std::vector<Byte>{0, 0x0A}));
    codec->WriteLFOption = lwCR;
    EXPECT_EQ(EncodeAll(*codec, {0x0A}), (std::vector<Byte>{0, 0x0D}));
    codec->WriteLFOption = lwCRLF;
    EXPECT_EQ(EncodeAll(*codec, {0x0A}), (std::vector<Byte>{0, 0x0D, 0, 0x0A}));
    Integer n = 0;
    // The helper has removed its callback, so nothing receives the bytes. The count is still
    // worked out for the CR LF option set last: two units of two bytes, hence 4.
    codec->WriteUCS4Char(0x0A, n); // no write event: only the count
    EXPECT_EQ(n, 4);
}

TEST(Codecs, UnencodableCharactersRaise) {
    struct Case {
        const char16_t* Name;
        UCS4Char Cp;
    };
    // The refusals have different reasons: the single-byte pages simply lack the character, UCS-2
    // has no surrogate pairs, U+D800 is a surrogate and not a character, and 0x110000 lies above
    // the last code point, 0x10FFFF.
    for (const Case& c : {Case{u"ISO-8859-1", 0x20AC}, Case{u"UCS-2LE", 0x1F600}, Case{u"US-ASCII", 0xE9},
                          Case{u"UTF-8", 0xD800}, Case{u"UTF-16LE", 0x110000}, Case{u"windows-1250", 0x0416}}) {
        std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(c.Name));
        EXPECT_THROW(EncodeAll(*codec, {c.Cp}), EConvertError) << ToUtf8(c.Name);
    }
}

TEST(Codecs, SingleByteCodePagesMapBothWays) {
    struct Case {
        const char16_t* Name;
        Byte B;
        UCS4Char Cp;
    };
    const Case cases[] = {
        {u"ISO-8859-1", 0xE9, 0xE9},   {u"ISO-8859-2", 0xA9, 0x0160}, {u"latin2", 0xBB, 0x165},
        {u"windows-1250", 0x8A, 0x0160}, {u"CP1250", 0x9D, 0x0165},   {u"windows-1252", 0x80, 0x20AC},
        {u"ISO-8859-15", 0xA4, 0x20AC}, {u"windows-1251", 0xC0, 0x0410}, {u"windows-874", 0xA1, 0x0E01},
    };
    for (const Case& c : cases) {
        // Each row is checked in both directions, so the decoding table and its inverse must
        // agree; a wrong entry in either one fails its own assertion.
        const auto decoded = DecodeAll(c.Name, {c.B});
        ASSERT_EQ(decoded.size(), 1u) << ToUtf8(c.Name);
        EXPECT_EQ(decoded[0].Cp, c.Cp) << ToUtf8(c.Name);
        std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(c.Name));
        EXPECT_EQ(EncodeAll(*codec, {c.Cp}), std::vector<Byte>{c.B}) << ToUtf8(c.Name);
    }
}

// An alias leads to a codec that reports its canonical name, whatever spelling was asked for.
// Names that leave the byte order open, such as UTF-16 or ISO-10646-UCS-4, resolve to the
// little-endian codec.
TEST(Codecs, RepositoryFindsCodecsByNameAndAliasIgnoringCase) {
    struct Case {
        const char16_t* Asked;
        const char16_t* Canonical;
        const char16_t* Class;
    };
    const Case cases[] = {
        {u"utf-8", u"UTF-8", u"TUTF8Codec"},
        {u"UTF-16", u"UTF-16LE", u"TUTF16LECodec"},
        {u"utf-16be", u"UTF-16BE", u"TUTF16BECodec"},
        {u"ISO-10646-UCS-4", u"UCS-4LE", u"TUCS4LECodec"},
        {u"csucs4", u"UCS-4LE", u"TUCS4LECodec"},
        {u"ISO-10646-UCS-2", u"UCS-2LE", u"TUCS2LECodec"},
        {u"ascii", u"US-ASCII", u"TUSASCIICodec"},
        {u"Latin1", u"ISO-8859-1", u"TSingleByteCodec"},
        {u"WINDOWS-1258", u"windows-1258", u"TSingleByteCodec"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(c.Asked));
        ASSERT_TRUE(codec) << ToUtf8(c.Asked);
        EXPECT_EQ(codec->Alias(), c.Canonical);
        EXPECT_EQ(codec->ClassName(), c.Class);
        EXPECT_TRUE(TEncodingRepository::CodecAnswersTo(*codec, c.Asked));
    }
    // The ISO 8859 family has no part 12, so the list passes over it.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15})
        EXPECT_TRUE(TEncodingRepository::IsSupported(u"ISO-8859-" + IntToStr(n))) << n;
    for (int n = 1250; n <= 1258; ++n) EXPECT_TRUE(TEncodingRepository::IsSupported(u"windows-" + IntToStr(n)));
    // Unknown and empty names give null and raise nothing, so a caller has to check the pointer
    // before using it.
    EXPECT_EQ(TEncodingRepository::CreateCodecByAlias(u"x-unknown"), nullptr);
    EXPECT_EQ(TEncodingRepository::CreateCodecByAlias(u""), nullptr);
    std::unique_ptr<TUnicodeCodec> le(TEncodingRepository::CreateCodecByAlias(u"UTF-16LE"));
    // Byte orders are not aliases of each other, although the plain name UTF-16 leads to one of
    // them.
    EXPECT_FALSE(TEncodingRepository::CodecAnswersTo(*le, u"UTF-16BE"));
}

TEST(Codecs, AssignSettingsCarriesEverythingOver) {
    std::unique_ptr<TUnicodeCodec> a(TEncodingRepository::CreateCodecByAlias(u"UTF-8"));
    std::unique_ptr<TUnicodeCodec> b(TEncodingRepository::CreateCodecByAlias(u"ISO-8859-2"));
    const std::vector<Byte> bytes = {0xA9};
    size_t pos = 0;
    a->ByteSupply = [&](Byte& x) { return pos < bytes.size() ? (x = bytes[pos++], true) : false; };
    a->ErrorAction = eaReplace;
    a->ReplacementChar = '#';
    a->WriteLFOption = lwCRLF;
    // What is copied is the byte source, the error action, the replacement character and the
    // line-end option, but not the encoding. The byte 0xA9 is then read through ISO-8859-2 as
    // U+0160, whereas in UTF-8 it would be a lone continuation byte.
    b->AssignSettings(*a);
    Integer n = 0;
    EXPECT_EQ(b->ReadUCS4Char(n), 0x160u);
    // U+4E00 is not in ISO-8859-2, so the copied '#' takes its place, and the line feed is written
    // as CR LF.
    EXPECT_EQ(EncodeAll(*b, {0x0A, 0x4E00}), (std::vector<Byte>{0x0D, 0x0A, '#'}));
}

// A run written at once gives the bytes and count of the same characters written one by one, for every
// line-end option, with and without line feeds; measuring a run tells the same count and writes nothing.
// A run with a character the codec lacks is refused whole, with nothing written.
TEST(Codecs, RunsEncodeAsSingleCharactersDo) {
    // The euro sign stands after characters that Latin-1 can encode, so a codec that wrote as it
    // went would leave some bytes behind before it noticed the failure.
    const String text = u"\nA\u00E9\n\t\u20ACz\n\n";
    const String latin = u"\nA\u00E9\n\tz\n\n";
    for (const char16_t* name : {u"UTF-8", u"UTF-16LE", u"UTF-16BE", u"UCS-2LE", u"UCS-2BE", u"UCS-4LE",
                                 u"ISO-8859-1", u"US-ASCII"}) {
        const bool unicode = String(name) != u"ISO-8859-1" && String(name) != u"US-ASCII";
        for (TCodecWriteLFOption lf : {lwLF, lwCR, lwCRLF}) {
            for (bool withLF : {true, false}) {
                SCOPED_TRACE(ToUtf8(name) + " " + std::to_string(lf) + (withLF ? " LF" : ""));
                std::unique_ptr<TUnicodeCodec> one(TEncodingRepository::CreateCodecByAlias(name));
                std::unique_ptr<TUnicodeCodec> run(TEncodingRepository::CreateCodecByAlias(name));
                ASSERT_TRUE(one && run);
                EXPECT_EQ(run->EncodesEveryBMPUnit(), unicode);
                one->WriteLFOption = run->WriteLFOption = lf;
                // The sample is cut down to what the codec can encode: Latin-1 loses the euro
                // sign, and US-ASCII loses the accented letter too.
                String sample = !unicode ? String(name) == u"ISO-8859-1" ? latin : u"Az\n\t" : text;
                if (!withLF) std::erase(sample, u'\n');
                // Every unit of the sample is a character by itself, with no surrogate pairs, so
                // copying unit by unit gives the right code points for the one-by-one writer.
                std::vector<UCS4Char> cps(sample.begin(), sample.end());
                const std::vector<Byte> expected = EncodeAll(*one, cps);
                std::vector<Byte> got;
                run->OnWrite = [&](TObject*, const Byte* buf, Integer count) {
                    got.insert(got.end(), buf, buf + count);
                };
                Integer n = -1;
                // The callback is already attached while measuring, so the empty buffer checked
                // below proves that measuring sends no bytes.
                EXPECT_TRUE(run->MeasureBMPRun(sample.data(), sample.size(), n));
                EXPECT_EQ(n, static_cast<Integer>(expected.size()));
                EXPECT_TRUE(got.empty());
                n = -1;
                EXPECT_TRUE(run->WriteBMPRun(sample.data(), sample.size(), n));
                EXPECT_EQ(got, expected);
                EXPECT_EQ(n, static_cast<Integer>(expected.size()));
                if (!unicode) {
                    EXPECT_FALSE(run->MeasureBMPRun(text.data(), text.size(), n));
                }
                if (String(name) == u"ISO-8859-1" || String(name) == u"US-ASCII") {
                    got.clear();
                    // The buffer is cleared first, so any byte in it afterwards could only come
                    // from the refused run.
                    EXPECT_FALSE(run->WriteBMPRun(text.data(), text.size(), n));
                    EXPECT_TRUE(got.empty());
                }
                // The buffer is declared after the codec and is destroyed before it; removing the
                // callback keeps the codec from holding a reference to a dead vector.
                run->OnWrite = nullptr;
            }
        }
    }
}
